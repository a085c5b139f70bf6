// Operations on a security's whole history: merging another security's
// records into it, adjusting prices for splits and dividends, scaling
// volumes, the last close, and its reference text.
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/date.h"
#include "platform/base/path.h"
#include "rt/symbolmap.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"

namespace {

// An incoming record with this close carries only open interest and volume.
constexpr float kOpenInterestMarker = std::bit_cast<float>(0x46FAA4A4u);

// The limits are tested before the cast, because converting an out-of-range double to int32_t is
// undefined. NaN becomes MISSING_VALUE, and 7.9 becomes 7.
int32_t clampToInt(double v) {
  if (!(v == v)) return MISSING_VALUE;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v);  // truncated
}

// The whole term must be a number once outer spaces are gone: " 3 " gives 3, while "3x" or an
// empty term is refused.
bool parseTerm(const char* p, const char* end, int64_t& out) {
  while (p < end && *p == ' ') ++p;
  while (end > p && end[-1] == ' ') --end;
  if (p == end) return false;
  char* stop = nullptr;
  // strtoll needs a terminated string, and the first term of a ratio ends at a colon.
  const std::string text(p, end);
  out = std::strtoll(text.c_str(), &stop, 10);
  return stop && *stop == 0;
}

}  // namespace

// ---- merging --------------------------------------------------------------------------

int16_t Security::merge(Security& other) {
  // Results of merge: 0 merged; 1 the same object, or other starts no later and does not end
  // later; 2 the periods differ; 3 too many records, or other starts no later but ends later; 4
  // slots could not be opened, or putRec gave -1; 5 putRec gave -2.
  if (&other == this) return 1;
  if (other.recordCount > recordCount && capacity() < uint32_t(other.recordCount)) expandTo(uint32_t(other.recordCount));
  bool rebuild = false;
  // An earlier start is met by opening empty slots at the front, dated from other's start, so that
  // both histories begin together and the copy loop can fill them. Record indexes shift by n,
  // hence the rebuilt empty-record table.
  if (other.startDate_ < startDate_ && recordCount > 0 && period == other.period && other.recordCount > 0) {
    Date from = other.startDate_;
    const int32_t n = from.periodUnitsBetween(startDate_, PeriodCode(period));
    if (int64_t(recordCount) + n >= MAX_RECORDS) return 3;
    if (n > 0) {
      if (openSlots(0, n, other.startDate_.value) != n) return 4;
      startDate_ = other.startDate_;
      rebuild = true;
    }
  }
  if (recordCount > 0 && !(endDate_ < other.startDate_)) rebuild = true;

  // A single record of unknown period fits a history of any period.
  const bool periodsDiffer = period != other.period && !(other.period == PERIOD_UNKNOWN && other.recordCount == 1);
  if ((recordCount > 0 && other.startDate_ < startDate_) || periodsDiffer) {
    int16_t result = 1;
    // The later tests override the earlier ones, so differing periods win over any result from the
    // dates.
    if (!(startDate_ < other.startDate_)) result = 3;
    if (!(endDate_ < other.endDate_)) result = 1;
    if (periodsDiffer) result = 2;
    return result;
  }

  int32_t i = indexOfDate(other.startDate_);
  if (i < 0) i = recordCount;
  int32_t failure = 0;
  for (int32_t j = 0; j < other.recordCount && i < MAX_RECORDS; ++j) {
    PriceRecord r = other.recordAt(j).values();
    // A marker record is laid over the record already held at i: its open interest, and its volume
    // if present, replace the held ones while the prices stay.
    if (r.close == kOpenInterestMarker && r.openInterest != MISSING_VALUE && i < recordCount) {
      PriceRecord mine = recordAt(i).values();
      mine.openInterest = r.openInterest;
      if (r.volume != MISSING_VALUE) mine.volume = r.volume;
      r = mine;
    }
    const int32_t at = putRec(i, r);
    if (at < 0) {
      failure = at;
      break;
    }
    // putRec tells where the record went, and the next one is tried right behind it.
    i = at + 1;
  }
  if (recordCount > 0) {
    startDate_.value = dateValueFromJulian(dateAt(0));
    endDate_.value = dateValueFromJulian(dateAt(recordCount - 1));
    if (rebuild) rebuildEmptyRecordTable();
  }
  if (failure == -1) return 4;
  if (failure == -2) return 5;
  return 0;
}

