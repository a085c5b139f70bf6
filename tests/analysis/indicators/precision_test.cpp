// Window sums over a million values: the last windows of the running sums
// agree with sums formed afresh for each window.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

constexpr int32_t kValues = 1000000;

// A random walk around `level` with steps of `step`.
DataArray walk(float level, float step, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, step);
  DataArray a;
  a.expandTo(kValues);
  double x = level;
  for (int32_t i = 0; i < kValues; ++i) {
    x += d(rng);
    a.values()[i] = float(x);
  }
  a.setCount(kValues);
  a.setStartDate(Date(dateValueAtNoon(1, 3, 2000)));
  a.setEndDate(Date(dateValueAtNoon(1, 3, 2000) + 60u * (kValues - 1)));
  return a;
}

double mean(const float* x, int32_t from, int32_t n) {
  double s = 0;
  for (int32_t j = from; j < from + n; ++j) s += x[j];
  return s / n;
}

}  // namespace

TEST(Precision, StandardDeviationOfTheLastWindows) {
  struct Case {
    const char* what;
    float level, step;
    int32_t p;
  };
  // The second walk sits at 10000 with moves of 0.01: the squares of the
  // values are 10^8 times the squares of the deviations.
  for (const Case& c : {Case{"a walk around 100", 100, 0.5f, 200}, Case{"a high price, small moves", 10000, 0.01f, 14}}) {
    SCOPED_TRACE(c.what);
    DataArray x = walk(c.level, c.step, 3), r;
    ASSERT_EQ(IndicatorLib::calcStd(&r, &x, c.p, 1.0f, 'S'), 1);
    const float* v = x.values();
    for (int32_t i = kValues - 5; i < kValues; ++i) {
      // The deviations around the average as the series stores it.
      const double m = float(mean(v, i - c.p + 1, c.p));
      double ss = 0;
      for (int32_t j = i - c.p + 1; j <= i; ++j) ss += (v[j] - m) * (v[j] - m);
      EXPECT_TRUE(near(r.valueAt(i), float(std::sqrt(ss / (c.p - 1))), 1e-5)) << i;
    }
  }
}

TEST(Precision, SlopeAndCorrelationOfTheLastWindows) {
  DataArray x = walk(100, 0.5f, 5), y = walk(50, 0.2f, 6);
  y.setStartDate(x.startDate());
  y.setEndDate(x.endDate());
  const int32_t n = 400;
  DataArray slope, correl;
  ASSERT_EQ(IndicatorLib2::calcSlope(&slope, &x, n), 1);
  ASSERT_EQ(IndicatorLib2::calcCorrel(&correl, &x, &y, n, 0), 1);
  const float* a = x.values();
  const float* b = y.values();
  for (int32_t i = kValues - 5; i < kValues; ++i) {
    const int32_t lo = i - n + 1;
    const double ma = mean(a, lo, n), mb = mean(b, lo, n), mj = (n + 1) / 2.0;
    double sjj = 0, sja = 0, saa = 0, sbb = 0, sab = 0;
    for (int32_t j = lo; j <= i; ++j) {
      const double dj = (j - lo + 1) - mj, da = a[j] - ma, db = b[j] - mb;
      sjj += dj * dj;
      sja += dj * da;
      saa += da * da;
      sbb += db * db;
      sab += da * db;
    }
    EXPECT_TRUE(near(slope.valueAt(i), float(sja / sjj), 1e-6, 0.01)) << i;
    EXPECT_TRUE(near(correl.valueAt(i), float(sab / std::sqrt(saa * sbb)), 1e-6)) << i;
  }
}
