// The data sheet grid's display and input: measurements, layout, painting,
// pixel scrolling, the current-cell frame, hit test, column drag and keys.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "calendar/pricerecord.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vnotifier.h"
#include "secmaint/datasheet/datasheet.h"
#include "secmaint/datasheet/datasheet_texts.h"
#include "secmaint/datasheet/sheeteditline.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/syscolor.h"

namespace {

// Turns the grid's stored cells into pixels and turns mouse and key input into moves of the
// current cell, scrolls and edits. Measured font sizes feed the layout, which sets the visible
// range and the scroll bars; painting, hit testing and scrolling all work from that range. The
// cell frame and the drag line are drawn by inverting pixels, so whoever moves one must erase it
// at its old place before changing the range, the current cell or the sizes it is computed from.
// The port is shared: a helper called during a paint draws through the port already open.
constexpr UINT kCellFlags = DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX;
// DT_NOPREFIX keeps an '&' in a heading as a plain character instead of an underline mark.
constexpr UINT kLabelFlags = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kDragGrey = RGB(127, 127, 127);

// Right and bottom edges are exclusive, so rectangles that merely touch do not meet: one ending at
// x = 10 and one starting at x = 10 give false.
bool meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The port opened for one drawing, closed again unless it was open already
// (a paint).
class Opened {
 public:
  // The open state is read before opening. Without it the destructor could not tell a port opened
  // here from one opened by a caller, and a helper called from paint would close the port under
  // it.
  explicit Opened(VPort& port) : port_(port), was_(port.isOpen()) { ok_ = was_ || port_.open(); }
  ~Opened() {
    if (ok_ && !was_) port_.close();
  }
  bool ok() const { return ok_; }

 private:
  VPort& port_;
  bool was_;
  bool ok_ = false;
};

}  // namespace

// ----- Measurements and layout ------------------------------------------------------------------

void DataSheet::measure() {
  Opened open(port_);
  port_.useFont(font_);
  port_.usePen(&pen_);
  port_.useBrush(&brush_);
  int32_t w = 0, h = 0;
  port_.textSize("999999999", &w, &h);
  numberWidth = w;
  const int32_t fontHeight = h;
  // Dates are shown with four-digit years; the leading blank keeps them off
  // the column line.
  port_.textSize(" 12/12/2012 12:12:12", &w, &h);
  dateTimeWidth = w;
  port_.textSize(" 12/12/2012", &w, &h);
  dateWidth = w;
  rowHeight = fontHeight + 3;
  // About six of the nine digits measured: a numberWidth of 90 gives 58, the fraction dropped.
  rowNumberWidth = static_cast<int32_t>(numberWidth * 0.65);
  headingHeight = fontHeight + 4;
}

// Answers how many columns after `first` are shown in full, so `first` plus the result is the last
// full column. With 200 pixels available and columns of 80, the sum runs 80, 160, 240 with a count
// of 2; 240 is past 200, so the answer is 1. A first column wider than the area gives 0, which
// still counts that column as visible.
int32_t DataSheet::columnsFitting(int32_t first, int32_t windowWidth) const {
  const int32_t available = windowWidth - x0();
  int32_t sum = columnWidth(first);
  int32_t count = 0;
  for (int32_t c = first + 1; c < gridColumns && sum < available; ++c) {
    sum += columnWidth(c);
    ++count;
  }
  // The last column counted is shown in part when the sum went past the
  // width; when the columns ran out first, it is shown in full.
  if (sum > available) return std::max(0, count - 1);
  return count;
}

// With both bars shown each is shortened by the other's thickness, leaving the corner free. Sizes
// stay at least 1 in a tiny window, and show or hide is called only on a change.
void DataSheet::placeBars(int width, int height, bool vertical, bool horizontal) {
  const int sbw = GetSystemMetrics(SM_CXVSCROLL), sbh = GetSystemMetrics(SM_CYHSCROLL);
  if (vertical) vbar_->move(width - sbw, 0, sbw, std::max(1, height - (horizontal ? sbh : 0)));
  if (horizontal) hbar_->move(0, height - sbh, std::max(1, width - (vertical ? sbw : 0)), sbh);
  if (vertical != vbar_->isVisible()) vertical ? vbar_->show() : vbar_->hide();
  if (horizontal != hbar_->isVisible()) horizontal ? hbar_->show() : hbar_->hide();
}

