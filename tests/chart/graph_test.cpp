// The pane: its layout on screen and its caption for output, the pane and
// graph-window records; the chart's new panes, Delete and Undo.
#include <gtest/gtest.h>

#include "chart/chart_defaults.h"
#include "chart/plot_kit.h"
#include "chart/label.h"
#include "chart/verticalaxis.h"
#include "platform/vcl/varchiver.h"
#include "shell/app_strings.h"
#include "shell/program_settings.h"

namespace {

using namespace charttest;

// Fixture for the pane tests. Learning mode is switched off around each test so that deleting a
// pane goes ahead without a question. The setting is global to the program, so the value found is
// kept in learningOff and put back, or a test that turns learning mode on would change the tests
// that run after it.
class GraphTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    learningOff = appSettingsArchive.learningModeOff;
    appSettingsArchive.learningModeOff = 1;
  }
  void TearDown() override {
    appSettingsArchive.learningModeOff = learningOff;
    PaneTest::TearDown();
  }
  static float heightOf(Graph* g) {
    float x = 0, y = 0, w = 0, h = 0;
    g->getFrame(&x, &y, &w, &h);
    return h;
  }
  static std::vector<float> heights(Chart& c) {
    std::vector<float> v;
    for (Graph* g : c.getGraphs()) v.push_back(heightOf(g));
    return v;
  }
  // The layout writes each pane's pixel share back as its fraction: equal
  // to within the rounding of a few pixels of the pane area.
  static void expectHeights(Chart& c, std::vector<float> expected) {
    // The assertion on the sizes comes first because the loop indexes both vectors. A fatal
    // failure leaves only this helper, not the calling test. The tolerance is 2.5 pixels as a
    // fraction of the plot height: at 400 pixels it is 0.00625. The max keeps the division valid
    // for a chart with no height.
    const std::vector<float> got = heights(c);
    ASSERT_EQ(got.size(), expected.size());
    const float pixel = 1.0f / float(std::max(c.getPlotHeight(), 1));
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 2.5f * pixel) << "pane " << i;
  }
  // The rectangle is relative to the window's parent: a graph window gives the same top in an
  // upper and in a lower pane, while a pane's top is measured in the chart.
  static RECT placeOf(VWindow* w) {
    RECT r{0, 0, 0, 0};
    w->getRel(r);
    return r;
  }
  int32_t learningOff = 0;
};

// ----- Layout -----------------------------------------------------------------------------------

TEST_F(GraphTest, WhileTheChartLaysOutThePaneStacksItsChildren) {
  auto chart = chartOf({});
  GraphWindow* g = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  Graph* pane = g->getPane();
  chart->axisLabelWidth = 40;
  const int32_t caption = Graph::screenCaptionHeight(96);
  // Pins the caption at 16 pixels, which makes the expected top 17 and the expected height 200 -
  // 16 - 2 = 182 below.
  EXPECT_EQ(caption, 16);
  // The axis takes 40 of the 300 pixels on either side, so the graph window is 260 wide in both
  // cases and only its x changes. separatorX is expected at 261 both times, wherever the axis
  // stands.
  struct Case {
    int16_t axisOnLeft;
    int32_t x;
  } cases[] = {{0, 1}, {1, 38}};
  for (const Case& c : cases) {
    pane->axisOnLeft = c.axisOnLeft;
    // The flag marks the move as part of the chart's own layout. Without it a change of height
    // counts as the user's resize, as in AUserResizeGivesThePaneItsFractionAndTheNeighbourTheRest.
    chart->layingOut = 1;
    pane->moveTo(0, 0, 300, 200);
    pane->resized(300, 200);
    const RECT r = placeOf(g);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, 1 + caption);
    EXPECT_EQ(r.right - r.left, 260);
    EXPECT_EQ(r.bottom - r.top, 200 - caption - 2);
    EXPECT_EQ(pane->separatorX, 261);
    // 20 x 20 or less moves nothing.
    pane->moveTo(0, 0, 20, 20);
    const RECT same = placeOf(g);
    EXPECT_EQ(same.left, r.left);
    EXPECT_EQ(same.bottom, r.bottom);
    chart->layingOut = 0;
  }
}

