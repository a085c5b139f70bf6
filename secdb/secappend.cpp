// Whole columns of records appended to a Security in one run, and the
// exchange of two securities' records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "secdb/security.h"
#include "secdb/swapcolumnflags.h"

namespace {

bool isMissing(float v) { return v == MISSING_VALUE_FLOAT; }

template <class T>
void copyOrFill(T* to, const T* from, int32_t n, T missing) {
  if (from)
    std::memcpy(to, from, size_t(n) * sizeof(T));
  else
    std::fill(to, to + n, missing);
}

// What a block of records adds to the flags and counts, the highs and lows
// as stored (a missing one of a record with a close is the close). Every
// input is given (an absent column as a block of missing values) and the
// count is a constant for whole blocks, so the loops carry no branch per
// column and are open to vector code.
constexpr int32_t kBlock = 1024;
struct BlockInput {
  const float *opens, *highs, *lows, *closes;
  const int32_t *volumes, *openInterests;
};
struct BlockFlags {
  uint32_t high = 0, low = 0, open = 0, close = 0, volume = 0, openInterest = 0;
  int32_t flat = 0;
  // Of this block alone: whether a close is missing.
  uint32_t missingClose = 0;
};
// Every test below is a plain compare taken as a 32-bit number and joined
// with & (no short circuit, no branch, no bytes among the floats), so that
// the loops run in vectors.
// The opens, volumes and open interests are looked at only while one of
// their flags is still unset (others).
template <class Count>
void passBlock(const BlockInput& in, Count m, float* __restrict highs, float* __restrict lows, BlockFlags& f,
               bool others) {
  constexpr float kMissing = MISSING_VALUE_FLOAT;
  uint32_t anyHigh = 0, anyLow = 0, anyOpen = 0, anyClose = 0, anyVolume = 0, anyOi = 0, noClose = 0;
  int32_t flat = 0;
  const float* __restrict closes = in.closes;
  const float* __restrict inHighs = in.highs;
  const float* __restrict inLows = in.lows;
  // A missing high or low of a record with a close is the close.
  for (int32_t j = 0; j < int32_t(m); ++j) {
    const float c = closes[j];
    highs[j] = inHighs[j] == kMissing && c != kMissing ? c : inHighs[j];
    lows[j] = inLows[j] == kMissing && c != kMissing ? c : inLows[j];
  }
  for (int32_t j = 0; j < int32_t(m); ++j) {
    const float c = closes[j], h = highs[j], l = lows[j];
    anyHigh |= uint32_t(h != kMissing) & uint32_t(h != 0.0f);
    anyLow |= uint32_t(l != kMissing) & uint32_t(l != 0.0f);
    anyClose |= uint32_t(c != kMissing) & uint32_t(c != 0.0f);
    noClose |= uint32_t(c == kMissing);
    flat += int32_t(uint32_t(h == c) & uint32_t(l == c));
  }
  const float* __restrict opens = in.opens;
  const int32_t* __restrict volumes = in.volumes;
  const int32_t* __restrict openInterests = in.openInterests;
  if (others)
    for (int32_t j = 0; j < int32_t(m); ++j) {
      anyOpen |= uint32_t(opens[j] != kMissing) & uint32_t(opens[j] != 0.0f);
      anyVolume |= uint32_t(volumes[j] != MISSING_VALUE) & uint32_t(volumes[j] != 0);
      anyOi |= uint32_t(openInterests[j] != MISSING_VALUE) & uint32_t(openInterests[j] != 0);
    }
  f.high |= anyHigh;
  f.low |= anyLow;
  f.open |= anyOpen;
  f.close |= anyClose;
  f.volume |= anyVolume;
  f.openInterest |= anyOi;
  f.flat += flat;
  f.missingClose = noClose;
}

// A block of missing values, for a column that is not given.
template <class T>
const T* missingBlock(T missing) {
  static const std::vector<T> block(size_t(kBlock), missing);
  return block.data();
}

}  // namespace

