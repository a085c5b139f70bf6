// Period conversion in place: the exact way back to the stored records,
// which conversions are refused, how bars are built and dated, and what
// a conversion keeps (components, the stored form for a while).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstream.h"
#include "rt/cache/seccache.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"
#include "secdb/secdb_util.h"

using namespace sectest;

namespace {

// Everything a round trip must give back.
struct Stored {
  std::vector<DateValue> dates;
  std::vector<int32_t> volumes, openInterests;
  std::vector<float> closes, opens, highs, lows;
  // Index and date of each empty record, so a round trip that puts an empty record back at the
  // wrong place fails even when the count agrees.
  std::vector<std::pair<int32_t, DateValue>> empties;
  int32_t count = 0;
  DateValue start = 0, end = 0;
  // In the order high, low, open, close, volume, open interest, as of() fills them.
  int16_t flags[6] = {};
  int32_t flat = 0;
  // In order: whether an open interest column exists, then whether opens, highs and lows are the
  // closes. The value vectors cannot show this, because a price without a column of its own reads
  // as the close.
  bool layout[4] = {};

  // Reads through the accessors rather than the raw columns, so the snapshot holds what a caller
  // would see. Period and bar length are not part of it; tests that care about them compare them
  // separately.
  static Stored of(const Security& s) {
    Stored r;
    r.count = s.recordCount;
    for (int32_t i = 0; i < s.recordCount; ++i) {
      r.dates.push_back(s.dateAt(i));
      r.volumes.push_back(s.volumeAt(i));
      r.openInterests.push_back(s.openIntAt(i));
      r.closes.push_back(s.closeAt(i));
      r.opens.push_back(s.openAt(i));
      r.highs.push_back(s.highAt(i));
      r.lows.push_back(s.lowAt(i));
    }
    for (int32_t k = 0; k < s.emptyRecordCount(); ++k)
      r.empties.emplace_back(s.emptyRecordEntries()[k].index, s.emptyRecordEntries()[k].date);
    r.start = s.startDate().value;
    r.end = s.endDate().value;
    const int16_t f[6] = {s.hasHigh, s.hasLow, s.hasOpen, s.hasClose, s.hasVolume, s.hasOpenInterest};
    std::copy(f, f + 6, r.flags);
    r.flat = s.flatRecordCount;
    r.layout[0] = s.hasOpenInterestColumn();
    r.layout[1] = s.opensAreCloses();
    r.layout[2] = s.highsAreCloses();
    r.layout[3] = s.lowsAreCloses();
    return r;
  }
  // Prices are compared exactly, with no tolerance, since the way back must restore the stored
  // values and not recompute them. The plain arrays need std::equal because == would compare their
  // addresses.
  bool operator==(const Stored& o) const {
    return dates == o.dates && volumes == o.volumes && openInterests == o.openInterests && closes == o.closes &&
           opens == o.opens && highs == o.highs && lows == o.lows && empties == o.empties && count == o.count &&
           start == o.start && end == o.end && std::equal(flags, flags + 6, o.flags) && flat == o.flat &&
           std::equal(layout, layout + 4, o.layout);
  }
};

// Weekdays of January to March 2024 with a few days without data (empty
// records come in for them) and open interest from February on.
void quarter(Security& s) {
  makeDaily(s);
  s.symbol = "QTR";
  Date d{jan(2)};
  int k = 0;
  // The end is exclusive, so the last record is Thursday, March 28. From January 2 that touches 13
  // calendar weeks and 3 months, the counts the tests expect.
  while (d.value < day(2024, 3, 29)) {
    const int month = d.month(ZONE_OWN), dom = d.day(ZONE_OWN);
    // A Friday, a Monday and a Thursday, so gaps fall at the end, the start and the middle of a
    // week.
    const bool skipped = (month == 1 && dom == 12) || (month == 2 && dom == 19) || (month == 3 && dom == 14);
    if (!skipped) {
      const float c = 50.0f + float(k % 17);
      // The open interest starts part-way: February 1 is k = 22 and gets 1022, while the January
      // records stay missing. A round trip therefore has to keep both kinds in one column.
      put(s, rec(d.value, c, c + 2, c - 1, c - 0.5f, 100 + k, month >= 2 ? 1000 + k : MISSING_VALUE));
    }
    d.addTradingDays(1, MASK_WEEKDAYS, ZONE_OWN);
    // Counts skipped days too, so a record's values depend on its weekday position and not on how
    // many records were put.
    ++k;
  }
}

// An empty intraday security of a bar length under the regular session.
void intraday(Security& s, int32_t bars) {
  // A positive bar length counts ticks and a negative one minutes: 10 means 10-tick bars, -5 means
  // 5-minute bars.
  s.setIntraday(bars, 0);
  s.clearData();
  const SESSION_INFO info = regularSession();
  auto* session = new CSessionInfo(&info);
  s.setSessHolInfo(session, nullptr, 0);
  // The order matters: the session is handed to the security while this function still holds it,
  // and only then is that hold given up.
  releaseSessionInfo(session);
}

// Takes wall-clock time in the Eastern zone, the zone of the regular session, always in 2024.
DateValue eastern(int mo, int d, int h, int mi, int sec = 0) {
  return dateValueFromFields(mo, d, 2024, h, mi, sec, ZONE_EASTERN);
}

// The inverse of eastern() as text without the year, so a wrong bar date shows up readably in a
// failure.
std::string easternText(DateValue v) {
  Date d{dateValueFromJulian(v)};
  int mo, dd, y, h, mi, sec;
  d.getDateTime(mo, dd, y, h, mi, sec, ZONE_EASTERN);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d:%02d", mo, dd, h, mi, sec);
  return buf;
}

}  // namespace

