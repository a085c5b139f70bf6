// Operators on series and numbers, and operands freed when an operation is
// refused.
#include <cmath>

#include "formula_test_env.h"

namespace fmltest {
namespace {

// Checks what the arithmetic, comparison and logical operators answer for series and numbers, and
// who frees the operands. Whole lines are run first, on a security with a missing record, then
// lines of numbers alone on an evaluator without macros. The last test calls processArithmetic and
// processBoolean directly with operands they must refuse.
class Operators : public FormulaTest {};

// M and N must match exactly, as a tolerance could hide one reserved value taken for another.
// Other values may differ by a millionth of their size plus 0.0001, about 0.0079 for 7776. A size
// mismatch leaves only this helper, so the caller goes on to its next line.
void expectValues(const std::vector<float>& got, const std::vector<float>& want, const std::string& line) {
  ASSERT_EQ(got.size(), want.size()) << line;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == M || want[i] == N)
      EXPECT_EQ(got[i], want[i]) << line << " at " << i;
    else
      EXPECT_NEAR(got[i], want[i], std::fabs(want[i]) * 1e-6 + 1e-4) << line << " at " << i;
  }
}

// Closes 10, 12, (missing), 13, 15; volumes 100 ... 500.
TEST_F(Operators, SeriesWithNumbersAndSeries) {
  // The third record has a volume but no prices, so "close * volume" shows that one missing
  // operand is enough to make the result missing.
  auto s = makeSecurity({{10, 11, 9, 10, 100, MISSING_VALUE},
                         {12, 13, 11, 12, 200, MISSING_VALUE},
                         {M, M, M, M, 300, MISSING_VALUE},
                         {13, 14, 12, 13, 400, MISSING_VALUE},
                         {15, 16, 14, 15, 500, MISSING_VALUE}});
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  struct Case {
    const char* line;
    std::vector<float> want;
  };
  // A missing close stays M even in comparisons and in "close / 0", where the other records give
  // N; only "-close" turns it into N. In "0 / (close - 10)" the first close makes the divisor 0,
  // hence N there, and the last value of "(close - 9) ^ (close - 10)" is 6 ^ 5 = 7776.
  const Case cases[] = {
      {"close", {10, 12, M, 13, 15}},
      {"close - 10", {0, 2, M, 3, 5}},
      {"10 - close", {0, -2, M, -3, -5}},
      {"100 / close", {10, 100.0f / 12, M, 100.0f / 13, 100.0f / 15}},
      {"close / 100", {0.1f, 0.12f, M, 0.13f, 0.15f}},
      {"close / 0", {N, N, M, N, N}},
      {"0 / (close - 10)", {N, 0, M, 0, 0}},
      {"close + 1", {11, 13, M, 14, 16}},
      {"2 * close", {20, 24, M, 26, 30}},
      {"close * volume", {1000, 2400, M, 5200, 7500}},
      {"volume - close", {90, 188, M, 387, 485}},
      {"-close", {-10, -12, N, -13, -15}},
      {"close ^ 2", {100, 144, M, 169, 225}},
      {"2 ^ (close - 10)", {1, 4, M, 8, 32}},
      {"(close - 9) ^ (close - 10)", {1, 9, M, 64, 7776}},
      {"close > 5", {1, 1, M, 1, 1}},
      {"5 < close", {1, 1, M, 1, 1}},
      {"close = 12", {0, 1, M, 0, 0}},
      {"12 = close", {0, 1, M, 0, 0}},
      {"close <> 12", {1, 0, M, 1, 1}},
      {"close >= 12", {0, 1, M, 1, 1}},
      {"12 >= close", {1, 1, M, 0, 0}},
      {"close <= 12", {1, 1, M, 0, 0}},
      {"12 <= close", {0, 1, M, 1, 1}},
      {"12 > close", {1, 0, M, 0, 0}},
      {"close > 11 and close < 14", {0, 1, M, 1, 0}},
      {"close < 11 or close > 14", {1, 0, M, 0, 1}},
      {"close > 12 and 1", {0, 0, M, 1, 1}},
      {"0 or close > 12", {0, 0, M, 1, 1}},
  };
  for (const Case& c : cases) {
    const Outcome o = run(m, c.line);
    ASSERT_EQ(o.kind, ExpKind::Series) << c.line << ": " << o.error;
    expectValues(o.values, c.want, c.line);
  }
}

// Numbers with numbers are the library's: with no IndicatorMacros every
// processor would refuse, and these lines still compute.
TEST_F(Operators, NumbersAloneNeverReachAProcessor) {
  ExpEvaluator ev;
  const struct {
    const char* line;
    double value;
  } cases[] = {{"2 ^ 3 + 1", 9}, {"-4 * 2", -8}, {"3 > 2 and 1", 1}, {"1 / 0", -32081.0}};
  // Dividing by zero is no error here: the line keeps the kind Number and answers -32081.
  for (const auto& c : cases) {
    ExpValue v{};
    std::string error;
    ASSERT_EQ(formula::runLine(ev, c.line, &v, &error), ExpKind::Number) << c.line << error;
    EXPECT_EQ(v.number, c.value) << c.line;
  }
}

// The bodies own their operands whatever they answer (the sanitizers see
// any series left behind).
TEST_F(Operators, RefusedOperationsFreeTheirOperands) {
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  // Makes a new series for each call, because the call before has already taken over and freed its
  // operands.
  auto series = [&] { return new DataArray(s.get(), 'C'); };
  DataArray* result = nullptr;
  ExpValue a{}, b{}, x{};
  a.series = series();
  b.series = series();
  // 99 is no operator, so both series must be freed without a result.
  EXPECT_EQ(m.processArithmetic(ExpKind::Series, a, 99, ExpKind::Series, b, &result, 0), ExpKind::Error);
  a.series = series();
  EXPECT_EQ(m.processArithmetic(ExpKind::Series, a, ExpOp::Add, ExpKind::NoOperand, x, &result, 0), ExpKind::Error);
  a.series = series();
  // The text is a literal, so only the series beside it may be freed.
  x.text = "t";
  EXPECT_EQ(m.processArithmetic(ExpKind::Series, a, ExpOp::Add, ExpKind::Text, x, &result, 0), ExpKind::Error);
  a.series = series();
  b.series = series();
  // Add is an operator, but not one for processBoolean.
  EXPECT_EQ(m.processBoolean(ExpKind::Series, a, ExpOp::Add, ExpKind::Series, b, &result, 0), ExpKind::Error);
  // None of the refusals may leave a series in the result.
  EXPECT_EQ(result, nullptr);
  // Two numbers are not a body's: refused, nothing to free.
  x.number = 1;
  EXPECT_EQ(m.processArithmetic(ExpKind::Number, x, ExpOp::Add, ExpKind::Number, x, &result, 0), ExpKind::Error);
}

}  // namespace
}  // namespace fmltest
