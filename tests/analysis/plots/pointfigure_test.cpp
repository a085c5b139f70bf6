// The point-and-figure plot: box building, its settings and their limits,
// the archive and its older versions, value range, hit test, date mapping,
// the read-out, and the pictures of a pane and of the date axis labels.
#include <cmath>
#include <limits>

#include "analysis/plots/pointfigure.h"
#include "chart/chart.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/plot_kit.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/message.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "support/pictures.h"

namespace {

using namespace charttest;
using Kind = platform::gdi::MetaStep::Kind;

constexpr float M = MISSING_VALUE_FLOAT;
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Writes an older record of the plot: the version, the Plot part, then
// what that version held.
class OldRecord : public PointFigure {
 public:
  using PointFigure::PointFigure;
  // A test sets these three fields before writing. The size is a double because the old records
  // store it so, although the plot's own box size is a float.
  int32_t version = 3;
  double size = 2.5;
  Date start{DateValue(0)};
  // The fields must be written in the order the reader takes them: the version first, so that it
  // knows what follows. A version below 2 has one more integer ahead of the size, and a version
  // above 2 ends with three more integers. Those bring mode 0 and amount 2, while versions 1 and 2
  // hold no reversal and read back as amount 7, mode 1.
  void putTo(VArchiver& a) override {
    a << version;
    Plot::putTo(a);
    if (version < 2) a << int32_t(77);
    a << size;
    a.putObject(&start);
    if (version > 2) a << int32_t(0) << int32_t(2) << int32_t(0);
  }
};

class PointFigureTest : public PaneTest {
 protected:
  // The plot of the security alone in a pane of w x h, viewed from its
  // first record.
  PointFigure* show(Chart& chart, Security* s, int32_t amount, int32_t mode, float box, int w = 400, int h = 200) {
    // The plot is handed to the chart's new pane, and the pane is kept in the fixture because
    // client() and layout() work on it. The reversal is set before the plot joins the chart, the
    // box size after the pane has its size.
    auto* pf = new PointFigure(s, kBlue, 0, 1, RGB(255, 255, 255));
    pf->setReversal(amount, mode);
    pane = chart.addGraph(pf, 1, 0, -1, -1.0f);
    EXPECT_NE(pane, nullptr);
    pane->move(0, 0, w, h);
    pf->setBoxSize(box);
    pf->setStartDate(s->recordDate(0));
    pane->move(0, 0, w, h);
    return pf;
  }
  VRectangle client() const {
    RECT c{0, 0, 0, 0};
    pane->getClientRel(c);
    // The plot is laid out from the pane's own corner, so only the size of the client rectangle is
    // kept and its position is dropped.
    return VRectangle(0, 0, c.right - c.left, c.bottom - c.top);
  }
  // The result is 1 when a layout was made, even one that ended in failure, and 0 when an earlier
  // failure still blocks it. Tests therefore check failureCount as well.
  int16_t layout(PointFigure* pf) {
    VPort port(pane);
    EXPECT_TRUE(port.open());
    VRectangle area = client();
    const int16_t done = pf->buildColumns(&port, &area);
    port.close();
    return done;
  }
  // A kind of 1 is an X box and 0 an O box.
  std::vector<int> kinds(const PointFigure* pf) const {
    std::vector<int> out;
    for (int32_t i = 0; i < pf->boxCount(); ++i) out.push_back(pf->box(i)->kind);
    return out;
  }
  std::vector<int> records(const PointFigure* pf) const {
    std::vector<int> out;
    for (int32_t i = 0; i < pf->boxCount(); ++i) out.push_back(pf->box(i)->recordIndex);
    return out;
  }
  // The column of each box, counted by distinct left edges.
  std::vector<int> columns(const PointFigure* pf) const {
    std::vector<int> out;
    // Boxes are stored column by column, so a new left edge means a new column. The least int as a
    // start makes the first box open column 0.
    int column = -1, lastLeft = std::numeric_limits<int>::min();
    for (int32_t i = 0; i < pf->boxCount(); ++i) {
      if (pf->box(i)->left() != lastLeft) ++column;
      lastLeft = pf->box(i)->left();
      out.push_back(column);
    }
    return out;
  }
  GraphWindow* pane = nullptr;
};

// In a bar the second number is the high and the third the low, and these decide the boxes. In the
// first case, with boxes of 1, highs of 10 and 12 give X at 10, 11 and 12. The low of 8.9 then
// reaches 12 - 3 = 9, so the column turns, and O starts one box below the top at 11 and runs to 9.
TEST_F(PointFigureTest, BoxBuilding) {
  struct Case {
    const char* what;
    std::vector<Bar> bars;
    int32_t amount, mode;
    // These hold one entry per box, in the order the boxes are built. In the third case they stay
    // at one box: a turn from 10 needs a low of 7, and 7.5 falls short.
    std::vector<int> kinds, records, columns;
  } cases[] = {
      {"X at 10, 11, 12, then O at 11, 10, 9",
       {{9.5f, 10, 9, 9.5f}, {11.5f, 12, 11, 11.5f}, {9, 11, 8.9f, 9}},
       3, 0, {1, 1, 1, 0, 0, 0}, {0, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1}},
      {"reversal 0 always reverses",
       {{9.5f, 10, 9, 9.5f}, {9.4f, 9.8f, 8.9f, 9.4f}},
       0, 0, {1, 0}, {0, 1}, {0, 1}},
      {"reversal 3 is not reached",
       {{9.5f, 10, 9, 9.5f}, {9.4f, 9.8f, 7.5f, 9.4f}},
       3, 0, {1}, {0}, {0}},
      {"a record without high or low adds nothing and ends no column",
       {{9.5f, 10, 9, 9.5f}, {M, M, M, M}, {10.5f, 11, 10, 10.5f}, {11, M, 9, 11}, {11.5f, 12, 11, 11.5f}},
       3, 0, {1, 1, 1}, {0, 2, 4}, {0, 0, 0}},
      {"percent mode: the first later close when the first record has none",
       {{M, 10, 9, 9.5f}, {30, 11, 9.9f, 10}, {30, 11.5f, 10.4f, 10}},
       10, 1, {1, 1}, {0, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security* s = securityOf(c.bars);
    auto chart = chartOf({s});
    PointFigure* pf = show(*chart, s, c.amount, c.mode, 1.0f);
    ASSERT_EQ(layout(pf), 1);
    // A layout that failed also returns 1, so without this check the empty box list would look
    // like a fault in the building rules.
    ASSERT_EQ(pf->failureCount(), 0);
    EXPECT_EQ(kinds(pf), c.kinds);
    EXPECT_EQ(records(pf), c.records);
    EXPECT_EQ(columns(pf), c.columns);
  }
}

TEST_F(PointFigureTest, LevelsLieOnOneGridOfWholeBoxes) {
  Security* s = securityOf({{9.5f, 10, 9, 9.5f}, {11.5f, 12, 11, 11.5f}, {9, 11, 8.9f, 9}});
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 1.0f);
  ASSERT_EQ(layout(pf), 1);
  ASSERT_EQ(pf->boxCount(), 6);
  // The later comparisons are in pixels and take the height of the first box as the unit of the
  // grid.
  const int h = pf->box(0)->bottom() - pf->box(0)->top();
  // Boxes under four pixels are reported as too small and not laid out.
  ASSERT_GE(h, 4);
  // X at 10, 11, 12 climb a box each; O at 11, 10, 9 fall from the second.
  EXPECT_EQ(pf->box(1)->top(), pf->box(0)->top() - h);
  // Pixel rows grow downwards, so a higher price has a smaller top. Box 2 is the X at 12, two
  // boxes above the X at 10.
  EXPECT_EQ(pf->box(2)->top(), pf->box(0)->top() - 2 * h);
  // Box 3 is the first O, at 11, and has to share its row exactly with box 1, the X at 11. If the
  // two kinds of column rounded their levels differently, the rows would drift apart.
  EXPECT_EQ(pf->box(3)->top(), pf->box(1)->top());
  EXPECT_EQ(pf->box(5)->top(), pf->box(0)->top() + h);
  // An X box is its two diagonals, an O box a rectangle.
  const PointFigureShape* x = pf->box(0);
  // The second diagonal starts at the same x as the first, but at the height where the first one
  // ends, so the two cross.
  EXPECT_EQ(x->diagonal2.at(0).x, x->diagonal1.at(0).x);
  EXPECT_EQ(x->diagonal2.at(0).y, x->diagonal1.at(1).y);
  EXPECT_EQ(pf->box(3)->rect.height(), h);
}

TEST_F(PointFigureTest, SettingsAndTheirLimits) {
  Security* s = securityOf({{9.5f, 10, 9, 9.5f}, {11.5f, 12, 11, 11.5f}});
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 2.0f);
  // The setter returns the size that was in force before, 2.0, while the 0.05 asked for is raised
  // to the least size, 0.1.
  EXPECT_FLOAT_EQ(pf->setBoxSize(0.05f), 2.0f);
  EXPECT_FLOAT_EQ(pf->getBoxSize(), 0.1f);
  // As with the box size, the old amount comes back. A negative amount is stored as 0, which turns
  // the column at the first box against it.
  EXPECT_EQ(pf->setReversal(-2, 0), 3);
  EXPECT_EQ(pf->reversalAmount(), 0);
  EXPECT_EQ(pf->reversalMode(), 0);
  // NaN compares false with everything, so a plain test for "less than the least" would let it
  // through. It has to end at 0.1 like 0 and -5, and infinity has to end at the largest float.
  struct Clamp {
    double in;
    float out;
  } clamps[] = {{0.0, 0.1f},
                {-5.0, 0.1f},
                {std::nan(""), 0.1f},
                {std::numeric_limits<double>::infinity(), std::numeric_limits<float>::max()},
                {3.25, 3.25f}};
  for (const Clamp& c : clamps) EXPECT_FLOAT_EQ(PointFigure::clampBoxSize(c.in), c.out) << c.in;
  // A flat security's suggestion is the least box, never 0.
  Security* flat = securityOf({{5, 5, 5, 5}, {5, 5, 5, 5}});
  // This plot is in no pane. The prices span nothing, so dividing the span into boxes would give
  // 0, and a layout stepping by 0 would never end.
  PointFigure alone(flat, kBlue, 0, 1, 0);
  float suggested = -1.0f;
  EXPECT_EQ(alone.suggestBoxSize(&suggested, 4), 1);
  EXPECT_FLOAT_EQ(suggested, 0.1f);
}

TEST_F(PointFigureTest, ViewStartIsClampedToTheData) {
  Security* s = securityOf({{M, M, M, M}, {10, 11, 9, 10}, {10, 11, 9, 10}, {10, 11, 9, 10}});
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 1.0f);
  Date before(s->recordDate(0));
  // A year before the first record lies outside the data, so the start is first pulled to record 0
  // and then moved on past its missing prices.
  before.subYears(1);
  pf->setStartDate(before);
  // The first record has no prices: the view moves on to the next.
  EXPECT_EQ(pf->getViewStartDate().value, s->recordDate(1).value);
  EXPECT_EQ(pf->firstRecord(), 1);
  Date after(s->recordDate(3));
  after.addYears(1);
  // The setter returns the start that was in force, record 1. The date after the end is pulled
  // back to the last record, 3.
  const Date old = pf->setStartDate(after);
  EXPECT_EQ(old.value, s->recordDate(1).value);
  EXPECT_EQ(pf->getViewStartDate().value, s->recordDate(3).value);
}

