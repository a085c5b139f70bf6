// Fibonacci arcs on a real offscreen pane: the half circle around the second
// anchor facing the first, its hit band, the anchors' rectangle of an old
// record, the semi-logarithmic rule, the record and the selection marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "analysis/plots/pointfigure.h"
#include "drawing_kit.h"
#include "studies/drawing/arcc.h"
#include "studies/drawing/drawstudy.h"
#include "support/pictures.h"

namespace {

using namespace drawtest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class ArccTest : public DrawingTest {
 protected:
  zevtest::Picture picture(const std::string& name) {
    g->invalidateAll();
    windowstest::settle(host.hwnd());
    return zevtest::saveWindowPicture(g->hwnd(), name);
  }
};

// Bar i at x = 4i, value v at y = 200 - v.

TEST_F(ArccTest, TheConstructorStoresTheEarlierAnchorFirstAndSetPointsKeepsTheOrder) {
  open();
  Arcc arc(bar(30), 100.0f, bar(10), 50.0f, kRed, kRed, 0.5f);
  EXPECT_EQ(arc.dateA.value, bar(10).value);
  EXPECT_FLOAT_EQ(arc.valueA, 50.0f);
  EXPECT_EQ(arc.dateB.value, bar(30).value);
  EXPECT_EQ(arc.mode, 2);
  EXPECT_EQ(arc.getStyle(), 2);
  arc.setPoints(bar(30), 100.0f, bar(10), 50.0f);
  EXPECT_EQ(arc.dateA.value, bar(30).value);
  EXPECT_FLOAT_EQ(arc.valueB, 50.0f);
}

TEST_F(ArccTest, HalfARadiusOfAHundredPixelsIsDrawnFacingTheFirstAnchorAndHitThere) {
  open();
  // First anchor at (40, 160), second 100 pixels higher at (40, 60).
  auto* arc = put(new Arcc(bar(10), 40.0f, bar(10), 140.0f, kRed, kRed, 0.5f));
  arc->dateB = bar(10);
  arc->lineWidth = 1;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(arc->arcBox(x1, y1, x2, y2));
  EXPECT_EQ(x2 - x1, 100);
  EXPECT_EQ((x1 + x2) / 2, 40);
  EXPECT_EQ((y1 + y2) / 2, 60);
  const zevtest::Picture shown = picture("arc-half-below");
  ASSERT_FALSE(shown.empty()) << shown.error;
  EXPECT_TRUE(zevtest::notBlank(shown));
  // The lowest point of the circle (towards the first anchor) is drawn,
  // the highest is not.
  const RECT bottom{38, 107, 43, 113};
  const RECT top{38, 7, 43, 13};
  EXPECT_GT(shown.count(kRed, &bottom), 0);
  EXPECT_EQ(shown.count(kRed, &top), 0);
  // On the drawn half 45 degrees down: the circle there, 3 pixels off.
  const int dx = int(std::lround(50.0 * std::cos(M_PI / 4)));
  const int cx = 40 + dx, cy = 60 + dx;
  const RECT diag{cx - 2, cy - 2, cx + 3, cy + 3};
  EXPECT_GT(shown.count(kRed, &diag), 0);
  struct Case {
    int x, y;
    bool hits;
  } cases[] = {
      {40, 110, true}, {40, 113, true}, {40, 107, true}, {40, 118, false}, {cx, cy, true},
      {40, 10, false},  // the undrawn half
      {90, 62, true},   {40, 60, false},
  };
  for (const Case& c : cases) {
    VRectangle area(0, 0, 400, 200);
    EXPECT_EQ(arc->hitTest(c.x, c.y, 0, nullptr, &area, g->firstDate, g->barCount, 1.0f) != nullptr, c.hits)
        << c.x << "," << c.y;
  }
  // The second anchor below the first: the upper half, towards the first.
  arc->valueA = 140.0f;
  arc->valueB = 40.0f;
  const zevtest::Picture above = picture("arc-half-above");
  // Centre (40, 160): the top at y 110 and the upper diagonals drawn, the
  // lower diagonals not.
  const RECT highest{38, 107, 43, 113};
  const RECT upper{cx - 2, 160 - dx - 2, cx + 3, 160 - dx + 3};
  const RECT lower{cx - 2, 160 + dx - 2, cx + 3, std::min(200, 160 + dx + 3)};
  EXPECT_GT(above.count(kRed, &highest), 0);
  EXPECT_GT(above.count(kRed, &upper), 0);
  EXPECT_EQ(above.count(kRed, &lower), 0);
}

TEST_F(ArccTest, AnOldRecordDrawsInTheAnchorsRectangle) {
  open();
  auto* arc = put(new Arcc(bar(10), 150.0f, bar(60), 50.0f, kRed, kRed, 0.5f));
  arc->mode = 1;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(arc->arcBox(x1, y1, x2, y2));
  EXPECT_EQ(x1, 40);
  EXPECT_EQ(y1, 50);
  EXPECT_EQ(x2, 240);
  EXPECT_EQ(y2, 150);
  const zevtest::Picture shown = picture("arc-old-record");
  // An ellipse inside the anchors' box: nothing outside it.
  const RECT outside{250, 0, 400, 200};
  EXPECT_EQ(shown.count(kRed, &outside), 0);
  EXPECT_GT(shown.count(kRed), 20);
}

TEST_F(ArccTest, OnASemiLogPaneValuesUpToOneSitAtLogZero) {
  open(300, 400, 200, 101, 0.5f, 200.0f);
  g->setScaleType(1);
  auto* low = put(new Arcc(bar(10), 0.5f, bar(20), 50.0f, kRed, kRed, 0.5f));
  auto* one = put(new Arcc(bar(10), 1.0f, bar(20), 50.0f, kRed, kRed, 0.5f));
  int32_t a[4], b[4];
  low->mode = one->mode = 1;
  ASSERT_TRUE(low->arcBox(a[0], a[1], a[2], a[3]));
  ASSERT_TRUE(one->arcBox(b[0], b[1], b[2], b[3]));
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[1], g->logValueToY(0.0f));
  EXPECT_EQ(a[3], g->logValueToY(std::log(50.0f)));
}

