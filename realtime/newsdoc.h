#pragma once
// The news window's document and the program's wrappers of the news
// control module's four controls.
//
// The wrappers (CNewsItems, CNewsHeadlinesCtrl, CNewsBody,
// CConnectionManager) make their control by class id and call it by
// dispatch id; pointers (topics, headlines, conversations) travel as
// pointer-sized values because the controls live in this process.
//
// CRealTimeNewsDoc owns none of the news data: it wires the controls
// together (CNewsControlHost forwards every control event to it), keeps
// the pane sizes and the headline column widths in its ".RTN" file, fires
// the news alerts of its topics and follows one symbol's quote for the
// body's tool tip. The file is a compound file whose "Contents" stream
// holds, 32-bit little-endian: the item list's count (0), 0xAAABBBEE,
// version 1, the upper row's height, the two upper panes' widths, the news
// items control's own archive, the headline column count and widths, and
// the item list's count again. A wrong magic is archive cause 5, another
// version cause 7.
//
// Closing: PrepareForClose cancels the selected headline's pending story,
// empties the headlines and news items controls and forgets the current
// conversation before the connection manager deletes its conversations,
// so nothing keeps a pointer to what goes.
#include <cstdint>
#include <vector>

#include "platform/ole/olectl.h"
#include "platform/ole/oledoc.h"
#include "rt/rtnews.h"
#include "rt/rtsecurity.h"

class CSearchTopic;

// Control window ids, as the news frame makes them.
enum : UINT {
  kNewsBodyWindowId = 120,
  kNewsItemsWindowId = 130,
  kNewsHeadlinesWindowId = 131,
  kConnectionManagerWindowId = 301,
};

class CNewsItems : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rect, UINT id = kNewsItemsWindowId);
  BOOL RemoveCurrentSelection();
  LONG AddNewsItem(const char* display, const char* search, LONG articles, LONG begin, LONG end, BOOL caseSensitive,
                   BOOL wholeWords, BOOL byKeyword, LONG* alerts, LONG alertCount, short source, BOOL enableAlerts,
                   BOOL signalUnknown, BOOL setCurrent);
  void EditSelectedItem() { Call(3); }
  void CreateSymbolSearch() { Call(4); }
  void CreateKeywordSearch() { Call(5); }
  void CreateSymbolListSearch() { Call(6); }
  void SetHeadlineCount(RTNewsItem* item);
  void Serialize(CArchive& ar) override;
  void ResetContent() { Call(9); }
  LONG GetCurrentSel();
  CSearchTopic* GetItemData(LONG row);
  LONG FindNewsItemIndex(const char* text, BOOL byKeyword, LONG after);
  BOOL IsModified();
  void EODProcessingStarted() { Call(15); }
  void EODProcessingFinished() { Call(16); }
  void ConnectedToServer() { Call(17); }
  void DisconnectedFromServer() { Call(18); }

 private:
  void Call(DISPID id);
};

class CNewsHeadlinesCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rect, UINT id = kNewsHeadlinesWindowId);
  BOOL AddNewHeadline(RTNewsHeadline* headline);
  void ResetControl() { Call(2); }
  BOOL RemoveHeadline(LONG articleId);
  LONG GetCurrentSel();
  RTNewsHeadline* GetItemData(LONG row);
  void SortNow(short column);
  LONG GetColumnWidth(LONG column);
  void SetColumnWidth(LONG column, LONG width);
  LONG GetNumColumns();
  void EODProcessingStarted() { Call(16); }
  void EODProcessingFinished() { Call(17); }
  void TurnOffRedraw() { Call(18); }
  void TurnOnRedraw() { Call(19); }
  void ConnectedToServer() { Call(20); }
  void DisconnectedFromServer() { Call(21); }
  void RefreshCurrentSel() { Call(22); }

 private:
  void Call(DISPID id);
};

