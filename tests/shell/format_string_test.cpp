// FormatString: trimming and the single steps.
#include <gtest/gtest.h>

#include "shell/format_string.h"

namespace {

TEST(FormatString, Trim) {
  struct Case {
    const char* text;
    char c;
    const char* after;
    int16_t result;
  };
  const Case cases[] = {
      {"  ABC  ", ' ', "ABC", 1},
      {"ABC", ' ', "ABC", 0},
      {"    ", ' ', "", 1},
      {" ", ' ', "", 1},
      {"", ' ', "", 0},
      {" A B ", ' ', "A B", 1},
      {"\tABC\t", ' ', "\tABC\t", 0},
      {"  ABC", ' ', "ABC", 1},
      {"ABC  ", ' ', "ABC", 1},
      {"xxAxx", 'x', "A", 1},
      {"0012300", '0', "123", 1},
  };
  for (const Case& c : cases) {
    FormatString s(c.text);
    EXPECT_EQ(s.trim(c.c), c.result) << '"' << c.text << '"';
    EXPECT_EQ(s.str(), c.after) << '"' << c.text << '"';
  }
}

TEST(FormatString, StepsOnTheirOwn) {
  FormatString s("xx");
  // The trailing step never takes the first character: that is the leading
  // step's, which trim runs first.
  EXPECT_EQ(s.trimTrailing('x'), 1);
  EXPECT_EQ(s.str(), "x");
  EXPECT_EQ(s.trimTrailing('x'), 0);
  EXPECT_EQ(s.trimLeading('x'), 1);
  EXPECT_EQ(s.str(), "");
  FormatString never;
  EXPECT_EQ(never.trim(' '), 0);
  EXPECT_TRUE(never.isEmpty());
  FormatString copy(VString(" a "));
  EXPECT_EQ(copy.trim(' '), 1);
  EXPECT_EQ(copy.str(), "a");
}

}  // namespace
