// Directional movement: +DI, -DI, DX, ADX, ADXR and the commodity selection
// index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "indicator_fixture.h"

using namespace indtest;

TEST(Directional, FirstValues) {
  struct Case {
    int32_t code;
    int bars;
    int32_t first;  // the count when there is none
  };
  const Case cases[] = {
      {IndicatorLib::PLUS_DI, 14, 14}, {IndicatorLib::PLUS_DI, 15, 14}, {IndicatorLib::MINUS_DI, 15, 14},
      {IndicatorLib::DX, 60, 14},      {IndicatorLib::ADX, 60, 27},     {IndicatorLib::ADXR, 60, 40},
      {IndicatorLib::CSI, 60, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " over " << c.bars);
    Security s;
    fill(s, trending(c.bars));
    DataArray r;
    IndicatorLib::calcDirectional(c.code, &r, &s, 14, 1.0f);
    EXPECT_EQ(r.count(), c.bars);
    EXPECT_EQ(firstValue(r), c.first);
    if (c.code == IndicatorLib::CSI) continue;
    for (int32_t i = c.first; i < r.count(); ++i) {
      const float v = r.valueAt(i);
      if (!isSentinel(v)) {
        EXPECT_EQ(v, std::trunc(v)) << "index " << i;
      }
    }
  }
}

TEST(Directional, NoDirectionGivesNoDx) {
  // A rise, then a long flat stretch: both indicators round to 0.
  std::vector<Bar> bars = trending(6);
  for (int i = 0; i < 60; ++i) bars.push_back({60, 61, 59, 60});
  Security s;
  fill(s, bars);
  DataArray plus, minus, dx;
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::PLUS_DI, &plus, &s, 5, 0), 1);
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::MINUS_DI, &minus, &s, 5, 0), 1);
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::DX, &dx, &s, 5, 0), 1);
  int flat = 0;
  for (int32_t i = 5; i < dx.count(); ++i) {
    if (plus.valueAt(i) == 0 && minus.valueAt(i) == 0) {
      ++flat;
      EXPECT_EQ(dx.valueAt(i), N) << i;
    } else {
      EXPECT_FALSE(isSentinel(dx.valueAt(i))) << i;
    }
  }
  EXPECT_GT(flat, 20);
}

TEST(Directional, CsiIsAdxrTimesTheAverageTrueRangeTimesTheFactor) {
  Security s;
  fill(s, trending(50));
  DataArray adxr, csi, range;
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::ADXR, &adxr, &s, 5, 0), 1);
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::CSI, &csi, &s, 5, 2.5f), 1);
  ASSERT_EQ(IndicatorLib::smoothedFieldSum(&range, 'R', &s, 5), 1);
  ASSERT_EQ(firstValue(csi), 13);
  for (int32_t i = 13; i < 50; ++i)
    EXPECT_EQ(csi.valueAt(i), adxr.valueAt(i) * (range.valueAt(i) / 5.0f) * 2.5f) << i;
}

TEST(Directional, Refusals) {
  Security s;
  fill(s, trending(30));
  struct Case {
    int32_t code, periods;
  };
  for (const Case& c : {Case{42, 14}, Case{35, 14}, Case{IndicatorLib::ADX, 0}, Case{IndicatorLib::PLUS_DI, -3}}) {
    SCOPED_TRACE(testing::Message() << c.code << ", " << c.periods);
    DataArray r;
    EXPECT_EQ(IndicatorLib::calcDirectional(c.code, &r, &s, c.periods, 1.0f), 0);
    // Initialised from the security: every slot without a value.
    EXPECT_EQ(r.count(), 30);
    EXPECT_EQ(firstValue(r), 30);
  }
  DataArray r;
  EXPECT_EQ(IndicatorLib::calcDirectionalIndicators(nullptr, nullptr, &r, &s, 14), 0);
  Security empty;
  EXPECT_EQ(IndicatorLib::calcDirectional(IndicatorLib::ADX, &r, &empty, 14, 1.0f), 0);
  EXPECT_EQ(r.count(), 0);
}

// ADX over 200 records follows its DX: the Wilder average's recursion runs
// on the average as it is (rounded at every step it would move only where
// DX differs from it by 100 or more, and sit still), and each value is
// rounded. Against the rule written out in double precision over the
// library's own DX.
TEST(Directional, Adx200FollowsItsDx) {
  std::mt19937 rng(5);
  std::normal_distribution<float> step(0.02f, 0.4f);
  std::uniform_real_distribution<float> spread(0.0f, 0.6f);
  std::vector<Bar> bars;
  float close = 100;
  for (int i = 0; i < 4000; ++i) {
    const float open = close;
    close = std::max(5.0f, close + step(rng) * (i % 1000 < 500 ? 1.0f : -1.0f));
    bars.push_back({open, std::max(open, close) + spread(rng), std::min(open, close) - spread(rng), close});
  }
  Security s;
  fill(s, bars);
  const int32_t p = 200;
  DataArray dx, adx;
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::DX, &dx, &s, p, 0), 1);
  ASSERT_EQ(IndicatorLib::calcDirectional(IndicatorLib::ADX, &adx, &s, p, 0), 1);
  ASSERT_EQ(firstValue(adx), 2 * p - 1);
  auto round = [](double v) { return float(v > 0 ? std::floor(v + 0.5) : std::trunc(v)); };
  double q = 0, stepped = 0;  // the rule, and the average rounded at every step
  int seen = 0;
  std::vector<float> distinct, distinctStepped;
  for (int32_t i = 0; i < adx.count(); ++i) {
    const float x = dx.valueAt(i);
    float want = N;
    if (!isSentinel(x)) {
      if (seen < p) {
        q += x;
        if (++seen == p) stepped = round(q /= p);
      } else {
        q = (q * (p - 1) + x) / p;
        stepped = round((stepped * (p - 1) + x) / p);
      }
      if (seen == p) want = round(q);
    }
    ASSERT_EQ(adx.valueAt(i), want) << i;
    if (want == N) continue;
    if (std::find(distinct.begin(), distinct.end(), want) == distinct.end()) distinct.push_back(want);
    if (std::find(distinctStepped.begin(), distinctStepped.end(), float(stepped)) == distinctStepped.end())
      distinctStepped.push_back(float(stepped));
  }
  // Rounded at every step the average never leaves its seed.
  EXPECT_EQ(distinctStepped.size(), 1u);
  EXPECT_GE(distinct.size(), 6u);
}
