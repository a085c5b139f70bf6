// The plot base: its defaults, its date span, the records in view, change
// detection, the projection lock, the highlight codes and its archive
// record in every version.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"
#include "chart/plot_kit.h"
#include "chart/plotframe.h"
#include "platform/vcl/varchiver.h"

namespace charttest {
// Exercises Plot through direct calls, and BarColumns and PlotFrame by comparing a fast path with
// a plain one that must give the same result. TestPlot, registered here with Plot as its base,
// stands in where drawings are counted or an object goes through an archive. Most tests walk a
// table of cases; in the colour, highlight and first-value-line tests the rows or passes act on
// one object in turn, so their order is part of the test. For the archive tests, written() makes
// records with the current code, while oldRecord() lays down the items of a chosen version by
// hand.
VCL_REGISTER(TestPlot, Plot);
}

namespace {

using namespace charttest;

using PlotTest = PaneTest;

// Reads the kinds by count and index, so that comparing the result checks their order as well as
// their presence.
std::vector<int32_t> kindsOf(const Plot& p) {
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < p.alertKindCount(); ++i) v.push_back(p.alertKindAt(i));
  return v;
}

// The numbers here also serve other tests: the older-record test expects alert kinds 1 and 2 again
// where a record carries none.
TEST_F(PlotTest, ANewPlotHasTheDefaults) {
  Plot p;
  EXPECT_EQ(p.color, 0xFFFFFFu);
  EXPECT_EQ(p.color2, 0xFFFFFFu);
  EXPECT_EQ(p.color3, 0xFFFFFFu);
  EXPECT_EQ(p.color4, 0x00FFFFu);
  EXPECT_EQ(p.style, 1);
  EXPECT_EQ(p.linePattern, 0);
  EXPECT_EQ(p.lineWidth, 1);
  EXPECT_EQ(p.getScaleMode(), 1);
  EXPECT_EQ(p.isTransparent(), 1);
  EXPECT_EQ(p.plotId, -1);
  EXPECT_EQ(p.period, 'D');
  EXPECT_EQ(kindsOf(p), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(p.lastSignalIndex, -1000);
  EXPECT_EQ(p.changedFrom.value, 0u);
  EXPECT_EQ(p.isSelected(), 0);
  // The colour constructor: colour and second colour take the colour.
  VStream title("Close");
  // The arguments are, in order, security, colour, line pattern, line width, third colour, title
  // and scale mode. The fourth colour is not among them and keeps its default.
  Plot q(nullptr, 0x0000FF, 2, 3, 0x00FF00, &title, 0);
  EXPECT_EQ(q.color, 0x0000FFu);
  EXPECT_EQ(q.color2, 0x0000FFu);
  EXPECT_EQ(q.color3, 0x00FF00u);
  EXPECT_EQ(q.color4, 0x00FFFFu);
  EXPECT_EQ(q.pen.pattern(), 2);
  EXPECT_EQ(q.pen.width(), 3);
  EXPECT_EQ(q.getScaleMode(), 0);
  EXPECT_STREQ(q.getTitle(1).gets(), "Close");
}

// The plot takes its period and dates from the security. The first record is in January 2010, so
// 120 months fill ten whole years and end in December 2019.
TEST_F(PlotTest, AMonthlyPlotStartsOnTheFirstOfItsMonth) {
  Security* monthly = keep(build(Kind::Monthly));
  Plot p(monthly, 0, 0, 1, 0, nullptr, 1);
  EXPECT_EQ(p.recordCount, monthly->recordCount);
  EXPECT_EQ(p.period, 'M');
  EXPECT_EQ(p.startDate.day(), 1);
  EXPECT_EQ(p.startDate.month(), 1);
  EXPECT_EQ(p.startDate.year(), 2010);
  // 120 months: the last is December 2019.
  EXPECT_EQ(p.endDate.month(), 12);
  EXPECT_EQ(p.endDate.year(), 2019);
  // Without a security: no records, daily.
  Plot none(nullptr, 0, 0, 1, 0, nullptr, 1);
  EXPECT_EQ(none.recordCount, 0);
  EXPECT_EQ(none.period, 'D');
}

// The last index is the smaller of first + bars - lead - 1 and the plot's record count - 1. The
// lead is the number of empty bars before the first record.
TEST_F(PlotTest, TheVisibleRangeEndsAtTheViewsRightEdge) {
  Security* s = daily();
  Plot whole(s, 0, 0, 1, 0, nullptr, 1);
  Plot shortPlot(s, 0, 0, 1, 0, nullptr, 1);
  // Only the plot's own count is cut, the security keeps its records. The limit of 9 below
  // therefore has to come from the plot.
  shortPlot.recordCount = 10;
  // Dates are moved by the security's periods, so the offsets 5, 3 and 7 count bars and not
  // calendar days.
  Date before5 = whole.startDate;
  s->subPeriods(before5, 5);
  Date after = s->recordDate(s->recordCount - 1);
  s->addPeriods(after, 3);
  Date at7 = whole.startDate;
  s->addPeriods(at7, 7);
  struct Case {
    Plot* plot;
    Date first;
    int32_t bars;
    bool inView;
    int32_t firstIndex, lastIndex;
    // Traced: 5 bars of lead in a view of 20 leave records 0 to 14; with 40 bars the sum gives 34,
    // which the 10 records cut to 9. From record 7, 20 bars reach 7 + 20 - 1 = 26. A view starting
    // after the last record, or one of no bars, is out of view.
    float lead;
  } cases[] = {
      // The first record sits 5 bars into a view of 20: 15 records show.
      {&whole, before5, 20, true, 0, 14, 5.0f},
      // ... and never past the last record.
      {&shortPlot, before5, 40, true, 0, 9, 5.0f},
      {&whole, at7, 20, true, 7, 26, 0.0f},
      {&whole, after, 20, false, 0, 0, 0.0f},
      {&whole, at7, 0, false, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    // Start values that no case in view expects, so an output left unwritten fails the comparison.
    int32_t first = -99, last = -99;
    float lead = -1.0f;
    EXPECT_EQ(c.plot->getVisibleRange(&c.first, c.bars, &first, &last, &lead), c.inView) << c.bars;
    // Out of view only the return value counts; the outputs are not looked at.
    if (!c.inView) continue;
    EXPECT_EQ(first, c.firstIndex);
    EXPECT_EQ(last, c.lastIndex);
    EXPECT_EQ(lead, c.lead);
  }
}

// The column walk gives the columns stepping with nextColumn gives, each
// at its first record's x, for few and many records a column, scrolled,
// led in, and for positions too large for the walk by rounding.
TEST(BarColumnsTest, TheColumnWalkMatchesSteppingColumnByColumn) {
  // Sizes are in pixels, and begin to end is a half-open span of records. A lead shortens the
  // span: 7000 bars led in by 12 leave 6988 records.
  struct Case {
    int32_t width, bars, left, originX, wholeBars;
    float lead;
    int32_t begin, end;
  };
  const Case cases[] = {
      {999, 2500, 0, 0, 0, 0.0f, 0, 2500},      {999, 100000, 0, 0, 0, 0.0f, 0, 100000},
      {999, 2001, 0, 0, 0, 0.0f, 0, 2001},      {999, 1500, 10, 0, 0, 0.0f, 0, 1500},
      {999, 300, 5, 0, 0, 0.0f, 0, 300},        {640, 1283, 3, -7, 4, 2.5f, 0, 1279},
      {640, 5000, 3, 17, 120, 0.0f, 100, 4000}, {1, 50, 0, 0, 0, 0.0f, 0, 50},
      {800, 3, 0, 0, 0, 0.0f, 0, 3},            {800, 7000, -40, -3, 0, 12.0f, 0, 6988},
      {200000, 300000, 0, 0, 0, 0.0f, 0, 300000}, {999, 2500, 0, 0, 0, 0.0f, 2499, 2500},
  };
  for (const Case& c : cases) {
    BarColumns columns;
    // Pixels per bar, which needs at least two bars. 999 px and 2500 bars give 1000 / 2499, about
    // 0.4, so two or three records share a column; 999 px and 300 bars give about 3.3, so each
    // record has its own. 2001 bars give exactly 0.5, where rounding falls on halves.
    columns.step = float(c.width + 1) / float(c.bars - 1);
    columns.left = c.left;
    columns.originX = c.originX;
    columns.wholeBars = c.wholeBars;
    columns.lead = c.lead;
    std::vector<std::array<int32_t, 3>> stepped, walked;
    // The loop has no step of its own: nextColumn must return more than k, or it would not end.
    for (int32_t k = c.begin; k < c.end;) {
      const int32_t next = columns.nextColumn(k, c.end);
      stepped.push_back({k, next, columns.x(k)});
      k = next;
    }
    columns.forEachColumn(c.begin, c.end, [&](int32_t k, int32_t next, int32_t x) {
      walked.push_back({k, next, x});
      // Every record of the column must share its x, not just the first. A failing ASSERT leaves
      // only this callback, and the walk goes on with the next column.
      for (int32_t j = k; j < next; ++j) ASSERT_EQ(columns.x(j), x) << j;
    });
    EXPECT_EQ(walked, stepped) << c.width << " px, " << c.bars << " bars";
  }
}

// The line through each column's first value that is not a sentinel: the
// same points as the column walk with the frame's y, in the room the x
// span gives, for a view drawn first, again (its columns kept) and moved
// sideways, with
// sentinels first in single columns and over whole runs, on a linear and
// a semi-log scale.
TEST(BarColumnsTest, TheFirstValueLineTakesEachColumnsFirstValue) {
  struct Case {
    int32_t width, bars, left, originX, wholeBars;
    float lead;
    int32_t begin, end;
    bool semiLog;
  };
  const Case cases[] = {
      {999, 2500, 0, 0, 0, 0.0f, 0, 2500, false},        {999, 100000, 0, 0, 0, 0.0f, 0, 100000, false},
      {999, 100000, 0, 0, 0, 0.0f, 0, 100000, true},     {999, 1500, 10, 0, 0, 0.0f, 0, 1500, false},
      {640, 1283, 3, -7, 4, 2.5f, 0, 1279, false},       {640, 5000, 3, 17, 120, 0.0f, 100, 4000, false},
      {800, 7000, -40, -3, 0, 12.0f, 0, 6988, false},    {999, 300, 5, 0, 0, 0.0f, 0, 300, false},
      {200000, 300000, 0, 0, 0, 0.0f, 0, 300000, false}, {999, 2500, 0, 0, 0, 0.0f, 2499, 2500, false},
      {999, 2500, 0, 0, 0, 0.0f, 7, 2493, false},
  };
  for (const Case& c : cases) {
    PlotFrame f;
    // The same spacing as in the column walk test. At 100000 bars about 100 records fall on one
    // pixel, at 300 bars each has its own column.
    f.columns.step = float(c.width + 1) / float(c.bars - 1);
    f.columns.left = c.left;
    f.columns.originX = c.originX;
    f.columns.wholeBars = c.wholeBars;
    f.columns.lead = c.lead;
    // Set before low and pxPerValue, as both are worked out through plotted(), which must use the
    // same scale as the drawing.
    f.semiLog = c.semiLog;
    f.bottom = 300;
    f.shift = 2.0f;
    f.low = f.plotted(40.0f);
    // Fits 40 to 110 into the 300 pixels. The values below stay inside: the sine gives 40 to 100
    // and the last term adds at most 4 * 0.37 = 1.48.
    f.pxPerValue = 300.0f / (f.plotted(110.0f) - f.low);
    std::vector<float> values(size_t(c.end));
    for (int32_t i = 0; i < c.end; ++i) {
      values[size_t(i)] = 70.0f + 30.0f * std::sin(float(i) * 0.013f) + float(i % 5) * 0.37f;
      // Single gaps at 3, 10, 17 and so on, and a run of 60. With 2500 bars the run covers over
      // twenty whole columns, which must give no point at all.
      if (i % 7 == 3 || (i >= 100 && i < 160)) values[size_t(i)] = NO_RESULT_VALUE_FLOAT;
      // The second sentinel is written last and wins where both rules meet, as at record 38. Both
      // kinds must be skipped alike.
      if (i % 11 == 5 || (i >= 900 && i < 903)) values[size_t(i)] = MISSING_VALUE_FLOAT;
    }
    // The plain reference: it looks through each column from its first record and always reads
    // values, also in the pass that hands over the longer series.
    auto expectedOf = [&](const PlotFrame& frame) {
      std::vector<std::array<int32_t, 2>> points;
      frame.columns.forEachColumn(c.begin, c.end, [&](int32_t k, int32_t next, int32_t x) {
        for (int32_t i = k; i < next; ++i)
          if (!isSentinel(values[size_t(i)])) {
            points.push_back({x, frame.y(values[size_t(i)])});
            // Ends the callback for this column only. A column of nothing but sentinels falls
            // through without adding a point.
            return;
          }
      });
      return points;
    };
    // Drawn, drawn again, of a series whose first record lies before the
    // view, moved sideways (the kept columns move with it without a lead),
    // and moved where x is no longer exact in float (found anew).
    std::vector<float> longer(5, 1.0f);
    longer.insert(longer.end(), values.begin(), values.end());
    // All passes use the same frame, so columns kept from one pass are there for the next. The
    // moves add up: pass 4 still has the shift of pass 3.
    for (int pass = 0; pass < 5; ++pass) {
      if (pass == 3) f.columns.left += 3, f.columns.originX -= 5;
      // From 2 to the power 24 on, a float no longer holds every whole number, so x can round
      // differently from column to column and a plain shift of kept columns would be wrong.
      if (pass == 4) f.columns.originX += 1 << 24;
      const std::vector<std::array<int32_t, 2>> expected = expectedOf(f);
      // At most one point for each pixel from the first record's x to the last one's. This is the
      // space a caller has to provide.
      const size_t room = size_t(f.x(c.end - 1) - f.x(c.begin) + 1);
      // Four points beyond the room are filled with -7 as a guard, checked after the call.
      std::vector<POINT> out(room + 4, POINT{-7, -7});
      // Index of record 0 within the series handed over: 5 for the longer one, so that record k is
      // read at k + 5.
      f.first = pass == 2 ? 5 : 0;
      const int32_t n = f.firstValueLine(pass == 2 ? longer.data() : values.data(), c.begin, c.end, out.data());
      ASSERT_LE(size_t(n), room);
      std::vector<std::array<int32_t, 2>> got;
      for (int32_t i = 0; i < n; ++i) got.push_back({out[size_t(i)].x, out[size_t(i)].y});
      EXPECT_EQ(got, expected) << c.width << " px, " << c.bars << " bars, pass " << pass;
      for (size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i].x, -7) << "written past the room";
    }
  }
}

// The span runs from record 5 to 20, and the series agree except where a case changes them.
TEST_F(PlotTest, ChangesAreFoundFromTheFirstDifferenceOrBeforeAnOldGap) {
  Security* s = daily();
  Plot p(s, 0, 0, 1, 0, nullptr, 1);
  // Builds 30 values, 10 to 39, then applies the changes. Starting at the plot's first date makes
  // index i the same as record i.
  auto series = [&](std::vector<std::pair<int, float>> changes) {
    auto* a = new DataArray;
    for (int i = 0; i < 30; ++i) a->putAt(i, 10.0f + float(i));
    for (auto [i, v] : changes) a->putAt(i, v);
    a->setStartDate(p.startDate);
    return std::unique_ptr<DataArray>(a);
  };
  const Date from = s->recordDate(5), to = s->recordDate(20);
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> oldChanges, newChanges;
    // In the third case the difference at 5 has an old gap just before it at 4, so the change is
    // dated back past the gap to 3, even though that lies before the span. The difference at 8 has
    // no gap beside it and stays at 8.
    int expected;  // record index of changedFrom, -1 for no date
  } cases[] = {
      {"equal series", {}, {}, -1},
      {"a difference at 8", {}, {{8, 99.0f}}, 8},
      {"a difference next to an old gap", {{4, MISSING_VALUE_FLOAT}}, {{5, 99.0f}}, 3},
      {"after the span", {}, {{25, 99.0f}}, -1},
  };
  for (const Case& c : cases) {
    auto old = series(c.oldChanges), now = series(c.newChanges);
    // One plot serves all cases. The last one follows a case that left a date, so expecting none
    // shows that each call clears the earlier result.
    p.findFirstChange(now.get(), old.get(), &from, &to, 0);
    if (c.expected < 0) EXPECT_EQ(p.changedFrom.value, 0u) << c.what;
    else EXPECT_EQ(p.changedFrom.value, s->recordDate(c.expected).value) << c.what;
  }
  // Either series missing: the span's start only.
  auto one = series({});
  // With nothing to compare against, the whole span counts as changed and the date is record 5,
  // the start.
  p.findFirstChange(one.get(), nullptr, &from, &to, 0);
  EXPECT_EQ(p.changedFrom.value, from.value);
}

