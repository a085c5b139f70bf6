// Indicators that weigh price changes by volume or accumulate them.
//
// The running indicators keep their total in a local: a record whose own
// price or volume is missing gets NO_RESULT_VALUE and the total passes over
// it unchanged, so one missing field leaves one gap, not a jump.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "calendar/dataarraymathlib.h"

using namespace indicators;

// Each record adds its volume weighed by where the close sits between low and high: a close at the
// high adds all of it, one at the low takes all of it away. With high 12, low 10, close 11.5 and
// volume 100 the weight is (1.5 - 0.5) / 2 = 0.5, so the total grows by 50.
int16_t IndicatorLib::calcAd(DataArray* result, Security* security) {
  return frameW(result, security, [](float* out, const Columns& c) {
    float total = 0;
    for (int32_t i = 0; i < c.n; ++i) {
      const float h = c.high[i], l = c.low[i], k = c.close[i];
      const int32_t v = c.volume[i];
      if (!valid(h) || !valid(l) || !valid(k) || !validInt(v)) {
        out[i] = kNoResult;
        continue;
      }
      // A record whose high equals its low has no range to divide by; it repeats the total so far.
      if (h != l) total = ((k - l) - (h - k)) / (h - l) * float(v) + total;
      out[i] = total;
    }
  });
}

// The result is the 3-period 'E' average of the calcAd series minus its 10-period one. The long
// average waits in t while the short one is written straight into result, and a failure of any
// step ends with 0.
int16_t IndicatorLib::calcCo(DataArray* result, Security* security) {
  if (!result || !security) return 0;
  FrameT frame(result, security);
  DataArray ad = hiddenSeries(), t = hiddenSeries();
  if (!calcAd(&ad, security)) return 0;
  if (!t.movingAverage(ad, 10, 'E', 0.0f)) return 0;
  const int16_t flag = result->movingAverage(ad, 3, 'E', 0.0f);
  if (!flag) return 0;
  result->applyOperator(t, DataArray::OP_SUBTRACT);
  return flag;
}

// Volume is added on a rise, taken off on a fall and ignored when the close is unchanged. Closes
// 10, 11, 11, 9 with volumes 5, 7, 4, 6 give no value, 7, 7, 1.
int16_t IndicatorLib::calcObv(DataArray* result, Security* security) {
  return frameW(result, security, [](float* out, const Columns& c) {
    // The first record has no earlier close to compare with. It is written before c.n is looked
    // at, so this body needs at least one record.
    out[0] = kNoResult;
    float total = 0;
    for (int32_t i = 1; i < c.n; ++i) {
      const float k = c.close[i], previous = c.close[i - 1];
      const int32_t v = c.volume[i];
      // The previous close is tested too, so a missing close blanks its own record and the one
      // after it.
      if (!valid(k) || !valid(previous) || !validInt(v)) {
        out[i] = kNoResult;
        continue;
      }
      if (k > previous)
        total += float(v);
      else if (k < previous)
        total -= float(v);
      out[i] = total;
    }
  });
}

namespace {

// The trend and the two volume indices: the total moves by the record's
// change (C - Cp) / Cp. A record without its own close (or volume) has no
// value; one whose previous close is 0 or missing repeats the total.
template <class Step>
int16_t byChange(DataArray* result, Security* security, float start, bool startSlot, Step step) {
  // step receives the total, the relative change and both volumes and returns the new total. Only
  // v has been checked by then; vp can be missing, so a step that uses it has to test it first.
  return frameW(result, security, [&](float* out, const Columns& c) {
    out[0] = startSlot ? start : kNoResult;
    float total = start;
    for (int32_t i = 1; i < c.n; ++i) {
      const float k = c.close[i], previous = c.close[i - 1];
      const int32_t v = c.volume[i], vp = c.volume[i - 1];
      if (!valid(k) || !validInt(v)) {
        out[i] = kNoResult;
        continue;
      }
      if (valid(previous) && previous != 0.0f) total = step(total, (k - previous) / previous, v, vp);
      out[i] = total;
    }
  });
}

}  // namespace

