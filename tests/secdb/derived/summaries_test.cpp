// A security's summaries and derived queries, its index entry, the local
// part of a data-CD security and the short form written into another
// directory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "secdb/list/securitylist.h"
#include "tests/secdb/pricefile_util.h"

using namespace sectest;
namespace fs = std::filesystem;

namespace {

// The tests here compare what a security derives from its records (last close, net change, highs
// and lows, its index entry, the local part of a CD security, the short form) with values worked
// out by hand. Records are filed on consecutive weekdays from weekday(0), January 2, 2024, and a
// price of M marks one that is missing. The entry tests fill a list item from the security, and
// the local part is written to memory and read into a fresh security. The short form goes through
// real files in a temporary directory.
constexpr float M = MISSING_VALUE_FLOAT;

class Summaries : public SecDbTest {};

// A live daily security whose real-time part answers as the data server
// would (0: no answer).
class LiveSecurity : public Security {
 public:
  // The two server values are set directly in the fields, so computeSummaries sees an answer
  // without any connection. The security gets no records here; a test that wants the fallback to
  // records adds them itself.
  LiveSecurity(float last, float previous) {
    m_lastTrade = last;
    m_prevClose = previous;
    makeDaily(*this);
    loadFlags = LOAD_RT_HISTORY | LOAD_RT_LIVE;
  }
};

// Files one record per value on consecutive weekdays, so the position in the list is the record
// index. A value of M makes a record that has a date but no close. The security is returned so
// that a call on it can follow directly.
Security& closes(Security& s, std::initializer_list<float> values) {
  makeDaily(s);
  int k = 0;
  for (float c : values) put(s, rec(weekday(k++), c));
  return s;
}

TEST_F(Summaries, LastCloseAndNetChangeFromTheLastTwoCloses) {
  // The change is the last known close less the known close before it, wherever the two lie. For
  // 11, 12, M, M the two trailing records are passed over and the change is 12 - 11 = 1. With
  // fewer than two usable closes it stays M, never 0.
  struct Case {
    std::initializer_list<float> closes;
    float lastClose, netChange;
  } cases[] = {
      {{11.0f, 12.0f, 12.5f}, 12.5f, 0.5f},
      {{12.0f, 11.0f}, 11.0f, -1.0f},
      {{0.0f, 12.5f}, 12.5f, M},           // a previous close of 0 gives no change
      {{12.5f}, 12.5f, M},                 // one close only
      {{11.0f, 12.0f, M, M}, 12.0f, 1.0f},  // trailing records without a close
      {{11.0f, M, 12.0f}, 12.0f, 1.0f},     // a gap between the two
      {{M, M}, M, M},
  };
  for (const Case& c : cases) {
    Security s;
    closes(s, c.closes).computeSummaries();
    EXPECT_EQ(s.lastClose, c.lastClose) << s.recordCount;
    EXPECT_EQ(s.netChange, c.netChange) << s.recordCount;
  }
}

TEST_F(Summaries, TheLatestEpsAndDividendThatHaveAValue) {
  Security s;
  closes(s, {10.0f, 11.0f});
  const Date d1(jan(3)), d2(jan(4)), d3(jan(5));
  s.putFundamentalAt(&d1, "EPS", 1.5f, "Earnings");
  s.putFundamentalAt(&d2, "EPS", 1.75f, nullptr);
  // The latest date in the history is now January 5, where EPS is unknown. The EPS summary
  // therefore has to step back to the 4th, while the dividend takes the 5th: each field finds its
  // own latest date.
  s.putFundamentalAt(&d3, "DIVIDEND", 0.25f, nullptr);  // EPS has no value on the 5th
  s.computeSummaries();
  EXPECT_EQ(s.lastEpsValue, 1.75f);
  EXPECT_EQ(s.lastEpsDate, jan(4));
  EXPECT_EQ(s.lastDividendValue, 0.25f);
  EXPECT_EQ(s.lastDividendDate, jan(5));

  Security none;
  closes(none, {10.0f}).computeSummaries();
  // Without any history the value is the unknown marker and the date is 0, so a caller can tell
  // this from a real EPS of zero.
  EXPECT_EQ(none.lastEpsValue, NO_FUNDAMENTAL_VALUE);
  EXPECT_EQ(none.lastEpsDate, 0u);
}

TEST_F(Summaries, ALiveSecurityTakesTheServersLastTradeAndPreviousClose) {
  // No records are filed, so 21.5 and the change 21.5 - 20 = 1.5 can come only from the server's
  // two values.
  LiveSecurity live(21.5f, 20.0f);
  live.computeSummaries();
  EXPECT_EQ(live.lastClose, 21.5f);
  EXPECT_EQ(live.netChange, 1.5f);
  EXPECT_EQ(live.previousClose(0), 20.0f);

  // A previous close of 0 counts as unknown: the last trade is still taken, but the change is M
  // and not 21.5.
  LiveSecurity noPrevious(21.5f, 0.0f);
  noPrevious.computeSummaries();
  EXPECT_EQ(noPrevious.lastClose, 21.5f);
  EXPECT_EQ(noPrevious.netChange, M);
  EXPECT_EQ(noPrevious.previousClose(0), M);
  // Switched to intraday with a bar that does have a close of 30, previousClose must still answer
  // M.
  noPrevious.storedPeriod = noPrevious.period = PERIOD_INTRADAY;
  put(noPrevious, rec(utc(2024, 1, 2, 15, 0, 0), 30.0f));
  EXPECT_EQ(noPrevious.previousClose(0), M);  // a bar's close is no previous close

  // Without an answer the records still know the last close.
  LiveSecurity silent(0.0f, 0.0f);
  // A last trade of 0 means no answer, so the summaries fall back to the records: 31 as the last
  // close and 31 - 30 = 1 as the change.
  put(silent, rec(weekday(0), 30.0f));
  put(silent, rec(weekday(1), 31.0f));
  silent.computeSummaries();
  EXPECT_EQ(silent.lastClose, 31.0f);
  EXPECT_EQ(silent.netChange, 1.0f);

  // Intraday securities are always live; a daily one only while it follows
  // the server's history and updates.
  Security ticks;
  ticks.storedPeriod = PERIOD_INTRADAY;
  EXPECT_TRUE(ticks.isLive());
  Security daily;
  makeDaily(daily);
  daily.loadFlags = LOAD_RT_HISTORY | LOAD_RT_LIVE;
  EXPECT_TRUE(daily.isLive());
  // The history and live flags are still set; the no-updates flag alone ends the live state. The
  // flags are then restored, so that the composite check below tests only isComposite.
  daily.loadFlags |= LOAD_RT_NO_UPDATES;
  EXPECT_FALSE(daily.isLive());
  daily.loadFlags = LOAD_RT_HISTORY | LOAD_RT_LIVE;
  daily.isComposite = 1;
  EXPECT_FALSE(daily.isLive());
}

TEST_F(Summaries, CloseOnlyThresholds) {
  // Up to 200 records a single record that is not flat is enough to say no, as 199 of 200 shows.
  // Above that 95 percent will do: 285 of 300 passes and 284 does not, and for 201 records the
  // bound is 190.95, so 191 passes.
  struct Case {
    int32_t records, flat;
    int16_t closeOnly;
  } cases[] = {
      {300, 290, 1}, {300, 285, 1}, {300, 284, 0}, {300, 280, 0},
      {100, 100, 1}, {100, 99, 0},  {200, 199, 0}, {201, 191, 1},
  };
  for (const Case& c : cases) {
    Security s;
    makeDaily(s);
    // Only the two counters are set and no records are filed, so the answer must come from the
    // counters alone.
    s.recordCount = c.records;
    s.flatRecordCount = c.flat;
    EXPECT_EQ(s.isCloseOnly(), c.closeOnly) << c.records << " " << c.flat;
  }
  Security ticks;
  ticks.storedPeriod = ticks.period = PERIOD_INTRADAY;
  ticks.barLength = 1;
  EXPECT_EQ(ticks.isCloseOnly(), 1);
  ticks.barLength = -5;
  EXPECT_EQ(ticks.isCloseOnly(), 0);
}

TEST_F(Summaries, PreviousCloseHighestHighAndLowestLow) {
  Security s;
  makeDaily(s);
  // Records 0 and 2 have no prices. They must neither be returned as a close nor take part in the
  // highest high and lowest low, which come from different records: 12 from record 1 and 8.5 from
  // record 3.
  put(s, rec(weekday(0), M));
  put(s, rec(weekday(1), 10.0f, 12.0f, 9.0f));
  put(s, rec(weekday(2), M));
  put(s, rec(weekday(3), 11.0f, 11.5f, 8.5f));
  EXPECT_EQ(s.previousClose(0), M);  // record 0 has no close
  EXPECT_EQ(s.previousClose(1), 10.0f);
  EXPECT_EQ(s.previousClose(2), 10.0f);  // stepped back over the empty record
  // The search starts at the given record itself, so index 3 gives that record's own close of 11
  // and not the 10 before it.
  EXPECT_EQ(s.previousClose(3), 11.0f);
  EXPECT_EQ(s.previousClose(-1), M);
  EXPECT_EQ(s.highestHigh(), 12.0f);
  EXPECT_EQ(s.lowestLow(), 8.5f);
  EXPECT_EQ(s.isDelayed(), 0);  // not intraday

  Security noHighs;
  makeDaily(noHighs);
  // This layout has no column of highs, so the highs are read from the closes. The only close is
  // M, and the result must be M too.
  noHighs.setColumnLayout(false, true, true, true);
  put(noHighs, rec(weekday(0), M));
  EXPECT_EQ(noHighs.highestHigh(), M);
  EXPECT_EQ(noHighs.lowestLow(), M);
  Security empty;
  EXPECT_EQ(empty.highestHigh(), M);
}

TEST_F(Summaries, WorkRecordsBindAtTheFirstRecordOrNotAtAll) {
  Security none;
  PriceRecordRef r;
  // The reference starts out bound to index 5 of a security without records. Binding through the
  // empty security has to undo that, not leave a reference to a record that does not exist.
  r.bind(&none, 5);
  EXPECT_EQ(none.bindRecord(&r), nullptr);
  EXPECT_FALSE(r.isBound());
  EXPECT_EQ(none.attachWorkRecord(&r), nullptr);
  EXPECT_EQ(r.close.columnData(), nullptr);

  Security s;
  closes(s, {10.0f, 11.0f});
  // The earlier index 5 is not kept: a successful bind starts at record 0, whose close is 10.
  EXPECT_EQ(s.bindRecord(&r), &r);
  EXPECT_EQ(r.security(), &s);
  EXPECT_EQ(r.index(), 0);
  EXPECT_EQ(float(r.close), 10.0f);
  // Attaching also stores the addresses of the columns in the fields of the reference, which is
  // why they must equal the security's own column pointers.
  ASSERT_EQ(s.attachWorkRecord(&r), &r);
  EXPECT_EQ(r.close.columnData(), s.closeData());
  EXPECT_EQ(r.date.columnData(), s.dateData());
  // Unbound again, the cached addresses go with the binding.
  EXPECT_EQ(none.attachWorkRecord(&r), nullptr);
  // If these addresses outlived the binding, the fields would go on reading the columns of the
  // security bound before.
  EXPECT_EQ(r.close.columnData(), nullptr);
  EXPECT_EQ(r.date.columnData(), nullptr);
}

TEST_F(Summaries, NewColumnsHoldMissingValuesAndAFreedColumnReadsTheCloses) {
  Security s;
  makeDaily(s);
  put(s, rec(weekday(0), 10.0f, 11.0f, 9.0f, 9.5f, 100, 7));
  put(s, rec(weekday(1), 12.0f, 13.0f, 11.0f, 11.5f, 100, 8));
  ASSERT_TRUE(s.hasOpenInterestColumn());
  // The column exists already and holds 7 and 8. Creating it again must reset it, and up to the
  // capacity, not just for the two records, so that records added later start out as missing.
  s.createOpenInterestColumn();
  ASSERT_TRUE(s.hasOpenInterestColumn());
  for (uint32_t i = 0; i < s.capacity(); ++i) EXPECT_EQ(s.openInterestData()[i], MISSING_VALUE) << i;

  float* highs = s.createPriceColumn(PriceField::High);
  ASSERT_NE(highs, nullptr);
  EXPECT_EQ(highs, s.highData());
  EXPECT_FALSE(s.highsAreCloses());
  for (uint32_t i = 0; i < s.capacity(); ++i) EXPECT_EQ(highs[i], M) << i;
  EXPECT_EQ(s.lowAt(1), 11.0f);  // the other columns keep their values
  // The close column cannot be made anew this way; the call answers null.
  EXPECT_EQ(s.createPriceColumn(PriceField::Close), nullptr);

  // Once freed, a read of the low falls back to the close: record 1 gives 12 where its own low was
  // 11. The open column is left alone.
  s.freeColumn(PriceField::Low);
  EXPECT_TRUE(s.lowsAreCloses());
  EXPECT_EQ(s.lowAt(1), 12.0f);
  EXPECT_EQ(s.openAt(1), 11.5f);
}

// ---- the index entry --------------------------------------------------------------------

TEST_F(Summaries, AnEntryNamesTheFileRelativeToTheListsDirectoryOnly) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  Security s;
  closes(s, {11.0f, 12.0f});
  s.symbol = "IBM";
  s.name = "Intl Machines";

