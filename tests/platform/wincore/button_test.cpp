// Picture buttons (BS_BITMAP, BS_ICON) enabled and disabled: a disabled
// picture is embossed in the button's colours, and a picture button without
// its picture shows its text, grey when disabled.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/win32/message.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/window_image.h"
#include "support/test_env.h"
#include "wincore_test.h"

using namespace wincoretest;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kW = 48, kH = 40, kPic = 16;

COLORREF sys(int index) { return static_cast<COLORREF>(GetSysColor(index)); }

// White paper with a black 6 x 6 square at (2, 2) and a red 4 x 4 one at (10, 10).
HBITMAP makePicture() {
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, kPic, kPic);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bmp));
  fill(mem, RECT{0, 0, kPic, kPic}, RGB(255, 255, 255));
  fill(mem, RECT{2, 2, 8, 8}, kBlack);
  fill(mem, RECT{10, 10, 14, 14}, kRed);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return bmp;
}

class PictureButton : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150, nullptr, RGB(0, 128, 0));
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    platform::pumpMessages();
  }
  HWND make(DWORD style, const char* text) {
    HWND b = CreateWindowEx(0, "Button", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | style, 10, 10, kW, kH, parent_,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
    EXPECT_NE(b, nullptr);
    return b;
  }
  static void show(HWND b, bool enabled) {
    EnableWindow(b, enabled ? TRUE : FALSE);
    InvalidateRect(b, nullptr, TRUE);
    UpdateWindow(b);
  }
  // The colours of the picture's place, centred in the button.
  static std::multiset<COLORREF> pictureArea(HWND b, int size) {
    std::multiset<COLORREF> out;
    const int x0 = (kW - size) / 2, y0 = (kH - size) / 2;
    for (int y = y0; y < y0 + size + 1; ++y)
      for (int x = x0; x < x0 + size + 1; ++x) out.insert(platform::readPixel(b, x, y));
    return out;
  }
  HWND parent_ = nullptr;
};

TEST_F(PictureButton, ADisabledBitmapIsEmbossedInTheButtonColours) {
  HWND b = make(BS_BITMAP, "Go");
  HBITMAP pic = makePicture();
  SendMessage(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(pic));
  show(b, true);
  auto area = pictureArea(b, kPic);
  EXPECT_EQ(area.count(kBlack), 36u);
  EXPECT_EQ(area.count(kRed), 16u);

  show(b, false);
  area = pictureArea(b, kPic);
  EXPECT_EQ(area.count(kBlack), 0u);
  EXPECT_EQ(area.count(kRed), 0u);
  // The ink in shadow; its highlight shows one pixel right and down where no
  // ink covers it; the paper is the button face.
  EXPECT_EQ(area.count(sys(COLOR_3DSHADOW)), 36u + 16u);
  EXPECT_EQ(area.count(sys(COLOR_3DHILIGHT)), 11u + 7u);
  const int x0 = (kW - kPic) / 2, y0 = (kH - kPic) / 2;
  EXPECT_EQ(platform::readPixel(b, x0 + 2, y0 + 2), sys(COLOR_3DSHADOW));
  EXPECT_EQ(platform::readPixel(b, x0 + 8, y0 + 8), sys(COLOR_3DHILIGHT));
  EXPECT_EQ(platform::readPixel(b, x0, y0), sys(COLOR_3DFACE));
  EXPECT_TRUE(platform::saveWindowPng(b, zevtest::artifactDir() + "/wincore-disabled-bitmap-button.png"));

  // Enabled again, the picture comes back as it is.
  show(b, true);
  EXPECT_EQ(pictureArea(b, kPic).count(kBlack), 36u);
  DestroyWindow(b);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pic));
}

TEST_F(PictureButton, ADisabledIconKeepsOnlyItsShapeAndATextButtonWithoutPictureGreysItsText) {
  HICON icon = LoadIcon(nullptr, IDI_EXCLAMATION);
  ASSERT_NE(icon, nullptr);
  const SIZE size = platform::iconSize(icon);
  ASSERT_GT(size.cx, 0);
  ASSERT_LE(size.cx, kH);
  HWND withIcon = make(BS_ICON, "Warn");
  SendMessage(withIcon, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  // Without a picture set the text stands in for it.
  HWND bare = make(BS_BITMAP, "Go");
  const std::set<COLORREF> frame = {sys(COLOR_3DFACE), sys(COLOR_3DSHADOW), sys(COLOR_3DHILIGHT)};
  auto others = [&](const std::multiset<COLORREF>& area) {
    size_t n = 0;
    for (COLORREF c : area) n += frame.count(c) ? 0 : 1;
    return n;
  };

  show(withIcon, true);
  show(bare, true);
  EXPECT_GT(others(pictureArea(withIcon, static_cast<int>(size.cx))), 0u);
  // Inside the button's edges (whose outer ring is dark).
  const RECT inside{3, 3, kW - 3, kH - 3};
  auto count = [&](COLORREF c) { return platform::countPixels(bare, &inside, c); };
  EXPECT_GT(count(sys(COLOR_BTNTEXT)), 0);

  show(withIcon, false);
  show(bare, false);
  const auto area = pictureArea(withIcon, static_cast<int>(size.cx));
  EXPECT_EQ(others(area), 0u);
  EXPECT_GT(area.count(sys(COLOR_3DSHADOW)), 0u);
  EXPECT_EQ(count(sys(COLOR_BTNTEXT)), 0);
  EXPECT_GT(count(sys(COLOR_GRAYTEXT)), 0);
}

}  // namespace
