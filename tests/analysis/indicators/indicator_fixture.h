#pragma once
// Helpers of the indicator tests: securities of weekday bars built through
// putRec, series read back as vectors, and comparisons that treat the two
// reserved values as exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "secdb/security.h"

namespace indtest {

constexpr float N = NO_RESULT_VALUE_FLOAT;
constexpr float M = MISSING_VALUE_FLOAT;

struct Bar {
  float open, high, low, close;
  int32_t volume = 1000;
  int32_t openInterest = MISSING_VALUE;
};

// The k-th weekday from Monday 3 January 2000, at noon.
inline DateValue weekday(int k) { return dateValueAtNoon(1, 3, 2000) + DateValue(86400) * DateValue((k / 5) * 7 + k % 5); }

// A Monday-to-Friday security of the bars on consecutive weekdays; a
// weekday listed in `skipped` (by its position among all weekdays) gets no
// record, so it becomes an empty record of the security.
inline void fill(Security& s, const std::vector<Bar>& bars, const std::vector<int>& skipped = {}) {
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  int day = 0;
  for (const Bar& b : bars) {
    while (std::find(skipped.begin(), skipped.end(), day) != skipped.end()) ++day;
    PriceRecord r;
    r.date = weekday(day++);
    r.open = b.open;
    r.high = b.high;
    r.low = b.low;
    r.close = b.close;
    r.volume = b.volume;
    r.openInterest = b.openInterest;
    ASSERT_GE(s.putRec(s.recordCount, r), 0);
  }
}

// Bars of closes only (open, high and low equal to the close).
inline std::vector<Bar> closesOnly(std::initializer_list<float> closes) {
  std::vector<Bar> out;
  for (float c : closes) out.push_back({c, c, c, c});
  return out;
}

// The values of a series in use.
inline std::vector<float> values(const DataArray& a) {
  std::vector<float> out;
  for (int32_t i = 0; i < a.count(); ++i) out.push_back(a.valueAt(i));
  return out;
}

inline std::string show(float v) {
  if (v == N) return "NO_RESULT";
  if (v == M) return "MISSING";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Reserved values must match exactly; others within `relative` of the
// larger of |expected| and `scale` (the size of the inputs the value was
// formed from). relative 0 asks for equality.
inline ::testing::AssertionResult near(float actual, float expected, double relative = 1e-6, double scale = 1.0) {
  const bool reservedA = isSentinel(actual), reservedE = isSentinel(expected);
  if (reservedA || reservedE) {
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << show(actual) << " where " << show(expected) << " was expected";
  }
  const double tolerance = relative * std::max(std::fabs(double(expected)), scale);
  if (std::fabs(double(actual) - double(expected)) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << show(actual) << " where " << show(expected) << " was expected";
}

inline void expectSeries(const DataArray& a, const std::vector<float>& expected, double relative = 1e-6,
                         double scale = 1.0) {
  ASSERT_EQ(a.count(), int32_t(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(near(a.valueAt(int32_t(i)), expected[i], relative, scale)) << "index " << i;
}

// The first index holding a value that is not reserved; the count when none.
inline int32_t firstValue(const DataArray& a) {
  int32_t i = 0;
  while (i < a.count() && isSentinel(a.valueAt(i))) ++i;
  return i;
}

// A rising security of n bars with volumes and open interest.
inline std::vector<Bar> trending(int n, float start = 50.0f) {
  std::vector<Bar> out;
  for (int i = 0; i < n; ++i) {
    const float c = start + 0.5f * float(i) + ((i % 3) == 0 ? 0.75f : 0.0f) - ((i % 4) == 1 ? 1.25f : 0.0f);
    out.push_back({c - 0.25f, c + 1.0f + 0.25f * float(i % 2), c - 1.0f - 0.25f * float(i % 3), c,
                   1000 + 37 * ((i * 5) % 13), 200 + 3 * i});
  }
  return out;
}

// The 30 bars of the textbook table (textbook_test.cpp): open, high, low,
// close, volume, open interest.
inline const std::vector<Bar>& textbookBars() {
  static const std::vector<Bar> bars = {
      {19.75f, 20.25f, 19.25f, 20.0f, 1000, 500},
      {20.25f, 21.75f, 19.5f, 21.25f, 1875, 510},
      {21.0f, 23.25f, 20.75f, 22.5f, 1375, 520},
      {23.5f, 23.75f, 23.0f, 23.5f, 2250, 530},
      {23.25f, 24.25f, 22.5f, 23.75f, 1750, 540},
      {24.0f, 24.75f, 23.5f, 23.75f, 1250, 550},
      {23.5f, 23.75f, 22.75f, 23.25f, 2125, 560},
      {23.5f, 24.0f, 21.75f, 22.5f, 1625, 570},
      {22.25f, 23.0f, 21.25f, 21.5f, 1125, 580},
      {21.75f, 22.0f, 20.0f, 20.5f, 2000, 590},
      {21.0f, 21.5f, 19.0f, 19.75f, 1500, 600},
      {20.0f, 20.75f, 19.0f, 19.25f, 1000, 610},
      {19.0f, 19.75f, 18.5f, 19.5f, 1875, 620},
      {19.75f, 20.5f, 19.0f, 20.0f, 1375, 630},
      {19.75f, 21.75f, 19.5f, 21.0f, 2250, 640},
      {21.25f, 22.5f, 20.75f, 22.25f, 1750, 650},
      {22.0f, 24.0f, 21.25f, 23.5f, 1250, 660},
      {24.5f, 25.75f, 24.25f, 25.0f, 2125, 670},
      {24.75f, 26.25f, 24.25f, 26.0f, 1625, 680},
      {26.25f, 27.25f, 25.5f, 26.75f, 1125, 690},
      {26.5f, 27.75f, 26.25f, 27.0f, 2000, 700},
      {27.25f, 27.5f, 26.25f, 26.75f, 1500, 710},
      {26.5f, 27.0f, 25.5f, 26.25f, 1000, 720},
      {26.5f, 27.25f, 25.0f, 25.25f, 1875, 730},
      {25.75f, 26.0f, 23.75f, 24.25f, 1375, 740},
      {24.5f, 25.0f, 22.5f, 23.25f, 2250, 750},
      {23.0f, 23.75f, 22.5f, 22.75f, 1750, 760},
      {23.0f, 23.25f, 22.0f, 22.5f, 1250, 770},
      {22.25f, 23.25f, 21.5f, 22.75f, 2125, 780},
      {23.0f, 24.0f, 22.75f, 23.25f, 1625, 790},
  };
  return bars;
}

}  // namespace indtest
