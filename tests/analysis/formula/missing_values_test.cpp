// A formula over a security with a gap (a record without its close, and an
// empty record) gives the answers of the indicator library: "mov" and the
// derived fields follow the library's rule for missing values.
#include <cmath>

#include "analysis/indicators/indicatorlib.h"
#include "formula_test_env.h"

namespace fmltest {
namespace {

class MissingValues : public FormulaTest {};

constexpr int kRecords = 45;
constexpr int kNoClose = 17;  // the record without its close

// Weekday records from Monday 1 January 2024 with Friday 12 January left
// out (an empty record), closes in a zig zag, the close of record kNoClose
// missing.
std::unique_ptr<Security> gapped() {
  auto s = std::make_unique<Security>();
  s->storedPeriod = s->period = MASK_WEEKDAYS;
  s->name = s->symbol = "GAP";
  int day = 0;
  for (int i = 0; i < kRecords; ++i) {
    if (day == 9) ++day;
    const DateValue date = dateValueAtNoon(1, 1, 2024) + DateValue(86400) * DateValue((day / 5) * 7 + day % 5);
    ++day;
    const float c = 50.0f + float(i % 7) * 1.25f - float(i % 3) * 0.5f + 0.1f * float(i);
    PriceRecord r;
    r.date = date;
    r.close = c;
    r.high = c + 1.0f + 0.25f * float(i % 4);
    r.low = c - 1.0f - 0.5f * float(i % 2);
    r.open = c - 0.25f;
    r.volume = 1000 + 10 * i;
    s->putRec(s->recordCount, r);
  }
  return s;
}

// The index of record i in the layout with the empty record shown.
int32_t shownIndex(int i) { return i < 9 ? i : i + 1; }

TEST_F(MissingValues, FormulasAgreeWithTheIndicatorLibrary) {
  auto s = gapped();
  ASSERT_EQ(s->emptyRecordCount(), 1);
  s->setCloseAt(shownIndex(kNoClose), M);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  DataArray macd, signal;
  ASSERT_EQ(IndicatorLib::calcMacd(&macd, &signal, s.get()), 1);
  struct Case {
    const char* line;
    std::function<int16_t(DataArray&)> library;
  };
  const Case cases[] = {
      {"mov(c, 5, s) - mov(c, 10, s)", [&](DataArray& r) { return IndicatorLib::calcOscp(&r, s.get(), 5, 10, 1, 'S'); }},
      {"mov(c, 5, w) - mov(c, 10, w)", [&](DataArray& r) { return IndicatorLib::calcOscp(&r, s.get(), 5, 10, 1, 'W'); }},
      {"mov(c, 5, e) - mov(c, 10, e)", [&](DataArray& r) { return IndicatorLib::calcOscp(&r, s.get(), 5, 10, 1, 'E'); }},
      {"mov(c, 12, e) - mov(c, 26, e)", [&](DataArray& r) { return r.assign(macd); }},
      {"mov(mov(c, 12, e) - mov(c, 26, e), 9, e)", [&](DataArray& r) { return r.assign(signal); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = run(m, c.line);
    ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
    DataArray expected;
    ASSERT_EQ(c.library(expected), 1);
    ASSERT_EQ(o.values.size(), size_t(kRecords + 1));
    const std::vector<float> want = valuesOf(expected);
    ASSERT_EQ(want.size(), o.values.size());
    int values = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(o.values[i], want[i]) << i;
      values += isSentinel(want[i]) ? 0 : 1;
    }
    EXPECT_GT(values, 10);
    // The record without its close has no value, and neither has the
    // empty record.
    EXPECT_EQ(o.values[size_t(shownIndex(kNoClose))], N);
    EXPECT_EQ(o.values[9], M);
  }
}

// The averages themselves: no value where the window holds the missing
// close, the mean of the closes elsewhere; the recursive kind has no value
// at the record alone and goes on past it.
TEST_F(MissingValues, AveragesOverTheGap) {
  auto s = gapped();
  s->setCloseAt(shownIndex(kNoClose), M);
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  std::vector<float> closes;
  for (int i = 0; i < kRecords; ++i) closes.push_back(s->closeAt(shownIndex(i)));
  const Outcome simple = run(m, "mov(c, 4, s)");
  const Outcome exponential = run(m, "mov(c, 4, e)");
  const Outcome range = run(m, "atr(3)");
  ASSERT_EQ(simple.kind, ExpKind::Series) << simple.error;
  ASSERT_EQ(exponential.kind, ExpKind::Series) << exponential.error;
  ASSERT_EQ(range.kind, ExpKind::Series) << range.error;
  for (int i = 0; i < kRecords; ++i) {
    SCOPED_TRACE(i);
    const size_t at = size_t(shownIndex(i));
    if (i < 3 || (i >= kNoClose && i < kNoClose + 4)) {
      EXPECT_EQ(simple.values[at], N);
    } else {
      const double mean = (double(closes[i - 3]) + closes[i - 2] + closes[i - 1] + closes[i]) / 4.0;
      EXPECT_NEAR(simple.values[at], mean, 1e-4);
    }
    EXPECT_EQ(isSentinel(exponential.values[at]), i < 3 || i == kNoClose);
    // The true range after the missing close has none: three windows of
    // atr(3) hold it.
    EXPECT_EQ(isSentinel(range.values[at]), i < 2 || (i > kNoClose && i <= kNoClose + 3));
  }
}

}  // namespace
}  // namespace fmltest
