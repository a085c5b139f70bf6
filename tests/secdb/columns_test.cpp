// The price columns: putRec and its gap filling, growth, empty records.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/clock.h"
#include "rt/session/sessioninfo.h"
#include "secdb/pricefile_util.h"
#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

namespace {

// A weekday security holding Wednesday 3 to Friday 5 January 2024.
void threeDays(Security& s) {
  makeDaily(s);
  for (int d : {3, 4, 5}) ASSERT_GE(put(s, rec(jan(d), 10.0f + d)), 0);
}

}  // namespace

TEST(PutRec, AppendingAfterAFridayFillsTheMissingWeekdays) {
  Security s;
  threeDays(s);
  const int32_t count = s.recordCount;
  PriceRecord wednesday = rec(jan(10), 20.0f, 21.0f, 19.0f, 19.5f, 500);
  EXPECT_EQ(s.putRec(count, wednesday), count + 2);
  EXPECT_EQ(s.recordCount, count + 3);
  // Monday and Tuesday are empty records, listed with their dates.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(text(s.dateAt(count + k)), text(jan(8 + k)));
    EXPECT_EQ(s.closeAt(count + k), MISSING_VALUE_FLOAT);
    EXPECT_EQ(s.volumeAt(count + k), MISSING_VALUE);
    EXPECT_EQ(s.highAt(count + k), MISSING_VALUE_FLOAT);
  }
  ASSERT_EQ(s.emptyRecordCount(), 2);
  EXPECT_EQ(s.emptyRecordEntries()[0].index, count);
  EXPECT_EQ(s.emptyRecordEntries()[1].index, count + 1);
  EXPECT_EQ(s.emptyRecordEntries()[1].date, s.dateAt(count + 1));
  EXPECT_EQ(s.closeAt(count + 2), 20.0f);
  EXPECT_EQ(s.endDate().value, jan(10));
  EXPECT_EQ(s.startDate().value, jan(3));
}

TEST(PutRec, GapFillingStepsEveryMaskLikeTheCalendar) {
  // Masks of 5, 6, 7, 4 and 1 trading days a week, across a year's end.
  for (int maskValue : {0x44, 0x46, 0xC6, 0x40, 0x78}) {
    SCOPED_TRACE(maskValue);
    const TradingDayMask mask = TradingDayMask(maskValue);
    Security s;
    s.storedPeriod = s.period = mask;
    Date d(day(2023, 12, 20));
    while (!d.isTradingDay(mask, ZONE_NONE)) d.addDays(1);
    ASSERT_EQ(put(s, rec(d.value, 1.0f)), 0);
    std::vector<DateValue> expected;
    for (int k = 0; k < 25; ++k) {
      d.addTradingDays(1, mask, ZONE_NONE);
      expected.push_back(d.value);
    }
    EXPECT_EQ(put(s, rec(expected.back(), 2.0f)), 25);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(text(s.dateAt(1 + k)), text(expected[size_t(k)])) << k;
  }
}

TEST(PutRec, AppendingDayByDayStepsEveryMaskLikeTheCalendar) {
  // Each record on the next trading day: no gap, no empty record; a day the
  // mask skips, or the next day an hour early, is refused.
  for (int maskValue : {0x44, 0x46, 0xC6, 0x40, 0x78}) {
    SCOPED_TRACE(maskValue);
    const TradingDayMask mask = TradingDayMask(maskValue);
    Security s;
    s.storedPeriod = s.period = mask;
    Date d(day(2023, 12, 20));
    while (!d.isTradingDay(mask, ZONE_NONE)) d.addDays(1);
    ASSERT_EQ(put(s, rec(d.value, 1.0f)), 0);
    for (int k = 1; k <= 25; ++k) {
      Date skipped(d.value + SECONDS_PER_DAY);
      d.addTradingDays(1, mask, ZONE_NONE);
      if (skipped.value < d.value) {
        EXPECT_EQ(put(s, rec(skipped.value, 3.0f)), -2) << k;
      }
      EXPECT_EQ(put(s, rec(d.value - 3600, 3.0f)), -2) << k;
      ASSERT_EQ(put(s, rec(d.value, 2.0f)), k);
      EXPECT_EQ(text(s.dateAt(k)), text(d.value));
    }
    EXPECT_EQ(s.recordCount, 26);
    EXPECT_EQ(s.emptyRecordCount(), 0);
    EXPECT_EQ(s.endDate().value, d.value);
  }
}