  // The entry stores the path below the list's directory with a backslash as separator, while the
  // id is made from the bare file name.
  s.filePath = data("a/abc0001.SEC");
  SecurityListItem e;
  ASSERT_EQ(s.fillListItem(&list, &e), 1);
  EXPECT_EQ(e.fileNameText(), "a\\abc0001.SEC");
  EXPECT_EQ(packed(e.securityId), securityIdFromFileName("abc0001.SEC", FORMAT_OWN));
  EXPECT_EQ(e.symbolText(), "IBM");
  EXPECT_EQ(packed(e.lastClose), 12.0f);
  EXPECT_EQ(packed(e.netChange), 1.0f);
  EXPECT_EQ(e.recordCount, 2);
  EXPECT_EQ(packed(e.beginDate), weekday(0));
  EXPECT_EQ(packed(e.endDate), weekday(1));
  EXPECT_EQ(e.onDataCd, 0);

  // A directory whose name only begins like the list's, a file elsewhere,
  // a name the entry cannot hold: no entry, and nothing written into it.
  for (const std::string& path : {dataDir + "2/abc0001.SEC", tmp.file("abc0001.SEC"), std::string("abc0001.SEC"),
                                  data("a_much_longer_name0001.SEC")}) {
    // The symbol KEEP is a marker: if the entry were filled before the path is checked, it would
    // be overwritten although the call answers 0.
    SecurityListItem untouched;
    untouched.setSymbol("KEEP");
    s.filePath = path;
    EXPECT_EQ(s.fillListItem(&list, &untouched), 0) << path;
    EXPECT_EQ(untouched.symbolText(), "KEEP") << path;
  }
  EXPECT_EQ(s.fillListItem(&list, nullptr), 0);
}

