// The spreadsheet control VCF132 through its dispatch surface, as the quote
// list drives it: cells, formats, sheets, sorting, bad calls, the user's
// editing and tabs, what it draws and what it invalidates.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/ole/version.h"
#include "platform/win32/fileapi.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/globalmem.h"
#include "support/pictures.h"
#include "tests/platform/controls/grid/grid_host.h"

namespace gridtest {
namespace {

using namespace vcf132;

// The registry file as one text, for comparing before and after; a file that cannot be opened
// reads as empty.
std::string registryText() {
  std::ifstream in(platform::dirs::registryFile());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture found the class unregistered, registered the file from the
// system folder and created the control: what that left behind.
TEST_F(Grid, TheModuleIsSelfRegisteringAndRegistersOneControlClass) {
  char dir[260];
  GetSystemDirectory(dir, sizeof dir);
  const std::string file = std::string(dir) + "/" + kModuleFile;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
  // Without a size there is no block to read the version data into, so the test stops here.
  ASSERT_GT(size, 0u) << file;
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfo(file.c_str(), handle, size, block.data()));
  void* mark = nullptr;
  UINT length = 0;
  EXPECT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904B0\\OLESelfRegister", &mark, &length));

  // The lookup by class id fills this in; the file it names must be the control's own library.
  platform::ole::ControlClass cls;
  ASSERT_TRUE(platform::ole::findControlClass(kClassId, &cls));
  EXPECT_EQ(cls.progId, kProgId);
  EXPECT_EQ(cls.name, "VCF132 Spreadsheet Control");
  EXPECT_NE(cls.file.find("libVCF132.so"), std::string::npos) << cls.file;
  // The exact count holds because the fixture gives each test its own registry.
  EXPECT_EQ(platform::ole::controlClasses().size(), 1u);

  // Registering again changes nothing; unregistering removes the class.
  const std::string once = registryText();
  HMODULE m = LoadLibrary(file.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(procAddress<HRESULT (*)()>(m, "DllRegisterServer")(), S_OK);
  // The whole text is compared, so a second entry or a changed order would show, not just a
  // missing class.
  EXPECT_EQ(registryText(), once);
  EXPECT_EQ(procAddress<HRESULT (*)()>(m, "DllUnregisterServer")(), S_OK);
  EXPECT_FALSE(platform::ole::findControlClass(kClassId, nullptr));
  FreeLibrary(m);
}

// The properties act on the current selection, so each step selects first, then sets or reads.
// Later steps run on the same sheet and meet the formats of earlier ones.
TEST_F(Grid, DispatchCallsReadBackThroughTheControlsOwnProperties) {
  // Cell and entry texts under each number format of the column table.
  struct Case {
    const char* format;
    const char* written;
    bool entry;
    const char* shown;
  };
  // A format touches numbers only: "12 1/4" under "0.00" shows 12.25 as an entry but stays as
  // written when set as plain text. 12.5 under "0" shows 12, a tie that goes to the even digit.
  const Case cases[] = {
      {"", "12.5", false, "12.5"},         {"0", "12.5", false, "12"},
      {"0.00", "12.5", false, "12.50"},    {"0.000", "12.5", true, "12.500"},
      {"0.0000", "3.14159", false, "3.1416"}, {"0.00", "12 1/4", true, "12.25"},
      {"0.00", "12 1/4", false, "12 1/4"},  {"mm/dd", "12/15", true, "12/15"},
      {"0.00", "IBM", false, "IBM"},        {"0.000", "-0.5", true, "-0.500"},
  };
  // Each case gets a row of its own in column 2, so no format carries over into the next.
  LONG row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.written);
    ASSERT_EQ(select(row, 2, row, 2), S_OK);
    ASSERT_EQ(put(kNumberFormat, VT_BSTR, c.format), S_OK);
    EXPECT_EQ(getText(kNumberFormat), c.format);
    ASSERT_EQ(c.entry ? setEntry(row, 2, c.written) : setCell(row, 2, c.written), S_OK);
    EXPECT_EQ(cell(row, 2), c.shown);
    ++row;
  }

  // Fonts and colours of a selection, and its fill read back by method 118.
  ASSERT_EQ(select(3, -1, 3, -1), S_OK);
  ASSERT_EQ(put(kFontName, VT_BSTR, "Arial"), S_OK);
  ASSERT_EQ(put(kFontSize, VT_I2, 12), S_OK);
  ASSERT_EQ(put(kFontBold, VT_BOOL, TRUE), S_OK);
  ASSERT_EQ(put(kFontItalic, VT_BOOL, FALSE), S_OK);
  // Colours are COLORREF values with red in the lowest byte, so 0x0000FF is red.
  ASSERT_EQ(put(kTextColour, VT_I4, 0x0000FF), S_OK);
  ASSERT_EQ(call(kSetFill, VTS_I2 VTS_I4 VTS_I4, 1, 0xC0C0C0, 0), S_OK);
  ASSERT_EQ(select(3, 5, 3, 5), S_OK);  // one cell of that row
  EXPECT_EQ(getText(kFontName), "Arial");
  EXPECT_EQ(getLong(kFontSize), 12);
  EXPECT_TRUE(getBool(kFontBold));
  EXPECT_FALSE(getBool(kFontItalic));
  EXPECT_EQ(getLong(kTextColour), 0x0000FF);
  // Start values that differ from the expected answers, so a call that succeeds but writes nothing
  // is noticed.
  short pattern = -1;
  LONG fore = -1, back = -1;
  ASSERT_EQ(call(kGetFill, VTS_PI2 VTS_PI4 VTS_PI4, &pattern, &fore, &back), S_OK);
  EXPECT_EQ(pattern, 1);
  EXPECT_EQ(fore, 0xC0C0C0);
  EXPECT_EQ(back, 0);
  ASSERT_EQ(select(4, 5, 4, 5), S_OK);
  ASSERT_EQ(call(kGetFill, VTS_PI2 VTS_PI4 VTS_PI4, &pattern, &fore, &back), S_OK);
  EXPECT_EQ(pattern, 0) << "the next row has no fill";
  EXPECT_FALSE(getBool(kFontBold));
  // A later column format wins over the row's where they meet.
  ASSERT_EQ(select(-1, 5, -1, 5), S_OK);
  // Sets bold alone on column 5. Where it crosses row 3 only that attribute may change; the font
  // name still comes from the row.
  ASSERT_EQ(put(kFontBold, VT_BOOL, FALSE), S_OK);
  ASSERT_EQ(select(3, 5, 3, 5), S_OK);
  EXPECT_FALSE(getBool(kFontBold));
  EXPECT_EQ(getText(kFontName), "Arial") << "the rest of the row's format stays";

