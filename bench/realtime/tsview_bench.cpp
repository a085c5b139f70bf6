// Ticks inserted at the top of a time-and-sales window that keeps 300 rows:
// CTSView::AddTicks with one new trade at a time (the date and time in the
// exchange's zone, the price and change through the run time's display),
// against inserting the same rows, already formatted, straight into the
// list control and trimming it the same way, in the same run. 1,000 ticks
// a round: a second of a busy symbol. "ratio" is the view's cost over the
// plain list's (target: within 2).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/time_keeper.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/win32/message.h"
#include "realtime/tsdoc.h"
#include "realtime/tsview.h"
#include "rt/rttypes.h"

namespace {

constexpr int kTicks = 1000;
constexpr uint32_t kStart = 2211988800u + 1700062200u;  // 2023-11-15 15:30 UTC

struct Window {
  Window() {
    doc = new CTSDoc;
    doc->m_bAutoDelete = FALSE;
    doc->SetTimeZone(18);
    doc->SetDisplayMask(4);
    doc->SetKeepCount(300);
    doc->SetSymbol("IBM");
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CTSView);
    context.m_pCurrentDoc = doc;
    frame = new CFrameWnd;
    frame->Create(nullptr, "Time and Sales", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 420, 400), nullptr,
                  nullptr, 0, &context);
    frame->InitialUpdateFrame(doc, TRUE);
    POSITION pos = doc->GetFirstViewPosition();
    view = static_cast<CTSView*>(doc->GetNextView(pos));
    platform::pumpMessages();
  }
  ~Window() {
    frame->DestroyWindow();
    platform::pumpMessages();
    delete doc;
  }
  CTSDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CTSView* view = nullptr;
};

std::vector<TICKREC> trades() {
  std::vector<TICKREC> out(kTicks);
  for (int i = 0; i < kTicks; ++i) {
    out[i].time = kStart + static_cast<uint32_t>(i / 4);
    out[i].price = 100.0f + static_cast<float>(i % 37) * 0.05f;
    out[i].volume = 100u * static_cast<uint32_t>(1 + i % 9);
    out[i].attribute = 0;
  }
  return out;
}

void TicksThroughTheView(benchmark::State& state) {
  Window w;
  const std::vector<TICKREC> ticks = trades();
  for (auto _ : state) {
    for (const TICKREC& t : ticks) w.view->AddTicks(1, true, 1, &t);
    benchmark::DoNotOptimize(w.view->m_list.GetItemCount());
  }
  state.counters["rows"] = w.view->m_list.GetItemCount();
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(TicksThroughTheView)->Unit(benchmark::kMillisecond)->Repetitions(3);

void FormattedRowsIntoTheList(benchmark::State& state) {
  Window w;
  // The texts the view writes for the same ticks.
  struct Row {
    std::string cells[5];
  };
  std::vector<Row> rows;
  w.doc->SetKeepCount(0);
  w.view->m_list.DeleteAllItems();
  const std::vector<TICKREC> ticks = trades();
  w.view->AddTicks(kTicks, false, 1, ticks.data());
  for (int r = 0; r < kTicks; ++r) {
    Row row;
    for (int c = 0; c < 5; ++c) row.cells[c] = w.view->m_list.GetItemText(r, c).GetString();
    rows.push_back(row);
  }
  w.view->m_list.DeleteAllItems();
  CListCtrl& list = w.view->m_list;
  for (auto _ : state) {
    for (const Row& row : rows) {
      const int at = list.InsertItem(0, row.cells[0].c_str());
      for (int c = 1; c < 5; ++c) list.SetItemText(at, c, row.cells[c].c_str());
      for (int count = list.GetItemCount(); count > 300;) list.DeleteItem(--count);
    }
    benchmark::DoNotOptimize(list.GetItemCount());
  }
  state.counters["rows"] = list.GetItemCount();
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(FormattedRowsIntoTheList)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  char dir[] = "/tmp/bench_tsview_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string root = dir;
  setenv("ZEV_WINDOWS_DIR", root.c_str(), 1);
  setenv("ZEV_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", root.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  zevbench::printWallCpuRatio(keeper, "TicksThroughTheView", "FormattedRowsIntoTheList", 2.0);
  benchmark::Shutdown();
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
