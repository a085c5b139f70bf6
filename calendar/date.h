#pragma once
// Date: a DateValue with its zone, and the calendar questions and steps on
// it. Every zone argument is a TimeZoneCode; 255 means the Date's own zone.
//
// Intraday bars: when one standard session describes every trading day and
// the holidays are whole days, the single-session engine steps and counts
// bars with day arithmetic; everything else (several sessions, holidays that
// close one session) goes to the session walker (calendar/sessionwalk.h),
// which counts every week exactly as well.
#include <cstdint>

#include "calendar/datevalue.h"
#include "calendar/timezones.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class VArchiver;
class VString;
class VStream;
class Time;
struct SESSION_INFO;
struct HOLIDAYS_INFO;
struct HOLIDAY_ENTRY;

VCL_SLOT(Date);

namespace barcache {
struct FullComputation;
}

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

  // --- bars of intraday series under trading sessions and holidays ---
  // Bar weight -m: bars of m minutes; a bar weight that is not negative
  // (tick bars) steps nothing and counts 0. A null session record steps and
  // counts nothing; a null holiday list means no holidays.

  // n periods on: 'I' moves n bars (the single-session engine when one
  // standard session describes every trading day, else the session walker),
  // any other period as addPeriodUnits. Nothing for value 0 or 1.
  void addPeriods(int32_t n, PeriodCode period, int32_t barWeight, const SESSION_INFO* session,
                  const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  // The same backwards; a result that passed below the first moment is 0.
  void subPeriods(int32_t n, PeriodCode period, int32_t barWeight, const SESSION_INFO* session,
                  const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  // Bars from this Date's bar to the other's, negative when the other is
  // earlier; this Date is left unchanged. With alreadyFirstSecond both are
  // taken as the first seconds of their bars.
  int32_t periodsBetween(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                         const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN,
                         bool alreadyFirstSecond = false);
  // The first / last second of the bar that holds this Date; a Date between
  // sessions goes to the last bar before it / the first bar after it.
  void setToFirstSecondOfPeriod(int32_t newBarWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                                TimeZoneCode zone = ZONE_OWN);
  void setToLastSecondOfPeriod(int32_t newBarWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                               TimeZoneCode zone = ZONE_OWN);
  // The start of the trading day's opening session / the end of its last
  // session, in the record's own zone, whatever the masks and holidays say.
  // A result Date other than this one receives the outcome instead.
  void setToTradingDayOpen(const SESSION_INFO* session, Date* result = nullptr);
  void setToTradingDayClose(const SESSION_INFO* session, Date* result = nullptr);

  // Holiday tests on the local dates in a zone (false or 0 without a list).
  bool isFullHoliday(const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN) const;
  // Entries dated between the two dates inclusive; -1 as soon as one of
  // them concerns a single session.
  int32_t fullHolidaysBetween(const Date& other, const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN) const;
  // An entry dated from one day before the earlier to one day after the later.
  bool holidayInSpan(const Date& other, const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN) const;
  // False only when no change of the zone's daylight saving can lie between.
  bool daylightChangeMayLieBetween(const Date& other, TimeZoneCode zone = ZONE_OWN) const;

  // The single-session engine: one session a day from the open to the
  // closing minute (null: 00:00 and 23:59) on the mask's trading days,
  // whole-day holidays only.
  // Open bound (second 0 of the open) and exclusive close bound (second 59
  // of the closing minute plus one) of this Date's local day.
  void singleSessionBounds(const Time* open, const Time* close, TimeZoneCode zone, DateValue* openBound,
                           DateValue* closeBound) const;
  void alignToSingleSessionBar(int32_t barWeight, const Time* open, const Time* close, TradingDayMask mask,
                               const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  void stepSingleSessionBars(int32_t n, int32_t barWeight, const Time* open, const Time* close,
                             const HOLIDAYS_INFO* holidays, TradingDayMask mask, TimeZoneCode zone = ZONE_OWN);
  // fullHolidays: the whole-day holidays between the two Dates (used when
  // no list is given); the count is exact either way.
  int32_t singleSessionPeriodsBetween(const Date& other, int32_t barWeight, const Time* open, const Time* close,
                                      TradingDayMask mask, int32_t fullHolidays, const HOLIDAYS_INFO* holidays,
                                      TimeZoneCode zone = ZONE_OWN);

  // The session walker (any layout of up to four sessions a day).
  // The date at session i's start (a day earlier when the start is later
  // than the given time of day, packed hour * 256 + minute).
  void setToSessionStart(int month, int day, int year, int16_t timeOfDay, const SESSION_INFO* session, int index,
                         int first, TimeZoneCode zone = ZONE_OWN);
  // The date at session i's end (the entry's shortened end when given), a
  // day later when the session runs past midnight and sameDay is clear.
  void setToSessionEnd(int month, int day, int year, const SESSION_INFO* session, int index,
                       const HOLIDAY_ENTRY* entry, int first, bool sameDay, TimeZoneCode zone = ZONE_OWN);
  // Bars from this Date's bar to the other (when it lies in this trading
  // week) or to the week's end; this Date moves there.
  int32_t barsToWeekEnd(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                        const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  // Bars from the start of this Date's trading week to it; it moves there.
  int32_t barsFromWeekStart(int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                            TimeZoneCode zone = ZONE_OWN);
  // Bars from this Date (a week boundary) to the other.
  int32_t barsInWholeWeeks(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                           const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  // To the last second of the previous trading occurrence / the start of the next.
  void moveToPreviousSessionEnd(const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                                TimeZoneCode zone = ZONE_OWN);
  void moveToNextSessionStart(const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                              TimeZoneCode zone = ZONE_OWN);
  // Up to count bars on (back) inside this trading week; what the week could
  // not take stays in count and the Date stops at the week's end (start).
  void stepForwardInWeek(int32_t& count, int32_t barWeight, const SESSION_INFO* session,
                         const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  void stepBackInWeek(int32_t& count, int32_t barWeight, const SESSION_INFO* session,
                      const HOLIDAYS_INFO* holidays, TimeZoneCode zone = ZONE_OWN);
  void addSessionBars(int32_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                      TimeZoneCode zone = ZONE_OWN);
  void subSessionBars(int32_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                      TimeZoneCode zone = ZONE_OWN);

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
  // Bar steps without the call log; n may be any 64-bit count. The bar
  // cache (barcache.h) answers first; what it cannot answer is computed in
  // full by the engine or the walker.
  void stepIntradayBars(int64_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                        TimeZoneCode zone);
  void stepIntradayBarsInFull(int64_t n, int32_t barWeight, const SESSION_INFO* session,
                              const HOLIDAYS_INFO* holidays, TimeZoneCode zone);
  // addPeriods with the call log or for another period.
  void addPeriodsTraced(int32_t n, PeriodCode period, int32_t barWeight, const SESSION_INFO* session,
                        const HOLIDAYS_INFO* holidays, TimeZoneCode zone);
  void stepSessionBars(int64_t n, int32_t barWeight, const SESSION_INFO* session, const HOLIDAYS_INFO* holidays,
                       TimeZoneCode zone);
  int32_t countIntradayBars(const Date& other, int32_t barWeight, const SESSION_INFO* session,
                            const HOLIDAYS_INFO* holidays, TimeZoneCode zone, bool alreadyFirstSecond, bool* walker);

  mutable TransitionCache cache_;

  // The bar cache computes in full what it cannot answer.
  friend struct barcache::FullComputation;
};

