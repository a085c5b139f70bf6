/*
 * Turns calendar fields, date texts, streams and archives into one DateValue and back into local
 * fields. Values below FIRST_SECONDS_VALUE are Julian days without a time of day; from there on
 * they count seconds since the start of 1900. The constructors and setters keep value and valid in
 * step, while the field readers work from value without looking at valid. Those readers all go
 * through getDateTime, which resolves the zone and converts with cache_. That cache is mutable and
 * handed out by pointer, so even a const read may write to the object.
 */
#include "calendar/date.h"

#include <ctime>

#include "calendar/dateconv.h"
#include "calendar/datemodule.h"
#include "calendar/datetext.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstream.h"
#include "platform/win32/clock.h"

VCL_REGISTER(Date, VObject);

namespace {

// Seconds from 1900-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochOffset = 2208988800;

// Lets datetext::parse read from a VStream. It holds a reference, so the stream must outlive it.
class StreamSource final : public datetext::CharSource {
 public:
  explicit StreamSource(VStream& s) : s_(s) {}
  // Looks ahead by reading and pushing back; a negative result is no character, so nothing is
  // pushed back.
  int peek() override {
    const int c = s_.getch();
    if (c >= 0) s_.ungetch();
    return c;
  }
  int get() override { return s_.getch(); }

 private:
  VStream& s_;
};

}  // namespace

Date::Date() {
  initDateModule();
  bool overflow = false;
  // The sum is formed in 64 bits and then brought into DateValue's range. The offset is 25567 days
  // (70 * 365 + 17 leap days) * 86400 = 2208988800.
  value = dateconv::clampToDateValue(FIRST_SECONDS_VALUE + kUnixEpochOffset + platform::wallClockSeconds(),
                                     &overflow);
  valid = overflow ? 0 : 1;
  zone = ZONE_MACHINE;
}

Date::Date(DateValue v, int16_t seq) {
  initDateModule();
  value = dateValueFromJulian(v);
  zone = ZONE_NONE;
  sequence = seq;
}

Date::Date(int day, const char* monthText, int year, int hour, int minute, int second, TimeZoneCode zoneCode,
           int16_t seq) {
  initDateModule();
  zone = zoneCode;
  sequence = seq;
  const int month = monthNumberFromName(monthText);
  if (month == 0) {
    setInvalid();
    return;
  }
  int error = 0;
  // The first failing test decides the error text: day 31 of April with hour 25 reports the day,
  // not the hour. The year comes first because the day test depends on it for 29 February.
  if (!isValidYear(year))
    error = DATE_TEXT_INVALID_YEAR;
  else if (!isValidDay(month, day, year))
    error = DATE_TEXT_INVALID_MONTH_DAY;
  else if (hour < 0 || hour >= 24)
    error = DATE_TEXT_INVALID_HOUR;
  else if (minute < 0 || minute >= 60)
    error = DATE_TEXT_INVALID_MINUTE;
  else if (second < 0 || second >= 60)
    error = DATE_TEXT_INVALID_SECOND;
  if (error) {
    setDateError(error);
    setInvalid();
    return;
  }
  setLocalFields(month, day, normalizeYear(year), hour, minute, second, resolvedZone(zoneCode));
}

Date::Date(VStream& stream, int16_t seq) {
  initDateModule();
  setFromStream(stream);
  // Must follow setFromStream, which resets sequence to 0.
  sequence = seq;
}

void Date::setInvalid() {
  valid = 0;
  value = DATE_INVALID;
}

// Expects a resolved zone and a normalized year, and does not check the fields itself.
void Date::setLocalFields(int month, int day, int year, int hour, int minute, int second, TimeZoneCode resolved) {
  // A moment past the last value is an error; one before 1900 is value 1.
  bool overflow = false;
  value = dateconv::valueFromLocalFields(month, day, year, hour, minute, second, resolved, &cache_, &overflow);
  valid = overflow ? 0 : 1;
}

// --- archive ---------------------------------------------------------------

void Date::putTo(VArchiver& archive) {
  archive << ARCHIVE_TAG;
  archive << ARCHIVE_VERSION;
  archive << value;
}

// Zone and sequence keep what this Date held before. A failed read or an unknown version gives
// value 0, not DATE_INVALID.
void Date::getFrom(VArchiver& archive) {
  uint32_t word = 0;
  archive >> word;
  if (archive.failed()) {
    valid = 0;
    value = 0;
    return;
  }
  valid = 1;
  // Without the tag, the word just read is itself the date in the old form, so nothing more is
  // read.
  if (word != ARCHIVE_TAG) {
    value = dateValueFromJulian(convertOldDateValue(word));
    return;
  }
  char version = 0;
  archive >> version;
  uint32_t v = 0;
  if (version == 1) {
    archive >> v;
    value = convertOldDateValue(v);
  } else if (version == 2) {
    archive >> v;
    value = v;
  } else {
    valid = 0;
    value = 0;
    return;
  }
  // Covers the reads of both version 1 and version 2.
  if (archive.failed()) {
    valid = 0;
    value = 0;
  }
}

// --- setting -----------------------------------------------------------------

bool Date::setDate(int day, int month, int year) {
  if (!isValidYear(year)) {
    setDateError(DATE_TEXT_INVALID_YEAR);
    setInvalid();
    return false;
  }
  if (!isValidDay(month, day, year)) {
    setDateError(DATE_TEXT_INVALID_MONTH_DAY);
    setInvalid();
    return false;
  }
  value = dateValueAtNoon(month, day, year);
  valid = 1;
  zone = ZONE_NONE;
  sequence = 0;
  return true;
}

