// The spreadsheet control VCF132 (vcf132.h): the control class, its
// dispatch surface, drawing, the user's input and events, printing.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/grid/cellstore.h"
#include "platform/controls/grid/grid_print.h"
#include "platform/controls/grid/vcf132.h"
#include "platform/mfcwin/afx_preview.h"
#include "platform/ole/olectl.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/globalmem.h"

namespace {

using platform::ole::throwDispatchError;
using vcf::Status;

// Turns a refusal of the book into the error a dispatch caller sees: BadIndex and BadValue are
// thrown, Ok falls through. Since the throw leaves the calling method, the redraw and event lines
// written after a must() run just for changes the book accepted.
void must(Status st) {
  if (st == Status::BadIndex) throwDispatchError(DISP_E_BADINDEX);
  if (st == Status::BadValue) throwDispatchError(DISP_E_TYPEMISMATCH);
}

class CGridModule : public COleControlModule {};
CGridModule theApp;

class CGridCtrl;

// The in-cell editor and the tab name editor: a window-core edit control
// whose Enter and Escape go to the grid.
class CCellEditor : public CEdit {
 public:
  // The grid is kept as a plain pointer and not owned. It is the other way round: the grid makes
  // its editor in showEditor and deletes it in its destructor, so the pointer holds as long as the
  // editor exists.
  explicit CCellEditor(CGridCtrl* grid) : m_grid(grid) {}

 protected:
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()

 private:
  CGridCtrl* m_grid;
};

BEGIN_MESSAGE_MAP(CCellEditor, CEdit)
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
END_MESSAGE_MAP()

constexpr int kHeadingHeight = 20;  // pixels
constexpr int kRowHeadingWidth = 40;
constexpr int kTabHeight = 20;
constexpr COLORREF kHeadingFace = RGB(212, 208, 200);
constexpr COLORREF kGridLine = RGB(192, 192, 192);
// Posted once after a batch of changes: the scroll bars follow the sheet.
constexpr UINT kMsgUpdateBars = WM_APP + 0x132;

// Rounds to the nearest pixel by adding half a pixel (7 twips) first: 1440 gives 1447 / 15 = 96,
// 255 gives 262 / 15 = 17, and 22 gives 1 where 23 gives 2. The layout adds up sizes rounded one
// by one, so a total must be summed from px() of each column or row and not taken as px() of the
// summed twips, or edges would drift apart.
int px(int twips) { return (twips + vcf::kTwipsPerPixel / 2) / vcf::kTwipsPerPixel; }

// The window and dispatch object around one Book. A dispatch call or a user action changes the
// book first and then reports what it touched through one of the changed... or invalidate...
// methods. With repaint on these invalidate pixels at once; with repaint off they gather notes
// that SetRepaint turns into rectangles later. Layout is not stored: positions are worked out from
// the sheet's first shown row and column and the sizes in the book whenever they are needed, so
// there is no cached layout to keep in step.
class CGridCtrl : public COleControl {
  DECLARE_OLECREATE_EX(CGridCtrl)
  DECLARE_DISPATCH_MAP()

 public:
  CGridCtrl() {
    // The options start with a value for each id here. headingHeight, rowHeadingWidth and
    // tabHeight are const and read the map with at(), which throws for an absent key, so the
    // entries for headings and tabs have to exist before any layout is asked for.
    for (DISPID id : {1, 15, 23, 26, 27, 67, 75, 6, 25}) m_options[id] = 0;
    m_options[vcf132::kShowTabs] = 1;
    m_options[vcf132::kShowGridLines] = 1;
    m_options[vcf132::kShowHeadings] = 1;
    m_options[vcf132::kAllowEditing] = 1;
    m_options[vcf132::kModified] = 0;
  }
  // Frees the editor object; its window is already destroyed in OnDestroy. Deleting null is fine
  // when no edit was ever started.
  ~CGridCtrl() override { delete m_editor; }

  vcf::Book& book() { return m_book; }

  // ----- Dispatch members ----------------------------------------------------
  short GetRepaint() { return m_repaint ? 1 : 0; }
  // Any value but 0 turns repaint on. Going from off to on replays what was held back, in an order
  // that matters: the pending scroll first, because it changes the first shown row and column,
  // then the notes, whose pixels depend on those two.
  void SetRepaint(short on) {
    const bool was = m_repaint;
    // Set before the work below, since scrollIntoView looks at it: were it still false, the call
    // would just note the scroll again and return.
    m_repaint = on != 0;
    if (m_repaint && !was && m_hWnd) {
      if (m_scrollPending) {
        m_scrollPending = false;
        scrollIntoView(m_book.sheet().activeRow, m_book.sheet().activeColumn);
      }
      // What changed meanwhile, as one rectangle.
      flushNotes();
      requestBars();
      if (m_pendingAll) InvalidateRect(nullptr, FALSE);
      else if (!m_pending.IsRectEmpty()) InvalidateRect(&m_pending, FALSE);
    }
    // Outside the block above on purpose: the notes are dropped also when there is no window to
    // invalidate or repaint was on already, so nothing stale is left for the next batch. A first
    // row of 0 marks the box of noted ranges as empty.
    if (m_repaint) {
      m_pending.SetRectEmpty();
      m_pendingAll = false;
      m_pendingR1 = 0;
      m_notedCells.clear();
    }
  }
  LONG GetColumnCount() { return m_book.sheet().columnCount; }
  void SetColumnCount(LONG n) {
    must(m_book.setColumnCount(n));
    changedAll();
  }
  LONG GetFirstVisibleRow() { return m_book.sheet().topRow; }
  void SetFirstVisibleRow(LONG row) {
    if (row < 1 || row > vcf::kMaxRows) throwDispatchError(DISP_E_BADINDEX);
    m_book.sheet().topRow = static_cast<int>(row);
    changedAll();
  }
  // These four give the selection as the sheet holds it, with -1 kept: after a click on the
  // heading of column 3 the first and last row read -1 and both columns read 3. A caller that
  // needs bounds has to allow for that.
  LONG GetSelFirstColumn() { return m_book.sheet().selection.c1; }
  LONG GetSelFirstRow() { return m_book.sheet().selection.r1; }
  LONG GetSelLastColumn() { return m_book.sheet().selection.c2; }
  LONG GetSelLastRow() { return m_book.sheet().selection.r2; }
  // The one setter behind the properties that can't be written, such as the selection's corners,
  // the last row and the number of sheets. The dispatch map wants a setter for each property, and
  // this one answers every write with an error.
  void SetReadOnly(LONG) { throwDispatchError(DISP_E_MEMBERNOTFOUND); }
  BSTR GetSelectionText() { return SysAllocString(vcf::rangeText(m_book.sheet().selection).c_str()); }
  void SetSelectionText(LPCTSTR text) {
    vcf::Range r;
    if (!vcf::parseRange(text, &r)) throwDispatchError(DISP_E_TYPEMISMATCH);
    selectRange(r);
  }
  BSTR GetHeader() { return SysAllocString(m_printHeader.c_str()); }
  void SetHeader(LPCTSTR s) { m_printHeader = s; }
  BSTR GetFooter() { return SysAllocString(m_printFooter.c_str()); }
  void SetFooter(LPCTSTR s) { m_printFooter = s; }
  BSTR GetPrintArea() { return SysAllocString(m_printArea.c_str()); }
  // An empty text is accepted and takes the print area away; printJob then prints the used cells.
  // Any other text must parse as a range now, so that a bad one is reported to the caller who set
  // it and not at printing time.
  void SetPrintArea(LPCTSTR s) {
    vcf::Range r;
    if (*s && !vcf::parseRange(s, &r)) throwDispatchError(DISP_E_TYPEMISMATCH);
    m_printArea = s;
  }
  BSTR GetTitle() { return SysAllocString(m_title.c_str()); }
  void SetTitle(LPCTSTR s) { m_title = s; }
  BSTR GetNumberFormat() { return SysAllocString(selFormat().number.c_str()); }
  void SetNumberFormat(LPCTSTR f) {
    // The accepted formats are compared letter by letter, so "0.0" or "MM/DD" is refused. The
    // empty text is allowed and means the general format. The check comes before formatSelection,
    // so a refused format leaves the selection as it was.
    const std::string s = f;
    if (!(s.empty() || s == "0" || s == "0.00" || s == "0.000" || s == "0.0000" || s == "mm/dd"))
      throwDispatchError(DISP_E_TYPEMISMATCH);
    formatSelection([&](vcf::Format& x) { x.number = s; });
  }
  LONG GetLastColumn() { return m_book.lastColumn(); }
  LONG GetLastRow() { return m_book.lastRow(); }
  LONG GetSheetCount() { return m_book.sheetCount(); }
  LONG GetCurrentSheet() { return m_book.current(); }
  void SetCurrentSheet(LONG n) {
    // Setting the sheet that is current already does nothing at all: no edit is ended, nothing is
    // drawn and no event goes out.
    if (n == m_book.current()) return;
    // An open edit must end before the switch. endEdit writes to the book's current sheet at the
    // remembered row and column, so after setCurrent the text would land in the same cell of the
    // other sheet.
    endEditIfAny();
    must(m_book.setCurrent(n));
    changedAll();
    fire(vcf132::kEventSelChange);
  }
  BSTR GetFontName() { return SysAllocString(selFormat().font.c_str()); }
  void SetFontName(LPCTSTR name) {
    const std::string s = name;
    if (s.empty()) throwDispatchError(DISP_E_TYPEMISMATCH);
    formatSelection([&](vcf::Format& x) { x.font = s; });
  }
  short GetFontSize() { return static_cast<short>(selFormat().size); }
  void SetFontSize(short size) {
    if (size < 1 || size > 409) throwDispatchError(DISP_E_TYPEMISMATCH);
    formatSelection([&](vcf::Format& x) { x.size = size; });
  }
  BOOL GetFontBold() { return selFormat().bold; }
  void SetFontBold(BOOL b) { formatSelection([&](vcf::Format& x) { x.bold = b != 0; }); }
  BOOL GetFontItalic() { return selFormat().italic; }
  void SetFontItalic(BOOL b) { formatSelection([&](vcf::Format& x) { x.italic = b != 0; }); }
  LONG GetTextColour() { return static_cast<LONG>(selFormat().text); }
  // The top byte is dropped because a Colour is 0x00BBGGRR. Left in, it would make two formats of
  // the same colour compare unequal, and formatSelection would redraw for nothing.
  void SetTextColour(LONG c) { formatSelection([&](vcf::Format& x) { x.text = static_cast<vcf::Colour>(c) & 0xFFFFFF; }); }

  // The options share these template methods: the dispatch map instantiates one pair per dispatch
  // id, and the id is the key into m_options. A flag is stored as 0 or 1 whatever the host passes.
  template <DISPID Id>
  BOOL GetOption() {
    return m_options[Id] != 0;
  }
  template <DISPID Id>
  void SetOption(BOOL v) {
    m_options[Id] = v ? 1 : 0;
    // Everything is redrawn, since an option such as headings or tabs moves all cells and not just
    // one part of the window.
    changedAll();
  }
  template <DISPID Id>
  short GetShortOption() {
    return static_cast<short>(m_options[Id]);
  }
  // The short options are stored as given, with neither a range check nor a redraw.
  template <DISPID Id>
  void SetShortOption(short v) {
    m_options[Id] = v;
  }
  template <DISPID Id>
  BOOL GetPrintOption() {
    return m_printOptions[Id];
  }
  // These are read when a print job is made, so the screen has nothing to redraw.
  template <DISPID Id>
  void SetPrintOption(BOOL v) {
    m_printOptions[Id] = v != 0;
  }