void Security::storeRun(int32_t i0, const RecordColumns& c, int32_t k, int32_t len) {
  auto at = [k](const auto* column) { return column ? column + k : nullptr; };
  std::memcpy(dateStorage() + i0, c.dates + k, size_t(len) * sizeof(DateValue));
  copyOrFill(closes_.data + i0, at(c.closes), len, MISSING_VALUE_FLOAT);
  copyOrFill(volumes_.data + i0, at(c.volumes), len, MISSING_VALUE);
  if (opens_ != &closes_) copyOrFill(opens_->data + i0, at(c.opens), len, MISSING_VALUE_FLOAT);
  const int32_t* ois = at(c.openInterests);
  if (!openInterests_ && ois) {
    // The column is made by the first value, as a record at a time makes it.
    const int32_t* firstValue = std::find_if(ois, ois + len, [](int32_t v) { return v != MISSING_VALUE; });
    if (firstValue != ois + len) setOpenIntAt(i0 + int32_t(firstValue - ois), *firstValue);
  }
  if (openInterests_) copyOrFill(openInterests_->data + i0, ois, len, MISSING_VALUE);
  float highs[kBlock], lows[kBlock];
  BlockFlags flags;
  const float* noFloats = missingBlock(MISSING_VALUE_FLOAT);
  const int32_t* noWholes = missingBlock(MISSING_VALUE);
  for (int32_t b = 0; b < len; b += kBlock) {
    const int32_t m = std::min(kBlock, len - b);
    auto from = [b](const auto* column, const auto* none) { return column ? column + b : none; };
    // A flag once set needs no more reading of its column (the opens of
    // ticks are read for nothing else).
    const bool open = hasOpen || flags.open, volume = hasVolume || flags.volume,
               openInterest = hasOpenInterest || flags.openInterest;
    const BlockInput in{open ? noFloats : from(at(c.opens), noFloats),
                        from(at(c.highs), noFloats),
                        from(at(c.lows), noFloats),
                        from(at(c.closes), noFloats),
                        volume ? noWholes : from(at(c.volumes), noWholes),
                        openInterest ? noWholes : from(ois, noWholes)};
    // The highs and lows as stored go straight into their columns; a column
    // that is the close column takes none.
    float* highsTo = highs_ != &closes_ ? highs_->data + i0 + b : highs;
    float* lowsTo = lows_ != &closes_ ? lows_->data + i0 + b : lows;
    const bool others = !(open && volume && openInterest);
    if (m == kBlock)
      passBlock(in, std::integral_constant<int32_t, kBlock>(), highsTo, lowsTo, flags, others);
    else
      passBlock(in, m, highsTo, lowsTo, flags, others);
    if (!skipEmpty && flags.missingClose)
      for (int32_t j = 0; j < m; ++j)
        if (isMissing(in.closes[j])) emptyRecords_.push_back({i0 + b + j, c.dates[k + b + j]});
  }
  if (flags.high) hasHigh = 1;
  if (flags.low) hasLow = 1;
  if (flags.open) hasOpen = 1;
  if (flags.close) hasClose = 1;
  if (flags.volume) hasVolume = 1;
  if (flags.openInterest) hasOpenInterest = 1;
  flatRecordCount += flags.flat;
  recordCount = i0 + len;
  if (i0 == 0) updateStartDate();
}