// ---- the way back --------------------------------------------------------------------------------

TEST(PeriodConversion, DailyToWeeklyToMonthlyAndBackGivesTheStoredRecordsExactly) {
  Security s;
  quarter(s);
  // Without empty records in the source the comparison at the end would prove nothing about them.
  ASSERT_GT(s.emptyRecordCount(), 0);
  const Stored before = Stored::of(s);

  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  EXPECT_EQ(s.period, PERIOD_WEEKLY);
  EXPECT_TRUE(s.holdsConvertedForm());
  EXPECT_EQ(s.recordCount, 13);
  // Starts from the weekly form, yet the last step must still reach the daily records, so the
  // stored form has to survive two conversions in a row.
  ASSERT_NE(s.convertPeriod(PERIOD_MONTHLY, 1), 0);
  EXPECT_EQ(s.period, PERIOD_MONTHLY);
  EXPECT_EQ(s.recordCount, 3);
  ASSERT_NE(s.convertPeriod(MASK_WEEKDAYS, 1), 0);

  EXPECT_EQ(s.period, MASK_WEEKDAYS);
  EXPECT_EQ(s.barLength, 1);
  EXPECT_FALSE(s.holdsConvertedForm());
  EXPECT_TRUE(Stored::of(s) == before);
}

TEST(PeriodConversion, TheWayBackPutsTheEmptyRecordsBackIn) {
  Security s;
  quarter(s);
  // Taken before the empty records are hidden, because the way back is expected to show them again
  // and not to restore the hidden state.
  const Stored shown = Stored::of(s);
  s.showEmptyRecs(0);
  ASSERT_LT(s.recordCount, shown.count);
  ASSERT_NE(s.convertPeriod(PERIOD_YEARLY, 1), 0);
  EXPECT_EQ(s.recordCount, 1);
  ASSERT_NE(s.convertPeriod(MASK_WEEKDAYS, 1), 0);
  EXPECT_EQ(s.showEmpty, 1);
  EXPECT_TRUE(Stored::of(s) == shown);
}

