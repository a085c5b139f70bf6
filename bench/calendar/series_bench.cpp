// Series operations over a million values, and the bar arithmetic of the
// session walker. "per_value" is the time per series value.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "rt/session/sessioninfo.h"

namespace {

// Measures whole passes over one shared minute-bar series, then single calls that count or step
// five-minute bars across years. The series is built on the first call of prices() and reused by
// the later ones, so benchmarks that alter values or dates work on their own copies, while the
// others write to a separate output array. perValue() turns the time of a pass into a time per
// element. The last two benchmarks need no series, only a session record and dates.
constexpr int32_t kValues = 1000000;

// 09:30 to 16:00 gives 390 one-minute bars a day. Zero-initialising the record leaves the other
// session slots switched off.
SESSION_INFO standardDay() {
  SESSION_INFO r{};
  r.recordSize = SESSION_INFO_SIZE;
  r.bSession[0] = 1;
  r.tradeDays[0] = 'D';
  r.sStartTime[0] = sessionTime(9, 30);
  r.sEndTime[0] = sessionTime(16, 0);
  r.chTimeZone = ZONE_EASTERN;
  r.bIsFirstSessionSameDay = r.bSingleSessionStandard = 1;
  r.dailyPeriod = 'D';
  return r;
}

// One-minute bars of a standard day with a few reserved values: a million
// of them cover about ten years.
DataArray& prices() {
  static DataArray a = [] {
    DataArray s;
    const SESSION_INFO day = standardDay();
    auto* session = new CSessionInfo(&day);
    SeriesCalendar c;
    c.period = PERIOD_INTRADAY;
    c.barWeight = -1;
    c.session = session;
    c.zone = ZONE_EASTERN;
    s.takeCalendar(c);
    releaseSessionInfo(session);
    s.expandTo(kValues);
    // The fixed seed gives every benchmark run of one build the same walk of prices.
    std::mt19937 rng(1);
    std::normal_distribution<float> step(0.0f, 0.1f);
    float p = 100;
    for (int32_t i = 0; i < kValues; ++i) {
      p += step(rng);
      // Indexes 0, 997, 1994 and so on hold the reserved value, 1004 in all. The walk itself still
      // advances there, so the next price carries on from p.
      s.putAt(i, i % 997 == 0 ? MISSING_VALUE_FLOAT : p);
    }
    Date start;
    start.setDateTime(4, 1, 1999, 9, 30, 0, ZONE_EASTERN);
    Date end = start;
    // The start is already the first bar, so the last one lies kValues - 1 steps on: 999,999 steps
    // are 2564 full days of 390 bars and 39 more.
    end.addPeriods(kValues - 1, PERIOD_INTRADAY, -1, &day, nullptr);
    s.setStartDate(start);
    s.setEndDate(end);
    return s;
  }();
  return a;
}

// The inverted rate is seconds per value: a pass of 2 ms over 1,000,000 values shows as 2 ns.
void perValue(benchmark::State& state) {
  state.counters["per_value"] =
      benchmark::Counter(double(kValues), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MovingAverage(benchmark::State& state) {
  // Benchmark arguments are integers, so the kind travels as its character code and 'S' appears as
  // 83 in the run's name.
  const char kind = static_cast<char>(state.range(0));
  const int32_t n = static_cast<int32_t>(state.range(1));
  DataArray out;
  for (auto _ : state) {
    out.movingAverage(prices(), n, kind, 0);
    benchmark::DoNotOptimize(out.values());
  }
  perValue(state);
}

void ApplyOperator(benchmark::State& state) {
  DataArray a(prices()), b(prices());
  for (auto _ : state) {
    // The result stays in a and feeds the next iteration; restoring a here would add a copy to the
    // measured time.
    a.applyOperator(b, state.range(0) ? '+' : '-');
    benchmark::DoNotOptimize(a.values());
  }
  perValue(state);
}

// The other series starts 100 bars later: aligned by date first.
void ApplyOperatorAligned(benchmark::State& state) {
  DataArray a(prices()), b(prices());
  const SESSION_INFO day = standardDay();
  Date start = b.startDate(), end = b.endDate();
  start.addPeriods(100, PERIOD_INTRADAY, -1, &day, nullptr);
  // Both ends move by the same 100 bars, so b still spans a million bars.
  end.addPeriods(100, PERIOD_INTRADAY, -1, &day, nullptr);
  b.setStartDate(start);
  b.setEndDate(end);
  for (auto _ : state) {
    a.applyOperator(b, '*');
    benchmark::DoNotOptimize(a.values());
  }
  perValue(state);
}

void ApplyScalar(benchmark::State& state) {
  DataArray a(prices());
  for (auto _ : state) {
    // A factor this close to one keeps repeated passes in range: 10,000 of them multiply a value
    // by only about 2.7.
    a.applyScalar(1.0001f, '*');
    benchmark::DoNotOptimize(a.values());
  }
  perValue(state);
}

// F must leave its second argument unchanged, since that is the shared series itself and not a
// copy.
template <int16_t (*F)(DataArray&, DataArray&, int32_t)>
void Window(benchmark::State& state) {
  DataArray out;
  for (auto _ : state) {
    F(out, prices(), static_cast<int32_t>(state.range(0)));
    benchmark::DoNotOptimize(out.values());
  }
  perValue(state);
}

void EmptyRecords(benchmark::State& state) {
  DataArray a(prices());
  std::vector<int32_t> empty;
  // Ascending indexes 5, 55, up to 999,955: 20,000 empty records. The vector outlives both calls
  // in the loop below.
  for (int32_t i = 5; i < kValues; i += 50) empty.push_back(i);
  SeriesCalendar c;
  c.period = PERIOD_INTRADAY;
  c.barWeight = -1;
  c.zone = ZONE_EASTERN;
  c.emptyRecords = empty.data();
  c.emptyRecordCount = int32_t(empty.size());
  a.takeCalendar(c);
  for (auto _ : state) {
    // One iteration is the pair of calls, so the time per value covers both.
    a.showEmptyRecs(0);
    a.showEmptyRecs(1);
  }
  perValue(state);
}

// In five-minute bars a day holds 81 and 6, together 87.
SESSION_INFO twoSessions() {
  SESSION_INFO r{};
  r.recordSize = SESSION_INFO_SIZE;
  r.bSession[0] = r.bSession[1] = 1;
  r.tradeDays[0] = r.tradeDays[1] = 'D';
  r.sStartTime[0] = sessionTime(8, 30);
  r.sEndTime[0] = sessionTime(15, 15);
  r.sStartTime[1] = sessionTime(15, 45);
  r.sEndTime[1] = sessionTime(16, 15);
  r.chTimeZone = ZONE_EASTERN;
  r.bIsFirstSessionSameDay = 1;
  return r;
}

// Bars between two dates years apart (per call), walker and single-session engine.
void PeriodsBetween(benchmark::State& state) {
  SESSION_INFO r = twoSessions();
  if (state.range(0)) {
    // Both fields change together: the second session goes and the flag selects the single-session
    // engine, leaving 08:30 to 15:15.
    r.bSession[1] = 0;
    r.bSingleSessionStandard = 1;
  }
  Date a, b;
  a.setDateTime(15, 9, 1999, 10, 0, 0, ZONE_EASTERN);
  b.setDateTime(20, 3, 2009, 11, 0, 0, ZONE_EASTERN);
  for (auto _ : state) benchmark::DoNotOptimize(a.periodsBetween(b, -5, &r, nullptr));
}

void AddPeriods(benchmark::State& state) {
  SESSION_INFO r = twoSessions();
  if (state.range(0)) {
    r.bSession[1] = 0;
    r.bSingleSessionStandard = 1;
  }
  Date a;
  a.setDateTime(15, 9, 1999, 10, 0, 0, ZONE_EASTERN);
  for (auto _ : state) {
    // addPeriods moves the date in place, so each iteration starts from a fresh copy. At 87 bars a
    // day the 200,000 steps cross about 2299 trading days, at 81 about 2469.
    Date d = a;
    d.addPeriods(200000, PERIOD_INTRADAY, -5, &r, nullptr);
    benchmark::DoNotOptimize(d.value);
  }
}

}  // namespace

// Six kinds by two lengths make twelve runs.
BENCHMARK(MovingAverage)
    ->ArgNames({"kind", "n"})
    ->ArgsProduct({{'S', 'E', 'W', 'A', 'X', 'R'}, {10, 200}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyOperator)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyOperatorAligned)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(Window<DataArrayMathLib::highest>)->Name("Highest")->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Window<DataArrayMathLib::midpoint>)->Name("Midpoint")->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Window<DataArrayMathLib::movingSum>)->Name("MovingSum")->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Window<DataArrayMathLib::variance>)->Name("Variance")->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Window<DataArrayMathLib::shift>)->Name("Shift")->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyRecords)->Unit(benchmark::kMillisecond);
// 0 runs the two-session walker, 1 the single-session engine.
BENCHMARK(PeriodsBetween)->ArgName("single")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddPeriods)->ArgName("single")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