TEST_F(PlotTest, ALockedProjectionStays) {
  Plot p;
  EXPECT_EQ(p.setProjection(2, 0), 0);
  EXPECT_EQ(p.setProjectionLock(1), 0);
  // setProjection returns the projection held before the call. It gives 2 both here, where the
  // lock refuses the change, and below, where 3 is taken, so only getProjection tells the two
  // apart.
  EXPECT_EQ(p.setProjection(3, 0), 2);
  EXPECT_EQ(p.getProjection(), 2);
  p.setProjectionLock(0);
  EXPECT_EQ(p.setProjection(3, 0), 2);
  EXPECT_EQ(p.getProjection(), 3);
}

// The steps run on one plot in turn: each restoring step undoes the one before it.
TEST_F(PlotTest, GreyAndBlackAndWhiteColoursComeBackAsTheyWere) {
  Plot p(nullptr, 0x0000FF, 0, 1, 0x00FF00, nullptr, 1);
  // Changed after construction, so the restored values must be those held just before greying, not
  // those the constructor set.
  p.color2 = 0x112233;
  p.color4 = 0x445566;
  struct Step {
    void (*apply)(Plot&);
    COLORREF color, color2, color3, color4;
  } steps[] = {
      {[](Plot& q) { EXPECT_EQ(q.setGreyed(1), 0); }, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F},
      {[](Plot& q) { EXPECT_EQ(q.setGreyed(0), -1); }, 0x0000FF, 0x112233, 0x00FF00, 0x445566},
      {[](Plot& q) { q.setMonochrome(1); }, 0x000000, 0x000000, 0xFFFFFF, 0x7F7F7F},
      {[](Plot& q) { q.setMonochrome(0); }, 0x0000FF, 0x112233, 0x00FF00, 0x445566},
  };
  for (const Step& s : steps) {
    s.apply(p);
    EXPECT_EQ(p.color, s.color);
    EXPECT_EQ(p.color2, s.color2);
    EXPECT_EQ(p.color3, s.color3);
    EXPECT_EQ(p.color4, s.color4);
    // The pen has to follow the first colour at every step, or lines would be drawn in the old
    // one.
    EXPECT_EQ(p.pen.color(), s.color);
  }
}