// ---- splits and dividends ------------------------------------------------------------

int32_t Security::lastCloseBefore(int32_t index) const {
  // Record 0 counts too: a split right after the first record adjusts it.
  for (int32_t k = std::min(index, recordCount) - 1; k >= 0; --k)
    if (closeAt(k) != MISSING_VALUE_FLOAT) return k;
  return -1;
}

// Adjusts the EPS values dated up to record m - 1; later ones are left as they are. A split ratio
// of 0.5 turns 2.00 into 1.00, while a dividend factor of 0.25 turns it into 1.50.
void Security::adjustEpsHistory(int32_t m, float ratio, bool dividend) {
  if (!hasFundamentalHistory("EPS") || m <= 0) return;
  const DateValue limit = dateValueFromJulian(dateAt(m - 1));
  for (int32_t i = 0; i < fundamentalHistoryDateCount(); ++i) {
    float v = NO_FUNDAMENTAL_VALUE;
    DateValue d = 0;
    if (!getFundamentalAt(i, "EPS", &v, &d) || v == NO_FUNDAMENTAL_VALUE) continue;
    if (dateValueFromJulian(d) > limit) continue;
    const Date at(dateValueFromJulian(d));
    putFundamentalAt(&at, "EPS", dividend ? v - v * ratio : v * ratio, nullptr);
  }
}

int16_t Security::applySplit(int32_t index, const char* text, int16_t adjustEps) {
  // Empty records are shown while indexes are in use; the earlier setting is kept for the end.
  const int16_t shown = showEmptyRecs(1);
  const int32_t k = lastCloseBefore(index);
  if (k < 0) return 0;
  const int32_t m = k + 1;
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (colon) {
    int64_t a = 0, b = 0;
    // A term of zero or below would wipe or negate every price.
    if (!parseTerm(text, colon, a) || !parseTerm(colon + 1, colon + std::strlen(colon), b) || a <= 0 || b <= 0) {
      showEmptyRecs(shown);
      return 0;
    }
    // Text "2:1" gives 1 / 2 = 0.5: a price of 100 becomes 50 and a volume of 1000 becomes 2000.
    // Text without a colon adjusts nothing, yet the change time is set and the result is 1.
    const float ratio = float(b) / float(a);
    for (int32_t i = 0; i < m; ++i) {
      // A price column can be the close column itself; without the test below it would be scaled
      // twice.
      for (float* col : {openData(), highData(), lowData()})
        if (col != closeData() && col[i] != MISSING_VALUE_FLOAT) col[i] *= ratio;
      if (closeData()[i] != MISSING_VALUE_FLOAT) closeData()[i] *= ratio;
      if (volumeData()[i] != MISSING_VALUE) volumeData()[i] = clampToInt(double(volumeData()[i]) / ratio);
      if (int32_t* oi = openInterestData(); oi && oi[i] != MISSING_VALUE) oi[i] = clampToInt(double(oi[i]) / ratio);
    }
    if (adjustEps) adjustEpsHistory(m, ratio, false);
    clearCdLink();
  }
  // Read before the display setting goes back, since hiding empty records could change what index
  // m refers to.
  const DateValue after = m < recordCount ? dateAt(m) : MISSING_DATE_VALUE;
  showEmptyRecs(shown);
  lastChangeTime = after;
  return 1;
}

// Lowers the prices of the records up to the last close before index by dividend / close, and
// raises open interest to match; volumes stay. With a close of 40 and a dividend of 10 the factor
// is 0.25: a price of 100 becomes 75, and an open interest of 300 becomes 300 / 0.75 = 400.
int16_t Security::applyDividend(int32_t index, float dividend, int16_t adjustEps) {
  if (index > recordCount) return 0;
  const int16_t shown = showEmptyRecs(1);
  const int32_t k = lastCloseBefore(index);
  if (k < 0) return 0;
  const int32_t m = k + 1;
  const float close = closeAt(m - 1);
  // The dividend must lie between 0 and the close, or the prices would fall
  // to zero or below and open interest divide by zero.
  if (!(dividend > 0.0f) || !(dividend < close)) {
    showEmptyRecs(shown);
    return 0;
  }
  const float factor = dividend / close;
  for (int32_t i = 0; i < m; ++i) {
    for (float* col : {openData(), highData(), lowData()})
      if (col != closeData() && col[i] != MISSING_VALUE_FLOAT) col[i] = col[i] - col[i] * factor;
    if (closeData()[i] != MISSING_VALUE_FLOAT) closeData()[i] = closeData()[i] - closeData()[i] * factor;
    if (int32_t* oi = openInterestData(); oi && oi[i] != MISSING_VALUE)
      oi[i] = clampToInt(double(oi[i]) / (1.0 - double(factor)));
  }
  if (adjustEps) adjustEpsHistory(m, factor, true);
  clearCdLink();
  showEmptyRecs(shown);
  return 1;
}

