// The price columns of a Security: growth, single fields, whole records,
// putRec with its gap filling, and the empty records.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "calendar/barcursor.h"
#include "calendar/tradingmask.h"
#include "rt/session/sessioninfo.h"
#include "secdb/fundamentals.h"
#include "secdb/security.h"

namespace {

// Memory for at least n elements; the reserve grows by half so that
// appending record by record reallocates only now and then.
template <class T>
bool reserveColumn(SecColumn<T>& c, uint32_t n) {
  if (c.data && c.reserved >= n) return true;
  uint64_t want = std::max<uint64_t>(n, uint64_t(c.reserved) + c.reserved / 2 + 64);
  want = std::min<uint64_t>(want, std::max<uint64_t>(n, MAX_RECORDS));
  auto* p = static_cast<T*>(std::realloc(c.data, size_t(want) * sizeof(T)));
  if (!p && want > n) {
    want = n;
    p = static_cast<T*>(std::realloc(c.data, size_t(want) * sizeof(T)));
  }
  if (!p) return false;
  c.data = p;
  c.reserved = uint32_t(want);
  return true;
}

// Exactly n elements (the memory of a shrink is given back).
template <class T>
void shrinkColumn(SecColumn<T>& c, uint32_t n) {
  if (n == 0) {
    std::free(c.data);
    c.data = nullptr;
    c.reserved = 0;
    return;
  }
  if (c.reserved <= n) return;
  if (auto* p = static_cast<T*>(std::realloc(c.data, size_t(n) * sizeof(T)))) {
    c.data = p;
    c.reserved = n;
  }
}

template <class T>
void fillColumn(T* p, uint32_t from, uint32_t to, T v) {
  if (p && to > from) std::fill(p + from, p + to, v);
}

// A column of capacity slots filled, with memory for room: a column made
// while records are appended gets the room the others have, and is not
// moved again as they fill it.
template <class T>
SecColumn<T>* newColumn(uint32_t capacity, T fill, uint32_t room) {
  auto* c = new SecColumn<T>;
  const uint32_t want = std::max(capacity, room);
  if (want && !reserveColumn(*c, want)) {
    delete c;
    return nullptr;
  }
  fillColumn(c->data, 0, capacity, fill);
  return c;
}

template <class T>
void deleteColumn(SecColumn<T>*& c) {
  if (!c) return;
  std::free(c->data);
  delete c;
  c = nullptr;
}

// Cuts the listed slots (ascending, below count) out of a column.
template <class T>
void cutOut(T* p, int32_t count, const EmptyRecordEntry* e, size_t n) {
  if (!p || n == 0) return;
  int32_t w = e[0].index;
  for (size_t k = 0; k < n; ++k) {
    const int32_t from = e[k].index + 1;
    const int32_t to = k + 1 < n ? e[k + 1].index : count;
    if (to > from) std::memmove(p + w, p + from, size_t(to - from) * sizeof(T));
    w += to - from;
  }
}

// Opens the listed slots (final positions, ascending) in a column of count
// records, moving each stretch of records once, from the end.
template <class T, class Fill>
void putBack(T* p, int32_t count, const EmptyRecordEntry* e, size_t n, Fill fill) {
  if (!p || n == 0) return;
  int32_t dstEnd = count + int32_t(n);
  int32_t srcEnd = count;
  for (size_t k = n; k-- > 0;) {
    const int32_t idx = e[k].index;
    const int32_t len = dstEnd - idx - 1;
    if (len > 0) std::memmove(p + idx + 1, p + srcEnd - len, size_t(len) * sizeof(T));
    srcEnd -= len;
    dstEnd = idx;
    p[idx] = fill(e[k]);
  }
}

bool isMissing(float v) { return v == MISSING_VALUE_FLOAT; }

// The next trading day of a mask after a seconds value read without a zone,
// at the same time of day, as Date::addTradingDays(1, mask, 23) steps it;
// 0 when that is not certain (the end of the range, a mask without days).
// Appending daily records steps the calendar once per record.
DateValue nextTradingDayUtc(DateValue v, TradingDayMask mask) {
  if (v < FIRST_SECONDS_VALUE || v > LAST_DATE_VALUE - 8u * SECONDS_PER_DAY) return 0;
  // The trading weekdays as bits (bit 0 Monday); without a branch per day,
  // as maskTrades reads them.
  unsigned days = 0x1F;
  if (!(mask & 0x01)) {
    days = unsigned((mask & 0x40) != 0) | unsigned((mask & 0x20) == 0) << 1 | unsigned((mask & 0x10) == 0) << 2 |
           unsigned((mask & 0x08) == 0) << 3 | unsigned((mask & 0x04) != 0) << 4 |
           unsigned((mask & 0x02) != 0) << 5 | unsigned((mask & 0x80) != 0) << 6;
  }
  if (days == 0) return 0;
  if ((days & (days - 1)) == 0) return v + SECONDS_PER_WEEK;  // one day a week
  const unsigned weekday = unsigned(((v - FIRST_SECONDS_VALUE) / SECONDS_PER_DAY) % 7) + 1;  // 1900-01-01 was a Monday
  // Bit 0 of the shifted pair of weeks is the day after v.
  const unsigned ahead = (days | days << 7) >> weekday;
  return v + DateValue(std::countr_zero(ahead) + 1) * SECONDS_PER_DAY;
}

}  // namespace

