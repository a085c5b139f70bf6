// The Open Chart dialog's description list over a folder of 500 chart
// files. First: each refresh with nothing kept, against a bare loop of
// header-only reads of the same files (target: within 1.2x). Second: a
// refresh of the unchanged folder, the lines kept by file size and time,
// against the file dialog listing the same folder with no hook (target:
// within 2x). The program prints both ratios after the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Runs the Open Chart dialog; each pass switches the file type, which lists
// the folder and refreshes the descriptions.
void runDialog(benchmark::State& state, bool keep) {
  size_t lines = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    int type = 0;
    for (auto _ : state) {
      if (!keep) chartselect::clearDescriptionCache();
      type ^= 1;
      d->select(cmb1, type);
      d->pump();
      benchmark::DoNotOptimize(lines = static_cast<size_t>(SendMessage(d->item(chartselect::kDescriptionList), LB_GETCOUNT, 0, 0)));
    }
    d->click(IDCANCEL);
    return d->answer();
  });
  ChartSelectDlg dialog(nullptr, chartselect::kHelpOpenChart);
  const VString dir(folder().path.c_str()), filter(kFilter);
  delete dialog.openChartFile(&dir, nullptr, &filter, nullptr);
  state.counters["lines"] = static_cast<double>(lines);
}

void DescriptionsRead(benchmark::State& state) { runDialog(state, false); }
BENCHMARK(DescriptionsRead)->Unit(benchmark::kMillisecond);

void BareHeaderReads(benchmark::State& state) {
  size_t read = 0;
  for (auto _ : state) {
    read = 0;
    for (const std::string& f : folder().files) {
      ChartMdi reader;
      int32_t count = 0;
      const char* d = reader.openChartFile(f.c_str(), count);
      benchmark::DoNotOptimize(d);
      read += d != nullptr;
    }
  }
  state.counters["read"] = static_cast<double>(read);
}
BENCHMARK(BareHeaderReads)->Unit(benchmark::kMillisecond);

void DescriptionsKept(benchmark::State& state) { runDialog(state, true); }
BENCHMARK(DescriptionsKept)->Unit(benchmark::kMillisecond);

void PlainListing(benchmark::State& state) {
  static const char filter[] = "Chart files (*.cht)\0*.cht\0Chart files again (*.cht)\0*.cht\0";
  char file[260] = {};
  OPENFILENAME o{};
  o.lStructSize = sizeof o;
  o.lpstrFilter = filter;
  o.nFilterIndex = 1;
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrInitialDir = folder().path.c_str();
  o.Flags = OFN_HIDEREADONLY;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    int type = 0;
    for (auto _ : state) {
      type ^= 1;
      d->select(cmb1, type);
      d->pump();
      benchmark::DoNotOptimize(SendMessage(d->item(lst1), LB_GETCOUNT, 0, 0));
    }
    d->click(IDCANCEL);
    return d->answer();
  });
  GetOpenFileName(&o);
}
BENCHMARK(PlainListing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  folder();
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.realTimes();
  if (t.count("DescriptionsRead") && t.count("BareHeaderReads") && t.at("BareHeaderReads") > 0)
    std::printf("descriptions read %.3f ms, bare header reads %.3f ms: ratio %.2f (target: within 1.2)\n",
                t.at("DescriptionsRead"), t.at("BareHeaderReads"), t.at("DescriptionsRead") / t.at("BareHeaderReads"));
  if (t.count("DescriptionsKept") && t.count("PlainListing") && t.at("PlainListing") > 0)
    std::printf("descriptions kept %.3f ms, plain listing %.3f ms: ratio %.2f (target: within 2)\n",
                t.at("DescriptionsKept"), t.at("PlainListing"), t.at("DescriptionsKept") / t.at("PlainListing"));
  benchmark::Shutdown();
  return 0;
}
