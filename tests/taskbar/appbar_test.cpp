// The application bar on the shell model: edges from points, docked
// rectangles, auto-hide (one per edge, two borders left, the slide), the
// floating command, full-screen applications and the hit test.
#include "taskbar/appbar.h"

#include <vector>

#include "bar_env.h"
#include "platform/win32/clock.h"

namespace {

using namespace bartest;
using namespace taskbar;

// A bar over the program's bar template, recording what it is told.
class TestBar : public CAppBar {
 public:
  // The dialog template number is the same 140 that make passes to Create.
  TestBar() : CAppBar(140) {}
  // Flags are set only once the window exists. Each test asserts the result, because nothing after
  // it makes sense without a window.
  bool make(UINT flags) {
    if (!Create(140)) return false;
    setFlags(flags);
    return true;
  }
  // Counts each call and goes on to the base handler only when a test asks for it through
  // baseForced.
  void ForcedToDocked() override {
    ++forced;
    if (baseForced) CAppBar::ForcedToDocked();
  }
  // Keeps each notice as a pair in order of arrival: true with a state that is only proposed
  // during a drag, false with the state taken. It does not call the base class.
  void BarStateChanged(bool proposed, int s) override { changes.push_back({proposed, s}); }
  // Notes the window's y from each position change before the base handles it, so the slide test
  // can count the steps and check their direction.
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_WINDOWPOSCHANGED && l) tops.push_back(reinterpret_cast<WINDOWPOS*>(l)->y);
    return CAppBar::WindowProc(message, w, l);
  }
  int forced = 0;
  bool baseForced = false;
  std::vector<std::pair<bool, int>> changes;
  std::vector<int> tops;
};

using AppBarTest = ScreenTest;

// On a 1024 x 768 screen the centre is (512, 384). With only top and bottom allowed, a point near
// a side is settled by its half of the screen: y 300 or 380 lies above 384 and gives the top, y
// 500 gives the bottom. Points well away from every border, such as (200, 200), float.
TEST_F(AppBarTest, EdgeFromPointWithTopBottomAndFloating) {
  TestBar bar;
  ASSERT_TRUE(bar.make(kAllowTopBottom | kAllowFloat));
  struct Case {
    POINT at;
    int state;
  } cases[] = {
      {{512, 384}, kStateFloating},  // the middle of the desktop
      {{512, 4}, ABE_TOP},           // near the top
      {{900, 10}, ABE_TOP},
      {{512, 764}, ABE_BOTTOM},
      {{3, 300}, ABE_TOP},           // at the left side, above the centre: no side docking
      {{3, 500}, ABE_BOTTOM},
      {{1020, 380}, ABE_TOP},
      {{200, 200}, kStateFloating},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bar.EdgeFromPoint(c.at), c.state) << c.at.x << "," << c.at.y;
  // Every edge allowed: the sides answer by the screen's proportions.
  bar.setFlags(kAllowLeftRight | kAllowTopBottom);
  EXPECT_EQ(bar.EdgeFromPoint(POINT{3, 384}), static_cast<int>(ABE_LEFT));
  // This point lies in the upper half, which gave the top while the sides were not allowed. Now 4
  // pixels from the right out of 1024 beats 300 from the top out of 768.
  EXPECT_EQ(bar.EdgeFromPoint(POINT{1020, 300}), static_cast<int>(ABE_RIGHT));
  // The exact centre is half way across and half way down, so no edge is nearer by proportion. The
  // test fixes the right edge as the answer to that tie.
  EXPECT_EQ(bar.EdgeFromPoint(POINT{512, 384}), static_cast<int>(ABE_RIGHT)) << "nothing floats without the flag";
  bar.DestroyWindow();
}

