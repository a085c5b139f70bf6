// Device contexts: creation, state, saving and restoring, mapping, clipping
// and device capabilities.
#include <cstdlib>
#include <cstring>

#include "platform/wincore/gdi_impl.h"
#include "platform/wincore/gdi_qt.h"
#include "platform/wincore/printer_impl.h"
#include "platform/wincore/screen.h"

namespace platform::gdi {

namespace {

// Stands in for an unbounded area: far larger than a real surface, yet small enough that the
// width, 2^27, and ordinary origin shifts still fit in an int.
constexpr int kHuge = 1 << 26;
const QRect kEverywhere(-kHuge, -kHuge, 2 * kHuge, 2 * kHuge);

void initState(DcState& st) {
  st.pen = stockPen(BLACK_PEN);
  st.brush = stockBrush(WHITE_BRUSH);
  st.font = stockFont(SYSTEM_FONT);
}

// Emptiness is tested first because an empty region has a rectangle count of 0, which the second
// test would report as COMPLEXREGION.
int regionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The product is formed in 64 bits so that large coordinates do not overflow. With a positive den
// the result rounds to the nearest integer, halves away from zero: 5 * 96 / 254 is (480 + 127) /
// 254 = 2, and -5 gives -2. A zero den returns v unscaled instead of dividing.
int64_t scaleBy(int64_t v, int num, int den) {
  if (den == 0) return v;
  const int64_t p = v * num;
  const int64_t half = std::abs(den) / 2;
  return ((p < 0) != (den < 0)) ? (p - half) / den : (p + half) / den;
}

QSize screenSize() {
  const SIZE s = platform::screenSize();
  return QSize(s.cx, s.cy);
}

}  // namespace

// The environment is read once, at the first call, so a later change has no effect on the process.
// Text that atoi cannot read gives 0, which fails the range test like any value outside 48 to 960
// and ends as 96.
int screenDpi() {
  static const int dpi = [] {
    const char* env = std::getenv("ZEV_SCREEN_DPI");
    const int v = env ? std::atoi(env) : 0;
    return v >= 48 && v <= 960 ? v : 96;
  }();
  return dpi;
}

DC::~DC() { releaseBitmaps(); }

// A bitmap points back at the DC that holds it, and that pointer must not outlive the DC. Saved
// states are walked too, since one of them may hold a different bitmap than the current state. The
// comparison with `this` leaves alone a bitmap that now belongs to another DC.
void DC::releaseBitmaps() {
  if (st.bitmap && st.bitmap->selectedInto == this) st.bitmap->selectedInto = nullptr;
  for (auto& s : saved)
    if (s.bitmap && s.bitmap->selectedInto == this) s.bitmap->selectedInto = nullptr;
}

// Intersects surface bounds, system clip and application clip in device coordinates, and caches
// the result. Code that changes one of the three has to call clipChanged(), or drawing goes on
// with the old region. Null means no limit at all, which differs from a pointer to an empty
// region, where nothing is visible. The pointer refers to the cache, so don't keep it across a
// clip change.
const QRegion* DC::effectiveClip() {
  if (!clipValid_) {
    clipValid_ = true;
    const bool bounded = !size.isEmpty();
    clipNone_ = !bounded && !systemClip && !st.clip;
    if (!clipNone_) {
      QRegion r = bounded ? QRegion(QRect(QPoint(0, 0), size)) : QRegion(kEverywhere);
      if (systemClip) r &= *systemClip;
      if (st.clip) r &= *st.clip;
      clip_ = r;
    }
  }
  return clipNone_ ? nullptr : &clip_;
}

// Brings image, size and surface in line with the DC's kind and selected bitmap; call it after
// either the bitmap or the target image changes. The clip cache goes first because the size that
// bounds it may change here. Kinds other than Memory and Window keep their surface.
void DC::rebindSurface() {
  clipChanged();
  if (kind == Kind::Memory) {
    if (!st.bitmap || st.bitmap->stock) {
      // A private pixel: the shared default bitmap is never drawn on.
      if (scratch.isNull()) {
        scratch = QImage(1, 1, QImage::Format_RGB32);
        scratch.fill(0xFF000000);
      }
      image = &scratch;
    } else {
      image = &st.bitmap->image;
    }
    origin = {};
    // The selected bitmap decides the size, and through it the clip bounds: a memory DC that still
    // holds the stock bitmap is 1 by 1.
    size = image->size();
    // A restored state usually draws where it drew: the surface stays.
    if (!surface || !surface->drawsInto(image, origin)) surface = makeRasterSurface(image, origin);
  } else if (kind == Kind::Window) {
    if (!image) surface = nullptr;
    else if (!surface || !surface->drawsInto(image, origin)) surface = makeRasterSurface(image, origin);
  }
}

// Takes off the window origin, scales by viewport extent over window extent, then adds the
// viewport origin. In MM_LOENGLISH at 96 dpi with zero origins, the extents are 100 and (96, -96),
// so logical (50, 50) lands on (48, -48): y grows upwards.
QPoint DC::toDevice(QPoint p) const {
  if (st.mapMode == MM_TEXT) return p - st.windowOrg + st.viewportOrg;
  const int64_t x = scaleBy(int64_t(p.x()) - st.windowOrg.x(), st.viewportExt.width(), st.windowExt.width());
  const int64_t y = scaleBy(int64_t(p.y()) - st.windowOrg.y(), st.viewportExt.height(), st.windowExt.height());
  return QPoint(int(x + st.viewportOrg.x()), int(y + st.viewportOrg.y()));
}

// Runs the steps of toDevice backwards with the extents swapped. Rounding makes the round trip
// lossy: in MM_LOMETRIC at 96 dpi with zero origins, logical x 1 becomes device 0 and comes back
// as 0.
QPoint DC::toLogical(QPoint p) const {
  if (st.mapMode == MM_TEXT) return p - st.viewportOrg + st.windowOrg;
  const int64_t x = scaleBy(int64_t(p.x()) - st.viewportOrg.x(), st.windowExt.width(), st.viewportExt.width());
  const int64_t y = scaleBy(int64_t(p.y()) - st.viewportOrg.y(), st.windowExt.height(), st.viewportExt.height());
  return QPoint(int(x + st.windowOrg.x()), int(y + st.windowOrg.y()));
}

// A length, not a position: origins play no part and the sign of the scale is dropped. A small
// width can round to 0, so callers that need a visible result must set their own minimum.
int DC::widthToDevice(int w) const {
  if (identityScale()) return w;
  return int(std::abs(scaleBy(w, st.viewportExt.width(), st.windowExt.width())));
}

int DC::heightToDevice(int h) const {
  if (identityScale()) return h;
  return int(std::abs(scaleBy(h, st.viewportExt.height(), st.windowExt.height())));
}

Ink DC::penInk() const {
  Ink ink;
  // A missing pen counts as PS_NULL, and the colour 0 set below is then just a filler.
  ink.none = !st.pen || st.pen->style == PS_NULL;
  ink.color = st.pen ? st.pen->color : 0;
  ink.textColor = st.textColor;
  ink.bkColor = st.bkColor;
  ink.opaque = st.bkMode == OPAQUE;
  ink.origin = st.brushOrg;
  ink.rop2 = st.rop2;
  return ink;
}

// The brush is a parameter, so the caller may pass one other than the selected brush. Hatched and
// pattern brushes travel along as a shared reference, since a colour alone cannot describe them;
// the other styles are reduced to their colour.
Ink DC::brushInk(const std::shared_ptr<const Brush>& b) const {
  Ink ink;
  ink.none = !b || b->style == BS_NULL;
  if (b) {
    ink.color = b->color;
    if (b->style == BS_HATCHED || b->style == BS_PATTERN) ink.brush = b;
  }
  ink.textColor = st.textColor;
  ink.bkColor = st.bkColor;
  ink.opaque = st.bkMode == OPAQUE;
  ink.origin = st.brushOrg;
  ink.rop2 = st.rop2;
  return ink;
}

PenSpec DC::penSpec() const {
  PenSpec p;
  if (!st.pen) return p;
  p.style = st.pen->style;
  // Pen widths are logical, and at least one pixel is kept so that a pen of width 0, or one that
  // scales down to nothing, still draws.
  p.width = std::max(1, widthToDevice(st.pen->width));
  // Recorded before the style is replaced on the next line, otherwise the inside-frame property
  // would be lost.
  p.insideFrame = st.pen->style == PS_INSIDEFRAME;
  if (p.style == PS_INSIDEFRAME) p.style = PS_SOLID;
  // Wide pens draw solid whatever their style.
  if (p.width > 1 && p.style != PS_NULL) p.style = PS_SOLID;
  return p;
}

namespace {
// The look-ups below cast from Object to DC without a further check, so this test is what makes
// those casts valid. A null object fails it as well.
bool isDC(const Object* o) { return o && (o->type == OBJ_DC || o->type == OBJ_MEMDC || o->type == OBJ_METADC); }
}  // namespace

// Returns a counted reference, so the DC stays alive for the caller even if another thread deletes
// the handle meanwhile.
std::shared_ptr<DC> lookupDC(HDC hdc) {
  auto o = findObject(reinterpret_cast<uintptr_t>(hdc));
  if (!isDC(o.get())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<DC>(std::move(o));
}

// Like lookupDC but without taking a reference, which saves the count update. Use the pointer
// within the current call and don't store it.
DC* peekDC(HDC hdc) {
  const auto* o = peekObject(reinterpret_cast<uintptr_t>(hdc));
  if (!o || !isDC(o->get())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<DC*>(o->get());
}

// Compares by handle, and an empty slot never matches. Colours are masked to 24 bits because the
// setters store them that way. An invalid handle just gives false and, unlike peekDC, this
// function sets no last error itself. True says nothing about mapping, clip or selected bitmap.
bool dcStateIs(HDC hdc, HGDIOBJ pen, HGDIOBJ brush, HGDIOBJ font, COLORREF text, COLORREF bk, int bkMode, int rop2,
               UINT textAlign) {
  const auto* o = peekObject(reinterpret_cast<uintptr_t>(hdc));
  if (!o || !isDC(o->get())) return false;
  const DC& dc = static_cast<const DC&>(**o);
  if (dc.kind != DC::Kind::Window && dc.kind != DC::Kind::Memory) return false;
  const DcState& st = dc.st;
  auto holds = [](const auto& slot, HGDIOBJ h) { return slot && slot->handle == reinterpret_cast<uintptr_t>(h); };
  return holds(st.pen, pen) && holds(st.brush, brush) && holds(st.font, font) && st.textColor == (text & 0xFFFFFF) &&
         st.bkColor == (bk & 0xFFFFFF) && st.bkMode == bkMode && st.rop2 == rop2 && st.textAlign == textAlign;
}

HDC addDC(const std::shared_ptr<DC>& dc) {
  // Overwrites pen, brush and font with the stock ones, so a creator that wants others must set
  // them after addDC.
  initState(dc->st);
  addObject(dc);
  return handleOf<HDC>(dc);
}

// Builds a DC without a handle; addDC gives it one along with its stock objects. The image is held
// by plain pointer, so it must outlive the DC or be replaced through retarget.
std::shared_ptr<DC> makeImageDC(QImage* image, QPoint origin, QSize size, HWND window) {
  auto dc = std::make_shared<DC>(DC::Kind::Window);
  dc->image = image;
  dc->origin = origin;
  dc->window = window;
  // An empty size means the rest of the image from the origin on: a 100 by 80 image with origin
  // (30, 20) gives 70 by 60. The lower bound of 0 keeps an origin past the edge from producing a
  // negative size.
  if (image && size.isEmpty()) size = QSize(std::max(0, image->width() - origin.x()), std::max(0, image->height() - origin.y()));
  dc->size = size;
  dc->dpiX = dc->dpiY = screenDpi();
  dc->rebindSurface();
  return dc;
}

HDC createImageDC(QImage* image, QPoint origin, QSize size, HWND window) {
  if (!image || image->isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return addDC(makeImageDC(image, origin, size, window));
}

// The system clip lives outside DcState, so SaveDC, RestoreDC and the application's clip calls
// leave it in place; effectiveClip intersects it with theirs. Null removes it.
void setSystemClip(HDC hdc, const QRegion* region) {
  auto dc = lookupDC(hdc);
  if (!dc) return;
  if (region) {
    dc->systemClip = *region;
  } else {
    dc->systemClip.reset();
  }
  dc->clipChanged();
}

// Points an existing Window DC at another image while its handle, selected objects, mapping and
// clips stay. Other kinds are silently ignored; a memory DC draws into its bitmap instead.
void retarget(HDC hdc, QImage* image, QPoint origin, QSize size) {
  auto dc = lookupDC(hdc);
  if (!dc || dc->kind != DC::Kind::Window) return;
  dc->image = image;
  dc->origin = origin;
  if (image && size.isEmpty()) size = QSize(std::max(0, image->width() - origin.x()), std::max(0, image->height() - origin.y()));
  dc->size = size;
  dc->rebindSurface();
}

HWND windowOfDC(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->window : nullptr;
}

}  // namespace platform::gdi

using namespace platform::gdi;

// ----- Creation ------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
  int dpiX = screenDpi(), dpiY = screenDpi();
  if (hdc) {
    // Just the resolution is taken from the source; its objects, mapping and clip are not copied.
    auto src = lookupDC(hdc);
    if (!src) return nullptr;
    dpiX = src->dpiX;
    dpiY = src->dpiY;
  }
  auto dc = std::make_shared<DC>(DC::Kind::Memory);
  dc->dpiX = dpiX;
  dc->dpiY = dpiY;
  HDC h = addDC(dc);
  // The default bitmap is stock, so rebindSurface gives the DC its private pixel until a real
  // bitmap is selected.
  dc->st.bitmap = defaultBitmap();
  dc->rebindSurface();
  return h;
}

namespace {

// The device name counts only when no driver is given: (null, "display") is the display, while
// another driver name with device "DISPLAY" goes to the printer path.
bool isDisplay(LPCSTR driver, LPCSTR device) {
  auto eq = [](LPCSTR s) { return s && strcasecmp(s, "DISPLAY") == 0; };
  return eq(driver) || (!driver && eq(device));
}

// No image is attached, so the DC serves for queries. Its size is the screen's, which gives the
// clip functions a bounded area.
HDC makeInfoDC() {
  auto dc = std::make_shared<DC>(DC::Kind::Info);
  dc->size = screenSize();
  dc->dpiX = dc->dpiY = screenDpi();
  return addDC(dc);
}

}  // namespace

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode) {
  if (isDisplay(driver, device)) return makeInfoDC();
  return createPrinterDC(device, port, devMode, false);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode) {
  if (isDisplay(driver, device)) return makeInfoDC();
  return createPrinterDC(device, port, devMode, true);
}

BOOL DeleteDC(HDC hdc) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  // Comes before the teardown below, while the DC still has its surface, bitmaps and handle.
  if (dc->printer) abortPrinterJob(*dc);
  dc->surface.reset();
  // Now, not when the last holder lets go: another thread's recent
  // look-ups may keep the DC a while.
  dc->releaseBitmaps();
  // The local reference keeps the object alive until the function returns, so removing the handle
  // does not destroy it in the middle of the call.
  removeObject(dc->handle);
  return TRUE;
}

