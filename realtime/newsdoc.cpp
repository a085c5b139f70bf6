// The news document and the wrappers of the news controls.
#include "realtime/newsdoc.h"

#include <cstring>
#include <ctime>

#include "realtime/alertmanager.h"
#include "platform/win32/clock.h"
#include "realtime/newsclasses.h"
#include "realtime/newsdialogs.h"
#include "realtime/newsexpr.h"
#include "realtime/searchtopic.h"
#include "rt/rtserver.h"
#include "shell/alert_info.h"

namespace {

const BYTE* params(const char* p) { return reinterpret_cast<const BYTE*>(p); }

// The quote fields of the followed symbol, zero-terminated.
const char kSymbolFields[] = {4, 5, 10, 11, 1, 2, 58, 3, 8, 59, 7, 8, 0};

constexpr int32_t kPropNewsSourcesShown = 12;
constexpr UINT kIdsUnableToOpen = 12321;

}  // namespace

// ----- Wrappers ----------------------------------------------------------------------------

BOOL CNewsItems::Create(CWnd* parent, const RECT& rect, UINT id) {
  return CreateControl(newsctl::kNewsItemsClass, "VureVoda Varo Items", WS_VISIBLE | WS_CHILD, rect, parent, id);
}
void CNewsItems::Call(DISPID id) { InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_NONE)); }
BOOL CNewsItems::RemoveCurrentSelection() {
  BOOL r = FALSE;
  InvokeHelper(1, DISPATCH_METHOD, VT_BOOL, &r, params(VTS_NONE));
  return r;
}
LONG CNewsItems::AddNewsItem(const char* display, const char* search, LONG articles, LONG begin, LONG end,
                             BOOL caseSensitive, BOOL wholeWords, BOOL byKeyword, LONG* alerts, LONG alertCount,
                             short source, BOOL enableAlerts, BOOL signalUnknown, BOOL setCurrent) {
  LONG r = -1;
  InvokeHelper(2, DISPATCH_METHOD, VT_I4, &r,
               params(VTS_BSTR VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_PI4 VTS_I4 VTS_I2
                          VTS_BOOL VTS_BOOL VTS_BOOL),
               display, search, articles, begin, end, caseSensitive, wholeWords, byKeyword, alerts, alertCount, source,
               enableAlerts, signalUnknown, setCurrent);
  return r;
}
void CNewsItems::SetHeadlineCount(RTNewsItem* item) {
  InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
}
void CNewsItems::Serialize(CArchive& ar) {
  InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(&ar));
}
LONG CNewsItems::GetCurrentSel() {
  LONG r = -1;
  InvokeHelper(10, DISPATCH_METHOD, VT_I4, &r, params(VTS_NONE));
  return r;
}
CSearchTopic* CNewsItems::GetItemData(LONG row) {
  intptr_t r = 0;
  InvokeHelper(11, DISPATCH_METHOD, VT_INT_PTR, &r, params(VTS_I4), row);
  return reinterpret_cast<CSearchTopic*>(r);
}
LONG CNewsItems::FindNewsItemIndex(const char* text, BOOL byKeyword, LONG after) {
  LONG r = -1;
  InvokeHelper(12, DISPATCH_METHOD, VT_I4, &r, params(VTS_BSTR VTS_BOOL VTS_I4), text, byKeyword, after);
  return r;
}
BOOL CNewsItems::IsModified() {
  BOOL r = FALSE;
  InvokeHelper(13, DISPATCH_METHOD, VT_BOOL, &r, params(VTS_NONE));
  return r;
}

