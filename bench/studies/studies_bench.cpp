// Trend lines at work in a pane, each beside a plain baseline of the same
// run; the ratios are printed at the end.
//
// Hit: 200 lines of mixed styles (free-form, horizontal, vertical, angle,
// rise over run, pixel lines) in one 1,200 x 600 pane, all hit-tested at
// one pointer position as every mouse move asks (inside the pane's query).
// Baseline: a plain loop of the same point-to-segment distances from the
// same pixel ends (those of the last drawing). Asked: within 2 times.
// HitTestAgainstLoop runs both in turn and prints that ratio too.
//
// Redraw: the same 200 lines drawn into a 1,200 x 600 bitmap. Baseline:
// the same segments drawn by MoveToEx / LineTo with the same pens on the
// same device context. Asked: within 1.3 times.
//
// Cycle lines: a bar count of 1 over 1,000 bars in view. Lines closer than
// 3 pixels are never drawn, so this pane is 3,600 pixels wide (3.6 a bar,
// one calendar day each); baseline: the same vertical lines by MoveToEx /
// LineTo. Asked: within 1.3 times.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"
#include "studies/drawing/trendline.h"
#include "bench/support/time_keeper.h"

namespace {

constexpr int kRecords = 1500, kInView = 1000;

Security* everyDay() {
  auto* s = new Security;
  s->symbol = "BNCH";
  s->storedPeriod = s->period = MASK_EVERY_DAY;
  Date d;
  d.setDateTime(4, 1, 2000, 12, 0, 0, 0);
  float c = 50.0f;
  uint32_t v = 2024;
  for (int i = 0; i < kRecords; ++i) {
    v = v * 1664525u + 1013904223u;
    c = std::max(5.0f, c + float(int(v >> 24) - 128) / 256.0f);
    PriceRecord r;
    r.date = d.value;
    r.open = r.close = c;
    r.high = c + 1.0f;
    r.low = c - 1.0f;
    r.volume = 100;
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_EVERY_DAY);
  }
  return s;
}

// A backing image with a device context, as a port's display.
class ImageDisplay : public VDisplay {
 public:
  ImageDisplay(int w, int h) : w_(w), h_(h), image_(w, h, QImage::Format_RGB32) {
    image_.fill(0xFF000000);
    dc_ = platform::gdi::createImageDC(&image_);
  }
  ~ImageDisplay() override { DeleteDC(dc_); }
  ImageDisplay(const ImageDisplay&) = delete;
  ImageDisplay& operator=(const ImageDisplay&) = delete;
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }

 private:
  int w_, h_;
  QImage image_;
  HDC dc_ = nullptr;
};

