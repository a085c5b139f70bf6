#pragma once
// DateValue: the one 32-bit point in time of records, series and files, and
// the calendar arithmetic on it.
//
//   0                 unset
//   1                 invalid, or earlier than 1900-01-01
//   2 .. 2,999,999    a Julian day number (read as that day at 12:00:00)
//   3,000,000 ..      3,000,000 + seconds since 1900-01-01 00:00:00 UTC,
//                     up to 4,294,967,295 (2036-01-03 13:08:15 UTC)
#include <cstdint>

using DateValue = uint32_t;
// Zone of local calendar fields: 0 the machine's, 1..50 the built-in table,
// 23 no conversion, 255 the Date's own zone, anything else as 18.
using TimeZoneCode = uint8_t;
// Period of a series or step: 'I', 'M', 'W', 'Y', or an even TradingDayMask.
using PeriodCode = uint8_t;
// The trading weekdays ('D' Monday to Friday, 0xC6 every day).
using TradingDayMask = uint8_t;

constexpr DateValue DATE_UNSET = 0;
constexpr DateValue DATE_INVALID = 1;
constexpr DateValue FIRST_SECONDS_VALUE = 3000000;  // 1900-01-01 00:00:00 UTC
constexpr DateValue LAST_DATE_VALUE = 0xFFFFFFFFu;  // 2036-01-03 13:08:15 UTC
constexpr int32_t JULIAN_DAY_1900 = 2415021;        // 1900-01-01
constexpr int32_t SECONDS_PER_DAY = 86400;
constexpr int32_t SECONDS_PER_WEEK = 604800;
// Values before archive version 2 counted from 1950-01-01.
constexpr uint32_t OLD_DATE_VALUE_SHIFT = 1577836800u;

constexpr TimeZoneCode ZONE_MACHINE = 0;
constexpr TimeZoneCode ZONE_EASTERN = 18;  // the fallback of unknown codes
constexpr TimeZoneCode ZONE_NONE = 23;     // no conversion: local is UTC
constexpr TimeZoneCode ZONE_OWN = 255;

constexpr PeriodCode PERIOD_INTRADAY = 'I';
constexpr PeriodCode PERIOD_MONTHLY = 'M';
constexpr PeriodCode PERIOD_WEEKLY = 'W';
constexpr PeriodCode PERIOD_YEARLY = 'Y';
constexpr PeriodCode PERIOD_UNKNOWN = 'U';
constexpr TradingDayMask MASK_WEEKDAYS = 'D';
constexpr TradingDayMask MASK_EVERY_DAY = 0xC6;

// Gregorian day number of a date (integer arithmetic, any year).
int32_t julianDay(int month, int day, int year);
// Month, day and year of a value read as UTC; a Julian-form value (below
// 3,000,000) as its day number. The exact inverse of julianDay.
void decomposeDateValue(DateValue value, int& month, int& day, int& year);
// The same for a day number.
void decomposeJulianDay(int32_t julian, int& month, int& day, int& year);

// Two-digit years as people type them: 0-35 are 2000-2035, 36-99 are
// 1936-1999 (the range a DateValue can hold); other years unchanged.
int normalizeYear(int year);
bool isLeapYear(int year);
int daysInMonth(int month, int year);
// 0 to 99 (two-digit years) and 1900 to 2035.
bool isValidYear(int year);
bool isValidDay(int month, int day, int year);

// Local fields in a zone to a value (no caching). The year is normalised.
// Fields before 1900-01-01 give 1; a moment past the last value gives 1 and
// sets the error text.
DateValue dateValueFromFields(int month, int day, int year, int hour, int minute, int second,
                              TimeZoneCode zone);
// 12:00:00 of the day, no zone.
DateValue dateValueAtNoon(int month, int day, int year);
// Julian-form values to the seconds form (noon of the day); 0 stays 0, day
// numbers before 1900 give 1, seconds-form values pass unchanged.
DateValue dateValueFromJulian(DateValue value);
// Values of the 1950-based seconds form to the current one; markers
// (4,294,934,297 up) and values below 3,000,000 stay.
DateValue convertOldDateValue(DateValue value);

// Weekday 1 Monday ... 7 Sunday of a day number.
inline int weekdayOfJulianDay(int32_t julian) { return ((julian + 1) % 7 + 6) % 7 + 1; }

// The text of the last validation error, shared by every Date.
const char* dateErrorText();
