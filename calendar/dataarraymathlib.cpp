/*
 * Computes mathematical, window and selection functions over series, together with scalar versions
 * that several of the series loops call. A series function first makes sure that its output is not
 * also its input, copying where needed, then lets a Frame set the inputs' empty records, shape the
 * output and check storage. The loop then writes the values, finish stores dates and count, and
 * the Frame's destructor restores the settings on every return path. Two reserved numbers, missing
 * (M) and no result (N), travel among the real values, so the loops must test for them before
 * doing arithmetic.
 */
#include "calendar/dataarraymathlib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"

VCL_REGISTER(DataArrayMathLib, VObject);

using namespace seriesvalues;

namespace {

constexpr double kTwoPi = 6.2832;  // as the formulas have always taken it
constexpr double kMissing = MISSING_VALUE, kNoResult = NO_RESULT_VALUE;

// Not-a-number equals neither constant, so it is not reserved and passes on into the formulas.
bool reserved(double x) { return x == kMissing || x == kNoResult; }

// The range is tested before the cast because converting a double outside the int32_t range is
// undefined. Not-a-number becomes NO_RESULT_VALUE, and 3e9 becomes INT32_MAX.
int32_t saturate(double x) {
  if (x != x) return NO_RESULT_VALUE;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// The fixed-point text of x with n decimals ("%.*f", correctly rounded).
std::string fixedText(double x, int n) {
  char small[64];
  // snprintf returns the full length even when the buffer is too short. 1.5 with 340 decimals
  // needs 342 characters, so it is printed again into a string of exactly that size plus the
  // terminator, which the resize then drops.
  const int len = std::snprintf(small, sizeof small, "%.*f", n, x);
  if (len < 0) return std::string();
  if (size_t(len) < sizeof small) return std::string(small, size_t(len));
  std::string big(size_t(len) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", n, x);
  big.resize(size_t(len));
  return big;
}

// x times 10^n rounded to a whole number when that can be decided without
// the text: the product is far from a tie and small enough to be exact to
// well below one unit.
bool scaledRound(double x, int n, double& whole, double& scale) {
  // Powers of ten up to 1e22 are exact in a double, which is why a larger n is refused.
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n < 0 || n > 22) return false;
  scale = kPowers[n];
  const double t = x * scale;
  // Written as a negated comparison so that not-a-number is refused too.
  if (!(std::fabs(t) < 1099511627776.0)) return false;  // 2^40
  const double r = std::nearbyint(t);
  // For 1.234567 and n = 5 the product is about 123456.7, which is 0.3 from 123457 and is
  // accepted. For 2.5 and n = 0 the distance is exactly 0.5, so the function refuses and the
  // caller goes through the text.
  if (std::fabs(std::fabs(t - r) - 0.5) < 1e-3) return false;
  whole = r;
  return true;
}

// --- the common frame of the series functions ---------------------------------

class Frame {
 public:
  // Sets the inputs' empty records (hidden for most functions, shown for
  // select), remembering each setting and the output's.
  Frame(DataArray& out, std::initializer_list<DataArray*> inputs, int16_t setting = 0) : out_(out) {
    // A series passed twice is recorded once. A second showEmptyRecs would return the setting just
    // made, and the destructor would then restore that one instead of the original.
    for (DataArray* in : inputs) {
      bool seen = false;
      for (int j = 0; j < n_; ++j) seen = seen || in_[j] == in;
      if (seen || !in) continue;
      in_[n_] = in;
      previous_[n_] = in->showEmptyRecs(setting);
      ++n_;
    }
    outPrevious_ = out.emptyRecordsShown();
  }
  // Runs on early returns as well, so callers need no cleanup of their own. The series must
  // outlive the Frame.
  ~Frame() {
    for (int j = 0; j < n_; ++j) in_[j]->showEmptyRecs(previous_[j]);
    out_.showEmptyRecs(outPrevious_);
  }
  // A copy would restore the settings a second time.
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // The output takes the calendar of `attributes`, is marked with the
  // setting without moving a value, and holds m values.
  void prepare(const DataArray& attributes, int32_t m, int16_t setting = 0) {
    out_.copyAttributesOf(attributes);
    // Marked after the attributes are copied, so the requested setting holds whatever the copy
    // brought along.
    out_.markEmptyRecordsShown(setting);
    // A negative m would turn into a huge unsigned size, so it counts as 0.
    out_.expandTo(uint32_t(std::max(m, 0)));
  }
  // Output and inputs have storage for m values.
  bool ready(int32_t m) const {
    // Storage is required even for m = 0. Callers return 0 without writing values when this fails.
    if (!out_.hasStorage() || out_.capacity() < uint32_t(std::max(m, 0))) return false;
    for (int j = 0; j < n_; ++j)
      if (!in_[j]->hasStorage()) return false;
    return true;
  }
  void finish(const DataArray& dates, int32_t count) {
    out_.setStartDate(dates.startDate());
    out_.setEndDate(dates.endDate());
    out_.setCount(count);
  }

 private:
  DataArray& out_;
  // Three slots are enough because select, with three inputs, passes the most.
  DataArray* in_[3] = {};
  int16_t previous_[3] = {};
  int n_ = 0;
  int16_t outPrevious_ = 1;
};

// Leading values that are reserved values.
int64_t leadingReserved(const float* x, int64_t m) { return leading(x, m, [](float v) { return sentinel(v); }); }

template <class F>
void each(const float* x, float* out, int64_t m, F f) {
  for (int64_t i = 0; i < m; ++i) out[i] = f(x[i]);
}

// Unary value functions: a reserved value gives NO_RESULT_VALUE.
template <class F>
void unary(const float* x, float* out, int64_t m, F f) {
  // The function is evaluated in double and rounded to float once, on storing.
  each(x, out, m, [&](float v) { return sentinel(v) ? N : float(f(double(v))); });
}

// Highest or lowest of every window: the window's first value other than
// NO_RESULT_VALUE decides a reserved or not-a-number result, else the
// extreme of its real values.
template <bool Highest>
void windowExtremes(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  // The identity loses against every finite value, so a reserved or not-a-number entry replaced by
  // it cannot become the extreme.
  constexpr float identity = Highest ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  int64_t firstResult = k;  // first index at or after the window start not NO_RESULT_VALUE
  slidingFold<float>(
      x, k, m, n, identity, [](float v) { return (sentinel(v) || v != v) ? identity : v; },
      [](float a, float b) { return Highest ? (a > b ? a : b) : (a < b ? a : b); },
      [&](int64_t i, float extreme) {
        const int64_t start = i - n + 1;
        // firstResult only moves forward from window to window, so the scans together pass over
        // the series once.
        if (firstResult < start) firstResult = start;
        while (firstResult <= i && x[firstResult] == N) ++firstResult;
        if (firstResult > i) {
          out[i] = N;
        } else {
          const float lead = x[firstResult];
          // For the highest of three, the window N, 4, 7 gives 7 and 4, M, 7 also gives 7, but M,
          // 9, 2 gives M because the missing value comes first.
          out[i] = (lead == M || lead != lead) ? lead : extreme;
        }
      });
}

template <class F>
int16_t withOwnInput(DataArray& dst, DataArray& src, F f) {
  // Writing into the series being read would change values that later positions still need. The
  // copy lives until f has returned, hence longer than the Frame inside f.
  if (&dst != &src) return f(src);
  DataArray copy(src);
  return f(copy);
}

}  // namespace

bool DataArrayMathLib::free() {
  // The object must come from new and may not be used after this call.
  delete this;
  return true;
}

// --- scalar functions -----------------------------------------------------------

double DataArrayMathLib::absScalar(double x) { return reserved(x) ? kNoResult : std::fabs(x); }
// The result is an integer, so values beyond its range are held at the limits by saturate.
int32_t DataArrayMathLib::ceilScalar(double x) { return reserved(x) ? NO_RESULT_VALUE : saturate(std::ceil(x)); }
// The argument is in degrees: 90 becomes 90 * 6.2832 / 360 = 1.5708 radians.
double DataArrayMathLib::cosScalar(double x) { return reserved(x) ? kNoResult : std::cos(x * kTwoPi / 360.0); }
double DataArrayMathLib::expScalar(double x) { return reserved(x) ? kNoResult : std::exp(x); }
double DataArrayMathLib::floorScalar(double x) { return reserved(x) ? kNoResult : std::floor(x); }
double DataArrayMathLib::logScalar(double x) { return reserved(x) ? kNoResult : std::log(x); }
double DataArrayMathLib::negateScalar(double x) { return reserved(x) ? kNoResult : -x; }
double DataArrayMathLib::sinScalar(double x) { return reserved(x) ? kNoResult : std::sin(x * kTwoPi / 360.0); }
// A negative real value gives not-a-number, not N.
float DataArrayMathLib::sqrtScalar(float x) { return sentinel(x) ? N : std::sqrt(x); }
double DataArrayMathLib::roundScalar(double x) { return reserved(x) ? kNoResult : roundHalfUp(x); }
int32_t DataArrayMathLib::truncScalar(double x) { return reserved(x) ? NO_RESULT_VALUE : saturate(std::trunc(x)); }

// The angle in degrees whose tangent is y / x: x = 1 and y = 1 give about 45. With x = 0 and y
// positive the quotient is infinite and the result about 90.
double DataArrayMathLib::atanScalar(double x, double y) {
  return reserved(x) || reserved(y) ? kNoResult : std::atan(y / x) * 360.0 / kTwoPi;
}
// If one argument is not-a-number the comparison fails, so this returns y, while minScalar returns
// x.
double DataArrayMathLib::maxScalar(double x, double y) { return reserved(x) || reserved(y) ? kNoResult : (x > y ? x : y); }
double DataArrayMathLib::minScalar(double x, double y) { return reserved(x) || reserved(y) ? kNoResult : (x >= y ? y : x); }
// The remainder takes the sign of x, so -7 and 3 give -1. A zero y gives not-a-number.
double DataArrayMathLib::modScalar(double x, double y) { return reserved(x) || reserved(y) ? kNoResult : std::fmod(x, y); }
double DataArrayMathLib::powScalar(double x, double y) {
  if (reserved(x) || reserved(y)) return kNoResult;
  // Squares are a plain product, which avoids the call to pow.
  return y == 2.0 ? x * x : std::pow(x, y);
}

int32_t DataArrayMathLib::minInt(int32_t a, int32_t b) {
  // One reserved argument is enough to make the result reserved. combine also uses this function
  // to find the common length of two series.
  if (a == MISSING_VALUE || a == NO_RESULT_VALUE || b == MISSING_VALUE || b == NO_RESULT_VALUE) return NO_RESULT_VALUE;
  return a < b ? a : b;
}

// The fraction is taken from x rounded to 5 decimals, so 2.999999 rounds to 3 and gives 0.
double DataArrayMathLib::fracScalar(double x) {
  if (reserved(x)) return kNoResult;
  if (!std::isfinite(x) || std::fabs(x) >= 4503599627370496.0) return 0.0;  // 2^52: no fraction
  const double sign = std::signbit(x) ? -1.0 : 1.0;
  double whole, scale;
  // For -3.25 whole is -325000. The remainder of 325000 by 100000 is 25000, which gives 0.25, and
  // the sign makes it -0.25.
  if (scaledRound(x, 5, whole, scale)) return sign * std::fmod(std::fabs(whole), 100000.0) / 100000.0;
  const std::string text = fixedText(x, 5);
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return 0.0;
  // Near a tie or for large values the printed digits after the point are read back behind a new
  // zero, with the sign kept.
  const std::string digits = (x < 0 || std::signbit(x) ? "-0." : "0.") + text.substr(dot + 1);
  return std::strtod(digits.c_str(), nullptr);
}

double DataArrayMathLib::precisionScalar(double x, int32_t n) {
  if (reserved(x)) return kNoResult;
  // A negative n rounds to a whole number, as 0 does.
  const int decimals = std::clamp<int32_t>(n, 0, 340);
  // Infinite, not-a-number and very large values are returned unchanged, since from 2^52 on there
  // are no decimals to round.
  if (!std::isfinite(x) || std::fabs(x) >= 4503599627370496.0) return x;
  double whole, scale;
  // 3.14159 with 2 decimals gives 314.159, then 314, then 3.14. 2.345 lies too close to a tie, so
  // the printed text decides.
  if (scaledRound(x, decimals, whole, scale)) return whole / scale;
  const std::string text = fixedText(x, decimals);
  return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

// --- one series -------------------------------------------------------------------

int16_t DataArrayMathLib::applyUnary(int32_t code, DataArray& dst, DataArray& src) {
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    // The count is read after the Frame has hidden the empty records, so that it matches the
    // values the loop will read.
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    switch (code) {
      case ABS: unary(x, out, m, [](double v) { return std::fabs(v); }); break;
      case CEIL: unary(x, out, m, [](double v) { return wholeUp(v); }); break;
      case COS: unary(x, out, m, [](double v) { return std::cos(v * kTwoPi / 360.0); }); break;
      case EXP: unary(x, out, m, [](double v) { return std::exp(v); }); break;
      case FLOOR: unary(x, out, m, [](double v) { return wholeDown(v); }); break;
      case FRAC: unary(x, out, m, [](double v) { return fracScalar(v); }); break;
      // Reserved values keep their identity here: M stays M, where the functions run through unary
      // turn it into N.
      case TRUNC: each(x, out, m, [](float v) { return float(wholeTowardZero(v)); }); break;  // reserved values are whole
      case LOG: unary(x, out, m, [](double v) { return std::log(v); }); break;
      case NEGATE: unary(x, out, m, [](double v) { return -v; }); break;
      case SIN: unary(x, out, m, [](double v) { return std::sin(v * kTwoPi / 360.0); }); break;
      case SQRT: each(x, out, m, [](float v) { return sentinel(v) ? N : std::sqrt(v); }); break;
      case ROUND: unary(x, out, m, [](double v) { return roundHalfUp(v); }); break;
      default: break;
    }
    f.finish(in, m);
    return 1;
  });
}