// ---- growth ---------------------------------------------------------------------------

bool Security::reserveAll(uint32_t n, bool datesWritten) {
  const uint32_t physical = VContainer::size();
  if (!dateStorage() || physical < n) {
    uint64_t want = std::max<uint64_t>(n, uint64_t(physical) + physical / 2 + 64);
    want = std::min<uint64_t>(want, std::max<uint64_t>(n, MAX_RECORDS));
    auto grow = [&](uint32_t to) { return datesWritten ? expandToUninitialized(to) : VContainer::expandTo(to); };
    if (!grow(uint32_t(want)) && !grow(n)) return false;
    if (datesWritten && dateStorage()) {
      const uint32_t from = std::max(physical, n), to = VContainer::size();
      if (to > from) std::memset(static_cast<void*>(dateStorage() + from), 0, size_t(to - from) * sizeof(DateValue));
    }
  }
  if (!reserveColumn(volumes_, n)) return false;
  if (openInterests_ && !reserveColumn(*openInterests_, n)) return false;
  bool ok = true;
  forEachPriceColumn([&](SecColumn<float>& c) { ok = ok && reserveColumn(c, n); });
  return ok;
}

bool Security::expandTo(uint32_t n) {
  n = std::min<uint32_t>(n, MAX_RECORDS);
  if (dateStorage() && n == capacity_) return true;
  if (n <= capacity_) {
    VContainer::expandTo(n);
    shrinkColumn(volumes_, n);
    if (openInterests_) shrinkColumn(*openInterests_, n);
    forEachPriceColumn([&](SecColumn<float>& c) { shrinkColumn(c, n); });
    if (!dateStorage() && n > 0) return false;
    capacity_ = n;
    clampCount();
    return true;
  }
  if (!reserveAll(n)) return false;
  const uint32_t old = capacity_;
  if (VContainer::size() < n) return false;
  fillColumn(dateStorage(), old, n, MISSING_DATE_VALUE);
  fillColumn(volumes_.data, old, n, MISSING_VALUE);
  if (openInterests_) fillColumn(openInterests_->data, old, n, MISSING_VALUE);
  forEachPriceColumn([&](SecColumn<float>& c) { fillColumn(c.data, old, n, MISSING_VALUE_FLOAT); });
  capacity_ = n;
  return true;
}

bool Security::ensureIndex(int32_t i) {
  if (!isValidRecordIndex(i)) return false;
  if (capacity_ < uint32_t(i) + 1 && !expandTo(uint32_t(i) + 31)) return false;
  if (!dateStorage()) {
    // The date storage was released: give the column its slots back.
    if (!VContainer::expandTo(capacity_)) return false;
    fillColumn(dateStorage(), 0, capacity_, MISSING_DATE_VALUE);
  }
  return uint32_t(i) < capacity_;
}

