// TrendLine on its pane: the extension to the pane's edges, drawing (with
// cycle lines), hit tests, selection handles and drags.
//
// The extension takes the two points with the smaller x first (anchorA is
// the earlier anchor). A vertical pair runs over the full height, a level
// pair over the full width; any other line meets the left edge (or the top
// or bottom, where it leaves first) at its start and the right edge (or
// the top or bottom) at its end. Projection mode 1 replaces the start by
// the extension's start, 2 the end by its end, 3 both.
//
// Cycle lines: one vertical line every |barCount| bars before and after
// anchorA (not at it). The walk stops at a step that does not move the
// date (the calendar's end) and after width / 3 lines each way, since
// lines closer than 3 pixels are never drawn; each x is drawn once.
#include <algorithm>
#include <bit>
#include <cmath>
#include <climits>
#include <cstring>
#include <optional>

#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "secdb/security.h"
#include "platform/vcl/vstream.h"
#include "platform/wincore/vpointarray.h"
#include "platform/wincore/vport.h"
#include "studies/drawing/trendline.h"

namespace {

constexpr int32_t kNotXor = 10, kCopy = 13;

float logOrZero(float v) { return v > 1.0f ? std::log(v) : 0.0f; }

VRectangle clientArea(GraphWindow* g) {
  RECT c{0, 0, 0, 0};
  g->getClientRel(c);
  return VRectangle(0, 0, c.right - c.left, c.bottom - c.top);
}

// The extension of the line through (x1, y1), (x2, y2) to the rectangle.
void extend(const VRectangle& r, bool horizontal, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t& sx,
            int32_t& sy, int32_t& ex, int32_t& ey) {
  const int32_t w = r.width(), h = r.height();
  const double ax = x1 - r.left(), ay = y1 - r.top(), bx = x2 - r.left(), by = y2 - r.top();
  if (ax == bx && !horizontal) {
    sx = ex = int32_t(ax);
    if (by > ay) {
      sy = 0, ey = h;
    } else {
      sy = h, ey = 0;
    }
  } else if (ay == by) {
    sx = 0, ex = w;
    sy = ey = int32_t(ay);
  } else {
    const double m = (by - ay) / (bx - ax), c = ay - m * ax;
    if (c < 0) {
      sx = int32_t(-c / m), sy = 0;
    } else if (c > h) {
      sx = int32_t((h - c) / m), sy = h;
    } else {
      sx = 0, sy = int32_t(c);
    }
    const double ye = m * w + c;
    if (ye < 0) {
      ex = int32_t(-c / m), ey = 0;
    } else if (ye > h) {
      ex = int32_t((h - c) / m), ey = h;
    } else {
      ex = w, ey = int32_t(ye);
    }
  }
  sx += r.left(), ex += r.left(), sy += r.top(), ey += r.top();
}

void putDate(VStream& s, const Date& d) {
  s.write(&d.value, sizeof d.value);
  s.write(&d.sequence, sizeof d.sequence);
}

bool readAll(VStream& s, void* to, size_t n) { return s.read(to, n) == n; }

bool getDate(VStream& s, Date& d) {
  return readAll(s, &d.value, sizeof d.value) && readAll(s, &d.sequence, sizeof d.sequence);
}

}  // namespace

int32_t TrendLine::logY(float value, const VRectangle& clip) {
  if (drawingOffScreen()) {
    const float lo = logOrZero(rangeLow), hi = logOrZero(rangeHigh);
    float span = hi - lo;
    if (span == 0.0f) span = 1.0f;
    return int32_t(float(clip.top() + clip.height()) - (logOrZero(value) - lo) * float(clip.height()) / span);
  }
  return scaleToPixels(logOrZero(value), clip.height());
}

bool TrendLine::basePoints(const VRectangle& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  if (lineStyle == PixelLine) {
    x1 = pixelXA, y1 = pixelYA, x2 = pixelXB, y2 = pixelYB;
    if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
    return true;
  }
  if (!graphWindow) return false;
  graphWindow->toPixel(anchorA, valueA, x1, y1, this);
  graphWindow->toPixel(anchorB, valueB, x2, y2, this);
  if (semiLogPane()) {
    y1 = logY(valueA, clip);
    y2 = logY(valueB, clip);
  }
  return true;
}

