// The shared picture checks of tests/support/pictures.h on real windows and
// on PDF pages of the printer.
#include <gtest/gtest.h>

#include "platform/win32/message.h"
#include "platform/wincore/printer.h"
#include "support/pictures.h"
#include "support/test_env.h"
#include "wincore_test.h"

using namespace wincoretest;

namespace {

// Checks the picture helpers themselves: saved window pictures and rendered PDF pages must pass
// when the right colours are in the right places and fail when they are not. The window tests
// build plain coloured windows through the fixture, pump and update them so that they are painted,
// and then save a picture. The page tests print filled squares to a PDF, finish the document and
// render it at a lower resolution to compare pixel counts.
constexpr COLORREF kGrey = RGB(220, 220, 220);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

class Pictures : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test may have destroyed a window itself; children are not listed, as they go with their
    // parent.
    for (HWND h : windows)
      if (IsWindow(h)) DestroyWindow(h);
    platform::pumpMessages();
  }
  // The given size is the client area, which is what a saved picture shows: 200 x 120 here gives a
  // picture of 200 x 120.
  HWND topWithClient(int w, int h, COLORREF c) {
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, r.right - r.left, r.bottom - r.top, nullptr, c);
    windows.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> windows;
};

TEST_F(Pictures, AWindowWithTwoChildrenShowsEachChildsColourInsideItsRectangle) {
  HWND top = topWithClient(200, 120, kGrey);
  makeWindow(WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, top, kRed, 1);
  makeWindow(WS_CHILD | WS_VISIBLE, 100, 50, 80, 50, top, kBlue, 2);
  platform::pumpMessages();
  UpdateWindow(top);
  const zevtest::Picture p = zevtest::saveWindowPicture(top, "pictures-two-children");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_EQ(p.width, 200);
  EXPECT_EQ(p.height, 120);
  EXPECT_TRUE(zevtest::notBlank(p));
  // Right and bottom are outside the rectangle: 10 + 60 = 70, so all 2400 pixels must be red.
  EXPECT_TRUE(zevtest::holds(p, RECT{10, 10, 70, 50}, kRed, 60 * 40));
  EXPECT_TRUE(zevtest::holds(p, RECT{100, 50, 180, 100}, kBlue, 80 * 50));
  // Each colour only where its child is.
  EXPECT_FALSE(zevtest::holds(p, RECT{100, 50, 180, 100}, kRed, 1));
  EXPECT_FALSE(zevtest::holds(p, RECT{0, 0, 200, 10}, kBlue, 1));
}

TEST_F(Pictures, AnAllBackgroundPictureOrATinySpeckFailsTheCheck) {
  HWND plain = topWithClient(120, 80, kGrey);
  platform::pumpMessages();
  UpdateWindow(plain);
  const zevtest::Picture p = zevtest::saveWindowPicture(plain, "pictures-blank");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_FALSE(zevtest::notBlank(p));

  // Two colours, but a single pixel is below any floor worth the name.
  HWND speck = topWithClient(120, 80, kGrey);
  makeWindow(WS_CHILD | WS_VISIBLE, 5, 5, 1, 1, speck, kRed, 1);
  platform::pumpMessages();
  UpdateWindow(speck);
  const zevtest::Picture q = zevtest::saveWindowPicture(speck, "pictures-speck");
  // One pixel in 120 * 80 = 9600 is about 0.0001, below the floor of 0.01; with a floor of 0 the
  // second colour is enough.
  EXPECT_FALSE(zevtest::notBlank(q, 0.01));
  EXPECT_TRUE(zevtest::notBlank(q, 0.0));
}

TEST(PicturePages, ATwoPagePdfRendersAsTwoCheckedPages) {
  zevtest::TempDir tmp;
  const std::string pdf = tmp.file("two.pdf");
  platform::gdi::PrinterSetup setup;
  setup.paperWidthMm = 50.8;  // 2 x 2 inches
  setup.paperHeightMm = 50.8;
  setup.dpi = 600;
  HDC dc = platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, setup);
  ASSERT_TRUE(dc);
  DOCINFO info{sizeof(DOCINFO), "two pages", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  const COLORREF colours[2] = {kRed, kBlue};
  for (COLORREF c : colours) {
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, 600, 600};  // the upper left inch
    FillRect(dc, &r, b);
    DeleteObject(b);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 50, "pictures-two-pages", pages));
  ASSERT_EQ(pages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The page is 2 inches wide, so 50 dpi gives 100 pixels, and the filled inch ends at pixel 50.
    EXPECT_EQ(pages[i].width, 100);
    EXPECT_TRUE(zevtest::notBlank(pages[i]));
    // The inch at 50 dpi, less a pixel at the edges.
    EXPECT_TRUE(zevtest::holds(pages[i], RECT{1, 1, 49, 49}, colours[i], 48 * 48));
    // The other page's colour: for page 0 this is blue, so pages in the wrong order or merged
    // would show.
    EXPECT_EQ(pages[i].count(colours[1 - i]), 0);
    EXPECT_TRUE(zevtest::holds(pages[i], RECT{55, 55, 100, 100}, RGB(255, 255, 255), 45 * 45));
  }
}

TEST(PicturePages, AMissingPdfFailsWithItsPath) {
  std::vector<zevtest::Picture> pages;
  const auto r = zevtest::renderPdf("/nonexistent/x.pdf", 50, "pictures-missing", pages);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("/nonexistent/x.pdf"), std::string::npos);
  EXPECT_TRUE(pages.empty());
}

}  // namespace
