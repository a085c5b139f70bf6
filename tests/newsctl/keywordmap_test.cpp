// The ordered array, the keyword index of a story and the keyword scan.
#include "newsctl/keywordmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One scan of one keyword over one text. An empty offsets list also means that the scan must
// answer FALSE.
struct ScanCase {
  const char* name;
  const char* text;
  const char* keyword;
  int caseSensitive;
  bool wholeWords;
  std::vector<int> offsets;  // where the scan records the keyword
};

class KeywordScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(KeywordScan, RecordsTheOccurrences) {
  const ScanCase& c = GetParam();
  CKeywordMap map;
  ASSERT_TRUE(map.AddKeyword(c.keyword, c.caseSensitive));
  const BOOL found = ScanKeyword(map, c.text, std::strlen(c.text), c.keyword, c.caseSensitive, c.wholeWords);
  // The answer and the recorded positions must agree: TRUE exactly when the case expects an
  // occurrence.
  EXPECT_EQ(found != FALSE, !c.offsets.empty());
  std::vector<int> got;
  // A keyword without occurrences has no list at all, so the null check leaves got empty for those
  // cases.
  if (const CPositionArray* list = map.GetOccurrences(c.keyword))
    for (const char* p : *list) got.push_back(static_cast<int>(p - c.text));
  EXPECT_EQ(got, c.offsets);
}

// A whole word needs a separator or the text's end on both sides, unless the keyword brings its
// own: "$100" matches right after "cost" and "5%" right before "more". The byte 0x92 is no
// separator, so "company\x92s" is one word, while 0x93 and 0x94 are. In "aaaa" the keyword "aa" is
// recorded at 0 only, neither at 1, where it would overlap, nor at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordScan,
    ::testing::Values(
        ScanCase{"IgnoringCase", "Interest rates rose", "RATES", 0, true, {9}},
        ScanCase{"CaseMatters", "Interest rates rose", "RATES", 1, false, {}},
        ScanCase{"NotInsideAWord", "rates", "rate", 0, true, {}},
        ScanCase{"InsideAWordWithoutWholeWords", "rates", "rate", 0, false, {0}},
        ScanCase{"BeforeAFullStop", "the rate.", "rate", 0, true, {4}},
        ScanCase{"InParentheses", "a (rate) b", "rate", 0, true, {3}},
        ScanCase{"SeparatorOwnFirstChar", "cost$100 each", "$100", 0, true, {4}},
        ScanCase{"SeparatorOwnLastChar", "up 5%more", "5%", 0, true, {3}},
        ScanCase{"EndsAtTheEnd", "cut the rate", "rate", 0, true, {8}},
        ScanCase{"WholeText", "rate", "rate", 0, true, {0}},
        ScanCase{"LongerThanText", "rat", "rate", 0, true, {}},
        ScanCase{"RestartsAfterTheMatch", "aaaa", "aa", 0, false, {0}},
        ScanCase{"EveryOccurrence", "rate rate, rate", "rate", 0, true, {0, 5, 11}},
        ScanCase{"PossessiveIsOneWord", "company\x92s", "company", 0, true, {}},
        ScanCase{"TypographicQuote", "\x93rate\x94", "rate", 0, true, {1}},
        ScanCase{"EmptyKeyword", "abc", "", 0, false, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(KeywordScanArgs, NullAndEmptyFindNothing) {
  CKeywordMap map;
  EXPECT_FALSE(ScanKeyword(map, "abc", 3, nullptr, 0, true));
  EXPECT_FALSE(ScanKeyword(map, "", 0, "a", 0, true));
  // A scan never adds the keyword itself; that is left to AddKeyword.
  EXPECT_EQ(map.GetKeywordCount(), 0);
}

TEST(WordSeparators, TheSetAndTheZero) {
  int count = 0;
  // Starts at 1 because zero is checked by itself below. The cast keeps codes above 127 from
  // turning negative.
  for (int c = 1; c < 256; ++c) count += IsWordSeparator(static_cast<unsigned char>(c)) ? 1 : 0;
  EXPECT_EQ(count, 72);
  EXPECT_TRUE(IsWordSeparator(0));
  // Above 127 the answer depends on the single code, 0xD7 being a separator and 0x92 not. The
  // underscore counts as part of a word.
  EXPECT_TRUE(IsWordSeparator(0xD7));
  EXPECT_FALSE(IsWordSeparator(0x92));
  EXPECT_FALSE(IsWordSeparator('_'));
  EXPECT_FALSE(IsWordSeparator('a'));
}

TEST(SortedArray, InsertsInOrder) {
  CSortedArray<int, int> numbers;
  std::vector<INT_PTR> at;
  for (int v : {4, 1, 3, 2}) at.push_back(numbers.Add(v));
  // Add returns the index at the moment of insertion, and later values may shift it. 4 goes to 0,
  // 1 goes before it to 0, 3 lands between them at 1, and 2 then takes 1 and pushes 3 on.
  EXPECT_EQ(at, (std::vector<INT_PTR>{0, 0, 1, 1}));
  EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), (std::vector<int>{1, 2, 3, 4}));

  CSortedArray<CString, CString&> symbols;
  for (const char* s : {"A", "C", "E", "G"}) {
    // The array takes its argument by non-const reference, so each string needs a named variable;
    // a temporary would not compile.
    CString symbol(s);
    symbols.Add(symbol);
  }
  CString d("D");
  EXPECT_EQ(symbols.Add(d), 2);
  std::vector<std::string> got;
  for (const CString& s : symbols) got.push_back(s.str());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "C", "D", "E", "G"}));
  // Case sensitive, by unsigned bytes: capitals before small letters, 0xC4 last.
  CString small("b"), high("\xC4"), capital("Z");
  symbols.Add(small);
  symbols.Add(high);
  symbols.Add(capital);
  got.clear();
  for (const CString& s : symbols) got.push_back(s.str());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "C", "D", "E", "G", "Z", "b", "\xC4"}));
}