bool TrendLine::projectedEnds(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  if (!graphWindow) return true;
  const VRectangle r = drawingOffScreen() ? graphWindow->drawRect : clientArea(graphWindow);
  int32_t sx = 0, sy = 0, ex = 0, ey = 0;
  extend(r, lineStyle == Horizontal, x1, y1, x2, y2, sx, sy, ex, ey);
  if (projection == 1 || projection == 3) x1 = sx, y1 = sy;
  if (projection == 2 || projection == 3) x2 = ex, y2 = ey;
  return true;
}

TrendLine::CycleKey TrendLine::cycleKeyNow(const VRectangle& clip) const {
  CycleKey k;
  k.mapping = graphWindow->mappingStamp(clip.width(), clip.height());
  k.anchor = anchorA.value;
  k.bars = barCount;
  k.period = period;
  k.security = security;
  k.records = security ? security->recordCount : 0;
  if (const Chart* c = graphWindow->getChart()) k.calendarEnd = c->getCalendarEnd().value;
  return k;
}

void TrendLine::cycleLineXs(const VRectangle& clip, std::vector<int32_t>& xs) {
  // A page is laid out apart from the screen: it always walks.
  if (!graphWindow || drawingOffScreen()) return walkCycleLines(clip, xs);
  const CycleKey k = cycleKeyNow(clip);
  if (!cycleValid_ || !(k == cycleKey_)) {
    walkCycleLines(clip, cycleXs_);
    cycleKey_ = k;
    cycleValid_ = true;
  }
  xs = cycleXs_;
}

