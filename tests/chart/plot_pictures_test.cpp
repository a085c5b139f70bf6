// Pictures of panes of a chart from the test kit's daily security, kept as
// artifacts: the volume histogram of a new price-and-volume chart, and a
// price pane with an overlay and buy and sell markers. The test places the
// panes and draws their plots into them; each picture must hold every
// plot's colour in the columns of its bars, the markers under and over
// their bars.
#include <gtest/gtest.h>

#include <cmath>

#include "calendar/dataarray.h"
#include "chart/chart_defaults.h"
#include "chart/graph.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "chart/securityplot.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

constexpr int32_t kBars = 200;
constexpr COLORREF kOverlay = RGB(255, 255, 0);
constexpr COLORREF kBuy = RGB(255, 0, 255);
constexpr COLORREF kSell = RGB(255, 128, 0);

class PlotPictures : public PaneTest {
 protected:
  // The chart's panes as its layout placed them, each graph window filling
  // its pane and showing the last 200 bars.
  void place(Chart& chart) {
    windowstest::settle(host.hwnd());
    first = security->recordDate(security->recordCount - kBars);
    for (size_t i = 0; i < chart.getGraphs().size(); ++i) {
      RECT c{0, 0, 0, 0};
      chart.getGraphs()[i]->getClientRel(c);
      GraphWindow* g = chart.getGraphWindows()[i];
      g->move(0, 0, c.right - c.left, c.bottom - c.top);
      g->firstDate = first;
      g->barCount = kBars;
      g->recomputeVerticalRange(0, true);
    }
    windowstest::settle(host.hwnd());  // the windows paint their background
  }
  // Draws every plot of the pane, in order, into its window.
  static void drawPane(GraphWindow* g, const Date& from) {
    VPort port(g);
    ASSERT_TRUE(port.open());
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    for (Plot* p : g->getPlots()) EXPECT_TRUE(p->draw(&port, &area, from, kBars, 1.0f));
    port.close();
  }
  // The pane's rectangle in the host's picture.
  RECT rectOf(GraphWindow* g) const {
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    POINT corners[2] = {{0, 0}, {c.right, c.bottom}};
    MapWindowPoints(g->hwnd(), host.hwnd(), corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  // The column of bar k inside the pane's rectangle.
  static RECT column(const RECT& pane, int k) {
    const float step = float(pane.right - pane.left + 1) / float(kBars - 1);
    const int x = pane.left + int(std::trunc(float(k) * step + 0.5f));
    return {x, pane.top, x + 1, pane.bottom};
  }
  // The first and last row of the colour in the column (-1 when none).
  static std::pair<int, int> rowsOf(const zevtest::Picture& p, const RECT& col, COLORREF c) {
    int top = -1, bottom = -1;
    for (int y = col.top; y < col.bottom; ++y)
      if (p.at(col.left, y) == c) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }

  Security* security = nullptr;
  Date first;
};

TEST_F(PlotPictures, AVolumeHistogram) {
  security = daily();
  auto chart = chartOf({security});
  // A new price-and-volume chart, built as chart kind 0 builds it.
  ASSERT_TRUE(chart->addPricePlot(security));
  const ::chart::ChartDefaults d = ::chart::currentDefaults();
  ASSERT_TRUE(chart->addPlotPane(new SecurityPlot(security, 'V', d.volumeColor, 0, 1, 1, ~d.volumeColor & 0xFFFFFF),
                                 1, 0, 0.25f));
  ASSERT_EQ(chart->getGraphWindows().size(), 2u);
  place(*chart);
  for (GraphWindow* g : chart->getGraphWindows()) drawPane(g, first);
  const zevtest::Picture p = zevtest::saveWindowPicture(host.hwnd(), "chart-volume-histogram");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const RECT price = rectOf(chart->getGraphWindows()[0]), volume = rectOf(chart->getGraphWindows()[1]);
  // The first bar in view is the lowest volume, barely above the edge.
  for (int k = 13; k < kBars; k += 13) {
    EXPECT_TRUE(zevtest::holds(p, column(price, k), d.priceColor, 1)) << "price bar " << k;
    // Volume rises through the view: every bar stands on the pane's bottom
    // and the last ones are the tallest.
    const auto [top, bottom] = rowsOf(p, column(volume, k), d.volumeColor);
    EXPECT_GE(top, volume.top) << "volume bar " << k;
    EXPECT_GE(bottom, volume.bottom - 2) << "volume bar " << k;
  }
  EXPECT_LT(rowsOf(p, column(volume, kBars - 1), d.volumeColor).first,
            rowsOf(p, column(volume, 13), d.volumeColor).first);
  EXPECT_EQ(p.count(d.volumeColor, &price), 0);  // the histogram stays in its pane
}

TEST_F(PlotPictures, AnOverlayWithMarkers) {
  security = daily();
  auto chart = chartOf({security});
  ASSERT_TRUE(chart->addPricePlot(security));
  // The overlay: the closes 2 lower, as a line; every 20th bar a buy mark
  // under the bar, every 20th from the 10th a sell mark over it.
  const int32_t n = security->recordCount, from = n - kBars;
  auto* lower = new DataArray(security, 'C');
  auto* buys = new DataArray(security, 'C');
  auto* sells = new DataArray(security, 'C');
  for (int32_t i = 0; i < n; ++i) {
    lower->putAt(i, security->closeAt(i) - 2.0f);
    buys->putAt(i, (i - from) % 20 == 0 ? security->closeAt(i) : MISSING_VALUE_FLOAT);
    sells->putAt(i, (i - from) % 20 == 10 ? security->closeAt(i) : MISSING_VALUE_FLOAT);
  }
  auto* composite = new CompositePlot;
  composite->setSecurity(security);
  composite->addPlot(new ArrayPlot(lower, kOverlay, 0, 1, 0, 0, nullptr));
  auto* buy = new MarkerPlot(buys, kBuy, 0, 1, kBuy, 0, nullptr);
  buy->style = 13;
  auto* sell = new MarkerPlot(sells, kSell, 0, 1, kSell, 0, nullptr);
  sell->style = 12;
  composite->addPlot(buy);
  composite->addPlot(sell);
  GraphWindow* g = chart->getGraphWindows()[0];
  ASSERT_TRUE(g->addPlot(composite, 1, 0));
  place(*chart);
  drawPane(g, first);
  const zevtest::Picture p = zevtest::saveWindowPicture(host.hwnd(), "chart-overlay-markers");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const RECT pane = rectOf(g);
  const COLORREF price = ::chart::currentDefaults().priceColor;
  // The last bar sits at width + 1, one column past the pane's edge, as the
  // bars are spaced (width + 1) / (bars - 1) apart.
  for (int k = 0; k < kBars - 1; ++k) {
    const RECT col = column(pane, k);
    const auto bar = rowsOf(p, col, price);
    ASSERT_GE(bar.first, 0) << "price bar " << k;
    if (k % 13 == 0) {
      EXPECT_TRUE(zevtest::holds(p, {col.left - 1, col.top, col.right + 1, col.bottom}, kOverlay, 1)) << k;
    }
    if (k % 20 == 0) {
      const auto mark = rowsOf(p, col, kBuy);
      ASSERT_GE(mark.first, 0) << "buy mark " << k;
      EXPECT_GT(mark.first, bar.second) << "buy mark " << k << " under its bar";
      EXPECT_LE(mark.second - bar.second, 16) << "buy mark " << k << " close to its bar";
    } else if (k % 20 == 10) {
      const auto mark = rowsOf(p, col, kSell);
      ASSERT_GE(mark.first, 0) << "sell mark " << k;
      EXPECT_LT(mark.second, bar.first) << "sell mark " << k << " over its bar";
      EXPECT_LE(bar.first - mark.first, 16) << "sell mark " << k << " close to its bar";
    }
  }
  // Markers only where there are signals.
  EXPECT_EQ(p.count(kBuy, nullptr) > 0 && p.count(kSell, nullptr) > 0, true);
  RECT quiet = column(pane, 5);
  quiet.left -= 2;
  quiet.right += 2;
  EXPECT_EQ(p.count(kBuy, &quiet) + p.count(kSell, &quiet), 0);
}

}  // namespace
