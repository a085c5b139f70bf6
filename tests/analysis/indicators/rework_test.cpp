// The computations fused into single loops give the values of the whole-
// series steps they replace (previous/previous.cpp): on the 30-bar
// textbook fixture and on 100,000 random bars with gaps (empty records,
// and fields missing here and there), with the security's empty records
// shown and hidden. Where the arithmetic is the same the values are the
// same bit for bit; the deviations, whose sums are centred and rebuilt at
// other records, agree to the float rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "indicator_fixture.h"
#include "previous/previous.h"

using namespace indtest;

namespace {

// Minute bars of a random walk, written into the columns: about one record
// in a hundred is an empty record (listed in the security's table, every
// field missing), and one field in two hundred of the others is missing.
void randomBars(Security& s, int32_t n, uint32_t seed) {
  // The fixed seed repeats the same bars on every run with the same standard library. The draws
  // share one generator, so adding or dropping one changes all the bars after it.
  std::mt19937 rng(seed);
  std::normal_distribution<float> step(0.0f, 0.2f);
  std::uniform_real_distribution<float> spread(0.0f, 0.5f);
  std::uniform_int_distribution<int32_t> volume(1000, 50000);
  std::uniform_int_distribution<int> perMille(0, 999);
  s.storedPeriod = s.period = PERIOD_INTRADAY;
  s.storedBarLength = s.barLength = -1;
  s.setColumnLayout(true, true, true, true);
  // The columns must be laid out and expanded to n records before the raw pointers below are
  // written through.
  s.expandTo(uint32_t(n));
  const DateValue start = dateValueAtNoon(1, 3, 2000);
  std::vector<EmptyRecordEntry> empty;
  float close = 100.0f;
  for (int32_t i = 0; i < n; ++i) {
    const DateValue date = start + DateValue(60) * DateValue(i);
    s.dateData()[i] = date;
    float* columns[4] = {s.openData() + i, s.highData() + i, s.lowData() + i, s.closeData() + i};
    // Record 0 is never empty, so the series starts with real prices. Later records are empty for
    // draws 0 to 9 out of 1000. The walk's close is left alone here, so the next bar opens where
    // the last one closed.
    if (i > 0 && perMille(rng) < 10) {
      // The entries are added in rising order of index, and each carries the date already written
      // to the date column.
      empty.push_back({i, date});
      for (float* c : columns) *c = M;
      s.volumeData()[i] = MISSING_VALUE;
      s.openInterestData()[i] = MISSING_VALUE;
      continue;
    }
    // The open is the walk's own last close, even where that close was blanked in the column, so a
    // missing field never breaks the walk.
    const float open = close;
    // The floor of 1 keeps prices positive: the low goes at most about 0.5 below the smaller of
    // open and close.
    close = std::max(1.0f, close + step(rng));
    *columns[0] = open;
    *columns[1] = std::max(open, close) + spread(rng);
    *columns[2] = std::min(open, close) - spread(rng);
    *columns[3] = close;
    s.volumeData()[i] = volume(rng);
    s.openInterestData()[i] = 20000 + i % 500;
    // Draws 0 and 1 blank the high, 2 and 3 the low, 4 and 5 the close, and 6 the volume. At most
    // one field is lost per bar, and the open never is. Record 0 gets 999 and so stays complete.
    const int k = i > 0 ? perMille(rng) : 999;
    if (k < 2) *columns[1] = M;
    else if (k < 4) *columns[2] = M;
    else if (k < 6) *columns[3] = M;
    else if (k < 7) s.volumeData()[i] = MISSING_VALUE;
  }
  s.recordCount = n;
  // The limits are read back from the first and last records, so n must be at least 1.
  s.startDate() = Date(s.dateData()[0]);
  s.endDate() = Date(s.dateData()[n - 1]);
  s.hasOpen = s.hasHigh = s.hasLow = s.hasClose = s.hasVolume = s.hasOpenInterest = 1;
  s.setEmptyRecordTable(empty.data(), int32_t(empty.size()));
}

using Compute = std::function<int16_t(DataArray&, Security&, int32_t p)>;

// One computation in both forms. Each function fills the result it is handed and returns the flag.
// The rows below are brace-initialised, so the order of the members matters.
struct Row {
  const char* what;
  Compute now, before;
  double relative = 0;  // 0: the same bits
};

// A series of the security by letter, in the security's setting.
DataArray field(Security& s, char letter) { return DataArray(&s, letter); }

// Builds the table of comparisons. The small factories make both sides of a row from one
// parameter, so the two cannot drift apart. Their lambdas capture that parameter by value because
// they outlive the factory call.
std::vector<Row> rows() {
  // The earlier average is called without wholeSteps, so kind 'X' is compared with the recursion
  // that does not round at every step.
  auto average = [](char kind) {
    return Row{"",
               [kind](DataArray& r, Security& s, int32_t p) {
                 DataArray x = field(s, 'C');
                 return r.movingAverage(x, p, kind, 0.0f);
               },
               [kind](DataArray& r, Security& s, int32_t p) {
                 DataArray x = field(s, 'C');
                 return previous::movingAverage(r, x, p, kind, 0.0f);
               }};
  };
  // The factories leave the label empty; this fills it in on a copy of the row.
  auto named = [](Row r, const char* what) {
    r.what = what;
    return r;
  };
  auto directional = [](int32_t code) {
    return Row{"",
               [code](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcDirectional(code, &r, &s, p, 2.5f); },
               [code](DataArray& r, Security& s, int32_t p) { return previous::calcDirectional(code, &r, &s, p, 2.5f); }};
  };
  // The period is ignored here, as in the MACD and SAR rows, so these rows simply run again for
  // each p.
  auto loaded = [](char letter) {
    return Row{"", [letter](DataArray& r, Security& s, int32_t) { return r.loadField(&s, letter); },
               [letter](DataArray& r, Security& s, int32_t) { return previous::loadField(r, &s, letter); }};
  };
  // The three series of the band, one at a time.
  auto band = [](int which, char method) {
    // Wraps either version of the band computation. It is generic because the two arguments are
    // lambdas of different types with the same parameters.
    auto pick = [which](auto computeKind20) {
      return [which, computeKind20](DataArray& r, Security& s, int32_t p) {
        DataArray x = field(s, 'C'), upper, middle, lower;
        DataArray* out[3] = {&upper, &middle, &lower};
        // The chosen slot is pointed at the caller's result and the other two series go to locals.
        // With which = 1 the middle band lands in r, while upper and lower are dropped on return.
        out[which] = &r;
        return computeKind20(out[0], out[1], out[2], &x, p, 2.0f);
      };
    };
    return Row{"",
               pick([method](DataArray* u, DataArray* m, DataArray* l, DataArray* x, int32_t p, float w) {
                 return IndicatorLib::computeKind20(u, m, l, x, p, w, method);
               }),
               pick([method](DataArray* u, DataArray* m, DataArray* l, DataArray* x, int32_t p, float w) {
                 return previous::computeKind20(u, m, l, x, p, w, method);
               }),
               1e-6};
  };
  return {
      named(average('S'), "simple average"),
      named(average('W'), "weighted average"),
      named(average('E'), "exponential average"),
      named(average('X'), "Wilder average"),
      named(average('A'), "Wilder sum"),
      named(average('R'), "window midpoint"),
      {"price oscillator, simple, points",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcOscp(&r, &s, p, 2 * p, 1, 'S'); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcOscp(&r, &s, p, 2 * p, 1, 'S'); }},
      {"price oscillator, weighted, percent",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcOscp(&r, &s, p, 2 * p, 2, 'W'); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcOscp(&r, &s, p, 2 * p, 2, 'W'); }},
      {"price oscillator, exponential, points",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcOscp(&r, &s, p, 2 * p, 1, 'E'); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcOscp(&r, &s, p, 2 * p, 1, 'E'); }},
      {"volume oscillator, simple, percent",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcOscv(&r, &s, p, 2 * p, 2, 'S'); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcOscv(&r, &s, p, 2 * p, 2, 'S'); }},
      {"MACD",
       [](DataArray& r, Security& s, int32_t) {
         // The call fills both series; this row compares the first and discards the signal, and
         // the next row does the reverse.
         DataArray signal;
         return IndicatorLib::calcMacd(&r, &signal, &s);
       },
       [](DataArray& r, Security& s, int32_t) {
         DataArray signal;
         return previous::calcMacd(&r, &signal, &s);
       }},
      {"MACD signal",
       [](DataArray& r, Security& s, int32_t) {
         DataArray macd;
         return IndicatorLib::calcMacd(&macd, &r, &s);
       },
       [](DataArray& r, Security& s, int32_t) {
         DataArray macd;
         return previous::calcMacd(&macd, &r, &s);
       }},
      {"stochastic, slowing 3",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcStoch(&r, &s, p, 3); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcStoch(&r, &s, p, 3); }},
      {"fast stochastic",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcStoch(&r, &s, p, 1); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcStoch(&r, &s, p, 1); }},
      {"CCI", [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcCci(&r, &s, p); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcCci(&r, &s, p); }},
      {"ultimate oscillator",
       [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcUlt(&r, &s, p, 2 * p, 3 * p); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcUlt(&r, &s, p, 2 * p, 3 * p); }},
      {"Wilder's volatility", [](DataArray& r, Security& s, int32_t p) { return IndicatorLib::calcVolw(&r, &s, p, 3.0f); },
       [](DataArray& r, Security& s, int32_t p) { return previous::calcVolw(&r, &s, p, 3.0f); }},
      named(directional(IndicatorLib::PLUS_DI), "+DI"),
      named(directional(IndicatorLib::MINUS_DI), "-DI"),
      named(directional(IndicatorLib::DX), "DX"),
      named(directional(IndicatorLib::ADX), "ADX"),
      named(directional(IndicatorLib::ADXR), "ADXR"),
      named(directional(IndicatorLib::CSI), "CSI"),
      {"standard deviation, simple",
       [](DataArray& r, Security& s, int32_t p) {
         DataArray x = field(s, 'M');
         return IndicatorLib::calcStd(&r, &x, p, 1.5f, 'S');
       },
       [](DataArray& r, Security& s, int32_t p) {
         DataArray x = field(s, 'M');
         return previous::calcStd(&r, &x, p, 1.5f, 'S');
       },
       1e-6},
      {"standard deviation, exponential",
       [](DataArray& r, Security& s, int32_t p) {
         DataArray x = field(s, 'M');
         return IndicatorLib::calcStd(&r, &x, p, 1.0f, 'E');
       },
       [](DataArray& r, Security& s, int32_t p) {
         DataArray x = field(s, 'M');
         return previous::calcStd(&r, &x, p, 1.0f, 'E');
       },
       1e-6},
      named(band(0, 'S'), "upper band, simple"),
      named(band(1, 'S'), "middle band, simple"),
      named(band(2, 'S'), "lower band, simple"),
      named(band(0, 'E'), "upper band, exponential"),
      named(band(2, 'W'), "lower band, weighted"),
      {"parabolic SAR", [](DataArray& r, Security& s, int32_t) { return IndicatorLib::calcSar(&r, &s, 0.02f, 0.2f); },
       [](DataArray& r, Security& s, int32_t) { return previous::calcSar(&r, &s, 0.02f, 0.2f); }},
      {"parabolic SAR, a step above its maximum",
       [](DataArray& r, Security& s, int32_t) { return IndicatorLib::calcSar(&r, &s, 0.25f, 0.2f); },
       [](DataArray& r, Security& s, int32_t) { return previous::calcSar(&r, &s, 0.25f, 0.2f); }},
      {"parabolic SAR, fast",
       [](DataArray& r, Security& s, int32_t) { return IndicatorLib::calcSar(&r, &s, 0.1f, 0.5f); },
       [](DataArray& r, Security& s, int32_t) { return previous::calcSar(&r, &s, 0.1f, 0.5f); }},
      named(loaded('R'), "true range"),
      named(loaded('S'), "plus directional movement"),
      named(loaded('U'), "minus directional movement"),
      named(loaded('P'), "buying pressure"),
      named(loaded('T'), "median price"),
  };
}

