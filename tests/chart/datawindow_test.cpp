// The data window: its heading in each period, the plots it reads out and
// leaves out, black-and-white output, and its place in the layout; the
// chart's modeless analysis dialogs and what goes over to the next chart.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart_dialogs.h"
#include "chart/chartmdi.h"
#include "chart/datawindow.h"
#include "chart/plot_kit.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

// A plot that records its read-outs: the date and its colour at the time.
class ReadOut : public TestPlot {
 public:
  using TestPlot::TestPlot;
  // Notes the colour during the call, since it may be put back before the test can look. The
  // rectangle moves down one line with its height unchanged, so the top left at the end tells how
  // many lines were written.
  int16_t drawDataText(VPort*, VRectangle* r, const Date& d, int32_t, int32_t, int32_t lineHeight, COLORREF) override {
    ++calls;
    seen = d;
    colourSeen = getColor();
    r->set(r->x(), r->y() + lineHeight, r->width(), r->height());
    return 1;
  }
  int calls = 0;
  Date seen;
  COLORREF colourSeen = 0;
};

class StudyReadOut : public Ranged<LineStudy> {
 public:
  StudyReadOut() : Ranged<LineStudy>(1.0f, 2.0f, 2) {}
  // Leaves the rectangle where it is, as the tests expect this read-out not to be called.
  int16_t drawDataText(VPort*, VRectangle*, const Date&, int32_t, int32_t, int32_t, COLORREF) override {
    ++calls;
    return 1;
  }
  int calls = 0;
};

class DataWindowTest : public PaneTest {
 protected:
  void TearDown() override {
    chart.reset();
    PaneTest::TearDown();
  }
  void open(Kind k) {
    chart = chartOf({keep(build(k))});
    plot = new ReadOut(10.0f, 20.0f, 1);
    pane = chart->addGraph(plot, 1, 0, -1, 1.0f);
    chart->move(0, 0, 600, 400);
    data = static_cast<DataWindow*>(chart->createDataWindow(chart.get()));
    // Moved a second time, to the same size, so that the panes are laid out with the data window
    // beside them.
    chart->move(0, 0, 600, 400);
    windowstest::settle(host.hwnd());
  }
  std::string heading(int day, int month, int year, int hour = 12, int minute = 0) {
    Date d;
    d.setDateTime(day, month, year, hour, minute, 0, 23);
    return data->headingText(d);
  }
  // A drawing into a bitmap port of the window's size; the rectangle left.
  VRectangle drawOnce(const Date& d) {
    VPort p(data);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a rectangle.
    EXPECT_TRUE(p.open());
    VRectangle r(0, 0, 100, 300);
    // The rectangle goes in by reference, and drawing takes rows off its top; the callers read the
    // number of rows from its y.
    data->drawView(p, r, d, 1, 10000.0f);
    p.close();
    return r;
  }
  std::unique_ptr<Chart> chart;
  ReadOut* plot = nullptr;
  GraphWindow* pane = nullptr;
  DataWindow* data = nullptr;
};

TEST_F(DataWindowTest, HeadingsByPeriod) {
  open(Kind::Weekly);
  ASSERT_NE(data, nullptr);
  // The week counts within the month: the 9th falls in the second and the 31st in the fifth.
  EXPECT_EQ(heading(9, 3, 1999), "Mar 1999 wk 2");
  EXPECT_EQ(heading(31, 3, 1999), "Mar 1999 wk 5");
  // The heading is made from chart->period at each call, so one chart serves for all periods by
  // changing the field.
  chart->period = 'M';
  EXPECT_EQ(heading(15, 3, 1999), "03-1999");
  chart->period = 'Y';
  EXPECT_EQ(heading(15, 3, 1999), "1999");
  chart->period = 'D';
  EXPECT_EQ(heading(9, 3, 1999), "3-9-1999 - Tue");
}

TEST_F(DataWindowTest, AFiveMinuteBarIsHeadedWithItsEndTime) {
  open(Kind::Minute5);
  ASSERT_EQ(chart->period, 'I');
  // The bar from 10:00 to 10:05, stored at its last second.
  const std::string h = heading(8, 3, 2021, 10, 2);
  // 10:02 lies inside the bar, and the heading gives the bar's end, 10:05:00, rather than the time
  // passed in.
  EXPECT_NE(h.find("10:05:00"), std::string::npos) << h;
  EXPECT_NE(h.find(" - Mon"), std::string::npos) << h;
}

