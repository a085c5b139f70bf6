// The value axis beside a pane: the step it chooses, the labels and ticks
// it draws (recorded through a metafile port and on screen), its width and
// its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "chart/plot_kit.h"
#include "chart/verticalaxis.h"
#include "platform/wincore/window_image.h"
#include "support/pictures.h"

namespace {

using namespace charttest;
using platform::gdi::MetaStep;

// Builds a chart with one pane per test, draws its value axis into a recorded list of drawing
// steps or on screen, and compares labels and ticks with what the graph window maps. axisFor also
// stores the graph window in `window`, so tests that ask for a y must call it first. The axis
// comes from the chart's pane, so the chart has to stay alive while the axis is used.
class VerticalAxisTest : public PaneTest {
 protected:
  // A pane whose graph window is 100 x 200 and shows (low, high); the
  // axis is as high as the graph window.
  VerticalAxis* axisFor(Chart& chart, float low, float high, int16_t decimals, int32_t scaleType = 0) {
    auto* plot = new TestPlot(low, high);
    GraphWindow* g = chart.addGraph(plot, 1, decimals, -1, -1.0f);
    g->move(0, 0, 100, kHeight);
    if (scaleType) g->setScaleType(scaleType);
    // The high value comes first here, the reverse of axisFor's own parameters;
    // VerticalAxis::setRange in the later tests is called high first too.
    g->setVerticalRange(high, low);
    auto* axis = dynamic_cast<VerticalAxis*>(g->getPane()->getVerticalAxis());
    // An ASSERT macro returns without a value and cannot stand in a function that returns a
    // pointer, so the helper reports the failure and the callers assert again before they use the
    // axis.
    EXPECT_NE(axis, nullptr);
    if (axis) axis->setPaneHeight(kHeight);
    chart.labelFontHeight = 12;
    window = g;
    return axis;
  }
  std::vector<MetaStep> drawn(VerticalAxis* axis) {
    return recordDrawing([&](VPort& port, VRectangle& area) { axis->draw(&port, &area); }, 60, kHeight);
  }
  static std::vector<std::string> texts(const std::vector<MetaStep>& steps) {
    std::vector<std::string> out;
    for (const MetaStep& s : stepsOfKind(steps, MetaStep::Kind::TextAt)) out.push_back(s.text);
    return out;
  }
  // The y of the horizontal lines that start at x 0 and are `length` long.
  static std::vector<int> ticks(const std::vector<MetaStep>& steps, int length) {
    std::vector<int> out;
    // The end at x = length separates label ticks (5) from minor ticks (3) and leaves out the
    // vertical axis line, which starts and ends at x 0.
    for (const MetaStep& s : stepsOfKind(steps, MetaStep::Kind::Line, 2))
      if (s.points[0].x == 0 && s.points[1].x == length && s.points[0].y == s.points[1].y)
        out.push_back(s.points[0].y);
    return out;
  }
  static constexpr int kHeight = 200;
  GraphWindow* window = nullptr;
};

TEST_F(VerticalAxisTest, TheStepIsTheFirstThatSpacesLabelsAtLeastALineAndAHalfTenthApart) {
  // The smaller the step index, the more decimals: index 0 gives "0.0025", index 1 " 1.005" and
  // index 12 " 11.00", padded to six characters, while decimals 0 gives plain whole numbers. From
  // 10 to 20 the labels begin at 11, because the value at the bottom edge gets none.
  struct Case {
    float low, high;
    int16_t decimals;
    int32_t stepIndex;
    std::vector<std::string> labels;  // empty: only checked for the step
    std::string oneLabel;
  } cases[] = {
      {10.0f, 20.0f, 1, 12,
       {" 11.00", " 12.00", " 13.00", " 14.00", " 15.00", " 16.00", " 17.00", " 18.00", " 19.00", " 20.00"}, ""},
      {10.0f, 20.0f, 0, 12, {"11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}, ""},
      {1.00f, 1.01f, 1, 1, {}, " 1.005"},
      {0.0f, 0.005f, 1, 0, {}, "0.0025"},
      {100.0f, 2000.0f, 1, 20, {}, "1000.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    auto chart = chartOf({});
    VerticalAxis* axis = axisFor(*chart, c.low, c.high, c.decimals);
    ASSERT_NE(axis, nullptr);
    const std::vector<MetaStep> steps = drawn(axis);
    EXPECT_EQ(axis->getStepIndex(), c.stepIndex);
    const std::vector<std::string> t = texts(steps);
    if (!c.labels.empty()) {
      EXPECT_EQ(t, c.labels);
    }
    if (!c.oneLabel.empty()) {
      EXPECT_NE(std::find(t.begin(), t.end(), c.oneLabel), t.end());
    }
  }
}

TEST_F(VerticalAxisTest, TicksStandAtTheGraphWindowsYAndValuesAtTheBottomGetNone) {
  auto chart = chartOf({});
  VerticalAxis* axis = axisFor(*chart, 10.0f, 20.0f, 1);
  ASSERT_NE(axis, nullptr);
  const std::vector<MetaStep> steps = drawn(axis);
  std::vector<int> expected;
  // Starts at 11, since 10 sits on the bottom edge. The y values come from the graph window
  // itself, so the axis must agree with the pane's own mapping.
  for (int v = 11; v <= 20; ++v) {
    int32_t y = 0;
    window->valueToY(float(v), y, nullptr);
    expected.push_back(y);
  }
  EXPECT_EQ(ticks(steps, 5), expected);  // 5 pixels at 96 dpi
  // A minor tick halfway between each two labels, also below 11.
  const std::vector<int> minor = ticks(steps, 3);
  // Ten minor ticks belong to the values 10.5 to 19.5. The first lies below 11, so the one between
  // the labels 11 and 12 is at index 1.
  ASSERT_EQ(minor.size(), 10u);
  EXPECT_EQ(minor[1], (expected[0] + expected[1]) / 2);
  // The axis line along the left edge.
  bool line = false;
  for (const MetaStep& s : stepsOfKind(steps, MetaStep::Kind::Line, 2))
    line = line || (s.points[0].x == 0 && s.points[1].x == 0 && s.points[1].y - s.points[0].y == kHeight);
  EXPECT_TRUE(line);
  // The horizontal grid rows are the ticks' y.
  EXPECT_EQ(window->valueLabelY, expected);
  // Drawing also fills the label positions, one for each of the ten label ticks.
  EXPECT_EQ(axis->getLabelPositions().count(), expected.size());
}

TEST_F(VerticalAxisTest, OnASemiLogScaleCrowdedLabelsAreLeftOutButKeepTheirTicks) {
  auto chart = chartOf({});
  VerticalAxis* axis = axisFor(*chart, 1.0f, 1000.0f, 0, 1);
  ASSERT_NE(axis, nullptr);
  // The pane gets the scale type as well; axisFor set it just on the graph window.
  axis->getPane()->setScaleType(1);
  const std::vector<MetaStep> steps = drawn(axis);
  const std::vector<int> major = ticks(steps, 5);
  const std::vector<MetaStep> written = stepsOfKind(steps, MetaStep::Kind::TextAt);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(major.size(), 10u);  // 100 to 1000
  // With ten label ticks this allows six labels at most. Three decades share 200 pixels, so 100
  // and 200 lie about 20 pixels apart but 900 and 1000 about 3, too close for text.
  EXPECT_GT(major.size(), written.size() + 3);
  EXPECT_EQ(written.front().text, "100");
  VPort port(axis);
  ASSERT_TRUE(port.open());
  const int lh = axis->fitFont(port, 12, 0);
  port.close();
  ASSERT_GT(lh, 0);
  // A larger value has a smaller y, so the earlier label's y minus the later one's is the gap,
  // which must be at least the line height fitFont reports.
  for (size_t i = 1; i < written.size(); ++i) EXPECT_GE(written[i - 1].points[0].y - written[i].points[0].y, lh);
}

TEST_F(VerticalAxisTest, HugeRangesWithTinySpansEndWithFewTicks) {
  struct Case {
    float low, high;
  } cases[] = {{-3.0e9f, std::nextafter(-3.0e9f, 0.0f)},
               {5.0e12f, 5.0e12f + 1.0e6f},
               {-2.0e15f, std::nextafter(-2.0e15f, 0.0f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low));
    auto chart = chartOf({});
    VerticalAxis* axis = axisFor(*chart, c.low, c.high, 1);
    ASSERT_NE(axis, nullptr);
    axis->setRange(c.high, c.low);
    const std::vector<MetaStep> steps = drawn(axis);
    // The bound is 200 / 13 + 3 = 18 label ticks.
    EXPECT_LE(ticks(steps, 5).size(), size_t(kHeight / 13 + 3));
  }
}

TEST_F(VerticalAxisTest, IntegerLabelsRoundAwayTheirDecimalsWithTheSignFirst) {
  struct Case {
    // The sign comes from the value before rounding, which is why -0.3 becomes "-0" and not "0".
    // 1234567.5 can be held exactly as a float and rounds up to 1234568.
    float value;
    const char* text;
  } cases[] = {{-3.6f, "-4"}, {20.0f, "20"}, {-0.3f, "-0"}, {0.4f, "0"}, {1234567.5f, "1234568"}, {0.0f, "0"}};
  auto chart = chartOf({});
  VerticalAxis* axis = axisFor(*chart, 10.0f, 20.0f, 0);
  ASSERT_NE(axis, nullptr);
  for (const Case& c : cases) {
    std::string text;
    EXPECT_TRUE(axis->formatLabel(c.value, false, text));
    EXPECT_EQ(text, c.text) << c.value;
  }
  // An axis that belongs to no pane cannot format a label and says so by returning false.
  VerticalAxis loose;
  std::string text;
  EXPECT_FALSE(loose.formatLabel(1.0f, false, text));
}

TEST_F(VerticalAxisTest, TheWidthFitsTheWiderEndLabelAndIsTwentyWithoutAFont) {
  auto chart = chartOf({});
  VerticalAxis* axis = axisFor(*chart, 10.0f, 2000.0f, 1);
  ASSERT_NE(axis, nullptr);
  VPort port(axis);
  ASSERT_TRUE(port.open());
  const int32_t wide = axis->neededWidth(port);
  // The labels take the format of the step last drawn (none yet: index 0).
  std::string high;
  axis->formatLabel(2000.0f, false, high);
  EXPECT_EQ(high, "2000.0000");
  int32_t tw = 0, th = 0;
  port.textSize(high.c_str(), &tw, &th);
  // 2000 gives the wider of the two end labels, and ten pixels are added to its text width.
  EXPECT_EQ(wide, tw + 10);
  chart->labelFontHeight = 0;
  EXPECT_EQ(axis->neededWidth(port), 20);
  port.close();
  // No range, no step: only the axis line.
  axis->setRange(0.0f, 0.0f);
  // The font is restored first, so the missing labels are due to the empty range and not to a font
  // height of 0.
  chart->labelFontHeight = 12;
  EXPECT_EQ(stepsOfKind(drawn(axis), MetaStep::Kind::TextAt).size(), 0u);
}

TEST_F(VerticalAxisTest, TheRecordKeepsColoursDecimalsAndThirtyNineCharactersOfTheFace) {
  auto chart = chartOf({});
  VerticalAxis* axis = axisFor(*chart, 10.0f, 20.0f, 0);
  ASSERT_NE(axis, nullptr);
  const std::string face(60, 'F');
  // 60 characters are offered and 39 copied; the axis that is read back must hold the same 39.
  std::strncpy(axis->faceName, face.c_str(), 39);
  axis->lineColor = RGB(1, 2, 3);
  axis->backgroundColor = RGB(4, 5, 6);
  axis->axisColor = RGB(7, 8, 9);
  VerticalAxis back;
  ASSERT_TRUE(readBack(*axis, back));
  EXPECT_EQ(back.decimalLabels, 0);
  EXPECT_EQ(back.lineColor, RGB(1, 2, 3));
  EXPECT_EQ(back.backgroundColor, RGB(4, 5, 6));
  EXPECT_EQ(back.axisColor, RGB(7, 8, 9));
  EXPECT_EQ(std::string(back.faceName), face.substr(0, 39));
}

TEST_F(VerticalAxisTest, OnScreenTheAxisShowsItsTicksAtTheMappedYAndItsLabels) {
  auto chart = chartOf({});
  // Text, lines and background get clearly different colours, so that counting pixels of one
  // colour can tell them apart.
  chart->foregroundColor = RGB(255, 255, 0);
  chart->lineColor = RGB(0, 255, 0);
  chart->backgroundColor = RGB(0, 0, 0);
  auto* plot = new TestPlot(10.0f, 20.0f);
  GraphWindow* g = chart->addGraph(plot, 1, 1, -1, -1.0f);
  Graph* pane = g->getPane();
  chart->move(0, 0, 600, 400);
  chart->layingOut = 1;
  pane->move(0, 0, 600, 300);
  chart->layingOut = 0;
  g->setVerticalRange(20.0f, 10.0f);
  auto* axis = dynamic_cast<VerticalAxis*>(pane->getVerticalAxis());
  ASSERT_NE(axis, nullptr);
  windowstest::settle(host.hwnd());
  axis->invalidate(nullptr, true);
  windowstest::settle(axis->hwnd());
  const zevtest::Picture pic = zevtest::saveWindowPicture(pane->hwnd(), "vertical-axis-pane");
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic));
  RECT ar{0, 0, 0, 0};
  axis->getRel(ar);
  RECT gr{0, 0, 0, 0};
  g->getRel(gr);
  ASSERT_GT(ar.right - ar.left, 20);
  // Each label's tick at the y the graph window maps its value to.
  std::string missing;
  for (int v = 11; v <= 20; ++v) {
    int32_t y = 0;
    g->valueToY(float(v), y, nullptr);
    // The picture is of the whole pane, while valueToY counts from the top of the graph window.
    // Axis and graph window are lined up at their bottoms, so the difference of their heights plus
    // the axis's top is added.
    const int py = y + (ar.bottom - ar.top) - (gr.bottom - gr.top) + ar.top;
    const RECT tick{ar.left + 1, py, ar.left + 4, py + 1};
    // Two of the three pixels in the small rectangle suffice. Values without a tick are collected,
    // so one failure names them together.
    if (pic.count(axis->getLineColor(), &tick) < 2) missing += std::to_string(v) + " ";
  }
  EXPECT_EQ(missing, "");
  // Label text in the axis's text colour beside the ticks.
  const RECT labels{ar.left + 5, ar.top, ar.right, ar.bottom};
  EXPECT_GT(pic.count(axis->getForegroundColor(), &labels), 40);
}

}  // namespace
