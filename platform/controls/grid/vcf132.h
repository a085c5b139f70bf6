#pragma once
// The spreadsheet control VCF132: a multi-sheet grid in the control module
// "VCF132.OCX" (libVCF132.so in the program directory), self-registering,
// one control class. A host creates it by class id and drives it only by
// the dispatch ids below (CWnd::InvokeHelper, GetProperty, SetProperty);
// its events go to the host's sink map. Rows and columns are 1-based; in a
// range -1 for the rows means whole columns, -1 for the columns whole rows.
//
// Bad calls change nothing and answer DISP_E_BADINDEX (row or column 0 where
// a cell is meant, a range out of order or past the end, a sheet that is not
// there), DISP_E_TYPEMISMATCH (text that is not a range, a kind or value
// the member does not know), DISP_E_MEMBERNOTFOUND (an unknown id).
//
// Texts and numbers: see platform/controls/grid/cellstore.h (the cell
// store). Sizes are twips, 15 to the pixel at 96 dpi. Colours 0x00BBGGRR.
//
// Drawing: into the window's backing image with the drawing layer. The
// column headings across the top (row 0, the header texts or letters), the
// row numbers down the left, the sheet tabs along the bottom, the cells
// with their fills, fonts, colours and alignment, a frame around the active
// cell (the selection itself is not drawn, so that a host's temporary
// selections cost no drawing). Repaint off (property 16 = 0) draws nothing
// and does no layout per cell; the cells changed meanwhile are remembered
// (each cell, ranges as one rectangle) and repainted when it goes on again,
// as is any paint asked for meanwhile. With repaint on a cell's change
// invalidates that cell's rectangle only; a format set to what it already
// is invalidates nothing. A paint draws only the cells in its region.
//
// The user: a click selects a cell (click event, selection change), with
// Shift (a click or an arrow key) the range from the active cell; a click
// on a heading gives row 0; a double click, F2 or a typed character starts
// the in-cell editor (a window-core edit control) after the start-edit
// event, which the host may cancel; Enter ends it (end-edit event: the host
// may replace the text or cancel), Escape cancels it (cancel-edit event).
// Arrow keys, Home, Page Up and Page Down move the active cell; the mouse
// wheel scrolls three rows a notch.
// Scroll bars: window-core scroll-bar children, the vertical one down the
// right edge beside the headings and cells, the horizontal one along the
// bottom edge right of the tabs (from half the width at most; without tabs
// the whole bottom edge less the corner). Each is shown only while the sheet
// does not fit that way: rows past the last fully shown one are used (or
// hold the active cell), or columns up to the column count are wider than
// the room, or the view is already scrolled. A line, a page (the whole rows
// or columns shown) or the thumb moves the first visible row or column, up
// to the last page of the used rows and of the columns; the keys and the
// wheel move the thumbs with the view. Nothing of the sheet is drawn or hit
// under them, and printing draws the cells alone, without bars. Dragging
// the right edge of a column heading sets that column's width (in whole
// pixels); mouse up fires after the width is set. A click on
// a sheet tab makes that sheet current (selection change); a double click
// on a tab edits its name in place, and Enter fires sheet renamed (15).
// Every key goes to the key-down event first; a host that sets the key to 0
// keeps it from the grid. Mouse messages posted to the window act like the
// user's own.
//
// Grid options (bool unless said), kept and read back:
//    1, 15, 23, 26, 27, 67, 75: kept only, no effect.
//    6, 25 (short): kept only.
//   58  the sheet tabs are shown (true by default).
//   72  grid lines are drawn between cells (true by default).
//   76  the row and column headings are shown (true by default).
//   97  the user may edit cells (true by default).
//  101  modified: set by the user's edits and tab renames; the host clears it.
// Print options 37 (grid lines on paper), 48 (headings on paper), 60 and 80
// (kept only) are false until set.
//
// Printing (method 151): the print dialog through the modal hook when asked
// for (a CPrintInfo; its printer and output file are used, the default
// printer when it names none), then the print area (property 46, or the
// used cells) cut into Letter pages across, then down, with the header (40)
// and footer (41) at the page's top and bottom: "&L", "&C", "&R" start the left, centre and right
// parts, "&D" is the date, "&T" the time, "&&" an ampersand. Print preview
// (method 1325) shows the same pages in the platform's preview window.
#include "platform/ole/variant.h"

