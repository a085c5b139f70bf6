// The class library's drawing port on the drawing layer.
#include "platform/wincore/vport.h"

#include <cstring>

#include "platform/wincore/gdi.h"
#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/dialog.h"

// Draws lines, text and regions through one device context, which a port either borrows from its
// display in open() or is lent by useMetaFile(). The state is saved on entry and restored in
// close(), so nothing set in between outlasts the port's use of the DC. Pen, brush, font and rule
// are merely remembered when set; prepare() carries them into the DC at the next drawing call.
// Measuring calls open a closed port for their own duration, while drawing calls fail on it.
VCL_REGISTER(VPort, VObject);

VPort::VPort() = default;

VPort::VPort(VDisplay* display) : display_(display) {}

// close() returns at once on a port that isn't open, so a clip set before any opening is still
// held here and has to be deleted separately.
VPort::~VPort() {
  close();
  if (clip_) DeleteObject(clip_);
}


void VPort::bind(VDisplay* display) {
  // Must come before the new display is stored, because close() gives the DC back through
  // display_.
  if (display != display_) close();
  display_ = display;
}

bool VPort::openOn(VDisplay* display) {
  bind(display);
  return open();
}

bool VPort::open() {
  if (dc_) return true;
  if (!display_) return false;
  HDC dc = display_->getHndl();
  if (!dc) return false;
  dc_ = dc;
  fromDisplay_ = true;
  // Saved before applyClip() and any tool selection, so that restoring undoes them all.
  saved_ = SaveDC(dc_);
  if (GetObjectType(reinterpret_cast<HGDIOBJ>(dc_)) == OBJ_MEMDC) {
    kind_ = kBitmap;
  } else {
    const int tech = GetDeviceCaps(dc_, TECHNOLOGY);
    // A technology that is neither printer nor metafile counts as a window.
    kind_ = tech == DT_RASPRINTER ? kPrinter : tech == DT_METAFILE ? kMetaFile : kWindow;
  }
  applyClip();
  return true;
}

bool VPort::useMetaFile(HDC metaDc, const VRectangle* rect) {
  if (!metaDc) return false;
  close();
  dc_ = metaDc;
  fromDisplay_ = false;
  kind_ = kMetaFile;
  saved_ = SaveDC(dc_);
  if (rect) {
    // The rectangle is in logical coordinates but clip regions work in device units, so it is
    // shifted by where the logical origin lands. Only the offset is applied, no scaling.
    base_ = rect->makeRgn();
    POINT o{0, 0};
    LPtoDP(dc_, &o, 1);
    OffsetRgn(base_, o.x, o.y);
  }
  applyClip();
  return true;
}

void VPort::close() {
  if (!dc_) return;
  // Restoring comes before the DC is given back: it deselects the port's tools and clip while the
  // handle is still ours. SaveDC answers 0 on failure, and then there is no level to restore.
  if (saved_ > 0) RestoreDC(dc_, saved_);
  saved_ = 0;
  if (fromDisplay_ && display_) display_->ungetHndl();
  dc_ = nullptr;
  fromDisplay_ = false;
  // A clip lasts while the port is open.
  if (clip_) DeleteObject(clip_);
  clip_ = nullptr;
  if (base_) DeleteObject(base_);
  base_ = nullptr;
}

int32_t VPort::dpiY() const { return dc_ ? GetDeviceCaps(dc_, LOGPIXELSY) : 96; }

int32_t VPort::pixelsPerInch(int32_t* y) const {
  if (y) *y = dc_ ? GetDeviceCaps(dc_, LOGPIXELSY) : 0;
  return dc_ ? GetDeviceCaps(dc_, LOGPIXELSX) : 0;
}

// Stores the pointer only, so the pen must outlive its use here; the DC sees it at the next
// prepare().
VPen* VPort::usePen(VPen* pen) {
  VPen* old = pen_;
  pen_ = pen;
  return old;
}

VBrush* VPort::useBrush(VBrush* brush) {
  VBrush* old = brush_;
  brush_ = brush;
  return old;
}

