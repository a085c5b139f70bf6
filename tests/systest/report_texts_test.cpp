// The system test's report texts on the known series: the summary's lines
// in order with their values, the best/worst block, the margin line, the
// trade list's "OUT" lines, a test without trades, points only and the
// stops summary; then the paging of texts on a recording port (lines per
// page, long lines, a final line break, a page that holds no line) and the
// summary page's font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/plot_kit.h"
#include "platform/vcl/vstream.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"
#include "shell/msgbox.h"
#include "systest/report_text.h"
#include "systest_env.h"

namespace {

using namespace systesttest;
using platform::gdi::MetaStep;

// The text of a string up to its first tab, conversion or line break: the
// line's label as it shows.
std::string label(unsigned id) {
  std::string t = app::idText(id);
  // For a string that is empty or holds nothing but line breaks the search gives npos, and the
  // erase then leaves an empty label.
  t.erase(0, t.find_first_not_of("\r\n"));
  const size_t end = t.find_first_of("\t%\r");
  // Without an ending character the search gives npos and the rest of the string is the label;
  // "Net\t%.2f" would give "Net".
  return t.substr(0, end);
}

// A string formatted as one line of a report, without its line break.
std::string formatted(unsigned id, std::initializer_list<app::fmt::Arg> args) {
  std::string t = app::formatMessage(app::idText(id), args);
  // One final line break at most is taken off, so the result can be compared with an element of
  // linesOf, which holds none.
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
  return t;
}

// Splits at CR LF. A blank line in the middle stays as an empty element, while a final line break
// adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find("\r\n", at);
    // A last line without a line break runs to the end of the text; the step of two below then
    // passes the size and ends the loop.
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

// Where each label is found, searching on from the previous one; npos when
// one is missing.
std::vector<size_t> positions(const std::string& text, const std::vector<unsigned>& ids) {
  std::vector<size_t> at;
  size_t from = 0;
  for (unsigned id : ids) {
    const std::string l = label(id);
    // An empty label counts as found at the place reached, so it cannot fail the order check.
    const size_t p = l.empty() ? from : text.find(l, from);
    at.push_back(p);
    // The next search starts past this hit, so an id that is listed twice has to be found at two
    // places. A missing label leaves the start where it was, and the labels after it can still be
    // found.
    if (p != std::string::npos) from = p + std::max<size_t>(1, l.size());
  }
  return at;
}

// The fixture owns the security and the plots get a bare pointer to it. What run returns is a
// local of the test and so goes before the security does.
class ReportTexts : public SystemTestEnv {
 protected:
  void SetUp() override {
    SystemTestEnv::SetUp();
    security = makeSecurity(knownCloses(), knownOpens(), "Known Corp");
  }
  // The four lists hold bar indexes, in the order simulate takes them: enter long, close long,
  // enter short, close short. Lists left out mean no short trades, and no stop is on unless one is
  // passed.
  std::unique_ptr<SystemTestPlot> run(const app::SystemTestOptions& o, std::vector<int> el, std::vector<int> cl,
                                      std::vector<int> es = {}, std::vector<int> cs = {},
                                      const app::SystemStops& st = noStops()) {
    auto p = plotOn(security.get(), o, st);
    p->setSystemName("Breakout");
    auto a = pulses(12, el), b = pulses(12, cl), c = pulses(12, es), d = pulses(12, cs);
    // The arrays and this table live only for the call, so a test that wants other signals calls
    // run again for a new plot.
    DataArray* const s[4] = {a.get(), b.get(), c.get(), d.get()};
    // The reset comes before the simulation, as it also does in the window tests' plot().
    p->reset();
    EXPECT_EQ(p->simulate(s), 1);
    return p;
  }
  // Each helper writes to a fresh stream, so a test can build the same text several times and the
  // results do not run together.
  static std::string summary(SystemTestPlot& p, int16_t heading = 0) {
    VStream s;
    p.buildSummary(s, heading);
    return s.str();
  }
  static std::string tradeList(SystemTestPlot& p) {
    VStream s;
    p.buildTradeList(s);
    return s.str();
  }
  static std::string header(SystemTestPlot& p, int16_t columns = 0) {
    VStream s;
    p.buildHeader(s, columns);
    return s.str();
  }
  std::unique_ptr<Security> security;
};

TEST_F(ReportTexts, SummaryLinesStandInTheTablesOrderWithTheirValues) {
  auto p = run(plainOptions(), {1, 4, 7, 10}, {2, 5, 8, 11});
  // Four trades are needed here: with three the best/worst block of 5728 and its second 5701, 5702
  // and 5733 would be missing, and the list below would not fit.
  ASSERT_EQ(p->tradeCount, 4);
  const std::string text = summary(*p);
  const std::vector<unsigned> order = {5722, 5740, 5701, 5702, 5733, 5728, 5701, 5702, 5733, 5705, 5706, 5707, 5708,
                                       5709, 5710, 5711, 5712, 5713, 5714, 5741, 5715, 5716, 5717, 5718, 5719, 5720,
                                       5721};
  const std::vector<size_t> at = positions(text, order);
  // positions searches on from the last hit, so a line that stands too early shows up here as npos
  // and not as a smaller place.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_NE(at[i], std::string::npos) << "string " << order[i] << "\n" << text;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;

  const std::vector<std::string> lines = linesOf(text);
  // Gives the first line that begins with the label. 5701 stands twice in this text, so its check
  // below concerns the one above the best/worst block.
  auto lineOf = [&](unsigned id) {
    for (const std::string& l : lines)
      if (l.rfind(label(id), 0) == 0) return l;
    // An empty string fails the comparisons below, so a missing line cannot pass for a right one.
    return std::string();
  };
  // The last long is closed on bar 11, the last one, so the test ends without a position.
  EXPECT_EQ(lineOf(5722), label(5722) + "\t" + "OUT");
  EXPECT_NE(lineOf(5701).find(app::formatMessage("%.2f", {app::fmt::arg(p->totalGain)})), std::string::npos);
  // The conversion to double comes before the division; three winners of four would otherwise give
  // 0 and not 75 percent.
  EXPECT_EQ(lineOf(5705), formatted(5705, {app::fmt::arg(4), app::fmt::arg(double(p->winningCount) / 4 * 100.0)}));
  // Sixteen calendar days less two weekends of two days leave these twelve.
  EXPECT_EQ(lineOf(5714), label(5714) + "\t12");
  // 1998-01-05 to 1998-01-20: sixteen calendar days.
  EXPECT_EQ(lineOf(5741), label(5741) + "\t16");
  EXPECT_EQ(text.find(label(5723)), std::string::npos) << "no open position";
}

TEST_F(ReportTexts, TheBestAndWorstBlockNeedsMoreThanThreeTrades) {
  struct Case {
    std::vector<int> el, cl;
    bool block;
  };
  // Three trades are the largest number without the block and four the smallest with it, so the
  // pair fixes the limit from both sides.
  for (const Case& c : {Case{{1, 4, 7}, {2, 5, 8}, false}, Case{{1, 4, 7, 10}, {2, 5, 8, 11}, true}}) {
    auto p = run(plainOptions(), c.el, c.cl);
    const std::string text = summary(*p);
    EXPECT_EQ(text.find(label(5728)) != std::string::npos, c.block) << p->tradeCount << " trades";
    size_t n = 0;
    // The label of 5701 stands once in the main figures and a second time in the block, so its
    // count shows that the block brings its own lines and not just its title.
    for (size_t at = text.find(label(5701)); at != std::string::npos; at = text.find(label(5701), at + 1)) ++n;
    EXPECT_EQ(n, c.block ? 2u : 1u);
  }
}

TEST_F(ReportTexts, TheHeadingHasAMarginLineOnlyBelowAHundredPercent) {
  for (float margin : {50.0f, 100.0f}) {
    auto o = plainOptions();
    o.marginPercent = margin;
    auto p = run(o, {1}, {4});
    const std::string h = header(*p);
    // 50 percent gives the line and exactly 100 does not: the limit itself counts as no margin.
    EXPECT_EQ(h.find(label(5734)) != std::string::npos, margin < 100.0f) << margin << ": " << h;
    // The last place of the range is compared with the first "from", so the range is not repeated
    // and no other "from" comes before it. These dates have no leading zeros, unlike those of the
    // trade list.
    EXPECT_EQ(h.rfind("from 1/5/1998 to 1/20/1998"), h.find("from")) << h;
    EXPECT_EQ(h.back(), '.') << "no stop on: the heading ends with the full stop";
  }
}

TEST_F(ReportTexts, OutLinesFollowTheInterestRules) {
  auto o = plainOptions();
  // Two longs, bars 1 to 3 and 6 to 8, leave three stretches without a position: before, between
  // and after them. Each gives one "OUT" line.
  auto byRule = run(o, {1, 6}, {3, 8});
  EXPECT_EQ(linesOf(tradeList(*byRule)),
            (std::vector<std::string>{"OUT", app::idText(5093) + "\t01/06/98\t10.00\t0.00",
                                      linesOf(tradeList(*byRule))[2], "OUT",
                                      app::idText(5093) + "\t01/13/98\t14.00\t0.00", linesOf(tradeList(*byRule))[5],
                                      "OUT"}));
  EXPECT_EQ(linesOf(tradeList(*byRule))[2].rfind(app::idText(5097) + "\t01/08/98\t12.00", 0), 0u);

  // A reversal closes the long without an "OUT" line.
  auto reversal = run(o, {1}, {}, {4});
  const std::vector<std::string> rev = linesOf(tradeList(*reversal));
  // The count is asserted first, because the checks below index up to the fifth line.
  ASSERT_EQ(rev.size(), 5u);
  EXPECT_EQ(rev[0], "OUT");
  EXPECT_EQ(rev[2].rfind(app::idText(5097), 0), 0u);
  EXPECT_EQ(rev[3].rfind(app::idText(5094), 0), 0u) << "the short follows at once";
  // 5103 stands where the tests with closed trades end with "OUT": nothing closes the short that
  // was entered on bar 4.
  EXPECT_EQ(rev[4].rfind(app::idText(5103), 0), 0u);

  // With interest on idle cash from the start: interest lines, no "OUT".
  auto withInterest = o;
  withInterest.cashInterestRate = 5.0f;
  withInterest.interestFromStart = 1;
  // The entry waits until bar 3 and the close comes on bar 6, so there is idle cash both before
  // and after the trade; the first line is already one of interest.
  auto idle = run(withInterest, {3}, {6});
  const std::string t = tradeList(*idle);
  EXPECT_EQ(t.find("OUT"), std::string::npos) << t;
  EXPECT_EQ(linesOf(t)[0].rfind(app::idText(5102), 0), 0u) << t;
}

TEST_F(ReportTexts, ATestWithoutTradesReportsOutZeroCountsAndNoRatios) {
  auto p = run(plainOptions(), {}, {});
  // With empty signal lists simulate still returns 1, which run expects; a test without trades is
  // a result and not a failure.
  ASSERT_EQ(p->tradeCount, 0);
  EXPECT_EQ(linesOf(tradeList(*p)), (std::vector<std::string>{"OUT"}));
  const std::string text = summary(*p);
  const std::vector<std::string> lines = linesOf(text);
  EXPECT_EQ(lines[0], label(5722) + "\t" + "OUT");
  // Kept in a local because the arguments below pass bare pointers into it.
  const std::string na = app::idText(5213);
  // Compares whole lines, so the values are checked together with the wording around them.
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has(formatted(5705, {app::fmt::arg(0), app::fmt::arg(0.0)}))) << text;
  EXPECT_TRUE(has(formatted(5706, {app::fmt::arg(0), app::fmt::arg(0)}))) << text;
  EXPECT_TRUE(has(formatted(5720, {app::fmt::arg(0.0), app::fmt::arg(na.c_str())}))) << text;
  EXPECT_TRUE(has(formatted(5721, {app::fmt::arg(na.c_str()), app::fmt::arg(na.c_str())}))) << text;
  size_t nas = 0;
  // One of the three comes from 5720 and two from 5721, so no other line of the summary falls back
  // on this text.
  for (size_t at = text.find(na); at != std::string::npos; at = text.find(na, at + 1)) ++nas;
  EXPECT_EQ(nas, 3u) << "vedozu factor, win/loss and gain per commission";
}

