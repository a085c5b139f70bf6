// What the stand-in streams and sends: every trade of a span however the
// span is cut into steps, and quote fields in the forms the client reads.
#include <gtest/gtest.h>

#include <vector>

#include "Net/NetMessages.h"
#include "dataserver/server.h"

namespace {

using dataserver::Market;

// Checks the market's trade stream and the encoded quote fields against fixed times counted from
// one Wednesday noon. The expected trades fall at seconds 10, 30 and 50 of a minute, with none
// after the close at 4 * 3600 seconds past noon. A span includes its start and excludes its end,
// so adjoining spans neither lose nor repeat a trade.
constexpr int64_t kWednesdayNoon = 1700049600;  // 2023-11-15 12:00 UTC

std::vector<int64_t> times(const std::vector<dataserver::Tick>& ticks) {
  std::vector<int64_t> t;
  for (const auto& k : ticks) t.push_back(k.time);
  return t;
}

TEST(LiveTrades, ASpanTakesEveryTradeInItWhereverItBegins) {
  Market m;
  struct Case {
    const char* what;
    int64_t from, to;
    std::vector<int64_t> seconds;  // past noon
  };
  const Case cases[] = {
      {"a minute from its start", 0, 60, {10, 30, 50}},
      {"from the middle of a minute", 15, 75, {30, 50, 70}},
      {"the last trade of a minute alone", 50, 51, {50}},
      {"between two trades", 51, 69, {}},
      {"up to the close", 4 * 3600 - 20, 4 * 3600 + 60, {4 * 3600 - 10}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> want;
    for (int64_t s : c.seconds) want.push_back(kWednesdayNoon + s);
    EXPECT_EQ(times(m.ticks("IBM", kWednesdayNoon + c.from, kWednesdayNoon + c.to)), want) << c.what;
  }
}

TEST(LiveTrades, StepsOfAnySizeStreamEachTradeOnce) {
  Market m;
  const int64_t from = kWednesdayNoon - 7, to = kWednesdayNoon + 300;
  const std::vector<int64_t> whole = times(m.ticks("IBM", from, to));
  // Five minutes of three trades each make 15; the span starts at 11:59:53, after the trade at
  // 11:59:50, so the seven extra seconds add none.
  ASSERT_EQ(whole.size(), 15u);
  for (int64_t step : {1, 7, 20, 45, 60, 61}) {
    std::vector<int64_t> streamed;
    for (int64_t t = from; t < to; t += step) {
      // The last step is cut at to; steps of 45 s, for example, end with one of 37 s.
      const auto part = times(m.ticks("IBM", t, std::min(t + step, to)));
      streamed.insert(streamed.end(), part.begin(), part.end());
    }
    EXPECT_EQ(streamed, whole) << "steps of " << step << " s";
  }
}

TEST(QuoteFields, TheDateOfTheQuoteDataIsAJulianDay) {
  Market m;
  struct Case {
    int64_t now;
    int32_t day;
  };
  // The day number changes at midnight UTC: 1700049600 / 86400 is 19676 whole days, and 2440588 +
  // 19676 = 2460264.
  const Case cases[] = {
      {kWednesdayNoon, 2460264},               // 2023-11-15
      {kWednesdayNoon - 12 * 3600, 2460264},   // its first second
      {kWednesdayNoon + 12 * 3600 - 1, 2460264},
      {kWednesdayNoon + 12 * 3600, 2460265},
      {0, 2440588},                            // 1970-01-01
  };
  for (const Case& c : cases) {
    // The two bytes of the string ask for fields 6 and 3.
    const std::vector<uint8_t> list =
        dataserver::quoteFieldList(m.quote("IBM", c.now), std::string("\x06\x03", 2), c.now);
    std::vector<netmsg::Field> fields;
    ASSERT_TRUE(netmsg::parseFieldList(list.data(), list.size(), &fields));
    const netmsg::Field* date = netmsg::findField(fields, 6, netmsg::Integer);
    ASSERT_NE(date, nullptr) << c.now;
    EXPECT_EQ(date->number(), c.day) << c.now;
    ASSERT_NE(netmsg::findField(fields, 3, netmsg::Integer), nullptr);
  }
}

}  // namespace
