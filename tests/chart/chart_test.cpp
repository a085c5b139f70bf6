// The chart object: its calendar against the primary security's own, the
// first view of new daily and intraday charts, the selection, the lookup
// of plots and the security of a drawing study; the chart window's title,
// new chart file names and the period table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calendar/dataarray.h"
#include "chart/chart.h"
#include "chart/graph.h"
#include "analysis/plots/custom_plot.h"
#include "analysis/plots/movavg.h"
#include "chart/composite.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "chart/chart_defaults.h"
#include "chart/chartframe.h"
#include "chart/chartmdi.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/pointbuffer.h"
#include "chart/chart_kit.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/wincore/window.h"
#include "secdb/pricefile_util.h"
#include "shell/app_strings.h"
#include "shell/program_settings.h"
#include "shell/windows/windows_test_util.h"

namespace {

using charttest::Kind;
using windowstest::Host;

// A plot that counts how often its selection marks are drawn.
class MarkCounter : public Plot {
 public:
  // Draws nothing and only counts the call. Putting marks on and taking them off both come through
  // here, so the count shows every switch, not just how often the marks appeared.
  int16_t drawSelectionMarks(VPort*, VRectangle*, const Date&, int32_t, float) override {
    ++markDrawings;
    return 1;
  }
  int markDrawings = 0;
};

// Holds what must outlive the charts. Tests keep their charts as locals, which are destroyed when
// the test body ends; the members here, the securities and the host window, go only after that.
// Members are destroyed in reverse order, so the securities go before the host.
class ChartTest : public sectest::SecDbTest {
 protected:
  // The two settings that decide a new chart's first view are global to the process, so their
  // values are kept before a test changes them.
  void SetUp() override {
    SecDbTest::SetUp();
    savedMode = appSettingsArchive.loadSecondRangeMode;
    savedCount = appSettingsArchive.loadSecondRangeCount;
  }
  // Runs even when an ASSERT has ended the test early, so tests may change the two load settings
  // without putting them back themselves.
  void TearDown() override {
    appSettingsArchive.loadSecondRangeMode = savedMode;
    appSettingsArchive.loadSecondRangeCount = savedCount;
    SecDbTest::TearDown();
  }
  // A chart of the securities (taken over by the test's list) in a host.
  std::unique_ptr<Chart> chartOf(std::vector<Security*> securities, int32_t kind = 19) {
    // The order of the list matters: the first security is the one whose calendar the chart
    // follows. The default kind 19 builds no panes, so tests that use it add exactly the panes
    // they need.
    auto* record = new DateRange;
    record->securities = securities;
    record->chartKind = kind;
    return std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
  }
  // Takes ownership of the security and hands the same pointer back, so that a test can build,
  // register and use it in one expression. The caller must not delete it.
  Security* keep(Security* s) {
    owned.emplace_back(s);
    return s;
  }
  Host host{600, 400};
  std::vector<std::unique_ptr<Security>> owned;
  int32_t savedMode = 0, savedCount = 0;
};

// Takes the month before the day, as dateValueAtNoon does, while setDateTime wants the day first;
// the swap happens here. Zone 23 is the zone of the kit's sessions, so at(3, 8, 2021, 10, 0) lies
// inside the morning session of March 8th.
Date at(int month, int day, int year, int hour, int minute) {
  Date d;
  d.setDateTime(day, month, year, hour, minute, 0, 23);
  return d;
}

// ----- Calendar ---------------------------------------------------------------------------------

TEST_F(ChartTest, WithoutSecuritiesTheIntradayPeriodHasNoCalendar) {
  // Intraday bars can only be counted on a security's sessions. With none, the distance is 0 and
  // moving a date leaves it as it was, whether 'I' is passed outright or a period of 0 makes the
  // chart use its own.
  auto chart = chartOf({});
  chart->period = 'I';
  const Date a = at(3, 8, 2021, 10, 0), b = at(3, 10, 2021, 14, 0);
  EXPECT_EQ(chart->periodsBetween(b, a, 'I'), 0);
  EXPECT_EQ(chart->periodsBetween(b, a, 0), 0);
  Date d = a;
  chart->addPeriods(d, 5, 0);
  chart->subPeriods(d, 3, 'I');
  EXPECT_EQ(d.value, a.value);
}

TEST_F(ChartTest, APeriodOfZeroIsTheChartsOwnWithoutSecuritiesAndTheSecuritysWithOne) {
  auto chart = chartOf({});
  chart->period = 'W';
  Date a(dateValueAtNoon(1, 4, 2010)), b(dateValueAtNoon(3, 1, 2010));
  Date weeks = a;
  // The later date comes first in the chart's periodsBetween, while periodUnitsBetween is called
  // on the earlier one. January 4th to March 1st 2010 is 56 days, hence 8 weeks here and 8 * 5 =
  // 40 weekdays for the daily security below.
  EXPECT_EQ(chart->periodsBetween(b, a, 0), weeks.periodUnitsBetween(b, 'W'));
  EXPECT_EQ(chart->periodsBetween(b, a, 0), 8);
  Date d = a;
  chart->addPeriods(d, 2, 0);
  EXPECT_EQ(d.value, dateValueAtNoon(1, 18, 2010));

  Security* daily = keep(charttest::build(Kind::Daily));
  auto withSecurity = chartOf({daily});
  withSecurity->period = 'W';  // not consulted: the security's own period applies
  EXPECT_EQ(withSecurity->periodsBetween(b, a, 0), daily->periodsBetween(b, a, 0));
  EXPECT_EQ(withSecurity->periodsBetween(b, a, 0), 40);  // weekdays
}

TEST_F(ChartTest, TheCalendarIsThePrimarySecuritysAcrossHolidaysAndWeekends) {
  Security* minutes = keep(charttest::build(Kind::Minute5));
  Security* daily = keep(charttest::build(Kind::Daily));
  // The minute security stands first and is therefore the primary one. The daily security behind
  // it must have no influence on the results, which are compared with the minute security alone.
  auto intraday = chartOf({minutes, daily});
  auto days = chartOf({daily});
  struct Case {
    Chart* chart;
    Security* security;
    Date a, b;
  } cases[] = {
      {intraday.get(), minutes, at(3, 10, 2021, 10, 0), at(3, 8, 2021, 15, 0)},   // over the holiday
      {intraday.get(), minutes, at(3, 8, 2021, 14, 0), at(3, 8, 2021, 11, 0)},    // over the midday break
      {intraday.get(), minutes, at(3, 15, 2021, 10, 0), at(3, 11, 2021, 15, 0)},  // past the records, a weekend
      {days.get(), daily, Date(dateValueAtNoon(1, 11, 2010)), Date(dateValueAtNoon(1, 8, 2010))},  // a weekend
      {days.get(), daily, Date(dateValueAtNoon(6, 1, 2025)), Date(dateValueAtNoon(1, 4, 2010))},   // beyond the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.value);
    // The first date of each case is later than the second, so this count must be positive and the
    // swapped call below negative. The sign checks keep two equal but meaningless answers, such as
    // 0 and 0, from passing.
    const int32_t n = c.chart->periodsBetween(c.a, c.b, 0);
    EXPECT_EQ(n, c.security->periodsBetween(c.a, c.b, 0));
    EXPECT_GT(n, 0);
    const int32_t back = c.chart->periodsBetween(c.b, c.a, 0);
    EXPECT_EQ(back, c.security->periodsBetween(c.b, c.a, 0));
    EXPECT_LT(back, 0);
    // Both sides start from the earlier date and take the same steps. After moving back, the
    // result is compared with the security's own and not with the start, because a start inside a
    // bar need not be reached again.
    Date moved = c.b;
    c.chart->addPeriods(moved, 3, 0);
    Date expected = c.b;
    c.security->addPeriods(expected, 3, 0);
    EXPECT_EQ(moved.value, expected.value);
    c.chart->subPeriods(moved, 3, 0);
    c.security->subPeriods(expected, 3, 0);
    EXPECT_EQ(moved.value, expected.value);
  }
  // Friday to Monday is one bar.
  EXPECT_EQ(days->periodsBetween(Date(dateValueAtNoon(1, 11, 2010)), Date(dateValueAtNoon(1, 8, 2010)), 0), 1);
}

// ----- The first view ----------------------------------------------------------------------------

TEST_F(ChartTest, ANewDailyChartShowsTheWholeCalendarUnlessItsViewModeIsTheLastBars) {
  // The mode has to be set before the chart is made, since the constructor already chooses the
  // first view. In mode 0 all 10 * 261 = 2610 records are shown, which leaves nothing to scroll:
  // position, maximum and ratio are 0.
  appSettingsArchive.loadSecondRangeMode = 0;
  Security* daily = keep(charttest::build(Kind::Daily));
  auto chart = chartOf({daily});
  EXPECT_EQ(chart->barsShown, charttest::kDailyRecords);
  EXPECT_EQ(chart->firstShown.value, daily->dateAt(0));
  EXPECT_EQ(chart->scrollPos, 0);
  EXPECT_EQ(chart->scrollMax, 0);
  EXPECT_EQ(chart->scrollRatio, 0.0f);

  // Mode 1 with 425 bars on a security of 300 records shows 300.
  appSettingsArchive.loadSecondRangeMode = 1;
  appSettingsArchive.loadSecondRangeCount = 425;
  Security* short300 = keep(new Security);
  sectest::fillDaily(*short300, 300, "SHT");
  auto last = chartOf({short300});
  EXPECT_EQ(last->barsShown, 300);
  EXPECT_EQ(last->lastShown.value, short300->dateAt(299));
  // Mode 1 with fewer bars than records: the last ones, scrolled to the end.
  appSettingsArchive.loadSecondRangeCount = 100;
  // 300 records less 100 shown bars leave 200 in front of the view. The first bar shown is
  // therefore record 200, and the scroll position equals its maximum of 200.
  auto hundred = chartOf({short300});
  EXPECT_EQ(hundred->barsShown, 100);
  EXPECT_EQ(hundred->firstShown.value, short300->dateAt(200));
  EXPECT_EQ(hundred->scrollPos, 200);
  EXPECT_EQ(hundred->scrollMax, 200);
}

// The default bar counts are indexed by class of interval: entry 0 for single ticks, entry 1 for
// minute bars (negative lengths) and entry 2 for bars of several ticks.
TEST_F(ChartTest, ANewIntradayChartTakesTheBarCountOfItsBarInterval) {
  const chart::ChartDefaults d = chart::currentDefaults();
  struct Case {
    Kind kind;
    int32_t barLength;
    int32_t expected;
  } cases[] = {{Kind::Ticks, 1, d.intradayBarCounts[0]},
               {Kind::Minute5, -5, d.intradayBarCounts[1]},
               {Kind::Ticks, 10, d.intradayBarCounts[2]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barLength);
    Security* s = keep(charttest::build(c.kind));
    // Only the length is overwritten; the records stay as built. That is enough for the third
    // case, where one-tick records with a length of 10 select the count for longer tick bars.
    s->barLength = c.barLength;
    // With fewer records than the default count, the chart could not show the expected number of
    // bars, so the comparison below would say nothing about which entry was chosen.
    ASSERT_GT(s->recordCount, c.expected);
    auto chart = chartOf({s});
    EXPECT_EQ(chart->period, 'I');
    EXPECT_EQ(chart->barsShown, c.expected);
    EXPECT_EQ(chart->lastShown.value, chart->calendarEnd.value);
  }
}

// The security is intraday but has no records, so its calendar has no periods. The view is then
// set by hand, and resetView must answer false and leave the first date alone instead of moving it
// to a calendar that does not exist.
TEST_F(ChartTest, AChartWithoutDataKeepsItsViewOnTheIntradayPath) {
  Security* empty = keep(new Security);
  empty->setIntraday(-1, 0);
  empty->clearData();
  auto chart = chartOf({empty});
  EXPECT_EQ(chart->calendarPeriods, 0);
  chart->firstShown = Date(dateValueAtNoon(3, 8, 2021));
  chart->barsShown = 42;
  EXPECT_FALSE(chart->resetView(empty));
  EXPECT_EQ(chart->firstShown.value, dateValueAtNoon(3, 8, 2021));
}

TEST_F(ChartTest, ANewChartBuildsItsScrollBarZoomButtonsAndFillerBlock) {
  Security* daily = keep(charttest::build(Kind::Daily));
  auto chart = chartOf({daily}, 0);
  ASSERT_NE(chart->getScrollBar(), nullptr);
  ASSERT_NE(chart->getZoomButtonBar(), nullptr);
  EXPECT_EQ(chart->getZoomButtons().size(), 3u);
  EXPECT_NE(chart->getFillerBlock(), nullptr);
  EXPECT_EQ(chart->childrenBuilt, 1);
  // A kind outside the table gets no filler block and no pane.
  auto none = chartOf({daily}, 2);
  // Kind 2 differs from kinds 16 and 19 of the next test: those have no panes either, but they do
  // get a filler block.
  EXPECT_EQ(none->getFillerBlock(), nullptr);
  EXPECT_TRUE(none->getGraphWindows().empty());
  EXPECT_EQ(none->pricePlot, nullptr);
}

TEST_F(ChartTest, ANewChartGetsThePanesOfItsKind) {
  Security* daily = keep(charttest::build(Kind::Daily));
  const chart::ChartDefaults d = chart::currentDefaults();
  // One pane: its plot's class, field (price plots: style) and line form.
  struct Pane {
    // Tells how the next field is read: for a price plot it is compared with the style, otherwise
    // with the field letter of a SecurityPlot. The line form is checked only for the latter.
    bool price;
    char field;  // or the price plot's style
    int32_t form;
    uint32_t color;
    float height;
  };
  // Both are price plots and differ in style, 1 against 0, and in height. The first leaves a
  // quarter of the chart to the volume pane of kind 0: 0.75 + 0.25 = 1.
  const Pane price{true, 1, 0, d.priceColor, 0.75f}, candles{true, 0, 0, d.priceColor, 1.0f};
  struct Case {
    int32_t kind;
    std::vector<Pane> panes;
  } cases[] = {
      {0, {price, {false, 'V', 1, d.volumeColor, 0.25f}}},
      {1, {candles}},
      {4, {{true, 1, 0, d.priceColor, 1.0f}}},
      {6, {{false, 'H', 0, d.priceColor, 1.0f}}},
      {9, {{false, 'C', 0, d.priceColor, 1.0f}}},
      {12, {{false, 'C', 1, d.priceColor, 1.0f}}},
      {16, {}},  // the point-and-figure pane comes with its plot class
      {19, {}},
  };
  for (const Case& c : cases) {
    auto chart = chartOf({daily}, c.kind);
    ASSERT_EQ(chart->getGraphWindows().size(), c.panes.size()) << c.kind;
    EXPECT_NE(chart->getFillerBlock(), nullptr) << c.kind;
    for (size_t i = 0; i < c.panes.size(); ++i) {
      const Pane& want = c.panes[i];
      GraphWindow* g = chart->getGraphWindows()[i];
      ASSERT_EQ(g->getPlots().size(), 1u) << c.kind;
      Plot* plot = g->getPlots()[0];
      EXPECT_EQ(plot->color, want.color) << c.kind;
      EXPECT_EQ(plot->color2, want.color) << c.kind;
      // The third colour is the complement of the first within 24 bits. For 0x0000FF the inversion
      // gives 0xFFFFFF00, and the mask drops the top byte to leave 0xFFFF00.
      EXPECT_EQ(plot->color3, ~want.color & 0xFFFFFF) << c.kind;
      EXPECT_EQ(plot->lineWidth, 1) << c.kind;
      EXPECT_EQ(plot->getSecurity(), daily) << c.kind;
      float x = 0, y = 0, w = 0, h = 0;
      // The frame is read through getGraphs and the plots through getGraphWindows, so the two
      // lists must run in the same order for the index to mean the same pane.
      chart->getGraphs()[i]->getFrame(&x, &y, &w, &h);
      EXPECT_NEAR(h, want.height, 1e-5) << c.kind << " pane " << i;
      EXPECT_GT(g->rangeHigh, g->rangeLow) << c.kind << " pane " << i;  // scaled to its plot
      // The daily security's prices and volumes all lie above zero, so a lower bound of 0 would
      // mean that the range was not fitted to the data.
      EXPECT_GT(g->rangeLow, 0.0f) << c.kind << " pane " << i;
      if (want.price) {
        ASSERT_EQ(plot, chart->pricePlot) << c.kind;
        EXPECT_EQ(plot->style, int32_t(want.field)) << c.kind;
      } else {
        auto* sp = dynamic_cast<SecurityPlot*>(plot);
        ASSERT_NE(sp, nullptr) << c.kind;
        EXPECT_EQ(sp->fieldLetter, want.field) << c.kind;
        EXPECT_EQ(sp->lineForm, want.form) << c.kind;
        EXPECT_EQ(sp->getDataArray()->count(), daily->recordCount) << c.kind;
      }
    }
  }
}

// ----- Selection --------------------------------------------------------------------------------

TEST_F(ChartTest, SelectingShowsTheMarksOfTheNewItemAfterRemovingTheOldOnes) {
  auto chart = chartOf({});
  auto* plot = new MarkCounter;
  // The chart is of the kind without panes, so the one added here is the only one and holds just
  // the counting plot.
  GraphWindow* pane = chart->addGraph(plot, 1, 0, -1, 1.0f);
  chart->setSelection(plot, 1);
  EXPECT_EQ(plot->marksShown, 1);
  EXPECT_EQ(plot->markDrawings, 1);
  chart->setSelection(plot, 1);  // again: off and on once more
  EXPECT_EQ(plot->marksShown, 1);
  EXPECT_EQ(plot->markDrawings, 3);
  // Selecting the pane takes the marks off the plot, which is the fourth drawing. The pane itself
  // shows its selection through selectRequested and does not draw the marks of its plot.
  chart->setSelection(pane, 1);
  EXPECT_EQ(plot->marksShown, 0);
  EXPECT_EQ(plot->markDrawings, 4);
  EXPECT_EQ(pane->selectRequested, 1);
  chart->setSelection(nullptr, 1);
  EXPECT_EQ(pane->selectRequested, 0);
  EXPECT_EQ(chart->getSelection(), nullptr);
}

TEST_F(ChartTest, PlotsAreFoundByClassAcrossThePanes) {
  auto chart = chartOf({});
  EXPECT_TRUE(chart->getAllPlots().empty());
  auto* price = new Price;
  auto* average = new MovAvg;
  auto* custom = new CustomPlot;
  GraphWindow* top = chart->addGraph(price, 1, 0, -1, 1.0f);
  GraphWindow* bottom = chart->addGraph(custom, 1, 0, -1, 0.5f);
  bottom->insertPlot(average);
  // Plots are listed pane by pane and, within a pane, in the order they were put in. The average
  // was inserted after the custom plot into the lower pane and so comes last.
  EXPECT_EQ(chart->getAllPlots(), (std::vector<Plot*>{price, custom, average}));
  EXPECT_EQ(chart->findPlot<MovAvg>(), average);
  EXPECT_EQ(chart->findPlotOrPane<MovAvg>(), average);  // the average itself
  EXPECT_EQ(chart->findPlotOrPane<Price>(), top);       // any other: its pane
  EXPECT_EQ(chart->findPlotOrPane<CustomPlot>(), bottom);
  EXPECT_EQ(chart->findPlotOrPane<PointFigurePlot>(), nullptr);
}

TEST_F(ChartTest, ADrawingStudyTakesTheOnlySecurityOrAsks) {
  Security* a = keep(charttest::build(Kind::Daily));
  Security* b = keep(charttest::build(Kind::Weekly));
  auto one = chartOf({a});
  EXPECT_EQ(one->getStudySecurity(), a);
  EXPECT_TRUE(boxes.empty());
  auto two = chartOf({a, b});
  // Two securities and no selection leave the choice open. The user gets one message and the
  // exception ends the command, so callers must not expect a null result in this case.
  EXPECT_THROW(two->getStudySecurity(), CUserException);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], app::loadString(chart::kIdsStudyNeedsSecurity));
  // A selected price plot names its own security.
  auto* price = new Price;
  // The plot is tied to the second security on purpose: getting that one back shows that the
  // selection decides, not the order of the list. The message count below stays at 1 because no
  // question was needed.
  price->security = b;
  two->addGraph(price, 1, 0, -1, 1.0f);
  two->setSelection(price, 0);
  EXPECT_EQ(two->getStudySecurity(), b);
  EXPECT_EQ(boxes.size(), 1u);
}

