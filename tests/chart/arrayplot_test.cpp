// The array plot: every style code's shape, the one bar in view, gaps, one
// point and bar per column, the semi-log bottom line, the histogram's
// baseline, ranges, data-window text, hit bands, selection marks and the
// record, checked through the recording port at 96 dpi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/plot_kit.h"
#include "platform/vcl/vstring.h"
#include "shell/msgbox.h"

namespace {

using namespace charttest;
using platform::gdi::MetaStep;
using Kind = MetaStep::Kind;

constexpr float kGap = -32080.0f;

class ArrayPlotTest : public PaneTest {
 protected:
  // A daily security with one record per value (high 10 above the value,
  // low 10 below) and a series of the values on its calendar.
  DataArray* seriesOf(const std::vector<float>& values, Security** made = nullptr) {
    std::vector<Bar> bars;
    for (float v : values) {
      const float c = isSentinel(v) ? 50.0f : v;
      bars.push_back({c, c + 10.0f, c - 10.0f, c});
    }
    Security* s = securityOf(bars);
    if (made) *made = s;
    auto* a = new DataArray(s, 'C');
    for (size_t i = 0; i < values.size(); ++i) a->putAt(int32_t(i), values[i]);
    a->setCount(int32_t(values.size()));
    return a;
  }
  // The plot alone in a 400 x 200 pane, its range and the pane's [low, high].
  ArrayPlot* plotIn(Chart& chart, DataArray* a, int32_t style, int32_t form = 0, float low = 0.0f,
                    float high = 100.0f) {
    auto* p = new ArrayPlot(a, RGB(0, 0, 255), 0, 1, RGB(255, 255, 0), form, nullptr);
    p->style = style;
    GraphWindow* g = paneOf(chart, p, 400, 200);
    g->rangeLow = p->rangeLow = low;
    g->rangeHigh = p->rangeHigh = high;
    return p;
  }
  static std::vector<MetaStep> drawn(Plot& p, const Date& first, int32_t bars) {
    return recordDrawing([&](VPort& port, VRectangle& area) { EXPECT_TRUE(p.draw(&port, &area, first, bars, 1.0f)); });
  }
  // Every drawing step (lines, figures, fills, frames).
  static size_t drawingSteps(const std::vector<MetaStep>& steps) {
    return std::count_if(steps.begin(), steps.end(), [](const MetaStep& s) {
      return s.kind == Kind::Line || s.kind == Kind::Figure || s.kind == Kind::Fill || s.kind == Kind::Frame;
    });
  }
};

// Three bars of 50 in a 400 x 200 area over [0, 100]: x 0, 201, 401, y 100;
// the anchoring security's highs are 60 (y 80), its lows 40 (y 120).
TEST_F(ArrayPlotTest, EveryStyleCodeDrawsItsShape) {
  struct Case {
    int32_t style;
    Kind kind;
    size_t steps;      // of that kind
    size_t points;     // of each step (0: not checked)
    POINT at[2];       // points 0 and 3 (or 0 and 1) of the first step
  } cases[] = {
      {0, Kind::Line, 1, 3, {{0, 100}, {401, 100}}},   // polyline (its first and last point)
      {1, Kind::Line, 1, 3, {{0, 100}, {401, 100}}},
      {9, Kind::Line, 1, 3, {{0, 100}, {401, 100}}},
      {25, Kind::Line, 1, 3, {{0, 100}, {401, 100}}},
      {2, Kind::Line, 3, 2, {{0, 100}, {1, 100}}},     // dots: the first one pixel long
      {11, Kind::Line, 6, 2, {{-10, 100}, {10, 100}}}, // crosses: two lines each
      {8, Kind::Figure, 3, 8, {{0, 77}, {1, 67}}},     // down arrows over the high
      {12, Kind::Figure, 3, 8, {{0, 77}, {1, 67}}},
      {15, Kind::Figure, 3, 8, {{0, 77}, {1, 67}}},
      {7, Kind::Figure, 3, 8, {{0, 123}, {1, 133}}},   // up arrows under the low
      {13, Kind::Figure, 3, 8, {{0, 123}, {1, 133}}},
      {14, Kind::Figure, 3, 8, {{0, 123}, {1, 133}}},
      {16, Kind::Figure, 3, 5, {{0, 77}, {-3, 74}}},   // diamond over the high
      {17, Kind::Figure, 3, 5, {{0, 123}, {-3, 126}}}, // diamond under the low
  };
  for (const Case& c : cases) {
    Security* s = nullptr;
    DataArray* a = seriesOf({50, 50, 50}, &s);
    auto chart = chartOf({s});
    auto* composite = new CompositePlot;
    composite->setSecurity(s);
    auto* p = new ArrayPlot(a, RGB(0, 0, 255), 0, 1, 0, 0, nullptr);
    p->style = c.style;
    composite->addPlot(p);
    paneOf(*chart, composite, 400, 200);
    composite->setVerticalRange(0.0f, 100.0f);
    const auto steps = stepsOfKind(drawn(*composite, s->recordDate(0), 3), c.kind);
    ASSERT_EQ(steps.size(), c.steps) << c.style;
    const MetaStep& first = steps[0];
    ASSERT_EQ(first.points.size(), c.points) << c.style;
    const size_t second = c.kind == Kind::Figure ? 3 : c.points == 3 ? 2 : 1;
    EXPECT_EQ(first.points[0].x, c.at[0].x) << c.style;
    EXPECT_EQ(first.points[0].y, c.at[0].y) << c.style;
    EXPECT_EQ(first.points[second].x, c.at[1].x) << c.style;
    EXPECT_EQ(first.points[second].y, c.at[1].y) << c.style;
    if (c.kind == Kind::Figure) {
      EXPECT_EQ(first.shape, MetaStep::Shape::Polygon) << c.style;
    }
  }
}

TEST_F(ArrayPlotTest, SquaresAndBlankStyles) {
  Security* s = nullptr;
  DataArray* a = seriesOf({50, 50, 50}, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 10);
  // Hollow: the pen's outline of a 6 x 6 square from (x, y), no brush.
  const auto frames = stepsOfKind(drawn(*p, s->recordDate(0), 3), Kind::Figure);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].shape, MetaStep::Shape::Rect);
  EXPECT_TRUE(frames[1].brushNull);
  EXPECT_EQ(frames[1].rect.left, 201);
  EXPECT_EQ(frames[1].rect.top, 100);
  EXPECT_EQ(frames[1].rect.right - frames[1].rect.left, 6);
  EXPECT_EQ(frames[1].rect.bottom - frames[1].rect.top, 6);
  for (int32_t style : {18, 19}) {
    p->style = style;
    EXPECT_EQ(drawingSteps(drawn(*p, s->recordDate(0), 3)), 0u) << style;
  }
}