bool Security::ensureIndexForRun(int32_t i, uint32_t* unfilled) {
  if (uint32_t(i) < capacity_ && dateStorage()) return true;
  if (!isValidRecordIndex(i)) return false;
  if (capacity_ < uint32_t(i) + 1 && dateStorage()) {
    const uint32_t old = capacity_;
    const uint64_t grown = std::max<uint64_t>(uint64_t(i) + 31, uint64_t(old) + old / 2);
    const uint32_t n = uint32_t(std::min<uint64_t>(grown, MAX_RECORDS));
    if (reserveAll(n) && VContainer::size() >= n) {
      capacity_ = n;
      *unfilled = std::min(*unfilled, old);
      return true;
    }
  }
  return ensureIndex(i);
}

void Security::fillMissing(uint32_t from) {
  const uint32_t n = capacity_;
  fillColumn(dateStorage(), from, n, MISSING_DATE_VALUE);
  fillColumn(volumes_.data, from, n, MISSING_VALUE);
  if (openInterests_) fillColumn(openInterests_->data, from, n, MISSING_VALUE);
  forEachPriceColumn([&](SecColumn<float>& c) { fillColumn(c.data, from, n, MISSING_VALUE_FLOAT); });
}

void Security::clampCount() {
  if (recordCount < 0) recordCount = 0;
  if (uint32_t(recordCount) > capacity_) recordCount = int32_t(capacity_);
}

void Security::replaceDateStorage(DateValue* block) {
  VContainer::reset();
  if (!block) return;
  if (capacity_ && VContainer::expandTo(capacity_)) std::memcpy(dateStorage(), block, size_t(capacity_) * sizeof(DateValue));
  std::free(block);
}

// ---- column layout ----------------------------------------------------------------------

void Security::freeOwnPriceColumns() {
  for (SecColumn<float>** c : {&opens_, &highs_, &lows_}) {
    if (*c && *c != &closes_) deleteColumn(*c);
    *c = nullptr;
  }
}

void Security::aliasPriceColumnsToCloses() {
  freeOwnPriceColumns();
  opens_ = highs_ = lows_ = &closes_;
}

void Security::makeOwnPriceColumns() {
  for (SecColumn<float>** c : {&opens_, &highs_, &lows_}) {
    if (*c && *c != &closes_) {
      shrinkColumn(**c, 0);
      fillColumn((*c)->data, 0, 0, MISSING_VALUE_FLOAT);
    } else {
      *c = new SecColumn<float>;
    }
  }
  // The columns are empty: the capacity follows them.
  if (capacity_) {
    VContainer::reset();
    shrinkColumn(volumes_, 0);
    shrinkColumn(closes_, 0);
    if (openInterests_) shrinkColumn(*openInterests_, 0);
    capacity_ = 0;
    clampCount();
  }
}

bool Security::setColumnLayout(bool openInterest, bool ownOpens, bool ownHighs, bool ownLows) {
  if (openInterest && !openInterests_) {
    openInterests_ = newColumn<int32_t>(capacity_, MISSING_VALUE, volumes_.reserved);
    if (!openInterests_) return false;
  } else if (!openInterest) {
    deleteColumn(openInterests_);
  }
  const bool own[3] = {ownOpens, ownHighs, ownLows};
  SecColumn<float>** cols[3] = {&opens_, &highs_, &lows_};
  for (int k = 0; k < 3; ++k) {
    SecColumn<float>*& c = *cols[k];
    if (own[k] && c == &closes_) {
      SecColumn<float>* fresh = newColumn<float>(capacity_, MISSING_VALUE_FLOAT, volumes_.reserved);
      if (!fresh) return false;
      c = fresh;
    } else if (!own[k] && c != &closes_) {
      deleteColumn(c);
      c = &closes_;
    }
  }
  return true;
}

void Security::refreshColumnPointers(PriceRecordRef& r) {
  Security* s = r.boundTo;
  r.date.column_ = s ? s->dateStorage() : nullptr;
  r.volume.column_ = s ? s->volumes_.data : nullptr;
  r.open.column_ = s ? s->opens_->data : nullptr;
  r.close.column_ = s ? s->closes_.data : nullptr;
  r.high.column_ = s ? s->highs_->data : nullptr;
  r.low.column_ = s ? s->lows_->data : nullptr;
  r.openInterest.column_ = s && s->openInterests_ ? s->openInterests_->data : nullptr;
}

// ---- single fields ------------------------------------------------------------------------

bool Security::setDateAt(int32_t i, DateValue v) {
  if (!ensureIndex(i)) return false;
  dateStorage()[i] = v;
  return true;
}