TEST_F(Summaries, OptionsAndFuturesCarryTheirTermsInTheEntry) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  // Both types get the same terms, the strike price included, so a difference between the two
  // entries can come only from the type.
  for (int32_t type : {2, 7}) {
    Security s;
    closes(s, {3.0f});
    s.filePath = data("ibm0001.SEC");
    s.setSecurityType(type);
    s.rootSymbol = "IBMROOTSYMBOL";
    s.expirationDate = jan(19);
    s.strikePrice = 105.0f;
    s.optionKind = 1;
    SecurityListItem e;
    ASSERT_EQ(s.fillListItem(&list, &e), 1);
    // The entry holds seven characters of the root symbol; the longer one is cut, not refused.
    EXPECT_EQ(e.rootSymbolText(), "IBMROOT");
    EXPECT_EQ(packed(e.fundamentalHistoryDate), jan(19));
    EXPECT_EQ(e.securityType, type);
    // For type 7 the entry's fields for EPS and fundamentals date hold the strike price and the
    // option kind instead. A reader of the entry must look at the type first. Type 2 leaves the
    // EPS unknown even though a strike price was set.
    if (type == 7) {
      EXPECT_EQ(packed(e.lastEps), 105.0f);
      EXPECT_EQ(packed(e.fundamentalsDate), 1u);
    } else {
      EXPECT_EQ(packed(e.lastEps), NO_FUNDAMENTAL_VALUE);
    }
  }
}

