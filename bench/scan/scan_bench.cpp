// The security-list phase of a scan over native securities of 2,500 daily
// bars (5,000 of them; ZEV_SCAN_BENCH_COUNT sets another number), written
// by the benchmark into a temporary folder.
//
// ScanPhase: the percent-change test without a template. TemplatePhase: a
// template chart holding a system test (two averages crossing) with the
// percent-change test, every security loaded from a start date before the
// first bar into the one chart window.
//
// Baseline, in the same run: a plain loop that loads the same securities
// through the same loader and runs the same tests on each (for the
// template: the system test computed on the security, without a chart
// window), without the scan's list walk, status, hit group, report limit
// and results. "ratio" is the scan over the baseline (asked: within 3);
// bars/s and securities/s of the scan; "load share", "recompute share" and
// "test share" split the baseline; "wait rounds" counts the data waits
// that did not find the data at once (asked: none for native data).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "analysis/formula/formula_list.h"
#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/graphwindow.h"
#include "shell/program_settings.h"
#include "systest/system_test_plot.h"
#include "Client/DialogModel.h"
#include "app/mainframe.h"
#include "app/startup.h"
#include "platform/base/dirs.h"
#include "platform/win32/modal.h"
#include "bench/support/offline_answers.h"
#include "platform/wincore/dialog.h"
#include "rt/clientdialogs.h"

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

// The two averages crossing, as a system's four rules.
void crossingRules(VOrdCollect& rules) {
  for (const char* rule : {"mov(c, 5, s) > mov(c, 20, s)", "mov(c, 5, s) < mov(c, 20, s)", "", ""}) {
    auto* item = new FormulaItem(rule);
    item->display = *rule ? 1 : 0;
    rules.add(item);
  }
}

app::SystemTestOptions benchOptions() {
  app::SystemTestOptions o;
  o.skipFirstSignal = 0;
  o.displayReports = 0;
  return o;
}

// The program's main frame, started offline as the program starts, for the
// chart windows of the template case.
struct Program {
  std::unique_ptr<platform::ScopedModalResponder> answers;
  std::unique_ptr<ZEV_App> app;
  bool started = false;
  explicit Program(Folder& f) {
    const std::string exe = platform::dirs::executablePath();
    const std::string bin = exe.substr(0, exe.rfind('/'));
    const fs::path prog = f.root / "prog";
    for (const char* name : {"libClient.so", "Z32ENG.LNG", "libtab32d20.so", "libVCF132.so"}) {
      std::error_code ec;
      fs::create_symlink(bin + "/" + name, prog / name, ec);
    }
    ::setenv(app::kDataDirVariable, f.data.c_str(), 1);
    answers = std::make_unique<platform::ScopedModalResponder>(&zevbench::answerOffline);
    app = std::make_unique<ZEV_App>();
    app->SetCommandLineArguments({"ZEV32"});
    started = app->InitApplication() && app->InitInstance();
  }
  ~Program() {
    if (!started) return;
    if (g_mainFrame && ::IsWindow(g_mainFrame->m_hWnd)) g_mainFrame->SendMessage(WM_CLOSE);
    app->PumpWaiting();
    app->ExitInstance();
  }
};

