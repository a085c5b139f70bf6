// The chart's moving-average dialog on a real chart window offscreen,
// driven through its window as a user drives it: the periods that enable
// OK, the kinds with their remembered values and Bollinger bands' method,
// the field list of each source, the missing-field message, where OK puts
// the plot, the add-security entry and what the dialog and chart show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../chart/plot_kit.h"
#include "analysis/plots/movavg.h"
#include "calendar/dataarray.h"
#include "chart/chart_choose.h"
#include "chart/chart_dialogs.h"
#include "chart/fillerblock.h"
#include "chart/indicator_plot.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "platform/win32/modal.h"
#include "shell/app_strings.h"
#include "shell/window_access.h"
#include "shell/windows/infoline.h"
#include "studies/dialogs/chart_dialog_opener.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/movavg_dlg.h"
#include "studies/drawing/trendline.h"
#include "support/pictures.h"

namespace {

using platform::DialogSession;

// Positions in the kind list, in the order the first test reads it: "Moving average", "Envelopes",
// "Bollinger bands". They are passed to select() as row numbers, so they must change together with
// the list's order.
constexpr int kAverageRow = 0, kEnvelopesRow = 1, kBollingerRow = 2;

// Each test gets one daily security on a 600 by 400 chart whose only pane holds one price plot.
// SetUp replaces several process-wide settings (the average maker, the info line, the window
// access) and keeps the old ones, so TearDown can put them back for the next test.
class MovAvgDlgTest : public charttest::PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    // The dialog's periods, kinds and values outlive the dialog itself, as the tests on remembered
    // values show. Without this reset the start values, such as 30 periods and a shift of 0.00,
    // would depend on which test ran before.
    MovAvgDlg::resetRemembered();
    savedMaker = MovAvgDlg::setAverageMaker(&makeMovAvg);
    savedLine = g_infoLine;
    g_infoLine = new DynamicInfoLine;
    savedAccess = app::setWindowAccess({nullptr, nullptr, [] { return HWND(nullptr); }});
    security = daily();
    chart = chartOf({security});
    chart->move(0, 0, 600, 400);
    price = new Price(security, RGB(0, 200, 0), 0, 1, RGB(0, 200, 0));
    chart->addGraph(price, 1, 0, -1, 1.0f);
    // Answers each modal request with IDOK so that no test waits for a user. Only the texts of
    // message boxes are recorded; other kinds of request are answered and leave no trace in texts.
    hook = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) texts.push_back(r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The dialog is looked up through its chart, so a dialog that a test left open has to be
    // cancelled while the chart still exists.
    if (MovAvgDlg* d = MovAvgDlg::openOn(chart.get())) d->cancel(nullptr);
    // One test installs a chooser that captures its own locals by reference. Clearing it here
    // keeps a later test from calling into a stack frame that is gone.
    studies::setSecurityChooser(nullptr);
    // The chart goes before the hook and the info line, so a message box raised while it is being
    // destroyed would still be answered, and g_infoLine still points to a live object.
    chart.reset();
    hook.reset();
    delete g_infoLine;
    g_infoLine = savedLine;
    app::setWindowAccess(savedAccess);
    MovAvgDlg::setAverageMaker(savedMaker);
    PaneTest::TearDown();
  }

  // The chart's Insert > Moving Averages command.
  MovAvgDlg* open() {
    // The opener is in place only for the length of this call. A test that sends the command to
    // the chart directly has to install its own.
    chart::ScopedDialogOpener use(&studies::chartDialogOpener());
    chart->openMovAvgDialog();
    MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
    // The session drives the dialog's window and replaces the one from an earlier open(). It is
    // made only if a dialog exists, so callers assert on the result before they use session.
    if (d) session = std::make_unique<DialogSession>(d->hwnd());
    return d;
  }
  void closeDialog() {
    // Needs a session from open(). The messages that follow the click are pumped while the session
    // still exists, and only then is it dropped, so that a following open() starts with a new
    // dialog.
    session->click(IDCANCEL);
    session->pump();
    session.reset();
  }
  std::vector<GraphWindow*> panes() { return chart->getGraphWindows(); }
  template <class T>
  static int countIn(GraphWindow* pane) {
    // Counts by dynamic_cast, so a plot of a class derived from T counts as well.
    int n = 0;
    for (Plot* p : pane->getPlots()) n += dynamic_cast<T*>(p) ? 1 : 0;
    return n;
  }
  MovAvg* averageIn(GraphWindow* pane) {
    // Gives the first average in the pane's plot order, or null if there is none. With several
    // averages in a pane the later ones are not reached this way.
    for (Plot* p : pane->getPlots())
      if (auto* m = dynamic_cast<MovAvg*>(p)) return m;
    return nullptr;
  }

  // Unlike the opener, the services stay in place for the whole life of the fixture. As this
  // member is declared before chart, session and hook, it is destroyed after them.
  chart::ScopedIndicatorServices services{&studies::indicatorServices()};
  MovAvgDlg::AverageMaker savedMaker = nullptr;
  app::WindowAccess savedAccess;
  Security* security = nullptr;
  std::unique_ptr<Chart> chart;
  Price* price = nullptr;
  std::unique_ptr<DialogSession> session;
  // Message box texts in the order they appeared. A test that checks one step clears the list just
  // before it.
  std::vector<std::string> texts;
  DynamicInfoLine* savedLine = nullptr;
  std::unique_ptr<platform::ScopedModalResponder> hook;
};

