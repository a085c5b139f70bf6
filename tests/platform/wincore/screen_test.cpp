// The one screen size: the device capabilities of a display context and the
// system metrics agree, and a scoped override holds for both, nested too.
#include <gtest/gtest.h>

#include "platform/wincore/gdi.h"
#include "platform/wincore/screen.h"
#include "platform/wincore/window.h"

namespace {

struct Seen {
  int horzRes, vertRes, cxScreen, cyScreen;
};

// Reads the size by both routes at one moment. The context is created anew on each call, so its
// capabilities are asked for under whichever override holds then.
Seen seen() {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_NE(dc, nullptr);
  Seen s{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetSystemMetrics(SM_CXSCREEN),
         GetSystemMetrics(SM_CYSCREEN)};
  DeleteDC(dc);
  return s;
}

}  // namespace

TEST(ScreenSize, DeviceCapsAndSystemMetricsGiveTheOneSizeAndTheOverrideWhileItHolds) {
  // Taken before any override, so the test needs no particular screen size, only one that is not
  // empty.
  const SIZE real = platform::screenSize();
  ASSERT_GT(real.cx, 0);
  ASSERT_GT(real.cy, 0);
  const Seen before = seen();
  EXPECT_EQ(before.horzRes, real.cx);
  EXPECT_EQ(before.cxScreen, real.cx);
  EXPECT_EQ(before.vertRes, real.cy);
  EXPECT_EQ(before.cyScreen, real.cy);
  {
    platform::ScopedScreenSize small(SIZE{640, 350});
    const Seen s = seen();
    EXPECT_EQ(s.horzRes, 640);
    EXPECT_EQ(s.cxScreen, 640);
    EXPECT_EQ(s.vertRes, 350);
    EXPECT_EQ(s.cyScreen, 350);
    {
      platform::ScopedScreenSize large(SIZE{1600, 1200});
      EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1200);
    }
    // Ending the inner override brings back the outer one, 350, and not the real height.
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 350);
  }
  // Once both scopes have ended, both routes must give the real size again.
  const Seen after = seen();
  EXPECT_EQ(after.vertRes, real.cy);
  EXPECT_EQ(after.cyScreen, real.cy);
  EXPECT_EQ(after.horzRes, real.cx);
}
