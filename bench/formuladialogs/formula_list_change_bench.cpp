// One accepted change of the custom formulas dialog on a 2,000-entry
// "FORMULA.LST": the file read again, one entry's description changed (the
// entry found as the dialog finds it), the list saved through a temporary
// file. Baseline: a bare FormulaList::load and save of the same file. Both
// run in turn each iteration so that the machine's load reaches both
// alike; the ratio is a counter. Asked: within 1.2 times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/dialogs/custom_formulas_dlg.h"
#include "analysis/formula/formula_list.h"
#include "shell/app_dirs.h"
#include "studies/params/parameter_item.h"

namespace {

constexpr int kEntries = 2000;

void writeList() {
  FormulaList l;
  l.useFormulaFile();
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = "Formula " + std::to_string(i);
    FormulaEntry e{new VString(name.c_str()), new VString("A formula of the benchmark"), new VOrdCollect,
                   new VOrdCollect};
    e.lines->add(new FormulaItem("mov(c, p, s)"));
    e.lines->add(new FormulaItem("mov(c, p * 2, e)"));
    e.lines->add(new FormulaItem("enterlong(fml(\"Formula 1\", 1) > fml(\"Formula 1\", 2))"));
    e.variables->add(new ParameterItem("p", "Periods", "14"));
    l.putAt(l.count(), e);
  }
  if (!l.save()) std::abort();
}

void ChangeAgainstLoadAndSave(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Clock::duration change{}, bare{};
  int n = 0;
  FormulaList shown;
  shown.useFormulaFile();
  if (!shown.load()) std::abort();
  const FormulaEntry* target = shown.entryAt(kEntries / 2);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto saved = formuladialogs::changeFormulaFile([&](FormulaList& l) {
      const int32_t k = formuladialogs::matchingEntry(l, *target);
      if (k < 0) return false;
      *l.entryAt(k)->description = (++n % 2) ? "Changed" : "A formula of the benchmark";
      return true;
    });
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(saved.get());
    if (!saved) state.SkipWithError("the change was not saved");
    {
      FormulaList l;
      l.useFormulaFile();
      if (!l.load() || !l.save()) state.SkipWithError("load and save failed");
    }
    const auto t2 = Clock::now();
    change += t1 - t0;
    bare += t2 - t1;
  }
  const double iterations = double(state.iterations());
  state.counters["change_ms"] = std::chrono::duration<double, std::milli>(change).count() / iterations;
  state.counters["load_save_ms"] = std::chrono::duration<double, std::milli>(bare).count() / iterations;
  state.counters["ratio"] = double(change.count()) / double(bare.count());
}
BENCHMARK(ChangeAgainstLoadAndSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zev_formula_change_bench";
  std::filesystem::create_directories(dir);
  ::setenv("ZEV_PROGRAM_DIR", dir.c_str(), 1);
  InitAppDirectory();
  writeList();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
