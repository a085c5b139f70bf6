// The story window offscreen: painting a keyword in bold inside a
// half-selected line, the scroll bars' values, scrolling by the bars and
// the keys, the right-click menu with the host's commands, dragging a
// selection, the host-command message; and the menu and tip texts.
#include "newsctl/textwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/wincore/nonclient.h"
#include "platform/win32/modal.h"
#include "support/pictures.h"

namespace {

using namespace newsctl;

// One row for FormatCommandText. The strings are plain pointers so that a row can pass a null
// selection, and menuText doubles as the label printed when a row fails.
struct FormatCase {
  const char* selection;
  const char* menuText;
  BOOL symbol;
  const char* expected;
};

// The first selection is cut after "interest rates are", which with its two leading blanks makes
// 20 characters; the blanks do not reach the result and "..." marks the cut. A selection of
// exactly 20 characters comes through whole. "%%" gives one percent sign, while an unknown code
// such as "%q" and a lone "%" at the end vanish without a trace. A null selection counts as empty
// text.
TEST(StoryWindowTexts, CommandTextsFromTheSelection) {
  for (const FormatCase& c : {FormatCase{"  interest rates are rising fast", "Look up %c %s", FALSE,
                                         "Look up Keyword interest rates are..."},
                              FormatCase{"IBM", "Quote %s (%c) 100%%", TRUE, "Quote IBM (Symbol) 100%"},
                              FormatCase{"exactly twenty chars", "%s", FALSE, "exactly twenty chars"},
                              FormatCase{"x", "odd %q and end %", FALSE, "odd  and end "},
                              FormatCase{nullptr, "%s!", FALSE, "!"}}) {
    EXPECT_STREQ(FormatCommandText(c.selection, c.menuText, c.symbol), c.expected) << c.menuText;
  }
}

TEST(StoryWindowTexts, SymbolTips) {
  // The description ends in a control character, which must not reach the tip.
  EXPECT_STREQ(ComposeSymbolTip("IBM", "101.5", "Intl Business Machines\x01", "+1.2", "1.1", "102", "99.5"),
               "(IBM) Intl Business Machines - Last:101.5 +1.2, %Change:1.1, High:102, Low:99.5");
  // Without a description the parentheses go too, and the symbol stands alone before the dash.
  EXPECT_STREQ(ComposeSymbolTip("IBM", "101.5", "", "+1.2", "1.1", "102", "99.5"),
               "IBM - Last:101.5 +1.2, %Change:1.1, High:102, Low:99.5");
  // One missing figure is enough to replace the whole tip with the "no information" text, even
  // with a description at hand. Here the high is empty; in the next case the last price is null.
  EXPECT_STREQ(ComposeSymbolTip("IBM", "101.5", "desc", "+1.2", "1.1", "", "99.5"),
               "There is no symbol information for: IBM");
  EXPECT_STREQ(ComposeSymbolTip("MSFT", nullptr, "desc", "+1.2", "1.1", "5", "4"),
               "There is no symbol information for: MSFT");
}

// The parent: records what the window tells it.
class CHostWnd : public CWnd {
 public:
  // In order of arrival. The first member is the command id for a host command and the message
  // number for the others; the second is the text, with a null pointer recorded as "".
  std::vector<std::pair<UINT, std::string>> told;
  // The reply to kMsgIsSymbol. Zero means the word is no symbol; the hover test sets it to 1 to
  // get a tip armed.
  LRESULT symbolAnswer = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The comparison takes the messages as one unbroken range of numbers. One added outside
    // kMsgHostCommand to kMsgSymbolLeave would go to CWnd and leave no record.
    if (message >= kMsgHostCommand && message <= kMsgSymbolLeave) {
      const char* text = reinterpret_cast<const char*>(lParam);
      // The text is copied into a std::string, so the record stays valid after the sender's buffer
      // changes or goes.
      told.emplace_back(message == kMsgHostCommand ? static_cast<UINT>(wParam) : message, text ? text : "");
      return message == kMsgIsSymbol ? symbolAnswer : 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// A fresh visible host with the story window as its child for each test. The child sits at the
// host's client origin, which lets a test use the child's coordinates in a picture of the host.
class StoryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 220,
                              nullptr, nullptr));
    ASSERT_TRUE(window.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 180}, &host, 7));
  }
  // The child goes first, while its parent still exists; destroying the host first would take the
  // child window down with it.
  void TearDown() override {
    window.DestroyWindow();
    host.DestroyWindow();
  }
  // Reads the bar's state back from the system, so the tests check what was really set on the
  // window. SB_VERT or SB_HORZ picks the bar, and cbSize must be filled in before the call.
  SCROLLINFO bar(int which) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ::GetScrollInfo(window.m_hWnd, which, &info);
    return info;
  }
  // Handles what is queued and then forces the pending paint, so that a picture taken next shows
  // the current state.
  void pump() {
    MSG msg;
    // PeekMessage returns at once on an empty queue and so ends the loop, where GetMessage would
    // wait.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    ::UpdateWindow(window.m_hWnd);
  }
  // Declared before the window, so it is constructed first and destroyed last.
  CHostWnd host;
  CTextWindow window;
};