TEST(PeriodConversion, RefusalsLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    int16_t stored;
    int32_t storedBars;
    PeriodCode to;
    int32_t bars;
  };
  // The routes that other tests show open are daily to weekly, monthly or yearly, single ticks to
  // minutes, and tick bars to a multiple of their count. These cases sit just outside them: 25 is
  // no multiple of 10, 5 is smaller than 10, and stored minute bars convert to nothing here.
  const Case cases[] = {
      {"daily to another daily mask", MASK_WEEKDAYS, 1, MASK_EVERY_DAY, 1},
      {"daily to intraday", MASK_WEEKDAYS, 1, PERIOD_INTRADAY, -5},
      {"daily to weekly bars of 5", MASK_WEEKDAYS, 1, PERIOD_WEEKLY, 5},
      {"weekly to daily", PERIOD_WEEKLY, 1, MASK_WEEKDAYS, 1},
      {"weekly to an unknown period", PERIOD_WEEKLY, 1, 'Q', 1},
      {"an unknown period", PERIOD_UNKNOWN, 1, PERIOD_WEEKLY, 1},
      {"ticks to daily", PERIOD_INTRADAY, 1, MASK_WEEKDAYS, 1},
      {"ticks to weekly", PERIOD_INTRADAY, 1, PERIOD_WEEKLY, 1},
      {"ticks to bars of 0", PERIOD_INTRADAY, 1, PERIOD_INTRADAY, 0},
      {"ticks to ticks", PERIOD_INTRADAY, 1, PERIOD_INTRADAY, 1},
      {"10-tick bars to 25", PERIOD_INTRADAY, 10, PERIOD_INTRADAY, 25},
      {"10-tick bars to 5", PERIOD_INTRADAY, 10, PERIOD_INTRADAY, 5},
      {"10-tick bars to minutes", PERIOD_INTRADAY, 10, PERIOD_INTRADAY, -5},
      {"1-minute bars to 5 minutes", PERIOD_INTRADAY, -1, PERIOD_INTRADAY, -5},
      {"1-minute bars to 1 minute", PERIOD_INTRADAY, -1, PERIOD_INTRADAY, -1},
      {"1-minute bars to ticks", PERIOD_INTRADAY, -1, PERIOD_INTRADAY, 2},
      {"1-minute bars to daily", PERIOD_INTRADAY, -1, MASK_WEEKDAYS, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    if (c.stored == PERIOD_INTRADAY) {
      intraday(s, c.storedBars);
      for (int k = 0; k < 4; ++k) put(s, rec(eastern(1, 2, 10, k), 10.0f + k, 11.0f + k, 9.0f + k, 10.0f, 5));
    } else {
      s.storedPeriod = s.period = c.stored;
      put(s, rec(jan(5), 10.0f));
      put(s, rec(jan(12), 11.0f));
      s.storedPeriod = s.period = c.stored;  // as the file says, whatever the gap suggested
    }
    const Stored before = Stored::of(s);
    // Kept apart because the snapshot does not include period and bar length.
    const int16_t period = s.period;
    const int32_t bars = s.barLength;
    EXPECT_EQ(s.convertPeriod(c.to, c.bars), 0);
    EXPECT_EQ(s.period, period);
    EXPECT_EQ(s.barLength, bars);
    EXPECT_FALSE(s.holdsConvertedForm());
    EXPECT_TRUE(Stored::of(s) == before);
  }
}

