// The data sheet window over one-minute securities of 100,000 and 1,000,000
// records with 20 fundamental history fields (a value every 1,000th record),
// in a framework MDI frame, each case against a plain baseline in the same
// run:
// - Open: the window made on the list item (load, columns, layout, shown)
//   against OpenBaseline, the loader's loadListItem of the same item plus one
//   memcpy of every column the grid shows, each as a full column (target 2);
// - Save: storing the grid into the scratch security and Security::save
//   against SaveBaseline, Security::save of the same records alone (1.5);
// - InsertRow: one leading row inserted with its date against
//   InsertBaseline, one memmove of every column the grid shows, each as a
//   full column (3);
// - the grid's memory against 4 bytes x rows x columns (1.25), printed.
// The grid keeps only the cells of a fundamental column that hold a value;
// the baselines still count such a column in full.
// The program prints the ratios after the table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/offline_answers.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/mfcwin/win32_mdi.h"
#include "platform/vclwin/vmdi.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/message.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/datasheet/sheetmdidoc.h"
#include "support/time_keeper.h"

namespace {

constexpr int kFundamentals = 20;
constexpr int kFundamentalStep = 1000;
constexpr int kFrameResource = 300;

struct Env {
  std::string folder;
  CWinApp* app = nullptr;
  CMDIFrameWnd* frame = nullptr;
  VMdiAppView* appView = nullptr;
  SecurityLoader* loader = nullptr;
  SecurityList* list = nullptr;
  std::map<int, int32_t> indexOfSize;
};
Env g;

const char* symbolOf(int records) { return records >= 1000000 ? "M1M" : "M100K"; }

// n records a minute apart, with opens and open interest, and the
// fundamental fields.
void writeSecurity(int n) {
  Security s;
  s.symbol = symbolOf(n);
  s.name = s.symbol;
  // Stored as single-trade records a minute apart: minute bars would need
  // session rules for their gaps, and the sheet treats both alike.
  s.setIntraday(1, 0);
  s.clearData();
  s.expandTo(uint32_t(n));
  const DateValue start = dateValueFromFields(1, 4, 2021, 9, 30, 0, ZONE_NONE);
  for (int i = 0; i < n; ++i) {
    PriceRecord r;
    r.date = start + 60u * static_cast<uint32_t>(i);
    r.open = 100.0f + static_cast<float>(i % 1000) * 0.25f;
    r.high = r.open + 1.5f;
    r.low = r.open - 1.25f;
    r.close = r.open + 0.5f;
    r.volume = 1000 + i % 5000;
    r.openInterest = i % 700;
    s.putRec(s.recordCount, r);
  }
  char name[16];
  for (int f = 0; f < kFundamentals; ++f) {
    std::snprintf(name, sizeof name, "FUND%02d", f + 1);
    s.defineFundamentalField(name, name);
  }
  for (int i = 0; i < n; i += kFundamentalStep) {
    const Date at(start + 60u * static_cast<uint32_t>(i));
    for (int f = 0; f < kFundamentals; ++f) {
      std::snprintf(name, sizeof name, "FUND%02d", f + 1);
      s.putFundamentalAt(&at, name, float(i % 97) + float(f), nullptr);
    }
  }
  s.filePath = (g.folder + "/" + s.symbol.str() + ".SEC").c_str();
  if (s.save(g.list) != 0) std::fprintf(stderr, "could not write %s\n", s.symbol.gets());
}

bool setup() {
  char dir[] = "/tmp/bench_sheetwindow_XXXXXX";
  if (!mkdtemp(dir)) return false;
  g.folder = dir;
  setenv("ZEV_WINDOWS_DIR", dir, 1);
  setenv("ZEV_REGISTRY_FILE", (g.folder + "/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", dir, 1);
  g.app = new CWinApp("Data Sheet Bench");
  g.app->InitApplication();
  g.frame = new CMDIFrameWnd;
  if (!g.frame->LoadFrame(kFrameResource)) return false;
  // The program's frame always has its menu: a window's own menu replaces
  // it in the same strip and the MDI client keeps its size.
  HMENU menu = ::CreateMenu();
  ::AppendMenu(menu, MF_STRING, 1, "&File");
  ::SetMenu(g.frame->m_hWnd, menu);
  g.frame->m_hMenuDefault = menu;
  g.app->m_pMainWnd = g.frame;
  g.frame->MoveWindow(0, 0, 1280, 900);
  g.frame->ShowWindow(SW_SHOW);
  g.appView = new VMdiAppView;
  if (!g.appView->bindFrame(g.frame->m_hWnd, g.frame->m_hWndMDIClient)) return false;
  g.loader = new SecurityLoader;
  appSecurityLoader = g.loader;
  g.list = new SecurityList(g.folder.c_str(), FORMAT_OWN);
  for (int n : {100000, 1000000}) writeSecurity(n);
  for (int32_t i = 0; i < g.list->count(); ++i)
    for (int n : {100000, 1000000})
      if (std::string(g.list->getSecSymbol(i)) == symbolOf(n)) g.indexOfSize[n] = i;
  if (g.indexOfSize.size() != 2) return false;
  // The first intraday load finds the real-time library missing and says
  // so once; that box is answered here, outside every timing.
  if (Security* s = g.loader->loadListItem(g.list, g.indexOfSize[100000], 0, 0, 0, 0x1010001)) g.loader->release(s);
  return true;
}

SheetMdiDoc* openWindow(int records) {
  auto* w = new SheetMdiDoc(nullptr, g.list, g.indexOfSize[records], 1);
  platform::pumpMessages();
  return w->opened() ? w : nullptr;
}

void closeWindow(SheetMdiDoc* w) {
  ::SendMessage(w->m_hWnd, WM_CLOSE, 0, 0);
  // Until the window is gone and the frame has painted where it was: none
  // of that belongs to the next open.
  for (int rounds = 0; rounds < 10 && platform::pumpMessages() > 0; ++rounds) {
  }
}

// The window over the benchmark's records, or null with the benchmark
// skipped.
SheetMdiDoc* openFor(benchmark::State& state) {
  SheetMdiDoc* w = openWindow(int(state.range(0)));
  if (!w) state.SkipWithError("the window did not open");
  return w;
}

// The arrays a grid of dense columns holds: every column's values and the
// date column's high halves.
size_t denseArrays(const SheetMdiDoc* w) { return size_t(w->totalColumns) + 1; }

void Open(benchmark::State& state) {
  const int records = int(state.range(0));
  for (auto _ : state) {
    SheetMdiDoc* w = openWindow(records);
    if (!w) {
      state.SkipWithError("the window did not open");
      return;
    }
    state.PauseTiming();
    closeWindow(w);
    state.ResumeTiming();
  }
  state.counters["records"] = records;
}
BENCHMARK(Open)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void OpenBaseline(benchmark::State& state) {
  const int records = int(state.range(0));
  const int columns = 1 + 7 + kFundamentals;  // the date's two halves, six prices, the fundamentals
  std::vector<std::vector<float>> copies(size_t(columns), std::vector<float>(size_t(records), 0.0f));
  for (auto _ : state) {
    Security* s = g.loader->loadListItem(g.list, g.indexOfSize[records], 0, 0, 0, 0x1010001);
    if (!s) {
      state.SkipWithError("the security did not load");
      return;
    }
    const size_t n = size_t(s->recordCount) * 4;
    const void* sources[] = {s->data(), s->data(), s->openData(), s->highData(), s->lowData(), s->closeData(),
                             s->volumeData(), s->openInterestData()};
    int c = 0;
    for (const void* from : sources) std::memcpy(copies[size_t(c++)].data(), from, n);
    for (; c < columns; ++c) std::memcpy(copies[size_t(c)].data(), s->closeData(), n);
    benchmark::DoNotOptimize(copies.back().data());
    state.PauseTiming();
    g.loader->release(s);
    state.ResumeTiming();
  }
}
BENCHMARK(OpenBaseline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void Save(benchmark::State& state) {
  SheetMdiDoc* w = openFor(state);
  if (!w) return;
  for (auto _ : state)
    if (w->saveSecurity(0) != 1) {
      state.SkipWithError("the save failed");
      break;
    }
  closeWindow(w);
}
BENCHMARK(Save)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void SaveBaseline(benchmark::State& state) {
  SheetMdiDoc* w = openFor(state);
  if (!w) return;
  for (auto _ : state)
    if (w->security->save(g.list) != 0) {
      state.SkipWithError("the save failed");
      break;
    }
  closeWindow(w);
}
BENCHMARK(SaveBaseline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void InsertRow(benchmark::State& state) {
  SheetMdiDoc* w = openFor(state);
  if (!w) return;
  for (auto _ : state) {
    const int32_t rows = w->grid->gridRows;
    w->grid->insertLeadingRows(1);
    w->fillInsertedRows(SheetMdiDoc::Place::Start, rows, 1);
    state.PauseTiming();
    w->grid->removeLeadingRows(1);
    state.ResumeTiming();
  }
  w->grid->modified = 0;
  closeWindow(w);
}
BENCHMARK(InsertRow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void InsertBaseline(benchmark::State& state) {
  const int records = int(state.range(0));
  SheetMdiDoc* w = openFor(state);
  if (!w) return;
  // As many columns as the grid holds, one spare slot each.
  const size_t arrays = denseArrays(w);
  std::vector<std::vector<float>> columns(arrays, std::vector<float>(size_t(records) + 1, 1.0f));
  for (auto _ : state) {
    for (auto& c : columns) std::memmove(c.data() + 1, c.data(), size_t(records) * 4);
    benchmark::DoNotOptimize(columns.back().data());
  }
  closeWindow(w);
}
BENCHMARK(InsertBaseline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void printMemory() {
  for (int records : {100000, 1000000}) {
    SheetMdiDoc* w = openWindow(records);
    if (!w) continue;
    const uint64_t bytes = w->grid->cellBytes();
    const double plain = 4.0 * double(w->grid->gridRows) * double(w->totalColumns);
    std::printf("grid memory %d records: %llu bytes / 4 x %d rows x %d columns = %.3f (target: within 1.25)\n",
                records, static_cast<unsigned long long>(bytes), w->grid->gridRows, w->totalColumns,
                double(bytes) / plain);
    closeWindow(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  platform::ScopedModalResponder offline(&zevbench::answerOffline);
  if (!setup()) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  for (const char* size : {"100000", "1000000"}) {
    auto name = [&](const char* f) { return std::string(f) + "/" + size; };
    zevbench::printWallCpuRatio(keeper, name("Open").c_str(), name("OpenBaseline").c_str(), 2.0);
    zevbench::printWallCpuRatio(keeper, name("Save").c_str(), name("SaveBaseline").c_str(), 1.5);
    zevbench::printWallCpuRatio(keeper, name("InsertRow").c_str(), name("InsertBaseline").c_str(), 3.0);
  }
  printMemory();
  benchmark::Shutdown();
  std::filesystem::remove_all(g.folder);
  return 0;
}
