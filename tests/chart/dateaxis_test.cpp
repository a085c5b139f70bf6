// The date axis: which label forms fit, the labels of daily, monthly,
// yearly and intraday charts (recorded through a metafile port), the grid
// positions it hands to the panes, and the axis on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chart/dateaxis.h"
#include "chart/plot_kit.h"
#include "support/pictures.h"

namespace {

using namespace charttest;
using platform::gdi::MetaStep;

// Fixture that puts a chart's date axis into a known state, records what it draws, and works out
// bar positions separately, so that the expected values don't come from the axis under test.
class DateAxisTest : public PaneTest {
 protected:
  DateAxis* axisOf(Chart& chart, int32_t first, int32_t bars, int w = 400, int h = 40) {
    auto* axis = dynamic_cast<DateAxis*>(chart.dateAxis);
    // ASSERT_NE can't be used in a function that returns a value, so a failed cast is recorded
    // here and null is returned. Callers check for null before they use the axis.
    EXPECT_NE(axis, nullptr);
    if (!axis) return nullptr;
    Security* s = chart.getPrimarySecurity();
    axis->setVisibleRange(s->recordDate(first), bars);
    axis->originX = 0;
    axis->barOffset = 0.0f;
    axis->move(0, 0, w, h);
    // Drawing collects grid positions only for the grids that are switched on. With
    // showDemarcationGrid at 0, demarcationGridX() stays empty, so both start enabled.
    chart.showVerticalGrid = chart.showDemarcationGrid = 1;
    return axis;
  }
  static std::vector<MetaStep> drawn(DateAxis* axis, int w, int h) {
    // preferredHeight goes first because it decides the label forms (day numbers, month names,
    // abbreviations or initials) that the drawing then uses. The area's own size and w, h describe
    // the same recording.
    return recordDrawing(
        [&](VPort& port, VRectangle& area) {
          axis->preferredHeight(port, area.width(), area.height());
          axis->resized(w, h);
          axis->drawAxisLabels(port, area, axis->getFirstDate(), axis->getBarsShown(), 1.0f);
        },
        w, h);
  }
  // The texts come back in recorded order, so comparing with a whole list checks the drawing order
  // as well as the wording.
  static std::vector<std::string> texts(const std::vector<MetaStep>& steps) {
    std::vector<std::string> out;
    for (const MetaStep& s : stepsOfKind(steps, MetaStep::Kind::TextAt)) out.push_back(s.text);
    return out;
  }
  // x of bar i as the axis places it in an area w wide.
  static int32_t barX(int32_t i, int32_t bars, int32_t w) {
    // There are bars - 1 gaps between bars, so bars must be at least 2. With w = 400 and 100 bars
    // a gap is 401 / 99 = 4.05 pixels, and bar 10 lands at 40.5, truncated to 40.
    const float p = float(w + 1) / float(bars - 1);
    return int32_t(float(i) * p);
  }
  // A daily Monday-Friday security from the date on.
  Security* dailyFrom(int month, int day, int year, int records) {
    auto* s = new Security;
    s->symbol = "D";
    s->name = "Daily";
    s->storedPeriod = s->period = MASK_WEEKDAYS;
    Date d{dateValueAtNoon(month, day, year)};
    for (int i = 0; i < records; ++i) {
      append(*s, record(d.value, 10.0f, 11.0f, 9.0f, 10.0f, 100));
      // Steps over weekends, so five records make a week. The starting date is stored as given and
      // should itself be a weekday.
      d.addPeriodUnits(1, MASK_WEEKDAYS);
    }
    return keep(s);
  }
  // Starts on 1 January 1990 and moves one unit of p for each record. The prices are constant
  // because only the dates matter to the axis.
  Security* periodic(PeriodCode p, int records) {
    auto* s = new Security;
    s->symbol = "P";
    s->name = "Periodic";
    s->storedPeriod = s->period = p;
    Date d{dateValueAtNoon(1, 1, 1990)};
    for (int i = 0; i < records; ++i) {
      append(*s, record(d.value, 10.0f, 11.0f, 9.0f, 10.0f, 100));
      d.addPeriodUnits(1, p);
    }
    return keep(s);
  }
  Security* intraday(Kind k) { return keep(build(k)); }
};

TEST(DateAxisYears, TwoDigitYearsCountFromTheCenturyOrFrom2000) {
  struct Case {
    int year, shown;
  } cases[] = {{1999, 99}, {1900, 0}, {2000, 0}, {2005, 5}, {2999, 999}, {3000, 3000}};
  // Years before 2000 lose 1900 and years from 2000 to 2999 lose 2000, so 2999 gives three digits.
  // 3000 comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(twoDigitYear(c.year), c.shown) << c.year;
}

TEST_F(DateAxisTest, DayNumbersAndMonthNamesAppearWhenTheirWidestTextFits) {
  Security* s = daily();
  auto chart = chartOf({s});
  struct Case {
    int width, bars;
    int weekWidth, monthWidth;
  } cases[] = {{400, 100, 20, 76}, {2000, 100, 101, 383}, {100, 100, 5, 19}, {400, 400, 5, 19}};
  // weekWidth and monthWidth are 5 and 19 bars at width / (bars - 1) pixels, truncated. For 400
  // pixels and 100 bars a bar takes 4.04 pixels, which gives 20 and 76.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.bars) + " bars");
    DateAxis* axis = axisOf(*chart, 100, c.bars, c.width);
    ASSERT_NE(axis, nullptr);
    VPort port(axis);
    ASSERT_TRUE(port.open());
    const int32_t height = axis->preferredHeight(port, c.width, 40);
    ASSERT_GT(height, 0);
    int32_t w22 = 0, wSep = 0, wX = 0, h = 0;
    // The widths are measured on the port rather than written as constants, so the expected flags
    // follow the font actually in use.
    port.textSize("22", &w22, &h);
    port.textSize("SEPTEMBER", &wSep, &h);
    port.textSize("X", &wX, &h);
    port.close();
    // Every limit is strict: a text exactly as wide as its space doesn't fit. The flags are
    // independent, so a month wide enough for names has the shorter forms set too.
    EXPECT_EQ(axis->showDayNumbers != 0, w22 < c.weekWidth);
    EXPECT_EQ(axis->showMonthNames != 0, wSep < c.monthWidth);
    EXPECT_EQ(axis->showMonthAbbreviations != 0, 4 * wX < c.monthWidth);
    EXPECT_EQ(axis->showMonthInitials != 0, int(1.3f * float(wX)) < c.monthWidth);
    EXPECT_EQ(height, axis->showDayNumbers ? 2 * axis->labelHeight : axis->labelHeight);
  }
  // At 96 dpi the 400-pixel axis shows both.
  DateAxis* axis = axisOf(*chart, 100, 100, 400);
  const std::vector<std::string> t = texts(drawn(axis, 400, 40));
  EXPECT_TRUE(axis->showDayNumbers);
  EXPECT_TRUE(axis->twoRows);
  ASSERT_FALSE(t.empty());
}