TEST_F(ReportTexts, PointsOnlyHasNoAnnualRateAndNoDrawdownValues) {
  auto o = plainOptions();
  o.pointsOnly = 1;
  auto p = run(o, {1, 4, 7, 10}, {2, 5, 8, 11});
  const std::string text = summary(*p);
  // The strings for annual rate and drawdown, 5733 and 5717, must be gone, while 5754, 5755, 5756
  // and 5760 are there.
  EXPECT_EQ(text.find(label(5733)), std::string::npos);
  EXPECT_EQ(text.find(label(5717)), std::string::npos);
  EXPECT_NE(text.find(label(5754)), std::string::npos);
  EXPECT_NE(text.find(label(5755)), std::string::npos);
  EXPECT_NE(text.find(label(5756)), std::string::npos);
  EXPECT_NE(text.find(label(5760)), std::string::npos);
  // Only the commissions' total: the margin costs' column of 5719 is not there.
  const std::string marginCosts = app::idText(5719).substr(app::idText(5719).find("%.2f\t") + 5, 8);
  // The text looked for is the eight characters after the first "%.2f" and tab of 5719, which is
  // how its second column begins.
  EXPECT_EQ(text.find(marginCosts), std::string::npos) << marginCosts;
  EXPECT_NE(text.find(formatted(5755, {app::fmt::arg(double(p->totalCommissions))})), std::string::npos);
  // With columns set to 1 the heading ends with the column titles, and in points the line is 5759.
  EXPECT_EQ(linesOf(header(*p, 1)).back(), app::idText(5759));
}

