// A security's summary values, its index entry, and the local part of a
// security whose history lies on the data CD.
#include <algorithm>
#include <string>

#include "calendar/date.h"
#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"

// A security stored as intraday counts as live whatever its load flags say. Any other needs both
// the history and the live flag, must not be a composite, and must not carry the no-updates flag.
bool Security::isLive() const {
  if (storedPeriod == PERIOD_INTRADAY) return true;
  return !isComposite && (loadFlags & LOAD_RT_HISTORY) && (loadFlags & LOAD_RT_LIVE) && !(loadFlags & LOAD_RT_NO_UPDATES);
}

// Every summary goes back to its missing marker first, so a value that cannot be found now does
// not survive from an earlier call. fillListItem relies on these markers to tell known values from
// unknown ones.
void Security::computeSummaries() {
  lastClose = netChange = MISSING_VALUE_FLOAT;
  lastEpsValue = lastDividendValue = NO_FUNDAMENTAL_VALUE;
  lastEpsDate = lastDividendDate = 0;
  bool fromLive = false;
  if (isLive()) {
    int32_t status = 0;
    const double trade = GetSecLastTrade(&status);
    // Without an answer of the data server the records still know the last
    // close: an offline security keeps its summaries.
    if (status == 0) {
      fromLive = true;
      lastClose = float(trade);
      int32_t prevStatus = 0;
      const double previous = GetSecPrevClose(&prevStatus);
      // The two server answers are judged separately: when only the previous close is missing,
      // lastClose is kept and netChange stays missing.
      if (prevStatus == 0) netChange = float(trade - previous);
    }
  }
  if (!fromLive) {
    // Walks back over records without a close. Closes of 10, missing, 12, missing give lastClose
    // 12 and netChange 2; a single usable close gives no change.
    int32_t i = recordCount - 1;
    while (i >= 0 && closeAt(i) == MISSING_VALUE_FLOAT) --i;
    if (i >= 0) {
      lastClose = closeAt(i);
      int32_t k = i - 1;
      while (k >= 0 && closeAt(k) == MISSING_VALUE_FLOAT) --k;
      if (k >= 0 && lastClose > 0.0f && closeAt(k) > 0.0f) netChange = lastClose - closeAt(k);
    }
  }
  // Takes the entry with the highest index that holds a value, skipping gaps. Without one, value
  // and date keep the markers set above.
  auto latest = [&](const char* field, float& value, DateValue& date) {
    if (!hasFundamentalHistory(field)) return;
    for (int32_t i = fundamentalHistoryDateCount() - 1; i >= 0; --i) {
      float v = NO_FUNDAMENTAL_VALUE;
      DateValue d = 0;
      if (getFundamentalAt(i, field, &v, &d) && v != NO_FUNDAMENTAL_VALUE) {
        value = v;
        date = d;
        return;
      }
    }
  };
  latest("EPS", lastEpsValue, lastEpsDate);
  latest("DIVIDEND", lastDividendValue, lastDividendDate);
}

// A zero loadedEndDate means that nothing came from the CD: putLocalPartTo then starts the local
// part at the security's own start date.
void Security::clearCdLink() {
  cdPath.reset();
  loadedEndDate = loadedFundamentalHistoryDate = loadedFundamentalsDate = Date(DateValue(0));
  ignoreCd = 0;
  loadedRecordCount = 0;
}

// The name is also handed out when it is too long, but not when the file lies outside the list's
// directory. A null list skips the directory test and gives the bare file name.
int16_t Security::listFileName(const SecurityList* list, std::string* relative) const {
  const std::string full = fullPath();
  std::string name = platform::path::fileName(full);
  if (list && !secdb::pathBelow(full, list->directory().view(), &name)) return LIST_NAME_OUTSIDE;
  // Entries name a file of a one-letter folder as the index always has: "a\\abc0001.SEC".
  std::replace(name.begin(), name.end(), '/', '\\');
  const bool fits = name.size() <= SecurityListItem::maxFileName(securityType());
  if (relative) *relative = std::move(name);
  return fits ? LIST_NAME_FITS : LIST_NAME_TOO_LONG;
}

