/*
 * Lays the sessions of a record out as a line of occurrences, each at a Position of day and slot
 * with four slots to a day, and finds, steps and counts bars along it. Calendar::at turns a
 * Position into an Occurrence with its moments, trading day and bars, after holidays and clock
 * changes; the searches walk from Position to Position and call it each time. step and count also
 * leap over whole weeks when the quietWeeks methods find no holiday or clock change in the way,
 * taking weekBars_ for each week. Const methods write the cached day fields, offsets and
 * transitions, so threads that share a Calendar need a lock.
 */
#include "calendar/sessionwalk.h"

#include <algorithm>
#include <climits>

#include "calendar/dateconv.h"
#include "calendar/sessionrules.h"
#include "calendar/tradingmask.h"
#include "rt/session/sessioninfo.h"

namespace sessionwalk {

namespace {

constexpr int64_t kDay = SECONDS_PER_DAY;
constexpr int64_t kWeek = SECONDS_PER_WEEK;
constexpr int kFirstTransitionYear = 1899;
constexpr int kLastTransitionYear = 2037;

// Rounds toward minus infinity where / rounds toward zero: one second before the origin is day -1,
// not day 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool validTime(int16_t t) { return t >= 0 && ((t >> 8) & 0xFF) < 24 && (t & 0xFF) < 60; }

int yearOf(int64_t t) {
  int mo, d, y, h, mi, s;
  dateconv::fieldsFromSeconds(t, mo, d, y, h, mi, s);
  return y;
}

int32_t keyOfDay(int32_t day) {
  int m, d, y;
  decomposeJulianDay(day, m, d, y);
  return holidayDateKey(m, d, y);
}

int32_t dayOfEntry(const HOLIDAY_ENTRY& e) { return julianDay(e.month, e.day, normalizeYear(e.year)); }

}  // namespace

// The record is kept by pointer and must outlive the Calendar. A null record, a bar weight that is
// not negative, a record firstSessionOfDay cannot read or a week without bars ends the constructor
// before usable_ is set.
Calendar::Calendar(const SESSION_INFO* record, const HOLIDAYS_INFO* holidays, int32_t barWeight, TimeZoneCode zone)
    : record_(record), zone_(zone) {
  if (!record || barWeight >= 0) return;
  int reason = 0;
  first_ = firstSessionOfDay(record, &reason);
  if (first_ < 0 && reason != 0) return;
  if (record->bIsFirstSessionSameDay) first_ = -1;
  barSeconds_ = -static_cast<int64_t>(barWeight) * 60;
  weekBars_ = barsPerWeek(record, barWeight);
  // step divides by weekBars_, so a week without bars must not get through.
  if (weekBars_ <= 0) return;
  if (holidays && holidays->sNumHolidays > 0) {
    entries_ = holidayEntries(holidays);
    holidayCount_ = holidays->sNumHolidays;
  }
  usable_ = true;
}

Position Calendar::next(Position p) {
  if (++p.slot == 4) {
    p.slot = 0;
    ++p.day;
  }
  return p;
}

Position Calendar::prev(Position p) {
  if (--p.slot < 0) {
    p.slot = 3;
    --p.day;
  }
  return p;
}

// The zone offset is what is added to local time to get UTC, so it is subtracted here and added in
// momentAt.
int32_t Calendar::localDay(int64_t t) const {
  const int64_t local = zone_ == ZONE_NONE ? t : t - utcOffsetForUtc(zone_, t, &cache_);
  return static_cast<int32_t>(JULIAN_DAY_1900 + floorDiv(local - FIRST_SECONDS_VALUE, kDay));
}

int64_t Calendar::momentAt(int32_t day, int16_t timeOfDay) const {
  const int64_t midnight = FIRST_SECONDS_VALUE + static_cast<int64_t>(day - JULIAN_DAY_1900) * kDay;
  // Walks ask for several moments of the same day in a row, so its date fields and offset are
  // kept. fieldsDay_, the three date fields, daySteady_ and dayOffset_ describe one day and must
  // change together.
  if (day != fieldsDay_) {
    decomposeJulianDay(day, fieldsMonth_, fieldsDayOfMonth_, fieldsYear_);
    fieldsDay_ = day;
    daySteady_ = zone_ != ZONE_NONE &&
                 utcOffsetSteadyOnLocalDay(zone_, midnight, fieldsMonth_, fieldsDayOfMonth_, fieldsYear_, &dayOffset_);
  }
  const int64_t local = midnight + ((timeOfDay >> 8) & 0xFF) * 3600 + (timeOfDay & 0xFF) * 60;
  if (zone_ == ZONE_NONE) return local;
  // On a day with one offset throughout, the lookup for the single moment is spared.
  if (daySteady_ && local - midnight < kDay) return local + dayOffset_;
  return local + utcOffsetForLocal(zone_, local, fieldsMonth_, fieldsDayOfMonth_, fieldsYear_, &cache_);
}

int Calendar::lowerBoundKey(int32_t key) const { return holidayLowerBound(entries_, holidayCount_, key); }

// Returns the whole-day entry if the date has one, else the first entry for this session, else
// null. A non-null result with `cancelled` false carries a changed end, which at() applies.
const HOLIDAY_ENTRY* Calendar::holidayFor(int32_t tradingDay, int session, bool& cancelled) const {
  cancelled = false;
  if (holidayCount_ == 0) return nullptr;
  const int32_t key = keyOfDay(tradingDay);
  const HOLIDAY_ENTRY* own = nullptr;
  for (int j = lowerBoundKey(key); j < holidayCount_ && holidayEntryKey(entries_[j]) == key; ++j) {
    if (entries_[j].session == HOLIDAY_ALL_SESSIONS) {
      cancelled = true;
      return &entries_[j];
    }
    if (entries_[j].session == session && !own) own = &entries_[j];
  }
  if (own && own->time == HOLIDAY_NO_SESSION) cancelled = true;
  return own;
}

Occurrence Calendar::at(Position p) const {
  Occurrence o;
  o.pos = p;
  o.session = sessionAt(p.slot);
  const int i = o.session;
  o.active = sessionActive(record_, i);
  if (!o.active) {
    // An inactive slot still gets a moment, since the searches compare o.start with their limits
    // before they look at whether the slot counts.
    o.start = o.end = momentAt(p.day, 0);
    o.tradingDay = p.day;
    return o;
  }
  const int16_t s = record_->sStartTime[i], e = record_->sEndTime[i];
  const bool wraps = s >= e;
  o.start = momentAt(p.day, s);
  o.end = momentAt(p.day + (wraps ? 1 : 0), e);
  const int weekday = weekdayOfJulianDay(p.day);
  const int tw = sessionTradingWeekday(weekday, i, first_, record_, s >> 8, s & 0xFF);
  // The trading day is the calendar day or the next, so a differing weekday means exactly one day
  // on.
  o.tradingDay = p.day + (tw != weekday ? 1 : 0);
  bool trades = maskTrades(sessionMask(record_, i), tw);
  if (trades && holidayCount_ > 0) {
    bool cancelled = false;
    // Looked up by trading day: an occurrence that opens on Sunday evening for Monday falls under
    // Monday's holiday.
    const HOLIDAY_ENTRY* entry = holidayFor(o.tradingDay, i, cancelled);
    if (cancelled) {
      trades = false;
    } else if (entry && validTime(entry->time)) {
      // A holiday only shortens; an end past the usual one is ignored.
      const int16_t st = entry->time;
      int64_t shortEnd;
      // For 17:00 to 16:00, an entry of 20:00 ends it the same evening, while 12:00 is not after
      // the start and so means noon of the next day. In a session that does not wrap, such a time
      // leaves nothing of the occurrence.
      if (st > s)
        shortEnd = momentAt(p.day, st);
      else
        shortEnd = wraps ? momentAt(p.day + 1, st) : o.start;
      if (shortEnd < o.end) {
        o.end = shortEnd;
        o.shortened = true;
      }
    }
  }
  // The last bar may be short: 405 minutes in bars of 60 give 7. The division uses real seconds,
  // so a clock change inside the occurrence alters the number.
  if (o.end > o.start) o.bars = static_cast<int32_t>((o.end - o.start + barSeconds_ - 1) / barSeconds_);
  o.trades = trades && o.bars > 0;
  return o;
}

// An occurrence that wraps midnight began on the day before, so that day is tried first. `out` is
// written only on success; with tradingOnly false, active occurrences that do not trade count as
// well.
bool Calendar::holding(int64_t t, bool tradingOnly, Occurrence& out) const {
  if (!usable_) return false;
  const int32_t day = localDay(t);
  for (int32_t g = day - 1; g <= day; ++g) {
    for (int slot = 0; slot < 4; ++slot) {
      const Occurrence o = at({g, slot});
      const bool ok = tradingOnly ? o.trades : (o.active && o.end > o.start);
      if (ok && o.start <= t && t < o.end) {
        out = o;
        return true;
      }
    }
  }
  return false;
}

// Walks back from the last slot of t's local day and takes the first occurrence that has ended by
// t. searchGroups() bounds the walk, so a calendar with nothing to find still returns.
bool Calendar::lastEndingBy(int64_t t, bool tradingOnly, Occurrence& out) const {
  if (!usable_) return false;
  Position p{localDay(t), 3};
  for (int k = 4 * searchGroups(); k > 0; --k, p = prev(p)) {
    const Occurrence o = at(p);
    if (o.start < kFirstMoment) return false;
    const bool ok = tradingOnly ? o.trades : (o.active && o.end > o.start);
    if (ok && o.end <= t) {
      out = o;
      return true;
    }
  }
  return false;
}

bool Calendar::firstStartingFrom(int64_t t, bool tradingOnly, Occurrence& out) const {
  if (!usable_) return false;
  Position p{localDay(t) - 1, 0};
  // Begins a day early, and the extra group of four slots in the loop makes up for it.
  for (int k = 4 * (searchGroups() + 1); k > 0; --k, p = next(p)) {
    const Occurrence o = at(p);
    if (o.start > kLastMoment) return false;
    const bool ok = tradingOnly ? o.trades : (o.active && o.end > o.start);
    if (ok && o.start >= t) {
      out = o;
      return true;
    }
  }
  return false;
}

// Starts at the neighbouring Position, so `from` itself is never the answer; prevTrading mirrors
// it.
bool Calendar::nextTrading(const Occurrence& from, Occurrence& out) const {
  Position p = next(from.pos);
  for (int k = 4 * searchGroups(); k > 0; --k, p = next(p)) {
    const Occurrence o = at(p);
    if (o.start > kLastMoment) return false;
    if (o.trades) {
      out = o;
      return true;
    }
  }
  return false;
}

bool Calendar::prevTrading(const Occurrence& from, Occurrence& out) const {
  Position p = prev(from.pos);
  for (int k = 4 * searchGroups(); k > 0; --k, p = prev(p)) {
    const Occurrence o = at(p);
    if (o.start < kFirstMoment) return false;
    if (o.trades) {
      out = o;
      return true;
    }
  }
  return false;
}

bool Calendar::firstSecond(int64_t t, int64_t& out) const {
  Occurrence o;
  int64_t moment = t;
  if (!holding(t, true, o)) {
    if (!lastEndingBy(t, true, o)) return false;
    // Between occurrences the last bar of the preceding one answers, hence its final second.
    moment = o.end - 1;
  }
  // With bars of 300 seconds, a moment 725 seconds after the start gives floor(725 / 300) * 300 =
  // 600.
  out = o.start + floorDiv(moment - o.start, barSeconds_) * barSeconds_;
  return true;
}

bool Calendar::lastSecond(int64_t t, int64_t& out) const {
  Occurrence o;
  int64_t moment = t;
  if (!holding(t, true, o)) {
    if (!firstStartingFrom(t, true, o)) return false;
    // Unlike firstSecond, a time between occurrences moves on to the first bar of the following
    // one.
    moment = o.start;
  }
  const int64_t v = o.start + (floorDiv(moment - o.start, barSeconds_) + 1) * barSeconds_ - 1;
  // A short last bar ends with its occurrence, before its full length is up.
  out = std::min(v, o.end - 1);
  return true;
}

// Gives the start of the bar n bars from the one holding t, or false when t is in no trading
// occurrence or the walk runs out. k is the bar's index in occurrence o and r the number of bars
// still to go.
bool Calendar::step(int64_t t, int64_t n, int64_t& out) const {
  Occurrence o;
  if (!holding(t, true, o)) return false;
  int64_t k = (t - o.start) / barSeconds_;
  if (n >= 0) {
    int64_t r = n;
    for (;;) {
      if (k + r < o.bars) {
        out = o.start + (k + r) * barSeconds_;
        return true;
      }
      // Moves to bar 0 of the next occurrence. From bar 5 of 7 with r = 4, this takes 2 and the
      // step ends on bar 2 there.
      r -= o.bars - k;
      k = 0;
      Occurrence nx;
      if (!nextTrading(o, nx)) return false;
      o = nx;
      if (r >= weekBars_) {
        // Whole weeks are leapt from bar 0 to bar 0 of the same slot. The limit r / weekBars_
        // keeps r from going below 0.
        const int64_t w = quietWeeksForward(o, r / weekBars_);
        if (w > 0) {
          const Occurrence j = at({static_cast<int32_t>(o.pos.day + 7 * w), o.pos.slot});
          // The landing must trade with as many bars as here; otherwise the walk goes on one
          // occurrence at a time.
          if (j.trades && j.bars == o.bars) {
            o = j;
            r -= w * weekBars_;
          }
        }
      }
    }
  }
  int64_t r = -n;
  for (;;) {
    if (r <= k) {
      out = o.start + (k - r) * barSeconds_;
      return true;
    }
    // Goes back to bar 0 first, so that a leap again joins equal places in the week.
    r -= k;
    k = 0;
    if (r >= weekBars_) {
      const int64_t w = quietWeeksBackward(o, r / weekBars_);
      if (w > 0) {
        const Occurrence j = at({static_cast<int32_t>(o.pos.day - 7 * w), o.pos.slot});
        if (j.trades && j.bars == o.bars) {
          o = j;
          r -= w * weekBars_;
          continue;
        }
      }
    }
    Occurrence pv;
    if (!prevTrading(o, pv)) return false;
    o = pv;
    // Crossing to the last bar of the previous occurrence costs one bar. From bar 2 with r = 5: 2
    // reach bar 0, 1 reaches bar 6 of a 7-bar occurrence, and the last 2 end on bar 4.
    r -= 1;
    k = o.bars - 1;
  }
}

// Gives the n for which step leads from a's bar to b's. Within one occurrence it may be negative,
// but a `b` in an earlier occurrence is refused.
bool Calendar::count(int64_t a, int64_t b, int64_t& out) const {
  Occurrence A, B;
  if (!holding(a, true, A) || !holding(b, true, B)) return false;
  const int64_t ka = (a - A.start) / barSeconds_, kb = (b - B.start) / barSeconds_;
  if (A.pos == B.pos) {
    out = kb - ka;
    return true;
  }
  if (B.pos < A.pos) return false;
  // Bars from a's bar to bar 0 of the next occurrence; with 7 bars, ka = 5 and kb = 2 in the very
  // next one, the count is 2 + 2 = 4.
  int64_t total = A.bars - ka;
  Occurrence o;
  if (!nextTrading(A, o)) return false;
  for (;;) {
    if (o.pos == B.pos) {
      out = total + kb;
      return true;
    }
    if (B.pos < o.pos) return false;
    // Whole weeks that do not carry o past B. From day 100 slot 2 to day 114 slot 1 it is (14 - 1)
    // / 7 = 1, as two weeks would land one slot too far.
    const int64_t limit = (static_cast<int64_t>(B.pos.day) - o.pos.day - (o.pos.slot <= B.pos.slot ? 0 : 1)) / 7;
    if (limit > 0) {
      const int64_t w = quietWeeksForward(o, limit);
      if (w > 0) {
        const Occurrence j = at({static_cast<int32_t>(o.pos.day + 7 * w), o.pos.slot});
        if (j.trades && j.bars == o.bars) {
          total += w * weekBars_;
          o = j;
          continue;
        }
      }
    }
    total += o.bars;
    Occurrence nx;
    if (!nextTrading(o, nx)) return false;
    o = nx;
  }
}

// --- quiet stretches -----------------------------------------------------------

int32_t Calendar::firstHolidayDayFrom(int32_t day) const {
  if (holidayCount_ == 0) return INT32_MAX;
  const int j = lowerBoundKey(keyOfDay(day));
  return j < holidayCount_ ? dayOfEntry(entries_[j]) : INT32_MAX;
}

int32_t Calendar::lastHolidayDayUpTo(int32_t day) const {
  if (holidayCount_ == 0) return INT32_MIN;
  // The first entry above this day's key, less one, is the last entry on or before the day.
  const int j = lowerBoundKey(keyOfDay(day) + 1) - 1;
  return j >= 0 ? dayOfEntry(entries_[j]) : INT32_MIN;
}

// A change of the clocks disturbs the count only when its clock times (the
// hour skipped or repeated, with a minute to spare) meet a session's span:
// then an occurrence somewhere is an hour longer or shorter, or starts at a
// time that does not exist that day.
bool Calendar::changeMeetsSessions(int64_t change) const {
  // The offsets one second before the change and at it give the two clock readings of the same
  // moment.
  const int64_t before = change - utcOffsetForUtc(zone_, change - 1, &cache_);
  const int64_t after = change - utcOffsetForUtc(zone_, change, &cache_);
  // A jump from 02:00 to 03:00 gives a window from minute 119 to 181. It misses a session of
  // 08:30-15:15 (510 to 915) but meets one of 17:00-16:00, whose second part runs from 0 to 960.
  const int64_t from = floorDiv(std::min(before, after) - FIRST_SECONDS_VALUE, 60) - 1;
  const int64_t length = (std::max(before, after) - std::min(before, after)) / 60 + 2;
  // The window of clock minutes [a, a + length], split where it passes midnight.
  const int a = int(((from % 1440) + 1440) % 1440);
  int windows[2][2] = {{a, int(std::min<int64_t>(a + length, 1439))}, {0, -1}};
  // A window from 1430 of length 62 becomes 1430 to 1439 and 0 to 52; otherwise the second part
  // stays empty as {0, -1}.
  if (a + length >= 1440) windows[1][1] = int(a + length - 1440);
  auto meets = [&](int lo, int hi) {  // the session minutes [lo, hi)
    for (const auto& w : windows)
      if (w[0] <= w[1] && w[0] < hi && lo <= w[1]) return true;
    return false;
  };
  for (int i = 0; i < 4; ++i) {
    if (!sessionActive(record_, i)) continue;
    const int16_t st = record_->sStartTime[i], en = record_->sEndTime[i];
    const int s = (st >> 8) * 60 + (st & 0xFF), e = (en >> 8) * 60 + (en & 0xFF);
    if (s == e) return true;
    if (s < e ? meets(s, e) : (meets(s, 1440) || meets(0, e))) return true;
  }
  return false;
}

// Searches look a few years ahead (or back); the end of that horizon counts
// as a change, so that a long quiet stretch is jumped in a few strides.
constexpr int kHorizonYears = 3;

int64_t Calendar::nextTransition(int64_t t) const {
  if (zone_ == ZONE_NONE) return INT64_MAX;
  // The last answer holds for every t from the one asked up to the transition found, since no
  // change that matters lies between them.
  if (nextKnown_ && t >= transitionFrom_ && t <= transitionNext_) return transitionNext_;
  const int first = std::max(yearOf(t), kFirstTransitionYear), last = first + kHorizonYears;
  int64_t best = INT64_MAX;
  for (int y = first; y <= last && best == INT64_MAX; ++y) {
    const ZoneRules z = zoneRules(zone_, y);
    if (!z.observesDaylight()) continue;
    // The two rules of a year are not in order of time, so both are tried and the earlier moment
    // is kept.
    for (const ZoneRule* rule : {&z.standard, &z.daylight}) {
      const int64_t m = transitionMoment(*rule, y);
      if (m >= t && m < best && changeMeetsSessions(m)) best = m;
    }
  }
  // Once the horizon reaches kLastTransitionYear the result stays INT64_MAX, which sets no limit
  // on a leap.
  if (best == INT64_MAX && last < kLastTransitionYear)
    best = FIRST_SECONDS_VALUE + int64_t(julianDay(1, 1, last + 1) - JULIAN_DAY_1900) * kDay;
  nextKnown_ = true;
  transitionFrom_ = t;
  transitionNext_ = best;
  return best;
}

int64_t Calendar::previousTransition(int64_t t) const {
  if (zone_ == ZONE_NONE) return INT64_MIN;
  if (previousKnown_ && t <= transitionUpTo_ && t >= transitionPrev_) return transitionPrev_;
  const int first = std::min(yearOf(t), kLastTransitionYear), last = first - kHorizonYears;
  int64_t best = INT64_MIN;
  for (int y = first; y >= last && best == INT64_MIN; --y) {
    const ZoneRules z = zoneRules(zone_, y);
    if (!z.observesDaylight()) continue;
    for (const ZoneRule* rule : {&z.standard, &z.daylight}) {
      const int64_t m = transitionMoment(*rule, y);
      if (m <= t && m > best && changeMeetsSessions(m)) best = m;
    }
  }
  if (best == INT64_MIN && last > kFirstTransitionYear)
    best = FIRST_SECONDS_VALUE + int64_t(julianDay(1, 1, last) - JULIAN_DAY_1900) * kDay;
  previousKnown_ = true;
  transitionUpTo_ = t;
  transitionPrev_ = best;
  return best;
}

// Number of weeks, at most `limit`, that can be leapt with each week worth weekBars_; 0 sends the
// caller back to single occurrences.
int64_t Calendar::quietWeeksForward(const Occurrence& o, int64_t limit) const {
  if (limit <= 0) return 0;
  int64_t w = limit;
  const int32_t holiday = firstHolidayDayFrom(o.pos.day);
  // The landing day stays two days short of the holiday, because its occurrences may belong to the
  // following day: 20 days ahead gives (20 - 2) / 7 = 2 weeks, 8 days ahead gives 0.
  if (holiday != INT32_MAX) w = std::min<int64_t>(w, floorDiv(static_cast<int64_t>(holiday) - o.pos.day - 2, 7));
  const int64_t change = nextTransition(o.start);
  if (change != INT64_MAX) w = std::min(w, floorDiv(change - o.start - 2 * kDay, kWeek));
  return std::max<int64_t>(w, 0);
}

int64_t Calendar::quietWeeksBackward(const Occurrence& o, int64_t limit) const {
  if (limit <= 0) return 0;
  int64_t w = limit;
  // Includes the day after, which may be the trading day of o itself.
  const int32_t holiday = lastHolidayDayUpTo(o.pos.day + 1);
  // The landing day is at least one day after the holiday: 15 days back gives (15 - 1) / 7 = 2
  // weeks.
  if (holiday != INT32_MIN) w = std::min<int64_t>(w, floorDiv(static_cast<int64_t>(o.pos.day) - holiday - 1, 7));
  const int64_t change = previousTransition(o.start);
  if (change != INT64_MIN) w = std::min(w, floorDiv(o.start - change - 2 * kDay, kWeek));
  return std::max<int64_t>(w, 0);
}

}  // namespace sessionwalk
