// A system test over 1,000,000 one-minute bars, each beside a plain
// baseline measured in the same iterations.
//
// Simulation: SystemTestPlot::simulate on four given signal series (a long
// and a short trade every 10,000 bars: about 200 trades), stops off (arg 0)
// and all three on (arg 1). Baseline: one loop that reads the closes and the
// four series once and finds their rising edges. "ratio" is the quotient
// (asked: within 3 with stops off); "allocs/run" the allocations of one
// simulation (asked: none per bar).
//
// Recalculate: the whole computation of a plot with two rules (two
// averages crossing, on a slow wave of the closes: about 200 trades).
// Baseline: the same two lines run through formula::runLine, then the bare
// simulation on their series. "ratio" asked within 1.25.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "secdb/security.h"
#include "systest/system_test_plot.h"

namespace {
std::atomic<int64_t> g_allocations{0};
}

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kBars = 1000000;
constexpr int kCycle = 10000;

double threadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Minute bars whose closes follow a slow wave of the cycle's length.
std::unique_ptr<Security> minuteBars(int n) {
  auto s = std::make_unique<Security>();
  s->setIntraday(-1, 0);
  s->clearData();
  s->skipEmpty = 1;
  s->loadFlags &= ~LOAD_RT_LIVE;
  Date d;
  d.setDateTime(1, 6, 2020, 9, 30, 0, 0);
  for (int i = 0; i < n; ++i) {
    const float wave = 100.0f + 20.0f * float(std::sin(2.0 * M_PI * double(i) / kCycle));
    const float c = wave;
    PriceRecord r;
    r.date = d.value;
    r.open = c - 0.01f;
    r.close = c;
    r.high = c + 0.05f;
    r.low = c - 0.05f;
    r.volume = 100;
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.value += 60;
  }
  return s;
}

// True for 50 bars from each offset of every cycle.
std::unique_ptr<DataArray> pulses(int n, int offset) {
  auto d = std::make_unique<DataArray>();
  d->expandTo(n);
  for (int i = 0; i < n; ++i) d->putAt(i, (i % kCycle) >= offset && (i % kCycle) < offset + 50 ? 1.0f : 0.0f);
  return d;
}

app::SystemTestOptions benchOptions() {
  app::SystemTestOptions o;
  o.skipFirstSignal = 0;
  o.cashInterestRate = 2.75f;
  return o;
}

struct Scene {
  Scene() : security(minuteBars(kBars)) {
    for (int k = 0; k < 4; ++k) series[k] = pulses(kBars, 100 + k * kCycle / 4);
  }
  std::unique_ptr<Security> security;
  std::unique_ptr<DataArray> series[4];
};

Scene& scene() {
  static Scene s;
  return s;
}

__attribute__((noinline)) int64_t risingEdges(const Security& s, DataArray* const series[4]) {
  const float* c = s.closeData();
  const float* v[4];
  for (int k = 0; k < 4; ++k) v[k] = series[k]->values();
  const int32_t n = s.recordCount;
  int64_t edges = 0;
  float sum = 0.0f;
  float before[4] = {v[0][0], v[1][0], v[2][0], v[3][0]};
  for (int32_t i = 1; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      const float now = v[k][i];
      const bool valid = !isSentinel(now) && !isSentinel(before[k]);
      if (valid && now != 0.0f && before[k] == 0.0f) {
        ++edges;
        sum += c[i];
      }
      before[k] = now;
    }
  }
  benchmark::DoNotOptimize(sum);
  return edges;
}

void Simulation(benchmark::State& state) {
  Scene& sc = scene();
  SystemTestPlot plot;
  plot.options = benchOptions();
  plot.stops.trailingEnabled = plot.stops.maxLossEnabled = plot.stops.breakevenEnabled = state.range(0) ? 1 : 0;
  plot.setSecurity(sc.security.get());
  DataArray* const series[4] = {sc.series[0].get(), sc.series[1].get(), sc.series[2].get(), sc.series[3].get()};
  double plainNs = 0, simNs = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    benchmark::DoNotOptimize(risingEdges(*sc.security, series));
    const double t1 = threadNs();
    const int64_t a0 = g_allocations.load();
    plot.reset();
    benchmark::DoNotOptimize(plot.simulate(series));
    allocations += g_allocations.load() - a0;
    const double t2 = threadNs();
    plainNs += t1 - t0;
    simNs += t2 - t1;
  }
  state.counters["trades"] = double(plot.longTradeCount + plot.shortTradeCount);
  state.counters["ratio"] = simNs / plainNs;
  state.counters["allocs/run"] = double(allocations) / double(state.iterations());
  state.SetLabel(state.range(0) ? "stops on" : "stops off");
}

const char* const kRules[4] = {"mov(c, 10, s) > mov(c, 30, s)", "mov(c, 10, s) < mov(c, 30, s)", nullptr, nullptr};

void Recalculate(benchmark::State& state) {
  Scene& sc = scene();
  Security* s = sc.security.get();
  IndicatorMacros::loadTables();
  VOrdCollect items, variables;
  for (const char* r : kRules) {
    auto* item = new FormulaItem;
    item->text = r ? r : "";
    item->display = r ? 1 : 0;
    items.add(item);
  }
  const VString name("Bench");
  const app::SystemTestOptions o = benchOptions();
  app::SystemStops st;
  st.trailingEnabled = st.maxLossEnabled = st.breakevenEnabled = 0;
  SystemTestPlot plot(nullptr, s, nullptr, &name, &items, &variables, &o, &st, 0);
  items.freeContents();
  if (!plot.isValid()) {
    state.SkipWithError("the test did not compute");
    return;
  }
  SystemTestPlot bare;
  bare.options = o;
  bare.stops = st;
  bare.setSecurity(s);
  double plainNs = 0, plotNs = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    {
      IndicatorMacros macros(s, nullptr, &variables, nullptr);
      ExpEvaluator evaluator(&macros, 0);
      DataArray* series[4] = {};
      for (int k = 0; k < 2; ++k) {
        ExpValue value{};
        if (formula::runLine(evaluator, kRules[k], &value) == ExpKind::Series)
          series[k] = static_cast<DataArray*>(value.series);
      }
      bare.reset();
      benchmark::DoNotOptimize(bare.simulate(series));
      for (DataArray* d : series) delete d;
    }
    const double t1 = threadNs();
    benchmark::DoNotOptimize(plot.recalculate(nullptr, nullptr));
    const double t2 = threadNs();
    plainNs += t1 - t0;
    plotNs += t2 - t1;
  }
  state.counters["trades"] = double(plot.tradeCount);
  state.counters["ratio"] = plotNs / plainNs;
}

BENCHMARK(Simulation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Recalculate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
