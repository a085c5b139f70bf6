// Recorded pictures: a DC that keeps the primitives drawn on it, replays
// them onto any DC, and writes them as SVG.
#include <QBuffer>
#include <QFontMetrics>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/vector_ink.h"

namespace platform::gdi {

// Turns drawing calls into a list of records that can be replayed or exported later. A DC made for
// recording gets a surface that stores each call as a MetaOp, with its own copy of the geometry,
// ink and clip, and widens the picture's bounds. Closing that DC detaches the list and gives it a
// handle. From then on the list is read in drawing order, either to draw on another surface with
// an offset, to write SVG, or to list the steps as plain data. Copies of a picture share the same
// op objects, so an op must not change once it has been added.
struct MetaOp {
  enum Kind { Polyline, Figure, Fill, Text, Blit, Pixel } kind = Polyline;
  std::vector<QPoint> pts;
  bool closed = false;
  PenSpec pen;
  // For a line or figure, ink colours the pen; for a fill it is the area's paint. The brush holds
  // a figure's interior or a blit's pattern.
  Ink ink, brush;
  Shape shape;
  QRegion area;
  TextRun run;
  QRect dst;
  QImage src;
  DWORD rop = 0;
  QPoint at;
  COLORREF color = 0;
  // No value means the call was unclipped, which differs from an empty region: that one hides
  // everything.
  std::optional<QRegion> clip;
  // What the listing tells beyond the primitive: the DC's selected pen and
  // background as they were, and the call's note.
  std::shared_ptr<const Pen> selectedPen;
  int bkMode = OPAQUE;
  COLORREF bkColor = 0xFFFFFF, textColor = 0;
  StepNote note;
};

namespace {

// The sum of the recorded advances, so it follows the spacing asked for at the call and not the
// font's natural width. No advances give 0.
int textWidth(const TextRun& run) {
  int w = 0;
  for (int a : run.advances) w += a;
  return w;
}

// Estimates the pixels an op can touch, for the picture's running bounds. Points count as 1x1
// rectangles because a QRect without size would add nothing to the union.
QRect opBounds(const MetaOp& op) {
  QRect r;
  switch (op.kind) {
    case MetaOp::Polyline: {
      for (const QPoint& p : op.pts) r |= QRect(p, QSize(1, 1));
      // Half the pen lies on either side of the line. Points at x 2 and 5 with a pen of width 3
      // give g = 1, so the bounds run from 1 to 6.
      const int g = op.pen.width / 2;
      r = r.adjusted(-g, -g, g, g);
      break;
    }
    case MetaOp::Figure:
      if (op.shape.kind == Shape::Polygon) {
        for (const auto& poly : op.shape.polygons)
          for (const QPoint& p : poly) r |= QRect(p, QSize(1, 1));
      } else {
        r = op.shape.box;
      }
      r = r.adjusted(-op.pen.width / 2, -op.pen.width / 2, op.pen.width / 2, op.pen.width / 2);
      break;
    case MetaOp::Fill:
      r = op.area.boundingRect();
      break;
    case MetaOp::Text: {
      const QFontMetrics fm(op.run.font);
      // The origin's y is the baseline, so the top of the box lies one ascent above it.
      r = QRect(op.run.origin.x(), op.run.origin.y() - fm.ascent(), textWidth(op.run), fm.height());
      break;
    }
    case MetaOp::Blit:
      r = op.dst;
      break;
    case MetaOp::Pixel:
      r = QRect(op.at, QSize(1, 1));
      break;
  }
  // Uses the clip's bounding box, so with a clip of several rectangles the result can be larger
  // than what really shows.
  if (op.clip) r &= op.clip->boundingRect();
  return r;
}

// Keeps plain pointers to both the picture and the DC. The DC owns this surface, so a shared
// pointer back to it would form a cycle; in return, the surface must be dropped before the picture
// is released.
class RecordingSurface : public Surface {
 public:
  RecordingSurface(MetaFile* mf, const DC* dc) : mf_(mf), dc_(dc) {}

