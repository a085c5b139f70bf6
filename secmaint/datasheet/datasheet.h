#pragma once
// DataSheet: the spreadsheet grid of the data sheet window. Each row is one
// price record, each column one field (date, open, high, low, close,
// volume, open interest, or a fundamental named by its heading); or, with a
// cell source, a read-only table that another object supplies cell by cell.
//
// The grid keeps its own copy of the values, one DataArray per column (a
// date column two: the low and the high 16 bits of each date value, since a
// float cannot hold 32 bits). A fundamental column holds a value on few
// rows: it keeps only those, ascending by row, and a cell without one reads
// as missing. Edits change only the copies and set `modified`; the window
// saves them into the security.
//
// Cell kinds: 2 whole number (volume, open interest), 3 decimal (prices,
// fundamentals), 6 date, 7 no column. -32080 and -32081 are "no value" and
// show the missing text. Decimals show three places in the grid and six in
// the editor, trailing zeros dropped (12.5, 7, 0.123). Dates show as
// "%m/%d/%Y" (" %H:%M:%S" added when times are shown), a four-digit year,
// because the editor's text and the comma-separated output are read back by
// readers that take two-digit years 10-99 as the 1910s.
//
// Entry: prices and fundamentals above 9999999 are refused (stop box
// 5045); volume and open interest outside the 32-bit range likewise; a date
// text that does not parse is refused with the date error text. One level
// of undo: a cell write with keep-undo records the value it replaces, so a
// second undo puts the change back; appending or removing rows at the end
// undoes once (no redo); inserting or removing leading rows cannot be
// undone. No row operation changes `rowsWithData`.
//
// writeText: a heading line, then one line per grid row, fields separated
// by ',' and lines by "\r\n"; missing values are empty fields; a field
// holding a comma, a double quote or a line break is quoted with inner
// quotes doubled.
//
// Display (datasheet_display.cpp): the heading row and the row-number
// column in the button-face colour, light grey cell lines, cells
// right-aligned; only the rows and columns in view are visited, and only
// cells meeting the exposed rectangle are drawn. The current cell carries a
// 3-pixel frame drawn under not-xor, the column drag a grey xor line, so
// both go away by drawing them again. A step of one column, and a vertical
// step of at most a page, moves the pixels already drawn (VWindow::scroll)
// and paints only the uncovered strip, with the same pixels as a full
// paint. Scroll bars are child controls at the right and bottom edges,
// shown only when the grid does not fit; nothing is drawn under them. A
// column counts as shown in full when it ends inside the cell area, the
// last column of the grid too. The cursor is a cross over the cells, the
// sizing arrows over a column border in the heading row (where a drag
// resizes the column, down to 1 pixel), the arrow elsewhere.
//
// Keys (code with 0x1000 Alt, 0x2000 Ctrl, 0x4000 Shift): Tab / Shift+Tab
// as Right / Left, the arrows (a move only when the cell changes), Home
// and End of the row, Page Up / Down, Ctrl+Page Up to row 0, Ctrl+Page Down
// to the last row with data, Alt+Backspace undo, Delete clears (not in the
// date column or a read-only grid); '-', '.' and digits start typing in the
// attached SheetEditLine (sheeteditline.h). A read-only grid answers typing
// with stop box 5044, or, fed by a cell source, the learning box 5030 while
// Learning Mode is on.
//
// Protected rows: the first change of a row below `protectedRows` asks
// `protectedMessage` (Yes/No); Yes drops the protection for every row.
#include <cstdint>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"

class Security;
class SheetEditLine;
class VScrollBar;

VCL_SLOT(DataSheet);

class DataSheet : public VView {
  VCL_CLASS(DataSheet)

 public:
  // Option bits.
  static constexpr int32_t SheetRowLines = 1;
  static constexpr int32_t SheetColumnLines = 2;
  static constexpr int32_t SheetRowNumbers = 4;
  static constexpr int32_t SheetHeadings = 8;
  static constexpr int32_t SheetReadOnly = 16;

  // Cell kinds.
  static constexpr int32_t KindWhole = 2;
  static constexpr int32_t KindDecimal = 3;
  static constexpr int32_t KindDate = 6;
  static constexpr int32_t KindNone = 7;

  // Undo kinds.
  static constexpr int16_t UndoNothing = 0;
  static constexpr int16_t UndoValue = 1;
  static constexpr int16_t UndoCleared = 2;
  static constexpr int16_t UndoAppended = 3;
  static constexpr int16_t UndoRemoved = 4;

  // Hit-test regions.
  static constexpr int HitOutside = 0;
  static constexpr int HitCell = 1;
  static constexpr int HitBorder = 3;
  static constexpr int HitRowNumber = 4;
  static constexpr int HitHeading = 5;
  static constexpr int HitCorner = 6;

  // The largest price or fundamental that entry takes.
  static constexpr double kLargestEntry = 9999999.0;