TEST_F(PointFigureTest, TooManyBoxesLayOutOnceMoreThenFail) {
  // A zigzag of 40 between 10 and 50: boxes of 0.9 (over 4 pixels) make
  // more than 3,000 boxes, and so do the pixel-high boxes of the second
  // pass.
  std::vector<Bar> zigzag;
  // Each record turns the column, and a swing of 40 in boxes of 0.9 is about 44 boxes. 400 such
  // columns would be far over the limit.
  for (int i = 0; i < 400; ++i) {
    const float v = (i % 2) ? 50.0f : 10.0f;
    zigzag.push_back({v, v + 0.5f, v - 0.5f, v});
  }
  Security* s = securityOf(zigzag);
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 1, 0, 0.9f);
  // Were the boxes lower than four pixels, the layout would stop as too small and never reach the
  // box limit this test is about.
  ASSERT_GE(pf->boxPixelHeight(), 4.0f);
  // The size at one pixel per box is taken before the layout, since that is what the second pass
  // is expected to choose by itself.
  float onePixel = 0.0f;
  pf->suggestBoxSize(&onePixel, 1);
  ASSERT_EQ(layout(pf), 1);
  // A failure by too many boxes leaves tooSmall at 0, which tells it apart from a failure by box
  // height.
  EXPECT_EQ(pf->tooSmall(), 0);
  EXPECT_EQ(pf->failureCount(), 1);
  EXPECT_EQ(pf->boxCount(), 0);
  // The second pass took the size that gives each pixel a box.
  EXPECT_FLOAT_EQ(pf->getBoxSize(), onePixel);
  // The failure is remembered, so repainting does not repeat a hopeless layout. It lasts until
  // invalidate clears the count.
  EXPECT_EQ(layout(pf), 0);  // nothing until invalidate
  EXPECT_EQ(pf->boxCount(), 0);
  EXPECT_EQ(pf->invalidate(), 1);
  EXPECT_EQ(pf->failureCount(), 0);
  // Boxes of 5 fit at once.
  pf->setBoxSize(5.0f);
  ASSERT_EQ(layout(pf), 1);
  EXPECT_EQ(pf->failureCount(), 0);
  EXPECT_GT(pf->boxCount(), 0);
  EXPECT_LE(pf->boxCount(), PointFigure::kMaxBoxes);
}