// The same point near the top is asked three times, so only the key can change the answer: Ctrl
// overrides the edge while it is down and leaves nothing behind once released.
TEST_F(AppBarTest, CtrlWhileDraggingFloats) {
  TestBar bar;
  ASSERT_TRUE(bar.make(kAllowTopBottom | kAllowFloat));
  bar.ShowWindow(SW_SHOW);
  // The key events go through Qt, so the test needs the widget behind the window handle.
  QWidget* w = platform::clientWidget(bar.GetSafeHwnd());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(bar.ProposedStateFromCursor(POINT{512, 4}), static_cast<int>(ABE_TOP));
  QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(bar.ProposedStateFromCursor(POINT{512, 4}), kStateFloating);
  QTest::keyRelease(w, Qt::Key_Control);
  EXPECT_EQ(bar.ProposedStateFromCursor(POINT{512, 4}), static_cast<int>(ABE_TOP));
  bar.DestroyWindow();
}

TEST_F(AppBarTest, DockedRectStacksBelowAnEarlierBar) {
  TestBar first, second;
  ASSERT_TRUE(first.make(kAllowTopBottom | kAllowFloat));
  ASSERT_TRUE(second.make(kAllowTopBottom | kAllowFloat));
  // The thickness has to be in the bar's state before ApplyState, which docks the bar at that
  // size.
  first.barState().dockedSize[ABE_TOP] = 30;
  first.ApplyState(ABE_TOP);
  EXPECT_EQ(windowRect(first.GetSafeHwnd()).top, 0);
  EXPECT_EQ(height(windowRect(first.GetSafeHwnd())), 30);
  second.barState().dockedSize[ABE_TOP] = 40;
  RECT r{};
  // The second bar is not docked yet, so this asks where it would go. The first bar holds rows 0
  // to 30, so a thickness of 40 gives 30 to 70 across the whole width.
  ASSERT_TRUE(second.DockedRect(ABE_TOP, &r));
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom, 70);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, kScreenW);
  // A floating bar has no docked rectangle, and the call says so by returning false.
  EXPECT_FALSE(second.DockedRect(kStateFloating, &r));
  second.ApplyState(ABE_TOP);
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.top, 70) << "both strips are reserved";
  first.DestroyWindow();
  second.DestroyWindow();
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // Destroying the bars is enough to free their strips; no test code undocks them first.
  EXPECT_EQ(work.top, 0) << "and given back";
}

TEST_F(AppBarTest, ASecondAutoHideBarOnAnEdgeStaysDocked) {
  TestBar first, second;
  ASSERT_TRUE(first.make(kAllowTopBottom));
  ASSERT_TRUE(second.make(kAllowTopBottom));
  // Thickness and the auto-hide flag are both set before ApplyState, so the bar claims the edge as
  // it docks. That claim is what the second bar runs into.
  first.barState().dockedSize[ABE_BOTTOM] = 40;
  first.barState().autoHide = 1;
  first.ApplyState(ABE_BOTTOM);
  EXPECT_EQ(platform::shell::autoHideBar(ABE_BOTTOM), first.GetSafeHwnd());
  second.barState().dockedSize[ABE_BOTTOM] = 40;
  second.SetWindowText("Second Bar");
  // Lets the base handler run as well as the counter, since this test also checks the message the
  // user sees.
  second.baseForced = true;
  std::vector<platform::ModalRequest> boxes;
  // The box is modal, so it needs an answer here for the SendMessage below to return.
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& q) -> INT_PTR {
    boxes.push_back(q);
    return IDOK;
  });
  second.SendMessage(WM_COMMAND, ID_APPBAR_AUTOHIDE);
  EXPECT_EQ(second.forced, 1);
  EXPECT_FALSE(second.autoHide());
  // The refusal costs the bar only its auto-hide; it still ends up docked on the edge it asked
  // for.
  EXPECT_EQ(second.state(), static_cast<int>(ABE_BOTTOM));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Second Bar");
  EXPECT_EQ(boxes[0].text,
            "There is already an auto hidden window on this edge.\nOnly one auto hidden window is allowed on each edge.");
  EXPECT_TRUE(boxes[0].style & MB_ICONERROR);
  // Docked without auto-hide: its strip is reserved at the bottom.
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // Only the second bar's 40 rows are taken, 768 - 40 = 728, because the hidden first bar reserves
  // none.
  EXPECT_EQ(work.bottom, kScreenH - 40);
  first.DestroyWindow();
  second.DestroyWindow();
}

