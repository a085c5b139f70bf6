// The oscillators that place the price within its recent range or weigh its
// rises against its falls: Williams %R, the stochastic, the ultimate
// oscillator, the relative strength index and the commodity channel index.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <vector>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/averages.h"
#include "calendar/dataarraymathlib.h"
#include "calendar/scratch.h"
#include "calendar/seriesvalues.h"

using namespace indicators;

int16_t IndicatorLib::calcWillr(DataArray* result, Security* security, int32_t periods) {
  if (!result || !security) return 0;
  FrameT frame(result, security);
  DataArray highs = hiddenSeries(), lows = hiddenSeries(), closes = hiddenSeries();
  highs.loadField(security, 'H');
  lows.loadField(security, 'L');
  closes.loadField(security, 'C');
  DataArray hh = hiddenSeries(), ll = hiddenSeries();
  if (!DataArrayMathLib::highest(hh, highs, periods)) return 0;
  const int16_t flag = DataArrayMathLib::lowest(ll, lows, periods);
  if (!flag) return 0;
  // (HHV - C) / (HHV - LLV) x -100
  result->assign(hh);
  result->applyOperator(closes, DataArray::OP_SUBTRACT);
  hh.applyOperator(ll, DataArray::OP_SUBTRACT);
  result->applyOperator(hh, DataArray::OP_DIVIDE);
  result->applyScalar(-100.0f, DataArray::OP_MULTIPLY);
  return flag;
}

namespace {

using seriesvalues::sentinel;

// The rule by which DataArrayMathLib::highest and lowest turn the extreme
// of a window into their value: nothing before the first window after the
// leading reserved values; the window's first value that is not
// NO_RESULT_VALUE decides a missing or not-a-number result, else the
// extreme of its values.
class ExtremeRule {
 public:
  ExtremeRule(const float* x, int32_t m, int32_t n) : x_(x), n_(n) {
    int32_t k = 0;
    while (k < m && sentinel(x[k])) ++k;
    first_ = int32_t(std::min<int64_t>(int64_t(k) + n - 1, INT32_MAX));
    lead_ = k;
  }
  // The first index with a value; beyond the series when there is none.
  int32_t first() const { return first_; }
  float value(int32_t i, float extreme) {
    if (i < first_) return kNoResult;
    const int32_t start = i - n_ + 1;
    if (lead_ < start) lead_ = start;
    while (lead_ <= i && x_[lead_] == kNoResult) ++lead_;
    if (lead_ > i) return kNoResult;
    const float lead = x_[lead_];
    return (lead == kMissing || lead != lead) ? lead : extreme;
  }

 private:
  const float* x_;
  int32_t n_;
  int32_t first_ = 0, lead_ = 0;
};

// A value that takes part in an extreme: neither reserved nor not a number.
inline bool usable(float v) { return !sentinel(v) && v == v; }

// The highest high and the lowest low of every window of n records, folded
// together a block at a time (seriesvalues::slidingFoldAt): record(i, HHV,
// LLV) for i = 0, 1, 2, ... with the values of DataArrayMathLib::highest
// and lowest.
template <class Record>
void extremes(const Columns& c, int32_t n, ExtremeRule& highs, ExtremeRule& lows, Record record) {
  const int32_t m = c.n;
  for (int32_t i = 0; i < std::min(n - 1, m); ++i) record(i, kNoResult, kNoResult);
  struct Range {
    float hi, lo;
  };
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float* H = c.high;
  const float* L = c.low;
  seriesvalues::slidingFoldAt<Range>(
      0, m, n, Range{-inf, inf},
      [H, L](int64_t k) {
        const float h = H[k], l = L[k];
        return Range{usable(h) ? h : -inf, usable(l) ? l : inf};
      },
      [](const Range& a, const Range& b) {
        // (a.hi > b.hi ? a.hi : b.hi, a.lo < b.lo ? a.lo : b.lo)
        return Range{seriesvalues::larger(b.hi, a.hi), seriesvalues::smaller(b.lo, a.lo)};
      },
      [&](int64_t i, const Range& w) {
        record(int32_t(i), highs.value(int32_t(i), w.hi), lows.value(int32_t(i), w.lo));
      });
}

// Sums over the last n records of a series as DataArrayMathLib::movingSum
// gives them, into out: reserved values count 0, and there are sums from
// n - 1 records after the first value that is not reserved (false, and
// NO_RESULT_VALUE everywhere, when there is none). out is not x.
bool movingSums(const float* x, float* out, int32_t m, int32_t n) {
  int32_t first = 0;
  while (first < m && seriesvalues::sentinel(x[first])) ++first;
  const int64_t formed = int64_t(first) + n - 1;
  std::fill(out, out + std::min<int64_t>(formed, m), kNoResult);
  if (formed >= m) return false;
  averages::windowSums<false>(x, m, n, [out, formed](int64_t i, double sum, bool) {
    if (i >= formed) out[i] = float(sum);
  });
  return true;
}

// 100 x Sum(C - LLV) / Sum(HHV - LLV): the highest highs and lowest lows
// folded in one pass that forms C - LLV and HHV - LLV, then their sums and
// the quotient, over storage kept for the thread's temporaries; a step
// that refuses ends with 0 and leaves what the steps before it wrote.
int16_t stochastic(float* out, const Columns& c, int32_t p, int32_t slowing) {
  const int32_t n = c.n;
  ExtremeRule highs(c.high, n, p), lows(c.low, n, p);
  seriesvalues::ScratchSeries first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
  float* above = first.data();
  float* range = second.data();
  if (highs.first() >= n || lows.first() >= n || !above || !range) {
    std::fill(out, out + n, kNoResult);
    return 0;
  }
  extremes(c, p, highs, lows, [&](int32_t i, float hh, float ll) {
    above[i] = ops::minus(c.close[i], ll);
    range[i] = ops::minus(hh, ll);
  });
  if (!movingSums(above, out, n, slowing)) return 0;
  // The sums of the ranges go where C - LLV was.
  if (!movingSums(range, above, n, slowing)) return 0;
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(out + i, ops4::times(ops4::over(_mm_loadu_ps(out + i), _mm_loadu_ps(above + i)), _mm_set1_ps(100.0f)));
#endif
  for (; i < n; ++i) out[i] = ops::times(ops::over(out[i], above[i]), 100.0f);
  return 1;
}

}  // namespace

