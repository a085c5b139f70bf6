// The vector surface: primitives as QPainter calls on a page (printers).
// Paper cannot be read back, so the raster operations that combine with
// what is there draw as copy; operations on bit blocks see white paper.
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/vector_ink.h"

namespace platform::gdi {

std::optional<COLORREF> vectorColor(int rop2, COLORREF c) {
  switch (rop2) {
    case R2_NOP:
    case R2_NOT:
      return std::nullopt;
    case R2_BLACK:
      return COLORREF(0);
    case R2_WHITE:
      return COLORREF(0xFFFFFF);
    case R2_NOTCOPYPEN:
      return ~c & 0xFFFFFF;
    default:
      return c;
  }
}

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QBrush vectorBrush(const Ink& ink) {
  auto col = vectorColor(ink.rop2, ink.color);
  if (ink.none || !col) return Qt::NoBrush;
  const Brush* b = ink.brush.get();
  if (!b) return QBrush(qcolor(*col));
  if (b->style == BS_HATCHED) {
    static const Qt::BrushStyle styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    QBrush br(qcolor(b->color), styles[std::clamp(b->hatch, 0, 5)]);
    br.setTransform(QTransform::fromTranslate(ink.origin.x(), ink.origin.y()));
    return br;
  }
  QImage tex = b->pattern.copy();
  if (b->monoPattern) {
    const uint32_t fg = 0xFF000000u | toPixel(ink.textColor), bg = 0xFF000000u | toPixel(ink.bkColor);
    for (int y = 0; y < tex.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(tex.scanLine(y));
      for (int x = 0; x < tex.width(); ++x) row[x] = (row[x] & 0xFFFFFF) ? bg : fg;
    }
  }
  QBrush br(tex);
  br.setTransform(QTransform::fromTranslate(ink.origin.x(), ink.origin.y()));
  return br;
}

QPen vectorPen(const PenSpec& spec, const Ink& ink) {
  auto col = vectorColor(ink.rop2, ink.color);
  if (ink.none || !col || spec.style == PS_NULL) return Qt::NoPen;
  QPen pen(qcolor(*col));
  pen.setWidth(std::max(1, spec.width));
  const auto& dashes = dashPattern(spec.style);
  if (!dashes.empty() && spec.width <= 1) {
    QList<qreal> d;
    for (int v : dashes) d.push_back(v);
    pen.setDashPattern(d);
    pen.setCapStyle(Qt::FlatCap);
  } else {
    pen.setCapStyle(Qt::RoundCap);
  }
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QPainterPath shapePath(const Shape& s, bool forOutline) {
  QRectF box(s.box);
  if (forOutline) box = QRectF(s.box.x() + 0.5, s.box.y() + 0.5, s.box.width() - 1, s.box.height() - 1);
  auto angle = [&](QPoint p) {
    const QPointF c = box.center();
    return QPointF(p) == c ? 0.0 : std::atan2(-(p.y() - c.y()), p.x() - c.x()) * 180.0 / M_PI;
  };
  QPainterPath path;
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
    case Shape::Pie:
    case Shape::Chord: {
      const double a = angle(s.start);
      double sweep = angle(s.end) - a;
      while (sweep <= 0) sweep += 360;
      if (s.kind == Shape::Pie) {
        path.moveTo(box.center());
        path.arcTo(box, a, sweep);
        path.closeSubpath();
      } else {
        path.arcMoveTo(box, a);
        path.arcTo(box, a, sweep);
        if (s.kind == Shape::Chord) path.closeSubpath();
      }
      break;
    }
    case Shape::Polygon:
      for (const auto& poly : s.polygons) {
        if (poly.empty()) continue;
        const QPointF off = forOutline ? QPointF(0.5, 0.5) : QPointF(0, 0);
        path.moveTo(poly[0] + off);
        for (size_t i = 1; i < poly.size(); ++i) path.lineTo(poly[i] + off);
        path.closeSubpath();
      }
      path.setFillRule(s.winding ? Qt::WindingFill : Qt::OddEvenFill);
      break;
  }
  return path;
}

namespace {

// Whether an image holds at most two colours (a monochrome source).
bool twoColours(const QImage& img) {
  uint32_t a = 0, b = 0;
  int seen = 0;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if (seen >= 1 && row[x] == a) continue;
      if (seen == 2 && row[x] == b) continue;
      if (seen == 2) return false;
      (seen == 0 ? a : b) = row[x];
      ++seen;
    }
  }
  return true;
}

}  // namespace

