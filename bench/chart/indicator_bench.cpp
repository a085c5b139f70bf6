// Recomputing indicator plots on 10,000 daily bars: the 30 kinds of the
// indicator dialog's list (its directional entry as ADX) and both band
// kinds, against the same IndicatorLib and DataArray calls made directly on
// the same inputs in the same run (counter `ratio`, target 1.2). Then one
// new bar: a band's update over the changed span against a full
// recomputation of the band (counter `ratio`, target 0.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/indicator_kinds.h"
#include "chart/indicator_plot.h"
#include "secdb/security.h"

namespace {

// Builds a synthetic weekday security, then times the same indicator work two ways. recordAt and
// dailyBars supply the bars, plotOf and bandOf set up the plots, and direct repeats each plot's
// calculation as bare library calls. Both sides run inside each benchmark iteration and are timed
// with their own clock readings, so each ratio compares sums taken side by side. The services
// object has to be installed before plots are built, and the security has to outlive the plots
// that point to it.
constexpr int kBars = 10000;

// Values depend on i alone, so runs are repeatable. The open stays between low and high because
// the offsets are at least 0.5 and the open lies 0.2 under the close. For i = 8 the close is about
// 50.90, the high 51.60, the low 50.10, the open 50.70 and the volume 10296.
PriceRecord recordAt(const Date& d, int i) {
  PriceRecord r;
  r.date = d.value;
  r.close = 50.0f + 10.0f * std::sin(float(i) * 0.01f) + float(i % 7) * 0.1f;
  r.high = r.close + 0.5f + float(i % 3) * 0.1f;
  r.low = r.close - 0.5f - float(i % 5) * 0.1f;
  r.open = r.close - 0.2f;
  r.volume = 10000 + (i * 37) % 5000;
  r.openInterest = 1000 + i % 100;
  return r;
}

std::unique_ptr<Security> dailyBars(int n) {
  auto s = std::make_unique<Security>();
  s->name = "BENCH";
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  Date d{dateValueAtNoon(1, 4, 1980)};
  for (int i = 0; i < n; ++i) {
    PriceRecord r = recordAt(d, i);
    // An index equal to the record count appends, so bars go in oldest first.
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return s;
}

// A reference line stand-in: the benchmark measures the lines, not them.
class NoServices : public chart::IndicatorServices {
 public:
  // Nothing here keeps the pointer, so the new Plot is the caller's to free.
  Plot* makeReferenceLine(const Date&, const Date&, float, COLORREF, COLORREF) override { return new Plot; }
  COLORREF companionColor(COLORREF c) override { return c; }
  COLORREF nextPlotColor(COLORREF c) override { return c; }
  int32_t nextLineStyle(int32_t s) override { return s; }
  int16_t askValues(VWindow*, const std::string&, std::vector<chart::ValueRow>&, const std::string&,
                    const Check&) override {
    return 0;
  }
  int16_t askOscillator(VWindow*, chart::OscillatorRecord&) override { return 0; }
  int16_t askStochastic(VWindow*, chart::StochasticRecord&) override { return 0; }
  int16_t askZigzag(VWindow*, chart::ZigzagRecord&) override { return 0; }
  int32_t chooseDirectional(VWindow*) override { return 0; }
};

std::unique_ptr<IndicatorPlot> plotOf(int32_t kind, Security* s) {
  auto p = std::make_unique<IndicatorPlot>();
  p->indicatorKind = kind;
  p->setSecurity(s);
  p->setDefaults(kind);
  // Matches the 14 that direct() passes for kind 39, and is set after setDefaults so that the
  // defaults cannot replace it.
  if (kind == 39) p->setSlot(0, 14);
  p->buildLines();
  return p;
}

// Type 1 gives kind 20, any other type kind 42. Length, average type, field and percent must equal
// those in direct(), or the ratio would compare different work. The closing full computation gives
// a later one-bar update existing lines to extend.
std::unique_ptr<IndicatorPlot> bandOf(int32_t type, Security* s) {
  auto p = plotOf(type == 1 ? 20 : 42, s);
  p->setBand(20, 'S', 'C', -1);
  p->percent = type == 1 ? 2.0f : 0.05f;
  p->computeKind(nullptr, nullptr);
  return p;
}

// The library calls that the plots make, directly.
int16_t direct(int32_t kind, Security* s) {
  DataArray r, r2;
  switch (kind) {
    case 1: return IndicatorLib::calcCci(&r, s, 14);
    case 3: return IndicatorLib::calcHpi(&r, s, 100.0f, 10.0f);
    case 4: return IndicatorLib::calcNvi(&r, s);
    case 5: return IndicatorLib::calcPvi(&r, s);
    case 6: {
      DataArray c(s, 'C');
      return IndicatorLib::calcRsi(&r, &c, 14);
    }
    case 7: return IndicatorLib::calcCo(&r, s);
    case 8: return IndicatorLib::calcOscp(&r, s, 7, 42, 2, 'E');
    case 9: {
      IndicatorLib::calcStoch(&r, s, 14, 3);
      DataArray slow;
      r2.movingAverage(r, 3, 'S', 0.0f);
      return slow.movingAverage(r, 6, 'S', 0.0f);
    }
    case 10: return IndicatorLib::calcOscv(&r, s, 10, 25, 2, 'E');
    case 11:
    // Kinds 11 and 18 are the same calculation on different fields, 'C' and 'V'.
    case 18: {
      DataArray f(s, kind == 11 ? 'C' : 'V');
      return IndicatorLib::calcRoc(&r, &f, 12, 2);
    }
    case 12: return IndicatorLib::calcPvt(&r, s);
    case 13: return IndicatorLib::calcMp(&r, s);
    case 16: return IndicatorLib::calcWilla(&r, s);
    case 17: return IndicatorLib::calcWillr(&r, s, 12);
    case 19: return IndicatorLib::calcAd(&r, s);
    case 22: return IndicatorLib::calcMo(&r, s, 12);
    case 23: return IndicatorLib::calcObv(&r, s);
    case 24: return r.loadField(s, 'I');
    case 25: return IndicatorLib::calcSar(&r, s, 0.02f, 0.2f);
    case 26: return IndicatorLib::calcPer(&r, s);
    case 28: {
      DataArray m(s, 'M');
      return IndicatorLib::calcStd(&r, &m, 21, 1.0f, 'S');
    }
    case 29: return IndicatorLib::calcVol(&r, s, 10, 10, 2);
    case 30: return IndicatorLib::calcVolw(&r, s, 14, 3.0f);
    case 31: return IndicatorLib::calcWc(&r, s);
    case 32: {
      DataArray c(s, 'C');
      return IndicatorLib::calcZig(&r, &c, 5.0f, 2);
    }
    case 33: return IndicatorLib::calcMacd(&r, &r2, s);
    case 34: {
      DataArray c(s, 'C');
      return IndicatorLib::calcTrix(&r, &c, 12, 'E', 2);
    }
    case 35: return IndicatorLib::calcUlt(&r, s, 7, 14, 28);
    case 39: return IndicatorLib::calcDirectional(39, &r, s, 14, 0.0f);
    case 20: {
      DataArray c(s, 'C'), mid, low;
      return IndicatorLib::computeKind20(&r, &mid, &low, &c, 20, 2.0f, 'S');
    }
    case 42: {
      // The two lines are one 20-bar average shifted by +0.05 and -0.05, the percent that bandOf
      // sets.
      DataArray c(s, 'C');
      r.movingAverage(c, 20, 'S', 0.05f);
      return r2.movingAverage(c, 20, 'S', -0.05f);
    }
    // A listed kind without a case costs almost nothing here while its plot is still timed, which
    // would inflate the ratio. A new list entry needs a case above.
    default: return 0;
  }
}

using Clock = std::chrono::steady_clock;

void BM_RecomputeAllKinds(benchmark::State& state) {
  NoServices none;
  chart::ScopedIndicatorServices use(&none);
  auto s = dailyBars(kBars);
  std::vector<int32_t> kinds;
  // Kind 21 has no case in direct(), so 39 takes its place on both sides.
  for (const auto& e : chart::kIndicatorList) kinds.push_back(e.kind == 21 ? 39 : e.kind);
  std::vector<std::unique_ptr<IndicatorPlot>> plots;
  for (int32_t k : kinds) plots.push_back(plotOf(k, s.get()));
  plots.push_back(bandOf(1, s.get()));
  plots.push_back(bandOf(2, s.get()));
  // These pair with the two bands just added to plots; leaving one out would time a plot with no
  // direct counterpart.
  kinds.push_back(20);
  kinds.push_back(42);
  double plotTime = 0.0, directTime = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (auto& p : plots) benchmark::DoNotOptimize(p->computeKind(nullptr, nullptr));
    const auto t1 = Clock::now();
    for (int32_t k : kinds) benchmark::DoNotOptimize(direct(k, s.get()));
    const auto t2 = Clock::now();
    plotTime += std::chrono::duration<double>(t1 - t0).count();
    directTime += std::chrono::duration<double>(t2 - t1).count();
  }
  // A ratio of summed times, not a mean of per-iteration ratios: 1.2 s of plots against 1.0 s of
  // direct calls gives 1.2.
  state.counters["ratio"] = directTime > 0 ? plotTime / directTime : 0.0;
}
BENCHMARK(BM_RecomputeAllKinds)->Unit(benchmark::kMillisecond);

void BM_BandOneNewBar(benchmark::State& state) {
  NoServices none;
  chart::ScopedIndicatorServices use(&none);
  auto s = dailyBars(kBars);
  auto band = bandOf(static_cast<int32_t>(state.range(0)), s.get());
  Date next{DateValue(s->dateAt(s->recordCount - 1))};
  double updateTime = 0.0, fullTime = 0.0;
  // Continues the index where dailyBars stopped, so new bars carry on the same price pattern.
  int i = kBars;
  for (auto _ : state) {
    // Making and storing the bar stays out of the reported time; the ratio excludes it anyway,
    // since t0 is read later.
    state.PauseTiming();
    next.addPeriodUnits(1, MASK_WEEKDAYS);
    PriceRecord r = recordAt(next, i++);
    s->putRec(s->recordCount, r);
    // Equal ends make the changed span exactly the new bar. Copies are passed because next must
    // carry its date into the following iteration.
    Date from = next, to = next;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    // Has to come before the full recomputation, which would otherwise have covered the new bar
    // already. That second call also leaves the band complete for the next iteration's update.
    benchmark::DoNotOptimize(band->computeKind(&from, &to));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(band->computeKind(nullptr, nullptr));
    const auto t2 = Clock::now();
    updateTime += std::chrono::duration<double>(t1 - t0).count();
    fullTime += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = fullTime > 0 ? updateTime / fullTime : 0.0;
}
// A fixed count of new bars: the daily calendar ends some 4,600 weekdays
// after the last of the 10,000 bars, and bars past its end have no date.
BENCHMARK(BM_BandOneNewBar)->Arg(1)->Arg(2)->Iterations(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
