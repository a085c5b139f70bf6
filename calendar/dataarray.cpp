/*
 * Holds the storage, empty-record layout and calendar of a dated float series. The first count_
 * slots are the values in use and size() is the capacity; the two change separately, so readers
 * bound an index by both. Growth reads shown_ and the length of list_ to size the storage, so
 * copying sets these before it expands. Hiding and showing empty records shift the values in place
 * by the ascending positions in list_. Session and holiday records are use-counted: each one held
 * is released when replaced or on destruction.
 */
#include "calendar/dataarray.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calendar/scratch.h"
#include "rt/session/sessioninfo.h"

VCL_REGISTER(DataArray, VContainer);

namespace {

void fill(float* p, size_t n, float v) { std::fill(p, p + n, v); }

}  // namespace

DataArray::DataArray() : VContainer(4) { setDefaults(); }

// The defaults come first because assign releases the records held so far and needs null pointers
// there.
DataArray::DataArray(const DataArray& other) : VContainer(4) {
  setDefaults();
  assign(other);
}

DataArray& DataArray::operator=(const DataArray& other) {
  if (this != &other) assign(other);
  return *this;
}

DataArray::~DataArray() {
  releaseRecords();
  reset();
}

// Blocks of kPooledBytes or more go to the pool that grow draws from. count_ is not changed here,
// so a caller that keeps the series must set it.
void DataArray::reset() {
  if (data() && size_t(size()) * sizeof(float) >= seriesvalues::kPooledBytes)
    seriesvalues::givePooledBlock(releaseStorage());
  VContainer::reset();
}

// The series must have been created with new, and no pointer to it may be used afterwards.
bool DataArray::free() {
  delete this;
  return true;
}

// Nulls the record pointers without releasing them, so it suits a series that holds no records
// yet.
void DataArray::setDefaults() {
  count_ = 0;
  period_ = 'D';
  barWeight_ = 1;
  session_ = nullptr;
  holidays_ = nullptr;
  zone_ = 0;
  dailyPeriod_ = 'D';
  recordSpacing_ = 0;
  calendarSet_ = 0;
  shown_ = 1;
  setElementSize(4);
  list_.setElementSize(4);
}

void DataArray::releaseRecords() {
  releaseSessionInfo(session_);
  session_ = nullptr;
  releaseHolidaysInfo(holidays_);
  holidays_ = nullptr;
}

// --- storage -----------------------------------------------------------------------

bool DataArray::expandTo(uint32_t n) { return grow(n, true); }

bool DataArray::expandForOverwrite(uint32_t n) { return grow(n, false); }

// Sizes the storage exactly, so a smaller n shrinks it. With 3 empty records hidden, n = 100 gives
// 103 slots.
bool DataArray::grow(uint32_t n, bool fillBelowN) {
  // A series holds one value per record of a security, and no more.
  if (n > uint32_t(MAX_RECORDS)) return false;
  const uint64_t wanted = uint64_t(n) + (shown_ ? 0 : list_.size());
  if (wanted > UINT32_MAX) return false;
  const uint32_t target = static_cast<uint32_t>(wanted);
  if (data() && size() == target) return true;
  // Read before a pooled block is adopted: old is then 0, so the fill below treats the whole block
  // as new and none of its earlier contents pass for values.
  const uint32_t old = data() ? size() : 0;
  if (!data() && size_t(target) * sizeof(float) >= seriesvalues::kPooledBytes)
    if (void* block = seriesvalues::takePooledBlock(size_t(target) * sizeof(float))) adoptStorage(block, target);
  // The container's zeroing would only be overwritten by the fill below.
  if (!VContainer::expandToUninitialized(target)) return false;
  // When the caller writes the values itself, only slots from n up are filled: with old 0, n 100
  // and target 103, that is slots 100 to 102.
  const uint32_t from = fillBelowN ? old : std::max(old, n);
  if (target > from) fill(values() + from, target - from, NO_RESULT_VALUE_FLOAT);
  if (count_ > static_cast<int64_t>(target)) count_ = static_cast<int32_t>(target);
  return true;
}

// Unlike grow, this never shrinks and adds nothing for hidden records; the caller has counted them
// into n.
bool DataArray::reserve(uint32_t n) {
  if (data() && size() >= n) return true;
  const uint32_t old = data() ? size() : 0;
  if (!VContainer::expandToUninitialized(n)) return false;
  fill(values() + old, n - old, NO_RESULT_VALUE_FLOAT);
  return true;
}

float DataArray::valueAt(int32_t i) const {
  if (i < 0 || i >= count_ || uint32_t(i) >= size() || !data()) return MISSING_VALUE_FLOAT;
  return values()[i];
}