  void polyline(const std::vector<QPoint>& pts, bool closed, const PenSpec& pen, const Ink& ink,
                const QRegion* clip) override {
    auto op = start(MetaOp::Polyline, clip);
    op->pts = pts;
    op->closed = closed;
    op->pen = pen;
    op->ink = ink;
    add(std::move(op));
  }
  void shape(const Shape& s, const PenSpec& pen, const Ink& penInk, const Ink& brush, const QRegion* clip) override {
    auto op = start(MetaOp::Figure, clip);
    op->shape = s;
    op->pen = pen;
    op->ink = penInk;
    op->brush = brush;
    add(std::move(op));
  }
  void fillArea(const QRegion& area, const Ink& ink, const QRegion* clip) override {
    auto op = start(MetaOp::Fill, clip);
    op->area = area;
    op->ink = ink;
    add(std::move(op));
  }
  void text(const TextRun& run, const QRegion* clip) override {
    auto op = start(MetaOp::Text, clip);
    op->run = run;
    add(std::move(op));
  }
  void blit(const QRect& dst, const QImage& src, DWORD rop, const Ink& pattern, const QRegion* clip) override {
    auto op = start(MetaOp::Blit, clip);
    op->dst = dst;
    op->src = src;
    op->rop = rop;
    op->brush = pattern;
    add(std::move(op));
  }
  bool setPixel(QPoint p, COLORREF c, const QRegion* clip) override {
    auto op = start(MetaOp::Pixel, clip);
    op->at = p;
    op->color = c;
    add(std::move(op));
    // Reports success because the pixel was recorded; the clip is stored with it and not tested
    // here.
    return true;
  }

 private:
  // Copies the caller's clip and the DC's state at the moment of the call, since both may change
  // before the op is read. Without a DC the defaults in MetaOp stand: opaque mode, white
  // background, black text.
  std::shared_ptr<MetaOp> start(MetaOp::Kind k, const QRegion* clip) {
    auto op = std::make_shared<MetaOp>();
    op->kind = k;
    if (clip) op->clip = *clip;
    if (dc_) {
      op->selectedPen = dc_->st.pen;
      op->bkMode = dc_->st.bkMode;
      op->bkColor = dc_->st.bkColor;
      op->textColor = dc_->st.textColor;
      if (dc_->note) op->note = *dc_->note;
    }
    return op;
  }
  void add(std::shared_ptr<MetaOp> op) {
    // The bounds must be taken before the op is moved into the list, as the pointer is empty
    // afterwards.
    mf_->bounds |= opBounds(*op);
    mf_->ops.push_back(std::move(op));
  }
  MetaFile* mf_;
  const DC* dc_;
};

// ----- SVG ---------------------------------------------------------------------------

std::string hex(COLORREF c) {
  // Exactly '#', six digits and the closing NUL. A COLORREF keeps red in its low byte, so 0x0000FF
  // becomes "#ff0000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Writes two decimals at most and trims the rest: 1.5 goes from "1.50" to "1.5", and 10 from
// "10.00" to "10". The zeros stop at the point, so the 0 of 10 survives.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0", which is written as
  // plain 0.
  return s == "-0" ? "0" : s;
}

// Works on UTF-8 bytes and serves both element text and attribute values, hence the escaped quote.
// Control characters other than tab are dropped, line breaks included.
std::string escapeXml(const QString& text) {
  std::string out;
  for (char c : text.toStdString()) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would be
        // negative there and get lost.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
    }
  }
  return out;
}

std::string pngData(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// QPainterPath stores a cubic curve as three elements in a row: the first control point, marked as
// the curve, then the second control point and the end point as data.
std::string pathData(const QPainterPath& path) {
  std::ostringstream d;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        d << 'M' << num(e.x) << ' ' << num(e.y);
        break;
      case QPainterPath::LineToElement:
        d << 'L' << num(e.x) << ' ' << num(e.y);
        break;
      case QPainterPath::CurveToElement: {
        // A curve without its two following elements is skipped, so elementAt is not asked for an
        // index past the end.
        if (i + 2 >= path.elementCount()) break;
        const auto c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
        d << 'C' << num(e.x) << ' ' << num(e.y) << ' ' << num(c2.x) << ' ' << num(c2.y) << ' ' << num(to.x) << ' '
          << num(to.y);
        // Steps over the two data elements just used, so the loop continues with the next real
        // segment.
        i += 2;
        break;
      }
      default:
        break;
    }
  }
  return d.str();
}

