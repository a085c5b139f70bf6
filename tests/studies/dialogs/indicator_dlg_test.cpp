// The chart's indicator dialog on a real chart window offscreen, driven
// through its window as a user drives it: where it starts, where OK puts
// the indicator (new panes at the top or bottom, the target pane, the
// price pane for the parabolic SAR), replacing and its question, what
// counts as an indicator, the add-security entry and what the dialog shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../chart/plot_kit.h"
#include "chart/chart_choose.h"
#include "shell/app_strings.h"
#include "chart/chart_dialogs.h"
#include "chart/fillerblock.h"
#include "chart/indicator_plot.h"
#include "chart/price.h"
#include "platform/win32/modal.h"
#include "platform/mfcwin/afx_cmd.h"
#include "shell/window_access.h"
#include "shell/windows/infoline.h"
#include "studies/dialogs/chart_dialog_opener.h"
#include "studies/dialogs/indicator_dlg.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/param_dlg.h"
#include "support/pictures.h"

namespace {

using platform::DialogSession;

// Rows of the list by what they make.
constexpr int kAdRow = 0, kObvRow = 9, kSarRow = 11, kWeightedCloseRow = 26, kMedianRow = 6;

// Each test works on a real chart with one price pane, opens the modeless indicator dialog through
// the chart's own command and drives it by a DialogSession on its window. Modal boxes and
// parameter dialogs that come up on the way are answered by the responder set up here, which also
// records the box texts. The tests then look at the panes, the plot kinds in them and the dialog's
// target.
class IndicatorDlgTest : public charttest::PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    // The last applied row and the add or replace mode outlive a dialog, so without this reset a
    // test would open on what an earlier one left, for example with OK already enabled.
    IndicatorDlg::resetRemembered();
    savedLine = g_infoLine;
    g_infoLine = new DynamicInfoLine;
    frameHandle = frame.hwnd();
    // The lambda captures nothing, so the frame's handle reaches it through the static
    // frameHandle, which must be set first.
    savedAccess = app::setWindowAccess({nullptr, nullptr, [] { return frameHandle; }});
    security = daily();
    chart = chartOf({security});
    chart->move(0, 0, 600, 400);
    price = new Price(security, RGB(0, 200, 0), 0, 1, RGB(0, 200, 0));
    chart->addGraph(price, 1, 0, -1, 1.0f);
    // Message boxes by the queue (Yes when empty); parameter dialogs OK.
    hook = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        texts.push_back(r.text);
        // The low four bits of the style hold the button set. Boxes that are not Yes/No are
        // answered with OK and take nothing from the queue, so boxAnswers has to list answers to
        // questions alone.
        if ((r.style & 0xF) != MB_YESNO) return IDOK;
        if (boxAnswers.empty()) return IDYES;
        const INT_PTR a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
      }
      // Any other modal request falls through to the IDCANCEL at the end.
      if (r.kind == platform::ModalKind::Dialog && DialogSession::isSession(r.object)) {
        auto* s = static_cast<DialogSession*>(r.object);
        ++parameterDialogs;
        // The values dialogs are built in code: their OK by its object.
        auto* values = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(s->client));
        s->click(values ? values->okButton()->id() : IDOK);
        return s->answer();
      }
      return IDCANCEL;
    });
  }
  void TearDown() override {
    // The order matters: the dialog is closed while its chart still exists, and the responder is
    // removed after the chart, so a box raised during closing would still be answered. The
    // information line goes last, once neither dialog nor chart can use it.
    if (IndicatorDlg* d = IndicatorDlg::openOn(chart.get())) d->cancel(nullptr);
    chart.reset();
    hook.reset();
    delete g_infoLine;
    g_infoLine = savedLine;
    app::setWindowAccess(savedAccess);
    PaneTest::TearDown();
  }

  // The chart's Insert > Indicators command.
  IndicatorDlg* open() {
    // The opener is installed for this call alone. A test that runs the command by itself has to
    // install its own.
    chart::ScopedDialogOpener use(&studies::chartDialogOpener());
    chart->openIndicatorDialog();
    IndicatorDlg* d = IndicatorDlg::openOn(chart.get());
    if (d) session = std::make_unique<DialogSession>(d->hwnd());
    return d;
  }
  // Needs a session from a successful open(). The pump lets the messages posted by closing run
  // before the session on that window is dropped.
  void closeDialog() {
    session->click(IDCANCEL);
    session->pump();
    session.reset();
  }
  // A row chosen and OK pressed.
  void applyRow(int row) {
    // A failed ASSERT in a helper leaves just the helper, so the test goes on and its later checks
    // report as well.
    ASSERT_TRUE(session->select(IndicatorDlg::kIndicatorList, row));
    ASSERT_TRUE(session->click(IDOK));
  }
  std::vector<GraphWindow*> panes() { return chart->getGraphWindows(); }
  // Kinds come in the pane's plot order, and plots that are not IndicatorPlot are skipped. A kind
  // is not a list row: row 0 makes kind 19, row 9 makes 23, row 11 makes 25.
  static std::vector<int32_t> kindsIn(GraphWindow* pane) {
    std::vector<int32_t> out;
    for (Plot* p : pane->getPlots())
      if (auto* i = dynamic_cast<IndicatorPlot*>(p)) out.push_back(i->kind());
    return out;
  }
  // An indicator of the row put in the pane directly.
  IndicatorPlot* indicatorIn(GraphWindow* pane, int row) {
    chart::IndicatorChoice c;
    c.listRow = row;
    c.chart = chart.get();
    auto* p = new IndicatorPlot(c);
    // The recorded box texts and the number of parameter dialogs are printed on failure, since a
    // refused or cancelled parameter step is a likely reason for an invalid plot.
    EXPECT_TRUE(p->isValid()) << testing::PrintToString(texts) << parameterDialogs;
    EXPECT_EQ(pane->insertPlot(p), 1);
    return p;
  }
  // Puts the indicator in a pane of its own below the existing ones. With just the price pane
  // before it, the new pane is "Pane 2", entry 2 of the dialog's pane list.
  GraphWindow* indicatorPane(int row) {
    chart::IndicatorChoice c;
    c.listRow = row;
    c.chart = chart.get();
    return chart->addGraph(new IndicatorPlot(c), 1, 1, -1, -1.0f);
  }

  // The main frame: its status bar shows the program's information line.
  class StatusFrame : public windowstest::Host {
   public:
    // Returning true marks the message as handled; all others are left to the normal path. A null
    // pointer is stored as an empty text, since a std::string cannot be built from null.
    bool winDispatch(UINT msg, WPARAM, LPARAM lp) override {
      if (msg != WM_SETMESSAGESTRING) return false;
      texts.push_back(lp ? reinterpret_cast<const char*>(lp) : "");
      return true;
    }
    std::vector<std::string> texts;
  };
  StatusFrame frame;
  static inline HWND frameHandle = nullptr;
  app::WindowAccess savedAccess;

  // Lasts as long as the fixture, so the indicator plots built directly by the helpers have the
  // services too, not just those made by the dialog.
  chart::ScopedIndicatorServices services{&studies::indicatorServices()};
  Security* security = nullptr;
  std::unique_ptr<Chart> chart;
  Price* price = nullptr;
  std::unique_ptr<DialogSession> session;
  std::deque<INT_PTR> boxAnswers;
  std::vector<std::string> texts;
  int parameterDialogs = 0;
  DynamicInfoLine* savedLine = nullptr;
  std::unique_ptr<platform::ScopedModalResponder> hook;
};