TEST(PutRec, RefusedDatesAndIndexes) {
  struct Case {
    const char* what;
    int32_t index;  // -100: append at the count
    DateValue date;
    int32_t result;
  };
  const Case cases[] = {
      {"a Saturday after a Friday", -100, jan(6), -2},
      {"the same day again", -100, jan(5), -2},
      {"date 0", -100, 0, -2},
      {"index MAX_RECORDS", MAX_RECORDS, jan(8), -1},
      {"index -1", -1, jan(8), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    threeDays(s);
    PriceRecord r = rec(c.date, 50.0f);
    EXPECT_EQ(s.putRec(c.index == -100 ? s.recordCount : c.index, r), c.result);
    EXPECT_EQ(s.recordCount, 3);
    EXPECT_EQ(s.emptyRecordCount(), 0);
    EXPECT_EQ(s.endDate().value, jan(5));
  }
}

TEST(PutRec, MinuteBarsWithoutSessionRulesCannotFillAGap) {
  Security s;
  s.storedPeriod = s.period = PERIOD_INTRADAY;
  s.barLength = s.storedBarLength = -5;
  ASSERT_EQ(s.sessionRulesAre(), nullptr);
  const DateValue t = utc(2024, 1, 5, 10, 4, 59);
  EXPECT_EQ(put(s, rec(t, 1.0f)), 0);
  EXPECT_EQ(put(s, rec(t + 600, 2.0f)), -2);
  EXPECT_EQ(put(s, rec(t, 2.0f)), -2);
  EXPECT_EQ(s.recordCount, 1);
  EXPECT_EQ(s.emptyRecordCount(), 0);
}

TEST(PutRec, TicksTakeSeveralRecordsInOneSecond) {
  Security s;
  s.setIntraday(1, 0);
  s.clearData();
  const DateValue t = utc(2024, 1, 5, 10, 0, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(put(s, rec(t, 10.0f + k)), k);
  EXPECT_EQ(s.recordCount, 3);
  EXPECT_EQ(s.endDate().sequence, 2);
  // Ticks read their close as open, high and low.
  EXPECT_TRUE(s.opensAreCloses());
  EXPECT_EQ(s.openAt(1), 11.0f);
  EXPECT_EQ(s.highAt(2), 12.0f);
}

TEST(PutRec, AnUnknownPeriodIsDecidedFromTheFirstTwoRecords) {
  struct Case {
    DateValue first, second;
    int16_t period;
  };
  const Case cases[] = {
      {jan(1), jan(9), PERIOD_WEEKLY},       // 8 days apart
      {jan(1), jan(2), MASK_WEEKDAYS},       // Monday, Tuesday
      {jan(5), jan(6), 'F'},                 // a Saturday
      {jan(6), jan(7), MASK_EVERY_DAY},      // a Sunday
      {jan(1), day(2024, 2, 1), PERIOD_MONTHLY},
      {jan(1), day(2025, 1, 1), PERIOD_YEARLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.second));
    Security s;
    ASSERT_EQ(s.period, PERIOD_UNKNOWN);
    ASSERT_EQ(put(s, rec(c.first, 1.0f)), 0);
    EXPECT_EQ(put(s, rec(c.second, 2.0f)), 1);
    EXPECT_EQ(s.period, c.period);
    EXPECT_EQ(s.storedPeriod, c.period);
    EXPECT_EQ(s.emptyRecordCount(), 0);
  }
}

TEST(PutRec, MissingHighAndLowBecomeTheCloseAndCountAsFlat) {
  Security s;
  threeDays(s);
  const int32_t flat = s.flatRecordCount;
  PriceRecordRef r(rec(jan(8), 10.0f));
  EXPECT_EQ(s.putRec(s.recordCount, r), 3);
  EXPECT_EQ(s.highAt(3), 10.0f);
  EXPECT_EQ(s.lowAt(3), 10.0f);
  EXPECT_EQ(s.flatRecordCount, flat + 1);
  // The caller's record holds them too.
  EXPECT_EQ(float(r.high), 10.0f);
  EXPECT_EQ(float(r.low), 10.0f);
  // Replacing a flat record by a flat one counts nothing more.
  PriceRecord again = rec(jan(8), 11.0f);
  s.putRec(3, again);
  EXPECT_EQ(s.flatRecordCount, flat + 1);
}

TEST(PutRec, FieldFlagsAndTheOpenInterestColumn) {
  Security s;
  makeDaily(s);
  put(s, rec(jan(2), 10.0f, 11.0f, 9.0f, 0.0f, 0));
  EXPECT_EQ(s.hasOpen, 0);  // 0 is no value
  EXPECT_EQ(s.hasVolume, 0);
  EXPECT_EQ(s.hasHigh, 1);
  EXPECT_FALSE(s.hasOpenInterestColumn());
  put(s, rec(jan(3), 10.0f, 11.0f, 9.0f, 9.5f, 100, 7));
  EXPECT_EQ(s.hasOpen, 1);
  EXPECT_EQ(s.hasVolume, 1);
  EXPECT_EQ(s.hasOpenInterest, 1);
  ASSERT_TRUE(s.hasOpenInterestColumn());
  EXPECT_EQ(s.openIntAt(0), MISSING_VALUE);
  EXPECT_EQ(s.openIntAt(1), 7);
}

TEST(PutRec, ReplacingAnEmptyRecordTakesItOffTheTable) {
  Security s;
  threeDays(s);
  put(s, rec(jan(10), 20.0f));
  ASSERT_EQ(s.emptyRecordCount(), 2);
  PriceRecord monday = rec(jan(8), 18.0f);
  EXPECT_EQ(s.putRec(3, monday), 3);
  ASSERT_EQ(s.emptyRecordCount(), 1);
  EXPECT_EQ(s.emptyRecordEntries()[0].index, 4);
  // Appending a record without a close lists it.
  put(s, rec(jan(11), MISSING_VALUE_FLOAT));
  EXPECT_EQ(s.emptyRecordCount(), 2);
}

TEST(PutRec, TheSharedRecordCanBeStoredElsewhere) {
  Security s;
  threeDays(s);
  // recordAt hands out the shared record; storing it must not rebind it
  // before its values were taken.
  EXPECT_EQ(s.putRec(s.recordCount, s.recordAt(0)), -2);  // its date is not after the last
  Security other;
  makeDaily(other);
  EXPECT_EQ(other.putRec(0, s.recordAt(2)), 0);
  EXPECT_EQ(other.closeAt(0), 15.0f);
  EXPECT_EQ(other.dateAt(0), jan(5));
}

// Long gaps grow the columns by half their size at a time, without filling
// the slots first: the records, the stored bytes and the slots above the
// records are those of the same days put one by one (each empty day as a
// record without prices), whatever the gap's length.
TEST(PutRec, LongGapsStoreWhatTheDaysPutOneByOneStore) {
  for (bool openInterest : {false, true}) {
    SCOPED_TRACE(openInterest ? "with open interest" : "without open interest");
    Security gaps, single;
    for (Security* s : {&gaps, &single}) {
      makeDaily(*s);
      ASSERT_TRUE(s->setColumnLayout(openInterest, true, true, true));
    }
    Date d(jan(8));
    int32_t priced = 0;
    for (int32_t gap : {0, 1, 40, 3, 900, 0, 1200, 7}) {
      for (int k = 0; k < gap; ++k) {
        ASSERT_GE(put(single, rec(d.value, MISSING_VALUE_FLOAT)), 0) << "gap " << gap << ", day " << k;
        d.addTradingDays(1, MASK_WEEKDAYS, ZONE_NONE);
      }
      PriceRecord r = rec(d.value, 10.0f + float(priced), 11.0f, 9.0f, 9.5f, 100 + priced);
      r.openInterest = openInterest ? 5000 + priced : MISSING_VALUE;
      PriceRecord copy = r;
      const int32_t at = single.recordCount;
      ASSERT_EQ(put(single, r), at);
      ASSERT_EQ(put(gaps, copy), at);
      ++priced;
      d.addTradingDays(1, MASK_WEEKDAYS, ZONE_NONE);
    }
    ASSERT_EQ(gaps.recordCount, single.recordCount);
    EXPECT_EQ(gaps.emptyRecordCount(), single.emptyRecordCount());
    EXPECT_EQ(gaps.endDate().value, single.endDate().value);
    EXPECT_EQ(gaps.endDate().sequence, single.endDate().sequence);
    EXPECT_EQ(gaps.flatRecordCount, single.flatRecordCount);
    {
      // The file stamps the time it was written: hold the clock still so
      // the two stamps are the same second.
      platform::ManualClock clock;
      platform::ScopedClock still(clock);
      EXPECT_EQ(archiveOf(gaps), archiveOf(single));
    }
    for (uint32_t i = uint32_t(gaps.recordCount); i < gaps.capacity(); ++i) {
      ASSERT_EQ(gaps.dateData()[i], MISSING_DATE_VALUE) << i;
      ASSERT_EQ(gaps.closeAt(int32_t(i)), MISSING_VALUE_FLOAT) << i;
      ASSERT_EQ(gaps.openAt(int32_t(i)), MISSING_VALUE_FLOAT) << i;
      ASSERT_EQ(gaps.highAt(int32_t(i)), MISSING_VALUE_FLOAT) << i;
      ASSERT_EQ(gaps.lowAt(int32_t(i)), MISSING_VALUE_FLOAT) << i;
      ASSERT_EQ(gaps.volumeAt(int32_t(i)), MISSING_VALUE) << i;
      ASSERT_EQ(gaps.openIntAt(int32_t(i)), MISSING_VALUE) << i;
    }
  }
}

TEST(Columns, GrowthFillsMissingValuesAndKeepsTheRecords) {
  Security s;
  threeDays(s);
  ASSERT_TRUE(s.setColumnLayout(true, true, true, true));
  ASSERT_TRUE(s.expandTo(1000));
  EXPECT_EQ(s.size(), 1000u);
  for (int32_t i : {3, 500, 999}) {
    EXPECT_EQ(s.volumeAt(i), MISSING_VALUE);
    EXPECT_EQ(s.closeAt(i), MISSING_VALUE_FLOAT);
    EXPECT_EQ(s.openAt(i), MISSING_VALUE_FLOAT);
    EXPECT_EQ(s.highAt(i), MISSING_VALUE_FLOAT);
    EXPECT_EQ(s.lowAt(i), MISSING_VALUE_FLOAT);
    EXPECT_EQ(s.openIntAt(i), MISSING_VALUE);
    EXPECT_EQ(s.dateData()[i], MISSING_DATE_VALUE);
  }
  EXPECT_EQ(s.closeAt(2), 15.0f);
  // A shrink to the records and a growth again read MISSING_VALUE anew.
  s.closeData()[10] = 5.0f;
  ASSERT_TRUE(s.expandTo(3));
  EXPECT_EQ(s.VContainer::size(), 3u);  // the container part holds exactly the records
  ASSERT_TRUE(s.expandTo(20));
  EXPECT_EQ(s.closeAt(10), MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.closeAt(2), 15.0f);
}

TEST(Columns, SettersGrowTo31BeyondTheIndex) {
  Security s;
  EXPECT_TRUE(s.setCloseAt(40, 1.0f));
  EXPECT_EQ(s.size(), 71u);
  EXPECT_EQ(s.recordCount, 0);
  EXPECT_FALSE(s.setCloseAt(MAX_RECORDS, 1.0f));
  EXPECT_FALSE(s.setCloseAt(-1, 1.0f));
  // Reading past the capacity or before 0 gives MISSING_VALUE.
  EXPECT_EQ(s.closeAt(71), MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.closeAt(-1), MISSING_VALUE_FLOAT);
  // A slot inside the capacity reads what it holds, even past the count.
  EXPECT_EQ(s.closeAt(40), 1.0f);
  EXPECT_EQ(s.dateAt(40), MISSING_DATE_VALUE);
}

TEST(Columns, ColumnLayoutAndReleasedDates) {
  Security s;
  threeDays(s);
  // Without opens, highs and lows of its own a security reads its closes.
  ASSERT_TRUE(s.setColumnLayout(false, false, false, true));
  EXPECT_TRUE(s.opensAreCloses());
  EXPECT_EQ(s.openAt(1), 14.0f);
  EXPECT_EQ(s.highAt(2), 15.0f);
  EXPECT_FALSE(s.lowsAreCloses());
  // Storing a record keeps the closes when opens are the close column.
  PriceRecord r = rec(jan(8), 20.0f, 21.0f, 19.0f, 18.0f);
  EXPECT_EQ(s.putRec(3, r), 3);
  EXPECT_EQ(s.closeAt(3), 20.0f);
  EXPECT_EQ(s.lowAt(3), 19.0f);
  // With the date storage released the container part is empty until the
  // reader sizes it again; nothing reads through a missing column.
  const uint32_t capacity = s.capacity();
  s.replaceDateStorage(nullptr);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.capacity(), capacity);
  EXPECT_EQ(s.dateAt(0), MISSING_DATE_VALUE);
  EXPECT_EQ(s.indexOfDate(Date(jan(4))), -1);
  ASSERT_TRUE(s.expandTo(4));
  EXPECT_EQ(s.size(), 4u);
  EXPECT_NE(s.dateData(), nullptr);
}