class CNewsBody : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rect, UINT id = kNewsBodyWindowId);
  void SetBodyText(const char* text);
  CString GetBodyText();
  void CopySelection() { Call(4); }
  void EODProcessingStarted() { Call(5); }
  void EODProcessingFinished() { Call(6); }
  void SetKeyword(const char* keyword, BOOL caseSensitive);
  void ResetKeywordList() { Call(9); }
  void AddRightClickCommand(short id, const char* text, BOOL symbolsOnly);
  void SetFindWholeWordsOnly(BOOL on);
  void UpdateCurrentSymbolData(const char* last, const char* title, const char* change, const char* percent,
                               const char* high, const char* low);
  void ConnectedToServer() { Call(18); }
  void DisconnectedFromServer() { Call(19); }

 private:
  void Call(DISPID id);
};

class CConnectionManager : public CWnd {
 public:
  BOOL Create(CWnd* parent, UINT id = kConnectionManagerWindowId);
  void PromptForServerPath();
  BOOL ConnectToServer();
  BOOL AddConversation(const char* text, LONG articles, LONG begin, LONG end, BOOL caseSensitive, BOOL wholeWords,
                       BOOL byKeyword, short source, BOOL signalUnknown);
  BOOL RemoveConversation(RTNewsItem* item);
  void EnumerateAllHeadlines(RTNewsItem* item);
  RTNewsItem* GetMatchingNewsItemData(const CSearchTopic* topic);
};

// Where the document finds the pane sizes: the news frame.
class CNewsLayout {
 public:
  virtual ~CNewsLayout() = default;
  virtual void GetSplitterSizes(int& top, int& left, int& right) = 0;
  virtual void SetSplitterSizes(int top, int left, int right) = 0;
};

class CRealTimeNewsDoc : public COleDocument, public RTSecurity {
  DECLARE_DYNCREATE(CRealTimeNewsDoc)

 public:
  static constexpr uint32_t kFileMagic = 0xAAABBBEE;
  static constexpr uint32_t kFileVersion = 1;
  static constexpr int kDefaultTop = 150;
  static constexpr int kDefaultLeft = 150;
  static constexpr int kDefaultRight = 550;

  CRealTimeNewsDoc();
  ~CRealTimeNewsDoc() override;

  void SetViews(CNewsItems* items, CNewsHeadlinesCtrl* headlines, CNewsBody* body, CConnectionManager* manager);
  void SetLayout(CNewsLayout* layout) { m_layout = layout; }
  CNewsItems* GetNewsItems() const { return m_items; }
  CNewsHeadlinesCtrl* GetHeadlines() const { return m_headlines; }
  CNewsBody* GetBody() const { return m_body; }
  RTNewsItem* GetCurrentConversation() const { return m_current; }

  void Serialize(CArchive& ar) override;
  BOOL IsModified() override;
  // "Open News Window" chooses the first news item; Cancel makes no window.
  BOOL OnNewDocument() override;
  // A file that cannot be read is told (12321) and the window starts as a
  // new one; the window opens in every case.
  BOOL OnOpenDocument(LPCTSTR path) override;

  // Upper-case letters only, 1 to 39 of them, and a quote request the
  // server takes; with keepOpen the request stays open for the tool tip.
  BOOL IsStockSymbol(const char* text, BOOL keepOpen);
  // The structural half of IsStockSymbol, without asking the server.
  static bool LooksLikeSymbol(const char* text);

