// The further computations of the formula language: swing index,
// correlation, detrended oscillator, ease of movement, the least-squares
// forecast and slope, typical price and the vertical horizontal filter.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "calendar/dataarraymathlib.h"
#include "calendar/seriesvalues.h"

using namespace indicators;

namespace {

// A security-based computation: the security's and the result's empty
// records hidden, the result initialised from the security, the columns
// bound; loop(out, columns).
template <class Loop>
int16_t fromSecurity(DataArray* result, Security* security, Loop loop) {
  if (!result || !security) return 0;
  FrameT frame(result, security);
  const int32_t n = records(security);
  PriceRecordRef work;
  Columns c;
  if (n == 0 || !holds(*result, n) || !attachColumns(security, work, c)) return 0;
  loop(result->values(), c);
  return 1;
}

// Sums over each window [i - n + 1, i] of a series: the plain sum, the sum
// weighted 1 (oldest) to n (newest), and whether the window holds a
// reserved value. Folded block-wise in double (seriesvalues.h), so that
// nothing drifts however long the series.
struct WindowSums {
  std::vector<double> plain, weighted;
  std::vector<int32_t> reserved;
};

bool windowSums(const float* x, int32_t m, int32_t n, WindowSums& w) {
  if (n < 1 || n > m) return false;
  w.plain.assign(size_t(m), 0.0);
  w.weighted.assign(size_t(m), 0.0);
  w.reserved.assign(size_t(m), 0);
  struct Fold {
    double s;
    int32_t r;
  };
  seriesvalues::slidingFold<Fold>(
      x, 0, m, n, Fold{0, 0},
      [](float v) { return valid(v) ? Fold{double(v), 0} : Fold{0, 1}; },
      [](const Fold& a, const Fold& b) { return Fold{a.s + b.s, a.r + b.r}; },
      [&](int64_t i, const Fold& f) {
        w.plain[size_t(i)] = f.s;
        w.reserved[size_t(i)] = f.r;
      });
  seriesvalues::slidingWeightedSums(
      x, 0, m, n, [](float v) { return valid(v) ? double(v) : 0.0; },
      [&](int64_t i, double s) { w.weighted[size_t(i)] = s; });
  return true;
}

// The result of a computation on a series: its attributes and count, its
// Dates at the end.
template <class Loop>
int16_t onSeries(DataArray* result, DataArray* x, Loop loop) {
  return frameS(result, x, loop);
}

}  // namespace

// --- swing index -------------------------------------------------------------------------

int16_t IndicatorLib2::calcSwing(DataArray* result, Security* security, int32_t limit) {
  if (limit <= 0) return 0;
  const float t = float(limit);
  return fromSecurity(result, security, [t](float* out, const Columns& c) {
    out[0] = kNoResult;
    for (int32_t i = 1; i < c.n; ++i) {
      const float O = c.open[i], H = c.high[i], L = c.low[i], C = c.close[i];
      const float O1 = c.open[i - 1], C1 = c.close[i - 1];
      if (!valid(O) || !valid(H) || !valid(L) || !valid(C) || !valid(O1) || !valid(C1)) {
        out[i] = kNoResult;
        continue;
      }
      const float A = std::fabs(H - C1), B = std::fabs(L - C1), D = std::fabs(H - L), E = std::fabs(C1 - O1);
      const float largest = std::max({A, B, D});
      float R;
      if (largest == A)
        R = A - 0.5f * B + 0.25f * E;
      else if (largest == B)
        R = B - 0.5f * A + 0.25f * E;
      else
        R = D + 0.25f * E;
      if (R == 0.0f) {
        out[i] = kNoResult;
        continue;
      }
      const float K = std::max(A, B);
      out[i] = 50.0f * ((C - C1) + 0.5f * (C - O) + 0.25f * (C1 - O1)) / R * K / t;
    }
  });
}

int16_t IndicatorLib2::calcAswing(DataArray* result, Security* security, int32_t limit) {
  if (limit <= 0 || !result) return 0;
  DataArray swing = hiddenSeries();
  if (!calcSwing(&swing, security, limit)) return 0;
  return DataArrayMathLib::cumulativeSum(*result, swing);
}

// --- correlation ---------------------------------------------------------------------------

