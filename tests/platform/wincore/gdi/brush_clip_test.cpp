// Brushes laid out from the brush origin, and clipping to regions.
#include <gtest/gtest.h>

#include "canvas.h"
#include "platform/win32/resource.h"

using gditest::Canvas;
using gditest::obj;
using gditest::Selected;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// Grid, paper and white all differ, so counting one colour can't pick up pixels of another.
constexpr COLORREF kGrid = 0x00C08040;
constexpr COLORREF kPaper = 0x00E0F0F0;

// An 8 x 8 monochrome bitmap with one 0 bit at (0, 0) and a 0 bit at (2, 5).
HBITMAP dotBitmap() {
  // Each 8-pixel row is padded to 16 bits, so row y starts at byte 2 * y and its second byte is
  // padding.
  uint8_t rows[16];
  for (int y = 0; y < 8; ++y) {
    rows[2 * y] = 0xFF;
    rows[2 * y + 1] = 0;
  }
  rows[0] = 0x7F;
  // Byte 10 starts row 5, and 0xDF is 11011111 in binary, which clears the bit of x = 2.
  rows[10] = 0xDF;
  return CreateBitmap(8, 8, 1, 1, rows);
}

TEST(GdiBrushes, MonochromePatternTakesTextAndBackgroundColoursFromTheOrigin) {
  Canvas c(24, 24);
  HBITMAP bmp = dotBitmap();
  HBRUSH brush = CreatePatternBrush(bmp);
  SetTextColor(c.dc(), kGrid);
  SetBkColor(c.dc(), kPaper);
  SetBrushOrgEx(c.dc(), 3, 2, nullptr);
  const RECT all{0, 0, 24, 24};
  FillRect(c.dc(), &all, brush);
  // The 24 x 24 area holds 3 x 3 tiles wherever the origin lies, with two dots in each.
  EXPECT_EQ(c.count(kGrid), 2 * 9);
  EXPECT_EQ(c.count(kPaper), 24 * 24 - 18);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // Adding 8 keeps the left side of % from going negative: x = 0 gives (0 - 3 + 8) % 8 = 5,
      // where -3 % 8 would be -3. The pixel (3, 2) maps to pattern pixel (0, 0), a dot.
      const int px = (x - 3 + 8) % 8, py = (y - 2 + 8) % 8;
      const bool dot = (px == 0 && py == 0) || (px == 2 && py == 5);
      ASSERT_EQ(c.at(x, y), dot ? kGrid : kPaper) << x << "," << y;
    }
  // A one-pixel column painted with PATCOPY picks the pattern's column.
  c.fill(kWhite);
  SetBrushOrgEx(c.dc(), 0, 0, nullptr);
  // PatBlt paints with the selected brush, whereas FillRect above was handed one.
  SelectObject(c.dc(), brush);
  PatBlt(c.dc(), 10, 0, 1, 24, PATCOPY);
  EXPECT_EQ(c.count(kGrid), 3);  // column 10 is pattern column 2: rows 5, 13 and 21
  EXPECT_EQ(c.at(10, 13), kGrid);
  PatBlt(c.dc(), 8, 0, 1, 24, PATCOPY);
  // Column 8 is pattern column 0, with dots in rows 0, 8 and 16. These three add to the three
  // already in column 10.
  EXPECT_EQ(c.count(kGrid), 6);
  EXPECT_EQ(c.at(8, 0), kGrid);
  EXPECT_EQ(c.at(8, 8), kGrid);
  SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  DeleteObject(bmp);
}

TEST(GdiBrushes, HatchesFillTheirLinesAndGapsByBackgroundMode) {
  struct Case {
    int hatch;
    // Hatches repeat every 8 pixels, so the block holds four tiles. A cross sets 8 + 8 - 1 = 15
    // pixels per tile, 60 in all. Two diagonals share two pixels per tile, giving 14 and 56.
    int lines;  // hatch pixels in a 16 x 16 block
  };
  const Case cases[] = {{HS_HORIZONTAL, 32}, {HS_VERTICAL, 32}, {HS_FDIAGONAL, 32},
                        {HS_BDIAGONAL, 32},  {HS_CROSS, 60},    {HS_DIAGCROSS, 56}};
  for (const Case& k : cases) {
    // Grey is neither the hatch colour nor the later background colour, so untouched gaps can be
    // counted.
    Canvas c(16, 16, 0x00808080);
    HBRUSH b = CreateHatchBrush(k.hatch, 0x000000FF);
    const RECT r{0, 0, 16, 16};
    SetBkMode(c.dc(), TRANSPARENT);
    FillRect(c.dc(), &r, b);
    EXPECT_EQ(c.count(0x000000FF), k.lines) << k.hatch;
    EXPECT_EQ(c.count(0x00808080), 256 - k.lines) << k.hatch;
    // The second fill puts the lines on the same pixels and now paints the gaps as well.
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), kWhite);
    FillRect(c.dc(), &r, b);
    EXPECT_EQ(c.count(kWhite), 256 - k.lines) << k.hatch;
    DeleteObject(b);
  }
}

