#include "newsctl/keywordmap.h"

#include <array>
#include <cstring>

namespace {

constexpr unsigned char kSeparators[] = {
    0x20, 0x0D, 0x0A, 0x09, 0x5B, 0x5D, 0x28, 0x29, 0x7B, 0x7D, 0x2E, 0x2C, 0x3B, 0x3A, 0x21, 0x7E, 0x23, 0x24,
    0x25, 0x5E, 0x26, 0x2A, 0x2B, 0x7C, 0x3F, 0x2F, 0x5C, 0x3D, 0x2D, 0x3E, 0x3C, 0x60, 0x91, 0x93, 0x94, 0x27,
    0x22, 0x85, 0x82, 0x84, 0x86, 0x87, 0x88, 0x8B, 0x8C, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B, 0x9C, 0xA1, 0xA2,
    0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB, 0xAE, 0xB0, 0xB4, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB, 0xBF, 0xD7};
static_assert(sizeof(kSeparators) == 72);

constexpr std::array<bool, 256> makeSeparatorTable() {
  std::array<bool, 256> table{};
  table[0] = true;
  for (unsigned char c : kSeparators) table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kIsSeparator = makeSeparatorTable();

unsigned char lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// _memicmp: equal ignoring the case of ASCII letters.
bool equalNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool sep(char c) { return kIsSeparator[static_cast<unsigned char>(c)]; }

}  // namespace

bool IsWordSeparator(unsigned char ch) { return kIsSeparator[ch]; }

CKeywordMap::CKeywordMap() : m_occurrences(10), m_caseFlags(10) { m_caseFlags.InitHashTable(17); }

CKeywordMap::~CKeywordMap() { RemoveAllKeywords(); }

BOOL CKeywordMap::AddKeyword(const char* keyword, int caseSensitive) {
  if (!keyword) return FALSE;
  void* list = nullptr;
  if (m_occurrences.Lookup(keyword, list)) return TRUE;
  m_occurrences.SetAt(keyword, nullptr);
  m_caseFlags.SetAt(keyword, caseSensitive);
  return TRUE;
}

BOOL CKeywordMap::AddOccurrence(const char* keyword, const char* position) {
  if (!keyword || !position) return FALSE;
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

BOOL CKeywordMap::RemoveKeyword(const char* keyword) {
  if (!keyword) return FALSE;
  void* value = nullptr;
  const bool had = m_occurrences.Lookup(keyword, value) && value;
  delete static_cast<CPositionArray*>(value);
  m_occurrences.RemoveKey(keyword);
  m_caseFlags.RemoveKey(keyword);
  return had ? TRUE : FALSE;
}

int CKeywordMap::GetKeywordCount() const { return static_cast<int>(m_occurrences.GetCount()); }

void CKeywordMap::RemoveAllKeywords() {
  ClearOccurrences();
  m_occurrences.RemoveAll();
  m_caseFlags.RemoveAll();
}

void CKeywordMap::ClearOccurrences() {
  for (POSITION pos = m_occurrences.GetStartPosition(); pos;) {
    CString key;
    void* value = nullptr;
    m_occurrences.GetNextAssoc(pos, key, value);
    if (value) {
      delete static_cast<CPositionArray*>(value);
      // Setting an existing key's value does not change the map's order.
      m_occurrences.SetAt(key, nullptr);
    }
  }
}

POSITION CKeywordMap::GetStartPosition() const { return m_occurrences.GetStartPosition(); }

void CKeywordMap::GetNextKeyword(POSITION& pos, CString& keyword, int& caseSensitive) const {
  void* value = nullptr;
  m_occurrences.GetNextAssoc(pos, keyword, value);
  int flag = 0;
  caseSensitive = m_caseFlags.Lookup(keyword, flag) ? flag : 0;
}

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
  const int k = static_cast<int>(std::strlen(keyword));
  const INT_PTR n = positions.GetSize();
  INT_PTR i = positions.FindNearest(from, true);
  // The nearest search may land one past an occurrence that begins before
  // the range and reaches into it.
  if (addr(positions[i]) > addr(from) && i > 0) --i;
  while (i < n && !(addr(positions[i]) + static_cast<uintptr_t>(k) > addr(from))) ++i;
  BOOL any = FALSE;
  // The range ends before to: an occurrence starting at to is the next
  // run's, whether or not another one was found first.
  for (; i < n && addr(positions[i]) < addr(to); ++i) {
    CKeywordLocation location(positions[i], k);
    out.Add(location);
    any = TRUE;
  }
  return any;
}

BOOL ScanKeyword(CKeywordMap& map, const char* text, size_t length, const char* keyword, int caseSensitive,
                 bool wholeWords) {
  if (!keyword || !text || length == 0) return FALSE;
  const size_t k = std::strlen(keyword);
  if (k == 0 || k > length) return FALSE;
  BOOL found = FALSE;
  size_t i = 0;
  while (i + k <= length) {
    const char* at = text + i;
    const bool match = caseSensitive ? std::memcmp(at, keyword, k) == 0 : equalNoCase(at, keyword, k);
    if (!match) {
      ++i;
      continue;
    }
    if (wholeWords) {
      const bool left = i == 0 || sep(at[-1]) || sep(at[0]);
      const bool right = i + k == length || sep(at[k]) || sep(at[k - 1]);
      if (!left || !right) {
        ++i;
        continue;
      }
    }
    if (map.AddOccurrence(keyword, at)) found = TRUE;
    i += k + 1;
  }
  return found;
}