// Each rectangle becomes a closed subpath: one at (2,3) of size 4x5 gives "M2 3h4v5h-4z", where z
// draws the left side. The rectangles of a QRegion don't overlap, so the fill rule makes no
// difference.
std::string regionData(const QRegion& r) {
  std::ostringstream d;
  for (const QRect& rect : r)
    d << 'M' << rect.x() << ' ' << rect.y() << 'h' << rect.width() << 'v' << rect.height() << 'h' << -rect.width()
      << 'z';
  return d.str();
}

// Collects shapes in body_ and the clips and patterns they refer to in defs_. Ops must be added in
// drawing order, because later SVG elements cover earlier ones; finish then joins the two parts.
class SvgWriter {
 public:
  SvgWriter(int w, int h) : w_(w), h_(h) {}

  void add(const MetaOp& op) {
    const std::string clip = clipAttr(op.clip);
    switch (op.kind) {
      case MetaOp::Polyline:
        polyline(op, clip);
        break;
      case MetaOp::Figure:
        figure(op, clip);
        break;
      case MetaOp::Fill: {
        const std::string fill = fillOf(op.ink);
        // An empty string means there is nothing to paint, so the element is left out. Without a
        // fill attribute SVG would paint it black.
        if (!fill.empty())
          body_ << "<path d=\"" << regionData(op.area) << "\" fill=\"" << fill << "\"" << clip << "/>\n";
        break;
      }
      case MetaOp::Text:
        text(op, clip);
        break;
      case MetaOp::Blit:
        blit(op, clip);
        break;
      case MetaOp::Pixel:
        body_ << "<rect x=\"" << op.at.x() << "\" y=\"" << op.at.y() << "\" width=\"1\" height=\"1\" fill=\""
              << hex(op.color) << "\"" << clip << "/>\n";
        break;
    }
  }

  std::string finish() const {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" << w_
        << "\" height=\"" << h_ << "\" viewBox=\"0 0 " << w_ << ' ' << h_
        << "\" shape-rendering=\"crispEdges\" text-rendering=\"optimizeSpeed\">\n";
    if (!defs_.str().empty()) out << "<defs>\n" << defs_.str() << "</defs>\n";
    out << body_.str() << "</svg>\n";
    return out.str();
  }

 private:
  // Returns the attribute for a clip, defining the clip path on first use. The id is the index in
  // clips_, so equal regions share one definition and entries must not be removed or reordered.
  std::string clipAttr(const std::optional<QRegion>& clip) {
    if (!clip) return {};
    for (size_t i = 0; i < clips_.size(); ++i)
      if (clips_[i] == *clip) return " clip-path=\"url(#c" + std::to_string(i) + ")\"";
    clips_.push_back(*clip);
    const size_t id = clips_.size() - 1;
    defs_ << "<clipPath id=\"c" << id << "\"><path d=\"" << regionData(*clip) << "\"/></clipPath>\n";
    return " clip-path=\"url(#c" + std::to_string(id) + ")\"";
  }

