// Period conversion of a security in place: the stored records are kept
// aside, the held records are bars of the requested period or bar length
// built from them, and a conversion back gives the stored records back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "calendar/date.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"
#include "secdb/swapcolumnflags.h"

namespace {

constexpr int32_t kVolumeCap = std::numeric_limits<int32_t>::max();

template <class T>
void releaseColumn(SecColumn<T>& c) {
  std::free(c.data);
  c.data = nullptr;
  c.reserved = 0;
}

template <class T>
void deleteColumn(SecColumn<T>*& c) {
  if (!c) return;
  std::free(c->data);
  delete c;
  c = nullptr;
}

bool isDailyCode(PeriodCode p) { return (p & 1) == 0; }

// The accumulator of one bar.
// Highs and lows count when neither missing nor 0 (0 stands for no value,
// as in the finished bar), so that bars of negative prices keep theirs.
struct Bar : ConversionSnapshot::Sums {
  void add(int32_t v, int32_t oi, float o, float c, float h, float l) {
    if (v != MISSING_VALUE && volume < kVolumeCap) volume = std::min<int64_t>(volume + v, kVolumeCap);
    // Open interest is a level: the bar's is its last one.
    if (oi != MISSING_VALUE) openInterest = oi;
    if (o != MISSING_VALUE_FLOAT && open == 0.0f) open = o;
    if (c != MISSING_VALUE_FLOAT) close = c;
    if (h != MISSING_VALUE_FLOAT && h != 0.0f && (!anyHigh || h > high)) {
      high = h;
      anyHigh = true;
    }
    if (l != MISSING_VALUE_FLOAT && l != 0.0f && (!anyLow || l < low)) {
      low = l;
      anyLow = true;
    }
  }

  PriceRecord record(DateValue date) const {
    auto price = [](float x) { return x == 0.0f ? MISSING_VALUE_FLOAT : x; };
    PriceRecord r;
    r.date = date;
    r.volume = volume == 0 ? MISSING_VALUE : int32_t(volume);
    r.openInterest = openInterest == 0 ? MISSING_VALUE : openInterest;
    r.open = price(open);
    r.close = price(close);
    r.high = anyHigh ? high : MISSING_VALUE_FLOAT;
    r.low = anyLow ? low : MISSING_VALUE_FLOAT;
    return r;
  }
};

}  // namespace

// ---- the snapshot ------------------------------------------------------------------------

void ConversionSnapshot::clear() {
  std::free(dates);
  dates = nullptr;
  releaseColumn(volumes);
  releaseColumn(closes);
  deleteColumn(openInterests);
  deleteColumn(opens);
  deleteColumn(highs);
  deleteColumn(lows);
  capacity = 0;
  recordCount = loadedRecordCount = 0;
  emptyRecords.clear();
  taken = false;
  tailFirst = tailOut = heldCount = tailEnd = -1;
  tailDate = 0;
}

void Security::takeConversionSnapshot() {
  ConversionSnapshot& s = conversionState;
  s.clear();
  // The snapshot holds the full stored records: the empty records go back in
  // and are tracked from now on.
  setEmptyRecsSuppressed(0);
  showEmptyRecs(1);
  clampCount();

  s.capacity = capacity_;
  if (capacity_ > 0) {
    s.dates = static_cast<DateValue*>(std::malloc(size_t(capacity_) * sizeof(DateValue)));
    if (s.dates && dateStorage())
      std::memcpy(s.dates, dateStorage(), size_t(capacity_) * sizeof(DateValue));
    else if (s.dates)
      std::fill(s.dates, s.dates + capacity_, MISSING_DATE_VALUE);
  }
  s.volumes = volumes_;
  volumes_ = SecColumn<int32_t>{};
  s.closes = closes_;
  closes_ = SecColumn<float>{};
  s.openInterests = openInterests_;
  openInterests_ = nullptr;
  for (auto [from, to] : {std::pair{&opens_, &s.opens}, std::pair{&highs_, &s.highs}, std::pair{&lows_, &s.lows}}) {
    *to = *from != &closes_ ? *from : nullptr;
    *from = &closes_;
  }
  VContainer::reset();
  capacity_ = 0;

  s.start = startDate_;
  s.end = endDate_;
  s.fundamentalHistoryDate = fundamentalHistoryDate;
  s.fundamentalsDate = fundamentalsDate_;
  s.recordCount = recordCount;
  s.loadedRecordCount = loadedRecordCount;
  s.emptyRecords = std::move(emptyRecords_);
  emptyRecords_.clear();
  s.hasHigh = hasHigh;
  s.hasLow = hasLow;
  s.hasOpen = hasOpen;
  s.hasClose = hasClose;
  s.hasVolume = hasVolume;
  s.hasOpenInterest = hasOpenInterest;
  s.flatRecordCount = flatRecordCount;
  s.barLength = storedBarLength;
  s.rtDataAdded = rtDataAdded;
  recordCount = 0;
  s.taken = true;
}

