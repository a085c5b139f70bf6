// Directional movement: +DI, -DI, DX, ADX, ADXR and the commodity selection
// index, from Wilder sums of the true range and the directional movements.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/averages.h"
#include "calendar/dataarraymathlib.h"
#include "calendar/seriesvalues.h"

using namespace indicators;

int16_t IndicatorLib::wilderSum(DataArray* result, DataArray* series, int32_t periods) {
  if (periods < 1 || !result || !series) return 0;
  return result->movingAverage(*series, periods, 'A', 0.0f);
}

int16_t IndicatorLib::smoothedFieldSum(DataArray* result, char letter, Security* security, int32_t periods) {
  if (!result || !security) return 0;
  HiddenSecurityRecords hide(security);
  DataArray field = hiddenSeries();
  if (!field.loadField(security, letter)) return 0;
  // The sums start at index p: the first true range counts as no range.
  if (letter == 'R' && field.count() > 0) field.values()[0] = 0.0f;
  return wilderSum(result, &field, periods);
}

int16_t IndicatorLib::calcDirectionalIndicators(DataArray* plusDi, DataArray* minusDi, DataArray* trueRangeSum,
                                                Security* security, int32_t periods) {
  if ((!plusDi && !minusDi) || !security) return 0;
  HiddenSecurityRecords hide(security);
  DataArray range = hiddenSeries();
  if (!smoothedFieldSum(&range, 'R', security, periods)) return 0;
  if (trueRangeSum) {
    // A copy of the sums in the output's own empty-record setting.
    KeptResultSetting keep(trueRangeSum);
    trueRangeSum->assign(range);
  }
  int16_t flag = 1;
  // 100 x the Wilder sum of the movement over that of the true range, in
  // whole numbers.
  auto indicator = [&](DataArray* out, char letter) {
    DataArray x = hiddenSeries();
    if (!smoothedFieldSum(&x, letter, security, periods)) return int16_t(0);
    if (!x.applyOperator(range, DataArray::OP_DIVIDE)) return int16_t(0);
    if (!x.applyScalar(100.0f, DataArray::OP_MULTIPLY)) return int16_t(0);
    return DataArrayMathLib::round(*out, x);
  };
  if (plusDi) {
    flag = indicator(plusDi, 'S');
    if (!flag) return 0;
  }
  if (minusDi) flag = indicator(minusDi, 'U');
  return flag;
}

namespace {

// ops::whole of a value from 0 up to 1e9 (garbage elsewhere): half up, as
// DataArrayMathLib::round gives it there, from its whole part and the rest
// (both exact in float).
inline float roundShort(float v) {
  const float whole = float(int32_t(v));
  return whole + ((v - whole) >= 0.5f ? 1.0f : 0.0f);
}

// The six series over the columns, with the steps of the definition on
// each record: the Wilder sums of the true range (0 at the first record)
// and of the two movements, +DI and -DI in whole numbers, DX, its Wilder
// average ADX, ADXR from the ADX of p - 1 records back, CSI.
template <int32_t Code>
struct Directional {
  Directional(int32_t periods, float factor, float* last)
      : ranges(periods), ups(periods), downs(periods), average(periods), recent(last), p(periods),
        len(float(periods)), csiFactor(factor) {}

  // The record's value from its true-range sum, indicators and DX.
  [[gnu::always_inline]] float finish(float range, float plusDi, float minusDi, float dx) {
    if (Code == IndicatorLib::PLUS_DI) return plusDi;
    if (Code == IndicatorLib::MINUS_DI) return minusDi;
    if (Code == IndicatorLib::DX) return dx;
    const float adx = average.push(dx);
    if (Code == IndicatorLib::ADX) return adx;
    // The window midpoint of ADX over p records.
    const int32_t i = seen++;
    const float oldest = p == 1 ? adx : i >= p - 1 ? recent[(i + 1) % p] : kNoResult;
    recent[i % p] = adx;
    float rating = (i < p - 1 || averages::reserved(oldest) || averages::reserved(adx))
                       ? kNoResult
                       : float(seriesvalues::roundHalfUp((double(oldest) + double(adx)) / 2.0));
    if (Code == IndicatorLib::CSI) rating = ops::times(ops::times(rating, ops::over(range, len)), csiFactor);
    return rating;
  }