// The two results agree: flag, count, Dates, setting and every value.
void compare(const Row& row, Security& s, int32_t p, bool hiddenResult, bool expectValues) {
  SCOPED_TRACE(testing::Message() << row.what << ", p " << p << (hiddenResult ? ", hidden result" : ""));
  DataArray now, before;
  // The setting is put on both results before they are computed, so that each version has to deal
  // with a result that hides empty records.
  if (hiddenResult) {
    now.markEmptyRecordsShown(0);
    before.markEmptyRecordsShown(0);
  }
  const int16_t a = row.now(now, s, p), b = row.before(before, s, p);
  // A failed assertion leaves only this comparison, and the caller goes on to the next row. The
  // equal counts are needed before the loop, which reads both series by the same index.
  ASSERT_EQ(a, b);
  ASSERT_EQ(now.count(), before.count());
  EXPECT_EQ(now.emptyRecordsShown(), before.emptyRecordsShown());
  EXPECT_EQ(now.emptyRecordCount(), before.emptyRecordCount());
  EXPECT_EQ(now.startDate().value, before.startDate().value);
  EXPECT_EQ(now.endDate().value, before.endDate().value);
  int values = 0, reported = 0;
  for (int32_t i = 0; i < now.count(); ++i) {
    const float x = now.valueAt(i), y = before.valueAt(i);
    // Values are counted in the earlier result, so the check at the end shows that the reference
    // itself produced something.
    values += isSentinel(y) ? 0 : 1;
    // Comparing bytes tells 0 from -0, which == would not. Two NaNs pass even if their bits
    // differ, since x != x holds only for a NaN.
    const bool same = row.relative == 0 ? std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y)
                                        : bool(near(x, y, row.relative, 1.0));
    // Every mismatch is counted but only the first five are printed. With 12 mismatches there are
    // five messages, and the check after the loop reports 12.
    if (!same && reported++ < 5) ADD_FAILURE() << "index " << i << ": " << show(x) << " where " << show(y) << " was";
  }
  EXPECT_EQ(reported, 0);
  // Each row computes something.
  if (a && expectValues) {
    // Without this, two series with no values at all would pass as equal.
    EXPECT_GT(values, 0);
  }
}

}  // namespace

