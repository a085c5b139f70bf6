// The price plot: bars with their ticks, candles, the close line of
// close-only data, the column rule, titles, hit bands, selection marks,
// ranges and the line's changedFrom, checked through the recording port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "chart/plot_kit.h"
#include "chart/price.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/window_image.h"
#include "shell/msgbox.h"

namespace {

using namespace charttest;
using platform::gdi::MetaStep;

class PriceTest : public PaneTest {
 protected:
  // n rising records with open below close.
  Security* rising(int n) {
    std::vector<Bar> bars;
    for (int i = 0; i < n; ++i) {
      const float c = 50.0f + float(i % 20);
      bars.push_back({c, c + 2.0f, c - 2.0f, c - 1.0f});
    }
    return securityOf(bars);
  }
  // The plot in a pane over its security, range [low, high].
  Price* priceIn(Chart& chart, Security* s, float low, float high, int32_t style = 1) {
    auto* p = new Price(s, RGB(0, 0, 255), 0, 1, ~RGB(0, 0, 255) & 0xFFFFFF);
    p->style = style;
    paneOf(chart, p, 400, 200);
    p->rangeLow = low;
    p->rangeHigh = high;
    return p;
  }
  template <class F>
  static std::vector<MetaStep> recorded(F&& drawing) {
    return recordDrawing(std::forward<F>(drawing));
  }
  static std::vector<MetaStep> drawn(Price& p, const Date& first, int32_t bars) {
    return recorded([&](VPort& port, VRectangle& area) { EXPECT_TRUE(p.draw(&port, &area, first, bars, 1.0f)); });
  }
  // Horizontal lines: their signed lengths (right positive).
  static std::multiset<int> ticks(const std::vector<MetaStep>& steps) {
    std::multiset<int> out;
    for (const MetaStep& s : steps)
      if (s.kind == MetaStep::Kind::Line && s.points.size() == 2 && s.points[0].y == s.points[1].y)
        out.insert(int(s.points[1].x - s.points[0].x));
    return out;
  }
  static std::vector<MetaStep> ofKind(const std::vector<MetaStep>& steps, MetaStep::Kind k, size_t points = 0) {
    return stepsOfKind(steps, k, points);
  }
};

TEST_F(PriceTest, TicksFollowTheBarSpacing) {
  Security* s = rising(300);
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 40.0f, 80.0f);
  struct Case {
    int32_t bars;
    int tick;
    bool opens;
  } cases[] = {{50, 3, true}, {100, 2, false}, {200, 1, false}};
  for (const Case& c : cases) {
    const std::multiset<int> t = ticks(drawn(*p, s->recordDate(0), c.bars));
    EXPECT_EQ(t.count(c.tick), size_t(c.bars)) << c.bars;
    EXPECT_EQ(t.count(-c.tick), c.opens ? size_t(c.bars) : 0u) << c.bars;
    EXPECT_EQ(t.size(), size_t(c.opens ? 2 * c.bars : c.bars)) << c.bars;
  }
}

TEST_F(PriceTest, CloseOnlyDataDrawsACloseLineWhateverTheStyle) {
  std::vector<Bar> flat;
  for (int i = 0; i < 30; ++i) flat.push_back({float(40 + i), float(40 + i), float(40 + i), float(40 + i)});
  Security* daily = securityOf(flat);
  Security* ticksOnly = keep(build(Kind::Ticks));
  for (Security* s : {daily, ticksOnly}) {
    auto chart = chartOf({s});
    for (int32_t style : {0, 1, 3}) {
      Price* p = priceIn(*chart, s, 0.0f, 200.0f, style);
      const auto steps = drawn(*p, s->recordDate(0), 30);
      const auto lines = ofKind(steps, MetaStep::Kind::Line);
      ASSERT_EQ(lines.size(), 1u) << style;
      EXPECT_EQ(lines[0].points.size(), 30u) << style;
      EXPECT_EQ(lines[0].points[5].y, int(200.0f - s->closeAt(5) * 1.0f)) << style;
      EXPECT_EQ(p->style, style);
    }
  }
}