TEST_F(PointFigureTest, BoxesUnderFourPixelsAreTooSmall) {
  std::vector<Bar> rise;
  // The prices run from 9.5 to 39.5. At 0.1 a box that is 300 boxes, about a third of a pixel each
  // in a pane 100 pixels high.
  for (int i = 0; i < 30; ++i) rise.push_back({10.0f + i, 10.5f + i, 9.5f + i, 10.0f + i});
  Security* s = securityOf(rise);
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 0.1f, 400, 100);
  ASSERT_LT(pf->boxPixelHeight(), 4.0f);
  ASSERT_EQ(layout(pf), 1);
  EXPECT_EQ(pf->tooSmall(), 1);
  EXPECT_EQ(pf->failureCount(), 1);
  // The failed layout would block the next one, so the count is cleared before a larger size is
  // tried.
  pf->invalidate();
  pf->setBoxSize(5.0f);
  ASSERT_EQ(layout(pf), 1);
  EXPECT_EQ(pf->tooSmall(), 0);
  EXPECT_GT(pf->boxCount(), 0);
}

TEST_F(PointFigureTest, LayoutsEndForAnyPrice) {
  // Far above two million a float sum of boxes stops growing.
  struct Case {
    float price, box;
  } cases[] = {{3.0e6f, 0.1f}, {3.0e7f, 1.0f}, {1.0e30f, 0.1f}, {5.0f, std::numeric_limits<float>::quiet_NaN()}};
  for (const Case& c : cases) {
    Security* s = securityOf({{c.price, c.price, c.price * 0.5f, c.price}, {c.price, c.price * 1.5f, c.price, c.price}});
    auto chart = chartOf({s});
    PointFigure* pf = show(*chart, s, 3, 0, c.box);
    // Whatever size was asked for, the one kept has to be finite and at least 0.1.
    EXPECT_GE(pf->getBoxSize(), 0.1f);
    EXPECT_TRUE(std::isfinite(pf->getBoxSize()));
    // An earlier layout that failed would make the next one return 0, so its failure is cleared
    // first.
    pf->invalidate();
    EXPECT_EQ(layout(pf), 1) << c.price;
    EXPECT_LE(pf->boxCount(), PointFigure::kMaxBoxes + 1);
  }
}

