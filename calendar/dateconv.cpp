/*
 * Converts between seconds on the DateValue scale and calendar fields, with a zone's offset added
 * on the way to UTC and subtracted on the way to local time. Sums are kept in 64 bits, and
 * clampToDateValue is the one place that narrows them to a DateValue.
 */
#include "calendar/dateconv.h"

#include "calendar/datemodule.h"

namespace dateconv {

void fieldsFromSeconds(int64_t seconds, int& month, int& day, int& year, int& hour, int& minute,
                       int& second) {
  const int64_t s = seconds - FIRST_SECONDS_VALUE;
  int64_t days = s / SECONDS_PER_DAY;
  int64_t rest = s % SECONDS_PER_DAY;
  // Before 1900 the remainder is negative. One second before the origin gives rest = -1, which
  // becomes 86399 on the day before: 23:59:59.
  if (rest < 0) {
    rest += SECONDS_PER_DAY;
    --days;
  }
  decomposeJulianDay(static_cast<int32_t>(JULIAN_DAY_1900 + days), month, day, year);
  hour = static_cast<int>(rest / 3600);
  minute = static_cast<int>(rest / 60 % 60);
  second = static_cast<int>(rest % 60);
}

DateValue clampToDateValue(int64_t seconds, bool* overflow) {
  // Both ends of the range return DATE_INVALID; the flag and the error text mark only the upper
  // one.
  if (overflow) *overflow = false;
  if (seconds > static_cast<int64_t>(LAST_DATE_VALUE)) {
    setDateError(DATE_TEXT_OUT_OF_RANGE);
    if (overflow) *overflow = true;
    return DATE_INVALID;
  }
  if (seconds < FIRST_SECONDS_VALUE) return DATE_INVALID;
  return static_cast<DateValue>(seconds);
}

DateValue valueFromLocalFields(int month, int day, int year, int hour, int minute, int second,
                               TimeZoneCode zone, TransitionCache* cache, bool* overflow) {
  if (overflow) *overflow = false;
  const int32_t n = julianDay(month, day, year);
  if (n < JULIAN_DAY_1900) return DATE_INVALID;
  const int64_t local = FIRST_SECONDS_VALUE + static_cast<int64_t>(n - JULIAN_DAY_1900) * SECONDS_PER_DAY +
                        static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
  if (zone == ZONE_NONE) return clampToDateValue(local, overflow);
  return clampToDateValue(local + utcOffsetForLocal(zone, local, month, day, year, cache), overflow);
}

int64_t localSeconds(DateValue value, TimeZoneCode zone, TransitionCache* cache) {
  if (zone == ZONE_NONE) return value;
  return static_cast<int64_t>(value) - utcOffsetForUtc(zone, value, cache);
}

}  // namespace dateconv