BOOL CNewsHeadlinesCtrl::Create(CWnd* parent, const RECT& rect, UINT id) {
  return CreateControl(newsctl::kNewsHeadlinesClass, "RealTime Headlines", WS_VISIBLE | WS_CHILD, rect, parent, id);
}
void CNewsHeadlinesCtrl::Call(DISPID id) { InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_NONE)); }
BOOL CNewsHeadlinesCtrl::AddNewHeadline(RTNewsHeadline* headline) {
  BOOL r = FALSE;
  InvokeHelper(1, DISPATCH_METHOD, VT_BOOL, &r, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(headline));
  return r;
}
BOOL CNewsHeadlinesCtrl::RemoveHeadline(LONG articleId) {
  BOOL r = FALSE;
  InvokeHelper(3, DISPATCH_METHOD, VT_BOOL, &r, params(VTS_I4), articleId);
  return r;
}
LONG CNewsHeadlinesCtrl::GetCurrentSel() {
  LONG r = -1;
  InvokeHelper(4, DISPATCH_METHOD, VT_I4, &r, params(VTS_NONE));
  return r;
}
RTNewsHeadline* CNewsHeadlinesCtrl::GetItemData(LONG row) {
  intptr_t r = 0;
  InvokeHelper(5, DISPATCH_METHOD, VT_INT_PTR, &r, params(VTS_I4), row);
  return reinterpret_cast<RTNewsHeadline*>(r);
}
void CNewsHeadlinesCtrl::SortNow(short column) {
  InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_I2), column);
}
LONG CNewsHeadlinesCtrl::GetColumnWidth(LONG column) {
  LONG r = 0;
  InvokeHelper(13, DISPATCH_METHOD, VT_I4, &r, params(VTS_I4), column);
  return r;
}
void CNewsHeadlinesCtrl::SetColumnWidth(LONG column, LONG width) {
  InvokeHelper(14, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_I4 VTS_I4), column, width);
}
LONG CNewsHeadlinesCtrl::GetNumColumns() {
  LONG r = 0;
  InvokeHelper(15, DISPATCH_METHOD, VT_I4, &r, params(VTS_NONE));
  return r;
}

BOOL CNewsBody::Create(CWnd* parent, const RECT& rect, UINT id) {
  return CreateControl(newsctl::kNewsBodyClass, "RealTime Body", WS_VISIBLE | WS_CHILD, rect, parent, id);
}
void CNewsBody::Call(DISPID id) { InvokeHelper(id, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_NONE)); }
void CNewsBody::SetBodyText(const char* text) {
  if (text) InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BSTR), text);
}
CString CNewsBody::GetBodyText() {
  BSTR s = nullptr;
  InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, &s, params(VTS_NONE));
  CString out(s ? s : "");
  SysFreeString(s);
  return out;
}
void CNewsBody::SetKeyword(const char* keyword, BOOL caseSensitive) {
  InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BSTR VTS_BOOL), keyword, caseSensitive);
}
void CNewsBody::AddRightClickCommand(short id, const char* text, BOOL symbolsOnly) {
  InvokeHelper(12, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_I2 VTS_BSTR VTS_BOOL), id, text, symbolsOnly);
}
void CNewsBody::SetFindWholeWordsOnly(BOOL on) {
  InvokeHelper(13, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BOOL), on);
}
void CNewsBody::UpdateCurrentSymbolData(const char* last, const char* title, const char* change, const char* percent,
                                        const char* high, const char* low) {
  InvokeHelper(15, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR),
               last, title, change, percent, high, low);
}

BOOL CConnectionManager::Create(CWnd* parent, UINT id) {
  return CreateControl(newsctl::kConnectionManagerClass, "Connection Manager", WS_CHILD, RECT{0, 0, 0, 0}, parent, id);
}
void CConnectionManager::PromptForServerPath() {
  InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_NONE));
}
BOOL CConnectionManager::ConnectToServer() {
  BOOL r = FALSE;
  InvokeHelper(2, DISPATCH_METHOD, VT_BOOL, &r, params(VTS_NONE));
  return r;
}
BOOL CConnectionManager::AddConversation(const char* text, LONG articles, LONG begin, LONG end, BOOL caseSensitive,
                                         BOOL wholeWords, BOOL byKeyword, short source, BOOL signalUnknown) {
  BOOL r = FALSE;
  InvokeHelper(4, DISPATCH_METHOD, VT_BOOL, &r,
               params(VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL), text, articles, begin,
               end, caseSensitive, wholeWords, byKeyword, source, signalUnknown);
  return r;
}
BOOL CConnectionManager::RemoveConversation(RTNewsItem* item) {
  BOOL r = FALSE;
  InvokeHelper(5, DISPATCH_METHOD, VT_BOOL, &r, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
  return r;
}
void CConnectionManager::EnumerateAllHeadlines(RTNewsItem* item) {
  InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(item));
}
RTNewsItem* CConnectionManager::GetMatchingNewsItemData(const CSearchTopic* topic) {
  intptr_t r = 0;
  InvokeHelper(9, DISPATCH_METHOD, VT_INT_PTR, &r, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(topic));
  return reinterpret_cast<RTNewsItem*>(r);
}

