// The connection manager control: the host's news searches kept alive on
// the data server. It owns the conversations (RTNewsItem), shares one
// between callers by reference count, empties them when the server goes
// away or starts its nightly run and restarts them when it comes back, and
// turns each headline the run time adds or removes into an event.
//
// A batch of new headlines (StartingToAddNewHeadlines, the headlines, then
// AllNewHeadlinesAdded) ends once the messages already waiting are handled:
// replies that arrive one after another in the same pass of the message
// loop, as a burst of streamed headlines does, make one batch, so the host
// sorts, counts and repaints once for all of them.
//
// Every pointer a host hands back is looked up among the control's own
// conversations first: a value that is not one of them changes nothing.
#include <algorithm>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "newsctl/searchdialogs.h"
#include "newsctl/searchtopic.h"
#include "platform/ole/olectl.h"
#include "rt/dataservicerights.h"
#include "rt/rtnews.h"
#include "rt/rtserver.h"

namespace newsctl {
namespace {

constexpr UINT_PTR kCompletionTimer = 1;
constexpr UINT kCompletionMs = 2000;
constexpr UINT kMsgBatchEnd = WM_APP + 0x102;

enum : DISPID {
  kEvUpdateArticleTotals = 1,
  kEvNewArticleAdded = 2,
  kEvAllArticlesRemoved = 4,
  kEvConversationDisabled = 5,
  kEvConversationEnabled = 6,
  kEvDatabaseClosedForEOD = 7,
  kEvDatabaseOpened = 8,
  kEvArticleRemoved = 9,
  kEvAllNewHeadlinesAdded = 10,
  kEvStartingToAdd = 11,
  kEvDisconnected = 12,
  kEvConnected = 13,
};

const BYTE* params(const char* p) { return reinterpret_cast<const BYTE*>(p); }

class CConnectionManager : public COleControl, public RTServer_Event {
  DECLARE_OLECREATE_EX(CConnectionManager)
  DECLARE_DISPATCH_MAP()

 public:
  CConnectionManager() {
    SetInterfaceIds(kConnectionManagerIid, kConnectionManagerEventsIid);
    SetPropPageIds({kConnectionManagerPage});
    CRegistry registry(kCompanyKey, HKEY_CURRENT_USER);
    registry.GetString(kRealTimeSection, kRealTimeDllValue, "", m_serverLibrary);
    LoadRTServer(1, 0);
  }

  ~CConnectionManager() override {
    for (RTNewsItem* item : m_conversations) StopConversation(item);
    std::vector<RTNewsItem*> doomed;
    doomed.swap(m_conversations);
    for (RTNewsItem* item : doomed) delete item;
    RTServer::removeEventListener(*this);
  }

