// The custom formula plot: members and colours, numbers and errors, its
// variables dialog, signals and the trading-state filter, trend lines, the
// archive and the refresh that hands series to the members.
#include <algorithm>
#include <cmath>

#include "plots_env.h"
#include "platform/vcl/varchiver.h"
#include "studies/dialogs/param_dlg.h"
#include "studies/dialogs/plot_style.h"

namespace plotstest {
namespace {

// Builds formula plots over short price series and checks the members, colours, messages and
// archive records that come out. Typically a test fills an Entry with formula lines and variables,
// lets plotOf() construct the plot, which computes at once, and reads the series back through
// memberAt(). Later edits go straight into the plot's own lineTexts() or variables() and take
// effect at the next recalculate(). Message boxes collect in boxes, so a test that counts them
// after an earlier failure clears the list first. Answers to the variables dialog are queued in
// handlers before the plot is constructed, because the dialog runs during construction.
class CustomPlotTest : public PlotsTest {};

// Gives null when the member is not an ArrayPlot, and callers dereference the result unchecked, so
// use it only where the kind is known. Signal members pass the cast too: the tests read enterlong
// and alertmarker series through it.
ArrayPlot* arrayMember(CustomPlot& p, uint32_t i) { return dynamic_cast<ArrayPlot*>(p.memberAt(i)); }

// The expected moving average, worked out apart from the formula engine. The first n - 1 entries
// stay N because no full window ends there: for n = 3, the values 10, 11, 12, 13 give N, N, 11,
// 12. n must be at least 1.
std::vector<float> simpleAverage(const std::vector<float>& x, int n) {
  std::vector<float> out(x.size(), N);
  for (size_t i = n - 1; i < x.size(); ++i) {
    float sum = 0;
    for (int k = 0; k < n; ++k) sum += x[i - k];
    out[i] = sum / static_cast<float>(n);
  }
  return out;
}

// The plot counts bars in its security's period: a computation takes the
// security's letter, also after the security changed its period.
TEST_F(CustomPlotTest, AComputationTakesTheSecuritysPeriodLetter) {
  auto s = makeSecurity(ramp(40));
  Entry e;
  e.line("mov(c, 10, s)");
  auto plot = plotOf(s.get(), e);
  ASSERT_TRUE(plot->isValid());
  EXPECT_EQ(plot->period, 'D');
  // Only the security changes here; the plot still holds 'D' until recalculate() copies the new
  // letter.
  s->period = 'W';
  ASSERT_EQ(plot->recalculate(nullptr, nullptr), 1);
  EXPECT_EQ(plot->period, 'W');
  // A failing computation leaves the letter.
  s->period = 'M';
  // The first line computes and the second fails, so this also shows that one good line is not
  // enough for the plot to take the letter.
  Entry bad;
  bad.line("mov(c, 10, s)").line("nosuchfunction(c)");
  auto failing = plotOf(s.get(), bad);
  // 'Q' differs from the security's 'M', so the letter can only survive if the failed run left it
  // alone. The answer is 0 because this plot has never computed successfully; a plot that was
  // valid before answers 1 to the same kind of failure.
  failing->period = 'Q';
  EXPECT_EQ(failing->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(failing->period, 'Q');
}

TEST_F(CustomPlotTest, MembersColoursAndLabels) {
  auto s = makeSecurity(ramp(40));
  struct Case {
    COLORREF colour;
    COLORREF first, second;
  } cases[] = {
      {RGB(255, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0)},
      // Not in the cycle: itself first, then the cycle's second colour.
      {RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 255, 0)},
      {RGB(128, 128, 0), RGB(128, 128, 0), RGB(255, 0, 0)},  // the twelfth wraps
  };
  for (const Case& c : cases) {
    Entry e;
    e.line("mov(c, 10, s)").line("mov(c, 30, s)");
    auto plot = plotOf(s.get(), e, c.colour);
    ASSERT_TRUE(plot->isValid());
    ASSERT_EQ(plot->memberCount(), 2u);
    EXPECT_EQ(plot->memberAt(0)->getColor(), c.first);
    // The second member takes the colour that follows the first one's place in the cycle. Red
    // leads to green, the twelfth colour wraps round to red, and a grey outside the cycle counts
    // as if it stood in the first place.
    EXPECT_EQ(plot->memberAt(1)->getColor(), c.second);
    // The complement covers the whole 32-bit value, not just the three colour bytes: RGB(255, 0,
    // 0) is 0x000000FF and gives 0xFFFFFF00.
    EXPECT_EQ(plot->memberAt(0)->getColor3(), ~c.first);
    EXPECT_EQ(plot->memberAt(0)->name.str(), message(CustomPlot::kIdsMemberLabel, 1));
    EXPECT_EQ(plot->memberAt(1)->name.str(), message(CustomPlot::kIdsMemberLabel, 2));
    EXPECT_EQ(valuesOf(arrayMember(*plot, 1)->getDataArray()), simpleAverage(ramp(40), 30));
    EXPECT_EQ(plot->name.str(), "F (TEST)");
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CustomPlotTest, NumbersHiddenLinesAndErrors) {
  auto s = makeSecurity(ramp(12));
  {
    Entry e;
    e.line("50");
    auto plot = plotOf(s.get(), e);
    ASSERT_EQ(plot->memberCount(), 1u);
    // A plain number becomes a full series, one 50 for each of the 12 records, so it draws as a
    // level line.
    EXPECT_EQ(valuesOf(arrayMember(*plot, 0)->getDataArray()), std::vector<float>(12, 50.0f));
  }
  struct Case {
    std::vector<std::pair<const char*, int16_t>> lines;
    int line;  // of the error, 0 for none
    uint32_t members;
  } cases[] = {
      {{{"c", 1}, {"mov(c,", 1}}, 2, 1},
      // A hidden line is not evaluated but keeps the numbering.
      {{{"nosuch(", 0}, {"c", 1}, {"mov(c, 3,", 1}}, 3, 1},
      {{{"c", 0}, {"c + 1", 1}}, 0, 1},
      // A text is nothing to draw.
      {{{"c", 1}, {"\"text\"", 1}}, 2, 1},
  };
  for (const Case& c : cases) {
    boxes.clear();
    Entry e;
    for (const auto& [text, display] : c.lines) e.line(text, display);
    auto plot = plotOf(s.get(), e);
    EXPECT_EQ(plot->isValid(), c.line == 0) << c.lines.back().first;
    EXPECT_EQ(plot->memberCount(), c.members) << c.lines.back().first;
    if (c.line == 0) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.lines.back().first;
    EXPECT_EQ(boxes[0].caption, app::idText(CustomPlot::kIdsRunErrorCaption));
    // The message is built with an empty reason and compared as a prefix, which works only because
    // the reason comes last in the text. The engine's own wording can then vary without breaking
    // the cases.
    const std::string head = message(CustomPlot::kIdsRunError, c.line, "");
    EXPECT_EQ(boxes[0].text.substr(0, head.size()), head);
  }
  // "Nothing to draw" names the reason.
  Entry e;
  e.line("\"text\"");
  boxes.clear();
  auto plot = plotOf(s.get(), e);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, message(CustomPlot::kIdsRunError, 1, app::idText(CustomPlot::kIdsNothingToDraw).c_str()));
}

TEST_F(CustomPlotTest, AFailingLineIsReportedOncePerPlotAndKeepsTheMembers) {
  auto s = makeSecurity(ramp(12));
  Entry e;
  e.line("mov(c, 3, s)").line("c / f").variable("f", "", "2");
  auto plot = plotOf(s.get(), e);
  ASSERT_TRUE(plot->isValid());
  ASSERT_EQ(plot->memberCount(), 2u);
  const std::vector<float> before = valuesOf(arrayMember(*plot, 1)->getDataArray());
  // The variable becomes a text the second line cannot divide by.
  static_cast<ParameterItem*>(plot->variables().at(0))->value = "x";
  static_cast<VString*>(plot->lineTexts().at(1))->operator=("c / nosuch");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(plot->recalculate(nullptr, nullptr), 1);  // still valid
  // Three failing refreshes leave a single box. Without this limit, a plot refreshed on each new
  // bar would raise the same message again and again.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(plot->memberCount(), 2u);
  EXPECT_EQ(valuesOf(arrayMember(*plot, 1)->getDataArray()), before);
  // Once it succeeds again, the next failure is reported again.
  static_cast<VString*>(plot->lineTexts().at(1))->operator=("c / 4");
  // This success is what allows reporting again; without it the next failure would stay silent and
  // the count below would remain 1.
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 1);
  static_cast<VString*>(plot->lineTexts().at(1))->operator=("c / nosuch");
  plot->recalculate(nullptr, nullptr);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(CustomPlotTest, VariablesAreAskedAndWrittenBack) {
  auto s = makeSecurity(ramp(12));
  Entry e;
  e.line("mov(c, n, s) * k")
      .variable("n", "Periods", "3")
      .variable("hidden", "", "7")
      .variable("k", "Factor", IndicatorMacros::yesText().c_str());
  handlers.push_back([&](platform::DialogSession& d) {
    auto* dlg = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(d.client));
    // Three variables but two rows: the one without a label is not asked for. Row numbers
    // therefore differ from variable numbers, and "k" is variable 2 but sits in row 1.
    EXPECT_EQ(dlg->rowsShown(), 2);
    EXPECT_EQ(d.text(dlg->label(0)->id()), "Periods");
    EXPECT_EQ(d.text(dlg->edit(0)->id()), "3");
    // A comma is refused; the dialog stays open.
    d.setText(dlg->edit(0)->id(), "1,5");
    d.click(dlg->okButton()->id());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(CustomPlot::kIdsBadVariable)});
    d.setText(dlg->edit(0)->id(), "4");
    d.click(dlg->okButton()->id());
    return d.answer();
  });
  auto plot = plotOf(s.get(), e);
  ASSERT_TRUE(plot->isValid()) << ::testing::PrintToString(boxTexts());
  auto* a = static_cast<ParameterItem*>(plot->variables().at(0));
  auto* hidden = static_cast<ParameterItem*>(plot->variables().at(1));
  EXPECT_EQ(a->value.str(), "4");
  EXPECT_EQ(hidden->value.str(), "7");
  // The yes word in any case passes the check.
  VString values[8];
  values[0] = "YeS";
  EXPECT_EQ(plot->validateVariables(values, 0), 1);
  values[0] = "1,5";
  EXPECT_EQ(plot->validateVariables(values, 0), 0);
  // Cancelled: the plot stays invalid without members.
  Entry again;
  again.line("c * n").variable("n", "N", "1");
  handlers.push_back([](platform::DialogSession& d) {
    auto* dlg = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(d.client));
    d.click(dlg->cancelButton()->id());
    return d.answer();
  });
  auto cancelled = plotOf(s.get(), again);
  EXPECT_FALSE(cancelled->isValid());
  EXPECT_EQ(cancelled->memberCount(), 0u);
}