// Derives the visible range from the window size, then sets the bars to match. The first round
// assumes no bars; each later round uses the bars the previous one found necessary.
void DataSheet::layout(int width, int height) {
  const int sbw = GetSystemMetrics(SM_CXVSCROLL), sbh = GetSystemMetrics(SM_CYHSCROLL);
  bool vertical = false, horizontal = false;
  int32_t visibleRows = 0;
  // Showing one bar takes room from the other direction: settle in a few
  // rounds.
  for (int round = 0; round < 3; ++round) {
    viewW_ = std::max(0, width - (vertical ? sbw : 0));
    viewH_ = std::max(0, height - (horizontal ? sbh : 0));
    lastVisibleColumn = firstVisibleColumn + columnsFitting(firstVisibleColumn, viewW_);
    // Only whole rows count; the max guards against a window lower than the heading and a zero row
    // height.
    visibleRows = std::min(std::max(0, (viewH_ - y0()) / std::max(1, rowHeight)), gridRows);
    lastVisibleRow = topRow + visibleRows - 1;
    // When the window grows near the end of the grid, the first row is pulled back so that the
    // space is filled: 100 rows, topRow 95 and room for 20 give rows 80 to 99.
    if (lastVisibleRow > gridRows - 1) {
      lastVisibleRow = gridRows - 1;
      topRow = std::max(0, gridRows - visibleRows);
    }
    // A bar is needed also when everything would fit but the view is scrolled away from the start,
    // otherwise there would be no bar to scroll back with.
    const bool needH = !(firstVisibleColumn == 0 && lastVisibleColumn >= gridColumns - 1);
    const bool needV = !(topRow == 0 && lastVisibleRow == gridRows - 1);
    if (needH == horizontal && needV == vertical) break;
    horizontal = needH;
    vertical = needV;
  }
  const int32_t n = lastVisibleColumn - firstVisibleColumn;
  // The largest position is the one that brings the last column or row into view: 100 rows with 20
  // visible give 80. The page is one row less than the view, 19 here, so one row stays visible
  // across a page step.
  hbar_->setValues(std::max(0, gridColumns - n - 1), 0, 1, std::max(1, n));
  vbar_->setValues(std::max(0, gridRows - visibleRows), 0, 1, std::max(1, visibleRows - 1));
  if (horizontal) hbar_->setPos(firstVisibleColumn);
  if (vertical) vbar_->setPos(topRow);
  placeBars(width, height, vertical, horizontal);
}

// Before construction is complete there are no measurements to lay out with, so the call is
// declined.
bool DataSheet::resized(int width, int height) {
  if (!ready_) return false;
  layout(width, height);
  invalidate();
  return true;
}

// ----- Painting ----------------------------------------------------------------------------------

void DataSheet::drawCellText(VPort& port, const RECT& cell, const char* text) {
  VRectangle inner(cell.left + 2, cell.top + 2, cell.right - cell.left - 4, cell.bottom - cell.top - 4);
  brush_.colors(kWhite, kWhite);
  pen_.color(kBlack);
  VPen none(kWhite, 0, 5);
  VPen* before = port.usePen(&none);
  port.fillRegion(&inner);
  port.usePen(before);
  port.wrtText(text, &inner, kCellFlags);
}

