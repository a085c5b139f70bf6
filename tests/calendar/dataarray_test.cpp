// Dated value series: storage, empty records, calendar, operators and the
// alignment of series by date.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar_util.h"
#include "rt/session/sessioninfo.h"

namespace {

// Builds short series from literal values, runs one operation on them and compares the result as
// text, with M and N standing for the two sentinel values. daily() supplies a calendar that does
// not depend on the machine, fill() stores values and sets the dates, and valuesOf(), listOf() and
// show() read the state back. The tests go from storage through hiding and restoring empty records
// and shared session and holiday records to operators and alignment by date. Order counts in the
// setup: the calendar and the shown or hidden state are set before fill() where the storage has to
// allow for hidden records.
constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

// Daily calendar in zone 23, so that no test depends on the machine's zone.
SeriesCalendar daily(const std::vector<int32_t>& empty = {}) {
  SeriesCalendar c;
  c.period = 'D';
  c.zone = ZONE_NONE;
  // Points into the caller's vector. For a list written in the call, as in daily({1}), that vector
  // lives until the end of the full expression, so takeCalendar has to receive the result right
  // there.
  c.emptyRecords = empty.data();
  c.emptyRecordCount = int32_t(empty.size());
  return c;
}

// The time is noon, the default of utc().
Date day(int y, int m, int d) { return Date(caltest::utc(y, m, d)); }

// A shown series of values (empty records, when listed, are among them).
void fill(DataArray& a, const std::vector<float>& v, const Date& start, const Date& end) {
  // Room is made first, and with records marked hidden it includes space for them. The values that
  // follow are taken in whatever layout the series is marked as having.
  a.expandTo(uint32_t(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a.putAt(int32_t(i), v[i]);
  a.setStartDate(start);
  a.setEndDate(end);
}

std::vector<float> valuesOf(const DataArray& a) {
  return std::vector<float>(a.values(), a.values() + a.count());
}

std::vector<int32_t> listOf(const DataArray& a) {
  std::vector<int32_t> l;
  for (int32_t i = 0; i < a.emptyRecordCount(); ++i) l.push_back(a.emptyRecordAt(i));
  return l;
}

std::string show(const std::vector<float>& v) {
  std::string s;
  for (float x : v) {
    if (!s.empty()) s += ' ';
    // The sentinels are matched by exact equality before formatting, so they show as letters and
    // not as numbers.
    if (x == M)
      s += "M";
    else if (x == N)
      s += "N";
    else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", double(x));
      s += buf;
    }
  }
  return s;
}

// Raises a flag when it is destroyed, so a test can tell at which release the last holder let go.
class CountedHolidays : public CHolidaysInfo {
 public:
  CountedHolidays(bool* destroyed) : CHolidaysInfo(allocHolidaysInfo(0)), destroyed_(destroyed) {}
  ~CountedHolidays() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

}  // namespace

TEST(DataArray, NewSeriesAndStorage) {
  DataArray a;
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.emptyRecordsShown(), 1);
  EXPECT_EQ(a.period(), 'D');
  EXPECT_EQ(a.barWeight(), 1);
  EXPECT_EQ(a.dailyPeriod(), 'D');
  EXPECT_EQ(a.zone(), 0);
  EXPECT_EQ(a.sessionInfo(), nullptr);
  EXPECT_EQ(a.holidaysInfo(), nullptr);
  EXPECT_FALSE(a.calendarSet());
  EXPECT_STREQ(a.className(), "DataArray");
  EXPECT_EQ(a.minValue(), M);  // no value at all

  // Writing to index 5 of an empty series makes it six long, and the five values skipped over read
  // as N.
  EXPECT_TRUE(a.putAt(5, 7.5f));
  EXPECT_EQ(a.capacity(), 38u);
  EXPECT_EQ(show(valuesOf(a)), "N N N N N 7.5");
  // Refused calls return false and leave the storage as it was, which the second check of the
  // capacity confirms.
  EXPECT_FALSE(a.putAt(-1, 1.0f));
  EXPECT_FALSE(a.putAt(MAX_RECORDS, 1.0f));
  EXPECT_FALSE(a.expandTo(uint32_t(MAX_RECORDS) + 1));
  EXPECT_EQ(a.capacity(), 38u);
  EXPECT_EQ(a.valueAt(6), M);  // outside the values in use

  // With nothing but sentinels there is no number to report, so both extremes are M.
  DataArray sentinels;
  fill(sentinels, {M, N, M}, day(1999, 9, 1), day(1999, 9, 3));
  EXPECT_EQ(sentinels.minValue(), M);
  EXPECT_EQ(sentinels.maxValue(), M);
  DataArray mixed;
  // M, N and NAN are all passed over, which leaves 3, -2 and 9 to choose from.
  fill(mixed, {M, 3, -2, N, 9, NAN}, day(1999, 9, 1), day(1999, 9, 8));
  EXPECT_EQ(mixed.minValue(), -2.0f);
  EXPECT_EQ(mixed.maxValue(), 9.0f);

  // A copy holds the same values, Dates and calendar.
  mixed.takeCalendar(daily({1}));
  DataArray copy(mixed);
  EXPECT_EQ(show(valuesOf(copy)), show(valuesOf(mixed)));
  EXPECT_EQ(copy.startDate().value, mixed.startDate().value);
  EXPECT_EQ(listOf(copy), std::vector<int32_t>{1});
  EXPECT_EQ(copy.zone(), ZONE_NONE);
}

TEST(DataArray, EmptyRecordsOutAndBackIn) {
  DataArray a;
  a.takeCalendar(daily({2, 3, 7}));
  // Only states how the values to come are laid out; it moves nothing. showEmptyRecs() is the call
  // that rearranges values.
  a.markEmptyRecordsShown(0);
  fill(a, {1, 2, 3, 4, 5, 6}, day(1999, 9, 1), day(1999, 9, 13));
  EXPECT_EQ(a.capacity(), 9u);  // room to put the three back
  EXPECT_EQ(a.showEmptyRecs(0), 0);  // the current setting changes nothing
  EXPECT_EQ(a.count(), 6);

  // The return value is the setting before the call: 0 here, then 1 when the same setting is asked
  // for again.
  EXPECT_EQ(a.showEmptyRecs(1), 0);
  // The list holds positions in the shown layout, so 2, 3 and 7 become M and the six values fill
  // the places between them in order.
  EXPECT_EQ(show(valuesOf(a)), "1 2 M M 3 4 5 M 6");
  EXPECT_EQ(a.showEmptyRecs(1), 1);
  EXPECT_EQ(a.count(), 9);
  EXPECT_EQ(a.showEmptyRecs(0), 1);
  EXPECT_EQ(show(valuesOf(a)), "1 2 3 4 5 6");
  EXPECT_EQ(a.startDate().value, day(1999, 9, 1).value);
  EXPECT_EQ(a.endDate().value, day(1999, 9, 13).value);

  a.expandTo(10);
  // Room for the 10 values asked for plus the 3 hidden records.
  EXPECT_EQ(a.capacity(), 13u);

  DataArray empty;
  empty.takeCalendar(daily({0, 1}));
  empty.markEmptyRecordsShown(0);
  // A list without values adds nothing: the setting changes but the count stays at 0.
  EXPECT_EQ(empty.showEmptyRecs(1), 0);
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(empty.emptyRecordsShown(), 1);

  // The list from the values.
  DataArray r;
  fill(r, {1, M, M, 4, M}, day(1999, 9, 1), day(1999, 9, 7));
  // Positions 1, 2 and 4 hold M and become the list, so hiding them leaves 1 and 4.
  EXPECT_EQ(r.rebuildEmptyRecords(), 1);
  EXPECT_EQ(listOf(r), (std::vector<int32_t>{1, 2, 4}));
  r.showEmptyRecs(0);
  EXPECT_EQ(show(valuesOf(r)), "1 4");
}

// Putting empty records back checks the room it has and never writes past
// the values: the list may change after the storage was sized, and it may
// name indexes beyond the values.
TEST(DataArray, PuttingEmptyRecordsBackStaysInsideTheStorage) {
  DataArray a;
  a.markEmptyRecordsShown(0);
  fill(a, {1, 2, 3, 4, 5, 6}, day(1999, 9, 1), day(1999, 9, 13));
  ASSERT_EQ(a.capacity(), 6u);  // sized while the list was empty
  // Six values and the positions 0, 2, 3 and 7 make ten records. The values run out before 40 or
  // 41 is reached, so those two add nothing.
  const std::vector<int32_t> listed = {0, 2, 3, 7, 40, 41};
  a.setEmptyRecordList(listed.data(), int32_t(listed.size()));
  a.showEmptyRecs(1);
  EXPECT_EQ(show(valuesOf(a)), "M 1 M M 2 3 4 M 5 6");
  EXPECT_GE(a.capacity(), uint32_t(a.count()));
  a.showEmptyRecs(0);
  EXPECT_EQ(show(valuesOf(a)), "1 2 3 4 5 6");
  // A list given out of order is kept sorted.
  const std::vector<int32_t> unordered = {7, 3, 3, -2, 2};
  a.setEmptyRecordList(unordered.data(), int32_t(unordered.size()));
  // Besides the sorting, the second 3 and the negative index are dropped.
  EXPECT_EQ(listOf(a), (std::vector<int32_t>{2, 3, 7}));
  a.showEmptyRecs(1);
  EXPECT_EQ(show(valuesOf(a)), "1 2 M M 3 4 5 M 6");
}

TEST(DataArray, SharedRecordsAndPeriods) {
  auto* session = new CSessionInfo();
  bool destroyed = false;
  auto* holidays = new CountedHolidays(&destroyed);
  {
    DataArray a;
    SeriesCalendar c = daily();
    c.period = PERIOD_INTRADAY;
    c.barWeight = -30;
    c.session = session;
    c.holidays = holidays;
    a.takeCalendar(c);
    // One use is the test's own and one belongs to the series. The copy made next adds a third to
    // the holidays.
    EXPECT_EQ(session->useCount(), 2);
    DataArray b(a);
    EXPECT_EQ(holidays->useCount(), 3);
    // The test gives up its own references while a and b still hold theirs, so the records last
    // until the closing brace.
    releaseSessionInfo(session);
    releaseHolidaysInfo(holidays);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);  // the last series let go of it

  DataArray d;
  d.takeCalendar(daily());
  const Date mon = day(1999, 9, 13), wed = day(1999, 9, 1);
  // The later date comes first for a positive count. From 1 to 13 September 1999 there are eight
  // steps over weekdays: 2, 3, 6, 7, 8, 9, 10 and 13.
  EXPECT_EQ(d.periodsBetween(mon, wed), 8);
  EXPECT_EQ(d.periodsBetween(wed, mon), -8);

  auto* standard = new CSessionInfo();
  standard->bSession[0] = 1;
  standard->tradeDays[0] = 'D';
  standard->sStartTime[0] = sessionTime(9, 30);
  standard->sEndTime[0] = sessionTime(16, 0);
  standard->bIsFirstSessionSameDay = standard->bSingleSessionStandard = 1;
  DataArray bars;
  SeriesCalendar c = daily();
  c.period = PERIOD_INTRADAY;
  c.barWeight = -30;
  c.session = standard;
  bars.takeCalendar(c);
  // The series has taken its own reference, so the record stays alive for the counts below.
  releaseSessionInfo(standard);
  Date a, b;
  a.setDateTime(13, 9, 1999, 9, 30, 0, ZONE_NONE);
  b.setDateTime(14, 9, 1999, 9, 30, 0, ZONE_NONE);
  // From 09:30 to 16:00 there are 13 half-hour bars, so the same time a day later is 13 bars away.
  EXPECT_EQ(bars.periodsBetween(b, a), 13);
  EXPECT_EQ(bars.periodsBetween(a, b), -13);
}

TEST(DataArray, OperatorsAndTheMissingValueRule) {
  const Date start = day(1999, 9, 1), end = day(1999, 9, 3);
  // Both series get the same dates, so values meet index by index and no alignment comes into
  // play.
  auto run = [&](std::vector<float> x, std::vector<float> y, int32_t code) {
    DataArray a, b;
    fill(a, x, start, end);
    fill(b, y, start, end);
    EXPECT_EQ(a.applyOperator(b, code), 1) << code;
    return show(valuesOf(a));
  };
  // Division by zero gives N for that record and leaves its neighbours alone.
  EXPECT_EQ(run({10, 20, 30}, {2, 0, 5}, '/'), "5 N 6");
  EXPECT_EQ(run({1, 2, 3}, {4, 5, 6}, '*'), "4 10 18");
  EXPECT_EQ(run({1, 2, 3}, {4, 5, 6}, '+'), "5 7 9");
  EXPECT_EQ(run({1, 2, 3}, {4, 5, 6}, '-'), "-3 -3 -3");
  // Codes 62 to 67 compare and give 1 or 0. For 1, 5, 3 against 1, 2, 4, code 62 marks the equal
  // pair, 63 the pair with the smaller left side and 64 the one with the larger.
  EXPECT_EQ(run({1, 5, 3}, {1, 2, 4}, 62), "1 0 0");
  EXPECT_EQ(run({1, 5, 3}, {1, 2, 4}, 63), "0 0 1");
  EXPECT_EQ(run({1, 5, 3}, {1, 2, 4}, 64), "0 1 0");
  EXPECT_EQ(run({1, 5, 3}, {1, 2, 4}, 65), "1 0 1");
  EXPECT_EQ(run({1, 5, 3}, {1, 2, 4}, 66), "1 1 0");
  EXPECT_EQ(run({1, 5, 3}, {1, 2, 4}, 67), "0 1 1");
  // 68 gives 1 where at least one side is not zero. 69 gives 0 three times, as no pair here has
  // both sides different from zero.
  EXPECT_EQ(run({0, 0, 2}, {0, 3, 0}, 68), "0 1 1");
  EXPECT_EQ(run({0, 0, 2}, {0, 3, 0}, 69), "0 0 0");
  EXPECT_EQ(run({1, 2, 3}, {4, 5, 6}, 99), "1 2 3");  // no such operator: applied, nothing changed
  EXPECT_EQ(run({1, 2, 3}, {4, 5, 6}, '='), "4 5 6");
  // MISSING_VALUE beats NO_RESULT_VALUE; either beats every operator.
  for (int32_t code : {42, 43, 45, 47, 62, 63, 64, 65, 66, 67, 68, 69}) {
    // The pairs are M with N, N with 2, 4 with N and M with 3, so each sentinel is met on the left
    // and N on the right as well.
    EXPECT_EQ(run({M, N, 4, M}, {N, 2, N, 3}, code), "M N N M") << code;
    EXPECT_EQ(run({2}, {M}, code), "M") << code;
  }

  DataArray s;
  s.takeCalendar(daily({1}));
  s.markEmptyRecordsShown(0);
  fill(s, {1, 2, 3}, start, end);
  s.showEmptyRecs(1);
  EXPECT_EQ(s.applyScalar(5, '-'), 1);
  // The shown layout is 1 M 2 3, and the scalar passes over the empty record.
  EXPECT_EQ(show(valuesOf(s)), "-4 M -3 -2");
  EXPECT_EQ(s.applyScalar(0, '/'), 1);
  EXPECT_EQ(show(valuesOf(s)), "N M N N");
  EXPECT_EQ(s.applyScalar(7, '='), 1);
  // Assignment replaces N by 7 but leaves the empty record at M.
  EXPECT_EQ(show(valuesOf(s)), "7 M 7 7");
  EXPECT_EQ(s.applyScalar(M, '+'), 1);
  EXPECT_EQ(show(valuesOf(s)), "M M M M");
  DataArray none;
  // A series without values reports 0, as there is nothing to apply the scalar to.
  EXPECT_EQ(none.applyScalar(1, '+'), 0);
}

TEST(DataArray, AlignmentByDate) {
  // A over ten trading days from Wednesday 1999-09-01 (no holidays: 'D').
  const std::vector<float> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // In the first case 6 September is A's index 3, so 100 meets 4 and gives 104. In the second, B
  // starts two days early, so its third value, 300, meets A's 1 and gives 301. Records of A
  // outside the overlap become N.
  struct Case {
    const char* what;
    Date bStart, bEnd;
    std::vector<float> b;
    int32_t code;
    // 0 means that the two series share no date. A's values still turn to N then.
    int16_t status;
    const char* expected;
  } cases[] = {
      {"B starts three trading days later", day(1999, 9, 6), day(1999, 9, 10), {100, 200, 300, 400, 500}, '+', 1,
       "N N N 104 205 306 407 508 N N"},
      {"B starts two trading days earlier", day(1999, 8, 30), day(1999, 9, 3), {100, 200, 300, 400, 500}, '+', 1,
       "301 402 503 N N N N N N N"},
      {"assigning a misaligned series", day(1999, 9, 6), day(1999, 9, 7), {100, 200}, '=', 1,
       "N N N 100 200 N N N N N"},
      {"B ends before A starts", day(1999, 8, 2), day(1999, 8, 31), {1, 2}, '+', 0, "N N N N N N N N N N"},
      {"B starts after A ends", day(1999, 9, 15), day(1999, 9, 20), {1, 2}, '*', 0, "N N N N N N N N N N"},
  };
  for (const auto& c : cases) {
    DataArray a, b;
    a.takeCalendar(daily());
    b.takeCalendar(daily());
    fill(a, ten, day(1999, 9, 1), day(1999, 9, 14));
    fill(b, c.b, c.bStart, c.bEnd);
    EXPECT_EQ(a.applyOperator(b, c.code), c.status) << c.what;
    EXPECT_EQ(show(valuesOf(a)), c.expected) << c.what;
    EXPECT_EQ(a.startDate().value, day(1999, 9, 1).value) << c.what;
    EXPECT_EQ(show(valuesOf(b)), show(c.b)) << c.what;  // the other series is left as it was
  }

  // Tick bars and record-spaced series are never aligned: nothing changes.
  for (bool ticks : {true, false}) {
    DataArray a, b;
    SeriesCalendar cal = daily();
    // A positive intraday weight means tick bars, which have no fixed length in time to line up
    // by.
    if (ticks) {
      cal.period = PERIOD_INTRADAY;
      cal.barWeight = 5;
    } else {
      cal.recordSpacing = true;
    }
    a.takeCalendar(cal);
    fill(a, {1, 2}, day(1999, 9, 1), day(1999, 9, 2));
    fill(b, {5, 6}, day(1999, 9, 2), day(1999, 9, 3));
    // Also 0, but unlike two series without a common date, A keeps its values.
    EXPECT_EQ(a.applyOperator(b, '+'), 0);
    EXPECT_EQ(show(valuesOf(a)), "1 2");
  }

  // A series never attached to a security takes the other's calendar first.
  DataArray loose, loaded;
  SeriesCalendar cal = daily();
  // Differs from the default 'D', so the check at the end can tell that the calendar was really
  // taken over.
  cal.dailyPeriod = 0xC6;
  loaded.takeCalendar(cal);
  fill(loose, {1, 2, 3}, day(1999, 9, 1), day(1999, 9, 3));
  fill(loaded, {1, 1, 1}, day(1999, 9, 1), day(1999, 9, 3));
  EXPECT_EQ(loose.applyOperator(loaded, '+'), 1);
  EXPECT_TRUE(loose.calendarSet());
  EXPECT_EQ(loose.zone(), ZONE_NONE);
  EXPECT_EQ(loose.dailyPeriod(), 0xC6);
}

TEST(DataArray, AligningMissingValues) {
  DataArray a, b;
  fill(a, {1, M, 3}, day(1999, 9, 1), day(1999, 9, 3));
  fill(b, {4, 5, M}, day(1999, 9, 1), day(1999, 9, 3));
  // Code 70 changes both operands: a record missing on one side becomes M on the other. Index 1 is
  // missing in a and index 2 in b, so both end with the list 1, 2.
  EXPECT_EQ(a.applyOperator(b, 70), 1);
  EXPECT_EQ(show(valuesOf(a)), "1 M M");
  EXPECT_EQ(show(valuesOf(b)), "4 M M");
  EXPECT_EQ(listOf(a), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(listOf(b), (std::vector<int32_t>{1, 2}));
  a.showEmptyRecs(0);
  b.showEmptyRecs(0);
  EXPECT_EQ(show(valuesOf(a)), "1");
  EXPECT_EQ(show(valuesOf(b)), "4");

  // Hidden series are combined in their shown layout and hidden again.
  DataArray h, k;
  h.takeCalendar(daily({1}));
  k.takeCalendar(daily({1}));
  h.markEmptyRecordsShown(0);
  k.markEmptyRecordsShown(0);
  // Two values stand for three days, because record 1 is hidden. The shown layout would be 1 M 2.
  fill(h, {1, 2}, day(1999, 9, 1), day(1999, 9, 3));
  fill(k, {10, 20}, day(1999, 9, 1), day(1999, 9, 3));
  EXPECT_EQ(h.applyOperator(k, '+'), 1);
  EXPECT_EQ(h.emptyRecordsShown(), 0);
  EXPECT_EQ(show(valuesOf(h)), "11 22");
  EXPECT_EQ(k.emptyRecordsShown(), 0);
  // A series combined with itself.
  EXPECT_EQ(h.applyOperator(h, '*'), 1);
  EXPECT_EQ(show(valuesOf(h)), "121 484");
  EXPECT_EQ(h.emptyRecordsShown(), 0);
}