TEST_F(ReportTexts, StopsSummaryNamesTheStopsThatAreOn) {
  struct Case {
    app::SystemStops stops;
    std::string text;
  };
  // Each case starts from noStops and sets just the fields of the stops it turns on.
  app::SystemStops percent = noStops();
  percent.maxLossEnabled = 1;
  // Unit 2 is written as a percentage, 8.00%, and unit 1 further down as an amount of money,
  // $600.00.
  percent.maxLossUnit = 2;
  percent.maxLossAmount = 8.0f;
  app::SystemStops dollars = noStops();
  // Breakeven is set before trailing here, yet the expected text names trailing first: the order
  // is the writer's own.
  dollars.breakevenEnabled = 1;
  dollars.breakevenUnit = 1;
  dollars.breakevenGain = 600.0f;
  dollars.trailingEnabled = 1;
  dollars.trailingUnit = 2;
  dollars.trailingAmount = 50.0f;
  const std::string intro = app::idText(5735);
  for (const Case& c : {Case{noStops(), ""}, Case{percent, intro + "maximum loss 8.00%"},
                        Case{dollars, intro + "trailing 50.00%, breakeven $600.00"}}) {
    VStream s;
    // The result tells whether anything was written; with no stop on, the intro must stay away
    // too.
    EXPECT_EQ(systest::writeStopsSummary(s, c.stops), c.text.empty() ? 0 : 1);
    EXPECT_EQ(s.str(), c.text);
  }
}