  // Widths in twips, row heights, header texts.
  ASSERT_EQ(d.InvokeHelper(kColumnWidth, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_I2), 3, 1024),
            S_OK);
  // 1024 twips is no whole number of pixels at 15 twips each, and still comes back exactly as set.
  EXPECT_EQ(columnWidth(3), 1024);
  EXPECT_EQ(columnWidth(4), 1440) << "the default: 96 pixels";
  ASSERT_EQ(call(kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, 1, 1, 250, TRUE), S_OK);
  EXPECT_EQ(rowHeight(1), 250);
  EXPECT_EQ(rowHeight(40), 250) << "with the flag, the default of every row";
  // Without the flag only rows 2 and 3 get the new height, and row 4 keeps the default of 250 set
  // just before.
  ASSERT_EQ(call(kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, 2, 3, 400, FALSE), S_OK);
  EXPECT_EQ(rowHeight(3), 400);
  EXPECT_EQ(rowHeight(4), 250);
  ASSERT_EQ(d.InvokeHelper(kHeaderText, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                           reinterpret_cast<const BYTE*>(VTS_I4 VTS_BSTR), 1, "Symbol"),
            S_OK);
  BSTR header = nullptr;
  ASSERT_EQ(d.InvokeHelper(kHeaderText, DISPATCH_PROPERTYGET, VT_BSTR, &header, reinterpret_cast<const BYTE*>(VTS_I4), 1),
            S_OK);
  EXPECT_STREQ(header, "Symbol");
  SysFreeString(header);

  // Fitting widths to the contents: a long text widens its column.
  ASSERT_EQ(setCell(20, 6, "A rather long description of a security"), S_OK);
  // A -1 for both rows takes in the whole column, so the long text in row 20 decides the width.
  ASSERT_EQ(call(kFitColumns, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL, -1, 6, -1, 6, TRUE), S_OK);
  EXPECT_GT(columnWidth(6), 1440);
  EXPECT_EQ(columnWidth(6) % 15, 0) << "whole pixels";

  // Range texts, read and set again.
  struct RangeCase {
    LONG r1, c1, r2, c2;
    const char* text;
  };
  const RangeCase ranges[] = {{2, 2, 5, 4, "B2:D5"}, {7, 3, 7, 3, "C7"}, {2, -1, 5, -1, "2:5"},
                              {-1, 2, -1, 27, "B:AA"}, {-1, -1, -1, -1, "1:16384"}};
  for (const RangeCase& r : ranges) {
    ASSERT_EQ(select(r.r1, r.c1, r.r2, r.c2), S_OK);
    EXPECT_EQ(getText(kSelectionText), r.text);
    // Moves the selection away, so the four numbers read below can only come from setting the
    // text.
    ASSERT_EQ(select(1, 1, 1, 1), S_OK);
    ASSERT_EQ(put(kSelectionText, VT_BSTR, r.text), S_OK);
    EXPECT_EQ(getLong(kSelFirstRow), r.r1) << r.text;
    EXPECT_EQ(getLong(kSelFirstColumn), r.c1) << r.text;
    EXPECT_EQ(getLong(kSelLastRow), r.r2) << r.text;
    EXPECT_EQ(getLong(kSelLastColumn), r.c2) << r.text;
  }
  ASSERT_EQ(put(kPrintArea, VT_BSTR, "A1:F20"), S_OK);
  EXPECT_EQ(getText(kPrintArea), "A1:F20");

  // Active cell.
  ASSERT_EQ(call(kSetActiveCell, VTS_I4 VTS_I4, 6, 3), S_OK);
  LONG ar = 0, ac = 0;
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &ar, &ac), S_OK);
  EXPECT_EQ(ar, 6);
  EXPECT_EQ(ac, 3);
}

// Follows two texts through inserts and deletes: "a" starts at row 3, column 2, and "b" at row 5,
// column 4. The last row and column are then the farthest cells still holding text.
TEST_F(Grid, TheLastUsedRowAndColumnFollowInsertsAndDeletes) {
  ASSERT_EQ(setCell(3, 2, "a"), S_OK);
  ASSERT_EQ(setCell(5, 4, "b"), S_OK);
  EXPECT_EQ(getLong(kLastRow), 5);
  EXPECT_EQ(getLong(kLastColumn), 4);
  // Two whole rows inserted at 2: everything from row 2 moves down.
  ASSERT_EQ(call(kInsertRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, 2, -1, 3, -1, 2), S_OK);
  // Both texts were at or below row 2, so "a" goes from 3 to 5 and "b" from 5 to 7.
  EXPECT_EQ(getLong(kLastRow), 7);
  EXPECT_EQ(cell(5, 2), "a");
  EXPECT_EQ(cell(3, 2), "");
  // Inside column 4 only: b moves down one, a stays.
  ASSERT_EQ(call(kInsertRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, 1, 4, 1, 4, 2), S_OK);
  // One cell opened at the top of column 4 moves "b" from row 7 to 8, and with it the last row.
  EXPECT_EQ(cell(8, 4), "b");
  EXPECT_EQ(cell(5, 2), "a");
  EXPECT_EQ(getLong(kLastRow), 8);
  // Deleting the whole row of b moves nothing else up above it.
  ASSERT_EQ(call(kDeleteRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, 8, -1, 8, -1, 2), S_OK);
  // With "b" gone the used area shrinks to "a" at row 5, column 2.
  EXPECT_EQ(getLong(kLastRow), 5);
  EXPECT_EQ(getLong(kLastColumn), 2);
  ASSERT_EQ(call(kDeleteRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, 1, -1, 4, -1, 2), S_OK);
  // Four rows deleted above it bring "a" from row 5 to row 1.
  EXPECT_EQ(cell(1, 2), "a");
  // Clearing values leaves formats; clearing formats leaves values.
  ASSERT_EQ(select(1, 2, 1, 2), S_OK);
  ASSERT_EQ(put(kFontBold, VT_BOOL, TRUE), S_OK);
  // Kind 3 clears the text and keeps the format; kind 2, used below on the whole sheet, does the
  // reverse.
  ASSERT_EQ(call(kClearRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, 1, 2, 1, 2, 3), S_OK);
  EXPECT_EQ(cell(1, 2), "");
  EXPECT_TRUE(getBool(kFontBold));
  // A cell that has only a format does not count as used.
  EXPECT_EQ(getLong(kLastRow), 0);
  ASSERT_EQ(setCell(1, 2, "again"), S_OK);
  ASSERT_EQ(call(kClearRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, -1, -1, -1, -1, 2), S_OK);
  EXPECT_FALSE(getBool(kFontBold));
  EXPECT_EQ(cell(1, 2), "again");
}

