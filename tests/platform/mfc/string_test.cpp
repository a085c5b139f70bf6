// CString: searching, editing, formatting, comparisons, buffers, tokens and
// string resources.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/mfc/afx.h"

// Checks cutting and searching on one constant text whose indexes run from 0 to 5, with commas at
// 1 and 4. Positions and counts outside the text are brought into range or give an empty result;
// none of them throws.
TEST(CString, SearchingAndCuttingEdgeCases) {
  const CString s("a,bc,d");
  struct Case {
    const char* what;
    std::function<CString()> got;
    const char* want;
  } cases[] = {
      {"Mid from inside", [&] { return s.Mid(2, 2); }, "bc"},
      {"Mid past the end", [&] { return s.Mid(4, 99); }, ",d"},
      {"Mid negative start", [&] { return s.Mid(-2, 3); }, "a,b"},
      {"Mid start beyond", [&] { return s.Mid(99); }, ""},
      {"Mid negative count", [&] { return s.Mid(1, -1); }, ""},
      {"Left too many", [&] { return s.Left(50); }, "a,bc,d"},
      {"Left negative", [&] { return s.Left(-1); }, ""},
      {"Right", [&] { return s.Right(3); }, "c,d"},
      {"Right too many", [&] { return s.Right(7); }, "a,bc,d"},
      {"SpanIncluding", [&] { return s.SpanIncluding("a,"); }, "a,"},
      {"SpanIncluding none", [&] { return s.SpanIncluding("x"); }, ""},
      {"SpanExcluding", [&] { return s.SpanExcluding(",d"); }, "a"},
  };
  // A negative start counts as 0 and leaves the count alone, so Mid(-2, 3) gives "a,b".
  // SpanIncluding and SpanExcluding take characters from the front and stop at the first that does
  // not fit: excluding "," and "d" stops at index 1 and leaves "a".
  for (const Case& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;

  // Unlike the cases above, these calls run while the table is being built, so got already holds
  // the result.
  struct Find {
    const char* what;
    int got, want;
  } finds[] = {
      {"char", s.Find(','), 1},
      {"char from", s.Find(',', 2), 4},
      {"char from the end", s.Find(',', 6), -1},
      {"char from beyond", s.Find(',', 60), -1},
      {"char from negative", s.Find('a', -3), 0},
      {"text", s.Find("c,d"), 3},
      {"text missing", s.Find("cd"), -1},
      {"empty text", s.Find(""), 0},
      {"empty text at the end", s.Find("", 6), 6},
      {"null text", s.Find(static_cast<const char*>(nullptr)), 0},
      {"reverse", s.ReverseFind(','), 4},
      {"reverse missing", s.ReverseFind('z'), -1},
      {"one of", s.FindOneOf("dc"), 3},
      {"one of none", s.FindOneOf(""), -1},
  };
  // Position 6 is the length: no character is found from there, but the empty text still matches.
  // A null text counts as an empty one. FindOneOf("dc") returns 3, where "c" stands, because the
  // order in the string decides and not the order in the set.
  for (const Find& f : finds) EXPECT_EQ(f.got, f.want) << f.what;
}

TEST(CString, EditingEdgeCases) {
  // Each edit works on a fresh string. The functions that return nothing are wrapped to give 0, so
  // one table can check both the text and the result.
  struct Case {
    const char* what;
    const char* start;
    std::function<int(CString&)> edit;
    const char* want;
    int result;
  } cases[] = {
      {"TrimLeft white", " \t\r\nx y ", [](CString& s) { s.TrimLeft(); return 0; }, "x y ", 0},
      {"TrimRight white", " x y \n\v\f", [](CString& s) { s.TrimRight(); return 0; }, " x y", 0},
      {"Trim all white", " \t ", [](CString& s) { s.Trim(); return 0; }, "", 0},
      {"TrimRight char", "0.500", [](CString& s) { s.TrimRight('0'); return 0; }, "0.5", 0},
      {"TrimLeft set", "--+x-", [](CString& s) { s.TrimLeft("+-"); return 0; }, "x-", 0},
      {"Replace text", "aXbXXc", [](CString& s) { return s.Replace("X", "yy"); }, "ayybyyyyc", 3},
      {"Replace does not rescan", "aaa", [](CString& s) { return s.Replace("a", "aa"); }, "aaaaaa", 3},
      {"Replace overlapping", "aaaa", [](CString& s) { return s.Replace("aa", "b"); }, "bb", 2},
      {"Replace empty old", "abc", [](CString& s) { return s.Replace("", "z"); }, "abc", 0},
      {"Replace with nothing", "a-b-c", [](CString& s) { return s.Replace("-", nullptr); }, "abc", 2},
      {"Replace char", "a.b.c", [](CString& s) { return s.Replace('.', '/'); }, "a/b/c", 2},
      {"Remove", "a b c ", [](CString& s) { return s.Remove(' '); }, "abc", 3},
      {"Insert char", "ac", [](CString& s) { return s.Insert(1, 'b'); }, "abc", 3},
      {"Insert beyond", "ab", [](CString& s) { return s.Insert(9, "cd"); }, "abcd", 4},
      {"Insert negative", "cd", [](CString& s) { return s.Insert(-4, "ab"); }, "abcd", 4},
      {"Delete", "abcdef", [](CString& s) { return s.Delete(1, 2); }, "adef", 4},
      {"Delete past the end", "abc", [](CString& s) { return s.Delete(2, 10); }, "ab", 2},
      {"Delete beyond", "abc", [](CString& s) { return s.Delete(5); }, "abc", 3},
      {"MakeUpper ASCII only", "ab\xE9z", [](CString& s) { s.MakeUpper(); return 0; }, "AB\xE9Z", 0},
      {"MakeLower", "AbC", [](CString& s) { s.MakeLower(); return 0; }, "abc", 0},
      {"MakeReverse", "abc", [](CString& s) { s.MakeReverse(); return 0; }, "cba", 0},
  };
  for (const Case& c : cases) {
    CString s(c.start);
    int r = c.edit(s);
    // Replace goes on behind the text it has just put in, so "a" to "aa" turns "aaa" into six
    // letters and ends; "aaaa" holds two separate "aa". Insert brings its position into range, 9
    // to the end and -4 to the start. Delete stops at the end of the text, and a start beyond it
    // changes nothing.
    EXPECT_EQ(s, c.want) << c.what;
    // The number means different things: Replace and Remove return how many places changed, Insert
    // and Delete the new length.
    EXPECT_EQ(r, c.result) << c.what;
  }
}

TEST(CString, FormatSizesItsBuffer) {
  CString s;
  // "%5.2f" rounds to 3.14 and pads to five places with a space in front; "%-4s" pads "ab" with
  // two spaces behind.
  s.Format("%d|%5.2f|%-4s|%c|%x", -12, 3.14159, "ab", 'Z', 255u);
  EXPECT_EQ(s, "-12| 3.14|ab  |Z|ff");
  std::string big(10000, 'q');
  s.Format("<%s>", big.c_str());
  // The 10000 letters and two brackets must arrive uncut, so the buffer has to follow the size of
  // the result.
  EXPECT_EQ(s.GetLength(), 10002);
  s.Format("%s", "");
  EXPECT_TRUE(s.IsEmpty());
  // The result may be formatted from itself.
  s = "abc";
  // Both arguments point into the string's own text, so the result has to be complete before that
  // text is given up.
  s.Format("%s%s", s.GetString(), s.GetString());
  EXPECT_EQ(s, "abcabc");
  s.AppendFormat("-%03d", 7);
  EXPECT_EQ(s, "abcabc-007");
  // "%%" gives a single percent sign, and the "d" after it is plain text.
  s.Format("%d%%d", 1);
  EXPECT_EQ(s, "1%d");
}

TEST(CString, ComparisonsAndConcatenation) {
  CString a("apple"), b("Apple");
  EXPECT_GT(a.Compare("Apple"), 0);
  EXPECT_EQ(a.CompareNoCase("APPLE"), 0);
  // "_" lies between the capitals and the small letters in ASCII. Against "a" it is smaller;
  // folding to upper case would compare it with "A" and turn the result round.
  EXPECT_LT(CString("_").CompareNoCase("A"), 0);  // no-case folds to lower case, as the system did
  EXPECT_LT(CString("ab").Compare("abc"), 0);
  // As a signed char, 0xE9 would be negative and sort before "z".
  EXPECT_GT(CString("\xE9").Compare("z"), 0);  // bytes compare unsigned
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(b < a);
  EXPECT_TRUE(a == "apple");
  EXPECT_TRUE("apple" == a);
  EXPECT_TRUE(a > "Apple");
  // One operand of each plus must be a CString, and the sum runs from the left, so "x" + a
  // supplies one for the steps that follow.
  CString c = "x" + a + '-' + CString("y") + "z";
  c += 'w';
  c += "v";
  EXPECT_EQ(c, "xapple-yzwv");
  EXPECT_EQ(std::strlen(c), 11u);  // hands itself over as a const char*
  // The cast picks the constructor that takes text; a null pointer there gives an empty string.
  CString null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(null.IsEmpty());
  EXPECT_EQ(CString('-', 3), "---");
}

TEST(CString, IndexingAndBuffers) {
  CString s("abc");
  EXPECT_EQ(s[1], 'b');
  s.SetAt(1, 'X');
  EXPECT_EQ(s, "aXc");
  // The text has indexes 0 to 2. Index 3, where the terminator stands, is already refused.
  EXPECT_THROW(s.GetAt(3), CInvalidArgException);
  EXPECT_THROW(s.SetAt(-1, 'z'), CInvalidArgException);

  char* p = s.GetBuffer(10);
  std::strcpy(p, "longer text");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "longer text");
  p = s.GetBuffer(0);
  // A zero written at index 3 shortens the text: ReleaseBuffer without a length measures up to the
  // first zero, which leaves "lon".
  p[3] = '\0';
  s.ReleaseBuffer();
  EXPECT_EQ(s, "lon");
  p = s.GetBufferSetLength(5);
  std::memcpy(p, "12345", 5);
  // An explicit length is taken as it is, so two of the five characters just copied remain.
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "12");
  s.ReleaseBuffer(99);  // clamped to the buffer
  EXPECT_EQ(s, "12");

  // The given length counts the zero byte as part of the text, and Find searches past it: "b" is
  // at index 2.
  CString embedded("a\0b", 3);
  EXPECT_EQ(embedded.GetLength(), 3);
  EXPECT_EQ(embedded.Find('b'), 2);
}

