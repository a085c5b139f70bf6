// The standard controls: what they tell their parent, how their states
// follow messages, mouse and keys, what they draw, and list boxes' folder
// listings and whole-list messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win32/message.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/nonclient.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

// A parent that records WM_COMMAND, WM_xSCROLL and the owner-drawn items.
struct Heard {
  // Kept in arrival order across all children, so a test can check both what was sent and in what
  // sequence.
  std::vector<std::pair<int, WORD>> commands;  // id, code
  std::vector<std::pair<WORD, int>> scrolls;   // code, position
  // Copies of the structures, since the pointer in the message is good only while the message is
  // being handled.
  std::vector<DRAWITEMSTRUCT> draws;
  // The answer given to WM_MEASUREITEM. An owner-drawn list asks while it is being created, so a
  // test that wants another height sets this before it makes the list.
  int measureHeight = 20;
};
// Global because the window procedure is a plain function with no fixture to reach; SetUp replaces
// it before each test.
Heard heard;

LRESULT parentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      heard.commands.emplace_back(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The position travels in the high word as 16 bits; the cast through SHORT keeps its sign,
      // so 0xFFFF is recorded as -1 and not as 65535.
      heard.scrolls.emplace_back(LOWORD(wp), static_cast<SHORT>(HIWORD(wp)));
      return 0;
    case WM_DRAWITEM:
      heard.draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_MEASUREITEM:
      // The reply goes back through the structure the message points to; the control reads
      // itemHeight once this returns.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = static_cast<UINT>(heard.measureHeight);
      return TRUE;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// Gives each test a fresh visible parent and an empty record. The controls a test makes are
// children of parent_, so destroying it in TearDown takes them along, and a test destroys one
// itself only when it wants it gone earlier.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A class name can be registered only once in a process, while SetUp runs for each test. The
    // static keeps the first result, and later tests check that instead of registering again.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = "ControlsTestParent";
      // A class brush may be a system colour index plus one in place of a real handle; the one
      // added keeps colour 0 apart from "no brush".
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_3DFACE + 1));
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // Emptied before the window is created, so whatever parentProc records from creation on
    // belongs to this test.
    heard = Heard{};
    parent_ = CreateWindowEx(0, "ControlsTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override { DestroyWindow(parent_); }
  // Makes a visible child of parent_. For a child window the menu argument carries the control id,
  // which comes back in the low word of WM_COMMAND and is what codesOf filters by.
  HWND make(const char* cls, DWORD style, int id, const char* text = "", int x = 10, int y = 10, int w = 120,
            int h = 24) {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // The codes one control sent, in order. Filtering by id lets several controls live in one test
  // without their notifications mixing.
  std::vector<WORD> codesOf(int id) const {
    std::vector<WORD> out;
    for (auto& [i, c] : heard.commands)
      if (i == id) out.push_back(c);
    return out;
  }
  // Press and release at one point in client coordinates. Both are sent, not posted, so the
  // control has handled them, and the parent has heard of them, when this returns. The release
  // carries no MK_LBUTTON because the button is no longer down.
  static void click(HWND h, int x = 5, int y = 5) {
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  HWND parent_ = nullptr;
};

// Reads at most 511 characters, the last byte being kept for the terminator; longer text would
// come back cut.
std::string textOf(HWND h) {
  char buf[512] = {};
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

}  // namespace

// Runs each button style through three clicks, comparing the check state after each one, then the
// notifications as a whole.
TEST_F(Controls, ButtonKindsChangeTheirStateAsClickedAndTellTheParent) {
  struct Case {
    DWORD style;
    std::vector<UINT> states;  // after each of three clicks
  };
  const Case cases[] = {
      {BS_PUSHBUTTON, {0, 0, 0}},
      {BS_CHECKBOX, {0, 0, 0}},  // the parent decides
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
  };
  // Raised before use, so the buttons get 101 to 105. A separate id for each keeps the codes of
  // one style out of the count of the next.
  int id = 100;
  for (const Case& c : cases) {
    HWND b = make("Button", c.style | WS_TABSTOP, ++id, "&Go");
    ASSERT_NE(b, nullptr);
    for (UINT want : c.states) {
      click(b);
      EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(want)) << "style " << c.style;
    }
    // One BN_CLICKED for each click whether or not the state moved: the plain check box stays
    // unchecked and the radio button stays checked, yet both report three times.
    EXPECT_EQ(codesOf(id), (std::vector<WORD>(3, BN_CLICKED))) << "style " << c.style;
    // A release outside the button is no click.
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The button is 120 wide, so x 500 is well outside. The move still reaches the button's
    // procedure and must lift the pushed state before the release arrives.
    SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 5));
    EXPECT_EQ(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
    // Still the three from before: the fourth press ended outside and added nothing.
    EXPECT_EQ(codesOf(id).size(), 3u);
    DestroyWindow(b);
  }
  // A disabled button ignores BM_CLICK; the space bar clicks.
  HWND b = make("Button", BS_PUSHBUTTON, 200, "x");
  EnableWindow(b, FALSE);
  SendMessage(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(codesOf(200).empty());
  EnableWindow(b, TRUE);
  // The key going down presses and the key coming up clicks, so the pair must yield exactly one
  // BN_CLICKED.
  SendMessage(b, WM_KEYDOWN, VK_SPACE, 0);
  SendMessage(b, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(codesOf(200), std::vector<WORD>{BN_CLICKED});
}

TEST_F(Controls, AutomaticRadioButtonsOfAGroupExcludeEachOther) {
  // WS_GROUP opens a group that runs to the next control with the style: a, b and c form one, and
  // "other" starts the second.
  HWND a = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 1, "a", 10, 10);
  HWND b = make("Button", BS_AUTORADIOBUTTON, 2, "b", 10, 40);
  HWND c = make("Button", BS_AUTORADIOBUTTON, 3, "c", 10, 70);
  HWND other = make("Button", BS_AUTORADIOBUTTON | WS_GROUP, 4, "other", 10, 100);
  // Children are kept topmost first; the dialog order is the z-order.
  for (HWND h : {a, b, c, other}) SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Clicked first on purpose: if the later clicks on a and c reached beyond their own group, this
  // check would be lost by the time it is tested.
  click(other);
  click(a);
  click(c);
  // It was checked by its own click and cleared again by the click on c.
  EXPECT_EQ(IsDlgButtonChecked(parent_, 1), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 3), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 4), BST_CHECKED);  // another group
  // Works on an id range and not on WS_GROUP: of ids 1 to 3 it checks 2 and clears the others, so
  // 3 loses its check without any click.
  CheckRadioButton(parent_, 1, 3, 2);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 2), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 3), BST_UNCHECKED);
  (void)b;
}

