#pragma once
// The drawing tests' fixture: a chart over a daily security of known
// closes, with one pane of known size, range and view into which the tests
// put their lines and labels.
#include <gtest/gtest.h>

#include <vector>

#include "chart/plot_kit.h"
#include "studies/drawing/trendline.h"

namespace drawtest {

using namespace charttest;

class DrawingTest : public PaneTest {
 protected:
  // The closes 10 + k, `records` of them; the pane w x h shows `bars` bars
  // from record 0 over the range (low, high).
  void open(int records = 300, int w = 400, int h = 200, int bars = 101, float low = 0.0f, float high = 200.0f) {
    std::vector<Bar> b;
    for (int k = 0; k < records; ++k) {
      const float c = 10.0f + float(k);
      b.push_back({c, c + 1.0f, c - 1.0f, c});
    }
    openOver(securityOf(b), w, h, bars, low, high);
  }
  void openOver(Security* s, int w = 400, int h = 200, int bars = 101, float low = 0.0f, float high = 200.0f) {
    security = s;
    chart = chartOf({security});
    g = paneOf(*chart, new TestPlot(low, high), w, h);
    g->firstDate = security->recordDate(0);
    g->barCount = bars;
    g->rangeLow = low;
    g->rangeHigh = high;
  }
  Date bar(int i) const { return Date(security->recordDate(i).value); }
  // The line in the pane (the pane owns it).
  template <class T>
  T* put(T* plot) {
    g->insertPlot(plot);
    return plot;
  }

  Security* security = nullptr;
  std::unique_ptr<Chart> chart;
  GraphWindow* g = nullptr;
};

}  // namespace drawtest
