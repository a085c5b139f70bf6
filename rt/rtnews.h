#pragma once
// News searches and their headlines.
//
// An RTNewsItem is one search (by symbols or by keywords, over a time window
// and a set of news sources) with the headlines the server sent for it, by
// article id and in date order; items are shared by use count (AddRef and
// Release never delete). An RTNewsHeadline fetches its story on demand; a
// story that arrives after the headline is gone reaches nobody.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/mfc/afx.h"
#include "rt/inetresearch.h"
#include "rt/rttypes.h"
#include "rt/zevrt_api.h"

class RTNewsHeadline;
class RTNewsItem;

// What a headline callback of an item reports.
enum AddRemoveArticle : int { ARTICLE_ADDED = 0, ARTICLE_REMOVED = 1 };

// (headline or null, added or removed, the item, request status or the
// count still to remove, user value); the result goes back to the client.
using RTNewsHeadlineCallback = int (*)(RTNewsHeadline* headline, int addRemove, RTNewsItem* item, int value,
                                       uintptr_t user);
// The story of a headline arrived (or failed: the body then stays empty).
using RTNewsBodyCallback = int (*)(RTNewsHeadline* headline, uintptr_t user);

// A headline's handle, for holders outside the run time: never reused, it
// resolves to null once the headline is gone (a reconnect or a new search
// deletes every headline), so no holder keeps a headline's address.
using RTNewsHandle = uint64_t;
// 0 for null or a headline that is gone.
ZEVRT_API RTNewsHandle RTNewsHeadlineHandle(const RTNewsHeadline* headline);
ZEVRT_API RTNewsHeadline* RTNewsHeadlineFromHandle(RTNewsHandle handle);

class ZEVRT_API RTNewsHeadline {
 public:
  RTNewsHeadline(uint32_t articleId, const char* headline, uint8_t source, const char* sourceText, int32_t dateTime,
                 int history);
  // Every field, the body callback included; no story request is shared.
  RTNewsHeadline(const RTNewsHeadline& other);
  RTNewsHeadline& operator=(const RTNewsHeadline& other);
  virtual void AssertValid() const;
  virtual ~RTNewsHeadline();

  // The body when fetched; the headline without a callback; otherwise the
  // story is asked for (when connected) and a wait text is returned.
  CString GetArticleBody(RTNewsBodyCallback callback, uintptr_t user, ServiceLimit limit);
  // Headline, two line ends and the text (line ends made CR LF, tabs four
  // blanks); null empties the body. The body callback is then told.
  void SetArticleBody(const char* text);
  static CString FormatBodyCopy(const char* text);
  void CancelBodyRetrieval();
  BOOL HasBodyBeenRetrieved() const { return !m_body.IsEmpty(); }

  uint8_t GetNewsSource() const { return m_source; }
  BOOL GetNewsSource(CString& text) const;
  uint32_t GetArticleID() const { return m_articleId; }
  void SetArticleID(uint32_t id) { m_articleId = id; }
  int32_t GetDateAndTime() const { return m_dateTime; }
  void SetDateAndTime(int32_t t) { m_dateTime = t; }
  const CString& GetHeadline() const { return m_headline; }
  void SetHeadline(const char* text) { m_headline = text ? text : ""; }
  const CString& GetBody() const { return m_body; }
  void SetCanDelete(int canDelete) { m_canDelete = canDelete; }
  int CanDelete() const { return m_canDelete; }
  void SetAsHistory(int history) { m_history = history; }
  int IsHeadlineForHistory() const { return m_history; }
  uint32_t GetStoryRequestId() const { return m_storyRequestId; }

  static int StoryCallback(uint32_t requestId, int32_t status, uint32_t articleId, char* body, uintptr_t user);

 private:
  void CloseStoryRequest();

  int m_canDelete = 1;
  int m_history = 0;
  uintptr_t m_bodyUser = 0;
  uint8_t m_source = 0;
  CString m_sourceText;
  int32_t m_dateTime = 0;
  CString m_headline;
  CString m_body;
  uint32_t m_articleId = 0;
  RTNewsBodyCallback m_bodyCallback = nullptr;
  uint32_t m_storyRequestId = 0;
};