TEST_F(IndicatorDlgTest, OnlyPricesOpensOnANewTopPaneAndOkMakesIt) {
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(session->caption(), "Indicators");
  // Entry 0 is the new top pane, the existing panes follow from 1, and the last entry is the new
  // bottom pane. With one pane that makes three entries, and a pane's list number equals its place
  // in the chart plus one.
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 0);
  EXPECT_EQ(session->items(IndicatorDlg::kPaneList),
            (std::vector<std::string>{"New pane at the top", "Pane 1", "New pane at the bottom"}));
  EXPECT_FALSE(session->enabled(IndicatorDlg::kReplaceButton));
  EXPECT_EQ(session->checked(IndicatorDlg::kAddButton), UINT(BST_CHECKED));
  // Nothing applied yet in this run: OK waits for a row.
  EXPECT_FALSE(session->enabled(IDOK));

  applyRow(kAdRow);
  ASSERT_EQ(panes().size(), 2u);
  // The indicator pane is now first and the price pane second, so the target's list entry moves
  // from 0 to 1.
  EXPECT_EQ(kindsIn(panes()[0]), std::vector<int32_t>{19});
  EXPECT_EQ(panes()[1], price->getGraphWindow());
  // The new pane is the target: the list shows it and replacing is offered.
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 1);
  EXPECT_TRUE(session->enabled(IndicatorDlg::kReplaceButton));
  EXPECT_EQ(IndicatorDlg::lastAppliedRow(), kAdRow);
}

