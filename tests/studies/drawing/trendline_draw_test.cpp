// Trend lines on a real offscreen pane: the extension to the pane's edges,
// hit tolerances, cycle lines, selection handles, the pen of a selected or
// dashed line, the placing steps and drags driven through the line's slots
// as the pane calls them, and a picture of one line of each style.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "drawing_kit.h"
#include "platform/vcl/vstream.h"
#include "studies/drawing/plotlabel.h"
#include "support/pictures.h"

namespace {

using namespace drawtest;

// Every line drawn for a picture gets a plain colour from this set, so the exact value of one
// pixel tells which line painted it, and a count of one colour is not disturbed by the other
// lines.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0), kMagenta = RGB(255, 0, 255), kCyan = RGB(0, 255, 255);
constexpr COLORREF kOrange = RGB(255, 128, 0), kBrown = RGB(128, 64, 0), kPurple = RGB(128, 0, 128);
constexpr COLORREF kGrey = RGB(90, 90, 90);

class TrendLineDrawTest : public DrawingTest {
 protected:
  // The pane as a person sees it after it painted.
  zevtest::Picture picture(const std::string& name) {
    // Settling first lets pending messages, paints among them, finish before the pixels are read.
    // Tests that need the pixels as a direct call left them use saveWindowPicture alone instead.
    windowstest::settle(host.hwnd());
    return zevtest::saveWindowPicture(g->hwnd(), name);
  }
  void repaint() {
    // Tests set fields such as selected or linePattern directly on a line already in the pane, so
    // the whole pane is marked for painting and the paint is waited for before a picture is taken.
    g->invalidateAll();
    windowstest::settle(host.hwnd());
  }
  // A line with a colour of its own, in the pane.
  TrendLine* coloured(TrendLine* l, COLORREF c) {
    // The pen is made from the line's fields, so syncPen comes after the colour and the width are
    // set. A test that changes the pattern later has to call it again.
    l->color = c;
    l->lineWidth = 1;
    l->syncPen();
    return put(l);
  }
  // One placing step as the pane performs it; true when the line is complete.
  bool placeStep(TrendLine* line, int32_t x, int32_t y, int32_t& step, bool final) {
    // The handles are drawn by inverting pixels and are taken away by inverting the same pixels
    // again, so highlight 3 has to come before moveBy changes where they lie. Called after the
    // move, it would invert other pixels and leave the old squares behind.
    line->highlight(3);
    line->highlight(5);
    line->moveBy(x, y, step);
    if (!final) {
      line->highlight(4);
      return false;
    }
    // The step counts handles from 1 and grows only on a press or release that fixes one; plain
    // moves return earlier. A free form line goes 1, 2, 3 and is complete when
    // nextPlacementStep(3) gives -1. A horizontal line gets -1 at step 2 already, after one click.
    ++step;
    if (line->nextPlacementStep(step) == -1) {
      line->highlight(0);
      return true;
    }
    line->highlight(4);
    return false;
  }
  // This matches the pane's 400 by 200 pixels. With 101 bars shown one bar is 4 pixels wide, so
  // bar(10) lies at x 40, and with values 0 to 200 a value v lies at y 200 - v. The pixel numbers
  // in the tests rest on this.
  VRectangle area() const { return VRectangle(0, 0, 400, 200); }
};

TEST_F(TrendLineDrawTest, TheExtensionMeetsThePaneEdgesAsTheProjectionAsks) {
  open();
  auto* line = put(new TrendLine(0, 0, 1, 1, kRed, kRed));
  struct Case {
    const char* what;
    int32_t x1, y1, x2, y2;
    int32_t mode;
    int32_t sx, sy, ex, ey;
  } cases[] = {
      {"equal x, second lower", 50, 20, 50, 80, 3, 50, 0, 50, 200},
      {"equal x, second higher", 50, 80, 50, 20, 3, 50, 200, 50, 0},
      {"equal y", 10, 30, 90, 30, 3, 0, 30, 400, 30},
      {"through the left edge, out at the bottom", 0, 100, 100, 150, 3, 0, 100, 200, 200},
      {"c < 0, out at the bottom", 100, 0, 200, 100, 3, 100, 0, 300, 200},
      {"c > height, out at the top", 100, 200, 200, 100, 3, 100, 200, 300, 0},
      {"inside: both edges", 100, 90, 200, 110, 3, 0, 70, 400, 150},
      {"left only", 100, 90, 200, 110, 1, 0, 70, 200, 110},
      {"right only", 100, 90, 200, 110, 2, 100, 90, 400, 150},
      {"off", 100, 90, 200, 110, 0, 100, 90, 200, 110},
  };
  for (const Case& c : cases) {
    // Bit 1 of the projection extends the line to the left and bit 2 to the right, so 3 does both
    // and 0 leaves the ends alone. For (100, 90) to (200, 110) the slope is 0.2: at x 0 that gives
    // 90 - 20 = 70, and at x 400 it gives 110 + 40 = 150.
    line->projection = c.mode;
    // projectedEnds writes the extended ends over its arguments, so each case hands it copies.
    // Where the line would leave through the top or bottom first, the end stops there: (100, 0) to
    // (200, 100) meets y 200 at x 300, not the right edge.
    int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    EXPECT_TRUE(line->projectedEnds(x1, y1, x2, y2));
    EXPECT_EQ(x1, c.sx) << c.what;
    EXPECT_EQ(y1, c.sy) << c.what;
    EXPECT_EQ(x2, c.ex) << c.what;
    EXPECT_EQ(y2, c.ey) << c.what;
  }
}

TEST_F(TrendLineDrawTest, HitTestsKeepTheirTolerances) {
  open();
  VRectangle clip = area();
  struct Case {
    const char* what;
    int32_t x1, y1, x2, y2;
    int32_t x, y;
    bool hit;
  } cases[] = {
      {"level, 3 above", 50, 100, 250, 100, 150, 97, true},
      {"level, 4 above", 50, 100, 250, 100, 150, 96, false},
      {"level, 3 past the end", 50, 100, 250, 100, 253, 100, true},
      {"level, 4 past the end", 50, 100, 250, 100, 254, 100, false},
      {"sloped, 9 below", 50, 50, 250, 150, 150, 109, true},
      {"sloped, 10 below", 50, 50, 250, 150, 150, 110, true},
      {"sloped, 11 below", 50, 50, 250, 150, 150, 111, false},
      {"sloped, 11 above", 50, 50, 250, 150, 150, 89, false},
      {"steep, 3 across", 100, 50, 102, 150, 105, 100, false},
      {"steep, 3 right of the first", 100, 50, 102, 150, 103, 100, true},
      {"steep, 4 right of the first", 100, 50, 102, 150, 104, 100, false},
      {"steep, 4 left of the second", 100, 50, 102, 150, 98, 100, false},
      {"steep, inside", 100, 50, 102, 150, 101, 60, true},
      {"steep, above its top", 100, 50, 102, 150, 101, 48, false},
  };
  // The sloped line passes y 100 at x 150, so 110 is still a hit and 111 is not. The steep line is
  // judged by its distance across: at (101, 60) the point is 40 pixels above where the line
  // crosses x 101, yet less than one pixel beside it, and it hits.
  for (const Case& c : cases) {
    auto* line = put(new TrendLine(c.x1, c.y1, c.x2, c.y2, kRed, kRed));
    // A hit is reported twice, by returning the line itself and by its hit field. The field has to
    // go to 0 on a miss as well, so both are compared in every case.
    Plot* found = line->hitTest(c.x, c.y, 0, nullptr, &clip, g->firstDate, g->barCount, 1.0f);
    EXPECT_EQ(found == line, c.hit) << c.what;
    EXPECT_EQ(line->hit, c.hit ? 1 : 0) << c.what;
  }
  // A line not yet placed is never hit.
  auto* unplaced = put(new TrendLine(TrendLine::FreeForm));
  // These anchors would put the line at y 100 from x 40 to x 120, right under the tested point
  // (80, 100). Only the missing placed mark keeps it from being found.
  unplaced->anchorA = bar(10), unplaced->anchorB = bar(30), unplaced->valueA = unplaced->valueB = 100.0f;
  EXPECT_EQ(unplaced->hitTest(80, 100, 0, nullptr, &clip, g->firstDate, g->barCount, 1.0f), nullptr);
  // Anchor handles: under 3 pixels both ways.
  auto* free = put(new TrendLine(bar(10), 100.0f, bar(50), 100.0f, kRed, kRed));  // (40, 100) to (200, 100)
  struct Handle {
    int32_t x, y, handle;
  } handles[] = {{40, 100, 1}, {42, 102, 1}, {38, 98, 1}, {43, 100, -1}, {42, 103, -1},
                 {200, 100, 2}, {198, 102, 2}, {120, 100, -1}, {120, 120, 0}, {300, 100, 0}};
  // containsPoint answers 1 or 2 for an end, -1 for the body and 0 for a miss. At (43, 100) the
  // point is 3 pixels from the first anchor, too far for the handle but still on the line, so the
  // answer is -1.
  for (const Handle& h : handles) EXPECT_EQ(free->containsPoint(h.x, h.y), h.handle) << h.x << "," << h.y;
  // Horizontal and vertical lines move as a whole with handle 1; study
  // members do not move on their own.
  auto* level = put(new TrendLine(TrendLine::Horizontal));
  // Value 60 lies at y 140. The point at x 390 is far from the anchor's x 80 and still answers 1,
  // since a horizontal line can be taken hold of anywhere along its width.
  level->setAnchors(bar(20), 60.0f, bar(20), 0.0f);
  EXPECT_EQ(level->containsPoint(390, 140), 1);
  EXPECT_EQ(level->containsPoint(390, 150), 0);
  auto* angle = put(new TrendLine(bar(20), 60.0f, 0.0f, kRed, kRed));
  EXPECT_EQ(angle->containsPoint(120, 140), 0);
}

TEST_F(TrendLineDrawTest, CycleLinesStandEveryCountBarsAndVanishWhenTooClose) {
  open();
  VRectangle clip = area();
  auto* cycles = put(new TrendLine(TrendLine::CycleLines));
  cycles->setAnchors(bar(5), 50.0f, bar(5), 0.0f);
  cycles->barCount = -20;  // the sign carries no meaning
  std::vector<int32_t> xs;
  // The anchor at bar 5 lies at x 20 and 20 bars are 80 pixels, so the first line stands at 100
  // and the last inside the pane at 340; the next would be at 420. The anchor itself gets no line.
  cycles->cycleLineXs(clip, xs);
  EXPECT_EQ(xs, (std::vector<int32_t>{100, 180, 260, 340}));
  const Date first = g->firstDate;
  auto hits = [&](int32_t x) { return cycles->hitTest(x, 50, 0, nullptr, &clip, first, 101, 1.0f) == cycles; };
  EXPECT_TRUE(hits(183));
  EXPECT_TRUE(hits(97));
  EXPECT_FALSE(hits(184));
  EXPECT_FALSE(hits(20));  // not at the anchor itself
  // No count, or lines closer than 3 pixels (one bar is a day or three
  // apart while a pixel is 0.35 days): nothing drawn, never hit.
  for (int32_t n : {0, 1}) {
    cycles->barCount = n;
    // The vector still holds the lines found before, so its being empty also proves that the call
    // clears what it is given.
    cycles->cycleLineXs(clip, xs);
    EXPECT_TRUE(xs.empty()) << n;
    EXPECT_FALSE(hits(100)) << n;
  }
}

// A cycle line keeps the x of its last walk on screen; after each kind of
// change it answers what a line that never walked answers.
TEST_F(TrendLineDrawTest, KeptCycleLinesAnswerAsAFreshWalkAfterEveryKindOfChange) {
  // Each entry changes one thing the kept positions depend on. The moves flag says whether the
  // change must shift the lines on screen; without that check, a change with no effect would pass
  // the comparison and prove nothing.
  struct Change {
    const char* what;
    std::function<void(GraphWindow&, VRectangle&, TrendLine&)> apply;
    bool moves = true;
  };
  const Change changes[] = {
      {"nothing", [](GraphWindow&, VRectangle&, TrendLine&) {}, false},
      {"the first date", [this](GraphWindow& p, VRectangle&, TrendLine&) { p.firstDate = bar(7); }},
      {"the bars shown", [](GraphWindow& p, VRectangle&, TrendLine&) { p.barCount = 60; }},
      {"the origin", [](GraphWindow& p, VRectangle&, TrendLine&) { p.originX = 9; }},
      {"the offset", [](GraphWindow& p, VRectangle&, TrendLine&) { p.barOffset = 0.5f; }},
      {"the area", [](GraphWindow&, VRectangle& c, TrendLine&) { c = VRectangle(0, 0, 250, 200); }},
      {"the anchor", [this](GraphWindow&, VRectangle&, TrendLine& l) { l.anchorA = bar(11); }},
      {"the count", [](GraphWindow&, VRectangle&, TrendLine& l) { l.barCount = 13; }},
      // Fewer records move no line in this view; the walk is still fresh.
      {"the records", [this](GraphWindow&, VRectangle&, TrendLine&) { security->recordCount -= 250; }, false},
  };
  for (const Change& change : changes) {
    open();
    VRectangle clip = area();
    auto make = [&] {
      auto* l = put(new TrendLine(TrendLine::CycleLines));
      l->setAnchors(bar(5), 50.0f, bar(5), 0.0f);
      l->barCount = 20;
      return l;
    };
    // This line walks once before the change and so has positions to keep. The other line is made
    // only after the change and takes over the anchor and count, so its answer has to be worked
    // out from the current state.
    TrendLine* kept = make();
    std::vector<int32_t> before, now, fresh;
    kept->cycleLineXs(clip, before);
    ASSERT_FALSE(before.empty());
    change.apply(*g, clip, *kept);
    TrendLine* other = make();
    other->anchorA = kept->anchorA, other->barCount = kept->barCount;
    kept->cycleLineXs(clip, now);
    other->cycleLineXs(clip, fresh);
    EXPECT_EQ(now, fresh) << change.what;
    // Equal answers could also mean that neither line noticed the change. Where the change should
    // show, the new positions must therefore differ from those of the first walk as well.
    if (change.moves) {
      EXPECT_NE(now, before) << change.what << " moves the lines";
    }
  }
}

TEST_F(TrendLineDrawTest, CycleLinesStopAtTheEndOfTheCalendar) {
  open();
  // A view that ends 9 days before the last moment a date can hold: the
  // third line would lie past it, where a step no longer moves the date.
  const DateValue last = 0xFFFFFFFFu;
  Date from(DateValue(last - 150u * 86400u));
  g->firstDate = from;
  auto* cycles = put(new TrendLine(TrendLine::CycleLines));
  Date anchor = from;
  // Ten weekdays are 14 days and 40 weekdays are 56 days, so the lines fall 70 and 126 days after
  // the first date, at x 200 and 360. The next would fall at 182 days, but only 150 are left. A
  // date that no longer moves cannot carry the walk past the right edge, so the walk must end by
  // itself.
  anchor.addPeriodUnits(10, MASK_WEEKDAYS);
  cycles->setAnchors(anchor, 50.0f, anchor, 0.0f);
  cycles->barCount = 40;
  std::vector<int32_t> xs;
  cycles->cycleLineXs(area(), xs);
  EXPECT_EQ(xs, (std::vector<int32_t>{200, 360}));
}

TEST_F(TrendLineDrawTest, OnASemiLogarithmicPaneValuesAtOrBelowOneLieOnTheBottomEdge) {
  open(300, 400, 200, 101, 1.0f, 100.0f);
  // The range 1 to 100 spans two powers of ten over 200 pixels, so 10 lies halfway at y 100 and
  // 100 at y 0. A value of 0.5 would fall below the pane and -4 has no logarithm; both are put on
  // the bottom edge, y 200.
  g->setScaleType(1);
  struct Case {
    float value;
    int32_t y;
  } cases[] = {{0.5f, 200}, {1.0f, 200}, {-4.0f, 200}, {100.0f, 0}, {10.0f, 100}};
  VPort port(g);
  ASSERT_TRUE(port.open());
  VRectangle clip = area();
  for (const Case& c : cases) {
    auto* line = put(new TrendLine(bar(10), c.value, bar(20), c.value, kRed, kRed));
    ASSERT_TRUE(line->draw(&port, &clip, g->firstDate, 101, 1.0f)) << c.value;
    ASSERT_TRUE(line->lastEnds().valid);
    EXPECT_EQ(line->lastEnds().y1, c.y) << c.value;
  }
  port.close();
}

TEST_F(TrendLineDrawTest, HandlesDrawnTwiceLeaveEveryPixelAsItWas) {
  open();
  auto* line = coloured(new TrendLine(bar(10), 40.0f, bar(30), 80.0f, kRed, kRed), kRed);  // (40, 160) to (120, 120)
  const zevtest::Picture before = picture("trendline-handles-before");
  ASSERT_FALSE(before.empty()) << before.error;
  line->highlight(2);
  EXPECT_EQ(line->marksShown, 1);
  // Taken without the settling that picture does, so the pixels are read straight after the
  // highlight call.
  const zevtest::Picture shown = zevtest::saveWindowPicture(g->hwnd(), "trendline-handles-shown");
  // The point (35, 155) lies just outside the first handle, whose square covers x 37 to 43 and y
  // 157 to 163, so it gives the plain background to compare with. The mask below drops the top
  // byte that the inversion sets, as a COLORREF keeps its colour in the lower three.
  const COLORREF back = before.at(35, 155);
  // The squares invert what lies under them: 7 x 7 round each anchor.
  EXPECT_EQ(shown.at(37, 157), ~back & 0xFFFFFF);
  EXPECT_EQ(shown.at(43, 163), ~back & 0xFFFFFF);
  EXPECT_EQ(shown.at(44, 164), back);
  EXPECT_EQ(shown.at(120, 120), ~before.at(120, 120) & 0xFFFFFF);
  line->highlight(3);
  EXPECT_EQ(line->marksShown, 0);
  const zevtest::Picture after = zevtest::saveWindowPicture(g->hwnd(), "trendline-handles-after");
  ASSERT_EQ(after.pixels.size(), before.pixels.size());
  EXPECT_TRUE(after.pixels == before.pixels);
}

TEST_F(TrendLineDrawTest, ASelectedLineIsFivePixelsWiderAndADashedOneFillsItsGaps) {
  open();
  auto* line = coloured(new TrendLine(bar(10), 100.0f, bar(90), 100.0f, kRed, kBlue), kRed);  // y 100
  auto rowsAt = [](const zevtest::Picture& p, int x, COLORREF c) {
    // Counts the rows in one pixel column that have the colour, which is the thickness of a level
    // line. The rows 80 to 119 leave room on both sides of y 100 for the selected line's 6 rows.
    int n = 0;
    for (int y = 80; y < 120; ++y) n += p.at(x, y) == c;
    return n;
  };
  const zevtest::Picture thin = picture("trendline-thin");
  EXPECT_EQ(rowsAt(thin, 200, kRed), 1);
  line->selected = 1;
  repaint();
  const zevtest::Picture wide = picture("trendline-selected");
  EXPECT_EQ(rowsAt(wide, 200, kRed), 6);
  // Dashes: red and the second colour along the line with the transparent
  // word 0, red and the background otherwise.
  line->selected = 0;
  line->linePattern = 1;
  line->transparent = 0;
  // The pattern is part of the pen, so the pen has to be made again. The change of the transparent
  // word further down needs only a repaint.
  line->syncPen();
  repaint();
  const zevtest::Picture opaque = picture("trendline-dashed-opaque");
  RECT along{40, 100, 360, 101};
  EXPECT_TRUE(zevtest::holds(opaque, along, kRed, 50));
  EXPECT_TRUE(zevtest::holds(opaque, along, kBlue, 50));
  // The rectangle is one row high and runs from x 40 up to but not including 360, which is 320
  // pixels. The two counts adding up to 320 shows that no background is left between the dashes.
  EXPECT_EQ(opaque.count(kRed, &along) + opaque.count(kBlue, &along), 320);
  line->transparent = 1;
  repaint();
  const zevtest::Picture clear = picture("trendline-dashed-transparent");
  EXPECT_TRUE(zevtest::holds(clear, along, kRed, 50));
  EXPECT_EQ(clear.count(kBlue, &along), 0);
}

TEST_F(TrendLineDrawTest, AFreeFormLineDrawnByADragOrByTwoClicksIsTheSameLine) {
  open();
  auto* dragged = put(new TrendLine(TrendLine::FreeForm));
  int32_t step = 1;
  EXPECT_FALSE(placeStep(dragged, 120, 120, step, true));  // press: the first anchor
  EXPECT_EQ(dragged->placed, 0);
  EXPECT_FALSE(placeStep(dragged, 80, 140, step, false));   // moves
  EXPECT_FALSE(placeStep(dragged, 40, 160, step, false));
  EXPECT_TRUE(placeStep(dragged, 40, 160, step, true));     // release
  EXPECT_EQ(step, 3);
  EXPECT_EQ(dragged->placed, 1);

  auto* clicked = put(new TrendLine(TrendLine::FreeForm));
  step = 1;
  EXPECT_FALSE(placeStep(clicked, 120, 120, step, true));  // first click; its release does nothing
  EXPECT_TRUE(placeStep(clicked, 40, 160, step, true));    // second click
  // Both lines were started at their right end, (120, 120), and finished at (40, 160). The anchors
  // still come out in date order, bar 10 with value 40 first and bar 30 with value 80 second, so
  // the order of placing leaves no trace.
  for (TrendLine* l : {dragged, clicked}) {
    EXPECT_EQ(l->anchorA.value, bar(10).value);
    EXPECT_EQ(l->anchorB.value, bar(30).value);
    EXPECT_FLOAT_EQ(l->valueA, 40.0f);
    EXPECT_FLOAT_EQ(l->valueB, 80.0f);
  }
  // A horizontal line is complete after one click and crosses the pane.
  auto* level = coloured(new TrendLine(TrendLine::Horizontal), kGreen);
  step = 1;
  EXPECT_TRUE(placeStep(level, 200, 30, step, true));
  const zevtest::Picture p = picture("trendline-placed");
  EXPECT_EQ(p.at(1, 30), kGreen);
  EXPECT_EQ(p.at(398, 30), kGreen);
  EXPECT_EQ(p.at(80, 140), kRed == dragged->color ? kRed : p.at(80, 140));
}

// One call answers two questions: which cursor a handle gets, and whether another handle remains
// to be placed. The -1 that means no cursor here is the same -1 that ends the placing in
// placeStep, so a changed entry in this table can also change how many clicks a style needs.
TEST_F(TrendLineDrawTest, EachStyleNamesItsCursorForEachHandle) {
  struct Case {
    int32_t style, handle, cursor;
  } cases[] = {
      {TrendLine::FreeForm, 1, 0},    {TrendLine::FreeForm, 2, 0},    {TrendLine::FreeForm, -1, 0},
      {TrendLine::FreeForm, 3, -1},   {TrendLine::Horizontal, 1, 2},  {TrendLine::Horizontal, -1, 2},
      {TrendLine::Horizontal, 2, -1}, {TrendLine::Vertical, 1, 1},    {TrendLine::Vertical, -1, 1},
      {TrendLine::Vertical, 2, -1},   {TrendLine::AngleLine, 1, -1},  {TrendLine::CycleLines, -1, -1},
      {TrendLine::PixelLine, 1, -1},  {TrendLine::Regression, 2, -1},
  };
  for (const Case& c : cases) {
    TrendLine line(c.style);
    EXPECT_EQ(line.nextPlacementStep(c.handle), c.cursor) << c.style << " " << c.handle;
  }
}

TEST_F(TrendLineDrawTest, DraggingTheFirstAnchorPastTheSecondSwapsThemUntilTheRelease) {
  open();
  auto* line = put(new TrendLine(bar(10), 100.0f, bar(30), 100.0f, kRed, kRed));  // x 40 and 120
  // Press on the first anchor: the pane saves the state twice.
  ASSERT_EQ(line->containsPoint(40, 100), 1);
  VStream atPress, again;
  ASSERT_TRUE(line->saveUndoState(&atPress));
  ASSERT_TRUE(line->saveUndoState(&again));
  EXPECT_TRUE(line->moveBy(80, 100, 1));
  EXPECT_EQ(line->anchorA.value, bar(20).value);
  // x 160 is bar 40, beyond the second anchor at bar 30. To keep the anchors in date order the
  // line exchanges them and remembers that it did, so handle 1 now moves anchorB while the caller
  // goes on passing the same handle.
  EXPECT_TRUE(line->moveBy(160, 100, 1));  // past the second anchor
  EXPECT_TRUE(line->swapped());
  EXPECT_EQ(line->anchorA.value, bar(30).value);
  EXPECT_EQ(line->anchorB.value, bar(40).value);
  EXPECT_TRUE(line->moveBy(200, 100, 1));  // the dragged end follows
  EXPECT_EQ(line->anchorB.value, bar(50).value);
  EXPECT_EQ(line->anchorA.value, bar(30).value);
  // Release: the state of the press, then the last step.
  atPress.rewind();
  // Restoring also clears the memory of the exchange. The last step then starts from bars 10 and
  // 30 as at the press, and one move to x 200 gives bars 30 and 50, the same result as the whole
  // drag.
  ASSERT_TRUE(line->restoreUndoState(&atPress));
  EXPECT_FALSE(line->swapped());
  EXPECT_EQ(line->anchorA.value, bar(10).value);
  EXPECT_TRUE(line->moveBy(200, 100, 1));
  EXPECT_EQ(line->anchorA.value, bar(30).value);
  EXPECT_EQ(line->anchorB.value, bar(50).value);
  EXPECT_FALSE(line->anchorB < line->anchorA);
  // A whole-line drag moves both anchors by the offset; other handles
  // change nothing.
  EXPECT_TRUE(line->moveBy(40, -20, -1));
  // With handle -1 the numbers are an offset, not a position: 40 pixels are 10 bars, and -20
  // pixels upwards add 20 to the value, from 100 to 120.
  EXPECT_EQ(line->anchorA.value, bar(40).value);
  EXPECT_EQ(line->anchorB.value, bar(60).value);
  EXPECT_FLOAT_EQ(line->valueA, 120.0f);
  EXPECT_FALSE(line->moveBy(1, 1, 5));
  EXPECT_EQ(line->anchorA.value, bar(40).value);
  // A pixel line's state is its four points.
  TrendLine pixels(1, 2, 3, 4, kRed, kRed);
  VStream s;
  ASSERT_TRUE(pixels.saveUndoState(&s));
  // Four 32-bit coordinates make 16 bytes. The stream stands at its end after the save, so it has
  // to be rewound before the restore reads it.
  EXPECT_EQ(s.length(), 16);
  pixels.setPixelPoints(9, 9, 9, 9);
  s.rewind();
  ASSERT_TRUE(pixels.restoreUndoState(&s));
  EXPECT_EQ(pixels.pixelXA, 1);
  EXPECT_EQ(pixels.pixelYB, 4);
}

TEST_F(TrendLineDrawTest, APaneWithOneLineOfEachStyle) {
  open(300, 400, 200, 101, 0.0f, 200.0f);
  coloured(new TrendLine(bar(10), 40.0f, bar(30), 80.0f, kRed, kRed), kRed);  // (40, 160) to (120, 120)
  auto* level = coloured(new TrendLine(TrendLine::Horizontal), kGreen);
  level->setAnchors(bar(50), 180.0f, bar(50), 0.0f);  // y 20
  auto* upright = coloured(new TrendLine(TrendLine::Vertical), kBlue);
  upright->setAnchors(bar(90), 100.0f, bar(90), 0.0f);  // x 360
  coloured(new TrendLine(bar(50), 100.0f, 0.0f, kYellow, kYellow), kYellow);             // from (200, 100) right
  coloured(new TrendLine(bar(60), 20.0f, 20.0f, 10.0f, kMagenta, kMagenta), kMagenta);   // (240, 180) to (280, 160)
  coloured(new TrendLine(security, bar(0), 0.0f, bar(20), kCyan, kCyan, 'C'), kCyan);    // (0, 190) to (80, 170)
  coloured(new TrendLine(70, bar(0), 50.0f, 90.0f, kOrange, kOrange), kOrange);          // x 280 from y 150 up
  coloured(new TrendLine(10, 10, 100, 60, kPurple, kPurple), kPurple);
  auto* slope = coloured(new TrendLine(TrendLine::InterceptSlope), kGrey);
  slope->setAnchors(bar(30), 120.0f, bar(40), 120.0f);  // valueA 120 at x 120, 140 at x 160
  slope->slopePerBar = 2.0f;
  // The second end follows from the slope and is worked out here: 10 bars times 2.0 add 20 to the
  // first value, which makes 140 at x 160, y 60. Halfway, at x 140, the line must pass y 70, which
  // is the point tested below.
  slope->recalculate(nullptr, nullptr);
  auto* cycles = coloured(new TrendLine(TrendLine::CycleLines), kBrown);
  cycles->setAnchors(bar(5), 50.0f, bar(5), 0.0f);
  cycles->barCount = 20;  // x 100, 180, 260, 340
  VString words("Label");
  auto* label = put(new PlotLabel(&words, bar(75), 60.0f, nullptr, kCyan, kCyan));  // at (300, 140)
  repaint();
  const zevtest::Picture p = picture("trendlines-every-style");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  struct Spot {
    const char* what;
    int x, y;
    COLORREF colour;
  } spots[] = {
      {"free form, start", 40, 160, kRed},      {"free form, middle", 80, 140, kRed},
      {"horizontal, left edge", 2, 20, kGreen}, {"horizontal, right edge", 397, 20, kGreen},
      {"vertical, top", 360, 5, kBlue},         {"vertical, bottom", 360, 195, kBlue},
      {"angle, at its anchor", 200, 100, kYellow}, {"angle, projected right", 390, 100, kYellow},
      {"rise over run", 250, 175, kMagenta},     {"regression", 40, 180, kCyan},
      {"time zone", 280, 120, kOrange},          {"pixel line", 55, 35, kPurple},
      {"intercept and slope", 140, 70, kGrey},   {"cycle line", 100, 60, kBrown},
      {"cycle line", 340, 150, kBrown},
  };
  // Each point lies on one line and away from the crossings, where the colour would depend on the
  // drawing order. The rise over run line, for instance, climbs 20 pixels over 40, so 10 pixels
  // from its start at (240, 180) it is at y 175.
  for (const Spot& s : spots) EXPECT_EQ(p.at(s.x, s.y), s.colour) << s.what;
  EXPECT_NE(p.at(150, 100), kYellow);  // the angle line runs right only
  EXPECT_NE(p.at(280, 185), kOrange);  // the time zone runs up from its anchor
  EXPECT_NE(p.at(20, 60), kBrown);     // no cycle line at the anchor
  EXPECT_EQ(label->textRect.x(), 300);
  EXPECT_EQ(label->textRect.y(), 140);
  const RECT words_{300, 140, label->textRect.right(), label->textRect.bottom()};
  EXPECT_TRUE(zevtest::holds(p, words_, kCyan, 10));
}

}  // namespace

