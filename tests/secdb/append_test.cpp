// Records appended as whole columns against the same records put one by
// one, and the exchange of two securities' records.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win32/clock.h"
#include "rt/session/sessioninfo.h"
#include "secdb/pricefile_util.h"
#include "secdb/security.h"
#include "secdb_util.h"

using namespace sectest;

namespace {

DateValue eastern(int d, int h, int mi) { return dateValueFromFields(1, d, 2024, h, mi, 0, ZONE_EASTERN); }

using SetUp = std::function<void(Security&)>;

void daily(Security& s) {
  s.symbol = "IBM";
  s.name = "Intl Machines";
  makeDaily(s);
}
void weekly(Security& s) {
  daily(s);
  s.storedPeriod = s.period = PERIOD_WEEKLY;
}
void unknownPeriod(Security& s) {
  s.symbol = "UNK";
  s.name = "Unknown";
}
void ticks(Security& s) {
  s.symbol = "TCK";
  s.name = "Ticks";
  s.setIntraday(1, 0);
  s.clearData();
}
void fiveMinuteBars(Security& s) {
  s.symbol = "FIVE";
  s.name = "Five minutes";
  s.setIntraday(-5, 0);
  s.clearData();
  const SESSION_INFO info = regularSession();
  auto* session = new CSessionInfo(&info);
  s.setSessHolInfo(session, nullptr, 0);
  releaseSessionInfo(session);
}
// Three days held, the empty record between them hidden.
void dailyHoldingRecordsHidden(Security& s) {
  daily(s);
  for (int d : {3, 5, 8}) put(s, rec(jan(d), 10.0f + float(d), 11.0f + float(d), 9.0f + float(d)));
  s.showEmptyRecs(0);
}
void dailySuppressingEmpty(Security& s) {
  daily(s);
  s.setEmptyRecsSuppressed(1);
}

struct Case {
  const char* what;
  SetUp setUp;
  std::vector<PriceRecord> records;
  bool withOpens = true;  // false: the opens column is not given
  std::vector<int> fundamentalRows;  // rows of the given records that get a fundamental
};

// What the record path does: putRec at the count for each record, to the
// first refusal. Returns the count stored, the refusal in *failure.
int32_t putOneByOne(Security& s, const std::vector<PriceRecord>& records, bool withOpens, int32_t* failure) {
  *failure = 0;
  // The count that appends is the one with the empty records shown.
  s.showEmptyRecs(1);
  for (size_t k = 0; k < records.size(); ++k) {
    PriceRecord r = records[k];
    if (!withOpens) r.open = MISSING_VALUE_FLOAT;
    const int32_t at = s.putRec(s.recordCount, r);
    if (at < 0) {
      *failure = at;
      return int32_t(k);
    }
  }
  return int32_t(records.size());
}

int32_t appendAsColumns(Security& s, const std::vector<PriceRecord>& records, bool withOpens, int32_t* failure) {
  std::vector<DateValue> dates;
  std::vector<float> opens, highs, lows, closes;
  std::vector<int32_t> volumes, openInterests;
  for (const PriceRecord& r : records) {
    dates.push_back(r.date);
    opens.push_back(r.open);
    highs.push_back(r.high);
    lows.push_back(r.low);
    closes.push_back(r.close);
    volumes.push_back(r.volume);
    openInterests.push_back(r.openInterest);
  }
  RecordColumns c;
  c.dates = dates.data();
  c.opens = withOpens ? opens.data() : nullptr;
  c.highs = highs.data();
  c.lows = lows.data();
  c.closes = closes.data();
  c.volumes = volumes.data();
  c.openInterests = openInterests.data();
  return s.appendRecords(c, int32_t(records.size()), failure);
}

// The fundamentals a save files after the records: two fields at the
// dates of some of the stored records.
void fileFundamentals(Security& s, const std::vector<PriceRecord>& records, const std::vector<int>& rows,
                      int32_t stored) {
  for (int row : rows) {
    if (row >= stored) continue;
    const Date at(records[size_t(row)].date);
    s.putFundamentalAt(&at, "EPS", 1.5f + float(row), nullptr);
    if (row % 2 == 0) s.putFundamentalAt(&at, "SALES", 100.0f * float(row), nullptr);
  }
}

std::vector<PriceRecord> weekdaysFrom(int firstDay, std::initializer_list<int> days) {
  std::vector<PriceRecord> out;
  float c = 20.0f;
  for (int d : days) {
    out.push_back(rec(jan(d), c, c + 1.0f, c - 1.0f, c - 0.5f, 1000 + d));
    c += 0.5f;
  }
  (void)firstDay;
  return out;
}

}  // namespace