// ----- Paging ---------------------------------------------------------------------------------

std::string numberedLines(int n, const char* end = "") {
  std::string t;
  for (int i = 1; i <= n; ++i) {
    t += "line " + std::to_string(i);
    if (i < n) t += "\r\n";
  }
  return t + end;
}

// Keeps the texts in the order they were drawn, from both kinds of text step, and drops the other
// steps.
std::vector<std::string> textsDrawn(const std::vector<MetaStep>& steps) {
  std::vector<std::string> out;
  for (const MetaStep& s : steps)
    if (s.kind == MetaStep::Kind::TextAt || s.kind == MetaStep::Kind::TextInRect) out.push_back(s.text);
  return out;
}

TEST(ReportPaging, GetTextLineCountsLinesAndCutsLongOnes) {
  char buffer[systest::kLineBufferSize];
  const std::string long1500(1500, 'x');
  struct Case {
    std::string text;
    int n;
    int16_t exists;
    std::string line;
  };
  // Lines count from 1, and 0 gives none. After a final line break there is no further line, so
  // "a\r\nb\r\n" has no third one, but the blank line inside "a\r\n\r\nc" exists and is empty. The
  // 1500 characters are cut to 1023.
  for (const Case& c : {Case{"a\r\nb\r\nc", 3, 1, "c"}, Case{"a\r\nb\r\n", 3, 0, ""}, Case{"a\r\nb\r\n", 2, 1, "b"},
                        Case{"", 1, 0, ""}, Case{"a\r\n\r\nc", 2, 1, ""}, Case{long1500, 1, 1, std::string(1023, 'x')},
                        Case{"a", 0, 0, ""}}) {
    EXPECT_EQ(systest::getTextLine(c.text.c_str(), buffer, c.n), c.exists) << c.text.substr(0, 10) << " " << c.n;
    // The buffer is shared by the cases, so after "c" the second case passes only if getTextLine
    // itself empties it for a missing line.
    EXPECT_EQ(std::string(buffer), c.line);
    const systest::TextLines index(c.text);
    // The index over the text has to agree with the plain search in every case.
    EXPECT_EQ(index.line(c.n, buffer), c.exists != 0);
    EXPECT_EQ(std::string(buffer), c.line);
  }
}

