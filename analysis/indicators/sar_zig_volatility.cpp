// The parabolic stop-and-reverse, the zig zag, the standard deviation and
// its band, and the two volatilities.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/averages.h"
#include "calendar/scratch.h"

using namespace indicators;

namespace {

// compareValues for the trend at the start, where a missing high is no
// high that differs.
int32_t compareKnownHigh(const void* element, const void* key) {
  float v;
  std::memcpy(&v, element, sizeof v);
  return valid(v) ? IndicatorLib::compareValues(element, key) : 0;
}

// The standard deviation of each window [i - p + 1, i] around mean[i], for i
// from `first` on, times the multiplier: emit(i, deviation), with
// NO_RESULT_VALUE where the window holds a reserved value or there is no
// mean; clean(i, deviation) instead where neither is so. The sums of
// (x - c) and (x - c)^2 are kept in double around a reference value c near
// the window and formed afresh from the window every resumEvery(p)
// records, so they neither drift nor lose the deviations of a high-priced
// series to cancellation. Blocks without a reserved value entering or
// leaving, or a reserved mean, take a loop without the tests.
template <class Emit, class Clean>
void deviations(const float* x, const float* mean, int32_t n, int32_t p, float multiplier, int32_t first, Emit emit,
                Clean clean) {
  using averages::reserved;
  for (int32_t i = 0; i < std::min(first, n); ++i) emit(i, kNoResult);
  const double len = double(p);
  const double inverse = 1.0 / (p > 1 ? double(p - 1) : 1.0);
  const double times = double(multiplier);
  const int64_t period = averages::resumEvery(p);
  double c = 0, s = 0, q = 0;
  int32_t bad = 0;
  // The deviation from the sums, with the reference value c.
  auto deviation = [&](int32_t i) {
    const double e = double(mean[i]) - c;
    // Sum of (x - m)^2 from the sums of (x - c) and (x - c)^2.
    const double ss = seriesvalues::largerDouble(q - 2.0 * e * s + len * e * e, 0.0);
    return float(std::sqrt(ss * inverse) * times);
  };
  int32_t i = first;
  for (; i < std::min(n, p - 1); ++i) emit(i, kNoResult);
  for (int64_t a = i; a < n; a += period) {
    // A fresh start from the window.
    {
      const int32_t lo = int32_t(a) - p + 1;
      c = valid(mean[a]) ? double(mean[a]) : valid(x[a]) ? double(x[a]) : 0.0;
      s = q = 0;
      bad = 0;
      for (int32_t j = lo; j <= a; ++j) {
        const double d = reserved(x[j]) ? 0.0 : double(x[j]) - c;
        s += d;
        q += d * d;
        bad += reserved(x[j]) ? 1 : 0;
      }
      const float d = deviation(int32_t(a));
      emit(int32_t(a), (bad > 0 || reserved(mean[a])) ? kNoResult : d);
    }
    const int32_t end = int32_t(std::min<int64_t>(n, a + period));
    constexpr int32_t kBlock = 256;
    for (int32_t b = int32_t(a) + 1; b < end; b += kBlock) {
      const int32_t e = std::min(end, b + kBlock);
      int32_t any = 0;
      for (int32_t j = b; j < e; ++j)
        any |= averages::reservedCount(x[j]) | averages::reservedCount(x[j - p]) | averages::reservedCount(mean[j]);
      if (!any && bad == 0) {
        for (int32_t j = b; j < e; ++j) {
          const double in = double(x[j]) - c, gone = double(x[j - p]) - c;
          s += in - gone;
          q += in * in - gone * gone;
          clean(j, deviation(j));
        }
        continue;
      }
      for (int32_t j = b; j < e; ++j) {
        const float in = x[j], gone = x[j - p];
        const double u = reserved(in) ? 0.0 : double(in) - c, v = reserved(gone) ? 0.0 : double(gone) - c;
        s += u - v;
        q += u * u - v * v;
        bad += (reserved(in) ? 1 : 0) - (reserved(gone) ? 1 : 0);
        const float d = deviation(j);
        emit(j, (bad > 0 || reserved(mean[j])) ? kNoResult : d);
      }
    }
  }
}

int32_t firstValid(const float* x, int32_t n) {
  int32_t f = 0;
  while (f < n && !valid(x[f])) ++f;
  return f;
}

// --- the stop and reverse ------------------------------------------------------------

struct Stop {
  float sar = 0, ep = 0, af = 0;  // the stop, the extreme point, the acceleration
  bool isLong = false;
};

// The stop of bar j after bar i, the last one before it with both prices.
inline float stopAfter(Stop& st, const float* H, const float* L, int32_t i, int32_t j, float step, float maximum) {
  const float delta = (std::max(st.ep, st.sar) - std::min(st.ep, st.sar)) * st.af;
  const float s = st.isLong ? st.sar + delta : st.sar - delta;
  float next = s;
  // The new bar alone decides: a long position is stopped by a bar that
  // reaches down to the stop (also one wholly below it), a short one by a
  // bar that reaches up to it. The bar before was judged against its own
  // stop; the new stop lies inside it by construction at the start.
  const bool reverse = st.isLong ? L[j] <= s : H[j] >= s;
  if (reverse) {
    next = st.ep;
    st.ep = st.isLong ? L[j] : H[j];
    st.isLong = !st.isLong;
    st.af = step;
  } else if (st.isLong) {
    if (s > L[i] || s > L[j]) next = std::min(L[i], L[j]);
    if (H[j] > st.ep) {
      st.ep = H[j];
      if (st.af < maximum) st.af = st.af + step;
    }
  } else {
    if (s < H[i] || s < H[j]) next = std::max(H[i], H[j]);
    if (L[j] < st.ep) {
      st.ep = L[j];
      if (st.af < maximum) st.af = st.af + step;
    }
  }
  st.af = std::min(st.af, maximum);
  st.sar = next;
  return next;
}

// A reserved, infinite or NaN price: 1.
inline uint32_t notFinitePrice(float v) {
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  return uint32_t(seriesvalues::reservedBits(v)) | uint32_t((bits & 0x7f800000u) == 0x7f800000u);
}

// `step` where a > b, else 0, without a branch (the test goes either way
// about as often).
inline float stepWhereAbove(float a, float b, float step) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_and_ps(_mm_cmpgt_ss(_mm_set_ss(a), _mm_set_ss(b)), _mm_set_ss(step)));
#else
  return a > b ? step : 0.0f;