  // For the class registry: no set-up.
  DataSheet();
  // font: used, not owned; none: "MS Sans Serif" 10, owned.
  DataSheet(const VFrame& frame, VWindow* parent, uint32_t style, VFont* font, int16_t showTimes, char zone);
  ~DataSheet() override;

  bool free() override;
  bool mouseDn(int x, int y) override;
  bool mouseMv(int x, int y, bool buttonDown) override;
  bool mouseUp(int x, int y) override;
  bool key(int code, char character) override;
  bool paint() override;
  bool resized(int width, int height) override;
  bool givenFocus() override;

  // ----- Columns and cells (Part of the grid's data) ------------------------------------
  // 1, or 0 when the object is no SheetEditLine; null detaches.
  int16_t setEditLine(VWindow* editLine);
  SheetEditLine* editor() const { return editLine; }
  // Defines a column and loads it from the security ('F' by the heading's
  // fundamental, 'D' as date halves, others by field letter); the loader's
  // result, 0 without a security.
  // fundamentalPlaces: for 'F', the records of the history's dates
  // (DataArray::fundamentalPlaces), found once for all fundamental columns.
  int16_t setColumn(Security* security, char field, int column, const char* heading, int32_t width,
                    const std::vector<int32_t>* fundamentalPlaces = nullptr);
  int16_t setColumnWidth(int column, int32_t width);
  int32_t columnWidth(int column) const;
  int16_t setGridSize(int32_t rows, int32_t columns);
  int16_t appendRows(int32_t count);
  int16_t removeLastRows(int32_t count);
  void insertLeadingRows(int32_t count);
  void removeLeadingRows(int32_t count);
  // value gets a float, or the date value for a date cell; kind may be
  // null. -1 is the current row or column.
  int16_t getCell(void* value, int32_t row, int32_t column, int32_t* kind) const;
  int16_t cellText(VString& out, int32_t row, int32_t column, int16_t precise) const;
  int16_t setCellValue(float value, int32_t row, int32_t column, int16_t keepUndo);
  int16_t setCellDate(int32_t dateValue, int32_t row, int32_t column, int16_t keepUndo);
  int16_t enterCellText(const char* text, int32_t row, int32_t column, int16_t keepUndo);
  int16_t showTypedText(const char* text, int keyCode);
  int16_t undo();
  // Heading: (int column, VString* out); value: (int row, int column,
  // void* fourBytes) answering the kind. The two further operations are
  // kept unused.
  void setCellSource(VObject* client, VMethod heading, VMethod value, VMethod further1 = nullptr,
                     VMethod further2 = nullptr);
  const VString* columnHeading(int column) const;
  // A column's arrays (null when it has none, as a fundamental column):
  // the values, or a date column's low halves, and a date column's high
  // halves.
  const DataArray* columnValues(int column) const;
  const DataArray* columnHighHalves(int column) const;
  // The bytes the grid holds for its cells, room included.
  uint64_t cellBytes() const;
  // A date cell's value from its two halves; MISSING_VALUE when either is
  // missing (a row whose halves were never written holds no date).
  // Inline: storing reads a million of them.
  static uint32_t dateOfHalves(float lowHalf, float highHalf) {
    if (isHalfMissing(lowHalf) || isHalfMissing(highHalf)) return static_cast<uint32_t>(MISSING_VALUE);
    const auto low = static_cast<int64_t>(lowHalf);
    const auto high = static_cast<int64_t>(highHalf);
    return static_cast<uint32_t>(high * 65536 + (((low % 65536) + 65536) % 65536));
  }
  // dateOfHalves of n rows at once.
  static void datesOfHalves(const float* lowHalves, const float* highHalves, int32_t n, uint32_t* out);
  int16_t writeText(VString& out);
  // The rows of a column whose cells hold a value (neither of the two "no
  // value" marks), ascending. The grid remembers which blocks of rows may
  // hold one, so that asking again after a few edits looks only at those
  // blocks: a million-row fundamental column holds a value in few of them.
  void rowsHoldingValues(int column, std::vector<int32_t>& rows) const;
  // The same rows with their values.
  void valuesHeld(int column, std::vector<RecordValue>& out) const;

  // ----- Display and input -----------------------------------------------------------------
  int16_t setCurrentCell(int32_t row, int32_t column, int16_t scroll);
  int16_t redrawCell(int32_t row, int32_t column);
  int hitTest(int x, int y, int32_t* row, int32_t* column, int32_t* edge = nullptr) const;
  int16_t cellRect(int32_t row, int32_t column, RECT* out) const;
  int16_t drawCellFrame(int32_t row, int32_t column);
  void drawResizeLine(int32_t x);
  int32_t columnsFitting(int32_t first, int32_t windowWidth) const;
  int16_t scrollToRow(int32_t row);
  int16_t scrollToColumn(int32_t column);
  VScrollBar* verticalBar() const { return vbar_; }
  VScrollBar* horizontalBar() const { return hbar_; }
  // The area the cells are laid out in: the client area less the scroll
  // bars shown.
  int32_t viewWidth() const { return viewW_; }
  int32_t viewHeight() const { return viewH_; }