TEST(PeriodConversion, ASharedSecurityIsNotConvertedUnderItsOtherHolder) {
  Security s;
  quarter(s);
  // Stands in for a second holder; the count alone decides the refusal.
  s.useCount = 2;
  EXPECT_EQ(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  EXPECT_EQ(s.period, MASK_WEEKDAYS);
  // Converted while it had one holder, it may always go back.
  s.useCount = 1;
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  s.useCount = 2;
  EXPECT_EQ(s.convertPeriod(PERIOD_MONTHLY, 1), 0);
  EXPECT_EQ(s.period, PERIOD_WEEKLY);
  EXPECT_NE(s.convertPeriod(MASK_WEEKDAYS, 1), 0);
  EXPECT_EQ(s.period, MASK_WEEKDAYS);
}

// ---- the bars ------------------------------------------------------------------------------------

TEST(PeriodConversion, WeeklyBarsAreDatedAtTheWeeksLastTradingDayMonthlyByTheirLastRecord) {
  Security s;
  makeDaily(s);
  // Mon 8 .. Thu 11 January, Friday 12 without data, Mon 15 .. Tue 16 (the
  // last week, still running), then February 26 .. Thursday February 29.
  int k = 0;
  // Closes run from 20 to 25 and open interest from 10 to 15, so each expected value below points
  // to one day.
  for (int d : {8, 9, 10, 11, 15, 16}) {
    const float c = 20.0f + float(k);
    put(s, rec(jan(d), c, c + 5, c - 5, c - 1, 1000, 10 + k));
    ++k;
  }
  // Index 4 lies between Thursday the 11th (index 3) and Monday the 15th, so six puts give seven
  // records.
  ASSERT_EQ(s.closeAt(4), MISSING_VALUE_FLOAT);  // Friday the 12th came in empty
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_EQ(text(s.dateAt(0)), text(jan(12)));
  EXPECT_EQ(text(s.dateAt(1)), text(jan(19)));  // after its last record
  // Monday's open, 20 - 1.
  EXPECT_EQ(s.openAt(0), 19.0f);                // the first open
  // Thursday's close (k = 3), since the empty Friday dates the bar but must not supply its close.
  EXPECT_EQ(s.closeAt(0), 23.0f);               // the last close
  EXPECT_EQ(s.highAt(0), 28.0f);
  EXPECT_EQ(s.lowAt(0), 15.0f);
  EXPECT_EQ(s.volumeAt(0), 4000);
  EXPECT_EQ(s.openIntAt(0), 13);  // a level: the week's last, not a sum
  EXPECT_EQ(s.openIntAt(1), 15);
  // The start date moves from the first record, January 8, to the date of the first bar.
  EXPECT_EQ(s.startDate().value, jan(12));

  Security m;
  makeDaily(m);
  for (int d : {26, 27, 28, 29}) put(m, rec(day(2024, 2, d), 30.0f + d));
  for (int d : {1, 4, 5}) put(m, rec(day(2024, 3, d), 40.0f + d));
  ASSERT_NE(m.convertPeriod(PERIOD_MONTHLY, 1), 0);
  ASSERT_EQ(m.recordCount, 2);
  EXPECT_EQ(text(m.dateAt(0)), text(day(2024, 2, 29)));
  // The last record's own date, not the end of March.
  EXPECT_EQ(text(m.dateAt(1)), text(day(2024, 3, 5)));
  EXPECT_EQ(m.closeAt(1), 45.0f);
}

TEST(PeriodConversion, VolumesAddUpToTheCapAndEmptyFieldsStayMissing) {
  Security s;
  makeDaily(s);
  put(s, rec(jan(8), 10.0f, 11.0f, 9.0f, 10.0f, 2000000000));
  put(s, rec(jan(9), 10.0f, 11.0f, 9.0f, 10.0f, 2000000000));
  put(s, rec(jan(10), 10.0f, 11.0f, 9.0f, 10.0f, 5));
  put(s, rec(jan(15), 12.0f, 13.0f, 11.0f, MISSING_VALUE_FLOAT, 0));
  put(s, rec(jan(16), 12.0f, 13.0f, 11.0f, MISSING_VALUE_FLOAT, MISSING_VALUE));
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  ASSERT_EQ(s.recordCount, 2);
  // The true sum is 4000000005, beyond a 32-bit signed integer. It stops at the largest value, and
  // the third day's 5 must not push it past that.
  EXPECT_EQ(s.volumeAt(0), 2147483647);
  // A zero and a missing volume together give missing, not zero.
  EXPECT_EQ(s.volumeAt(1), MISSING_VALUE);
  // Neither day has an open, and the close of 12 must not take its place.
  EXPECT_EQ(s.openAt(1), MISSING_VALUE_FLOAT);
  EXPECT_FALSE(s.hasOpenInterestColumn());
}

TEST(PeriodConversion, NegativePricesKeepTheirHighsAndLows) {
  Security s;
  makeDaily(s);
  put(s, rec(jan(8), -4.0f, -3.0f, -6.0f, -5.0f, 1));
  put(s, rec(jan(9), -2.0f, -1.5f, -4.5f, -3.5f, 1));
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  // A high that started from zero would wrongly stay at zero here, as all prices are below it.
  EXPECT_EQ(s.highAt(0), -1.5f);
  EXPECT_EQ(s.lowAt(0), -6.0f);
  EXPECT_EQ(s.openAt(0), -5.0f);
  EXPECT_EQ(s.closeAt(0), -2.0f);
}

TEST(PeriodConversion, TicksMakeMinuteBarsDatedAtTheirLastSecondAndRunOnToTheBarOfNow) {
  Security s;
  intraday(s, 1);
  struct Tick {
    int h, mi, sec;
    float price;
    int32_t volume;
  };
  // Placed around the bar edges: 9:44:59 still belongs to the bar that began at 9:40, while
  // 9:45:00 opens the next one.
  const Tick ticks[] = {{9, 31, 0, 10.0f, 100}, {9, 33, 30, 10.5f, 200}, {9, 41, 0, 9.5f, 50},
                        {9, 44, 59, 11.0f, 10}, {9, 45, 0, 11.5f, 1}};
  for (const Tick& t : ticks) put(s, rec(eastern(1, 2, t.h, t.mi, t.sec), t.price, MISSING_VALUE_FLOAT,
                                         MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT, t.volume));
  const Stored before = Stored::of(s);

  // Passing the time in fixes the number of trailing bars; 10:07:30 lies in the bar that ends at
  // 10:09:59.
  const Date now{eastern(1, 2, 10, 7, 30)};
  ASSERT_NE(s.convertPeriodAt(PERIOD_INTRADAY, -5, now), 0);
  EXPECT_EQ(s.barLength, -5);
  // A single tick has one price, but a bar of several ticks needs an open apart from its close.
  EXPECT_FALSE(s.opensAreCloses());
  std::vector<std::string> dates;
  for (int32_t i = 0; i < s.recordCount; ++i) dates.push_back(easternText(s.dateAt(i)));
  const std::vector<std::string> expected = {"01-02 09:34:59", "01-02 09:39:59", "01-02 09:44:59",
                                             "01-02 09:49:59", "01-02 09:54:59", "01-02 09:59:59",
                                             "01-02 10:04:59", "01-02 10:09:59"};
  EXPECT_EQ(dates, expected);
  EXPECT_EQ(s.openAt(0), 10.0f);
  EXPECT_EQ(s.closeAt(0), 10.5f);
  EXPECT_EQ(s.highAt(0), 10.5f);
  EXPECT_EQ(s.lowAt(0), 10.0f);
  EXPECT_EQ(s.volumeAt(0), 300);
  EXPECT_EQ(s.closeAt(1), MISSING_VALUE_FLOAT);  // no tick from 9:35 to 9:40
  EXPECT_EQ(s.openAt(2), 9.5f);
  EXPECT_EQ(s.closeAt(2), 11.0f);
  EXPECT_EQ(s.closeAt(3), 11.5f);
  // Empty bars follow up to the bar that holds now, none past it.
  for (int32_t i = 4; i < s.recordCount; ++i) EXPECT_EQ(s.closeAt(i), MISSING_VALUE_FLOAT);
  // The bar from 9:35 and the four that follow the last tick.
  EXPECT_EQ(s.emptyRecordCount(), 5);

  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, 1), 0);
  EXPECT_FALSE(s.holdsConvertedForm());
  EXPECT_TRUE(Stored::of(s) == before);
}