TEST(PutRec, AReplacementTakesAnyDate) {
  Security s;
  threeDays(s);
  PriceRecord r = rec(jan(20), 1.0f);
  EXPECT_EQ(s.putRec(1, r), 1);
  EXPECT_EQ(s.dateAt(1), jan(20));
  PriceRecord zero = rec(0, 1.0f);
  EXPECT_EQ(s.putRec(1, zero), -2);
}

TEST(Columns, OpenInterestIsCreatedByTheFirstValue) {
  Security s;
  EXPECT_TRUE(s.setOpenIntAt(3, MISSING_VALUE));
  EXPECT_FALSE(s.hasOpenInterestColumn());
  EXPECT_TRUE(s.setOpenIntAt(3, 12));
  ASSERT_TRUE(s.hasOpenInterestColumn());
  EXPECT_EQ(s.openIntAt(3), 12);
  EXPECT_EQ(s.openIntAt(2), MISSING_VALUE);
}

TEST(Columns, ResetAndClearData) {
  Security s;
  threeDays(s);
  s.symbol = "IBM";
  s.loadFlags = 0;
  s.setSecurityType(7);
  s.putFundamental("PE", 12.0f, nullptr);
  s.clearData();
  EXPECT_EQ(s.recordCount, 0);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.symbol.view(), "IBM");
  EXPECT_EQ(s.loadFlags, 0u);
  EXPECT_EQ(s.securityType(), 7);
  EXPECT_EQ(s.hasFundamental("PE"), 1);
  EXPECT_EQ(s.hasClose, 0);
  s.reset();
  EXPECT_EQ(s.loadFlags, uint32_t(LOAD_DEFAULT));
  EXPECT_EQ(s.securityType(), 98);
  EXPECT_EQ(s.hasFundamental("PE"), 0);
  EXPECT_EQ(s.symbol.view(), "IBM");
  Date expected = s.startDate();
  expected.subtractDays(1);
  EXPECT_EQ(s.endDate().value, expected.value);
  // Tick securities keep their opens, highs and lows as the closes.
  Security ticks;
  ticks.setIntraday(1, 0);
  ticks.reset();
  EXPECT_TRUE(ticks.opensAreCloses() && ticks.highsAreCloses() && ticks.lowsAreCloses());
}

