// The custom formulas dialog on test charts, driven through a dialog
// session on its window as a user would: the target pane, the new first
// and last panes, the replace question, signal formulas going to the price
// pane, Copy and Delete, the security rows, the saved list shared with
// other writers, a list that does not read, and its picture.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "analysis/dialogs/custom_formulas_dlg.h"
#include "analysis/dialogs/formula_edit_dlg.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/plots/custom_plot.h"
#include "chart/chart_dialogs.h"
#include "chart/indicator_plot.h"
#include "chart/plot_kit.h"
#include "platform/wincore/dialog.h"
#include "shell/app_dirs.h"
#include "shell/windows/colorstrip.h"
#include "shell/windows/toolbar.h"
#include "studies/dialogs/plot_style.h"
#include "support/pictures.h"

namespace {

using namespace charttest;
using C = CustomFormulasDlg;
using Handler = std::function<INT_PTR(platform::DialogSession&)>;

// A formula as plain text. writeList turns each string in lines into one FormulaItem, so the order
// here is the order of the formula's lines.
struct Formula {
  const char* name;
  const char* description;
  std::vector<const char*> lines;
};

// Tests pick these by list row, so the order matters: row 0 draws a value line and row 1 yields
// trading signals, which take a different path to a pane.
const std::vector<Formula> kFormulas = {
    {"Momentum", "Rate of change", {"c - mov(c, 10, s)"}},
    {"Signal", "Buy on strength", {"enterlong(c > mov(c, 10, s))"}},
};

// Fixture shared by the tests here. It owns the charts and the sessions on their dialogs, and
// feeds modal boxes and editors from two queues that a test fills before the click that opens
// them.
class CustomFormulasDlgTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    IndicatorMacros::unloadTables();
    InitAppDirectory();
    // Both values are static and outlive a dialog. Without the reset, the "Momentum" left by an
    // earlier test's OK could decide which row is selected here.
    C::lastFormulaName = "";
    C::replaceExistingPlots = 1;
    formuladialogs::install();
    // The responder runs inside the click that raised the modal window. A message box is recorded
    // and takes the next reply, or IDOK when none is queued, so a test that expects silence has to
    // check msgs.
    ui = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        msgs.push_back(r.text);
        if (replies.empty()) return IDOK;
        const INT_PTR a = replies.front();
        replies.pop_front();
        return a;
      }
      if (r.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(r.object) && !dialogs.empty()) {
        // The handler leaves the queue before it runs, because boxes or dialogs it raises come
        // back into this same responder and must find the next entry.
        Handler h = std::move(dialogs.front());
        dialogs.pop_front();
        return h(*static_cast<platform::DialogSession*>(r.object));
      }
      // A modal dialog with no queued handler is cancelled and counted rather than left waiting.
      // Tests compare the count with 0 to show that no editor opened.
      ++unanswered;
      return IDCANCEL;
    });
  }
  // The order matters: sessions go before the dialogs they drive, dialogs before their charts, and
  // the responder stays until the charts are gone so that a late modal window still gets an
  // answer.
  void TearDown() override {
    EXPECT_TRUE(dialogs.empty()) << "a dialog the test answers did not open";
    EXPECT_TRUE(replies.empty()) << "a question the test answers was not asked";
    sessions.clear();
    // ofChart gives null for a chart whose dialog was closed during the test, so those are passed
    // over.
    for (auto& c : charts)
      if (C* d = C::ofChart(*c)) d->free();
    charts.clear();
    ui.reset();
    formuladialogs::uninstall();
    IndicatorMacros::unloadTables();
    PaneTest::TearDown();
  }

  // Replaces the saved list with the given formulas through FormulaList itself. ASSERT_TRUE
  // returns from this helper alone, so a failed save marks the test as failed but the caller runs
  // on.
  static void writeList(const std::vector<Formula>& formulas) {
    FormulaList l;
    l.useFormulaFile();
    for (const Formula& f : formulas) {
      FormulaEntry e{new VString(f.name), new VString(f.description), new VOrdCollect, new VOrdCollect};
      for (const char* t : f.lines) e.lines->add(new FormulaItem(t));
      // Writing at index count() appends: the first formula goes to 0, the next to 1.
      l.putAt(l.count(), e);
    }
    ASSERT_TRUE(l.save());
  }
  // Reads the file with a fresh list, so the result shows what was saved and not what an open
  // dialog holds. The marker name keeps a failed load apart from an empty list.
  static std::vector<std::string> namesInFile() {
    FormulaList l;
    l.useFormulaFile();
    std::vector<std::string> names;
    if (!l.load()) return {"<unreadable>"};
    for (int32_t i = 0; i < l.count(); ++i) names.push_back(l.nameAt(i)->str());
    return names;
  }
  std::string listPath() const {
    FormulaList l;
    l.useFormulaFile();
    return l.path();
  }

  // A chart of the security with its price pane, laid out in the host.
  Chart* chartWith(Security* s) {
    // The vector owns the chart. The bare pointer returned stays good when more charts are added,
    // since growth moves the unique_ptrs and not the charts.
    charts.push_back(chartOf({s}));
    Chart* c = charts.back().get();
    EXPECT_TRUE(c->addPricePlot(s));
    windowstest::settle(host.hwnd());
    return c;
  }
  // Builds an indicator that has no owner yet; the callers pass it to a pane through addGraph or
  // addPlot. The kind is given twice, to the field and to setDefaults, and the two must agree.
  IndicatorPlot* rsi(Security* s) {
    auto* p = new IndicatorPlot();
    p->indicatorKind = 6;
    p->setSecurity(s);
    p->setDefaults(6);
    p->buildLines();
    return p;
  }
  // The dialog opened by the chart's command, with a session on its window.
  C* open(Chart* c) {
    // Goes through the chart's command, and so through the installed opener, then looks the dialog
    // up by chart. Each call adds a session, and session() returns the newest.
    c->openCustomFormulasDialog();
    C* d = C::ofChart(*c);
    EXPECT_NE(d, nullptr);
    if (d) sessions.push_back(std::make_unique<platform::DialogSession>(d->hwnd()));
    return d;
  }
  // Needs a successful open() first, as back() on an empty vector is undefined.
  platform::DialogSession& session() { return *sessions.back(); }
  // Counts custom plots whose signal flag equals the argument; the comparison adds 0 or 1. A pane
  // with one signal plot and one value plot gives 1 for either argument.
  static int customPlots(GraphWindow* g, bool signals) {
    int n = 0;
    for (Plot* p : g->getPlots())
      if (auto* f = dynamic_cast<CustomPlot*>(p)) n += (f->tradingSystemSignals != 0) == signals;
    return n;
  }
  static int indicators(GraphWindow* g) {
    int n = 0;
    for (Plot* p : g->getPlots()) n += dynamic_cast<IndicatorPlot*>(p) != nullptr;
    return n;
  }

  std::vector<std::unique_ptr<Chart>> charts;
  // In the order the dialogs were opened, so a test with two dialogs can reach them by index.
  std::vector<std::unique_ptr<platform::DialogSession>> sessions;
  std::vector<std::string> msgs;
  // Taken front to back, one for each message box. TearDown fails the test if a reply is left
  // over, which proves that the expected question was asked.
  std::deque<INT_PTR> replies;
  std::deque<Handler> dialogs;
  int unanswered = 0;
  std::unique_ptr<platform::ScopedModalResponder> ui;
};

