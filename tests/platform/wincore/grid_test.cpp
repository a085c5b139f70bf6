// Grids as the chart draws them, on real surfaces: a pattern brush copied
// down a one-pixel column of a window, and a monochrome strip blitted onto a
// PDF page and read back through pdftoppm.
#include <gtest/gtest.h>

#include "platform/win32/message.h"
#include "platform/wincore/printer.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"
#include "wincore_test.h"

using namespace wincoretest;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(Grids, APatternCopiedDownAColumnDotsEveryFourRowsFromTheBrushOrigin) {
  // 8 x 8, a 0 bit (black) at the left of rows 0 and 4, the rest 1 (white).
  WORD rows[8] = {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH grid = CreatePatternBrush(bits);
  RECT r{0, 0, 40, 100};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND w = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left, r.bottom - r.top, nullptr, kWhite);
  platform::pumpMessages();
  UpdateWindow(w);
  for (int origin : {0, 2}) {
    SCOPED_TRACE(origin);
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, grid);
    SetBrushOrgEx(dc, 0, origin, nullptr);
    const int x = 8 + origin * 8;  // a column where the pattern's dot column falls
    PatBlt(dc, x, 0, 1, 100, PATCOPY);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    std::string column, expected;
    for (int y = 0; y < 100; ++y) {
      column += platform::readPixel(w, x, y) == kBlack ? '#' : '.';
      expected += (y - origin) % 4 == 0 && y >= origin ? '#' : '.';
    }
    EXPECT_EQ(column, expected);
    // One pixel wide: the columns beside it are untouched.
    RECT beside{x + 1, 0, x + 2, 100};
    EXPECT_EQ(platform::countPixels(w, &beside, kBlack), 0);
  }
  const zevtest::Picture p = zevtest::saveWindowPicture(w, "grid-column");
  EXPECT_TRUE(zevtest::holds(p, RECT{8, 0, 9, 100}, kBlack, 25));
  EXPECT_TRUE(zevtest::holds(p, RECT{24, 0, 25, 100}, kBlack, 24));
  DestroyWindow(w);
  DeleteObject(grid);
  DeleteObject(bits);
}

TEST(Grids, AMonochromeStripBlittedOntoAPdfPageShowsItsDotsAt600Dpi) {
  zevtest::TempDir tmp;
  const std::string pdf = tmp.file("grid.pdf");
  platform::gdi::PrinterSetup setup;
  setup.paperWidthMm = 25.4;  // one inch: 600 x 600 pixels
  setup.paperHeightMm = 25.4;
  setup.dpi = 600;
  HDC printer = platform::gdi::createPrinterDC(platform::gdi::kPdfPrinter, setup);
  ASSERT_TRUE(printer);
  DOCINFO info{sizeof(DOCINFO), "grid", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(printer, &info), 0);
  ASSERT_GT(StartPage(printer), 0);
  // 8 x 112, a 0 bit across row 0, 16, ... 96 and 1 bits elsewhere.
  std::vector<WORD> rows(112, 0xFF);
  for (int y = 0; y <= 96; y += 16) rows[size_t(y)] = 0x00;
  HBITMAP strip = CreateBitmap(8, 112, 1, 1, rows.data());
  HDC mem = CreateCompatibleDC(printer);
  HGDIOBJ old = SelectObject(mem, strip);
  SetROP2(printer, R2_COPYPEN);
  ASSERT_TRUE(BitBlt(printer, 100, 50, 8, 112, mem, 0, 0, SRCCOPY));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(strip);
  ASSERT_GT(EndPage(printer), 0);
  ASSERT_GT(EndDoc(printer), 0);
  DeleteDC(printer);

  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 600, "grid-strip", pages));
  ASSERT_EQ(pages.size(), 1u);
  const zevtest::Picture& p = pages[0];
  ASSERT_EQ(p.width, 600);
  std::string column, expected;
  for (int y = 0; y < 112; ++y) {
    column += p.at(104, 50 + y) == kBlack ? '#' : p.at(104, 50 + y) == kWhite ? '.' : '?';
    expected += y % 16 == 0 && y <= 96 ? '#' : '.';
  }
  EXPECT_EQ(column, expected);
  EXPECT_EQ(p.count(kBlack), 7 * 8);
}

}  // namespace