// ---- empty records ----------------------------------------------------------------

namespace {

// Thursday 4, Friday 5, Wednesday 10 (two empties), Monday 15 (two more)
// of January 2024, with volumes and open interest.
void withEmpties(Security& s) {
  makeDaily(s);
  put(s, rec(jan(4), 10.0f, 11.0f, 9.0f, 9.5f, 100, 5));
  put(s, rec(jan(5), 11.0f, 12.0f, 10.0f, 10.5f, 200, 6));
  put(s, rec(jan(10), 12.0f, 13.0f, 11.0f, 11.5f, 300, 7));
  put(s, rec(jan(15), 13.0f, 14.0f, 12.0f, 12.5f, 400, 8));
  ASSERT_EQ(s.recordCount, 8);
  ASSERT_EQ(s.emptyRecordCount(), 4);
}

std::vector<PriceRecord> records(Security& s) {
  std::vector<PriceRecord> out;
  for (int32_t i = 0; i < s.recordCount; ++i) out.push_back(s.recordAt(i).values());
  return out;
}

void expectSame(const std::vector<PriceRecord>& a, const std::vector<PriceRecord>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].date, b[i].date);
    EXPECT_EQ(a[i].volume, b[i].volume);
    EXPECT_EQ(a[i].open, b[i].open);
    EXPECT_EQ(a[i].close, b[i].close);
    EXPECT_EQ(a[i].high, b[i].high);
    EXPECT_EQ(a[i].low, b[i].low);
    EXPECT_EQ(a[i].openInterest, b[i].openInterest);
  }
}

}  // namespace