bool DataSheet::paint() {
  if (!ready_) return false;
  // Loaded anew on each paint, before the cells are formatted, because the text differs between a
  // grid with a cell source and one without.
  missingText = app::idText(sourceClient_ ? secmaint::kIdsSourceMissingText : secmaint::kIdsMissingText);
  if (sourceClient_) missingText.lowcase();
  Opened open(port_);
  if (!open.ok()) return true;
  port_.useFont(font_);
  port_.usePen(&pen_);
  port_.useBrush(&brush_);
  const RECT ex = exposed();
  const int32_t w = viewW_, h = viewH_;
  // Nothing goes under the scroll bars: what lies there is never moved by
  // a pixel scroll.
  const VRectangle view(0, 0, w, h);
  port_.clipRegion(&view);
  const int32_t x0v = x0(), y0v = y0();
  const bool atLastRow = lastVisibleRow == gridRows - 1;
  const bool atLastColumn = lastVisibleColumn >= gridColumns - 1;
  // When the last row is in view the lines and the row-number fill stop below it instead of
  // running to the edge of the view; `right` does the same for the last column.
  const int32_t bottom = atLastRow ? y0v + (lastVisibleRow - topRow + 1) * rowHeight : h;
  int32_t right = w;
  if (atLastColumn) {
    right = x0v;
    for (int32_t c = firstVisibleColumn; c < gridColumns; ++c) right += columnWidth(c);
  }
  const COLORREF face = Color::systemColor(Color::kButtonFace);
  VBrush faceBrush(face, face);
  VPen none(face, 0, 5);
  // The grid's lines run straight across or down, one pixel wide: each is
  // cut to the exposed rectangle before it is drawn, which gives the same
  // pixels and spares a strip's paint the walk along the whole line.
  auto line = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    if (xa == xb) {
      if (xa < ex.left || xa >= ex.right) return;
      ya = std::max<int32_t>(ya, ex.top);
      yb = std::min<int32_t>(yb, ex.bottom);
      if (ya >= yb) return;
    } else if (ya == yb) {
      if (ya < ex.top || ya >= ex.bottom) return;
      xa = std::max<int32_t>(xa, ex.left);
      xb = std::min<int32_t>(xb, ex.right);
      if (xa >= xb) return;
    }
    port_.moveTo(xa, ya);
    port_.lineTo(xb, yb);
  };
  // Puts the grid's own pen and brush back afterwards, since the code that follows only recolours
  // them and expects them to be selected.
  auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r <= l || b <= t) return;
    VRectangle area(l, t, r - l, b - t);
    port_.useBrush(&faceBrush);
    port_.usePen(&none);
    port_.fillRegion(&area);
    port_.usePen(&pen_);
    port_.useBrush(&brush_);
  };

  if (options & SheetRowNumbers) {
    fill(1, 1, rowNumberWidth, bottom);
    pen_.color(kBlack);
    line(rowNumberWidth, 0, rowNumberWidth, bottom);
    // Black first, then white one pixel lower, which gives each row border a raised look.
    for (COLORREF colour : {kBlack, kWhite}) {
      pen_.color(colour);
      const int32_t shift = colour == kWhite ? 1 : 0;
      // The range includes row == gridRows so that the last row also gets its closing line at the
      // bottom.
      for (int32_t row = topRow, y = headingHeight; row <= gridRows && y < h; ++row, y += rowHeight)
        line(0, y + shift, rowNumberWidth, y + shift);
    }
  }
  if (options & SheetHeadings) {
    fill(x0v + 1, 1, right, headingHeight);
    pen_.color(kBlack);
    line(x0v, headingHeight, right, headingHeight);
    for (int32_t c = firstVisibleColumn, x = x0v; c < gridColumns && x < w; ++c) {
      x += columnWidth(c);
      // The extra pixel makes the divider meet the black line under the headings.
      line(x, 0, x, headingHeight + 1);
    }
    pen_.color(kWhite);
    for (int32_t c = firstVisibleColumn, x = rowNumberWidth; c < gridColumns && x < w; ++c) {
      line(x + 1, 0, x + 1, headingHeight);
      x += columnWidth(c);
    }
  }
  pen_.color(kLightGrey);
  if (options & SheetColumnLines) {
    for (int32_t c = firstVisibleColumn, x = rowNumberWidth; c < gridColumns && x < w; ++c) {
      x += columnWidth(c);
      // Starts below the heading line so as not to paint grey over it, and includes the pixel at
      // `bottom` to meet the last row line.
      line(x, headingHeight + 1, x, bottom + 1);
    }
  }
  if (options & SheetRowLines) {
    for (int32_t row = topRow, y = headingHeight; row < gridRows && y < h; ++row) {
      y += rowHeight;
      line(rowNumberWidth + 1, y, right, y);
    }
  }
  brush_.colors(kWhite, kWhite);
  pen_.color(kBlack);
  char text[64];
  // The rows that meet the exposed rectangle: a strip after a pixel scroll
  // visits only its own.
  const int32_t skip = std::max(0, (ex.top - y0v) / std::max(1, rowHeight) - 1);
  const int32_t firstRow = topRow + skip, firstY = y0v + skip * rowHeight;
  const int32_t endY = std::min(h, static_cast<int32_t>(ex.bottom) + rowHeight);
  if (options & SheetRowNumbers) {
    // Rows count from 0 inside the grid and are shown from 1.
    for (int32_t row = firstRow, y = firstY; row < gridRows && y < endY; ++row, y += rowHeight) {
      const RECT r{2, y + 2, rowNumberWidth - 2, y + rowHeight - 2};
      if (!meets(r, ex)) continue;
      *std::to_chars(text, text + sizeof text - 1, row + 1).ptr = 0;
      VRectangle box(r.left, r.top, r.right - r.left, r.bottom - r.top);
      port_.wrtText(text, &box, kLabelFlags);
    }
  }
  if (options & SheetHeadings) {
    for (int32_t c = firstVisibleColumn, x = x0v; c < gridColumns && x < w; ++c) {
      const int32_t cw = columnWidth(c);
      const RECT r{x + 2, 2, x + cw - 2, headingHeight - 2};
      // Advanced before the exposure test, so that a skipped heading still moves the position for
      // the next one.
      x += cw;
      if (!meets(r, ex)) continue;
      headingText(scratch_, c);
      VRectangle box(r.left, r.top, r.right - r.left, r.bottom - r.top);
      port_.wrtText(scratch_.gets(), &box, kLabelFlags);
    }
  }
  for (int32_t c = firstVisibleColumn, x = x0v; x < w && c < gridColumns; ++c) {
    const int32_t cw = columnWidth(c);
    // The column is tested before its rows are walked, so a narrow strip formats no cells of the
    // columns beside it.
    if (x + cw - 2 > ex.left && x + 2 < ex.right) {
      for (int32_t row = firstRow, y = firstY; y < endY && row < gridRows; ++row, y += rowHeight) {
        const RECT r{x + 2, y + 2, x + cw - 2, y + rowHeight - 2};
        if (!meets(r, ex)) continue;
        formatCell(text, row, c, false);
        VRectangle box(r.left, r.top, r.right - r.left, r.bottom - r.top);
        port_.wrtText(text, &box, kCellFlags);
      }
    }
    x += cw;
  }
  // Has to be set before the frame is drawn, because drawCellFrame does nothing while it is false.
  painted_ = true;
  if (showCellFrame) drawCellFrame(currentRow, currentColumn);
  return true;
}

