// The previous computations (previous.h): copies of the code that was
// replaced, with the calls of the calendar's average and of the field
// loader turned to the copies below.
#include "previous.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "analysis/indicators/frames.h"
#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "calendar/seriesvalues.h"
#include "secdb/security.h"

using namespace indicators;

namespace previous {

namespace {

using seriesvalues::N;
using seriesvalues::orZero;
using seriesvalues::roundHalfUp;
using seriesvalues::sentinel;

// --- the averages: block-folded windows, recursive kinds ---------------------------------

template <class Mark>
void reservedWindows(const float* x, int64_t m, int64_t n, Mark mark) {
  // Counts the reserved values of each full window in a fold of its own, since the sums read them
  // as 0 and cannot show them. With n = 3 a reserved x[4] spoils the outputs at 4, 5 and 6, and no
  // later one.
  seriesvalues::slidingFold<int32_t>(
      x, 0, m, n, 0, [](float v) { return sentinel(v) ? 1 : 0; }, [](int32_t a, int32_t b) { return a + b; },
      [&](int64_t i, int32_t bad) { mark(i, bad != 0); });
}

void simple(const float* x, float* out, int64_t m, int64_t n) {
  // The first n - 1 places have no full window. The minimum keeps the fill inside a series shorter
  // than that: m = 3 and n = 5 fill 3 places, not 4.
  std::fill(out, out + std::min(m, n - 1), N);
  const double inverse = 1.0 / double(n);
  seriesvalues::slidingFold<double>(
      x, 0, m, n, 0.0, [](float v) { return double(orZero(v)); }, [](double a, double b) { return a + b; },
      [&](int64_t i, double s) { out[i] = float(s * inverse); });
  // Must run after the sums, because it overwrites the averages in which a reserved value was
  // counted as 0.
  reservedWindows(x, m, n, [&](int64_t i, bool bad) {
    if (bad) out[i] = N;
  });
}

void weighted(const float* x, float* out, int64_t m, int64_t n) {
  std::fill(out, out + std::min(m, n - 1), N);
  // The weights 1 to n add up to n(n + 1) / 2, and this is the inverse of that sum: for n = 4 the
  // weights total 10 and the factor is 0.1.
  const double inverse = 2.0 / (double(n) * double(n + 1));
  seriesvalues::slidingWeightedSums(
      x, 0, m, n, [](float v) { return double(orZero(v)); }, [&](int64_t i, double s) { out[i] = float(s * inverse); });
  reservedWindows(x, m, n, [&](int64_t i, bool bad) {
    if (bad) out[i] = N;
  });
}

void windowMidpoint(const float* x, float* out, int64_t m, int64_t n) {
  std::fill(out, out + std::min(m, n - 1), N);
  // Only the two ends of the window count, not its extremes or the values between: with n = 3 the
  // values 20, 90, 30 give 25. A reserved value inside the window therefore does no harm, but one
  // at either end does.
  for (int64_t i = n - 1; i < m; ++i) {
    const float a = x[i - n + 1], b = x[i];
    out[i] = (sentinel(a) || sentinel(b)) ? N : float(roundHalfUp((double(a) + double(b)) / 2.0));
  }
}

class Exponential {
 public:
  // The average starts from the first value and runs at once, but stays hidden until n values have
  // been seen. For n = 3 alpha is 0.5, so 10, 12, 14 move it through 10, 11 and 12.5, and only
  // 12.5 is given out.
  explicit Exponential(int64_t n) : n_(n), alpha_(2.0 / (double(n) + 1.0)), keep_(1.0 - alpha_) {}
  float push(float v) {
    // A reserved value leaves the average and the count as they were, so the recursion goes on
    // across a gap and leading reserved values only delay the start.
    if (sentinel(v)) return N;
    e_ = seen_ == 0 ? double(v) : keep_ * e_ + alpha_ * double(v);
    // The count stops at n_, as it only tells whether the warm-up is over.
    if (seen_ < n_) ++seen_;
    return seen_ >= n_ ? float(e_) : N;
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double alpha_, keep_;
  double e_ = 0;
};

class WilderSum {
 public:
  // Adds up the first n absolute values, then keeps 1 - 1/n of the sum at each step and adds the
  // new one. For n = 4 a sum of 4 followed by the value 2 becomes 4 * 0.75 + 2 = 5.
  explicit WilderSum(int64_t n) : n_(n), keep_(1.0 - 1.0 / double(n)) {}
  float push(float v, float held = N) {
    if (sentinel(v)) return N;
    const double a = std::fabs(double(v));
    if (seen_ < n_) {
      s_ += a;
      ++seen_;
      // The n-th value completes the starting sum, but the caller's `held` is returned in its
      // place; the first sum given out belongs to the value after it.
      return seen_ == n_ ? held : N;
    }
    s_ = s_ * keep_ + a;
    const float stored = float(s_);
    // A sum that happens to equal a reserved value reads as reserved in the output, and the
    // recursion starts again from 0 instead of carrying it on.
    if (sentinel(stored)) s_ = 0;
    return stored;
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double keep_;
  double s_ = 0;
};

// The Wilder average: rounded at every step (wholeSteps), or the rule of the
// rework written out in double precision: the recursion on the average as
// it is, each value rounded.
class WilderAverage {
 public:
  WilderAverage(int64_t n, bool wholeSteps) : n_(n), len_(double(n)), wholeSteps_(wholeSteps) {}
  float push(float v) {
    if (sentinel(v)) return N;
    // The plain mean of the first n values starts the average; later steps form (previous * (n -
    // 1) + v) / n. With n = 4 the values 20, 20, 20, 21 give 20.25, shown as 20. The next value
    // 21.5 gives 20.375, shown as 20, when the stored average was rounded to 20, but 20.5625,
    // shown as 21, when it was not.
    if (seen_ < n_) {
      s_ += double(v);
      if (++seen_ < n_) return N;
      previous_ = wholeSteps_ ? roundHalfUp(s_ / len_) : s_ / len_;
      return float(roundHalfUp(previous_));
    }
    double q = (previous_ * (len_ - 1.0) + double(v)) / len_;
    // As in WilderSum, an average that lands on a reserved value is replaced by 0, here before it
    // is stored and returned.
    if (sentinel(float(q))) q = 0;
    previous_ = wholeSteps_ ? roundHalfUp(q) : q;
    return float(roundHalfUp(previous_));
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double len_;
  bool wholeSteps_;
  double s_ = 0;
  double previous_ = 0;
};

// Runs a kernel with a push method over the series in order. The kernel is taken by value and
// carries its state from bar to bar, so the loop cannot be split or reversed.
template <class Kernel>
void recursive(Kernel kernel, const float* x, float* out, int64_t m) {
  for (int64_t i = 0; i < m; ++i) out[i] = kernel.push(x[i]);
}

// --- the field loader ----------------------------------------------------------------------

template <class T>
void copyColumn(float* v, const T* column, int32_t n, uint32_t capacity, float missing) {
  // Reads no further than the security's capacity, and nothing from a null column. The places up
  // to n that are not covered are filled with the missing value, so v is written in full either
  // way.
  const int32_t held = column ? int32_t(std::min<uint32_t>(uint32_t(n), capacity)) : 0;
  if constexpr (std::is_same_v<T, float>) {
    if (held > 0) std::memcpy(v, column, size_t(held) * sizeof(float));
  } else {
    // Integer columns are converted one by one; whole numbers above 2^24 (16777216) may be
    // rounded, since a float cannot hold them all.
    for (int32_t i = 0; i < held; ++i) v[i] = float(column[i]);
  }
  std::fill(v + held, v + n, missing);
}

class EmptyRecordScope {
 public:
  // Sets the empty-record switch on both objects and remembers the old settings; the destructor
  // puts them back, on early returns too.
  EmptyRecordScope(Security* s, DataArray* series, int16_t on)
      : security_(s), series_(series), securityWas_(s->showEmptyRecs(on)), seriesWas_(series->showEmptyRecs(on)) {}
  ~EmptyRecordScope() {
    series_->showEmptyRecs(seriesWas_);
    security_->showEmptyRecs(securityWas_);
  }
  // A copy would restore the settings a second time, so copying is forbidden.
  EmptyRecordScope(const EmptyRecordScope&) = delete;
  EmptyRecordScope& operator=(const EmptyRecordScope&) = delete;

