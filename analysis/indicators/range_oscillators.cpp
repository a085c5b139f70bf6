// The oscillators that place the price within its recent range or weigh its
// rises against its falls: Williams %R, the stochastic, the ultimate
// oscillator, the relative strength index and the commodity channel index.
#include <algorithm>
#include <cstdlib>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarraymathlib.h"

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

int16_t IndicatorLib::calcStoch(DataArray* result, Security* security, int32_t periods, int32_t slowing) {
  if (periods < 1 || slowing < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  DataArray highs = hiddenSeries(), lows = hiddenSeries(), t = hiddenSeries();
  highs.loadField(security, 'H');
  lows.loadField(security, 'L');
  t.loadField(security, 'C');
  DataArray hh = hiddenSeries(), ll = hiddenSeries(), sum = hiddenSeries();
  if (!DataArrayMathLib::highest(hh, highs, periods) || !DataArrayMathLib::lowest(ll, lows, periods)) return 0;
  // 100 x Sum(C - LLV) / Sum(HHV - LLV) over the last `slowing` records.
  if (!t.applyOperator(ll, DataArray::OP_SUBTRACT)) return 0;
  if (!DataArrayMathLib::movingSum(*result, t, slowing)) return 0;
  if (!hh.applyOperator(ll, DataArray::OP_SUBTRACT)) return 0;
  if (!DataArrayMathLib::movingSum(sum, hh, slowing)) return 0;
  if (!result->applyOperator(sum, DataArray::OP_DIVIDE)) return 0;
  return result->applyScalar(100.0f, DataArray::OP_MULTIPLY);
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

int16_t IndicatorLib::calcCci(DataArray* result, Security* security, int32_t periods) {
  if (periods < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  DataArray deviation = hiddenSeries(), t1 = hiddenSeries(), t2 = hiddenSeries();
  // Each record's deviation from its own average, over 0.015 times the mean
  // absolute deviation of the last p records. The steps work on
  // temporaries: a refused step leaves no deviations in the result.
  if (!deviation.loadField(security, 'M')) return 0;
  if (!t1.movingAverage(deviation, periods, 'S', 0.0f)) return 0;
  if (!deviation.applyOperator(t1, DataArray::OP_SUBTRACT)) return 0;
  if (!DataArrayMathLib::abs(t1, deviation)) return 0;
  if (!DataArrayMathLib::movingSum(t2, t1, periods)) return 0;
  if (!t2.applyScalar(float(0.015 / double(periods)), DataArray::OP_MULTIPLY)) return 0;
  if (!deviation.applyOperator(t2, DataArray::OP_DIVIDE)) return 0;
  return result->assign(deviation);
}
