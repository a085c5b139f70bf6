// The simulated market: the same seed gives the same market, trading keeps
// to the sessions, and recorded files take the place of the simulation.
#include <gtest/gtest.h>

#include "dataserver/market.h"
#include "support/test_env.h"

namespace {

using dataserver::Market;

constexpr int64_t kWednesday = 1700049600;  // 2023-11-15 12:00 UTC
constexpr int64_t kDay = 86400;

TEST(Market, TheSameSeedGivesTheSameMarket) {
  Market a(7), b(7), c(8);
  for (int64_t t : {kWednesday, kWednesday + 3600, kWednesday - 30 * kDay}) {
    EXPECT_DOUBLE_EQ(a.quote("IBM", t).last, b.quote("IBM", t).last);
    EXPECT_DOUBLE_EQ(a.quote("IBM", t).previousClose, b.quote("IBM", t).previousClose);
  }
  EXPECT_NE(a.quote("IBM", kWednesday).last, c.quote("IBM", kWednesday).last);
  EXPECT_NE(a.quote("IBM", kWednesday).last, a.quote("MSFT", kWednesday).last);
  auto x = a.dailyBars("IBM", kWednesday - 60 * kDay, kWednesday);
  auto y = b.dailyBars("IBM", kWednesday - 60 * kDay, kWednesday);
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i].close, y[i].close);
}

TEST(Market, TradingKeepsToTheSessions) {
  struct Case {
    int64_t time;
    bool trading;
  } cases[] = {
      {kWednesday, true},                         // 12:00 on a Wednesday
      {kWednesday - 3 * 3600, false},             // 09:00, before the open
      {kWednesday - 9000, true},                  // 09:30
      {kWednesday + 4 * 3600 - 1, true},          // 15:59:59
      {kWednesday + 4 * 3600, false},             // 16:00
      {kWednesday + 3 * kDay, false},             // Saturday
      {1703505600, false},                        // 2023-12-25, a holiday
  };
  for (auto& c : cases) EXPECT_EQ(Market::inSession(c.time), c.trading) << c.time;
  Market m;
  for (auto& t : m.ticks("IBM", kWednesday - kDay, kWednesday + kDay)) EXPECT_TRUE(Market::inSession(t.time)) << t.time;
  auto bars = m.minuteBars("IBM", kWednesday - 3 * 3600, kWednesday - 2 * 3600);
  ASSERT_EQ(bars.size(), 30u);  // 09:30 to 10:00
  EXPECT_EQ(bars.front().time, kWednesday - 9000);
  for (auto& b : bars) {
    EXPECT_GE(b.high, std::max(b.open, b.close));
    EXPECT_LE(b.low, std::min(b.open, b.close));
  }
  // Daily bars skip weekends and holidays.
  for (auto& b : m.dailyBars("IBM", 1703203200, 1703721600)) EXPECT_TRUE(Market::isTradingDay(b.time)) << b.time;
}

TEST(Market, ListsRankingsAndNews) {
  Market m;
  EXPECT_EQ(m.list("DOW30").size(), 30u);
  auto chain = m.list("OPT:XYZ");
  ASSERT_EQ(chain.size(), 16u);
  EXPECT_EQ(chain.front(), "XYZ AC5");
  EXPECT_TRUE(m.list("bad symbol!").empty());
  auto gainers = m.ranked(1, 5, kWednesday);
  ASSERT_EQ(gainers.size(), 5u);
  auto change = [&](const std::string& s) { return m.quote(s, kWednesday).last / m.quote(s, kWednesday).previousClose; };
  for (size_t i = 1; i < gainers.size(); ++i) EXPECT_GE(change(gainers[i - 1]), change(gainers[i]));
  EXPECT_EQ(m.ranked(9, -1, kWednesday).size(), 10u);
  auto news = m.headlines("ibm", kWednesday, 3);
  ASSERT_EQ(news.size(), 3u);
  for (auto& h : news) EXPECT_NE(h.text.find("IBM"), std::string::npos);
  EXPECT_GT(news[0].time, news[1].time);
  EXPECT_EQ(m.story(news[0].articleId).rfind(news[0].text, 0), 0u);
  // "*" is every headline, as no text is.
  auto all = m.headlines("*", kWednesday, 5), plain = m.headlines("", kWednesday, 5);
  ASSERT_EQ(all.size(), 5u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].articleId, plain[i].articleId);
}

TEST(Market, RecordedFilesReplaceTheSimulation) {
  zevtest::TempDir dir;
  dir.write("REC.eod.csv", "# date,open,high,low,close,volume\n2023-11-13,10,11,9,10.5,1000\n2023-11-14,10.5,12,10,11.5,2000\nbad line\n");
  dir.write("REC.ticks.csv", "1700049600,11.25,100\n1700049660,11.5,200,0\n");
  dir.write("lower.eod.csv", "2023-11-13,1,1,1,1,1\n");
  Market m;
  std::vector<std::string> errors;
  EXPECT_EQ(m.loadRecorded(dir.path(), &errors), 1);
  ASSERT_EQ(errors.size(), 2u);  // the bad line, the file of no symbol
  auto bars = m.dailyBars("REC", 1699833600, kWednesday);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_FLOAT_EQ(bars[1].close, 11.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(m.quote("REC", kWednesday + 30).last), 11.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(m.quote("REC", kWednesday + 90).last), 11.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(m.quote("REC", kWednesday).previousClose), 11.5f);
  EXPECT_EQ(m.ticks("REC", kWednesday, kWednesday + 61).size(), 2u);
}

TEST(Market, Symbols) {
  for (const char* s : {"IBM", "BRK.A", "^DJI", "XYZ AC5", "A1/B"}) EXPECT_TRUE(Market::validSymbol(s)) << s;
  for (const char* s : {"", "ibm", "TOOLONGSYMBOLNAME", " IBM", "A;B"}) EXPECT_FALSE(Market::validSymbol(s)) << s;
}

}  // namespace
