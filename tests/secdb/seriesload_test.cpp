// Series loaded from a security's fields, dates and fundamentals.
#include <gtest/gtest.h>

#include <cstring>

#include "calendar/dataarray.h"
#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

namespace {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float NR = NO_RESULT_VALUE_FLOAT;

// Thursday 4, Friday 5, (Monday 8 empty), Tuesday 9 January 2024.
void fourRecords(Security& s) {
  makeDaily(s);
  put(s, rec(jan(4), 10.0f, 12.0f, 9.0f, 9.5f, 100, 5));
  put(s, rec(jan(5), 12.0f, 13.0f, 10.0f, 11.0f, 200, 6));
  put(s, rec(jan(9), 9.0f, 11.0f, 8.0f, 10.0f, 300, 7));
  ASSERT_EQ(s.recordCount, 4);
  ASSERT_EQ(s.emptyRecordCount(), 1);
}

}  // namespace

TEST(LoadField, EveryLetter) {
  struct Case {
    char letter;
    float values[4];
  };
  const Case cases[] = {
      {'C', {10, 12, M, 9}},
      {'O', {9.5f, 11, M, 10}},
      {'H', {12, 13, M, 11}},
      {'L', {9, 10, M, 8}},
      {'V', {100, 200, M, 300}},
      {'I', {5, 6, M, 7}},
      {'E', {3, 3, M, 3}},
      {'M', {31.0f / 3.0f, 35.0f / 3.0f, M, 28.0f / 3.0f}},
      {'P', {1, 2, M, 1}},
      {'R', {3, 3, M, 4}},
      {'S', {0, 1, M, 0}},
      {'U', {0, 0, M, 2}},
      {'T', {10.5f, 11.5f, M, 9.5f}},
      {'X', {1, 2, M, 3}},
      {'Z', {NR, NR, M, NR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    Security s;
    fourRecords(s);
    DataArray a;
    EXPECT_EQ(a.loadField(&s, c.letter), 1);
    ASSERT_EQ(a.count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a.valueAt(i), c.values[i]) << i;
    // Both empty-record settings are as they were.
    EXPECT_EQ(s.showEmpty, 1);
    EXPECT_EQ(s.recordCount, 4);
    EXPECT_EQ(a.emptyRecordsShown(), 1);
    EXPECT_EQ(a.startDate().value, jan(4));
    EXPECT_EQ(a.endDate().value, jan(9));
  }
}

// A missing field never enters a derived field as 0: a record that reads
// it, as its own value or as the previous record's, has none. Five records
// (high, low, close) around an empty Monday; one field missing at the
// first, a middle or the last record; the series shown and hidden.
TEST(LoadField, DerivedFieldsWithAMissingValue) {
  const float bars[5][3] = {{12, 9, 10}, {13, 11, 12}, {16, 12, 15}, {14, 10, 11}, {17, 13, 16}};
  const DateValue dates[5] = {jan(4), jan(5), jan(9), jan(10), jan(11)};
  enum Field { HIGH, LOW, CLOSE, NONE };
  struct Case {
    const char* what;
    int record;
    Field field;
    char letter;
    float values[5];
  };
  const Case cases[] = {
      {"complete", 0, NONE, 'R', {3, 3, 4, 5, 6}},
      {"complete", 0, NONE, 'T', {10.5f, 12, 14, 12, 15}},
      {"complete", 0, NONE, 'P', {1, 2, 3, 1, 5}},
      {"complete", 0, NONE, 'S', {0, 1, 3, 0, 3}},
      {"complete", 0, NONE, 'U', {0, 0, 0, 2, 0}},
      {"low at the start", 0, LOW, 'R', {NR, 3, 4, 5, 6}},
      {"low at the start", 0, LOW, 'T', {NR, 12, 14, 12, 15}},
      {"low at the start", 0, LOW, 'P', {NR, 2, 3, 1, 5}},
      {"low at the start", 0, LOW, 'S', {0, NR, 3, 0, 3}},
      {"low at the start", 0, LOW, 'U', {0, NR, 0, 2, 0}},
      {"close in the middle", 2, CLOSE, 'R', {3, 3, 4, NR, 6}},
      {"close in the middle", 2, CLOSE, 'T', {10.5f, 12, 14, 12, 15}},
      {"close in the middle", 2, CLOSE, 'P', {1, 2, NR, NR, 5}},
      {"close in the middle", 2, CLOSE, 'S', {0, 1, 3, 0, 3}},
      {"high in the middle", 2, HIGH, 'R', {3, 3, NR, 5, 6}},
      {"high in the middle", 2, HIGH, 'T', {10.5f, 12, NR, 12, 15}},
      {"high in the middle", 2, HIGH, 'P', {1, 2, 3, 1, 5}},
      {"high in the middle", 2, HIGH, 'S', {0, 1, NR, NR, 3}},
      {"high in the middle", 2, HIGH, 'U', {0, 0, NR, NR, 0}},
      {"close at the end", 4, CLOSE, 'R', {3, 3, 4, 5, 6}},
      {"close at the end", 4, CLOSE, 'P', {1, 2, 3, 1, NR}},
      {"low at the end", 4, LOW, 'R', {3, 3, 4, 5, NR}},
      {"low at the end", 4, LOW, 'T', {10.5f, 12, 14, 12, NR}},
      {"low at the end", 4, LOW, 'P', {1, 2, 3, 1, NR}},
      {"low at the end", 4, LOW, 'U', {0, 0, 0, 2, NR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << c.letter);
    Security s;
    makeDaily(s);
    for (int i = 0; i < 5; ++i) put(s, rec(dates[i], bars[i][CLOSE], bars[i][HIGH], bars[i][LOW], bars[i][CLOSE]));
    ASSERT_EQ(s.emptyRecordCount(), 1);
    // Set after the first record fixed the columns (shown layout: the empty
    // record is index 2).
    const int32_t at = c.record < 2 ? c.record : c.record + 1;
    if (c.field == HIGH) s.setHighAt(at, M);
    if (c.field == LOW) s.setLowAt(at, M);
    if (c.field == CLOSE) s.setCloseAt(at, M);
    DataArray shown, hidden;
    hidden.markEmptyRecordsShown(0);
    ASSERT_EQ(shown.loadField(&s, c.letter), 1);
    ASSERT_EQ(hidden.loadField(&s, c.letter), 1);
    ASSERT_EQ(hidden.count(), 5);
    ASSERT_EQ(shown.count(), 6);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(hidden.valueAt(i), c.values[i]) << i;
      EXPECT_EQ(shown.valueAt(i < 2 ? i : i + 1), c.values[i]) << i;
    }
    EXPECT_EQ(shown.valueAt(2), M);
  }
}

TEST(LoadField, DatesAreCopiedAsBits) {
  Security s;
  fourRecords(s);
  s.setDateAt(0, julian(2024, 1, 4));  // a Julian day: a subnormal as a float
  DataArray a(&s, 'D');
  ASSERT_EQ(a.count(), 4);
  for (int i = 0; i < 4; ++i) {
    DateValue bits;
    const float v = a.valueAt(i);
    std::memcpy(&bits, &v, 4);
    EXPECT_EQ(bits, s.dateAt(i)) << i;
  }
  // A security with hidden empties loads 'D' shown and stays hidden.
  s.showEmptyRecs(0);
  DataArray b;
  b.loadField(&s, 'D');
  EXPECT_EQ(b.count(), 4);
  EXPECT_EQ(s.showEmpty, 0);
  EXPECT_EQ(s.recordCount, 3);
}

TEST(LoadField, EdgeValues) {
  Security s;
  makeDaily(s);
  put(s, rec(jan(4), 0.0f, 0.0f, 0.0f));
  put(s, rec(jan(5), 5.0f, 6.0f, 4.0f));
  s.setCloseAt(0, M);  // the previous close is missing for record 1
  DataArray m, r;
  m.loadField(&s, 'M');
  r.loadField(&s, 'R');
  EXPECT_EQ(m.valueAt(0), NR);
  EXPECT_EQ(r.valueAt(1), NR);  // no range formed without the previous close
  s.setHighAt(1, M);
  s.setLowAt(1, M);
  r.loadField(&s, 'R');
  EXPECT_EQ(r.valueAt(1), NR);
  s.setHighAt(0, M);
  s.setLowAt(0, 3.0f);
  r.loadField(&s, 'R');
  EXPECT_EQ(r.valueAt(0), NR);  // never a range from a missing high read as 0
  // No open interest column: no result.
  DataArray oi;
  oi.loadField(&s, 'I');
  EXPECT_EQ(oi.valueAt(0), NR);
}

// Columns that are the close column, and a series loaded again over values
// of an earlier, longer load.
TEST(LoadField, SharedColumnsAndReusedSeries) {
  Security s;
  fourRecords(s);
  ASSERT_TRUE(s.setColumnLayout(false, true, false, false));
  DataArray a;
  for (const char letter : {'H', 'L', 'C'}) {
    SCOPED_TRACE(letter);
    ASSERT_EQ(a.loadField(&s, letter), 1);
    ASSERT_EQ(a.count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.valueAt(i), s.closeAt(i)) << i;
  }
  // No open interest column: no result everywhere, nothing left of 'C'.
  ASSERT_EQ(a.loadField(&s, 'I'), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.valueAt(i), i == 2 ? M : NR) << i;
  Security shorter;
  makeDaily(shorter);
  put(shorter, rec(jan(4), 1.0f));
  put(shorter, rec(jan(5), 2.0f));
  ASSERT_EQ(a.loadField(&shorter, 'C'), 1);
  EXPECT_EQ(a.count(), 2);
  EXPECT_EQ(a.valueAt(1), 2.0f);
  EXPECT_EQ(a.valueAt(2), M);
}

TEST(LoadDate, PartsAndHalves) {
  Security s;
  fourRecords(s);
  struct Case {
    char letter;
    float values[4];
  };
  const Case cases[] = {
      {'D', {4, 5, 8, 9}}, {'M', {1, 1, 1, 1}}, {'W', {4, 5, 1, 2}}, {'Y', {2024, 2024, 2024, 2024}}};
  for (const Case& c : cases) {
    DataArray a;
    EXPECT_EQ(a.loadDatePart(&s, c.letter), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.valueAt(i), c.values[i]) << c.letter << i;
  }
  DataArray low, high;
  EXPECT_EQ(low.loadDateHalves(&s, high, 'D'), 1);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(DateValue(high.valueAt(i)) * 65536u + DateValue(low.valueAt(i)), s.dateAt(i));
  DataArray untouched, other;
  EXPECT_EQ(untouched.loadDateHalves(&s, other, 'C'), 0);
  EXPECT_EQ(untouched.count(), 0);
  EXPECT_EQ(other.count(), 0);
}

// Whole blocks of dates and the rest after them: ticks a minute apart, the
// low halves wrapping past 65535 on the way.
TEST(LoadDate, HalvesOfManyRecordsJoinBackToEachDate) {
  Security s;
  s.setIntraday(1, 0);
  s.clearData();
  const int32_t n = 2500;
  s.expandTo(uint32_t(n));
  const DateValue start = dateValueFromFields(1, 4, 2021, 9, 30, 0, ZONE_NONE);
  for (int32_t i = 0; i < n; ++i) {
    PriceRecord r;
    r.date = start + 60u * uint32_t(i);
    r.close = 100.0f;
    s.putRec(s.recordCount, r);
  }
  ASSERT_EQ(s.recordCount, n);
  DataArray low, high;
  ASSERT_EQ(low.loadDateHalves(&s, high, 'D'), 1);
  ASSERT_EQ(low.count(), n);
  for (int32_t i = 0; i < n; ++i)
    ASSERT_EQ(DateValue(high.valueAt(i)) * 65536u + DateValue(low.valueAt(i)), s.dateAt(i)) << i;
}

TEST(LoadFundamental, PlacedAtTheRecordOfItsDate) {
  Security s;
  fourRecords(s);
  const Date thursday(jan(4)), monday(jan(8)), later(jan(12));
  s.putFundamentalAt(&thursday, "EPS", 1.0f, nullptr);
  s.putFundamentalAt(&monday, "EPS", 2.0f, nullptr);  // the empty record: goes to Tuesday
  s.putFundamentalAt(&later, "EPS", 3.0f, nullptr);   // after the last record: nowhere
  DataArray a;
  EXPECT_EQ(a.loadFundamental(&s, "eps"), 1);
  const float expected[4] = {1.0f, M, M, 2.0f};
  ASSERT_EQ(a.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.valueAt(i), expected[i]) << i;
  // The current value when there is no history field.
  s.putFundamental("PE", 15.0f, nullptr);
  s.setFundamentalsDate(jan(5));
  EXPECT_EQ(a.loadFundamental(&s, "PE"), 1);
  EXPECT_EQ(a.valueAt(1), 15.0f);
  EXPECT_EQ(a.valueAt(0), M);
  // A name the security does not have: 0, the security's setting kept.
  s.showEmptyRecs(0);
  EXPECT_EQ(a.loadFundamental(&s, "NOPE"), 0);
  EXPECT_EQ(a.loadFundamental(&s, "FUNDAMENTAL_DATE"), 0);
  EXPECT_EQ(s.showEmpty, 0);
  EXPECT_EQ(s.recordCount, 3);
}

TEST(LoadFundamental, PlacesFoundOnceGiveEveryFieldWhatItsOwnSearchGives) {
  Security s;
  fourRecords(s);
  const Date before(jan(1)), thursday(jan(4)), monday(jan(8)), later(jan(12));
  s.putFundamentalAt(&before, "EPS", 0.5f, nullptr);
  s.putFundamentalAt(&thursday, "EPS", 1.0f, nullptr);
  s.putFundamentalAt(&monday, "EPS", 2.0f, nullptr);  // the empty record: goes to Tuesday
  s.putFundamentalAt(&later, "EPS", 3.0f, nullptr);
  s.putFundamentalAt(&monday, "DIV", 0.25f, nullptr);  // DIV has no value at the other dates
  s.putFundamentalAt(&later, "SALES", 9.0f, nullptr);
  // Hidden empty records: the places are those of the records shown.
  s.showEmptyRecs(0);
  const std::vector<int32_t> places = DataArray::fundamentalPlaces(&s);
  EXPECT_EQ(s.showEmpty, 0);
  ASSERT_EQ(int32_t(places.size()), s.fundamentalHistoryDateCount());
  for (const char* name : {"EPS", "DIV", "SALES"}) {
    SCOPED_TRACE(name);
    DataArray alone, placed;
    EXPECT_EQ(alone.loadFundamental(&s, name), 1);
    EXPECT_EQ(placed.loadFundamental(&s, name, &places), 1);
    ASSERT_EQ(placed.count(), alone.count());
    for (int32_t i = 0; i < alone.count(); ++i) EXPECT_EQ(placed.valueAt(i), alone.valueAt(i)) << i;
  }
  DataArray eps;
  eps.loadFundamental(&s, "EPS", &places);
  EXPECT_EQ(eps.valueAt(3), 2.0f);
  EXPECT_EQ(eps.valueAt(0), 1.0f);
}

TEST(LoadField, CalendarAttributesFromTheSecurity) {
  Security s;
  fourRecords(s);
  DataArray a;
  a.copyAttributes(&s);
  EXPECT_EQ(a.period(), MASK_WEEKDAYS);
  EXPECT_EQ(a.emptyRecordCount(), 1);
  EXPECT_EQ(a.emptyRecordAt(0), 2);
  EXPECT_TRUE(a.calendarSet());
  s.setEmptyRecsSuppressed(1);
  EXPECT_EQ(a.initFromSecurity(&s), 1);
  EXPECT_TRUE(a.recordSpacing());
  EXPECT_EQ(a.count(), 3);
  EXPECT_EQ(a.emptyRecordsShown(), 0);
}

// The records from a first one on: the same values as the whole field from
// there, dated from that record; the letters that read other records, a
// first outside the records and a security with empty records are refused.
TEST(LoadField, FromARecordOnGivesTheWholeFieldsValuesFromThere) {
  Security s;
  makeDaily(s);
  for (int k = 0; k < 6; ++k)
    put(s, rec(jan(8 + k + (k >= 5 ? 2 : 0)), 10.0f + float(k), 12.0f + float(k), 9.0f, 9.5f, 100 + k, 5 + k));
  ASSERT_EQ(s.emptyRecordCount(), 0);
  const int32_t n = s.recordCount;
  for (char letter : {'C', 'O', 'H', 'L', 'V', 'I', 'M'})
    for (int32_t first : {0, 2, n - 1}) {
      SCOPED_TRACE(std::string(1, letter) + " " + std::to_string(first));
      DataArray whole, tail;
      ASSERT_EQ(whole.loadField(&s, letter), 1);
      ASSERT_EQ(tail.loadFieldFrom(&s, letter, first), 1);
      ASSERT_EQ(tail.count(), n - first);
      for (int32_t i = first; i < n; ++i)
        EXPECT_EQ(std::memcmp(tail.values() + (i - first), whole.values() + i, sizeof(float)), 0) << i;
      EXPECT_EQ(tail.startDate().value, s.dateAt(first));
      EXPECT_EQ(tail.endDate().value, s.endDate().value);
    }
  DataArray refused;
  for (char letter : {'D', 'E', 'P', 'R', 'S', 'U', 'T', 'X', 'Z'}) EXPECT_EQ(refused.loadFieldFrom(&s, letter, 1), 0);
  EXPECT_EQ(refused.loadFieldFrom(&s, 'C', -1), 0);
  EXPECT_EQ(refused.loadFieldFrom(&s, 'C', n), 0);
  Security gaps;
  fourRecords(gaps);
  EXPECT_EQ(refused.loadFieldFrom(&gaps, 'C', 1), 0);
}
