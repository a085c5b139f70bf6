// The series functions of the formula language, one worked row each, counts and
// prefixed calls.
#include <cmath>

#include "formula_test_env.h"

namespace fmltest {
namespace {

// Adds nothing to FormulaTest; TEST_F takes the suite name from the class, so these tests get a
// name of their own.
class SeriesFunctions : public FormulaTest {};

// One row per series function over the 10-record fixture: closes 10, 12,
// 11, 13, 15, 14, 16, 18, 17, 20; high close + 1, low close - 1. The true
// range is max(2, 1 + |change of close|): 2, 3, 2, 3, 3, 2, 3, 3, 2, 4.
TEST_F(SeriesFunctions, OneHandComputedRowEach) {
  auto s = makeFixture();
  // Five closes against the ten of the main security. The two rows that combine both, with the
  // operands in either order, must end after five values: max(c, sec1:c) pairs 10 with 30, 12 with
  // 5, 11 with 40, 13 with 1 and 15 with 2.
  auto shortOne = makeFixture({30, 5, 40, 1, 2}, "SHORT");
  VOrdCollect further;
  further.add(shortOne.get());
  IndicatorMacros m(s.get(), &further, nullptr, nullptr);
  // Averages over three records are written as a sum times a third: atr(3) at index 2 is (2 + 3 +
  // 2) / 3 = 7 * third, and the last mov(c, 3, s) is (18 + 17 + 20) / 3 = 55 * third.
  const float third = 1.0f / 3.0f;
  // Degrees per radian with 2 pi rounded to four decimals. In the largest case, atan(5) at about
  // 78.7 degrees, the rounding shifts the value by about 0.0002, well inside the 2e-3 allowed
  // below.
  const float deg = 360.0f / 6.2832f;
  struct Case {
    const char* line;
    std::vector<float> want;
  };
  // N marks a record without a result. Some rows pin down a convention: rnd takes halves up (2.5
  // gives 3, 4.5 gives 5), var divides by the count less one (10, 12, 11 gives 2 / 2 = 1), mid
  // lies halfway between highest and lowest (20 and 17 give 18.5), and ref looks back with a
  // negative shift and ahead with a positive one.
  const Case cases[] = {
      {"abs(c - 15)", {5, 3, 4, 2, 0, 1, 1, 3, 2, 5}},
      {"add(c, 1)", {11, 13, 12, 14, 16, 15, 17, 19, 18, 21}},
      {"sub(c, 1)", {9, 11, 10, 12, 14, 13, 15, 17, 16, 19}},
      {"mul(c, 2)", {20, 24, 22, 26, 30, 28, 32, 36, 34, 40}},
      {"div(c, 2)", {5, 6, 5.5f, 6.5f, 7.5f, 7, 8, 9, 8.5f, 10}},
      // The arc tangent of the first argument over the second.
      {"atan(c - 10, 2)", {0, std::atan(1.0f) * deg, std::atan(0.5f) * deg, std::atan(1.5f) * deg,
                           std::atan(2.5f) * deg, std::atan(2.0f) * deg, std::atan(3.0f) * deg,
                           std::atan(4.0f) * deg, std::atan(3.5f) * deg, std::atan(5.0f) * deg}},
      // A simple average of the true range.
      {"atr(3)", {N, N, 7 * third, 8 * third, 8 * third, 8 * third, 8 * third, 8 * third, 8 * third, 3}},
      {"TrueRange()", {2, 3, 2, 3, 3, 2, 3, 3, 2, 4}},
      {"ceil(c / 4)", {3, 3, 3, 4, 4, 4, 4, 5, 5, 5}},
      {"cos(c - c + 60)", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
      {"cum(c)", {10, 22, 33, 46, 61, 75, 91, 109, 126, 146}},
      {"dayofmonth()", {1, 2, 3, 4, 5, 8, 9, 10, 11, 12}},
      {"dayofweek()", {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}},
      {"month()", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"year()", {2024, 2024, 2024, 2024, 2024, 2024, 2024, 2024, 2024, 2024}},
      {"exp(c - c + 1)", std::vector<float>(10, 2.7182818f)},
      {"floor(c / 4)", {2, 3, 2, 3, 3, 3, 4, 4, 4, 5}},
      {"frac(c / 4)", {0.5f, 0, 0.75f, 0.25f, 0.75f, 0.5f, 0, 0.5f, 0.25f, 0}},
      {"hhv(c, 3)", {N, N, 12, 13, 15, 15, 16, 18, 18, 20}},
      {"llv(c, 3)", {N, N, 10, 11, 11, 13, 14, 14, 16, 17}},
      {"mid(c, 3)", {N, N, 11, 12, 13, 14, 15, 16, 17, 18.5f}},
      {"if(c > 14, c, 0)", {0, 0, 0, 0, 15, 0, 16, 18, 17, 20}},
      {"int(c / 4)", {2, 3, 2, 3, 3, 3, 4, 4, 4, 5}},
      {"log(c - c + 10)", std::vector<float>(10, 2.3025851f)},
      {"max(c, 13)", {13, 13, 13, 13, 15, 14, 16, 18, 17, 20}},
      {"min(c, 13)", {10, 12, 11, 13, 13, 13, 13, 13, 13, 13}},
      // Two series of different lengths: the shorter decides.
      {"max(c, sec1:c)", {30, 12, 40, 13, 15}},
      {"min(sec1:c, c)", {10, 5, 11, 1, 2}},
      {"mod(c, 4)", {2, 0, 3, 1, 3, 2, 0, 2, 1, 0}},
      {"mov(c, 3, s)", {N, N, 11, 12, 13, 14, 15, 16, 17, 55 * third}},
      {"mov(c, 1, e)", {10, 12, 11, 13, 15, 14, 16, 18, 17, 20}},
      {"neg(c)", {-10, -12, -11, -13, -15, -14, -16, -18, -17, -20}},
      {"numRecs()", std::vector<float>(10, 10)},
      {"periodssince(c > 14)", {N, N, N, N, 0, 1, 0, 0, 0, 0}},
      {"barssince(c > 14)", {N, N, N, N, 0, 1, 0, 0, 0, 0}},
      {"prec(c / 3, 2)", {3.33f, 4, 3.67f, 4.33f, 5, 4.67f, 5.33f, 6, 5.67f, 6.67f}},
      {"prev(c, 1)", {N, 10, 12, 11, 13, 15, 14, 16, 18, 17}},
      {"pwr(c, 2)", {100, 144, 121, 169, 225, 196, 256, 324, 289, 400}},
      {"recIndex()", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"ref(c, -1)", {N, 10, 12, 11, 13, 15, 14, 16, 18, 17}},
      {"ref(c, 1)", {12, 11, 13, 15, 14, 16, 18, 17, 20, N}},
      {"rnd(c / 4)", {3, 3, 3, 3, 4, 4, 4, 5, 4, 5}},
      {"sin(c - c + 30)", std::vector<float>(10, 0.5f)},
      {"sqr(c * c)", {10, 12, 11, 13, 15, 14, 16, 18, 17, 20}},
      {"sum(c, 3)", {N, N, 33, 36, 39, 42, 45, 48, 51, 55}},
      {"var(c, 3)", {N, N, 1, 1, 4, 1, 1, 4, 1, 7 * third}},
      // Too short for the period: one no-result value per record.
      {"sum(c, 20)", std::vector<float>(10, N)},
      {"mid(c, 11)", std::vector<float>(10, N)},
      {"mov(c, 12, w)", std::vector<float>(10, N)},
  };
  for (const Case& c : cases) {
    // All rows run on the same IndicatorMacros, so a row must not depend on what an earlier one
    // left behind.
    const Outcome o = run(m, c.line);
    ASSERT_EQ(o.kind, ExpKind::Series) << c.line << ": " << o.error;
    // The loop below indexes the result by the expected length, so a result that is too short has
    // to end the test here.
    ASSERT_EQ(o.values.size(), c.want.size()) << c.line;
    for (size_t i = 0; i < c.want.size(); ++i) {
      // The markers N and M must match exactly, since a value merely close to one would be an
      // ordinary number. Computed values get a tolerance, which also covers constants written with
      // few decimals, such as 3.33.
      if (c.want[i] == N || c.want[i] == M)
        EXPECT_EQ(o.values[i], c.want[i]) << c.line << " at " << i;
      else
        EXPECT_NEAR(o.values[i], c.want[i], 2e-3) << c.line << " at " << i;
    }
  }
}

// A count below 1 is refused with a message that names the function and
// the count.
TEST_F(SeriesFunctions, CountsBelowOneAreRefused) {
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  const struct {
    const char* line;
    const char* function;
    // The count as the message reports it, after the cut to a whole number: 0.9 becomes 0, while
    // -2 keeps its sign.
    int count;
  } cases[] = {{"hhv(h, 0)", "hhv", 0},   {"llv(l, -2)", "llv", -2},  {"mid(c, 0)", "mid", 0},
               {"mov(c, 0, s)", "mov", 0}, {"sum(c, 0)", "sum", 0},    {"var(c, 0)", "var", 0},
               {"atr(0)", "atr", 0},       {"sum(c, 0.9)", "sum", 0},  {"mov(5, -1, e)", "mov", -1}};
  for (const auto& c : cases) {
    const Outcome o = run(m, c.line);
    ASSERT_EQ(o.kind, ExpKind::Error) << c.line;
    // The expected text is built from the same message id, so rewording the message does not break
    // the test, but a wrong function name or count does.
    EXPECT_EQ(o.error, formula::text(formula::kIdsPeriodsBelowOne, c.function, c.count)) << c.line;
  }
}

// Functions of a further security compute on it.
TEST_F(SeriesFunctions, PrefixedCalls) {
  auto s = makeFixture();
  // With high and low one away from the close, the true ranges are 2, 1 + 4 = 5, 1 + 3 = 4 and 1 +
  // 6 = 7. Four values instead of ten show that the prefix chose the security.
  auto other = makeFixture({1, 5, 2, 8}, "OTHER");
  VOrdCollect further;
  further.add(other.get());
  IndicatorMacros m(s.get(), &further, nullptr, nullptr);
  Outcome o = run(m, "SEC1:TrueRange()");
  ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
  EXPECT_EQ(o.values, (std::vector<float>{2, 5, 4, 7}));
  // The prefix works in lower case too. Averages of two true ranges: (2 + 5) / 2 = 3.5, then 4.5
  // and 5.5.
  o = run(m, "sec1:atr(2)");
  ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
  EXPECT_EQ(o.values, (std::vector<float>{N, 3.5f, 4.5f, 5.5f}));
  o = run(m, "SEC2:atr(2)");
  EXPECT_EQ(o.error, formula::text(formula::kIdsNoSuchSecurity, 2, 2));
  // Numbers of further securities start at 1, so 0 gets a different message from that for SEC2,
  // which is well formed but names no security in the collection.
  o = run(m, "SEC0:atr(2)");
  EXPECT_EQ(o.error, formula::text(formula::kIdsBadSecurityNumber, "SEC0:atr"));
}

}  // namespace
}  // namespace fmltest
