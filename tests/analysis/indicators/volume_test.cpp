// Accumulation/distribution and its oscillator, on-balance volume, the
// price-volume trend, the volume indices, Williams' accumulation, the money
// flow index and the Herrick payoff index.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

using SecurityComputation = std::function<int16_t(DataArray*, Security*)>;

// One worked example: the function under test, its input bars, and one expected value per bar with
// missing marks where there is no result.
struct Case {
  const char* what;
  SecurityComputation compute;
  std::vector<Bar> bars;
  std::vector<float> expected;
};

// The close lies exactly midway between high and low, so accumulation/distribution gets nothing
// from such a bar whatever its volume.
Bar closeAndVolume(float c, int32_t v) { return {c, c + 1, c - 1, c, v}; }

// A failed ASSERT leaves only this function, so the caller's loop still goes on to the remaining
// cases.
void run(const Case& c) {
  SCOPED_TRACE(c.what);
  Security s;
  fill(s, c.bars);
  DataArray r;
  ASSERT_EQ(c.compute(&r, &s), 1);
  expectSeries(r, c.expected);
}

}  // namespace

TEST(Volume, WorkedValues) {
  // In the first case bar 0 adds ((11 - 8) - (12 - 11)) / 4 x 1000 = 500, and bar 1 adds nothing
  // because its high equals its low. On a rise willa adds the close less the lower of the low and
  // the previous close, 12 - 10 = 2; on a fall, the close less the higher of the high and the
  // previous close, 9 - 12 = -3. In pvt, 1 / 10 x 200 gives 20 and the drop to 0 takes off the
  // full 300.
  const Case cases[] = {
      {"ad", IndicatorLib::calcAd, {{10, 12, 8, 11, 1000}, {11, 11, 11, 11, 500}}, {500, 500}},
      {"obv",
       IndicatorLib::calcObv,
       {closeAndVolume(10, 100), closeAndVolume(11, 200), closeAndVolume(11, 300), closeAndVolume(9, 400)},
       {N, 200, 200, -200}},
      {"nvi", IndicatorLib::calcNvi, {closeAndVolume(10, 200), closeAndVolume(11, 100)}, {1000, 1100}},
      {"pvi", IndicatorLib::calcPvi, {closeAndVolume(10, 200), closeAndVolume(11, 100)}, {1000, 1000}},
      {"willa", IndicatorLib::calcWilla, {{10, 11, 9, 10}, {11, 13, 11, 12}}, {N, 2}},
      {"willa falling and flat", IndicatorLib::calcWilla, {{10, 11, 9, 10}, {9, 12, 8, 9}, {9, 10, 8, 9}}, {N, -3, -3}},
      // A previous close of 0 gives no change: the total is kept.
      {"pvt",
       IndicatorLib::calcPvt,
       {closeAndVolume(10, 100), closeAndVolume(11, 200), closeAndVolume(0, 300), closeAndVolume(5, 400)},
       {N, 20, -280, -280}},
  };
  for (const Case& c : cases) run(c);
}

TEST(Volume, AMissingFieldLeavesAGapNotAJump) {
  // Takes the bars by value and so changes only a copy. The close of 12345 is a placeholder that
  // would stand out in a total if the missing mark set later were ignored.
  auto withMissing = [](std::vector<Bar> bars, int i, bool close) {
    if (close)
      bars[size_t(i)].close = 12345;  // replaced after filling
    else
      bars[size_t(i)].volume = MISSING_VALUE;
    return bars;
  };
  struct MissingCase {
    const char* what;
    SecurityComputation compute;
    std::vector<Bar> bars;
    int missingClose;  // -1: none
    std::vector<float> expected;
  };
  const std::vector<Bar> rising = {closeAndVolume(10, 100), closeAndVolume(11, 200), closeAndVolume(12, 300),
                                   closeAndVolume(13, 400)};
  // Volume falls on each bar, so the negative volume index has a reason to move on each close that
  // can be compared.
  const std::vector<Bar> shrinking = {closeAndVolume(10, 200), closeAndVolume(10, 100), closeAndVolume(11, 50),
                                      closeAndVolume(12, 25)};
  // A missing volume costs on-balance volume only its own bar: bar 3 still compares closes and
  // reaches 200 + 400 = 600. A missing close also takes away the next bar's comparison. On-balance
  // volume and willa then give no value there, while pvt and nvi give the total carried so far, 0
  // and 1000, and move again one bar later.
  const MissingCase cases[] = {
      {"obv, missing volume", IndicatorLib::calcObv, withMissing(rising, 2, false), -1, {N, 200, N, 600}},
      {"obv, missing close", IndicatorLib::calcObv, withMissing(rising, 2, true), 2, {N, 200, N, N}},
      {"ad, missing close", IndicatorLib::calcAd, withMissing(rising, 1, true), 1, {0, N, 0, 0}},
      {"pvt, missing close", IndicatorLib::calcPvt, withMissing(rising, 1, true), 1,
       {N, N, 0, 400.0f / 12.0f}},
      {"nvi, missing close", IndicatorLib::calcNvi, withMissing(shrinking, 1, true), 1,
       {1000, N, 1000, 1000 + 1000.0f / 11.0f}},
      {"willa, missing close", IndicatorLib::calcWilla, withMissing(rising, 2, true), 2, {N, 1, N, N}},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    fill(s, c.bars);
    // The mark is set after filling because the bar list carries only the placeholder price.
    if (c.missingClose >= 0) s.setCloseAt(c.missingClose, M);
    DataArray r;
    ASSERT_EQ(c.compute(&r, &s), 1);
    expectSeries(r, c.expected);
  }
}

