// What reaches the program: operator codes and kinds, argument order, the
// kinds the library refuses, errors from callbacks, and who frees a series.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_program.h"

namespace {

using fake::Program;

// The entries {"var c", "arith(7 '-' 1)"} become "var c|arith(7 '-' 1)", and an empty log becomes
// "".
std::string joined(const std::vector<std::string>& log) {
  std::string s;
  for (const std::string& entry : log) s += (s.empty() ? "" : "|") + entry;
  return s;
}

class ExplibCallbacks : public ::testing::Test {
 protected:
  // As a fixture member it is built before the test body and destroyed after it, so its checks
  // also see what the last expression and Program of the body left behind.
  fake::PoolGuard pool;
};

// Operations are logged as left kind, operator, right kind, where 7 is a series, 1 a number and 0
// a missing operand. In "bool(7 7 7)" the middle 7 is therefore the code of "<>". Codes 60 and 62
// are the characters '<' and '>'. A sign "+" makes no call, and "2 * 3 + c" reaches the processor
// as 6 + c because the library computes the constant part itself.
TEST_F(ExplibCallbacks, OperationsOnSeriesGoToTheProcessors) {
  struct Case { const char* line; const char* log; const char* result; };
  const Case cases[] = {
      {"c - 10", "var c|arith(7 '-' 1)", "(c-10)"},
      {"10 - c", "var c|arith(1 '-' 7)", "(10-c)"},
      {"-c", "var c|arith(7 11 0)", "(-c)"},
      {"+c", "var c", "c"},
      {"c * 2", "var c|arith(7 '*' 1)", "(c*2)"},
      {"2 / c", "var c|arith(1 '/' 7)", "(2/c)"},
      {"c ^ 2", "var c|arith(7 '^' 1)", "(c^2)"},
      {"c + o", "var c|var o|arith(7 '+' 7)", "(c+o)"},
      {"c > 5", "var c|bool(7 62 1)", "(c>5)"},
      {"5 < c", "var c|bool(1 60 7)", "(5<c)"},
      {"c <> o", "var c|var o|bool(7 7 7)", "(c<>o)"},
      {"c >= o", "var c|var o|bool(7 5 7)", "(c>=o)"},
      {"c <= 5", "var c|bool(7 6 1)", "(c<=5)"},
      {"c = 5", "var c|bool(7 8 1)", "(c=5)"},
      {"a and b", "var a|var b|bool(7 10 7)", "(a and b)"},
      {"a or 0", "var a|bool(7 9 1)", "(a or 0)"},
      {"-c * 2", "var c|arith(7 11 0)|arith(7 '*' 1)", "((-c)*2)"},
      {"2 * 3 + c", "var c|arith(1 '+' 7)", "(6+c)"},
      {"n + c", "var n|var c|arith(1 '+' 7)", "(2.5+c)"},
      {"c > 1 and o < 2", "var c|bool(7 62 1)|var o|bool(7 60 1)|bool(7 10 7)", "((c>1) and (o<2))"},
      // Calls: arguments left to right, all before the call, kinds untouched.
      {"mov(c, 10, e)", "var c|var e|call mov(c,10,L:E)", "mov(c,10,L:E)"},
      {"roc(c, 10, %)", "var c|var %|call roc(c,10,D:2)", "roc(c,10,D:2)"},
      {"alertmarker(x, below)", "var x|var below|call alertmarker(x,M:17)", "none"},
      {"trend(1, 2, opt)", "var opt|call trend(1,2,O11:2)", "trend(1,2,O11:2)"},
      {"f(c - 1, o)", "var c|arith(7 '-' 1)|var o|call f((c-1),o)", "f((c-1),o)"},
      {"c + f(o)", "var c|var o|call f(o)|arith(7 '+' 7)", "(c+f(o))"},
      {"num() * 2", "call num()", "14"},
      {"e", "var e", "L:E"},
      {"\"t\"", "", "\"t\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new Program for each line starts with an empty log, so the comparison covers this line
    // alone.
    Program p;
    EXPECT_EQ(p.eval(c.line), c.result);
    EXPECT_EQ(joined(p.log), c.log);
  }
}

// Both operands are fetched before their kinds are looked at: "% * c" logs both names but no arith
// call. In "1 - (c < e)" the inner comparison fails first, so the error names "<" and the minus is
// never reached. The operator is reported in lower case even when written "OR".
TEST_F(ExplibCallbacks, OtherOperandKindsAreRefusedWithoutACallback) {
  struct Case { const char* line; const char* log; const char* op; };
  const Case cases[] = {
      {"c + \"a\"", "var c", "+"},
      {"\"a\" = \"a\"", "", "="},
      {"e + 1", "var e", "+"},
      {"-e", "var e", "-"},
      {"-\"x\"", "", "-"},
      {"% * c", "var %|var c", "*"},
      {"drawdots(c) + 1", "var c|call drawdots(c)", "+"},
      {"c and above", "var c|var above", "and"},
      {"c OR $", "var c|var $", "or"},
      {"opt > 1", "var opt", ">"},
      {"1 - (c < e)", "var c|var e", "<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Program p;
    EXPECT_EQ(p.eval(c.line), std::string("error: Operator '") + c.op + "' cannot be used with these operands");
    EXPECT_EQ(joined(p.log), c.log);
  }
}

TEST_F(ExplibCallbacks, ErrorsFromCallbacks) {
  // failAt counts processor calls from 1. In "mov(c, 1, e)" reading c and e are calls 1 and 2, so
  // 3 is the function itself. With 0 nothing is injected, and the function's own answer causes the
  // error.
  struct Case { const char* line; int failAt; const char* error; };
  const Case cases[] = {
      {"c + 1", 1, "Name 'c' has no value"},
      {"1 + sec2:c", 1, "Name 'sec2:c' has no value"},
      {"c + 1", 2, "Operator '+' cannot be used with these operands"},
      {"-c", 2, "Operator '-' cannot be used with these operands"},
      {"c > 5", 2, "Operator '>' cannot be used with these operands"},
      {"mov(c, 1, e)", 3, "Function 'mov' failed"},
      {"SEC2:fail(c)", 0, "Function 'SEC2:fail' failed"},
      {"odd()", 0, "Function 'odd' failed"},  // an answer that is no kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Program p;
    p.failAt = c.failAt;
    EXPECT_EQ(p.eval(c.line), std::string("error: ") + c.error);
  }
}

TEST_F(ExplibCallbacks, MissingCallbacksFailCleanly) {
  // Without a validation callback no name can be known, so the line already fails at parse time
  // and there is nothing to free.
  EXPECT_EQ(ExpParseExpression("c", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Program::errorText(), "Unknown name 'c'");

  struct Case { const char* line; const char* error; };
  const Case cases[] = {
      {"c", "Name 'c' has no value"},
      {"1 + f(2)", "Function 'f' failed"},
      {"2 * 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Program validator;
    // With only the validation given, names pass the parse and the missing processors show up at
    // run time. "2 * 3" needs no callback at all and must still give a number.
    ExpExpression* e = ExpParseExpression(c.line, &Program::varValidation, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &validator);
    ASSERT_NE(e, nullptr);
    ExpValue v{};
    const int16_t k = ExpExecuteExpression(e, &v, 4, nullptr, nullptr);
    EXPECT_EQ(Program::errorText(), c.error);
    EXPECT_EQ(k, *c.error ? ExpKind::Error : ExpKind::Number);
    ExpFreeExpression(e);
  }

  // Operands that no processor takes stay the library's, and are freed by it.
  Program p;
  // Reading c makes a series that is waiting as an argument when the call fails for want of a
  // function processor. No callback ever received it, so the library has to free it, and the
  // pool's check at the end of the test proves that it did.
  ExpExpression* e = ExpParseExpression("f(c) + o", &Program::varValidation, nullptr, &Program::varProcessor,
                                        nullptr, nullptr, nullptr, &p);
  ExpValue v{};
  EXPECT_EQ(ExpExecuteExpression(e, &v, 4, nullptr, &p), ExpKind::Error);
  EXPECT_EQ(Program::errorText(), "Function 'f' failed");
  ExpFreeExpression(e);
}

TEST_F(ExplibCallbacks, ParseContextReachesValidationsAndRunContextTheProcessors) {
  // Two Programs are used so that a call with the wrong context lands in the wrong object's lists:
  // names and argument counts belong in parser, processor calls in runner.
  Program parser, runner;
  ExpExpression* e = ExpParseExpression("c + f(1)", &Program::varValidation, &Program::funcValidation,
                                        &Program::varProcessor, &Program::funcProcessor,
                                        &Program::arithmeticProcessor, &Program::booleanProcessor, &parser);
  ASSERT_NE(e, nullptr);
  ExpValue v{};
  int32_t size = -1;
  ASSERT_EQ(ExpExecuteExpression(e, &v, 4, &size, &runner), ExpKind::Series);
  // A series result belongs to the caller, and the pool would report it as never freed without
  // this.
  fake::SeriesPool::free(v.series);
  EXPECT_EQ(parser.validated, std::vector<std::string>{"c"});
  EXPECT_EQ(parser.funcValidations, std::vector<int32_t>{1});
  EXPECT_TRUE(parser.log.empty());
  EXPECT_EQ(joined(runner.log), "var c|call f(1)|arith(7 '+' 7)");
  // The arithmetic processor has no size parameter, so the size of its result comes from the
  // library and is that of a pointer. A plain "c" reports 4 instead, the size that varProcessor
  // sets.
  EXPECT_EQ(size, static_cast<int32_t>(sizeof(void*)));
  ExpFreeExpression(e);
}

TEST_F(ExplibCallbacks, ResultKindsAndSizes) {
  struct Case { const char* line; int16_t kind; int32_t size; };
  const Case cases[] = {
      {"1 + 2", ExpKind::Number, 8}, {"c", ExpKind::Series, 4}, {"e", ExpKind::Letter, 1},
      {"%", ExpKind::DiffMode, 4}, {"\"abc\"", ExpKind::Text, 4}, {"drawdots(c)", ExpKind::None, 0},
      {"-n", ExpKind::Number, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Program p;
    ExpExpression* e = p.parse(c.line);
    ExpValue v{};
    // -1 is no expected size, so a run that leaves the size unset fails the comparison, even for
    // "drawdots(c)" with its size 0.
    int32_t size = -1;
    ASSERT_EQ(p.run(e, &v, &size), c.kind);
    EXPECT_EQ(size, c.size);
    if (c.kind == ExpKind::Series) fake::SeriesPool::free(v.series);
    ExpFreeExpression(e);
  }
}

TEST_F(ExplibCallbacks, ALineWithoutAResultBufferHasItsSeriesFreed) {
  Program p;
  ExpExpression* e = p.parse("c + 1");
  // With no buffer the caller never sees the pointer and could not free it, yet the kind of the
  // result is still returned.
  EXPECT_EQ(ExpExecuteExpression(e, nullptr, 4, nullptr, &p), ExpKind::Series);
  ExpFreeExpression(e);
  // PoolGuard: the result series was freed by the library.
}

// Every processor call of each line fails once in turn: whatever is in
// flight is freed exactly once, by the library or by the callback that got
// it, never by both. "sum" turns its number argument into a series first.
TEST_F(ExplibCallbacks, FailureAtEveryCallbackFreesEverySeriesOnce) {
  // The last line fails even without an injected failure, because a series cannot be added to a
  // text. Its calls before that point are still counted and failed in turn, which covers series in
  // flight when the library itself refuses.
  const char* lines[] = {
      "c - 10",
      "mov(c, 10, e) > c",
      "-c + sum(5, 10) * o",
      "if(c > o, c, o) and h",
      "alertmarker(c > 5, below)",
      "sum(5, 10) + sum(c, 3) - c / 2",
      "f(c, o, h, sum(1, 2)) + g(a - b, -x)",
      "c - 10 + mov(o, 3, s) + \"t\"",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Program clean;
    const std::string result = clean.eval(line);
    // The clean run tells how many failure points the line has. "c - 10" makes two calls, reading
    // c and subtracting, so it is run again with failAt 1 and 2.
    const int calls = clean.processorCalls;
    // A count of zero would skip the loop below and let the line pass untested.
    ASSERT_GT(calls, 0);
    for (int at = 1; at <= calls; ++at) {
      SCOPED_TRACE(at);
      Program p;
      p.failAt = at;
      const std::string r = p.eval(line);
      EXPECT_EQ(r.rfind("error: ", 0), 0u) << r;
      // The pool counts over all runs of this test, so checking after each one ties a lost or
      // doubly freed series to the line and call number in the trace.
      EXPECT_EQ(fake::SeriesPool::live(), 0);
      EXPECT_EQ(fake::SeriesPool::overFreed(), 0);
    }
    EXPECT_EQ(fake::SeriesPool::live(), 0) << result;
  }
}

}  // namespace