TEST(AppendRecords, StoresWhatPuttingEachRecordStoresOnATableOfCases) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  std::vector<Case> cases;
  cases.push_back({"weekdays with gaps of days and a week", daily, weekdaysFrom(2, {2, 3, 5, 10, 11, 22, 23}), true,
                   {0, 3, 6}});
  {
    // Empty records given (no close), highs and lows left to the close,
    // open interest from the fourth record on.
    std::vector<PriceRecord> r = {rec(jan(2), 10.0f), rec(jan(3), MISSING_VALUE_FLOAT),
                                  rec(jan(4), 12.0f, 13.0f), rec(jan(5), 13.0f, 14.0f, 12.0f, 12.5f, 7, 40),
                                  rec(jan(9), MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT,
                                      MISSING_VALUE_FLOAT, 5),
                                  rec(jan(10), 0.0f, 0.0f, 0.0f, 0.0f, 0, 0), rec(jan(11), 5.0f, 5.0f, 4.0f)};
    cases.push_back({"empty records, closes for highs and lows, open interest later", daily, r, false, {2}});
  }
  cases.push_back({"one row", daily, {rec(jan(4), 5.0f, 6.0f, 4.0f, 4.5f, 10)}, true, {0}});
  cases.push_back({"zero rows", daily, {}, true, {}});
  cases.push_back({"a Saturday refused after records", daily, {rec(jan(4), 1.0f), rec(jan(5), 2.0f),
                                                               rec(jan(6), 3.0f), rec(jan(8), 4.0f)},
                   true, {0, 1}});
  cases.push_back({"the same day twice", daily, {rec(jan(4), 1.0f), rec(jan(4), 2.0f)}, true, {}});
  cases.push_back({"date 0 in the middle", daily, {rec(jan(4), 1.0f), rec(0, 2.0f), rec(jan(8), 3.0f)}, true, {}});
  cases.push_back({"weekly with a gap of three weeks", weekly,
                   {rec(jan(5), 1.0f), rec(jan(12), 2.0f), rec(day(2024, 2, 2), 3.0f)}, true, {2}});
  cases.push_back({"an unknown period decided by the first two", unknownPeriod,
                   {rec(jan(1), 1.0f), rec(jan(2), 2.0f), rec(jan(4), 3.0f), rec(jan(8), 4.0f)}, true, {1}});
  {
    const DateValue t = utc(2024, 1, 5, 10, 0, 0);
    cases.push_back({"ticks, several in one second", ticks,
                     {rec(t, 1.0f), rec(t, 2.0f), rec(t, 3.0f), rec(t + 1, 4.0f), rec(t + 60, MISSING_VALUE_FLOAT),
                      rec(t + 60, 5.0f)},
                     true, {0, 3}});
  }
  {
    // Several blocks of ticks: empty ones, missing and zero highs, open
    // interest from the 1,500th on; and the same after ticks already held.
    std::vector<PriceRecord> r;
    const DateValue t = utc(2024, 1, 5, 10, 0, 0);
    for (int k = 0; k < 2500; ++k) {
      const float c = k % 7 == 0 ? MISSING_VALUE_FLOAT : float(k % 40);
      const float h = k % 5 == 0 ? MISSING_VALUE_FLOAT : (k % 11 == 0 ? 0.0f : c + 1.0f);
      r.push_back(rec(t + DateValue(k / 3), c, h, k % 4 == 0 ? MISSING_VALUE_FLOAT : c - 1.0f, c, k % 9,
                      k >= 1500 ? k % 3 : MISSING_VALUE));
    }
    cases.push_back({"2,500 ticks", ticks, r, true, {0, 1024, 2499}});
    cases.push_back({"2,500 ticks without opens", ticks, r, false, {3}});
    auto heldTicks = [](Security& s) {
      ticks(s);
      for (int k = 0; k < 5; ++k) put(s, rec(utc(2024, 1, 5, 9, 0, k), 1.0f + float(k), 0.0f));
    };
    cases.push_back({"2,500 ticks after ticks held", heldTicks, r, true, {7}});
  }
  cases.push_back({"five-minute bars with a gap under the session", fiveMinuteBars,
                   {rec(eastern(5, 9, 35), 1.0f), rec(eastern(5, 9, 40), 2.0f), rec(eastern(5, 10, 5), 3.0f),
                    rec(eastern(8, 9, 35), 4.0f)},
                   true, {1}});
  cases.push_back({"appended to held records whose empty record is hidden", dailyHoldingRecordsHidden,
                   weekdaysFrom(9, {9, 12, 15}), true, {1}});
  cases.push_back({"empty records suppressed", dailySuppressingEmpty, weekdaysFrom(2, {2, 5, 9, 10}), true, {2}});
  {
    // More than one growth of the columns.
    std::vector<PriceRecord> r;
    Date d(jan(2));
    for (int k = 0; k < 700; ++k) {
      r.push_back(rec(d.value, float(k % 50), float(k % 50) + 1, float(k % 50) - 1, MISSING_VALUE_FLOAT, k));
      d.addTradingDays(k % 7 == 3 ? 2 : 1, MASK_WEEKDAYS, ZONE_NONE);
    }
    cases.push_back({"700 weekdays with a gap each week", daily, r, true, {0, 350, 699}});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security one, bulk;
    c.setUp(one);
    c.setUp(bulk);
    int32_t oneFailure = 0, bulkFailure = 0;
    const int32_t oneStored = putOneByOne(one, c.records, c.withOpens, &oneFailure);
    const int32_t bulkStored = appendAsColumns(bulk, c.records, c.withOpens, &bulkFailure);
    EXPECT_EQ(bulkStored, oneStored);
    EXPECT_EQ(bulkFailure, oneFailure);
    ASSERT_EQ(bulk.recordCount, one.recordCount);
    EXPECT_EQ(bulk.period, one.period);
    ASSERT_EQ(bulk.emptyRecordCount(), one.emptyRecordCount());
    for (int32_t k = 0; k < one.emptyRecordCount(); ++k) {
      EXPECT_EQ(bulk.emptyRecordEntries()[k].index, one.emptyRecordEntries()[k].index);
      EXPECT_EQ(bulk.emptyRecordEntries()[k].date, one.emptyRecordEntries()[k].date);
    }
    sectest::expectSameRecords(bulk, one);
    // The slots above the records read missing, as after any growth.
    for (uint32_t i = uint32_t(bulk.recordCount); i < bulk.capacity(); ++i) {
      ASSERT_EQ(bulk.dateData()[i], MISSING_DATE_VALUE) << i;
      ASSERT_EQ(bulk.closeAt(int32_t(i)), MISSING_VALUE_FLOAT) << i;
      ASSERT_EQ(bulk.volumeAt(int32_t(i)), MISSING_VALUE) << i;
      ASSERT_EQ(bulk.highAt(int32_t(i)), MISSING_VALUE_FLOAT) << i;
    }
    EXPECT_EQ(bulk.endDate().value, one.endDate().value);
    EXPECT_EQ(bulk.endDate().sequence, one.endDate().sequence);
    EXPECT_EQ(bulk.startDate().value, one.startDate().value);
    EXPECT_EQ(bulk.flatRecordCount, one.flatRecordCount);
    EXPECT_EQ(bulk.hasOpenInterestColumn(), one.hasOpenInterestColumn());
    fileFundamentals(one, c.records, c.fundamentalRows, oneStored);
    fileFundamentals(bulk, c.records, c.fundamentalRows, bulkStored);
    EXPECT_EQ(bulk.fundamentalHistoryDateCount(), one.fundamentalHistoryDateCount());
    // The file's bytes: every field, flag and column the price file holds.
    one.expandTo(uint32_t(one.recordCount));
    bulk.expandTo(uint32_t(bulk.recordCount));
    EXPECT_EQ(archiveOf(bulk), archiveOf(one));
  }
}