TEST_F(Grid, BadCallsChangeNothingAndAnswerADispatchError) {
  ASSERT_EQ(setCell(2, 2, "kept"), S_OK);
  ASSERT_EQ(select(2, 2, 3, 3), S_OK);
  // Joins a text, the selection, the sheet count and the last row, so one comparison shows whether
  // a refused call has changed them.
  auto snapshot = [&] {
    return cell(2, 2) + "|" + getText(kSelectionText) + "|" + std::to_string(getLong(kSheetCount)) + "|" +
           std::to_string(getLong(kLastRow));
  };
  const std::string before = snapshot();
  struct Bad {
    const char* what;
    // Kept as a function so that the call is made in the loop, after the first snapshot, and not
    // while the table is built.
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  // A wrong position answers BADINDEX and a value that cannot be read answers TYPEMISMATCH. The
  // same mistake can thus give either: rows 5 to 4 as numbers are a bad index, "D5:B2" as text a
  // mismatch. Column 101 is past this sheet's columns, although range texts may go as far as ZZ.
  const Bad bad[] = {
      {"row 0", [&] { return setCell(0, 1, "x"); }, DISP_E_BADINDEX},
      {"column 0", [&] { return setCell(1, 0, "x"); }, DISP_E_BADINDEX},
      {"past the columns", [&] { return setCell(1, 101, "x"); }, DISP_E_BADINDEX},
      {"past the rows", [&] { return setCell(16385, 1, "x"); }, DISP_E_BADINDEX},
      {"range out of order", [&] { return select(5, 1, 4, 1); }, DISP_E_BADINDEX},
      {"range half whole", [&] { return select(-1, 1, 4, 1); }, DISP_E_BADINDEX},
      {"clear kind", [&] { return call(kClearRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I2, 1, 1, 2, 2, 7); },
       DISP_E_TYPEMISMATCH},
      {"not a range", [&] { return put(kSelectionText, VT_BSTR, "B2:?"); }, DISP_E_TYPEMISMATCH},
      {"range text out of order", [&] { return put(kSelectionText, VT_BSTR, "D5:B2"); }, DISP_E_TYPEMISMATCH},
      {"no such sheet", [&] { return put(kCurrentSheet, VT_I4, 9); }, DISP_E_BADINDEX},
      {"the last sheet", [&] { return call(kDeleteSheets, VTS_I4 VTS_I4, 1, 1); }, DISP_E_BADINDEX},
      {"unknown id", [&] { return call(9999, VTS_NONE); }, DISP_E_MEMBERNOTFOUND},
      {"sort key outside", [&] { return call(kSortRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_I4 VTS_I4 VTS_I4, 1, 1, 5, 3, TRUE, 7, 0, 0); },
       DISP_E_BADINDEX},
      {"number format", [&] { return put(kNumberFormat, VT_BSTR, "#,##0"); }, DISP_E_TYPEMISMATCH},
      {"argument count", [&] { return call(kSelectRange, VTS_I4 VTS_I4, 1, 1); }, DISP_E_BADPARAMCOUNT},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(b.call(), b.expected) << b.what;
    EXPECT_EQ(snapshot(), before) << b.what;
  }
}

TEST_F(Grid, SheetsAreInsertedRenamedAndDeletedAndTheUserSwitchesAndRenamesThem) {
  // As the view builds its pages: four sheets before sheet 1, each named.
  const char* pages[] = {"Dow", "Tech", "Options", "Mine"};
  // Runs backwards because each new sheet goes in front: "Mine" is inserted first and ends fourth,
  // "Dow" last and ends first.
  for (int i = 3; i >= 0; --i) {
    ASSERT_EQ(call(kInsertSheets, VTS_I4 VTS_I4, 1, 1), S_OK);
    // An insert leaves the old sheet current, now under a higher number, so the new one has to be
    // chosen explicitly.
    ASSERT_EQ(put(kCurrentSheet, VT_I4, 1), S_OK);
    ASSERT_EQ(d.InvokeHelper(kSheetName, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                             reinterpret_cast<const BYTE*>(VTS_I4 VTS_BSTR), 1, pages[i]),
              S_OK);
  }
  EXPECT_EQ(getLong(kSheetCount), 5);
  // Four inserts before it have pushed the starting sheet to place 5. It can go only now, since
  // one sheet must always remain.
  ASSERT_EQ(call(kDeleteSheets, VTS_I4 VTS_I4, 5, 1), S_OK);  // the one the control started with
  EXPECT_EQ(getLong(kSheetCount), 4);
  for (int i = 0; i < 4; ++i) {
    BSTR name = nullptr;
    ASSERT_EQ(d.InvokeHelper(kSheetName, DISPATCH_PROPERTYGET, VT_BSTR, &name, reinterpret_cast<const BYTE*>(VTS_I4),
                             i + 1),
              S_OK);
    EXPECT_STREQ(name, pages[i]);
    SysFreeString(name);
  }
  // Cells belong to their sheet.
  ASSERT_EQ(setCell(1, 1, "on Dow"), S_OK);
  // Cell calls address the current sheet, so the same row and column now read another sheet's
  // cell.
  ASSERT_EQ(put(kCurrentSheet, VT_I4, 2), S_OK);
  EXPECT_EQ(cell(1, 1), "");

  // The user clicks the third tab: it becomes current, selection change fires.
  platform::pumpMessages();
  host.events.clear();
  // Tabs along the bottom of the 360-pixel control: 2 + (40 + 2) per short name.
  const POINT third{2 + 2 * 42 + 20, 360 - 10};
  // The point is at x = 2 + 84 + 20 = 106, the middle of the third tab, which runs from 86 to 126.
  click(third);
  EXPECT_EQ(getLong(kCurrentSheet), 3);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "selchange"), host.events.end());

  // A double click on the tab edits its name; Enter renames it: event 15.
  host.events.clear();
  click(third, true);
  // The editor is a window of its own that takes the focus, so the focus tells whether one opened
  // and where to send the typing.
  HWND editor = ::GetFocus();
  ASSERT_NE(editor, grid.m_hWnd);
  ::SetWindowText(editor, "");
  // The old name was emptied first, so what is typed replaces it instead of joining it.
  type(editor, "Calls");
  key(editor, VK_RETURN);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "renamed"), host.events.end());
  BSTR name = nullptr;
  ASSERT_EQ(d.InvokeHelper(kSheetName, DISPATCH_PROPERTYGET, VT_BSTR, &name, reinterpret_cast<const BYTE*>(VTS_I4), 3),
            S_OK);
  EXPECT_STREQ(name, "Calls");
  SysFreeString(name);
  EXPECT_TRUE(getBool(kModified)) << "option 101 tells that the user changed something";
}