TEST(PeriodConversion, MinuteBarsFromTicksRunOnToTheLiveClockThroughTheStoredFormForAWhile) {
  // The run time's wall clock at 10:07:30 on January 2nd.
  const uint32_t unix = eastern(1, 2, 10, 7, 30) - FIRST_SECONDS_VALUE - 2208988800u;
  // The clock is shared by the whole process, so it is set back at the end of the test; otherwise
  // later tests would run at this fixed time.
  RTSecCache::SecCache::setWallClock([unix] { return unix; });
  Security s;
  intraday(s, 1);
  for (int mi : {31, 41}) put(s, rec(eastern(1, 2, 9, mi), 10.0f, MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT,
                                     MISSING_VALUE_FLOAT, 5));
  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, -5), 0);
  auto lastBar = [&] { return s.recordCount > 0 ? easternText(s.dateAt(s.recordCount - 1)) : std::string(); };
  EXPECT_EQ(lastBar(), "01-02 10:09:59");
  EXPECT_EQ(s.recordCount, 8);
  {
    Security::StoredFormScope scope(s);
    put(s, rec(eastern(1, 2, 10, 1), 11.0f, MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT, MISSING_VALUE_FLOAT, 5));
  }
  // Built again on the same clock, not on the machine's present.
  EXPECT_EQ(lastBar(), "01-02 10:09:59");
  EXPECT_EQ(s.recordCount, 8);
  // The tick of 10:01 put inside the scope, now in the bar from 10:00 to 10:04:59.
  EXPECT_EQ(s.closeAt(6), 11.0f);
  RTSecCache::SecCache::setWallClock(nullptr);
}

