// Insertion of record blocks into a security.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

namespace {

// A block as the live path hands it over: one struct per record.
struct Bar {
  DateValue date;
  int32_t volume;
  float close, open, high, low;
  int32_t openInterest;
};

// Points insertRecords at the fields of the first Bar with sizeof(Bar) as the stride, so each
// column is read by stepping from struct to struct. The block must not be empty, because front()
// needs an element. Without prices the open, high and low pointers are null.
int32_t insert(Security& s, const std::vector<Bar>& bars, bool withPrices = true) {
  const Bar& b = bars.front();
  return s.insertRecords(int32_t(bars.size()), int32_t(sizeof(Bar)), &b.date, &b.volume, &b.close,
                         withPrices ? &b.open : nullptr, withPrices ? &b.high : nullptr,
                         withPrices ? &b.low : nullptr, nullptr);
}

// Open, high and low derive from the close, so mixed-up columns would show: a close of 8 gives
// 7.5, 9 and 7. The values follow the field order of Bar, where close precedes open.
Bar bar(DateValue d, float close) { return {d, 1000, close, close - 0.5f, close + 1.0f, close - 1.0f, MISSING_VALUE}; }

void weekEndingFriday(Security& s) {
  makeDaily(s);
  // Monday to Friday fill indexes 0 to 4, and each close equals its day. A failed ASSERT here
  // leaves just this helper, not the calling test.
  for (int d : {1, 2, 3, 4, 5}) ASSERT_GE(put(s, rec(jan(d), float(d))), 0);
}

}  // namespace

TEST(InsertRecords, AppendedAfterAFriday) {
  Security s;
  weekEndingFriday(s);
  EXPECT_EQ(insert(s, {bar(jan(8), 8.0f), bar(jan(9), 9.0f), bar(jan(10), 10.0f)}), 3);
  ASSERT_EQ(s.recordCount, 8);
  for (int k = 0; k < 3; ++k) {
    // Index 4 is Friday the 5th and index 5 Monday the 8th: the weekend takes no slot.
    EXPECT_EQ(text(s.dateAt(5 + k)), text(jan(8 + k)));
    EXPECT_EQ(s.closeAt(5 + k), 8.0f + k);
    EXPECT_EQ(s.highAt(5 + k), 9.0f + k);
    EXPECT_EQ(s.volumeAt(5 + k), 1000);
  }
  EXPECT_EQ(s.emptyRecordCount(), 0);
  EXPECT_EQ(text(s.endDate().value), text(jan(10)));
  EXPECT_EQ(s.hasOpen, 1);
}

TEST(InsertRecords, BeforeTheFirstRecordOpensSlotsAtZero) {
  Security s;
  makeDaily(s);
  for (int d : {10, 11, 12}) put(s, rec(jan(d), float(d)));
  // Two trading days before Wednesday the 10th.
  EXPECT_EQ(insert(s, {bar(jan(8), 8.0f), bar(jan(9), 9.0f)}), 2);
  // The two new slots push the held records from 0..2 to 2..4, so the 11th moves from index 1 to
  // 3.
  ASSERT_EQ(s.recordCount, 5);
  EXPECT_EQ(s.closeAt(0), 8.0f);
  EXPECT_EQ(s.closeAt(1), 9.0f);
  EXPECT_EQ(s.closeAt(2), 10.0f);
  EXPECT_EQ(text(s.startDate().value), text(jan(8)));
  EXPECT_EQ(s.indexOfDate(Date(jan(11))), 3);
}

TEST(InsertRecords, IntoAnEmptySecurityAndOverHeldRecords) {
  Security s;
  makeDaily(s);
  EXPECT_EQ(insert(s, {bar(jan(4), 4.0f), bar(jan(5), 5.0f), bar(jan(8), 8.0f)}), 3);
  ASSERT_EQ(s.recordCount, 3);
  EXPECT_EQ(text(s.dateAt(2)), text(jan(8)));
  // A block over held records replaces their values.
  EXPECT_EQ(insert(s, {bar(jan(5), 50.0f)}), 1);
  EXPECT_EQ(s.recordCount, 3);
  EXPECT_EQ(s.closeAt(1), 50.0f);
}

