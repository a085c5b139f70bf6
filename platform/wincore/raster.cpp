// The raster surface: exact pixels on a 32-bit image. Thin lines are our own
// (last pixel excluded, dash patterns counted in pixels); figures and text
// are rendered aliased into a mark buffer first and then combined with the
// image once per pixel, so every raster operation touches a pixel once.
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/gdi_qt.h"

namespace platform::gdi {

uint32_t rop2Apply(int rop2, uint32_t p, uint32_t d) {
  switch (rop2) {
    case R2_COPYPEN:
      return p;
    case R2_XORPEN:
      return (p ^ d) & 0xFFFFFF;
    case R2_NOTXORPEN:
      return ~(p ^ d) & 0xFFFFFF;
    case R2_MASKNOTPEN:
      return d & ~p & 0xFFFFFF;
    case R2_NOT:
      return ~d & 0xFFFFFF;
    case R2_NOP:
      return d & 0xFFFFFF;
    default: {
      const unsigned t = static_cast<unsigned>(rop2 - 1) & 0xF;
      uint32_t r = 0;
      if (t & 1) r |= ~p & ~d;
      if (t & 2) r |= ~p & d;
      if (t & 4) r |= p & ~d;
      if (t & 8) r |= p & d;
      return r & 0xFFFFFF;
    }
  }
}

uint32_t rop3Apply(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0xCC:
      return s & 0xFFFFFF;
    case 0x66:
      return (s ^ d) & 0xFFFFFF;
    case 0x88:
      return s & d & 0xFFFFFF;
    case 0xEE:
      return (s | d) & 0xFFFFFF;
    case 0x33:
      return ~s & 0xFFFFFF;
    case 0xF0:
      return p & 0xFFFFFF;
    case 0x5A:
      return (p ^ d) & 0xFFFFFF;
    case 0x55:
      return ~d & 0xFFFFFF;
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFF;
    default: {
      uint32_t r = 0;
      for (int i = 0; i < 8; ++i) {
        if (!((rop >> i) & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
      }
      return r & 0xFFFFFF;
    }
  }
}

bool hatchBit(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 0;
    case HS_VERTICAL:
      return x == 0;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x == ((8 - y) & 7);
    case HS_CROSS:
      return x == 0 || y == 0;
    case HS_DIAGCROSS:
      return x == y || x == ((8 - y) & 7);
    default:
      return false;
  }
}

bool inkPixel(const Ink& ink, int x, int y, uint32_t& out) {
  const Brush* b = ink.brush.get();
  if (!b) {
    out = toPixel(ink.color);
    return true;
  }
  const int px = x - ink.origin.x(), py = y - ink.origin.y();
  if (b->style == BS_HATCHED) {
    if (hatchBit(b->hatch, px, py)) {
      out = toPixel(b->color);
      return true;
    }
    if (!ink.opaque) return false;
    out = toPixel(ink.bkColor);
    return true;
  }
  const QImage& pat = b->pattern;
  if (pat.isNull()) {
    out = toPixel(ink.color);
    return true;
  }
  const int w = pat.width(), h = pat.height();
  const int cx = ((px % w) + w) % w, cy = ((py % h) + h) % h;
  const uint32_t v = reinterpret_cast<const uint32_t*>(pat.constScanLine(cy))[cx] & 0xFFFFFF;
  if (b->monoPattern) {
    out = toPixel(v ? ink.bkColor : ink.textColor);
  } else {
    out = v;
  }
  return true;
}

const std::vector<int>& dashPattern(int style) {
  static const std::vector<int> solid;
  static const std::vector<int> dash{18, 6};
  static const std::vector<int> dot{3, 3};
  static const std::vector<int> dashDot{9, 6, 3, 6};
  static const std::vector<int> dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH:
      return dash;
    case PS_DOT:
      return dot;
    case PS_DASHDOT:
      return dashDot;
    case PS_DASHDOTDOT:
      return dashDotDot;
    default:
      return solid;
  }
}

QRegion convexRegion(bool ellipse, const QRect& box, QSize corner) {
  QRegion out;
  if (box.width() <= 0 || box.height() <= 0) return out;
  const double l = box.x(), t = box.y(), r = box.x() + box.width(), b = box.y() + box.height();
  double cw = ellipse ? box.width() : corner.width(), ch = ellipse ? box.height() : corner.height();
  cw = std::min(cw, double(box.width()));
  ch = std::min(ch, double(box.height()));
  const int rows = box.height();
  // The top half by pixel centres, mirrored so the figure is symmetric.
  for (int i = 0; i < (rows + 1) / 2; ++i) {
    const double yc = t + i + 0.5;
    double inset = 0;
    if (ch > 0 && cw > 0 && yc < t + ch / 2) {
      const double dy = (t + ch / 2 - yc) / (ch / 2);
      if (dy >= 1) continue;
      inset = cw / 2 * (1 - std::sqrt(1 - dy * dy));
    }
    const int x0 = int(std::ceil(l + inset - 0.5 - 1e-9));
    const int x1 = int(l + r - 1) - x0;
    if (x1 < x0) continue;
    out |= QRect(x0, box.y() + i, x1 - x0 + 1, 1);
    if (box.y() + i != int(b - 1) - i) out |= QRect(x0, int(b - 1) - i, x1 - x0 + 1, 1);
  }
  (void)r;
  return out;
}

namespace {

// Where text runs are drawn as masks: one grey image and its painter per
// thread, grown as runs need, so that a run costs its glyphs and not a new
// image and painter. Runs larger than the cap are drawn on an image of
// their own.
struct TextCanvas {
  static constexpr int kMaxWidth = 4096, kMaxHeight = 1024;
  QImage image;
  std::unique_ptr<QPainter> painter;

  static void prepare(QPainter& p) {
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(255, 255, 255));
  }
  static TextCanvas* forArea(const QSize& need) {
    if (need.width() > kMaxWidth || need.height() > kMaxHeight) return nullptr;
    // Never freed: a painter must not outlive the application's fonts.
    thread_local TextCanvas* const canvas = new TextCanvas;
    if (canvas->image.width() < need.width() || canvas->image.height() < need.height()) {
      canvas->painter.reset();
      canvas->image = QImage(std::max({need.width(), canvas->image.width(), 256}),
                             std::max({need.height(), canvas->image.height(), 64}), QImage::Format_Grayscale8);
      canvas->painter = std::make_unique<QPainter>(&canvas->image);
      prepare(*canvas->painter);
    }
    return canvas;
  }
};


