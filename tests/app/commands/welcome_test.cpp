// The splash picture, the welcome dialog and the About box: what they show
// (with and without a branding module) and what the welcome dialog leaves
// in the start-up action.
#include <gtest/gtest.h>

#include <string>

#include "shell/program_settings.h"
#include "app/welcome.h"
#include "commands_env.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "platform/wincore/window_image.h"

namespace {

using cmdtest::CommandsTest;
using platform::DialogSession;

// Start-up action, open workspaces and the splash switch are kept outside the dialogs, so the
// fixture resets them around each test; tests of a private label call brand() first.
class WelcomeTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    appSettingsArchive.startupAction = 0;
    appSettingsArchive.openWorkspaces.freeContents();
  }
  void TearDown() override {
    appSettingsArchive.openWorkspaces.freeContents();
    // The first splash test expects OpenSplash to show nothing until it is switched on, so no test
    // may leave the switch on.
    SetSplashEnabled(FALSE);
    CommandsTest::TearDown();
  }
  // The module has to be in place before LoadPrivateLabelStrings, after which g_brandingModule is
  // expected to be set. A failing ASSERT here leaves only brand(), and the calling test goes on.
  void brand() {
    install(ZEV_TEST_BRANDING, "libTolvenar.so");
    LoadPrivateLabelStrings();
    ASSERT_NE(g_brandingModule, nullptr);
  }
};

TEST_F(WelcomeTest, TheSplashShowsItsPictureCentredAndGoesAfter750Milliseconds) {
  platform::ManualClock clock;
  // The clock has to be replaced before the splash opens, so that its 750 milliseconds pass by
  // advance() and not in real time.
  platform::ScopedClock scope(clock);
  OpenSplash(nullptr);
  EXPECT_EQ(CSplashWnd::current(), nullptr);  // not switched on
  SetSplashEnabled(TRUE);
  OpenSplash(nullptr);
  CSplashWnd* splash = CSplashWnd::current();
  ASSERT_NE(splash, nullptr);
  OpenSplash(nullptr);  // one at a time
  EXPECT_EQ(CSplashWnd::current(), splash);
  // Copied because the splash pointer must not be used once the window has closed; the handle can
  // still be given to IsWindow.
  const HWND hwnd = splash->m_hWnd;
  EXPECT_EQ(splash->picture().Extent(), CSize(400, 240));
  // A palette picture: its colour table came along.
  EXPECT_FALSE(splash->picture().Palette().empty());
  RECT r;
  ::GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 240);
  // The centres are compared, with one pixel allowed for halves lost in integer division.
  EXPECT_LE(std::abs((r.left + r.right) / 2 - ::GetSystemMetrics(SM_CXSCREEN) / 2), 1);
  EXPECT_LE(std::abs((r.top + r.bottom) / 2 - ::GetSystemMetrics(SM_CYSCREEN) / 2), 1);
  // The gold frame at the corner, the white of the name inside.
  EXPECT_EQ(platform::readPixel(hwnd, 0, 0), RGB(236, 188, 64));
  EXPECT_EQ(platform::readPixel(hwnd, 399, 239), RGB(236, 188, 64));
  const std::string png = artifact("splash.png");
  ASSERT_TRUE(platform::saveWindowPng(hwnd, png));
  EXPECT_TRUE(cmdtest::notBlank(png));

  // Stopping one millisecond short pins the limit from both sides: still open at 749, gone at 750.
  clock.advance(749);
  EXPECT_TRUE(::IsWindow(hwnd));
  clock.advance(1);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(CSplashWnd::current(), nullptr);
}

TEST_F(WelcomeTest, TheSplashTakesTheBrandingModulesPicture) {
  brand();
  platform::ManualClock clock;
  platform::ScopedClock scope(clock);
  SetSplashEnabled(TRUE);
  OpenSplash(nullptr);
  CSplashWnd* splash = CSplashWnd::current();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->picture().Extent(), CSize(120, 80));
  // One point near each end of the picture, 120 pixels wide: red on the left and blue on the right
  // show that it is neither cut off nor mirrored.
  EXPECT_EQ(platform::readPixel(splash->m_hWnd, 10, 40), RGB(200, 0, 0));
  EXPECT_EQ(platform::readPixel(splash->m_hWnd, 110, 40), RGB(0, 0, 200));
  clock.advance(750);
  EXPECT_EQ(CSplashWnd::current(), nullptr);
}