TEST_F(PlotTest, HighlightCodesThatFindNothingToChangeDrawNothing) {
  auto chart = chartOf({});
  auto* plot = new TestPlot(1.0f, 2.0f);
  paneOf(*chart, plot);
  // Putting the plot in a pane and sizing the window may already have drawn it, so counting starts
  // here.
  plot->r.draws = plot->r.marks = 0;
  // The counts run on from step to step. Code 2 shows the marks and 3 takes them away by drawing
  // them once more, hence 1 and then 2; codes 4 and 5 do the same with the plot itself. Code 0
  // draws in any case, bringing the draws to 3.
  struct Step {
    int code;
    int draws, marks;  // the counts after the step
    int16_t marksShown, xorShown;
  } steps[] = {
      {3, 0, 0, 0, 0},  // no marks to remove
      {2, 0, 1, 1, 0}, {2, 0, 1, 1, 0},  // shown once
      {3, 0, 2, 0, 0},
      {4, 1, 2, 0, 1}, {4, 1, 2, 0, 1},  // already shown
      {5, 2, 2, 0, 0},
      {0, 3, 2, 0, 0},
  };
  for (const Step& s : steps) {
    plot->highlight(s.code);
    EXPECT_EQ(plot->r.draws, s.draws) << s.code;
    EXPECT_EQ(plot->r.marks, s.marks) << s.code;
    EXPECT_EQ(plot->marksShown, s.marksShown) << s.code;
    EXPECT_EQ(plot->xorShown, s.xorShown) << s.code;
  }
  // Without a graph window nothing happens.
  TestPlot loose(1.0f, 2.0f);
  // Code 0 draws without conditions in a pane, so it is the stricter check that a plot outside one
  // stays quiet.
  loose.highlight(0);
  loose.highlight(2);
  EXPECT_EQ(loose.r.draws + loose.r.marks, 0);
}

