#pragma once
#include <climits>
// Inside the drawing layer: the objects behind the handles, the device
// context with its state, and the surfaces that primitives land on (a
// raster image, a QPainter page, a recording). Internal to platform/wincore.
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <vector>

#include "platform/wincore/gdi.h"

class QPainter;

namespace platform::gdi {

// One T per thread, made on first use and reached with one load. A thread's
// T goes when the thread ends, after its C++ thread-locals (their
// destructors may still draw); the main thread's stays to the end of the
// process, so static destructors may still use it.
template <class T>
class PerThread {
 public:
  static T& get() {
    if (T* p = mine_) return *p;
    return make();
  }

 private:
  [[gnu::noinline]] static T& make() {
    T* p = new T;
    pthread_setspecific(key(), p);
    mine_ = p;
    return *p;
  }
  static pthread_key_t key() {
    static const pthread_key_t k = [] {
      pthread_key_t made;
      pthread_key_create(&made, [](void* p) {
        mine_ = nullptr;
        delete static_cast<T*>(p);
      });
      return made;
    }();
    return k;
  }
  [[gnu::tls_model("initial-exec")]] static inline thread_local T* mine_ = nullptr;
};

// ----- Objects behind handles ----------------------------------------------------

struct Object {
  explicit Object(int t) : type(t) {}
  virtual ~Object() = default;
  const int type;  // OBJ_*
  uintptr_t handle = 0;
  bool stock = false;
  // Out of the table: its handle answers nothing from now on, also from the
  // threads' recent look-ups that still hold the object.
  std::atomic<bool> removed{false};
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 0;  // logical units; 0 and 1 are one device pixel
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  QImage pattern;  // RGB32; for a monochrome pattern black = 0 bits, white = 1 bits
  bool monoPattern = false;
  HBITMAP patternHandle = nullptr;  // as GetObject reports it
};

// A font realised at one device height: what measuring and drawing need.
struct Realized {
  QFont font;
  QRawFont raw;
  int ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0, aveWidth = 0, maxWidth = 0;
  bool fixedPitch = false;
  std::array<int, 256> latin{};  // advances of U+0000 .. U+00FF
  int advance(QChar c) const;
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONT lf{};
  QString family;  // the installed face it realises as
  // Realisations by device height, made once and kept while the font
  // lives. Read without a lock: a slot is filled (under cacheMutex) before
  // `heights` counts it and never changes after. Beyond kHeights the shared
  // cache answers.
  static constexpr int kHeights = 16;
  mutable std::mutex cacheMutex;
  mutable std::array<std::pair<int, std::shared_ptr<const Realized>>, kHeights> cache;
  mutable std::atomic<int> heights{0};
};

struct DC;
struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  QImage image;  // Format_RGB32 always; a monochrome bitmap holds only black and white
  int bitsPixel = 32;
  DC* selectedInto = nullptr;
  std::vector<uint32_t> dibStore;  // owned pixels of a DIB section
  bool dibSection = false;
};

struct Region : Object {
  Region() : Object(OBJ_REGION) {}
  QRegion rgn;
};

// One drawing step, as the recording surface keeps it.
struct MetaOp;
struct MetaFile : Object {
  MetaFile() : Object(OBJ_METAFILE) {}
  std::vector<std::shared_ptr<const MetaOp>> ops;
  QRect bounds;
  std::string file;  // written as SVG when the recording closes
};

// The handle table. Handles are ids, never reused; lookups check the kind.
// Each thread answers its recent look-ups itself, without the table's lock.
uintptr_t addObject(std::shared_ptr<Object> o);
std::shared_ptr<Object> findObject(uintptr_t h);
bool removeObject(uintptr_t h);
// The object of a handle as the calling thread's recent look-ups hold it
// (null: none). It stays valid, even if another thread deletes the handle,
// while this thread makes fewer than kRecentObjects other look-ups: for the
// length of one drawing call that calls no code of the caller's.
constexpr int kRecentObjects = 4;
[[gnu::visibility("hidden")]] const std::shared_ptr<Object>* peekObject(uintptr_t h);