void Security::dropHeldColumns() {
  VContainer::reset();
  capacity_ = 0;
  releaseColumn(volumes_);
  releaseColumn(closes_);
  deleteColumn(openInterests_);
  aliasPriceColumnsToCloses();
  recordCount = 0;
  emptyRecords_.clear();
}

void Security::restoreConversionSnapshot() {
  ConversionSnapshot& s = conversionState;
  dropHeldColumns();
  capacity_ = s.capacity;
  replaceDateStorage(s.dates);  // copies the block into the container and frees it
  s.dates = nullptr;
  volumes_ = s.volumes;
  s.volumes = SecColumn<int32_t>{};
  closes_ = s.closes;
  s.closes = SecColumn<float>{};
  openInterests_ = s.openInterests;
  s.openInterests = nullptr;
  freeOwnPriceColumns();
  opens_ = s.opens ? s.opens : &closes_;
  highs_ = s.highs ? s.highs : &closes_;
  lows_ = s.lows ? s.lows : &closes_;
  s.opens = s.highs = s.lows = nullptr;

  startDate_ = s.start;
  endDate_ = s.end;
  fundamentalHistoryDate = s.fundamentalHistoryDate;
  fundamentalsDate_ = s.fundamentalsDate;
  recordCount = s.recordCount;
  loadedRecordCount = s.loadedRecordCount;
  emptyRecords_ = std::move(s.emptyRecords);
  hasHigh = s.hasHigh;
  hasLow = s.hasLow;
  hasOpen = s.hasOpen;
  hasClose = s.hasClose;
  hasVolume = s.hasVolume;
  hasOpenInterest = s.hasOpenInterest;
  flatRecordCount = s.flatRecordCount;
  storedBarLength = s.barLength;
  rtDataAdded = s.rtDataAdded;
  showEmpty = 1;
  skipEmpty = 0;
  s.clear();
  clampCount();
}

// ---- conversion ----------------------------------------------------------------------------

int Security::periodRank(PeriodCode p) {
  switch (p) {
    case PERIOD_INTRADAY: return 0;
    case PERIOD_WEEKLY: return 2;
    case PERIOD_MONTHLY: return 3;
    case PERIOD_YEARLY: return 4;
    default: return isDailyCode(p) ? 1 : 5;
  }
}

int16_t Security::convertPeriod(PeriodCode newPeriod, int32_t newBarLength) {
  return convertTo(newPeriod, newBarLength, liveNow(), true);
}

int16_t Security::convertPeriodAt(PeriodCode newPeriod, int32_t newBarLength, const Date& now) {
  return convertTo(newPeriod, newBarLength, now, true);
}

