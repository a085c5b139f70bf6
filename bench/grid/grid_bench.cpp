// One quote row painted into the spreadsheet control as the quote list
// paints it (save the selection, select the row, set its colour, write 15
// cell texts, restore), in rows per second, by dispatch id through the
// control's interface.
//
// BM_RowAgainstStore: with repaint off, within 3 times of writing the same
// 15 cells straight into a cell store, measured in the same run.
// BM_DrawingAgainstOneRow: with repaint on, drawing what a painted row left
// invalid within 2 times of drawing that one row alone.
// Both fail (SkipWithError) outside their bound; "ratio" is what they saw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

#include "platform/controls/grid/cellstore.h"
#include "platform/controls/grid/vcf132.h"
#include "platform/ole/olectl.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"

namespace {

using namespace vcf132;

// The control and the store count columns from 1, the RowTexts arrays from 0, hence the c - 1
// below.
constexpr int kColumns = 15;
constexpr int kRows = 16;  // the rows on screen

// CPU time of the calling thread in nanoseconds, so waiting and the work of other threads are not
// counted. Only differences between two calls mean anything.
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The texts of a row, formatted before: both sides write the same strings.
struct RowTexts {
  // A cell's price flag picks the way it is written: as an entry when true, as plain text when
  // false. paintRow and storeRow must make the same choice, or the comparison is no longer like
  // for like.
  std::string cells[kColumns];
  bool price[kColumns];
};
// 64 texts go over 16 rows, so row 1 receives texts 0, 16, 32 and 48 in turn and a rewrite brings
// new strings. Text 5 starts "SYM5", "105 1/4" and has "5009" in its tenth cell.
std::vector<RowTexts> makeTexts() {
  std::vector<RowTexts> rows(64);
  for (size_t i = 0; i < rows.size(); ++i)
    for (int c = 0; c < kColumns; ++c) {
      const bool price = c >= 1 && c <= 8;
      rows[i].price[c] = price;
      rows[i].cells[c] = c == 0 ? "SYM" + std::to_string(i) : (price ? std::to_string(100 + i) + " 1/4" : std::to_string(i * 1000 + c));
    }
  return rows;
}

class Host : public CWnd {};

// The window, the control and its dispatch driver, shared by the benchmarks through fixture(). ok
// stays false if the control could not be made, and d must not be used then.
struct Fixture {
  Host host;
  CWnd grid;
  COleDispatchDriver d;
  bool ok = false;
  Fixture() {
    AfxEnableControlContainer();
    host.CreateEx(0, AfxRegisterWndClass(0), "Bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 400, nullptr, nullptr);
    const RECT r{0, 0, 1180, 360};
    // The first attempt fails where the control is not registered. The module is then loaded,
    // asked to register itself and released, and creation is tried once more.
    if (!grid.CreateControl(kClassId, "ZEV RT Watch", WS_VISIBLE, r, &host, 2025)) {
      HMODULE m = LoadLibrary(kModuleFile);
      auto reg = m ? procAddress<HRESULT (*)()>(m, "DllRegisterServer") : nullptr;
      if (reg) reg();
      if (m) FreeLibrary(m);
      if (!grid.CreateControl(kClassId, "ZEV RT Watch", WS_VISIBLE, r, &host, 2025)) return;
    }
    // Neither FALSE takes or gives up a reference: the driver borrows the interface, which is
    // valid only while grid keeps its control.
    d.AttachDispatch(AfxControlOf(&grid)->GetIDispatch(FALSE), FALSE);
    // Narrow columns: all fifteen on screen.
    for (LONG c = 1; c <= kColumns; ++c)
      d.InvokeHelper(kColumnWidth, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I2),
                     c, static_cast<short>(1050));
    // Lets messages left by the creation be handled before a benchmark starts its clock.
    platform::pumpMessages();
    ok = true;
  }
  // The quote list's PaintRow, by dispatch id.
  void paintRow(LONG row, const RowTexts& t) {
    // Selection and active cell are read first because the steps below move them, and are put back
    // at the end. The reads are part of the measured cost of a row.
    LONG c1 = 0, r1 = 0, c2 = 0, r2 = 0, ar = 0, ac = 0;
    d.GetProperty(kSelFirstColumn, VT_I4, &c1);
    d.GetProperty(kSelFirstRow, VT_I4, &r1);
    d.GetProperty(kSelLastColumn, VT_I4, &c2);
    d.GetProperty(kSelLastRow, VT_I4, &r2);
    d.InvokeHelper(kGetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_PI4 VTS_PI4), &ar,
                   &ac);
    // A column of -1 at both ends selects the whole row. This must come before the colour, which
    // is set on the selection.
    d.InvokeHelper(kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                   reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), row, -1, row, -1);
    // The value is blue, green, red from the high byte down: odd rows turn green, even rows red.
    d.SetProperty(kTextColour, VT_I4, static_cast<LONG>(row & 1 ? 0x008000 : 0x0000FF));
    for (LONG c = 1; c <= kColumns; ++c)
      d.InvokeHelper(t.price[c - 1] ? kEntryText : kCellText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                     reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_BSTR), row, c, t.cells[c - 1].c_str());
    // The range goes in as row, column, row, column, though it was read column first. The active
    // cell follows it, so the saved cell has the last word.
    d.InvokeHelper(kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                   reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), r1, c1, r2, c2);
    d.InvokeHelper(kSetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), ar,
                   ac);
  }
};

