// Moving averages of a series. Every kind costs the same per value whatever
// the window: window sums are folded block-wise (seriesvalues.h), the
// recursive kinds carry one running value (averages.h, which also holds
// the rule for missing values).
#include <algorithm>
#include <cmath>

#include "calendar/averages.h"
#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"

using namespace seriesvalues;

namespace {

template <class Kernel>
void recursive(Kernel kernel, const float* x, float* out, int64_t m) {
  for (int64_t i = 0; i < m; ++i) out[i] = kernel.push(x[i]);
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
    switch (kind) {
      case 'S': averages::simple(x, out, m, n); break;
      case 'E': recursive(averages::Exponential(n), x, out, m); break;
      case 'W': averages::weighted(x, out, m, n); break;
      case 'A': {
        // The seed's own slot keeps what the output held there.
        averages::WilderSum sum(n);
        for (int64_t i = 0; i < m; ++i) out[i] = sum.push(x[i], out[i]);
        break;
      }
      case 'X': recursive(averages::WilderAverage(n), x, out, m); break;
      case 'R': averages::windowMidpoint(x, out, m, n); break;
      default: {
        // Nothing is computed: only the slots before the first full window
        // (after the leading NO_RESULT_VALUE values) lose what they held.
        const int64_t k = leading(x, m, [](float v) { return v == N; });
        std::fill(out, out + std::min<int64_t>(k + n - 1, m), N);
        break;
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
