// Parser states, nested runs, limits, freeing and error texts; and random
// lines, none of which may crash or fail without a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_program.h"

namespace {

using fake::Program;

// A fixture's members are destroyed in reverse order, so program goes before pool. Every state an
// individual test pushes must be popped by that test; nothing here does it.
class ExplibStates : public ::testing::Test {
 protected:
  fake::PoolGuard pool;
  Program program;

  // Fails a parse so that the current state holds a known text.
  void failWith(const char* name) { EXPECT_EQ(program.parse(name), nullptr); }
};

TEST_F(ExplibStates, ANestedRunInsideACallbackHasItsOwnState) {
  std::vector<std::string> inner;
  // The callback runs in the middle of program.eval. It pushes a state, fails once in a parse and
  // once in a run, and collects each text before ExpPopState, since after the pop errorText reads
  // the outer run's state again.
  program.onCall = [&](ExpCall* call, ExpValue* out) -> int16_t {
    if (std::strcmp(call->name, "fml") != 0) return -100;
    ExpState* s = ExpPushState();
    EXPECT_EQ(program.parse("zz"), nullptr);
    inner.push_back(Program::errorText());
    ExpExpression* e = program.parse("o + \"t\"");
    ExpValue v{};
    EXPECT_EQ(program.run(e, &v), ExpKind::Error);
    inner.push_back(Program::errorText());
    ExpFreeExpression(e);
    ExpPopState(s);
    // The series carries the name "fml", which is how it shows up in the outer result
    // "(c+(fml*2))".
    out->series = fake::SeriesPool::make("fml");
    return ExpKind::Series;
  };
  EXPECT_EQ(program.eval("c + fml(\"other\") * 2"), "(c+(fml*2))");
  EXPECT_EQ(Program::errorText(), "");  // the outer run's state saw nothing of the inner failures
  EXPECT_EQ(inner, (std::vector<std::string>{"Unknown name 'zz'",
                                              "Operator '+' cannot be used with these operands"}));

  // The outer run fails after the nested one: each state keeps its own text.
  inner.clear();
  // Here the callback itself succeeds, and the outer '+' then fails on a series and a text. Two
  // collected inner texts prove that the callback ran to its end first.
  EXPECT_EQ(program.eval("fml(\"other\") + \"t\""), "error: Operator '+' cannot be used with these operands");
  EXPECT_EQ(inner.size(), 2u);
}

TEST_F(ExplibStates, StatesPopInEitherOrder) {
  failWith("first");
  ExpState* a = ExpPushState();
  EXPECT_EQ(Program::errorText(), "");
  failWith("in_a");
  ExpState* b = ExpPushState();
  failWith("in_b");
  ExpPopState(a);  // below the top: b stays current
  EXPECT_EQ(Program::errorText(), "Unknown name 'in_b'");
  // The pointer is stale by now, so it may only be compared with the states on the stack.
  ExpPopState(a);        // no longer there: ignored
  ExpPopState(nullptr);  // the initial state is never popped
  EXPECT_EQ(Program::errorText(), "Unknown name 'in_b'");
  // With a already taken out from under it, popping b lands on the initial state, whose text
  // "first" has survived both pushes.
  ExpPopState(b);
  EXPECT_EQ(Program::errorText(), "Unknown name 'first'");

  // Pushed last, popped first, as evaluators usually go.
  ExpState* c = ExpPushState();
  ExpState* d = ExpPushState();
  failWith("in_d");
  ExpPopState(d);
  EXPECT_EQ(Program::errorText(), "");
  ExpPopState(c);
  EXPECT_EQ(Program::errorText(), "Unknown name 'first'");
}

TEST_F(ExplibStates, EachThreadHasItsOwnStack) {
  failWith("main_thread");
  ExpState* mine = ExpPushState();
  failWith("pushed");
  std::string seen;
  std::thread t([&] {
    // The state belongs to the main thread's stack. Were it popped from here, the main thread
    // would no longer read "pushed" after the join.
    ExpPopState(mine);  // not in this thread's stack: ignored
    Program other;
    EXPECT_EQ(other.parse("other_thread"), nullptr);
    seen = Program::errorText();
  });
  // The join must come before seen is read, because the other thread writes it without a lock.
  t.join();
  EXPECT_EQ(seen, "Unknown name 'other_thread'");
  EXPECT_EQ(Program::errorText(), "Unknown name 'pushed'");
  ExpPopState(mine);
  EXPECT_EQ(Program::errorText(), "Unknown name 'main_thread'");
}

TEST_F(ExplibStates, ParseAndRunClearTheTextWhenTheyStart) {
  failWith("zz");
  ExpExpression* e = program.parse("c + 1");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Program::errorText(), "");
  // With failAt at 1 the run fails on c; 0 turns the failure off again. The same expression is run
  // both times, so a failed run must leave it usable.
  program.failAt = 1;
  ExpValue v{};
  EXPECT_EQ(program.run(e, &v), ExpKind::Error);
  EXPECT_EQ(Program::errorText(), "Name 'c' has no value");
  program.failAt = 0;
  ASSERT_EQ(program.run(e, &v), ExpKind::Series);
  EXPECT_EQ(Program::errorText(), "");
  // A run that returns a series hands it to the caller, who has to free it apart from the
  // expression.
  fake::SeriesPool::free(v.series);
  ExpFreeExpression(e);

