// Pictures of the formula plots in a chart, kept as artifacts: a price pane
// with a custom formula plot (two averages and an enter-long signal) and a
// moving average, and a pane whose average touches 0. The picture must show
// both members' colours, the arrow under the signal bar's low, the average
// down to 0 (no bridge over the zero), and selection marks drawn twice must
// leave the picture as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/plots/custom_plot.h"
#include "analysis/plots/movavg.h"
#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/chart_defaults.h"
#include "chart/graph.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

constexpr int32_t kBars = 200;
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kAverage = RGB(255, 0, 255);

class FormulaPlotPictures : public PaneTest {
 protected:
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
    windowstest::settle(host.hwnd());
  }
  static void drawPane(GraphWindow* g, const Date& from) {
    VPort port(g);
    ASSERT_TRUE(port.open());
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    for (Plot* p : g->getPlots()) EXPECT_TRUE(p->draw(&port, &area, from, kBars, 1.0f));
    port.close();
  }
  static void marks(GraphWindow* g, Plot* p, const Date& from) {
    VPort port(g);
    ASSERT_TRUE(port.open());
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    p->drawSelectionMarks(&port, &area, from, kBars, 1.0f);
    port.close();
  }
  RECT rectOf(GraphWindow* g) const {
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    POINT corners[2] = {{0, 0}, {c.right, c.bottom}};
    MapWindowPoints(g->hwnd(), host.hwnd(), corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  static RECT column(const RECT& pane, int k) {
    const float step = float(pane.right - pane.left + 1) / float(kBars - 1);
    const int x = pane.left + int(std::trunc(float(k) * step + 0.5f));
    return {x, pane.top, x + 1, pane.bottom};
  }
  static std::pair<int, int> rowsOf(const zevtest::Picture& p, const RECT& col, COLORREF c) {
    int top = -1, bottom = -1;
    for (int y = col.top; y < col.bottom; ++y)
      if (p.at(col.left, y) == c) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }
  // A custom plot of the lines, computed for the security.
  CustomPlot* formulaPlot(const std::vector<std::string>& lines, COLORREF colour) {
    VOrdCollect items, variables;
    for (const std::string& l : lines) {
      auto* item = new FormulaItem;
      item->text = l.c_str();
      items.add(item);
    }
    const VString name("Pictured");
    auto* plot = new CustomPlot(nullptr, security, nullptr, &name, &items, &variables, colour, 0, 0);
    items.freeContents();
    return plot;
  }

  Security* security = nullptr;
  Date first;
};

TEST_F(FormulaPlotPictures, MembersSignalsAndAverages) {
  IndicatorMacros::unloadTables();
  security = daily();
  const int32_t n = security->recordCount, from = n - kBars;
  auto chart = chartOf({security});
  ASSERT_TRUE(chart->addPricePlot(security));
  GraphWindow* pricePane = chart->getGraphWindows()[0];
  // The signal on bar 50 of the view.
  const std::string signal = "enterlong(recindex() = " + std::to_string(from + 50 + 1) + ")";
  CustomPlot* custom = formulaPlot({"mov(c, 10, s)", "mov(c, 30, s)", signal}, kRed);
  ASSERT_TRUE(custom->isValid());
  ASSERT_EQ(custom->memberCount(), 3u);
  ASSERT_TRUE(pricePane->addPlot(custom, 1, 0));
  Plot* price = pricePane->getPlots()[0];
  price->setColor(RGB(128, 128, 128), 0);  // grey bars: the members' colours stand out
  auto* average = new MovAvg(price, 'C', 'S', 20, RGB(255, 255, 0), 0, 1, 0, 0.0f, 0, 1);
  ASSERT_NE(average->dataArray(), nullptr);
  ASSERT_TRUE(pricePane->addPlot(average, 1, 0));
  // A second pane: a line that touches 0 on bar 120 and its 1-bar average.
  const int32_t zeroAt = from + 120;
  CustomPlot* vee = formulaPlot({"min(abs(recindex() - " + std::to_string(zeroAt + 1) + "), 3)"}, kGreen);
  ASSERT_TRUE(chart->addPlotPane(vee, 1, 0, 0.3f));
  GraphWindow* lowerPane = chart->getGraphWindows()[1];
  vee->setCurrentMember(vee->memberAt(0));
  auto* touching = new MovAvg(vee, 'S', 'S', 1, kAverage, 0, 1, 0, 0.0f, 0, 1);
  ASSERT_NE(touching->dataArray(), nullptr);
  EXPECT_EQ(touching->dataArray()->valueAt(zeroAt), 0.0f);
  ASSERT_TRUE(lowerPane->addPlot(touching, 1, 0));
  place(*chart);
  for (GraphWindow* g : chart->getGraphWindows()) drawPane(g, first);

  const zevtest::Picture p = zevtest::saveWindowPicture(host.hwnd(), "chart-formula-plots");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const RECT upper = rectOf(pricePane), lower = rectOf(lowerPane);
  EXPECT_TRUE(zevtest::holds(p, upper, kRed, 100));
  EXPECT_TRUE(zevtest::holds(p, upper, kGreen, 100));
  EXPECT_TRUE(zevtest::holds(p, upper, RGB(255, 255, 0), 100));
  // The arrow stands under the signal bar's low, close to it, and nowhere
  // else.
  const COLORREF priceColour = RGB(128, 128, 128);
  const RECT signalColumn = column(upper, 50);
  const auto bar = rowsOf(p, signalColumn, priceColour);
  const auto arrow = rowsOf(p, signalColumn, kBlue);
  ASSERT_GE(bar.first, 0);
  ASSERT_GE(arrow.first, 0);
  EXPECT_GT(arrow.first, bar.second);
  EXPECT_LE(arrow.first - bar.second, 8);
  RECT elsewhere = upper;
  elsewhere.left = column(upper, 60).left;
  EXPECT_EQ(p.count(kBlue, &elsewhere), 0);
  // The average goes down to 0 at bar 120: lower there than beside it.
  const int at = rowsOf(p, column(lower, 120), kAverage).second;
  const int before = rowsOf(p, column(lower, 117), kAverage).second;
  const int after = rowsOf(p, column(lower, 123), kAverage).second;
  ASSERT_GE(at, 0);
  EXPECT_GT(at, before + 5);
  EXPECT_GT(at, after + 5);

  // Selection marks drawn twice leave the picture as it was.
  marks(pricePane, average, first);
  const zevtest::Picture marked = zevtest::saveWindowPicture(host.hwnd(), "chart-formula-plots-marked");
  marks(pricePane, average, first);
  const zevtest::Picture unmarked = zevtest::saveWindowPicture(host.hwnd(), "chart-formula-plots-unmarked");
  ASSERT_EQ(unmarked.pixels.size(), p.pixels.size());
  EXPECT_NE(marked.pixels, p.pixels);
  EXPECT_EQ(unmarked.pixels, p.pixels);
}

}  // namespace