TEST_F(PointFigureTest, ArchiveVersions) {
  Security* s = securityOf({{10, 11, 9, 10}, {12, 13, 11, 12}, {14, 15, 13, 14}});
  // Version 4 round-trips its settings.
  PointFigure saved(s, kBlue, 0, 1, 0);
  saved.setBoxSize(2.5f);
  saved.setReversal(5, 0);
  saved.setMonthMarks(0);
  // The start is set to the second record, so that a reader falling back to the first date would
  // be noticed.
  saved.viewStartDate = s->recordDate(1);
  PointFigure back;
  // The plot that reads is given its security by hand before reading, and the view start is then
  // compared with the dates of that security.
  back.security = s;
  ASSERT_TRUE(readBack(saved, back));
  EXPECT_FLOAT_EQ(back.getBoxSize(), 2.5f);
  EXPECT_EQ(back.reversalAmount(), 5);
  EXPECT_EQ(back.reversalMode(), 0);
  EXPECT_EQ(back.monthMarksShown(), 0);
  EXPECT_EQ(back.getViewStartDate().value, s->recordDate(1).value);

  // The sizes 0 and NaN stand for records with an unusable box size, which must come back as the
  // least size, 0.1.
  struct Case {
    int32_t version;
    double size;
    float want;
    int32_t amount, mode;
  } cases[] = {{3, 2.5, 2.5f, 2, 0}, {2, 4.0, 4.0f, 7, 1}, {1, 3.0, 3.0f, 7, 1}, {3, 0.0, 0.1f, 2, 0},
               {3, std::nan(""), 0.1f, 2, 0}};
  for (const Case& c : cases) {
    OldRecord old(s, kBlue, 0, 1, 0);
    old.version = c.version;
    old.size = c.size;
    // The old record stores the third date, while the test expects the first one. This shows that
    // the stored date is read past and not used.
    old.start = s->recordDate(2);
    PointFigure read;
    read.security = s;
    ASSERT_TRUE(readBack(old, read)) << c.version;
    EXPECT_FLOAT_EQ(read.getBoxSize(), c.want) << c.version;
    EXPECT_EQ(read.reversalAmount(), c.amount) << c.version;
    EXPECT_EQ(read.reversalMode(), c.mode) << c.version;
    // Before version 4 the view starts at the first date.
    EXPECT_EQ(read.getViewStartDate().value, s->recordDate(0).value) << c.version;
  }
}

TEST_F(PointFigureTest, ValueRangeOfTheBuiltRecords) {
  std::vector<Bar> bars;
  // The first 100 records have no prices, so the view begins at record 100. The highest high, 50,
  // is at record 150 and the lowest low, 40, at record 120, so both lie inside the view and away
  // from its ends.
  for (int i = 0; i <= 200; ++i) {
    if (i < 100) bars.push_back({M, M, M, M});
    else bars.push_back({45, i == 150 ? 50.0f : 46.0f, i == 120 ? 40.0f : 44.0f, 45});
  }
  Security* s = securityOf(bars);
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 1.0f);
  EXPECT_EQ(pf->firstRecord(), 100);
  float lo = 0, hi = 0;
  ASSERT_EQ(pf->getViewRange(&lo, &hi, nullptr, 0), 1);
  // With boxes of 1 the range reaches 0.1 above the high of 50 and 1.1 below the low of 40.
  EXPECT_FLOAT_EQ(hi, 50.1f);
  EXPECT_FLOAT_EQ(lo, 38.9f);
  PointFigure unbuilt;
  // A plot that was never built returns 0 and sets the low to -1, so the caller must look at the
  // result before using the numbers.
  EXPECT_EQ(unbuilt.getViewRange(&lo, &hi, nullptr, 0), 0);
  EXPECT_FLOAT_EQ(lo, -1.0f);
}

TEST_F(PointFigureTest, HitTestAndDateMapping) {
  Security* s = securityOf({{9.5f, 10, 9, 9.5f}, {11.5f, 12, 11, 11.5f}, {9, 11, 8.9f, 9}, {12, 13, 11, 12}});
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 1.0f);
  ASSERT_EQ(layout(pf), 1);
  const PointFigureShape* b = pf->box(3);
  Date any;
  // The left and top edges do not count as the box, but one pixel inside does. The outline of an O
  // is thus no hit, while its empty middle is.
  EXPECT_EQ(pf->hitTest(b->left(), b->centreY(), 0, nullptr, nullptr, any, 0, 1.0f), nullptr);
  EXPECT_EQ(pf->hitTest(b->centreX(), b->top(), 0, nullptr, nullptr, any, 0, 1.0f), nullptr);
  EXPECT_EQ(pf->hitTest(b->left() + 1, b->top() + 1, 0, nullptr, nullptr, any, 0, 1.0f), pf);
  EXPECT_EQ(pf->hitTest(b->centreX(), b->centreY(), 0, nullptr, nullptr, any, 0, 1.0f), pf);
  for (int32_t i = 0; i < pf->boxCount(); ++i) {
    const PointFigureShape* box = pf->box(i);
    // A box's column gives a date whose column is the box's; the box's
    // date lies in the column's span of dates.
    const int32_t x = box->centreX();
    // The second argument picks the end of the column's span of dates: 1 gives its first date, 0
    // its last. Both must map back to the same column centre, or a cursor placed by date would
    // jump to a neighbour.
    EXPECT_EQ(pf->xOfDate(pf->dateAtX(x, 1)), x) << i;
    EXPECT_EQ(pf->xOfDate(pf->dateAtX(x, 0)), x) << i;
    EXPECT_FALSE(box->date < pf->dateAtX(x, 1)) << i;
    EXPECT_FALSE(pf->dateAtX(x, 0) < box->date) << i;
  }
  // Right of every box: the last date; the pane maps through the plot.
  EXPECT_EQ(pf->dateAtX(5000, 0).value, s->recordDate(3).value);
  // The pane's own mapping has to use the column of the plot passed in, since here x does not grow
  // evenly with the date.
  int32_t px = 0, py = 0;
  pane->toPixel(pf->box(3)->date, 10.0f, px, py, pf);
  EXPECT_EQ(px, pf->box(3)->centreX());
}