void Date::setDateTime(int day, int month, int year, int hour, int minute, int second, TimeZoneCode zoneCode) {
  const TimeZoneCode resolved = resolvedZone(zoneCode);
  // ZONE_OWN is never stored: zone is what it resolves to, so storing it would lose the real zone.
  if (zoneCode != ZONE_OWN) zone = zoneCode;
  sequence = 0;
  setLocalFields(month, day, normalizeYear(year), hour, minute, second, resolved);
}

// The parser signals failure with 0. Zone and sequence are reset even then, unlike in setDate.
bool Date::setFromText(const char* text) {
  const DateValue v = parseDateText(text);
  zone = ZONE_NONE;
  sequence = 0;
  if (v == 0) {
    setInvalid();
    return false;
  }
  value = v;
  valid = 1;
  return true;
}

bool Date::setFromString(const VString& text) { return setFromText(text.gets()); }

bool Date::setFromStream(VStream& stream) {
  StreamSource source(stream);
  const DateValue v = datetext::parse(source);
  zone = ZONE_NONE;
  sequence = 0;
  if (v == 0) {
    setInvalid();
    return false;
  }
  value = v;
  valid = 1;
  return true;
}

// --- conversions -------------------------------------------------------------

DateValue Date::valueFromFields(int month, int day, int year, int hour, int minute, int second,
                                TimeZoneCode zoneCode) {
  return dateconv::valueFromLocalFields(month, day, normalizeYear(year), hour, minute, second,
                                        resolvedZone(zoneCode), &cache_);
}

DateValue Date::toLocal(DateValue v, TimeZoneCode zoneCode) {
  // A Julian day has no time of day to shift between zones.
  if (v < FIRST_SECONDS_VALUE) return v;
  const int64_t local = dateconv::localSeconds(v, resolvedZone(zoneCode), &cache_);
  // Without this bound an early moment would slip into the Julian range: one hour after the first
  // second, in a zone five hours behind UTC, is 3600 - 18000 = -14400 seconds from it.
  if (local < FIRST_SECONDS_VALUE) return FIRST_SECONDS_VALUE;
  if (local > static_cast<int64_t>(LAST_DATE_VALUE)) return LAST_DATE_VALUE;
  return static_cast<DateValue>(local);
}

// Not clamped, unlike toLocal, hence the 64-bit result.
int64_t Date::localOf(TimeZoneCode resolved) const { return dateconv::localSeconds(value, resolved, &cache_); }

void Date::getDateTime(int& month, int& day, int& year, int& hour, int& minute, int& second,
                       TimeZoneCode zoneCode) const {
  // Noon of the day in whatever zone is asked for; zoneCode plays no part here.
  if (value < FIRST_SECONDS_VALUE) {
    decomposeJulianDay(static_cast<int32_t>(value), month, day, year);
    hour = 12;
    minute = second = 0;
    return;
  }
  dateconv::fieldsFromSeconds(localOf(resolvedZone(zoneCode)), month, day, year, hour, minute, second);
}

void Date::getDate(int& month, int& day, int& year, TimeZoneCode zoneCode) const {
  int h, m, s;
  getDateTime(month, day, year, h, m, s, zoneCode);
}

int Date::year(TimeZoneCode zoneCode) const {
  int mo, d, y;
  getDate(mo, d, y, zoneCode);
  return y;
}

int Date::month(TimeZoneCode zoneCode) const {
  initDateModule();
  int mo, d, y;
  getDate(mo, d, y, zoneCode);
  return mo;
}

int Date::day(TimeZoneCode zoneCode) const {
  int mo, d, y;
  getDate(mo, d, y, zoneCode);
  return d;
}

int Date::hour(TimeZoneCode zoneCode) const {
  int mo, d, y, h, mi, s;
  getDateTime(mo, d, y, h, mi, s, zoneCode);
  return h;
}

int Date::minute(TimeZoneCode zoneCode) const {
  int mo, d, y, h, mi, s;
  getDateTime(mo, d, y, h, mi, s, zoneCode);
  return mi;
}

int Date::second(TimeZoneCode zoneCode) const {
  int mo, d, y, h, mi, s;
  getDateTime(mo, d, y, h, mi, s, zoneCode);
  return s;
}

int Date::dayOfWeek(TimeZoneCode zoneCode) const {
  int mo, d, y;
  getDate(mo, d, y, zoneCode);
  // Rebuilding the Julian day from local fields gives the weekday in the zone, which can differ
  // from the UTC one near midnight.
  return weekdayOfJulianDay(julianDay(mo, d, y));
}

int Date::dayOfYear(TimeZoneCode zoneCode) const {
  static constexpr int kFirstDay[12] = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  int mo, d, y;
  getDate(mo, d, y, zoneCode);
  // The table holds each month's first day in a common year, so leap years add 1 from March on: 1
  // March 2024 is 60 + 1 - 1 + 1 = 61.
  return kFirstDay[mo - 1] + d - 1 + ((mo >= 3 && isLeapYear(y)) ? 1 : 0);
}

// The leading :: is needed because this method hides the free function of the same name.
const char* Date::monthName(TimeZoneCode zoneCode) const { return ::monthName(month(zoneCode)); }
