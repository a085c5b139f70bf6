// A pane's grids, markers and cursor line: where the lines fall, the
// pattern dots on the pane's backing image and on a printed page, the six
// grid bitmaps, the marker shapes through the recording port, and the
// cursor line that a second drawing removes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/marker.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "platform/vcl/vcollection.h"
#include "platform/win32/module.h"
#include "platform/wincore/gdi.h"
#include "platform/wincore/icons.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using namespace charttest;
using platform::gdi::MetaStep;

constexpr COLORREF kGrid = RGB(255, 0, 0);

// The pane g draws and the axis window supplies the marks: the grid methods find gridMarks and
// boundaryMarks through chart->dateAxis. Results are checked in two ways, as steps recorded on a
// metafile port and as pixels read back from the pane's window.
class GridTest : public PaneTest {
 protected:
  // A chart with a pane of w x h pixels and a date axis whose marks the
  // test sets.
  void SetUp() override {
    PaneTest::SetUp();
    chart = chartOf({daily()});
    plot = new TestPlot(0.0f, 100.0f);
    g = paneOf(*chart, plot, 200, 100);
    axis = new GraphWindow;
    chart->dateAxis = axis;
    chart->gridColor = kGrid;
  }
  void TearDown() override {
    // The chart is made to forget the axis before the axis is deleted, so nothing that runs in
    // chart.reset() can reach a deleted window. The fixture owns the axis; it does not delete the
    // plot or the pane itself.
    chart->dateAxis = nullptr;
    delete axis;
    chart.reset();
    PaneTest::TearDown();
  }
  // What the drawing records on a metafile port the pane's size.
  template <class F>
  static std::vector<MetaStep> recorded(F&& drawing) {
    // The recording area has the pane's own 200 by 100 size, so recorded coordinates and window
    // pixels can be compared with the same numbers.
    return recordDrawing(std::forward<F>(drawing), 200, 100);
  }
  // The x of every full-height line.
  static std::vector<int> columns(const std::vector<MetaStep>& steps) {
    // A step counts when it is a line of two points with the same x. The values stay in drawing
    // order, so a comparison with an expected list checks the order of the lines too.
    std::vector<int> xs;
    for (const MetaStep& s : steps)
      if (s.kind == MetaStep::Kind::Line && s.points.size() == 2 && s.points[0].x == s.points[1].x)
        xs.push_back(int(s.points[0].x));
    return xs;
  }
  // '#' for the grid colour along a row or a column of the pane.
  std::string row(int y, int from, int to) {
    // The range is half open: 0 to 16 gives sixteen characters. The colour must match exactly, so
    // a blended or background pixel reads as a dot character.
    std::string out;
    for (int x = from; x < to; ++x) out += platform::readPixel(g->hwnd(), x, y) == kGrid ? '#' : '.';
    return out;
  }
  std::string column(int x, int from, int to) {
    std::string out;
    for (int y = from; y < to; ++y) out += platform::readPixel(g->hwnd(), x, y) == kGrid ? '#' : '.';
    return out;
  }
  // The grid is passed as a member pointer so that one helper serves the horizontal, vertical and
  // demarcation grids. A port that fails to open ends just this helper, not the test that called
  // it, because a fatal assertion returns from the function it stands in.
  void drawOnWindow(int16_t (GraphWindow::*grid)(VPort*, VRectangle*)) {
    VPort port(g);
    ASSERT_TRUE(port.open());
    VRectangle area(0, 0, 200, 100);
    EXPECT_TRUE((g->*grid)(&port, &area));
    port.close();
  }
  // Painting the background over the pane between cases keeps the dots of one pattern from being
  // counted for the next.
  void clear() { platform::fillClient(g->hwnd(), RECT{0, 0, 200, 100}, g->getBackgroundColor()); }

  std::unique_ptr<Chart> chart;
  TestPlot* plot = nullptr;
  GraphWindow* g = nullptr;
  GraphWindow* axis = nullptr;
};