TEST_F(GraphTest, PanesAreChildWindowsStackedInTheChartWithTheirFrameLines) {
  auto chart = chartOf({});
  GraphWindow* upper = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  GraphWindow* lower = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.4f);
  windowstest::settle(host.hwnd());
  const int32_t area = chart->getPlotHeight();
  const RECT a = placeOf(upper->getPane()), b = placeOf(lower->getPane());
  // Under the title label (12 points and a pixel), the upper pane its
  // share, the lower one the rest down to the date axis.
  EXPECT_EQ(a.top, 1 + Chart::titleLabelHeight(96));
  // The upper pane started with the whole height. Adding the lower one with a share of 0.4 scales
  // it to 1.0 * (1 - 0.4) = 0.6, rounded to the nearest pixel. The lower pane is checked by its
  // edges instead, so it absorbs the rounding.
  EXPECT_EQ(a.bottom - a.top, int(0.6f * float(area) + 0.5f));
  EXPECT_EQ(b.top, a.bottom);
  EXPECT_EQ(b.bottom, placeOf(chart->dateAxis).top);
  for (GraphWindow* g : {upper, lower}) {
    Graph* pane = g->getPane();
    const RECT p = placeOf(pane), inner = placeOf(g);
    const int h = p.bottom - p.top;
    // The graph window fills the pane below its caption strip.
    EXPECT_EQ(inner.left, 1);
    EXPECT_EQ(inner.top, 1 + Graph::screenCaptionHeight(96));
    EXPECT_EQ(inner.bottom - inner.top, h - Graph::screenCaptionHeight(96) - 2);
    // The frame line along the pane's bottom edge, the background above it.
    EXPECT_EQ(platform::readPixel(pane->hwnd(), 5, h - 1), chart->lineColor);
    EXPECT_EQ(platform::readPixel(pane->hwnd(), 5, h - 2), chart->backgroundColor);
  }
  windowstest::saveAndCheck(host.hwnd(), "chart_panes");
}

TEST_F(GraphTest, AUserResizeGivesThePaneItsFractionAndTheNeighbourTheRest) {
  auto chart = chartOf({});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  GraphWindow* lower = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.5f);
  Graph* top = chart->getGraphs()[0];
  chart->sizable = 1;
  const int32_t area = chart->getPlotHeight();
  // The border is dragged to a height of 100 pixels, so the area must be larger or nothing would
  // remain for the neighbour. With an area of 400 the fractions become 0.25 and 0.75.
  ASSERT_GT(area, 100);
  const RECT was = placeOf(top);
  top->moveTo(was.left, was.top, was.right - was.left, 100);  // the lower border dragged
  EXPECT_NEAR(heightOf(top), 100.0f / float(area), 1e-5);
  // The last pane ends at the date axis, a pixel short of its share.
  EXPECT_NEAR(heightOf(lower->getPane()), 1.0f - 100.0f / float(area), 1.5f / float(area));
}

TEST_F(GraphTest, TheOutputCaptionIsNinePointOnSmallAreas) {
  // Nine points at 300 pixels per inch are 9 * 300 / 72 = 37.5, hence 38. Either side can make an
  // area small: 3.9 inches wide is small although 3 inches high, and 4.0 by 0.6 is small although
  // wide enough. A width of exactly 4.0 still gets the larger caption when the height is 0.65.
  struct Case {
    float inchesWide, inchesHigh;
    int32_t pixels;
  } cases[] = {{3.9f, 3.0f, 38}, {4.0f, 0.65f, 51}, {4.0f, 0.6f, 38}, {8.0f, 5.0f, 51}};
  for (const Case& c : cases)
    EXPECT_EQ(Graph::outputCaptionHeight(300, 300, int32_t(c.inchesWide * 300), int32_t(c.inchesHigh * 300)),
              c.pixels)
        << c.inchesWide << " x " << c.inchesHigh;
}

// ----- Records ----------------------------------------------------------------------------------

