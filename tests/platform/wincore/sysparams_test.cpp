// SystemParametersInfo: the work area follows the screen and the shell
// model's strips; full-window dragging is on until it is turned off.
#include "platform/wincore/sysparams.h"

#include <gtest/gtest.h>

#include "platform/win32/appbar.h"
#include "platform/wincore/screen.h"

namespace {

RECT workArea() {
  // Starts from values no expected area has, so a call that succeeds without writing the rectangle
  // cannot pass.
  RECT r{-1, -1, -1, -1};
  EXPECT_EQ(SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0), TRUE);
  return r;
}

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(SystemParameters, WorkAreaIsTheScreenLessTheReservedStrips) {
  // Strips are held in state that outlives a test, so it is cleared both here and at the end.
  platform::shell::reset();
  platform::ScopedScreenSize screen(SIZE{640, 350});
  EXPECT_TRUE(same(workArea(), RECT{0, 0, 640, 350}));

  HWND bar = platform::createMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  // A strip along the bottom from 320 to 350 takes 30 rows of the 350, which leaves a work area
  // ending at 320.
  APPBARDATA d{sizeof(APPBARDATA), bar, WM_APP, ABE_BOTTOM, {0, 320, 640, 350}, 0};
  ASSERT_EQ(SHAppBarMessage(ABM_NEW, &d), TRUE);
  ASSERT_EQ(SHAppBarMessage(ABM_SETPOS, &d), TRUE);
  EXPECT_TRUE(same(workArea(), RECT{0, 0, 640, 320}));
  {
    platform::ScopedScreenSize wider(SIZE{800, 600});
    // Only the right edge follows the wider screen, from 640 to 800. The bottom stays at 320
    // although the screen now reaches 600, because the strip's rectangle is not moved.
    EXPECT_TRUE(same(workArea(), RECT{0, 0, 800, 320})) << "the strip stays where it was reserved";
  }
  SHAppBarMessage(ABM_REMOVE, &d);
  DestroyWindow(bar);
  EXPECT_TRUE(same(workArea(), RECT{0, 0, 640, 350}));
  platform::shell::reset();
}

TEST(SystemParameters, DragFullWindowsIsOnUntilTurnedOff) {
  BOOL on = FALSE;
  ASSERT_EQ(SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &on, 0), TRUE);
  EXPECT_EQ(on, TRUE);
  // Setting passes the value in the second argument and needs no buffer, while getting writes
  // through the pointer.
  ASSERT_EQ(SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0), TRUE);
  SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
  EXPECT_EQ(on, FALSE);
  // Besides testing the way back, this leaves the setting on for tests that run later in the same
  // process.
  SystemParametersInfo(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
  SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
  EXPECT_EQ(on, TRUE);
}

TEST(SystemParameters, UnknownActionsAndMissingBuffersAreRefused) {
  struct Case {
    UINT action;
    PVOID buffer;
  } cases[] = {{SPI_GETWORKAREA, nullptr}, {SPI_GETDRAGFULLWINDOWS, nullptr}, {0x7777, nullptr}};
  for (const Case& c : cases) {
    // Cleared for each case, so an error left by the one before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(SystemParametersInfo(c.action, 0, c.buffer, 0), FALSE) << c.action;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.action;
  }
}
