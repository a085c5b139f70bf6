// DateValue: Julian days, the 1950 move, two-digit years, limits and ordering.
#include <gtest/gtest.h>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "calendar_util.h"

using caltest::utc;
using caltest::utcText;

// Numbers below 3000000 are taken as Julian days and larger ones as seconds. Day 2415021 is
// 1900-01-01: its midnight is 3000000 and its noon 3000000 + 43200 = 3043200. Earlier days give
// the invalid value 1, while 0 stays 0.
TEST(DateValue, JulianDayNumbersBecomeNoonOfTheirDay) {
  struct Case {
    DateValue in, out;
  } cases[] = {
      {2415021, 3043200}, {2415020, 1}, {2, 1}, {0, 0}, {3000000, 3000000}, {2415022, 3043200 + 86400},
      {2451545, utc(2000, 1, 1)},  // 2000-01-01
  };
  for (const auto& c : cases) EXPECT_EQ(dateValueFromJulian(c.in), c.out) << c.in;
}

// The shift is the 18262 days from 1900 to 1950, or 1577836800 seconds, so 3000000 becomes
// 1580836800. The largest old value that fits is 2717130495, which lands exactly on 4294967295.
// Values below 3000000 are not moved.
TEST(DateValue, OldValuesMoveFrom1950To1900) {
  struct Case {
    DateValue in, out;
  } cases[] = {
      {2999999, 2999999},
      {3000000, 1580836800},
      {4294934297u, 4294934297u},  // markers -32999 .. -1 stay
      {4294967295u, 4294967295u},
      {2717130495u, 4294967295u},  // the last moment
  };
  for (const auto& c : cases) EXPECT_EQ(convertOldDateValue(c.in), c.out) << c.in;
  // An old value past 2036 would wrap into 1900: it is refused instead.
  EXPECT_EQ(convertOldDateValue(2717130496u), DATE_INVALID);
  EXPECT_STREQ(dateErrorText(), "Date out of range");
}

TEST(DateValue, JulianDayAndItsInverseAgreeOverTheWholeRange) {
  EXPECT_EQ(julianDay(1, 1, 1900), 2415021);
  EXPECT_EQ(julianDay(2, 29, 2000), 2451604);
  EXPECT_EQ(julianDay(1, 3, 2036), 2464696);
  // Goes 400 days past both ends of the valid range, so the day arithmetic is also proven where
  // limits are checked.
  for (int32_t n = 2415021 - 400; n <= 2464696 + 400; ++n) {
    int m, d, y;
    decomposeJulianDay(n, m, d, y);
    // ASSERT stops at the first bad day; EXPECT could report some 50000 of them.
    ASSERT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(m, y)) << n;
    ASSERT_EQ(julianDay(m, d, y), n);
  }
  EXPECT_EQ(weekdayOfJulianDay(2415021), 1);  // 1900-01-01 was a Monday
}