bool DataArray::putAt(int32_t i, float v) {
  if (!isValidRecordIndex(i)) return false;
  if (!data() || size() < uint32_t(i) + 1) {
    // Index 99 asks for 132 slots. If that fails, the exact 100 are tried before giving up.
    if (!expandTo(uint32_t(std::min<int64_t>(int64_t(i) + 33, MAX_RECORDS))) && !expandTo(uint32_t(i) + 1)) return false;
  }
  values()[i] = v;
  // Slots between the old count and i join the series with whatever they hold.
  if (count_ < i + 1) count_ = i + 1;
  return true;
}

void DataArray::setCount(int32_t n) {
  count_ = std::clamp<int64_t>(n, 0, data() ? size() : 0);
}

float DataArray::maxValue() const {
  const float* v = values();
  const int64_t n = v ? std::min<int64_t>(count_, size()) : 0;
  bool any = false;
  float best = MISSING_VALUE_FLOAT;
  for (int64_t i = 0; i < n; ++i) {
    const float x = v[i];
    // x != x is true only for NaN, which would otherwise spoil the comparisons.
    if (isSentinel(x) || x != x) continue;
    // The first real value replaces best unconditionally, so the size of the MISSING_VALUE it
    // starts with never matters.
    if (!any || x > best) best = x;
    any = true;
  }
  return best;
}

float DataArray::minValue() const {
  const float* v = values();
  const int64_t n = v ? std::min<int64_t>(count_, size()) : 0;
  bool any = false;
  float best = MISSING_VALUE_FLOAT;
  for (int64_t i = 0; i < n; ++i) {
    const float x = v[i];
    if (isSentinel(x) || x != x) continue;
    if (!any || x < best) best = x;
    any = true;
  }
  return best;
}

// --- empty records -----------------------------------------------------------------

int32_t DataArray::emptyRecordAt(int32_t i) const {
  if (i < 0 || uint32_t(i) >= list_.size()) return -1;
  return static_cast<const int32_t*>(list_.data())[i];
}

// The list is rebuilt from a copy, so indexes may point into the old one. {5, -1, 2, 5} becomes
// {2, 5}; inserting and removing rely on this order. No values move.
void DataArray::setEmptyRecordList(const int32_t* indexes, int32_t n) {
  std::vector<int32_t> sorted;
  if (indexes && n > 0) {
    sorted.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
      if (indexes[i] >= 0) sorted.push_back(indexes[i]);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  }
  list_.reset();
  if (!sorted.empty() && list_.expandTo(uint32_t(sorted.size())))
    std::memcpy(list_.data(), sorted.data(), sorted.size() * sizeof(int32_t));
}

int16_t DataArray::showEmptyRecs(int16_t on) {
  const int16_t previous = shown_;
  if ((on != 0) != (previous != 0)) {
    if (on)
      insertEmptyRecords();
    else
      removeEmptyRecords();
  }
  return previous;
}

// Both directions move every value once: the list holds positions in the
// shown layout, ascending, so the values between two listed positions move
// as one block.
int16_t DataArray::insertEmptyRecords() {
  const int16_t previous = shown_;
  if (shown_) return previous;
  const uint32_t listed = list_.size();
  if (data() && listed > 0 && count_ > 0) {
    const int32_t* idx = static_cast<const int32_t*>(list_.data());
    // Positions beyond the values are ignored: a position counts while it
    // is not above the values put back so far (and the later ones are larger).
    uint32_t used = 0;
    while (used < listed && int64_t(idx[used]) <= int64_t(count_) + used) ++used;
    // The reserve kept while hidden may be short (the list can change after
    // the storage was sized): make room before moving anything.
    if (used > 0 && (uint64_t(count_) + used > UINT32_MAX || !reserve(uint32_t(count_) + used))) return previous;
    // Fetched after reserve, which may have moved the storage.
    float* v = values();
    int64_t to = int64_t(count_) + used;  // end of the part of the shown layout still to fill
    int64_t from = count_;                 // end of the hidden values still to move
    // Works from the back so that no value is overwritten before it has moved. With values a b c
    // and list {1, 3}, to starts at 5 and from at 3: c goes to slot 4, slot 3 becomes missing, b
    // goes to slot 2, slot 1 becomes missing, and a stays.
    for (int64_t j = int64_t(used) - 1; j >= 0; --j) {
      const int64_t p = idx[j];
      const int64_t block = to - (p + 1);  // values after this empty record
      from -= block;
      std::memmove(v + p + 1, v + from, size_t(block) * sizeof(float));
      v[p] = MISSING_VALUE_FLOAT;
      to = p;
    }
    count_ += int32_t(used);
  }
  shown_ = 1;
  return previous;
}

