// Data-service entitlements and the daily universe files.
#include <string>

#include "zevrt_fixture.h"

namespace {

using zevrt_test::entitlementRecord;
using zevrt_test::ZevRTTest;

// Checks how CDataServiceRights takes limits from server records, counts units down and back up,
// and stores its symbol universe on disk. The record tests build bytes with entitlementRecord,
// pass them to SetFromServer and read the outcome through the getters. In such a record the first
// list holds remaining units, the second limits and the third rights. GetCurrentUsage reports
// units left, not units spent. The file test also replaces the static time source, since the key
// of a universe file depends on the date.
class Rights : public ZevRTTest {};

// The second record names kind 11 alone. Kind 7 therefore keeps its limit of 10, but its remaining
// units drop from 3 to 0, which counts as reached. A kind that neither record names reads as
// unlimited.
TEST_F(Rights, ARecordThatOmitsALimitKeepsIt) {
  CDataServiceRights rights;
  auto first = entitlementRecord({{7, 3}, {11, 2}}, {{7, 10}, {11, 5}}, {{1, 1}}, "Plan");
  ASSERT_EQ(rights.SetFromServer(first.data(), first.size()), 1);
  auto second = entitlementRecord({{11, 4}}, {{11, 6}}, {}, "Plan");
  ASSERT_EQ(rights.SetFromServer(second.data(), second.size()), 1);

  EXPECT_EQ(rights.GetEntitlementLimit(SERVICE_INTRADAY_DATA), 10u);  // not repeated: kept
  EXPECT_EQ(rights.GetEntitlementLimit(SERVICE_SYMBOL_NEWS), 6u);
  EXPECT_EQ(rights.GetCurrentUsage(SERVICE_INTRADAY_DATA), 0u);  // remaining units start over
  EXPECT_TRUE(rights.HasEntitlementLimitBeenReached(SERVICE_INTRADAY_DATA));
  EXPECT_EQ(rights.GetCurrentUsage(SERVICE_SYMBOL_NEWS), 4u);
  EXPECT_EQ(rights.GetServiceBoolean(static_cast<ServiceBoolean>(1)), 0);  // rights start over too
  EXPECT_EQ(rights.GetEntitlementLimit(SERVICE_KEYWORD_NEWS), CDataServiceRights::kUnlimited);
  EXPECT_EQ(rights.GetCurrentUsage(SERVICE_KEYWORD_NEWS), CDataServiceRights::kUnlimited);
}

TEST_F(Rights, RecordsWhoseCountsOverrunAreRefused) {
  CDataServiceRights rights;
  auto good = entitlementRecord({{7, 3}}, {{7, 10}}, {}, "Plan");
  ASSERT_EQ(rights.SetFromServer(good.data(), good.size()), 1);
  // Tries each shorter length, from no bytes to one byte short, so a cut inside a count, a pair or
  // the name is refused alike.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(rights.SetFromServer(good.data(), cut), 0);
  }
  // The last word announces 50 bytes, but the record ends right after it.
  std::vector<uint8_t> longName = zevrt_test::RecordBuilder{}.word(0).word(0).word(0).word(0).word(50).bytes;
  EXPECT_EQ(rights.SetFromServer(longName.data(), longName.size()), 0);
  // A refused record must leave the earlier one in force, with both its units and its name.
  EXPECT_EQ(rights.GetCurrentUsage(SERVICE_INTRADAY_DATA), 3u);
  EXPECT_STREQ(rights.GetServiceName(), "Plan");
}

// Each case starts with 5 units of kind 7 and 10 overall. Charging 0x80000007 takes one from both
// and returns the 4 left of kind 7; freeing the same value must restore 5 and 10.
TEST_F(Rights, ChargingAndGivingBack) {
  struct Case {
    uint32_t charged;
    uint32_t result;
    uint32_t kind7;
    uint32_t overall;
  } cases[] = {
      {0x80000007u, 4, 4, 9},   // top bit: the overall limit and kind 7
      {7, 4, 4, 10},
      {0x80000000u, 9, 5, 9},   // the overall limit alone
      {13, 0, 5, 10},           // unlimited: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charged);
    CDataServiceRights rights;
    auto record = entitlementRecord({{7, 5}, {0x80000000u, 10}}, {{7, 20}, {0x80000000u, 100}}, {}, "Plan");
    ASSERT_EQ(rights.SetFromServer(record.data(), record.size()), 1);
    EXPECT_EQ(rights.UtilizeService(static_cast<ServiceLimit>(c.charged)), c.result);
    EXPECT_EQ(rights.GetCurrentUsage(SERVICE_INTRADAY_DATA), c.kind7);
    EXPECT_EQ(rights.GetCurrentUsage(SERVICE_SYMBOL_POSITIONS), c.overall);
    rights.FreeServiceUsage(static_cast<ServiceLimit>(c.charged));
    EXPECT_EQ(rights.GetCurrentUsage(SERVICE_INTRADAY_DATA), 5u);
    EXPECT_EQ(rights.GetCurrentUsage(SERVICE_SYMBOL_POSITIONS), 10u);
  }
  CDataServiceRights empty;
  auto record = entitlementRecord({{7, 0}}, {{7, 2}}, {}, "Plan");
  ASSERT_EQ(empty.SetFromServer(record.data(), record.size()), 1);
  // The result is 0 here and also for the unlimited kind 13 above, so 0 alone does not tell a
  // caller which of the two it met.
  EXPECT_EQ(empty.UtilizeService(SERVICE_INTRADAY_DATA), 0u);  // never below 0
  EXPECT_EQ(empty.GetCurrentUsage(SERVICE_INTRADAY_DATA), 0u);
}

