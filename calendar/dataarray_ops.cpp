// Operators of a series with another series or a number, and the alignment
// of two series by date on the calendar of the series being changed.
#include <algorithm>
#include <cstring>
#include <memory>

#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"
#include "rt/session/sessioninfo.h"

using namespace seriesvalues;

namespace {

// Both ends must agree in value and in sequence. Counts are not compared, so applyOperator limits
// its loops separately.
bool sameDates(const DataArray& a, const DataArray& b) {
  return a.startDate().value == b.startDate().value && a.startDate().sequence == b.startDate().sequence &&
         a.endDate().value == b.endDate().value && a.endDate().sequence == b.endDate().sequence;
}

// Applies an arithmetic, comparison or logic code; false for a code that
// is not one of them.
template <class Apply>
bool byCode(int32_t code, Apply apply) {
  // The code is tested once, outside the loop: apply receives a different lambda type per
  // operator, and the loop is compiled for that operator. OP_ASSIGN and OP_ALIGN_MISSING are not
  // handled here, so callers deal with them first.
  switch (code) {
    case DataArray::OP_MULTIPLY: apply([](float a, float b) { return a * b; }); return true;
    case DataArray::OP_ADD: apply([](float a, float b) { return a + b; }); return true;
    case DataArray::OP_SUBTRACT: apply([](float a, float b) { return a - b; }); return true;
    case DataArray::OP_DIVIDE:
      apply([](float a, float b) {
        const float q = a / b;  // always divided, so that the loop has no branch
        // A zero divisor, negative zero included, gives N in place of infinity or not-a-number.
        return b == 0.0f ? N : q;
      });
      return true;
    case DataArray::OP_EQUAL: apply([](float a, float b) { return a == b ? 1.0f : 0.0f; }); return true;
    case DataArray::OP_LESS: apply([](float a, float b) { return a < b ? 1.0f : 0.0f; }); return true;
    case DataArray::OP_GREATER: apply([](float a, float b) { return a > b ? 1.0f : 0.0f; }); return true;
    case DataArray::OP_LESS_EQUAL: apply([](float a, float b) { return a <= b ? 1.0f : 0.0f; }); return true;
    case DataArray::OP_GREATER_EQUAL: apply([](float a, float b) { return a >= b ? 1.0f : 0.0f; }); return true;
    case DataArray::OP_NOT_EQUAL: apply([](float a, float b) { return a != b ? 1.0f : 0.0f; }); return true;
    // The single bar evaluates both tests without a short-circuit branch.
    case DataArray::OP_OR: apply([](float a, float b) { return ((a != 0.0f) | (b != 0.0f)) ? 1.0f : 0.0f; }); return true;
    case DataArray::OP_AND: apply([](float a, float b) { return ((a != 0.0f) & (b != 0.0f)) ? 1.0f : 0.0f; }); return true;
    default: return false;
  }
}

}  // namespace

// Works in place with empty records hidden and puts the earlier setting back before returning. The
// result is 0 only when the series has no data.
int16_t DataArray::applyScalar(float x, int32_t code) {
  const int16_t previous = showEmptyRecs(0);
  int16_t result = 0;
  if (data()) {
    float* a = values();
    // The count may not run past the storage.
    const int64_t n = std::min<int64_t>(count_, size());
    if (code == OP_ASSIGN)
      std::fill(a, a + n, x);
    else
      byCode(code, [&](auto op) { combineScalarInPlace(a, x, n, op); });
    result = 1;
  }
  showEmptyRecs(previous);
  return result;
}

// Changes this series in place and returns 1 only when the operator stage was reached with equal
// dates and data on both sides. Empty records are shown on both series meanwhile, so an index
// offset can stand for a distance in periods.
int16_t DataArray::applyOperator(DataArray& other, int32_t code) {
  DataArray& a = *this;
  // A series never attached to a security takes the other's calendar.
  if (!a.calendarSet_ && other.calendarSet_) {
    a.moveCalendarOf(other);
    a.calendarSet_ = 1;
  }
  const bool self = &other == this;
  const int16_t previousOther = other.showEmptyRecs(1);
  // For a series combined with itself a second call would return the setting just made, and the
  // original one would be lost.
  const int16_t previousThis = self ? previousOther : a.showEmptyRecs(1);
  const int64_t n = a.count_;
  int16_t result = 0;
  bool proceed = true;
  std::unique_ptr<DataArray> aligned;
  DataArray* b = &other;

  if (!sameDates(a, other)) {
    if ((a.period() == PERIOD_INTRADAY && a.barWeight_ >= 1) || a.recordSpacing_) {
      proceed = false;  // tick bars and record-spaced series cannot be aligned by date
    } else if (!(other.start_ > a.end_) && !(a.start_ > other.end_) && a.data() && other.data()) {
      // The copy supplies this series' calendar and length. It is filled with N first, so
      // positions the other series does not cover hold no result.
      aligned = std::make_unique<DataArray>(a);
      aligned->applyScalar(N, OP_ASSIGN);
      // k is where the other series' first value lands. If it starts 3 periods later, k is 3 and s
      // is 0; if it starts 2 periods earlier, k is -2, which becomes s = 2 skipped values and k =
      // 0.
      int64_t k = a.periodsBetween(other.start_, a.start_);
      int64_t s = 0;
      if (k < 0) {
        s = -k;
        k = 0;
      }
      const int64_t room = std::min<int64_t>(std::min<int64_t>(n, aligned->count_), aligned->size());
      const int64_t have = std::min<int64_t>(other.count_, other.size());
      // With room 10, k 3, have 20 and s 0, 7 values are copied. The difference can be zero or
      // negative, so it is tested before the cast to size_t.
      const int64_t copied = std::min(room - k, have - s);
      if (copied > 0 && aligned->data())
        std::memcpy(aligned->values() + k, other.values() + s, size_t(copied) * sizeof(float));
      b = aligned.get();
    } else {
      // Without a common period, or without data on one side, the whole result is N and the call
      // returns 0.
      a.applyScalar(N, OP_ASSIGN);
      proceed = false;
    }
  }

  if (proceed && sameDates(a, *b) && a.data() && b->data()) {
    result = 1;
    float* x = a.values();
    const int64_t limit = std::min<int64_t>(n, a.size());
    // With a limit of 10 and 8 values in the other series, 8 pairs are combined and the last 2
    // positions meet N.
    const int64_t paired = std::min<int64_t>({limit, b->count_, int64_t(b->size())});
    const float* y = b->values();
    if (code == OP_ASSIGN) {
      a.assign(*b);
    } else if (code == OP_ALIGN_MISSING) {
      float* yw = b->values();
      for (int64_t i = 0; i < paired; ++i) {
        // A missing value on either side becomes missing on both. After an alignment yw belongs to
        // the temporary copy, so the caller's other series keeps its values.
        if (x[i] == M || yw[i] == M) x[i] = yw[i] = M;
      }
      a.rebuildEmptyRecords();
      if (b == &other && !self) other.rebuildEmptyRecords();
    } else {
      byCode(code, [&](auto op) {
        combineInPlace(x, y, paired, op);
        // Values the other series does not hold count as no result.
        combineScalarInPlace(x + paired, N, limit - paired, op);
      });
    }
  }

  aligned.reset();
  // The settings go back only after the last use of the values; a series combined with itself is
  // restored once.
  other.showEmptyRecs(previousOther);
  if (!self) a.showEmptyRecs(previousThis);
  return result;
}
