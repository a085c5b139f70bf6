// The class library's drawing objects: displays, pens, brushes, fonts,
// bitmaps, regions and point arrays.
#include <algorithm>
#include <cstring>

#include "platform/vcl/varchiver.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vpointarray.h"
#include "platform/wincore/vregion.h"

VCL_REGISTER(VDisplay, VObject);
VCL_REGISTER(VBitMap, VDisplay);
VCL_REGISTER(VPen, VObject);
VCL_REGISTER(VBrush, VObject);
VCL_REGISTER(VFont, VObject);
VCL_REGISTER(VRegion, VObject);
VCL_REGISTER(VRectangle, VRegion);
VCL_REGISTER(VEllipse, VRectangle);
VCL_REGISTER(VRoundRect, VRectangle);
VCL_REGISTER(VPolygon, VRegion);
VCL_REGISTER(VPointArray, VObject);

namespace {

constexpr int32_t kVersion = 1;

// Reads the version long; false (and the archive's error) for one we do not know.
bool readVersion(VArchiver& a, VObject* who) {
  // On false the calling getFrom returns at once, with its fields untouched.
  int32_t v = 0;
  a >> v;
  if (a.failed()) return false;
  if (v != kVersion) {
    who->error("unknown record version");
    return false;
  }
  return true;
}

}  // namespace

// ----- VDisplay --------------------------------------------------------------------------

VDisplay::~VDisplay() = default;
HDC VDisplay::getHndl() { return nullptr; }
void VDisplay::ungetHndl() {}
void VDisplay::sizeOfImage(int32_t* w, int32_t* h) {
  if (w) *w = 0;
  if (h) *h = 0;
}
int32_t VDisplay::depthOfImage() { return 0; }

// ----- VBitMap ---------------------------------------------------------------------------

VBitMap::VBitMap(int32_t w, int32_t h) {
  // CreateBitmap without initial bits leaves the pixels undefined, hence the white fill. The
  // paired getHndl and ungetHndl bring opens_ back to 0, so no DC stays behind.
  bmp_ = CreateBitmap(w, h, 1, 32, nullptr);
  if (bmp_) {
    HDC dc = getHndl();
    const RECT r{0, 0, w, h};
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ungetHndl();
  }
}

VBitMap::VBitMap(HBITMAP adopt) : bmp_(adopt) {}

// Outstanding opens are closed first, because a bitmap must not be deleted while it is selected
// into a DC.
VBitMap::~VBitMap() {
  while (opens_ > 0) ungetHndl();
  if (bmp_) DeleteObject(bmp_);
}

// Closing the opens first hands the bitmap over unselected, but it also deletes the DC that
// earlier getHndl calls answered. Afterwards isValid is false and getHndl answers null.
HBITMAP VBitMap::noDeleteBitmap() {
  while (opens_ > 0) ungetHndl();
  HBITMAP h = bmp_;
  bmp_ = nullptr;
  return h;
}

// Opens nest: the first creates the DC and selects the bitmap, later ones get the same DC. After
// two calls, the first ungetHndl takes opens_ from 2 to 1 and the second releases the DC.
HDC VBitMap::getHndl() {
  if (!bmp_) return nullptr;
  if (opens_++ == 0) {
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
  }
  return dc_;
}

void VBitMap::ungetHndl() {
  if (opens_ == 0) return;
  if (--opens_ == 0) {
    // The DC's original bitmap goes back before DeleteDC, which frees bmp_ to be selected
    // elsewhere.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    dc_ = nullptr;
  }
}

void VBitMap::sizeOfImage(int32_t* w, int32_t* h) {
  BITMAP bm{};
  // Without a bitmap, or when GetObject fails, the cleared struct gives a size of 0 x 0.
  if (!bmp_ || !GetObject(bmp_, sizeof bm, &bm)) bm = BITMAP{};
  if (w) *w = bm.bmWidth;
  if (h) *h = bm.bmHeight;
}

int32_t VBitMap::depthOfImage() {
  BITMAP bm{};
  return bmp_ && GetObject(bmp_, sizeof bm, &bm) ? bm.bmBitsPixel : 0;
}

// ----- VPen ------------------------------------------------------------------------------

VPen::VPen(COLORREF color, int32_t width, int32_t pattern) { set(color, width, pattern); }
// The handle is left out of the copy: drop deletes it, so two pens sharing one would delete it
// twice.
VPen::VPen(const VPen& o) : VObject(o), color_(o.color_), width_(o.width_), pattern_(o.pattern_) {}
VPen& VPen::operator=(const VPen& o) {
  if (this != &o) set(o.color_, o.width_, o.pattern_);
  return *this;
}
VPen::~VPen() { drop(); }