// ----- The chart window's title, file names, period table ---------------------------------------

TEST_F(ChartTest, TitlesCarryTheExchangeNameAndTheDelayedMark) {
  ChartMdi window;
  window.setTitleText("IBM");
  Security* a = keep(charttest::build(Kind::Daily));
  Security* b = keep(charttest::build(Kind::Weekly));
  // A title is the text, then the exchange in brackets, then the delay mark. The mark depends on
  // how many securities are delayed: all give "(DELAYED)", some "(DELAYED SECURITIES)", none
  // nothing. The exchange appears for codes 122 and 129, and only when its name is not empty.
  struct Case {
    bool aDelayed, bDelayed;
    int exchange;
    std::string name;
    std::vector<Security*> securities;
    std::string title;
  } cases[] = {
      {true, false, 0, "", {a, b}, "IBM (DELAYED SECURITIES)"},
      {true, true, 0, "", {a, b}, "IBM (DELAYED)"},
      {false, false, 0, "", {a, b}, "IBM"},
      {true, false, 122, "Nasdaq", {a, b}, "IBM [Nasdaq] (DELAYED SECURITIES)"},
      {false, false, 129, "Amex", {a}, "IBM [Amex]"},
      {false, false, 122, "", {a}, "IBM"},
      {false, false, 121, "Other", {a}, "IBM"},
  };
  for (const Case& c : cases) {
    // Replaces the live feed's answers for one pass of the loop. The name is given for whatever
    // code is asked, so in the case of code 121 it is the code, and not an empty name, that keeps
    // "Other" out of the title.
    chart::ScopedLiveFeedText feed(chart::LiveFeedText{
        [&](Security* s) { return s == a ? c.aDelayed : c.bDelayed; },
        [&](Security*) { return c.exchange; }, [&](int) { return c.name; }, nullptr});
    VString title;
    EXPECT_TRUE(window.buildTitle(title, c.securities));
    EXPECT_EQ(std::string(title.gets()), c.title);
  }
  // setTitleText keeps 199 characters.
  window.setTitleText(std::string(250, 'x').c_str());
  EXPECT_EQ(std::string(window.titleText()), std::string(199, 'x'));
}