// The total starts at 0 and gains change times volume: a close going from 10 to 11 on a volume of
// 200 adds 0.1 * 200 = 20.
int16_t IndicatorLib::calcPvt(DataArray* result, Security* security) {
  return byChange(result, security, 0.0f, false,
                  [](float total, float change, int32_t v, int32_t) { return change * float(v) + total; });
}

// Starts at 1000, shown on the first record, and compounds the change only when volume fell: a 10%
// rise on lower volume gives 1100. Equal volume or a missing previous volume repeats the total.
int16_t IndicatorLib::calcNvi(DataArray* result, Security* security) {
  return byChange(result, security, 1000.0f, true, [](float total, float change, int32_t v, int32_t vp) {
    return validInt(vp) && v < vp ? total + change * total : total;
  });
}

// The mirror of calcNvi: the total moves only on records whose volume rose, so a record with
// unchanged volume moves neither index.
int16_t IndicatorLib::calcPvi(DataArray* result, Security* security) {
  return byChange(result, security, 1000.0f, true, [](float total, float change, int32_t v, int32_t vp) {
    return validInt(vp) && v > vp ? total + change * total : total;
  });
}

int16_t IndicatorLib::calcWilla(DataArray* result, Security* security) {
  return frameW(result, security, [](float* out, const Columns& c) {
    out[0] = kNoResult;
    float total = 0;
    for (int32_t i = 1; i < c.n; ++i) {
      const float k = c.close[i], previous = c.close[i - 1];
      const float l = c.low[i], h = c.high[i];
      // Only the extreme that the step will use has to be present: the low after a rise, the high
      // after a fall, neither when the close is unchanged.
      const bool ok = valid(k) && valid(previous) && (k > previous ? valid(l) : k < previous ? valid(h) : true);
      if (!ok) {
        out[i] = kNoResult;
        continue;
      }
      // The previous close widens the day's range where it lies outside it. A close of 12 after 10
      // with a low of 11 steps 12 - 10 = 2; with a low of 9 it steps 3. Falls give negative steps
      // in the same way.
      const float step = k > previous ? k - std::min(l, previous) : k < previous ? k - std::max(h, previous) : 0.0f;
      total = step + total;
      out[i] = total;
    }
  });
}