TEST_F(ArrayPlotTest, OneBarInViewSitsAtTheLeftEdge) {
  Security* s = nullptr;
  DataArray* a = seriesOf({10, 20, 30}, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 10);
  struct Case {
    int32_t style, form;
    Kind kind;
  } cases[] = {{10, 0, Kind::Figure}, {0, 1, Kind::Line}, {2, 0, Kind::Line}};
  for (const Case& c : cases) {
    p->style = c.style;
    p->lineForm = c.form;
    const auto steps = stepsOfKind(drawn(*p, s->recordDate(1), 1), c.kind);
    ASSERT_EQ(steps.size(), 1u) << c.style;
    const int32_t x = c.kind == Kind::Figure ? steps[0].rect.left : steps[0].points[0].x;
    EXPECT_EQ(x, 0) << c.style;
  }
}

TEST_F(ArrayPlotTest, GapsAreJoinedOnlyByThePolyline) {
  Security* s = nullptr;
  DataArray* a = seriesOf({10, kGap, 30, 40}, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 0);
  // 4 bars in 400 px: 0, 134, 267, 401; the gap is the column at 134.
  struct Case {
    int32_t style, form;
    Kind kind;
    size_t steps;
  } cases[] = {{0, 0, Kind::Line, 1}, {2, 0, Kind::Line, 3}, {10, 0, Kind::Figure, 3}, {0, 1, Kind::Line, 3}};
  for (const Case& c : cases) {
    p->style = c.style;
    p->lineForm = c.form;
    const auto steps = stepsOfKind(drawn(*p, s->recordDate(0), 4), c.kind);
    ASSERT_EQ(steps.size(), c.steps) << c.style << "/" << c.form;
    std::set<int> xs;
    for (const MetaStep& m : steps) {
      if (c.kind == Kind::Figure) xs.insert(m.rect.left);
      else if (c.style == 2) xs.insert(m.points[0].x);  // a dot's start
      else for (const POINT& q : m.points) xs.insert(q.x);
    }
    EXPECT_EQ(xs, (std::set<int>{0, 267, 401})) << c.style << "/" << c.form;
  }
  p->style = 0;
  p->lineForm = 0;
  EXPECT_EQ(stepsOfKind(drawn(*p, s->recordDate(0), 4), Kind::Line)[0].points.size(), 3u);  // 10 -> 30 directly
}

