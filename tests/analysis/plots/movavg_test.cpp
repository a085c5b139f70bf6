// The moving-average plot: its values, labels, parameter dialog, ranges,
// the archive, an average of an average, a missing source, and sentinels
// inside the window.
#include <cmath>

#include "analysis/plots/movavg.h"
#include "chart/chart.h"
#include "chart/graphwindow.h"
#include "chart/composite.h"
#include "chart/price.h"
#include "platform/vcl/varchiver.h"
#include "plots_env.h"
#include "studies/dialogs/param_dlg.h"

namespace plotstest {
namespace {

// The tests declare the security before the chart. Locals are destroyed in reverse order, so the
// chart, which holds a raw pointer to the security, goes first.
class MovAvgTest : public PlotsTest {
 protected:
  // A chart of the security with its price plot in one pane.
  GraphWindow* pricePane(Chart& chart, Security* s, Price** price) {
    chart.securities.push_back(s);
    *price = new Price(s, RGB(0, 0, 0), 0, 1, RGB(0, 0, 0));
    return chart.addGraph(*price, 1, 0, -1, 1.0f);
  }
};

// The wanted numbers can be worked out by hand. 'W' weights the newest value most: (1*1 + 2*2 +
// 3*3) / 6 = 14/6. 'E' with 3 periods moves halfway to each new value, starting from the first: 1,
// 1.5, 2.25, 3.125. Its first two steps are computed but shown as N, because the window is not
// full yet. A factor of 0.05 multiplies the finished average by 1.05.
TEST_F(MovAvgTest, ValuesOfTheThreeMethods) {
  struct Case {
    std::vector<float> closes;
    int32_t method;
    int32_t periods;
    float factor;
    std::vector<float> want;
  } cases[] = {
      {{1, 2, 3, 4, 5}, 'S', 3, 0.0f, {N, N, 2, 3, 4}},
      {{1, 2, 3}, 'W', 3, 0.0f, {N, N, 14.0f / 6.0f}},
      {{1, 2, 3, 4}, 'E', 3, 0.0f, {N, N, 2.25f, 3.125f}},
      {{1, 2, 3, 4, 5}, 'S', 3, 0.05f, {N, N, 2 * 1.05f, 3 * 1.05f, 4 * 1.05f}},
      {{1, 2}, 'S', 3, 0.0f, {N, N}},  // more periods than records
      // A sentinel in the window: no value there, for 'E' the average
      // carries over the record.
      {{1, 2, M, 4, 5, 6}, 'S', 2, 0.0f, {N, 1.5f, N, N, 4.5f, 5.5f}},
      {{1, 2, 3, N, 4}, 'E', 3, 0.0f, {N, N, 2.25f, N, 3.125f}},
      // Leading invalid values are skipped.
      {{N, N, 1, 2, 3}, 'S', 3, 0.0f, {N, N, N, N, 2}},
  };
  for (const Case& c : cases) {
    DataArray source;
    // Room is made before the count is set, and the values are then written through the raw
    // pointer, which checks no bounds.
    source.expandTo(uint32_t(c.closes.size()));
    source.setCount(int32_t(c.closes.size()));
    for (size_t i = 0; i < c.closes.size(); ++i) source.values()[i] = c.closes[i];
    DataArray r;
    MovAvg::average(r, source, c.periods, char(c.method), c.factor);
    std::vector<float> got = valuesOf(&r);
    // A wrong length has to stop the test here, since the loop below indexes both vectors by the
    // length of the result.
    ASSERT_EQ(got.size(), c.want.size());
    // The sentinels are compared like ordinary floats, so a blank result must hold N itself. A NaN
    // would fail, as it is equal to nothing.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << char(c.method) << " at " << i;
  }
}

// Empty records (days without data, shown as missing values) are left out
// of the windows and put back afterwards; a missing value that is no empty
// record still blanks its windows.
TEST_F(MovAvgTest, EmptyRecordsAreLeftOutOfTheAverage) {
  // With record 2 listed as empty, the window of 2 at record 3 holds 2 and 4 and gives 3. Without
  // the listing the same M blanks records 2 and 3. In the 'W' case the records left are 1, 2, 3,
  // which give N, (1 + 2*2) / 3 and (2 + 2*3) / 3, put back at records 1, 2 and 5.
  struct Case {
    std::vector<float> values;
    std::vector<int32_t> empty;
    int32_t method;
    int32_t periods;
    std::vector<float> want;
  } cases[] = {
      {{1, 2, M, 4, 5, 6}, {2}, 'S', 2, {N, 1.5f, M, 3, 4.5f, 5.5f}},
      {{1, 2, M, 4, 5, 6}, {}, 'S', 2, {N, 1.5f, N, N, 4.5f, 5.5f}},
      {{M, 1, 2, M, M, 3}, {0, 3, 4}, 'W', 2, {M, N, 5.0f / 3.0f, M, M, 8.0f / 3.0f}},
      {{1, 2, M, 3, 4}, {2}, 'E', 3, {N, N, M, 2.25f, 3.125f}},
  };
  for (const Case& c : cases) {
    DataArray source;
    source.expandTo(uint32_t(c.values.size()));
    source.setCount(int32_t(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i) source.values()[i] = c.values[i];
    // The list holds record indexes in ascending order. It is set together with the shown mark,
    // and the result is expected to carry that mark too.
    source.setEmptyRecordList(c.empty.data(), int32_t(c.empty.size()));
    source.markEmptyRecordsShown(1);
    DataArray r;
    MovAvg::average(r, source, c.periods, char(c.method), 0.0f);
    EXPECT_EQ(r.emptyRecordsShown(), 1);
    const std::vector<float> got = valuesOf(&r);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << char(c.method) << " at " << i;
    // Leaving records out must not happen in the source's own array, because other plots may read
    // the same series.
    EXPECT_EQ(valuesOf(&source), c.values) << "the source is left as it was";
  }
}

// Outside a chart the plot counts bars in its security's period: a shift of
// two moves an average of minute bars by two minutes, not two days.
TEST_F(MovAvgTest, OutsideAChartThePeriodIsTheSecuritys) {
  auto s = std::make_unique<Security>();
  s->setIntraday(-1, 0);
  s->clearData();
  s->loadFlags &= ~LOAD_RT_LIVE;
  Date d;
  d.setDateTime(6, 3, 2024, 9, 30, 0, 0);
  for (int i = 0; i < 30; ++i) {
    PriceRecord r;
    r.date = d.value;
    r.open = r.high = r.low = r.close = 10.0f + float(i);
    r.volume = 100;
    r.openInterest = MISSING_VALUE;
    s->putRec(s->recordCount, r);
    // Date values count seconds, so adding 60 makes the next minute bar, and the shift of two bars
    // below is expected as 120.
    d.value += 60;
  }
  ASSERT_EQ(s->period, PERIOD_INTRADAY);
  Price* price = new Price(s.get(), RGB(0, 0, 0), 0, 1, RGB(0, 0, 0));
  auto* shifted = new MovAvg(price, 'C', 'S', 5, RGB(255, 0, 0), 0, 1, ~RGB(255, 0, 0), 0.0f, 2, 1);
  EXPECT_EQ(shifted->period, 'I');
  ASSERT_NE(shifted->dataArray(), nullptr);
  // The blank records at the front of the average stay in the series. Its start therefore moves by
  // the shift alone, not by the four records that lack a full window.
  EXPECT_EQ(shifted->dataArray()->startDate().value, s->recordDate(0).value + 120);
  EXPECT_EQ(shifted->startDate.value, s->recordDate(0).value + 120);
  // Neither plot was put into a pane, so the test frees both itself, the average before the price
  // it was made from.
  shifted->free();
  price->free();
}

TEST_F(MovAvgTest, OfThePriceAndOfAnotherAverage) {
  auto s = makeSecurity(ramp(30), "ACME Corp");
  Chart chart;
  Price* price = nullptr;
  GraphWindow* pane = pricePane(chart, s.get(), &price);
  auto* first = new MovAvg(price, 'C', 'S', 20, RGB(255, 0, 0), 0, 1, ~RGB(255, 0, 0), 0.0f, 0, 1);
  pane->insertPlot(first);
  ASSERT_NE(first->dataArray(), nullptr);
  // The closes are 1 to 30, so the first full window of 20 ends at record 19 with (1 + 20) / 2 =
  // 10.5.
  EXPECT_EQ(first->dataArray()->valueAt(19), 10.5f);
  std::string label = "s_" + app::idText(MovAvg::kIdsLabel) + "(acme corp " + app::idText(978) + " 20)";
  // The whole label is expected in lower case, the security's name included. The cast to unsigned
  // char is needed because std::tolower is undefined for negative char values.
  for (char& ch : label) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(first->name.str(), label);
  // An exponential average of the first; a shift of 5 moves its dates.
  auto* second = new MovAvg(first, 'M', 'E', 3, RGB(0, 255, 0), 0, 1, ~RGB(0, 255, 0), 0.0f, 5, 1);
  pane->insertPlot(second);
  // The average refers to its source by plot id, so the first average has to be in the pane before
  // the second is made from it.
  EXPECT_EQ(second->sourceId, first->plotId);
  std::string label2 = "e_" + app::idText(MovAvg::kIdsLabel) + "({" + first->name.str() + "} 3)";
  for (char& ch : label2) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(second->name.str(), label2);
  Date start = first->dataArray()->startDate();
  first->addPeriods(&start, 5, 'D');
  EXPECT_EQ(second->dataArray()->startDate().value, start.value);
  // The source changes: the second follows it.
  first->periods = 10;
  // The order matters: the second average reads the first one's array, so the first must be
  // computed anew before the second.
  ASSERT_EQ(first->recalculate(nullptr, nullptr), 1);
  ASSERT_EQ(second->recalculate(nullptr, nullptr), 1);
  DataArray expected;
  // The expected values are computed without the shift of 5, because a shift changes the dates and
  // leaves the values alone.
  MovAvg::average(expected, *first->dataArray(), 3, 'E', 0.0f);
  EXPECT_EQ(valuesOf(second->dataArray()), valuesOf(&expected));
  // With 10 periods the first average begins at record 9. Those nine blanks are skipped, and three
  // more values are needed, so record 11 is the first with a result.
  EXPECT_EQ(second->dataArray()->valueAt(11), expected.valueAt(11));
  EXPECT_TRUE(boxes.empty());
  // The source removed: reported once, the old series kept.
  const std::vector<float> before = valuesOf(second->dataArray());
  // Removing the plot from the pane does not free it, which is why the test calls free itself.
  // From here the stored source id matches no plot.
  pane->removePlot(first);
  first->free();
  EXPECT_EQ(second->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(second->recalculate(nullptr, nullptr), 0);
  // Two failed computations leave one box: the plot remembers that it has reported the loss, so a
  // chart that recalculates often does not repeat the message.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, app::idText(MovAvg::kIdsCaption));
  EXPECT_EQ(boxes[0].text, app::idText(MovAvg::kIdsSourceMissing));
  EXPECT_EQ(valuesOf(second->dataArray()), before);
  EXPECT_EQ(second->name.str(), "(?)");
}

TEST_F(MovAvgTest, RangeOfAFlatSeries) {
  auto s = makeSecurity(std::vector<float>(12, 10.0f));
  Chart chart;
  Price* price = nullptr;
  GraphWindow* pane = pricePane(chart, s.get(), &price);
  auto* average = new MovAvg(price, 'C', 'S', 3, RGB(255, 0, 0), 0, 1, 0, 0.0f, 0, 1);
  pane->insertPlot(average);
  float low = 0, high = 0;
  ASSERT_EQ(average->getDataRange(&low, &high), 1);
  // The average is 10 throughout, a range of no height. The plot opens it by about 0.0102 on
  // either side so that low stays below high. The N values at the front must not enter the range.
  EXPECT_NEAR(low, 9.9898f, 1e-4);
  EXPECT_NEAR(high, 10.0102f, 1e-4);
}

TEST_F(MovAvgTest, TheParameterDialog) {
  auto s = makeSecurity(ramp(30));
  Chart chart;
  Price* price = nullptr;
  GraphWindow* pane = pricePane(chart, s.get(), &price);
  auto* average = new MovAvg(price, 'C', 'S', 20, RGB(255, 0, 0), 0, 1, 0, 0.0f, 0, 1);
  pane->insertPlot(average);
  // The four values follow the order of the edit fields: periods, method, percent, shift. All
  // tries run in one open dialog, since a refused OK leaves it open, so the accepted one must come
  // last. 31 is refused because the security has 30 records.
  struct Try {
    std::vector<std::string> values;
    uint32_t refused;  // 0: accepted
  } tries[] = {
      {{"2a", "S", "0", "0"}, MovAvg::kIdsDigitsOnly},
      {{"0", "S", "0", "0"}, MovAvg::kIdsPeriodsBelowOne},
      {{"31", "S", "0", "0"}, MovAvg::kIdsTooManyPeriods},
      {{"5", "x", "0", "0"}, MovAvg::kIdsBadMethod},
      {{"5", "w", "1,5", "0"}, MovAvg::kIdsDigitsOnly},
      {{"5", "w", "5", "0"}, 0},
  };
  // The handler runs inside editParameters below, while the test's locals are still alive, so
  // capturing them by reference is sound.
  handlers.push_back([&](platform::DialogSession& d) {
    auto* dlg = dynamic_cast<ParamDlg*>(static_cast<VDialog*>(d.client));
    EXPECT_EQ(d.text(dlg->edit(0)->id()), "20");
    EXPECT_EQ(d.text(dlg->edit(1)->id()), "S");
    EXPECT_EQ(d.text(dlg->edit(2)->id()), "0.00");
    EXPECT_EQ(d.text(dlg->edit(3)->id()), "0");
    for (const Try& t : tries) {
      // The boxes are emptied before each try, so that the comparison sees the message of this try
      // alone.
      boxes.clear();
      for (int k = 0; k < 4; ++k) d.setText(dlg->edit(k)->id(), t.values[size_t(k)]);
      d.click(dlg->okButton()->id());
      if (t.refused) {
        EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(t.refused)}) << t.values[0];
      }
    }
    return d.answer();
  });
  EXPECT_EQ(average->editParameters(), 1);
  EXPECT_EQ(average->periods, 5);
  // The dialog took a lower-case w and a percent of 5. The plot stores the method in upper case
  // and the percent as a fraction, 0.05.
  EXPECT_EQ(average->method, 'W');
  EXPECT_EQ(average->methodLetter, 'W');
  EXPECT_FLOAT_EQ(average->percent, 0.05f);
  // 5-bar weighted of 1..30 at record 4: (1 + 4 + 9 + 16 + 25) / 15, times 1.05.
  EXPECT_FLOAT_EQ(average->dataArray()->valueAt(4), 55.0f / 15.0f * 1.05f);
  // A security without records.
  Security empty;
  MovAvg none(nullptr, 'C', 'S', 3, 0, 0, 1, 0, 0.0f, 0, 1);
  // The plot is made without a source and gets its security afterwards. The security is declared
  // first, so it outlives the plot that points to it.
  none.security = &empty;
  VString values[8];
  values[0] = "3";
  values[1] = "S";
  boxes.clear();
  EXPECT_EQ(none.validateParameters(values, 0), 0);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(MovAvg::kIdsNoRecords)});
}