// Splits typical price times volume into rising and falling flow, sums each over the last periods
// records and maps the ratio of the sums to a scale of 0 to 100.
int16_t IndicatorLib::calcMfi(DataArray* result, Security* security, int32_t periods) {
  const int32_t p = periods;
  if (p < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  const int32_t n = records(security);
  if (!holds(*result, n) || n == 0) return 0;
  DataArray tp = hiddenSeries(), volumes = hiddenSeries(), positive = hiddenSeries(), negative = hiddenSeries();
  if (!IndicatorLib2::calcTypical(&tp, security)) return 0;
  volumes.loadField(security, 'V');
  positive.initFromSecurity(security);
  negative.initFromSecurity(security);
  if (!holds(tp, n) || !holds(volumes, n) || !holds(positive, n) || !holds(negative, n)) return 0;
  const float* x = tp.values();
  float* pf = positive.values();
  float* nf = negative.values();
  // Typical prices that rise carry positive flow, those that fall negative
  // flow; a record without a typical price on either side carries none.
  pf[0] = nf[0] = 0;
  for (int32_t i = 1; i < n; ++i) {
    const bool ok = valid(x[i]) && valid(x[i - 1]);
    const float d = x[i] - x[i - 1];
    pf[i] = ok && d > 0 ? x[i] : 0.0f;
    nf[i] = ok && d < 0 ? x[i] : 0.0f;
  }
  positive.applyOperator(volumes, DataArray::OP_MULTIPLY);
  negative.applyOperator(volumes, DataArray::OP_MULTIPLY);
  DataArray a = hiddenSeries(), b = hiddenSeries();
  int16_t flag = DataArrayMathLib::movingSum(a, positive, p);
  if (!flag) return flag;
  flag = DataArrayMathLib::movingSum(b, negative, p);
  if (!flag) return flag;
  a.applyOperator(b, DataArray::OP_DIVIDE);
  const float* r = a.values();
  const float* v = volumes.values();
  float* out = result->values();
  // Record 0 has no change, so the first window of p changes covers records 1 to p and the first
  // value stands at record p. The min keeps the fill inside the array when there are fewer records
  // than periods.
  std::fill(out, out + std::min(p, n), kNoResult);
  for (int32_t i = p; i < n; ++i) {
    const float ratio = r[i];
    // A ratio of 3 gives 100 - 100 / 4 = 75 and a ratio of 0 gives 0. Where the division left no
    // valid ratio the value is 100.
    const float value = valid(ratio) ? 100.0f - 100.0f / (ratio + 1.0f) : 100.0f;
    out[i] = valid(x[i]) && valid(v[i]) ? value : kNoResult;
  }
  return flag;
}

// Works in two passes: a[] first collects a payoff for each day, then an exponential smoothing
// runs over the days that have one.
int16_t IndicatorLib::calcHpi(DataArray* result, Security* security, float moveValue, float smoothing) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);
  HiddenSecurityRecords hide(security);
  result->markEmptyRecordsShown(0);
  result->initFromSecurity(security);
  // The step toward each new value is 1 / smoothing: without a positive
  // smoothing there is no index.
  if (!(smoothing > 0.0f) || !std::isfinite(smoothing)) return 0;
  if (!security->hasVolume || !security->hasOpenInterest) return 0;
  const float k = 1.0f / smoothing;
  const int32_t n = records(security);
  DataArray median = hiddenSeries();
  median.loadField(security, 'T');
  PriceRecordRef work;
  Columns c;
  std::vector<double> a, b;
  try {
    a.resize(size_t(n));
    b.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // These checks have to pass before a[0] is written and the columns are read.
  if (n == 0 || !holds(*result, n) || !attachColumns(security, work, c) || !c.openInterest || !holds(median, n))
    return 0;
  const float* t = median.values();
  const double none = std::numeric_limits<double>::quiet_NaN();
  auto pricesAt = [&c](int32_t i) { return valid(c.high[i]) && valid(c.low[i]); };
  // a[i]: the day's payoff, or NaN where it cannot be formed (no open
  // interest, or a missing price or volume on either day).
  a[0] = none;
  for (int32_t i = 1; i < n; ++i) {
    const int32_t volume = c.volume[i];
    // Missing open interest is read as 0, which the test below then rejects together with real
    // zeros. That also keeps the divisor g above 0.
    const int32_t oi = validInt(c.openInterest[i]) ? c.openInterest[i] : 0;
    const int32_t oiPrevious = validInt(c.openInterest[i - 1]) ? c.openInterest[i - 1] : 0;
    if (oi <= 0 || oiPrevious <= 0 || !validInt(volume) || !pricesAt(i) || !pricesAt(i - 1)) {
      a[i] = none;
      continue;
    }
    b[i] = (double(t[i]) - double(t[i - 1])) * 100.0 * double(moveValue) * double(volume);
    const double g = double(std::min(oi, oiPrevious));
    // Twice the change in open interest relative to the smaller of the two days. From 100 to 110,
    // r is 0.2: the payoff is scaled by 0.8 when t fell and by 1.2 otherwise.
    const double r = 2.0 * std::fabs(double(oi) - double(oiPrevious)) / g;
    a[i] = t[i] < t[i - 1] ? b[i] * (1.0 - r) : b[i] * (1.0 + r);
  }
  float* out = result->values();
  int32_t s = 1;
  while (s < n && std::isnan(a[s])) ++s;
  // The first payoff only seeds h, so its own record s stays without a value as well.
  std::fill(out, out + std::min(s + 1, n), kNoResult);
  if (s < n) {
    double h = a[s];
    for (int32_t i = s + 1; i < n; ++i) {
      if (std::isnan(a[i])) {
        out[i] = kNoResult;
        continue;
      }
      // With a smoothing of 10, h moves a tenth of the way to each new payoff. Days without one
      // leave h as it is.
      h = h + (a[i] - h) * double(k);
      const float stored = float(h);
      out[i] = stored;
      // The next step continues from the value rounded to float, not from the double, so dropping
      // this line would change later results slightly.
      h = stored;
    }
    // Scaling waits until the smoothing is finished, because h has to stay in the unscaled unit of
    // a[].
    for (int32_t i = 1; i < n; ++i)
      if (valid(out[i])) out[i] = out[i] / 100000.0f / 10000.0f;
  }
  finishFrom(*result, security, n);
  return 1;
}
