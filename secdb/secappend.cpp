// Whole columns of records appended to a Security in one run, and the
// exchange of two securities' records.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "secdb/security.h"

namespace {

bool isMissing(float v) { return v == MISSING_VALUE_FLOAT; }

}  // namespace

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
    if (skipEmpty)
      ensureIndex(int32_t(last));
    else
      ensureIndexForRun(int32_t(last), &unfilled);
  }
  const int32_t first = recordCount;
  int32_t result = 0;
  int32_t k = 0;
  PriceRecord r;
  for (; k < n; ++k) {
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
    if (!(skipEmpty ? ensureIndex(i) : ensureIndexForRun(i, &unfilled))) {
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
  std::swap(hasHigh, o.hasHigh);
  std::swap(hasLow, o.hasLow);
  std::swap(hasOpen, o.hasOpen);
  std::swap(hasClose, o.hasClose);
  std::swap(hasVolume, o.hasVolume);
  std::swap(hasOpenInterest, o.hasOpenInterest);
  std::swap(flatRecordCount, o.flatRecordCount);
  std::swap(rtDataAdded, o.rtDataAdded);
  std::swap(period, o.period);
  std::swap(storedPeriod, o.storedPeriod);
  std::swap(fundamentalHistory, o.fundamentalHistory);
  std::swap(fundamentalHistoryDate, o.fundamentalHistoryDate);
  std::swap(hasFundamentalHistoryFlag, o.hasFundamentalHistoryFlag);
}