  BSTR GetHeaderText(LONG column) {
    // Row 1 exists in every sheet, so this check tests the column alone. The other members that
    // take just a column or a row use the same trick.
    must(m_book.check(1, column));
    return SysAllocString(m_book.header(column).c_str());
  }
  void SetHeaderText(LONG column, LPCTSTR text) {
    must(m_book.setHeader(column, text));
    invalidateHeading(column);
  }
  BSTR GetCellText(LONG row, LONG column) {
    must(m_book.check(row, column));
    return SysAllocString(m_book.shownText(row, column).c_str());
  }
  // Joins the shown texts of one row with tabs, so a call for n columns gives n - 1 tabs and empty
  // cells show as nothing between two of them. These are texts as displayed, with number formats
  // applied, and carry none of the marks that SetRowTexts expects.
  BSTR GetRowTexts(LONG row, LONG first, LONG last) {
    must(m_book.check(row, first));
    must(m_book.check(row, last));
    if (last < first) throwDispatchError(DISP_E_BADINDEX);
    std::string out;
    for (LONG c = first; c <= last; ++c) {
      if (c > first) out += '\t';
      out += m_book.shownText(row, c);
    }
    return SysAllocString(out.c_str());
  }
  // Parts checked whole before a cell changes: a bad one changes nothing.
  void SetRowTexts(LONG row, LONG first, LONG last, LPCTSTR text) {
    must(m_book.check(row, first));
    must(m_book.check(row, last));
    if (last < first) throwDispatchError(DISP_E_BADINDEX);
    // One part per column, split at each tab, so a text holding a tab can't be passed this way. A
    // part's first letter says what to do: T writes plain text, E writes as typed, and a lone -
    // leaves the cell alone. For columns 3 to 5, "Tabc", "-", "E1/2" writes abc into 3, skips 4
    // and enters 1/2 into 5.
    std::vector<std::string> parts(1);
    for (const char* p = text; *p; ++p) {
      if (*p == '\t') parts.emplace_back();
      else parts.back() += *p;
    }
    // The number of parts must match the columns: 3 to 5 needs exactly three. An empty text still
    // makes one empty part, which the loop below refuses, as every part needs its mark.
    if (static_cast<LONG>(parts.size()) != last - first + 1) throwDispatchError(DISP_E_TYPEMISMATCH);
    for (const std::string& part : parts)
      if (part.empty() || (part[0] != 'T' && part[0] != 'E' && part[0] != '-') || (part[0] == '-' && part.size() > 1))
        throwDispatchError(DISP_E_TYPEMISMATCH);
    for (LONG c = first; c <= last; ++c) {
      const std::string& part = parts[static_cast<size_t>(c - first)];
      if (part[0] == '-') continue;
      // What follows the mark is taken whole, so "T" alone writes an empty text, while "-" never
      // gets here and isn't counted as a write.
      const std::string value = part.substr(1);
      must(part[0] == 'E' ? m_book.setEntry(row, c, value) : m_book.setText(row, c, value));
      ++m_cellWrites;
      changedCell(row, c);
    }
  }
  // Counts cell writes made through the dispatch members for plain, entry and row texts. What the
  // user types in the editor goes from endEdit straight to the book and is not counted.
  LONG GetCellWrites() { return m_cellWrites; }
  void SetCellText(LONG row, LONG column, LPCTSTR text) {
    must(m_book.setText(row, column, text));
    ++m_cellWrites;
    changedCell(row, column);
  }
  void SetEntryText(LONG row, LONG column, LPCTSTR text) {
    must(m_book.setEntry(row, column, text));
    ++m_cellWrites;
    changedCell(row, column);
  }
  short GetColumnWidth(LONG column) {
    must(m_book.check(1, column));
    return static_cast<short>(m_book.columnWidth(column));
  }
  void SetColumnWidth(LONG column, short twips) {
    must(m_book.setColumnWidth(column, twips));
    changedAll();
  }
  short GetRowHeight(LONG row) {
    must(m_book.check(row, 1));
    return static_cast<short>(m_book.rowHeight(row));
  }
  void SetRowHeightNotSupported(LONG, short) { throwDispatchError(DISP_E_MEMBERNOTFOUND); }
  BSTR GetSheetName(LONG sheet) {
    std::string name;
    must(m_book.sheetName(sheet, &name));
    return SysAllocString(name.c_str());
  }
  void SetSheetName(LONG sheet, LPCTSTR name) {
    must(m_book.setSheetName(sheet, name));
    invalidateTabs();
  }

  void GetFill(short* pattern, LONG* fore, LONG* back) {
    const vcf::Format& f = selFormat();
    *pattern = f.pattern;
    *fore = static_cast<LONG>(f.fore);
    *back = static_cast<LONG>(f.back);
  }
  // Works in two situations. While the host handles the start-edit event there is no editor yet,
  // so a flag is left for startEdit to read when the event returns. Otherwise an open cell edit is
  // hidden without writing its text. The cancel event goes out in both. Renaming a tab doesn't
  // count as editing() and is left alone.
  void CancelEdit() {
    if (m_inStartEdit) {
      m_cancelStart = true;
      fire(vcf132::kEventCancelEdit);
      return;
    }
    if (!editing()) return;
    hideEditor();
    fire(vcf132::kEventCancelEdit);
  }
  void ClearRange(LONG r1, LONG c1, LONG r2, LONG c2, short kind) {
    const vcf::Range r{r1, c1, r2, c2};
    must(m_book.clear(r, kind));
    changedRange(r);
  }
  void DeleteRange(LONG r1, LONG c1, LONG r2, LONG c2, short kind) {
    must(m_book.deleteRange(vcf::Range{r1, c1, r2, c2}, kind));
    // Rows from r1 on may have moved, so everything below is redrawn and not the range alone. For
    // whole columns r1 is -1, which changedBelow takes as the whole window.
    changedBelow(r1);
  }
  void Copy() {
    // The text is made before the clipboard is opened, so other programs are locked out of it no
    // longer than the copying takes.
    const std::string text = m_book.selectionText();
    if (!::OpenClipboard(m_hWnd)) throwDispatchError(E_FAIL);
    EmptyClipboard();
    // CF_TEXT ends at a zero byte, hence one byte more than the text; the copy below takes that
    // byte along.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block) {
      char* p = static_cast<char*>(GlobalLock(block));
      std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
      GlobalUnlock(block);
      // After a successful call the system owns the block, which is why it isn't freed here.
      SetClipboardData(CF_TEXT, block);
    }
    CloseClipboard();
  }
  void Print(BOOL dialog);
  void PrintPreview();
  void GetActiveCell(LONG* row, LONG* column) {
    *row = m_book.sheet().activeRow;
    *column = m_book.sheet().activeColumn;
  }
  void InsertRange(LONG r1, LONG c1, LONG r2, LONG c2, short kind) {
    must(m_book.insertRange(vcf::Range{r1, c1, r2, c2}, kind));
    changedBelow(r1);
  }
  void SetActiveCell(LONG row, LONG column) {
    // Read before setActive overwrites them: the frame has to vanish from the old cell as well as
    // appear on the new one, so both are redrawn.
    const int oldR = m_book.sheet().activeRow, oldC = m_book.sheet().activeColumn;
    must(m_book.setActive(row, column));
    // Setting the same cell again neither redraws nor scrolls, even when the user has scrolled it
    // out of view.
    if (oldR == row && oldC == column) return;
    changedCell(oldR, oldC);
    changedCell(row, column);
    scrollIntoView(row, column);
  }
  // Gives the range's place in twips, measured from the first shown column and row and without the
  // headings. With column 1 first and default widths, columns 2 to 3 give x = 1440 and width =
  // 2880. With column 3 first, column 1 gives x = -2880.
  void RangeTwips(LONG r1, LONG c1, LONG r2, LONG c2, LONG* x, LONG* y, LONG* width, LONG* height) {
    vcf::Box b;
    must(m_book.resolve(vcf::Range{r1, c1, r2, c2}, &b));
    const vcf::Sheet& s = m_book.sheet();
    // Sums the sizes from one index up to but not including another, counting negative when the
    // target lies before the start. The end of a Box is inclusive, hence the + 1 for width and
    // height below.
    auto offset = [](int from, int to, auto size) {
      LONG t = 0;
      if (to >= from)
        for (int i = from; i < to; ++i) t += size(i);
      else
        for (int i = to; i < from; ++i) t -= size(i);
      return t;
    };
    auto w = [&](int c) { return static_cast<LONG>(m_book.columnWidth(c)); };
    auto h = [&](int r) { return static_cast<LONG>(m_book.rowHeight(r)); };
    *x = offset(s.leftColumn, b.c1, w);
    *y = offset(s.topRow, b.r1, h);
    *width = offset(b.c1, b.c2 + 1, w);
    *height = offset(b.r1, b.r2 + 1, h);
  }
  void SetBorders(short outline, short left, short right, short top, short bottom, short, LONG outlineColour,
                  LONG leftColour, LONG rightColour, LONG topColour, LONG bottomColour) {
    // -1 leaves a side as it is; 0 to 2 are the styles of Format::border. All five are checked
    // before the first format changes, so a bad one changes nothing.
    for (short st : {outline, left, right, top, bottom})
      if (st < -1 || st > 2) throwDispatchError(DISP_E_TYPEMISMATCH);
    // The order left, right, top, bottom is that of Format::border and borderColour; the indices 0
    // to 3 in the edge calls below rely on it too.
    const short sides[4] = {left, right, top, bottom};
    const LONG colours[4] = {leftColour, rightColour, topColour, bottomColour};
    formatSelection([&](vcf::Format& x) {
      for (int i = 0; i < 4; ++i)
        if (sides[i] >= 0) {
          x.border[i] = sides[i];
          x.borderColour[i] = static_cast<vcf::Colour>(colours[i]) & 0xFFFFFF;
        }
    });
    if (outline < 0) return;
    // The outline: the outer sides of the selection's edge cells.
    vcf::Box b;
    const vcf::Range sel = m_book.sheet().selection;
    if (m_book.resolve(sel, &b) != Status::Ok) return;
    const vcf::Colour c = static_cast<vcf::Colour>(outlineColour) & 0xFFFFFF;
    // Sets one side of the cells in a strip of the selection. For B2:D5 the four calls below are
    // B2:B5 left, D2:D5 right, B2:D2 top and B5:D5 bottom. They come after the four sides were set
    // on all cells, so at the outer edges the outline wins.
    auto edge = [&](int r1, int c1, int r2, int c2, int side) {
      m_book.format(vcf::Range{r1, c1, r2, c2}, [&](vcf::Format& x) {
        x.border[side] = outline;
        x.borderColour[side] = c;
      });
    };
    // For whole columns the left and right strips are passed on with -1 as rows, and for whole
    // rows the top and bottom strips with -1 as columns. The format is then kept on the column or
    // row itself instead of on thousands of single cells.
    const bool rows = sel.wholeRows(), cols = sel.wholeColumns();
    edge(cols ? -1 : b.r1, b.c1, cols ? -1 : b.r2, b.c1, 0);
    edge(cols ? -1 : b.r1, b.c2, cols ? -1 : b.r2, b.c2, 1);
    edge(b.r1, rows ? -1 : b.c1, b.r1, rows ? -1 : b.c2, 2);
    edge(b.r2, rows ? -1 : b.c1, b.r2, rows ? -1 : b.c2, 3);
    // The strips were set through the book directly, past the comparison in formatSelection, so
    // the redraw has to be asked for here.
    changedRange(sel);
  }
  // The horizontal alignment is the one argument used; the unnamed ones keep the signature in line
  // with the dispatch map.
  void SetAlignment(short horizontal, BOOL, short, short) {
    if (horizontal < 1 || horizontal > 4) throwDispatchError(DISP_E_TYPEMISMATCH);
    formatSelection([&](vcf::Format& x) { x.align = horizontal; });
  }
  void FitColumns(LONG r1, LONG c1, LONG r2, LONG c2, BOOL);
  void DefaultFont(LPCTSTR name, short size) {
    if (!*name || size < 1 || size > 409) throwDispatchError(DISP_E_TYPEMISMATCH);
    m_book.setDefaultFont(name, size);
    changedAll();
  }
  void SetFill(short pattern, LONG fore, LONG back) {
    if (pattern < 0 || pattern > 1) throwDispatchError(DISP_E_TYPEMISMATCH);
    formatSelection([&](vcf::Format& x) {
      x.pattern = pattern;
      x.fore = static_cast<vcf::Colour>(fore) & 0xFFFFFF;
      x.back = static_cast<vcf::Colour>(back) & 0xFFFFFF;
    });
  }
  void SetRowHeights(LONG r1, LONG r2, short twips, BOOL asDefault) {
    must(m_book.setRowHeights(r1, r2, twips));
    if (asDefault) must(m_book.setRowHeights(-1, -1, twips));
    changedAll();
  }
  void SelectRange(LONG r1, LONG c1, LONG r2, LONG c2) { selectRange(vcf::Range{r1, c1, r2, c2}); }
  void SortRange(LONG r1, LONG c1, LONG r2, LONG c2, BOOL byRows, LONG k1, LONG k2, LONG k3) {
    if (!byRows) throwDispatchError(DISP_E_TYPEMISMATCH);  // by rows only
    const int keys[3] = {k1, k2, k3};
    const vcf::Range r{r1, c1, r2, c2};
    must(m_book.sortRows(r, keys));
    changedRange(r);
  }
  void InsertSheets(LONG before, LONG count) {
    must(m_book.insertSheets(before, count));
    // The current sheet stays the same one, so its cells need no drawing. The call also asks for a
    // scroll bar update, which lets the horizontal bar move to the end of the longer row of tabs.
    invalidateTabs();
  }
  void DeleteSheets(LONG first, LONG count) {
    // Kept from before the deletion to tell whether the sheet the user was looking at is among the
    // deleted ones. With first 2 and count 2, sheets 2 and 3 go: was = 3 fires the event, was = 4
    // doesn't.
    const int was = m_book.current();
    // Before the deletion, so that an open edit is written to its own sheet while that sheet is
    // still there.
    endEditIfAny();
    must(m_book.deleteSheets(first, count));
    changedAll();
    if (was >= first && was < first + count) fire(vcf132::kEventSelChange);
  }

