/*
 * Paints a small panel: a background fill, then outer and inner bevels, then one bitmap or a text
 * inside the margins. The constructors set the style fields before building the window, because
 * getInfo reads them, and the message-board forms then measure the text and move the window to
 * fit. paint, paintContent and erased share fillBrush for the background, while contentRect gives
 * both painting paths the same content area. The bitmap and the background brush are freed with
 * the board; a font set by an owner is used but not freed.
 */
#include "shell/windows/billboard.h"

#include <algorithm>
#include <cstring>

#include "shell/windows/syscolor.h"
#include "platform/win32/resource.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/window.h"

VCL_REGISTER(BillBoard, VView);

namespace {

// The average character width of the library's default font on the screen.
int32_t defaultCharWidth() {
  // Measured once per run, on first use; 6 stands in when the screen context or the metrics cannot
  // be had. The old font is selected back before the context is deleted.
  static const int32_t width = [] {
    VFont font;
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (!dc) return int32_t(6);
    HGDIOBJ old = SelectObject(dc, font.getHndl(platform::gdi::screenDpi()));
    TEXTMETRIC tm{};
    const bool ok = GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return ok && tm.tmAveCharWidth > 0 ? int32_t(tm.tmAveCharWidth) : int32_t(6);
  }();
  return width;
}

// AlignLeft wins when both bits are set; with neither, the text is centred.
UINT alignmentOf(uint32_t style) {
  if (style & board::AlignLeft) return DT_LEFT;
  if (style & board::AlignRight) return DT_RIGHT;
  return DT_CENTER;
}

// Vertical centring only takes effect on a single line; a text with line
// breaks stays top-aligned.
UINT textFormatOf(uint32_t style, const char* text) {
  UINT f = alignmentOf(style) | DT_VCENTER;
  if (!std::strpbrk(text, "\r\n")) f |= DT_SINGLELINE;
  return f;
}

}  // namespace

BillBoard::BillBoard() { setDefaults(board::OuterSunken, 0); }

BillBoard::BillBoard(const VFrame& frame, uint32_t boardStyle, VWindow* parent, uint32_t viewFlags) {
  setDefaults(boardStyle, viewFlags);
  build(frame, parent);
}

BillBoard::BillBoard(uint32_t boardStyle, int x, int y, int width, int height, VWindow* parent, uint32_t viewFlags)
    : BillBoard(VFrame::pixels(x, y, width, height), boardStyle, parent, viewFlags) {}

BillBoard::BillBoard(VWindow* parent, const char* message, int, uint32_t boardStyle, uint32_t viewFlags) {
  setDefaults(boardStyle, viewFlags);
  build(VFrame::pixels(0, 0, 0, 0), parent);
  // The window is built empty first, because placing it reads hwnd_ and parent_ and then moves the
  // window to its measured size.
  placeMessageBoard(message, true);
}

BillBoard::BillBoard(VWindow* parent, const char* message, uint32_t boardStyle, uint32_t viewFlags) {
  setDefaults(boardStyle, viewFlags);
  build(VFrame::pixels(0, 0, 0, 0), parent);
  placeMessageBoard(message, false);
}

BillBoard::~BillBoard() {
  if (bitmap) bitmap->free();
  bitmap = nullptr;
  // The window may still name the brush; it goes before the brush does.
  VWindow::setBackground(nullptr);
  if (background) background->free();
  background = nullptr;
}

void BillBoard::setDefaults(uint32_t boardStyle, uint32_t viewFlags) {
  style = boardStyle;
  innerBevelOffset = defaultCharWidth();
  margin = defaultCharWidth();
  outerBevelWidth = 1;
  innerBevelWidth = 1;
  // Of the view flags just the hidden bit survives. getInfo derives WS_VISIBLE from it, so the
  // constructors that build a window call setDefaults before build.
  setStyleWord(viewFlags & vcl::StyleHidden);
}

void BillBoard::placeMessageBoard(const char* message, bool overParent) {
  text = message;
  int32_t w = 0, h = 0;
  getFitSize(w, h);
  int x = 0, y = 0;
  RECT p{0, 0, 0, 0};
  if (overParent && parent_ && parent_->getAbs(p)) {
    // For a parent spanning 100 to 500 and a board 200 wide, x is 100 + (400 - 200) / 2 = 200. A
    // board wider than its parent gets a negative offset and sticks out equally on both sides.
    x = p.left + ((p.right - p.left) - w) / 2;
    y = p.top + ((p.bottom - p.top) - h) / 2;
  } else if (overParent) {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  } else {
    // On a screen 1920 wide, a board 300 wide starts at 660 and so ends at 960, the middle.
    x = GetSystemMetrics(SM_CXSCREEN) / 2 - w;
    y = GetSystemMetrics(SM_CYSCREEN) / 2 - h;
  }
  if (hwnd_ && (GetWindowLong(hwnd_, GWL_STYLE) & WS_CHILD) && parent_) {
    // A child board is placed in its parent's client coordinates.
    POINT pt{x, y};
    ScreenToClient(parent_->hwnd(), &pt);
    x = pt.x;
    y = pt.y;
  }
  move(x, y, w, h, true);
  refresh(true);
}

