// Moving averages of a series. Every kind costs the same per value whatever
// the window: window sums are folded block-wise (seriesvalues.h), the
// recursive kinds carry one running value.
#include <algorithm>
#include <cmath>

#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"

using namespace seriesvalues;

namespace {

void simple(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  const double inverse = 1.0 / double(n);
  slidingFold<double>(
      x, k, m, n, 0.0, [](float v) { return double(orZero(v)); }, [](double a, double b) { return a + b; },
      [&](int64_t i, double s) { out[i] = float(s * inverse); });
}

void exponential(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  const double alpha = 2.0 / (double(n) + 1.0), keep = 1.0 - alpha;
  const int64_t w = k + n - 1;
  double e = orZero(x[k]);
  for (int64_t i = k + 1; i <= w; ++i) e = keep * e + alpha * orZero(x[i]);
  out[w] = float(e);
  for (int64_t i = w + 1; i < m; ++i) {
    e = keep * e + alpha * orZero(x[i]);
    out[i] = float(e);
  }
}

void weighted(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  const double inverse = 2.0 / (double(n) * double(n + 1));
  slidingWeightedSums(
      x, k, m, n, [](float v) { return double(orZero(v)); }, [&](int64_t i, double s) { out[i] = float(s * inverse); });
}

void smoothedSum(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  const int64_t w = k + n - 1;
  double s = 0;
  for (int64_t i = k; i <= w; ++i) s += std::fabs(double(orZero(x[i])));
  const double keep = 1.0 - 1.0 / double(n);
  for (int64_t i = w + 1; i < m; ++i) {
    s = s * keep + std::fabs(double(orZero(x[i])));
    const float stored = float(s);
    out[i] = stored;
    if (sentinel(stored)) s = 0;
  }
}

void smoothedWhole(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  const int64_t w = k + n - 1;
  const double len = double(n);
  double s = 0;
  for (int64_t i = k; i <= w; ++i) s += orZero(x[i]);
  double previous = roundHalfUp(s / len);
  out[w] = float(previous);
  for (int64_t i = w + 1; i < m; ++i) {
    double q = (previous * (len - 1.0) + orZero(x[i])) / len;
    if (sentinel(float(q))) q = 0;
    previous = roundHalfUp(q);
    out[i] = float(previous);
  }
}

void windowMidpoint(const float* x, float* out, int64_t k, int64_t m, int64_t n) {
  for (int64_t i = k + n - 1; i < m; ++i)
    out[i] = float(roundHalfUp((double(orZero(x[i - n + 1])) + orZero(x[i])) / 2.0));
}

}  // namespace

int16_t DataArray::movingAverage(DataArray& source, int32_t n, char kind, float shift) {
  if (n < 1) return 0;
  if (&source == this) {
    DataArray copy(source);
    return movingAverage(copy, n, kind, shift);
  }
  const int16_t previousSource = source.showEmptyRecs(0);
  const int16_t previousOutput = shown_;
  copyAttributesOf(source);
  shown_ = 0;
  const int32_t m = std::max(source.count_, 0);
  expandTo(uint32_t(m));
  int16_t result = 0;
  if (data() && source.data() && size() >= uint32_t(m) && source.size() >= uint32_t(m)) {
    const float* x = source.values();
    float* out = values();
    const int64_t k = leading(x, m, [](float v) { return v == N; });
    const int64_t w = k + int64_t(n) - 1;
    std::fill(out, out + std::min<int64_t>(w, m), N);
    if (w < m) {
      switch (kind) {
        case 'S': simple(x, out, k, m, n); break;
        case 'E': exponential(x, out, k, m, n); break;
        case 'W': weighted(x, out, k, m, n); break;
        case 'A': smoothedSum(x, out, k, m, n); break;
        case 'X': smoothedWhole(x, out, k, m, n); break;
        case 'R': windowMidpoint(x, out, k, m, n); break;
        default: break;
      }
    }
    if (shift != 0.0f) {
      const float factor = 1.0f + shift;
      for (int64_t i = 0; i < m; ++i)
        if (!sentinel(out[i])) out[i] *= factor;
    }
    start_ = source.start_;
    end_ = source.end_;
    count_ = m;
    result = 1;
  }
  source.showEmptyRecs(previousSource);
  showEmptyRecs(previousOutput);
  return result;
}
