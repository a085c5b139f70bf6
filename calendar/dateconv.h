#pragma once
// Conversions between DateValues and calendar fields, shared by the date
// code. Local moments are 64-bit numbers on the DateValue scale (3,000,000 +
// seconds since 1900-01-01 00:00:00 of local time), so that moments near
// either end of the 32-bit range never wrap.
#include <cstdint>

#include "calendar/datevalue.h"
#include "calendar/timezones.h"

namespace dateconv {

// Fields of a moment on the DateValue scale (UTC, or local when it is one).
void fieldsFromSeconds(int64_t seconds, int& month, int& day, int& year, int& hour, int& minute,
                       int& second);

// Local fields to a DateValue in a resolved zone; the year is used as given.
// Fields before 1900-01-01 (or a UTC moment before it) give 1; a moment past
// the last value gives 1 and sets the out-of-range error text.
DateValue valueFromLocalFields(int month, int day, int year, int hour, int minute, int second,
                               TimeZoneCode zone, TransitionCache* cache, bool* overflow = nullptr);

// A seconds-form value moved into a resolved zone's local time.
int64_t localSeconds(DateValue value, TimeZoneCode zone, TransitionCache* cache);

// A 64-bit moment to a DateValue: past the end gives 1 with the error text,
// before 1900 gives 1.
DateValue clampToDateValue(int64_t seconds, bool* overflow = nullptr);

}  // namespace dateconv
