/*
 * Finds keywords in a text and answers which of them touch a given stretch of it. ScanKeyword
 * collects the matches of one keyword in ascending order and passes them in one batch to
 * AddOccurrences, which files them under the keyword; FindLocations later runs CollectLocations
 * over each keyword's list and merges the hits into one sorted array. Two maps with the same kind
 * of key hold the state, one for the owned position lists and one for the case flags. The
 * positions are raw pointers into the scanned text, so ClearOccurrences must run before a changed
 * text is scanned.
 */
#include "newsctl/keywordmap.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr unsigned char kSeparators[] = {
    0x20, 0x0D, 0x0A, 0x09, 0x5B, 0x5D, 0x28, 0x29, 0x7B, 0x7D, 0x2E, 0x2C, 0x3B, 0x3A, 0x21, 0x7E, 0x23, 0x24,
    0x25, 0x5E, 0x26, 0x2A, 0x2B, 0x7C, 0x3F, 0x2F, 0x5C, 0x3D, 0x2D, 0x3E, 0x3C, 0x60, 0x91, 0x93, 0x94, 0x27,
    0x22, 0x85, 0x82, 0x84, 0x86, 0x87, 0x88, 0x8B, 0x8C, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9C, 0xA1, 0xA2,
    0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAE, 0xB0, 0xB4, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB, 0xBF, 0xD7};
static_assert(sizeof(kSeparators) == 72);

// Turns the list into a table indexed by byte value, so a test costs one lookup. Zero is set
// separately because the list does not contain it.
constexpr std::array<bool, 256> makeSeparatorTable() {
  std::array<bool, 256> table{};
  table[0] = true;
  for (unsigned char c : kSeparators) table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kIsSeparator = makeSeparatorTable();

// Only 'A' to 'Z' change, by adding 32 (65 becomes 97). Bytes above 127 map to themselves, so
// accented letters must match exactly even when case is ignored.
constexpr std::array<unsigned char, 256> makeLowerTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return table;
}
constexpr std::array<unsigned char, 256> kLower = makeLowerTable();

// _memicmp against a keyword already in small letters: equal ignoring the
// case of ASCII letters.
bool equalNoCase(const char* text, const unsigned char* lowered, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (kLower[static_cast<unsigned char>(text[i])] != lowered[i]) return false;
  return true;
}

// The cast matters where char is signed: a byte such as 0x85 would otherwise become a negative
// index.
bool sep(char c) { return kIsSeparator[static_cast<unsigned char>(c)]; }

}  // namespace

bool IsWordSeparator(unsigned char ch) { return kIsSeparator[ch]; }

// MFC wants the hash table size set while the map is still empty. The 10 is the number of entries
// allocated per block.
CKeywordMap::CKeywordMap() : m_occurrences(10), m_caseFlags(10) { m_caseFlags.InitHashTable(17); }

// The map stores plain void pointers and would not delete the lists itself.
CKeywordMap::~CKeywordMap() { RemoveAllKeywords(); }

BOOL CKeywordMap::AddKeyword(const char* keyword, int caseSensitive) {
  if (!keyword) return FALSE;
  void* list = nullptr;
  // Lookup succeeds for a keyword whose list is still null, so this tests for the key and leaves
  // existing positions and the first flag untouched.
  if (m_occurrences.Lookup(keyword, list)) return TRUE;
  m_occurrences.SetAt(keyword, nullptr);
  m_caseFlags.SetAt(keyword, caseSensitive);
  return TRUE;
}

BOOL CKeywordMap::AddOccurrence(const char* keyword, const char* position) {
  if (!keyword || !position) return FALSE;
  // MFC reports lack of memory with CMemoryException and the standard library with bad_alloc; both
  // become FALSE.
  try {
    void* value = nullptr;
    m_occurrences.Lookup(keyword, value);
    auto* list = static_cast<CPositionArray*>(value);
    if (!list) {
      list = new CPositionArray;
      m_occurrences.SetAt(keyword, list);
    }
    if (list->Find(position) < 0) list->Add(position);
    return TRUE;
  } catch (CMemoryException&) {
    return FALSE;
  } catch (std::bad_alloc&) {
    return FALSE;
  }
}

