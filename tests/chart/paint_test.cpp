// A pane's drawing as the user sees it: the plots in their order, the
// overlays that survive a paint exactly once, repainting from the first
// changed bar, and drawing for output on a PDF page.
#include <gtest/gtest.h>

#include <vector>

#include "chart/composite.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "shell/printing/print_cancel.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using namespace charttest;

// Fills its whole area in its colour; its selection marks are a white
// square at (20, 20), drawn in whatever rule the caller set.
class Filler : public Ranged<Plot> {
 public:
  explicit Filler(COLORREF c) : Ranged<Plot>(0.0f, 100.0f) { color = c; }
  // The brush and pen are locals, so the ones the port had before are put back before this
  // returns; otherwise the port would be left with objects that are gone. The count in r.draws is
  // what the cancelling test reads.
  int16_t draw(VPort* port, VRectangle* area, const Date&, int32_t, float) override {
    ++r.draws;
    VBrush b(color, color);
    VPen none(0, 0, 5);
    VBrush* ob = port->useBrush(&b);
    VPen* op = port->usePen(&none);
    port->fillRegion(area);
    port->useBrush(ob);
    port->usePen(op);
    return 1;
  }
  int16_t drawSelectionMarks(VPort* port, VRectangle*, const Date&, int32_t, float) override {
    ++r.marks;
    VBrush white(RGB(255, 255, 255), RGB(255, 255, 255));
    VBrush* ob = port->useBrush(&white);
    VRectangle mark(20, 20, 6, 6);
    port->fillRegion(&mark);
    port->useBrush(ob);
    return 1;
  }
};

// A Filler whose marks sit at (markX, 20) and who keeps its own mark flag,
// as the real plots do.
class MarkedFiller : public Filler {
 public:
  MarkedFiller(COLORREF c, int markX) : Filler(c), markX(markX) {}
  int16_t drawSelectionMarks(VPort* port, VRectangle*, const Date&, int32_t, float) override {
    ++r.marks;
    // Flips with each call instead of being set to 1. Under a rule where a second drawing wipes
    // out the first, the flag then tells whether the marks are visible: one call gives 1, two give
    // 0, three give 1.
    marksShown = marksShown ? 0 : 1;
    VBrush white(RGB(255, 255, 255), RGB(255, 255, 255));
    VBrush* ob = port->useBrush(&white);
    VRectangle mark(markX, 20, 6, 6);
    port->fillRegion(&mark);
    port->useBrush(ob);
    return 1;
  }
  int markX;
};

class PaintTest : public PaneTest {
 protected:
  // The pixels come row after row, so in a pane 200 wide the point (x, y) is at y * 200 + x; (22,
  // 22) is element 4422. A failed copy is recorded as a test failure but does not end the test.
  static std::vector<COLORREF> image(GraphWindow* g) {
    std::vector<COLORREF> px;
    SIZE size{0, 0};
    EXPECT_TRUE(platform::copyImage(g->hwnd(), px, size));
    return px;
  }
  // Invalidates the whole client area and lets the window handle its messages, so that the paint
  // is done before the caller reads pixels.
  static void repaint(GraphWindow* g) {
    g->invalidate(nullptr, false);
    windowstest::settle(g->hwnd());
  }
  ChartWindow dataWindow;  // stands for the chart's data window
};

TEST_F(PaintTest, TheSecondPlotIsDrawnOverTheFirstWhateverIsSelected) {
  auto chart = chartOf({daily()});
  auto* first = new Filler(RGB(255, 0, 0));
  auto* second = new Filler(RGB(0, 128, 0));
  GraphWindow* g = paneOf(*chart, first, 200, 100);
  g->insertPlot(second);
  // The list type is spelled out because nullptr and the Filler pointers have no common type to
  // deduce from.
  for (VObject* selected : std::initializer_list<VObject*>{nullptr, first, second}) {
    chart->setSelection(selected, 0);
    repaint(g);
    // The middle of the pane lies well outside the selection square at 20 to 25, so this pixel
    // shows the order of the plots and not a mark.
    EXPECT_EQ(platform::readPixel(g->hwnd(), 100, 50), RGB(0, 128, 0));
    EXPECT_EQ(g->getPlots().front(), first);
  }
}

