// Insertion of whole blocks of records (end-of-day records, history ticks,
// bars) into a security's columns in date order. Room for a block is made
// with one move per column; tick blocks are placed with two binary searches.
#include <algorithm>
#include <cstring>

#include "rt/session/sessioninfo.h"
#include "secdb/security.h"

namespace {

// Date comparisons in insertRecords put both sides through this one conversion; a converted value
// set against a raw one could misjudge the order.
DateValue conv(DateValue v) { return dateValueFromJulian(v); }

// The tail moves up by count and the gap takes fill. With used 5, index 2 and count 3, elements 2
// to 4 go to 5 to 7 and slots 2 to 4 are filled. The caller must have made room for used + count
// elements.
template <class T>
void shiftColumn(T* column, int32_t index, int32_t used, int32_t count, T fill) {
  if (!column || count <= 0) return;
  if (used > index) std::memmove(column + index + count, column + index, size_t(used - index) * sizeof(T));
  std::fill(column + index, column + index + count, fill);
}

// When the removed span reaches the end of the column there is no tail to move; the old values
// stay above the count that the caller then lowers.
template <class T>
void closeColumn(T* column, int32_t index, int32_t used, int32_t count) {
  if (!column || count <= 0 || used <= index + count) return;
  std::memmove(column + index, column + index + count, size_t(used - index - count) * sizeof(T));
}

// Element k of a strided block.
template <class T>
T elementAt(const void* base, int32_t stride, int32_t k) {
  T v;
  // Copied bytewise, since a stride can put an element at an address not aligned for its type. The
  // 64-bit product keeps k times stride from overflowing.
  std::memcpy(&v, static_cast<const char*>(base) + int64_t(k) * stride, sizeof v);
  return v;
}

}  // namespace

// Gives the first date not below *key, or last if there is none. The range must be ascending, and
// raw values are compared, without conv.
const DateValue* Security::lowerBoundDate(const DateValue* first, const DateValue* last, const DateValue* key) {
  return std::lower_bound(first, last, *key);
}

// Returns count, or 0 with the record count unchanged. An index outside the records is pulled to
// the nearer end. Bar slots get consecutive period dates starting at first; tick slots keep date 0
// until the caller writes them.
int32_t Security::openSlots(int32_t index, int32_t count, DateValue first) {
  if (count <= 0) return 0;
  clampCount();
  index = std::clamp(index, 0, recordCount);
  const int64_t need = int64_t(recordCount) + count;
  if (need > int64_t(capacity_)) {
    if (need > MAX_RECORDS) return 0;
    // The spare 100 records let a run of small inserts go on without growing the columns each
    // time; near the limit the spare shrinks, so that the request stays within MAX_RECORDS.
    expandTo(uint32_t(std::min<int64_t>(need + 100, MAX_RECORDS)));
    if (int64_t(capacity_) < need) return 0;
  }
  if (!ensureIndex(0)) return 0;
  shiftColumn(dateStorage(), index, recordCount, count, DateValue(0));
  shiftColumn(volumes_.data, index, recordCount, count, MISSING_VALUE);
  if (openInterests_) shiftColumn(openInterests_->data, index, recordCount, count, MISSING_VALUE);
  forEachPriceColumn(
      [&](SecColumn<float>& c) { shiftColumn(c.data, index, recordCount, count, MISSING_VALUE_FLOAT); });

  if (!isTickMode()) {
    // Dates are given before the count grows: the period steps read the
    // records as they were.
    Date d(first);
    for (int32_t s = index; s < index + count; ++s) {
      // Intraday bars are dated at their last second, so the date is moved there before it is
      // stored, and the step to the next slot starts from that point.
      if (period == PERIOD_INTRADAY) d.setToLastSecondOfPeriod(barLength, sessionRecord(), holidayList(), barZone);
      dateStorage()[s] = d.value;
      addPeriods(d, 1);
    }
  }
  recordCount += count;
  if (recordCount == 0) {
    endDate_.value = 0;
    startDate_ = endDate_;
  } else {
    startDate_.value = conv(dateAt(0));
    endDate_ = recordDate(recordCount - 1);
  }
  return count;
}