// A grid mark too close to a boundary gives way to it. With a boundary at 100 the marks at 98 and
// 101 disappear, two and one pixels away, while 103, three away, stays. The mark at 250 is
// recorded although the area ends at 200.
TEST_F(GridTest, VerticalLinesBesideADemarcationAreLeftOut) {
  axis->gridMarks = {50, 98, 150, 250};
  axis->boundaryMarks = {100, 200};
  // With penGrids set, each grid line arrives as a recorded line with two ends, which is what
  // columns() looks for.
  chart->penGrids = 1;
  EXPECT_EQ(columns(recorded([&](VPort& p, VRectangle& a) { g->drawVerticalGrid(&p, &a); })),
            (std::vector<int>{50, 150, 250}));
  // Demarcations are pairs of lines.
  EXPECT_EQ(columns(recorded([&](VPort& p, VRectangle& a) { g->drawDemarcationGrid(&p, &a); })),
            (std::vector<int>{100, 101, 200, 201}));
  // Grid marks only, or close on either side of a boundary.
  axis->gridMarks = {10, 20, 101, 103};
  axis->boundaryMarks = {};
  // The same mark at 101 that the next case loses is kept here, which shows that the boundary and
  // not the position removes it.
  EXPECT_EQ(columns(recorded([&](VPort& p, VRectangle& a) { g->drawVerticalGrid(&p, &a); })),
            (std::vector<int>{10, 20, 101, 103}));
  axis->boundaryMarks = {100};
  EXPECT_EQ(columns(recorded([&](VPort& p, VRectangle& a) { g->drawVerticalGrid(&p, &a); })),
            (std::vector<int>{10, 20, 103}));
}

// The clip starts at the smaller of the first grid mark and the first boundary mark: 60 and 40
// give 40, 30 and 40 give 30, and with no grid marks the boundary at 70 decides.
TEST_F(GridTest, WithLeadingBlankBarsTheGridsStartAtTheFirstDateTick) {
  chart->penGrids = 1;
  g->valueLabelY = {30};
  struct Case {
    std::vector<int32_t> grid, boundaries;
    bool blankBars;
    int clipLeft;  // -1: not clipped
  } cases[] = {
      {{60, 90}, {40}, true, 40},   // the boundary comes first
      {{30, 90}, {40}, true, 30},   // the grid mark does
      {{}, {70}, true, 70},
      {{60, 90}, {40}, false, -1},  // no blank bars: no clip
  };
  for (const Case& c : cases) {
    axis->gridMarks = c.grid;
    axis->boundaryMarks = c.boundaries;
    // The start is put back for each case before it is moved, or the five blank periods of one
    // case would add to those of the next and the case without blanks would have some.
    chart->firstShown = chart->calendarStart;
    if (c.blankBars) chart->subPeriods(chart->firstShown, 5, 0);
    ASSERT_EQ(chart->getLeadingBlankBars() > 0, c.blankBars);
    const auto steps = recorded([&](VPort& p, VRectangle& a) { g->drawView(p, a, Date(), 0, 1.0f); });
    ASSERT_FALSE(steps.empty());
    const MetaStep& row = steps.front();  // the horizontal grid comes first
    ASSERT_EQ(row.points.size(), 2u);
    EXPECT_EQ(row.points[0].y, 30);
    // The port's own clip is the area; clipGridStart narrows it.
    const auto clipLeft = [](const MetaStep& s) { return s.clipped ? int(s.clipBox.left) : 0; };
    // The -1 for "not clipped" becomes 0 here, which is also what clipLeft gives for a step
    // without a clip or with the port's whole area as its clip.
    EXPECT_EQ(clipLeft(row), std::max(c.clipLeft, 0));
    // The plots draw unclipped.
    const auto after = recorded([&](VPort& p, VRectangle& a) {
      // A short line drawn on the same port after the view is the last recorded step, so its clip
      // shows whether drawView put the narrowed clip back.
      g->drawView(p, a, Date(), 0, 1.0f);
      p.moveTo(0, 5);
      p.lineTo(10, 5);
    });
    EXPECT_EQ(clipLeft(after.back()), 0);
  }
}

