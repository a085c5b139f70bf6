// The bar operations of Date: the dispatch between the single-session engine
// and the session walker, the walker's members, and the holiday tests.
#include <algorithm>
#include <climits>

#include "calendar/barcache.h"
#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "calendar/datemodule.h"
#include "calendar/datetrace.h"
#include "calendar/sessionrules.h"
#include "calendar/sessionwalk.h"
#include "calendar/singlesession.h"
#include "calendar/timeofday.h"
#include "calendar/tradingmask.h"
#include "rt/session/sessioninfo.h"

using sessionwalk::Calendar;
using sessionwalk::Occurrence;
using sessionwalk::Position;

namespace {

// Moments are computed in 64 bits, and this test comes before each cast to DateValue in the
// members below. A moment outside the range is not stored.
bool inRange(int64_t t) { return t >= FIRST_SECONDS_VALUE && t <= static_cast<int64_t>(LAST_DATE_VALUE); }

// A time holds the hour in the high byte and the minute in the low byte, so 09:30 is 9 * 256 + 30
// = 2334. Negative numbers are refused. This packing also lets two times be compared as plain
// integers.
bool validTime(int16_t t) { return t >= 0 && ((t >> 8) & 0xFF) < 24 && (t & 0xFF) < 60; }

// Counts beyond 32 bits stop at the nearest limit instead of wrapping to the other sign.
int32_t clampCount(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); }

// First index of an entry with a key not below the given one (sorted list).
int lowerBound(const HOLIDAYS_INFO* h, int32_t key) {
  // The index can equal sNumHolidays when no key is high enough, so callers compare it with that
  // count before they read an entry.
  return holidayLowerBound(holidayEntries(h), h->sNumHolidays, key);
}

// The key stands for the local calendar day, so the same moment may give different keys in two
// zones. Callers pass a zone that is already resolved.
int32_t localKey(const Date& d, TimeZoneCode zone) {
  int m, day, y;
  d.getDate(m, day, y, zone);
  return holidayDateKey(m, day, y);
}

// The first bar start at or after t (a trading occurrence's bar).
bool firstBarFrom(const Calendar& c, int64_t t, int64_t& out) {
  Occurrence o;
  if (c.holding(t, true, o)) {
    const int64_t b = c.barSeconds();
    // Rounds up to a whole number of bars from the occurrence's start. With hourly bars from
    // 09:30, a t of 10:00 gives (1800 + 3599) / 3600 = 1, hence 10:30, while 09:30 itself gives 0
    // and stays.
    const int64_t k = (t - o.start + b - 1) / b;
    if (o.start + k * b < o.end) {
      out = o.start + k * b;
      return true;
    }
    // The rounded start falls on or past the end, so t lies inside the occurrence's last bar. The
    // next bar is then the first one of the following trading occurrence.
    Occurrence n;
    if (!c.nextTrading(o, n)) return false;
    out = n.start;
    return true;
  }
  // t lies outside trading, so the next bar start is the start of the next trading occurrence.
  if (!c.firstStartingFrom(t, true, o)) return false;
  out = o.start;
  return true;
}

// Bars that start in [from, to).
int64_t barsStartingIn(const Calendar& c, int64_t from, int64_t to) {
  int64_t a, b, n;
  // Both ends are moved up to a bar start, which makes the interval half open: a bar starting at
  // from counts, one starting at to does not. With hourly bars from 09:30, 09:30 to 11:00 becomes
  // 09:30 to 11:30 and holds 2. If no bar start is found for an end, the answer is 0.
  if (to <= from || !firstBarFrom(c, from, a) || !firstBarFrom(c, to, b) || b <= a) return 0;
  return c.count(a, b, n) ? n : 0;
}

// The calendar day on which this Date's trading week starts: the Sunday
// (same-day records) or Saturday on or before the Date's local day.
int32_t weekAnchorDay(const Calendar& c, int64_t t) {
  const int32_t day = c.localDay(t);
  const int anchor = c.record()->bIsFirstSessionSameDay ? 7 : 6;
  // Goes back 0 to 6 days. For a Wednesday (3) and anchor 7 it is (3 - 7 + 7) % 7 = 3 days, to
  // Sunday; for anchor 6 it is 4 days, to Saturday.
  return day - (weekdayOfJulianDay(day) - anchor + 7) % 7;
}