TEST_F(CustomFormulasDlgTest, AnRsiPaneBelowThePriceBecomesTheTargetAndTakesTheFormula) {
  writeList(kFormulas);
  Security* s = daily();
  Chart* c = chartWith(s);
  GraphWindow* price = c->getGraphWindows()[0];
  GraphWindow* lower = c->addGraph(rsi(s), 1, 0, -1, -1.0f);
  ASSERT_NE(lower, nullptr);
  windowstest::settle(host.hwnd());
  // The price pane is selected before the dialog opens, so the checks below show that the dialog
  // moves the selection to the lower pane by itself.
  c->setSelection(price, 0);
  C* d = open(c);
  ASSERT_NE(d, nullptr);
  platform::DialogSession& ss = session();
  EXPECT_EQ(d->target(), lower);
  EXPECT_EQ(lower->selected, 1) << "highlighted";
  EXPECT_EQ(c->getSelection(), lower);
  // The extra row in front makes a pane's row equal its number: the lower pane is "Pane 2" and
  // sits at index 2.
  EXPECT_EQ(ss.items(C::kPane), (std::vector<std::string>{app::idText(959), "Pane 1", "Pane 2", app::idText(960)}));
  EXPECT_EQ(ss.selection(C::kPane), 2);
  EXPECT_TRUE(ss.enabled(C::kReplace));
  EXPECT_EQ(ss.checked(C::kReplace), UINT(BST_CHECKED));
  EXPECT_EQ(ss.items(C::kFormulas), (std::vector<std::string>{"Momentum", "Signal"}));

  // The picture: the rows in the list, red in the swatch beside the strip.
  const std::string path = zevtest::artifactDir() + "/custom_formulas_dialog.png";
  EXPECT_TRUE(ss.savePng(path));
  const zevtest::Picture pic = zevtest::loadPng(path);
  EXPECT_TRUE(zevtest::notBlank(pic)) << pic.error;
  HWND list = ss.item(C::kFormulas);
  // Row 1 is selected (the empty last name finds the first row).
  EXPECT_EQ(ss.selection(C::kFormulas), 0);
  // The selected row is painted in the highlight text colour, so row 0 is searched for another ink
  // than row 1.
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), chosen = GetSysColor(COLOR_HIGHLIGHTTEXT);
  for (int i = 0; i < 3; ++i) {
    RECT item{};
    SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    // The list reports rectangles in its own client coordinates, while the picture is measured
    // from the dialog's window. A RECT is passed as two points, hence the 2.
    MapWindowPoints(list, ss.hwnd(), reinterpret_cast<POINT*>(&item), 2);
    if (i == 0)
      EXPECT_TRUE(zevtest::holds(pic, item, chosen, 10)) << "row " << i;
    else if (i == 1)
      EXPECT_TRUE(zevtest::holds(pic, item, ink, 10)) << "row " << i;
    else
      EXPECT_EQ(pic.count(ink, &item), 0) << "no third row";
  }
  ASSERT_NE(d->styleBar(), nullptr);
  RECT swatch{};
  GetClientRect(reinterpret_cast<VWindow*>(d->styleBar()->swatch())->hwnd(), &swatch);
  MapWindowPoints(reinterpret_cast<VWindow*>(d->styleBar()->swatch())->hwnd(), ss.hwnd(),
                  reinterpret_cast<POINT*>(&swatch), 2);
  // The pixel count grows with the swatch: a width of 20 asks for 80, as much as four full rows of
  // red.
  EXPECT_TRUE(zevtest::holds(pic, swatch, plotstyle::kRed, (swatch.right - swatch.left) * 4)) << "red chosen";
  EXPECT_EQ(d->styleBar()->color(), plotstyle::kRed);
  // The strip lies on the bar's one row, in full, with its red cell.
  HWND strip = d->styleBar()->strip()->hwnd();
  RECT cells{};
  GetClientRect(strip, &cells);
  MapWindowPoints(strip, ss.hwnd(), reinterpret_cast<POINT*>(&cells), 2);
  // A right edge inside the picture shows that the strip is not cut off. The next check lets its
  // top lie at most two pixels above the swatch's.
  EXPECT_LT(cells.right, pic.width);
  EXPECT_GT(cells.top, swatch.top - 3);
  EXPECT_TRUE(zevtest::holds(pic, cells, plotstyle::kRed, 40));
  EXPECT_TRUE(zevtest::holds(pic, cells, plotstyle::kYellow, 40));

  // OK replaces the one indicator without asking.
  ss.select(C::kFormulas, 0);
  ss.click(IDOK);
  EXPECT_TRUE(msgs.empty()) << msgs.front();
  EXPECT_EQ(indicators(lower), 0);
  EXPECT_EQ(customPlots(lower, false), 1);
  EXPECT_EQ(C::lastFormulaName.str(), "Momentum");
  EXPECT_EQ(c->getSelection(), nullptr);
  ss.click(IDCANCEL);
  EXPECT_EQ(C::ofChart(*c), nullptr) << "Cancel closes the dialog";
  sessions.clear();
}