  // ----- Printing (grid_print.h) -----------------------------------------------
  vcf::PrintJob printJob();

  // ----- Editing -----------------------------------------------------------------
  bool editing() const { return m_editor && m_editor->m_hWnd && m_editor->IsWindowVisible() && !m_editingTab; }
  // Called by the editor window for Enter and Escape.
  void editorKey(UINT key);

 protected:
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint pt);
  afx_msg void OnLButtonUp(UINT flags, CPoint pt);
  afx_msg void OnMouseMove(UINT flags, CPoint pt);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
  afx_msg void OnRButtonDown(UINT flags, CPoint pt);
  afx_msg void OnRButtonUp(UINT flags, CPoint pt);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

 private:
  // ----- Layout (pixels) -----------------------------------------------------------
  int headingHeight() const { return m_options.at(vcf132::kShowHeadings) ? kHeadingHeight : 0; }
  int rowHeadingWidth() const { return m_options.at(vcf132::kShowHeadings) ? kRowHeadingWidth : 0; }
  int tabHeight() const { return m_options.at(vcf132::kShowTabs) ? kTabHeight : 0; }
  CRect client() const {
    CRect r;
    if (m_hWnd) GetClientRect(&r);
    return r;
  }
  // The client area less the tab strip and the scroll bars shown: the
  // headings and cells are laid out, drawn and hit in it alone.
  CRect view() const {
    CRect r = client();
    if (m_vShown) r.right -= barSize();
    // With tabs shown the horizontal bar lies inside the tab strip, so the strip's height is all
    // that is taken away. Without tabs the bar needs its own room.
    if (tabHeight()) r.bottom -= tabHeight();
    else if (m_hShown) r.bottom -= barSize();
    return r;
  }
  CRect cellArea() const {
    CRect r = view();
    r.left += rowHeadingWidth();
    r.top += headingHeight();
    return r;
  }
  static int barSize() { return GetSystemMetrics(SM_CXVSCROLL); }
  // The vertical bar runs down the right edge beside the headings and
  // cells; the horizontal one lies along the bottom edge, right of the
  // tabs when they are shown (from half the width at most).
  CRect vbarRect() const {
    const CRect v = view(), c = client();
    return CRect(c.right - barSize(), 0, c.right, v.bottom);
  }
  CRect hbarRect() const {
    const CRect c = client();
    int left = 0, right = c.right;
    // Leaves 4 pixels after the last tab. With the single tab Sheet1 in a window 600 wide, the tab
    // ends at 60 and the bar starts at 64; many tabs push it no further than 300, so the bar keeps
    // half the width.
    if (tabHeight()) left = std::min<int>(tabRect(m_book.sheetCount()).right + 4, c.Width() / 2);
    else if (m_vShown) right -= barSize();
    return CRect(left, c.bottom - barSize(), right, c.bottom);
  }
  // Left edge of a column, top edge of a row; columns and rows before the
  // first shown ones are off to the left and top.
  int columnX(int c) const {
    int x = rowHeadingWidth();
    const vcf::Sheet& s = m_book.sheet();
    // The distance is walked column by column from the first shown one, so the cost grows with how
    // far away c is. With headings, column 3 first and widths of 96 pixels, column 3 is at 40 and
    // column 1 at 40 - 192 = -152.
    if (c >= s.leftColumn)
      for (int i = s.leftColumn; i < c; ++i) x += px(m_book.columnWidth(i));
    else
      for (int i = c; i < s.leftColumn; ++i) x -= px(m_book.columnWidth(i));
    return x;
  }
  int rowY(int r) const {
    int y = headingHeight();
    const vcf::Sheet& s = m_book.sheet();
    if (r >= s.topRow)
      for (int i = s.topRow; i < r; ++i) y += px(m_book.rowHeight(i));
    else
      for (int i = r; i < s.topRow; ++i) y -= px(m_book.rowHeight(i));
    return y;
  }
  CRect cellRect(int r, int c) const {
    const int x = columnX(c), y = rowY(r);
    return CRect(x, y, x + px(m_book.columnWidth(c)), y + px(m_book.rowHeight(r)));
  }
  // The last row shown may be cut off by the bottom edge. With headings of 20, rows of 17 and a
  // view 100 high, rows 1 to 4 end at 88 and row 5 would end at 105, so 5 is returned though just
  // 12 of its pixels show. Code that needs a fully visible row therefore works with this number
  // less 1.
  int lastShownRow() const {
    const int bottom = view().bottom;
    int r = m_book.sheet().topRow, y = headingHeight();
    while (r < vcf::kMaxRows && y + px(m_book.rowHeight(r)) < bottom) y += px(m_book.rowHeight(r++));
    return r;
  }
  // Like lastShownRow, with the sheet's own column count as the limit: the column returned may be
  // cut off by the right edge.
  int lastShownColumn() const {
    const int right = view().right;
    const vcf::Sheet& s = m_book.sheet();
    int c = s.leftColumn, x = rowHeadingWidth();
    while (c < s.columnCount && x + px(m_book.columnWidth(c)) < right) x += px(m_book.columnWidth(c++));
    return c;
  }
  // Tabs start 2 pixels in and stand 2 apart. The strip is measured from the client area and not
  // from view(), which has it cut off already.
  CRect tabRect(int sheet) const {
    CRect c = client();
    int x = 2;
    for (int i = 1; i < sheet; ++i) x += tabWidth(i) + 2;
    return CRect(x, c.bottom - kTabHeight, x + tabWidth(sheet), c.bottom);
  }
  // An estimate from the length of the name, 7 pixels a letter and 16 around, so layout and hit
  // tests need no device context: Sheet1 gives 58, and a name of two letters gives 30, raised to
  // 40.
  int tabWidth(int sheet) const {
    std::string name;
    m_book.sheetName(sheet, &name);
    return std::max(40, static_cast<int>(name.size()) * 7 + 16);
  }
  // The column whose heading's right edge is within 3 pixels of x, or 0.
  int columnEdgeAt(CPoint pt) const {
    // Widths can be dragged in the heading strip alone, so without headings there is no edge to
    // find. Points at or past the view's right are under the vertical bar.
    if (!headingHeight() || pt.y < 0 || pt.y >= headingHeight() || pt.x >= view().right) return 0;
    const vcf::Sheet& s = m_book.sheet();
    const int last = lastShownColumn();
    // Goes from left to right and takes the first match. Where two edges lie within reach of the
    // same point, as around a very narrow column, the left one is sized.
    for (int c = s.leftColumn; c <= last; ++c) {
      const int right = columnX(c) + px(m_book.columnWidth(c));
      if (pt.x >= right - 3 && pt.x <= right + 3) return c;
    }
    return 0;
  }
  // What lies under a point. OnLButtonDown and OnLButtonDblClk branch on it, and for a Tab the row
  // output of hitTest carries the sheet's number.
  enum class Hit { None, Cell, ColumnHeading, RowHeading, Corner, Tab };
  Hit hitTest(CPoint pt, int* row, int* column) const;

  // ----- Scroll bars -------------------------------------------------------------
  // The rows the sheet reaches: the last used one or the active cell.
  int rowExtent() const { return std::max(m_book.lastRow(), m_book.sheet().activeRow); }
  // Adds widths from the first shown column and stops as soon as the room is used up, so a sheet
  // with many columns costs no more than a screenful. Columns scrolled off to the left aren't seen
  // here; updateBars tests for those itself.
  bool columnsFit() const {
    const vcf::Sheet& s = m_book.sheet();
    int width = 0;
    const int room = view().right - rowHeadingWidth();
    for (int c = s.leftColumn; c <= s.columnCount && width <= room; ++c) width += px(m_book.columnWidth(c));
    return width <= room;
  }
  // The last shown row may be cut off and is left out of the page: rows 1 to 5 shown make a page
  // of 4, so paging down brings the cut row to the top. At least 1, or a very low window could not
  // be paged at all.
  int rowPage() const { return std::max(1, lastShownRow() - m_book.sheet().topRow); }
  int columnPage() const { return std::max(1, lastShownColumn() - m_book.sheet().leftColumn); }
  // The highest first row the bar scrolls to: the sheet's extent less a page.
  int lastTopRow() const { return std::max(m_book.sheet().topRow, rowExtent() - rowPage() + 1); }
  // Posts one message however many changes follow, and the flag stays set until updateBars runs. A
  // host that writes a thousand cells thus pays for one walk over the sheet, after the batch.
  void requestBars() {
    if (m_barsPosted || !m_hWnd) return;
    m_barsPosted = true;
    PostMessage(kMsgUpdateBars);
  }
  LRESULT OnUpdateBars(WPARAM, LPARAM) {
    updateBars();
    return 0;
  }
  void updateBars();
  static void setBar(CScrollBar& bar, int max, int page, int pos, SCROLLINFO* last);
  void scrollRowsTo(int top);
  void scrollColumnsTo(int left);

  // ----- Changes and invalidation ---------------------------------------------
  void changedRect(const CRect& r) {
    if (!m_hWnd) return;
    if (!m_repaint) {
      if (!m_pendingAll) m_pending.UnionRect(&m_pending, &r);
      return;
    }
    requestBars();
    InvalidateRect(&r, FALSE);
  }
  void changedCell(int r, int c) {
    if (!m_hWnd) return;
    if (!m_repaint) {
      // No layout work while repaint is off: only a note of the cell.
      if (m_pendingAll) return;
      // Scattered cells are kept apart so that the later paint touches them alone. Past
      // kMaxNotedCells the list stops growing and further cells merely widen the one box, which
      // bounds the memory and may redraw more than was changed.
      if (m_notedCells.size() < kMaxNotedCells) m_notedCells.emplace_back(r, c);
      else noteCell(r, c);
      return;
    }
    requestBars();  // the cell may be past the rows the bar reaches
    const vcf::Sheet& s = m_book.sheet();
    // A cell outside the view has no pixels to invalidate. This stands after requestBars because a
    // write far below the view can still make the sheet longer.
    if (r < s.topRow || c < s.leftColumn || r > lastShownRow() || c > lastShownColumn()) return;
    const CRect cr = cellRect(r, c);
    InvalidateRect(&cr, FALSE);
  }
  // Grows the box of changed cells. Rows count from 1, so a first row of 0 serves as the mark for
  // an empty box. A range is noted by two calls, one for each of its opposite corners.
  void noteCell(int r, int c) {
    if (m_pendingR1 == 0) {
      m_pendingR1 = m_pendingR2 = r;
      m_pendingC1 = m_pendingC2 = c;
      return;
    }
    m_pendingR1 = std::min(m_pendingR1, r);
    m_pendingR2 = std::max(m_pendingR2, r);
    m_pendingC1 = std::min(m_pendingC1, c);
    m_pendingC2 = std::max(m_pendingC2, c);
  }
  void changedRange(const vcf::Range& range) {
    vcf::Box b;
    if (m_book.resolve(range, &b) != Status::Ok || !m_hWnd) return;
    if (m_repaint) requestBars();
    const vcf::Sheet& s = m_book.sheet();
    // Cuts the range to what can be seen before any pixels are worked out. A whole column ends at
    // row 16384, and rowY adds heights one by one, so the ends are held to 200 rows and 100
    // columns past the first shown ones. A range wholly above or to the left of the view ends with
    // r1 > r2 or c1 > c2 and is dropped.
    const int r1 = std::max(b.r1, s.topRow), c1 = std::max(b.c1, s.leftColumn);
    const int r2 = std::min(b.r2, s.topRow + 200), c2 = std::min(b.c2, s.leftColumn + 100);
    if (r1 > r2 || c1 > c2) return;
    if (!m_repaint) {
      noteCell(r1, c1);
      noteCell(r2, c2);
      return;
    }
    CRect r(columnX(c1), rowY(r1), 0, 0);
    r.right = std::min<LONG>(client().right, columnX(c2) + px(m_book.columnWidth(c2)));
    r.bottom = std::min<LONG>(client().bottom, rowY(r2) + px(m_book.rowHeight(r2)));
    InvalidateRect(&r, FALSE);
  }
  void changedBelow(int row) {
    CRect r = client();
    // A row above the view gives a negative top, which is raised to the client's own. A row of -1
    // skips this line and leaves the whole client area.
    if (row > 0) r.top = std::max<LONG>(r.top, rowY(row));
    changedRect(r);
  }
  // While repaint is off a flag is enough, and it makes later notes needless: changedRect and
  // changedCell check it and stop gathering.
  void changedAll() {
    if (!m_hWnd) return;
    if (!m_repaint) {
      m_pendingAll = true;
      return;
    }
    requestBars();
    InvalidateRect(nullptr, FALSE);
  }
  void invalidateHeading(int column) {
    if (!m_hWnd || !headingHeight()) return;
    changedRect(CRect(columnX(column), 0, columnX(column) + px(m_book.columnWidth(column)), headingHeight()));
  }
  void invalidateTabs() {
    CRect c = client();
    changedRect(CRect(0, c.bottom - kTabHeight, c.right, c.bottom));
  }
  // What was noted while repaint was off: the ranges' box becomes one
  // rectangle of the pending area; the cells are invalidated each on its
  // own (runs of neighbours in a row as one), so that the paint draws those
  // cells alone.
  void flushNotes() {
    // The notes are kept as cells and not as pixels because scrolling or a new width during the
    // batch would have made the pixels wrong. They are measured now, with the layout that will be
    // drawn.
    flushNotedCells();
    if (!m_pendingR1) return;
    const int r1 = m_pendingR1, r2 = m_pendingR2, c1 = m_pendingC1, c2 = m_pendingC2;
    // Empties the box before the return below, so a box out of view isn't carried into the next
    // batch.
    m_pendingR1 = 0;
    const vcf::Sheet& s = m_book.sheet();
    if (r2 < s.topRow || c2 < s.leftColumn) return;
    CRect r(columnX(std::max(c1, s.leftColumn)), rowY(std::max(r1, s.topRow)), 0, 0);
    r.right = std::min<LONG>(client().right, columnX(c2) + px(m_book.columnWidth(c2)));
    r.bottom = std::min<LONG>(client().bottom, rowY(r2) + px(m_book.rowHeight(r2)));
    // Nothing is invalidated here; SetRepaint does that with m_pending after this method returns.
    m_pending.UnionRect(&m_pending, &r);
  }

  void flushNotedCells() {
    if (m_notedCells.empty()) return;
    std::vector<std::pair<int, int>> cells;
    // Takes the list away first, so that it is empty whichever way the method ends. If the whole
    // window is to be redrawn, or there is none, the cells are just dropped.
    cells.swap(m_notedCells);
    if (m_pendingAll || !m_hWnd) return;
    // Sorted by row and then column, the rows can be walked once from the top with a running y,
    // and neighbours in a row stand next to each other, ready to be joined.
    std::sort(cells.begin(), cells.end());
    const vcf::Sheet& s = m_book.sheet();
    const int lastR = lastShownRow(), lastC = lastShownColumn();
    // The shown columns' left edges, once.
    std::vector<int> left;
    // Goes one column past the last shown, so that the right edge of column k is the left edge of
    // k + 1. With columns 3 to 5 shown, the list holds the edges of 3, 4, 5 and 6, and column 5
    // ends at left[3].
    for (int c = s.leftColumn, x = rowHeadingWidth(); c <= lastC + 1; ++c) {
      left.push_back(x);
      if (c <= lastC) x += px(m_book.columnWidth(c));
    }
    int row = s.topRow, y = headingHeight();
    for (size_t i = 0; i < cells.size();) {
      const int r = cells[i].first;
      if (r < s.topRow || r > lastR) {
        ++i;
        continue;
      }
      // row and y carry on from the previous noted row; the heights in between are added just once
      // for the whole list.
      for (; row < r; ++row) y += px(m_book.rowHeight(row));
      const int h = px(m_book.rowHeight(r));
      while (i < cells.size() && cells[i].first == r) {
        const int c1 = cells[i].second;
        int c2 = c1;
        // Joins columns that follow on, and the test with c2 + 1 also swallows a cell noted twice.
        // In row 4 the columns 2, 3, 3, 5 become two rectangles, 2 to 3 and 5 alone.
        for (++i; i < cells.size() && cells[i].first == r && cells[i].second <= c2 + 1; ++i) c2 = cells[i].second;
        const int from = std::max(c1, s.leftColumn), to = std::min(c2, lastC);
        // The whole run lies left or right of the view. i is past it already, so going on can't
        // loop.
        if (from > to) continue;
        const CRect cr(left[from - s.leftColumn], y, left[to - s.leftColumn + 1], y + h);
        InvalidateRect(&cr, FALSE);
      }
    }
  }

  // ----- Selection and formats -------------------------------------------------
  const vcf::Format& selFormat() const {
    const vcf::Range& r = m_book.sheet().selection;
    return m_book.formatOf(r.r1 == -1 ? 1 : r.r1, r.c1 == -1 ? 1 : r.c1);
  }
  // A format set to what it already is draws nothing again (a host that
  // colours a row on every update).
  template <class Fn>
  void formatSelection(Fn&& fn) {
    const vcf::Range r = m_book.sheet().selection;
    bool changed = false;
    // The book may call back for many formats, the sheet's, rows', columns' and cells'. Each is
    // compared with its copy from before, and a single real difference is enough to redraw the
    // range.
    must(m_book.format(r, [&](vcf::Format& x) {
      const vcf::Format before = x;
      fn(x);
      changed = changed || !(x == before);
    }));
    if (changed) changedRange(r);
  }
  // The selection is not drawn (the active cell's frame is): selecting
  // invalidates nothing, so a host's temporary selections cost no drawing.
  void selectRange(const vcf::Range& r) { must(m_book.select(r)); }
  // Scrolls by as little as brings the cell into view. Without a window there is nothing to do,
  // and with repaint off only the wish is noted; SetRepaint then calls this with the cell that is
  // active by that time.
  void scrollIntoView(int row, int column) {
    vcf::Sheet& s = m_book.sheet();
    if (!m_hWnd) return;
    if (!m_repaint) {
      // Layout waits for repaint to go on again.
      m_scrollPending = true;
      return;
    }
    // Up or left, the cell becomes the first shown. Down or right, the view moves one step at a
    // time until the cell is before the last shown one, which may be cut off. The tests against
    // topRow and leftColumn end the loops for a cell larger than the view, which would otherwise
    // never count as fully visible.
    bool moved = false;
    if (row < s.topRow) s.topRow = row, moved = true;
    while (row > lastShownRow() - 1 && s.topRow < row) ++s.topRow, moved = true;
    if (column < s.leftColumn) s.leftColumn = column, moved = true;
    while (column > lastShownColumn() - 1 && s.leftColumn < column) ++s.leftColumn, moved = true;
    if (moved) {
      changedAll();
      // At once instead of posted, so that the thumb moves together with the cells.
      updateBars();
    }
  }
  // The user moved to a cell: it becomes the selection and the active cell.
  void userSelect(int row, int column) {
    vcf::Sheet& s = m_book.sheet();
    // A plain move also resets the far corner, so the next Shift with an arrow extends from this
    // cell and not from an older selection.
    m_extendRow = row;
    m_extendColumn = column;
    // Has to be worked out before the two calls below change the sheet. A click on the cell that
    // is already the whole selection then fires no selection event.
    const bool same = s.activeRow == row && s.activeColumn == column && s.selection == vcf::Range{row, column, row, column};
    selectRange(vcf::Range{row, column, row, column});
    SetActiveCell(row, column);
    if (!same) fire(vcf132::kEventSelChange);
  }
  // Shift with a click or an arrow: from the active cell to (row, column).
  void userExtend(int row, int column) {
    const vcf::Sheet& s = m_book.sheet();
    // The active cell is the fixed corner and (row, column) the moving one. min and max put the
    // ends in order, since the book refuses a range whose ends are not. With B2 active and the far
    // corner at D5, Shift and Up gives B2:D4.
    const vcf::Range r{std::min(row, s.activeRow), std::min(column, s.activeColumn), std::max(row, s.activeRow),
                       std::max(column, s.activeColumn)};
    if (r == s.selection) return;
    // Kept apart from the selection, which no longer tells which of its corners is the moving one.
    m_extendRow = row;
    m_extendColumn = column;
    selectRange(r);
    fire(vcf132::kEventSelChange);
  }
  // Follows SetCurrentSheet, but without must(): the number comes from a hit on a tab and so names
  // an existing sheet, and no dispatch caller waits for an error.
  void userSwitchSheet(int sheet) {
    if (sheet == m_book.current()) return;
    endEditIfAny();
    m_book.setCurrent(sheet);
    changedAll();
    fire(vcf132::kEventSelChange);
  }

  // ----- Events ----------------------------------------------------------------
  void fire(DISPID id) { FireEvent(id, reinterpret_cast<const BYTE*>(VTS_NONE)); }
  void fireCell(DISPID id, int row, int column) {
    FireEvent(id, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), static_cast<LONG>(row), static_cast<LONG>(column));
  }
  // Shift counts 1 and Control 2, so both together give 3. They come from the mouse message's
  // flags, the keys as they were when the button moved.
  void fireMouse(DISPID id, short button, UINT flags, CPoint pt) {
    const short shift = static_cast<short>(((flags & MK_SHIFT) ? 1 : 0) | ((flags & MK_CONTROL) ? 2 : 0));
    FireEvent(id, reinterpret_cast<const BYTE*>(VTS_I2 VTS_I2 VTS_I4 VTS_I4), button, shift, static_cast<LONG>(pt.x),
              static_cast<LONG>(pt.y));
  }
  // The same bits as in fireMouse with 4 for Alt, so Control and Alt give 6. The high bit of
  // GetKeyState means the key is down; the low bit is the toggle state and must not be looked at.
  short shiftState() const {
    return static_cast<short>(((GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
                              ((GetKeyState(VK_MENU) & 0x8000) ? 4 : 0));
  }

  // ----- Editing -----------------------------------------------------------------
  void startEdit(const std::string* typed);
  void endEdit();
  // Called before anything that moves cells, switches sheets or prints. Both kinds of edit are
  // kept and not thrown away: a cell's text goes through endEdit and a tab's name through
  // endTabEdit(true).
  void endEditIfAny() {
    if (editing()) endEdit();
    if (m_editingTab) endTabEdit(true);
  }
  // The editor's window is hidden and kept for the next edit. The focus goes back to the grid, or
  // the arrow keys would reach no one.
  void hideEditor() {
    if (m_editor && m_editor->m_hWnd) m_editor->ShowWindow(SW_HIDE);
    if (m_hWnd) SetFocus();
  }
  void showEditor(const CRect& at, const std::string& text);
  void startTabEdit(int sheet);
  void endTabEdit(bool keep);

  vcf::Book m_book;
  // Keyed by dispatch id. Next to what the host sets, the entry for kModified is also set to 1 by
  // the grid itself when the user edits a cell, renames a tab or drags a column's width.
  std::map<DISPID, LONG> m_options;
  std::map<DISPID, bool> m_printOptions{{37, false}, {48, false}, {60, false}, {80, false}};
  std::string m_printHeader, m_printFooter, m_printArea, m_title;
  bool m_repaint = true;
  // In client pixels, gathered while repaint is off; m_pendingAll overrules it. The box of rows
  // and columns below joins it in flushNotes.
  CRect m_pending;
  bool m_pendingAll = false;
  bool m_scrollPending = false;
  int m_pendingR1 = 0, m_pendingR2 = 0, m_pendingC1 = 0, m_pendingC2 = 0;
  static constexpr size_t kMaxNotedCells = 4096;  // beyond: into the box
  // Counted up by the dispatch members that write cells, one for each cell.
  LONG m_cellWrites = 0;
  std::vector<std::pair<int, int>> m_notedCells;
  // Made at the first edit and owned by the grid. The same window serves cells and tab names, and
  // m_editingTab tells which of the two is going on.
  CCellEditor* m_editor = nullptr;
  // The scroll bars: child controls, shown only when the sheet does not fit.
  CScrollBar m_vbar, m_hbar;
  bool m_vShown = false, m_hShown = false;
  bool m_barsPosted = false;
  // What the bars were last given, so that setBar can leave out calls that would change nothing.
  SCROLLINFO m_vInfo{}, m_hInfo{};
  // The cell being edited, fixed when the edit starts. The text goes back there even if the active
  // cell has moved in the meantime.
  int m_editRow = 0, m_editColumn = 0;
  bool m_editingTab = false;
  int m_tabSheet = 0;
  // True just while the host handles the start-edit event. CancelEdit called from there sets
  // m_cancelStart, since no editor is open that it could close.
  bool m_inStartEdit = false;
  bool m_cancelStart = false;
  // The far corner of a selection extended with Shift.
  int m_extendRow = 1, m_extendColumn = 1;
  // Dragging a column heading's right edge.
  int m_sizingColumn = 0;
  // The mouse position and the width in pixels when the button went down; each move works from
  // these two.
  int m_sizingFromX = 0, m_sizingFromWidth = 0;

  friend class CCellEditor;
};

BEGIN_MESSAGE_MAP(CGridCtrl, COleControl)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSEWHEEL()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_MESSAGE(kMsgUpdateBars, OnUpdateBars)
END_MESSAGE_MAP()

#define GRID_OPTION(id) DISP_PROPERTY_EX_ID(CGridCtrl, "Option" #id, id, GetOption<id>, SetOption<id>, VT_BOOL)
#define GRID_SHORT_OPTION(id) \
  DISP_PROPERTY_EX_ID(CGridCtrl, "Option" #id, id, GetShortOption<id>, SetShortOption<id>, VT_I2)
#define GRID_PRINT_OPTION(id) \
  DISP_PROPERTY_EX_ID(CGridCtrl, "PrintOption" #id, id, GetPrintOption<id>, SetPrintOption<id>, VT_BOOL)

BEGIN_DISPATCH_MAP(CGridCtrl, COleControl)
  DISP_PROPERTY_EX_ID(CGridCtrl, "Repaint", vcf132::kRepaint, GetRepaint, SetRepaint, VT_I2)
  DISP_PROPERTY_EX_ID(CGridCtrl, "MaxCol", vcf132::kColumnCount, GetColumnCount, SetColumnCount, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "TopRow", vcf132::kFirstVisibleRow, GetFirstVisibleRow, SetFirstVisibleRow, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "SelStartCol", vcf132::kSelFirstColumn, GetSelFirstColumn, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "SelStartRow", vcf132::kSelFirstRow, GetSelFirstRow, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "SelEndCol", vcf132::kSelLastColumn, GetSelLastColumn, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "SelEndRow", vcf132::kSelLastRow, GetSelLastRow, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "Selection", vcf132::kSelectionText, GetSelectionText, SetSelectionText, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "PrintHeader", vcf132::kPrintHeader, GetHeader, SetHeader, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "PrintFooter", vcf132::kPrintFooter, GetFooter, SetFooter, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "PrintArea", vcf132::kPrintArea, GetPrintArea, SetPrintArea, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "Title", vcf132::kTitle, GetTitle, SetTitle, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "NumberFormat", vcf132::kNumberFormat, GetNumberFormat, SetNumberFormat, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "LastCol", vcf132::kLastColumn, GetLastColumn, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "LastRow", vcf132::kLastRow, GetLastRow, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "NumSheets", vcf132::kSheetCount, GetSheetCount, SetReadOnly, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "Sheet", vcf132::kCurrentSheet, GetCurrentSheet, SetCurrentSheet, VT_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "FontName", vcf132::kFontName, GetFontName, SetFontName, VT_BSTR)
  DISP_PROPERTY_EX_ID(CGridCtrl, "FontSize", vcf132::kFontSize, GetFontSize, SetFontSize, VT_I2)
  DISP_PROPERTY_EX_ID(CGridCtrl, "FontBold", vcf132::kFontBold, GetFontBold, SetFontBold, VT_BOOL)
  DISP_PROPERTY_EX_ID(CGridCtrl, "FontItalic", vcf132::kFontItalic, GetFontItalic, SetFontItalic, VT_BOOL)
  DISP_PROPERTY_EX_ID(CGridCtrl, "FontColor", vcf132::kTextColour, GetTextColour, SetTextColour, VT_I4)
  GRID_OPTION(1)
  GRID_SHORT_OPTION(6)
  GRID_OPTION(15)
  GRID_OPTION(23)
  GRID_SHORT_OPTION(25)
  GRID_OPTION(26)
  GRID_OPTION(27)
  GRID_OPTION(58)
  GRID_OPTION(67)
  GRID_OPTION(72)
  GRID_OPTION(75)
  GRID_OPTION(76)
  GRID_OPTION(97)
  GRID_OPTION(101)
  GRID_PRINT_OPTION(37)
  GRID_PRINT_OPTION(48)
  GRID_PRINT_OPTION(60)
  GRID_PRINT_OPTION(80)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "ColText", vcf132::kHeaderText, GetHeaderText, SetHeaderText, VT_BSTR, VTS_I4)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "TextRC", vcf132::kCellText, GetCellText, SetCellText, VT_BSTR, VTS_I4 VTS_I4)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "EntryRC", vcf132::kEntryText, GetCellText, SetEntryText, VT_BSTR, VTS_I4 VTS_I4)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "ColWidth", vcf132::kColumnWidth, GetColumnWidth, SetColumnWidth, VT_I2, VTS_I4)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "RowHeight", vcf132::kRowHeight, GetRowHeight, SetRowHeightNotSupported, VT_I2,
                         VTS_I4)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "SheetName", vcf132::kSheetName, GetSheetName, SetSheetName, VT_BSTR, VTS_I4)
  DISP_PROPERTY_PARAM_ID(CGridCtrl, "RowTexts", vcf132::kRowTexts, GetRowTexts, SetRowTexts, VT_BSTR,
                         VTS_I4 VTS_I4 VTS_I4)
  DISP_PROPERTY_EX_ID(CGridCtrl, "CellWrites", vcf132::kCellWrites, GetCellWrites, SetReadOnly, VT_I4)
  DISP_FUNCTION_ID(CGridCtrl, "GetPattern", vcf132::kGetFill, GetFill, VT_EMPTY, VTS_PI2 VTS_PI4 VTS_PI4)
  DISP_FUNCTION_ID(CGridCtrl, "CancelEdit", vcf132::kCancelEdit, CancelEdit, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CGridCtrl, "ClearRange", vcf132::kClearRange, ClearRange, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2)
  DISP_FUNCTION_ID(CGridCtrl, "DeleteRange", vcf132::kDeleteRange, DeleteRange, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2)
  DISP_FUNCTION_ID(CGridCtrl, "EditCopy", vcf132::kCopy, Copy, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CGridCtrl, "FilePrint", vcf132::kPrint, Print, VT_EMPTY, VTS_BOOL)
  DISP_FUNCTION_ID(CGridCtrl, "GetActiveCell", vcf132::kGetActiveCell, GetActiveCell, VT_EMPTY, VTS_PI4 VTS_PI4)
  DISP_FUNCTION_ID(CGridCtrl, "InsertRange", vcf132::kInsertRange, InsertRange, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2)
  DISP_FUNCTION_ID(CGridCtrl, "GetRangeTwips", vcf132::kRangeTwips, RangeTwips, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4)
  DISP_FUNCTION_ID(CGridCtrl, "SetBorder", vcf132::kSetBorders, SetBorders, VT_EMPTY,
                   VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "SetActiveCell", vcf132::kSetActiveCell, SetActiveCell, VT_EMPTY, VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "SetAlignment", vcf132::kSetAlignment, SetAlignment, VT_EMPTY,
                   VTS_I2 VTS_BOOL VTS_I2 VTS_I2)
  DISP_FUNCTION_ID(CGridCtrl, "SetColWidthAuto", vcf132::kFitColumns, FitColumns, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL)
  DISP_FUNCTION_ID(CGridCtrl, "SetDefaultFont", vcf132::kDefaultFont, DefaultFont, VT_EMPTY, VTS_BSTR VTS_I2)
  DISP_FUNCTION_ID(CGridCtrl, "SetPattern", vcf132::kSetFill, SetFill, VT_EMPTY, VTS_I2 VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "SetRowHeight", vcf132::kSetRowHeights, SetRowHeights, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I2 VTS_BOOL)
  DISP_FUNCTION_ID(CGridCtrl, "SetSelection", vcf132::kSelectRange, SelectRange, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "Sort", vcf132::kSortRange, SortRange, VT_EMPTY,
                   VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_I4 VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "InsertSheets", vcf132::kInsertSheets, InsertSheets, VT_EMPTY, VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "DeleteSheets", vcf132::kDeleteSheets, DeleteSheets, VT_EMPTY, VTS_I4 VTS_I4)
  DISP_FUNCTION_ID(CGridCtrl, "FilePrintPreview", vcf132::kPrintPreview, PrintPreview, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

// {DC1321EF-5D83-413A-8063-6D629D2F452D}
IMPLEMENT_OLECREATE_EX(CGridCtrl, vcf132::kProgId, 0xDC1321EF, 0x5D83, 0x413A, 0x80, 0x63, 0x6D, 0x62, 0x9D, 0x2F,
                       0x45, 0x2D)

constexpr UINT kIdsTypeName = 100;
// {DC1321EF-0001-413A-8063-6D629D2F452D}: the type library.
constexpr GUID kLibId{0xDC1321EF, 0x0001, 0x413A, {0x80, 0x63, 0x6D, 0x62, 0x9D, 0x2F, 0x45, 0x2D}};

// Serves both directions: the two exported functions at the end of the file reach it through
// UpdateRegistryAll, with TRUE to register and FALSE to take the entry away.
BOOL CGridCtrl::CGridCtrlFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, vcf132::kProgId);
  return AfxOleRegisterControlClass(moduleHandle(), guid, vcf132::kProgId, kIdsTypeName, 1, afxRegApartmentThreading,
                                    OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                        OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST,
                                    kLibId, 1, 0);
}