TEST(InsertRecords, ASaturdayElementIsDropped) {
  Security s;
  weekEndingFriday(s);
  // The result counts the elements handed in, 3, though the Saturday one is not stored.
  EXPECT_EQ(insert(s, {bar(jan(8), 8.0f), bar(jan(13), 13.0f), bar(jan(15), 15.0f)}), 3);
  // Monday 8 to Monday 15: six weekday slots; the Saturday has none.
  ASSERT_EQ(s.recordCount, 11);
  EXPECT_EQ(s.closeAt(5), 8.0f);
  EXPECT_EQ(s.closeAt(10), 15.0f);
  // Indexes 6 to 9 are Tuesday the 9th to Friday the 12th, for which the block has no values.
  for (int32_t i = 6; i < 10; ++i) EXPECT_EQ(s.closeAt(i), MISSING_VALUE_FLOAT) << i;
  // The unfilled slots are empty records.
  ASSERT_EQ(s.emptyRecordCount(), 4);
  EXPECT_EQ(s.emptyRecordEntries()[0].index, 6);
  EXPECT_EQ(s.emptyRecordEntries()[3].index, 9);
  // Hiding the empty records takes them out of recordCount: 11 less 4.
  s.showEmptyRecs(0);
  EXPECT_EQ(s.recordCount, 7);
}

TEST(InsertRecords, ATickBlockOverHeldTicksOverwritesFromItsFirstTime) {
  Security s;
  s.setIntraday(1, 0);
  s.clearData();
  const DateValue t0 = utc(2024, 1, 5, 10, 0, 0);
  // Held: 09:59:58 to 10:00:03, one tick a second.
  for (int k = -2; k <= 3; ++k) put(s, rec(t0 + DateValue(k), 100.0f + k));
  ASSERT_EQ(s.recordCount, 6);
  std::vector<Bar> block;
  for (int k = 0; k <= 5; ++k) block.push_back(bar(t0 + DateValue(k), 200.0f + k));
  // The two ticks before t0 stay, and the block's six replace the four held from t0 on, making 8.
  EXPECT_EQ(insert(s, block, false), 6);
  ASSERT_EQ(s.recordCount, 8);
  EXPECT_EQ(s.closeAt(0), 98.0f);
  EXPECT_EQ(s.closeAt(1), 99.0f);
  for (int k = 0; k <= 5; ++k) {
    EXPECT_EQ(s.dateAt(2 + k), t0 + DateValue(k));
    EXPECT_EQ(s.closeAt(2 + k), 200.0f + k);
  }
  EXPECT_EQ(s.endDate().value, t0 + 5);
  // A shorter block over the same span leaves only its own ticks there.
  EXPECT_EQ(insert(s, {bar(t0 + 1, 301.0f), bar(t0 + 4, 304.0f)}, false), 2);
  ASSERT_EQ(s.recordCount, 6);
  EXPECT_EQ(s.closeAt(2), 200.0f);
  EXPECT_EQ(s.closeAt(3), 301.0f);
  EXPECT_EQ(s.closeAt(4), 304.0f);
  EXPECT_EQ(s.closeAt(5), 205.0f);
  // Ticks before all held ones go in front.
  EXPECT_EQ(insert(s, {bar(t0 - 10, 1.0f)}, false), 1);
  EXPECT_EQ(s.closeAt(0), 1.0f);
  EXPECT_EQ(s.startDate().value, t0 - 10);
}

TEST(InsertRecords, ANewestFirstBlockWithANegativeStride) {
  Security s;
  weekEndingFriday(s);
  std::vector<Bar> newestFirst = {bar(jan(10), 10.0f), bar(jan(9), 9.0f), bar(jan(8), 8.0f)};
  const Bar& oldest = newestFirst.back();
  // The pointers start at the last struct and the negative stride walks back through memory, so
  // the dates are still read in rising order.
  EXPECT_EQ(s.insertRecords(3, -int32_t(sizeof(Bar)), &oldest.date, &oldest.volume, &oldest.close, nullptr,
                            nullptr, nullptr, nullptr),
            3);
  ASSERT_EQ(s.recordCount, 8);
  EXPECT_EQ(s.closeAt(5), 8.0f);
  EXPECT_EQ(s.closeAt(7), 10.0f);
}

TEST(OpenSlots, RefusedWhenTheColumnsCannotGrow) {
  Security s;
  weekEndingFriday(s);
  EXPECT_EQ(s.openSlots(2, MAX_RECORDS, jan(8)), 0);
  EXPECT_EQ(s.recordCount, 5);
  EXPECT_EQ(s.closeAt(2), 3.0f);
  // A count of zero also gives 0, so that result alone does not tell a refusal from nothing to do.
  EXPECT_EQ(s.openSlots(2, 0, jan(8)), 0);
}

TEST(OpenSlots, LowerBound) {
  // The top value has its high bit set, so a signed comparison would sort it below 1. The key 3
  // must find the first of the pair, index 1, and 0xFFFFFFFF gives the end, index 5.
  const DateValue a[] = {1, 3, 3, 5, 0xFFFF0000u};
  for (DateValue key : {0u, 1u, 2u, 3u, 4u, 6u, 0xFFFF0000u, 0xFFFFFFFFu}) {
    const DateValue* p = Security::lowerBoundDate(a, a + 5, &key);
    EXPECT_EQ(p - a, std::lower_bound(a, a + 5, key) - a) << key;
  }
}