  // ----- The controls' events (CNewsControlHost calls these) ----------------------
  void OnUpdateArticleTotals(RTNewsItem* item);
  void OnNewArticleAdded(RTNewsItem* item, RTNewsHeadline* headline);
  void OnAllArticlesRemoved();
  void OnConversationDisabled(RTNewsItem* item);
  void OnConversationEnabled(RTNewsItem* item);
  void OnDatabaseClosedForEOD();
  void OnDatabaseOpened();
  void OnArticleRemoved(RTNewsItem* item, RTNewsHeadline* headline);
  void OnAllNewHeadlinesAdded(RTNewsItem* item);
  void OnStartingToAddNewHeadlines();
  void OnDisconnectedFromServer();
  void OnConnectedToServer();
  void OnNewSearchTopic(const char* text, LONG articles, LONG begin, LONG end, BOOL caseSensitive, BOOL wholeWords,
                        BOOL byKeyword, short source, BOOL signalUnknown);
  void OnRemoveSearchTopic(CSearchTopic* topic);
  void OnNewsItemSelChange(CSearchTopic* topic);
  void OnHeadlineSelChange(RTNewsHeadline* headline, BOOL selected);
  void OnStopCollection() { CloseSecurity(); }

  // Fires one alert action of a topic for a headline; an action that says
  // it is spent leaves the topic.
  void FireNewsAlert(CSearchTopic* topic, const char* headline, const char* actionText, uint32_t actionId);
  // The terms the body highlights for a conversation (see the .cpp).
  struct Highlight {
    BOOL wholeWords = TRUE;
    std::vector<std::pair<CString, BOOL>> terms;  // text, case sensitive
  };
  static Highlight HighlightFor(const RTNewsItem& item);

  // Before the controls and the conversations go.
  void PrepareForClose();

  // ----- Printing the selected headline's story (newsprint.cpp) --------------------
  // The number of pages of the story, its page starts kept.
  int PaginateStory(CDC* dc, CPrintInfo* info);
  // Prints info->m_nCurPage; m_bContinuePrinting tells whether text remains.
  void PrintStoryPage(CDC* dc, CPrintInfo* info);
  const std::vector<uint32_t>& GetPageStarts() const { return m_pageStarts; }

 private:
  static int ArticleBodyCallback(RTNewsHeadline* headline, uintptr_t document);

  CConnectionManager* m_manager = nullptr;
  uint32_t m_version = kFileVersion;
  RTNewsItem* m_current = nullptr;
  CNewsItems* m_items = nullptr;
  CNewsHeadlinesCtrl* m_headlines = nullptr;
  CNewsBody* m_body = nullptr;
  CNewsLayout* m_layout = nullptr;
  // The headline whose story is on its way, by handle (it may go first).
  RTNewsHandle m_pendingStory = 0;
  std::vector<uint32_t> m_pageStarts;

  struct PageLayout;
  bool LayOutPage(CDC* dc, CPrintInfo* info, bool draw, PageLayout& out);
};

// A window whose children include the news controls: it hands every event
// of theirs to its document. The news frame and its views derive from it.
class CNewsControlHost : public CWnd {
 public:
  CRealTimeNewsDoc* m_pNewsDoc = nullptr;

 protected:
  BOOL OnTotals(intptr_t item);
  BOOL OnAdded(intptr_t item, intptr_t headline);
  BOOL OnAllRemoved();
  BOOL OnDisabled(intptr_t item);
  BOOL OnEnabled(intptr_t item);
  BOOL OnEodStart();
  BOOL OnEodEnd();
  BOOL OnRemoved(intptr_t item, intptr_t headline);
  BOOL OnAllAdded(intptr_t item);
  BOOL OnStarting();
  BOOL OnDisconnected();
  BOOL OnConnected();
  BOOL OnNewSearch(LPCTSTR text, LONG articles, LONG begin, LONG end, BOOL caseSensitive, BOOL wholeWords,
                   BOOL byKeyword, short source, BOOL signalUnknown);
  BOOL OnRemoveSearch(intptr_t topic);
  BOOL OnItemSelChange(intptr_t topic);
  BOOL OnIsTextSymbol(LPCTSTR text, BOOL* result);
  BOOL OnHeadlineSel(intptr_t headline, BOOL selected);
  BOOL OnStartCollection(LPCTSTR text, BOOL* result);
  BOOL OnStopCollection();
  DECLARE_EVENTSINK_MAP()
};
