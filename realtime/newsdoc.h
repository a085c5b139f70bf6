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
#include <unordered_map>
#include <vector>

#include "platform/ole/olectl.h"
#include "platform/ole/oledoc.h"
#include "rt/rtnews.h"
#include "rt/rtsecurity.h"

class CSearchTopicLayout;
namespace realtime {
class CWorkSpaceManager;
}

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
  CSearchTopicLayout* GetItemData(LONG row);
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
  // The story's font by its face name: the control's Font object with the
  // name changed, given back to it.
  void SetFontName(const char* face);
  CString GetFontName();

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
  RTNewsItem* GetMatchingNewsItemData(const CSearchTopicLayout* topic);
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
  // The template of news windows (document string, menu, accelerators,
  // tool bar).
  static constexpr UINT kTemplateId = 12288;
  // The title of every news window.
  static constexpr const char* kTitle = "VureVoda Varo";
  // The body's right-click commands.
  enum : short { kCmdAddTopic = 222, kCmdAtAGlance = 223, kCmdHomePage = 224, kCmdSearchInternet = 225 };
  // The window's commands.
  enum : UINT {
    kCmdInsertKeyword = 45058, kCmdInsertSymbol = 45069, kCmdInsertSymbolList = 45070, kCmdDelete = 45067,
    kCmdEditItem = 45065, kCmdCopy = 57634, kCmdServerPath = 45071, kCmdAlertActions = 32876,
    kCmdAlertManager = 32878, kCmdPrint = 57607, kCmdPrintPreview = 57609,
  };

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
  // Never saves: asks whether the window may leave its workspace (when the
  // option says so), then keeps the path as the last file.
  BOOL SaveModified() override;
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
  void OnRemoveSearchTopic(CSearchTopicLayout* topic);
  void OnNewsItemSelChange(CSearchTopicLayout* topic);
  void OnHeadlineSelChange(RTNewsHeadline* headline, BOOL selected);
  void OnStopCollection() { CloseSecurity(); }
  // A command of the body's right-click menu on a text.
  void OnBodyRightClick(short command, const char* text);
  void OnDisplaySymbolInfo(const char* text);

  // The alert actions of the selected news item, with a way to the alert
  // manager or without; the alert manager, with a way back to the selected
  // item's actions or without.
  void EditTopicAlertActions(BOOL withManagerLink);
  void ShowAlertManager(BOOL withTopicLink);
  CSearchTopicLayout* GetSelectedTopic();
  RTNewsHeadline* GetSelectedHeadline();

  // The followed symbol's quote for the body's tool tip.
  void OnSecChanged() override;
  void OnSecClosed() override;
  const CString& GetSymbolTitle() const { return m_symbolTitle; }

  // The program's workspaces (null: none), handed over at start-up.
  static void SetWorkspaceManager(realtime::CWorkSpaceManager* manager) { s_workspaces = manager; }
  static realtime::CWorkSpaceManager* GetWorkspaceManager() { return s_workspaces; }

  // Fires one alert action of a topic for a headline; an action that says
  // it is spent leaves the topic.
  void FireNewsAlert(CSearchTopicLayout* topic, const char* headline, const char* actionText, uint32_t actionId);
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

 protected:
  afx_msg void OnInsertKeyword();
  afx_msg void OnInsertSymbol();
  afx_msg void OnInsertSymbolList();
  afx_msg void OnDelete();
  afx_msg void OnUpdateItemSelected(CCmdUI* ui);
  afx_msg void OnCopy();
  afx_msg void OnUpdateCopy(CCmdUI* ui);
  afx_msg void OnServerPath();
  afx_msg void OnAlertActions();
  afx_msg void OnAlertManager();
  afx_msg void OnUpdatePrint(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  static int ArticleBodyCallback(RTNewsHeadline* headline, uintptr_t document);
  void SaveLastFile();
  void BuildSymbolTitle();
  static inline realtime::CWorkSpaceManager* s_workspaces = nullptr;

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
  CString m_symbolTitle;

  struct PageLayout;
  bool LayOutPage(CDC* dc, CPrintInfo* info, bool draw, PageLayout& out);

  // The items that show a conversation, in the items control's order, as
  // it last listed them: each row is checked again before it is trusted,
  // and the list is forgotten when an item comes or goes.
  struct TopicRow {
    LONG row;
    CSearchTopicLayout* topic;
    CString text;  // the item's search text then
    BOOL byKeyword;
  };
  struct TopicRows {
    CString search;  // the conversation's then
    BOOL byKeyword;
    std::vector<TopicRow> rows;
  };
  std::unordered_map<const RTNewsItem*, TopicRows> m_topicRows;
  // The rows of the items that show item, as FindNewsItemIndex and
  // GetItemData give them; null when the control is to be asked.
  const std::vector<TopicRow>* TopicRowsOf(const RTNewsItem& item);
};