// --- two series, and a series and a number -----------------------------------------------

int16_t DataArrayMathLib::combine(int32_t code, DataArray& dst, DataArray& a, DataArray& b) {
  // When the output is also an input, both inputs are copied and the function calls itself once,
  // now with separate objects. If a and b are one series they stay one, so the Frame records it
  // once.
  if (&dst == &a || &dst == &b) {
    DataArray ca(a), cb(b);
    return combine(code, dst, ca, &a == &b ? ca : cb);
  }
  Frame f(dst, {&a, &b});
  // Counts of 100 and 80 give n = 80, and the attributes come from the shorter series; on equal
  // counts they come from a.
  const int32_t n = std::max(minInt(a.count(), b.count()), 0);
  f.prepare(b.count() < a.count() ? b : a, n);
  if (!f.ready(n)) return 0;
  const float* x = a.values();
  const float* y = b.values();
  float* out = dst.values();
  switch (code) {
    case ATAN:
      // A zero y gives 0 before atanScalar is asked, so the pair 0, 0 does not divide zero by
      // zero.
      for (int32_t i = 0; i < n; ++i) out[i] = y[i] == 0.0f ? 0.0f : float(atanScalar(x[i], y[i]));
      break;
    case MAX:
      for (int32_t i = 0; i < n; ++i) out[i] = float(maxScalar(x[i], y[i]));
      break;
    case MIN:
      for (int32_t i = 0; i < n; ++i) out[i] = float(minScalar(x[i], y[i]));
      break;
    case MOD:
      for (int32_t i = 0; i < n; ++i) out[i] = float(modScalar(x[i], y[i]));
      break;
    default: break;
  }
  f.finish(a, n);
  return 1;
}