TEST_F(GraphTest, ThePaneRecordRoundTripsWithItsGraphWindow) {
  auto chart = chartOf({});
  auto* plot = new TestPlot(1.0f, 2.0f);
  GraphWindow* g = chart->addGraph(plot, 1, 0, -1, 1.0f);
  Graph* pane = g->getPane();
  // The values set here differ from what the empty Graph below is constructed with, so a field
  // left out of the record would show up. One third has no exact float form, which is why the
  // frame is compared with EXPECT_FLOAT_EQ.
  pane->keepFrame(0.0f, 0.1f, 1.0f, 1.0f / 3.0f);
  pane->setIndex(4);
  pane->setScaleType(1);
  pane->axisOnLeft = 1;
  pane->axisColor = 0x123456;
  pane->foregroundColor = 0x00FF00;
  // The high value comes before the low one in this call; the record in windowRecord holds them
  // the other way round, low first.
  g->setRangeMode(3, 50.0f, 5.0f);
  g->setScaleType(1);
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(pane));
  ASSERT_TRUE(out.close());

  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  auto* back = new Graph(0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, chart.get(), nullptr);  // the chart's once read
  // The archive fills the object it is given and returns that same pointer, so the identity check
  // also tells a successful read from a failed one.
  ASSERT_EQ(in.getObject(back), back) << in.errorMessage();
  float x = 0, y = 0, w = 0, h = 0;
  back->getFrame(&x, &y, &w, &h);
  EXPECT_FLOAT_EQ(y, 0.1f);
  EXPECT_FLOAT_EQ(h, 1.0f / 3.0f);
  EXPECT_EQ(back->getIndex(), 4);
  EXPECT_EQ(back->getScaleType(), 1);
  EXPECT_EQ(back->axisOnLeft, 1);
  EXPECT_EQ(back->axisColor, 0x123456u);
  EXPECT_EQ(back->foregroundColor, 0x00FF00u);
  // The children come out of the record as new objects, so their links must be made again: each
  // parent is the pane that was read, and the caption's source is the new graph window, not the
  // one that was written.
  auto* caption = dynamic_cast<Label*>(back->getLabel());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->getParent(), back);
  EXPECT_EQ(caption->getSource(), back->getGraphWindow());
  auto* axis = dynamic_cast<VerticalAxis*>(back->getVerticalAxis());
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->getParent(), back);
  EXPECT_EQ(axis->getPane(), back);
  EXPECT_EQ(axis->decimalLabels, 0);
  GraphWindow* gb = back->getGraphWindow();
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(gb->getParent(), back);
  EXPECT_EQ(gb->getRangeMode(), 3);
  EXPECT_EQ(gb->userLow, 5.0f);
  EXPECT_EQ(gb->userHigh, 50.0f);
  EXPECT_EQ(gb->getScaleType(), 1);
  EXPECT_EQ(gb->axisColor, g->axisColor);
  ASSERT_EQ(gb->getPlots().size(), 1u);
  auto* read = dynamic_cast<TestPlot*>(gb->getPlots()[0]);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getGraphWindow(), gb);
  EXPECT_EQ(read->plotId, plot->plotId);
  // The chart knows the pane and its window now.
  EXPECT_EQ(chart->getGraphs().back(), back);
  EXPECT_EQ(chart->getGraphWindows().back(), gb);
}

// A graph-window record of a version, written item by item.
std::vector<uint8_t> windowRecord(GraphWindow& like, int32_t version, int32_t mode) {
  VArchiver a;
  EXPECT_TRUE(a.openMemoryWrite());
  a << version;
  // The qualified call bypasses the virtual function and writes the base class part alone. The
  // graph window's own items follow by hand, which is what allows the layout of an older version
  // to be produced.
  like.ChartWindow::putTo(a);
  // The type of each operand selects the overload of <<, so the double literals and the integer
  // casts are part of the record's layout. Changing one shifts everything read after it.
  a << 0.0 << 0.0 << 1.0 << 0.5;
  // The second item is the axis colour. Its top byte is set here, and reading must drop it:
  // 0xFF0000FF comes back as 0x0000FF.
  a << int32_t(0) << uint32_t(0xFF0000FF) << uint32_t(0) << uint32_t(0xFFFFFF) << uint32_t(0) << int32_t(1);
  a.putObject(&like.firstDate);
  a << int32_t(50) << int32_t(0);
  // Version 1 goes straight on to the plots, without a range mode. From version 2 the mode is
  // stored, and the user's low and high follow for mode 3 alone.
  if (version >= 2) {
    a << mode;
    if (mode == 3) a << 5.0 << 50.0;
  }
  VOrdCollect none;
  a.putObject(&none);
  EXPECT_TRUE(a.close());
  return a.takeBytes();
}

