// Drawing on a window outside any paint, as cross-hairs and rubber bands do.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/message.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/window.h"
#include "platform/wincore/window_image.h"

namespace {

// Draws a cross-hair and a frame on a window through GetDC, with no paint in progress, and checks
// that a second identical drawing brings back every pixel. The window is first covered with colour
// bands, then copied before, between and after the two drawings and compared. makeTestWindow
// registers its class once per process and pumps messages, so that those pending from the creation
// are handled before the bands go on.
HWND makeTestWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "GdiTestWindow";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    registered = RegisterClass(&wc) != 0;
  }
  HWND w = CreateWindow("GdiTestWindow", "drawing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 240, 160, nullptr,
                        nullptr, nullptr, nullptr);
  platform::pumpMessages();
  return w;
}

TEST(GdiWindowDC, NotXorLinesDrawnTwiceOutsideAnyPaintLeaveEveryPixel) {
  HWND w = makeTestWindow();
  ASSERT_NE(w, nullptr);
  // Something to draw over: bands of colour.
  HDC dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  for (int i = 0; i < 8; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(30 * i, 255 - 30 * i, (70 * i) & 0xFF));
    const RECT r{i * 30, 0, i * 30 + 30, 160};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ReleaseDC(w, dc);
  std::vector<COLORREF> before, after;
  SIZE size{};
  ASSERT_TRUE(platform::copyImage(w, before, size));
  ASSERT_GT(size.cx, 100);

  auto cursor = [&](int x) {
    HDC d = GetDC(w);
    SetROP2(d, R2_NOTXORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
    HGDIOBJ old = SelectObject(d, pen);
    SelectObject(d, GetStockObject(NULL_BRUSH));
    MoveToEx(d, x, 0, nullptr);
    LineTo(d, x, size.cy);
    MoveToEx(d, 0, 40, nullptr);
    LineTo(d, size.cx, 95);
    Rectangle(d, 20, 20, 120, 90);
    // A pen that is still selected cannot be deleted, so the old one goes back first.
    SelectObject(d, old);
    DeleteObject(pen);
    ReleaseDC(w, d);
  };
  cursor(77);
  ASSERT_TRUE(platform::copyImage(w, after, size));
  EXPECT_NE(after, before);
  // The copy is stored row by row, so x 77 in row 5 is at 5 * size.cx + 77.
  EXPECT_NE(platform::readPixel(w, 77, 5), before[size_t(5 * size.cx + 77)]);
  cursor(77);
  ASSERT_TRUE(platform::copyImage(w, after, size));
  EXPECT_EQ(after, before);
  DestroyWindow(w);
  platform::pumpMessages();
}

}  // namespace