  // A colour, or a pattern made from the brush as it would tile the pixels.
  std::string fillOf(const Ink& ink) {
    auto col = vectorColor(ink.rop2, ink.color);
    // No ink, or no colour from vectorColor, leaves nothing to paint.
    if (ink.none || !col) return {};
    if (!ink.brush) return hex(*col);
    const Brush& b = *ink.brush;
    // Hatches repeat every 8 pixels; other brushes use the size of their pattern image, with at
    // least 1 so that the tile is a valid image.
    const int w = b.style == BS_HATCHED ? 8 : std::max(1, b.pattern.width());
    const int h = b.style == BS_HATCHED ? 8 : std::max(1, b.pattern.height());
    QImage tile(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t p;
        Ink at = ink;
        // The tile is sampled from origin zero because the real origin goes into the pattern's x
        // and y below. Keeping it here as well would shift the pattern twice.
        at.origin = QPoint(0, 0);
        // p is read only when inkPixel returns true; the remaining pixels become fully
        // transparent, so what lies beneath shows through the gaps.
        tile.setPixel(x, y, inkPixel(at, x, y, p) ? (0xFF000000u | p) : 0u);
      }
    // Unlike clips, patterns are not shared: every fill with a brush gets a new id and its own
    // embedded tile.
    const std::string id = "p" + std::to_string(patterns_++);
    defs_ << "<pattern id=\"" << id << "\" patternUnits=\"userSpaceOnUse\" x=\"" << ink.origin.x() << "\" y=\""
          << ink.origin.y() << "\" width=\"" << w << "\" height=\"" << h << "\"><image width=\"" << w
          << "\" height=\"" << h << "\" xlink:href=\"" << pngData(tile) << "\"/></pattern>\n";
    return "url(#" + id + ")";
  }

  std::string strokeAttrs(const PenSpec& pen, const Ink& ink, COLORREF color, bool dashed) {
    std::ostringstream a;
    // A pen of width 0 still draws one pixel, whereas an SVG stroke of width 0 would not show.
    a << " fill=\"none\" stroke=\"" << hex(color) << "\" stroke-width=\"" << std::max(1, pen.width) << "\"";
    const auto& dashes = dashPattern(pen.style);
    if (dashed && !dashes.empty() && pen.width <= 1) {
      a << " stroke-dasharray=\"";
      for (size_t i = 0; i < dashes.size(); ++i) a << (i ? "," : "") << dashes[i];
      // Butt caps keep the dashes at their given length; round caps would extend into the gaps.
      a << "\" stroke-linecap=\"butt\"";
    } else {
      a << " stroke-linecap=\"round\"";
    }
    a << " stroke-linejoin=\"round\"";
    (void)ink;
    return a.str();
  }

  void stroke(const std::string& element, const std::string& geometry, const PenSpec& pen, const Ink& ink,
              const std::string& clip) {
    auto col = vectorColor(ink.rop2, ink.color);
    if (ink.none || !col || pen.style == PS_NULL) return;
    const bool dashed = !dashPattern(pen.style).empty() && pen.width <= 1;
    // With an opaque background the gaps of a dashed line show the background colour. A solid line
    // in that colour goes first and the dashes are drawn over it.
    if (dashed && ink.opaque) {
      auto gap = vectorColor(ink.rop2, ink.bkColor);
      if (gap) body_ << '<' << element << ' ' << geometry << strokeAttrs(pen, ink, *gap, false) << clip << "/>\n";
    }
    body_ << '<' << element << ' ' << geometry << strokeAttrs(pen, ink, *col, true) << clip << "/>\n";
  }

  void polyline(const MetaOp& op, const std::string& clip) {
    if (op.pts.size() < 2) return;
    std::ostringstream pts;
    for (size_t i = 0; i < op.pts.size(); ++i)
      pts << (i ? " " : "") << num(op.pts[i].x() + 0.5) << ',' << num(op.pts[i].y() + 0.5);
    stroke(op.closed ? "polygon" : "polyline", "points=\"" + pts.str() + "\"", op.pen, op.ink, clip);
  }