TEST(CString, TokenizeWalksTheTokens) {
  CString line("  IBM, MSFT,,T ");
  int pos = 0;
  std::vector<std::string> got;
  // pos carries the place from one call to the next and becomes -1 when no token is left, so the
  // loop tests pos and not the token. Both the comma and the space separate, and a run of them
  // counts as one, so ",," gives no empty token and the spaces at the ends vanish.
  for (CString t = line.Tokenize(", ", pos); pos != -1; t = line.Tokenize(", ", pos)) got.push_back(t.str());
  EXPECT_EQ(got, (std::vector<std::string>{"IBM", "MSFT", "T"}));
}

namespace {
// Plays the part of the program's string table with a single entry. For other ids it returns false
// and leaves the text untouched, which is how a loader says that a string is missing.
bool testLoader(UINT id, std::string* text) {
  if (id == 12321) {
    *text = "Unable to open file %s. Creating an empty document.";
    return true;
  }
  return false;
}
}  // namespace

TEST(CString, StringResourcesComeThroughTheInstalledLoader) {
  CString s("keep");
  // Setting a loader returns the one before it, which is kept so that the end of the test can put
  // it back. With no loader installed, LoadString fails and the string keeps its text.
  AfxStringLoader old = AfxSetStringLoader(nullptr);
  EXPECT_FALSE(s.LoadString(12321));
  EXPECT_EQ(s, "keep");
  AfxSetStringLoader(&testLoader);
  EXPECT_FALSE(s.LoadString(1));
  EXPECT_EQ(s, "keep");  // a missing id leaves the text as it was
  EXPECT_TRUE(s.LoadString(12321));
  // An unsigned first argument selects the form of Format that takes a string id. It fetches the
  // text through the installed loader and then fills in "%s".
  s.Format(12321u, "A.NWS");
  EXPECT_EQ(s, "Unable to open file A.NWS. Creating an empty document.");
  AfxSetStringLoader(old);
}
