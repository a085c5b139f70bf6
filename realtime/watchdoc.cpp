/*
 * Holds the pages of a quote list: it builds, orders, shows and deletes them, hands server events
 * on to them, and reads and writes the file. The pages stand in m_pages in tab order, and their
 * 1-based m_tabIndex has to match that order, while the stored current index counts from 0. Adding
 * a page to an open list checks the service limit, builds the page with its columns, inserts it
 * and makes it current. Changed rows of the current page go to the views at once; those of other
 * pages are queued.
 */
#include "realtime/watchdoc.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/mfcwin/afxwin.h"
#include "realtime/watchdialogs.h"
#include "realtime/workspace.h"
#include "rt/dataservicerights.h"
#include "shell/program_settings.h"

IMPLEMENT_DYNCREATE(CWatchDoc, CDocument)

using realtime::CWorkSpace;

namespace {

// These words are set into the limit messages of ReportPageLimit.
const char* kindName(ServiceLimit limit) {
  switch (limit) {
    case SERVICE_OPTION_PAGES: return "Option";
    case SERVICE_RANKED_PAGES: return "Rank";
    case SERVICE_CUSTOM_PAGES: return "Custom";
    case SERVICE_DOW30_PAGES: return "Dow 30";
    default: return "Generic Quote";
  }
}

// The rank kind the server knows for each ranked page type, in the order
// % gainers, % losers, $ gainers, $ losers, most trades, most volume.
int rankKindOf(int32_t type) {
  static const int kinds[6] = {2, 3, 0, 1, 7, 4};
  // The modulo folds later ranked types onto the same six kinds: the type 7 above kFirstRanked has
  // index 7 % 6 = 1 and gives 3. A type below kFirstRanked could give a negative index, so callers
  // must pass ranked types only, as RequestRankedList does.
  return kinds[(type - CWatchPage::kFirstRanked) % 6];
}

std::string trimmedUpper(std::string s) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The type number alone decides: 31 still gives '|', 32 to 37 give 'z', and 38 and above give 'h'.
char exchangeOf(int32_t type) {
  if (type <= 31) return '|';
  if (type <= 37) return 'z';
  return 'h';
}

}  // namespace

CWatchDoc::CWatchDoc() {
  // The view marks a row it is told of with every repaint flag.
  m_queuedRowFlags = CWatchObj::kRepaintFormat | CWatchObj::kRepaintValues | CWatchObj::kRepaintReformat;
  // One template per entry of the page type table, in table order. They are kept apart from
  // m_pages, have no tab, and serve the page dialogs as patterns to copy from.
  for (int i = 0; i < CWatchPage::kPageTypeCount; ++i) {
    const WatchPageType& t = CWatchPage::PageTypes()[i];
    auto* page = new CWatchPage;
    page->m_name = t.name;
    page->m_description = t.description;
    page->m_pageType = t.type;
    page->m_defaultSelection = t.defaultSelection;
    page->m_tabIndex = -1;
    page->m_doc = this;
    m_templates.AddTail(page);
  }
  // Registered last, so that events find the templates in place.
  RTServer::addEventListener(*this);
}

CWatchDoc::~CWatchDoc() {
  // Events are cut off first, so that none reaches a document whose pages are being deleted.
  RTServer::removeEventListener(*this);
  if (s_workspaces) s_workspaces->RemoveDocumentWindow(this);
  DeleteContents();
  for (POSITION pos = m_templates.GetHeadPosition(); pos;) delete m_templates.GetNext(pos);
  m_templates.RemoveAll();
}

// The document works on its own copies, so a changed setting takes effect only through
// ApplyOptions.
void CWatchDoc::takeProgramSettings() {
  const app::ProgramSettings& s = appSettingsArchive;
  m_colours = {s.gainersText, s.losersText, s.gainersBack, s.losersBack, s.neutralBack, s.neutralText};
  m_rankingLength = s.rankingCount;
  m_rankingInterval = s.updateInterval;
}