TEST_F(MovAvgDlgTest, OpensOnTheFirstPricePlotWithTheStartValues) {
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(session->caption(), "Moving Average");
  MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
  EXPECT_EQ(d->sourcePlot(), price);
  EXPECT_EQ(d->target(), price->getGraphWindow());
  EXPECT_EQ(session->items(MovAvgDlg::kPaneList),
            (std::vector<std::string>{"New pane at the top", "Pane 1", "New pane at the bottom"}));
  // Row 0 is the new top pane and the last row the new bottom pane, so existing panes start at row
  // 1. Here that is the price plot's pane.
  EXPECT_EQ(session->selection(MovAvgDlg::kPaneList), 1);
  EXPECT_EQ(session->text(MovAvgDlg::kPeriodsEdit), "30");
  EXPECT_EQ(session->items(MovAvgDlg::kMethodList), (std::vector<std::string>{"Simple", "Exponential", "Weighted"}));
  EXPECT_EQ(session->items(MovAvgDlg::kKindList),
            (std::vector<std::string>{"Moving average", "Envelopes", "Bollinger bands"}));
  EXPECT_EQ(session->text(MovAvgDlg::kValueLabel), "Vert. Shift %:");
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "0.00");
  EXPECT_EQ(session->text(MovAvgDlg::kOffsetEdit), "0");
  EXPECT_TRUE(session->enabled(IDOK));
}

TEST_F(MovAvgDlgTest, OkIsEnabledForPeriodsFromOneBelowFifteenThousand) {
  ASSERT_NE(open(), nullptr);
  MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
  // The number is read from the front of the text, so "12abc" counts as 12 and an empty text as 0.
  // OK then depends on the number alone: 1 and 14999 are the outermost values that enable it,
  // while 0, -3 and 15000 disable it.
  struct Case {
    const char* text;
    int32_t periods;
    bool enabled;
  } cases[] = {{"1", 1, true}, {"14999", 14999, true}, {"15000", 15000, false}, {"0", 0, false},
               {"12abc", 12, true}, {"", 0, false}, {"-3", -3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(session->setText(MovAvgDlg::kPeriodsEdit, c.text));
    EXPECT_EQ(d->periods(), c.periods);
    EXPECT_EQ(session->enabled(IDOK), c.enabled);
  }
}

TEST_F(MovAvgDlgTest, BollingerBandsForceSimpleAndLeavingThemGivesTheMethodBack) {
  ASSERT_NE(open(), nullptr);
  MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
  // Row 2 is "Weighted", a method other than the forced "Simple", so the later return to 'W' can
  // only come from a remembered choice.
  ASSERT_TRUE(session->select(MovAvgDlg::kMethodList, 2));
  EXPECT_EQ(d->methodLetter(), 'W');
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kBollingerRow));
  EXPECT_EQ(session->selection(MovAvgDlg::kMethodList), 0);
  EXPECT_EQ(d->methodLetter(), 'S');
  EXPECT_EQ(session->text(MovAvgDlg::kValueLabel), "Deviation:");
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "2.00");
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kEnvelopesRow));
  EXPECT_EQ(d->methodLetter(), 'W');
  EXPECT_EQ(session->text(MovAvgDlg::kValueLabel), "Vert. Shift %:");
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "5.00");

  // A dialog opened on the bands still gives the method back.
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kBollingerRow));
  // The dialog closes while it shows "Simple". The 'W' expected after reopening proves that the
  // hidden earlier method is what gets remembered, and not the one on display.
  closeDialog();
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(session->selection(MovAvgDlg::kKindList), kBollingerRow);
  EXPECT_EQ(session->selection(MovAvgDlg::kMethodList), 0);
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kAverageRow));
  EXPECT_EQ(MovAvgDlg::openOn(chart.get())->methodLetter(), 'W');
}

