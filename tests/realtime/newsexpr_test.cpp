// Keyword search expressions: the lexer's tokens and the terms the parser
// collects, with syntax errors.
#include "realtime/newsexpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> terms(const char* expression) {
  CStringArray list;
  // The list starts with an entry that belongs to no expression. If ExtractSearchTerms did not
  // clear it, "stale" would show up in each result, including those for null and for syntax
  // errors.
  list.Add("stale");
  ExtractSearchTerms(expression, list);
  std::vector<std::string> out;
  for (const CString& t : list) out.push_back(t.str());
  return out;
}

// Terms and validity are separate expectations, because an expression with a syntax error can
// still yield the terms completed before the error.
struct TermsCase {
  const char* name;
  const char* expression;
  bool valid;  // the whole expression is one of the grammar
  std::vector<std::string> terms;
};

class SearchTerms : public ::testing::TestWithParam<TermsCase> {};

TEST_P(SearchTerms, CollectsThePhrases) {
  const TermsCase& c = GetParam();
  EXPECT_EQ(terms(c.expression), c.terms);
  // A second, fresh parser gives the verdict on the grammar, since terms() returns only the list.
  CNewsYaccClass parser(c.expression);
  EXPECT_EQ(parser.parse() != FALSE, c.valid);
}

// A phrase becomes a term once the token after it shows that it is complete. In "a(b)c" the
// bracket completes a and is itself the error, so b and c are not collected; in "(bonds or notes"
// the end of the text completes notes before the missing bracket is noticed. An unclosed quote is
// an error token, so its words are lost. NOT needs an operand on its left, which is why "not
// bonds" fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTerms,
    ::testing::Values(
        TermsCase{"AndNot", "Interest AND rates NOT market", true, {"Interest", "rates", "market"}},
        TermsCase{"PhraseAndBrackets", "federal reserve and (bonds or notes)", true,
                  {"federal reserve", "bonds", "notes"}},
        TermsCase{"BlanksBetweenWordsBecomeOne", "  federal \t\r\n reserve  ", true, {"federal reserve"}},
        TermsCase{"QuotedKeepsInnerBlanks", "\"  interest  rates \" or bonds", true, {"interest  rates", "bonds"}},
        TermsCase{"QuotedOperatorIsText", "\"and\" OR \"NOT\"", true, {"and", "NOT"}},
        TermsCase{"QuotedJoinsItsPhrase", "prime\"rate\"cut", true, {"prime rate cut"}},
        TermsCase{"EmptyQuotesAreNoTerm", "\"\" and bonds", true, {"bonds"}},
        TermsCase{"WordsThatBeginWithOperators", "ANDROID order nothing notes", true,
                  {"ANDROID order nothing notes"}},
        TermsCase{"OperatorInAnyCase", "a And b aNd c AND d", true, {"a", "b", "c", "d"}},
        TermsCase{"OrAndNotInAnyCase", "a Or b nOT c", true, {"a", "b", "c"}},
        TermsCase{"NestedBrackets", "((a) or (b and (c d)))", true, {"a", "b", "c d"}},
        TermsCase{"BracketsEndAPhrase", "a(b)c", false, {"a"}},
        TermsCase{"ErrorKeepsEarlierTerms", "bonds and or notes", false, {"bonds"}},
        TermsCase{"ErrorAfterAPhrase", "bonds notes )", false, {"bonds notes"}},
        TermsCase{"LeadingNot", "not bonds", false, {}},
        TermsCase{"TrailingOperator", "bonds and", false, {"bonds"}},
        TermsCase{"UnclosedQuote", "bonds and \"interest rates", false, {"bonds"}},
        TermsCase{"UnclosedBracket", "(bonds or notes", false, {"bonds", "notes"}},
        TermsCase{"EmptyBrackets", "bonds and ()", false, {"bonds"}},
        TermsCase{"Empty", "", false, {}},
        TermsCase{"OnlyBlanks", " \t ", false, {}}),
    [](const ::testing::TestParamInfo<TermsCase>& info) { return std::string(info.param.name); });

TEST(SearchTermsArgs, NullGivesNoTerms) { EXPECT_TRUE(terms(nullptr).empty()); }

TEST(SearchTermsArgs, DeepBracketsAreAnErrorNotACrash) {
  std::string deep(100000, '(');
  deep += "bonds";
  // An unclosed bracket alone would keep the term, as the UnclosedBracket case shows. The empty
  // list therefore means that the parser gave up before it reached the word, while 200 balanced
  // levels are still accepted.
  EXPECT_TRUE(terms(deep.c_str()).empty());
  std::string fine = std::string(200, '(') + "bonds" + std::string(200, ')');
  EXPECT_EQ(terms(fine.c_str()), (std::vector<std::string>{"bonds"}));
}

