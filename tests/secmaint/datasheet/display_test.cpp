// The data sheet grid on the screen: layout and scroll bars, hit test,
// column drag, the keyboard, the inverting frame and drag line, pixel
// scrolling against a full repaint, and a real grid saved as a picture.
#include "sheet_kit.h"


#include "calendar/datevalue.h"
#include "platform/vclwin/vcontrols.h"
#include "shell/program_settings.h"
#include "shell/windows/syscolor.h"
#include "support/pictures.h"
#include "support/test_env.h"

using namespace sheettest;

namespace {

// Runs a live grid in its own window and checks what it reports, stores and paints. Most tests
// build a Sheet, fill it with rows, send mouse messages or typed keys, and then read the grid's
// public fields. The pixel tests instead compare whole window images or the rectangles that
// CountingSheet records at each paint. Messages have to be pumped between an action and such a
// comparison, or a paint still waiting would be counted against the wrong step.
constexpr int kDate = 0, kVolume = 5;

// A daily sheet of n rows with dates and prices written.
void fill(Sheet& s, int rows) {
  s.priceColumns(rows);
  const DateValue first = dateValueAtNoon(1, 2, 2024);
  for (int r = 0; r < rows; ++r) {
    // A step of 86400 seconds moves one day per row. Starting from noon keeps each value in the
    // middle of its day.
    s.grid->setCellDate(static_cast<int32_t>(first + 86400u * r), r, kDate, 0);
    for (int c = 1; c < 5; ++c) s.grid->setCellValue(10.0f + r + c / 4.0f, r, c, 0);
    s.grid->setCellValue(1000.0f + r, r, kVolume, 0);
  }
  // Zeroed after the writes, so that a test can read the counter as the result of its own edits
  // alone.
  s.grid->modified = 0;
  pump();
}


}  // namespace

TEST(DataSheetLayout, ScrollBarsShowOnlyWhenTheGridDoesNotFit) {
  Sheet s(900, 400);
  fill(s, 5);
  EXPECT_FALSE(s.grid->verticalBar()->isVisible());
  EXPECT_FALSE(s.grid->horizontalBar()->isVisible());
  // Indexes count from 0: five rows end at 4 and the seven columns end at 6.
  EXPECT_EQ(s.grid->lastVisibleRow, 4);
  EXPECT_EQ(s.grid->lastVisibleColumn, 6);
  EXPECT_EQ(s.grid->viewWidth(), 900);
  s.grid->setGridSize(500, 40);
  EXPECT_TRUE(s.grid->verticalBar()->isVisible());
  EXPECT_TRUE(s.grid->horizontalBar()->isVisible());
  // Each bar takes its space out of the view, so the view becomes smaller than the 900 x 400
  // window in both directions.
  EXPECT_LT(s.grid->viewWidth(), 900);
  EXPECT_LT(s.grid->viewHeight(), 400);
}

TEST(DataSheetLayout, AWindowNarrowerThanItsFirstColumnShowsThatColumn) {
  Sheet s(40, 200);
  fill(s, 5);
  // Proves the premise first: what is left beside the row numbers is narrower than column 0.
  // Without this the next check could pass for a column that simply fits.
  EXPECT_LT(s.grid->viewWidth() - s.grid->rowNumberWidth, s.grid->columnWidth(0));
  EXPECT_EQ(s.grid->lastVisibleColumn, s.grid->firstVisibleColumn);
}

TEST(DataSheetLayout, DefaultWidthsHoldNineDigitsAndDatesWithFourDigitYears) {
  // The third argument turns the times on, which makes column 0 hold a date and a time instead of
  // a date alone.
  Sheet daily(400, 200, 0), intraday(400, 200, 1);
  for (Sheet* s : {&daily, &intraday}) {
    VPort port(s->grid);
    VFont font("MS Sans Serif", 10);
    port.open();
    port.useFont(&font);
    int32_t w = 0, h = 0;
    port.textSize("999999999", &w, &h);
    // The number column must match the measured nine digits exactly, while the date column below
    // may be wider than its text.
    EXPECT_EQ(s->grid->columnWidth(1), w);
    port.textSize(s->grid->showTimes ? "12/12/2012 12:12:12" : "12/12/2012", &w, &h);
    EXPECT_GE(s->grid->columnWidth(0), w + 4);  // inside the 2-pixel margins
    port.close();
  }
}