TEST_F(GridTest, PenGridsTakeTheGridColourAndAPatternByStyle) {
  axis->gridMarks = {50};
  axis->boundaryMarks = {120};
  g->valueLabelY = {30};
  chart->penGrids = 1;
  struct Case {
    int32_t style;
    int demarcation, others;  // PS_* styles
  } cases[] = {{0, PS_DASHDOT, PS_DASH}, {1, PS_DASHDOTDOT, PS_DOT}, {2, PS_SOLID, PS_SOLID}};
  for (const Case& c : cases) {
    chart->gridStyle = c.style;
    const auto steps = recorded([&](VPort& p, VRectangle& a) {
      g->drawHorizontalGrid(&p, &a);
      g->drawVerticalGrid(&p, &a);
      g->drawDemarcationGrid(&p, &a);
    });
    // One horizontal line, one vertical line and the two lines of a single demarcation make four
    // steps, in that order. This is why the steps from index 2 on are checked against the
    // demarcation style.
    ASSERT_EQ(steps.size(), 4u) << c.style;
    EXPECT_EQ(steps[0].points[0].y, 30);
    EXPECT_EQ(steps[0].points[1].x, 200);
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].penColor, kGrid);
      EXPECT_EQ(steps[i].penStyle, i >= 2 ? c.demarcation : c.others) << c.style << " line " << i;
    }
  }
}

// The penGrids flag is not set here, so the lines come out as pixel patterns. The fine style has a
// dot every 4 pixels, the coarse one every 8, and style 2 is solid. The origin shifts the pattern:
// at 2 the first dot is at x 2, and at -1 the first visible one is at x 3.
TEST_F(GridTest, AFineHorizontalGridDotsEveryFourPixelsAndTheDotsMoveWithTheOrigin) {
  windowstest::settle(g->hwnd());
  g->valueLabelY = {30};
  struct Case {
    int32_t style, originX;
    std::string dots;  // x 0 to 15
  } cases[] = {{1, 0, "#...#...#...#..."}, {1, 2, "..#...#...#...#."}, {1, -1, "...#...#...#...#"},
               {0, 0, "#.......#......."}, {2, 0, "################"}};
  for (const Case& c : cases) {
    clear();
    chart->gridStyle = c.style;
    g->originX = c.originX;
    drawOnWindow(&GraphWindow::drawHorizontalGrid);
    EXPECT_EQ(row(30, 0, 16), c.dots) << c.style << " at " << c.originX;
    // The row above must stay empty, so a line that is too thick or one row too high is noticed.
    EXPECT_EQ(row(29, 0, 16), std::string(16, '.'));
  }
  g->originX = 0;
}

TEST_F(GridTest, VerticalAndDemarcationPatternsOnTheScreen) {
  windowstest::settle(g->hwnd());
  axis->gridMarks = {40};
  axis->boundaryMarks = {120};
  struct Case {
    int32_t style;
    int x;
    int16_t (GraphWindow::*grid)(VPort*, VRectangle*);
    std::string dots;  // rows 0 to 15
  } cases[] = {
      {1, 40, &GraphWindow::drawVerticalGrid, "#...#...#...#..."},
      {0, 40, &GraphWindow::drawVerticalGrid, "#.......#......."},
      // The demarcation patterns are mostly grid colour (their 0 rows).
      {1, 120, &GraphWindow::drawDemarcationGrid, ".#.#.###.#.#.###"},
      {1, 121, &GraphWindow::drawDemarcationGrid, ".#.#.###.#.#.###"},
      {0, 120, &GraphWindow::drawDemarcationGrid, ".#.#####.#.#####"},
  };
  for (const Case& c : cases) {
    clear();
    chart->gridStyle = c.style;
    drawOnWindow(c.grid);
    EXPECT_EQ(column(c.x, 0, 16), c.dots) << c.style << " at " << c.x;
    // The columns 120 and 121 are the two halves of one demarcation, so the empty neighbour is 122
    // for both. For the single line at 40 it is 41.
    EXPECT_EQ(column(c.x + (c.x == 120 ? 2 : 1), 0, 16), std::string(16, '.'));
  }
}

