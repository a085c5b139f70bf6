#pragma once
// The trading-session rules of a SESSION_INFO record and a HOLIDAYS_INFO
// list, read the way the session walker needs them.
//
// Session times are packed hour * 256 + minute and compared as signed 16-bit
// numbers. A session whose start is not before its end wraps midnight (start
// and end both 0: the whole day). A session takes part when its bSession
// byte is nonzero and both its times are real times of day.
#include <cstdint>

#include "calendar/datevalue.h"

class Date;
struct SESSION_INFO;
struct HOLIDAYS_INFO;
struct HOLIDAY_ENTRY;

// Reasons of a failed firstSessionOfDay.
constexpr int SESSION_REASON_NONE_FOUND = 1;
constexpr int SESSION_REASON_EQUAL_STARTS = 6;

bool sessionActive(const SESSION_INFO* record, int session);
// Minutes of one occurrence of a session (1,440 when start equals end).
int32_t sessionMinutes(const SESSION_INFO* record, int session);
// Trading weekdays of a session: the low byte of its tradeDays.
TradingDayMask sessionMask(const SESSION_INFO* record, int session);

// The first active session (index order) whose span holds the Date's time
// of day in the zone, else -1. With *between set, a time between sessions
// answers the session after whose end it falls and *between is cleared.
int sessionIndexAt(const Date& date, const SESSION_INFO* record, bool* between, TimeZoneCode zone);

// The session after which the calendar day turns, when some sessions open
// the next trading day the evening before; -1 at once in same-day mode
// (reason 0), -1 with a reason when the record cannot be read that way.
int firstSessionOfDay(const SESSION_INFO* record, int* reason);

// Weekday 1..7 of the trading day to which an occurrence of a session on a
// calendar weekday belongs (hour and minute: the time of day in question).
int sessionTradingWeekday(int weekday, int session, int first, const SESSION_INFO* record, int hour, int minute);

// Whether a holiday entry cancels the occurrence of a session on a date
// (the date and time of day on which the occurrence is met). The cursor
// moves forward over the sorted list; *touched is set when an entry
// concerns the occurrence, and then, when it is not cancelled, the entry at
// the cursor holds its shortened end.
bool sessionHoliday(int month, int day, int year, int hour, int minute, int session, int first,
                    const SESSION_INFO* record, const HOLIDAYS_INFO* holidays, int* cursor, bool* touched);

// Bars of m minutes (bar weight -m) in a span: whole minutes / m, rounded
// up; 0 for a span that runs backwards or a bar weight that is not negative.
int32_t barsInSpan(const Date& from, const Date& to, int32_t barWeight);
// Bars of one full week of the record's sessions; 1 when the record cannot
// be read (firstSessionOfDay fails), 0 for a bar weight that is not negative.
int32_t barsPerWeek(const SESSION_INFO* record, int32_t barWeight);

// Holiday entries are ordered by this key of their date.
inline int32_t holidayDateKey(int month, int day, int year) { return (year * 12 + month) * 31 + day; }
int32_t holidayEntryKey(const HOLIDAY_ENTRY& entry);
// The first of n entries (sorted by key) whose key is not below `key`.
// The first of n entries (sorted by key) whose key is not below `key`.
int holidayLowerBound(const HOLIDAY_ENTRY* entries, int n, int32_t key);
