// Security and marker plots: the titles, the series loaded from the
// security, a plot read from a chart file that draws nothing until it is
// recalculated, recalculate without a security, and the marker series'
// own class.
#include <gtest/gtest.h>

#include <algorithm>

#include "calendar/dataarray.h"
#include "chart/plot_kit.h"
#include "chart/securityplot.h"
#include "shell/msgbox.h"

namespace {

using namespace charttest;
using platform::gdi::MetaStep;

// The fixture supplies a three-record security and a counter of recorded line steps. The tests
// build plots over that security and compare the loaded series, its titles and what a record round
// trip keeps. Loading shows in two ways: getDataArray is null until a series exists, and drawing
// yields no line until then.
class SecurityPlotTest : public PaneTest {
 protected:
  // Each bar lists close, high, low, open, so the closes are 10, 20, 30 and the first high is 12.
  // The name is set before a plot is built, because the plot's titles are made from it.
  Security* acme() {
    Security* s = securityOf({{10, 12, 9, 11}, {20, 22, 19, 21}, {30, 32, 29, 31}});
    s->name = "Acme Corp";
    return s;
  }
  // Counts recorded line steps, not segments: a polyline through all three records counts as 1.
  // The result of draw is ignored, so a plot that draws nothing simply gives 0.
  static size_t linesDrawn(Plot& p, const Date& first) {
    const auto steps = recordDrawing([&](VPort& port, VRectangle& area) { p.draw(&port, &area, first, 3, 1.0f); });
    return stepsOfKind(steps, MetaStep::Kind::Line).size();
  }
};

TEST_F(SecurityPlotTest, TitlesAndSeriesOfEachField) {
  Security* s = acme();
  struct Case {
    char field;
    std::string title;
    int32_t descriptionId;
    // For C and H this is the first bar's close and high.
    float first;  // the series' first value
  } cases[] = {
      {'C', "acme corp(c)", 0, 10.0f},
      {'H', "acme corp(h)", 0, 12.0f},
      {'V', app::idText(SecurityPlot::kVolumeLabelId) + "(Acme Corp)", 53251, 100.0f},
      {'I', app::idText(SecurityPlot::kOpenInterestLabelId) + "(Acme Corp)", 53251, 1000.0f},
  };
  for (const Case& c : cases) {
    SecurityPlot p(s, c.field, RGB(0, 255, 255), 0, 1, 1, RGB(255, 0, 0));
    EXPECT_EQ(std::string(p.name.gets()), c.title) << c.field;
    EXPECT_EQ(p.getDescriptionId(), c.descriptionId) << c.field;
    ASSERT_NE(p.getDataArray(), nullptr) << c.field;
    EXPECT_EQ(p.getDataArray()->count(), 3) << c.field;
    // The constructor alone has loaded the series; recalculate is not called here.
    EXPECT_EQ(p.valueAt(0), c.first) << c.field;
    EXPECT_EQ(p.recordCount, 3) << c.field;
    EXPECT_EQ(p.startDate.value, s->recordDate(0).value) << c.field;
    EXPECT_EQ(p.lineForm, 1) << c.field;
    EXPECT_TRUE(p.isAlwaysReady()) << c.field;
  }
}

TEST_F(SecurityPlotTest, ReadFromAFileItDrawsNothingUntilRecalculated) {
  Security* s = acme();
  auto chart = chartOf({s});
  SecurityPlot p(s, 'C', RGB(0, 255, 0), 0, 0, 1, RGB(255, 0, 255));
  auto* back = new SecurityPlot;
  ASSERT_TRUE(readBack(p, *back));
  EXPECT_EQ(back->fieldLetter, 'C');
  EXPECT_EQ(back->lineForm, 0);
  EXPECT_STREQ(back->name.gets(), "acme corp(c)");
  EXPECT_EQ(back->getDataArray(), nullptr);
  paneOf(*chart, back, 400, 200);
  // The range 0 to 40 holds the closes 10 to 30, so the count of 0 below comes from the absent
  // series, not from values outside the range.
  back->setVerticalRange(0.0f, 40.0f);
  EXPECT_EQ(linesDrawn(*back, s->recordDate(0)), 0u);
  // The pane binds the security after reading; the next recalculate loads.
  back->setSecurity(s);
  ASSERT_TRUE(back->recalculate(nullptr, nullptr));
  EXPECT_EQ(linesDrawn(*back, s->recordDate(0)), 1u);
}

TEST_F(SecurityPlotTest, RecalculateWithoutASecurityKeepsTheOldSeries) {
  Security* s = acme();
  SecurityPlot p(s, 'V', RGB(0, 255, 255), 0, 1, 1, 0);
  // Kept to compare by address: the failed recalculate must leave this same array in place, not an
  // equal copy.
  const DataArray* series = p.getDataArray();
  p.setSecurity(nullptr);
  EXPECT_FALSE(p.recalculate(nullptr, nullptr));
  EXPECT_EQ(p.getDataArray(), series);
  EXPECT_EQ(p.valueAt(2), 100.0f);
}

TEST_F(SecurityPlotTest, MarkerSeriesAreArrayPlotsOfTheirOwnClass) {
  Security* s = acme();
  auto* a = new DataArray(s, 'C');
  MarkerPlot m(a, RGB(0, 255, 0), 0, 1, 0, 0, nullptr);
  m.style = 12;
  // The class id is the marker's own, while the cast shows that it still derives from ArrayPlot.
  EXPECT_EQ(m.iam(), MarkerPlotCls);
  EXPECT_NE(dynamic_cast<ArrayPlot*>(&m), nullptr);
  MarkerPlot back;
  ASSERT_TRUE(readBack(m, back));
  EXPECT_EQ(back.style, 12);
  EXPECT_EQ(back.defaultName, 1);
  EXPECT_EQ(back.getDataArray(), nullptr);  // the owner computes it again
}

}  // namespace