TEST_F(Controls, OwnerDrawnButtonsAskTheParentWithTheirStates) {
  HWND b = make("Button", BS_OWNERDRAW, 7, "face", 10, 10, 40, 30);
  UpdateWindow(b);
  ASSERT_FALSE(heard.draws.empty());
  // A copy, because the vector holding the original is cleared before the press below.
  const DRAWITEMSTRUCT first = heard.draws.back();
  EXPECT_EQ(first.CtlType, ODT_BUTTON);
  EXPECT_EQ(first.CtlID, 7u);
  EXPECT_EQ(first.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(first.hwndItem, b);
  // The item rectangle is in the button's own client coordinates, so its right edge is the width
  // of 40 and not 10 + 40.
  EXPECT_EQ(first.rcItem.right, 40);
  heard.draws.clear();
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // The focus came, the press came and went, each drawn at once.
  std::vector<std::pair<UINT, UINT>> steps;
  // Only the two bits under test are kept, so other state bits cannot upset the comparison.
  for (const auto& d : heard.draws) steps.emplace_back(d.itemAction, d.itemState & (ODS_SELECTED | ODS_FOCUS));
  EXPECT_EQ(steps, (std::vector<std::pair<UINT, UINT>>{
                       {ODA_FOCUS, ODS_FOCUS}, {ODA_SELECT, ODS_SELECTED | ODS_FOCUS}, {ODA_SELECT, ODS_FOCUS}}));
  EXPECT_EQ(codesOf(7), std::vector<WORD>{BN_CLICKED});
  EnableWindow(b, FALSE);
  // Cleared after the disabling, so the item found next can only come from the update: disabling
  // must have left the button in need of painting.
  heard.draws.clear();
  UpdateWindow(b);
  ASSERT_FALSE(heard.draws.empty());
  EXPECT_TRUE(heard.draws.back().itemState & ODS_DISABLED);
}

TEST_F(Controls, EditsKeepTextSelectionAndLimitsAndTellTheirChanges) {
  HWND e = make("Edit", WS_BORDER | ES_AUTOHSCROLL, 30);
  SetWindowText(e, "Hello");
  // A single-line edit announces text set by the program too; the multi-line test below expects
  // silence for the same call.
  EXPECT_EQ(codesOf(30), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  SetFocus(e);
  // The end is exclusive: 1 to 3 covers "el" of "Hello", so the X typed next leaves "H" + "X" +
  // "lo".
  SendMessage(e, EM_SETSEL, 1, 3);
  DWORD a = 0, b = 0;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  SendMessage(e, WM_CHAR, 'X', 1);  // typing replaces the selection
  EXPECT_EQ(textOf(e), "HXlo");
  // Puts the caret after the fourth character, so the backspace takes the "o".
  SendMessage(e, WM_KEYDOWN, VK_END, 1);
  SendMessage(e, WM_CHAR, 0x08, 1);  // backspace
  EXPECT_EQ(textOf(e), "HXl");
  EXPECT_TRUE(SendMessage(e, EM_CANUNDO, 0, 0));
  // Takes back the backspace alone and not the typed X before it: "HXl" becomes "HXlo" again.
  SendMessage(e, EM_UNDO, 0, 0);
  EXPECT_EQ(textOf(e), "HXlo");
  EXPECT_TRUE(SendMessage(e, EM_GETMODIFY, 0, 0));
  // The undone text comes back selected.
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 3u);
  EXPECT_EQ(b, 4u);
  // The limit: typing stops there and the parent hears of it.
  SendMessage(e, WM_KEYDOWN, VK_END, 1);
  // The End key before this dropped the selection, or the "a" would replace the "o". With four
  // characters held and a limit of 5, "a" fits and "b" is refused.
  SendMessage(e, EM_LIMITTEXT, 5, 0);
  SendMessage(e, WM_CHAR, 'a', 1);
  SendMessage(e, WM_CHAR, 'b', 1);
  EXPECT_EQ(textOf(e), "HXloa");
  // Being the last code, it also shows that the refused character caused no EN_CHANGE after it.
  EXPECT_EQ(codesOf(30).back(), EN_MAXTEXT);
  heard.commands.clear();
  SetFocus(parent_);
  EXPECT_EQ(codesOf(30), std::vector<WORD>{EN_KILLFOCUS});

  // Number-only and read-only edits refuse what they do not take.
  HWND n = make("Edit", WS_BORDER | ES_NUMBER, 31, "", 10, 50);
  SetFocus(n);
  // The "a" is dropped and the digits on either side of it go in, leaving "12".
  for (char c : std::string("1a2")) SendMessage(n, WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(textOf(n), "12");
  // Set by message on a living edit; a digit, which the edit took a moment ago, must now be
  // refused.
  SendMessage(n, EM_SETREADONLY, TRUE, 0);
  SendMessage(n, WM_CHAR, '3', 1);
  EXPECT_EQ(textOf(n), "12");
  // A password edit keeps its text but shows stars.
  HWND p = make("Edit", WS_BORDER | ES_PASSWORD, 32, "secret", 10, 80);
  EXPECT_EQ(textOf(p), "secret");
  EXPECT_EQ(SendMessage(p, EM_GETPASSWORDCHAR, 0, 0), '*');
}

TEST_F(Controls, MultiLineEditsCountLinesAndNeverTellTheirOwnSetText) {
  HWND e = make("Edit", WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL, 40, "", 10, 10, 150, 60);
  // Each line break counts as two characters. "one" is at 0, "two" at 5 and "three" at 10, which
  // is where the numbers below come from.
  SetWindowText(e, "one\r\ntwo\r\nthree");
  EXPECT_TRUE(codesOf(40).empty());
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 2, 0), 10);
  EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, 6, 0), 1);
  // This message takes a character index, not a line number: 10 lies in the third line, and
  // "three" has 5 characters.
  EXPECT_EQ(SendMessage(e, EM_LINELENGTH, 10, 0), 5);
  char line[16];
  const WORD max = sizeof line;
  // EM_GETLINE finds the buffer's size in its first WORD, which the text then overwrites. Copying
  // it in with memcpy avoids writing a WORD through a char pointer.
  std::memcpy(line, &max, sizeof max);
  const auto n = static_cast<int>(SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)));
  // The string is built from the returned count because EM_GETLINE does not put a terminator after
  // the text.
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), "two");
  // The bar is drawn inside the edit: the style lost WS_VSCROLL, the
  // client area kept its width.
  EXPECT_FALSE(GetWindowLong(e, GWL_STYLE) & WS_VSCROLL);
  SendMessage(e, EM_SETSEL, 0, 0);
  // Selection 0 to 0 makes this an insertion at the start. Unlike SetWindowText, it counts as an
  // edit of the text, so the parent hears of it, and the break it carries makes a fourth line.
  SendMessage(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("zero\r\n"));
  EXPECT_EQ(codesOf(40), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 4);
}