// Counts from 0 by place in the list, unlike FindPageByTab: once the pages are numbered, index 0
// is the page with tab 1. An index past the end gives null.
CWatchPage* CWatchDoc::GetPage(int index) const {
  POSITION pos = m_pages.FindIndex(index);
  return pos ? static_cast<CWatchPage*>(m_pages.GetAt(pos)) : nullptr;
}

CWatchPage* CWatchDoc::FindPageByTab(int tabIndex) const {
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) {
    auto* page = static_cast<CWatchPage*>(m_pages.GetNext(pos));
    if (page->m_tabIndex == tabIndex) return page;
  }
  return nullptr;
}

bool CWatchDoc::HasPageOfType(int32_t type) const {
  for (POSITION pos = m_pages.GetHeadPosition(); pos;)
    if (static_cast<CWatchPage*>(m_pages.GetNext(pos))->m_pageType == type) return true;
  return false;
}

bool CWatchDoc::FindPageByName(const char* name) {
  // The names are synced with the view before the comparison, as they are before saving. Case is
  // ignored, so "dow 30" finds "Dow 30", and a null name is compared as an empty one.
  if (m_view) m_view->SyncPageNames();
  for (POSITION pos = m_pages.GetHeadPosition(); pos;)
    if (strcasecmp(static_cast<CWatchPage*>(m_pages.GetNext(pos))->m_name, name ? name : "") == 0) return true;
  return false;
}

// Does not touch m_pages: DeletePage takes the page out of the list beforehand, and DeleteContents
// empties the list afterwards. The columns are deleted separately before the page, as Serialize
// also does with pages it discards.
void CWatchDoc::deletePage(CWatchPage* page) {
  page->Clear();
  page->DeleteColumns();
  page->m_doc = nullptr;
  delete page;
}

void CWatchDoc::DeleteContents() {
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) {
    auto* page = static_cast<CWatchPage*>(m_pages.GetNext(pos));
    m_currentPage = page;
    deletePage(page);
  }
  // Up to here the list and m_currentPage still point at deleted pages, so both are reset before
  // the base class runs.
  m_pages.RemoveAll();
  m_currentPage = nullptr;
  CDocument::DeleteContents();
}

void CWatchDoc::ReportPageLimit(ServiceLimit limit, int rankedMade) {
  // A negative limit means that the service lacks this kind altogether. The value is narrowed to
  // 16 bits first, so 65535 would count as -1.
  const int16_t pages = static_cast<int16_t>(g_appDataServiceRights.GetEntitlementLimit(limit));
  const char* kind = kindName(limit);
  char text[320];
  if (pages < 0) {
    std::snprintf(text, sizeof text, "Your data service does not include quote pages of this kind.");
  } else if (limit == SERVICE_RANKED_PAGES && rankedMade > 0) {
    // The number is left out for a single page. With two ranked pages made the text ends "Only the
    // first 2 Rank pages will be opened.", with one "Only the first Rank page will be opened."
    char made[16] = "";
    if (rankedMade != 1) std::snprintf(made, sizeof made, " %d", rankedMade);
    std::snprintf(text, sizeof text, "Your data service allows %d %s page%s at a time. Only the first%s %s page%s will be opened.",
                  static_cast<int>(pages), kind, pages == 1 ? "" : "s", made, kind, rankedMade == 1 ? "" : "s");
  } else {
    std::snprintf(text, sizeof text,
                  "Your data service allows %d %s pages at a time. Close one of your %s pages to add another.",
                  static_cast<int>(pages), kind, kind);
  }
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// True means the limit is reached and the user has been told, so the caller must stop.
bool CWatchDoc::refuseOverLimit(ServiceLimit limit) {
  if (!g_appDataServiceRights.HasEntitlementLimitBeenReached(limit)) return false;
  ReportPageLimit(limit);
  return true;
}

CWatchPage* CWatchDoc::newPage(int tabIndex, int32_t type, const char* name, const char* description) {
  auto* page = new CWatchPage;
  // A unit is taken only while the server is connected and not processing the end of day.
  // Otherwise the page gets the state that tells why, and no unit is noted on it.
  if (!RTServer::IsConnected()) {
    page->m_state = CWatchPage::kNotConnected;
  } else if (RTServer::IsProcessingEOD()) {
    page->m_state = CWatchPage::kEndOfDay;
  } else {
    g_appDataServiceRights.UtilizeService(CDataServiceRights::GetServiceLimitFromPageType(type));
    page->m_holdsPageUnit = 1;
  }
  page->m_name = name ? name : "";
  page->m_description = description;
  page->m_pageType = type;
  page->m_doc = this;
  page->m_defaultSelection = 1;
  page->m_tabIndex = tabIndex;
  return page;
}

void CWatchDoc::insertPage(CWatchPage* page, int tabIndex) {
  // Relies on m_pages being in tab order. Inserting at 2 into tabs 1, 2, 3 puts the page before
  // the old 2, and the old 2 and 3 become 3 and 4. The new page is not in the list yet, so its own
  // number stays as newPage set it.
  POSITION before = nullptr;
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* p = static_cast<CWatchPage*>(m_pages.GetNext(pos));
    if (p->m_tabIndex == tabIndex && !before) before = at;
    if (before) ++p->m_tabIndex;
  }
  if (before)
    m_pages.InsertBefore(before, page);
  else
    m_pages.AddTail(page);
  m_currentPage = page;
}