// Each line ends in a line break, the last one too, so text appended to the result starts a line
// of its own.
std::string story(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "line " + std::to_string(i) + " of the story\r\n";
  return s;
}

TEST_F(StoryWindow, AnEmptyStoryHasZeroBarsAndAGreyedCopy) {
  window.SetText("");
  EXPECT_EQ(bar(SB_VERT).nMax, 0);
  EXPECT_EQ(bar(SB_HORZ).nMax, 0);
  HMENU menu = window.BuildContextMenu();
  ASSERT_NE(menu, nullptr);
  // Only Copy and Select All: with no host commands there is no separator either.
  ASSERT_EQ(::GetMenuItemCount(menu), 2);
  EXPECT_TRUE(::GetMenuState(menu, kCmdCopy, MF_BYCOMMAND) & MF_GRAYED);
  ::DestroyMenu(menu);
}

TEST_F(StoryWindow, BarsFollowTheTextAndScrollingMovesTheContentBack) {
  // The 120 letters follow the story's last line break and form a single long line, which sets the
  // document width.
  window.SetText((story(40) + std::string(120, 'w')).c_str());
  CKeywordText& t = window.Text();
  const SCROLLINFO v = bar(SB_VERT);
  // nMax is inclusive, so it is the index of the last line and not the count.
  EXPECT_EQ(v.nMax, t.GetLineCount() - 1);
  EXPECT_EQ(static_cast<int>(v.nPage), t.GetLinesPerPage());
  EXPECT_EQ(bar(SB_HORZ).nMax, t.GetDocWidth()) << "the widest line plus 20";

  window.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(t.GetFirstVisibleLine(), 1);
  EXPECT_EQ(bar(SB_VERT).nPos, 1);
  window.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  const int bottom = t.GetFirstVisibleLine();
  // The bottom position still fills the page: with 41 lines and 10 to a page, say, the first
  // visible line would be 31, not 40.
  EXPECT_EQ(bottom, t.GetLineCount() - t.GetLinesPerPage());
  window.SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(t.GetFirstVisibleLine(), bottom - t.GetLinesPerPage());
  window.SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(t.GetFirstVisibleLine(), 0);
  window.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  // The offset is where the content is drawn, so scrolling right makes it negative, while the
  // bar's position for the same 10 pixels is positive.
  EXPECT_EQ(t.GetHOffset(), -10);
  EXPECT_EQ(bar(SB_HORZ).nPos, 10);

  window.SetText("short");
  window.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(window.Text().GetFirstVisibleLine(), 0) << "Page Down on a story shorter than a page";
}

