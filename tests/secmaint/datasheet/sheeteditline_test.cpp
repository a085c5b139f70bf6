// The cell editor: typing handed over from the grid, every keystroke
// checked and shown in the cell, commits by key and by focus loss, Escape,
// caret keys after a click, refused values and dates, protected rows.
#include "sheet_kit.h"

#include "calendar/datevalue.h"

using namespace sheettest;

namespace {

// Types into a cell through the separate edit control and checks the text shown, the value stored,
// the current cell and the focus. A character typed on the grid moves the focus to the editor, and
// each further keystroke is drawn in the cell without being stored. Enter, a moving key or loss of
// focus commits the text, while Escape drops it. The fixture starts each test on row 2 of the
// close column, which holds 14, with the focus on the grid.
constexpr int kDate = 0, kClose = 4;

struct Typing : ::testing::Test {
  Sheet s{900, 400};
  // A second edit control that serves only as another place for the focus to go.
  HWND other = nullptr;
  void SetUp() override {
    s.priceColumns(20);
    for (int r = 0; r < 20; ++r) {
      s.grid->setCellDate(static_cast<int32_t>(dateValueAtNoon(5, 1, 2015) + 86400u * r), r, kDate, 0);
      // The value depends on the column alone: close holds 14 and column 2 holds 12 in every row.
      for (int c = 1; c < 7; ++c) s.grid->setCellValue(10.0f + c, r, c, 0);
    }
    other = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 200, 0, 120, 22, s.host->hwnd(), nullptr, nullptr,
                           nullptr);
    s.grid->setCurrentCell(2, kClose, 1);
    s.focusGrid();
  }
  // Runs before the member s is destroyed, so the control goes while its parent window still
  // exists.
  void TearDown() override { DestroyWindow(other); }
  std::pair<int, int> at() const { return {s.grid->currentRow, s.grid->currentColumn}; }
  // Start and end of the selection; when both are equal they give the caret's position.
  std::pair<DWORD, DWORD> selection() const {
    DWORD a = 0, b = 0;
    SendMessage(s.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
};

}  // namespace

TEST_F(Typing, TheTextGrowsInTheCellAndEnterStoresIt) {
  const char* growing[] = {"1", "12", "12.", "12.5"};
  for (const char* t : growing) {
    // Sends only the last character of each stage, because the editor keeps what was typed before.
    typeText(std::string(1, t[std::strlen(t) - 1]).c_str());
    EXPECT_EQ(GetFocus(), s.edit);
    EXPECT_EQ(s.editText(), t);
    EXPECT_TRUE(s.shows(2, kClose, t));
  }
  EXPECT_EQ(s.value(2, kClose), 14.0f) << "nothing is stored while typing";
  type(Qt::Key_Return, Qt::NoModifier, '\r');
  EXPECT_EQ(s.value(2, kClose), 12.5f);
  EXPECT_EQ(at(), std::make_pair(2, kClose));
  EXPECT_EQ(GetFocus(), s.hwnd());
  EXPECT_EQ(s.editText(), "12.5");
  EXPECT_TRUE(s.shows(2, kClose, "12.5"));
}

TEST_F(Typing, CommitKeysStoreAndMove) {
  struct Case {
    const char* what;
    const char* typed;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    char ch;
    float stored;  // 14 is the value before
    int row, column;
  };
  const Case cases[] = {
      {"Down", "12.5", Qt::Key_Down, Qt::NoModifier, 0, 12.5f, 3, kClose},
      {"Tab", "12.5", Qt::Key_Tab, Qt::NoModifier, 9, 12.5f, 2, kClose + 1},
      {"Left after typing began in the grid", "3", Qt::Key_Left, Qt::NoModifier, 0, 3.0f, 2, kClose - 1},
      {"Right after typing began in the grid", "3", Qt::Key_Right, Qt::NoModifier, 0, 3.0f, 2, kClose + 1},
      {"-.5 then Tab", "-.5", Qt::Key_Tab, Qt::NoModifier, 9, -0.5f, 2, kClose + 1},
      {"-.5 then Shift+Tab stores nothing", "-.5", Qt::Key_Backtab, Qt::ShiftModifier, 9, 14.0f, 2, kClose - 1},
      {"-5 then Shift+Tab", "-5", Qt::Key_Backtab, Qt::ShiftModifier, 9, -5.0f, 2, kClose - 1},
      {"Ctrl+Page Up", "8", Qt::Key_PageUp, Qt::ControlModifier, 0, 8.0f, 0, kClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one grid, so the value, the cell and the focus are put back each time. A
    // case that stores nothing can then expect 14.
    s.grid->setCellValue(14.0f, 2, kClose, 0);
    s.grid->setCurrentCell(2, kClose, 1);
    s.focusGrid();
    typeText(c.typed);
    // Left and Right change the cell here because the typing began in the grid. After a click into
    // the editor they move the caret instead.
    type(c.key, c.mods, c.ch);
    EXPECT_EQ(s.value(2, kClose), c.stored);
    EXPECT_EQ(at(), std::make_pair(c.row, c.column));
    EXPECT_EQ(GetFocus(), s.hwnd());
  }
}

TEST_F(Typing, ALetterIsUndoneWithTheCaretAtTheEnd) {
  typeText("12a");
  EXPECT_EQ(s.editText(), "12");
  // The refused letter must not put the caret back at the start: in "12" it stays at 2, and typing
  // can go on.
  EXPECT_EQ(selection(), std::make_pair(DWORD{2}, DWORD{2}));
  EXPECT_TRUE(s.shows(2, kClose, "12"));
  // Backspace down to nothing is taken; Enter then stores nothing.
  type(Qt::Key_Backspace, Qt::NoModifier, 8);
  type(Qt::Key_Backspace, Qt::NoModifier, 8);
  EXPECT_EQ(s.editText(), "");
  type(Qt::Key_Return, Qt::NoModifier, '\r');
  // An empty text at Enter leaves the old value and does not store 0 or a missing value.
  EXPECT_EQ(s.value(2, kClose), 14.0f);
}

TEST_F(Typing, BlanksAroundTheTextAreNotStored) {
  typeText("12 ");
  EXPECT_EQ(s.editText(), "12 ");
  EXPECT_TRUE(s.shows(2, kClose, "12"));
  // Home commits too, then goes to column 0 of the same row. The blank stays in the editor while
  // typing but not in the number.
  type(Qt::Key_Home);
  EXPECT_EQ(s.value(2, kClose), 12.0f);
  EXPECT_EQ(at(), std::make_pair(2, 0));
}

TEST_F(Typing, EscapeShowsTheStoredValueAgain) {
  typeText("77");
  EXPECT_TRUE(s.shows(2, kClose, "77"));
  type(Qt::Key_Escape, Qt::NoModifier, 0x1B);
  EXPECT_EQ(s.value(2, kClose), 14.0f);
  EXPECT_EQ(s.editText(), "14");
  EXPECT_TRUE(s.shows(2, kClose, "14"));
  EXPECT_EQ(GetFocus(), s.hwnd());
  EXPECT_EQ(at(), std::make_pair(2, kClose));
}

TEST_F(Typing, LosingTheFocusCommitsOnceAsEnter) {
  typeText("42");
  // Moves the focus without any key, so the commit can come only from the loss of focus.
  SetFocus(other);
  pump();
  EXPECT_EQ(s.value(2, kClose), 42.0f);
  EXPECT_EQ(at(), std::make_pair(2, kClose));
  EXPECT_EQ(GetFocus(), other) << "the focus stays where the user put it";
  // A commit by Tab stores once and moves once: the inner Enter of its
  // focus change does nothing, so undo gives the value before the edit.
  s.grid->setCurrentCell(5, 2, 1);
  s.focusGrid();
  typeText("9");
  type(Qt::Key_Tab, Qt::NoModifier, 9);
  EXPECT_EQ(s.value(5, 2), 9.0f);
  EXPECT_EQ(at(), std::make_pair(5, 3));
  s.grid->undo();
  // One undo must reach the 12 that column 2 began with. Had the value been stored twice, it would
  // give 9 again.
  EXPECT_EQ(s.value(5, 2), 12.0f);
}

TEST_F(Typing, AfterAClickLeftAndRightMoveTheCaret) {
  typeText("123");
  click(s.edit, 2, 5);
  EXPECT_EQ(GetFocus(), s.edit);
  // The click near the left edge does not put the caret at the end, so it is set to 3 here. Two
  // steps left give 1 and one step right gives 2.
  SendMessage(s.edit, EM_SETSEL, 3, 3);
  type(Qt::Key_Left);
  type(Qt::Key_Left);
  EXPECT_EQ(selection(), std::make_pair(DWORD{1}, DWORD{1}));
  type(Qt::Key_Right);
  EXPECT_EQ(selection(), std::make_pair(DWORD{2}, DWORD{2}));
  EXPECT_EQ(at(), std::make_pair(2, kClose));
  EXPECT_EQ(GetFocus(), s.edit);
  type(Qt::Key_Return, Qt::NoModifier, '\r');
  EXPECT_EQ(s.value(2, kClose), 123.0f);
}

TEST_F(Typing, ARefusedValueKeepsTheCellAndStillMoves) {
  Boxes boxes;
  typeText("10000000");
  type(Qt::Key_Tab, Qt::NoModifier, 9);
  // One box for the whole entry: the size is refused at the commit, not at each digit.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_TRUE(boxes.said(secmaint::kIdsValueTooLarge));
  EXPECT_EQ(s.value(2, kClose), 14.0f);
  EXPECT_EQ(at(), std::make_pair(2, kClose + 1));
  EXPECT_TRUE(s.shows(2, kClose, "14"));
}

TEST_F(Typing, ADateCommittedByFocusLossKeepsItsCentury) {
  const DateValue may = dateValueAtNoon(5, 12, 2015);
  s.grid->setCellDate(static_cast<int32_t>(may), 2, kDate, 0);
  s.grid->setCurrentCell(2, kDate, 1);
  EXPECT_EQ(s.editText(), "05/12/2015");
  click(s.edit, 2, 5);
  // Nothing was typed, yet leaving the editor commits its text. The date read back must equal the
  // old value in full, its noon time included.
  SetFocus(other);
  pump();
  uint32_t read = 0;
  s.grid->getCell(&read, 2, kDate, nullptr);
  EXPECT_EQ(read, may);
  EXPECT_EQ(s.text(2, kDate), "05/12/2015");
}

TEST_F(Typing, AProtectedRowAsksOnceForEveryRow) {
  // Row 2 lies within the first five rows, so its first change has to ask.
  s.grid->protectedRows = 5;
  s.grid->modified = 0;
  s.grid->protectedMessage = "These records came from the data CD. Change them?";
  {
    Boxes boxes;
    boxes.answer = IDNO;
    typeText("5");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "These records came from the data CD. Change them?");
    EXPECT_EQ(boxes.shown[0].style & MB_ICONQUESTION, MB_ICONQUESTION);
    EXPECT_EQ(GetFocus(), s.hwnd()) << "No: the editor is not entered";
    EXPECT_EQ(s.editText(), "14");
    // Delete asks on its own, as the No before it was not kept as an answer. Protection and the
    // change counter stay as they were.
    type(Qt::Key_Delete);
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(s.value(2, kClose), 14.0f);
    EXPECT_EQ(s.grid->protectedRows, 5);
    EXPECT_EQ(s.grid->modified, 0);
  }
  // The first Boxes has ended with its block, so this one counts from 0 with the other answer.
  Boxes boxes;
  boxes.answer = IDYES;
  typeText("5");
  EXPECT_EQ(boxes.count(), 1u);
  // One Yes lifts the protection from all five rows, and the second field records that this
  // happened.
  EXPECT_EQ(s.grid->protectedRows, 0);
  EXPECT_EQ(s.grid->protectedRowsChanged, 1);
  // The first 5 is still in the editor, so this one makes it 55, and Down stores that.
  typeText("5");
  type(Qt::Key_Down);
  EXPECT_EQ(s.value(2, kClose), 55.0f);
  s.grid->setCurrentCell(0, 1, 1);
  s.focusGrid();
  typeText("6");
  type(Qt::Key_Return, Qt::NoModifier, '\r');
  EXPECT_EQ(s.value(0, 1), 6.0f);
  EXPECT_EQ(boxes.count(), 1u) << "no row asks again";
}

TEST_F(Typing, AReadOnlyGridsEditorTakesNoKeystroke) {
  s.grid->options |= DataSheet::SheetReadOnly;
  // Goes straight to the editor, past the grid's own refusal, so the editor has to refuse the key
  // itself.
  SetFocus(s.edit);
  pump();
  typeText("9");
  EXPECT_EQ(s.editText(), "14");
}

TEST(SharedEditor, TheGridThatGainsTheFocusOwnsTheEditor) {
  Sheet s(500, 300);
  s.priceColumns(5);
  s.grid->setCellValue(1.25f, 1, kClose, 0);
  s.grid->setCurrentCell(1, kClose, 1);
  auto* second = new DataSheet(VFrame::pixels(0, 360, 400, 200), s.host.get(), vcl::StyleDefault, nullptr, 0, 0);
  second->show();
  second->setGridSize(5, 7);
  second->setColumn(nullptr, 'C', 4, nullptr, 0);
  second->setCellValue(0.123456f, 3, kClose, 0);
  // Both grids now hold the same editor. Which one it serves is settled by the focus, not by this
  // call.
  second->setEditLine(s.editor);
  second->setCurrentCell(3, kClose, 1);
  SetFocus(second->hwnd());
  pump();
  EXPECT_EQ(s.editor->owner, second);
  EXPECT_EQ(s.editText(), "0.123456");
  typeText("8");
  type(Qt::Key_Return, Qt::NoModifier, '\r');
  float v = 0;
  second->getCell(&v, 3, kClose, nullptr);
  EXPECT_EQ(v, 8.0f);
  // The commit went to the owner alone; the first grid keeps its value.
  EXPECT_EQ(s.value(1, kClose), 1.25f);
  EXPECT_EQ(GetFocus(), second->hwnd());
  s.focusGrid();
  EXPECT_EQ(s.editor->owner, s.grid);
  EXPECT_EQ(s.editText(), "1.25");
  // Freed after the editor has gone back to the first grid and before the host window they share
  // is destroyed.
  second->free();
  pump();
}
