// The indicator computations over a security of a million bars (a random
// walk with open, high, low, close, volume and open interest). "per_bar"
// is the time per bar of one computation, a new result series included.
// Every computation costs the same per bar whatever its period: compare the
// rows for 14 and 200.
//
// Beside each computation runs a plain loop written here over the same
// floats, the loop a careful programmer would write without the library
// (running sums for the averages, monotonic deques for highest, lowest and
// the stochastic, one Wilder loop for ADX, two sums for the deviation and
// the bands, one loop of the stop and reverse for the SAR). Its outputs are
// allocated once, before the timing: the loop alone is measured, while the
// library makes its result and whatever it needs on every call. The table
// printed at the end gives both processor times per bar and their ratio;
// with --benchmark_repetitions=15 each time is the median of three
// best-of-five.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "secdb/security.h"

namespace {

constexpr int32_t kBars = 1000000;
constexpr float kNo = NO_RESULT_VALUE_FLOAT;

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

DataArray& highs() {
  static DataArray* h = new DataArray(&market(), 'H');
  return *h;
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
  closes();
  typical();
  highs();
  for (auto _ : state) {
    DataArray result;
    benchmark::DoNotOptimize(f(result));
    benchmark::ClobberMemory();
  }
  perBar(state);
}

// Runs a plain loop into `outputs` arrays made once, before any timing.
template <class F>
void runPlain(benchmark::State& state, int outputs, F f) {
  market();
  closes();
  typical();
  highs();
  // Written once before they are used: the pages are in place.
  static std::vector<float>* out = [] {
    auto* v = new std::vector<float>[3];
    for (int k = 0; k < 3; ++k) v[k].assign(size_t(kBars), 0.0f);
    return v;
  }();
  (void)outputs;
  for (auto _ : state) {
    f(out[0].data(), out[1].data(), out[2].data());
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
  }
  perBar(state);
}

// --- the plain loops ----------------------------------------------------------------

void plainSimple(const float* x, float* out, int32_t n, int32_t p) {
  const double inverse = 1.0 / double(p);
  double s = 0;
  int32_t i = 0;
  for (; i < p - 1 && i < n; ++i) {
    s += x[i];
    out[i] = kNo;
  }
  for (; i < n; ++i) {
    s += x[i];
    out[i] = float(s * inverse);
    s -= x[i - p + 1];
  }
}

void plainWeighted(const float* x, float* out, int32_t n, int32_t p) {
  const double inverse = 2.0 / (double(p) * double(p + 1));
  double s = 0, w = 0;
  int32_t i = 0;
  for (; i < p - 1 && i < n; ++i) {
    s += x[i];
    w += double(i + 1) * x[i];
    out[i] = kNo;
  }
  for (; i < n; ++i) {
    s += x[i];
    w += double(p) * x[i];
    out[i] = float(w * inverse);
    w -= s;
    s -= x[i - p + 1];
  }
}

void plainExponential(const float* x, float* out, int32_t n, int32_t p) {
  const double a = 2.0 / (double(p) + 1.0), keep = 1.0 - a;
  double e = x[0];
  out[0] = p == 1 ? x[0] : kNo;
  for (int32_t i = 1; i < n; ++i) {
    e = keep * e + a * x[i];
    out[i] = i >= p - 1 ? float(e) : kNo;
  }
}

void plainRsi(const float* x, float* out, int32_t n, int32_t p) {
  float up = 0, down = 0;
  for (int32_t k = 1; k < p; ++k) {
    const float d = x[k] - x[k - 1];
    if (d > 0) up += d; else down -= d;
    out[k - 1] = kNo;
  }
  const float len = float(p), keep = float(p - 1);
  up /= len;
  down /= len;
  out[p - 1] = down == 0 ? 100.0f : 100.0f - 100.0f / (up / down + 1.0f);
  for (int32_t i = p; i < n; ++i) {
    const float d = x[i] - x[i - 1];
    up = (up * keep + (d > 0 ? d : 0.0f)) / len;
    down = (down * keep + (d < 0 ? -d : 0.0f)) / len;
    out[i] = down == 0 ? 100.0f : 100.0f - 100.0f / (up / down + 1.0f);
  }
}

void plainMacd(const float* x, float* macd, float* signal, int32_t n) {
  const double a12 = 2.0 / 13.0, a26 = 2.0 / 27.0, a9 = 2.0 / 10.0;
  double e12 = x[0], e26 = x[0], e9 = 0;
  macd[0] = signal[0] = kNo;
  for (int32_t i = 1; i < n; ++i) {
    e12 = (1 - a12) * e12 + a12 * x[i];
    e26 = (1 - a26) * e26 + a26 * x[i];
    const float m = float(e12) - float(e26);
    macd[i] = i >= 25 ? m : kNo;
    if (i == 25) e9 = m;
    else if (i > 25) e9 = (1 - a9) * e9 + a9 * m;
    signal[i] = i >= 33 ? float(e9) : kNo;
  }
}

// Monotonic deque in a ring of p + 2 slots: the indexes of the window whose
// values decrease (highest) or increase (lowest) from front to back.
template <bool Highest>
struct Deque {
  std::vector<int32_t> slot;
  int32_t head = 0, tail = 0, size;
  explicit Deque(int32_t p) : slot(size_t(p) + 2), size(p + 2) {}
  void push(const float* x, int32_t i, int32_t p) {
    const float v = x[i];
    while (head != tail) {
      const int32_t back = slot[size_t(tail == 0 ? size - 1 : tail - 1)];
      if (Highest ? x[back] > v : x[back] < v) break;
      tail = tail == 0 ? size - 1 : tail - 1;
    }
    slot[size_t(tail)] = i;
    tail = tail + 1 == size ? 0 : tail + 1;
    if (slot[size_t(head)] <= i - p) head = head + 1 == size ? 0 : head + 1;
  }
  int32_t front() const { return slot[size_t(head)]; }
};

void plainHighest(const float* x, float* out, int32_t n, int32_t p) {
  Deque<true> d(p);
  for (int32_t i = 0; i < n; ++i) {
    d.push(x, i, p);
    out[i] = i >= p - 1 ? x[d.front()] : kNo;
  }
}

void plainStochastic(const float* h, const float* l, const float* c, float* out, int32_t n, int32_t p,
                     int32_t slowing) {
  Deque<true> hi(p);
  Deque<false> lo(p);
  std::vector<float> num(static_cast<size_t>(slowing)), den(static_cast<size_t>(slowing));
  double sn = 0, sd = 0;
  int32_t r = 0;
  for (int32_t i = 0; i < n; ++i) {
    hi.push(h, i, p);
    lo.push(l, i, p);
    if (i < p - 1) {
      out[i] = kNo;
      continue;
    }
    const float hh = h[hi.front()], ll = l[lo.front()];
    const float a = c[i] - ll, b = hh - ll;
    sn += a - num[size_t(r)];
    sd += b - den[size_t(r)];
    num[size_t(r)] = a;
    den[size_t(r)] = b;
    r = r + 1 == slowing ? 0 : r + 1;
    out[i] = i >= p + slowing - 2 && sd != 0 ? float(sn / sd * 100.0) : kNo;
  }
}

void plainAdx(const float* h, const float* l, const float* c, float* out, int32_t n, int32_t p) {
  const double len = p, keep = 1.0 - 1.0 / len;
  double tr = 0, up = 0, down = 0, adx = 0;
  int32_t seen = 0;
  out[0] = kNo;
  for (int32_t i = 1; i < n; ++i) {
    const double range = std::max<double>(h[i], c[i - 1]) - std::min<double>(l[i], c[i - 1]);
    const double plus = h[i] - h[i - 1], minus = l[i - 1] - l[i];
    tr = tr * keep + range;
    up = up * keep + (plus > minus && plus > 0 ? plus : 0.0);
    down = down * keep + (minus > plus && minus > 0 ? minus : 0.0);
    out[i] = kNo;
    if (i < p) continue;
    const double pdi = 100.0 * up / tr, mdi = 100.0 * down / tr;
    const double dx = pdi + mdi != 0 ? 100.0 * std::fabs(pdi - mdi) / (pdi + mdi) : 0.0;
    if (seen < p) {
      adx += dx;
      if (++seen == p) {
        adx /= len;
        out[i] = float(adx);
      }
    } else {
      adx = (adx * (len - 1.0) + dx) / len;
      out[i] = float(adx);
    }
  }
}

// Sums of x and x squared over the window: the deviation, and with
// `middle` the band around the simple average.
void plainDeviation(const float* x, float* sd, float* upper, float* middle, int32_t n, int32_t p, float width) {
  const double len = p, divisor = p > 1 ? p - 1 : 1;
  double s = 0, q = 0;
  for (int32_t i = 0; i < n; ++i) {
    s += x[i];
    q += double(x[i]) * x[i];
    if (i < p - 1) {
      sd[i] = kNo;
      if (middle) upper[i] = middle[i] = kNo;
      continue;
    }
    const double mean = s / len;
    const double d = std::sqrt(std::max(q - s * mean, 0.0) / divisor) * width;
    if (middle) {
      middle[i] = float(mean);
      upper[i] = float(mean + d);
      sd[i] = float(mean - d);
    } else {
      sd[i] = float(d);
    }
    const double gone = x[i - p + 1];
    s -= gone;
    q -= gone * gone;
  }
}

void plainCci(const float* h, const float* l, const float* c, float* out, int32_t n, int32_t p) {
  std::vector<float> tp(static_cast<size_t>(p)), dev(static_cast<size_t>(p));
  const double inverse = 1.0 / p;
  const float scale = float(0.015 / p);
  double s = 0, a = 0;
  int32_t r = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float t = (h[i] + l[i] + c[i]) / 3.0f;
    s += t - tp[size_t(r)];
    tp[size_t(r)] = t;
    float d = 0;
    if (i >= p - 1) d = t - float(s * inverse);
    a += std::fabs(d) - dev[size_t(r)];
    dev[size_t(r)] = std::fabs(d);
    r = r + 1 == p ? 0 : r + 1;
    const float mad = float(a) * scale;
    out[i] = i >= 2 * p - 2 && mad != 0 ? d / mad : kNo;
  }
}