// A condition true on the records listed, 0 elsewhere, as a formula line.
std::string onRecords(const std::vector<int>& records) {
  std::string t;
  // Records count from 0 and recindex() from 1, hence the r + 1: {5, 9} becomes "recindex() = 6 or
  // recindex() = 10". An empty list gives an empty text, which is no condition.
  for (int r : records) t += (t.empty() ? "" : " or ") + std::string("recindex() = ") + std::to_string(r + 1);
  return t;
}

TEST_F(CustomPlotTest, SignalsAndTheTradingStateFilter) {
  std::vector<float> closes = ramp(20, 10.0f);
  auto s = makeSecurity(closes);
  struct Member {
    int32_t kind;
    std::vector<int> marks;  // records with a value after the filter
  };
  struct Case {
    const char* title;
    std::vector<std::string> lines;
    std::vector<Member> members;
  } cases[] = {
      {"enter twice, then close", {"enterlong(" + onRecords({5, 9}) + ")", "closelong(" + onRecords({12}) + ")"},
       {{14, {5}}, {15, {12}}}},
      {"two entries on one record",
       {"enterlong(" + onRecords({4}) + ")", "entershort(" + onRecords({4}) + ")"},
       {{14, {4}}, {12, {}}}},
      {"short while long reverses",
       {"enterlong(" + onRecords({3}) + ")", "entershort(" + onRecords({6}) + ")", "closeshort(" + onRecords({8}) + ")"},
       {{14, {3}}, {12, {6}}, {13, {8}}}},
      {"an exit without a position", {"closelong(" + onRecords({2}) + ")"}, {{15, {}}}},
      {"a run gives one arrow at its start", {"enterlong(recindex() >= 5 and recindex() <= 9)"}, {{14, {4}}}},
  };
  // The filter follows one position across all signal members, record by record. A second
  // enterlong at 9 is dropped because the long from 5 is still open, and a closelong with nothing
  // open is dropped as well. An entershort at 6 during a long needs no closelong first, and the
  // closeshort at 8 then finds the short it opened. Where both entries fall on record 4, only the
  // long one stays.
  for (const Case& c : cases) {
    Entry e;
    for (const std::string& l : c.lines) e.line(l.c_str());
    auto plot = plotOf(s.get(), e);
    ASSERT_TRUE(plot->isValid()) << c.title;
    ASSERT_EQ(plot->memberCount(), c.members.size()) << c.title;
    EXPECT_EQ(plot->tradingSystemSignals, 1) << c.title;
    for (size_t m = 0; m < c.members.size(); ++m) {
      auto* member = dynamic_cast<MarkerPlot*>(plot->memberAt(uint32_t(m)));
      ASSERT_NE(member, nullptr) << c.title;
      EXPECT_EQ(member->getStyle(), c.members[m].kind) << c.title;
      const std::vector<float> v = valuesOf(member->getDataArray());
      ASSERT_EQ(v.size(), closes.size());
      for (size_t i = 0; i < v.size(); ++i) {
        const bool marked = std::find(c.members[m].marks.begin(), c.members[m].marks.end(), int(i)) !=
                            c.members[m].marks.end();
        // Kinds 14 (enterlong) and 13 (closeshort) are marked at the low, the other two at the
        // high. With closes from 10 upwards, an enterlong on record 5 has close 15 and mark 14,
        // and a closelong on record 12 has close 22 and mark 23.
        const bool atLow = c.members[m].kind == 14 || c.members[m].kind == 13;
        if (marked)
          EXPECT_EQ(v[i], atLow ? closes[i] - 1 : closes[i] + 1) << c.title << " record " << i;
        else
          EXPECT_TRUE(v[i] == N || v[i] == M) << c.title << " record " << i << ": " << v[i];
      }
    }
  }
}