bool Security::setVolumeAt(int32_t i, int32_t v) {
  if (!ensureIndex(i)) return false;
  volumes_.data[i] = v;
  return true;
}

bool Security::setCloseAt(int32_t i, float v) {
  if (!ensureIndex(i)) return false;
  closes_.data[i] = v;
  return true;
}

bool Security::setOpenAt(int32_t i, float v) {
  if (!ensureIndex(i)) return false;
  opens_->data[i] = v;
  return true;
}

bool Security::setHighAt(int32_t i, float v) {
  if (!ensureIndex(i)) return false;
  highs_->data[i] = v;
  return true;
}

bool Security::setLowAt(int32_t i, float v) {
  if (!ensureIndex(i)) return false;
  lows_->data[i] = v;
  return true;
}

bool Security::setOpenIntAt(int32_t i, int32_t v) {
  if (!openInterests_) {
    if (v == MISSING_VALUE) return true;
    if (!isValidRecordIndex(i)) return false;
    openInterests_ = newColumn<int32_t>(capacity_, MISSING_VALUE, volumes_.reserved);
    if (!openInterests_) return false;
  }
  if (!ensureIndex(i)) return false;
  openInterests_->data[i] = v;
  return true;
}

// ---- whole records -------------------------------------------------------------------------

namespace {
PriceRecordRef& sharedRecord() {
  static PriceRecordRef shared;
  return shared;
}
PriceRecordRef& noDataRecord() {
  static PriceRecordRef none;
  return none;
}
}  // namespace

PriceRecordRef& Security::recordAt(int32_t i) {
  if (!isValidRecordIndex(i) || !ensureIndex(i)) {
    PriceRecordRef& none = noDataRecord();
    none.init();
    none.fields = PriceRecord{};
    return none;
  }
  PriceRecordRef& shared = sharedRecord();
  shared.bind(this, i);
  return shared;
}

int32_t Security::ordinalOf(int32_t i) const {
  const DateValue v = dateValueFromJulian(dateAt(i));
  int32_t n = 0;
  for (int32_t k = i - 1; k >= 0 && dateValueFromJulian(dateAt(k)) == v; --k) ++n;
  return n;
}

void Security::updateEndDate(int32_t i) {
  endDate_.value = dateValueFromJulian(dateAt(i));
  endDate_.sequence = int16_t(ordinalOf(i));
  if (storedPeriod == PERIOD_INTRADAY) endDate_.zone = barZone;
}

void Security::updateStartDate() {
  startDate_.value = recordCount > 0 ? dateValueFromJulian(dateAt(0)) : MISSING_DATE_VALUE;
  startDate_.sequence = 0;
  if (storedPeriod == PERIOD_INTRADAY) startDate_.zone = barZone;
}

int32_t Security::putRec(int32_t i, PriceRecordRef& record) {
  // Work on a copy: the caller's record may be the shared bound record,
  // which the gap filling would otherwise rebind under our feet.
  PriceRecord v = record.values();
  const PriceRecord given = v;
  const int32_t at = putRec(i, v);
  if (at >= 0) {
    if (v.low != given.low) record.low = v.low;
    if (v.high != given.high) record.high = v.high;
  }
  return at;
}

int32_t Security::putRec(int32_t i, PriceRecord& record) {
  if (uint32_t(i) >= uint32_t(MAX_RECORDS)) return -1;
  if (period != PERIOD_INTRADAY && record.date == 0) return -2;
  if (!showEmpty && !skipEmpty) insertEmptyRecords();
  clampCount();
  if (recordCount > 0 && i >= recordCount) {
    i = fillGap(i, record.date);
    if (i < 0) return i;
  }
  bool wasFlat = false;
  if (i < recordCount) {
    if (isMissing(closeAt(i))) removeEmptyEntry(i);
    wasFlat = highAt(i) == closeAt(i) && lowAt(i) == closeAt(i);
  }
  if (!isMissing(record.close)) {
    if (isMissing(record.low)) record.low = record.close;
    if (isMissing(record.high)) record.high = record.close;
  }
  if (!ensureIndex(i)) return -1;
  storeValues(i, record);
  if (i + 1 > recordCount) {
    recordCount = i + 1;
    updateEndDate(i);
    if (isMissing(record.close) && !skipEmpty) emptyRecords_.push_back({i, dateAt(i)});
  }
  if (i == 0) updateStartDate();
  auto mark = [](int16_t& flag, float x) {
    if (!flag && x != MISSING_VALUE_FLOAT && x != 0.0f) flag = 1;
  };
  mark(hasHigh, record.high);
  mark(hasLow, record.low);
  mark(hasOpen, record.open);
  mark(hasClose, record.close);
  if (!hasVolume && record.volume != MISSING_VALUE && record.volume != 0) hasVolume = 1;
  if (!hasOpenInterest && record.openInterest != MISSING_VALUE && record.openInterest != 0) hasOpenInterest = 1;
  if (!wasFlat && record.high == record.close && record.low == record.close) ++flatRecordCount;
  return i;
}