class ZEVRT_API RTNewsItem {
 public:
  RTNewsItem(const char* search = "", int byKeyword = 1, int caseSensitive = 0, int wholeWords = 1,
             int maxHeadlines = 10, int32_t startTime = 10, int32_t endTime = 0, const uint8_t* sources = nullptr,
             int sourceCount = 0, RTNewsHeadlineCallback callback = nullptr, uintptr_t user = 0);
  RTNewsItem(const RTNewsItem&) = delete;
  RTNewsItem& operator=(const RTNewsItem&) = delete;
  // Stops collecting and deletes every headline.
  ~RTNewsItem();

  // Nonzero when at least one headline request runs.
  int StartNewsCollection(int showMessages, ServiceLimit limit);
  int StopNewsCollection();
  BOOL IsCollecting() const { return !m_requests.empty(); }
  void AddRTNewsEvent(uint32_t id);
  int GetRTNewsEvents(CDWordArray& ids) const;
  int RemoveRTNewsEvent(uint32_t id);

  int AddHeadline(uint32_t articleId, const char* headline, uint8_t source, const char* sourceText,
                  int32_t dateTime, int status, int history);
  int RemoveArticle(uint32_t articleId, int value);
  int RemoveOldestHeadlines(int count);
  void RemoveAllHeadlines();
  // In article-id order.
  int GetHeadlines(std::vector<RTNewsHeadline*>& headlines) const;
  int GetHeadlineCount() const { return static_cast<int>(m_byId.size()); }
  RTNewsHeadline* GetNewsHeadline(uint32_t articleId) const;
  // The headlines by date and time, ascending.
  const std::vector<RTNewsHeadline*>& GetDateOrder() const { return m_byDate; }
  int GetFirstIndexAtDate(int32_t dateTime) const;

  const CString& GetSearchString() const { return m_search; }
  void SetSearchString(const char* s) { m_search = s ? s : ""; }
  BOOL IsByKeyword() const { return m_byKeyword; }
  BOOL IsCaseSensitive() const { return m_caseSensitive; }
  void SetCaseSensitive(int v) { m_caseSensitive = v; }
  BOOL FindWholeWordsOnly() const { return m_wholeWords; }
  int32_t GetStartTime() const { return m_startTime; }
  void SetStartTime(int32_t t) { m_startTime = t; }
  int32_t GetEndTime() const { return m_endTime; }
  void SetEndTime(int32_t t) { m_endTime = t; }
  int GetMaxHeadlines() const { return m_maxHeadlines; }
  void SetMaxHeadlines(int n) { m_maxHeadlines = n; }
  int GetMaxHeadlinesToArchive() const { return m_maxKept; }
  void SetMaxHeadlinesToArchive(int n) { m_maxKept = n; }
  void SetNewsSources(const uint8_t* sources, int count);
  const std::vector<uint8_t>& GetNewsSources() const { return m_sources; }

  int AddRef() { return ++m_useCount; }
  int Release() { return --m_useCount; }

  bool operator==(const RTNewsItem& other) const;
  bool operator<(const RTNewsItem& other) const;
  bool operator>(const RTNewsItem& other) const;

  static int HeadlineRelay(uint32_t requestId, int32_t status, uint32_t articleId, char* headline, uint8_t source,
                           char* sourceText, int32_t dateTime, int32_t history, uintptr_t user);

 private:
  void AddHeadlineToDateSort(RTNewsHeadline* headline);
  void RemoveFromDateSort(RTNewsHeadline* headline);
  ServiceLimit ChargedLimit() const;
  uint32_t Request(const char* text, int current, ServiceLimit limit);

  CString m_search;
  int m_byKeyword;
  std::map<uint32_t, RTNewsHeadline*> m_byId;
  std::vector<RTNewsHeadline*> m_byDate;
  int m_useCount = 0;
  std::vector<uint32_t> m_requests;
  int m_caseSensitive;
  int32_t m_startTime;
  int32_t m_endTime;
  int m_maxHeadlines;
  int m_maxKept = 1000;
  RTNewsHeadlineCallback m_callback;
  uintptr_t m_user;
  int m_wholeWords;
  std::vector<uint8_t> m_sources;
};

// "News Unavailable" (dialog 226, from this library's resources): the
// message over the list of the symbols that failed, and OK.
class ZEVRT_API CNewsUnavailableDlg : public zevrt::ResearchDialog {
 public:
  static constexpr int IDD = 226;
  static constexpr int IDC_MESSAGE = 240;
  static constexpr int IDC_SYMBOLS = 5125;

  CNewsUnavailableDlg(const char* message, const char* symbols, HWND parent = nullptr);
  BOOL OnInitDialog() override;

  CString m_message;
  std::vector<CString> m_symbols;
};