TEST_F(PointFigureTest, ReadoutOfTheColumnUnderTheCursor) {
  // Records 10, 12 and 15 add the boxes of the second column.
  std::vector<Bar> bars(16, Bar{10, 10, 10, 10});
  bars[0] = {19, 20, 19, 19};
  // These bars stay between 19.2 and 19.8. They neither reach 21 for another X nor fall to 17 for
  // a turn, so they add no box.
  for (int i = 1; i < 10; ++i) bars[size_t(i)] = {19.5f, 19.8f, 19.2f, 19.5f};
  bars[10] = {16.5f, 19.5f, 16.5f, 17};  // down 3: O at 19, 18, 17
  bars[11] = {17.5f, 17.8f, 17.2f, 17.5f};
  bars[12] = {15.5f, 17.0f, 15.5f, 16};  // O at 16
  bars[13] = bars[14] = {16.5f, 16.8f, 16.2f, 16.5f};
  bars[15] = {14.2f, 15.5f, 14.2f, 14.5f};  // O at 15
  Security* s = securityOf(bars);
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 1.0f, 400, 300);
  ASSERT_EQ(layout(pf), 1);
  // The first column is the single X at 20. The second starts at record 10 with three boxes and
  // gets one more at records 12 and 15, so its first and last records differ from the one under
  // the cursor.
  ASSERT_EQ(records(pf), (std::vector<int>{0, 10, 10, 10, 12, 15}));
  // The read-out is drawn into a recording, and the texts are collected in drawing order, so a
  // line can be checked by its index.
  auto readout = [&](const Date& at) {
    std::vector<std::string> lines;
    for (const platform::gdi::MetaStep& step : stepsOfKind(recordDrawing([&](VPort& port, VRectangle& area) {
           EXPECT_EQ(pf->drawDataText(&port, &area, at, 0, 0, 12, 0), 1);
         }), Kind::TextInRect))
      lines.push_back(step.text);
    return lines;
  };
  const std::vector<std::string> column = readout(s->recordDate(12));
  ASSERT_EQ(column.size(), 11u);
  EXPECT_EQ(column[1], std::string("Enter Col - ") + s->recordDate(10).formatDate(3, 3, 2, '/'));
  EXPECT_EQ(column[2], std::string("  High\t") + GraphWindow::formatValue(19.5f));
  EXPECT_EQ(column[6], std::string("Exit Col - ") + s->recordDate(15).formatDate(3, 3, 2, '/'));
  EXPECT_EQ(column[7], std::string("  High\t") + GraphWindow::formatValue(15.5f));
  EXPECT_EQ(column[8], std::string("  Low\t") + GraphWindow::formatValue(14.2f));
  // No shown box under the cursor (the view starts at record 10, the
  // read-out is at record 0): both groups read N/A, not records 0 and 1.
  pf->setStartDate(s->recordDate(10));
  ASSERT_EQ(layout(pf), 1);
  // This makes sure that box 0, which belongs to record 0, lies before the view. Otherwise the N/A
  // lines below would be expected wrongly.
  ASSERT_GT(pf->firstShownBox(), 0);
  const std::vector<std::string> none = readout(s->recordDate(0));
  ASSERT_EQ(none.size(), 11u);
  EXPECT_EQ(none[1], "Enter Col - N/A");
  EXPECT_EQ(none[2], "  High\t N/A");
  EXPECT_EQ(none[5], "  Open\t N/A");
  EXPECT_EQ(none[6], "Exit Col - N/A");
  EXPECT_EQ(none[10], "  Open\t N/A");
  EXPECT_EQ(pf->readoutEmpty(), 0);
}

}  // namespace