  EXPECT_EQ(ExpExecuteExpression(nullptr, &v, 4, nullptr, nullptr), ExpKind::Error);
  EXPECT_EQ(Program::errorText(), "No formula to run");
  ExpFreeExpression(nullptr);
}

TEST_F(ExplibStates, ErrorTextCopies) {
  failWith("zz");  // "Unknown name 'zz'"
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  // A size of 5 leaves room for four characters and the terminator in buf[4], so buf[5] must keep
  // its 'x'.
  EXPECT_NE(ExpGetErrStr(buf, 5), 0);
  EXPECT_STREQ(buf, "Unkn");
  EXPECT_EQ(buf[5], 'x');
  // Even when only the terminator fits, the result is non-zero, because it tells that there is a
  // text, not that it was copied whole.
  EXPECT_NE(ExpGetErrStr(buf, 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(ExpGetErrStr(buf, 0), 0);
  EXPECT_EQ(ExpGetErrStr(nullptr, 256), 0);

  // A parse that succeeds empties the state's text. The call below then returns 0 but still writes
  // a terminator over the 'x' bytes.
  ExpFreeExpression(program.parse("1"));
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ExpGetErrStr(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(ExplibStates, DepthLimits) {
  const std::string open(10000, '('), close(10000, ')');
  std::string powers;
  for (int i = 0; i < 10000; ++i) powers += "2^";
  struct Case { std::string line; std::string result; };
  // Nesting counts whether it comes from brackets, signs or the right-hand side of '^', and
  // whether or not the line is complete. A depth of 150 must pass and 10000 must be refused before
  // the recursion exhausts the stack.
  const Case cases[] = {
      {open + "1" + close, "error: Formula too complex"},
      {open + "1", "error: Formula too complex"},
      {std::string(10000, '-') + "1", "error: Formula too complex"},
      {powers + "1", "error: Formula too complex"},
      {"f(" + std::string(10000, '(') , "error: Formula too complex"},
      {std::string(150, '(') + "c" + std::string(150, ')'), "c"},
      {std::string(150, '-') + "1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    EXPECT_EQ(program.eval(c.line.c_str()), c.result);
  }

  // Long flat lines are not deep: they run without recursion.
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += "+1";
  EXPECT_EQ(program.eval(chain.c_str()), "100001");
  std::string series = "c";
  for (int i = 0; i < 500; ++i) series += " - c";
  program.log.clear();
  // Subtraction groups to the left, so 500 of them print 500 opening brackets before the first
  // "c-", which makes 502 characters.
  EXPECT_EQ(program.eval(series.c_str()).substr(0, 502), std::string(500, '(') + "c-");
  // The log was cleared above so that it holds this line alone: 501 times c plus 500 subtractions
  // make 1001.
  EXPECT_EQ(program.log.size(), 1001u);

  // Builds a call with n arguments: args(3) gives "f(1,1,1)".
  auto args = [](int n) {
    std::string s = "f(1";
    for (int i = 1; i < n; ++i) s += ",1";
    return s + ")";
  };
  // 255 arguments are the most that a call may have. The rfind from position 0 tests only how the
  // result starts.
  EXPECT_EQ(program.eval(args(255).c_str()).rfind("f(1,1,", 0), 0u);
  EXPECT_EQ(program.eval(args(256).c_str()), "error: Formula too complex");
}

TEST_F(ExplibStates, RunsInsideRunsAreCapped) {
  // A line that calls itself without end, as a formula referring to itself might.
  ExpExpression* self = program.parse("c + again()");
  int depth = 0, deepest = 0;
  program.onCall = [&](ExpCall*, ExpValue* out) -> int16_t {
    ++depth;
    deepest = std::max(deepest, depth);
    ExpValue v{};
    const int16_t k = program.run(self, &v);
    --depth;
    // A refused run comes back as a failure of the callback, so the error travels outwards through
    // each level until the first run ends too.
    if (k != ExpKind::Series) return -1;
    *out = v;
    return k;
  };
  ExpValue v{};
  EXPECT_EQ(program.run(self, &v), ExpKind::Error);
  EXPECT_EQ(Program::errorText(), "Function 'again' failed");
  // The first run leads to callback 1, which starts run 2, and so on. Callback 200 asks for run
  // 201, which is refused, so no callback 201 happens.
  EXPECT_EQ(deepest, 200);
  ExpFreeExpression(self);
}

TEST_F(ExplibStates, AnExpressionFreedDuringItsOwnRunGoesWhenTheRunEnds) {
  ExpExpression* e = program.parse("c + drop() + o");
  program.onCall = [&](ExpCall*, ExpValue* out) -> int16_t {
    // The expression still has "+ o" to evaluate at this point, so the free has to be put off
    // until the run is over.
    ExpFreeExpression(e);
    out->number = 1;
    return ExpKind::Number;
  };
  ExpValue v{};
  ASSERT_EQ(program.run(e, &v), ExpKind::Series);
  EXPECT_EQ(fake::describe(ExpKind::Series, v), "((c+1)+o)");
  fake::SeriesPool::free(v.series);
  // No second free: the expression is gone (the sanitizers would see a leak or a reuse).
}

// Random and cut-off lines: each parses or says why; each run gives a kind
// or says why; with failures injected too, every series is freed once.
TEST_F(ExplibStates, RandomLinesNeverCrashAndAlwaysExplain) {
  const char* pieces[] = {
      "c", "o", "e", "%", "$", "below", "n", "zz", "1", ".5", "10", "\"t\"", "\"", "(", ")", ",",
      "+", "-", "*", "/", "^", "<", ">", "=", "<>", "<=", ">=", "and", "or", "mov(", "sum(",
      "fml(", "f()", "drawdots(", "fail(", "SEC2:", "sec2:c", " ", "\t", "\r\n", "#", ":", "1e3",
  };
  const char* valid[] = {
      "mov(c, 10, e) > c and sum(5, 10) < o",
      "-c + sum(5, 10) * o / (2 ^ -h)",
      "fml(\"x\", 2) <> SEC2:rsi(14, c)",
  };
  // The seed is fixed and mt19937 gives the same sequence everywhere, so a failing line comes back
  // on the next run.
  std::mt19937 rng(20240611);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    const size_t n = 1 + pick(12);
    for (size_t j = 0; j < n; ++j) s += pieces[pick(std::size(pieces))];
    lines.push_back(s);
  }
  for (const char* v : valid)
    for (size_t cut = 0; cut <= std::strlen(v); ++cut) lines.emplace_back(v, cut);
  for (int i = 0; i < 500; ++i) {
    std::string s(1 + pick(30), ' ');
    // Values run from 1 to 255. A zero would end the line early, as parse takes a C string.
    for (char& ch : s) ch = static_cast<char>(1 + pick(255));
    lines.push_back(s);
  }

  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    Program p;
    // Gives 0 to 5, where 0 injects no failure, so some lines run undisturbed.
    p.failAt = static_cast<int>(pick(6));
    ExpExpression* e = p.parse(line.c_str());
    if (!e) {
      EXPECT_FALSE(Program::errorText().empty());
      continue;
    }
    ExpValue v{};
    const int16_t k = p.run(e, &v);
    if (k == ExpKind::Error) {
      EXPECT_FALSE(Program::errorText().empty());
    } else {
      EXPECT_TRUE(k == ExpKind::Number || k == ExpKind::Text || k == ExpKind::Series ||
                  (k >= ExpKind::Letter && k <= ExpKind::Marker))
          << k;
      if (k == ExpKind::Series) fake::SeriesPool::free(v.series);
    }
    ExpFreeExpression(e);
    // These are checked only after both the series and the expression are freed. ASSERT stops at
    // the first line that leaks, so that the trace names the right one.
    ASSERT_EQ(fake::SeriesPool::live(), 0);
    ASSERT_EQ(fake::SeriesPool::overFreed(), 0);
  }
}

}  // namespace
