#pragma once
// The moving averages of DataArray::movingAverage as running kernels, and
// the rule for missing values that they share with the derived fields of a
// security (seriesvalues.h):
//
//   - a reserved value (MISSING_VALUE, NO_RESULT_VALUE) never enters the
//     arithmetic as a number;
//   - a window kind ('S' simple, 'W' weighted, 'R' midpoint) has no value
//     (NO_RESULT_VALUE) where the values it reads hold a reserved value:
//     the whole window for 'S' and 'W', its oldest and newest value for 'R';
//   - a recursive kind ('E' exponential, 'A' Wilder sum, 'X' Wilder
//     average) gives NO_RESULT_VALUE at a record whose value is reserved
//     and carries its state past it; its seed is its first n values that
//     are not reserved, and its first output stands at the last of them.
//
// The indicator library runs the same kernels inside its fused loops, so a
// computation and the average it is defined by give the same values.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "calendar/seriesvalues.h"

namespace averages {

using seriesvalues::N;
using seriesvalues::orZero;
using seriesvalues::roundHalfUp;
using seriesvalues::sentinel;

// --- recursive kinds: one value in, one value out ------------------------------------

// 'E': factor 2 / (n + 1), seeded by the same smoothing over its first n
// values.
class Exponential {
 public:
  explicit Exponential(int64_t n) : n_(n), alpha_(2.0 / (double(n) + 1.0)), keep_(1.0 - alpha_) {}
  float push(float v) {
    if (sentinel(v)) return N;
    e_ = seen_ == 0 ? double(v) : keep_ * e_ + alpha_ * double(v);
    if (seen_ < n_) ++seen_;
    return seen_ >= n_ ? float(e_) : N;
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double alpha_, keep_;
  double e_ = 0;
};

// 'A': seeded with the sum of the absolute values of its first n values,
// then sum - sum / n + |value|. The seed's own slot is not written: push
// returns `held` there. A sum that equals a reserved value starts again
// from 0.
class WilderSum {
 public:
  explicit WilderSum(int64_t n) : n_(n), keep_(1.0 - 1.0 / double(n)) {}
  float push(float v, float held = N) {
    if (sentinel(v)) return N;
    const double a = std::fabs(double(v));
    if (seen_ < n_) {
      s_ += a;
      ++seen_;
      return seen_ == n_ ? held : N;
    }
    s_ = s_ * keep_ + a;
    const float stored = float(s_);
    if (sentinel(stored)) s_ = 0;
    return stored;
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double keep_;
  double s_ = 0;
};

// 'X': seeded with the mean of its first n values, then
// (previous x (n - 1) + value) / n, in whole numbers at every step.
class WilderAverage {
 public:
  explicit WilderAverage(int64_t n) : n_(n), len_(double(n)) {}
  float push(float v) {
    if (sentinel(v)) return N;
    if (seen_ < n_) {
      s_ += double(v);
      if (++seen_ < n_) return N;
      previous_ = roundHalfUp(s_ / len_);
      return float(previous_);
    }
    double q = (previous_ * (len_ - 1.0) + double(v)) / len_;
    if (sentinel(float(q))) q = 0;
    previous_ = roundHalfUp(q);
    return float(previous_);
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double len_;
  double s_ = 0;
  double previous_ = 0;
};

// --- window kinds: every window [i - n + 1, i] of x ------------------------------------

// Whether each window from index n - 1 on holds a reserved value:
// mark(i, yes), folded with the sums so that it costs the same whatever n.
template <class Mark>
void reservedWindows(const float* x, int64_t m, int64_t n, Mark mark) {
  seriesvalues::slidingFold<int32_t>(
      x, 0, m, n, 0, [](float v) { return sentinel(v) ? 1 : 0; }, [](int32_t a, int32_t b) { return a + b; },
      [&](int64_t i, int32_t bad) { mark(i, bad != 0); });
}

// 'S': out[i] = sum / n over every window without a reserved value, for i
// from n - 1; NO_RESULT_VALUE elsewhere.
inline void simple(const float* x, float* out, int64_t m, int64_t n) {
  std::fill(out, out + std::min(m, n - 1), N);
  const double inverse = 1.0 / double(n);
  seriesvalues::slidingFold<double>(
      x, 0, m, n, 0.0, [](float v) { return double(orZero(v)); }, [](double a, double b) { return a + b; },
      [&](int64_t i, double s) { out[i] = float(s * inverse); });
  reservedWindows(x, m, n, [&](int64_t i, bool bad) {
    if (bad) out[i] = N;
  });
}

// 'W': weights 1 (oldest) to n (newest) over n (n + 1) / 2.
inline void weighted(const float* x, float* out, int64_t m, int64_t n) {
  std::fill(out, out + std::min(m, n - 1), N);
  const double inverse = 2.0 / (double(n) * double(n + 1));
  seriesvalues::slidingWeightedSums(
      x, 0, m, n, [](float v) { return double(orZero(v)); }, [&](int64_t i, double s) { out[i] = float(s * inverse); });
  reservedWindows(x, m, n, [&](int64_t i, bool bad) {
    if (bad) out[i] = N;
  });
}

// 'R': the mean of the oldest and the newest value of the window, in whole
// numbers.
inline void windowMidpoint(const float* x, float* out, int64_t m, int64_t n) {
  std::fill(out, out + std::min(m, n - 1), N);
  for (int64_t i = n - 1; i < m; ++i) {
    const float a = x[i - n + 1], b = x[i];
    out[i] = (sentinel(a) || sentinel(b)) ? N : float(roundHalfUp((double(a) + double(b)) / 2.0));
  }
}

}  // namespace averages