// Null entries are skipped. If memory runs out midway the result is FALSE, but positions already
// added stay in the list.
BOOL CKeywordMap::AddOccurrences(const char* keyword, const char* const* positions, size_t count) {
  if (!keyword || !positions || count == 0) return FALSE;
  try {
    void* value = nullptr;
    m_occurrences.Lookup(keyword, value);
    auto* list = static_cast<CPositionArray*>(value);
    if (!list) {
      list = new CPositionArray;
      m_occurrences.SetAt(keyword, list);
    }
    // Addresses are compared as integers, because ordering pointers with < is only defined within
    // one array.
    const auto addr = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
    // With a list ending at 0x500, 0x510 is appended without a search, a second 0x500 is found and
    // dropped, and 0x4F0 goes through the sorted Add.
    for (size_t i = 0; i < count; ++i) {
      const char* p = positions[i];
      if (!p) continue;
      const INT_PTR n = list->GetSize();
      // A scan gives ascending positions: those after the last go on the end.
      if (n == 0 || addr((*list)[n - 1]) < addr(p))
        list->CArray::Add(p);
      else if (list->Find(p) < 0)
        list->Add(p);
    }
    return TRUE;
  } catch (CMemoryException&) {
    return FALSE;
  } catch (std::bad_alloc&) {
    return FALSE;
  }
}

BOOL CKeywordMap::RemoveKeyword(const char* keyword) {
  if (!keyword) return FALSE;
  void* value = nullptr;
  const bool had = m_occurrences.Lookup(keyword, value) && value;
  // Must come before RemoveKey, which would discard the only pointer to the list. For an unknown
  // keyword value is still null, and deleting null does nothing.
  delete static_cast<CPositionArray*>(value);
  m_occurrences.RemoveKey(keyword);
  m_caseFlags.RemoveKey(keyword);
  return had ? TRUE : FALSE;
}

int CKeywordMap::GetKeywordCount() const { return static_cast<int>(m_occurrences.GetCount()); }

void CKeywordMap::RemoveAllKeywords() {
  // Frees the lists first, since RemoveAll forgets the pointers without deleting what they point
  // to.
  ClearOccurrences();
  m_occurrences.RemoveAll();
  m_caseFlags.RemoveAll();
}

void CKeywordMap::ClearOccurrences() {
  for (POSITION pos = m_occurrences.GetStartPosition(); pos;) {
    CString key;
    void* value = nullptr;
    // Moves pos on to the next entry before the current one is changed.
    m_occurrences.GetNextAssoc(pos, key, value);
    if (value) {
      delete static_cast<CPositionArray*>(value);
      // Setting an existing key's value does not change the map's order.
      m_occurrences.SetAt(key, nullptr);
    }
  }
}

POSITION CKeywordMap::GetStartPosition() const { return m_occurrences.GetStartPosition(); }

// pos must not be null on entry and becomes null after the last keyword. A keyword that has
// positions but was never given a flag reports 0.
void CKeywordMap::GetNextKeyword(POSITION& pos, CString& keyword, int& caseSensitive) const {
  void* value = nullptr;
  m_occurrences.GetNextAssoc(pos, keyword, value);
  int flag = 0;
  caseSensitive = m_caseFlags.Lookup(keyword, flag) ? flag : 0;
}

// The list still belongs to the map: ClearOccurrences, RemoveKeyword and RemoveAllKeywords delete
// it.
const CPositionArray* CKeywordMap::GetOccurrences(const char* keyword) const {
  void* value = nullptr;
  if (!keyword || !m_occurrences.Lookup(keyword, value)) return nullptr;
  return static_cast<const CPositionArray*>(value);
}

BOOL CKeywordMap::FindLocations(const char* from, const char* to, CKeywordLocationArray& out) const {
  out.RemoveAll();
  if (!from || !to || !(newsctl_detail::compareSorted<const char*>(from, to) < 0)) return FALSE;
  BOOL any = FALSE;
  for (POSITION pos = m_occurrences.GetStartPosition(); pos;) {
    CString key;
    void* value = nullptr;
    m_occurrences.GetNextAssoc(pos, key, value);
    // Passing false keeps the hits of earlier keywords, and the sorted Add on out interleaves them
    // by position.
    if (value && CollectLocations(key, from, to, out, *static_cast<const CPositionArray*>(value), false)) any = TRUE;
  }
  return any;
}

BOOL CKeywordMap::CollectLocations(const char* keyword, const char* from, const char* to,
                                   CKeywordLocationArray& out, const CPositionArray& positions,
                                   bool clearFirst) const {
  if (clearFirst) out.RemoveAll();
  if (!keyword || !from || !to || positions.IsEmpty()) return FALSE;
  const auto addr = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
  // An occurrence touches the range when its end lies beyond from. With length 5 and from at 100,
  // a start at 95 ends exactly at 100 and is left out, while 96 is kept.
  const int k = static_cast<int>(std::strlen(keyword));
  const INT_PTR n = positions.GetSize();
  // Needs the non-empty list checked above. Stepping back once is enough for positions from
  // ScanKeyword: they lie at least k + 1 apart, so at most one can begin before from and reach
  // past it.
  INT_PTR i = positions.FindNearest(from, true);
  // The nearest search may land one past an occurrence that begins before
  // the range and reaches into it.
  if (addr(positions[i]) > addr(from) && i > 0) --i;
  while (i < n && !(addr(positions[i]) + static_cast<uintptr_t>(k) > addr(from))) ++i;
  BOOL any = FALSE;
  // The range ends before to: an occurrence starting at to is the next
  // run's, whether or not another one was found first.
  for (; i < n && addr(positions[i]) < addr(to); ++i) {
    // Holds the whole occurrence, not cut to the range, so it may begin before from or end after
    // to.
    CKeywordLocation location(positions[i], k);
    out.Add(location);
    any = TRUE;
  }
  return any;
}

