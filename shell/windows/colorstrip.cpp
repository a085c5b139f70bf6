/*
 * Lays a list of colours out as a grid, paints it, and turns mouse and keyboard picks into a call
 * on the client or a command to the main frame. computeGrid settles rows and columns when the size
 * or the list changes, and cellRects works the rectangles out afresh from them, so painting, marks
 * and hit tests agree. A mouse pick runs through hitTest and pick, which moves both marks before
 * anyone is told. selectionShown_ and focusShown_ say whether each inverting mark is on the
 * screen; every draw flips its flag, so flag and pixels must change together.
 */
#include "shell/windows/colorstrip.h"

#include "shell/window_access.h"
#include "shell/windows/billboard.h"
#include "shell/windows/syscolor.h"
#include "platform/win32/message.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"

VCL_REGISTER(ColorStrip, VView);

namespace strip {

// The order matters: a strip without a client reports the cell's index, not its colour, so moving
// an entry changes which command it sends.
const COLORREF kFrameBarColors[16] = {
    RGB(0, 0, 0),     RGB(127, 127, 127), RGB(192, 192, 192), RGB(255, 255, 255),
    RGB(128, 0, 0),   RGB(255, 0, 0),     RGB(128, 0, 128),   RGB(255, 0, 255),
    RGB(0, 128, 128), RGB(0, 255, 255),   RGB(0, 0, 128),     RGB(0, 0, 255),
    RGB(0, 128, 0),   RGB(0, 255, 0),     RGB(128, 128, 0),   RGB(255, 255, 0),
};

const COLORREF kDialogColors[9] = {
    RGB(0, 0, 0),   RGB(127, 127, 127), RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(0, 0, 255), RGB(0, 255, 255),   RGB(255, 0, 255),   RGB(255, 255, 0),
};

}  // namespace strip

namespace {

constexpr int kDottedPen = 2;

}  // namespace

ColorStrip::ColorStrip() { setUp(0, 0); }

ColorStrip::ColorStrip(uint32_t viewStyle, VWindow* parent, uint32_t style, int32_t bevel) {
  // Style, bevel and port are set before the window is built, so that a size or paint call
  // arriving during the build finds them ready.
  setUp(style, bevel);
  makeWindow(viewStyle, VFrame::pixels(0, 0, 0, 0), parent);
}

ColorStrip::ColorStrip(uint32_t viewStyle, const VFrame& frame, VWindow* parent, uint32_t style, int32_t bevel) {
  setUp(style, bevel);
  makeWindow(viewStyle, frame, parent);
}

ColorStrip::ColorStrip(uint32_t viewStyle, int x, int y, int width, int height, VWindow* parent, uint32_t style,
                       int32_t bevel)
    : ColorStrip(viewStyle, VFrame::pixels(x, y, width, height), parent, style, bevel) {}

ColorStrip::~ColorStrip() {
  port.close();
  // The port is declared before the pen and brush and is therefore destroyed after them; it must
  // let go of both here or it would hold pointers to dead objects.
  port.usePen(nullptr);
  port.useBrush(nullptr);
}

void ColorStrip::setUp(uint32_t style, int32_t bevel) {
  stripStyle = style;
  bevelWidth = bevel;
  colors.reserve(10);
  port.bind(this);
  port.usePen(&pen);
  port.useBrush(&brush);
  const COLORREF face = Color::systemColor(Color::kButtonFace);
  face_.colors(face, face);
}

void ColorStrip::makeWindow(uint32_t viewStyle, const VFrame& frame, VWindow* parent) {
  // A strip is a child without a caption; of the view style only "hidden"
  // counts.
  setStyleWord(viewStyle & vcl::StyleHidden);
  build(frame, parent);
}

HBRUSH ColorStrip::backgroundBrush() {
  // The parent's brush as it is now: the parent may change its colour.
  if (parent_ && parent_->background()) return parent_->background();
  return face_.getHndl();
}

// ----- Colours ------------------------------------------------------------------------------

int16_t ColorStrip::setColors(const COLORREF* list, int32_t number) {
  selected = -1;
  // The full repaint requested below wipes the old mark, so the flag is dropped without drawing. A
  // null list simply leaves the strip empty.
  selectionShown_ = false;
  colors.clear();
  for (int32_t i = 0; list && i < number; ++i) addColor(list[i]);
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  computeGrid(w, h);
  invalidate(nullptr, true);
  return 1;
}

// The top byte is masked off, so stored values compare equal to any masked colour. The grid is not
// recomputed: with 4 rows of 4, a 17th colour has no cell until setColors or a resize lays the
// grid out again.
int16_t ColorStrip::addColor(COLORREF color) {
  if (colors.size() == colors.capacity()) colors.reserve(colors.capacity() + 10);
  colors.push_back(color & 0xFFFFFF);
  return 1;
}

int16_t ColorStrip::selectColor(COLORREF color) {
  int16_t found = 0;
  for (int32_t i = 0; i < count(); ++i) {
    if (colors[static_cast<size_t>(i)] != (color & 0xFFFFFF)) continue;
    moveSelection(i);
    found = 1;
  }
  return found;
}