TEST_F(CustomFormulasDlgTest, WithoutATargetOkMakesANewFirstPaneAndTheLastRowANewLastPane) {
  writeList(kFormulas);
  Security* s = daily();
  Chart* c = chartWith(s);
  C* d = open(c);
  ASSERT_NE(d, nullptr);
  platform::DialogSession& ss = session();
  EXPECT_EQ(d->target(), nullptr);
  EXPECT_EQ(ss.selection(C::kPane), 0);
  // Add is checked although SetUp set the replace choice to 1: without a target pane there is
  // nothing to replace, and the Replace button is disabled.
  EXPECT_EQ(ss.checked(C::kAdd), UINT(BST_CHECKED));
  EXPECT_FALSE(ss.enabled(C::kReplace));
  GraphWindow* price = c->getGraphWindows()[0];
  ss.select(C::kFormulas, 0);
  ss.click(IDOK);
  ASSERT_EQ(c->getGraphWindows().size(), 2u);
  GraphWindow* first = c->getGraphWindows()[0];
  EXPECT_NE(first, price);
  EXPECT_EQ(customPlots(first, false), 1) << "a new first pane";
  EXPECT_EQ(d->target(), first);

  // With two panes the rows are first, Pane 1, Pane 2 and last, so this selects index 3. After OK
  // there are three panes, and index 3 has become Pane 3, the new target.
  ss.select(C::kPane, static_cast<int>(ss.items(C::kPane).size()) - 1);
  EXPECT_EQ(d->target(), nullptr);
  ss.click(IDOK);
  ASSERT_EQ(c->getGraphWindows().size(), 3u);
  GraphWindow* last = c->getGraphWindows()[2];
  EXPECT_EQ(customPlots(last, false), 1) << "a new last pane";
  EXPECT_EQ(d->target(), last);
  EXPECT_EQ(d->paneRow(), 3);
  EXPECT_TRUE(msgs.empty());
}

