// The date axis's grid positions for 2,000 one-minute bars in a 1,000-pixel
// axis (updateGridPositions: the walk of the intraday labels, without
// drawing), with the calendar steps it takes counted. The baseline, in the
// same run, is a plain loop making the same number of one-bar steps by the
// chart's calendar. Target: within 1.3 times of the baseline, with the
// steps at one per bar plus one per label.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/dateaxis.h"
#include "platform/vclwin/vwindow.h"
#include "secdb/security.h"

namespace {

constexpr int kBars = 2000, kWidth = 1000;

Security* minuteBars() {
  auto* s = new Security;
  s->setIntraday(-1, 0);
  s->clearData();
  const SESSION_INFO* session = s->sessionRecord();
  const HOLIDAYS_INFO* holidays = s->holidayList();
  Date bar;
  bar.setDateTime(1, 3, 2021, 9, 31, 0, s->barZone);
  bar.setToLastSecondOfPeriod(-1, session, holidays, s->barZone);
  for (int i = 0; i < 6000; ++i) {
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

struct Scene {
  Scene() : host(VFrame::pixels(0, 0, 1200, 400), nullptr) {
    security.reset(minuteBars());
    auto* record = new DateRange;
    record->securities.push_back(security.get());
    record->chartKind = 19;
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
    axis = dynamic_cast<DateAxis*>(chart->dateAxis);
    axis->move(0, 0, kWidth, 40);
    axis->setVisibleRange(security->recordDate(1000), kBars);
    chart->showVerticalGrid = chart->showDemarcationGrid = 1;
    axis->updateGridPositions();
    steps = axis->calendarSteps;
  }
  ~Scene() { chart.reset(); }  // the chart goes before its security
  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  DateAxis* axis = nullptr;
  int64_t steps = 0;
};

Scene& scene() {
  static Scene s;
  return s;
}

void UpdateGridPositions(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.axis->updateGridPositions();
    benchmark::DoNotOptimize(s.axis->verticalGridX().data());
  }
  state.counters["calendar_steps"] = double(s.steps);
  state.counters["grid_lines"] = double(s.axis->verticalGridX().size());
  state.counters["day_changes"] = double(s.axis->demarcationGridX().size());
}

void PlainSteps(benchmark::State& state) {
  Scene& s = scene();
  const Date first = s.security->recordDate(1000);
  for (auto _ : state) {
    Date d = first;
    for (int64_t i = 0; i < s.steps; ++i) s.chart->addPeriods(d, 1, 0);
    benchmark::DoNotOptimize(d.value);
  }
  state.counters["calendar_steps"] = double(s.steps);
}

BENCHMARK(UpdateGridPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSteps)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