TEST(PeriodConversion, TickBarsThatDivideAreCombinedByCount) {
  Security s;
  intraday(s, 10);
  for (int k = 0; k < 7; ++k) {
    const float c = 10.0f + float(k);
    put(s, rec(eastern(1, 2, 10, k), c, c + 1, c - 1, c - 0.5f, 100 + k));
  }
  const Stored before = Stored::of(s);
  // 30 / 10 = 3 stored records to a bar, so seven records give bars of 3, 3 and 1.
  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, 30), 0);
  ASSERT_EQ(s.recordCount, 3);
  EXPECT_EQ(s.dateAt(0), eastern(1, 2, 10, 2));
  EXPECT_EQ(s.openAt(0), 9.5f);
  EXPECT_EQ(s.closeAt(0), 12.0f);
  // 100 + 101 + 102.
  EXPECT_EQ(s.volumeAt(0), 303);
  EXPECT_EQ(s.dateAt(2), eastern(1, 2, 10, 6));
  EXPECT_EQ(s.volumeAt(2), 106);
  // From one converted form to another: again from the stored records.
  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, 20), 0);
  // Pairs this time, with the seventh record alone. Bars of 30 could not be split into 20s, so
  // this result is only possible from the stored records.
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_EQ(s.volumeAt(0), 201);
  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, 10), 0);
  EXPECT_TRUE(Stored::of(s) == before);
}

// ---- what a conversion keeps ------------------------------------------------------------------

TEST(PeriodConversion, ACompositeKeepsItsComponentTable) {
  Security s;
  quarter(s);
  s.isComposite = 1;
  SecurityComponent c;
  // The slots are path, symbol, name and reference, in that order; the accessors checked below
  // read them by position.
  c.objects[0] = new VPathString("/data/a0001.SEC");
  c.objects[1] = new VString("A");
  c.objects[2] = new VString("Alpha");
  c.objects[3] = new VStream("0 /data/a0001.SEC");
  c.weight = 2.0f;
  s.components.push_back(c);

  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  ASSERT_EQ(s.componentCount(), 1);
  EXPECT_STREQ(s.componentSymbol(0), "A");
  EXPECT_STREQ(s.componentReference(0), "0 /data/a0001.SEC");
  EXPECT_EQ(s.componentWeight(0), 2.0f);
  ASSERT_NE(s.convertPeriod(MASK_WEEKDAYS, 1), 0);
  EXPECT_EQ(s.componentCount(), 1);
  EXPECT_STREQ(s.componentName(0), "Alpha");
}

TEST(PeriodConversion, TheStoredFormForAWhile) {
  Security s;
  quarter(s);
  const Stored daily = Stored::of(s);
  {
    // On a security that is not converted the scope has nothing to undo and reports so.
    Security::StoredFormScope scope(s);
    EXPECT_FALSE(scope.converted());
  }
  ASSERT_NE(s.convertPeriod(PERIOD_MONTHLY, 1), 0);
  const Stored monthly = Stored::of(s);
  {
    Security::StoredFormScope scope(s);
    EXPECT_TRUE(scope.converted());
    EXPECT_TRUE(scope.ok());
    EXPECT_EQ(s.period, MASK_WEEKDAYS);
    EXPECT_TRUE(Stored::of(s) == daily);
    // A record that comes in meanwhile is in the monthly bars afterwards.
    put(s, rec(day(2024, 4, 1), 99.0f, 99.0f, 99.0f, 99.0f, 7));
  }
  // Leaving the block ended the scope, which built the monthly bars again.
  EXPECT_EQ(s.period, PERIOD_MONTHLY);
  ASSERT_EQ(s.recordCount, monthly.count + 1);
  EXPECT_EQ(s.closeAt(monthly.count), 99.0f);
  // April 1 opens a bar of its own, so March's volume must not change.
  EXPECT_EQ(s.volumeAt(monthly.count - 1), monthly.volumes.back());
}