  void figure(const MetaOp& op, const std::string& clip) {
    // An arc has no interior, so it gets an outline alone. For other shapes the fill is written
    // first, so that the outline stays on top.
    if (op.shape.kind != Shape::Arc) {
      const std::string fill = fillOf(op.brush);
      if (!fill.empty()) {
        const QPainterPath area = shapePath(op.shape, false);
        body_ << "<path d=\"" << pathData(area) << "\" fill=\"" << fill << "\" fill-rule=\""
              << (area.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd") << "\"" << clip << "/>\n";
      }
    }
    stroke("path", "d=\"" + pathData(shapePath(op.shape, true)) + "\"", op.pen, op.ink, clip);
  }

  void text(const MetaOp& op, const std::string& clip) {
    const TextRun& run = op.run;
    const QFontMetrics fm(run.font);
    std::ostringstream xs;
    // Gives each advance its own x position, so the viewer's font metrics can't shift the
    // characters. Origin 10 with advances 7, 5 and 6 writes "10 17 22"; the last advance places
    // nothing.
    int x = run.origin.x();
    for (size_t i = 0; i < run.advances.size(); ++i) {
      xs << (i ? " " : "") << x;
      x += run.advances[i];
    }
    body_ << "<text x=\"" << xs.str() << "\" y=\"" << run.origin.y() << "\" font-family=\""
          << escapeXml(run.font.family()) << "\" font-size=\"" << run.font.pixelSize() << "\"";
    if (run.font.weight() >= QFont::DemiBold) body_ << " font-weight=\"bold\"";
    if (run.font.italic()) body_ << " font-style=\"italic\"";
    if (run.font.underline() || run.font.strikeOut())
      body_ << " text-decoration=\"" << (run.font.underline() ? "underline" : "line-through") << "\"";
    // SVG turns clockwise for positive angles, so the sign is flipped. The rotation is about the
    // run's origin, which lets the x list stay unrotated.
    if (run.angle != 0)
      body_ << " transform=\"rotate(" << num(-run.angle) << ' ' << run.origin.x() << ' ' << run.origin.y() << ")\"";
    // Without xml:space, runs of spaces would collapse and the text would no longer match the list
    // of x positions.
    body_ << " fill=\"" << hex(run.color) << "\" xml:space=\"preserve\"" << clip << '>' << escapeXml(run.text)
          << "</text>\n";
  }

  void blit(const MetaOp& op, const std::string& clip) {
    const uint8_t code = uint8_t((op.rop >> 16) & 0xFF);
    // The ROP code is a truth table whose bits 2, 3, 6 and 7 apply when the source bit is set, and
    // 0, 1, 4 and 5 when it is clear. If both halves agree, the source has no effect. SRCCOPY
    // (0xCC) compares 0x33 with 0x00 and uses it; PATCOPY (0xF0) compares 0x30 with 0x30 and does
    // not.
    const bool usesSrc = ((code >> 2) & 0x33) != (code & 0x33);
    if (usesSrc && op.src.isNull()) return;
    // A source image keeps its own size and is stretched by the viewer to the target rectangle.
    // Without one, the image is made at the target's size, with contents still undefined.
    QImage img = usesSrc ? op.src.convertToFormat(QImage::Format_RGB32) : QImage(op.dst.size(), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        uint32_t p = 0xFFFFFF;
        if (!op.brush.none) inkPixel(op.brush, op.dst.x() + x, op.dst.y() + y, p);
        // The writer has no pixels beneath to combine with, so the destination counts as white.
        // The row is read as source just before it is overwritten, and 0 is passed when the source
        // is unused, since the row then holds undefined data.
        row[x] = 0xFF000000u | rop3Apply(code, p, usesSrc ? row[x] : 0, 0xFFFFFF);
      }
    }
    body_ << "<image x=\"" << op.dst.x() << "\" y=\"" << op.dst.y() << "\" width=\"" << op.dst.width()
          << "\" height=\"" << op.dst.height() << "\" preserveAspectRatio=\"none\" xlink:href=\"" << pngData(img)
          << "\"" << clip << "/>\n";
  }

  int w_, h_;
  std::ostringstream defs_, body_;
  std::vector<QRegion> clips_;
  int patterns_ = 0;
};

std::shared_ptr<MetaFile> lookupMeta(HMETAFILE h) { return lookup<MetaFile>(h, OBJ_METAFILE); }

// A size of zero or less is taken from the bounds. It is measured from 0 and not from the left
// edge, because the viewBox starts at 0: bounds from x 10 to 59 give a width of 60.
std::string svgOf(const MetaFile& mf, int width, int height) {
  const QRect b = mf.bounds;
  if (width <= 0) width = std::max(1, b.isEmpty() ? 1 : b.right() + 1);
  if (height <= 0) height = std::max(1, b.isEmpty() ? 1 : b.bottom() + 1);
  SvgWriter w(width, height);
  for (const auto& op : mf.ops) w.add(*op);
  return w.finish();
}