struct Scene {
  explicit Scene(int w, int h) : width(w), height(h), host(VFrame::pixels(0, 0, w + 100, h + 200), nullptr) {
    security.reset(everyDay());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 19;
    startup->start = security->recordDate(0);
    startup->end = security->recordDate(kRecords - 1);
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    g = chart->addGraph(new TrendLine(bar(0), 10.0f, bar(kRecords - 1), 90.0f, 0, 0), 1, 0, -1, -1.0f);
    g->move(0, 0, w, h);
    g->firstDate = bar(kRecords - kInView);
    g->barCount = kInView;
    g->rangeLow = 0.0f;
    g->rangeHigh = 100.0f;
  }
  ~Scene() { chart.reset(); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  Date bar(int i) const { return Date(security->recordDate(i).value); }

  // 200 lines of mixed styles, each in a colour and width of its own.
  void addMixedLines() {
    uint32_t v = 7;
    auto next = [&v](uint32_t n) {
      v = v * 1664525u + 1013904223u;
      return (v >> 8) % n;
    };
    const int from = kRecords - kInView;
    for (int i = 0; i < 200; ++i) {
      TrendLine* l = nullptr;
      const Date a = bar(from + int(next(900))), b = bar(from + int(next(900)));
      const float va = float(next(100)), vb = float(next(100));
      switch (i % 6) {
        case 0: l = new TrendLine(a, va, b, vb, 0, 0); break;
        case 1: l = new TrendLine(TrendLine::Horizontal); l->setAnchors(a, va, a, 0.0f); break;
        case 2: l = new TrendLine(TrendLine::Vertical); l->setAnchors(a, va, a, 0.0f); break;
        case 3: l = new TrendLine(a, va, float(next(80)) - 40.0f, 0, 0); break;
        case 4: l = new TrendLine(a, va, float(next(20)) - 10.0f, float(10 + next(60)), 0, 0); break;
        default:
          l = new TrendLine(int32_t(next(1200)), int32_t(next(600)), int32_t(next(1200)), int32_t(next(600)), 0, 0);
      }
      l->color = RGB(next(256), next(256), next(256));
      l->lineWidth = int32_t(next(3));
      l->syncPen();
      g->insertPlot(l);
      lines.push_back(l);
    }
  }
  void drawAll(VPort& port) {
    VRectangle clip(0, 0, width, height);
    for (TrendLine* l : lines) l->draw(&port, &clip, g->firstDate, kInView, 1.0f);
  }

  int width, height;
  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  GraphWindow* g = nullptr;
  std::vector<TrendLine*> lines;
};

Scene& mixedScene() {
  static Scene* scene = [] {
    auto* s = new Scene(1200, 600);
    s->addMixedLines();
    return s;
  }();
  return *scene;
}

// Draws the lines once: the layout the mouse moves over.
void layOut(Scene& s) {
  ImageDisplay image(s.width, s.height);
  VPort port(&image);
  port.open();
  s.drawAll(port);
  port.close();
}

// Every line at one pointer position inside the pane's query, as the pane
// asks its plots.
int64_t hitsAt(Scene& s, VRectangle& clip, int32_t x, int32_t y) {
  const GraphWindow::HitQuery query(*s.g, clip);
  int64_t found = 0;
  for (TrendLine* l : s.lines) found += l->hitTest(x, y, 0, nullptr, &clip, s.g->firstDate, kInView, 1.0f) != nullptr;
  return found;
}

void HitTest(benchmark::State& state) {
  Scene& s = mixedScene();
  layOut(s);
  VRectangle clip(0, 0, s.width, s.height);
  int64_t found = 0;
  for (auto _ : state) {
    found += hitsAt(s, clip, 600, 300);
    benchmark::ClobberMemory();
  }
  state.counters["hits"] = double(found) / double(state.iterations());
  int kept = 0;
  for (TrendLine* l : s.lines) kept += l->lastEnds().valid;
  state.counters["kept"] = kept;
}

struct Segment {
  float x1, y1, x2, y2;
};

// The pixel ends of the last drawing, packed.
std::vector<Segment> keptSegments(Scene& s) {
  std::vector<Segment> segments;
  for (TrendLine* l : s.lines) {
    const TrendLine::Ends e = l->lastEnds();
    segments.push_back({float(e.x1), float(e.y1), float(e.x2), float(e.y2)});
  }
  return segments;
}

// The distance from (px, py) to each segment, as plain arithmetic.
[[gnu::noinline]] int64_t hitsOf(const std::vector<Segment>& segments, float px, float py) {
  int64_t found = 0;
  for (const Segment& g : segments) {
    const float dx = g.x2 - g.x1, dy = g.y2 - g.y1, len = dx * dx + dy * dy;
    float t = len > 0.0f ? ((px - g.x1) * dx + (py - g.y1) * dy) / len : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = g.x1 + t * dx - px, ey = g.y1 + t * dy - py;
    found += std::sqrt(ex * ex + ey * ey) <= 10.0f;
  }
  return found;
}

void HitTestBaseline(benchmark::State& state) {
  Scene& s = mixedScene();
  layOut(s);
  const std::vector<Segment> segments = keptSegments(s);
  int64_t found = 0;
  for (auto _ : state) {
    found += hitsOf(segments, 600.0f, 300.0f);
    benchmark::DoNotOptimize(found);
    benchmark::ClobberMemory();
  }
  state.counters["hits"] = double(found) / double(state.iterations());
}

// Both in turn, ten passes each between clock reads, so that a change of the
// machine's load reaches both alike; each pass of the hit tests inside the
// pane's query, as the pane asks its plots. The ratio is a counter, printed
// at the end.
void HitTestAgainstLoop(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scene& s = mixedScene();
  layOut(s);
  const std::vector<Segment> segments = keptSegments(s);
  VRectangle clip(0, 0, s.width, s.height);
  Clock::duration tested{}, looped{};
  int64_t found = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int pass = 0; pass < 10; ++pass) {
      found += hitsAt(s, clip, 600, 300);
      benchmark::ClobberMemory();
    }
    const auto t1 = Clock::now();
    for (int pass = 0; pass < 10; ++pass) {
      found += hitsOf(segments, 600.0f, 300.0f);
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    tested += t1 - t0;
    looped += t2 - t1;
  }
  benchmark::DoNotOptimize(found);
  const double n = double(state.iterations()) * 10.0;
  state.counters["hit_us"] = std::chrono::duration<double, std::micro>(tested).count() / n;
  state.counters["loop_us"] = std::chrono::duration<double, std::micro>(looped).count() / n;
  state.counters["ratio"] = double(tested.count()) / double(looped.count());
}

void Redraw(benchmark::State& state) {
  Scene& s = mixedScene();
  ImageDisplay image(s.width, s.height);
  VPort port(&image);
  port.open();
  for (auto _ : state) {
    s.drawAll(port);
    benchmark::ClobberMemory();
  }
  port.close();
}

