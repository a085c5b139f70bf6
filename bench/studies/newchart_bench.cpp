// The new-chart dialog and batch printing in the program, started in the
// benchmark's own process (offline, offscreen), each beside a plain
// baseline of the same run; the ratios are printed at the end.
//
// DialogOpens: File > New Chart's dialog made over a native list of 5,000
// securities, not shown (so its rows are not drawn). Baseline FillCheckList:
// secdb::fillCheckList filling the same dialog's tree list, not drawn either.
// Asked: within 1.5 times. DialogOpensEmpty opens it over an empty list, so
// that the rows' own share of the opening is printed too; DialogOpensShown
// also shows and paints it, as a person sees it open (no target).
//
// BatchPrint: a batch of 100 daily members at 4 a page into a PDF (one
// chart window, one document). Baseline PrintEachChart: each member loaded,
// its window opened and printed alone with ChartMdi::printChart on the same
// PDF printer, then closed. Asked: within 1.5 times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/index_folder.h"
#include "Client/DialogModel.h"
#include "app/mainframe.h"
#include "app/startup.h"
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "platform/base/dirs.h"
#include "platform/win32/modal.h"
#include "bench/support/offline_answers.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/batch_print_job.h"
#include "studies/dialogs/newchart_dlg.h"

// After the suite's headers: Qt's keyword macros would meet their names.
#include <QApplication>
#include "bench/support/time_keeper.h"

namespace fs = std::filesystem;

