// Swing index, correlation, detrended oscillator, ease of movement, the
// least-squares forecast and slope, typical price and the vertical
// horizontal filter.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/indicators/indicatorlib2.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

// A security of closes only, with the closes at `missing` made missing.
void closesSecurity(Security& s, const std::vector<float>& closes, std::vector<int> missing = {}) {
  std::vector<Bar> bars;
  for (float v : closes) bars.push_back({v, v, v, v});
  fill(s, bars);
  for (int i : missing) s.setCloseAt(i, M);
}

std::vector<float> ramp(int n, float start = 1, float step = 1) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) out.push_back(start + step * float(i));
  return out;
}

}  // namespace

TEST(Swing, ValuesGapsAndTheRunningTotal) {
  Security s;
  fill(s, {{9.5f, 10.5f, 9, 10}, {10, 12, 9, 11}, {11, 12, 10, 11.5f}, {11, 13, 11, 12.5f}});
  s.setOpenAt(2, M);
  DataArray r, total;
  ASSERT_EQ(IndicatorLib2::calcSwing(&r, &s, 3), 1);
  // Bar 1: A = |12 - 10| = 2, B = 1, D = 3 (the largest), E = 0.5:
  // R = 3 + 0.125, K = 2; 50 (1 + 0.5 + 0.125) / R x K / 3.
  const float bar1 = 50.0f * (1.0f + 0.5f * 1.0f + 0.25f * 0.5f) / 3.125f * 2.0f / 3.0f;
  // Bar 3 follows the bar without an open: no value either.
  expectSeries(r, {N, bar1, N, N});
  ASSERT_EQ(IndicatorLib2::calcAswing(&total, &s, 3), 1);
  expectSeries(total, {N, bar1, N, N});
  DataArray refused;
  EXPECT_EQ(IndicatorLib2::calcSwing(&refused, &s, 0), 0);
  EXPECT_EQ(refused.count(), 0);
  EXPECT_EQ(IndicatorLib2::calcAswing(&refused, &s, -1), 0);
}

TEST(Swing, AswingSkipsTheBarsWithoutAValue) {
  const std::vector<Bar> bars = trending(12);
  Security s;
  fill(s, bars);
  s.setCloseAt(5, M);
  DataArray swing, total;
  ASSERT_EQ(IndicatorLib2::calcSwing(&swing, &s, 10), 1);
  ASSERT_EQ(IndicatorLib2::calcAswing(&total, &s, 10), 1);
  double sum = 0;
  for (int32_t i = 1; i < 12; ++i) {
    const float v = swing.valueAt(i);
    if (i == 5 || i == 6) {
      EXPECT_EQ(v, N) << i;
      continue;
    }
    sum += v;
    EXPECT_TRUE(near(total.valueAt(i), float(sum), 1e-6, 10)) << i;
  }
}

TEST(Correl, PerfectConstantAndLagged) {
  Security a, b, flat;
  closesSecurity(a, ramp(20));
  closesSecurity(b, ramp(20, 5, -0.5f));
  std::vector<float> withFlat = ramp(20);
  for (int i = 8; i < 14; ++i) withFlat[size_t(i)] = 7;
  closesSecurity(flat, withFlat);
  DataArray x(&a, 'C'), y(&b, 'C'), z(&flat, 'C');
  DataArray r;
  ASSERT_EQ(IndicatorLib2::calcCorrel(&r, &x, &y, 5, 0), 1);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(r.valueAt(i), i < 4 ? N : -1.0f) << i;
  // A window where one series holds one whole number throughout.
  ASSERT_EQ(IndicatorLib2::calcCorrel(&r, &x, &z, 5, 0), 1);
  for (int32_t i = 12; i <= 13; ++i) EXPECT_EQ(r.valueAt(i), N) << i;
  EXPECT_FALSE(isSentinel(r.valueAt(11)));
  // Lag 3: the second series starts three records later.
  DataArray lagged(&b, 'C');
  ASSERT_EQ(IndicatorLib2::calcCorrel(&r, &x, &lagged, 5, 3), 1);
  EXPECT_EQ(firstValue(r), 3 + 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lagged.valueAt(i), N);  // shifted in place
  EXPECT_EQ(lagged.valueAt(3), 5.0f);
  EXPECT_EQ(IndicatorLib2::calcCorrel(&r, &x, &y, 1, 0), 0);
  EXPECT_EQ(IndicatorLib2::calcCorrel(&r, &x, &y, 5, -1), 0);
}

TEST(Dpo, TenPeriodsOnAHundredBars) {
  Security s;
  fill(s, trending(100));
  DataArray x(&s, 'C'), r, average;
  ASSERT_EQ(IndicatorLib2::calcDpo(&r, &x, 10), 1);
  average.movingAverage(x, 10, 'S', 0.0f);
  ASSERT_EQ(r.count(), 100);
  for (int32_t i = 0; i < 100; ++i) {
    if (i < 3 || i >= 94)
      EXPECT_EQ(r.valueAt(i), N) << i;
    else
      EXPECT_EQ(r.valueAt(i), x.valueAt(i) - average.valueAt(i + 6)) << i;
  }
  EXPECT_EQ(IndicatorLib2::calcDpo(&r, &x, 0), 0);
}