// ----- Drawing ---------------------------------------------------------------------

void CGridCtrl::OnPaint() {
  CPaintDC dc(this);
  const CRect bounds = client();
  CRect invalid(dc.m_ps.rcPaint);
  // An empty paint rectangle is taken as the whole client area, so that OnDraw, which skips what
  // lies outside the rectangle, still draws.
  if (invalid.IsRectEmpty()) invalid = bounds;
  OnDraw(&dc, bounds, invalid);
}

void CGridCtrl::OnDraw(CDC* dc, const CRect& whole, const CRect& invalid) {
  if (!m_repaint) {
    // Drawn when repaint goes on again.
    if (!m_pendingAll) m_pending.UnionRect(&m_pending, &invalid);
    return;
  }
  // The bars are first made after a paint has asked for them. Posting keeps the making and moving
  // of child windows out of the painting itself.
  if (!m_vbar.m_hWnd) requestBars();
  // The bars draw themselves: nothing of the sheet goes under them, and the
  // corner between them (without tabs) is a plain face.
  if (m_vShown) dc->ExcludeClipRect(vbarRect());
  if (m_hShown) dc->ExcludeClipRect(hbarRect());
  if (m_vShown && m_hShown && !tabHeight()) {
    const CRect c = client();
    dc->FillSolidRect(c.right - barSize(), c.bottom - barSize(), barSize(), barSize(), kHeadingFace);
  }
  CRect bounds = whole;
  // Cells and headings stop at the view's right edge, so the white filling beside the last column
  // doesn't run under the vertical bar.
  bounds.right = std::min(bounds.right, view().right);
  vcf::CellPainter painter(dc->m_hDC, 96);
  const vcf::Sheet& s = m_book.sheet();
  const CRect area = cellArea();
  const bool lines = m_options[vcf132::kShowGridLines] != 0;
  // Cells.
  const int lastR = lastShownRow(), lastC = lastShownColumn();
  int y = headingHeight();
  // x and y are added up for every shown row and column, also for those not drawn, since the place
  // of each depends on all before it. The skipping is done by the tests against the invalid
  // rectangle inside.
  for (int r = s.topRow; r <= lastR && y < area.bottom; ++r) {
    const int h = px(m_book.rowHeight(r));
    if (y + h > invalid.top && y < invalid.bottom) {
      int x = rowHeadingWidth();
      for (int c = s.leftColumn; c <= lastC && x < bounds.right; ++c) {
        const int w = px(m_book.columnWidth(c));
        const CRect cell(x, y, x + w, y + h);
        // Only the cells in the paint's region: a host's scattered changes
        // draw those cells, not their whole bounding box.
        if (x + w > invalid.left && x < invalid.right && dc->RectVisible(&cell))
          painter.cell(m_book, r, c, cell, lines, editing() && r == m_editRow && c == m_editColumn);
        x += w;
      }
      // After the last column there may be room left in the row, which no cell paints.
      if (x < bounds.right && x < invalid.right) dc->FillSolidRect(x, y, bounds.right - x, h, RGB(255, 255, 255));
    }
    y += h;
  }
  if (y < area.bottom) dc->FillSolidRect(area.left, y, area.Width(), area.bottom - y, RGB(255, 255, 255));
  // The active cell's frame.
  if (s.activeRow >= s.topRow && s.activeColumn >= s.leftColumn) {
    const CRect a = cellRect(s.activeRow, s.activeColumn);
    CRect inter;
    if (inter.IntersectRect(&a, &invalid)) painter.activeFrame(a);
  }
  // Headings.
  if (headingHeight()) {
    int x = rowHeadingWidth();
    painter.heading(CRect(0, 0, x, headingHeight()), "");
    for (int c = s.leftColumn; c <= lastC && x < bounds.right; ++c) {
      const int w = px(m_book.columnWidth(c));
      const CRect heading(x, 0, x + w, headingHeight());
      // The paint's region, not only its bounds: scattered cells below
      // leave the headings as they are.
      if (x + w > invalid.left && x < invalid.right && invalid.top < headingHeight() && dc->RectVisible(&heading))
        painter.heading(heading, m_book.header(c));
      x += w;
    }
    if (x < bounds.right) painter.heading(CRect(x, 0, bounds.right, headingHeight()), "");
    y = headingHeight();
    for (int r = s.topRow; r <= lastR && y < area.bottom; ++r) {
      const int h = px(m_book.rowHeight(r));
      // The last heading is cut at the bottom of the cells, so it doesn't reach into the tab strip
      // or under the bar.
      const CRect heading(0, y, rowHeadingWidth(), std::min<int>(y + h, area.bottom));
      if (invalid.left < rowHeadingWidth() && y + h > invalid.top && y < invalid.bottom && dc->RectVisible(&heading))
        painter.heading(heading, std::to_string(r));
      y += h;
    }
    if (y < area.bottom) dc->FillSolidRect(0, y, rowHeadingWidth(), area.bottom - y, kHeadingFace);
  }
  // Tabs.
  const CRect tabs(0, whole.bottom - kTabHeight, whole.Width(), whole.bottom);
  if (tabHeight() && invalid.bottom > whole.bottom - kTabHeight && dc->RectVisible(&tabs)) {
    dc->FillSolidRect(0, whole.bottom - kTabHeight, whole.Width(), kTabHeight, kHeadingFace);
    for (int i = 1; i <= m_book.sheetCount(); ++i) {
      std::string name;
      m_book.sheetName(i, &name);
      painter.tab(tabRect(i), name, i == m_book.current());
    }
  }
}