// ----- The document ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CRealTimeNewsDoc, COleDocument)

CRealTimeNewsDoc::CRealTimeNewsDoc() {
  EnableCompoundFile(TRUE);
  LoadRTServer(1, 0);
}

CRealTimeNewsDoc::~CRealTimeNewsDoc() { CloseSecurity(); }

void CRealTimeNewsDoc::SetViews(CNewsItems* items, CNewsHeadlinesCtrl* headlines, CNewsBody* body,
                                CConnectionManager* manager) {
  m_items = items;
  m_headlines = headlines;
  m_body = body;
  m_manager = manager;
}

BOOL CRealTimeNewsDoc::OnNewDocument() {
  if (!COleDocument::OnNewDocument()) return FALSE;
  CNewNewsDlg dlg(this, AfxGetMainWnd());
  return dlg.DoModal() == IDOK;
}

BOOL CRealTimeNewsDoc::OnOpenDocument(LPCTSTR path) {
  if (!COleDocument::OnOpenDocument(path)) {
    if (path && *path) {
      CString format, text;
      format.LoadString(kIdsUnableToOpen);
      text.Format(format, path);
      AfxMessageBox(text, MB_ICONINFORMATION);
    }
    OnNewDocument();
    SetTitle("");
  }
  return TRUE;
}

BOOL CRealTimeNewsDoc::IsModified() {
  if (CDocument::IsModified()) return TRUE;
  return m_items && m_items->m_hWnd ? m_items->IsModified() : FALSE;
}

void CRealTimeNewsDoc::Serialize(CArchive& ar) {
  m_version = kFileVersion;
  // The framework's item list around the document's own fields: a news
  // window holds no embedded items.
  auto itemList = [&ar] {
    if (ar.IsStoring()) {
      ar << static_cast<uint32_t>(0);
      return;
    }
    uint32_t count = 0;
    ar >> count;
    if (count != 0) AfxThrowArchiveException(CArchiveException::badSchema, nullptr);
  };
  itemList();
  if (ar.IsStoring()) {
    int top = kDefaultTop, left = kDefaultLeft, right = kDefaultRight;
    if (m_layout) m_layout->GetSplitterSizes(top, left, right);
    ar << kFileMagic << kFileVersion << static_cast<int32_t>(top) << static_cast<int32_t>(left)
       << static_cast<int32_t>(right);
    if (m_items && m_items->m_hWnd) m_items->Serialize(ar);
    const LONG columns = m_headlines && m_headlines->m_hWnd ? m_headlines->GetNumColumns() : 0;
    ar << static_cast<int32_t>(columns);
    for (LONG c = 0; c < columns; ++c) ar << static_cast<int32_t>(m_headlines->GetColumnWidth(c));
  } else {
    uint32_t magic = 0, version = 0;
    ar >> magic;
    if (magic != kFileMagic) AfxThrowArchiveException(CArchiveException::badIndex, nullptr);
    ar >> version;
    if (version == 0 || version > kFileVersion) AfxThrowArchiveException(CArchiveException::badSchema, nullptr);
    m_version = version;
    int32_t top = 0, left = 0, right = 0;
    ar >> top >> left >> right;
    if (m_layout) m_layout->SetSplitterSizes(top, left, right);
    if (m_items && m_items->m_hWnd) m_items->Serialize(ar);
    int32_t columns = 0;
    ar >> columns;
    if (columns < 0 || columns > 64) AfxThrowArchiveException(CArchiveException::badIndex, nullptr);
    for (int32_t c = 0; c < columns; ++c) {
      int32_t width = 0;
      ar >> width;
      if (m_headlines && m_headlines->m_hWnd) m_headlines->SetColumnWidth(c, width);
    }
  }
  itemList();
}

