// The evaluator's frame: parser states, runs without macros, the lines of a
// frame, error texts.
#include "formula_test_env.h"

namespace fmltest {
namespace {

class Frame : public FormulaTest {};

// Parser states: the first live evaluator uses the library's own state,
// each further one pushes its own; either order of destruction pops them.
TEST_F(Frame, EvaluatorsPopTheirOwnStatesInEitherOrder) {
  for (bool firstDiesFirst : {true, false}) {
    ASSERT_EQ(ExpEvaluator::liveCount(), 0);
    auto first = std::make_unique<ExpEvaluator>();
    auto second = std::make_unique<ExpEvaluator>();
    auto third = std::make_unique<ExpEvaluator>();
    EXPECT_FALSE(first->ownsState());
    EXPECT_TRUE(second->ownsState());
    EXPECT_TRUE(third->ownsState());
    // Errors land in the newest state; each evaluator still reads its own
    // line's failure while it is the newest.
    EXPECT_FALSE(third->parse("1 +"));
    VString text;
    EXPECT_TRUE(ExpEvaluator::getErrorText(text));
    if (firstDiesFirst) {
      first.reset();
      second.reset();
    } else {
      second.reset();
      first.reset();
    }
    EXPECT_EQ(ExpEvaluator::liveCount(), 1);
    third.reset();
    EXPECT_EQ(ExpEvaluator::liveCount(), 0);
    // Nothing of the popped states is left: the library's own state reads.
    ExpEvaluator again;
    EXPECT_FALSE(again.ownsState());
    EXPECT_TRUE(again.parse("1 + 2"));
  }
}

// A default evaluator has no IndicatorMacros: names are refused and a run
// without a parsed line fails without calling the library.
TEST_F(Frame, WithoutMacrosEveryCallbackRefuses) {
  ExpEvaluator ev;
  ExpValue v{};
  int32_t size = 7;
  EXPECT_EQ(ev.execute(&v, 8, &size), ExpKind::Error);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(ev.parse("close"));
  EXPECT_TRUE(ev.parse("2 * 3"));
  EXPECT_EQ(ev.execute(&v, 8, &size), ExpKind::Number);
  EXPECT_EQ(v.number, 6.0);
}

TEST_F(Frame, LinesOfTheFrame) {
  auto s = makeFixture();
  IndicatorMacros m(s.get(), nullptr, nullptr, nullptr);
  ExpEvaluator ev(&m, 0);

  // A second parse frees the first (the sanitizers see a leak otherwise)
  // and the second line is the one that runs.
  ASSERT_TRUE(ev.parse("close + 1"));
  ASSERT_TRUE(ev.parse("close * 2"));
  ExpValue v{};
  int32_t size = 0;
  ASSERT_EQ(ev.execute(&v, 8, &size), ExpKind::Series);
  std::unique_ptr<DataArray> doubled(static_cast<DataArray*>(v.series));
  EXPECT_EQ(doubled->valueAt(0), 20.0f);

  // EMPTY_LINE_TEXT is never parsed: nothing of it reaches the library.
  ExpEvaluator fresh(&m, 0);
  std::string error;
  EXPECT_FALSE(formula::emptyLineText().empty());
  EXPECT_EQ(formula::runLine(fresh, formula::emptyLineText().c_str(), &v, &error), ExpKind::None);
  EXPECT_FALSE(fresh.hasExpression());
  EXPECT_TRUE(error.empty());

  // A line of signal functions gives kind 12, and that is no error.
  EXPECT_EQ(formula::runLine(fresh, "enterlong(close > 12)", &v, &error), ExpKind::None);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(formula::runLine(fresh, "trend(10, 20)", &v, &error), ExpKind::None);

  // The run's message comes first; the library's text when there is none.
  EXPECT_EQ(formula::runLine(fresh, "nosuch(close)", &v, &error), ExpKind::Error);
  EXPECT_EQ(error, formula::text(formula::kIdsUnknownFunction, "nosuch"));
  EXPECT_EQ(formula::runLine(fresh, "close +", &v, &error), ExpKind::Error);
  EXPECT_NE(error.find("Syntax error"), std::string::npos) << error;
}

// A message is cleared when the next parse and run start: an ambiguity
// that a variable settled is no error, and a later failure shows its own.
TEST_F(Frame, TheErrorTextBelongsToTheLastFailure) {
  auto s = makeFixture();
  Variables vars;
  vars.add("p", "3");
  IndicatorMacros m(s.get(), nullptr, &vars.items, nullptr);
  Outcome o = run(m, "close * p");
  ASSERT_EQ(o.kind, ExpKind::Series) << o.error;
  EXPECT_EQ(o.values[0], 30.0f);
  VString text;
  EXPECT_FALSE(m.getError(text));
  o = run(m, "close + \"x\"");
  ASSERT_EQ(o.kind, ExpKind::Error);
  EXPECT_NE(o.error.find("Operator"), std::string::npos) << o.error;
}

}  // namespace
}  // namespace fmltest