TEST_F(Summaries, WithoutItsCdHistoryASecurityKeepsTheEntrysStartAndKnownValues) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  Security s;
  closes(s, {M, M});  // the local part holds no closes
  s.filePath = data("ibm00C1.SEC");
  s.cdPath = "i\\ibm00C1.SEC";
  s.withoutCdHistory = 1;
  SecurityListItem e;
  // The entry is filled beforehand with what was known while the CD was there. The security has
  // nothing to put in place of these values, and overwriting them with missing ones would lose
  // them from the index.
  e.beginDate = jan(2);
  e.lastClose = 50.0f;
  e.netChange = 0.5f;
  e.lastEps = 2.0f;
  e.fundamentalHistoryDate = jan(1);
  ASSERT_EQ(s.fillListItem(&list, &e), 1);
  EXPECT_EQ(packed(e.beginDate), jan(2));
  EXPECT_EQ(packed(e.lastClose), 50.0f);
  EXPECT_EQ(packed(e.netChange), 0.5f);
  EXPECT_EQ(packed(e.lastEps), 2.0f);
  EXPECT_EQ(e.onDataCd, 1);
  // Jan 2 to Jan 3 in weekdays: two records.
  EXPECT_EQ(e.recordCount, 2);
  EXPECT_EQ(s.fundamentalHistoryDate.value, jan(1));  // taken from the entry: the security has none
}