int16_t IndicatorLib::calcStoch(DataArray* result, Security* security, int32_t periods, int32_t slowing) {
  if (periods < 1 || slowing < 1 || !result || !security) return 0;
  return frameF(result, security, [&](float* out, const Columns& c) { return stochastic(out, c, periods, slowing); });
}

int16_t IndicatorLib::calcUlt(DataArray* result, Security* security, int32_t periods1, int32_t periods2,
                              int32_t periods3) {
  if (periods1 < 1 || periods2 < 1 || periods3 < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  DataArray pressure = hiddenSeries(), range = hiddenSeries();
  pressure.loadField(security, 'P');
  range.loadField(security, 'R');
  int32_t s[3] = {periods1, periods2, periods3};
  std::qsort(s, 3, sizeof s[0], comparePeriods);
  // 100 x (4 P1/R1 + 2 P2/R2 + P3/R3) / 7 with the sums over s1 <= s2 <= s3.
  // A term that cannot be formed leaves no value anywhere: the sum of the
  // others is not the oscillator.
  DataArray total = hiddenSeries();
  const float weights[3] = {4.0f, 2.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    DataArray a = hiddenSeries(), b = hiddenSeries();
    if (!DataArrayMathLib::movingSum(a, pressure, s[k]) || !DataArrayMathLib::movingSum(b, range, s[k])) return 0;
    a.applyOperator(b, DataArray::OP_DIVIDE);
    if (weights[k] != 1.0f) a.applyScalar(weights[k], DataArray::OP_MULTIPLY);
    if (k == 0)
      total.assign(a);
    else
      total.applyOperator(a, DataArray::OP_ADD);
  }
  total.applyScalar(7.0f, DataArray::OP_DIVIDE);
  total.applyScalar(100.0f, DataArray::OP_MULTIPLY);
  return result->assign(total);
}

int16_t IndicatorLib::calcRsi(DataArray* result, DataArray* series, int32_t periods) {
  const int32_t p = periods;
  if (p < 1) return 0;
  return frameS(result, series, [p](float* out, const float* x, int32_t n) {
    std::fill(out, out + std::min(p - 1, n), kNoResult);
    if (p >= n) return;
    // A difference with a reserved value at either end is no move: it adds
    // nothing to the seed, and later records holding one keep the averages.
    auto moved = [x](int32_t k, float& up, float& down) {
      if (!valid(x[k]) || !valid(x[k - 1])) return false;
      const float d = x[k] - x[k - 1];
      if (d > 0)
        up += d;
      else if (d < 0)
        down += -d;
      return true;
    };
    float up = 0, down = 0;
    for (int32_t k = 1; k < p; ++k) moved(k, up, down);
    int32_t m = p;
    // A flat start lengthens the seed until the price moves.
    while (up == 0) {
      if (down != 0 || m == n) break;
      moved(m, up, down);
      out[m - 1] = kNoResult;
      ++m;
    }
    const float len = float(p);
    up /= len;
    down /= len;
    auto index = [](float u, float d) { return d == 0 ? 100.0f : 100.0f - 100.0f / (u / d + 1.0f); };
    out[m - 1] = valid(x[m - 1]) ? index(up, down) : kNoResult;
    const float keep = float(p - 1);
    for (int32_t i = m; i < n; ++i) {
      if (!valid(x[i]) || !valid(x[i - 1])) {
        out[i] = kNoResult;
        continue;
      }
      const float d = x[i] - x[i - 1];
      const float gain = d > 0 ? d : 0.0f, loss = d < 0 ? -d : 0.0f;
      up = (up * keep + gain) / len;
      down = (down * keep + loss) / len;
      out[i] = index(up, down);
    }
  });
}

namespace {

// The window sums of x for the records [from, to), emit(i, sum, reserved):
// formed afresh from the window at `from` and run on to `to` (the records
// before `from` are read, not emitted).
template <class Emit>
void windowSumsOver(const float* x, int32_t from, int32_t to, int32_t n, Emit emit) {
  const int32_t base = std::max(0, from - (n - 1));
  averages::windowSums<false>(x + base, to - base, n,
                              [&](int64_t j, double sum, bool reserved) { emit(int32_t(base + j), sum, reserved); });
}

}  // namespace

int16_t IndicatorLib::calcCci(DataArray* result, Security* security, int32_t periods) {
  if (periods < 1 || !result || !security) return 0;
  const int32_t p = periods;
  // Each record's deviation from its own average, over 0.015 times the mean
  // absolute deviation of the last p records: the steps of the definition
  // as passes over storage kept for the thread's temporaries, a stretch of
  // records at a time so that the passes find their values in the cache. A
  // series without a sum of deviations has no index at all.
  return frameF(result, security, [p](float* out, const Columns& c) -> int16_t {
    const int32_t n = c.n;
    seriesvalues::ScratchSeries typicalStore(static_cast<size_t>(n)), sumStore(static_cast<size_t>(n)),
        magnitudeStore(static_cast<size_t>(n));
    float* typical = typicalStore.data();
    float* sums = sumStore.data();
    float* magnitude = magnitudeStore.data();
    if (!typical || !sums || !magnitude) {
      std::fill(out, out + n, kNoResult);
      return 0;
    }
    const float scale = float(0.015 / double(p));
    const int32_t stretch = int32_t(std::min<int64_t>(std::max<int64_t>(8192, 4 * int64_t(p)), INT32_MAX));
    int32_t formed = -1;  // p - 1 records after the first magnitude there is (movingSum's first sum)
    for (int32_t c0 = 0; c0 < n; c0 += stretch) {
      const int32_t c1 = int32_t(std::min<int64_t>(n, int64_t(c0) + stretch));
      // The typical prices (as the field 'M' gives them).
      for (int32_t i = c0; i < c1; ++i) {
        const float h = c.high[i], l = c.low[i], k = c.close[i];
        const float tp = (h + l + k) / 3.0f;
        typical[i] = (seriesvalues::anySentinel(h, l, k) | (tp == 0.0f)) ? kNoResult : tp;
      }
      // Their simple average (as the calendar's), into the sums.
      for (int32_t i = c0; i < std::min(c1, p - 1); ++i) sums[i] = kNoResult;
      windowSumsOver(typical, std::max(c0, p - 1), c1, p, [&](int32_t i, double sum, bool reserved) {
        const float a = float(sum * (1.0 / double(p)));
        sums[i] = reserved ? kNoResult : a;
      });
      // The deviations (into the result) and their magnitudes.
      int32_t i = c0;
#if defined(__SSE2__)
      for (; i + 4 <= c1; i += 4) {
        const __m128 d = ops4::minus(_mm_loadu_ps(typical + i), _mm_loadu_ps(sums + i));
        _mm_storeu_ps(out + i, d);
        _mm_storeu_ps(magnitude + i, ops4::magnitude(d));
      }
#endif
      for (; i < c1; ++i) {
        const float d = ops::minus(typical[i], sums[i]);
        out[i] = d;
        magnitude[i] = ops::magnitude(d);
      }
      if (formed < 0)
        for (int32_t j = c0; j < c1; ++j)
          if (!seriesvalues::sentinel(magnitude[j])) {
            formed = int32_t(std::min<int64_t>(int64_t(j) + p - 1, INT32_MAX));
            break;
          }
      // The sums of the magnitudes as DataArrayMathLib::movingSum gives
      // them, and the index.
      const int32_t begin = formed < 0 ? c1 : std::min(std::max(c0, formed), c1);
      for (int32_t j = c0; j < begin; ++j) sums[j] = kNoResult;
      if (begin < c1)
        windowSumsOver(magnitude, begin, c1, p, [&](int32_t j, double sum, bool) { sums[j] = float(sum); });
      i = c0;
#if defined(__SSE2__)
      for (; i + 4 <= c1; i += 4)
        _mm_storeu_ps(out + i,
                      ops4::over(_mm_loadu_ps(out + i), ops4::times(_mm_loadu_ps(sums + i), _mm_set1_ps(scale))));
#endif
      for (; i < c1; ++i) out[i] = ops::over(out[i], ops::times(sums[i], scale));
    }
    if (formed < 0 || formed >= n) {
      std::fill(out, out + n, kNoResult);
      return 0;
    }
    return 1;
  });
}