TEST(EmptyRecords, HiddenAndShownAgainGiveTheSameRecords) {
  Security s;
  withEmpties(s);
  const auto before = records(s);
  EXPECT_EQ(s.showEmptyRecs(0), 1);
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_EQ(s.closeAt(2), 12.0f);
  EXPECT_EQ(s.dateAt(3), jan(15));
  EXPECT_EQ(s.showEmptyRecs(0), 0);  // no change
  EXPECT_EQ(s.showEmptyRecs(1), 0);
  expectSame(records(s), before);
  EXPECT_EQ(s.emptyRecordCount(), 4);
}

TEST(EmptyRecords, PuttingBackGrowsColumnsShrunkToTheRecords) {
  // A save shrinks the columns to the count with the empties hidden and
  // then puts them back to write them: nothing may go past a column.
  Security s;
  withEmpties(s);
  const auto before = records(s);
  s.showEmptyRecs(0);
  ASSERT_TRUE(s.expandTo(uint32_t(s.recordCount)));
  ASSERT_EQ(s.size(), 4u);
  s.showEmptyRecs(1);
  EXPECT_GE(s.size(), 8u);
  expectSame(records(s), before);
}

TEST(EmptyRecords, PutRecShowsThemFirst) {
  Security s;
  withEmpties(s);
  s.showEmptyRecs(0);
  // The index counts the empty records: they are put back first.
  PriceRecord r = rec(jan(16), 20.0f);
  EXPECT_EQ(s.putRec(8, r), 8);
  EXPECT_EQ(s.showEmpty, 1);
  EXPECT_EQ(s.recordCount, 9);
  EXPECT_EQ(s.closeAt(3), MISSING_VALUE_FLOAT);
}