TEST(NewsLexer, TokensAndTheirNames) {
  CNewsLexClass lexer("ANDROID aNd (\"a  b\") Or NOT x");
  std::vector<std::pair<std::string, std::string>> got;
  CString lexeme;
  // The end token is recorded before the loop breaks, so it appears in the expected list with an
  // empty lexeme.
  for (int token = lexer.next(lexeme);; token = lexer.next(lexeme)) {
    got.emplace_back(CNewsLexClass::tokenToConstChar(token), lexeme.str());
    if (token == kNewsTokenEof) break;
  }
  // Operators are recognised in any case but keep their spelling in the lexeme; quoted text loses
  // its quotes and keeps both inner blanks.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"text", "ANDROID"}, {"and", "aNd"}, {"(", "("}, {"text", "a  b"}, {")", ")"},
      {"or", "Or"},        {"not", "NOT"}, {"text", "x"}, {"eof", ""}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(lexer.next(lexeme), kNewsTokenEof);  // and stays there

  CNewsLexClass open("\"unclosed");
  // An unclosed quote gives one error token and then the end, so a caller that reads on does not
  // loop on the error.
  EXPECT_STREQ(CNewsLexClass::tokenToConstChar(open.next(lexeme)), "%error");
  EXPECT_EQ(open.next(lexeme), kNewsTokenEof);

  // Numbers that stand for no token, negative ones included, get a fixed name instead of a null
  // pointer.
  EXPECT_STREQ(CNewsLexClass::tokenToConstChar(2), "SSLexTokenNotFound");
  EXPECT_STREQ(CNewsLexClass::tokenToConstChar(5), "SSLexTokenNotFound");
  EXPECT_STREQ(CNewsLexClass::tokenToConstChar(-3), "SSLexTokenNotFound");
}

TEST(NewsStackElement, AppendTextJoinsAndTrims) {
  CNewsYaccStackElement e;
  // Null leaves the text as it is. Later pieces are trimmed at both ends and joined with a single
  // blank.
  e.AppendText(nullptr);
  EXPECT_EQ(e.m_text, "");
  e.AppendText("  federal ");
  EXPECT_EQ(e.m_text, "federal");
  e.AppendText("reserve\t");
  EXPECT_EQ(e.m_text, "federal reserve");
  EXPECT_EQ(e.m_value, FALSE);
}

// Records the reductions in the order the parser makes them.
class RecordingParser : public CNewsYaccClass {
 public:
  using CNewsYaccClass::CNewsYaccClass;
  CNewsYaccStackElement reduce(int production, const CNewsYaccStackElement* parts, int size) override {
    // The number is noted before the base class reduces, so the parse itself runs unchanged.
    productions.push_back(production);
    return CNewsYaccClass::reduce(production, parts, size);
  }
  std::vector<int> productions;
};

TEST(NewsGrammar, OperatorsGroupFromTheLeft) {
  // ((a or b) and c) not d: each operator is reduced as soon as its right
  // operand is complete.
  RecordingParser parser("a or b and c not d");
  EXPECT_TRUE(parser.parse());
  // Each single word gives 7 and then 6. After a and b comes 3 for "or", after c comes 2 for
  // "and", after d comes 4 for "not", and 1 closes the expression. Grouping from the right would
  // put the 3 after the other operators.
  EXPECT_EQ(parser.productions, (std::vector<int>{7, 6, 7, 6, 3, 7, 6, 2, 7, 6, 4, 1}));

  RecordingParser phrase("(x y) and z");
  EXPECT_TRUE(phrase.parse());
  // Here 8 adds y to the phrase begun with x, 6 makes the phrase a term, and 5 takes the brackets
  // off.
  EXPECT_EQ(phrase.productions, (std::vector<int>{7, 8, 6, 5, 7, 6, 2, 1}));
}

TEST(NewsGrammar, ValuesCombineAsTheOperatorsSay) {
  CNewsYaccClass parser("");
  CNewsYaccStackElement t, f;
  t.m_value = TRUE;
  auto value = [&](int production, const CNewsYaccStackElement& a, const CNewsYaccStackElement& b) {
    // The operands are the first and third parts; the middle one is the operator's place and stays
    // empty.
    const CNewsYaccStackElement parts[3] = {a, {}, b};
    return parser.reduce(production, parts, 3).m_value != FALSE;
  };
  EXPECT_FALSE(value(2, t, f));
  EXPECT_TRUE(value(3, f, t));
  EXPECT_TRUE(value(4, t, f));
  // Production 4 means "a and not b", so two true operands give false.
  EXPECT_FALSE(value(4, t, t));
  // A reduction of an empty phrase adds no term.
  CNewsYaccStackElement empty;
  EXPECT_FALSE(parser.reduce(6, &empty, 1).m_value);
  EXPECT_EQ(parser.GetTermList().GetSize(), 0);
}

}  // namespace