TEST_F(GridTest, TheSixPatternBitmapsHoldTheirRows) {
  struct Case {
    const char* name;
    uint8_t rows[8];
  } cases[] = {
      {"DemarcationGridCourse", {0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"DemarcationGridFine", {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00}},
      {"VerticalGridCourse", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"VerticalGridFine", {0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}},
      {"HorizontalGridCourse", {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}},
      {"HorizontalGridFine", {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}},
  };
  for (const Case& c : cases) {
    // The bitmaps are read from the running program's own resources, so they must be linked into
    // the test program for this to find them.
    HBITMAP b = LoadBitmap(GetModuleHandle(nullptr), c.name);
    ASSERT_TRUE(b) << c.name;
    BITMAP info{};
    ASSERT_TRUE(GetObject(b, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 8);
    EXPECT_EQ(info.bmBitsPixel, 1) << c.name;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, b);
    for (int y = 0; y < 8; ++y) {
      uint8_t byte = 0;
      // White pixels become set bits with the leftmost pixel in the highest bit. A row whose one
      // black pixel is at x 0 therefore reads 0x7F.
      for (int x = 0; x < 8; ++x)
        if (GetPixel(mem, x, y) == RGB(255, 255, 255)) byte |= uint8_t(0x80 >> x);
      EXPECT_EQ(int(byte), int(c.rows[y])) << c.name << " row " << y;
    }
    // The old object goes back into the device context first, because a bitmap cannot be deleted
    // while it is selected into one.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(b);
  }
}

TEST_F(GridTest, PrintedCoarseVerticalLinesDotEverySixteenRows) {
  // 50.8 millimetres are 2 inches, and 2 inches at 96 dots per inch are 192 pixels. Rendering at
  // 96 again makes one drawn pixel one picture pixel.
  PdfPage page(50.8, 50.8, 96);  // 192 x 192 pixels
  ASSERT_TRUE(page.ok());
  VPort port(&page);
  ASSERT_TRUE(port.open());
  axis->gridMarks = {50};
  axis->boundaryMarks = {};
  g->valueLabelY = {150};
  chart->gridStyle = 0;
  // While printing is set the lines come out black instead of in the grid colour, and the coarse
  // dots stand 16 pixels apart instead of the 8 seen on the screen.
  chart->printing = 1;
  VRectangle area(20, 10, 160, 100);
  EXPECT_TRUE(g->drawVerticalGrid(&port, &area));
  EXPECT_TRUE(g->drawHorizontalGrid(&port, &area));
  chart->printing = 0;
  port.close();
  ASSERT_TRUE(page.finish());
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(page.path(), 96, "grid-printed", pages));
  const zevtest::Picture& p = pages.at(0);
  std::string dots, expected;
  for (int y = 0; y < 100; ++y) {
    // The rows count from the area's top at 10, so the dots expected at rows 0, 16 and so on lie
    // at 10, 26 and so on of the page.
    dots += p.at(50, 10 + y) == RGB(0, 0, 0) ? '#' : '.';
    expected += y % 16 == 0 ? '#' : '.';
  }
  EXPECT_EQ(dots, expected);  // rows 0, 16, ... 96
  std::string across, every16;
  for (int x = 0; x < 48; ++x) {
    across += p.at(20 + x, 150) == RGB(0, 0, 0) ? '#' : '.';
    // The horizontal dots are offset by 7 from the area's left edge at 20: the first three fall at
    // x 27, 43 and 59.
    every16 += x % 16 == 7 ? '#' : '.';
  }
  EXPECT_EQ(across, every16);
}