TEST_F(ArrayPlotTest, AtMostOnePointAndOneBarPerColumn) {
  std::vector<float> values;
  for (int i = 0; i < 2000; ++i) values.push_back(float(20 + i % 50));
  Security* s = nullptr;
  DataArray* a = seriesOf(values, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 0);
  // A polyline of 2,000 records is one line of at most width + 2 points,
  // one per column, drawn to the last column.
  const auto lines = stepsOfKind(drawn(*p, s->recordDate(0), 2000), Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  const auto& pts = lines[0].points;
  EXPECT_LE(pts.size(), 402u);
  EXPECT_GT(pts.size(), 390u);
  std::set<int> xs;
  for (const POINT& q : pts) xs.insert(q.x);
  EXPECT_EQ(xs.size(), pts.size());
  EXPECT_EQ(pts.back().x, 401);
  // Histogram bars: one per column too.
  p->lineForm = 1;
  const auto bars = stepsOfKind(drawn(*p, s->recordDate(0), 2000), Kind::Line, 2);
  std::set<int> barXs;
  for (const MetaStep& m : bars) barXs.insert(m.points[0].x);
  EXPECT_EQ(barXs.size(), bars.size());
  EXPECT_LE(bars.size(), 402u);
  // Markers are drawn for every record.
  p->lineForm = 0;
  p->style = 10;
  EXPECT_EQ(stepsOfKind(drawn(*p, s->recordDate(0), 2000), Kind::Figure).size(), 2000u);
}

TEST_F(ArrayPlotTest, SemiLogValuesAtOrBelowOneLieOnTheBottomLine) {
  Security* s = nullptr;
  DataArray* a = seriesOf({0.5f, 1.0f, 50.0f}, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 0, 0, 0.5f, 100.0f);
  p->getGraphWindow()->scaleType = 1;
  const auto lines = stepsOfKind(drawn(*p, s->recordDate(0), 3), Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 3u);
  EXPECT_EQ(lines[0].points[0].y, 200);
  EXPECT_EQ(lines[0].points[1].y, 200);
  EXPECT_EQ(lines[0].points[2].y, int(200.0f - std::log(50.0f) * 200.0f / std::log(100.0f)));
}

TEST_F(ArrayPlotTest, ANegativeMinimumPutsTheBaselineAtZero) {
  Security* s = nullptr;
  DataArray* a = seriesOf({20, -30}, &s);
  auto chart = chartOf({s});
  // [-50, 50] over 200 px: 2 px a unit, 0 at y 100.
  ArrayPlot* p = plotIn(*chart, a, 0, 1, -50.0f, 50.0f);
  const auto bars = stepsOfKind(drawn(*p, s->recordDate(0), 2), Kind::Line, 2);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].points[0].y, 100);
  EXPECT_EQ(bars[0].points[1].y, 60);   // 20 up from the baseline
  EXPECT_EQ(bars[1].points[0].y, 100);
  EXPECT_EQ(bars[1].points[1].y, 160);  // 30 down from it
  // Without a negative minimum the bars stand on the bottom edge.
  p->rangeLow = 0.0f;
  p->rangeHigh = 100.0f;
  EXPECT_EQ(stepsOfKind(drawn(*p, s->recordDate(0), 2), Kind::Line, 2)[0].points[0].y, 200);
}

TEST_F(ArrayPlotTest, RangesWidenFlatDataThenByOnePercent) {
  struct Case {
    std::vector<float> values;
    float low, high;
  } cases[] = {
      {{5, 5, 5}, 4.99f - 0.0002f, 5.01f + 0.0002f},
      {{10, kGap, 110}, 9.0f, 111.0f},
  };
  for (const Case& c : cases) {
    Security* s = nullptr;
    DataArray* a = seriesOf(c.values, &s);
    auto chart = chartOf({s});
    ArrayPlot* p = plotIn(*chart, a, 0);
    p->getGraphWindow()->rangeMode = 2;
    float low = 0.0f, high = 0.0f;
    ASSERT_TRUE(p->getDataRange(&low, &high));
    EXPECT_NEAR(low, c.low, 1e-4);
    EXPECT_NEAR(high, c.high, 1e-4);
    const Date first = s->recordDate(0);
    ASSERT_TRUE(p->getViewRange(&low, &high, &first, 3));
    EXPECT_NEAR(low, c.low, 1e-4);
    EXPECT_NEAR(high, c.high, 1e-4);
  }
}