TEST(AppendRecords, RunsAppendedOneAfterAnotherJoinAcrossTheirBorder) {
  // A gap between the last record of one run and the first of the next is
  // filled as within a run.
  Security one, bulk;
  daily(one);
  daily(bulk);
  const std::vector<PriceRecord> records = weekdaysFrom(2, {2, 3, 4, 9, 10, 12, 17});
  int32_t failure = 0;
  putOneByOne(one, records, true, &failure);
  const std::vector<PriceRecord> head(records.begin(), records.begin() + 3), tail(records.begin() + 3, records.end());
  EXPECT_EQ(appendAsColumns(bulk, head, true, &failure), 3);
  EXPECT_EQ(appendAsColumns(bulk, tail, true, &failure), 4);
  EXPECT_EQ(failure, 0);
  ASSERT_EQ(bulk.recordCount, one.recordCount);
  EXPECT_EQ(bulk.emptyRecordCount(), one.emptyRecordCount());
  for (int32_t i = 0; i < one.recordCount; ++i) EXPECT_EQ(bulk.closeAt(i), one.closeAt(i)) << i;
}

TEST(AppendRecords, AnOpenInterestColumnMadeByTheFirstRunHasTheRoomReservedForTheRest) {
  // Made by the first run's values, the column gets the room the others
  // have and is not moved while later runs fill it.
  Security s;
  ticks(s);
  constexpr int32_t kRun = 4096, kRuns = 5;
  ASSERT_TRUE(s.reserveRecords(uint32_t(kRun * kRuns)));
  const DateValue start = eastern(2, 9, 30);
  std::vector<DateValue> dates(kRun);
  std::vector<float> closes(kRun);
  std::vector<int32_t> interests(kRun);
  const int32_t* column = nullptr;
  for (int32_t run = 0; run < kRuns; ++run) {
    for (int32_t i = 0; i < kRun; ++i) {
      const int32_t record = run * kRun + i;
      dates[size_t(i)] = start + DateValue(record);
      closes[size_t(i)] = 10.0f + float(record % 50);
      interests[size_t(i)] = record % 300 == 0 ? MISSING_VALUE : record;
    }
    RecordColumns c;
    c.dates = dates.data();
    c.closes = closes.data();
    c.openInterests = interests.data();
    int32_t failure = 0;
    ASSERT_EQ(s.appendRecords(c, kRun, &failure), kRun);
    ASSERT_EQ(failure, 0);
    ASSERT_NE(s.openInterestData(), nullptr);
    if (run == 0) column = s.openInterestData();
    EXPECT_EQ(s.openInterestData(), column) << "run " << run;
  }
  ASSERT_EQ(s.recordCount, kRun * kRuns);
  for (int32_t record : {1, kRun, kRun * kRuns - 1}) EXPECT_EQ(s.openInterestData()[record], record);
  EXPECT_EQ(s.openInterestData()[300], MISSING_VALUE);
}