void BillBoard::getInfo(VWinInfo& info) {
  VView::getInfo(info);
  // A board without a parent becomes a pop-up even if the PopUp bit is clear, since a child window
  // needs a parent.
  const bool popUp = (style & board::PopUp) || !parent_;
  DWORD s = popUp ? WS_POPUP : (WS_CHILD | WS_CLIPSIBLINGS);
  if (style & board::ThinBorder) s |= WS_BORDER;
  if (!(styleWord() & vcl::StyleHidden)) s |= WS_VISIBLE;
  info.style = s;
  info.exStyle = popUp ? WS_EX_TOOLWINDOW : 0;
}

HBRUSH BillBoard::fillBrush() {
  // Once a brush has been made below, this test finds it first, so a background the parent gets
  // later no longer shows through.
  if (background) return background->getHndl();
  if (parent_ && parent_->background()) return parent_->background();
  // Made once and kept; set quietly, since this may run inside a paint.
  const COLORREF face = Color::systemColor(Color::kButtonFace);
  background = new VBrush(face, face);
  background_ = background->getHndl();
  return background_;
}

void BillBoard::setBackground(COLORREF color) {
  if (!background) background = new VBrush(color, color);
  // Recolours the existing brush, including one that fillBrush made, and fetches the handle for
  // the window after the change.
  background->colors(color, color);
  VWindow::setBackground(background->getHndl());
}

// Each ring is one continuous path: the first pen goes from bottom left up and across the top, and
// the second carries on from there down the right side and back. For a 100 by 20 board at offset 0
// that is (0,19), (0,0), (99,0), then (99,19), (0,19). Further rings step one pixel inwards.
void BillBoard::drawBevel(VPort& port, int offset, int width, int height, int rings, uint32_t kind) {
  COLORREF first = 0, second = 0;  // black
  if (kind & board::OuterSunken) {
    first = Color::systemColor(Color::kButtonShadow);
    second = RGB(255, 255, 255);
  } else if (kind & board::OuterRaised) {
    first = RGB(255, 255, 255);
    second = Color::systemColor(Color::kButtonShadow);
  }
  VPen firstPen(first), secondPen(second);
  VPen* old = port.pen();
  for (int k = 0; k < rings; ++k) {
    const int i = offset + k;
    port.usePen(&firstPen);
    port.moveTo(i, height - 1 - i);
    port.lineTo(i, i);
    port.lineTo(width - 1 - i, i);
    port.usePen(&secondPen);
    port.lineTo(width - 1 - i, height - 1 - i);
    port.lineTo(i, height - 1 - i);
  }
  // The two pens are locals, so the port has to get its old pen back before they go out of scope.
  port.usePen(old);
}

RECT BillBoard::contentRect(int width, int height) const {
  // With margin and innerBevelOffset both 6, a 100 by 40 board with an inner bevel yields left 13,
  // top 12, right 87, bottom 28. A very small board can yield an inverted rectangle, which
  // paintContent and the bitmap branch of drawContent test for.
  RECT r{margin, margin, width - margin, height - margin};
  if (style & board::InnerBevels) {
    r.left += innerBevelOffset + 1;
    r.right -= innerBevelOffset + 1;
    r.top += innerBevelOffset;
    r.bottom -= innerBevelOffset;
  }
  return r;
}

void BillBoard::drawContent(VPort& port, const RECT& area) {
  // A valid bitmap replaces the text. It is copied unscaled from its top left corner and cut off
  // at the area's edge; if ShowBitmap is set but no valid bitmap is loaded, the text is drawn
  // instead.
  if ((style & board::ShowBitmap) && bitmap && bitmap->isValid()) {
    int32_t bw = 0, bh = 0;
    bitmap->sizeOfImage(&bw, &bh);
    const int w = std::min<int>(bw, area.right - area.left), h = std::min<int>(bh, area.bottom - area.top);
    if (w <= 0 || h <= 0) return;
    HDC src = bitmap->getHndl();
    if (src) BitBlt(port.getHndl(), area.left, area.top, w, h, src, 0, 0, SRCCOPY);
    bitmap->ungetHndl();
    return;
  }
  if (text.isEmpty()) return;
  VFont* madeFont = font ? nullptr : new VFont;
  VFont* oldFont = port.useFont(font ? font : madeFont);
  VPen textPen(textColor);
  // The text takes its colour from the pen, so a nonzero textColor is applied by switching pens.
  // Zero keeps the port's own pen.
  VPen* oldPen = textColor ? port.usePen(&textPen) : port.pen();
  VRectangle box;
  box.fromRect(area);
  port.wrtText(text.gets(), &box, textFormatOf(style, text.gets()));
  port.usePen(oldPen);
  port.useFont(oldFont);
  delete madeFont;
}