TEST_F(GraphTest, OlderGraphWindowRecordsReadRangeModeTwo) {
  auto chart = chartOf({});
  GraphWindow* g = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  struct Case {
    int32_t version, mode;
    int32_t readMode;
    // In the first case the mode 3 is never written, since the version is 1, so the window must
    // fall back to mode 2 and leave the user's range at 0.
    float low, high;
  } cases[] = {{1, 3, 2, 0.0f, 0.0f}, {2, 2, 2, 0.0f, 0.0f}, {2, 3, 3, 5.0f, 50.0f}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = windowRecord(*g, c.version, c.mode);
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(bytes));
    // The same window serves all cases. Resetting it to mode 1, which no case expects, and to an
    // empty range proves that the values checked come from this read and not from the previous
    // one.
    g->userLow = g->userHigh = 0.0f;
    g->rangeMode = 1;
    g->getFrom(in);
    ASSERT_FALSE(in.failed()) << in.errorMessage();
    EXPECT_EQ(g->getRangeMode(), c.readMode) << c.version;
    EXPECT_EQ(g->userLow, c.low) << c.version;
    EXPECT_EQ(g->userHigh, c.high) << c.version;
    EXPECT_EQ(g->axisColor, 0x0000FFu) << "masked";
    EXPECT_EQ(g->barCount, 50);
    EXPECT_TRUE(g->getPlots().empty());
  }
}

// ----- Panes and Undo ---------------------------------------------------------------------------

TEST_F(GraphTest, NewPanesTakeTheirShareFromEveryPane) {
  auto chart = chartOf({});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  expectHeights(*chart, {1.0f});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.25f);
  expectHeights(*chart, {0.75f, 0.25f});
  // A negative share asks for the default, here 0.35. The other panes shrink in proportion: 0.75 *
  // 0.65 = 0.4875 and 0.25 * 0.65 = 0.1625.
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, -1.0f);
  expectHeights(*chart, {0.4875f, 0.1625f, 0.35f});
}

TEST_F(GraphTest, PanesGoWhereTheyAreAskedAndPastTheEndAppends) {
  auto chart = chartOf({});
  GraphWindow* a = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  // With -1 as the position, the second argument chooses the end: 0 puts the pane on top, 1
  // appends it. An explicit position wins over it, so the next pane goes last despite its 0.
  GraphWindow* top = chart->addGraph(new TestPlot(1.0f, 2.0f), 0, 0, -1, 0.2f);  // on top
  GraphWindow* last = chart->addGraph(new TestPlot(1.0f, 2.0f), 0, 0, 99, 0.2f);
  GraphWindow* middle = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, 1, 0.2f);
  EXPECT_EQ(chart->getGraphWindows(), (std::vector<GraphWindow*>{top, middle, a, last}));
  // The chart's child windows must follow the same order as getGraphs(). The cast picks out the
  // panes, so other children may stand among them.
  std::vector<VWindow*> panesAmongChildren;
  for (VWindow* c : chart->children())
    if (dynamic_cast<Graph*>(c)) panesAmongChildren.push_back(c);
  ASSERT_EQ(panesAmongChildren.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(panesAmongChildren[i], chart->getGraphs()[i]) << i;
  EXPECT_EQ(middle->getPane()->getIndex(), 1);
  // This pane had index 2 when it was added; inserting the middle one at 1 moved it on, so indexes
  // are renumbered on insertion.
  EXPECT_EQ(last->getPane()->getIndex(), 3);
  // Laid out top to bottom in that order.
  EXPECT_LT(placeOf(top->getPane()).top, placeOf(middle->getPane()).top);
  EXPECT_LT(placeOf(a->getPane()).top, placeOf(last->getPane()).top);
}