// Works on first to last inclusive, cut to the held records. Division drops the remainder (1000 by
// 3 gives 333); a product beyond the int32_t range stops at its limit.
void Security::adjustVolumes(int32_t first, int32_t last, int32_t factor, int16_t divide) {
  if (divide && factor == 0) return;
  int32_t* v = volumeData();
  for (int32_t i = std::max(first, 0); i <= last && i < recordCount; ++i) {
    if (v[i] == MISSING_VALUE) continue;
    v[i] = divide ? v[i] / factor : clampToInt(double(v[i]) * factor);
  }
}

bool Security::isLiveDaily() const {
  return (period & 1) == 0 && (loadFlags & LOAD_RT_HISTORY) && (loadFlags & LOAD_RT_LIVE) &&
         !(loadFlags & LOAD_RT_NO_UPDATES);
}

// Searches backwards for a close. With closes 10, 11 and a missing one, the result is 11, or 10
// for a live daily security that is not offline. If nothing is found the arguments keep their
// values, so the caller must preset them.
void Security::lastValidClose(int32_t& volume, float& close, Date& date) const {
  bool passOver = isLiveDaily() && offline != 1;
  for (int32_t i = recordCount - 1; i >= 0; --i) {
    if (closeAt(i) == MISSING_VALUE_FLOAT) continue;
    if (passOver) {
      passOver = false;  // the live partial record of today
      continue;
    }
    volume = volumeAt(i) == MISSING_VALUE ? 0 : volumeAt(i);
    close = closeAt(i);
    date.value = dateValueFromJulian(dateAt(i));
    return;
  }
}

// ---- references -----------------------------------------------------------------------

namespace {

std::string shortened(std::string path, const VPathString* base) {
  if (base && !base->isEmpty()) {
    std::string rest;
    if (secdb::pathBelow(path, base->view(), &rest)) return rest;
  }
  return path;
}

}  // namespace

// A security with a file is written as formatKind - 1 and its path: kind 1 with A.SEC directly
// below base gives "0 A.SEC". Without a file the symbol is written through writeSymbolReference.
int16_t Security::writeReference(VString& out, const VPathString* base) const {
  if (filePath.isEmpty()) return writeSymbolReference(out, symbol.gets(), appSecurityList, base);
  out.puts(std::to_string(formatKind - 1) + " " + shortened(filePath.str(), base));
  return 1;
}

int16_t writeSymbolReference(VString& out, const char* symbol, SecurityList* list, const VPathString* base) {
  const std::string sym = symbol ? symbol : "";
  if (!list) list = appSecurityList;
  if (list && !sym.empty()) {
    // The group is detached for the search and attached again afterwards. The file name must be
    // fetched in between, because at is an index into the list as it stands without the group.
    SecurityGroup* group = list->detachGroup();
    auto find = [&](const char* s) -> int32_t {
      // The look-up's answer counts only if the entry's symbol is exactly s.
      const int32_t at = list->indexOfSymbol(s, 0);
      const SecurityListItem* e = list->itemAt(at);
      return e && e->symbolText() == s ? at : -1;
    };
    int32_t at = find(sym.c_str());
    if (at < 0) {
      // Second try, under the symbol that the symbol map gives for this one.
      const std::string mapped = appSymbolMap.RT2DL(sym.c_str());
      if (mapped != sym) at = find(mapped.c_str());
    }
    std::string file;
    if (at >= 0) file = list->filename(at);
    const VPathString ownBase = list->directory();
    const int16_t kind = list->formatKind();
    list->attachGroup(group);
    if (at >= 0) {
      out.puts(std::to_string(kind - 1) + " " + shortened(file, base ? base : &ownBase));
      return 1;
    }
  }
  // No list, no symbol or no matching entry: the reference keeps the bare symbol behind "~ ".
  out.puts("~ " + sym);
  return 1;
}
