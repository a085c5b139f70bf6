#include "secdb/derived/composite.h"

#include "calendar/date.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"

bool isHistoryStale(const SESSION_INFO* sessions, const HOLIDAYS_INFO* holidays, const Date* lastDate, int sameDay) {
  if (!sessions || !lastDate) return true;
  const TimeZoneCode zone = sessions->chTimeZone;
  const Date now;
  Date day = now;
  Date open, close;
  // Back over holidays and the running session to the last completed one;
  // a calendar without any trading day gives up after years of days.
  for (int guard = 0;; ++guard) {
    if (guard > 4000) return true;
    open = day;
    open.setToTradingDayOpen(sessions);
    close = day;
    close.setToTradingDayClose(sessions);
    open.setToLastSecondOfPeriod(-1, sessions, holidays, zone);
    open.setToFirstSecondOfPeriod(-1, sessions, holidays, zone);
    const bool holiday = !(open < close);
    const bool running = sameDay == 0 && !(close < now);
    if (!holiday && !running) break;
    Date before = open;
    before.value = open.value > FIRST_SECONDS_VALUE ? open.value - 1 : open.value;
    if (before.value == day.value) return true;
    day = before;
  }
  Date b = close;
  b.value -= 1;
  if (sameDay == 0) return *lastDate < b;
  int m1, d1, y1, m2, d2, y2;
  lastDate->getDate(m1, d1, y1, zone);
  b.getDate(m2, d2, y2, zone);
  if (m1 != m2 || d1 != d2 || y1 != y2) return (y1 * 10000 + m1 * 100 + d1) < (y2 * 10000 + m2 * 100 + d2);
  return b < now;
}

// The builder of a composite's records from its components comes with the
// composite editor; until then a composite keeps the records of its file.
int16_t Security::buildComposite() { return 0; }
