#include "secdb/derived/composite.h"

#include "calendar/date.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"

namespace {

// Converted value first, then the sequence field: a Julian-form date reads
// as noon of its day.
bool before(const Date& a, const Date& b) {
  const DateValue x = dateValueFromJulian(a.value), y = dateValueFromJulian(b.value);
  return x < y || (x == y && a.sequence < b.sequence);
}

// How far back the walk looks for a completed session.
constexpr DateValue kStaleWalkLimit = 14 * SECONDS_PER_DAY;

}  // namespace

bool isHistoryStale(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay) {
  return isHistoryStaleAt(sessions, holidays, lastDate, sameDay, Date());
}

bool isHistoryStaleAt(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay,
                      const Date& now) {
  if (!sessions || !lastDate || now.value < FIRST_SECONDS_VALUE) return true;
  const TimeZoneCode zone = sessions->chTimeZone;
  const DateValue limit =
      now.value - FIRST_SECONDS_VALUE > kStaleWalkLimit ? now.value - kStaleWalkLimit : FIRST_SECONDS_VALUE;
  Date day = now;
  Date close;
  // Each pass steps back at least one trading day, so two weeks take a few
  // dozen passes; the count only guards against a calendar that steps less.
  for (int pass = 0;; ++pass) {
    if (pass > 100) return true;
    Date open = day;
    open.setToTradingDayOpen(sessions);
    close = day;
    close.setToTradingDayClose(sessions);
    // A record without an active session finds no opening at or before the
    // moment: nothing will ever complete.
    if (open.value > day.value || (open.value == day.value && close.value == day.value)) return true;
    Date moved = open;
    moved.setToLastSecondOfPeriod(-1, sessions, holidays, zone);
    moved.setToFirstSecondOfPeriod(-1, sessions, holidays, zone);
    const bool holiday = !(moved < close);
    const bool running = sameDay == 0 && !(close < now);
    if (!holiday && !running) break;
    // The trading day before: one second before this day's own opening (the
    // moved one may lie past a holiday, which would lead back here).
    if (open.value <= limit) return true;
    day.value = open.value - 1;
  }
  Date b = close;
  b.value -= 1;
  if (sameDay == 0) return before(*lastDate, b);
  int m1, d1, y1, m2, d2, y2;
  lastDate->getDate(m1, d1, y1, zone);
  b.getDate(m2, d2, y2, zone);
  if (m1 != m2 || d1 != d2 || y1 != y2) return (y1 * 10000 + m1 * 100 + d1) < (y2 * 10000 + m2 * 100 + d2);
  return b < now;
}

// The builder of a composite's records from its components comes with the
// composite editor; until then a composite keeps the records of its file.
int16_t Security::buildComposite() { return 0; }