TEST_F(ChartTest, NewChartFileNamesCountUpFromTheSymbol) {
  const std::string folder = tmp.file("charts");
  std::filesystem::create_directories(folder);
  Security s;
  s.symbol = "A B";
  s.name = "Alpha Beta";
  VPathString out;
  const VPathString dir(folder.c_str());
  // The space in the symbol becomes an underscore, and a four-digit number is added that no file
  // in the folder has yet. The result is the bare name without the folder.
  EXPECT_STREQ(ChartMdi::uniqueChartFileName(out, dir, &s, "cht").gets(), "A_B0001.cht");
  tmp.write("charts/A_B0001.cht", "");
  EXPECT_STREQ(ChartMdi::uniqueChartFileName(out, dir, &s, "cht").gets(), "A_B0002.cht");
  // Nothing of this symbol can be used in a file name, so the first four letters of the security's
  // name take its place. The count starts at 0001 again because no file with that stem exists.
  s.symbol = " ** ?@ ";
  EXPECT_STREQ(ChartMdi::uniqueChartFileName(out, dir, &s, "cht").gets(), "Alph0001.cht");
}

TEST_F(ChartTest, RecentIntradayIntervalsComeFirstInThePeriodTable) {
  // The table is shared by all chart windows, so it is reset before the test, to start from four
  // empty recent entries, and again at the end, to leave nothing behind.
  ChartMdi::resetPeriodTable();
  auto recent = [] {
    std::vector<int32_t> r;
    // The first four entries are the recent intervals, newest first, with 0 for an unused one.
    // Negative values are minutes and positive ones ticks: -7 is labelled "7-Minute Bars" and 25
    // "25-Tick Bars".
    for (int i = 0; i < 4; ++i) r.push_back(ChartMdi::periodTable()[size_t(i)].barInterval);
    return r;
  };
  EXPECT_TRUE(ChartMdi::rememberIntradayPeriod(-7));
  EXPECT_TRUE(ChartMdi::rememberIntradayPeriod(25));
  EXPECT_TRUE(ChartMdi::rememberIntradayPeriod(-2));
  EXPECT_EQ(recent(), (std::vector<int32_t>{-2, 25, -7, 0}));
  EXPECT_FALSE(ChartMdi::rememberIntradayPeriod(-2));  // already first
  EXPECT_TRUE(ChartMdi::rememberIntradayPeriod(-7));   // at entry 3: to the front
  EXPECT_EQ(recent(), (std::vector<int32_t>{-7, -2, 25, 0}));
  EXPECT_FALSE(ChartMdi::rememberIntradayPeriod(-5));  // a fixed entry
  EXPECT_FALSE(ChartMdi::rememberIntradayPeriod(10));
  // From -7, -2, 25, 0 this fills the last free place and gives 3, -7, -2, 25. The next call then
  // drops 25. The two refused fixed intervals above have left no trace in the list.
  EXPECT_TRUE(ChartMdi::rememberIntradayPeriod(3));
  EXPECT_TRUE(ChartMdi::rememberIntradayPeriod(-4));  // the fourth is pushed out
  EXPECT_EQ(recent(), (std::vector<int32_t>{-4, 3, -7, -2}));
  EXPECT_EQ(ChartMdi::periodLabel(ChartMdi::periodTable()[2]), "7-Minute Bars");
  ChartMdi::resetPeriodTable();
  ChartMdi::rememberIntradayPeriod(25);
  EXPECT_EQ(ChartMdi::periodLabel(ChartMdi::periodTable()[0]), "25-Tick Bars");
  ChartMdi::resetPeriodTable();
}

}  // namespace