TEST(Rework, TheTextbookFixture) {
  // A fresh security is filled for each setting. Values are not demanded here, because the windows
  // come close to the whole fixture: with p = 9 the ultimate oscillator's longest period is 27,
  // and only 28 records remain once the two empty ones are hidden.
  for (bool hidden : {false, true}) {
    Security s;
    fill(s, textbookBars(), {3, 11});  // two empty records
    if (hidden) s.showEmptyRecs(0);
    for (const Row& row : rows())
      for (int32_t p : {5, 9}) compare(row, s, p, hidden, false);
  }
}

TEST(Rework, RandomBarsWithGaps) {
  Security s;
  randomBars(s, 100000, 11);
  // About 1000 empty records are expected, 10 in 1000 draws; the bound makes sure that the gaps
  // are really there before anything is compared.
  ASSERT_GT(s.emptyRecordCount(), 500);
  for (bool hidden : {false, true}) {
    s.showEmptyRecs(hidden ? 0 : 1);
    // Hiding takes the empty records out of recordCount, while emptyRecordCount still reports
    // them: with 1000 of them, 99000 records would remain.
    ASSERT_EQ(s.recordCount, hidden ? 100000 - s.emptyRecordCount() : 100000);
    for (const Row& row : rows())
      for (int32_t p : {14, 200}) compare(row, s, p, hidden, true);
  }
}

