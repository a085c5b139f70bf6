// Pictures of indicator plots in a chart, kept as artifacts: prices with
// standard-deviation bands over them, an RSI pane with its 70 and 30 lines,
// and a MACD pane.
#include <gtest/gtest.h>

#include <cmath>

#include "chart/arrayplot.h"
#include "chart/graph.h"
#include "chart/indicator_plot.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "studies/dialogs/indicator_services.h"
#include "studies/dialogs/plot_style.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

constexpr int32_t kBars = 200;
constexpr COLORREF kGrey = RGB(128, 128, 128);

class IndicatorPictures : public PaneTest {
 protected:
  // Each window is sized to its graph's rectangle, given the last 200 bars and a fresh value
  // range, and then its plots are drawn straight onto it. The security must hold at least kBars
  // records, since the first date is looked up that far before the end.
  void place(Chart& chart) {
    windowstest::settle(host.hwnd());
    first = security->recordDate(security->recordCount - kBars);
    // Graphs and graph windows are walked with one index, so entry i of one list must belong to
    // entry i of the other.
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
    for (GraphWindow* g : chart.getGraphWindows()) {
      VPort port(g);
      ASSERT_TRUE(port.open());
      RECT c{0, 0, 0, 0};
      g->getClientRel(c);
      VRectangle area(0, 0, c.right, c.bottom);
      for (Plot* p : g->getPlots()) p->draw(&port, &area, first, kBars, 1.0f);
      port.close();
    }
  }
  // The picture is taken of the host window, so a pane's corners have to be mapped into the host's
  // coordinates before pixels are looked up.
  RECT rectOf(GraphWindow* g) const {
    RECT c{0, 0, 0, 0};
    g->getClientRel(c);
    POINT corners[2] = {{0, 0}, {c.right, c.bottom}};
    MapWindowPoints(g->hwnd(), host.hwnd(), corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  static RECT column(const RECT& pane, int k) {
    // The bars are spread over the width plus one pixel with kBars - 1 gaps. A pane 397 pixels
    // wide gives 398 / 199 = 2 pixels per bar, so bar 40 is at int(80.5), 80 pixels from the left.
    const float step = float(pane.right - pane.left + 1) / float(kBars - 1);
    const int x = pane.left + int(std::trunc(float(k) * step + 0.5f));
    return {x, pane.top, x + 1, pane.bottom};
  }
  // Gives the first and the last row of the colour in the rectangle's left column, or -1 for both
  // when the colour is absent. Gaps between the two rows are not reported.
  static std::pair<int, int> rowsOf(const zevtest::Picture& p, const RECT& col, COLORREF c) {
    int top = -1, bottom = -1;
    for (int y = col.top; y < col.bottom; ++y)
      if (p.at(col.left, y) == c) {
        if (top < 0) top = y;
        bottom = y;
      }
    return {top, bottom};
  }
  IndicatorPlot* indicatorOf(int32_t kind, COLORREF c) {
    auto* p = new IndicatorPlot;
    p->indicatorKind = kind;
    p->setSecurity(security);
    // The colour comes before buildLines because the lines and their reference lines derive their
    // colours from it. The qualified name calls the composite's version directly, whatever the
    // indicator plot overrides.
    p->CompositePlot::setColor(c, 0);
    p->setDefaults(kind);
    EXPECT_EQ(p->buildLines(), 1);
    EXPECT_EQ(p->computeKind(nullptr, nullptr), 1);
    return p;
  }

  // Swinging prices: 600 bars of a wave with narrow bars.
  Security* swinging() {
    std::vector<Bar> bars;
    for (int i = 0; i < 600; ++i) {
      // Two waves are added, 5 and 0.3 high, so the closes stay between 44.7 and 55.3. The bars
      // span just 0.3 from low to high, which leaves room for bands to stand clear of them.
      const float c = 50.0f + 5.0f * std::sin(float(i) * 0.12f) + 0.3f * std::sin(float(i) * 1.7f);
      bars.push_back({c, c + 0.15f, c - 0.15f, c - 0.05f});
    }
    Security* s = securityOf(bars);
    s->loadFlags &= ~uint32_t(LOAD_RT_HISTORY | LOAD_RT_LIVE);
    return s;
  }

  chart::ScopedIndicatorServices services{&studies::indicatorServices()};
  Security* security = nullptr;
  Date first;
};

TEST_F(IndicatorPictures, PricesWithStandardDeviationBands) {
  security = swinging();
  auto chart = chartOf({security});
  ASSERT_TRUE(chart->addPricePlot(security));
  GraphWindow* pane = chart->getGraphWindows()[0];
  Plot* price = pane->getPlots()[0];
  price->setColor(kGrey, 0);
  chart::BandChoice choice;
  choice.bandType = 1;
  choice.bandValue = 2.0f;
  choice.periods = 20;
  choice.source = price;
  choice.colorChosen = true;
  choice.color = plotstyle::kRed;
  auto* bands = new IndicatorPlot(choice);
  ASSERT_TRUE(bands->isValid());
  EXPECT_EQ(bands->getSecurity(), security);
  ASSERT_TRUE(pane->addPlot(bands, 1, 0));
  place(*chart);
  const zevtest::Picture p = zevtest::saveWindowPicture(host.hwnd(), "chart-indicator-bands");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const RECT r = rectOf(pane);
  // In the columns of the view the band colour stands above and below the bars.
  int above = 0, below = 0;
  // Fourteen columns are sampled, from bar 40 to bar 170, and ten must show the band on each side.
  // A column without a grey pixel is passed over and counts for neither side.
  for (int k = 40; k < 180; k += 10) {
    const RECT col = column(r, k);
    const auto bar = rowsOf(p, col, kGrey);
    if (bar.first < 0) continue;
    RECT upper = col, lower = col;
    // The upper part ends just above the bar's first grey row and the lower part starts one row
    // below its last, so the bar itself is in neither.
    upper.bottom = bar.first;
    lower.top = bar.second + 1;
    if (rowsOf(p, upper, plotstyle::kRed).first >= 0) ++above;
    if (rowsOf(p, lower, plotstyle::kRed).first >= 0) ++below;
  }
  EXPECT_GE(above, 10);
  EXPECT_GE(below, 10);
}

TEST_F(IndicatorPictures, RsiPaneWithItsReferenceLinesWhereThePaneMapsThem) {
  security = swinging();
  auto chart = chartOf({security});
  ASSERT_TRUE(chart->addPricePlot(security));
  IndicatorPlot* rsi = indicatorOf(6, plotstyle::kGreen);
  ASSERT_TRUE(chart->addPlotPane(rsi, 1, 0, 0.4f));
  GraphWindow* pane = chart->getGraphWindows()[1];
  place(*chart);
  const zevtest::Picture p = zevtest::saveWindowPicture(host.hwnd(), "chart-indicator-rsi");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const RECT r = rectOf(pane);
  EXPECT_TRUE(zevtest::holds(p, r, plotstyle::kGreen, 50));
  const COLORREF reference = companionColor(plotstyle::kGreen);
  for (float level : {70.0f, 30.0f}) {
    SCOPED_TRACE(level);
    int32_t y = 0;
    // The row comes from the pane's own mapping for the first reference line. Adding the pane's
    // top then turns it into a row of the picture.
    ASSERT_TRUE(pane->valueToY(level, y, rsi->memberAt(1)));
    const int row = r.top + y;
    // Across the pane at that row (one pixel either way), in the companion colour.
    int hits = 0;
    for (int x = r.left + 5; x < r.right - 5; x += 7) {
      bool found = false;
      for (int dy = -1; dy <= 1; ++dy) found = found || p.at(x, row + dy) == reference;
      if (found) ++hits;
    }
    // Every seventh column is tested and up to three may miss, so the line need not be visible in
    // each one.
    EXPECT_GE(hits, (r.right - r.left - 10) / 7 - 3) << "row " << row;
  }
}

TEST_F(IndicatorPictures, MacdPane) {
  security = swinging();
  auto chart = chartOf({security});
  ASSERT_TRUE(chart->addPricePlot(security));
  IndicatorPlot* macd = indicatorOf(33, plotstyle::kRed);
  ASSERT_TRUE(chart->addPlotPane(macd, 1, 0, 0.4f));
  GraphWindow* pane = chart->getGraphWindows()[1];
  place(*chart);
  const zevtest::Picture p = zevtest::saveWindowPicture(host.hwnd(), "chart-indicator-macd");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  const RECT r = rectOf(pane);
  const COLORREF trigger = nextPlotColor(plotstyle::kRed);
  EXPECT_TRUE(zevtest::holds(p, r, plotstyle::kRed, 50));
  EXPECT_TRUE(zevtest::holds(p, r, trigger, 50));
  // The zero line in the companion colour of the trigger's colour.
  int32_t y = 0;
  // Member 2 is the zero line, since the two MACD lines come first. Its colour follows the
  // trigger's colour, not the colour the plot was given.
  ASSERT_TRUE(pane->valueToY(0.0f, y, macd->memberAt(2)));
  const COLORREF zero = companionColor(trigger);
  int hits = 0;
  for (int x = r.left + 5; x < r.right - 5; x += 7)
    for (int dy = -1; dy <= 1; ++dy)
      if (p.at(x, r.top + y + dy) == zero) {
        // One match is enough for a column. Without the break a line two pixels thick would count
        // twice and hide missing columns.
        ++hits;
        break;
      }
  EXPECT_GE(hits, (r.right - r.left - 10) / 7 - 3);
}

}  // namespace
