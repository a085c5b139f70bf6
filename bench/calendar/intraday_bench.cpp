// Stepping minute bars through trading days, per bar, beside a plain integer
// stepped through the same bar times in the same run.
//
// Each iteration walks every bar of a stretch of trading days twice: once as
// a plain 64-bit integer (t += 60, jumping at each session's end to the next
// session's start, from a table of the stretch's sessions made beforehand),
// once through the calendar: Date's members one call per bar, or a
// BarCursor. "ns/bar" is the calendar's processor time per bar, "base"
// the plain integer's, "ratio" the quotient of the two. Both loops run in
// every iteration, so that a busy machine slows them alike, and each is
// timed by this thread's processor time, so that neither is charged for
// being preempted.
//
// Layouts: "single" one standard session on weekdays with whole-day holidays
// (the single-session engine), "two" two sessions a day with half days (the
// session walker), "overnight" a session from the evening before to the
// afternoon (the walker, across midnight). Every stretch holds two changes
// of the clocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "calendar/barcursor.h"
#include "intraday_layouts.h"

namespace {

using namespace intradaybench;

enum Operation { FORWARD, BACKWARD, FILL, BETWEEN, CURSOR_ON, CURSOR_BACK, CURSOR_STAMPS };

// The calendar through the same bars.
__attribute__((noinline)) int64_t calendarWalk(Operation op, const Stretch& s, int64_t bars) {
  const SESSION_INFO* session = &s.layout.session;
  const HOLIDAYS_INFO* holidays = s.layout.holidays.get();
  const TimeZoneCode zone = s.layout.zone;
  switch (op) {
    case FORWARD: {
      Date d(s.bars.front());
      for (int64_t i = 1; i < bars; ++i) {
        d.addPeriods(1, PERIOD_INTRADAY, -1, session, holidays, zone);
        benchmark::DoNotOptimize(d.value);
      }
      return d.value;
    }
    case BACKWARD: {
      Date d(s.bars.back());
      for (int64_t i = 1; i < bars; ++i) {
        d.subPeriods(1, PERIOD_INTRADAY, -1, session, holidays, zone);
        benchmark::DoNotOptimize(d.value);
      }
      return d.value;
    }
    case FILL: {  // the gap filler's step: on a bar, then to its stamp
      Date d(s.bars.front() + 59);
      for (int64_t i = 1; i < bars; ++i) {
        d.addPeriods(1, PERIOD_INTRADAY, -1, session, holidays, zone);
        d.setToLastSecondOfPeriod(-1, session, holidays, zone);
        benchmark::DoNotOptimize(d.value);
      }
      return d.value - 59;
    }
    case CURSOR_ON:
    case CURSOR_STAMPS: {  // a BarCursor to bar starts / to stamps
      const bool stamps = op == CURSOR_STAMPS;
      Date d(s.bars.front() + (stamps ? 59 : 0));
      BarCursor c(d, -1, session, holidays, zone, stamps ? BarCursor::Mark::Stamp : BarCursor::Mark::Start);
      for (int64_t i = 1; i < bars; ++i) {
        c.next();
        benchmark::DoNotOptimize(d.value);
      }
      return d.value - (stamps ? 59 : 0);
    }
    case CURSOR_BACK: {
      Date d(s.bars.back());
      BarCursor c(d, -1, session, holidays, zone, BarCursor::Mark::Start);
      for (int64_t i = 1; i < bars; ++i) {
        c.prev();
        benchmark::DoNotOptimize(d.value);
      }
      return d.value;
    }
    case BETWEEN: {  // bars from each bar's stamp to the next one's
      int64_t n = 0;
      Date a(s.bars.front() + 59), b(DateValue(0));
      for (int64_t i = 1; i < bars; ++i) {
        b.value = s.bars[size_t(i)] + 59;
        n += a.periodsBetween(b, -1, session, holidays, zone);
        a.value = b.value;
        benchmark::DoNotOptimize(n);
      }
      return n;
    }
  }
  return 0;
}

void Steps(benchmark::State& state) {
  const Operation op = Operation(state.range(0));
  const int kind = int(state.range(1));
  // ZEV_BENCH_BARS shortens the walk, for runs under a profiler.
  const char* shorter = std::getenv("ZEV_BENCH_BARS");
  const int64_t bars = shorter ? std::max<int64_t>(2, std::atoll(shorter)) : state.range(2);
  const Stretch& s = stretch(kind, bars);
  const int64_t expected = op == BETWEEN                         ? bars - 1
                           : op == BACKWARD || op == CURSOR_BACK ? int64_t(s.bars.front())
                                                                  : int64_t(s.bars.back());
  if (calendarWalk(op, s, bars) != expected) {
    state.SkipWithError("the calendar's walk ended elsewhere than the plain one");
    return;
  }
  double plainNs = 0, calendarNs = 0;
  for (auto _ : state) {
    const double t0 = threadNs();
    benchmark::DoNotOptimize(op == BACKWARD || op == CURSOR_BACK ? plainBackward(s.runs, bars)
                                                                 : plainForward(s.runs, bars));
    const double t1 = threadNs();
    benchmark::DoNotOptimize(calendarWalk(op, s, bars));
    const double t2 = threadNs();
    plainNs += t1 - t0;
    calendarNs += t2 - t1;
  }
  const double perBar = double(state.iterations()) * double(bars - 1);
  state.counters["ns/bar"] = calendarNs / perBar;
  state.counters["base"] = plainNs / perBar;
  state.counters["ratio"] = calendarNs / plainNs;
  state.SetLabel(layoutName(kind));
}

}  // namespace

// Arguments: operation (0 addPeriods(1), 1 subPeriods(1), 2 the gap
// filler's step: addPeriods(1) and setToLastSecondOfPeriod, 3 periodsBetween
// neighbouring stamps, 4 BarCursor::next to bar starts, 5 BarCursor::prev,
// 6 BarCursor::next to stamps), layout (0 single, 1 two, 2 overnight),
// bars. 100,000 minute bars are about 256 days of the single layout.
BENCHMARK(Steps)
    ->ArgNames({"op", "layout", "bars"})
    ->ArgsProduct({{FORWARD, BACKWARD, FILL, BETWEEN, CURSOR_ON, CURSOR_BACK, CURSOR_STAMPS}, {0, 1, 2}, {100000}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