// Returns 0 with the entry untouched when there is no entry or the name does not fit it; the
// checks come before the first write.
int16_t Security::fillListItem(SecurityList* list, SecurityListItem* item) {
  if (!item) return 0;
  // The name relative to the list's directory must fit the entry: a file
  // elsewhere, or with a longer name than the entry of its type holds, gets
  // no entry.
  const std::string full = fullPath();
  std::string relative;
  if (listFileName(list, &relative) != LIST_NAME_FITS) return 0;

  item->setSymbol(symbol.view());
  item->setName(name.view());
  if (!withoutCdHistory) {
    item->beginDate = startDate_.value;
  } else {
    // Without the CD history this security may hold no fundamentals, so it takes over the entry's
    // dates first. Otherwise the assignments below would overwrite the entry's dates with its own.
    if (fundamentalHistoryDateCount() == 0) fundamentalHistoryDate = Date(item->fundamentalHistoryDate);
    if (fundamentalFieldCount() == 0) fundamentalsDate_ = Date(item->fundamentalsDate);
  }
  item->endDate = endDate_.value;
  item->fundamentalHistoryDate = fundamentalHistoryDate.value;
  item->fundamentalsDate = fundamentalsDate_.value;
  item->period = uint8_t(storedPeriod);
  item->isComposite = uint8_t(isComposite);
  computeSummaries();
  if (!withoutCdHistory) {
    item->lastClose = lastClose;
    item->netChange = netChange;
    item->lastEps = lastEpsValue;
    item->recordCount = uint16_t(recordCount);
  } else {
    // Only the local records were searched, so a missing value here says nothing about the whole
    // history and the entry keeps its old one.
    if (lastClose != MISSING_VALUE_FLOAT) item->lastClose = lastClose;
    if (netChange != MISSING_VALUE_FLOAT) item->netChange = netChange;
    if (lastEpsValue != NO_FUNDAMENTAL_VALUE) item->lastEps = lastEpsValue;
    Date begin(item->beginDate);
    // The entry's begin date still covers the CD part, so the count comes from the dates, both
    // ends included: 4 periods between them make 5 records.
    item->recordCount = uint16_t(1 + begin.periodUnitsBetween(endDate_, PeriodCode(storedPeriod)));
  }
  // The type first: it says how long a name the entry holds.
  item->securityType = uint8_t(securityType());
  item->setFileName(relative);
  item->securityId = securityIdFromFileName(platform::path::fileName(full).c_str(), FORMAT_OWN);
  item->onDataCd = cdPath.isEmpty() ? 0 : 1;
  const int32_t type = securityType();
  // These types reuse fields of the entry: the expiration date replaces the fundamental history
  // date, and for 7 and 8 the strike replaces the EPS and the option kind the fundamentals date.
  // This must follow the general assignments, which would overwrite them.
  if (type == 2 || type == 7 || type == 8) {
    item->setRootSymbol(rootSymbol.view());
    item->fundamentalHistoryDate = expirationDate;
    if (type != 2) {
      item->lastEps = strikePrice;
      item->fundamentalsDate = uint32_t(optionKind);
    }
  }
  return 1;
}

