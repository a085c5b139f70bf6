// The gap filler of a security of minute bars, per bar, beside a plain
// integer stepped through the same bar times in the same run.
//
// Records arrive for every tenth bar of a stretch of trading days; putRec
// fills the nine bars between with empty records, one calendar step (to the
// next bar and its stamp) each. "ns/bar" is putRec's processor time per
// bar, empty or not, including the stores into the columns; "base" the
// plain integer's (see intraday_layouts.h); "ratio" the quotient.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "intraday_layouts.h"
#include "secdb/security.h"

namespace {

using namespace intradaybench;

constexpr int64_t kEvery = 10;

void install(Security& s, const Layout& l) {
  s.setIntraday(-1, 0);
  auto* session = new CSessionInfo(&l.session);
  auto* holidays = new CHolidaysInfo(copyHolidaysInfo(l.holidays.get(), holidaysInfoSize(l.holidays.get())));
  s.setSessHolInfo(session, holidays, SESSION_OWNER_HOLDER);
  releaseSessionInfo(session);
  releaseHolidaysInfo(holidays);
}

__attribute__((noinline)) int32_t fill(Security& s, const Stretch& st, int64_t bars) {
  s.clearData();
  PriceRecord r;
  r.volume = 100;
  for (int64_t i = 0; i < bars; i += kEvery) {
    r.date = st.bars[size_t(i)] + 59;
    r.close = r.open = r.high = r.low = float(i % 500) + 1.0f;
    if (s.putRec(s.recordCount, r) < 0) return -1;
  }
  return s.recordCount;
}

void GapFill(benchmark::State& state) {
  const int kind = int(state.range(0));
  const char* shorter = std::getenv("ZEV_BENCH_BARS");
  int64_t bars = shorter ? std::max<int64_t>(2, std::atoll(shorter)) : state.range(1);
  const Stretch& st = stretch(kind, bars);
  bars = (bars - 1) / kEvery * kEvery + 1;  // ends on a record
  Security s;
  install(s, st.layout);
  if (fill(s, st, bars) != bars) {
    state.SkipWithError("the gap filler made another number of bars");
    return;
  }
  double plainNs = 0, fillNs = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    benchmark::DoNotOptimize(plainForward(st.runs, bars));
    const double t1 = threadNs();
    benchmark::DoNotOptimize(fill(s, st, bars));
    const double t2 = threadNs();
    plainNs += t1 - t0;
    fillNs += t2 - t1;
  }
  const double perBar = double(state.iterations()) * double(bars - 1);
  state.counters["ns/bar"] = fillNs / perBar;
  state.counters["base"] = plainNs / perBar;
  state.counters["ratio"] = fillNs / plainNs;
  state.SetLabel(layoutName(kind));
}

}  // namespace

// Arguments: layout (0 single, 1 two, 2 overnight), bars.
BENCHMARK(GapFill)->ArgNames({"layout", "bars"})->ArgsProduct({{0, 1, 2}, {100000}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
