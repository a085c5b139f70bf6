// Bars of N minutes and N ticks built by the real-time security.
#include <gtest/gtest.h>

#include "cache_fixture.h"
#include "calendar/datevalue.h"
#include "rt/cache/tickstore.h"
#include "rt/session/sessioninfo.h"

namespace {

using namespace rtcache_test;
using RTSecCache::SecCache;
using RTSecCache::unixFromDateValue;

// 2024-01-08 is a Monday; the session is 09:30 to 16:00, zone 23 (UTC fields).
DateValue at(int hour, int minute, int second = 0) { return dateValueFromFields(1, 8, 2024, hour, minute, second, 23); }
// Ticks and minutes go into the security with Unix times, while request starts and the bars that
// come out carry DateValue times, so inputs use this and expectations use at().
uint32_t unixAt(int hour, int minute, int second = 0) { return unixFromDateValue(at(hour, minute, second)); }

// Gives the security a single 09:30 to 16:00 session before a test runs, because bars are cut from
// the session start and ticks outside it are dropped. The rules are handed over first, then
// readSessHolInfo takes them up.
class Bars : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    SESSION_INFO s{};
    s.recordSize = 38;
    s.bSession[0] = 1;
    s.tradeDays[0] = 'D';
    s.sStartTime[0] = sessionTime(9, 30);
    s.sEndTime[0] = sessionTime(16, 0);
    s.chTimeZone = 23;
    s.bSingleSessionStandard = 1;
    auto* rules = new CSessionInfo(&s);
    sec.setSessHolInfo(rules, nullptr, 0);
    releaseSessionInfo(rules);
    sec.readSessHolInfo(false);
  }
  // The sign of bar picks the unit: -5 asks for bars of five minutes, 3 for bars of three ticks.
  bool request(int16_t bar, uint32_t start) {
    return sec.RequestTick(start, 0, bar, 0, 2, 0, 0, 0, 0, 198, nullptr, 0, 0, 0, 0, SERVICE_NONE);
  }
  // Built before SetUp and destroyed after TearDown, so it outlives the cache shutdown.
  Probe sec;
};

TEST_F(Bars, FiveMinuteBarsFromMinuteHistoryEndAtTheirLastSecond) {
  fakeclient::State& s = connect();
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  // Setting wall is followed by refreshNow, which makes the cache read the clock again.
  wall = unixAt(9, 40, 30);
  SecCache::refreshNow();
  ASSERT_TRUE(request(-5, at(9, 30)));
  EXPECT_TRUE(sec.TickNeedsConversion());
  fakeclient::Request& r = *s.last("ticks");
  TICKDATA asked;
  std::memcpy(&asked, r.block.data(), sizeof asked);
  EXPECT_EQ(asked.bar, -1);  // the server sends minutes

  std::vector<RTINTRADAY_PRICEREC> minutes;  // 09:39 down to 09:30
  for (int m = 9; m >= 0; --m) {
    float p = 100.0f + static_cast<float>(m);
    // Each minute has its own volume and prices, so a wrong grouping shows up in the sums: 09:34
    // gets volume 14, open 104, close 104.5, high 105, low 103.
    minutes.push_back({unixAt(9, 30 + m), static_cast<uint32_t>(10 + m), p, p + 0.5f, p + 1, p - 1});
  }
  auto cb = reinterpret_cast<RTTickCallback>(r.callback);
  cb(r.id, static_cast<int32_t>(minutes.size()), 0, 4, minutes.data(), r.user);
  auto bars = sec.all<RTINTRADAY_PRICEREC>(4);
  ASSERT_EQ(bars.size(), 2u);
  // Bars arrive newest first, so index 1 is the older one.
  EXPECT_EQ(bars[1].time, at(9, 34, 59));  // 09:30 to 09:34
  // The sum is 60. Open comes from 09:30, close from 09:34, high is 104 + 1 and low is 100 - 1.
  EXPECT_EQ(bars[1].volume, 10u + 11 + 12 + 13 + 14);
  EXPECT_FLOAT_EQ(bars[1].open, 100);
  EXPECT_FLOAT_EQ(bars[1].close, 104.5f);
  EXPECT_FLOAT_EQ(bars[1].high, 105);
  EXPECT_FLOAT_EQ(bars[1].low, 99);
  EXPECT_EQ(bars[0].time, at(9, 39, 59));
  ASSERT_TRUE(sec.HasCurrentBar());
  // The bar from 09:35 is still the current one although the clock reads 09:40:30.
  EXPECT_EQ(sec.CurrentBar().first, at(9, 35));
  EXPECT_EQ(sec.CurrentBar().sessionEnd, at(15, 59, 59));

  // No trades: one empty bar per bar length, and none in between.
  size_t before = sec.ticks.size();
  struct Beat {
    int hour, minute;
    size_t bars;  // empty bars so far
  } beats[] = {{9, 40, 0}, {9, 41, 1}, {9, 44, 1}, {9, 45, 1}, {9, 46, 2}, {9, 50, 2}};
  for (const Beat& b : beats) {
    wall = unixAt(b.hour, b.minute);
    SecCache::refreshNow();
    sec.OnHeartBeat();
    EXPECT_EQ(sec.ticks.size() - before, b.bars) << b.hour << ":" << b.minute;
  }
  // This reference holds only until the next delivery, as push_back may move the vector; the check
  // after the late minute therefore calls back() again.
  const Probe::Ticks& empty = sec.ticks.back();
  EXPECT_EQ(empty.live, 1);
  EXPECT_EQ(empty.complete, 0);
  RTINTRADAY_PRICEREC e;
  std::memcpy(&e, empty.bytes.data(), sizeof e);
  EXPECT_EQ(e.time, at(9, 49, 59));
  EXPECT_FLOAT_EQ(e.open, -32080.0f);
  EXPECT_FLOAT_EQ(e.close, -32080.0f);

  // A late minute of the bar the heartbeat closed goes back into it.
  RTINTRADAY_PRICEREC late{unixAt(9, 48), 7, 1, 2, 3, 0.5f};
  RTSecurity::ReqTickCallbackHelper2(&sec, sec.GetTickRequestId(), 1, 1, 4, &late);
  std::memcpy(&e, sec.ticks.back().bytes.data(), sizeof e);
  EXPECT_EQ(e.time, at(9, 49, 59));
  EXPECT_EQ(e.volume, 7u);
  EXPECT_FLOAT_EQ(e.open, 1);
}

