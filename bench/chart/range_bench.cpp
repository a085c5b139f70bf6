// Fitting a pane's vertical range after each one-bar scroll: ten plots over
// 5,000 daily bars, 500 in view, each plot measuring its visible values.
// The baseline, in the same run, is a plain loop over the same visible
// values taking their minimum and maximum; the fit should stay within 1.5
// times of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "secdb/security.h"

namespace {

constexpr int kBars = 5000, kShown = 500, kPlots = 10;

std::unique_ptr<Security> dailyBars() {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  Date d{dateValueAtNoon(1, 4, 2000)};
  for (int i = 0; i < kBars; ++i) {
    PriceRecord r;
    r.date = d.value;
    r.close = r.high = r.low = r.open = 10.0f + float((i * 37) % 101);
    r.volume = 100;
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return s;
}

// A line over its own values, measured over the records in view.
class SeriesPlot : public Plot {
 public:
  SeriesPlot(Security* s, int k) : Plot(s, 0, 0, 1, 0, nullptr, 1) {
    values.resize(kBars);
    for (int i = 0; i < kBars; ++i) values[size_t(i)] = float((i * (k + 3)) % 997) * 0.1f + float(k);
  }
  int16_t getViewRange(float* low, float* high, const Date* first, int32_t bars) override {
    int32_t i0 = 0, i1 = 0;
    float lead = 0.0f;
    if (!getVisibleRange(first, bars, &i0, &i1, &lead)) return Plot::getViewRange(low, high, first, bars);
    float lo = values[size_t(i0)], hi = lo;
    for (int32_t i = i0 + 1; i <= i1; ++i) {
      const float v = values[size_t(i)];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    *low = lo;
    *high = hi;
    return 1;
  }
  std::vector<float> values;
};

struct Pane {
  std::unique_ptr<Security> security = dailyBars();
  GraphWindow window;
  std::vector<SeriesPlot*> plots;
  Pane() {
    for (int k = 0; k < kPlots; ++k) {
      plots.push_back(new SeriesPlot(security.get(), k));
      window.plots.push_back(plots.back());  // the window frees them
    }
    window.firstDate = security->recordDate(0);
    window.barCount = kShown;
    window.rangeMode = 2;
  }
};

void BM_FitAfterScroll(benchmark::State& state) {
  Pane pane;
  int first = 0;
  for (auto _ : state) {
    if (first + kShown >= kBars) {
      first = 0;
      pane.window.resetScroll();
    }
    // One bar on: the scroll state, and the view's first date as the
    // chart's calendar gives it (a window outside a chart has none).
    pane.window.scrollBars(1);
    pane.window.firstDate = pane.security->recordDate(++first);
    pane.window.recomputeVerticalRange(0, true);
    benchmark::DoNotOptimize(pane.window.rangeHigh);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FitAfterScroll);

void BM_PlainMinMaxLoop(benchmark::State& state) {
  Pane pane;
  int first = 0;
  for (auto _ : state) {
    if (first + kShown >= kBars) first = 0;
    ++first;
    float lo = 1e30f, hi = -1e30f;
    for (SeriesPlot* p : pane.plots)
      for (int i = first; i < first + kShown; ++i) {
        const float v = p->values[size_t(i)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainMinMaxLoop);

}  // namespace

BENCHMARK_MAIN();
