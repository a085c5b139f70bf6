// The chart's colours, the study attributes and the pane scaling commands.
#include <gtest/gtest.h>

#include <string>

#include "chart/composite.h"
#include "chart/indicator_plot.h"
#include "chart/graph.h"
#include "chart/plot_kit.h"

namespace {

using namespace charttest;

class ColorsTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    chart = chartOf({daily()});
    // The fixture keeps plain pointers to the plot and its pane and deletes neither. They are good
    // only as long as the chart lives.
    price = new TestPlot(10.0f, 20.0f, 1);
    pane = chart->addGraph(price, 1, 0, -1, 1.0f);
    chart->move(0, 0, 600, 400);
  }
  void TearDown() override {
    // The chart has to go before the base fixture is torn down. Left to the destructor of this
    // class, it would outlive PaneTest::TearDown().
    chart.reset();
    PaneTest::TearDown();
  }
  std::unique_ptr<Chart> chart;
  TestPlot* price = nullptr;
  GraphWindow* pane = nullptr;
};

TEST_F(ColorsTest, ABackgroundEqualToTheStudyColourTurnsItIntoItsComplement) {
  struct Case {
    COLORREF study, background, wantStudy;
  } cases[] = {{0xFFFFFF, 0xFFFFFF, 0x000000}, {0x0000FF, 0x0000FF, 0xFFFF00}, {0x0000FF, 0x00FF00, 0x0000FF}};
  for (const Case& c : cases) {
    chart->studyColor = c.study;
    // Kind 0 is the background. It goes to the chart and on to the pane, while the study colour is
    // adjusted only on a clash.
    chart->setColor(c.background, 0, 1, 0);
    EXPECT_EQ(chart->getStudyColor(), c.wantStudy);
    EXPECT_EQ(chart->getBackgroundColor(), c.background);
    EXPECT_EQ(pane->getBackgroundColor(), c.background);
  }
}

TEST_F(ColorsTest, ColoursAreMaskedTo24Bits) {
  struct Case {
    int32_t kind;
    COLORREF Chart::*field;
  } cases[] = {{8, &Chart::gridColor}, {4, &Chart::studyColor}};
  for (const Case& c : cases) {
    // The top byte is dropped before storing: 0xFF123456 becomes 0x123456. Equality tests between
    // colours rely on it.
    chart->setColor(0xFF123456, c.kind, 1, 0);
    EXPECT_EQ((*chart).*(c.field), 0x123456u);
  }
  chart->setColor(0xAB00FF00, 0, 1, 0);
  EXPECT_EQ(chart->getBackgroundColor(), 0x00FF00u);
  EXPECT_EQ(chart->colorsSet, 1);
}

TEST_F(ColorsTest, KindTwoWithALabelSelectedChangesOnlyTheLabel) {
  auto* label = new LabelStudy;
  pane->insertPlot(label);
  chart->setSelection(label, 1);
  // Noted before the change, because the selected label must take the colour in place of the pane.
  const COLORREF paneText = pane->getForegroundColor();
  chart->setColor(0x00ABCDEF, 2, 1, 0);
  EXPECT_EQ(label->getColor2(), 0xABCDEFu);
  EXPECT_EQ(pane->getForegroundColor(), paneText);
  // Without the label every window takes it.
  chart->setSelection(nullptr, 1);
  chart->setColor(0x00123456, 2, 1, 0);
  EXPECT_EQ(pane->getForegroundColor(), 0x123456u);
  // The label is a plot, not a window, so once unselected it is passed over even when every window
  // changes.
  EXPECT_EQ(label->getColor2(), 0xABCDEFu);
}

TEST_F(ColorsTest, PlotKindsActOnTheSelectedPlotOnly) {
  const COLORREF c3 = price->getColor3();
  chart->setColor(0x0000AA, 4, 1, 0);
  // Kind 4 sets the chart's study colour with or without a selection; the plot's own colour
  // follows only when it is selected. Kind 5 has no effect on an unselected plot.
  EXPECT_EQ(chart->getStudyColor(), 0x0000AAu);
  EXPECT_NE(price->getColor(), 0x0000AAu);
  chart->setColor(0x0000BB, 5, 1, 0);
  EXPECT_EQ(price->getColor3(), c3);
  chart->setSelection(price, 1);
  chart->setColor(0x0000AA, 4, 1, 0);
  chart->setColor(0x0000BB, 5, 1, 0);
  EXPECT_EQ(price->getColor(), 0x0000AAu);
  EXPECT_EQ(price->getColor3(), 0x0000BBu);
  // Kinds 6 and 7 are switches rather than colours: 7 turns the plot's transparency off and 6
  // turns it on.
  chart->setColor(0, 7, 1, 0);
  EXPECT_EQ(price->isTransparent(), 0);
  chart->setColor(0, 6, 1, 0);
  EXPECT_EQ(price->isTransparent(), 1);
  EXPECT_EQ(chart->setLineStyle(3), 1);
  EXPECT_EQ(price->getLinePattern(), 3);
  EXPECT_EQ(chart->getLineStyle(), 3);
}

TEST_F(ColorsTest, SemiLogIsRefusedForIndicatorKindsOtherThan20_25And42) {
  struct Case {
    int32_t kind;
    bool refused;
  } cases[] = {{20, false}, {25, false}, {42, false}, {7, true}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* indicator = new IndicatorPlot;
    indicator->indicatorKind = c.kind;
    GraphWindow* g = chart->addGraph(new TestPlot(10.0f, 20.0f, 1), 1, 0, -1, -1.0f);
    // The pane holds an ordinary plot as well, so a single indicator of a refused kind is enough
    // to refuse the scale for the whole pane.
    g->insertPlot(indicator);
    chart->setSelection(g, 1);
    g->setScaleType(0);
    // Emptied for each case, so that the count below belongs to this call alone: a refusal adds
    // one box, an accepted change none.
    boxes.clear();
    chart->lastScaleType = 0;
    // The answer is the type asked for before, not success or failure. It is 0 here because
    // lastScaleType was just reset, and 1 on the next call even if the 1 was refused.
    EXPECT_EQ(chart->setSelectedScaleType(1), 0);
    EXPECT_EQ(g->getScaleType(), c.refused ? 0 : 1);
    EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u);
    // The refused type is still the one asked for last.
    EXPECT_EQ(chart->setSelectedScaleType(0), 1);
  }
}

TEST_F(ColorsTest, PlotScalingWithAPaneSelectedDoesNothing) {
  chart->setSelection(pane, 1);
  const int32_t mode = price->getScaleMode();
  // Picks a mode other than the current one, since setting the same mode again could not show
  // whether the call was ignored.
  chart->setSelectedScaleMode(mode == 1 ? 0 : 1);
  EXPECT_EQ(price->getScaleMode(), mode);
  chart->setSelection(price, 1);
  chart->setSelectedScaleMode(0);
  EXPECT_EQ(price->getScaleMode(), 0);
  price->setScaleMode(1);
  // Range modes need a pane.
  EXPECT_EQ(chart->setSelectedRangeMode(3, 1.0f, 5.0f), 2);
  chart->setSelection(pane, 1);
  // The limits go in low first, 1 then 5, but getVerticalRange gives them back high first.
  chart->setSelectedRangeMode(3, 1.0f, 5.0f);
  float hi = 0.0f, lo = 0.0f;
  pane->getVerticalRange(&hi, &lo);
  EXPECT_FLOAT_EQ(hi, 5.0f);
  EXPECT_FLOAT_EQ(lo, 1.0f);
}

}  // namespace
