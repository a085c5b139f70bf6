/*
 * Formats the lines of the date-call trace and hands them to writeDateLog. The entry and exit
 * functions test dateLoggingEnabled first and return at once when tracing is off. An entry that
 * has session and holiday records writes its heading line, then the Date, then those records. The
 * dump functions for a Date, a session or a holiday list do not test the switch themselves, so
 * that is left to their callers.
 */
#include "calendar/datetrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "rt/session/sessioninfo.h"

namespace {

void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the length the whole text needs, not what fitted. A text of 300 characters is
// therefore logged as its first 255, and an empty text or a format error logs nothing.
void logf(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) writeDateLog(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

const char* flag(bool b) { return b ? "true" : "false"; }

// Only 255 is replaced; 0 stays 0 in the log.
TimeZoneCode shownZone(const Date& d, TimeZoneCode zone) { return zone == ZONE_OWN ? d.zone : zone; }

}  // namespace

void traceDate(const Date& date, TimeZoneCode zone, const char* prefix) {
  const TimeZoneCode z = shownZone(date, zone);
  // The text is built as a string, so the 256-byte buffer of logf does not limit it.
  const std::string text = std::string(prefix) + date.format("%c", z);
  writeDateLog(text);
  logf("in timeZone %d\r\n", z);
}

void traceSessionInfo(const SESSION_INFO* s) {
  if (!s) return;
  setDateLogKeepOpen(true);
  logf("SESSION_INFO sOpeningSession %d chTimeZone %d bIsFirstSessionSameDay %s\r\n", s->sOpeningSession,
       s->chTimeZone, flag(s->bIsFirstSessionSameDay));
  logf("SESSION_INFO bSingleSessionStandard %s dailyPeriod %d\r\n", flag(s->bSingleSessionStandard), s->dailyPeriod);
  for (int i = 0; i < 4; ++i) {
    // The times print in hexadecimal: a stored 570 appears as 23A.
    if (s->bSession[i])
      logf("SESSION_INFO[%d] tradeDays %d sStartTime %X sEndTime %X\r\n", i, s->tradeDays[i],
           static_cast<unsigned>(static_cast<int>(s->sStartTime[i])), static_cast<unsigned>(static_cast<int>(s->sEndTime[i])));
    else
      logf("SESSION_INFO[%d] bSession = false\r\n", i);
  }
  // Cleared before the closing blank line. A return added between the two calls would leave the
  // setting on.
  setDateLogKeepOpen(false);
  logf("\r\n");
}

void traceHolidays(const HOLIDAYS_INFO* h) {
  if (!h) {
    logf("HOLIDAYS NULL\r\n");
    return;
  }
  setDateLogKeepOpen(true);
  logf("HOLIDAY_INFO sNumHolidays %d bAreAllHolidaysFull %s\r\n", h->sNumHolidays, flag(h->bAreAllHolidaysFull));
  const HOLIDAY_ENTRY* e = holidayEntries(h);
  for (int i = 0; i < h->sNumHolidays; ++i) {
    // The session is tested before the time, so an entry for all sessions is logged as such
    // whatever its time holds.
    if (e[i].session == HOLIDAY_ALL_SESSIONS)
      logf("HOLIDAYS_INFO[%d] %d/%d/%d ALL SESSIONS\r\n", i, e[i].month, e[i].day, e[i].year);
    else if (e[i].time == HOLIDAY_NO_SESSION)
      logf("HOLIDAYS_INFO[%d] %d/%d/%d NO SESSION %d\r\n", i, e[i].month, e[i].day, e[i].year, e[i].session);
    else
      logf("HOLIDAYS_INFO[%d] %d/%d/%d SHORTENED SESSION %d to %X\r\n", i, e[i].month, e[i].day, e[i].year,
           e[i].session, static_cast<unsigned>(static_cast<int>(e[i].time)));
  }
  setDateLogKeepOpen(false);
  logf("\r\n");
}

void traceStepEntry(const char* operation, int32_t n, PeriodCode period, int32_t barWeight, TimeZoneCode zone,
                    const Date& date, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays) {
  if (!dateLoggingEnabled()) return;
  // The signed cast shows masks from 0x80 up as negative numbers: 0xC6 is logged as -58. The zone
  // appears here unresolved, so 255 stays 255.
  logf("%s %d %d %d %d\r\n", operation, n, static_cast<int>(static_cast<int8_t>(period)), barWeight,
       static_cast<int>(zone));
  traceDate(date, zone);
  traceSessionInfo(session);
  traceHolidays(holidays);
}

void traceStepExit(const char* operation, const Date& date, TimeZoneCode zone) {
  // An unset or invalid Date (0 or 1) gets no exit record, so an entry record can stand without
  // one.
  if (!dateLoggingEnabled() || date.value <= 1) return;
  logf("finished %s\r\n", operation);
  traceDate(date, zone);
}

void tracePeriodsBetweenEntry(int32_t barWeight, bool alreadyFirstSecond, const Date& date, const Date& other,
                              TimeZoneCode zone, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays) {
  if (!dateLoggingEnabled()) return;
  logf("periodsBetween barWeight %d bAlreadyFirstSecond %s\r\n", barWeight, flag(alreadyFirstSecond));
  traceDate(date, zone);
  // The other Date is shown in the first one's zone. Passing 255 on would resolve to its own zone,
  // and the two texts could not be compared.
  traceDate(other, zone == ZONE_OWN ? date.zone : zone, "dt ");
  traceSessionInfo(session);
  traceHolidays(holidays);
}

void tracePeriodsBetweenExit(int32_t result) {
  if (!dateLoggingEnabled()) return;
  logf("finished periodsBetween returning %d\r\n", result);
}

void traceSetToSecondEntry(const char* operation, int32_t newBarWeight, const Date& date, TimeZoneCode zone,
                           const SESSION_INFO* session, const HOLIDAYS_INFO* holidays) {
  if (!dateLoggingEnabled()) return;
  logf("%s newBarWeight %d\r\n", operation, newBarWeight);
  traceDate(date, zone);
  traceSessionInfo(session);
  traceHolidays(holidays);
}

void traceSetToSecondExit(const char* operation, const Date& date, TimeZoneCode zone) {
  // Unlike traceStepExit, this also logs a Date whose value is 0 or 1.
  if (!dateLoggingEnabled()) return;
  logf("finishing %s\r\n", operation);
  traceDate(date, zone);
}