TEST_F(WelcomeTest, APictureDrawsWholeOrInPartsStretchedOrNot) {
  CDib dib;
  // A failed load must leave an empty picture of size 0 by 0, and the same object can then load
  // another.
  EXPECT_FALSE(dib.LoadResourceBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(9999)));
  EXPECT_EQ(dib.Extent(), CSize(0, 0));
  ASSERT_TRUE(dib.LoadResourceBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(app::kIdbSplash)));
  CWnd canvas;
  ASSERT_TRUE(canvas.CreateEx(0, AfxRegisterWndClass(0), "canvas", WS_POPUP | WS_VISIBLE, 0, 0, 400, 240, nullptr,
                              nullptr));
  for (BOOL video : {TRUE, FALSE}) {
    CClientDC dc(&canvas);
    // Each pass starts on a fresh background; otherwise the second could succeed on pixels left by
    // the first. The colour also shows where Paint did not draw.
    dc.FillSolidRect(0, 0, 400, 240, RGB(1, 2, 3));
    // The bottom-right corner of the picture, stretched to twice its size.
    const RECT src{380, 220, 400, 240};
    // The source is 20 by 20 pixels, so everything doubles: target (39, 39) comes from the corner
    // (399, 239) and (8, 1) from (384, 220). The point (45, 45) lies outside and must keep the
    // background.
    const RECT dest{0, 0, 40, 40};
    EXPECT_TRUE(dib.Paint(dc, &dest, &src, video));
    EXPECT_EQ(platform::readPixel(canvas.m_hWnd, 39, 39), RGB(236, 188, 64)) << video;  // the frame
    EXPECT_EQ(platform::readPixel(canvas.m_hWnd, 8, 1), RGB(255, 255, 255)) << video;   // the "T" of "BREVANT"
    EXPECT_EQ(platform::readPixel(canvas.m_hWnd, 45, 45), RGB(1, 2, 3)) << video;
    // Whole, at the origin.
    EXPECT_TRUE(dib.Paint(dc, nullptr, nullptr, video));
    EXPECT_EQ(platform::readPixel(canvas.m_hWnd, 0, 0), RGB(236, 188, 64)) << video;
  }
  canvas.DestroyWindow();
}

TEST_F(WelcomeTest, TheCheckBoxesBecomeTheStartupActionAndTheButtonsTheResult) {
  struct Case {
    int32_t action;         // before
    bool dontShowChecked;   // as it opens
    std::vector<int> clicks;
    int button;
    int32_t stored;
    int result;
  };
  // The boxes alone decide the stored action: 5190 clear gives 0, 5190 alone gives 4 and both give
  // 2. The button decides only the result. An action other than 0 opens with 5190 checked; 3 left
  // untouched is stored as 2, so it opens with both.
  const Case cases[] = {
      {-1, true, {}, IDCANCEL, 4, 0},
      {0, false, {5190}, IDCANCEL, 4, 0},
      {0, false, {5190, 5191}, IDCANCEL, 2, 0},
      {4, true, {5191}, 8019, 2, 1},
      {0, false, {5190, 5191, 5190}, 8019, 0, 1},  // unchecking the first clears the second
      {3, true, {}, 5215, 2, 5},
      {0, false, {}, 5215, 0, 5},
  };
  for (const Case& c : cases) {
    appSettingsArchive.startupAction = c.action;
    ZEV_WelcomeDlg dlg;
    onDialog = [&](DialogSession& s) {
      EXPECT_EQ(s.caption(), "Welcome !");
      EXPECT_EQ(s.checked(5190) == BST_CHECKED, c.dontShowChecked) << c.action;
      EXPECT_EQ(s.enabled(5191), c.dontShowChecked) << c.action;
      for (int id : c.clicks) EXPECT_TRUE(s.click(id)) << id;
      // Only the case that ends by unchecking 5190 gets here; the one that ends by checking it is
      // kept out by the second condition. If 5191 stayed checked, a hidden choice would remain
      // behind a disabled box.
      if (!c.clicks.empty() && c.clicks.back() == 5190 && s.checked(5190) != BST_CHECKED) {
        EXPECT_FALSE(s.enabled(5191));
        EXPECT_EQ(s.checked(5191), static_cast<UINT>(BST_UNCHECKED));
      }
      EXPECT_TRUE(s.click(c.button));
      return s.answer();
    };
    EXPECT_EQ(dlg.DoModal(), c.result) << c.action << " " << c.button;
    EXPECT_EQ(appSettingsArchive.startupAction, c.stored) << c.action << " " << c.button;
  }
}

