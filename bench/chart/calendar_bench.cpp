// The chart calendar per bar beside the primary security's own: bars
// between each record and the first, and one-bar steps, over ten years of
// daily records and 20,000 one-minute bars. The chart answers through its
// primary security, so the two should run within a few per cent.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "chart/chart.h"
#include "secdb/security.h"

namespace {

std::unique_ptr<Security> dailyYears() {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  Date d{dateValueAtNoon(1, 4, 2010)};
  for (int i = 0; i < 2610; ++i) {
    PriceRecord r;
    r.date = d.value;
    r.close = r.high = r.low = r.open = 10.0f + float(i % 100);
    r.volume = 100;
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return s;
}

std::unique_ptr<Security> minuteBars() {
  auto s = std::make_unique<Security>();
  s->setIntraday(-1, 0);
  s->clearData();
  const SESSION_INFO* session = s->sessionRecord();
  const HOLIDAYS_INFO* holidays = s->holidayList();
  Date bar;
  bar.setDateTime(1, 3, 2021, 9, 31, 0, s->barZone);
  bar.setToLastSecondOfPeriod(-1, session, holidays, s->barZone);
  for (int i = 0; i < 20000; ++i) {
    PriceRecord r;
    r.date = bar.value;
    r.close = r.high = r.low = r.open = 50.0f;
    r.volume = 10;
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    bar.addPeriods(1, PERIOD_INTRADAY, -1, session, holidays, s->barZone);
    bar.setToLastSecondOfPeriod(-1, session, holidays, s->barZone);
  }
  return s;
}

struct Data {
  std::unique_ptr<Security> security;
  std::vector<Date> dates;
  Chart chart;
};

Data& data(int which) {
  static Data daily{dailyYears(), {}, {}}, minutes{minuteBars(), {}, {}};
  Data& d = which == 0 ? daily : minutes;
  if (d.dates.empty()) {
    for (int i = 0; i < d.security->recordCount; ++i) d.dates.push_back(d.security->recordDate(i));
    d.chart.securities.push_back(d.security.get());
    d.chart.primarySecurity = d.security.get();
  }
  return d;
}

// Bars from the first record to each record.
void ChartPeriodsBetween(benchmark::State& state) {
  Data& d = data(int(state.range(0)));
  for (auto _ : state)
    for (const Date& at : d.dates) benchmark::DoNotOptimize(d.chart.periodsBetween(at, d.dates.front(), 0));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.dates.size()));
}

void SecurityPeriodsBetween(benchmark::State& state) {
  Data& d = data(int(state.range(0)));
  for (auto _ : state)
    for (const Date& at : d.dates) benchmark::DoNotOptimize(d.security->periodsBetween(at, d.dates.front(), 0));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.dates.size()));
}

// One-bar steps from every record.
void ChartAddPeriods(benchmark::State& state) {
  Data& d = data(int(state.range(0)));
  for (auto _ : state)
    for (const Date& at : d.dates) {
      Date x = at;
      d.chart.addPeriods(x, 1, 0);
      benchmark::DoNotOptimize(x.value);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.dates.size()));
}

void SecurityAddPeriods(benchmark::State& state) {
  Data& d = data(int(state.range(0)));
  for (auto _ : state)
    for (const Date& at : d.dates) {
      Date x = at;
      d.security->addPeriods(x, 1, 0);
      benchmark::DoNotOptimize(x.value);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(d.dates.size()));
}

// Argument 0: ten daily years; 1: 20,000 one-minute bars.
BENCHMARK(ChartPeriodsBetween)->Arg(0)->Arg(1);
BENCHMARK(SecurityPeriodsBetween)->Arg(0)->Arg(1);
BENCHMARK(ChartAddPeriods)->Arg(0)->Arg(1);
BENCHMARK(SecurityAddPeriods)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
