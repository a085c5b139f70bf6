// Bill boards: the fitted size, the placement of message boards, painting of
// bevels, text and bitmaps.
#include <gtest/gtest.h>

#include "shell/windows/billboard.h"
#include "shell/windows/syscolor.h"
#include "windows_test_util.h"

namespace {

using windowstest::Host;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The size a text takes in the library's default font on the screen.
SIZE textSize(const char* text) {
  // DrawText with DT_CALCRECT draws nothing and sets the rectangle to the extent of the text. The
  // result is taken as differences of its edges, so it holds wherever the call leaves the left
  // edge.
  VFont font;
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HGDIOBJ old = SelectObject(dc, font.getHndl(96));
  RECT r{0, 0, 32767, 0};
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_CENTER | DT_VCENTER);
  // The old font goes back in before the DC is deleted, so `font` is selected nowhere when its
  // destructor runs at the return.
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

TEST(BillBoard, FittedSizeHoldsTextOrBitmapWithMarginsAndBevels) {
  Host host;
  const char* text = "Please Wait - Sorting Security List...";
  const SIZE t = textSize(text);
  // A failed measurement of zero would leave the checks below comparing margins alone.
  ASSERT_GT(t.cx, 0);
  // `border` is the total for both sides and is added once, while the margin and the inner bevel
  // offset are per side and count twice. With a margin of 6, the third case gives 2 * 6 + 0 + 2 =
  // 14 pixels on top of the text, across and down alike.
  struct Case {
    uint32_t style;
    bool innerBevel;
    int border;
  } cases[] = {
      {board::MessageBoard, true, 0},
      {board::OuterSunken, false, 0},
      {board::OuterSunken | board::ThinBorder, false, 2},
      {board::InnerBlack | board::ThinBorder, true, 2},
  };
  for (const Case& c : cases) {
    BillBoard b(VFrame::pixels(0, 0, 50, 20), c.style, &host);
    b.text = text;
    int32_t w = 0, h = 0;
    b.getFitSize(w, h);
    const int extra = 2 * b.margin + (c.innerBevel ? 2 * b.innerBevelOffset : 0) + c.border;
    EXPECT_EQ(w, t.cx + extra) << std::hex << c.style;
    EXPECT_EQ(h, t.cy + extra) << std::hex << c.style;
  }
  // The margins default to the default font's average character width.
  BillBoard plain;
  EXPECT_GT(plain.margin, 0);
  EXPECT_EQ(plain.margin, plain.innerBevelOffset);
  EXPECT_EQ(plain.style, board::OuterSunken);

  // With bit 0x001 and a bitmap the bitmap's size counts, not the text.
  BillBoard pic(VFrame::pixels(0, 0, 50, 20), board::ShowBitmap, &host);
  // The text is set as well, so a size taken from it would show up as a wrong width.
  pic.text = text;
  pic.setBitmap("TestBoard");
  ASSERT_NE(pic.bitmap, nullptr);
  int32_t w = 0, h = 0;
  pic.getFitSize(w, h);
  // The picture is 10 by 6. This style has neither inner bevel nor thin border, so just the two
  // margins are added.
  EXPECT_EQ(w, 10 + 2 * pic.margin);
  EXPECT_EQ(h, 6 + 2 * pic.margin);
}

TEST(BillBoard, MessageBoardsCentreOverTheirParentOrCornerAtTheScreenCentre) {
  Host parent(600, 300, 100, 80);
  RECT p{};
  ASSERT_TRUE(parent.getAbs(p));
  {
    // The extra argument 1 is what centres this board over its parent. The constructor below
    // without it places the board by the screen. In both cases the window already has its fitted
    // size.
    BillBoard over(&parent, "Disconnecting Modem...", 1, board::MessageBoard, 0x80);
    int32_t w = 0, h = 0;
    over.getFitSize(w, h);
    RECT r{};
    ASSERT_TRUE(over.getAbs(r));
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    // Half of the spare width lies to the left. For a board wider than its parent the spare is
    // negative and the division truncates towards zero: 100 - 151 = -51 gives -25, so the board
    // starts 25 pixels left of the parent.
    EXPECT_EQ(r.left, p.left + ((p.right - p.left) - w) / 2);
    EXPECT_EQ(r.top, p.top + ((p.bottom - p.top) - h) / 2);
    EXPECT_TRUE(over.isVisible());
    // A child window would be clipped to its parent and placed in the parent's coordinates; this
    // board is a window of its own.
    EXPECT_FALSE(GetWindowLong(over.hwnd(), GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(over.takeFocus());
  }
  {
    BillBoard screen(&parent, "Disconnecting Modem...", board::MessageBoard, 0x80);
    int32_t w = 0, h = 0;
    screen.getFitSize(w, h);
    RECT r{};
    ASSERT_TRUE(screen.getAbs(r));
    // The board's lower right corner, not its middle, lies at the centre of the screen. On a
    // screen 1024 wide, a board of 200 runs from 312 to 512.
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - w);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) / 2 - h);
    windowstest::settle(screen.hwnd());
    windowstest::saveAndCheck(screen.hwnd(), "billboard_message");
  }
}

