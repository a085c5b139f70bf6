// Qt input arrives as posted window messages with client coordinates.
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/win32/message.h"
#include "platform/wincore/window_qt.h"
#include "wincore_test.h"

using namespace wincoretest;

namespace {

// Feeds mouse and key events into the Qt window of a top-level window and checks which window
// messages come out, for which window and with which coordinates. Each test starts with a 300 x
// 200 client area holding one bordered child, and with an empty journal. QTest puts in the events,
// pumpMessages delivers what was posted, and the journal then shows what each window procedure
// received. Tests clear the journal between steps, since it keeps everything from both windows.
// Destroying the top window in TearDown takes the child with it.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    RECT r{0, 0, 300, 200};
    // Turns the wanted client size into the outer size, so that points up to (299, 199) are client
    // points.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    top = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, r.right - r.left, r.bottom - r.top, nullptr,
                     RGB(255, 255, 255));
    child = makeWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, 40, 30, 100, 80, top, RGB(0, 0, 255), 5);
    ASSERT_TRUE(top && child);
    platform::pumpMessages();
    window = platform::frameWidget(top)->windowHandle();
    ASSERT_TRUE(window);
    // Creation and first painting have filled the journal; the tests want only what their input
    // causes.
    journal().clear();
  }
  void TearDown() override {
    DestroyWindow(top);
    platform::pumpMessages();
  }
  // Input messages, without the moves unless asked for.
  std::vector<Received> input(HWND h, bool moves = false) {
    std::vector<Received> out;
    for (const Received& r : journal().all)
      if (r.hwnd == h && ((r.msg >= WM_MOUSEFIRST && r.msg <= WM_MOUSELAST) || (r.msg >= WM_KEYFIRST && r.msg <= WM_KEYLAST)) &&
          (moves || r.msg != WM_MOUSEMOVE))
        out.push_back(r);
    return out;
  }
  HWND top = nullptr;
  HWND child = nullptr;
  QWindow* window = nullptr;
};

TEST_F(Input, AClickBecomesButtonMessagesOfTheWindowUnderItInItsClientCoordinates) {
  // The Qt window is the client area where the window core says it is.
  RECT wr;
  GetWindowRect(top, &wr);
  EXPECT_EQ(wr.left, 50);
  EXPECT_EQ(wr.top, 60);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  // The frame starts at (50, 60), but the Qt widget covers the client area alone, so its corner is
  // the client origin on the screen.
  EXPECT_EQ(platform::frameWidget(top)->geometry().topLeft(), QPoint(origin.x, origin.y));

  // The child's client area starts inside its one-pixel border.
  const QPoint at(40 + 1 + 10, 30 + 1 + 5);
  QTest::mousePress(window, Qt::LeftButton, Qt::ControlModifier, at);
  QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, at);
  platform::pumpMessages();
  const auto got = input(child);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, WM_LBUTTONDOWN);
  // The key state on a press includes the button itself; on the release below it is already up and
  // only Ctrl remains.
  EXPECT_EQ(got[0].wParam, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 5);
  EXPECT_EQ(got[1].msg, WM_LBUTTONUP);
  EXPECT_EQ(got[1].wParam, MK_CONTROL);
  EXPECT_TRUE(input(top).empty());

  // Outside the child the parent gets it; a disabled child passes it on.
  journal().clear();
  QTest::mouseClick(window, Qt::RightButton, {}, QPoint(200, 150));
  EnableWindow(child, FALSE);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  platform::pumpMessages();
  const auto parentGot = input(top);
  // Two clicks with a press and a release each: the right one beside the child, the left one over
  // the disabled child.
  ASSERT_EQ(parentGot.size(), 4u);
  EXPECT_EQ(parentGot[0].msg, WM_RBUTTONDOWN);
  EXPECT_EQ(GET_X_LPARAM(parentGot[0].lParam), 200);
  EXPECT_EQ(GET_Y_LPARAM(parentGot[0].lParam), 150);
  EXPECT_EQ(parentGot[1].msg, WM_RBUTTONUP);
  EXPECT_EQ(parentGot[2].msg, WM_LBUTTONDOWN);
  // The parent gets its own coordinates, x = 51, not the child's 10.
  EXPECT_EQ(GET_X_LPARAM(parentGot[2].lParam), at.x());
  EXPECT_TRUE(input(child).empty());
}