TEST(EmptyRecords, ARecordThatGotAValueIsNotCutOut) {
  Security s;
  withEmpties(s);
  s.recordAt(2).volume = 55;  // Monday 8 gets a volume through its record
  s.showEmptyRecs(0);
  EXPECT_EQ(s.recordCount, 5);
  s.showEmptyRecs(1);
  EXPECT_EQ(s.recordCount, 8);
  EXPECT_EQ(s.volumeAt(2), 55);
  EXPECT_EQ(s.emptyRecordCount(), 3);
}

TEST(EmptyRecords, SuppressionAndRebuild) {
  Security s;
  withEmpties(s);
  EXPECT_EQ(s.setEmptyRecsSuppressed(1), 0);
  EXPECT_EQ(s.showEmpty, 0);
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_EQ(s.showEmptyRecs(1), 0);  // not while suppressed
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_EQ(s.setEmptyRecsSuppressed(0), 1);
  s.showEmptyRecs(1);
  EXPECT_EQ(s.recordCount, 8);
  s.setEmptyRecordTable(nullptr, 0);
  EXPECT_EQ(s.rebuildEmptyRecordTable(), 1);
  ASSERT_EQ(s.emptyRecordCount(), 4);
  EXPECT_EQ(s.emptyRecordEntries()[3].index, 6);
}

