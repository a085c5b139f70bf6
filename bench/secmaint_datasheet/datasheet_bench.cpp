// The data sheet grid on a 1920 x 1080 window of 20 columns, over 1,000 and
// over 1,000,000 rows, at the top and in the middle: a full paint, the same
// cells drawn straight onto the window's image without the grid (the raw
// baseline), and a one-row scroll. The counters give the allocations of one
// paint and per visible cell.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "secdb/security.h"
#include "secmaint/datasheet/datasheet.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kW = 1920, kH = 1080, kColumns = 20;

// An intraday security of n one-minute records (no gaps to fill).
std::unique_ptr<Security> minutes(int n) {
  auto s = std::make_unique<Security>();
  s->setIntraday(1, 0);
  s->clearData();
  s->expandTo(static_cast<uint32_t>(n));
  const DateValue start = dateValueAtNoon(1, 4, 2021);
  for (int i = 0; i < n; ++i) {
    PriceRecord r;
    r.date = start + 60u * static_cast<uint32_t>(i);
    r.open = 100.0f + static_cast<float>(i % 1000) * 0.25f;
    r.high = r.open + 1.5f;
    r.low = r.open - 1.25f;
    r.close = r.open + 0.5f;
    r.volume = 1000 + i % 5000;
    r.openInterest = i % 700;
    s->putRec(s->recordCount, r);
  }
  return s;
}

struct Grid {
  std::unique_ptr<Security> security;
  std::unique_ptr<VView> host;
  DataSheet* sheet = nullptr;
  explicit Grid(int rows) : security(minutes(rows)) {
    host = std::make_unique<VView>(VFrame::pixels(0, 0, kW + 40, kH + 80), nullptr);
    host->show();
    sheet = new DataSheet(VFrame::pixels(0, 0, kW, kH), host.get(), vcl::StyleDefault, nullptr, 1, 0);
    sheet->show();
    sheet->setGridSize(rows, kColumns);
    const char letters[] = "DOHLCVI";
    for (int c = 0; c < kColumns; ++c)
      sheet->setColumn(security.get(), c < 7 ? letters[c] : "OHLC"[c % 4], c, nullptr, 0);
    UpdateWindow(sheet->hwnd());
  }
  void place(int top) {
    sheet->verticalBar()->setPos(top);
    sheet->scrollToRow(top);
    sheet->setCurrentCell(top, 1, 0);
    UpdateWindow(sheet->hwnd());
  }
};

Grid& grid(int rows) {
  static std::map<int, std::unique_ptr<Grid>> grids;
  auto& g = grids[rows];
  if (!g) g = std::make_unique<Grid>(rows);
  return *g;
}

int topFor(const Grid& g, int middle) { return middle ? g.sheet->gridRows / 2 : 0; }

int visibleCells(const DataSheet& s) {
  return (s.lastVisibleRow - s.topRow + 2) * (s.lastVisibleColumn - s.firstVisibleColumn + 2);
}

// range(0): rows; range(1): 0 top, 1 middle.
void FullPaint(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)));
  g.place(topFor(g, static_cast<int>(state.range(1))));
  long allocations = 0;
  for (auto _ : state) {
    g.sheet->invalidate();
    const long before = g_allocations.load();
    UpdateWindow(g.sheet->hwnd());
    allocations = g_allocations.load() - before;
  }
  state.counters["allocs_per_paint"] = static_cast<double>(allocations);
  state.counters["allocs_per_cell"] = static_cast<double>(allocations) / visibleCells(*g.sheet);
  state.counters["cells"] = visibleCells(*g.sheet);
}

// The same cell rectangles filled and the same texts drawn onto the
// window's image with the drawing layer alone.
void RawCells(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)));
  g.place(topFor(g, static_cast<int>(state.range(1))));
  DataSheet& s = *g.sheet;
  HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations.load();
    HDC dc = GetDC(s.hwnd());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT all{0, 0, s.viewWidth(), s.viewHeight()};
    FillRect(dc, &all, white);
    char text[64];
    for (int c = s.firstVisibleColumn, x = s.rowNumberWidth; x < s.viewWidth() && c < s.gridColumns; ++c) {
      const int w = s.columnWidth(c);
      for (int r = s.topRow, y = s.headingHeight; y < s.viewHeight() && r < s.gridRows; ++r, y += s.rowHeight) {
        RECT cell{x + 2, y + 2, x + w - 2, y + s.rowHeight - 2};
        float v = 0;
        s.getCell(&v, r, c, nullptr);
        std::snprintf(text, sizeof text, "%1.3f", static_cast<double>(v));
        DrawText(dc, text, -1, &cell, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
      }
      x += w;
    }
    SelectObject(dc, old);
    ReleaseDC(s.hwnd(), dc);
    allocations = g_allocations.load() - before;
  }
  state.counters["allocs_per_paint"] = static_cast<double>(allocations);
  state.counters["allocs_per_cell"] = static_cast<double>(allocations) / visibleCells(s);
  DeleteObject(white);
  DeleteObject(font);
  s.invalidate();
  UpdateWindow(s.hwnd());
}

// One row down and back up, each a pixel scroll with its strip painted;
// reported per scroll.
void OneRowScroll(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)));
  const int top = topFor(g, static_cast<int>(state.range(1)));
  g.place(top);
  for (auto _ : state) {
    g.sheet->verticalBar()->setPos(top + 1);
    g.sheet->scrollToRow(top + 1);
    g.sheet->verticalBar()->setPos(top);
    g.sheet->scrollToRow(top);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

// Every visible cell formatted as the paint formats it (three decimals)
// and as the editor is loaded (six).
void FormatVisible(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)));
  g.place(topFor(g, static_cast<int>(state.range(1))));
  DataSheet& s = *g.sheet;
  VString out;
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations.load();
    for (int c = s.firstVisibleColumn; c <= s.lastVisibleColumn + 1 && c < s.gridColumns; ++c)
      for (int r = s.topRow; r <= s.lastVisibleRow + 1 && r < s.gridRows; ++r) {
        s.cellText(out, r, c, 0);
        s.cellText(out, r, c, 1);
        benchmark::DoNotOptimize(out.gets());
      }
    allocations = g_allocations.load() - before;
  }
  state.counters["allocs_per_cell"] = static_cast<double>(allocations) / visibleCells(s);
}

// Typed values entered into every visible price and volume cell, with undo
// kept, and read back.
void EnterVisible(benchmark::State& state) {
  Grid& g = grid(static_cast<int>(state.range(0)));
  g.place(topFor(g, static_cast<int>(state.range(1))));
  DataSheet& s = *g.sheet;
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations.load();
    for (int c = 1; c <= s.lastVisibleColumn && c < s.gridColumns; ++c)
      for (int r = s.topRow; r <= s.lastVisibleRow; ++r) s.enterCellText("1234.5", r, c, 1);
    allocations = g_allocations.load() - before;
  }
  state.counters["allocs_per_cell"] = static_cast<double>(allocations) / visibleCells(s);
  s.modified = 0;
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int rows : {1000, 1000000})
    for (int middle : {0, 1}) b->Args({rows, middle});
}

BENCHMARK(FullPaint)->Apply(Shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(RawCells)->Apply(Shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatVisible)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnterVisible)->Apply(Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneRowScroll)->Apply(Shapes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