// The handlers of the news controls' events, for whichever window is the
// controls' parent: the news frame (the connection manager), its three
// views, or a test's host. Each hands the event to its document.
class CNewsEvents {
 public:
  CRealTimeNewsDoc* m_pNewsDoc = nullptr;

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
  BOOL OnItemAlerts(LONG row);
  BOOL OnIsTextSymbol(LPCTSTR text, BOOL* result);
  BOOL OnHeadlineSel(intptr_t headline, BOOL selected);
  BOOL OnBodyCommand(short command, LPCTSTR text);
  BOOL OnStartCollection(LPCTSTR text, BOOL* result);
  BOOL OnSymbolInfo(LPCTSTR text, BOOL* handled);
  BOOL OnStopCollection();
};

// The one event table of the news controls, made for the host window class
// (which derives from CNewsEvents); its GetEventSinkMap answers it.
// Each entry reaches the handlers through the host's CNewsEvents part.
#define ZEV_NEWS_EVENT(id, dispid, pfn, vtsParams)                                                           \
  ::platform::ole::SinkEntry{id, dispid, [](CCmdTarget* self, DISPPARAMS* p, BOOL* handled) -> HRESULT {       \
    static constexpr char vts[] = vtsParams;                                                                  \
    CNewsEvents* events = static_cast<Host*>(self);                                                           \
    return ::platform::ole::detail::Caller<decltype(&CNewsEvents::pfn)>::template handle<CNewsEvents,          \
        &CNewsEvents::pfn>(events, vts, p, handled);                                                          \
  }},
template <class Host>
const AFX_EVENTSINKMAP* NewsEventSinkMap() {
  static const ::platform::ole::SinkEntry entries[] = {
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 1, OnTotals, VTS_INT_PTR)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 2, OnAdded, VTS_INT_PTR VTS_INT_PTR)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 4, OnAllRemoved, VTS_NONE)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 5, OnDisabled, VTS_INT_PTR)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 6, OnEnabled, VTS_INT_PTR)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 7, OnEodStart, VTS_NONE)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 8, OnEodEnd, VTS_NONE)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 9, OnRemoved, VTS_INT_PTR VTS_INT_PTR)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 10, OnAllAdded, VTS_INT_PTR)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 11, OnStarting, VTS_NONE)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 12, OnDisconnected, VTS_NONE)
      ZEV_NEWS_EVENT(kConnectionManagerWindowId, 13, OnConnected, VTS_NONE)
      ZEV_NEWS_EVENT(kNewsItemsWindowId, 1, OnNewSearch,
               VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL)
      ZEV_NEWS_EVENT(kNewsItemsWindowId, 2, OnRemoveSearch, VTS_INT_PTR)
      ZEV_NEWS_EVENT(kNewsItemsWindowId, 3, OnItemSelChange, VTS_INT_PTR)
      ZEV_NEWS_EVENT(kNewsItemsWindowId, 5, OnItemAlerts, VTS_I4)
      ZEV_NEWS_EVENT(kNewsItemsWindowId, 6, OnIsTextSymbol, VTS_BSTR VTS_PBOOL)
      ZEV_NEWS_EVENT(kNewsHeadlinesWindowId, 1, OnHeadlineSel, VTS_INT_PTR VTS_BOOL)
      ZEV_NEWS_EVENT(kNewsBodyWindowId, 1, OnBodyCommand, VTS_I2 VTS_BSTR)
      ZEV_NEWS_EVENT(kNewsBodyWindowId, 2, OnStartCollection, VTS_BSTR VTS_PBOOL)
      ZEV_NEWS_EVENT(kNewsBodyWindowId, 3, OnSymbolInfo, VTS_BSTR VTS_PBOOL)
      ZEV_NEWS_EVENT(kNewsBodyWindowId, 5, OnStopCollection, VTS_NONE)
      ::platform::ole::SinkEntry{}};
  static const AFX_EVENTSINKMAP map{{nullptr, entries}};
  return &map;
}
#undef ZEV_NEWS_EVENT

// A plain window whose children include the news controls.
class CNewsControlHost : public CWnd, public CNewsEvents {
 public:
  const AFX_EVENTSINKMAP* GetEventSinkMap() const override { return NewsEventSinkMap<CNewsControlHost>(); }
};