TEST_F(CustomPlotTest, SignalEdgesCompareTheWholePreviousValue) {
  // 65536 held on record 3 is not 0: no new signal on record 4.
  auto s = makeSecurity(ramp(8, 10.0f));
  Entry e;
  // The condition is 65536 on record 3 and 1 on record 4, so it never returns to 0 between them.
  // The low 16 bits of 65536 are all zero; a previous value cut to 16 bits would look like 0 and
  // start a second signal on record 4.
  e.line("enterlong(if(recindex() = 4, 65536, 0) + if(recindex() = 5, 1, 0))");
  auto plot = plotOf(s.get(), e);
  const std::vector<float> v = valuesOf(arrayMember(*plot, 0)->getDataArray());
  EXPECT_EQ(v[3], 12.0f);  // the low of record 3
  EXPECT_EQ(v[4], N);
}

TEST_F(CustomPlotTest, TheLowWhenThereIsOneElseTheClose) {
  auto s = makeSecurity(ramp(8, 10.0f));
  PriceRecord r;
  r.date = tradingDay(4);
  r.close = 14;
  r.high = 15;
  r.low = MISSING_VALUE_FLOAT;
  r.open = 13.5f;
  r.volume = 1040;
  r.openInterest = MISSING_VALUE;
  // Replaces record 4 rather than adding one, so the series keep 8 values. The close of 14 is what
  // the ramp already had there, which is why the drawdots line below still gives an unbroken ramp.
  s->putRec(4, r);
  Entry e;
  e.line("enterlong(recindex() = 5)").line("alertmarker(recindex() >= 5 and recindex() <= 7)").line("drawdots(c - 10)");
  auto plot = plotOf(s.get(), e);
  ASSERT_EQ(plot->memberCount(), 3u);
  EXPECT_EQ(valuesOf(arrayMember(*plot, 0)->getDataArray())[4], 14.0f);  // the close
  // Alert markers hold a plain 1 instead of a price and mark every record of the run, here 4 to 6,
  // unlike an enterlong, which keeps only the start of a run.
  EXPECT_EQ(valuesOf(arrayMember(*plot, 1)->getDataArray()),
            (std::vector<float>{N, N, N, N, 1.0f, 1.0f, 1.0f, N}));
  EXPECT_EQ(plot->memberAt(1)->getStyle(), 16);
  EXPECT_EQ(plot->markSignals, 1);
  EXPECT_EQ(dynamic_cast<MarkerPlot*>(plot->memberAt(2)), nullptr);  // dots are a line member
  EXPECT_EQ(plot->memberAt(2)->getStyle(), 2);
  EXPECT_EQ(valuesOf(arrayMember(*plot, 2)->getDataArray()), ramp(8, 0.0f));
}

