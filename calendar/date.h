#pragma once
// Date: a DateValue with its zone, and the calendar questions and steps on
// it. Every zone argument is a TimeZoneCode; 255 means the Date's own zone.
#include <cstdint>

#include "calendar/datevalue.h"
#include "calendar/timezones.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class VArchiver;
class VString;
class VStream;

VCL_SLOT(Date);

class Date : public VObject {
  VCL_CLASS(Date)

 public:
  static constexpr uint32_t ARCHIVE_TAG = 0xA529EBFDu;
  static constexpr char ARCHIVE_VERSION = 2;

  // The present moment, own zone 0.
  Date();
  Date(const Date& other) = default;
  Date& operator=(const Date& other) = default;
  // A value (a Julian day becomes noon of that day), own zone 23.
  explicit Date(DateValue value, int16_t sequence = 0);
  // Validating: an unknown month name, a bad year, day, hour, minute or
  // second leave the Date invalid with value 1 and set the error text.
  Date(int day, const char* monthName, int year, int hour, int minute, int second, TimeZoneCode zone,
       int16_t sequence = 0);
  // Parses a date text from the stream at 12:00:00, own zone 23.
  explicit Date(VStream& stream, int16_t sequence = 0);

  // VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  uint32_t hash() const override { return value; }

  // Setting.
  // Validates year and day; noon of the day, own zone 23.
  bool setDate(int day, int month, int year);
  // No validation; the zone becomes the Date's own zone.
  void setDateTime(int day, int month, int year, int hour, int minute, int second, TimeZoneCode zone);
  // Date texts (see datetext.h); own zone 23, noon.
  bool setFromText(const char* text);
  bool setFromString(const VString& text);
  bool setFromStream(VStream& stream);

  // Local fields to a value in a zone, using this Date's transition cache.
  DateValue valueFromFields(int month, int day, int year, int hour, int minute, int second, TimeZoneCode zone);
  // The value moved into a zone's local time: its UTC fields are the local
  // fields (kept within the 32-bit range).
  DateValue toLocal(DateValue value, TimeZoneCode zone);

  // Fields in a zone; a Julian-form value gives its day at 12:00:00.
  void getDate(int& month, int& day, int& year, TimeZoneCode zone = ZONE_OWN) const;
  void getDateTime(int& month, int& day, int& year, int& hour, int& minute, int& second,
                   TimeZoneCode zone = ZONE_OWN) const;
  int year(TimeZoneCode zone = ZONE_OWN) const;
  int month(TimeZoneCode zone = ZONE_OWN) const;
  int day(TimeZoneCode zone = ZONE_OWN) const;
  int hour(TimeZoneCode zone = ZONE_OWN) const;
  int minute(TimeZoneCode zone = ZONE_OWN) const;
  int second(TimeZoneCode zone = ZONE_OWN) const;
  // 1 Monday ... 7 Sunday.
  int dayOfWeek(TimeZoneCode zone = ZONE_OWN) const;
  int dayOfYear(TimeZoneCode zone = ZONE_OWN) const;
  // The month's name in a zone (null for a month without one).
  const char* monthName(TimeZoneCode zone = ZONE_OWN) const;

  bool operator<(const Date& o) const {
    return value < o.value || (value == o.value && sequence < o.sequence);
  }
  bool operator>(const Date& o) const {
    return value > o.value || (value == o.value && sequence > o.sequence);
  }