namespace {

// Pearson's r of each window of n records over the pairs in it that both
// have a value. The windows start where the first pair does (the lag's and
// the inputs' warm-ups); a window needs two pairs. The sums are kept in
// double around reference values near the window and rebuilt from the
// window every n steps, so they neither drift nor cancel.
void correlations(float* out, const float* xa, const float* yb, int32_t m, int32_t n) {
  int32_t first = 0;
  while (first < m && !(valid(xa[first]) && valid(yb[first]))) ++first;
  double ca = 0, cb = 0;
  double count = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  auto add = [&](int32_t j, double sign) {
    if (!valid(xa[j]) || !valid(yb[j])) return;
    const double da = double(xa[j]) - ca, db = double(yb[j]) - cb;
    count += sign;
    sa += sign * da;
    sb += sign * db;
    saa += sign * da * da;
    sbb += sign * db * db;
    sab += sign * da * db;
  };
  int32_t sinceRebuild = n;
  for (int32_t i = first + n - 1; i < m; ++i) {
    const int32_t lo = i - n + 1;
    if (sinceRebuild >= n) {
      ca = double(xa[first]);
      cb = double(yb[first]);
      for (int32_t j = i; j >= lo; --j)
        if (valid(xa[j]) && valid(yb[j])) {
          ca = double(xa[j]);
          cb = double(yb[j]);
          break;
        }
      count = sa = sb = saa = sbb = sab = 0;
      for (int32_t j = lo; j <= i; ++j) add(j, 1.0);
      sinceRebuild = 1;
    } else {
      add(i, 1.0);
      add(lo - 1, -1.0);
      ++sinceRebuild;
    }
    if (count < 2) continue;
    // The squared deviations of each series; one that is flat (to the
    // rounding of the sums) leaves r undefined.
    const double ma = sa / count, mb = sb / count;
    const double va = saa - ma * sa, vb = sbb - mb * sb;
    if (!(va > 1e-12 * saa) || !(vb > 1e-12 * sbb)) continue;
    const float r = float((sab - ma * sb) / std::sqrt(va * vb));
    if (r > 1.0f || r < -1.0f) continue;
    out[i] = r;
  }
  // A record without a pair has no correlation of its own; one without data
  // (a gap of either series) keeps its gap.
  for (int32_t i = 0; i < m; ++i)
    if (!valid(xa[i]) || !valid(yb[i])) out[i] = xa[i] == kMissing || yb[i] == kMissing ? kMissing : kNoResult;
}

}  // namespace


int16_t IndicatorLib2::calcCorrel(DataArray* result, DataArray* a, DataArray* b, int32_t periods, int32_t lag) {
  if (periods <= 1 || lag < 0 || !result || !a || !b) return 0;
  // Gap records take part as MISSING_VALUE, so that two securities meet on
  // one calendar.
  HiddenSeriesRecords showA(a, 1), showB(b == a ? nullptr : b, 1), showResult(result, 1);
  if (lag > 0) {
    if (!b->hasStorage()) return 0;
    float* v = b->values();
    const int32_t m = std::min<int64_t>(std::max(b->count(), 0), b->capacity());
    for (int32_t j = m - 1; j >= lag; --j) v[j] = v[j - lag];
    std::fill(v, v + std::min(lag, m), kNoResult);
  }
  // b on a's records, then both missing wherever either is.
  DataArray x(*a), y(*a);
  if (!y.applyOperator(*b, DataArray::OP_ASSIGN)) return 0;
  if (!x.applyOperator(y, DataArray::OP_ALIGN_MISSING)) return 0;
  const int32_t m = std::max(x.count(), 0);
  // The result lines up with a: a's empty records, not every gap of b.
  result->copyAttributesOf(*a);
  result->markEmptyRecordsShown(1);
  result->expandTo(uint32_t(m));
  if (!holds(*result, m) || !holds(x, m) || !holds(y, m)) return 0;
  float* out = result->values();
  std::fill(out, out + m, kNoResult);
  correlations(out, x.values(), y.values(), m, periods);
  finishFrom(*result, x);
  return 1;
}

// --- detrended price oscillator ----------------------------------------------------------------

int16_t IndicatorLib2::calcDpo(DataArray* result, DataArray* x, int32_t periods) {
  const int32_t n = periods;
  if (n <= 0 || !result || !x) return 0;
  DataArray average = hiddenSeries();
  if (!average.movingAverage(*x, n, 'S', 0.0f)) return 0;
  const int32_t k = n / 2 + 1;
  return onSeries(result, x, [&](float* out, const float* v, int32_t m) {
    const int32_t count = std::min(m, average.count());
    const float* avg = average.values();
    const int32_t last = std::max(count - k, 0);
    for (int32_t i = 0; i < last; ++i) {
      const float a = v[i], b = avg[i + k];
      out[i] = valid(a) && valid(b) ? a - b : kNoResult;
    }
    std::fill(out + last, out + m, kNoResult);
  });
}

// --- ease of movement ---------------------------------------------------------------------------

