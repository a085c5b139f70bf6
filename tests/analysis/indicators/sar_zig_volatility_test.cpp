// The parabolic SAR, the zig zag, the standard deviation and its band, and
// the two volatilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

// Takes the high before the low. The bar opens at its low and closes at the midpoint, so range(10,
// 8) closes at 9; the stop tests turn on the highs and lows alone.
Bar range(float high, float low) { return {low, high, low, (high + low) / 2}; }

// Fills a fresh security and returns the stops, one per bar. The return code is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value; a failed computation is
// therefore recorded and the values still come back, which is why callers check emptiness or size
// before indexing.
std::vector<float> sar(const std::vector<Bar>& bars, float step = 0.02f, float maximum = 0.2f) {
  Security s;
  fill(s, bars);
  DataArray r;
  EXPECT_EQ(IndicatorLib::calcSar(&r, &s, step, maximum), 1);
  return values(r);
}

}  // namespace

TEST(Sar, StartsLongOrShortByTheFirstHighThatDiffers) {
  struct Case {
    const char* what;
    std::vector<Bar> bars;
    float first;
  };
  // Nine equal highs put the rise to 12 at index 9, too late to decide the direction, so the
  // series starts short at the first high, 10.
  std::vector<Bar> flat(9, range(10, 8));
  flat.push_back(range(12, 9));  // beyond the seven highs compared
  const Case cases[] = {
      {"rising highs: long from the first low", {range(10, 8), range(11, 9), range(12, 10)}, 8},
      {"falling highs: short from the first high", {range(10, 8), range(9, 7), range(8, 6)}, 10},
      {"equal highs, then a rise: long", {range(10, 8), range(10, 8), range(11, 9)}, 8},
      {"equal highs, then a fall: short", {range(10, 8), range(10, 8), range(9, 7)}, 10},
      {"equal for seven bars: short", flat, 10},
      {"one record: short", {range(10, 8)}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> v = sar(c.bars);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], c.first);
  }
  // Long: the next stop stays at or below the lows before it.
  const std::vector<float> v = sar({range(10, 8), range(11, 9), range(12, 10)});
  // Bar 0's low of 8 holds the stop back from 8.04.
  EXPECT_EQ(v[1], 8);  // 8 + 0.02 x 2 lies above the first low
  // The extreme moved to 11 and the factor to 0.04.
  EXPECT_EQ(v[2], 8.0f + 3.0f * (0.02f + 0.02f));
}

TEST(Sar, ReversesWhenTheBarReachesTheStop) {
  // Long from 8; after bar 1 the extreme is 11 and the factor 0.04, so the
  // stop for bar 2 is 8 + 3 x 0.04.
  const float stop = 8.0f + (11.0f - 8.0f) * (0.02f + 0.02f);
  struct Case {
    const char* what;
    Bar bar2;
    bool reverses;
  };
  const Case cases[] = {
      {"a range around the stop", range(9, 8), true},
      {"a low exactly at the stop", range(9, stop), true},
      {"a bar wholly below the stop", range(8.1f, 7.5f), true},
      {"a low above the stop", range(9, 8.5f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> v = sar({range(10, 8), range(11, 9), c.bar2, range(9, 7)});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1], 8);
    // On a reversal the stop jumps to the old extreme, 11, and the factor falls back to its first
    // step. With a low of 8 the following stop is 11 - 3 x 0.02 = 10.94.
    if (c.reverses) {
      // Short from the extreme point, toward the bar's low.
      EXPECT_EQ(v[2], 11);
      EXPECT_EQ(v[3], 11.0f - (11.0f - c.bar2.low) * 0.02f);
    } else {
      EXPECT_EQ(v[2], stop);
    }
  }
}

TEST(Sar, AStepAboveTheMaximumIsCutToItAfterTheFirstMove) {
  // The second low of 9.5 leaves room to see the cut: the maximum gives 8 + 4 x 0.2 = 8.8, while
  // an uncut factor of 0.5 would give 10 and be held at 9.5.
  const std::vector<float> v = sar({range(10, 8), range(12, 9.5f), range(13, 11)}, 0.5f, 0.2f);
  EXPECT_EQ(v[1], 8);                         // 8 + 0.5 x 2 = 9, held at the first low
  EXPECT_EQ(v[2], 8.0f + (12.0f - 8.0f) * 0.2f);  // the factor is the maximum from here on
}

