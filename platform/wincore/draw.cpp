// The drawing calls: lines, figures, fills, pixels and bit blocks, mapped to
// device units and handed to the DC's surface.
#include <cmath>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/window.h"

using namespace platform::gdi;

namespace {

// Turns a handle into a DC that can be drawn on. A DC without a surface sets ERROR_NOT_SUPPORTED
// and gives null, so a caller needs only one null test before it uses dc->surface. Calls that only
// read or set DC state use lookupDC directly and work without a surface.
std::shared_ptr<DC> drawingDC(HDC hdc) {
  auto dc = lookupDC(hdc);
  if (dc && !dc->surface) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return dc;
}

// [left, right) x [top, bottom) in device units, either corner order.
QRect deviceBox(const DC& dc, int l, int t, int r, int b) {
  // Both corners are mapped before they are ordered, because a mapping with a negative scale can
  // swap left with right or top with bottom.
  const QPoint a = dc.toDevice(l, t), c = dc.toDevice(r, b);
  // QRect built from two points includes its second point, hence the - 1. With a one-to-one
  // mapping, 10 to 20 becomes pixels 10..19, a width of 10; equal edges give width 0, which
  // isEmpty() reports.
  return QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
               QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1));
}

std::vector<QPoint> devicePoints(const DC& dc, const POINT* pts, size_t n) {
  std::vector<QPoint> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(dc.toDevice(pts[i].x, pts[i].y));
  return out;
}

// Regions are held in logical units and the surface wants device units. Without scaling one
// translation is enough; otherwise each rectangle is mapped by itself and the results are joined.
QRegion deviceRegion(const DC& dc, const QRegion& logical) {
  if (dc.identityScale()) return logical.translated(dc.toDevice(0, 0));
  QRegion out;
  for (const QRect& r : logical) {
    // QRect's right() and bottom() are the last pixels inside, while deviceBox expects exclusive
    // edges. Without the + 1 each rectangle would lose a column and a row, leaving gaps between
    // neighbours.
    const QRect d = deviceBox(dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    out |= d;
  }
  return out;
}

// Common end of the figure calls. The shape must already be in device units; pen, brush and clip
// are taken from the DC here. It makes the surface check itself, so callers may prepare the shape
// with a plain lookupDC.
BOOL drawShape(HDC hdc, Shape s, bool filled) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  Ink brush;
  // An outline-only figure such as an arc still passes an ink, marked as none, so that the inside
  // stays untouched.
  brush.none = true;
  if (filled) brush = dc->brushInk(dc->st.brush);
  dc->surface->shape(s, dc->penSpec(), dc->penInk(), brush, dc->effectiveClip());
  return TRUE;
}

// Frames are fills of a ring; a recording lists them as frames.
const StepNote& frameNote() {
  // Built on first use and kept for the life of the program, so the returned reference never
  // dangles.
  static const StepNote note = [] {
    StepNote n;
    n.frame = true;
    return n;
  }();
  return note;
}

Shape boxShape(const DC& dc, Shape::Kind kind, int l, int t, int r, int b) {
  Shape s;
  s.kind = kind;
  s.box = deviceBox(dc, l, t, r, b);
  return s;
}

// Windows and bitmaps meet: a monochrome source takes the destination's
// text and background colours, a colour source on a monochrome target is
// white where it has the source's background colour.
bool isMono(const DC& dc) { return dc.kind == DC::Kind::Memory && dc.st.bitmap && dc.st.bitmap->bitsPixel == 1; }