TEST(ReportPaging, FiftyOneLinesAtFiftyAPageMakeTwoPages) {
  const std::string text = numberedLines(51);
  const int32_t tabs[1] = {100};
  int32_t results[2] = {};
  int32_t lineHeight = 0;
  auto page = [&](int32_t p) {
    return charttest::recordDrawing(
        [&](VPort& port, VRectangle&) {
          // The port sets the line height, so it can be read only while drawing, and the area is
          // sized from it.
          lineHeight = port.lineSpacing();
          // The extra half line must not let a 51st line onto the page.
          VRectangle area(10, 0, 500, 50 * lineHeight + lineHeight / 2);
          results[p - 1] = systest::printTextPage(&port, &area, p, text.c_str(), 1, tabs);
        },
        600, 4000);
  };
  const std::vector<std::string> first = textsDrawn(page(1));
  const std::vector<std::string> second = textsDrawn(page(2));
  // 1 says that another page follows and 0 that this was the last one.
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 0);
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first.front(), "line 1");
  EXPECT_EQ(first.back(), "line 50");
  EXPECT_EQ(second, (std::vector<std::string>{"line 51"}));

  // A final line break adds no empty last line: 50 lines fill one page.
  int16_t one = -2;
  charttest::recordDrawing(
      [&](VPort& port, VRectangle&) {
        VRectangle area(10, 0, 500, 50 * port.lineSpacing());
        const std::string fifty = numberedLines(50, "\r\n");
        one = systest::printTextPage(&port, &area, 1, fifty.c_str(), 1, tabs);
        // The caller's rectangle is changed through the pointer, which is why it is built anew for
        // each page.
        EXPECT_EQ(area.top(), 50 * port.lineSpacing()) << "the top moves to where the page stopped";
      },
      600, 4000);
  EXPECT_EQ(one, 0);
}

