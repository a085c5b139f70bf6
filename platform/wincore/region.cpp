// Regions: sets of pixels, right and bottom edges excluded as in the calls.
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "platform/wincore/gdi_impl.h"

using namespace platform::gdi;

namespace {

// Classifies by how many rectangles Qt needs to cover the region: an L shape takes two, so it is
// COMPLEXREGION. CombineRgn, OffsetRgn and GetRgnBox all return this value on success.
int kindOf(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Accepts corners in either order and converts exclusive right and bottom edges to QRect's
// inclusive ones. For example, box(10, 20, 4, 5) covers x 4 to 9 and y 5 to 19. Equal edges give
// zero width or height, hence an empty region.
QRect box(int l, int t, int r, int b) {
  return QRect(QPoint(std::min(l, r), std::min(t, b)), QPoint(std::max(l, r) - 1, std::max(t, b) - 1));
}

HRGN make(QRegion r) {
  auto g = std::make_shared<Region>();
  g->rgn = std::move(r);
  addObject(g);
  return handleOf<HRGN>(g);
}

// The pixels whose centres lie inside the path.
QRegion pathRegion(const QPainterPath& path) {
  const QRect bounds = path.boundingRect().toAlignedRect();
  // A path without area, such as a horizontal line, yields an empty region rather than an error.
  if (bounds.isEmpty()) return {};
  QImage mask(bounds.size(), QImage::Format_Grayscale8);
  mask.fill(0);
  {
    QPainter p(&mask);
    // Without antialiasing each pixel is either painted or left at 0, so the scan below can treat
    // nonzero as inside.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Moves the path's top left to the mask's origin; the scan adds the same offset back. Without
    // it, parts at negative coordinates would be clipped away.
    p.translate(-bounds.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
  }
  QRegion out;
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* row = mask.constScanLine(y);
    int x = 0;
    while (x < mask.width()) {
      while (x < mask.width() && !row[x]) ++x;
      const int start = x;
      while (x < mask.width() && row[x]) ++x;
      // Each run of set pixels becomes a rectangle one pixel high. With bounds.x() at 10 and a row
      // of 0, 255, 255, 0, start is 1 and x ends at 3, giving x 11 to 12.
      if (x > start) out |= QRect(bounds.x() + start, bounds.y() + y, x - start, 1);
    }
  }
  return out;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) { return make(QRegion(box(left, top, right, bottom))); }

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return make(convexRegion(true, box(left, top, right, bottom), QSize()));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  return make(convexRegion(false, box(left, top, right, bottom), QSize(std::abs(width), std::abs(height))));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  QPainterPath path;
  // All polygons share one path, so the rule also applies between them: under ALTERNATE, a square
  // inside another leaves a hole.
  path.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    QPolygonF poly;
    for (int k = 0; k < counts[i]; ++k) poly << QPointF(points[at + size_t(k)].x, points[at + size_t(k)].y);
    path.addPolygon(poly);
    path.closeSubpath();
    // The points lie end to end in one array. With counts 3 and 4, the second polygon reads points
    // 3 to 6.
    at += size_t(counts[i]);
  }
  return make(pathRegion(path));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // The single count serves as a one-element array, so all argument checks happen in the callee.
  return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  auto d = lookup<Region>(dest, OBJ_REGION);
  auto a = lookup<Region>(src1, OBJ_REGION);
  if (!d || !a) return ERROR;
  // RGN_COPY is handled before src2 is looked up, so src2 may be null here.
  if (mode == RGN_COPY) {
    d->rgn = a->rgn;
    return kindOf(d->rgn);
  }
  auto b = lookup<Region>(src2, OBJ_REGION);
  if (!b) return ERROR;
  switch (mode) {
    case RGN_AND:
      // The result is computed before it is assigned, so dest may be the same region as either
      // source.
      d->rgn = a->rgn & b->rgn;
      break;
    case RGN_OR:
      d->rgn = a->rgn | b->rgn;
      break;
    case RGN_XOR:
      d->rgn = a->rgn ^ b->rgn;
      break;
    case RGN_DIFF:
      d->rgn = a->rgn - b->rgn;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
  }
  return kindOf(d->rgn);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  auto r = lookup<Region>(region, OBJ_REGION);
  if (!r) return FALSE;
  r->rgn = QRegion(box(left, top, right, bottom));
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  auto r = lookup<Region>(region, OBJ_REGION);
  if (!r) return ERROR;
  r->rgn.translate(dx, dy);
  return kindOf(r->rgn);
}

int GetRgnBox(HRGN region, LPRECT out) {
  auto r = lookup<Region>(region, OBJ_REGION);
  if (!r || !out) return ERROR;
  // Adding 1 below restores the exclusive edges; an empty region writes zeros and returns
  // NULLREGION.
  const QRect b = r->rgn.boundingRect();
  *out = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return kindOf(r->rgn);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  auto r = lookup<Region>(region, OBJ_REGION);
  return r && r->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  auto r = lookup<Region>(region, OBJ_REGION);
  if (!r || !rect) return FALSE;
  const QRect b = box(rect->left, rect->top, rect->right, rect->bottom);
  // Tests the region's own rectangles, not its bounding box, so a rectangle wholly within a hole
  // returns FALSE.
  return !b.isEmpty() && r->rgn.intersects(b);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = lookup<Region>(a, OBJ_REGION);
  auto rb = lookup<Region>(b, OBJ_REGION);
  // Compares the pixels covered, not the handles, so two separate empty regions are equal.
  return ra && rb && ra->rgn == rb->rgn;
}