// Forgets the cached GDI pen, and getHndl builds the next one from the current fields. A handle
// fetched earlier is dead after this, so do not hold it across a change of the pen.
void VPen::drop() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void VPen::color(COLORREF c) {
  // The top byte is masked off before comparing, so 0x01FF0000 and 0x00FF0000 count as the same
  // colour and keep the handle.
  if ((c & 0xFFFFFF) != color_) drop();
  color_ = c & 0xFFFFFF;
}
void VPen::width(int32_t w) {
  w = std::max(0, w);
  if (w != width_) drop();
  width_ = w;
}
void VPen::pattern(int32_t p) {
  // A pattern outside PS_SOLID to PS_NULL becomes solid before the comparison, so a bad number
  // given to a solid pen keeps its handle.
  if (p < PS_SOLID || p > PS_NULL) p = PS_SOLID;
  if (p != pattern_) drop();
  pattern_ = p;
}
void VPen::set(COLORREF c, int32_t w, int32_t p) {
  color(c);
  width(w);
  pattern(p);
}

HPEN VPen::getHndl() {
  if (!handle_) handle_ = CreatePen(pattern_, width_, color_);
  return handle_;
}

void VPen::reset() { set(0, 1, 0); }
bool VPen::copyFrom(const VObject* source) {
  auto* o = dynamic_cast<const VPen*>(source);
  if (!o) return false;
  *this = *o;
  return true;
}
void VPen::putTo(VArchiver& a) { a << kVersion << color_ << width_ << pattern_; }
void VPen::getFrom(VArchiver& a) {
  if (!readVersion(a, this)) return;
  // The record is read into locals and goes through set once all of it has arrived: a truncated
  // one changes nothing, and odd values meet the setters' limits.
  uint32_t c = 0;
  int32_t w = 1, p = 0;
  a >> c >> w >> p;
  if (!a.failed()) set(c, w, p);
}
bool VPen::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VPen*>(other);
  return o && o->color_ == color_ && o->width_ == width_ && o->pattern_ == pattern_;
}

// ----- VBrush ----------------------------------------------------------------------------

VBrush::VBrush(COLORREF fg, COLORREF bg, int32_t pattern) {
  foreground(fg);
  background(bg);
  this->pattern(pattern);
}
VBrush::VBrush(const VBrush& o) : VObject(o), fg_(o.fg_), bg_(o.bg_), pattern_(o.pattern_) {
  if (o.bitmap_) pattern(o.bitmap_);
}
VBrush& VBrush::operator=(const VBrush& o) {
  if (this == &o) return *this;
  drop();
  fg_ = o.fg_;
  bg_ = o.bg_;
  pattern_ = o.pattern_;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  // This comes last because pattern(HBITMAP) expects bitmap_ to be either null or ours to delete,
  // and it makes a separate copy. Sharing the source's handle would have both destructors delete
  // it.
  if (o.bitmap_) pattern(o.bitmap_);
  return *this;
}
VBrush::~VBrush() {
  drop();
  if (bitmap_) DeleteObject(bitmap_);
}

void VBrush::drop() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void VBrush::foreground(COLORREF c) {
  // The colour goes into solid and hatch handles, so a change discards the cached one. bg_ is used
  // in no handle, which is why background needs no drop.
  if ((c & 0xFFFFFF) != fg_) drop();
  fg_ = c & 0xFFFFFF;
}

void VBrush::pattern(int32_t p) {
  // The last hatch is 2 + 5 = 7, so 8 or -1 falls back to solid.
  if (p < kSolid || p > kHatchFirst + HS_DIAGCROSS) p = kSolid;
  drop();
  // Choosing a numbered pattern also gives up a bitmap pattern; reset relies on this to get rid of
  // one.
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  pattern_ = p;
}

