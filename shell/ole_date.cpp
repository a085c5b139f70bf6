/*
 * Converts between the program's seconds counts and OLE day numbers, and reads and writes OLE
 * dates as text. The two number conversions hang on one fixed pair, FIRST_SECONDS_VALUE and 2.0,
 * while the text functions count Julian days from 30 December 1899. Parsing first cuts a trailing
 * time off the text and gives what is left to parseDateText; formatting splits the number into
 * calendar fields for datetext::formatFields.
 */
#include "shell/ole_date.h"

#include <cctype>
#include <cmath>

#include "calendar/datetext.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;

// Day number of OLE day 0.
int32_t oleEpochJulian() { return julianDay(12, 30, 1899); }

// Weekday 0 Sunday .. 6 Saturday of a day number.
int weekdayOf(int32_t julian) { return weekdayOfJulianDay(julian) % 7; }

}  // namespace

double DateSecondsToOleDate(uint32_t seconds) {
  // Both values become double before the subtraction, since an unsigned difference would wrap for
  // seconds below FIRST_SECONDS_VALUE.
  return 2.0 + (static_cast<double>(seconds) - static_cast<double>(FIRST_SECONDS_VALUE)) / kSecondsPerDay;
}

int64_t OleDateToDateSeconds(double days) {
  // The bound of ten million days also keeps the casts to int64_t below in range.
  if (!std::isfinite(days) || std::fabs(days) > 1e7) return 0;
  const double x = (days - 2.0) * kSecondsPerDay + static_cast<double>(FIRST_SECONDS_VALUE);
  const double nearest = std::round(x);
  // Most day fractions have no exact binary form, so x can land just under a whole second:
  // 3000000.9999999 must give 3000001, where truncating would lose the second.
  if (std::fabs(x - nearest) < 1e-3) return static_cast<int64_t>(nearest);
  return static_cast<int64_t>(std::trunc(x));
}

namespace app {

uint32_t dateFieldSeconds(DateValue value) {
  if (value < 2) return value;
  return dateValueFromJulian(value);
}

namespace {

// A trailing time "h:mm", "h:mm:ss", with an optional AM/PM, cut from the
// text; false when the text holds a malformed time.
bool cutTime(std::string& text, bool& hasTime, double& fraction) {
  hasTime = false;
  fraction = 0;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return true;
  size_t start = colon;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
  // The hour needs one or two digits and must open the text or follow white space, so "1999:30"
  // fails.
  if (start == colon || colon - start > 2) return false;
  if (start > 0 && !std::isspace(static_cast<unsigned char>(text[start - 1]))) return false;
  int parts[3] = {0, 0, 0};
  int n = 0;
  size_t i = start;
  while (n < 3) {
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j == i || j - i > 2) return false;
    parts[n++] = std::stoi(text.substr(i, j - i));
    i = j;
    // After the third part n is 3, so a further colon stays in the text and fails the AM/PM test
    // below.
    if (i < text.size() && text[i] == ':' && n < 3) {
      ++i;
      continue;
    }
    break;
  }
  if (n < 2) return false;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  int hour = parts[0];
  if (i < text.size()) {
    std::string rest = text.substr(i);
    for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (rest != "AM" && rest != "PM" && rest != "A" && rest != "P") return false;
    if (hour < 1 || hour > 12) return false;
    // 12 counts as 0 before PM adds 12: 12:30 AM is hour 0, 12:30 PM hour 12, 9:30 PM hour 21.
    if (hour == 12) hour = 0;
    if (rest[0] == 'P') hour += 12;
  }
  if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
  // The divisor is a double, so this is no integer division: 21:30 gives 77400 / 86400, about
  // 0.8958.
  fraction = (hour * 3600 + parts[1] * 60 + parts[2]) / kSecondsPerDay;
  hasTime = true;
  text.erase(start);
  return true;
}

}  // namespace

bool parseOleDateText(std::string_view input, double& days) {
  std::string text(input);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t lead = 0;
  while (lead < text.size() && std::isspace(static_cast<unsigned char>(text[lead]))) ++lead;
  text.erase(0, lead);
  if (text.empty()) return false;
  bool hasTime = false;
  double fraction = 0;
  if (!cutTime(text, hasTime, fraction)) return false;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) {
    if (!hasTime) return false;
    days = fraction;
    return true;
  }
  const DateValue noon = parseDateText(text.c_str());
  if (noon < FIRST_SECONDS_VALUE) return false;
  int month = 0, day = 0, year = 0;
  decomposeDateValue(noon, month, day, year);
  // Only the calendar day of the parsed value counts, its time of day drops out: "3/15/1999 9:30
  // PM" gives 36234 + 0.8958.
  days = static_cast<double>(julianDay(month, day, year) - oleEpochJulian()) + fraction;
  return true;
}

std::string formatOleDate(double days, const char* pattern) {
  if (!std::isfinite(days) || !pattern) return {};
  // Whole seconds from day 0, the fraction rounded to the nearest second.
  const double total = std::round(days * kSecondsPerDay);
  if (std::fabs(total) > 3.2e11) return {};
  // Rounding came before the split, so a late fraction carries into the next day: 1.999999 becomes
  // 172800 seconds, day 2 at 00:00:00.
  const int64_t seconds = static_cast<int64_t>(total);
  int64_t dayNumber = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  // The remainder of a negative total is negative, so a day is borrowed to bring it into 0 to
  // 86399: -21600 becomes day -1, second 64800.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --dayNumber;
  }
  const int32_t julian = static_cast<int32_t>(dayNumber + oleEpochJulian());
  datetext::Fields f{};
  decomposeJulianDay(julian, f.month, f.day, f.year);
  if (f.year < 100 || f.year > 9999) return {};
  f.hour = static_cast<int>(secondOfDay / 3600);
  f.minute = static_cast<int>(secondOfDay / 60 % 60);
  f.second = static_cast<int>(secondOfDay % 60);
  f.weekday = weekdayOf(julian);
  // Counted from 0, so 1 January is 0.
  f.yearDay = julian - julianDay(1, 1, f.year);
  std::string out;
  if (!datetext::formatFields(pattern, f, out, 256)) return {};
  return out;
}

}  // namespace app
