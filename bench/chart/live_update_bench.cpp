// A live chart fed trades: five panes and ten plots over 2,000 daily bars
// (500 in view) in a 1,920 x 1,080 chart. Each trade is one update as a
// live security tells it: the newest record revised (nine trades in ten)
// or a record appended (one in ten), inside the panes' ranges; then the
// windows paint what was invalidated. Counted: the invalidated area per
// update.
//
// The baseline, in the same run: the same trade stored into the security
// (the record written), and the newest bars' primitives of the ten plots
// (a candle, the volume bar, and a line segment each for the others) drawn
// straight with QPainter over the same invalidated area filled with the
// background. Target: within 2.
//
// A new bar moves the view by a bar, which the chart shows by shifting the
// panes' and the date axis's pixels; a straight drawing has to shift its
// picture too. The second baseline does that on the tenth trade (the same
// area as the chart's windows, moved in place row by row), and the third
// pair of figures takes revisions only, where nothing moves.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/securityplot.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"
#include "secdb/security.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kBars = 2000, kInView = 500, kW = 1920, kH = 1080;

Security* dailyBars() {
  auto* s = new Security;
  s->symbol = "LIVE";
  s->name = "Live Bench";
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  // Plain stored data: the bench's own updates are the only live ones.
  s->loadFlags &= ~(LOAD_RT_HISTORY | LOAD_RT_LIVE);
  s->rtDisabled = 1;  // its request answered: updates go the live way
  Date d;
  d.setDateTime(4, 1, 2010, 12, 0, 0, 0);
  for (int i = 0; i < kBars; ++i) {
    const float c = 50.0f + float(i % 40) * 0.25f;
    PriceRecord r;
    r.date = d.value;
    r.open = c - 0.1f;
    r.close = c;
    r.high = c + 1.0f + float(i % 13) * 0.3f;
    r.low = c - 1.0f - float(i % 11) * 0.3f;
    r.volume = 10000 + (i % 97) * 50;
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return s;
}

struct Scene {
  Scene() : host(VFrame::pixels(0, 0, kW, kH), nullptr) {
    security.reset(dailyBars());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 1;  // candles
    startup->start = security->recordDate(0);
    startup->end = security->recordDate(kBars - 1);
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    Security* s = security.get();
    // Five panes, ten plots: candles; volume; close, open and low; high
    // and low; close, open and high.
    chart->addGraph(new SecurityPlot(s, 'V', RGB(0, 255, 255), 0, 1, 1, 0), 1, 0, -1, 0.2f);
    chart->addGraph(new SecurityPlot(s, 'C', RGB(255, 0, 255), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    chart->addGraph(new SecurityPlot(s, 'H', RGB(255, 255, 0), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    chart->addGraph(new SecurityPlot(s, 'C', RGB(0, 255, 0), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    std::vector<Graph*> panes = chart->getGraphs();
    addTo(panes[2], new SecurityPlot(s, 'O', RGB(255, 128, 0), 0, 0, 1, 0));
    addTo(panes[3], new SecurityPlot(s, 'L', RGB(128, 128, 255), 0, 0, 1, 0));
    addTo(panes[4], new SecurityPlot(s, 'O', RGB(255, 0, 0), 0, 0, 1, 0));
    addTo(panes[4], new SecurityPlot(s, 'H', RGB(255, 255, 255), 0, 0, 1, 0));
    addTo(panes[2], new SecurityPlot(s, 'L', RGB(0, 128, 255), 0, 0, 1, 0));
    const Date first = s->recordDate(kBars - kInView);
    chart->firstShown = first;
    chart->barsShown = kInView;
    for (GraphWindow* g : chart->getGraphWindows()) {
      g->setVisibleRange(first, kInView);
      g->recomputeVerticalRange(0, true);
    }
    chart->dateAxis->setVisibleRange(first, kInView);
    chart->relayout(1);
    chart->scrollTo(chart->scrollMax);
    paintNow();
    plots = int(chart->getAllPlots().size());
  }
  ~Scene() { chart.reset(); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void addTo(Graph* pane, Plot* plot) {
    if (GraphWindow* g = pane ? pane->getGraphWindow() : nullptr) g->addPlot(plot, 1, 0);
  }

  // The pending paints of every window, now.
  void paintNow() { RedrawWindow(chart->hwnd(), nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW); }

  // The panes and the date axis painted over in magenta, so that what an
  // update paints again shows.
  static constexpr COLORREF kMagenta = RGB(255, 0, 255);
  std::vector<ChartWindow*> painted() {
    std::vector<ChartWindow*> out;
    for (Graph* pane : chart->getGraphs())
      if (GraphWindow* g = pane->getGraphWindow()) out.push_back(g);
    if (chart->dateAxis) out.push_back(chart->dateAxis);
    return out;
  }
  void spoil() {
    for (ChartWindow* w : painted()) {
      VPort port(w);
      if (!port.open()) continue;
      VBrush brush(kMagenta, kMagenta);
      VBrush* old = port.useBrush(&brush);
      RECT c{0, 0, 0, 0};
      w->getClientRel(c);
      VRectangle r(0, 0, c.right - c.left, c.bottom - c.top);
      port.fillRegion(&r);
      port.useBrush(old);
      port.close();
    }
  }
  // The pixels painted again since spoil().
  int64_t repainted() {
    int64_t n = 0;
    for (ChartWindow* w : painted()) {
      std::vector<COLORREF> pixels;
      SIZE size{0, 0};
      if (!platform::copyImage(w->hwnd(), pixels, size)) continue;
      for (COLORREF c : pixels) n += c != kMagenta;
    }
    return n;
  }

  // The pixels the chart shifts when the view moves: its panes' graph
  // windows and the date axis.
  int64_t scrolledArea() {
    int64_t n = 0;
    for (ChartWindow* w : painted()) {
      RECT c{0, 0, 0, 0};
      w->getClientRel(c);
      n += int64_t(c.right - c.left) * (c.bottom - c.top);
    }
    return n;
  }

  // One trade: the newest record revised, or every tenth a new one.
  PriceRecord trade(int64_t n, bool& appended) {
    PriceRecord r;
    appended = appendsOnly || (!revisionsOnly && n % 10 == 9);
    Date d(security->dateAt(security->recordCount - 1));
    if (appended) d.addPeriodUnits(1, MASK_WEEKDAYS);
    r.date = d.value;
    r.close = 50.0f + float(n % 37) * 0.2f;
    r.open = 52.0f;
    r.high = 58.0f;
    r.low = 48.0f;
    r.volume = 12000 + int32_t(n % 50) * 10;
    r.openInterest = 0;
    return r;
  }

  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  int plots = 0;
  bool revisionsOnly = false, appendsOnly = false;
};

// One trade into the security and the chart, painted.
void feed(Scene& scene, int64_t n) {
  Security* s = scene.security.get();
  bool appended = false;
  PriceRecord r = scene.trade(n, appended);
  s->putRec(appended ? s->recordCount : s->recordCount - 1, r);
  SecurityEventRecord e{s, appended ? 1 : 0, 0, 0};
  scene.chart->onSecurityEvent(appended ? SEC_EVENT_RECORDS_ADDED : SEC_EVENT_LAST_RECORD_UPDATED, &e);
  scene.paintNow();
}

// The mean area an update paints again, over 20 updates.
int64_t measureRepainted(Scene& scene, int64_t from) {
  int64_t total = 0;
  for (int64_t k = 0; k < 20; ++k) {
    scene.spoil();
    feed(scene, from + k);
    total += scene.repainted();
  }
  return total / 20;
}

void liveUpdates(benchmark::State& state, bool revisionsOnly, bool appendsOnly = false) {
  Scene scene;
  scene.revisionsOnly = revisionsOnly;
  scene.appendsOnly = appendsOnly;
  const int64_t area = measureRepainted(scene, 0);
  int64_t n = 20;
  for (auto _ : state) {
    feed(scene, n++);
    benchmark::ClobberMemory();
  }
  state.counters["plots"] = double(scene.plots);
  state.counters["panes"] = double(scene.chart->getGraphs().size());
  state.counters["repainted_px"] = double(area);
  state.counters["chart_px"] = double(kW) * kH;
}

void LiveUpdate(benchmark::State& state) { liveUpdates(state, false); }
void LiveRevision(benchmark::State& state) { liveUpdates(state, true); }
// Every trade a new bar: what the tenth trade of LiveUpdate costs.
void LiveNewBar(benchmark::State& state) { liveUpdates(state, false, true); }

// The trade stored, and the newest bars drawn straight over the same area;
// with `shift`, a new bar first moves the picture left by a bar, as the
// chart moves its windows' pixels.
void storeAndDraw(benchmark::State& state, bool shift, bool revisionsOnly) {
  Scene scene;
  scene.revisionsOnly = revisionsOnly;
  Security* s = scene.security.get();
  const int64_t shifted = scene.scrolledArea();
  // The area the chart paints again per update, measured first.
  const int64_t measured = measureRepainted(scene, 0) * 20;
  const int side = std::max(1, int(std::max<int64_t>(measured / 20, 1) / kH));
  QImage image(kW, kH, QImage::Format_RGB32);
  const int barW = std::max(1, kW / kInView);
  int64_t n = 0;
  for (auto _ : state) {
    bool appended = false;
    PriceRecord r = scene.trade(n++, appended);
    s->putRec(appended ? s->recordCount : s->recordCount - 1, r);
    if (shift && appended) {
      // The chart's windows' area as rows of the image, each moved left.
      const int rows = int(std::min<int64_t>(kH, std::max<int64_t>(1, shifted / kW)));
      uchar* bits = image.bits();
      const size_t stride = size_t(image.bytesPerLine());
      for (int y = 0; y < rows; ++y)
        std::memmove(bits + size_t(y) * stride, bits + size_t(y) * stride + size_t(barW) * 4, size_t(kW - barW) * 4);
    }
    QPainter q(&image);
    q.fillRect(QRect(kW - side, 0, side, kH), Qt::black);
    const int x = kW - 2 * barW;
    int top = 0;
    for (int p = 0; p < scene.plots; ++p) {
      const int h = kH / scene.plots;
      q.setPen(QColor(0, 255, 0));
      if (p == 0) {
        q.drawLine(x, top + 5, x, top + h - 5);
        q.fillRect(QRect(x - barW / 2, top + h / 3, barW, h / 3), QColor(0, 255, 0));
      } else if (p == 1) {
        q.fillRect(QRect(x - barW / 2, top + h / 2, barW, h / 2), QColor(0, 255, 255));
      } else {
        q.drawLine(x - barW, top + h / 2, x, top + h / 2 + int(r.close) % 7);
      }
      top += h;
    }
    benchmark::ClobberMemory();
  }
  state.counters["baseline_px"] = double(side) * kH;
  if (shift) state.counters["shifted_px"] = double(shifted);
}

void StoreAndDrawBaseline(benchmark::State& state) { storeAndDraw(state, false, false); }
void StoreDrawAndShiftBaseline(benchmark::State& state) { storeAndDraw(state, true, false); }
void StoreAndDrawRevisionBaseline(benchmark::State& state) { storeAndDraw(state, false, true); }

// The same updates without the paint pass: what the chart's own handling
// of an update costs before anything is painted.
void LiveUpdateUnpainted(benchmark::State& state) {
  Scene scene;
  Security* s = scene.security.get();
  int64_t n = 0;
  for (auto _ : state) {
    bool appended = false;
    PriceRecord r = scene.trade(n++, appended);
    s->putRec(appended ? s->recordCount : s->recordCount - 1, r);
    SecurityEventRecord e{s, appended ? 1 : 0, 0, 0};
    scene.chart->onSecurityEvent(appended ? SEC_EVENT_RECORDS_ADDED : SEC_EVENT_LAST_RECORD_UPDATED, &e);
    benchmark::ClobberMemory();
  }
  scene.paintNow();
}

BENCHMARK(LiveUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveUpdateUnpainted)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreAndDrawBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreDrawAndShiftBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveRevision)->Unit(benchmark::kMicrosecond);
BENCHMARK(StoreAndDrawRevisionBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(LiveNewBar)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  auto line = [&](const char* what, const char* chart, const char* base, const char* target) {
    if (t.count(chart) && t.count(base) && t[base] > 0)
      std::printf("%s: %.1f us against %.1f us: ratio %.2f%s\n", what, t[chart], t[base], t[chart] / t[base], target);
  };
  line("live update / stored and drawn straight", "LiveUpdate", "StoreAndDrawBaseline", " (target 2)");
  line("live update / stored, drawn straight and shifted on a new bar", "LiveUpdate", "StoreDrawAndShiftBaseline",
       "");
  line("revisions only / stored and drawn straight", "LiveRevision", "StoreAndDrawRevisionBaseline", "");
  return 0;
}