// ----- Device capabilities ------------------------------------------------------------------

int GetDeviceCaps(HDC hdc, int index) {
  DC* dc = peekDC(hdc);
  if (!dc) return 0;
  if (dc->printer) return printerCaps(*dc, index);
  const QSize screen = screenSize();
  const int dpi = dc->dpiX;
  // Depth depends on the bitmap only for memory DCs; everything else reports 32 bits. The screen
  // size above is used even for a memory DC, whatever its bitmap measures.
  const bool mono = dc->kind == DC::Kind::Memory && dc->st.bitmap && dc->st.bitmap->bitsPixel == 1;
  switch (index) {
    case DRIVERVERSION:
      return 0x400;
    case TECHNOLOGY:
      return dc->kind == DC::Kind::Meta ? DT_METAFILE : DT_RASDISPLAY;
    case HORZSIZE:
      // Pixels to millimetres in whole numbers, with 25.4 mm per inch written as 254 / 10: 1920
      // pixels at 96 dpi give 487680 / 960 = 508.
      return screen.width() * 254 / (dpi * 10);
    case VERTSIZE:
      return screen.height() * 254 / (dc->dpiY * 10);
    case HORZRES:
      return screen.width();
    case VERTRES:
      return screen.height();
    case BITSPIXEL:
      return mono ? 1 : 32;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return mono ? 2 : -1;
    case NUMFONTS:
      return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
      return dpi;
    case LOGPIXELSY:
      return dc->dpiY;
    default:
      return 0;
  }
}

