// The shared point buffer grows with what a plot adds, also on the screen:
// a polyline of many more points than its first room draws to its end.
#include <gtest/gtest.h>

#include "chart/pointbuffer.h"
#include "shell/windows/windows_test_util.h"
#include "platform/wincore/vport.h"

namespace {

// A window that draws a zigzag of two points per pixel column through the
// shared buffer while it paints.
class Zigzag : public VView {
 public:
  Zigzag(VWindow* parent, int w, int h) : VView(VFrame::pixels(0, 0, w, h), parent) {}
  bool paint() override {
    VPort port(this);
    if (!port.open()) return true;
    int32_t w = 0, h = 0;
    sizeOfImage(&w, &h);
    RECT all{0, 0, w, h};
    FillRect(port.getHndl(), &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    VPointArray& points = chart::pointBuffer();
    points.removeAll();
    for (int x = 0; x < w; ++x) {
      points.add(x, 2);
      points.add(x, h - 3);
    }
    drawn = points.count();
    VPen blue(RGB(0, 0, 255));
    port.usePen(&blue);
    port.drawLines(&points);
    port.close();
    return true;
  }
  size_t drawn = 0;
};

TEST(PointBuffer, OnePolylineOfAnyLengthDrawsWholeOnTheScreen) {
  VPointArray& points = chart::pointBuffer();
  EXPECT_EQ(&points, &chart::pointBuffer());
  EXPECT_GE(points.capacity(), chart::kPointBufferStart);

  windowstest::Host host(1200, 100);
  Zigzag z(&host, 1000, 40);
  windowstest::settle(z.hwnd());
  EXPECT_EQ(z.drawn, 2000u);
  EXPECT_GE(points.capacity(), 2000u);
  // Every column, the last ones included, was reached by the line.
  for (int x : {0, 149, 150, 500, 998, 999}) {
    RECT column{x, 0, x + 1, 40};
    EXPECT_GE(windowstest::count(z.hwnd(), column, RGB(0, 0, 255)), 30) << x;
  }
  windowstest::saveAndCheck(z.hwnd(), "pointbuffer_zigzag");
}

}  // namespace
