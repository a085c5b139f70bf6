// The simulated market: the same seed gives the same market, trading keeps
// to the sessions, and recorded files take the place of the simulation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dataserver/market.h"
#include "support/test_env.h"

namespace {

using dataserver::Market;

// The tests ask a Market for prices at times they pass in themselves, as seconds since 1970, so
// results do not depend on the day they run. Seed, symbol and time together settle a simulated
// price. A scripted path or recorded files then take over for one symbol, and the tests check
// where that begins and ends. The catalogue tests search listings and narrow option and future
// chains with a packed filter. Session hours are read straight off the UTC clock, so this noon
// lies inside a session.
constexpr int64_t kWednesday = 1700049600;  // 2023-11-15 12:00 UTC
constexpr int64_t kDay = 86400;

TEST(Market, TheSameSeedGivesTheSameMarket) {
  Market a(7), b(7), c(8);
  // The last time lies 30 days before the ones already asked for, so the past has to agree as
  // well.
  for (int64_t t : {kWednesday, kWednesday + 3600, kWednesday - 30 * kDay}) {
    EXPECT_DOUBLE_EQ(a.quote("IBM", t).last, b.quote("IBM", t).last);
    EXPECT_DOUBLE_EQ(a.quote("IBM", t).previousClose, b.quote("IBM", t).previousClose);
  }
  // Seed and symbol each change the price: the first check varies only the seed, the next only the
  // symbol.
  EXPECT_NE(a.quote("IBM", kWednesday).last, c.quote("IBM", kWednesday).last);
  EXPECT_NE(a.quote("IBM", kWednesday).last, a.quote("MSFT", kWednesday).last);
  auto x = a.dailyBars("IBM", kWednesday - 60 * kDay, kWednesday);
  auto y = b.dailyBars("IBM", kWednesday - 60 * kDay, kWednesday);
  // Must hold before the loop, which indexes y by the length of x.
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i].close, y[i].close);
}

