// Without an X display the shell model stands alone on a virtual screen of
// the window core's screen size, and bars dock on it all the same.
#include "platform/wincore/desktop.h"

#include <gtest/gtest.h>

#include "platform/win32/appbar.h"
#include "platform/wincore/screen.h"

TEST(Desktop, OffscreenRunsTheModelAloneOnTheScreenSize) {
  platform::shell::reset();
  ASSERT_EQ(platform::shell::startDesktop(), platform::shell::Desktop::Model);
  EXPECT_EQ(platform::shell::startDesktop(), platform::shell::Desktop::Model) << "chosen once";
  platform::ScopedScreenSize size(SIZE{900, 500});
  const RECT s = platform::shell::screen();
  EXPECT_TRUE(s.left == 0 && s.top == 0 && s.right == 900 && s.bottom == 500);

  HWND bar = platform::createMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  APPBARDATA d{sizeof(APPBARDATA), bar, WM_APP, ABE_TOP, {0, 0, 900, 500}, 0};
  ASSERT_EQ(SHAppBarMessage(ABM_NEW, &d), TRUE);
  SHAppBarMessage(ABM_QUERYPOS, &d);
  d.rc.bottom = d.rc.top + 22;
  SHAppBarMessage(ABM_SETPOS, &d);
  const RECT work = platform::shell::workArea();
  EXPECT_TRUE(work.top == 22 && work.bottom == 500 && work.right == 900);
  SHAppBarMessage(ABM_REMOVE, &d);
  DestroyWindow(bar);
  platform::shell::reset();
}