void TrendLine::walkCycleLines(const VRectangle& clip, std::vector<int32_t>& xs) {
  xs.clear();
  if (barCount == 0 || !graphWindow) return;
  const int32_t n = std::abs(barCount);
  const int32_t w = clip.width(), h = clip.height();
  const Date d1 = graphWindow->getFirstDate();
  Date d2 = d1;
  float unused = 0.0f;
  graphWindow->fromPixel(w - 1, h - 1, d2, unused, this);
  if (d2 < d1 || w <= 0) return;
  const double s = (double(d2.value) - double(d1.value)) / double(w);
  Date next = anchorA;
  addPeriods(&next, n, 0);
  const double c = std::fabs(double(next.value) - double(anchorA.value));
  if (c < 1.0 || s < 1e-10 || 3.0 * s > c) return;
  Date start = anchorA;
  if ((anchorA < d1 || d2 < anchorA) && c <= 604800.0) {
    const double k = std::trunc((double(d1.value) - double(anchorA.value)) / c);
    start = Date(DateValue(int64_t(anchorA.value) + int64_t(k * c)));
  }
  const int32_t cap = w / 3 + 1;
  int32_t x = 0, y = 0;
  // Forward until x passes the right edge.
  Date d = start;
  for (int32_t lines = 0; lines < cap;) {
    const DateValue before = d.value;
    addPeriods(&d, n, 0);
    if (d.value <= before) break;
    graphWindow->toPixel(d, valueA, x, y, this);
    if (x > w) break;
    if (x >= 0) xs.push_back(x), ++lines;
  }
  // Backward from the anchor until x passes the left edge.
  d = anchorA;
  for (int32_t lines = 0; lines < cap;) {
    const DateValue before = d.value;
    subPeriods(&d, n, 0);
    if (d.value >= before) break;
    graphWindow->toPixel(d, valueA, x, y, this);
    if (x < 0) break;
    if (x <= w) xs.push_back(x), ++lines;
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
}

int16_t TrendLine::draw(VPort* port, VRectangle* clip, const Date&, int32_t, float) {
  // A line not drawn keeps no ends.
  if (!isReady() || !placed || !graphWindow || paintingSuspended() || !port || !clip ||
      (!computed() && !recalculate(nullptr, nullptr))) {
    keptValid = false;
    return 0;
  }
  pen.set(color, lineWidth + (selected ? 5 : 0), linePattern);
  brush.colors(color, color2);
  VPen* oldPen = port->usePen(&pen);
  VBrush* oldBrush = port->useBrush(&brush);
  const bool oldBk = port->enableBkColor(transparent == 0);
  if (lineStyle == CycleLines) {
    std::vector<int32_t> xs;
    cycleLineXs(*clip, xs);
    // The first line sets the port's tools into its device context; the
    // rest go straight to it with those tools.
    const int32_t top = clip->top(), bottom = clip->top() + clip->height();
    for (size_t i = 0; i < xs.size(); ++i) {
      HDC dc = i > 0 ? port->getHndl() : nullptr;
      if (dc) {
        MoveToEx(dc, xs[i], top, nullptr);
        LineTo(dc, xs[i], bottom);
      } else {
        port->moveTo(xs[i], top);
        port->lineTo(xs[i], bottom);
      }
    }
  } else {
    // The ends of the last drawing serve again while its layout stands
    // (never for printing, whose rectangle is not part of it).
    const bool reuse = !drawingOffScreen() && layoutStands(*clip);
    int32_t x1 = kept.x1, y1 = kept.y1, x2 = kept.x2, y2 = kept.y2;
    if (!reuse) {
      basePoints(*clip, x1, y1, x2, y2);
      if (projection != 0) projectedEnds(x1, y1, x2, y2);
    }
    VPointArray points(2);
    points.add(x1, y1);
    points.add(x2, y2);
    port->drawLines(&points);
    if (!reuse) keepEnds(*clip, x1, y1, x2, y2);
  }
  port->enableBkColor(oldBk);
  port->useBrush(oldBrush);
  port->usePen(oldPen);
  return 1;
}

TrendLine::KeptKey TrendLine::keyNow(const VRectangle& clip) const {
  KeptKey k;
  k.mapping = graphWindow ? graphWindow->mappingStamp(clip.width(), clip.height()) : 0;
  k.projection = projection;
  k.a = anchorA.value, k.b = anchorB.value;
  if (lineStyle == PixelLine) {
    k.a = DateValue(pixelXA) ^ (DateValue(pixelYA) << 16), k.b = DateValue(pixelXB) ^ (DateValue(pixelYB) << 16);
  }
  k.va = valueA, k.vb = valueB;
  return k;
}

[[gnu::always_inline]] inline bool TrendLine::layoutStands(const VRectangle& clip) const {
  // Only a line drawn in a pane keeps ends. Every field is compared in one
  // go, floats by their bits (a kept layout is the same layout).
  const KeptKey& k = keptKey;
  if (!keptValid || !graphWindow) return false;
  uint32_t changed = uint32_t(k.projection ^ projection);
  if (lineStyle == PixelLine) {
    changed |= (k.a ^ (DateValue(pixelXA) ^ (DateValue(pixelYA) << 16))) |
               (k.b ^ (DateValue(pixelXB) ^ (DateValue(pixelYB) << 16)));
  } else {
    changed |= (k.a ^ anchorA.value) | (k.b ^ anchorB.value) |
               (std::bit_cast<uint32_t>(k.va) ^ std::bit_cast<uint32_t>(valueA)) |
               (std::bit_cast<uint32_t>(k.vb) ^ std::bit_cast<uint32_t>(valueB));
  }
  return !changed && graphWindow->mappingStands(k.mapping, clip.width(), clip.height());
}

void TrendLine::keepEnds(const VRectangle& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  kept = {x1, y1, x2, y2, INT32_MIN, INT32_MAX};
  keptKey = keyNow(clip);
  keptValid = graphWindow != nullptr;
  keepDates(x1, y1, x2, y2);
  keptBox = {std::max(kept.dateLeft, std::min(x1, x2) - 3), std::min(kept.dateRight, std::max(x1, x2) + 3),
             std::min(y1, y2) - 3, std::max(y1, y2) + 3};
}

void TrendLine::keepDates(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (lineStyle == PixelLine || projection != 0 || !graphWindow) return;
  // The pointer's date (the nearest bar) must lie between the anchors:
  // only an x within the box's 3 pixels of an end can fall outside.
  // The mapping only grows with x: a binary search over the 7 pixels.
  Date at;
  float v = 0.0f;
  int32_t lo = x1 - 3, hi = x1 + 4;  // the first x whose date is not before anchorA
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    graphWindow->fromPixel(mid, y1, at, v, this);
    if (at < anchorA) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  kept.dateLeft = lo;
  lo = x2 - 4, hi = x2 + 3;  // the last x whose date is not after anchorB
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    graphWindow->fromPixel(mid, y2, at, v, this);
    if (anchorB < at) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  kept.dateRight = lo;
}

[[gnu::always_inline]] inline Plot* TrendLine::hitEnds(int32_t x, int32_t y, int32_t h, int32_t x1, int32_t y1,
                                                      int32_t x2, int32_t y2) {
  if (x < std::min(x1, x2) - 3 || x > std::max(x1, x2) + 3 || y < std::min(y1, y2) - 3 || y > std::max(y1, y2) + 3)
    return nullptr;
  return hitInBox(x, y, h, x1, y1, x2, y2);
}

[[gnu::always_inline]] inline Plot* TrendLine::hitInBox(int32_t x, int32_t y, int32_t h, int32_t x1, int32_t y1,
                                                       int32_t x2, int32_t y2) {
  if (std::abs(x2 - x1) > 3) {
    const int32_t u1 = h - y1, u2 = h - y2, u = h - y;
    const int32_t at = int32_t(float(u2 - u1) / float(x2 - x1) * float(x - x1)) + u1;
    if (std::abs(u - at) > 10) return nullptr;
  } else {
    if (y < std::min(y1, y2) || y > std::max(y1, y2)) return nullptr;
    if (std::max(std::abs(x - x1), std::abs(x - x2)) >= 4) return nullptr;
  }
  hit = 1;
  return this;
}

Plot* TrendLine::hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle* clip, const Date&, int32_t, float) {
  // Every mouse move asks: the ends of the last drawing answer while its
  // layout stands (only a placed line keeps ends, and a line once placed
  // stays placed).
  if (clip && lineStyle != CycleLines && layoutStands(*clip)) {
    hit = 0;
    // One branch for the box: most lines end here, each its own way.
    const KeptBox& b = keptBox;
    if ((x < b.left) | (x > b.right) | (y < b.top) | (y > b.bottom)) return nullptr;
    return hitInBox(x, y, clip->height(), kept.x1, kept.y1, kept.x2, kept.y2);
  }
  return hitAfresh(x, y, clip);
}