// ----- Cells on the screen ----------------------------------------------------------------------

int16_t DataSheet::cellRect(int32_t row, int32_t column, RECT* out) const {
  if (row < topRow || row > lastVisibleRow + 1 || column < firstVisibleColumn || column > lastVisibleColumn + 1)
    return 0;
  const int32_t top = y0() + (row - topRow) * rowHeight;
  int32_t left = x0();
  for (int32_t c = firstVisibleColumn; c < column; ++c) left += columnWidth(c);
  if (out) *out = RECT{left, top, left + columnWidth(column), top + rowHeight};
  return 1;
}

// A toggle: a black pen under not-xor inverts the pixels, so a second call with the same cell and
// the same visible range restores them. Calls therefore come in pairs, and one too many or too few
// leaves a stale frame. Answers 0 when nothing was drawn.
int16_t DataSheet::drawCellFrame(int32_t row, int32_t column) {
  RECT r{0, 0, 0, 0};
  if (!painted_ || !cellRect(row, column, &r)) return 0;
  Opened open(port_);
  if (!open.ok()) return 0;
  VPen frame(kBlack, 3, 0);
  // Without a brush only the outline is inverted and the cell's text stays readable.
  VBrush* brushBefore = port_.useBrush(nullptr);
  VPen* before = port_.usePen(&frame);
  const int32_t rule = port_.rule(R2_NOTXORPEN);
  // The extra pixel puts the right and bottom sides on the cell's border lines.
  VRectangle box(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
  port_.frameRegion(&box);
  port_.rule(rule);
  port_.usePen(before);
  port_.useBrush(brushBefore);
  return 1;
}

// Also a toggle: over white, 255 xor 127 gives 128 and a second pass gives 255 again. Its length
// depends on the visible rows, so the line has to be erased before the layout changes.
void DataSheet::drawResizeLine(int32_t x) {
  const int32_t bottom = lastVisibleRow == gridRows - 1 ? y0() + (lastVisibleRow - topRow + 1) * rowHeight : viewH_;
  Opened open(port_);
  if (!open.ok()) return;
  VPen grey(kDragGrey, 1, 0);
  VPen* before = port_.usePen(&grey);
  const int32_t rule = port_.rule(R2_XORPEN);
  port_.moveTo(x, 1);
  port_.lineTo(x, bottom + 1);
  port_.rule(rule);
  port_.usePen(before);
}

// Uses the precise form, because the editor's text is what gets read back; the shorter grid text
// would lose decimals. An unreadable cell empties the editor.
void DataSheet::loadEditor() {
  if (!editLine) return;
  char text[64];
  if (formatCell(text, currentRow, currentColumn, true))
    editLine->putText(text);
  else
    editLine->putText("");
}

// Draws the cell if it is in view, then reloads the editor from the current cell, whichever cell
// was redrawn.
int16_t DataSheet::redrawCell(int32_t row, int32_t column) {
  if (row == -1) row = currentRow;
  if (column == -1) column = currentColumn;
  char text[64];
  if (!formatCell(text, row, column, false)) return 1;
  RECT r{0, 0, 0, 0};
  if (cellRect(row, column, &r)) {
    Opened open(port_);
    if (open.ok()) {
      port_.useFont(font_);
      port_.usePen(&pen_);
      port_.useBrush(&brush_);
      drawCellText(port_, r, text);
    }
  }
  loadEditor();
  return 1;
}

// For callers that have already erased the frame and will draw it themselves afterwards. With
// showCellFrame at 0, neither a paint during the scroll nor the scroll step itself draws one.
void DataSheet::scrollWithoutFrame(VScrollBar* bar, int32_t position) {
  showCellFrame = 0;
  bar->setPos(position);
  if (bar == vbar_)
    scrollToRow(position);
  else
    scrollToColumn(position);
  showCellFrame = 1;
}

int16_t DataSheet::setCurrentCell(int32_t row, int32_t column, int16_t scroll) {
  if (row == -1) row = currentRow;
  if (column == -1) column = currentColumn;
  // The old frame goes first, while the current cell and the visible range are still those it was
  // drawn with.
  drawCellFrame(currentRow, currentColumn);
  currentRow = row;
  currentColumn = column;
  if (scroll) {
    int32_t top = -1;
    // A cell just past the edge scrolls one step, which can move pixels; a farther one becomes the
    // first row. With rows 10 to 29 visible, row 30 gives top row 11 and row 50 gives 50. The
    // columns below follow the same rule, and -1 means no scroll.
    if (row > lastVisibleRow)
      top = row > lastVisibleRow + 1 ? row : topRow + 1;
    else if (row < topRow)
      top = row < topRow - 1 ? row : topRow - 1;
    if (top >= 0) scrollWithoutFrame(vbar_, top);
    int32_t first = -1;
    if (column > lastVisibleColumn)
      first = column > lastVisibleColumn + 1 ? column : firstVisibleColumn + 1;
    else if (column < firstVisibleColumn)
      first = column < firstVisibleColumn - 1 ? column : firstVisibleColumn - 1;
    if (first >= 0) scrollWithoutFrame(hbar_, first);
  }
  drawCellFrame(currentRow, currentColumn);
  loadEditor();
  return 1;
}

// ----- Scrolling ---------------------------------------------------------------------------------

bool DataSheet::frameOffForPixels(bool pixels) {
  const bool frame = showCellFrame != 0;
  if (pixels && frame) {
    drawCellFrame(currentRow, currentColumn);
    showCellFrame = 0;
  }
  return frame;
}

void DataSheet::showMoved(bool pixels, bool frame, const RECT& area, int dx, int dy) {
  if (pixels) {
    // The strip is painted now, while the frame is off, so that the frame
    // drawn after it is drawn once.
    scroll(dx, dy, &area);
    UpdateWindow(hwnd());
    if (frame) {
      showCellFrame = 1;
      drawCellFrame(currentRow, currentColumn);
    }
  } else {
    // showCellFrame is unchanged on this path, so the paint itself draws the frame in its new
    // place.
    invalidate();
    UpdateWindow(hwnd());
  }
}

int16_t DataSheet::scrollToRow(int32_t position) {
  // The inner max keeps the bounds in order for clamp, which requires the lower not to exceed the
  // upper.
  const int32_t top = std::clamp(position, 0, std::max(0, vbar_->maximum()));
  if (top == topRow) return 1;
  const int32_t d = top - topRow;
  const int32_t visibleRows = std::min(std::max(0, (viewH_ - y0()) / std::max(1, rowHeight)), gridRows);
  // A line or a page moves the pixels; longer jumps repaint.
  const bool pixels = std::abs(d) <= std::max(1, visibleRows - 1);
  const bool frame = frameOffForPixels(pixels);
  topRow = top;
  lastVisibleRow = std::min(top + visibleRows - 1, gridRows - 1);
  // The area starts below the heading line, so headings stay put while the row numbers move with
  // their rows. Scrolling down 2 rows of 16 pixels moves the content by -32.
  showMoved(pixels, frame, RECT{0, (options & SheetHeadings) ? headingHeight + 1 : 0, viewW_, viewH_}, 0,
            -d * rowHeight);
  if (topRow == 0 && lastVisibleRow == gridRows - 1) vbar_->hide();
  return 1;
}

int16_t DataSheet::scrollToColumn(int32_t position) {
  const int32_t first = std::clamp(position, 0, std::max(0, hbar_->maximum()));
  if (first == firstVisibleColumn) return 1;
  const int32_t d = first - firstVisibleColumn;
  const bool pixels = d == 1 || d == -1;
  // The width of the column that leaves the view or enters it.
  const int32_t distance = pixels ? columnWidth(d > 0 ? firstVisibleColumn : first) : 0;
  const bool frame = frameOffForPixels(pixels);
  firstVisibleColumn = first;
  // Counted anew, since columns differ in width and a step can change how many fit.
  lastVisibleColumn = first + columnsFitting(first, viewW_);
  // The row-number column and its border stay out of the moved area, while the headings travel
  // with their columns.
  showMoved(pixels, frame, RECT{(options & SheetRowNumbers) ? rowNumberWidth + 1 : 0, 0, viewW_, viewH_},
            -d * distance, 0);
  // Layout keeps this bar as long as the view is scrolled, even if every column would fit; back at
  // column 0 with the last one in view it has no more use.
  if (firstVisibleColumn == 0 && lastVisibleColumn >= gridColumns - 1) hbar_->hide();
  return 1;
}

// The current cell stays where it is and may leave the view; the next key move scrolls back to it.
void DataSheet::scrollBarMoved(VScrollBar* bar) {
  if (bar == vbar_)
    scrollToRow(bar->getPos());
  else if (bar == hbar_)
    scrollToColumn(bar->getPos());
}

// ----- Mouse -----------------------------------------------------------------------------------------

int DataSheet::hitTest(int x, int y, int32_t* row, int32_t* column, int32_t* edge) const {
  const bool headings = (options & SheetHeadings) != 0, numbers = (options & SheetRowNumbers) != 0;
  if (headings && numbers && y <= headingHeight && x <= rowNumberWidth) return HitCorner;
  if (headings && y <= headingHeight) {
    int32_t right = rowNumberWidth;
    for (int32_t c = firstVisibleColumn; c < gridColumns && right < x + 3; ++c) {
      right += columnWidth(c);
      // Within two pixels either side: an edge at 130 is hit from x = 128 to 132. If narrow
      // columns put several edges in reach, the leftmost wins.
      if (right > x - 3 && right < x + 3) {
        if (column) *column = c;
        if (edge) *edge = right;
        return HitBorder;
      }
    }
    return HitHeading;
  }
  if (numbers && x <= rowNumberWidth) return HitRowNumber;
  // With y0 20, rowHeight 16 and topRow 10, y = 60 gives 40 / 16 + 10 = row 12.
  const int32_t r = (y - y0()) / std::max(1, rowHeight) + topRow;
  // Stays in place when the point lies right of the last column, which makes the final test answer
  // HitOutside.
  int32_t c = 32767;
  for (int32_t k = firstVisibleColumn, right = 0; k < gridColumns && right < viewW_; ++k) {
    right += columnWidth(k);
    if (right > x - x0()) {
      c = k;
      break;
    }
  }
  if (row) *row = r;
  if (column) *column = c;
  return c < gridColumns && r < gridRows ? HitCell : HitOutside;
}

bool DataSheet::mouseDn(int x, int y) {
  if (notifier && notifier->getFocus() != this) notifier->setFocus(this);
  int32_t row = 0, column = 0, edge = 0;
  switch (hitTest(x, y, &row, &column, &edge)) {
    case HitCell:
      // No scrolling on a click, so a partly shown cell can be selected without the grid moving
      // under the pointer.
      setCurrentCell(row, column, 0);
      break;
    case HitBorder:
      dragging_ = true;
      dragColumn_ = column;
      dragPressX_ = x;
      // The line starts on the border itself, which may be up to two pixels from the press; the
      // width change is measured from the press.
      dragLineX_ = edge;
      drawResizeLine(edge);
      if (notifier) notifier->captureMouse(this);
      break;
    default:
      break;
  }
  return true;
}

bool DataSheet::mouseMv(int x, int y, bool) {
  if (!dragging_) {
    int32_t row = 0, column = 0;
    const int region = hitTest(x, y, &row, &column);
    // Cells take the cross, borders the sizing arrows, the rest the arrow.
    if (notifier)
      notifier->setCursor(region == HitCell     ? vcl::CursorCross
                          : region == HitBorder ? vcl::CursorSizeWE
                                                : vcl::CursorArrow);
    return true;
  }
  int32_t lineX = x;
  const int32_t width = columnWidth(dragColumn_);
  // Stops the line where the column would be 1 pixel wide: with a width of 80 pressed at x = 200,
  // any x below 120 puts it at 121.
  if (width + x - dragPressX_ < 0) lineX = dragPressX_ + 1 - width;
  // Erase at the old place, then draw at the new one; dragLineX_ has to hold the line's actual
  // place for the next erase.
  drawResizeLine(dragLineX_);
  drawResizeLine(lineX);
  dragLineX_ = lineX;
  return true;
}

bool DataSheet::mouseUp(int x, int) {
  if (!dragging_) return false;
  drawResizeLine(dragLineX_);
  // A press and release at the same x changes nothing. Otherwise 80 pixels pressed at 200 and
  // released at 150 become 30, and the whole layout is redone, since the columns that fit and the
  // need for bars may change.
  if (x != dragPressX_) {
    setColumnWidth(dragColumn_, std::max(1, columnWidth(dragColumn_) + (x - dragPressX_)));
    RECT c{0, 0, 0, 0};
    GetClientRect(hwnd(), &c);
    resized(c.right - c.left, c.bottom - c.top);
  }
  dragging_ = false;
  if (notifier) notifier->releaseCapture();
  return true;
}

// ----- Keyboard ------------------------------------------------------------------------------------

void DataSheet::moveBy(int32_t dRow, int32_t dColumn) {
  const int32_t row = std::clamp(currentRow + dRow, 0, std::max(0, gridRows - 1));
  const int32_t column = std::clamp(currentColumn + dColumn, 0, std::max(0, gridColumns - 1));
  if (row != currentRow || column != currentColumn) setCurrentCell(row, column, 1);
}

void DataSheet::clearCurrentCell() {
  const bool dateColumn = currentColumn >= 0 && currentColumn < columnsDefined &&
                          static_cast<size_t>(currentColumn) < columns_.size() &&
                          columns_[static_cast<size_t>(currentColumn)].field == 'D';
  // Tested before the protection question, so that the user is not asked about a change that will
  // not happen.
  if (dateColumn || readOnly()) return;
  if (!confirmProtected(currentRow)) return;
  setCellValue(MISSING_VALUE_FLOAT, currentRow, currentColumn, 1);
  redrawCell(currentRow, currentColumn);
}

void DataSheet::typed(char character, int code) {
  if (readOnly()) {
    if (sourceClient_ && sourceValue_) {
      if (appSettingsArchive.learningModeOff == 0) LearningBoxId(this, secmaint::kIdsSourceReadOnly);
    } else {
      stopBox(secmaint::kIdsReadOnly);
    }
    return;
  }
  if (!editLine) return;
  const char text[2] = {character, 0};
  // A refusal here leaves the editor's text and the focus as they were.
  if (!showTypedText(text, code)) return;
  editLine->owner = this;
  // Selecting everything first makes the typed character replace the loaded value rather than join
  // it; the focus moves last, so that the following keys go to the editor.
  editLine->setSelection(0, 32767);
  editLine->replaceSelection(text);
  if (notifier) notifier->setFocus(editLine);
}

bool DataSheet::key(int code, char character) {
  // Typing is judged by character and everything else by code: '.' and the Delete key share the
  // value 0x2E.
  if (character == '-' || character == '.' || (character >= '0' && character <= '9')) {
    typed(character, code);
    return true;
  }
  switch (code) {
    case 9:
    case 0x27:
      moveBy(0, 1);
      break;
    case 0x4009:
    case 0x25:
      moveBy(0, -1);
      break;
    case 0x26:
      moveBy(-1, 0);
      break;
    case 0x28:
      moveBy(1, 0);
      break;
    case 0x24:
      setCurrentCell(currentRow, 0, 1);
      break;
    case 0x23:
      // End goes to the last defined column, not the last of the grid, and to column 0 when none
      // is defined.
      setCurrentCell(currentRow, std::max(0, columnsDefined - 1), 1);
      break;
    case 0x21:
      // The scroll comes first because the new current row is the resulting topRow. On the first
      // page the scroll does nothing and the current cell goes to row 0.
      vbar_->setPos(std::max(vbar_->minimum(), vbar_->getPos() - vbar_->pageStep()));
      scrollToRow(vbar_->getPos());
      setCurrentCell(topRow, currentColumn, 1);
      break;
    case 0x22:
      if (lastVisibleRow < gridRows - 1) {
        // With 100 rows, 20 visible and a page of 19, position 70 goes to 80, the maximum, rather
        // than 89. Once the last row is in view the current cell jumps to it instead.
        vbar_->setPos(std::min(vbar_->maximum(), vbar_->getPos() + vbar_->pageStep()));
        scrollToRow(vbar_->getPos());
        setCurrentCell(topRow, currentColumn, 1);
      } else {
        setCurrentCell(gridRows - 1, currentColumn, 1);
      }
      break;
    case 0x2021:
      setCurrentCell(0, currentColumn, 1);
      break;
    case 0x2022:
      // Without the test an empty grid would pass -1, which setCurrentCell reads as the current
      // row.
      if (rowsWithData > 0) setCurrentCell(rowsWithData - 1, currentColumn, 1);
      break;
    case 0x1008:
      undo();
      break;
    case 0x2E:
      clearCurrentCell();
      break;
    default:
      // Enter is reported as handled though it does nothing here; other codes are left to the
      // caller.
      return code == 13;
  }
  return true;
}

// Takes the focus only with an editor attached and a grid that has cells; without cells the editor
// is emptied, so that no earlier value remains in it.
bool DataSheet::givenFocus() {
  if (!editLine) return false;
  if (gridColumns != 0 && gridRows != 0) {
    editLine->owner = this;
    invalidate();
    loadEditor();
    return true;
  }
  editLine->putText("");
  return false;
}
