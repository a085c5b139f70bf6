// The formula language at work: one-line formulas over a million bars, each
// beside a plain loop written here over the same price columns that gives
// the same values into a new array (as the formula gives a new series), and
// a scan-like run of a five-line formula over 1,000 securities of 2,500
// bars.
//
// BM_Line/i runs line i; its counters: the formula's time per bar, and
// "ratio", the formula's time over its plain loop's, the median of three
// rounds of best-of-five of each. Before the timing
// each line's values are checked against its plain loop.
//
// ZEV_BENCH_BARS sets the number of bars (for a profiler: valgrind
// --tool=callgrind with 20000 bars and --benchmark_filter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "calendar/date.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"

namespace {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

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

int64_t barCount() {
  const char* e = std::getenv("ZEV_BENCH_BARS");
  const long long n = e ? std::atoll(e) : 0;
  return n > 0 ? n : 1000000;
}

Security& millionBars() {
  static std::unique_ptr<Security> s = minuteBars(barCount(), 7);
  return *s;
}

void perBar(benchmark::State& state, int64_t n) {
  state.counters["ns/bar"] =
      benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ----- The plain loops -------------------------------------------------------------

// The columns a plain loop reads.
struct Columns {
  int32_t n;
  const float* c;
  const float* o;
  const float* h;
  const float* l;
  const int32_t* v;
};

Columns columnsOf(Security& s) {
  return {s.recordCount, s.closeData(), s.openData(), s.highData(), s.lowData(), s.volumeData()};
}

bool reserved(float x) { return x == M || x == N; }

// The missing-value rule of the operators: a missing value wins, then a
// value without a result. Written as selects, as a plain loop would be.
inline float rule(float a, float b, float r) {
  r = ((a == N) | (b == N)) ? N : r;
  return ((a == M) | (b == M)) ? M : r;
}
// The same with a number on the left, computed in double.
inline float ruleDouble(float a, float b, double r) {
  if (a == M || b == M) return M;
  if (a == N || b == N) return N;
  return std::isfinite(r) ? float(r) : N;
}
inline float quotient(float a, float b) { return rule(a, b, b == 0.0f ? N : a / b); }
inline float truth(bool b) { return b ? 1.0f : 0.0f; }

// A window sum of n values in double, N before the first full window.
template <class Load>
void windowSums(int32_t m, int32_t n, float* out, Load load, double scale) {
  double s = 0;
  for (int32_t i = 0; i < m; ++i) {
    s += load(i);
    if (i >= n) s -= load(i - n);
    out[i] = i + 1 >= n ? float(s * scale) : N;
  }
}

// Highest (Max) or lowest of the windows of n values: a monotonic deque of
// indexes in a ring of a power of two slots.
template <bool Max>
class WindowExtreme {
 public:
  WindowExtreme(const float* x, int32_t n) : x_(x), n_(n) {
    while (mask_ + 1 < uint32_t(n)) mask_ = mask_ * 2 + 1;
    ring_.resize(size_t(mask_) + 1);
  }
  // The extreme of the window ending at i (called for i = 0, 1, ...).
  float next(int32_t i) {
    if (size_ > 0 && at(0) <= i - n_) {
      ++head_;
      --size_;
    }
    while (size_ > 0 && (Max ? x_[at(size_ - 1)] <= x_[i] : x_[at(size_ - 1)] >= x_[i])) --size_;
    at(size_++) = i;
    return i + 1 >= n_ ? x_[at(0)] : N;
  }

 private:
  int32_t& at(uint32_t j) { return ring_[(head_ + j) & mask_]; }
  const float* x_;
  int32_t n_;
  uint32_t mask_ = 0, head_ = 0, size_ = 0;
  std::vector<int32_t> ring_;
};

using Plain = std::function<void(const Columns&, float*)>;

struct Line {
  const char* text;
  Plain plain;
};

const std::vector<Line>& lines() {
  static const std::vector<Line> table = {
      {"(H+L)/2",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) {
           const float a = k.h[i], b = k.l[i];
           out[i] = rule(a, b, (a + b) / 2.0f);
         }
       }},
      {"C - OPEN",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) out[i] = rule(k.c[i], k.o[i], k.c[i] - k.o[i]);
       }},
      {"(C - L) / (H - L) * 100",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) {
           const float a = rule(k.c[i], k.l[i], k.c[i] - k.l[i]);
           const float b = rule(k.h[i], k.l[i], k.h[i] - k.l[i]);
           const float q = quotient(a, b);
           out[i] = rule(q, 100.0f, q * 100.0f);
         }
       }},
      {"C * V",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) {
           const float v = float(k.v[i]);
           out[i] = rule(k.c[i], v, k.c[i] * v);
         }
       }},
      {"100 / C",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) {
           const float c = k.c[i];
           out[i] = ruleDouble(100.0f, c, c == 0.0f ? double(N) : 100.0 / double(c));
         }
       }},
      {"-C",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) out[i] = reserved(k.c[i]) ? N : -k.c[i];
       }},
      {"C ^ 2",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) out[i] = ruleDouble(k.c[i], 2.0f, double(k.c[i]) * double(k.c[i]));
       }},
      {"C > OPEN and V > 3000",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) {
           const float v = float(k.v[i]);
           const float a = rule(k.c[i], k.o[i], truth(k.c[i] > k.o[i]));
           const float b = rule(v, 3000.0f, truth(v > 3000.0f));
           out[i] = rule(a, b, truth(a != 0.0f && b != 0.0f));
         }
       }},
      {"if(C > OPEN, H, L)",
       [](const Columns& k, float* out) {
         for (int32_t i = 0; i < k.n; ++i) {
           const float cond = rule(k.c[i], k.o[i], truth(k.c[i] > k.o[i]));
           const float h = k.h[i], l = k.l[i];
           float chosen = cond == 0.0f ? l : h;
           chosen = reserved(cond) ? M : chosen;
           out[i] = reserved(chosen) ? M : chosen;
         }
       }},
      {"(C - ref(C, -1)) / ref(C, -1) * 100",
       [](const Columns& k, float* out) {
         auto at = [&](int32_t i, float previous) {
           const float p = reserved(previous) ? N : previous;
           const float q = quotient(rule(k.c[i], p, k.c[i] - p), p);
           return rule(q, 100.0f, q * 100.0f);
         };
         if (k.n > 0) out[0] = at(0, N);
         for (int32_t i = 1; i < k.n; ++i) out[i] = at(i, k.c[i - 1]);
       }},
      {"mov(C, 20, S)",
       [](const Columns& k, float* out) {
         windowSums(k.n, 20, out, [&](int32_t i) { return double(k.c[i]); }, 1.0 / 20.0);
       }},
      {"sum(V, 5) > 20000",
       [](const Columns& k, float* out) {
         windowSums(k.n, 5, out, [&](int32_t i) { return double(k.v[i]); }, 1.0);
         for (int32_t i = 0; i < k.n; ++i) out[i] = rule(out[i], 20000.0f, truth(out[i] > 20000.0f));
       }},
      {"hhv(H, 10) - llv(L, 10)",
       [](const Columns& k, float* out) {
         WindowExtreme<true> high(k.h, 10);
         WindowExtreme<false> low(k.l, 10);
         for (int32_t i = 0; i < k.n; ++i) {
           const float a = high.next(i), b = low.next(i);
           out[i] = rule(a, b, a - b);
         }
       }},
      {"if(C > mov(C, 50, E), 1, 0)",
       [](const Columns& k, float* out) {
         const double alpha = 2.0 / 51.0, keep = 1.0 - alpha;
         double e = 0;
         for (int32_t i = 0; i < k.n; ++i) {
           e = i == 0 ? k.c[0] : keep * e + alpha * k.c[i];
           const float average = i >= 49 ? float(e) : N;
           const float cond = rule(k.c[i], average, truth(k.c[i] > average));
           out[i] = reserved(cond) ? M : cond == 0.0f ? 0.0f : 1.0f;
         }
       }},
  };
  return table;
}

