// The single-session engine (singlesession.h) and the Date members that run it.
#include "calendar/singlesession.h"

#include <algorithm>
#include <climits>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "calendar/sessionrules.h"
#include "calendar/timeofday.h"
#include "calendar/tradingmask.h"
#include "rt/session/sessioninfo.h"

namespace {

// Rounds down where plain division rounds toward zero: floorDiv(-1, 300) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
bool inRange(int64_t t) { return t >= FIRST_SECONDS_VALUE && t <= static_cast<int64_t>(LAST_DATE_VALUE); }

// The high byte is the hour and the low byte the minute, so 9:30 is 9 * 256 + 30 = 2334.
bool validTime(int16_t t) { return t >= 0 && ((t >> 8) & 0xFF) < 24 && (t & 0xFF) < 60; }

}  // namespace

namespace singlesession {

// Engine works within one local day, so a session that runs past midnight is refused: its
// closeMinute falls below openMinute. The end time is exclusive: 16:00 gives 959 as the last
// minute, and an end of 0 means midnight and gives 1439.
bool holds(const SESSION_INFO* s) {
  if (!s || !s->bSingleSessionStandard) return false;
  const int16_t start = s->sStartTime[0], end = s->sEndTime[0];
  if (!validTime(start) || !validTime(end)) return false;
  const int openMinute = (start >> 8) * 60 + (start & 0xFF);
  const int closeMinute = end == 0 ? 1439 : (end >> 8) * 60 + (end & 0xFF) - 1;
  return closeMinute >= openMinute && tradingDaysPerWeek(sessionMask(s, 0)) > 0;
}

Time openOf(const SESSION_INFO* s) {
  const int16_t start = s->sStartTime[0];
  return Time((start >> 8) & 0xFF, start & 0xFF, 0);
}

// Turns the exclusive end into the last minute inside the session: 16:00 becomes 15:59 and 0:00
// becomes 23:59.
Time closingMinuteOf(const SESSION_INFO* s) {
  const int16_t end = s->sEndTime[0];
  int hour = (end >> 8) & 0xFF, minute = end & 0xFF;
  if (minute == 0) {
    minute = 59;
    hour = hour == 0 ? 23 : hour - 1;
  } else {
    --minute;
  }
  return Time(hour, minute, 0);
}

// barWeight is the bar length in minutes, negated: -5 gives b_ = 300 seconds. A null open or close
// keeps the members' defaults. Bad arguments only leave ok_ false, and align and step then refuse
// to work.
Engine::Engine(int32_t barWeight, const Time* open, const Time* close, TradingDayMask mask,
               const HOLIDAYS_INFO* holidays, TimeZoneCode zone)
    : barWeight_(barWeight), mask_(mask), holidays_(holidays), zone_(zone) {
  if (open) {
    openHour_ = open->hour();
    openMinute_ = open->minute();
  }
  if (close) {
    closeHour_ = close->hour();
    closeMinute_ = close->minute();
  }
  b_ = -static_cast<int64_t>(barWeight) * 60;
  const int64_t openAt = openHour_ * 60 + openMinute_, closeAt = closeHour_ * 60 + closeMinute_;
  ok_ = barWeight < 0 && tradingDaysPerWeek(mask) > 0 && closeAt >= openAt && openHour_ >= 0 && openHour_ < 24 &&
        closeHour_ >= 0 && closeHour_ < 24 && openMinute_ >= 0 && openMinute_ < 60 && closeMinute_ >= 0 &&
        closeMinute_ < 60;
  holidayCount_ = holidays && holidays->sNumHolidays > 0 ? holidays->sNumHolidays : 0;
  if (ok_) {
    const int64_t m = b_ / 60;
    // Rounded up so that a short last bar counts. From 9:30 to 15:59 there are 390 minutes: 78
    // bars of 5 minutes, or 7 of 60 with the last only half filled.
    perDay_ = (closeAt - openAt + 1 + m - 1) / m;
  }
}

// Open bound and exclusive close bound of the local day of a Date.
void Engine::bounds(const Date& d, int64_t& open, int64_t& close) const {
  // The two ends are converted from local time separately, so a clock change inside the session
  // makes close - open differ from the nominal length. That is why step recounts the bars of the
  // day it lands on.
  int m, day, y;
  d.getDate(m, day, y, zone_);
  open = moment(m, day, y, openHour_, openMinute_, 0);
  close = moment(m, day, y, closeHour_, closeMinute_, 59) + 1;
}

bool Engine::validDay(const Date& d) const {
  return d.isTradingDay(mask_, zone_) && !d.isFullHoliday(holidays_, zone_);
}

// Back to the nearest earlier (or this) valid day; false when none is near.
bool Engine::backToValidDay(Date& d, bool strictlyEarlier) const {
  if (strictlyEarlier) d.subTradingDays(1, mask_, zone_);
  // A holiday can reject each day tried, so the number of tries grows with the table; the limit
  // ends a search that finds no valid day.
  for (int guard = holidayCount_ + 2; guard > 0; --guard) {
    if (d.value < FIRST_SECONDS_VALUE) return false;
    if (validDay(d)) return true;
    d.subTradingDays(1, mask_, zone_);
  }
  return false;
}
bool Engine::nextValidDay(Date& d) const {
  d.addTradingDays(1, mask_, zone_);
  for (int guard = holidayCount_ + 2; guard > 0; --guard) {
    if (d.value < FIRST_SECONDS_VALUE || d.valid == 0) return false;
    if (validDay(d)) return true;
    d.addTradingDays(1, mask_, zone_);
  }
  return false;
}

bool Engine::onToValidDay(Date& d) const { return nextValidDay(d) && toOpen(d); }

// To the open bound of the Date's local day: a day step that kept the
// clock time of the open may have slipped where a daylight-saving change
// makes that time not exist.
bool Engine::toOpen(Date& d) const {
  int64_t open, close;
  bounds(d, open, close);
  return set(d, open);
}

// Moves d to the start of its bar. With an open of 9:30 and 5-minute bars, 10:07:20 lies 2240
// seconds in, 2240 / 300 rounds down to 7, and the result is 10:05:00. A moment past the close
// goes to the last bar of that day, one before the open to the last bar of the previous valid day.
// d is written only on success.
bool Engine::align(Date& d) const {
  if (!ok_ || d.value < FIRST_SECONDS_VALUE) return false;
  const int64_t entry = d.value;
  Date day(d);
  if (!backToValidDay(day, false)) return false;
  int64_t open, close;
  bounds(day, open, close);
  int64_t v = entry;
  if (v > close - 1) {
    v = close - 1;
  } else if (v < open) {
    Date earlier(d);
    if (!backToValidDay(earlier, true)) return false;
    bounds(earlier, open, close);
    v = close - 1;
  }
  v = open + floorDiv(v - open, b_) * b_;
  v = std::min(v, entry);
  if (!inRange(v)) return false;
  d.value = static_cast<DateValue>(v);
  return true;
}

// n bars on (back); false when the Date could not be moved.
bool Engine::step(Date& d, int64_t n) const {
  // The counts below need d on a bar start, so it is aligned first. A later failure may leave d
  // part of the way, so callers that must keep the old value pass a copy.
  if (!ok_ || n == 0 || d.value < FIRST_SECONDS_VALUE) return false;
  if (!align(d)) return false;
  int64_t open, close;
  bounds(d, open, close);
  const bool forward = n > 0;
  const int64_t c = forward ? n : -n;
  const int64_t v = d.value;
  // Bars left in this day, without the current one. Forward from 15:50 with a close of 16:00 and
  // 5-minute bars, 599 / 300 gives 1; backward from 9:40 with an open of 9:30, 600 / 300 gives 2.
  const int64_t left = forward ? floorDiv(close - v - 1, b_) : floorDiv(v - open, b_);
  if (c <= left) return set(d, v + (forward ? c : -c) * b_);
  int64_t r = c - left;
  if (!set(d, open)) return false;
  if (forward) {
    // Reaching the next open uses up one bar. Three bars on from 15:50 leave r = 2 here, the next
    // open makes it 1, and the loop below ends at 9:35. Going back, the current open is only the
    // point to count from.
    if (!onToValidDay(d)) return false;
    if (--r == 0) return true;
  }
  // From an open, perDay_ bars lead to another open, so whole days can be skipped in one move.
  // This needs days of normal length; otherwise handOver walks the remaining bars.
  const int64_t days = r / perDay_;
  if (days >= 1) {
    if (daylightNearOpen(d)) return handOver(d, forward ? r : -r);
    const Date before(d);
    if (!skipDays(d, before, forward ? days : -days) || !toOpen(d)) {
      d = before;
      return handOver(d, forward ? r : -r);
    }
    r -= days * perDay_;
  }
  // What is left fits a normal day; a day shortened by a change of the
  // clocks may pass it on to the next.
  for (int guard = 4; guard > 0; --guard) {
    if (forward) {
      bounds(d, open, close);
      const int64_t p = (close - open + b_ - 1) / b_;
      if (r < p) return set(d, open + r * b_);
      r -= p;
      if (!onToValidDay(d)) return false;
    } else {
      if (r == 0) return true;
      if (!backToValidDay(d, true)) return false;
      bounds(d, open, close);
      const int64_t p = (close - open + b_ - 1) / b_;
      // Counted from the end of the day: with p = 78, r = 1 gives index 77, the last bar, and r =
      // 78 gives the open.
      if (r <= p) return set(d, open + (p - r) * b_);
      r -= p;
      if (!toOpen(d)) return false;
    }
  }
  return false;
}

// The result is positive when other is later. Both Dates are copies, so aligning them leaves the
// caller's alone; ok stays false when either cannot be aligned.
int64_t Engine::between(Date a, Date other, int32_t fullHolidays, bool& ok) const {
  ok = false;
  if (!align(a) || !align(other)) return 0;
  ok = true;
  if (a.value == other.value) return 0;
  const bool otherLater = other.value > a.value;
  const Date e = otherLater ? a : other, l = otherLater ? other : a;
  // The caller's fullHolidays serves when there is no table, and also when the count comes back as
  // -1; a negative fullHolidays then counts as none.
  int32_t h = holidays_ ? holidaysOnTradingDays(e, l) : fullHolidays;
  if (h < 0) h = fullHolidays < 0 ? 0 : fullHolidays;
  Date ecopy(e);
  const int64_t t = ecopy.tradingDaysBetween(l, mask_, zone_);
  const int64_t minutes = (l.hour(zone_) * 60 + l.minute(zone_)) - (e.hour(zone_) * 60 + e.minute(zone_));
  // The minutes may be negative. From 15:00 to 10:00 on the next trading day, with 78 bars of 5
  // minutes a day, 78 - 300 / 5 gives 18: 11 bars to 15:55, one to 9:30 and six to 10:00.
  int64_t count = std::max<int64_t>(0, perDay_ * (t - h) + minutes / (b_ / 60));
  Date w(e);
  if (count > 0 && !step(w, count)) return 0;
  if (w.value < e.value) return 0;
  // The estimate only shortens the walk: settle on the target bar by bar.
  while (w.value >= l.value && count > 0) {
    const DateValue before = w.value;
    if (w.value == l.value) break;
    // A step that does not move w would repeat forever, so it ends the walk.
    if (!step(w, -1) || w.value == before) break;
    --count;
  }
  while (w.value < l.value) {
    const DateValue before = w.value;
    if (!step(w, 1) || w.value <= before) break;
    ++count;
  }
  return otherLater ? count : -count;
}

int64_t Engine::moment(int m, int day, int y, int hour, int minute, int second) const {
  const int32_t n = julianDay(m, day, y);
  const int64_t local = FIRST_SECONDS_VALUE + static_cast<int64_t>(n - JULIAN_DAY_1900) * SECONDS_PER_DAY +
                        hour * 3600 + minute * 60 + second;
  if (zone_ == ZONE_NONE) return local;
  return local + utcOffsetForLocal(zone_, local, m, day, y, &cache_);
}

bool Engine::set(Date& d, int64_t t) {
  if (!inRange(t)) return false;
  d.value = static_cast<DateValue>(t);
  return true;
}

// The zone changes its clocks at night in the Date's year, and the session
// opens within two hours of such a change.
bool Engine::daylightNearOpen(const Date& d) const {
  if (zone_ == ZONE_NONE) return false;
  const ZoneRules z = zoneRules(zone_, d.year(zone_));
  if (z.standard.month == 0) return false;
  auto localMinute = [](int64_t transition, int64_t offset) {
    return static_cast<int>(((transition - offset) % SECONDS_PER_DAY + SECONDS_PER_DAY) % SECONDS_PER_DAY / 60);
  };
  const int latest = std::max(localMinute(z.standard.transitionTime, z.standard.utcOffset),
                              localMinute(z.daylight.transitionTime, z.standard.utcOffset));
  // Only the clock time is compared, not the date of the change: with latest = 120, an open at
  // 4:00 (240) or earlier answers true, one at 4:01 false.
  return openHour_ * 60 + openMinute_ <= latest + 120;
}

// The walker with a one-session record of this engine.
bool Engine::handOver(Date& d, int64_t r) const {
  SESSION_INFO rec{};
  rec.recordSize = SESSION_INFO_SIZE;
  rec.bSession[0] = 1;
  rec.tradeDays[0] = mask_;
  rec.sStartTime[0] = sessionTime(openHour_, openMinute_);
  // Back to an exclusive end: 15:59 becomes 16:00, and 23:59 becomes 1440 % 1440 = 0, the midnight
  // form that holds and closingMinuteOf read.
  const int endMinute = (closeHour_ * 60 + closeMinute_ + 1) % 1440;
  rec.sEndTime[0] = sessionTime(endMinute / 60, endMinute % 60);
  rec.chTimeZone = zone_;
  rec.bIsFirstSessionSameDay = 1;
  rec.bSingleSessionStandard = 1;
  rec.dailyPeriod = mask_;
  const DateValue before = d.value;
  // The lower limit is -INT32_MAX rather than INT32_MIN, so that -n below cannot overflow.
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(r, -INT32_MAX, INT32_MAX));
  if (n > 0)
    d.addSessionBars(n, barWeight_, &rec, holidays_, zone_);
  else
    d.subSessionBars(-n, barWeight_, &rec, holidays_, zone_);
  return d.value != before || r == 0;
}

