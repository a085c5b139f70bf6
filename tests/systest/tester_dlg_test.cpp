// The system tester on a real chart, opened by the chart's command and
// worked through its window as a user would: the empty list, the
// remembered name, Test System into the price pane, Rank Systems and its
// report window, Cancel and no results, New, Copy and Delete on
// "TRADING.STM", the marker colours, and the chart closing during a
// ranking.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "chart/chart_dialogs.h"
#include "chart/fillerblock.h"
#include "chart/graphwindow.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securityloader.h"
#include "shell/app_dirs.h"
#include "shell/program_settings.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/progress.h"
#include "shell/windows/tablistbox.h"
#include "support/pictures.h"
#include "systest/system_edit_dlg.h"
#include "systest/system_test_report_win.h"
#include "systest/system_tester_dlg.h"
#include "systest_env.h"

namespace {

using T = SystemTesterDlg;
using E = SystemEditDlg;
using Handler = std::function<INT_PTR(platform::DialogSession&)>;

// One system to write to the file. The rule slots run enter long, close long, enter short, close
// short; a null slot, including those a shorter initializer leaves out, is stored as the
// empty-line text.
struct System {
  const char* name;
  const char* description;
  const char* rules[4];
};

// Enter long at bar 3, reverse into a short at bar 7: two trades.
const System kCross = {"Cross", "reversal", {"c > 11.5", nullptr, "c > 14.5", nullptr}};
// The highest known close is 16, so this rule holds on no bar and the test ends without a trade.
const System kNever = {"Never", "no trade", {"c > 100", nullptr, nullptr, nullptr}};
// Longs Monday to Wednesday, shorts Thursday to Friday: four trades.
const System kWeekdays = {
    "Weekdays", "by the day", {"dayofweek() = 1", "dayofweek() = 3", "dayofweek() = 4", "dayofweek() = 5"}};

// What a thread timer's procedure does when the ranking lets messages run.
std::function<void()> g_duringYield;
// The thread timer's id, 0 while there is none; TearDown kills the timer and sets this back to 0.
UINT_PTR g_timer = 0;
// Takes the function out of g_duringYield before calling it, so it runs once even if it lets
// further messages run or the timer fires again; with nothing stored the call does nothing.
void onYield(HWND, UINT, UINT_PTR, DWORD) {
  if (auto f = std::exchange(g_duringYield, nullptr)) f();
}
// Runs f at the next yield of the message loop.
void atNextYield(std::function<void()> f) {
  // Must be called before the click that starts the ranking, because that click returns when the
  // ranking has ended. A second call before the yield replaces the function stored first.
  g_duringYield = std::move(f);
  // The period of 100000 ms is long enough that the timer itself hardly matters; the posted
  // message below does the work. An existing timer is used again.
  if (!g_timer) g_timer = SetTimer(nullptr, 0, 100000, &onYield);
  // A WM_TIMER without a window goes to this thread's queue, and DispatchMessage calls the
  // procedure carried in its lParam. So f runs as soon as some loop on this thread dispatches
  // messages.
  PostMessage(nullptr, WM_TIMER, g_timer, reinterpret_cast<LPARAM>(&onYield));
}

// Runs the tester against real windows while a responder plays the user. A test queues its answers
// in dialogs and replies first, then clicks; a modal window opened by the click is answered inside
// that click, and msgs shows afterwards what was asked.
class TesterTest : public charttest::PaneTest {
 protected:
  // Resets the state that outlives a test: formula tables, remembered system name, editor rule
  // index and the global options and stops. The globals are copied before they are overwritten, so
  // that TearDown can put them back.
  void SetUp() override {
    PaneTest::SetUp();
    IndicatorMacros::unloadTables();
    InitAppDirectory();
    T::lastSystemName = "";
    E::lastRuleIndex = 0;
    saved = g_systemTestOptions;
    savedStops = g_systemStops;
    g_systemTestOptions = systesttest::plainOptions();
    g_systemTestOptions.displayReports = 0;
    g_systemStops = systesttest::noStops();
    systest::installTester();
    // A dialog with a session goes to the next queued handler. Other requests, and dialogs for
    // which no handler is left, are recorded in msgs and answered from replies, or with OK when
    // replies is empty.
    ui = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) && !dialogs.empty()) {
        // The handler leaves the queue before it runs, so a dialog opened from within it meets the
        // next handler and not itself.
        Handler h = std::move(dialogs.front());
        dialogs.pop_front();
        return h(*static_cast<platform::DialogSession*>(r.object));
      }
      msgs.push_back(r.text);
      if (replies.empty()) return IDOK;
      const INT_PTR a = replies.front();
      replies.pop_front();
      return a;
    });
  }
  // Undoes SetUp from the outside in: pending callback, sessions, dialogs, report windows, charts,
  // and then the responder, which can still answer a box raised while those close. The globals are
  // restored after the windows are gone.
  void TearDown() override {
    EXPECT_TRUE(dialogs.empty()) << "a dialog the test answers did not open";
    // Cleared before the timer is killed: a WM_TIMER still in the queue then finds nothing to
    // call, where a stored function could hold pointers into a test that has ended.
    g_duringYield = nullptr;
    if (g_timer) KillTimer(nullptr, std::exchange(g_timer, 0));
    sessions.clear();
    // An entry can be null, as the test that closes its chart during a ranking leaves one behind.
    for (auto& c : charts)
      if (c) c->closeDialogs();
    // Walks a copy of the child list, so the loop stays valid if freeing a window changes the
    // host's own list.
    for (VWindow* w : std::vector<VWindow*>(host.children()))
      if (w && w->iam() == SystemTestReportWinCls) w->free();
    charts.clear();
    ui.reset();
    systest::uninstallTester();
    g_systemTestOptions = saved;
    g_systemStops = savedStops;
    // Released after the charts, which show securities obtained through this loader.
    loader.reset();
    IndicatorMacros::unloadTables();
    PaneTest::TearDown();
  }

  // Writes the system file from a list that was not loaded first, so the given systems replace
  // what the file held. Call it before open, so that the tester finds them.
  static void writeSystems(const std::vector<System>& systems) {
    FormulaList l;
    l.useSystemFile();
    for (const System& s : systems) {
      FormulaEntry e{new VString(s.name), new VString(s.description), new VOrdCollect, new VOrdCollect};
      for (const char* r : s.rules) e.lines->add(new FormulaItem(r ? r : IndicatorMacros::emptyLineText().c_str()));
      l.putAt(l.count(), e);
    }
    ASSERT_TRUE(l.save());
  }
  // Names and descriptions read through a fresh list, so a test sees what was saved to disk and
  // not what the dialog holds in memory. A failed load gives one marker pair, which makes a
  // comparison fail with a readable message.
  static std::vector<std::pair<std::string, std::string>> systemsInFile() {
    FormulaList l;
    l.useSystemFile();
    std::vector<std::pair<std::string, std::string>> out;
    if (!l.load()) return {{"<unreadable>", ""}};
    for (int32_t i = 0; i < l.count(); ++i) out.emplace_back(l.nameAt(i)->str(), l.descriptionAt(i)->str());
    return out;
  }
  // The raw file for byte comparisons, opened in binary so that line ends are not translated. A
  // missing file gives an empty string.
  static std::string fileBytes() {
    FormulaList l;
    l.useSystemFile();
    std::ifstream in(l.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // The known twelve bars written as a price file and loaded again.
  Security* knownSecurity(float scale = 1.0f, const char* name = "Known Corp", const char* file = "KNOWN.SEC") {
    // Copies, because the known series are shared statics and scaling them in place would change
    // them for later callers. With scale 100 the closes run from 1000 to 1600 instead of 10 to 16.
    std::vector<float> closes = systesttest::knownCloses(), opens = systesttest::knownOpens();
    for (float& v : closes) v *= scale;
    for (float& v : opens) v *= scale;
    auto s = systesttest::makeSecurity(closes, opens, name);
    const std::string path = dataDir + "/" + file;
    s->filePath = path.c_str();
    EXPECT_EQ(s->save(nullptr), 0);
    // Made on first use and then shared, so two securities for one chart come from the same
    // loader.
    if (!loader) loader = std::make_unique<SecurityLoader>();
    const VString p(path.c_str());
    Security* loaded = loader->loadByPath(&p, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    EXPECT_NE(loaded, nullptr);
    // The loaded security is another object than s, which is destroyed on return, so the flag is
    // cleared on it as well.
    if (loaded) loaded->loadFlags &= ~LOAD_RT_LIVE;
    return loaded;
  }
  // The fixture owns the chart through charts; the pointer returned is good until that entry is
  // reset or TearDown clears the list.
  Chart* chartWith(Security* s) {
    charts.push_back(chartOf({s}));
    Chart* c = charts.back().get();
    EXPECT_TRUE(c->addPricePlot(s));
    windowstest::settle(host.hwnd());
    return c;
  }
  // The tester opened by the chart's command, with a session on its window.
  T* open(Chart* c) {
    c->openSystemTesterDialog();
    T* d = T::ofChart(*c);
    EXPECT_NE(d, nullptr);
    // The newest session is the one session() returns, so after open the helpers click and
    // selectRows act on this tester.
    if (d) sessions.push_back(std::make_unique<platform::DialogSession>(d->hwnd()));
    return d;
  }
  // Needs at least one session. After sessions.clear() a test must open a tester again or make a
  // DialogSession of its own before it uses the helpers.
  platform::DialogSession& session() { return *sessions.back(); }
  static int id(VWindow* w) { return GetDlgCtrlID(w->hwnd()); }
  static int idOf(T* d, int b) { return id(d->button(b)); }
  static int listId(T* d) { return id(reinterpret_cast<VWindow*>(d->systemsList())); }
  void click(T* d, int b) { session().click(idOf(d, b)); }
  // Selects exactly these rows, as clicks on a list of several choices.
  void selectRows(T* d, std::vector<int> rows) {
    // Row -1 clears the selection first; otherwise rows chosen by an earlier step would stay
    // selected beside the new ones.
    session().select(listId(d), -1);
    for (int r : rows) session().select(listId(d), r);
    ASSERT_EQ(session().selections(listId(d)), rows);
  }
  // The system tests among the pane's plots, in the pane's order. The pointers are borrowed, so
  // ask again after a step that may replace a plot.
  static std::vector<SystemTestPlot*> systemTests(GraphWindow* g) {
    std::vector<SystemTestPlot*> out;
    for (Plot* p : g->getPlots())
      if (auto* t = dynamic_cast<SystemTestPlot*>(p)) out.push_back(t);
    return out;
  }
  // Looks among the host's children, since a report window belongs to the host and not to the
  // tester that filled it.
  std::vector<SystemTestReportWin*> reportWindows() {
    std::vector<SystemTestReportWin*> out;
    for (VWindow* w : host.children())
      if (w && w->iam() == SystemTestReportWinCls) out.push_back(static_cast<SystemTestReportWin*>(w));
    return out;
  }
  // An independent test of a system on the security, its statistics done.
  std::unique_ptr<SystemTestPlot> reference(Security* s, const System& sys) {
    // Runs the system without the dialog but with the current global options and stops, so its
    // figures can be held against those of the ranking. Change the globals before calling this,
    // not after.
    VOrdCollect rules, vars;
    for (const char* r : sys.rules) rules.add(new FormulaItem(r ? r : IndicatorMacros::emptyLineText().c_str()));
    const VString name(sys.name);
    auto p = std::make_unique<SystemTestPlot>(nullptr, s, nullptr, &name, &rules, &vars, &g_systemTestOptions,
                                              &g_systemStops, 0);
    // The rule items are freed before the statistics are computed, so the plot may not depend on
    // them once its constructor has returned.
    rules.freeContents();
    p->computeStatistics();
    return p;
  }

  app::SystemTestOptions saved;
  app::SystemStops savedStops;
  std::unique_ptr<SecurityLoader> loader;
  std::vector<std::unique_ptr<Chart>> charts;
  std::vector<std::unique_ptr<platform::DialogSession>> sessions;
  // Texts of the requests that no handler took, oldest first. Tests check its size as well, to
  // notice a box nobody expected.
  std::vector<std::string> msgs;
  // Answers for such requests, used from the front. An empty queue after a click shows that the
  // question was really asked.
  std::deque<INT_PTR> replies;
  // One handler for each dialog expected, in the order of opening. TearDown fails the test if one
  // is left over.
  std::deque<Handler> dialogs;
  std::unique_ptr<platform::ScopedModalResponder> ui;
};

TEST_F(TesterTest, AnEmptyListShowsItsOneLineAndTheSystemButtonsFindNothing) {
  Chart* c = chartWith(knownSecurity());
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(session().items(listId(d)), std::vector<std::string>{app::idText(T::kIdsNoSystems)});
  EXPECT_EQ(session().items(id(d->securityBox())), std::vector<std::string>{"Known Corp"});
  // The single row is a notice and not a system, so selecting it must not give the buttons or a
  // double click anything to work on.
  session().select(listId(d), 0);
  for (int b : {T::Test, T::Edit, T::Copy, T::Delete}) session().click(idOf(d, b));
  session().doubleClick(listId(d), 0);
  EXPECT_TRUE(msgs.empty()) << msgs.front();
  EXPECT_TRUE(systemTests(c->getGraphWindows()[0]).empty());
  EXPECT_FALSE(std::filesystem::exists(d->systems().path())) << "nothing was saved";
  // The chart keeps one tester: its command again brings the same one.
  c->openSystemTesterDialog();
  EXPECT_EQ(T::ofChart(*c), d);
  click(d, T::Close);
  EXPECT_EQ(T::ofChart(*c), nullptr) << "Close frees the dialog and the chart forgets it";
  // The window of this session is gone after Close, so the session is dropped with it.
  sessions.clear();
}

TEST_F(TesterTest, TheRememberedNameSelectsTheFirstLineItBegins) {
  // The order matters: "alpha" is the full name of row 1, but it also begins "Alphabet" in row 0,
  // and the first match wins. "BET" finds "Beta" in row 2, so case does not count, and "Gamma"
  // begins no name.
  writeSystems({{"Alphabet", "", {"c > 11.5"}}, {"Alpha", "", {"c > 11.5"}}, {"Beta", "", {"c > 11.5"}}});
  Chart* c = chartWith(knownSecurity());
  struct Case {
    const char* remembered;
    std::vector<int> selected;
  };
  for (const Case& k : std::vector<Case>{{"alpha", {0}}, {"BET", {2}}, {"Gamma", {}}}) {
    // Set before open, because the selection checked here is the one the tester makes as it opens.
    T::lastSystemName = k.remembered;
    T* d = open(c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(session().selections(listId(d)), k.selected) << k.remembered;
    const bool one = k.selected.size() == 1;
    for (int b : {T::Test, T::Edit, T::Copy, T::Delete}) EXPECT_EQ(session().enabled(idOf(d, b)), one) << b;
    EXPECT_TRUE(session().enabled(idOf(d, T::New)));
    click(d, T::Close);
    sessions.clear();
  }
}

TEST_F(TesterTest, ATestWithoutTradesSaysSoAndASecondTestReplacesTheFirstInThePricePane) {
  writeSystems({kNever, kCross, kWeekdays});
  Security* s = knownSecurity();
  Chart* c = chartWith(s);
  GraphWindow* pane = c->getGraphWindows()[0];
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  selectRows(d, {0});
  click(d, T::Test);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], app::formatMessage(app::idText(T::kIdsNoTrades), {app::fmt::arg("Never")}));
  EXPECT_TRUE(systemTests(pane).empty()) << "the plot without trades was freed";
  // The name is remembered even though the test made no trade and left no plot.
  EXPECT_EQ(T::lastSystemName.str(), "Never");

  selectRows(d, {1});
  click(d, T::Test);
  ASSERT_EQ(systemTests(pane).size(), 1u);
  EXPECT_EQ(systemTests(pane)[0]->systemName().str(), "Cross");
  // The close first passes 11.5 at bar 3 (12), which opens the long, and first passes 14.5 at bar
  // 7 (15), which closes it and opens the short: two trades.
  EXPECT_EQ(systemTests(pane)[0]->tradeCount, 2);

  // A double click tests too; the pane holds one system test at a time.
  selectRows(d, {2});
  session().doubleClick(listId(d), 2);
  ASSERT_EQ(systemTests(pane).size(), 1u);
  EXPECT_EQ(systemTests(pane)[0]->systemName().str(), "Weekdays");
  EXPECT_EQ(T::lastSystemName.str(), "Weekdays");
  // Still the one message from the system without trades; the two tests that traded raised none.
  EXPECT_EQ(msgs.size(), 1u);
}

TEST_F(TesterTest, APaneThatRefusesTheNewTestKeepsTheOlderOne) {
  writeSystems({kCross, kWeekdays});
  Security* s = knownSecurity();
  // Its closes run from 1000 to 1600, far from the 10 to 16 of the security under test. The chart
  // holds both securities, but at first just the cheap one has a price plot.
  Security* dear = knownSecurity(100.0f, "Dear Corp", "DEAR.SEC");
  charts.push_back(chartOf({s, dear}));
  Chart* c = charts.back().get();
  ASSERT_TRUE(c->addPricePlot(s));
  windowstest::settle(host.hwnd());
  GraphWindow* pane = c->getGraphWindows()[0];
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  selectRows(d, {0});
  click(d, T::Test);
  ASSERT_EQ(systemTests(pane).size(), 1u);
  SystemTestPlot* older = systemTests(pane)[0];
  // The pane takes a price a hundred times dearer (asked, Yes): the next
  // test's markers are then out of proportion, and No refuses it.
  replies.push_back(IDYES);
  ASSERT_TRUE(pane->addPlot(new Price(dear, 0xFF, 0, 1, 0), 1, 0));
  selectRows(d, {1});
  // Queued after the IDYES was due to be used by addPlot. Replies go out in order, so an empty
  // queue below means that both questions came up.
  replies.push_back(IDNO);
  click(d, T::Test);
  EXPECT_TRUE(replies.empty()) << "the pane asked";
  ASSERT_EQ(systemTests(pane).size(), 1u) << "the older test is back";
  // Compares pointers: the pane must hold the same plot as before, not a new one computed from the
  // same system.
  EXPECT_EQ(systemTests(pane)[0], older);
  EXPECT_EQ(older->systemName().str(), "Cross");
}

TEST_F(TesterTest, RankSystemsListsTheBestFirstAndReusesItsReportWindow) {
  // The same rules as kCross under another name give equal values, which puts the order of ties to
  // the test.
  const System twin = {"Cross too", "same rules", {"c > 11.5", nullptr, "c > 14.5", nullptr}};
  writeSystems({kCross, kWeekdays, twin, kNever});
  Security* s = knownSecurity();
  Chart* c = chartWith(s);
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  selectRows(d, {0, 1, 2, 3});
  EXPECT_TRUE(session().enabled(idOf(d, T::Rank)));
  // Test works on one system, so with four rows selected it is off while Rank is on.
  EXPECT_FALSE(session().enabled(idOf(d, T::Test)));
  click(d, T::Rank);
  EXPECT_TRUE(msgs.empty()) << msgs.front();
  EXPECT_EQ(T::systemTesterBusy, 0);

  // Above three trades the values without the best and worst trade count.
  const auto cross = reference(s, kCross), weekdays = reference(s, kWeekdays);
  // These fix the ground for the checks below: one system on each side of the three-trade limit,
  // and figures that really differ with and without the best and worst trade.
  ASSERT_EQ(cross->tradeCount, 2);
  ASSERT_GT(weekdays->tradeCount, 3);
  ASSERT_NE(weekdays->totalGainBestWorst, weekdays->totalGain) << "the cases differ";
  const std::vector<T::RankEntry>& r = d->rankResults();
  ASSERT_EQ(r.size(), 4u);
  // The results stand in list order, not rank order: sorted, the twin would come straight after
  // Cross, yet entry 1 is Weekdays. The order by rank shows in the report text.
  EXPECT_STREQ(r[0].name, "Cross");
  EXPECT_DOUBLE_EQ(r[0].gain, cross->totalGain);
  EXPECT_DOUBLE_EQ(r[0].gainPercent, cross->averageTradeGainPercent);
  EXPECT_EQ(r[1].trades, weekdays->tradeCount);
  EXPECT_DOUBLE_EQ(r[1].gain, weekdays->totalGainBestWorst);
  EXPECT_DOUBLE_EQ(r[1].gainPercent, weekdays->averageTradeGainPercentBestWorst);

  std::vector<SystemTestReportWin*> windows = reportWindows();
  ASSERT_EQ(windows.size(), 1u);
  SystemTestReportWin* w = windows[0];
  EXPECT_EQ(w->tabStops(), (std::vector<int32_t>{57, 68, 80, 83}));
  // The names in rank order: by gainPercent, the two equal ones in list order.
  std::vector<std::pair<double, std::string>> expected = {{cross->averageTradeGainPercent, "Cross"},
                                                          {weekdays->averageTradeGainPercentBestWorst, "Weekdays"},
                                                          {cross->averageTradeGainPercent, "Cross too"},
                                                          {0.0, "Never"}};
  // A stable sort keeps list order among equals, and the comparison is made in float, so values
  // that differ only beyond float precision count as equal.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return float(a.first) > float(b.first); });
  std::vector<std::string> names;
  std::istringstream lines(w->reportText());
  for (std::string line; std::getline(lines, line);) {
    // A ranked line looks like "1.  Cross", a tab and the figures. The dot is at 1 and the tab at
    // 9, so the name starts at 4 and has 9 - 1 - 3 = 5 characters. Lines without both marks are
    // skipped.
    const size_t dot = line.find(".  "), tab = line.find('\t');
    if (dot != std::string::npos && tab != std::string::npos) names.push_back(line.substr(dot + 3, tab - dot - 3));
  }
  std::vector<std::string> want;
  for (const auto& e : expected) want.push_back(e.second);
  EXPECT_EQ(names, want) << w->reportText();
  const auto crossAt = std::find(names.begin(), names.end(), "Cross");
  ASSERT_NE(crossAt, names.end());
  EXPECT_EQ(*(crossAt + 1), "Cross too") << "equal values keep the list order";
  EXPECT_NE(w->headerText().find("Known Corp from 1/5/1998 to 1/20/1998"), std::string::npos) << w->headerText();
  {
    windowstest::settle(w->hwnd());
    const zevtest::Picture pic = zevtest::saveWindowPicture(w->hwnd(), "systest-ranking");
    ASSERT_FALSE(pic.empty()) << pic.error;
    EXPECT_TRUE(zevtest::notBlank(pic));
    // The ranked lines stand in the editor, in its text colour.
    RECT editor{0, 0, 0, 0};
    GetWindowRect(w->editor()->hwnd(), &editor);
    // GetWindowRect gives screen coordinates, while the picture is searched in those of the report
    // window; the rectangle is mapped as its two corner points.
    MapWindowPoints(nullptr, w->hwnd(), reinterpret_cast<POINT*>(&editor), 2);
    EXPECT_GT(pic.count(GetSysColor(COLOR_WINDOWTEXT), &editor), 50);
  }

  // A second ranking replaces the text of the same window.
  selectRows(d, {1, 3});
  click(d, T::Rank);
  ASSERT_EQ(reportWindows().size(), 1u);
  EXPECT_EQ(reportWindows()[0], w);
  // One line for each of the two systems. Text added to the first ranking instead of replacing it
  // would give more.
  EXPECT_EQ(std::count(w->reportText().begin(), w->reportText().end(), '\n'), 2) << w->reportText();
}

TEST_F(TesterTest, RankingNeedsTwoSystemsAndCancelOrNoResultsShowNoReport) {
  writeSystems({kCross, kWeekdays, {"Broken", "", {"c >", nullptr, nullptr, nullptr}},
                {"Broken too", "", {"(c", nullptr, nullptr, nullptr}}});
  Chart* c = chartWith(knownSecurity());
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  selectRows(d, {0});
  EXPECT_TRUE(session().enabled(idOf(d, T::Rank))) << "learning mode enables it";
  click(d, T::Rank);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], app::idText(T::kIdsRankNeedsTwo) + app::idText(T::kIdsRankHint));

  // Cancel on the progress window while the ranking runs.
  selectRows(d, {0, 1});
  // Queued before the click, since the ranking runs to its end inside it. At the first yield the
  // progress window is found by its type among the tester's children, and its Cancel button is
  // pressed.
  atNextYield([d] {
    for (VWindow* w : d->children())
      if (auto* status = dynamic_cast<RankSystemsStatus*>(w)) {
        platform::DialogSession ss(status->hwnd());
        ss.click(GetDlgCtrlID(status->cancelButton()->hwnd()));
      }
  });
  click(d, T::Rank);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[1], app::idText(T::kIdsRankCancelled));
  EXPECT_TRUE(reportWindows().empty());

  // No system gave a result: both rules fail.
  selectRows(d, {2, 3});
  click(d, T::Rank);
  // At least three, because this check leaves room for messages about the two broken formulas; the
  // one about no results must come last.
  ASSERT_GE(msgs.size(), 3u);
  EXPECT_EQ(msgs.back(), app::idText(T::kIdsRankNoResults));
  EXPECT_TRUE(reportWindows().empty());
  EXPECT_EQ(T::systemTesterBusy, 0);
}