// The orders cover descending, ascending and mixed input, repeats and a single value. Equal values
// are all kept, so {2, 2, 2} must give three elements, and std::sort provides the expected result.
TEST(SortedArray, KeepsOrderWhateverTheInsertOrder) {
  const std::vector<std::vector<int>> orders = {
      {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3}, {2, 2, 2}, {7}};
  for (const auto& order : orders) {
    CSortedArray<int, int> a;
    for (int v : order) a.Add(v);
    std::vector<int> got(a.begin(), a.end());
    std::vector<int> want = order;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST(SortedArray, FindAndFindNearestOnPositions) {
  // Only the addresses matter; the array gives them a common base, so that comparing them is well
  // defined.
  static const char text[64] = {};
  CPositionArray p;
  // Added out of order and stored as 10, 20, 30, which is why offset 20 is found at index 1.
  for (int off : {30, 10, 20}) p.Add(text + off);
  EXPECT_EQ(p.Find(text + 20), 1);
  EXPECT_EQ(p.Find(text + 21), -1);
  EXPECT_EQ(p.FindNearest(text + 20, true), 1);
  // Decided by the bounds of the search's last step: 30, not the nearer 20.
  const INT_PTR near21 = p.FindNearest(text + 21, true);
  // Checked before the result is used as an index, since FindNearest can return -1.
  ASSERT_GE(near21, 1);
  EXPECT_EQ(p[near21], text + 30);
  // A position before the first element gives the first index and one past the last gives the
  // last. Only an empty array gives -1.
  EXPECT_EQ(p.FindNearest(text + 5, true), 0);
  EXPECT_EQ(p.FindNearest(text + 40, true), 2);
  CPositionArray empty;
  EXPECT_EQ(empty.Find(text), -1);
  EXPECT_EQ(empty.FindNearest(text, true), -1);
}

TEST(KeywordMap, AddRemoveAndFlags) {
  CKeywordMap map;
  EXPECT_FALSE(map.AddKeyword(nullptr, 0));
  EXPECT_TRUE(map.AddKeyword("rates", 0));
  // Adding a known keyword still answers TRUE, but it changes neither the count nor the stored
  // flag.
  EXPECT_TRUE(map.AddKeyword("rates", 1));  // the first flag stays
  EXPECT_TRUE(map.AddKeyword("Rates", 1));  // another keyword
  EXPECT_EQ(map.GetKeywordCount(), 2);
  int seen = 0;
  // GetNextKeyword moves pos on and sets it to null after the last keyword. The loop identifies
  // each keyword by its text, so it relies on no order.
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString keyword;
    // Starts at a value no keyword has, so a flag that was not filled in fails the check.
    int flag = -1;
    map.GetNextKeyword(pos, keyword, flag);
    EXPECT_EQ(flag, keyword == "rates" ? 0 : 1) << keyword.GetString();
    ++seen;
  }
  EXPECT_EQ(seen, 2);

  const char text[] = "rates and Rates";
  EXPECT_FALSE(map.AddOccurrence(nullptr, text));
  EXPECT_FALSE(map.AddOccurrence("rates", nullptr));
  // AddOccurrence does not compare the text with the keyword: offset 10 holds "Rates", yet it is
  // accepted for "rates".
  EXPECT_TRUE(map.AddOccurrence("rates", text + 10));
  EXPECT_TRUE(map.AddOccurrence("rates", text));
  EXPECT_TRUE(map.AddOccurrence("rates", text));  // once only
  ASSERT_NE(map.GetOccurrences("rates"), nullptr);
  EXPECT_EQ(map.GetOccurrences("rates")->GetSize(), 2);
  // The position added second comes first, as the list is kept in address order.
  EXPECT_EQ((*map.GetOccurrences("rates"))[0], text);

  // Only a keyword that occurs answers TRUE; both go.
  EXPECT_FALSE(map.RemoveKeyword("Rates"));
  EXPECT_TRUE(map.RemoveKeyword("rates"));
  EXPECT_FALSE(map.RemoveKeyword(nullptr));
  EXPECT_EQ(map.GetKeywordCount(), 0);
}

TEST(KeywordMap, ClearOccurrencesKeepsKeywords) {
  CKeywordMap map;
  map.AddKeyword("a", 0);
  map.AddKeyword("b", 1);
  const char text[] = "a b";
  ScanKeyword(map, text, 3, "a", 0, true);
  ScanKeyword(map, text, 3, "b", 1, true);
  // Occurrences are pointers into the story's text, so they have to go when the text does, while
  // the keywords stay for the next story.
  map.ClearOccurrences();
  EXPECT_EQ(map.GetKeywordCount(), 2);
  // Null and not an empty list, the same answer as for a keyword that was never found.
  EXPECT_EQ(map.GetOccurrences("a"), nullptr);
  EXPECT_EQ(map.GetOccurrences("b"), nullptr);
  CKeywordLocationArray out;
  EXPECT_FALSE(map.FindLocations(text, text + 3, out));
  map.RemoveAllKeywords();
  EXPECT_EQ(map.GetKeywordCount(), 0);
}

TEST(KeywordMap, ScanningAgainAddsNoPositionTwice) {
  const char text[] = "rate rate rate";
  CKeywordMap map;
  map.AddKeyword("rate", 0);
  // With offset 10 already in the list, the first scan has to add 0 and 5 in front of it and skip
  // the third hit.
  map.AddOccurrence("rate", text + 10);  // already there before the scan
  EXPECT_TRUE(ScanKeyword(map, text, 14, "rate", 0, true));
  // The second scan finds only known positions and still answers TRUE: the result tells of
  // matches, not of additions.
  EXPECT_TRUE(ScanKeyword(map, text, 14, "rate", 0, true));
  const CPositionArray* list = map.GetOccurrences("rate");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::vector<const char*>(list->begin(), list->end()),
            (std::vector<const char*>{text, text + 5, text + 10}));
}

