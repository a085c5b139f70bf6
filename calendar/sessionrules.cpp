/*
 * Reads the raw SESSION_INFO and HOLIDAYS_INFO records for the session walk: which session holds a
 * time of day, to which trading day an occurrence belongs, whether a holiday cancels it and how
 * many bars fit. The functions keep no state of their own. Callers take `first` from
 * firstSessionOfDay and hand it to sessionTradingWeekday and sessionHoliday, which both ask
 * belongsToNextDay whether the trading day is the calendar day or the one after it.
 */
#include "calendar/sessionrules.h"

#include "calendar/date.h"
#include "calendar/tradingmask.h"
#include "rt/session/sessioninfo.h"

namespace {

bool validTime(int16_t t) {
  const int hour = (t >> 8) & 0xFF, minute = t & 0xFF;
  return t >= 0 && hour < 24 && minute < 60;
}

int16_t startOf(const SESSION_INFO* r, int i) { return r->sStartTime[i]; }
int16_t endOf(const SESSION_INFO* r, int i) { return r->sEndTime[i]; }

// The end is exclusive, so a minute shared by two touching sessions belongs to the later one. A
// span from 18:00 (4608) to 02:00 (512) wraps: 01:00 (256) is below the end and is held, 02:00 is
// not.
bool spanHolds(int16_t start, int16_t end, int16_t t) {
  if (start == end) return true;
  if (start < end) return start <= t && t < end;
  return t >= start || t < end;
}

// Tries the other three indices in circular order and never returns i itself, so -1 means that no
// other session is active.
int nextActive(const SESSION_INFO* r, int i) {
  for (int k = 1; k < 4; ++k) {
    const int j = (i + k) % 4;
    if (sessionActive(r, j)) return j;
  }
  return -1;
}

int previousActive(const SESSION_INFO* r, int i) {
  for (int k = 1; k < 4; ++k) {
    const int j = (i + 4 - k) % 4;
    if (sessionActive(r, j)) return j;
  }
  return -1;
}

// The occurrence met at this time of day belongs to the next calendar day.
bool belongsToNextDay(int session, int first, const SESSION_INFO* r, int16_t timeOfDay) {
  if (r->bIsFirstSessionSameDay) return false;
  if (session > first) return false;
  // A session ordered before `first` opens before the calendar day turns, whatever the time of
  // day.
  if (session < first) return true;
  const int16_t s = startOf(r, session), e = endOf(r, session);
  if (s == 0 && e == 0) return false;
  // Past midnight the calendar has caught up with the trading day: for 17:00 to 16:00, 18:00
  // belongs to tomorrow but 03:00 to today.
  if (s >= e && timeOfDay < s) return false;
  return true;
}

}  // namespace

bool sessionActive(const SESSION_INFO* r, int i) {
  return r && i >= 0 && i < 4 && r->bSession[i] != 0 && validTime(startOf(r, i)) && validTime(endOf(r, i));
}

int32_t sessionMinutes(const SESSION_INFO* r, int i) {
  const int16_t s = startOf(r, i), e = endOf(r, i);
  if (s == e) return 1440;
  const int sh = s >> 8, sm = s & 0xFF, eh = e >> 8, em = e & 0xFF;
  // 08:30 to 15:15 gives 7 * 60 + 15 - 30 = 405; 17:00 to 16:00 wraps and gives (16 - 17 + 24) *
  // 60 = 1380.
  return (eh - sh + (s >= e ? 24 : 0)) * 60 + em - sm;
}

TradingDayMask sessionMask(const SESSION_INFO* r, int i) { return static_cast<TradingDayMask>(r->tradeDays[i] & 0xFF); }

int sessionIndexAt(const Date& date, const SESSION_INFO* r, bool* between, TimeZoneCode zone) {
  if (!r) return -1;
  int mo, d, y, h, mi, s;
  date.getDateTime(mo, d, y, h, mi, s, zone);
  const int16_t t = sessionTime(h, mi);
  for (int i = 0; i < 4; ++i)
    if (sessionActive(r, i) && spanHolds(startOf(r, i), endOf(r, i), t)) return i;
  if (!between || !*between) return -1;
  *between = false;
  int answer = -1;
  for (int i = 0; i < 4; ++i) {
    if (!sessionActive(r, i)) continue;
    const int j = nextActive(r, i);
    if (j < 0) {
      answer = i;
      continue;
    }
    // Session i answers when the time lies between its end and the start of the next active one,
    // also across midnight. With 09:30-11:30 and 13:00-15:00, 12:00 answers 0 and 20:00 answers 1.
    // A later index that fits replaces an earlier one.
    const int16_t endI = endOf(r, i), startJ = startOf(r, j);
    const bool gapBeforeNext = endI < startJ;
    const bool beforeEnd = t < endI;
    const bool a = gapBeforeNext && beforeEnd;
    const bool b = (gapBeforeNext || beforeEnd) && t >= startJ;
    if (!a && !b) answer = i;
  }
  return answer;
}