// Rewrites the grabbed pixels in place, and only when exactly one side is monochrome. The rows are
// read as 32-bit values, so the image must have four bytes per pixel.
void convertSource(QImage& img, const DC& src, const DC& dst) {
  const bool sm = isMono(src), dm = isMono(dst);
  if (sm == dm) return;
  const uint32_t fg = 0xFF000000u | toPixel(dst.st.textColor), bg = 0xFF000000u | toPixel(dst.st.bkColor);
  // The key has no alpha byte, which is why the pixel is masked to 24 bits before the two are
  // compared.
  const uint32_t key = toPixel(src.st.bkColor);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const uint32_t v = row[x] & 0xFFFFFF;
      if (sm) {
        // A zero pixel takes the destination's text colour and any other its background colour, so
        // black on white becomes text on background.
        row[x] = v ? bg : fg;
      } else {
        row[x] = v == key ? 0xFFFFFFFF : 0xFF000000;
      }
    }
  }
}

// Bits 16 to 23 of a raster operation are a truth table indexed by pattern, source and
// destination, with the source as bit 1 of the index. Mask 0x33 picks the entries with source 0,
// and the shift by 2 lays those with source 1 over them. If they agree, the source has no effect.
bool usesSource(DWORD rop) {
  const uint8_t code = uint8_t((rop >> 16) & 0xFF);
  // SRCCOPY has code 0xCC: 0x33 against 0x00, so it needs a source. PATCOPY has 0xF0: 0x30 against
  // 0x30, so it does not.
  return ((code >> 2) & 0x33) != (code & 0x33);
}