TEST_F(CustomPlotTest, TrendLinesAreMadeOnceInTheCompanionColour) {
  auto s = makeSecurity(ramp(8, 10.0f));
  Entry e;
  e.line("trend(10, 20)").line("c");
  auto plot = plotOf(s.get(), e, RGB(255, 0, 0));
  ASSERT_TRUE(plot->isValid());
  ASSERT_EQ(plot->memberCount(), 2u);
  auto* line = dynamic_cast<TrendLine*>(plot->memberAt(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->getColor(), companionColor(RGB(255, 0, 0)));
  EXPECT_EQ(line->getColor2(), RGB(255, 0, 0));
  EXPECT_EQ(line->getProjection(), 3);
  // The trend line takes a position among the members, so the series of the second formula line
  // belongs to member 1, not 0.
  EXPECT_NE(arrayMember(*plot, 1), nullptr);
  // A refresh draws no second line and hands the series to the line member.
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 1);
  EXPECT_EQ(plot->memberCount(), 2u);
  EXPECT_EQ(valuesOf(arrayMember(*plot, 1)->getDataArray()), ramp(8, 10.0f));
}

TEST_F(CustomPlotTest, ARefreshWhoseMembersDoNotMatchRebuildsThem) {
  auto s = makeSecurity(ramp(8, 10.0f));
  Entry e;
  e.line("c").line("c + 1");
  auto plot = plotOf(s.get(), e);
  ASSERT_EQ(plot->memberCount(), 2u);
  // The lines now give a trend line, a signal and a line.
  static_cast<VString*>(plot->lineTexts().at(0))->operator=("trend(1, 2)");
  static_cast<VString*>(plot->lineTexts().at(1))->operator=("enterlong(c > 12)");
  plot->lineTexts().add(new VString("c * 2"));
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 1);
  ASSERT_EQ(plot->memberCount(), 3u);
  EXPECT_NE(dynamic_cast<TrendLine*>(plot->memberAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<MarkerPlot*>(plot->memberAt(1)), nullptr);
  // The last of the 8 closes is 17, and c * 2 makes it 34.
  EXPECT_EQ(valuesOf(arrayMember(*plot, 2)->getDataArray()).back(), 34.0f);
  // Fewer lines than members: made anew as well.
  plot->lineTexts().freeContents();
  plot->lineTexts().removeAll();
  plot->lineTexts().add(new VString("c"));
  plot->lineTexts().add(new VString("c"));
  plot->lineTexts().add(new VString("c"));
  plot->lineTexts().add(new VString("c"));
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 1);
  EXPECT_EQ(plot->memberCount(), 4u);
}