int16_t Security::convertTo(PeriodCode newPeriod, int32_t newBarLength, const Date& now, bool checkShared) {
  const int rNew = periodRank(newPeriod), rHeld = periodRank(PeriodCode(period)),
            rStored = periodRank(PeriodCode(storedPeriod));
  const int16_t previousPeriod = period;
  const int32_t previousBarLength = barLength;
  const bool heldConverted = period != storedPeriod || (rStored == 0 && barLength != storedBarLength);
  // A snapshot outlives its use only when something emptied or re-read the
  // security behind the conversion's back: its records are not the stored ones.
  if (conversionState.taken && !heldConverted) conversionState.clear();

  bool accepted;
  if (rNew != rHeld) {
    accepted = rStored != 0 && newBarLength == 1;
  } else if (rStored != 0 || newBarLength == barLength || newBarLength == 0 || storedBarLength == 0) {
    accepted = false;
  } else if (storedBarLength == 1) {
    accepted = true;  // ticks make bars of ticks or of minutes
  } else {
    accepted = newBarLength >= storedBarLength && newBarLength % storedBarLength == 0 &&
               ((storedBarLength > 1 && newBarLength > 1) || (storedBarLength <= -1 && newBarLength <= -1));
  }
  accepted = accepted && rNew >= rStored && rNew < 5 && rStored < 5;
  const bool toStored = rNew == rStored && (rStored != 0 || newBarLength == storedBarLength);
  // Another holder of a shared security would see its records change.
  if (checkShared && !toStored && useCount > 1) accepted = false;
  if (!accepted) return 0;

  if (!conversionState.taken) takeConversionSnapshot();
  if (toStored) {
    restoreConversionSnapshot();
    period = storedPeriod;
    barLength = storedBarLength;
    return 1;
  }
  if (heldConverted) dropHeldColumns();

  period = int16_t(newPeriod);
  barLength = newBarLength;
  // Empty the held form; a composite keeps its component table.
  std::vector<SecurityComponent> kept = std::move(components);
  components.clear();
  clearData();
  components = std::move(kept);

  const ConversionSnapshot& s = conversionState;
  const float* closes = s.closes.data;
  const int16_t result =
      aggregateRecords(newPeriod, s.dates, s.volumes.data, s.openInterests ? s.openInterests->data : nullptr, closes,
                       s.opens ? s.opens->data : closes, s.highs ? s.highs->data : closes,
                       s.lows ? s.lows->data : closes, s.recordCount, newBarLength, now);
  if (result) return 1;

  // A failed build leaves no half-built bars under the old period: back to
  // the stored records, and to the form held before when that was another.
  restoreConversionSnapshot();
  period = storedPeriod;
  barLength = storedBarLength;
  if (previousPeriod != storedPeriod || previousBarLength != storedBarLength)
    convertTo(PeriodCode(previousPeriod), previousBarLength, now, false);
  return 0;
}