int16_t DataArrayMathLib::combineScalar(int32_t code, DataArray& dst, DataArray& src, double v) {
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    switch (code) {
      case ATAN:
        // As in combine, a zero v gives 0 at every position.
        for (int32_t i = 0; i < m; ++i) out[i] = v == 0.0 ? 0.0f : float(atanScalar(x[i], v));
        break;
      case MAX:
        for (int32_t i = 0; i < m; ++i) out[i] = float(maxScalar(x[i], v));
        break;
      case MIN:
        for (int32_t i = 0; i < m; ++i) out[i] = float(minScalar(x[i], v));
        break;
      case POWER:
        // The square is formed in double and rounded once, and testing v here keeps the test out
        // of the loop.
        if (v == 2.0)
          each(x, out, m, [](float s) { return sentinel(s) ? N : float(double(s) * double(s)); });
        else
          for (int32_t i = 0; i < m; ++i) out[i] = float(powScalar(x[i], v));
        break;
      default: break;
    }
    f.finish(in, m);
    return 1;
  });
}

// --- counted functions -------------------------------------------------------------

int16_t DataArrayMathLib::applyWithCount(int32_t code, DataArray& dst, DataArray& src, int32_t n) {
  // Only the variance needs a positive n, because precisionScalar brings its own n into range. A
  // refused call leaves the output untouched.
  if (code != PRECISION && !(code == VARIANCE && n > 0)) return 0;
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    if (code == PRECISION) {
      unary(x, out, m, [n](double v) { return precisionScalar(v, n); });
    } else {
      // Sample variance of each full window without a reserved value: the
      // sum of squared distances from the window's average (as the simple
      // moving average stores it) over n - 1, from sums of x and x squared.
      std::fill(out, out + m, N);
      // Sum, sum of squares and number of reserved values in a stretch. Reserved values are
      // counted, not just flagged, so two stretches combine by plain addition.
      struct Sums {
        double s, q;
        int32_t reserved;
      };
      const double len = double(n);
      // The divisor is n - 1, so a window of one value has no variance and keeps the N filled in
      // above.
      if (n > 1)
        slidingFold<Sums>(
            x, 0, m, n, Sums{0, 0, 0},
            [](float v) {
              // A reserved value adds 0, which keeps its large placeholder number out of the sums;
              // the count then rejects the window.
              const double d = sentinel(v) ? 0.0 : double(v);
              return Sums{d, d * d, sentinel(v) ? 1 : 0};
            },
            [](const Sums& a, const Sums& b) { return Sums{a.s + b.s, a.q + b.q, a.reserved + b.reserved}; },
            [&](int64_t i, const Sums& w) {
              if (w.reserved) return;
              const double average = float(w.s / len);
              // The sum of (x - average) squared, multiplied out. For 1, 2, 3: s = 6, q = 14 and
              // average = 2, so 14 - 24 + 12 = 2, and dividing by 2 gives a variance of 1.
              const double squares = w.q - 2.0 * average * w.s + len * average * average;
              // Rounding can leave a tiny negative number for nearly equal values, so it is raised
              // to 0.
              out[i] = float(std::max(squares, 0.0) / (len - 1.0));
            });
    }
    f.finish(in, m);
    return 1;
  });
}