// Builds a shortened copy in the shared scratch security, with the records after loadedEndDate and
// the fundamentals still needed, and archives that copy. The scratch is reset before and after
// use, so nothing carries over to its next user.
void Security::putLocalPartTo(VArchiver& a) {
  // The local part is a stretch of the stored records.
  StoredFormScope stored(*this);
  if (!stored.ok()) {
    a.error("the stored records of a converted security could not be restored");
    return;
  }
  const int16_t shown = showEmptyRecs(1);
  Security& s = scratchSecurity();
  s.reset();
  s.ignoreCd = 1;
  s.cdPath = cdPath;
  s.name = name;
  s.symbol = symbol;
  s.storedPeriod = s.period = storedPeriod;
  s.isComposite = isComposite;
  s.setSecurityType(securityType());
  if (loadedEndDate.value == 0) {
    s.startDate_ = startDate_;
  } else {
    s.startDate_ = loadedEndDate;
    s.startDate_.addPeriodUnits(1, PeriodCode(storedPeriod));
  }
  // The end is never earlier than loadedEndDate, even when the security's own end date is.
  s.endDate_ = dateValueFromJulian(endDate_.value) >= dateValueFromJulian(loadedEndDate.value) ? endDate_ : loadedEndDate;
  s.fundamentalHistoryDate = fundamentalHistoryDate;
  s.fundamentalsDate_ = fundamentalsDate_;
  Date from = s.startDate_;
  // The count is clamped to what exists. With 1000 records and 2 periods between start and end, n
  // is 3, and records 997 to 999 become 0 to 2 of the copy.
  const int32_t n = std::clamp(1 + from.periodUnitsBetween(s.endDate_, PeriodCode(storedPeriod)), 0, recordCount);
  // Computed on the full security and then copied: the short tail alone might lack the previous
  // close or the last EPS.
  computeSummaries();
  s.lastClose = lastClose;
  s.netChange = netChange;
  s.lastEpsValue = lastEpsValue;
  s.lastEpsDate = lastEpsDate;
  s.lastDividendValue = lastDividendValue;
  s.lastDividendDate = lastDividendDate;
  for (int32_t k = 0; k < n; ++k) {
    PriceRecord r = recordAt(recordCount - n + k).values();
    if (s.putRec(k, r) < 0) break;
  }
  if (fundamentalHistory) {
    const int32_t fields = fundamentalHistoryFieldCount();
    const int32_t dates = fundamentalHistoryDateCount();
    bool failed = false;
    for (int32_t f = 0; f < fields && !failed; ++f) {
      VString field, description;
      fundamentalHistoryFieldName(f, field);
      fundamentalHistoryFieldDescription(f, description);
      const bool summaryField = field.equalsNoCase("EPS") || field.equalsNoCase("DIVIDEND");
      for (int32_t i = 0; i < dates && !failed; ++i) {
        float v = NO_FUNDAMENTAL_VALUE;
        DateValue d = 0;
        if (!getFundamentalAt(i, field.gets(), &v, &d)) continue;
        // EPS and dividend values dated before the loaded history date are left out; one on that
        // very date is kept. Other fields are written in full.
        if (summaryField && dateValueFromJulian(d) < dateValueFromJulian(loadedFundamentalHistoryDate.value)) continue;
        const Date at(d);
        if (!s.putFundamentalAt(&at, field.gets(), v, description.gets())) failed = true;
      }
    }
  }
  if (dateValueFromJulian(loadedFundamentalsDate.value) < dateValueFromJulian(fundamentalsDate_.value))
    s.copyFundamentals(this);
  s.putTo(a);
  s.reset();
  s.ignoreCd = 0;
  showEmptyRecs(shown);
}

// ---- derived queries --------------------------------------------------------------------

float Security::highestHigh() const {
  float best = MISSING_VALUE_FLOAT;
  for (int32_t i = 0; i < recordCount; ++i) {
    const float h = highAt(i);
    if (h != MISSING_VALUE_FLOAT && (best == MISSING_VALUE_FLOAT || h > best)) best = h;
  }
  return best;
}

float Security::lowestLow() const {
  float best = MISSING_VALUE_FLOAT;
  for (int32_t i = 0; i < recordCount; ++i) {
    const float l = lowAt(i);
    if (l != MISSING_VALUE_FLOAT && (best == MISSING_VALUE_FLOAT || l < best)) best = l;
  }
  return best;
}

// Up to 200 records, all must be flat, which an empty security also meets. Above that 95 percent
// is enough: of 400 records, 380 pass and 379 do not.
int16_t Security::isCloseOnly() const {
  if (period == PERIOD_INTRADAY) return barLength == 1 ? 1 : 0;
  // In whole numbers: flat / count >= 0.95 without rounding at the edge.
  if (recordCount > 200) return int64_t(flatRecordCount) * 100 >= int64_t(recordCount) * 95 ? 1 : 0;
  return flatRecordCount == recordCount ? 1 : 0;
}