TEST_F(CustomFormulasDlgTest, ReplacingTwoIndicatorsAsksFirst) {
  writeList(kFormulas);
  Security* s = daily();
  Chart* c = chartWith(s);
  GraphWindow* lower = c->addGraph(rsi(s), 1, 0, -1, -1.0f);
  IndicatorPlot* second = rsi(s);
  second->setScaleMode(0);  // a scale of its own: no proportion check
  ASSERT_TRUE(lower->addPlot(second, 1, 0));
  windowstest::settle(host.hwnd());
  C* d = open(c);
  ASSERT_NE(d, nullptr);
  platform::DialogSession& ss = session();
  EXPECT_EQ(d->target(), lower);
  ss.select(C::kFormulas, 0);
  replies.push_back(IDNO);
  ss.click(IDOK);
  EXPECT_EQ(msgs, std::vector<std::string>{app::idText(C::kIdsReplacePlots)});
  EXPECT_EQ(indicators(lower), 2) << "No leaves both";
  EXPECT_EQ(customPlots(lower, false), 0);
  // The earlier No is not remembered: the same click asks again. This second question is proved by
  // TearDown, which finds the reply used up.
  replies.push_back(IDYES);
  ss.click(IDOK);
  EXPECT_EQ(indicators(lower), 0);
  EXPECT_EQ(customPlots(lower, false), 1);
}

TEST_F(CustomFormulasDlgTest, ASignalFormulaGoesToThePricePaneAndReplacesTheEarlierSignalUnasked) {
  writeList(kFormulas);
  Security* s = daily();
  Chart* c = chartWith(s);
  GraphWindow* price = c->getGraphWindows()[0];
  GraphWindow* lower = c->addGraph(rsi(s), 1, 0, -1, -1.0f);
  windowstest::settle(host.hwnd());
  C* d = open(c);
  ASSERT_NE(d, nullptr);
  platform::DialogSession& ss = session();
  ASSERT_EQ(d->target(), lower);
  // Row 1 is the signal formula. The lower pane is the target and Replace applies, yet its
  // indicator must survive because the plot goes elsewhere.
  ss.select(C::kFormulas, 1);
  ss.click(IDOK);
  EXPECT_EQ(customPlots(price, true), 1);
  EXPECT_EQ(indicators(lower), 1) << "the lower pane keeps its indicator";
  EXPECT_EQ(d->target(), lower) << "the lower pane is the target again";
  // The same formula is applied once more with no reply queued. A count of 1 and not 2 shows that
  // the earlier signal plot was taken out first.
  ss.click(IDOK);
  EXPECT_EQ(customPlots(price, true), 1) << "the earlier signal plot is replaced";
  EXPECT_TRUE(msgs.empty()) << "unasked";
  EXPECT_EQ(d->target(), lower);
}