// Two labels outside the sorted block show that the sort keeps to its range. The keys are column
// numbers: a negative one sorts descending and 0 is an unused key.
TEST_F(Grid, SortingABlockByDescendingNumbersThenTextsLeavesTheOtherRowsWhereTheyWere) {
  const char* rows[][3] = {{"Label above", "", ""}, {"ibm", "10", "x"}, {"AAPL", "30", "y"}, {"msft", "10", "z"},
                           {"Csco", "10", "w"},     {"dell", "20", "v"}, {"Label below", "", ""}};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 3; ++c) {
      // Blank entries are not written at all, so the label rows have one used cell each.
      if (*rows[r][c]) {
        ASSERT_EQ(setCell(r + 1, c + 1, rows[r][c]), S_OK);
      }
    }
  // Rows 2-6 by column 2 descending, then column 1 ascending without case.
  ASSERT_EQ(call(kSortRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_I4 VTS_I4 VTS_I4, 2, 1, 6, 3, TRUE, -2, 1, 0), S_OK);
  // 30 and 20 come first. The three rows with 10 are settled by name without case: Csco, ibm,
  // msft. With case, Csco and the capitals would not prove it, so "ibm" and "msft" are in small
  // letters. The third column moves with its row.
  const char* expected[][3] = {{"Label above", "", ""}, {"AAPL", "30", "y"}, {"dell", "20", "v"}, {"Csco", "10", "w"},
                               {"ibm", "10", "x"},      {"msft", "10", "z"}, {"Label below", "", ""}};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cell(r + 1, c + 1), expected[r][c]) << r + 1 << "," << c + 1;
  // Numbers as numbers: 9 before 10 ascending; equal keys keep their order.
  ASSERT_EQ(setCell(10, 1, "10"), S_OK);
  ASSERT_EQ(setCell(11, 1, "9"), S_OK);
  ASSERT_EQ(setCell(12, 1, "9.000"), S_OK);
  ASSERT_EQ(setCell(10, 2, "first"), S_OK);
  ASSERT_EQ(setCell(11, 2, "second"), S_OK);
  ASSERT_EQ(setCell(12, 2, "third"), S_OK);
  ASSERT_EQ(call(kSortRange, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_I4 VTS_I4 VTS_I4, 10, 1, 12, 2, TRUE, 1, 0, 0), S_OK);
  // As texts "10" would come before "9". "9" and "9.000" are the same number, so "second" stays
  // ahead of "third".
  EXPECT_EQ(cell(10, 2), "second");
  EXPECT_EQ(cell(11, 2), "third");
  EXPECT_EQ(cell(12, 2), "first");
}

TEST_F(Grid, EditingThroughKeysAndMouseFiresStartEndAndCancel) {
  ASSERT_EQ(setCell(2, 1, "old"), S_OK);
  const RECT c21 = cellRect(2, 1);
  // Cell (2, 1) covers 40 to 136 across and 37 to 54 down, so this point, (50, 42), is well inside
  // it.
  const POINT at{c21.left + 10, c21.top + 5};

  // A start edit that the host cancels: no editor.
  host.onStartEdit = [](BSTR*, short* cancel) { *cancel = 1; };
  // The first click of the pair selects the cell, and the second asks to edit it; only then does
  // the host's cancel flag come into play.
  click(at, true);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "startedit old"), host.events.end());
  EXPECT_EQ(::GetFocus(), grid.m_hWnd) << "no editor came up";
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "click 2,1"), host.events.end());
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "dblclick 2,1"), host.events.end());

  // The host cancels by method 129 inside the event, as the view does.
  host.events.clear();
  // The control gets the cancel call while it is still inside its own start event, so it must cope
  // with being called back there.
  host.onStartEdit = [this](BSTR*, short*) { call(kCancelEdit, VTS_NONE); };
  key(grid.m_hWnd, VK_F1 + 1);  // F2
  // The full list fixes the order: the key is reported before the edit starts, and the cancel is
  // reported although no editor came up.
  EXPECT_EQ(host.events, (std::vector<std::string>{"key 113 0", "startedit old", "canceledit"}));
  EXPECT_EQ(::GetFocus(), grid.m_hWnd);

  // An end edit whose text the host replaces.
  host.events.clear();
  host.onStartEdit = nullptr;
  host.onEndEdit = [](BSTR* text, short*) {
    // The handler replaces the text through the pointer, so it frees the old string before putting
    // its own in place.
    SysFreeString(*text);
    *text = SysAllocString("MSFT");
  };
  type(grid.m_hWnd, "m");  // a typed character starts the edit with it
  HWND editor = ::GetFocus();
  ASSERT_NE(editor, grid.m_hWnd);
  // The editor already holds the "m" that opened it, so three more letters make "msft".
  type(editor, "sft");
  key(editor, VK_RETURN);
  // The end event carries what was typed, "msft", while the cell takes the host's "MSFT". No key
  // entry appears, since the first letter came as a character message and Enter went to the
  // editor.
  EXPECT_EQ(host.events, (std::vector<std::string>{"startedit m", "endedit msft"}));
  EXPECT_EQ(cell(2, 1), "MSFT");
  EXPECT_EQ(::GetFocus(), grid.m_hWnd);

  // Escape fires cancel edit and keeps the old text.
  host.events.clear();
  host.onEndEdit = nullptr;
  click(at, true);
  editor = ::GetFocus();
  ASSERT_NE(editor, grid.m_hWnd);
  type(editor, "zzz");
  key(editor, VK_ESCAPE);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "canceledit"), host.events.end());
  EXPECT_EQ(std::find(host.events.begin(), host.events.end(), "endedit zzz"), host.events.end());
  EXPECT_EQ(cell(2, 1), "MSFT");

  // Keys go to the host first; one it swallows does not move the cell.
  host.events.clear();
  host.keyToSwallow = VK_DOWN;
  // The host sets the key to 0 in its handler, and the control has to look at that value after the
  // event, not before.
  key(grid.m_hWnd, VK_DOWN);
  LONG row = 0, column = 0;
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  EXPECT_EQ(row, 2);
  host.keyToSwallow = 0;
  key(grid.m_hWnd, VK_DOWN);
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  // The same key, now let through, moves from row 2 to 3, so the swallowed one had an effect to
  // prevent.
  EXPECT_EQ(row, 3);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "selchange"), host.events.end());
}