// The week turns at the start time of the record's first session, or at local midnight if that
// time is not valid.
int16_t weekBoundaryTime(const SESSION_INFO* s) { return validTime(s->sStartTime[0]) ? s->sStartTime[0] : 0; }

int64_t weekStartOf(const Calendar& c, int64_t t) {
  const int32_t anchor = weekAnchorDay(c, t);
  const int16_t at = weekBoundaryTime(c.record());
  int64_t start = c.momentAt(anchor, at);
  // The start must lie strictly before t. A moment exactly on the boundary thus belongs to the
  // week that ends there, and stepBackInWeek can go on from a boundary it stopped at.
  if (start >= t) start = c.momentAt(anchor - 7, at);
  return start;
}

int64_t weekEndOf(const Calendar& c, int64_t t) {
  const int32_t anchor = weekAnchorDay(c, t);
  const int16_t at = weekBoundaryTime(c.record());
  int64_t end = c.momentAt(anchor + 7, at);
  // The end must lie strictly after t, so a Date on the boundary gets a week that is still ahead
  // of it.
  if (end <= t) end = c.momentAt(anchor + 14, at);
  return end;
}

// The walker's first or last second of a seconds-form Date's bar.
__attribute__((always_inline)) inline void toBarSecond(Date& d, bool last, int32_t barWeight, const SESSION_INFO* session,
                                           const HOLIDAYS_INFO* holidays, TimeZoneCode zone) {
  // Dates that are not in seconds form are left as they are. The call below carries a step count
  // of 0, because the move stays within one bar.
  if (d.value < FIRST_SECONDS_VALUE) return;
  const barcache::BarCall call{0, session, holidays, barWeight, zone};
  barcache::toSecond(d, last, call);
}

}  // namespace

// --- dispatch ------------------------------------------------------------------

// Inline: the charts' step is a few additions in the bar cache, and a call
// more here costs a sixth of it.
__attribute__((always_inline)) inline void Date::stepIntradayBars(int64_t n, int32_t barWeight,
                                                                  const SESSION_INFO* session,
                                                                  const HOLIDAYS_INFO* holidays,
                                                                  TimeZoneCode zoneCode) {
  // Bar weights of intraday bars are negative. Other weights, a missing session or a Date without
  // seconds make the step do nothing, without an error.
  if (barWeight >= 0 || n == 0 || !session || value < FIRST_SECONDS_VALUE) return;
  const barcache::BarCall call{n, session, holidays, barWeight, zoneCode};
  barcache::step(*this, call);
}

void Date::addPeriods(int32_t n, PeriodCode period, int32_t barWeight, const SESSION_INFO* session,
                      const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  // The charts' step: nothing else on the way.
  if (!dateLoggingEnabled() && period == PERIOD_INTRADAY)
    return stepIntradayBars(n, barWeight, session, holidays, zoneCode);
  // Reached when logging is on or the period is not intraday. The short path above can skip the
  // test for unset Dates because stepIntradayBars makes it itself.
  addPeriodsTraced(n, period, barWeight, session, holidays, zoneCode);
}

void Date::addPeriodsTraced(int32_t n, PeriodCode period, int32_t barWeight, const SESSION_INFO* session,
                            const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (dateLoggingEnabled()) traceStepEntry("addPeriods", n, period, barWeight, zoneCode, *this, session, holidays);
  // Unset and invalid Dates are not moved, yet the entry and exit lines are still traced for them.
  if (value > 1) {
    if (period != PERIOD_INTRADAY)
      addPeriodUnits(n, period, zoneCode);
    else
      stepIntradayBars(n, barWeight, session, holidays, zoneCode);
  }
  if (dateLoggingEnabled()) traceStepExit("addPeriods", *this, zoneCode);
}