void VBrush::pattern(HBITMAP bitmap) {
  drop();
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  // A brush with a bitmap keeps pattern_ at kSolid. It also stays a plain solid brush if the
  // bitmap is null or refused below.
  pattern_ = kSolid;
  if (!bitmap) return;
  // Our own copy, so the caller may delete theirs.
  HBRUSH probe = CreatePatternBrush(bitmap);
  // The probe brush exists to learn whether GDI accepts the bitmap as a pattern.
  if (!probe) return;
  DeleteObject(probe);
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  // A monochrome source stays at 1 bit, since its bits stand for two colours chosen when drawing;
  // other depths are converted to 32 bits.
  HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, bm.bmBitsPixel == 1 ? 1 : 32, nullptr);
  HGDIOBJ os = SelectObject(src, bitmap), od = SelectObject(dst, copy);
  BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
  // Both bitmaps are deselected before the DCs go: the source is still the caller's, and the copy
  // must be free for CreatePatternBrush.
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteDC(src);
  DeleteDC(dst);
  bitmap_ = copy;
}

HBRUSH VBrush::getHndl() {
  if (handle_) return handle_;
  // The bitmap is tested first, because pattern_ reads kSolid while one is set.
  if (bitmap_) {
    handle_ = CreatePatternBrush(bitmap_);
  } else if (pattern_ == kHollow) {
    // The stock brush is not stored in handle_, so drop does not try to delete an object that
    // belongs to the system.
    return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  } else if (pattern_ >= kHatchFirst) {
    // Pattern 4, for example, becomes hatch style 4 - 2 = 2, the forward diagonal.
    handle_ = CreateHatchBrush(pattern_ - kHatchFirst, fg_);
  } else {
    handle_ = CreateSolidBrush(fg_);
  }
  return handle_;
}

void VBrush::reset() {
  pattern(kSolid);
  colors(0xFFFFFF, 0xFFFFFF);
}
bool VBrush::copyFrom(const VObject* source) {
  auto* o = dynamic_cast<const VBrush*>(source);
  if (!o) return false;
  *this = *o;
  return true;
}
void VBrush::putTo(VArchiver& a) { a << kVersion << fg_ << bg_ << (bitmap_ ? kSolid : pattern_); }
void VBrush::getFrom(VArchiver& a) {
  if (!readVersion(a, this)) return;
  uint32_t fg = 0, bg = 0;
  int32_t p = 0;
  a >> fg >> bg >> p;
  if (a.failed()) return;
  pattern(p);
  colors(fg, bg);
}
bool VBrush::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VBrush*>(other);
  // Bitmap contents are not compared: a brush that holds a bitmap is equal to no brush.
  return o && o->fg_ == fg_ && o->bg_ == bg_ && o->pattern_ == pattern_ && !o->bitmap_ && !bitmap_;
}

// ----- VFont -----------------------------------------------------------------------------

VFont::VFont() = default;
VFont::VFont(const char* face, int32_t points, uint32_t style, COLORREF color) {
  this->face(face);
  this->points(points);
  this->style(style);
  this->color(color);
}
VFont::VFont(const VFont& o) : VObject(o), face_(o.face_), points_(o.points_), style_(o.style_), color_(o.color_) {}
VFont& VFont::operator=(const VFont& o) {
  if (this == &o) return *this;
  drop();
  face_ = o.face_;
  points_ = o.points_;
  style_ = o.style_;
  color_ = o.color_;
  return *this;
}
VFont::~VFont() { drop(); }

// Deletes the cached fonts of all sizes and resolutions, so handles fetched earlier are dead. Keys
// made by getHndl are positive, so -1 matches none of them.
void VFont::drop() {
  for (auto& [dpi, h] : handles_) DeleteObject(h);
  handles_.clear();
  lastKey_ = -1;
  last_ = nullptr;
}

void VFont::face(const char* f) {
  std::string n = f ? f : "";
  // The name is cut to 31 characters, leaving room for the terminator in LOGFONT. Cutting before
  // the comparison lets the same overlong name keep the cached handles.
  if (n.size() >= LF_FACESIZE) n.resize(LF_FACESIZE - 1);
  if (n != face_) drop();
  face_ = n;
}
// No drop is needed, as the size is part of the cache key. The limit of 1000 also keeps points_ <<
// 16 within an int32_t.
void VFont::points(int32_t p) { points_ = std::clamp(p, 1, 1000); }
void VFont::style(uint32_t s) {
  // Unknown style bits are removed first, so they neither get stored nor cause a drop.
  s &= kBold | kItalic | kUnderline | kStrikeOut;
  if (s != style_) drop();
  style_ = s;
}

std::string VFont::faceRealised() const { return platform::gdi::mappedFace(face_); }

VFont* VFont::shallowCopy() const { return new VFont(*this); }