TEST(Sar, PassesOverABarWithoutPrices) {
  // The bar from 1 to 50 is far wider than its neighbours, so using its prices by mistake would
  // move the extreme or force a reversal.
  const std::vector<Bar> bars = {range(10, 8), range(11, 9), range(50, 1), range(12, 10), range(13, 11)};
  Security s;
  fill(s, bars);
  s.setHighAt(2, M);
  s.setLowAt(2, M);
  DataArray r;
  ASSERT_EQ(IndicatorLib::calcSar(&r, &s, 0.02f, 0.2f), 1);
  // The same bars with the gap taken out must give the same stops, bit for bit: the missing bar
  // changes neither the extreme nor the factor.
  const std::vector<float> without = sar({range(10, 8), range(11, 9), range(12, 10), range(13, 11)});
  expectSeries(r, {without[0], without[1], N, without[2], without[3]}, 0.0);
}

TEST(Zig, PointsAndPercentExamples) {
  struct Case {
    const char* what;
    std::vector<float> closes;
    int missingFirst;  // leading closes made missing
    float change;
    // The cases use 1 for a change in points and 2 for a change in percent.
    int32_t mode;
    std::vector<float> expected;
  };
  // With a change of 2 points, 10, 13 and 9 are turns, and the 12 between them becomes 11 on the
  // straight line from 13 to 9. The last leg ends at the last close even when it is too small to
  // be a swing, as with 9 to 10 here or 80 to 85 at 10 percent. Without any turn, one line joins
  // the first and last closes.
  const Case cases[] = {
      {"points", {10, 13, 12, 9, 10}, 0, 2, 1, {10, 13, 11, 9, 10}},
      {"percent, a first swing down", {100, 80, 85}, 0, 10, 2, {100, 80, 85}},
      {"leading missing values", {1, 1, 10, 13, 12, 9, 10}, 2, 2, 1, {N, N, 10, 13, 11, 9, 10}},
      {"a rise too small to turn", {10, 11, 10.5f, 11.5f}, 0, 5, 1, {10, 10.5f, 11, 11.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    std::vector<Bar> bars;
    for (float v : c.closes) bars.push_back({v, v, v, v});
    fill(s, bars);
    for (int i = 0; i < c.missingFirst; ++i) s.setCloseAt(i, M);
    DataArray closes(&s, 'C'), r;
    ASSERT_EQ(IndicatorLib::calcZig(&r, &closes, c.change, c.mode), 1);
    expectSeries(r, c.expected);
  }
  Security s;
  fill(s, closesOnly({10, 12}));
  DataArray closes(&s, 'C'), r;
  // A change of zero or less is refused.
  EXPECT_EQ(IndicatorLib::calcZig(&r, &closes, 0, 1), 0);
  EXPECT_EQ(IndicatorLib::calcZig(&r, &closes, -1, 1), 0);
}

TEST(Std, WorkedValuesAndRefusals) {
  Security s;
  fill(s, closesOnly({1, 3, 3}));
  DataArray x(&s, 'C'), r;
  ASSERT_EQ(IndicatorLib::calcStd(&r, &x, 2, 1.0f, 'S'), 1);
  // The window 1, 3 has mean 2 and squared differences adding up to 2. The divisor is one less
  // than the periods, here 1, which gives the root of 2; dividing by 2 would give 1.
  expectSeries(r, {N, std::sqrt(2.0f), 0});
  // With one period that divisor would be 0, so the expected deviation is a plain 0 for each
  // record.
  ASSERT_EQ(IndicatorLib::calcStd(&r, &x, 1, 1.0f, 'S'), 1);
  expectSeries(r, {0, 0, 0}, 0.0);
  ASSERT_EQ(IndicatorLib::calcStd(&r, &x, 2, 3.0f, 'S'), 1);
  expectSeries(r, {N, 3 * std::sqrt(2.0f), 0});
  DataArray refused;
  EXPECT_EQ(IndicatorLib::calcStd(&refused, &x, 3, 1.0f, 'S'), 0);  // not fewer periods than records
  EXPECT_EQ(IndicatorLib::calcStd(&refused, &x, 0, 1.0f, 'S'), 0);
  // These refusals leave the output array without elements, unlike the refused band below, whose
  // arrays are sized and filled with missing values.
  EXPECT_EQ(refused.count(), 0);
}

TEST(Std, AWindowWithAMissingValueHasNoDeviation) {
  Security s;
  fill(s, closesOnly({10, 11, 12, 13, 14, 15, 16}));
  s.setCloseAt(3, M);
  DataArray x(&s, 'C'), r;
  ASSERT_EQ(IndicatorLib::calcStd(&r, &x, 2, 1.0f, 'S'), 1);
  // Neighbouring closes differ by 1, so each lies 0.5 from the mean and the squares add up to 0.5.
  // The gap at index 3 spoils the two windows that contain it, those ending at 3 and 4.
  const float d = std::sqrt(0.5f);
  expectSeries(r, {N, d, d, N, N, d, d});
}

TEST(Std, TheBandIsWidthDeviationsAroundTheAverage) {
  Security s;
  fill(s, trending(40));
  DataArray x(&s, 'C');
  for (char method : {'S', 'E', 'W'}) {
    SCOPED_TRACE(method);
    DataArray upper, middle, lower, sd, average;
    ASSERT_EQ(IndicatorLib::computeKind20(&upper, &middle, &lower, &x, 10, 2.0f, method), 1);
    ASSERT_EQ(IndicatorLib::calcStd(&sd, &x, 10, 1.0f, method), 1);
    average.movingAverage(x, 10, method, 0.0f);
    // The middle line must equal the plain moving average exactly; the distances below get a
    // tolerance because subtracting two rounded prices loses digits.
    EXPECT_EQ(values(middle), values(average));
    EXPECT_EQ(firstValue(upper), 9);
    for (int32_t i = 9; i < 40; ++i) {
      EXPECT_TRUE(near(upper.valueAt(i) - middle.valueAt(i), 2 * sd.valueAt(i), 1e-5, 50)) << i;
      EXPECT_TRUE(near(middle.valueAt(i) - lower.valueAt(i), 2 * sd.valueAt(i), 1e-5, 50)) << i;
    }
  }
  DataArray upper, middle, lower;
  EXPECT_EQ(IndicatorLib::computeKind20(&upper, &middle, &lower, &x, 40, 2.0f, 'S'), 0);
  for (DataArray* r : {&upper, &middle, &lower}) {
    EXPECT_EQ(r->count(), 40);
    // firstValue gives the element count when no value is present, so 40 means that the whole
    // array is missing.
    EXPECT_EQ(firstValue(*r), 40);
  }
}

TEST(Volatility, FirstValues) {
  for (int n : {14, 15}) {
    Security s;
    fill(s, trending(n));
    DataArray r;
    // Fourteen periods need at least fifteen records, yet once there are enough the first value
    // stands at index 13, where the first window is full.
    EXPECT_EQ(IndicatorLib::calcVolw(&r, &s, 14, 3.0f), n == 15 ? 1 : 0);
    EXPECT_EQ(firstValue(r), n == 15 ? 13 : n);
  }
  Security s;
  fill(s, trending(40));
  DataArray r;
  ASSERT_EQ(IndicatorLib::calcVol(&r, &s, 10, 5, 2), 1);
  // The two delays add up: 9 records before a ten-record window is full, then 5 more, giving index
  // 14.
  EXPECT_EQ(firstValue(r), 10 - 1 + 5);
  EXPECT_EQ(IndicatorLib::calcVolw(&r, &s, 14, 0.0f), 0);
  EXPECT_EQ(IndicatorLib::calcVol(&r, &s, 0, 5, 2), 0);
  EXPECT_EQ(IndicatorLib::calcVol(&r, &s, 10, 0, 2), 0);
}

TEST(Volatility, WilderAverageOfTheTrueRange) {
  const std::vector<Bar> bars = trending(20);
  Security s;
  fill(s, bars);
  DataArray r;
  ASSERT_EQ(IndicatorLib::calcVolw(&r, &s, 4, 3.0f), 1);
  std::vector<float> tr;
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    const float prev = i ? bars[i - 1].close : b.low;
    // The true range also covers a gap from the previous close. The first bar has no previous
    // close and uses its high less its low.
    tr.push_back(i ? std::max({b.high - b.low, b.high - prev, prev - b.low}) : b.high - b.low);
  }
  // The additions are grouped from left to right because float sums depend on their order and the
  // comparison allows no tolerance.
  std::vector<float> expected = {N, N, N, (((tr[0] + tr[1]) + tr[2]) + tr[3]) / 4.0f};
  // Each step weighs the previous average by the periods less one, 3 of 4, and the new range by 1
  // of 4. It builds on the float already stored, so rounding carries forward as in the
  // computation.
  for (size_t i = 4; i < tr.size(); ++i) expected.push_back((expected.back() * 3.0f + tr[i]) / 4.0f);
  expectSeries(r, expected, 0.0);
}