TEST_F(Grid, MouseMessagesPostedToTheWindowActLikeTheUsers) {
  host.events.clear();
  const RECT c34 = cellRect(3, 4);
  // Cell (3, 4) starts at x = 40 + 3 * 96 = 328 and y = 20 + 2 * 17 = 54, so the point is (331,
  // 57).
  const LPARAM pos = MAKELPARAM(c34.left + 3, c34.top + 3);
  ::PostMessage(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, pos);
  ::PostMessage(grid.m_hWnd, WM_LBUTTONUP, 0, pos);
  ::PostMessage(grid.m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, pos);
  // The view's own synthetic clicks at (-1, -1).
  ::PostMessage(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(0xFFFFFFFF));
  platform::pumpMessages();
  const std::string x = std::to_string(c34.left + 3), y = std::to_string(c34.top + 3);
  // The order is part of the contract: the selection changes and the click fires before the
  // button-up event. The right button only reports its press. The 0xFFFFFFFF position unpacks to
  // (-1, -1), lies on no cell, and so gives a press without a click or a new selection.
  EXPECT_EQ(host.events, (std::vector<std::string>{"down 1 1 " + x + "," + y, "selchange", "click 3,4",
                                                   "up 1 " + x + "," + y, "down 2 0 " + x + "," + y, "down 1 0 -1,-1"}));
  // A click on a column heading is row 0.
  host.events.clear();
  // y = 5 is inside the 20-pixel heading strip, and x = 141 is just inside column 2, which begins
  // at 136.
  click(POINT{cellRect(1, 2).left + 5, 5});
  EXPECT_NE(std::find(host.events.begin(), host.events.end(), "click 0,2"), host.events.end());
}

TEST_F(Grid, KeysMoveTheActiveCellAndScrollTheFirstVisibleRow) {
  ::SetFocus(grid.m_hWnd);
  key(grid.m_hWnd, VK_RIGHT);
  key(grid.m_hWnd, VK_DOWN);
  LONG row = 0, column = 0;
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 2);
  // Page Down: the rows on screen (18 whole ones in 340 pixels) further.
  key(grid.m_hWnd, VK_NEXT);
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  // The cell and the view both go 18 rows further: 2 to 20 and 1 to 19. Page Up below takes the
  // same 18 off both.
  EXPECT_EQ(row, 20);
  EXPECT_EQ(getLong(kFirstVisibleRow), 19);
  EXPECT_EQ(getLong(kSelFirstRow), 20) << "the selection follows";
  EXPECT_EQ(getText(kSelectionText), "B20");
  key(grid.m_hWnd, VK_PRIOR);
  EXPECT_EQ(getLong(kFirstVisibleRow), 1);
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  EXPECT_EQ(row, 2);
  // Two notches of the wheel towards the user: six rows on; back past the top stops at 1.
  ::PostMessage(grid.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -240), MAKELPARAM(100, 100));
  platform::pumpMessages();
  // One notch is 120 and moves three rows, so -240 takes the first row from 1 to 7. The 360 sent
  // next would go nine rows back, past the top.
  EXPECT_EQ(getLong(kFirstVisibleRow), 7);
  ::PostMessage(grid.m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 360), MAKELPARAM(100, 100));
  platform::pumpMessages();
  EXPECT_EQ(getLong(kFirstVisibleRow), 1);
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  EXPECT_EQ(row, 2) << "the wheel moves the view, not the cell";
}

TEST_F(Grid, DraggingAHeadingsEdgeSetsTheWidthBeforeMouseUpFires) {
  // Column 2's right edge: 40 + 2 * 96 pixels, in the heading row.
  const int edge = 40 + 2 * 96;
  short widthAtMouseUp = 0;
  host.events.clear();
  ::PostMessage(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge - 1, 10));
  ::PostMessage(grid.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge + 20, 10));
  ::PostMessage(grid.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge - 51, 10));
  // The drag is handled before the host's handler is set; at this point the button is still down.
  platform::pumpMessages();
  // What a host reads in its mouse-up handler, as the quote list does.
  host.onMouseUp = [&] { widthAtMouseUp = columnWidth(2); };
  ::PostMessage(grid.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(edge - 61, 10));
  platform::pumpMessages();
  // The handler holds a reference to a local variable, so it must not outlive this test body.
  host.onMouseUp = nullptr;
  // The press was at edge - 1 and the release at edge - 61, so the width loses 60 pixels: 36 * 15
  // = 540 twips. The last move stood at edge - 51, so the release position must count too, before
  // the event fires.
  EXPECT_EQ(widthAtMouseUp, (96 - 60) * 15);
  EXPECT_EQ(host.events.back(), "up 1 " + std::to_string(edge - 61) + ",10");
  EXPECT_EQ(std::find(host.events.begin(), host.events.end(), "click 0,2"), host.events.end())
      << "an edge drag is no click on the heading";
  // Only the dragged column changes its width; the one to its right keeps its own.
  EXPECT_EQ(columnWidth(3), 1440);
}