// Level text is inked glyph by glyph from masks made once a font and glyph:
// glyphs are drawn without antialiasing at whole pixels, so a glyph's mask
// is the same wherever it lands, and a run is the union of its glyphs'.
// Drawing a run through the painter costs many times the inking.
std::atomic<bool> g_glyphMasks{true};

struct GlyphMask {
  QImage mask;     // the glyph's marked pixels (255) in their tight box
  QPoint offset;   // the box's top left from the glyph's origin
  int width = 0, height = 0;  // the mask's, at hand for every placing
  // The marked pixels as runs along the mask's rows: a glyph wholly inside
  // the clip is inked run by run, without a test a pixel.
  struct Span {
    int16_t y, x, n;
  };
  std::vector<Span> spans;
};

// A realised font's glyph masks. The masks stay where they are as others
// come, so that a character can keep its glyph's mask at hand.
struct FontGlyphs {
  const GlyphMask* find(quint32 glyph) const { return byGlyph.value(glyph, nullptr); }
  const GlyphMask* add(quint32 glyph, GlyphMask&& made) {
    store.push_back(std::move(made));
    byGlyph.insert(glyph, &store.back());
    return &store.back();
  }
  std::deque<GlyphMask> store;
  QHash<quint32, const GlyphMask*> byGlyph;
  // Latin-1 characters straight to their glyph's mask (null: not yet seen).
  std::array<const GlyphMask*, 256> byChar{};
};

class GlyphMasks {
 public:
  static constexpr qsizetype kMaxGlyphs = 4096;
  static GlyphMasks& forThread() {
    // Never freed, as the canvas: its fonts must not outlive the application's.
    thread_local GlyphMasks* const masks = new GlyphMasks;
    return *masks;
  }
  // The glyphs of a realised font; mostly the one of the run before.
  FontGlyphs& font(const QRawFont& raw) {
    if (count_ >= kMaxGlyphs) {
      fonts_.clear();
      last_ = nullptr;
      count_ = 0;
    }
    if (last_ && lastFont_ == raw) return *last_;
    auto& glyphs = fonts_[raw];
    if (!glyphs) glyphs = std::make_shared<FontGlyphs>();
    last_ = glyphs.get();
    lastFont_ = raw;
    return *last_;
  }
  void added() { ++count_; }

 private:
  // Each font's glyphs apart, so that they stay where they are as fonts come.
  QHash<QRawFont, std::shared_ptr<FontGlyphs>> fonts_;
  FontGlyphs* last_ = nullptr;
  QRawFont lastFont_;
  qsizetype count_ = 0;
};

enum Mark : uint8_t { kNone = 0, kPenOn = 1, kPenGap = 2, kBrush = 3 };

// The clip as the raster loops want it: its rectangles cut to the image.
// The rectangles of a clip, held in place for the few a paint's clip has:
// every drawing call makes one, and a strip repaint makes hundreds.
class RectList {
 public:
  void push_back(const QRect& r) {
    if (n_ < kInPlace) {
      inPlace_[n_++] = r;
      return;
    }
    if (more_.empty()) more_.assign(inPlace_, inPlace_ + kInPlace);
    more_.push_back(r);
    ++n_;
  }
  const QRect* begin() const { return n_ <= kInPlace ? inPlace_ : more_.data(); }
  const QRect* end() const { return begin() + n_; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }

 private:
  static constexpr size_t kInPlace = 4;
  QRect inPlace_[kInPlace];
  std::vector<QRect> more_;
  size_t n_ = 0;
};

// A run of pixels of one value, stored a block at a time (the loop of
// std::fill stores one pixel a step at this optimisation level).
inline void fillPixels(uint32_t* d, size_t n, uint32_t v) {
  uint32_t block[8];
  for (uint32_t& b : block) b = v;
  for (; n >= 8; n -= 8, d += 8) std::memcpy(d, block, sizeof block);
  for (; n > 0; --n) *d++ = v;
}

struct ClipRects {
  RectList rects;
  QRect bounds;
  bool single = true;

  ClipRects(const QRegion* clip, const QRect& imageRect) {
    if (!clip) {
      rects.push_back(imageRect);
    } else {
      for (const QRect& r : *clip) {
        const QRect c = r & imageRect;
        if (!c.isEmpty()) rects.push_back(c);
      }
    }
    for (const QRect& r : rects) bounds |= r;
    single = rects.size() <= 1;
  }
  // Inline compares: this runs once a pixel of every thin line.
  static bool inside(const QRect& r, int x, int y) {
    return x >= r.left() && x <= r.right() && y >= r.top() && y <= r.bottom();
  }
  bool contains(int x, int y) const {
    if (!inside(bounds, x, y)) return false;
    if (single) return true;
    for (const QRect& r : rects)
      if (inside(r, x, y)) return true;
    return false;
  }
};

// Pixels of one dashed line walk: the pattern carries on across segments.
struct DashWalker {
  const std::vector<int>& pattern;
  size_t index = 0;
  int left;
  explicit DashWalker(const std::vector<int>& p) : pattern(p), left(p.empty() ? 0 : p[0]) {}
  bool next() {
    if (pattern.empty()) return true;
    const bool on = (index % 2) == 0;
    if (--left == 0) {
      index = (index + 1) % pattern.size();
      left = pattern[index];
    }
    return on;
  }
};

