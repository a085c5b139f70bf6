#pragma once
// The program's date values (calendar/datevalue.h) against OLE dates (days
// since 30 December 1899, the time as the fraction), and the date texts of
// the dialogs' date fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/datevalue.h"

// 2.0 + (seconds - 3000000) / 86400: the date value 3000000 (1 January 1900,
// 00:00) is the OLE date 2.0.
double DateSecondsToOleDate(uint32_t seconds);
// (days - 2.0) * 86400 + 3000000, whole seconds toward zero. A result within
// a millisecond of a whole second is that second, so that the two functions
// are exact inverses despite the binary fractions. 0 for a non-finite date.
int64_t OleDateToDateSeconds(double days);

namespace app {

// A date field's value in seconds form: a Julian day number becomes that
// day at 12:00:00; values below 2 (no date) stay.
uint32_t dateFieldSeconds(DateValue value);

// Parses a date and/or a time as a user types them ("3/15/1999",
// "March 15, 1999 9:30 PM", "21:30:05", "15-Mar-99 10:00"). A time alone is
// that time of day 0 (30 December 1899). False for anything else.
bool parseOleDateText(std::string_view text, double& days);
// An OLE date in a strftime pattern ("%m/%d/%Y"); empty for dates before
// 1 January 100 or beyond 31 December 9999.
std::string formatOleDate(double days, const char* pattern);

}  // namespace app
