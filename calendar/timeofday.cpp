/*
 * Keeps a wall-clock time as three plain integers and compares, prints and archives them.
 * Constructors and setters store the fields without a range check, so the methods below must cope
 * with hour 24 or other odd values. The precision of the object being asked decides a comparison,
 * so two Times of different precision can disagree about matching each other.
 */
#include "calendar/timeofday.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "calendar/datemodule.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/clock.h"

VCL_REGISTER(Time, VObject);

Time::Time() {
  initDateModule();
  const time_t now = static_cast<time_t>(platform::wallClockSeconds());
  struct tm local {};
  localtime_r(&now, &local);
  hour_ = local.tm_hour;
  minute_ = local.tm_min;
  second_ = local.tm_sec;
}

Time::Time(int32_t hour, int32_t minute, int32_t second) : hour_(hour), minute_(minute), second_(second) {
  initDateModule();
}

void Time::set(const Time& other) {
  hour_ = other.hour_;
  minute_ = other.minute_;
  second_ = other.second_;
}

void Time::setTime(int32_t hour, int32_t minute, int32_t second) {
  hour_ = hour;
  minute_ = minute;
  second_ = second;
}

// At MINUTES, 09:30:05 matches 09:30:59; a precision outside 1 to 3 matches nothing.
bool Time::matches(const Time& o) const {
  switch (precision_) {
    case HOURS: return hour_ == o.hour_;
    case MINUTES: return hour_ == o.hour_ && minute_ == o.minute_;
    case SECONDS: return hour_ == o.hour_ && minute_ == o.minute_ && second_ == o.second_;
    default: return false;
  }
}

bool Time::isBefore(const Time& o) const {
  switch (precision_) {
    case HOURS: return hour_ < o.hour_;
    case MINUTES: return hour_ < o.hour_ || (hour_ == o.hour_ && minute_ < o.minute_);
    case SECONDS:
      return hour_ < o.hour_ || (hour_ == o.hour_ && (minute_ < o.minute_ || (minute_ == o.minute_ && second_ < o.second_)));
    default: return false;
  }
}

namespace {
// One buffer per thread: the next asString on the same thread overwrites the text returned before.
thread_local std::string timeText;
}

const char* Time::asString(bool lowerCase) const {
  int32_t h = hour_;
  bool pm = false;
  // Hours 0 and 24 both print as 12 with the AM text, 12 stays 12 with the PM text, and 15 becomes
  // 03.
  if (h == 0 || h == 24) {
    h = 12;
  } else if (h == 12) {
    pm = true;
  } else if (h > 12 && h < 24) {
    h -= 12;
    pm = true;
  }
  std::string marker = dateText(pm ? DATE_TEXT_PM : DATE_TEXT_AM);
  if (lowerCase)
    for (char& c : marker)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  char buf[96];
  switch (precision_) {
    case HOURS: std::snprintf(buf, sizeof buf, "%02d %s", h, marker.c_str()); break;
    case MINUTES: std::snprintf(buf, sizeof buf, "%02d:%02d %s", h, minute_, marker.c_str()); break;
    case SECONDS: std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %s", h, minute_, second_, marker.c_str()); break;
    default: buf[0] = 0; break;
  }
  timeText = buf;
  return timeText.c_str();
}

// getFrom reads in this same order and drops the two numbers after the tag, so they must keep
// their places.
void Time::putTo(VArchiver& archive) {
  archive << ARCHIVE_TAG << int32_t{1} << int32_t{0} << hour_ << minute_ << second_ << precision_;
}

void Time::getFrom(VArchiver& archive) {
  uint32_t tag = 0;
  archive >> tag;
  if (tag != ARCHIVE_TAG || archive.failed()) return;
  int32_t ignored = 0, h = 0, m = 0, s = 0, p = 0;
  archive >> ignored >> ignored >> h >> m >> s >> p;
  if (archive.failed()) return;  // a cut record leaves the Time as it was
  hour_ = h;
  minute_ = m;
  second_ = s;
  precision_ = p;
}
