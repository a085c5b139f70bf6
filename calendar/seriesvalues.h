#pragma once
// The inner loops of the series operations: plain loops over contiguous
// floats, written so that the compiler can vectorise the element-wise ones,
// and sliding-window folds that cost the same per value whatever the window.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calendar/pricerecord.h"

namespace seriesvalues {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

inline bool sentinel(float v) { return v == M || v == N; }
// A value with each reserved value counted as 0.
inline float orZero(float v) { return sentinel(v) ? 0.0f : v; }

// Toward zero, as a whole number; without a library call on processors
// that have no rounding instruction. Values from 2^52 up are whole already.
inline double wholeTowardZero(double x) {
  return std::fabs(x) < 4503599627370496.0 ? double(static_cast<int64_t>(x)) : x;
}
// Above 0 rounded half up, at or below 0 truncated toward zero.
inline double roundHalfUp(double x) { return x > 0 ? wholeTowardZero(x + 0.5) : wholeTowardZero(x); }
inline double wholeUp(double x) {
  const double t = wholeTowardZero(x);
  return t < x ? t + 1.0 : t;
}
inline double wholeDown(double x) {
  const double t = wholeTowardZero(x);
  return t > x ? t - 1.0 : t;
}

// The one rule for missing data: MISSING_VALUE in gives MISSING_VALUE, else
// NO_RESULT_VALUE in gives NO_RESULT_VALUE, else op(a, b).
// Written without short cuts so that the compiler turns it into selects.
template <class Op>
inline float withSentinelRule(float a, float b, Op op) {
  float r = op(a, b);
  r = ((a == N) | (b == N)) ? N : r;
  r = ((a == M) | (b == M)) ? M : r;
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

// The derived fields of a record (DataArray::loadField) under the rule of
// averages.h: NO_RESULT_VALUE where one of the values it is formed from is
// reserved, never a value formed from a 0 in its place. `pc`, `ph`, `pl`
// are the previous record's close, high and low.
// std::max and std::min of two floats (the same value in every case, a
// not-a-number or a zero of either sign included), computed on whole
// registers where the processor has them, for loops that stay scalar: the
// scalar instructions keep the rest of their target register, so that a
// loop waits for whatever was there before. (Loops that vectorise use
// std::max and std::min.)
inline float larger(float a, float b) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_max_ps(_mm_set1_ps(b), _mm_set1_ps(a)));
#else
  return std::max(a, b);
#endif
}
inline float smaller(float a, float b) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_min_ps(_mm_set1_ps(b), _mm_set1_ps(a)));
#else
  return std::min(a, b);
#endif
}

inline double largerDouble(double a, double b) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_pd(_mm_set1_pd(b), _mm_set1_pd(a)));
#else
  return std::max(a, b);
#endif
}

// The reserved values differ in one bit: told by a mask and a comparison.
static_assert(std::popcount(std::bit_cast<uint32_t>(M) ^ std::bit_cast<uint32_t>(N)) == 1,
              "the reserved values differ in one bit");
inline bool reservedBits(float v) {
  constexpr uint32_t mask = ~(std::bit_cast<uint32_t>(M) ^ std::bit_cast<uint32_t>(N));
  return (std::bit_cast<uint32_t>(v) & mask) == (std::bit_cast<uint32_t>(M) & mask);
}
// Bitwise on purpose: no branch per value in the loops over whole series.
inline bool anySentinel(float a, float b) { return (int{reservedBits(a)} | int{reservedBits(b)}) != 0; }
inline bool anySentinel(float a, float b, float c) {
  return (int{reservedBits(a)} | int{reservedBits(b)} | int{reservedBits(c)}) != 0;
}
// 'T' (H + L) / 2.
inline float medianPrice(float h, float l) { return anySentinel(h, l) ? N : (h + l) / 2.0f; }
// 'R' max(H - L, H - previous C, previous C - L); the first record H - L.
inline float firstTrueRange(float h, float l) { return anySentinel(h, l) ? N : h - l; }
inline float trueRange(float h, float l, float pc) {
  const float a = h - l, b = h - pc, c = pc - l;
  const float r = std::max(std::max(a, b), c);
  return anySentinel(h, l, pc) ? N : r;
}
// 'P' C - min(L, previous C); the first record C - L.
inline float firstBuyingPressure(float c, float l) { return anySentinel(c, l) ? N : c - l; }
inline float buyingPressure(float c, float l, float pc) { return anySentinel(c, l, pc) ? N : c - std::min(l, pc); }
// 'S' and 'U': the up move H - previous H and the down move previous L - L;
// the larger one when it is above 0, else 0 (both 0 at the first record).
inline float plusMove(float h, float l, float ph, float pl) {
  const float up = std::max(h - ph, 0.0f), down = std::max(pl - l, 0.0f);
  return (int{anySentinel(h, l)} | int{anySentinel(ph, pl)}) ? N : (up > down ? up : 0.0f);
}
inline float minusMove(float h, float l, float ph, float pl) {
  const float up = std::max(h - ph, 0.0f), down = std::max(pl - l, 0.0f);
  return (int{anySentinel(h, l)} | int{anySentinel(ph, pl)}) ? N : (down > up ? down : 0.0f);
}