TEST_F(ArccTest, TheRecordRoundTripsAndAVersionOneRecordTakesMode1) {
  open();
  Arcc arc(bar(10), 40.0f, bar(30), 90.0f, kRed, kBlue, 0.62f);
  Arcc back;
  ASSERT_TRUE(charttest::readBack(arc, back));
  EXPECT_EQ(back.dateA.value, bar(10).value);
  EXPECT_EQ(back.dateB.value, bar(30).value);
  EXPECT_FLOAT_EQ(back.valueA, 40.0f);
  EXPECT_FLOAT_EQ(back.valueB, 90.0f);
  EXPECT_FLOAT_EQ(back.ratio, 0.62f);
  EXPECT_EQ(back.mode, 2);
  EXPECT_EQ(back.getStyle(), 2);

  struct OldArc : Arcc {
    using Arcc::Arcc;
    void putTo(VArchiver& a) override {
      a << int32_t(1);
      Plot::putTo(a);
      a.putObject(&dateA);
      a.putObject(&dateB);
      a << double(valueB) << double(valueA) << style << double(ratio);
    }
  } old(bar(10), 40.0f, bar(30), 90.0f, kRed, kBlue, 0.5f);
  Arcc fromOld;
  ASSERT_TRUE(charttest::readBack(old, fromOld));
  EXPECT_EQ(fromOld.mode, 1);
}

TEST_F(ArccTest, SelectionMarksSitOnTheDiameterAndGoWhenDrawnTwice) {
  open();
  auto* arc = put(new Arcc(bar(10), 40.0f, bar(10), 140.0f, kRed, kRed, 0.5f));
  const zevtest::Picture plain = picture("arc-marks-off");
  const COLORREF back = plain.background();
  VPort port(g);
  VRectangle area(0, 0, 400, 200);
  ASSERT_TRUE(port.open());
  arc->drawSelectionMarks(&port, &area, g->firstDate, g->barCount, 1.0f);
  port.close();
  const zevtest::Picture marked = zevtest::saveWindowPicture(g->hwnd(), "arc-marks-on");
  // Squares on the diameter's ends (x -10, off the pane, and 90; y 60) and
  // its middle (x 40): the background drawn not-xor over itself turns white.
  ASSERT_EQ(back, RGB(0, 0, 0));
  for (int x : {40, 90}) EXPECT_EQ(marked.at(x + 2, 62), RGB(255, 255, 255)) << x;
  EXPECT_EQ(marked.at(65, 62), plain.at(65, 62));
  ASSERT_TRUE(port.open());
  arc->drawSelectionMarks(&port, &area, g->firstDate, g->barCount, 1.0f);
  port.close();
  const zevtest::Picture again = zevtest::saveWindowPicture(g->hwnd(), "arc-marks-twice");
  EXPECT_EQ(again.pixels, plain.pixels);
}