// ---- the local part of a data-CD security -------------------------------------------------

std::vector<uint8_t> localPartOf(Security& s) {
  // Runs the normal write into memory, with the set cdPath choosing the local part. The close is
  // checked with EXPECT because an ASSERT cannot be used in a function that returns a value.
  VArchiver a;
  a.openMemoryWrite();
  a.putObject(&s);  // putTo hands a CD security's write to putLocalPartTo
  EXPECT_TRUE(a.close());
  return a.bytes();
}

void readLocalPart(Security& r, const std::vector<uint8_t>& bytes) {
  // Both settings have to be in place before the archive is read. The function returns void so
  // that ASSERT_TRUE can be used; a failure leaves only this function, and the calling test goes
  // on.
  r.ignoreCd = 1;  // the part alone, not merged with the CD again
  r.loadFlags = LOAD_DEFAULT;
  ASSERT_TRUE(readArchive(r, bytes));
}

TEST_F(Summaries, TheLocalPartStartsOnTheTradingDayAfterTheCdsLastDate) {
  Security s;
  s.symbol = "IBM";
  s.name = "Intl Machines";
  makeDaily(s);
  for (int k = 0; k < 10; ++k) put(s, rec(weekday(k), 100.0f + float(k)));  // Jan 2 .. Jan 15
  s.cdPath = "i\\ibm00C1.SEC";
  // Two separate limits apply: records up to January 10 and fundamentals up to January 8 count as
  // already on the CD. Of the ten records, 7 to 9 remain, with closes 107 to 109. Of the EPS
  // values, the one of the 5th is dropped and the one of the 9th is kept.
  s.loadedEndDate = Date(jan(10));
  s.loadedFundamentalHistoryDate = Date(jan(8));
  const Date early(jan(5)), late(jan(9));
  s.putFundamentalAt(&early, "EPS", 1.0f, "Earnings");
  s.putFundamentalAt(&late, "EPS", 2.0f, "Earnings");
  s.putFundamentalAt(&early, "Dividend", 0.1f, nullptr);
  s.putFundamentalAt(&early, "SALES", 10.0f, "Sales");

  Security r;
  readLocalPart(r, localPartOf(s));
  ASSERT_EQ(r.recordCount, 3);  // Jan 11, 12 and 15
  EXPECT_EQ(r.dateAt(0), jan(11));
  EXPECT_EQ(r.dateAt(2), jan(15));
  EXPECT_EQ(r.closeAt(0), 107.0f);
  EXPECT_EQ(r.closeAt(2), 109.0f);
  EXPECT_EQ(r.startDate().value, jan(11));
  EXPECT_EQ(r.endDate().value, jan(15));
  EXPECT_EQ(r.cdPath.str(), "i\\ibm00C1.SEC");
  EXPECT_EQ(r.lastClose, 109.0f);  // the summaries of the whole security

  // Looks a value up by date and not by index, since the part read back need not have its dates at
  // the same positions as the security. A date that is absent and a field without a value there
  // both give the unknown marker.
  auto value = [&](const char* field, DateValue date) {
    for (int32_t i = 0; i < r.fundamentalHistoryDateCount(); ++i) {
      float v = NO_FUNDAMENTAL_VALUE;
      DateValue d = 0;
      if (r.getFundamentalAt(i, field, &v, &d) && d == date) return v;
    }
    return NO_FUNDAMENTAL_VALUE;
  };
  EXPECT_EQ(value("EPS", jan(5)), NO_FUNDAMENTAL_VALUE);  // on the CD already
  EXPECT_EQ(value("EPS", jan(9)), 2.0f);
  EXPECT_EQ(value("DIVIDEND", jan(5)), NO_FUNDAMENTAL_VALUE);
  EXPECT_EQ(value("SALES", jan(5)), 10.0f);  // other fields are written whole

  // The security itself is as it was.
  EXPECT_EQ(s.recordCount, 10);
  EXPECT_EQ(s.closeAt(0), 100.0f);
  // The shared scratch security must be empty again after the write, or its records would linger
  // into the next use.
  EXPECT_EQ(scratchSecurity().recordCount, 0);
}