CWatchPage* CWatchDoc::AddPage(int tabIndex, int32_t type, const char* name) {
  if (refuseOverLimit(CDataServiceRights::GetServiceLimitFromPageType(type))) return nullptr;
  // A new page goes in front of an existing tab, so an index that no page has gives null, as does
  // a type missing from the table. All checks stand before newPage, so a refusal takes no unit.
  if (!FindPageByTab(tabIndex)) return nullptr;
  const WatchPageType* entry = CWatchPage::FindPageType(type);
  if (!entry) return nullptr;
  CWatchPage* page = newPage(tabIndex, type, name, entry->description);
  if (type == CWatchPage::kCustom || type == CWatchPage::kDow30)
    page->UseSymbolColumns();
  else
    page->UseRankColumns();
  insertPage(page, tabIndex);
  return page;
}

CWatchPage* CWatchDoc::AddOptionPage(int tabIndex, const char* underlying) {
  if (refuseOverLimit(SERVICE_OPTION_PAGES)) return nullptr;
  if (!FindPageByTab(tabIndex)) return nullptr;
  const std::string typed = underlying ? underlying : "";
  const std::string name = "Options - " + typed;
  CWatchPage* page = newPage(tabIndex, CWatchPage::kOptions, name.c_str(), "Options listing");
  page->UseOptionColumns();
  insertPage(page, tabIndex);
  // Only the symbol is trimmed and upper-cased; the page name keeps the text as typed. The page is
  // already inserted and current when the request goes out.
  const std::string symbol = trimmedUpper(typed);
  page->m_underlying = symbol.c_str();
  page->RequestOptionChain(symbol.c_str());
  return page;
}

void CWatchDoc::DeletePage(int tabIndex) {
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* page = static_cast<CWatchPage*>(m_pages.GetNext(pos));
    if (page->m_tabIndex != tabIndex) continue;
    m_pages.RemoveAt(at);
    if (m_currentPage == page) m_currentPage = nullptr;
    deletePage(page);
    // pos already stands behind the removed page, so just the later pages move down by one and the
    // numbering keeps no gap.
    for (POSITION later = pos; later;) --static_cast<CWatchPage*>(m_pages.GetNext(later))->m_tabIndex;
    break;
  }
  // The page that moved into the freed tab becomes current. Deleting 2 of 1, 2, 3 selects the old
  // 3; deleting 3 finds nothing at 3 and falls back to the last page. With no pages left the
  // current page is null.
  m_currentPage = FindPageByTab(tabIndex);
  if (!m_currentPage && !m_pages.IsEmpty()) m_currentPage = static_cast<CWatchPage*>(m_pages.GetTail());
}