// Steps back by passing the negative count to the same engine as addPeriods. A result later than
// the start is not a step back, so it becomes 0, the unset value, on both paths.
void Date::subPeriods(int32_t n, PeriodCode period, int32_t barWeight, const SESSION_INFO* session,
                      const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (!dateLoggingEnabled() && period == PERIOD_INTRADAY) {
    const DateValue start = value;
    // The count is widened before the sign changes, because -INT32_MIN does not fit in 32 bits.
    if (value > 1) stepIntradayBars(-static_cast<int64_t>(n), barWeight, session, holidays, zoneCode);
    if (n >= 1 && value > start) value = 0;
    return;
  }
  if (dateLoggingEnabled()) traceStepEntry("subPeriods", n, period, barWeight, zoneCode, *this, session, holidays);
  if (value > 1) {
    const DateValue start = value;
    if (period != PERIOD_INTRADAY)
      subPeriodUnits(n, period, zoneCode);
    else
      stepIntradayBars(-static_cast<int64_t>(n), barWeight, session, holidays, zoneCode);
    if (n >= 1 && value > start) value = 0;
  }
  if (dateLoggingEnabled()) traceStepExit("subPeriods", *this, zoneCode);
}

void Date::stepIntradayBarsInFull(int64_t n, int32_t barWeight, const SESSION_INFO* session,
                                  const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  // The single-session engine is taken when the record fits it and the holidays, if given, are all
  // whole days. A list not marked that way goes to the session walker instead.
  if (singlesession::holds(session) && (!holidays || holidays->bAreAllHolidaysFull)) {
    const Time open = singlesession::openOf(session);
    const Time close = singlesession::closingMinuteOf(session);
    // The 64-bit count is clamped for this engine, whereas the walker below takes it unchanged.
    // The trading days come from session slot 0.
    stepSingleSessionBars(clampCount(n), barWeight, &open, &close, holidays, sessionMask(session, 0), zoneCode);
  } else {
    stepSessionBars(n, barWeight, session, holidays, zoneCode);
  }
}

int32_t Date::periodsBetween(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                             const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode, bool alreadyFirstSecond) {
  if (dateLoggingEnabled())
    tracePeriodsBetweenEntry(barWeight, alreadyFirstSecond, *this, other, zoneCode, session, holidays);
  bool walker = false;
  const int32_t n = countIntradayBars(other, barWeight, session, holidays, zoneCode, alreadyFirstSecond, &walker);
  // The result is traced only when countIntradayBars reports the walker through the flag. The
  // entry line above is written in either case.
  if (walker && dateLoggingEnabled()) tracePeriodsBetweenExit(n);
  return n;
}

// Tries three ways in turn: the bar cache, the single-session engine, and the walker for what is
// left. The result is positive when the other Date is later. It is 0 for equal moments, for a
// weight that is not negative, without a session, or when a Date is not in seconds form.
int32_t Date::countIntradayBars(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                                const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode, bool alreadyFirstSecond,
                                bool* walker) {
  *walker = false;
  if (value < 2 || barWeight >= 0 || value == other.value || value < FIRST_SECONDS_VALUE ||
      other.value < FIRST_SECONDS_VALUE || !session)
    return 0;
  int32_t cached;
  // Each Date resolves the zone for itself, since ZONE_OWN may mean a different zone for the two.
  if (barcache::count(*this, other, barWeight, session, holidays, resolvedZone(zoneCode), other.resolvedZone(zoneCode),
                      alreadyFirstSecond, cached, walker))
    return cached;
  if (singlesession::holds(session)) {
    const int32_t h = holidays ? fullHolidaysBetween(other, holidays, zoneCode) : 0;
    // -1 says that the span holds an entry that is not a whole-day holiday. The number of full
    // holidays is then not enough, and the walker has to do the counting.
    if (h != -1) {
      const Time open = singlesession::openOf(session);
      const Time close = singlesession::closingMinuteOf(session);
      return singleSessionPeriodsBetween(other, barWeight, &open, &close, sessionMask(session, 0), h, holidays,
                                         zoneCode);
    }
  }
  *walker = true;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  if (!c.usable()) return 0;
  int64_t a = value, b = other.value;
  // Both moments go to the first second of their bars unless the caller states that they are there
  // already; with that flag they are used as they stand. With hourly bars from 09:30, 09:45 and
  // 11:40 become 09:30 and 11:30, two bars apart.
  if (!alreadyFirstSecond && (!c.firstSecond(value, a) || !c.firstSecond(other.value, b))) return 0;
  if (a == b) return 0;
  int64_t n = 0;
  // The walker is given the earlier moment first, and the sign is put back afterwards from the
  // order of the two.
  if (!c.count(std::min(a, b), std::max(a, b), n)) return 0;
  return clampCount(b > a ? n : -n);
}

