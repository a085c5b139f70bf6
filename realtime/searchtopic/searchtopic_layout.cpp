/*
 * Keeps a search topic's list of alert action ids and moves the whole topic to and from an
 * archive. Adding and removing go through FindAlertAction, so an id is added once at most, and the
 * owner window is told only when the list really changed. SerializeTopic writes the newest layout,
 * reads older ones too, and sends the owner nothing.
 */
#include "realtime/searchtopic/searchtopic_layout.h"

#include "platform/win32/message.h"

int CSearchTopicLayout::FindAlertAction(DWORD id) const {
  for (INT_PTR i = 0; i < m_alertActions.GetSize(); ++i)
    if (m_alertActions[i] == id) return static_cast<int>(i);
  return -1;
}

int CSearchTopicLayout::AddAlertAction(DWORD id) {
  if (FindAlertAction(id) < 0) {
    m_alertActions.Add(id);
    NotifyOwner(kTopicChanged);
    NotifyOwner(kAlertListChanged);
  }
  return GetAlertActionCount();
}

BOOL CSearchTopicLayout::RemoveAlertAction(DWORD id) {
  const int at = FindAlertAction(id);
  if (at < 0) return FALSE;
  m_alertActions.RemoveAt(at);
  NotifyOwner(kTopicChanged);
  NotifyOwner(kAlertListChanged);
  return TRUE;
}

// A listed id still counts as off while the topic's alerts are disabled as a whole.
BOOL CSearchTopicLayout::IsAlertActionOn(DWORD id) const { return m_bAlertsEnabled && FindAlertAction(id) >= 0; }

DWORD CSearchTopicLayout::GetAlertAction(int index) const {
  if (index < 0 || index >= GetAlertActionCount()) return 0xFFFFFFFFu;
  return m_alertActions[index];
}

// SendMessage returns only after the owner has handled the message, so callers change the list
// first and the owner sees the new state.
void CSearchTopicLayout::NotifyOwner(UINT message) const {
  if (m_hOwner) SendMessage(m_hOwner, message, 0, 0);
}

// The order of the fields is the format: both branches must agree. A topic read from an older
// version is stored again as kArchiveVersion.
void CSearchTopicLayout::SerializeTopic(CArchive& ar) {
  if (ar.IsStoring()) {
    m_nVersion = kArchiveVersion;
    ar << kArchiveMagic << static_cast<DWORD>(m_nVersion);
    ar << m_strSearchText << m_strDisplayName;
    ar << static_cast<int32_t>(m_bByKeyword) << static_cast<DWORD>(m_nHeadlineCount)
       << static_cast<int32_t>(m_bCaseSensitive) << m_nArticles << m_nBegin << m_nEnd;
    ar << m_strHeadlineCount;
    ar.WriteCount(static_cast<DWORD>(m_alertActions.GetSize()));
    for (INT_PTR i = 0; i < m_alertActions.GetSize(); ++i) ar << static_cast<DWORD>(m_alertActions[i]);
    ar << static_cast<int32_t>(m_bAlertsEnabled) << m_nNewsSource << static_cast<int32_t>(m_bWholeWordsOnly);
    return;
  }
  DWORD magic = 0;
  ar >> magic;
  if (magic != kArchiveMagic) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "not a search topic");
  DWORD version = 0;
  ar >> version;
  if (version == 0 || version > kArchiveVersion)
    AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "a search topic of an unknown version");
  // Read everything first, so a short archive leaves the topic as it was.
  CString searchText, displayName, countText;
  int32_t byKeyword = 0, caseSensitive = 0, articles = 0, begin = 0, end = 0, alertsEnabled = 0;
  // Version 1 archives lack this field, so the topic's present value is the default and survives
  // such a load.
  int32_t wholeWords = m_bWholeWordsOnly;
  DWORD count = 0;
  BYTE source = 0;
  ar >> searchText >> displayName >> byKeyword >> count >> caseSensitive >> articles >> begin >> end >> countText;
  CDWordArray alerts;
  for (DWORD left = ar.ReadCount(); left > 0; --left) {
    DWORD id = 0;
    ar >> id;
    alerts.Add(id);
  }
  ar >> alertsEnabled >> source;
  if (version >= 2) ar >> wholeWords;
  m_strSearchText = searchText;
  m_strDisplayName = displayName;
  m_bByKeyword = byKeyword;
  m_nHeadlineCount = count;
  m_bCaseSensitive = caseSensitive;
  m_nArticles = articles;
  m_nBegin = begin;
  m_nEnd = end;
  m_strHeadlineCount = countText;
  m_alertActions.Copy(alerts);
  m_bAlertsEnabled = alertsEnabled;
  m_nNewsSource = source;
  m_bWholeWordsOnly = wholeWords;
  m_nVersion = version;
}
