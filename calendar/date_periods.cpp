// Steps of whole days, weeks, months and years, and trading days.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "calendar/datemodule.h"
#include "calendar/datetext.h"
#include "calendar/tradingmask.h"

namespace {

// Returns true when the mask names no trading day, after setting the error text. Callers then
// return false with the Date unchanged. addTradingDays relies on this before it divides by the
// number of trading days in a week.
bool refuseEmptyMask(TradingDayMask mask) {
  if (tradingDaysPerWeek(mask) != 0) return false;
  setDateError(DATE_TEXT_NO_TRADING_DAYS);
  return true;
}

// Weekdays run from 1 to 7 and 7 is followed by 1, so a search may start on an arbitrary day and
// wrap round the week.
int nextWeekday(int w) { return w == 7 ? 1 : w + 1; }

// Years far outside the range of a DateValue never reach the conversion.
constexpr int64_t kLastYear = 2100;
// The bounds are inclusive and 64-bit, so addYears can test the sum of a year and a 32-bit step
// before it narrows it to int.
constexpr int64_t kFirstYear = 1800;
bool yearInRange(int64_t year) { return year >= kFirstYear && year <= kLastYear; }

}  // namespace

// --- primitive moves ---------------------------------------------------------

void Date::shift(int64_t seconds) {
  if (value < 2) return;  // unset and invalid Dates do not move
  // The start is brought to seconds before the addition, and the sum is formed in 64 bits, so even
  // INT32_MAX weeks cannot wrap before the clamp sees them.
  const int64_t base = dateValueFromJulian(value);
  bool overflow = false;
  value = dateconv::clampToDateValue(base + seconds, &overflow);
  if (overflow) valid = 0;
}

// Restores the local hour read before a move. If 09:00 plus 86400 seconds reads 10:00 because the
// clocks went forward, hourBefore is after - 1 and an hour is taken off. The pairs 0/23 and 23/0
// are the same one-hour difference seen across midnight. Differences of more than an hour are left
// alone.
void Date::correctDaylight(int hourBefore, TimeZoneCode resolved) {
  if (resolved == ZONE_NONE || value < FIRST_SECONDS_VALUE) return;
  const int after = hour(resolved);
  if (after == hourBefore) return;
  if (hourBefore == after + 1)
    shift(3600);
  else if (hourBefore == after - 1)
    shift(-3600);
  else if (hourBefore == 0 && after == 23)
    shift(3600);
  else if (hourBefore == 23 && after == 0)
    shift(-3600);
}

void Date::stepDays(int32_t n, TimeZoneCode resolved) {
  // The hour has to be read before the shift, since it is what correctDaylight compares the new
  // local hour with.
  const int h = hour(resolved);
  shift(static_cast<int64_t>(n) * SECONDS_PER_DAY);
  correctDaylight(h, resolved);
}

// Without a zone there is no local hour to keep, so a day is exactly 86400 seconds. With one,
// stepDays keeps the local hour over a daylight-saving change.
void Date::addDays(int32_t n) {
  const TimeZoneCode own = resolvedZone(ZONE_OWN);
  if (own == ZONE_NONE)
    shift(static_cast<int64_t>(n) * SECONDS_PER_DAY);
  else
    stepDays(n, own);
}

// Minutes are elapsed time, so no daylight correction follows and the local clock may jump along
// with the change.
void Date::addMinutes(int32_t n) { shift(static_cast<int64_t>(n) * 60); }

void Date::addWeeks(int32_t n, TimeZoneCode zoneCode) {
  const TimeZoneCode z = resolvedZone(zoneCode);
  const int h = hour(z);
  shift(static_cast<int64_t>(n) * SECONDS_PER_WEEK);
  // Without a zone the week is plain seconds, and both the hour correction and the reset of
  // sequence are skipped.
  if (z != ZONE_NONE) {
    correctDaylight(h, z);
    sequence = 0;
  }
}

void Date::addMonths(int32_t n, TimeZoneCode zoneCode) {
  if (n == 0) return;
  // Whole years go first, then the rest month by month: 14 is one year and two single months, -14
  // is one year back and two months back. If the year step leaves the value below 2, the single
  // steps return at once.
  if (n / 12 != 0) addYears(n / 12, zoneCode);
  const int single = std::abs(n % 12);
  // The day is read anew in each step, so a day that was lowered stays lowered: 31 January plus 2
  // goes through 28 February to 28 March in a common year.
  for (int i = 0; i < single; ++i) {
    if (n > 0)
      addOneMonth(zoneCode);
    else
      subOneMonth(zoneCode);
  }
}