TEST_F(Rights, PageTypesAndQuoteUniverse) {
  std::pair<int, uint32_t> pages[] = {{23, 3}, {24, 1}, {25, 4}, {26, 2}, {43, 2}, {44, 44}, {7, 7}};
  for (auto [page, limit] : pages) EXPECT_EQ(CDataServiceRights::GetServiceLimitFromPageType(page), limit) << page;

  CDataServiceRights rights;
  // Adds are counted per symbol: two adds need two removals before IBM is gone, and a further
  // removal still returns 0.
  EXPECT_EQ(rights.AddSymbolToQuoteUniverse("IBM"), 1);
  EXPECT_EQ(rights.AddSymbolToQuoteUniverse("IBM"), 2);
  EXPECT_EQ(rights.IsSymbolInQuoteUniverse("ibm"), 0);  // compared as given
  EXPECT_EQ(rights.RemoveSymbolFromQuoteUniverse("IBM"), 1);
  EXPECT_EQ(rights.RemoveSymbolFromQuoteUniverse("IBM"), 0);
  EXPECT_EQ(rights.RemoveSymbolFromQuoteUniverse("IBM"), 0);
  EXPECT_EQ(rights.GetQuoteUniverseSize(), 0);
}

// Kept outside the test because SetTimeSource takes a plain function, which cannot capture a local
// variable.
time_t s_fakeNow = 0;
time_t fakeNow() { return s_fakeNow; }

TEST_F(Rights, UniverseFilesRoundTripForOneDayOnly) {
  CDataServiceRights::SetTimeSource(&fakeNow);
  s_fakeNow = 1700000000;  // 2023-11-14
  CDataServiceRights rights;
  rights.LoadSymbolUniverse(tmp.file("none.dat").c_str());  // sets today's key
  for (const char* s : {"IBM", "MSFT", "BRK.A"}) rights.AddSymbolToSymbolUniverse(s);
  std::string path = tmp.file("symbols.dat");
  ASSERT_EQ(rights.WriteSymbolUniverse(path.c_str()), 1);
  EXPECT_EQ(tmp.read("symbols.dat").find("IBM"), std::string::npos);  // scrambled

  CDataServiceRights sameDay;
  EXPECT_EQ(sameDay.LoadSymbolUniverse(path.c_str()), 1);
  EXPECT_EQ(sameDay.GetSymbolUniverseSize(), 3);
  EXPECT_TRUE(sameDay.IsSymbolInSymbolUniverse("BRK.A"));

  // The file is unchanged; the new date alone makes it unreadable.
  s_fakeNow += 86400;  // the next day
  CDataServiceRights nextDay;
  EXPECT_EQ(nextDay.LoadSymbolUniverse(path.c_str()), 0);
  EXPECT_EQ(nextDay.GetSymbolUniverseSize(), 0);
  // Even a failed load leaves the object with the key of the current day.
  EXPECT_EQ(nextDay.GetDateKey(), CDataServiceRights::MakeDateKey(s_fakeNow));

  // Damaged files load as empty.
  std::string file = tmp.read("symbols.dat");
  // Back to the day of writing, so that a refusal below comes from the cut and not from the date.
  s_fakeNow -= 86400;
  for (size_t cut : {size_t{0}, size_t{10}, size_t{94}, file.size() / 2}) {
    tmp.write("cut.dat", file.substr(0, cut));
    CDataServiceRights damaged;
    EXPECT_EQ(damaged.LoadSymbolUniverse(tmp.file("cut.dat").c_str()), 0) << cut;
    EXPECT_EQ(damaged.GetSymbolUniverseSize(), 0);
  }
  // The time source is static and would outlast this test.
  CDataServiceRights::SetTimeSource(nullptr);
}

TEST_F(Rights, DateKeyFormat) {
  struct tm t {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 5;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  // The key reads as day 05, day of the year 036 (31 + 5), month 02 and year 2024. Noon keeps the
  // date clear of midnight, and tm_isdst -1 lets mktime work out daylight saving.
  EXPECT_EQ(std::string(CDataServiceRights::MakeDateKey(mktime(&t))), "05036022024");
}

TEST_F(Rights, UniverseDialogShowsWhatIsLeft) {
  CDataServiceRights rights;
  // A limit of 2 without remaining units leaves 0, hence the first text. The three symbols are
  // still added and listed.
  auto record = entitlementRecord({}, {{0x80000000u, 2}}, {}, "Plan");
  ASSERT_EQ(rights.SetFromServer(record.data(), record.size()), 1);
  for (const char* s : {"IBM", "MSFT", "T"}) rights.AddSymbolToSymbolUniverse(s);
  CUniverseDlg dlg(nullptr, &rights);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.m_symbolLines.size(), 3u);
  EXPECT_EQ(std::string(dlg.m_symbolText), "0 symbol positions remaining");
  // An empty intraday list shows one line of explanation instead of nothing.
  ASSERT_EQ(dlg.m_intraLines.size(), 1u);
  EXPECT_EQ(std::string(dlg.m_intraLines[0]), "No intraday data accessed while online today.");
  EXPECT_EQ(std::string(dlg.m_intraText), "Remaining symbol positions unknown (running offline)");
}

}  // namespace
