// A whole chart redrawn: 5,000 daily bars in three panes (candles, a volume
// histogram, a close line) in a 1,920 x 1,080 chart, once with every bar in
// view and once with the last 500. One frame: every window of the chart is
// marked for a full repaint and repaints into its backing image (panes,
// value axes, captions, the title strip, the date axis, the filler block,
// the scroll bar and the zoom buttons).
//
// The baseline, in the same run: what the panes, their axes and captions,
// the title and the date axis drew (recorded once each through the
// recording port, their backgrounds included), drawn straight with QPainter
// into images of those windows' sizes. The windows the baseline leaves out
// (the chart's frame, the filler block, the scroll bar and the buttons) stay
// in the frame, so the ratio errs against the chart. Target: within 1.3.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/daily_walk.h"
#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/dateaxis.h"
#include "chart/fillerblock.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/securityplot.h"
#include "chart/verticalaxis.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"
#include "secdb/security.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kBars = 5000, kW = 1920, kH = 1080;

Security* dailyBars() {
  auto* s = new Security;
  zevbench::appendDailyWalk(*s, kBars, 2000);
  return s;
}

QColor qcolour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// One window's recorded primitives as QPainter draws them, into an image of
// the window's size.
struct Replay {
  struct Item {
    enum { Line, Rect, Text } kind = Line;
    bool filled = false, framed = false;
    QPolygon points;
    QRect rect;
    QColor pen, brush;
    QBrush tile;
    QString text;
    QFont font;
  };
  std::vector<Item> items;
  QImage image;
  int64_t primitives = 0;
  Replay(int w, int h, COLORREF background, const std::vector<platform::gdi::MetaStep>& steps, bool tiles)
      : image(std::max(1, w), std::max(1, h), QImage::Format_RGB32) {
    using K = platform::gdi::MetaStep::Kind;
    Item bg;
    bg.kind = Item::Rect;
    bg.filled = true;
    bg.rect = QRect(0, 0, w, h);
    bg.brush = qcolour(background);
    items.push_back(bg);
    std::map<std::string, QFont> fonts;
    for (const auto& s : steps) {
      Item it;
      it.pen = qcolour(s.penColor);
      it.brush = qcolour(s.brushColor);
      if (s.kind == K::Line) {
        for (const POINT& p : s.points) it.points << QPoint(p.x, p.y);
        if (s.closed && !s.points.empty()) it.points << QPoint(s.points[0].x, s.points[0].y);
      } else if (s.kind == K::Figure || s.kind == K::Fill || s.kind == K::Frame) {
        it.kind = Item::Rect;
        it.rect = QRect(QPoint(s.rect.left, s.rect.top), QPoint(s.rect.right - 1, s.rect.bottom - 1));
        it.filled = s.kind == K::Fill || (s.kind == K::Figure && !s.brushNull);
        it.framed = s.kind == K::Frame || (s.kind == K::Figure && !s.penNull);
        if (s.kind == K::Frame) it.pen = it.brush;
      } else if (s.kind == K::PatternCopy) {
        // A grid line laid from a dotted tile of the brush's size.
        it.kind = Item::Rect;
        it.filled = true;
        it.rect = QRect(QPoint(s.rect.left, s.rect.top), QPoint(s.rect.right - 1, s.rect.bottom - 1));
        const int tw = std::max<int>(1, s.patternSize.cx), th = std::max<int>(1, s.patternSize.cy);
        QImage tile(tw, th, QImage::Format_RGB32);
        tile.fill(Qt::black);
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; ++x)
            if ((x + y) % 4 == 0) tile.setPixel(x, y, qcolour(s.brushColor).rgb());
        if (tiles) it.tile = QBrush(tile);
      } else if (s.kind == K::TextAt || s.kind == K::TextInRect) {
        if (s.points.empty()) continue;
        it.kind = Item::Text;
        it.points << QPoint(s.points[0].x, s.points[0].y);
        it.pen = qcolour(s.textColor);
        it.text = platform::gdi::textFromAnsi(s.text.c_str());
        const std::string key = s.face + "/" + std::to_string(s.pixelHeight);
        auto f = fonts.find(key);
        if (f == fonts.end()) {
          QFont font(QString::fromStdString(s.face));
          font.setPixelSize(std::max(1, s.pixelHeight));
          f = fonts.emplace(key, font).first;
        }
        it.font = f->second;
      } else {
        continue;
      }
      ++primitives;
      items.push_back(std::move(it));
    }
  }
  void paint() {
    QPainter q(&image);
    for (const Item& it : items) {
      switch (it.kind) {
        case Item::Line:
          q.setPen(it.pen);
          q.drawPolyline(it.points);
          break;
        case Item::Rect:
          if (it.filled) {
            if (it.tile.style() != Qt::NoBrush) q.fillRect(it.rect, it.tile);
            else q.fillRect(it.rect, it.brush);
          }
          if (it.framed) {
            q.setPen(it.pen);
            q.setBrush(Qt::NoBrush);
            q.drawRect(it.rect.adjusted(0, 0, -1, -1));
          }
          break;
        case Item::Text:
          q.setFont(it.font);
          q.setPen(it.pen);
          q.drawText(it.points[0], it.text);
          break;
      }
    }
  }
};

