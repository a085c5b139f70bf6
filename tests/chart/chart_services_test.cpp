// The chart's modeless dialogs, the plot-parameters command, the chart's
// small window overrides and the frame the chart paints round its panes.
#include <gtest/gtest.h>

#include <string>

#include "chart/chartmdi.h"
#include "chart/graph.h"
#include "chart/plot_kit.h"
#include "platform/vclwin/vdialog.h"
#include "platform/wincore/window_image.h"
#include "shell/status_monitors.h"
#include "support/pictures.h"

namespace {

using namespace charttest;

// A modeless dialog that counts its going.
class Modeless : public VDialog {
 public:
  Modeless(VWindow* owner, int* gone) : VDialog(VFrame::pixels(20, 20, 120, 80), owner), gone_(gone) {}
  ~Modeless() override { ++*gone_; }

 private:
  int* gone_;
};

class EditedPlot : public TestPlot {
 public:
  using TestPlot::TestPlot;
  int16_t editParameters() override {
    ++edits;
    return 1;
  }
  int edits = 0;
};

class EditedPointFigure : public PointFigurePlot {
 public:
  int16_t editParameters() override {
    ++edits;
    return 1;
  }
  int edits = 0;
};

class Report : public app::SystemTestReport {
 public:
  explicit Report(bool* alive) : alive_(alive) { *alive_ = true; }
  ~Report() override { *alive_ = false; }
  void setPlot(SystemTestPlot*) override {}
  void takeFocus() override {}