// Stored colours have at most 24 bits, so none can be mistaken for -1. The upper bound is tested
// too, because the focus index survives setColors and the space key copies it into the selection.
int32_t ColorStrip::getSelectedColor() const {
  return selected >= 0 && selected < count() ? static_cast<int32_t>(colors[static_cast<size_t>(selected)]) : -1;
}

void ColorStrip::uponSelect(VObject* who, VMethod click, VMethod doubleClick) {
  client = who;
  clickMethod = click;
  doubleClickMethod = doubleClick;
}

// ----- The grid -----------------------------------------------------------------------------

bool ColorStrip::resized(int width, int height) {
  invalidate(nullptr, true);
  computeGrid(width, height);
  return true;
}

void ColorStrip::computeGrid(int width, int height) {
  const int32_t w = width - 2 * bevelWidth, h = height - 2 * bevelWidth;
  const int32_t n = count();
  if (n == 0) return;
  int32_t r = 1, c = n, cw = w / c, rh = h;
  const double ratio = w > h ? 0.65 : 0.5;
  while (rh * ratio > cw && r < n) {
    r *= 2;
    // Rounded up so that every colour has a place: 9 colours in 4 rows need 3 columns, and the
    // last row stays empty.
    c = (n + r - 1) / r;
    cw = w / c;
    rh = h / r;
  }
  rows = r;
  columns = c;
  cellWidth = cw;
  rowHeight = rh;
}

std::vector<RECT> ColorStrip::cellRects() const {
  std::vector<RECT> cells;
  if (rows <= 0 || columns <= 0) return cells;
  int32_t w = 0, h = 0;
  const_cast<ColorStrip*>(this)->sizeOfImage(&w, &h);
  const int32_t b = bevelWidth;
  w -= 2 * b;
  h -= 2 * b;
  const int32_t n = count();
  int32_t y = b, heightLeft = h, index = 0;
  cells.reserve(static_cast<size_t>(n));
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t rowsLeft = rows - row;
    // Each row and column takes its share of what is left, so the rounding is spread and the last
    // one ends exactly at the inner edge: 100 pixels in 3 columns become 33, 33 and 34.
    const int32_t rh = rowsLeft == 1 ? heightLeft : heightLeft / rowsLeft;
    heightLeft -= rh;
    int32_t x = b, widthLeft = w;
    for (int32_t col = 0; col < columns && index < n; ++col, ++index) {
      const int32_t colsLeft = columns - col;
      const int32_t cw = colsLeft == 1 ? widthLeft : widthLeft / colsLeft;
      widthLeft -= cw;
      cells.push_back(RECT{x, y, x + cw, y + rh});
      x += cw;
    }
    y += rh;
  }
  return cells;
}

int32_t ColorStrip::hitTest(int x, int y) const {
  const std::vector<RECT> cells = cellRects();
  for (size_t i = 0; i < cells.size(); ++i) {
    const RECT& r = cells[i];
    // Right and bottom are exclusive, so an edge shared by two cells belongs to just one of them.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int32_t>(i);
  }
  return -1;
}

// ----- Painting -------------------------------------------------------------------------------

bool ColorStrip::paint() {
  if (!port.open()) return true;
  HDC dc = port.getHndl();
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  RECT all{0, 0, w + 1, h + 1};
  FillRect(dc, &all, backgroundBrush());
  if (bevelWidth > 0 && (stripStyle & (strip::BlackFrame | strip::SunkenFrame | strip::RaisedFrame))) {
    // When several frame bits are set, black wins over sunken and sunken over raised.
    const uint32_t kind = (stripStyle & strip::BlackFrame)    ? board::OuterBlack
                          : (stripStyle & strip::SunkenFrame) ? board::OuterSunken
                                                              : board::OuterRaised;
    BillBoard::drawBevel(port, 0, w, h, bevelWidth, kind);
  }
  port.rule(R2_COPYPEN);
  pen.set(RGB(0, 0, 0), 1, 0);
  port.usePen(&pen);
  port.useBrush(&brush);
  const std::vector<RECT> cells = cellRects();
  for (size_t i = 0; i < cells.size(); ++i) {
    const COLORREF c = colors[i];
    brush.colors(c, c);
    VRectangle cell;
    cell.fromRect(cells[i]);
    if (stripStyle & strip::NoOutline)
      port.fillRegion(&cell);
    else
      port.drawRegion(&cell);
  }
  // The fill above has erased both marks. The flags must be false before the marks are drawn,
  // since each draw flips them.
  selectionShown_ = false;
  focusShown_ = false;
  drawSelectionMark(selected);
  if (hasFocus()) drawFocusMark(focus);
  port.close();
  return true;
}

void ColorStrip::drawSelectionMark(int32_t index) {
  if ((stripStyle & strip::NoSelectionMark) || index < 0 || index >= count()) return;
  const std::vector<RECT> cells = cellRects();
  if (static_cast<size_t>(index) >= cells.size()) return;
  const RECT& r = cells[static_cast<size_t>(index)];
  VRectangle mark(r.left + 2, r.top + 2, (r.right - 1) - (r.left + 2), (r.bottom - 1) - (r.top + 2));
  VPen markPen(RGB(0, 0, 0), 2, 0);
  // markPen lives only in this method, so the port gets the member pen back before returning; the
  // copy mode is restored as well, or later drawing would invert.
  port.usePen(&markPen);
  port.rule(R2_NOT);
  port.frameRegion(&mark);
  port.rule(R2_COPYPEN);
  port.usePen(&pen);
  selectionShown_ = !selectionShown_;
}

