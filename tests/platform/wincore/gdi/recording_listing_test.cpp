// The listing of a recorded picture (metafileOps): what each step asked
// for, and that replaying it onto a bitmap applies the rules asked for.
#include <gtest/gtest.h>

#include "canvas.h"

using gditest::Canvas;
using gditest::obj;
using gditest::Selected;
using Step = platform::gdi::MetaStep;

namespace {

// A monochrome 8 x 8 pattern whose row 0 is all 0 bits (black) and the rest 1.
HBITMAP rowPattern() {
  // One bit per pixel, with each row padded to a WORD, as CreateBitmap expects. The eight pixels
  // are in the low byte, which comes first in memory.
  WORD rows[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return CreateBitmap(8, 8, 1, 1, rows);
}

// Records the same line twice, checks that the listing gives both with the state they were drawn
// in, then replays the record to show that the two cancel on real pixels.
TEST(RecordingListing, ANotXorLineDrawnTwiceListsTwoStepsWithItsRuleAndPenAndReplaysToNothing) {
  HDC rec = CreateMetaFile(nullptr);
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(rec, pen);
  SetROP2(rec, R2_NOTXORPEN);
  for (int i = 0; i < 2; ++i) {
    MoveToEx(rec, 2, 3, nullptr);
    LineTo(rec, 50, 30);
  }
  SelectObject(rec, old);
  // The pen is gone before the record is closed and listed, so colour, style and width have to
  // come from the record and not from the handle.
  DeleteObject(pen);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_TRUE(mf);

  const auto steps = platform::gdi::metafileOps(mf);
  // Selecting the pen, setting the rule and moving the position are not steps of their own. They
  // show inside the line steps: points[0] below is where MoveToEx went.
  ASSERT_EQ(steps.size(), 2u);
  for (const Step& s : steps) {
    EXPECT_EQ(s.kind, Step::Kind::Line);
    EXPECT_EQ(s.rop2, R2_NOTXORPEN);
    EXPECT_EQ(s.penColor, RGB(0, 0, 255));
    EXPECT_EQ(s.penStyle, PS_DOT);
    EXPECT_EQ(s.penWidth, 1);
    EXPECT_FALSE(s.penNull);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[0].x, 2);
    EXPECT_EQ(s.points[0].y, 3);
    EXPECT_EQ(s.points[1].x, 50);
    EXPECT_EQ(s.points[1].y, 30);
  }

  // Not-xor twice is the identity on any pixels.
  Canvas c(64, 40);
  c.noise(7);
  const auto before = c.snapshot();
  ASSERT_TRUE(PlayMetaFile(c.dc(), mf));
  EXPECT_EQ(c.snapshot(), before);
  // Once it shows: the listing is not of a picture that draws nothing.
  HDC once = CreateMetaFile(nullptr);
  // No pen is selected here. The default black one gives ~(0 ^ d) = ~d, so each pixel of the line
  // changes.
  SetROP2(once, R2_NOTXORPEN);
  MoveToEx(once, 2, 3, nullptr);
  LineTo(once, 50, 30);
  HMETAFILE one = CloseMetaFile(once);
  // Played onto the same canvas, which has to hold the original noise again at this point; the
  // check above has just established that.
  ASSERT_TRUE(PlayMetaFile(c.dc(), one));
  EXPECT_NE(c.snapshot(), before);
  DeleteMetaFile(one);
  DeleteMetaFile(mf);
}

// Records one pattern fill and checks that the listing holds the operation, the pattern's size,
// the origin and the target as edges.
TEST(RecordingListing, APatternCopyListsItsBrushOriginAndPattern) {
  HDC rec = CreateMetaFile(nullptr);
  HBITMAP bits = rowPattern();
  HBRUSH brush = CreatePatternBrush(bits);
  HGDIOBJ old = SelectObject(rec, brush);
  // The origin shifts the pattern down by two, so its row 0 falls on y = 2, 10, 18 and so on
  // instead of on y = 0, 8, 16.
  SetBrushOrgEx(rec, 0, 2, nullptr);
  // PatBlt takes a width and a height, while the listing gives edges: x 10 plus width 1 becomes
  // right = 11.
  PatBlt(rec, 10, 0, 1, 100, PATCOPY);
  SelectObject(rec, old);
  DeleteObject(brush);
  DeleteObject(bits);
  HMETAFILE mf = CloseMetaFile(rec);
  const auto steps = platform::gdi::metafileOps(mf);
  ASSERT_EQ(steps.size(), 1u);
  const Step& s = steps[0];
  EXPECT_EQ(s.kind, Step::Kind::PatternCopy);
  EXPECT_EQ(s.rop3, PATCOPY);
  EXPECT_EQ(s.brushStyle, BS_PATTERN);
  EXPECT_EQ(s.patternSize.cx, 8);
  EXPECT_EQ(s.patternSize.cy, 8);
  EXPECT_EQ(s.brushOrigin.x, 0);
  EXPECT_EQ(s.brushOrigin.y, 2);
  EXPECT_EQ(s.rect.left, 10);
  EXPECT_EQ(s.rect.right, 11);
  EXPECT_EQ(s.rect.bottom, 100);
  DeleteMetaFile(mf);
}

TEST(RecordingListing, TextInARectangleListsItsFlagsFaceAndHeightAndTabbedTextItsStops) {
  HDC rec = CreateMetaFile(nullptr);
  HFONT font = CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(rec, font);
  SetBkMode(rec, TRANSPARENT);
  SetTextColor(rec, RGB(200, 0, 0));
  RECT box{5, 6, 120, 40};
  DrawText(rec, "Vol\t12", -1, &box, 0x840);  // DT_NOPREFIX | DT_EXPANDTABS
  const INT stops[2] = {40, 90};
  TabbedTextOut(rec, 5, 50, "a\tb\tc", 5, 2, stops, 5);
  SetBkMode(rec, OPAQUE);
  SetBkColor(rec, RGB(0, 255, 0));
  // Set after the first two texts, so it should show in the third step and not in theirs. A
  // listing that reported the final state for every step would fail below.
  IntersectClipRect(rec, 0, 0, 30, 100);
  TextOut(rec, 1, 70, "x", 1);
  SelectObject(rec, old);
  DeleteObject(font);
  HMETAFILE mf = CloseMetaFile(rec);
  const auto all = platform::gdi::metafileOps(mf);
  std::vector<Step> texts;
  for (const Step& s : all)
    if (s.kind == Step::Kind::TextAt || s.kind == Step::Kind::TextInRect) texts.push_back(s);
  // Other kinds of step are filtered out first. The assertion stops the test before the three
  // fixed indexes are used on a shorter list.
  ASSERT_EQ(texts.size(), 3u);

  // Taken from the face table instead of being spelled out, so the test still holds if Arial is
  // mapped to another face.
  const std::string face = platform::gdi::mappedFace("Arial");
  const Step& d = texts[0];
  EXPECT_EQ(d.kind, Step::Kind::TextInRect);
  EXPECT_EQ(d.flags, 0x840u);
  EXPECT_EQ(d.text, "Vol\t12");
  EXPECT_EQ(d.rect.left, 5);
  EXPECT_EQ(d.rect.top, 6);
  EXPECT_EQ(d.rect.right, 120);
  EXPECT_EQ(d.rect.bottom, 40);
  EXPECT_EQ(d.face, face);
  // The font was asked for with height -13; a negative height names the character height, listed
  // here as a positive number.
  EXPECT_EQ(d.pixelHeight, 13);
  EXPECT_EQ(d.textColor, RGB(200, 0, 0));
  EXPECT_EQ(d.bkMode, TRANSPARENT);
  ASSERT_EQ(d.tabStops.size(), 1u);  // the tab width of DT_EXPANDTABS
  EXPECT_GT(d.tabStops[0], 0);
  // One advance for each of the six characters, with the tab counted as one of them.
  EXPECT_EQ(d.advances.size(), 6u);

  const Step& t = texts[1];
  EXPECT_EQ(t.kind, Step::Kind::TextAt);
  EXPECT_EQ(t.text, "a\tb\tc");
  EXPECT_EQ(t.tabStops, (std::vector<int>{40, 90}));
  EXPECT_EQ(t.tabOrigin, 5);
  // The tabs end at origin + stop.
  ASSERT_EQ(t.advances.size(), 5u);
  // The tab's advance fills what the letter leaves: were "a" 7 pixels wide, its tab would take 33.
  // The stops count from the tab origin, not from the previous tab.
  EXPECT_EQ(t.points[0].x + t.advances[0] + t.advances[1], 5 + 40);
  EXPECT_EQ(t.points[0].x + t.advances[0] + t.advances[1] + t.advances[2] + t.advances[3], 5 + 90);

  const Step& o = texts[2];
  EXPECT_EQ(o.bkMode, OPAQUE);
  EXPECT_EQ(o.bkColor, RGB(0, 255, 0));
  EXPECT_TRUE(o.clipped);
  EXPECT_EQ(o.clipBox.right, 30);
  // The first text may be listed with some clip of its own, but not with the one set after it.
  EXPECT_FALSE(d.clipped && d.clipBox.right == 30);
  DeleteMetaFile(mf);
}

// Makes one call of each sort and checks the listing in call order, so the indexes below follow
// the order of the calls above.
TEST(RecordingListing, EachCallListsItsKind) {
  HDC rec = CreateMetaFile(nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
  RECT r{1, 1, 20, 20};
  FillRect(rec, &r, red);
  FrameRect(rec, &r, red);
  {
    Selected s(rec, obj(hatch), false);
    Ellipse(rec, 0, 0, 30, 20);
    POINT tri[3] = {{0, 0}, {10, 0}, {5, 8}};
    Polygon(rec, tri, 3);
  }
  SetPixel(rec, 3, 4, RGB(1, 2, 3));
  Canvas src(4, 4, RGB(0, 0, 0));
  BitBlt(rec, 0, 0, 4, 4, src.dc(), 0, 0, SRCCOPY);
  HMETAFILE mf = CloseMetaFile(rec);
  const auto steps = platform::gdi::metafileOps(mf);
  // Six drawing calls give six steps. Selecting the hatch brush adds none; it appears as the brush
  // of the two figures.
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].kind, Step::Kind::Fill);
  EXPECT_EQ(steps[0].brushColor, RGB(255, 0, 0));
  EXPECT_EQ(steps[1].kind, Step::Kind::Frame);
  EXPECT_EQ(steps[2].kind, Step::Kind::Figure);
  EXPECT_EQ(steps[2].shape, Step::Shape::Ellipse);
  EXPECT_EQ(steps[2].brushStyle, BS_HATCHED);
  EXPECT_EQ(steps[2].hatch, HS_CROSS);
  EXPECT_EQ(steps[3].shape, Step::Shape::Polygon);
  EXPECT_EQ(steps[3].points.size(), 3u);
  EXPECT_EQ(steps[4].kind, Step::Kind::Pixel);
  EXPECT_EQ(steps[4].color, RGB(1, 2, 3));
  EXPECT_EQ(steps[5].kind, Step::Kind::Blit);
  EXPECT_EQ(steps[5].rop3, SRCCOPY);
  // A null handle gives an empty list, so a caller can loop over the result without testing the
  // handle first.
  EXPECT_TRUE(platform::gdi::metafileOps(nullptr).empty());
  DeleteMetaFile(mf);
  DeleteObject(red);
  DeleteObject(hatch);
}

}  // namespace
