// The mouse in a pane, scripted as posted messages to the offscreen window:
// the hit test through overlapping plots, Select Next Plot, clicks and
// drags, zoom boxes, the text tool, handle and whole-study drags; and the
// mode word with its tools, the pending study and Delete All Studies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/chartframe.h"
#include "chart/chartmdi.h"
#include "chart/plot_kit.h"
#include "chart/price.h"
#include "chart/studies.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vselect.h"
#include "platform/wincore/dialog.h"
#include "shell/app_strings.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

// A study over a rectangle with two handles at its corners: hit inside,
// handle k near corner k, -1 on the body. Its handles travel through the
// undo-state stream; moveBy records the last move.
int g_studiesFreed = 0;

class BoxStudy : public Ranged<LineStudy> {
 public:
  ~BoxStudy() override { ++g_studiesFreed; }
  BoxStudy(int x0, int y0, int x1, int y1) : Ranged<LineStudy>(10.0f, 20.0f, 2) {
    hx[0] = x0;
    hy[0] = y0;
    hx[1] = x1;
    hy[1] = y1;
  }
  Plot* hitTest(int32_t x, int32_t y, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) override {
    return inside(x, y) ? this : nullptr;
  }
  int16_t containsPoint(int32_t x, int32_t y) override {
    for (int k = 0; k < 2; ++k)
      if (std::abs(x - hx[k]) <= 2 && std::abs(y - hy[k]) <= 2) return int16_t(k + 1);
    return inside(x, y) ? -1 : 0;
  }
  int16_t saveUndoState(VStream* s) override {
    s->write(hx, sizeof hx);
    s->write(hy, sizeof hy);
    return 1;
  }
  int16_t restoreUndoState(VStream* s) override {
    s->read(hx, sizeof hx);
    s->read(hy, sizeof hy);
    return 1;
  }
  int16_t moveBy(int32_t x, int32_t y, int32_t handle) override {
    ++moves;
    lastHandle = handle;
    if (handle == -1) {
      movedWhole = true;
      for (int k = 0; k < 2; ++k) {
        hx[k] += x;
        hy[k] += y;
      }
    } else if (handle >= 1 && handle <= 2) {
      hx[handle - 1] = x;
      hy[handle - 1] = y;
    }
    return 1;
  }
  int32_t nextPlacementStep(int32_t step) override { return step <= 2 ? 0 : -1; }
  void highlight(int32_t) override {}
  bool inside(int x, int y) const {
    return x >= std::min(hx[0], hx[1]) && x <= std::max(hx[0], hx[1]) && y >= std::min(hy[0], hy[1]) &&
           y <= std::max(hy[0], hy[1]);
  }
  int32_t hx[2] = {0, 0}, hy[2] = {0, 0};
  int moves = 0;
  int32_t lastHandle = 0;
  bool movedWhole = false;
};

// Studies and labels of the test's own.
class TestLabel : public LabelStudy {
 public:
  int16_t beginEdit(int32_t n) override {
    editWidth = n;
    return 1;
  }
  int16_t getDataRange(float* low, float* high) override {
    *low = 10.0f;
    *high = 20.0f;
    return 1;
  }
  int32_t editWidth = 0;
  Date date;
  float value = 0.0f;
};

class Maker : public chart::StudyMaker {
 public:
  LabelStudy* makeLabel(Chart&, const char* text, const Date& d, float v, const VFont*) override {
    auto* l = new TestLabel;
    l->name = text;
    l->date = d;
    l->value = v;
    labels.push_back(l);
    return l;
  }
  Plot* makeDrawStudy(Chart&, int32_t tool) override {
    ++studies;
    lastTool = tool;
    return noDrawStudies ? nullptr : new BoxStudy(0, 0, 0, 0);
  }
  // As the drawing studies' maker does: the chart's study colours and
  // pattern go on the new line.
  Plot* makeTrendLine(Chart& chart, int32_t kind) override {
    ++studies;
    lastKind = kind;
    auto* s = new BoxStudy(0, 0, 0, 0);
    s->setColor(chart.getStudyColor(), 0);
    s->setColor3(chart.getStudySecondColor(), 0);
    s->setLinePattern(chart.getLineStyle(), 1);
    s->setTransparent(chart.isStudyTransparent());
    made.push_back(s);
    return s;
  }
  std::vector<TestLabel*> labels;
  std::vector<BoxStudy*> made;
  int studies = 0, lastTool = -1, lastKind = -1;
  bool noDrawStudies = false;
};

class PaneMouseTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    chart = chartOf({daily()});
    price = new TestPlot(10.0f, 20.0f, 1);
    pane = chart->addGraph(price, 1, 0, -1, 1.0f);
    chart->move(0, 0, 600, 400);
    windowstest::settle(host.hwnd());
  }
  void TearDown() override {
    chart.reset();
    PaneTest::TearDown();
  }
  void post(UINT msg, WPARAM keys, int x, int y) {
    PostMessage(pane->hwnd(), msg, keys, MAKELPARAM(x, y));
    windowstest::settle(pane->hwnd());
  }
  void press(int x, int y) { post(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
  void drag(int x, int y) { post(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
  void release(int x, int y) { post(WM_LBUTTONUP, 0, x, y); }
  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
  std::unique_ptr<Chart> chart;
  TestPlot* price = nullptr;
  GraphWindow* pane = nullptr;
  Maker maker;
};

TEST_F(PaneMouseTest, RepeatedClicksStepDownThroughOverlappingPlots) {
  auto* lower = new BoxStudy(20, 20, 120, 120);
  auto* upper = new BoxStudy(60, 60, 160, 160);
  pane->insertPlot(lower);
  pane->insertPlot(upper);
  chart->mode = 0x8;
  click(90, 90);
  EXPECT_EQ(chart->getSelection(), upper);
  click(90, 90);
  EXPECT_EQ(chart->getSelection(), lower);
  // Where no other plot lies below, the pane is selected; a click on the
  // selected pane leaves nothing selected, the next selects the pane.
  click(30, 30);
  EXPECT_EQ(chart->getSelection(), pane);
  click(300, 300);
  EXPECT_EQ(chart->getSelection(), nullptr);
  click(300, 300);
  EXPECT_EQ(chart->getSelection(), pane);
}

// Each press in select mode has the frame refresh the commands that depend
// on the selection at once; a press in a zoom mode does not.
TEST_F(PaneMouseTest, ASelectPressRefreshesTheSelectionCommands) {
  class IdleCount : public chart::FrameServices {
   public:
    bool chartCaptionsShown() const override { return true; }
    HWND standardBarWindow() override { return nullptr; }
    void showChartToolBar(unsigned, HWND, unsigned, int, int) override {}
    void kickIdle() override { ++kicks; }
    int kicks = 0;
  } frame;
  chart::ScopedFrameServices installed(&frame);
  ChartMdi mdi;
  chart->chartMdi = &mdi;
  pane->insertPlot(new BoxStudy(20, 20, 120, 120));
  chart->mode = 0x8;
  click(90, 90);
  EXPECT_EQ(frame.kicks, 1);
  click(300, 300);
  EXPECT_EQ(frame.kicks, 2);
  chart->mode = 0x1;
  click(300, 300);
  EXPECT_EQ(frame.kicks, 2);
  chart->mode = 0x8;
  chart->chartMdi = nullptr;
}

TEST_F(PaneMouseTest, SelectNextPlotWrapsAndStepsThroughAComposite) {
  auto* composite = new CompositePlot;
  auto* a = new TestPlot(1.0f, 2.0f);
  auto* b = new TestPlot(1.0f, 2.0f);
  pane->insertPlot(composite);
  composite->addPlot(a);
  composite->addPlot(b);
  auto* last = new TestPlot(1.0f, 2.0f);
  pane->insertPlot(last);
  struct Step {
    Plot* want;
    Plot* member;
  };
  // price -> composite (member a) -> composite (member b) -> last -> price
  Plot* current = nullptr;
  const Step steps[] = {{price, nullptr}, {composite, a}, {composite, b}, {last, nullptr}, {price, nullptr}};
  for (const Step& s : steps) {
    current = pane->selectNextPlot(current);
    EXPECT_EQ(current, s.want);
    EXPECT_EQ(chart->getSelection(), s.want);
    if (s.member) {
      EXPECT_EQ(composite->getCurrentMember(), s.member);
    }
  }
}

TEST_F(PaneMouseTest, AReleaseThreePixelsAwayIsAClickFourADrag) {
  auto* study = new BoxStudy(50, 50, 150, 150);
  pane->insertPlot(study);
  chart->mode = 0x8;
  click(100, 100);  // selects it
  ASSERT_EQ(chart->getSelection(), study);
  struct Case {
    int dx;
    bool dragged;
  } cases[] = {{3, false}, {4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    study->moves = 0;
    press(100, 100);
    post(WM_MOUSEMOVE, MK_LBUTTON, 100 + c.dx, 100);
    release(100 + c.dx, 100);
    EXPECT_EQ(study->moves > 0, c.dragged);
    if (c.dragged) {
      EXPECT_EQ(study->hx[0], 50 + c.dx);  // the whole figure moved by dx
    }
    study->hx[0] = 50;
    study->hx[1] = 150;
    chart->setSelection(study, 1);
  }
}

TEST_F(PaneMouseTest, AZoomBoxMustBeTenPixelsBothWays) {
  ChartMdi mdi;
  mdi.chart = chart.get();
  pane->chartMdi = &mdi;
  struct Case {
    int w, h;
    bool zooms;
  } cases[] = {{10, 10, true}, {10, 9, false}, {9, 10, false}, {60, 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    chart->showAllDates();
    chart->mode = 0x1;
    const int32_t before = chart->barsShown;
    press(100, 100);
    drag(100 + c.w / 2, 100 + c.h / 2);
    drag(100 + c.w, 100 + c.h);
    release(100 + c.w, 100 + c.h);
    EXPECT_EQ(chart->barsShown < before, c.zooms);
    // A box too small returns to the default tool.
    if (!c.zooms) {
      EXPECT_EQ(chart->mode, 0x8);
    }
  }
  pane->chartMdi = nullptr;
  mdi.chart = nullptr;
}

TEST_F(PaneMouseTest, TheTextToolPlacesLabelsAlsoWithCrossHairs) {
  chart::ScopedStudyMaker use(&maker);
  for (int32_t mode : {0x10, 0x10 | 0x2}) {
    SCOPED_TRACE(mode);
    chart->mode = mode;
    chart->editedLabel = nullptr;
    const size_t before = pane->getPlots().size();
    click(200, 100);
    ASSERT_EQ(pane->getPlots().size(), before + 1);
    TestLabel* label = maker.labels.back();
    EXPECT_EQ(pane->getPlots().back(), label);
    EXPECT_EQ(label->editWidth, 25);
    EXPECT_EQ(chart->editedLabel, label);
    Date d;
    float v = 0.0f;
    pane->fromPixel(200, 100, d, v, nullptr);
    EXPECT_EQ(label->date.value, d.value);
    EXPECT_FLOAT_EQ(label->value, v);
    // The next release ends the editing.
    click(10, 10);
    EXPECT_EQ(chart->editedLabel, nullptr);
  }
}

TEST_F(PaneMouseTest, ARightPressDuringAHandleDragMovesTheWholeStudy) {
  auto* study = new BoxStudy(50, 50, 150, 150);
  pane->insertPlot(study);
  chart->mode = 0x8;
  click(100, 100);
  ASSERT_EQ(chart->getSelection(), study);
  press(150, 150);  // on handle 2
  EXPECT_EQ(pane->dragHandle, 2);
  drag(160, 160);
  EXPECT_EQ(study->hx[1], 160);
  post(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 160, 160);
  EXPECT_EQ(pane->dragHandle, -1);
  drag(170, 165);
  EXPECT_TRUE(study->movedWhole);
  EXPECT_EQ(study->hx[0], 60);
  EXPECT_EQ(study->hy[0], 55);
  post(WM_RBUTTONUP, MK_LBUTTON, 170, 165);
  EXPECT_EQ(pane->dragHandle, 2);
  drag(180, 170);
  EXPECT_EQ(study->lastHandle, 2);
  EXPECT_EQ(study->hx[1], 180);
  release(180, 170);
}

TEST_F(PaneMouseTest, CrossHairsFollowTheMouseWithoutRepaintingThePane) {
  auto* study = new BoxStudy(100, 80, 400, 200);
  pane->insertPlot(study);
  chart->setSelection(price, 1);
  chart->mode = 0x8 | 0x2;
  windowstest::settle(host.hwnd());
  post(WM_MOUSEMOVE, 0, 250, 150);
  int cx = -1, cy = -1;
  chart->getCrosshairPoint(&cx, &cy);
  POINT p{250, 150};
  ClientToScreen(pane->hwnd(), &p);
  EXPECT_EQ(cx, p.x);
  EXPECT_EQ(cy, p.y);
  const zevtest::Picture shot = zevtest::saveWindowPicture(host.hwnd(), "pane-crosshairs-selected-plot");
  ASSERT_FALSE(shot.empty()) << shot.error;
  EXPECT_TRUE(zevtest::notBlank(shot));
  // The chart's cross hairs at the mouse point: magenta not-xor over the
  // black pane shows as green, along the whole row and column.
  POINT c{250, 150};
  MapWindowPoints(pane->hwnd(), host.hwnd(), &c, 1);
  int row = 0, column = 0;
  for (int x = c.x - 100; x < c.x + 100; ++x)
    if (shot.at(x, c.y) == RGB(0, 255, 0)) ++row;
  for (int y = c.y - 60; y < c.y + 60; ++y)
    if (shot.at(c.x, y) == RGB(0, 255, 0)) ++column;
  EXPECT_GT(row, 150);
  EXPECT_GT(column, 90);
}

TEST_F(PaneMouseTest, LeavingATrendLineModeLeavesNoTrace) {
  chart::ScopedStudyMaker use(&maker);
  for (int32_t mode : {0x20, 0x100, 0x200}) {
    SCOPED_TRACE(mode);
    chart->setMode(mode);
    ASSERT_NE(chart->pendingStudy, nullptr);
    EXPECT_EQ(chart->getSelection(), chart->pendingStudy);
    EXPECT_EQ(maker.lastKind, mode == 0x20 ? 0 : mode == 0x100 ? 6 : 7);
    // Half placed in the pane: the first handle down.
    press(100, 100);
    EXPECT_EQ(pane->getPlots().back(), maker.made.back());
    release(100, 100);
    const int freed = g_studiesFreed;
    chart->setMode(0x8);
    EXPECT_EQ(chart->getSelection(), nullptr);
    // Held by nobody, the study is freed once.
    EXPECT_EQ(g_studiesFreed, freed + 1);
    for (GraphWindow* g : chart->graphWindows)
      for (Plot* p : g->getPlots()) EXPECT_NE(p, maker.made.back());
  }
}

TEST_F(PaneMouseTest, AStudyPlacedHandleByHandleEndsInSelectMode) {
  chart::ScopedStudyMaker use(&maker);
  chart->setMode(0x20 | 0x2);
  Plot* study = chart->pendingStudy;
  press(100, 100);
  drag(200, 150);
  release(200, 150);
  EXPECT_EQ(chart->getMode(), 0x8 | 0x2);
  EXPECT_EQ(chart->getSelection(), study);
  EXPECT_EQ(pane->getPlots().back(), study);
  auto* box = static_cast<BoxStudy*>(study);
  EXPECT_EQ(box->hx[0], 100);
  EXPECT_EQ(box->hx[1], 200);
}

TEST_F(PaneMouseTest, TheModeWordAndTheScrollHold) {
  struct Case {
    int32_t mode;
    bool held;
  } cases[] = {{0x1, false}, {0x4, false}, {0x8, false}, {0x40, false}, {0x10, true}, {0x80, true}, {0x2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    chart->beginScrollHold();
    chart->beginScrollHold();
    chart->setMode(c.mode);
    EXPECT_EQ(chart->isScrollHeld(), c.held);
    while (chart->isScrollHeld()) chart->endScrollHold();
  }
  // Cross hairs off removes them from the screen.
  chart->mode = 0x8 | 0x2;
  windowstest::settle(host.hwnd());
  post(WM_MOUSEMOVE, 0, 250, 150);
  const zevtest::Picture on = zevtest::saveWindowPicture(pane->hwnd(), "pane-crosshairs-on");
  chart->setMode(0x8);
  const zevtest::Picture off = zevtest::saveWindowPicture(pane->hwnd(), "pane-crosshairs-off");
  EXPECT_EQ(on.at(250, 20), RGB(0, 255, 0));
  EXPECT_NE(off.at(250, 20), RGB(0, 255, 0));
}

TEST_F(PaneMouseTest, TheCycleLengthIsAskedUntilItFitsAndCancelCreatesNothing) {
  chart::ScopedStudyMaker use(&maker);
  std::vector<std::string> answers = {"0", "-3", "abc", "99999", "12"};
  size_t next = 0;
  int refusals = 0;
  platform::ScopedModalResponder inputs([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) {
      ++refusals;
      return IDOK;
    }
    auto* d = static_cast<platform::DialogSession*>(r.object);
    if (next >= answers.size()) {
      d->click(IDCANCEL);
    } else {
      d->setText(VInput::kTextId, answers[next++].c_str());
      d->click(IDOK);
    }
    return d->answer();
  });
  chart->setActiveTool(53436);
  EXPECT_EQ(chart->cycleLength, 12);
  EXPECT_EQ(refusals, 4);
  EXPECT_EQ(maker.studies, 1);
  chart->leaveStudyMode();
  // Cancelled: the user exception, and the mode is left with no study.
  const int before = maker.studies;
  bool thrown = false;
  try {
    chart->setActiveTool(53436);
  } catch (CUserException&) {
    thrown = true;
    chart->leaveStudyMode();
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(maker.studies, before);
  EXPECT_EQ(chart->getMode(), 0x8);
  EXPECT_EQ(chart->getSelection(), nullptr);
}

// A tool whose study does not exist yet says so and gives the select tool
// back, rather than leaving a mode in which clicks do nothing.
TEST_F(PaneMouseTest, AToolWithoutItsStudySaysSoAndGivesTheSelectToolBack) {
  chart::ScopedStudyMaker use(&maker);
  maker.noDrawStudies = true;
  std::vector<std::string> boxes;
  platform::ScopedModalResponder answer([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) boxes.push_back(r.text);
    return IDOK;
  });
  EXPECT_EQ(chart->setActiveTool(1), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("not there yet"), std::string::npos);
  EXPECT_EQ(chart->getMode(), 0x8);
  EXPECT_EQ(chart->getSelection(), nullptr);
}

TEST_F(PaneMouseTest, DeleteAllStudies) {
  auto* trend = new TestTrend(10.0f, 20.0f, 2);
  pane->insertPlot(trend);
  // A plot selected: asked, then nothing.
  chart->setSelection(price, 1);
  answer = IDOK;
  boxes.clear();
  EXPECT_EQ(chart->deleteAllStudies(), 0);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(pane->getPlots().size(), 2u);
  // Cancelled: nothing.
  chart->setSelection(pane, 1);
  answer = IDCANCEL;
  EXPECT_EQ(chart->deleteAllStudies(), 0);
  EXPECT_EQ(pane->getPlots().size(), 2u);
  // Confirmed: the trend line goes, as one undo group.
  answer = IDOK;
  EXPECT_EQ(chart->deleteAllStudies(), 1);
  ASSERT_EQ(pane->getPlots().size(), 1u);
  EXPECT_EQ(chart->countUndoItems(), 1u);
  // A pane with only a price plot and a composite's lines: 467.
  auto* composite = new CompositePlot;
  pane->insertPlot(composite);
  composite->addPlot(new TestTrend(1.0f, 2.0f));
  boxes.clear();
  EXPECT_EQ(chart->deleteAllStudies(), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], app::loadString(467));
}

TEST_F(PaneMouseTest, CopyWithNothingSelectedReachesThePictureCopy) {
  class CopyProbe : public ChartMdi {
   public:
    int16_t copyToClipboard(int16_t, int16_t, int16_t) override {
      ++copies;
      return 1;
    }
    int copies = 0;
  } mdi;
  chart->chartMdi = &mdi;
  chart->setSelection(nullptr, 1);
  EXPECT_EQ(chart->copySelection(), 1);
  EXPECT_EQ(mdi.copies, 1);
  chart->setSelection(pane, 1);
  EXPECT_EQ(chart->copySelection(), 0);
  EXPECT_EQ(mdi.copies, 1);
  chart->chartMdi = nullptr;
}

TEST_F(PaneMouseTest, AScreenshotWithCrossHairsAndASelectedPlot) {
  Security* s = chart->getPrimarySecurity();
  auto* close = new Price(s, RGB(0, 255, 0), 0, 1, RGB(255, 0, 255));
  close->style = 6;
  pane->insertPlot(close);
  Date first = chart->calendarEnd;
  chart->subPeriods(first, 99, chart->period);
  chart->firstShown = first;
  chart->lastShown = chart->calendarEnd;
  chart->barsShown = 100;
  chart->passView();
  pane->recomputeVerticalRange(0, true);
  windowstest::settle(host.hwnd());
  const zevtest::Picture plain = zevtest::saveWindowPicture(pane->hwnd(), "pane-close-line");
  chart->setSelection(close, 1);
  chart->mode = 0x8 | 0x2;
  post(WM_MOUSEMOVE, 0, 300, 90);
  const zevtest::Picture shot = zevtest::saveWindowPicture(pane->hwnd(), "pane-crosshairs-and-selected-close");
  ASSERT_FALSE(shot.empty()) << shot.error;
  EXPECT_TRUE(zevtest::notBlank(shot));
  // The cross hairs' row and column at the mouse point.
  int row = 0, column = 0;
  for (int x = 0; x < shot.width; ++x)
    if (shot.at(x, 90) != plain.at(x, 90)) ++row;
  for (int y = 0; y < shot.height; ++y)
    if (shot.at(300, y) != plain.at(300, y)) ++column;
  EXPECT_GT(row, shot.width * 3 / 4);
  EXPECT_GT(column, shot.height * 3 / 4);
  // The selection marks: squares on the line at its first bar and at the
  // last marked one (every tenth bar).
  for (int bar : {0, 90}) {
    SCOPED_TRACE(bar);
    Date d = first;
    chart->addPeriods(d, bar, chart->period);
    const int k = s->indexOfDate(d);
    ASSERT_GE(k, 0);
    const float mid = (s->highAt(k) + s->lowAt(k)) / 2.0f;
    int32_t x = 0, y = 0;
    pane->toPixel(d, mid, x, y, close);
    int changed = 0;
    for (int yy = y; yy < y + 6; ++yy)
      for (int xx = x - 3; xx < x + 3; ++xx)
        if (shot.at(xx, yy) != plain.at(xx, yy)) ++changed;
    EXPECT_GE(changed, 15);  // the first square runs half off the left edge
  }
}

}  // namespace