TEST_F(MovAvgDlgTest, EachKindKeepsItsValueAndOffsetIntoTheNextDialog) {
  ASSERT_NE(open(), nullptr);
  // Changing the kind stores the value and offset of the kind being left and loads those of the
  // new one. The value is kept as a number and shown with two decimals, so "1.5" returns as
  // "1.50".
  ASSERT_TRUE(session->setText(MovAvgDlg::kValueEdit, "1.5"));
  ASSERT_TRUE(session->setText(MovAvgDlg::kOffsetEdit, "3"));
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kEnvelopesRow));
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "5.00");
  EXPECT_EQ(session->text(MovAvgDlg::kOffsetEdit), "0");
  ASSERT_TRUE(session->setText(MovAvgDlg::kValueEdit, "7.25"));
  // The periods belong to the dialog and not to a kind: 45 is typed under envelopes and is still
  // there when the next dialog opens on the plain average.
  ASSERT_TRUE(session->setText(MovAvgDlg::kPeriodsEdit, "45"));
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kAverageRow));
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "1.50");
  EXPECT_EQ(session->text(MovAvgDlg::kOffsetEdit), "3");
  closeDialog();

  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(session->text(MovAvgDlg::kPeriodsEdit), "45");
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "1.50");
  // Envelopes were not the current kind when the dialog closed, so 7.25 must have been stored when
  // the kind was changed.
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kEnvelopesRow));
  EXPECT_EQ(session->text(MovAvgDlg::kValueEdit), "7.25");
}

TEST_F(MovAvgDlgTest, TheFieldListFollowsTheSource) {
  GraphWindow* pricePane = price->getGraphWindow();
  auto* volume = new SecurityPlot(security, 'V', RGB(0, 0, 255), 0, 1, 1, RGB(0, 0, 255));
  // Volume gets a pane of its own, and so does the indicator below. That keeps both out of the
  // price pane's source list, which is counted further down.
  GraphWindow* volumePane = chart->addGraph(volume, 1, 1, -1, -1.0f);
  ASSERT_NE(volumePane, nullptr);
  auto* average = new MovAvg(price, 'C', 'S', 10, RGB(255, 255, 0), 0, 1, 0, 0.0f, 0, 1);
  ASSERT_EQ(pricePane->insertPlot(average), 1);
  chart::IndicatorChoice rsi;
  rsi.listRow = 0;  // accumulation/distribution: no parameters
  rsi.chart = chart.get();
  auto* indicator = new IndicatorPlot(rsi);
  ASSERT_TRUE(indicator->isValid());
  GraphWindow* indicatorPane = chart->addGraph(indicator, 1, 1, -1, -1.0f);
  ASSERT_NE(indicatorPane, nullptr);
  ASSERT_GT(indicator->memberCount(), 0u);
  // The indicator needs a current member, since the average is taken from one of its lines and not
  // from the indicator as a whole.
  indicator->setCurrentMember(indicator->memberAt(0));

  ASSERT_NE(open(), nullptr);
  MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
  struct Case {
    const char* what;
    VObject* item;
    std::vector<std::string> fields;
    char letter;
  } cases[] = {
      {"a pane: its first security", pricePane, {"Close", "High", "Low", "Open", "Volume", "Open Interest"}, 'C'},
      {"a price plot", price, {"Close", "High", "Low", "Open", "Open Interest"}, 'C'},
      {"a volume plot", volume, {"Volume"}, 'V'},
      {"a moving average", average, {"Moving Average"}, 'M'},
      {"an indicator's line", indicator, {"Indicator line"}, '?'},
  };
  // The dialog is already open, so each change of the chart's selection has to reach it and
  // rebuild the field list. The letter is that of the first field. A pane stands for its security
  // and so offers "Volume", which the price plot leaves out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chart->setSelection(c.item, 1);
    EXPECT_EQ(session->items(MovAvgDlg::kFieldList), c.fields);
    EXPECT_EQ(d->fieldLetter(), c.letter);
  }
  // A pane's plots are offered by name after the securities.
  chart->setSelection(price, 1);
  const std::vector<std::string> sources = session->items(MovAvgDlg::kSourceList);
  // The four entries are the security, the price plot, the average inserted above and the add
  // entry. Row 1 is therefore the price plot that was just selected.
  ASSERT_EQ(sources.size(), 4u);
  EXPECT_EQ(sources[0], security->name.gets());
  EXPECT_EQ(sources[3], "<Add a security...>");
  EXPECT_EQ(session->selection(MovAvgDlg::kSourceList), 1);

  // The average of the indicator's line goes into its pane.
  chart->setSelection(indicator, 1);
  ASSERT_TRUE(session->setText(MovAvgDlg::kPeriodsEdit, "5"));
  ASSERT_TRUE(session->click(IDOK));
  // The price pane already holds an average, so the new one has to be looked for in the
  // indicator's pane.
  MovAvg* added = averageIn(indicatorPane);
  ASSERT_NE(added, nullptr);
  ASSERT_NE(added->averageSeries(), nullptr);
  EXPECT_GT(added->averageSeries()->count(), 0);
}

