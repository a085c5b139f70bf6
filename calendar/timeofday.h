#pragma once
// Time: a wall-clock time of day without a date, with a precision of one to
// three fields that decides how much of it comparisons and its text use.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class VArchiver;

VCL_SLOT(Time);

class Time : public VObject {
  VCL_CLASS(Time)

 public:
  static constexpr uint32_t ARCHIVE_TAG = 0x23891829u;
  enum Precision : int32_t { HOURS = 1, MINUTES = 2, SECONDS = 3 };

  // The machine's local time now.
  Time();
  Time(int32_t hour, int32_t minute, int32_t second);
  Time(const Time&) = default;
  Time& operator=(const Time&) = default;

  // VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  int32_t hour() const { return hour_; }
  int32_t minute() const { return minute_; }
  int32_t second() const { return second_; }
  int32_t precision() const { return precision_; }

  // Hour, minute and second of another Time (not its precision).
  void set(const Time& other);
  void setTime(int32_t hour, int32_t minute, int32_t second);
  void setPrecision(int32_t precision) { precision_ = precision; }

  // Fields equal up to this Time's precision.
  bool matches(const Time& other) const;
  // Earlier than the other, compared up to this Time's precision.
  bool isBefore(const Time& other) const;

  // The 12-hour text by precision ("%02d %s", "%02d:%02d %s",
  // "%02d:%02d:%02d %s" with the AM or PM text), into the shared result
  // text; empty for any other precision.
  const char* asString(bool lowerCase = false) const;

 private:
  int32_t hour_ = 0;
  int32_t minute_ = 0;
  int32_t second_ = 0;
  int32_t precision_ = MINUTES;
};
