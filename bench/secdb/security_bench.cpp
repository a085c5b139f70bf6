// Appending records to a security and reading them back, per record.
//
// Daily dates cover 1900 to early 2036 (the range of a DateValue), about
// 35,500 weekdays, so the million-record runs use ticks and one-minute bars;
// the daily run appends every weekday of the range.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/date.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"

namespace {

constexpr int64_t kMillion = 1000000;

// Every weekday from 1900-01-01 (a Monday) until the range ends.
const std::vector<DateValue>& allWeekdays() {
  static const std::vector<DateValue> days = [] {
    std::vector<DateValue> v;
    Date d(dateValueAtNoon(1, 1, 1900));
    // The end date itself is left out, which stops the stepping before DateValue runs out early in
    // 2036.
    while (d.value < dateValueAtNoon(12, 31, 2035)) {
      v.push_back(d.value);
      d.addTradingDays(1, MASK_WEEKDAYS, ZONE_NONE);
    }
    return v;
  }();
  return days;
}

// Appends one bar for each weekday and returns how many were accepted; a negative result from
// putRec ends the run early, so the caller divides by the real count.
int64_t fillDaily(Security& s) {
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  PriceRecord r;
  r.volume = 1000;
  int64_t n = 0;
  for (DateValue day : allWeekdays()) {
    r.date = day;
    // The close cycles from 10 to 1009, and the other prices are fixed offsets from it.
    r.close = float(n % 1000) + 10.0f;
    r.open = r.close - 0.25f;
    r.high = r.close + 0.5f;
    r.low = r.close - 0.5f;
    if (s.putRec(s.recordCount, r) < 0) break;
    ++n;
  }
  return n;
}

// Switches the security to ticks and clears it before appending. Only date, volume and close are
// set here; the other fields stay as PriceRecord leaves them.
void fillTicks(Security& s, int64_t n) {
  s.setIntraday(1, 0);
  s.clearData();
  PriceRecord r;
  r.volume = 100;
  const DateValue t0 = dateValueFromFields(1, 2, 2020, 9, 30, 0, ZONE_NONE);
  for (int64_t k = 0; k < n; ++k) {
    // Ticks 0, 1 and 2 share 9:30:00 and tick 7 falls at 9:30:02. A million ticks cover 333,333
    // seconds, nearly four days without a break for the night.
    r.date = t0 + DateValue(k / 3);  // three ticks a second
    r.close = float(k % 500) + 1.0f;
    s.putRec(s.recordCount, r);
  }
}

void fillMinuteBars(Security& s, int64_t n) {
  s.setIntraday(-1, 0);
  s.clearData();
  Date bar(dateValueFromFields(1, 2, 2020, 0, 0, 30, ZONE_NONE));
  // Moves the start from 0:00:30 to the end of its one-minute bar as the security's own session
  // and zone define it, so this has to follow setIntraday.
  bar.setToLastSecondOfPeriod(-1, s.sessionRecord(), nullptr, s.barZone);
  PriceRecord r;
  r.volume = 100;
  for (int64_t k = 0; k < n; ++k) {
    r.date = bar.value;
    r.close = r.open = r.high = r.low = float(k % 500) + 1.0f;
    s.putRec(s.recordCount, r);
    // Adding 60 keeps the same second in every minute. Sessions are not consulted, so the bars run
    // on through nights and weekends.
    bar.value += 60;
  }
}

// Reads seven values of each record through the accessors. The sum is returned so that the caller
// can keep the compiler from dropping the reads.
double readColumns(Security& s) {
  double sum = 0;
  for (int32_t i = 0; i < s.recordCount; ++i)
    sum += double(s.dateAt(i)) + s.volumeAt(i) + s.openAt(i) + s.closeAt(i) + s.highAt(i) + s.lowAt(i) +
           s.openIntAt(i);
  return sum;
}

// Nanoseconds per record of one iteration's work over n records.
void nsPerRecord(benchmark::State& state, int64_t n) {
  // The rate is n * 1e-9 * iterations / seconds, and inverting it gives nanoseconds per record.
  // With a million records and 5 ms a pass, 0.001 / 0.005 = 0.2, inverted 5.
  state.counters["ns/record"] = benchmark::Counter(
      double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["records"] = double(n);
}

}  // namespace

static void BM_AppendDailyAllWeekdays(benchmark::State& state) {
  int64_t n = 0;
  for (auto _ : state) {
    // A new security for each pass, so the time includes growing from empty and the release at the
    // end.
    Security s;
    n = fillDaily(s);
    benchmark::DoNotOptimize(s.recordCount);
  }
  nsPerRecord(state, n);
}
BENCHMARK(BM_AppendDailyAllWeekdays)->Unit(benchmark::kMillisecond);

static void BM_AppendMillionTicks(benchmark::State& state) {
  for (auto _ : state) {
    Security s;
    fillTicks(s, kMillion);
    benchmark::DoNotOptimize(s.recordCount);
  }
  nsPerRecord(state, kMillion);
}
BENCHMARK(BM_AppendMillionTicks)->Unit(benchmark::kMillisecond);

static void BM_AppendMillionMinuteBars(benchmark::State& state) {
  for (auto _ : state) {
    Security s;
    fillMinuteBars(s, kMillion);
    benchmark::DoNotOptimize(s.recordCount);
  }
  nsPerRecord(state, kMillion);
}
BENCHMARK(BM_AppendMillionMinuteBars)->Unit(benchmark::kMillisecond);

static void BM_ReadMillionRecordColumns(benchmark::State& state) {
  Security s;
  // Filled once before the loop, so only the reading is timed.
  fillTicks(s, kMillion);
  for (auto _ : state) benchmark::DoNotOptimize(readColumns(s));
  nsPerRecord(state, s.recordCount);
}
BENCHMARK(BM_ReadMillionRecordColumns)->Unit(benchmark::kMillisecond);

static void BM_IndexOfDateInMillionTicks(benchmark::State& state) {
  Security s;
  fillTicks(s, kMillion);
  const DateValue first = s.dateAt(0), span = s.dateAt(s.recordCount - 1) - first;
  uint32_t k = 0;
  for (auto _ : state) {
    // A cheap pseudo-random sequence, wrapping at 32 bits and the same in every run. The first k
    // is 1013904223, which asks for second 238,570 of the 333,333 with 1 as the second argument;
    // the 0 to 2 there goes with the three ticks in each second.
    k = k * 1664525u + 1013904223u;
    benchmark::DoNotOptimize(s.indexOfDate(Date(first + k % span, int16_t(k % 3))));
  }
}
BENCHMARK(BM_IndexOfDateInMillionTicks);

static void BM_HideAndShowEmptyRecords(benchmark::State& state) {
  Security s;
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  // Every tenth weekday without data.
  PriceRecord r;
  int32_t n = 0;
  for (DateValue day : allWeekdays()) {
    // n counts the skipped days too, so the weekdays with n = 9, 19, 29 and so on get no record.
    // How many empty records result is reported below.
    if (n++ % 10 != 9) {
      r.date = day;
      r.close = 10.0f;
      s.putRec(s.recordCount, r);
    }
  }
  for (auto _ : state) {
    // Hiding and showing are timed as a pair, so each pass starts from the same state and the
    // counters below are read with the empty records shown.
    s.showEmptyRecs(0);
    s.showEmptyRecs(1);
  }
  state.counters["records"] = double(s.recordCount);
  state.counters["empty"] = double(s.emptyRecordCount());
}
BENCHMARK(BM_HideAndShowEmptyRecords)->Unit(benchmark::kMicrosecond);

static void BM_LoadCloseSeries(benchmark::State& state) {
  Security s;
  fillTicks(s, kMillion);
  for (auto _ : state) {
    // A new array for each pass, so no load can reuse the storage of the one before.
    DataArray a;
    benchmark::DoNotOptimize(a.loadField(&s, 'C'));
  }
  nsPerRecord(state, s.recordCount);
}
BENCHMARK(BM_LoadCloseSeries)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