TEST(GdiBrushes, ColourPatternTilesAsIs) {
  const uint32_t px[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // 2 x 2, 32-bit rows
  HBITMAP bmp = CreateBitmap(2, 2, 1, 32, px);
  HBRUSH brush = CreatePatternBrush(bmp);
  DeleteObject(bmp);  // the brush keeps its own copy
  Canvas c(5, 3);
  const RECT r{0, 0, 5, 3};
  FillRect(c.dc(), &r, brush);
  EXPECT_EQ(c.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.at(1, 0), RGB(0, 255, 0));
  EXPECT_EQ(c.at(0, 1), RGB(0, 0, 255));
  // The 2 x 2 pattern repeats, so (3, 1) is pattern pixel (1, 1), entry 3 of px.
  EXPECT_EQ(c.at(3, 1), RGB(255, 255, 255));
  EXPECT_EQ(c.at(4, 2), RGB(255, 0, 0));
  DeleteObject(brush);
}

TEST(GdiClipping, DrawingStaysInsideTheSelectedRegion) {
  Canvas c(64, 48);
  HRGN a = CreateEllipticRgn(4, 4, 40, 44);
  HRGN b = CreateRectRgn(30, 10, 60, 20);
  // CombineRgn writes into an existing region, so an empty one is made to receive the result.
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
  // The DC clips with a copy, so the handle can still be queried in the loops below.
  SelectClipRgn(c.dc(), both);
  HBRUSH red = CreateSolidBrush(0x000000FF);
  const RECT all{0, 0, 64, 48};
  FillRect(c.dc(), &all, red);
  int inside = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool in = PtInRegion(both, x, y);
      inside += in;
      ASSERT_EQ(c.at(x, y), in ? 0x000000FFu : kWhite) << x << "," << y;
    }
  // Guards against an empty region, for which the loop above would pass without proving anything.
  // The ellipse alone covers about 3.14 * 18 * 20 = 1131 pixels.
  EXPECT_GT(inside, 1100);
  // Lines and text obey the clip as well.
  c.fill(kWhite);
  MoveToEx(c.dc(), 0, 15, nullptr);
  LineTo(c.dc(), 64, 15);
  int inked = 0;
  for (int x = 0; x < 64; ++x)
    if (c.at(x, 15) == 0) {
      ++inked;
      EXPECT_TRUE(PtInRegion(both, x, 15)) << x;
    }
  // Without this minimum, a line that drew nothing would pass the loop.
  EXPECT_GT(inked, 40);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  // The box spans both shapes: its left edge comes from the ellipse, its right edge from the
  // rectangle.
  EXPECT_EQ(box.left, 4);
  EXPECT_EQ(box.right, 60);
  // Intersecting narrows it; removing the clip opens the whole surface.
  IntersectClipRect(c.dc(), 0, 0, 10, 48);
  GetClipBox(c.dc(), &box);
  EXPECT_EQ(box.right, 10);
  SelectClipRgn(c.dc(), nullptr);
  c.fill(kWhite);
  FillRect(c.dc(), &all, red);
  EXPECT_EQ(c.count(0x000000FF), 64 * 48);
  DeleteObject(red);
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(both);
}