// Records what draw() emits on a port over a window's client area.
template <class F>
std::vector<platform::gdi::MetaStep> record(int w, int h, F draw) {
  HDC mdc = CreateMetaFile(nullptr);
  VRectangle area(0, 0, w, h);
  VPort port;
  port.useMetaFile(mdc, &area);
  draw(port);
  port.close();
  HMETAFILE mf = CloseMetaFile(mdc);
  std::vector<platform::gdi::MetaStep> steps = platform::gdi::metafileOps(mf);
  DeleteMetaFile(mf);
  return steps;
}

SIZE clientSize(const VWindow* w) {
  RECT c{0, 0, 0, 0};
  w->getClientRel(c);
  return SIZE{c.right - c.left, c.bottom - c.top};
}

struct Scene {
  Scene(int inView, int panes) : host(VFrame::pixels(0, 0, kW, kH), nullptr) {
    security.reset(dailyBars());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 1;  // candles
    startup->start = security->recordDate(0);
    startup->end = security->recordDate(kBars - 1);
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    Security* s = security.get();
    chart->addGraph(new SecurityPlot(s, 'V', RGB(0, 255, 255), 0, 1, 1, 0), 1, 0, -1, 0.25f);
    chart->addGraph(new SecurityPlot(s, 'C', RGB(255, 0, 255), 0, 0, 1, 0), 1, 1, -1, 0.25f);
    const char fields[] = {'H', 'L', 'O'};
    for (int i = 3; i < panes; ++i)
      chart->addGraph(new SecurityPlot(s, fields[(i - 3) % 3], RGB(255, 255, 0), 0, 0, 1, 0), 1, 1, -1, 0.15f);
    const Date first = s->recordDate(kBars - inView);
    chart->firstShown = first;
    chart->barsShown = inView;
    for (GraphWindow* g : chart->getGraphWindows()) {
      g->setVisibleRange(first, inView);
      g->recomputeVerticalRange(0, true);
    }
    chart->dateAxis->setVisibleRange(first, inView);
    chart->relayout(1);
    windows.push_back(chart.get());
    for (Graph* pane : chart->getGraphs()) {
      windows.push_back(pane);
      for (ChartWindow* w : {static_cast<ChartWindow*>(pane->getGraphWindow()), pane->getVerticalAxis(),
                             pane->getLabel()})
        if (w) windows.push_back(w);
    }
    for (ChartWindow* w : {chart->titleLabel, chart->dateAxis, static_cast<ChartWindow*>(chart->getFillerBlock())})
      if (w) windows.push_back(w);
    frame();
    recordAll();
  }
  ~Scene() { chart.reset(); }  // the chart goes before its security
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Every window repaints in full into its backing image.
  void frame() {
    for (ChartWindow* w : windows) {
      w->setFullRepaint(1);
      w->invalidateAll();
    }
    // The scroll bar and the buttons as well; then every paint runs.
    RedrawWindow(chart->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }

  void add(const VWindow* w, COLORREF background, const std::vector<platform::gdi::MetaStep>& steps) {
    const SIZE sz = clientSize(w);
    replays.push_back(std::make_unique<Replay>(sz.cx, sz.cy, background, steps, true));
    solidReplays.push_back(std::make_unique<Replay>(sz.cx, sz.cy, background, steps, false));
    primitives += replays.back()->primitives;
  }

  void recordAll() {
    for (Graph* pane : chart->getGraphs()) {
      if (GraphWindow* g = pane->getGraphWindow()) {
        const SIZE sz = clientSize(g);
        add(g, g->getBackgroundColor(), record(sz.cx, sz.cy, [&](VPort& p) {
              VRectangle r(0, 0, sz.cx - 1, sz.cy - 1);
              g->drawView(p, r, g->firstDate, g->barCount, 1.0f);
            }));
      }
      if (auto* axis = dynamic_cast<VerticalAxis*>(pane->getVerticalAxis())) {
        const SIZE sz = clientSize(axis);
        add(axis, axis->getBackgroundColor(), record(sz.cx, sz.cy, [&](VPort& p) {
              VRectangle r(0, 0, sz.cx, sz.cy);
              axis->draw(&p, &r);
            }));
      }
      if (auto* label = dynamic_cast<Label*>(pane->getLabel())) {
        const SIZE sz = clientSize(label);
        add(label, label->getBackgroundColor(), record(sz.cx, sz.cy, [&](VPort& p) {
              VRectangle r(0, 0, sz.cx, sz.cy);
              label->drawContents(p, r);
            }));
      }
      const SIZE sz = clientSize(pane);
      add(pane, pane->getBackgroundColor(), record(sz.cx, sz.cy, [&](VPort& p) {
            pane->drawFrame(p, VRectangle(0, 0, sz.cx, sz.cy));
          }));
    }
    if (auto* title = dynamic_cast<Label*>(chart->titleLabel)) {
      const SIZE sz = clientSize(title);
      add(title, title->getBackgroundColor(), record(sz.cx, sz.cy, [&](VPort& p) {
            VRectangle r(0, 0, sz.cx, sz.cy);
            title->drawContents(p, r);
          }));
    }
    if (auto* axis = dynamic_cast<DateAxis*>(chart->dateAxis)) {
      const SIZE sz = clientSize(axis);
      add(axis, axis->getBackgroundColor(), record(sz.cx, sz.cy, [&](VPort& p) {
            VRectangle r(0, 0, sz.cx - 1, sz.cy - 1);
            axis->drawView(p, r, axis->firstDate, axis->barCount, 1.0f);
          }));
    }
  }

  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  std::vector<ChartWindow*> windows;
  std::vector<std::unique_ptr<Replay>> replays, solidReplays;
  int64_t primitives = 0;
};

void Redraw(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  const int64_t fitsBefore = ChartWindow::fitCount();
  for (auto _ : state) {
    scene.frame();
    benchmark::ClobberMemory();
  }
  state.counters["panes"] = double(scene.chart->getGraphs().size());
  state.counters["primitives"] = double(scene.primitives);
  state.counters["fits_per_frame"] =
      double(ChartWindow::fitCount() - fitsBefore) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The same frames with the fonts fixed: each window's fonts are fitted in
// a first frame outside the timing and only selected again after that.
void RedrawFixedFonts(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  ChartWindow::setFixedFonts(true);
  scene.frame();
  for (auto _ : state) {
    scene.frame();
    benchmark::ClobberMemory();
  }
  ChartWindow::setFixedFonts(false);
  state.counters["panes"] = double(scene.chart->getGraphs().size());
}

// Grid lines laid from a dotted tile, as the panes lay them.
void QPainterBaseline(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    for (auto& r : scene.replays) r->paint();
    benchmark::ClobberMemory();
  }
  state.counters["windows"] = double(scene.replays.size());
  state.counters["primitives"] = double(scene.primitives);
}

// The same with the grid lines filled in one colour: the cheapest QPainter
// can draw those primitives.
void QPainterSolidGrids(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    for (auto& r : scene.solidReplays) r->paint();
    benchmark::ClobberMemory();
  }
  state.counters["primitives"] = double(scene.primitives);
}