TEST(Emv, ScalesAndRawValues) {
  Security s;
  fill(s, {{10, 11, 9, 10, 20000}, {11, 12, 10, 11, 10000}, {11, 12, 12, 12, 5000}, {12, 13, 12, 12, 0},
           {12, 13, 11, 12, 7000}, {12, 14, 12, 13, 8000}});
  s.setLowAt(3, 13);  // high = low, no volume
  s.setVolumeAt(5, MISSING_VALUE);
  DataArray r;
  EXPECT_EQ(IndicatorLib2::calcEmv(&r, &s, 1, 'S', 5), 0);
  EXPECT_EQ(IndicatorLib2::calcEmv(&r, &s, 0, 'S', 1), 0);
  ASSERT_EQ(IndicatorLib2::calcEmv(&r, &s, 1, 'S', 1), 1);
  // Bar 1: box ratio 10000 x 0.0001 / 2 = 0.5, the middle moved by 1.
  // Bar 2: high = low with volume: 0. Bar 3: high = low, no volume.
  // Bar 4: 7000 x 0.0001 / 2 = 0.35, the middle moved 12 - 13. Bar 5: no volume.
  expectSeries(r, {N, 2, 0, N, (12.0f - 13.0f) / (7000.0f * 0.0001f / 2.0f), N});
  DataArray scaled;
  ASSERT_EQ(IndicatorLib2::calcEmv(&scaled, &s, 1, 'S', 100), 1);
  EXPECT_TRUE(near(scaled.valueAt(1), 0.02f));
}

TEST(LeastSquares, PeriodOneHasNoLine) {
  Security s;
  closesSecurity(s, ramp(10));
  DataArray x(&s, 'C'), tsf, slope;
  ASSERT_EQ(IndicatorLib2::calcTsf(&tsf, &x, 1), 1);
  ASSERT_EQ(IndicatorLib2::calcSlope(&slope, &x, 1), 1);
  EXPECT_EQ(firstValue(tsf), 10);
  EXPECT_EQ(firstValue(slope), 10);
  EXPECT_EQ(IndicatorLib2::calcTsf(&tsf, &x, 0), 0);
  EXPECT_EQ(IndicatorLib2::calcSlope(&slope, &x, -2), 0);
}

TEST(LeastSquares, SlopeOfARampIsOneForLongWindows) {
  Security s;
  closesSecurity(s, ramp(2000, 1000));
  DataArray x(&s, 'C');
  for (int32_t n : {2, 14, 400, 401, 1500}) {
    SCOPED_TRACE(n);
    DataArray slope, tsf;
    ASSERT_EQ(IndicatorLib2::calcSlope(&slope, &x, n), 1);
    ASSERT_EQ(IndicatorLib2::calcTsf(&tsf, &x, n), 1);
    EXPECT_EQ(firstValue(slope), n - 1);
    for (int32_t i = n - 1; i < 2000; i += 97) {
      EXPECT_TRUE(near(slope.valueAt(i), 1.0f, 1e-6)) << i;
      // The line's value at the bar itself is the bar's value.
      EXPECT_TRUE(near(tsf.valueAt(i), x.valueAt(i), 1e-6)) << i;
    }
  }
  DataArray longer;
  ASSERT_EQ(IndicatorLib2::calcSlope(&longer, &x, 2001), 1);
  EXPECT_EQ(firstValue(longer), 2000);
}

TEST(LeastSquares, AWindowHoldingAMissingValueHasNoLine) {
  Security s;
  closesSecurity(s, {1, 3, 2, 5, 4, 6, 8, 7}, {4});
  DataArray x(&s, 'C'), slope, tsf;
  ASSERT_EQ(IndicatorLib2::calcSlope(&slope, &x, 3), 1);
  ASSERT_EQ(IndicatorLib2::calcTsf(&tsf, &x, 3), 1);
  // Windows of 3: 1 3 2 -> slope 0.5; 3 2 5 -> 1; then three windows hold
  // the missing value; 6 8 7 -> 0.5.
  expectSeries(slope, {N, N, 0.5f, 1, N, N, N, 0.5f});
  expectSeries(tsf, {N, N, 2.5f, 13.0f / 3.0f, N, N, N, 7.5f});
}

TEST(Typical, ThirtyTwoThirds) {
  Security s;
  fill(s, {{10, 12, 9, 11}, {10, 12, 9, 11}});
  s.setHighAt(1, M);
  DataArray r;
  ASSERT_EQ(IndicatorLib2::calcTypical(&r, &s), 1);
  expectSeries(r, {float(32.0 / 3.0), N}, 0.0);
  Security empty;
  DataArray none;
  EXPECT_EQ(IndicatorLib2::calcTypical(&none, &empty), 0);
  EXPECT_EQ(none.count(), 0);
}

TEST(Vhf, ConstantSeriesAndATrend) {
  Security flat, up;
  closesSecurity(flat, std::vector<float>(30, 12));
  closesSecurity(up, {10, 11, 10, 12, 13, 12, 14});
  DataArray x(&flat, 'C'), y(&up, 'C'), r;
  ASSERT_EQ(IndicatorLib2::calcVhf(&r, &x, 5), 1);
  EXPECT_EQ(r.count(), 30);
  EXPECT_EQ(firstValue(r), 30);
  ASSERT_EQ(IndicatorLib2::calcVhf(&r, &y, 3), 1);
  // (highest - lowest) / sum of |changes| over 3: from index 3.
  expectSeries(r, {N, N, N, 2.0f / 4.0f, 3.0f / 4.0f, 1.0f / 4.0f, 2.0f / 4.0f});
  EXPECT_EQ(IndicatorLib2::calcVhf(&r, &y, 0), 0);
}