template <class T>
std::shared_ptr<T> lookup(const void* h, int type) {
  auto o = findObject(reinterpret_cast<uintptr_t>(h));
  if (!o || o->type != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(std::move(o));
}
template <class H, class T>
H handleOf(const std::shared_ptr<T>& o) {
  return reinterpret_cast<H>(o ? o->handle : 0);
}

std::shared_ptr<Pen> stockPen(int index);
std::shared_ptr<Brush> stockBrush(int index);
std::shared_ptr<Font> stockFont(int index);
std::shared_ptr<Bitmap> defaultBitmap();  // the 1 x 1 monochrome bitmap of new memory DCs
std::shared_ptr<Font> makeFont(const LOGFONT& lf);

// ----- What primitives are drawn with ------------------------------------------------

// Pixels in the 0x00RRGGBB order of Format_RGB32, from a Windows colour.
inline uint32_t toPixel(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF fromPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// A source of pixels: a colour, or a brush laid out from the brush origin.
struct Ink {
  bool none = false;  // nothing is drawn (null pen, hollow brush)
  COLORREF color = 0;
  std::shared_ptr<const Brush> brush;  // hatched and pattern brushes; null for a colour
  COLORREF textColor = 0;  // monochrome patterns: 0 bits
  COLORREF bkColor = 0xFFFFFF;  // monochrome patterns: 1 bits; hatch and dash gaps
  bool opaque = true;  // hatch gaps and dash gaps take bkColor
  QPoint origin;  // brush origin, device units
  int rop2 = R2_COPYPEN;
};

struct PenSpec {
  int style = PS_SOLID;
  int width = 1;  // device pixels, at least 1
  bool insideFrame = false;
};

// A closed figure of the drawing calls, in device units (right and bottom
// exclusive as in the calls).
struct Shape {
  enum Kind { Rect, RoundRect, Ellipse, Arc, Pie, Chord, Polygon } kind = Rect;
  QRect box;  // the bounding box of Rect, RoundRect, Ellipse and the arcs
  QSize corner;  // RoundRect
  QPoint start, end;  // the radial points of the arcs
  std::vector<std::vector<QPoint>> polygons;
  bool winding = false;
};

struct TextRun {
  QPoint origin;  // the left end of the baseline
  QString text;
  std::vector<int> advances;  // device pixels per character
  QFont font;
  QRawFont raw;  // the font's glyphs (invalid: made from font)
  COLORREF color = 0;
  double angle = 0;  // degrees counter-clockwise
};

// ----- Surfaces -------------------------------------------------------------------------

// Where primitives land, in device units. `clip` is the device clip (null
// for none beyond the surface).
class Surface {
 public:
  virtual ~Surface() = default;
  virtual bool raster() const { return false; }
  // Whether it draws into `image` at `origin` as a new one would.
  virtual bool drawsInto(const QImage*, QPoint) const { return false; }
  // Lines through the points; closed joins the last to the first.
  virtual void polyline(const std::vector<QPoint>& pts, bool closed, const PenSpec& pen, const Ink& ink,
                        const QRegion* clip) = 0;
  // A figure: its outline with the pen (pen.style PS_NULL: none), its inside
  // with the brush (brush.none: hollow).
  virtual void shape(const Shape& s, const PenSpec& pen, const Ink& penInk, const Ink& brush, const QRegion* clip) = 0;
  virtual void fillArea(const QRegion& area, const Ink& ink, const QRegion* clip) = 0;
  virtual void text(const TextRun& run, const QRegion* clip) = 0;
  // dst gets src scaled to dst.size(), combined by the ternary rop; pattern
  // is the brush for the operations that use one.
  virtual void blit(const QRect& dst, const QImage& src, DWORD rop, const Ink& pattern, const QRegion* clip) = 0;
  virtual bool setPixel(QPoint p, COLORREF c, const QRegion* clip) = 0;
  virtual COLORREF pixel(QPoint) const { return CLR_INVALID; }
  // The pixels under dst as RGB32 (raster only).
  virtual QImage grab(const QRect&) const { return {}; }
};

// The pixels of an ellipse (or a rounded rectangle with corner ellipses of
// `corner`) over box: pixel centres inside, symmetric on both axes.
QRegion convexRegion(bool ellipse, const QRect& box, QSize corner);
// Whether one rectangle of the region holds r whole (so r lies inside the
// region): a check without region arithmetic; false may still be inside.
inline bool insideOneRect(const QRegion& region, const QRect& r) {
  if (r.isEmpty() || !region.boundingRect().contains(r)) return false;
  for (const QRect& c : region)
    if (c.contains(r)) return true;
  return false;
}

// Draws a text run at the painter's (0, 0) baseline origin.
// from/to: the part along the baseline, in pixels from the run's origin,
// that is to be drawn (the glyphs well outside it are left out).
void drawRun(QPainter& p, const TextRun& run, int from = INT_MIN, int to = INT_MAX);
// Whether raster surfaces ink level text from per-glyph masks (else every
// run goes through the painter); answers the previous setting.
bool setGlyphMasks(bool on);

std::unique_ptr<Surface> makeRasterSurface(QImage* image, QPoint origin);
std::unique_ptr<Surface> makePainterSurface(QPainter* painter);
// Records onto mf; dc is the recording DC, whose state and note go with
// each step.
std::unique_ptr<Surface> makeRecordingSurface(MetaFile* mf, const DC* dc);
// Replays a picture onto a surface, moved by offset, inside clip.
void playOps(const MetaFile& mf, Surface& target, QPoint offset, const QRegion* clip);

// ----- Device contexts ---------------------------------------------------------------------

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Bitmap> bitmap;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int rop2 = R2_COPYPEN;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int charExtra = 0;
  QPoint brushOrg;
  QPoint pos;  // current position, logical
  int mapMode = MM_TEXT;
  QPoint viewportOrg, windowOrg;
  QSize viewportExt{1, 1}, windowExt{1, 1};
  std::optional<QRegion> clip;  // device units
};

class PrinterJob;

// What a drawing call tells a recording about the primitives it makes,
// beyond the primitives themselves (metafileOps lists it).
struct StepNote {
  bool frame = false;  // fills that are a frame
  bool inRect = false;  // text laid out in a rectangle (DrawText)
  QRect rect;  // that rectangle, or ExtTextOut's (device)
  UINT flags = 0;
  std::optional<QString> text;  // the text as asked (tabs kept)
  std::vector<int> tabStops;
  int tabOrigin = 0;
};

struct DC : Object {
  enum class Kind { Window, Memory, Info, Printer, Meta };
  explicit DC(Kind k) : Object(k == Kind::Memory ? OBJ_MEMDC : k == Kind::Meta ? OBJ_METADC : OBJ_DC), kind(k) {}
  ~DC() override;
  // Bitmaps selected here (now or in a saved state) are free for others.
  void releaseBitmaps();

  Kind kind;
  DcState st;
  std::vector<DcState> saved;

  // Window DCs: the image, where device (0, 0) lies in it, and the part of
  // the window that may be drawn (device units; null: all of it).
  QImage* image = nullptr;
  QImage scratch;  // a memory DC's pixel while it holds the default bitmap
  QPoint origin;
  std::optional<QRegion> systemClip;
  QSize size;  // device surface size; empty for info and metafile DCs
  int dpiX = 96, dpiY = 96;
  HWND window = nullptr;

  std::unique_ptr<Surface> surface;  // null: nothing can be drawn now
  std::shared_ptr<MetaFile> meta;  // a recording DC
  std::shared_ptr<PrinterJob> printer;
  const StepNote* note = nullptr;  // set by the call that is drawing

  // The clip the primitives get: surface bounds, system clip, selected clip.
  const QRegion* effectiveClip();
  void clipChanged() { clipValid_ = false; }
  void rebindSurface();  // after a bitmap or image change

  // Logical to device units.
  QPoint toDevice(QPoint p) const;
  QPoint toDevice(int x, int y) const { return toDevice(QPoint(x, y)); }
  QPoint toLogical(QPoint p) const;
  int widthToDevice(int w) const;
  int heightToDevice(int h) const;
  bool identityScale() const { return st.mapMode == MM_TEXT; }

  Ink penInk() const;
  Ink brushInk(const std::shared_ptr<const Brush>& b) const;
  PenSpec penSpec() const;

 private:
  QRegion clip_;
  bool clipValid_ = false;
  bool clipNone_ = true;
};

// Puts a note on the DC for the length of a call.
class NoteScope {
 public:
  NoteScope(DC& dc, const StepNote& note) : dc_(dc), prev_(dc.note) { dc.note = &note; }
  ~NoteScope() { dc_.note = prev_; }
  NoteScope(const NoteScope&) = delete;
  NoteScope& operator=(const NoteScope&) = delete;

 private:
  DC& dc_;
  const StepNote* prev_;
};

std::shared_ptr<DC> lookupDC(HDC dc);
// lookupDC without a reference of the caller's: valid as peekObject says.
[[gnu::visibility("hidden")]] DC* peekDC(HDC dc);
HDC addDC(const std::shared_ptr<DC>& dc);
// Whether a window or memory DC already has these objects selected and this
// state set, so that selecting and setting them again changes nothing.
[[gnu::visibility("hidden")]] bool dcStateIs(HDC dc, HGDIOBJ pen, HGDIOBJ brush, HGDIOBJ font, COLORREF text,
                                             COLORREF bk, int bkMode, int rop2, UINT textAlign);

// A DC drawing into an image that somebody else owns (window backing
// images): see gdi_qt.h for the public form.
std::shared_ptr<DC> makeImageDC(QImage* image, QPoint origin, QSize size, HWND window);

// ----- Fonts ---------------------------------------------------------------------------------

// The QFont that a font realises as at a device height (LOGFONT rules).
QFont realize(const Font& f, int deviceHeight);
std::shared_ptr<const Realized> realized(const Font& f, int deviceHeight);
// The same without a reference when the font keeps the realisation (hold
// keeps it otherwise): valid while f lives.
const Realized& realizedIn(const Font& f, int deviceHeight, std::shared_ptr<const Realized>& hold);
// The DC's selected font at the DC's mapping.
std::shared_ptr<const Realized> realizedFont(const DC& dc);
const Realized& realizedFontIn(const DC& dc, std::shared_ptr<const Realized>& hold);
// Per-character integer advances of text.
std::vector<int> advancesOf(const Realized& font, const QString& text, int charExtra);
QString mappedFamily(const char* face, BYTE pitchAndFamily);

// 8-bit text of the calls as Qt text (UTF-8 when valid, else Windows-1252).
QString fromAnsi(const char* text, int count);
std::string toAnsi(const QString& text);

// Device-independent bits decoded to RGB32 (bitsPixel 1: black and white).
struct DibImage {
  QImage image;
  int bitsPixel = 32;
};
// bitsSize SIZE_MAX: trust the header. keepColors: a 1-bit DIB takes its
// palette's colours instead of becoming a monochrome bitmap.
std::optional<DibImage> decodeDib(const BITMAPINFO* info, const void* bits, size_t bitsSize, bool keepColors);

// Pixel rules shared by surfaces.
uint32_t rop2Apply(int rop2, uint32_t pen, uint32_t dst);
uint32_t rop3Apply(uint8_t rop, uint32_t pat, uint32_t src, uint32_t dst);
// The pixel of ink at device point (x, y); false where the ink leaves the
// pixel alone (transparent hatch gaps).
bool inkPixel(const Ink& ink, int x, int y, uint32_t& out);
// The hatch bit of a hatch style at a device point (8 x 8 cells).
bool hatchBit(int hatch, int x, int y);
// The on/off pattern of a pen style at width 1, in pixels (empty: solid).
const std::vector<int>& dashPattern(int style);

}  // namespace platform::gdi
