// The spooler's record checks: a delimiter poke and a page record are taken
// only whole (line feed, zero, delimiter, subscriber), and the log quotes
// peer bytes without their control characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/pager/spool.h"
#include "support/test_env.h"

namespace {

// The zero is added as a counted byte because a string made from a literal stops before its own
// terminator. z("|\n") is therefore three bytes, 7c 0a 00.
std::string z(const std::string& s) { return s + std::string(1, '\0'); }

TEST(Spool, DelimiterPokes) {
  struct Case {
    std::string poke;
    const char* delimiter;  // null: refused
    const char* why;
  };
  // The limit is eight bytes, so the nine digits are one too many. The last poke passes its
  // length, 4, because the literal would otherwise be cut at the zero in its middle; z then adds
  // the proper terminator as a fifth byte.
  const Case cases[] = {
      {z("|\n"), "|", ""},
      {z("##\n"), "##", ""},
      {"|\n", nullptr, "no terminating zero"},
      {z("|"), nullptr, "no line feed at its end"},
      {z("\n"), nullptr, "an empty delimiter"},
      {z("123456789\n"), nullptr, "a delimiter over 8 bytes"},
      {z(std::string("|\0x\n", 4)), nullptr, "a zero inside the record"},
  };
  for (const Case& c : cases) {
    std::string why;
    auto d = pager::parseDelimiter(c.poke, &why);
    if (c.delimiter) {
      ASSERT_TRUE(d) << why;
      EXPECT_EQ(*d, c.delimiter);
    } else {
      EXPECT_FALSE(d) << c.why;
      EXPECT_EQ(why, c.why);
    }
  }
}

TEST(Spool, PageRecordsAreCutAtTheFirstDelimiter) {
  struct Case {
    std::string poke, delimiter;
    const char* subscriber;  // null: refused
    const char* text;        // the text, or why it was refused
  };
  // Only the first delimiter cuts, so "alice|a|b" leaves "a|b" as the text. A tab may stand in the
  // text but not in the subscriber, since the spool file puts a tab between the two.
  const Case cases[] = {
      {z("alice|IBM over 100\n"), "|", "alice", "IBM over 100"},
      {z("alice|a|b\n"), "|", "alice", "a|b"},
      {z("555-0100##\tlate\n"), "##", "555-0100", "\tlate"},
      {z("alice|\n"), "|", "alice", ""},
      {z("alice IBM\n"), "|", nullptr, "no delimiter in the record"},
      {z("|IBM\n"), "|", nullptr, "no subscriber before the delimiter"},
      {"alice|IBM\n", "|", nullptr, "no terminating zero"},
      {z("alice|IBM"), "|", nullptr, "no line feed at its end"},
      {z("alice|IBM\nmore\n"), "|", nullptr, "a line break inside the record"},
      {z("al\tice|IBM\n"), "|", nullptr, "a tab in the subscriber"},
      {z("alice|IBM\n"), "", nullptr, "no delimiter was given before the page"},
  };
  for (const Case& c : cases) {
    std::string why;
    auto p = pager::cutRecord(c.poke, c.delimiter, &why);
    if (c.subscriber) {
      // This must be an ASSERT, because the lines below dereference p.
      ASSERT_TRUE(p) << c.poke << ": " << why;
      EXPECT_EQ(p->subscriber, c.subscriber);
      EXPECT_EQ(p->text, c.text);
    } else {
      EXPECT_FALSE(p) << c.poke;
      EXPECT_EQ(why, c.text);
    }
  }
}

TEST(Spool, LinesAreAppendedWholeAndPeerTextIsQuotedPlainly) {
  zevtest::TempDir tmp;
  const std::string f = tmp.file("pages.txt");
  EXPECT_TRUE(pager::appendLine(f, "one"));
  EXPECT_TRUE(pager::appendLine(f, "two"));
  EXPECT_EQ(tmp.read("pages.txt"), "one\ntwo\n");
  std::string why;
  // The folder in this path does not exist. The append has to fail with a reason rather than
  // create it.
  EXPECT_FALSE(pager::appendLine(tmp.file("no folder/pages.txt"), "x", &why));
  EXPECT_NE(why.find("cannot open"), std::string::npos);
  // The length 5 keeps the zero inside the string. The backslash is escaped too, so a peer that
  // sends the four characters \x0a cannot be confused with a real line feed.
  EXPECT_EQ(pager::printable(std::string("a\nb\0\\", 5)), "a\\x0ab\\x00\\x5c");
  EXPECT_EQ(pager::hexPrefix(z("|\n")), "7c 0a 00");
  // With a limit of 2 the third byte is left out, and the dots say that there was more.
  EXPECT_EQ(pager::hexPrefix("abc", 2), "61 62 ...");
}

}  // namespace