int16_t IndicatorLib2::calcEmv(DataArray* result, Security* security, int32_t periods, char method, int16_t scale) {
  if (periods <= 0 || !result || !security) return 0;
  if (scale != 1 && scale != 10 && scale != 100 && scale != 1000) return 0;
  const float k = float(scale) / 10000.0f;
  DataArray raw = hiddenSeries();
  const int16_t ok = fromSecurity(&raw, security, [k](float* out, const Columns& c) {
    out[0] = kNoResult;
    for (int32_t i = 1; i < c.n; ++i) {
      const float H = c.high[i], L = c.low[i], Hp = c.high[i - 1], Lp = c.low[i - 1];
      const int32_t v = c.volume[i];
      if (!valid(H) || !valid(L) || !valid(Hp) || !valid(Lp) || !validInt(v)) {
        out[i] = kNoResult;
        continue;
      }
      // A bar without a range moves with an unbounded box: 0, or nothing
      // without volume.
      if (H == L) {
        out[i] = v != 0 ? 0.0f : kNoResult;
        continue;
      }
      const float ratio = float(v) * k / (H - L);
      out[i] = ratio == 0.0f ? kNoResult : ((H + L) / 2.0f - (Hp + Lp) / 2.0f) / ratio;
    }
  });
  if (!ok) return 0;
  KeptResultSetting keep(result);
  result->showEmptyRecs(0);
  const int16_t flag = result->movingAverage(raw, periods, method, 0.0f);
  // A bar without its prices or volume has no value of its own (its
  // neighbours' windows read it as the series functions do).
  if (flag && holds(*result, raw.count())) {
    const float* x = raw.values();
    float* out = result->values();
    for (int32_t i = 1, m = std::min(raw.count(), result->count()); i < m; ++i)
      if (!valid(x[i])) out[i] = kNoResult;
  }
  return flag;
}

// --- least-squares forecast and slope ---------------------------------------------------------

namespace {

// The least-squares line of each window of n values with positions 1..n:
// emit(i, slope, mean) for windows without a reserved value. The line does
// not depend on where the positions start, so local positions keep the
// sums small.
template <class Emit>
void lines(const float* x, int32_t m, int32_t n, Emit emit) {
  WindowSums w;
  if (!windowSums(x, m, n, w)) return;
  const double len = n;
  const double s1 = len * (len + 1) / 2, s2 = len * (len + 1) * (2 * len + 1) / 6;
  const double den = len * s2 - s1 * s1;
  if (den == 0) return;
  for (int32_t i = n - 1; i < m; ++i) {
    if (w.reserved[size_t(i)]) continue;
    const double slope = (len * w.weighted[size_t(i)] - s1 * w.plain[size_t(i)]) / den;
    emit(i, slope, w.plain[size_t(i)] / len);
  }
}

}  // namespace

int16_t IndicatorLib2::calcTsf(DataArray* result, DataArray* x, int32_t periods) {
  const int32_t n = periods;
  if (n <= 0) return 0;
  return onSeries(result, x, [n](float* out, const float* v, int32_t m) {
    std::fill(out, out + m, kNoResult);
    // The line's value at the window's last bar: the mean plus the slope
    // times the distance from the middle position (n + 1) / 2 to n.
    const double toLast = (double(n) - 1.0) / 2.0;
    lines(v, m, n, [&](int32_t i, double slope, double mean) { out[i] = float(mean + slope * toLast); });
  });
}

int16_t IndicatorLib2::calcSlope(DataArray* result, DataArray* x, int32_t periods) {
  const int32_t n = periods;
  if (n <= 0) return 0;
  return onSeries(result, x, [n](float* out, const float* v, int32_t m) {
    std::fill(out, out + m, kNoResult);
    lines(v, m, n, [&](int32_t i, double slope, double) { out[i] = float(slope); });
  });
}

// --- typical price, vertical horizontal filter ---------------------------------------------

int16_t IndicatorLib2::calcTypical(DataArray* result, Security* security) {
  return fromSecurity(result, security, [](float* out, const Columns& c) {
    for (int32_t i = 0; i < c.n; ++i) {
      const float L = c.low[i], C = c.close[i], H = c.high[i];
      const float r = float(double(L + C + H) / 3.0);
      const bool missing = (L == kMissing) | (L == kNoResult) | (C == kMissing) | (C == kNoResult) |
                           (H == kMissing) | (H == kNoResult);
      out[i] = missing ? kNoResult : r;
    }
  });
}

int16_t IndicatorLib2::calcVhf(DataArray* result, DataArray* x, int32_t periods) {
  const int32_t n = periods;
  if (n <= 0 || !result || !x) return 0;
  DataArray range = hiddenSeries(), low = hiddenSeries(), change = hiddenSeries(), moves = hiddenSeries();
  // (highest - lowest) over the sum of the absolute one-bar changes; the
  // steps work on temporaries, so a refused step leaves the result as it was.
  if (!DataArrayMathLib::highest(range, *x, n)) return 0;
  if (!DataArrayMathLib::lowest(low, *x, n)) return 0;
  if (!range.applyOperator(low, DataArray::OP_SUBTRACT)) return 0;
  if (!IndicatorLib::calcRoc(&change, x, 1, 1)) return 0;
  if (change.hasStorage()) {
    float* v = change.values();
    for (int32_t i = 0, m = change.count(); i < m; ++i) v[i] = float(DataArrayMathLib::absScalar(v[i]));
  }
  const int16_t flag = DataArrayMathLib::movingSum(moves, change, n);
  if (!flag) return 0;
  range.applyOperator(moves, DataArray::OP_DIVIDE);
  // The result keeps its own empty-record setting and gets x's attributes.
  KeptResultSetting keep(result);
  result->markEmptyRecordsShown(0);
  if (!result->assign(range)) return 0;
  return flag;
}
