/*
 * Converts between calendar fields, day numbers and DateValues, and checks fields for validity.
 * The day-number arithmetic is done here in integers, while values in the seconds form go through
 * dateconv. Two-digit years pass through normalizeYear before leap years are judged or a value is
 * built.
 */
#include "calendar/datevalue.h"

#include "calendar/datemodule.h"
#include "calendar/dateconv.h"
#include "calendar/timezones.h"

namespace {
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

int32_t julianDay(int month, int day, int year) {
  int32_t m, y;
  // Years are counted from March, so the leap day falls at the end and shifts no later month.
  // 1900-01-01 becomes month 10 of 1899: 657436 + 36159 + 306 + 1 + 1721119 = 2415021.
  if (month > 2) {
    m = month - 3;
    y = year;
  } else {
    m = month + 9;
    y = year - 1;
  }
  const int32_t c = y / 100;
  const int32_t a = y - 100 * c;
  return (146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + day + 1721119;
}

void decomposeJulianDay(int32_t julian, int& month, int& day, int& year) {
  // Inverse of julianDay (floor divisions keep it exact for any day number).
  auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  int64_t j = static_cast<int64_t>(julian) - 1721119;
  // Peels off centuries, then years, then months, each from the remainder of the last. Day 2415021
  // gives c = 18, a = 99, m = 10 and day 1, which the final step turns into January 1900.
  int64_t c = floorDiv(4 * j - 1, 146097);
  j = 4 * j - 1 - 146097 * c;
  int64_t d = j / 4;
  int64_t a = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * a;
  d = (d + 4) / 4;
  int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  int64_t y = 100 * c + a;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    ++y;
  }
  month = static_cast<int>(m);
  day = static_cast<int>(d);
  year = static_cast<int>(y);
}

void decomposeDateValue(DateValue value, int& month, int& day, int& year) {
  // 0 and 1 also take this path and come out as ancient dates, not as an error.
  if (value < FIRST_SECONDS_VALUE) {
    decomposeJulianDay(static_cast<int32_t>(value), month, day, year);
    return;
  }
  int hour, minute, second;
  dateconv::fieldsFromSeconds(value, month, day, year, hour, minute, second);
}

int normalizeYear(int year) {
  if (year >= 0 && year <= 35) return year + 2000;
  if (year >= 36 && year <= 99) return year + 1900;
  return year;
}

bool isLeapYear(int year) {
  // Makes 0 count as 2000, a leap year.
  year = normalizeYear(year);
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year) {
  // Keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return kMonthLength[month - 1] + ((month == 2 && isLeapYear(year)) ? 1 : 0);
}

// 2035 is the last whole year a DateValue can hold.
bool isValidYear(int year) { return (year >= 0 && year <= 99) || (year >= 1900 && year <= 2035); }

// The year itself is not checked here; isValidYear does that.
bool isValidDay(int month, int day, int year) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(month, year);
}

DateValue dateValueFromFields(int month, int day, int year, int hour, int minute, int second, TimeZoneCode zone) {
  return dateconv::valueFromLocalFields(month, day, normalizeYear(year), hour, minute, second,
                                        resolveZone(zone), nullptr);
}

DateValue dateValueAtNoon(int month, int day, int year) {
  return dateValueFromFields(month, day, year, 12, 0, 0, ZONE_NONE);
}

DateValue dateValueFromJulian(DateValue value) {
  if (value == 0 || value >= FIRST_SECONDS_VALUE) return value;
  // DATE_INVALID also ends here, so 1 stays 1.
  if (static_cast<int32_t>(value) < JULIAN_DAY_1900) return DATE_INVALID;
  return FIRST_SECONDS_VALUE + (value - JULIAN_DAY_1900) * SECONDS_PER_DAY + SECONDS_PER_DAY / 2;
}

DateValue convertOldDateValue(DateValue value) {
  // The upper bound protects markers: -32080 read as a DateValue is 4,294,935,216 and must not be
  // shifted.
  if (value < FIRST_SECONDS_VALUE || value > 4294934296u) return value;
  // An old value past the last moment would wrap into the distant past.
  if (value > LAST_DATE_VALUE - OLD_DATE_VALUE_SHIFT) {
    setDateError(DATE_TEXT_OUT_OF_RANGE);
    return DATE_INVALID;
  }
  // The shift is the 18,262 days from 1900 to 1950 in seconds, so an old 3,000,000 becomes
  // 1,580,836,800.
  return value + OLD_DATE_VALUE_SHIFT;
}