TEST(BillBoard, PaintsBackgroundAndBevelsOnlyWithoutContent) {
  Host host;
  // With the pop-up bit cleared the board sits inside the host. The coordinates below depend on
  // its being exactly 60 by 24, so x ends at 59 and y at 23.
  BillBoard b(VFrame::pixels(10, 10, 60, 24), board::MessageBoard & ~board::PopUp, &host);
  b.setBackground(RGB(0, 128, 0));
  windowstest::settle(b.hwnd());
  const COLORREF shadow = Color::systemColor(Color::kButtonShadow);
  const HWND h = b.hwnd();
  const int o = b.innerBevelOffset;
  // Raised outer ring (0x008): white on the left and top, shadow at the
  // right and bottom; the lower-left corner takes the first colour, the
  // upper-right one the second.
  EXPECT_EQ(platform::readPixel(h, 0, 5), kWhite);
  EXPECT_EQ(platform::readPixel(h, 5, 0), kWhite);
  EXPECT_EQ(platform::readPixel(h, 59, 5), shadow);
  EXPECT_EQ(platform::readPixel(h, 5, 23), shadow);
  EXPECT_EQ(platform::readPixel(h, 0, 23), kWhite);
  EXPECT_EQ(platform::readPixel(h, 59, 0), shadow);
  // The sunken inner ring at its offset.
  EXPECT_EQ(platform::readPixel(h, o, 12), shadow);
  // The inner ring is mirrored from the right edge: its last column is o pixels in from column 59.
  EXPECT_EQ(platform::readPixel(h, 59 - o, 12), kWhite);
  // Everything else is the background.
  const int rings = 2 * (60 + 24) - 4 + 2 * ((60 - 2 * o) + (24 - 2 * o)) - 4;
  // A ring of w by h has 2 * (w + h) - 4 pixels, since its four corners belong to two sides. The
  // outer one has 164; with an offset of 5 the inner one is 50 by 14 and has 124, leaving 1440 -
  // 288 = 1152 of background. The exact count also rules out stray drawing.
  EXPECT_EQ(platform::countPixels(h, nullptr, RGB(0, 128, 0)), 60 * 24 - rings);
  windowstest::saveAndCheck(h, "billboard_bevels");
}

