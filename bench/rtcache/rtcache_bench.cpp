// The security cache: live ticks through a minute-bar store and the replay
// timer into 1-minute and 5-minute bars, and symbol look-ups.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "platform/win32/clock.h"
#include "rt/cache/seccache.h"
#include "rt/cache/tickstore.h"
#include "rt/rtserver.h"
#include "rt/rtsecurity.h"
#include "rt/session/sessioninfo.h"

namespace {

// A folder of its own for the cache and the named mappings.
struct Scratch {
  std::string dir;
  Scratch() {
    std::string t = std::filesystem::temp_directory_path().string() + "/zevbench.XXXXXX";
    // mkdtemp replaces the X's in t itself, so on success t already holds the name of the new
    // folder.
    dir = ::mkdtemp(t.data()) ? t : "/tmp";
    ::setenv("ZEV_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
    ::setenv("ZEV_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
    RTServer::InitCache(true, (dir + "/cache").c_str(), 5, 0);
  }
  ~Scratch() {
    // The cache is shut down before the folder that holds its files is removed.
    RTSecCache::SecCache::shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

class Counter : public RTSecurity {
 public:
  // Adds up the bars delivered to this security; a zero or negative count adds nothing to the
  // total.
  bool ReqTickCallback(uint32_t, int32_t count, int32_t, int32_t, int32_t, void*) override {
    bars += count > 0 ? count : 0;
    return true;
  }
  int64_t bars = 0;
};

void TicksIntoMinuteAndFiveMinuteBars(benchmark::State& state) {
  Scratch scratch;
  platform::ManualClock clock(1000);
  platform::ScopedClock installed(clock);
  SESSION_INFO s{};
  s.recordSize = 38;
  s.bSession[0] = 1;
  s.tradeDays[0] = 'D';
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.chTimeZone = 23;
  s.bSingleSessionStandard = 1;
  // The first tick falls on the session's start, 9:30 in the same zone 23 as the rules, held in
  // Unix seconds so that the ticks can be stepped by plain addition.
  const uint32_t open = RTSecCache::unixFromDateValue(dateValueFromFields(1, 8, 2024, 9, 30, 0, 23));
  constexpr int kTicks = 1000000, kBatch = 200;

  for (auto _ : state) {
    Counter one, five;
    for (Counter* c : {&one, &five}) {
      auto* rules = new CSessionInfo(&s);
      c->setSessHolInfo(rules, nullptr, 0);
      // The loop gives up its own hold on the rules once the security has been given them.
      releaseSessionInfo(rules);
      c->ReqSecurity("BENCH", "", RTSEC_TYPE_NEW, 0, SERVICE_NONE);
    }
    uint32_t start = RTSecCache::dateValueFromUnix(open);
    one.RequestTick(start, 0, -1, 0, 2, 0, 0, 0, 0, 198, nullptr, 0, 0, 0, 0, SERVICE_NONE);
    five.RequestTick(start, 0, -5, 0, 2, 0, 0, 0, 0, 198, nullptr, 0, 0, 0, 0, SERVICE_NONE);
    // Both counters opened BENCH, but the ticks are handed over just once, to the store reached
    // through the 1-minute one.
    RTSecCache::TickStore* store = one.GetCacheEntry()->minuteStore();
    std::vector<TICKREC> batch(kBatch);
    for (int done = 0; done < kTicks; done += kBatch) {
      for (int i = 0; i < kBatch; ++i) {
        int n = done + i;
        // 43 ticks share each second, which keeps the whole run inside the session: the last, n =
        // 999,999, lands 23,255 seconds after the open, at 15:57:35, before the 16:00 end. Prices
        // cycle from 100 to 102 in steps of 0.125.
        batch[static_cast<size_t>(i)] = TICKREC{open + static_cast<uint32_t>(n / 43), 100,
                                                100.0f + static_cast<float>(n % 17) * 0.125f, 0};
      }
      RTSecCache::TickStore::callback(0, kBatch, 1, 1, batch.data(), reinterpret_cast<uintptr_t>(store));
      // The installed clock is a manual one, so the loop moves it on itself after each batch,
      // before the replay runs.
      clock.skip(300);
      RTSecCache::SecCache::replay();
    }
    state.counters["1-min bars"] = static_cast<double>(one.bars);
    state.counters["5-min bars"] = static_cast<double>(five.bars);
    one.CloseSecurity();
    five.CloseSecurity();
  }
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(kTicks) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// One iteration is enough, as it already feeds a million ticks in 5,000 batches.
BENCHMARK(TicksIntoMinuteAndFiveMinuteBars)->Unit(benchmark::kMillisecond)->Iterations(1);

void LookUpBySymbolAmong10000(benchmark::State& state) {
  // Declared first, so it is destroyed last, after the securities that use the cache.
  Scratch scratch;
  std::vector<std::unique_ptr<RTSec_Base>> held;
  std::vector<std::string> symbols;
  for (int i = 0; i < 10000; ++i) {
    // 7919 shares no factor with 100000, so the 10,000 symbols are all different and come in
    // scattered order: i = 13 gives 102947, hence SYM2947.
    symbols.push_back("SYM" + std::to_string(i * 7919 % 100000));
    held.push_back(std::make_unique<RTSec_Base>());
    held.back()->OpenRTSec(symbols.back().c_str());
  }
  size_t i = 0;
  RTSec_Base probe;
  for (auto _ : state) {
    // Attaching to a known symbol: one search of the index.
    probe.OpenRTSec(symbols[i++ % symbols.size()].c_str());
    benchmark::DoNotOptimize(probe.GetCacheEntry());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(LookUpBySymbolAmong10000);

}  // namespace

BENCHMARK_MAIN();