// --- the session walker ----------------------------------------------------------

void Date::setToFirstSecondOfPeriod(int32_t newBarWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                                    TimeZoneCode zoneCode) {
  // Without logging the move is done directly. Otherwise the same move runs between two trace
  // lines, so both ways give the same value.
  if (!dateLoggingEnabled()) return toBarSecond(*this, false, newBarWeight, session, holidays, zoneCode);
  traceSetToSecondEntry("setToFirstSecondOfPeriod", newBarWeight, *this, zoneCode, session, holidays);
  toBarSecond(*this, false, newBarWeight, session, holidays, zoneCode);
  if (dateLoggingEnabled()) traceSetToSecondExit("setToFirstSecondOfPeriod", *this, zoneCode);
}

void Date::setToLastSecondOfPeriod(int32_t newBarWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                                   TimeZoneCode zoneCode) {
  // Differs from setToFirstSecondOfPeriod in the flag, which asks for the bar's last second.
  if (!dateLoggingEnabled()) return toBarSecond(*this, true, newBarWeight, session, holidays, zoneCode);
  traceSetToSecondEntry("setToLastSecondOfPeriod", newBarWeight, *this, zoneCode, session, holidays);
  toBarSecond(*this, true, newBarWeight, session, holidays, zoneCode);
  if (dateLoggingEnabled()) traceSetToSecondExit("setToLastSecondOfPeriod", *this, zoneCode);
}

void Date::addSessionBars(int32_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                          TimeZoneCode zoneCode) {
  // Goes straight to the walker, past the bar cache and the single-session engine that addPeriods
  // may use.
  stepSessionBars(n, barWeight, session, holidays, zoneCode);
}

void Date::subSessionBars(int32_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                          TimeZoneCode zoneCode) {
  // Widened before the sign changes, as in subPeriods, so that INT32_MIN can be negated.
  stepSessionBars(-static_cast<int64_t>(n), barWeight, session, holidays, zoneCode);
}

// Moves to the first second of the current bar and steps n bars from there, so 09:45 plus one
// hourly bar from 09:30 is 10:30. With n = 0 the Date is not even moved to its bar's start. If the
// calendar is not usable or no bar is found, the value stays as it was.
void Date::stepSessionBars(int64_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                           TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE || n == 0) return;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  int64_t a, t;
  if (!c.usable() || !c.firstSecond(value, a)) return;
  const bool ok = c.step(a, n, t);
  // t is read only after a successful step. On failure the sign of n decides which end was passed:
  // forward makes the Date invalid with an error, backward makes it unset without one.
  if (ok && inRange(t)) {
    value = static_cast<DateValue>(t);
  } else if (n > 0 && (!ok || t > static_cast<int64_t>(LAST_DATE_VALUE))) {
    // Past the last moment a DateValue can hold.
    valid = 0;
    value = DATE_INVALID;
    setDateError(DATE_TEXT_OUT_OF_RANGE);
  } else {
    value = 0;  // passed below the first moment
  }
}

void Date::setToSessionStart(int month, int day, int year, int16_t timeOfDay, const SESSION_INFO* session, int index,
                             int /*first*/, TimeZoneCode zoneCode) {
  if (!sessionActive(session, index)) return;
  // The calendar serves here just to turn a local day and time into a moment, so it gets no
  // holidays.
  const Calendar c(session, nullptr, -1, resolvedZone(zoneCode));
  const int16_t start = session->sStartTime[index];
  int32_t d = julianDay(month, day, normalizeYear(year));
  // With a session from 17:00, a time of 02:00 belongs to the occurrence that began the day
  // before, while 18:00 belongs to the one of the same day.
  if (start > timeOfDay) --d;  // the occurrence began the evening before
  const int64_t t = c.momentAt(d, start);
  if (inRange(t)) value = static_cast<DateValue>(t);
}

