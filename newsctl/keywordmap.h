#pragma once
// The keyword index of one story: which keywords the host asked to have
// highlighted, how each is compared (exactly or ignoring the case of ASCII
// letters), and where each occurs in the story text, as pointers into that
// text. The text object owns the index and rebuilds the occurrences
// whenever its text changes, so the pointers never outlive the text.
//
// Keywords are the map keys exactly as given: "Rates" and "rates" are two
// keywords. A keyword added again keeps its first case flag. Each keyword's
// occurrence list is ordered by address, so the drawing code finds what a
// run of text touches with two binary searches per keyword
// (FindLocations), not a walk over the story.
//
// ScanKeyword finds a keyword's occurrences: a match restarts the scan one
// character after its end, so "aa" occurs in "aaaa" at 0 only. With whole
// words on, a match must have a word separator (or the text's edge) on
// each side, unless its own first or last character is one ("$100" passes
// on its left).
#include <cstddef>

#include "newsctl/sortedarray.h"
#include "platform/mfc/afx.h"

// One occurrence to draw: its first character and its length.
class CKeywordLocation : public CObject {
 public:
  CKeywordLocation() = default;
  CKeywordLocation(const char* position, int length) : Position(position), Length(length) {}
  CKeywordLocation(const CKeywordLocation&) = default;
  CKeywordLocation& operator=(const CKeywordLocation&) = default;

  // Ordered by position (unsigned address).
  friend bool operator<(const CKeywordLocation& a, const CKeywordLocation& b) {
    return newsctl_detail::compareSorted<const char*>(a.Position, b.Position) < 0;
  }

  const char* Position = nullptr;
  int Length = 0;
};

using CPositionArray = CSortedArray<const char*, const char*>;
using CKeywordLocationArray = CSortedArray<CKeywordLocation, CKeywordLocation&>;

// The 72 bytes (Windows-1252) that end a word, and the terminating zero.
// The right single quote 0x92 is not one: "company's" stays one word.
bool IsWordSeparator(unsigned char ch);

class CKeywordMap : public CObject {
 public:
  CKeywordMap();
  ~CKeywordMap() override;
  CKeywordMap(const CKeywordMap&) = delete;
  CKeywordMap& operator=(const CKeywordMap&) = delete;

  // FALSE for a null keyword; a keyword already there keeps its flag.
  BOOL AddKeyword(const char* keyword, int caseSensitive);
  // Records position for keyword (a keyword not added before gets a list
  // but no case flag); a position already recorded is not added twice.
  // FALSE for null arguments or when memory runs out.
  BOOL AddOccurrence(const char* keyword, const char* position);
  // AddOccurrence of many positions with one look-up of the keyword.
  BOOL AddOccurrences(const char* keyword, const char* const* positions, size_t count);
  // TRUE only when the keyword occurred in the current text.
  BOOL RemoveKeyword(const char* keyword);
  int GetKeywordCount() const;
  void RemoveAllKeywords();
  // Forgets every occurrence; keywords and flags stay.
  void ClearOccurrences();

  POSITION GetStartPosition() const;
  void GetNextKeyword(POSITION& pos, CString& keyword, int& caseSensitive) const;
  // The occurrence list of keyword, or null while it has none.
  const CPositionArray* GetOccurrences(const char* keyword) const;

  // Every occurrence of every keyword that touches [from, to), ordered by
  // position (keywords interleaved; overlapping occurrences all kept).
  // FALSE with out empty for null pointers or from not before to.
  BOOL FindLocations(const char* from, const char* to, CKeywordLocationArray& out) const;
  // The step of FindLocations for one keyword and its positions.
  BOOL CollectLocations(const char* keyword, const char* from, const char* to, CKeywordLocationArray& out,
                        const CPositionArray& positions, bool clearFirst) const;

 private:
  CMapStringToPtr m_occurrences;                    // keyword -> owned CPositionArray*, or null
  CMap<CString, const char*, int, int> m_caseFlags;  // keyword -> case-sensitive flag
};

// Records in map every occurrence of keyword in text[0, length); TRUE when
// at least one was recorded. Nothing is found for a null or empty keyword,
// an empty text, or a keyword longer than the text.
BOOL ScanKeyword(CKeywordMap& map, const char* text, size_t length, const char* keyword, int caseSensitive,
                 bool wholeWords);