TEST_F(MovAvgDlgTest, AFieldTheSecurityLacksIsToldAndAddsNothing) {
  // The security loses its highs before the dialog opens, yet "High" is still offered at row 1.
  // The missing data is reported only when OK is clicked.
  security->hasHigh = 0;
  chart->setSelection(price->getGraphWindow(), 0);
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(session->select(MovAvgDlg::kSourceList, 0));
  ASSERT_TRUE(session->select(MovAvgDlg::kFieldList, 1));
  EXPECT_EQ(MovAvgDlg::openOn(chart.get())->fieldLetter(), 'H');
  texts.clear();
  ASSERT_TRUE(session->click(IDOK));
  EXPECT_EQ(texts, std::vector<std::string>{std::string(security->name.gets()) + " has no High data."});
  EXPECT_EQ(countIn<MovAvg>(price->getGraphWindow()), 0);
  EXPECT_EQ(panes().size(), 1u);
}

TEST_F(MovAvgDlgTest, ASelectedTrendLineIsNeverTheSource) {
  auto* line = new TrendLine;
  ASSERT_EQ(price->getGraphWindow()->insertPlot(line), 1);
  // The line is selected before the dialog opens. Opening has to choose the price plot instead and
  // also move the chart's own selection to it.
  chart->setSelection(line, 0);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(MovAvgDlg::openOn(chart.get())->sourcePlot(), price);
  EXPECT_EQ(chart->getSelection(), price);
}

TEST_F(MovAvgDlgTest, TheKindsMakeTheirPlotsAndTheLastEntryAddsABottomPane) {
  ASSERT_NE(open(), nullptr);
  MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
  GraphWindow* pricePane = price->getGraphWindow();
  ASSERT_TRUE(session->setText(MovAvgDlg::kPeriodsEdit, "20"));
  ASSERT_TRUE(session->click(IDOK));
  ASSERT_EQ(countIn<MovAvg>(pricePane), 1);
  EXPECT_EQ(averageIn(pricePane)->color, plotstyle::kDefaultMovAvgColor);

  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kBollingerRow));
  ASSERT_TRUE(session->click(IDOK));
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kEnvelopesRow));
  ASSERT_TRUE(session->click(IDOK));
  std::vector<std::pair<int32_t, uint32_t>> bands;
  for (Plot* p : pricePane->getPlots())
    if (auto* i = dynamic_cast<IndicatorPlot*>(p)) bands.emplace_back(i->kind(), i->memberCount());
  // Each pair is kind() and the number of lines: Bollinger bands are kind 20 with three, envelopes
  // kind 42 with two, in the order of the OK clicks. This 20 has nothing to do with the 20 periods
  // typed above.
  EXPECT_EQ(bands, (std::vector<std::pair<int32_t, uint32_t>>{{20, 3}, {42, 2}}));

  // The last pane entry: a new pane at the bottom becomes the target and
  // its plots join the source list.
  ASSERT_TRUE(session->select(MovAvgDlg::kKindList, kAverageRow));
  // With one pane, row 2 is "New pane at the bottom". After OK the list has grown by a row, so the
  // same number 2 now means the pane just made, which is what the selection check below expects.
  ASSERT_TRUE(session->select(MovAvgDlg::kPaneList, 2));
  ASSERT_TRUE(session->click(IDOK));
  ASSERT_EQ(panes().size(), 2u);
  EXPECT_EQ(panes()[0], pricePane);
  EXPECT_EQ(d->target(), panes()[1]);
  EXPECT_EQ(session->selection(MovAvgDlg::kPaneList), 2);
  EXPECT_EQ(countIn<MovAvg>(panes()[1]), 1);
}