TEST_F(CustomFormulasDlgTest, CopyAndDeleteChangeTheSavedList) {
  writeList({kFormulas[0]});
  Security* s = daily();
  Chart* c = chartWith(s);
  C* d = open(c);
  ASSERT_NE(d, nullptr);
  platform::DialogSession& ss = session();
  ss.select(C::kFormulas, 0);
  // Queued before the click, since the editor is modal and runs to its end inside it. The copy
  // gets a prefixed name and an empty description, though the source has one.
  dialogs.push_back([](platform::DialogSession& e) {
    EXPECT_EQ(e.text(FormulaEditDlg::kName), "Copy of: Momentum");
    EXPECT_EQ(e.text(FormulaEditDlg::kDescription), "");
    e.click(IDCANCEL);
    return e.answer();
  });
  ss.click(C::kCopy);
  EXPECT_EQ(namesInFile(), std::vector<std::string>{"Momentum"}) << "Cancel leaves the list";
  dialogs.push_back([](platform::DialogSession& e) {
    e.setText(FormulaEditDlg::kDescription, "copied");
    e.click(IDOK);
    return e.answer();
  });
  ss.click(C::kCopy);
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Momentum", "Copy of: Momentum"}));
  EXPECT_EQ(ss.items(C::kFormulas), (std::vector<std::string>{"Momentum", "Copy of: Momentum"}));
  EXPECT_EQ(ss.selection(C::kFormulas), 1) << "the copy is the last formula";
  // Row 0 both times: the first pass deletes Momentum and the copy moves up into its place. That
  // is why the first question names Momentum.
  for (int k = 0; k < 2; ++k) {
    ss.select(C::kFormulas, 0);
    replies.push_back(IDYES);
    ss.click(C::kDelete);
  }
  EXPECT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs.front(), app::formatMessage(app::idText(C::kIdsDeleteFormula), {app::fmt::arg("Momentum")}));
  EXPECT_TRUE(namesInFile().empty());
  EXPECT_EQ(ss.items(C::kFormulas), std::vector<std::string>{app::idText(C::kIdsNoFormulas)});
  // The row names no entry: the commands do nothing.
  ss.click(C::kEdit);
  ss.click(C::kDelete);
  EXPECT_EQ(msgs.size(), 2u);
  EXPECT_EQ(unanswered, 0);
}

// Two dialogs and an import change one file in turn, each possibly holding an older reading of it.
// A writer that saved its own stale list would lose the others' entries, and the name checks would
// show it.
TEST_F(CustomFormulasDlgTest, EveryWriterOfTheListKeepsItsChange) {
  writeList({kFormulas[0]});
  Security* s = daily();
  Chart* one = chartWith(s);
  Chart* two = chartWith(s);
  C* first = open(one);
  C* second = open(two);
  ASSERT_TRUE(first && second);
  platform::DialogSession& s1 = *sessions[0];
  platform::DialogSession& s2 = *sessions[1];
  // Only queues the editor's answer; it runs when New is clicked. The line is added before OK
  // because the editor keeps OK disabled for a name without a line.
  auto newFormula = [this](const char* name, const char* line) {
    dialogs.push_back([name, line](platform::DialogSession& e) {
      e.setText(FormulaEditDlg::kText, line);
      e.click(FormulaEditDlg::kAdd);
      e.setText(FormulaEditDlg::kName, name);
      e.click(IDOK);
      return e.answer();
    });
  };
  newFormula("One", "c");
  s1.click(C::kNew);
  // The frame's import merges another list into the file meanwhile.
  {
    // This list exists in memory only and is never saved. The file changes through own, which
    // loads the current entries, takes in the new one and writes them all back.
    FormulaList incoming;
    incoming.useFormulaFile();
    FormulaList own;
    own.useFormulaFile();
    ASSERT_TRUE(own.load());
    FormulaEntry e{new VString("Imported"), new VString(""), new VOrdCollect, new VOrdCollect};
    e.lines->add(new FormulaItem("h"));
    incoming.putAt(0, e);
    ASSERT_TRUE(own.mergeFrom(incoming));
    ASSERT_TRUE(own.save());
  }
  newFormula("Two", "l");
  s2.click(C::kNew);  // its dialog read the file before the others' changes
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"Momentum", "One", "Imported", "Two"}));
  s1.select(C::kFormulas, 0);
  replies.push_back(IDYES);
  s1.click(C::kDelete);
  // The first dialog last saved before Imported and Two were added. Its delete removes Momentum
  // alone, and its rows then show the entries written by the others.
  EXPECT_EQ(namesInFile(), (std::vector<std::string>{"One", "Imported", "Two"}));
  EXPECT_EQ(s1.items(C::kFormulas), (std::vector<std::string>{"One", "Imported", "Two"}));
}