// Bresenham from a to b, b excluded.
template <class F>
void walkSegment(QPoint a, QPoint b, F&& plot) {
  int x = a.x(), y = a.y();
  const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
  const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
  int err = dx + dy;
  while (x != b.x() || y != b.y()) {
    plot(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Images whose pixels are not set yet and stand for white (see markBlank).
std::vector<QImage*>& blanks() {
  thread_local std::vector<QImage*> images;
  return images;
}

bool isBlank(const QImage* image) {
  const std::vector<QImage*>& b = blanks();
  return !b.empty() && std::find(b.begin(), b.end(), image) != b.end();
}

void forgetBlank(const QImage* image) {
  std::vector<QImage*>& b = blanks();
  b.erase(std::remove(b.begin(), b.end(), image), b.end());
}

class RasterSurface : public Surface {
 public:
  RasterSurface(QImage* image, QPoint origin) : img_(image), org_(origin) {}

  bool raster() const override { return true; }
  bool drawsInto(const QImage* image, QPoint origin) const override { return img_ == image && org_ == origin; }

  void polyline(const std::vector<QPoint>& pts, bool closed, const PenSpec& pen, const Ink& ink,
                const QRegion* clip) override {
    settle();
    if (ink.none || pts.empty() || pen.style == PS_NULL) return;
    if (pen.width > 1) {
      wideLine(pts, closed, pen.width, ink, clip);
      return;
    }
    const ClipRects cr(clip, deviceRect());
    if (cr.rects.empty()) return;
    const uint32_t on = toPixel(ink.color), gap = toPixel(ink.bkColor);
    DashWalker dash(dashPattern(pen.style));
    // The image's bits once (a detach check a pixel costs more than the pixel).
    uchar* const bits = img_->bits();
    const qsizetype stride = img_->bytesPerLine();
    const bool copy = ink.rop2 == R2_COPYPEN;
    auto plot = [&](int x, int y) {
      const bool isOn = dash.next();
      if (!isOn && !ink.opaque) return;
      if (!cr.contains(x, y)) return;
      uint32_t* d = reinterpret_cast<uint32_t*>(bits + qsizetype(y + org_.y()) * stride) + org_.x() + x;
      const uint32_t p = isOn ? on : gap;
      *d = 0xFF000000u | (copy ? p : rop2Apply(ink.rop2, p, *d));
    };
    // A solid line across or down the image, as in frames and rules, walks
    // only the part inside the clip: the pixels are those of the whole walk.
    const bool solid = dash.pattern.empty();
    // Within a single clip rectangle the part inside it is every pixel of
    // the span: written straight, without a test a pixel.
    const bool oneRect = cr.rects.size() == 1;
    auto pixelAt = [&](int x, int y) {
      return reinterpret_cast<uint32_t*>(bits + qsizetype(y + org_.y()) * stride) + org_.x() + x;
    };
    auto put = [&](uint32_t* d) { *d = 0xFF000000u | (copy ? on : rop2Apply(ink.rop2, on, *d)); };
    auto segment = [&](QPoint a, QPoint b) {
      const QRect& c = cr.bounds;
      if (solid && a.y() == b.y() && a.x() != b.x()) {
        if (a.y() < c.top() || a.y() > c.bottom()) return;
        const int lo = std::max(a.x() < b.x() ? a.x() : b.x() + 1, c.left());
        const int hi = std::min(a.x() < b.x() ? b.x() - 1 : a.x(), c.right());
        if (oneRect) {
          uint32_t* d = pixelAt(0, a.y());
          if (copy && lo <= hi)
            std::fill(d + lo, d + hi + 1, 0xFF000000u | on);
          else
            for (int x = lo; x <= hi; ++x) put(d + x);
          return;
        }
        for (int x = lo; x <= hi; ++x) plot(x, a.y());
        return;
      }
      if (solid && a.x() == b.x() && a.y() != b.y()) {
        if (a.x() < c.left() || a.x() > c.right()) return;
        const int lo = std::max(a.y() < b.y() ? a.y() : b.y() + 1, c.top());
        const int hi = std::min(a.y() < b.y() ? b.y() - 1 : a.y(), c.bottom());
        if (oneRect) {
          for (int y = lo; y <= hi; ++y) put(pixelAt(a.x(), y));
          return;
        }
        for (int y = lo; y <= hi; ++y) plot(a.x(), y);
        return;
      }
      walkSegment(a, b, plot);
    };
    for (size_t i = 1; i < pts.size(); ++i) segment(pts[i - 1], pts[i]);
    if (closed && pts.size() > 1) segment(pts.back(), pts.front());
  }

  void shape(const Shape& s, const PenSpec& pen, const Ink& penInk, const Ink& brush, const QRegion* clip) override {
    settle();
    const bool hasPen = !penInk.none && pen.style != PS_NULL;
    if (!hasPen && brush.none) return;
    if (s.kind == Shape::Rect && (!hasPen || pen.width == 1)) {
      rectFast(s.box, hasPen, pen, penInk, brush, clip);
      return;
    }
    const int grow = hasPen ? pen.width : 1;
    QRect box = s.kind == Shape::Polygon ? polygonBounds(s) : s.box;
    box = box.adjusted(-grow - 1, -grow - 1, grow + 1, grow + 1);
    const ClipRects cr(clip, deviceRect());
    const QRect area = box & cr.bounds;
    if (area.isEmpty()) return;
    Marks m(area);
    // A rectangle's wide frame of odd width without a fill is the ring
    // around the line through its edge pixels, as the stroked path gives
    // it: marked as two rectangles, without a path.
    const int inset = pen.insideFrame ? (pen.width - 1) / 2 : 0;
    const bool ring = s.kind == Shape::Rect && hasPen && brush.none && pen.width > 1 && (pen.width & 1) &&
                      s.box.width() - 1 - 2 * inset > 0 && s.box.height() - 1 - 2 * inset > 0;
    if (ring) {
      const QRect line = s.box.adjusted(inset, inset, -inset, -inset);
      const int reach = (pen.width - 1) / 2, hole = (pen.width + 1) / 2;
      m.fill(QRegion(line.adjusted(-reach, -reach, reach, reach)) - QRegion(line.adjusted(hole, hole, -hole, -hole)),
             kPenOn);
    } else {
      QPainter p(&m.image);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.translate(-area.x(), -area.y());
      p.setPen(Qt::NoPen);
      const bool round = s.kind == Shape::Ellipse || s.kind == Shape::RoundRect;
      if (round) {
        // Figures of our own spans: symmetric, as the other platform draws them.
        const bool el = s.kind == Shape::Ellipse;
        auto shrink = [&](int by) {
          return QSize(std::max(0, s.corner.width() - 2 * by), std::max(0, s.corner.height() - 2 * by));
        };
        QRect outer = s.box, inner = s.box;
        int in = 0;
        if (hasPen) {
          const int w = pen.width;
          const int out = pen.insideFrame ? 0 : (w - 1) / 2;
          in = pen.insideFrame ? w : w - out;
          outer = s.box.adjusted(-out, -out, out, out);
          inner = s.box.adjusted(in, in, -in, -in);
        } else {
          inner = QRect(s.box.x(), s.box.y(), s.box.width() - 1, s.box.height() - 1);
        }
        if (hasPen && (pen.style == PS_SOLID || pen.width > 1)) {
          const int out = outer.x() < s.box.x() ? s.box.x() - outer.x() : 0;
          m.fill(convexRegion(el, outer, QSize(s.corner.width() + 2 * out, s.corner.height() + 2 * out)), kPenOn);
        }
        if (!brush.none) m.fill(convexRegion(el, inner, shrink(in)), kBrush);
        else if (hasPen) m.fill(convexRegion(el, inner, shrink(in)), kNone);
      } else {
        const QPainterPath inside = insidePath(s, hasPen, pen);
        if (!brush.none) {
          p.setBrush(QColor(kBrush, kBrush, kBrush));
          p.drawPath(inside);
        }
        if (hasPen && pen.width > 1) {
          p.setBrush(QColor(kPenOn, kPenOn, kPenOn));
          p.drawPath(strokeOf(penLine(s, pen), pen.width, s.kind == Shape::Rect ? Qt::MiterJoin : Qt::RoundJoin));
        }
      }
    }
    const bool roundRing = (s.kind == Shape::Ellipse || s.kind == Shape::RoundRect) && pen.style == PS_SOLID;
    if (hasPen && pen.width == 1 && !roundRing) {
      // Outlines walk the figure's edge, so styles run along it.
      DashWalker dash(dashPattern(pen.style));
      auto mark = [&](int x, int y) { m.set(x, y, dash.next() ? kPenOn : kPenGap); };
      for (const auto& line : thinOutline(s)) {
        for (size_t i = 1; i < line.pts.size(); ++i) walkSegment(line.pts[i - 1], line.pts[i], mark);
        if (line.closed && line.pts.size() > 1) walkSegment(line.pts.back(), line.pts.front(), mark);
      }
    }
    combine(m, penInk, brush, cr);
  }

  void fillArea(const QRegion& area, const Ink& ink, const QRegion* clip) override {
    if (ink.none) return;
    if (isBlank(img_)) {
      // A blank image filled in one opaque colour gets its white only where
      // the fill does not reach: the erase of a window's first paint fills
      // each pixel once.
      const Brush* b = ink.brush.get();
      if (ink.rop2 == R2_COPYPEN && (!b || (b->style != BS_HATCHED && b->pattern.isNull()))) {
        QRegion drawn = area & QRegion(deviceRect());
        if (clip) drawn &= *clip;
        forgetBlank(img_);
        for (const QRect& r : QRegion(img_->rect()) - drawn.translated(org_))
          for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img_->scanLine(y));
            std::fill(row + r.left(), row + r.right() + 1, 0xFFFFFFFFu);
          }
      } else {
        settle();
      }
    }
    if (area.rectCount() == 1 && (!clip || clip->rectCount() == 1)) {
      // The common case without region arithmetic.
      QRect r = area.boundingRect() & deviceRect();
      if (clip) r &= clip->boundingRect();
      fillRect(r, ink);
      return;
    }
    if (area.rectCount() == 1) {
      // A rectangle wholly inside a clip of many (a paint of scattered
      // cells): no region arithmetic either.
      const QRect r = area.boundingRect() & deviceRect();
      if (insideOneRect(*clip, r)) {
        fillRect(r, ink);
        return;
      }
    }
    QRegion r = area & QRegion(deviceRect());
    if (clip) r &= *clip;
    for (const QRect& rect : r) fillRect(rect, ink);
  }

  void text(const TextRun& run, const QRegion* clip) override {
    settle();
    if (run.text.isEmpty()) return;
    if (run.angle == 0 && !run.font.underline() && !run.font.strikeOut() &&
        g_glyphMasks.load(std::memory_order_relaxed) && levelText(run, clip))
      return;
    const QFontMetrics fm(run.font);
    int width = 0;
    for (int a : run.advances) width += a;
    const int pad = fm.height();
    QRect cell(run.origin.x(), run.origin.y() - fm.ascent(), std::max(width, 1), fm.height());
    if (run.angle != 0) {
      QTransform t;
      t.translate(run.origin.x(), run.origin.y());
      t.rotate(-run.angle);
      t.translate(-run.origin.x(), -run.origin.y());
      cell = t.mapRect(cell);
    }
    const ClipRects cr(clip, deviceRect());
    const QRect area = cell.adjusted(-pad, -pad, pad, pad) & cr.bounds;
    if (area.isEmpty()) return;
    // Text ignores the raster operation.
    const uint32_t px = 0xFF000000u | toPixel(run.color);
    auto ink = [&](auto maskRow) {
      for (const QRect& r : cr.rects) {
        const QRect a = r & area;
        if (a.isEmpty()) continue;
        const int n = a.width();
        for (int y = a.top(); y <= a.bottom(); ++y) {
          const uint8_t* mr = maskRow(y) + (a.left() - area.x());
          uint32_t* dr = line(y) + a.left();
          // Without a branch a pixel, so that the loop runs in vectors.
          for (int i = 0; i < n; ++i) {
            const uint32_t on = 0u - uint32_t(mr[i] >> 7);
            dr[i] = (px & on) | (dr[i] & ~on);
          }
        }
      }
    };
    auto paint = [&](QPainter& p) {
      p.translate(run.origin.x() - area.x(), run.origin.y() - area.y());
      if (run.angle != 0) {
        p.rotate(-run.angle);
        drawRun(p, run);
      } else {
        // Only the glyphs that reach the area (a paint of a few columns).
        drawRun(p, run, area.left() - run.origin.x(), area.right() - run.origin.x());
      }
    };
    if (TextCanvas* canvas = TextCanvas::forArea(area.size())) {
      // The mask on the thread's canvas: its image and painter are made
      // once, not for every run.
      QImage& image = canvas->image;
      uchar* bits = image.bits();
      const qsizetype stride = image.bytesPerLine();
      for (int y = 0; y < area.height(); ++y) std::memset(bits + stride * y, 0, size_t(area.width()));
      QPainter& p = *canvas->painter;
      p.save();
      paint(p);
      p.restore();
      ink([&](int y) { return bits + stride * (y - area.y()); });
      return;
    }
    Marks m(area);
    {
      QPainter p(&m.image);
      TextCanvas::prepare(p);
      paint(p);
    }
    ink([&](int y) { return m.row(y); });
  }

  // A level run without decorations inked from its glyphs' masks; false
  // when it must go through the painter.
  bool levelText(const TextRun& run, const QRegion* clip) {
    QRawFont fromFont;
    if (!run.raw.isValid()) fromFont = QRawFont::fromFont(run.font);
    const QRawFont& raw = run.raw.isValid() ? run.raw : fromFont;
    if (!raw.isValid()) return false;
    GlyphMasks& cache = GlyphMasks::forThread();
    FontGlyphs& masks = cache.font(raw);
    // A glyph reaches at most a line's height either side of its place.
    const int reach = int(raw.ascent() + raw.descent()) + 2;
    auto made = [&](quint32 glyph) -> const GlyphMask* {
      if (const GlyphMask* known = masks.find(glyph)) return known;
      GlyphMask mask;
      if (!makeGlyphMask(raw, glyph, reach, &mask)) return nullptr;
      cache.added();
      return masks.add(glyph, std::move(mask));
    };
    // Each character's mask: Latin-1 text from the font's table, other text
    // through its glyph indexes.
    const qsizetype n = run.text.size();
    const GlyphMask* inPlace[64];
    std::vector<const GlyphMask*> more;
    const GlyphMask** glyphMasks = inPlace;
    if (n > qsizetype(std::size(inPlace))) {
      more.resize(size_t(n));
      glyphMasks = more.data();
    }
    const bool latin1 = std::all_of(run.text.begin(), run.text.end(), [](QChar c) { return c.unicode() < 256; });
    if (latin1) {
      for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = run.text[i].unicode();
        const GlyphMask*& byChar = masks.byChar[c];
        if (!byChar) {
          quint32 glyph = 0;
          int found = 1;
          const QChar ch(c);
          if (!raw.glyphIndexesForChars(&ch, 1, &glyph, &found) || found != 1) return false;
          byChar = made(glyph);
          if (!byChar) return false;
        }
        glyphMasks[i] = byChar;
      }
    } else {
      const QList<quint32> glyphs = raw.glyphIndexesForString(run.text);
      if (glyphs.size() > n) return false;
      for (qsizetype i = 0; i < glyphs.size(); ++i)
        if (!(glyphMasks[i] = made(glyphs[i]))) return false;
      for (qsizetype i = glyphs.size(); i < n; ++i) glyphMasks[i] = nullptr;
    }
    const ClipRects cr(clip, deviceRect());
    const uint32_t px = 0xFF000000u | toPixel(run.color);
    const Lines at = lines();
    const int left = cr.bounds.left(), top = cr.bounds.top(), right = cr.bounds.right(),
              bottom = cr.bounds.bottom();
    int x = run.origin.x();
    const int y0 = run.origin.y();
    const size_t advances = run.advances.size();
    for (qsizetype i = 0; i < n; ++i) {
      const int advance = size_t(i) < advances ? run.advances[size_t(i)] : 0;
      const GlyphMask* g = glyphMasks[i];
      if (g && g->width > 0) {
        const int bx = x + g->offset.x(), by = y0 + g->offset.y();
        const int bx2 = bx + g->width - 1, by2 = by + g->height - 1;
        if (bx <= right && bx2 >= left && by <= bottom && by2 >= top) {
          if (cr.single && bx >= left && bx2 <= right && by >= top && by2 <= bottom) {
            // Wholly inside the clip: the marked runs alone.
            for (const GlyphMask::Span& s : g->spans) {
              uint32_t* dr = at(by + s.y) + bx + s.x;
              for (int k = 0; k < s.n; ++k) dr[k] = px;
            }
          } else {
            const QRect box(bx, by, g->width, g->height);
            const uchar* bits = g->mask.constBits();
            const qsizetype stride = g->mask.bytesPerLine();
            for (const QRect& r : cr.rects) {
              const QRect a = r & box;
              if (a.isEmpty()) continue;
              const int w = a.width();
              for (int y = a.top(); y <= a.bottom(); ++y) {
                const uchar* mr = bits + stride * (y - box.y()) + (a.left() - box.x());
                uint32_t* dr = at(y) + a.left();
                for (int k = 0; k < w; ++k) {
                  const uint32_t on = 0u - uint32_t(mr[k] >> 7);
                  dr[k] = (px & on) | (dr[k] & ~on);
                }
              }
            }
          }
        }
      }
      x += advance;
    }
    return true;
  }

  // One glyph drawn alone on the thread's canvas, cut to its marked pixels.
  static bool makeGlyphMask(const QRawFont& raw, quint32 glyph, int reach, GlyphMask* out) {
    const QRect box(-reach, -2 * reach, 3 * reach, 4 * reach);
    TextCanvas* canvas = TextCanvas::forArea(box.size());
    if (!canvas) return false;
    QImage& image = canvas->image;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < box.height(); ++y) std::memset(bits + stride * y, 0, size_t(box.width()));
    QGlyphRun g;
    g.setRawFont(raw);
    g.setGlyphIndexes({glyph});
    g.setPositions({QPointF(0, 0)});
    QPainter& p = *canvas->painter;
    p.save();
    p.translate(-box.x(), -box.y());
    p.drawGlyphRun(QPointF(0, 0), g);
    p.restore();
    int x1 = box.width(), y1 = box.height(), x2 = -1, y2 = -1;
    for (int y = 0; y < box.height(); ++y) {
      const uchar* row = bits + stride * y;
      for (int x = 0; x < box.width(); ++x) {
        if (row[x] < 128) continue;
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
      }
    }
    if (x2 >= 0) {
      out->mask = image.copy(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
      out->offset = box.topLeft() + QPoint(x1, y1);
      out->width = out->mask.width();
      out->height = out->mask.height();
      for (int y = 0; y < out->mask.height(); ++y) {
        const uchar* row = out->mask.constScanLine(y);
        for (int x = 0; x < out->mask.width();) {
          if (row[x] < 128) {
            ++x;
            continue;
          }
          int end = x;
          while (end < out->mask.width() && row[end] >= 128) ++end;
          out->spans.push_back({int16_t(y), int16_t(x), int16_t(end - x)});
          x = end;
        }
      }
    }
    return true;
  }

  void blit(const QRect& dst, const QImage& src, DWORD rop, const Ink& pattern, const QRegion* clip) override {
    settle();
    const uint8_t code = static_cast<uint8_t>((rop >> 16) & 0xFF);
    const ClipRects cr(clip, deviceRect());
    const bool usesSrc = ((code >> 2) & 0x33) != (code & 0x33);
    const bool usesPat = ((code >> 4) & 0x0F) != (code & 0x0F);
    if (usesSrc && (src.isNull() || src.size() != dst.size())) return;
    // A pattern brush (not hatched) inks every pixel from its tile: walk the
    // tile's row along the line instead of looking the brush up a pixel.
    const Brush* tileBrush = usesPat && !pattern.none ? pattern.brush.get() : nullptr;
    const bool tiled = tileBrush && tileBrush->style != BS_HATCHED && !tileBrush->pattern.isNull();
    // The images' rows once (a thin column of a grid is all rows).
    const Lines at = lines();
    const uchar* const srcBits = usesSrc ? src.constBits() : nullptr;
    const qsizetype srcStride = usesSrc ? src.bytesPerLine() : 0;
    const QImage* pat = tiled ? &tileBrush->pattern : nullptr;
    const uchar* const patBits = pat ? pat->constBits() : nullptr;
    const qsizetype patStride = pat ? pat->bytesPerLine() : 0;
    const int tw = pat ? pat->width() : 1, th = pat ? pat->height() : 1;
    for (const QRect& r : cr.rects) {
      const QRect a = r & dst;
      for (int y = a.top(); y <= a.bottom(); ++y) {
        uint32_t* dr = at(y);
        const uint32_t* sr = usesSrc ? reinterpret_cast<const uint32_t*>(srcBits + qsizetype(y - dst.y()) * srcStride) : nullptr;
        if (tiled && a.left() <= a.right()) {
          const int py = y - pattern.origin.y();
          const uint32_t* tr = reinterpret_cast<const uint32_t*>(patBits + qsizetype(((py % th) + th) % th) * patStride);
          const uint32_t bk = toPixel(pattern.bkColor), fg = toPixel(pattern.textColor);
          int cx = (((a.left() - pattern.origin.x()) % tw) + tw) % tw;
          for (int x = a.left(); x <= a.right(); ++x) {
            const uint32_t v = tr[cx] & 0xFFFFFF;
            const uint32_t p = tileBrush->monoPattern ? (v ? bk : fg) : v;
            if (code == 0xF0) {  // PATCOPY
              dr[x] = 0xFF000000u | (p & 0xFFFFFF);
            } else {
              const uint32_t s = sr ? sr[x - dst.x()] : 0;
              dr[x] = 0xFF000000u | rop3Apply(code, p, s, dr[x]);
            }
            if (++cx == tw) cx = 0;
          }
          continue;
        }
        for (int x = a.left(); x <= a.right(); ++x) {
          uint32_t p = 0;
          if (usesPat && !pattern.none) {
            if (!inkPixel(pattern, x, y, p)) p = dr[x];
          }
          const uint32_t s = sr ? sr[x - dst.x()] : 0;
          dr[x] = 0xFF000000u | rop3Apply(code, p, s, dr[x]);
        }
      }
    }
  }

  bool setPixel(QPoint p, COLORREF c, const QRegion* clip) override {
    settle();
    const ClipRects cr(clip, deviceRect());
    if (!cr.contains(p.x(), p.y())) return false;
    line(p.y())[p.x()] = 0xFF000000u | toPixel(c);
    return true;
  }

  COLORREF pixel(QPoint p) const override {
    settle();
    if (!deviceRect().contains(p)) return CLR_INVALID;
    return fromPixel(reinterpret_cast<const uint32_t*>(img_->constScanLine(p.y() + org_.y()))[p.x() + org_.x()]);
  }

  QImage grab(const QRect& r) const override {
    settle();
    QImage out(r.size(), QImage::Format_RGB32);
    out.fill(0xFF000000);
    const QRect a = r & deviceRect();
    for (int y = a.top(); y <= a.bottom(); ++y) {
      const auto* s = reinterpret_cast<const uint32_t*>(img_->constScanLine(y + org_.y())) + org_.x();
      auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y - r.y()));
      for (int x = a.left(); x <= a.right(); ++x) d[x - r.x()] = 0xFF000000u | (s[x] & 0xFFFFFF);
    }
    return out;
  }

 private:
  // A buffer of marks over a device rectangle.
  struct Marks {
    QRect area;
    int stride;
    std::vector<uint8_t> data;
    QImage image;
    explicit Marks(const QRect& a)
        : area(a), stride((a.width() + 3) & ~3), data(size_t(stride) * size_t(a.height()), 0),
          image(data.data(), a.width(), a.height(), stride, QImage::Format_Grayscale8) {}
    uint8_t* row(int y) { return data.data() + size_t(stride) * size_t(y - area.y()); }
    void set(int x, int y, uint8_t v) {
      if (area.contains(x, y)) row(y)[x - area.x()] = v;
    }
    void fill(const QRegion& r, uint8_t v) {
      for (const QRect& rect : r & QRegion(area))
        for (int y = rect.top(); y <= rect.bottom(); ++y)
          std::fill(row(y) + (rect.left() - area.x()), row(y) + (rect.right() - area.x()) + 1, v);
    }
  };

  struct Line {
    std::vector<QPoint> pts;
    bool closed;
  };

  QRect deviceRect() const {
    return QRect(-org_.x(), -org_.y(), img_->width(), img_->height());
  }
  uint32_t* line(int y) { return reinterpret_cast<uint32_t*>(img_->scanLine(y + org_.y())) + org_.x(); }
  // Lines of one loop: the image is detached once, not once a line.
  struct Lines {
    uchar* bits;
    qsizetype stride;
    QPoint org;
    uint32_t* operator()(int y) const { return reinterpret_cast<uint32_t*>(bits + (y + org.y()) * stride) + org.x(); }
  };
  Lines lines() { return {img_->bits(), img_->bytesPerLine(), org_}; }
  void put(int x, int y, uint32_t p, int rop) {
    uint32_t* d = line(y) + x;
    *d = 0xFF000000u | rop2Apply(rop, p, *d);
  }

  // A geometric pen: a disc of the pen's width stamped along the centre
  // line, so ends and joins are round; every pixel is combined once.
  void wideLine(const std::vector<QPoint>& pts, bool closed, int width, const Ink& ink, const QRegion* clip) {
    const ClipRects cr(clip, deviceRect());
    QRect box;
    for (const QPoint& p : pts) box |= QRect(p, QSize(1, 1));
    const QRect area = box.adjusted(-width, -width, width, width) & cr.bounds;
    if (area.isEmpty()) return;
    std::vector<QPoint> disc;
    const double r = width / 2.0, c = (width % 2) ? 0.0 : 0.5;
    for (int dy = -(width - 1) / 2; dy <= width / 2; ++dy)
      for (int dx = -(width - 1) / 2; dx <= width / 2; ++dx)
        if ((dx - c) * (dx - c) + (dy - c) * (dy - c) <= r * r + 0.25) disc.push_back(QPoint(dx, dy));
    Marks m(area);
    std::vector<int> lo(size_t(area.height()), INT32_MAX), hi(size_t(area.height()), INT32_MIN);
    auto stamp = [&](int x, int y) {
      for (const QPoint& d : disc) {
        const int px = x + d.x(), py = y + d.y();
        if (!area.contains(px, py)) continue;
        m.row(py)[px - area.x()] = kPenOn;
        const size_t row = size_t(py - area.y());
        lo[row] = std::min(lo[row], px);
        hi[row] = std::max(hi[row], px);
      }
    };
    for (size_t i = 1; i < pts.size(); ++i) walkSegment(pts[i - 1], pts[i], stamp);
    if (closed && pts.size() > 1) {
      walkSegment(pts.back(), pts.front(), stamp);
    } else {
      stamp(pts.back().x(), pts.back().y());
    }
    const uint32_t on = toPixel(ink.color);
    for (const QRect& rect : cr.rects) {
      const QRect a = rect & area;
      for (int y = a.top(); y <= a.bottom(); ++y) {
        const size_t row = size_t(y - area.y());
        const int x0 = std::max(a.left(), lo[row]), x1 = std::min(a.right(), hi[row]);
        const uint8_t* mr = m.row(y);
        uint32_t* d = line(y);
        for (int x = x0; x <= x1; ++x)
          if (mr[x - area.x()] == kPenOn) d[x] = 0xFF000000u | rop2Apply(ink.rop2, on, d[x]);
      }
    }
  }

  void fillRect(const QRect& r, const Ink& ink) {
    if (r.isEmpty()) return;
    // A solid brush inks every pixel in its colour, as no brush does: one
    // pixel value for the whole area, not one brush lookup a pixel.
    const Brush* b = ink.brush.get();
    if (!b || (b->style != BS_HATCHED && b->pattern.isNull())) {
      const uint32_t p = toPixel(ink.color);
      const Lines at = lines();
      for (int y = r.top(); y <= r.bottom(); ++y) {
        uint32_t* d = at(y);
        if (ink.rop2 == R2_COPYPEN) {
          fillPixels(d + r.left(), size_t(r.width()), 0xFF000000u | p);
        } else {
          for (int x = r.left(); x <= r.right(); ++x) d[x] = 0xFF000000u | rop2Apply(ink.rop2, p, d[x]);
        }
      }
      return;
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
      uint32_t* d = line(y);
      for (int x = r.left(); x <= r.right(); ++x) {
        uint32_t p;
        if (inkPixel(ink, x, y, p)) d[x] = 0xFF000000u | rop2Apply(ink.rop2, p, d[x]);
      }
    }
  }

  // Rectangles with a thin pen or none: no marks needed.
  void rectFast(const QRect& box, bool hasPen, const PenSpec& pen, const Ink& penInk, const Ink& brush,
                const QRegion* clip) {
    if (box.width() <= 0 || box.height() <= 0) return;
    QRegion inside;
    if (hasPen) {
      inside = QRegion(box.adjusted(1, 1, -1, -1));
    } else {
      inside = QRegion(QRect(box.x(), box.y(), box.width() - 1, box.height() - 1));
    }
    if (!brush.none && !inside.isEmpty()) fillArea(inside, brush, clip);
    if (hasPen) {
      if (box.width() <= 2 || box.height() <= 2) {
        // All frame: each pixel once.
        Ink solid = penInk;
        solid.brush.reset();
        fillArea(QRegion(box), solid, clip);
        return;
      }
      const int l = box.left(), t = box.top(), r = box.left() + box.width() - 1, b = box.top() + box.height() - 1;
      polyline({{l, t}, {r, t}, {r, b}, {l, b}}, true, pen, penInk, clip);
    }
  }

  static QRect polygonBounds(const Shape& s) {
    QRect r;
    for (const auto& poly : s.polygons)
      for (const QPoint& p : poly) r |= QRect(p, QSize(1, 1));
    return r;
  }

  static QPainterPath strokeOf(const QPainterPath& line, int width, Qt::PenJoinStyle join) {
    QPainterPathStroker st;
    st.setWidth(width);
    st.setCapStyle(Qt::RoundCap);
    st.setJoinStyle(join);
    QPainterPath s = st.createStroke(line);
    s.setFillRule(Qt::WindingFill);
    return s;
  }

  static double angleOf(const QRectF& box, QPoint p) {
    const QPointF c = box.center();
    if (QPointF(p) == c) return 0;
    return std::atan2(-(p.y() - c.y()), p.x() - c.x()) * 180.0 / M_PI;
  }

  static void arcAngles(const QRectF& box, const Shape& s, double& start, double& sweep) {
    start = angleOf(box, s.start);
    const double end = angleOf(box, s.end);
    sweep = end - start;
    while (sweep <= 0) sweep += 360;
    if (sweep > 360) sweep -= 360;
  }

  // The area of the figure; without a pen the right and bottom edges stay out.
  static QPainterPath insidePath(const Shape& s, bool hasPen, const PenSpec&) {
    QPainterPath path;
    QRectF box(s.box);
    if (!hasPen && s.kind != Shape::Polygon) box.adjust(0, 0, -1, -1);
    switch (s.kind) {
      case Shape::Rect:
        path.addRect(box);
        break;
      case Shape::RoundRect:
        path.addRoundedRect(box, s.corner.width() / 2.0, s.corner.height() / 2.0);
        break;
      case Shape::Ellipse:
        path.addEllipse(box);
        break;
      case Shape::Arc:
        break;
      case Shape::Pie: {
        double a, sw;
        arcAngles(box, s, a, sw);
        path.moveTo(box.center());
        path.arcTo(box, a, sw);
        path.closeSubpath();
        break;
      }
      case Shape::Chord: {
        double a, sw;
        arcAngles(box, s, a, sw);
        path.arcMoveTo(box, a);
        path.arcTo(box, a, sw);
        path.closeSubpath();
        break;
      }
      case Shape::Polygon:
        for (const auto& poly : s.polygons) {
          if (poly.empty()) continue;
          path.moveTo(poly[0]);
          for (size_t i = 1; i < poly.size(); ++i) path.lineTo(poly[i]);
          path.closeSubpath();
        }
        path.setFillRule(s.winding ? Qt::WindingFill : Qt::OddEvenFill);
        break;
    }
    return path;
  }

  // The line the pen follows: through the centres of the figure's edge pixels.
  static QPainterPath penLine(const Shape& s, const PenSpec& pen) {
    QRectF c(s.box.x() + 0.5, s.box.y() + 0.5, s.box.width() - 1, s.box.height() - 1);
    if (pen.insideFrame && pen.width > 1) {
      const double in = (pen.width - 1) / 2.0;
      c.adjust(in, in, -in, -in);
    }
    QPainterPath path;
    switch (s.kind) {
      case Shape::Rect:
        path.addRect(c);
        break;
      case Shape::RoundRect:
        path.addRoundedRect(c, s.corner.width() / 2.0, s.corner.height() / 2.0);
        break;
      case Shape::Ellipse:
        path.addEllipse(c);
        break;
      case Shape::Arc:
      case Shape::Pie:
      case Shape::Chord: {
        double a, sw;
        arcAngles(c, s, a, sw);
        if (s.kind == Shape::Pie) {
          path.moveTo(c.center());
          path.arcTo(c, a, sw);
          path.closeSubpath();
        } else {
          path.arcMoveTo(c, a);
          path.arcTo(c, a, sw);
          if (s.kind == Shape::Chord) path.closeSubpath();
        }
        break;
      }
      case Shape::Polygon:
        for (const auto& poly : s.polygons) {
          if (poly.empty()) continue;
          path.moveTo(poly[0] + QPointF(0.5, 0.5));
          for (size_t i = 1; i < poly.size(); ++i) path.lineTo(poly[i] + QPointF(0.5, 0.5));
          path.closeSubpath();
        }
        break;
    }
    return path;
  }

  // One-pixel outlines as pixel polylines.
  static std::vector<Line> thinOutline(const Shape& s) {
    std::vector<Line> out;
    if (s.kind == Shape::Rect) {
      const int l = s.box.left(), t = s.box.top(), r = s.box.left() + s.box.width() - 1,
                b = s.box.top() + s.box.height() - 1;
      out.push_back({{{l, t}, {r, t}, {r, b}, {l, b}}, true});
      return out;
    }
    if (s.kind == Shape::Polygon) {
      for (const auto& poly : s.polygons) out.push_back({poly, true});
      return out;
    }
    PenSpec thin;
    const QPainterPath path = penLine(s, thin);
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
      Line l{{}, false};
      for (const QPointF& p : poly) {
        const QPoint q(int(std::floor(p.x())), int(std::floor(p.y())));
        if (l.pts.empty() || l.pts.back() != q) l.pts.push_back(q);
      }
      if (l.pts.size() > 1 && l.pts.front() == l.pts.back()) {
        l.pts.pop_back();
        l.closed = true;
      } else if (s.kind == Shape::Arc && !l.pts.empty()) {
        // An arc draws its last pixel too.
        l.pts.push_back(l.pts.back() + QPoint(1, 0));
      }
      if (!l.pts.empty()) out.push_back(std::move(l));
    }
    return out;
  }

  void combine(Marks& m, const Ink& penInk, const Ink& brush, const ClipRects& cr) {
    const uint32_t on = toPixel(penInk.color), gap = toPixel(penInk.bkColor);
    for (const QRect& r : cr.rects) {
      const QRect a = r & m.area;
      for (int y = a.top(); y <= a.bottom(); ++y) {
        const uint8_t* mr = m.row(y);
        uint32_t* d = line(y);
        for (int x = a.left(); x <= a.right(); ++x) {
          switch (mr[x - m.area.x()]) {
            case kPenOn:
              d[x] = 0xFF000000u | rop2Apply(penInk.rop2, on, d[x]);
              break;
            case kPenGap:
              if (penInk.opaque) d[x] = 0xFF000000u | rop2Apply(penInk.rop2, gap, d[x]);
              break;
            case kBrush: {
              uint32_t p;
              if (inkPixel(brush, x, y, p)) d[x] = 0xFF000000u | rop2Apply(brush.rop2, p, d[x]);
              break;
            }
            default:
              break;
          }
        }
      }
    }
  }

  // A blank image gets its white before anything else touches it.
  void settle() const {
    if (isBlank(img_)) settleBlank(img_);
  }

  QImage* img_;
  QPoint org_;
};

}  // namespace