TEST_F(ArrayPlotTest, BlankMarkerStylesStillScaleByHighsAndLows) {
  Security* s = nullptr;
  DataArray* a = seriesOf({50, 60, 70}, &s);  // highs 60..80, lows 40..60
  auto chart = chartOf({s});
  auto* composite = new CompositePlot;
  composite->setSecurity(s);
  auto* p = new ArrayPlot(a, RGB(0, 0, 255), 0, 1, 0, 0, nullptr);
  composite->addPlot(p);
  GraphWindow* g = paneOf(*chart, composite, 400, 200);
  g->rangeMode = 2;
  for (int32_t style : {18, 19}) {
    p->style = style;
    EXPECT_EQ(drawingSteps(drawn(*composite, s->recordDate(0), 3)), 0u) << style;
    // The marks' 13 px at 96 dpi over 200 px of the range 40..80.
    const float margin = 13.0f * 40.0f / 200.0f;
    float low = 0.0f, high = 0.0f;
    ASSERT_TRUE(p->getDataRange(&low, &high)) << style;
    EXPECT_NEAR(low, 40.0f - margin, 1e-3) << style;
    EXPECT_NEAR(high, 80.0f + margin, 1e-3) << style;
    const Date second = s->recordDate(1);
    ASSERT_TRUE(p->getViewRange(&low, &high, &second, 1)) << style;
    EXPECT_NEAR(low, 50.0f - 13.0f * 20.0f / 200.0f, 1e-3) << style;
    EXPECT_NEAR(high, 70.0f + 13.0f * 20.0f / 200.0f, 1e-3) << style;
  }
}

TEST_F(ArrayPlotTest, DataTextDropsTrailingZeros) {
  Security* s = nullptr;
  DataArray* a = seriesOf({2.5f, 3.0f, 0.00001f, kGap}, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 0);
  const std::string label = "  " + app::idText(ArrayPlot::kValueLabelId);
  struct Case {
    int record;
    const char* shown;
  } cases[] = {{0, "\t2.5"}, {1, "\t3"}, {2, "\t0"}, {3, "\t N/A"}};
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    VRectangle after;
    for (const MetaStep& step : recordDrawing([&](VPort& port, VRectangle& area) {
           EXPECT_TRUE(p->drawDataText(&port, &area, s->recordDate(c.record), 4, 0, 16, 0));
           after = area;
         }))
      if (!step.text.empty()) texts.push_back(step.text);
    ASSERT_EQ(texts.size(), 2u) << c.record;
    EXPECT_EQ(texts[0], app::idText(ArrayPlot::kDefaultNameId)) << c.record;
    EXPECT_EQ(texts[1], label + c.shown) << c.record;
    EXPECT_EQ(after.y(), 2 * 16) << c.record;
  }
}

TEST_F(ArrayPlotTest, HitBandsAreTenPixelsWide) {
  Security* s = nullptr;
  DataArray* a = seriesOf({50, 50, 50, 50, 50}, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 0);
  GraphWindow* g = p->getGraphWindow();
  g->firstDate = s->recordDate(0);
  g->barCount = 5;
  VRectangle area(0, 0, 400, 200);
  // 50 sits at y 100; 10 px is 5 units.
  struct Case {
    int32_t form, y;
    bool hit;
  } cases[] = {{0, 100, true}, {0, 91, true}, {0, 109, true}, {0, 85, false}, {0, 115, false},
               {1, 190, true},  // a bar reaches down to 0
               {1, 85, false}};
  for (const Case& c : cases) {
    p->lineForm = c.form;
    Plot* hit = p->hitTest(200, c.y, 0, nullptr, &area, s->recordDate(0), 5, 1.0f);
    EXPECT_EQ(hit == p, c.hit) << c.form << " at " << c.y;
    EXPECT_EQ(p->selected != 0, c.hit) << c.form << " at " << c.y;
  }
}