void TemplatePhase(benchmark::State& state) {
  Folder& f = folder();
  Program program(f);
  if (!program.started) {
    state.SkipWithError("the program did not start");
    return;
  }
  SecurityList list(f.data.c_str(), int16_t(FORMAT_OWN));
  list.scanSecurityFiles(nullptr);
  SecurityList* mainList = appSecurityList;
  SecurityLoader* mainLoader = appSecurityLoader;
  SecurityLoader& loader = *appSecurityLoader;
  appSecurityList = &list;
  appDataDirectory = f.data.c_str();
  const app::SystemTestOptions options = benchOptions();
  const app::SystemStops stops;
  g_systemTestOptions = options;
  // The template: the first security's chart with the system test.
  const std::string templ = (f.root / "prog" / "CROSS.TPL").string();
  {
    VString ref;
    list.referenceOf(0, ref, nullptr);
    ChartMdi* w = OpenChartForSecurity(nullptr, &ref, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
    if (!w) {
      state.SkipWithError("no chart window could be made");
      return;
    }
    Security* s = w->getChart()->getSecurities().front();
    VOrdCollect rules, securities;
    crossingRules(rules);
    securities.add(s);
    const VString name("Cross");
    auto* plot = new SystemTestPlot(nullptr, s, &securities, &name, &rules, nullptr, &options, &stops, 0);
    plot->setSecurities(nullptr);
    securities.removeAll();
    rules.freeContents();
    GraphWindow* pane = w->getChart()->findPricePane(s, nullptr);
    if (!pane || !pane->addPlot(plot, 1, 0) || !w->writeChartFile(templ.c_str())) {
      state.SkipWithError("the template could not be written");
      return;
    }
    w->free();
  }
  SecurityGroup chosen;
  for (int32_t i = 0; i < list.count(); ++i) chosen.add(static_cast<int32_t>(list.securityId(i)));
  VOrdCollect files;
  studies::ScanSettings setup;
  setup.chartFiles = &files;
  setup.securityGroup = &chosen;
  setup.dataDirectory = VPathString(f.data.c_str());
  setup.listFormat = FORMAT_OWN;
  setup.scanSecurityList = 1;
  setup.scanSystemSignals = 1;
  setup.scanPriceVolumeChanges = 1;
  setup.closeChange = 0.1f;
  setup.templateName = VPathString(templ.c_str());
  setup.useStartDate = 1;
  setup.startDate = Date(dateValueAtNoon(1, 1, 1990));
  const int16_t quiet = SetMsgBoxQuiet(1);
  double scanS = 0, plainS = 0, loadS = 0, computeS = 0, testS = 0;
  int64_t scanned = 0, waits = 0;
  for (auto _ : state) {
    RuverUdav scan;
    scan.setupRecord = &setup;
    VStream report;
    int32_t hits = 0;
    int16_t cancel = 0;
    const int64_t waitsBefore = RuverUdav::dataWaitRounds();
    double t0 = now();
    scan.openScanList();
    scan.scanSecurities(report, hits, nullptr, cancel);
    scan.closeScanList();
    scanS += now() - t0;
    waits += RuverUdav::dataWaitRounds() - waitsBefore;
    scanned += scan.securityCount;
    // The plain loop: the same loads, the system test computed on each
    // security and the same tests on its markers and prices.
    RuverUdav plain;
    plain.setupRecord = &setup;
    VStream plainReport;
    int32_t plainHits = 0;
    VOrdCollect rules;
    crossingRules(rules);
    const VString name("Cross");
    t0 = now();
    for (int32_t i = 0; i < list.count(); ++i) {
      VString ref;
      list.referenceOf(i, ref, nullptr);
      double l0 = now();
      Security* s = loader.loadReferenceRange(&ref, &setup.startDate, nullptr, 0, setup.loadPeriod);
      loadS += now() - l0;
      if (!s) continue;
      VOrdCollect one;
      one.add(s);
      l0 = now();
      SystemTestPlot plot(nullptr, s, &one, &name, &rules, nullptr, &options, &stops, 0);
      computeS += now() - l0;
      l0 = now();
      int32_t signals = 0;
      for (uint32_t m = 0; m < plot.memberCount(); ++m)
        if (auto* marker = dynamic_cast<ArrayPlot*>(plot.memberAt(m)))
          if (const DataArray* a = marker->getDataArray())
            for (int32_t k = std::max(0, a->count() - setup.lookbackBars); k < a->count(); ++k)
              if (!isSentinel(a->valueAt(k))) ++signals;
      plainHits += signals;
      plain.scanPriceVolumeChanges(nullptr, &one, &plainReport, &plainHits, 0.1f, 0, 0, 0, 5, 1, 1);
      testS += now() - l0;
      one.removeAll();
      loader.release(s);
      if (plainReport.length() > 40000) plainReport.clear();
    }
    plainS += now() - t0;
    rules.freeContents();
    benchmark::DoNotOptimize(hits + plainHits);
  }
  SetMsgBoxQuiet(quiet);
  appSecurityList = mainList;
  appSecurityLoader = mainLoader;
  const double n = double(state.iterations());
  state.counters["securities"] = double(scanned) / n;
  state.counters["securities/s"] = double(scanned) / scanS;
  state.counters["bars/s"] = double(scanned) * kBars / scanS;
  state.counters["scan s"] = scanS / n;
  state.counters["plain s"] = plainS / n;
  state.counters["load share"] = loadS / plainS;
  state.counters["recompute share"] = computeS / plainS;
  state.counters["test share"] = testS / plainS;
  state.counters["wait rounds"] = double(waits) / n;
  state.counters["ratio"] = scanS / plainS;
}

BENCHMARK(TemplatePhase)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Message boxes are answered as a quiet run answers them.
  platform::ScopedModalResponder answers([](const platform::ModalRequest& r) -> INT_PTR {
    return r.kind == platform::ModalKind::MessageBox ? IDOK : IDCANCEL;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
