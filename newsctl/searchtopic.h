#pragma once
// The news control module's own search topic, symbol-list text and registry
// access. The program has classes named CSearchTopic and CRegistry too, so
// these live in namespace newsctl; the topic keeps the program's member
// layout and archive (realtime/searchtopic/searchtopic_layout.h), because
// a topic made here is handed to the program as a pointer.
//
// CSearchString::Normalize sorts the blank-separated symbols of a text and
// joins them with single blanks, so one set of symbols always gives one
// search text. Empty symbols (from doubled, leading or trailing blanks) are
// kept and sort first, so they come out as leading blanks.
//
// CRegistry reads and writes text values under "<key path>\<section>" of a
// root key; every user makes one on the stack with the company key.
#include "platform/mfc/afx.h"
#include "platform/win32/registry.h"
#include "realtime/searchtopic/searchtopic_layout.h"

class RTNewsItem;

namespace newsctl {

class CSearchString : public CString {
 public:
  CSearchString() = default;
  explicit CSearchString(const char* text) : CString(text ? text : "") {}
  virtual ~CSearchString() = default;

  void Normalize();
};

class CSearchTopic : public CSearchTopicLayout {
  DECLARE_SERIAL(CSearchTopic)

 public:
  CSearchTopic() = default;
  // The given source is not kept: a new topic searches any source (0); the
  // search dialogs set the source afterwards.
  CSearchTopic(const char* displayName, const char* searchText, int32_t articles, int32_t begin, int32_t end,
               BOOL caseSensitive, BOOL wholeWordsOnly, BOOL byKeyword, BYTE newsSource, HWND owner);
  ~CSearchTopic() override = default;

  void Serialize(CArchive& ar) override { SerializeTopic(ar); }

  // A null text changes nothing.
  void SetSearchText(const char* text);
  // A null text empties the name.
  void SetDisplayName(const char* text);
  void SetHeadlineCount(UINT count);
  // The topic describes that conversation: search text, kind, case, period,
  // article count and whole words equal (the source does not count).
  BOOL MatchesNewsItem(const RTNewsItem* item) const;
  const DWORD* GetAlertActions() const { return m_alertActions.GetData(); }
  // Tell the owner (kTopicChanged) when the flag changes.
  void EnableAlerts() { SetAlerts(TRUE); }
  void DisableAlerts() { SetAlerts(FALSE); }
  BOOL AreAlertsEnabled() const { return m_bAlertsEnabled; }
  BYTE GetNewsSource() const { return m_nNewsSource; }
  // Tells the owner (kTopicChanged).
  void SetNewsSource(BYTE source);
  BOOL GetWholeWordsOnly() const { return m_bWholeWordsOnly; }
  void SetWholeWordsOnly(BOOL flag) { m_bWholeWordsOnly = flag; }
  BOOL IsWaiting() const { return m_bWaiting; }
  void SetWaiting(BOOL flag) { m_bWaiting = flag; }

 private:
  void SetAlerts(BOOL on);
};

// The company key of this module's settings and the client library's value.
constexpr const char* kCompanyKey = "Software\\Brevant";
constexpr const char* kRealTimeSection = "RealTime";
constexpr const char* kRealTimeDllValue = "RealTime DLL";

class CRegistry : public CObject {
 public:
  CRegistry(const char* keyPath, HKEY root) : m_strKeyPath(keyPath ? keyPath : ""), m_hRoot(root) {}

  // The value into out, or the default (empty for null) when the key or
  // the value cannot be read or the value is longer than 259 bytes; the
  // length of out.
  int GetString(const char* section, const char* valueName, const char* defaultValue, CString& out) const;
  // Writes value as a string, making the key as needed; 0, or -1 when the
  // key cannot be made or the value not written.
  int SetString(const char* section, const char* valueName, const char* value) const;

  // The longest "<key path>\<section>" these open; a longer one fails.
  static constexpr int kMaxKeyName = 127;
  static constexpr DWORD kMaxValueBytes = 260;

 private:
  bool KeyName(const char* section, CString& name) const;

  CString m_strKeyPath;
  HKEY m_hRoot;
};

}  // namespace newsctl
