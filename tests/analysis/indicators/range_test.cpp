// Williams %R, the stochastic, the ultimate oscillator, the RSI and the CCI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

// Highest high and lowest low of the p bars ending at i.
float hhv(const std::vector<Bar>& b, int i, int p) {
  // The window has to fit: i must be at least p - 1, or a negative j turns into a huge index. With
  // i = 4 and p = 5 it reads bars 0 to 4.
  float v = b[size_t(i)].high;
  for (int j = i - p + 1; j <= i; ++j) v = std::max(v, b[size_t(j)].high);
  return v;
}
float llv(const std::vector<Bar>& b, int i, int p) {
  float v = b[size_t(i)].low;
  for (int j = i - p + 1; j <= i; ++j) v = std::min(v, b[size_t(j)].low);
  return v;
}

}  // namespace

TEST(Rsi, WorkedValues) {
  struct Case {
    const char* what;
    std::vector<float> closes;
    int32_t periods;
    std::vector<float> expected;
  };
  // The first value is due at index p - 1. In the falling case the seed is up 1 / 2 = 0.5 and down
  // 0. The next rise makes up (0.5 + 1) / 2 = 0.75; the fall then leaves up 0.375 and down 0.5, so
  // the RSI is 100 - 100 / 1.75, about 42.86.
  const Case cases[] = {
      {"rising", {10, 11, 12, 13}, 2, {N, 100, 100, 100}},
      {"a flat start lengthens the seed", {10, 10, 10, 12}, 2, {N, N, N, 100}},
      // Seed: p - 1 differences over p; then Wilder's smoothing.
      {"falling after a rise", {10, 11, 12, 11}, 2, {N, 100, 100, 100.0f - 100.0f / (0.375f / 0.5f + 1.0f)}},
      {"p = 3", {10, 12, 11, 13}, 3,
       {N, N, 100.0f - 100.0f / ((2.0f / 3.0f) / (1.0f / 3.0f) + 1.0f),
        100.0f - 100.0f / (((2.0f / 3.0f * 2.0f + 2.0f) / 3.0f) / ((1.0f / 3.0f * 2.0f) / 3.0f) + 1.0f)}},
      {"periods beyond the records", {10, 11}, 3, {N, N}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    std::vector<Bar> bars;
    for (float v : c.closes) bars.push_back({v, v, v, v});
    fill(s, bars);
    DataArray closes(&s, 'C'), r;
    // The flag is 1 for the last case too, where 3 periods exceed the 2 records.
    ASSERT_EQ(IndicatorLib::calcRsi(&r, &closes, c.periods), 1);
    expectSeries(r, c.expected);
  }
}

TEST(Rsi, AMissingCloseKeepsTheAverages) {
  Security s;
  fill(s, closesOnly({10, 11, 99, 12, 13, 12}));
  // The 99 is overwritten before the series is taken; if it were used, the moves around it would
  // be +88 and -87.
  s.setCloseAt(2, M);
  DataArray closes(&s, 'C'), r;
  ASSERT_EQ(IndicatorLib::calcRsi(&r, &closes, 2), 1);
  // The moves into and out of the missing close are no moves.
  const float up = (0.5f * 1.0f + 1.0f) / 2.0f, down = (0.0f + 1.0f) / 2.0f;
  // Index 3 has a close but no previous one to move from, so it is N as well. The rise at index 4
  // then continues from the averages of index 1, and the fall at index 5 gives 0.375 over 0.5, as
  // in an unbroken series.
  expectSeries(r, {N, 100, N, N, 100, 100.0f - 100.0f / ((up * 1.0f + 0.0f) / 2.0f / down + 1.0f)});
}

TEST(Stochastic, FastIsThePositionInTheRangeAndSlowingIsARatioOfSums) {
  const std::vector<Bar> bars = trending(30);
  Security s;
  fill(s, bars);
  DataArray fast, slow;
  ASSERT_EQ(IndicatorLib::calcStoch(&fast, &s, 5, 1), 1);
  ASSERT_EQ(IndicatorLib::calcStoch(&slow, &s, 5, 3), 1);
  EXPECT_EQ(firstValue(fast), 4);
  // A window of 5 is first full at index 4, and three such windows at 4 + 3 - 1 = 6.
  EXPECT_EQ(firstValue(slow), 6);
  for (int i = 4; i < 30; ++i) {
    const float hh = hhv(bars, i, 5), ll = llv(bars, i, 5);
    EXPECT_TRUE(near(fast.valueAt(i), 100.0f * ((bars[size_t(i)].close - ll) / (hh - ll)), 1e-6, 100)) << i;
    if (i < 6) continue;
    // The sums are divided once at the end, which is not the mean of the ratios: 1 of 2 and 3 of
    // 10 make 4 / 12, a third, where the mean of 0.5 and 0.3 is 0.4.
    float num = 0, den = 0;
    for (int j = i - 2; j <= i; ++j) {
      num += bars[size_t(j)].close - llv(bars, j, 5);
      den += hhv(bars, j, 5) - llv(bars, j, 5);
    }
    EXPECT_TRUE(near(slow.valueAt(i), num / den * 100.0f, 1e-6, 100)) << i;
  }
  DataArray r;
  // Zero periods or zero slowing is refused with 0 and leaves the result without records.
  EXPECT_EQ(IndicatorLib::calcStoch(&r, &s, 5, 0), 0);
  EXPECT_EQ(IndicatorLib::calcStoch(&r, &s, 0, 3), 0);
  EXPECT_EQ(r.count(), 0);
}

TEST(WilliamsR, AtTheHighTheLowAndWithoutARange) {
  Security s;
  // Window 3: bar 2 closes at the highest high, bar 3 at the lowest low.
  fill(s, {{10, 11, 9, 10}, {10, 12, 9, 11}, {11, 13, 10, 13}, {12, 13, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}});
  DataArray r;
  ASSERT_EQ(IndicatorLib::calcWillr(&r, &s, 3), 1);
  // At index 5 the window still holds bar 3 with its high of 13. At index 6 it holds bars 4 to 6,
  // whose high and low are both 8, so there is no range to divide by.
  expectSeries(r, {N, N, 0, -100, -100, -100.0f * (13.0f - 8.0f) / (13.0f - 8.0f), N});
}

TEST(Ultimate, SortsItsPeriodsAndWeighsThem) {
  const std::vector<Bar> bars = trending(60);
  Security s;
  fill(s, bars);
  DataArray a, b;
  ASSERT_EQ(IndicatorLib::calcUlt(&a, &s, 28, 7, 14), 1);
  ASSERT_EQ(IndicatorLib::calcUlt(&b, &s, 7, 14, 28), 1);
  EXPECT_EQ(values(a), values(b));
  EXPECT_EQ(firstValue(a), 27);
  // 100 (4 P7/R7 + 2 P14/R14 + P28/R28) / 7 with the buying pressure and
  // true range of each bar.
  auto term = [&](int i, int p) {
    float pressure = 0, range = 0;
    for (int j = i - p + 1; j <= i; ++j) {
      const Bar& x = bars[size_t(j)];
      // The first bar has no previous close; its own low stands in, which makes its pressure close
      // - low. Index 27 reaches this case, as its 28-bar window starts at bar 0.
      const float prev = j > 0 ? bars[size_t(j - 1)].close : x.low;
      pressure += x.close - std::min(x.low, prev);
      range += j == 0 ? x.high - x.low : std::max({x.high - x.low, x.high - prev, prev - x.low});
    }
    return pressure / range;
  };
  for (int i : {27, 40, 59}) {
    const float expected = (term(i, 7) * 4.0f + term(i, 14) * 2.0f + term(i, 28)) / 7.0f * 100.0f;
    EXPECT_TRUE(near(a.valueAt(i), expected, 1e-5, 100)) << i;
  }
  // A period beyond the records leaves no value at all.
  DataArray c;
  EXPECT_EQ(IndicatorLib::calcUlt(&c, &s, 7, 14, 61), 0);
  EXPECT_EQ(firstValue(c), c.count());
}

TEST(Cci, NeedsTwoWindowsAndUsesEachRecordsOwnAverage) {
  for (int n : {8, 9}) {
    Security s;
    fill(s, trending(n));
    DataArray r;
    // Over 8 records the mean deviation has no window: the last step refuses.
    EXPECT_EQ(IndicatorLib::calcCci(&r, &s, 5), n == 9 ? 1 : 0);
    // The average is first known at index 4 and five deviations at index 8. For n = 9 that is the
    // last record; for n = 8 it equals the count, which stands for no value found.
    EXPECT_EQ(firstValue(r), 8);
    EXPECT_EQ(r.count(), n);
  }
  const std::vector<Bar> bars = trending(20);
  Security s;
  fill(s, bars);
  DataArray r;
  ASSERT_EQ(IndicatorLib::calcCci(&r, &s, 5), 1);
  std::vector<double> tp, dev(20, 0.0);
  for (const Bar& b : bars) tp.push_back((double(b.high) + b.low + b.close) / 3.0);
  for (int i = 4; i < 20; ++i) {
    double avg = 0;
    for (int j = i - 4; j <= i; ++j) avg += tp[size_t(j)];
    // Each deviation is taken from the average ending at its own record, not from that of the
    // record being computed. The first four entries stay 0 and are never read, since the loop
    // below starts at 8.
    dev[size_t(i)] = tp[size_t(i)] - avg / 5;
  }
  for (int i = 8; i < 20; ++i) {
    double mean = 0;
    for (int j = i - 4; j <= i; ++j) mean += std::fabs(dev[size_t(j)]);
    EXPECT_TRUE(near(r.valueAt(i), float(dev[size_t(i)] / (0.015 * mean / 5)), 1e-4, 100)) << i;
  }
}

// A period far beyond the records gives no values and costs no more than
// the records.
TEST(Range, PeriodsBeyondTheRecords) {
  Security s;
  fill(s, trending(40));
  // This fits in int32_t, whose largest value is 2147483647, but twice it does not, so a sum of
  // two such periods would overflow.
  const int32_t huge = 2000000000;
  struct Case {
    const char* what;
    std::function<int16_t(DataArray&)> compute;
  };
  DataArray closes(&s, 'C');
  const Case cases[] = {
      {"ADXR", [&](DataArray& r) { return IndicatorLib::calcDirectional(IndicatorLib::ADXR, &r, &s, huge, 1.0f); }},
      {"CSI", [&](DataArray& r) { return IndicatorLib::calcDirectional(IndicatorLib::CSI, &r, &s, huge, 1.0f); }},
      {"stochastic", [&](DataArray& r) { return IndicatorLib::calcStoch(&r, &s, huge, 3); }},
      {"stochastic slowing", [&](DataArray& r) { return IndicatorLib::calcStoch(&r, &s, 5, huge); }},
      {"CCI", [&](DataArray& r) { return IndicatorLib::calcCci(&r, &s, huge); }},
      {"oscillator", [&](DataArray& r) { return IndicatorLib::calcOscp(&r, &s, huge, huge, 1, 'W'); }},
      {"bands", [&](DataArray& r) {
         DataArray upper, lower;
         return IndicatorLib::computeKind20(&upper, &r, &lower, &closes, huge, 2.0f, 'S');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataArray r;
    c.compute(r);
    EXPECT_EQ(r.count(), 40);
    // An index equal to the count means that no record has a value, while the result still has one
    // entry per record.
    EXPECT_EQ(firstValue(r), 40);
  }
}