// A location as offset and length instead of a pointer, so expected values can be written as
// numbers and compared with ==.
struct Found {
  int offset;
  int length;
  bool operator==(const Found&) const = default;
};

// Runs FindLocations on the characters from "from" up to but not including "to", and turns the
// pointers into offsets. The optional result receives the call's own answer.
std::vector<Found> locations(const CKeywordMap& map, const char* text, int from, int to, BOOL* result = nullptr) {
  CKeywordLocationArray out;
  const BOOL r = map.FindLocations(text + from, text + to, out);
  if (result) *result = r;
  std::vector<Found> got;
  for (const CKeywordLocation& l : out) got.push_back({static_cast<int>(l.Position - text), l.Length});
  return got;
}

// Builds an index with each keyword added and scanned as a whole word, ignoring case. The caller
// owns the map, and since it holds pointers into text, text must outlive it.
CKeywordMap* indexOf(const char* text, std::vector<const char*> keywords) {
  auto* map = new CKeywordMap;
  for (const char* k : keywords) {
    map->AddKeyword(k, 0);
    ScanKeyword(*map, text, std::strlen(text), k, 0, true);
  }
  return map;
}

TEST(KeywordMap, RangeThatBeginsInsideAnOccurrence) {
  //                  0         1         2         3
  //                  0123456789012345678901234567890123
  const char text[] = "one rates two rates three rates x";
  std::unique_ptr<CKeywordMap> map(indexOf(text, {"rates"}));
  // From inside the second occurrence: it comes with its own start.
  EXPECT_EQ(locations(*map, text, 16, 33), (std::vector<Found>{{14, 5}, {26, 5}}));
  // From the last character of the first occurrence.
  EXPECT_EQ(locations(*map, text, 8, 12), (std::vector<Found>{{4, 5}}));
  // Just after an occurrence: nothing of it.
  BOOL result = TRUE;
  // The first "rates" covers 4 to 8 and the second starts at 14, so the range from 9 up to 14
  // touches neither.
  EXPECT_EQ(locations(*map, text, 9, 14, &result), (std::vector<Found>{}));
  EXPECT_FALSE(result);
  // An occurrence starting at the range's end belongs to the next run.
  EXPECT_EQ(locations(*map, text, 0, 14), (std::vector<Found>{{4, 5}}));
  // Moving the end from 14 to 15 takes in the first letter of the second "rates", which is enough
  // to get it whole, with its full length of 5.
  EXPECT_EQ(locations(*map, text, 0, 15), (std::vector<Found>{{4, 5}, {14, 5}}));
  // Bad ranges leave nothing, even what out held.
  CKeywordLocationArray out;
  CKeywordLocation stale(text, 1);
  // Puts an entry in the output first, so that the size of 0 afterwards shows the failed call
  // emptied it and did not just leave it alone.
  out.Add(stale);
  EXPECT_FALSE(map->FindLocations(text + 10, text + 10, out));
  EXPECT_EQ(out.GetSize(), 0);
  out.Add(stale);
  EXPECT_FALSE(map->FindLocations(text + 12, text + 3, out));
  EXPECT_FALSE(map->FindLocations(nullptr, text + 3, out));
  EXPECT_FALSE(map->FindLocations(text, nullptr, out));
  EXPECT_EQ(out.GetSize(), 0);
}

