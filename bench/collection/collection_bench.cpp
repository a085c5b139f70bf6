// The download lists over 10,000 securities against their plain baselines,
// measured in the same run: building the requests against the same
// Date::periodUnitsBetween calls alone (target: within 1.5x), and the
// duplicate-symbol check of a foreign list against sorting the 10,000
// symbols (target: within 2x). The ratios, of processor time, are printed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

#include "calendar/datevalue.h"
#include "download/collection/requests.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"

namespace {

// The symbol formula in tenThousand() relies on this value: 7919 shares no factor with 10000, so
// the products give every number below it once.
constexpr int32_t kEntries = 10000;

// Counts only processor time of the calling thread, so sleeping and other threads add nothing. 2 s
// and 500,000 ns give 2000.5.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

SecurityList& tenThousand() {
  // Built on the first call and never deleted, so the reference stays good for both benchmarks.
  static SecurityList* list = [] {
    char folder[] = "/tmp/zev-bench-collection-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    auto* l = new SecurityList(folder, FORMAT_OWN);
    for (int32_t k = 0; k < kEntries; ++k) {
      auto* e = new SecurityListItem;
      char symbol[16], file[20];
      // Scatters the symbols without repeating one: k = 1 gives S07919, k = 2 gives S05838 (15838
      // modulo 10000).
      std::snprintf(symbol, sizeof symbol, "S%05d", (k * 7919) % kEntries);
      // A hundred files to each three-digit prefix, numbered from 1: k = 250 gives s0020051.SEC.
      std::snprintf(file, sizeof file, "s%03d%04d.SEC", k / 100, k % 100 + 1);
      e->setSymbol(symbol);
      e->setName(symbol + 1);
      e->setFileName(file);
      e->securityId = securityIdFromFileName(file, FORMAT_OWN);
      // Between a day and about a year behind.
      e->beginDate = dateValueAtNoon(1, 2, 2023);
      // Days stop at 28, so each month accepts them. The dates run from January 1 to December 28,
      // 2024, which is 380 to 18 days before today().
      e->endDate = dateValueAtNoon(1 + k % 12, 1 + k % 28, 2024);
      e->fundamentalHistoryDate = e->endDate;
      e->fundamentalsDate = e->endDate;
      e->period = 'D';
      l->addItem(e, 0, 1, 1, 1, 1, 1);
    }
    l->setSortOrder(SORT_BY_SYMBOL);
    return l;
  }();
  return *list;
}

SecurityGroup& everyone() {
  static SecurityGroup* g = [] {
    auto* group = new SecurityGroup;
    SecurityList& l = tenThousand();
    for (int32_t i = 0; i < l.count(); ++i) group->add(int32_t(l.securityId(i)));
    return group;
  }();
  return *g;
}

const Date& today() {
  static const Date d(dateValueAtNoon(1, 15, 2025));
  return d;
}

// The baseline makes one call per entry. The sum is returned so that the calls have a result the
// compiler must keep.
int64_t unitsAlone() {
  SecurityList& l = tenThousand();
  int64_t total = 0;
  for (int32_t i = 0; i < l.count(); ++i) {
    Date last = *l.endDate(i);
    total += last.periodUnitsBetween(today(), l.period(i), ZONE_MACHINE);
  }
  return total;
}

collection::ServiceTerms counting() {
  collection::ServiceTerms t;
  t.countUnits = true;
  return t;
}

void RequestsAgainstUnitsAlone(benchmark::State& state) {
  const bool event = state.range(0) == 1;
  // Both fixtures are built here, since their first use would otherwise fall inside a timed pass.
  tenThousand();
  everyone();
  // One pass of each first, untimed: the first request array of the process
  // pays for fresh pages, which is no part of building.
  benchmark::DoNotOptimize(collection::buildEventPass(tenThousand(), everyone(), 0, today(), counting(), 5).total);
  benchmark::DoNotOptimize(unitsAlone());
  double built = 0, alone = 0;
  int n = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      // The order swaps with each iteration, so neither side always runs on the caches the other
      // has warmed: n = 0 builds first, n = 1 runs the baseline first.
      const bool buildFirst = ((n + k) % 2) == 0;
      const double t0 = threadCpuMs();
      if (buildFirst) {
        // The list is destroyed at the end of this block, before t1 is read, so freeing the
        // requests counts as building time.
        const collection::RequestList r =
            event ? collection::buildEventPass(tenThousand(), everyone(), 0, today(), counting(), 5)
                  : collection::buildCollectionRequests(tenThousand(), everyone(), today(), counting(), false, 5);
        benchmark::DoNotOptimize(r.requests.size());
      } else {
        benchmark::DoNotOptimize(unitsAlone());
      }
      const double t1 = threadCpuMs();
      (buildFirst ? built : alone) += t1 - t0;
    }
    ++n;
  }
  // Both sums cover the same number of passes, so their quotient needs no averaging.
  state.counters["ratio"] = built / alone;
  std::printf("%s requests / periodUnitsBetween alone = %.3f (target 1.50) %s\n", event ? "event" : "collection",
              built / alone, built / alone <= 1.5 ? "within" : "OVER");
}
BENCHMARK(RequestsAgainstUnitsAlone)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

void DuplicateCheckAgainstSort(benchmark::State& state) {
  std::vector<std::string> symbols;
  SecurityList& l = tenThousand();
  // No symbol repeats, so firstDuplicateOf cannot stop early at a match and the whole list is
  // checked.
  for (int32_t i = 0; i < l.count(); ++i) symbols.emplace_back(l.getSecSymbol(i));
  // The foreign list's order: not sorted.
  std::reverse(symbols.begin() + kEntries / 3, symbols.end());
  double check = 0, sorted = 0;
  int n = 0;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool checkFirst = ((n + k) % 2) == 0;
      const double t0 = threadCpuMs();
      if (checkFirst) {
        benchmark::DoNotOptimize(collection::firstDuplicateOf(symbols));
      } else {
        // Each pass sorts a fresh copy, because sorting in place would hand later passes sorted
        // input. The copying counts towards the baseline.
        std::vector<std::string> copy = symbols;
        std::sort(copy.begin(), copy.end(),
                  [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(copy.data());
      }
      const double t1 = threadCpuMs();
      (checkFirst ? check : sorted) += t1 - t0;
    }
    ++n;
  }
  state.counters["ratio"] = check / sorted;
  std::printf("duplicate check / sorting the symbols = %.3f (target 2.00) %s\n", check / sorted,
              check / sorted <= 2.0 ? "within" : "OVER");
}
BENCHMARK(DuplicateCheckAgainstSort)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