bool writeSvg(const MetaFile& mf, const std::string& file) {
  std::string err;
  if (!platform::writeFileAtomically(file, svgOf(mf, 0, 0), &err)) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

// Shifts the brush origin along with the shape, so that a pattern keeps its position relative to
// what it fills.
Ink moved(Ink ink, QPoint by) {
  ink.origin += by;
  return ink;
}

}  // namespace

std::unique_ptr<Surface> makeRecordingSurface(MetaFile* mf, const DC* dc) {
  return std::make_unique<RecordingSurface>(mf, dc);
}

// Replays the ops in order, shifted by d. The geometry is copied before it is moved, as the ops
// stay in use by the picture and its copies. If the target is itself a recording surface, the
// calls become new ops carrying that DC's state and not the state stored here.
void playOps(const MetaFile& mf, Surface& target, QPoint d, const QRegion* clip) {
  for (const auto& o : mf.ops) {
    const MetaOp& op = *o;
    std::optional<QRegion> c;
    if (op.clip) {
      // The recorded clip is in the picture's coordinates and moves with it, while the caller's
      // clip is already in the target's. The shift must therefore come before the intersection.
      c = op.clip->translated(d);
      if (clip) *c &= *clip;
    } else if (clip) {
      c = *clip;
    }
    const QRegion* cp = c ? &*c : nullptr;
    switch (op.kind) {
      case MetaOp::Polyline: {
        std::vector<QPoint> pts = op.pts;
        for (QPoint& p : pts) p += d;
        target.polyline(pts, op.closed, op.pen, moved(op.ink, d), cp);
        break;
      }
      case MetaOp::Figure: {
        Shape s = op.shape;
        s.box.translate(d);
        s.start += d;
        s.end += d;
        for (auto& poly : s.polygons)
          for (QPoint& p : poly) p += d;
        target.shape(s, op.pen, moved(op.ink, d), moved(op.brush, d), cp);
        break;
      }
      case MetaOp::Fill:
        target.fillArea(op.area.translated(d), moved(op.ink, d), cp);
        break;
      case MetaOp::Text: {
        TextRun run = op.run;
        run.origin += d;
        target.text(run, cp);
        break;
      }
      case MetaOp::Blit:
        target.blit(op.dst.translated(d), op.src, op.rop, moved(op.brush, d), cp);
        break;
      case MetaOp::Pixel:
        target.setPixel(op.at + d, op.color, cp);
        break;
    }
  }
}

std::string metafileSvg(HMETAFILE h, int width, int height) {
  auto mf = lookupMeta(h);
  return mf ? svgOf(*mf, width, height) : std::string();
}