  // ----- State the window reads and writes --------------------------------------------------
  int32_t options = 15;
  int32_t columnsDefined = 0;
  int32_t rowsWithData = 0;
  int32_t gridColumns = 256;
  int32_t gridRows = 16000;
  int32_t currentRow = 0;
  int32_t currentColumn = 0;
  int16_t modified = 0;
  int16_t showTimes = 0;
  char zone = 0;
  VString missingText;
  int32_t protectedRows = 0;
  VString protectedMessage;
  int16_t protectedRowsChanged = 0;
  int16_t undoKind = UndoNothing;

  // Layout, measured at construction.
  int32_t numberWidth = 0;
  int32_t dateTimeWidth = 0;
  int32_t dateWidth = 0;
  int32_t rowHeight = 0;
  int32_t rowNumberWidth = 0;
  int32_t headingHeight = 0;
  // The visible range.
  int32_t topRow = 0;
  int32_t lastVisibleRow = 0;
  int32_t firstVisibleColumn = 0;
  int32_t lastVisibleColumn = 0;
  int16_t showCellFrame = 1;

 private:
  struct Column {
    VString* heading = nullptr;
    int32_t width = 0;
    char field = 0;
    DataArray* values = nullptr;
    DataArray* highHalves = nullptr;
    // Per block of kHeldBlock rows, whether it may hold a value; valid only
    // while heldKnown (a load or a move of rows forgets it, a cell write
    // marks its block).
    mutable std::vector<uint8_t> heldBlocks;
    mutable bool heldKnown = false;
    // A fundamental column: the rows holding a value, ascending, instead
    // of values.
    bool sparse = false;
    std::vector<RecordValue> held;
  };
  static constexpr int32_t kHeldBlock = 16;  // one cache line of cells
  friend class SheetEditLine;

  static bool isHalfMissing(float v) { return v == MISSING_VALUE_FLOAT || v == NO_RESULT_VALUE_FLOAT; }
  void makeRoom(int column);
  // The two ends of a cell write: -1 resolved, modified set, the undo
  // record and the arrays made; then the extent grown and laid out again
  // when the write widened it. beginWrite is false for a grid without rows
  // or columns.
  bool beginWrite(int32_t& row, int32_t& column, bool keepUndo, bool date, bool clearing);
  void endWrite(int32_t row, int32_t column);
  // Moves the visible range to a new first row or column (the scroll bar
  // follows) with the frame kept off the pixels that move.
  void scrollWithoutFrame(VScrollBar* bar, int32_t position);
  // The two halves of a scroll step: the frame erased before the pixels
  // move (answers whether it was shown), then the pixels moved and the
  // strip painted, or the whole window repainted.
  bool frameOffForPixels(bool pixels);
  void showMoved(bool pixels, bool frame, const RECT& area, int dx, int dy);
  void measure();
  bool readOnly() const { return (options & SheetReadOnly) != 0; }
  int32_t x0() const { return (options & SheetRowNumbers) ? rowNumberWidth : 0; }
  int32_t y0() const { return (options & SheetHeadings) ? headingHeight : 0; }
  // The cell's text into buf (at least 64 bytes); false when unreadable.
  bool formatCell(char* buf, int32_t row, int32_t column, bool precise) const;
  // The heading text of a column into out.
  void headingText(VString& out, int column) const;
  // Asks the protected-row question when row lies below protectedRows;
  // false when the answer is No.
  bool confirmProtected(int32_t row);
  void stopBox(unsigned id);
  void layout(int width, int height);
  void placeBars(int width, int height, bool vertical, bool horizontal);
  void loadEditor();
  void drawCellText(VPort& port, const RECT& cell, const char* text);
  void shiftRows(int32_t count);
  void moveBy(int32_t dRow, int32_t dColumn);
  void typed(char character, int code);
  void scrollBarMoved(VScrollBar* bar);
  void clearCurrentCell();

  std::vector<Column> columns_;
  VFont* font_ = nullptr;
  bool ownsFont_ = false;
  VPort port_;
  VPen pen_;
  VBrush brush_;
  SheetEditLine* editLine = nullptr;
  VScrollBar* vbar_ = nullptr;
  VScrollBar* hbar_ = nullptr;
  int32_t viewW_ = 0, viewH_ = 0;
  bool ready_ = false;
  // Until the first paint the whole window waits for it: a frame drawn
  // before then would be painted over.
  bool painted_ = false;

  // Undo record.
  float undoValue_ = 0.0f;
  int32_t undoDate_ = 0;
  bool undoIsDate_ = false;
  int32_t undoRow_ = 0, undoColumn_ = 0;

  // Cell source.
  VObject* sourceClient_ = nullptr;
  VMethod sourceHeading_, sourceValue_, sourceFurther1_, sourceFurther2_;

  // Column drag.
  bool dragging_ = false;
  int32_t dragColumn_ = 0, dragPressX_ = 0, dragLineX_ = 0;

  // Scratch of the paint, kept so that painting allocates nothing per cell.
  mutable VString scratch_;
};
