// The drawing studies on a real offscreen pane: each command's members laid
// out from its anchors, placing and dragging through the slots the pane
// calls, the handles, the saved states, the record and its refusals, and
// the chart's tools with the real studies installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "drawing_kit.h"
#include "platform/vcl/vstream.h"
#include "platform/vclwin/vselect.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/vbitmap.h"
#include "studies/drawing/arcc.h"
#include "studies/drawing/drawstudy.h"
#include "studies/drawing/effectsbltr.h"
#include "studies/drawing/study_maker.h"
#include "support/pictures.h"

namespace {

using namespace drawtest;

constexpr COLORREF kRed = RGB(255, 0, 0);

class DrawStudyTest : public DrawingTest {
 protected:
  DrawStudy* study(int32_t command, Security* regression = nullptr) {
    return put(new DrawStudy(chart.get(), command, kRed, kRed, 0, 1, nullptr, 'D', regression));
  }
  // Clicks at the pixels as the pane places a study: a move and a click
  // per step, until the study says placing is over.
  void place(DrawStudy* s, std::initializer_list<std::pair<int, int>> clicks) {
    int32_t step = 1;
    for (auto [x, y] : clicks) {
      s->moveBy(x, y, step);
      ++step;
      if (s->nextPlacementStep(step) == -1) return;
    }
  }
  TrendLine* line(DrawStudy* s, uint32_t i) { return dynamic_cast<TrendLine*>(s->memberAt(i)); }
  int32_t xOf(const Date& d, float v = 0.0f) {
    int32_t x = 0, y = 0;
    g->toPixel(d, v, x, y, nullptr);
    return x;
  }
  zevtest::Picture picture(const std::string& name) {
    g->invalidateAll();
    windowstest::settle(host.hwnd());
    return zevtest::saveWindowPicture(g->hwnd(), name);
  }
};

// x of bar i is 4i, y of value v is 200 - v in the fixture's pane.

TEST_F(DrawStudyTest, EachCommandLaysOutItsMembersFromItsAnchors) {
  open();
  struct Case {
    int32_t command;
    uint32_t members;
    std::vector<float> ratios;  // level = V1 - r (V1 - V0) at the second date
    bool flat;                  // both ends at the level (else from V0 to it)
    uint32_t first;             // the member the ratios start at
  } cases[] = {
      {DrawStudy::FibFan, 3, {0.38f, 0.5f, 0.62f}, false, 0},
      {DrawStudy::SpeedLines, 2, {0.33f, 0.66f}, false, 0},
      {DrawStudy::QuadrantLines, 5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, true, 0},
      {DrawStudy::GannRetracement, 11, {0.375f, 0.5f, 0.625f}, true, 8},
      {DrawStudy::CurveRegression, 1, {0.0f}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    DrawStudy* s = study(c.command);
    ASSERT_EQ(s->memberCount(), c.members);
    EXPECT_EQ(s->placed, 0);
    place(s, {{40, 150}, {120, 100}});
    ASSERT_EQ(s->anchorCount(), 2u);
    EXPECT_NE(s->placed, 0);
    const Marker* p0 = s->anchorAt(0);
    const Marker* p1 = s->anchorAt(1);
    EXPECT_EQ(xOf(p0->date), 40);
    EXPECT_EQ(xOf(p1->date), 120);
    for (size_t k = 0; k < c.ratios.size(); ++k) {
      TrendLine* l = line(s, c.first + uint32_t(k));
      ASSERT_NE(l, nullptr) << k;
      const float level = p1->value - c.ratios[k] * (p1->value - p0->value);
      EXPECT_EQ(l->anchorA.value, p0->date.value) << k;
      EXPECT_EQ(l->anchorB.value, p1->date.value) << k;
      EXPECT_FLOAT_EQ(l->valueB, level) << k;
      EXPECT_FLOAT_EQ(l->valueA, c.flat ? level : p0->value) << k;
    }
  }
}

TEST_F(DrawStudyTest, PatternsAndProjectionsAreTheCommandsOwn) {
  open();
  struct Case {
    int32_t command;
    int32_t dotted;  // the member with pen pattern 2, -1 for none
    int32_t projection;
    uint32_t from, to;  // the members checked
  } cases[] = {
      {DrawStudy::QuadrantLines, 2, 0, 0, 5},   {DrawStudy::FibFan, -1, 2, 0, 3},
      {DrawStudy::GannAngles, 2, 2, 0, 8},      {DrawStudy::GannRetracement, 9, 2, 8, 11},
      {DrawStudy::FibTimeZones, 0, 3, 0, 9},    {DrawStudy::SpeedLines, -1, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    DrawStudy* s = study(c.command);
    for (uint32_t i = c.from; i < c.to; ++i) {
      EXPECT_EQ(s->memberAt(i)->getLinePattern(), int32_t(i) == c.dotted ? 2 : 0) << i;
      EXPECT_EQ(s->memberAt(i)->getProjection(), c.projection) << i;
      EXPECT_EQ(s->memberAt(i)->getStyle(), 2) << i;
    }
  }
  // The Gann studies keep their projections: the chart's commands change nothing.
  DrawStudy* gann = study(DrawStudy::GannAngles);
  gann->setProjection(0, 1);
  EXPECT_EQ(gann->memberAt(0)->getProjection(), 2);
  // The cycle lines' parts keep the plain kind word.
  DrawStudy* cycle = study(DrawStudy::CycleLines);
  ASSERT_EQ(cycle->memberCount(), 2u);
  EXPECT_EQ(line(cycle, 0)->lineStyle, TrendLine::Vertical);
  EXPECT_EQ(line(cycle, 0)->getLinePattern(), 2);
  EXPECT_EQ(line(cycle, 1)->lineStyle, TrendLine::CycleLines);
  EXPECT_EQ(line(cycle, 1)->barCount, chart->cycleLength);
  EXPECT_EQ(line(cycle, 1)->getStyle(), 1);
  // Arcs: three ratios, then the line between the anchors.
  DrawStudy* arcs = study(DrawStudy::FibArcs);
  ASSERT_EQ(arcs->memberCount(), 4u);
  const float ratios[3] = {0.38f, 0.5f, 0.62f};
  for (uint32_t i = 0; i < 3; ++i) {
    auto* arc = dynamic_cast<Arcc*>(arcs->memberAt(i));
    ASSERT_NE(arc, nullptr);
    EXPECT_FLOAT_EQ(arc->ratio, ratios[i]);
  }
  EXPECT_NE(line(arcs, 3), nullptr);
  // No lines at all for these two.
  EXPECT_EQ(study(DrawStudy::Vedozu)->memberCount(), 0u);
  EXPECT_EQ(study(DrawStudy::TironeLevels)->memberCount(), 0u);
  // The stream key names the study.
  EXPECT_STREQ(study(DrawStudy::Pitchfork)->name.gets(), "andrews-pf");
  EXPECT_STREQ(study(DrawStudy::CurveRegression)->name.gets(), "CurveRegression");
}

TEST_F(DrawStudyTest, TimeZonesStandAtTheFibonacciOffsetsFromOneAnchor) {
  open();
  DrawStudy* s = study(DrawStudy::FibTimeZones);
  EXPECT_NE(s->placed, 0);  // placed from its first anchor on
  EXPECT_EQ(s->nextPlacementStep(1), 1);
  EXPECT_EQ(s->nextPlacementStep(2), -1);
  place(s, {{40, 100}});
  ASSERT_EQ(s->anchorCount(), 1u);
  const int32_t offsets[9] = {0, 5, 8, 13, 21, 34, 55, 89, 144};
  for (uint32_t i = 0; i < 9; ++i) {
    TrendLine* l = line(s, i);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->lineStyle, TrendLine::TimeZone);
    EXPECT_EQ(l->barCount, offsets[i]);
    EXPECT_EQ(l->anchorA.value, bar(10 + offsets[i]).value) << i;
  }
}

TEST_F(DrawStudyTest, GannLinesRiseOrFallWithTheSecondAnchor) {
  open();
  const float units[8] = {6, 4, 2, 2, 2, 2, 2, 2};
  const float periods[8] = {10, 10, 10, 20, 30, 40, 80, 160};
  for (int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    DrawStudy* s = study(DrawStudy::GannAngles);
    // Higher on the screen rises; lower falls.
    place(s, {{40, 100}, {120, 100 - sign * 40}});
    for (uint32_t i = 0; i < 8; ++i) {
      TrendLine* l = line(s, i);
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->lineStyle, TrendLine::RiseRun);
      EXPECT_FLOAT_EQ(l->rise, float(sign) * units[i]) << i;
      EXPECT_FLOAT_EQ(l->run, periods[i]) << i;
      EXPECT_EQ(l->anchorA.value, s->anchorAt(0)->date.value);
      EXPECT_FLOAT_EQ(l->valueB - l->valueA, float(sign) * units[i]) << i;
    }
  }
}

TEST_F(DrawStudyTest, SortedCommandsComputeFromTheEarlierAnchorAndQuadrantsKeepPlacingOrder) {
  open();
  // Placed later date first: arcs, fans and speed lines start at the earlier.
  for (int32_t command : {DrawStudy::FibArcs, DrawStudy::FibFan, DrawStudy::SpeedLines, DrawStudy::CurveRegression}) {
    SCOPED_TRACE(command);
    DrawStudy* s = study(command);
    place(s, {{120, 100}, {40, 150}});
    if (auto* arc = dynamic_cast<Arcc*>(s->memberAt(0))) {
      EXPECT_EQ(xOf(arc->dateA), 40);
      EXPECT_EQ(xOf(arc->dateB), 120);
      EXPECT_FLOAT_EQ(arc->valueA, s->anchorAt(1)->value);
    } else {
      EXPECT_EQ(xOf(line(s, 0)->anchorA), 40);
      EXPECT_FLOAT_EQ(line(s, 0)->valueA, s->anchorAt(1)->value);
    }
  }
  // Quadrant lines: the first level is the second anchor's value.
  DrawStudy* q = study(DrawStudy::QuadrantLines);
  place(q, {{120, 100}, {40, 150}});
  EXPECT_FLOAT_EQ(line(q, 0)->valueA, q->anchorAt(1)->value);
  EXPECT_FLOAT_EQ(line(q, 4)->valueA, q->anchorAt(0)->value);
}

TEST_F(DrawStudyTest, ThePitchforkFollowsItsThirdAnchorAndThePanesScale) {
  open();
  DrawStudy* s = study(DrawStudy::Pitchfork);
  EXPECT_EQ(s->nextPlacementStep(3), 0);
  EXPECT_EQ(s->nextPlacementStep(4), -1);
  s->moveBy(40, 100, 1);
  EXPECT_EQ(s->placed, 0);
  s->moveBy(80, 60, 2);
  // Two anchors: the third starts on the second and the fork is placed.
  ASSERT_EQ(s->anchorCount(), 3u);
  EXPECT_NE(s->placed, 0);
  EXPECT_EQ(s->anchorAt(2)->date.value, s->anchorAt(1)->date.value);
  s->moveBy(81, 141, 3);  // the third follows the mouse in step 3
  const int32_t x2 = xOf(s->anchorAt(2)->date);
  EXPECT_EQ(x2, 80);  // 81 rounds to bar 20
  int32_t px[3], py[3];
  for (int i = 0; i < 3; ++i) g->toPixel(s->anchorAt(i)->date, s->anchorAt(i)->value, px[i], py[i], s);
  const int32_t mx = (px[1] + px[2]) / 2, my = (py[1] + py[2]) / 2;
  for (uint32_t i = 0; i < 3; ++i) {
    TrendLine* l = line(s, i);
    EXPECT_EQ(l->lineStyle, TrendLine::PixelLine);
    EXPECT_EQ(l->pixelXA, px[i]);
    EXPECT_EQ(l->pixelYA, py[i]);
    EXPECT_EQ(l->pixelXB, px[i] + 16 * (mx - px[0]));
    EXPECT_EQ(l->pixelYB, py[i] + 16 * (my - py[0]));
  }
  // Another range: the drawing lays the fork out again.
  g->rangeHigh = 400.0f;
  VPort port(g);
  ASSERT_TRUE(port.open());
  VRectangle area(0, 0, 400, 200);
  s->draw(&port, &area, g->firstDate, g->barCount, 1.0f);
  port.close();
  int32_t x0 = 0, y0 = 0;
  g->toPixel(s->anchorAt(0)->date, s->anchorAt(0)->value, x0, y0, s);
  EXPECT_EQ(line(s, 0)->pixelYA, y0);
  EXPECT_NE(y0, py[0]);
}

TEST_F(DrawStudyTest, TheRegressionStudyFitsItsLineAndPutsItsHandlesOnIt) {
  open();
  DrawStudy* s = study(DrawStudy::LinearRegression, security);
  ASSERT_EQ(s->memberCount(), 1u);
  EXPECT_EQ(line(s, 0)->lineStyle, TrendLine::Regression);
  place(s, {{40, 20}, {120, 190}});
  // Closes 10 + k lie on a line: the handles land on the closes of the bars.
  EXPECT_NEAR(s->anchorAt(0)->value, 20.0f, 0.01f);
  EXPECT_NEAR(s->anchorAt(1)->value, 40.0f, 0.01f);
  EXPECT_EQ(s->anchorAt(0)->date.value, bar(10).value);
  EXPECT_EQ(s->anchorAt(1)->date.value, bar(30).value);
  // Without a security there is no line, and nothing is laid out.
  DrawStudy* none = study(DrawStudy::LinearRegression, nullptr);
  EXPECT_EQ(none->memberCount(), 0u);
  place(none, {{40, 20}, {120, 190}});
  EXPECT_EQ(none->recalculate(nullptr, nullptr), 0);
}

TEST_F(DrawStudyTest, CycleLinesTakeTheirSecondAnchorFromTheFirst) {
  open();
  DrawStudy* s = study(DrawStudy::CycleLines);
  EXPECT_EQ(s->nextPlacementStep(1), 1);
  place(s, {{40, 100}});
  EXPECT_NE(s->placed, 0);
  ASSERT_EQ(s->anchorCount(), 2u);
  EXPECT_EQ(s->anchorAt(1)->date.value, s->anchorAt(0)->date.value);
  EXPECT_EQ(line(s, 1)->anchorA.value, s->anchorAt(0)->date.value);
  // Grabbed on a line anywhere, it moves as a whole with its one anchor.
  EXPECT_EQ(s->containsPoint(40, 30), 1);
  EXPECT_EQ(s->containsPoint(42, 170), 1);
}

TEST_F(DrawStudyTest, GrabbingTakesTheLastAnchorWithinTwoPixelsThenTheLines) {
  open();
  DrawStudy* s = study(DrawStudy::SpeedLines);
  place(s, {{40, 150}, {120, 100}});
  // Three pixels off a handle is the line (the lines start and end there).
  struct Case {
    int x, y, expected;
  } cases[] = {
      {40, 150, 1}, {42, 148, 1}, {38, 152, 1}, {43, 150, -1}, {120, 100, 2}, {118, 102, 2}, {123, 100, 0},
      {80, 131, -1},  // on the middle line between the anchors
      {300, 20, 0},   {20, 20, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(s->containsPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
  // Both anchors on one pixel: the last one answers first.
  DrawStudy* same = study(DrawStudy::SpeedLines);
  place(same, {{200, 50}, {200, 50}});
  EXPECT_EQ(same->containsPoint(200, 50), 2);
}

TEST_F(DrawStudyTest, DraggingMovesAnAnchorOrTheWholeStudyAndSavedStatesComeBack) {
  open();
  DrawStudy* s = study(DrawStudy::FibFan);
  place(s, {{40, 150}, {120, 100}});
  VStream saved;
  ASSERT_EQ(s->saveUndoState(&saved), 1);
  const Marker a0 = *s->anchorAt(0), a1 = *s->anchorAt(1);
  const float levels[3] = {line(s, 0)->valueB, line(s, 1)->valueB, line(s, 2)->valueB};

  // The whole study by (20, -10): every anchor moves by the offset.
  s->moveBy(20, -10, -1);
  EXPECT_EQ(xOf(s->anchorAt(0)->date), 60);
  EXPECT_EQ(xOf(s->anchorAt(1)->date), 140);
  EXPECT_NEAR(s->anchorAt(0)->value, a0.value + 10.0f, 0.01f);
  EXPECT_NEAR(s->anchorAt(1)->value, a1.value + 10.0f, 0.01f);
  // One anchor, then back to the saved state: anchors and members return.
  s->moveBy(200, 20, 2);
  EXPECT_EQ(xOf(s->anchorAt(1)->date), 200);
  saved.rewind();
  ASSERT_EQ(s->restoreUndoState(&saved), 1);
  EXPECT_EQ(s->anchorAt(0)->date.value, a0.date.value);
  EXPECT_EQ(s->anchorAt(1)->date.value, a1.date.value);
  EXPECT_FLOAT_EQ(s->anchorAt(0)->value, a0.value);
  EXPECT_FLOAT_EQ(s->anchorAt(1)->value, a1.value);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(line(s, i)->valueB, levels[i]) << i;
  EXPECT_EQ(line(s, 0)->anchorB.value, a1.date.value);
}

TEST_F(DrawStudyTest, HelpTopicsFollowTheCommand) {
  open();
  const std::pair<int32_t, int32_t> topics[] = {
      {53430, 52230}, {53432, 52231}, {53433, 52232}, {53434, 52233}, {53435, 52234}, {53436, 52235},
      {53437, 52236}, {53439, 52238}, {53440, 118976}, {53442, 65730}, {53431, 0}, {53438, 0}, {327, 0},
  };
  for (auto [command, topic] : topics) EXPECT_EQ(study(command, security)->getDescriptionId(), topic) << command;
}

// ----- The record ----------------------------------------------------------------------------------

TEST_F(DrawStudyTest, TheRecordRoundTripsWithAnchorsAnd327StaysItself) {
  open();
  for (int32_t command : {DrawStudy::CurveRegression, DrawStudy::Pitchfork, DrawStudy::FibArcs}) {
    SCOPED_TRACE(command);
    DrawStudy* s = study(command);
    place(s, {{40, 150}, {120, 100}, {160, 60}});
    DrawStudy back;
    ASSERT_TRUE(charttest::readBack(*s, back));
    EXPECT_EQ(back.command, command);
    EXPECT_TRUE(back.refusal.empty()) << back.refusal;
    EXPECT_EQ(back.chart, nullptr);
    ASSERT_EQ(back.anchorCount(), s->anchorCount());
    for (uint32_t i = 0; i < s->anchorCount(); ++i) {
      EXPECT_EQ(back.anchorAt(i)->date.value, s->anchorAt(i)->date.value);
      EXPECT_FLOAT_EQ(back.anchorAt(i)->value, s->anchorAt(i)->value);
    }
    EXPECT_EQ(back.memberCount(), s->memberCount());
    EXPECT_STREQ(back.name.gets(), s->name.gets());
  }
}

// A record written as an older or a damaged program wrote it.
class ShapedStudy : public DrawStudy {
 public:
  int32_t version = 3;
  bool fakeCount = false;  // a stored count in place of the list
  int32_t storedCount = 0;
  void putTo(VArchiver& a) override {
    a << version;
    CompositePlot::putTo(a);
    if (version > 1) a << command;
    if (version > 2) {
      if (!fakeCount) {
        a.putObject(&anchors);
      } else {
        HugeList list(storedCount);
        a.putObject(&list);
      }
    }
  }
  struct HugeList : VOrdCollect {
    explicit HugeList(int32_t n) : n(n) {}
    void putTo(VArchiver& a) override { a << n; }
    int32_t n;
  };
};

TEST_F(DrawStudyTest, OlderRecordsReadAsTheyWereMeant) {
  open();
  // Version 1: no command; it reads as 0xD000 and does nothing.
  auto* v1 = new ShapedStudy;
  v1->version = 1;
  v1->command = DrawStudy::FibFan;
  put(v1);
  DrawStudy back1;
  ASSERT_TRUE(charttest::readBack(*v1, back1));
  EXPECT_EQ(back1.command, 0xD000);
  EXPECT_TRUE(back1.refusal.empty());
  EXPECT_EQ(back1.nextPlacementStep(2), 0);
  EXPECT_EQ(back1.nextPlacementStep(3), -1);
  EXPECT_EQ(back1.getDescriptionId(), 0);
  // Version 2: the command and no anchors; the composite lays it out.
  auto* v2 = new ShapedStudy;
  v2->version = 2;
  v2->command = DrawStudy::CurveRegression;
  v2->addPlot(new TrendLine(bar(10), 20.0f, bar(30), 40.0f, kRed, kRed));
  put(v2);
  auto* back2 = new DrawStudy;
  ASSERT_TRUE(charttest::readBack(*v2, *back2));
  EXPECT_EQ(back2->command, DrawStudy::CurveRegression);
  EXPECT_EQ(back2->anchorCount(), 0u);
  EXPECT_TRUE(back2->refusal.empty());
  put(back2);
  EXPECT_EQ(back2->recalculate(nullptr, nullptr), 1);
  EXPECT_FLOAT_EQ(line(back2, 0)->valueB, 40.0f);
}

TEST_F(DrawStudyTest, RecordsThatDoNotFitTheirCommandAreRefusedAndTheChartReadsOn) {
  open();
  struct Case {
    const char* what;
    int32_t command;
    int dropMembers;   // members taken away before writing
    int keepAnchors;   // anchors kept (-1 all)
    int32_t count;     // a stored anchor count instead of the list; -1 none, -2 a line among them
    const char* says;
  } cases[] = {
      {"a fan with one line", DrawStudy::FibFan, 2, -1, -1, "needs 3 lines"},
      {"retracement without its levels", DrawStudy::GannRetracement, 3, -1, -1, "needs 11 lines"},
      {"a pitchfork with two anchors", DrawStudy::Pitchfork, 0, 2, -1, "needs 3 anchor points"},
      {"speed lines with one anchor", DrawStudy::SpeedLines, 0, 1, -1, "needs 2 anchor points"},
      {"an anchor count of 2^31", DrawStudy::FibFan, 0, -1, INT32_MIN, "anchor list claims"},
      {"an anchor count past the record", DrawStudy::FibFan, 0, -1, 1 << 30, "anchor list claims"},
      {"a line among the anchors of no study", 0x5151, 0, -1, -2, "is not a marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    // A pane with a plain line, the damaged study and a second line.
    auto* bad = new ShapedStudy;
    bad->command = c.command;
    bad->fakeCount = c.count != -1;
    bad->storedCount = c.count;
    {
      DrawStudy model(chart.get(), c.command, kRed, kRed, 0, 1, nullptr, 'D');
      while (model.memberCount() > 0) {
        Plot* m = model.memberAt(0);
        model.members.removeAt(0);
        bad->addPlot(m);
      }
    }
    for (int i = 0; i < c.dropMembers; ++i) delete bad->members.removeAt(bad->memberCount() - 1);
    put(bad);
    place(bad, {{40, 150}, {120, 100}, {160, 60}});
    if (c.keepAnchors >= 0)
      while (bad->anchorCount() > uint32_t(c.keepAnchors)) bad->anchors.removeAt(bad->anchorCount() - 1)->free();
    if (c.count == -2) {
      bad->fakeCount = false;
      bad->anchors.add(new TrendLine(bar(1), 1.0f, bar(2), 2.0f, kRed, kRed));
    }
    auto* before = new TrendLine(bar(5), 30.0f, bar(50), 90.0f, kRed, kRed);
    auto* after = new TrendLine(bar(15), 60.0f, bar(60), 20.0f, kRed, kRed);
    VArchiver out;
    ASSERT_TRUE(out.openMemoryWrite());
    VOrdCollect list;
    list.add(before);
    list.add(bad);
    list.add(after);
    ASSERT_TRUE(out.putObject(&list));
    ASSERT_TRUE(out.close());
    list.removeAll();
    g->removePlot(bad);
    delete bad;
    delete before;
    delete after;

    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
    VOrdCollect read;
    ASSERT_EQ(in.getObject(&read), &read) << in.errorMessage();
    EXPECT_FALSE(in.failed());
    ASSERT_EQ(read.count(), 3u);
    auto* study = dynamic_cast<DrawStudy*>(read.at(1));
    ASSERT_NE(study, nullptr);
    EXPECT_NE(study->refusal.find(c.says), std::string::npos) << study->refusal;
    auto* last = dynamic_cast<TrendLine*>(read.at(2));
    ASSERT_NE(last, nullptr);  // what follows the study reads
    EXPECT_FLOAT_EQ(last->valueA, 60.0f);
    for (uint32_t i = 0; i < read.count(); ++i) read.at(i)->free();
    read.removeAll();
  }
}

// ----- Pictures ------------------------------------------------------------------------------------

TEST_F(DrawStudyTest, TheFanShowsItsThreeLinesAndItsHandlesComeAndGo) {
  open();
  DrawStudy* s = study(DrawStudy::FibFan);
  place(s, {{40, 150}, {200, 50}});
  const zevtest::Picture shown = picture("drawstudy-fan");
  ASSERT_FALSE(shown.empty()) << shown.error;
  EXPECT_TRUE(zevtest::notBlank(shown));
  const COLORREF back = shown.background();
  // At x = 200 the three lines stand at V1 - r (V1 - V0): y = 200 - level.
  const float v0 = s->anchorAt(0)->value, v1 = s->anchorAt(1)->value;
  for (float r : {0.38f, 0.5f, 0.62f}) {
    const int y = 200 - int(v1 - r * (v1 - v0));
    const RECT near{198, y - 2, 201, y + 3};
    EXPECT_GT(shown.count(kRed, &near), 0) << r;
  }
  // Between the lines at x = 160 (y 103, 112 and 121) the pane is clear.
  const RECT gap{159, 106, 162, 110};
  EXPECT_EQ(shown.count(kRed, &gap), 0);

  // Selected: black handles on both anchors, drawn not-xor over the pane.
  VPort port(g);
  ASSERT_TRUE(port.open());
  VRectangle area(0, 0, 400, 200);
  ASSERT_EQ(s->selectMember(&port, &area, g->firstDate, g->barCount, 1.0f, nullptr), 1);
  port.close();
  const zevtest::Picture marked = zevtest::saveWindowPicture(g->hwnd(), "drawstudy-fan-selected");
  int32_t hx = 0, hy = 0;
  g->toPixel(s->anchorAt(0)->date, s->anchorAt(0)->value, hx, hy, s);
  EXPECT_EQ(marked.at(hx - 2, hy + 2), COLORREF(~back & 0xFFFFFF));
  EXPECT_EQ(marked.at(hx - 3, hy - 3), COLORREF(~back & 0xFFFFFF));
  EXPECT_EQ(marked.at(hx - 5, hy + 5), back);
  // Drawn again, the handles go and the pane is as it was.
  ASSERT_TRUE(port.open());
  s->drawSelectionMarks(&port, &area, g->firstDate, g->barCount, 1.0f);
  port.close();
  const zevtest::Picture cleared = zevtest::saveWindowPicture(g->hwnd(), "drawstudy-fan-cleared");
  EXPECT_EQ(cleared.at(hx - 2, hy + 2), back);
  EXPECT_EQ(cleared.at(hx - 3, hy - 3), back);
}

TEST_F(DrawStudyTest, TwoAnchorsOnOnePixelShowOneHandle) {
  open();
  DrawStudy* s = study(DrawStudy::FibArcs);
  place(s, {{200, 100}, {200, 100}});
  ASSERT_EQ(s->anchorCount(), 2u);
  const zevtest::Picture before = picture("drawstudy-one-spot");
  const COLORREF back = before.background();
  VPort port(g);
  ASSERT_TRUE(port.open());
  VRectangle area(0, 0, 400, 200);
  s->selectMember(&port, &area, g->firstDate, g->barCount, 1.0f, nullptr);
  port.close();
  const zevtest::Picture marked = zevtest::saveWindowPicture(g->hwnd(), "drawstudy-one-spot-handle");
  // One not-xor square: the background inverted (two would cancel out).
  EXPECT_EQ(marked.at(202, 98), COLORREF(~back & 0xFFFFFF));
}

TEST_F(DrawStudyTest, StudiesWithoutLinesDrawNothing) {
  open();
  const zevtest::Picture empty = picture("drawstudy-none-before");
  for (int32_t command : {DrawStudy::Vedozu, DrawStudy::TironeLevels}) {
    DrawStudy* s = study(command);
    place(s, {{40, 150}, {200, 50}});
    EXPECT_NE(s->placed, 0);
  }
  const zevtest::Picture shown = picture("drawstudy-none");
  EXPECT_EQ(shown.count(kRed), 0);
  EXPECT_EQ(shown.pixels, empty.pixels);
}

// A fan and an arc printed to a PDF page at 300 dots per inch: the page's
// own mapping (bar i at x 100 + 10 i, value v at y 600 - 2.5 v).
TEST_F(DrawStudyTest, AFanAndAnArcPrintWhereThePageMapsThem) {
  open();
  DrawStudy* fan = study(DrawStudy::FibFan);
  fan->anchors.add(new Marker(bar(10), 50.0f, 4, false, true, 0, 0));
  fan->anchors.add(new Marker(bar(30), 150.0f, 4, false, true, 0, 0));
  fan->placed = 1;
  auto* arc = put(new Arcc(bar(10), 40.0f, bar(10), 140.0f, kRed, kRed, 0.5f));
  PdfPage page(100.0, 60.0, 300);
  ASSERT_TRUE(page.ok());
  VPort port(&page);
  ASSERT_TRUE(port.open());
  VRectangle area(100, 100, 1000, 500);
  g->drawRect = area;
  chart->printing = 1;
  ASSERT_EQ(fan->recalculate(nullptr, nullptr), 1);
  EXPECT_EQ(fan->draw(&port, &area, g->firstDate, g->barCount, 1.0f), 1);
  EXPECT_EQ(arc->draw(&port, &area, g->firstDate, g->barCount, 1.0f), 1);
  chart->printing = 0;
  port.close();
  ASSERT_TRUE(page.finish());
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(page.path(), 300, "drawstudy-print", pages));
  ASSERT_EQ(pages.size(), 1u);
  const zevtest::Picture& p = pages[0];
  // The fan's lines at the second anchor's x: levels 112, 100 and 88.
  for (int y : {320, 350, 380}) {
    const RECT near{397, y - 4, 404, y + 5};
    EXPECT_GT(p.count(kRed, &near), 0) << y;
  }
  // The arc: radius 125 around (200, 250), its lower half only.
  const RECT lowest{195, 370, 206, 381};
  const RECT highest{195, 120, 206, 131};
  EXPECT_GT(p.count(kRed, &lowest), 0);
  EXPECT_EQ(p.count(kRed, &highest), 0);
  // Nothing beyond the print area's right edge.
  const RECT outside{1150, 0, p.width, p.height};
  EXPECT_EQ(p.count(kRed, &outside), 0);
}

// ----- The chart's tools with the real studies -----------------------------------------------------

class DrawStudyToolTest : public DrawStudyTest {
 protected:
  chart::ScopedStudyMaker installed{&drawing::studyMaker()};
};

TEST_F(DrawStudyToolTest, AToolMakesItsStudyAndACancelledCycleLengthMakesNone) {
  open();
  chart->studyColor = kRed;
  chart->setActiveTool(DrawStudy::FibFan);
  auto* fan = dynamic_cast<DrawStudy*>(chart->pendingStudy);
  ASSERT_NE(fan, nullptr);
  EXPECT_EQ(fan->getCommand(), DrawStudy::FibFan);
  EXPECT_EQ(fan->memberAt(0)->getColor(), kRed);
  chart->leaveStudyMode();

  std::string asked;
  platform::ScopedModalResponder input([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    asked = r.kind == platform::ModalKind::MessageBox ? r.text : "input";
    if (r.kind == platform::ModalKind::MessageBox) return IDOK;
    d->setText(VInput::kTextId, "7");
    d->click(IDOK);
    return d->answer();
  });
  chart->setActiveTool(DrawStudy::CycleLines);
  auto* cycle = dynamic_cast<DrawStudy*>(chart->pendingStudy);
  ASSERT_NE(cycle, nullptr);
  EXPECT_EQ(line(cycle, 1)->barCount, 7);
  chart->leaveStudyMode();

  platform::ScopedModalResponder cancel([&](const platform::ModalRequest& r) -> INT_PTR {
    auto* d = static_cast<platform::DialogSession*>(r.object);
    d->click(IDCANCEL);
    return d->answer();
  });
  bool thrown = false;
  try {
    chart->setActiveTool(DrawStudy::CycleLines);
  } catch (CUserException&) {
    thrown = true;
    chart->leaveStudyMode();
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(chart->pendingStudy, nullptr);
  EXPECT_EQ(chart->getSelection(), nullptr);
}

// A pitchfork placed with the mouse, click by click, as a person places it.
TEST_F(DrawStudyToolTest, APitchforkPlacedWithTheMouseShowsItsThreeTines) {
  open();
  chart->studyColor = kRed;
  windowstest::settle(host.hwnd());
  auto post = [&](UINT msg, WPARAM keys, int x, int y) {
    PostMessage(g->hwnd(), msg, keys, MAKELPARAM(x, y));
    windowstest::settle(host.hwnd());
  };
  auto click = [&](int x, int y) {
    post(WM_MOUSEMOVE, 0, x, y);
    post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    post(WM_LBUTTONUP, 0, x, y);
  };
  chart->setActiveTool(DrawStudy::Pitchfork);
  auto* fork = dynamic_cast<DrawStudy*>(chart->pendingStudy);
  ASSERT_NE(fork, nullptr);
  click(40, 100);
  click(80, 60);
  EXPECT_EQ(fork->anchorCount(), 3u);
  EXPECT_EQ(chart->pendingStudy, fork);  // still placing: the third tine follows
  click(120, 140);
  EXPECT_EQ(chart->pendingStudy, nullptr);
  EXPECT_EQ(chart->getSelection(), fork);
  ASSERT_EQ(fork->anchorCount(), 3u);
  EXPECT_EQ(xOf(fork->anchorAt(2)->date), 120);

  chart->setMode(0x8);
  chart->setSelection(nullptr, 0);
  const zevtest::Picture shown = picture("drawstudy-pitchfork");
  ASSERT_FALSE(shown.empty()) << shown.error;
  // The median from (40, 100) through (100, 100), the tines from (80, 60)
  // and (120, 140), all level: red along y 60, 100 and 140 to the right.
  for (auto [from, y] : {std::pair{40, 100}, {80, 60}, {120, 140}}) {
    for (int x : {from + 20, 250, 390}) {
      const RECT near{x - 1, y - 1, x + 2, y + 2};
      EXPECT_GT(shown.count(kRed, &near), 0) << x << "," << y;
    }
    const RECT left{0, y - 1, from - 4, y + 2};
    EXPECT_EQ(shown.count(kRed, &left), 0) << y;
  }
  const RECT between{200, 70, 400, 90};
  EXPECT_EQ(shown.count(kRed, &between), 0);
}

TEST_F(DrawStudyToolTest, TheRegressionToolTakesTheOnlySecurityOrAsksForOne) {
  open();
  EXPECT_EQ(drawing::regressionSecurity(*chart), security);
  // Two securities and no price plot selected: the user is told, no line.
  chart->getSecurities().push_back(daily());
  boxes.clear();
  answer = IDOK;
  EXPECT_EQ(drawing::regressionSecurity(*chart), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("more than one security"), std::string::npos);
  chart->getSecurities().pop_back();
}

TEST_F(DrawStudyTest, TheStudiesBitBlitterCopiesPixels) {
  open();
  windowstest::settle(host.hwnd());
  ASSERT_NE(EffectsBltrCls, nullptr);
  EXPECT_STREQ(EffectsBltrCls->name(), "EffectsBltr");
  VObject* made = EffectsBltrCls->factory()();
  auto* bltr = dynamic_cast<EffectsBltr*>(made);
  ASSERT_NE(bltr, nullptr);
  VBitMap from(10, 10), to(10, 10);
  VPort src(&from), dst(&to);
  ASSERT_TRUE(src.open());
  ASSERT_TRUE(dst.open());
  VBrush red(kRed, kRed);
  src.useBrush(&red);
  VRectangle all(0, 0, 10, 10);
  src.fillRegion(&all);
  EXPECT_TRUE(bltr->transfer(dst, VRectangle(2, 2, 4, 4), src, 0, 0));
  EXPECT_EQ(GetPixel(dst.getHndl(), 3, 3), kRed);
  EXPECT_EQ(GetPixel(dst.getHndl(), 8, 8), RGB(255, 255, 255));
  src.close();
  dst.close();
  made->free();
}

}  // namespace
