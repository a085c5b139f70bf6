/*
 * Fits a least-squares line in two passes over the same points: the first sums the weights and
 * finds the weighted mean of x, the second derives the slope from deviations about that mean.
 */
#include "analysis/indicators/analysislib.h"

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"

#if defined(__FAST_MATH__)
#error "the indicator libraries must not be built with fast-math"
#endif

VCL_REGISTER(AnalysisLib, VObject);

// Destroys the object itself, so it must have come from new and must not be touched afterwards.
bool AnalysisLib::free() {
  delete this;
  return true;
}

int16_t AnalysisLib::fitLine(DataArray* x, DataArray* y, DataArray* sigma, float* a, float* b) {
  if (!x || !y || !a || !b) return 0;
  const int32_t n = x->count();
  if (y->count() != n) return 0;
  // A sigma of another length is ignored, giving an unweighted fit.
  const bool weighted = sigma && sigma->count() == n;
  // A point takes part when its y is valid and, weighted, its sigma is not
  // 0 (it would weigh without bound).
  auto takesPart = [&](int32_t j) {
    if (isSentinel(y->valueAt(j))) return false;
    return !weighted || sigma->valueAt(j) != 0.0f;
  };
  float s = 0, sx = 0, sy = 0;
  int32_t points = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!takesPart(j)) continue;
    ++points;
    const float xj = x->valueAt(j), yj = y->valueAt(j);
    if (weighted) {
      const float sj = sigma->valueAt(j);
      const float w = 1.0f / (sj * sj);
      s += w;
      sx += w * xj;
      sy += w * yj;
    } else {
      s += 1.0f;
      sx += xj;
      sy += yj;
    }
  }
  // Points are counted apart from s, a sum of weights: one point with sigma 0.5 already gives s =
  // 4.
  if (points < 2 || s == 0.0f) return 0;
  const float mx = sx / s;
  float st2 = 0, acc = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!takesPart(j)) continue;
    const float xj = x->valueAt(j), yj = y->valueAt(j);
    if (weighted) {
      const float sj = sigma->valueAt(j);
      const float t = (xj - mx) / sj;
      st2 += t * t;
      // t already carries one 1 / sj; the second completes the weight.
      acc += t * yj / sj;
    } else {
      const float t = xj - mx;
      st2 += t * t;
      acc += t * yj;
    }
  }
  // All points on one x: no line.
  if (st2 == 0.0f) return 0;
  // The weighted deviations sum to 0, so y needs no centring: (1,2), (2,4), (3,6) give 4 / 2 = 2,
  // then a = (12 - 6 * 2) / 3 = 0.
  const float slope = acc / st2;
  *b = slope;
  *a = (sy - sx * slope) / s;
  return 1;
}
