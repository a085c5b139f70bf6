// Lines, figures and raster operations on exact pixels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas.h"
#include "platform/wincore/window.h"

using gditest::Canvas;
using gditest::obj;
using gditest::Selected;

namespace {

// Both constants have equal bytes in every channel, so they read the same in COLORREF order
// (0x00BBGGRR) and in the order a snapshot holds. Other colours differ between the two.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;

// One row of the truth table. The operations are bitwise, so the formula can run on the whole
// colour at once, and the order of the channels does not matter to it.
struct RopCase {
  int rop;
  const char* name;
  std::function<uint32_t(uint32_t, uint32_t)> expect;  // (pen, dst) on 24 bits
};

// Draws a one-pixel line over a filled strip for each of the sixteen codes, three pens and three
// backgrounds (144 draws), and compares the first pixel with the row's formula. For example, pen
// 0x123456 over 0x3C5AA5 under R2_XORPEN has to give 0x2E6EF3.
TEST(GdiRasterOps, EveryBinaryOperationOnEveryBit) {
  // A ~ on 32 bits also sets the top byte, which a colour read back does not have. The formulas
  // with ~ cut it off with this mask; those without it need no mask, since both inputs have a zero
  // top byte.
  const uint32_t m = 0xFFFFFF;
  const std::vector<RopCase> cases = {
      {R2_BLACK, "black", [](uint32_t, uint32_t) { return 0u; }},
      {R2_NOTMERGEPEN, "notmergepen", [m](uint32_t p, uint32_t d) { return ~(p | d) & m; }},
      {R2_MASKNOTPEN, "masknotpen", [m](uint32_t p, uint32_t d) { return ~p & d & m; }},
      {R2_NOTCOPYPEN, "notcopypen", [m](uint32_t p, uint32_t) { return ~p & m; }},
      {R2_MASKPENNOT, "maskpennot", [m](uint32_t p, uint32_t d) { return p & ~d & m; }},
      {R2_NOT, "not", [m](uint32_t, uint32_t d) { return ~d & m; }},
      {R2_XORPEN, "xorpen", [](uint32_t p, uint32_t d) { return p ^ d; }},
      {R2_NOTMASKPEN, "notmaskpen", [m](uint32_t p, uint32_t d) { return ~(p & d) & m; }},
      {R2_MASKPEN, "maskpen", [](uint32_t p, uint32_t d) { return p & d; }},
      {R2_NOTXORPEN, "notxorpen", [m](uint32_t p, uint32_t d) { return ~(p ^ d) & m; }},
      {R2_NOP, "nop", [](uint32_t, uint32_t d) { return d; }},
      {R2_MERGENOTPEN, "mergenotpen", [m](uint32_t p, uint32_t d) { return (~p | d) & m; }},
      {R2_COPYPEN, "copypen", [](uint32_t p, uint32_t) { return p; }},
      {R2_MERGEPENNOT, "mergepennot", [m](uint32_t p, uint32_t d) { return (p | ~d) & m; }},
      {R2_MERGEPEN, "mergepen", [](uint32_t p, uint32_t d) { return p | d; }},
      {R2_WHITE, "white", [m](uint32_t, uint32_t) { return m; }},
  };
  // The zero pen separates codes that use the pen's bits from those that use their complement:
  // over any background MASKPEN gives 0, while MASKNOTPEN gives the background back.
  const COLORREF pens[] = {0x00F0A50F, 0x00123456, 0};
  const COLORREF dsts[] = {0x003C5AA5, 0x00FFFFFF, 0x00010203};
  // Four pixels are enough: the line from 0 to 3 inks x = 0 to 2, and x = 3 stays as the witness
  // that the end is left out.
  Canvas c(4, 1);
  for (const auto& rc : cases) {
    for (COLORREF pen : pens) {
      for (COLORREF dst : dsts) {
        // The background is laid down afresh for each combination; otherwise the result of the
        // previous draw would be the destination of this one.
        c.fill(dst);
        SetROP2(c.dc(), rc.rop);
        Selected p(c.dc(), obj(CreatePen(PS_SOLID, 1, pen)));
        MoveToEx(c.dc(), 0, 0, nullptr);
        LineTo(c.dc(), 3, 0);
        EXPECT_EQ(c.at(0, 0), rc.expect(pen, dst)) << rc.name << " pen " << std::hex << pen << " dst " << dst;
        EXPECT_EQ(c.at(3, 0), dst) << rc.name << ": the last pixel of a line is not drawn";
      }
    }
  }
}

// Drawing the same figures twice in an inverting mode leaves every pixel as
// it was: cursor lines, rubber bands and selection marks rely on it.
TEST(GdiRasterOps, InvertingModesDrawnTwiceRestoreEveryPixel) {
  Canvas c(120, 90);
  c.noise(7);
  const auto before = c.snapshot();
  // Seven points, the last equal to the first, so the line closes. The count given to Polyline
  // below has to be changed together with this list.
  const POINT zigzag[] = {{5, 80}, {30, 10}, {31, 70}, {60, 12}, {100, 85}, {118, 3}, {5, 80}};
  // Each of these is its own inverse for a fixed pen p: (d ^ p) ^ p = d, ~(~(d ^ p) ^ p) = d and
  // ~~d = d.
  for (int rop : {R2_NOTXORPEN, R2_XORPEN, R2_NOT}) {
    for (int style : {PS_SOLID, PS_DOT, PS_DASHDOTDOT}) {
      for (int width : {1, 3}) {
        SetROP2(c.dc(), rop);
        // With OPAQUE the gaps of a broken pen and of the hatch are painted in the background
        // colour too, so they also pass through the raster operation and have to cancel.
        SetBkMode(c.dc(), OPAQUE);
        Selected pen(c.dc(), obj(CreatePen(style, width, 0x00FF00FF)));
        Selected brush(c.dc(), obj(CreateHatchBrush(HS_DIAGCROSS, 0x0000FF00)));
        // One pass of overlapping figures. A pixel may be hit several times in a pass; what counts
        // is that the second pass hits it in the same way, so n hits become 2n. The opening
        // MoveToEx gives both passes the same start, whatever position the figures left behind.
        auto draw = [&] {
          MoveToEx(c.dc(), 0, 45, nullptr);
          LineTo(c.dc(), 119, 44);
          Polyline(c.dc(), zigzag, 7);
          Rectangle(c.dc(), 10, 10, 50, 40);
          Ellipse(c.dc(), 60, 20, 110, 70);
          const POINT tri[] = {{20, 85}, {40, 50}, {60, 88}};
          Polygon(c.dc(), tri, 3);
          Pie(c.dc(), 70, 5, 115, 50, 115, 25, 70, 5);
          RoundRect(c.dc(), 5, 50, 45, 85, 12, 12);
        };
        draw();
        // Without this check a draw that did nothing would pass the comparison after the second
        // pass.
        EXPECT_NE(c.snapshot(), before) << "rop " << rop << " style " << style << " width " << width;
        draw();
        EXPECT_EQ(c.snapshot(), before) << "rop " << rop << " style " << style << " width " << width;
      }
    }
  }
  SetROP2(c.dc(), R2_COPYPEN);
}

// Checks the half-open rule of lines, first for one segment and then for a closed polyline whose
// joints would show a double hit.
TEST(GdiLines, SegmentsExcludeTheirEndAndPolylinesJoinOnce) {
  Canvas c(12, 12);
  MoveToEx(c.dc(), 1, 1, nullptr);
  LineTo(c.dc(), 8, 1);
  // From x = 1 to 8 the pixels 1 to 7 are inked: seven marks, with x = 8 left blank.
  EXPECT_EQ(c.row(1, kBlack), ".#######....");
  POINT cp;
  GetCurrentPositionEx(c.dc(), &cp);
  // The current position moves to the end point although that pixel was not drawn, so a following
  // LineTo would start there and ink it.
  EXPECT_EQ(cp.x, 8);
  // Under xor a joint drawn twice would vanish; each pixel is drawn once.
  c.fill(kWhite);
  // A white pen xored onto white gives black, and a second hit would turn the pixel white again. A
  // doubled joint therefore lowers the black count.
  SetROP2(c.dc(), R2_XORPEN);
  Selected pen(c.dc(), obj(CreatePen(PS_SOLID, 1, kWhite)));
  const POINT l[] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}, {2, 2}};
  Polyline(c.dc(), l, 5);
  // Each side runs 7 pixels and leaves its end to the next side: 4 * 7 = 28, which is also the
  // outline of an 8 x 8 square, 4 * 8 - 4.
  EXPECT_EQ(c.count(kBlack), 28);
  EXPECT_EQ(c.row(2, kBlack), "..########..");
  EXPECT_EQ(c.row(5, kBlack), "..#......#..");
  SetROP2(c.dc(), R2_COPYPEN);
}

