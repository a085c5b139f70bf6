// Moving averages of a series. Every kind costs the same per value whatever
// the window: the window kinds keep running sums, the recursive kinds one
// running value (averages.h, which also holds the rule for missing values).
#include <algorithm>
#include <cmath>

#include "calendar/averages.h"
#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"

using namespace seriesvalues;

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
  // The kinds that write every slot grow the output without filling it
  // first; 'A' leaves its seed's slot as it was, other letters compute
  // nothing.
  if (averages::writesEverySlot(kind))
    expandForOverwrite(uint32_t(m));
  else
    expandTo(uint32_t(m));
  int16_t result = 0;
  if (data() && source.data() && size() >= uint32_t(m) && source.size() >= uint32_t(m)) {
    float* out = values();
    averages::compute(kind, source.values(), out, m, n);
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