TEST(DataSheetMouse, HitTestRegions) {
  Sheet s(600, 300);
  fill(s, 4);
  // Cut down to 4 rows and 3 columns to leave empty window to the right and below, which the two
  // HitOutside cases need.
  s.grid->setGridSize(4, 3);
  const int rn = s.grid->rowNumberWidth, hh = s.grid->headingHeight, rh = s.grid->rowHeight;
  const int c0 = s.grid->columnWidth(0), c1 = s.grid->columnWidth(1), c2 = s.grid->columnWidth(2);
  struct Case {
    const char* what;
    // A row or column of -1 means that the case does not check that output.
    int x, y, region, row, column;
  };
  // The border reaches 2 pixels to either side, so an offset of 3 is plain heading again. For the
  // cell case, y = hh + 2 * rh + 3 lies 3 pixels into the third row, which is row 2, and x = rn +
  // c0 + 5 lies in column 1.
  const Case cases[] = {
      {"the corner", 3, 3, DataSheet::HitCorner, -1, -1},
      {"a heading away from a border", rn + c0 / 2, hh / 2, DataSheet::HitHeading, -1, -1},
      {"2 pixels left of the first border", rn + c0 - 2, hh / 2, DataSheet::HitBorder, -1, 0},
      {"2 pixels right of the second border", rn + c0 + c1 + 2, hh / 2, DataSheet::HitBorder, -1, 1},
      {"3 pixels off a border", rn + c0 + 3, hh / 2, DataSheet::HitHeading, -1, -1},
      {"the row numbers", rn / 2, hh + rh + 2, DataSheet::HitRowNumber, -1, -1},
      {"a cell", rn + c0 + 5, hh + 2 * rh + 3, DataSheet::HitCell, 2, 1},
      {"right of the last column", rn + c0 + c1 + c2 + 20, hh + 3, DataSheet::HitOutside, -1, -1},
      {"below the last row", rn + 5, hh + 6 * rh, DataSheet::HitOutside, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each point, so a result of an earlier case cannot satisfy a later one.
    int32_t row = -1, column = -1;
    EXPECT_EQ(s.grid->hitTest(c.x, c.y, &row, &column), c.region);
    if (c.row >= 0) {
      EXPECT_EQ(row, c.row);
    }
    if (c.column >= 0) {
      EXPECT_EQ(column, c.column);
    }
  }
}

TEST(DataSheetMouse, TheCursorFollowsTheRegionUnderTheMouse) {
  Sheet s(600, 300);
  fill(s, 4);
  const int rn = s.grid->rowNumberWidth, hh = s.grid->headingHeight;
  // The right edge of column 0. The border case below points 1 pixel past it, inside the 2 pixels
  // that still count as the border.
  const int border = rn + s.grid->columnWidth(0);
  struct Case {
    const char* what;
    int x, y, shape;
  };
  const Case cases[] = {
      {"a cell", rn + 10, hh + 5, vcl::CursorCross},
      {"a column border", border + 1, hh / 2, vcl::CursorSizeWE},
      {"a heading", rn + 10, hh / 2, vcl::CursorArrow},
      {"the row numbers", 5, hh + 5, vcl::CursorArrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SendMessage(s.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    // SendMessage returns after the window has handled the move, so the shape can be read without
    // pumping.
    EXPECT_EQ(notifier->cursorShape(), c.shape);
  }
}

TEST(DataSheetMouse, DraggingABorderResizesTheColumnDownToOnePixel) {
  Sheet s(600, 300);
  fill(s, 4);
  const int rn = s.grid->rowNumberWidth, hh = s.grid->headingHeight;
  // The right edge of column 1, the column this drag resizes.
  const int border = rn + s.grid->columnWidth(0) + s.grid->columnWidth(1);
  const auto before = image(s.hwnd());
  // Pressed 2 pixels off the border, the farthest point that still takes hold of it.
  SendMessage(s.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(border + 2, hh / 2));
  SendMessage(s.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(border - 30, hh / 2));
  EXPECT_NE(image(s.hwnd()), before);  // the drag line
  EXPECT_EQ(GetCapture(), s.hwnd());
  // x = 2 lies left of where column 1 begins, so the plain difference would give a negative width.
  // The result is held at 1 pixel, which leaves the column a border.
  SendMessage(s.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, hh / 2));
  SendMessage(s.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(2, hh / 2));
  pump();
  EXPECT_EQ(s.grid->columnWidth(1), 1);
  // The capture taken at the press has to be given back at the release, or the grid would go on
  // receiving the mouse input of other windows.
  EXPECT_EQ(GetCapture(), nullptr);
  // A plain drag by 10 pixels widens by 10; a click nearby changes nothing.
  const int w0 = s.grid->columnWidth(0);
  // The press is 1 pixel before the border and the release 9 pixels after it, a distance of 10.
  // The width grows by the distance moved, not to the pointer's position, which would give w0 + 9.
  // No move message is sent, so the release alone must apply the change.
  SendMessage(s.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rn + w0 - 1, hh / 2));
  SendMessage(s.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(rn + w0 + 9, hh / 2));
  EXPECT_EQ(s.grid->columnWidth(0), w0 + 10);
  // A click in the heading, away from the border, must leave both the width and the current row as
  // they are.
  click(s.hwnd(), rn + 3, hh / 2);
  EXPECT_EQ(s.grid->columnWidth(0), w0 + 10);
  EXPECT_EQ(s.grid->currentRow, 0);
  // A click into a cell moves the current cell there without scrolling.
  click(s.hwnd(), rn + 5, hh + s.grid->rowHeight * 2 + 3);
  EXPECT_EQ(s.grid->currentRow, 2);
  EXPECT_EQ(s.grid->currentColumn, 0);
}

TEST(DataSheetKeys, NavigationKeys) {
  struct Case {
    const char* what;
    int startRow, startColumn;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    // The character that comes with the key: 9 for Tab, '\r' for Enter, and 0 for keys that
    // produce no text.
    char ch;
    int row, column;
  };
  // 200 rows of which 120 hold data; 7 columns; about 20 rows in view.
  const Case cases[] = {
      {"Tab", 3, 2, Qt::Key_Tab, Qt::NoModifier, 9, 3, 3},
      {"Shift+Tab", 3, 2, Qt::Key_Backtab, Qt::ShiftModifier, 9, 3, 1},
      {"Right", 3, 2, Qt::Key_Right, Qt::NoModifier, 0, 3, 3},
      {"Left", 3, 2, Qt::Key_Left, Qt::NoModifier, 0, 3, 1},
      {"Down", 3, 2, Qt::Key_Down, Qt::NoModifier, 0, 4, 2},
      {"Up", 3, 2, Qt::Key_Up, Qt::NoModifier, 0, 2, 2},
      {"Home", 3, 4, Qt::Key_Home, Qt::NoModifier, 0, 3, 0},
      {"End", 3, 1, Qt::Key_End, Qt::NoModifier, 0, 3, 6},
      {"Ctrl+Page Up", 50, 2, Qt::Key_PageUp, Qt::ControlModifier, 0, 0, 2},
      {"Ctrl+Page Down goes to the last row with data", 3, 2, Qt::Key_PageDown, Qt::ControlModifier, 0, 119, 2},
      {"Enter stays", 3, 2, Qt::Key_Return, Qt::NoModifier, '\r', 3, 2},
      {"a letter does nothing", 3, 2, Qt::Key_Q, Qt::NoModifier, 'q', 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new grid for each case, so no scroll position or current cell carries over from the case
    // before.
    Sheet s(560, 400, 0, false);
    fill(s, 120);
    // Grows the grid past its data. The last row with data is then 119 and the last grid row 199,
    // which tells the two possible targets of Ctrl+Page Down apart.
    s.grid->setGridSize(200, 7);
    s.grid->setCurrentCell(c.startRow, c.startColumn, 1);
    s.focusGrid();
    type(c.key, c.mods, c.ch);
    EXPECT_EQ(s.grid->currentRow, c.row);
    EXPECT_EQ(s.grid->currentColumn, c.column);
    RECT r{};
    // The move must also scroll: going from row 3 to row 119 leaves the first view far behind.
    EXPECT_TRUE(s.grid->cellRect(c.row, c.column, &r)) << "the current cell is in view";
  }
}

TEST(DataSheetKeys, PageKeysMoveByAPageAndEndAtTheLastRow) {
  Sheet s(560, 400, 0, false);
  fill(s, 300);
  s.focusGrid();
  // The page is taken from the scroll bar rather than written as a number, since it depends on the
  // row height.
  const int page = s.grid->verticalBar()->pageStep();
  // With a page of 0 the comparisons below would hold even if the keys did nothing.
  ASSERT_GT(page, 5);
  type(Qt::Key_PageDown);
  // The view and the current cell move together, so the cell keeps its place on the screen: 0,
  // page, 2 * page, then back to page.
  EXPECT_EQ(s.grid->topRow, page);
  EXPECT_EQ(s.grid->currentRow, page);
  type(Qt::Key_PageDown);
  EXPECT_EQ(s.grid->currentRow, 2 * page);
  type(Qt::Key_PageUp);
  EXPECT_EQ(s.grid->topRow, page);
  EXPECT_EQ(s.grid->currentRow, page);
  // At the end Page Down goes to the last grid row.
  s.grid->setCurrentCell(299, 0, 1);
  EXPECT_EQ(s.grid->lastVisibleRow, 299);
  // Puts the current cell at the top of the last view. The view can go no further down, so Page
  // Down has to move the cell alone, to row 299.
  s.grid->setCurrentCell(s.grid->topRow, 0, 1);
  type(Qt::Key_PageDown);
  EXPECT_EQ(s.grid->currentRow, 299);
  // The row just below the view scrolls by one; further makes it the top.
  s.grid->setCurrentCell(0, 0, 1);
  // Read again with row 0 at the top, because the checks that follow count from this view.
  const int last = s.grid->lastVisibleRow;
  s.grid->setCurrentCell(last + 1, 0, 1);
  EXPECT_EQ(s.grid->topRow, 1);
  // A jump of 40 rows past the view, still well short of row 299, so that row can become the top
  // one.
  s.grid->setCurrentCell(last + 40, 0, 1);
  EXPECT_EQ(s.grid->topRow, last + 40);
}

TEST(DataSheetKeys, KeysAtTheEdgesChangeAndRepaintNothing) {
  struct Case {
    const char* what;
    int row, column;
    Qt::Key key;
  };
  const Case cases[] = {
      {"Down on the last row", 9, 3, Qt::Key_Down},
      {"Up on row 0", 0, 3, Qt::Key_Up},
      {"Left on column 0", 4, 0, Qt::Key_Left},
      {"Right on the last column", 4, 6, Qt::Key_Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All 10 rows and 7 columns fit in this window, so an edge key has nothing to scroll either.
    Sheet s(900, 400, 0, false);
    fill(s, 10);
    s.grid->setCurrentCell(c.row, c.column, 1);
    s.focusGrid();
    // Lets the paints caused by the cell choice and the focus finish, before the image is taken
    // and the list of paints is emptied.
    pump();
    const auto before = image(s.hwnd());
    s.grid->painted.clear();
    type(c.key);
    EXPECT_EQ(s.grid->currentRow, c.row);
    EXPECT_EQ(s.grid->currentColumn, c.column);
    // Stronger than the image check below: a needless repaint of the same content would leave the
    // image equal but would add an entry here.
    EXPECT_TRUE(s.grid->painted.empty());
    EXPECT_EQ(image(s.hwnd()), before);
  }
}

TEST(DataSheetKeys, DeleteClearsOnlyWhereTheGridMayChange) {
  struct Case {
    const char* what;
    int column;
    bool readOnly;
    bool clears;
  };
  const Case cases[] = {
      {"a price", 4, false, true},
      {"the date column", kDate, false, false},
      {"a read-only grid", 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet s(900, 400, 0, false);
    fill(s, 10);
    if (c.readOnly) s.grid->options |= DataSheet::SheetReadOnly;
    s.grid->setCurrentCell(2, c.column, 1);
    const std::string was = s.text(2, c.column);
    s.focusGrid();
    // Must exist before the key is typed, since it answers and records any box. The count of 0
    // shows that a refused Delete is silent.
    Boxes boxes;
    type(Qt::Key_Delete);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(s.grid->modified, c.clears ? 1 : 0);
    // The text stays the same exactly when the case does not clear, so one line covers both
    // outcomes.
    EXPECT_EQ(s.text(2, c.column) == was, !c.clears);
    if (c.clears) {
      // A cleared price holds the missing-value mark, not 0, which would be a real number.
      EXPECT_EQ(s.value(2, c.column), MISSING_VALUE_FLOAT);
      type(Qt::Key_Backspace, Qt::AltModifier);  // Alt+Backspace undoes
      EXPECT_EQ(s.text(2, c.column), was);
    }
  }
}

TEST(DataSheetKeys, TypingIsHandedOverOnlyWhereTheCellTakesIt) {
  struct Case {
    const char* what;
    int column;
    bool readOnly;
    bool source;
    // The setting is a switch for off: 0 leaves Learning Mode on.
    int32_t learningOff;
    char typed;
    bool handedOver;
    unsigned box;  // 0: none
  };
  const Case cases[] = {
      {"a digit into a price", 4, false, false, 0, '7', true, 0},
      {"a point into a price", 4, false, false, 0, '.', true, 0},
      {"a point into the volume", kVolume, false, false, 0, '.', false, 0},
      {"a digit into the date", kDate, false, false, 0, '1', false, 0},
      {"a read-only grid", 4, true, false, 0, '7', false, secmaint::kIdsReadOnly},
      {"a cell-source grid in Learning Mode", 4, true, true, 0, '7', false, secmaint::kIdsSourceReadOnly},
      {"a cell-source grid without Learning Mode", 4, true, true, 1, '7', false, 0},
  };
  // Gives the same value, 1.0, for whatever cell is asked for. The out pointer is untyped, so the
  // bytes of the float are copied in.
  struct Source : VObject {
    int32_t value(int, int, void* out) {
      const float v = 1.0f;
      std::memcpy(out, &v, sizeof v);
      return 3;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sheet s(900, 400);
    Source source;
    fill(s, 10);
    if (c.source) s.grid->setCellSource(&source, nullptr, &Source::value);
    if (c.readOnly) s.grid->options |= DataSheet::SheetReadOnly;
    // The setting is global to the program. It is put back right after the typing, ahead of the
    // checks, because a failed ASSERT leaves the test at once and would pass the changed value on
    // to later tests.
    const int32_t keep = appSettingsArchive.learningModeOff;
    appSettingsArchive.learningModeOff = c.learningOff;
    s.grid->setCurrentCell(2, c.column, 1);
    // What the editor holds for the chosen cell. Refused typing has to leave exactly this text.
    const std::string loaded = s.editText();
    s.focusGrid();
    Boxes boxes;
    const Qt::Key k = c.typed == '.' ? Qt::Key_Period : static_cast<Qt::Key>(Qt::Key_0 + (c.typed - '0'));
    type(k, Qt::NoModifier, c.typed);
    appSettingsArchive.learningModeOff = keep;
    EXPECT_EQ(GetFocus() == s.edit, c.handedOver);
    // Typing that is handed over replaces the loaded text: after '7' the editor holds "7", not the
    // old price with a 7 added.
    EXPECT_EQ(s.editText(), c.handedOver ? std::string(1, c.typed) : loaded);
    if (c.box) {
      ASSERT_EQ(boxes.count(), 1u);
      EXPECT_TRUE(boxes.said(c.box));
      // The cell-source notice comes as a learning box and the plain read-only notice as a message
      // box. With a source and Learning Mode off, neither appears, although the grid is read-only.
      EXPECT_EQ(boxes.shown[0].learning, c.source);
    } else {
      EXPECT_EQ(boxes.count(), 0u);
    }
  }
}

TEST(DataSheetPixels, TheFrameAndTheDragLineGoWhenDrawnAgain) {
  Sheet s(700, 400, 0, false);
  fill(s, 40);
  const auto clean = image(s.hwnd());
  // Two empty images would compare equal, so without pixels the checks below would prove nothing.
  ASSERT_FALSE(clean.empty());
  // Inverting the same pixels twice restores them. The second pass shows that nothing was left
  // behind by the first, and it moves the line from x = 150 to 151.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(s.grid->drawCellFrame(3, 2), 1);
    EXPECT_NE(image(s.hwnd()), clean);
    s.grid->drawCellFrame(3, 2);
    EXPECT_EQ(image(s.hwnd()), clean);
    s.grid->drawResizeLine(150 + pass);
    EXPECT_NE(image(s.hwnd()), clean);
    s.grid->drawResizeLine(150 + pass);
    EXPECT_EQ(image(s.hwnd()), clean);
  }
  // A cell out of view has no frame.
  EXPECT_EQ(s.grid->drawCellFrame(39, 2), 0);
  EXPECT_EQ(image(s.hwnd()), clean);
}

TEST(DataSheetPixels, ACellChosenBeforeTheFirstPaintIsFramedOnceByIt) {
  // The same grid choosing its cell before its first paint and after it.
  auto picture = [](bool before) {
    VView host(VFrame::pixels(20, 20, 600, 400), nullptr);
    host.show();
    auto* grid = new CountingSheet(VFrame::pixels(0, 40, 560, 300), &host, vcl::StyleDefault, nullptr, 0, 0);
    grid->show();
    grid->setGridSize(40, 7);
    for (int c = 0; c < 7; ++c) grid->setColumn(nullptr, "DOHLCVI"[c], c, nullptr, 0);
    if (before) grid->setCurrentCell(3, 2, 1);
    pump();
    // One paint only. As the frame inverts, a second drawing over the first would erase it.
    EXPECT_EQ(grid->painted.size(), 1u);
    if (!before) {
      grid->setCurrentCell(3, 2, 1);
      pump();
    }
    RECT cell{};
    EXPECT_TRUE(grid->cellRect(3, 2, &cell));
    RECT client{};
    GetClientRect(grid->hwnd(), &client);
    auto pixels = image(grid->hwnd());
    // The image is stored row by row, so the pixel at (x, y) has index y * width + x.
    const auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(client.right) + size_t(x)]; };
    int black = 0;
    for (int x = cell.left + 3; x < cell.right - 3; ++x) black += at(x, cell.top + 1) == at(cell.left + 1, cell.top + 1);
    EXPECT_EQ(black, cell.right - cell.left - 6) << "the frame runs along the chosen cell's top";
    // The count above would also hold for a cell of one plain colour, so the edge must differ from
    // a pixel 4 lower down.
    EXPECT_NE(at(cell.left + 5, cell.top + 1), at(cell.left + 5, cell.top + 5)) << "the frame is not the cell's white";
    // Freed while its host still exists; the host goes when the lambda returns. The pixels are
    // already a copy.
    grid->free();
    pump();
    return pixels;
  };
  EXPECT_EQ(picture(true), picture(false));
}

TEST(DataSheetPixels, PixelScrollsPaintTheStripAndMatchAFullRepaint) {
  struct Case {
    const char* what;
    bool rows;
    // The step in rows or columns; 0 stands for a whole page.
    int to;
  };
  const Case cases[] = {
      {"one row down", true, 1},
      {"one row back up", true, -1},
      {"a page down", true, 0},
      {"one column right", false, 1},
      {"one column back left", false, -1},
  };
  // One grid serves all the cases, so their order matters: the top row goes 0, 1, 0, page, and the
  // first column 0, 1, 0. A step back run on its own would ask for position -1.
  Sheet s(560, 380, 0, false);
  fill(s, 200);
  // Twenty columns do not fit in the width, which makes scrolling sideways possible.
  s.grid->setGridSize(200, 20);
  s.grid->setCurrentCell(1, 1, 1);
  pump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int page = s.grid->verticalBar()->pageStep();
    s.grid->painted.clear();
    RECT full{};
    GetClientRect(s.hwnd(), &full);
    // The strip that a scroll uncovers: rows times the row height, or the
    // width of the column that leaves or enters.
    int uncovered = 0;
    if (c.rows) {
      uncovered = (c.to == 0 ? page : 1) * s.grid->rowHeight;
      const int top = s.grid->topRow + (c.to == 0 ? page : c.to);
      // The bar and the grid are moved by separate calls, and both are given the same position.
      s.grid->verticalBar()->setPos(top);
      s.grid->scrollToRow(top);
      EXPECT_EQ(s.grid->topRow, top);
    } else {
      const int first = s.grid->firstVisibleColumn + c.to;
      // Going right, the column that leaves sets the distance; going left, it is the column that
      // enters. Widths differ, so the index has to be taken before the scroll.
      uncovered = s.grid->columnWidth(c.to > 0 ? s.grid->firstVisibleColumn : first);
      s.grid->horizontalBar()->setPos(first);
      s.grid->scrollToColumn(first);
      EXPECT_EQ(s.grid->firstVisibleColumn, first);
    }
    pump();
    // Exactly one paint is allowed, and the sizes below show that it covered the strip and not the
    // whole view.
    ASSERT_EQ(s.grid->painted.size(), 1u);
    const RECT strip = s.grid->painted[0];
    if (c.rows) {
      EXPECT_EQ(strip.bottom - strip.top, uncovered);
      EXPECT_EQ(strip.right - strip.left, s.grid->viewWidth());
    } else {
      EXPECT_EQ(strip.right - strip.left, uncovered);
      EXPECT_EQ(strip.bottom - strip.top, s.grid->viewHeight());
    }
    const auto scrolled = image(s.hwnd());
    // Repaints everything from scratch. Any pixel moved wrongly by the scroll would now differ
    // from the saved image.
    s.grid->invalidate();
    UpdateWindow(s.hwnd());
    pump();
    const auto repainted = image(s.hwnd());
    int differ = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < scrolled.size() && i < repainted.size(); ++i)
      if (scrolled[i] != repainted[i] && differ++ == 0) {
        // Turns the index of the first difference back into a point: with a width of 560, index
        // 1000 is x = 440, y = 1.
        firstX = static_cast<int>(i % static_cast<size_t>(full.right));
        firstY = static_cast<int>(i / static_cast<size_t>(full.right));
      }
    EXPECT_EQ(differ, 0) << "painting comes out the same either way; first at " << firstX << "," << firstY;
  }
}