// Uses EXPECT because ASSERT returns without a value and so compiles only in void functions. After
// a failed step it carries on and hands back whatever bytes there are. The archive is closed
// before its bytes are taken.
std::vector<uint8_t> recordOf(VObject& o) {
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  EXPECT_TRUE(out.putObject(&o));
  EXPECT_TRUE(out.close());
  return out.takeBytes();
}

// The caller owns the object returned and must cope with null, which comes back when the bytes
// cannot be opened.
VObject* readRecord(std::vector<uint8_t> bytes) {
  VArchiver in;
  if (!in.openMemoryRead(std::move(bytes))) return nullptr;
  return in.getObject(nullptr);
}

TEST_F(CustomPlotTest, ArchiveRoundTripAndRefresh) {
  auto s = makeSecurity(ramp(12, 10.0f));
  Entry e;
  e.line("mov(c, 3, s)").line("enterlong(c > 12)").line("c * k").variable("k", "K", "2");
  handlers.push_back([](platform::DialogSession& d) {
    d.click(dynamic_cast<ParamDlg*>(static_cast<VDialog*>(d.client))->okButton()->id());
    return d.answer();
  });
  auto plot = plotOf(s.get(), e, RGB(0, 0, 255), "Mine");
  ASSERT_TRUE(plot->isValid());
  std::unique_ptr<VObject> back(readRecord(recordOf(*plot)));
  auto* read = dynamic_cast<CustomPlot*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->isValid());
  EXPECT_EQ(read->formulaName().str(), "Mine");
  ASSERT_EQ(read->lineTexts().count(), 3u);
  EXPECT_EQ(static_cast<VString*>(read->lineTexts().at(2))->str(), "c * k");
  ASSERT_EQ(read->variables().count(), 1u);
  EXPECT_EQ(static_cast<ParameterItem*>(read->variables().at(0))->value.str(), "2");
  // The signal flag does not come back with the record: it is 0 after reading and turns 1 only
  // when recalculate() evaluates the enterlong line again.
  EXPECT_EQ(read->tradingSystemSignals, 0);
  ASSERT_EQ(read->memberCount(), 3u);
  EXPECT_NE(dynamic_cast<MarkerPlot*>(read->memberAt(1)), nullptr);
  // A refresh hands each series to the member at its position.
  read->setSecurity(s.get());
  EXPECT_EQ(read->recalculate(nullptr, nullptr), 1);
  EXPECT_EQ(read->memberCount(), 3u);
  // The last close is 21 and k came back from the record as 2, so c * k ends at 42.
  EXPECT_EQ(valuesOf(arrayMember(*read, 2)->getDataArray()).back(), 42.0f);
  EXPECT_EQ(valuesOf(arrayMember(*read, 0)->getDataArray()), valuesOf(arrayMember(*plot, 0)->getDataArray()));
  EXPECT_EQ(read->tradingSystemSignals, 1);
}

