// Where a date lies among a security's records, and period arithmetic in
// the security's own period: calendar periods, session bars for minute
// bars, record positions for tick bars and while empty records are kept
// out.
#include <algorithm>
#include <limits>

#include "rt/session/sessioninfo.h"
#include "secdb/security.h"

namespace {

DateValue conv(DateValue v) { return dateValueFromJulian(v); }

// Dates ordered by converted value, then by sequence.
bool earlier(const Date& a, const Date& b) {
  const DateValue x = conv(a.value), y = conv(b.value);
  return x < y || (x == y && a.sequence < b.sequence);
}

// Position sums are made in 64 bits and saturate here, so a far-off date cannot wrap round to the
// other end.
int32_t clampToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Steers the search in indexOfDate: 0 when record i is the nearest to key, negative when the
// answer lies before i, positive when it lies after. With records at 10 and 20, key 14 gives -1 at
// 20 (6 away against 4) and 0 at 10. Key 15 is a tie that either record accepts, so the one probed
// first wins.
int Security::compareNearestDate(DateValue key, int32_t i) const {
  const int64_t k = conv(key), e = conv(dateAt(i));
  if (k < e) {
    if (i <= 0) return -1;
    const int64_t p = conv(dateAt(i - 1));
    if (k <= p || e - k > k - p) return -1;
    return 0;
  }
  if (k > e) {
    if (i + 1 >= recordCount) return 1;
    const int64_t n = conv(dateAt(i + 1));
    if (k >= n || k - e > n - k) return 1;
    return 0;
  }
  return 0;
}

// Gives the record for a date, or -1 when the date is outside the records, which positionOf takes
// as the sign to use virtualIndex. The date is a copy, so the adjustments below do not reach the
// caller.
int32_t Security::indexOfDate(Date d) const {
  // The count is held to the allocated slots, and a negative recordCount counts as none.
  const int32_t count = std::min<int64_t>(std::max(recordCount, 0), capacity_);
  if (count <= 0 || !dateStorage()) return -1;
  d.value = conv(d.value);
  const bool minuteBars = period == PERIOD_INTRADAY && barLength < 0;
  // Minute bars are stamped at their last second: a key inside the first
  // bar lies before the first stamp and still belongs to it.
  if ((!minuteBars && earlier(d, startDate_)) || earlier(endDate_, d)) return -1;

  if (period == PERIOD_WEEKLY) {
    // All dates of one week become the same key, so a midweek date finds the weekly record.
    d.setToLastTradingDayOfWeek(TradingDayMask(storedPeriod), ZONE_OWN);
  } else if (minuteBars) {
    d.setToLastSecondOfPeriod(barLength, sessionRecord(), holidayList(), barZone);
    if (earlier(d, startDate_)) return -1;
    // The shift comes after the check above, which has to compare the unshifted last second with
    // the first record.
    d.value += 1;
  }

  const DateValue key = d.value;
  const DateValue first = conv(startDate_.value), last = conv(endDate_.value);
  // Keys at or beyond either end are settled here, where the sequence decides between equal dates;
  // the search below compares date values only.
  if (key < first || (key == first && d.sequence <= startDate_.sequence)) return 0;
  if (last < key || (last == key && endDate_.sequence <= d.sequence)) return count - 1;

  int32_t lo = 0, hi = count - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = compareNearestDate(key, mid);
    if (c == 0) {
      found = mid;
      break;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (found < 0) return -1;

  if (storedPeriod == PERIOD_INTRADAY && barLength >= 1) {
    // The wanted ordinal within the second, kept inside that second's run.
    const DateValue second = conv(dateAt(found));
    // The search may stop at any record of a second, so the run is widened both ways before
    // counting from its start. For a run at 5 to 8, sequence 2 gives 7, sequence 9 gives 8 and a
    // negative one gives 5.
    int32_t runStart = found;
    while (runStart > 0 && conv(dateAt(runStart - 1)) == second) --runStart;
    int32_t runEnd = found;
    while (runEnd + 1 < count && conv(dateAt(runEnd + 1)) == second) ++runEnd;
    found = std::clamp<int32_t>(runStart + std::max<int16_t>(d.sequence, 0), runStart, runEnd);
  }
  return found;
}

void Security::tieOrdinal(Date& d, int32_t i) const { d.sequence = int16_t(ordinalOf(i)); }

// Tick records also get their ordinal, because several can share a second and indexOfDate needs
// the sequence to tell them apart.
Date Security::recordDate(int32_t i) const {
  Date r(dateAt(i));
  r.zone = barZone;
  if (storedPeriod == PERIOD_INTRADAY && barLength > 0) tieOrdinal(r, i);
  return r;
}

// The period is settled first because the default zone depends on it: only intraday periods take
// barZone.
void Security::resolveDefaults(PeriodCode& p, TimeZoneCode& zone) const {
  if (p == 0) p = PeriodCode(period);
  if (zone == ZONE_OWN) zone = p == PERIOD_INTRADAY ? barZone : ZONE_NONE;
}

int32_t Security::positionOf(const Date& d, PeriodCode p, TimeZoneCode zone) const {
  const int32_t i = indexOfDate(d);
  return i >= 0 ? i : virtualIndex(d, p, zone);
}

// Counts from b to a. By position, a at 7 and b at 3 give 4, and the result is negative when a is
// the earlier one.
int32_t Security::periodsBetween(const Date& a, const Date& b, PeriodCode p, TimeZoneCode zone) const {
  resolveDefaults(p, zone);
  if (!skipEmpty && p != PERIOD_INTRADAY) {
    Date from(b);
    return from.periodUnitsBetween(a, p, zone);
  }
  if (!skipEmpty && p == PERIOD_INTRADAY && barLength < 1) {
    Date from(b);
    return from.periodsBetween(a, barLength, sessionRecord(), holidayList(), zone);
  }
  return clampToInt32(int64_t(positionOf(a, p, zone)) - positionOf(b, p, zone));
}

void Security::addPeriods(Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) const {
  resolveDefaults(p, zone);
  if (!skipEmpty && p != PERIOD_INTRADAY) {
    d.addPeriodUnits(n, p, zone);
    return;
  }
  if (!skipEmpty && p == PERIOD_INTRADAY && barLength < 1) {
    d.addPeriods(n, PERIOD_INTRADAY, barLength, sessionRecord(), holidayList(), zone);
    return;
  }
  // The move is made in record positions, which run on past both ends. With 10 records, position 8
  // plus 3 is 11, and dateForIndex puts that two periods after the last record.
  const int64_t j = int64_t(positionOf(d, p, zone)) + n;
  if (j < 0 || j >= recordCount) {
    d = dateForIndex(clampToInt32(j), p, zone);
    d.sequence = 0;
  } else {
    // A position inside the records takes the stored date and its ordinal, whereas a date made up
    // beyond the ends has no ties and gets sequence 0.
    d.value = conv(dateAt(int32_t(j)));
    d.zone = zone;
    d.sequence = int16_t(ordinalOf(int32_t(j)));
  }
}

void Security::subPeriods(Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) const {
  resolveDefaults(p, zone);
  if (!skipEmpty && p != PERIOD_INTRADAY) {
    d.subPeriodUnits(n, p, zone);
    return;
  }
  if (!skipEmpty && p == PERIOD_INTRADAY && barLength < 1) {
    d.subPeriods(n, PERIOD_INTRADAY, barLength, sessionRecord(), holidayList(), zone);
    return;
  }
  // The lowest int32_t has no positive counterpart, so it is replaced by the highest value before
  // the sign is turned.
  addPeriods(d, n == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -n, p, zone);
}

// Numbers dates as if the records went on beyond both ends: from recordCount upwards after the
// last one, and 0 for a date within the range or when there are no records. dateForIndex does the
// reverse, so the two must keep the same offsets.
int32_t Security::virtualIndex(const Date& d, PeriodCode p, TimeZoneCode zone) const {
  resolveDefaults(p, zone);
  if (recordCount <= 0) return 0;
  const int32_t count = recordCount;
  const bool ticks = p == PERIOD_INTRADAY && barLength > 0;
  const bool minutes = p == PERIOD_INTRADAY && !ticks;
  const DateValue v = conv(d.value);
  const DateValue first = conv(dateAt(0)), last = conv(dateAt(count - 1));
  if (v < first) {
    if (ticks) return clampToInt32(int64_t(v) - int64_t(dateAt(0)));
    Date f(dateAt(0));
    f.zone = d.zone;
    if (minutes) return f.periodsBetween(d, barLength, sessionRecord(), holidayList(), zone);
    return f.periodUnitsBetween(d, p, zone);
  }
  if (v <= last) return 0;
  // One unit after the last tick is position count: with 10 records, last + 1 gives 1 - 1 + 10 =
  // 10.
  if (ticks) return clampToInt32(int64_t(v) - int64_t(last) - 1 + count);
  Date l(dateAt(count - 1));
  l.zone = d.zone;
  if (minutes) return clampToInt32(int64_t(count) - 1 + l.periodsBetween(d, barLength, sessionRecord(), holidayList(), zone));
  return clampToInt32(int64_t(count) - 1 + l.periodUnitsBetween(d, p, zone));
}

// Only positions outside the records are turned into dates. One inside them, or an empty security,
// yields date value 0 in the given zone, so addPeriods reads stored records itself.
Date Security::dateForIndex(int32_t j, PeriodCode p, TimeZoneCode zone) const {
  resolveDefaults(p, zone);
  const int32_t count = recordCount;
  const bool ticks = p == PERIOD_INTRADAY && barLength > 0;
  const bool minutes = p == PERIOD_INTRADAY && !ticks;
  Date r{DateValue(0)};
  if (count > 0 && j < 0) {
    if (ticks) {
      // Worked out in 64 bits and stopped at 0; the branch for later ticks stops at
      // LAST_DATE_VALUE in the same way.
      const int64_t v = int64_t(dateAt(0)) + j;
      r = Date(DateValue(std::max<int64_t>(v, 0)));
    } else {
      r = Date(dateAt(0));
      r.zone = zone;
      if (minutes)
        r.addPeriods(j, PERIOD_INTRADAY, barLength, sessionRecord(), holidayList(), zone);
      else
        r.subPeriodUnits(j == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -j, p,
                         zone);
    }
  } else if (count > 0 && j >= count) {
    // Position count is one step past the last record: with 10 records, 10 gives 1 and 11 gives 2.
    const int32_t steps = j - count + 1;
    if (ticks) {
      const int64_t v = int64_t(conv(dateAt(count - 1))) + steps;
      r = Date(DateValue(std::min<int64_t>(v, LAST_DATE_VALUE)));
    } else {
      r = Date(dateAt(count - 1));
      r.zone = zone;
      if (minutes)
        r.addPeriods(steps, PERIOD_INTRADAY, barLength, sessionRecord(), holidayList(), zone);
      else
        r.addPeriodUnits(steps, p, zone);
    }
  }
  r.zone = zone;
  return r;
}
