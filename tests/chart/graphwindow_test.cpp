// The graph window: the mapping between dates, values and pixels on the
// linear and the semi-logarithmic scale, the vertical range with shared,
// overlay, following and signal plots and the range modes, the checks of
// adding a plot, and scrolling by bars.
#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_defaults.h"
#include "chart/plot_kit.h"
#include "shell/app_strings.h"

namespace {

using namespace charttest;

class GraphWindowTest : public PaneTest {
 protected:
  // A 100 x 100 pane over the daily security, range (low, high), bars shown.
  GraphWindow* mapped(Chart& chart, float low, float high, int32_t bars, Plot* plot = nullptr) {
    GraphWindow* g = paneOf(chart, plot ? plot : new TestPlot(low, high));
    g->firstDate = security->recordDate(0);
    g->barCount = bars;
    g->rangeLow = low;
    g->rangeHigh = high;
    return g;
  }
  Date bar(int i) const { return security->recordDate(i); }
  void SetUp() override {
    PaneTest::SetUp();
    security = daily();
  }
  Security* security = nullptr;
};

TEST_F(GraphWindowTest, ValuesAndDatesMapToPixelsOnTheLinearScale) {
  auto chart = chartOf({security});
  GraphWindow* g = mapped(*chart, 10.0f, 20.0f, 11);
  struct Case {
    float value;
    int bar;
    int32_t x, y;
  } cases[] = {
      {15.0f, 5, 50, 50}, {20.0f, 0, 0, 0}, {10.0f, 10, 100, 100},
      {25.0f, 1, 10, -50},  // above the pane
      {5.0f, 2, 20, 150},   // below it
  };
  for (const Case& c : cases) {
    int32_t x = 0, y = 0;
    g->toPixel(bar(c.bar), c.value, x, y, nullptr);
    EXPECT_EQ(x, c.x) << c.value;
    EXPECT_EQ(y, c.y) << c.value;
  }
  struct Back {
    int32_t x, y;
    int bar;
    float value;
  } backs[] = {{54, 50, 5, 15.0f}, {55, 50, 6, 15.0f}, {0, 0, 0, 20.0f}, {100, 100, 10, 10.0f}};
  for (const Back& b : backs) {
    Date d;
    float v = 0.0f;
    g->fromPixel(b.x, b.y, d, v, nullptr);
    EXPECT_EQ(d.value, bar(b.bar).value) << b.x;
    EXPECT_FLOAT_EQ(v, b.value) << b.x;
  }
  // One bar shown: the bar width is the whole width.
  g->barCount = 1;
  int32_t x = 0, y = 0;
  g->toPixel(bar(1), 15.0f, x, y, nullptr);
  EXPECT_EQ(x, 100);
}

TEST_F(GraphWindowTest, TheSemiLogScalePutsEverythingAtOrBelowOneOnTheBottomEdge) {
  auto chart = chartOf({security});
  GraphWindow* g = mapped(*chart, 1.0f, 100.0f, 11);
  g->setScaleType(1);
  EXPECT_EQ(g->getPane()->getScaleType(), 1);  // the pane keeps a copy
  int32_t y = 0;
  g->valueToY(10.0f, y, nullptr);
  EXPECT_NEAR(y, 50, 1);
  g->valueToY(100.0f, y, nullptr);
  EXPECT_EQ(y, 0);
  for (float v : {1.0f, 0.5f, 0.0f, -3.0f}) {
    g->valueToY(v, y, nullptr);
    EXPECT_EQ(y, 100) << v;
  }
  Date d;
  float v = 0.0f;
  g->fromPixel(0, 100, d, v, nullptr);
  EXPECT_FLOAT_EQ(v, 1.0f);
  g->fromPixel(0, 50, d, v, nullptr);
  EXPECT_NEAR(v, 10.0f, 0.01f);
}

TEST_F(GraphWindowTest, AnOverlayMapsThroughItsOwnRangeOnEitherScale) {
  auto chart = chartOf({security});
  GraphWindow* g = mapped(*chart, 10.0f, 20.0f, 11);
  auto* overlay = new TestPlot(100.0f, 200.0f, 0);
  g->insertPlot(overlay);
  EXPECT_EQ(overlay->r.draws, 1);  // inserted plots are drawn at once
  int32_t y = 0;
  g->valueToY(150.0f, y, overlay);
  EXPECT_EQ(y, 50);
  // On a semi-log pane of 1 to 100 an overlay of 100 to 10000 stays inside
  // the pane: 1000 lies in the middle of its own logarithmic range.
  g->rangeLow = 1.0f;
  g->rangeHigh = 100.0f;
  g->setScaleType(1);
  overlay->r.viewLow = 100.0f;
  overlay->r.viewHigh = 10000.0f;
  g->valueToY(1000.0f, y, overlay);
  EXPECT_NEAR(y, 50, 1);
  // With nothing in view it has no y.
  overlay->r.hasValues = false;
  y = 7;
  EXPECT_EQ(g->valueToY(1000.0f, y, overlay), 0);
  EXPECT_EQ(y, 0);
}

TEST_F(GraphWindowTest, WithoutAChartOrWhileItIsReadCoordinatesStayAsGiven) {
  GraphWindow loose;
  auto chart = chartOf({security});
  GraphWindow* g = mapped(*chart, 10.0f, 20.0f, 11);
  chart->loading = 1;
  for (GraphWindow* w : {&loose, g}) {
    int32_t x = -7, y = -7;
    EXPECT_EQ(w->toPixel(bar(3), 15.0f, x, y, nullptr), 1);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    Date d = bar(7);
    float v = -7.0f;
    w->fromPixel(10, 10, d, v, nullptr);
    EXPECT_EQ(d.value, bar(7).value);
    EXPECT_EQ(v, -7.0f);
  }
  chart->loading = 0;
}

TEST_F(GraphWindowTest, ZeroSpansNeverDivide) {
  auto chart = chartOf({security});
  GraphWindow* g = mapped(*chart, 5.0f, 5.0f, 11);
  int32_t y = 0;
  g->valueToY(5.0f, y, nullptr);
  EXPECT_EQ(y, 100);
  // A drawing rectangle of no size while printing: bar width and scale 1.
  chart->printing = 1;
  g->drawRect.set(0, 0, 0, 0);
  Date d;
  float v = 0.0f;
  g->fromPixel(3, 4, d, v, nullptr);
  EXPECT_EQ(d.value, bar(3).value);
  EXPECT_FLOAT_EQ(v, 5.0f - 4.0f);
  chart->printing = 0;
}

// ----- Vertical range ---------------------------------------------------------------------------

TEST_F(GraphWindowTest, ThePanesRangeComesFromItsSharedPlotsAndOverlaysKeepTheirOwn) {
  auto chart = chartOf({security});
  auto* price = new TestPlot(10.0f, 20.0f, 1);
  GraphWindow* g = paneOf(*chart, price);
  auto* overlay = new TestPlot(1000.0f, 3000.0f, 0);
  g->insertPlot(overlay);
  auto* follower = new TestPlot(-50.0f, 500.0f, 2);
  g->insertPlot(follower);
  EXPECT_EQ(g->recomputeVerticalRange(0, true), 1);
  EXPECT_EQ(g->rangeLow, 10.0f);
  EXPECT_EQ(g->rangeHigh, 20.0f);
  EXPECT_EQ(overlay->rangeLow, 1000.0f);
  EXPECT_EQ(overlay->rangeHigh, 3000.0f);
  EXPECT_EQ(follower->rangeLow, 10.0f);  // follows without widening
  EXPECT_EQ(follower->rangeHigh, 20.0f);
  EXPECT_EQ(price->rangeHigh, 20.0f);
  // A pane whose only plot follows has no range.
  GraphWindow* alone = paneOf(*chart, new TestPlot(1.0f, 2.0f, 2));
  EXPECT_EQ(alone->recomputeVerticalRange(0, true), 0);
  EXPECT_EQ(alone->rangeHigh, -1.0f);
  EXPECT_EQ(alone->rangeLow, -1.0f);
  EXPECT_EQ(alone->setVerticalRange(7.0f, 3.0f), 0);  // no plot shares it
}

TEST_F(GraphWindowTest, TheUsersRangeWinsInModeThreeAndComesBackWithIt) {
  auto chart = chartOf({security});
  auto* plot = new TestPlot(0.0f, 1000.0f, 1);
  GraphWindow* g = paneOf(*chart, plot);
  EXPECT_EQ(g->setRangeMode(3, 50.0f, 5.0f), 2);
  EXPECT_EQ(g->rangeHigh, 50.0f);  // at once
  g->recomputeVerticalRange(0, true);
  EXPECT_EQ(g->rangeHigh, 50.0f);
  EXPECT_EQ(g->rangeLow, 5.0f);
  EXPECT_EQ(g->fitsVerticalRange(g->firstDate, g->barCount), 1);
  // An oscillator whose low is exactly -1.0 is data, not "no range".
  plot->r.viewLow = -1.0f;
  plot->r.viewHigh = 1.0f;
  g->recomputeVerticalRange(0, true);
  EXPECT_EQ(g->rangeHigh, 50.0f);
  EXPECT_EQ(g->rangeLow, 5.0f);
  // Mode 2 keeps the user's range stored; mode 3 applies it again.
  g->setRangeMode(2, 0.0f, 0.0f);
  g->recomputeVerticalRange(0, true);
  EXPECT_EQ(g->rangeHigh, 1.0f);
  EXPECT_EQ(g->rangeLow, -1.0f);
  EXPECT_EQ(g->userHigh, 50.0f);
  EXPECT_EQ(g->fitsVerticalRange(g->firstDate, g->barCount), 1);
  plot->r.viewHigh = 2.0f;
  EXPECT_EQ(g->fitsVerticalRange(g->firstDate, g->barCount), 0);
  g->setRangeMode(3, g->userHigh, g->userLow);
  g->recomputeVerticalRange(0, true);
  EXPECT_EQ(g->rangeHigh, 50.0f);
  EXPECT_EQ(g->rangeLow, 5.0f);
}

TEST_F(GraphWindowTest, SignalPlotsWidenWithThePaneBeyondThePrices) {
  // Twenty bars whose highs are 20 and lows 10.
  Security* s = keep(new Security);
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  Date d{firstDay()};
  for (int i = 0; i < 20; ++i) {
    append(*s, record(d.value, 15.0f, 20.0f, 10.0f, 15.0f, 100));
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  auto chart = chartOf({s});
  struct Case {
    float otherLow, otherHigh;
    float signalLow, signalHigh, paneLow, paneHigh;
    int32_t mode;
  } cases[] = {
      {10.0f, 25.0f, 8.5f, 21.5f, 8.5f, 25.0f, 2},  // g = 10, t = 5
      {10.0f, 20.0f, 9.0f, 21.0f, 9.0f, 21.0f, 2},  // t = 0
      {10.0f, 25.0f, 9.0f, 21.0f, 9.0f, 25.0f, 3},  // never in mode 3
  };
  for (const Case& c : cases) {
    GraphWindow* g = paneOf(*chart, new TestPlot(c.otherLow, c.otherHigh, 1));
    g->firstDate = s->recordDate(0);
    g->barCount = 20;
    auto* signal = new TestSignal(9.0f, 21.0f, 1);
    signal->markSignals = 1;
    signal->security = s;
    g->insertPlot(signal);
    float high = 0.0f, low = 0.0f;
    g->getSharedRangeFor(high, low, g->firstDate, 20);
    if (c.mode == 3) {
      g->rangeMode = 3;
      g->getSharedRangeFor(high, low, g->firstDate, 20);
    }
    EXPECT_FLOAT_EQ(low, c.paneLow) << c.otherHigh << " mode " << c.mode;
    EXPECT_FLOAT_EQ(high, c.paneHigh) << c.otherHigh << " mode " << c.mode;
    float sh = 21.0f, sl = 9.0f;
    if (c.mode != 3) {
      g->widenForSignals(signal, c.otherHigh, c.otherLow, sh, sl, g->firstDate, 20, true);
      EXPECT_FLOAT_EQ(sl, c.signalLow);
      EXPECT_FLOAT_EQ(sh, c.signalHigh);
    }
  }
}

// ----- Adding plots -----------------------------------------------------------------------------

TEST_F(GraphWindowTest, APlotFarOutOfProportionIsAskedAbout) {
  auto chart = chartOf({security});
  const std::string question = app::idText(chart::kIdsOutOfProportion) + app::idText(chart::kIdsOutOfProportionAsk);
  struct Case {
    const char* what;
    Plot* plot;
    INT_PTR answer;
    int16_t added;
    size_t asked;
  } cases[] = {
      {"bottom gap 4.5, no", new TestPlot(0.0f, 5.0f), IDNO, 0, 1},
      {"bottom gap 4.5, yes", new TestPlot(0.0f, 5.0f), IDYES, 1, 1},
      {"within the pane", new TestPlot(95.0f, 105.0f), IDNO, 1, 0},
      {"a trend line far above", new TestTrend(0.0f, 6000.0f), IDNO, 0, 1},
      {"a trend line below 50 times", new TestTrend(0.0f, 5000.0f), IDNO, 1, 0},
      {"a plot following the pane", new TestPlot(0.0f, 5.0f, 2), IDNO, 1, 0},
  };
  for (const Case& c : cases) {
    GraphWindow* g = paneOf(*chart, new TestPlot(90.0f, 110.0f));
    EXPECT_TRUE(boxes.empty()) << "the first plot never asks";
    answer = c.answer;
    EXPECT_EQ(g->addPlot(c.plot, 1, 0), c.added) << c.what;
    EXPECT_EQ(boxes.size(), c.asked) << c.what;
    if (c.asked) {
      EXPECT_EQ(boxes[0], question);
      EXPECT_EQ(captions[0], app::idText(chart::kIdsOutOfProportionCaption));
    }
    if (!c.added) {
      EXPECT_EQ(c.plot->getGraphWindow(), nullptr) << c.what;
      c.plot->free();  // still the caller's
    }
    boxes.clear();
    captions.clear();
  }
}

TEST_F(GraphWindowTest, APlotWithoutValuesIsRefusedAndAnEmptyPaneHasNoRange) {
  auto chart = chartOf({security});
  auto* first = new TestPlot(90.0f, 110.0f);
  GraphWindow* g = paneOf(*chart, first);
  EXPECT_EQ(first->plotId, 1);
  auto* empty = new TestPlot;
  empty->r.hasValues = false;
  EXPECT_EQ(g->addPlot(empty, 1, 0), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(empty->getGraphWindow(), nullptr);
  EXPECT_EQ(empty->plotId, -1);
  delete empty;
  EXPECT_EQ(g->removePlot(first), 1);
  EXPECT_EQ(g->removePlot(nullptr), 0);
  EXPECT_EQ(g->rangeHigh, GraphWindow::kNoRange);
  EXPECT_EQ(g->rangeLow, GraphWindow::kNoRange);
  EXPECT_EQ(first->getGraphWindow(), g);  // the caller's now, still linked
  // With no range the next plot goes in without a question.
  EXPECT_EQ(g->addPlot(new TestPlot(0.0f, 5.0f), 1, 0), 1);
  EXPECT_TRUE(boxes.empty());
  first->free();
}

TEST_F(GraphWindowTest, APlotTheSemiLogScaleCannotShowTurnsItsOwnPaneLinear) {
  auto chart = chartOf({security});
  GraphWindow* selected = paneOf(*chart, new TestPlot(1.0f, 2.0f));
  GraphWindow* other = paneOf(*chart, new TestPlot(1.0f, 2.0f));
  selected->setScaleType(1);
  other->setScaleType(1);
  chart->setSelection(selected, 0);
  auto* formula = new CustomPlot;
  EXPECT_EQ(other->insertPlot(formula), 1);  // added all the same
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], app::idText(chart::kIdsNotOnSemiLog));
  EXPECT_EQ(other->getScaleType(), 0);
  EXPECT_EQ(other->getPane()->getScaleType(), 0);
  EXPECT_EQ(selected->getScaleType(), 1);  // the selected pane is left alone
  // A formula that follows price scales is welcome.
  auto* logged = new CustomPlot;
  logged->logScale = 1;
  selected->insertPlot(logged);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(selected->getScaleType(), 1);
}

TEST_F(GraphWindowTest, ScrollingByBarsMovesTheOriginByWholePixels) {
  auto chart = chartOf({security});
  GraphWindow* g = paneOf(*chart, new TestPlot(1.0f, 2.0f), 500, 100);
  g->firstDate = bar(10);
  g->barCount = 101;
  EXPECT_EQ(g->scrollBars(0), 0);
  EXPECT_EQ(g->scrollBars(3), -15);
  EXPECT_EQ(g->originX, -15);
  EXPECT_EQ(g->barOffset, 3.0f);
  EXPECT_EQ(g->firstDate.value, bar(13).value);
  int32_t origin = 0, offset = 0;
  g->getOrigin(origin, offset);
  EXPECT_EQ(origin, -15);
  EXPECT_EQ(offset, 3);
  // Bar 13 was drawn at x = 15; the content moved 15 pixels left, and the
  // mapping puts the bar where its pixels went.
  int32_t x = 0, y = 0;
  g->toPixel(bar(13), 1.5f, x, y, nullptr);
  EXPECT_EQ(x, 0);
  g->toPixel(bar(14), 1.5f, x, y, nullptr);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(g->scrollBars(-3), 15);
  EXPECT_EQ(g->originX, 0);
  EXPECT_EQ(g->firstDate.value, bar(10).value);
}

}  // namespace