// Built on first use, which is inside a benchmark and so after main has made the QApplication. It
// is never deleted, so no window is torn down at exit once the application has gone. A failed
// creation is kept as well, so callers check ok.
Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void storeRow(vcf::Book& book, int row, const RowTexts& t) {
  for (int c = 1; c <= kColumns; ++c) {
    if (t.price[c - 1]) book.setEntry(row, c, t.cells[c - 1]);
    else book.setText(row, c, t.cells[c - 1]);
  }
}

void BM_PaintRowRepaintOff(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("the control could not be created");
  const auto texts = makeTexts();
  // The fixture is shared, so repaint is switched on again after the loop for the benchmarks that
  // follow.
  f.d.SetProperty(kRepaint, VT_I2, 0);
  size_t i = 0;
  for (auto _ : state) {
    f.paintRow(static_cast<LONG>(i % kRows + 1), texts[i % texts.size()]);
    ++i;
  }
  f.d.SetProperty(kRepaint, VT_I2, 1);
  platform::pumpMessages();
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintRowRepaintOff);

void BM_StoreRow(benchmark::State& state) {
  const auto texts = makeTexts();
  vcf::Book book;
  size_t i = 0;
  for (auto _ : state) {
    storeRow(book, static_cast<int>(i % kRows + 1), texts[i % texts.size()]);
    ++i;
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreRow);

// One iteration times 4,000 painted rows, then 4,000 stored rows. The smallest average of each
// side is kept, which drops passes slowed by other load. The library's own time covers both sides
// together, so the counters are the result.
void BM_RowAgainstStore(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("the control could not be created");
  const auto texts = makeTexts();
  vcf::Book book;
  constexpr int kN = 4000;
  double ours = 1e30, theirs = 1e30;
  for (auto _ : state) {
    f.d.SetProperty(kRepaint, VT_I2, 0);
    double t0 = cpuNow();
    for (int i = 0; i < kN; ++i) f.paintRow(i % kRows + 1, texts[i % texts.size()]);
    ours = std::min(ours, (cpuNow() - t0) / kN);
    f.d.SetProperty(kRepaint, VT_I2, 1);
    // Handles what switching repaint on leaves pending, so that it is not charged to the store's
    // time.
    platform::pumpMessages();
    t0 = cpuNow();
    for (int i = 0; i < kN; ++i) storeRow(book, i % kRows + 1, texts[i % texts.size()]);
    theirs = std::min(theirs, (cpuNow() - t0) / kN);
  }
  state.counters["row_ns"] = ours;
  state.counters["store_ns"] = theirs;
  // From nanoseconds per row to rows per second: 5,000 ns gives 200,000.
  state.counters["rows/s"] = 1e9 / ours;
  state.counters["ratio"] = ours / theirs;
  // For example 9,000 ns against 2,500 ns is a ratio of 3.6 and fails; exactly 3 passes.
  if (ours > 3 * theirs)
    state.SkipWithError(("a row painted with repaint off takes " + std::to_string(ours / theirs) +
                         " times writing its cells into the store, more than 3")
                            .c_str());
}
BENCHMARK(BM_RowAgainstStore)->Iterations(5);

void BM_DrawingAgainstOneRow(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("the control could not be created");
  const auto texts = makeTexts();
  f.d.SetProperty(kRepaint, VT_I2, 1);
  // The selection elsewhere, as the user leaves it.
  f.d.InvokeHelper(kSelectRange, DISPATCH_METHOD, VT_EMPTY, nullptr,
                   reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_I4), 12, 3, 12, 3);
  // Row 12 lies outside the painted rows 2 to 9, so the selection paintRow restores is never in
  // the row being measured.
  f.d.InvokeHelper(kSetActiveCell, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), 12, 3);
  platform::pumpMessages();
  constexpr int kN = 300;
  double ours = 1e30, theirs = 1e30;
  for (auto _ : state) {
    double drawing = 0;
    for (int i = 0; i < kN; ++i) {
      // Painting the row stays outside the clock. UpdateWindow then draws the invalid area before
      // it returns, so only that drawing is added up.
      f.paintRow(i % 8 + 2, texts[i % texts.size()]);
      const double t0 = cpuNow();
      ::UpdateWindow(f.grid.m_hWnd);
      drawing += cpuNow() - t0;
    }
    ours = std::min(ours, drawing / kN);
    drawing = 0;
    for (int i = 0; i < kN; ++i) {
      // The one row alone: its rectangle across the shown columns.
      const int row = i % 8 + 2;
      // Fixed pixel sizes: row 2 spans 37 to 54 down and 40 to 1090 across. A change to the column
      // width set in Fixture has to be carried over here.
      RECT r{40, 20 + (row - 1) * 17, 40 + kColumns * 70, 20 + row * 17};
      ::InvalidateRect(f.grid.m_hWnd, &r, FALSE);
      const double t0 = cpuNow();
      ::UpdateWindow(f.grid.m_hWnd);
      drawing += cpuNow() - t0;
    }
    theirs = std::min(theirs, drawing / kN);
  }
  state.counters["drawing_ns"] = ours;
  state.counters["one_row_ns"] = theirs;
  state.counters["ratio"] = ours / theirs;
  // For example 50,000 ns against 20,000 ns is a ratio of 2.5 and fails.
  if (ours > 2 * theirs)
    state.SkipWithError(("drawing after a painted row takes " + std::to_string(ours / theirs) +
                         " times drawing that row alone, more than 2")
                            .c_str());
}
BENCHMARK(BM_DrawingAgainstOneRow)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Replaces a value already set, unlike the line above, because the pixel rectangle in
  // BM_DrawingAgainstOneRow is fixed.
  setenv("ZEV_SCREEN_DPI", "96", 1);
  // A registry of its own: registering the control writes to it.
  char dir[] = "/tmp/bench_grid_XXXXXX";
  // mkdtemp writes the final name into dir itself, so dir must be a writable array.
  if (!mkdtemp(dir)) return 1;
  const std::string root = dir;
  // These must be set before the first benchmark builds the fixture, which may register the
  // control.
  setenv("ZEV_WINDOWS_DIR", root.c_str(), 1);
  setenv("ZEV_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", root.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Comes after the benchmarks, which need the registry file in this directory.
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