void Date::setToSessionEnd(int month, int day, int year, const SESSION_INFO* session, int index,
                           const HOLIDAY_ENTRY* entry, int /*first*/, bool sameDay, TimeZoneCode zoneCode) {
  if (!sessionActive(session, index)) return;
  const Calendar c(session, nullptr, -1, resolvedZone(zoneCode));
  const int16_t start = session->sStartTime[index], end = session->sEndTime[index];
  // A valid time in the holiday entry replaces the session's own end. Without an entry, or with a
  // time that is not valid, the regular end holds.
  const int16_t at = entry && validTime(entry->time) ? entry->time : end;
  // For a session from 17:00 to 16:00, an end at 16:00 or an early one at 12:00 falls on the next
  // day. An early end at 20:00 comes after the start and stays on the given day. sameDay turns the
  // extra day off.
  int32_t d = julianDay(month, day, normalizeYear(year));
  // Every session that runs past midnight ends the next calendar day.
  if (!sameDay && start >= end && at <= start) ++d;
  const int64_t t = c.momentAt(d, at);
  if (inRange(t)) value = static_cast<DateValue>(t);
}

// Returns the number of bars up to the end of the week, or up to the other Date if that comes
// first, and moves this Date to that point. The bar that holds the Date is included, since
// counting begins at its first second. Outside trading the answer is 0 and the Date stays.
int32_t Date::barsToWeekEnd(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                            const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE || other.value < value) return 0;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  Occurrence o;
  int64_t a;
  if (!c.usable() || !c.holding(value, true, o) || !c.firstSecond(value, a)) return 0;
  const int64_t end = std::min<int64_t>(other.value, weekEndOf(c, value));
  const int64_t n = barsStartingIn(c, a, end);
  if (inRange(end)) value = static_cast<DateValue>(end);
  return clampCount(n);
}

// Counts the bars from the week's start to this Date and then moves the Date back to that start. A
// bar in progress counts because it began earlier; one that starts exactly at the Date does not.
int32_t Date::barsFromWeekStart(int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                                TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE) return 0;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  if (!c.usable()) return 0;
  const int64_t start = weekStartOf(c, value);
  const int64_t n = barsStartingIn(c, start, value);
  // Comes after the count, which still needs the old value as its upper end.
  if (inRange(start)) value = static_cast<DateValue>(start);
  return clampCount(n);
}

int32_t Date::barsInWholeWeeks(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                               const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE || other.value <= value) return 0;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  if (!c.usable()) return 0;
  // Nothing is rounded to weeks here: the span is taken as given, with the end excluded, and
  // neither Date moves. Callers have to pass week boundaries themselves.
  return clampCount(barsStartingIn(c, value, other.value));
}

void Date::moveToPreviousSessionEnd(const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                                    TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE) return;
  const Calendar c(session, holidays, -1, resolvedZone(zoneCode));
  Occurrence o;
  // An occurrence's end is the first second after it, so one second less is the last moment inside
  // the session. If none is found the Date stays.
  if (c.usable() && c.lastEndingBy(value, true, o) && inRange(o.end - 1)) value = static_cast<DateValue>(o.end - 1);
}

void Date::moveToNextSessionStart(const SESSION_INFO* session, const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE) return;
  const Calendar c(session, holidays, -1, resolvedZone(zoneCode));
  Occurrence o;
  // Takes the start as it is, with no second added or taken off, because the start belongs to the
  // session.
  if (c.usable() && c.firstStartingFrom(value, true, o) && inRange(o.start)) value = static_cast<DateValue>(o.start);
}