TEST_F(MovAvgDlgTest, OksOnASecurityKeepNoPricePlotOfTheirOwn) {
  chart->setSelection(price->getGraphWindow(), 0);
  ASSERT_NE(open(), nullptr);
  MovAvgDlg* d = MovAvgDlg::openOn(chart.get());
  // Row 0 is the security itself, not its price plot, so the dialog has to provide a price plot
  // for each OK.
  ASSERT_TRUE(session->select(MovAvgDlg::kSourceList, 0));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(session->click(IDOK));
    // The average copied the prices: the dialog's price plot is gone.
    EXPECT_EQ(d->sourcePlot(), nullptr) << i;
  }
  EXPECT_EQ(countIn<MovAvg>(price->getGraphWindow()), 10);
  // The one price plot left is the fixture's own. Had each OK left its plot behind, the count
  // would have grown to 11.
  EXPECT_EQ(countIn<Price>(price->getGraphWindow()), 1);
  MovAvg* first = averageIn(price->getGraphWindow());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->averageSeries(), nullptr);
  EXPECT_GT(first->averageSeries()->count(), 0);
}

TEST_F(MovAvgDlgTest, TheAddSecurityEntryFollowsThePrimarySecuritysBarsAndAddsTheSource) {
  struct Case {
    int16_t period;
    int32_t barLength;
    bool entry;
  } cases[] = {{PERIOD_INTRADAY, 0, false}, {PERIOD_INTRADAY, 5, false}, {PERIOD_INTRADAY, -1, true},
               {MASK_WEEKDAYS, 1, true}};
  // The loop changes the shared security in place, so its period and bar length are kept here and
  // restored before the second half of the test.
  const int16_t period = security->period;
  const int32_t bar = security->barLength;
  chart->setSelection(nullptr, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.barLength);
    security->period = c.period;
    security->barLength = c.barLength;
    ASSERT_NE(open(), nullptr);
    const std::vector<std::string> items = session->items(MovAvgDlg::kSourceList);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back() == "<Add a security...>", c.entry);
    closeDialog();
  }
  security->period = period;
  security->barLength = bar;

  // A chosen security joins the chart and becomes the source.
  Security* other = keep(charttest::build(charttest::Kind::CloseOnly));
  std::string asked;
  // Stands in for the user's choice: it notes the title, adds the security to the chart and
  // reports success. The dialog then has to find the addition by itself.
  studies::setSecurityChooser([&](Chart& c, const std::string& title) {
    asked = title;
    c.getSecurities().push_back(other);
    return true;
  });
  chart->setSelection(price->getGraphWindow(), 0);
  ASSERT_NE(open(), nullptr);
  const int last = int(session->items(MovAvgDlg::kSourceList).size()) - 1;
  ASSERT_TRUE(session->select(MovAvgDlg::kSourceList, last));
  EXPECT_EQ(asked, "Add a Security to the Chart");
  ASSERT_EQ(chart->getSecurities().size(), 2u);
  // Securities come before plots, so the new one takes row 1, which was the price plot's row until
  // now. The row number alone would prove little, hence the check of the name.
  EXPECT_EQ(session->selection(MovAvgDlg::kSourceList), 1);
  EXPECT_EQ(session->items(MovAvgDlg::kSourceList)[1], other->name.gets());
}

