#pragma once
// The session walker's model of time: every session of the record occurs
// once per calendar day ("group"), in walk order, and each occurrence either
// trades or not (its trading weekday, its mask, the holiday list). Bars are
// counted from each occurrence's start; the last bar ends with the
// occurrence. Moments are 64-bit numbers on the DateValue scale so that
// walks near either end of the 32-bit range never wrap.
//
// Walk order inside a group is the sessions after firstSessionOfDay, then
// up to it (0..3 in same-day mode); all start on the group's calendar day.
// Whole weeks are jumped wherever no holiday entry and no daylight-saving
// change is near, so that counting and stepping cost one multiplication per
// quiet stretch and every week is still counted exactly.
#include <cstdint>

#include "calendar/datevalue.h"
#include "calendar/timezones.h"

struct SESSION_INFO;
struct HOLIDAYS_INFO;
struct HOLIDAY_ENTRY;

namespace sessionwalk {

// Walks give up this far outside the range of a DateValue.
constexpr int64_t kFirstMoment = static_cast<int64_t>(FIRST_SECONDS_VALUE) - 8 * SECONDS_PER_DAY;
constexpr int64_t kLastMoment = static_cast<int64_t>(LAST_DATE_VALUE) + 8 * SECONDS_PER_DAY;

struct Position {
  int32_t day = 0;  // Julian day of the group's calendar date
  int slot = 0;     // 0..3 in walk order
  bool operator==(const Position& o) const { return day == o.day && slot == o.slot; }
  bool operator<(const Position& o) const { return day < o.day || (day == o.day && slot < o.slot); }
  bool operator<=(const Position& o) const { return !(o < *this); }
};

struct Occurrence {
  Position pos;
  int session = -1;
  int64_t start = 0;       // first second
  int64_t end = 0;         // exclusive
  int32_t tradingDay = 0;  // Julian day of the trading date
  int32_t bars = 0;
  bool active = false;     // the session exists
  bool trades = false;     // active, its mask names the trading weekday, not cancelled, at least one bar
  bool shortened = false;  // ends at a holiday entry's time
};

class Calendar {
 public:
  // zone: resolved (never 255).
  Calendar(const SESSION_INFO* record, const HOLIDAYS_INFO* holidays, int32_t barWeight, TimeZoneCode zone);

  // A record, a negative bar weight, a readable layout and some trading.
  bool usable() const { return usable_; }
  int first() const { return first_; }
  int64_t barSeconds() const { return barSeconds_; }
  int64_t weekBars() const { return weekBars_; }
  const SESSION_INFO* record() const { return record_; }

  int sessionAt(int slot) const { return (first_ + 1 + slot) & 3; }
  int slotOf(int session) const { return (session - first_ - 1 + 8) & 3; }
  static Position next(Position p);
  static Position prev(Position p);

  Occurrence at(Position p) const;

  // Julian day of a moment's local date, and a local time of a day as a moment.
  int32_t localDay(int64_t t) const;
  int64_t momentAt(int32_t day, int16_t timeOfDay) const;

  // Searches (tradingOnly: trading occurrences; else every active one).
  bool holding(int64_t t, bool tradingOnly, Occurrence& out) const;
  bool lastEndingBy(int64_t t, bool tradingOnly, Occurrence& out) const;
  bool firstStartingFrom(int64_t t, bool tradingOnly, Occurrence& out) const;
  bool nextTrading(const Occurrence& from, Occurrence& out) const;
  bool prevTrading(const Occurrence& from, Occurrence& out) const;

  // The first second of the bar holding t, or of the last bar before t.
  bool firstSecond(int64_t t, int64_t& out) const;
  // The last second of the bar holding t, or of the first bar after t.
  bool lastSecond(int64_t t, int64_t& out) const;
  // From the bar holding t, n bars on (n < 0: back) to that bar's start.
  bool step(int64_t t, int64_t n, int64_t& out) const;
  // Bars from the bar holding a to the bar holding b (a <= b).
  bool count(int64_t a, int64_t b, int64_t& out) const;

  // Groups that a search for the next or previous trading occurrence looks through.
  int searchGroups() const { return 9 + holidayCount_; }

  // The holiday entry with a date key, for the session; null when none.
  // Sets cancelled when the day or the session is closed.
  const HOLIDAY_ENTRY* holidayFor(int32_t tradingDay, int session, bool& cancelled) const;

 private:
  // Weeks that may be jumped from an occurrence without meeting a holiday
  // or a daylight-saving change (forward or backward), at most limit.
  int64_t quietWeeksForward(const Occurrence& o, int64_t limit) const;
  int64_t quietWeeksBackward(const Occurrence& o, int64_t limit) const;
  // The changes of the clocks that touch a session's span (others leave
  // every occurrence as long as its clock times say).
  int64_t nextTransition(int64_t t) const;
  int64_t previousTransition(int64_t t) const;
  bool changeMeetsSessions(int64_t change) const;
  int32_t firstHolidayDayFrom(int32_t day) const;
  int32_t lastHolidayDayUpTo(int32_t day) const;
  int lowerBoundKey(int32_t key) const;

  const SESSION_INFO* record_;
  const HOLIDAY_ENTRY* entries_ = nullptr;
  int holidayCount_ = 0;
  TimeZoneCode zone_;
  int first_ = -1;
  int64_t barSeconds_ = 0;
  int64_t weekBars_ = 0;
  bool usable_ = false;

  mutable TransitionCache cache_;
  mutable int32_t fieldsDay_ = INT32_MIN;
  mutable int fieldsMonth_ = 0, fieldsDayOfMonth_ = 0, fieldsYear_ = 0;
  // The zone's offset on fieldsDay_ when it is the same all day.
  mutable bool daySteady_ = false;
  mutable int32_t dayOffset_ = 0;
  // The last transitions found: none lies in [from, next) or (prev, upTo].
  mutable bool nextKnown_ = false, previousKnown_ = false;
  mutable int64_t transitionFrom_ = 0, transitionNext_ = 0;
  mutable int64_t transitionUpTo_ = 0, transitionPrev_ = 0;
};

}  // namespace sessionwalk
