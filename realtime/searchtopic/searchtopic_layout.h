#pragma once
// What the program's CSearchTopic and the news control module's share: the
// members of a news item in their one order, the archive, and the alert
// list with every member the program uses. A topic made by the control
// module is handed to the program as a pointer; the program works on it as
// this base, never as its own class, which the object is not. Neither class
// adds data members, so both keep this one layout.
//
// A topic crosses the controls' interfaces and events as an integer holding
// a pointer to this base (TopicData, TopicOfData): each side converts
// through the base, whichever class made the object.
//
// Archive (little-endian): 0xAAABBBDD, version 2, search text, display
// name, by keyword, headline count, case sensitive, number of articles,
// begin, end, headline count text, alert ids (a framework count and 32-bit
// ids), alerts enabled, news source (one byte), whole words only (version 2
// only). A wrong magic throws CArchiveException::badIndex, a version of 0
// or above 2 badSchema; a topic stays as it was when reading fails. Waiting
// and the owner window are not stored.
//
// Changes are told to the owner window (the news items control) with
// kTopicChanged, and kAlertListChanged after an alert list change.
#include <cstdint>

#include "platform/mfc/afx.h"
#include "platform/win32/types.h"

class CSearchTopicLayout : public CObject {
 public:
  static constexpr DWORD kArchiveMagic = 0xAAABBBDD;
  static constexpr UINT kArchiveVersion = 2;
  static constexpr UINT kTopicChanged = 0x740;
  static constexpr UINT kAlertListChanged = 0x741;

  // Appends id when it is not in the list and tells the owner; the number
  // of ids.
  int AddAlertAction(DWORD id);
  int GetAlertActionCount() const { return static_cast<int>(m_alertActions.GetSize()); }
  // The index of id, or -1.
  int FindAlertAction(DWORD id) const;
  // Removes id and tells the owner; FALSE when it was not in the list.
  BOOL RemoveAlertAction(DWORD id);
  // Alerts are enabled and id is in the list.
  BOOL IsAlertActionOn(DWORD id) const;
  // The id at index, or 0xFFFFFFFF outside the list.
  DWORD GetAlertAction(int index) const;

  CString m_strSearchText;
  CString m_strDisplayName;
  BOOL m_bByKeyword = TRUE;
  UINT m_nHeadlineCount = 0;
  BOOL m_bCaseSensitive = FALSE;
  int32_t m_nArticles = 10;
  int32_t m_nBegin = 10;
  int32_t m_nEnd = 0;
  CDWordArray m_alertActions;
  BOOL m_bAlertsEnabled = TRUE;
  BOOL m_bWaiting = TRUE;
  BOOL m_bWholeWordsOnly = TRUE;
  UINT m_nVersion = 0;
  HWND m_hOwner = nullptr;
  BYTE m_nNewsSource = 0;
  CString m_strHeadlineCount = "0";

 protected:
  CSearchTopicLayout() = default;
  ~CSearchTopicLayout() override = default;

  // The archive format of both classes' Serialize.
  void SerializeTopic(CArchive& ar);
  void NotifyOwner(UINT message) const;
};

inline intptr_t TopicData(const CSearchTopicLayout* topic) { return reinterpret_cast<intptr_t>(topic); }
inline CSearchTopicLayout* TopicOfData(intptr_t data) { return reinterpret_cast<CSearchTopicLayout*>(data); }