// The stop and reverse: long when the first of the next seven highs that
// differs from the first is above it; each bar moves the stop toward the
// extreme point by the acceleration, reverses on a bar that reaches the
// stop, and keeps the stop outside the last two bars.
void plainSar(const float* h, const float* l, float* out, int32_t n, float step, float maximum) {
  bool isLong = false;
  for (int32_t k = 1; k <= 7 && k < n; ++k)
    if (h[k] != h[0]) {
      isLong = h[k] > h[0];
      break;
    }
  float sar = isLong ? l[0] : h[0], ep = isLong ? h[0] : l[0], af = step;
  out[0] = sar;
  for (int32_t j = 1; j < n; ++j) {
    const float s = isLong ? sar + std::fabs(ep - sar) * af : sar - std::fabs(ep - sar) * af;
    float next = s;
    if (isLong ? l[j] <= s : h[j] >= s) {
      next = ep;
      ep = isLong ? l[j] : h[j];
      isLong = !isLong;
      af = step;
    } else if (isLong) {
      if (s > l[j - 1] || s > l[j]) next = std::min(l[j - 1], l[j]);
      if (h[j] > ep) {
        ep = h[j];
        af = std::min(af + step, maximum);
      }
    } else {
      if (s < h[j - 1] || s < h[j]) next = std::max(h[j - 1], h[j]);
      if (l[j] < ep) {
        ep = l[j];
        af = std::min(af + step, maximum);
      }
    }
    out[j] = next;
    sar = next;
  }
}