// Finds what lies under a point and its row and column. A heading gives 0 for the other number,
// the corner gives 0 for both, and for a tab *row is the sheet's number. Outside the window or
// under a scroll bar the answer is None.
CGridCtrl::Hit CGridCtrl::hitTest(CPoint pt, int* row, int* column) const {
  const CRect c = client();
  *row = *column = 0;
  if (!c.PtInRect(pt)) return Hit::None;
  if (tabHeight() && pt.y >= c.bottom - kTabHeight) {
    if (m_hShown && hbarRect().PtInRect(pt)) return Hit::None;
    for (int i = 1; i <= m_book.sheetCount(); ++i)
      if (tabRect(i).PtInRect(pt)) {
        *row = i;
        return Hit::Tab;
      }
    return Hit::None;
  }
  if (!view().PtInRect(pt)) return Hit::None;  // under a scroll bar
  const vcf::Sheet& s = m_book.sheet();
  int r = 0, col = 0;
  if (pt.y >= headingHeight()) {
    int y = headingHeight();
    // Walks down until a row ends below the point, so a point on a border belongs to the next row:
    // with headings of 20 and rows of 17, y = 36 is row 1 and y = 37 is row 2. Rows and columns of
    // size 0 are stepped over. The loops stop at the last row or column, so a point beyond the
    // sheet's end counts as that one.
    for (r = s.topRow; r < vcf::kMaxRows && y + px(m_book.rowHeight(r)) <= pt.y; ++r) y += px(m_book.rowHeight(r));
  }
  if (pt.x >= rowHeadingWidth()) {
    int x = rowHeadingWidth();
    for (col = s.leftColumn; col < s.columnCount && x + px(m_book.columnWidth(col)) <= pt.x; ++col)
      x += px(m_book.columnWidth(col));
  }
  *row = r;
  *column = col;
  if (!r && !col) return Hit::Corner;
  if (!r) return Hit::ColumnHeading;
  if (!col) return Hit::RowHeading;
  return Hit::Cell;
}