// --- windows -------------------------------------------------------------------------

int32_t DataArrayMathLib::maxReducer(float v, float* acc) {
  if (*acc == N)
    *acc = v;
  else if (*acc != M && !sentinel(v) && v > *acc)
    *acc = v;
  return 0;
}

// The mirror of maxReducer, with the same treatment of N and M.
int32_t DataArrayMathLib::minReducer(float v, float* acc) {
  if (*acc == N)
    *acc = v;
  else if (*acc != M && !sentinel(v) && v < *acc)
    *acc = v;
  return 0;
}

int32_t DataArrayMathLib::reduceWindow(const float* first, int32_t n, Reducer reducer, float* acc) {
  // A null argument ends the call with 0, the same result as a full pass without a stop.
  if (!first || !reducer || !acc) return 0;
  for (int32_t i = 0; i < n; ++i)
    if (int32_t stop = reducer(first[i], acc)) return stop;
  return 0;
}

// A reducer of the caller's own is run over each window from its start, which costs n steps per
// position. The two built-in reducers are recognised by address and replaced by windowExtremes,
// which follows the same rules in a single sliding pass.
int16_t DataArrayMathLib::windowReduce(DataArray& dst, DataArray& src, int32_t n, Reducer reducer) {
  if (n <= 0 || !reducer) return 0;
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    const int64_t k = leadingReserved(x, m);
    // w is the last index of the first full window. With 2 leading reserved values and n = 3, w is
    // 4 and that window covers indexes 2 to 4.
    const int64_t w = k + n - 1;
    std::fill(out, out + std::min<int64_t>(w + 1, m), N);
    // Done before the length test, so a series too short for one window still gets its dates, its
    // count and N throughout, although the call returns 0.
    f.finish(in, m);
    if (w >= m) return 0;
    if (reducer == maxReducer) {
      windowExtremes<true>(x, out, k, m, n);
    } else if (reducer == minReducer) {
      windowExtremes<false>(x, out, k, m, n);
    } else {
      for (int64_t i = w; i < m; ++i) {
        // N is the starting state that the built-in reducers also expect.
        out[i] = N;
        if (reduceWindow(x + i - n + 1, n, reducer, out + i)) break;
      }
    }
    return 1;
  });
}