int16_t DataArray::removeEmptyRecords() {
  const int16_t previous = shown_;
  if (!shown_) return previous;
  const uint32_t listed = list_.size();
  if (data() && listed > 0 && count_ > 0) {
    const int32_t* idx = static_cast<const int32_t*>(list_.data());
    float* v = values();
    int64_t write = 0, read = 0;
    // Closes the gaps from the front: a _ b _ c with list {1, 3} becomes a b c. Whatever stands at
    // a listed position is dropped, even a real value stored there since.
    for (uint32_t j = 0; j < listed && idx[j] < count_; ++j) {
      const int64_t p = idx[j];
      if (p > read) {
        std::memmove(v + write, v + read, size_t(p - read) * sizeof(float));
        write += p - read;
      }
      read = p + 1;
    }
    if (count_ > read) {
      std::memmove(v + write, v + read, size_t(count_ - read) * sizeof(float));
      write += count_ - read;
    }
    count_ = int32_t(write);
  }
  // The capacity stays, so the slots freed here serve as the spares for showing the records again.
  shown_ = 0;
  return previous;
}

int16_t DataArray::rebuildEmptyRecords() {
  // Shown first, because listed indexes are positions in the shown layout.
  const int16_t previous = showEmptyRecs(1);
  std::vector<int32_t> found;
  const float* v = values();
  const int64_t n = v ? std::min<int64_t>(count_, size()) : 0;
  for (int64_t i = 0; i < n; ++i)
    if (v[i] == MISSING_VALUE_FLOAT) found.push_back(int32_t(i));
  list_.reset();
  if (!found.empty() && list_.expandTo(uint32_t(found.size())))
    std::memcpy(list_.data(), found.data(), found.size() * sizeof(int32_t));
  // If the series was hidden before, this removes the records by the new list.
  showEmptyRecs(previous);
  return 1;
}

// --- calendar and copies ---------------------------------------------------------------

void DataArray::takeCalendar(const SeriesCalendar& c) {
  // Take the new records before giving up the old: they may be the same.
  if (c.session) c.session->Use();
  if (c.holidays) c.holidays->Use();
  releaseRecords();
  session_ = c.session;
  holidays_ = c.holidays;
  period_ = c.period;
  barWeight_ = c.barWeight;
  zone_ = c.zone;
  dailyPeriod_ = c.dailyPeriod;
  recordSpacing_ = c.recordSpacing ? 1 : 0;
  calendarSet_ = 1;
  // Only the list changes, so the values must already be in the layout it describes.
  setEmptyRecordList(c.emptyRecords, c.emptyRecordCount);
}

// Uses are taken before the old ones are released, since both series may share a record. The list,
// shown_ and calendarSet_ are left to the caller.
void DataArray::moveCalendarOf(const DataArray& o) {
  if (o.session_) o.session_->Use();
  if (o.holidays_) o.holidays_->Use();
  releaseRecords();
  session_ = o.session_;
  holidays_ = o.holidays_;
  period_ = o.period_;
  barWeight_ = o.barWeight_;
  zone_ = o.zone_;
  dailyPeriod_ = o.dailyPeriod_;
  recordSpacing_ = o.recordSpacing_;
}

void DataArray::copyAttributesOf(const DataArray& o) {
  // Without this check the reset below would empty the very list to be copied.
  if (&o == this) return;
  list_.reset();
  if (o.list_.size() > 0 && list_.expandTo(o.list_.size()))
    std::memcpy(list_.data(), o.list_.data(), size_t(o.list_.size()) * sizeof(int32_t));
  moveCalendarOf(o);
  calendarSet_ = o.calendarSet_;
}

int16_t DataArray::initFrom(const DataArray& o) {
  if (&o == this) {
    if (data()) fill(values(), size(), NO_RESULT_VALUE_FLOAT);
    return 1;
  }
  shown_ = o.shown_;
  copyAttributesOf(o);
  // Dropping the storage makes every slot new, so expandTo fills them all; kept slots would retain
  // their old values.
  reset();
  expandTo(uint32_t(std::max(o.count_, 0)));
  start_ = o.start_;
  end_ = o.end_;
  count_ = std::min<int64_t>(o.count_, data() ? size() : 0);
  return 1;
}

int16_t DataArray::assign(const DataArray& o) {
  if (&o == this) return hasStorage() ? 1 : 0;
  shown_ = o.shown_;
  copyAttributesOf(o);
  expandTo(uint32_t(std::max(o.count_, 0)));
  // By this point the calendar, the list and shown_ are already the other's, even when 0 is
  // returned.
  if (!data() || !o.data()) return 0;
  // Bounded by both capacities, so a failed growth copies only what fits.
  const int64_t n = std::min<int64_t>({o.count_, o.size(), size()});
  std::memcpy(values(), o.values(), size_t(n) * sizeof(float));
  start_ = o.start_;
  end_ = o.end_;
  count_ = int32_t(n);
  return 1;
}

int32_t DataArray::periodsBetween(const Date& d1, const Date& d2) const {
  Date from(d2);
  if (period() != PERIOD_INTRADAY) return from.periodUnitsBetween(d1, period(), zone_);
  // An empty holiday list is passed as null, the same as having none.
  const HOLIDAYS_INFO* h = holidays_ && holidays_->info() && holidays_->info()->sNumHolidays > 0 ? holidays_->info() : nullptr;
  return from.periodsBetween(d1, barWeight_, session_, h, zone_, false);
}