TEST_F(IndicatorDlgTest, RowsShowWithoutAmpersandAndTheHintGoesToTheInformationLine) {
  ASSERT_NE(open(), nullptr);
  const std::vector<std::string> rows = session->items(IndicatorDlg::kIndicatorList);
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[kAdRow], "Accumulation/Distribution");
  EXPECT_EQ(rows[kSarRow], "Parabolic SAR");
  EXPECT_EQ(rows[28], "Williams' %R");
  for (const std::string& r : rows) {
    // The rows must not carry a "::" separator or a leading ampersand from the texts they are
    // taken from, while the percent sign in "Williams' %R" has to survive.
    EXPECT_EQ(r.find("::"), std::string::npos) << r;
    EXPECT_NE(r.front(), '&') << r;
  }
  // Choosing a row does two things at once: it enables OK and sends the row's hint to the frame,
  // where StatusFrame collects it.
  ASSERT_TRUE(session->select(IndicatorDlg::kIndicatorList, kObvRow));
  EXPECT_TRUE(session->enabled(IDOK));
  ASSERT_FALSE(frame.texts.empty());
  EXPECT_EQ(frame.texts.back(), "Add an on-balance volume plot.");
}

TEST_F(IndicatorDlgTest, ASelectedPlotInAnIndicatorPaneMakesThatPaneTheTarget) {
  GraphWindow* ad = indicatorPane(kAdRow);
  // The selection is made before opening, because the dialog takes its first target from what is
  // selected in the chart at that moment.
  chart->setSelection(ad->getPlots().front(), 0);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 2);
  EXPECT_TRUE(session->enabled(IndicatorDlg::kReplaceButton));
  // A target that already holds an indicator starts the dialog in replace mode. Tests that want to
  // add must click the add button first.
  EXPECT_EQ(session->checked(IndicatorDlg::kReplaceButton), UINT(BST_CHECKED));
  // Selecting the price pane in the chart moves the target there.
  chart->setSelection(price, 1);
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 1);
  // The open dialog follows the chart's selection, so the target changes without any click in the
  // dialog.
  EXPECT_EQ(IndicatorDlg::openOn(chart.get())->target(), price->getGraphWindow());
}