TEST_F(PriceTest, CandlesAreHollowWhenRisingAndTakeThePreviousCloseWithoutAnOpen) {
  // rising (open 50 -> close 60), falling (60 -> 52), no open after a close of 52 (-> 58: rising)
  Security* s = securityOf({{50, 61, 49, 50}, {60, 61, 49, 50}, {52, 61, 49, 60}, {58, 61, 49, -32080.0f}});
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 0.0f, 100.0f, 0);
  const auto steps = drawn(*p, s->recordDate(0), 20);
  // The first record has no body; the rising ones are filled with the
  // pane's background and framed, the falling one filled with the colour.
  std::vector<MetaStep> bodies, filled;
  for (const MetaStep& f : ofKind(steps, MetaStep::Kind::Figure))
    (f.brushColor == RGB(0, 0, 255) ? filled : bodies).push_back(f);
  ASSERT_EQ(bodies.size(), 2u);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_FALSE(bodies[0].penNull);
  EXPECT_EQ(bodies[0].rect.top, 200 - 120);     // close 60
  EXPECT_EQ(bodies[0].rect.bottom, 200 - 100);  // open 50
  EXPECT_EQ(filled[0].rect.top, 200 - 120);     // open 60
  // A fill without a pen is recorded one pixel larger to cover the same pixels.
  EXPECT_EQ(filled[0].rect.bottom - 1, 200 - 104);  // close 52
  EXPECT_EQ(bodies[1].rect.top, 200 - 116);     // close 58
  EXPECT_EQ(bodies[1].rect.bottom, 200 - 104);  // the previous close, 52
}

TEST_F(PriceTest, ASecondRecordInAColumnIsDrawnOnlyWhenItExtendsTheBar) {
  // 2,000 records in 400 px: records 0 to 2 share column 0, whose bar runs
  // over [48, 52] unless a case changes records 1 and 2.
  constexpr float M = -32080.0f;
  struct Case {
    const char* what;
    Bar second, third;
    float low, high;  // of the column's one bar
  } cases[] = {{"alike", {50, 52, 48, 50}, {50, 52, 48, 50}, 48, 52},
               {"inside adds nothing", {50, 51, 49, 50}, {50, 52, 48, 50}, 48, 52},
               {"above extends", {50, 51, 49, 50}, {50, 55, 49, 50}, 48, 55},
               {"below extends", {50, 52, 45, 50}, {50, 51, 49, 50}, 45, 52},
               {"both ways", {50, 56, 49, 50}, {50, 51, 44, 50}, 44, 56},
               {"without a range", {50, M, M, 50}, {50, 51, 49, 50}, 48, 52}};
  for (const Case& c : cases) {
    std::vector<Bar> bars(2000, {50, 52, 48, 50});
    bars[1] = c.second;
    bars[2] = c.third;
    Security* s = securityOf(bars);
    auto chart = chartOf({s});
    Price* p = priceIn(*chart, s, 0.0f, 100.0f);
    GraphWindow* g = p->getGraphWindow();
    for (int32_t scaleType : {0, 1}) {
      g->scaleType = scaleType;
      auto y = [&](float v) {
        // The range's low, 0, plots at 0 on both scales.
        const auto plotted = [&](float w) { return scaleType ? std::log(w) : w; };
        return int32_t(200.0f - plotted(v) * (200.0f / plotted(100.0f)));
      };
      const auto verticals = ofKind(drawn(*p, s->recordDate(0), 2000), MetaStep::Kind::Line, 2);
      std::vector<MetaStep> first;
      for (const MetaStep& v : verticals)
        if (v.points[0].x == 0 && v.points[0].y != v.points[1].y) first.push_back(v);
      ASSERT_EQ(first.size(), 1u) << c.what << " " << scaleType;
      EXPECT_EQ(first[0].points[0].y, y(c.low)) << c.what << " " << scaleType;
      EXPECT_EQ(first[0].points[1].y, y(c.high)) << c.what << " " << scaleType;
    }
    // On the pane: the column holds the colour from the high to the low
    // and nothing above or below (linear scale).
    g->scaleType = 0;
    windowstest::settle(host.hwnd());
    platform::fillClient(g->hwnd(), RECT{0, 0, 400, 200}, RGB(255, 255, 255));
    VPort port(g);
    ASSERT_TRUE(port.open());
    VRectangle area(0, 0, 400, 200);
    ASSERT_TRUE(p->draw(&port, &area, s->recordDate(0), 2000, 1.0f));
    port.close();
    std::string column, want;
    for (int32_t row = 80; row < 120; ++row) {
      column += platform::readPixel(g->hwnd(), 0, row) == RGB(0, 0, 255) ? '#' : '.';
      want += row > 200 - int32_t(2 * c.high) && row <= 200 - int32_t(2 * c.low) ? '#' : '.';
    }
    EXPECT_EQ(column, want) << c.what;
  }
}