void CWatchDoc::ShowPage(int tabIndex, int force) {
  CWatchPage* page = FindPageByTab(tabIndex);
  if (!page) return;
  // A disabled page does become current, but the view only gets an empty grid: this path returns
  // before any list request and before UpdateAllViews.
  if (page->m_state == CWatchPage::kDisabled) {
    SetTitle("Quote List - Disabled");
    m_currentPage = page;
    if (m_view) {
      m_view->ClearGrid();
      m_view->GoToFirstRow();
    }
    return;
  }
  if (page->m_listTime == 0)
    SetTitle("Quote List");
  else if (m_view)
    m_view->FormatRows(page, page->RowCount() + 1, false);
  // A pending refresh is used up here and counts as force, so a ranked page marked earlier asks
  // for a new list when it is next shown while connected.
  const bool refreshed = page->m_needsRefresh != 0;
  if (refreshed) {
    force = 1;
    page->m_needsRefresh = 0;
  }
  m_currentPage = page;
  if (refreshed && m_view) m_view->GoToFirstRow();
  if (page->IsRankedPage() && force && !m_disconnected) {
    SetTitle("Quote List - Scanning database");
    RequestRankedList(page, exchangeOf(page->m_pageType));
  }
  UpdateAllViews(nullptr, kHintPage, page);
}

void CWatchDoc::RefreshRankPage() {
  // Needs a connection to a local server. Going through ShowPage with force set makes a ranked
  // page request its list again, while a page of another kind is just shown again.
  if (RTServer::IsConnected() && RTServer::IsLocal() && m_currentPage) ShowPage(m_currentPage->m_tabIndex, 1);
}

void CWatchDoc::RequestRankedList(CWatchPage* page, char exchange) {
  if (!page || !page->IsRankedPage()) return;
  // The marks for changed and dirty rows are dropped before the rows themselves.
  page->ClearChangedRows();
  page->ClearDirtyRows();
  page->Clear();
  // The program's ranking length applies only with a local server; otherwise -1 is passed in its
  // place.
  const int length = RTServer::IsConnected() && RTServer::IsLocal() ? m_rankingLength : -1;
  page->SecRankedList(exchange, rankKindOf(page->m_pageType), length, 0);
}

CWatchObj* CWatchDoc::FindRow(int32_t rowNumber) const {
  if (!m_currentPage) return nullptr;
  // The loop does not stop at a match, so of several rows with the same number the last one is
  // returned.
  CWatchObj* found = nullptr;
  for (int i = 0; i < m_currentPage->RowCount(); ++i)
    if (m_currentPage->GetRow(i)->m_rowNumber == rowNumber) found = m_currentPage->GetRow(i);
  return found;
}

void CWatchDoc::MarkPagesForRelayout() {
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->m_relayoutPending = 1;
  SetModifiedFlag(TRUE);
}

void CWatchDoc::ApplyOptions() {
  const app::ProgramSettings& s = appSettingsArchive;
  m_colours = {s.gainersText, s.losersText, s.gainersBack, s.losersBack, s.neutralBack, s.neutralText};
  MarkPagesForRelayout();
  // m_rankingLength still holds the old value here, which is how a change is noticed; it must not
  // be updated any earlier.
  if (s.rankingCount != m_rankingLength) {
    m_rankingLength = s.rankingCount;
    const bool onOptions = m_currentPage && m_currentPage->IsOptionsPage();
    for (POSITION pos = m_pages.GetHeadPosition(); pos;) {
      // Ranked pages that are not on display request nothing now; the mark makes ShowPage do it
      // when they are next opened.
      auto* page = static_cast<CWatchPage*>(m_pages.GetNext(pos));
      if (page->m_pageType != CWatchPage::kCustom && page->m_pageType != CWatchPage::kDow30 && page != m_currentPage &&
          !onOptions)
        page->m_needsRefresh = 1;
    }
    if (m_currentPage && m_currentPage->IsRankedPage()) {
      RefreshRankPage();
      m_rankingInterval = s.updateInterval;
      return;
    }
  }
  UpdateAllViews(nullptr, kHintOptions, m_currentPage);
  m_rankingInterval = s.updateInterval;
}

void CWatchDoc::ApplyOptionsToOpenDocuments() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (POSITION t = app->GetFirstDocTemplatePosition(); t;) {
    CDocTemplate* tmpl = app->GetNextDocTemplate(t);
    // The cast passes over documents of other classes, and a null template gives an empty loop.
    for (POSITION d = tmpl ? tmpl->GetFirstDocPosition() : nullptr; d;)
      if (auto* doc = dynamic_cast<CWatchDoc*>(tmpl->GetNextDoc(d))) doc->ApplyOptions();
  }
}

