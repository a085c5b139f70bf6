// Periods: calendar and trading-day steps, counts between dates, trading-day
// masks.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "calendar_util.h"

using caltest::localText;
using caltest::utc;
using caltest::utcText;

namespace {
// A Date at local fields of a zone (own zone that zone).
Date at(int y, int mo, int d, int h = 12, int mi = 0, TimeZoneCode zone = ZONE_NONE) {
  Date x;
  // The order changes here: at() takes year, month, day, but setDateTime() takes day, month, year.
  x.setDateTime(d, mo, y, h, mi, 0, zone);
  return x;
}
// The Tuesday to Thursday bits work the other way round: set means no trading. That is how 'D'
// (0x44), with just two bits set, can stand for Monday to Friday, and why 0x38 contains no trading
// day.
constexpr TradingDayMask kNoTradingDay = 0x38;  // Tuesday..Thursday bits set, others clear
}  // namespace

// Month steps cut the day to the length of the target month and do not restore it: 31 January
// becomes 28 February and then 28 March. Trading-day steps skip days outside the mask, so
// Wednesday 1 September plus 23 is four weeks and three days, 4 October. The first-day setters
// move the time to noon, while the other steps keep it.
TEST(Periods, CalendarAndTradingDaySteps) {
  struct Case {
    const char* what;
    Date start;
    std::function<void(Date&)> step;
    // Local time is compared because steps follow the calendar and not the clock. Friday 8 March
    // 2024 09:30 to Monday 09:30 is 71 hours in zone 18, as the clocks go forward in between.
    const char* expected;  // local fields in the start's own zone
  } cases[] = {
      {"31 Jan + 1 month", at(1999, 1, 31), [](Date& d) { d.addMonths(1); }, "1999-02-28 12:00:00"},
      {"then + 1 month", at(1999, 2, 28), [](Date& d) { d.addMonths(1); }, "1999-03-28 12:00:00"},
      {"twice one month", at(1999, 1, 31), [](Date& d) { d.addOneMonth(); d.addOneMonth(); }, "1999-03-28 12:00:00"},
      {"31 Jan 2000 + 1 month", at(2000, 1, 31), [](Date& d) { d.addMonths(1); }, "2000-02-29 12:00:00"},
      {"29 Feb + 1 year", at(2000, 2, 29), [](Date& d) { d.addYears(1); }, "2001-02-28 12:00:00"},
      {"addMonths(-14)", at(1999, 3, 15), [](Date& d) { d.addMonths(-14); }, "1998-01-15 12:00:00"},
      {"addMonths(13)", at(1999, 1, 31), [](Date& d) { d.addMonths(13); }, "2000-02-29 12:00:00"},
      {"31 Jan - 1 month", at(1999, 3, 31), [](Date& d) { d.subMonths(1); }, "1999-02-28 12:00:00"},
      {"January - 1 month", at(1999, 1, 15), [](Date& d) { d.subOneMonth(); }, "1998-12-15 12:00:00"},
      {"'M' unit", at(1999, 1, 15), [](Date& d) { d.addPeriodUnits(2, 'M'); }, "1999-03-15 12:00:00"},
      {"'Y' unit back", at(1999, 1, 15), [](Date& d) { d.subPeriodUnits(3, 'Y'); }, "1996-01-15 12:00:00"},
      {"'W' unit", at(1999, 1, 15), [](Date& d) { d.addPeriodUnits(2, 'W'); }, "1999-01-29 12:00:00"},
      {"'U' steps nothing", at(1999, 1, 15), [](Date& d) { d.addPeriodUnits(5, 'U'); }, "1999-01-15 12:00:00"},
      {"December", at(1999, 3, 31, 9, 30), [](Date& d) { d.setMonthToDecember(); }, "1999-12-31 09:30:00"},
      {"Friday + 1 trading day", at(1999, 9, 3), [](Date& d) { d.addTradingDays(1, 'D'); }, "1999-09-06 12:00:00"},
      {"Monday - 1 trading day", at(1999, 9, 6), [](Date& d) { d.subTradingDays(1, 'D'); }, "1999-09-03 12:00:00"},
      {"Wednesday + 5", at(1999, 9, 1), [](Date& d) { d.addTradingDays(5, 'D'); }, "1999-09-08 12:00:00"},
      {"Wednesday + 23", at(1999, 9, 1), [](Date& d) { d.addTradingDays(23, 'D'); }, "1999-10-04 12:00:00"},
      {"Saturday + 1", at(1999, 9, 4), [](Date& d) { d.addTradingDays(1, 'D'); }, "1999-09-06 12:00:00"},
      {"Saturday - 1", at(1999, 9, 4), [](Date& d) { d.addTradingDays(-1, 'D'); }, "1999-09-03 12:00:00"},
      {"every day + 3", at(1999, 9, 3), [](Date& d) { d.addPeriodUnits(3, MASK_EVERY_DAY); }, "1999-09-06 12:00:00"},
      {"midnight + 1", at(1999, 9, 3, 0, 0), [](Date& d) { d.addTradingDays(1, 'D'); }, "1999-09-06 00:00:00"},
      {"11 pm - 1", at(1999, 9, 6, 23, 0), [](Date& d) { d.addTradingDays(-1, 'D'); }, "1999-09-03 23:00:00"},
      {"trading days across spring (1998)", at(1998, 4, 3, 9, 30, 18), [](Date& d) { d.addTradingDays(1, 'D'); },
       "1998-04-06 09:30:00"},
      {"trading days across spring (2024)", at(2024, 3, 8, 9, 30, 18), [](Date& d) { d.addTradingDays(1, 'D'); },
       "2024-03-11 09:30:00"},
      {"trading days across autumn", at(2024, 11, 1, 9, 30, 18), [](Date& d) { d.addTradingDays(1, 'D'); },
       "2024-11-04 09:30:00"},
      {"days across spring", at(2024, 3, 9, 9, 30, 18), [](Date& d) { d.addDays(2); }, "2024-03-11 09:30:00"},
      {"weeks across autumn", at(2024, 10, 30, 9, 30, 18), [](Date& d) { d.addWeeks(1); }, "2024-11-06 09:30:00"},
      {"first day of month", at(1999, 3, 17), [](Date& d) { d.setToFirstDayOfMonth(); }, "1999-03-01 12:00:00"},
      {"first day of month at 9:30", at(1999, 3, 17, 9, 30), [](Date& d) { d.setToFirstDayOfMonth(); },
       "1999-03-01 12:00:00"},
      {"first day of year", at(1999, 3, 17), [](Date& d) { d.setToFirstDayOfYear(); }, "1999-01-01 12:00:00"},
      {"last trading day of May 1999", at(1999, 5, 3), [](Date& d) { d.setToLastTradingDayOfMonth('D'); },
       "1999-05-31 12:00:00"},
      {"last trading day of October 1999", at(1999, 10, 3),
       [](Date& d) { d.setToLastTradingDayOfPeriod('M', 'D'); }, "1999-10-29 12:00:00"},
      {"last trading day of 2000", at(2000, 3, 3), [](Date& d) { d.setToLastTradingDayOfPeriod('Y', 'D'); },
       "2000-12-29 12:00:00"},
      {"week of a Wednesday", at(1999, 9, 1), [](Date& d) { d.setToLastTradingDayOfWeek('D'); }, "1999-09-03 12:00:00"},
      {"week of a Saturday", at(1999, 9, 4), [](Date& d) { d.setToLastTradingDayOfWeek('D'); }, "1999-09-03 12:00:00"},
      {"week of a Sunday", at(1999, 9, 5), [](Date& d) { d.setToLastTradingDayOfPeriod('W', 'D'); },
       "1999-09-03 12:00:00"},
      {"shorthand: Saturday moves on", at(1999, 9, 4), [](Date& d) { d.setToLastTradingDayOfWeek('D' | 1); },
       "1999-09-10 12:00:00"},
      {"every day: the week ends Sunday", at(1999, 9, 1), [](Date& d) { d.setToLastTradingDayOfWeek(MASK_EVERY_DAY); },
       "1999-09-05 12:00:00"},
  };
  for (auto& c : cases) {
    // Works on a copy, so the table keeps its start values.
    Date d = c.start;
    c.step(d);
    EXPECT_EQ(localText(d, ZONE_OWN), c.expected) << c.what;
    EXPECT_EQ(d.sequence, 0) << c.what;
  }
}

