// A strip of a pane repainted alone (as a one-line scroll step does) shows
// the same pixels as a repaint of the whole pane: the plots leave out the
// columns outside the clip, not any that reach into it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

constexpr float kGap = -32080.0f;
constexpr COLORREF kMagenta = RGB(255, 0, 255);

class StripRepaintTest : public PaneTest {
 protected:
  // Closes that swing, every seventh one missing from the series (and with
  // longGap records 105 to 125 as well, which the line spans).
  Security* swinging(int n) {
    std::vector<Bar> bars;
    for (int k = 0; k < n; ++k) {
      const float c = 50.0f + 30.0f * std::sin(float(k) * 0.37f);
      const float o = 50.0f + 30.0f * std::sin(float(k) * 0.37f - 0.3f);
      bars.push_back({o, std::max(o, c) + 4.0f, std::min(o, c) - 4.0f, c});
    }
    return securityOf(bars);
  }
  DataArray* seriesOver(Security* s, int n, bool longGap) {
    auto* a = new DataArray(s, 'C');
    for (int k = 0; k < n; ++k)
      a->putAt(k, k % 7 == 3 || (longGap && k >= 105 && k <= 125) ? kGap : s->closeAt(k));
    a->setCount(n);
    return a;
  }
};

// Each plot kind at a few bars a pixel and at many pixels a bar; strips in
// the middle, at the left and at the right edge.
TEST_F(StripRepaintTest, AStripRepaintShowsWhatAFullRepaintShows) {
  struct Case {
    const char* name;
    bool price;
    int32_t style, form, bars;
    bool longGap = false;
  } cases[] = {
      {"line-gap", false, 0, 0, 40, true},
      {"line-dense", false, 0, 0, 900},  {"line-wide", false, 0, 0, 40},  {"dots", false, 2, 0, 120},
      {"crosses", false, 11, 0, 60},     {"arrows", false, 8, 0, 60},     {"histogram", false, 0, 1, 300},
      {"bars", true, 1, 0, 60},          {"candles", true, 0, 0, 40},     {"candles-dense", true, 0, 0, 700},
      {"close-line", true, 3, 0, 500},
  };
  const RECT strips[] = {{150, 0, 176, 200}, {0, 0, 12, 200}, {383, 0, 400, 200}};
  const int n = 1000;
  for (const Case& c : cases) {
    Security* s = swinging(n);
    auto chart = chartOf({s});
    Plot* p = c.price ? static_cast<Plot*>(new Price(s, RGB(0, 0, 255), 0, 1, RGB(255, 255, 0)))
                      : new ArrayPlot(seriesOver(s, n, c.longGap), RGB(0, 0, 255), 0, 1, RGB(255, 255, 0), c.form, nullptr);
    if (auto* pr = dynamic_cast<Price*>(p)) pr->style = c.style;
    if (auto* ap = dynamic_cast<ArrayPlot*>(p)) ap->style = c.style;
    GraphWindow* g = paneOf(*chart, p, 400, 200);
    g->firstDate = s->recordDate(100);
    g->barCount = c.bars;
    g->rangeLow = p->rangeLow = 0.0f;
    g->rangeHigh = p->rangeHigh = 100.0f;
    g->invalidateAll();
    windowstest::settle(host.hwnd());
    const zevtest::Picture full = zevtest::saveWindowPicture(g->hwnd(), std::string("strip-full-") + c.name);
    ASSERT_FALSE(full.empty()) << full.error;
    ASSERT_GT(full.count(RGB(0, 0, 255)), 50) << c.name;  // the plot is there
    for (const RECT& strip : strips) {
      {  // spoil the strip, then have it repainted alone
        VPort port(g);
        ASSERT_TRUE(port.open());
        VBrush spoil(kMagenta, kMagenta);
        VBrush* old = port.useBrush(&spoil);
        VRectangle r(strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top);
        port.fillRegion(&r);
        port.useBrush(old);
        port.close();
      }
      InvalidateRect(g->hwnd(), &strip, TRUE);
      windowstest::settle(host.hwnd());
      const zevtest::Picture again =
          zevtest::saveWindowPicture(g->hwnd(), std::string("strip-") + c.name + "-" + std::to_string(strip.left));
      ASSERT_EQ(again.pixels.size(), full.pixels.size()) << again.error;
      EXPECT_EQ(again.count(kMagenta), 0) << c.name << " " << strip.left;
      int differ = 0;
      for (size_t i = 0; i < full.pixels.size(); ++i) differ += full.pixels[i] != again.pixels[i];
      EXPECT_EQ(differ, 0) << c.name << " strip at " << strip.left;
    }
  }
}

}  // namespace