namespace vcf132 {

constexpr const char* kModuleFile = "VCF132.OCX";
constexpr const char* kProgId = "VCF132.Spreadsheet.1";
// {DC1321EF-5D83-413A-8063-6D629D2F452D}
inline constexpr CLSID kClassId{0xDC1321EF, 0x5D83, 0x413A, {0x80, 0x63, 0x6D, 0x62, 0x9D, 0x2F, 0x45, 0x2D}};

// Properties (get and put unless said).
enum Property : DISPID {
  kRepaint = 16,           // put short: 1 on, 0 off
  kColumnCount = 18,       // long
  kFirstVisibleRow = 20,   // long: the first row shown
  kSelFirstColumn = 28,    // get long (28-31: -1 for whole rows or columns)
  kSelFirstRow = 29,
  kSelLastColumn = 30,
  kSelLastRow = 31,
  kSelectionText = 49,     // text: the selection as a range text
  kPrintHeader = 40,       // text
  kPrintFooter = 41,       // text
  kPrintArea = 46,         // text: a range text, "" for the used cells
  kPrintGridLines = 37,    // bool
  kPrintHeadings = 48,     // bool
  kPrintOption60 = 60,     // bool, kept
  kPrintOption80 = 80,     // bool, kept
  kTitle = 81,             // text: the print job's name
  kNumberFormat = 84,      // put text: of the selection
  kLastColumn = 87,        // get long
  kLastRow = 88,           // get long
  kSheetCount = 105,       // get long
  kCurrentSheet = 106,     // long
  kFontName = 1300,        // text: of the selection (get: its first cell's)
  kFontSize = 1301,        // short, points
  kFontBold = 1302,        // bool
  kFontItalic = 1303,      // bool
  kTextColour = 1306,      // long
  kCellWrites = 1332,      // get long: the cell texts written so far (274, 281 and 1330 puts), for tests
  // With arguments:
  kHeaderText = 272,       // (column, text) put; get (column)
  kCellText = 274,         // (row, column[, text]) get and put
  kEntryText = 281,        // (row, column, text) put; get gives the cell's text
  kColumnWidth = 283,      // (column[, short twips])
  kRowHeight = 284,        // (row) get short twips
  kSheetName = 286,        // (sheet[, text])
  kRowTexts = 1330,        // (row, first column, last column) get: the cells' shown texts, tab-separated; put:
                           // tab-separated parts, one a cell, each led by its kind: 'T' a text, 'E' an entry (as
                           // 281 takes it), '-' alone leaves the cell as it is. A bad part changes nothing
};

// Grid options.
enum Option : DISPID {
  kOption1 = 1,
  kOption6 = 6,  // short
  kOption15 = 15,
  kOption23 = 23,
  kOption25 = 25,  // short
  kOption26 = 26,
  kOption27 = 27,
  kShowTabs = 58,
  kOption67 = 67,
  kShowGridLines = 72,
  kOption75 = 75,
  kShowHeadings = 76,
  kAllowEditing = 97,
  kModified = 101,
};

// Methods.
enum Method : DISPID {
  kGetFill = 118,          // (out short pattern, out long fore, out long back) of the selection's first cell
  kCancelEdit = 129,       // () the edit in progress, firing cancel edit
  kClearRange = 132,       // (r1, c1, r2, c2, short kind): 1 everything, 2 formats, 3 values
  kDeleteRange = 139,      // (r1, c1, r2, c2, short 2): rows move up
  kCopy = 142,             // () the selection to the clipboard, tab-separated lines
  kPrint = 151,            // (bool dialog)
  kGetActiveCell = 169,    // (out long row, out long column)
  kInsertRange = 178,      // (r1, c1, r2, c2, short 2): rows move down
  kRangeTwips = 201,       // (r1, c1, r2, c2, out long x, out long y, out long width, out long height): the
                           // range's rectangle in twips from the first cell shown (the headings left out)
  kSetActiveCell = 211,    // (row, column)
  kSetAlignment = 212,     // (short horizontal, bool wrap, short vertical, short orientation)
  kSetBorders = 213,       // (short outline, left, right, top, bottom, shade, long outline colour, left,
                           // right, top, bottom colour): of the selection. Styles -1 unchanged, 0 none,
                           // 1 thin, 2 thick; the outline draws around the selection, the sides on
                           // every cell; shade kept only
  kFitColumns = 215,       // (r1, c1, r2, c2, bool)
  kDefaultFont = 216,      // (text name, short size)
  kSetFill = 221,          // (short pattern, long fore, long back): pattern 1 solid
  kSetRowHeights = 226,    // (r1, r2, short twips, bool default): true also makes it every row's default
  kSelectRange = 228,      // (r1, c1, r2, c2)
  kSortRange = 230,        // (r1, c1, r2, c2, bool by rows, key1, key2, key3)
  kInsertSheets = 247,     // (sheet, count) before the sheet
  kDeleteSheets = 248,     // (sheet, count)
  kPrintPreview = 1325,    // ()
};

// Events (VTS_ lists as a host's sink map declares them). The quote list
// also wires events 7, 9 and 14 and ignores them; this control never fires
// them.
enum Event : DISPID {
  kEventClick = 1,         // (long row, long column); row 0 the headings
  kEventDblClick = 2,      // (long row, long column)
  kEventCancelEdit = 3,    // ()
  kEventSelChange = 4,     // ()
  kEventStartEdit = 5,     // (BSTR* text, short* cancel)
  kEventEndEdit = 6,       // (BSTR* text, short* cancel)
  kEventSheetRenamed = 15,  // ()
  kEventKeyDown = -602,    // (short* key, short shift)
  kEventMouseDown = -605,  // (short button, short shift, long x, long y)
  kEventMouseUp = -607,    // (short button, short shift, long x, long y)
};

}  // namespace vcf132