// ----- Timing ------------------------------------------------------------------------

void runPlain(const Plain& plain, const Columns& k) {
  std::unique_ptr<float[]> out(new float[size_t(k.n)]);
  plain(k, out.get());
  benchmark::DoNotOptimize(out.get());
  benchmark::ClobberMemory();
}

void runFormula(ExpEvaluator& ev) {
  ExpValue v{};
  int32_t size = 0;
  if (ev.execute(&v, 8, &size) != ExpKind::Series) std::abort();
  static_cast<DataArray*>(v.series)->free();
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The median of three rounds of best-of-five of each, the plain loop's
// five runs before the formula's (a formula's freed series must not make
// the plain loop's new array fault in): {plain ms, formula ms}.
template <class P, class F>
std::pair<double, double> compare(P plain, F formula) {
  std::vector<std::pair<double, double>> rounds;
  for (int r = 0; r < 3; ++r) {
    double bestPlain = 1e300, bestFormula = 1e300;
    for (int k = 0; k < 5; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      plain();
      bestPlain = std::min(bestPlain, msSince(t0));
    }
    for (int k = 0; k < 5; ++k) {
      const auto t0 = std::chrono::steady_clock::now();
      formula();
      bestFormula = std::min(bestFormula, msSince(t0));
    }
    rounds.push_back({bestPlain, bestFormula});
  }
  std::sort(rounds.begin(), rounds.end(),
            [](const auto& a, const auto& b) { return a.second / a.first < b.second / b.first; });
  return rounds[1];
}

// The line's values against its plain loop's: false (with a message) at
// the first difference.
bool sameValues(const Line& line, Security& s, ExpEvaluator& ev, std::string* why) {
  const Columns k = columnsOf(s);
  std::vector<float> want(size_t(k.n));
  line.plain(k, want.data());
  ExpValue v{};
  int32_t size = 0;
  if (ev.execute(&v, 8, &size) != ExpKind::Series) {
    *why = "the line failed";
    return false;
  }
  std::unique_ptr<DataArray> got(static_cast<DataArray*>(v.series));
  if (got->count() != k.n) {
    *why = "the line gave " + std::to_string(got->count()) + " values";
    return false;
  }
  for (int32_t i = 0; i < k.n; ++i) {
    const float a = got->valueAt(i), b = want[size_t(i)];
    if (a == b || std::fabs(a - b) <= 1e-5f * std::fabs(b)) continue;
    char text[160];
    std::snprintf(text, sizeof text, "value %d: the line gives %.9g, the plain loop %.9g", i, double(a), double(b));
    *why = text;
    return false;
  }
  return true;
}

void lineBenchmark(benchmark::State& state, size_t index) {
  const Line& line = lines()[index];
  state.SetLabel(line.text);
  Security& s = millionBars();
  IndicatorMacros macros(&s, nullptr, nullptr, nullptr);
  ExpEvaluator ev(&macros, 0);
  if (!ev.parse(line.text)) {
    state.SkipWithError("the line does not parse");
    return;
  }
  std::string why;
  if (!sameValues(line, s, ev, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) runFormula(ev);
  perBar(state, s.recordCount);
  const Columns k = columnsOf(s);
  const auto [plain, formula] = compare([&] { runPlain(line.plain, k); }, [&] { runFormula(ev); });
  state.counters["plain_ms"] = plain;
  state.counters["formula_ms"] = formula;
  state.counters["ratio"] = formula / plain;
}
void BM_Line(benchmark::State& state) { lineBenchmark(state, size_t(state.range(0))); }
BENCHMARK(BM_Line)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// The first line under its old names.
void BM_MedianFormula(benchmark::State& state) { lineBenchmark(state, 0); }
BENCHMARK(BM_MedianFormula)->Unit(benchmark::kMillisecond);

void BM_MedianPlainLoop(benchmark::State& state) {
  Security& s = millionBars();
  const Columns k = columnsOf(s);
  for (auto _ : state) runPlain(lines()[0].plain, k);
  perBar(state, s.recordCount);
}
BENCHMARK(BM_MedianPlainLoop)->Unit(benchmark::kMillisecond);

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
