#pragma once
// The records of the date-call trace in "DATE.LOG" (written only while
// tracing is on): the entry and exit records of the bar operations, and
// the dumps of their session and holiday records.
#include <cstdint>

#include "calendar/datevalue.h"

class Date;
struct SESSION_INFO;
struct HOLIDAYS_INFO;

// "addPeriods %d %d %d %d" or "subPeriods ..." (n, period as a signed byte,
// bar weight, the zone argument as given), the Date, the records.
void traceStepEntry(const char* operation, int32_t n, PeriodCode period, int32_t barWeight, TimeZoneCode zone,
                    const Date& date, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays);
// "finished addPeriods" / "finished subPeriods" and the Date.
void traceStepExit(const char* operation, const Date& date, TimeZoneCode zone);
// "periodsBetween barWeight %d bAlreadyFirstSecond %s", both Dates, the records.
void tracePeriodsBetweenEntry(int32_t barWeight, bool alreadyFirstSecond, const Date& date, const Date& other,
                              TimeZoneCode zone, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays);
void tracePeriodsBetweenExit(int32_t result);
// "setToFirstSecondOfPeriod newBarWeight %d" (or ...LastSecond...), the
// Date and the records; the exit record "finishing <operation>".
void traceSetToSecondEntry(const char* operation, int32_t newBarWeight, const Date& date, TimeZoneCode zone,
                           const SESSION_INFO* session, const HOLIDAYS_INFO* holidays);
void traceSetToSecondExit(const char* operation, const Date& date, TimeZoneCode zone);

// The Date as "%c" followed by "in timeZone %d\r\n" (255 resolved to its
// own zone); prefix goes before the date ("dt " for the other Date).
void traceDate(const Date& date, TimeZoneCode zone, const char* prefix = "");
void traceSessionInfo(const SESSION_INFO* session);
// A null list writes "HOLIDAYS NULL".
void traceHolidays(const HOLIDAYS_INFO* holidays);