void Date::addYears(int32_t n, TimeZoneCode zoneCode) {
  if (value < 2 || n == 0) return;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  const int64_t year = static_cast<int64_t>(y) + n;
  // Cleared before the range test, so sequence is reset whether the year is accepted or refused.
  sequence = 0;
  if (!yearInRange(year)) {
    value = DATE_INVALID;
    // Both ends make the value DATE_INVALID, but the error text and the cleared valid flag belong
    // to the upper end. Below the range, subPeriodUnits turns the result into 0 when it stepped
    // back.
    if (year > kLastYear) {
      valid = 0;
      setDateError(DATE_TEXT_OUT_OF_RANGE);
    }
    return;
  }
  // The narrowing cannot lose anything after the range test. The day is then lowered until it
  // exists: 29 February 2024 plus one year becomes 28 February 2025, plus four years it stays the
  // 29th.
  y = static_cast<int>(year);
  while (d > 1 && !isValidDay(m, d, y)) --d;
  bool overflow = false;
  value = dateconv::valueFromLocalFields(m, d, y, h, mi, s, z, &cache_, &overflow);
  if (overflow) valid = 0;
}

void Date::addOneMonth(TimeZoneCode zoneCode) {
  if (value < 2) return;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  // December rolls over into January of the next year before the day is fitted, because the length
  // of February depends on the year. 31 January ends on 28 or 29 February.
  if (++m > 12) {
    m = 1;
    ++y;
  }
  while (d > 1 && !isValidDay(m, d, y)) --d;
  bool overflow = false;
  value = dateconv::valueFromLocalFields(m, d, y, h, mi, s, z, &cache_, &overflow);
  if (overflow) valid = 0;
}

void Date::subOneMonth(TimeZoneCode zoneCode) {
  if (value < 2) return;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  // January rolls back into December of the year before, again ahead of the day fitting. 31 March
  // ends on 28 or 29 February.
  if (--m < 1) {
    m = 12;
    --y;
  }
  while (d > 1 && !isValidDay(m, d, y)) --d;
  value = dateconv::valueFromLocalFields(m, d, y, h, mi, s, z, &cache_);
}

void Date::setMonthToDecember(TimeZoneCode zoneCode) {
  if (value < 2) return;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  bool overflow = false;
  // The day needs no lowering as in addOneMonth, because December has 31 days.
  value = dateconv::valueFromLocalFields(12, d, y, h, mi, s, z, &cache_, &overflow);
  if (overflow) valid = 0;
}

// --- periods -----------------------------------------------------------------

bool Date::addPeriodUnits(int32_t n, PeriodCode period, TimeZoneCode zoneCode) {
  switch (period) {
    case PERIOD_MONTHLY: addMonths(n, zoneCode); return true;
    case PERIOD_WEEKLY: addWeeks(n, zoneCode); return true;
    case PERIOD_YEARLY: addYears(n, zoneCode); return true;
    default:
      // An even code is itself a trading-day mask and is passed on as one. This is also the one
      // branch that can return false, namely for an empty mask.
      if ((period & 1) == 0) return addTradingDays(n, period, zoneCode);
      return true;  // 'I' and 'U' step nothing here
  }
}

bool Date::subPeriodUnits(int32_t n, PeriodCode period, TimeZoneCode zoneCode) {
  if (value == 0 || value == 1) return true;
  const DateValue start = value;
  // INT32_MIN has no positive counterpart in 32 bits, so INT32_MAX stands in for it, one unit
  // short.
  const bool ok = addPeriodUnits(n == INT32_MIN ? INT32_MAX : -n, period, zoneCode);
  // A step below the first moment gives 0 (unset), never a wrapped value.
  if (n > 0 && (value > start || value < FIRST_SECONDS_VALUE)) value = 0;
  return ok;
}

bool Date::isTradingDay(TradingDayMask mask, TimeZoneCode zoneCode) const {
  return maskTrades(mask, dayOfWeek(zoneCode));
}