// Removes a span that lies wholly within the records, else returns 0. startDate_ and endDate_ are
// left alone; insertRecords sets them at its end.
int32_t Security::closeSlots(int32_t index, int32_t count) {
  clampCount();
  if (count <= 0 || index < 0 || index + count > recordCount) return 0;
  closeColumn(dateStorage(), index, recordCount, count);
  closeColumn(volumes_.data, index, recordCount, count);
  if (openInterests_) closeColumn(openInterests_->data, index, recordCount, count);
  forEachPriceColumn([&](SecColumn<float>& c) { closeColumn(c.data, index, recordCount, count); });
  recordCount -= count;
  return count;
}

int32_t Security::insertRecords(int32_t n, int32_t stride, const DateValue* dates, const int32_t* volumes,
                                const float* closes, const float* opens, const float* highs, const float* lows,
                                const int32_t* openInterests) {
  // The other columns are optional. One stride, in bytes, serves every array, so the pointers may
  // lead into one array of structs. The block must be in date order: its first and last elements
  // alone fix the span.
  if (n <= 0 || !dates || !volumes || !closes) return 0;
  if (!showEmpty) insertEmptyRecords();
  clampCount();
  const int32_t oldCount = recordCount;
  const bool tickMode = isTickMode();
  const bool minuteBars = period == PERIOD_INTRADAY && barLength < 0;

  const DateValue firstValue = elementAt<DateValue>(dates, stride, 0);
  const DateValue lastValue = elementAt<DateValue>(dates, stride, n - 1);
  Date blockFirst(firstValue), blockLast(lastValue);
  blockFirst.zone = blockLast.zone = ZONE_MACHINE;
  if (minuteBars) {
    blockFirst.setToLastSecondOfPeriod(barLength, sessionRecord(), holidayList(), barZone);
    blockLast.setToLastSecondOfPeriod(barLength, sessionRecord(), holidayList(), barZone);
  }

  int32_t start = 0;
  if (!tickMode) {
    if (recordCount == 0) {
      // periodsBetween counts steps, so 1 is added to include both ends: a block over four
      // consecutive periods gives 3 + 1 = 4 slots. Periods the block leaves out stay as empty
      // records.
      const int64_t slots = int64_t(periodsBetween(blockLast, blockFirst)) + 1;
      if (slots > 0 && slots <= MAX_RECORDS) openSlots(0, int32_t(slots), blockFirst.value);
    } else {
      if (conv(blockFirst.value) < conv(dateAt(0))) {
        const Date firstRecord(dateAt(0));
        // No 1 is added here, as record 0 is already held: a block starting two periods before it
        // needs 2 slots.
        const int32_t slots = periodsBetween(firstRecord, blockFirst);
        if (slots > 0) openSlots(0, slots, blockFirst.value);
      }
      if (endDate_ < blockLast) {
        // The new slots begin one period after the last record. If that is period 10 and the block
        // ends in period 13, t is 11 and 13 - 11 + 1 = 3 slots open.
        Date t = recordDate(recordCount - 1);
        addPeriods(t, 1);
        const int64_t slots = int64_t(periodsBetween(blockLast, t)) + 1;
        if (slots > 0 && slots <= MAX_RECORDS) openSlots(recordCount, int32_t(slots), t.value);
      }
    }
    start = indexOfDate(blockFirst);
  } else {
    int32_t opened = n;
    if (recordCount == 0) {
      start = 0;
      opened = openSlots(0, n, 0);
    } else if (!(conv(firstValue) < conv(dateAt(recordCount - 1)))) {
      start = recordCount;
      opened = openSlots(recordCount, n, 0);
    } else if (!(conv(dateAt(0)) < conv(lastValue))) {
      start = 0;
      opened = openSlots(0, n, 0);
    } else {
      // The block replaces the held ticks of its span.
      const DateValue* held = dateStorage();
      start = int32_t(lowerBoundDate(held, held + recordCount, &firstValue) - held);
      // Searching for lastValue + 1 puts held ticks equal to lastValue inside the replaced span.
      // LAST_DATE_VALUE has no successor to search for, so there the span runs to the last record.
      const DateValue afterLast = lastValue == LAST_DATE_VALUE ? lastValue : lastValue + 1;
      const int32_t end = lastValue == LAST_DATE_VALUE
                              ? recordCount
                              : int32_t(lowerBoundDate(held, held + recordCount, &afterLast) - held);
      // With 3 ticks covered and n = 5, two slots open at end and opened is 2 + 3 = 5; if they
      // cannot be opened it is 0 + 3, below n, and the insert stops. With n = 2 the third tick's
      // slot is closed instead.
      const int32_t covered = std::max(end - start, 0);
      if (n > covered)
        opened = openSlots(end, n - covered, 0) + covered;
      else if (n < covered)
        closeSlots(start + n, covered - n);
    }
    if (opened < n) return 0;  // no room: nothing was placed
  }

  int32_t i = start;
  for (int32_t k = 0; k < n; ++k, ++i) {
    const DateValue dk = elementAt<DateValue>(dates, stride, k);
    if (!tickMode) {
      // While the block has no gaps, i keeps step with k. Otherwise the record is looked up by
      // date, and an element whose date matches no record is passed over, though the method still
      // returns n.
      if (i < 0 || i >= recordCount || conv(dateAt(i)) != conv(dk)) {
        i = indexOfDate(Date(dk));
        if (i < 0 || conv(dateAt(i)) != conv(dk)) continue;
      }
    } else if (!setDateAt(i, dk)) {
      continue;
    }
    setCloseAt(i, elementAt<float>(closes, stride, k));
    setVolumeAt(i, elementAt<int32_t>(volumes, stride, k));
    // A column that is the close column takes only the close.
    if (opens && opens_ != &closes_) setOpenAt(i, elementAt<float>(opens, stride, k));
    if (highs && highs_ != &closes_) setHighAt(i, elementAt<float>(highs, stride, k));
    if (lows && lows_ != &closes_) setLowAt(i, elementAt<float>(lows, stride, k));
    if (openInterests) setOpenIntAt(i, elementAt<int32_t>(openInterests, stride, k));
  }

  const int32_t from = std::max(start, 0);
  // The flag can be raised here but not cleared; the scan ends at the first value that is neither
  // missing nor zero.
  auto markFloat = [&](int16_t& flag, float (Security::*at)(int32_t) const) {
    for (int32_t r = from; !flag && r < recordCount; ++r) {
      const float x = (this->*at)(r);
      if (x != MISSING_VALUE_FLOAT && x != 0.0f) flag = 1;
    }
  };
  auto markInt = [&](int16_t& flag, int32_t (Security::*at)(int32_t) const) {
    for (int32_t r = from; !flag && r < recordCount; ++r) {
      const int32_t x = (this->*at)(r);
      if (x != MISSING_VALUE && x != 0) flag = 1;
    }
  };
  if (highs) markFloat(hasHigh, &Security::highAt);
  if (lows) markFloat(hasLow, &Security::lowAt);
  if (opens) markFloat(hasOpen, &Security::openAt);
  markFloat(hasClose, &Security::closeAt);
  markInt(hasVolume, &Security::volumeAt);
  if (openInterests) markInt(hasOpenInterest, &Security::openIntAt);

  // Slots opened between the old end and start are empty and need entries too. With 10 records
  // held and a block starting at index 12, entries below 12 are kept and the scan starts at 10,
  // adding 10 and 11.
  const int32_t rebuildFrom = std::max(std::min(start, oldCount), 0);
  const int32_t keepBelow = std::max(start, 0);
  auto kept = std::find_if(emptyRecords_.begin(), emptyRecords_.end(),
                           [&](const EmptyRecordEntry& e) { return e.index >= keepBelow; });
  emptyRecords_.erase(kept, emptyRecords_.end());
  for (int32_t r = rebuildFrom; r < recordCount; ++r) {
    if (!emptyRecords_.empty() && emptyRecords_.back().index >= r) continue;
    if (closeAt(r) == MISSING_VALUE_FLOAT && highAt(r) == MISSING_VALUE_FLOAT) emptyRecords_.push_back({r, dateAt(r)});
  }

  // Needed although openSlots sets both ends: it read them while new tick slots still held date 0.
  if (recordCount > 0) {
    startDate_.value = conv(dateAt(0));
    endDate_ = recordDate(recordCount - 1);
  }
  return n;
}