TEST_F(Grid, CopyPutsTheSelectionOnTheClipboardAsTabSeparatedLines) {
  ASSERT_EQ(setCell(1, 1, "IBM"), S_OK);
  ASSERT_EQ(setCell(1, 2, "101.5"), S_OK);
  ASSERT_EQ(setCell(2, 1, "MSFT"), S_OK);
  ASSERT_EQ(select(1, -1, 2, -1), S_OK);
  // The format is set to show that the copy takes texts as displayed: 101.5 goes out as 101.50.
  ASSERT_EQ(put(kNumberFormat, VT_BSTR, "0.00"), S_OK);
  ASSERT_EQ(call(kCopy, VTS_NONE), S_OK);
  auto clipboard = [] {
    std::string text;
    // A clipboard that cannot be opened gives a text of its own, so it does not pass for an empty
    // one.
    if (!::OpenClipboard(nullptr)) return std::string("<no clipboard>");
    // The handle still belongs to the clipboard, so it is locked for reading and unlocked, never
    // freed.
    if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(GlobalLock(h));
      GlobalUnlock(h);
    }
    ::CloseClipboard();
    return text;
  };
  // Whole rows were selected, but the lines stop at the last used column, 2. The empty cell beside
  // MSFT still keeps its tab.
  EXPECT_EQ(clipboard(), "IBM\t101.50\r\nMSFT\t\r\n");

  // The user's own selection: a click on B1, Shift and a click on A2.
  const RECT b1 = cellRect(1, 2), a2 = cellRect(2, 1);
  click(POINT{b1.left + 5, b1.top + 5});
  const LPARAM at = MAKELPARAM(a2.left + 5, a2.top + 5);
  ::PostMessage(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at);
  ::PostMessage(grid.m_hWnd, WM_LBUTTONUP, MK_SHIFT, at);
  platform::pumpMessages();
  // The selection runs from B1 to A2, and its text is put in order from the top left corner.
  EXPECT_EQ(getText(kSelectionText), "A1:B2");
  LONG row = 0, column = 0;
  ASSERT_EQ(call(kGetActiveCell, VTS_PI4 VTS_PI4, &row, &column), S_OK);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 2) << "the active cell stays where the selection began";
  ASSERT_EQ(call(kCopy, VTS_NONE), S_OK);
  EXPECT_EQ(clipboard(), "IBM\t101.50\r\nMSFT\t\r\n");
  ASSERT_EQ(select(1, 2, 1, 2), S_OK);
  ASSERT_EQ(call(kCopy, VTS_NONE), S_OK);
  // A single cell has no tab but still ends its line.
  EXPECT_EQ(clipboard(), "101.50\r\n");
}

// The grey look of a row that the quote list paints (solid
// fill 0xC0C0C0 on black, bold), read from the rendered control.
TEST_F(Grid, ARowsGreyFillAndBoldTextAreWhereTheViewPutsThem) {
  ASSERT_EQ(put(kShowGridLines, VT_BOOL, FALSE), S_OK);  // as the view sets it
  ASSERT_EQ(select(-1, -1, -1, -1), S_OK);
  ASSERT_EQ(put(kFontName, VT_BSTR, "Arial"), S_OK);
  ASSERT_EQ(put(kFontSize, VT_I2, 10), S_OK);
  // Rows 3 and 5 get the same contents, and only row 3 is then formatted, so row 5 serves as the
  // measure for it.
  for (int r : {3, 5}) {
    ASSERT_EQ(setCell(r, 1, "WWWWWW"), S_OK);
    // Written as an entry so that it becomes a number; as plain text it would not show the right
    // alignment checked below.
    ASSERT_EQ(setEntry(r, 2, "101 1/2"), S_OK);
  }
  ASSERT_EQ(select(3, -1, 3, -1), S_OK);
  ASSERT_EQ(call(kSetFill, VTS_I2 VTS_I4 VTS_I4, 1, 0xC0C0C0, 0), S_OK);
  ASSERT_EQ(put(kFontBold, VT_BOOL, TRUE), S_OK);
  ASSERT_EQ(put(kFontItalic, VT_BOOL, FALSE), S_OK);
  // Moves the selection and the active cell away, so that their marking does not fall on the rows
  // being measured.
  ASSERT_EQ(select(8, 6, 8, 6), S_OK);
  ASSERT_EQ(call(kSetActiveCell, VTS_I4 VTS_I4, 8, 6), S_OK);
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(grid.m_hWnd, "vcf132_grey_row");
  ASSERT_FALSE(p.empty()) << p.error;
  const COLORREF grey = RGB(192, 192, 192), black = RGB(0, 0, 0);
  // The whole grey row across the shown columns: 40 + 6 * 96 pixels, 17 high.
  const RECT row3{40, 20 + 2 * 17, 620, 20 + 3 * 17}, row5{40, 20 + 4 * 17, 620, 20 + 5 * 17};
  // Asks for 80 percent of the 580 * 17 = 9860 pixels, that is 7888, which leaves room for the
  // letters.
  EXPECT_TRUE(zevtest::holds(p, row3, grey, (580 * 17) * 8 / 10)) << "grey under the text";
  EXPECT_FALSE(zevtest::holds(p, row5, grey, 1)) << "the other row has no fill";
  // Bold black text in the first cells of row 3, more ink than row 5's.
  const RECT text3{40, row3.top, 40 + 2 * 96, row3.bottom}, text5{40, row5.top, 40 + 2 * 96, row5.bottom};
  const int bold = p.count(black, &text3), normal = p.count(black, &text5);
  // Makes sure there is some text to compare with; a ratio to an almost empty row would prove
  // nothing.
  EXPECT_GT(normal, 20);
  // Bold must give over a tenth more black than the same texts in row 5.
  EXPECT_GT(bold, normal * 11 / 10) << bold << " against " << normal;
  // The price is a number: right-aligned in its cell.
  const RECT leftHalf{136, row3.top, 136 + 48, row3.bottom}, rightHalf{136 + 48, row3.top, 232, row3.bottom};
  // Column 2 runs from 136 to 232, and the halves meet at 184.
  EXPECT_GT(p.count(black, &rightHalf), p.count(black, &leftHalf));
  // The headings are drawn: the row number 3 sits in the left strip.
  EXPECT_TRUE(zevtest::holds(p, RECT{0, row3.top, 40, row3.bottom}, black, 5));
}