HFONT VFont::getHndl(int32_t dpi) {
  // A resolution of zero or less means 96 dpi. The upper cap keeps it in the low 16 bits of the
  // key, clear of the point size.
  dpi = dpi <= 0 ? 96 : std::min(dpi, 0xFFFF);
  // 10 points at 96 dpi give 10 * 65536 + 96 = 655456. The key used last is checked before the
  // map, which saves a lookup when text is drawn repeatedly in one size.
  const int32_t key = points_ << 16 | dpi;
  if (key == lastKey_ && last_) return last_;
  auto it = handles_.find(key);
  if (it != handles_.end()) {
    lastKey_ = key, last_ = it->second;
    return last_;
  }
  // At 32 entries the whole cache is emptied, so a call for a new size can delete handles from
  // earlier calls. Do not keep a handle across another getHndl.
  if (handles_.size() >= 32) drop();
  // A negative height asks for character height rather than cell height: 10 points at 96 dpi is 10
  // * 96 / 72, rounded to 13, passed as -13.
  HFONT h = CreateFont(-MulDiv(points_, dpi, 72), 0, 0, 0, bold() ? FW_BOLD : FW_NORMAL, italic(), underline(),
                       strikeOut(), ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face_.c_str());
  // A failed creation is not cached, so the next call tries again.
  if (h) handles_[key] = h, lastKey_ = key, last_ = h;
  return h;
}

void VFont::reset() { *this = VFont(); }
bool VFont::copyFrom(const VObject* source) {
  auto* o = dynamic_cast<const VFont*>(source);
  if (!o) return false;
  *this = *o;
  return true;
}
void VFont::putTo(VArchiver& a) { a << kVersion << face_ << points_ << style_ << color_; }
void VFont::getFrom(VArchiver& a) {
  if (!readVersion(a, this)) return;
  std::string f;
  int32_t p = 8;
  uint32_t s = 0, c = 0;
  a >> f >> p >> s >> c;
  if (a.failed()) return;
  face(f.c_str());
  points(p);
  style(s);
  color(c);
}
bool VFont::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VFont*>(other);
  return o && o->face_ == face_ && o->points_ == points_ && o->style_ == style_ && o->color_ == color_;
}

// ----- Regions ---------------------------------------------------------------------------

VRegion::~VRegion() = default;
// False tells the caller that a plain region has no shape to draw; the shapes below answer true
// for an empty one.
bool VRegion::drawOn(HDC, bool) const { return false; }
HRGN VRegion::makeRgn() const { return CreateRectRgn(0, 0, 0, 0); }
void VRegion::bounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const { x = y = w = h = 0; }
// Tests the shape built by makeRgn, not its bounds, so a point in the corner of an ellipse's box
// is outside. The region from makeRgn belongs to its caller, hence the DeleteObject.
bool VRegion::contains(int32_t px, int32_t py) const {
  HRGN r = makeRgn();
  const bool in = r && PtInRegion(r, px, py);
  if (r) DeleteObject(r);
  return in;
}

VRectangle::~VRectangle() = default;
void VRectangle::set(int32_t x, int32_t y, int32_t w, int32_t h) {
  x_ = x;
  y_ = y;
  w_ = w;
  h_ = h;
}
void VRectangle::get(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
  x = x_;
  y = y_;
  w = w_;
  h = h_;
}
// Moves all four sides: x_ = 0, w_ = 10 inset by 3 gives x_ = 3, w_ = 4. Negative amounts grow the
// rectangle, and too large ones leave a negative size, here -2 for an inset of 6.
void VRectangle::inset(int32_t dx, int32_t dy) { set(x_ + dx, y_ + dy, w_ - 2 * dx, h_ - 2 * dy); }
void VRectangle::move(int32_t dx, int32_t dy) {
  x_ += dx;
  y_ += dy;
}
void VRectangle::reset() { set(0, 0, 0, 0); }
// Accepts derived shapes too, so the bounds of an ellipse can be copied into a rectangle.
bool VRectangle::copyFrom(const VObject* source) {
  auto* o = dynamic_cast<const VRectangle*>(source);
  if (!o) return false;
  set(o->x_, o->y_, o->w_, o->h_);
  return true;
}
void VRectangle::putTo(VArchiver& a) { a << kVersion << x_ << y_ << w_ << h_; }
void VRectangle::getFrom(VArchiver& a) {
  if (!readVersion(a, this)) return;
  int32_t x = 0, y = 0, w = 0, h = 0;
  a >> x >> y >> w >> h;
  if (!a.failed()) set(x, y, w, h);
}
bool VRectangle::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VRectangle*>(other);
  // The cast also succeeds for derived shapes such as VEllipse, hence the extra iam comparison.
  return o && o->iam() == iam() && o->x_ == x_ && o->y_ == y_ && o->w_ == w_ && o->h_ == h_;
}
uint32_t VRectangle::hash() const {
  // Uses the same four numbers as isEqual, so equal rectangles hash alike. The unsigned casts make
  // negative coordinates and overflow wrap in a defined way.
  return uint32_t(x_) * 73856093u ^ uint32_t(y_) * 19349663u ^ uint32_t(w_) * 83492791u ^ uint32_t(h_);
}
bool VRectangle::drawOn(HDC dc, bool filling) const {
  if (isEmpty()) return true;
  // With a null pen the right and bottom edges stay unfilled: reach one further.
  const int32_t e = filling ? 1 : 0;
  // With x_ = 0 and w_ = 10, filling passes 11 as the right edge and outlining with a thin pen
  // passes 10; both cover pixels 0 to 9.
  return Rectangle(dc, x_, y_, x_ + w_ + e, y_ + h_ + e);
}
// A negative width or height counts as 0, giving an empty region instead of one reaching back past
// x_ or y_. bounds reports the raw values.
HRGN VRectangle::makeRgn() const { return CreateRectRgn(x_, y_, x_ + std::max(0, w_), y_ + std::max(0, h_)); }
void VRectangle::bounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const { get(x, y, w, h); }