int32_t Security::fillGap(int32_t i, DateValue targetValue) {
  if (period == PERIOD_INTRADAY && barLength >= 0) return i;  // ticks have no gaps

  const DateValue last = dateAt(i - 1);
  if (period == PERIOD_UNKNOWN) {
    const DateValue a = dateValueFromJulian(last), b = dateValueFromJulian(targetValue);
    const int64_t days = int64_t(b / SECONDS_PER_DAY) - int64_t(a / SECONDS_PER_DAY);
    PeriodCode decided;
    if (days < 7) {
      const int wa = Date(a).dayOfWeek(), wb = Date(b).dayOfWeek();
      if (wa == 7 || wb == 7)
        decided = MASK_EVERY_DAY;
      else if (wa == 6 || wb == 6)
        decided = 'F';
      else
        decided = MASK_WEEKDAYS;
    } else if (days < 20) {
      decided = PERIOD_WEEKLY;
    } else if (days < 200) {
      decided = PERIOD_MONTHLY;
    } else {
      decided = PERIOD_YEARLY;
    }
    period = storedPeriod = decided;
  }

  const bool minuteBars = period == PERIOD_INTRADAY;
  const PeriodCode p = PeriodCode(period);
  const bool dailyMask = !minuteBars && (p & 1) == 0;
  // A record on the next trading day, as records arrive in date order: the
  // walk below would make one step and fill nothing (a daily mask's
  // period end is the day itself).
  if (dailyMask) {
    const DateValue next = nextTradingDayUtc(dateValueFromJulian(last), p);
    const DateValue wanted = dateValueFromJulian(targetValue);
    if (next != 0 && next >= wanted) {
      if (i >= MAX_RECORDS) return -1;
      return next == wanted ? i : -2;
    }
  }

  Date cursor(last);
  Date target(targetValue);
  const SESSION_INFO* session = sessionRecord();
  const HOLIDAYS_INFO* holidays = holidayList();
  const TradingDayMask mask = TradingDayMask(storedPeriod);
  // Minute bars: each step to the next bar's stamp; the rules stay as they
  // are while the gap is filled. Others never step it: no session is
  // looked up for them.
  std::optional<BarCursor> bars;
  if (minuteBars) bars.emplace(cursor, barLength, session, holidays, barZone, BarCursor::Mark::Stamp);
  auto step = [&](Date& d) {
    if (dailyMask && d.zone == ZONE_NONE) {
      if (const DateValue next = nextTradingDayUtc(d.value, p)) {
        d.value = next;
        return;
      }
    }
    if (minuteBars) {
      bars->next();  // d is the cursor
    } else {
      d.addPeriodUnits(1, p, ZONE_OWN);
      d.setToLastTradingDayOfPeriod(p, mask, ZONE_OWN);
    }
  };
  step(cursor);
  // A calendar that cannot step (no session rules, a mask without trading
  // days, the end of the date range) refuses the record instead of filling.
  if (cursor.value <= dateValueFromJulian(last)) return -2;
  PriceRecord empty;  // every field MISSING_VALUE
  // The end date follows the last record stored, once, on every way out:
  // nothing in the loop reads it.
  // The columns grow without their fill: every slot the run reaches it
  // writes, and those above it get the missing values on the way out.
  int32_t stored = -1;
  uint32_t unfilled = UINT32_MAX;
  auto done = [&](int32_t result) {
    if (unfilled < capacity_) fillMissing(std::max(unfilled, uint32_t(i)));
    if (stored >= 0) updateEndDate(stored);
    return result;
  };
  while (cursor < target && i < MAX_RECORDS) {
    const DateValue before = cursor.value;
    if (!skipEmpty) {
      empty.date = cursor.value;
      if (!ensureIndexForRun(i, &unfilled)) return done(-1);
      storeValues(i, empty);
      recordCount = i + 1;
      stored = i;
      emptyRecords_.push_back({i, cursor.value});
      if (i == 0) updateStartDate();
      ++flatRecordCount;  // an empty record's high, low and close are equal
    }
    ++i;
    step(cursor);
    if (cursor.value <= before) return done(-2);
  }
  done(0);
  if (minuteBars)
    target.setToLastSecondOfPeriod(barLength, session, holidays, barZone);
  else
    target.setToLastTradingDayOfPeriod(p, mask, ZONE_OWN);
  if (i >= MAX_RECORDS) return -1;
  if (cursor.value == target.value && cursor.sequence == target.sequence) return i;
  return -2;
}