TEST_F(DateAxisTest, DayNumbersStandAtMondaysAndMonthNamesAtMonthStarts) {
  Security* s = daily();
  auto chart = chartOf({s});
  DateAxis* axis = axisOf(*chart, 100, 100, 400);
  ASSERT_NE(axis, nullptr);
  const std::vector<MetaStep> steps = drawn(axis, 400, 40);
  ASSERT_TRUE(axis->showDayNumbers);
  ASSERT_TRUE(axis->showMonthNames || axis->showMonthAbbreviations);
  std::vector<std::string> expected;
  std::vector<int32_t> mondays;
  for (int i = 0; i < 100; ++i) {
    // Bar 0 is compared with record 99, just left of the visible range, so a month that begins on
    // the first visible bar still gets its name.
    const Date d = s->recordDate(100 + i), before = s->recordDate(99 + i);
    // Only Mondays that have a bar count. When a Monday is also the first bar of a month, its
    // number is expected before the month name, because the lists are compared in order.
    if (d.dayOfWeek() == 1) {
      expected.push_back(std::to_string(d.day()));
      mondays.push_back(barX(i, 100, 400));
    }
    if (d.month() != before.month())
      expected.push_back(d.month() == 1          ? std::to_string(d.year())
                         : axis->showMonthNames ? std::string(d.monthName())
                                                : std::string(d.monthName()).substr(0, 3));
  }
  EXPECT_EQ(texts(steps), expected);
  // With day numbers the vertical grid falls on Mondays.
  EXPECT_EQ(axis->verticalGridX(), mondays);
}