TEST_F(Controls, ListBoxesSortFindAndSelectInTheirKinds) {
  HWND l = make("ListBox", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 50, "", 10, 10, 120, 80);
  for (const char* s : {"delta", "Alpha", "charlie", "bravo"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char buf[32];
  std::vector<std::string> items;
  for (int i = 0; i < SendMessage(l, LB_GETCOUNT, 0, 0); ++i) {
    SendMessage(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    items.push_back(buf);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta"}));
  // A start of -1 searches from the first item. LB_FINDSTRING matches the beginning of an item and
  // ignores case, so "CH" finds "charlie" at 2.
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CH")), 2);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BRAVO")), 1);
  // The exact search ignores case as well but wants the whole text, so a mere beginning finds
  // nothing.
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("brav")), LB_ERR);
  // Adding items selects none of them; the click below makes the first choice.
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
  // A click on the second line: chosen, and the parent told.
  const auto h = static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  // One row and a half down is the middle of row 1; with rows of 16 pixels that is y 24. Taking
  // the height from the list keeps this right for another font.
  click(l, 10, h + h / 2);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 1);
  // The focus comes first because the press takes it before it changes the selection.
  EXPECT_EQ(codesOf(50), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
  SendMessage(l, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  // A typed letter goes to an item beginning with it: "delta", at 3.
  SendMessage(l, WM_CHAR, 'd', 1);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  SendMessage(l, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, h / 2));
  EXPECT_EQ(codesOf(50).back(), LBN_DBLCLK);
  // The count belongs to lists with several selections; a single-selection list answers with an
  // error, not with 0 or 1.
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), LB_ERR);

  // Multiple selection toggles; extended selection ranges with Shift.
  HWND m = make("ListBox", LBS_MULTIPLESEL | LBS_NOTIFY, 51, "", 150, 10, 100, 100);
  HWND x = make("ListBox", LBS_EXTENDEDSEL | LBS_NOTIFY, 52, "", 260, 10, 100, 100);
  for (HWND list : {m, x})
    for (const char* s : {"a", "b", "c", "d"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // One height serves both lists, which are made alike and were given no font of their own.
  const auto mh = static_cast<int>(SendMessage(m, LB_GETITEMHEIGHT, 0, 0));
  click(m, 5, mh / 2);
  click(m, 5, 2 * mh + mh / 2);
  // The second click on row 0 takes it out again. Rows 0, 2 and 0 clicked in turn leave only row
  // 2, where an ordinary list would end on row 0.
  click(m, 5, mh / 2);
  int sel[4] = {};
  EXPECT_EQ(SendMessage(m, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(sel)), 1);
  EXPECT_EQ(sel[0], 2);
  click(x, 5, mh / 2);
  // The plain click before this set the anchor at row 0; with Shift held, row 2 extends from
  // there, giving rows 0, 1 and 2.
  SendMessage(x, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(5, 2 * mh + mh / 2));
  SendMessage(x, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(5, 2 * mh + mh / 2));
  EXPECT_EQ(SendMessage(x, LB_GETSELCOUNT, 0, 0), 3);
  // An index of -1 stands for all items, so one message clears the whole range.
  SendMessage(x, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessage(x, LB_GETSELCOUNT, 0, 0), 0);
}

// Reads a list back item by item through the ordinary messages, as the yardstick for the
// whole-list messages and for folder listings.
std::vector<std::string> linesOf(HWND list) {
  std::vector<std::string> out;
  for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
    // One more than the length, as LB_GETTEXT writes a terminator too; the resize below takes that
    // byte off again so that comparisons see the text alone.
    std::string t(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(t.size() - 1);
    out.push_back(t);
  }
  return out;
}

TEST_F(Controls, AWholeListGoesInAndComesOutInOneMessageAsLineByLine) {
  // "Alpha" and "alpha" differ only in case, so a sorted list must also place such a pair the same
  // way by both routes.
  const std::vector<const char*> texts = {"delta", "Alpha", "charlie", "alpha", "bravo"};
  // Filling line by line serves as the model, and the whole-list message must give the same result
  // both with and without sorting.
  for (DWORD sorted : {DWORD(0), DWORD(LBS_SORT)}) {
    SCOPED_TRACE(sorted ? "sorted" : "in order");
    HWND one = make("ListBox", sorted | WS_VSCROLL, 60, "", 10, 10, 120, 80);
    HWND all = make("ListBox", sorted | WS_VSCROLL, 61, "", 140, 10, 120, 80);
    // Both lists start with an item of their own, so the whole-list message has to join its texts
    // to what is there: added behind it when unsorted, sorted in around it otherwise.
    SendMessage(one, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("echo"));
    SendMessage(all, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("echo"));
    for (const char* t : texts) SendMessage(one, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The message points to the vector of strings itself and answers with the new total, 1 + 5 =
    // 6, not the number added.
    EXPECT_EQ(SendMessage(all, LB_ADDSTRINGS, 0, reinterpret_cast<LPARAM>(&texts)), 6);
    EXPECT_EQ(linesOf(all), linesOf(one));
    // Starts non-empty to show that the message replaces the vector's contents and does not append
    // to them.
    std::vector<std::string> back{"left over"};
    EXPECT_EQ(SendMessage(all, LB_GETALLTEXTS, 0, reinterpret_cast<LPARAM>(&back)), 6);
    EXPECT_EQ(back, linesOf(one));
    DestroyWindow(one);
    DestroyWindow(all);
  }
  // A list of data without strings has no texts to give or take.
  HWND data = make("ListBox", LBS_OWNERDRAWFIXED, 62, "", 10, 100, 120, 80);
  std::vector<std::string> none;
  EXPECT_EQ(SendMessage(data, LB_GETALLTEXTS, 0, reinterpret_cast<LPARAM>(&none)), LB_ERR);
  EXPECT_EQ(SendMessage(data, LB_ADDSTRINGS, 0, reinterpret_cast<LPARAM>(&texts)), LB_ERR);
  // The refused message must leave the list as it was, with no item half added.
  EXPECT_EQ(SendMessage(data, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, AListFilledWithDrawingOffHasItsBarAndScrollRangeOnceDrawingIsBackOn) {
  HWND l = make("ListBox", WS_VSCROLL | WS_BORDER, 63, "", 10, 10, 120, 100);
  const auto h = static_cast<int>(SendMessage(l, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(h, 0);
  RECT client{};
  GetClientRect(l, &client);
  // Whole rows only: the division drops a row that is cut off at the bottom, and the scroll page
  // and the last top index below count the same way.
  const int rows = (client.bottom - client.top) / h;
  ASSERT_GT(rows, 1);
  // While drawing is off the list need not show its bar, so what the 50 additions did to the
  // scroll range has to be there once drawing is on again.
  SendMessage(l, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < 50; ++i)
    SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("line " + std::to_string(i)).c_str()));
  SendMessage(l, WM_SETREDRAW, TRUE, 0);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &info));
  EXPECT_EQ(info.nMin, 0);
  // The range runs over item indexes and includes its end: 50 items give 0 to 49.
  EXPECT_EQ(info.nMax, 49);
  EXPECT_EQ(static_cast<int>(info.nPage), rows);
  // The last top that still fills the list, and the bar follows it.
  EXPECT_EQ(SendMessage(l, LB_SETTOPINDEX, 49, 0), LB_OKAY);
  // Asking for item 49 at the top would leave empty rows beneath it, so the list stops earlier;
  // with 6 rows showing, the top would be 44.
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 50 - rows);
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &info));
  EXPECT_EQ(info.nPos, 50 - rows);
  // Emptied: no bar left to scroll.
  SendMessage(l, LB_RESETCONTENT, 0, 0);
  ASSERT_TRUE(GetScrollInfo(l, SB_VERT, &info));
  EXPECT_EQ(info.nMax, 0);
  // The list was scrolled to its end before it was emptied, so the top has to be brought back as
  // well as the range.
  EXPECT_EQ(SendMessage(l, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(Controls, AFolderListingSortsIgnoringCaseFollowsLinksAndShowsDotNamesOnlyWhenAsked) {
  zevtest::TempDir tmp;
  // The mixed case serves two checks: "*.cht" has to find "A.CHT", and the sorting has to put it
  // beside the lower-case names.
  for (const char* f : {"b.cht", "A.CHT", "c.txt", ".hidden.cht"}) tmp.write(f, "x");
  std::filesystem::create_directories(tmp.file("Sub"));
  std::filesystem::create_directories(tmp.file("alpha"));
  // A link to a folder is listed as a folder, in brackets, and a link to a file as a file; each
  // goes by what it points to and appears under its own name.
  ASSERT_EQ(symlink(tmp.file("Sub").c_str(), tmp.file("linked").c_str()), 0);
  ASSERT_EQ(symlink(tmp.file("b.cht").c_str(), tmp.file("B2.cht").c_str()), 0);
  struct Case {
    std::string spec;
    UINT type;
    std::vector<std::string> lines;
  };
  // DDL_EXCLUSIVE leaves out plain files, so ".hidden.cht" is missing from the folder cases even
  // with DDL_HIDDEN. The parent folder is listed as "[..]" without being asked for as hidden, and
  // there is no "[.]". A folder that does not exist gives an empty list. "b.cht" comes before
  // "B2.cht" because, case aside, the dot sorts before the 2.
  const Case cases[] = {
      {tmp.file("*.cht"), DDL_READWRITE, {"A.CHT", "b.cht", "B2.cht"}},
      {tmp.file("*.*"), DDL_READWRITE, {"A.CHT", "b.cht", "B2.cht", "c.txt"}},
      {tmp.file("*.cht"), DDL_READWRITE | DDL_HIDDEN, {".hidden.cht", "A.CHT", "b.cht", "B2.cht"}},
      {tmp.file("*"), DDL_DIRECTORY | DDL_EXCLUSIVE, {"[..]", "[alpha]", "[linked]", "[Sub]"}},
      {tmp.file("*"), DDL_DIRECTORY | DDL_EXCLUSIVE | DDL_HIDDEN, {"[..]", "[alpha]", "[linked]", "[Sub]"}},
      {tmp.file("none") + "/*.*", DDL_READWRITE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec + " " + std::to_string(c.type));
    // A new list for each case, since LB_DIR adds to what a list already holds.
    HWND l = make("ListBox", LBS_SORT, 64, "", 10, 10, 120, 100);
    SendMessage(l, LB_DIR, c.type, reinterpret_cast<LPARAM>(c.spec.c_str()));
    EXPECT_EQ(linesOf(l), c.lines);
    DestroyWindow(l);
  }
}

TEST_F(Controls, ListBoxTabStopsAreDialogUnits) {
  HWND l = make("ListBox", LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 60, "", 0, 0, 200, 40);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A\tB"));
  // A single stop, in dialog units, for the one tab in the item.
  const INT stops[] = {50};
  SendMessage(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
  RedrawWindow(l, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The "B" starts at 50 dialog units of the list's font, 2 pixels in.
  const int base = platform::dialogBaseUnitsOf(nullptr).cx;
  // A horizontal dialog unit is a quarter of the font's base width. With a base of 6 the stop
  // would be 50 * 6 / 4 = 75 pixels, and x would be 77 with the 2 pixels of margin.
  const int x = 2 + MulDiv(50, base, 4);
  RECT before{0, 0, x - 1, 16}, at{x, 0, x + 10, 16};
  EXPECT_GT(platform::countPixels(l, &at, RGB(0, 0, 0)), 0);
  // From just past the "A" to just before the stop. Black in here would mean the tab was drawn as
  // a glyph or the "B" placed too early.
  const RECT gap{12, 0, x - 1, 16};
  EXPECT_EQ(platform::countPixels(l, &gap, RGB(0, 0, 0)), 0);
  (void)before;
}

TEST_F(Controls, OwnerDrawnListsMeasureAndDrawTheirItems) {
  // Set before the list exists, because the list asks for its item height while it is created.
  heard.measureHeight = 22;
  HWND l = make("ListBox", LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 70, "", 0, 0, 100, 100);
  EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 22);
  // Without LBS_HASSTRINGS the lParam is not read as a pointer; the value is stored as it is and
  // handed back in itemData.
  SendMessage(l, LB_ADDSTRING, 0, 0x1234);  // without strings: the item data
  SendMessage(l, LB_SETCURSEL, 0, 0);
  // Forgets what the selection may have caused to be drawn, so the single item counted below comes
  // from the update alone.
  heard.draws.clear();
  UpdateWindow(l);
  ASSERT_EQ(heard.draws.size(), 1u);
  EXPECT_EQ(heard.draws[0].CtlType, ODT_LISTBOX);
  EXPECT_EQ(heard.draws[0].itemData, 0x1234u);
  EXPECT_TRUE(heard.draws[0].itemState & ODS_SELECTED);
  EXPECT_EQ(heard.draws[0].rcItem.bottom - heard.draws[0].rcItem.top, 22);
}

TEST_F(Controls, ComboBoxesOfTheThreeKinds) {
  // The height given to a drop-down covers field and dropped list together, so the window itself
  // comes out much lower than 100.
  HWND list = make("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 80, "", 10, 10, 120, 100);
  for (const char* s : {"Bars", "Lines", "Candles"}) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT r{0, 0, 0, 0};
  GetWindowRect(list, &r);
  EXPECT_LT(r.bottom - r.top, 40);  // the field; the list drops below
  // WS_VSCROLL is for the dropped list: the field keeps its whole width.
  HWND plain = make("ComboBox", CBS_DROPDOWNLIST, 84, "", 10, 200, 120, 100);
  RECT withBar{0, 0, 0, 0}, without{0, 0, 0, 0};
  GetClientRect(list, &withBar);
  GetClientRect(plain, &without);
  EXPECT_EQ(withBar.right, without.right);
  DestroyWindow(plain);
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessage(list, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(textOf(list), "Lines");
  EXPECT_TRUE(codesOf(80).empty());  // set by the program: no notification
  SetFocus(list);
  // With the list closed, the arrow still moves the selection, from 1 to 2, and being the user's
  // doing it is reported.
  SendMessage(list, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(codesOf(80), (std::vector<WORD>{CBN_SETFOCUS, CBN_SELCHANGE}));
  heard.commands.clear();
  // From here the selection of 2 is the one that Escape has to bring back.
  SendMessage(list, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessage(list, CB_GETDROPPEDSTATE, 0, 0));
  SendMessage(list, WM_KEYDOWN, VK_UP, 1);
  SendMessage(list, WM_KEYDOWN, VK_ESCAPE, 1);  // cancelled: back to what it was
  EXPECT_FALSE(SendMessage(list, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 2);
  // Up moved the selection to 1 and was reported. Escape puts 2 back without a second
  // CBN_SELCHANGE, and the parent hears of the closing before it hears that the choice was
  // cancelled.
  EXPECT_EQ(codesOf(80), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDCANCEL}));

  HWND drop = make("ComboBox", CBS_DROPDOWN, 81, "", 10, 50, 120, 100);
  for (const char* s : {"Daily", "Weekly"}) SendMessage(drop, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The text field is a child window with a fixed id. Keys go to it, and the combo passes its
  // changes on to the parent under the combo's own id.
  HWND edit = GetDlgItem(drop, kComboEditId);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  SendMessage(edit, WM_CHAR, 'M', 1);
  EXPECT_EQ(textOf(drop), "M");
  EXPECT_EQ(codesOf(81).back(), CBN_EDITCHANGE);
  // Searches from the top for a beginning, ignoring case, selects what it finds, and so replaces
  // the typed "M" in the field.
  EXPECT_EQ(SendMessage(drop, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("we")), 1);
  EXPECT_EQ(textOf(drop), "Weekly");

  HWND simple = make("ComboBox", CBS_SIMPLE | CBS_SORT, 82, "", 150, 10, 120, 120);
  for (const char* s : {"z", "y"}) SendMessage(simple, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // "y" was added second but sorts before "z", so it is at 0.
  EXPECT_EQ(SendMessage(simple, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("y")), 0);
  EXPECT_NE(GetDlgItem(simple, kComboListId), nullptr);
}

// A subclass that restyles a sorted drop-down into an unsorted drop-down
// list (as the period combo does) gets one from then on.
WNDPROC comboBase = nullptr;
// Shows that messages really went through the replacement; without it the test could pass with no
// subclass in place.
int comboSubclassCalls = 0;
LRESULT comboSubclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ++comboSubclassCalls;
  return CallWindowProc(comboBase, h, msg, wp, lp);
}

TEST_F(Controls, ARestyledComboDropsItsEditAndItsSorting) {
  HWND combo = make("ComboBox", CBS_DROPDOWN | CBS_SORT, 83, "", 10, 10, 120, 100);
  ASSERT_NE(GetDlgItem(combo, kComboEditId), nullptr);
  // The former procedure is known only once this call returns, and comboSubclass needs it for each
  // message it forwards.
  comboBase = reinterpret_cast<WNDPROC>(SetWindowLongPtr(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&comboSubclass)));
  const DWORD style = static_cast<DWORD>(GetWindowLong(combo, GWL_STYLE));
  // The two lowest style bits hold the combo's kind as a number, not as separate flags, so both
  // are cleared before the new kind is put in.
  SetWindowLong(combo, GWL_STYLE, static_cast<LONG>((style & ~(CBS_SORT | 3)) | CBS_DROPDOWNLIST));
  // Moves and sizes nothing; SWP_FRAMECHANGED has the window take note of its changed style.
  SetWindowPos(combo, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // Added after the change of style, so that the order of adding must survive; sorted, "Annual"
  // would come first.
  for (const char* s : {"Weekly", "Daily", "Monthly", "Annual"}) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(GetDlgItem(combo, kComboEditId), nullptr);
  std::vector<std::string> shown;
  for (int i = 0; i < SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) {
    char buf[64] = {};
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    shown.emplace_back(buf);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Weekly", "Daily", "Monthly", "Annual"}));
  // Typing picks by first letter, as a drop-down list does; no text is taken.
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  SetFocus(combo);
  SendMessage(combo, WM_CHAR, 'M', 1);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(textOf(combo), "Monthly");
  // No item begins with "x", so the selection stays, and with no edit there is nowhere for the
  // letter to go.
  SendMessage(combo, WM_CHAR, 'x', 1);
  EXPECT_EQ(textOf(combo), "Monthly");
  EXPECT_GT(comboSubclassCalls, 0);
}

// An edit whose procedure is replaced posts itself 1225 while it handles a
// character, as the symbol box of the control bar does; the posted message
// sees the character in the text.
constexpr UINT kSymbolTyped = 1225;
WNDPROC editBase = nullptr;
// The edit's text as it stood each time the posted message was handled, one entry for each
// message.
std::vector<std::string> seenOnPost;
// Posts before it passes the character on. A posted message waits in the queue until the loop
// fetches it, by which time the base procedure has put the character in. Sent instead of posted,
// it would see the text without the newest character.
LRESULT symbolEdit(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) PostMessage(h, kSymbolTyped, 0, 0);
  if (msg == kSymbolTyped) {
    char buf[64] = {};
    GetWindowText(h, buf, sizeof buf);
    seenOnPost.emplace_back(buf);
    return 0;
  }
  return CallWindowProc(editBase, h, msg, wp, lp);
}

TEST_F(Controls, AReplacedEditProcedureSeesItsPostedMessageAfterTheKey) {
  // The same run with two stock fonts, as scrolling the caret into view works with the font's
  // measures.
  for (int stock : {DEFAULT_GUI_FONT, ANSI_VAR_FONT}) {
    seenOnPost.clear();
    HWND e = make("Edit", ES_AUTOHSCROLL, 84, "", 10, 10, 120, 22);
    SendMessage(e, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(stock)), TRUE);
    SendMessage(e, EM_LIMITTEXT, 6, 0);
    editBase = reinterpret_cast<WNDPROC>(SetWindowLongPtr(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&symbolEdit)));
    ASSERT_NE(editBase, nullptr);
    SetFocus(e);
    for (char c : std::string("IBM")) {
      // The queue is emptied after each key, so each posted message sees exactly one character
      // more than the last. Draining it only at the end would find "IBM" three times.
      SendMessage(e, WM_CHAR, static_cast<WPARAM>(c), 1);
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    EXPECT_EQ(seenOnPost, (std::vector<std::string>{"I", "IB", "IBM"})) << stock;
    // The selection replaced, the caret kept in view, the limit held.
    SendMessage(e, EM_SETSEL, 1, 3);
    // Characters 1 to 3 of "IBM" are "BM"; putting "NTC" in their place gives "I" + "NTC".
    SendMessage(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("NTC"));
    SendMessage(e, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(textOf(e), "INTC");
    SendMessage(e, EM_SETSEL, 4, 4);
    // Four characters are held and the limit is 6, so only "XY" of the four fits: the insertion is
    // cut short, not refused altogether.
    SendMessage(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("XYZW"));
    EXPECT_EQ(textOf(e), "INTCXY");
    // Putting the procedure back: the replacement hears nothing more.
    EXPECT_EQ(SetWindowLongPtr(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editBase)),
              reinterpret_cast<LONG_PTR>(&symbolEdit));
    seenOnPost.clear();
    // 0 to -1 selects everything, so the Q below replaces the whole text.
    SendMessage(e, EM_SETSEL, 0, -1);
    SendMessage(e, WM_CHAR, 'Q', 1);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // The character arrived, but no message was posted for it: symbolEdit is out of the chain.
    EXPECT_TRUE(seenOnPost.empty());
    EXPECT_EQ(textOf(e), "Q");
    DestroyWindow(e);
  }
}

TEST_F(Controls, ScrollBarsReportTheirCodesAndMoveOnlyWhenTold) {
  HWND s = make("ScrollBar", SBS_HORZ, 90, "", 10, 10, 200, 16);
  // The fields in order are size, mask, minimum, maximum, page, position and track position: a
  // range of 0 to 100, a page of 10, standing at 50.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS | SIF_PAGE, 0, 100, 10, 50, 0};
  SetScrollInfo(s, SB_CTL, &si, TRUE);
  EXPECT_EQ(GetScrollPos(s, SB_CTL), 50);
  click(s, 3, 8);     // the left arrow
  click(s, 196, 8);   // the right arrow
  RECT r{0, 0, 0, 0};
  GetClientRect(s, &r);
  // The thumb stands near the middle of the 200 pixels, so x 30 is past the left arrow but still
  // before the thumb.
  click(s, 30, 8);    // the trough left of the thumb
  using Step = std::pair<WORD, int>;
  // Each press gives its code and then SB_ENDSCROLL on release. The position is 0 throughout
  // because these codes do not carry one.
  EXPECT_EQ(heard.scrolls, (std::vector<Step>{{SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}, {SB_LINERIGHT, 0},
                                              {SB_ENDSCROLL, 0}, {SB_PAGELEFT, 0}, {SB_ENDSCROLL, 0}}));
  // The parent only recorded the codes and moved nothing, and the bar does not move by itself.
  EXPECT_EQ(GetScrollPos(s, SB_CTL), 50);
  // Position clamps to the range less the page.
  EXPECT_EQ(SetScrollPos(s, SB_CTL, 500, TRUE), 50);
  // The highest position is maximum - page + 1: 100 - 10 + 1 = 91, where the last page ends
  // exactly at the end of the range.
  EXPECT_EQ(GetScrollPos(s, SB_CTL), 91);
  int lo = 0, hi = 0;
  GetScrollRange(s, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  heard.scrolls.clear();
  SetFocus(s);
  SendMessage(s, WM_KEYDOWN, VK_END, 1);
  EXPECT_EQ(heard.scrolls.front(), (Step{SB_BOTTOM, 0}));
}

// A bar told a new position, range or page repaints only what changed
// there; after each change it must look as the same bar painted whole.
TEST_F(Controls, AScrollBarToldAChangeLooksAsTheSameBarPaintedWhole) {
  HWND s = make("ScrollBar", SBS_HORZ, 91, "", 10, 10, 240, 16);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS | SIF_PAGE, 0, 100, 10, 50, 0};
  SetScrollInfo(s, SB_CTL, &si, TRUE);
  UpdateWindow(s);
  // Sets range, page and position in one call, so the bar goes from one state to the next without
  // passing through a mixed one.
  auto set = [&](int lo, int hi, int page, int pos) {
    SCROLLINFO i{sizeof i, SIF_RANGE | SIF_POS | SIF_PAGE, lo, hi, UINT(page), pos, 0};
    SetScrollInfo(s, SB_CTL, &i, TRUE);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps build on each other: each changes the bar as the one before left it, so their order
  // matters. They move the thumb a little and far, shrink and enlarge it, make it disappear when a
  // page of 20 exceeds the range 0 to 10, and bring it back.
  const std::vector<Step> steps{
      {"one step right", [&] { set(0, 100, 10, 51); }},
      {"to the end", [&] { set(0, 100, 10, 91); }},
      {"the range grows, the thumb shrinks", [&] { set(0, 400, 10, 391); }},
      {"a bigger page", [&] { set(0, 400, 120, 100); }},
      {"nothing to scroll", [&] { set(0, 10, 20, 0); }},
      {"scrollable again", [&] { set(0, 100, 10, 20); }},
      {"a position alone", [&] { SetScrollPos(s, SB_CTL, 70, TRUE); }},
      {"the same position", [&] { SetScrollPos(s, SB_CTL, 70, TRUE); }},
      {"with focus", [&] {
         // The focus is painted before the position changes; otherwise painting still due for the
         // focus could hide a mistake in what the move itself repaints.
         SetFocus(s);
         UpdateWindow(s);
         SetScrollPos(s, SB_CTL, 30, TRUE);
       }},
  };
  for (const Step& step : steps) {
    // First the picture after the bar's own partial repaint, then, with the whole window
    // invalidated, the picture of the same state painted afresh.
    step.change();
    UpdateWindow(s);
    std::vector<COLORREF> told, whole;
    SIZE a{0, 0}, b{0, 0};
    ASSERT_TRUE(platform::copyImage(s, told, a)) << step.what;
    InvalidateRect(s, nullptr, FALSE);
    UpdateWindow(s);
    ASSERT_TRUE(platform::copyImage(s, whole, b)) << step.what;
    // Sizes first, since two flat pixel lists can only be compared meaningfully at the same width.
    ASSERT_EQ(a.cx, b.cx);
    // Compared inside EXPECT_TRUE so that a failure names the step and does not print thousands of
    // pixel values.
    EXPECT_TRUE(told == whole) << step.what;
  }
  const zevtest::Picture p = zevtest::saveWindowPicture(s, "scrollbar_after_changes");
  ASSERT_FALSE(p.empty()) << p.error;
  // The thumb at 30 of 0..100 less the page: face colour near a quarter of
  // the trough, the trough's light colour at its far end.
  EXPECT_EQ(p.at(16 + (240 - 32) * 30 / 91 + 4, 8), GetSysColor(COLOR_3DFACE));
  // x 220 is 4 pixels short of the right arrow, which starts at 224. The thumb point checked above
  // comes to 16 + 208 * 30 / 91 + 4 = 88.
  EXPECT_EQ(p.at(240 - 20, 8), GetSysColor(COLOR_3DLIGHT));
}

TEST_F(Controls, StaticsDrawTheirTextAndPictures) {
  HWND t = make("Static", SS_LEFT, 95, "Text", 10, 10, 80, 20);
  HWND black = make("Static", SS_BLACKRECT, 96, "", 100, 10, 20, 20);
  // Made with no size of its own; only the handle it keeps is checked below.
  HWND icon = make("Static", SS_ICON, 97, "", 130, 10, 0, 0);
  SendMessage(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_HAND)), 0);
  RedrawWindow(parent_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_GT(platform::countPixels(t, nullptr, RGB(0, 0, 0)), 10);
  // 20 by 20 is 400, so the rectangle must fill its window to the last pixel.
  EXPECT_EQ(platform::countPixels(black, nullptr, RGB(0, 0, 0)), 400);
  EXPECT_EQ(SendMessage(icon, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(LoadIcon(nullptr, IDI_HAND)));
}

TEST_F(Controls, AStaticRepaintsItsOwnAreaOnlyForANewText) {
  HWND t = make("Static", SS_LEFT, 95, "Text", 10, 10, 80, 20);
  // Lets the first painting happen, so that an update area found later comes from the text change
  // and not from creation.
  platform::pumpMessages();
  const int before = platform::countPixels(t, nullptr, RGB(0, 0, 0));
  ASSERT_GT(before, 10);
  RECT dirty;
  // The text it holds: nothing to paint, in it or in its parent.
  SetWindowText(t, "Text");
  // FALSE asks only for the area and does not erase the background, so the question itself changes
  // nothing on screen.
  EXPECT_FALSE(GetUpdateRect(t, &dirty, FALSE));
  EXPECT_FALSE(GetUpdateRect(parent_, &dirty, FALSE));
  EXPECT_FALSE(platform::isPaintPending(t));
  // A new text: its whole client area and nothing of the parent's.
  SetWindowText(t, "Longer text");
  EXPECT_EQ(textOf(t), "Longer text");
  ASSERT_TRUE(GetUpdateRect(t, &dirty, FALSE));
  // The full 80 by 20, not just the extent of the letters: a shorter text must also wipe what the
  // longer one left.
  EXPECT_EQ(dirty.right - dirty.left, 80);
  EXPECT_EQ(dirty.bottom - dirty.top, 20);
  EXPECT_FALSE(GetUpdateRect(parent_, &dirty, FALSE));
  platform::pumpMessages();
  // The painting has used up the update area, so nothing is drawn a second time.
  EXPECT_FALSE(GetUpdateRect(t, &dirty, FALSE));
  EXPECT_GT(platform::countPixels(t, nullptr, RGB(0, 0, 0)), before);
  // Back to an empty text clears the picture.
  SetWindowText(t, nullptr);
  platform::pumpMessages();
  EXPECT_EQ(textOf(t), "");
  EXPECT_EQ(platform::countPixels(t, nullptr, RGB(0, 0, 0)), 0);
}

TEST_F(Controls, MultiLineEditsWrapAtBlanksToTheirWidth) {
  HWND e = make("Edit", WS_BORDER | ES_MULTILINE, 41, "", 10, 10, 120, 200);
  std::string words;
  // Words of different lengths, "word0 " to "word59 ", with blanks as the only places to break.
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  SetWindowText(e, words.c_str());
  const auto lines = static_cast<int>(SendMessage(e, EM_GETLINECOUNT, 0, 0));
  EXPECT_GT(lines, 10);
  RECT r{0, 0, 0, 0};
  SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  // Starts at 1 because the first line begins at index 0 whatever the wrapping does.
  for (int i = 1; i < lines; ++i) {
    // Every line but the first starts a word.
    const auto at = static_cast<size_t>(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
    // Stops here if the index is out of range, as compare would throw for a position beyond the
    // string.
    ASSERT_LT(at, words.size());
    EXPECT_EQ(words.compare(at, 4, "word"), 0) << "line " << i;
    // And ends within the edit.
    const auto end = static_cast<size_t>(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0) +
                                         SendMessage(e, EM_LINELENGTH, at, 0));
    // end is one past the line's last character, hence end - 1; the test for 0 keeps the
    // subtraction from wrapping round.
    const auto pos = static_cast<uint32_t>(SendMessage(e, EM_POSFROMCHAR, std::max(at, end) > 0 ? end - 1 : 0, 0));
    // The answer packs x into the low word and y into the high one; the cast keeps a negative x
    // negative.
    EXPECT_LE(static_cast<SHORT>(LOWORD(pos)), r.right) << "line " << i;
  }
}

// A plain window's own bars: drawn beside the client area from their values,
// and pressed like the bar control, each code going to the window itself.
namespace {

struct PlainHeard {
  std::vector<std::tuple<bool, WORD, int>> scrolls;  // vertical, code, position
  // Counts the moves and releases that reach the window as its own. While a bar is being pressed
  // or dragged none should.
  int mouseMessages = 0;
};
PlainHeard plainHeard;

// Plays a window that really scrolls: it reads the position, applies the code and sets the result,
// as the bar only reports. Lines move by 1 and pages by 10, and a released thumb goes where the
// message says. SB_THUMBTRACK and SB_ENDSCROLL leave the position as it is. One set of codes
// serves both bars, since left and right share the values of up and down.
LRESULT plainProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const bool vertical = msg == WM_VSCROLL;
      const WORD code = LOWORD(wp);
      plainHeard.scrolls.emplace_back(vertical, code, static_cast<SHORT>(HIWORD(wp)));
      const int bar = vertical ? SB_VERT : SB_HORZ;
      int pos = GetScrollPos(h, bar);
      if (code == SB_LINEDOWN) ++pos;
      else if (code == SB_LINEUP) --pos;
      else if (code == SB_PAGEDOWN) pos += 10;
      else if (code == SB_PAGEUP) pos -= 10;
      else if (code == SB_THUMBPOSITION) pos = static_cast<SHORT>(HIWORD(wp));
      // SetScrollPos keeps the value within the range less the page, so the steps above need no
      // check of their own.
      SetScrollPos(h, bar, pos, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      ++plainHeard.mouseMessages;
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

TEST_F(Controls, PlainWindowBarsDrawTheirThumbsAndSendTheirCodes) {
  // Registered once for the process, as in SetUp, so that running the test again does not fail on
  // the name.
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "PlainBarsTest";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  plainHeard = PlainHeard{};
  HWND w = CreateWindowEx(0, "PlainBarsTest", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 10, 10, 200, 150,
                          parent_, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  RECT c{0, 0, 0, 0};
  GetClientRect(w, &c);
  // Each bar takes 16 pixels off the window: 200 - 16 = 184 and 150 - 16 = 134. The coordinates
  // below rest on this.
  ASSERT_EQ(c.right, 184);
  ASSERT_EQ(c.bottom, 134);
  // 100 units with a page of 10 make 90 the highest position, so 45 is exactly half way.
  SCROLLINFO v{sizeof v, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 45, 0};
  SetScrollInfo(w, SB_VERT, &v, TRUE);
  // 0 to 367 is 368 units, and a page of 184 is half of them.
  SCROLLINFO hz{sizeof hz, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 367, 184, 0, 0};
  SetScrollInfo(w, SB_HORZ, &hz, TRUE);
  RedrawWindow(parent_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  const zevtest::Picture shot = zevtest::saveWindowPicture(parent_, "wincore_plain_bars");
  ASSERT_FALSE(shot.empty()) << shot.error;

  // The vertical trough runs from y 16 to 118 (102 pixels) beside x 184..200;
  // a page of 10 in 100 gives a 10-pixel thumb, position 45 of 90 puts it
  // at 16 + 46. The horizontal thumb, half the range, starts at the left.
  auto pixel = [&](int x, int y) { return shot.at(10 + x, 10 + y); };
  // The thumb covers y 62 to 72, so 67 is its middle.
  EXPECT_EQ(pixel(192, 67), GetSysColor(COLOR_3DFACE));   // the thumb
  EXPECT_EQ(pixel(192, 40), GetSysColor(COLOR_3DLIGHT));  // the trough above
  EXPECT_EQ(pixel(192, 100), GetSysColor(COLOR_3DLIGHT));  // and below
  EXPECT_EQ(pixel(40, 142), GetSysColor(COLOR_3DFACE));   // the horizontal thumb
  EXPECT_EQ(pixel(150, 142), GetSysColor(COLOR_3DLIGHT));

  // Non-client messages carry screen coordinates while the client mouse messages carry client
  // ones; this converts from the client points used in the tables.
  auto screen = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    return MAKELPARAM(p.x, p.y);
  };
  // Points beyond the client area on the right and at the bottom belong to the bars, not to the
  // window's contents.
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, screen(192, 5)), HTVSCROLL);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, screen(5, 142)), HTHSCROLL);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, screen(5, 5)), HTCLIENT);

  using Step = std::tuple<bool, WORD, int>;
  struct Press {
    LRESULT hit;
    int x, y;
    std::vector<Step> codes;
    int posAfter;  // of the bar pressed
  };
  // The vertical position carries over from press to press: 45 to 46, back to 45, then a page on
  // to 55, which is where the drag below starts.
  const Press presses[] = {
      {HTVSCROLL, 192, 126, {{true, SB_LINEDOWN, 0}, {true, SB_ENDSCROLL, 0}}, 46},
      {HTVSCROLL, 192, 4, {{true, SB_LINEUP, 0}, {true, SB_ENDSCROLL, 0}}, 45},
      {HTVSCROLL, 192, 110, {{true, SB_PAGEDOWN, 0}, {true, SB_ENDSCROLL, 0}}, 55},
      {HTHSCROLL, 176, 142, {{false, SB_LINEDOWN, 0}, {false, SB_ENDSCROLL, 0}}, 1},
  };
  for (const Press& p : presses) {
    plainHeard.scrolls.clear();
    SendMessage(w, WM_NCLBUTTONDOWN, static_cast<WPARAM>(p.hit), screen(p.x, p.y));
    // The press came as a non-client message, but the release comes as an ordinary client one,
    // because the bar holds the mouse in between.
    SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(plainHeard.scrolls, p.codes) << p.x << "," << p.y;
    EXPECT_EQ(GetScrollPos(w, p.hit == HTVSCROLL ? SB_VERT : SB_HORZ), p.posAfter) << p.x << "," << p.y;
  }
  EXPECT_EQ(plainHeard.mouseMessages, 0);  // the bar took the releases

  // Dragging the thumb: tracking positions while it moves, the last one as
  // the final position.
  plainHeard.scrolls.clear();
  // The thumb can travel 102 - 10 = 92 pixels over 90 positions. At 55 its top is 92 * 55 / 90 =
  // 56 pixels into the trough, so this is 16 + 56 + 5 = 77, in the middle of the thumb.
  const int thumbY = 16 + 92 * 55 / 90 + 5;
  SendMessage(w, WM_NCLBUTTONDOWN, HTVSCROLL, screen(192, thumbY));
  SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(192, thumbY + 23));
  SCROLLINFO t{sizeof t, SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
  // Read while the button is still down, as the track position differs from the set position only
  // during a drag.
  GetScrollInfo(w, SB_VERT, &t);
  // The top moves from 56 to 79, and (79 * 90 + 46) / 92 gives 77. The 46 is half of 92 and rounds
  // to the nearest position.
  EXPECT_EQ(t.nTrackPos, ((92 * 55 / 90 + 23) * 90 + 46) / 92);  // where the thumb's top lands
  EXPECT_EQ(t.nPos, 55);  // the window moves it, not the bar
  SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(192, thumbY + 23));
  // One move gives one SB_THUMBTRACK. The release repeats the same position as SB_THUMBPOSITION,
  // the code on which plainProc moves the bar, and SB_ENDSCROLL closes the sequence.
  EXPECT_EQ(plainHeard.scrolls, (std::vector<Step>{{true, SB_THUMBTRACK, t.nTrackPos},
                                                   {true, SB_THUMBPOSITION, t.nTrackPos},
                                                   {true, SB_ENDSCROLL, 0}}));
  // Only now has the position changed, from 55 to 77, and it was plainProc that set it.
  EXPECT_EQ(GetScrollPos(w, SB_VERT), t.nTrackPos);
  EXPECT_EQ(plainHeard.mouseMessages, 0);
  // After the release the window has its mouse again.
  SendMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(plainHeard.mouseMessages, 1);
  DestroyWindow(w);
}