int16_t Security::aggregateRecords(PeriodCode newPeriod, const DateValue* dates, const int32_t* volumes,
                                   const int32_t* openInterests, const float* closes, const float* opens,
                                   const float* highs, const float* lows, int32_t count, int32_t newBarLength,
                                   const Date& now, int32_t from, int32_t out, bool resume) {
  if (count > 0 && !(dates && volumes && closes && opens && highs && lows)) return 0;
  const bool barSource = storedPeriod == PERIOD_INTRADAY && storedBarLength != 1;
  int32_t ratio = 0;  // 0: bars by period
  if (barSource)
    ratio = storedBarLength != 0 ? newBarLength / storedBarLength : 0;
  else if (newPeriod == PERIOD_INTRADAY && newBarLength >= 2)
    ratio = newBarLength;
  const bool minuteBars = newPeriod == PERIOD_INTRADAY && newBarLength < 0 && !barSource;
  if (newPeriod == PERIOD_INTRADAY && !minuteBars && ratio < 1) return 0;
  const SESSION_INFO* session = sessionRecord();
  const HOLIDAYS_INFO* holidays = holidayList();
  const TradingDayMask mask = TradingDayMask(storedPeriod);

  ConversionSnapshot& tail = conversionState;
  // Resuming: the last bar's sums go on from the stored record after it.
  const ConversionSnapshot::Sums resumed = tail.tailSums;
  const int32_t resumeAt = tail.tailEnd;
  resume = resume && resumeAt > from && resumeAt <= count;
  tail.tailFirst = -1;
  for (int32_t i = from; i < count;) {
    const int32_t first = i;
    Date end(dateValueFromJulian(dates[i]));
    if (minuteBars)
      end.setToLastSecondOfPeriod(newBarLength, session, holidays, barZone);
    else if (newPeriod != PERIOD_INTRADAY)
      end.setToLastTradingDayOfPeriod(newPeriod, mask, ZONE_OWN);
    Bar bar;
    DateValue last = dates[i];
    if (resume) {
      static_cast<ConversionSnapshot::Sums&>(bar) = resumed;
      i = resumeAt;
      last = dates[i - 1];
      resume = false;
    } else {
      bar.add(volumes[i], openInterests ? openInterests[i] : MISSING_VALUE, opens[i], closes[i], highs[i], lows[i]);
      ++i;
    }
    while (i < count && !(ratio > 0 ? i - first >= ratio : dateValueFromJulian(dates[i]) > end.value)) {
      bar.add(volumes[i], openInterests ? openInterests[i] : MISSING_VALUE, opens[i], closes[i], highs[i], lows[i]);
      last = dates[i];
      ++i;
    }
    tail.tailSums = bar;
    tail.tailEnd = i;
    DateValue date = last;
    // Minute bars carry the last second of their bar, as the bars of the
    // data server and the gap filling do, so that empty bars fall on the
    // same grid.
    if (minuteBars)
      date = end.value;
    else if (newPeriod == PERIOD_WEEKLY)
      date = end.value;  // the week's last trading day, also when its last days had no record
    PriceRecord r = bar.record(date);
    tail.tailFirst = first;
    tail.tailOut = out;
    const int16_t has[6] = {hasHigh, hasLow, hasOpen, hasClose, hasVolume, hasOpenInterest};
    std::copy(has, has + 6, tail.tailHas);
    tail.tailFlat = flatRecordCount;
    tail.tailEmpty = emptyRecords_.size();
    const int32_t at = putRec(out, r);
    if (at < 0) {
      tail.tailFirst = -1;
      return 0;
    }
    tail.tailDate = dateAt(at);
    out = at + 1;
  }

  // Minute bars from ticks run on to the present: empty bars up to the bar
  // before the one after now.
  if (minuteBars && recordCount > 0 && !skipEmpty) {
    Date target = now;
    target.addPeriods(1, PERIOD_INTRADAY, newBarLength, session, holidays, barZone);
    if (target.value > dateValueFromJulian(dateAt(recordCount - 1)) && fillGap(recordCount, target.value) < 0) {
      tail.tailFirst = -1;
      return 0;
    }
  }
  tail.heldCount = recordCount;
  return 1;
}

// ---- live deliveries into a converted form ---------------------------------------------------

void Security::exchangeForm(ConversionSnapshot& o) {
  auto* mine = static_cast<DateValue*>(VContainer::releaseStorage());
  if (o.dates) VContainer::adoptStorage(o.dates, o.capacity);
  o.dates = mine;
  std::swap(capacity_, o.capacity);
  std::swap(volumes_, o.volumes);
  std::swap(openInterests_, o.openInterests);
  // The price columns that are the closes point at the member: they travel
  // as null.
  auto own = [&](SecColumn<float>* c) { return c == &closes_ ? nullptr : c; };
  SecColumn<float>* const mineOpens = own(opens_);
  SecColumn<float>* const mineHighs = own(highs_);
  SecColumn<float>* const mineLows = own(lows_);
  std::swap(closes_, o.closes);
  opens_ = o.opens ? o.opens : &closes_;
  highs_ = o.highs ? o.highs : &closes_;
  lows_ = o.lows ? o.lows : &closes_;
  o.opens = mineOpens;
  o.highs = mineHighs;
  o.lows = mineLows;
  std::swap(startDate_, o.start);
  std::swap(endDate_, o.end);
  std::swap(fundamentalHistoryDate, o.fundamentalHistoryDate);
  std::swap(fundamentalsDate_, o.fundamentalsDate);
  std::swap(recordCount, o.recordCount);
  std::swap(loadedRecordCount, o.loadedRecordCount);
  std::swap(emptyRecords_, o.emptyRecords);
  secdb::swapColumnFlags(*this, o);
}

