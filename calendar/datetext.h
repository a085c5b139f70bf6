#pragma once
// Date texts: month and weekday names, the tolerant date parser, the compact
// numeric forms YYMMDD and YYYYMMDD.
#include <cstdint>
#include <string>

#include "calendar/datevalue.h"

// The name of month 1..12; 13 and up set "Invalid Month"; null outside.
const char* monthName(int number);
// The name of weekday 1 (Monday)..7; other numbers set "Invalid Day", null.
const char* dayName(int number);
// 1..12 / 1..7 from a name or its start (at least 3 letters, any case);
// 0 with "Invalid Month Name" / "Invalid Day Name".
int monthNumberFromName(const char* text);
int dayNumberFromName(const char* text);

// "3/15/1999", "15 March 99", "March 15, 1999", "15-Mar-1999" ... at
// 12:00:00 with no zone; 0 on error (with the error text where one applies).
DateValue parseDateText(const char* text);
// A date text and a time text "hh:mm:ss" in a zone; 0 on error.
DateValue parseDateTimeText(const char* dateText, const char* timeText, TimeZoneCode zone);

// Six characters YYMMDD (00-09 the 2000s, 10-99 the 1900s, the rule of
// files written in this form) or eight YYYYMMDD, at noon; else 0.
DateValue dateValueFromYmdText(const char* text);
// YYMMDD for the years 1910 to 2009, else YYYYMMDD.
uint32_t dateValueToYmdNumber(DateValue value, TimeZoneCode zone);

namespace datetext {

// A character source of the parser: peek and get answer -1 at the end.
class CharSource {
 public:
  virtual ~CharSource() = default;
  virtual int peek() = 0;
  virtual int get() = 0;
};

// Parses one date from the source (what follows the year stays unread).
DateValue parse(CharSource& in);

// Local calendar fields for formatting.
struct Fields {
  int year, month, day, hour, minute, second;
  int weekday;    // 0 Sunday .. 6 Saturday
  int yearDay;    // 0-based
};
// strftime of the C library's "C" locale (the forms of the desktop's run
// time: %c "%m/%d/%y %H:%M:%S", %x "%m/%d/%y", '#' drops leading zeros).
// Returns false when the text would exceed capacity - 1 characters.
bool formatFields(const char* pattern, const Fields& f, std::string& out, size_t capacity = 128);

}  // namespace datetext