// Number of leading values for which pred holds.
template <class Pred>
int64_t leading(const float* x, int64_t m, Pred pred) {
  int64_t k = 0;
  while (k < m && pred(x[k])) ++k;
  return k;
}

// Sliding fold of an associative, commutative combine over every window
// [i - n + 1, i] with i - n + 1 >= first: emit(i, fold) of loadAt(j) over it. Windows are split at
// block edges of n values (prefix of the block holding i, suffix of the
// block before), so each value costs three combines, no window is refolded,
// nothing is subtracted and no error accumulates. A block's prefixes and
// its suffixes (for the next block) are folded in one loop, so that the two
// chains of dependent operations overlap.
template <class T, class LoadAt, class Combine, class Emit>
void slidingFoldAt(int64_t first, int64_t m, int64_t n, T identity, LoadAt loadAt, Combine combine, Emit emit) {
  if (n <= 0 || first < 0 || first + n > m) return;
  std::vector<T> buffers(2 * (size_t(n) + 1), identity);
  T* before = buffers.data();        // suffixes of the previous block; before[n] stays identity
  T* current = before + (n + 1);     // suffixes of this block, for the next
  {
    T pre = identity, acc = identity;
    for (int64_t t = 0; t < n; ++t) {
      pre = combine(pre, loadAt(first + t));
      acc = combine(loadAt(first + n - 1 - t), acc);
      current[n - 1 - t] = acc;
    }
    emit(first + n - 1, pre);  // the first block completes one window
    std::swap(before, current);
  }
  for (int64_t bs = first + n; bs < m; bs += n) {
    T pre = identity;
    if (m - bs >= n) {
      T acc = identity;
      for (int64_t t = 0; t < n; ++t) {
        pre = combine(pre, loadAt(bs + t));
        emit(bs + t, combine(before[t + 1], pre));
        acc = combine(loadAt(bs + n - 1 - t), acc);
        current[n - 1 - t] = acc;
      }
      std::swap(before, current);
    } else {
      for (int64_t t = 0; t < m - bs; ++t) {
        pre = combine(pre, loadAt(bs + t));
        emit(bs + t, combine(before[t + 1], pre));
      }
    }
  }
}

// The same over a series: load(x[k]) is folded.
template <class T, class Load, class Combine, class Emit>
void slidingFold(const float* x, int64_t first, int64_t m, int64_t n, T identity, Load load, Combine combine,
                 Emit emit) {
  slidingFoldAt<T>(first, m, n, identity, [&](int64_t k) { return load(x[k]); }, combine, emit);
}

// Weighted window sums: emit(i, sum of (j - (i - n)) * load(x[j]) over the
// window [i - n + 1, i]), for windows starting at first or later. The same
// blocks as slidingFold, with sums of values and of values times their
// offset in the block.
template <class Load, class Emit>
void slidingWeightedSums(const float* x, int64_t first, int64_t m, int64_t n, Load load, Emit emit) {
  if (n <= 0 || first < 0 || first + n > m) return;
  struct Part {
    double s = 0, u = 0;  // sum of values, sum of offset * value (offset from the block start)
  };
  std::vector<Part> buffers(2 * (size_t(n) + 1));
  Part* before = buffers.data();
  Part* current = before + (n + 1);
  auto suffixes = [&](const float* b) {
    double s = 0, u = 0;
    for (int64_t t = n - 1; t >= 0; --t) {
      const double v = load(b[t]);
      s += v;
      u += double(t) * v;
      current[t] = {s, u};
    }
  };
  {
    double s = 0, u = 0;
    for (int64_t t = 0; t < n; ++t) {
      const double v = load(x[first + t]);
      s += v;
      u += double(t) * v;
    }
    emit(first + n - 1, u + s);
    suffixes(x + first);
    std::swap(before, current);
  }
  for (int64_t bs = first + n; bs < m; bs += n) {
    const float* b = x + bs;
    const bool full = m - bs >= n;
    const int64_t len = full ? n : m - bs;
    double ps = 0, pu = 0, s = 0, u = 0;
    for (int64_t t = 0; t < len; ++t) {
      const double v = load(b[t]);
      ps += v;
      pu += double(t) * v;
      // The window starts at offset t + 1 of the previous block: weights
      // there are (offset - t), here (offset + n - t).
      const Part& p = before[t + 1];
      emit(bs + t, pu + double(n - t) * ps + p.u - double(t) * p.s);
      if (full) {
        const int64_t r = n - 1 - t;
        const double w = load(b[r]);
        s += w;
        u += double(r) * w;
        current[r] = {s, u};
      }
    }
    if (full) std::swap(before, current);
  }
}

}  // namespace seriesvalues