TEST_F(AppBarTest, AutoHiddenAtTheBottomLeavesTwoBordersAndSlidesIn) {
  // With a manual clock the slide's duration is exact and the test does not wait in real time.
  platform::ManualClock clock(1000);
  platform::ScopedClock scoped(clock);
  TestBar bar;
  ASSERT_TRUE(bar.make(kAllowTopBottom));
  bar.barState().dockedSize[ABE_BOTTOM] = 40;
  bar.barState().autoHide = 1;
  bar.ApplyState(ABE_BOTTOM);
  const int borders = 2 * ::GetSystemMetrics(SM_CYBORDER);
  RECT r = windowRect(bar.GetSafeHwnd());
  // The window keeps its full 40 rows but starts two borders above the screen's end, so the rest
  // of it hangs below the visible area.
  EXPECT_EQ(r.top, kScreenH - borders);
  EXPECT_EQ(height(r), 40);
  EXPECT_EQ(width(r), kScreenW);
  EXPECT_FALSE(bar.autoHiddenShown());
  RECT work{};
  ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.bottom, kScreenH) << "an auto-hidden bar reserves nothing";

  // The mouse on its edge: it slides in over 400 ms, a step at a time.
  bar.tops.clear();
  const uint64_t start = clock.nowMs();
  // Row 767 is the last one on the screen, inside the two borders still showing. The message is
  // sent, not posted, so the whole slide has run when the call returns.
  bar.SendMessage(WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(500, kScreenH - 1));
  // The test never advances the clock itself, so the time that has passed comes from the slide's
  // own waiting.
  EXPECT_GE(clock.nowMs() - start, kSlideMs);
  EXPECT_TRUE(bar.autoHiddenShown());
  EXPECT_EQ(windowRect(bar.GetSafeHwnd()).top, kScreenH - 40);
  ASSERT_GT(bar.tops.size(), 10u);
  // Going up means a smaller y. Equal neighbours are accepted, as two steps may round to the same
  // row, but a step back down is not.
  for (size_t i = 1; i < bar.tops.size(); ++i) EXPECT_LE(bar.tops[i], bar.tops[i - 1]);

  // Without full-window dragging it jumps.
  ::SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0);
  bar.tops.clear();
  const uint64_t before = clock.nowMs();
  bar.ShowAutoHidden(false);
  // A jump takes no clock time and moves the window exactly once. The fixture turns full-window
  // dragging on again for the next test.
  EXPECT_EQ(clock.nowMs(), before);
  EXPECT_EQ(bar.tops.size(), 1u);
  EXPECT_EQ(windowRect(bar.GetSafeHwnd()).top, kScreenH - borders);
  bar.DestroyWindow();
}

