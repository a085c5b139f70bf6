// A chart window taking on more securities through the selection dialog,
// its period box and period commands, and its security commands, driven
// through the modal hook as the user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "frame_env.h"
#include "platform/controls/pctree.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"
#include "rt/dataservicerights.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/datasheet/fundamentals.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_strings.h"
#include "shell/handover.h"
#include "shell/windows/treelist.h"

namespace {

using charttest::Kind;

// The securities of the test's list: four daily ones, a weekly one and a
// composite, saved through the list.
struct Listed {
  const char* symbol;
  const char* name;
  Kind kind;
};
// AWK stands last here but sorts second, between AAA and BBB, once the list is ordered by symbol.
// The quick view test depends on that neighbour, so a new symbol can change its steps.
const Listed kListed[] = {{"AAA", "Alpha", Kind::Daily},   {"BBB", "Bravo", Kind::Daily},
                          {"CCC", "Charlie", Kind::Daily}, {"DDD", "Delta", Kind::CloseOnly},
                          {"AWK", "Weekly", Kind::Weekly}};

// A point-and-figure plot of the test's own: the chart knows it by its kind.
class BoxesPlot : public PointFigurePlot {};

// The fixture puts a small saved list in the place of the program's own and plays the user through
// answer(). A test sets pick or boxAnswer before it runs a command, then reads boxes, styles,
// dialogs or selections to see what the command showed. The charts come from open() for listed
// securities and from openKind() for the tick and minute kinds the list lacks.
class ChartCommandsTest : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The handle is static, so the library is loaded by the first test that needs it and stays
    // loaded for the later ones.
    if (!listControl) listControl = LoadLibrary(pctree::kLibraryName);
    ASSERT_NE(listControl, nullptr);
    ASSERT_TRUE(TreeList::loadControl());
    ASSERT_TRUE(start());
    ASSERT_NE(appSecurityLoader, nullptr);
    // Notices that are told once a run must start afresh here, or a test that counts the first one
    // would depend on which tests ran before it.
    chart::resetOncePerRun();
    folder = tmp.file("data/listed");
    std::filesystem::create_directories(folder);
    list = std::make_unique<SecurityList>(folder.c_str(), FORMAT_OWN);
    for (const Listed& l : kListed) {
      Security* s = charttest::build(l.kind);
      s->symbol = l.symbol;
      s->name = l.name;
      // open() builds this same path from the symbol, so the two must change together.
      s->filePath = (folder + "/" + l.symbol + ".SEC").c_str();
      ASSERT_EQ(s->save(list.get()), 0) << l.symbol;
      // The built object is needed just for saving; the tests load their own copy from the file
      // through the loader.
      delete s;
    }
    list->writeIndex(0);
    // Rows now run AAA, AWK, BBB, CCC, DDD. The quick view test steps in this order.
    list->setSortOrder(SORT_BY_SYMBOL);
    savedList = appSecurityList;
    // The program gets a plain pointer while the fixture keeps ownership, so TearDown must put the
    // old pointer back before the list is destroyed.
    appSecurityList = list.get();
    // Installed last, so a dialog raised while the program starts does not reach answer().
    answers = std::make_unique<platform::ScopedModalResponder>(
        [this](const platform::ModalRequest& r) -> INT_PTR { return answer(r); });
  }
  // The responder goes first because its lambda holds this fixture. The program's list pointer is
  // restored next, and the test's list is destroyed last, after the frame's own tear-down.
  void TearDown() override {
    answers.reset();
    // The period table belongs to the class and not to a window, so lengths entered by one test
    // would otherwise still stand in the box of the next.
    ChartMdi::resetPeriodTable();
    appSecurityList = savedList;
    FrameTest::TearDown();
    list.reset();
  }

  // Stands in for the user at each modal call and returns the button pressed. Message boxes are
  // recorded and get boxAnswer, the selection dialog follows pick, other dialog sessions are
  // confirmed, and anything else is cancelled.
  INT_PTR answer(const platform::ModalRequest& r) {
    if (r.kind == platform::ModalKind::MessageBox) {
      boxes.push_back(r.text);
      styles.push_back(r.style);
      return boxAnswer;
    }
    // This check must come before the cast below, which is valid only for a DialogSession.
    if (r.kind != platform::ModalKind::Dialog || !platform::DialogSession::isSession(r.object)) return IDCANCEL;
    auto* s = static_cast<platform::DialogSession*>(r.object);
    dialogs.push_back(s->caption());
    // The kind is compared first because the static_cast cannot check it; the dynamic_cast then
    // tells the selection dialog from other VDialogs.
    if (s->clientKind && std::strcmp(s->clientKind, "VDialog") == 0)
      if (auto* d = dynamic_cast<SecuritySelectDlg*>(static_cast<VDialog*>(s->client))) {
        ++selections;
        selectionText = s->caption();
        if (!pick.empty()) {
          const int32_t row = list->indexOfSymbol(pick.c_str(), 0);
          // The row is selected in both the tree and the dialog before OK is clicked, as a user's
          // click on the item would leave them.
          d->tree()->selectItem(row);
          d->listSelect(row);
          s->click(IDOK);
        }
        // Reached with the session open when pick is empty or when OK did not end it. Cancel then
        // lets the modal call return.
        if (!s->ended()) s->click(IDCANCEL);
        return s->answer();
      }
    // The text is read before OK is clicked, while the dialog's controls still hold it.
    if (s->caption() == "Intraday Charts") nonLiveTexts.push_back(s->text(chart::kIdcNonLiveText));
    // Every other dialog (the load range) is confirmed as it stands.
    s->click(IDOK);
    // A dialog whose OK handler keeps it open is ended by force, so that the test cannot hang.
    if (!s->ended()) s->end(IDOK);
    return s->answer();
  }

  // A chart window over the security, as a new chart opens.
  ChartMdi* openOver(Security* s) {
    EXPECT_NE(s, nullptr);
    auto* record = new DateRange;
    record->securities.push_back(s);
    record->chartKind = 0;
    // The range runs from the first record to the last, so the security needs at least one record.
    record->start = s->recordDate(0);
    record->end = s->recordDate(s->recordCount - 1);
    auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
    pump();
    return w;
  }
  ChartMdi* open(const char* symbol) {
    const VString path((folder + "/" + symbol + ".SEC").c_str());
    return openOver(appSecurityLoader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT));
  }
  // Writes the sample files to a folder of their own, apart from the test's list, and opens the
  // one asked for. Calling it twice, as the live notice test does, writes them again.
  ChartMdi* openKind(Kind k) {
    const std::string dir = tmp.file("data/charts");
    EXPECT_TRUE(charttest::writeAll(dir));
    return openOver(charttest::load(*appSecurityLoader, dir, k));
  }
  void close(ChartMdi* w) {
    w->free();
    // Messages queued by freeing the window are handled here, before the test goes on. The pointer
    // must not be used after this.
    pump();
  }
  static std::vector<std::string> symbolsOf(ChartMdi* w) {
    std::vector<std::string> out;
    for (Security* s : w->getChart()->getSecurities()) out.push_back(s->symbol.gets());
    return out;
  }
  // The box's selected text, as the tool bar shows it.
  static std::string boxText() {
    HWND box = ChartMdi::periodCombo();
    const LRESULT i = ::SendMessage(box, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; the result is then an
    // empty string.
    if (i < 0) return {};
    // CB_GETLBTEXT is told no buffer size, so a label may have at most 63 characters and its
    // terminating null.
    char text[64] = {};
    ::SendMessage(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  static std::vector<std::string> boxItems() {
    HWND box = ChartMdi::periodCombo();
    std::vector<std::string> out;
    const int n = int(::SendMessage(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[64] = {};
      ::SendMessage(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // The user picks an item of the box.
  static void chooseInBox(ChartMdi* w, const std::string& label) {
    HWND box = ChartMdi::periodCombo();
    const std::vector<std::string> items = boxItems();
    const auto at = std::find(items.begin(), items.end(), label);
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
    // check.
    ASSERT_NE(at, items.end()) << label;
    ::SendMessage(box, CB_SETCURSEL, WPARAM(at - items.begin()), 0);
    // CB_SETCURSEL sends no selection-change notice to the parent, so the handler is called
    // directly.
    w->OnPeriodBox();
  }
  // The plan's live intraday chart limit as the server sends it.
  static void setLiveIntradayLimit(uint32_t limit) {
    // The service stands in the fourth place and its limit in the fifth. The size passed on is in
    // bytes, 7 x 4 = 28.
    const int32_t record[] = {0, 0, 1, SERVICE_INTRADAY_DATA, int32_t(limit), 0, 0};
    ASSERT_EQ(g_appDataServiceRights.SetFromServer(record, sizeof record), 1);
  }

  static inline HMODULE listControl = nullptr;
  std::string folder;
  std::unique_ptr<SecurityList> list;
  SecurityList* savedList = nullptr;
  std::unique_ptr<platform::ScopedModalResponder> answers;
  // Filled in step with boxes, but many tests clear boxes alone. The same index matches in both
  // only after both are cleared; otherwise styles.back() belongs to the newest box.
  std::vector<UINT> styles;
  std::vector<std::string> nonLiveTexts;
  // Given to all message boxes until a test changes it.
  INT_PTR boxAnswer = IDOK;
  std::string pick;  // the symbol the user picks in the selection dialog
  std::string selectionText;
  // Counts the selection dialogs shown, whether the user picked or cancelled.
  int selections = 0;
};

TEST_F(ChartCommandsTest, APickedSecurityIsLoadedInThePeriodAndJoinsTheWindow) {
  ChartMdi* w = open("AAA");
  Chart* c = w->getChart();
  pick = "BBB";
  // Drops messages from opening the chart, so that the later check sees those of the choice alone.
  boxes.clear();
  EXPECT_EQ(c->chooseSecurity("Add a security"), 1);
  EXPECT_EQ(selections, 1);
  EXPECT_EQ(symbolsOf(w), (std::vector<std::string>{"AAA", "BBB"}));
  // A security that joins goes to the end of the chart's list, so back() is the new one.
  Security* added = c->getSecurities().back();
  EXPECT_EQ(added->period, c->getPrimarySecurity()->period);
  EXPECT_NE(std::find(w->registeredSecurities().begin(), w->registeredSecurities().end(), added),
            w->registeredSecurities().end());
  EXPECT_TRUE(boxes.empty());
  // Cancelled: nothing more.
  pick.clear();
  EXPECT_EQ(c->chooseSecurity("Add a security"), 0);
  EXPECT_EQ(c->getSecurities().size(), 2u);
  close(w);
}

// The chart shows AAA, which is therefore hidden, and AWK is hidden as weekly. DDD holds closes
// only but still counts as daily, so it is offered like BBB.
TEST_F(ChartCommandsTest, TheFilterHidesTheChartsOwnAndOtherPeriods) {
  ChartMdi* w = open("AAA");
  Chart* c = w->getChart();
  struct Case {
    const char* symbol;
    int16_t shown;
  };
  for (const Case& k : {Case{"AAA", 0}, Case{"BBB", 1}, Case{"DDD", 1}, Case{"AWK", 0}}) {
    const int32_t row = list->indexOfSymbol(k.symbol, 0);
    ASSERT_GE(row, 0) << k.symbol;
    EXPECT_EQ(c->acceptsListedSecurity(list.get(), row), k.shown) << k.symbol;
  }
  close(w);
}

TEST_F(ChartCommandsTest, ATickChartTakesNoFurtherSecurityAndSaysNothing) {
  ChartMdi* w = openKind(Kind::Ticks);
  Chart* c = w->getChart();
  // A positive bar length counts ticks and a negative one minutes: 1 here is a tick chart, while
  // -7 further down gives 7-Minute Bars.
  ASSERT_EQ(c->getPrimarySecurity()->barLength, 1);
  // With a pick set, a dialog that opened by mistake would choose BBB rather than cancel, and the
  // refusal would not go unnoticed.
  pick = "BBB";
  boxes.clear();
  EXPECT_EQ(c->chooseSecurity("Add a security"), 0);
  EXPECT_EQ(c->getSecurities().size(), 1u);
  EXPECT_TRUE(boxes.empty());
  close(w);
}

TEST_F(ChartCommandsTest, TheLiveIntradayNoticeShowsOnceAcrossTwoChartsWithThePlansLimit) {
  setLiveIntradayLimit(3);
  ChartMdi* first = openKind(Kind::Minute1);
  ChartMdi* second = openKind(Kind::Minute1);
  for (ChartMdi* w : {first, second}) {
    Security* s = w->getChart()->getPrimarySecurity();
    // The limit flag is set by hand on both charts, so the second would be told as well if the
    // notice were not kept to once a run.
    s->intradayLimitReached = 1;
    chart::tellIntradayLimits(w->m_hWnd, s);
  }
  ASSERT_EQ(nonLiveTexts.size(), 1u);
  EXPECT_NE(nonLiveTexts.front().find("allows 3 live intraday charts"), std::string::npos) << nonLiveTexts.front();
  // A percent sign left in the text would mean that the limit was not filled into its placeholder.
  EXPECT_EQ(nonLiveTexts.front().find('%'), std::string::npos);
  close(first);
  close(second);
}

TEST_F(ChartCommandsTest, TheDailySymbolLimitIsToldEveryTimeForACompositeAndOnceOtherwise) {
  ChartMdi* w = open("AAA");
  Security* s = w->getChart()->getPrimarySecurity();
  s->historyLimitReached = 1;
  struct Case {
    int16_t composite;
    UINT text;  // 0: nothing told
  };
  // The order of the rows matters. The first plain security is told and the second is not, the
  // composite is told twice running, and the last row shows that the composite's notices do not
  // make the plain one show again.
  const Case cases[] = {{0, chart::kIdsSymbolsPerDayLimit}, {0, 0}, {1, chart::kIdsCompositeSymbolsPerDay},
                        {1, chart::kIdsCompositeSymbolsPerDay}, {0, 0}};
  for (const Case& k : cases) {
    boxes.clear();
    s->isComposite = k.composite;
    chart::tellSymbolsPerDayLimit(w->m_hWnd, s);
    if (!k.text) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front(), app::loadString(k.text));
    EXPECT_FALSE(boxes.front().empty());
  }
  s->isComposite = 0;
  close(w);
}

TEST_F(ChartCommandsTest, ThePeriodBoxConvertsEverySecurityAndRefusesTickBarsForSeveral) {
  ChartMdi* w = open("AAA");
  Chart* c = w->getChart();
  for (const char* sym : {"BBB", "CCC"}) {
    pick = sym;
    ASSERT_EQ(c->chooseSecurity("Add"), 1);
  }
  ASSERT_EQ(c->getSecurities().size(), 3u);
  w->syncPeriodBox();
  EXPECT_EQ(boxText(), "Daily View");
  boxes.clear();
  chooseInBox(w, "10-Tick Bars");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), app::loadString(7376));
  // The refused choice had already moved the box to the tick entry, so the handler must set it
  // back to the period the chart still has.
  EXPECT_EQ(boxText(), "Daily View");
  for (Security* s : c->getSecurities()) EXPECT_EQ(s->period, 'D');

  chooseInBox(w, "Weekly View");
  for (Security* s : c->getSecurities()) EXPECT_EQ(s->period, 'W') << s->symbol.gets();
  EXPECT_EQ(boxText(), "Weekly View");
  // Back and forth between the last two periods.
  w->OnPreviousViewPeriod();
  EXPECT_EQ(c->getPrimarySecurity()->period, 'D');
  EXPECT_EQ(boxText(), "Daily View");
  w->OnPreviousViewPeriod();
  EXPECT_EQ(c->getPrimarySecurity()->period, 'W');
  EXPECT_EQ(boxText(), "Weekly View");
  close(w);
}

TEST_F(ChartCommandsTest, AUserDefinedLengthIsRememberedOnceAndAFifthPushesTheOldestOut) {
  ChartMdi* w = openKind(Kind::Minute1);
  EXPECT_EQ(boxText(), "1-Minute Bars");
  int32_t next = -7;
  // Takes the place of the period dialog while it lives; returning true means the user confirmed.
  // It holds next by reference, so changing that variable changes the next answer.
  chart::ScopedViewPeriodRunner runner([&](VWindow*, char, int32_t, chart::ViewPeriodChoice& out) {
    out.period = 'I';
    out.barLength = next;
    return true;
  });
  chooseInBox(w, "User Defined");
  std::vector<std::string> items = boxItems();
  EXPECT_EQ(items.front(), "7-Minute Bars");
  EXPECT_EQ(std::count(items.begin(), items.end(), "7-Minute Bars"), 1);
  w->OnChangeViewPeriod();  // 7 minutes again
  items = boxItems();
  EXPECT_EQ(std::count(items.begin(), items.end(), "7-Minute Bars"), 1);
  // The box keeps four entered lengths, newest first. After 7 come 11, 13 and 17, giving 17, 13,
  // 11, 7; then 19 pushes out 7 and leaves 19, 17, 13, 11 ahead of Tick View.
  for (int32_t length : {-11, -13, -17, -19}) {
    next = length;
    w->OnChangeViewPeriod();
  }
  items = boxItems();
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 5),
            (std::vector<std::string>{"19-Minute Bars", "17-Minute Bars", "13-Minute Bars", "11-Minute Bars",
                                      "Tick View"}));
  EXPECT_EQ(std::count(items.begin(), items.end(), "7-Minute Bars"), 0);
  close(w);
}

TEST_F(ChartCommandsTest, APointAndFigureChartRefusesTheBoxButChangeViewPeriodConvertsIt) {
  ChartMdi* w = open("AAA");
  Chart* c = w->getChart();
  auto* pf = new BoxesPlot;
  pf->setSecurity(c->getPrimarySecurity());
  ASSERT_NE(c->addGraph(pf, 1, 0, -1, 0.3f), nullptr);
  ASSERT_NE(w->getPointFigurePlot(), nullptr);
  w->syncPeriodBox();
  for (const char* entry : {"Weekly View", "5-Minute Bars", "Monthly View"}) {
    boxes.clear();
    styles.clear();
    chooseInBox(w, entry);
    ASSERT_EQ(boxes.size(), 1u) << entry;
    EXPECT_EQ(boxes.front(), app::loadString(874)) << entry;
    // The mask 0xF0 keeps the icon bits of the style and drops the button and default-button bits.
    EXPECT_EQ(styles.front() & 0xF0u, unsigned(MB_ICONHAND)) << entry;
    EXPECT_EQ(c->getPrimarySecurity()->period, 'D') << entry;
    EXPECT_EQ(boxText(), "Daily View") << entry;
  }
  chart::ViewPeriodChoice next{'I', -5};
  chart::ScopedViewPeriodRunner runner([&](VWindow*, char period, int32_t, chart::ViewPeriodChoice& out) {
    EXPECT_EQ(period, char(c->getPrimarySecurity()->period));  // the dialog starts at the chart's period
    out = next;
    return true;
  });
  boxes.clear();
  w->OnChangeViewPeriod();  // intraday: refused too
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), app::loadString(874));
  // The runner copies next when it is called, so this second choice is what the following command
  // receives.
  next = {'W', 0};
  boxes.clear();
  w->OnChangeViewPeriod();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(c->getPrimarySecurity()->period, 'W');
  EXPECT_EQ(boxText(), "Weekly View");
  close(w);
}