int firstSessionOfDay(const SESSION_INFO* r, int* reason) {
  if (reason) *reason = 0;
  if (!r) {
    if (reason) *reason = SESSION_REASON_NONE_FOUND;
    return -1;
  }
  if (r->bIsFirstSessionSameDay) return -1;
  for (int i = 0; i < 4; ++i) {
    if (!sessionActive(r, i)) continue;
    if (startOf(r, i) >= endOf(r, i)) return i;
    const int p = previousActive(r, i);
    if (p < 0) return i;
    if (startOf(r, p) == startOf(r, i)) {
      if (reason) *reason = SESSION_REASON_EQUAL_STARTS;
      return -1;
    }
    // A start earlier than its predecessor's shows where the day turns: with 17:00-23:00 at index
    // 0 and 08:00-15:00 at index 1, index 1 starts earlier and 0 is returned.
    if (startOf(r, i) < startOf(r, p)) return p;
  }
  // Starts cannot rise all the way round the circle, so the loop runs out only when no session is
  // active.
  if (reason) *reason = SESSION_REASON_NONE_FOUND;
  return -1;
}

int sessionTradingWeekday(int weekday, int session, int first, const SESSION_INFO* r, int hour, int minute) {
  if (weekday == 8) weekday = 1;
  if (!r) return weekday;
  if (!belongsToNextDay(session, first, r, sessionTime(hour, minute))) return weekday;
  return weekday >= 7 ? 1 : weekday + 1;
}

int32_t holidayEntryKey(const HOLIDAY_ENTRY& e) { return holidayDateKey(e.month, e.day, normalizeYear(e.year)); }

int holidayLowerBound(const HOLIDAY_ENTRY* e, int n, int32_t key) {
  int lo = 0, hi = n;
  // Entries before lo are below the key and entries from hi on are not, so the result is n when
  // every key is below it.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (holidayEntryKey(e[mid]) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool sessionHoliday(int month, int day, int year, int hour, int minute, int session, int first,
                    const SESSION_INFO* r, const HOLIDAYS_INFO* holidays, int* cursor, bool* touched) {
  if (touched) *touched = false;
  if (!r || !holidays || holidays->sNumHolidays <= 0 || session < 0 || session > 3) return false;
  year = normalizeYear(year);
  // The list is keyed by trading day, so an evening occurrence looks up the next date; going
  // through the Julian day carries over month and year ends.
  if (belongsToNextDay(session, first, r, sessionTime(hour, minute))) {
    const int32_t next = julianDay(month, day, year) + 1;
    decomposeJulianDay(next, month, day, year);
  }
  const int32_t key = holidayDateKey(month, day, year);
  const HOLIDAY_ENTRY* e = holidayEntries(holidays);
  const int n = holidays->sNumHolidays;
  int local = 0;
  int& c = cursor ? *cursor : local;
  if (c < 0) c = 0;
  // Entries passed here are not seen again through the same cursor, so calls that share one must
  // come in ascending order of date and session.
  while (c < n) {
    const int32_t k = holidayEntryKey(e[c]);
    if (k < key || (k == key && e[c].session < session)) {
      ++c;
      continue;
    }
    break;
  }
  // A whole-day entry of the date closes the occurrence even when an entry
  // for another session of that date comes first.
  for (int j = c; j < n && holidayEntryKey(e[j]) == key; ++j) {
    if (e[j].session == HOLIDAY_ALL_SESSIONS) {
      if (touched) *touched = true;
      return true;
    }
  }
  if (c >= n || holidayEntryKey(e[c]) != key || e[c].session != session) return false;
  if (touched) *touched = true;
  if (e[c].time == HOLIDAY_NO_SESSION) {
    // The cancelling entry is used up, while a shortening entry stays at the cursor for the caller
    // to read.
    ++c;
    return true;
  }
  return false;
}

int32_t barsInSpan(const Date& from, const Date& to, int32_t barWeight) {
  if (barWeight >= 0 || to.value < from.value) return 0;
  const int64_t minutes = (static_cast<int64_t>(to.value) - from.value) / 60;
  // Widened before the sign changes, so that the lowest 32-bit weight does not overflow.
  const int64_t m = -static_cast<int64_t>(barWeight);
  return static_cast<int32_t>((minutes + m - 1) / m);
}

int32_t barsPerWeek(const SESSION_INFO* r, int32_t barWeight) {
  if (!r || barWeight >= 0) return 0;
  int reason = 0;
  const int f = firstSessionOfDay(r, &reason);
  if (f < 0 && reason != 0) return 1;
  const int64_t m = -static_cast<int64_t>(barWeight);
  int64_t bars = 0;
  for (int w = 1; w <= 7; ++w) {
    for (int i = 0; i < 4; ++i) {
      if (!sessionActive(r, i)) continue;
      const int16_t s = startOf(r, i);
      const int tw = sessionTradingWeekday(w, i, f, r, s >> 8, s & 0xFF);
      // Rounded up per occurrence, because a bar does not run on into the next session: 405
      // minutes in bars of 60 make 7, the last of them short.
      if (maskTrades(sessionMask(r, i), tw)) bars += (sessionMinutes(r, i) + m - 1) / m;
    }
  }
  return static_cast<int32_t>(bars);
}