TEST_F(MovAvgTest, ArchiveRoundTrip) {
  auto s = makeSecurity(ramp(30));
  Chart chart;
  Price* price = nullptr;
  GraphWindow* pane = pricePane(chart, s.get(), &price);
  auto* average = new MovAvg(price, 'H', 'E', 7, RGB(0, 0, 255), 2, 1, 0, -0.05f, 3, 0);
  pane->insertPlot(average);
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  // The writer has to be closed before its bytes are taken for the reader.
  ASSERT_TRUE(out.putObject(average));
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.takeBytes()));
  // With no object passed in, the archive creates one of the recorded type. The caller owns it,
  // hence the unique_ptr.
  std::unique_ptr<VObject> back(in.getObject(nullptr));
  auto* read = dynamic_cast<MovAvg*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->dataArray(), nullptr);  // computed again by the next computation
  EXPECT_EQ(read->periods, 7);
  EXPECT_EQ(read->method, 'E');
  EXPECT_EQ(read->fieldLetter, 'H');
  // After reading, the two method letters differ in case, 'E' and 'e', and so do the two field
  // letters, 'H' and 'h'. Code that compares them has to mind this.
  EXPECT_EQ(read->methodLetter, 'e');
  EXPECT_EQ(read->fieldCode, 'h');
  EXPECT_EQ(read->spareValue, 0);
  EXPECT_EQ(read->sourceId, average->sourceId);
  EXPECT_FLOAT_EQ(read->percent, -0.05f);
  EXPECT_EQ(read->displacement, 3);
}

}  // namespace
}  // namespace plotstest