  // Any record, with the steps of the definition.
  float general(const Columns& c, int32_t i) {
    using namespace seriesvalues;
    float r = 0.0f, up = 0.0f, down = 0.0f;
    if (i > 0) {
      r = trueRange(c.high[i], c.low[i], c.close[i - 1]);
      up = plusMove(c.high[i], c.low[i], c.high[i - 1], c.low[i - 1]);
      down = minusMove(c.high[i], c.low[i], c.high[i - 1], c.low[i - 1]);
    }
    const float range = ranges.push(r);
    const float plusDi = ops::whole(ops::times(ops::over(ups.push(up), range), 100.0f));
    const float minusDi = ops::whole(ops::times(ops::over(downs.push(down), range), 100.0f));
    const float dx = ops::whole(
        ops::times(ops::over(ops::magnitude(ops::minus(plusDi, minusDi)), ops::plus(plusDi, minusDi)), 100.0f));
    return finish(range, plusDi, minusDi, dx);
  }

  // A block of records with their prices and those before them, the sums
  // seeded: the arithmetic of general() without the tests that cannot fire
  // there (the sums and the indicators are never below 0), in three passes
  // (the sums; the indicators and DX; the average) so that each pass waits
  // only for its own chain of results.
  void steadyBlock(const float* H, const float* L, const float* C, float* out, int32_t b, int32_t e) {
    constexpr int32_t kMax = 256;
    float sumR[kMax], sumS[kMax], sumU[kMax];
    const int32_t k = e - b;
    // The true ranges and the movements, record by record independent of
    // each other (four at a time where the processor has the
    // instructions), into the buffers of their sums.
    {
      int32_t j = 0;
#if defined(__SSE2__)
      const __m128 zero = _mm_setzero_ps();
      for (; j + 4 <= k; j += 4) {
        const int32_t i = b + j;
        const __m128 h = _mm_loadu_ps(H + i), l = _mm_loadu_ps(L + i), pc = _mm_loadu_ps(C + i - 1),
                     ph = _mm_loadu_ps(H + i - 1), pl = _mm_loadu_ps(L + i - 1);
        // std::max(a, b) is b > a ? b : a, which _mm_max_ps(b, a) gives.
        const __m128 r = _mm_max_ps(_mm_sub_ps(pc, l), _mm_max_ps(_mm_sub_ps(h, pc), _mm_sub_ps(h, l)));
        const __m128 up = _mm_max_ps(zero, _mm_sub_ps(h, ph)), down = _mm_max_ps(zero, _mm_sub_ps(pl, l));
        _mm_storeu_ps(sumR + j, r);
        _mm_storeu_ps(sumS + j, _mm_and_ps(_mm_cmpgt_ps(up, down), up));
        _mm_storeu_ps(sumU + j, _mm_and_ps(_mm_cmpgt_ps(down, up), down));
      }
#endif
      for (; j < k; ++j) {
        using seriesvalues::larger;
        const int32_t i = b + j;
        const float h = H[i], l = L[i], pc = C[i - 1], ph = H[i - 1], pl = L[i - 1];
        const float upMove = larger(h - ph, 0.0f), downMove = larger(pl - l, 0.0f);
        sumR[j] = larger(larger(h - l, h - pc), pc - l);
        sumS[j] = ops::select(upMove > downMove, upMove, 0.0f);
        sumU[j] = ops::select(downMove > upMove, downMove, 0.0f);
      }
    }
    // Their Wilder sums, one record after the other; ADX takes the average
    // of the block before along (its chain of divisions is the longest, and
    // the sums run in its shadow).
    {
      averages::WilderSum r = ranges, u = ups, d = downs;
      averages::WilderAverage a = average;
      const int32_t carried = Code == IndicatorLib::ADX ? pending : 0;
      float* later = out + pendingFrom;
      int32_t j = 0;
      for (; j < std::min(k, carried); ++j) {
        sumR[j] = r.steady(sumR[j]);
        sumS[j] = u.steady(sumS[j]);
        sumU[j] = d.steady(sumU[j]);
        later[j] = a.push(later[j]);
      }
      for (; j < k; ++j) {
        sumR[j] = r.steady(sumR[j]);
        sumS[j] = u.steady(sumS[j]);
        sumU[j] = d.steady(sumU[j]);
      }
      for (; j < carried; ++j) later[j] = a.push(later[j]);
      ranges = r;
      ups = u;
      downs = d;
      average = a;
      pending = 0;
    }
    // The indicators and DX of the block, record by record independent of
    // each other, four at a time where the processor has the instructions;
    // a quotient too large for the short rounding sends the block to the
    // general rounding.
    bool large = false;
    int32_t j = 0;
    constexpr bool kDx = Code != IndicatorLib::PLUS_DI && Code != IndicatorLib::MINUS_DI;
#if defined(__SSE2__)
    {
      const __m128 zero = _mm_setzero_ps(), hundred = _mm_set1_ps(100.0f), half = _mm_set1_ps(0.5f),
                   one = _mm_set1_ps(1.0f), limit = _mm_set1_ps(1e9f), none = _mm_set1_ps(kNoResult),
                   magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
      auto round4 = [&](__m128 v) {
        const __m128 w = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
        return _mm_add_ps(w, _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(v, w), half), one));
      };
      __m128 big = zero;
      for (; j + 4 <= k; j += 4) {
        const __m128 range = _mm_loadu_ps(sumR + j);
        const __m128 qs = _mm_mul_ps(_mm_div_ps(_mm_loadu_ps(sumS + j), range), hundred);
        const __m128 qu = _mm_mul_ps(_mm_div_ps(_mm_loadu_ps(sumU + j), range), hundred);
        const __m128 zeroRange = _mm_cmpeq_ps(range, zero);
        big = _mm_or_ps(big, _mm_andnot_ps(zeroRange, _mm_or_ps(_mm_cmpnlt_ps(qs, limit), _mm_cmpnlt_ps(qu, limit))));
        const __m128 plusDi = round4(qs), minusDi = round4(qu);
        __m128 v = Code == IndicatorLib::PLUS_DI ? plusDi : minusDi;
        __m128 missing = zeroRange;
        if (kDx) {
          const __m128 sum = _mm_add_ps(plusDi, minusDi);
          v = round4(_mm_mul_ps(_mm_div_ps(_mm_and_ps(_mm_sub_ps(plusDi, minusDi), magnitude), sum), hundred));
          missing = _mm_or_ps(missing, _mm_cmpeq_ps(sum, zero));
        }
        _mm_storeu_ps(out + b + j, _mm_or_ps(_mm_and_ps(missing, none), _mm_andnot_ps(missing, v)));
      }
      large = _mm_movemask_ps(big) != 0;
    }
#endif
    for (; j < k; ++j) {
      const float range = sumR[j];
      const float qs = sumS[j] / range * 100.0f, qu = sumU[j] / range * 100.0f;
      large |= (range != 0.0f) & (!(qs < 1e9f) | !(qu < 1e9f));
      const float plusDi = roundShort(qs), minusDi = roundShort(qu);
      const float sum = plusDi + minusDi;
      const float dx = roundShort(std::fabs(plusDi - minusDi) / sum * 100.0f);
      const float v = Code == IndicatorLib::PLUS_DI ? plusDi : Code == IndicatorLib::MINUS_DI ? minusDi : dx;
      const bool missing = range == 0.0f || (kDx && sum == 0.0f);
      out[b + j] = missing ? kNoResult : v;
    }
    if (large)
      for (int32_t j = 0; j < k; ++j) {
        const float range = sumR[j];
        float plusDi = kNoResult, minusDi = kNoResult, dx = kNoResult;
        if (range != 0.0f) {
          plusDi = ops::whole(sumS[j] / range * 100.0f);
          minusDi = ops::whole(sumU[j] / range * 100.0f);
          const float sum = plusDi + minusDi;
          if (sum != 0.0f) dx = ops::whole(std::fabs(plusDi - minusDi) / sum * 100.0f);
        }
        out[b + j] = Code == IndicatorLib::PLUS_DI ? plusDi : Code == IndicatorLib::MINUS_DI ? minusDi : dx;
      }
    if (Code == IndicatorLib::ADX) {
      // Averaged with the next block, or by flush().
      pendingFrom = b;
      pending = k;
    } else if (Code != IndicatorLib::PLUS_DI && Code != IndicatorLib::MINUS_DI && Code != IndicatorLib::DX) {
      for (int32_t j = 0; j < k; ++j) out[b + j] = finish(sumR[j], kNoResult, kNoResult, out[b + j]);
    }
  }

  // The DX of a steady block not yet averaged (ADX).
  void flush(float* out) {
    for (int32_t j = 0; j < pending; ++j) out[pendingFrom + j] = average.push(out[pendingFrom + j]);
    pending = 0;
  }

  averages::WilderSum ranges, ups, downs;
  averages::WilderAverage average;
  int32_t pendingFrom = 0, pending = 0;
  float* recent;  // the last p ADX values
  int32_t seen = 0;
  int32_t p;
  float len, csiFactor;
};