// --- pairs of a computation and its plain loop --------------------------------------

struct Pair {
  std::string label;
  double target;  // ns per bar; 0 for none
};
std::vector<Pair>& pairs() {
  static std::vector<Pair> p;
  return p;
}

// Registers "<label>" (the library) and "<label> plain" (the loop).
template <class Library, class Plain>
void pair(const std::string& label, double target, Library library, Plain plain) {
  pairs().push_back({label, target});
  benchmark::RegisterBenchmark(label.c_str(), library)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((label + " plain").c_str(), plain)->Unit(benchmark::kMillisecond);
}

// A computation without a plain loop of its own.
template <class Library>
void single(const std::string& label, Library library) {
  benchmark::RegisterBenchmark(label.c_str(), library)->Unit(benchmark::kMillisecond);
}

void registerAll() {
  const Security& s = market();
  const float* H = s.highData();
  const float* L = s.lowData();
  const float* C = s.closeData();
  for (int32_t p : {14, 200}) {
    const std::string n = std::to_string(p);
    const double simpleTarget = 1.3;
    pair("simple average " + n, simpleTarget,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return r.movingAverage(closes(), p, 'S', 0.0f); }); },
         [p](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainSimple(closes().values(), o, kBars, p); });
         });
    pair("weighted average " + n, 0,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return r.movingAverage(closes(), p, 'W', 0.0f); }); },
         [p](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainWeighted(closes().values(), o, kBars, p); });
         });
    pair("exponential average " + n, 0,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return r.movingAverage(closes(), p, 'E', 0.0f); }); },
         [p](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainExponential(closes().values(), o, kBars, p); });
         });
  }
  for (int32_t p : {14, 200}) {
    const std::string n = std::to_string(p);
    pair("simple oscillator " + n, 0,
         [p](benchmark::State& st) {
           run(st, [&](DataArray& r) { return IndicatorLib::calcOscp(&r, &market(), p, 2 * p, 1, 'S'); });
         },
         [p](benchmark::State& st) {
           runPlain(st, 2, [&](float* o, float* t, float*) {
             plainSimple(closes().values(), o, kBars, p);
             plainSimple(closes().values(), t, kBars, 2 * p);
             for (int32_t i = 0; i < kBars; ++i) o[i] = t[i] == kNo ? kNo : o[i] - t[i];
           });
         });
  }
  for (int32_t p : {14, 200}) {
    pair("RSI " + std::to_string(p), 0,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return IndicatorLib::calcRsi(&r, &closes(), p); }); },
         [p](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainRsi(closes().values(), o, kBars, p); });
         });
  }
  pair("MACD with signal", 0,
       [](benchmark::State& st) {
         run(st, [&](DataArray& r) {
           DataArray signal;
           return IndicatorLib::calcMacd(&r, &signal, &market());
         });
       },
       [C](benchmark::State& st) { runPlain(st, 2, [&](float* o, float* t, float*) { plainMacd(C, o, t, kBars); }); });
  for (int32_t p : {14, 200}) {
    const std::string n = std::to_string(p);
    pair("highest " + n, 0,
         [p](benchmark::State& st) {
           run(st, [&](DataArray& r) { return DataArrayMathLib::highest(r, highs(), p); });
         },
         [p](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainHighest(highs().values(), o, kBars, p); });
         });
    pair("stochastic " + n, 15.0,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return IndicatorLib::calcStoch(&r, &market(), p, 3); }); },
         [p, H, L, C](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainStochastic(H, L, C, o, kBars, p, 3); });
         });
  }
  for (int32_t p : {14, 200}) {
    const std::string n = std::to_string(p);
    pair("ADX " + n, 10.0,
         [p](benchmark::State& st) {
           run(st, [&](DataArray& r) { return IndicatorLib::calcDirectional(IndicatorLib::ADX, &r, &market(), p, 0.0f); });
         },
         [p, H, L, C](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainAdx(H, L, C, o, kBars, p); });
         });
    single("+DI " + n, [p](benchmark::State& st) {
      run(st, [&](DataArray& r) { return IndicatorLib::calcDirectional(IndicatorLib::PLUS_DI, &r, &market(), p, 0.0f); });
    });
    single("DX " + n, [p](benchmark::State& st) {
      run(st, [&](DataArray& r) { return IndicatorLib::calcDirectional(IndicatorLib::DX, &r, &market(), p, 0.0f); });
    });
  }
  pair("parabolic SAR", 8.2,
       [](benchmark::State& st) {
         run(st, [&](DataArray& r) { return IndicatorLib::calcSar(&r, &market(), 0.02f, 0.2f); });
       },
       [H, L](benchmark::State& st) {
         runPlain(st, 1, [&](float* o, float*, float*) { plainSar(H, L, o, kBars, 0.02f, 0.2f); });
       });
  for (int32_t p : {14, 200}) {
    const std::string n = std::to_string(p);
    pair("Bollinger bands " + n, 0,
         [p](benchmark::State& st) {
           run(st, [&](DataArray& r) {
             DataArray upper, lower;
             return IndicatorLib::computeKind20(&upper, &r, &lower, &closes(), p, 2.0f, 'S');
           });
         },
         [p](benchmark::State& st) {
           runPlain(st, 3, [&](float* o, float* u, float* m) { plainDeviation(closes().values(), o, u, m, kBars, p, 2.0f); });
         });
    pair("standard deviation " + n, 0,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return IndicatorLib::calcStd(&r, &typical(), p, 1.0f, 'S'); }); },
         [p](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) {
             plainDeviation(typical().values(), o, nullptr, nullptr, kBars, p, 1.0f);
           });
         });
    pair("CCI " + n, 10.0,
         [p](benchmark::State& st) { run(st, [&](DataArray& r) { return IndicatorLib::calcCci(&r, &market(), p); }); },
         [p, H, L, C](benchmark::State& st) {
           runPlain(st, 1, [&](float* o, float*, float*) { plainCci(H, L, C, o, kBars, p); });
         });
  }
  for (int32_t code : {1, 4, 9}) {
    single("pattern " + std::to_string(code), [code](benchmark::State& st) {
      run(st, [&](DataArray& r) { return IndicatorLib2::patternTest(&r, &market(), code); });
    });
  }
  // The frame's cost: the median price against a plain loop over the same
  // columns.
  pair("median price", 0, [](benchmark::State& st) { run(st, [&](DataArray& r) { return IndicatorLib::calcMp(&r, &market()); }); },
       [H, L](benchmark::State& st) {
         runPlain(st, 1, [&](float* o, float*, float*) {
           for (int32_t i = 0; i < kBars; ++i) o[i] = (H[i] + L[i]) / 2.0f;
         });
       });
}

