// The data CD set-up over 30,000 local and 30,000 CD securities, half of
// them shared: SyncSets builds the synchronisation's two id sets and
// NewCdSets the new-CD update's three, against SetsBaseline, two
// std::unordered_set of the same ids intersected. FileIds collects the ids
// of 30,000 "*.SEC" files in one-character subfolders (collectSecurityFileIds)
// against WalkBaseline, a std::filesystem::recursive_directory_iterator walk
// with the same name test. After the table the program prints the ratios.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "secdb/derived/securitygroup.h"
#include "secdb/list/listitem.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secmaint/cdsetup/securitysetup.h"

#include "bench/support/time_keeper.h"

namespace {

// Count of each list and of the files. listOf needs it to share no factor with 7919, which is
// prime, so a multiple of 7919 would break the scramble.
constexpr int kCount = 30000;

// A list of n items with ids from first on, step apart, in a scrambled order.
std::unique_ptr<SecurityList> listOf(int n, int first, int step) {
  // The path is only a name for the list: the items are made in memory below.
  auto list = std::make_unique<SecurityList>("/nonexistent-bench", int16_t(FORMAT_OWN));
  list->markLoaded();
  list->setJournalOn(0);
  for (int k = 0; k < n; ++k) {
    // Since n and 7919 share no factor, j takes each value from 0 to n - 1 once, in jumps: 0,
    // 7919, 15838, 23757, then 31676 % 30000 = 1676. The 64-bit product keeps larger counts from
    // overflowing.
    const int j = int((int64_t(k) * 7919) % n);
    auto* e = new SecurityListItem;
    e->securityId = uint32_t(first + j * step);
    char symbol[16];
    // The symbol follows j, not the id, so the two lists give a shared id different symbols: 31000
    // is S15000 in the local list and S00000 in the CD list.
    std::snprintf(symbol, sizeof symbol, "S%05d", j);
    e->setSymbol(symbol);
    e->setName(symbol);
    list->addItem(e, 0, 1, 1, 1, 1, 1);
  }
  return list;
}

// Ids 1000, 1002 up to 60998. Built on the first call, which the benchmarks make before their
// timed loops, then kept for later runs.
SecurityList& local() {
  static std::unique_ptr<SecurityList> l = listOf(kCount, 1000, 2);
  return *l;
}
// Shares every other id with the local list.
SecurityList& cd() {
  // Ids 31000 to 60999 without gaps. The even ones, 15,000 in all, are also in the local list.
  static std::unique_ptr<SecurityList> l = listOf(kCount, 1000 + kCount, 1);
  return *l;
}

void SyncSets(benchmark::State& state) {
  SecurityList& a = local();
  SecurityList& b = cd();
  size_t shared = 0;
  for (auto _ : state) {
    // Fresh groups each round, so building and freeing them is timed, as it is for the baseline's
    // sets.
    SecurityGroup database, chosen;
    secmaint::buildSyncSets(a, b, database, chosen, {});
    shared = chosen.count();
    benchmark::DoNotOptimize(shared);
  }
  state.counters["shared"] = double(shared);
}
BENCHMARK(SyncSets)->Unit(benchmark::kMillisecond);

void NewCdSets(benchmark::State& state) {
  SecurityList& a = local();
  SecurityList& b = cd();
  // The earlier CD's ids are played by the whole local list, filled once outside the timing. The
  // 15,000 odd CD ids are therefore absent from it.
  SecurityGroup old;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < a.count(); ++i) ids.push_back(int32_t(a.securityId(i)));
  secmaint::addIdsInOrder(old, ids);
  size_t added = 0;
  for (auto _ : state) {
    SecurityGroup all, newIds, dropped;
    secmaint::buildNewCdSets(a, b, old, all, newIds, dropped);
    added = newIds.count();
    benchmark::DoNotOptimize(added);
  }
  state.counters["added"] = double(added);
}
BENCHMARK(NewCdSets)->Unit(benchmark::kMillisecond);

void SetsBaseline(benchmark::State& state) {
  SecurityList& a = local();
  SecurityList& b = cd();
  size_t shared = 0;
  for (auto _ : state) {
    std::unordered_set<int32_t> x, y;
    for (int32_t i = 0; i < a.count(); ++i) x.insert(int32_t(a.securityId(i)));
    for (int32_t i = 0; i < b.count(); ++i) y.insert(int32_t(b.securityId(i)));
    // Reset each round, or the counter would add up over the iterations.
    shared = 0;
    // count gives 0 or 1 in a set, so the sum is the size of the intersection, 15,000 here.
    for (int32_t id : y) shared += x.count(id);
    benchmark::DoNotOptimize(shared);
  }
  state.counters["shared"] = double(shared);
}
BENCHMARK(SetsBaseline)->Unit(benchmark::kMillisecond);

const std::string& fileFolder() {
  static std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/zev_bench_cd_files";
    // Clears what an interrupted run left, which would otherwise raise the file counts.
    std::filesystem::remove_all(d);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int k = 0; k < kCount; ++k) {
      const std::string sub = d + "/" + letters[k % 26];
      // The first 26 values of k meet each letter once, so every subfolder exists before its files
      // are written.
      if (k < 26) std::filesystem::create_directories(sub);
      char name[32];
      // Adding 32 makes an ASCII capital small: k = 27 gives B/b000027.SEC.
      std::snprintf(name, sizeof name, "%c%06d.SEC", letters[k % 26] + 32, k);
      std::ofstream(sub + "/" + name).put('x');
    }
    return d;
  }();
  return dir;
}

void FileIds(benchmark::State& state) {
  const VPathString dir(fileFolder());
  size_t n = 0;
  for (auto _ : state) {
    SecurityGroup ids;
    secmaint::collectSecurityFileIds(ids, dir, nullptr);
    n = ids.count();
    benchmark::DoNotOptimize(n);
  }
  state.counters["files"] = double(n);
}
BENCHMARK(FileIds)->Unit(benchmark::kMillisecond);

void WalkBaseline(benchmark::State& state) {
  const std::string& dir = fileFolder();
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      // The walk also yields the 26 subfolders. The length test drops their one-letter names and
      // keeps the subtraction from going below zero.
      if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".SEC") == 0) ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.counters["files"] = double(n);
}
BENCHMARK(WalkBaseline)->Unit(benchmark::kMillisecond);

// Prints nothing if a did not run or the ratio is not positive, as in a filtered run. The target
// is only printed and does not affect the exit code.
void ratio(const zevbench::TimeKeeper& k, const char* a, const char* b, double target) {
  if (!k.has(a) || k.realRatio(a, b) <= 0) return;
  std::printf("%s %.3f ms, %s %.3f ms: %.2f (target: within %.1f)\n", a, k.real(a), b, k.real(b),
              k.realRatio(a, b), target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  // These strings must equal the registered benchmark names; adding an Arg to a benchmark would
  // put a suffix on its name.
  ratio(keeper, "SyncSets", "SetsBaseline", 3.0);
  ratio(keeper, "NewCdSets", "SetsBaseline", 3.0);
  ratio(keeper, "FileIds", "WalkBaseline", 2.0);
  benchmark::Shutdown();
  // Only after the runs, since both file benchmarks read the same tree.
  std::filesystem::remove_all(fileFolder());
  return 0;
}
