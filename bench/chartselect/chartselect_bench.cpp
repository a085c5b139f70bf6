// The Open Chart dialog's description list over a folder of 500 chart
// files, each figure against its baseline measured pass by pass beside it,
// so that both meet the same load on a shared machine:
//   DescriptionsRead  the description list's refresh with nothing kept
//                     (every file's header read), against a bare loop of
//                     header-only reads of the same files (target: within
//                     1.2x);
//   DescriptionsKept  a change of file type, which lists the folder and
//                     refreshes the descriptions, the lines kept by file
//                     size and time, against a second file dialog with no
//                     hook listing the same folder (target: within 2x).
// Shown with no target: the first with the dialog's listing before each
// refresh. The program prints the ratios after the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/support/time_keeper.h"
#include "chart/chartmdi.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"
#include "studies/dialogs/chart_select_dlg.h"

namespace {

constexpr int kFiles = 500;
constexpr char kFilter[] = "Chart files (*.cht)|*.cht|Chart files again (*.cht)|*.cht|";
constexpr char kPlainFilter[] = "Chart files (*.cht)\0*.cht\0Chart files again (*.cht)\0*.cht\0";

struct Folder {
  std::string path;
  std::vector<std::string> files;
  Folder() {
    char pattern[] = "/tmp/zevbench.chartselect.XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "C%04d.CHT", (i * 7919) % 10000);
      ChartMdi w;
      std::snprintf(w.description, sizeof w.description, "Chart number %d", i);
      const std::string file = path + "/" + name;
      if (w.writeChartFile(file.c_str())) files.push_back(file);
    }
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

const Folder& folder() {
  static const Folder f;
  return f;
}

// The baselines' means in ms, by the benchmark that measured them.
std::map<std::string, double>& baselines() {
  static std::map<std::string, double> b;
  return b;
}

double seconds(const std::function<void()>& pass) {
  const auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t bareReads() {
  size_t read = 0;
  for (const std::string& f : folder().files) {
    ChartMdi reader;
    int32_t count = 0;
    const char* d = reader.openChartFile(f.c_str(), count);
    benchmark::DoNotOptimize(d);
    read += d != nullptr;
  }
  return read;
}

// One change of file type in a file dialog: it lists the folder (and the
// chart dialog's hook then refreshes its descriptions).
void switchType(platform::DialogSession& d, int& type) {
  type ^= 1;
  d.select(cmb1, type);
  d.pump();
}

// The Open Chart dialog on the folder; `work` runs while it is open.
void withChartDialog(const std::function<void(platform::DialogSession&)>& work) {
  int depth = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    if (depth++ == 0) work(*d);
    d->click(IDCANCEL);
    return d->answer();
  });
  ChartSelectDlg dialog(nullptr, chartselect::kHelpOpenChart);
  const VString dir(folder().path.c_str()), filter(kFilter);
  delete dialog.openChartFile(&dir, nullptr, &filter, nullptr);
}

// The description list's refresh alone, as the dialog posts it after each
// listing (or, with `list`, the listing and its refresh), nothing kept,
// each pass beside a bare loop of header reads of the same files.
void runReads(benchmark::State& state, bool list, const char* name) {
  double bare = 0;
  size_t lines = 0, read = 0;
  withChartDialog([&](platform::DialogSession& d) {
    int type = 0;
    for (auto _ : state) {
      chartselect::clearDescriptionCache();
      state.SetIterationTime(seconds([&] {
        if (list) {
          switchType(d, type);
        } else {
          PostMessage(d.hwnd(), chartselect::kRefreshMessage, 0, 0);
          d.pump();
        }
      }));
      bare += seconds([&] { read = bareReads(); });
    }
    lines = static_cast<size_t>(SendMessage(d.item(chartselect::kDescriptionList), LB_GETCOUNT, 0, 0));
  });
  const double passes = static_cast<double>(state.iterations());
  if (passes > 0) baselines()[name] = bare / passes * 1e3;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["bare_ms"] = passes > 0 ? bare / passes * 1e3 : 0;
  state.counters["bare_read"] = static_cast<double>(read);
}

void DescriptionsRead(benchmark::State& state) { runReads(state, false, "DescriptionsRead"); }
BENCHMARK(DescriptionsRead)->UseManualTime()->Unit(benchmark::kMillisecond);

void DescriptionsReadAfterListing(benchmark::State& state) { runReads(state, true, "DescriptionsReadAfterListing"); }
BENCHMARK(DescriptionsReadAfterListing)->UseManualTime()->Unit(benchmark::kMillisecond);

// A type change in the Open Chart dialog with the lines kept, each pass
// beside the same change in a plain file dialog (no hook, no template) on
// the same folder, open at the same time.
void DescriptionsKept(benchmark::State& state) {
  double plain = 0;
  size_t lines = 0, listed = 0;
  withChartDialog([&](platform::DialogSession& chart) {
    char file[260] = {};
    OPENFILENAME o{};
    o.lStructSize = sizeof o;
    o.lpstrFilter = kPlainFilter;
    o.nFilterIndex = 1;
    o.lpstrFile = file;
    o.nMaxFile = sizeof file;
    o.lpstrInitialDir = folder().path.c_str();
    o.Flags = OFN_HIDEREADONLY;
    platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
      auto* p = static_cast<platform::DialogSession*>(r.object);
      int chartType = 0, plainType = 0;
      // The lines are read once before the passes.
      switchType(chart, chartType);
      for (auto _ : state) {
        state.SetIterationTime(seconds([&] { switchType(chart, chartType); }));
        plain += seconds([&] { switchType(*p, plainType); });
      }
      lines = static_cast<size_t>(SendMessage(chart.item(chartselect::kDescriptionList), LB_GETCOUNT, 0, 0));
      listed = static_cast<size_t>(SendMessage(p->item(lst1), LB_GETCOUNT, 0, 0));
      p->click(IDCANCEL);
      return p->answer();
    });
    GetOpenFileName(&o);
  });
  const double passes = static_cast<double>(state.iterations());
  if (passes > 0) baselines()["DescriptionsKept"] = plain / passes * 1e3;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["plain_ms"] = passes > 0 ? plain / passes * 1e3 : 0;
  state.counters["plain_listed"] = static_cast<double>(listed);
}
BENCHMARK(DescriptionsKept)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  folder();
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  const auto t = keeper.realTimes();
  auto print = [&](const char* name, const char* what, const char* baseline, const char* target) {
    const auto measured = t.find(name);
    const auto base = baselines().find(name);
    if (measured == t.end() || base == baselines().end() || base->second <= 0) return;
    std::printf("%s %.3f ms, %s %.3f ms: ratio %.2f (%s)\n", what, measured->second, baseline, base->second,
                measured->second / base->second, target);
  };
  print("DescriptionsRead", "descriptions read", "bare header reads", "target: within 1.2");
  print("DescriptionsReadAfterListing", "descriptions read after the dialog's listing", "bare header reads",
        "no target");
  print("DescriptionsKept", "descriptions kept", "plain listing", "target: within 2");
  benchmark::Shutdown();
  return 0;
}