TEST_F(Grid, WithRepaintOnOneCellInvalidatesOnlyItsRectangleAndOffNothingUntilOn) {
  // Paints still waiting are worked off and the rest validated, so the update rectangle read below
  // comes from the one cell alone.
  platform::pumpMessages();
  ::ValidateRect(grid.m_hWnd, nullptr);
  ASSERT_EQ(setCell(2, 3, "x"), S_OK);
  RECT r{};
  ASSERT_TRUE(::GetUpdateRect(grid.m_hWnd, &r, FALSE));
  // Cell (2, 3) is 232 to 328 across and 37 to 54 down; a larger rectangle would mean that
  // neighbours are redrawn too.
  const RECT c23 = cellRect(2, 3);
  EXPECT_EQ(r.left, c23.left);
  EXPECT_EQ(r.top, c23.top);
  EXPECT_EQ(r.right, c23.right);
  EXPECT_EQ(r.bottom, c23.bottom);

  platform::pumpMessages();
  ::ValidateRect(grid.m_hWnd, nullptr);
  ASSERT_EQ(put(kRepaint, VT_I2, 0), S_OK);
  for (LONG c = 2; c <= 4; ++c) ASSERT_EQ(setCell(4, c, "y"), S_OK);
  EXPECT_FALSE(::GetUpdateRect(grid.m_hWnd, &r, FALSE)) << "nothing while repaint is off";
  // Switching repaint on hands over what was held back as one rectangle around the three cells:
  // 136 to 424 across, in row 4 only.
  ASSERT_EQ(put(kRepaint, VT_I2, 1), S_OK);
  ASSERT_TRUE(::GetUpdateRect(grid.m_hWnd, &r, FALSE));
  EXPECT_EQ(r.left, cellRect(4, 2).left);
  EXPECT_EQ(r.right, cellRect(4, 4).right);
  EXPECT_EQ(r.top, cellRect(4, 2).top);
  EXPECT_EQ(r.bottom, cellRect(4, 2).bottom);
}

TEST_F(Grid, ARowsTextsAreReadAndWrittenInOneCallAndOnlyTheNamedCellsChange) {
  ASSERT_EQ(select(-1, 2, -1, 3), S_OK);
  ASSERT_EQ(put(vcf132::kNumberFormat, VT_BSTR, "0.00"), S_OK);
  ASSERT_EQ(setCell(2, 1, "IBM"), S_OK);
  ASSERT_EQ(setCell(2, 4, "keep"), S_OK);
  auto rowTexts = [&](LONG row, LONG first, LONG last) {
    BSTR s = nullptr;
    EXPECT_EQ(d.InvokeHelper(vcf132::kRowTexts, DISPATCH_PROPERTYGET, VT_BSTR, &s,
                             reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4), row, first, last),
              S_OK);
    std::string out = s ? s : "";
    SysFreeString(s);
    return out;
  };
  auto putRow = [&](LONG row, LONG first, LONG last, const char* parts) {
    return d.InvokeHelper(vcf132::kRowTexts, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                          reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4 VTS_I4 VTS_BSTR), row, first, last, parts);
  };
  // Three tabs part four cells, and empty cells keep their place, so a reader can count the
  // columns.
  EXPECT_EQ(rowTexts(2, 1, 4), "IBM\t\t\tkeep");
  // The counter already holds the cells set above, so the test compares differences.
  const LONG before = getLong(vcf132::kCellWrites);
  platform::pumpMessages();
  ::ValidateRect(grid.m_hWnd, nullptr);
  // Each part begins with its kind: "-" leaves the cell alone, "E" is an entry as typed, "T" a
  // text as written. There has to be one part for each column from first to last.
  ASSERT_EQ(putRow(2, 1, 4, "-\tE12 1/4\tT2.5\t-"), S_OK);
  EXPECT_EQ(rowTexts(2, 1, 4), "IBM\t12.25\t2.50\tkeep") << "an entry read as typed, a number in its format";
  // The two "-" parts are not writes, so four parts add only 2.
  EXPECT_EQ(getLong(vcf132::kCellWrites) - before, 2);
  RECT r{};
  ASSERT_TRUE(::GetUpdateRect(grid.m_hWnd, &r, FALSE));
  EXPECT_EQ(r.left, cellRect(2, 2).left) << "only the written cells are drawn again";
  EXPECT_EQ(r.right, cellRect(2, 3).right);
  // A bad part (no kind, an unknown kind, a count that does not match)
  // changes nothing.
  for (const char* bad : {"-\tx\t-\t-", "-\t\t-\t-", "TA\tTB", "-X\t-\t-\t-"}) {
    SCOPED_TRACE(bad);
    // The whole row is checked before any cell is written: "TA\tTB" has two good parts for four
    // columns, and neither may get through.
    EXPECT_EQ(putRow(2, 1, 4, bad), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(rowTexts(2, 1, 4), "IBM\t12.25\t2.50\tkeep");
  }
  // The columns are out of order, and that is reported as a bad index even though the parts are
  // well formed.
  EXPECT_EQ(putRow(2, 4, 3, "-\t-"), DISP_E_BADINDEX);
  EXPECT_EQ(getLong(vcf132::kCellWrites) - before, 2);
  ASSERT_EQ(setEntry(3, 1, "5"), S_OK);
  EXPECT_EQ(getLong(vcf132::kCellWrites) - before, 3) << "single cells count too";
}