TEST_F(StoryWindow, AKeywordIsBoldInsideAHalfSelectedLine) {
  // "Interest" takes offsets 0 to 7, "rates" 9 to 13 and "rose" 15 to 18. The selection from 4 to
  // 17 therefore covers all of "rates" and cuts through both neighbours.
  const char* text = "Interest rates rose again\r\nbonds fell";
  window.SetText(text);
  CKeywordText& t = window.Text();
  // Select from the middle of "Interest" to the middle of "rose".
  ASSERT_TRUE(t.SetSelection(t.GetText() + 4, t.GetText() + 17));
  ::InvalidateRect(window.m_hWnd, nullptr, TRUE);
  pump();
  RECT rates{};
  t.GetRangeRect(t.GetText() + 9, t.GetText() + 14, rates, nullptr);
  const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  // The reference picture, taken before the keyword exists. Text and selection are the same in
  // both pictures, so a difference in ink comes from the bold face.
  zevtest::Picture plain = zevtest::saveWindowPicture(window.m_hWnd, "newsctl_story_plain");
  ASSERT_FALSE(plain.empty()) << plain.error;

  window.AddKeyword("rates", 0);
  // The text is set anew, and the selection and the rectangle are worked out again from GetText()
  // instead of from pointers kept from the first round.
  window.SetText(text);
  ASSERT_TRUE(t.SetSelection(t.GetText() + 4, t.GetText() + 17));
  ::InvalidateRect(window.m_hWnd, nullptr, TRUE);
  pump();
  RECT bold{};
  t.GetRangeRect(t.GetText() + 9, t.GetText() + 14, bold, nullptr);
  zevtest::Picture p = zevtest::saveWindowPicture(window.m_hWnd, "newsctl_story_keyword_selected");
  ASSERT_FALSE(p.empty()) << p.error;
  // The text before the word is plain in both pictures, so the word must start at the same x. Its
  // right edge may move, which is why each count uses its own rectangle.
  EXPECT_EQ(bold.left, rates.left);
  // Inside the selection: the highlight behind the text, the keyword in
  // the highlight text colour, with more ink than the plain word had.
  EXPECT_TRUE(zevtest::holds(p, bold, highlight, 10));
  const int boldInk = p.count(highlightText, &bold);
  const int plainInk = plain.count(highlightText, &rates);
  EXPECT_GT(boldInk, plainInk) << "bold " << boldInk << " plain " << plainInk;
  // Before the selection the line is drawn in the window colours.
  RECT before{};
  t.GetRangeRect(t.GetText(), t.GetText() + 4, before, nullptr);
  EXPECT_EQ(p.count(highlight, &before), 0);
  EXPECT_TRUE(zevtest::holds(p, before, ::GetSysColor(COLOR_WINDOWTEXT), 5));
  // The second line is not selected.
  const RECT second{10, t.GetLineHeight(), 200, 2 * t.GetLineHeight()};
  EXPECT_EQ(p.count(highlight, &second), 0);
}

TEST_F(StoryWindow, TheRightClickMenuOffersTheHostsKindZeroCommands) {
  window.SetText("  interest rates are rising fast today");
  // Of these five only the first may appear. The others have kind 1, the id of the window's own
  // Copy, an id that is negative as a signed 16-bit number, and an empty text.
  window.AddRightClickCommand(30001, "Look up %c %s", 0);
  window.AddRightClickCommand(30002, "Hidden %s", 1);
  window.AddRightClickCommand(kCmdCopy, "Not mine", 0);
  window.AddRightClickCommand(0x8001, "Negative id", 0);
  window.AddRightClickCommand(30003, "", 0);
  CKeywordText& t = window.Text();
  // The 32 characters are the two leading blanks and "interest rates are rising fast"; " today"
  // stays outside.
  t.SetSelection(t.GetText(), t.GetText() + 32);

  std::vector<std::string> items;
  UINT copyState = 0;
  // Answers in place of a user, since a real popup menu would wait for input. The items and the
  // Copy state are read here, while the menu is up, and the return value is the command chosen.
  platform::ScopedModalResponder responder([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::PopupMenu) return 0;
    HMENU menu = static_cast<HMENU>(r.object);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      // Cleared for each item, so the separator, which has no text, is recorded as "".
      char buf[128] = {};
      ::GetMenuString(menu, static_cast<UINT>(i), buf, sizeof(buf), MF_BYPOSITION);
      items.emplace_back(buf);
    }
    copyState = ::GetMenuState(menu, kCmdCopy, MF_BYCOMMAND);
    return 30001;
  });
  // A right-click inside the selection keeps it.
  window.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 5));
  pump();
  EXPECT_EQ(items, (std::vector<std::string>{"Copy", "Select All", "", "Look up Keyword interest rates are..."}));
  EXPECT_FALSE(copyState & MF_GRAYED);
  ASSERT_EQ(host.told.size(), 1u);
  EXPECT_EQ(host.told[0].first, 30001u);
  // The host gets the selection in full, with its leading blanks; the trimming and the cut apply
  // to the menu text only.
  EXPECT_EQ(host.told[0].second, "  interest rates are rising fast");
}