// Uses up count within the current trading week. If the target bar is in this week the Date goes
// there and count becomes 0; otherwise the Date goes to the week's end and count keeps what is
// still to be stepped. A Date outside trading changes neither.
void Date::stepForwardInWeek(int32_t& count, int32_t barWeight, const SESSION_INFO* session,
                             const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE || count <= 0) return;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  int64_t a;
  Occurrence o;
  if (!c.usable() || !c.holding(value, true, o) || !c.firstSecond(value, a)) return;
  const int64_t end = weekEndOf(c, value);
  const int64_t left = barsStartingIn(c, a, end);
  int64_t t;
  // left includes the current bar, so the comparison is strict: with left = 3, a count of 2
  // reaches the last bar of the week. A count of 5 moves to the boundary and leaves 2.
  if (count < left && c.step(a, count, t) && inRange(t)) {
    value = static_cast<DateValue>(t);
    count = 0;
  } else if (inRange(end)) {
    value = static_cast<DateValue>(end);
    count = clampCount(count - left);
  }
}

// The mirror of stepForwardInWeek: goes back within the week, or to its start with the rest left
// in count.
void Date::stepBackInWeek(int32_t& count, int32_t barWeight, const SESSION_INFO* session,
                          const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (value < FIRST_SECONDS_VALUE || count <= 0) return;
  const Calendar c(session, holidays, barWeight, resolvedZone(zoneCode));
  int64_t a;
  Occurrence o;
  if (!c.usable() || !c.holding(value, true, o) || !c.firstSecond(value, a)) return;
  const int64_t start = weekStartOf(c, value);
  const int64_t before = barsStartingIn(c, start, a);
  int64_t t;
  // before leaves out the current bar, so equality still fits: with before = 3, a count of 3 lands
  // on the week's first bar. A count of 5 goes to the week's start and leaves 2.
  if (count <= before && c.step(a, -static_cast<int64_t>(count), t) && inRange(t)) {
    value = static_cast<DateValue>(t);
    count = 0;
  } else if (inRange(start)) {
    value = static_cast<DateValue>(start);
    count = clampCount(count - before);
  }
}

// Writes to result if one is given, otherwise to this Date. When no opening is found the target is
// not touched.
void Date::setToTradingDayOpen(const SESSION_INFO* session, Date* result) {
  Date& out = result ? *result : *this;
  if (!session || value < FIRST_SECONDS_VALUE) return;
  const Calendar c(session, nullptr, -1, resolveZone(session->chTimeZone, zone));
  Occurrence o;
  // Between two sessions the one that ended last decides which trading day is meant.
  if (!c.holding(value, false, o) && !c.lastEndingBy(value, false, o)) return;
  Position p = o.pos;
  // Walks back over at most four positions, one for each session slot, until the opening session
  // is reached.
  for (int k = 0; k < 4 && c.sessionAt(p.slot) != session->sOpeningSession; ++k) p = Calendar::prev(p);
  const Occurrence open = c.at(p);
  if (open.session != session->sOpeningSession || !open.active || !inRange(open.start)) return;
  // The whole Date is copied first so that result also takes over the other fields, and the value
  // is then replaced.
  if (&out != this) out = *this;
  out.value = static_cast<DateValue>(open.start);
}

void Date::setToTradingDayClose(const SESSION_INFO* session, Date* result) {
  Date& out = result ? *result : *this;
  if (!session || value < FIRST_SECONDS_VALUE) return;
  int last = -1;
  for (int i = 0; i < 4; ++i)
    if (sessionActive(session, i)) last = i;
  const Calendar c(session, nullptr, -1, resolveZone(session->chTimeZone, zone));
  Occurrence o;
  if (last < 0 || (!c.holding(value, false, o) && !c.lastEndingBy(value, false, o))) return;
  Position p = o.pos;
  // Walks forward from the current occurrence, where setToTradingDayOpen walks back, since the
  // close still lies ahead or in the occurrence itself.
  for (int k = 0; k < 4 && c.sessionAt(p.slot) != last; ++k) p = Calendar::next(p);
  const Occurrence close = c.at(p);
  if (!inRange(close.end)) return;
  if (&out != this) out = *this;
  // This is the end itself, one second later than the moment moveToPreviousSessionEnd would give
  // for the same occurrence.
  out.value = static_cast<DateValue>(close.end);
}