namespace {

using namespace charttest;

// The inverse colour is the plot's colour with its bits flipped, and boxes with a month mark are
// expected in it.
constexpr COLORREF kPlot = RGB(0, 0, 255), kInverse = RGB(255, 255, 0), kPaper = RGB(255, 255, 255);

// The pictures of a pane: the plot drawn into a white pane of the host.
class PointFigurePictures : public PointFigureTest {
 protected:
  // A security of the dates and closes; high c + 0.5, low c - 0.5.
  Security* datedOf(const std::vector<std::pair<DateValue, float>>& records) {
    auto* s = new Security;
    s->name = s->symbol = "Acme";
    s->storedPeriod = s->period = MASK_WEEKDAYS;
    for (const auto& [d, c] : records) append(*s, record(d, c, c + 0.5f, c - 0.5f, c, 100));
    return keep(s);
  }
  zevtest::Picture paint(PointFigure* pf, const char* name) {
    windowstest::settle(host.hwnd());
    {
      VPort port(pane);
      EXPECT_TRUE(port.open());
      VRectangle area = client();
      VBrush white(kPaper, kPaper);
      // The old brush goes back into the port before the white one leaves scope, so the port does
      // not keep a pointer to a dead object.
      VBrush* old = port.useBrush(&white);
      port.fillRegion(&area);
      port.useBrush(old);
      // The layout must come before draw, which paints the boxes it left behind.
      pf->buildColumns(&port, &area);
      pf->draw(&port, &area, pf->getViewStartDate(), 0, 1.0f);
      port.close();
    }
    // The picture shows the whole host window, so box positions need origin() added before a pixel
    // is looked up.
    return zevtest::saveWindowPicture(host.hwnd(), name);
  }
  // The pane's client origin in the host's picture.
  POINT origin() const {
    POINT o{0, 0};
    MapWindowPoints(pane->hwnd(), host.hwnd(), &o, 1);
    return o;
  }
};

TEST_F(PointFigurePictures, BoxesMarksAndTheTooSmallMessage) {
  // Up from 10 to 20 in January, down to 12 from February, up again.
  std::vector<std::pair<DateValue, float>> records;
  // With a high half above each close, the X column reaches 20. The first February record has a
  // low of 16.5, which passes 20 - 3 = 17, so the turn falls into the new month and its first box
  // gets the mark.
  const float path[] = {10, 12, 14, 16, 18, 20, 17, 15, 13, 12, 15, 18};
  const DateValue dates[] = {dateValueAtNoon(1, 4, 2010),  dateValueAtNoon(1, 5, 2010),  dateValueAtNoon(1, 6, 2010),
                             dateValueAtNoon(1, 7, 2010),  dateValueAtNoon(1, 8, 2010),  dateValueAtNoon(1, 11, 2010),
                             dateValueAtNoon(2, 1, 2010),  dateValueAtNoon(2, 2, 2010),  dateValueAtNoon(2, 3, 2010),
                             dateValueAtNoon(2, 4, 2010),  dateValueAtNoon(2, 5, 2010),  dateValueAtNoon(2, 8, 2010)};
  for (size_t i = 0; i < std::size(path); ++i) records.push_back({dates[i], path[i]});
  Security* s = datedOf(records);
  auto chart = chartOf({s});
  PointFigure* pf = show(*chart, s, 3, 0, 1.0f, 400, 240);
  const zevtest::Picture p = paint(pf, "pointfigure-boxes");
  ASSERT_FALSE(p.empty()) << p.error;
  ASSERT_GT(pf->boxCount(), 10);
  const POINT o = origin();
  int xs = 0, os = 0, marked = 0;
  for (int32_t i = 0; i < pf->boxCount(); ++i) {
    const PointFigureShape* b = pf->box(i);
    const bool mark = b->monthMark != 0;
    const COLORREF ink = mark ? kInverse : kPlot;
    marked += mark;
    if (b->kind == 1) {
      ++xs;
      // Both diagonals: a pixel a quarter along each.
      const int q = (b->right() - b->left()) / 4;
      EXPECT_EQ(p.at(o.x + b->left() + q, o.y + b->top() + q), ink) << i;
      EXPECT_EQ(p.at(o.x + b->left() + q, o.y + b->bottom() - q), ink) << i;
    } else {
      ++os;
      // An outline: the left edge inked, the inside paper.
      EXPECT_EQ(p.at(o.x + b->left(), o.y + b->centreY()), ink) << i;
      // One pixel below the centre is still inside the outline and has to show the paper, so a
      // filled O would fail.
      EXPECT_EQ(p.at(o.x + b->centreX(), o.y + b->centreY() + 1), kPaper) << i;
    }
  }
  EXPECT_GT(xs, 0);
  EXPECT_GT(os, 0);
  EXPECT_EQ(marked, 2);  // January's first box and February's

  // Selection marks drawn twice leave the picture as it was.
  auto marks = [&] {
    VPort port(pane);
    ASSERT_TRUE(port.open());
    VRectangle area = client();
    pf->drawSelectionMarks(&port, &area, pf->getViewStartDate(), 0, 1.0f);
    port.close();
  };
  marks();
  const zevtest::Picture on = zevtest::saveWindowPicture(host.hwnd(), "pointfigure-marks");
  marks();
  const zevtest::Picture off = zevtest::saveWindowPicture(host.hwnd(), "pointfigure-marks-off");
  // The marks must change the picture at all. Otherwise drawing nothing twice would pass the
  // comparison after it.
  EXPECT_NE(on.pixels, p.pixels);
  EXPECT_EQ(off.pixels, p.pixels);

  // Boxes too small: only the two message lines, centred.
  pf->invalidate();
  pf->setBoxSize(0.1f);
  const zevtest::Picture small = paint(pf, "pointfigure-too-small");
  EXPECT_EQ(pf->tooSmall(), 1);
  const VRectangle area = client();
  // Below the pane's title strip, which writes the label in the plot's colour.
  RECT whole{o.x, o.y + 40, o.x + area.width(), o.y + area.height()};
  RECT middle{o.x + area.width() / 4, o.y + area.height() / 2 - 35, o.x + 3 * area.width() / 4,
              o.y + area.height() / 2 + 35};
  const int inked = small.count(kPlot, &whole);
  EXPECT_GT(inked, 20);
  // The middle rectangle holds as many inked pixels as the whole pane below the title, so no box
  // or stray line was drawn outside the message.
  EXPECT_EQ(small.count(kPlot, &middle), inked);
  // Left and right of the text alike: centred within a few pixels.
  int left = area.width(), right = 0;
  for (int y = middle.top; y < middle.bottom; ++y)
    for (int x = whole.left; x < whole.right; ++x)
      if (small.at(x, y) == kPlot) {
        left = std::min(left, x - o.x);
        right = std::max(right, x - o.x);
      }
  // The space left of the text is compared with the space right of it, which is the width less 1
  // less the last inked column.
  EXPECT_LE(std::abs(left - (area.width() - 1 - right)), 16);
}

TEST_F(PointFigurePictures, DateAxisLabelsOverTheMarkedColumns) {
  // A new month every record and a reversal each: every column is marked.
  std::vector<std::pair<DateValue, float>> records;
  for (int i = 0; i < 14; ++i) {
    const int month = i % 12 + 1, year = 2010 + i / 12;
    // The closes alternate between 15 and 10. That swing is far more than three boxes at either
    // size, so each record turns the column. The months run from January 2010 to February 2011.
    records.push_back({dateValueAtNoon(month, 1 + (i % 3), year), (i % 2) ? 10.0f : 15.0f});
  }
  Security* s = datedOf(records);
  auto chart = chartOf({s});
  auto* axis = dynamic_cast<DateAxis*>(chart->dateAxis);
  ASSERT_NE(axis, nullptr);
  struct Case {
    // Smaller boxes also make narrower columns. At 0.15 a label needs more room than one column
    // has, so some must be left out.
    float box;
    bool spaced;  // columns wider than "X": every one labelled
  } cases[] = {{0.5f, true}, {0.15f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    auto* pf = new PointFigure(s, kPlot, 0, 1, kPaper);
    pf->setReversal(3, 0);
    GraphWindow* g = chart->addGraph(pf, 1, 0, -1, -1.0f);
    pane = g;
    g->move(0, 0, 400, 200);
    pf->setBoxSize(c.box);
    pf->setStartDate(s->recordDate(0));
    g->move(0, 0, 400, 200);
    ASSERT_EQ(layout(pf), 1);
    ASSERT_EQ(pf->failureCount(), 0);
    // The centre and label of each marked column.
    std::vector<int32_t> marked;
    std::vector<std::string> labels;
    for (int32_t i = 0; i < pf->boxCount(); ++i) {
      const PointFigureShape* b = pf->box(i);
      // A column may hold more than one marked box, while the axis labels it once, so a box with
      // the same centre as the last one noted is passed over.
      if (!b->monthMark || (!marked.empty() && marked.back() == b->centreX())) continue;
      marked.push_back(b->centreX());
      const int month = b->date.month();
      // January shows the year in two digits, such as 10 for 2010. The other months show their
      // first letter.
      labels.push_back(month == 1 ? std::to_string(b->date.year() % 100) : std::string(1, b->date.monthName()[0]));
    }
    ASSERT_GT(marked.size(), 6u);
    const auto steps = recordDrawing([&](VPort& port, VRectangle& area) {
      EXPECT_EQ(axis->drawPointFigureLabels(&port, &area), 1);
    }, 400, 30);
    std::vector<int32_t> ticks;
    for (const auto& st : stepsOfKind(steps, Kind::Line))
      if (st.points.size() == 2 && st.points[0].x == st.points[1].x) ticks.push_back(st.points[0].x);
    std::vector<std::string> texts;
    for (const auto& st : steps)
      if (st.kind == Kind::TextAt) texts.push_back(st.text);
    ASSERT_FALSE(ticks.empty());
    // Ticks and texts are paired by their order, so their numbers must agree before the loop.
    ASSERT_EQ(texts.size(), ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      const auto at = std::find(marked.begin(), marked.end(), ticks[i]);
      ASSERT_NE(at, marked.end()) << ticks[i];
      EXPECT_EQ(texts[i], labels[size_t(at - marked.begin())]) << ticks[i];
    }
    if (c.spaced) {
      // Every marked column but one too near the left edge for "X".
      EXPECT_GE(ticks.size() + 1, marked.size());
      EXPECT_EQ(ticks.back(), marked.back());
      EXPECT_NE(std::find(texts.begin(), texts.end(), "F"), texts.end());
    } else {
      // Columns closer than "X" share one label.
      EXPECT_LT(ticks.size() + 1, marked.size());
      for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i] - ticks[i - 1], 4);
    }
    // Both cases share one chart and its date axis. The plot is taken out and freed so that the
    // next case does not meet it there.
    g->removePlot(pf);
    pf->free();
  }
}

}  // namespace