TEST_F(IndicatorDlgTest, ReplacingOneIndicatorAsksNothingAndTwoAskFirst) {
  // Row 0 gives kind 19, the weighted close 31 and on-balance volume 23. One indicator is swapped
  // without a question; with two, No leaves {19, 31} as they were and Yes leaves 23 alone.
  struct Case {
    int indicators;
    INT_PTR answer;
    std::vector<int32_t> after;
    size_t questions;
  } cases[] = {
      {1, IDYES, {23}, 0},
      {2, IDNO, {19, 31}, 1},
      {2, IDYES, {23}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.indicators << " answered " << c.answer);
    // The panes of earlier rounds stay in the chart, so each round works on its own new pane and
    // selects it explicitly.
    GraphWindow* pane = indicatorPane(kAdRow);
    if (c.indicators == 2) indicatorIn(pane, kWeightedCloseRow);
    chart->setSelection(pane, 0);
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(session->checked(IndicatorDlg::kReplaceButton), UINT(BST_CHECKED));
    // Cleared after the setup, so that boxes raised while the pane was filled do not count as
    // replace questions.
    texts.clear();
    boxAnswers = {c.answer};
    applyRow(kObvRow);
    EXPECT_EQ(kindsIn(pane), c.after);
    EXPECT_EQ(texts.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(texts.front(), app::idText(IndicatorDlg::kIdsReplaceAll));
    }
    boxAnswers.clear();
    closeDialog();
  }
}

TEST_F(IndicatorDlgTest, PlotsDrawnOverPricesAndSignalFormulasAreNeverIndicators) {
  GraphWindow* pane = indicatorPane(kAdRow);
  IndicatorPlot* sar = indicatorIn(pane, kSarRow);
  // The same kind of plot is tested twice: with tradingSystemSignals set it is not an indicator,
  // without it it is. The flag decides, not the class.
  auto* signals = new charttest::TestSignal(1.0f, 2.0f, 1);
  signals->tradingSystemSignals = 1;
  ASSERT_EQ(pane->insertPlot(signals), 1);
  auto* quiet = new charttest::TestSignal(1.0f, 2.0f, 1);
  EXPECT_TRUE(IndicatorDlg::isIndicator(quiet));
  // This one was not put into a pane, so the test has to delete it itself.
  delete quiet;
  EXPECT_FALSE(IndicatorDlg::isIndicator(sar));
  EXPECT_FALSE(IndicatorDlg::isIndicator(signals));
  EXPECT_FALSE(IndicatorDlg::isIndicator(price));
  for (int32_t band : {20, 42}) {
    chart::BandChoice b;
    // Band type 1 makes kind 20 and type 2 makes kind 42; both are drawn over prices and so do not
    // count as indicators.
    b.bandType = band == 20 ? 1 : 2;
    IndicatorPlot made(b);
    ASSERT_EQ(made.kind(), band);
    EXPECT_FALSE(IndicatorDlg::isIndicator(&made)) << band;
  }
  // One indicator among them: replaced without the replace question (the
  // pane may still ask about its scale), the others stay.
  chart->setSelection(pane, 0);
  ASSERT_NE(open(), nullptr);
  texts.clear();
  applyRow(kObvRow);
  // Only the replace question is counted, because other boxes may come up here. The pane holds
  // several plots but one indicator, so the question must not appear.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), app::idText(IndicatorDlg::kIdsReplaceAll)), 0);
  // Kind 19 is gone, the parabolic SAR (25) keeps its place and the new plot (23) comes after it.
  EXPECT_EQ(kindsIn(pane), (std::vector<int32_t>{25, 23}));
  EXPECT_NE(std::find(pane->getPlots().begin(), pane->getPlots().end(), signals), pane->getPlots().end());
}

TEST_F(IndicatorDlgTest, TheSarGoesOverItsPricesAndTheTargetComesBack) {
  GraphWindow* ad = indicatorPane(kAdRow);
  chart->setSelection(ad, 0);
  ASSERT_NE(open(), nullptr);
  // The selected pane holds an indicator, so replace is preselected; the click switches to adding
  // before the row is applied.
  ASSERT_TRUE(session->click(IndicatorDlg::kAddButton));
  applyRow(kSarRow);
  EXPECT_EQ(kindsIn(price->getGraphWindow()), std::vector<int32_t>{25});
  EXPECT_EQ(kindsIn(ad), std::vector<int32_t>{19});
  // The plot went to the price pane, yet the user's chosen target must still be the indicator
  // pane, so that the next OK goes there.
  EXPECT_EQ(IndicatorDlg::openOn(chart.get())->target(), ad);
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 2);
}