TEST_F(PaintTest, APaintLeavesStudyMarksHandlesCrossHairsAndCursorLineOnScreenExactlyOnce) {
  auto chart = chartOf({daily()});
  auto* plot = new Filler(RGB(0, 0, 255));
  GraphWindow* g = paneOf(*chart, plot, 200, 100);
  g->setFullRepaint(1);
  repaint(g);
  // The pane without overlays, kept to prove later that each overlay really changes its pixel.
  const std::vector<COLORREF> plain = image(g);
  chart->dataWindow = &dataWindow;

  // The study selected, the pane's handles shown, cross hairs through
  // (120, 60) and the cursor line at the fortieth bar.
  chart->setSelection(plot, 0);
  g->setSelected(1, 0, 0, 0);
  POINT at{120, 60};
  // The chart keeps the cross hairs in screen coordinates, while the test thinks in client ones.
  ClientToScreen(g->hwnd(), &at);
  chart->mode |= 0x2;
  chart->crosshairX = at.x;
  chart->crosshairY = at.y;
  g->drawCrosshair(at.x, at.y);
  Date tenth = g->getFirstDate();
  // Moves the date itself forward by 40 periods; the variable's name does not give the distance.
  g->addPeriods(tenth, 40, 0);
  g->drawCursorLine(nullptr, &tenth);
  // The reference picture: the overlays as the direct calls put them there, before any further
  // paint.
  const std::vector<COLORREF> shown = image(g);
  const int32_t cursorX = g->cursorLineX;

  struct Spot {
    const char* what;
    int x, y;
  } spots[] = {{"study mark", 22, 22}, {"handle", 3, 4}, {"cross hair", 120, 30}, {"cursor line", cursorX, 80}};
  // Two paints, because an overlay that is toggled once too often can vanish in one paint and come
  // back in the next.
  for (int pass = 0; pass < 2; ++pass) {
    repaint(g);
    const std::vector<COLORREF> after = image(g);
    // Collects the differing points as "x,y" text and stops near 200 characters, so that a failure
    // names places without flooding the log.
    std::string differ;
    for (size_t i = 0; i < after.size() && differ.size() < 200; ++i)
      if (after[i] != shown[i]) differ += std::to_string(i % 200) + "," + std::to_string(i / 200) + " ";
    EXPECT_EQ(differ, "") << "paint " << pass;
    for (const Spot& s : spots) {
      const size_t i = size_t(s.y) * 200 + size_t(s.x);
      // Equality with the reference alone would also hold if an overlay had been missing from both
      // pictures; this rules that out.
      EXPECT_NE(after[i], plain[i]) << s.what;
    }
  }
  EXPECT_EQ(plot->marksShown, 1);
  EXPECT_EQ(g->cursorShown, 1);
  EXPECT_EQ(g->mouseFlags & 0x4, 0);
  // The window belongs to the fixture and the chart is local to this test, so the chart lets go of
  // it first.
  chart->dataWindow = nullptr;
}