// The console's report, and each benchmark's times per bar kept for the
// table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      // Processor time: the machine is shared, and page faults count.
      times_[r.run_name.function_name].push_back(r.cpu_accumulated_time / double(r.iterations) / kBars * 1e9);
    }
  }

  // Fifteen or more repetitions: the median of the best of each of three
  // groups of five; else the best.
  double perBar(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return 0;
    const std::vector<double>& t = it->second;
    if (t.size() < 15) return *std::min_element(t.begin(), t.end());
    double best[3];
    for (int g = 0; g < 3; ++g) best[g] = *std::min_element(t.begin() + 5 * g, t.begin() + 5 * g + 5);
    std::sort(best, best + 3);
    return best[1];
  }

  void table() const {
    std::printf("\n%-26s %12s %12s %7s %8s\n", "computation", "ns per bar", "plain loop", "ratio", "target");
    for (const Pair& p : pairs()) {
      const double a = perBar(p.label), b = perBar(p.label + " plain");
      if (a == 0 || b == 0) continue;
      char target[32] = "";
      if (p.target > 0) std::snprintf(target, sizeof target, "%.1f", p.target);
      std::printf("%-26s %12.2f %12.2f %7.2f %8s\n", p.label.c_str(), a, b, a / b, target);
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.table();
  benchmark::Shutdown();
  return 0;
}