int16_t DataArrayMathLib::midpoint(DataArray& dst, DataArray& src, int32_t n) {
  if (n <= 0) return 0;
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    // The input is examined before prepare is called, because prepare would already change the
    // output.
    const float* x = in.values();
    if (!x) return 0;
    const int64_t k = leadingReserved(x, m);
    const int64_t w = k + n - 1;
    if (w >= m) return 0;  // no window: the output is not touched
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    float* out = dst.values();
    std::fill(out, out + w, N);
    // Highest and lowest in one pass, combined as lowest + (highest - lowest) / 2.
    int64_t firstResult = k;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // An empty range has lo above hi, at the opposite infinities, so merging it with a real range
    // leaves the real one unchanged.
    struct Range {
      float lo, hi;
    };
    slidingFold<Range>(
        x, k, m, n, Range{inf, -inf},
        [](float v) { return (sentinel(v) || v != v) ? Range{inf, -inf} : Range{v, v}; },
        [](const Range& a, const Range& b) { return Range{a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi}; },
        [&](int64_t i, const Range& r) {
          const int64_t start = i - n + 1;
          // The same rule as in windowExtremes: the first value other than N decides whether the
          // window has a real result.
          if (firstResult < start) firstResult = start;
          while (firstResult <= i && x[firstResult] == N) ++firstResult;
          if (firstResult > i) {
            out[i] = N;
            return;
          }
          const float lead = x[firstResult];
          if (lead == M || lead != lead) {
            out[i] = lead;
            return;
          }
          // At this point lead is a real value inside the window, so lo and hi are no longer the
          // starting infinities. With lo = 10 and hi = 14, half is 2 and the midpoint 12.
          const float half = (r.hi - r.lo) / 2.0f;
          out[i] = r.lo + half;
        });
    f.finish(in, m);
    return 1;
  });
}