// Trading-day counts take in the start day and leave out the end day in both directions: Friday to
// Monday is 1, Saturday to Monday 0 and Monday back to Saturday -1. Months and years round a
// started period up, so 15 January to 16 February is 2. Weeks drop the remainder, so 19 days back
// is -2.
TEST(Periods, CountsBetweenDates) {
  struct Case {
    const char* what;
    Date a, b;
    PeriodCode period;
    // The zone can change a count. The week from 30 March to 6 April 1998 loses an hour to
    // daylight saving: in zone 18 it is a full week, but in zone 23 it is 167 hours and counts as
    // 0.
    TimeZoneCode zone;
    int32_t expected;
  } cases[] = {
      {"Saturday to Monday", at(1999, 9, 4), at(1999, 9, 6), 'D', ZONE_OWN, 0},
      {"Monday to Saturday", at(1999, 9, 6), at(1999, 9, 4), 'D', ZONE_OWN, -1},
      {"Monday to Monday", at(1999, 9, 6), at(1999, 9, 13), 'D', ZONE_OWN, 5},
      {"Friday to Monday", at(1999, 9, 3), at(1999, 9, 6), 'D', ZONE_OWN, 1},
      {"Monday back to Friday", at(1999, 9, 6), at(1999, 9, 3), 'D', ZONE_OWN, -1},
      {"ten weeks", at(1999, 9, 6, 9, 30), at(1999, 11, 15, 16, 0), 'D', ZONE_OWN, 50},
      {"every day, Saturday to Sunday across spring", at(1998, 4, 4, 12, 0, 18), at(1998, 4, 5, 12, 0, 18),
       MASK_EVERY_DAY, ZONE_OWN, 1},
      {"'M' 15 Jan to 16 Feb", at(1999, 1, 15), at(1999, 2, 16), 'M', ZONE_OWN, 2},
      {"'M' 15 Jan to 15 Feb", at(1999, 1, 15), at(1999, 2, 15), 'M', ZONE_OWN, 1},
      {"'M' backwards", at(1999, 2, 16), at(1999, 1, 15), 'M', ZONE_OWN, -2},
      {"'M' over a century", at(1901, 1, 15), at(2001, 1, 15), 'M', ZONE_OWN, 1200},
      {"'Y'", at(1990, 6, 1), at(1999, 6, 2), 'Y', ZONE_OWN, 10},
      {"'W' across spring in zone 18", at(1998, 3, 30, 9, 30, 18), at(1998, 4, 6, 9, 30, 18), 'W', ZONE_OWN, 1},
      {"'W' raw in zone 23", at(1998, 3, 30, 9, 30, 18), at(1998, 4, 6, 9, 30, 18), 'W', ZONE_NONE, 0},
      {"'W' backwards", at(1999, 9, 20), at(1999, 9, 1), 'W', ZONE_OWN, -2},
      {"'U'", at(1999, 9, 20), at(1999, 9, 1), 'U', ZONE_OWN, 0},
      {"equal", at(1999, 9, 20), at(1999, 9, 20), 'M', ZONE_OWN, 0},
  };
  for (auto& c : cases) {
    Date a = c.a;
    const Date before = a;
    EXPECT_EQ(a.periodUnitsBetween(c.b, c.period, c.zone), c.expected) << c.what;
    // Counting leaves the Date as it was.
    EXPECT_EQ(a.value, before.value) << c.what;
    // The zone passed for counting must not stay behind in the Date.
    EXPECT_EQ(a.zone, before.zone) << c.what;
  }
}