TEST_F(PaintTest, APaintLeavesASelectedCompositesMarksShowingExactlyOnce) {
  // Two members with marks at x 20 and 60; the second one chosen, or none
  // (then every member's marks show).
  struct Case {
    const char* what;
    bool chooseSecond;
    bool firstMarked, secondMarked;
  } cases[] = {{"current member", true, false, true}, {"no current member", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chart = chartOf({daily()});
    auto* composite = new CompositePlot;
    auto* first = new MarkedFiller(RGB(0, 0, 255), 20);
    auto* second = new MarkedFiller(RGB(0, 0, 255), 60);
    composite->addPlot(first);
    composite->addPlot(second);
    GraphWindow* g = paneOf(*chart, composite, 200, 100);
    g->setFullRepaint(1);
    repaint(g);
    const std::vector<COLORREF> plain = image(g);
    chart->setSelection(composite, 0);
    // The member is chosen after the composite is selected, through a port of the test's own that
    // is closed again before the first repaint.
    if (c.chooseSecond) {
      VPort port(g);
      ASSERT_TRUE(port.open());
      VRectangle area(0, 0, 199, 99);
      EXPECT_TRUE(composite->selectMember(&port, &area, g->getFirstDate(), g->getBarsShown(), 1.0f, second));
      port.close();
    }
    std::vector<COLORREF> before;
    for (int pass = 0; pass < 3; ++pass) {
      repaint(g);
      const std::vector<COLORREF> after = image(g);
      // The comparison is true when the pixel is unchanged, so it must be the opposite of the
      // expectation: a marked member needs a pixel that differs from the plain picture, an
      // unmarked one needs the same pixel.
      EXPECT_NE(after[22 * 200 + 22] == plain[22 * 200 + 22], c.firstMarked) << "paint " << pass;
      EXPECT_NE(after[22 * 200 + 62] == plain[22 * 200 + 62], c.secondMarked) << "paint " << pass;
      // A point outside both squares, which must keep the plot's plain colour.
      EXPECT_EQ(after[60 * 200 + 100], plain[60 * 200 + 100]) << "paint " << pass;
      // The first pass has no earlier paint to compare with; from the second on, the whole picture
      // must stay the same.
      if (pass > 0) {
        EXPECT_TRUE(after == before) << "paint " << pass << " changed the picture";
      }
      before = after;
    }
    EXPECT_EQ(composite->marksShown, 1);
    EXPECT_EQ(second->marksShown, 1);
    EXPECT_EQ(first->marksShown, c.firstMarked ? 1 : 0);
    chart->setSelection(nullptr, 0);
  }
}

TEST_F(PaintTest, ANewLastBarRepaintsOnlyTheLastColumnsAndAnEarlierChangeTheWholePane) {
  Security* s = daily();
  auto chart = chartOf({s});
  auto* plot = new Filler(RGB(0, 0, 255));
  GraphWindow* g = paneOf(*chart, plot, 200, 100);
  g->setVisibleRange(s->recordDate(100), 21);  // 10 px a bar
  repaint(g);
  struct Case {
    int changedBar;   // bars after the first shown; -1 before it
    // The repaint starts one bar's width before the changed bar: bar 15 lies at about 199 * 15 /
    // 20 = 149, less 10 gives 139. A change before the first shown bar reaches column 0.
    int firstRepainted;  // the first column that the repaint reaches
  } cases[] = {{20, 189}, {15, 139}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changedBar);
    const RECT all{0, 0, 200, 100};
    // Yellow is put straight on the window, so columns the repaint does not reach stay yellow.
    ASSERT_TRUE(platform::fillClient(g->hwnd(), all, RGB(255, 255, 0)));
    Date changed = s->recordDate(100 + c.changedBar);
    plot->changedFrom = changed;
    ASSERT_TRUE(g->repaintFromChange(g, g->getFirstDate(), g->getBarsShown()));
    windowstest::settle(g->hwnd());
    std::string row;
    for (int x = 0; x < 199; ++x) row += platform::readPixel(g->hwnd(), x, 50) == RGB(0, 0, 255) ? 'P' : '.';
    // For bar 20 this is 189 dots and then ten P; the scan covers columns 0 to 198.
    EXPECT_EQ(row, std::string(size_t(c.firstRepainted), '.') + std::string(size_t(199 - c.firstRepainted), 'P'));
  }
  // Without a change nothing is repainted.
  plot->changedFrom = Date(DateValue(0));
  const RECT all{0, 0, 200, 100};
  platform::fillClient(g->hwnd(), all, RGB(255, 255, 0));
  g->repaintFromChange(g, g->getFirstDate(), g->getBarsShown());
  windowstest::settle(g->hwnd());
  EXPECT_EQ(platform::readPixel(g->hwnd(), 190, 50), RGB(255, 255, 0));
}