TEST(Market, TradingKeepsToTheSessions) {
  // The open belongs to the session and the close does not: noon less 9000 s is 09:30:00 and
  // trades, noon plus four hours is 16:00:00 and does not. The 25 December time is noon on a
  // Monday, so only the holiday can rule it out.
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
  // Tuesday noon to Thursday noon spans two nights, in which no trade may fall.
  for (auto& t : m.ticks("IBM", kWednesday - kDay, kWednesday + kDay)) EXPECT_TRUE(Market::inSession(t.time)) << t.time;
  // Asks for 09:00 to 10:00. The half hour before the open gives no bars, and the bar starting at
  // 10:00 is left out, which makes 30.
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

TEST(Market, AScriptedPathLeadsTheQuotesAndTradesAndEndsOnRequest) {
  Market m;
  // Noted before the script is set, to compare with once it has ended.
  const double walk = m.quote("IBM", kWednesday + 100).last;
  // Three prices, ten seconds apart, starting at kWednesday.
  m.scriptPrices("IBM", kWednesday, 10, {50.0, 51.5, 49.25});
  // The price is the one at index after / 10, held at the last: 9 s gives index 0, 25 s gives
  // index 2, and an hour later the path still stands at 49.25.
  struct Case {
    int64_t after;
    double last;
  } cases[] = {{0, 50.0}, {9, 50.0}, {10, 51.5}, {25, 49.25}, {3600, 49.25}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(m.quote("IBM", kWednesday + c.after).last, c.last) << c.after;
  EXPECT_NE(m.quote("IBM", kWednesday - 1).last, 50.0) << "before the path the walk holds";
  // The direction is that of the latest step: 50 to 51.5 is up at 15 s, 51.5 to 49.25 is down from
  // 20 s on.
  EXPECT_EQ(m.quote("IBM", kWednesday + 15).direction, 1);
  EXPECT_EQ(m.quote("IBM", kWednesday + 20).direction, -1);
  const auto trades = m.ticks("IBM", kWednesday, kWednesday + 60);
  ASSERT_EQ(trades.size(), 3u);
  EXPECT_FLOAT_EQ(trades[0].price, 51.5f) << "the trade at 10 s follows the path";
  EXPECT_FLOAT_EQ(trades[1].price, 49.25f);
  EXPECT_NE(m.quote("MSFT", kWednesday).last, 50.0) << "other symbols keep their walks";
  // An empty list ends the script, and the symbol returns to the very walk it had before.
  m.scriptPrices("IBM", 0, 1, {});
  EXPECT_DOUBLE_EQ(m.quote("IBM", kWednesday + 100).last, walk);
}

TEST(Market, ListsRankingsAndNews) {
  Market m;
  EXPECT_EQ(m.list("DOW30").size(), 30u);
  auto chain = m.list("OPT:XYZ");
  ASSERT_EQ(chain.size(), 16u);
  EXPECT_EQ(chain.front(), "XYZ AC5");
  // A name that is neither a known list nor a valid symbol gives an empty list, not an error.
  EXPECT_TRUE(m.list("bad symbol!").empty());
  auto gainers = m.ranked(1, 5, kWednesday);
  ASSERT_EQ(gainers.size(), 5u);
  // Gainers are ranked by the ratio of last price to previous close, not by the difference, so
  // cheap and dear symbols compare.
  auto change = [&](const std::string& s) { return m.quote(s, kWednesday).last / m.quote(s, kWednesday).previousClose; };
  for (size_t i = 1; i < gainers.size(); ++i) EXPECT_GE(change(gainers[i - 1]), change(gainers[i]));
  // A negative count still gives ten entries.
  EXPECT_EQ(m.ranked(9, -1, kWednesday).size(), 10u);
  // The symbol is matched without regard to case, and the newest headline comes first.
  auto news = m.headlines("ibm", kWednesday, 3);
  ASSERT_EQ(news.size(), 3u);
  for (auto& h : news) EXPECT_NE(h.text.find("IBM"), std::string::npos);
  EXPECT_GT(news[0].time, news[1].time);
  // rfind from position 0 tests for a beginning: the story opens with its own headline.
  EXPECT_EQ(m.story(news[0].articleId).rfind(news[0].text, 0), 0u);
  // "*" is every headline, as no text is.
  auto all = m.headlines("*", kWednesday, 5), plain = m.headlines("", kWednesday, 5);
  ASSERT_EQ(all.size(), 5u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].articleId, plain[i].articleId);
}

TEST(Market, RecordedFilesReplaceTheSimulation) {
  zevtest::TempDir dir;
  // The file name gives the symbol and the kind of data. The # line is skipped without an error,
  // while the last line is reported and the two good ones above it are kept.
  dir.write("REC.eod.csv", "# date,open,high,low,close,volume\n2023-11-13,10,11,9,10.5,1000\n2023-11-14,10.5,12,10,11.5,2000\nbad line\n");
  // Time, price and size; the second row shows that a fourth field is accepted. The two trades are
  // at noon and 60 s later.
  dir.write("REC.ticks.csv", "1700049600,11.25,100\n1700049660,11.5,200,0\n");
  dir.write("lower.eod.csv", "2023-11-13,1,1,1,1,1\n");
  Market m;
  std::vector<std::string> errors;
  // Counts symbols rather than files: REC has two files and counts once.
  EXPECT_EQ(m.loadRecorded(dir.path(), &errors), 1);
  ASSERT_EQ(errors.size(), 2u);  // the bad line, the file of no symbol
  // The range begins on 13 November and runs to Wednesday noon. Wednesday has no recorded daily
  // bar, and none is simulated to fill the gap, so two remain.
  auto bars = m.dailyBars("REC", 1699833600, kWednesday);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_FLOAT_EQ(bars[1].close, 11.5f);
  // A quote shows the latest trade at or before its time: 30 s finds the one at noon, 90 s the one
  // at 60 s.
  EXPECT_FLOAT_EQ(static_cast<float>(m.quote("REC", kWednesday + 30).last), 11.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(m.quote("REC", kWednesday + 90).last), 11.5f);
  // Comes from the daily file, as the close of 14 November.
  EXPECT_FLOAT_EQ(static_cast<float>(m.quote("REC", kWednesday).previousClose), 11.5f);
  // The end lies one second past the second trade, so both are inside.
  EXPECT_EQ(m.ticks("REC", kWednesday, kWednesday + 61).size(), 2u);
}

TEST(Market, Symbols) {
  for (const char* s : {"IBM", "BRK.A", "^DJI", "XYZ AC5", "A1/B"}) EXPECT_TRUE(Market::validSymbol(s)) << s;
  // In turn: empty, lower case, 17 characters long, a leading space, and a character outside the
  // permitted set. A space inside a symbol is allowed, as XYZ AC5 above shows.
  for (const char* s : {"", "ibm", "TOOLONGSYMBOLNAME", " IBM", "A;B"}) EXPECT_FALSE(Market::validSymbol(s)) << s;
}

}  // namespace

