// The point-and-figure layout that runs on every paint of its pane:
// PointFigure::buildColumns over 20,000 daily records with boxes 4 pixels
// high, beside a plain loop over the same highs and lows that counts each
// column's boxes with the same level arithmetic (base + k * box), measured
// in the same run. Asked: within 2 times. PointFigureLayout runs both and
// prints the ratio.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "analysis/plots/pointfigure.h"
#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"

namespace {

constexpr int kRecords = 20000, kW = 1000, kH = 600;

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
  Scene() : host(VFrame::pixels(0, 0, kW, kH), nullptr) {
    security.reset(walk());
    auto* startup = new DateRange;
    startup->securities.push_back(security.get());
    startup->chartKind = 19;
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, startup, 0, 0, 0, nullptr);
    plot = new PointFigure(security.get(), RGB(0, 0, 255), 0, 1, RGB(255, 255, 255));
    plot->setReversal(3, 0);
    pane = chart->addGraph(plot, 1, 0, -1, -1.0f);
    pane->move(0, 0, kW, kH - 100);
    plot->setStartDate(security->recordDate(0));
    pane->move(0, 0, kW, kH - 100);
    const float span = std::fabs(pane->rangeHigh - pane->rangeLow);
    plot->setBoxSize(4.0f * span / float(kH - 100));
  }
  int16_t layout() {
    VPort port(pane);
    port.open();
    RECT c{0, 0, 0, 0};
    pane->getClientRel(c);
    VRectangle area(0, 0, c.right, c.bottom);
    const int16_t done = plot->buildColumns(&port, &area);
    port.close();
    return done;
  }
  VView host;
  std::unique_ptr<Security> security;
  std::unique_ptr<Chart> chart;
  PointFigure* plot = nullptr;
  GraphWindow* pane = nullptr;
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