// ----- The user's input --------------------------------------------------------------

void CGridCtrl::OnLButtonDown(UINT flags, CPoint pt) {
  // The host hears of the press before the grid acts on it. Its handler may have closed the
  // window, hence the test on the next line.
  fireMouse(vcf132::kEventMouseDown, 1, flags, pt);
  if (!m_hWnd) return;
  // The edges come before the hit test, since these pixels also belong to a column's heading and
  // would otherwise select the column. A drag therefore gives no click event.
  if (const int edge = columnEdgeAt(pt)) {
    // A heading's edge: the column's width follows the mouse until it is let go.
    endEditIfAny();
    m_sizingColumn = edge;
    m_sizingFromX = pt.x;
    m_sizingFromWidth = px(m_book.columnWidth(edge));
    // With the capture, moves and the release arrive even when the mouse leaves the window, so the
    // drag can't be left hanging.
    SetCapture();
    return;
  }
  int row = 0, column = 0;
  const Hit hit = hitTest(pt, &row, &column);
  if (hit != Hit::None) SetFocus();
  switch (hit) {
    case Hit::Tab: userSwitchSheet(row); break;
    case Hit::ColumnHeading:
      endEditIfAny();
      // A heading selects the whole column and leaves the active cell where it is. The click event
      // carries 0 for the row, which is how the host tells it from a click on a cell; a row
      // heading gives 0 for the column.
      selectRange(vcf::Range{-1, column, -1, column});
      fireCell(vcf132::kEventClick, 0, column);
      break;
    case Hit::RowHeading:
      endEditIfAny();
      selectRange(vcf::Range{row, -1, row, -1});
      fireCell(vcf132::kEventClick, row, 0);
      break;
    case Hit::Cell:
      // Before the selection moves, so that the host gets the end-edit event while the old cell is
      // still the active one.
      endEditIfAny();
      if (flags & MK_SHIFT) userExtend(row, column);
      else userSelect(row, column);
      fireCell(vcf132::kEventClick, row, column);
      break;
    default: break;
  }
}

