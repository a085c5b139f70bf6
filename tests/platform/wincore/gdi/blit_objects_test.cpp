// Bit blocks between DCs, bitmaps from device-independent bits, and the
// life of handles.
#include <gtest/gtest.h>

#include <cstring>

#include "canvas.h"

using gditest::Canvas;
using gditest::obj;
using gditest::Selected;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

TEST(GdiBlit, TernaryOperationsCombineSourcePatternAndDestination) {
  struct Case {
    DWORD rop;
    const char* name;
    // The expectations work on COLORREF values. Canvas::at returns 24 bits, so the lambdas that
    // invert an operand mask with 0xFFFFFF to clear the top byte that ~ sets.
    uint32_t (*expect)(uint32_t p, uint32_t s, uint32_t d);
  };
  const Case cases[] = {
      {SRCCOPY, "SRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {SRCINVERT, "SRCINVERT", [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {SRCAND, "SRCAND", [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {SRCPAINT, "SRCPAINT", [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {NOTSRCCOPY, "NOTSRCCOPY", [](uint32_t, uint32_t s, uint32_t) { return ~s & 0xFFFFFF; }},
      {SRCERASE, "SRCERASE", [](uint32_t, uint32_t s, uint32_t d) { return s & ~d & 0xFFFFFF; }},
      {MERGECOPY, "MERGECOPY", [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {MERGEPAINT, "MERGEPAINT", [](uint32_t, uint32_t s, uint32_t d) { return (~s | d) & 0xFFFFFF; }},
      {PATCOPY, "PATCOPY", [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {PATINVERT, "PATINVERT", [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {PATPAINT, "PATPAINT", [](uint32_t p, uint32_t s, uint32_t d) { return (p | ~s | d) & 0xFFFFFF; }},
      {DSTINVERT, "DSTINVERT", [](uint32_t, uint32_t, uint32_t d) { return ~d & 0xFFFFFF; }},
      {BLACKNESS, "BLACKNESS", [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {WHITENESS, "WHITENESS", [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
      {0x00E20746, "DSPDxax", [](uint32_t p, uint32_t s, uint32_t d) { return ((p ^ d) & s) ^ d; }},
  };
  // The top bytes F0, A5 and 3C of p, s and d pair up bit by bit into all eight combinations of
  // pattern, source and destination, so each entry of an operation's truth table is exercised. For
  // 0x00E20746, set source bits pick the pattern and clear ones keep the destination: (F0 ^ 3C) &
  // A5 = 84, and 84 ^ 3C = B8. Changing these values can leave a combination untested.
  const COLORREF s = 0x00A5C30F, d = 0x003C5A96, p = 0x00F00FF0;
  Canvas src(3, 3, s), dst(3, 3);
  HBRUSH brush = CreateSolidBrush(p);
  SelectObject(dst.dc(), brush);
  for (const Case& k : cases) {
    // The block blitted for the previous case is still there, and operations that read the
    // destination would combine with it.
    dst.fill(d);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, k.rop)) << k.name;
    EXPECT_EQ(dst.at(1, 1), k.expect(p, s, d)) << k.name;
    // The blit covers 2 x 2 of a 3 x 3 surface, so (2, 2) lies just outside it and must keep the
    // fill.
    EXPECT_EQ(dst.at(2, 2), d) << k.name;
  }
  // The brush is deselected first, so the DC doesn't hold it when it is deleted.
  SelectObject(dst.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
}

TEST(GdiBlit, MonochromeSourcesTakeTheDestinationColours) {
  // CreateBitmap takes 1-bit rows padded to 16 bits, hence two bytes for two pixels. The top bit
  // is the leftmost pixel: 0x80 sets x = 0 and 0x40 sets x = 1.
  uint8_t rows[4] = {0x80, 0, 0x40, 0};  // 2 x 2: (0,0) and (1,1) white
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
  HDC mdc = CreateCompatibleDC(nullptr);
  SelectObject(mdc, mono);
  EXPECT_EQ(GetDeviceCaps(mdc, BITSPIXEL), 1);
  Canvas c(2, 2);
  // Both colours are set on the DC drawn to, because the blit takes them from there and not from
  // mdc.
  SetTextColor(c.dc(), 0x000000FF);
  SetBkColor(c.dc(), 0x0000FF00);
  BitBlt(c.dc(), 0, 0, 2, 2, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.at(0, 0), 0x0000FF00u);  // 1 bits: the background colour
  EXPECT_EQ(c.at(1, 0), 0x000000FFu);  // 0 bits: the text colour
  EXPECT_EQ(c.at(1, 1), 0x0000FF00u);
  // A colour source onto monochrome: the source's background colour is white.
  c.fill(0x00123456);
  SetPixel(c.dc(), 1, 0, 0x00ABCDEF);
  // In this direction the colour is read from the source DC. Pixels equal to it become 1 bits and
  // the others 0, so 0x00123456 turns white and 0x00ABCDEF black.
  SetBkColor(c.dc(), 0x00123456);
  BitBlt(mdc, 0, 0, 2, 2, c.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mdc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mdc, 1, 0), 0u);
  // The bitmap is still selected here, and a selected bitmap can't be deleted, so the DC goes
  // first.
  DeleteDC(mdc);
  DeleteObject(mono);
}

TEST(GdiBlit, StretchMirrorsAndScales) {
  Canvas src(2, 1), dst(4, 2);
  SetPixel(src.dc(), 0, 0, 0x000000FF);
  SetPixel(src.dc(), 1, 0, 0x0000FF00);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
  // Each source pixel covers two columns, and the single source row fills both destination rows,
  // so row 1 shows the vertical stretch too.
  EXPECT_EQ(dst.row(1, 0x000000FF), "##..");
  // A width of -4 from x = 3 runs over columns 3 down to 0, so the red source pixel at x = 0 lands
  // on the right half.
  ASSERT_TRUE(StretchBlt(dst.dc(), 3, 0, -4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.row(0, 0x000000FF), "..##");
}

TEST(GdiBitmaps, DeviceIndependentBitsInEveryDepthAndRowOrder) {
  // 2 x 2, 24 bits, bottom-up: the first row in memory is the bottom one.
  struct {
    BITMAPINFOHEADER h;
    uint8_t bits[16];
  } dib24{};
  dib24.h = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Pixels are stored blue, green, red. Two of them take 6 bytes, padded to 8 because DIB rows end
  // on 4-byte boundaries. The first row is red, green and shows up at y = 1; the second is blue,
  // cyan at y = 0.
  const uint8_t b24[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0};
  std::memcpy(dib24.bits, b24, 16);
  HBITMAP bmp = platform::gdi::bitmapFromDib(&dib24, sizeof dib24);
  ASSERT_NE(bmp, nullptr);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, bmp);
  EXPECT_EQ(GetPixel(m, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(m, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(m, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(m, 1, 0), RGB(0, 255, 255));
  BITMAP info;
  EXPECT_EQ(GetObject(bmp, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  // The 24-bit input ends up as a 32-bit bitmap.
  EXPECT_EQ(info.bmBitsPixel, 32);
  DeleteDC(m);
  DeleteObject(bmp);

  // 1 bit with a white-then-black palette stays monochrome, bits follow the palette.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
    uint8_t bits[4];
  } dib1{};
  // The negative height marks the rows as top-down.
  dib1.h = {sizeof(BITMAPINFOHEADER), 3, -1, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  // This palette is the reverse of the usual 1 = white, so bits copied without looking at it would
  // fail the pixel checks below.
  dib1.pal[0] = {255, 255, 255, 0};
  dib1.pal[1] = {0, 0, 0, 0};
  dib1.bits[0] = 0x40;  // 0 1 0: white, black, white
  bmp = platform::gdi::bitmapFromDib(&dib1, sizeof dib1);
  ASSERT_NE(bmp, nullptr);
  GetObject(bmp, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  m = CreateCompatibleDC(nullptr);
  SelectObject(m, bmp);
  EXPECT_EQ(GetPixel(m, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(m, 1, 0), 0u);
  DeleteDC(m);
  DeleteObject(bmp);

  // Truncated or nonsense bytes are refused.
  SetLastError(0);
  // Header and pixels need 40 + 2 * 8 = 56 bytes; 55 must fail even though just a padding byte is
  // cut off.
  EXPECT_EQ(platform::gdi::bitmapFromDib(&dib24, sizeof dib24 - 1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  dib24.h.biBitCount = 7;
  EXPECT_EQ(platform::gdi::bitmapFromDib(&dib24, sizeof dib24), nullptr);
  // The depth is put back so that the negative width is the one thing wrong. A negative height is
  // valid, as the 1-bit case above shows.
  dib24.h.biBitCount = 24;
  dib24.h.biWidth = -2;
  EXPECT_EQ(platform::gdi::bitmapFromDib(&dib24, sizeof dib24), nullptr);
  EXPECT_EQ(platform::gdi::bitmapFromDib(nullptr, 100), nullptr);
}

TEST(GdiBitmaps, StretchDibitsDrawsPaletteColoursBottomUp) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
  } head{};
  head.h = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  // RGBQUAD holds blue, green, red, so the 255 in third place is red.
  head.pal[0] = {0, 0, 255, 0};  // red
  head.pal[1] = {255, 0, 0, 0};  // blue
  const uint8_t bits[8] = {0x40, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row: 0 1; top row: 1 0
  Canvas c(2, 2);
  // The header with its palette and the pixels are passed separately. The return value is the
  // number of scan lines, here 2.
  EXPECT_EQ(StretchDIBits(c.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<const BITMAPINFO*>(&head),
                          DIB_RGB_COLORS, SRCCOPY),
            2);
  EXPECT_EQ(c.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.at(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.at(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(c.at(1, 1), RGB(0, 0, 255));
}

TEST(GdiHandles, StaleForeignAndStockHandles) {
  HPEN pen = CreatePen(PS_DASH, 1, 0x00FF0000);
  LOGPEN lp{};
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
  EXPECT_EQ(lp.lopnColor, 0x00FF0000u);
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(pen)), DWORD(OBJ_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  // Clearing the error first proves that the code checked below comes from the second deletion.
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(uintptr_t(0xDEADBEEF))));
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(uintptr_t(12345)), GetStockObject(BLACK_PEN)), nullptr);
  // An unknown pen style, an unknown hatch and a null font description each give a null handle.
  EXPECT_EQ(CreatePen(99, 1, 0), nullptr);
  EXPECT_EQ(CreateHatchBrush(17, 0), nullptr);
  EXPECT_EQ(CreateFontIndirect(nullptr), nullptr);
  // Stock objects survive deletion; a selected bitmap cannot be deleted.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_NE(GetObjectType(GetStockObject(BLACK_BRUSH)), 0u);
  HDC m = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(m, bmp);
  // The refusal leaves the bitmap usable: after m takes its old bitmap back, the same call
  // succeeds.
  EXPECT_FALSE(DeleteObject(bmp));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bmp), nullptr);  // one DC at a time
  SelectObject(m, old);
  EXPECT_TRUE(DeleteObject(bmp));
  // A pen deleted while selected keeps drawing until it is replaced.
  HBITMAP bmp2 = CreateBitmap(4, 1, 1, 32, nullptr);
  SelectObject(m, bmp2);
  HPEN red = CreatePen(PS_SOLID, 1, 0x000000FF);
  SelectObject(m, red);
  DeleteObject(red);
  MoveToEx(m, 0, 0, nullptr);
  LineTo(m, 2, 0);
  EXPECT_EQ(GetPixel(m, 0, 0), 0x000000FFu);
  // bmp2 is still selected in m; deleting the DC releases it, which lets the DeleteObject below
  // succeed.
  EXPECT_TRUE(DeleteDC(m));
  EXPECT_FALSE(DeleteDC(m));
  EXPECT_TRUE(DeleteObject(bmp2));
  DeleteDC(other);
  // Drawing on a DC without pixels fails instead of pretending.
  HDC info = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(info, nullptr);
  EXPECT_GE(GetDeviceCaps(info, VERTRES), 480);
  EXPECT_EQ(GetDeviceCaps(info, LOGPIXELSX), 96);
  EXPECT_FALSE(LineTo(info, 5, 5));
  SIZE s;
  // Measuring text needs the font but no pixels, so it works where LineTo fails.
  EXPECT_TRUE(GetTextExtentPoint32(info, "ok", 2, &s));
  DeleteDC(info);
}

TEST(GdiBitmaps, CompatibleBitmapsFollowTheirDc) {
  HDC m = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(m, 8, 8);  // the memory DC still holds its monochrome bitmap
  BITMAP b;
  GetObject(mono, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 1);
  Canvas colour(2, 2);
  // The canvas DC holds a 32-bit DIB section, so the new bitmap takes that depth.
  HBITMAP c32 = CreateCompatibleBitmap(colour.dc(), 8, 8);
  GetObject(c32, sizeof b, &b);
  EXPECT_EQ(b.bmBitsPixel, 32);
  // The width is refused although two such rows would take just 800,000 bytes.
  EXPECT_EQ(CreateBitmap(100000, 2, 1, 32, nullptr), nullptr);
  DeleteObject(mono);
  DeleteObject(c32);
  DeleteDC(m);
}

}  // namespace
