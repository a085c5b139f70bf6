// A chart folder of 10,000 files and 100 subfolders listed by the file
// dialog: each pass switches the file type, so the dialog lists the files
// into its (sorted) file list and the subfolders into its folder list, as it
// does when it opens. The baseline is a bare FindFirstFile/FindNextFile loop
// over the same folder. After the table the program prints the dialog's
// listing over the baseline (target: within 3x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/win32/fileapi.h"
#include "platform/win32/modal.h"
#include "platform/wincore/commdlg.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kFiles = 10000;
constexpr int kFolders = 100;

// The folder, made once for the run and removed at its end.
struct Folder {
  std::string path;
  Folder() {
    char pattern[] = "/tmp/zevbench.filedlg.XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    // Names in no order, so that the listing has to sort.
    for (int i = 0; i < kFiles; ++i) {
      const unsigned n = static_cast<unsigned>(i) * 7919u % 100000u;
      char name[32];
      std::snprintf(name, sizeof name, "%c%05u.CHT", 'A' + static_cast<char>(n % 26), n);
      std::ofstream(path + "/" + name) << 'x';
    }
    for (int i = 0; i < kFolders; ++i) std::filesystem::create_directory(path + "/dir" + std::to_string(i * 37 % kFolders));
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

void DialogListing(benchmark::State& state) {
  static const char filter[] = "All (*.*)\0*.*\0All again (*.*)\0*.*\0";
  char file[260] = {};
  OPENFILENAME o{};
  o.lStructSize = sizeof o;
  o.lpstrFilter = filter;
  o.nFilterIndex = 1;
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrInitialDir = folder().path.c_str();
  o.Flags = OFN_HIDEREADONLY;
  size_t listed = 0;
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    int type = 0;
    for (auto _ : state) {
      type ^= 1;
      d->select(cmb1, type);
      benchmark::DoNotOptimize(listed = SendMessage(d->item(lst1), LB_GETCOUNT, 0, 0) +
                                        SendMessage(d->item(lst2), LB_GETCOUNT, 0, 0));
    }
    d->click(IDCANCEL);
    return d->answer();
  });
  GetOpenFileName(&o);
  state.counters["entries"] = static_cast<double>(listed);
}
BENCHMARK(DialogListing)->Unit(benchmark::kMillisecond);

void BareFindLoop(benchmark::State& state) {
  const std::string pattern = folder().path + "/*.*";
  size_t listed = 0;
  for (auto _ : state) {
    listed = 0;
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      benchmark::DoNotOptimize(data.cFileName[0]);
      ++listed;
    } while (FindNextFile(h, &data));
    FindClose(h);
  }
  state.counters["entries"] = static_cast<double>(listed);
}
BENCHMARK(BareFindLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The dialog's windows measure their texts with fonts: an application object.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  folder();
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.realTimes();
  if (t.count("DialogListing") && t.count("BareFindLoop") && t.at("BareFindLoop") > 0) {
    std::printf("dialog listing %.3f ms, bare find loop %.3f ms: listing / find loop = %.2f (target: within 3)\n",
                t.at("DialogListing"), t.at("BareFindLoop"), t.at("DialogListing") / t.at("BareFindLoop"));
  }
  benchmark::Shutdown();
  return 0;
}