TradingDayMask Date::addWeekdayToMask(TradingDayMask mask, DateValue v, TimeZoneCode zoneCode) const {
  if (mask & 0x01) mask = MASK_WEEKDAYS;
  const Date d(v);
  // The weekday is that of v. This Date only serves to resolve the zone.
  switch (d.dayOfWeek(resolvedZone(zoneCode))) {
    case 1: return static_cast<TradingDayMask>(mask | 0x40);
    case 2: return static_cast<TradingDayMask>(mask & ~0x20);
    case 3: return static_cast<TradingDayMask>(mask & ~0x10);
    case 4: return static_cast<TradingDayMask>(mask & ~0x08);
    case 5: return static_cast<TradingDayMask>(mask | 0x04);
    case 6: return static_cast<TradingDayMask>(mask | 0x02);
    default: return static_cast<TradingDayMask>(mask | 0x80);
  }
}

bool Date::addTradingDays(int32_t n, TradingDayMask mask, TimeZoneCode zoneCode) {
  if (n == 0) return true;
  if (refuseEmptyMask(mask)) return false;
  if (value < 2) return true;
  const TimeZoneCode z = resolvedZone(zoneCode);
  // Seven days in a row hold k trading days whatever the first weekday, so n / k whole weeks can
  // be jumped. With Monday to Friday and n = 12 that is two weeks, and 2 days remain for the loop.
  const int k = tradingDaysPerWeek(mask);
  // A step from midnight must not slip into the wrong day.
  const int h = hour(z);
  // 00:30 becomes 01:30 and 23:30 becomes 22:30 while stepping, so an hour gained or lost on the
  // way leaves the local day, and thus the weekday test, unchanged.
  const int pre = h == 0 ? 3600 : h == 23 ? -3600 : 0;
  shift(pre);
  shift(static_cast<int64_t>(n / k) * SECONDS_PER_WEEK);
  // The remainder has the sign of n, so taking off dir brings it to zero in both directions. From
  // a Friday with r = 2, Saturday and Sunday pass uncounted, Monday leaves 1 and Tuesday 0.
  int r = n % k;
  const int dir = n > 0 ? 1 : -1;
  while (r != 0 && value >= FIRST_SECONDS_VALUE) {
    shift(static_cast<int64_t>(dir) * SECONDS_PER_DAY);
    if (isTradingDay(mask, z)) r -= dir;
  }
  shift(-pre);
  // Has to follow the undoing of pre, because h was read before that shift.
  correctDaylight(h, z);
  return true;
}