TEST_F(StoryWindow, DraggingSelectsAndPastTheEdgeScrolls) {
  window.SetText(story(40).c_str());
  CKeywordText& t = window.Text();
  const int h = t.GetLineHeight();
  window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 2));
  // Mode 2 is a selecting drag. A press on an armed symbol gives mode 1, and 0 means no button
  // action is under way.
  EXPECT_EQ(window.MouseMode(), 2);
  window.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, h + 2));
  EXPECT_TRUE(t.HasSelection());
  // Below the window: the scroll timer scrolls a line each tick.
  CPoint below(60, 400);
  // WM_TIMER carries no mouse position, so the real cursor is put below the window as well, in
  // screen coordinates.
  window.ClientToScreen(&below);
  ::SetCursorPos(below.x, below.y);
  window.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 400));
  // The ticks are sent by hand, so nothing waits for a real timer: two ticks, two lines.
  window.SendMessage(WM_TIMER, kTimerScroll, 0);
  window.SendMessage(WM_TIMER, kTimerScroll, 0);
  EXPECT_EQ(t.GetFirstVisibleLine(), 2);
  EXPECT_EQ(bar(SB_VERT).nPos, 2);
  window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 170));
  EXPECT_EQ(window.MouseMode(), 0);
  // The press at x 12 on the first line fixed the start of the text as the anchor, and scrolling
  // must not move it.
  EXPECT_EQ(t.GetSelectionStart(), t.GetText());
  EXPECT_GT(t.GetSelectionEnd(), t.GetLine(2)) << "the selection follows the scrolled text";
}

}  // namespace

// The hover on a manual clock: the word under the resting mouse goes to the
// parent after 250 ms; a symbol arms the tip, which shows its text 50 ms
// later in a window of its own; a release on it and leaving it tell the
// parent too. The first word of the story is a word like any other.
TEST_F(StoryWindow, HoveringOnASymbolShowsItsTipAndLeavingItTellsTheParent) {
  platform::ManualClock clock(1000);
  platform::ScopedClock use(clock);
  window.SetText("IBM rose while bonds fell");
  CKeywordText& t = window.Text();
  const int h = t.GetLineHeight();
  RECT ibm{};
  t.GetRangeRect(t.GetText(), t.GetText() + 3, ibm, nullptr);
  const CPoint on((ibm.left + ibm.right) / 2, h / 2);
  // Sets the cursor and sends the move for the same point, so code that asks for the cursor
  // position and code that reads the message agree. The cursor needs screen coordinates, the
  // message client ones.
  auto moveTo = [&](CPoint p) {
    CPoint screen = p;
    window.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    window.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  };
  struct Step {
    LRESULT answer;
    std::vector<std::pair<UINT, std::string>> told;
    BOOL active;
  };
  // Not a symbol: asked, nothing armed.
  host.symbolAnswer = 0;
  moveTo(on);
  // One millisecond short of the 250 ms delay; the next step of 1 reaches it exactly.
  clock.advance(249);
  EXPECT_TRUE(host.told.empty()) << "before the hover delay";
  clock.advance(1);
  EXPECT_EQ(host.told, (std::vector<std::pair<UINT, std::string>>{{kMsgIsSymbol, "IBM"}}));
  EXPECT_FALSE(window.IsTipActive());
  EXPECT_FALSE(::IsWindowVisible(window.ToolTip().m_hWnd));

  // A symbol: armed with the retrieving text, shown after the tip's delay.
  host.told.clear();
  host.symbolAnswer = 1;
  // The story is one line, so three line heights down there is no word. Leaving and coming back
  // starts a new hover over the same word.
  moveTo(CPoint(200, 3 * h));  // off the text
  moveTo(on);
  clock.advance(250);
  ASSERT_TRUE(window.IsTipActive());
  EXPECT_EQ(window.CurrentSymbol(), "IBM");
  EXPECT_STREQ(window.TipText(), kTipRetrieving);
  // 60 ms is past the tip's own delay of 50.
  clock.advance(60);
  HWND tip = window.ToolTip().m_hWnd;
  ASSERT_TRUE(::IsWindowVisible(tip));
  CString shown;
  window.ToolTip().GetText(shown, &window);
  EXPECT_STREQ(shown, kTipRetrieving);

  // No symbol is passed: the figures go to the current one, and the tip already on screen changes
  // its text.
  window.UpdateCurrentSymbolData("101.5", "Intl Business Machines", "+1.2", "1.1", "102", "99.5");
  window.ToolTip().GetText(shown, &window);
  const CString expected = "(IBM) Intl Business Machines - Last:101.5 +1.2, %Change:1.1, High:102, Low:99.5";
  EXPECT_STREQ(window.TipText(), expected);
  // The full text is 79 characters long, so Left(80) cuts nothing from it here.
  EXPECT_STREQ(shown, expected.Left(80)) << "the tool's text, as far as a caller's buffer holds";
  clock.advance(10);
  ::UpdateWindow(tip);
  zevtest::Picture p = zevtest::saveWindowPicture(tip, "newsctl_symbol_tip");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_GT(p.width, 300) << "one line, no wrap";
  EXPECT_LT(p.width, 700) << "as wide as its text";
  EXPECT_TRUE(zevtest::holds(p, RECT{0, 0, p.width, p.height}, ::GetSysColor(COLOR_INFOBK), 100));
  // The rectangle is drawn in by 3 pixels on each side, so the tip's border does not count as
  // text.
  EXPECT_TRUE(zevtest::holds(p, RECT{3, 3, p.width - 3, p.height - 3}, ::GetSysColor(COLOR_INFOTEXT), 40));

  // A press and release on the armed symbol: the symbol goes to the parent.
  window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on.x, on.y));
  EXPECT_EQ(window.MouseMode(), 1);
  window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(on.x, on.y));
  EXPECT_FALSE(::IsWindowVisible(tip)) << "a button hides the tip";
  // Leaving the word: the parent hears of it and the tip goes.
  moveTo(CPoint(200, 3 * h));
  EXPECT_FALSE(window.IsTipActive());
  // Longer than the hover delay, to show that resting off the text asks the parent nothing more.
  clock.advance(300);
  EXPECT_FALSE(::IsWindowVisible(tip));
  EXPECT_EQ(host.told, (std::vector<std::pair<UINT, std::string>>{
                           {kMsgIsSymbol, "IBM"}, {kMsgSymbolClick, "IBM"}, {kMsgSymbolLeave, ""}}));
}