namespace plotstest {
namespace {

TEST_F(MovAvgTest, OfACompositeMemberAndTheChangedDateOfAShiftedAverage) {
  auto s = makeSecurity(ramp(30), "ACME Corp");
  Chart chart;
  Price* price = nullptr;
  GraphWindow* pane = pricePane(chart, s.get(), &price);
  // An average of the one line of a composite: labelled by the composite.
  auto* composite = new CompositePlot;
  composite->setSecurity(s.get());
  auto* line = new ArrayPlot(new DataArray(s.get(), 'C'), RGB(0, 0, 255), 0, 1, 0, 0, nullptr);
  composite->addPlot(line);
  composite->name = "Indicator";
  ASSERT_TRUE(pane->addPlot(composite, 1, 0));
  // The member needs an id before the average is made, because the average stores the id of the
  // line and not that of the composite.
  composite->assignMemberIds();
  ASSERT_NE(line->plotId, -1);
  // The average below is given the composite and takes its current member as the source, so the
  // choice must be made first.
  composite->setCurrentMember(line);
  auto* ofLine = new MovAvg(composite, 'S', 'E', 10, RGB(0, 255, 0), 0, 1, 0, 0.0f, 0, 1);
  pane->insertPlot(ofLine);
  std::string label = "e_" + app::idText(MovAvg::kIdsLabel) + "({indicator} 10)";
  for (char& ch : label) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(ofLine->name.str(), label);
  EXPECT_EQ(ofLine->sourceId, line->plotId);
  ASSERT_EQ(ofLine->recalculate(nullptr, nullptr), 1);
  // A price average shifted 3 bars back: changed from its last date when
  // the change reaches the end, else not at all.
  auto* back = new MovAvg(price, 'C', 'S', 5, RGB(255, 0, 0), 0, 1, 0, 0.0f, -3, 1);
  pane->insertPlot(back);
  // The change runs from record 5 to the last record, 29. With the shift of -3 the average ends at
  // the date of record 26, and that date is the one reported as changed.
  Date from(s->dateAt(5)), to(s->dateAt(29));
  ASSERT_EQ(back->recalculate(&from, &to), 1);
  EXPECT_EQ(back->changedFrom.value, back->dataArray()->endDate().value);
  EXPECT_EQ(back->dataArray()->endDate().value, s->dateAt(26));
  Date early(s->dateAt(20));
  ASSERT_EQ(back->recalculate(&from, &early), 1);
  // This change ends at record 20, short of the last record, so the changed date stays 0.
  EXPECT_EQ(back->changedFrom.value, 0);
}

}  // namespace
}  // namespace plotstest