namespace {

TEST_F(ChartTest, AWindowWithoutSecuritiesCountsByItsOwnPeriod) {
  ChartMdi window;
  struct Case {
    char period;
    int32_t back;
    DateValue expected;
  } cases[] = {
      {'D', 3, dateValueAtNoon(1, 6, 2010)},   // Monday 11th back 3 trading days: Wednesday 6th
      {'W', 2, dateValueAtNoon(12, 28, 2009)},
      {'I', 5, dateValueAtNoon(1, 11, 2010)},  // intraday: unchanged
  };
  for (const Case& c : cases) {
    window.securityPeriod = c.period;
    Date d(dateValueAtNoon(1, 11, 2010));
    // The period of 0 makes the window use its own securityPeriod. Two weeks back from January
    // 11th 2010 is December 28th 2009, and adding the same number again must return to the 11th in
    // every case.
    window.subPeriods(d, c.back, 0);
    EXPECT_EQ(d.value, c.expected) << c.period;
    window.addPeriods(d, c.back, 0);
    EXPECT_EQ(d.value, dateValueAtNoon(1, 11, 2010)) << c.period;
  }
  window.securityPeriod = 'I';
  EXPECT_EQ(window.periodsBetween(Date(dateValueAtNoon(1, 11, 2010)), Date(dateValueAtNoon(1, 4, 2010)), 0), 0);
  window.securityPeriod = 'D';
  EXPECT_EQ(window.periodsBetween(Date(dateValueAtNoon(1, 11, 2010)), Date(dateValueAtNoon(1, 4, 2010)), 0), 5);
}

TEST_F(ChartTest, ToolButtonsHaveTheirHelpTopics) {
  struct Case {
    unsigned command;
    uint32_t context;
  } cases[] = {{261, 56326}, {49422, 56325}, {49423, 56324}, {49470, 56332}, {49802, 53310}, {12345, 0}};
  for (const Case& c : cases) EXPECT_EQ(ChartMdi::buttonHelpContext(c.command), c.context) << c.command;
}

TEST_F(ChartTest, LoadSettingsTakeTheHistoryOfTheBarLengthClass) {
  ChartMdi window;
  // Without a security nothing is captured: the answer is 0 and the window is not marked as having
  // settings of its own.
  EXPECT_EQ(window.captureLoadSettings(nullptr), 0);
  EXPECT_EQ(window.ownSessionSettings, 0);
  Security* minutes = keep(charttest::build(Kind::Minute5));
  EXPECT_EQ(window.captureLoadSettings(minutes), 1);
  EXPECT_EQ(window.ownSessionSettings, 1);
  const chart::ChartDefaults d = chart::currentDefaults();
  // Five-minute bars take history entry 1, the same index that minute bars have among the default
  // bar counts.
  EXPECT_EQ(window.historyDays, d.history[1].days);
  EXPECT_EQ(window.timeZoneChoice, d.timeZoneChoice);
  EXPECT_EQ(window.customSessionStart, d.customSessionStart);
}

TEST_F(ChartTest, AnEmptyWindowIsTitledUntitledWithItsNumber) {
  ChartMdi window;
  const std::string title = window.titleText();
  const std::string untitled = app::loadString(chart::kIdsUntitled);
  ASSERT_EQ(title.compare(0, untitled.size(), untitled), 0) << title;
  // atoi skips blanks and gives 0 when no digits follow, so a value above 0 proves that a number
  // stands behind the text. The number itself is left open.
  EXPECT_GT(std::atoi(title.c_str() + untitled.size()), 0) << title;
  EXPECT_EQ(window.blankBars, chart::currentDefaults().blankBars);
}

}  // namespace