// ---- empty records --------------------------------------------------------------------------

void Security::removeEmptyEntry(int32_t i) {
  if (emptyRecords_.empty() || i < 0) return;
  if (emptyRecords_.back().index == i) {
    emptyRecords_.pop_back();
    return;
  }
  for (size_t k = emptyRecords_.size() - 1; k-- > 0;) {
    if (emptyRecords_[k].index == i) {
      emptyRecords_.erase(emptyRecords_.begin() + std::ptrdiff_t(k));
      return;
    }
    if (emptyRecords_[k].index < i) return;
  }
}

void Security::setEmptyRecordTable(const EmptyRecordEntry* entries, int32_t n) {
  emptyRecords_.clear();
  if (!entries || n <= 0) return;
  emptyRecords_.reserve(size_t(n));
  for (int32_t k = 0; k < n; ++k) {
    const EmptyRecordEntry& e = entries[k];
    if (e.index < 0 || (!emptyRecords_.empty() && e.index <= emptyRecords_.back().index)) continue;
    emptyRecords_.push_back(e);
  }
}

void Security::removeEmptyRecords() {
  if (!showEmpty) return;
  clampCount();
  // Only records that are still wholly empty leave the columns: one that got
  // a value since it was listed stays and leaves the table, so that putting
  // the empty records back restores exactly what was there.
  size_t w = 0;
  for (size_t k = 0; k < emptyRecords_.size(); ++k) {
    EmptyRecordEntry e = emptyRecords_[k];
    if (e.index < 0 || e.index >= recordCount || (w > 0 && e.index <= emptyRecords_[w - 1].index)) continue;
    const int32_t i = e.index;
    if (!isMissing(closes_.data[i]) || !isMissing(opens_->data[i]) || !isMissing(highs_->data[i]) ||
        !isMissing(lows_->data[i]) || volumes_.data[i] != MISSING_VALUE ||
        (openInterests_ && openInterests_->data[i] != MISSING_VALUE))
      continue;
    e.date = dateAt(i);
    emptyRecords_[w++] = e;
  }
  emptyRecords_.resize(w);
  if (w > 0) {
    const EmptyRecordEntry* e = emptyRecords_.data();
    cutOut(dateStorage(), recordCount, e, w);
    cutOut(volumes_.data, recordCount, e, w);
    if (openInterests_) cutOut(openInterests_->data, recordCount, e, w);
    forEachPriceColumn([&](SecColumn<float>& c) { cutOut(c.data, recordCount, e, w); });
    recordCount -= int32_t(w);
  }
  showEmpty = 0;
}