namespace {

using dataserver::ChainFilter;
using dataserver::Listing;

// Keeps the order of the listings, so comparing the result also checks how a search sorts.
std::vector<std::string> symbolsOf(const std::vector<Listing>& ls) {
  std::vector<std::string> out;
  for (const Listing& l : ls) out.push_back(l.symbol);
  return out;
}

TEST(MarketCatalogue, ASearchListsTheSymbolsOfTheKindThatBeginWithThePrefix) {
  Market m;
  struct Case {
    int kind;
    const char* prefix;
    std::vector<std::string> symbols;
  };
  // The prefix matches in either case, and an empty one lists the whole kind. A prefix that fits
  // nothing gives an empty result.
  const std::vector<Case> cases = {
      {dataserver::kListStock, "i", {"IBM", "INTC"}},
      {dataserver::kListStock, "MS", {"MSFT"}},
      {dataserver::kListIndex, "", {"COMP", "DJIA", "SPX"}},
      {dataserver::kListFund, "V", {"VFINX", "VWELX"}},
      {dataserver::kListFutureRoot, "", {"CL", "ES", "GC"}},
      {dataserver::kListOptionRoot, "IB", {"IBM"}},
      {dataserver::kListStock, "ZZ", {}},
      {dataserver::kListStockOption, "IBM", {}},  // chains only through a filter
  };
  for (const Case& c : cases) {
    const auto found = m.search(c.kind, c.prefix, kWednesday);
    EXPECT_EQ(symbolsOf(found), c.symbols) << c.kind << " " << c.prefix;
    for (const Listing& l : found) EXPECT_EQ(l.type, c.kind);
  }
  // at() throws on an empty result, so a failed search shows up as a test failure.
  EXPECT_EQ(m.search(dataserver::kListOptionRoot, "IBM", kWednesday).at(0).underlying, "IBM");
}

TEST(MarketCatalogue, ChainsKeepWhatTheFilterAsksFor) {
  Market m;
  // Packs a filter into 24 bytes: the first byte holds that size, and five 32-bit values follow
  // from offset 4 in the machine's byte order. In flags, 1 picks expirations by date, 2 the next
  // few, 8 limits the strikes, 16 leaves out calls and 32 leaves out puts, so 48 leaves nothing.
  auto filterOf = [](uint32_t flags, uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
    uint8_t bytes[24] = {24};
    const uint32_t v[] = {flags, first, second, third, fourth};
    std::memcpy(bytes + 4, v, sizeof v);
    return ChainFilter::read(bytes);
  };
  float low = 0, high = 0;
  const auto all = m.chain(dataserver::kListStockOption, "ibm", filterOf(0, 0, 0, 0, 0), kWednesday);
  ASSERT_EQ(all.size(), 4u * 9u * 2u) << "four expirations, nine strikes, calls and puts";
  for (const Listing& l : all) {
    EXPECT_EQ(l.underlying, "IBM");
    EXPECT_TRUE(l.putCall == 1 || l.putCall == 2);
    EXPECT_GT(l.strike, 0.0f);
  }
  // Call and put of a strike stand next to each other, so index 8 is strike 8 / 2 = 4, the middle
  // one of 0 to 8.
  const float atm = all[8].strike;  // the middle strike of the first expiration
  low = atm - 5, high = atm + 5;
  uint32_t lowBits, highBits;
  // The filter carries strikes as raw float bits in integer fields; a plain conversion would
  // change the value read back.
  std::memcpy(&lowBits, &low, 4);
  std::memcpy(&highBits, &high, 4);
  // Thirty days on lies past the second expiration and before the third, so the date range takes
  // in two of the four.
  const uint32_t second = dataserver::toDateValue(all.front().expiration + 30 * kDay);
  struct Case {
    const char* name;
    ChainFilter filter;
    size_t count;
    std::function<bool(const Listing&)> holds;
  };
  // One expiration has 9 * 2 = 18 listings. Puts alone are 4 * 9 = 36, and two expirations are 2 *
  // 18 = 36. Strikes are 5 apart, so one step either side of the middle keeps three: 24 listings
  // with both sides, 12 with calls alone.
  const std::vector<Case> cases = {
      {"puts only", filterOf(16, 0, 0, 0, 0), 36, [](const Listing& l) { return l.putCall == 2; }},
      {"neither", filterOf(48, 0, 0, 0, 0), 0, nullptr},
      {"next 2", filterOf(2, 2, 0, 0, 0), 36,
       [&](const Listing& l) { return l.expiration <= all.front().expiration + 30 * kDay; }},
      {"dates", filterOf(1, dataserver::toDateValue(all.front().expiration), second, 0, 0), 36, nullptr},
      {"1 step", filterOf(8, 0, 0, 1, 0), 4 * 3 * 2,
       [&](const Listing& l) { return l.strike >= atm - 5 && l.strike <= atm + 5; }},
      {"range", filterOf(8 | 32, 0, 0, lowBits, highBits), 4 * 3,
       [&](const Listing& l) { return l.putCall == 1 && l.strike >= low && l.strike <= high; }},
  };
  for (const Case& c : cases) {
    const auto got = m.chain(dataserver::kListStockOption, "IBM", c.filter, kWednesday);
    EXPECT_EQ(got.size(), c.count) << c.name;
    // A case without a predicate checks the count only; calling an empty std::function would
    // throw.
    if (!c.holds) continue;
    for (const Listing& l : got) EXPECT_TRUE(c.holds(l)) << c.name << " " << l.symbol;
  }
  const auto futures = m.chain(dataserver::kListFuture, "ES", filterOf(0, 0, 0, 0, 0), kWednesday);
  ASSERT_EQ(futures.size(), 4u);
  EXPECT_EQ(futures[0].symbol, "ESZ3") << "a month after mid-November 2023";
  EXPECT_GT(futures[0].openInterest, 0);
  // Each kind of chain needs a root of that kind: IBM has no futures and ES no stock options, and
  // both give an empty chain.
  EXPECT_TRUE(m.chain(dataserver::kListFuture, "IBM", filterOf(0, 0, 0, 0, 0), kWednesday).empty());
  EXPECT_TRUE(m.chain(dataserver::kListStockOption, "ES", filterOf(0, 0, 0, 0, 0), kWednesday).empty());
}

}  // namespace