TEST_F(Input, DoubleClicksCaptureAndKeysFollowTheWindowState) {
  const QPoint at(60, 50);
  QTest::mouseDClick(window, Qt::LeftButton, {}, at);
  platform::pumpMessages();
  std::vector<UINT> msgs;
  for (const Received& r : input(child)) msgs.push_back(r.msg);
  // The class asks for double clicks.
  EXPECT_EQ(msgs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // While captured, the mouse over the parent goes to the child, in the
  // child's coordinates.
  journal().clear();
  SetCapture(child);
  EXPECT_EQ(GetCapture(), child);
  QTest::mouseMove(window, QPoint(250, 180));
  platform::pumpMessages();
  // Released only after the pump, so the move is handled while the capture still stands.
  ReleaseCapture();
  auto moves = input(child, true);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().msg, WM_MOUSEMOVE);
  // The child's client area begins at (41, 31), which gives (209, 149), outside its own 100 x 80.
  EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), 250 - 41);
  EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), 180 - 31);

  // Keys go to the focus, with a character after the key.
  journal().clear();
  EXPECT_EQ(SetFocus(child), top);
  EXPECT_EQ(GetFocus(), child);
  // No pump is needed here: SetFocus sends both messages before it returns.
  EXPECT_EQ(journal().messages(top, {WM_KILLFOCUS}), (std::vector<UINT>{WM_KILLFOCUS}));
  EXPECT_EQ(journal().messages(child, {WM_SETFOCUS}), (std::vector<UINT>{WM_SETFOCUS}));
  journal().clear();
  QTest::keyClick(window, 'A', Qt::ShiftModifier);
  QTest::keyClick(window, Qt::Key_Return);
  platform::pumpMessages();
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const Received& r : input(child)) keys.push_back({r.msg, r.wParam});
  const std::vector<std::pair<UINT, WPARAM>> want{
      {WM_KEYDOWN, VK_SHIFT},  {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'},         {WM_KEYUP, 'A'}, {WM_KEYUP, VK_SHIFT},
      {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'},   {WM_KEYUP, VK_RETURN}};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  EXPECT_TRUE(input(top).empty());
}

TEST_F(Input, APressInAChildTellsItsParentFirstWithTheParentsPoint) {
  const QPoint at(40 + 1 + 10, 30 + 1 + 5);
  QTest::mouseClick(window, Qt::RightButton, {}, at);
  platform::pumpMessages();
  std::vector<Received> notes;
  for (const Received& r : journal().all)
    if (r.hwnd == top && r.msg == WM_PARENTNOTIFY) notes.push_back(r);
  ASSERT_EQ(notes.size(), 1u) << "one note, for the press only";
  EXPECT_EQ(LOWORD(notes[0].wParam), WM_RBUTTONDOWN);
  // The note carries (51, 36) in the parent's client area, while the child's own message has (10,
  // 5).
  EXPECT_EQ(GET_X_LPARAM(notes[0].lParam), at.x());
  EXPECT_EQ(GET_Y_LPARAM(notes[0].lParam), at.y());
  const auto got = input(child);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg, WM_RBUTTONDOWN);

  // A child that asks for no notes sends none.
  journal().clear();
  // Adds the bit to the styles already set; writing it alone would drop the others.
  SetWindowLong(child, GWL_EXSTYLE, GetWindowLong(child, GWL_EXSTYLE) | WS_EX_NOPARENTNOTIFY);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  platform::pumpMessages();
  for (const Received& r : journal().all) EXPECT_FALSE(r.hwnd == top && r.msg == WM_PARENTNOTIFY);
}

}  // namespace
