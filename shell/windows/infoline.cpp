/*
 * Measures, lays out and paints a single line of text in a sunken frame, with up to two panes at
 * its right. setFont fixes the height and vertical place of the text, resized divides the width,
 * and paint draws frames and text. Texts set on g_infoLine go to the main frame as messages
 * instead. drawText serves both paint, which has the port open already, and direct calls, which
 * must open it.
 */
#include "shell/windows/infoline.h"

#include <cstring>
#include <string>

#include "shell/window_access.h"
#include "shell/windows/syscolor.h"
#include "platform/mfcwin/afx_cmd.h"
#include "platform/win32/resource.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

VCL_REGISTER(DynamicInfoLine, VView);

DynamicInfoLine* g_infoLine = nullptr;

DynamicInfoLine::DynamicInfoLine() { port.bind(this); }

DynamicInfoLine::DynamicInfoLine(VWindow* parent, VFont* f, uint32_t flags, int16_t pane1, int16_t pane2) {
  port.bind(this);
  build(VFrame::pixels(0, 0, 0, 0), parent);
  // The font is measured in the window, so build comes first; setFont also clears the pane
  // switches, so they are set after it.
  setFont(f);
  formatFlags = flags;
  showPane1 = pane1;
  showPane2 = pane2;
}

DynamicInfoLine::~DynamicInfoLine() {
  port.close();
  // The window must give up the brush handle before the member brush is destroyed.
  VWindow::setBackground(nullptr);
  dropFont();
  if (g_infoLine == this) g_infoLine = nullptr;
}

bool DynamicInfoLine::isProgramLine() const { return g_infoLine == this; }

void DynamicInfoLine::dropFont() {
  if (ownsFont) delete font;
  font = nullptr;
  ownsFont = 0;
}

// A font passed in is used by pointer and never deleted here, so it must outlive the line or be
// replaced first. Without a window the argument is not remembered.
void DynamicInfoLine::setFont(VFont* f) {
  dropFont();
  if (!hwnd_ || !port.open()) {
    height_ = 0;
    textRect = RECT{0, 0, 0, 0};
  } else {
    font = f;
    if (!font) {
      font = new VFont("MS Sans Serif", 10);
      ownsFont = 1;
    }
    // Measured with the font itself in the context (the port selects its
    // tools only when it draws).
    HDC dc = port.getHndl();
    HGDIOBJ old = SelectObject(dc, font->getHndl(port.pixelsPerInch()));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    // A font 13 high and 5 wide on average gives a line height of 21 and text from 5 to 18.
    const int32_t H = tm.tmHeight, C = tm.tmAveCharWidth;
    charWidth_ = C;
    height_ = H + 8;
    textRect = RECT{C + 1, 5, 0, H + 5};
    const COLORREF face = Color::systemColor(Color::kButtonFace);
    background.colors(face, face);
    VWindow::setBackground(background.getHndl());
    port.close();
  }
  showPane1 = showPane2 = 0;
}

// Works from right to left, each pane shortening what is left in w. At width 300 with an average
// character of 5 and both panes on, pane 2 spans 255 to 295, pane 1 197 to 247 and the text 5 to
// 189.
bool DynamicInfoLine::resized(int width, int) {
  const int32_t C = charWidth_, top = textRect.top, B = textRect.bottom;
  int32_t w = width;
  paneRect2 = RECT{0, 0, 0, 0};
  paneRect1 = RECT{0, 0, 0, 0};
  if (showPane2) {
    const int32_t r = w - C;
    paneRect2 = RECT{r - 8 * C, top, r, B};
    w = r - 8 * C;
  }
  if (showPane1) {
    const int32_t r = w - C / 2 - 6;
    paneRect1 = RECT{r - 10 * C, top, r, B};
    w = r - 10 * C;
  }
  textRect = RECT{C, top, w - C / 2 - 6, B};
  return true;
}

void DynamicInfoLine::drawFrame(const RECT& r) {
  // Sunken: shadow at the left and top, white at the right and bottom; one
  // pixel out, five on the left.
  const int l = r.left - 5, t = r.top - 1, rt = r.right, b = r.bottom;
  pen.set(Color::systemColor(Color::kButtonShadow), 1, 0);
  port.usePen(&pen);
  port.moveTo(l, b);
  port.lineTo(l, t);
  port.lineTo(rt, t);
  // The port already uses this pen object and selects it when drawing, so changing it is enough
  // for the next lines.
  pen.set(RGB(255, 255, 255), 1, 0);
  port.lineTo(rt, b);
  port.lineTo(l, b);
}

bool DynamicInfoLine::paint() {
  if (!port.open()) return true;
  // A pane that is switched off has an all-zero rectangle and gets no frame.
  for (const RECT* r : {&textRect, &paneRect1, &paneRect2})
    if (r->right > 0 && r->bottom > 0) drawFrame(*r);
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  pen.set(RGB(255, 255, 255), 1, 0);
  port.usePen(&pen);
  port.moveTo(0, 1);
  port.lineTo(w, 1);
  pen.set(RGB(0, 0, 0), 1, 0);
  port.moveTo(0, 0);
  port.lineTo(w, 0);
  drawText();
  port.usePen(nullptr);
  port.close();
  return true;
}

void DynamicInfoLine::drawText() {
  // Remembers who opened the port, so that a call from paint does not close it under its caller.
  const bool opened = !port.isOpen();
  if (opened) {
    if (!hwnd_) return;
    // A line not on the screen (a dialog being built) draws its text when
    // it is shown and painted.
    if (!IsWindowVisible(hwnd_)) {
      InvalidateRect(hwnd_, &textRect, FALSE);
      return;
    }
    if (!port.open()) return;
    // Outside a paint the old text is still there, and the new one is drawn without a background,
    // so the area is filled first.
    if (textRect.right > textRect.left && textRect.bottom > textRect.top) {
      const COLORREF face = Color::systemColor(Color::kButtonFace);
      HBRUSH fill = CreateSolidBrush(face);
      FillRect(port.getHndl(), &textRect, fill);
      DeleteObject(fill);
    }
  }
  VPen textPen(Color::systemColor(Color::kButtonText));
  VPen* oldPen = port.usePen(&textPen);
  VFont* oldFont = port.useFont(font);
  const bool bk = port.enableBkColor(false);
  VRectangle box;
  box.fromRect(textRect);
  port.wrtText(text.gets(), &box, formatFlags | DT_SINGLELINE | DT_NOPREFIX);
  port.enableBkColor(bk);
  port.useFont(oldFont);
  port.usePen(oldPen);
  if (opened) port.close();
}

void DynamicInfoLine::setText(const char* value) {
  if (isProgramLine()) {
    if (HWND frame = app::mainFrameWindow())
      SendMessage(frame, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(value));
    return;
  }
  text = value;
  drawText();
}

void DynamicInfoLine::setTextId(uint32_t id) {
  if (isProgramLine()) {
    if (HWND frame = app::mainFrameWindow()) SendMessage(frame, WM_SETMESSAGESTRING, id, 0);
    return;
  }
  // Id 0 keeps the current text.
  if (!id) return;
  std::string s;
  platform::res::loadString(id, &s, platform::res::HandleOwner::ClassLibrary);
  const size_t at = s.find("::");
  setText(at == std::string::npos ? s.c_str() : s.c_str() + at + 2);
}

void DynamicInfoLine::clear() {
  text = "";
  drawText();
}