TEST(EmptyRecords, ATableFromOutsideCannotMoveRecordsAstray) {
  Security s;
  withEmpties(s);
  // Unordered, negative and out-of-range entries are dropped.
  const EmptyRecordEntry bad[] = {{2, 0}, {1, 0}, {-4, 0}, {3, 0}, {900, 0}};
  s.setEmptyRecordTable(bad, 5);
  EXPECT_EQ(s.emptyRecordCount(), 3);
  s.showEmptyRecs(0);
  EXPECT_EQ(s.recordCount, 6);
  s.showEmptyRecs(1);
  EXPECT_EQ(s.recordCount, 8);
  EXPECT_EQ(s.closeAt(4), 12.0f);
}

// ---- identity and clients -------------------------------------------------------------

TEST(SecurityIdentity, TypeGuessFromTheSymbol) {
  struct Case {
    const char* symbol;
    int32_t type;
  };
  const Case cases[] = {{"IBMXX", 4}, {"abcxx", 4}, {"IBMAX", 3}, {"IBMAx", 3}, {"@ES", 2}, {"$DJI", 1},
                        {"*SPX", 1},  {"#TICK", 10}, {"+ABC", 3},  {"-OPT", 7},  {"/CL", 9},  {"", 100},
                        {"   ", 100}, {"IBM", 0},   {" IBMXX ", 4}, {"IBMXXX", 0}};
  for (const Case& c : cases) EXPECT_EQ(Security::securityTypeOfSymbol(c.symbol), c.type) << c.symbol;
}

namespace {
struct Listener : VObject {
  std::vector<int32_t> events;
  std::vector<intptr_t> words;
  void onEvent(int32_t event, SecurityEventRecord* r) {
    events.push_back(event);
    words.push_back(r->a);
    words.push_back(reinterpret_cast<intptr_t>(r->security));
  }
  void other(int32_t event, SecurityEventRecord*) { events.push_back(-event); }
};
}  // namespace

TEST(SecurityClients, AddRemoveAndNotify) {
  Security s;
  Listener a, b, c;
  s.addClient(&a, &Listener::onEvent);
  s.addClient(&a, &Listener::onEvent);
  EXPECT_EQ(s.clientTable().size(), 1u);
  s.addClient(&b, &Listener::onEvent);
  s.removeClient(&a, &Listener::onEvent);
  s.addClient(&c, &Listener::other);  // takes the freed entry
  ASSERT_EQ(s.clientTable().size(), 2u);
  EXPECT_EQ(s.clientTable()[0].object, &c);
  s.notifyClients(SEC_EVENT_RECORDS_ADDED, 42);
  EXPECT_TRUE(a.events.empty());
  ASSERT_EQ(b.events, std::vector<int32_t>{2});
  EXPECT_EQ(b.words[0], 42);
  EXPECT_EQ(b.words[1], reinterpret_cast<intptr_t>(&s));
  EXPECT_EQ(c.events, std::vector<int32_t>{-2});
}