// Each line is drawn on two canvases that start with the same noise and differ only in how the
// clip was built, and then the whole surfaces are compared. This holds a path for a single clip
// rectangle to the result of the one for several.
TEST(GdiLines, StraightLinesInOneClipRectangleMatchTheSameClipInTwoPieces) {
  // A clip of one rectangle and the same area as two rectangles give the
  // same pixels, for lines across and down, either way, cut by the clip,
  // copied and inverted.
  struct Case {
    const char* what;
    POINT from, to;
  };
  // The clip spans x 5 to 79 and y 5 to 59, with its seam at y = 30. The vertical lines cross the
  // seam, "across the clip" lies on the first row of the lower piece, and the last line passes
  // above the clip at y = 1.
  const Case cases[] = {
      {"across", {2, 10}, {90, 10}},     {"across backwards", {90, 20}, {2, 20}},
      {"down", {15, 2}, {15, 70}},       {"up", {25, 70}, {25, 2}},
      {"across the clip", {-5, 30}, {200, 30}}, {"down past the clip", {40, -9}, {40, 200}},
      {"outside the clip", {0, 1}, {90, 1}},
  };
  for (int rop : {R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + " rop " + std::to_string(rop));
      Canvas whole(100, 80), pieces(100, 80);
      // Both calls must take the same argument. The canvases are compared with each other at the
      // end, so their noise has to be identical.
      whole.noise(3);
      pieces.noise(3);
      const auto before = whole.snapshot();
      HRGN one = CreateRectRgn(5, 5, 80, 60);
      HRGN two = CreateRectRgn(5, 5, 80, 30);
      HRGN lower = CreateRectRgn(5, 30, 80, 60);
      // The first piece ends before y = 30 and the second begins on it, so the union has neither
      // gap nor overlap and covers what the single rectangle covers.
      CombineRgn(two, two, lower, RGN_OR);
      SelectClipRgn(whole.dc(), one);
      SelectClipRgn(pieces.dc(), two);
      for (Canvas* c : {&whole, &pieces}) {
        SetROP2(c->dc(), rop);
        Selected pen(c->dc(), obj(CreatePen(PS_SOLID, 1, 0x00336699)));
        MoveToEx(c->dc(), k.from.x, k.from.y, nullptr);
        LineTo(c->dc(), k.to.x, k.to.y);
        SetROP2(c->dc(), R2_COPYPEN);
        SelectClipRgn(c->dc(), nullptr);
      }
      EXPECT_EQ(whole.snapshot(), pieces.snapshot());
      // Equal surfaces could also mean that neither was drawn on. This ties "unchanged" to the one
      // case that misses the clip: it must leave the noise alone, and each of the others must
      // alter it.
      EXPECT_EQ(whole.snapshot() == before, std::string(k.what) == "outside the clip");
      DeleteObject(one);
      DeleteObject(two);
      DeleteObject(lower);
    }
  }
}