// ----- The record -------------------------------------------------------------------------------

std::vector<uint8_t> written(VObject& o) {
  VArchiver a;
  EXPECT_TRUE(a.openMemoryWrite());
  EXPECT_TRUE(a.putObject(&o));
  // The archive is closed before its bytes are taken, the same order as in readBack.
  EXPECT_TRUE(a.close());
  return a.takeBytes();
}

// The values set differ from those of a new plot, so a field missing from the record shows up as
// its default.
TEST_F(PlotTest, TheVersion4RecordRoundTrips) {
  TestPlot p(1.0f, 2.0f, 0);
  p.name = "RSI";
  p.style = 3;
  p.linePattern = 2;
  p.lineWidth = 4;
  p.color = 0x112233;
  p.color2 = 0x445566;
  p.color3 = 0x778899;
  p.color4 = 0xAABBCC;
  p.projection = 2;
  p.projectionLocked = 1;
  p.plotId = 7;
  p.percent = 0.25f;
  p.displacement = 3;
  p.transparent = 0;
  p.setDrawRange(4, 10, 6);
  // Turning 1 off and 5 on makes the default kinds 1 and 2 into 2 and 5.
  p.setAlertKind(1, false);
  p.setAlertKind(5, true);
  VFont f("Arial", 12);
  p.setFont(&f);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(written(p)));
  TestPlot back;
  ASSERT_EQ(in.getObject(&back), &back) << in.errorMessage();
  EXPECT_STREQ(back.name.gets(), "RSI");
  EXPECT_EQ(back.style, 3);
  EXPECT_EQ(back.linePattern, 2);
  EXPECT_EQ(back.lineWidth, 4);
  // Only the lineWidth field was set on the plot written, not its pen. A pen 4 wide here means
  // that reading sets the pen up from the line width.
  EXPECT_EQ(back.pen.width(), 4);
  EXPECT_EQ(back.color, 0x112233u);
  EXPECT_EQ(back.color2, 0x445566u);
  EXPECT_EQ(back.color3, 0x778899u);
  EXPECT_EQ(back.color4, 0xAABBCCu);
  EXPECT_EQ(back.getScaleMode(), 0);
  EXPECT_EQ(back.projection, 2);
  EXPECT_EQ(back.projectionLocked, 1);
  EXPECT_EQ(back.plotId, 7);
  EXPECT_EQ(back.percent, 0.25f);
  EXPECT_EQ(back.displacement, 3);
  EXPECT_EQ(back.transparent, 0);
  EXPECT_EQ(back.drawRange[1], 9);
  EXPECT_EQ(kindsOf(back), (std::vector<int32_t>{2, 5}));
  ASSERT_NE(back.getFont(), nullptr);
  EXPECT_EQ(back.getFont()->face(), "Arial");
  // Without a security the record carries -1.
  EXPECT_EQ(back.securityIndex, -1);
}