// A null image means an operation without a source; it skips the scaling and goes to the surface
// as it is. The destination's current brush is passed along as the pattern in both cases.
BOOL blitImage(DC& dst, QRect to, QImage img, DWORD rop) {
  const Ink pattern = dst.brushInk(dst.st.brush);
  // Fast transformation picks existing pixels instead of blending them, so a two-colour picture
  // stays two-coloured when stretched.
  if (!img.isNull() && img.size() != to.size()) img = img.scaled(to.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  dst.surface->blit(to, img, rop, pattern, dst.effectiveClip());
  return TRUE;
}

// The pixels a blit covers along one axis: from start over extent, a
// negative extent reaching back to start + extent + 1 (so that "width - 1,
// -width" mirrors into 0 .. width - 1).
void span(int start, int extent, int& lo, int& hi) {
  // The result is half-open, lo included and hi not. Start 9 with extent -10 gives 0 and 10, the
  // same ten pixels as start 0 with extent 10; extent 0 gives an empty span.
  if (extent >= 0) {
    lo = start;
    hi = start + extent;
  } else {
    lo = start + extent + 1;
    hi = start + 1;
  }
}

// Device rectangle of a blit, with the direction of each axis reported separately. It differs from
// deviceBox for negative sizes: x = 9, w = -10 covers pixels 0..9 here, where deviceBox would give
// -1..8.
QRect blitRect(const DC& dc, int x, int y, int w, int h, bool& negX, bool& negY) {
  // The far corner is mapped too, so that a direction reversed by the mapping counts just like a
  // negative width.
  const QPoint a = dc.toDevice(x, y), b = dc.toDevice(x + w, y + h);
  const int dw = b.x() - a.x(), dh = b.y() - a.y();
  negX = dw < 0;
  negY = dh < 0;
  int x0, x1, y0, y1;
  span(a.x(), dw, x0, x1);
  span(a.y(), dh, y0, y1);
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// Every DC-to-DC blit ends here. The order of the checks matters: the source handle is looked at
// only when the destination is not empty and the operation reads a source, so PatBlt can pass a
// null one.
BOOL stretch(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
  auto dst = drawingDC(hdest);
  if (!dst) return FALSE;
  bool dnx, dny;
  const QRect to = blitRect(*dst, x, y, w, h, dnx, dny);
  // Nothing to cover counts as success, as does an empty source rectangle below.
  if (to.isEmpty()) return TRUE;
  if (!usesSource(rop)) return blitImage(*dst, to, QImage(), rop);
  auto src = drawingDC(hsrc);
  if (!src) return FALSE;
  bool snx, sny;
  const QRect from = blitRect(*src, sx, sy, sw, sh, snx, sny);
  if (from.isEmpty()) return TRUE;
  QImage img = src->surface->grab(from);
  // A surface that cannot give its pixels back makes the blit fail before the destination is
  // touched.
  if (img.isNull()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  convertSource(img, *src, *dst);
  // Only a difference in direction mirrors the picture. When source and destination both run
  // backwards, the two reversals cancel out.
  const bool flipX = dnx != snx, flipY = dny != sny;
  if (flipX || flipY) img = img.mirrored(flipX, flipY);
  return blitImage(*dst, to, std::move(img), rop);
}

}  // namespace

// ----- Lines ---------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  // The position is kept in logical units and mapped when a line is drawn, so a change of mapping
  // in between also moves the start of the next line.
  if (old) *old = {dc->st.pos.x(), dc->st.pos.y()};
  dc->st.pos = QPoint(x, y);
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pos) {
  auto dc = lookupDC(hdc);
  if (!dc || !pos) return FALSE;
  *pos = {dc->st.pos.x(), dc->st.pos.y()};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  // The line starts at the current position, which moves to the end point only after the surface
  // has been called.
  dc->surface->polyline({dc->toDevice(dc->st.pos), dc->toDevice(x, y)}, false, dc->penSpec(), dc->penInk(),
                        dc->effectiveClip());
  dc->st.pos = QPoint(x, y);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  // One point makes no line. Unlike PolylineTo, this call neither reads nor moves the current
  // position.
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->surface->polyline(devicePoints(*dc, points, size_t(count)), false, dc->penSpec(), dc->penInk(),
                        dc->effectiveClip());
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!points || count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The current position goes in front as the first vertex, so a single given point is already
  // enough for a line.
  std::vector<QPoint> pts{dc->toDevice(dc->st.pos)};
  for (DWORD i = 0; i < count; ++i) pts.push_back(dc->toDevice(points[i].x, points[i].y));
  dc->surface->polyline(pts, false, dc->penSpec(), dc->penInk(), dc->effectiveClip());
  // The last point is stored as it was given, in logical units, ready for a following LineTo.
  dc->st.pos = QPoint(points[count - 1].x, points[count - 1].y);
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!points || !counts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Index of the current polyline's first point: all polylines lie one after another in the same
  // array. Counts of 3 and 2 start them at 0 and 3.
  size_t at = 0;
  for (DWORD i = 0; i < polylines; ++i) {
    // Counts are checked as the loop reaches them, so polylines ahead of a short one have already
    // been drawn when the call returns FALSE.
    if (counts[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    dc->surface->polyline(devicePoints(*dc, points + at, counts[i]), false, dc->penSpec(), dc->penInk(),
                          dc->effectiveClip());
    at += counts[i];
  }
  return TRUE;
}

// ----- Figures ------------------------------------------------------------------------------

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A single polygon is a list of one, with the local count serving as the array of counts.
  return PolyPolygon(hdc, points, &count, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!points || !counts || polygons <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Shape s;
  s.kind = Shape::Polygon;
  // All polygons go into one shape, so the fill mode also decides what happens where they overlap
  // each other.
  s.winding = dc->st.polyFill == WINDING;
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    // The counts are signed; this test also keeps negative ones from being converted to size_t
    // below. Nothing has been drawn yet, so a bad count leaves the surface unchanged.
    if (counts[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s.polygons.push_back(devicePoints(*dc, points + at, size_t(counts[i])));
    at += size_t(counts[i]);
  }
  return drawShape(hdc, std::move(s), true);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  return drawShape(hdc, boxShape(*dc, Shape::Rect, left, top, right, bottom), true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  Shape s = boxShape(*dc, Shape::RoundRect, left, top, right, bottom);
  // The corner ellipse cannot exceed the box: a corner width of 30 on a box 10 pixels wide becomes
  // 10, which rounds the whole side. The sign of the given size does not matter.
  s.corner = QSize(std::min(dc->widthToDevice(std::abs(width)), s.box.width()),
                   std::min(dc->heightToDevice(std::abs(height)), s.box.height()));
  return drawShape(hdc, std::move(s), true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  return drawShape(hdc, boxShape(*dc, Shape::Ellipse, left, top, right, bottom), true);
}

namespace {

// Shared by Arc, Pie and Chord. Only Arc goes without a brush; the other two enclose an area and
// are filled.
BOOL arcShape(HDC hdc, Shape::Kind kind, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  Shape s = boxShape(*dc, kind, l, t, r, b);
  // The two points give directions from the centre and need not lie on the ellipse, so they are
  // mapped but not moved onto it.
  s.start = dc->toDevice(x1, y1);
  s.end = dc->toDevice(x2, y2);
  return drawShape(hdc, std::move(s), kind != Shape::Arc);
}

QPoint onEllipse(const QRect& box, QPoint radial) {
  const double cx = box.x() + box.width() / 2.0, cy = box.y() + box.height() / 2.0;
  // Device y grows downwards, so it is negated here and subtracted again below, which keeps angles
  // counter-clockwise. For the box 0, 0, 10 x 10 and the point (5, -20) the angle is 90 degrees
  // and the result (5, 0).
  const double a = std::atan2(-(radial.y() - cy), radial.x() - cx);
  return QPoint(int(std::lround(cx + box.width() / 2.0 * std::cos(a))),
                int(std::lround(cy - box.height() / 2.0 * std::sin(a))));
}

}  // namespace

BOOL Arc(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return arcShape(hdc, Shape::Arc, l, t, r, b, x1, y1, x2, y2);
}

BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  const QRect box = deviceBox(*dc, l, t, r, b);
  // The point on the ellipse is found in device units but LineTo takes logical ones, so it is
  // mapped back.
  const QPoint from = dc->toLogical(onEllipse(box, dc->toDevice(x1, y1)));
  if (!LineTo(hdc, from.x(), from.y())) return FALSE;
  if (!Arc(hdc, l, t, r, b, x1, y1, x2, y2)) return FALSE;
  // Arc leaves the current position alone, and LineTo has put it at the start of the arc; it has
  // to be moved to the end here.
  dc->st.pos = dc->toLogical(onEllipse(box, dc->toDevice(x2, y2)));
  return TRUE;
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return arcShape(hdc, Shape::Pie, l, t, r, b, x1, y1, x2, y2);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return arcShape(hdc, Shape::Chord, l, t, r, b, x1, y1, x2, y2);
}

// ----- Fills ---------------------------------------------------------------------------------

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  auto dc = drawingDC(hdc);
  if (!dc) return 0;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Ink ink;
  const auto v = reinterpret_cast<uintptr_t>(hbrush);
  // Small handle values are not looked up as objects. For example COLOR_WINDOW is 5, so a handle
  // value of 6 selects GetSysColor(5).
  if (v >= 1 && v <= uintptr_t(COLOR_INFOBK) + 1) {
    // A system colour index + 1 stands for that colour's brush.
    ink.color = GetSysColor(int(v - 1)) & 0xFFFFFF;
  } else {
    auto brush = lookup<Brush>(hbrush, OBJ_BRUSH);
    if (!brush) return 0;
    ink = dc->brushInk(brush);
  }
  // The fill copies its colour whatever drawing mode the DC has selected.
  ink.rop2 = R2_COPYPEN;
  const QRect box = deviceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
  // An empty rectangle is a success that draws nothing; 0 is kept for a bad handle or a null
  // rectangle.
  if (box.isEmpty()) return 1;
  dc->surface->fillArea(QRegion(box), ink, dc->effectiveClip());
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  auto dc = drawingDC(hdc);
  if (!dc) return 0;
  auto brush = lookup<Brush>(hbrush, OBJ_BRUSH);
  if (!brush || !rect) {
    if (!rect) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Ink ink = dc->brushInk(brush);
  ink.rop2 = R2_COPYPEN;
  const QRect box = deviceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
  if (box.isEmpty()) return 1;
  // The ring is the box less the same box shrunk by one device pixel on each side, so it is one
  // pixel thick at any scale. A 10 x 5 box leaves 50 - 24 = 26 pixels; a box two pixels wide or
  // less has no inside and is filled completely.
  const QRegion frame = QRegion(box) - QRegion(box.adjusted(1, 1, -1, -1));
  // The object needs a name: an unnamed one would be destroyed at the end of this statement,
  // before the fill it is meant to cover.
  const NoteScope noted(*dc, frameNote());
  dc->surface->fillArea(frame, ink, dc->effectiveClip());
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Ink ink;
  // R2_NOT works on the destination alone, so the ink needs no colour, and a second identical call
  // restores the pixels.
  ink.rop2 = R2_NOT;
  const QRect box = deviceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
  if (!box.isEmpty()) dc->surface->fillArea(QRegion(box), ink, dc->effectiveClip());
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every other pixel of the frame inverted, so that a second call removes it.
  static const std::shared_ptr<Brush> checker = [] {
    auto b = std::make_shared<Brush>();
    b->style = BS_PATTERN;
    b->pattern = QImage(2, 2, QImage::Format_RGB32);
    // A new QImage of this kind has undefined contents, so all four pixels are set: white on one
    // diagonal, black on the other.
    b->pattern.setPixel(0, 0, 0xFFFFFFFF);
    b->pattern.setPixel(1, 1, 0xFFFFFFFF);
    b->pattern.setPixel(1, 0, 0xFF000000);
    b->pattern.setPixel(0, 1, 0xFF000000);
    return b;
  }();
  Ink ink;
  ink.brush = checker;
  // Under XOR the white pattern pixels invert what is below them and the black ones leave it as it
  // is.
  ink.rop2 = R2_XORPEN;
  const QRect box = deviceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
  if (box.isEmpty()) return TRUE;
  const QRegion frame = QRegion(box) - QRegion(box.adjusted(1, 1, -1, -1));
  const NoteScope noted(*dc, frameNote());
  dc->surface->fillArea(frame, ink, dc->effectiveClip());
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = drawingDC(hdc);
  if (!dc) return CLR_INVALID;
  // The top byte is dropped from the colour, so a successful result can never equal CLR_INVALID;
  // SetPixelV relies on that.
  return dc->surface->setPixel(dc->toDevice(x, y), color & 0xFFFFFF, dc->effectiveClip()) ? (color & 0xFFFFFF)
                                                                                           : CLR_INVALID;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = drawingDC(hdc);
  if (!dc) return CLR_INVALID;
  const QPoint p = dc->toDevice(x, y);
  const QRegion* clip = dc->effectiveClip();
  // A null clip means no limit. A pixel outside the clip is reported as invalid instead of being
  // read.
  if (clip && !clip->contains(p)) return CLR_INVALID;
  return dc->surface->pixel(p);
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH hbrush) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  auto rgn = lookup<Region>(region, OBJ_REGION);
  auto brush = lookup<Brush>(hbrush, OBJ_BRUSH);
  if (!rgn || !brush) return FALSE;
  Ink ink = dc->brushInk(brush);
  dc->surface->fillArea(deviceRegion(*dc, rgn->rgn), ink, dc->effectiveClip());
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN region) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  auto rgn = lookup<Region>(region, OBJ_REGION);
  if (!rgn) return FALSE;
  // Same fill as FillRgn, but with the brush selected in the DC, so there is no brush handle to
  // check.
  dc->surface->fillArea(deviceRegion(*dc, rgn->rgn), dc->brushInk(dc->st.brush), dc->effectiveClip());
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH hbrush, int width, int height) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  auto rgn = lookup<Region>(region, OBJ_REGION);
  auto brush = lookup<Brush>(hbrush, OBJ_BRUSH);
  if (!rgn || !brush) return FALSE;
  if (width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const QRegion r = deviceRegion(*dc, rgn->rgn);
  // A thickness that scales down to nothing is still drawn one device pixel wide.
  const int w = std::max(1, dc->widthToDevice(width)), h = std::max(1, dc->heightToDevice(height));
  // A pixel is inside when the pixels w to its left and right and h above and below it also belong
  // to the region. For a 10 x 10 square and a thickness of 1 that leaves the middle 8 x 8; the
  // rest is the frame.
  const QRegion inner = r & r.translated(w, 0) & r.translated(-w, 0) & r.translated(0, h) & r.translated(0, -h);
  Ink ink = dc->brushInk(brush);
  ink.rop2 = R2_COPYPEN;
  const NoteScope noted(*dc, frameNote());
  dc->surface->fillArea(r - inner, ink, dc->effectiveClip());
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN region) {
  auto dc = drawingDC(hdc);
  if (!dc) return FALSE;
  auto rgn = lookup<Region>(region, OBJ_REGION);
  if (!rgn) return FALSE;
  Ink ink;
  ink.rop2 = R2_NOT;
  dc->surface->fillArea(deviceRegion(*dc, rgn->rgn), ink, dc->effectiveClip());
  return TRUE;
}

// ----- Bit blocks ------------------------------------------------------------------------------

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, DWORD rop) {
  // Negative sizes are refused here, since stretch would take them as a wish to mirror; StretchBlt
  // passes them on.
  if (w < 0 || h < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return stretch(dest, x, y, w, h, src, srcX, srcY, w, h, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int srcW, int srcH, DWORD rop) {
  return stretch(dest, x, y, w, h, src, srcX, srcY, srcW, srcH, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  // Refusing operations that read a source is what makes the null source DC below acceptable to
  // stretch.
  if (usesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return stretch(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int srcX, int srcY, int srcW, int srcH, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto dc = drawingDC(hdc);
  if (!dc) return 0;
  if (usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto dib = decodeDib(info, bits, SIZE_MAX, true);
  if (!dib) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int ht = dib->image.height();
  // Source rows count from the bottom in a bottom-up DIB.
  const int sy0 = info->bmiHeader.biHeight > 0 ? ht - (srcY + std::abs(srcH)) : srcY;
  // A negative width reaches to the left of srcX, so the smaller end is taken as the start. The
  // rectangle is then limited to the pixels the picture has.
  const QRect from = QRect(std::min(srcX, srcX + srcW), sy0, std::abs(srcW), std::abs(srcH)) & dib->image.rect();
  if (from.isEmpty()) return 0;
  // The whole picture, as an image list draws one, needs no copy of it.
  QImage img = from == dib->image.rect() ? std::move(dib->image) : dib->image.copy(from);
  const QPoint a = dc->toDevice(x, y), b = dc->toDevice(x + w, y + h);
  const QRect to(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
  if (to.isEmpty()) return 0;
  // As in stretch, the picture is mirrored only when source and destination run in opposite
  // directions.
  const bool flipX = ((b.x() - a.x()) < 0) != (srcW < 0);
  const bool flipY = ((b.y() - a.y()) < 0) != (srcH < 0);
  if (flipX || flipY) img = img.mirrored(flipX, flipY);
  blitImage(*dc, to, std::move(img), rop);
  // The result counts the source rows used, not the rows covered on the destination.
  return from.height();
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int srcX, int srcY, UINT startScan, UINT scanLines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  // The picture must come whole, from scan 0 and with at least all its rows. The height is
  // compared without its sign, so a top-down header of -32 also needs 32 scan lines.
  if (!info || startScan != 0 || scanLines < UINT(std::abs(info->bmiHeader.biHeight))) {
    // Banded transfers are not needed here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Source and destination sizes are the same, so this is the stretching call with nothing to
  // stretch; its count of rows is returned.
  return StretchDIBits(hdc, x, y, int(w), int(h), srcX, srcY, int(w), int(h), bits, info, usage, SRCCOPY);
}