TEST_F(DateAxisTest, ADailyChartStartingOnASaturdayDrawsNoLabels) {
  Security* s = daily();
  auto chart = chartOf({s});
  DateAxis* axis = axisOf(*chart, 100, 100, 400);
  ASSERT_NE(axis, nullptr);
  Date saturday = s->recordDate(100);
  while (saturday.dayOfWeek() != 6) saturday.addDays(1);
  // Replaces the range set by axisOf with one whose first date is a Saturday, reached by walking
  // on from record 100.
  axis->setVisibleRange(saturday, 100);
  const std::vector<MetaStep> steps = drawn(axis, 400, 40);
  EXPECT_TRUE(texts(steps).empty());
}

TEST_F(DateAxisTest, WithMonthInitialsJanuaryShowsTheTwoDigitYear) {
  struct Case {
    int year;
    const char* shown;
  } cases[] = {{1999, "0"}, {2004, "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    Security* s = dailyFrom(11, 1, c.year, 240);
    auto chart = chartOf({s});
    // Starting at record 1 makes 2 November the first visible bar. Its predecessor is also in
    // November, so no N is drawn and the first label is December's D.
    DateAxis* axis = axisOf(*chart, 1, 200, 200);
    ASSERT_NE(axis, nullptr);
    const std::vector<std::string> t = texts(drawn(axis, 200, 40));
    ASSERT_TRUE(axis->showMonthInitials);
    ASSERT_FALSE(axis->showMonthAbbreviations);
    // November ... August: June and July give the only J.
    EXPECT_EQ(std::count(t.begin(), t.end(), "J"), 2);
    // The first January falls in the following year: 1999 leads to 2000, shown as 0 without
    // padding, and 2004 leads to 2005, shown as 5.
    EXPECT_EQ(std::count(t.begin(), t.end(), c.shown), 1);
    EXPECT_EQ(t.front(), "D");
  }
}

TEST_F(DateAxisTest, AYearlyChartTreatsEveryBarAsAMonthStart) {
  Security* s = periodic('Y', 30);
  auto chart = chartOf({s});
  ASSERT_EQ(chart->period, 'Y');
  DateAxis* axis = axisOf(*chart, 5, 20, 400);
  ASSERT_NE(axis, nullptr);
  const std::vector<std::string> t = texts(drawn(axis, 400, 40));
  EXPECT_EQ(t.size(), 20u);
  // A monthly chart labels only the months.
  Security* m = periodic('M', 60);
  auto monthly = chartOf({m});
  DateAxis* maxis = axisOf(*monthly, 5, 40, 800);
  const std::vector<std::string> mt = texts(drawn(maxis, 800, 40));
  // Exactly one text for each bar, which leaves no room for day numbers beside the months.
  EXPECT_EQ(mt.size(), 40u);
}

TEST_F(DateAxisTest, IntradayTimeLabelsAreSpacedByTheDateLabelWidthAndGridLinesByATenthOfAnInch) {
  Security* s = intraday(Kind::Minute1);
  auto chart = chartOf({s});
  ASSERT_EQ(chart->period, 'I');
  const int32_t bars = s->recordCount;
  ASSERT_GT(bars, 900);
  DateAxis* axis = axisOf(*chart, 0, bars, 600);
  ASSERT_NE(axis, nullptr);
  const std::vector<MetaStep> steps = drawn(axis, 600, 40);
  EXPECT_TRUE(axis->showTimes && axis->showDates);
  VPort port(axis);
  ASSERT_TRUE(port.open());
  axis->preferredHeight(port, 600, 40);
  const int32_t label = axis->intradayDateLabelWidth(&port);
  port.close();
  const float p = float(601) / float(bars - 1);
  // The step is the smallest whole number of bars wider than one date label. With 901 bars a bar
  // takes 0.668 pixels, so a 30-pixel label gives 44 + 1 = 45 bars, or 30.05 pixels.
  const int32_t S = int32_t(float(label) / p) + 1;
  // The time labels on the top row, every S bars.
  std::vector<int32_t> timeX;
  for (const MetaStep& t : stepsOfKind(steps, MetaStep::Kind::TextAt))
    if (t.text.find(':') != std::string::npos) timeX.push_back(t.points[0].x - 1);
  ASSERT_GT(timeX.size(), 3u);
  // Positions are truncated to whole pixels, so neighbouring gaps can differ from the exact
  // spacing by up to a pixel.
  for (size_t i = 1; i < timeX.size(); ++i) EXPECT_NEAR(timeX[i] - timeX[i - 1], float(S) * p, 1.0f);
  // Minute bars show the end of the bar: the first label is a whole minute.
  const std::vector<int32_t>& grid = axis->verticalGridX();
  ASSERT_GT(grid.size(), 3u);
  for (size_t i = 1; i < grid.size(); ++i) EXPECT_GE(grid[i] - grid[i - 1], 9);  // 10 pixels, truncated
}

TEST_F(DateAxisTest, DayChangesFarApartAreFoundByHalvingAtTheFirstBarOfTheDayOnce) {
  Security* s = intraday(Kind::Minute1);
  auto chart = chartOf({s});
  const int32_t bars = s->recordCount;
  // First bar of each new day, by the records.
  std::vector<int32_t> changes;
  for (int32_t i = 1; i < bars; ++i)
    if (s->recordDate(i).day(23) != s->recordDate(i - 1).day(23)) changes.push_back(i);
  ASSERT_EQ(changes.size(), 2u);  // the holiday has no bars
  struct Case {
    int width;
    bool halving;
  } cases[] = {{300, true}, {3000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    DateAxis* axis = axisOf(*chart, 0, bars, c.width);
    ASSERT_NE(axis, nullptr);
    drawn(axis, c.width, 40);
    VPort port(axis);
    ASSERT_TRUE(port.open());
    axis->preferredHeight(port, c.width, 40);
    const int32_t label = axis->intradayDateLabelWidth(&port);
    port.close();
    const float p = float(c.width + 1) / float(bars - 1);
    // Makes sure each width really lands on its side of the 100-bar step. With 901 bars and a
    // 40-pixel label, 300 pixels give a step of 120 and 3000 pixels give 12.
    EXPECT_EQ(int32_t(float(label) / p) + 1 > 100, c.halving);
    std::vector<int32_t> expected;
    for (int32_t i : changes) expected.push_back(barX(i, bars, c.width));
    // Both searches must find the same bars. Comparing whole lists also fails on a day change
    // reported twice or one bar late.
    EXPECT_EQ(axis->demarcationGridX(), expected);
  }
}

TEST_F(DateAxisTest, CloseDayChangesKeepTheirGridLineButOnlyTheFirstGetsALabel) {
  Security* s = intraday(Kind::Minute1);
  auto chart = chartOf({s});
  const int32_t bars = s->recordCount;
  auto dateLabels = [](const std::vector<MetaStep>& steps) {
    int n = 0;
    // A slash marks a date label, as a colon marks a time label.
    for (const MetaStep& t : stepsOfKind(steps, MetaStep::Kind::TextAt)) n += t.text.find('/') != std::string::npos;
    return n;
  };
  DateAxis* axis = axisOf(*chart, 0, bars, 60);
  ASSERT_NE(axis, nullptr);
  chart->showDemarcationGrid = 1;
  EXPECT_EQ(dateLabels(drawn(axis, 60, 40)), 1);
  EXPECT_EQ(axis->demarcationGridX().size(), 2u);
  chart->showDemarcationGrid = 0;
  // Emptied by hand so that marks left by the first drawing can't be taken for marks of the
  // second.
  axis->boundaryMarks.clear();
  EXPECT_EQ(dateLabels(drawn(axis, 60, 40)), 2);
  EXPECT_TRUE(axis->demarcationGridX().empty());
}

TEST_F(DateAxisTest, UpdateGridPositionsFillsTheListsThatDrawingFills) {
  struct Case {
    Kind kind;
    int32_t first, bars;
    int width;
  } cases[] = {{Kind::Daily, 100, 300, 500}, {Kind::Daily, 10, 60, 800}, {Kind::Minute1, 0, 900, 500},
               {Kind::Minute5, 10, 150, 700}, {Kind::Minute1, 200, 700, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fileOf(c.kind) + std::string(" ") + std::to_string(c.width));
    Security* s = intraday(c.kind);
    auto chart = chartOf({s});
    // Limits the range to the records that exist from first onwards.
    const int32_t bars = std::min(c.bars, s->recordCount - c.first);
    DateAxis* axis = axisOf(*chart, c.first, bars, c.width, 40);
    ASSERT_NE(axis, nullptr);
    recordDrawing(
        [&](VPort& port, VRectangle&) {
          // One pixel less than the axis each way, so a 500-pixel axis is drawn at 499.
          // updateGridPositions has to arrive at this same scale for the lists to match exactly.
          VRectangle area(0, 0, c.width - 1, 39);
          axis->drawAxisLabels(port, area, axis->getFirstDate(), bars, 1.0f);
        },
        c.width, 40);
    const std::vector<int32_t> grid = axis->verticalGridX(), days = axis->demarcationGridX();
    // Three impossible positions replace the drawn ones, so the comparison passes only if
    // updateGridPositions rebuilds both lists instead of appending or leaving them alone.
    axis->gridMarks.assign(3, -5);
    axis->boundaryMarks.assign(3, -5);
    axis->updateGridPositions();
    EXPECT_EQ(axis->verticalGridX(), grid);
    EXPECT_EQ(axis->demarcationGridX(), days);
    EXPECT_FALSE(grid.empty());
  }
}

TEST_F(DateAxisTest, BarsFromTheEndAndTheRecord) {
  Security* s = daily();
  auto chart = chartOf({s});
  DateAxis* axis = axisOf(*chart, 100, 101, 400);
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->barXFromEnd(101, 0), 0);
  // Counting from the end, n stands at (101 - n) * 4: 101 is the first bar at 0 and 51 is at 200.
  // Zero is outside the count and gives 0, not 404.
  EXPECT_EQ(axis->barXFromEnd(101, 101), 0);
  EXPECT_EQ(axis->barXFromEnd(101, 1), 400);  // 100 bars of 4 pixels
  EXPECT_EQ(axis->barXFromEnd(101, 51), 200);
  DateAxis back;
  ASSERT_TRUE(readBack(*axis, back));
  EXPECT_EQ(back.getFirstDate().value, axis->getFirstDate().value);
  EXPECT_EQ(back.getBarsShown(), 101);
}

TEST_F(DateAxisTest, OnScreenAnIntradayAxisShowsTimesOverDates) {
  Security* s = intraday(Kind::Minute5);
  auto chart = chartOf({s});
  chart->showDemarcationGrid = 0;
  const int32_t bars = s->recordCount;
  DateAxis* axis = axisOf(*chart, 0, bars, 560, 40);
  ASSERT_NE(axis, nullptr);
  axis->foregroundColor = RGB(255, 255, 0);
  axis->lineColor = RGB(0, 255, 255);
  axis->setFullRepaint(1);
  axis->invalidate(nullptr, true);
  // The repaint must have finished before the picture is taken and before labelHeight is read.
  windowstest::settle(axis->hwnd());
  const zevtest::Picture pic = zevtest::saveWindowPicture(axis->hwnd(), "date-axis-intraday");
  ASSERT_FALSE(pic.empty()) << pic.error;
  EXPECT_TRUE(zevtest::notBlank(pic));
  const int32_t L = axis->labelHeight;
  ASSERT_GT(L, 0);
  // Times fill the top row and dates the bottom one. The pixel row at L between them belongs to
  // neither rectangle.
  const RECT top{0, 0, 560, L}, bottom{0, L + 1, 560, 40};
  EXPECT_GT(pic.count(RGB(255, 255, 0), &top), 50);
  EXPECT_GT(pic.count(RGB(255, 255, 0), &bottom), 30);
  // The day-change tick at the first bar of the second day.
  for (int32_t i = 1; i < bars; ++i)
    if (s->recordDate(i).day(23) != s->recordDate(i - 1).day(23)) {
      // On screen the drawing width is one less than the window's 560, which makes a gap 560 /
      // (bars - 1).
      const int32_t x = barX(i, bars, 559);
      // One column wide, starting at the row boundary. RECT excludes its bottom edge, so L = 16
      // covers rows 16 to 20.
      const RECT tick{x, L, x + 1, L + L / 4 + 1};
      EXPECT_GT(pic.count(RGB(0, 255, 255), &tick), 0) << x;
      break;
    }
}

}  // namespace