// A record of an older version, written item by item.
std::vector<uint8_t> oldRecord(int32_t version, COLORREF color) {
  VArchiver a;
  EXPECT_TRUE(a.openMemoryWrite());
  // The version comes first, as it decides which of the later items the reader may expect.
  a << version << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(1) << int32_t(0) << int32_t(1);
  VStream title("old");
  a.putObject(&title);
  a.putObject(nullptr);
  a << int32_t(0) << int32_t(0) << int32_t(0);
  // All eight colours are the same, so this record cannot show whether they are read in the right
  // order.
  for (int i = 0; i < 8; ++i) a << uint32_t(color);
  a << int32_t(1) << int32_t(0);
  Date d(DateValue(0));
  a.putObject(&d);
  a.putObject(&d);
  // The last two are the security index, 2, and the plot id, 9, which the test reads back.
  a << int32_t(0) << int32_t(1) << int32_t(2) << int32_t(9);
  // The alert kinds came with version 4 but stand before the percent and displacement of version
  // 2. Items must be written in the order they are read, not in the order of the versions.
  if (version >= 4) {
    VContainer kinds(sizeof(int32_t), 1);
    kinds.put<int32_t>(0, 3);
    a << int32_t(1);
    kinds.putTo(a);
  }
  // The literal makes this item a double, though the plot holds percent as a float; 0.5 is exact
  // in both.
  if (version >= 2) a << 0.5 << int32_t(4);
  EXPECT_TRUE(a.close());
  return a.takeBytes();
}