namespace {

constexpr int kListed = 5000, kMembers = 100, kPerPage = 4, kRecords = 250, kDpi = 100;

std::vector<app::PrinterChoice> pdfOnly() { return {{"PDF", app::kFilePort}}; }
std::string pdfDefault() { return "PDF"; }

void printInto(PrinterExt& printer, int16_t kind, const std::string& pdf) {
  app::DevMode m;
  m.deviceName = "PDF";
  m.dpi = kDpi;
  m.toFile = true;
  m.outputFile = pdf;
  printer.setSetup(kind, app::newBlock(m.encode()), app::newBlock(app::DevNames{"ZEVPRINT", "PDF", "FILE:"}.encode()));
}

// The program in a folder of the run's own, offline, and two lists: the
// dialog's of 5,000 entries and the batch's of 100 daily price files.
class Program {
 public:
  Program() {
    char pattern[] = "/tmp/zevbench.newchart.XXXXXX";
    root_ = mkdtemp(pattern) ? pattern : "";
    const std::string exe = platform::dirs::executablePath();
    const std::string bin = exe.substr(0, exe.rfind('/'));
    program_ = root_ + "/program";
    fs::create_directories(program_);
    for (const char* lib : {"libClient.so", "Z32ENG.LNG", "libtab32d20.so", "libVCF132.so", "libPCTREE32.so"})
      fs::create_symlink(bin + "/" + lib, program_ + "/" + lib);
    setenv("ZEV_PROGRAM_DIR", program_.c_str(), 1);
    setenv(app::kDataDirVariable, (root_ + "/data").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", (root_ + "/secret.key").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    responder_ = std::make_unique<platform::ScopedModalResponder>(&zevbench::answerOffline);
    app_ = std::make_unique<ZEV_App>();
    app_->SetCommandLineArguments({"ZEV32"});
    ok_ = app_->InitApplication() && app_->InitInstance();
    if (!ok_) return;
    app::setDefaultPrinterSource(&pdfDefault);
    app::setPrinterListSource(&pdfOnly);
    writeBatchList();
    writeDialogList();
  }
  ~Program() {
    if (app_ && ok_) {
      if (g_mainFrame && ::IsWindow(g_mainFrame->m_hWnd)) g_mainFrame->SendMessage(WM_CLOSE);
      app_->PumpWaiting();
      app_->ExitInstance();
    }
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  bool ok() const { return ok_; }
  void pump() { app_->PumpWaiting(); }
  std::string file(const std::string& name) const { return root_ + "/" + name; }

  std::unique_ptr<SecurityList> batchList, dialogList;
  SecurityGroup members;
  std::string batchDir, dialogDir;

 private:
  void writeBatchList() {
    batchDir = root_ + "/batch";
    fs::create_directories(batchDir);
    batchList = std::make_unique<SecurityList>(batchDir.c_str(), FORMAT_OWN);
    for (int k = 0; k < kMembers; ++k) {
      Security s;
      char symbol[16], file[32];
      std::snprintf(symbol, sizeof symbol, "B%03d", k);
      std::snprintf(file, sizeof file, "/b%04d.SEC", k + 1);
      s.symbol = symbol;
      s.name = (std::string("Batch ") + symbol).c_str();
      s.storedPeriod = s.period = MASK_WEEKDAYS;
      Date d;
      d.setDate(4, 1, 2010);
      uint32_t v = uint32_t(k) * 2654435761u + 1;
      float c = 20.0f + float(k % 30);
      for (int i = 0; i < kRecords; ++i) {
        v = v * 1664525u + 1013904223u;
        c = std::max(2.0f, c + float(int(v >> 24) - 128) / 256.0f);
        PriceRecord r{};
        r.date = d.value;
        r.open = c;
        r.close = c + 0.2f;
        r.high = c + 1.0f;
        r.low = c - 1.0f;
        r.volume = 1000 + int32_t(v % 5000);
        s.putRec(s.recordCount, r);
        d.addPeriodUnits(1, MASK_WEEKDAYS);
      }
      s.filePath = (batchDir + file).c_str();
      s.save(nullptr);
      auto* item = new SecurityListItem;
      s.fillListItem(batchList.get(), item);
      batchList->addItem(item, 1, 1, 1, 1, 1, 1);
      members.add(int32_t(item->securityId));
    }
    batchList->markLoaded();
  }
  void writeDialogList() {
    dialogDir = root_ + "/listed";
    fs::create_directories(dialogDir);
    dialogList = std::make_unique<SecurityList>(dialogDir.c_str(), FORMAT_OWN);
    zevbench::addNumberedEntries(*dialogList, kListed);
    dialogList->markLoaded();
  }

  std::string root_, program_;
  std::unique_ptr<platform::ScopedModalResponder> responder_;
  std::unique_ptr<ZEV_App> app_;
  bool ok_ = false;
};

Program* g_program = nullptr;

void DialogOpens(benchmark::State& state) {
  Program& p = *g_program;
  SecurityList* kept = appSecurityList;
  appSecurityList = p.dialogList.get();
  int32_t rows = 0;
  for (auto _ : state) {
    NewChartDlg dialog(g_mainFrame, -1, nullptr, nullptr, nullptr);
    UpdateWindow(dialog.tree()->hwnd());
    rows = dialog.tree()->count();
  }
  appSecurityList = kept;
  state.counters["rows"] = rows;
}
BENCHMARK(DialogOpens)->Unit(benchmark::kMillisecond);

// The same dialog over an empty list: what opening costs without the rows.
void DialogOpensEmpty(benchmark::State& state) {
  SecurityList* kept = appSecurityList;
  SecurityList empty((g_program->file("empty")).c_str(), FORMAT_OWN);
  empty.markLoaded();
  appSecurityList = &empty;
  for (auto _ : state) {
    NewChartDlg dialog(g_mainFrame, -1, nullptr, nullptr, nullptr);
    UpdateWindow(dialog.tree()->hwnd());
  }
  appSecurityList = kept;
}
BENCHMARK(DialogOpensEmpty)->Unit(benchmark::kMillisecond);

// The same dialog over the 5,000 securities shown and painted whole, as a
// person sees it open: the figure the construction alone leaves out (its
// controls' widgets, made when they are first seen, and their first pictures).
void DialogOpensShown(benchmark::State& state) {
  Program& p = *g_program;
  SecurityList* kept = appSecurityList;
  appSecurityList = p.dialogList.get();
  for (auto _ : state) {
    NewChartDlg dialog(g_mainFrame, -1, nullptr, nullptr, nullptr);
    ShowWindow(dialog.hwnd(), SW_SHOWNA);
    RedrawWindow(dialog.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ShowWindow(dialog.hwnd(), SW_HIDE);
  }
  appSecurityList = kept;
}
BENCHMARK(DialogOpensShown)->Unit(benchmark::kMillisecond);

void FillCheckList(benchmark::State& state) {
  Program& p = *g_program;
  SecurityList* kept = appSecurityList;
  appSecurityList = p.dialogList.get();
  int32_t rows = 0;
  {
    NewChartDlg dialog(g_mainFrame, -1, nullptr, nullptr, nullptr);
    TreeList* tree = dialog.tree();
    CheckListSelection selection;
    selection.showSymbol = selection.showBeginDate = selection.showEndDate = 1;
    for (auto _ : state) {
      tree->removeAll();
      secdb::fillCheckList(*p.dialogList, tree, &selection);
      UpdateWindow(tree->hwnd());
      rows = tree->count();
    }
  }
  appSecurityList = kept;
  state.counters["rows"] = rows;
}
BENCHMARK(FillCheckList)->Unit(benchmark::kMillisecond);

void BatchPrint(benchmark::State& state) {
  Program& p = *g_program;
  SecurityList* kept = appSecurityList;
  appSecurityList = p.batchList.get();
  const int16_t quiet = SetMsgBoxQuiet(1);
  ChartDataSettings settings;
  settings.eodLoadMode = 0;
  settings.eodDisplayMode = 0;
  PrinterExt printer;
  printInto(printer, PRINT_BATCH, p.file("batch.pdf"));
  app::PrintOptions o = printer.options();
  o.chartsPerPage = kPerPage;
  o.batchChart = 1;
  o.batchSystemTestPages = 0;
  printer.setOptions(o);
  studies::BatchPrintJob job;
  job.chartSettings = &settings;
  job.printer = &printer;
  job.members = &p.members;
  job.dataDirectory = p.batchDir.c_str();
  job.dataFormat = FORMAT_OWN;
  int16_t result = 1;
  for (auto _ : state) {
    result &= NewChartDlg::printBatch(&job);
    p.pump();
  }
  SetMsgBoxQuiet(quiet);
  appSecurityList = kept;
  if (!result) state.SkipWithError("the batch did not print");
  state.counters["pages"] = double((kMembers + kPerPage - 1) / kPerPage);
}
BENCHMARK(BatchPrint)->Unit(benchmark::kMillisecond);

void PrintEachChart(benchmark::State& state) {
  Program& p = *g_program;
  const int16_t quiet = SetMsgBoxQuiet(1);
  PrinterExt* printer = app::printSettings().chartPrinter.get();
  printInto(*printer, PRINT_SINGLE, p.file("single.pdf"));
  app::PrintOptions o = printer->options();
  o.singleChart = 1;
  o.singleSystemTestPages = 0;
  printer->setOptions(o);
  int16_t result = 1;
  for (auto _ : state) {
    for (int k = 0; k < kMembers; ++k) {
      Security* s = appSecurityLoader->loadListItem(p.batchList.get(), k, 0, 0, 0, LOAD_DEFAULT);
      if (!s) {
        result = 0;
        continue;
      }
      auto* record = new DateRange;
      record->securities = {s};
      record->start = s->startDate();
      record->end = s->endDate();
      auto* w = new ChartMdi(g_mainFrame, appSecurityLoader, record, nullptr, 0, 1);
      w->showPrintDialog = 0;
      result &= w->printChart();
      w->free();
    }
    p.pump();
  }
  SetMsgBoxQuiet(quiet);
  if (!result) state.SkipWithError("a chart did not print");
}
BENCHMARK(PrintEachChart)->Unit(benchmark::kMillisecond);

void ratio(const zevbench::TimeKeeper& k, const char* a, const char* b, double target) {
  zevbench::printWallCpuRatio(k, a, b, target);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  Program program;
  if (!program.ok()) {
    std::fprintf(stderr, "the program did not start\n");
    return 2;
  }
  g_program = &program;
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  ratio(keeper, "DialogOpens", "FillCheckList", 1.5);
  // The rows' share of the opening against the plain fill.
  if (keeper.has("DialogOpensEmpty") && keeper.has("FillCheckList"))
    std::printf("rows' share of the opening: DialogOpens - DialogOpensEmpty = %.3f ms, FillCheckList %.3f ms\n",
                keeper.real("DialogOpens") - keeper.real("DialogOpensEmpty"), keeper.real("FillCheckList"));
  if (keeper.has("DialogOpensShown") && keeper.has("FillCheckList"))
    std::printf("shown and painted: DialogOpensShown / FillCheckList = %.2f (not a target)\n",
                keeper.real("DialogOpensShown") / keeper.real("FillCheckList"));
  ratio(keeper, "BatchPrint", "PrintEachChart", 1.5);
  benchmark::Shutdown();
  g_program = nullptr;
  return 0;
}
