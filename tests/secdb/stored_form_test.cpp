// A security held in a converted period still writes, and turns intraday
// from, its stored records: the price file and its short form, the local
// part of a data-CD security, and the held form afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/varchiver.h"
#include "secdb/pricefile_util.h"

using namespace sectest;

namespace {

// The records and what describes them, as a file must give them back.
struct Records {
  int16_t period = 0;
  std::vector<DateValue> dates;
  std::vector<float> closes, highs;
  std::vector<int32_t> volumes;
  std::vector<std::pair<int32_t, DateValue>> empties;
  DateValue start = 0, end = 0;

  static Records of(const Security& s, bool datesOnly = false) {
    Records r;
    r.period = s.storedPeriod;
    for (int32_t i = 0; i < s.recordCount; ++i) {
      r.dates.push_back(s.dateAt(i));
      if (datesOnly) continue;
      r.closes.push_back(s.closeAt(i));
      r.highs.push_back(s.highAt(i));
      r.volumes.push_back(s.volumeAt(i));
    }
    for (int32_t k = 0; k < s.emptyRecordCount(); ++k)
      r.empties.emplace_back(s.emptyRecordEntries()[k].index, s.emptyRecordEntries()[k].date);
    r.start = s.startDate().value;
    r.end = s.endDate().value;
    return r;
  }
  bool operator==(const Records&) const = default;
};

class StoredForm : public SecDbTest {
 protected:
  // 30 weekdays from January 2nd with a day without data (the 17th), an
  // EPS history and current fundamentals.
  void daily(Security& s) {
    fillDaily(s, 30);
    const int32_t i = s.indexOfDate(Date(jan(17)));
    ASSERT_GE(i, 0);
    s.setCloseAt(i, MISSING_VALUE_FLOAT);
    s.rebuildEmptyRecordTable();
    ASSERT_EQ(s.emptyRecordCount(), 1);
    const Date eps(jan(12));
    s.putFundamentalAt(&eps, "EPS", 1.25f, "Earnings");
    s.putFundamental("SHARES", 900.0f, "Shares");
    s.setFundamentalsDate(jan(19));
  }
};

TEST_F(StoredForm, AConvertedSecurityIsWrittenWithItsStoredRecordsAndStaysConverted) {
  struct Case {
    const char* what;
    PeriodCode to;
    int16_t storeForm;
    bool toFile;
  };
  const Case cases[] = {
      {"weekly, saved to its price file", PERIOD_WEEKLY, 4, true},
      {"monthly, archived", PERIOD_MONTHLY, 4, false},
      {"weekly, the short form", PERIOD_WEEKLY, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    daily(s);
    const bool datesOnly = c.storeForm == 2;
    const Records stored = Records::of(s, datesOnly);
    const DateValue historyDate = s.fundamentalHistoryDate.value, currentDate = s.fundamentalsDate();
    ASSERT_NE(s.convertPeriod(c.to, 1), 0);
    const Records held = Records::of(s);

    Security back;
    if (c.toFile) {
      s.filePath = data("ibm0001.SEC");
      SecurityList list(dataDir.c_str(), FORMAT_OWN);
      ASSERT_EQ(s.save(&list), 0);
      // The entry describes the stored records too.
      const SecurityListItem* entry = list.itemOfFile(s.fullPath().c_str());
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->recordCount, stored.dates.size());
      EXPECT_EQ(packed(entry->endDate), stored.end);
      EXPECT_EQ(entry->period, MASK_WEEKDAYS);
      Security opened(s.filePath.gets(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
      ASSERT_EQ(opened.isLoaded, 1);
      EXPECT_TRUE(Records::of(opened) == stored);
      EXPECT_EQ(opened.fundamentalHistoryDate.value, historyDate);
      EXPECT_EQ(opened.fundamentalsDate(), currentDate);
    } else {
      s.storeForm = c.storeForm;
      const std::vector<uint8_t> bytes = archiveOf(s);
      s.storeForm = 4;
      ASSERT_TRUE(readArchive(back, bytes));
      EXPECT_TRUE(Records::of(back, datesOnly) == stored);
    }
    // The user still sees the converted bars.
    EXPECT_EQ(s.period, c.to);
    EXPECT_TRUE(s.holdsConvertedForm());
    EXPECT_TRUE(Records::of(s) == held);
  }
}

TEST_F(StoredForm, TheLocalPartOfAConvertedCdSecurityHoldsItsStoredDays) {
  Security s;
  fillDaily(s, 10);  // Jan 2 .. Jan 15
  s.cdPath = "i\\ibm00C1.SEC";
  s.loadedEndDate = Date(jan(10));
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  const Records held = Records::of(s);

  VArchiver out;
  out.openMemoryWrite();
  s.putLocalPartTo(out);
  ASSERT_TRUE(out.close()) << out.errorMessage();
  Security part;
  part.ignoreCd = 1;
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  part.getFrom(in);
  ASSERT_EQ(secdb::readCompleted(), 1);
  EXPECT_EQ(part.storedPeriod, MASK_WEEKDAYS);
  ASSERT_EQ(part.recordCount, 3);  // the days after the CD's last one
  EXPECT_EQ(part.dateAt(0), jan(11));
  EXPECT_EQ(part.dateAt(2), jan(15));
  EXPECT_EQ(part.closeAt(2), 109.0f);
  EXPECT_EQ(s.period, PERIOD_WEEKLY);
  EXPECT_TRUE(Records::of(s) == held);
}

TEST_F(StoredForm, TurningAConvertedSecurityIntradayLeavesNoStoredRecordsBehind) {
  Security s;
  daily(s);
  const DateValue historyDate = s.fundamentalHistoryDate.value, currentDate = s.fundamentalsDate();
  ASSERT_NE(s.convertPeriod(PERIOD_MONTHLY, 1), 0);
  s.setIntraday(-5, 0);
  EXPECT_FALSE(s.holdsConvertedForm());
  EXPECT_EQ(s.period, PERIOD_INTRADAY);
  EXPECT_EQ(s.storedBarLength, -5);
  EXPECT_EQ(s.recordCount, 1);  // the opening record
  // The dates of the stored form, not those the monthly bars were built with.
  EXPECT_EQ(s.fundamentalHistoryDate.value, historyDate);
  EXPECT_EQ(s.fundamentalsDate(), currentDate);
}

TEST_F(StoredForm, TheHeldFormKeepsItsEmptyRecordsHiddenThroughTheStoredForm) {
  Security s;
  fillDaily(s, 4);  // January 2nd to 5th
  put(s, rec(jan(22), 120.0f));
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  ASSERT_EQ(s.recordCount, 4);  // two weeks without data between
  ASSERT_EQ(s.emptyRecordCount(), 2);
  s.showEmptyRecs(0);
  const Records hidden = Records::of(s);
  ASSERT_EQ(hidden.dates.size(), 2u);
  {
    Security::StoredFormScope scope(s);
    EXPECT_EQ(s.period, MASK_WEEKDAYS);
  }
  EXPECT_EQ(s.showEmpty, 0);
  EXPECT_TRUE(Records::of(s) == hidden);
}

}  // namespace