TEST_F(MovAvgDlgTest, ASecondOpenBringsTheSameDialogAndClosingTellsTheChart) {
  MovAvgDlg* d = open();
  ASSERT_NE(d, nullptr);
  // open() has already dropped its own opener, so this command needs another. Calling open() again
  // would also replace the session that closeDialog() uses below.
  chart::ScopedDialogOpener use(&studies::chartDialogOpener());
  chart->openMovAvgDialog();
  EXPECT_EQ(MovAvgDlg::openOn(chart.get()), d);
  closeDialog();
  EXPECT_EQ(MovAvgDlg::openOn(chart.get()), nullptr);
  // The chart forgot it: the command opens a new one.
  EXPECT_NE(open(), nullptr);
}

TEST_F(MovAvgDlgTest, TheDialogShowsItsSwatchAndTheChartTheNewAverage) {
  MovAvgDlg* d = open();
  ASSERT_NE(d, nullptr);
  const std::string path = zevtest::artifactDir() + "/movavg-dialog.png";
  ASSERT_TRUE(session->savePng(path));
  zevtest::Picture dialog = zevtest::loadPng(path);
  ASSERT_FALSE(dialog.empty()) << dialog.error;
  EXPECT_TRUE(zevtest::notBlank(dialog));
  RECT swatch{0, 0, 0, 0};
  GetWindowRect(d->styleBar()->swatch()->hwnd(), &swatch);
  // The swatch's rectangle is in screen coordinates. Mapping it as two points puts both corners
  // into the dialog's client coordinates, where the picture is searched for the yellow.
  MapWindowPoints(nullptr, d->hwnd(), reinterpret_cast<POINT*>(&swatch), 2);
  EXPECT_TRUE(zevtest::holds(dialog, swatch, RGB(255, 255, 0), 100));

  ASSERT_TRUE(session->setText(MovAvgDlg::kPeriodsEdit, "10"));
  ASSERT_TRUE(session->click(IDOK));
  GraphWindow* pane = price->getGraphWindow();
  MovAvg* average = averageIn(pane);
  ASSERT_NE(average, nullptr);
  constexpr int32_t kBars = 200;
  windowstest::settle(host.hwnd());
  // The view starts 200 records before the end, so the security must have at least that many.
  const Date first = security->recordDate(security->recordCount - kBars);
  RECT c{0, 0, 0, 0};
  chart->getGraphs()[0]->getClientRel(c);
  pane->move(0, 0, c.right - c.left, c.bottom - c.top);
  pane->firstDate = first;
  pane->barCount = kBars;
  // The dates shown have just changed, so the vertical range has to be worked out again before
  // anything is drawn or toPixel() is asked for a position.
  pane->recomputeVerticalRange(0, true);
  windowstest::settle(host.hwnd());
  {
    VPort port(pane);
    ASSERT_TRUE(port.open());
    pane->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    for (Plot* p : pane->getPlots()) EXPECT_TRUE(p->draw(&port, &area, first, kBars, 1.0f));
    port.close();
  }
  zevtest::Picture shown = zevtest::saveWindowPicture(host.hwnd(), "movavg-dialog-chart");
  ASSERT_FALSE(shown.empty()) << shown.error;
  // The average in yellow where the pane maps it, in the middle of the
  // view. Its series runs along the security's records.
  DataArray* series = average->averageSeries();
  ASSERT_NE(series, nullptr);
  ASSERT_EQ(series->startDate().value, security->recordDate(0).value);
  // This is bar 100 of the 200 in view, counted from 0, as the view starts at recordCount - 200.
  // The same index serves the series and the security because both start on the same date, which
  // is asserted above.
  const int32_t i = security->recordCount - kBars / 2;
  ASSERT_LT(i, series->count());
  const float value = series->valueAt(i);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(pane->toPixel(security->recordDate(i), value, x, y, average));
  POINT at{x, y};
  // toPixel() answers in the pane's coordinates, but the picture is of the host window.
  MapWindowPoints(pane->hwnd(), host.hwnd(), &at, 1);
  // A box of 7 by 7 pixels, since the right and bottom edges of a RECT are exclusive: for x = 100
  // it covers 97 to 103. This allows for small rounding differences in where the line is drawn.
  const RECT around{at.x - 3, at.y - 3, at.x + 4, at.y + 4};
  EXPECT_TRUE(zevtest::holds(shown, around, RGB(255, 255, 0), 1)) << at.x << "," << at.y << " value " << value;
}

}  // namespace