TEST_F(DataWindowTest, WhatTheReadOutListsAndLeavesOut) {
  open(Kind::Daily);
  auto* study = new StudyReadOut;
  pane->insertPlot(study);
  // The study went straight into the pane, so the chart has to be told about it separately.
  chart->plotAdded(study);
  GraphWindow* hidden = chart->addGraph(new ReadOut(1.0f, 2.0f, 1), 1, 0, -1, -1.0f);
  auto* inHidden = static_cast<ReadOut*>(hidden->getPlots().front());
  hidden->getPane()->hiddenByMaximize = 1;
  // The list holds all three plots. The study and the plot in the hidden pane are left out only
  // when drawing.
  EXPECT_EQ(data->getPlots().size(), 3u);
  // Layout and painting may already have read the plots out; from here on only drawOnce counts.
  plot->calls = study->calls = inHidden->calls = 0;
  const VRectangle left = drawOnce(chart->getCursorDate());
  EXPECT_EQ(plot->calls, 1);
  EXPECT_EQ(study->calls, 0);
  EXPECT_EQ(inHidden->calls, 0);
  // Under the heading row, then the plot's line.
  EXPECT_EQ(left.y(), 2 * data->lineHeight);
  // With a point-and-figure plot there is no heading row.
  PointFigurePlot figure;
  chart->pointFigurePlot = &figure;
  const VRectangle noHeading = drawOnce(chart->getCursorDate());
  EXPECT_EQ(noHeading.y(), data->lineHeight);
  // figure is a local and the chart outlives it, so the pointer must be taken back before the test
  // ends.
  chart->pointFigurePlot = nullptr;
}

TEST_F(DataWindowTest, BlackAndWhiteOutputRestoresTheColours) {
  open(Kind::Daily);
  plot->setColor(0x00FF00, 0);
  chart->blackWhiteOutput = 1;
  drawOnce(chart->getCursorDate());
  chart->blackWhiteOutput = 0;
  // Black while drawing, the plot's own green afterwards: the change for the output is temporary
  // and must be undone, or the plot would stay black on the screen.
  EXPECT_EQ(plot->colourSeen, 0u);
  EXPECT_EQ(plot->getColor(), 0x00FF00u);
}

TEST_F(DataWindowTest, TheHeadingIsDrawnAndRemovingTheWindowWidensThePanes) {
  open(Kind::Daily);
  Graph* g = pane->getPane();
  RECT before{0, 0, 0, 0};
  g->getRel(before);
  // The pane begins one pixel to the right of the strip.
  EXPECT_EQ(before.left, chart->getDataWindowWidth() + 1);
  data->invalidate(nullptr, true);
  windowstest::settle(host.hwnd());
  const zevtest::Picture shot = zevtest::saveWindowPicture(host.hwnd(), "datawindow-heading");
  ASSERT_FALSE(shot.empty()) << shot.error;
  // The heading's text, in the text colour, in the top row of the strip.
  RECT headRow{2, 2, chart->getDataWindowWidth() - 2, 2 + data->lineHeight};
  // A threshold and not an exact count, because the number of text pixels depends on the font.
  EXPECT_GT(shot.count(data->textColor, &headRow), 10);
  chart->removeDataWindow();
  EXPECT_EQ(chart->getDataWindow(), nullptr);
  // Laid out again at the same size, so the pane can take over the strip: its left edge moves left
  // and its width grows.
  chart->move(0, 0, 600, 400);
  RECT after{0, 0, 0, 0};
  g->getRel(after);
  EXPECT_LT(after.left, before.left);
  EXPECT_GT(after.right - after.left, before.right - before.left);
}

// Dialogs of the test's own behind the opener.
class TestDialog : public chart::AnalysisDialog {
 public:
  TestDialog(Chart* c, chart::DialogKind k, VObject* item) : chart(c), kind(k), item(item) {}
  ~TestDialog() override {
    // Each kind reports its closing to the chart, which then clears its pointer and open flag. A
    // dialog without a chart has nobody to tell.
    if (!chart) return;
    switch (kind) {
      case chart::DialogKind::MovingAverage: chart->movAvgDialogClosed(); break;
      case chart::DialogKind::PriceVolume: chart->pvDialogClosed(); break;
      case chart::DialogKind::Indicator: chart->indicatorDialogClosed(); break;
      case chart::DialogKind::CustomFormulas: chart->customFormulasDialogClosed(); break;
      case chart::DialogKind::SystemTester: chart->systemTesterDialogClosed(); break;
    }
  }
  // The dialog deletes itself, and its destructor calls the chart back, so it must not be used
  // after this.
  bool free() override {
    delete this;
    return true;
  }
  void bringToFront() override { ++fronts; }
  void setPlot(VObject* i) override { item = i; }
  void attachChart(Chart* c) override { chart = c; }
  Chart* chart;
  chart::DialogKind kind;
  VObject* item;
  int fronts = 0;
};

class Opener : public chart::DialogOpener {
 public:
  chart::AnalysisDialog* open(chart::DialogKind kind, Chart& c, VObject* item) override {
    ++opened;
    last = new TestDialog(&c, kind, item);
    return last;
  }
  void colorPalette(Chart&, const COLORREF*, const COLORREF*) override {}
  int opened = 0;
  // Not cleared when the dialog closes; it is good only until then or until the next open.
  TestDialog* last = nullptr;
};

