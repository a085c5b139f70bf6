// The tokenizer as the importer uses it: token sets by phase, tags, moving
// back, and hostile inputs from a text and from a file.
#include "platform/vcl/vtokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/vfile.h"
#include "support/test_env.h"

namespace {

// The importer's sets: the first look, the record loop of prices, the header
// letters, and the fundamentals' words.
VTokens firstLook() {
  VTokens t;
  t.add({'\n', 10, '"', 34, VTokens::Digits, 1, VTokens::Decimal, 2, 0});
  return t;
}
VTokens letters() {
  VTokens t;
  t.add({'\n', 10, VTokens::Digits, 1, VTokens::Decimal, 2, 0});
  for (char c : std::string("DOHLCVIdohlcvi")) t.add(c, c);
  return t;
}
VTokens words() {
  VTokens t;
  t.add({'\n', 10, VTokens::Letters, 4, VTokens::Digits, 1, VTokens::Decimal, 2, 0});
  return t;
}

struct Token {
  int kind;
  std::string text;
  bool operator==(const Token&) const = default;
};

std::vector<Token> tokensOf(VTokenStream& s, size_t max = 100000) {
  std::vector<Token> out;
  for (size_t i = 0; i < max; ++i) {
    int k = s.getToken();
    out.push_back({k, std::string(s.tokenText())});
    s.toAt(0);
    if (k == 0) break;
  }
  return out;
}

std::vector<int> kindsOf(std::string_view text, const VTokens& set) {
  VTokenStream s(&set);
  s.scan(text);
  std::vector<int> k;
  for (const Token& t : tokensOf(s)) k.push_back(t.kind);
  return k;
}

TEST(VTokens, KindsByPhase) {
  const VTokens look = firstLook(), head = letters(), fund = words();
  struct Case {
    const char* text;
    const VTokens* set;
    std::vector<int> kinds;
  } cases[] = {
      {"980102,10.5,11,10.25,10.75,12000\n", &look, {1, 2, 1, 2, 2, 1, 10, 0}},
      {"D,O,H,L,C,V\n", &head, {'D', 'O', 'H', 'L', 'C', 'V', 10, 0}},
      {"\"Date\",\"Open\"\r\n", &look, {34, 34, 34, 34, 10, 0}},
      // Letters while words are off, signs, slashes and colons separate.
      {"IBM 1/2/98 -3.5:7\n", &look, {1, 1, 1, 2, 1, 10, 0}},
      {"_SS_PE 990101 -12.5\n", &fund, {4, 1, 2, 10, 0}},
      // Numbers that end or begin with the point are reals.
      {"10. .5 .\n", &look, {2, 2, 10, 0}},
      {"", &look, {0}},
      {"12", &look, {1, 0}},  // no final line feed
  };
  for (const Case& c : cases) EXPECT_EQ(kindsOf(c.text, *c.set), c.kinds) << c.text;
}

TEST(VTokens, TextsAndSetsSwitchingMidStream) {
  const VTokens look = firstLook(), fund = words();
  VTokenStream s(&look);
  s.scan("7 IBM 10.25\nIBM 3\n");
  EXPECT_EQ(tokensOf(s, 3), (std::vector<Token>{{1, "7"}, {2, "10.25"}, {10, "\n"}}));
  s.useTokens(fund);
  EXPECT_EQ(tokensOf(s), (std::vector<Token>{{4, "IBM"}, {1, "3"}, {10, "\n"}, {0, ""}}));
  EXPECT_EQ(s.getToken(), 0);  // the end stays the end

  // Without toAt(0) the tokens collect in the stream; tokenText is the last.
  s.scan("1 2 3");
  s.toAt(0);
  s.getToken();
  s.getToken();
  EXPECT_EQ(s.str(), "12");
  EXPECT_EQ(s.tokenText(), "2");

  // Digits only: the point separates; reals only: a bare run is dropped.
  VTokens ints, reals;
  ints.add({VTokens::Digits, 1, 0});
  reals.add({VTokens::Decimal, 2, 0});
  EXPECT_EQ(kindsOf("10.5", ints), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(kindsOf("10 10.5", reals), (std::vector<int>{2, 0}));
  EXPECT_FALSE(ints.add(300, 1));
}

TEST(VTagStream, TagsUngetAndPositions) {
  const VTokens look = firstLook();
  VTagStream s(&look);
  s.scan("\"Date\",\"Open\"\n980102,10.5\n");
  ASSERT_TRUE(s.getTag());
  EXPECT_EQ(s.tokenText(), "Date");
  ASSERT_TRUE(s.ungetTag());
  s.toAt(0);
  EXPECT_EQ(s.getToken(), 34);  // the same place read as a token
  ASSERT_TRUE(s.ungetTag());
  s.toAt(0);
  ASSERT_TRUE(s.getTag());
  EXPECT_EQ(s.tokenText(), "Date");
  s.toAt(0);
  ASSERT_TRUE(s.getTag());  // the comma is passed over
  EXPECT_EQ(s.tokenText(), "Open");
  EXPECT_FALSE(s.getTag());  // a line end comes next, not a tag
  EXPECT_EQ(s.getToken(), 10);

  const int64_t saved = s.fromAt();
  const std::vector<Token> first = tokensOf(s);
  ASSERT_TRUE(s.fromAt(saved));
  EXPECT_EQ(tokensOf(s), first);
  EXPECT_EQ(first.front(), (Token{1, "980102"}));

  // ungetch and the single-character read go through the same position.
  s.fromAt(0);
  EXPECT_EQ(s.getch(), '"');
  EXPECT_TRUE(s.ungetch());
  EXPECT_EQ(s.getch(), '"');
  EXPECT_EQ(s.length(), 26);
}

// The same bytes give the same tokens from a text and from a file, across
// the buffer's edges, and hostile inputs end cleanly.
TEST(VTokens, HostileInputsFromTextAndFile) {
  zevtest::TempDir tmp;
  const VTokens look = firstLook();
  std::string digits(10000, '7');
  std::string nearEdge(64 * 1024 - 3, ' ');
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<int> kinds;  // empty: only compare text against file
  } cases[] = {
      {"empty", "", {0}},
      {"nul", std::string("1\0\0002.5\0\n", 8), {1, 2, 10, 0}},
      {"longrun", digits + "\n" + digits + ".5", {1, 10, 2, 0}},
      {"lonequote", "12,\"", {1, 34, 0}},
      {"edge", nearEdge + "123.45\n" + nearEdge + "\"Da", {2, 10, 34, 0}},
      {"pointedge", std::string(64 * 1024 - 1, ' ') + ".5", {2, 0}},
  };
  for (const Case& c : cases) {
    VTagStream text(&look);
    text.scan(std::string_view(c.bytes));
    const std::vector<Token> fromText = tokensOf(text);

    VFile file(tmp.write(c.name, c.bytes));
    ASSERT_TRUE(file.open(VFile::ReadOnly)) << c.name;
    VTagStream s(&look);
    s.scan(&file);
    EXPECT_EQ(tokensOf(s), fromText) << c.name;
    std::vector<int> kinds;
    for (const Token& t : fromText) kinds.push_back(t.kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(s.fromAt(), static_cast<int64_t>(c.bytes.size())) << c.name;

    // Tags and tokens in turn read the same from both (a lone quote at the
    // end is a tag of what is left).
    s.fromAt(0);
    text.fromAt(0);
    for (int guard = 0; guard < 100; ++guard) {
      s.toAt(0);
      text.toAt(0);
      bool tag = s.getTag();
      ASSERT_EQ(tag, text.getTag()) << c.name;
      ASSERT_EQ(s.tokenText(), text.tokenText()) << c.name;
      if (tag) continue;
      int k = s.getToken();
      ASSERT_EQ(k, text.getToken()) << c.name;
      if (k == 0) break;
    }
  }
  VTokenStream unbound(&look);
  EXPECT_EQ(unbound.getToken(), 0);
}

// nextToken reads the same tokens to the same positions as getToken, only
// without writing them into the stream; a token it read can be given back.
TEST(VTokens, NextTokenReadsAsGetToken) {
  zevtest::TempDir tmp;
  const VTokens look = firstLook(), head = letters(), fund = words();
  VTokens ints, reals;
  ints.add({'\n', 10, VTokens::Digits, 1, 0});
  reals.add({'\n', 10, VTokens::Decimal, 2, 0});
  const std::string edge(64 * 1024 - 4, ',');
  const std::string texts[] = {
      "7 19980102 10.2500 11 .5 5. 12000\n",
      "D,O,H,L,C,V\nIBM 1/2/98 -3.5:7\n\"Da\"te\n",
      "_SS_PE 990101 -12.5\n10. . 1.2.3\n",
      edge + "123.45 " + edge + "98765\n" + edge + "\n7",
      std::string("1\0\0002.5\0\n", 8) + std::string(20, '9') + "\n",
      "",
  };
  for (const VTokens* set : std::initializer_list<const VTokens*>{&look, &head, &fund, &ints, &reals}) {
    for (const std::string& bytes : texts) {
      VFile file(tmp.write("next", bytes));
      ASSERT_TRUE(file.open(VFile::ReadOnly));
      VTagStream a(set), b(set);
      a.scan(&file);
      b.scan(std::string_view(bytes));
      VTagStream ref(set);
      ref.scan(std::string_view(bytes));
      for (int guard = 0; guard < 100000; ++guard) {
        const int want = ref.getToken();
        const std::string wantText(ref.tokenText());
        ref.toAt(0);
        for (VTagStream* s : {&a, &b}) {
          ASSERT_EQ(s->nextToken(), want) << guard;
          ASSERT_EQ(s->tokenText(), wantText) << guard;
          ASSERT_EQ(s->fromAt(), ref.fromAt()) << guard;
          s->toAt(0);
        }
        if (want == 0) break;
        // Every third token is given back and read again.
        if (guard % 3 == 0) {
          ASSERT_TRUE(a.ungetTag());
          ASSERT_EQ(a.nextToken(), want);
          ASSERT_EQ(a.tokenText(), wantText);
          a.toAt(0);
        }
      }
    }
  }
}

TEST(VTokens, RecordsAreTheLibrarys) {
  for (VClass* c : {VTokensCls, VToFromStreamCls, VTokenStreamCls, VTagStreamCls}) {
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->factory(), nullptr) << c->name();
  }
  EXPECT_TRUE(VTagStreamCls->isa(VStreamCls));
}

}  // namespace
