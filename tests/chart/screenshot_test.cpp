// Pictures of a chart from the test kit: 200 daily bars as bars, as
// candles and as a close line, each in its pane with fine grids, kept as
// artifacts. The date axis's marks and the value labels' rows are placed
// by the test (every 20 bars, each month's first bar, every 5 points)
// until the axes lay themselves out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/plot_kit.h"
#include "chart/price.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

constexpr COLORREF kGridColour = RGB(128, 128, 128);
constexpr int kBars = 200, kFirst = 1000;

class ScreenshotTest : public PaneTest {
 protected:
  // The date axis's marks over the bars in view of g.
  void placeDateMarks(GraphWindow* g, Security* s) {
    axis.gridMarks.clear();
    axis.boundaryMarks.clear();
    for (int i = 0; i < kBars; ++i) {
      if (i % 20 == 10) axis.gridMarks.push_back(g->barX(i));
      const Date d = s->recordDate(kFirst + i), before = s->recordDate(kFirst + i - 1);
      if (d.month() != before.month()) axis.boundaryMarks.push_back(g->barX(i));
    }
  }
  static void placeValueRows(GraphWindow* g) {
    float hi = 0.0f, lo = 0.0f;
    g->getVerticalRange(&hi, &lo);
    g->valueLabelY.clear();
    for (float v = std::ceil(lo / 5.0f) * 5.0f; v < hi; v += 5.0f) {
      int32_t y = 0;
      g->valueToY(v, y, nullptr);
      g->valueLabelY.push_back(y);
    }
  }
  GraphWindow axis;
};

TEST_F(ScreenshotTest, TwoHundredDailyBarsAsBarsCandlesAndACloseLineWithFineGrids) {
  Security* s = daily();
  auto chart = chartOf({s});
  chart->dateAxis = &axis;
  chart->gridColor = kGridColour;
  chart->gridStyle = 1;
  struct Pane {
    const char* name;
    int32_t style;
    COLORREF colour;
    GraphWindow* g = nullptr;
    Price* price = nullptr;
  } panes[] = {{"chart-bars", 1, RGB(0, 255, 0)}, {"chart-candles", 0, RGB(255, 255, 0)},
               {"chart-close-line", 6, RGB(0, 255, 255)}};
  for (Pane& p : panes) {
    p.price = new Price(s, p.colour, 0, 1, ~p.colour & 0xFFFFFF);
    p.price->style = p.style;
    p.g = paneOf(*chart, p.price, 600, 120);
  }
  // The panes stacked as the chart's layout would stack them: each lays
  // out its caption strip and graph window.
  int top = 0;
  for (Pane& p : panes) {
    chart->layingOut = 1;
    p.g->getPane()->move(0, top, 600, 115);
    chart->layingOut = 0;
    top += 115;
    p.g->setVisibleRange(s->recordDate(kFirst), kBars);
    p.g->recomputeVerticalRange(0, true);
  }
  windowstest::settle(host.hwnd());
  for (Pane& p : panes) {
    SCOPED_TRACE(p.name);
    placeDateMarks(p.g, s);
    placeValueRows(p.g);
    ASSERT_FALSE(axis.gridMarks.empty());
    ASSERT_FALSE(axis.boundaryMarks.empty());
    p.g->setFullRepaint(1);
    p.g->invalidate(nullptr, false);
    windowstest::settle(p.g->hwnd());
    const zevtest::Picture pic = zevtest::saveWindowPicture(p.g->hwnd(), p.name);
    ASSERT_FALSE(pic.empty()) << pic.error;
    EXPECT_TRUE(zevtest::notBlank(pic, 0.02));
    // Every bar's column holds the plot's colour. The last bar sits one
    // pixel right of the drawing area (bars are spaced over its width plus
    // one), off the window.
    std::string missing;
    const int h = pic.height;
    for (int i = 0; i < kBars - 1; ++i) {
      int32_t x = 0, y = 0;
      const float v = s->closeAt(kFirst + i);
      p.g->toPixel(s->recordDate(kFirst + i), v, x, y, p.price);
      const RECT column{x - 1, 0, x + 2, h};
      if (pic.count(p.colour, &column) == 0) missing += std::to_string(i) + " ";
    }
    EXPECT_EQ(missing, "");
    // The fine grids: a dot every 4 pixels along a value row, between
    // the bars' columns where nothing covers it, and demarcation columns.
    EXPECT_GT(pic.count(kGridColour), 100);
    const int32_t boundary = axis.boundaryMarks.front();
    const RECT demarcation{boundary, 0, boundary + 2, h};
    EXPECT_GT(pic.count(kGridColour, &demarcation), h / 2);
  }
  const zevtest::Picture whole = zevtest::saveWindowPicture(host.hwnd(), "chart-three-panes");
  EXPECT_TRUE(zevtest::notBlank(whole));
  chart->dateAxis = nullptr;
}

}  // namespace
