// The portfolio view's repaint pass: 500 position rows of two lots each, a
// burst of 1,000 field updates a second marking rows waiting, and one pass
// of the visible rows (CPortfolioView::RefreshDirtyRows) against writing
// the same cell texts straight into the spreadsheet control by dispatch id,
// measured in the same run.
//
// BM_PassAgainstDispatch: the pass within 1.5 times of the plain writes
// ("ratio"); also the rows a pass paints and the control's cost per cell
// write. BM_PassBudget: a pass over every waiting row stays within 75 ms
// plus one row, and every visible row is current within two timer periods
// of a burst. Each fails (SkipWithError) outside its bound.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

#include "platform/controls/grid/vcf132.h"
#include "platform/ole/olectl.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfview.h"

namespace {

constexpr int kRows = 500;

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class Host : public CWnd {};

struct Fixture {
  Host host;
  CPortfolioDoc doc;
  CPortfolioView* view = new CPortfolioView;
  CPFPage* page = nullptr;
  bool ok = false;
  Fixture() {
    host.CreateEx(0, AfxRegisterWndClass(0), "Bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr,
                  nullptr);
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    if (!view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 980, 660), &host, 0xE900, &context)) return;
    page = new CPFPage(&doc, "Bench", 'S', 1, 1);
    page->BuildColumns();
    doc.m_pCurrentPage = page;
    doc.m_pView = view;
    for (int r = 1; r <= kRows; ++r) {
      CPFObj* row = page->AddRow(r, ("S" + std::to_string(r)).c_str(), PF_ROW_POSITION);
      for (int lot = 0; lot < 2; ++lot) {
        CTransaction t;
        t.TransType = portfolio::kBuy;
        t.SecType = 1;
        t.Symbol = row->GetSymbol();
        t.Quantity = 100 + lot;
        t.Price = 10 + r * 0.25 + lot;
        t.Multiplier = 1;
        t.Active = TRUE;
        row->m_item.AddLot(t);
      }
      row->m_item.m_lastPrice = row->m_item.AveragePrice();
    }
    view->SetupGrid(page, -1);
    platform::pumpMessages();
    ok = true;
  }
  // A burst: n rows marked waiting (a field update each), spread over the page.
  void burst(int n, int seed) {
    for (int i = 0; i < n; ++i) {
      CPFObj* row = page->RowAt((seed * 7919 + i * 131) % kRows);
      row->m_dirty |= PF_DIRTY_VALUES | PF_DIRTY_FORMAT;
      page->MarkRowDirty(row);
    }
  }
  void markVisible() {
    const int bottom = view->BottomVisibleRow() + 2;
    for (int r = view->TopVisibleRow(); r <= bottom && r <= kRows; ++r) {
      CPFObj* row = page->FindByRow(r);
      row->m_dirty |= PF_DIRTY_VALUES | PF_DIRTY_FORMAT;
      page->MarkRowDirty(row);
    }
  }
  // The same texts a pass writes, straight into the control.
  void plainWrites(int rows) {
    CWnd& g = view->Grid();
    for (int r = 1; r <= rows; ++r) {
      CPFObj* row = page->FindByRow(r);
      const CPFItem& it = row->m_item;
      const double p = it.m_lastPrice;
      const std::string cells[9] = {"L",
                                    row->GetSymbol().GetString(),
                                    FormatDecimal(it.TotalQuantity(), 8, 0).GetString(),
                                    FormatDecimal(it.AveragePrice(), 3, 0).GetString(),
                                    FormatDecimal(p, 3, 0).GetString(),
                                    FormatDecimal(it.CostBasis(), 4, 2).GetString(),
                                    FormatDecimal(it.MarketValue(p), 4, 2).GetString(),
                                    FormatDecimal(it.UnrealizedPL(p), 4, 2).GetString(),
                                    FormatDecimal(it.UnrealizedPLPercent(p), 4, 0).GetString()};
      for (LONG c = 1; c <= 9; ++c)
        g.InvokeHelper(c >= 3 ? vcf132::kEntryText : vcf132::kCellText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                       reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_BSTR), static_cast<LONG>(r), c,
                       cells[c - 1].c_str());
    }
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_PassAgainstDispatch(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("the view could not be created");
  // Medians of each side's times: the machine is shared, and one preempted
  // run must not decide the ratio.
  std::vector<double> pass, plain;
  int painted = 0, passes = 0;
  for (auto _ : state) {
    f.markVisible();
    const int before = f.view->m_rowsPainted;
    double t0 = now();
    f.view->RefreshDirtyRows(TRUE);
    pass.push_back(now() - t0);
    painted += f.view->m_rowsPainted - before;
    ++passes;
    t0 = now();
    f.plainWrites(f.view->m_rowsPainted - before);
    plain.push_back(now() - t0);
  }
  const double plainMs = median(plain);
  const double ratio = plainMs > 0 ? median(pass) / plainMs : 0;
  const double rows = passes ? static_cast<double>(painted) / passes : 0;
  state.counters["ratio"] = ratio;
  state.counters["rows/pass"] = rows;
  state.counters["us/cell"] = rows > 0 ? plainMs * 1000 / (rows * 9.0) : 0;
  if (ratio > 1.5) state.SkipWithError(("the pass took " + std::to_string(ratio) + " times the plain writes").c_str());
}
BENCHMARK(BM_PassAgainstDispatch)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_PassBudget(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("the view could not be created");
  double longest = 0, slowestRow = 0, caughtUp = 0;
  int seed = 0;
  for (auto _ : state) {
    // A second's updates: 1,000 fields over the page, then timer passes
    // every 300 ms until no visible row waits.
    f.burst(1000, ++seed);
    f.markVisible();
    const double start = now();
    for (int tick = 0; tick < 10; ++tick) {
      const int before = f.view->m_rowsPainted;
      const double t0 = now();
      const bool more = f.view->RefreshDirtyRows(TRUE);
      const double took = now() - t0;
      longest = std::max(longest, took);
      if (f.view->m_rowsPainted > before) slowestRow = std::max(slowestRow, took / (f.view->m_rowsPainted - before));
      if (!more) break;
    }
    caughtUp = std::max(caughtUp, now() - start);
  }
  state.counters["longest pass ms"] = longest;
  state.counters["catch-up ms"] = caughtUp;
  if (longest > portfolio::kRepaintBudgetMs + slowestRow + 1)
    state.SkipWithError(("a pass took " + std::to_string(longest) + " ms").c_str());
  else if (caughtUp > 2 * portfolio::kRefreshPeriodMs)
    state.SkipWithError(("the visible rows were current after " + std::to_string(caughtUp) + " ms").c_str());
}
BENCHMARK(BM_PassBudget)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("ZEV_SCREEN_DPI", "96", 1);
  // A registry of its own: registering the control writes to it.
  char dir[] = "/tmp/bench_pfwindow_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string root = dir;
  setenv("ZEV_WINDOWS_DIR", root.c_str(), 1);
  setenv("ZEV_REGISTRY_FILE", (root + "/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", root.c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