TEST_F(CustomFormulasDlgTest, AListThatDoesNotReadIsKeptAndRefusedForChanges) {
  // The length is given because the text holds a zero byte, at which a plain conversion would
  // stop: 18 characters, the zero and two more bytes make 21.
  const std::string bytes = std::string("not a formula list\0\x01\x02", 21);
  {
    std::ofstream out(listPath(), std::ios::binary);
    out << bytes;
  }
  Security* s = daily();
  Chart* c = chartWith(s);
  C* d = open(c);
  ASSERT_NE(d, nullptr);
  platform::DialogSession& ss = session();
  // The list's own notice, then why the dialog keeps it.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_NE(msgs[1].find(d->formulas().loadError()), std::string::npos) << msgs[1];
  EXPECT_FALSE(d->formulas().loadError().empty());
  EXPECT_TRUE(d->listRefused());
  EXPECT_EQ(ss.items(C::kFormulas), std::vector<std::string>{app::idText(C::kIdsNoFormulas)});
  ss.click(C::kNew);
  ss.select(C::kFormulas, 0);
  ss.click(C::kEdit);
  ss.click(C::kCopy);
  ss.click(C::kDelete);
  EXPECT_EQ(msgs.size(), 3u) << "New is refused with the reason; the others have no entry to work on";
  EXPECT_EQ(msgs.back(), msgs[1]);
  EXPECT_EQ(unanswered, 0) << "no editor opened";
  std::ifstream in(listPath(), std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), bytes) << "the file is kept byte for byte";
}

TEST_F(CustomFormulasDlgTest, ATickChartOffersNoRowToAddASecurity) {
  writeList(kFormulas);
  struct Case {
    Kind kind;
    bool addRow;
  };
  // Sessions from the first pass stay open during the second, so session() has to be read again
  // after each open().
  for (const Case& k : {Case{Kind::Daily, true}, Case{Kind::Ticks, false}}) {
    Security* s = keep(build(k.kind));
    Chart* c = chartWith(s);
    open(c);
    platform::DialogSession& ss = session();
    std::vector<std::string> rows{s->name.str()};
    if (k.addRow) rows.push_back(app::idText(C::kIdsAddSecurityRow));
    EXPECT_EQ(ss.items(C::kSecurity), rows) << fileOf(k.kind);
    EXPECT_EQ(ss.selection(C::kSecurity), 0);
  }
}

}  // namespace

namespace {

// Stands in for another library's opener. It notes what it was asked for and opens nothing, so a
// null result is its normal answer.
class OtherOpener : public chart::DialogOpener {
 public:
  chart::AnalysisDialog* open(chart::DialogKind kind, Chart&, VObject*) override {
    kinds.push_back(kind);
    return nullptr;
  }
  void colorPalette(Chart&, const COLORREF*, const COLORREF*) override { ++palettes; }
  std::vector<chart::DialogKind> kinds;
  int palettes = 0;
};

TEST_F(CustomFormulasDlgTest, OtherDialogsGoToTheOpenerInstalledBefore) {
  formuladialogs::uninstall();
  OtherOpener other;
  chart::ScopedDialogOpener before(&other);
  formuladialogs::install();
  writeList(kFormulas);
  Chart* c = chartWith(daily());
  c->openMovAvgDialog();
  EXPECT_EQ(other.kinds, std::vector<chart::DialogKind>{chart::DialogKind::MovingAverage});
  const COLORREF defaults[9] = {}, current[6] = {};
  chart::dialogOpener()->colorPalette(*c, defaults, current);
  EXPECT_EQ(other.palettes, 1);
  EXPECT_NE(open(c), nullptr) << "the custom formulas dialog is this library's";
  EXPECT_TRUE(other.kinds.size() == 1);
  for (auto& ch : charts)
    if (C* d = C::ofChart(*ch)) d->free();
  formuladialogs::uninstall();
  EXPECT_EQ(chart::dialogOpener(), &other);
}

TEST_F(CustomFormulasDlgTest, TheDialogFollowsTheChartThatTakesItOver) {
  writeList(kFormulas);
  Security* a = daily();
  Chart* one = chartWith(a);
  Security* b = keep(build(Kind::Weekly));
  Chart* two = chartWith(b);
  GraphWindow* lower = two->addGraph(rsi(b), 1, 0, -1, -1.0f);
  windowstest::settle(host.hwnd());
  C* d = open(one);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->target(), nullptr);
  // The same dialog object moves to the other chart. Its target goes from none to that chart's
  // lower pane, and its security row from the daily to the weekly one.
  one->handOverEditDialogs(two);
  EXPECT_EQ(C::ofChart(*two), d);
  EXPECT_EQ(d->getChart(), two);
  EXPECT_EQ(d->target(), lower);
  EXPECT_EQ(session().items(C::kSecurity),
            (std::vector<std::string>{b->name.str(), app::idText(C::kIdsAddSecurityRow)}));
}

}  // namespace
