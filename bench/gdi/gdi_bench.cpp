// Frames drawn into a 1920 x 1080 backing image: a 10,000-point polyline
// and 5,000 filled rectangles, reported in milliseconds per frame.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_qt.h"

namespace {

// The products below stay well inside int: the widest, 9,999 * 1920 in walk, is about 19 million.
constexpr int kW = 1920, kH = 1080;

struct Frame {
  // The image has to be declared before dc, because members are built in declaration order and dc
  // is made from the image's address. For the same reason a Frame must not be copied or moved.
  QImage image{kW, kH, QImage::Format_RGB32};
  HDC dc = platform::gdi::createImageDC(&image);
  Frame() { image.fill(0xFFFFFFFF); }
  // Runs before the image member is destroyed, so the DC goes while its pixels still exist.
  ~Frame() { DeleteDC(dc); }
};

// A fixed seed gives the same points on each run, so timings can be compared. The top four bits of
// v (0 to 15) less 7 make a step of -7 to +8, and the clamp keeps y between 0 and 1079. With n =
// 10,000 about five points share a pixel column.
std::vector<POINT> walk(int n) {
  std::vector<POINT> pts;
  uint32_t v = 12345;
  int y = kH / 2;
  for (int i = 0; i < n; ++i) {
    v = v * 1664525u + 1013904223u;
    y = std::clamp(y + int(v >> 28) - 7, 0, kH - 1);
    pts.push_back({i * kW / n, y});
  }
  return pts;
}

void Polyline10k(benchmark::State& state) {
  Frame f;
  const auto pts = walk(10000);
  HPEN pen = CreatePen(PS_SOLID, int(state.range(0)), RGB(0, 0, 160));
  SelectObject(f.dc, pen);
  // The second argument is the raster operation. Under R2_NOTXORPEN the result depends on the
  // pixels already there, so drawing the same line again on the next iteration takes it off.
  SetROP2(f.dc, int(state.range(1)));
  for (auto _ : state) {
    Polyline(f.dc, pts.data(), int(pts.size()));
    // Makes the compiler treat the pixels as read, so the drawing cannot be dropped as unused.
    benchmark::ClobberMemory();
  }
  DeleteObject(pen);
}
BENCHMARK(Polyline10k)
    ->ArgNames({"width", "rop"})
    ->Args({1, R2_COPYPEN})
    ->Args({1, R2_NOTXORPEN})
    ->Args({3, R2_COPYPEN})
    ->Unit(benchmark::kMillisecond);

void FilledRects5k(benchmark::State& state) {
  Frame f;
  std::vector<RECT> rects;
  uint32_t v = 777;
  for (int i = 0; i < 5000; ++i) {
    v = v * 1664525u + 1013904223u;
    // x ends at 1879 and y at 1039, and the sides are 8 to 37 long, so the far corner reaches at
    // most (1916, 1076) and nothing is clipped.
    const int x = int(v % (kW - 40)), y = int((v >> 11) % (kH - 40));
    rects.push_back({x, y, x + 8 + int(v % 30), y + 8 + int((v >> 5) % 30)});
  }
  HBRUSH brush = CreateSolidBrush(RGB(200, 40, 40));
  SelectObject(f.dc, brush);
  const bool outlined = state.range(0) != 0;
  // Rectangle outlines with the selected pen, so the fill alone is measured only with the null pen
  // in the DC.
  if (!outlined) SelectObject(f.dc, GetStockObject(NULL_PEN));
  for (auto _ : state) {
    for (const RECT& r : rects) Rectangle(f.dc, r.left, r.top, r.right, r.bottom);
    benchmark::ClobberMemory();
  }
  // Takes the brush out of the DC first, since a brush still selected should not be deleted.
  SelectObject(f.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}
BENCHMARK(FilledRects5k)->ArgNames({"outlined"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One whole frame: clear, rectangles, then the polyline on top.
void ChartFrame(benchmark::State& state) {
  Frame f;
  const auto pts = walk(10000);
  HBRUSH white = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HBRUSH bars = CreateSolidBrush(RGB(40, 160, 40));
  HPEN line = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  const RECT all{0, 0, kW, kH};
  for (auto _ : state) {
    FillRect(f.dc, &all, white);
    SelectObject(f.dc, bars);
    for (int i = 0; i < 5000; ++i) {
      // Bar i takes its top from point 2i, which has the same x: bar 2500 and point 5000 both fall
      // on 960. Bars are 3 wide but start less than half a pixel apart, so they overlap heavily.
      const int x = i * kW / 5000, top = pts[size_t(i * 2)].y;
      Rectangle(f.dc, x, top, x + 3, kH);
    }
    // The pen stays selected for the next frame's bars. It is black and one pixel wide like a DC's
    // default pen, so the first frame looks like the later ones.
    SelectObject(f.dc, line);
    Polyline(f.dc, pts.data(), int(pts.size()));
    benchmark::ClobberMemory();
  }
  DeleteObject(bars);
  DeleteObject(line);
}
BENCHMARK(ChartFrame)->Unit(benchmark::kMillisecond);

// A data sheet's worth of cells: 1,000 right-aligned numbers.
void DrawText1000(benchmark::State& state) {
  Frame f;
  HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  SelectObject(f.dc, font);
  SetBkMode(f.dc, TRANSPARENT);
  char text[32];
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // Twenty cells to a line and fifty lines: cell 999 lies at 1710, 980 and ends at 1798, 998,
      // inside the image.
      RECT r{(i % 20) * 90, (i / 20) * 20, (i % 20) * 90 + 88, (i / 20) * 20 + 18};
      // The formatting is timed with the drawing. For i = 150 the text is "1150.050".
      std::snprintf(text, sizeof text, "%d.%03d", 1000 + i, i * 7 % 1000);
      DrawText(f.dc, text, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    }
    benchmark::ClobberMemory();
  }
  DeleteObject(font);
}
BENCHMARK(DrawText1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps a platform already set in the environment. It must come before the application
  // object, which reads it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
