/*
 * Works an arc out in pixels afresh for each drawing, hit test and marking: arcBox maps the two
 * anchors through the pane and returns a box whose vertical order tells which half of the circle
 * is meant. draw, hitTest and drawSelectionMarks start from that box and give up when there is no
 * pane. The constructor sorts the anchors by date; setPoints and getFrom take them in the order
 * they come.
 */
#include "studies/drawing/arcc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chart/chart.h"
#include "chart/chartwindow.h"
#include "chart/graphwindow.h"
#include "platform/vcl/varchiver.h"
#include "platform/wincore/vport.h"

VCL_REGISTER(Arcc, Plot);

namespace {
constexpr int32_t kNotXor = 10, kCopy = 13;
}  // namespace

Arcc::Arcc() { style = 2; }

Arcc::Arcc(const Date& a, float va, const Date& b, float vb, COLORREF colour, COLORREF colour2, float r)
    : Plot(nullptr, colour, 0, 0, colour2, nullptr, 1), ratio(r) {
  // Anchors with the same date value are ordered by sequence, and if that is equal too the order
  // given stays. The order matters because arcBox centres the arc on the second anchor.
  const bool swap = b.value < a.value || (b.value == a.value && b.sequence < a.sequence);
  dateA = swap ? b : a, valueA = swap ? vb : va;
  dateB = swap ? a : b, valueB = swap ? va : vb;
  style = 2;
}

Arcc::~Arcc() = default;

// The object deletes itself, so it must come from new and must not be touched after the call.
bool Arcc::free() {
  delete this;
  return true;
}

void Arcc::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
  a.putObject(&dateA);
  a.putObject(&dateB);
  a << double(valueB) << double(valueA) << style << double(ratio);
}

void Arcc::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version;
  mode = version;
  Plot::getFrom(a);
  a.getObject(&dateA);
  a.getObject(&dateB);
  double vb = 0.0, va = 0.0, r = 0.0;
  a >> vb >> va >> style >> r;
  valueB = float(vb), valueA = float(va), ratio = float(r);
}

bool Arcc::setPoints(const Date& a, float va, const Date& b, float vb) {
  dateA = a, valueA = va, dateB = b, valueB = vb;
  return true;
}

bool Arcc::arcBox(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  if (!graphWindow) return false;
  // The pane's own scale maps a semi-logarithmic value through ln v above
  // 1, else 0, as the arc wants.
  int32_t xa = 0, ya = 0, xb = 0, yb = 0;
  graphWindow->toPixel(dateA, valueA, xa, ya, this);
  graphWindow->toPixel(dateB, valueB, xb, yb, this);
  if (mode <= 1) {
    x1 = xa, y1 = ya, x2 = xb, y2 = yb;
    return true;
  }
  const int32_t dx = xb - xa, dy = yb - ya;
  const float d = std::sqrt(float(dx) * float(dx) + float(dy) * float(dy));
  const float r = ratio * d;
  // The sign records the first anchor's side. Anchors at (100,200) and (130,160) give d 50; with
  // ratio 0.5, r is 25, dy is -40 and s is -25, so y runs from 135 to 185 and x from 105 to 155.
  const float s = dy < 0 ? -r : r;
  x1 = int32_t(float(xb) - r), x2 = int32_t(float(xb) + r);
  y1 = int32_t(float(yb) + s), y2 = int32_t(float(yb) - s);
  return true;
}

int16_t Arcc::draw(VPort* port, VRectangle*, const Date&, int32_t, float) {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!port || !arcBox(x1, y1, x2, y2)) return 0;
  if (paintingSuspended()) return 0;
  const bool oldBk = port->enableBkColor(transparent == 0);
  brush.colors(color, color2);
  pen.set(color, lineWidth, linePattern);
  VBrush* oldBrush = port->useBrush(&brush);
  VPen* oldPen = port->usePen(&pen);
  const int32_t ym = (y1 + y2) / 2;
  // y1 may lie below y2, so corner and size are put in order for the port, while the choice of
  // half still reads the raw y1 and y2.
  const int32_t left = std::min(x1, x2), top = std::min(y1, y2);
  const VRectangle box(left, top, std::abs(x2 - x1), std::abs(y2 - y1));
  // The port's arc runs counter-clockwise on the screen: from the left end
  // it passes below the centre, from the right end above it. The half
  // drawn faces the first anchor: below when the box's second y is the
  // lower edge (the second anchor lies higher), above otherwise.
  if (y2 > y1) {
    port->drawArc(box, x1, ym, x2, ym);
  } else {
    port->drawArc(box, x2, ym, x1, ym);
  }
  port->usePen(oldPen);
  port->useBrush(oldBrush);
  port->enableBkColor(oldBk);
  return 1;
}

Plot* Arcc::hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) {
  hit = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!arcBox(x1, y1, x2, y2)) return nullptr;
  const int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, r = (x2 - x1) / 2;
  // With r half the box width, the test comes to a distance between r - 3 and r + 3 pixels: for r
  // 25 the squared distance may run from 484 to 784, which is 22 to 28 pixels. The 64-bit products
  // keep far-off points from overflowing.
  const int64_t t = int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy) - int64_t(r) * r - 9;
  if (std::llabs(t) <= 3 * int64_t(x2 - x1) && (y2 > y1) == (y > cy)) hit = 1;
  return hit ? this : nullptr;
}

int16_t Arcc::drawSelectionMarks(VPort* port, VRectangle*, const Date&, int32_t, float) {
  marksShown = marksShown ? 0 : 1;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!port || !arcBox(x1, y1, x2, y2)) return 0;
  const int32_t ym = (y1 + y2) / 2;
  VBrush back(0, 0);
  if (graphWindow) {
    const VBrush& b = graphWindow->getBackgroundBrush();
    back.colors(b.foreground(), b.foreground());
  }
  VBrush* oldBrush = port->useBrush(&back);
  port->rule(kNotXor);
  // The two ends of the half circle and its centre get a square; drawn not-xor, a second call
  // wipes them.
  for (const int32_t cx : {x1, x2, (x1 + x2) / 2}) {
    const VRectangle square(cx - 3, ym - 3, 7, 7);
    port->fillRegion(&square);
  }
  port->rule(kCopy);
  port->useBrush(oldBrush);
  return 1;
}