VFont* VPort::useFont(VFont* font) {
  VFont* old = font_;
  font_ = font;
  return old;
}

int32_t VPort::rule(int32_t r) {
  const int32_t old = rule_;
  // A refused value still answers the current rule, so the result alone doesn't tell whether r was
  // taken.
  if (r >= R2_BLACK && r <= R2_WHITE) rule_ = r;
  return old;
}

bool VPort::enableBkColor(bool on) {
  const bool old = bkOn_;
  bkOn_ = on;
  return old;
}

// The tools' current descriptions into the DC.
bool VPort::prepare() {
  if (!dc_) return false;
  VPen* pen = pen_ ? pen_ : &defaultPen_;
  VBrush* brush = brush_ ? brush_ : &defaultBrush_;
  VFont* font = font_ ? font_ : &defaultFont_;
  HPEN penHandle = pen->getHndl();
  HBRUSH brushHandle = brush->getHndl();
  // The font is realised at the DC's vertical resolution, so one VFont gives different handles on
  // screen and printer.
  HFONT fontHandle = font->getHndl(dpiY());
  const int mode = bkOn_ ? OPAQUE : TRANSPARENT;
  // TA_NOUPDATECP keeps text output from moving the current position, so a moveTo() still holds
  // for a lineTo() after text.
  const UINT align = TA_TOP | TA_LEFT | TA_NOUPDATECP;
  // Every drawing call comes here: most find the DC as the last one left it.
  if (platform::gdi::dcStateIs(dc_, reinterpret_cast<HGDIOBJ>(penHandle), reinterpret_cast<HGDIOBJ>(brushHandle),
                               reinterpret_cast<HGDIOBJ>(fontHandle), pen->color(), brush->background(), mode, rule_,
                               align))
    return true;
  SelectObject(dc_, penHandle);
  SelectObject(dc_, brushHandle);
  SelectObject(dc_, fontHandle);
  SetTextColor(dc_, pen->color());
  SetBkColor(dc_, brush->background());
  SetBkMode(dc_, mode);
  SetROP2(dc_, rule_);
  SetTextAlign(dc_, align);
  return true;
}

void VPort::applyClip() {
  if (!dc_) return;
  if (!clip_) {
    // With base_ null too, this removes the clip altogether.
    SelectClipRgn(dc_, base_);
    return;
  }
  // Regions are given in the port's coordinates; the DC clips in device units.
  HRGN dev = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(dev, clip_, nullptr, RGN_COPY);
  POINT o{0, 0};
  LPtoDP(dc_, &o, 1);
  // With the logical origin at device (10, 20), a clip spanning x 0 to 50 becomes 10 to 60. The
  // shift is made on a copy, so clip_ stays in port coordinates and can be applied again.
  OffsetRgn(dev, o.x, o.y);
  if (base_) CombineRgn(dev, dev, base_, RGN_AND);
  SelectClipRgn(dc_, dev);
  // SelectClipRgn works on a copy of the region, so ours can go.
  DeleteObject(dev);
}

// On a closed port the region is just kept, and open() applies it.
bool VPort::clipRegion(const VRegion* region) {
  if (clip_) DeleteObject(clip_);
  clip_ = region ? region->makeRgn() : nullptr;
  applyClip();
  return !region || clip_;
}

bool VPort::textSize(const char* text, int32_t* w, int32_t* h) {
  const bool wasOpen = isOpen();
  if (!wasOpen && !open()) return false;
  SIZE s{0, 0};
  const bool ok = prepare() && GetTextExtentPoint32(dc_, text ? text : "", text ? int(std::strlen(text)) : 0, &s);
  if (w) *w = s.cx;
  if (h) *h = s.cy;
  if (!wasOpen) close();
  return ok;
}

bool VPort::wrtText(const char* text, int32_t x, int32_t y) {
  if (!prepare()) return false;
  return TextOut(dc_, x, y, text ? text : "", text ? int(std::strlen(text)) : 0);
}