 private:
  Security* security_;
  DataArray* series_;
  int16_t securityWas_;
  int16_t seriesWas_;
};

}  // namespace

int16_t movingAverage(DataArray& out, DataArray& source, int32_t n, char kind, float shift, bool wholeSteps) {
  if (n < 1) return 0;
  // The window kinds still read x[i - n + 1] after earlier outputs have been written, so averaging
  // a series into itself needs a copy of the input.
  if (&source == &out) {
    DataArray copy(source);
    return movingAverage(out, copy, n, kind, shift, wholeSteps);
  }
  // Empty records are hidden before the count is read, so m and the values belong to the same
  // view. Both settings are put back at the end, whether or not the average was formed.
  const int16_t previousSource = source.showEmptyRecs(0);
  const int16_t previousOutput = out.emptyRecordsShown();
  out.copyAttributesOf(source);
  out.markEmptyRecordsShown(0);
  const int32_t m = std::max(source.count(), 0);
  out.expandTo(uint32_t(m));
  int16_t result = 0;
  // Storage may be absent or too small after the expansion; then no value is written and 0 is
  // returned, but only after the settings have been restored.
  if (out.hasStorage() && source.hasStorage() && out.capacity() >= uint32_t(m) && source.capacity() >= uint32_t(m)) {
    const float* x = source.values();
    float* v = out.values();
    switch (kind) {
      case 'S': simple(x, v, m, n); break;
      case 'E': recursive(Exponential(n), x, v, m); break;
      case 'W': weighted(x, v, m, n); break;
      case 'A': {
        WilderSum sum(n);
        // Passes the present content of v[i] as `held`, so this kind depends on what the output
        // held before, at the one bar that completes the starting sum.
        for (int64_t i = 0; i < m; ++i) v[i] = sum.push(x[i], v[i]);
        break;
      }
      case 'X': recursive(WilderAverage(n, wholeSteps), x, v, m); break;
      case 'R': windowMidpoint(x, v, m, n); break;
      default: {
        const int64_t k = seriesvalues::leading(x, m, [](float a) { return a == N; });
        std::fill(v, v + std::min<int64_t>(k + n - 1, m), N);
        break;
      }
    }
    // A shift of 0.05 raises every average by 5 %. Reserved values are left alone, as scaling
    // would turn them into ordinary numbers.
    if (shift != 0.0f) {
      const float factor = 1.0f + shift;
      for (int64_t i = 0; i < m; ++i)
        if (!sentinel(v[i])) v[i] *= factor;
    }
    out.setStartDate(source.startDate());
    out.setEndDate(source.endDate());
    out.setCount(m);
    result = 1;
  }
  source.showEmptyRecs(previousSource);
  out.showEmptyRecs(previousOutput);
  return result;
}

// Fills `out` with one column or derived series of the security, chosen by letter. Derived values
// are formed here from the prices of the bar and, for some letters, of the bar before.
int16_t loadField(DataArray& out, Security* s, char letter) {
  if (!s) return 0;
  EmptyRecordScope scope(s, &out, 0);
  out.copyAttributes(s);
  const int32_t n = std::max(s->recordCount, 0);
  out.expandForOverwrite(uint32_t(n));
  // The output is not cleared when it is expanded, so every case below has to write all n places.
  if (!out.hasStorage() || out.capacity() < uint32_t(n)) return 0;
  float* v = out.values();
  const Security& cs = *s;
  const uint32_t held = cs.capacity();
  switch (letter) {
    case 'C': copyColumn(v, cs.closeData(), n, held, MISSING_VALUE_FLOAT); break;
    case 'O': copyColumn(v, cs.openData(), n, held, MISSING_VALUE_FLOAT); break;
    case 'H': copyColumn(v, cs.highData(), n, held, MISSING_VALUE_FLOAT); break;
    case 'L': copyColumn(v, cs.lowData(), n, held, MISSING_VALUE_FLOAT); break;
    case 'V': copyColumn(v, cs.volumeData(), n, held, float(MISSING_VALUE)); break;
    case 'M':
      // The mean of high, low and close: 12, 8 and 10 give 10. A missing price gives no result,
      // and so does a mean of exactly 0.
      for (int32_t i = 0; i < n; ++i) {
        const float h = s->highAt(i), l = s->lowAt(i), c = s->closeAt(i);
        float r = NO_RESULT_VALUE_FLOAT;
        if (!isSentinel(h) && !isSentinel(l) && !isSentinel(c)) {
          r = (h + l + c) / 3.0f;
          if (r == 0.0f) r = NO_RESULT_VALUE_FLOAT;
        }
        v[i] = r;
      }
      break;
    // The first bar has no previous close and needs its own rule; the range of letter R below is
    // split in the same way, and calcUlt divides the one by the other.
    case 'P':
      for (int32_t i = 0; i < n; ++i)
        v[i] = i == 0 ? seriesvalues::firstBuyingPressure(s->closeAt(i), s->lowAt(i))
                      : seriesvalues::buyingPressure(s->closeAt(i), s->lowAt(i), s->closeAt(i - 1));
      break;
    case 'R':
      for (int32_t i = 0; i < n; ++i)
        v[i] = i == 0 ? seriesvalues::firstTrueRange(s->highAt(i), s->lowAt(i))
                      : seriesvalues::trueRange(s->highAt(i), s->lowAt(i), s->closeAt(i - 1));
      break;
    case 'S':
    case 'U':
      for (int32_t i = 0; i < n; ++i) {
        // A move compares two bars, so the first is set to 0 rather than reserved. That makes it
        // count as a value in the Wilder sums formed from this series.
        if (i == 0) {
          v[i] = 0.0f;
          continue;
        }
        const float h = s->highAt(i), l = s->lowAt(i), ph = s->highAt(i - 1), pl = s->lowAt(i - 1);
        v[i] = letter == 'S' ? seriesvalues::plusMove(h, l, ph, pl) : seriesvalues::minusMove(h, l, ph, pl);
      }
      break;
    case 'T':
      for (int32_t i = 0; i < n; ++i) v[i] = seriesvalues::medianPrice(s->highAt(i), s->lowAt(i));
      break;
    // An unknown letter is no failure: the series has full length, holds no results, and the call
    // returns 1.
    default: std::fill(v, v + n, NO_RESULT_VALUE_FLOAT); break;
  }
  out.setStartDate(s->startDate());
  out.setEndDate(s->endDate());
  out.setCount(n);
  return 1;
}

// --- momentum ------------------------------------------------------------------------------

namespace {

// Forms the average over p1 minus the average over p2, and for a mode other than 1 takes it as a
// percentage of the second. Averages of 11 and 10 give 1 point or 10 %.
int16_t oscillator(DataArray* result, Security* s, char field, int32_t p1, int32_t p2, int32_t mode, int32_t method) {
  if (!result || !s) return 0;
  FrameT frame(result, s);
  DataArray x = hiddenSeries(), a = hiddenSeries(), t = hiddenSeries();
  loadField(x, s, field);
  // Only the low byte of the method names the kind of average.
  const char letter = char(method & 0xFF);
  if (!movingAverage(a, x, p1, letter, 0.0f)) return 0;
  if (!movingAverage(t, x, p2, letter, 0.0f)) return 0;
  if (!a.applyOperator(t, DataArray::OP_SUBTRACT)) return 0;
  // `t` still holds the second average here, because the subtraction changed only `a`; it can
  // serve as the divisor.
  if (mode != 1) {
    if (!a.applyOperator(t, DataArray::OP_DIVIDE)) return 0;
    if (!a.applyScalar(100.0f, DataArray::OP_MULTIPLY)) return 0;
  }
  // The result receives its values only now, so a failed step cannot leave half-formed ones in it.
  return result->assign(a);
}

}  // namespace

int16_t calcOscp(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                 int32_t method) {
  return oscillator(result, security, 'C', periods1, periods2, mode, method);
}

int16_t calcOscv(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                 int32_t method) {
  return oscillator(result, security, 'V', periods1, periods2, mode, method);
}

int16_t calcMacd(DataArray* result, DataArray* signal, Security* security) {
  if (!signal) return 0;
  if (!calcOscp(result, security, 12, 26, 1, 'E')) return 0;
  // The signal averages the line itself. The line's leading reserved values are skipped by the
  // exponential kernel, so the nine-value warm-up starts at the line's first value.
  return movingAverage(*signal, *result, 9, 'E', 0.0f);
}

// --- range oscillators ---------------------------------------------------------------------

int16_t calcStoch(DataArray* result, Security* security, int32_t periods, int32_t slowing) {
  if (periods < 1 || slowing < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  DataArray highs = hiddenSeries(), lows = hiddenSeries(), t = hiddenSeries();
  loadField(highs, security, 'H');
  loadField(lows, security, 'L');
  loadField(t, security, 'C');
  DataArray hh = hiddenSeries(), ll = hiddenSeries(), sum = hiddenSeries();
  if (!DataArrayMathLib::highest(hh, highs, periods) || !DataArrayMathLib::lowest(ll, lows, periods)) return 0;
  // `t` changes from the close to its height above the lowest low; below, `hh` becomes the full
  // range. Both need `ll`, so it must stay unchanged until then.
  if (!t.applyOperator(ll, DataArray::OP_SUBTRACT)) return 0;
  if (!DataArrayMathLib::movingSum(*result, t, slowing)) return 0;
  if (!hh.applyOperator(ll, DataArray::OP_SUBTRACT)) return 0;
  if (!DataArrayMathLib::movingSum(sum, hh, slowing)) return 0;
  // Slowing divides sums and does not average ratios. Heights of 3 and 1 in ranges of 4 and 6 give
  // 4 / 10 = 40 %, while the mean of 75 % and 16.7 % would be about 46 %.
  if (!result->applyOperator(sum, DataArray::OP_DIVIDE)) return 0;
  return result->applyScalar(100.0f, DataArray::OP_MULTIPLY);
}

int16_t calcUlt(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t periods3) {
  if (periods1 < 1 || periods2 < 1 || periods3 < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  DataArray pressure = hiddenSeries(), range = hiddenSeries();
  loadField(pressure, security, 'P');
  loadField(range, security, 'R');
  int32_t s[3] = {periods1, periods2, periods3};
  // Sorting makes the result independent of the order in which the periods were given; the weights
  // below follow the sorted order.
  std::qsort(s, 3, sizeof s[0], IndicatorLib::comparePeriods);
  DataArray total = hiddenSeries();
  // The weights add up to 7, which is why the total is divided by 7 before scaling. Ratios of 0.6,
  // 0.5 and 0.4 give 2.4 + 1.0 + 0.4 = 3.8, and 3.8 / 7 * 100 is about 54.3.
  const float weights[3] = {4.0f, 2.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    DataArray a = hiddenSeries(), b = hiddenSeries();
    if (!DataArrayMathLib::movingSum(a, pressure, s[k]) || !DataArrayMathLib::movingSum(b, range, s[k])) return 0;
    a.applyOperator(b, DataArray::OP_DIVIDE);
    if (weights[k] != 1.0f) a.applyScalar(weights[k], DataArray::OP_MULTIPLY);
    // `total` starts as an empty series, so the first term is assigned; the others can then be
    // added to it.
    if (k == 0)
      total.assign(a);
    else
      total.applyOperator(a, DataArray::OP_ADD);
  }
  total.applyScalar(7.0f, DataArray::OP_DIVIDE);
  total.applyScalar(100.0f, DataArray::OP_MULTIPLY);
  return result->assign(total);
}

int16_t calcCci(DataArray* result, Security* security, int32_t periods) {
  if (periods < 1 || !result || !security) return 0;
  FrameT frame(result, security);
  DataArray deviation = hiddenSeries(), t1 = hiddenSeries(), t2 = hiddenSeries();
  if (!loadField(deviation, security, 'M')) return 0;
  if (!movingAverage(t1, deviation, periods, 'S', 0.0f)) return 0;
  // Each bar is measured from its own average, and the sum below adds these distances. The mean
  // deviation is therefore not taken around the current bar's average alone.
  if (!deviation.applyOperator(t1, DataArray::OP_SUBTRACT)) return 0;
  if (!DataArrayMathLib::abs(t1, deviation)) return 0;
  if (!DataArrayMathLib::movingSum(t2, t1, periods)) return 0;
  // Puts the division by the period and the constant 0.015 into one factor. For 20 periods it is
  // 0.00075, so distances that sum to 40 give 0.03, and a bar 3 above its average scores 100.
  if (!t2.applyScalar(float(0.015 / double(periods)), DataArray::OP_MULTIPLY)) return 0;
  if (!deviation.applyOperator(t2, DataArray::OP_DIVIDE)) return 0;
  return result->assign(deviation);
}

// --- directional movement ------------------------------------------------------------------

namespace {

int16_t smoothedFieldSum(DataArray* result, char letter, Security* security, int32_t periods) {
  if (!result || !security) return 0;
  HiddenSecurityRecords hide(security);
  DataArray field = hiddenSeries();
  if (!loadField(field, security, letter)) return 0;
  // The first range has no previous close. It is set to 0, as the moves of letters S and U are on
  // that bar, so all three sums start alike.
  if (letter == 'R' && field.count() > 0) field.values()[0] = 0.0f;
  if (periods < 1) return 0;
  return movingAverage(*result, field, periods, 'A', 0.0f);
}

int16_t calcDirectionalIndicators(DataArray* plusDi, DataArray* minusDi, DataArray* trueRangeSum,
                                  Security* security, int32_t periods) {
  if ((!plusDi && !minusDi) || !security) return 0;
  HiddenSecurityRecords hide(security);
  DataArray range = hiddenSeries();
  // One range sum serves both indicators and, when asked for, the caller. It is only read after
  // this, so each indicator divides by the same values.
  if (!smoothedFieldSum(&range, 'R', security, periods)) return 0;
  if (trueRangeSum) {
    KeptResultSetting keep(trueRangeSum);
    trueRangeSum->assign(range);
  }
  int16_t flag = 1;
  // Gives 100 * smoothed move / smoothed range, rounded: a move of 15 in a range of 60 is 25. The
  // casts on the zeros matter, as a lambda without a declared return type needs the same type from
  // each return.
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

}  // namespace

int16_t calcDirectional(int32_t code, DataArray* result, Security* security, int32_t periods, float csiFactor,
                        bool wholeSteps) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);
  HiddenSecurityRecords hide(security);
  result->markEmptyRecordsShown(0);
  // The result takes its shape from the security before the arguments are checked, so a refused
  // code or period still leaves a prepared series.
  result->initFromSecurity(security);
  const int32_t p = periods;
  if (p < 1 || code < IndicatorLib::DX || code > IndicatorLib::CSI) return 0;
  int16_t flag = 0;
  if (code == IndicatorLib::PLUS_DI) {
    flag = calcDirectionalIndicators(result, nullptr, nullptr, security, p);
  } else if (code == IndicatorLib::MINUS_DI) {
    flag = calcDirectionalIndicators(nullptr, result, nullptr, security, p);
  } else {
    DataArray plus = hiddenSeries(), minus = hiddenSeries(), sum = hiddenSeries(), range = hiddenSeries();
    if (!calcDirectionalIndicators(&plus, &minus, &range, security, p)) return 0;
    // The sum has to be taken before `plus` is overwritten with the difference. Indicators of 25
    // and 15 give 10 / 40 * 100 = 25.
    sum.assign(plus);
    sum.applyOperator(minus, DataArray::OP_ADD);
    plus.applyOperator(minus, DataArray::OP_SUBTRACT);
    DataArrayMathLib::abs(plus, plus);
    plus.applyOperator(sum, DataArray::OP_DIVIDE);
    plus.applyScalar(100.0f, DataArray::OP_MULTIPLY);
    DataArrayMathLib::round(plus, plus);
    if (code == IndicatorLib::DX) {
      flag = result->assign(plus) ? 1 : 0;
    } else {
      // The later codes build on one another: this smooths the directional index, and the steps
      // below start from the smoothed series.
      flag = movingAverage(*result, plus, p, 'X', 0.0f, wholeSteps);
      if (flag && code != IndicatorLib::ADX) {
        // Takes the midpoint of the smoothed index now and p - 1 bars earlier. `plus` is no longer
        // needed and serves as the output.
        flag = movingAverage(plus, *result, p, 'R', 0.0f);
        result->assign(plus);
        if (flag && code == IndicatorLib::CSI) {
          // Divides the range sum by p to get an average range, then scales the index by it and by
          // the factor. With p = 14 a sum of 28 gives 2, so an index of 25 and a factor of 2 give
          // 100.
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

// --- volatility ----------------------------------------------------------------------------

namespace {

void deviations(float* out, const float* x, const float* mean, int32_t n, int32_t p, float multiplier,
                int32_t first) {
  std::fill(out, out + std::min(first, n), kNoResult);
  const double len = double(p);
  // Divides by p - 1, as for a sample; a period of 1 uses 1 to avoid a division by zero.
  const double divisor = p > 1 ? double(p - 1) : 1.0;
  double c = 0, s = 0, q = 0;
  // Starting at p makes the first window build its sums afresh.
  int32_t bad = 0, sinceRebuild = p;
  for (int32_t i = first; i < n; ++i) {
    const int32_t lo = i - p + 1;
    if (lo < 0) {
      out[i] = kNoResult;
      continue;
    }
    // The sums are rebuilt every p windows, so rounding errors cannot pile up over a long series,
    // while the cost per bar stays about constant. The centre c lies near the values, which keeps
    // the squares small at high prices.
    if (sinceRebuild >= p) {
      c = valid(mean[i]) ? double(mean[i]) : valid(x[i]) ? double(x[i]) : 0.0;
      s = q = 0;
      bad = 0;
      for (int32_t j = lo; j <= i; ++j) {
        if (!valid(x[j])) {
          ++bad;
          continue;
        }
        const double d = double(x[j]) - c;
        s += d;
        q += d * d;
      }
      sinceRebuild = 1;
    } else {
      const float in = x[i], gone = x[lo - 1];
      if (valid(in)) {
        const double d = double(in) - c;
        s += d;
        q += d * d;
      } else {
        ++bad;
      }
      // The leaving value must be measured from the same c as when it was added, so c may change
      // only in a rebuild.
      if (valid(gone)) {
        const double d = double(gone) - c;
        s -= d;
        q -= d * d;
      } else {
        --bad;
      }
      ++sinceRebuild;
    }
    const float m = mean[i];
    if (bad > 0 || !valid(m)) {
      out[i] = kNoResult;
      continue;
    }
    const double e = double(m) - c;
    // Moves the squares from the centre c to the bar's mean. For 9, 10, 14 with c = 10, s is 3 and
    // q is 17; the mean 11 gives e = 1 and 17 - 6 + 3 = 14, which is 4 + 1 + 9. Rounding can push
    // a flat window slightly below 0, hence the lower limit before the square root.
    const double ss = std::max(q - 2.0 * e * s + len * e * e, 0.0);
    out[i] = float(std::sqrt(ss / divisor) * double(multiplier));
  }
}

int32_t firstValid(const float* x, int32_t n) {
  int32_t f = 0;
  while (f < n && !valid(x[f])) ++f;
  return f;
}

}  // namespace

int16_t calcStd(DataArray* result, DataArray* series, int32_t periods, float multiplier, int32_t method) {
  const int32_t p = periods;
  if (p < 1 || !result || !series) return 0;
  DataArray mean = hiddenSeries();
  if (!movingAverage(mean, *series, p, char(method & 0xFF), 0.0f)) return 0;
  const int32_t n = mean.count();
  // The series must be longer than the period; a series of exactly p values is refused although
  // one window would fit.
  if (p >= n || !holds(mean, n)) return 0;
  return frameS(result, series, [&](float* out, const float* x, int32_t m) {
    const int32_t count = std::min(m, n);
    deviations(out, x, mean.values(), count, p, multiplier, firstValid(mean.values(), count));
  });
}

int16_t computeKind20(DataArray* upper, DataArray* middle, DataArray* lower, DataArray* series, int32_t periods,
                      float width, int32_t method) {
  const int32_t p = periods;
  if (p < 1 || !series) return 0;
  HiddenSeriesRecords hide(series);
  KeptResultSetting keepUpper(upper), keepMiddle(middle), keepLower(lower);
  const int32_t m = std::max(series->count(), 0);
  for (DataArray* r : {upper, middle, lower}) {
    if (!r) continue;
    r->markEmptyRecordsShown(0);
    r->copyAttributesOf(*series);
    r->expandTo(uint32_t(m));
  }
  int16_t flag = 0;
  // Missing outputs are skipped when the series are prepared, but the bands are computed only when
  // all three are there. In every other case those present are filled with no result.
  if (upper && middle && lower && p < m && series->hasStorage() && holds(*upper, m) && holds(*lower, m) &&
      movingAverage(*middle, *series, p, char(method & 0xFF), 0.0f) && holds(*middle, m)) {
    float* up = upper->values();
    float* down = lower->values();
    const float* mid = middle->values();
    // The lower band first holds the deviations, already multiplied by the width. The loop reads d
    // before overwriting it: a middle of 20 and d = 3 give bands of 23 and 17.
    deviations(down, series->values(), mid, m, p, width, firstValid(mid, m));
    for (int32_t i = 0; i < m; ++i) {
      const float a = mid[i], d = down[i];
      const bool ok = valid(a) && valid(d);
      up[i] = ok ? a + d : kNoResult;
      down[i] = ok ? a - d : kNoResult;
    }
    flag = 1;
  } else {
    for (DataArray* r : {upper, middle, lower})
      if (r && r->hasStorage()) std::fill(r->values(), r->values() + std::min<int64_t>(m, r->capacity()), kNoResult);
  }
  for (DataArray* r : {upper, middle, lower})
    if (r) finishFrom(*r, *series);
  return flag;
}

int16_t calcVolw(DataArray* result, Security* security, int32_t periods, float factor) {
  const int32_t p = periods;
  // Written as a negation so that a factor that is not a number is refused along with 0 and
  // negative ones.
  if (p < 1 || !(factor > 0.0f) || !result || !security) return 0;
  FrameT frame(result, security);
  const int32_t n = records(security);
  DataArray ranges = hiddenSeries();
  loadField(ranges, security, 'R');
  PriceRecordRef work;
  Columns c;
  if (!attachColumns(security, work, c) || !holds(*result, n) || !holds(ranges, n) || p >= n) return 0;
  const float* tr = ranges.values();
  float* out = result->values();
  const float len = float(p), keep = float(p - 1);
  float seed = 0, average = 0;
  int32_t seen = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A bar without a range, high or low gets no result and does not advance the average, which
    // goes on from its last state.
    if (!valid(tr[i]) || !valid(c.high[i]) || !valid(c.low[i])) {
      out[i] = kNoResult;
      continue;
    }
    // The mean of the first p ranges starts the average. With p = 3 the ranges 2, 3, 4 give 3, and
    // a next range of 6 gives (3 * 2 + 6) / 3 = 4. All of it is done in float, so switching to
    // double could change the last digits.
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

namespace {

int32_t compareKnownHigh(const void* element, const void* key) {
  float v;
  std::memcpy(&v, element, sizeof v);
  // A reserved high counts as equal to the key, so it cannot decide the starting direction.
  return valid(v) ? IndicatorLib::compareValues(element, key) : 0;
}

}  // namespace

int16_t calcSar(DataArray* result, Security* security, float step, float maximum) {
  return frameW(result, security, [&](float* out, const Columns& c) {
    const int32_t n = c.n;
    const float* H = c.high;
    const float* L = c.low;
    std::fill(out, out + n, kNoResult);
    auto usable = [&](int32_t i) { return valid(H[i]) && valid(L[i]); };
    int32_t b0 = 0;
    while (b0 < n && !usable(b0)) ++b0;
    if (b0 == n) return;
    // The starting direction is sought in the highs of at most seven bars after the first usable
    // one, fewer near the end of the series.
    const int32_t ahead = std::min(7, n - 1 - b0);
    bool isLong = IndicatorLib::findFirst(H + b0 + 1, ahead, compareKnownHigh, H + b0) == 1;
    float sar = isLong ? L[b0] : H[b0];
    float ep = isLong ? H[b0] : L[b0];
    float af = step;
    out[b0] = sar;
    int32_t i = b0;
    for (int32_t j = b0 + 1; j < n; ++j) {
      // An unusable bar keeps its reserved value and changes no state; `i` stays on the last
      // usable bar, which is then the previous bar for the limits below.
      if (!usable(j)) continue;
      const float delta = (std::max(ep, sar) - std::min(ep, sar)) * af;
      const float s = isLong ? sar + delta : sar - delta;
      float next = s;
      // Touching the stop is enough to reverse. In a long position with sar 20, ep 25 and af 0.02
      // the stop is 20.1, so a low of 20 reverses it: the new value is 25 and the new extreme 20.
      const bool reverse = isLong ? L[j] <= s : H[j] >= s;
      if (reverse) {
        // The old extreme becomes the stop, so it must be read before `ep` is replaced; `ep` in
        // turn must be chosen before the direction flips.
        next = ep;
        ep = isLong ? L[j] : H[j];
        isLong = !isLong;
        af = step;
      } else if (isLong) {
        // A long stop may not lie above the low of this bar or the previous usable one. The short
        // side mirrors this with the highs.
        if (s > L[i] || s > L[j]) next = std::min(L[i], L[j]);
        if (H[j] > ep) {
          ep = H[j];
          if (af < maximum) af = af + step;
        }
      } else {
        if (s < H[i] || s < H[j]) next = std::max(H[i], H[j]);
        if (L[j] < ep) {
          ep = L[j];
          if (af < maximum) af = af + step;
        }
      }
      // A step can carry the factor past the limit, from 0.19 to 0.21 with a maximum of 0.2; it is
      // cut back before the next bar uses it.
      af = std::min(af, maximum);
      out[j] = next;
      sar = next;
      i = j;
    }
  });
}

}  // namespace previous