// A row of the current page is marked and announced to the views right away. On another page it is
// only queued, so pages out of sight cause no view updates.
void CWatchDoc::OnRowChanged(CWatchPage* page, CWatchObj* row) {
  if (page == m_currentPage) {
    page->MarkRowDirty(row);
    UpdateAllViews(nullptr, kHintRow, row);
  } else if (page) {
    page->QueueRow(row);
  }
}

void CWatchDoc::MakeStoredPageCurrent() {
  // The cast undoes the storage in a signed 16-bit member: an index of 40000 is held as -25536 and
  // becomes 40000 again. An index past the end falls back to the first page, and an empty list
  // leaves null.
  m_currentPage = GetPage(static_cast<uint16_t>(m_currentIndex));
  if (!m_currentPage) m_currentPage = GetPage(0);
}

BOOL CWatchDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  takeProgramSettings();
  m_fontFace = "Arial";
  m_fontSize = 8;
  m_bold = 0;
  m_italic = 0;
  // The dialog appends its pages straight to m_pages with tab index -1, so they can be numbered
  // only after it has closed.
  CNewWatchDlg dialog(this, AfxGetMainWnd());
  if (dialog.DoModal() == IDCANCEL) return FALSE;
  // The sheets in the order the pages were made.
  int tab = 1;
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->m_tabIndex = tab++;
  m_currentIndex = 0;
  m_currentPage = GetPage(0);
  if (!LoadRTServer(1, 0)) return FALSE;
  SetTitle("Quote List");
  if (s_workspaces) s_workspaces->AddDocumentWindow(this);
  return TRUE;
}

BOOL CWatchDoc::OnOpenDocument(LPCTSTR path) {
  // A failed load is not passed on to the caller: the user is told, a new list is set up instead,
  // and the result is TRUE either way.
  if (!CDocument::OnOpenDocument(path) && path && *path) {
    std::string text = std::string("Unable to open file ") + path + ". Creating an empty document.";
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONINFORMATION);
    OnNewDocument();
    SetTitle("");
  }
  MakeStoredPageCurrent();
  UpdateAllViews(nullptr, kHintOptions, m_currentPage);
  return TRUE;
}

// Asks about removing the window, not about saving. There is no question without a current
// workspace, while that workspace is closing, or with the prompt setting off. Only the answer No
// returns FALSE, which stops the close.
BOOL CWatchDoc::SaveModified() {
  CWorkSpace* space = s_workspaces ? s_workspaces->GetCurrentWorkSpace() : nullptr;
  if (!space || space->closing() || !appSettingsArchive.promptRemoveWindow) return TRUE;
  const char* text = space->members().size() == 1 ? kLastWindowText : kLeaveWorkspaceText;
  return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDNO ? FALSE : TRUE;
}

void CWatchDoc::SetModifiedFlag(BOOL modified) {
  // The workspace is marked only when the flag is set, not when it is cleared, and only if the
  // current workspace holds this document.
  if (modified && s_workspaces)
    if (CWorkSpace* space = s_workspaces->GetCurrentWorkSpace(); space && space->ContainsDocument(this))
      space->UpdateModified(true);
  CDocument::SetModifiedFlag(modified);
}

std::string CWatchDoc::PageWorkspaceName() const {
  const CWorkSpace* space = s_workspaces ? s_workspaces->FindWorkSpaceOfDocument(this) : nullptr;
  return space ? space->GetName() : std::string();
}

// ----- Server events ----------------------------------------------------------

void CWatchDoc::OnServerConnect(int) {
  // Cleared before the pages are told, so that a list request made in response is not held back by
  // the check in ShowPage.
  m_disconnected = 0;
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->OnServerConnect();
}

void CWatchDoc::OnServerDisconnect() {
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->OnServerDisconnect();
  m_disconnected = 1;
}