TEST_F(PriceTest, LongTitlesNameTheBarKind) {
  struct Case {
    Kind kind;
    const char* ending;
  } cases[] = {{Kind::Minute5, "MIN5.SEC 5-Min Bars)"}, {Kind::Ticks, "TICKS.SEC Ticks)"}, {Kind::Daily, "DAILY.SEC D)"}};
  for (const Case& c : cases) {
    Security* s = keep(build(c.kind));
    Price p(s, 0, 0, 1, 0);
    const std::string title = p.getTitle(1).gets();
    EXPECT_TRUE(title.ends_with(c.ending)) << title;
    EXPECT_TRUE(title.starts_with("Price(")) << title;
    EXPECT_STREQ(p.getTitle(0).gets(), (std::string("(") + s->name.gets() + ")").c_str());
  }
  Security* tenTicks = keep(build(Kind::Ticks));
  tenTicks->barLength = 10;
  Price p(tenTicks, 0, 0, 1, 0);
  EXPECT_TRUE(std::string(p.getTitle(1).gets()).ends_with(" 10-Tick Bars)"));
}

TEST_F(PriceTest, RecalculateMarksTheSecondToLastCloseAsChanged) {
  Security* s = securityOf({{50, 51, 49, 50}, {51, 52, 50, 51}, {52, 53, 51, 52}, {-32080.0f, 53, 51, 52}});
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 0.0f, 100.0f, 6);
  EXPECT_TRUE(p->recalculate(nullptr, nullptr));
  EXPECT_EQ(p->changedFrom.value, s->recordDate(1).value);  // closes at 1 and 2; 3 has none
}

TEST_F(PriceTest, HitBandsOfBarsAndLines) {
  // The line next to a missing close: the band is the neighbours' closes
  // only, not down to the missing marker.
  Security* s = securityOf({{50, 52, 48, 50}, {-32080.0f, 52, 48, 50}, {50, 52, 48, 50}, {60, 62, 58, 60}});
  auto chart = chartOf({s});
  struct Case {
    int32_t style;
    float value;
    bool hit;
  } cases[] = {{1, 50.0f, true}, {1, 53.5f, true}, {1, 40.0f, false}, {6, 50.0f, true}, {6, 10.0f, false}};
  for (const Case& c : cases) {
    Price* p = priceIn(*chart, s, 0.0f, 100.0f, c.style);
    GraphWindow* g = p->getGraphWindow();
    g->firstDate = s->recordDate(0);
    g->barCount = 4;
    g->rangeLow = 0.0f;
    g->rangeHigh = 100.0f;
    int32_t x = 0, y = 0;
    g->toPixel(s->recordDate(1), c.value, x, y, p);
    VRectangle area(0, 0, 400, 200);
    EXPECT_EQ(p->hitTest(x, y, 0, nullptr, &area, g->firstDate, 4, 1.0f) == p, c.hit) << c.style << " " << c.value;
    EXPECT_EQ(p->selected != 0, c.hit);
  }
}

TEST_F(PriceTest, SelectionMarksAreDrawnNotXorOnEveryTenthBar) {
  Security* s = rising(100);
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 40.0f, 80.0f);
  const auto steps = recorded([&](VPort& port, VRectangle& area) {
    EXPECT_TRUE(p->drawSelectionMarks(&port, &area, s->recordDate(0), 100, 1.0f));
    EXPECT_EQ(port.rule(), 13);
  });
  const auto squares = ofKind(steps, MetaStep::Kind::Figure);
  ASSERT_EQ(squares.size(), 10u);
  EXPECT_EQ(squares[0].rop2, 10);
  EXPECT_EQ(squares[0].rect.right - squares[0].rect.left - 1, 6);  // a pen-less fill's box
  EXPECT_EQ(p->marksShown, 1);
}

