// The formula plots at work, each beside a plain baseline of the same run.
//
// Refresh: five custom formula plots of a five-line formula (two averages,
// rsi, a comparison, enterlong) recomputed as a data event recomputes them,
// on 10,000 and 100,000 one-minute bars. Baseline: the same computations
// called straight, five times: DataArray::movingAverage (six averages: the
// comparison lines compute theirs again), IndicatorLib::calcRsi,
// applyOperator for the two comparisons and a plain loop placing the
// signals. Asked: within 1.5 times.
//
// Draw: MovAvg::draw of 2,500 and 100,000 bars in view into a 1,000 x 300
// backing image; baseline: drawLines of the same points (mapped once, one
// per column as the plot takes them) on the same port. Asked: within 1.3
// times. MovAvgAgainstPolyline runs both in turn and prints the ratio.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "analysis/formula/formula_list.h"
#include "analysis/formula/indicator_macros.h"
#include "analysis/indicators/indicatorlib.h"
#include "analysis/plots/custom_plot.h"
#include "analysis/plots/movavg.h"
#include "calendar/dataarray.h"
#include "chart/pointbuffer.h"
#include "chart/price.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"

namespace {

constexpr int kW = 1000, kH = 300;

std::unique_ptr<Security> minuteBars(int n) {
  auto s = std::make_unique<Security>();
  s->setIntraday(-1, 0);
  s->clearData();
  s->skipEmpty = 1;
  s->loadFlags &= ~LOAD_RT_LIVE;
  Date d;
  d.setDateTime(1, 6, 2020, 9, 30, 0, 0);
  uint32_t v = 2024;
  float c = 100.0f;
  for (int i = 0; i < n; ++i) {
    v = v * 1664525u + 1013904223u;
    const float step = float(int(v >> 24) - 128) / 256.0f;
    const float o = c;
    c = std::max(5.0f, c + step);
    PriceRecord r;
    r.date = d.value;
    r.open = o;
    r.close = c;
    r.high = std::max(o, c) + float((v >> 8) & 15) / 16.0f;
    r.low = std::min(o, c) - float((v >> 12) & 15) / 16.0f;
    r.volume = 100 + int32_t((v >> 4) & 1023);
    r.openInterest = 0;
    s->putRec(s->recordCount, r);
    d.value += 60;
  }
  return s;
}

const char* const kLines[] = {"mov(c, 10, s)", "mov(c, 30, s)", "rsi(14)", "mov(c, 10, s) > mov(c, 30, s)",
                              "enterlong(mov(c, 10, s) > mov(c, 30, s))"};

void Refresh(benchmark::State& state) {
  auto s = minuteBars(int(state.range(0)));
  VOrdCollect lines, variables;
  for (const char* l : kLines) {
    auto* item = new FormulaItem;
    item->text = l;
    lines.add(item);
  }
  const VString name("Bench");
  std::vector<std::unique_ptr<CustomPlot>> plots;
  for (int k = 0; k < 5; ++k)
    plots.push_back(std::make_unique<CustomPlot>(nullptr, s.get(), nullptr, &name, &lines, &variables,
                                                 RGB(255, 0, 0), 0, 0));
  lines.freeContents();
  for (auto _ : state)
    for (auto& p : plots) benchmark::DoNotOptimize(p->recalculate(nullptr, nullptr));
  state.SetItemsProcessed(int64_t(state.iterations()) * 5);
}

void RefreshBaseline(benchmark::State& state) {
  auto s = minuteBars(int(state.range(0)));
  IndicatorMacros::loadTables();
  for (auto _ : state) {
    for (int k = 0; k < 5; ++k) {
      DataArray close(s.get(), 'C');
      DataArray a10, a30, rsi;
      a10.movingAverage(close, 10, 'S', 0.0f);
      a30.movingAverage(close, 30, 'S', 0.0f);
      IndicatorLib::calcRsi(&rsi, &close, 14);
      for (int line = 0; line < 2; ++line) {
        DataArray x, y;
        x.movingAverage(close, 10, 'S', 0.0f);
        y.movingAverage(close, 30, 'S', 0.0f);
        x.applyOperator(y, DataArray::OP_GREATER);
        if (line == 1) {
          // The signal: the low where the condition turns true.
          DataArray marks(s.get(), 'L');
          const float* cond = x.values();
          float* out = marks.values();
          float previous = cond[0];
          for (int32_t i = 0; i < x.count(); ++i) {
            const float now = cond[i];
            out[i] = now != 0.0f && previous == 0.0f ? s->lowAt(i) : NO_RESULT_VALUE_FLOAT;
            previous = now;
          }
          benchmark::DoNotOptimize(marks.values());
        }
        benchmark::DoNotOptimize(x.values());
      }
      benchmark::DoNotOptimize(rsi.values());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 5);
}

// A backing image with a device context, as a port's display.
class ImageDisplay : public VDisplay {
 public:
  ImageDisplay() : image_(kW, kH, QImage::Format_RGB32), dc_(platform::gdi::createImageDC(&image_)) {
    image_.fill(0xFF000000);
  }
  ~ImageDisplay() override { DeleteDC(dc_); }
  ImageDisplay(const ImageDisplay&) = delete;
  ImageDisplay& operator=(const ImageDisplay&) = delete;
  HDC getHndl() override { return dc_; }
  void sizeOfImage(int32_t* w, int32_t* h) override {
    *w = kW;
    *h = kH;
  }

 private:
  QImage image_;
  HDC dc_;
};

struct AverageScene {
  std::unique_ptr<Security> security;
  Price* price = nullptr;
  MovAvg* average = nullptr;
  int records = 0;
  explicit AverageScene(int n) : security(minuteBars(n)), records(n) {
    price = new Price(security.get(), RGB(0, 255, 0), 0, 1, RGB(255, 0, 255));
    average = new MovAvg(price, 'C', 'S', 20, RGB(255, 255, 0), 0, 1, 0, 0.0f, 0, 1);
    average->period = 'I';
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < n; ++i) {
      lo = std::min(lo, security->lowAt(i));
      hi = std::max(hi, security->highAt(i));
    }
    average->setVerticalRange(lo, hi);
  }
  ~AverageScene() {
    average->free();
    price->free();
  }
  AverageScene(const AverageScene&) = delete;
  AverageScene& operator=(const AverageScene&) = delete;
};

void MovAvgDraw(benchmark::State& state) {
  AverageScene scene(int(state.range(0)));
  ImageDisplay display;
  VPort port(&display);
  port.open();
  VRectangle area(0, 0, kW, kH);
  const Date first = scene.security->recordDate(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.average->draw(&port, &area, first, scene.records, 1.0f));
    benchmark::ClobberMemory();
  }
  port.close();
}