void markBlank(QImage* image) {
  if (image && !image->isNull() && !isBlank(image)) blanks().push_back(image);
}

bool settleBlank(QImage* image) {
  if (!isBlank(image)) return false;
  forgetBlank(image);
  image->fill(0xFFFFFFFFu);
  return true;
}

bool dropBlank(QImage* image) {
  if (!isBlank(image)) return false;
  forgetBlank(image);
  return true;
}

namespace {

// Underline and strike-out are the font's, drawn here in whole pixels with
// the pen's colour whatever the background mode: the glyph run's own
// decorations do not reach every surface. The underline stays in the cell.
void drawDecorations(QPainter& p, const TextRun& run) {
  if (!run.font.underline() && !run.font.strikeOut()) return;
  int width = 0;
  for (int a : run.advances) width += a;
  if (width <= 0) return;
  QFont plain = run.font;
  plain.setUnderline(false);
  plain.setStrikeOut(false);
  const QFontMetrics fm(plain);
  const int thick = std::max(1, fm.lineWidth());
  const QColor ink = p.pen().color();
  if (run.font.underline()) {
    const int below = std::max(1, std::min(fm.underlinePos(), fm.descent() - thick));
    p.fillRect(QRect(0, below, width, thick), ink);
  }
  if (run.font.strikeOut()) p.fillRect(QRect(0, -std::max(1, fm.strikeOutPos()), width, thick), ink);
}

}  // namespace