TEST(Periods, TradingDayMasks) {
  const Date wednesday = at(1999, 9, 1);
  EXPECT_TRUE(wednesday.isTradingDay('D'));
  EXPECT_FALSE(at(1999, 9, 4).isTradingDay('D'));
  EXPECT_TRUE(at(1999, 9, 4).isTradingDay(MASK_EVERY_DAY));
  EXPECT_FALSE(wednesday.isTradingDay(kNoTradingDay));
  // Learning a mask from the dates of a series.
  TradingDayMask mask = kNoTradingDay;
  // 6 to 10 September 1999 run from Monday to Friday. Starting from the mask without trading days,
  // Monday and Friday set their bits, and Tuesday to Thursday clear theirs, which ends at 'D'.
  for (int day = 6; day <= 10; ++day) mask = wednesday.addWeekdayToMask(mask, utc(1999, 9, day));
  EXPECT_EQ(mask, 'D');
  // The weekday comes from the value passed in: this adds Saturday although the Date itself is a
  // Wednesday.
  mask = wednesday.addWeekdayToMask(mask, utc(1999, 9, 11));
  EXPECT_EQ(mask, 'D' | 0x02);
  // Learning a Sunday adds bit 0x80 and drops the shorthand bit 1.
  EXPECT_EQ(wednesday.addWeekdayToMask('D' | 1, utc(1999, 9, 12)), 'D' | 0x80);
}

