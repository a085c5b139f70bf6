// Directional movement: +DI, -DI, DX, ADX, ADXR and the commodity selection
// index, from Wilder sums of the true range and the directional movements.
#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarraymathlib.h"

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

int16_t IndicatorLib::calcDirectional(int32_t code, DataArray* result, Security* security, int32_t periods,
                                      float csiFactor) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);
  HiddenSecurityRecords hide(security);
  result->markEmptyRecordsShown(0);
  result->initFromSecurity(security);
  const int32_t p = periods;
  if (p < 1 || code < DX || code > CSI) return 0;
  int16_t flag = 0;
  if (code == PLUS_DI) {
    flag = calcDirectionalIndicators(result, nullptr, nullptr, security, p);
  } else if (code == MINUS_DI) {
    flag = calcDirectionalIndicators(nullptr, result, nullptr, security, p);
  } else {
    DataArray plus = hiddenSeries(), minus = hiddenSeries(), sum = hiddenSeries(), range = hiddenSeries();
    if (!calcDirectionalIndicators(&plus, &minus, &range, security, p)) return 0;
    // DX = round(100 x |+DI - -DI| / (+DI + -DI))
    sum.assign(plus);
    sum.applyOperator(minus, DataArray::OP_ADD);
    plus.applyOperator(minus, DataArray::OP_SUBTRACT);
    DataArrayMathLib::abs(plus, plus);
    plus.applyOperator(sum, DataArray::OP_DIVIDE);
    plus.applyScalar(100.0f, DataArray::OP_MULTIPLY);
    DataArrayMathLib::round(plus, plus);
    if (code == DX) {
      flag = result->assign(plus) ? 1 : 0;
    } else {
      flag = result->movingAverage(plus, p, 'X', 0.0f);
      if (flag && code != ADX) {
        flag = plus.movingAverage(*result, p, 'R', 0.0f);
        result->assign(plus);
        if (flag && code == CSI) {
          // ADXR times the average true range times the factor.
          range.applyScalar(float(p), DataArray::OP_DIVIDE);
          result->applyOperator(range, DataArray::OP_MULTIPLY);
          result->applyScalar(csiFactor, DataArray::OP_MULTIPLY);
        }
      }
    }
  }
  if (flag) finishFrom(*result, security, records(security));
  return flag;
}