void CGridCtrl::OnMouseMove(UINT, CPoint pt) {
  if (!m_sizingColumn) return;
  // Always counted from the press and not from the last move, so rounding and moves past the left
  // end don't add up. Pressed at x = 200 on a column of 96 pixels and moved to 230, the width is
  // 126 pixels or 1890 twips. It stops at 0.
  const int width = std::max(0, m_sizingFromWidth + static_cast<int>(pt.x) - m_sizingFromX);
  if (width * vcf::kTwipsPerPixel == m_book.columnWidth(m_sizingColumn)) return;
  m_book.setColumnWidth(m_sizingColumn, width * vcf::kTwipsPerPixel);
  m_options[vcf132::kModified] = 1;
  changedAll();
}

BOOL CGridCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  // Three rows a notch; the active cell stays where it is.
  vcf::Sheet& s = m_book.sheet();
  // One notch is 120, and away from the user is positive, so +120 gives -3 rows and -240 gives +6.
  // The division comes first and drops parts of a notch.
  const int rows = -delta / 120 * 3;
  scrollRowsTo(std::clamp(s.topRow + rows, 1, vcf::kMaxRows));
  return TRUE;
}

// Moves the view and not the active cell. The caller has to pass a row within 1 to kMaxRows, as
// nothing is checked here.
void CGridCtrl::scrollRowsTo(int top) {
  vcf::Sheet& s = m_book.sheet();
  if (top == s.topRow) return;
  // The editor is a window placed at the cell's pixels when the edit began. It would stay there
  // while the cells move under it, so the edit ends first.
  endEditIfAny();
  s.topRow = top;
  changedAll();
  updateBars();  // the thumb follows at once
}

void CGridCtrl::scrollColumnsTo(int left) {
  vcf::Sheet& s = m_book.sheet();
  if (left == s.leftColumn) return;
  // As for rows: the editor would not move along with its cell.
  endEditIfAny();
  s.leftColumn = left;
  changedAll();
  updateBars();
}

namespace {
// The position a bar's code asks for; `thumb` is where the user let the thumb go.
int barTarget(UINT code, int now, int thumb, int page, int last) {
  // Each answer is kept within 1 and last, so the caller can scroll to it directly. At row 10 with
  // a page of 8 and last 12, a page down gives 12 and a page up gives 2. An unknown code gives the
  // present position, which scrolls nothing. clamp needs last to be at least 1, and both callers
  // see to that.
  switch (code) {
    case SB_LINEUP: return std::max(1, now - 1);
    case SB_LINEDOWN: return std::min(last, now + 1);
    case SB_PAGEUP: return std::max(1, now - page);
    case SB_PAGEDOWN: return std::min(last, now + page);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return std::clamp(thumb, 1, last);
    case SB_TOP: return 1;
    case SB_BOTTOM: return last;
    default: return now;  // SB_ENDSCROLL
  }
}
// Asks the bar where the thumb is being dragged. The position that comes with a scroll message has
// just 16 bits, and this one has 32.
int trackPos(CScrollBar& bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  bar.GetScrollInfo(&info, SIF_TRACKPOS);
  return info.nTrackPos;
}
}  // namespace

void CGridCtrl::OnVScroll(UINT code, UINT, CScrollBar* bar) {
  // Messages from some other scroll bar are not for the rows; a null bar is let through.
  if (bar && bar->m_hWnd != m_vbar.m_hWnd) return;
  const vcf::Sheet& s = m_book.sheet();
  scrollRowsTo(barTarget(code, s.topRow, trackPos(m_vbar), rowPage(), lastTopRow()));
}

void CGridCtrl::OnHScroll(UINT code, UINT, CScrollBar* bar) {
  if (bar && bar->m_hWnd != m_hbar.m_hWnd) return;
  const vcf::Sheet& s = m_book.sheet();
  // The first column with which the last page is filled, but not less than the present one, so a
  // view already further right isn't pulled back by a small step. 100 columns and a page of 10
  // give 91.
  const int last = std::max(s.leftColumn, s.columnCount - columnPage() + 1);
  scrollColumnsTo(barTarget(code, s.leftColumn, trackPos(m_hbar), columnPage(), last));
}

void CGridCtrl::OnSize(UINT, int, int) { updateBars(); }

// Positions on the bar are row or column numbers, hence a minimum of 1. Windows lets the thumb go
// to max - page + 1: with max 30 and page 10 the last position is 21, where rows 21 to 30 fill the
// page.
void CGridCtrl::setBar(CScrollBar& bar, int max, int page, int pos, SCROLLINFO* last) {
  SCROLLINFO info{sizeof info, SIF_ALL & ~SIF_TRACKPOS, 1, max, static_cast<UINT>(page), pos, 0};
  // Nothing new to show, so the bar isn't redrawn on every update.
  if (info.nMax == last->nMax && info.nPage == last->nPage && info.nPos == last->nPos) return;
  *last = info;
  bar.SetScrollInfo(&info, TRUE);
}

void CGridCtrl::updateBars() {
  // Cleared before anything else, even without a window, or requestBars would believe a message is
  // still on its way and post no more.
  m_barsPosted = false;
  if (!m_hWnd) return;
  if (!m_vbar.m_hWnd) {
    m_vbar.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 1, 1), this, 1);
    m_hbar.Create(WS_CHILD | SBS_HORZ, CRect(0, 0, 1, 1), this, 2);
  }
  const vcf::Sheet& s = m_book.sheet();
  // Kept to see at the end whether a bar came or went, which changes the room for the cells.
  const bool wasV = m_vShown, wasH = m_hShown;
  // Showing one bar takes room from the other direction: settle in a few rounds.
  for (int round = 0; round < 3; ++round) {
    // The bar is needed when the view isn't at the top or the sheet reaches the last shown row,
    // since that row may be cut off. Both lastShownRow and columnsFit depend on the bars counted
    // as shown so far, so each round may give another answer; the limit of three ends a case where
    // the two keep changing each other.
    const bool needV = s.topRow > 1 || rowExtent() >= lastShownRow();
    const bool needH = s.leftColumn > 1 || !columnsFit();
    if (needV == m_vShown && needH == m_hShown) break;
    m_vShown = needV;
    m_hShown = needH;
  }
  if (m_vShown) {
    const int page = rowPage();
    // The maximum is raised to the end of the present page when the view stands beyond the sheet's
    // extent. With extent 5, first row 40 and a page of 20 it is 59, and 59 - 20 + 1 = 40 keeps
    // the thumb position valid.
    setBar(m_vbar, std::max(rowExtent(), s.topRow + page - 1), page, s.topRow, &m_vInfo);
    m_vbar.MoveWindow(vbarRect());
  }
  if (m_hShown) {
    const int page = columnPage();
    setBar(m_hbar, std::max(s.columnCount, s.leftColumn + page - 1), page, s.leftColumn, &m_hInfo);
    m_hbar.MoveWindow(hbarRect());
  }
  // Shown after being moved, so a bar doesn't flash up at its old place, and called just when the
  // state differs.
  if (m_vShown != static_cast<bool>(m_vbar.IsWindowVisible())) m_vbar.ShowWindow(m_vShown ? SW_SHOW : SW_HIDE);
  if (m_hShown != static_cast<bool>(m_hbar.IsWindowVisible())) m_hbar.ShowWindow(m_hShown ? SW_SHOW : SW_HIDE);
  // The room for the cells changed: everything moves.
  if ((wasV != m_vShown || wasH != m_hShown) && m_repaint) InvalidateRect(nullptr, FALSE);
}

void CGridCtrl::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_sizingColumn) {
    // Takes the release point as the last move, in case the mouse went on since the last message.
    // m_sizingColumn must still be set here, as OnMouseMove does nothing without it.
    OnMouseMove(flags, pt);
    m_sizingColumn = 0;
    ::ReleaseCapture();
  }
  // After the width is set: a host reads the widths on mouse up.
  fireMouse(vcf132::kEventMouseUp, 1, flags, pt);
}
void CGridCtrl::OnRButtonDown(UINT flags, CPoint pt) { fireMouse(vcf132::kEventMouseDown, 2, flags, pt); }
void CGridCtrl::OnRButtonUp(UINT flags, CPoint pt) { fireMouse(vcf132::kEventMouseUp, 2, flags, pt); }

void CGridCtrl::OnLButtonDblClk(UINT flags, CPoint pt) {
  int row = 0, column = 0;
  const Hit hit = hitTest(pt, &row, &column);
  if (hit == Hit::Tab) {
    // hitTest puts the tab's sheet number into row. No double-click event goes out for a tab.
    startTabEdit(row);
    return;
  }
  // The event comes before the edit. For a column heading the row is 0, and no edit follows. The
  // host may close the window in its handler, so the next line looks at m_hWnd again.
  if (hit == Hit::Cell || hit == Hit::ColumnHeading) fireCell(vcf132::kEventDblClick, row, column);
  if (hit == Hit::Cell && m_hWnd) startEdit(nullptr);
  (void)flags;
}