TEST_F(Bars, LiveTicksBeforeTheTickBarHistoryFollowIt) {
  connect();
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  ASSERT_TRUE(request(3, at(9, 30)));
  uint32_t id = sec.GetTickRequestId();
  auto send = [&](std::vector<TICKREC> t, int live) {
    return RTSecurity::ReqTickCallbackHelper2(&sec, id, static_cast<int32_t>(t.size()), live, 1,
                                              t.empty() ? nullptr : t.data());
  };
  // Live ticks come oldest first, history newest first. Volume is the minute and price is 10 more,
  // so each bar shows which ticks it took.
  send({tick(unixAt(10, 5), 5, 15), tick(unixAt(17, 0), 99, 99), tick(unixAt(10, 6), 6, 16)}, 1);
  EXPECT_TRUE(sec.ticks.empty());  // kept until the history is there
  // One session only: held back until older data or the end shows where it starts.
  send({tick(unixAt(10, 4), 4, 14), tick(unixAt(10, 3), 3, 13), tick(unixAt(10, 2), 2, 12), tick(unixAt(10, 1), 1, 11)},
       0);
  EXPECT_TRUE(sec.ticks.empty());
  // An empty batch with a null pointer ends the history and releases what was held back.
  send({}, 0);
  // One delivery carries the bars, and a second with count 0 marks the end.
  ASSERT_EQ(sec.ticks.size(), 2u);
  EXPECT_EQ(sec.ticks[0].kind, 4);
  EXPECT_EQ(sec.ticks[0].complete, 1);
  EXPECT_EQ(sec.ticks[1].count, 0);
  auto bars = sec.all<RTINTRADAY_PRICEREC>(4);
  ASSERT_EQ(bars.size(), 2u);
  // Six ticks remain, grouped in threes from the oldest: 10:01 to 10:03, then 10:04 to 10:06. A
  // tick bar is stamped with its last tick, not with the end of a time span.
  EXPECT_EQ(bars[0].time, at(10, 6));  // 10:04, 10:05, 10:06 (17:00 lies outside)
  EXPECT_EQ(bars[0].volume, 4u + 5 + 6);
  EXPECT_FLOAT_EQ(bars[0].open, 14);
  EXPECT_FLOAT_EQ(bars[0].close, 16);
  EXPECT_EQ(bars[1].time, at(10, 3));
  EXPECT_EQ(bars[1].volume, 1u + 2 + 3);

  // Live: a new bar of three ticks, then one more that starts the next.
  send({tick(unixAt(10, 7), 7, 17), tick(unixAt(10, 8), 8, 18), tick(unixAt(10, 9), 9, 19), tick(unixAt(10, 10), 1, 20)},
       1);
  const Probe::Ticks& live = sec.ticks.back();
  EXPECT_EQ(live.kind, 3);
  ASSERT_EQ(live.count, 2);
  RTSecurity::TickBarRecord r[2];
  std::memcpy(r, live.bytes.data(), sizeof r);
  EXPECT_EQ(uint32_t{r[0].bar.volume}, 24u);  // 25-byte records: fields copied, not referenced
  // Each record has its own complete flag. The first bar is full with 7 + 8 + 9; the second holds
  // only the 10:10 tick, which leaves the whole delivery incomplete.
  EXPECT_EQ(r[0].complete, 1);
  EXPECT_EQ(uint32_t{r[1].bar.volume}, 1u);
  EXPECT_EQ(r[1].complete, 0);
  EXPECT_EQ(live.complete, 0);
}

TEST_F(Bars, ABarLengthOfZeroIsRefused) {
  connect();
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  EXPECT_FALSE(request(0, at(9, 30)));
  // A refused request leaves no request id behind.
  EXPECT_EQ(sec.GetTickRequestId(), 0u);
}

}  // namespace
