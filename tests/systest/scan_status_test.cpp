// The scan's status dialog: its four pictures come from the program's
// resources and the board shows the first of them.
#include <gtest/gtest.h>

#include "platform/wincore/gdi.h"
#include "platform/win32/message.h"
#include "platform/win32/resource.h"
#include "shell/windows/billboard.h"
#include "shell/windows/progress.h"
#include "support/pictures.h"
#include "systest/ruverudav.h"
#include "systest_env.h"

namespace {

// Loads the scan's status pictures from the program's resources, checks their size, then builds
// the real status dialog and looks at the board it paints. The dialog is made with a pointer to
// the caller's cancel flag and is released with free at the end.
class ScanStatus : public systesttest::SystemTestEnv {};

TEST_F(ScanStatus, ItsBoardShowsTheScanPicturesOfTheResources) {
  for (const char* name : systest::kStatusPictures) {
    HINSTANCE module = platform::res::findResourceHandle(RT_BITMAP, name, platform::res::HandleOwner::ClassLibrary);
    ASSERT_NE(module, nullptr) << name;
    HBITMAP bitmap = LoadBitmap(module, name);
    ASSERT_NE(bitmap, nullptr) << name;
    BITMAP info{};
    ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0) << name;
    EXPECT_EQ(info.bmWidth, 92) << name;
    EXPECT_EQ(info.bmHeight, 68) << name;
    DeleteObject(bitmap);
  }
  int16_t cancel = 1;
  RankSystemsStatus* status = systest::makeScanStatus(&cancel);
  // The flag goes in as 1, so the 0 shows that makeScanStatus clears it.
  EXPECT_EQ(cancel, 0);
  ASSERT_NE(status->billBoard(), nullptr);
  EXPECT_EQ(status->picture(), "ScanCht");
  EXPECT_NE(status->billBoard()->bitmap, nullptr);
  // Lets the waiting paint messages through, so that the board is drawn before its picture is
  // taken.
  platform::pumpMessages();
  const zevtest::Picture p = zevtest::saveWindowPicture(status->billBoard()->hwnd(), "scan_status_board");
  ASSERT_FALSE(p.empty()) << p.error;
  // The chart's paper and the glass's gold rim.
  const RECT all{0, 0, p.width, p.height};
  EXPECT_TRUE(zevtest::holds(p, all, RGB(236, 240, 248), 500));
  EXPECT_TRUE(zevtest::holds(p, all, RGB(236, 188, 64), 100));
  zevtest::saveWindowPicture(status->hwnd(), "scan_status");
  status->free();
}

}  // namespace