TEST_F(WelcomeTest, LastSessionNeedsTheWorkspacesOfTheLastCloseAndTheIntroductionKeepsTheDialogOpen) {
  ZEV_WelcomeDlg first;
  onDialog = [&](DialogSession& s) {
    EXPECT_FALSE(s.enabled(8022));
    // SetUp emptied the workspaces, so the button is disabled; a click on it must report failure
    // and leave the dialog open.
    EXPECT_FALSE(s.click(8022));
    EXPECT_FALSE(s.ended());
    s.click(IDCANCEL);
    return s.answer();
  };
  EXPECT_EQ(first.DoModal(), 0);

  // One name is enough to enable the button. The test does not delete the string itself; TearDown
  // calls freeContents on the list.
  appSettingsArchive.openWorkspaces.add(new VString("WorkSpace1.ZWS"));
  // Help requests are counted from here, so earlier ones do not matter.
  const size_t helpBefore = notifier->helpRequests().size();
  ZEV_WelcomeDlg second;
  onDialog = [&](DialogSession& s) {
    EXPECT_TRUE(s.enabled(8022));
    EXPECT_TRUE(s.click(5128));
    EXPECT_FALSE(s.ended());
    // The button took the focus and the default look, and kept its icon.
    EXPECT_TRUE(::GetWindowLong(s.item(5128), GWL_STYLE) & BS_ICON);
    RECT rc;
    ::GetClientRect(s.item(5128), &rc);
    ::UpdateWindow(s.item(5128));
    // The point lies eight pixels left of the centre, on the icon. The button is updated first, so
    // that a pending repaint cannot leave the old look to be read.
    EXPECT_EQ(platform::readPixel(s.item(5128), rc.right / 2 - 8, rc.bottom / 2), RGB(40, 96, 200));
    EXPECT_TRUE(s.savePng(artifact("welcome.png")));
    s.click(8022);
    return s.answer();
  };
  EXPECT_EQ(second.DoModal(), 2);
  ASSERT_EQ(notifier->helpRequests().size(), helpBefore + 1);
  const auto& help = notifier->helpRequests().back();
  EXPECT_EQ(help.file, programDir + "/help/INTRO1.HLP");
  EXPECT_EQ(help.command, 3u);  // the contents
  EXPECT_TRUE(cmdtest::notBlank(artifact("welcome.png")));
}

TEST_F(WelcomeTest, TheWelcomePictureComesFromTheBrandingModuleWhenItHasOne) {
  // The plain run has to come first, because brand() loads the module and nothing in this test
  // takes it away again.
  for (bool branded : {false, true}) {
    if (branded) brand();
    ZEV_WelcomeDlg dlg;
    onDialog = [&](DialogSession& s) {
      // The bitmap belongs to the control's display, so it is only measured here and not deleted.
      const HBITMAP shown = reinterpret_cast<HBITMAP>(::SendMessage(s.item(5173), STM_GETIMAGE, IMAGE_BITMAP, 0));
      BITMAP bm{};
      EXPECT_TRUE(::GetObject(shown, sizeof bm, &bm));
      EXPECT_EQ(bm.bmWidth, branded ? 60 : 112);
      EXPECT_EQ(bm.bmHeight, branded ? 90 : 176);
      // Every button carries its icon.
      for (int id : {8019, 5215, 8022, 5128, IDCANCEL})
        EXPECT_NE(::SendMessage(s.item(id), BM_GETIMAGE, IMAGE_ICON, 0), 0) << id;
      s.click(IDCANCEL);
      return s.answer();
    };
    dlg.DoModal();
  }
}

TEST_F(WelcomeTest, TheAboutBoxNamesTheProductItsVersionAndTheMaker) {
  CAboutDlg about;
  onDialog = [&](DialogSession& s) {
    EXPECT_EQ(s.caption(), "About Brevant");
    EXPECT_EQ(s.text(101), "ZEV");
    EXPECT_EQ(s.text(104), "Version: 7.0.09");
    EXPECT_EQ(s.text(209), "support@brevant.com");
    EXPECT_EQ(s.text(211), "https://www.brevant.com/");
    EXPECT_TRUE(s.savePng(artifact("about.png")));
    ::SendMessage(s.item(211), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessage(s.item(211), WM_LBUTTONUP, 0, 0);
    // The link acts on a press and a release of the mouse button, and following it must not close
    // the box.
    EXPECT_FALSE(s.ended());
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(about.DoModal(), IDOK);
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.brevant.com/"});
  EXPECT_TRUE(cmdtest::notBlank(artifact("about.png")));
}

TEST_F(WelcomeTest, APrivateLabelAboutBoxCarriesTheLabelsNamesAndIcon) {
  brand();
  CAboutDlg about;
  onDialog = [&](DialogSession& s) {
    EXPECT_EQ(s.caption(), "About Charter Pro");
    // The maker's mail and web lines do not exist in this box at all, which is more than being
    // hidden; the version line stays the same.
    EXPECT_EQ(s.item(209), nullptr);
    EXPECT_EQ(s.item(211), nullptr);
    EXPECT_EQ(s.text(104), "Version: 7.0.09");
    EXPECT_NE(::SendMessage(s.item(5177), STM_GETICON, 0, 0), 0);
    EXPECT_TRUE(s.savePng(artifact("about_private_label.png")));
    s.click(IDOK);
    return s.answer();
  };
  EXPECT_EQ(about.DoModal(), IDOK);
  EXPECT_TRUE(cmdtest::notBlank(artifact("about_private_label.png")));
}

}  // namespace
