// The point-and-figure layout that runs on every paint of its pane:
// PointFigure::buildColumns over 20,000 daily records, beside a plain loop
// over the same highs and lows that counts each column's boxes with the
// same level arithmetic (base + k * box), measured in the same run. Two box
// sizes: 4 pixels high (PointFigureLayout) and 1 pixel high
// (PointFigureLayout1px: more than 3,000 boxes, so the layout gives up once
// and lays out again at the size it suggests; the plain loop counts at the
// size the layout ends with). Asked: within 2 times.
//
// PointFigureDraw: PointFigure::draw of 3,000 laid-out boxes beside the
// same diagonals and rectangles drawn straight with the drawing layer
// (VPort::drawLines, frameRegion) from pixels computed before the loop.
// Asked: within 1.3 times. Each prints both sides and the ratio.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/plots/pointfigure.h"
#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"

namespace {

constexpr int kRecords = 20000, kW = 1000, kH = 600;
// Reversals (in boxes) that give more than 3,000 boxes, and nearly 3,000.
constexpr int32_t kLongColumns = 20, kDrawColumns = 6;

Security* walk() {
  auto* s = new Security;
  s->symbol = s->name = "BNCH";
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  Date d(dateValueAtNoon(1, 4, 1960));
  uint32_t v = 2024;
  float c = 100.0f;
  for (int i = 0; i < kRecords; ++i) {
    v = v * 1664525u + 1013904223u;
    c = std::max(5.0f, c + float(int(v >> 24) - 128) / 64.0f);
    PriceRecord r;
    r.date = d.value;
    r.close = r.open = c;
    r.high = c + float((v >> 8) & 15) / 16.0f;
    r.low = c - float((v >> 12) & 15) / 16.0f;
    r.volume = 100;
    s->putRec(s->recordCount, r);
    d.addPeriodUnits(1, MASK_WEEKDAYS);
  }
  return s;
}

// Counts the boxes of each column as the layout's levels would add them.
int64_t plainColumns(const Security& s, double box, double reversal) {
  const float* hs = s.highData();
  const float* ls = s.lowData();
  const double base = hs[0];
  auto floorK = [&](double x) { return int64_t(std::floor((x - base) / box + 1e-9)); };
  auto ceilK = [&](double x) { return int64_t(std::ceil((x - base) / box - 1e-9)); };
  int64_t top = 0, bottom = 0, boxes = 0;
  bool rising = hs[0] > ls[0];
  for (int i = 0; i < s.recordCount; ++i) {
    const double H = hs[i], L = ls[i];
    if (rising) {
      if (H >= base + double(top) * box) {
        const int64_t k = floorK(H);
        boxes += k - top + 1;
        top = k;
      } else if (L <= base + double(top) * box - reversal) {
        rising = false;
        bottom = top - 1;
        const int64_t k = ceilK(L);
        boxes += bottom - k + 1;
        bottom = std::min(bottom, k);
      }
    } else {
      if (L <= base + double(bottom) * box) {
        const int64_t k = ceilK(L);
        boxes += bottom - k + 1;
        bottom = k;
      } else if (H > base + double(bottom) * box + reversal) {
        rising = true;
        top = bottom + 1;
        const int64_t k = floorK(H);
        boxes += k - top + 1;
        top = std::max(top, k);
      }
    }
  }
  return boxes;
}

struct Scene {
  explicit Scene(int32_t reversal = 3) : host(VFrame::pixels(0, 0, kW, kH), nullptr) {
    security.reset(walk());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 19;
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    plot = new PointFigure(security.get(), RGB(0, 0, 255), 0, 1, RGB(255, 255, 255));
    plot->setReversal(reversal, 0);
    pane = chart->addGraph(plot, 1, 0, -1, -1.0f);
    pane->move(0, 0, kW, kH - 100);
    plot->setStartDate(security->recordDate(0));
    pane->move(0, 0, kW, kH - 100);
    const float span = std::fabs(pane->rangeHigh - pane->rangeLow);
    plot->setBoxSize(4.0f * span / float(kH - 100));
  }
  // A paint opens the pane's port once for all its plots: opened here
  // once, the layout is timed alone.
  int16_t layout() {
    if (!port.isOpen()) port.openOn(pane);
    RECT c{0, 0, 0, 0};
    pane->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    return plot->buildColumns(&port, &area);
  }
  void pixelsPerBox(float pixels) {
    const float span = std::fabs(pane->rangeHigh - pane->rangeLow);
    plot->setBoxSize(pixels * span / float(kH - 100));
    plot->invalidate();
  }
  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  PointFigure* plot = nullptr;
  GraphWindow* pane = nullptr;
  VPort port;
};

void PointFigureLayout(benchmark::State& state) {
  Scene scene;
  const double box = scene.plot->getBoxSize(), reversal = 3.0 * box;
  double layoutSeconds = 0.0, plainSeconds = 0.0;
  int64_t sink = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.layout());
    auto t1 = std::chrono::steady_clock::now();
    sink += plainColumns(*scene.security, box, reversal);
    auto t2 = std::chrono::steady_clock::now();
    layoutSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["boxes"] = scene.plot->boxCount();
  state.counters["failed"] = scene.plot->failureCount();
  state.counters["layout_us"] = 1e6 * layoutSeconds / double(state.iterations());
  state.counters["plain_us"] = 1e6 * plainSeconds / double(state.iterations());
  state.counters["ratio"] = plainSeconds > 0 ? layoutSeconds / plainSeconds : 0.0;
}
BENCHMARK(PointFigureLayout)->Unit(benchmark::kMicrosecond);