namespace {

TEST_F(ChartTest, CommandChecksTellTheUserWhatMustBeSelected) {
  ChartMdi window;
  auto chart = chartOf({});
  window.chart = chart.get();
  auto* plot = new Price;
  GraphWindow* pane = chart->addGraph(plot, 1, 0, -1, 1.0f);
  struct Case {
    VObject* selection;
    int16_t plot, paneCheck, any;  // 1: refused with a message
  } cases[] = {{nullptr, 1, 1, 1}, {plot, 0, 1, 0}, {pane, 1, 0, 0}};
  for (const Case& c : cases) {
    chart->setSelection(c.selection, 0);
    boxes.clear();
    EXPECT_EQ(window.requirePlotSelected(), c.plot);
    EXPECT_EQ(window.requirePaneSelected(), c.paneCheck);
    EXPECT_EQ(window.requireSelection(), c.any);
    // Each refusal must show exactly one message and each pass none, so the sum of the three flags
    // is the number of boxes: 3 with nothing selected, 1 with a plot or a pane.
    EXPECT_EQ(int(boxes.size()), c.plot + c.paneCheck + c.any);
  }
  chart->setSelection(nullptr, 0);
  boxes.clear();
  window.requirePlotSelected();
  window.requirePaneSelected();
  window.requireSelection();
  EXPECT_EQ(boxes, (std::vector<std::string>{app::loadString(chart::kIdsPlotRequired),
                                             app::loadString(chart::kIdsPaneRequired),
                                             app::loadString(chart::kIdsSelectionRequired)}));
  window.chart = nullptr;  // the test's chart goes by itself
}

TEST_F(ChartTest, TheZoomFrameMarkFlipsOnlyWhenShown) {
  ChartMdi window;
  EXPECT_EQ(window.clearZoomFrame(), 0);
  // The value is -1, all bits set, whose bitwise complement is 0; the mark is expected to be 0
  // once cleared.
  window.zoomFrameShown = static_cast<int16_t>(~0);
  EXPECT_EQ(window.clearZoomFrame(), 1);
  EXPECT_EQ(window.zoomFrameShown, 0);
}

}  // namespace

