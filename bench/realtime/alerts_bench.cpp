// Expanding an alert's text: ExpandText of the "Quote List E-Mail" template
// (every line, prices through the display of the run time) against
// snprintf of the same fields into the same two lines, measured in the same
// run. "ns/alert" is ExpandText's processor time per alert, "base"
// snprintf's, "ratio" the quotient.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstring>

#include "realtime/alertconfig.h"

namespace {

double threadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

constexpr const char* kTemplate =
    "$(DESCRIPTION): $(TIME) - $(DATE) from Workspace: [$(WORKSPACE)]$(NEWLINE)\t$(SYMB@PRICE) $(UP+DOWN) : "
    "$(VOLUME) Shares Traded.";

void QuoteListEmail(benchmark::State& state) {
  ALERT_INFO info;
  info.alertType = "Quote Alert";
  info.description = "IBM crossed 120.000";
  info.date = "03/15/99";
  info.time = "09:15:00";
  info.workspace = "C:\\ZEV\\WORK\\Morning.ZWS";
  info.symbol = "IBM";
  info.price = 120.25f;
  info.change = 1.5f;
  info.volume = 1234500;
  CAlertConfig action;
  double expandNs = 0, plainNs = 0;
  constexpr int kRounds = 200;
  for (auto _ : state) {
    const double t0 = threadNs();
    for (int i = 0; i < kRounds; ++i) {
      int pos = 0;
      for (;;) {
        CString line;
        const int end = action.ExpandText(line, kTemplate, &info, &pos);
        benchmark::DoNotOptimize(line.GetString());
        if (end) break;
      }
    }
    const double t1 = threadNs();
    for (int i = 0; i < kRounds; ++i) {
      char first[256], second[256];
      // The workspace's name part, as the macro shows it.
      const char* slash = std::strrchr(info.workspace, '\\');
      std::snprintf(first, sizeof first, "%s: %s - %s from Workspace: [%s]", info.description, info.time, info.date,
                    slash ? slash + 1 : info.workspace);
      std::snprintf(second, sizeof second, "\t%s @ $%.3f +%.3f : %d Shares Traded.", info.symbol,
                    static_cast<double>(info.price), static_cast<double>(info.change), info.volume);
      benchmark::DoNotOptimize(first);
      benchmark::DoNotOptimize(second);
    }
    const double t2 = threadNs();
    expandNs += t1 - t0;
    plainNs += t2 - t1;
  }
  const double alerts = double(state.iterations()) * kRounds;
  state.counters["ns/alert"] = expandNs / alerts;
  state.counters["base"] = plainNs / alerts;
  state.counters["ratio"] = expandNs / plainNs;
}
BENCHMARK(QuoteListEmail);

}  // namespace


BENCHMARK_MAIN();