TEST(Volume, ChaikinOscillatorStartsAtNine) {
  for (int n : {9, 10, 30}) {
    SCOPED_TRACE(n);
    Security s;
    fill(s, trending(n));
    DataArray co, ad, fast, slow;
    EXPECT_EQ(IndicatorLib::calcCo(&co, &s), 1);
    // The slow average needs ten records, so nine give no value at all, yet the call still returns
    // 1. The first index is then the record count.
    EXPECT_EQ(firstValue(co), 9 < n ? 9 : n);
    ASSERT_EQ(IndicatorLib::calcAd(&ad, &s), 1);
    fast.movingAverage(ad, 3, 'E', 0.0f);
    slow.movingAverage(ad, 10, 'E', 0.0f);
    // The difference is compared exactly, and with nine records the loop has nothing to check.
    for (int32_t i = 9; i < n; ++i) EXPECT_EQ(co.valueAt(i), fast.valueAt(i) - slow.valueAt(i)) << i;
  }
}

TEST(Volume, MoneyFlowIndex) {
  // High and low lie evenly around the close, so the typical price is exactly the number passed
  // in.
  auto bar = [](float typical, int32_t v) { return Bar{typical, typical + 1, typical - 1, typical, v}; };
  struct FlowCase {
    const char* what;
    std::vector<Bar> bars;
    std::vector<float> expected;
  };
  // Three periods need four bars, because each flow takes its sign from the previous typical
  // price. Without any negative flow the result is 100 instead of a division by zero. The mixed
  // case has a ratio of 5800 / 5400, which gives about 51.79.
  const FlowCase cases[] = {
      {"only falling", {bar(20, 100), bar(19, 100), bar(18, 100), bar(17, 100), bar(16, 100)}, {N, N, N, 0, 0}},
      {"only rising", {bar(16, 100), bar(17, 100), bar(18, 100), bar(19, 100), bar(20, 100)}, {N, N, N, 100, 100}},
      // Positive flow 19 x 200 + 20 x 100, negative 18 x 300.
      {"mixed",
       {bar(18, 100), bar(19, 200), bar(18, 300), bar(20, 100)},
       {N, N, N, 100.0f - 100.0f / ((19.0f * 200 + 20.0f * 100) / (18.0f * 300) + 1.0f)}},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    fill(s, c.bars);
    DataArray r;
    ASSERT_EQ(IndicatorLib::calcMfi(&r, &s, 3), 1);
    expectSeries(r, c.expected);
  }
  Security s;
  fill(s, cases[0].bars);
  DataArray r;
  EXPECT_EQ(IndicatorLib::calcMfi(&r, &s, 0), 0);
}

TEST(Volume, HerrickPayoffIndex) {
  // Median prices 10, 11, 10.5, 12; open interest 100, 110, 0 (none), 120.
  const std::vector<Bar> bars = {{10, 11, 9, 10, 1000, 100},
                                 {11, 12, 10, 11, 2000, 110},
                                 {10, 11.5f, 9.5f, 10, 1500, 0},
                                 {12, 13, 11, 12, 3000, 120}};
  Security s;
  fill(s, bars);
  ASSERT_TRUE(s.hasOpenInterest);
  DataArray r;
  ASSERT_EQ(IndicatorLib::calcHpi(&r, &s, 2.0f, 4.0f), 1);
  // Day 1: (11 - 10) x 100 x 2 x 2000 x (1 + 2 x 10 / 100); day 2 has no
  // open interest; day 3 has none the day before: the index starts at day 1.
  EXPECT_EQ(values(r), (std::vector<float>{N, N, N, N}));
  Security t;
  std::vector<Bar> more = bars;
  more[2].openInterest = 105;
  fill(t, more);
  ASSERT_EQ(IndicatorLib::calcHpi(&r, &t, 2.0f, 4.0f), 1);
  // The divisor is the smaller open interest of the two days: 100 on day 1, then 105 on both day 2
  // and day 3. Day 1 comes to 480000.
  const double a1 = 1.0 * 100 * 2 * 2000 * (1 + 2.0 * 10 / 100);
  const double a2 = -0.5 * 100 * 2 * 1500 * (1 - 2.0 * 5 / 105);
  const double a3 = 1.5 * 100 * 2 * 3000 * (1 + 2.0 * 15 / 105);
  // Day 1 only starts the average, so the first result is at index 2. A smoothing of 4 moves a
  // quarter of the way: 480000 towards about -135714 gives about 326071. Each day's average is
  // narrowed to float before the next day uses it.
  const float h2 = float(a1 + (a2 - a1) * 0.25);
  const float h3 = float(double(h2) + (a3 - double(h2)) * 0.25);
  expectSeries(r, {N, N, h2 / 100000.0f / 10000.0f, h3 / 100000.0f / 10000.0f});
}

TEST(Volume, HerrickPayoffIndexRefusals) {
  Security noInterest;
  fill(noInterest, trending(10));
  for (int i = 0; i < 10; ++i) noInterest.setOpenIntAt(i, MISSING_VALUE);
  // The flag is cleared along with the ten records, so the security is consistent in having no
  // open interest.
  noInterest.hasOpenInterest = 0;
  Security good;
  fill(good, trending(10));
  struct Refusal {
    const char* what;
    Security* security;
    float smoothing;
  };
  for (const Refusal& c : {Refusal{"no open interest", &noInterest, 4.0f}, Refusal{"smoothing 0", &good, 0.0f},
                           Refusal{"negative smoothing", &good, -2.0f}}) {
    SCOPED_TRACE(c.what);
    DataArray r;
    EXPECT_EQ(IndicatorLib::calcHpi(&r, c.security, 1.0f, c.smoothing), 0);
    // A refusal still sizes the output to the ten records and marks them all missing, so the first
    // index with a value equals the count.
    EXPECT_EQ(r.count(), 10);
    EXPECT_EQ(firstValue(r), 10);
  }
}