bool setGlyphMasks(bool on) { return g_glyphMasks.exchange(on); }

void drawRun(QPainter& p, const TextRun& run, int from, int to) {
  QRawFont raw = run.raw.isValid() ? run.raw : QRawFont::fromFont(run.font);
  drawDecorations(p, run);
  if (!raw.isValid()) {
    QFont plain = run.font;
    plain.setUnderline(false);
    plain.setStrikeOut(false);
    p.setFont(plain);
    p.drawText(QPointF(0, 0), run.text);
    return;
  }
  QGlyphRun g;
  g.setRawFont(raw);
  const QList<quint32> all = raw.glyphIndexesForString(run.text);
  // A glyph reaches at most a line's height either side of its place.
  const int reach = int(raw.ascent() + raw.descent()) + 2;
  QList<quint32> glyphs;
  QList<QPointF> pos;
  glyphs.reserve(all.size());
  pos.reserve(all.size());
  int x = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const int advance = size_t(i) < run.advances.size() ? run.advances[size_t(i)] : 0;
    if (int64_t(x) + advance + reach >= from && int64_t(x) - reach <= to) {
      glyphs.push_back(all[i]);
      pos.push_back(QPointF(x, 0));
    }
    x += advance;
  }
  if (glyphs.isEmpty()) return;
  g.setGlyphIndexes(glyphs);
  g.setPositions(pos);
  p.drawGlyphRun(QPointF(0, 0), g);
}

std::unique_ptr<Surface> makeRasterSurface(QImage* image, QPoint origin) {
  return std::make_unique<RasterSurface>(image, origin);
}

}  // namespace platform::gdi
