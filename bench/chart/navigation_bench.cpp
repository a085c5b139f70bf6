// Moving about a chart of three panes and ten plots over 5,000 daily bars
// (1,000 in view) in a 1,600 x 900 chart. Each step covers the scroll, the
// vertical fit, the date-axis grid and the repaint; the counter
// repainted_px is the area the windows had to paint for it.
//   LineStep   a scroll-bar line step back and forth: the panes and the
//              date axis shift their backing images and paint the strip.
//   PageStep   a page step back and forth: the panes refit and repaint.
//   CrossHairs a mouse move with cross hairs on: no pane repaints.
// The baseline, in the same run: a full repaint of the same chart (every
// window marked for a full repaint and painted). Targets: line step within
// 0.25, page step within 1.2, cross hairs within 0.05 of the baseline.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/daily_walk.h"
#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/securityplot.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/window.h"
#include "secdb/security.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kBars = 5000, kInView = 1000, kW = 1600, kH = 900;

Security* dailyBars() {
  auto* s = new Security;
  zevbench::appendDailyWalk(*s, kBars, 2000);
  return s;
}

struct Scene {
  Scene() : host(VFrame::pixels(0, 0, kW, kH), nullptr) {
    security.reset(dailyBars());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 1;  // candles: the price plot
    startup->start = security->recordDate(0);
    startup->end = security->recordDate(kBars - 1);
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    Security* s = security.get();
    // Ten plots: the price, four lines over it, the volume with an
    // overlay, three lines in the third pane.
    GraphWindow* price = chart->getGraphWindows().front();
    const char fields[] = {'H', 'L', 'O', 'C'};
    for (char f : fields) price->insertPlot(new SecurityPlot(s, f, RGB(255, 255, 0), 0, 0, 1, 2));
    GraphWindow* volume = chart->addGraph(new SecurityPlot(s, 'V', RGB(0, 255, 255), 0, 1, 1, 0), 1, 0, -1, 0.25f);
    volume->insertPlot(new SecurityPlot(s, 'C', RGB(255, 0, 0), 0, 0, 1, 0));
    GraphWindow* third = chart->addGraph(new SecurityPlot(s, 'C', RGB(255, 0, 255), 0, 0, 1, 1), 1, 1, -1, 0.25f);
    for (char f : {'H', 'L'}) third->insertPlot(new SecurityPlot(s, f, RGB(0, 255, 0), 0, 0, 1, 2));
    Chart& c = *chart;
    c.firstShown = s->recordDate(kBars - kInView - 1000);
    c.lastShown = s->recordDate(kBars - 1001);
    c.barsShown = kInView;
    c.scrollPos = c.periodsBetween(c.firstShown, c.calendarStart, c.period);
    c.scrollMax = c.scrollPos + c.periodsBetween(c.calendarEnd, c.lastShown, c.period);
    c.updateScrollBar();
    c.passView();
    c.refreshPanes();
    chart->relayout(1);
    collect(chart.get());
    fullRepaint();
  }
  ~Scene() { chart.reset(); }
  void collect(VWindow* w) {
    windows.push_back(w);
    for (VWindow* c : w->children()) collect(c);
  }
  // The area the windows must paint now.
  int64_t invalidArea() {
    int64_t area = 0;
    for (VWindow* w : windows) {
      RECT r{0, 0, 0, 0};
      if (w->hwnd() && GetUpdateRect(w->hwnd(), &r, FALSE)) area += int64_t(r.right - r.left) * (r.bottom - r.top);
    }
    return area;
  }
  void paintNow() { RedrawWindow(chart->hwnd(), nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW); }
  void fullRepaint() {
    for (VWindow* w : windows)
      if (auto* cw = dynamic_cast<ChartWindow*>(w)) {
        cw->setFullRepaint(1);
        cw->invalidateAll();
      }
    chart->refreshPanes();
    RedrawWindow(chart->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  std::vector<VWindow*> windows;
};

Scene& scene() {
  static Scene s;
  return s;
}

void FullRepaint(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) s.fullRepaint();
  state.counters["repainted_px"] = double(kW) * kH;
}

template <bool Page>
void Step(benchmark::State& state) {
  Scene& s = scene();
  Chart& c = *s.chart;
  const int32_t step = Page ? c.scrollPageStep : c.scrollLineStep;
  int32_t sign = 1;
  int64_t area = 0, steps = 0;
  for (auto _ : state) {
    c.scrollTo(c.scrollPos + sign * step);
    area += s.invalidArea();
    ++steps;
    s.paintNow();
    sign = -sign;
  }
  state.counters["step_bars"] = double(step);
  state.counters["repainted_px"] = steps ? double(area) / double(steps) : 0.0;
}

void CrossHairs(benchmark::State& state) {
  Scene& s = scene();
  Chart& c = *s.chart;
  c.mode = 0x8 | 0x2;
  GraphWindow* pane = c.getGraphWindows().front();
  int x = 100;
  int64_t area = 0, steps = 0;
  for (auto _ : state) {
    pane->mouseMv(x, 120, false);
    area += s.invalidArea();
    ++steps;
    s.paintNow();
    x = x == 100 ? 700 : 100;
  }
  c.mode = 0x8;
  state.counters["repainted_px"] = steps ? double(area) / double(steps) : 0.0;
}

BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(Step<false>)->Name("LineStep")->Unit(benchmark::kMillisecond);
BENCHMARK(Step<true>)->Name("PageStep")->Unit(benchmark::kMillisecond);
BENCHMARK(CrossHairs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.realTimes();
  const double base = t.count("FullRepaint") ? t["FullRepaint"] : 0.0;
  if (base > 0)
    for (const char* n : {"LineStep", "PageStep", "CrossHairs"})
      if (t.count(n)) std::printf("%s: %.3f ms against a full repaint of %.3f ms: ratio %.3f\n", n, t[n], base, t[n] / base);
  return 0;
}