[[gnu::noinline]] Plot* TrendLine::hitAfresh(int32_t x, int32_t y, VRectangle* clip) {
  if (!placed) return nullptr;
  std::optional<VRectangle> own;
  if (!clip) clip = &own.emplace(graphWindow ? clientArea(graphWindow) : VRectangle());
  const VRectangle& area = *clip;
  if (lineStyle == CycleLines) {
    std::vector<int32_t> xs;
    cycleLineXs(area, xs);
    for (int32_t lx : xs)
      if (std::abs(lx - x) <= 3) return this;
    return nullptr;
  }
  hit = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!basePoints(area, x1, y1, x2, y2)) return nullptr;
  if (lineStyle != PixelLine) {
    if (projection == 0) {
      Date at;
      float v = 0.0f;
      graphWindow->fromPixel(x, y, at, v, this);
      if (at < anchorA || anchorB < at) return nullptr;
    } else {
      projectedEnds(x1, y1, x2, y2);
    }
  }
  return hitEnds(x, y, area.height(), x1, y1, x2, y2);
}

int16_t TrendLine::containsPoint(int32_t x, int32_t y) {
  if (!placed) return 0;
  flags &= ~kSwapped;
  if (!graphWindow) return 0;
  const VRectangle area = clientArea(graphWindow);
  if (lineStyle == FreeForm) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    basePoints(area, x1, y1, x2, y2);
    if (std::abs(x - x1) < 3 && std::abs(y - y1) < 3) return 1;
    if (std::abs(x - x2) < 3 && std::abs(y - y2) < 3) return 2;
  }
  VRectangle clip = area;
  if (!hitTest(x, y, 0, nullptr, &clip, graphWindow->getFirstDate(), graphWindow->getBarsShown(), 1.0f)) return 0;
  if (lineStyle == FreeForm) return -1;
  if (lineStyle == Horizontal || lineStyle == Vertical) return 1;
  return 0;
}

int32_t TrendLine::nextPlacementStep(int32_t handle) {
  if (lineStyle == FreeForm && (handle == 1 || handle == 2 || handle == -1)) return 0;
  if ((lineStyle == Horizontal || lineStyle == Vertical) && (handle == 1 || handle == -1))
    return lineStyle == Horizontal ? 2 : 1;
  return -1;
}