// Unlike the variance, a reserved value inside the window does not cancel the result, because
// orZero replaces it in the sum.
int16_t DataArrayMathLib::movingSum(DataArray& dst, DataArray& src, int32_t n) {
  if (n <= 0) return 0;
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    const int64_t k = leadingReserved(x, m);
    const int64_t w = k + n - 1;
    // Stops before w, where the first sum is written. For N, 1, 2, 3, 4 and n = 3, k is 1 and w is
    // 3, so indexes 0 to 2 get N, then come 6 and 9.
    std::fill(out, out + std::min<int64_t>(w, m), N);
    if (w >= m) return 0;  // count and Dates stay as they were
    slidingFold<double>(
        x, k, m, n, 0.0, [](float v) { return double(orZero(v)); }, [](double a, double b) { return a + b; },
        [&](int64_t i, double s) { out[i] = float(s); });
    f.finish(in, m);
    return 1;
  });
}

// --- selection, shifting, counting -----------------------------------------------------

int16_t DataArrayMathLib::select(DataArray& dst, DataArray& a, DataArray& b, DataArray& c) {
  // The inputs are copied when the output is one of them. The conditions keep equal inputs equal,
  // so the Frame does not treat one series as several.
  if (&dst == &a || &dst == &b || &dst == &c) {
    DataArray ca(a), cb(b), cc(c);
    return select(dst, ca, &b == &a ? ca : cb, &c == &a ? ca : (&c == &b ? cb : cc));
  }
  // With empty records shown, the three series are read at one common index.
  Frame f(dst, {&a, &b, &c}, 1);
  // The condition series alone sets the length of the result; shorter choices are filled up with
  // M.
  const int32_t m = a.count();
  f.prepare(a, m, 1);
  if (!f.ready(m)) return 0;
  const float* x = a.values();
  const float* t = b.values();
  const float* e = c.values();
  const int64_t nb = std::min<int64_t>(b.count(), b.capacity()), nc = std::min<int64_t>(c.count(), c.capacity());
  float* out = dst.values();
  for (int64_t i = 0; i < m; ++i) {
    const float cond = x[i];
    // An undecided condition gives M, not N as in most functions here.
    if (sentinel(cond)) {
      out[i] = M;
      continue;
    }
    // Zero takes the value of c, and any other real number, negative ones included, takes that of
    // b. Past the end of the chosen series the result is M.
    const float chosen = cond == 0.0f ? (i < nc ? e[i] : M) : (i < nb ? t[i] : M);
    out[i] = sentinel(chosen) ? M : chosen;
  }
  f.finish(a, m);
  return 1;
}