TEST(SecurityClients, HeldEventsArriveInOrderWhenTheLastHoldIsReleased) {
  Security s;
  Listener a;
  s.addClient(&a, &Listener::onEvent);
  s.holdNotifications();
  s.holdNotifications();
  EXPECT_EQ(s.notificationsHeld(), 1);
  s.notifyClients(SEC_EVENT_RECORDS_ADDED, 1);
  s.notifyClients(SEC_EVENT_RECORDS_ADDED, 2);
  s.releaseNotifications();
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(s.heldEventCount(), 2u);
  s.notifyClients(SEC_EVENT_RECORDS_ADDED, 3);
  s.releaseNotifications();
  EXPECT_EQ(s.notificationsHeld(), 0);
  EXPECT_EQ(s.heldEventCount(), 0u);
  ASSERT_EQ(a.events.size(), 3u);
  EXPECT_EQ((std::vector<intptr_t>{a.words[0], a.words[2], a.words[4]}), (std::vector<intptr_t>{1, 2, 3}));
  // A release without a hold changes nothing.
  s.releaseNotifications();
  s.notifyClients(SEC_EVENT_RECORDS_ADDED, 4);
  EXPECT_EQ(a.events.size(), 4u);
}

TEST(SecurityIdentity, IntradaySetUp) {
  Security s;
  s.lastClose = 17.5f;
  s.setSecurityType(7);
  s.setIntraday(1, 3);
  EXPECT_EQ(s.storedPeriod, PERIOD_INTRADAY);
  EXPECT_EQ(s.barLength, 1);
  EXPECT_EQ(s.intradayKind, 3);
  EXPECT_EQ(s.isLoaded, 1);
  EXPECT_EQ(s.barZone, ZONE_EASTERN);
  ASSERT_NE(s.sessionRulesAre(), nullptr);
  EXPECT_EQ(s.sessionRulesAre()->tradeDays[0], MASK_WEEKDAYS);
  ASSERT_EQ(s.recordCount, 1);
  EXPECT_EQ(s.dateAt(0), 0u);
  EXPECT_EQ(s.openAt(0), 17.5f);
  EXPECT_EQ(s.highAt(0), 17.5f);
  EXPECT_EQ(s.volumeAt(0), 0);
  EXPECT_TRUE(s.opensAreCloses());
  // Closing the live data keeps the security's type.
  EXPECT_EQ(s.securityType(), 7);
  // Minute bars get columns of their own; no last close gives 0.
  Security m("IBM", -5, 0, 0, LOAD_DEFAULT);
  EXPECT_EQ(m.symbol.view(), "IBM");
  EXPECT_FALSE(m.opensAreCloses());
  ASSERT_EQ(m.recordCount, 1);
  EXPECT_EQ(m.closeAt(0), 0.0f);
}

TEST(SecurityIdentity, DailyBySymbol) {
  const Date from(jan(2)), to(jan(31));
  Security s("MSFT", &from, &to, 2, LOAD_DEFAULT);
  EXPECT_EQ(s.period, MASK_WEEKDAYS);
  EXPECT_EQ(s.loadFrom.value, jan(2));
  EXPECT_EQ(s.placeholderCount, 2);
  EXPECT_EQ(s.isLoaded, 1);
  Security quotesOnly("MSFT", nullptr, nullptr, 0, LOAD_DEFAULT | LOAD_RT_NO_UPDATES);
  EXPECT_EQ(quotesOnly.isLoaded, 0);
  EXPECT_EQ(quotesOnly.loadFrom.value, 0u);
}