// Whole-day holidays on trading days between two local days (inclusive);
// -1 when an entry there concerns a single session.
int32_t Engine::holidaysOnTradingDays(const Date& a, const Date& b) const {
  if (holidayCount_ == 0) return 0;
  int m, day, y;
  a.getDate(m, day, y, zone_);
  int32_t lo = holidayDateKey(m, day, y);
  b.getDate(m, day, y, zone_);
  int32_t hi = holidayDateKey(m, day, y);
  if (lo > hi) std::swap(lo, hi);
  const HOLIDAY_ENTRY* e = holidayEntries(holidays_);
  int32_t n = 0;
  for (int j = 0; j < holidayCount_; ++j) {
    const int32_t k = holidayEntryKey(e[j]);
    if (k < lo || k > hi) continue;
    // A plain day count cannot express such an entry; -1 sends between to its fallback and step to
    // handOver.
    if (e[j].session != HOLIDAY_ALL_SESSIONS) return -1;
    const int32_t jd = julianDay(e[j].month, e[j].day, normalizeYear(e[j].year));
    if (maskTrades(mask_, weekdayOfJulianDay(jd))) ++n;
  }
  return n;
}

// Moves d by whole valid days from `from`, stepping over the holidays met.
bool Engine::skipDays(Date& d, const Date& from, int64_t days) const {
  const int dir = days > 0 ? 1 : -1;
  d.addTradingDays(static_cast<int32_t>(std::clamp<int64_t>(days, -INT32_MAX, INT32_MAX)), mask_, zone_);
  int32_t counted = 0;
  // Days added for holidays can meet further holidays, so the count repeats until it settles. One
  // holiday within the range gives total = 1 and one more day; if that day is a holiday too, total
  // becomes 2 and another day follows.
  for (int guard = holidayCount_ + 2; guard > 0; --guard) {
    if (d.value < FIRST_SECONDS_VALUE || d.valid == 0) return false;
    if (holidayCount_ == 0) return true;
    Date start(from);
    start.addTradingDays(dir, mask_, zone_);  // the day left is valid: count from the next one
    const int32_t total = holidaysOnTradingDays(start, d);
    if (total < 0) return false;
    if (total == counted) return true;
    d.addTradingDays(dir * (total - counted), mask_, zone_);
    counted = total;
  }
  return false;
}


}  // namespace singlesession

