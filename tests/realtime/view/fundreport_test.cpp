// The real-time fundamentals report over a security of known records and
// fundamentals, the server's fields put into its cache entry as the client
// library stores them: the lines a person reads in the report window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vstring.h"
#include "platform/vcl/vweak.h"
#include "platform/win32/message.h"
#include "realtime/fundreport.h"
#include "rt/cache/seccache.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

const float kMissing = -32080.117f;

// Takes the day first, while the report prints the month first: day(1, 6, 2023) appears as
// 06/01/2023.
Date day(int d, int m, int y) {
  Date out;
  out.setDate(d, m, y);
  return out;
}

// Builds three daily records, 13 to 15 November 2023, with closes 10, 11, 12 and volumes 1000,
// 2000, 3000. The last record gives the 12 and 3000 of the Last Close and Last Volume lines.
std::unique_ptr<Security> security(int16_t period) {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = period;
  s->symbol = "IBM";
  s->name = "IBM Corporation";
  s->loadFlags &= ~LOAD_RT_LIVE;
  for (int i = 0; i < 3; ++i) {
    PriceRecord r;
    r.date = day(13 + i, 11, 2023).value;
    r.open = r.high = r.low = r.close = 10.0f + static_cast<float>(i);
    r.volume = 1000 * (i + 1);
    r.openInterest = MISSING_VALUE;
    s->putRec(s->recordCount, r);
  }
  return s;
}

class FundamentalsReportTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // The cache has to be up before a test opens the window, which takes its server values from a
    // cache entry.
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    descriptions.atKeyPut(new VString("BOOK"), new VString("Book Value per Share"));
  }
  void TearDown() override {
    // The window goes first, since it was given the address of descriptions and works on a cache
    // entry. Pumping then handles messages still waiting before the cache is shut and the
    // dictionary emptied. The weak reference is null if no window was opened or it is already
    // gone.
    if (auto* w = window.get()) w->free();
    platform::pumpMessages();
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    descriptions.freeContents();
    IsolatedTest::TearDown();
  }
  void open(Security* s) {
    window = VWeakRef<DynRTFundUpdateReportWin>(new DynRTFundUpdateReportWin(s, nullptr, &descriptions));
  }
  // Changes only the cache entry; the test calls OnSecChanged afterwards to bring the lines up to
  // date.
  void serverFloat(int field, float v) { window->GetCacheEntry()->setField(0, field, RTVALUE_FLOAT, &v); }
  // The line of a label, split at its tabs; empty when there is none.
  std::vector<std::string> lineOf(const std::string& label) {
    for (const std::string& l : window->lines()) {
      // rfind at position 0 tests for a prefix. The added tab makes the whole first cell match, so
      // "Last" would not find "Last Close".
      if (l.rfind(label + "\t", 0) != 0) continue;
      std::vector<std::string> cells;
      size_t from = 0;
      // Each turn cuts one cell before a tab, and the rest after the last tab is added below the
      // loop. A line ending in a tab thus gets an empty last cell.
      for (size_t tab; (tab = l.find('\t', from)) != std::string::npos; from = tab + 1) cells.push_back(l.substr(from, tab - from));
      cells.push_back(l.substr(from));
      return cells;
    }
    return {};
  }
  VDictionary descriptions;
  VWeakRef<DynRTFundUpdateReportWin> window;
};

TEST_F(FundamentalsReportTest, TheLinesOfEverySourceAsTheReportShowsThem) {
  auto s = security(MASK_WEEKDAYS);
  const Date d1 = day(1, 6, 2023), d2 = day(1, 9, 2023);
  // Labels come from three places: BOOK takes the dictionary's text over its own "Book value",
  // DIVIDEND has only its own text, and SHARES, with neither, is shown by its code.
  s->putFundamentalAt(&d1, "BOOK", 21.5f, "Book value");
  s->putFundamentalAt(&d2, "DIVIDEND", 0.4f, "Dividend paid");
  s->putFundamentalAt(&d2, "BOOK", kMissing, "Book value");
  s->putFundamental("SPLIT_DATE", 0.0f, "Last split");
  s->putFundamental("SHARES", 1500.0f, "");
  // SPLIT_DATE and SHARES were put without a date, so their lines show this one, 11/10/2023.
  s->setFundamentalsDate(day(10, 11, 2023).value);
  open(s.get());
  ASSERT_NE(window.get(), nullptr);
  ASSERT_NE(window->GetCacheEntry(), nullptr);
  EXPECT_EQ(lineOf("Earnings per Share"), (std::vector<std::string>{"Earnings per Share", "NA", "NA", "RT_EPS"}))
      << "before the server answers";

  // The zeros turn Earnings per Share from NA into 0.00, while Price/Earnings Ratio reads NA: a
  // zero is a value for the one and not for the other.
  serverFloat(31, 0.0f);
  serverFloat(32, 0.0f);
  serverFloat(27, 150.25f);
  window->OnSecChanged();
  // Lines fed by the server carry the current date, so the expected cell is made when the test
  // runs.
  const std::string today = Date().formatDate(2, 2, 2, '/');
  struct Case {
    const char* label;
    std::vector<std::string> cells;
  } cases[] = {
      {"Last Close", {"Last Close", "12", "11/15/2023", "CLOSE"}},
      {"Last Volume", {"Last Volume", "3000", "11/15/2023", "VOLUME"}},
      {"Earnings per Share", {"Earnings per Share", "0.00", today, "RT_EPS"}},
      {"Price/Earnings Ratio", {"Price/Earnings Ratio", "NA", "NA", "RT_PERAT"}},
      {"12 Month High", {"12 Month High", "150.25", today, "RT_12MOHIGH"}},
      {"Book Value per Share", {"Book Value per Share", "21.5", "06/01/2023", "BOOK"}},
      {"Dividend paid", {"Dividend paid", "0.4", "09/01/2023", "DIVIDEND"}},
      {"Last split", {"Last split", "0", "11/10/2023", "SPLIT_DATE"}},
      {"SHARES", {"SHARES", "1500", "11/10/2023", "SHARES"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lineOf(c.label), c.cells) << c.label;
  EXPECT_TRUE(std::is_sorted(window->lines().begin(), window->lines().end()));
  VString shown;
  static_cast<const VWindow*>(window.get())->getText(shown);
  EXPECT_EQ(std::string(shown.gets()), "Current Fundamentals");
  VString header;
  window->getHeaderText(header);
  // Only the start of the header is fixed here; what follows the name is left open.
  EXPECT_EQ(std::string(header.gets()).rfind("Fundamentals of IBM (IBM Corporation)", 0), 0u) << header.gets();
  // Waiting messages are handled first so that the window is drawn before its picture is taken.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(window->hwnd(), "fundamentals_report");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
}

TEST_F(FundamentalsReportTest, AnIntradaySecurityHasNoCloseAndVolumeLinesAndASplitDateReadsAsADate) {
  auto s = security(PERIOD_INTRADAY);
  // The date travels as a number in a float. Here it reads as 3/4/2021, without the leading zeros
  // of the date column, while the 0 in the test above stays "0".
  s->putFundamental("SPLIT_DATE", static_cast<float>(day(4, 3, 2021).value), "");
  open(s.get());
  EXPECT_TRUE(lineOf("Last Close").empty());
  EXPECT_TRUE(lineOf("Last Volume").empty());
  // lineOf gives an empty vector for a missing label, so the size is asserted before cell 1 is
  // read.
  ASSERT_EQ(lineOf("SPLIT_DATE").size(), 4u);
  EXPECT_EQ(lineOf("SPLIT_DATE")[1], "3/4/2021");
}

}  // namespace