// ----- Saving and restoring ---------------------------------------------------------------------

int SaveDC(HDC hdc) {
  DC* dc = peekDC(hdc);
  if (!dc) return 0;
  // Copies the whole state, including the clip and the references to the selected objects, so
  // those stay alive while saved. The level returned is the new depth, counted from 1, which
  // leaves 0 for failure.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // Negative levels count back from the newest: with three saved states, -1 gives 3 and -3 gives
  // 1. A level outside the stack is refused before anything changes.
  const int target = level < 0 ? count + level + 1 : level;
  if (level == 0 || target < 1 || target > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held here because the assignment below may drop the DC's own reference, and the back pointer
  // of the old bitmap still has to be cleared.
  auto oldBitmap = dc->st.bitmap;
  dc->st = dc->saved[static_cast<size_t>(target - 1)];
  // Drops the restored state together with those above it: restoring level 2 of 3 leaves one saved
  // state.
  dc->saved.resize(static_cast<size_t>(target - 1));
  if (dc->st.bitmap != oldBitmap) {
    if (oldBitmap && oldBitmap->selectedInto == dc.get()) oldBitmap->selectedInto = nullptr;
    // Stock bitmaps are shared between DCs, so they get no owner.
    if (dc->st.bitmap && !dc->st.bitmap->stock) dc->st.bitmap->selectedInto = dc.get();
  }
  dc->rebindSurface();
  dc->clipChanged();
  return TRUE;
}

// ----- Mapping -------------------------------------------------------------------------------------

namespace {

// Shrinks one viewport extent, keeping its sign: window 100 by 100 with viewport 200 by 50 has
// scales 2 and 0.5, so the viewport becomes 50 by 50. The shrunk value is stored, so order
// matters: a window extent set after the viewport extent works on the reduced viewport, not on the
// one first asked for.
void fixIsotropic(DC& dc) {
  DcState& st = dc.st;
  if (st.mapMode != MM_ISOTROPIC || st.windowExt.width() == 0 || st.windowExt.height() == 0) return;
  // Same scale on both axes: the viewport shrinks on the axis that would stretch more.
  const double sx = double(st.viewportExt.width()) / st.windowExt.width();
  const double sy = double(st.viewportExt.height()) / st.windowExt.height();
  const double ax = std::abs(sx), ay = std::abs(sy);
  if (ax > ay) {
    st.viewportExt.setWidth(int((sx < 0 ? -ay : ay) * st.windowExt.width()));
  } else if (ay > ax) {
    st.viewportExt.setHeight(int((sy < 0 ? -ax : ax) * st.windowExt.height()));
  }
}

// Shared frame for the simple accessors: f runs only for a valid DC, otherwise peekDC has set the
// error and FALSE goes back.
template <class F>
BOOL withDC(HDC hdc, F&& f) {
  DC* dc = peekDC(hdc);
  if (!dc) return FALSE;
  f(*dc);
  return TRUE;
}

}  // namespace

int SetMapMode(HDC hdc, int mode) {
  auto dc = lookupDC(hdc);
  if (!dc) return 0;
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DcState& st = dc->st;
  const int old = st.mapMode;
  st.mapMode = mode;
  int units = 0;  // logical units per inch
  switch (mode) {
    case MM_TEXT:
      st.windowExt = st.viewportExt = QSize(1, 1);
      break;
    case MM_LOMETRIC:
      units = 254;
      break;
    case MM_HIMETRIC:
      units = 2540;
      break;
    case MM_LOENGLISH:
      units = 100;
      break;
    case MM_HIENGLISH:
      units = 1000;
      break;
    case MM_TWIPS:
      units = 1440;
      break;
    // MM_ISOTROPIC and MM_ANISOTROPIC start from the extents of the previous mode, until the
    // program sets its own. No mode change touches the origins.
    default:
      break;
  }
  if (units) {
    st.windowExt = QSize(units, units);
    // The negative y extent makes logical y grow upwards in the metric, English and twips modes.
    st.viewportExt = QSize(dc->dpiX, -dc->dpiY);
  }
  fixIsotropic(*dc);
  return old;
}

int GetMapMode(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.mapMode : 0;
}

// This origin is in device units, as toDevice adds it after scaling. Clips are stored in device
// coordinates, so moving an origin or changing the scale neither moves them nor makes the cached
// clip stale.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return withDC(hdc, [&](DC& dc) {
    if (old) *old = {dc.st.viewportOrg.x(), dc.st.viewportOrg.y()};
    dc.st.viewportOrg = QPoint(x, y);
  });
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) {
  return withDC(hdc, [&](DC& dc) {
    if (org) *org = {dc.st.viewportOrg.x(), dc.st.viewportOrg.y()};
  });
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return withDC(hdc, [&](DC& dc) {
    if (old) *old = {dc.st.viewportOrg.x(), dc.st.viewportOrg.y()};
    dc.st.viewportOrg += QPoint(dx, dy);
  });
}