namespace {

// QRect's right and bottom are the last pixels inside, while a RECT's lie one beyond: x from 10 to
// 19 gives a right of 20. Empty input becomes all zeros.
RECT rectOf(const QRect& r) {
  if (r.isEmpty()) return {0, 0, 0, 0};
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void listBrush(MetaStep& s, const Ink& ink) {
  s.brushNull = ink.none;
  s.brushOrigin = {ink.origin.x(), ink.origin.y()};
  if (ink.none) {
    s.brushStyle = BS_NULL;
    return;
  }
  s.brushColor = ink.color;
  s.brushStyle = BS_SOLID;
  // A brush object overrides the plain solid colour set above. The pattern size is filled in for
  // BS_PATTERN alone.
  if (ink.brush) {
    s.brushStyle = ink.brush->style;
    s.brushColor = ink.brush->color;
    s.hatch = ink.brush->hatch;
    if (ink.brush->style == BS_PATTERN) s.patternSize = {ink.brush->pattern.width(), ink.brush->pattern.height()};
  }
}

MetaStep::Shape shapeOf(Shape::Kind k) {
  switch (k) {
    case Shape::Rect:
      return MetaStep::Shape::Rect;
    case Shape::RoundRect:
      return MetaStep::Shape::RoundRect;
    case Shape::Ellipse:
      return MetaStep::Shape::Ellipse;
    case Shape::Arc:
      return MetaStep::Shape::Arc;
    case Shape::Pie:
      return MetaStep::Shape::Pie;
    case Shape::Chord:
      return MetaStep::Shape::Chord;
    case Shape::Polygon:
      return MetaStep::Shape::Polygon;
  }
  return MetaStep::Shape::None;
}

// Flattens an op into plain data that needs no Qt types. Which fields get set beyond the shared DC
// state depends on the kind, and the rest keep their defaults.
MetaStep stepOf(const MetaOp& op) {
  MetaStep s;
  s.bkMode = op.bkMode;
  s.bkColor = op.bkColor;
  s.textColor = op.textColor;
  if (op.clip) {
    s.clipped = true;
    s.clipBox = rectOf(op.clip->boundingRect());
  }
  auto listPen = [&] {
    s.rop2 = op.ink.rop2;
    s.penNull = op.ink.none || op.pen.style == PS_NULL;
    s.penColor = op.ink.color;
    s.penStyle = op.pen.style;
    s.penWidth = op.pen.width;
    // The pen selected in the DC replaces the style and width the op was drawn with. Colour and
    // the null flag still come from the op itself.
    if (op.selectedPen) {
      s.penStyle = op.selectedPen->style;
      s.penWidth = op.selectedPen->width;
    }
  };
  switch (op.kind) {
    case MetaOp::Polyline:
      s.kind = MetaStep::Kind::Line;
      for (const QPoint& p : op.pts) s.points.push_back({p.x(), p.y()});
      s.closed = op.closed;
      listPen();
      break;
    case MetaOp::Figure:
      s.kind = MetaStep::Kind::Figure;
      s.shape = shapeOf(op.shape.kind);
      if (op.shape.kind == Shape::Polygon) {
        QRect box;
        for (const auto& poly : op.shape.polygons)
          for (const QPoint& p : poly) {
            // The points of all polygons go into one list, in order, with no mark where one ends
            // and the next begins.
            s.points.push_back({p.x(), p.y()});
            box |= QRect(p, QSize(1, 1));
          }
        s.rect = rectOf(box);
        s.closed = true;
      } else {
        s.rect = rectOf(op.shape.box);
      }
      listPen();
      listBrush(s, op.brush);
      break;
    case MetaOp::Fill:
      // A frame is recorded as an ordinary area fill; the call's note is what tells the two apart.
      s.kind = op.note.frame ? MetaStep::Kind::Frame : MetaStep::Kind::Fill;
      s.rect = rectOf(op.area.boundingRect());
      s.rop2 = op.ink.rop2;
      listBrush(s, op.ink);
      break;
    case MetaOp::Text: {
      s.kind = op.note.inRect ? MetaStep::Kind::TextInRect : MetaStep::Kind::TextAt;
      s.points.push_back({op.run.origin.x(), op.run.origin.y()});
      s.rect = rectOf(op.note.rect);
      s.flags = op.note.flags;
      // The note's text, if present, takes precedence over the run that was actually drawn.
      s.text = (op.note.text ? *op.note.text : op.run.text).toStdString();
      s.face = op.run.font.family().toStdString();
      s.pixelHeight = op.run.font.pixelSize();
      s.advances = op.run.advances;
      s.tabStops = op.note.tabStops;
      s.tabOrigin = op.note.tabOrigin;
      // Replaces the DC's text colour set at the top with the colour the run was drawn in.
      s.textColor = op.run.color;
      break;
    }
    case MetaOp::Blit: {
      const uint8_t code = uint8_t((op.rop >> 16) & 0xFF);
      // The same source test as in SvgWriter::blit, and the two should stay in step. BLACKNESS has
      // code 0, so both halves agree and it is listed as a PatternCopy.
      const bool usesSrc = ((code >> 2) & 0x33) != (code & 0x33);
      s.kind = usesSrc ? MetaStep::Kind::Blit : MetaStep::Kind::PatternCopy;
      s.rect = rectOf(op.dst);
      s.rop3 = op.rop;
      listBrush(s, op.brush);
      break;
    }
    case MetaOp::Pixel:
      s.kind = MetaStep::Kind::Pixel;
      s.points.push_back({op.at.x(), op.at.y()});
      s.color = op.color;
      break;
  }
  return s;
}

}  // namespace

// Gives one step per op in drawing order, so an index here matches the op's place in the picture.
// An unknown handle gives an empty list.
std::vector<MetaStep> metafileOps(HMETAFILE h) {
  std::vector<MetaStep> out;
  auto mf = lookupMeta(h);
  if (!mf) return out;
  out.reserve(mf->ops.size());
  for (const auto& op : mf->ops) out.push_back(stepOf(*op));
  return out;
}

RECT metafileBounds(HMETAFILE h) {
  auto mf = lookupMeta(h);
  if (!mf || mf->bounds.isEmpty()) return {0, 0, 0, 0};
  const QRect b = mf->bounds;
  return {b.left(), b.top(), b.right() + 1, b.bottom() + 1};
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateMetaFile(LPCSTR file) {
  auto dc = std::make_shared<DC>(DC::Kind::Meta);
  dc->meta = std::make_shared<MetaFile>();
  // A null or empty name keeps the picture in memory. Otherwise the name is just stored, and the
  // file is written when the DC is closed.
  if (file && *file) dc->meta->file = platform::path::toNative(file);
  dc->surface = makeRecordingSurface(dc->meta.get(), dc.get());
  dc->dpiX = dc->dpiY = screenDpi();
  return addDC(dc);
}

HDC platform::gdi::createMetaFileAt(LPCSTR file, int dpi) {
  HDC made = CreateMetaFile(file);
  // A resolution outside 72 to 2400 is ignored and the screen's stays in place; the handle is
  // returned either way.
  if (auto dc = made && dpi >= 72 && dpi <= 2400 ? lookupDC(made) : nullptr) dc->dpiX = dc->dpiY = dpi;
  return made;
}

HMETAFILE CloseMetaFile(HDC hdc) {
  auto dc = lookupDC(hdc);
  if (!dc) return nullptr;
  if (dc->kind != DC::Kind::Meta || !dc->meta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // This reference keeps the picture alive while the DC lets go of it. The surface goes first,
  // because it holds a plain pointer to the picture.
  auto mf = dc->meta;
  dc->surface.reset();
  dc->meta.reset();
  removeObject(dc->handle);
  // If writing fails, the recording is lost: the DC is already gone and the picture has no handle
  // yet. writeSvg has set the last error by then.
  if (!mf->file.empty() && !writeSvg(*mf, mf->file)) return nullptr;
  addObject(mf);
  return handleOf<HMETAFILE>(mf);
}

BOOL DeleteMetaFile(HMETAFILE h) {
  auto mf = lookupMeta(h);
  if (!mf) return FALSE;
  // Copies made earlier remain usable, as they hold their own references to the ops.
  removeObject(mf->handle);
  return TRUE;
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE h) {
  auto dc = lookupDC(hdc);
  auto mf = lookupMeta(h);
  if (!dc || !mf) return FALSE;
  if (!dc->surface) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Just the device position of logical (0,0) is passed on, so the picture is moved but not scaled
  // to the DC.
  playOps(*mf, *dc->surface, dc->toDevice(0, 0), dc->effectiveClip());
  return TRUE;
}

// Copies the list of pointers and not the ops themselves. A given file is written at once, and a
// failed write returns null before the copy gets a handle.
HMETAFILE CopyMetaFile(HMETAFILE h, LPCSTR file) {
  auto mf = lookupMeta(h);
  if (!mf) return nullptr;
  auto copy = std::make_shared<MetaFile>();
  copy->ops = mf->ops;
  copy->bounds = mf->bounds;
  if (file && *file && !writeSvg(*copy, platform::path::toNative(file))) return nullptr;
  addObject(copy);
  return handleOf<HMETAFILE>(copy);
}