TEST_F(CustomPlotTest, AVersion2RecordTakesTheNameFromTheLabel) {
  CustomPlot source;
  source.name = "Trend (XYZ Corp)";
  source.lineTexts().add(new VString("c"));
  // The version 3 record without its name, marked version 2.
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  out << int32_t(2);
  // The qualified call writes the base class part alone. The fields that follow must keep this
  // order, since getFrom() reads them back in sequence.
  source.CompositePlot::putTo(out);
  out << int32_t(1) << int32_t(0);
  out.putObject(&source.lineTexts(), 0);
  out << int32_t(0);
  out.putObject(&source.variables(), 0);
  ASSERT_TRUE(out.close());
  CustomPlot read;
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  // Called directly on a ready object, not through getObject(), because the bytes were written
  // field by field without putObject() around the plot itself.
  read.getFrom(in);
  // The name is cut right before the bracket, so the space in front of it stays.
  EXPECT_EQ(read.formulaName().str(), "Trend ");
  EXPECT_EQ(read.lineTexts().count(), 1u);
}

}  // namespace
}  // namespace plotstest

namespace plotstest {
namespace {

TEST_F(CustomPlotTest, ASignalRemovedInTheChangedWindowMovesTheFirstChangedDate) {
  auto s = makeSecurity(ramp(20, 10.0f));
  Entry e;
  e.line(("enterlong(" + onRecords({5, 9}) + ")").c_str()).line(("closelong(" + onRecords({12}) + ")").c_str());
  auto plot = plotOf(s.get(), e);
  ASSERT_TRUE(plot->isValid());
  struct Case {
    int from, to;
    int changed;  // record of the first changed date, -1 for none
  } cases[] = {
      {7, 15, 9},    // the removal at 9 lies in the window
      {10, 15, 10},  // before the window: from
      {2, 8, -1},    // after the window: no change
  };
  for (const Case& c : cases) {
    Date from(s->dateAt(c.from)), to(s->dateAt(c.to));
    ASSERT_EQ(plot->recalculate(&from, &to), 1);
    // The same plot serves all three cases, so changedFrom has to be set afresh by each run: the
    // second case leaves the date of record 10, and the third must bring it back to 0.
    if (c.changed < 0)
      EXPECT_EQ(plot->changedFrom.value, 0) << c.from;
    else
      EXPECT_EQ(plot->changedFrom.value, s->dateAt(c.changed)) << c.from;
  }
}

}  // namespace
}  // namespace plotstest