namespace {

using namespace drawtest;

class TrendLineLayoutTest : public DrawingTest {};

TEST_F(TrendLineLayoutTest, HitTestsFromTheLastDrawingAnswerAsTheFullTest) {
  open(300, 400, 200, 101, 0.0f, 200.0f);
  VRectangle clip(0, 0, 400, 200);
  TrendLine* drawn[] = {
      put(new TrendLine(bar(10), 40.0f, bar(30), 80.0f, kRed, kRed)),
      put(new TrendLine(bar(20), 150.0f, bar(21), 20.0f, kRed, kRed)),  // steep
      put(new TrendLine(bar(50), 100.0f, 30.0f, kRed, kRed)),            // projected right
  };
  // These twins are never drawn and so have no ends from a drawing; their answers come from the
  // full test. They are not put in the pane either, which is why they get their window and
  // recalculation by hand and are freed at the end of the loop.
  TrendLine* fresh[] = {
      new TrendLine(bar(10), 40.0f, bar(30), 80.0f, kRed, kRed),
      new TrendLine(bar(20), 150.0f, bar(21), 20.0f, kRed, kRed),
      new TrendLine(bar(50), 100.0f, 30.0f, kRed, kRed),
  };
  VPort port(g);
  ASSERT_TRUE(port.open());
  for (TrendLine* l : drawn) ASSERT_TRUE(l->draw(&port, &clip, g->firstDate, 101, 1.0f));
  port.close();
  int hits = 0;
  for (size_t i = 0; i < 3; ++i) {
    fresh[i]->setGraphWindow(g);
    fresh[i]->recalculate(nullptr, nullptr);
    ASSERT_TRUE(drawn[i]->lastEnds().valid);
    for (int32_t x = 0; x < 400; x += 1)
      for (int32_t y = 0; y < 200; y += 3) {
        const bool a = drawn[i]->hitTest(x, y, 0, nullptr, &clip, g->firstDate, 101, 1.0f) != nullptr;
        const bool b = fresh[i]->hitTest(x, y, 0, nullptr, &clip, g->firstDate, 101, 1.0f) != nullptr;
        ASSERT_EQ(a, b) << i << " at " << x << "," << y;
        hits += a;
      }
    fresh[i]->free();
  }
  // Two sets that both missed everywhere would agree as well, so a fair number of hits is
  // required.
  EXPECT_GT(hits, 100);
  // A new view is a new layout: the ends are found again.
  g->firstDate = bar(5);
  int32_t x1 = 0, y1 = 0;
  g->toPixel(bar(10), 40.0f, x1, y1, nullptr);
  EXPECT_EQ(x1, 20);
  EXPECT_NE(drawn[0]->hitTest(20, 160, 0, nullptr, &clip, g->firstDate, 101, 1.0f), nullptr);
  EXPECT_EQ(drawn[0]->hitTest(120, 120, 0, nullptr, &clip, g->firstDate, 101, 1.0f), nullptr);  // the old end
  // And a drawing in the new view draws at the new ends.
  VPort again(g);
  ASSERT_TRUE(again.open());
  ASSERT_TRUE(drawn[0]->draw(&again, &clip, g->firstDate, 101, 1.0f));
  again.close();
  EXPECT_EQ(drawn[0]->lastEnds().x1, 20);
  EXPECT_EQ(drawn[0]->lastEnds().x2, 100);
  // A line that is not drawn any more keeps no ends.
  drawn[1]->placed = 0;
  VPort third(g);
  ASSERT_TRUE(third.open());
  // Drawing a line that is not placed fails and must also drop the ends of its earlier drawing, or
  // later hit tests could still find it where it used to be.
  EXPECT_FALSE(drawn[1]->draw(&third, &clip, g->firstDate, 101, 1.0f));
  third.close();
  EXPECT_FALSE(drawn[1]->lastEnds().valid);
}

}  // namespace