bool CRealTimeNewsDoc::LooksLikeSymbol(const char* text) {
  if (!text) return false;
  const size_t n = std::strlen(text);
  if (n == 0 || n > 39) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return false;
  return true;
}

BOOL CRealTimeNewsDoc::IsStockSymbol(const char* text, BOOL keepOpen) {
  if (!LooksLikeSymbol(text)) return FALSE;
  CloseSecurity();
  ReqSecurity(text, kSymbolFields, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  const BOOL ok = IsRequested() ? TRUE : FALSE;
  if (!keepOpen) CloseSecurity();
  return ok;
}

// ----- Events of the connection manager ----------------------------------------------------

void CRealTimeNewsDoc::OnUpdateArticleTotals(RTNewsItem* item) {
  if (m_headlines) m_headlines->SortNow(-1);
  if (m_items) m_items->SetHeadlineCount(item);
}

void CRealTimeNewsDoc::OnNewArticleAdded(RTNewsItem* item, RTNewsHeadline* headline) {
  if (!item) return;
  if (item == m_current && m_headlines) m_headlines->AddNewHeadline(headline);
  if (!m_items || !headline || headline->IsHeadlineForHistory()) return;
  const CString actionText = RTServer::GetProperty(kPropNewsSourcesShown, 0) ? "Unknown" : "";
  for (LONG row = m_items->FindNewsItemIndex(item->GetSearchString(), item->IsByKeyword(), -1); row >= 0;
       row = m_items->FindNewsItemIndex(item->GetSearchString(), item->IsByKeyword(), row)) {
    CSearchTopic* topic = m_items->GetItemData(row);
    if (!topic || topic->m_nHeadlineCount >= static_cast<UINT>(item->GetHeadlineCount())) continue;
    // A fired action may leave the topic: walk a copy of the list.
    std::vector<DWORD> actions;
    for (int a = 0; a < topic->GetAlertActionCount(); ++a) actions.push_back(topic->GetAlertAction(a));
    for (DWORD id : actions) FireNewsAlert(topic, headline->GetHeadline(), actionText, id);
  }
}

void CRealTimeNewsDoc::FireNewsAlert(CSearchTopic* topic, const char* headline, const char* actionText,
                                     uint32_t actionId) {
  if (!topic) return;
  char date[64] = {}, clock[64] = {};
  const time_t now = static_cast<time_t>(platform::wallClockSeconds());
  std::tm parts{};
  localtime_r(&now, &parts);
  std::strftime(date, sizeof date, "%x", &parts);
  std::strftime(clock, sizeof clock, "%X", &parts);
  const CString name = topic->m_strDisplayName;
  ALERT_INFO info;
  info.action = actionText;
  info.alertType = "NewsAlert";
  info.date = date;
  info.description = headline;
  info.name = name;
  info.time = clock;
  CAlertConfig* action = g_alertManager.FindAlertConfig(actionId);
  if (action && action->Fire(&info)) topic->RemoveAlertAction(actionId);
}

void CRealTimeNewsDoc::OnAllArticlesRemoved() {
  if (m_headlines) m_headlines->ResetControl();
  if (m_body) m_body->SetBodyText("");
}
void CRealTimeNewsDoc::OnConversationDisabled(RTNewsItem* item) {
  if (item && item == m_current && m_headlines) m_headlines->ResetControl();
}
void CRealTimeNewsDoc::OnConversationEnabled(RTNewsItem* item) {
  if (!item || item != m_current) return;
  if (m_headlines) m_headlines->ResetControl();
  if (m_manager) m_manager->EnumerateAllHeadlines(item);
}
void CRealTimeNewsDoc::OnDatabaseClosedForEOD() {
  if (m_headlines) m_headlines->EODProcessingStarted();
  if (m_items) m_items->EODProcessingStarted();
  if (m_body) m_body->EODProcessingStarted();
}
void CRealTimeNewsDoc::OnDatabaseOpened() {
  if (m_headlines) m_headlines->EODProcessingFinished();
  if (m_items) m_items->EODProcessingFinished();
  if (m_body) m_body->EODProcessingFinished();
}
void CRealTimeNewsDoc::OnArticleRemoved(RTNewsItem*, RTNewsHeadline* headline) {
  if (headline && m_headlines) m_headlines->RemoveHeadline(static_cast<LONG>(headline->GetArticleID()));
}
void CRealTimeNewsDoc::OnAllNewHeadlinesAdded(RTNewsItem* item) {
  if (m_headlines) {
    m_headlines->SortNow(-1);
    m_headlines->TurnOnRedraw();
  }
  if (m_items) m_items->SetHeadlineCount(item);
}
void CRealTimeNewsDoc::OnStartingToAddNewHeadlines() {
  if (m_headlines) m_headlines->TurnOffRedraw();
}
void CRealTimeNewsDoc::OnDisconnectedFromServer() {
  if (m_headlines) m_headlines->DisconnectedFromServer();
  if (m_items) m_items->DisconnectedFromServer();
  if (m_body) m_body->DisconnectedFromServer();
}
void CRealTimeNewsDoc::OnConnectedToServer() {
  if (m_headlines) m_headlines->ConnectedToServer();
  if (m_items) m_items->ConnectedToServer();
  if (m_body) m_body->ConnectedToServer();
}

// ----- Events of the news items control ----------------------------------------------------

void CRealTimeNewsDoc::OnNewSearchTopic(const char* text, LONG articles, LONG begin, LONG end, BOOL caseSensitive,
                                        BOOL wholeWords, BOOL byKeyword, short source, BOOL signalUnknown) {
  if (m_manager)
    m_manager->AddConversation(text, articles, begin, end, caseSensitive, wholeWords, byKeyword, source,
                               signalUnknown);
  SetModifiedFlag();
}

void CRealTimeNewsDoc::OnRemoveSearchTopic(CSearchTopic* topic) {
  if (!m_manager) return;
  RTNewsItem* conversation = m_manager->GetMatchingNewsItemData(topic);
  if (!conversation) return;
  if (conversation == m_current) {
    // The list must not show headlines of a conversation that may end now.
    if (m_headlines) m_headlines->ResetControl();
    m_current = nullptr;
  }
  m_manager->RemoveConversation(conversation);
  SetModifiedFlag();
}

CRealTimeNewsDoc::Highlight CRealTimeNewsDoc::HighlightFor(const RTNewsItem& item) {
  Highlight h;
  if (!item.IsByKeyword()) {
    // Symbols: whole words, upper case, case sensitive.
    h.wholeWords = TRUE;
    CString text = item.GetSearchString();
    int start = 0;
    while (start <= text.GetLength()) {
      int blank = text.Find(' ', start);
      if (blank < 0) blank = text.GetLength();
      CString piece = text.Mid(start, blank - start);
      piece.MakeUpper();
      if (!piece.IsEmpty()) h.terms.emplace_back(piece, TRUE);
      start = blank + 1;
    }
    return h;
  }
  h.wholeWords = item.FindWholeWordsOnly();
  CStringArray terms;
  ExtractSearchTerms(item.GetSearchString(), terms);
  for (INT_PTR i = 0; i < terms.GetSize(); ++i) h.terms.emplace_back(terms[i], item.IsCaseSensitive());
  return h;
}

void CRealTimeNewsDoc::OnNewsItemSelChange(CSearchTopic* topic) {
  if (m_headlines) m_headlines->ResetControl();
  if (m_body) m_body->SetBodyText("");
  m_pendingStory = 0;
  if (!topic) {
    m_current = nullptr;
    return;
  }
  m_current = m_manager ? m_manager->GetMatchingNewsItemData(topic) : nullptr;
  if (!m_current) return;
  if (m_body) {
    m_body->ResetKeywordList();
    const Highlight h = HighlightFor(*m_current);
    m_body->SetFindWholeWordsOnly(h.wholeWords);
    for (const auto& [term, caseSensitive] : h.terms) m_body->SetKeyword(term, caseSensitive);
  }
  if (m_manager) m_manager->EnumerateAllHeadlines(m_current);
  if (m_headlines) m_headlines->SortNow(-1);
}

// ----- Stories -----------------------------------------------------------------------------

void CRealTimeNewsDoc::OnHeadlineSelChange(RTNewsHeadline* headline, BOOL selected) {
  if (!selected) {
    if (RTNewsHeadline* pending = RTNewsHeadlineFromHandle(RTNewsHeadlineHandle(headline))) pending->CancelBodyRetrieval();
    m_pendingStory = 0;
    if (m_body) m_body->SetBodyText("");
    return;
  }
  if (!headline) return;
  m_pendingStory = RTNewsHeadlineHandle(headline);
  const CString text = headline->GetArticleBody(&CRealTimeNewsDoc::ArticleBodyCallback,
                                                reinterpret_cast<uintptr_t>(this), SERVICE_NONE);
  if (m_body) m_body->SetBodyText(text);
}

int CRealTimeNewsDoc::ArticleBodyCallback(RTNewsHeadline* headline, uintptr_t document) {
  auto* self = reinterpret_cast<CRealTimeNewsDoc*>(document);
  if (!self || !headline) return 0;
  // Only the story the user still waits for.
  if (RTNewsHeadlineHandle(headline) != self->m_pendingStory) return 0;
  if (self->m_body) self->m_body->SetBodyText(headline->GetArticleBody(nullptr, 0, SERVICE_NONE));
  if (self->m_headlines) self->m_headlines->RefreshCurrentSel();
  return 0;
}

void CRealTimeNewsDoc::PrepareForClose() {
  if (RTNewsHeadline* pending = RTNewsHeadlineFromHandle(m_pendingStory)) pending->CancelBodyRetrieval();
  m_pendingStory = 0;
  if (m_headlines && m_headlines->m_hWnd) m_headlines->ResetControl();
  if (m_items && m_items->m_hWnd) m_items->ResetContent();
  m_current = nullptr;
  CloseSecurity();
}

// ----- The event host ----------------------------------------------------------------------

namespace {
RTNewsItem* item(intptr_t v) { return reinterpret_cast<RTNewsItem*>(v); }
RTNewsHeadline* headlineOf(intptr_t v) { return reinterpret_cast<RTNewsHeadline*>(v); }
}  // namespace

BOOL CNewsControlHost::OnTotals(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnUpdateArticleTotals(item(i));
  return TRUE;
}
BOOL CNewsControlHost::OnAdded(intptr_t i, intptr_t h) {
  if (m_pNewsDoc) m_pNewsDoc->OnNewArticleAdded(item(i), headlineOf(h));
  return TRUE;
}
BOOL CNewsControlHost::OnAllRemoved() {
  if (m_pNewsDoc) m_pNewsDoc->OnAllArticlesRemoved();
  return TRUE;
}
BOOL CNewsControlHost::OnDisabled(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnConversationDisabled(item(i));
  return TRUE;
}
BOOL CNewsControlHost::OnEnabled(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnConversationEnabled(item(i));
  return TRUE;
}
BOOL CNewsControlHost::OnEodStart() {
  if (m_pNewsDoc) m_pNewsDoc->OnDatabaseClosedForEOD();
  return TRUE;
}
BOOL CNewsControlHost::OnEodEnd() {
  if (m_pNewsDoc) m_pNewsDoc->OnDatabaseOpened();
  return TRUE;
}
BOOL CNewsControlHost::OnRemoved(intptr_t i, intptr_t h) {
  if (m_pNewsDoc) m_pNewsDoc->OnArticleRemoved(item(i), headlineOf(h));
  return TRUE;
}
BOOL CNewsControlHost::OnAllAdded(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnAllNewHeadlinesAdded(item(i));
  return TRUE;
}
BOOL CNewsControlHost::OnStarting() {
  if (m_pNewsDoc) m_pNewsDoc->OnStartingToAddNewHeadlines();
  return TRUE;
}
BOOL CNewsControlHost::OnDisconnected() {
  if (m_pNewsDoc) m_pNewsDoc->OnDisconnectedFromServer();
  return TRUE;
}
BOOL CNewsControlHost::OnConnected() {
  if (m_pNewsDoc) m_pNewsDoc->OnConnectedToServer();
  return TRUE;
}
BOOL CNewsControlHost::OnNewSearch(LPCTSTR text, LONG articles, LONG begin, LONG end, BOOL caseSensitive,
                                   BOOL wholeWords, BOOL byKeyword, short source, BOOL signalUnknown) {
  if (m_pNewsDoc)
    m_pNewsDoc->OnNewSearchTopic(text, articles, begin, end, caseSensitive, wholeWords, byKeyword, source,
                                 signalUnknown);
  return TRUE;
}
BOOL CNewsControlHost::OnRemoveSearch(intptr_t topic) {
  if (m_pNewsDoc) m_pNewsDoc->OnRemoveSearchTopic(reinterpret_cast<CSearchTopic*>(topic));
  return TRUE;
}
BOOL CNewsControlHost::OnItemSelChange(intptr_t topic) {
  if (m_pNewsDoc) m_pNewsDoc->OnNewsItemSelChange(reinterpret_cast<CSearchTopic*>(topic));
  return TRUE;
}
BOOL CNewsControlHost::OnIsTextSymbol(LPCTSTR text, BOOL* result) {
  if (result) *result = m_pNewsDoc ? m_pNewsDoc->IsStockSymbol(text, FALSE) : FALSE;
  return TRUE;
}
BOOL CNewsControlHost::OnHeadlineSel(intptr_t headline, BOOL selected) {
  if (m_pNewsDoc) m_pNewsDoc->OnHeadlineSelChange(headlineOf(headline), selected);
  return TRUE;
}
BOOL CNewsControlHost::OnStartCollection(LPCTSTR text, BOOL* result) {
  if (result) *result = m_pNewsDoc ? m_pNewsDoc->IsStockSymbol(text, TRUE) : FALSE;
  return TRUE;
}
BOOL CNewsControlHost::OnStopCollection() {
  if (m_pNewsDoc) m_pNewsDoc->OnStopCollection();
  return TRUE;
}

BEGIN_EVENTSINK_MAP(CNewsControlHost, CWnd)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 1, OnTotals, VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 2, OnAdded, VTS_INT_PTR VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 4, OnAllRemoved, VTS_NONE)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 5, OnDisabled, VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 6, OnEnabled, VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 7, OnEodStart, VTS_NONE)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 8, OnEodEnd, VTS_NONE)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 9, OnRemoved, VTS_INT_PTR VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 10, OnAllAdded, VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 11, OnStarting, VTS_NONE)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 12, OnDisconnected, VTS_NONE)
  ON_EVENT(CNewsControlHost, kConnectionManagerWindowId, 13, OnConnected, VTS_NONE)
  ON_EVENT(CNewsControlHost, kNewsItemsWindowId, 1, OnNewSearch,
           VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL)
  ON_EVENT(CNewsControlHost, kNewsItemsWindowId, 2, OnRemoveSearch, VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kNewsItemsWindowId, 3, OnItemSelChange, VTS_INT_PTR)
  ON_EVENT(CNewsControlHost, kNewsItemsWindowId, 6, OnIsTextSymbol, VTS_BSTR VTS_PBOOL)
  ON_EVENT(CNewsControlHost, kNewsHeadlinesWindowId, 1, OnHeadlineSel, VTS_INT_PTR VTS_BOOL)
  ON_EVENT(CNewsControlHost, kNewsBodyWindowId, 2, OnStartCollection, VTS_BSTR VTS_PBOOL)
  ON_EVENT(CNewsControlHost, kNewsBodyWindowId, 5, OnStopCollection, VTS_NONE)
END_EVENTSINK_MAP()