TEST_F(TesterTest, NewCopyAndDeleteRewriteTheListAndCancelLeavesItAsItWas) {
  // Two systems share a name and differ in rules and description, so Copy and Delete pass only if
  // they go by the selected row and not by the name.
  writeSystems({{"Breakout", "first", {"c > 11.5"}}, {"Breakout", "second", {"c > 14.5"}}});
  Chart* c = chartWith(knownSecurity());
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  const std::string before = fileBytes();

  // Copy opens the editor on "Copy of: Breakout" and no description;
  // Cancel leaves the file as it was, byte for byte.
  selectRows(d, {1});
  // The editor is modal and runs inside the click on Copy, so its handler has to be queued first.
  dialogs.push_back([](platform::DialogSession& s) {
    EXPECT_EQ(s.text(E::kName), "Copy of: Breakout");
    EXPECT_EQ(s.text(E::kDescription), "");
    s.click(IDCANCEL);
    return IDCANCEL;
  });
  click(d, T::Copy);
  EXPECT_EQ(fileBytes(), before);

  // Copy with OK appends, the copy of the selected one of the two.
  dialogs.push_back([](platform::DialogSession& s) {
    // The first Breakout has "c > 11.5"; this text shows that the second one was copied.
    EXPECT_EQ(s.text(E::kText), "c > 14.5") << "the selected system's rules";
    s.setText(E::kDescription, "copied");
    s.click(IDOK);
    return IDOK;
  });
  click(d, T::Copy);
  EXPECT_EQ(systemsInFile(), (std::vector<std::pair<std::string, std::string>>{
                                 {"Breakout", "first"}, {"Breakout", "second"}, {"Copy of: Breakout", "copied"}}));
  EXPECT_EQ(session().selections(listId(d)), std::vector<int>{2}) << "the new one is selected";

  // New with four empty rules; OK appends it.
  dialogs.push_back([](platform::DialogSession& s) {
    EXPECT_EQ(s.text(E::kName), "");
    EXPECT_EQ(s.text(E::kText), "");
    s.setText(E::kName, "Fresh");
    s.setText(E::kText, "c > 12.5");
    s.click(IDOK);
    return IDOK;
  });
  click(d, T::New);
  ASSERT_EQ(systemsInFile().size(), 4u);
  EXPECT_EQ(systemsInFile()[3].first, "Fresh");
  EXPECT_EQ(T::lastSystemName.str(), "Fresh");

  // Delete of the second of two of one name removes that one; No first.
  selectRows(d, {1});
  const std::string beforeDelete = fileBytes();
  // With No the file must stay the same to the byte; the same click answered Yes then removes the
  // system.
  replies.push_back(IDNO);
  click(d, T::Delete);
  EXPECT_EQ(fileBytes(), beforeDelete);
  replies.push_back(IDYES);
  click(d, T::Delete);
  EXPECT_EQ(msgs.back(), app::formatMessage(app::idText(T::kIdsDeleteSystem), {app::fmt::arg("Breakout")}));
  EXPECT_EQ(systemsInFile(), (std::vector<std::pair<std::string, std::string>>{
                                 {"Breakout", "first"}, {"Copy of: Breakout", "copied"}, {"Fresh", ""}}));
  EXPECT_EQ(session().items(listId(d)), (std::vector<std::string>{"Breakout", "Copy of: Breakout", "Fresh"}));
  // After a delete no name is remembered, although "Fresh" was remembered after the New above.
  EXPECT_EQ(T::lastSystemName.str(), "");
}