TEST_F(ArrayPlotTest, MissingValuesStayOutOfTheHitBand) {
  // An indicator's first two bars have no result yet; 50 sits at y 100.
  constexpr float kNoResult = -32081.0f;
  for (float missing : {kNoResult, kGap}) {
    Security* s = nullptr;
    DataArray* a = seriesOf({missing, missing, 50, 50, 50}, &s);
    auto chart = chartOf({s});
    ArrayPlot* p = plotIn(*chart, a, 0);
    VRectangle area(0, 0, 400, 200);
    struct Case {
      int32_t form, x, y;
      bool hit;
    } cases[] = {{0, 200, 100, true},   // on the line beside the missing value
                 {0, 200, 190, false},  // far below it
                 {0, 200, 115, false},
                 {0, 0, 100, false},  // the missing value and its missing neighbour
                 {0, 0, 190, false},
                 {1, 200, 190, true},  // a histogram bar still reaches down to 0
                 {1, 0, 190, false}};
    for (const Case& c : cases) {
      p->lineForm = c.form;
      p->selected = 1;
      Plot* hit = p->hitTest(c.x, c.y, 0, nullptr, &area, s->recordDate(0), 5, 1.0f);
      EXPECT_EQ(hit == p, c.hit) << missing << " form " << c.form << " at " << c.x << "," << c.y;
      EXPECT_EQ(p->selected != 0, c.hit) << missing << " form " << c.form << " at " << c.x << "," << c.y;
    }
  }
}

TEST_F(ArrayPlotTest, SelectionMarksOnEveryTenthBarOrEveryMarker) {
  std::vector<float> values(30, 50.0f);
  Security* s = nullptr;
  DataArray* a = seriesOf(values, &s);
  auto chart = chartOf({s});
  ArrayPlot* p = plotIn(*chart, a, 0);
  struct Case {
    int32_t style, form;
    size_t marks;
    int size, top;  // of the first mark
  } cases[] = {{0, 0, 10, 6, 97}, {10, 0, 30, 5, 98}, {0, 1, 10, 6, 103}};
  for (const Case& c : cases) {
    p->style = c.style;
    p->lineForm = c.form;
    const auto fills = stepsOfKind(recordDrawing([&](VPort& port, VRectangle& area) {
                                     EXPECT_TRUE(p->drawSelectionMarks(&port, &area, s->recordDate(0), 30, 1.0f));
                                   }),
                                   Kind::Figure);
    ASSERT_EQ(fills.size(), c.marks) << c.style;
    EXPECT_EQ(fills[0].rect.right - fills[0].rect.left - 1, c.size) << c.style;  // a pen-less fill's box
    EXPECT_EQ(fills[0].rect.top, c.top) << c.style;
    EXPECT_EQ(fills[0].rop2, 10) << c.style;  // not-xor: drawn twice, gone
  }
}

TEST_F(ArrayPlotTest, SeriesHandOverAndTheLastValue) {
  Security* s = nullptr;
  DataArray* a = seriesOf({1, 2, 3}, &s);
  ArrayPlot p(a, 0, 0, 1, 0, 1, nullptr);
  EXPECT_EQ(p.recordCount, 3);
  EXPECT_EQ(p.startDate.value, s->recordDate(0).value);
  p.invalidateLastBar();
  EXPECT_EQ(p.valueAt(2), -32081.0f);
  EXPECT_EQ(p.valueAt(3), kGap);  // past the storage
  DataArray* b = seriesOf({4, 5});
  EXPECT_EQ(p.setDataArray(b), a);
  delete a;
  EXPECT_EQ(p.recordCount, 2);
  EXPECT_EQ(p.valueAt(1), 5.0f);
}

TEST_F(ArrayPlotTest, RoundTripsItsRecord) {
  const VString name("RSI");
  struct Case {
    int32_t style, scaleMode, form, scaleModeBack;
    const VString* name;
  } cases[] = {{0, 2, 1, 2, &name}, {12, 2, 0, 1, nullptr}, {12, 0, 0, 0, nullptr}};
  for (const Case& c : cases) {
    ArrayPlot p(nullptr, RGB(1, 2, 3), 2, 3, RGB(4, 5, 6), c.form, c.name);
    p.style = c.style;
    p.scaleMode = c.scaleMode;
    ArrayPlot back;
    ASSERT_TRUE(readBack(p, back));
    EXPECT_EQ(back.lineForm, c.form);
    EXPECT_EQ(back.defaultName, c.name ? 0 : 1);
    EXPECT_STREQ(back.name.gets(), c.name ? "RSI" : app::idText(ArrayPlot::kDefaultNameId).c_str());
    EXPECT_EQ(back.scaleMode, c.scaleModeBack) << c.style;  // old marker series follow no more
    EXPECT_EQ(back.getDataArray(), nullptr);
  }
}

}  // namespace