TEST_F(IndicatorDlgTest, TheLastEntryAddsABottomPaneThatTheNextOkFills) {
  ASSERT_NE(open(), nullptr);
  // With one pane, entry 2 is "New pane at the bottom". After OK there are two panes and entry 2
  // is "Pane 2", the pane just made, so the same number now means an existing target.
  ASSERT_TRUE(session->select(IndicatorDlg::kPaneList, 2));
  applyRow(kAdRow);
  ASSERT_EQ(panes().size(), 2u);
  EXPECT_EQ(panes()[0], price->getGraphWindow());
  EXPECT_EQ(kindsIn(panes()[1]), std::vector<int32_t>{19});
  EXPECT_EQ(IndicatorDlg::openOn(chart.get())->target(), panes()[1]);
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 2);
  // The target now has an indicator. Adding is chosen so that the median joins kind 19 in the same
  // pane, giving {19, 13}, instead of replacing it or making a third pane.
  ASSERT_TRUE(session->click(IndicatorDlg::kAddButton));
  applyRow(kMedianRow);
  ASSERT_EQ(panes().size(), 2u);
  EXPECT_EQ(kindsIn(panes()[1]), (std::vector<int32_t>{19, 13}));
  EXPECT_EQ(IndicatorDlg::rememberedMode(), 0);
}

TEST_F(IndicatorDlgTest, ADoubleClickAppliesTheRow) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(session->doubleClick(IndicatorDlg::kIndicatorList, kObvRow));
  ASSERT_EQ(panes().size(), 2u);
  EXPECT_EQ(kindsIn(panes()[0]), std::vector<int32_t>{23});
}

TEST_F(IndicatorDlgTest, TheAddSecurityEntryFollowsThePrimarySecuritysBars) {
  // For intraday data the entry depends on the bar length: 0 and 5 leave it out, -1 brings it in.
  // The weekday period has it with length 1.
  struct Case {
    int16_t period;
    int32_t barLength;
    bool entry;
  } cases[] = {
      {PERIOD_INTRADAY, 0, false}, {PERIOD_INTRADAY, 5, false}, {PERIOD_INTRADAY, -1, true},
      {MASK_WEEKDAYS, 1, true},
  };
  // The security is shared with the fixture's chart, so its real period and bar length are put
  // back after the loop.
  const int16_t period = security->period;
  const int32_t bar = security->barLength;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.barLength);
    security->period = c.period;
    security->barLength = c.barLength;
    ASSERT_NE(open(), nullptr);
    // The chart's own security is entry 0, so the add entry, when there, is entry 1.
    std::vector<std::string> want{security->name.gets()};
    if (c.entry) want.push_back("<Add a security...>");
    EXPECT_EQ(session->items(IndicatorDlg::kSecurityList), want);
    if (c.entry) {
      // The chart's selection dialog is not installed here: the chart
      // says so and the list goes back.
      texts.clear();
      ASSERT_TRUE(session->select(IndicatorDlg::kSecurityList, 1));
      EXPECT_EQ(texts, std::vector<std::string>{app::loadString(chart::kIdsSelectionUnavailable)});
      EXPECT_EQ(session->selection(IndicatorDlg::kSecurityList), 0);
    }
    closeDialog();
  }
  security->period = period;
  security->barLength = bar;
}

