/*
 * Reads dates from text and writes them as text. Parsing pulls characters from a CharSource,
 * treats whatever is neither digit nor letter as a separator, and builds the DateValue at noon
 * without a zone; 0 means failure, often with an error text set. Formatting collects the fields of
 * a Date and expands a strftime-like pattern into a per-thread string. Parsing accepts the names
 * of the loaded language, while formatting writes English ones.
 */
#include "calendar/datetext.h"

#include <cstdio>
#include <cstring>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "calendar/datemodule.h"

// --- names -------------------------------------------------------------------

const char* monthName(int number) {
  initDateModule();
  // Numbers below 1 also give null, through monthNameEntry, but leave the error text as it was.
  if (number >= 13) {
    setDateError(DATE_TEXT_INVALID_MONTH);
    return nullptr;
  }
  return monthNameEntry(number);
}

const char* dayName(int number) {
  initDateModule();
  if (number < 1 || number > 7) {
    setDateError(DATE_TEXT_INVALID_DAY);
    return nullptr;
  }
  return dayNameEntry(number);
}

namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first name (in calendar order) that starts with the whole text.
int matchName(const char* text, int count, const char* (*upperName)(int)) {
  if (!text) return 0;
  const size_t len = std::strlen(text);
  // Three letters are the least accepted, since "Ju" would fit both June and July; "jun" gives 6
  // and "Sept" gives 9.
  if (len < 3) return 0;
  for (int i = 1; i <= count; ++i) {
    const char* name = upperName(i);
    // A name shorter than the text cannot match, and skipping it keeps name[k] within the string.
    if (std::strlen(name) < len) continue;
    size_t k = 0;
    while (k < len && upperAscii(text[k]) == name[k]) ++k;
    if (k == len) return i;
  }
  return 0;
}

}  // namespace

int monthNumberFromName(const char* text) {
  initDateModule();
  const int n = matchName(text, 12, monthNameUpper);
  if (n == 0) setDateError(DATE_TEXT_INVALID_MONTH_NAME);
  return n;
}

int dayNumberFromName(const char* text) {
  initDateModule();
  const int n = matchName(text, 7, dayNameUpper);
  if (n == 0) setDateError(DATE_TEXT_INVALID_DAY_NAME);
  return n;
}

// --- parsing -----------------------------------------------------------------

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }
// Bytes above ASCII count as letters, so that names of the language
// resources in 8-bit text are read as words.
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

class TextSource final : public datetext::CharSource {
 public:
  explicit TextSource(const char* s) : p_(s ? s : "") {}
  // The cast keeps bytes from 0x80 up positive, so they are told apart from -1, the end mark.
  int peek() override { return *p_ ? static_cast<unsigned char>(*p_) : -1; }
  int get() override { return *p_ ? static_cast<unsigned char>(*p_++) : -1; }

 private:
  const char* p_;
};

void skip(datetext::CharSource& in) {
  for (int c = in.peek(); c != -1 && !isDigit(c) && !isLetter(c); c = in.peek()) in.get();
}

int readNumber(datetext::CharSource& in) {
  int n = 0;
  while (isDigit(in.peek())) {
    const int d = in.get() - '0';
    // The largest result is 999999999, which fits an int. Further digits are still consumed:
    // 12345678901 reads as 123456789. Without any digit the result is 0.
    if (n < 100000000) n = n * 10 + d;  // long runs saturate
  }
  return n;
}

std::string readWord(datetext::CharSource& in) {
  std::string w;
  while (w.size() < 10 && isLetter(in.peek())) w += static_cast<char>(in.get());
  return w;
}

}  // namespace

namespace datetext {

// The first two parts decide the order. Two numbers are month and day, so 3/4/2005 is March 4; a
// number before a word is the day, as in 4 Mar 2005; a word first is the month, as in Mar 4 2005.
// The year comes last in each form.
DateValue parse(CharSource& in) {
  skip(in);
  if (in.peek() == -1) return 0;
  std::string monthText;
  int day;
  if (isDigit(in.peek())) {
    const int a = readNumber(in);
    skip(in);
    if (in.peek() == -1) {
      setDateError(DATE_TEXT_INCOMPLETE);
      return 0;
    }
    if (isDigit(in.peek())) {
      // The Date constructor used below takes the month by name, so a number is turned into its
      // name first; one outside 1..12 ends the parse.
      const char* name = monthName(a);
      if (!name) return 0;
      monthText = name;
      day = readNumber(in);
    } else {
      day = a;
      monthText = readWord(in);
    }
  } else {
    monthText = readWord(in);
    skip(in);
    if (in.peek() == -1) {
      setDateError(DATE_TEXT_INCOMPLETE);
      return 0;
    }
    day = readNumber(in);
  }
  skip(in);
  if (in.peek() == -1) {
    setDateError(DATE_TEXT_INCOMPLETE);
    return 0;
  }
  if (!isDigit(in.peek())) return 0;
  const int year = readNumber(in);
  const Date d(day, monthText.c_str(), year, 12, 0, 0, ZONE_NONE);
  return d.valid ? d.value : 0;
}

}  // namespace datetext