void ColorStrip::drawFocusMark(int32_t index) {
  if (index < 0 || index >= count()) return;
  const std::vector<RECT> cells = cellRects();
  if (static_cast<size_t>(index) >= cells.size()) return;
  const RECT& r = cells[static_cast<size_t>(index)];
  // Four pixels in keeps the focus mark inside the selection mark; without a selection mark it can
  // sit closer to the edge.
  const int in = (stripStyle & strip::NoSelectionMark) ? 1 : 4;
  VRectangle mark(r.left + in, r.top + in, (r.right - r.left) - 2 * in, (r.bottom - r.top) - 2 * in);
  VPen markPen(RGB(0, 0, 0), 1, kDottedPen);
  port.usePen(&markPen);
  port.rule(R2_NOT);
  port.frameRegion(&mark);
  port.rule(R2_COPYPEN);
  port.usePen(&pen);
  focusShown_ = !focusShown_;
}

// Without a window or an open port only the index is stored, and the next paint shows it.
void ColorStrip::moveSelection(int32_t index) {
  if (!hwnd_) {
    selected = index;
    return;
  }
  if (!port.open()) {
    selected = index;
    return;
  }
  // The old mark is removed while selected still names its cell; after the assignment the wrong
  // cell would be inverted.
  if (selectionShown_) drawSelectionMark(selected);
  selected = index;
  drawSelectionMark(selected);
  port.close();
}

void ColorStrip::moveFocus(int32_t index) {
  if (!hwnd_ || !port.open()) {
    focus = index;
    return;
  }
  if (focusShown_) drawFocusMark(focus);
  focus = index;
  // The new mark appears only while the strip has the focus, although the index moves in any case.
  if (hasFocus()) drawFocusMark(focus);
  port.close();
}

bool ColorStrip::hasFocus() const { return hwnd_ && GetFocus() == hwnd_; }

bool ColorStrip::givenFocus() {
  // Skipped when the mark is already visible, because a second inverting draw would remove it.
  if (!focusShown_ && port.open()) {
    drawFocusMark(focus);
    port.close();
  }
  return true;
}

bool ColorStrip::clearFocus() {
  // The mark goes with the focus, so that it is never drawn twice.
  if (focusShown_ && port.open()) {
    drawFocusMark(focus);
    port.close();
  }
  return true;
}

// ----- Input ----------------------------------------------------------------------------------

void ColorStrip::pick(int32_t index, bool doubleClick) {
  // Taking the focus comes first, even for a click outside the cells, which then picks nothing.
  if (hwnd_ && GetFocus() != hwnd_) SetFocus(hwnd_);
  if (index < 0) return;
  moveSelection(index);
  moveFocus(index);
  const VWord color = static_cast<VWord>(colorAt(index));
  const VMethod& method = doubleClick ? doubleClickMethod : clickMethod;
  if (client && method) {
    // A double click without a method for it is ignored; a single click without one falls through
    // to the frame. Cell 3 then sends command 55296 + 3 = 55299.
    method.call(client, color);
  } else if (!doubleClick) {
    // The main frame's colour commands.
    if (HWND frame = app::mainFrameWindow())
      SendMessage(frame, WM_COMMAND, MAKEWPARAM(strip::kColorCommandBase + static_cast<unsigned>(index), 0), 0);
  }
}

bool ColorStrip::mouseDn(int x, int y) {
  pick(hitTest(x, y), false);
  return true;
}

bool ColorStrip::mouseDbl(int x, int y) {
  pick(hitTest(x, y), true);
  return true;
}

bool ColorStrip::key(int virtualKey, char character) {
  if (virtualKey == VK_SPACE || character == ' ') {
    moveSelection(focus);
    // Unlike a mouse pick, the space key sends no frame command when there is no client.
    if (client && clickMethod && focus >= 0 && focus < count())
      clickMethod.call(client, static_cast<VWord>(colorAt(focus)));
    return true;
  }
  int32_t next = focus;
  int32_t w = 0, h = 0;
  sizeOfImage(&w, &h);
  // cellWidth is 0 until a grid has been computed; a step of 0 then leaves up and down without
  // effect and avoids a division by zero.
  const int32_t step = cellWidth > 0 ? w / cellWidth : 0;
  switch (virtualKey) {
    case VK_LEFT: next = focus - 1; break;
    case VK_RIGHT: next = focus + 1; break;
    case VK_UP: next = focus - step; break;
    case VK_DOWN: next = focus + step; break;
    default: return VView::key(virtualKey, character);
  }
  // The focus stops at the ends of the list and does not wrap; arrows move only the focus, and
  // space is needed to select.
  if (next >= 0 && next < count() && next != focus) moveFocus(next);
  return true;
}