namespace {

class PainterSurface : public Surface {
 public:
  explicit PainterSurface(QPainter* p) : p_(p) {}

  void polyline(const std::vector<QPoint>& pts, bool closed, const PenSpec& pen, const Ink& ink,
                const QRegion* clip) override {
    if (pts.size() < 2) return;
    QPen qp = vectorPen(pen, ink);
    if (qp.style() == Qt::NoPen) return;
    begin(clip, ink);
    p_->setPen(qp);
    p_->setBrush(Qt::NoBrush);
    QPolygonF poly;
    for (const QPoint& pt : pts) poly << QPointF(pt) + QPointF(0.5, 0.5);
    if (closed) {
      p_->drawPolygon(poly);
    } else {
      p_->drawPolyline(poly);
    }
  }

  void shape(const Shape& s, const PenSpec& pen, const Ink& penInk, const Ink& brush, const QRegion* clip) override {
    begin(clip, brush);
    const QBrush b = s.kind == Shape::Arc ? QBrush(Qt::NoBrush) : vectorBrush(brush);
    if (b.style() != Qt::NoBrush) {
      p_->setPen(Qt::NoPen);
      p_->setBrush(b);
      p_->drawPath(shapePath(s, false));
    }
    QPen qp = vectorPen(pen, penInk);
    if (qp.style() != Qt::NoPen) {
      begin(clip, penInk);
      if (s.kind == Shape::Rect) qp.setJoinStyle(Qt::MiterJoin);
      p_->setPen(qp);
      p_->setBrush(Qt::NoBrush);
      p_->drawPath(shapePath(s, true));
    }
  }

  void fillArea(const QRegion& area, const Ink& ink, const QRegion* clip) override {
    const QBrush b = vectorBrush(ink);
    if (b.style() == Qt::NoBrush) return;
    begin(clip, ink);
    for (const QRect& r : area) p_->fillRect(r, b);
  }

  void text(const TextRun& run, const QRegion* clip) override {
    p_->save();
    if (clip) {
      p_->setClipRegion(*clip);
    } else {
      p_->setClipping(false);
    }
    p_->setPen(qcolor(run.color));
    p_->translate(run.origin);
    if (run.angle != 0) p_->rotate(-run.angle);
    drawRun(*p_, run);
    p_->restore();
  }