  // Periods and trading days. Steps that would leave the range of a
  // DateValue make the Date invalid (value 1) with the error text.
  // 'M', 'W', 'Y' or an even mask (daily); other odd codes do nothing.
  // False when refused (a mask without a trading day).
  bool addPeriodUnits(int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  // The same backwards; a value of 0 or 1 stays; a step that passes below
  // the first moment gives 0.
  bool subPeriodUnits(int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void addDays(int32_t n);
  void subtractDays(int32_t n) { addDays(-n); }
  void addMinutes(int32_t n);
  void subMinutes(int32_t n) { addMinutes(-n); }
  void addWeeks(int32_t n, TimeZoneCode zone = ZONE_OWN);
  void subWeeks(int32_t n, TimeZoneCode zone = ZONE_OWN) { addWeeks(-n, zone); }
  void addMonths(int32_t n, TimeZoneCode zone = ZONE_OWN);
  void subMonths(int32_t n, TimeZoneCode zone = ZONE_OWN) { addMonths(-n, zone); }
  void addYears(int32_t n, TimeZoneCode zone = ZONE_OWN);
  void subYears(int32_t n, TimeZoneCode zone = ZONE_OWN) { addYears(-n, zone); }
  void addOneMonth(TimeZoneCode zone = ZONE_OWN);
  void subOneMonth(TimeZoneCode zone = ZONE_OWN);
  void setMonthToDecember(TimeZoneCode zone = ZONE_OWN);

  bool isTradingDay(TradingDayMask mask, TimeZoneCode zone = ZONE_OWN) const;
  // The mask with the weekday of a value (in a zone) marked as trading.
  TradingDayMask addWeekdayToMask(TradingDayMask mask, DateValue value, TimeZoneCode zone = ZONE_OWN) const;
  bool addTradingDays(int32_t n, TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  bool subTradingDays(int32_t n, TradingDayMask mask, TimeZoneCode zone = ZONE_OWN) {
    return addTradingDays(-n, mask, zone);
  }
  // Trading days from this Date's day up to (not including) the other's,
  // negated when the other lies before.
  int32_t tradingDaysBetween(const Date& other, TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  int32_t periodUnitsBetween(const Date& other, PeriodCode period, TimeZoneCode zone = ZONE_OWN);

  void setToFirstDayOfMonth(TimeZoneCode zone = ZONE_OWN);
  void setToFirstDayOfYear(TimeZoneCode zone = ZONE_OWN);
  bool setToLastTradingDayOfPeriod(PeriodCode period, TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  bool setToLastTradingDayOfMonth(TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  bool setToLastTradingDayOfWeek(TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  bool setToLastTradingDayOfYear(TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  // The latest day on or before this one with the named weekday, at the
  // same local time; invalid (value 1) for an unknown name.
  Date previousWeekdayNamed(const char* dayName, TimeZoneCode zone = ZONE_OWN) const;

  // strftime of the pattern with the local fields in a zone, into the shared
  // result text (overwritten by the next call); empty when longer than 127.
  const char* format(const char* pattern, TimeZoneCode zone = ZONE_OWN) const;
  // Month style 0 full name, 1 abbreviated (day first), 3 no leading zero,
  // else two digits; day style 3 no leading zero; year style 3 two digits.
  const char* formatDate(int monthStyle, int dayStyle, int yearStyle, char separator) const;

  // The zone an argument stands for, 255 resolved to the own zone.
  TimeZoneCode resolvedZone(TimeZoneCode zone) const { return resolveZone(zone, this->zone); }

  int16_t valid = 1;       // 0 after a validation error
  DateValue value = 0;     // the point in time
  TimeZoneCode zone = 0;   // the own zone (used for 255)
  int16_t sequence = 0;    // orders Dates of one value

 private:
  void fields(int64_t local, int& month, int& day, int& year, int& hour, int& minute, int& second) const;
  int64_t localOf(TimeZoneCode resolved) const;
  void setInvalid();
  // Moves the value by seconds; past the end the Date becomes invalid, below
  // the first moment the value becomes 1.
  void shift(int64_t seconds);
  // The daylight-saving correction after a whole-day step.
  void correctDaylight(int hourBefore, TimeZoneCode resolved);
  void stepDays(int32_t n, TimeZoneCode resolved);
  void setLocalFields(int month, int day, int year, int hour, int minute, int second, TimeZoneCode resolved);

  mutable TransitionCache cache_;
};