TEST_F(Summaries, TheLocalPartNeverTakesMoreRecordsThanTheSecurityHolds) {
  // The CD's part ended long before the first local record: the periods
  // since then outnumber the records.
  Security s;
  s.symbol = "GAP";
  makeDaily(s);
  // The three records lie on January 15, 16 and 17. From January 2 that makes eleven weekdays
  // after the CD's end, so a start found by counting back eleven from the end would fall before
  // record 0.
  for (int k = 9; k < 12; ++k) put(s, rec(weekday(k), 200.0f + float(k)));
  s.cdPath = "g\\gap00C1.SEC";
  s.loadedEndDate = Date(jan(2));
  Security r;
  readLocalPart(r, localPartOf(s));
  ASSERT_EQ(r.recordCount, 3);
  EXPECT_EQ(r.closeAt(0), 209.0f);
  EXPECT_EQ(r.closeAt(2), 211.0f);

  // Nothing after the CD's last date: an empty local part.
  Security same;
  makeDaily(same);
  for (int k = 0; k < 3; ++k) put(same, rec(weekday(k), 5.0f));
  same.cdPath = "s\\sam00C1.SEC";
  // The CD ends exactly on the last local record. That date counts as on the CD, so no record is
  // left to write.
  same.loadedEndDate = Date(weekday(2));
  Security e;
  readLocalPart(e, localPartOf(same));
  EXPECT_EQ(e.recordCount, 0);
}