TEST(DataSheetPixels, ARealGridSavedAsAPicture) {
  Sheet s(1000, 560, 0, false);
  s.grid->setGridSize(1000, 20);
  const char letters[] = "DOHLCVI";
  // The first seven columns take their letters from the string; the other thirteen are 'F' columns
  // with the key "EPS".
  for (int c = 0; c < 20; ++c) s.grid->setColumn(nullptr, c < 7 ? letters[c] : 'F', c, c < 7 ? nullptr : "EPS", 0);
  const DateValue first = dateValueAtNoon(1, 2, 2024);
  for (int r = 0; r < 1000; ++r) {
    s.grid->setCellDate(static_cast<int32_t>(first + 86400u * r), r, 0, 0);
    // Quarter steps down and whole steps across: row 4, column 2 holds 100 + 1 + 2 = 103.
    for (int c = 1; c < 20; ++c) s.grid->setCellValue(100.0f + r * 0.25f + c, r, c, 0);
  }
  s.grid->invalidate();
  pump();
  zevtest::Picture p = zevtest::saveWindowPicture(s.hwnd(), "datasheet_grid");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // The heading row and the row numbers in the button face.
  const COLORREF face = Color::systemColor(16);
  const RECT heading{s.grid->rowNumberWidth + 2, 2, 600, s.grid->headingHeight - 1};
  EXPECT_TRUE(zevtest::holds(p, heading, face, (heading.right - heading.left) * 3));
  const RECT numbers{2, s.grid->headingHeight + 2, s.grid->rowNumberWidth - 1, 500};
  EXPECT_TRUE(zevtest::holds(p, numbers, face, 500));
  // The first row's date where a lone drawing of the same text puts it.
  RECT cell{};
  ASSERT_TRUE(s.grid->cellRect(0, 0, &cell));
  EXPECT_TRUE(s.shows(0, 0, "01/02/2024"));
  // Counts the pixels of the cell that agree between the saved picture and the window. The total
  // must be the cell's full area.
  int same = 0;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) same += p.at(x, y) == platform::readPixel(s.hwnd(), x, y);
  EXPECT_EQ(same, (cell.right - cell.left) * (cell.bottom - cell.top)) << "the picture is the window's image";
  // The current-cell frame on its cell: black along its top edge over white.
  int black = 0;
  // No cell was chosen in this test, so the frame is expected on (0, 0), where a new grid starts.
  for (int x = cell.left + 3; x < cell.right - 3; ++x)
    if (p.at(x, cell.top + 1) == RGB(0, 0, 0)) ++black;
  EXPECT_EQ(black, cell.right - cell.left - 6);
  RECT other{};
  s.grid->cellRect(3, 2, &other);
  // A cell that is not current must have no black at the middle of its top edge.
  EXPECT_NE(p.at((other.left + other.right) / 2, other.top + 1), RGB(0, 0, 0));
}
