#pragma once
// The inner loops of the series operations: plain loops over contiguous
// floats, written so that the compiler can vectorise the element-wise ones,
// and sliding-window folds that cost the same per value whatever the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calendar/pricerecord.h"

namespace seriesvalues {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

inline bool sentinel(float v) { return v == M || v == N; }
// A value with each reserved value counted as 0.
inline float orZero(float v) { return sentinel(v) ? 0.0f : v; }

// The one rule for missing data: MISSING_VALUE in gives MISSING_VALUE, else
// NO_RESULT_VALUE in gives NO_RESULT_VALUE, else op(a, b).
template <class Op>
inline float withSentinelRule(float a, float b, Op op) {
  float r = op(a, b);
  r = (a == N || b == N) ? N : r;
  r = (a == M || b == M) ? M : r;
  return r;
}

template <class Op>
void combineInPlace(float* a, const float* b, int64_t n, Op op) {
  for (int64_t i = 0; i < n; ++i) a[i] = withSentinelRule(a[i], b[i], op);
}

template <class Op>
void combineScalarInPlace(float* a, float x, int64_t n, Op op) {
  for (int64_t i = 0; i < n; ++i) a[i] = withSentinelRule(a[i], x, op);
}

// Number of leading values for which pred holds.
template <class Pred>
int64_t leading(const float* x, int64_t m, Pred pred) {
  int64_t k = 0;
  while (k < m && pred(x[k])) ++k;
  return k;
}

// Sliding fold of an associative, commutative combine over every window
// [i - n + 1, i] with i - n + 1 >= first: emit(i, fold). Windows are split at
// block edges of n values (prefix of the block holding i, suffix of the
// block before), so each value costs three combines and no window is
// refolded, nothing is subtracted and no error accumulates.
template <class T, class Load, class Combine, class Emit>
void slidingFold(const float* x, int64_t first, int64_t m, int64_t n, T identity, Load load, Combine combine,
                 Emit emit) {
  if (n <= 0 || first < 0 || first + n > m) return;
  std::vector<T> suffix(size_t(n) + 1, identity);  // suffix[t]: fold of x[bs - n + t .. bs - 1]
  // The first block only completes its one window at its last value.
  T pre = identity;
  for (int64_t i = first; i < first + n; ++i) pre = combine(pre, load(x[i]));
  emit(first + n - 1, pre);
  for (int64_t bs = first + n; bs < m; bs += n) {
    {
      T acc = identity;
      for (int64_t t = n - 1; t >= 0; --t) {
        acc = combine(load(x[bs - n + t]), acc);
        suffix[size_t(t)] = acc;
      }
    }
    const int64_t be = std::min(bs + n, m);
    pre = identity;
    const T* suf = suffix.data();  // suf[i - bs + 1]: the part of the window before this block
    for (int64_t i = bs; i < be; ++i) {
      pre = combine(pre, load(x[i]));
      emit(i, combine(suf[i - bs + 1], pre));
    }
  }
}

// Weighted window sums: emit(i, sum of (j - (i - n)) * load(x[j]) over the
// window [i - n + 1, i]), for windows starting at first or later.
template <class Load, class Emit>
void slidingWeightedSums(const float* x, int64_t first, int64_t m, int64_t n, Load load, Emit emit) {
  if (n <= 0 || first < 0 || first + n > m) return;
  // Sums of values and of values times their offset u from the start of the
  // previous block; suffix parts of that block, prefix parts of this one.
  std::vector<double> sufS(size_t(n) + 1, 0.0), sufU(size_t(n) + 1, 0.0);
  {
    double s = 0, u = 0;
    for (int64_t j = first; j < first + n; ++j) {
      const double v = load(x[j]);
      s += v;
      u += double(j - first) * v;
    }
    emit(first + n - 1, u + s);
  }
  for (int64_t bs = first + n; bs < m; bs += n) {
    double s = 0, u = 0;
    for (int64_t t = n - 1; t >= 0; --t) {
      const double v = load(x[bs - n + t]);
      s += v;
      u += double(t) * v;
      sufS[size_t(t)] = s;
      sufU[size_t(t)] = u;
    }
    const int64_t be = std::min(bs + n, m);
    double ps = 0, pu = 0;
    for (int64_t i = bs; i < be; ++i) {
      const double v = load(x[i]);
      ps += v;
      pu += double(i - bs) * v;
      const int64_t t = i - bs + 1;            // window start, counted from the previous block's start
      const double current = pu + double(n - t + 1) * ps;  // weights (j - bs) + (bs - s + 1)
      const double before = sufU[size_t(t)] - double(t - 1) * sufS[size_t(t)];
      emit(i, current + before);
    }
  }
}

}  // namespace seriesvalues