#endif
}

// The bars of one position from j on, up to and with the bar that reverses
// it: the index after that bar, or `to`. A short position is a long one
// with highs and lows changing places and the order turned over.
template <bool Long>
__attribute__((always_inline)) inline int32_t quickRun(Stop& st, const float* H, const float* L, float* out, int32_t j,
                                                       int32_t to, float step, float maximum) {
  const float* nearSide = Long ? L : H;  // where the stop is hit
  const float* farSide = Long ? H : L;   // where the extreme point moves
  auto inward = [](float a, float b) { return Long ? std::min(a, b) : std::max(a, b); };
  auto outward = [](float a, float b) { return Long ? std::max(a, b) : std::min(a, b); };
  for (; j < to; ++j) {
    const float d = std::fabs(st.ep - st.sar) * st.af;
    const float s = Long ? st.sar + d : st.sar - d;
    if (Long ? nearSide[j] <= s : nearSide[j] >= s) {
      out[j] = st.sar = st.ep;
      st.ep = nearSide[j];
      st.af = std::min(step, maximum);
      st.isLong = !Long;
      return j + 1;
    }
    const float f = farSide[j];
    st.af = std::min(st.af + (Long ? stepWhereAbove(f, st.ep, step) : stepWhereAbove(st.ep, f, step)), maximum);
    st.ep = outward(st.ep, f);
    out[j] = st.sar = inward(s, inward(nearSide[j - 1], nearSide[j]));
  }
  return to;
}

// stopAfter(st, H, L, j - 1, j) for the bars [from, to), all with finite
// prices, from a finite stop and extreme point, with a step and maximum
// above 0 and finite. The same values by other operations, for the chain
// of dependencies that sets the pace: with no NaN about, max(a, b) -
// min(a, b) is |a - b|, the tests of the bar and the bar before are one
// test of the lower low (the higher high), and the acceleration's step is
// taken or not by a selection; a position runs in a loop of its own until
// it reverses.
// The state is kept in a local of its own, so that it stays in registers.
void quickStops(Stop& state, const float* H, const float* L, float* out, int32_t from, int32_t to, float step,
                float maximum) {
  Stop st = state;
  for (int32_t j = from; j < to;)
    j = st.isLong ? quickRun<true>(st, H, L, out, j, to, step, maximum)
                  : quickRun<false>(st, H, L, out, j, to, step, maximum);
  state = st;
}

}  // namespace

