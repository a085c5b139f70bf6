#include "download/collection/requests.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <strings.h>

#include "calendar/datevalue.h"
#include "rt/symbolmap.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"

namespace collection {

namespace {

// The list keeps its dates at noon of their day, so their day is read
// without a zone; the collection date is brought to the same form first.
// Values count seconds from a midnight: the day number is a division away
// (the values of the older Julian form are day numbers already).
int32_t julianOf(const Date& d) {
  static const int64_t offset =
      int64_t(julianDay(1, 1, 2000)) - int64_t(dateValueAtNoon(1, 1, 2000)) / SECONDS_PER_DAY;
  if (d.value < 3000000) return static_cast<int32_t>(d.value);
  return static_cast<int32_t>(int64_t(d.value) / SECONDS_PER_DAY + offset);
}

// Days compare as their day numbers.
int32_t dayKey(const Date& d) { return julianOf(d); }

// Noon of the local day of a moment.
Date noonOf(const Date& moment) {
  int month = 0, day = 0, year = 0;
  moment.getDate(month, day, year, ZONE_MACHINE);
  Date d(dateValueAtNoon(month, day, year));
  return d;
}

bool sameDate(const Date& a, const Date& b) { return !(a < b) && !(b < a); }

bool isChecked(SecurityList& list, int32_t i, const SecurityGroup& checked) {
  return checked.contains(static_cast<int32_t>(list.securityId(i))) != 0;
}

bool emptySymbol(SecurityList& list, int32_t i) {
  const char* s = list.getSecSymbol(i);
  return !s || !*s;
}

// The symbol as a request carries it: at most 31 characters.
std::string cutSymbol(const char* s) {
  std::string out = s ? s : "";
  if (out.size() > 31) out.resize(31);
  return out;
}

}  // namespace

MaintSwitches& maintSwitches() {
  static MaintSwitches switches;
  return switches;
}

DownloadRequest makeRequest(SecurityList& list, int32_t index, const Date& from, const Date& to,
                            const Date& fundHistory, const Date& fundCurrent, int32_t flags) {
  DownloadRequest r{};
  r.index = static_cast<int16_t>(index);
  const char* symbol = list.getSecSymbol(index);
  // Most users map nothing: then the symbol is its own download symbol.
  session::copyText(r.symbol, sizeof r.symbol, appSymbolMap.GetCount() ? appSymbolMap.RT2DL(symbol) : symbol);
  r.typeLetter = static_cast<int32_t>(static_cast<signed char>(list.securityTypeAt(index)));
  r.six = 6;
  r.firstDay = julianOf(from);
  r.lastDay = julianOf(to);
  r.firstHistoryDay = julianOf(fundHistory);
  r.firstCurrentDay = julianOf(fundCurrent);
  r.period = static_cast<char>(list.period(index));
  r.collectFlags = list.formatKind() == kNativeFormat ? flags : (flags & ~0x04);
  return r;
}

RequestList buildCollectionRequests(SecurityList& list, const SecurityGroup& checked, const Date& toDay,
                                    const ServiceTerms& terms, bool recollect, int32_t collectMode) {
  const MaintSwitches& sw = maintSwitches();
  const Date to = noonOf(toDay);
  const int32_t limit = (terms.limit > 0 && (collectMode & 0x01)) ? terms.limit : kNoLimit;
  RequestList out;
  out.requests.reserve(checked.count());
  const int32_t n = list.count();
  for (int32_t i = 0; i < n; ++i) {
    if (!isChecked(list, i, checked)) continue;
    // The accessors' shared Dates are read in place; a request copies them.
    Date* last = list.endDate(i);
    if (!sw.ignoreDayLimit && terms.countUnits) out.total += *last < to ? last->periodUnitsBetween(to, list.period(i), ZONE_MACHINE) : 1;
    if (out.total > limit || emptySymbol(list, i)) continue;
    const Date* first = sw.recollectPrices ? list.beginDate(i) : last;
    const Date* fundHistory = sw.recollectFundamentals ? list.beginDate(i) : list.fundamentalHistoryDate(i);
    const Date* fundCurrent = sw.recollectFundamentals ? list.beginDate(i) : list.fundamentalsDate(i);
    const bool take = (sameDate(*first, to) && recollect) || *first < to ||
                      (terms.fundamentals && (*fundHistory < to || *fundCurrent < to));
    if (!take) continue;
    Date from = *first;
    if (from < to) from.addDays(1);
    out.requests.push_back(makeRequest(list, i, from, to, *fundHistory, *fundCurrent, collectMode));
    out.next = i + 1;
  }
  return out;
}

RequestList buildEventPass(SecurityList& list, const SecurityGroup& checked, int32_t start, const Date& now,
                           const ServiceTerms& terms, int32_t downloadFlags) {
  const MaintSwitches& sw = maintSwitches();
  const Date today = noonOf(now);
  const int32_t limit = (terms.limit > 0 && (downloadFlags & 0x01)) ? terms.limit : kNoLimit;
  int32_t flags = downloadFlags;
  if (list.formatKind() == kNativeFormat) {
    if (flags & 0x01) flags |= 0x04;
  } else {
    flags &= ~0x04;
  }
  RequestList out;
  out.requests.reserve(checked.count());
  const int32_t todayKey = dayKey(today);
  const int32_t n = list.count();
  for (int32_t i = std::max(start, 0); i < n; ++i) {
    if (!isChecked(list, i, checked) || emptySymbol(list, i)) continue;
    Date last = sw.recollectPrices ? *list.beginDate(i) : *list.endDate(i);
    const int32_t lastKey = dayKey(last);
    if (lastKey > todayKey) continue;
    Date counter = last;
    int32_t units = counter.periodUnitsBetween(today, list.period(i), ZONE_MACHINE);
    if (units == 0 && lastKey == todayKey) units = 1;
    if (!sw.ignoreDayLimit && terms.countUnits) {
      out.total += units;
      if (out.total > limit) continue;
    }
    if (todayKey > lastKey) last.addDays(1);
    Date fundHistory = *list.fundamentalHistoryDate(i);
    Date fundCurrent = *list.fundamentalsDate(i);
    if (sw.recollectFundamentals) fundHistory = fundCurrent = *list.beginDate(i);
    out.requests.push_back(makeRequest(list, i, last, today, fundHistory, fundCurrent, flags));
    out.next = i + 1;
  }
  return out;
}

bool anyCheckedLastOn(SecurityList& list, const SecurityGroup& checked, const Date& day) {
  const int32_t key = dayKey(noonOf(day));
  for (int32_t i = 0, n = list.count(); i < n; ++i)
    if (isChecked(list, i, checked) && dayKey(*list.endDate(i)) == key) return true;
  return false;
}

std::string firstDuplicateOf(const std::vector<std::string>& symbols) {
  // Sorting finds a duplicate in n log n; of several, the pairwise compare
  // reports the one whose first member comes first, and the second member
  // is its first later equal: the smallest index of an equal run that has
  // one.
  std::vector<uint32_t> order(symbols.size());
  std::iota(order.begin(), order.end(), 0u);
  auto less = [&](uint32_t a, uint32_t b) {
    const int c = strcasecmp(symbols[a].c_str(), symbols[b].c_str());
    return c < 0 || (c == 0 && a < b);
  };
  std::sort(order.begin(), order.end(), less);
  uint32_t best = UINT32_MAX;
  for (size_t k = 1; k < order.size(); ++k) {
    const std::string& a = symbols[order[k - 1]];
    if (a.empty() || strcasecmp(a.c_str(), symbols[order[k]].c_str()) != 0) continue;
    // order[k-1] is the first of its run when the one before differs.
    if (k >= 2 && strcasecmp(symbols[order[k - 2]].c_str(), a.c_str()) == 0) continue;
    best = std::min(best, order[k - 1]);
  }
  return best == UINT32_MAX ? std::string() : symbols[best];
}

std::string firstDuplicateSymbol(SecurityList& list, const SecurityGroup& checked) {
  const int32_t n = list.count();
  if (list.formatKind() == kNativeFormat) {
    std::string previous;
    bool have = false;
    for (int32_t i = 0; i < n; ++i) {
      if (!isChecked(list, i, checked)) continue;
      const std::string s = list.getSecSymbol(i) ? list.getSecSymbol(i) : "";
      if (have && !s.empty() && strcasecmp(s.c_str(), previous.c_str()) == 0) return s;
      previous = s;
      have = true;
    }
    return {};
  }
  std::vector<std::string> symbols;
  for (int32_t i = 0; i < n; ++i)
    if (isChecked(list, i, checked) && !emptySymbol(list, i)) symbols.push_back(cutSymbol(list.getSecSymbol(i)));
  return firstDuplicateOf(symbols);
}

}  // namespace collection