// Draws each style over four periods of 24 pixels, once in each background mode, and checks the
// ink and then the gaps pixel by pixel.
TEST(GdiLines, DashStylesAtOnePixelHaveTheirPatterns) {
  struct Case {
    int style;
    const char* pattern;  // one period
  };
  // The periods are 1, 24, 6, 24 and 24 pixels long. All of them divide 96, so the repeated string
  // ends on a whole period; a new pattern of another length would be cut by the resize below.
  const Case cases[] = {
      {PS_SOLID, "#"},
      {PS_DASH, "##################......"},
      {PS_DOT, "###..."},
      {PS_DASHDOT, "#########......###......"},
      {PS_DASHDOTDOT, "#########...###...###..."},
  };
  for (const Case& k : cases) {
    // Three rows, because the mode doubles as the y coordinate: TRANSPARENT is 1 and OPAQUE is 2,
    // so each mode draws on a row of its own and row 0 stays unused.
    Canvas c(100, 3, 0x00808080);
    SetBkColor(c.dc(), 0x0000FFFF);
    std::string expect;
    while (expect.size() < 96) expect += k.pattern;
    expect.resize(96);
    for (int mode : {TRANSPARENT, OPAQUE}) {
      SetBkMode(c.dc(), mode);
      Selected pen(c.dc(), obj(CreatePen(k.style, 1, kBlack)));
      MoveToEx(c.dc(), 0, mode, nullptr);
      LineTo(c.dc(), 96, mode);
      EXPECT_EQ(c.row(mode, kBlack, 0, 96), expect) << "style " << k.style;
      // Gaps: the background colour when opaque, untouched when transparent.
      const COLORREF gap = mode == OPAQUE ? 0x0000FFFF : 0x00808080;
      for (int x = 0; x < 96; ++x)
        if (expect[size_t(x)] == '.') {
          ASSERT_EQ(c.at(x, mode), gap) << "style " << k.style << " x " << x;
        }
    }
  }
}