TEST_F(IndicatorDlgTest, APaneThatRefusesTheNewPlotKeepsItsIndicators) {
  // A shared-scale plot of prices beside the indicator: the new one is out
  // of proportion to it and the user declines.
  GraphWindow* pane = indicatorPane(kMedianRow);
  chart->setSelection(pane, 0);
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(session->checked(IndicatorDlg::kReplaceButton), UINT(BST_CHECKED));
  // Inserted after the dialog is open, so the dialog's target is already this pane, in replace
  // mode, when the odd scale comes in. The No in boxAnswers then answers the scale question during
  // OK.
  auto* shared = new charttest::Ranged<Plot>(40.0f, 60.0f, 1);
  ASSERT_EQ(pane->insertPlot(shared), 1);
  IndicatorPlot* median = dynamic_cast<IndicatorPlot*>(pane->getPlots().front());
  ASSERT_NE(median, nullptr);
  boxAnswers = {IDNO};
  texts.clear();
  applyRow(kObvRow);
  ASSERT_EQ(texts.size(), 1u) << "the pane did not ask: " << testing::PrintToString(texts);
  // The refusal comes in the middle of replacing: the old median (13) must not be lost when the
  // new plot does not get in. Both plots are still there, and the median still belongs to this
  // pane.
  EXPECT_EQ(kindsIn(pane), std::vector<int32_t>{13});
  EXPECT_EQ(pane->getPlots().size(), 2u);
  EXPECT_EQ(median->getGraphWindow(), pane);
}

TEST_F(IndicatorDlgTest, ASecondOpenBringsTheSameDialogAndClosingTellsTheChart) {
  IndicatorDlg* d = open();
  ASSERT_NE(d, nullptr);
  // The opener inside open() has ended with that call, so the command needs one here as well.
  chart::ScopedDialogOpener use(&studies::chartDialogOpener());
  chart->openIndicatorDialog();
  // The same pointer means the second command brought the existing dialog forward and did not make
  // another.
  EXPECT_EQ(IndicatorDlg::openOn(chart.get()), d);
  closeDialog();
  EXPECT_EQ(IndicatorDlg::openOn(chart.get()), nullptr);
  // The chart forgot it: the command opens a new one.
  EXPECT_NE(open(), nullptr);
}

TEST_F(IndicatorDlgTest, AChartTakingOverTheDialogBecomesItsChart) {
  IndicatorDlg* d = open();
  ASSERT_NE(d, nullptr);
  std::unique_ptr<Chart> other = chartOf({security});
  other->move(0, 0, 600, 400);
  // The second chart is laid out like the fixture's, with the price pane first, so the new
  // indicator pane becomes "Pane 2" there too.
  other->addGraph(new Price(security, RGB(0, 200, 0), 0, 1, RGB(0, 200, 0)), 1, 0, -1, 1.0f);
  GraphWindow* ad = nullptr;
  {
    chart::IndicatorChoice c;
    c.listRow = kAdRow;
    c.chart = other.get();
    ad = other->addGraph(new IndicatorPlot(c), 1, 1, -1, -1.0f);
  }
  other->setSelection(ad, 0);
  // The dialog object and its window stay the same and just change charts, which is why the
  // session opened on the first chart can still be used below.
  chart->handOverEditDialogs(other.get());
  EXPECT_EQ(d->chart(), other.get());
  EXPECT_EQ(IndicatorDlg::openOn(chart.get()), nullptr);
  EXPECT_EQ(IndicatorDlg::openOn(other.get()), d);
  // It points at the new chart's selection, among that chart's panes.
  EXPECT_EQ(d->target(), ad);
  EXPECT_EQ(session->items(IndicatorDlg::kPaneList),
            (std::vector<std::string>{"New pane at the top", "Pane 1", "Pane 2", "New pane at the bottom"}));
  EXPECT_EQ(session->selection(IndicatorDlg::kPaneList), 2);
  // Has to happen before the test ends: TearDown looks for a dialog on the fixture's chart alone,
  // and the other chart is destroyed with this function.
  closeDialog();
  EXPECT_EQ(IndicatorDlg::openOn(other.get()), nullptr);
}