// ---- the short form in another directory ----------------------------------------------------

TEST_F(Summaries, SaveToListDirectoryResults) {
  const std::string other = tmp.file("other");
  fs::create_directories(other);
  SecurityList list(other.c_str(), FORMAT_OWN);
  // The directory is never created, so the list is valid as an object but nothing can be written
  // where it points.
  SecurityList missing(tmp.file("nowhere").c_str(), FORMAT_OWN);
  struct Case {
    const char* what;
    int16_t secStatus, formatKind;
    bool path;
    SecurityList* list;
    int16_t result;
  } cases[] = {
      {"refused by its status", 2, FORMAT_OWN, true, &list, 4},
      {"no file path", 0, FORMAT_OWN, false, &list, 1},
      {"a foreign format", 0, FORMAT_METASTOCK, true, &list, 2},
      {"a directory that is not there", 0, FORMAT_OWN, true, &missing, 2},
      {"no list", 0, FORMAT_OWN, true, nullptr, 2},
  };
  for (const Case& c : cases) {
    Security s;
    fillDaily(s, 3);
    s.secStatus = c.secStatus;
    s.formatKind = c.formatKind;
    if (c.path) s.filePath = data("ibm0001.SEC");
    EXPECT_EQ(s.saveToListDirectory(c.list), c.result) << c.what;
  }
  // Looked at after all the cases: a refused save must leave neither a finished file nor a
  // temporary one behind.
  EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(Summaries, SaveToListDirectoryWritesTheShortFormThatReadsBackWhole) {
  const std::string other = tmp.file("other");
  fs::create_directories(other);
  SecurityList list(other.c_str(), FORMAT_OWN);
  Security s;
  fillDaily(s, 12);
  s.filePath = data("ibm0001.SEC");
  ASSERT_EQ(s.saveToListDirectory(&list), 0);
  // The save leaves its mark on the security: storeForm is 4 afterwards.
  EXPECT_EQ(s.storeForm, 4);
  // The temporary file must be gone once the save is done. The security's own path in the data
  // directory is not written either; only the file name is taken from it.
  EXPECT_FALSE(fs::exists(other + "/~SecFile.tmp"));
  ASSERT_TRUE(fs::exists(other + "/ibm0001.SEC"));
  EXPECT_FALSE(fs::exists(data("ibm0001.SEC")));

  Security r((other + "/ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  ASSERT_EQ(r.isLoaded, 1);
  EXPECT_EQ(r.symbol.str(), "IBM");
  EXPECT_EQ(r.name.str(), "Intl Machines");
  ASSERT_EQ(r.recordCount, 12);
  // Each date is compared, not just the first and last, since a shifted or skipped day in the
  // middle would leave both ends right.
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(r.dateAt(i), weekday(i)) << i;
  EXPECT_EQ(r.startDate().value, weekday(0));
  EXPECT_EQ(r.endDate().value, weekday(11));
  EXPECT_EQ(r.storedPeriod, MASK_WEEKDAYS);
}

TEST_F(Summaries, AShortFormThatCannotBeWrittenLeavesNoFileBehind) {
  const std::string other = tmp.file("other");
  fs::create_directories(other);
  // The size limit holds for a whole process, so it is set in a child and the test process can go
  // on writing files of any length.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, writing past the limit kills the process with this signal. When it is ignored
    // the write fails with an error instead, and the save gets the chance to clean up and return
    // its result.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    SecurityList list(other.c_str(), FORMAT_OWN);
    Security s;
    fillDaily(s, 400, "BIG");
    s.filePath = data("big0001.SEC");
    // The result travels as the exit status. _exit ends the child at once, without running the
    // exit handlers or flushing the output buffers copied from the test process.
    _exit(s.saveToListDirectory(&list));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked before the status is read: a child ended by a signal has no exit status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(fs::is_empty(other));
}

}  // namespace
