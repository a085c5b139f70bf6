// The two date-time types: days since 30 December 1899 and seconds since
// 1970, their parts, texts and arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/mfcwin/afxwin.h"

namespace {

TEST(COleDateTime, DatesAreDaysFromTheEndOf1899WithTheTimeAsFraction) {
  struct Case {
    int y, mo, d, h, mi, s;
    double days;
  };
  // The whole part picks the day and the fraction is the time since that day's midnight, even
  // before day zero. So 6:00 on 29 December 1899 is day -1 with a quarter, written -1.25 and not
  // -0.75. The years 100 and 9999 are the ends of the range.
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},     {1900, 1, 1, 0, 0, 0, 2.0},   {1899, 12, 30, 18, 0, 0, 0.75},
      {1899, 12, 29, 6, 0, 0, -1.25},   {2000, 2, 29, 12, 0, 0, 36585.5}, {100, 1, 1, 0, 0, 0, -657434.0},
      {9999, 12, 31, 0, 0, 0, 2958465.0},
  };
  for (const Case& c : cases) {
    COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_EQ(t.GetStatus(), COleDateTime::valid) << c.y;
    EXPECT_DOUBLE_EQ(t.m_dt, c.days) << c.y << "-" << c.mo << "-" << c.d;
    // The same number must also lead back to the fields.
    COleDateTime back(c.days);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h);
  }
  // Days of the week count from Sunday as 1.
  EXPECT_EQ(COleDateTime(2024, 3, 15, 0, 0, 0).GetDayOfWeek(), 6);  // a Friday
  EXPECT_EQ(COleDateTime(2024, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
  // Fields out of range make an invalid value.
  for (auto bad : {COleDateTime(2023, 2, 29, 0, 0, 0), COleDateTime(2024, 13, 1, 0, 0, 0), COleDateTime(99, 1, 1, 0, 0, 0),
                   COleDateTime(2024, 1, 1, 24, 0, 0)}) {
    // In turn: a 29 February outside a leap year, month 13, a year below 100, and hour 24.
    EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(bad.Format("%Y"), "");
  }
}

TEST(COleDateTime, ArithmeticRunsStraightAcrossTheStartOfTheCount) {
  const COleDateTime before(1899, 12, 29, 0, 0, 0);
  // Day -1 plus 1.5 is 0.5, which is noon on day zero.
  const COleDateTime after = before + COleDateTimeSpan(1.5);
  EXPECT_EQ(after.Format("%Y-%m-%d %H:%M"), "1899-12-30 12:00");
  EXPECT_DOUBLE_EQ((after - before).GetTotalDays(), 1.5);
  EXPECT_TRUE(before < after);
  // The getters give the parts and not totals: the hours are 3, not 51.
  const COleDateTimeSpan span(2, 3, 4, 5);
  EXPECT_EQ(span.GetDays(), 2);
  EXPECT_EQ(span.GetHours(), 3);
  EXPECT_EQ(span.GetMinutes(), 4);
  EXPECT_EQ(span.GetSeconds(), 5);
  EXPECT_EQ((COleDateTime(2024, 2, 28, 22, 0, 0) + COleDateTimeSpan(0, 4, 0, 0)).Format("%m/%d %H"), "02/29 02");
}

TEST(COleDateTime, ParsesTheTextsPeopleType) {
  struct Case {
    const char* text;
    DWORD flags;
    bool ok;
    const char* shown;  // "%Y-%m-%d %H:%M:%S"
  };
  // Two-digit years fall in either century: 24 is 2024 but 95 is 1995. A time alone lands on day
  // zero, 1899-12-30. The flags keep one half of the text, so "14:30" fails when only the date is
  // wanted. Mixed separators, a fourth date part and an hour of 13 with PM are refused.
  const Case cases[] = {
      {"03/15/2024", 0, true, "2024-03-15 00:00:00"},
      {"3/5/24", 0, true, "2024-03-05 00:00:00"},
      {"3/5/95", 0, true, "1995-03-05 00:00:00"},
      {"2024-03-15 14:30", 0, true, "2024-03-15 14:30:00"},
      {"  3/15/2024 2:05:09 PM ", 0, true, "2024-03-15 14:05:09"},
      {"12:00 AM", 0, true, "1899-12-30 00:00:00"},
      {"March 15, 2024", 0, true, "2024-03-15 00:00:00"},
      {"Friday, 15 Mar 2024", 0, true, "2024-03-15 00:00:00"},
      {"14:30", VAR_TIMEVALUEONLY, true, "1899-12-30 14:30:00"},
      {"3/15/2024 14:30", VAR_DATEVALUEONLY, true, "2024-03-15 00:00:00"},
      {"14:30", VAR_DATEVALUEONLY, false, ""},
      {"02/30/2024", 0, false, ""},
      {"13/01/2024", 0, false, ""},
      {"25:00", 0, false, ""},
      {"13:00 PM", 0, false, ""},
      {"hello", 0, false, ""},
      {"3/15/2024/7", 0, false, ""},
      {"3-15/2024", 0, false, ""},
      {"12345678901234567890", 0, false, ""},
  };
  for (const Case& c : cases) {
    // Starts from a valid date, so a failed parse has to set the invalid status itself.
    COleDateTime t(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(t.ParseDateTime(c.text, c.flags) != FALSE, c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), c.shown) << c.text;
    else
      EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << c.text;
  }
  // Blank text also returns FALSE, but leaves the null status and not the invalid one.
  COleDateTime empty;
  EXPECT_FALSE(empty.ParseDateTime("   "));
  EXPECT_EQ(empty.GetStatus(), COleDateTime::null);
}

TEST(CTime, LocalTimeFieldsTextsAndSpans) {
  const CTime t(2024, 3, 15, 10, 20, 30);
  EXPECT_EQ(t.GetYear(), 2024);
  EXPECT_EQ(t.GetMonth(), 3);
  EXPECT_EQ(t.GetDay(), 15);
  EXPECT_EQ(t.GetHour(), 10);
  EXPECT_EQ(t.GetDayOfWeek(), 6);
  EXPECT_EQ(t.Format("%m/%d/%Y %H:%M:%S"), "03/15/2024 10:20:30");
  // The # flag drops leading zeros; day 15 has none, so both texts are "15".
  EXPECT_EQ(t.Format("%#d"), t.Format("%d"));
  const CTime later = t + CTimeSpan(1, 2, 3, 4);
  // 86400 + 7200 + 180 + 4 seconds.
  EXPECT_EQ((later - t).GetTotalSeconds(), 93784);
  // Hours left over after the whole day, not 26.
  EXPECT_EQ((later - t).GetHours(), 2);
  EXPECT_EQ(later.Format("%d %H:%M:%S"), "16 12:23:34");
  EXPECT_TRUE(t < later);
  SYSTEMTIME st{};
  ASSERT_TRUE(t.GetAsSystemTime(st));
  // SYSTEMTIME counts Sunday as 0, so the same Friday is 5 here and 6 in GetDayOfWeek.
  EXPECT_EQ(st.wDayOfWeek, 5);
  EXPECT_EQ(COleDateTime(t).Format("%Y-%m-%d %H:%M:%S"), "2024-03-15 10:20:30");
  // Fields that make no date give the zero time, not a wrong one.
  EXPECT_EQ(CTime(2024, 13, 1, 0, 0, 0).GetTime(), 0);
}

}  // namespace
