// The least-squares line of the drawing studies.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/indicators/analysislib.h"
#include "indicator_fixture.h"

using namespace indtest;

namespace {

// The count is set explicitly after the values, so an empty vector gives a series of length 0,
// which the case without points relies on.
DataArray series(const std::vector<float>& v) {
  DataArray a;
  for (size_t i = 0; i < v.size(); ++i) a.putAt(int32_t(i), v[i]);
  a.setCount(int32_t(v.size()));
  return a;
}

}  // namespace

TEST(FitLine, Lines) {
  struct Case {
    const char* what;
    std::vector<float> x, y, sigma;  // sigma empty: none
    // The line is y = a + b * x: the points 1, 3, 5 at x = 0, 1, 2 give a = 1 and b = 2.
    float a, b;
  };
  // The weight of a point is 1 / sigma squared. In the weighted row the mean of y is (1 + 4 / 4 +
  // 5) / 2.25 = 28 / 9 at mean x = 1; the slope is (5 - 1) / 2 = 2, so a = 28 / 9 - 2 = 10 / 9.
  const Case cases[] = {
      {"through three points", {0, 1, 2}, {1, 3, 5}, {}, 1, 2},
      {"weighted alike", {0, 1, 2}, {1, 3, 5}, {1, 1, 1}, 1, 2},
      {"a missing y is left out", {0, 1, 2, 3}, {1, M, 5, 7}, {}, 1, 2},
      {"a y without result is left out", {0, 1, 2, 3}, {N, 3, 5, 7}, {}, 1, 2},
      {"sigma of another length: unweighted", {0, 1, 2}, {1, 3, 5}, {1, 1}, 1, 2},
      // Weights 1, 1/4, 1: the line through the outer points leans toward them.
      {"weighted", {0, 1, 2}, {1, 4, 5}, {1, 2, 1}, 1.0f + 1.0f / 9.0f, 2},
      {"a point with sigma 0 is left out", {0, 1, 2, 3}, {1, 3, 100, 7}, {1, 1, 0, 1}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataArray x = series(c.x), y = series(c.y), sigma = series(c.sigma);
    float a = -7, b = -7;
    ASSERT_EQ(AnalysisLib::fitLine(&x, &y, c.sigma.empty() ? nullptr : &sigma, &a, &b), 1);
    EXPECT_TRUE(near(a, c.a, 1e-6));
    EXPECT_TRUE(near(b, c.b, 1e-6));
  }
}

TEST(FitLine, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    std::vector<float> x, y;
  };
  // Points without a usable y are dropped before counting, so M, 3, N leaves one point. With all x
  // equal the line would be vertical and has no slope.
  const Case cases[] = {
      {"y one longer than x", {0, 1, 2}, {1, 3, 5, 7}},
      {"one point", {0, 1, 2}, {M, 3, N}},
      {"no point", {}, {}},
      {"all on one x", {2, 2, 2}, {1, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataArray x = series(c.x), y = series(c.y);
    // Neither value is a result to expect, so finding -7 afterwards shows that the refusal left
    // both outputs untouched.
    float a = -7, b = -7;
    EXPECT_EQ(AnalysisLib::fitLine(&x, &y, nullptr, &a, &b), 0);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, -7);
  }
  DataArray x = series({0, 1, 2}), y = series({1, 3, 5});
  float a = -7, b = -7;
  EXPECT_EQ(AnalysisLib::fitLine(nullptr, &y, nullptr, &a, &b), 0);
  EXPECT_EQ(AnalysisLib::fitLine(&x, &y, nullptr, nullptr, &b), 0);
}