void Security::insertEmptyRecords() {
  if (showEmpty || skipEmpty) return;
  clampCount();
  size_t w = 0;
  for (size_t k = 0; k < emptyRecords_.size(); ++k) {
    const EmptyRecordEntry e = emptyRecords_[k];
    // Entry w lands at its index when at most recordCount real records lie
    // before it; anything else cannot have come from a removal.
    if (e.index < 0 || int64_t(e.index) > int64_t(recordCount) + int64_t(w) ||
        (w > 0 && e.index <= emptyRecords_[w - 1].index))
      continue;
    emptyRecords_[w++] = e;
  }
  emptyRecords_.resize(w);
  if (w > 0) {
    // The columns may have been shrunk to the real records (a save does):
    // make room before anything moves.
    const uint64_t need = uint64_t(recordCount) + w;
    if (need > uint64_t(MAX_RECORDS)) return;
    if (capacity_ < need && !expandTo(uint32_t(need))) return;
    if (!dateStorage() && !ensureIndex(0)) return;
    const EmptyRecordEntry* e = emptyRecords_.data();
    putBack(dateStorage(), recordCount, e, w, [](const EmptyRecordEntry& x) { return x.date; });
    putBack(volumes_.data, recordCount, e, w, [](const EmptyRecordEntry&) { return MISSING_VALUE; });
    if (openInterests_)
      putBack(openInterests_->data, recordCount, e, w, [](const EmptyRecordEntry&) { return MISSING_VALUE; });
    forEachPriceColumn([&](SecColumn<float>& c) {
      putBack(c.data, recordCount, e, w, [](const EmptyRecordEntry&) { return MISSING_VALUE_FLOAT; });
    });
    recordCount += int32_t(w);
  }
  showEmpty = 1;
}

int16_t Security::showEmptyRecs(int16_t on) {
  const int16_t previous = showEmpty;
  if ((on != 0) == (showEmpty != 0)) return previous;
  if (on)
    insertEmptyRecords();
  else
    removeEmptyRecords();
  return previous;
}

int16_t Security::setEmptyRecsSuppressed(int16_t on) {
  const int16_t previous = skipEmpty;
  const int16_t flag = on ? 1 : 0;
  if (flag != skipEmpty && flag) removeEmptyRecords();
  skipEmpty = flag;
  return previous;
}

int16_t Security::rebuildEmptyRecordTable() {
  if (skipEmpty) return 1;
  // The indexes are those of the layout with the empty records shown.
  const int16_t wasShown = showEmptyRecs(1);
  if (!showEmpty) return 1;
  clampCount();
  emptyRecords_.clear();
  for (int32_t i = 0; i < recordCount; ++i)
    if (isMissing(closes_.data[i])) emptyRecords_.push_back({i, dateAt(i)});
  showEmptyRecs(wasShown);
  return 1;
}

// ---- emptying ---------------------------------------------------------------------------------

void Security::reset() {
  VContainer::reset();
  capacity_ = 0;
  shrinkColumn(volumes_, 0);
  shrinkColumn(closes_, 0);
  deleteColumn(openInterests_);
  if (storedPeriod == PERIOD_INTRADAY && barLength == 1)
    aliasPriceColumnsToCloses();
  else
    makeOwnPriceColumns();
  freeFundamentalHistory();
  clearFundamentals();
  rtDataAdded = 0;
  recordCount = 0;
  loadedRecordCount = 0;
  endDate_ = startDate_;
  endDate_.subtractDays(1);
  endDate_.sequence = 0;
  if (storedPeriod == PERIOD_INTRADAY) endDate_.zone = barZone;
  emptyRecords_.clear();
  hasHigh = hasLow = hasOpen = hasClose = hasVolume = hasOpenInterest = 0;
  hasFundamentalHistoryFlag = hasFundamentalsFlag = 0;
  flatRecordCount = 0;
  loadFlags = LOAD_DEFAULT;
  m_type = RTSEC_TYPE_NEW;
}

void Security::clearData() {
  rtDataAdded = 0;
  recordCount = 0;
  loadedRecordCount = 0;
  showEmpty = 1;
  emptyRecords_.clear();
  freeComponents();
  expandTo(0);
  deleteColumn(openInterests_);
  if (storedPeriod == PERIOD_INTRADAY && barLength == 1)
    aliasPriceColumnsToCloses();
  else
    makeOwnPriceColumns();
  endDate_ = startDate_;
  endDate_.subtractDays(1);
  endDate_.sequence = 0;
  if (storedPeriod == PERIOD_INTRADAY) endDate_.zone = barZone;
  fundamentalHistoryDate = endDate_;
  fundamentalsDate_ = endDate_;
  hasHigh = hasLow = hasOpen = hasClose = hasVolume = hasOpenInterest = 0;
  flatRecordCount = 0;
}