// The label-font fitting a frame does, alone: every caption, the title,
// every value axis and the date axis (twice: its height, then its labels)
// fit their fonts on their own ports, as their paints do.
void FitFonts(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  struct Fit {
    ChartWindow* w;
    int height;
  };
  std::vector<Fit> fits;
  auto labelFit = [&](ChartWindow* w) {
    if (w) fits.push_back({w, int(clientSize(w).cy) - 1});
  };
  for (Graph* pane : scene.chart->getGraphs()) {
    labelFit(pane->getLabel());
    if (ChartWindow* axis = pane->getVerticalAxis()) fits.push_back({axis, int(scene.chart->labelFontHeight)});
  }
  labelFit(scene.chart->titleLabel);
  if (auto* axis = dynamic_cast<DateAxis*>(scene.chart->dateAxis)) {
    fits.push_back({axis, int(axis->labelHeight)});
    fits.push_back({axis, int(axis->labelHeight)});
  }
  int64_t total = 0;
  for (auto _ : state) {
    for (const Fit& f : fits) {
      VPort p(f.w);
      if (!p.open()) continue;
      total += f.w->fitFont(p, f.height, 0);
      p.close();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["fits"] = double(fits.size());
}

void Views(benchmark::internal::Benchmark* b) {
  b->ArgNames({"in_view", "panes"});
  b->Args({kBars, 3})->Args({500, 3})->Args({500, 6});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Redraw)->Apply(Views);
BENCHMARK(QPainterBaseline)->Apply(Views);
BENCHMARK(QPainterSolidGrids)->Apply(Views);
BENCHMARK(RedrawFixedFonts)->ArgNames({"in_view", "panes"})->Args({500, 6})->Unit(benchmark::kMillisecond);
BENCHMARK(FitFonts)->ArgNames({"in_view", "panes"})->Args({500, 6})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // ZEV_REDRAW_PNG=path writes one frame of the three-pane chart, 500 bars
  // in view, to look at.
  if (const char* png = std::getenv("ZEV_REDRAW_PNG")) {
    Scene scene(500, 3);
    scene.frame();
    platform::saveWindowPng(scene.chart->hwnd(), png);
  }
  // The fixed fonts must not change the picture: one frame of the six-pane
  // chart each way, compared pixel by pixel.
  {
    Scene scene(500, 6);
    auto images = [&] {
      std::vector<COLORREF> all, one;
      for (ChartWindow* w : scene.windows) {
        SIZE size{0, 0};
        if (platform::copyImage(w->hwnd(), one, size)) all.insert(all.end(), one.begin(), one.end());
      }
      return all;
    };
    scene.frame();
    const std::vector<COLORREF> fitted = images();
    ChartWindow::setFixedFonts(true);
    scene.frame();
    scene.frame();
    const std::vector<COLORREF> fixed = images();
    ChartWindow::setFixedFonts(false);
    size_t differ = 0;
    for (size_t i = 0; i < std::min(fitted.size(), fixed.size()); ++i) differ += fitted[i] != fixed[i];
    std::printf("six panes: the frame with fixed fonts differs in %zu of %zu pixels (%zu windows)\n",
                differ + std::max(fitted.size(), fixed.size()) - std::min(fitted.size(), fixed.size()),
                fitted.size(), scene.windows.size());
  }
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  for (const char* n : {"in_view:5000/panes:3", "in_view:500/panes:3", "in_view:500/panes:6"}) {
    const std::string a = std::string("Redraw/") + n, b = std::string("QPainterBaseline/") + n,
                      c = std::string("QPainterSolidGrids/") + n;
    if (t.count(a) && t.count(b) && t.count(c) && t[b] > 0 && t[c] > 0)
      std::printf("%s: redraw %.3f ms, QPainter %.3f ms (solid grids %.3f ms): ratio %.2f (%.2f)\n", n, t[a], t[b],
                  t[c], t[a] / t[b], t[a] / t[c]);
  }
  const std::string six = "Redraw/in_view:500/panes:6", fit = "FitFonts/in_view:500/panes:6",
                    fixed = "RedrawFixedFonts/in_view:500/panes:6";
  if (t.count(six) && t.count(fixed) && t[fixed] > 0)
    std::printf("six panes: paint with fitting %.3f ms, with fixed fonts %.3f ms: ratio %.3f\n", t[six], t[fixed],
                t[six] / t[fixed]);
  if (t.count(six) && t.count(fit)) {
    const double fitted = t[six], fitting = t[fit] / 1000.0;
    if (fitted > fitting)
      std::printf("six panes: paint %.3f ms, its font fitting %.3f ms: paint / paint without fitting = %.3f\n",
                  fitted, fitting, fitted / (fitted - fitting));
  }
  benchmark::Shutdown();
  return 0;
}