  // ----- Dispatch ------------------------------------------------------------------
  void PromptForServerPath() {
    CSetDLLDlg dlg(this);
    dlg.m_strPath = m_serverLibrary;
    if (dlg.DoModal() != 0) m_serverLibrary = dlg.m_strPath;
  }
  BOOL ConnectToServer() {
    RTServer::addEventListener(*this);
    return RTServer::IsConnected() ? TRUE : FALSE;
  }
  BOOL DisconnectFromServer() {
    for (RTNewsItem* item : m_conversations) StopConversation(item);
    return TRUE;
  }
  BOOL AddConversation(LPCTSTR text, LONG articles, LONG begin, LONG end, BOOL caseSensitive, BOOL wholeWords,
                       BOOL byKeyword, short /*newsSource*/, BOOL signalUnknown) {
    BOOL result = FALSE;
    if (text && *text) {
      CString search(text);
      if (!byKeyword) {
        CSearchString normal(text);
        normal.Normalize();
        search = normal;
      }
      RTNewsItem probe(search, byKeyword ? 1 : 0, caseSensitive ? 1 : 0, wholeWords ? 1 : 0, articles, begin, end,
                       nullptr, 0, &CConnectionManager::OnConversationArticle, reinterpret_cast<uintptr_t>(this));
      RTNewsItem* conversation = nullptr;
      const int at = FindConversation(probe);
      if (at >= 0) {
        conversation = m_conversations[static_cast<size_t>(at)];
        FireEvent(kEvUpdateArticleTotals, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(conversation));
      } else {
        conversation = new RTNewsItem(search, byKeyword ? 1 : 0, caseSensitive ? 1 : 0, wholeWords ? 1 : 0, articles,
                                      begin, end, nullptr, 0, &CConnectionManager::OnConversationArticle,
                                      reinterpret_cast<uintptr_t>(this));
        InsertConversation(conversation);
        if (StartConversation(conversation, signalUnknown ? 1 : 0) == 0) StopConversation(conversation);
      }
      // The start may have shown a message; the conversation may be gone
      // only through this control, which did not run meanwhile.
      conversation->AddRef();
      result = TRUE;
    }
    InvalidateControl();
    return result;
  }
  BOOL RemoveConversation(intptr_t data) {
    BOOL result = FALSE;
    RTNewsItem* item = Own(data);
    if (item && item->Release() <= 0) {
      m_conversations.erase(std::find(m_conversations.begin(), m_conversations.end(), item));
      m_batch.erase(std::remove(m_batch.begin(), m_batch.end(), item), m_batch.end());
      result = StopConversation(item);
      delete item;
    }
    InvalidateControl();
    return result;
  }
  void EnumerateAllHeadlines(intptr_t data) {
    RTNewsItem* item = Own(data);
    if (!item) return;
    std::vector<RTNewsHeadline*> headlines;
    item->GetHeadlines(headlines);
    // A handler may remove headlines or the conversation: each is looked up
    // again by its id before it is told.
    std::vector<uint32_t> ids;
    ids.reserve(headlines.size());
    for (const RTNewsHeadline* h : headlines) ids.push_back(h->GetArticleID());
    for (uint32_t id : ids) {
      if (!Own(data)) return;
      if (RTNewsHeadline* h = item->GetNewsHeadline(id))
        FireEvent(kEvNewArticleAdded, params(VTS_INT_PTR VTS_INT_PTR), data, reinterpret_cast<intptr_t>(h));
    }
  }
  BOOL RequestArticleBody(LONG, LONG, intptr_t) { return FALSE; }
  BSTR GetConnectionInfo() { return SysAllocString(ConnectionInfo()); }
  intptr_t GetMatchingNewsItemData(intptr_t topicData) {
    // The host hands back a topic of the items control, which made it as this class.
    const auto* topic = static_cast<const CSearchTopic*>(TopicOfData(topicData));
    if (!topic) return 0;
    for (RTNewsItem* item : m_conversations)
      if (topic->MatchesNewsItem(item)) return reinterpret_cast<intptr_t>(item);
    return 0;
  }
  void CloseServer() { RTServer::CloseServer(); }

  void AboutBox() override {
    CDialog about(kDlgAboutConnectionManager);
    about.DoModal();
  }
  void DoPropExchange(CPropExchange* px) override {
    ExchangeVersion(px, 0x00010000);
    ExchangeStockProps(px);
  }
  void OnDraw(CDC* dc, const CRect& bounds, const CRect&) override {
    dc->FillSolidRect(&bounds, ::GetSysColor(COLOR_WINDOW));
    CRect client;
    GetClientRect(&client);
    const CString info = ConnectionInfo();
    dc->DrawText(info, info.GetLength(), &client, DT_WORDBREAK);
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_TIMER:
        if (wParam == kCompletionTimer) {
          OnCompletionTimer();
          return 0;
        }
        break;
      case kMsgBatchEnd:
        EndBatchNow();
        return 0;
      case WM_DESTROY:
        if (m_timer) {
          KillTimer(m_timer);
          m_timer = 0;
        }
        // What was still to be told goes now, while the host listens.
        EndBatchNow();
        break;
      default:
        break;
    }
    return COleControl::WindowProc(message, wParam, lParam);
  }

  // ----- The server's notices -------------------------------------------------------
  void OnServerConnect(int dialogFlow) override {
    AFX_MANAGE_STATE(OwnState());
    FireEvent(kEvConnected, params(VTS_NONE));
    RestartConversations(dialogFlow);
  }
  void OnServerDisconnect() override {
    AFX_MANAGE_STATE(OwnState());
    EmptyConversations();
    FireEvent(kEvAllArticlesRemoved, params(VTS_NONE));
    FireEvent(kEvDisconnected, params(VTS_NONE));
  }
  void OnEODStart() override {
    AFX_MANAGE_STATE(OwnState());
    EmptyConversations();
    FireEvent(kEvAllArticlesRemoved, params(VTS_NONE));
    FireEvent(kEvDatabaseClosedForEOD, params(VTS_NONE));
  }
  void OnEODEnd() override {
    AFX_MANAGE_STATE(OwnState());
    FireEvent(kEvDatabaseOpened, params(VTS_NONE));
    RestartConversations(0);
  }