int16_t IndicatorLib::calcSar(DataArray* result, Security* security, float step, float maximum) {
  return frameW(
      result, security,
      [&](float* out, const Columns& c) {
        const int32_t n = c.n;
        const float* H = c.high;
        const float* L = c.low;
        // Bars without both prices are left out: the stop passes over them.
        auto usable = [&](int32_t i) { return valid(H[i]) && valid(L[i]); };
        int32_t b0 = 0;
        while (b0 < n && !usable(b0)) ++b0;
        std::fill(out, out + b0, kNoResult);
        if (b0 == n) return;
        // Long when the first high that differs from the first is above it.
        const int32_t ahead = std::min(7, n - 1 - b0);
        Stop st;
        st.isLong = findFirst(H + b0 + 1, ahead, compareKnownHigh, H + b0) == 1;
        st.sar = st.isLong ? L[b0] : H[b0];
        st.ep = st.isLong ? H[b0] : L[b0];
        st.af = step;
        out[b0] = st.sar;
        // Blocks where every bar has both prices, finite, take the quick
        // loop from their second bar on (the first may follow a bar without
        // prices); the others go bar by bar.
        const bool quick = step > 0.0f && maximum > 0.0f && std::isfinite(step) && std::isfinite(maximum);
        constexpr int32_t kBlock = 256;
        int32_t i = b0;  // the last bar with both prices
        for (int32_t b = b0 + 1; b < n; b += kBlock) {
          const int32_t e = std::min(n, b + kBlock);
          uint32_t bad = 0;
          for (int32_t j = b; j < e; ++j) bad |= notFinitePrice(H[j]) | notFinitePrice(L[j]);
          if (bad == 0 && quick && std::isfinite(st.sar) && std::isfinite(st.ep)) {
            out[b] = stopAfter(st, H, L, i, b, step, maximum);
            quickStops(st, H, L, out, b + 1, e, step, maximum);
            i = e - 1;
            continue;
          }
          for (int32_t j = b; j < e; ++j) {
            if (!usable(j)) {
              out[j] = kNoResult;
              continue;
            }
            out[j] = stopAfter(st, H, L, i, j, step, maximum);
            i = j;
          }
        }
      },
      true);
}

int16_t IndicatorLib::calcZig(DataArray* result, DataArray* series, float change, int32_t mode) {
  if (!(change > 0.0f) || !series) return 0;
  {
    HiddenSeriesRecords hide(series);
    if (!series->hasStorage() || firstValid(series->values(), std::max(series->count(), 0)) >= series->count())
      return 0;
  }
  const bool points = mode == 1;
  // The size of a move from a to b: points, or percent of the larger.
  auto size = [points](float a, float b) {
    if (points) return b - a;
    const float hi = std::max(a, b), lo = std::min(a, b);
    const float pct = hi != 0.0f ? (1.0f - lo / hi) * 100.0f : 0.0f;
    return b >= a ? pct : -pct;
  };
  return frameS(result, series, [&](float* out, const float* x, int32_t n) {
    const int32_t f = firstValid(x, n);
    std::fill(out, out + f, kNoResult);
    const float x0 = x[f];
    out[f] = x0;
    float hi = 0, lo = 0;
    int32_t pivot = -1, last = -1;
    for (int32_t i = f + 1; i < n; ++i) {
      out[i] = kNoResult;
      const float v = x[i];
      if (!valid(v)) continue;
      last = i;
      if (hi != 0.0f) {
        if (v > hi) {
          hi = v;
          pivot = i;
        } else if (-size(hi, v) >= change) {
          out[pivot] = hi;
          pivot = i;
          hi = 0;
          lo = v;
        }
      } else if (lo != 0.0f) {
        if (v < lo) {
          lo = v;
          pivot = i;
        } else if (size(lo, v) >= change) {
          out[pivot] = lo;
          pivot = i;
          lo = 0;
          hi = v;
        }
      } else {
        const float d = size(x0, v);
        if (std::fabs(d) >= change) {
          if (d > 0)
            hi = v;
          else
            lo = v;
          pivot = i;
        }
      }
    }
    if (pivot >= 0) out[pivot] = hi != 0.0f ? hi : lo;
    if (last >= 0) out[last] = x[last];
    // Straight lines between the turning points.
    int32_t a = f;
    for (int32_t b = f + 1; b < n; ++b) {
      if (!valid(out[b])) continue;
      if (b > a + 1) {
        const float stepSize = (out[b] - out[a]) / float(b - a);
        for (int32_t k = a + 1; k < b; ++k) out[k] = out[k - 1] + stepSize;
      }
      a = b;
    }
  });
}

