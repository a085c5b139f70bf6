// The ten candlestick patterns: one fixture each that completes and a near
// miss, the first bars that can be judged, refused codes, missing prices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/indicators/indicatorlib2.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

// Bars of body 1 around 20, white and black in turn: the body average is 1
// and the close average about 20.
std::vector<Bar> filler(int n) {
  std::vector<Bar> out;
  for (int i = 0; i < n; ++i) {
    // Even bars rise from 19.5 to 20.5 and odd bars fall back, so ten closes in a row average
    // exactly 20.
    const float o = i % 2 ? 20.5f : 19.5f, c = i % 2 ? 19.5f : 20.5f;
    out.push_back({o, 20.75f, 19.25f, c});
  }
  return out;
}

Bar candle(float open, float close) { return {open, std::max(open, close) + 0.25f, std::min(open, close) - 0.25f, close}; }
// The arguments come as open, close, high, low, while Bar holds open, high, low, close; the call
// reorders them.
Bar candle(float open, float close, float high, float low) { return {open, high, low, close}; }

// The pattern's value on the last of the bars after 11 filler bars.
float lastValue(int32_t code, const std::vector<Bar>& tail) {
  // Eleven bars fill the averages before the tail starts, so a tail of two or three candles ends
  // at index 12 or 13, where every pattern can be judged.
  std::vector<Bar> bars = filler(11);
  bars.insert(bars.end(), tail.begin(), tail.end());
  Security s;
  fill(s, bars);
  DataArray r;
  EXPECT_EQ(IndicatorLib2::patternTest(&r, &s, code), 1);
  EXPECT_EQ(r.count(), int32_t(bars.size()));
  return r.valueAt(r.count() - 1);
}

}  // namespace