using singlesession::Engine;

void Date::singleSessionBounds(const Time* open, const Time* close, TimeZoneCode zoneCode, DateValue* openBound,
                               DateValue* closeBound) const {
  // bounds reads only the open, the close and the zone, so the weight, mask and holidays are
  // fillers here.
  const Engine e(-1, open, close, MASK_EVERY_DAY, nullptr, resolvedZone(zoneCode));
  int64_t o, c;
  e.bounds(*this, o, c);
  if (openBound) *openBound = dateconv::clampToDateValue(o);
  if (closeBound) *closeBound = dateconv::clampToDateValue(c);
}

void Date::alignToSingleSessionBar(int32_t barWeight, const Time* open, const Time* close, TradingDayMask mask,
                                   const HOLIDAYS_INFO* holidays, TimeZoneCode zoneCode) {
  if (value < 2 || barWeight >= 0) return;
  const Engine e(barWeight, open, close, mask, holidays, resolvedZone(zoneCode));
  e.align(*this);
}

void Date::stepSingleSessionBars(int32_t n, int32_t barWeight, const Time* open, const Time* close,
                                 const HOLIDAYS_INFO* holidays, TradingDayMask mask, TimeZoneCode zoneCode) {
  if (barWeight >= 0 || n == 0 || value < 2) return;
  const Engine e(barWeight, open, close, mask, holidays, resolvedZone(zoneCode));
  Date d(*this);
  // A failed step whose copy still holds a moment from FIRST_SECONDS_VALUE on leaves this Date
  // unchanged.
  if (e.step(d, n)) {
    *this = d;
  } else if (d.value < FIRST_SECONDS_VALUE) {
    // The walk left the range of a DateValue.
    if (n < 0) {
      value = 0;
    } else {
      value = DATE_INVALID;
      valid = 0;
    }
  }
}

int32_t Date::singleSessionPeriodsBetween(const Date& other, int32_t barWeight, const Time* open, const Time* close,
                                          TradingDayMask mask, int32_t fullHolidays, const HOLIDAYS_INFO* holidays,
                                          TimeZoneCode zoneCode) {
  if (value < 2 || barWeight >= 0) return 0;
  const Engine e(barWeight, open, close, mask, holidays, resolvedZone(zoneCode));
  bool ok = false;
  // ok is not passed on: a Date that cannot be aligned gives 0, just like two moments in the same
  // bar.
  const int64_t n = e.between(*this, other, fullHolidays, ok);
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}