TEST(ExchangeRecords, EachSecurityTakesTheOthersRecordsAndHistoryAndKeepsItsOwnIdentity) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  // Daily records with an empty record and a fundamental history, against
  // ticks, whose opens, highs and lows are their closes.
  Security a, b, aAlone, bAlone;
  for (Security* s : {&a, &aAlone}) {
    fillDaily(*s, 6);
    put(*s, rec(weekday(8), 50.0f));  // two empty weekdays before it
    const Date at(weekday(2));
    s->putFundamentalAt(&at, "EPS", 2.5f, "Earnings");
  }
  for (Security* s : {&b, &bAlone}) {
    ticks(*s);
    const DateValue t = utc(2024, 1, 5, 10, 0, 0);
    for (int k = 0; k < 4; ++k) put(*s, rec(t + DateValue(k / 2), 10.0f + float(k)));
  }
  a.putFundamental("BETA", 1.25f, "Beta");
  a.exchangeRecords(b);
  // a holds the ticks, under its own name and current fundamentals.
  EXPECT_EQ(a.symbol.str(), "IBM");
  ASSERT_EQ(a.recordCount, 4);
  EXPECT_TRUE(a.opensAreCloses());
  EXPECT_EQ(a.openAt(3), 13.0f);
  EXPECT_EQ(a.highAt(2), 12.0f);
  EXPECT_EQ(a.period, PERIOD_INTRADAY);
  EXPECT_EQ(a.fundamentalHistoryFieldCount(), 0);
  float beta = 0.0f;
  EXPECT_EQ(a.getFundamental("BETA", &beta, nullptr), 1);
  EXPECT_EQ(beta, 1.25f);
  EXPECT_EQ(a.endDate().sequence, 1);
  // b holds the daily records with their empty records and history.
  EXPECT_EQ(b.symbol.str(), "TCK");
  ASSERT_EQ(b.recordCount, 9);
  EXPECT_FALSE(b.opensAreCloses());
  EXPECT_EQ(b.openAt(0), 99.5f);
  EXPECT_EQ(b.emptyRecordCount(), 2);
  EXPECT_EQ(b.fundamentalHistoryFieldCount(), 1);
  EXPECT_EQ(b.hasFundamental("BETA"), 0);
  // Given back, each is what it was: the file's bytes agree.
  a.exchangeRecords(b);
  EXPECT_EQ(archiveOf(b), archiveOf(bAlone));
  aAlone.putFundamental("BETA", 1.25f, "Beta");
  EXPECT_EQ(archiveOf(a), archiveOf(aAlone));
  // Growing after the exchange writes into the columns now held.
  put(a, rec(weekday(9), 60.0f));
  EXPECT_EQ(a.closeAt(a.recordCount - 1), 60.0f);
  EXPECT_EQ(aAlone.recordCount + 1, a.recordCount);
}