TEST(ReportPaging, ALongLinePrintsItsFirst1023Characters) {
  const std::string text = std::string(1500, 'x') + "\r\nnext";
  const int32_t tabs[1] = {100};
  const auto drawn = textsDrawn(charttest::recordDrawing(
      [&](VPort& port, VRectangle&) {
        VRectangle area(0, 0, 600, 10 * port.lineSpacing());
        systest::printTextPage(&port, &area, 1, text.c_str(), 1, tabs);
      },
      600, 400));
  // Two texts and no more: the 477 characters past the cut are dropped and not carried over to a
  // line of their own.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], std::string(1023, 'x'));
  EXPECT_EQ(drawn[1], "next");
}

TEST(ReportPaging, APageShorterThanALineAbortsInsteadOfPagingForEver) {
  int16_t withText = 0, empty = 0;
  charttest::recordDrawing([&](VPort& port, VRectangle&) {
    // One pixel less than a line, the largest area that holds none.
    VRectangle area(0, 0, 400, port.lineSpacing() - 1);
    withText = systest::printTextPage(&port, &area, 1, "a\r\nb", 0, nullptr);
    VRectangle area2(0, 0, 400, port.lineSpacing() - 1);
    empty = systest::printTextPage(&port, &area2, 1, "", 0, nullptr);
  });
  // The result must not be 1, which means that more follows: no page of this height could ever
  // take the first line. Empty text has nothing left to print and so ends with 0.
  EXPECT_EQ(withText, -1);
  EXPECT_EQ(empty, 0);
}

TEST_F(ReportTexts, TheSummaryPageLowersItsFontAtMostTwice) {
  auto p = run(plainOptions(), {1, 4, 7, 10}, {2, 5, 8, 11});
  // The line spacing of the report face at a size, on the recording port.
  auto spacing = [](int points) {
    int32_t s = 0;
    charttest::recordDrawing([&](VPort& port, VRectangle&) {
      VFont f(app::idText(841).c_str(), points);
      port.useFont(&f);
      s = port.lineSpacing();
      // The font is a local of this lambda, so the port has to let go of it before it is
      // destroyed.
      port.useFont(nullptr);
    });
    return s;
  };
  const int32_t s10 = spacing(10), s9 = spacing(9), s8 = spacing(8);
  // The heights below tell the sizes apart by their line spacing, so the test makes no sense if 10
  // and 8 points are spaced alike.
  ASSERT_GT(s10, s8);
  struct Case {
    int32_t height;
    int32_t bodyHeight;  // pixel height of the body's text
  };
  // Prints the first page at the given height and reads the text size from the line that begins
  // with the label of 5705. If that line is not drawn the result stays 0.
  auto bodyPixels = [&](int32_t height) {
    int px = 0;
    const auto steps = charttest::recordDrawing(
        [&](VPort& port, VRectangle&) {
          VRectangle page(10, 10, 900, height);
          p->printSummaryPage(&port, &page, 1);
        },
        1000, height + 20);
    for (const MetaStep& s : steps)
      if (s.kind == MetaStep::Kind::TextAt && s.text.rfind(label(5705), 0) == 0) px = s.pixelHeight;
    return px;
  };
  // Room for 54 lines at 10 points, then for 54 at 9 points, then too little for 54 even at 8
  // points.
  const int at10 = bodyPixels(54 * s10 + 5), at9 = bodyPixels(54 * s9 + 1), tiny = bodyPixels(54 * s8 - 20);
  EXPECT_GT(at10, at9);
  EXPECT_GT(at9, tiny) << "lowered twice";
  // A page shorter by another 180 pixels must give the same size as the one before.
  EXPECT_EQ(tiny, bodyPixels(54 * s8 - 200)) << "never below two steps";
}

}  // namespace
