// Record positions and period arithmetic of a security.
#include <gtest/gtest.h>

#include <initializer_list>

#include "rt/session/sessioninfo.h"
#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

namespace {

// Records at the given dates, written straight into the columns (no gap
// filling), the way a price file is read.
void setDates(Security& s, std::initializer_list<DateValue> dates) {
  int32_t i = 0;
  for (DateValue d : dates) {
    s.setDateAt(i, d);
    s.setCloseAt(i, 1.0f + i);
    ++i;
  }
  s.recordCount = i;
  s.startDate().value = dateValueFromJulian(s.dateAt(0));
  s.endDate() = s.recordDate(i - 1);
}

}  // namespace

TEST(IndexOfDate, EndsAndGaps) {
  Security s;
  makeDaily(s);
  // Monday 12, Tuesday 13 and Friday 16 February 2024.
  setDates(s, {day(2024, 2, 12), day(2024, 2, 13), day(2024, 2, 16)});
  struct Case {
    DateValue key;
    int32_t index;
  };
  const Case cases[] = {
      {day(2024, 2, 9), -1},   // before the first record
      {day(2024, 2, 19), -1},  // after the last
      {day(2024, 2, 12), 0},
      {day(2024, 2, 16), 2},
      {day(2024, 2, 13), 1},
      {day(2024, 2, 14), 1},  // Tuesday is nearer
      {day(2024, 2, 15), 2},  // Friday is nearer
      {julian(2024, 2, 15), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(s.indexOfDate(Date(c.key)), c.index) << text(c.key);
}

TEST(IndexOfDate, TicksInOneSecondAreTellApartByTheirOrdinal) {
  Security s;
  s.setIntraday(1, 0);
  s.clearData();
  const DateValue t = utc(2024, 1, 5, 10, 0, 0);
  for (int k = 0; k < 5; ++k) put(s, rec(t + DateValue(k), 1.0f));
  for (int k = 0; k < 3; ++k) put(s, rec(t + 5, 2.0f + k));
  put(s, rec(t + 6, 9.0f));
  ASSERT_EQ(s.recordCount, 9);
  for (int16_t seq : {0, 1, 2}) EXPECT_EQ(s.indexOfDate(Date(t + 5, seq)), 5 + seq);
  // An ordinal beyond the second's records stays within the second.
  EXPECT_EQ(s.indexOfDate(Date(t + 5, 7)), 7);
  EXPECT_EQ(s.recordDate(7).sequence, 2);
  EXPECT_EQ(s.recordDate(8).sequence, 0);
  // Three records apart in either order.
  EXPECT_EQ(s.periodsBetween(s.recordDate(7), s.recordDate(4)), 3);
  EXPECT_EQ(s.periodsBetween(s.recordDate(4), s.recordDate(7)), -3);
  EXPECT_EQ(s.periodsBetween(s.recordDate(4), s.recordDate(4)), 0);
}

TEST(IndexOfDate, InsideAMinuteBar) {
  Security s;
  s.setIntraday(-5, 0);
  s.clearData();
  const SESSION_INFO* session = s.sessionRecord();
  ASSERT_NE(session, nullptr);
  // Four consecutive five-minute bars, each stamped at its last second.
  Date bar(utc(2024, 1, 9, 15, 2, 0));
  bar.setToLastSecondOfPeriod(-5, session, nullptr, s.barZone);
  DateValue ends[4];
  for (int k = 0; k < 4; ++k) {
    ends[k] = bar.value;
    ASSERT_EQ(put(s, rec(bar.value, 10.0f + k)), k);
    bar.addPeriods(1, PERIOD_INTRADAY, -5, session, nullptr, s.barZone);
    bar.setToLastSecondOfPeriod(-5, session, nullptr, s.barZone);
  }
  EXPECT_EQ(s.emptyRecordCount(), 0);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(s.indexOfDate(Date(ends[k])), k);
    EXPECT_EQ(s.indexOfDate(Date(ends[k] - 150)), k);  // the middle of the bar
    EXPECT_EQ(s.indexOfDate(Date(ends[k] - 299)), k);  // its first second
  }
  // A bar left out is filled with an empty record.
  Date later(ends[3]);
  later.addPeriods(2, PERIOD_INTRADAY, -5, session, nullptr, s.barZone);
  later.setToLastSecondOfPeriod(-5, session, nullptr, s.barZone);
  EXPECT_EQ(put(s, rec(later.value, 20.0f)), 5);
  EXPECT_EQ(s.emptyRecordCount(), 1);
  EXPECT_EQ(s.periodsBetween(Date(later.value), Date(ends[0])), 5);
}

TEST(PeriodArithmetic, CalendarPeriodsAndRecordPositions) {
  Security s;
  makeDaily(s);
  for (int d : {8, 9, 10, 11, 12, 15}) put(s, rec(jan(d), float(d)));
  const Date first = s.recordDate(0), last = s.recordDate(s.recordCount - 1);
  EXPECT_EQ(s.periodsBetween(last, first), 5);
  EXPECT_EQ(s.periodsBetween(first, last), -5);
  Date d = first;
  s.addPeriods(d, 5);
  EXPECT_EQ(text(d.value), text(jan(15)));
  s.subPeriods(d, 6);
  EXPECT_EQ(text(d.value), text(jan(5)));
  // Suppressed empty records: by position, and outside the records by the
  // calendar from the first or last record.
  s.setEmptyRecsSuppressed(1);
  d = first;
  s.subPeriods(d, 2);
  EXPECT_EQ(text(d.value), text(jan(4)));
  d = last;
  s.addPeriods(d, 1);
  EXPECT_EQ(text(d.value), text(jan(16)));
  EXPECT_EQ(s.virtualIndex(Date(jan(4))), -2);
  EXPECT_EQ(s.virtualIndex(Date(jan(17))), 7);
  EXPECT_EQ(s.periodsBetween(Date(jan(17)), first), 7);
  EXPECT_EQ(text(s.dateForIndex(-2).value), text(jan(4)));
}