// A pane holding a point-and-figure plot, a pitchfork, a regression study
// and an arc, written to a file and read into another chart's pane by the
// chart's own reading, with a damaged study between them that is refused.
TEST_F(ArccTest, APaneOfStudiesWrittenToAFileReadsBackAsSaved) {
  open();
  auto* pf = put(new PointFigure(security, kBlue, 0, 1, kBlue));
  pf->setBoxSize(2.0f);
  auto* fork = put(new DrawStudy(chart.get(), DrawStudy::Pitchfork, kRed, kRed, 0, 1, nullptr, 'D'));
  for (auto [x, y, k] : {std::tuple{40, 150, 1}, {80, 60, 2}, {120, 140, 3}}) fork->moveBy(x, y, k);
  auto* regression = put(new DrawStudy(chart.get(), DrawStudy::LinearRegression, kRed, kRed, 0, 1, nullptr, 'D',
                                       security));
  regression->moveBy(40, 20, 1);
  regression->moveBy(120, 190, 2);
  auto* curve = put(new DrawStudy(chart.get(), DrawStudy::CurveRegression, kRed, kRed, 0, 1, nullptr, 'D'));
  curve->moveBy(40, 100, 1);
  curve->moveBy(200, 50, 2);
  auto* broken = put(new DrawStudy(chart.get(), DrawStudy::FibFan, kRed, kRed, 0, 1, nullptr, 'D'));
  broken->moveBy(40, 100, 1);
  broken->moveBy(200, 50, 2);
  delete broken->members.removeAt(2);
  auto* arc = put(new Arcc(bar(10), 40.0f, bar(30), 90.0f, kRed, kBlue, 0.38f));

  zevtest::TempDir dir;
  const std::string path = dir.file("studies.pane");
  {
    VArchiver out;
    ASSERT_TRUE(out.openWrite(path));
    ASSERT_TRUE(out.putObject(g));
    ASSERT_TRUE(out.close());
  }
  std::unique_ptr<Chart> other = chartOf({security});
  GraphWindow* target = paneOf(*other, new TestPlot(0.0f, 200.0f), 400, 200);
  boxes.clear();
  answer = IDOK;
  {
    VArchiver in;
    ASSERT_TRUE(in.openRead(path));
    ASSERT_EQ(in.getObject(target), target) << in.errorMessage();
    EXPECT_FALSE(in.failed());
  }
  // The damaged fan is left out, with a message; everything else reads.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("left out"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("needs 3 lines"), std::string::npos) << boxes[0];
  std::vector<DrawStudy*> studies;
  PointFigure* pfBack = nullptr;
  Arcc* arcBack = nullptr;
  for (Plot* p : target->getPlots()) {
    if (auto* s = dynamic_cast<DrawStudy*>(p)) studies.push_back(s);
    if (auto* f = dynamic_cast<PointFigure*>(p)) pfBack = f;
    if (auto* a = dynamic_cast<Arcc*>(p)) arcBack = a;
  }
  ASSERT_EQ(studies.size(), 3u);
  const DrawStudy* saved[3] = {fork, regression, curve};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(studies[i]->getCommand(), saved[i]->getCommand());
    ASSERT_EQ(studies[i]->anchorCount(), saved[i]->anchorCount());
    EXPECT_EQ(studies[i]->memberCount(), saved[i]->memberCount());
    for (uint32_t k = 0; k < saved[i]->anchorCount(); ++k) {
      EXPECT_EQ(studies[i]->anchorAt(k)->date.value, saved[i]->anchorAt(k)->date.value);
      EXPECT_FLOAT_EQ(studies[i]->anchorAt(k)->value, saved[i]->anchorAt(k)->value);
    }
  }
  EXPECT_EQ(studies[2]->getCommand(), 327);
  // The curve regression follows its anchors again once read.
  studies[2]->anchorAt(1)->set(bar(60), 120.0f);
  ASSERT_EQ(studies[2]->recalculate(nullptr, nullptr), 1);
  auto* curveLine = dynamic_cast<TrendLine*>(studies[2]->memberAt(0));
  ASSERT_NE(curveLine, nullptr);
  EXPECT_EQ(curveLine->anchorB.value, bar(60).value);
  EXPECT_FLOAT_EQ(curveLine->valueB, 120.0f);
  // The regression line is bound to the chart's security again.
  EXPECT_EQ(studies[1]->memberAt(0)->getSecurity(), security);
  ASSERT_NE(pfBack, nullptr);
  EXPECT_FLOAT_EQ(pfBack->getBoxSize(), 2.0f);
  ASSERT_NE(arcBack, nullptr);
  EXPECT_FLOAT_EQ(arcBack->ratio, 0.38f);
  EXPECT_EQ(arcBack->dateB.value, arc->dateB.value);
}

}  // namespace