TEST_F(PaintTest, OutputOnAPdfPageHoldsThePriceBarsInColourOrBlackAndLeavesTheScreenColours) {
  Security* s = daily();
  auto chart = chartOf({s});
  auto* price = new Price(s, RGB(0, 0, 255), 0, 1, RGB(255, 255, 0));
  GraphWindow* g = paneOf(*chart, price, 400, 200);
  g->setVisibleRange(s->recordDate(0), 50);
  g->recomputeVerticalRange(0, true);
  chart->showGrid = 0;
  struct Case {
    int16_t blackWhite;
    bool throughPane;  // the pane places the graph window below its caption
    const char* name;
  } cases[] = {{0, false, "pane-output"}, {1, false, "pane-output-bw"}, {0, true, "pane-output-framed"},
               {1, true, "pane-output-framed-bw"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 96 dots an inch the page is 480 x 288 pixels, which leaves room around the area at (40,
    // 40).
    PdfPage page(127.0, 76.2, 96);  // 5 x 3 inches
    ASSERT_TRUE(page.ok());
    VPort port(&page);
    ASSERT_TRUE(port.open());
    ASSERT_EQ(port.kind(), VPort::kPrinter);
    chart->printing = 1;
    chart->blackWhiteOutput = c.blackWhite;
    VRectangle area(40, 40, 400, 200);
    if (c.throughPane) {
      EXPECT_EQ(g->getPane()->drawForOutput(port, area), 1);
    } else {
      // Without the pane the test has to place the graph window itself before drawing.
      g->setDrawRect(area);
      EXPECT_EQ(g->drawForOutput(port, area), 1);
    }
    // Read after the drawing, since on the way through the pane the rectangle is settled there.
    const VRectangle drawn = g->drawRect;
    chart->printing = 0;
    chart->blackWhiteOutput = 0;
    port.close();
    ASSERT_TRUE(page.finish());

    std::vector<zevtest::Picture> pages;
    ASSERT_TRUE(zevtest::renderPdf(page.path(), 96, c.name, pages));
    ASSERT_EQ(pages.size(), 1u);
    const zevtest::Picture& p = pages[0];
    const COLORREF ink = c.blackWhite ? RGB(0, 0, 0) : RGB(0, 0, 255);
    // Every tenth bar's column holds the ink; nothing is drawn above the area.
    for (int bar = 0; bar < 50; bar += 10) {
      // Fifty bars span 49 gaps, so the last falls on the right edge. With a width of 400, bar 10
      // is 81.6 pixels in, rounded to 82.
      const int x = drawn.left() + int(float(bar) * float(drawn.width()) / 49.0f + 0.5f);
      // Three pixels wide, to allow for a bar landing one pixel to either side.
      const RECT column{x - 1, drawn.top(), x + 2, drawn.bottom()};
      EXPECT_TRUE(zevtest::holds(p, column, ink, 2)) << bar;
    }
    // Blue must appear in the colour output and be wholly absent from the black one.
    EXPECT_EQ(p.count(RGB(0, 0, 255)) > 0, c.blackWhite == 0);
    // Through the pane the caption above the graph window lists the plot in
    // its colour: nothing is drawn above the pane's area.
    const RECT above{0, 0, p.width, (c.throughPane ? area.top() : drawn.top()) - 2};
    EXPECT_EQ(p.count(ink, &above), 0);
    // The screen colours are as they were.
    EXPECT_EQ(price->getColor(), RGB(0, 0, 255));
    // Black output may change the plot's colours only while it runs; afterwards both colours and
    // the monochrome flag must be back.
    EXPECT_EQ(price->getColor3(), RGB(255, 255, 0));
    EXPECT_EQ(price->monochromeOn, 0);
    EXPECT_EQ(g->getBackgroundColor(), chart->getBackgroundColor());
  }
}

// Cancels the running output while it draws.
class Canceller : public Filler {
 public:
  using Filler::Filler;
  int16_t draw(VPort* port, VRectangle* area, const Date& d, int32_t n, float s) override {
    // Cancels first and then draws as usual, so this plot still counts one draw and the stop shows
    // at the plot after it.
    app::setPrintContinues(0);
    return Filler::draw(port, area, d, n, s);
  }
};

TEST_F(PaintTest, OutputStopsAtThePlotDuringWhichItWasCancelled) {
  auto chart = chartOf({daily()});
  auto* first = new Filler(RGB(255, 0, 0));
  GraphWindow* g = paneOf(*chart, first, 200, 100);
  auto* cancelling = new Canceller(RGB(0, 255, 0));
  auto* last = new Filler(RGB(0, 0, 255));
  g->insertPlot(cancelling);
  g->insertPlot(last);
  struct Case {
    bool cancelledBefore;
    // Cancelled midway, the plot being drawn finishes and the last is skipped; cancelled
    // beforehand, no plot is drawn.
    int firstDraws, cancellingDraws, lastDraws;
  } cases[] = {{false, 1, 1, 0}, {true, 0, 0, 0}};
  for (const Case& c : cases) {
    first->r.draws = cancelling->r.draws = last->r.draws = 0;
    chart->printingAborted = 0;
    app::setPrintContinues(c.cancelledBefore ? 0 : 1);
    chart->printing = 1;
    VRectangle area(0, 0, 200, 100);
    g->setDrawRect(area);
    // A cancelled output still returns 1; the cancelling shows in printingAborted, checked below.
    const auto steps = recordDrawing([&](VPort& port, VRectangle& a) { EXPECT_EQ(g->drawForOutput(port, a), 1); },
                                     200, 100);
    chart->printing = 0;
    EXPECT_EQ(first->r.draws, c.firstDraws);
    EXPECT_EQ(cancelling->r.draws, c.cancellingDraws);
    EXPECT_EQ(last->r.draws, c.lastDraws);
    EXPECT_EQ(chart->printingAborted, 1);
  }
  // The continue flag belongs to the application, not to this chart, so it is set back for the
  // tests that follow.
  app::setPrintContinues(1);
  chart->printingAborted = 0;
}

}  // namespace