// --- holiday tests -----------------------------------------------------------------

bool Date::isFullHoliday(const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) const {
  if (!holidays || holidays->sNumHolidays <= 0 || value < 2) return false;
  const int32_t key = localKey(*this, resolvedZone(zoneCode));
  const HOLIDAY_ENTRY* e = holidayEntries(holidays);
  // A day can have several entries, one after another in the sorted list, so the loop runs through
  // the equal keys until one covers the whole day.
  for (int j = lowerBound(holidays, key); j < holidays->sNumHolidays && holidayEntryKey(e[j]) == key; ++j)
    if (e[j].session == HOLIDAY_ALL_SESSIONS) return true;
  return false;
}

// Counts the whole-day entries from one local day to the other, both days included and in either
// order. An entry for less than the whole day gives -1 at once, which sends countIntradayBars to
// the walker.
int32_t Date::fullHolidaysBetween(const Date& other, const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) const {
  if (!holidays || holidays->sNumHolidays <= 0) return 0;
  int32_t a = localKey(*this, resolvedZone(zoneCode)), b = localKey(other, other.resolvedZone(zoneCode));
  if (a > b) std::swap(a, b);
  const HOLIDAY_ENTRY* e = holidayEntries(holidays);
  int32_t n = 0;
  for (int j = lowerBound(holidays, a); j < holidays->sNumHolidays && holidayEntryKey(e[j]) <= b; ++j) {
    if (e[j].session != HOLIDAY_ALL_SESSIONS) return -1;
    ++n;
  }
  return n;
}

// Tells whether an entry, for the whole day or not, lies in the span widened by one day at both
// ends: for 3 to 5 July the days 2 to 6 July are searched. The order of the two Dates does not
// matter, and copies are moved.
bool Date::holidayInSpan(const Date& other, const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) const {
  if (!holidays || holidays->sNumHolidays <= 0) return false;
  const bool thisFirst = value <= other.value;
  Date earlier = thisFirst ? *this : other, later = thisFirst ? other : *this;
  earlier.subTradingDays(1, MASK_EVERY_DAY, earlier.resolvedZone(zoneCode));
  later.addTradingDays(1, MASK_EVERY_DAY, later.resolvedZone(zoneCode));
  const int32_t a = localKey(earlier, earlier.resolvedZone(zoneCode)), b = localKey(later, later.resolvedZone(zoneCode));
  // The list is sorted, so one look is enough: if the first entry from a on lies after b, the
  // later ones do too.
  const int j = lowerBound(holidays, a);
  return j < holidays->sNumHolidays && holidayEntryKey(holidayEntries(holidays)[j]) <= b;
}

// A cautious test: true means that a change is possible, not that there is one. Spans over two
// calendar years give true without a look at the rules.
bool Date::daylightChangeMayLieBetween(const Date& other, TimeZoneCode zoneCode) const {
  const TimeZoneCode z = resolvedZone(zoneCode);
  int m1, d1, y1, m2, d2, y2;
  getDate(m1, d1, y1, z);
  other.getDate(m2, d2, y2, z);
  if (y1 != y2) return true;
  const ZoneRules rules = zoneRules(z, y1);
  // A month of 0 means that the zone has no change in that year.
  if (rules.standard.month == 0) return false;
  int32_t lo = holidayDateKey(m1, d1, y1), hi = holidayDateKey(m2, d2, y2);
  if (lo > hi) std::swap(lo, hi);
  for (const int s : {static_cast<int>(rules.standard.month), static_cast<int>(rules.daylight.month)}) {
    // For a change in January or December the window would reach into another year, so the answer
    // is true without comparing days.
    if (s - 1 < 1 || s + 1 > 12) return true;
    const int32_t from = holidayDateKey(s - 1, daysInMonth(s, y1), y1);
    // The window holds the whole month of the change, not just its day, and runs on to the first
    // of the next month. With a change in March, a span from 10 to 12 March gives true whatever
    // the exact day.
    const int32_t to = holidayDateKey(s + 1, 1, y1);
    if (hi >= from && lo <= to) return true;  // touches, holds or lies inside the window
  }
  return false;
}