namespace {

TEST_F(ChartTest, PointAndFigureChartsExplainInLearningModeAndRefuseOtherwise) {
  // Kept by the test itself, because the fixture restores only the two load settings. The checks
  // below are all EXPECTs, which do not leave the function, so the line that puts it back is
  // reached.
  const int32_t learningOff = appSettingsArchive.learningModeOff;
  ChartMdi window;
  auto chart = chartOf({});
  window.chart = chart.get();
  EXPECT_EQ(window.refuseOnPointFigure(), 0);  // no point-and-figure plot
  PointFigurePlot pf;
  chart->pointFigurePlot = &pf;
  appSettingsArchive.learningModeOff = 0;
  boxes.clear();
  // In learning mode the message only explains: the answer 0 lets the command go on. With the mode
  // off the answer is 1, which stops the command without a word.
  EXPECT_EQ(window.refuseOnPointFigure(), 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{app::loadString(chart::kIdsPointFigureRefuses)}));
  appSettingsArchive.learningModeOff = 1;
  boxes.clear();
  EXPECT_EQ(window.refuseOnPointFigure(), 1);
  EXPECT_TRUE(boxes.empty());
  appSettingsArchive.learningModeOff = learningOff;
  // The plot is a local declared after the chart and is destroyed before it, so the chart must let
  // go of the pointer first. The same holds for the window, which outlives the chart.
  chart->pointFigurePlot = nullptr;
  window.chart = nullptr;
}

}  // namespace

namespace {

TEST_F(ChartTest, ChartsCountThemselvesButThePointBufferOutlivesTheLast) {
  // Counts are compared with this starting value and not with fixed numbers, so the test does not
  // depend on charts that may already exist.
  const int32_t before = Chart::liveCharts();
  VPointArray* buffer = nullptr;
  {
    // The inner block ends the chart's life before the checks that follow. Only the buffer's
    // address is compared afterwards, to show that the same object is still handed out.
    auto chart = chartOf({});
    EXPECT_EQ(Chart::liveCharts(), before + 1);
    buffer = &chart::pointBuffer();
  }
  EXPECT_EQ(Chart::liveCharts(), before);
  EXPECT_EQ(&chart::pointBuffer(), buffer);  // the process keeps it (exit order)
}

}  // namespace
