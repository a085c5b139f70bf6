// The news document and the wrappers of the news controls.
#include "realtime/newsdoc.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/win32/clock.h"
#include "realtime/alertdialogs.h"
#include "realtime/alertmanager.h"
#include "realtime/newsclasses.h"
#include "realtime/newsdialogs.h"
#include "realtime/newsexpr.h"
#include "realtime/searchtopic/searchtopic_layout.h"
#include "realtime/watchdoc.h"
#include "realtime/workspace.h"
#include "rt/cache/fractrep.h"
#include "rt/dataservicerights.h"
#include "rt/glance.h"
#include "rt/inetresearch.h"
#include "platform/win32/registry.h"
#include "rt/privateprofile.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "shell/alert_info.h"
#include "shell/program_settings.h"

namespace {

// Ties a real-time news window together: thin wrappers turn calls into dispatch calls on the
// items, headlines, body and connection controls, and the document sits between them. A search
// made in the items control comes in as an event and becomes a conversation of the connection
// manager; its headlines return as events for the headline list, and a selected headline puts its
// story into the body. The document also follows one quoted symbol for the body and fires the
// alerts of topics that gain a headline. SetViews has to supply the controls first; m_current and
// m_pendingStory decide which late events still count.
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
  // Preset to -1 so that a call which delivers no row reads as a failure. The type list below must
  // name the fourteen arguments in their order, because InvokeHelper reads the variable arguments
  // by it.
  LONG r = -1;
  InvokeHelper(2, DISPATCH_METHOD, VT_I4, &r,
               params(VTS_BSTR VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_PI4 VTS_I4 VTS_I2
                          VTS_BOOL VTS_BOOL VTS_BOOL),
               display, search, articles, begin, end, caseSensitive, wholeWords, byKeyword, alerts, alertCount, source,
               enableAlerts, signalUnknown, setCurrent);
  return r;
}
void CNewsItems::SetHeadlineCount(RTNewsItem* item) {
  // Dispatch has no type for the program's own objects, so the pointer travels as an integer of
  // pointer size. This needs the control to live in the same process.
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
CSearchTopicLayout* CNewsItems::GetItemData(LONG row) {
  intptr_t r = 0;
  InvokeHelper(11, DISPATCH_METHOD, VT_INT_PTR, &r, params(VTS_I4), row);
  return TopicOfData(r);
}
// Searches below the row `after`, so -1 starts at the top and passing the last hit finds the next
// one. With matches in rows 2 and 5, successive calls give 2, 5 and then a negative number.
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
  // A null text sends nothing and leaves the old story on display; callers clear the body with an
  // empty string.
  if (text) InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BSTR), text);
}
CString CNewsBody::GetBodyText() {
  BSTR s = nullptr;
  InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, &s, params(VTS_NONE));
  CString out(s ? s : "");
  // The returned string belongs to the caller. SysFreeString accepts null, so the empty case needs
  // no branch.
  SysFreeString(s);
  return out;
}
void CNewsBody::SetFontName(const char* face) {
  LPDISPATCH font = nullptr;
  GetProperty(DISPID_FONT, VT_DISPATCH, &font);
  if (!font) return;
  // The driver takes over the font reference and releases it when it goes out of scope, so font is
  // still valid for the SetProperty below. Dispatch id 0 is the font object's name.
  COleDispatchDriver driver(font);
  driver.SetProperty(0, VT_BSTR, face);
  SetProperty(DISPID_FONT, VT_DISPATCH, font);
}
CString CNewsBody::GetFontName() {
  LPDISPATCH font = nullptr;
  GetProperty(DISPID_FONT, VT_DISPATCH, &font);
  if (!font) return CString();
  COleDispatchDriver driver(font);
  BSTR name = nullptr;
  driver.GetProperty(0, VT_BSTR, &name);
  CString out(name ? name : "");
  SysFreeString(name);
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
  // Made without WS_VISIBLE and with an empty rectangle: the control works behind the window and
  // is not seen in it.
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
RTNewsItem* CConnectionManager::GetMatchingNewsItemData(const CSearchTopicLayout* topic) {
  intptr_t r = 0;
  InvokeHelper(9, DISPATCH_METHOD, VT_INT_PTR, &r, params(VTS_INT_PTR), TopicData(topic));
  return reinterpret_cast<RTNewsItem*>(r);
}

// ----- The document ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CRealTimeNewsDoc, COleDocument)

BEGIN_MESSAGE_MAP(CRealTimeNewsDoc, COleDocument)
  ON_COMMAND(CRealTimeNewsDoc::kCmdInsertKeyword, OnInsertKeyword)
  ON_COMMAND(CRealTimeNewsDoc::kCmdInsertSymbol, OnInsertSymbol)
  ON_COMMAND(CRealTimeNewsDoc::kCmdInsertSymbolList, OnInsertSymbolList)
  ON_COMMAND(CRealTimeNewsDoc::kCmdDelete, OnDelete)
  ON_UPDATE_COMMAND_UI(CRealTimeNewsDoc::kCmdDelete, OnUpdateItemSelected)
  ON_UPDATE_COMMAND_UI(CRealTimeNewsDoc::kCmdEditItem, OnUpdateItemSelected)
  ON_COMMAND(CRealTimeNewsDoc::kCmdCopy, OnCopy)
  ON_UPDATE_COMMAND_UI(CRealTimeNewsDoc::kCmdCopy, OnUpdateCopy)
  ON_COMMAND(CRealTimeNewsDoc::kCmdServerPath, OnServerPath)
  ON_COMMAND(CRealTimeNewsDoc::kCmdAlertActions, OnAlertActions)
  ON_UPDATE_COMMAND_UI(CRealTimeNewsDoc::kCmdAlertActions, OnUpdateItemSelected)
  ON_COMMAND(CRealTimeNewsDoc::kCmdAlertManager, OnAlertManager)
  ON_UPDATE_COMMAND_UI(CRealTimeNewsDoc::kCmdPrint, OnUpdatePrint)
  ON_UPDATE_COMMAND_UI(CRealTimeNewsDoc::kCmdPrintPreview, OnUpdatePrint)
END_MESSAGE_MAP()

CRealTimeNewsDoc::CRealTimeNewsDoc() {
  // Compound storage has to be chosen before the first load or save, since COleDocument picks its
  // way of opening the file by it.
  EnableCompoundFile(TRUE);
  LoadRTServer(1, 0);
}

CRealTimeNewsDoc::~CRealTimeNewsDoc() {
  CloseSecurity();
  if (s_workspaces) s_workspaces->RemoveDocumentWindow(this);
}

void CRealTimeNewsDoc::SetViews(CNewsItems* items, CNewsHeadlinesCtrl* headlines, CNewsBody* body,
                                CConnectionManager* manager) {
  // The kept rows point to topics of the previous items control, so they go before the controls
  // are swapped. A null pointer means that part of the window is absent, and the handlers test for
  // it.
  m_topicRows.clear();
  m_items = items;
  m_headlines = headlines;
  m_body = body;
  m_manager = manager;
}

BOOL CRealTimeNewsDoc::OnNewDocument() {
  if (!COleDocument::OnNewDocument()) return FALSE;
  // The dialog fills the items control through GetNewsItems. Cancelling it returns FALSE, so the
  // document joins the workspaces after an OK and not before.
  CNewNewsDlg dlg(this, AfxGetMainWnd());
  if (dlg.DoModal() != IDOK) return FALSE;
  if (s_workspaces) s_workspaces->AddDocumentWindow(this);
  return TRUE;
}

BOOL CRealTimeNewsDoc::OnOpenDocument(LPCTSTR path) {
  if (!COleDocument::OnOpenDocument(path)) {
    // A file that fails to open still ends in a window: the user is told the path, if there is
    // one, then gets the dialog for a new window and a document with a cleared title.
    if (path && *path) {
      CString format, text;
      format.LoadString(kIdsUnableToOpen);
      text.Format(format, path);
      AfxMessageBox(text, MB_ICONINFORMATION);
    }
    OnNewDocument();
    SetTitle("");
  }
  SaveLastFile();
  return TRUE;
}

BOOL CRealTimeNewsDoc::SaveModified() {
  BOOL result = TRUE;
  realtime::CWorkSpace* space = s_workspaces ? s_workspaces->GetCurrentWorkSpace() : nullptr;
  // The question is about closing the window, not about saving, so it is skipped when there is no
  // workspace, when the workspace is itself closing or when the setting is off. No is the one
  // answer that returns FALSE; the last file is recorded either way.
  if (space && !space->closing() && appSettingsArchive.promptRemoveWindow) {
    const char* text = space->members().size() == 1 ? CWatchDoc::kLastWindowText : CWatchDoc::kLeaveWorkspaceText;
    result = AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDNO ? FALSE : TRUE;
  }
  SaveLastFile();
  return result;
}

void CRealTimeNewsDoc::SaveLastFile() {
  CRegistry("Software\\Brevant", HKEY_CURRENT_USER).SetString("RealTime", "Last File", GetPathName());
}

BOOL CRealTimeNewsDoc::IsModified() {
  if (CDocument::IsModified()) return TRUE;
  // The items control keeps its own change state, so the document's flag alone would miss edits
  // made inside it.
  return m_items && m_items->m_hWnd ? m_items->IsModified() : FALSE;
}

// Both directions must walk the same order: empty item list, magic, version, three splitter sizes,
// the items control's own data, column count, widths, empty item list. Nothing in the stream marks
// a skipped items part, so the control has to be in place for loading as it was for saving.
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
    // A nonzero count would be followed by objects this code cannot read, so the load stops here
    // instead of taking their bytes for its own fields.
    if (count != 0) AfxThrowArchiveException(CArchiveException::badSchema, nullptr);
  };
  itemList();
  if (ar.IsStoring()) {
    // Without a layout the default sizes are written, so the three fields are in the file whatever
    // the window's state.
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
    // Version 0 and versions above kFileVersion are refused; older ones are accepted and kept in
    // m_version. Both checks come before the splitter is touched, so a foreign file changes no
    // sizes.
    if (version == 0 || version > kFileVersion) AfxThrowArchiveException(CArchiveException::badSchema, nullptr);
    m_version = version;
    int32_t top = 0, left = 0, right = 0;
    ar >> top >> left >> right;
    if (m_layout) m_layout->SetSplitterSizes(top, left, right);
    if (m_items && m_items->m_hWnd) m_items->Serialize(ar);
    int32_t columns = 0;
    ar >> columns;
    // The limit keeps a damaged count from driving the loop: 64 columns pass, while 65 or -1
    // throws.
    if (columns < 0 || columns > 64) AfxThrowArchiveException(CArchiveException::badIndex, nullptr);
    for (int32_t c = 0; c < columns; ++c) {
      int32_t width = 0;
      // Read even when there is no headline list to take the width, or the closing item list would
      // be read from the wrong place.
      ar >> width;
      if (m_headlines && m_headlines->m_hWnd) m_headlines->SetColumnWidth(c, width);
    }
  }
  itemList();
}