DateValue parseDateText(const char* text) {
  TextSource in(text);
  return datetext::parse(in);
}

// The date is parsed without a zone, and its fields are then combined with the time in the given
// one. Hour, minute and second are all required: "14:30" ends after the minute and counts as
// incomplete.
DateValue parseDateTimeText(const char* dateText, const char* timeText, TimeZoneCode zone) {
  const DateValue v = parseDateText(dateText);
  if (v == 0) return 0;
  int month, day, year;
  decomposeDateValue(v, month, day, year);
  TextSource in(timeText);
  skip(in);
  if (in.peek() == -1) return 0;
  const int hour = readNumber(in);
  skip(in);
  if (in.peek() == -1) {
    setDateError(DATE_TEXT_INCOMPLETE);
    return 0;
  }
  const int minute = readNumber(in);
  skip(in);
  if (in.peek() == -1) {
    setDateError(DATE_TEXT_INCOMPLETE);
    return 0;
  }
  const int second = readNumber(in);
  return dateValueFromFields(month, day, year, hour, minute, second, zone);
}

DateValue dateValueFromYmdText(const char* text) {
  if (!text) return 0;
  const size_t len = std::strlen(text);
  if (len != 6 && len != 8) return 0;
  auto digits = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (!isDigit(static_cast<unsigned char>(text[i]))) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year, month, day;
  const size_t yearDigits = len == 6 ? 2 : 4;
  if (!digits(0, yearDigits, year) || !digits(yearDigits, 2, month) || !digits(yearDigits + 2, 2, day)) return 0;
  // Two-digit years cover 1910..2009 apart from 00..09 as 2000..2009: 05 is 2005, 10 is 1910 and
  // 99 is 1999.
  if (len == 6) year += year < 10 ? 2000 : 1900;
  return dateconv::valueFromLocalFields(month, day, year, 12, 0, 0, ZONE_NONE, nullptr);
}

uint32_t dateValueToYmdNumber(DateValue value, TimeZoneCode zone) {
  const Date d(value);
  int month, day, year;
  d.getDate(month, day, year, zone);
  // The same window as in dateValueFromYmdText. 2005-03-04 gives 50304, the leading zero being
  // lost in a number, while 2010-01-02 keeps its full year and gives 20100102.
  if (year >= 1910 && year <= 2009) year %= 100;
  if (year < 0) return 0;
  return static_cast<uint32_t>(year) * 10000u + static_cast<uint32_t>(month) * 100u + static_cast<uint32_t>(day);
}

// --- formatting --------------------------------------------------------------