int16_t IndicatorLib::calcStd(DataArray* result, DataArray* series, int32_t periods, float multiplier,
                              int32_t method) {
  const int32_t p = periods;
  if (p < 1 || !result || !series) return 0;
  HiddenSeriesRecords hide(series);
  const int32_t n = std::max(series->count(), 0);
  if (p >= n || !series->hasStorage() || series->capacity() < uint32_t(n)) return 0;
  // The average in storage kept for the thread's temporaries.
  seriesvalues::ScratchSeries mean(static_cast<size_t>(n));
  float* average = mean.data();
  if (!average) return 0;
  const char letter = char(method & 0xFF);
  if (!averages::writesEverySlot(letter) && letter != 'A') {
    std::fill(average, average + n, kNoResult);
  } else {
    if (letter == 'A') std::fill(average, average + n, kNoResult);
    averages::compute(letter, series->values(), average, n, p);
  }
  return frameS(
      result, series,
      [&](float* out, const float* x, int32_t m) {
        const auto put = [out](int32_t i, float d) { out[i] = d; };
        deviations(x, average, std::min(m, n), p, multiplier, firstValid(average, n), put, put);
      },
      true);
}

int16_t IndicatorLib::computeKind20(DataArray* upper, DataArray* middle, DataArray* lower, DataArray* series,
                                    int32_t periods, float width, int32_t method) {
  const int32_t p = periods;
  if (p < 1 || !series) return 0;
  HiddenSeriesRecords hide(series);
  KeptResultSetting keepUpper(upper), keepMiddle(middle), keepLower(lower);
  const int32_t m = std::max(series->count(), 0);
  const bool all = upper && middle && lower;
  for (DataArray* r : {upper, middle, lower}) {
    if (!r) continue;
    r->markEmptyRecordsShown(0);
    r->copyAttributesOf(*series);
    // The bands are written whole below when they are formed.
    if (all && p < m)
      r->expandForOverwrite(uint32_t(m));
    else
      r->expandTo(uint32_t(m));
  }
  int16_t flag = 0;
  if (all && p < m && series->hasStorage() && holds(*upper, m) && holds(*lower, m) &&
      middle->movingAverage(*series, p, char(method & 0xFF), 0.0f) && holds(*middle, m)) {
    // Both bands around the average in the pass that forms the deviations.
    float* up = upper->values();
    float* down = lower->values();
    const float* mid = middle->values();
    deviations(
        series->values(), mid, m, p, width, firstValid(mid, m),
        [&](int32_t i, float d) {
          const float a = mid[i];
          const bool ok = !(ops::reserved(a) | ops::reserved(d));
          up[i] = ok ? a + d : kNoResult;
          down[i] = ok ? a - d : kNoResult;
        },
        [&](int32_t i, float d) {
          up[i] = mid[i] + d;
          down[i] = mid[i] - d;
        });
    flag = 1;
  } else {
    for (DataArray* r : {upper, middle, lower})
      if (r && r->hasStorage()) std::fill(r->values(), r->values() + std::min<int64_t>(m, r->capacity()), kNoResult);
  }
  for (DataArray* r : {upper, middle, lower})
    if (r) finishFrom(*r, *series);
  return flag;
}

int16_t IndicatorLib::calcVol(DataArray* result, Security* security, int32_t smoothing, int32_t periods,
                              int32_t mode) {
  if (smoothing < 1 || periods < 1 || !result || !security) return 0;
  HiddenSecurityRecords hide(security);
  DataArray range = hiddenSeries(), lows = hiddenSeries(), average = hiddenSeries();
  range.loadField(security, 'H');
  lows.loadField(security, 'L');
  if (!range.applyOperator(lows, DataArray::OP_SUBTRACT)) return 0;
  if (!average.movingAverage(range, smoothing, 'E', 0.0f)) return 0;
  return calcRoc(result, &average, periods, mode);
}

int16_t IndicatorLib::calcVolw(DataArray* result, Security* security, int32_t periods, float factor) {
  const int32_t p = periods;
  if (p < 1 || !(factor > 0.0f) || !result || !security) return 0;
  FrameT frame(result, security);
  const int32_t n = records(security);
  DataArray ranges = hiddenSeries();
  ranges.loadField(security, 'R');
  PriceRecordRef work;
  Columns c;
  if (!attachColumns(security, work, c) || !holds(*result, n) || !holds(ranges, n) || p >= n) return 0;
  const float* tr = ranges.values();
  float* out = result->values();
  // Wilder's average of the true ranges, seeded with the mean of the first
  // p; a bar without its prices is passed over.
  const float len = float(p), keep = float(p - 1);
  float seed = 0, average = 0;
  int32_t seen = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!valid(tr[i]) || !valid(c.high[i]) || !valid(c.low[i])) {
      out[i] = kNoResult;
      continue;
    }
    if (seen < p) {
      seed = seed + tr[i];
      if (++seen < p) {
        out[i] = kNoResult;
        continue;
      }
      average = seed / len;
    } else {
      average = (average * keep + tr[i]) / len;
    }
    out[i] = average;
  }
  return 1;
}
