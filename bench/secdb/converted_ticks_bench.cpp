// A live trade delivered to a security shown as 5-minute bars over 50,000
// stored ticks (five sessions of them): the tick goes into the stored
// ticks and the shown bars follow. Against it, in the same run, the plain
// case: a security stored as 1-minute bars (the same five sessions) taking
// the live bar of the current minute. Each delivery is the run time's call
// as it arrives from the server, with a client told of the change.
// Target: within 3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calendar/dateconv.h"
#include "rt/cache/seccache.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kTicks = 50000;
constexpr int kDays = 5;

// November 13th to 17th 2023 (Monday to Friday), in the exchange's zone.
DateValue at(int day, int h, int mi, int s) { return dateValueFromFields(11, day, 2023, h, mi, s, ZONE_EASTERN); }

void regularSessions(Security& s) {
  SESSION_INFO day{};
  day.recordSize = SESSION_INFO_SIZE;
  day.bSession[0] = 1;
  day.tradeDays[0] = MASK_WEEKDAYS;
  day.sStartTime[0] = sessionTime(9, 30);
  day.sEndTime[0] = sessionTime(16, 0);
  day.chTimeZone = ZONE_EASTERN;
  day.bIsFirstSessionSameDay = 1;
  day.bSingleSessionStandard = 1;
  day.dailyPeriod = MASK_WEEKDAYS;
  s.ReqSessCallback(0, 0, &day, nullptr);
}

void setWallClock(DateValue v) {
  const uint32_t unix = v - FIRST_SECONDS_VALUE - 2208988800u;
  RTSecCache::SecCache::setWallClock([unix] { return unix; });
}

struct Client : VObject {
  int64_t events = 0;
  void onSecurityEvent(int32_t, SecurityEventRecord*) { ++events; }
};

// The live trades start at 15:00 on the last day, 20 a second.
DateValue liveTime(int64_t n) { return at(17, 15, 0, 0) + DateValue(n / 20); }

// 10,000 ticks a session over the five sessions, up to 15:00 on the last.
std::unique_ptr<Security> storedTicks() {
  auto s = std::make_unique<Security>("IBM", 1, 0, 0, LOAD_DEFAULT);
  regularSessions(*s);
  std::vector<TICKREC> ticks;
  ticks.reserve(kTicks);
  const int perDay = kTicks / kDays;
  for (int d = 0; d < kDays; ++d) {
    const DateValue open = at(13 + d, 9, 30, 0);
    const int span = d == kDays - 1 ? (15 * 60 - 9 * 60 - 30) * 60 : 390 * 60;
    for (int k = 0; k < perDay; ++k)
      ticks.push_back(TICKREC{open + DateValue(int64_t(k) * span / perDay), uint32_t(100 + k % 50),
                              100.0f + float(k % 300) * 0.01f, 0});
  }
  std::vector<TICKREC> newestFirst(ticks.rbegin(), ticks.rend());
  s->ReqTickCallback(0, int32_t(newestFirst.size()), 0, 0, 1, newestFirst.data());
  s->convertPeriod(PERIOD_INTRADAY, -5);
  return s;
}

// The same five sessions as stored 1-minute bars.
std::unique_ptr<Security> storedMinutes() {
  auto s = std::make_unique<Security>("IBM", -1, 0, 0, LOAD_DEFAULT);
  regularSessions(*s);
  std::vector<RTINTRADAY_PRICEREC> bars;
  for (int d = 0; d < kDays; ++d) {
    const int minutes = d == kDays - 1 ? 330 : 390;
    for (int m = 0; m < minutes; ++m) {
      const float c = 100.0f + float(m % 60) * 0.05f;
      bars.push_back(RTINTRADAY_PRICEREC{at(13 + d, 9, 30, 59) + DateValue(m * 60), 500, c - 0.02f, c, c + 0.1f,
                                         c - 0.1f});
    }
  }
  std::vector<RTINTRADAY_PRICEREC> newestFirst(bars.rbegin(), bars.rend());
  s->ReqTickCallback(0, int32_t(newestFirst.size()), 0, 0, 4, newestFirst.data());
  return s;
}

void ConvertedTicks(benchmark::State& state) {
  setWallClock(at(17, 15, 30, 0));
  std::unique_ptr<Security> s = storedTicks();
  Client client;
  s->addClient(&client, &Client::onSecurityEvent);
  const int32_t shown = s->recordCount;
  int64_t n = 0;
  for (auto _ : state) {
    TICKREC t{liveTime(n), 100, 101.0f + float(n % 40) * 0.01f, 0};
    ++n;
    s->ReqTickCallback(0, 1, 0, 1, 1, &t);
    benchmark::ClobberMemory();
  }
  s->removeClient(&client, &Client::onSecurityEvent);
  state.counters["stored_ticks"] = double(kTicks);
  state.counters["bars_shown"] = double(shown);
  state.counters["events"] = double(client.events);
  RTSecCache::SecCache::setWallClock(nullptr);
}

void PlainMinutes(benchmark::State& state) {
  setWallClock(at(17, 15, 30, 0));
  std::unique_ptr<Security> s = storedMinutes();
  Client client;
  s->addClient(&client, &Client::onSecurityEvent);
  const int32_t shown = s->recordCount;
  int64_t n = 0;
  for (auto _ : state) {
    const DateValue t = liveTime(n);
    const DateValue minuteEnd = t - (t % 60) + 59;
    const float c = 101.0f + float(n % 40) * 0.01f;
    RTINTRADAY_PRICEREC b{minuteEnd, uint32_t(100 + n % 7), 101.0f, c, 101.5f, 100.5f};
    ++n;
    s->ReqTickCallback(0, 1, 0, 1, 4, &b);
    benchmark::ClobberMemory();
  }
  s->removeClient(&client, &Client::onSecurityEvent);
  state.counters["bars_shown"] = double(shown);
  state.counters["events"] = double(client.events);
  RTSecCache::SecCache::setWallClock(nullptr);
}

BENCHMARK(ConvertedTicks)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainMinutes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  if (t.count("ConvertedTicks") && t.count("PlainMinutes") && t["PlainMinutes"] > 0)
    std::printf("5-minute bars over stored ticks %.1f us, plain minute bars %.1f us: ratio %.2f (target 3)\n",
                t["ConvertedTicks"], t["PlainMinutes"], t["ConvertedTicks"] / t["PlainMinutes"]);
  return 0;
}