// A live answer ignores i. From the records, i is cut to the last one and moved back to the
// nearest close, so the result is the close at or before i.
float Security::previousClose(int32_t i) {
  if (isLive()) {
    int32_t status = 0;
    const double previous = GetSecPrevClose(&status);
    if (status == 0) return float(previous);
    // Offline, a daily security's records still hold the close; an intraday
    // bar's close is no previous close.
    if (storedPeriod == PERIOD_INTRADAY) return MISSING_VALUE_FLOAT;
  }
  if (i >= recordCount) i = recordCount - 1;
  if (i < 0) return MISSING_VALUE_FLOAT;
  while (i > 0 && closeAt(i) == MISSING_VALUE_FLOAT) --i;
  return closeAt(i);
}

// An unanswered flag query counts as not delayed.
int16_t Security::isDelayed() {
  if (period != PERIOD_INTRADAY || !IsOpen()) return 0;
  int32_t status = 0;
  const uint8_t flags = GetSecBitFlags(&status);
  return status == 0 && (flags & 0x20) ? 1 : 0;
}

// Without date storage the reference is unbound, not left on its former security, and null is
// returned.
PriceRecordRef* Security::bindRecord(PriceRecordRef* r) {
  if (!r) return nullptr;
  if (!dateStorage()) {
    r->bind(nullptr, 0);
    return nullptr;
  }
  r->bind(this, 0);
  return r;
}

PriceRecordRef* Security::attachWorkRecord(PriceRecordRef* r) {
  if (!r) return nullptr;
  PriceRecordRef* bound = bindRecord(r);
  // Unbound, the same call clears every cached column address.
  refreshColumnPointers(*r);
  return bound;
}

void Security::createOpenInterestColumn() {
  const bool o = !opensAreCloses(), h = !highsAreCloses(), l = !lowsAreCloses();
  setColumnLayout(false, o, h, l);
  setColumnLayout(true, o, h, l);
}

// The layout is set first without the column and then with it, the other columns keeping their
// state. Null means the close was asked for or the second layout failed.
float* Security::createPriceColumn(PriceField slot) {
  bool own[3] = {!opensAreCloses(), !highsAreCloses(), !lowsAreCloses()};
  int k = -1;
  switch (slot) {
    case PriceField::Open: k = 0; break;
    case PriceField::High: k = 1; break;
    case PriceField::Low: k = 2; break;
    case PriceField::Close: return nullptr;  // the close column is never replaced
  }
  const bool oi = hasOpenInterestColumn();
  own[k] = false;
  setColumnLayout(oi, own[0], own[1], own[2]);
  own[k] = true;
  if (!setColumnLayout(oi, own[0], own[1], own[2])) return nullptr;
  return k == 0 ? openData() : k == 1 ? highData() : lowData();
}

void Security::freeColumn(PriceField slot) {
  bool own[3] = {!opensAreCloses(), !highsAreCloses(), !lowsAreCloses()};
  switch (slot) {
    case PriceField::Open: own[0] = false; break;
    case PriceField::High: own[1] = false; break;
    case PriceField::Low: own[2] = false; break;
    case PriceField::Close: return;
  }
  setColumnLayout(hasOpenInterestColumn(), own[0], own[1], own[2]);
}

// ---- the short form in another directory --------------------------------------------------

int16_t Security::saveToListDirectory(SecurityList* list) {
  // Results: 0 saved, 1 no file path, 2 no list, a foreign format or no temporary file, 3 writing
  // failed, 4 status bit 2 set.
  if (secStatus & 2) return 4;
  if (filePath.isEmpty()) return 1;
  if (!list || formatKind != FORMAT_OWN) return 2;
  const std::string target =
      list->resolvedPath(secdb::joinPath(list->directory().view(), platform::path::fileName(fullPath())));
  expandTo(uint32_t(std::max(recordCount, 0)));
  platform::AtomicFile file(target, "~SecFile.tmp");
  if (!file.ok()) return 2;

  VArchiver a;
  a.openMemoryWrite();
  a.setBufferSize(32000);
  storeForm = 2;
  a.putObject(this);
  const bool written = a.close();
  // Set back before the result is tested, so a failed archive does not leave the short form in
  // force.
  storeForm = 4;
  // Without a commit the temporary file is removed.
  if (!written) return 3;
  if (!file.write(a.bytes().data(), a.bytes().size()) || !file.commit()) return 3;
  return 0;
}