template <int32_t Code>
int16_t directional(float* out, const Columns& c, int32_t p, float csiFactor) {
  // The last p ADX values (no more than the records: beyond them ADXR has
  // no value anyway).
  std::vector<float> recent(Code >= IndicatorLib::ADXR ? size_t(std::max(1, std::min(p, c.n))) : 0);
  Directional<Code> d(p, csiFactor, recent.data());
  const int32_t n = c.n;
  const float* H = c.high;
  const float* L = c.low;
  const float* C = c.close;
  if (n > 0) out[0] = d.general(c, 0);
  // Blocks whose records, and the records before them, hold every price:
  // once the sums are seeded they take the steady passes.
  constexpr int32_t kBlock = 256;
  for (int32_t b = 1; b < n; b += kBlock) {
    const int32_t e = std::min(n, b + kBlock);
    int32_t any = 0;
    for (int32_t i = b - 1; i < e; ++i)
      any |= averages::reservedCount(H[i]) | averages::reservedCount(L[i]) | averages::reservedCount(C[i]);
    if (!any && d.ranges.seeded() && d.ups.seeded() && d.downs.seeded()) {
      d.steadyBlock(H, L, C, out, b, e);
    } else {
      d.flush(out);
      for (int32_t i = b; i < e; ++i) out[i] = d.general(c, i);
    }
  }
  d.flush(out);
  return 1;
}

}  // namespace

int16_t IndicatorLib::calcDirectional(int32_t code, DataArray* result, Security* security, int32_t periods,
                                      float csiFactor) {
  if (!result || !security) return 0;
  const int32_t p = periods;
  return frameF(result, security, [&](float* out, const Columns& c) -> int16_t {
    if (p < 1 || code < DX || code > CSI) {
      std::fill(out, out + c.n, kNoResult);
      return 0;
    }
    switch (code) {
      case DX: return directional<DX>(out, c, p, csiFactor);
      case PLUS_DI: return directional<PLUS_DI>(out, c, p, csiFactor);
      case MINUS_DI: return directional<MINUS_DI>(out, c, p, csiFactor);
      case ADX: return directional<ADX>(out, c, p, csiFactor);
      case ADXR: return directional<ADXR>(out, c, p, csiFactor);
      default: return directional<CSI>(out, c, p, csiFactor);
    }
  });
}