int32_t VPort::wrtText(const char* text, VRectangle* rect, uint32_t flags) {
  if (!rect || !prepare()) return 0;
  RECT r = rect->toRect();
  const int h = DrawText(dc_, text ? text : "", -1, &r, flags);
  // Without DT_CALCRECT the caller's rectangle is left as it was.
  if (flags & DT_CALCRECT) rect->fromRect(r);
  return h;
}

int32_t VPort::wrtTabbedText(const char* text, int32_t x, int32_t y, int32_t stopCount, const int32_t* stops,
                             int32_t origin, int32_t count) {
  if (!text || !prepare()) return 0;
  const int n = count < 0 ? int(std::strlen(text)) : count;
  return TabbedTextOut(dc_, x, y, text, n, stops ? stopCount : 0, stops, origin);
}

// opened_ is true only if this object did the opening, so a question asked while drawing leaves
// the port open.
class VPort::Asking {
 public:
  explicit Asking(VPort& port) : port_(port), opened_(!port.isOpen() && port.open()) {}
  ~Asking() {
    if (opened_) port_.close();
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;
  bool ready() { return port_.prepare(); }

 private:
  VPort& port_;
  bool opened_;
};

int32_t VPort::tabbedTextWidth(const char* text, int32_t stopCount, const int32_t* stops, int32_t count) {
  Asking asking(*this);
  if (!text || !asking.ready()) return 0;
  const int n = count < 0 ? int(std::strlen(text)) : count;
  return LOWORD(GetTabbedTextExtent(dc_, text, n, stops ? stopCount : 0, stops));
}

bool VPort::textMetrics(TEXTMETRIC* metrics) {
  Asking asking(*this);
  return metrics && asking.ready() && GetTextMetrics(dc_, metrics);
}

int32_t VPort::lineSpacing() {
  TEXTMETRIC tm{};
  return textMetrics(&tm) ? tm.tmHeight + tm.tmExternalLeading : 0;
}

int32_t VPort::avgCharWidth() {
  TEXTMETRIC tm{};
  return textMetrics(&tm) ? tm.tmAveCharWidth : 0;
}

uint32_t VPort::dialogBaseUnits() {
  Asking asking(*this);
  if (!asking.ready()) return 0;
  const SIZE base = platform::dialogBaseUnitsOn(dc_);
  // Width 6 and height 13 give 13 * 65536 + 6 = 851974.
  return MAKELONG(static_cast<WORD>(base.cx), static_cast<WORD>(base.cy));
}

// Needs no prepare(), as the position doesn't depend on the tools.
bool VPort::moveTo(int32_t x, int32_t y) { return dc_ && MoveToEx(dc_, x, y, nullptr); }

bool VPort::lineTo(int32_t x, int32_t y) { return prepare() && LineTo(dc_, x, y); }

bool VPort::drawLines(const VPointArray* points) {
  if (!prepare()) return false;
  if (!points || points->count() < 2) return true;
  return Polyline(dc_, points->points(), int(points->count()));
}

bool VPort::drawArc(const VRectangle& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return prepare() && Arc(dc_, box.left(), box.top(), box.right(), box.bottom(), x1, y1, x2, y2);
}

bool VPort::fillRegion(const VRegion* region) {
  if (!region || !prepare()) return false;
  // Has to follow prepare(), which would select the port's own pen again; the next drawing call
  // brings that pen back the same way.
  SelectObject(dc_, GetStockObject(NULL_PEN));
  return region->drawOn(dc_, true);
}

bool VPort::frameRegion(const VRegion* region) {
  if (!region || !prepare()) return false;
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  return region->drawOn(dc_, false);
}

bool VPort::drawRegion(const VRegion* region) { return region && prepare() && region->drawOn(dc_, false); }

bool VPort::invertRegion(const VRegion* region) {
  if (!region || !prepare()) return false;
  HRGN r = region->makeRgn();
  const bool ok = r && InvertRgn(dc_, r);
  if (r) DeleteObject(r);
  return ok;
}