// The first start at or after i (and before last) whose first character
// may match: memchr for the character, and for its other case when case is
// ignored.
class FirstCharFinder {
 public:
  // last is the final permitted start and is itself included. Unless case is ignored and first is
  // an ASCII letter, both characters stay equal and one search is enough.
  FirstCharFinder(const char* text, size_t last, char first, bool ignoreCase)
      : text_(text), last_(last), a_(first), b_(first) {
    if (ignoreCase) {
      const auto c = static_cast<unsigned char>(first);
      if (c >= 'a' && c <= 'z') b_ = static_cast<char>(c - 32);
      if (c >= 'A' && c <= 'Z') b_ = static_cast<char>(c + 32);
    }
  }
  // Each character's last hit is remembered and searched again only once i has passed it: with
  // hits at 40 and 7 and i at 8, only the second is renewed. Calls must therefore never go back to
  // a smaller i. kNone is the largest size_t, so a character that has run out is not searched
  // again and loses the comparison.
  size_t next(size_t i) {
    if (nextA_ < i || nextA_ == kUnknown) nextA_ = find(a_, i);
    if (a_ == b_) return nextA_;
    if (nextB_ < i || nextB_ == kUnknown) nextB_ = find(b_, i);
    return nextA_ < nextB_ ? nextA_ : nextB_;
  }
  static constexpr size_t kNone = static_cast<size_t>(-1);

 private:
  static constexpr size_t kUnknown = static_cast<size_t>(-2);
  size_t find(char c, size_t i) const {
    // A start beyond the last one is normal after a match near the end of the text, and would make
    // the length below wrap around.
    if (i > last_) return kNone;
    const void* at = std::memchr(text_ + i, static_cast<unsigned char>(c), last_ - i + 1);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text_) : kNone;
  }
  const char* text_;
  size_t last_;
  char a_, b_;
  size_t nextA_ = kUnknown, nextB_ = kUnknown;
};

BOOL ScanKeyword(CKeywordMap& map, const char* text, size_t length, const char* keyword, int caseSensitive,
                 bool wholeWords) {
  if (!keyword || !text || length == 0) return FALSE;
  const size_t k = std::strlen(keyword);
  // Also keeps length - k from wrapping below zero.
  if (k == 0 || k > length) return FALSE;
  BOOL found = FALSE;
  std::vector<const char*> positions;
  std::vector<unsigned char> lowered;
  if (!caseSensitive) {
    lowered.resize(k);
    for (size_t j = 0; j < k; ++j) lowered[j] = kLower[static_cast<unsigned char>(keyword[j])];
  }
  // Starts at i with i + k <= length; each candidate is compared whole.
  FirstCharFinder candidates(text, length - k, keyword[0], !caseSensitive);
  for (size_t i = candidates.next(0); i != FirstCharFinder::kNone; i = candidates.next(i)) {
    const char* at = text + i;
    const bool match = caseSensitive ? std::memcmp(at, keyword, k) == 0 : equalNoCase(at, lowered.data(), k);
    if (!match) {
      ++i;
      continue;
    }
    if (wholeWords) {
      // The edge test comes first, so at[-1] is not read at the start of the text; the right side
      // guards at[k] the same way. For "cat" in "concat cat", the match at 3 fails because 'n'
      // precedes it, and the one at 7 passes with a space before it and the end of the text after
      // it.
      const bool left = i == 0 || sep(at[-1]) || sep(at[0]);
      const bool right = i + k == length || sep(at[k]) || sep(at[k - 1]);
      if (!left || !right) {
        ++i;
        continue;
      }
    }
    try {
      positions.push_back(at);
    } catch (std::bad_alloc&) {
      // Out of memory ends the scan, but the matches found so far are still recorded.
      break;
    }
    // The character right after a recorded match is no start.
    i += k + 1;
  }
  // The keyword need not have been added before. Scanning the same text twice adds nothing new,
  // since AddOccurrences drops known positions.
  if (!positions.empty() && map.AddOccurrences(keyword, positions.data(), positions.size())) found = TRUE;
  return found;
}
