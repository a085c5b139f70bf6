// Time of day: twelve-hour texts and comparisons up to the precision.
#include <gtest/gtest.h>

#include "calendar/timeofday.h"

TEST(TimeOfDay, TwelveHourTexts) {
  // Precision 1 shows the hour, 2 adds minutes and 3 adds seconds, so 13:30 at 1 is just "01 pm";
  // 0 and 4 give an empty text. Hour 24 reads as midnight, but 25 is printed unchanged.
  struct Case {
    int h, m, s, precision;
    bool lower;
    const char* expected;
  } cases[] = {
      {0, 5, 9, 3, false, "12:05:09 AM"}, {12, 0, 0, 2, false, "12:00 PM"}, {13, 30, 0, 1, true, "01 pm"},
      {23, 59, 59, 3, false, "11:59:59 PM"}, {11, 59, 0, 2, true, "11:59 am"}, {24, 0, 0, 2, false, "12:00 AM"},
      {25, 0, 0, 2, false, "25:00 AM"},    {9, 5, 0, 4, false, ""},          {9, 5, 0, 0, false, ""},
  };
  for (const auto& c : cases) {
    Time t(c.h, c.m, c.s);
    t.setPrecision(c.precision);
    EXPECT_STREQ(t.asString(c.lower), c.expected) << c.expected;
  }
  EXPECT_EQ(Time(1, 2, 3).precision(), 2);
}

TEST(TimeOfDay, ComparisonsUpToThePrecision) {
  // At precision 2, 9:30:15 and 9:30:59 match and neither is before the other; at 3 the seconds
  // decide. At 7 even equal times do not match.
  struct Case {
    Time a, b;
    int precision;
    bool matches, before;
  } cases[] = {
      {Time(9, 30, 15), Time(9, 30, 59), 2, true, false},
      {Time(9, 30, 15), Time(9, 30, 59), 3, false, true},
      {Time(9, 30, 0), Time(9, 45, 0), 1, true, false},
      {Time(9, 30, 0), Time(9, 45, 0), 2, false, true},
      {Time(10, 0, 0), Time(9, 59, 59), 3, false, false},
      {Time(8, 59, 59), Time(9, 0, 0), 1, false, true},
      {Time(9, 0, 0), Time(9, 0, 0), 7, false, false},
  };
  for (auto& c : cases) {
    // Only the left time is changed; b keeps the constructor's 2, so the rows at 3 show that the
    // left side's precision governs.
    c.a.setPrecision(c.precision);
    EXPECT_EQ(c.a.matches(c.b), c.matches) << c.a.hour() << ":" << c.a.minute() << " p" << c.precision;
    EXPECT_EQ(c.a.isBefore(c.b), c.before) << c.a.hour() << ":" << c.a.minute() << " p" << c.precision;
  }
  Time t(1, 2, 3);
  t.setPrecision(3);
  // The argument carries precision 2, so the 3 expected below proves that set takes the time but
  // not the precision.
  t.set(Time(4, 5, 6));
  EXPECT_EQ(t.hour(), 4);
  EXPECT_EQ(t.second(), 6);
  EXPECT_EQ(t.precision(), 3);
}