// This origin is in logical units, taken off before scaling: in MM_TEXT a window origin of (10, 0)
// puts logical (10, 0) at device (0, 0) when the viewport origin is zero.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return withDC(hdc, [&](DC& dc) {
    if (old) *old = {dc.st.windowOrg.x(), dc.st.windowOrg.y()};
    dc.st.windowOrg = QPoint(x, y);
  });
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT org) {
  return withDC(hdc, [&](DC& dc) {
    if (org) *org = {dc.st.windowOrg.x(), dc.st.windowOrg.y()};
  });
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return withDC(hdc, [&](DC& dc) {
    if (old) *old = {dc.st.windowOrg.x(), dc.st.windowOrg.y()};
    dc.st.windowOrg += QPoint(dx, dy);
  });
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = {dc->st.viewportExt.width(), dc->st.viewportExt.height()};
  // The test relies on MM_ISOTROPIC and MM_ANISOTROPIC being the highest mode numbers. In the
  // fixed modes the call succeeds without effect, even for zero extents, and still reports the
  // current ones through old.
  if (dc->st.mapMode < MM_ISOTROPIC) return TRUE;  // fixed by the mapping mode
  // Zero is refused because toLogical divides by the viewport extent. At this point old has
  // already been filled in.
  if (x == 0 || y == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->st.viewportExt = QSize(x, y);
  fixIsotropic(*dc);
  return TRUE;
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE ext) {
  return withDC(hdc, [&](DC& dc) {
    if (ext) *ext = {dc.st.viewportExt.width(), dc.st.viewportExt.height()};
  });
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = {dc->st.windowExt.width(), dc->st.windowExt.height()};
  if (dc->st.mapMode < MM_ISOTROPIC) return TRUE;
  // The window extent is the divisor in toDevice and fixIsotropic, so it may not become zero
  // either.
  if (x == 0 || y == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->st.windowExt = QSize(x, y);
  fixIsotropic(*dc);
  return TRUE;
}

BOOL GetWindowExtEx(HDC hdc, LPSIZE ext) {
  return withDC(hdc, [&](DC& dc) {
    if (ext) *ext = {dc.st.windowExt.width(), dc.st.windowExt.height()};
  });
}

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  // Bad arguments fail without setting a last error, whereas a count of 0 succeeds for a valid DC.
  // Points are converted in place.
  if (!points || count < 0) return FALSE;
  return withDC(hdc, [&](DC& dc) {
    for (int i = 0; i < count; ++i) {
      const QPoint p = dc.toDevice(points[i].x, points[i].y);
      points[i] = {p.x(), p.y()};
    }
  });
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  if (!points || count < 0) return FALSE;
  return withDC(hdc, [&](DC& dc) {
    for (int i = 0; i < count; ++i) {
      const QPoint p = dc.toLogical(QPoint(points[i].x, points[i].y));
      points[i] = {p.x(), p.y()};
    }
  });
}

// ----- Attributes ----------------------------------------------------------------------------------

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DC* dc = peekDC(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF old = dc->st.textColor;
  // Dropping the top byte keeps a stored colour from ever equaling CLR_INVALID, the failure
  // result.
  dc->st.textColor = c & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DC* dc = peekDC(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF old = dc->st.bkColor;
  dc->st.bkColor = c & 0xFFFFFF;
  return old;
}

COLORREF GetBkColor(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
  auto dc = lookupDC(hdc);
  if (!dc) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}

UINT SetTextAlign(HDC hdc, UINT align) {
  DC* dc = peekDC(hdc);
  if (!dc) return GDI_ERROR;
  const UINT old = dc->st.textAlign;
  dc->st.textAlign = align;
  return old;
}

UINT GetTextAlign(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.textAlign : GDI_ERROR;
}

int SetROP2(HDC hdc, int rop) {
  DC* dc = peekDC(hdc);
  if (!dc) return 0;
  // The codes from R2_BLACK to R2_WHITE are contiguous and start above 0, so 0 can report failure
  // without being mistaken for an old mode.
  if (rop < R2_BLACK || rop > R2_WHITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int old = dc->st.rop2;
  dc->st.rop2 = rop;
  return old;
}

int GetROP2(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.rop2 : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
  auto dc = lookupDC(hdc);
  if (!dc) return 0;
  if (mode != ALTERNATE && mode != WINDING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int old = dc->st.polyFill;
  dc->st.polyFill = mode;
  return old;
}

int GetPolyFillMode(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.polyFill : 0;
}

int SetStretchBltMode(HDC hdc, int mode) {
  auto dc = lookupDC(hdc);
  if (!dc) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}

int GetStretchBltMode(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.stretchMode : 0;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
  auto dc = lookupDC(hdc);
  // Zero and negative spacing are legitimate old values, so failure needs a number no real spacing
  // would use.
  if (!dc) return static_cast<int>(0x80000000);
  const int old = dc->st.charExtra;
  dc->st.charExtra = extra;
  return old;
}

int GetTextCharacterExtra(HDC hdc) {
  auto dc = lookupDC(hdc);
  return dc ? dc->st.charExtra : static_cast<int>(0x80000000);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return withDC(hdc, [&](DC& dc) {
    if (old) *old = {dc.st.brushOrg.x(), dc.st.brushOrg.y()};
    // Stored as given, without mapping; penInk and brushInk copy it into the inks built from then
    // on.
    dc.st.brushOrg = QPoint(x, y);
  });
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT org) {
  return withDC(hdc, [&](DC& dc) {
    if (org) *org = {dc.st.brushOrg.x(), dc.st.brushOrg.y()};
  });
}

// ----- Clipping ---------------------------------------------------------------------------------------

namespace {

// The starting region for combining when the application has set no clip. The system clip is left
// out on purpose of the result: effectiveClip applies it separately, so a later change to it is
// not frozen into the application's clip.
QRegion wholeSurface(const DC& dc) {
  return dc.size.isEmpty() ? QRegion(kEverywhere) : QRegion(QRect(QPoint(0, 0), dc.size));
}

// Reports what is really visible, system clip included, not just the region that was selected.
// Having no limit counts as one simple rectangle.
int clipResult(DC& dc) {
  const QRegion* r = dc.effectiveClip();
  return r ? regionKind(*r) : SIMPLEREGION;
}

// The corners are sorted because a negative scale swaps them. QRect includes its right and bottom
// edge, hence the -1: 10 to 20 becomes 10 to 19, still 10 wide, and 10 to 10 becomes empty.
QRect deviceRect(const DC& dc, int l, int t, int r, int b) {
  const QPoint a = dc.toDevice(l, t), c = dc.toDevice(r, b);
  return QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
               QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1));
}

}  // namespace

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  auto dc = lookupDC(hdc);
  if (!dc) return ERROR;
  if (!region) {
    // A null region means "remove the clip", which makes sense only for RGN_COPY; the other modes
    // need something to combine with.
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    dc->st.clip.reset();
    dc->clipChanged();
    return clipResult(*dc);
  }
  // The region is taken as device coordinates, without mapping, and copied by value, so later
  // changes to the caller's region do not reach the DC.
  auto rgn = lookup<Region>(region, OBJ_REGION);
  if (!rgn) return ERROR;
  const QRegion current = dc->st.clip ? *dc->st.clip : wholeSurface(*dc);
  QRegion r;
  switch (mode) {
    case RGN_COPY:
      r = rgn->rgn;
      break;
    case RGN_AND:
      r = current & rgn->rgn;
      break;
    case RGN_OR:
      r = current | rgn->rgn;
      break;
    case RGN_XOR:
      r = current ^ rgn->rgn;
      break;
    case RGN_DIFF:
      r = current - rgn->rgn;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
  }
  // Written only once the mode has proved valid, so a failed call leaves the old clip in force.
  dc->st.clip = r;
  dc->clipChanged();
  return clipResult(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = lookupDC(hdc);
  if (!dc) return ERROR;
  const QRegion current = dc->st.clip ? *dc->st.clip : wholeSurface(*dc);
  // The rectangle is logical and converted with the mapping of this moment; a later mapping change
  // does not move the clip.
  dc->st.clip = current & QRegion(deviceRect(*dc, left, top, right, bottom));
  dc->clipChanged();
  return clipResult(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = lookupDC(hdc);
  if (!dc) return ERROR;
  const QRegion current = dc->st.clip ? *dc->st.clip : wholeSurface(*dc);
  // Cutting a hole out of the middle of a rectangle leaves several pieces, so the result can turn
  // from SIMPLEREGION into COMPLEXREGION.
  dc->st.clip = current - QRegion(deviceRect(*dc, left, top, right, bottom));
  dc->clipChanged();
  return clipResult(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  auto dc = lookupDC(hdc);
  if (!dc) return ERROR;
  if (dc->st.clip) {
    // widthToDevice returns a magnitude, so the direction is put back outside it: in MM_LOENGLISH
    // at 96 dpi a dx of -50 becomes -48. Without an application clip there is nothing to move.
    const int sx = dx < 0 ? -dc->widthToDevice(-dx) : dc->widthToDevice(dx);
    const int sy = dy < 0 ? -dc->heightToDevice(-dy) : dc->heightToDevice(dy);
    dc->st.clip->translate(sx, sy);
    dc->clipChanged();
  }
  return clipResult(*dc);
}

int GetClipBox(HDC hdc, LPRECT box) {
  auto dc = lookupDC(hdc);
  if (!dc || !box) return ERROR;
  const QRegion* r = dc->effectiveClip();
  const QRect b = r ? r->boundingRect() : kEverywhere;
  if (b.isEmpty()) {
    *box = {0, 0, 0, 0};
    return NULLREGION;
  }
  // Adding 1 turns Qt's inclusive corner back into the exclusive right and bottom of a RECT. The
  // corners are sorted again below, since going back to logical units can swap them.
  const QPoint a = dc->toLogical(b.topLeft()), c = dc->toLogical(b.bottomRight() + QPoint(1, 1));
  *box = {std::min(a.x(), c.x()), std::min(a.y(), c.y()), std::max(a.x(), c.x()), std::max(a.y(), c.y())};
  return r ? regionKind(*r) : SIMPLEREGION;
}

// Hands out the application's clip alone, in device coordinates, unlike GetClipBox, which includes
// surface and system clip and answers in logical units. With no clip set the result is 0 and the
// caller's region stays untouched.
int GetClipRgn(HDC hdc, HRGN region) {
  auto dc = lookupDC(hdc);
  auto rgn = lookup<Region>(region, OBJ_REGION);
  if (!dc || !rgn) return -1;
  if (!dc->st.clip) return 0;
  rgn->rgn = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  auto dc = lookupDC(hdc);
  if (!dc) return FALSE;
  const QRegion* r = dc->effectiveClip();
  return !r || r->contains(dc->toDevice(x, y));
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  auto dc = lookupDC(hdc);
  if (!dc || !rect) return FALSE;
  const QRegion* r = dc->effectiveClip();
  const QRect d = deviceRect(*dc, rect->left, rect->top, rect->right, rect->bottom);
  // An empty rectangle is invisible even where nothing limits drawing. One with swapped edges
  // still works, because deviceRect sorts them.
  return !d.isEmpty() && (!r || r->intersects(d));
}