TEST_F(GridTest, MarkerShapesByCode) {
  struct Case {
    int32_t shape;
    MetaStep::Shape figure;
    std::vector<POINT> points;  // a polygon's, or the lines' ends
    RECT box;
  } cases[] = {
      {1, MetaStep::Shape::Polygon,
       {{100, 50}, {105, 55}, {102, 55}, {102, 62}, {98, 62}, {98, 55}, {95, 55}, {100, 50}}, {}},
      {2, MetaStep::Shape::Polygon,
       {{100, 50}, {105, 45}, {102, 45}, {102, 38}, {98, 38}, {98, 45}, {95, 45}, {100, 50}}, {}},
      {0, MetaStep::Shape::Ellipse, {}, {100, 50, 106, 56}},
      {3, MetaStep::Shape::Rect, {}, {100, 50, 106, 56}},
      {4, MetaStep::Shape::None, {{90, 50}, {110, 50}, {100, 40}, {100, 60}}, {}},
      {9, MetaStep::Shape::None, {}, {}},
  };
  // Codes 5 and 7 draw the arrow of code 1, whose fourth point lies below the tip at 62. Codes 6
  // and 8 draw the arrow of code 2, where that point is above it at 38.
  for (int32_t same : {5, 7, 6, 8}) {
    SCOPED_TRACE(same);
    MarkerPoint a(Date(), 0.0f, same, false, true, 0, RGB(0, 255, 0));
    a.flags = (a.flags & ~3u) | 1;
    a.x = 100;
    a.y = 50;
    const auto steps = recorded([&](VPort& p, VRectangle&) { g->drawMarker(&a, R2_COPYPEN, &p, false); });
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].points.at(3).y, same <= 5 || same == 7 ? 62 : 38);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    MarkerPoint m(Date(), 0.0f, c.shape, true, true, RGB(0, 0, 255), RGB(0, 255, 0));
    m.flags = (m.flags & ~3u) | 1;  // at its pixel position
    m.x = 100;
    m.y = 50;
    const auto steps = recorded([&](VPort& p, VRectangle&) { g->drawMarker(&m, R2_COPYPEN, &p, false); });
    if (c.shape == 9) {
      EXPECT_TRUE(steps.empty());
      continue;
    }
    if (c.figure == MetaStep::Shape::None) {
      // The cross has no figure of its own. It is recorded as two lines, so their ends are strung
      // together and compared as four points: left, right, top, bottom.
      std::vector<POINT> ends;
      for (const MetaStep& s : steps) {
        EXPECT_EQ(s.penColor, RGB(0, 255, 0));
        ends.insert(ends.end(), s.points.begin(), s.points.end());
      }
      ASSERT_EQ(ends.size(), c.points.size());
      // Each point is packed into one number, so a failure shows both coordinates at once: (90,
      // 50) becomes 90050.
      for (size_t i = 0; i < ends.size(); ++i) EXPECT_EQ(ends[i].x * 1000 + ends[i].y, c.points[i].x * 1000 + c.points[i].y);
      continue;
    }
    // Framed, then filled.
    ASSERT_GE(steps.size(), 1u);
    // The filling may be a step of its own or the brush of the figure's step, and either one
    // counts. The frame must be drawn with a visible green pen.
    bool framed = false, filled = false;
    for (const MetaStep& s : steps) {
      if (!s.penNull && s.penColor == RGB(0, 255, 0)) framed = true;
      if (s.kind == MetaStep::Kind::Fill || (s.kind == MetaStep::Kind::Figure && s.brushColor == RGB(0, 0, 255)))
        filled = true;
    }
    EXPECT_TRUE(framed);
    EXPECT_TRUE(filled);
    const MetaStep& first = steps[0];
    EXPECT_EQ(first.shape, c.figure);
    if (!c.points.empty()) {
      ASSERT_EQ(first.points.size(), c.points.size());
      for (size_t i = 0; i < c.points.size(); ++i)
        EXPECT_EQ(first.points[i].x * 1000 + first.points[i].y, c.points[i].x * 1000 + c.points[i].y) << i;
    } else {
      EXPECT_EQ(first.rect.left, c.box.left);
      EXPECT_EQ(first.rect.top, c.box.top);
      EXPECT_EQ(first.rect.right, c.box.right);
      EXPECT_EQ(first.rect.bottom, c.box.bottom);
    }
  }
}