VEllipse::~VEllipse() = default;
bool VEllipse::drawOn(HDC dc, bool filling) const {
  if (isEmpty()) return true;
  const int32_t e = filling ? 1 : 0;
  return Ellipse(dc, x_, y_, x_ + w_ + e, y_ + h_ + e);
}
HRGN VEllipse::makeRgn() const { return CreateEllipticRgn(x_, y_, x_ + w_, y_ + h_); }

VRoundRect::~VRoundRect() = default;
void VRoundRect::reset() {
  VRectangle::reset();
  cw_ = ch_ = 0;
}
bool VRoundRect::copyFrom(const VObject* source) {
  if (!VRectangle::copyFrom(source)) return false;
  // A source without corners, such as a plain VRectangle, changes the bounds and leaves the corner
  // sizes as they were.
  if (auto* o = dynamic_cast<const VRoundRect*>(source)) corners(o->cw_, o->ch_);
  return true;
}
void VRoundRect::putTo(VArchiver& a) {
  // The corners follow the complete rectangle record and carry no version of their own, so getFrom
  // has to read in this same order.
  VRectangle::putTo(a);
  a << cw_ << ch_;
}
void VRoundRect::getFrom(VArchiver& a) {
  VRectangle::getFrom(a);
  int32_t cw = 0, ch = 0;
  a >> cw >> ch;
  if (!a.failed()) corners(cw, ch);
}
bool VRoundRect::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VRoundRect*>(other);
  return o && VRectangle::isEqual(other) && o->cw_ == cw_ && o->ch_ == ch_;
}
bool VRoundRect::drawOn(HDC dc, bool filling) const {
  if (isEmpty()) return true;
  const int32_t e = filling ? 1 : 0;
  // GDI takes the width and height of the corner ellipse, so cw_ = 10 rounds with a radius of 5.
  return RoundRect(dc, x_, y_, x_ + w_ + e, y_ + h_ + e, cw_, ch_);
}
HRGN VRoundRect::makeRgn() const { return CreateRoundRectRgn(x_, y_, x_ + w_, y_ + h_, cw_, ch_); }