void PointFigureLayout1px(benchmark::State& state) {
  // Long columns of 4-pixel boxes: more than 3,000 of them in the pane.
  Scene scene(kLongColumns);
  const float asked = scene.plot->getBoxSize();
  double layoutSeconds = 0.0, plainSeconds = 0.0;
  int64_t sink = 0;
  for (auto _ : state) {
    // Each paint of a new size: the box size asked for, one excess, the
    // layout at the suggested size.
    scene.plot->setBoxSize(asked);
    scene.plot->invalidate();
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.layout());
    auto t1 = std::chrono::steady_clock::now();
    const double box = scene.plot->getBoxSize();
    sink += plainColumns(*scene.security, double(asked), double(kLongColumns) * double(asked));
    sink += plainColumns(*scene.security, box, double(kLongColumns) * box);
    auto t2 = std::chrono::steady_clock::now();
    layoutSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["boxes"] = scene.plot->boxCount();
  state.counters["failed"] = scene.plot->failureCount();
  state.counters["layout_us"] = 1e6 * layoutSeconds / double(state.iterations());
  state.counters["plain_us"] = 1e6 * plainSeconds / double(state.iterations());
  state.counters["ratio"] = plainSeconds > 0 ? layoutSeconds / plainSeconds : 0.0;
}
BENCHMARK(PointFigureLayout1px)->Unit(benchmark::kMicrosecond);

void PointFigureDraw(benchmark::State& state) {
  // Columns long enough for nearly 3,000 boxes across the pane.
  Scene scene(kDrawColumns);
  scene.layout();
  const int32_t n = scene.plot->boxCount();
  RECT c{0, 0, 0, 0};
  scene.pane->getClientRel(c);
  VRectangle area(0, 0, c.right, c.bottom);
  // The same boxes as plain pixels: two lines an X, a frame an O.
  struct Box {
    bool x;
    VPointArray d1{3}, d2{3};
    VRectangle r;
  };
  std::vector<Box> boxes;
  boxes.reserve(size_t(n));
  int32_t drawn = 0;
  for (int32_t i = scene.plot->firstShownBox(); i < n; ++i) {
    const PointFigureShape& b = scene.plot->shapeAt(i);
    if (b.right() >= area.x() + area.width()) break;
    Box p;
    p.x = b.kind == 1;
    p.d1.add(b.left(), b.top());
    p.d1.add(b.right(), b.bottom());
    p.d2.add(b.left(), b.bottom());
    p.d2.add(b.right(), b.top());
    p.r.set(b.left(), b.top(), b.right() - b.left(), b.bottom() - b.top());
    boxes.push_back(std::move(p));
    ++drawn;
  }
  double drawSeconds = 0.0, plainSeconds = 0.0;
  VPen pen(RGB(0, 0, 255), 1, 0);
  VBrush brush(RGB(0, 0, 255), RGB(255, 255, 255));
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.plot->draw(&scene.port, &area, scene.pane->getFirstDate(), scene.pane->getBarsShown(), 1.0f);
    auto t1 = std::chrono::steady_clock::now();
    VPen* oldPen = scene.port.usePen(&pen);
    VBrush* oldBrush = scene.port.useBrush(&brush);
    for (const Box& b : boxes) {
      if (b.x) {
        scene.port.drawLines(&b.d1);
        scene.port.drawLines(&b.d2);
      } else {
        scene.port.frameRegion(&b.r);
      }
    }
    scene.port.useBrush(oldBrush);
    scene.port.usePen(oldPen);
    auto t2 = std::chrono::steady_clock::now();
    drawSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["boxes"] = drawn;
  state.counters["draw_us"] = 1e6 * drawSeconds / double(state.iterations());
  state.counters["plain_us"] = 1e6 * plainSeconds / double(state.iterations());
  state.counters["ratio"] = plainSeconds > 0 ? drawSeconds / plainSeconds : 0.0;
}
BENCHMARK(PointFigureDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