void RedrawBaseline(benchmark::State& state) {
  Scene& s = mixedScene();
  ImageDisplay image(s.width, s.height);
  {
    VPort port(&image);
    port.open();
    s.drawAll(port);
    port.close();
  }
  HDC dc = image.getHndl();
  for (auto _ : state) {
    for (TrendLine* l : s.lines) {
      const TrendLine::Ends e = l->lastEnds();
      HGDIOBJ old = SelectObject(dc, l->pen.getHndl());
      MoveToEx(dc, e.x1, e.y1, nullptr);
      LineTo(dc, e.x2, e.y2);
      SelectObject(dc, old);
    }
    benchmark::ClobberMemory();
  }
}

Scene& cycleScene() {
  static Scene* scene = [] {
    auto* s = new Scene(3600, 600);
    auto* l = new TrendLine(TrendLine::CycleLines);
    l->setAnchors(s->bar(kRecords - kInView + 3), 50.0f, s->bar(kRecords - kInView + 3), 0.0f);
    l->barCount = 1;
    l->color = RGB(255, 128, 0);
    l->syncPen();
    s->g->insertPlot(l);
    s->lines.push_back(l);
    return s;
  }();
  return *scene;
}

void CycleLines(benchmark::State& state) {
  Scene& s = cycleScene();
  ImageDisplay image(s.width, s.height);
  VPort port(&image);
  port.open();
  for (auto _ : state) {
    s.drawAll(port);
    benchmark::ClobberMemory();
  }
  port.close();
  std::vector<int32_t> xs;
  s.lines[0]->cycleLineXs(VRectangle(0, 0, s.width, s.height), xs);
  state.counters["lines"] = double(xs.size());
}

void CycleLinesBaseline(benchmark::State& state) {
  Scene& s = cycleScene();
  ImageDisplay image(s.width, s.height);
  std::vector<int32_t> xs;
  s.lines[0]->cycleLineXs(VRectangle(0, 0, s.width, s.height), xs);
  HDC dc = image.getHndl();
  for (auto _ : state) {
    HGDIOBJ old = SelectObject(dc, s.lines[0]->pen.getHndl());
    for (int32_t x : xs) {
      MoveToEx(dc, x, 0, nullptr);
      LineTo(dc, x, s.height);
    }
    SelectObject(dc, old);
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = double(xs.size());
}

// Both in turn into one image, five passes each between clock reads: the
// two separate benchmarks above draw into images of their own, and where a
// fresh image's pages land moved the drawing's time by a quarter from run to
// run. The ratio is a counter, printed at the end.
void CycleLinesAgainstBaseline(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scene& s = cycleScene();
  ImageDisplay image(s.width, s.height);
  std::vector<int32_t> xs;
  s.lines[0]->cycleLineXs(VRectangle(0, 0, s.width, s.height), xs);
  Clock::duration drawn{}, straight{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      VPort port(&image);
      port.open();
      for (int pass = 0; pass < 5; ++pass) {
        s.drawAll(port);
        benchmark::ClobberMemory();
      }
      port.close();
    }
    const auto t1 = Clock::now();
    HDC dc = image.getHndl();
    HGDIOBJ old = SelectObject(dc, s.lines[0]->pen.getHndl());
    for (int pass = 0; pass < 5; ++pass) {
      for (int32_t x : xs) {
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, s.height);
      }
      benchmark::ClobberMemory();
    }
    SelectObject(dc, old);
    const auto t2 = Clock::now();
    drawn += t1 - t0;
    straight += t2 - t1;
  }
  const double n = double(state.iterations()) * 5.0;
  state.counters["draw_us"] = std::chrono::duration<double, std::micro>(drawn).count() / n;
  state.counters["lines_us"] = std::chrono::duration<double, std::micro>(straight).count() / n;
  state.counters["ratio"] = double(drawn.count()) / double(straight.count());
}

BENCHMARK(HitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(HitTestBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(HitTestAgainstLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(Redraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(RedrawBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(CycleLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(CycleLinesBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(CycleLinesAgainstBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  zevbench::TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  auto t = keeper.cpuTimes();
  for (const char* n : {"HitTest", "Redraw", "CycleLines"}) {
    const std::string base = std::string(n) + "Baseline";
    if (t.count(n) && t.count(base) && t[base] > 0)
      std::printf("%s: %.3f us, baseline %.3f us: ratio %.2f\n", n, t[n], t[base], t[n] / t[base]);
  }
  if (const double r = keeper.counter("HitTestAgainstLoop", "ratio"); r > 0)
    std::printf("HitTest and the loop in turn: ratio %.2f\n", r);
  if (const double r = keeper.counter("CycleLinesAgainstBaseline", "ratio"); r > 0)
    std::printf("CycleLines and its baseline in turn, one image: ratio %.2f\n", r);
  benchmark::Shutdown();
  return 0;
}