bool Security::canExchangeForLive() const {
  const ConversionSnapshot& s = conversionState;
  // The held bars must be those the last build left, with their empty
  // records shown: anything else is built in full.
  return incrementalBars && s.taken && s.dates && s.tailFirst >= 0 && s.tailOut > 0 && s.heldCount == recordCount &&
         recordCount > s.tailOut && showEmpty == 1 && skipEmpty == 0 && dateStorage() &&
         uint32_t(recordCount) <= capacity_ && dateAt(s.tailOut) == s.tailDate;
}

bool Security::rebuildConvertedTail(int32_t firstChange) {
  const ConversionSnapshot& s = conversionState;
  // The records before the last bar must be as they were built.
  if (firstChange < 0 || !s.taken || s.tailFirst < 0 || s.tailOut <= 0 || firstChange < s.tailFirst ||
      s.recordCount <= s.tailFirst || s.heldCount != recordCount || s.tailOut >= recordCount)
    return false;
  const int32_t first = s.tailFirst, out = s.tailOut;
  // Only records after the last bar's changed: its sums go on.
  const bool resume = s.tailEnd > first && firstChange >= s.tailEnd && s.tailEnd <= s.recordCount;
  // Back to the state before the last bar was put, as a full build had it.
  hasHigh = s.tailHas[0];
  hasLow = s.tailHas[1];
  hasOpen = s.tailHas[2];
  hasClose = s.tailHas[3];
  hasVolume = s.tailHas[4];
  hasOpenInterest = s.tailHas[5];
  flatRecordCount = s.tailFlat;
  if (emptyRecords_.size() > s.tailEmpty) emptyRecords_.resize(s.tailEmpty);
  fillMissing(uint32_t(out));
  recordCount = out;
  const float* closes = s.closes.data;
  return aggregateRecords(PeriodCode(period), s.dates, s.volumes.data,
                          s.openInterests ? s.openInterests->data : nullptr, closes, s.opens ? s.opens->data : closes,
                          s.highs ? s.highs->data : closes, s.lows ? s.lows->data : closes, s.recordCount, barLength,
                          liveNow(), first, out, resume) != 0;
}

// ---- the stored form for a while ----------------------------------------------------------------

Security::StoredFormScope::StoredFormScope(Security& security, bool live)
    : security_(security),
      period_(security.period),
      barLength_(security.barLength),
      showEmpty_(security.showEmpty),
      skipEmpty_(security.skipEmpty) {
  if (security.period == security.storedPeriod && security.barLength == security.storedBarLength) return;
  converted_ = true;
  if (live && security.canExchangeForLive()) {
    // The stored records come in as they are, the held bars go aside: no
    // copy of either.
    security.exchangeForm(held_);
    security.exchangeForm(security.conversionState);
    security.conversionState.taken = false;
    security.period = security.storedPeriod;
    security.barLength = security.storedBarLength;
    security.showEmpty = 1;
    security.skipEmpty = 0;
    exchanged_ = true;
    return;
  }
  ok_ = security.convertTo(PeriodCode(security.storedPeriod), security.storedBarLength, security.liveNow(), false) != 0;
}

Security::StoredFormScope::~StoredFormScope() {
  if (exchanged_) {
    Security& s = security_;
    s.exchangeForm(s.conversionState);
    s.conversionState.taken = true;
    s.exchangeForm(held_);
    s.period = period_;
    s.barLength = barLength_;
    s.showEmpty = showEmpty_;
    s.skipEmpty = skipEmpty_;
    if (s.rebuildConvertedTail(firstChange_)) return;
    // Built in full from the stored records, as any other scope does.
    s.restoreConversionSnapshot();
    s.period = s.storedPeriod;
    s.barLength = s.storedBarLength;
  }
  if (!converted_ || !ok_) return;
  if (!security_.convertTo(PeriodCode(period_), barLength_, security_.liveNow(), false)) return;
  // Built again, the bars show their empty records: as they were before.
  security_.setEmptyRecsSuppressed(skipEmpty_);
  security_.showEmptyRecs(showEmpty_);
}