// One to 39 capital letters pass, so ABC does, while abc, AB.C and a word of 40 letters do not.
// This cheap test spares the server a request for ordinary text.
bool CRealTimeNewsDoc::LooksLikeSymbol(const char* text) {
  if (!text) return false;
  const size_t n = std::strlen(text);
  if (n == 0 || n > 39) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return false;
  return true;
}

// A text that passes LooksLikeSymbol is requested from the server, and the state of that request
// is the answer. The document has one security, so the check closes any symbol being followed;
// with keepOpen the new one stays and its updates reach OnSecChanged.
BOOL CRealTimeNewsDoc::IsStockSymbol(const char* text, BOOL keepOpen) {
  if (!LooksLikeSymbol(text)) return FALSE;
  CloseSecurity();
  // OnSecChanged and BuildSymbolTitle read fields 2, 10, 11 and 58 by number, so those have to
  // stay in this list.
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

// Finds the rows of the items control that match a conversation and keeps them, so that a stream
// of articles does not search the control each time. A kept list is checked against the control
// before use and is erased and built anew if anything differs. Null means there is no usable list
// and the caller must ask the control itself.
const std::vector<CRealTimeNewsDoc::TopicRow>* CRealTimeNewsDoc::TopicRowsOf(const RTNewsItem& item) {
  if (!m_items) return nullptr;
  const auto known = m_topicRows.find(&item);
  if (known != m_topicRows.end()) {
    const TopicRows& kept = known->second;
    // The map's key is an address, which a later conversation could reuse, so the search text and
    // the kind are compared too.
    bool still = kept.byKeyword == item.IsByKeyword() && kept.search == item.GetSearchString();
    for (size_t i = 0; still && i < kept.rows.size(); ++i) {
      const TopicRow& r = kept.rows[i];
      // The pointers are compared first, and the order matters: r.topic may be gone, and it is
      // read just when the control still holds it in that row.
      still = m_items->GetItemData(r.row) == r.topic && r.topic->m_bByKeyword == r.byKeyword &&
              r.topic->m_strSearchText == r.text;
    }
    if (still) return &kept.rows;
    m_topicRows.erase(known);
  }
  TopicRows found{item.GetSearchString(), item.IsByKeyword(), {}};
  for (LONG row = m_items->FindNewsItemIndex(item.GetSearchString(), item.IsByKeyword(), -1); row >= 0;
       row = m_items->FindNewsItemIndex(item.GetSearchString(), item.IsByKeyword(), row)) {
    CSearchTopicLayout* topic = m_items->GetItemData(row);
    if (!topic) return nullptr;
    found.rows.push_back({row, topic, topic->m_strSearchText, topic->m_bByKeyword});
  }
  // None, as while the items control is away: asked again next time.
  if (found.rows.empty()) return nullptr;
  // The result points into m_topicRows, so it holds until this entry is erased or the map is
  // cleared.
  return &(m_topicRows[&item] = std::move(found)).rows;
}

void CRealTimeNewsDoc::OnNewArticleAdded(RTNewsItem* item, RTNewsHeadline* headline) {
  if (!item) return;
  if (item == m_current && m_headlines) m_headlines->AddNewHeadline(headline);
  // The list has its headline by now; what follows is for alerts, and a headline for history
  // raises none.
  if (!m_items || !headline || headline->IsHeadlineForHistory()) return;
  // The items as the control last listed them, or, without such a list
  // and once an alert has fired (which may change the items), as the
  // control answers now.
  const std::vector<TopicRow>* kept = TopicRowsOf(*item);
  size_t next = 0;
  // Gives the next row by one of two routes: the kept list, where next counts the rows handed out
  // and the argument is ignored, or the control, which searches after that row. The walk can
  // change routes midway because the loop passes its current row.
  auto rowAfter = [&](LONG row) -> LONG {
    if (kept) return next < kept->size() ? (*kept)[next++].row : -1;
    return m_items->FindNewsItemIndex(item->GetSearchString(), item->IsByKeyword(), row);
  };
  for (LONG row = rowAfter(-1); row >= 0; row = rowAfter(row)) {
    // rowAfter has already moved next on, so this row's topic is at next - 1.
    CSearchTopicLayout* topic = kept ? (*kept)[next - 1].topic : m_items->GetItemData(row);
    // A topic whose own count has reached the conversation's has already taken in this article.
    // With 7 in the topic and 8 in the conversation the alerts go on; with 8 and 8 the topic is
    // skipped.
    if (!topic || topic->m_nHeadlineCount >= static_cast<UINT>(item->GetHeadlineCount())) continue;
    if (topic->GetAlertActionCount() == 0) continue;
    const CString actionText = RTServer::GetProperty(kPropNewsSourcesShown, 0) ? "Unknown" : "";
    // A fired action may leave the topic: walk a copy of the list.
    std::vector<DWORD> actions;
    for (int a = 0; a < topic->GetAlertActionCount(); ++a) actions.push_back(topic->GetAlertAction(a));
    // Dropped before firing, not after: a handler that clears m_topicRows would leave kept
    // pointing at freed rows.
    kept = nullptr;
    for (DWORD id : actions) FireNewsAlert(topic, headline->GetHeadline(), actionText, id);
  }
}

void CRealTimeNewsDoc::FireNewsAlert(CSearchTopicLayout* topic, const char* headline, const char* actionText,
                                     uint32_t actionId) {
  if (!topic) return;
  char date[64] = {}, clock[64] = {};
  const time_t now = static_cast<time_t>(platform::wallClockSeconds());
  std::tm parts{};
  // The alert carries the local date and time of its firing, not those of the article, as text in
  // the form of the current C locale.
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
  // A true result from Fire takes the action off this topic, so it does not fire there again. An
  // id without a configuration is passed over and stays on the topic.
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
  // Emptied before the headlines are sent again, or those still listed could appear twice.
  if (m_headlines) m_headlines->ResetControl();
  if (m_manager) m_manager->EnumerateAllHeadlines(item);
}
void CRealTimeNewsDoc::OnDatabaseClosedForEOD() {
  // Each call here has its EODProcessingFinished in OnDatabaseOpened, so a control added to one of
  // the two functions belongs in the other as well.
  if (m_headlines) m_headlines->EODProcessingStarted();
  if (m_items) m_items->EODProcessingStarted();
  if (m_body) m_body->EODProcessingStarted();
}
void CRealTimeNewsDoc::OnDatabaseOpened() {
  if (m_headlines) m_headlines->EODProcessingFinished();
  if (m_items) m_items->EODProcessingFinished();
  if (m_body) m_body->EODProcessingFinished();
}
void CRealTimeNewsDoc::OnArticleRemoved(RTNewsItem* item, RTNewsHeadline* headline) {
  // The list shows the current conversation's headlines only.
  if (headline && item == m_current && m_headlines)
    m_headlines->RemoveHeadline(static_cast<LONG>(headline->GetArticleID()));
}
void CRealTimeNewsDoc::OnAllNewHeadlinesAdded(RTNewsItem* item) {
  if (m_headlines) {
    // Sorted while redraw is still off, so the list is painted in its final order. This ends what
    // OnStartingToAddNewHeadlines began, and the two must stay paired or the list is left without
    // redraw.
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
  // A new topic may match a conversation whose rows are kept. The check in TopicRowsOf looks at
  // the known rows and would not notice an addition, so the lists have to go here.
  m_topicRows.clear();
  if (m_manager)
    m_manager->AddConversation(text, articles, begin, end, caseSensitive, wholeWords, byKeyword, source,
                               signalUnknown);
  SetModifiedFlag();
}

void CRealTimeNewsDoc::OnRemoveSearchTopic(CSearchTopicLayout* topic) {
  // Cleared ahead of the early returns, because the topic is leaving even when it has no
  // conversation.
  m_topicRows.clear();
  if (!m_manager) return;
  RTNewsItem* conversation = m_manager->GetMatchingNewsItemData(topic);
  if (!conversation) return;
  if (conversation == m_current) {
    // The list must not show headlines of a conversation that may end now.
    if (m_headlines) m_headlines->ResetControl();
    // Unset before RemoveConversation, which may end the conversation and leave this pointer
    // dangling.
    m_current = nullptr;
  }
  m_manager->RemoveConversation(conversation);
  SetModifiedFlag();
}

// Works out which words the body marks for a conversation, and how. A symbol search is split at
// its blanks; a keyword search has its terms taken from the expression by ExtractSearchTerms and
// keeps the item's own case and whole-word settings.
CRealTimeNewsDoc::Highlight CRealTimeNewsDoc::HighlightFor(const RTNewsItem& item) {
  Highlight h;
  if (!item.IsByKeyword()) {
    // Symbols: whole words, upper case, case sensitive.
    h.wholeWords = TRUE;
    CString text = item.GetSearchString();
    int start = 0;
    // For `abc  xyz`, 8 characters long, the pieces are ABC, an empty one from the double blank,
    // which is dropped, and XYZ. The last piece has no blank after it, so it ends at the text's
    // length; start then becomes 9 and the loop ends.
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

void CRealTimeNewsDoc::OnNewsItemSelChange(CSearchTopicLayout* topic) {
  if (m_headlines) m_headlines->ResetControl();
  if (m_body) m_body->SetBodyText("");
  // With no story pending, a body still on its way fails the test in ArticleBodyCallback and
  // cannot fill the cleared view.
  m_pendingStory = 0;
  if (!topic) {
    m_current = nullptr;
    return;
  }
  // Set before the headlines are enumerated, because OnNewArticleAdded puts a headline into the
  // list just when its conversation is m_current.
  m_current = m_manager ? m_manager->GetMatchingNewsItemData(topic) : nullptr;
  if (!m_current) return;
  if (m_body) {
    // The words of the former conversation go first, since SetKeyword below runs once per term and
    // would otherwise mix the two sets.
    m_body->ResetKeywordList();
    const Highlight h = HighlightFor(*m_current);
    m_body->SetFindWholeWordsOnly(h.wholeWords);
    for (const auto& [term, caseSensitive] : h.terms) m_body->SetKeyword(term, caseSensitive);
  }
  if (m_manager) m_manager->EnumerateAllHeadlines(m_current);
  if (m_headlines) m_headlines->SortNow(-1);
}

// ----- The body's commands ------------------------------------------------------------

void CRealTimeNewsDoc::OnBodyRightClick(short command, const char* text) {
  if (!text || !*text) return;
  CWnd* main = AfxGetMainWnd();
  switch (command) {
    case kCmdAddTopic: {
      CAddNewsItemDlg ask(main);
      if (ask.DoModal() != IDOK) return;
      const BOOL byKeyword = ask.m_nChoice == 0;
      CString search = text;
      BOOL caseSensitive = FALSE;
      if (byKeyword) {
        // A keyword is searched in quotes, so the text rate cut becomes "rate cut", while the
        // plain text is kept as the display name. A symbol goes in unquoted and without the
        // question about case.
        search.Format("\"%s\"", text);
        caseSensitive = AfxMessageBox("Do you want this keyword to be added as case sensitive?",
                                      MB_YESNO | MB_ICONQUESTION) == IDYES;
      }
      const ServiceLimit limit = byKeyword ? SERVICE_KEYWORD_NEWS : SERVICE_SYMBOL_NEWS;
      // Nonzero is the go-ahead here: a unit of the chosen service is left. At zero the user gets
      // the message, worded by whether the plan has a limit at all. The new item is added without
      // becoming the current one.
      if (g_appDataServiceRights.GetCurrentUsage(limit) != 0) {
        if (m_items && m_items->m_hWnd)
          m_items->AddNewsItem(search, text, 10, 1, 0, caseSensitive, TRUE, byKeyword, nullptr, 0, 0, TRUE, TRUE,
                               FALSE);
        return;
      }
      const CString message =
          NewsEntitlementMessage(byKeyword ? "Keyword" : "Symbol", g_appDataServiceRights.GetEntitlementLimit(limit) != 0);
      ::MessageBox(main ? main->m_hWnd : nullptr, message, AfxGetAppName(), MB_OK | MB_ICONINFORMATION);
      return;
    }
    case kCmdAtAGlance:
      if (IsStockSymbol(text, FALSE)) DisplaySymbolAtAGlanceDlg(main ? main->m_hWnd : nullptr, text);
      return;
    case kCmdHomePage:
      if (IsStockSymbol(text, FALSE)) CInetResearch(text, nullptr).GotoHomePage(TRUE, main);
      return;
    case kCmdSearchInternet: {
      CAddNewsItemDlg ask(main);
      ask.m_strQuestion = "Is this information a stock symbol or other information?";
      ask.m_strFirstLabel = "Informational";
      // The dialog is reused with its first choice relabelled, so choice 0 means other information
      // here. The server's answer just presets the choice; what the user picks decides whether the
      // text is searched as a symbol or as extra search text.
      ask.m_nChoice = IsStockSymbol(text, FALSE) ? 1 : 0;
      if (ask.DoModal() != IDOK) return;
      CInetResearch research;
      if (ask.m_nChoice == 1)
        research.UpdateSymbolName(text);
      else
        research.UpdateExtraSearchText(text);
      research.DoInetSearch(main);
      return;
    }
    default:
      return;
  }
}

void CRealTimeNewsDoc::OnDisplaySymbolInfo(const char* text) {
  CWnd* main = AfxGetMainWnd();
  // Unlike the body's command for the same dialog, this makes no symbol test, so it does not close
  // the symbol being followed.
  DisplaySymbolAtAGlanceDlg(main ? main->m_hWnd : nullptr, text);
}

// ----- The selection and the alert actions ---------------------------------------------

CSearchTopicLayout* CRealTimeNewsDoc::GetSelectedTopic() {
  if (!m_items || !m_items->m_hWnd) return nullptr;
  const LONG row = m_items->GetCurrentSel();
  // Row -1 is the control's sign for no selection and must not be passed on as a row.
  return row == -1 ? nullptr : m_items->GetItemData(row);
}

RTNewsHeadline* CRealTimeNewsDoc::GetSelectedHeadline() {
  if (!m_headlines || !m_headlines->m_hWnd) return nullptr;
  const LONG row = m_headlines->GetCurrentSel();
  return row == -1 ? nullptr : m_headlines->GetItemData(row);
}

namespace {
// These are plain functions because the alert manager takes function pointers with an untyped
// context. The topic or the document comes back through that pointer, so what is handed over must
// be the type each function casts to.
int isTopicAction(uint32_t id, void* topic) {
  return topic && static_cast<CSearchTopicLayout*>(topic)->IsAlertActionOn(id) ? TRUE : FALSE;
}
void setTopicAction(uint32_t id, int on, void* topic) {
  auto* t = static_cast<CSearchTopicLayout*>(topic);
  if (!t) return;
  if (on)
    t->AddAlertAction(id);
  else
    t->RemoveAlertAction(id);
}
// FALSE gives the opened manager no link back to the topic's actions; with links on both sides the
// modal dialogs could be opened inside each other without end.
void openAlertManager(void* document) { static_cast<CRealTimeNewsDoc*>(document)->ShowAlertManager(FALSE); }
void editTopicAlerts(void* document) { static_cast<CRealTimeNewsDoc*>(document)->EditTopicAlertActions(FALSE); }
}  // namespace

void CRealTimeNewsDoc::EditTopicAlertActions(BOOL withManagerLink) {
  CSearchTopicLayout* topic = GetSelectedTopic();
  if (!topic) return;
  // The two callbacks read and change the topic itself, so there is no result to copy back. The
  // link and its context go together: both are set or both are null.
  g_alertManager.EditAlertActions(&isTopicAction, &setTopicAction, topic, topic->m_strDisplayName,
                                  withManagerLink ? &openAlertManager : nullptr, withManagerLink ? this : nullptr);
}

void CRealTimeNewsDoc::ShowAlertManager(BOOL withTopicLink) {
  CAlertManagerDlg dialog(nullptr, withTopicLink ? &editTopicAlerts : nullptr, withTopicLink ? this : nullptr);
  dialog.DoModal();
}

// ----- Commands --------------------------------------------------------------------------

void CRealTimeNewsDoc::OnInsertKeyword() {
  // A wrapper can exist while its control has no window, so the handle is tested along with the
  // pointer before a command is sent.
  if (m_items && m_items->m_hWnd) m_items->CreateKeywordSearch();
}
void CRealTimeNewsDoc::OnInsertSymbol() {
  if (m_items && m_items->m_hWnd) m_items->CreateSymbolSearch();
}
void CRealTimeNewsDoc::OnInsertSymbolList() {
  if (m_items && m_items->m_hWnd) m_items->CreateSymbolListSearch();
}
void CRealTimeNewsDoc::OnDelete() {
  if (m_items && m_items->m_hWnd) m_items->RemoveCurrentSelection();
}
void CRealTimeNewsDoc::OnUpdateItemSelected(CCmdUI* ui) {
  ui->Enable(m_items && m_items->m_hWnd && m_items->GetCurrentSel() != -1);
}
void CRealTimeNewsDoc::OnCopy() {
  if (m_body && m_body->m_hWnd) m_body->CopySelection();
}
// Follows the headline selection, not the text marked in the body.
void CRealTimeNewsDoc::OnUpdateCopy(CCmdUI* ui) { ui->Enable(GetSelectedHeadline() != nullptr); }
void CRealTimeNewsDoc::OnServerPath() {
  if (m_manager && m_manager->m_hWnd) m_manager->PromptForServerPath();
}
void CRealTimeNewsDoc::OnAlertActions() { EditTopicAlertActions(TRUE); }
// The link to the topic's actions is offered just when a topic is selected, since
// EditTopicAlertActions would have nothing to edit.
void CRealTimeNewsDoc::OnAlertManager() { ShowAlertManager(GetSelectedTopic() != nullptr); }
void CRealTimeNewsDoc::OnUpdatePrint(CCmdUI* ui) {
  ui->Enable(GetSelectedHeadline() != nullptr && GetSelectedTopic() != nullptr);
}

// ----- The followed symbol ---------------------------------------------------------------

void CRealTimeNewsDoc::BuildSymbolTitle() {
  int32_t status = 0;
  const char* description = GetSecString(2, &status);
  // Emptied before the first return, so a symbol without a description does not keep the title of
  // the one before.
  m_symbolTitle.Empty();
  if (status < 0 || !description || !*description) return;
  const uint8_t flags = GetSecBitFlags(&status);
  // Bit 0x20 is the one OnSecChanged answers with the delayed quotes notice. With the bit, an
  // exchange name and a description the title reads `(d) [NAME] Description`; without the exchange
  // part the description follows (d) directly.
  if (status >= 0 && (flags & 0x20)) m_symbolTitle += "(d)";
  const int exchange = GetSecExchange(&status);
  if (status >= 0 && (exchange == 122 || exchange == 123 || exchange == 128 || exchange == 129)) {
    char name[40] = "";
    RTSecurity::GetExchangeString(exchange, 2, name, sizeof name, "Unknown");
    if (name[0]) {
      m_symbolTitle += " [";
      m_symbolTitle += name;
      m_symbolTitle += "] ";
    }
  }
  m_symbolTitle += description;
  // The body turns these into tick marks.
  if (GetDirection() == 1) m_symbolTitle += '\x01';
  if (GetDirection() == 2) m_symbolTitle += '\x02';
}

void CRealTimeNewsDoc::OnSecChanged() {
  // The update can come from outside the program's own message handling, so its module state is
  // set before any window work.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  int32_t status = 0;
  const uint8_t flags = GetSecBitFlags(&status);
  if (status >= 0 && (flags & 0x20)) secdb::showDelayedQuotesNotice();
  BuildSymbolTitle();
  // A field the server cannot give counts as 0, so one missing value does not hold back the
  // others.
  auto value = [this](int field) {
    int32_t st = 0;
    const float v = GetSecFloat(field, &st);
    return st < 0 ? 0.0 : static_cast<double>(v);
  };
  int32_t st = 0;
  double last = GetSecLastTrade(&st);
  // Each call writes st anew, so it has to be tested before the next one.
  if (st < 0) last = 0;
  double previous = GetSecPrevClose(&st);
  if (st < 0) previous = 0;
  const double high = value(10), low = value(11);
  const double change = last - previous;
  // The absolute value gives the percentage the sign of the change: from -2 to -1 the change is 1
  // and the result 50, not -50. A previous close of zero, or a missing one, gives 0 instead of a
  // division by zero.
  const double percent = previous == 0 ? 0 : change / std::fabs(previous) * 100.0;
  const int32_t given = GetSecInt(58, &st);
  const int displayGiven = st < 0 ? 0 : given;
  const RTSecurityType type = GetSecAssetType(&st);
  const int securityType = st < 0 ? 0 : static_cast<int>(type);
  const auto& options = CDoubleToFractRep::s_default;
  CDoubleToFractRep rep;
  // Display type, fraction format and rounding are worked out from the same three inputs: field 58
  // of the quote, the default options and the security type. rep needs its format and rounding
  // before price is used.
  const E_DISPTYPE display = CDoubleToFractRep::displayType(displayGiven, options, securityType);
  const E_FRACTFORMAT format = CDoubleToFractRep::fractionFormat(displayGiven, options, securityType);
  const E_ROUNDING rounding = CDoubleToFractRep::rounding(displayGiven, options, securityType);
  rep.SetFractFormat(format);
  rep.SetRounding(rounding);
  // Turns one number into text: rep first takes the value, truncated or rounded, and then formats
  // it. rep is shared, so each call overwrites the last, and the text is copied out before
  // returning. The sign form serves the change; last, high and low get a dollar sign.
  auto price = [&](double v, bool sign) {
    if (rounding != 0)
      rep.FindNumeralRepTrunc(v, display);
    else
      rep.FindNumeralRepRound(v, display);
    char buffer[80] = "";
    rep.Format(sign ? (format != 0 ? "%#S" : "%#L") : (format != 0 ? "$%S" : "$%L"), buffer, sizeof buffer);
    return CString(buffer);
  };
  CString percentText;
  percentText.Format("%04.2f%%", percent);
  if (m_body && m_body->m_hWnd)
    m_body->UpdateCurrentSymbolData(price(last, false), m_symbolTitle, price(change, true), percentText,
                                    price(high, false), price(low, false));
}

void CRealTimeNewsDoc::OnSecClosed() {
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  RTSecurity::OnSecClosed();
  // The nulls take the closed symbol's figures off the body, after the base class has dealt with
  // the close.
  if (m_body && m_body->m_hWnd) m_body->UpdateCurrentSymbolData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ----- Stories -----------------------------------------------------------------------------

void CRealTimeNewsDoc::OnHeadlineSelChange(RTNewsHeadline* headline, BOOL selected) {
  if (!selected) {
    // The pointer is turned into a handle and back, so the cancel is called just on a headline
    // that the lookup still finds.
    if (RTNewsHeadline* pending = RTNewsHeadlineFromHandle(RTNewsHeadlineHandle(headline))) pending->CancelBodyRetrieval();
    m_pendingStory = 0;
    if (m_body) m_body->SetBodyText("");
    return;
  }
  if (!headline) return;
  // Stored before the request, because ArticleBodyCallback compares the arriving story against it
  // and drops one that differs.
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
  // No callback is passed this time: the story has arrived, and asking for another notice would
  // lead back here.
  if (self->m_body) self->m_body->SetBodyText(headline->GetArticleBody(nullptr, 0, SERVICE_NONE));
  if (self->m_headlines) self->m_headlines->RefreshCurrentSel();
  return 0;
}

// Cuts the document's ties to stories, topics and quotes before the window goes. The pending
// retrieval is cancelled first, since its callback holds this document's address.
void CRealTimeNewsDoc::PrepareForClose() {
  if (RTNewsHeadline* pending = RTNewsHeadlineFromHandle(m_pendingStory)) pending->CancelBodyRetrieval();
  m_pendingStory = 0;
  if (m_headlines && m_headlines->m_hWnd) m_headlines->ResetControl();
  if (m_items && m_items->m_hWnd) m_items->ResetContent();
  // Cleared after the items control is emptied, so that nothing kept during the emptying outlives
  // the topics it points to.
  m_topicRows.clear();
  m_current = nullptr;
  CloseSecurity();
}

// ----- The event host ----------------------------------------------------------------------

namespace {
// Events carry objects as integers of pointer size. These casts check nothing, so each handler
// must use the one that matches what its event sends.
RTNewsItem* item(intptr_t v) { return reinterpret_cast<RTNewsItem*>(v); }
RTNewsHeadline* headlineOf(intptr_t v) { return reinterpret_cast<RTNewsHeadline*>(v); }
}  // namespace

// As in the handlers below, a missing document is no error: the event is still reported as
// handled.
BOOL CNewsEvents::OnTotals(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnUpdateArticleTotals(item(i));
  return TRUE;
}
BOOL CNewsEvents::OnAdded(intptr_t i, intptr_t h) {
  if (m_pNewsDoc) m_pNewsDoc->OnNewArticleAdded(item(i), headlineOf(h));
  return TRUE;
}
BOOL CNewsEvents::OnAllRemoved() {
  if (m_pNewsDoc) m_pNewsDoc->OnAllArticlesRemoved();
  return TRUE;
}
BOOL CNewsEvents::OnDisabled(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnConversationDisabled(item(i));
  return TRUE;
}
BOOL CNewsEvents::OnEnabled(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnConversationEnabled(item(i));
  return TRUE;
}
BOOL CNewsEvents::OnEodStart() {
  if (m_pNewsDoc) m_pNewsDoc->OnDatabaseClosedForEOD();
  return TRUE;
}
BOOL CNewsEvents::OnEodEnd() {
  if (m_pNewsDoc) m_pNewsDoc->OnDatabaseOpened();
  return TRUE;
}
BOOL CNewsEvents::OnRemoved(intptr_t i, intptr_t h) {
  if (m_pNewsDoc) m_pNewsDoc->OnArticleRemoved(item(i), headlineOf(h));
  return TRUE;
}
BOOL CNewsEvents::OnAllAdded(intptr_t i) {
  if (m_pNewsDoc) m_pNewsDoc->OnAllNewHeadlinesAdded(item(i));
  return TRUE;
}
BOOL CNewsEvents::OnStarting() {
  if (m_pNewsDoc) m_pNewsDoc->OnStartingToAddNewHeadlines();
  return TRUE;
}
BOOL CNewsEvents::OnDisconnected() {
  if (m_pNewsDoc) m_pNewsDoc->OnDisconnectedFromServer();
  return TRUE;
}
BOOL CNewsEvents::OnConnected() {
  if (m_pNewsDoc) m_pNewsDoc->OnConnectedToServer();
  return TRUE;
}
BOOL CNewsEvents::OnNewSearch(LPCTSTR text, LONG articles, LONG begin, LONG end, BOOL caseSensitive,
                                   BOOL wholeWords, BOOL byKeyword, short source, BOOL signalUnknown) {
  if (m_pNewsDoc)
    m_pNewsDoc->OnNewSearchTopic(text, articles, begin, end, caseSensitive, wholeWords, byKeyword, source,
                                 signalUnknown);
  return TRUE;
}
BOOL CNewsEvents::OnRemoveSearch(intptr_t topic) {
  if (m_pNewsDoc) m_pNewsDoc->OnRemoveSearchTopic(TopicOfData(topic));
  return TRUE;
}
BOOL CNewsEvents::OnItemSelChange(intptr_t topic) {
  if (m_pNewsDoc) m_pNewsDoc->OnNewsItemSelChange(TopicOfData(topic));
  return TRUE;
}
BOOL CNewsEvents::OnItemAlerts(LONG) {
  // The event's argument goes unused; the topic comes from the items control's current selection.
  if (m_pNewsDoc) m_pNewsDoc->EditTopicAlertActions(TRUE);
  return TRUE;
}
BOOL CNewsEvents::OnIsTextSymbol(LPCTSTR text, BOOL* result) {
  // Without a document the answer is FALSE, not left unset. With keepOpen FALSE the tested symbol
  // is closed again at once.
  if (result) *result = m_pNewsDoc ? m_pNewsDoc->IsStockSymbol(text, FALSE) : FALSE;
  return TRUE;
}
BOOL CNewsEvents::OnHeadlineSel(intptr_t headline, BOOL selected) {
  if (m_pNewsDoc) m_pNewsDoc->OnHeadlineSelChange(headlineOf(headline), selected);
  return TRUE;
}
BOOL CNewsEvents::OnBodyCommand(short command, LPCTSTR text) {
  if (m_pNewsDoc) m_pNewsDoc->OnBodyRightClick(command, text);
  return TRUE;
}
BOOL CNewsEvents::OnSymbolInfo(LPCTSTR text, BOOL* handled) {
  // Answered before the dialog opens, and answered TRUE even when no document is there to show it.
  if (handled) *handled = TRUE;
  if (m_pNewsDoc) m_pNewsDoc->OnDisplaySymbolInfo(text);
  return TRUE;
}
BOOL CNewsEvents::OnStartCollection(LPCTSTR text, BOOL* result) {
  // The same test as in OnIsTextSymbol, but with keepOpen TRUE: a symbol that passes stays
  // requested, and OnSecChanged feeds its figures to the body until it is closed.
  if (result) *result = m_pNewsDoc ? m_pNewsDoc->IsStockSymbol(text, TRUE) : FALSE;
  return TRUE;
}
BOOL CNewsEvents::OnStopCollection() {
  if (m_pNewsDoc) m_pNewsDoc->OnStopCollection();
  return TRUE;
}

