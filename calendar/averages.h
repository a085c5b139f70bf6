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
#include <bit>
#include <cmath>
#include <cstdint>

#include "calendar/seriesvalues.h"

namespace averages {

using seriesvalues::N;
using seriesvalues::orZero;
using seriesvalues::roundHalfUp;

// The two reserved values differ in one bit: one mask and one comparison
// of the bits tell them (exactly the values equal to either).
inline bool reserved(float v) { return seriesvalues::reservedBits(v); }
inline int32_t reservedCount(float v) { return reserved(v) ? 1 : 0; }
inline double valueOrZero(float v) { return reserved(v) ? 0.0 : double(v); }

// --- recursive kinds: one value in, one value out ------------------------------------

// 'E': factor 2 / (n + 1), seeded by the same smoothing over its first n
// values.
class Exponential {
 public:
  explicit Exponential(int64_t n) : n_(n), alpha_(2.0 / (double(n) + 1.0)), keep_(1.0 - alpha_) {}
  // Seeded and given a value that is not reserved: steady(v) is push(v).
  bool seeded() const { return seen_ >= n_; }
  float steady(float v) {
    e_ = keep_ * e_ + alpha_ * double(v);
    return float(e_);
  }
  float push(float v) {
    if (reserved(v)) return N;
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
  // Seeded and given a value that is not reserved: steady(v) is push(v).
  bool seeded() const { return seen_ >= n_; }
  // (A sum of magnitudes is never below 0, so never a reserved value.)
  float steady(float v) {
    s_ = s_ * keep_ + std::fabs(double(v));
    return float(s_);
  }
  float push(float v, float held = N) {
    if (reserved(v)) return N;
    const double a = std::fabs(double(v));
    if (seen_ < n_) {
      s_ += a;
      ++seen_;
      return seen_ == n_ ? held : N;
    }
    s_ = s_ * keep_ + a;
    const float stored = float(s_);
    if (reserved(stored)) s_ = 0;
    return stored;
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double keep_;
  double s_ = 0;
};

// 'X': seeded with the mean of its first n values, then
// (previous x (n - 1) + value) / n. The recursion runs on the average as
// it is and each value it gives is rounded to a whole number: rounded
// inside the recursion, a step would move the average only when the new
// value differs from it by at least half of n. A quotient that equals a
// reserved value is taken as 0.
class WilderAverage {
 public:
  explicit WilderAverage(int64_t n) : n_(n), len_(double(n)), keep_(double(n) - 1.0) {}
  float push(float v) {
    if (reserved(v)) return N;
    if (seen_ < n_) {
      s_ += double(v);
      if (++seen_ < n_) return N;
      q_ = s_ / len_;
    } else {
      q_ = (q_ * keep_ + double(v)) / len_;
      if (reserved(float(q_))) q_ = 0;
    }
    return float(roundHalfUp(q_));
  }

 private:
  int64_t n_;
  int64_t seen_ = 0;
  double len_, keep_;
  double s_ = 0;
  double q_ = 0;
};

// --- window kinds: the window [i - n + 1, i] of a series ---------------------------------

// Window sums are running sums in double: each record adds the value that
// enters and takes off the one that leaves. Once the window is full (at
// index n - 1) the sums are formed afresh from the window every
// `resumEvery(n)` records, and whenever one stops being finite (a
// not-a-number or infinite value passed through), so nothing drifts
// however long the series. Sums of floats of one magnitude are exact in
// double, so the running sums give the values of a fresh sum. Reserved
// values count 0 in the sums and are counted apart.
inline int64_t resumEvery(int64_t n) { return std::max<int64_t>(n, 4096); }

// The sums of every window of a contiguous series: emit(i, sum, reserved)
// for i from n - 1 on, in order, with the plain sum (the weighted sum for
// Weighted) and whether the window holds a reserved value, formed a block
// of records at a time so that the values entering and leaving are read in
// one vectorised pass and only the sums themselves run one record after
// the other.
template <bool Weighted, class Emit>
void windowSums(const float* x, int64_t m, int64_t n, Emit emit) {
  if (m < n) return;
  const int64_t period = resumEvery(n);
  double s = 0, w = 0;
  int64_t bad = 0;
  auto fresh = [&](int64_t i) {
    s = w = 0;
    bad = 0;
    for (int64_t j = i - n + 1; j <= i; ++j) {
      const double v = valueOrZero(x[j]);
      if (Weighted) w += double(j - (i - n)) * v;
      s += v;
      bad += reservedCount(x[j]);
    }
  };
  constexpr int64_t kBlock = 512;
  double enter[kBlock], change[kBlock];
  int32_t count[kBlock];
  const double len = double(n);
  for (int64_t a = n - 1; a < m; a += period) {
    fresh(a);
    emit(a, Weighted ? w : s, bad != 0);
    const int64_t end = std::min(m, a + period);
    for (int64_t b = a + 1; b < end; b += kBlock) {
      const int64_t k = std::min(end - b, kBlock);
      const float* in = x + b;
      const float* gone = x + b - n;
      // Most blocks have no reserved value entering or leaving: their
      // count stays as it is.
      int32_t any = 0;
      for (int64_t j = 0; j < k; ++j) any |= reservedCount(in[j]) | reservedCount(gone[j]);
      if (any) {
        for (int64_t j = 0; j < k; ++j) {
          const double v = valueOrZero(in[j]);
          if (Weighted) enter[j] = len * v;
          change[j] = v - valueOrZero(gone[j]);
          count[j] = reservedCount(in[j]) - reservedCount(gone[j]);
        }
      } else {
        for (int64_t j = 0; j < k; ++j) {
          const double v = double(in[j]);
          if (Weighted) enter[j] = len * v;
          change[j] = v - double(gone[j]);
          count[j] = 0;
        }
      }
      int64_t j = 0;
      if (!Weighted) {
        // Two records a step: the sum moves by both changes at once, so
        // that the additions that depend on each other are half as many.
        for (; j + 1 < k; j += 2) {
          const double first = s + change[j];
          const int64_t firstBad = bad + count[j];
          s += change[j] + change[j + 1];
          bad += count[j] + count[j + 1];
          emit(b + j, first, firstBad != 0);
          emit(b + j + 1, s, bad != 0);
        }
      }
      for (; j < k; ++j) {
        if (Weighted) w += enter[j] - s;
        s += change[j];
        bad += count[j];
        emit(b + j, Weighted ? w : s, bad != 0);
      }
      // A value that is not finite passed through: every window of the
      // block summed afresh.
      if (!std::isfinite(s) || (Weighted && !std::isfinite(w)))
        for (int64_t j = 0; j < k; ++j) {
          fresh(b + j);
          emit(b + j, Weighted ? w : s, bad != 0);
        }
    }
  }
}

template <bool Weighted>
void windowAverages(const float* x, float* out, int64_t m, int64_t n) {
  const double inverse = Weighted ? 2.0 / (double(n) * double(n + 1)) : 1.0 / double(n);
  std::fill(out, out + std::min(m, n - 1), N);
  windowSums<Weighted>(x, m, n, [out, inverse](int64_t i, double sum, bool bad) {
    const float a = float(sum * inverse);
    out[i] = bad ? N : a;
  });
}

// 'S': out[i] = sum / n over every window without a reserved value, for i
// from n - 1; NO_RESULT_VALUE elsewhere.
inline void simple(const float* x, float* out, int64_t m, int64_t n) { windowAverages<false>(x, out, m, n); }

// 'W': weights 1 (oldest) to n (newest) over n (n + 1) / 2.
inline void weighted(const float* x, float* out, int64_t m, int64_t n) { windowAverages<true>(x, out, m, n); }

// 'R': the mean of the oldest and the newest value of the window, in whole
// numbers.
inline void windowMidpoint(const float* x, float* out, int64_t m, int64_t n) {
  std::fill(out, out + std::min(m, n - 1), N);
  for (int64_t i = n - 1; i < m; ++i) {
    const float a = x[i - n + 1], b = x[i];
    out[i] = (reserved(a) || reserved(b)) ? N : float(roundHalfUp((double(a) + double(b)) / 2.0));
  }
}

// The average of kind `kind` of the m values x into out (n >= 1). Every
// slot is written but the seed's slot of 'A', which keeps what out held
// there; a letter that is no kind writes NO_RESULT_VALUE into the slots
// before its first full window (after x's leading NO_RESULT_VALUE values)
// and leaves the rest. False for such a letter.
inline bool writesEverySlot(char kind) { return kind == 'S' || kind == 'E' || kind == 'W' || kind == 'X' || kind == 'R'; }

inline bool compute(char kind, const float* x, float* out, int64_t m, int64_t n) {
  switch (kind) {
    case 'S': simple(x, out, m, n); return true;
    case 'W': weighted(x, out, m, n); return true;
    case 'R': windowMidpoint(x, out, m, n); return true;
    case 'E': {
      Exponential e(n);
      for (int64_t i = 0; i < m; ++i) out[i] = e.push(x[i]);
      return true;
    }
    case 'X': {
      WilderAverage a(n);
      for (int64_t i = 0; i < m; ++i) out[i] = a.push(x[i]);
      return true;
    }
    case 'A': {
      WilderSum sum(n);
      for (int64_t i = 0; i < m; ++i) out[i] = sum.push(x[i], out[i]);
      return true;
    }
    default: {
      const int64_t k = seriesvalues::leading(x, m, [](float v) { return v == N; });
      std::fill(out, out + std::min<int64_t>(k + n - 1, m), N);
      return false;
    }
  }
}

}  // namespace averages
