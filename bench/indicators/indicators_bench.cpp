// The indicator computations over a security of a million bars (a random
// walk with open, high, low, close, volume and open interest). "per_bar"
// is the time per bar of one computation, a new result series included.
// Every computation costs the same per bar whatever its period: compare the
// rows for 14 and 200.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "calendar/dataarray.h"
#include "secdb/security.h"

namespace {

constexpr int32_t kBars = 1000000;

Security& market() {
  static Security* s = [] {
    auto* sec = new Security;
    sec->storedPeriod = sec->period = PERIOD_INTRADAY;
    sec->storedBarLength = sec->barLength = -1;
    sec->setColumnLayout(true, true, true, true);
    sec->expandTo(kBars);
    std::mt19937 rng(7);
    std::normal_distribution<float> step(0.0f, 0.2f);
    std::uniform_real_distribution<float> spread(0.0f, 0.5f);
    std::uniform_int_distribution<int32_t> volume(1000, 50000);
    DateValue* dates = sec->dateData();
    const DateValue start = dateValueAtNoon(1, 3, 2000);
    float close = 100.0f;
    int32_t interest = 20000;
    for (int32_t i = 0; i < kBars; ++i) {
      const float open = close;
      close = std::max(1.0f, close + step(rng));
      dates[i] = start + DateValue(60) * DateValue(i);
      sec->openData()[i] = open;
      sec->closeData()[i] = close;
      sec->highData()[i] = std::max(open, close) + spread(rng);
      sec->lowData()[i] = std::min(open, close) - spread(rng);
      sec->volumeData()[i] = volume(rng);
      interest = std::max(100, interest + volume(rng) % 201 - 100);
      sec->openInterestData()[i] = interest;
    }
    sec->recordCount = kBars;
    sec->startDate() = Date(dates[0]);
    sec->endDate() = Date(dates[kBars - 1]);
    sec->hasOpen = sec->hasHigh = sec->hasLow = sec->hasClose = sec->hasVolume = sec->hasOpenInterest = 1;
    return sec;
  }();
  return *s;
}

DataArray& closes() {
  static DataArray* c = new DataArray(&market(), 'C');
  return *c;
}

DataArray& typical() {
  static DataArray* t = new DataArray(&market(), 'M');
  return *t;
}

// The time per bar, shown with its unit (ns).
void perBar(benchmark::State& state) {
  state.counters["per_bar"] =
      benchmark::Counter(double(kBars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs f on a new result per iteration and reports the time per bar.
template <class F>
void run(benchmark::State& state, F f) {
  market();
  for (auto _ : state) {
    DataArray result;
    benchmark::DoNotOptimize(f(result));
    benchmark::ClobberMemory();
  }
  perBar(state);
}

void BM_Average(benchmark::State& state, char method) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib::calcOscp(&r, &market(), p, 2 * p, 1, method); });
}
BENCHMARK_CAPTURE(BM_Average, simple, 'S')->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Average, weighted, 'W')->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Average, exponential, 'E')->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Rsi(benchmark::State& state) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib::calcRsi(&r, &closes(), p); });
}
BENCHMARK(BM_Rsi)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_MacdWithSignal(benchmark::State& state) {
  run(state, [&](DataArray& r) {
    DataArray signal;
    return IndicatorLib::calcMacd(&r, &signal, &market());
  });
}
BENCHMARK(BM_MacdWithSignal)->Unit(benchmark::kMillisecond);

void BM_Stochastic(benchmark::State& state) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib::calcStoch(&r, &market(), p, 3); });
}
BENCHMARK(BM_Stochastic)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Directional(benchmark::State& state, int32_t code) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib::calcDirectional(code, &r, &market(), p, 0.0f); });
}
BENCHMARK_CAPTURE(BM_Directional, plusDi, 37)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Directional, adx, 39)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Sar(benchmark::State& state) {
  run(state, [&](DataArray& r) { return IndicatorLib::calcSar(&r, &market(), 0.02f, 0.2f); });
}
BENCHMARK(BM_Sar)->Unit(benchmark::kMillisecond);

void BM_Band(benchmark::State& state) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) {
    DataArray upper, lower;
    return IndicatorLib::computeKind20(&upper, &r, &lower, &closes(), p, 2.0f, 'S');
  });
}
BENCHMARK(BM_Band)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Std(benchmark::State& state) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib::calcStd(&r, &typical(), p, 1.0f, 'S'); });
}
BENCHMARK(BM_Std)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Cci(benchmark::State& state) {
  const int32_t p = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib::calcCci(&r, &market(), p); });
}
BENCHMARK(BM_Cci)->Arg(14)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Pattern(benchmark::State& state) {
  const int32_t code = int32_t(state.range(0));
  run(state, [&](DataArray& r) { return IndicatorLib2::patternTest(&r, &market(), code); });
}
BENCHMARK(BM_Pattern)->Arg(1)->Arg(4)->Arg(9)->Unit(benchmark::kMillisecond);

// The frame's cost: the median price against a plain loop over the same
// columns into a new vector.
void BM_MedianPrice(benchmark::State& state) {
  run(state, [&](DataArray& r) { return IndicatorLib::calcMp(&r, &market()); });
}
BENCHMARK(BM_MedianPrice)->Unit(benchmark::kMillisecond);

void BM_MedianPricePlainLoop(benchmark::State& state) {
  Security& s = market();
  for (auto _ : state) {
    std::vector<float> out(size_t(s.recordCount));
    const float* h = s.highData();
    const float* l = s.lowData();
    for (int32_t i = 0; i < s.recordCount; ++i) out[size_t(i)] = (h[i] + l[i]) / 2.0f;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  perBar(state);
}
BENCHMARK(BM_MedianPricePlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