TEST(GdiLines, TheDashPatternRunsOnAroundCorners) {
  Canvas c(20, 20);
  SetBkMode(c.dc(), TRANSPARENT);
  Selected pen(c.dc(), obj(CreatePen(PS_DOT, 1, kBlack)));
  // The first side uses four pattern positions, so the corner pixel has position 4. Going down,
  // positions 4 and 5 are gaps, 6 to 8 ink, 9 to 11 gaps, and 12 and 13 ink again.
  const POINT l[] = {{0, 0}, {4, 0}, {4, 10}};
  Polyline(c.dc(), l, 3);
  // 3 on, 3 off over (0,0)..(3,0) then down from (4,0): on on on . . . on on on .
  EXPECT_EQ(c.row(0, kBlack, 0, 5), "###..");
  std::string down;
  for (int y = 0; y < 10; ++y) down.push_back(c.at(4, y) == kBlack ? '#' : '.');
  // Had the pattern restarted at the corner, the column would begin with "###". The end point
  // (4,10) is not drawn and lies outside the ten rows read.
  EXPECT_EQ(down, "..###...##");
}

// The box 1,1,7,6 is half-open: the frame lies on x = 1 and 6 and y = 1 and 5, which leaves an
// interior four pixels wide and three high.
TEST(GdiFigures, RectangleEdgesAndTheNullPenRule) {
  Canvas c(10, 8, 0x00808080);
  Selected brush(c.dc(), obj(CreateSolidBrush(kWhite)));
  Rectangle(c.dc(), 1, 1, 7, 6);
  EXPECT_EQ(c.row(0, kBlack), "..........");
  EXPECT_EQ(c.row(1, kBlack), ".######...");
  EXPECT_EQ(c.row(3, kBlack), ".#....#...");
  EXPECT_EQ(c.row(3, kWhite), "..####....");
  EXPECT_EQ(c.row(5, kBlack), ".######...");
  EXPECT_EQ(c.row(6, kBlack), "..........");
  // Without a pen the fill leaves out the right column and the bottom row.
  c.fill(0x00808080);
  SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 1, 1, 7, 6);
  // The fill now covers x 1 to 5 and y 1 to 4, one column and one row less than the 6 x 5 pixels
  // that frame and fill took together.
  EXPECT_EQ(c.count(kWhite), 5 * 4);
  EXPECT_EQ(c.row(1, kWhite), ".#####....");
  SelectObject(c.dc(), GetStockObject(BLACK_PEN));
}

// Bounds an ellipse by its box, its area and its extreme pixels instead of a full picture, then
// measures where a wide pen lands around a rectangle's edge.
TEST(GdiFigures, EllipsesAndWidePensStayInsideTheirBox) {
  Canvas c(60, 40, 0x00808080);
  Selected brush(c.dc(), obj(CreateSolidBrush(kWhite)));
  Ellipse(c.dc(), 10, 5, 50, 35);
  int outside = 0, inked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // Half-open like the box itself: 40 columns from 10 to 49 and 30 rows from 5 to 34.
      const bool in = x >= 10 && x < 50 && y >= 5 && y < 35;
      if (c.at(x, y) != 0x00808080) {
        ++inked;
        outside += !in;
      }
    }
  EXPECT_EQ(outside, 0);
  // The count takes in outline and fill, since both differ from the grey. The limits leave room
  // for rounding at the edge but would catch a missing fill or a filled box (1200 pixels).
  EXPECT_GT(inked, 800);  // pi * 20 * 15 = 942
  EXPECT_LT(inked, 1000);
  EXPECT_EQ(c.at(30, 20), kWhite);
  EXPECT_EQ(c.at(10, 20), kBlack);  // the pen at the extreme left
  EXPECT_EQ(c.at(49, 20), kBlack) << c.row(20, kBlack) << "\n" << c.row(19, kBlack) << "\n" << c.row(5, kBlack);
  // The same figure twice gives the same pixels.
  const auto once = c.snapshot();
  Ellipse(c.dc(), 10, 5, 50, 35);
  EXPECT_EQ(c.snapshot(), once);

  // A 5-pixel pen is centred on the frame line.
  c.fill(kWhite);
  Selected wide(c.dc(), obj(CreatePen(PS_SOLID, 5, kBlack)));
  SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  Rectangle(c.dc(), 10, 10, 50, 30);
  // The string starts at x = 6, so its marks are x = 8 to 12, two pixels either side of the edge
  // at 10. The top edge spreads the same way, which is why y = 8 is black and y = 7 is not.
  EXPECT_EQ(c.row(20, kBlack, 6, 16), "..#####...");
  EXPECT_EQ(c.at(30, 20), kWhite);
  EXPECT_EQ(c.at(30, 8), kBlack);
  EXPECT_EQ(c.at(30, 7), kWhite);
}