TEST_F(DataWindowTest, OneDialogOfAKindAndANewOneOnTheItemSelectedThen) {
  open(Kind::Daily);
  Opener opener;
  // Declared after the opener and so destroyed before it, which keeps the registered pointer from
  // outliving its object.
  chart::ScopedDialogOpener use(&opener);
  chart->openIndicatorDialog();
  chart->openIndicatorDialog();
  EXPECT_EQ(opener.opened, 1);
  // Two requests, one dialog, brought to the front twice: the first opening counts as well.
  EXPECT_EQ(opener.last->fronts, 2);
  // Closed, then opened again: on what is selected now.
  chart->setSelection(pane, 1);
  chart->openMovAvgDialog();
  EXPECT_EQ(opener.last->item, pane);
  EXPECT_EQ(chart->movAvgDialogOpen, 1);
  // Closing from the dialog's side: the destructor reports to the chart, which forgets the dialog,
  // so the next request makes a new one.
  delete opener.last;
  EXPECT_EQ(chart->movAvgDialog, nullptr);
  EXPECT_EQ(chart->movAvgDialogOpen, 0);
  chart->setSelection(plot, 1);
  chart->openMovAvgDialog();
  // One indicator dialog and two for the moving average, the second of them because the first was
  // closed.
  EXPECT_EQ(opener.opened, 3);
  EXPECT_EQ(opener.last->item, plot);
  // A selection change reaches the open dialogs.
  chart->setSelection(pane, 1);
  EXPECT_EQ(opener.last->item, pane);
  chart->closeDialogs();
}

TEST_F(DataWindowTest, SwitchingChartsHandsTheDialogsAndTheToolOver) {
  open(Kind::Daily);
  Opener opener;
  chart::ScopedDialogOpener use(&opener);
  chart->openMovAvgDialog();
  TestDialog* dialog = opener.last;
  auto other = chartOf({daily()});
  auto* otherPlot = new TestPlot(1.0f, 2.0f, 1);
  other->addGraph(otherPlot, 1, 0, -1, 1.0f);
  other->setSelection(otherPlot, 1);
  // The open dialog is passed on, not reopened: it gets the new chart, then that chart's selection
  // as its item, and the old chart lets go of it.
  chart->handOverEditDialogs(other.get());
  EXPECT_EQ(dialog->chart, other.get());
  EXPECT_EQ(dialog->item, otherPlot);
  EXPECT_EQ(chart->movAvgDialog, nullptr);
  EXPECT_EQ(other->movAvgDialog, dialog);
  EXPECT_EQ(other->movAvgDialogOpen, 1);
  // Closed while its chart still exists, since the dialog's destructor calls into it.
  other->closeDialogs();
  // The pointer tool: 4 only to a chart with a data window, 8 not over 4.
  struct Case {
    // Otherwise the tool replaces the other chart's: 1 to 8 gives 1, and 1 to 1 | 2 drops the 2. A
    // combined 8 | 2 goes over whole, while 0x10 stays behind and the other chart keeps its 1.
    int32_t mine, theirs;
    bool theyHaveDataWindow;
    int32_t want;
  } cases[] = {{1, 8, false, 1},   {4, 8, true, 8}, {4, 1, false, 1}, {4, 1, true, 4},
               {8, 4, false, 4},   {8, 1, false, 8}, {0x10, 1, false, 1}, {8 | 2, 1, false, 8 | 2},
               {1, 1 | 2, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mine) + " to " + std::to_string(c.theirs));
    chart->mode = c.mine;
    other->mode = c.theirs;
    // Any window will do here, as the rule asks only whether there is a data window. It is deleted
    // and the pointer cleared each round, so the chart never keeps a dangling one.
    other->dataWindow = c.theyHaveDataWindow ? new ChartWindow(0.0f, 0.0f, 0.1f, 1.0f, other.get()) : nullptr;
    chart->handOverPointerMode(other.get());
    EXPECT_EQ(other->mode, c.want);
    delete other->dataWindow;
    other->dataWindow = nullptr;
  }
}

TEST_F(DataWindowTest, InsertIndicatorsTwiceOpensOneDialog) {
  open(Kind::Daily);
  Opener opener;
  chart::ScopedDialogOpener use(&opener);
  ChartMdi mdi;
  mdi.chart = chart.get();
  // The switch decides which kind the same command opens, custom formulas for 0 and the indicator
  // dialog for 1. The first round's dialog may stay open, because only one of the same kind would
  // be reused.
  for (int16_t indicatorSwitch : {0, 1}) {
    SCOPED_TRACE(indicatorSwitch);
    const int16_t old = ChartMdi::setIndicatorDialogSwitch(indicatorSwitch);
    const int before = opener.opened;
    EXPECT_TRUE(mdi.OnIndicators());
    EXPECT_TRUE(mdi.OnIndicators());
    EXPECT_EQ(opener.opened, before + 1);
    EXPECT_EQ(opener.last->fronts, 2);
    EXPECT_EQ(opener.last->kind,
              indicatorSwitch ? chart::DialogKind::Indicator : chart::DialogKind::CustomFormulas);
    // The switch is static, so the old value goes back for the tests that follow.
    ChartMdi::setIndicatorDialogSwitch(old);
  }
  chart->closeDialogs();
  // The chart belongs to the fixture; mdi only borrowed it and must let go before it is destroyed.
  mdi.chart = nullptr;
}

}  // namespace
