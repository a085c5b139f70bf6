// Trend lines: construction and anchor order, the computation of every
// style (angles, rise over run, regression, clipping at the last data on
// either scale) and the archive record with its older versions; a study
// record holding a line and a label, whole and cut.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/indicators/analysislib.h"
#include "calendar/dataarray.h"
#include "chart/composite.h"
#include "drawing_kit.h"
#include "platform/vcl/varchiver.h"
#include "studies/drawing/plotlabel.h"
#include "studies/drawing/study_maker.h"

namespace {

using namespace drawtest;

class TrendLineTest : public DrawingTest {};

// A record of an older version, written under the class name TrendLine.
class OldLine : public TrendLine {
 public:
  explicit OldLine(int32_t v) : version(v) {}
  void putTo(VArchiver& a) override {
    a << version;
    Plot::putTo(a);
    a.putObject(&anchorA);
    a.putObject(&anchorB);
    a << double(valueA) << double(intercept) << double(slopePerBar) << double(valueB);
    a << style << lineStyle << double(angle) << double(reserved) << projection;
    // A version 1 record ends with the projection, so the reader has to supply rise, run, bar
    // count and base date by itself.
    if (version < 2) return;
    a << double(rise) << double(run) << barCount;
    a.putObject(&baseDate);
    // Versions 2 and 3 share one layout here and lack just the price field. A number above 4, such
    // as the 7 used below, is written exactly as 4 is.
    if (version >= 4) a << priceField;
  }
  int32_t version;
};

// Goes through putObject, so the bytes form a complete object record that getObject can read, not
// the bare fields of putTo. The checks are EXPECT because a fatal gtest assertion cannot stand in
// a function that returns a value.
std::vector<uint8_t> bytesOf(VObject& o) {
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  EXPECT_TRUE(out.putObject(&o));
  EXPECT_TRUE(out.close());
  return out.takeBytes();
}

TEST_F(TrendLineTest, TwoAnchorsPutTheEarlierFirstAndKeepTheFirstGivenOnEqualDates) {
  open();
  // The dates arrive as bar 9, then bar 3. Each value must travel with its own date: 7 goes to
  // anchor A with bar 3, and 5 to anchor B with bar 9.
  TrendLine later(bar(9), 5.0f, bar(3), 7.0f, 1, 2);
  EXPECT_EQ(later.anchorA.value, bar(3).value);
  EXPECT_EQ(later.valueA, 7.0f);
  EXPECT_EQ(later.valueB, 5.0f);
  TrendLine same(bar(4), 1.0f, bar(4), 2.0f, 1, 2);
  EXPECT_EQ(same.valueA, 1.0f);
  EXPECT_EQ(same.valueB, 2.0f);
  EXPECT_EQ(same.style, 2);  // the study lines' kind word
  EXPECT_EQ(same.color2, 2u);
  // Made from a kind alone, the line has been given no anchors, yet a horizontal one already
  // carries projection 3 before any computation.
  TrendLine tool(TrendLine::Horizontal);
  EXPECT_EQ(tool.placed, 0);
  EXPECT_EQ(tool.projection, 3);
}

// The chart's drawing tools make the real line through the installed maker,
// in the chart's study colours, pattern and transparency; unknown kinds and
// the composite tools get nothing.
TEST_F(TrendLineTest, TheInstalledMakerGivesToolLinesTheChartsStudyLook) {
  open();
  chart::ScopedStudyMaker installed(&drawing::studyMaker());
  chart->setStudyTransparent(0);
  const struct {
    int32_t kind;
    bool made;
  } cases[] = {{TrendLine::FreeForm, true}, {TrendLine::Horizontal, true}, {TrendLine::Vertical, true},
               {TrendLine::Regression, false}, {99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Plot* made = chart::studyMaker()->makeTrendLine(*chart, c.kind);
    auto* line = dynamic_cast<TrendLine*>(made);
    // Checks both outcomes at once: a line for the kinds that are made, null for the others, which
    // then have no fields to compare.
    ASSERT_EQ(line != nullptr, c.made);
    if (!line) continue;
    EXPECT_EQ(line->lineStyle, c.kind);
    EXPECT_EQ(line->placed, 0);
    EXPECT_EQ(line->color, chart->getStudyColor());
    EXPECT_EQ(line->color3, chart->getStudySecondColor());
    EXPECT_EQ(line->linePattern, chart->getLineStyle());
    EXPECT_EQ(line->transparent, 0);
    // This line was never put on the chart, so the test releases it itself.
    line->free();
  }
  EXPECT_EQ(chart::studyMaker()->makeDrawStudy(*chart, 1), nullptr);
  LabelStudy* label = chart::studyMaker()->makeLabel(*chart, "abc", bar(4), 50.0f, nullptr);
  // Has to stop the test on a wrong class, since the next line casts without checking.
  ASSERT_NE(dynamic_cast<PlotLabel*>(label), nullptr);
  EXPECT_EQ(std::string(static_cast<PlotLabel*>(label)->text().gets()), "abc");
  label->free();
}

TEST_F(TrendLineTest, RecalculateGivesEachStyleItsSecondAnchor) {
  open();
  struct Case {
    const char* what;
    TrendLine* line;
    int16_t result;
    int barsToB;  // bars from anchorA to anchorB
    float valueB;
    int32_t projection;
  };
  const Date a = bar(10), late = bar(290);
  // At 45 degrees the value moves one unit a bar, so 100 bars from 10 give 110, and 135 degrees
  // gives 10 - 100 = -90. The level line starts at bar 290 and still ends 30 bars on. A run of
  // 10.7 is cut to 10 whole bars, not rounded to 11, while the full rise applies: 20 + 5 = 25. The
  // time zone line is upright: both anchors share one date and the second value is 100 above the 3
  // given.
  Case cases[] = {
      {"45 degrees", new TrendLine(a, 10.0f, 45.0f, 1, 2), 1, 100, 110.0f, 2},
      {"135 degrees", new TrendLine(a, 10.0f, 135.0f, 1, 2), 1, 100, -90.0f, 1},
      {"0 degrees, not clipped", new TrendLine(late, 10.0f, 0.0f, 1, 2), 1, 30, 10.0f, 2},
      {"rise over run", new TrendLine(a, 20.0f, 5.0f, 10.7f, 1, 2), 1, 10, 25.0f, 0},
      {"time zone", new TrendLine(5, bar(0), 3.0f, 90.0f, 1, 2), 1, 0, 103.0f, 2},
  };
  for (Case& c : cases) {
    put(c.line);
    EXPECT_EQ(c.line->recalculate(nullptr, nullptr), c.result) << c.what;
    // Anchor B goes first in the call, so a B to the right of A gives a positive count.
    EXPECT_EQ(chart->periodsBetween(c.line->anchorB, c.line->anchorA, 0), c.barsToB) << c.what;
    EXPECT_NEAR(c.line->valueB, c.valueB, 0.001f) << c.what;
    EXPECT_EQ(c.line->projection, c.projection) << c.what;
  }
  EXPECT_EQ(cases[4].line->anchorA.value, bar(5).value);  // five bars after its base
  EXPECT_TRUE(cases[0].line->computed());

  auto* horizontal = put(new TrendLine(TrendLine::Horizontal));
  // No recalculate call follows: setting the anchors is enough to give a horizontal line its
  // second end, 30 bars on at the first value. The 0 passed as second value is dropped.
  horizontal->setAnchors(bar(20), 50.0f, bar(20), 0.0f);
  EXPECT_EQ(chart->periodsBetween(horizontal->anchorB, horizontal->anchorA, 0), 30);
  EXPECT_EQ(horizontal->valueB, 50.0f);
  EXPECT_EQ(horizontal->projection, 3);

  auto* vertical = put(new TrendLine(TrendLine::Vertical));
  vertical->setAnchors(bar(20), 50.0f, bar(20), 0.0f);
  EXPECT_EQ(vertical->recalculate(nullptr, nullptr), 1);
  // A vertical line has no second end to clip, so its date alone decides the result: 1 at bar 20,
  // but 0 at 400 weekdays after bar 299.
  Date outside = bar(299);
  outside.addPeriodUnits(400, MASK_WEEKDAYS);
  vertical->setAnchors(outside, 50.0f, outside, 0.0f);
  EXPECT_EQ(vertical->recalculate(nullptr, nullptr), 0);
}

TEST_F(TrendLineTest, ALineIsCutAtTheLastDataKeepingItsSlopeOnEitherScale) {
  open(100);
  Date far = bar(99);
  far.addPeriodUnits(100, MASK_WEEKDAYS);  // 100 bars after the last record
  // Linear: from (bar 49, 10) to 150 bars on at 160: cut after 50 bars at 60.
  auto* line = put(new TrendLine(bar(49), 10.0f, far, 160.0f, 1, 2));
  EXPECT_EQ(line->recalculate(nullptr, nullptr), 1);
  // The cut moves the stored anchor, not just the drawn end, so date and value still describe one
  // point on the line.
  EXPECT_EQ(line->anchorB.value, bar(99).value);
  EXPECT_NEAR(line->valueB, 60.0f, 0.01f);
  // Semi-logarithmic: 10 to 1000 over 150 bars, cut after 50 at 10 * 100^(1/3).
  g->setScaleType(1);
  auto* logLine = put(new TrendLine(bar(49), 10.0f, far, 1000.0f, 1, 2));
  EXPECT_EQ(logLine->recalculate(nullptr, nullptr), 1);
  EXPECT_NEAR(logLine->valueB, 10.0f * std::cbrt(100.0f), 0.01f);
  // An end at or below 1 has no logarithmic slope: the linear one, never NaN.
  struct Ends {
    // The semi-logarithmic scale is still set here. Each cut value is a + (b - a) * 50 / 150: 0 to
    // 150 gives 50, -30 to 120 gives 20, 1 to -2 gives 0, and the level line at 0.5 stays there.
    float a, b, cut;
  } ends[] = {{0.0f, 150.0f, 50.0f}, {-30.0f, 120.0f, 20.0f}, {1.0f, -2.0f, 0.0f}, {0.5f, 0.5f, 0.5f}};
  for (const Ends& e : ends) {
    auto* l = put(new TrendLine(bar(49), e.a, far, e.b, 1, 2));
    EXPECT_EQ(l->recalculate(nullptr, nullptr), 1);
    EXPECT_FALSE(std::isnan(l->valueB)) << e.a;
    EXPECT_NEAR(l->valueB, e.cut, 0.01f) << e.a;
  }
  // A line that starts after the last date is not drawn.
  Date after = bar(99);
  after.addPeriodUnits(3, MASK_WEEKDAYS);
  auto* beyond = put(new TrendLine(after, 10.0f, far, 20.0f, 1, 2));
  EXPECT_EQ(beyond->recalculate(nullptr, nullptr), 0);
  // The line collapses onto its first anchor: B takes A's date and its value 10 instead of the 20
  // given, and the computed flag stays off.
  EXPECT_FALSE(beyond->computed());
  EXPECT_EQ(beyond->anchorB.value, after.value);
  EXPECT_EQ(beyond->valueB, 10.0f);
}

TEST_F(TrendLineTest, ARegressionLineFitsTheRecordsBetweenItsAnchors) {
  std::vector<Bar> bars;
  const float closes[] = {10, 12, 11, 15, 14, 18, 17, 21, 20, 24};
  // The fourth price is the open, left missing in every bar for the 'O' line further down.
  for (float c : closes) bars.push_back({c, c + 1, c - 1, -32080.0f});
  openOver(securityOf(bars), 400, 200, 10);
  auto* fitted = put(new TrendLine(security, bar(0), 0.0f, bar(9), 1, 2, 'C'));
  EXPECT_EQ(fitted->recalculate(nullptr, nullptr), 1);
  DataArray xs, ys;
  xs.expandTo(10), ys.expandTo(10);
  // The x values are record positions counted from 0, so b0 is the fitted value at bar 0 and b0 +
  // 9 * b1 the one at bar 9.
  for (int k = 0; k < 10; ++k) xs.putAt(k, float(k)), ys.putAt(k, closes[k]);
  xs.setCount(10), ys.setCount(10);
  float b0 = 0, b1 = 0;
  ASSERT_TRUE(AnalysisLib::fitLine(&xs, &ys, nullptr, &b0, &b1));
  // A least-squares fit of these closes starts at 9.6 and climbs 121 / 82.5, about 1.467, a bar to
  // 22.8. The ends therefore differ from the first and last closes, 10 and 24.
  EXPECT_FLOAT_EQ(fitted->valueA, b0);
  EXPECT_FLOAT_EQ(fitted->valueB, b0 + 9 * b1);
  EXPECT_TRUE(fitted->tracksSecurityData());
  // Two equal anchors on record 0 take records 0 and 1; two records give
  // the line through their values.
  struct Pair {
    // Equal anchors away from record 0 widen backwards: 6 and 6 become records 5 and 6, with
    // closes 18 and 17. Record 0 has nothing before it and widens forwards, giving 10 and 12.
    int a, b, recordA, recordB;
  } pairs[] = {{0, 0, 0, 1}, {4, 5, 4, 5}, {6, 6, 5, 6}};
  for (const Pair& p : pairs) {
    auto* l = put(new TrendLine(security, bar(p.a), 0.0f, bar(p.b), 1, 2, 'C'));
    EXPECT_EQ(l->recalculate(nullptr, nullptr), 1);
    EXPECT_EQ(l->anchorA.value, bar(p.recordA).value) << p.a;
    EXPECT_EQ(l->anchorB.value, bar(p.recordB).value) << p.a;
    EXPECT_EQ(l->valueA, closes[p.recordA]) << p.a;
    EXPECT_EQ(l->valueB, closes[p.recordB]) << p.a;
  }
  // The opens are all missing: one warning a computation, nothing drawn.
  answer = IDOK;
  auto* opens = put(new TrendLine(security, bar(2), 0.0f, bar(7), 1, 2, 'O'));
  // Clears what earlier computations may have left, so that the counts below belong to this line
  // alone.
  boxes.clear(), captions.clear();
  EXPECT_EQ(opens->recalculate(nullptr, nullptr), 0);
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], "Warning !");
  EXPECT_EQ(boxes[0], "Specified security field not available!");
  EXPECT_EQ(opens->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(captions.size(), 2u);
  // Without a security there is nothing to fit.
  auto* none = put(new TrendLine(nullptr, bar(2), 0.0f, bar(7), 1, 2, 'C'));
  EXPECT_EQ(none->recalculate(nullptr, nullptr), 0);
}

TEST_F(TrendLineTest, AVersionFourRecordRoundTripsAndComesBackUncomputed) {
  open();
  TrendLine line(bar(3), 12.5f, bar(40), 30.25f, RGB(1, 2, 3), RGB(4, 5, 6));
  line.lineStyle = TrendLine::RiseRun;
  // The values all differ from one another, so two fields swapped between writing and reading
  // would show. The negative slope and bar count check that signs survive.
  line.angle = 33.0f, line.intercept = 1.5f, line.slopePerBar = -0.25f, line.rise = 4.0f, line.run = 9.0f;
  line.barCount = -7, line.baseDate = bar(1), line.priceField = 'H', line.projection = 2;
  // Set by hand to show that the flag does not survive the archive: a line read back must be
  // computed again before it counts as computed.
  line.flags = TrendLine::kComputed;
  TrendLine back;
  ASSERT_TRUE(readBack(line, back));
  EXPECT_EQ(back.anchorA.value, bar(3).value);
  EXPECT_EQ(back.anchorB.value, bar(40).value);
  EXPECT_EQ(back.valueA, 12.5f);
  EXPECT_EQ(back.valueB, 30.25f);
  EXPECT_EQ(back.lineStyle, TrendLine::RiseRun);
  EXPECT_EQ(back.angle, 33.0f);
  EXPECT_EQ(back.intercept, 1.5f);
  EXPECT_EQ(back.slopePerBar, -0.25f);
  EXPECT_EQ(back.rise, 4.0f);
  EXPECT_EQ(back.run, 9.0f);
  EXPECT_EQ(back.barCount, -7);
  EXPECT_EQ(back.baseDate.value, bar(1).value);
  EXPECT_EQ(back.priceField, 'H');
  EXPECT_EQ(back.projection, 2);
  EXPECT_EQ(back.style, 2);
  EXPECT_EQ(back.color, RGB(1, 2, 3));
  EXPECT_FALSE(back.computed());
}

TEST_F(TrendLineTest, OlderVersionsReadWithTheirDefaults) {
  open();
  struct Case {
    int32_t version;
    float rise, run;
    int32_t barCount;
    char field;
  } cases[] = {{1, 0.0f, 0.0f, 0, 'C'}, {2, 4.0f, 9.0f, 6, 'C'}, {3, 4.0f, 9.0f, 6, 'C'}, {4, 4.0f, 9.0f, 6, 'L'},
               {7, 4.0f, 9.0f, 6, 'L'}};
  for (const Case& c : cases) {
    OldLine old(c.version);
    old.anchorA = bar(2), old.anchorB = bar(9), old.baseDate = bar(1);
    old.rise = 4.0f, old.run = 9.0f, old.barCount = 6, old.priceField = 'L';
    TrendLine back;
    // Values found in no record and no default, so a 0 or 'C' afterwards must have been put there
    // by the read and cannot be a leftover.
    back.rise = back.run = 99.0f, back.barCount = 99, back.priceField = 'X';
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(bytesOf(old)));
    // Returning the same pointer shows that the record was read into the given line, not into a
    // new object.
    ASSERT_EQ(in.getObject(&back), &back) << c.version;
    EXPECT_FALSE(in.failed()) << c.version;
    EXPECT_EQ(back.rise, c.rise) << c.version;
    EXPECT_EQ(back.run, c.run) << c.version;
    EXPECT_EQ(back.barCount, c.barCount) << c.version;
    EXPECT_EQ(back.priceField, c.field) << c.version;
    EXPECT_EQ(back.anchorA.value, bar(2).value) << c.version;
  }
  // A time-zone line takes its base date as its first anchor.
  OldLine zone(4);
  zone.lineStyle = TrendLine::TimeZone;
  // The two dates differ on purpose: bar 8 is what the record holds as anchor A, and bar 1 has to
  // replace it. The lines above also had a base date but kept their own anchor.
  zone.anchorA = bar(8), zone.baseDate = bar(1);
  TrendLine back;
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytesOf(zone)));
  ASSERT_EQ(in.getObject(&back), &back);
  EXPECT_EQ(back.anchorA.value, bar(1).value);
}