namespace {

using namespace charttest;

class PointFigurePrint : public PointFigureTest {};

TEST_F(PointFigurePrint, APrintLayoutAdjustsTheBoxSizeAndSaysSo) {
  std::vector<Bar> bars;
  for (int i = 0; i < 40; ++i) {
    const float v = 10.0f + float(i % 10);
    bars.push_back({v, v + 0.5f, v - 0.5f, v});
  }
  Security* s = securityOf(bars);
  struct Case {
    // Message boxes may be switched to quiet, for which the plot has a second wording of the same
    // notice.
    int16_t quiet;
    uint32_t text;
  } cases[] = {{0, PointFigure::kIdsPrintAdjusted}, {1, PointFigure::kIdsPrintAdjustedQuiet}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quiet);
    auto chart = chartOf({s});
    // Boxes of 0.25 are over 4 pixels high on the screen, under 12 (4 at
    // 300 dots per inch) on the page.
    PointFigure* pf = show(*chart, s, 3, 0, 0.25f, 400, 200);
    ASSERT_EQ(layout(pf), 1);
    ASSERT_EQ(pf->failureCount(), 0);
    ASSERT_GT(pf->boxCount(), 0);
    PdfPage page(100.0, 60.0, 300);
    ASSERT_TRUE(page.ok());
    VPort port(&page);
    ASSERT_TRUE(port.open());
    // The last two numbers are width and height, so the area ends at 1100 and 600, the bounds
    // checked in the picture below.
    VRectangle area(100, 100, 1000, 500);
    // The layout is steered by the chart's printing state and the pane's drawing area, so both are
    // set before buildColumns.
    pane->drawRect = area;
    chart->printing = 1;
    const int16_t wasQuiet = SetMsgBoxQuiet(c.quiet);
    MSG pending;
    // Messages left from setting up the chart are taken out, so that the one found after the
    // layout must have been posted by it.
    while (PeekMessage(&pending, chart->hwnd(), Chart::kDeferredMessage, Chart::kDeferredMessage, PM_REMOVE)) {
    }
    ASSERT_EQ(pf->buildColumns(&port, &area), 1);
    // The setting is global, so the old value is put back at once and does not reach the next
    // case.
    SetMsgBoxQuiet(wasQuiet);
    EXPECT_EQ(pf->boxSizeAdjusted(), 1);
    // On the screen boxes that are too low count as a failure. In print the size is raised
    // instead, so the count stays 0 and boxes are drawn.
    EXPECT_EQ(pf->failureCount(), 0);
    float suggested = 0.0f;
    pf->suggestBoxSize(&suggested, 12);
    // The adjusted size is the one suggested for boxes 12 pixels high, and the height check after
    // it confirms that it suffices.
    EXPECT_FLOAT_EQ(pf->getBoxSize(), suggested);
    EXPECT_GE(pf->boxPixelHeight(), 12.0f);
    char size[32];
    // The size in the message is written with %g, without trailing zeros, so the expected text has
    // to be formed in the same way.
    std::snprintf(size, sizeof size, "%g", double(pf->getBoxSize()));
    EXPECT_EQ(std::string(chart->deferredText.gets()), app::idText(c.text) + size);
    // The notice is not shown during the layout. The text is stored in the chart and a message
    // posted, to be shown once printing is no longer in the way.
    EXPECT_TRUE(PeekMessage(&pending, chart->hwnd(), Chart::kDeferredMessage, Chart::kDeferredMessage, PM_REMOVE));
    ASSERT_EQ(pf->draw(&port, &area, pf->getViewStartDate(), 0, 1.0f), 1);
    // The printing state is ended before the chart goes out of scope at the end of the case.
    chart->printing = 0;
    port.close();
    ASSERT_TRUE(page.finish());
    std::vector<zevtest::Picture> pages;
    ASSERT_TRUE(zevtest::renderPdf(page.path(), 300, c.quiet ? "pointfigure-print-quiet" : "pointfigure-print", pages));
    ASSERT_EQ(pages.size(), 1u);
    // Boxes in the plot's colour inside the print area.
    const RECT inside{100, 100, 1100, 600};
    EXPECT_TRUE(zevtest::holds(pages[0], inside, kBlue, 200));
    const RECT outside{1150, 0, pages[0].width, pages[0].height};
    // The strip right of the print area must hold none of the plot's colour, so columns may not
    // run past the area's edge.
    EXPECT_EQ(pages[0].count(kBlue, &outside), 0);
  }
}

}  // namespace