// The points the plot draws: one a column, mapped once, for an area `left`
// pixels from the image's edge and `width` wide.
VPointArray baselinePoints(const AverageScene& scene, int32_t left = 0, int32_t width = kW) {
  const DataArray& d = *scene.average->dataArray();
  const float lo = scene.average->rangeLow, hi = scene.average->rangeHigh;
  VRectangle area(left, 0, width, kH);
  const BarColumns columns = scene.average->barColumns(area, scene.records, 0.0f, 1.0f);
  VPointArray points;
  int32_t lastX = INT32_MIN;
  for (int32_t i = 0; i < scene.records; ++i) {
    const int32_t x = columns.x(i);
    const float v = d.valueAt(i);
    if (x == lastX || v == NO_RESULT_VALUE_FLOAT || v == MISSING_VALUE_FLOAT) continue;
    points.add(x, int32_t(float(kH) - (v - lo) * float(kH) / (hi - lo)));
    lastX = x;
  }
  return points;
}

void PolylineBaseline(benchmark::State& state) {
  AverageScene scene(int(state.range(0)));
  VPointArray points = baselinePoints(scene);
  ImageDisplay display;
  VPort port(&display);
  port.open();
  VPen pen(RGB(255, 255, 0));
  port.usePen(&pen);
  for (auto _ : state) {
    benchmark::DoNotOptimize(port.drawLines(&points));
    benchmark::ClobberMemory();
  }
  port.close();
}

// Both in turn on one port, each iteration, so a change of the machine's
// load reaches both sides alike: the ratio as a counter. The second
// argument: 0 the same view each drawing; 1 the area moves a pixel each
// drawing (a pane's first plot after a smooth scroll: the same geometry
// moved, whose columns move with it); 2 the area's width changes by a
// pixel each drawing, so every drawing finds its columns anew (a first
// drawing after a zoom or a resize).
void MovAvgAgainstPolyline(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  AverageScene scene(int(state.range(0)));
  const bool moving = state.range(1) != 0, resized = state.range(1) == 2;
  const int32_t left1 = resized ? 0 : 1, width1 = resized ? kW - 1 : kW;
  VPointArray points[2] = {baselinePoints(scene, 0), baselinePoints(scene, left1, width1)};
  ImageDisplay display;
  VPort port(&display);
  port.open();
  VPen pen(RGB(255, 255, 0));
  VRectangle areas[2] = {VRectangle(0, 0, kW, kH), VRectangle(left1, 0, width1, kH)};
  const Date first = scene.security->recordDate(0);
  // The baseline draws what the plot draws.
  for (int a = 0; a < 2; ++a) {
    scene.average->draw(&port, &areas[a], first, scene.records, 1.0f);
    if (!points[a].isEqual(&chart::pointBuffer())) {
      state.SkipWithError("the baseline's points differ from the plot's");
      return;
    }
  }
  Clock::duration drawn{}, lines{};
  int a = 0;
  for (auto _ : state) {
    if (moving) a ^= 1;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(scene.average->draw(&port, &areas[a], first, scene.records, 1.0f));
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    VPen* old = port.usePen(&pen);
    benchmark::DoNotOptimize(port.drawLines(&points[a]));
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    port.usePen(old);
    drawn += t1 - t0;
    lines += t2 - t1;
  }
  port.close();
  const double n = double(state.iterations());
  state.counters["draw_us"] = std::chrono::duration<double, std::micro>(drawn).count() / n;
  state.counters["polyline_us"] = std::chrono::duration<double, std::micro>(lines).count() / n;
  state.counters["ratio"] = double(drawn.count()) / double(lines.count());
}

BENCHMARK(Refresh)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(MovAvgDraw)->Arg(2500)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PolylineBaseline)->Arg(2500)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MovAvgAgainstPolyline)
    ->Args({2500, 0})
    ->Args({100000, 0})
    ->Args({2500, 1})
    ->Args({100000, 1})
    ->Args({2500, 2})
    ->Args({100000, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