TEST_F(PriceTest, RangesWidenByOnePercent) {
  Security* s = securityOf({{50, 60, 40, 50}, {50, 110, 10, 50}, {50, 70, 30, 50}});
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 0.0f, 100.0f);
  p->getGraphWindow()->rangeMode = 2;
  float low = 0.0f, high = 0.0f;
  ASSERT_TRUE(p->getDataRange(&low, &high));
  EXPECT_FLOAT_EQ(low, 10.0f - 1.0f);
  EXPECT_FLOAT_EQ(high, 110.0f + 1.0f);
  const Date third = s->recordDate(2);
  ASSERT_TRUE(p->getViewRange(&low, &high, &third, 1));
  EXPECT_FLOAT_EQ(low, 30.0f - 0.4f);
  EXPECT_FLOAT_EQ(high, 70.0f + 0.4f);
  // Every bar from the third on, asked for as the largest count.
  low = high = 0.0f;
  ASSERT_TRUE(p->getViewRange(&low, &high, &third, INT32_MAX));
  EXPECT_FLOAT_EQ(low, 30.0f - 0.4f);
  EXPECT_FLOAT_EQ(high, 70.0f + 0.4f);
}

TEST_F(PriceTest, RoundTripsItsRecord) {
  Security* s = rising(10);
  Price p(s, RGB(1, 2, 3), 2, 3, RGB(4, 5, 6));
  p.style = 0;
  Price back;
  ASSERT_TRUE(readBack(p, back));
  Price* q = &back;
  EXPECT_EQ(q->style, 0);
  EXPECT_EQ(q->color, RGB(1, 2, 3));
  EXPECT_EQ(q->lineWidth, 3);
  EXPECT_EQ(q->getDescriptionId(), 50192);
}

TEST_F(PriceTest, ALongCloseLineReachesTheLastColumn) {
  std::vector<Bar> bars;
  for (int i = 0; i < 2000; ++i) bars.push_back({float(40 + i % 7), -32080.0f, -32080.0f, -32080.0f});
  bars[1000].close = -32080.0f;  // bridged
  Security* s = securityOf(bars);
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 0.0f, 100.0f, 1);  // no highs or lows: a close line
  const auto lines = ofKind(drawn(*p, s->recordDate(0), 2000), MetaStep::Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points.size(), 1999u);
  EXPECT_EQ(lines[0].points.back().x, 401);  // (width + 1) / (bars - 1) apart
}

TEST_F(PriceTest, DataTextShowsTheRecordOrNotAvailable) {
  Security* s = securityOf({{50.5f, 52, 48, -32080.0f}, {51, 53, 49, 50}});
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 0.0f, 100.0f);
  std::vector<std::string> texts;
  VRectangle after;
  for (const MetaStep& step : recorded([&](VPort& port, VRectangle& area) {
         EXPECT_TRUE(p->drawDataText(&port, &area, s->recordDate(0), 2, 0, 16, 0));
         after = area;
       }))
    if (!step.text.empty()) texts.push_back(step.text);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_TRUE(texts[0].ends_with("(Acme D)")) << texts[0];
  EXPECT_EQ(texts[1], "  " + app::idText(979) + "\t52");
  EXPECT_EQ(texts[3], "  " + app::idText(978) + "\t50.5");
  EXPECT_EQ(texts[4], "  " + app::idText(981) + "\t N/A");
  EXPECT_EQ(after.y(), 5 * 16);  // the next plot writes below
}

TEST_F(PriceTest, CandlesOnThePanesBackingImage) {
  // rising (hollow), falling (filled), at 20 bars over a 400 x 200 pane
  Security* s = securityOf({{50, 61, 39, 50}, {60, 61, 39, 45}, {45, 61, 39, 60}});
  auto chart = chartOf({s});
  Price* p = priceIn(*chart, s, 0.0f, 100.0f, 0);
  GraphWindow* g = p->getGraphWindow();
  windowstest::settle(host.hwnd());
  VPort port(g);
  ASSERT_TRUE(port.open());
  VRectangle area(0, 0, 400, 200);
  ASSERT_TRUE(p->draw(&port, &area, s->recordDate(0), 20, 1.0f));
  port.close();
  const COLORREF blue = RGB(0, 0, 255);
  const int32_t x1 = int32_t(std::trunc(401.0f / 19.0f + 0.5f)), x2 = int32_t(std::trunc(2 * 401.0f / 19.0f + 0.5f));
  struct Case {
    int x, y;
    COLORREF want;
  } cases[] = {
      {x1, 79, blue},                  // the high-low line above the body
      {x1 - 8, 200 - 2 * 52, blue},    // the rising body's left frame
      {x1 - 4, 200 - 2 * 52, g->getBackgroundBrush().foreground()},  // its hollow inside
      {x2 - 4, 200 - 2 * 52, blue},    // the falling body, filled
  };
  for (const Case& c : cases) EXPECT_EQ(platform::readPixel(g->hwnd(), c.x, c.y), c.want) << c.x << "," << c.y;
}

}  // namespace