// Four kinds of plot take the same marker list, among them an array plot without a series. Each
// must still draw the marker, and draw it last, so that the marker lies over the plot's own
// drawing.
TEST_F(GridTest, EachPlotDrawsItsMarkersOnItsOwnPort) {
  Security* s = daily();
  auto closes = [&] {
    auto* a = new DataArray(s, 'C');
    for (int32_t i = 0; i < 20; ++i) a->putAt(i, 40.0f);
    a->setCount(20);
    return a;
  };
  struct Case {
    const char* what;
    Plot* plot;
  } cases[] = {{"price bars", new Price(s, RGB(0, 0, 255), 0, 1, 0)},
               {"polyline", new ArrayPlot(closes(), RGB(0, 0, 255), 0, 1, 0, 0, nullptr)},
               {"histogram", new ArrayPlot(closes(), RGB(0, 0, 255), 0, 1, 0, 1, nullptr)},
               {"array without a series", new ArrayPlot(nullptr, RGB(0, 0, 255), 0, 1, 0, 0, nullptr)}};
  MarkerPoint m(s->recordDate(3), 50.0f, 1, false, true, 0, RGB(0, 255, 0));
  VOrdCollect markers;
  markers.add(&m);
  for (const Case& c : cases) {
    Plot* plot = c.plot;
    g->insertPlot(plot);
    plot->rangeLow = 0.0f;
    plot->rangeHigh = 100.0f;
    plot->markers = &markers;
    const auto steps =
        recorded([&](VPort& p, VRectangle& a) { EXPECT_TRUE(plot->draw(&p, &a, s->recordDate(0), 20, 1.0f)); });
    // The list is a local of this test while the plot stays in the pane, so the plot must let go
    // of it before the test ends.
    plot->markers = nullptr;
    ASSERT_FALSE(steps.empty()) << c.what;
    const MetaStep& last = steps.back();
    EXPECT_EQ(last.shape, MetaStep::Shape::Polygon) << c.what;
    EXPECT_EQ(last.penColor, RGB(0, 255, 0)) << c.what;
    // The tip at the marker's date and value.
    int32_t x = 0, y = 0;
    const float v = 50.0f;
    // The expected position comes from the pane's own mapping, and the arrow of code 1 has its tip
    // as its first point.
    g->toPixel(s->recordDate(3), v, x, y, nullptr);
    EXPECT_EQ(last.points.at(0).x, x) << c.what;
    EXPECT_EQ(last.points.at(0).y, y) << c.what;
  }
  markers.removeAll();
}

TEST_F(GridTest, TheCursorLineDrawnTwiceLeavesEveryPixelAsItWas) {
  ChartWindow dataWindow;
  chart->dataWindow = &dataWindow;
  auto* price = new Price(daily(), RGB(0, 0, 255), 0, 1, 0);
  g->insertPlot(price);
  g->invalidate(nullptr, false);
  windowstest::settle(g->hwnd());
  std::vector<COLORREF> before, once, twice;
  SIZE size{0, 0};
  ASSERT_TRUE(platform::copyImage(g->hwnd(), before, size));
  Date at = g->getFirstDate();
  g->addPeriods(at, 30, 0);
  VPort port(g);
  ASSERT_TRUE(port.open());
  EXPECT_TRUE(g->drawCursorLine(&port, &at));
  ASSERT_TRUE(platform::copyImage(g->hwnd(), once, size));
  // A null date draws the line again where it already stands. This second drawing takes it away,
  // and the chart's cursor date keeps its value.
  EXPECT_TRUE(g->drawCursorLine(&port, nullptr));
  port.close();
  ASSERT_TRUE(platform::copyImage(g->hwnd(), twice, size));
  EXPECT_EQ(chart->cursorDate.value, at.value);
  EXPECT_EQ(twice, before);
  int changed = 0;
  // Each comparison adds 0 or 1, so this counts changed pixels. The pane is 100 rows high, and 90
  // changed pixels are enough for the line.
  for (size_t i = 0; i < once.size(); ++i) changed += once[i] != before[i];
  EXPECT_GE(changed, 90);  // the line over the pane's height
  // The image is stored row by row, so row 50 starts at 50 times the width and cursorLineX is the
  // offset within it.
  EXPECT_NE(once[size_t(50 * size.cx + g->cursorLineX)], before[size_t(50 * size.cx + g->cursorLineX)]);
  // Without a data window there is no cursor line.
  chart->dataWindow = nullptr;
  ASSERT_TRUE(port.open());
  EXPECT_TRUE(g->drawCursorLine(&port, nullptr));
  port.close();
  std::vector<COLORREF> none;
  ASSERT_TRUE(platform::copyImage(g->hwnd(), none, size));
  EXPECT_EQ(none, before);
}

}  // namespace
