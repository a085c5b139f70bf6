// Rate of change, momentum, percent change, median price, weighted close,
// the price and volume oscillators, MACD and trix.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/indicators/indicatorlib.h"
#include "indicator_fixture.h"

using namespace indtest;

// The closes 10, 12, 9 give changes that can be checked by hand: 12 from 10 is 20 % or 2 points,
// and 9 from 12 is -25 % or -3 points. Momentum is the ratio instead, 12 / 10 * 100 = 120 and 9 /
// 12 * 100 = 75. Percent change measures from the first close, so 9 against 10 gives -10.
TEST(Momentum, WorkedValuesOnTenTwelveNine) {
  Security s;
  fill(s, closesOnly({10, 12, 9}));
  DataArray closes(&s, 'C');
  struct Case {
    const char* what;
    std::function<int16_t(DataArray&)> compute;
    std::vector<float> expected;
  };
  // The last argument of calcRoc picks percent (2) or points (1). The last case has a span as long
  // as the series: no bar has a base, yet the call still succeeds with every value reserved.
  const Case cases[] = {
      {"roc percent", [&](DataArray& r) { return IndicatorLib::calcRoc(&r, &closes, 1, 2); }, {N, 20, -25}},
      {"roc points", [&](DataArray& r) { return IndicatorLib::calcRoc(&r, &closes, 1, 1); }, {N, 2, -3}},
      {"mo", [&](DataArray& r) { return IndicatorLib::calcMo(&r, &s, 1); }, {N, 120, 75}},
      {"per", [&](DataArray& r) { return IndicatorLib::calcPer(&r, &s); }, {N, 20, -10}},
      {"roc over the whole count", [&](DataArray& r) { return IndicatorLib::calcRoc(&r, &closes, 3, 2); }, {N, N, N}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataArray r;
    ASSERT_EQ(c.compute(r), 1);
    expectSeries(r, c.expected);
  }
}

// A bar has no change when its own value or its base is missing, or when the base is 0, even in
// points, where 5 - 0 could be formed. Percent change keeps the first close as its base: a gap at
// bar 2 costs only that bar (12 against 10 is 20 again), while a first close that is 0 or missing
// leaves no value at all.
TEST(Momentum, NoChangeFromAZeroOrMissingValue) {
  struct Case {
    const char* what;
    std::vector<float> closes;
    int missing;  // a close made missing after filling, or -1
    std::vector<float> rocPercent, rocPoints, mo, per;
  };
  const Case cases[] = {
      {"a close of 0", {0, 5, 6}, -1, {N, N, 20}, {N, N, 1}, {N, N, 120}, {N, N, N}},
      // A missing close is no close of 0: no -100 % and no jump after it.
      {"a missing close", {10, 11, 99, 12, 13}, 2, {N, 10, N, N, 100.0f / 12.0f}, {N, 1, N, N, 1},
       {N, 110, N, N, 1300.0f / 12.0f}, {N, 10, N, 20, 30}},
      {"a missing first close", {99, 11, 12}, 0, {N, N, 100.0f / 11.0f}, {N, N, 1}, {N, N, 1200.0f / 11.0f}, {N, N, N}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security s;
    std::vector<Bar> bars;
    // The low stops at 0, so the close of 0 does not come with a negative low.
    for (float v : c.closes) bars.push_back({v, v + 1, v > 1 ? v - 1 : 0, v});
    fill(s, bars);
    // Set before the closes are read into a series, so the functions given the series and those
    // given the security judge the same gap. The bar keeps its record; only the close is reserved.
    if (c.missing >= 0) s.setCloseAt(c.missing, M);
    DataArray closes(&s, 'C');
    DataArray a, b, m, p;
    ASSERT_EQ(IndicatorLib::calcRoc(&a, &closes, 1, 2), 1);
    ASSERT_EQ(IndicatorLib::calcRoc(&b, &closes, 1, 1), 1);
    ASSERT_EQ(IndicatorLib::calcMo(&m, &s, 1), 1);
    ASSERT_EQ(IndicatorLib::calcPer(&p, &s), 1);
    expectSeries(a, c.rocPercent);
    expectSeries(b, c.rocPoints);
    expectSeries(m, c.mo);
    expectSeries(p, c.per);
  }
}

// Bar 0 gives (12 + 8) / 2 = 10 and (12 + 8 + 2 * 11) / 4 = 10.5. On bar 1 a low read as 0 would
// give 7 and 10, both plausible, so the test asks for the reserved value.
TEST(Momentum, MedianPriceAndWeightedClose) {
  Security s;
  fill(s, {{9, 12, 8, 11}, {10, 14, 10, 13}});
  s.setLowAt(1, M);
  DataArray mp, wc;
  ASSERT_EQ(IndicatorLib::calcMp(&mp, &s), 1);
  ASSERT_EQ(IndicatorLib::calcWc(&wc, &s), 1);
  // A missing low is no low of 0.
  expectSeries(mp, {10, N});
  expectSeries(wc, {10.5f, N});
}

TEST(Momentum, OscillatorsAreTheDifferenceOfTwoAverages) {
  Security s;
  fill(s, trending(40));
  for (char field : {'C', 'V'}) {
    DataArray x(&s, field);
    for (char method : {'S', 'W', 'E'}) {
      SCOPED_TRACE(std::string(1, field) + method);
      DataArray a, b;
      a.movingAverage(x, 5, method, 0.0f);
      b.movingAverage(x, 12, method, 0.0f);
      DataArray points, percent;
      auto osc = field == 'C' ? IndicatorLib::calcOscp : IndicatorLib::calcOscv;
      ASSERT_EQ(osc(&points, &s, 5, 12, 1, method), 1);
      ASSERT_EQ(osc(&percent, &s, 5, 12, 2, method), 1);
      // The longer average decides the first index: a window of 12 is first full at index 11.
      EXPECT_EQ(firstValue(points), 11);
      std::vector<float> d, pct;
      for (int32_t i = 0; i < x.count(); ++i) {
        const float u = a.valueAt(i), v = b.valueAt(i);
        d.push_back(isSentinel(u) || isSentinel(v) ? N : u - v);
        pct.push_back(isSentinel(u) || isSentinel(v) ? N : (u - v) / v * 100.0f);
      }
      // Tolerance 0 asks for equal floats, so the expected values are formed in float and in the
      // same order: subtract, divide by the longer average, multiply by 100.
      expectSeries(points, d, 0.0);
      expectSeries(percent, pct, 0.0);
    }
  }
  DataArray r;
  EXPECT_EQ(IndicatorLib::calcOscp(&r, &s, 0, 12, 1, 'S'), 0);
  EXPECT_EQ(firstValue(r), r.count());  // refused: nothing written
}

TEST(Momentum, FirstValuesOfMacdAndTrix) {
  struct Case {
    int bars;
    int32_t line, signal;  // first indexes; the count when none
  };
  // The slow average of 26 first has a value at index 25, and the signal needs nine values of the
  // line, so it starts at 25 + 8 = 33. The lengths 25, 26 and 34 sit on these borders: no line, a
  // line without a signal, and a signal on the last bar only.
  for (const Case& c : {Case{25, 25, 25}, Case{26, 25, 26}, Case{34, 25, 33}, Case{60, 25, 33}}) {
    SCOPED_TRACE(c.bars);
    Security s;
    fill(s, trending(c.bars));
    DataArray line, signal;
    ASSERT_EQ(IndicatorLib::calcMacd(&line, &signal, &s), 1);
    EXPECT_EQ(line.count(), c.bars);
    EXPECT_EQ(firstValue(line), c.line);
    EXPECT_EQ(firstValue(signal), c.signal);
  }
  Security s;
  fill(s, trending(60));
  DataArray closes(&s, 'C');
  for (int32_t p : {1, 3, 7}) {
    SCOPED_TRACE(p);
    DataArray t;
    ASSERT_EQ(IndicatorLib::calcTrix(&t, &closes, p, 'E', 2), 1);
    // Each of three averages in a row delays the start by p - 1, and the change from the bar
    // before adds one: 3 * (p - 1) + 1. For p = 7 that is index 19.
    EXPECT_EQ(firstValue(t), 3 * p - 2);
  }
}
