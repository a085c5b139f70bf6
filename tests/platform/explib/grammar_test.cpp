// The written form of a line: precedence, associativity, signs, literals,
// names and calls, and the texts of lines that do not parse.
#include <gtest/gtest.h>

#include <string>

#include "fake_program.h"

namespace {

using fake::Program;

// One Program serves all lines of a test, so its log and lists grow from line to line unless the
// test clears them.
class ExplibGrammar : public ::testing::Test {
 protected:
  fake::PoolGuard pool;
  Program program;
};

// The values tell the groupings apart. "10-4-3" is 3 from the left and would be 9 from the right;
// "2^3^2" is 2^9 = 512 from the right and would be 64 from the left. "-2^2" is -4 because the
// power binds tighter than the sign. "1 < 2 = 1" compares the result 1 with 1 and gives 1, and "3
// > 2 > 1" becomes 1 > 1 and gives 0. For "and" any number but 0 counts as true, so "2 and -1" is
// 1.
TEST_F(ExplibGrammar, NumbersAreComputedByTheLibraryAlone) {
  struct Case { const char* line; double value; };
  const Case cases[] = {
      {"10-4-3", 3}, {"2^3^2", 512}, {"-2^2", -4}, {"1 or 0 and 0", 1},
      {"100/4/5", 5}, {"2+3*4", 14}, {"(2+3)*4", 20}, {"2*3^2", 18}, {"2^3*2", 16},
      {"-(2)^2", -4}, {"(-2)^2", 4}, {"2^-1", 0.5}, {"2*-3", -6}, {"7-+2", 5},
      {"--3", 3}, {"+-+3", -3}, {"-3-2", -5},
      {"1 < 2 = 1", 1}, {"3 > 2 > 1", 0}, {"1 + 1 = 2", 1}, {"1 = 1 and 2 = 2", 1},
      {"2 <> 2", 0}, {"2 >= 2", 1}, {"2 <= 1", 0}, {"1 < 2", 1}, {"2 > 1", 1}, {"2 = 2.0", 1},
      {"0 or 0", 0}, {"0 and 1", 0}, {"2 and -1", 1}, {"1 AND 1", 1}, {"0 Or 1", 1},
      {".5 + 1.", 1.5}, {"007.250", 7.25},
      // Division by zero and anything not finite give the no-result value.
      {"1/0", -32081}, {"0/0", -32081}, {"-1/0", -32081}, {"10^400", -32081}, {"(-8)^0.5", -32081},
      {"n * 2", 5},  // a number from VarProcessor is computed here too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExpExpression* e = program.parse(c.line);
    ASSERT_NE(e, nullptr) << Program::errorText();
    ExpValue v{};
    int32_t size = 0;
    // The no-result value also arrives as a Number with size 8, so a division by zero is not an
    // error of the run.
    ASSERT_EQ(program.run(e, &v, &size), ExpKind::Number) << Program::errorText();
    EXPECT_DOUBLE_EQ(v.number, c.value);
    EXPECT_EQ(size, 8);
    ExpFreeExpression(e);
  }
  // The log covers all lines above, and "n * 2" is the one that reads a name.
  for (const std::string& entry : program.log)
    EXPECT_EQ(entry.rfind("var ", 0), 0u) << "no processor but VarProcessor may be asked: " << entry;
}

// The prefix shows in the log, but a value that is no series does not carry it: "Sec2:%" logs "var
// 2:%" and gives "D:2". "C" comes back as "c" because names are matched without case and labelled
// as stored. Any function name parses, since the validation of calls is told no name.
TEST_F(ExplibGrammar, NamesAndCallsAsWritten) {
  struct Case { const char* line; const char* log; const char* result; };
  const Case cases[] = {
      {"SEC10:rsi(14)", "call SEC10:rsi(14)", "SEC10:rsi(14)"},
      {"sec2:c", "var 2:c", "2:c"},
      {"Sec2:%", "var 2:%", "D:2"},
      {"%", "var %", "D:2"},
      {"$", "var $", "D:1"},
      {"fml(\"My formula\", 2)", "call fml(\"My formula\",2)", "fml(\"My formula\",2)"},
      {"mov(c,\r\n\t10,\te)", "var c|var e|call mov(c,10,L:E)", "mov(c,10,L:E)"},
      {"\tc\r\n", "var c", "c"},
      {".5", "", "0.5"},
      {"f()", "call f()", "f()"},
      {"c(1)", "call c(1)", "c(1)"},  // a name followed by "(" is a call
      {"f ( 1 , 2 )", "call f(1,2)", "f(1,2)"},
      {"\"a \r\n\" ", "", "\"a \r\n\""},
      {"\"\"", "", "\"\""},
      {"C", "var c", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    program.log.clear();
    EXPECT_EQ(program.eval(c.line), c.result);
    std::string log;
    for (const std::string& s : program.log) log += (log.empty() ? "" : "|") + s;
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(ExplibGrammar, TheNameGoesToVarValidationAsWritten) {
  const char* names[] = {"SEC2:", "sec2:c", "SEC10:HIGH", "%", "$", "SECOND", "x_1", "Sec2:$"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    program.validated.clear();
    // Some of these names are unknown, such as "SEC2:" and "SECOND", so parse returns null and the
    // test relies on ExpFreeExpression accepting it. The name is recorded before the lookup and is
    // there either way.
    ExpFreeExpression(program.parse(name));
    ASSERT_EQ(program.validated.size(), 1u);
    EXPECT_EQ(program.validated[0], name);
  }
}

TEST_F(ExplibGrammar, LinesThatDoNotParse) {
  const std::string longName(300, 'q');
  const std::string longNameLine = "c " + longName;
  // Long tokens are cut to 61 characters plus "...", 64 in all. The number of 401 digits below is
  // cut the same way, to its 1 and 60 zeros.
  const std::string shortened = std::string(61, 'q') + "...";
  struct Case { std::string line; std::string error; };
  // Positions count from 1. In "1e3" the number ends after the 1, so "e3" at position 2 is the
  // stray part. When the line ends too early, the position is one past the last token and the text
  // quoted is that token: "close +" gives 8 near '+', and a trailing blank does not move it.
  const Case cases[] = {
      {"1e3", "Syntax error at position 2 near 'e3'"},
      {"close +", "Syntax error at position 8 near '+'"},
      {"close + ", "Syntax error at position 8 near '+'"},
      {"\"abc", "Unterminated text"},
      {"c + \"abc", "Unterminated text"},
      {"(c", "Missing ')'"},
      {"mov(c, 10", "Missing ')'"},
      {"((1)", "Missing ')'"},
      {"", "Empty formula"},
      {" \t\r\n", "Empty formula"},
      {"c # 1", "Syntax error at position 3 near '#'"},
      {"c)", "Syntax error at position 2 near ')'"},
      {"()", "Syntax error at position 2 near ')'"},
      {"mov(c,", "Syntax error at position 7 near ','"},
      {"f(,1)", "Syntax error at position 3 near ','"},
      {"f(1,)", "Syntax error at position 5 near ')'"},
      {"f(1 2)", "Syntax error at position 5 near '2'"},
      {"and", "Syntax error at position 1 near 'and'"},
      {"c and", "Syntax error at position 6 near 'and'"},
      {"c OR or c", "Syntax error at position 6 near 'or'"},
      {"1..2", "Syntax error at position 3 near '.2'"},
      {"1 . 2", "Syntax error at position 3 near '.'"},
      {"SEC2 :c", "Unknown name 'SEC2'"},  // a blank ends the name
      {"c :c", "Syntax error at position 3 near ':'"},
      {"c < > o", "Syntax error at position 5 near '>'"},
      {"1 == 1", "Syntax error at position 4 near '='"},
      {"c\f", "Syntax error at position 2 near '\f'"},
      {"2 \xc3\xa9", "Syntax error at position 3 near '\xc3\xa9'"},
      {"1" + std::string(400, '0'), "Syntax error at position 1 near '1" + std::string(60, '0') + "...'"},
      {"zz", "Unknown name 'zz'"},
      {"c + Sec0:c", "Unknown name 'Sec0:c'"},
      {"c + sec2:", "Unknown name 'sec2:'"},
      {longName, "Unknown name '" + shortened + "'"},
      {longNameLine, "Syntax error at position 3 near '" + shortened + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(program.parse(c.line.c_str()), nullptr);
    EXPECT_EQ(Program::errorText(), c.error);
    EXPECT_LE(Program::errorText().size(), 255u);
  }
  // A null line is treated like an empty one, and no callback is needed to find that out.
  EXPECT_EQ(ExpParseExpression(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Program::errorText(), "Empty formula");
}

TEST_F(ExplibGrammar, TinyNumbersAreZero) {
  // The value is 10^-401, far below the smallest double, and becomes 0 without an error. A literal
  // that is too large is refused as a syntax error instead.
  EXPECT_EQ(program.eval(("0." + std::string(400, '0') + "1").c_str()), "0");
}

TEST_F(ExplibGrammar, ParseCallbacksAndTheirAnswers) {
  // FuncValidation is told each call's argument count once; its answer changes nothing.
  for (int32_t answer : {0, 1}) {
    SCOPED_TRACE(answer);
    Program p;
    p.funcValidationAnswer = answer;
    EXPECT_EQ(p.eval("mov(c, 10, e) + f() + g(f(1))"), "((mov(c,10,L:E)+f())+g(f(1)))");
    // mov has 3 arguments and f() has 0; f(1) and g(f(1)) have 1 each, so a nested call counts as
    // one argument and is also reported on its own.
    EXPECT_EQ(p.funcValidations, (std::vector<int32_t>{3, 0, 1, 1}));
  }
}

}  // namespace