TEST_F(Grid, TheGridOptionsAreKeptAndReadBack) {
  struct Opt {
    DISPID id;
    VARTYPE vt;
    LONG set;
  };
  // Each entry is an option's dispatch id, its type and the value to set; the loop asks only that
  // the same value comes back.
  const Opt opts[] = {{76, VT_BOOL, 1}, {58, VT_BOOL, 1}, {72, VT_BOOL, 0}, {15, VT_BOOL, 0}, {23, VT_BOOL, 0},
                      {1, VT_BOOL, 0},  {67, VT_BOOL, 0}, {97, VT_BOOL, 1}, {25, VT_I2, 2},   {6, VT_I2, 2},
                      {27, VT_BOOL, 0}, {26, VT_BOOL, 0}, {75, VT_BOOL, 1}, {101, VT_BOOL, 0}, {37, VT_BOOL, 1},
                      {48, VT_BOOL, 1}, {60, VT_BOOL, 1}, {80, VT_BOOL, 1}};
  for (const Opt& o : opts) {
    // Short and bool travel as int through the argument list.
    ASSERT_EQ(put(o.id, o.vt, static_cast<int>(o.set)), S_OK) << o.id;
    // Automation's true is -1, so a bool is brought to 0 or 1 before it is compared with the
    // table.
    const LONG got = o.vt == VT_I2 ? getLong(o.id) : (getBool(o.id) ? 1 : 0);
    EXPECT_EQ(got, o.set) << o.id;
  }
  ASSERT_EQ(put(kTitle, VT_BSTR, "ZEV"), S_OK);
  EXPECT_EQ(getText(kTitle), "ZEV");
  ASSERT_EQ(put(kColumnCount, VT_I4, 12), S_OK);
  EXPECT_EQ(getLong(kColumnCount), 12);
  // With 12 columns set, 13 is the first that is refused; the limit follows the property.
  EXPECT_EQ(setCell(1, 13, "x"), DISP_E_BADINDEX);
  EXPECT_EQ(getLong(kFirstVisibleRow), 1);
  // Editing off: a double click starts nothing.
  ASSERT_EQ(put(kAllowEditing, VT_BOOL, FALSE), S_OK);
  host.events.clear();
  const RECT c = cellRect(1, 1);
  click(POINT{c.left + 3, c.top + 3}, true);
  // The cell is empty, so a start event would be logged with nothing after the blank. The text
  // here must match the host's log form exactly, or the check would pass for the wrong reason.
  EXPECT_EQ(std::find(host.events.begin(), host.events.end(), "startedit "), host.events.end());
}

TEST_F(Grid, ARangesTwipsRectangleCountsFromTheFirstCellShown) {
  LONG x = -1, y = -1, w = -1, h = -1;
  ASSERT_EQ(call(kRangeTwips, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4, 1, 1, 1, 3, &x, &y, &w, &h),
            S_OK);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Three default columns of 96 pixels at 15 twips: 3 * 1440 = 4320. A row is 17 pixels, or 255.
  EXPECT_EQ(w, 3 * 1440);
  EXPECT_EQ(h, 255);
  ASSERT_EQ(call(kSetRowHeights, VTS_I4 VTS_I4 VTS_I2 VTS_BOOL, 2, 2, 300, FALSE), S_OK);
  ASSERT_EQ(call(kRangeTwips, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4, 3, 2, 3, 2, &x, &y, &w, &h),
            S_OK);
  EXPECT_EQ(x, 1440);
  // Two rows lie above row 3, the first with the default 255 and the second with its new 300, so
  // it begins at 555.
  EXPECT_EQ(y, 255 + 300);
  EXPECT_EQ(w, 1440);
  EXPECT_EQ(h, 255);
  // Rows 3 to 1 are out of order and refused, like any other reversed range.
  EXPECT_EQ(call(kRangeTwips, VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_PI4 VTS_PI4 VTS_PI4 VTS_PI4, 3, 2, 1, 2, &x, &y, &w, &h),
            DISP_E_BADINDEX);
}

TEST_F(Grid, BordersOfTheSelectionAreDrawnInTheirColoursOnTheCellsEdges) {
  // Grid lines would put their own colour on the same edges and spoil the pixel checks.
  ASSERT_EQ(put(kShowGridLines, VT_BOOL, FALSE), S_OK);
  // Every cell a right border, column 2 a thick red one, as the portfolio does.
  ASSERT_EQ(select(-1, -1, -1, -1), S_OK);
  // Six styles, then five colours. Going by the calls below, the first style and first colour
  // belong to the outline, the third of each to the right edge.
  const char* kBorders = VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I4 VTS_I4 VTS_I4 VTS_I4 VTS_I4;
  ASSERT_EQ(call(kSetBorders, kBorders, -1, -1, 1, -1, 0, 0, 0, 0, 0x808080, 0, 0), S_OK);
  ASSERT_EQ(select(-1, 2, -1, 2), S_OK);
  ASSERT_EQ(call(kSetBorders, kBorders, -1, -1, 2, -1, -1, 0, 0, 0, 0x0000FF, 0, 0), S_OK);
  EXPECT_EQ(call(kSetBorders, kBorders, 3, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0), DISP_E_TYPEMISMATCH);
  // An outline around one block.
  ASSERT_EQ(select(5, 4, 6, 5), S_OK);
  ASSERT_EQ(call(kSetBorders, kBorders, 1, -1, -1, -1, -1, 0, 0x00FF00, 0, 0, 0, 0), S_OK);
  // Puts the active cell far from the pixels that are read.
  ASSERT_EQ(call(kSetActiveCell, VTS_I4 VTS_I4, 12, 6), S_OK);
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(grid.m_hWnd, "vcf132_borders");
  ASSERT_FALSE(p.empty()) << p.error;
  const RECT c12 = cellRect(1, 2), c11 = cellRect(1, 1);
  // Column 2's right edge: two red pixels; column 1's: one grey.
  EXPECT_EQ(p.at(c12.right - 1, c12.top + 8), RGB(255, 0, 0));
  // Column 2 ends at 232, so pixels 231 and 230 are red and 229 is background: style 2 is two
  // pixels wide, drawn inside the cell. Its red also replaces the grey that the whole sheet got
  // first.
  EXPECT_EQ(p.at(c12.right - 2, c12.top + 8), RGB(255, 0, 0));
  EXPECT_EQ(p.at(c12.right - 3, c12.top + 8), RGB(255, 255, 255));
  // Style 1 is a single pixel, at 135, with background at 134.
  EXPECT_EQ(p.at(c11.right - 1, c11.top + 8), RGB(128, 128, 128));
  EXPECT_EQ(p.at(c11.right - 2, c11.top + 8), RGB(255, 255, 255));
  // The outline: green on the block's outer edges, none inside.
  const RECT a = cellRect(5, 4), b = cellRect(6, 5);
  EXPECT_EQ(p.at(a.left, a.top + 8), RGB(0, 255, 0));
  EXPECT_EQ(p.at(a.left + 20, a.top), RGB(0, 255, 0));
  EXPECT_EQ(p.at(b.left + 20, b.bottom - 1), RGB(0, 255, 0));
  // The lower edge of the upper left cell lies inside the block, so an outline drawn around each
  // cell separately would fail here.
  EXPECT_NE(p.at(a.left + 20, a.bottom - 1), RGB(0, 255, 0));
}

}  // namespace
}  // namespace gridtest
