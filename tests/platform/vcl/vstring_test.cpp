// VString: texts from resources, formatting, buffers, comparison, edits and
// equality.
#include "platform/vcl/vstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/vcl/vstream.h"

namespace {

// A small string table standing in for the resource module.
bool testStrings(uint32_t id, std::string& out) {
  // 5023 is a format for prints and 426 a plain text. Any other id returns false, which the
  // callers must report as a missing resource.
  switch (id) {
    case 5023: out = "%d,%.2f"; return true;
    case 426: out = "Custom"; return true;
    default: return false;
  }
}

class VStringResources : public ::testing::Test {
 protected:
  // The loader is shared by all strings, so the one that was set before is kept and put back after
  // each test, even when the test itself has set another.
  void SetUp() override { previous_ = VString::setResourceLoader(&testStrings); }
  void TearDown() override { VString::setResourceLoader(previous_); }
  VStringResourceLoader previous_ = nullptr;
};

}  // namespace

// Every write replaces a VString's text and appends to a VStream.
TEST_F(VStringResources, WritesReplaceAStringAndAppendToAStream) {
  struct Case {
    const char* what;
    // The parameter is a VString&, yet the same function is also run on a VStream, so the
    // appending has to come from the stream's own behaviour behind the base type.
    std::function<void(VString&)> write;
    const char* once;
  };
  const Case cases[] = {
      {"puts", [](VString& s) { s.puts("ab"); }, "ab"},
      {"<< text", [](VString& s) { s << "ab"; }, "ab"},
      {"<< number", [](VString& s) { s << int32_t(-7); }, "-7"},
      {"prints", [](VString& s) { s.prints("%s-%03d", "x", 5); }, "x-005"},
      {"prints id", [](VString& s) { s.prints(5023u, 12, 1.5); }, "12,1.50"},
      {"getResource", [](VString& s) { s.getResource(426); }, "Custom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VString s("old");
    c.write(s);
    // The second write tells the two apart: a string ends as "ab", a stream as "oldabab".
    c.write(s);
    EXPECT_STREQ(s.gets(), c.once);
    VStream st("old");
    c.write(st);
    c.write(st);
    EXPECT_EQ(st.str(), std::string("old") + c.once + c.once);
  }
}

TEST_F(VStringResources, MissingResourceWritesNothing) {
  VString s("keep");
  EXPECT_FALSE(s.getResource(1));
  // The id is looked up before anything is written, so a missing format gives -1 and leaves the
  // old text.
  EXPECT_EQ(s.prints(2u, 1), -1);
  EXPECT_STREQ(s.gets(), "keep");
  VString::setResourceLoader(nullptr);
  // testStrings knows 426, so this failure can come only from the loader being null.
  EXPECT_FALSE(s.getResource(426));  // no resource module at all
  EXPECT_STREQ(s.gets(), "keep");
}

TEST(VString, LongFormattedTextIsWhole) {
  VString s;
  std::string big(5000, 'x');
  // 5000 letters and two brackets; the count returned is that of the whole text, none of it cut.
  EXPECT_EQ(s.prints("[%s]", big.c_str()), 5002);
  EXPECT_EQ(s.size(), 5002u);
  EXPECT_EQ(s.at(5001), ']');
  // Reading beyond the text gives a zero character.
  EXPECT_EQ(s.at(9999), '\0');
}

TEST(VString, IntegerAssignmentIsItsDecimalText) {
  VString s("template");
  // A literal 0 could also be taken as a null pointer, which would empty the string; it has to
  // count as a number and give "0". The null pointer case below needs its cast for the same
  // reason.
  s = 0;
  EXPECT_STREQ(s.gets(), "0");
  s = -123;
  EXPECT_EQ(s.asInt(), -123);
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_STREQ(s.gets(), "");  // never a null pointer
}

// A C routine fills the buffer that expandTo hands out.
TEST(VString, ExpandToGivesAWritableBuffer) {
  VString s("IB");
  char* buf = s.expandTo(2048);
  EXPECT_EQ(std::strlen(buf), 2u);
  std::strcpy(buf, "INTL BUSINESS MACHINES");
  // The text was written behind the string's back, so size must follow the terminator in the
  // buffer and not a length remembered from "IB".
  EXPECT_EQ(s.size(), 22u);
  EXPECT_STREQ(s.gets(), "INTL BUSINESS MACHINES");
  s.expandTo(10)[0] = '\0';
  EXPECT_TRUE(s.isEmpty());
}

TEST(VString, CompareAndMatch) {
  struct Case {
    const char* text;
    const char* other;
    bool ignoreCase;
    int compare;
  };
  // Results are exactly -1, 0 or 1. Lower case sorts after upper case, so "abc" against "ABC"
  // gives 1, and a null text counts as empty.
  const Case compares[] = {
      {"abc", "abc", false, 0}, {"abc", "ABC", false, 1}, {"abc", "ABC", true, 0},
      {"ab", "abc", false, -1}, {"", nullptr, false, 0},  {"b", "a", true, 1},
  };
  for (const auto& c : compares)
    EXPECT_EQ(VString(c.text).compareCStr(c.other, c.ignoreCase), c.compare) << c.text << " / " << (c.other ? c.other : "null");

  struct Match {
    const char* text;
    const char* pattern;
    bool matches;
  };
  // Case is ignored, and a star must be able to stretch past an earlier match: in "a.b.c" it takes
  // "a.b". The last text has no c, so a matcher that tried each way of sharing the a's among the
  // stars would take very long to fail.
  const Match matches[] = {
      {"tech0001.SGP", "*.sgp", true}, {"a.b.c", "*.c", true},   {"abc", "a?c", true}, {"abc", "a?", false},
      {"readme", "*.*", false},        {"", "*", true},          {"aXbXc", "*b*c", true}, {"abd", "*b*c", false},
      {"aaaaaaaaaaaaaaaaaaab", "*a*a*a*a*c", false},
  };
  for (const auto& m : matches) EXPECT_EQ(VString(m.text).match(m.pattern), m.matches) << m.text << " ~ " << m.pattern;
  // File names follow a looser rule than match, where "readme" fails "*.*": a name without an
  // extension passes as if its extension were empty. The pattern "*." takes only such names, so
  // "master.dat" fails.
  EXPECT_TRUE(VString::fileNameMatch("README", "*.*"));
  EXPECT_TRUE(VString::fileNameMatch("master", "MASTER.*"));
  EXPECT_FALSE(VString::fileNameMatch("master.dat", "*."));
}

TEST(VString, EditsInPlace) {
  VString s("  Tech Stocks \t");
  // The result says whether anything was removed, hence false the second time.
  EXPECT_TRUE(s.strip());
  EXPECT_FALSE(s.strip());
  s.upcase();
  EXPECT_STREQ(s.gets(), "TECH STOCKS");
  s.replaceAll(" ", "_").lowcase().concat(".sgp");
  EXPECT_STREQ(s.gets(), "tech_stocks.sgp");
  // "tech" becomes ">tech", then erasing one character at index 1 takes out the t.
  s.truncate(4).insert(0, ">").erase(1, 1);
  EXPECT_STREQ(s.gets(), ">ech");
  EXPECT_EQ(s.indexOf("ch"), 2);
  EXPECT_EQ(s.indexOf('z'), -1);
}

TEST(VString, EqualityHashAndOrderFollowTheText) {
  VString a("IBM"), b("IBM"), c("ibm");
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(&c));
  // The order is by character code: 'I' is 73 and 'i' is 105.
  EXPECT_LT(a.compare(&c), 0);
  EXPECT_TRUE(a.isa(VStringCls));
  EXPECT_STREQ(a.className(), "VString");
  VStream s("IBM");
  EXPECT_TRUE(s.isa(VStringCls));
  EXPECT_TRUE(a.isEqual(&s));  // a stream is a string with the same text
}
