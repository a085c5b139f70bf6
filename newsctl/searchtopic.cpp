/*
 * Implements a search topic's state, the ordering of symbol-list text, and text values in the
 * registry. The topic's setters keep its fields together, and changes of alerts or news source
 * also go to the owner through NotifyOwner. Normalize rebuilds its own string through a sorted
 * array. Both registry calls build and check the key name first, open the key for that one call
 * and close it before returning.
 */
#include "newsctl/searchtopic.h"

#include <cstring>

#include "newsctl/sortedarray.h"
#include "rt/rtnews.h"

namespace newsctl {

// Each blank ends a piece, and the piece after the last blank is added before the loop stops. "B
// A" splits into "B", "" and "A" and comes out as " A B". Repeated symbols are all kept.
void CSearchString::Normalize() {
  CSortedArray<CString, CString&> symbols;
  const char* p = GetString();
  for (;;) {
    const char* blank = std::strchr(p, ' ');
    CString symbol(p, blank ? static_cast<int>(blank - p) : static_cast<int>(std::strlen(p)));
    symbols.Add(symbol);
    if (!blank) break;
    p = blank + 1;
  }
  CString joined;
  for (INT_PTR i = 0; i < symbols.GetSize(); ++i) {
    if (i > 0) joined += ' ';
    joined += symbols[i];
  }
  // Assigned only now because p walks this object's own text. The base operator is named since the
  // class's own implicit assignment hides it.
  CString::operator=(joined);
}

IMPLEMENT_SERIAL(CSearchTopic, CSearchTopicLayout, 1)

CSearchTopic::CSearchTopic(const char* displayName, const char* searchText, int32_t articles, int32_t begin,
                           int32_t end, BOOL caseSensitive, BOOL wholeWordsOnly, BOOL byKeyword, BYTE /*newsSource*/,
                           HWND owner) {
  if (searchText) m_strSearchText = searchText;
  if (displayName) m_strDisplayName = displayName;
  m_nArticles = articles;
  m_nBegin = begin;
  m_nEnd = end;
  m_bCaseSensitive = caseSensitive;
  m_bWholeWordsOnly = wholeWordsOnly;
  m_bByKeyword = byKeyword;
  m_hOwner = owner;
  SetHeadlineCount(0);
  m_bAlertsEnabled = TRUE;
  m_bWaiting = TRUE;
  m_nNewsSource = 0;
}

void CSearchTopic::SetSearchText(const char* text) {
  if (text) m_strSearchText = text;
}

void CSearchTopic::SetDisplayName(const char* text) { m_strDisplayName = text ? text : ""; }

void CSearchTopic::SetHeadlineCount(UINT count) {
  m_nHeadlineCount = count;
  m_strHeadlineCount.Format("%d", static_cast<int>(count));
}

// Flags are compared as truth values, so 1 and another nonzero value count as equal.
BOOL CSearchTopic::MatchesNewsItem(const RTNewsItem* item) const {
  if (!item) return FALSE;
  return std::strcmp(m_strSearchText.GetString(), item->GetSearchString().GetString()) == 0 &&
         (m_bByKeyword != 0) == (item->IsByKeyword() != 0) &&
         (m_bCaseSensitive != 0) == (item->IsCaseSensitive() != 0) && m_nBegin == item->GetStartTime() &&
         m_nEnd == item->GetEndTime() && m_nArticles == item->GetMaxHeadlines() &&
         (m_bWholeWordsOnly != 0) == (item->FindWholeWordsOnly() != 0);
}

void CSearchTopic::SetAlerts(BOOL on) {
  const BOOL next = on ? TRUE : FALSE;
  // Setting the state already held returns here, so the owner hears nothing.
  if ((m_bAlertsEnabled != 0) == (next != 0)) return;
  NotifyOwner(kTopicChanged);
  m_bAlertsEnabled = next;
}

void CSearchTopic::SetNewsSource(BYTE source) {
  m_nNewsSource = source;
  NotifyOwner(kTopicChanged);
}

bool CRegistry::KeyName(const char* section, CString& name) const {
  name.Format("%s\\%s", m_strKeyPath.GetString(), section ? section : "");
  return name.GetLength() <= kMaxKeyName;
}

int CRegistry::GetString(const char* section, const char* valueName, const char* defaultValue, CString& out) const {
  // Set first, so every failure below returns with the default in place.
  out = defaultValue ? defaultValue : "";
  CString name;
  if (!KeyName(section, name)) return out.GetLength();
  HKEY key = nullptr;
  if (RegOpenKeyEx(m_hRoot, name, 0, 0x20007, &key) != ERROR_SUCCESS) return out.GetLength();
  char buffer[kMaxValueBytes] = {};
  DWORD size = kMaxValueBytes;
  DWORD type = 0;
  const LSTATUS rc = RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // A stored string may lack its terminating zero. The zeroed buffer ends shorter values; this
    // ends one that fills all 260 bytes.
    buffer[kMaxValueBytes - 1] = 0;
    out = buffer;
  }
  return out.GetLength();
}

int CRegistry::SetString(const char* section, const char* valueName, const char* value) const {
  CString name;
  if (!KeyName(section, name)) return -1;
  HKEY key = nullptr;
  char emptyClass[1] = {0};
  if (RegCreateKeyEx(m_hRoot, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return -1;
  const char* text = value ? value : "";
  // The size counts the terminating zero: "abc" writes 4 bytes, an empty or null value 1.
  const LSTATUS rc = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

}  // namespace newsctl