int16_t DataArrayMathLib::shift(DataArray& dst, DataArray& src, int32_t k) {
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    // Indexes i with 0 <= i + k < m read a value; the rest have none.
    const int64_t from = std::clamp<int64_t>(-int64_t(k), 0, m), to = std::clamp<int64_t>(int64_t(m) - k, 0, m);
    std::fill(out, out + from, N);
    for (int64_t i = from; i < to; ++i) {
      const float v = x[i + k];
      out[i] = sentinel(v) ? N : v;
    }
    // With k = 7 and m = 5 both bounds are 0, so the whole output becomes N here.
    std::fill(out + std::max(from, to), out + m, N);
    f.finish(in, m);
    return 1;
  });
}

// Gives the valid value n valid values back, where n counts valid values and not positions; n = 0
// gives the latest one.
int16_t DataArrayMathLib::previousValid(DataArray& dst, DataArray& src, int32_t n) {
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    if (n >= 0) {
      int64_t seen = 0, back = -1;  // back: the valid value n valid values behind
      float current = N;
      for (int64_t i = 0; i < m; ++i) {
        if (!sentinel(x[i])) {
          if (seen >= n) {
            // back moves to the next valid value whenever a new one arrives, and it cannot pass i
            // because x[i] itself is valid. For 5, N, 7, 9 and n = 1 it reaches 5 at index 2, then
            // steps over N to 7 at index 3.
            do ++back;
            while (sentinel(x[back]));
            current = x[back];
          }
          ++seen;
        }
        if (seen > n) out[i] = current;
      }
    }
    f.finish(in, m);
    return 1;
  });
}

int16_t DataArrayMathLib::cumulativeSum(DataArray& dst, DataArray& src) {
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    const int64_t k = leadingReserved(x, m);
    std::fill(out, out + k, N);
    // Kept in double, so the rounding of the stored floats does not build up from one position to
    // the next.
    double total = 0;
    for (int64_t i = k; i < m; ++i) {
      if (sentinel(x[i])) continue;
      total += x[i];
      out[i] = float(total);
    }
    f.finish(in, m);
    return 1;
  });
}

int16_t DataArrayMathLib::periodsSince(DataArray& dst, DataArray& src) {
  return withOwnInput(dst, src, [&](DataArray& in) -> int16_t {
    Frame f(dst, {&in});
    const int32_t m = in.count();
    f.prepare(in, m);
    if (!f.ready(m)) return 0;
    const float* x = in.values();
    float* out = dst.values();
    // Positions before the first nonzero value have no event to count from and get N.
    const int64_t k = leading(x, m, [](float v) { return orZero(v) == 0.0f; });
    std::fill(out, out + k, N);
    int64_t c = 0;
    for (int64_t i = k; i < m; ++i) {
      // The count restarts at 0 on a nonzero value and grows by one per position otherwise: 0, 0,
      // 1, 0, 0, 1 gives N, N, 0, 1, 2, 0.
      if (orZero(x[i]) != 0.0f) c = 0;
      out[i] = float(c);
      ++c;
    }
    f.finish(in, m);
    return 1;
  });
}
