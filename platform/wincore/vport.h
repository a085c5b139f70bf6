#pragma once
// VPort: the class library's drawing port. It is bound to a display (a
// window, a bitmap, the printer) and opened around drawing: opening takes
// the display's device context, closing gives it back and undoes every
// setting made while open. A port can also be redirected to a metafile DC.
//
// The port draws with its pen (lines, frames, and the colour of text), its
// brush (fills; the brush's background colour is the port's background),
// its font, and its raster rule (the R2_* values: 13 copy, 10 not-xor, 7
// xor ...). Pens, brushes and fonts are not owned, and may change while in
// use: the port picks up their current description at every drawing call.
// Without a pen, brush or font of its own the port uses a black one-pixel
// pen, a white brush and "MS Sans Serif" 8 points. The background colour is
// off (transparent) until enableBkColor.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vpointarray.h"
#include "platform/wincore/vregion.h"

VCL_SLOT(VPort);

class VPort : public VObject {
  VCL_CLASS(VPort)

 public:
  // The port's kind, by what it is open on.
  enum Kind : int32_t { kWindow = 0, kBitmap = 1, kPrinter = 2, kMetaFile = 3 };

  VPort();
  explicit VPort(VDisplay* display);
  ~VPort() override;
  VPort(const VPort&) = delete;
  VPort& operator=(const VPort&) = delete;

  // ----- Opening
  void bind(VDisplay* display);  // closes first when open on another display
  VDisplay* display() const { return display_; }
  // Binds and opens.
  bool openOn(VDisplay* display);
  // Opens on the bound display; true when it is open already (opening twice
  // needs one close); false without a display or a device context.
  bool open();
  void close();
  bool isOpen() const { return dc_ != nullptr; }
  // Draws into a metafile DC (not owned) inside rect (null: everywhere)
  // until close.
  bool useMetaFile(HDC metaDc, const VRectangle* rect);
  HDC getHndl() const { return dc_; }
  int32_t kind() const { return kind_; }
  // Horizontal dots per inch (0 when not open); the vertical ones into *y.
  int32_t pixelsPerInch(int32_t* y = nullptr) const;

  // ----- Tools; each answers the one it replaces (null: the default).
  VPen* usePen(VPen* pen);
  VBrush* useBrush(VBrush* brush);
  VFont* useFont(VFont* font);
  VPen* pen() const { return pen_; }
  VBrush* brush() const { return brush_; }
  VFont* font() const { return font_; }
  // The raster rule; answers the previous one. Values outside 1 .. 16 are
  // refused (the rule stays).
  int32_t rule(int32_t r);
  int32_t rule() const { return rule_; }
  // Background colour on (opaque) or off; answers the previous state.
  bool enableBkColor(bool on);

  // ----- Text
  // Width and height of text in the port's font.
  bool textSize(const char* text, int32_t* w, int32_t* h);
  // At a point: the text's top left corner.
  bool wrtText(const char* text, int32_t x, int32_t y);
  // Into a rectangle with DrawText flags (DT_*); with DT_CALCRECT the
  // rectangle is measured, not drawn. Answers the text's height.
  int32_t wrtText(const char* text, VRectangle* rect, uint32_t flags);
  // Tabbed text with its top left corner at (x, y): each tab moves on to
  // the next of the stops, x positions counted from origin (0: the port's
  // own x = 0, so stops are absolute); no stops: every 8 average
  // characters. count < 0: up to the terminating zero. Answers the width
  // (low word) and height (high word) drawn, as TabbedTextOut does; on a
  // recording port the step keeps its stops and the characters' positions.
  int32_t wrtTabbedText(const char* text, int32_t x, int32_t y, int32_t stopCount, const int32_t* stops,
                        int32_t origin = 0, int32_t count = -1);
  // The width of that text (tabs counted from its own start).
  int32_t tabbedTextWidth(const char* text, int32_t stopCount, const int32_t* stops, int32_t count = -1);

  // ----- Metrics of the port's font, at the port's own resolution (a
  // printer page's, a bitmap's, the screen's); a port that is not open is
  // opened for the question.
  // The line spacing: the cell height and the external leading.
  int32_t lineSpacing();
  int32_t avgCharWidth();
  // The dialog base units of the font: horizontal (the letters' average
  // width) in the low word, vertical (the cell height) in the high word.
  uint32_t dialogBaseUnits();
  bool textMetrics(TEXTMETRIC* metrics);

  // ----- Lines
  bool moveTo(int32_t x, int32_t y);
  bool lineTo(int32_t x, int32_t y);
  // One polyline through the points (fewer than two: nothing).
  bool drawLines(const VPointArray* points);
  // An arc of the ellipse in box, counter-clockwise from the radial through
  // (x1, y1) to the one through (x2, y2).
  bool drawArc(const VRectangle& box, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // ----- Regions
  bool fillRegion(const VRegion* region);   // brush only
  bool frameRegion(const VRegion* region);  // pen only
  bool drawRegion(const VRegion* region);   // both
  bool invertRegion(const VRegion* region);
  // Clips drawing to the region until cleared (null) or the port closes.
  bool clipRegion(const VRegion* region);

 private:
  bool prepare();
  // Opens the port for a question when it is closed; closes it again after.
  class Asking;
  void applyClip();
  int32_t dpiY() const;

  VDisplay* display_ = nullptr;
  HDC dc_ = nullptr;
  bool fromDisplay_ = false;
  int saved_ = 0;
  int32_t kind_ = kWindow;
  VPen* pen_ = nullptr;
  VBrush* brush_ = nullptr;
  VFont* font_ = nullptr;
  VPen defaultPen_;
  VBrush defaultBrush_;
  VFont defaultFont_;
  int32_t rule_ = 13;
  bool bkOn_ = false;
  HRGN clip_ = nullptr;
  HRGN base_ = nullptr;  // the metafile rectangle, device units
};
