// VStream: lines, binary state rewound and read back, positions and characters.
#include "platform/vcl/vstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a stream through its jobs: splitting text into lines, storing numbers as raw bytes, and
// moving its read and write positions apart from each other. The line cases all go through
// linesOf, which reads until the stream returns a negative count. The other tests call the stream
// directly, and there the order of calls matters, since each read or write starts where an earlier
// one left its position.
std::vector<std::string> linesOf(VStream& s, int max, bool trim) {
  std::vector<std::string> out;
  std::vector<char> buf(static_cast<size_t>(max));
  // A count of 0 is an empty line and must not stop the loop; only a negative count is the end.
  // Building the string from n keeps a zero byte inside a line.
  for (int n; (n = trim ? s.gettrim(buf.data(), max) : s.getln(buf.data(), max)) >= 0;)
    out.emplace_back(buf.data(), static_cast<size_t>(n));
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(VStream, Lines) {
  struct Case {
    const char* what;
    std::string text;
    int max;
    bool trim;
    Lines lines;
  };
  // With a max of 4 the buffer holds three characters and the terminator, so "abcdefgh" gives
  // "abc" and the next read starts at "ij".
  const Case cases[] = {
      {"LF", "a\nbb\n", 50, false, {"a", "bb"}},
      {"CR LF", "a\r\nbb\r\n\r\nc", 50, false, {"a", "bb", "", "c"}},
      {"lone CR", "a\rb\r\n", 50, false, {"a", "b"}},
      {"no last line end", "x", 50, false, {"x"}},
      {"empty", "", 50, false, {}},
      {"only a line end", "\n", 50, false, {""}},
      {"long line cut, rest passed over", "abcdefgh\nij\n", 4, false, {"abc", "ij"}},
      {"trimmed", "  EPS , Earnings \t\r\n\t\n", 50, true, {"EPS , Earnings", ""}},
      {"trimmed before cut", "      abcdef  \n", 4, true, {"abc"}},
      {"zero inside", std::string("a\0b\n", 4), 50, false, {std::string("a\0b", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VStream s{std::string_view(c.text)};
    EXPECT_EQ(linesOf(s, c.max, c.trim), c.lines);
    EXPECT_TRUE(s.atEnd());
  }
}

TEST(VStream, LinesIntoStrings) {
  VStream s("first line\r\n  second  \n");
  VString line;
  // Here the limit counts characters alone: 5 gives all of "first", and the rest of that line is
  // dropped.
  ASSERT_TRUE(s.getln(line, 5));
  EXPECT_STREQ(line.gets(), "first");
  ASSERT_TRUE(s.gettrim(line));
  EXPECT_STREQ(line.gets(), "second");
  // A read at the end also empties the string, so "second" does not linger.
  EXPECT_FALSE(s.getln(line));
  EXPECT_TRUE(line.isEmpty());
  char tiny[1];
  EXPECT_EQ(s.getln(nullptr, 10), -1);
  EXPECT_EQ(s.getln(tiny, 0), -1);
}

// The saved-state use: write values, rewind, write again over them, read
// back from the start.
TEST(VStream, BinaryStateRewoundAndReadBack) {
  VStream s;
  ASSERT_TRUE(s.putInt32(-5));
  ASSERT_TRUE(s.putFloat(1.25f));
  ASSERT_TRUE(s.putDouble(-2.5e300));
  // 4 + 4 + 8 bytes, with nothing between the values.
  EXPECT_EQ(s.length(), 16);
  EXPECT_EQ(static_cast<unsigned char>(s.at(0)), 0xFB);  // little-endian
  EXPECT_EQ(static_cast<unsigned char>(s.at(3)), 0xFF);

  s.rewind();
  // Only bytes 0 to 3 change; the float at 4 and the double at 8 survive from the first pass.
  ASSERT_TRUE(s.putInt32(7));
  EXPECT_EQ(s.length(), 16);  // written over, not appended
  s.rewind();
  int32_t i;
  float f;
  double d;
  ASSERT_TRUE(s.getInt32(i));
  ASSERT_TRUE(s.getFloat(f));
  ASSERT_TRUE(s.getDouble(d));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(f, 1.25f);
  EXPECT_EQ(d, -2.5e300);
  // The failed read sets i to 0 instead of leaving the 7.
  EXPECT_FALSE(s.getInt32(i));  // nothing left
  EXPECT_EQ(i, 0);

  VStream shortOne(std::string_view("\x01\x02", 2));
  EXPECT_FALSE(shortOne.getInt32(i));
  EXPECT_EQ(shortOne.fromAt(), 0);  // a short value is not consumed
  EXPECT_EQ(shortOne.getch(), 1);
}

TEST(VStream, PositionsAndCharacters) {
  VStream s("abc");
  EXPECT_EQ(s.fromAt(), 0);
  EXPECT_EQ(s.toAt(), 3);
  EXPECT_EQ(s.getch(), 'a');
  EXPECT_TRUE(s.ungetch());
  EXPECT_EQ(s.getch(), 'a');
  s << "de";  // text goes to the end, reading stays where it was
  EXPECT_EQ(s.getch(), 'b');
  EXPECT_STREQ(s.gets(), "abcde");

  EXPECT_TRUE(s.toAt(7));  // past the end: the gap is zero-filled
  EXPECT_TRUE(s.putch('z'));
  // The text had 5 characters, so bytes 5 and 6 are the gap and 'z' lands at 7.
  EXPECT_EQ(s.length(), 8);
  EXPECT_EQ(s.at(5), '\0');
  EXPECT_FALSE(s.fromAt(-1));
  // A read position past the end is accepted, unlike a negative one, and reading there gives -1.
  EXPECT_TRUE(s.fromAt(100));
  EXPECT_EQ(s.getch(), -1);

  s.clear();
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.toAt(), 0);
  EXPECT_FALSE(s.ungetch());
  s.prints("%d %s", 0, "IBM.SEC");
  EXPECT_STREQ(s.gets(), "0 IBM.SEC");
}