TEST_F(TrendLineTest, ATruncatedRecordFailsTheRead) {
  open();
  TrendLine line(bar(3), 12.5f, bar(40), 30.25f, 1, 2);
  std::vector<uint8_t> bytes = bytesOf(line);
  // One byte short, cut in half, and cut near the start: even the smallest loss at the very end
  // has to be noticed.
  for (size_t keep : {bytes.size() - 1, bytes.size() / 2, size_t(20)}) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(keep));
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(cut));
    TrendLine back;
    // The result is ignored because the line may be partly filled by then; the archive's error
    // state is what tells a caller to discard it.
    in.getObject(&back);
    EXPECT_TRUE(in.failed()) << keep;
  }
}

}  // namespace


namespace {

using namespace drawtest;

class StudyRecordTest : public DrawingTest {};

// A plot holding a line and a label, as a chart file holds its studies:
// read whole it gives them back by class; cut anywhere the read fails.
TEST_F(StudyRecordTest, AStudyHoldingALineAndALabelFailsCleanlyWhenItsRecordIsCut) {
  open();
  CompositePlot holder;
  holder.addPlot(new TrendLine(bar(3), 12.5f, bar(40), 30.25f, 1, 2));
  VString words("Note");
  holder.addPlot(new PlotLabel(&words, bar(5), 20.0f, nullptr, 3, 4));
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  ASSERT_TRUE(out.putObject(&holder));
  ASSERT_TRUE(out.close());
  const std::vector<uint8_t> bytes = out.takeBytes();
  {
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(bytes));
    CompositePlot back;
    ASSERT_EQ(in.getObject(&back), &back);
    EXPECT_FALSE(in.failed());
    // Fatal, because the two members are fetched by position right after.
    ASSERT_EQ(back.memberCount(), 2u);
    auto* line = dynamic_cast<TrendLine*>(back.memberAt(0));
    auto* label = dynamic_cast<PlotLabel*>(back.memberAt(1));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(line->valueB, 30.25f);
    EXPECT_EQ(std::string(label->text().gets()), "Note");
  }
  int cuts = 0;
  // Steps of 5 bytes let the cuts fall at varying places within fields and between them. The bound
  // leaves at least two bytes missing at the last cut.
  for (size_t keep = 16; keep + 1 < bytes.size(); keep += 5) {
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(keep))));
    CompositePlot back;
    in.getObject(&back);
    EXPECT_TRUE(in.failed()) << keep;
    ++cuts;
  }
  // Guards against a loop that hardly ran: 21 cuts need a record of at least 118 bytes.
  EXPECT_GT(cuts, 20);
}

}  // namespace