int16_t TrendLine::moveBy(int32_t x, int32_t y, int32_t handle) {
  if (!graphWindow) return 0;
  if (lineStyle == FreeForm) {
    if (handle == -1) {
      int32_t ax = 0, ay = 0, bx = 0, by = 0;
      graphWindow->toPixel(anchorA, valueA, ax, ay, this);
      graphWindow->toPixel(anchorB, valueB, bx, by, this);
      graphWindow->fromPixel(ax + x, ay + y, anchorA, valueA, this);
      graphWindow->fromPixel(bx + x, by + y, anchorB, valueB, this);
    } else if (handle == 1 || handle == 2) {
      const bool first = (handle == 1) != swapped();
      if (first) {
        graphWindow->fromPixel(x, y, anchorA, valueA, this);
      } else {
        graphWindow->fromPixel(x, y, anchorB, valueB, this);
      }
      orderAnchors();
      if (handle == 2) placed = 1;
    } else {
      return 0;
    }
    flags &= ~kComputed;
    return 1;
  }
  if (lineStyle == Horizontal || lineStyle == Vertical) {
    if (handle == -1) {
      int32_t ax = 0, ay = 0;
      graphWindow->toPixel(anchorA, valueA, ax, ay, this);
      graphWindow->fromPixel(ax + x, ay + y, anchorA, valueA, this);
    } else if (handle == 1) {
      graphWindow->fromPixel(x, y, anchorA, valueA, this);
    }
    recalculate(nullptr, nullptr);
    placed = 1;
    return 1;
  }
  return 0;
}

int16_t TrendLine::saveUndoState(VStream* s) {
  if (!s) return 0;
  if (lineStyle == PixelLine) {
    for (int32_t v : {pixelXA, pixelYA, pixelXB, pixelYB}) s->write(&v, sizeof v);
    return 1;
  }
  putDate(*s, anchorA);
  s->write(&valueA, sizeof valueA);
  putDate(*s, anchorB);
  s->write(&valueB, sizeof valueB);
  const uint8_t b = swapped() ? 0xFF : 0;
  s->write(&b, 1);
  return 1;
}

int16_t TrendLine::restoreUndoState(VStream* s) {
  if (!s) return 0;
  if (lineStyle == PixelLine) {
    int32_t v[4] = {};
    if (!readAll(*s, v, sizeof v)) return 0;
    pixelXA = v[0], pixelYA = v[1], pixelXB = v[2], pixelYB = v[3];
  } else {
    Date a = anchorA, b = anchorB;
    float va = 0.0f, vb = 0.0f;
    uint8_t sw = 0;
    if (!getDate(*s, a) || !readAll(*s, &va, sizeof va) || !getDate(*s, b) || !readAll(*s, &vb, sizeof vb) ||
        !readAll(*s, &sw, 1))
      return 0;
    anchorA = a, valueA = va, anchorB = b, valueB = vb;
    flags = (flags & ~kSwapped) | ((sw & 1) ? kSwapped : 0);
    orderAnchors();
  }
  flags |= kComputed;
  return 1;
}

int16_t TrendLine::drawSelectionMarks(VPort* port, VRectangle* clip, const Date&, int32_t, float) {
  if (!placed) return 0;
  if (!graphWindow) return 1;
  const Chart* chart = graphWindow->getChart();
  if (chart && chart->loading) return 1;
  if (paintingSuspended() || !port) return 0;
  marksShown = marksShown ? 0 : 1;
  const VRectangle area = clip ? *clip : clientArea(graphWindow);
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  basePoints(area, x1, y1, x2, y2);
  if (lineStyle == Horizontal || lineStyle == Vertical) projectedEnds(x1, y1, x2, y2);
  VBrush black(0, 0);
  VBrush* oldBrush = port->useBrush(&black);
  const int32_t oldRule = port->rule(kNotXor);
  auto square = [&](int32_t cx, int32_t cy) {
    VRectangle r(cx - 3, cy - 3, 7, 7);
    port->fillRegion(&r);
  };
  square(x1, y1);
  if (std::abs(x2 - x1) > 3 || std::abs(y2 - y1) > 3) square(x2, y2);
  (void)oldRule;
  port->rule(kCopy);
  port->useBrush(oldBrush);
  return 1;
}