TEST_F(TesterTest, AMarkerLabelIsWhiteOnBlackBlueAndGreyAndTheChoiceIsKept) {
  Chart* c = chartWith(knownSecurity());
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  struct Case {
    COLORREF background, text;
  };
  // A COLORREF holds blue in its high byte and red in its low one: 0xFF0000 is blue, 0x0000FF red
  // and 0x00FFFF yellow. Red and yellow expect black text, the other three white.
  const std::vector<Case> cases = {
      {0x000000, 0xFFFFFF}, {0xFF0000, 0xFFFFFF}, {0x7F7F7F, 0xFFFFFF}, {0x0000FF, 0x000000}, {0x00FFFF, 0x000000}};
  ColorStrip* strip = d->longStrip();
  FillerBlock* label = d->longLabel();
  for (const Case& k : cases) {
    int cell = -1;
    for (int i = 0; i < strip->count(); ++i)
      if (strip->colorAt(i) == k.background) cell = i;
    ASSERT_GE(cell, 0);
    const RECT r = strip->cellRects()[static_cast<size_t>(cell)];
    // The middle of the cell in the strip's client coordinates, as mouse messages carry them. A
    // cell from 10 to 30 is hit at 20.
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessage(strip->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(strip->hwnd(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(g_systemTestOptions.longColor, k.background);
    const std::string path = zevtest::artifactDir() + "/systest_tester.png";
    // Each round writes to the same path, so the picture loaded after the loop is the one of the
    // last case.
    ASSERT_TRUE(session().savePng(path));
    const zevtest::Picture pic = zevtest::loadPng(path);
    ASSERT_TRUE(zevtest::notBlank(pic)) << pic.error;
    RECT box{0, 0, 0, 0};
    GetClientRect(label->hwnd(), &box);
    MapWindowPoints(label->hwnd(), session().hwnd(), reinterpret_cast<POINT*>(&box), 2);
    const int area = (box.right - box.left) * (box.bottom - box.top);
    // The background has to fill more than half of the label; the few pixels asked for in the text
    // colour show that the caption is drawn in it.
    EXPECT_GT(pic.count(k.background, &box), area / 2) << std::hex << k.background;
    EXPECT_GT(pic.count(k.text, &box), 4) << "the text " << std::hex << k.text << " on " << k.background;
  }
  // The short label keeps its own colour, yellow by default.
  const std::string path = zevtest::artifactDir() + "/systest_tester.png";
  const zevtest::Picture pic = zevtest::loadPng(path);
  RECT box{0, 0, 0, 0};
  GetClientRect(d->shortLabel()->hwnd(), &box);
  MapWindowPoints(d->shortLabel()->hwnd(), session().hwnd(), reinterpret_cast<POINT*>(&box), 2);
  // The long label is yellow too in this last picture, so the count is limited to the short
  // label's rectangle.
  EXPECT_GT(pic.count(COLORREF{0x00FFFF}, &box), (box.right - box.left) * (box.bottom - box.top) / 2);
  // The buttons stand where the layout puts them: Test top right, Delete
  // bottom right, text in each.
  RECT client{0, 0, 0, 0};
  GetClientRect(session().hwnd(), &client);
  for (int b : {T::Test, T::Delete}) {
    RECT br{0, 0, 0, 0};
    GetWindowRect(d->button(b)->hwnd(), &br);
    MapWindowPoints(nullptr, session().hwnd(), reinterpret_cast<POINT*>(&br), 2);
    // The left edge must lie in the right quarter, with 4 pixels of tolerance: in a client area
    // 400 wide, beyond 296.
    EXPECT_GT(br.left, client.right * 3 / 4 - 4) << b;
    EXPECT_GT(pic.count(GetSysColor(COLOR_BTNTEXT), &br), 10) << "a caption on button " << b;
  }
}

TEST_F(TesterTest, CloseWaitsForTheStopsDialogAndTheNextChartTakesTheTesterOver) {
  writeSystems({kCross});
  Chart* c = chartWith(knownSecurity());
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  // Turns false when the dialog is freed, which the plain pointer d cannot show.
  VWeakRef<SystemTesterDlg> tester(d);
  // While the stops dialog is open, Close on the tester does nothing.
  dialogs.push_back([this, d](platform::DialogSession& s) {
    EXPECT_EQ(T::systemTesterBusy, 1);
    click(d, T::Close);
    EXPECT_NE(T::ofChart(*charts[0]), nullptr) << "still open";
    s.click(IDCANCEL);
    return IDCANCEL;
  });
  click(d, T::Stops);
  EXPECT_TRUE(tester);
  EXPECT_EQ(T::systemTesterBusy, 0);

  // The next chart takes the open dialogs over: the tester lists its
  // securities, and its Close tells that chart.
  Chart* next = chartWith(knownSecurity(100.0f, "Dear Corp", "DEAR.SEC"));
  // From here on the tester belongs to the second chart: the first no longer finds it, while the
  // window and its session stay the same.
  c->handOverEditDialogs(next);
  EXPECT_EQ(T::ofChart(*c), nullptr);
  EXPECT_EQ(T::ofChart(*next), d);
  EXPECT_EQ(d->getChart(), next);
  EXPECT_EQ(session().items(id(d->securityBox())), std::vector<std::string>{"Dear Corp"});
  session().check(id(d->reportsBox()));
  click(d, T::Close);
  EXPECT_FALSE(tester);
  // The chart's pointer must be cleared by Close, or it would point to a freed dialog.
  EXPECT_EQ(next->systemTesterDialog, nullptr);
  EXPECT_EQ(g_systemTestOptions.displayReports, 1) << "Close keeps the check box's state";
  sessions.clear();
}

TEST_F(TesterTest, ClosingTheChartDuringARankingStopsItAndFreesTheTesterAfterwards) {
  writeSystems({kCross, kWeekdays, kNever});
  charts.push_back(chartOf({knownSecurity()}));
  Chart* c = charts.back().get();
  ASSERT_TRUE(c->addPricePlot(c->getSecurities()[0]));
  T* d = open(c);
  ASSERT_NE(d, nullptr);
  VWeakRef<SystemTesterDlg> tester(d);
  selectRows(d, {0, 1, 2});
  // The ranking will destroy this window, so the stored session is dropped and a temporary one
  // does the click.
  sessions.clear();
  // Both steps run inside the tester's own ranking loop, so the dialog cannot be freed on the
  // spot; it has to last until that loop has returned. The reset entry stays in charts as null.
  atNextYield([this] {
    // What closing the chart window does: its dialogs go, then the chart.
    charts.back()->closeDialogs();
    charts.back().reset();
  });
  platform::DialogSession(d->hwnd()).click(idOf(d, T::Rank));
  // Neither c nor d may be used from here on, as both objects are gone; the checks go through
  // charts and the weak reference.
  EXPECT_EQ(charts.back(), nullptr);
  EXPECT_FALSE(tester) << "freed once the loop unwound";
  EXPECT_EQ(T::systemTesterBusy, 0);
  EXPECT_TRUE(reportWindows().empty());
  // A ranking stopped by the closing chart ends quietly, without the message that Cancel brings.
  EXPECT_TRUE(msgs.empty()) << msgs.front();
}

}  // namespace
