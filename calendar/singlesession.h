#pragma once
// The single-session engine: one standard session a day on the trading days
// of a mask, with whole-day holidays. Whole days are skipped with
// trading-day steps; near a daylight-saving change at night the walker
// takes over, since a session there may be an hour longer or shorter.
//
// Date's members run it (date_singlesession.cpp); the bar cache
// (barcache.h) keeps the days it finds, so both share these steps.
#include <cstdint>

#include "calendar/datevalue.h"
#include "calendar/timezones.h"

class Date;
class Time;
struct SESSION_INFO;
struct HOLIDAYS_INFO;

namespace singlesession {

// One standard session describes every trading day and the engine can
// step it: session 0 opens before its closing minute (an end of 00:00
// closes at midnight). Everything else goes to the walker.
bool holds(const SESSION_INFO* record);
// The record's open (session 0's start) and closing minute (the minute
// before its end).
Time openOf(const SESSION_INFO* record);
Time closingMinuteOf(const SESSION_INFO* record);

class Engine {
 public:
  // zone: resolved (never 255).
  Engine(int32_t barWeight, const Time* open, const Time* close, TradingDayMask mask, const HOLIDAYS_INFO* holidays,
         TimeZoneCode zone);

  bool ok() const { return ok_; }
  int64_t perDay() const { return perDay_; }
  int64_t barSeconds() const { return b_; }

  // Open bound and exclusive close bound of the local day of a Date.
  void bounds(const Date& d, int64_t& open, int64_t& close) const;
  // A trading day of the mask and not a whole-day holiday.
  bool validDay(const Date& d) const;
  // Back to the nearest earlier (or this) valid day; false when none is near.
  bool backToValidDay(Date& d, bool strictlyEarlier) const;
  // On to the next valid day, at the same time of day / at its open.
  bool nextValidDay(Date& d) const;
  bool onToValidDay(Date& d) const;
  // To the open bound of the Date's local day.
  bool toOpen(Date& d) const;
  // To the first second of the bar holding the Date (between sessions the
  // last bar before it).
  bool align(Date& d) const;
  // n bars on (back); false when the Date could not be moved.
  bool step(Date& d, int64_t n) const;
  int64_t between(Date a, Date other, int32_t fullHolidays, bool& ok) const;

 private:
  int64_t moment(int m, int day, int y, int hour, int minute, int second) const;
  static bool set(Date& d, int64_t t);
  bool daylightNearOpen(const Date& d) const;
  bool handOver(Date& d, int64_t r) const;
  int32_t holidaysOnTradingDays(const Date& a, const Date& b) const;
  bool skipDays(Date& d, const Date& from, int64_t days) const;

  int32_t barWeight_;
  TradingDayMask mask_;
  const HOLIDAYS_INFO* holidays_;
  TimeZoneCode zone_;
  int openHour_ = 0, openMinute_ = 0, closeHour_ = 23, closeMinute_ = 59;
  int64_t b_ = 0;
  int64_t perDay_ = 1;
  int holidayCount_ = 0;
  bool ok_ = false;
  mutable TransitionCache cache_;
};

}  // namespace singlesession