bool BillBoard::paint() {
  VPort port(this);
  if (!port.open()) return true;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  RECT all{0, 0, w, h};
  FillRect(port.getHndl(), &all, fillBrush());
  if (style & board::OuterBevels) drawBevel(port, 0, w, h, outerBevelWidth, style);
  if (style & board::InnerBevels) {
    // drawBevel tests the outer bits alone, so the inner kind is translated to its outer
    // counterpart. Raised wins if several inner bits are set.
    const uint32_t kind = (style & board::InnerRaised)   ? board::OuterRaised
                          : (style & board::InnerSunken) ? board::OuterSunken
                                                         : board::OuterBlack;
    drawBevel(port, innerBevelOffset, w, h, innerBevelWidth, kind);
  }
  drawContent(port, contentRect(w, h));
  port.close();
  return true;
}

void BillBoard::paintContent() {
  if (!hwnd_) return;
  VPort port(this);
  if (!port.open()) return;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  const RECT area = contentRect(w, h);
  if (area.right > area.left && area.bottom > area.top) FillRect(port.getHndl(), &area, fillBrush());
  drawContent(port, area);
  port.close();
}

void BillBoard::setText(const char* value) {
  text = value;
  // Before the window exists the text is just stored, and a later paint shows it.
  if (!hwnd_) return;
  paintContent();
  refresh(false);
}

void BillBoard::setBitmap(const char* resourceName) {
  // The old bitmap goes before the new one is looked up, so a failed load shows no stale picture.
  // ShowBitmap is not set here; without that bit drawContent keeps to the text.
  if (bitmap) bitmap->free();
  bitmap = nullptr;
  if (resourceName && *resourceName) {
    HINSTANCE module = platform::res::findResourceHandle(RT_BITMAP, resourceName,
                                                         platform::res::HandleOwner::ClassLibrary);
    HBITMAP loaded = module ? LoadBitmap(module, resourceName) : nullptr;
    if (loaded) {
      bitmap = new VBitMap(loaded);
      if (!bitmap->isValid()) {
        bitmap->free();
        bitmap = nullptr;
      }
    }
  }
  if (hwnd_ && !isHidden()) paintContent();
}

// With a margin of 6, a text of 120 by 13 needs 132 by 25; an inner bevel at offset 6 raises that
// to 144 by 37, and a thin border adds 2 each way.
void BillBoard::getFitSize(int32_t& width, int32_t& height) {
  int32_t extra = 2 * margin;
  if (style & board::InnerBevels) extra += 2 * innerBevelOffset;
  int32_t cw = 0, ch = 0;
  if ((style & board::ShowBitmap) && bitmap && bitmap->isValid()) {
    bitmap->sizeOfImage(&cw, &ch);
  } else {
    // Measured on the screen: the board may have no window yet.
    VBitMap scratch(1, 1);
    VPort port(hwnd_ ? static_cast<VDisplay*>(this) : &scratch);
    if (port.open()) {
      VFont* madeFont = font ? nullptr : new VFont;
      port.useFont(font ? font : madeFont);
      VRectangle box(0, 0, 32767, 0);
      // DT_CALCRECT draws nothing and sets the box to the text's extent. Line breaks count, as
      // DT_SINGLELINE is not given.
      port.wrtText(text.gets(), &box, alignmentOf(style) | DT_CALCRECT | DT_VCENTER);
      cw = box.width();
      ch = box.height();
      port.close();
      delete madeFont;
    }
  }
  width = cw + extra;
  height = ch + extra;
  if (style & board::ThinBorder) {
    width += 2;
    height += 2;
  }
}

bool BillBoard::resized(int width, int height) {
  // The bevels follow the new size.
  if (style & 0x0FE) invalidate(nullptr, true);
  return VView::resized(width, height);
}

bool BillBoard::erased() {
  // Erasing runs with the erase context as the paint's.
  const bool own = !isPainting();
  HDC dc = getHndl();
  if (!dc) return false;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  RECT r{0, 0, w + 1, h + 1};
  FillRect(dc, &r, fillBrush());
  // A handle taken outside a paint is given back here; one that belongs to a running paint is left
  // for that paint to release.
  if (own) ungetHndl();
  return true;
}