// The stop and reverse takes its quick loop only where the prices and its
// parameters allow the same values by other operations: bars with
// infinite, NaN and huge prices, highs below lows, and steps of 0, below
// 0, above the maximum and NaN give the values they gave, bit for bit.
TEST(Rework, TheStopAndReverseOnHostilePrices) {
  Security s;
  randomBars(s, 20000, 5);
  // Besides these, the pokes hold finite extremes: 3.0e38 and -3.0e38 each fit in a float, but
  // their difference overflows to infinity. The last poke pairs both infinities, whose sum is NaN.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t at;
    float high, low;
  } pokes[] = {{700, inf, 90.0f}, {1500, 120.0f, -inf}, {2600, nan, 95.0f}, {3300, 101.0f, nan},
               {4100, 3.0e38f, 90.0f}, {4102, 95.0f, -3.0e38f}, {5200, 80.0f, 110.0f}, {9000, inf, -inf}};
  // The pokes go straight into the columns by position, so they are written before any empty
  // records are hidden.
  for (const auto& p : pokes) {
    s.highData()[p.at] = p.high;
    s.lowData()[p.at] = p.low;
  }
  const struct {
    float step, maximum;
  } settings[] = {{0.02f, 0.2f}, {0.0f, 0.2f}, {-0.02f, 0.2f}, {0.3f, 0.2f}, {0.02f, 2.0f}, {nan, 0.2f}, {0.02f, inf}};
  // A NaN step makes every ordered comparison false, so a test such as step > maximum does not
  // catch it. The infinite maximum puts no limit on the step.
  for (const auto& k : settings) {
    // No tolerance is given, so relative stays 0 and the values must match bit for bit, two NaNs
    // excepted.
    const Row row{"parabolic SAR on hostile prices",
                  [k](DataArray& r, Security& sec, int32_t) { return IndicatorLib::calcSar(&r, &sec, k.step, k.maximum); },
                  [k](DataArray& r, Security& sec, int32_t) { return previous::calcSar(&r, &sec, k.step, k.maximum); }};
    SCOPED_TRACE(testing::Message() << "step " << k.step << ", maximum " << k.maximum);
    for (bool hidden : {false, true}) {
      // The setting is made in both rounds because the previous pair of parameters left the empty
      // records hidden.
      s.showEmptyRecs(hidden ? 0 : 1);
      // The period is 0 because the computation takes none. Each pair of parameters must yield at
      // least one value unless both versions return 0.
      compare(row, s, 0, hidden, true);
    }
  }
}