TEST(BillBoard, TextAlignsByItsBitsAndLeftWins) {
  Host host;
  struct Case {
    uint32_t bits;
    int where;  // -1 left, 0 centre, 1 right
  } cases[] = {{board::AlignLeft, -1}, {board::AlignRight, 1}, {board::AlignLeft | board::AlignRight, -1}, {0, 0}};
  for (const Case& c : cases) {
    // The black outer ring takes the outermost pixels, so the scan below starts at column 1 and
    // row 1 and stops short of the far edges.
    BillBoard b(VFrame::pixels(0, 0, 200, 24), board::OuterBlack | c.bits, &host);
    b.setBackground(kWhite);
    b.textColor = RGB(0, 0, 255);
    b.setText("Scanning");
    windowstest::settle(b.hwnd());
    // -1 stands for no text found yet. `first` is set once, while `last` moves on with each column
    // that holds text.
    int first = -1, last = -1;
    for (int x = 1; x < 199; ++x) {
      // One pixel column; a RECT's right and bottom are exclusive, so this covers rows 1 to 22.
      RECT col{x, 1, x + 1, 23};
      if (windowstest::count(b.hwnd(), col, RGB(0, 0, 255)) > 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // Without any text pixel both gaps would be computed from -1 and mean nothing.
    ASSERT_GE(first, 0) << c.bits;
    // The content runs from the margin up to, but not including, 200 less the margin. `last` is
    // the final text column itself, so text flush at the right still gives a gap of 1, and flush
    // at the left gives 0. That is why the right side is allowed one pixel more below.
    const int leftGap = first - b.margin, rightGap = (200 - b.margin) - last;
    if (c.where < 0) {
      EXPECT_LE(leftGap, 2) << c.bits;
    } else if (c.where > 0) {
      EXPECT_LE(rightGap, 3) << c.bits;
    } else {
      EXPECT_LE(std::abs(leftGap - rightGap), 3) << c.bits;
    }
  }
}

TEST(BillBoard, BitmapShowsFromTheContentCornerAndAMissingOneFallsBackToText) {
  Host host;
  BillBoard b(VFrame::pixels(0, 0, 80, 30), board::ShowBitmap | board::OuterBlack, &host);
  b.setBackground(kWhite);
  b.textColor = RGB(0, 0, 255);
  b.text = "Text";
  b.setBitmap("TestBoard");
  ASSERT_NE(b.bitmap, nullptr);
  b.refresh(true);
  windowstest::settle(b.hwnd());
  const int m = b.margin;
  // The picture's first pixel is blue and the other 59 are red. The blue one pins its corner to
  // the margin on both axes, and the full red count shows that nothing is clipped or painted over.
  EXPECT_EQ(platform::readPixel(b.hwnd(), m, m), RGB(0, 0, 255));
  EXPECT_EQ(platform::readPixel(b.hwnd(), m + 1, m), RGB(255, 0, 0));
  EXPECT_EQ(windowstest::count(b.hwnd(), RECT{0, 0, 80, 30}, RGB(255, 0, 0)), 10 * 6 - 1);
  windowstest::saveAndCheck(b.hwnd(), "billboard_bitmap");

  // A name that does not load also drops the bitmap held before. The style still asks for a
  // bitmap, yet the board must paint its text, with no red left from the old picture.
  b.setBitmap("NoSuchPicture");
  EXPECT_EQ(b.bitmap, nullptr);
  b.refresh(true);
  windowstest::settle(b.hwnd());
  EXPECT_EQ(windowstest::count(b.hwnd(), RECT{0, 0, 80, 30}, RGB(255, 0, 0)), 0);
  EXPECT_GT(windowstest::count(b.hwnd(), RECT{0, 0, 80, 30}, RGB(0, 0, 255)), 0);
}

TEST(BillBoard, ResizingRepaintsOnlyBoardsWithFrames) {
  Host host;
  for (uint32_t style : {board::ShowBitmap, board::OuterSunken, board::ThinBorder}) {
    BillBoard b(VFrame::pixels(0, 0, 50, 20), style, &host);
    windowstest::settle(b.hwnd());
    RECT u{};
    // An update region still pending from creation would be mistaken for one caused by the resize.
    ASSERT_FALSE(GetUpdateRect(b.hwnd(), &u, FALSE));
    // The new size lies within the old one, so no new part of the board is uncovered that would
    // need painting for that reason.
    b.resize(40, 16);
    const bool marked = GetUpdateRect(b.hwnd(), &u, FALSE);
    EXPECT_EQ(marked, style != board::ShowBitmap) << style;
    if (marked) {
      // The update rectangle is in client coordinates. The thin border takes one pixel from each
      // side of the window, leaving 38 of the 40.
      EXPECT_EQ(u.right - u.left, style == board::ThinBorder ? 38 : 40);
    }
  }
}

}  // namespace