  void blit(const QRect& dst, const QImage& src, DWORD rop, const Ink& pattern, const QRegion* clip) override {
    const uint8_t code = static_cast<uint8_t>((rop >> 16) & 0xFF);
    const bool usesSrc = ((code >> 2) & 0x33) != (code & 0x33);
    const bool usesPat = ((code >> 4) & 0x0F) != (code & 0x0F);
    begin(clip, pattern);
    if (usesSrc) {
      if (src.isNull()) return;
      QImage out = src.convertToFormat(QImage::Format_RGB32);
      if (code != 0xCC) {
        for (int y = 0; y < out.height(); ++y) {
          auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
          for (int x = 0; x < out.width(); ++x) {
            uint32_t p = 0xFFFFFF;
            if (usesPat && !pattern.none) inkPixel(pattern, dst.x() + x, dst.y() + y, p);
            row[x] = 0xFF000000u | rop3Apply(code, p, row[x], 0xFFFFFF);
          }
        }
      }
      if (dst.size() == out.size() && size_t(out.width()) * size_t(out.height()) <= 65536 && twoColours(out)) {
        // A grid or a hatch strip: rectangles of its runs, which a page
        // viewer neither blends nor moves off the device pixels as it does
        // an image. A column strip runs down its column. The runs of each
        // colour go to the page as one fill: a fine grid line of a 600-dpi
        // page has thousands.
        const bool column = out.width() == 1;
        const int lines = column ? 1 : out.height(), length = column ? out.height() : out.width();
        auto pixel = [&](int line, int k) {
          return column ? reinterpret_cast<const uint32_t*>(out.constScanLine(k))[0]
                        : reinterpret_cast<const uint32_t*>(out.constScanLine(line))[k];
        };
        std::vector<std::pair<uint32_t, std::vector<QRectF>>> runs;
        for (int line = 0; line < lines; ++line)
          for (int k = 0; k < length;) {
            const uint32_t c = pixel(line, k);
            int e = k + 1;
            while (e < length && pixel(line, e) == c) ++e;
            auto it = std::find_if(runs.begin(), runs.end(), [c](const auto& r) { return r.first == c; });
            if (it == runs.end()) it = runs.insert(runs.end(), {c, {}});
            it->second.push_back(column ? QRectF(dst.x(), dst.y() + k, 1, e - k)
                                        : QRectF(dst.x() + k, dst.y() + line, e - k, 1));
            k = e;
          }
        // Each run a fill of its own, as fillRect gives it (a viewer keeps a
        // lone rectangle on its device pixels, not a path of several), but
        // with the colour set once for all the runs of that colour.
        p_->save();
        p_->setPen(Qt::NoPen);
        for (const auto& [c, rects] : runs) {
          p_->setBrush(QColor::fromRgb(c));
          for (const QRectF& r : rects) p_->drawRects(&r, 1);
        }
        p_->restore();
        return;
      }
      p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
      p_->drawImage(dst, out);
      return;
    }
    if (usesPat && !pattern.none && pattern.brush) {
      Ink copy = pattern;
      copy.rop2 = R2_COPYPEN;
      p_->fillRect(dst, vectorBrush(copy));
      return;
    }
    uint32_t p = 0;
    if (usesPat && !pattern.none) p = toPixel(pattern.color);
    p_->fillRect(dst, QColor::fromRgb(0xFF000000u | rop3Apply(code, p, 0, 0xFFFFFF)));
  }

  bool setPixel(QPoint pt, COLORREF c, const QRegion* clip) override {
    Ink ink;
    begin(clip, ink);
    p_->fillRect(QRect(pt, QSize(1, 1)), qcolor(c));
    return true;
  }

 private:
  // Only what changed goes to the painter: a page engine writes its whole
  // graphics state again after each change of clip or background, even to
  // the same value, and a page of fine grids makes thousands of calls.
  void begin(const QRegion* clip, const Ink& ink) {
    if (clip) {
      if (!known_ || !clipped_ || clip_ != *clip) {
        p_->setClipRegion(*clip);
        clip_ = *clip;
      }
      clipped_ = true;
    } else if (!known_ || clipped_) {
      p_->setClipping(false);
      clipped_ = false;
    }
    const Qt::BGMode mode = ink.opaque ? Qt::OpaqueMode : Qt::TransparentMode;
    if (!known_) p_->setRenderHint(QPainter::Antialiasing, false);
    if (!known_ || mode != mode_) p_->setBackgroundMode(mode);
    if (!known_ || ink.bkColor != background_) p_->setBackground(qcolor(ink.bkColor));
    mode_ = mode;
    background_ = ink.bkColor;
    known_ = true;
  }

  QPainter* p_;
  // The painter's state as the last begin left it (the other calls that
  // change it save and restore around themselves).
  bool known_ = false, clipped_ = false;
  QRegion clip_;
  Qt::BGMode mode_ = Qt::TransparentMode;
  COLORREF background_ = 0;
};

}  // namespace

std::unique_ptr<Surface> makePainterSurface(QPainter* painter) { return std::make_unique<PainterSurface>(painter); }

}  // namespace platform::gdi