TEST_F(ChartCommandsTest, TheBoxShowsTheWindowsPeriodOrUserDefined) {
  struct Case {
    Kind kind;
    int32_t barLength;  // 0: as loaded
    const char* shown;
  };
  const Case cases[] = {{Kind::Daily, 0, "Daily View"},
                        {Kind::Weekly, 0, "Weekly View"},
                        {Kind::Minute5, 0, "5-Minute Bars"},
                        {Kind::Minute1, -3, "User Defined"}};
  for (const Case& k : cases) {
    ChartMdi* w = openKind(k.kind);
    if (k.barLength) w->getChart()->getPrimarySecurity()->barLength = k.barLength;
    w->syncPeriodBox();
    EXPECT_EQ(boxText(), k.shown);
    // Puts back the length a one-minute security was loaded with. A new row that overrides the
    // length of another kind would need its own value here.
    if (k.barLength) w->getChart()->getPrimarySecurity()->barLength = -1;
    close(w);
  }
}

TEST_F(ChartCommandsTest, QuickViewStepsThroughTheListWrapsAndKeepsTheCursorOff) {
  // By symbol: AAA, AWK (weekly), BBB, CCC, DDD.
  ChartMdi* w = open("DDD");
  Security* old = w->getChart()->getPrimarySecurity();
  // DDD is the last row, so Next wraps round to AAA.
  ASSERT_EQ(w->OnQuickView(ChartMdi::kQuickViewNext), 1);
  EXPECT_EQ(symbolsOf(w), std::vector<std::string>{"AAA"});
  // The old pointer may no longer be valid; it is passed on to be looked up and must not be
  // dereferenced here.
  EXPECT_FALSE(appSecurityLoader->holds(old));  // given back
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  // The next one is stored weekly: refused, the chart keeps AAA.
  boxes.clear();
  // Compared again after the refusal, to show that the weekly security loaded for the attempt does
  // not stay registered.
  const size_t loaded = appSecurityLoader->registeredCount();
  EXPECT_EQ(w->OnQuickView(ChartMdi::kQuickViewNext), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), app::loadString(1132));
  EXPECT_EQ(symbolsOf(w), std::vector<std::string>{"AAA"});
  EXPECT_EQ(appSecurityLoader->registeredCount(), loaded);
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  // Previous on the first wraps to the last.
  ASSERT_EQ(w->OnQuickView(ChartMdi::kQuickViewPrevious), 1);
  EXPECT_EQ(symbolsOf(w), std::vector<std::string>{"DDD"});
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  // Select: the user picks one in the dialog, which lists daily ones only.
  pick = "CCC";
  ASSERT_EQ(w->OnQuickView(ChartMdi::kChangeSecurities), 1);
  EXPECT_EQ(symbolsOf(w), std::vector<std::string>{"CCC"});
  // Asks the filter directly, since the dialog above was answered with a daily security and never
  // tried a weekly one.
  EXPECT_EQ(w->acceptQuickViewItem(list.get(), list->indexOfSymbol("AWK", 0)), 0);
  EXPECT_EQ(w->acceptQuickViewItem(list.get(), list->indexOfSymbol("BBB", 0)), 1);
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  close(w);
}