namespace {

using namespace charttest;

// The plot in a pane's record, read back by the chart's own pane reading.
TEST_F(PointFigureTest, APaneRecordBringsThePlotBackAsSaved) {
  std::vector<Bar> bars;
  for (int i = 0; i < 30; ++i) {
    const float v = 10.0f + float(i % 7);
    bars.push_back({v, v + 0.5f, v - 0.5f, v});
  }
  Security* s = securityOf(bars);
  auto chart = chartOf({s});
  // Amount, box size, month marks and start are all set by the test, so that values merely left at
  // their defaults on reading would be noticed.
  PointFigure* pf = show(*chart, s, 2, 0, 0.5f);
  pf->setMonthMarks(0);
  pf->setStartDate(s->recordDate(4));
  ASSERT_EQ(layout(pf), 1);
  Graph* graph = pane->getPane();
  ASSERT_NE(graph, nullptr);
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(graph));
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  // The new pane starts with no size, in the same chart. The archive fills this object instead of
  // making one and returns the same pointer.
  auto* back = new Graph(0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, chart.get(), nullptr);
  ASSERT_EQ(in.getObject(back), back) << in.errorMessage();
  GraphWindow* gb = back->getGraphWindow();
  ASSERT_NE(gb, nullptr);
  ASSERT_EQ(gb->getPlots().size(), 1u);
  auto* read = dynamic_cast<PointFigure*>(gb->getPlots()[0]);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(gb->getPointFigurePlot(), read);
  // The plot that was read must point to the very security the chart already holds, not to a
  // second copy.
  EXPECT_EQ(read->getSecurity(), s);
  EXPECT_FLOAT_EQ(read->getBoxSize(), 0.5f);
  EXPECT_EQ(read->reversalAmount(), 2);
  EXPECT_EQ(read->reversalMode(), 0);
  EXPECT_EQ(read->monthMarksShown(), 0);
  EXPECT_EQ(read->getViewStartDate().value, s->recordDate(4).value);
  // The boxes depend on the pane's size, so a plot that was read needs a layout before it can draw
  // or be hit.
  EXPECT_EQ(read->isBuilt(), 0);  // nothing of the boxes is stored
}

}  // namespace