TEST_F(PlotTest, OlderRecordsKeepTheDefaultsTheyLack) {
  struct Case {
    int32_t version;
    float percent;
    int32_t displacement;
    std::vector<int32_t> kinds;
  } cases[] = {{1, 0.0f, 0, {1, 2}}, {2, 0.5f, 4, {1, 2}}, {3, 0.5f, 4, {1, 2}}, {4, 0.5f, 4, {3}}};
  for (const Case& c : cases) {
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(oldRecord(c.version, 0xFF123456)));
    Plot p;
    // Read with getFrom and not getObject, because oldRecord writes the bare items with no object
    // around them.
    p.getFrom(in);
    EXPECT_FALSE(in.failed()) << c.version << in.errorMessage();
    EXPECT_EQ(p.percent, c.percent) << c.version;
    EXPECT_EQ(p.displacement, c.displacement) << c.version;
    EXPECT_EQ(kindsOf(p), c.kinds) << c.version;
    EXPECT_EQ(p.color, 0x123456u) << c.version;  // masked to 24 bits
    EXPECT_EQ(p.securityIndex, 2) << c.version;
    EXPECT_EQ(p.plotId, 9) << c.version;
  }
}

TEST_F(PlotTest, APlotInAChartWritesItsSecuritysIndex) {
  Security* a = daily();
  Security* b = keep(build(Kind::Weekly));
  // The order of this list decides the index: the weekly security is second, so the record must
  // carry 1, counted from 0.
  auto chart = chartOf({a, b});
  auto* plot = new TestPlot(1.0f, 2.0f);
  plot->security = b;
  paneOf(*chart, plot);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(written(*plot)));
  // The plot read back belongs to no chart, so the test looks at the stored index and not at a
  // security.
  TestPlot back;
  in.getObject(&back);
  EXPECT_EQ(back.securityIndex, 1);
}

}  // namespace