void CWatchDoc::OnRightsChanged() {
  // The new record's counts replace what the pages had taken.
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->m_holdsPageUnit = 0;
  if (!RTServer::IsConnected()) return;
  // A separate loop, so that all pages have dropped their old units before the first one reacts to
  // the new rights.
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->OnRightsChanged();
}

void CWatchDoc::OnLocalConnect() {
  if (m_disconnected) return;
  for (POSITION pos = m_pages.GetHeadPosition(); pos;) static_cast<CWatchPage*>(m_pages.GetNext(pos))->SetNeedsRefresh();
}

// ----- The file ---------------------------------------------------------------

void CWatchDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    if (m_view) m_view->SyncPageNames();
    // If no page matches m_currentPage, the loop ends with index equal to the page count, and 0 is
    // written instead.
    int index = 0;
    for (POSITION pos = m_pages.GetHeadPosition(); pos; ++index)
      if (m_pages.GetNext(pos) == m_currentPage) break;
    if (index >= GetPageCount()) index = 0;
    // The reading branch depends on this order. The fields are those it expects for versions 3 and
    // 5: bold and italic, but no colours and no ranking length.
    ar << kMagic << kVersion << static_cast<uint16_t>(index) << m_fontFace << m_fontSize << m_bold << m_italic;
    m_pages.Serialize(ar);
    return;
  }
  uint32_t magic = 0;
  ar >> magic;
  if (magic != kMagic) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "quote list");
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > 5) AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "quote list");
  uint16_t index = 0;
  ar >> index;
  // Version 1 has four 32-bit colours here. They must be read to reach the font, but are dropped,
  // since the colours come from the program settings.
  if (version == 1) {
    uint32_t colour = 0;
    for (int i = 0; i < 4; ++i) ar >> colour;
  }
  takeProgramSettings();
  CString face;
  int16_t size = 0;
  ar >> face >> size;
  if (version == 1 || version == 4) {
    int32_t ignored = 0;
    ar >> ignored;  // the program's ranking length applies
  }
  int32_t bold = 0, italic = 0;
  // Versions 1 and 2 have neither field, so both stay 0.
  if (version >= 3) ar >> bold >> italic;
  // The pages are read into a local list, so a broken file leaves the document's own pages and
  // font as they were. A CObList does not delete its objects, so each failure path has to do that
  // itself, columns first.
  CObList pages;
  try {
    pages.Serialize(ar);
  } catch (...) {
    for (POSITION pos = pages.GetHeadPosition(); pos;) {
      CObject* o = pages.GetNext(pos);
      if (auto* page = dynamic_cast<CWatchPage*>(o)) page->DeleteColumns();
      delete o;
    }
    throw;
  }
  for (POSITION pos = pages.GetHeadPosition(); pos;) {
    CObject* o = pages.GetNext(pos);
    // An archive can hold objects of other classes, and the loop at the end casts without
    // checking, so one foreign object rejects the whole list.
    if (!dynamic_cast<CWatchPage*>(o)) {
      for (POSITION p = pages.GetHeadPosition(); p;) {
        CObject* each = pages.GetNext(p);
        if (auto* page = dynamic_cast<CWatchPage*>(each)) page->DeleteColumns();
        delete each;
      }
      AfxThrowArchiveException(CArchiveException::badClass, nullptr, "quote list pages");
    }
  }
  // Read whole: the document takes it.
  DeleteContents();
  m_fontFace = face;
  m_fontSize = size;
  m_bold = bold;
  m_italic = italic;
  m_currentIndex = static_cast<int16_t>(index);
  int tab = 1;
  // Ownership passes to the document here; the local list just drops its pointers when it goes.
  // Tab numbers are given afresh from 1 in file order.
  for (POSITION pos = pages.GetHeadPosition(); pos;) {
    auto* page = static_cast<CWatchPage*>(pages.GetNext(pos));
    page->m_doc = this;
    page->m_tabIndex = tab++;
    m_pages.AddTail(page);
  }
  // Needs both m_currentIndex and the filled m_pages, so it has to come after the loop.
  MakeStoredPageCurrent();
  LoadRTServer(1, 0);
  SetTitle("Quote List");
}
