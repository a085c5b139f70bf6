// Record proxies: reads and writes through a security's columns.
#include <gtest/gtest.h>

#include "calendar/pricerecordref.h"
#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

TEST(PriceRecordRef, BoundReadsFollowTheColumns) {
  Security s;
  makeDaily(s);
  put(s, rec(jan(2), 10.0f, 11.0f, 9.0f, 9.5f, 100));
  PriceRecordRef& r = s.recordAt(0);
  EXPECT_TRUE(r.isBound());
  EXPECT_EQ(DateValue(r.date), jan(2));
  EXPECT_EQ(float(r.close), 10.0f);
  EXPECT_EQ(int32_t(r.volume), 100);
  EXPECT_EQ(int32_t(r.openInterest), MISSING_VALUE);  // never had any
  // The date of the index at the count is missing, even with spare room.
  PriceRecordRef& next = s.recordAt(1);
  ASSERT_GT(s.size(), 1u);
  EXPECT_EQ(DateValue(next.date), 0xFFFF82B0u);
}

TEST(PriceRecordRef, BoundWritesGrowTheCapacityButNotTheCount) {
  Security s;
  PriceRecordRef r;
  r.bind(&s, 50);
  r.close = 3.0f;
  EXPECT_EQ(s.size(), 81u);
  EXPECT_EQ(s.recordCount, 0);
  EXPECT_EQ(s.closeAt(50), 3.0f);
  r.openInterest = MISSING_VALUE;
  EXPECT_FALSE(s.hasOpenInterestColumn());
  r.openInterest = 9;
  EXPECT_TRUE(s.hasOpenInterestColumn());
  // Compound updates work on the stored value as it is.
  r.close *= 2.0f;
  r.close -= 1.0f;
  r.close /= 5.0f;
  EXPECT_EQ(s.closeAt(50), 1.0f);
  r.openInterest += 3;
  EXPECT_EQ(s.openIntAt(50), 12);
  struct Case {
    int32_t volume, divisor, quotient;
  };
  for (const Case& c : {Case{1000, 3, 333}, Case{-7, 2, -3}, Case{7, -2, -3}, Case{5, 0, 5}}) {
    r.volume = c.volume;
    EXPECT_EQ(r.volume.divideBy(c.divisor), c.quotient);
    EXPECT_EQ(s.volumeAt(50), c.quotient);
  }
  r.volume = 4;
  r.volume += 6;
  r.volume *= 3;
  EXPECT_EQ(s.volumeAt(50), 30);
}

TEST(PriceRecordRef, CopiesBetweenRecords) {
  Security daily, ticks;
  makeDaily(daily);
  ticks.setIntraday(1, 0);
  ticks.clearData();
  PriceRecordRef full(rec(jan(3), 10.0f, 12.0f, 8.0f, 9.0f, 50, 4));
  // Into a tick security only date, volume, close and open interest go.
  PriceRecordRef& t = ticks.recordAt(0);
  t = full;
  EXPECT_EQ(ticks.closeAt(0), 10.0f);
  EXPECT_EQ(ticks.highAt(0), 10.0f);
  EXPECT_EQ(ticks.volumeAt(0), 50);
  EXPECT_EQ(ticks.openIntAt(0), 4);
  // Bound to bound, then bound to unbound.
  PriceRecordRef a, b;
  a.bind(&daily, 0);
  a = full;
  b.bind(&daily, 1);
  b = a;
  EXPECT_EQ(daily.highAt(1), 12.0f);
  EXPECT_EQ(daily.openAt(1), 9.0f);
  PriceRecordRef copy;
  copy = b;
  EXPECT_FALSE(copy.isBound());
  EXPECT_EQ(copy.fields.low, 8.0f);
  // Unbound to unbound copies the 28 bytes; self-assignment changes nothing.
  PriceRecordRef c;
  c = copy;
  c = c;
  // Writes through records do not count records: the date reads missing.
  EXPECT_EQ(c.fields.date, MISSING_DATE_VALUE);
  EXPECT_EQ(daily.dateData()[0], jan(3));
  EXPECT_EQ(c.fields.openInterest, 4);
}

TEST(PriceRecordRef, OutsideTheRecordLimitTheNoDataRecord) {
  Security s;
  for (int32_t i : {-1, MAX_RECORDS}) {
    PriceRecordRef& none = s.recordAt(i);
    EXPECT_FALSE(none.isBound());
    none.close = 5.0f;  // a caller wrote into it before
    PriceRecordRef& again = s.recordAt(i);
    EXPECT_EQ(float(again.close), MISSING_VALUE_FLOAT);
    EXPECT_EQ(DateValue(again.date), MISSING_DATE_VALUE);
    EXPECT_EQ(int32_t(again.volume), MISSING_VALUE);
  }
  EXPECT_EQ(s.size(), 0u);
}

TEST(PriceRecordRef, ColumnPointersForWorkRecords) {
  Security s;
  makeDaily(s);
  put(s, rec(jan(2), 10.0f));
  PriceRecordRef r;
  r.bind(&s, 0);
  s.refreshColumnPointers(r);
  EXPECT_EQ(r.close.columnData(), s.closeData());
  EXPECT_EQ(r.date.columnData(), s.dateData());
  EXPECT_EQ(r.openInterest.columnData(), nullptr);
  r.init();
  s.refreshColumnPointers(r);
  EXPECT_EQ(r.close.columnData(), nullptr);
}