namespace plotstest {
namespace {

TEST_F(CustomPlotTest, NotReadyWhileASecurityWaitsForItsData) {
  auto s = makeSecurity(ramp(12, 10.0f));
  auto other = makeSecurity(ramp(12, 20.0f), "OTHER");
  Entry e;
  // SEC2 counts from 1 in the chart's list of securities, so it means the second one added, whose
  // closes start at 20.
  e.line("c").line("SEC2:c");
  VOrdCollect chartSecurities;
  chartSecurities.add(s.get());
  chartSecurities.add(other.get());
  const VString name("Two");
  CustomPlot plot(nullptr, s.get(), &chartSecurities, &name, &e.lines, &e.variables, RGB(255, 0, 0), 0, 0);
  ASSERT_TRUE(plot.isValid());
  ASSERT_EQ(plot.memberCount(), 2u);
  EXPECT_EQ(valuesOf(arrayMember(plot, 1)->getDataArray()), ramp(12, 20.0f));
  // The further security is being loaded: nothing computed, members kept.
  other->isLoaded = 0;
  // Waiting for data answers 0 even though the plot was valid, whereas a failing line in a valid
  // plot answers 1. A caller can thus tell "not computed yet" from "computed with an error", and
  // no message box appears.
  EXPECT_EQ(plot.recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(plot.memberCount(), 2u);
  EXPECT_EQ(valuesOf(arrayMember(plot, 1)->getDataArray()), ramp(12, 20.0f));
  other->isLoaded = 1;
  EXPECT_EQ(plot.recalculate(nullptr, nullptr), 1);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace plotstest