TEST(GdiPixels, SetAndGetOutsideTheSurfaceFail) {
  Canvas c(4, 4);
  EXPECT_EQ(SetPixel(c.dc(), 1, 2, 0x00112233), 0x00112233u);
  EXPECT_EQ(GetPixel(c.dc(), 1, 2), 0x00112233u);
  EXPECT_EQ(c.at(1, 2), 0x00112233u);
  // x = 4 is one past the last column of a 4-pixel surface, and -1 is one before the first.
  // CLR_INVALID has its top byte set, so it cannot be mistaken for a 24-bit colour.
  EXPECT_EQ(SetPixel(c.dc(), 4, 0, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc(), -1, 0), CLR_INVALID);
}

TEST(GdiFills, InvertAndFocusRectanglesUndoThemselves) {
  Canvas c(30, 20);
  c.noise(3);
  const auto before = c.snapshot();
  const RECT r{2, 3, 25, 17};
  InvertRect(c.dc(), &r);
  // Snapshots run row by row, so 3 * 30 + 2 is the pixel at x = 2, y = 3, the rectangle's top left
  // corner. The mask drops the top byte, which carries no colour.
  EXPECT_EQ(c.snapshot()[3 * 30 + 2] & 0xFFFFFF, ~before[3 * 30 + 2] & 0xFFFFFF);
  InvertRect(c.dc(), &r);
  EXPECT_EQ(c.snapshot(), before);
  DrawFocusRect(c.dc(), &r);
  EXPECT_NE(c.snapshot(), before);
  DrawFocusRect(c.dc(), &r);
  EXPECT_EQ(c.snapshot(), before);
  // FillRect ignores the raster operation and leaves the right and bottom edges.
  c.fill(kWhite);
  // Red xored onto white would give 0x00FFFF00, and the count of red below would be 0.
  SetROP2(c.dc(), R2_XORPEN);
  HBRUSH red = CreateSolidBrush(0x000000FF);
  FillRect(c.dc(), &r, red);
  // 25 - 2 columns by 17 - 3 rows, 322 pixels, with column 25 and row 17 left out.
  EXPECT_EQ(c.count(0x000000FF), 23 * 14);
  DeleteObject(red);
  SetROP2(c.dc(), R2_COPYPEN);
  // A system colour index + 1 names that colour's brush.
  FillRect(c.dc(), &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
  EXPECT_EQ(c.at(5, 5), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
}

}  // namespace

// Builds the expected surface from arithmetic alone and compares every pixel, over widths, pen
// styles, operations, clipping and boxes. No second drawing call serves as reference, so a fault
// common to several drawing paths would still show.
TEST(GdiFigures, AWideSolidFrameIsTheRingAroundItsLineInEveryModeAndClip) {
  // A rectangle with an odd-width pen and no brush inks the ring centred on
  // the line through its edge pixels (inside the box for an inside-frame
  // pen), combined with what was there and cut by the clip.
  struct Box {
    int l, t, w, h;
  };
  // The 4 x 4 box is small enough for a wide pen to close its middle, the fourth box runs off the
  // left and the bottom of the 80 x 60 canvas, and the last runs off the right.
  const Box boxes[] = {{10, 8, 30, 12}, {3, 3, 9, 7}, {20, 5, 4, 4}, {-3, 40, 20, 30}, {50, 20, 40, 9}};
  for (int width : {3, 5, 7}) {
    for (int style : {PS_SOLID, PS_INSIDEFRAME}) {
      for (int rop : {R2_COPYPEN, R2_NOTXORPEN, R2_XORPEN}) {
        for (bool clipped : {false, true}) {
          for (const Box& b : boxes) {
            // An inside-frame pen moves its centre line in by half its width so that the ink ends
            // at the box. At width 5 the inset is 2, and a 4 x 4 box gives 4 - 1 - 4 = -1, no line
            // at all, so it is skipped; at width 3 the same box gives 1 and is tested.
            const int inset = style == PS_INSIDEFRAME ? (width - 1) / 2 : 0;
            // The line through the edge pixels must have a length each way.
            if (b.w - 1 - 2 * inset <= 0 || b.h - 1 - 2 * inset <= 0) continue;
            SCOPED_TRACE("width " + std::to_string(width) + " style " + std::to_string(style) + " rop " +
                         std::to_string(rop) + (clipped ? " clipped" : "") + " box " + std::to_string(b.l) + "," +
                         std::to_string(b.t) + " " + std::to_string(b.w) + "x" + std::to_string(b.h));
            Canvas c(80, 60);
            c.noise(7);
            const auto before = c.snapshot();
            HRGN clip = CreateRectRgn(0, 0, 45, 25);
            HRGN lower = CreateRectRgn(12, 25, 70, 50);
            // The union is stepped, not a rectangle: x 0 to 44 above y = 25 and x 12 to 69 below
            // it. The handle must outlive the drawing, because PtInRegion asks it about each pixel
            // in the check.
            CombineRgn(clip, clip, lower, RGN_OR);
            if (clipped) SelectClipRgn(c.dc(), clip);
            SetROP2(c.dc(), rop);
            const COLORREF colour = 0x00336699;
            Selected pen(c.dc(), obj(CreatePen(style, width, colour)));
            SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
            Rectangle(c.dc(), b.l, b.t, b.l + b.w, b.t + b.h);
            SetROP2(c.dc(), R2_COPYPEN);
            SelectClipRgn(c.dc(), nullptr);
            // From the centre line the ink reaches `reach` pixels either way, and `hole` is the
            // first clear pixel inward. Width 5 gives 2 and 3: for the first box with a solid pen
            // the left edge at 10 inks x = 8 to 12, and the clear part runs from 13 to 36.
            const int reach = (width - 1) / 2, hole = (width + 1) / 2;
            const int left = b.l + inset, right = b.l + b.w - 1 - inset;
            const int top = b.t + inset, bottom = b.t + b.h - 1 - inset;
            const uint32_t pen24 = 0x00996633;  // the pen's colour as the pixel holds it
            const auto after = c.snapshot();
            int wrong = 0;
            for (int y = 0; y < c.height(); ++y)
              for (int x = 0; x < c.width(); ++x) {
                // The outer block minus the hole. If the pen is wide for the box, the hole's
                // bounds cross and nothing is taken out: the 4 x 4 box at width 7 would need x >=
                // 24 and x <= 19, so the block is solid.
                const bool ring = x >= left - reach && x <= right + reach && y >= top - reach &&
                                  y <= bottom + reach &&
                                  !(x >= left + hole && x <= right - hole && y >= top + hole && y <= bottom - hole);
                const bool inClip = !clipped || PtInRegion(clip, x, y);
                const uint32_t was = before[size_t(y) * size_t(c.width()) + size_t(x)] & 0xFFFFFFu;
                // Pixels off the ring or cut by the clip keep this value, so stray ink counts as
                // wrong just as missing ink does.
                uint32_t expect = was;
                if (ring && inClip) {
                  if (rop == R2_COPYPEN) expect = pen24;
                  if (rop == R2_XORPEN) expect = pen24 ^ was;
                  if (rop == R2_NOTXORPEN) expect = ~(pen24 ^ was) & 0xFFFFFFu;
                }
                const uint32_t got = after[size_t(y) * size_t(c.width()) + size_t(x)] & 0xFFFFFFu;
                // The count goes up for each mismatch, but only the first three are reported, so a
                // badly wrong picture does not flood the log.
                if (got != expect && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
              }
            EXPECT_EQ(wrong, 0);
            DeleteObject(clip);
            DeleteObject(lower);
          }
        }
      }
    }
  }
}