 private:
  // The module's state as the control keeps it: finding it by a code
  // address asks the file system, too slow for every headline.
  AFX_MODULE_STATE* OwnState() const {
    AFX_MODULE_STATE* state = GetModuleState();
    return state ? state : AfxGetStaticModuleState();
  }
  RTNewsItem* Own(intptr_t data) const {
    auto* item = reinterpret_cast<RTNewsItem*>(data);
    if (!item) return nullptr;
    return std::find(m_conversations.begin(), m_conversations.end(), item) != m_conversations.end() ? item
                                                                                                    : nullptr;
  }
  int FindConversation(const RTNewsItem& probe) const {
    for (size_t i = 0; i < m_conversations.size(); ++i)
      if (*m_conversations[i] == probe) return static_cast<int>(i);
    return -1;
  }
  int InsertConversation(RTNewsItem* item) {
    // In front of an equal text: the first place whose text is not less.
    const auto at = std::lower_bound(m_conversations.begin(), m_conversations.end(), item,
                                     [](const RTNewsItem* a, const RTNewsItem* b) { return *a < *b; });
    const int index = static_cast<int>(at - m_conversations.begin());
    m_conversations.insert(at, item);
    if (!m_timer && m_hWnd) m_timer = static_cast<UINT>(SetTimer(kCompletionTimer, kCompletionMs, nullptr));
    return index;
  }
  int StartConversation(RTNewsItem* item, int signal) {
    if (!item) return 0;
    const int started = item->StartNewsCollection(signal, SERVICE_NONE);
    FireEvent(kEvConversationEnabled, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
    return started;
  }
  int StopConversation(RTNewsItem* item) {
    if (!item) return 0;
    const int stopped = item->StopNewsCollection();
    if (stopped) FireEvent(kEvConversationDisabled, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
    return stopped;
  }
  void EmptyConversations() {
    const std::vector<RTNewsItem*> list = m_conversations;
    for (RTNewsItem* item : list) {
      if (!Own(reinterpret_cast<intptr_t>(item))) continue;
      StopConversation(item);
      item->RemoveAllHeadlines();
      FireEvent(kEvUpdateArticleTotals, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
    }
  }
  void RestartConversations(int stopFirst) {
    const std::vector<RTNewsItem*> list = m_conversations;
    for (RTNewsItem* item : list) {
      if (!Own(reinterpret_cast<intptr_t>(item))) continue;
      item->RemoveAllHeadlines();
      const ServiceLimit kind = item->IsByKeyword() ? SERVICE_KEYWORD_NEWS : SERVICE_SYMBOL_NEWS;
      if (g_appDataServiceRights.GetCurrentUsage(kind) == 0) continue;
      if (stopFirst) item->StopNewsCollection();
      StartConversation(item, 0);
    }
  }
  CString ConnectionInfo() const {
    int articles = 0;
    for (const RTNewsItem* item : m_conversations) articles += item->GetHeadlineCount();
    CString info;
    info.Format(
        "The Connection Manager is %s.\nThere are %d total conversations with the server at this time.\n%d Total "
        "articles have been retrieved.\n",
        RTServer::IsConnected() ? "connected" : "disconnected", static_cast<int>(m_conversations.size()), articles);
    return info;
  }
  void OnCompletionTimer() {
    const std::vector<RTNewsItem*> list = m_conversations;
    for (RTNewsItem* item : list)
      if (Own(reinterpret_cast<intptr_t>(item)) && !item->IsCollecting())
        FireEvent(kEvAllNewHeadlinesAdded, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
  }

  static int OnConversationArticle(RTNewsHeadline* headline, int removed, RTNewsItem* item, int remaining,
                                   uintptr_t user) {
    auto* self = reinterpret_cast<CConnectionManager*>(user);
    if (!self) return 0;
    AFX_MANAGE_STATE(self->OwnState());
    if (!self->m_adding) {
      self->m_adding = TRUE;
      self->FireEvent(kEvStartingToAdd, params(VTS_NONE));
    }
    if (headline && item) {
      self->FireEvent(removed == ARTICLE_REMOVED ? kEvArticleRemoved : kEvNewArticleAdded,
                      params(VTS_INT_PTR VTS_INT_PTR), reinterpret_cast<intptr_t>(item),
                      reinterpret_cast<intptr_t>(headline));
    }
    if (remaining > 1) return 1;
    self->EndBatch(item);
    return 1;
  }
  // The reply is complete: its conversation is told when the pass ends.
  void EndBatch(RTNewsItem* item) {
    if (std::find(m_batch.begin(), m_batch.end(), item) == m_batch.end()) m_batch.push_back(item);
    if (m_batchPosted) return;
    m_batchPosted = m_hWnd && PostMessage(kMsgBatchEnd);
    if (!m_batchPosted) EndBatchNow();
  }
  void EndBatchNow() {
    m_batchPosted = FALSE;
    if (!m_adding) return;
    std::vector<RTNewsItem*> ended;
    ended.swap(m_batch);
    // The host hears that the batch ended even when its conversations went
    // meanwhile (then without one).
    bool told = false;
    for (RTNewsItem* item : ended)
      if (item && Own(reinterpret_cast<intptr_t>(item))) {
        FireEvent(kEvAllNewHeadlinesAdded, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
        told = true;
      }
    if (!told) FireEvent(kEvAllNewHeadlinesAdded, params(VTS_INT_PTR), intptr_t{0});
    m_adding = FALSE;
  }

  UINT m_timer = 0;
  BOOL m_adding = FALSE;
  BOOL m_batchPosted = FALSE;
  std::vector<RTNewsItem*> m_batch;  // conversations whose batch ends with this pass
  std::vector<RTNewsItem*> m_conversations;  // owned, ascending by search text
  CString m_serverLibrary;
};

BEGIN_DISPATCH_MAP(CConnectionManager, COleControl)
  DISP_FUNCTION_ID(CConnectionManager, "PromptForServerPath", 1, PromptForServerPath, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CConnectionManager, "ConnectToServer", 2, ConnectToServer, VT_BOOL, VTS_NONE)
  DISP_FUNCTION_ID(CConnectionManager, "DisconnectFromServer", 3, DisconnectFromServer, VT_BOOL, VTS_NONE)
  DISP_FUNCTION_ID(CConnectionManager, "AddConversation", 4, AddConversation, VT_BOOL,
                   VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL)
  DISP_FUNCTION_ID(CConnectionManager, "RemoveConversation", 5, RemoveConversation, VT_BOOL, VTS_INT_PTR)
  DISP_FUNCTION_ID(CConnectionManager, "EnumerateAllHeadlines", 6, EnumerateAllHeadlines, VT_EMPTY, VTS_INT_PTR)
  DISP_FUNCTION_ID(CConnectionManager, "RequestArticleBody", 7, RequestArticleBody, VT_BOOL,
                   VTS_I4 VTS_I4 VTS_INT_PTR)
  DISP_FUNCTION_ID(CConnectionManager, "GetConnectionInfo", 8, GetConnectionInfo, VT_BSTR, VTS_NONE)
  DISP_FUNCTION_ID(CConnectionManager, "GetMatchingNewsItemData", 9, GetMatchingNewsItemData, VT_INT_PTR,
                   VTS_INT_PTR)
  DISP_FUNCTION_ID(CConnectionManager, "CloseServer", 10, CloseServer, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CConnectionManager, kConnectionManagerProgId, 0x6DE571D8, 0xED0E, 0x4D1B, 0x9B, 0x5C, 0x80,
                       0x8D, 0x3F, 0x7C, 0x53, 0x39)

BOOL CConnectionManager::CConnectionManagerFactory::UpdateRegistry(BOOL bRegister) {
  if (!bRegister) return AfxOleUnregisterClass(guid, kConnectionManagerProgId);
  return AfxOleRegisterControlClass(moduleHandle(), guid, kConnectionManagerProgId, kIdsConnectionManagerType, 203,
                                    afxRegApartmentThreading, kControlMiscStatus | 0x400 /* invisible at run time */,
                                    kTypeLib, 1, 0);
}

}  // namespace
}  // namespace newsctl