void CGridCtrl::OnKeyDown(UINT key, UINT, UINT) {
  short k = static_cast<short>(key);
  // The key is passed by address: a host may set it to 0 to keep the key for itself or put another
  // key in its place. The rest of the method works with k and not with the key that came in.
  FireEvent(vcf132::kEventKeyDown, reinterpret_cast<const BYTE*>(VTS_PI2 VTS_I2), &k, shiftState());
  if (!k || !m_hWnd) return;  // the host kept it
  vcf::Sheet& s = m_book.sheet();
  // With Shift the move starts from the selection's far corner and not from the active cell, which
  // stays. F2 is left out, because it edits whether Shift is down or not.
  const bool extend = (GetKeyState(VK_SHIFT) & 0x8000) && k != VK_F1 + 1;
  int r = extend ? m_extendRow : s.activeRow, c = extend ? m_extendColumn : s.activeColumn;
  const int page = std::max(1, lastShownRow() - s.topRow);
  switch (k) {
    case VK_UP: r = std::max(1, r - 1); break;
    case VK_DOWN: r = std::min(vcf::kMaxRows, r + 1); break;
    case VK_LEFT: c = std::max(1, c - 1); break;
    case VK_RIGHT: c = std::min(s.columnCount, c + 1); break;
    case VK_HOME: c = 1; break;
    case VK_PRIOR:  // the view and the cell move by a page
      // The cell and the view move by the same page, so the cell keeps its place in the window:
      // first row 21, active row 25 and a page of 10 become 11 and 15. r is worked out before the
      // view scrolls.
      r = std::max(1, r - page);
      scrollRowsTo(std::max(1, s.topRow - page));
      break;
    case VK_NEXT:
      r = std::min(vcf::kMaxRows, r + page);
      scrollRowsTo(std::min(vcf::kMaxRows, s.topRow + page));
      break;
    case VK_F1 + 1: startEdit(nullptr); return;  // F2
    // Other keys end here, before the selection is touched; a character key comes back as OnChar.
    default: return;
  }
  if (extend) userExtend(r, c);
  else userSelect(r, c);
}

void CGridCtrl::OnChar(UINT ch, UINT, UINT) {
  // Control characters, such as those of Enter, Tab and Escape, and 127 don't start an edit. With
  // an edit open the characters belong to the editor, which has the focus.
  if (ch < 32 || ch == 127 || editing()) return;
  const std::string typed(1, static_cast<char>(ch));
  startEdit(&typed);
}

void CGridCtrl::OnDestroy() {
  CPrintPreviewWnd::CloseFor(m_hWnd);  // its pages are this control's cells
  // The window goes here and the object in the destructor, so a control that is given a new window
  // can edit again: showEditor makes the missing window anew.
  if (m_editor && m_editor->m_hWnd) m_editor->DestroyWindow();
  COleControl::OnDestroy();
}

void CGridCtrl::showEditor(const CRect& at, const std::string& text) {
  if (!m_editor) m_editor = new CCellEditor(this);
  // The object outlives its window, so the two are tested apart. If the window can't be made, the
  // method returns and nothing is shown.
  if (!m_editor->m_hWnd) {
    if (!m_editor->Create(WS_CHILD | ES_AUTOHSCROLL, at, this, 1)) return;
  }
  m_editor->MoveWindow(&at);
  m_editor->SetWindowText(text.c_str());
  m_editor->ShowWindow(SW_SHOW);
  m_editor->SetFocus();
  // All text is selected, so that typing replaces it. startEdit undoes this when the edit began
  // with a typed letter.
  m_editor->SetSel(0, -1);
}

// Begins an edit of the active cell. typed is the character that started it and replaces the old
// text; null, for F2 or a double click, brings up what the cell holds.
void CGridCtrl::startEdit(const std::string* typed) {
  if (!m_options[vcf132::kAllowEditing] || editing()) return;
  const vcf::Sheet& s = m_book.sheet();
  const int row = s.activeRow, column = s.activeColumn;
  const vcf::Cell* cell = m_book.cell(row, column);
  // The text as written and not as shown: a cell written as 1/2 with the format 0.00 is edited as
  // 1/2. A cell never written has no Cell and starts empty.
  BSTR text = SysAllocString(typed ? typed->c_str() : (cell ? cell->text.c_str() : ""));
  short cancel = 0;
  // Lets CancelEdit know that it is called from inside the event. It must be reset right after, or
  // a later CancelEdit would set the flag instead of closing the editor.
  m_inStartEdit = true;
  m_cancelStart = false;
  FireEvent(vcf132::kEventStartEdit, reinterpret_cast<const BYTE*>(VTS_PBSTR VTS_PI2), &text, &cancel);
  m_inStartEdit = false;
  // The host may have put another string in place of the given one, or null, which counts as
  // empty. What is copied and freed is therefore what text holds now.
  const std::string start = text ? text : "";
  SysFreeString(text);
  // Three ways to stop: the host set the cancel argument, it called CancelEdit, or it closed the
  // window.
  if (cancel || m_cancelStart || !m_hWnd) return;
  // The row and column from before the event, so a host that moves the active cell in its handler
  // doesn't move the edit.
  m_editRow = row;
  m_editColumn = column;
  m_editingTab = false;
  showEditor(cellRect(row, column), start);
  // Drops the selection made by showEditor; otherwise the second letter typed would replace the
  // first.
  if (typed && m_editor && m_editor->m_hWnd) m_editor->SetSel(-1, -1);
  // The painter is told which cell is being edited, so that cell has to be drawn once more.
  changedCell(row, column);
}

// Ends a cell edit and keeps its text. The host sees the text first and may change it or cancel,
// in which case the cell stays as it was and is merely redrawn.
void CGridCtrl::endEdit() {
  if (!editing()) return;
  CString now;
  m_editor->GetWindowText(now);
  BSTR text = SysAllocString(now);
  short cancel = 0;
  FireEvent(vcf132::kEventEndEdit, reinterpret_cast<const BYTE*>(VTS_PBSTR VTS_PI2), &text, &cancel);
  const std::string result = text ? text : "";
  SysFreeString(text);
  hideEditor();
  if (!m_hWnd) return;
  if (!cancel) {
    // Written as an entry, the way a user types it, so 12 1/4 becomes a number and not just a
    // text.
    m_book.setEntry(m_editRow, m_editColumn, result);
    m_options[vcf132::kModified] = 1;
  }
  changedCell(m_editRow, m_editColumn);
}

void CGridCtrl::startTabEdit(int sheet) {
  endEditIfAny();
  // Must come before m_editingTab is set: the switch calls endEditIfAny, which would end the new
  // tab edit at once.
  if (sheet != m_book.current()) userSwitchSheet(sheet);
  std::string name;
  m_book.sheetName(sheet, &name);
  m_tabSheet = sheet;
  showEditor(tabRect(sheet), name);
  m_editingTab = true;
}

// keep is false for Escape. The name is also left alone when the field is empty or unchanged, and
// then no event goes out.
void CGridCtrl::endTabEdit(bool keep) {
  if (!m_editingTab) return;
  // Reset first, so that anything called from here that ends open edits doesn't come in a second
  // time.
  m_editingTab = false;
  CString now;
  m_editor->GetWindowText(now);
  hideEditor();
  std::string old;
  m_book.sheetName(m_tabSheet, &old);
  if (!keep || now.IsEmpty() || old == now.str()) return;
  m_book.setSheetName(m_tabSheet, now.str());
  m_options[vcf132::kModified] = 1;
  invalidateTabs();
  fire(vcf132::kEventSheetRenamed);
}

// Enter keeps and Escape drops, for the tab name or for the cell, whichever is being edited. A
// cell's Escape goes through CancelEdit, so the host gets the same event as for its own call.
void CGridCtrl::editorKey(UINT key) {
  if (m_editingTab) {
    if (key == VK_RETURN) endTabEdit(true);
    else if (key == VK_ESCAPE) endTabEdit(false);
    return;
  }
  if (key == VK_RETURN) endEdit();
  else if (key == VK_ESCAPE) CancelEdit();
}

// The two keys that end an edit go to the grid and not to the edit control; all others are
// ordinary typing.
void CCellEditor::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_RETURN || key == VK_ESCAPE) {
    m_grid->editorKey(key);
    return;
  }
  CEdit::OnKeyDown(key, repeat, flags);
}

void CCellEditor::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == '\r' || ch == 27) return;  // handled as keys
  CEdit::OnChar(ch, repeat, flags);
}

// Makes each column as wide as its widest text within the range's rows. The last argument isn't
// used.
void CGridCtrl::FitColumns(LONG r1, LONG c1, LONG r2, LONG c2, BOOL) {
  vcf::Box b;
  must(m_book.resolve(vcf::Range{r1, c1, r2, c2}, &b));
  HDC screen = ::GetDC(nullptr);
  vcf::CellPainter measure(screen, 96);
  // Ranges of whole columns end at row 16384, so rows and columns are held to the used part of the
  // sheet. max keeps the first column in the loop even when the sheet is empty.
  const int lastR = std::min(b.r2, std::max(1, m_book.lastRow()));
  for (int c = b.c1; c <= std::min(b.c2, std::max(b.c1, m_book.lastColumn())); ++c) {
    int widest = 0;
    for (int r = b.r1; r <= lastR; ++r) widest = std::max(widest, measure.textWidth(m_book, r, c));
    // A column without texts measures 0 and keeps its width. Otherwise 8 pixels are added: a
    // widest text of 50 gives 58 pixels, or 870 twips.
    if (widest > 0) m_book.setColumnWidth(c, (widest + 8) * vcf::kTwipsPerPixel);
  }
  ::ReleaseDC(nullptr, screen);
  changedAll();
}

// ----- Printing --------------------------------------------------------------------

vcf::PrintJob CGridCtrl::printJob() {
  vcf::PrintJob job;
  // The job points to the live book and holds no copy, so it can be used just as long as the
  // control exists. That is why OnDestroy closes a preview first.
  job.book = &m_book;
  job.header = m_printHeader;
  job.footer = m_printFooter;
  job.title = m_title.empty() ? "Spreadsheet" : m_title;
  job.gridLines = m_printOptions[37];
  job.headings = m_printOptions[48];
  vcf::Range area;
  if (!m_printArea.empty() && vcf::parseRange(m_printArea, &area)) {
    vcf::Box b;
    if (m_book.resolve(area, &b) == Status::Ok) job.area = b;
  } else {
    job.area = vcf::Box{1, 1, std::max(1, m_book.lastRow()), std::max(1, m_book.lastColumn())};
  }
  // Cuts the area to the used cells, so the print area A:D with texts down to row 12 ends at row
  // 12 and not at 16384. The inner max keeps at least the area's first row and column, so the box
  // isn't turned inside out when it starts beyond the last text.
  job.area.r2 = std::min(job.area.r2, std::max(job.area.r1, m_book.lastRow()));
  job.area.c2 = std::min(job.area.c2, std::max(job.area.c1, m_book.lastColumn()));
  return job;
}

void CGridCtrl::Print(BOOL dialog) {
  // An open edit is ended first, so that what the user has just typed is on the page.
  endEditIfAny();
  const HRESULT hr = vcf::printJob(m_hWnd, printJob(), dialog != 0);
  // The printing's own error code goes to the host unchanged.
  if (FAILED(hr)) throwDispatchError(hr);
}

void CGridCtrl::PrintPreview() {
  endEditIfAny();
  vcf::previewJob(m_hWnd, printJob());
}

}  // namespace

ZEV_OLE_CONTROL_MODULE(theApp)

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // Has to come first: it makes this module's state the current one, and AfxGetModuleState below
  // reads the module handle from it.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // The type library is registered before the classes, and a failure in either step ends the call
  // with the code for that step.
  if (!AfxOleRegisterTypeLib(AfxGetModuleState()->m_hCurrentInstanceHandle, kLibId)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return SELFREG_E_CLASS;
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!AfxOleUnregisterTypeLib(kLibId)) return SELFREG_E_TYPELIB;
  if (!COleObjectFactory::UpdateRegistryAll(FALSE)) return SELFREG_E_CLASS;
  return S_OK;
}