// The bar starts at the bottom, yet the second floating command docks it at the top: the command
// does not go back to the edge the bar came from.
TEST_F(AppBarTest, FloatingTwiceReturnsToTheTop) {
  TestBar bar;
  ASSERT_TRUE(bar.make(kAllowTopBottom | kAllowFloat));
  // The floating rectangle is used as stored: left and top 100, and a width of 500 - 100 = 400.
  bar.barState().floating = RECT{100, 100, 500, 160};
  bar.barState().dockedSize[ABE_BOTTOM] = 30;
  bar.barState().dockedSize[ABE_TOP] = 30;
  bar.ApplyState(ABE_BOTTOM);
  bar.SendMessage(WM_COMMAND, ID_APPBAR_FLOATING);
  EXPECT_TRUE(bar.isFloating());
  EXPECT_TRUE(bar.GetStyle() & WS_CAPTION);
  RECT r = windowRect(bar.GetSafeHwnd());
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(width(r), 400);
  bar.SendMessage(WM_COMMAND, ID_APPBAR_FLOATING);
  EXPECT_EQ(bar.state(), static_cast<int>(ABE_TOP));
  EXPECT_FALSE(bar.GetStyle() & WS_CAPTION);
  EXPECT_TRUE(::GetWindowLong(bar.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(windowRect(bar.GetSafeHwnd()).top, 0);
  ASSERT_FALSE(bar.changes.empty());
  // The last notice must carry false, meaning the state was really taken and not just proposed.
  EXPECT_EQ(bar.changes.back(), std::make_pair(false, static_cast<int>(ABE_TOP)));
  bar.DestroyWindow();
}

TEST_F(AppBarTest, AFullScreenApplicationHidesAnAlwaysOnTopBarButNotAnAutoHiddenOne) {
  TestBar onTop, hidden;
  ASSERT_TRUE(onTop.make(kAllowTopBottom));
  ASSERT_TRUE(hidden.make(kAllowTopBottom));
  onTop.barState().dockedSize[ABE_TOP] = 30;
  onTop.barState().alwaysOnTop = 1;
  onTop.ApplyState(ABE_TOP);
  hidden.barState().dockedSize[ABE_BOTTOM] = 30;
  hidden.barState().autoHide = 1;
  // This bar never sets alwaysOnTop, yet it is expected to be topmost below: auto-hide alone
  // brings that.
  hidden.ApplyState(ABE_BOTTOM);
  auto topmost = [](CWnd& w) { return (::GetWindowLong(w.GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  EXPECT_TRUE(topmost(onTop));
  EXPECT_TRUE(topmost(hidden));
  platform::shell::setFullScreenApp(true);
  // The bars learn of the full-screen application through the message queue, so the checks have to
  // wait until it is pumped.
  platform::pumpMessages();
  EXPECT_TRUE(onTop.fullScreenAppOpen());
  EXPECT_FALSE(topmost(onTop));
  EXPECT_TRUE(topmost(hidden));
  platform::shell::setFullScreenApp(false);
  platform::pumpMessages();
  EXPECT_TRUE(topmost(onTop));
  onTop.DestroyWindow();
  hidden.DestroyWindow();
}

TEST_F(AppBarTest, HitTestDragsByTheBodyAndSizesOnlyTheInnerBorder) {
  TestBar bar;
  ASSERT_TRUE(bar.make(kAllowTopBottom | kAllowFloat));
  // The frame goes on before docking, so that there is a border to hit outside the client area.
  bar.ModifyStyle(0, WS_THICKFRAME);
  bar.barState().dockedSize[ABE_TOP] = 40;
  bar.setSizeIncrement(1, 1);
  bar.ApplyState(ABE_TOP);
  bar.ShowWindow(SW_SHOW);
  RECT client{};
  bar.GetClientRect(&client);
  POINT origin{0, 0};
  ::ClientToScreen(bar.GetSafeHwnd(), &origin);
  const RECT win = windowRect(bar.GetSafeHwnd());
  const POINT inside{origin.x + 50, origin.y + client.bottom / 2};
  // A rectangle's bottom is exclusive, so the last row of the window is bottom - 1.
  const POINT below{origin.x + 50, win.bottom - 1};
  const POINT above{origin.x + 50, win.top};
  const POINT left{win.left, origin.y + client.bottom / 2};
  // Without a frame the lower point would fall inside the client area and the border cases would
  // prove nothing.
  ASSERT_GT(win.bottom - 1, origin.y + client.bottom - 1) << "the bar has a frame";
  struct Case {
    const char* what;
    POINT at;
    LRESULT docked;
  } cases[] = {
      {"inside", inside, HTCLIENT},
      {"the inner (bottom) border", below, HTBOTTOM},
      {"the outer (top) border", above, HTCAPTION},
      {"a side border", left, HTCAPTION},
  };
  // Docked at the top, the bar can only grow downwards. Its other borders answer as a caption, so
  // pulling them drags the bar.
  for (const Case& c : cases) EXPECT_EQ(bar.HitTest(c.at), c.docked) << c.what;
  // No vertical step: no sizing at all.
  bar.setSizeIncrement(1, 0);
  EXPECT_EQ(bar.HitTest(below), HTCAPTION);
  // Floating: the default answers stand.
  bar.barState().floating = RECT{100, 100, 400, 160};
  bar.ApplyState(kStateFloating);
  const RECT f = windowRect(bar.GetSafeHwnd());
  // The left border answered as a caption while docked; floating, it sizes the window.
  EXPECT_EQ(bar.HitTest(POINT{f.left, (f.top + f.bottom) / 2}), HTLEFT);
  // The primary button held in the body drags it.
  QWidget* w = platform::clientWidget(bar.GetSafeHwnd());
  ASSERT_NE(w, nullptr);
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, 5));
  POINT body{0, 0};
  ::ClientToScreen(bar.GetSafeHwnd(), &body);
  // The same spot as the Qt press at (10, 5), turned into screen coordinates, which HitTest takes.
  body.x += 10;
  body.y += 5;
  EXPECT_EQ(bar.HitTest(body), HTCAPTION);
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(10, 5));
  platform::pumpMessages();
  EXPECT_EQ(bar.HitTest(body), HTCLIENT);
  bar.DestroyWindow();
}

// Plays the messages of a window drag by hand: enter, moving with a rectangle the bar may rewrite,
// exit. The cursor position picks the state, so it is set before each WM_MOVING.
TEST_F(AppBarTest, ADragFromTheTopIntoTheMiddleFloatsAndBackDocks) {
  TestBar bar;
  ASSERT_TRUE(bar.make(kAllowTopBottom | kAllowFloat));
  bar.barState().dockedSize[ABE_TOP] = 30;
  bar.barState().dockedSize[ABE_BOTTOM] = 30;
  bar.barState().floating = RECT{0, 0, 300, 50};
  bar.ApplyState(ABE_TOP);
  bar.SendMessage(WM_ENTERSIZEMOVE);
  ::SetCursorPos(512, 384);
  RECT proposed = windowRect(bar.GetSafeHwnd());
  bar.SendMessage(WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&proposed));
  EXPECT_EQ(bar.proposedState(), kStateFloating);
  // The stored floating width is 300, so half of it, 150, goes to the left of x 512 and gives 362.
  // The top is the cursor's own row.
  EXPECT_EQ(proposed.left, 512 - 150) << "centred on the cursor";
  EXPECT_EQ(proposed.top, 384);
  EXPECT_EQ(bar.changes.back(), std::make_pair(true, kStateFloating));
  ::SetWindowPos(bar.GetSafeHwnd(), nullptr, proposed.left, proposed.top, width(proposed), height(proposed),
                 SWP_NOZORDER);
  // Leaving the drag takes the proposed state and stores where the window now stands as the
  // floating rectangle, hence the 362 below.
  bar.SendMessage(WM_EXITSIZEMOVE);
  EXPECT_TRUE(bar.isFloating());
  EXPECT_EQ(bar.barState().floating.left, 362);
  // Dragged to the bottom: docked there at its thickness.
  bar.SendMessage(WM_ENTERSIZEMOVE);
  ::SetCursorPos(512, 766);
  proposed = windowRect(bar.GetSafeHwnd());
  bar.SendMessage(WM_MOVING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&proposed));
  EXPECT_EQ(bar.proposedState(), static_cast<int>(ABE_BOTTOM));
  EXPECT_EQ(proposed.top, kScreenH - 30);
  // This time the test does not move the window to the proposed rectangle; the exit message alone
  // docks it at 768 - 30 = 738.
  bar.SendMessage(WM_EXITSIZEMOVE);
  EXPECT_EQ(bar.state(), static_cast<int>(ABE_BOTTOM));
  EXPECT_EQ(windowRect(bar.GetSafeHwnd()).top, kScreenH - 30);
  bar.DestroyWindow();
}

}  // namespace
