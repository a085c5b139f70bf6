// Drawing a pane's plots: price bars, candles, a polyline and a histogram of
// 1,000, 10,000 and 100,000 records, all in view, into a 1,000 x 300 pane
// (a backing image behind the drawing layer). Every draw reports the points
// it emitted (polyline points, bars or candles, histogram bars), which must
// stay within the width plus 2.
//
// The baseline, in the same run: what the same draw emitted (recorded once
// through the recording port) replayed straight with QPainter into a QImage
// of the pane's size, plus a plain loop reading the visible records' highs
// and lows. The draws should stay within 1.3 times of it at 10,000 and
// 100,000 records. Records are one-minute bars, counted by position (empty
// minutes skipped), so that 100,000 of them fit the date range.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/price.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vport.h"
#include "secdb/security.h"

namespace {

constexpr int kW = 1000, kH = 300;
enum Kind { kBars, kCandles, kPolyline, kHistogram };
const char* const kKindNames[] = {"bars", "candles", "polyline", "histogram"};

std::unique_ptr<Security> minuteBars(int n) {
  auto s = std::make_unique<Security>();
  s->setIntraday(-1, 0);
  s->clearData();
  s->skipEmpty = 1;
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

struct Scene {
  std::unique_ptr<Security> security;
  Plot* plot = nullptr;  // owned
  int records = 0;
  Scene(Kind kind, int n) : security(minuteBars(n)), records(n) {
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < n; ++i) {
      lo = std::min(lo, security->lowAt(i));
      hi = std::max(hi, security->highAt(i));
    }
    if (kind == kBars || kind == kCandles) {
      auto* p = new Price(security.get(), RGB(0, 255, 0), 0, 1, RGB(255, 0, 255));
      p->style = kind == kBars ? 1 : 0;
      plot = p;
    } else {
      auto* a = new DataArray(security.get(), kind == kPolyline ? 'C' : 'V');
      auto* p = new ArrayPlot(a, RGB(0, 255, 255), 0, 1, 0, kind == kHistogram ? 1 : 0, nullptr);
      p->style = 0;
      if (kind == kHistogram) {
        lo = 0.0f;
        hi = 1200.0f;
      }
      plot = p;
    }
    plot->period = 'I';
    plot->setVerticalRange(lo, hi);
  }
  ~Scene() { plot->free(); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  bool draw(VPort& port) {
    VRectangle area(0, 0, kW, kH);
    return plot->draw(&port, &area, security->recordDate(0), records, 1.0f) != 0;
  }
};

// What one draw emits, recorded through the recording port.
std::vector<platform::gdi::MetaStep> recordOnce(Scene& scene) {
  HDC mdc = CreateMetaFile(nullptr);
  VRectangle area(0, 0, kW, kH);
  VPort port;
  port.useMetaFile(mdc, &area);
  scene.draw(port);
  port.close();
  HMETAFILE mf = CloseMetaFile(mdc);
  std::vector<platform::gdi::MetaStep> steps = platform::gdi::metafileOps(mf);
  DeleteMetaFile(mf);
  return steps;
}

// Points of a polyline, else one a bar: a vertical line (the high-low line
// of a bar or candle, a histogram bar).
int64_t pointsEmitted(Kind kind, const std::vector<platform::gdi::MetaStep>& steps) {
  using K = platform::gdi::MetaStep::Kind;
  int64_t n = 0;
  for (const auto& s : steps) {
    if (s.kind != K::Line) continue;
    if (kind == kPolyline) n += int64_t(s.points.size());
    else if (s.points.size() == 2 && s.points[0].x == s.points[1].x && s.points[0].y != s.points[1].y) ++n;
  }
  return n;
}

QColor qcolour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The recorded primitives as QPainter draws them.
struct Replay {
  struct Item {
    bool polyline = false, filled = false, framed = false;
    QPolygon points;
    QRect rect;
    QColor pen, brush;
  };
  std::vector<Item> items;
  explicit Replay(const std::vector<platform::gdi::MetaStep>& steps) {
    using K = platform::gdi::MetaStep::Kind;
    for (const auto& s : steps) {
      Item it;
      it.pen = qcolour(s.penColor);
      it.brush = qcolour(s.brushColor);
      if (s.kind == K::Line) {
        it.polyline = true;
        for (const POINT& p : s.points) it.points << QPoint(p.x, p.y);
      } else if (s.kind == K::Figure || s.kind == K::Fill) {
        it.rect = QRect(QPoint(s.rect.left, s.rect.top), QPoint(s.rect.right - 1, s.rect.bottom - 1));
        it.filled = s.kind == K::Fill || !s.brushNull;
        it.framed = s.kind == K::Figure && !s.penNull;
      } else {
        continue;
      }
      items.push_back(std::move(it));
    }
  }
  void paint(QImage& image) const {
    QPainter q(&image);
    for (const Item& it : items) {
      if (it.polyline) {
        q.setPen(it.pen);
        q.drawPolyline(it.points);
        continue;
      }
      if (it.filled) q.fillRect(it.rect, it.brush);
      if (it.framed) {
        q.setPen(it.pen);
        q.setBrush(Qt::NoBrush);
        q.drawRect(it.rect.adjusted(0, 0, -1, -1));
      }
    }
  }
};

void Draw(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  Scene scene(kind, int(state.range(1)));
  const int64_t points = pointsEmitted(kind, recordOnce(scene));
  ImageDisplay display;
  VPort port(&display);
  port.open();
  for (auto _ : state) {
    scene.draw(port);
    benchmark::ClobberMemory();
  }
  port.close();
  state.counters["points"] = double(points);
  state.counters["over_limit"] = points > kW + 2 ? 1.0 : 0.0;
  state.SetLabel(kKindNames[kind]);
}

void Baseline(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  Scene scene(kind, int(state.range(1)));
  const Replay replay(recordOnce(scene));
  QImage image(kW, kH, QImage::Format_RGB32);
  image.fill(0xFF000000);
  const Security& s = *scene.security;
  for (auto _ : state) {
    replay.paint(image);
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < scene.records; ++i) {
      lo = std::min(lo, s.lowAt(i));
      hi = std::max(hi, s.highAt(i));
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kKindNames[kind]);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "records"});
  for (int k = kBars; k <= kHistogram; ++k)
    for (int n : {1000, 10000, 100000}) b->Args({k, n});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Draw)->Apply(Sizes);
BENCHMARK(Baseline)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