// The window's own bars: their thumbs where the positions put them, and a
// click on the down arrow scrolling one line, as the bar's codes arrive.
TEST_F(StoryWindow, ItsScrollBarsShowTheirThumbsAndTheArrowScrollsOneLine) {
  window.SetText(story(60).c_str());
  CKeywordText& t = window.Text();
  // Moves both positions off zero. With the thumb at the very top, the point 3 pixels above it
  // would lie on the arrow and not on the trough.
  window.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  window.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  ASSERT_GT(t.GetFirstVisibleLine(), 0);
  pump();
  CRect client;
  window.GetClientRect(&client);
  zevtest::Picture p = zevtest::saveWindowPicture(host.m_hWnd, "newsctl_story_scrolled");
  ASSERT_FALSE(p.empty()) << p.error;
  // The vertical thumb: the trough runs between the 16-pixel arrows.
  const SCROLLINFO v = bar(SB_VERT);
  const int trough = client.Height() - 32;
  const int span = v.nMax - v.nMin + 1;
  // The thumb is to the trough as the page is to the whole span, but at least 8 pixels. With a
  // trough of 132, a page of 10 and a span of 61, it is 1320 / 61 = 21 pixels.
  const int len = std::max(8, trough * static_cast<int>(v.nPage) / span);
  // The highest position the bar can reach, one page before the end: with nMax 60 and a page of 10
  // it is 51. At position 10 the thumb's top is then 16 + 111 * 10 / 51 = 37.
  const int range = v.nMax - static_cast<int>(v.nPage) + 1;
  const int top = 16 + (trough - len) * v.nPos / range;
  // The bar is 16 pixels wide and begins at the client area's right edge, so this is its middle.
  const int x = client.right + 8;
  EXPECT_EQ(p.at(x, top + len / 2), ::GetSysColor(COLOR_3DFACE)) << "the thumb";
  EXPECT_EQ(p.at(x, top - 3), ::GetSysColor(COLOR_3DLIGHT)) << "the trough above it";
  EXPECT_EQ(p.at(x, 18), ::GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(p.at(x, top + len + 3), ::GetSysColor(COLOR_3DLIGHT)) << "the trough below it";

  const int before = t.GetFirstVisibleLine();
  // The middle of the down arrow, the last 16 pixels of the bar. The hit test and the press
  // outside the client area take screen coordinates, the release client ones.
  CPoint arrow(client.right + 8, client.bottom - 8);
  window.ClientToScreen(&arrow);
  const LPARAM at = MAKELPARAM(arrow.x, arrow.y);
  ASSERT_EQ(window.SendMessage(WM_NCHITTEST, 0, at), HTVSCROLL);
  window.SendMessage(WM_NCLBUTTONDOWN, HTVSCROLL, at);
  window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right + 8, client.bottom - 8));
  EXPECT_EQ(t.GetFirstVisibleLine(), before + 1);
  EXPECT_EQ(bar(SB_VERT).nPos, before + 1);
  EXPECT_EQ(window.MouseMode(), 0) << "the bar took the release";
}