int32_t Security::appendRecords(const RecordColumns& c, int32_t n, int32_t* failure) {
  if (failure) *failure = 0;
  if (n <= 0 || !c.dates) return 0;
  if (!showEmpty && !skipEmpty) insertEmptyRecords();
  clampCount();
  // The columns grow once for the run, without their fill: every slot the
  // run reaches it writes, and those above the last record get the missing
  // values on the way out. Suppressed empty records leave their slots
  // unwritten, so then the columns grow filled, as putRec grows them.
  uint32_t unfilled = UINT32_MAX;
  const int64_t last = std::min<int64_t>(int64_t(recordCount) + n, MAX_RECORDS) - 1;
  if (last >= recordCount) {
    if (skipEmpty) {
      ensureIndex(int32_t(last));
    } else if (uint32_t(last) >= capacity_ && (dateStorage() || capacity_ == 0)) {
      // Exactly the run's slots: the memory behind them grows by half, but
      // slots beyond the run would only be filled to be written again.
      const uint32_t n = uint32_t(last) + 1;
      if (reserveAll(n) && VContainer::size() >= n) {
        unfilled = capacity_;
        capacity_ = n;
      }
    }
  }
  const int32_t first = recordCount;
  int32_t result = 0;
  int32_t k = 0;
  PriceRecord r;
  for (; k < n; ++k) {
    // Ticks have no gaps and any date: the rest of the records go in as
    // columns when the room was made.
    if (period == PERIOD_INTRADAY && barLength >= 0 && recordCount < MAX_RECORDS && dateStorage()) {
      const int32_t len = int32_t(std::min<int64_t>(n - k, int64_t(MAX_RECORDS) - recordCount));
      if (uint64_t(recordCount) + uint64_t(len) <= capacity_) {
        storeRun(recordCount, c, k, len);
        k += len - 1;
        continue;
      }
    }
    r.date = c.dates[k];
    r.open = c.opens ? c.opens[k] : MISSING_VALUE_FLOAT;
    r.high = c.highs ? c.highs[k] : MISSING_VALUE_FLOAT;
    r.low = c.lows ? c.lows[k] : MISSING_VALUE_FLOAT;
    r.close = c.closes ? c.closes[k] : MISSING_VALUE_FLOAT;
    r.volume = c.volumes ? c.volumes[k] : MISSING_VALUE;
    r.openInterest = c.openInterests ? c.openInterests[k] : MISSING_VALUE;
    // As putRec at recordCount, which never lands on a record already held.
    int32_t i = recordCount;
    if (i >= MAX_RECORDS) {
      result = -1;
      break;
    }
    if (period != PERIOD_INTRADAY && r.date == 0) {
      result = -2;
      break;
    }
    if (i > 0 && !(period == PERIOD_INTRADAY && barLength >= 0)) {
      i = fillGap(i, r.date);
      if (i < 0) {
        result = i;
        break;
      }
    }
    if (!isMissing(r.close)) {
      if (isMissing(r.low)) r.low = r.close;
      if (isMissing(r.high)) r.high = r.close;
    }
    if ((uint32_t(i) >= capacity_ || !dateStorage()) &&
        !(skipEmpty ? ensureIndex(i) : ensureIndexForRun(i, &unfilled))) {
      result = -1;
      break;
    }
    storeValues(i, r);
    recordCount = i + 1;
    if (isMissing(r.close) && !skipEmpty) emptyRecords_.push_back({i, dateStorage()[i]});
    if (i == 0) updateStartDate();
    if (!hasHigh && r.high != MISSING_VALUE_FLOAT && r.high != 0.0f) hasHigh = 1;
    if (!hasLow && r.low != MISSING_VALUE_FLOAT && r.low != 0.0f) hasLow = 1;
    if (!hasOpen && r.open != MISSING_VALUE_FLOAT && r.open != 0.0f) hasOpen = 1;
    if (!hasClose && r.close != MISSING_VALUE_FLOAT && r.close != 0.0f) hasClose = 1;
    if (!hasVolume && r.volume != MISSING_VALUE && r.volume != 0) hasVolume = 1;
    if (!hasOpenInterest && r.openInterest != MISSING_VALUE && r.openInterest != 0) hasOpenInterest = 1;
    if (r.high == r.close && r.low == r.close) ++flatRecordCount;
  }
  if (unfilled < capacity_) fillMissing(std::max(unfilled, uint32_t(recordCount)));
  // The end date follows the last record, once for the run.
  if (recordCount > first) updateEndDate(recordCount - 1);
  if (failure) *failure = result;
  return k;
}

bool Security::reserveRecords(uint32_t n) { return reserveAll(std::min<uint32_t>(n, MAX_RECORDS)); }

void Security::exchangeRecords(Security& o) {
  if (&o == this) return;
  // The dates are the container's own storage: exchanged with their room.
  const uint32_t mine = VContainer::size(), theirs = o.VContainer::size();
  void* myDates = releaseStorage();
  void* theirDates = o.releaseStorage();
  if (theirDates) adoptStorage(theirDates, theirs);
  if (myDates) o.adoptStorage(myDates, mine);
  std::swap(capacity_, o.capacity_);
  std::swap(volumes_, o.volumes_);
  std::swap(closes_, o.closes_);
  std::swap(openInterests_, o.openInterests_);
  // A column that is the close column stays its own security's close column.
  auto exchange = [&](SecColumn<float>*& a, SecColumn<float>*& b) {
    const bool aAliased = a == &closes_, bAliased = b == &o.closes_;
    std::swap(a, b);
    if (bAliased) a = &closes_;
    if (aAliased) b = &o.closes_;
  };
  exchange(opens_, o.opens_);
  exchange(highs_, o.highs_);
  exchange(lows_, o.lows_);
  std::swap(recordCount, o.recordCount);
  std::swap(emptyRecords_, o.emptyRecords_);
  std::swap(showEmpty, o.showEmpty);
  std::swap(startDate_, o.startDate_);
  std::swap(endDate_, o.endDate_);
  secdb::swapColumnFlags(*this, o);
  std::swap(period, o.period);
  std::swap(storedPeriod, o.storedPeriod);
  std::swap(fundamentalHistory, o.fundamentalHistory);
  std::swap(fundamentalHistoryDate, o.fundamentalHistoryDate);
  std::swap(hasFundamentalHistoryFlag, o.hasFundamentalHistoryFlag);
}