TEST_F(IndicatorDlgTest, TheDialogShowsItsListAndStyleBarAndTheChartTheNewLine) {
  IndicatorDlg* d = open();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(session->select(IndicatorDlg::kIndicatorList, kObvRow));
  const std::string path = zevtest::artifactDir() + "/indicator-dialog.png";
  ASSERT_TRUE(session->savePng(path));
  zevtest::Picture dialog = zevtest::loadPng(path);
  ASSERT_FALSE(dialog.empty()) << dialog.error;
  EXPECT_TRUE(zevtest::notBlank(dialog));
  // The list's selected row in the highlight colour, the swatch in red.
  // Places in the dialog's client area, where the picture starts.
  auto inDialog = [&](HWND w) {
    RECT r{0, 0, 0, 0};
    // GetWindowRect gives screen coordinates, while the picture starts at the dialog's client
    // corner, so both corners of the rectangle are mapped over.
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, d->hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const RECT list = inDialog(session->item(IndicatorDlg::kIndicatorList));
  EXPECT_TRUE(zevtest::holds(dialog, list, GetSysColor(COLOR_HIGHLIGHT), 50));
  const RECT swatch = inDialog(d->styleBar()->swatch()->hwnd());
  EXPECT_TRUE(zevtest::holds(dialog, swatch, RGB(255, 0, 0), 100));

  ASSERT_TRUE(session->click(IDOK));
  ASSERT_EQ(panes().size(), 2u);
  // The panes laid out over the last 200 bars and drawn.
  constexpr int32_t kBars = 200;
  windowstest::settle(host.hwnd());
  // The first of the last 200 bars: with n records it is record n - 200, so the range ends on the
  // last record. The security needs at least 200 records.
  const Date first = security->recordDate(security->recordCount - kBars);
  // Graphs and graph windows are taken by the same index: each window is moved to fill the client
  // area of its graph.
  for (size_t i = 0; i < chart->getGraphs().size(); ++i) {
    RECT c{0, 0, 0, 0};
    chart->getGraphs()[i]->getClientRel(c);
    GraphWindow* g = chart->getGraphWindows()[i];
    g->move(0, 0, c.right - c.left, c.bottom - c.top);
    g->firstDate = first;
    g->barCount = kBars;
    // Comes after the first date and bar count are set, since the vertical range depends on which
    // bars are shown.
    g->recomputeVerticalRange(0, true);
  }
  windowstest::settle(host.hwnd());
  for (GraphWindow* g : panes()) {
    // The port has to be open before the plots draw on it and is closed before the window's
    // picture is taken.
    VPort port(g);
    ASSERT_TRUE(port.open());
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    for (Plot* p : g->getPlots()) EXPECT_TRUE(p->draw(&port, &area, first, kBars, 1.0f));
    port.close();
  }
  zevtest::Picture shown = zevtest::saveWindowPicture(host.hwnd(), "indicator-dialog-chart");
  ASSERT_FALSE(shown.empty()) << shown.error;
  EXPECT_TRUE(zevtest::notBlank(shown));
  // The new top pane holds the red line; the price pane below has none.
  RECT pane{0, 0, 0, 0}, below{0, 0, 0, 0};
  GetWindowRect(panes()[0]->hwnd(), &pane);
  MapWindowPoints(nullptr, host.hwnd(), reinterpret_cast<POINT*>(&pane), 2);
  GetWindowRect(panes()[1]->hwnd(), &below);
  MapWindowPoints(nullptr, host.hwnd(), reinterpret_cast<POINT*>(&below), 2);
  // The price line is green, so even one red pixel in the lower pane would mean that the indicator
  // was drawn in the wrong place.
  EXPECT_EQ(shown.count(RGB(255, 0, 0), &below), 0);
  EXPECT_TRUE(zevtest::holds(shown, pane, RGB(255, 0, 0), 30));
}

}  // namespace