TEST(GdiClipping, SaveAndRestoreBringBackTheClipAndTheAttributes) {
  Canvas c(20, 20);
  const int level = SaveDC(c.dc());
  EXPECT_EQ(level, 1);
  IntersectClipRect(c.dc(), 5, 5, 10, 10);
  SetROP2(c.dc(), R2_XORPEN);
  SetTextColor(c.dc(), 0x00123456);
  SetViewportOrgEx(c.dc(), 3, 4, nullptr);
  EXPECT_EQ(SaveDC(c.dc()), 2);
  SetROP2(c.dc(), R2_NOT);
  // -1 undoes the latest save, so R2_NOT goes but the changes made before that save remain. The
  // positive level below goes back to the state of the first save.
  EXPECT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_EQ(GetROP2(c.dc()), R2_XORPEN);
  EXPECT_TRUE(RestoreDC(c.dc(), level));
  EXPECT_EQ(GetROP2(c.dc()), R2_COPYPEN);
  EXPECT_EQ(GetTextColor(c.dc()), 0u);
  POINT org;
  GetViewportOrgEx(c.dc(), &org);
  EXPECT_EQ(org.x, 0);
  HBRUSH black = CreateSolidBrush(0);
  const RECT all{0, 0, 20, 20};
  FillRect(c.dc(), &all, black);
  // All 400 pixels are reached only if both the 5 x 5 clip and the moved origin are gone.
  EXPECT_EQ(c.count(0), 400);
  EXPECT_FALSE(RestoreDC(c.dc(), 1));  // nothing saved any more
  DeleteObject(black);
}

TEST(GdiMapping, OriginsMoveWhatIsDrawn) {
  Canvas c(20, 20);
  SetViewportOrgEx(c.dc(), 10, 5, nullptr);
  SetWindowOrgEx(c.dc(), 2, 1, nullptr);
  SetPixel(c.dc(), 2, 1, 0x000000FF);
  // Device = logical - window origin + viewport origin: 2 - 2 + 10 = 10 and 1 - 1 + 5 = 5. The
  // point (5, 5) below becomes (13, 9) the same way.
  EXPECT_EQ(c.at(10, 5), 0x000000FFu);
  POINT p{5, 5};
  LPtoDP(c.dc(), &p, 1);
  EXPECT_EQ(p.x, 13);
  EXPECT_EQ(p.y, 9);
  DPtoLP(c.dc(), &p, 1);
  EXPECT_EQ(p.x, 5);
  // An anisotropic mapping scales coordinates and pen widths.
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  SetWindowOrgEx(c.dc(), 0, 0, nullptr);
  SetViewportOrgEx(c.dc(), 0, 0, nullptr);
  // Extents take effect in the scalable modes, so the map mode is set before them. Here 20 / 10
  // doubles coordinates: (3, 4) becomes (6, 8).
  SetWindowExtEx(c.dc(), 10, 10, nullptr);
  SetViewportExtEx(c.dc(), 20, 20, nullptr);
  p = {3, 4};
  LPtoDP(c.dc(), &p, 1);
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 8);
  EXPECT_EQ(SetMapMode(c.dc(), MM_TEXT), MM_ANISOTROPIC);
}

}  // namespace

namespace {

// The grids' way: a monochrome bitmap resource as a pattern brush, painted
// one pixel wide with PATCOPY from a brush origin.
TEST(GdiBrushes, GridBitmapFromTheResourcesPaintedAsAPatternColumn) {
  auto res = platform::res::loadBitmapResource(platform::res::mainModule(), "GridDots");
  // Stops the test here, as res is dereferenced on the next line.
  ASSERT_TRUE(res);
  HBITMAP bmp = platform::gdi::bitmapFromDib(res->dib.data, res->dib.size);
  ASSERT_NE(bmp, nullptr);
  BITMAP info;
  GetObject(bmp, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmBitsPixel, 1);
  HBRUSH brush = CreatePatternBrush(bmp);
  Canvas c(16, 16);
  SetTextColor(c.dc(), kGrid);
  SetBkColor(c.dc(), kPaper);
  HGDIOBJ old = SelectObject(c.dc(), brush);
  // Row 0 of the picture is dots at x = 0 and 4; a row painted from origin (2, 0).
  SetBrushOrgEx(c.dc(), 2, 0, nullptr);
  PatBlt(c.dc(), 0, 4, 16, 1, PATCOPY);
  // With the origin at x = 2, columns 2 and 10 fall on pattern column 0, and 6 and 14 on column 4.
  // The other 12 pixels of the row take the paper colour.
  EXPECT_EQ(c.row(4, kGrid), "..#...#...#...#.");
  EXPECT_EQ(c.count(kPaper), 12);
  SelectObject(c.dc(), old);
  DeleteObject(brush);
  DeleteObject(bmp);
}

}  // namespace
