// The formula language at work: (H+L)/2 over a million bars beside the same
// sum in a plain loop over the price columns, and a scan-like run of a
// five-line formula over 1,000 securities of 2,500 bars.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "shell/app_dirs.h"
#include "calendar/dataarray.h"
#include "calendar/date.h"
#include "secdb/security.h"

namespace {

// One-minute bars with every field, prices wandering between 10 and 60.
std::unique_ptr<Security> minuteBars(int64_t n, uint32_t seed) {
  auto s = std::make_unique<Security>();
  s->setIntraday(-1, 0);
  s->clearData();
  Date bar(dateValueFromFields(1, 2, 2020, 0, 0, 30, ZONE_NONE));
  bar.setToLastSecondOfPeriod(-1, s->sessionRecord(), nullptr, s->barZone);
  PriceRecord r;
  float close = 30.0f;
  for (int64_t k = 0; k < n; ++k) {
    seed = seed * 1664525u + 1013904223u;
    close += (float((seed >> 8) % 201) - 100.0f) / 400.0f;
    if (close < 10.0f || close > 60.0f) close = 35.0f;
    r.date = bar.value;
    r.close = close;
    r.open = close - 0.125f;
    r.high = close + 0.5f;
    r.low = close - 0.5f;
    r.volume = 1000 + int32_t(seed % 5000);
    s->putRec(s->recordCount, r);
    bar.value += 60;
  }
  return s;
}

Security& millionBars() {
  static std::unique_ptr<Security> s = minuteBars(1000000, 7);
  return *s;
}

void perBar(benchmark::State& state, int64_t n) {
  state.counters["ns/bar"] =
      benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plain loop: what (H+L)/2 is, over the security's own columns, into
// a new array as the formula gives a new series.
void plainMedian(Security& s) {
  const int32_t n = s.recordCount;
  std::unique_ptr<float[]> out(new float[size_t(n)]);
  const float* h = s.highData();
  const float* l = s.lowData();
  for (int32_t i = 0; i < n; ++i) {
    const float a = h[i], b = l[i];
    float v = (a + b) / 2.0f;
    v = (a == NO_RESULT_VALUE_FLOAT || b == NO_RESULT_VALUE_FLOAT) ? NO_RESULT_VALUE_FLOAT : v;
    v = (a == MISSING_VALUE_FLOAT || b == MISSING_VALUE_FLOAT) ? MISSING_VALUE_FLOAT : v;
    out[size_t(i)] = v;
  }
  benchmark::DoNotOptimize(out.get());
  benchmark::ClobberMemory();
}

void formulaMedian(ExpEvaluator& ev) {
  ExpValue v{};
  int32_t size = 0;
  if (ev.execute(&v, 8, &size) != ExpKind::Series) std::abort();
  static_cast<DataArray*>(v.series)->free();
}

// The shortest of a few timed runs, in milliseconds.
template <class F>
double fastestMs(F f) {
  double best = 1e300;
  for (int k = 0; k < 7; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_MedianPlainLoop(benchmark::State& state) {
  Security& s = millionBars();
  for (auto _ : state) plainMedian(s);
  perBar(state, s.recordCount);
}
BENCHMARK(BM_MedianPlainLoop)->Unit(benchmark::kMillisecond);

// The same as a formula line: parsed once, run every iteration.
void BM_MedianFormula(benchmark::State& state) {
  Security& s = millionBars();
  IndicatorMacros macros(&s, nullptr, nullptr, nullptr);
  ExpEvaluator ev(&macros, 0);
  if (!ev.parse("(H+L)/2")) {
    state.SkipWithError("the line does not parse");
    return;
  }
  for (auto _ : state) formulaMedian(ev);
  perBar(state, s.recordCount);
  // Both side by side, timed the same way.
  const double plain = fastestMs([&] { plainMedian(s); });
  const double formula = fastestMs([&] { formulaMedian(ev); });
  state.counters["plain_ms"] = plain;
  state.counters["formula_ms"] = formula;
  state.counters["ratio"] = formula / plain;
}
BENCHMARK(BM_MedianFormula)->Unit(benchmark::kMillisecond);

// Parsed and run, as a chart computes a line.
void BM_MedianFormulaParsedEachTime(benchmark::State& state) {
  Security& s = millionBars();
  for (auto _ : state) {
    IndicatorMacros macros(&s, nullptr, nullptr, nullptr);
    ExpEvaluator ev(&macros, 0);
    ExpValue v{};
    if (formula::runLine(ev, "(H+L)/2", &v) != ExpKind::Series) {
      state.SkipWithError("the line failed");
      return;
    }
    static_cast<DataArray*>(v.series)->free();
  }
  perBar(state, s.recordCount);
}
BENCHMARK(BM_MedianFormulaParsedEachTime)->Unit(benchmark::kMillisecond);

// A program directory with a formula list for "fml".
void useProgramDirectory() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string dir = std::filesystem::temp_directory_path().string() + "/zevbench-formula.XXXXXX";
  if (!::mkdtemp(dir.data())) std::abort();
  ::setenv("ZEV_PROGRAM_DIR", dir.c_str(), 1);
  InitAppDirectory();
  FormulaList list;
  FormulaEntry e;
  e.name = new VString("Trend");
  e.description = new VString("");
  e.lines = new VOrdCollect;
  e.lines->add(new FormulaItem("mov(c, 50, e)"));
  e.variables = new VOrdCollect;
  list.putAt(0, e);
  if (!list.save()) std::abort();
}

// A scan: every security gets the five lines parsed and run on it.
void BM_ScanFiveLines(benchmark::State& state) {
  useProgramDirectory();
  static std::vector<std::unique_ptr<Security>> securities = [] {
    std::vector<std::unique_ptr<Security>> v;
    for (uint32_t i = 0; i < 1000; ++i) v.push_back(minuteBars(2500, 100 + i));
    return v;
  }();
  const char* lines[] = {
      "mov(c, 20, s)",
      "hhv(h, 10) - llv(l, 10)",
      "(c - ref(c, -1)) / ref(c, -1) * 100",
      "sum(v, 5) > 20000 and c > fml(\"Trend\")",
      "if(c > mov(c, 50, e), 1, 0)",
  };
  for (auto _ : state) {
    for (const auto& s : securities) {
      IndicatorMacros macros(s.get(), nullptr, nullptr, nullptr);
      ExpEvaluator ev(&macros, 0);
      for (const char* line : lines) {
        ExpValue v{};
        if (formula::runLine(ev, line, &v) != ExpKind::Series) {
          state.SkipWithError(line);
          return;
        }
        static_cast<DataArray*>(v.series)->free();
      }
    }
  }
  state.counters["securities/s"] =
      benchmark::Counter(double(securities.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanFiveLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