namespace datetext {

namespace {

const char* const kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first here, unlike the weekday table of the date module.
const char* const kEnglishDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void number(std::string& out, int v, int width, bool noPad) {
  char buf[16];
  if (noPad)
    std::snprintf(buf, sizeof buf, "%d", v);
  else
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
  out += buf;
}

void formatInto(const char* p, const Fields& f, std::string& out, int depth) {
  // Values out of range fall back to the first entry, so the name tables are never indexed outside
  // their bounds.
  const int month = (f.month >= 1 && f.month <= 12) ? f.month : 1;
  const int weekday = (f.weekday >= 0 && f.weekday <= 6) ? f.weekday : 0;
  for (; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char* start = p;
    bool alt = false;
    if (p[1] == '#') {
      alt = true;
      ++p;
    }
    const char c = p[1];
    // A pattern that ends in "%" or "%#" keeps those characters as text.
    if (c == 0) {
      out.append(start, p + 1);
      break;
    }
    ++p;
    auto sub = [&](const char* pattern) {
      // Composite conversions expand through another call; the depth limit bounds the recursion.
      if (depth < 2) formatInto(pattern, f, out, depth + 1);
    };
    switch (c) {
      case 'a': out.append(kEnglishDays[weekday], 3); break;
      case 'A': out += kEnglishDays[weekday]; break;
      case 'b':
      case 'h': out.append(kEnglishMonths[month - 1], 3); break;
      case 'B': out += kEnglishMonths[month - 1]; break;
      case 'c': sub(alt ? "%A, %B %#d, %Y, %H:%M:%S" : "%m/%d/%y %H:%M:%S"); break;
      case 'x': sub(alt ? "%A, %B %#d, %Y" : "%m/%d/%y"); break;
      case 'X':
      case 'T': sub("%H:%M:%S"); break;
      case 'D': sub("%m/%d/%y"); break;
      case 'F': sub("%Y-%m-%d"); break;
      case 'R': sub("%H:%M"); break;
      case 'd': number(out, f.day, 2, alt); break;
      case 'e': {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%2d", f.day);
        out += buf;
        break;
      }
      case 'H': number(out, f.hour, 2, alt); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      case 'I': number(out, f.hour % 12 == 0 ? 12 : f.hour % 12, 2, alt); break;
      case 'j': number(out, f.yearDay + 1, 3, alt); break;
      case 'm': number(out, f.month, 2, alt); break;
      case 'M': number(out, f.minute, 2, alt); break;
      case 'p': out += f.hour < 12 ? "AM" : "PM"; break;
      case 'S': number(out, f.second, 2, alt); break;
      // Week of the year with weeks starting on Sunday; days before the first Sunday are week 0.
      // January 1 on a Sunday gives 7 / 7 = 1, on a Monday 6 / 7 = 0.
      case 'U': number(out, (f.yearDay + 7 - weekday) / 7, 2, alt); break;
      case 'w': number(out, weekday, 1, alt); break;
      // As above with weeks starting on Monday: (weekday + 6) % 7 makes Monday 0 and Sunday 6.
      case 'W': number(out, (f.yearDay + 7 - (weekday + 6) % 7) / 7, 2, alt); break;
      // Adding 100 keeps a negative year within 0..99: -1 gives 99.
      case 'y': number(out, ((f.year % 100) + 100) % 100, 2, alt); break;
      case 'Y': number(out, f.year, 1, true); break;
      case 'z':
      case 'Z': break;  // no zone names
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '%': out += '%'; break;
      default: out.append(start, p + 1); break;  // not a conversion: kept as written
    }
  }
}

}  // namespace

bool formatFields(const char* pattern, const Fields& f, std::string& out, size_t capacity) {
  out.clear();
  if (!pattern) return true;
  formatInto(pattern, f, out, 0);
  // capacity counts a terminating zero, so 10 characters need 11. Zero is tested first because
  // capacity - 1 would wrap around.
  if (capacity == 0 || out.size() > capacity - 1) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace datetext

namespace {
thread_local std::string formatResult;
}

// The pointer is good until the next format or formatDate call on the same thread, which reuses
// the string. Text that does not fit comes back empty.
const char* Date::format(const char* pattern, TimeZoneCode zoneCode) const {
  datetext::Fields f{};
  getDateTime(f.month, f.day, f.year, f.hour, f.minute, f.second, zoneCode);
  // Fields counts weekdays from Sunday = 0, so 7 becomes 0; the day of the year is counted from 0
  // too.
  f.weekday = dayOfWeek(zoneCode) % 7;
  f.yearDay = dayOfYear(zoneCode) - 1;
  datetext::formatFields(pattern, f, formatResult);
  return formatResult.c_str();
}

// Style 0 writes "March 04, 2005" and ignores the separator, style 1 puts the day first as in
// 04-Mar-2005, and the others put the month first. A 3 for day or month drops its leading zero,
// and for the year gives two digits.
const char* Date::formatDate(int monthStyle, int dayStyle, int yearStyle, char separator) const {
  const char* m = monthStyle == 0 ? "%B" : monthStyle == 1 ? "%b" : monthStyle == 3 ? "%#m" : "%m";
  const char* d = dayStyle == 3 ? "%#d" : "%d";
  const char* y = yearStyle == 3 ? "%y" : "%Y";
  std::string pattern;
  if (monthStyle == 0) {
    pattern = std::string(m) + " " + d + ", " + y;
  } else {
    std::string sep;
    // Doubled because the separator becomes part of a pattern, where a single percent sign would
    // start a conversion.
    if (separator == '%')
      sep = "%%";
    else if (separator != 0)
      sep = std::string(1, separator);
    pattern = monthStyle == 1 ? std::string(d) + sep + m + sep + y : std::string(m) + sep + d + sep + y;
  }
  return format(pattern.c_str(), ZONE_OWN);
}