// A report of the tests' own that records the security it shows.
class ShownReport : public secmaint::FundamentalsReport {
 public:
  explicit ShownReport(Security* s) : shown(s) {}
  void setSecurity(Security* s, VDictionary*) override { shown = s; }
  void focus() override {}
  // The report deletes itself, so it must be made with new, as the maker in the test below does.
  void destroy() override { delete this; }
  Security* shown;
};

TEST_F(ChartCommandsTest, AnOpenFundamentalsReportFollowsQuickViewBeforeTheOldSecurityGoes) {
  ShownReport* report = nullptr;
  secmaint::ScopedFundamentalsReportMaker maker(
      [&](Security* s, VDictionary*, VObject*, VMethod) -> secmaint::FundamentalsReport* {
        // Keeps a pointer to the report for the test to look at, while the caller receives the
        // same object.
        return report = new ShownReport(s);
      });
  ChartMdi* w = open("BBB");
  w->OnCurrentFundamentals();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(std::string(report->shown->symbol.gets()), "BBB");
  ASSERT_EQ(w->OnQuickView(ChartMdi::kQuickViewNext), 1);
  Security* now = w->getChart()->getPrimarySecurity();
  EXPECT_EQ(std::string(now->symbol.gets()), "CCC");
  // Compares addresses and not symbols, so a report left on the old security would fail.
  EXPECT_EQ(report->shown, now);
  EXPECT_TRUE(appSecurityLoader->holds(now));
  close(w);
}