TEST(Patterns, EachCompletesAndMissesNarrowly) {
  // The nearest floats beside 24.5 and 15.5 give a star the smallest body there is. A doji test
  // that allowed any tolerance would accept them, and the near misses of codes 2 and 3 would fail.
  const float justAbove = std::nextafter(24.5f, 25.0f), justBelow = std::nextafter(15.5f, 15.0f);
  struct Case {
    const char* what;
    int32_t code;
    std::vector<Bar> tail;
    float expected;
  };
  // Each near miss changes one condition. For the dark cloud the first body runs from 20 to 24, so
  // its middle is 22: a close at 22 still counts, but an open equal to the high of 24.5 does not.
  // The long harami body, 23.5 to 21, still lies inside 20 to 24, so only its length of 2.5 can
  // refuse it.
  const Case cases[] = {
      {"dark cloud", 1, {candle(20, 24, 24.5f, 19.75f), candle(25, 21.5f)}, 1},
      {"dark cloud closing at the middle of the body", 1, {candle(20, 24, 24.5f, 19.75f), candle(25, 22)}, 1},
      {"dark cloud opening at the previous high", 1, {candle(20, 24, 24.5f, 19.75f), candle(24.5f, 21.5f)}, 0},
      {"piercing line", 8, {candle(20, 16, 20.25f, 15.5f), candle(15, 18.5f)}, 1},
      {"piercing line closing at the middle of the body", 8, {candle(20, 16, 20.25f, 15.5f), candle(15, 18)}, 1},
      {"piercing line opening at the previous low", 8, {candle(20, 16, 20.25f, 15.5f), candle(15.5f, 18.5f)}, 0},
      {"bearish harami", 6, {candle(20, 24), candle(23, 22)}, 1},
      {"bearish harami with a body too long", 6, {candle(20, 24), candle(23.5f, 21)}, 0},
      {"bullish harami", 7, {candle(20, 16), candle(17, 18)}, 1},
      {"bullish harami with a body too long", 7, {candle(20, 16), candle(17, 19.5f)}, 0},
      {"evening doji star", 2, {candle(20, 24), candle(24.5f, 24.5f), candle(24, 21)}, 1},
      {"evening doji star whose star has a body", 2, {candle(20, 24), candle(24.5f, justAbove), candle(24, 21)}, 0},
      {"evening star", 5, {candle(20, 24), candle(24.5f, justAbove), candle(24, 21)}, 1},
      {"evening star on a doji", 5, {candle(20, 24), candle(24.5f, 24.5f), candle(24, 21)}, 1},
      {"evening star closing too high", 5, {candle(20, 24), candle(24.5f, 25), candle(24, 22.5f)}, 0},
      {"morning doji star", 3, {candle(20, 16), candle(15.5f, 15.5f), candle(16, 19)}, 1},
      {"morning doji star whose star has a body", 3, {candle(20, 16), candle(15.5f, justBelow), candle(16, 19)}, 0},
      {"morning star", 4, {candle(20, 16), candle(15.5f, justBelow), candle(16, 19)}, 1},
      {"morning star closing too low", 4, {candle(20, 16), candle(15.5f, 15), candle(16, 18)}, 0},
      {"three black crows", 9, {candle(21, 19), candle(20, 18), candle(19, 17)}, 1},
      {"three black crows, the last body short", 9, {candle(21, 19), candle(20, 18), candle(18.5f, 17.75f)}, 0},
      {"three white soldiers", 10, {candle(19, 21), candle(20, 22), candle(21, 23)}, 1},
      {"three white soldiers, the last opening above", 10, {candle(19, 21), candle(20, 22), candle(22.5f, 24)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lastValue(c.code, c.tail), c.expected);
  }
}

TEST(Patterns, TheFirstBarsThatCanBeJudged) {
  for (int32_t code = 1; code <= 10; ++code) {
    SCOPED_TRACE(code);
    // The star patterns, codes 2 to 5, need one more bar of history than the others, so their
    // first judged bar is one later.
    const int32_t first = code >= 2 && code <= 5 ? 12 : 11;
    Security s;
    fill(s, filler(30));
    DataArray r;
    ASSERT_EQ(IndicatorLib2::patternTest(&r, &s, code), 1);
    EXPECT_EQ(firstValue(r), first);
    // A judged bar without the pattern holds 0, which differs from the reserved value of a bar
    // that cannot be judged.
    for (int32_t i = first; i < 30; ++i) EXPECT_EQ(r.valueAt(i), 0.0f) << i;
    Security few;
    fill(few, filler(11));
    // The result of the longer run is used again, so values left over from the 30 bars would show
    // here. With 11 bars the last index is 10, one short of the first that can be judged.
    ASSERT_EQ(IndicatorLib2::patternTest(&r, &few, code), 1);
    EXPECT_EQ(firstValue(r), 11);
  }
}

TEST(Patterns, CodesOutsideTheTable) {
  Security s;
  fill(s, filler(20));
  // These are the codes just beyond both ends of the table, and a negative one. A refused code
  // returns 0, but the result still has the length of the security, with every value reserved.
  for (int32_t code : {0, 11, -1}) {
    SCOPED_TRACE(code);
    DataArray r;
    EXPECT_EQ(IndicatorLib2::patternTest(&r, &s, code), 0);
    EXPECT_EQ(r.count(), 20);
    EXPECT_EQ(firstValue(r), 20);
  }
}

TEST(Patterns, AMissingCloseIsNoCloseOfZero) {
  // The bars whose averages hold the missing bar cannot be judged; after
  // them the close average has not been dragged down: a harami whose
  // middle lies just below it still completes.
  std::vector<Bar> bars = filler(27);
  // The two candles land at 27 and 28. The second body, 18.8 to 19.3, lies inside 16 to 20 and is
  // only 0.5 long, so the average of the closes is what could decide against it.
  bars.push_back(candle(20, 16));
  bars.push_back(candle(18.8f, 19.3f));
  Security s;
  fill(s, bars);
  s.setCloseAt(16, M);
  DataArray r;
  ASSERT_EQ(IndicatorLib2::patternTest(&r, &s, 7), 1);
  // B10 lacks a value for windows 16..25; the harami reads B10[i - 2].
  EXPECT_EQ(firstValue(r), 11);
  // Bars 16 and 17 touch the missing close directly. From 18 to 27 the average two bars back still
  // holds it; bar 28 is the first to read a window, 17 to 26, that is free of it.
  for (int32_t i = 16; i <= 27; ++i) EXPECT_EQ(r.valueAt(i), N) << i;
  EXPECT_EQ(r.valueAt(28), 1.0f);
  DataArray dark;
  ASSERT_EQ(IndicatorLib2::patternTest(&dark, &s, 1), 1);
  for (int32_t i = 16; i <= 27; ++i) EXPECT_EQ(dark.valueAt(i), N) << i;
}