// With no trading day in the mask a day-by-day search would have nothing to stop at, so the calls
// return false and leave the Date alone. addPeriodUnits() and subPeriodUnits() take the mask as
// their unit, so the rule holds there as well.
TEST(Periods, AMaskWithoutATradingDayIsRefused) {
  Date d = at(1999, 9, 1);
  const DateValue before = d.value;
  setDateError(DATE_TEXT_INVALID_DAY);
  EXPECT_FALSE(d.addTradingDays(3, kNoTradingDay));
  EXPECT_STREQ(dateErrorText(), "No trading days");
  EXPECT_FALSE(d.subTradingDays(1, kNoTradingDay));
  EXPECT_FALSE(d.addPeriodUnits(1, kNoTradingDay));
  EXPECT_FALSE(d.subPeriodUnits(1, kNoTradingDay));
  EXPECT_FALSE(d.setToLastTradingDayOfMonth(kNoTradingDay));
  EXPECT_FALSE(d.setToLastTradingDayOfWeek(kNoTradingDay));
  EXPECT_FALSE(d.setToLastTradingDayOfYear(kNoTradingDay));
  EXPECT_EQ(d.value, before);
  // A count has no way to report failure and gives 0.
  EXPECT_EQ(d.tradingDaysBetween(at(1999, 10, 1), kNoTradingDay), 0);
}

// Going back past 1900 ends at 0, the unset value, and not at the invalid marker 1. The call still
// returns true, so a caller has to look at the value to notice it.
TEST(Periods, SubtractingNeverPassesBelowTheFirstMoment) {
  // Two months before 15 February 1900 would be in December 1899.
  Date d = at(1900, 2, 15);
  EXPECT_TRUE(d.subPeriodUnits(2, 'M'));
  EXPECT_EQ(d.value, 0u);
  // Five trading days back from 3 January 1900 would also fall in 1899.
  d = at(1900, 1, 3);
  d.subPeriodUnits(5, 'D');
  EXPECT_EQ(d.value, 0u);
  d = at(1901, 1, 3);
  d.subPeriodUnits(2, 'Y');
  EXPECT_EQ(d.value, 0u);
  // Unset and invalid Dates stay as they are.
  Date unset(DateValue{0});
  unset.subPeriodUnits(1, 'M');
  EXPECT_EQ(unset.value, 0u);
  Date invalid(DateValue{1});
  // Without this rule the marker 1 would be stepped like a real moment and turn into some other
  // value.
  invalid.addPeriodUnits(1, 'D');
  invalid.addDays(3);
  EXPECT_EQ(invalid.value, 1u);
}

// The search starts with the Date's own day and goes back six days at most. From Wednesday the
// 8th, "wednesday" gives the 8th itself, "Mon" the 6th and "Thu" the 2nd. The local time of day is
// kept.
TEST(Periods, PreviousWeekdayByName) {
  const Date wednesday = at(1999, 9, 8, 9, 30, 18);
  EXPECT_EQ(localText(wednesday.previousWeekdayNamed("Mon"), ZONE_EASTERN), "1999-09-06 09:30:00");
  EXPECT_EQ(localText(wednesday.previousWeekdayNamed("wednesday"), ZONE_EASTERN), "1999-09-08 09:30:00");
  EXPECT_EQ(localText(wednesday.previousWeekdayNamed("Thu"), ZONE_EASTERN), "1999-09-02 09:30:00");
  // An unknown name gives an invalid Date as the result.
  const Date bad = wednesday.previousWeekdayNamed("Xyz");
  EXPECT_EQ(bad.value, DATE_INVALID);
  EXPECT_EQ(bad.valid, 0);
  EXPECT_STREQ(dateErrorText(), "Invalid Day Name");
  // The Date the search started from is unchanged, even after the failed call.
  EXPECT_EQ(localText(wednesday, ZONE_EASTERN), "1999-09-08 09:30:00");
}