TEST_F(ChartCommandsTest, QuickViewWithTwoPricePlotsAndNoSelectionAsksForOne) {
  ChartMdi* w = open("AAA");
  Chart* c = w->getChart();
  pick = "BBB";
  ASSERT_EQ(c->chooseSecurity("Add"), 1);
  ASSERT_TRUE(c->addPricePlot(c->getSecurities().back()));
  // With two price plots and none selected there is no telling which security to step, so the
  // command must ask and leave both in place.
  c->setSelection(nullptr, 0);
  boxes.clear();
  EXPECT_EQ(w->OnQuickView(ChartMdi::kQuickViewNext), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), app::loadString(5143));
  EXPECT_EQ(AfxWaitCursorCount(), 0);
  EXPECT_EQ(symbolsOf(w), (std::vector<std::string>{"AAA", "BBB"}));
  close(w);
}

TEST_F(ChartCommandsTest, QuickQuoteShowsTheQuoteOfTheWindowsSecurity) {
  std::vector<std::string> quoted;
  app::ScopedQuoteDialog quote([&](HWND, const std::string& symbol) { quoted.push_back(symbol); });
  ChartMdi* w = open("BBB");
  EXPECT_TRUE(w->OnQuickQuote());
  EXPECT_EQ(quoted, std::vector<std::string>{"BBB"});
  // Two securities and no plot selected: the symbol is asked for (the
  // user confirms an empty field) and no quote opens.
  pick = "CCC";
  ASSERT_EQ(w->getChart()->chooseSecurity("Add"), 1);
  w->getChart()->setSelection(nullptr, 0);
  dialogs.clear();
  EXPECT_FALSE(w->OnQuickQuote());
  // The one dialog is the request for a symbol. answer() confirms it without typing anything, so
  // the count of quotes stays at one.
  EXPECT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(quoted.size(), 1u);
  close(w);
}

TEST_F(ChartCommandsTest, ReloadFromServerWithTheIntradayHistoryUsedUpOnlyTellsSo) {
  ChartMdi* w = openKind(Kind::Minute1);
  Security* s = w->getChart()->getPrimarySecurity();
  s->historyLimitReached = 1;
  boxes.clear();
  EXPECT_FALSE(w->OnReloadFromServer());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(), app::loadString(chart::kIdsReloadHistoryUsedUp));
  // With history left the user is asked; No changes nothing.
  s->historyLimitReached = 0;
  boxes.clear();
  // From here on message boxes are answered No; the earlier box was answered with the default
  // IDOK.
  boxAnswer = IDNO;
  EXPECT_FALSE(w->OnReloadFromServer());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.front().find("Are you sure you want to reload from server?"), std::string::npos);
  // The styles were not cleared, so the first box's style is still in front and the question's is
  // at the back.
  EXPECT_EQ(styles.back() & 0xF0u, unsigned(MB_ICONQUESTION));
  close(w);
}

}  // namespace