TEST(KeywordMap, OverlappingKeywordsAreAllKept) {
  //                  0         1         2         3         4
  //                  01234567890123456789012345678901234567890123
  const char text[] = "interest rates rose; interest fell; rates";
  std::unique_ptr<CKeywordMap> map(indexOf(text, {"interest rates", "interest", "rates", "rose; interest"}));
  // Ordered by position, keywords interleaved; equal starts both kept.
  std::vector<Found> got = locations(*map, text, 0, 41);
  // "interest rates" at 0, "interest" at 0 and 21, "rates" at 9 and 36, and "rose; interest" at
  // 15. Each keyword was scanned on its own, so an overlap hides none of them.
  ASSERT_EQ(got.size(), 6u);
  std::vector<int> starts;
  for (const Found& f : got) starts.push_back(f.offset);
  EXPECT_EQ(starts, (std::vector<int>{0, 0, 9, 15, 21, 36}));
  // Looks for an entry anywhere in the result, because the test fixes no order between the two
  // that start at 0.
  auto has = [&](Found f) { return std::find(got.begin(), got.end(), f) != got.end(); };
  EXPECT_TRUE(has({0, 14}));
  EXPECT_TRUE(has({0, 8}));
  EXPECT_TRUE(has({9, 5}));
  EXPECT_TRUE(has({15, 14}));
  EXPECT_TRUE(has({21, 8}));
  // In the range 10 to 12 below, the phrase counts because it runs from 0 through 13, while
  // "interest" alone ends at 7 and is left out.
  EXPECT_TRUE(has({36, 5}));
  // A run inside "interest rates" gets both the phrase and "rates".
  EXPECT_EQ(locations(*map, text, 10, 12), (std::vector<Found>{{0, 14}, {9, 5}}));
}

}  // namespace