 private:
  bool* alive_;
};

using ChartServicesTest = PaneTest;

VObject* Chart::* const kSlots[] = {&Chart::movAvgDialog, &Chart::pvDialog, &Chart::indicatorDialog,
                                    &Chart::customFormulasDialog, &Chart::systemTesterDialog};

TEST_F(ChartServicesTest, ClosingTheDialogsFreesEachOneThatIsOpenAndTheSystemTestReport) {
  app::StatusMonitors monitors;
  bool reportAlive = false;
  monitors.setReportFactory([&](VWindow*, SystemTestPlot*) { return std::make_unique<Report>(&reportAlive); });
  app::StatusMonitors::setMain(&monitors);
  monitors.ShowSystemTestReport(true, nullptr);
  ASSERT_TRUE(reportAlive);

  auto chart = chartOf({});
  int gone = 0;
  // Every slot but the indicator dialog's holds a dialog.
  for (VObject* Chart::* slot : kSlots)
    if (slot != &Chart::indicatorDialog) (*chart).*slot = new Modeless(&host, &gone);
  chart->movAvgDialogOpen = chart->pvDialogOpen = 1;
  chart->closeDialogs();
  EXPECT_EQ(gone, 4);
  for (VObject* Chart::* slot : kSlots) EXPECT_EQ((*chart).*slot, nullptr);
  EXPECT_EQ(chart->movAvgDialogOpen, 0);
  EXPECT_EQ(chart->pvDialogOpen, 0);
  EXPECT_FALSE(reportAlive);
  // Nothing open: nothing to free, and no frame monitors is no fault.
  app::StatusMonitors::setMain(nullptr);
  chart->closeDialogs();
  EXPECT_EQ(gone, 4);
}

TEST_F(ChartServicesTest, ADialogIsActiveOnlyWhenItIsOpenAndNotTheIndicatorDialog) {
  auto chart = chartOf({});
  int gone = 0;
  struct Case {
    VObject* Chart::* slot;
    int16_t open;  // the open flags of the first two
    bool active;
  } cases[] = {
      {&Chart::movAvgDialog, 1, true},          {&Chart::movAvgDialog, 0, false},
      {&Chart::pvDialog, 1, true},              {&Chart::pvDialog, 0, false},
      {&Chart::customFormulasDialog, 0, true},  {&Chart::systemTesterDialog, 0, true},
      {&Chart::indicatorDialog, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << (&c - cases) << " open " << c.open);
    auto* d = new Modeless(&host, &gone);
    (*chart).*c.slot = d;
    chart->movAvgDialogOpen = chart->pvDialogOpen = c.open;
    SetActiveWindow(d->hwnd());
    ASSERT_EQ(GetActiveWindow(), d->hwnd());
    EXPECT_EQ(chart->isDialogActive(), c.active);
    // Another window active: none of the chart's dialogs is.
    SetActiveWindow(host.hwnd());
    EXPECT_FALSE(chart->isDialogActive());
    chart->closeDialogs();
  }
  EXPECT_EQ(gone, int(std::size(cases)));
}

TEST_F(ChartServicesTest, PlotParametersEditTheSelectedPlotElseThePointAndFigurePlot) {
  auto chart = chartOf({});
  auto* plot = new EditedPlot(1.0f, 2.0f);
  GraphWindow* pane = paneOf(*chart, plot);
  ChartMdi window;
  window.chart = chart.get();
  EditedPointFigure pf;
  struct Case {
    const char* name;
    VObject* selection;
    bool inWindow, withPointFigure;
    int plotEdits, pointFigureEdits;
  } cases[] = {
      {"a selected plot", plot, true, true, 1, 0},
      {"a selected pane", pane, true, true, 0, 1},
      {"nothing selected", nullptr, true, true, 0, 1},
      {"no point-and-figure plot", nullptr, true, false, 0, 0},
      {"outside a window", pane, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plot->edits = pf.edits = 0;
    chart->setSelection(c.selection, 0);
    chart->chartMdi = c.inWindow ? &window : nullptr;
    window.pointFigure = c.withPointFigure ? &pf : nullptr;
    chart->editPlotParameters();
    EXPECT_EQ(plot->edits, c.plotEdits);
    EXPECT_EQ(pf.edits, c.pointFigureEdits);
  }
  chart->setSelection(nullptr, 0);
  chart->chartMdi = nullptr;
  window.pointFigure = nullptr;
  window.chart = nullptr;
}

TEST_F(ChartServicesTest, TheSmallWindowOverridesOfTheChart) {
  auto chart = chartOf({});
  // Without panes the panes' answer is 0; a pane answers for its graph
  // windows, which pass it on.
  EXPECT_EQ(chart->setPlotsSelected(1, 0), 0);
  paneOf(*chart, new TestPlot(1.0f, 2.0f));
  EXPECT_EQ(chart->setPlotsSelected(1, 0), chart->getGraphs().back()->setPlotsSelected(1, 0));

  chart->pageWidth = 1234;
  chart->pageHeight = 567;
  chart->setDrawRect(5, 6, 7, 8);
  int x = -1, y = -1, w = -1, h = -1;
  EXPECT_EQ(chart->getDrawRect(&x, &y, &w, &h), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(h, 567);

  chart->setSelected(1, 0, 0, 0);
  ASSERT_EQ(chart->selected, 1);
  EXPECT_EQ(chart->clearWindowSelection(), 1);
  EXPECT_EQ(chart->selected, 0);

  EXPECT_EQ(chart->getFrameOption(), 1);
  chart->labelFace = "Small Fonts";
  ASSERT_NE(chart->getLabelFace(), nullptr);
  EXPECT_STREQ(chart->getLabelFace()->gets(), "Small Fonts");
  VPort port(chart.get());
  EXPECT_EQ(chart->preparePort(&port, 3), 1);
  EXPECT_FALSE(chart->close());

  // updateNow paints even while the chart's painting is off.
  windowstest::settle(host.hwnd());
  chart->paintingEnabled = 0;
  InvalidateRect(chart->hwnd(), nullptr, FALSE);
  RECT pending{0, 0, 0, 0};
  ASSERT_TRUE(GetUpdateRect(chart->hwnd(), &pending, FALSE));
  chart->updateNow();
  EXPECT_FALSE(GetUpdateRect(chart->hwnd(), &pending, FALSE));
  chart->paintingEnabled = 1;
}

TEST_F(ChartServicesTest, TheChartPaintsAFrameRoundThePaneAreaAboveTheScrollBar) {
  Security* s = daily();
  auto chart = chartOf({s});
  chart->addGraph(new TestPlot(1.0f, 2.0f), 1, 0, -1, 1.0f);
  constexpr COLORREF kLine = RGB(255, 0, 0), kBackground = RGB(0, 0, 64);
  chart->setLineColor(kLine);
  chart->setBackgroundColor(kBackground);
  chart->move(0, 0, 600, 400);
  chart->invalidateAll();
  windowstest::settle(host.hwnd());
  const zevtest::Picture pic = zevtest::saveWindowPicture(chart->hwnd(), "chart-frame");
  ASSERT_FALSE(pic.empty()) << pic.error;
  RECT c{0, 0, 0, 0};
  chart->getClientRel(c);
  RECT sc{0, 0, 0, 0};
  chart->getScrollBar()->getClientRel(sc);
  const int w = c.right - c.left, h = c.bottom - c.top, s17 = sc.bottom - sc.top;
  ASSERT_EQ(pic.width, w);
  // The frame: columns 0 and w - 2, rows 0 and h - s - 2 (a rectangle of
  // width w - 1 and height h - s - 1, right and bottom exclusive).
  const int right = w - 2, bottom = h - s17 - 2;
  std::string wrong;
  auto expect = [&](int x, int y, COLORREF colour) {
    if (pic.at(x, y) != colour) wrong += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  };
  // The title strip (1, 1, w - 2, title height) covers the right column
  // next to it; below it the column shows.
  RECT title{0, 0, 0, 0};
  chart->titleLabel->getRel(title);
  ASSERT_EQ(title.right, right + 1);
  for (int y = 0; y <= bottom; y += 7) expect(0, y, kLine);
  for (int y = int(title.bottom); y <= bottom; y += 7) expect(right, y, kLine);
  for (int x = 0; x <= right; x += 7) {
    expect(x, 0, kLine);
    expect(x, bottom, kLine);
  }
  expect(right, bottom, kLine);
  EXPECT_EQ(wrong, "");
  // Outside it, right of it and between it and the scroll bar, the chart's
  // own background shows.
  EXPECT_EQ(pic.at(w - 1, h / 2), kBackground);
  EXPECT_EQ(pic.at(w / 2, bottom + 1), kBackground);
}

}  // namespace