VPolygon::VPolygon(const VPointArray& points) { setPoints(points); }
VPolygon::~VPolygon() = default;
// The points are copied, so later changes to the array do not reach the polygon.
void VPolygon::setPoints(const VPointArray& points) { pts_.assign(points.points(), points.points() + points.count()); }
void VPolygon::reset() { pts_.clear(); }
bool VPolygon::copyFrom(const VObject* source) {
  auto* o = dynamic_cast<const VPolygon*>(source);
  if (!o) return false;
  pts_ = o->pts_;
  return true;
}
void VPolygon::putTo(VArchiver& a) {
  a << kVersion << int32_t(pts_.size());
  for (const POINT& p : pts_) a << p.x << p.y;
}
void VPolygon::getFrom(VArchiver& a) {
  if (!readVersion(a, this)) return;
  int32_t n = 0;
  a >> n;
  // Refuses a negative count or one above 16777216 before reading points. The error is raised here
  // just for a count that was read properly; a failed archive is left as it is.
  if (a.failed() || n < 0 || n > (1 << 24)) {
    if (!a.failed()) error("bad point count");
    return;
  }
  std::vector<POINT> pts;
  // Memory grows with the points that arrive, not with the stated count, and the loop ends at the
  // first failed read. The old points stay until the new list is complete.
  for (int32_t i = 0; i < n && !a.failed(); ++i) {
    POINT p{};
    a >> p.x >> p.y;
    pts.push_back(p);
  }
  if (!a.failed()) pts_ = std::move(pts);
}
bool VPolygon::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VPolygon*>(other);
  if (!o || o->pts_.size() != pts_.size()) return false;
  for (size_t i = 0; i < pts_.size(); ++i)
    if (o->pts_[i].x != pts_[i].x || o->pts_[i].y != pts_[i].y) return false;
  return true;
}
bool VPolygon::drawOn(HDC dc, bool) const {
  // Fewer than two points draw nothing, and that counts as success.
  if (pts_.size() < 2) return true;
  return Polygon(dc, pts_.data(), int(pts_.size()));
}
HRGN VPolygon::makeRgn() const {
  // An empty region rather than null, so the caller still gets a handle to use and delete.
  if (pts_.size() < 2) return CreateRectRgn(0, 0, 0, 0);
  // ALTERNATE leaves areas enclosed twice outside, such as the centre of a five-pointed star drawn
  // in one stroke. Polygon in drawOn follows the fill mode of the DC instead.
  return CreatePolygonRgn(pts_.data(), int(pts_.size()), ALTERNATE);
}
void VPolygon::bounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
  if (pts_.empty()) {
    x = y = w = h = 0;
    return;
  }
  int32_t l = pts_[0].x, t = pts_[0].y, r = l, b = t;
  for (const POINT& p : pts_) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  x = l;
  y = t;
  // The size is the distance between the outermost points: x from 0 to 9 gives a width of 9, not
  // 10.
  w = r - l;
  h = b - t;
}

// ----- VPointArray -----------------------------------------------------------------------

VPointArray::VPointArray(size_t capacity) { reserve(capacity); }
VPointArray::~VPointArray() = default;

bool VPointArray::addGrowing(int32_t x, int32_t y) {
  try {
    // If memory runs out, push_back leaves the existing points intact.
    pts_.push_back({x, y});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
bool VPointArray::atPut(size_t i, int32_t x, int32_t y) {
  // Replaces existing points and does not extend the array; reserve alone is not enough, setCount
  // makes points to write to.
  if (i >= pts_.size()) return false;
  pts_[i] = {x, y};
  return true;
}
bool VPointArray::reserve(size_t n) {
  try {
    pts_.reserve(n);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
bool VPointArray::setCount(size_t n) {
  try {
    // Growing adds points at (0, 0), shrinking cuts off the tail.
    pts_.resize(n, POINT{0, 0});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
void VPointArray::reset() { pts_.clear(); }
bool VPointArray::copyFrom(const VObject* source) {
  auto* o = dynamic_cast<const VPointArray*>(source);
  if (!o) return false;
  pts_ = o->pts_;
  return true;
}
// The layout matches VPolygon's record: version, count, then x and y of the points in order.
void VPointArray::putTo(VArchiver& a) {
  a << kVersion << int32_t(pts_.size());
  for (const POINT& p : pts_) a << p.x << p.y;
}
void VPointArray::getFrom(VArchiver& a) {
  if (!readVersion(a, this)) return;
  int32_t n = 0;
  a >> n;
  if (a.failed() || n < 0 || n > (1 << 24)) {
    if (!a.failed()) error("bad point count");
    return;
  }
  std::vector<POINT> pts;
  for (int32_t i = 0; i < n && !a.failed(); ++i) {
    POINT p{};
    a >> p.x >> p.y;
    pts.push_back(p);
  }
  if (!a.failed()) pts_ = std::move(pts);
}
bool VPointArray::isEqual(const VObject* other) const {
  auto* o = dynamic_cast<const VPointArray*>(other);
  if (!o || o->pts_.size() != pts_.size()) return false;
  // Order counts: the same points in another sequence are not equal.
  for (size_t i = 0; i < pts_.size(); ++i)
    if (o->pts_[i].x != pts_[i].x || o->pts_[i].y != pts_[i].y) return false;
  return true;
}