TEST_F(GraphTest, DeletingAPaneSharesItsHeightAndUndoPutsItBack) {
  auto chart = chartOf({});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  GraphWindow* middle = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.5f);
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.4f);
  // 0.5 / 0.3 / 0.2
  chart->getGraphs()[0]->keepFrame(0.0f, 0.0f, 1.0f, 0.5f);
  chart->getGraphs()[1]->keepFrame(0.0f, 0.0f, 1.0f, 0.3f);
  chart->getGraphs()[2]->keepFrame(0.0f, 0.0f, 1.0f, 0.2f);
  Graph* pane = middle->getPane();
  EXPECT_EQ(chart->deleteSelection(), 0);  // nothing selected
  chart->setSelection(middle, 0);
  EXPECT_EQ(chart->deleteSelection(), 1);
  // The deleted 0.3 is split equally, 0.15 to each remaining pane: 0.5 + 0.15 and 0.2 + 0.15. A
  // proportional split would give about 0.71 and 0.29.
  expectHeights(*chart, {0.65f, 0.35f});
  // The deleted pane is only hidden and kept for undo, so the pointer is still valid here, and the
  // same object returns to its old place below.
  EXPECT_FALSE(pane->isVisible());
  EXPECT_EQ(chart->getGraphWindows().size(), 2u);
  EXPECT_EQ(chart->getSelection(), nullptr);
  EXPECT_EQ(chart->undo(), 1);
  expectHeights(*chart, {0.5f, 0.3f, 0.2f});
  EXPECT_EQ(chart->getGraphs()[1], pane);
  EXPECT_EQ(chart->getGraphWindows()[1], middle);
  EXPECT_TRUE(pane->isVisible());
  EXPECT_EQ(chart->undo(), 0);  // nothing left
}

TEST_F(GraphTest, InLearningModeDeletingAPaneAsksFirst) {
  // TearDown puts the setting back, so it needs no reset here, even when an assertion ends the
  // test early.
  appSettingsArchive.learningModeOff = 0;
  auto chart = chartOf({});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  GraphWindow* second = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.5f);
  chart->setSelection(second, 0);
  answer = IDCANCEL;
  // Cancelling reports 0, the same result as deleting with nothing selected, and leaves both panes
  // in the chart.
  EXPECT_EQ(chart->deleteSelection(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], app::idText(chart::kIdsDeletePane));
  EXPECT_EQ(chart->getGraphs().size(), 2u);
  answer = IDOK;
  EXPECT_EQ(chart->deleteSelection(), 1);
  EXPECT_EQ(chart->getGraphs().size(), 1u);
}

TEST_F(GraphTest, ASecondDeleteDiscardsTheFirst) {
  auto chart = chartOf({});
  auto* kept = new TestPlot(1.0f, 2.0f);
  GraphWindow* g = chart->addGraph(kept, 1, 0, -1, 1.0f);
  auto* plot = new TestPlot(1.0f, 2.0f);
  g->insertPlot(plot);
  GraphWindow* other = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 0.3f);
  chart->setSelection(other, 0);
  ASSERT_EQ(chart->deleteSelection(), 1);
  chart->setSelection(plot, 0);
  ASSERT_EQ(chart->deleteSelection(), 1);
  // Undo holds one deletion at a time: deleting the plot drops the pane's entry, so the count
  // stays at 1 and the pane can no longer come back.
  EXPECT_EQ(chart->countUndoItems(), 1u);
  EXPECT_EQ(g->getPlots().size(), 1u);
  EXPECT_EQ(chart->undo(), 1);
  EXPECT_EQ(g->getPlots(), (std::vector<Plot*>{kept, plot}));
  EXPECT_EQ(chart->getGraphs().size(), 1u);  // the pane stayed deleted
  EXPECT_EQ(chart->undo(), 0);
}

TEST_F(GraphTest, PlotsDeletedAsOneGroupComeBackWithOneUndo) {
  auto chart = chartOf({});
  GraphWindow* g = chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  std::vector<Plot*> studies;
  for (int i = 0; i < 5; ++i) {
    studies.push_back(new TestTrend(1.0f, 2.0f));
    g->insertPlot(studies.back());
  }
  ASSERT_EQ(chart->deletePlots(studies), 1);
  EXPECT_EQ(g->getPlots().size(), 1u);
  // Each plot has its own undo item, but the five form one group. They do not push each other out
  // as separate deletions do, and a single undo() takes back all of them.
  EXPECT_EQ(chart->countUndoItems(), 5u);
  EXPECT_EQ(chart->undo(), 1);
  EXPECT_EQ(g->getPlots().size(), 6u);
  EXPECT_EQ(chart->countUndoItems(), 0u);
  for (Plot* p : studies) EXPECT_EQ(p->undoGroupSize, 1);  // a group no more
}

}  // namespace