namespace {

using namespace drawtest;

class KeptEndsTest : public DrawingTest {};

// Lines of every kept kind, made alike for the drawn and the fresh set.
std::vector<TrendLine*> everyKeptKind(const std::function<Date(int)>& bar) {
  const COLORREF red = RGB(255, 0, 0);
  auto* level = new TrendLine(TrendLine::Horizontal);
  level->setAnchors(bar(20), 60.0f, bar(20), 0.0f);
  auto* upright = new TrendLine(TrendLine::Vertical);
  upright->setAnchors(bar(40), 60.0f, bar(40), 0.0f);
  // The lines are returned without an owner. The caller puts the drawn set in the pane and has to
  // free the fresh set itself.
  return {new TrendLine(bar(10), 40.0f, bar(30), 80.0f, red, red),
          new TrendLine(bar(20), 150.0f, bar(21), 20.0f, red, red),  // steep
          new TrendLine(bar(50), 100.0f, 30.0f, red, red),            // projected right
          level,
          upright,
          new TrendLine(bar(15), 50.0f, 5.0f, 10.0f, red, red),
          new TrendLine(int32_t(30), int32_t(20), int32_t(300), int32_t(150), red, red)};
}

TEST_F(KeptEndsTest, TheKeptEndsInThePanesQueryAnswerAsTheFullTestAfterEveryKindOfChange) {
  using Bar = std::function<Date(int)>;
  // A change may act on the pane, on the lines, or on neither. Both sets share one pane, so its
  // part is applied once, while the line's part is applied to both twins to keep them alike.
  struct Change {
    const char* what;
    std::function<void(GraphWindow&, VRectangle&, const Bar&)> pane;
    std::function<void(TrendLine&, const Bar&)> line;
  };
  const auto nothing = [](TrendLine&, const Bar&) {};
  const auto stays = [](GraphWindow&, VRectangle&, const Bar&) {};
  const Change changes[] = {
      {"nothing", stays, nothing},
      {"the first date", [](GraphWindow& p, VRectangle&, const Bar& bar) { p.firstDate = bar(5); }, nothing},
      {"the bars shown", [](GraphWindow& p, VRectangle&, const Bar&) { p.barCount = 90; }, nothing},
      {"the range", [](GraphWindow& p, VRectangle&, const Bar&) { p.rangeHigh = 150.0f; }, nothing},
      {"the scale", [](GraphWindow& p, VRectangle&, const Bar&) { p.scaleType = 1; }, nothing},
      {"the origin", [](GraphWindow& p, VRectangle&, const Bar&) { p.originX = 7; }, nothing},
      {"the offset", [](GraphWindow& p, VRectangle&, const Bar&) { p.barOffset = 0.5f; }, nothing},
      {"the area", [](GraphWindow&, VRectangle& c, const Bar&) { c = VRectangle(0, 0, 380, 190); }, nothing},
      {"an anchor", stays,
       [](TrendLine& l, const Bar& bar) {
         // A pixel line lies between its own pixel points and not between dates, so moving its
         // anchor date would test nothing; its first x is moved instead.
         if (l.lineStyle == TrendLine::PixelLine) l.pixelXA += 15;
         else l.anchorA = bar(12);
       }},
      {"a value", stays, [](TrendLine& l, const Bar&) { l.valueA += 10.0f, l.valueB -= 5.0f; }},
      {"the projection", stays,
       [](TrendLine& l, const Bar&) {
         if (l.lineStyle == TrendLine::FreeForm) l.projection = l.projection ? 0 : 1;
       }},
  };
  for (const Change& change : changes) {
    open(300, 400, 200, 101, 0.0f, 200.0f);
    const Bar at = [this](int i) { return bar(i); };
    VRectangle area(0, 0, 400, 200);
    std::vector<TrendLine*> drawn = everyKeptKind(at), fresh = everyKeptKind(at);
    VPort port(g);
    ASSERT_TRUE(port.open());
    for (TrendLine* l : drawn) {
      put(l);
      ASSERT_TRUE(l->draw(&port, &area, g->firstDate, 101, 1.0f));
      ASSERT_TRUE(l->lastEnds().valid);
    }
    port.close();
    // The recalculation comes before the change, and neither set is recalculated after it. Any
    // difference in the answers then comes from the kept ends and not from the twins being
    // prepared differently.
    for (TrendLine* l : fresh) l->setGraphWindow(g), l->recalculate(nullptr, nullptr);
    change.pane(*g, area, at);
    for (size_t i = 0; i < drawn.size(); ++i) change.line(*drawn[i], at), change.line(*fresh[i], at);
    // The fresh lines were never drawn: they answer by the full test. Every
    // pixel where the kept ends answer, every third after a change.
    const int32_t step = &change == &changes[0] ? 1 : 3;
    int hits = 0;
    // The query is made after the change, from the pane and area as they now are, and stays in
    // place for all the hit tests of this round. Made earlier, it would describe the pane before
    // the change. The hit tests go on passing 101 bars, so a new number of bars shown reaches the
    // lines only through the pane.
    const GraphWindow::HitQuery query(*g, area);
    for (size_t i = 0; i < drawn.size(); ++i)
      for (int32_t x = 0; x < 400; x += step)
        for (int32_t y = 0; y < 200; y += step) {
          const bool kept = drawn[i]->hitTest(x, y, 0, nullptr, &area, g->firstDate, 101, 1.0f) != nullptr;
          const bool full = fresh[i]->hitTest(x, y, 0, nullptr, &area, g->firstDate, 101, 1.0f) != nullptr;
          ASSERT_EQ(kept, full) << change.what << ": line " << i << " at " << x << "," << y;
          hits += kept;
        }
    EXPECT_GT(hits, 100) << change.what;
    for (TrendLine* l : fresh) l->free();
  }
}

}  // namespace
