// The security-list phase of a scan over native securities of 2,500 daily
// bars (5,000 of them; ZEV_SCAN_BENCH_COUNT sets another number), written
// by the benchmark into a temporary folder, with the percent-change test.
// Baseline, in the same run: a plain loop that loads the same securities
// through the same loader and runs the same test on each, without the
// scan's list walk, status, hit group, report limit and results. "ratio" is
// the scan over the baseline (asked: within 3); bars/s and securities/s of
// the scan; "load share" the part of the baseline spent loading.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstream.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/ruverudav.h"
#include "systest/system_test_report_win.h"

namespace {

namespace fs = std::filesystem;
constexpr int kBars = 2500;

int securityCount() {
  const char* n = std::getenv("ZEV_SCAN_BENCH_COUNT");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 5000;
}

struct Folder {
  fs::path root;
  std::string data;
  int count = 0;
  Folder() {
    root = fs::temp_directory_path() / ("zev_scan_bench_" + std::to_string(::getpid()));
    data = (root / "data").string();
    fs::create_directories(root / "prog");
    fs::create_directories(data);
    ::setenv("ZEV_PROGRAM_DIR", (root / "prog").c_str(), 1);
    InitAppDirectory();
    count = securityCount();
    const DateValue first = dateValueAtNoon(1, 5, 1990);
    for (int k = 0; k < count; ++k) {
      Security s;
      s.storedPeriod = s.period = MASK_WEEKDAYS;
      s.name = ("SEC" + std::to_string(k)).c_str();
      s.symbol = s.name;
      s.loadFlags &= ~LOAD_RT_LIVE;
      for (int i = 0; i < kBars; ++i) {
        PriceRecord r;
        r.date = first + 86400u * static_cast<DateValue>(i / 5 * 7 + i % 5);
        r.close = 20.0f + 5.0f * static_cast<float>((i * 7 + k) % 37) / 37.0f;
        r.open = r.close;
        r.high = r.close + 0.5f;
        r.low = r.close - 0.5f;
        r.volume = 1000 + (i * 13 + k) % 500;
        r.openInterest = MISSING_VALUE;
        s.putRec(s.recordCount, r);
      }
      s.filePath = (data + "/S" + std::to_string(k) + ".SEC").c_str();
      s.save(nullptr);
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ScanPhase(benchmark::State& state) {
  Folder& f = folder();
  SecurityList list(f.data.c_str(), int16_t(FORMAT_OWN));
  list.scanSecurityFiles(nullptr);
  SecurityLoader loader;
  appSecurityList = &list;
  appSecurityLoader = &loader;
  SecurityGroup chosen;
  for (int32_t i = 0; i < list.count(); ++i) chosen.add(static_cast<int32_t>(list.securityId(i)));
  VOrdCollect files;
  studies::ScanSettings setup;
  setup.chartFiles = &files;
  setup.securityGroup = &chosen;
  setup.dataDirectory = VPathString(f.data.c_str());
  setup.listFormat = FORMAT_OWN;
  setup.scanSecurityList = 1;
  setup.scanPriceVolumeChanges = 1;
  setup.closeChange = 0.1f;
  setup.useStartDate = 0;
  const int16_t quiet = SetMsgBoxQuiet(1);
  // Both sides read warm files.
  for (int32_t i = 0; i < list.count(); ++i) {
    VString ref;
    list.referenceOf(i, ref, nullptr);
    if (Security* s = loader.loadReference(&ref, 0, 0, LOAD_DEFAULT)) loader.release(s);
  }
  double scanS = 0, plainS = 0, loadS = 0;
  int64_t scanned = 0;
  for (auto _ : state) {
    // The scan's phase.
    RuverUdav scan;
    scan.setupRecord = &setup;
    VStream report;
    int32_t hits = 0;
    int16_t cancel = 0;
    double t0 = now();
    scan.openScanList();
    scan.scanSecurities(report, hits, nullptr, cancel);
    scan.closeScanList();
    scanS += now() - t0;
    scanned += scan.securityCount;
    // The plain loop: the same loads and the same test.
    RuverUdav plain;
    plain.setupRecord = &setup;
    VStream plainReport;
    int32_t plainHits = 0;
    t0 = now();
    for (int32_t i = 0; i < list.count(); ++i) {
      VString ref;
      list.referenceOf(i, ref, nullptr);
      const double l0 = now();
      Security* s = loader.loadReference(&ref, 0, 0, LOAD_DEFAULT);
      loadS += now() - l0;
      if (!s) continue;
      VOrdCollect one;
      one.add(s);
      plain.scanPriceVolumeChanges(nullptr, &one, &plainReport, &plainHits, 0.1f, 0, 0, 0, 5, 1, 1);
      one.removeAll();
      loader.release(s);
      if (plainReport.length() > 40000) plainReport.clear();
    }
    plainS += now() - t0;
    benchmark::DoNotOptimize(hits + plainHits);
  }
  SetMsgBoxQuiet(quiet);
  appSecurityList = nullptr;
  appSecurityLoader = nullptr;
  const double n = double(state.iterations());
  state.counters["securities"] = double(scanned) / n;
  state.counters["securities/s"] = double(scanned) / scanS;
  state.counters["bars/s"] = double(scanned) * kBars / scanS;
  state.counters["scan s"] = scanS / n;
  state.counters["plain s"] = plainS / n;
  state.counters["load share"] = loadS / plainS;
  state.counters["ratio"] = scanS / plainS;
}

BENCHMARK(ScanPhase)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