// Counts the trading days from this Date's day up to, but without, the other's day, negative when
// the other is earlier. With Monday to Friday, Friday to the next Monday gives 1 and Monday back
// to that Friday gives -1. Both days are read in this Date's zone, and the work is done on copies.
int32_t Date::tradingDaysBetween(const Date& other, TradingDayMask mask, TimeZoneCode zoneCode) {
  if (value == other.value) return 0;
  const TimeZoneCode z = resolvedZone(zoneCode);
  // Both at noon of their local days.
  Date a(*this), b(other);
  int m, d, y;
  a.getDate(m, d, y, z);
  a.setDateTime(d, m, y, 12, 0, 0, z);
  b.getDate(m, d, y, z);
  b.setDateTime(d, m, y, 12, 0, 0, z);
  if (a.value < FIRST_SECONDS_VALUE || b.value < FIRST_SECONDS_VALUE) return 0;
  const int64_t diff = static_cast<int64_t>(b.value) - a.value;
  // Noon to noon across a daylight-saving change is 23 or 25 hours.
  const int64_t days = diff >= 0 ? (diff + SECONDS_PER_DAY / 2) / SECONDS_PER_DAY
                                 : -((-diff + SECONDS_PER_DAY / 2) / SECONDS_PER_DAY);
  // Division truncates toward zero, so -10 days is -1 week and 3 days back. At most six days are
  // left for the loop, well inside its guard.
  const int64_t weeks = days / 7;
  int64_t pos = a.value + weeks * SECONDS_PER_WEEK;
  int64_t count = weeks * tradingDaysPerWeek(mask);
  const bool forward = days >= 1;
  const int64_t target = b.value;
  for (int guard = 0; guard < 16; ++guard) {
    const int64_t rest = forward ? target - pos : pos - target;
    // pos moves in steps of 86400 seconds while the target is local noon, so the two may miss each
    // other by an hour. A rest of up to 3600 seconds therefore counts as arrived.
    if (rest < 3601) break;
    a.value = static_cast<DateValue>(pos);
    if (a.isTradingDay(mask, z)) count += forward ? 1 : -1;
    pos += forward ? SECONDS_PER_DAY : -SECONDS_PER_DAY;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
}

int32_t Date::periodUnitsBetween(const Date& other, PeriodCode period, TimeZoneCode zoneCode) {
  if (value == other.value) return 0;
  if ((period & 1) == 0) return tradingDaysBetween(other, period, zoneCode);
  const TimeZoneCode z = resolvedZone(zoneCode);
  const DateValue a = dateValueFromJulian(value), b = dateValueFromJulian(other.value);
  switch (period) {
    case PERIOD_MONTHLY:
    case PERIOD_YEARLY: {
      const int sign = b > a ? 1 : -1;
      const DateValue later = std::max(a, b);
      Date t(std::min(a, b));
      int32_t count = 0;
      // Steps from the earlier moment until the later one is reached or passed, so a begun unit
      // counts in full: 15 January to 15 March is 2 months, to 20 March it is 3.
      while (t.value < later) {
        ++count;
        const DateValue before = t.value;
        if (period == PERIOD_MONTHLY)
          t.addOneMonth(z);
        else
          t.addYears(1, z);
        if (t.value <= before) break;  // the end of the range: counted as passed
      }
      return sign * count;
    }
    case PERIOD_WEEKLY: {
      int64_t diff = static_cast<int64_t>(b) - a;
      if (z != ZONE_NONE) {
        // Seven local days across the start of daylight time last 167 hours, which would truncate
        // to 0 weeks. The second offset is then the smaller one, and the added 3600 seconds make
        // it 168 hours, or 1 week. Unlike months, begun weeks do not count: 13 days give 1.
        const int64_t offA = a - dateconv::localSeconds(a, z, &cache_);
        const int64_t offB = b - dateconv::localSeconds(b, z, &cache_);
        if (offA != offB) diff += offB < offA ? 3600 : -3600;
      }
      return static_cast<int32_t>(diff / SECONDS_PER_DAY / 7);
    }
    default: return 0;
  }
}

// --- moves within a period ---------------------------------------------------

namespace {
// Needs v at or above FIRST_SECONDS_VALUE, which both callers test first, since days are counted
// from that moment.
DateValue noonOfUtcDay(DateValue v) {
  const DateValue day = (v - FIRST_SECONDS_VALUE) / SECONDS_PER_DAY;
  return FIRST_SECONDS_VALUE + day * SECONDS_PER_DAY + SECONDS_PER_DAY / 2;
}
}  // namespace

void Date::setToFirstDayOfMonth(TimeZoneCode zoneCode) {
  if (value < 2) return;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  value = dateconv::valueFromLocalFields(m, 1, y, h, mi, s, z, &cache_);
  // The time of day is given up here: a value not already at noon UTC is put at noon of the UTC
  // day it lies in.
  if (value >= FIRST_SECONDS_VALUE && (value - FIRST_SECONDS_VALUE) % SECONDS_PER_DAY != SECONDS_PER_DAY / 2)
    value = noonOfUtcDay(value);
  sequence = 0;
}

void Date::setToFirstDayOfYear(TimeZoneCode zoneCode) {
  if (value < 2) return;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  // The fields give 1 January at the old local time. The same noon step as in setToFirstDayOfMonth
  // then replaces that time.
  value = dateconv::valueFromLocalFields(1, 1, y, h, mi, s, z, &cache_);
  if (value >= FIRST_SECONDS_VALUE && (value - FIRST_SECONDS_VALUE) % SECONDS_PER_DAY != SECONDS_PER_DAY / 2)
    value = noonOfUtcDay(value);
  sequence = 0;
}

bool Date::setToLastTradingDayOfPeriod(PeriodCode period, TradingDayMask mask, TimeZoneCode zoneCode) {
  switch (period) {
    case PERIOD_MONTHLY: return setToLastTradingDayOfMonth(mask, zoneCode);
    case PERIOD_WEEKLY: return setToLastTradingDayOfWeek(mask, zoneCode);
    case PERIOD_YEARLY: return setToLastTradingDayOfYear(mask, zoneCode);
    // Other period codes leave the Date as it is and count as success, and the mask is not looked
    // at.
    default: return true;
  }
}

bool Date::setToLastTradingDayOfMonth(TradingDayMask mask, TimeZoneCode zoneCode) {
  if (refuseEmptyMask(mask)) return false;
  if (value < 2) return true;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  value = dateconv::valueFromLocalFields(m, daysInMonth(m, y), y, h, mi, s, z, &cache_);
  // A mask that is not empty has a trading day within seven days, so the guard is enough. March
  // 2024 ends on a Sunday: with Monday to Friday two steps back reach Friday the 29th. stepDays
  // keeps the local hour on the way.
  for (int guard = 0; guard < 7 && value >= FIRST_SECONDS_VALUE && !isTradingDay(mask, z); ++guard) stepDays(-1, z);
  return true;
}

bool Date::setToLastTradingDayOfYear(TradingDayMask mask, TimeZoneCode zoneCode) {
  if (refuseEmptyMask(mask)) return false;
  if (value < 2) return true;
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m, d, y, h, mi, s;
  getDateTime(m, d, y, h, mi, s, z);
  // Starts from 31 December at the old local time and walks back as in the month case: in 2022
  // that day is a Saturday, so one step gives Friday the 30th.
  value = dateconv::valueFromLocalFields(12, 31, y, h, mi, s, z, &cache_);
  for (int guard = 0; guard < 7 && value >= FIRST_SECONDS_VALUE && !isTradingDay(mask, z); ++guard) stepDays(-1, z);
  return true;
}

bool Date::setToLastTradingDayOfWeek(TradingDayMask mask, TimeZoneCode zoneCode) {
  if (refuseEmptyMask(mask)) return false;
  if (value < 2) return true;
  int last, from;  // L: the week's last trading weekday; F: from where Dates move forward
  // With bit 0 set the week is fixed: it ends on Friday, and Saturday already belongs to the next
  // one. A Saturday thus moves six days forward.
  if (mask & 0x01) {
    last = 5;
    from = 6;
  } else {
    static constexpr int kScan[7] = {7, 1, 2, 3, 4, 5, 6};
    // The scan starts on Sunday, so the day before it, Saturday, gives the first state. A gap is a
    // trading day followed by a day without trading, counted round the week.
    bool before = maskTrades(mask, 6);
    int gaps = 0, firstGap = 0;
    last = 1;
    for (int w : kScan) {
      const bool trades = maskTrades(mask, w);
      if (!trades && before && ++gaps == 1) firstGap = w;
      if (trades && w > last) last = w;
      before = trades;
    }
    // With one gap the week ends on the day before it: Sunday to Thursday has its gap at 5, so
    // last is 4. A week without a gap ends on Sunday. With several gaps, as for Monday, Wednesday
    // and Friday, the highest trading weekday found above stays.
    if (gaps <= 1) last = (gaps == 0 || firstGap == 1) ? 7 : firstGap - 1;
    from = last;
    // Finds the first trading weekday after last, where the next week begins. With a single
    // trading day none is found and from stays equal to last.
    for (int w = nextWeekday(last), i = 0; i < 6; w = nextWeekday(w), ++i) {
      if (maskTrades(mask, w)) {
        from = w;
        break;
      }
    }
  }
  const TimeZoneCode z = resolvedZone(zoneCode);
  const int w = dayOfWeek(z);
  if (w == last) return true;
  // The second form handles a week that wraps past Sunday. Monday to Friday as plain days gives
  // from 1 and last 5, so Saturday goes back. Sunday to Thursday gives from 7 and last 4: Friday
  // and Saturday go back, the other days forward.
  const bool forward = from < last ? (w >= from && w < last) : !(w >= last && w < from);
  for (int guard = 0; guard < 7 && value >= FIRST_SECONDS_VALUE && dayOfWeek(z) != last; ++guard)
    stepDays(forward ? 1 : -1, z);
  return true;
}

Date Date::previousWeekdayNamed(const char* dayNameText, TimeZoneCode zoneCode) const {
  Date r(*this);
  const int wanted = dayNumberFromName(dayNameText);
  if (wanted == 0) {
    r.setInvalid();
    return r;
  }
  const TimeZoneCode z = resolvedZone(zoneCode);
  // Adding 7 keeps the remainder from going negative: from Wednesday (3) to Friday (5) it is 5
  // days back. If today is the wanted weekday the result is 0 and the copy keeps its moment.
  const int back = (dayOfWeek(z) - wanted + 7) % 7;
  if (back != 0) r.stepDays(-back, z);
  return r;
}