// The split lies between 35 and 36 because 2035 is the last full year a value can hold. Numbers
// outside 0 to 99 come back unchanged.
TEST(DateValue, TwoDigitYearsFollowTheRangeOfAValue) {
  struct Case {
    int in, out;
  } cases[] = {{0, 2000}, {5, 2005}, {10, 2010}, {26, 2026}, {35, 2035}, {36, 1936},
               {99, 1999}, {100, 100}, {1998, 1998}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(normalizeYear(c.in), c.out) << c.in;
  // Typed and passed as two digits, 26 is 2026, not 1926.
  EXPECT_EQ(dateValueAtNoon(3, 15, 26), utc(2026, 3, 15));
  EXPECT_EQ(dateValueAtNoon(3, 15, 36), utc(1936, 3, 15));
}

TEST(DateValue, ValidYearsAndDays) {
  // Years 0 to 99 pass as two-digit years. 2036 is refused as a year, although values reach into
  // its first three days.
  struct YearCase {
    int year;
    bool valid;
  } years[] = {{0, true}, {99, true}, {100, false}, {1899, false}, {1900, true}, {2035, true}, {2036, false}};
  for (const auto& c : years) EXPECT_EQ(isValidYear(c.year), c.valid) << c.year;
  struct DayCase {
    int m, d, y;
    bool valid;
  } days[] = {{2, 29, 2000, true}, {2, 29, 1900, false}, {2, 29, 2100, false}, {2, 29, 2004, true},
              {2, 29, 4, true},    {4, 31, 1999, false}, {12, 31, 1999, true}, {13, 1, 1999, false},
              {0, 1, 1999, false}, {1, 0, 1999, false}};
  for (const auto& c : days) EXPECT_EQ(isValidDay(c.m, c.d, c.y), c.valid) << c.m << "/" << c.d << "/" << c.y;
}

TEST(DateValue, TheLastMomentIsTheLimitAndNothingWraps) {
  // The largest 32-bit value is 2036-01-03 13:08:15 UTC. One second more would wrap round to a
  // small number.
  EXPECT_EQ(dateValueFromFields(1, 3, 2036, 13, 8, 15, ZONE_NONE), LAST_DATE_VALUE);
  setDateError(DATE_TEXT_INVALID_DAY);
  EXPECT_EQ(dateValueFromFields(1, 3, 2036, 13, 8, 16, ZONE_NONE), DATE_INVALID);
  EXPECT_STREQ(dateErrorText(), "Date out of range");
  // 2036-01-03 09:00 in New York is 14:00 UTC: past the limit.
  EXPECT_EQ(dateValueFromFields(1, 3, 2036, 9, 0, 0, ZONE_EASTERN), DATE_INVALID);

  Date d;
  // Day first: this is 4 January 2036, one day past the limit.
  d.setDateTime(4, 1, 2036, 0, 0, 0, ZONE_NONE);
  EXPECT_EQ(d.valid, 0);
  EXPECT_EQ(d.value, DATE_INVALID);

  // All steps start at 13:00 on the last day, with 8 minutes 15 seconds left, so even
  // addMinutes(9) goes over.
  struct Step {
    const char* name;
    void (*step)(Date&);
  } steps[] = {
      {"addDays", [](Date& x) { x.addDays(1); }},
      {"addMinutes", [](Date& x) { x.addMinutes(9); }},
      {"addWeeks", [](Date& x) { x.addWeeks(1); }},
      {"addMonths", [](Date& x) { x.addMonths(1); }},
      {"addYears", [](Date& x) { x.addYears(1); }},
      {"addTradingDays", [](Date& x) { x.addTradingDays(3, MASK_WEEKDAYS); }},
  };
  for (const auto& s : steps) {
    Date x(utc(2036, 1, 3, 13, 0, 0));
    // Preset to another message, so the check below shows that this very step reported the range
    // error.
    setDateError(DATE_TEXT_INVALID_DAY);
    s.step(x);
    EXPECT_EQ(x.valid, 0) << s.name;
    EXPECT_EQ(x.value, DATE_INVALID) << s.name;
    EXPECT_STREQ(dateErrorText(), "Date out of range") << s.name;
  }
  Date x(utc(2036, 1, 3, 13, 0, 0));
  // The other side of the limit: 8 minutes still fit.
  x.addMinutes(8);
  EXPECT_EQ(utcText(x.value), "2036-01-03 13:08:00");
}

TEST(DateValue, FieldsBefore1900GiveOne) {
  EXPECT_EQ(dateValueFromFields(12, 31, 1899, 23, 0, 0, ZONE_NONE), DATE_INVALID);
  // The first moment of 1900 is still valid; an hour earlier, as in the line above, gives
  // DATE_INVALID.
  EXPECT_EQ(dateValueFromFields(1, 1, 1900, 0, 0, 0, ZONE_NONE), FIRST_SECONDS_VALUE);
  // Local midnight east of Greenwich is still 1899 in UTC.
  EXPECT_EQ(dateValueFromFields(1, 1, 1900, 0, 0, 0, 50), DATE_INVALID);
}

// The value decides first and the sequence only breaks ties: c is later than b in spite of its
// lower sequence. A Date is never less than itself, as sorting requires.
TEST(DateValue, ComparisonOrdersBySequenceWithinOneValue) {
  Date a(utc(1999, 1, 1), 1), b(utc(1999, 1, 1), 2), c(utc(1999, 1, 2), 0);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(b > a);
  EXPECT_FALSE(a > b);
  EXPECT_TRUE(b < c);
  EXPECT_FALSE(a < a);
}
