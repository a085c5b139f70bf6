// The portfolio document's window half: new and open flows, its pages, the
// display settings, the server's connection and the idle refresh.
#include <algorithm>
#include <string>

#include "platform/mfcwin/afx_misc.h"
#include "portfolio/pfdialogs.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfpage.h"
#include "portfolio/pfstrings.h"
#include "rt/rtserver.h"
#include "shell/program_settings.h"

IMPLEMENT_DYNCREATE(CPortfolioDoc, CDocument)

namespace {

constexpr const char* kPortfoliosPrefix = "could not open Database (Portfolios): ";
constexpr const char* kNewAccountPrefix = "could not open Database (Accounts):2 ";
constexpr const char* kBuildPrefix = "could not open Database (Accounts):3 ";
constexpr const char* kAddPagePrefix = "could not open Database (Accounts):4 ";

// Reads the key of the row just written, or 0 after telling why.
template <typename Set, typename Key>
LONG ReadBack(Set* set, Key key, const char* prefix) {
  // A null set means the query failed and has already told the user, so only an empty result or an
  // unusable key gets the message below.
  if (!set) return 0;
  LONG id = 0;
  if (!set->IsEOF()) id = key(*set);
  set->Close();
  if (id <= 0) AfxMessageBox((std::string(prefix) + "the new row could not be read back.").c_str(), MB_OK | MB_ICONEXCLAMATION);
  return id;
}

}  // namespace

// Copies the settings into the document, so a later change reaches it only through another call.
// The order matters: GainerColour, LoserColour and NeutralColour read slots 0, 1 and 5.
void CPortfolioDoc::TakeProgramSettings() {
  const app::ProgramSettings& s = appSettingsArchive;
  m_colours = {s.gainersText, s.losersText, s.gainersBack, s.losersBack, s.neutralBack, s.neutralText};
  m_rankingLength = s.rankingCount;
  m_rankingInterval = s.updateInterval;
}

// ----- New and open

BOOL CPortfolioDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  if (!ConnectDatabase()) return FALSE;
  CNewPortfolio portfolio(AfxGetMainWnd());
  portfolio.m_mode = 1;
  portfolio.m_pDoc = this;
  if (portfolio.DoModal() != IDOK) return FALSE;
  AfxMessageBox(portfolio::kIdsNeedsAccount, MB_OK | MB_ICONINFORMATION);
  CNewPFAccount account(AfxGetMainWnd());
  account.m_mode = 1;
  account.m_pDoc = this;
  if (account.DoModal() != IDOK) return FALSE;

  // The portfolio and its first account are stored together or not at all:
  // a portfolio without an account, or an account owned by no portfolio,
  // is never left behind.
  const CPortfolioData pd = portfolio.Data();
  const CAccountData ad = account.Data();
  // Both dialogs are finished before the transaction begins, so it is not held open while the user
  // types.
  if (!BeginWork()) return FALSE;
  BOOL ok = AddPortfolio(pd);
  LONG id = 0;
  if (ok) {
    // AddPortfolio returns only success, so the new key is found by looking the row up by its
    // identification.
    id = ReadBack(QueryPortfolios(0, pd.identification, nullptr), [](CPortfolioSet& s) { return s.m_PortfolioID; },
                  kPortfoliosPrefix);
    ok = id > 0;
  }
  if (ok) {
    // AddAccount is given no portfolio key, so the document's own key must be set before the call.
    m_PortfolioID = id;
    ok = AddAccount(ad);
  }
  if (ok)
    ok = ReadBack(QueryAccounts(0, 0, ad.accountNo, TRUE), [](CAccountSet& s) { return s.m_AccountID; },
                  kNewAccountPrefix) > 0;
  // EndWork runs after a failed step too, to close what BeginWork opened. The key then goes back
  // to -1, because no such portfolio was stored.
  if (!EndWork(ok)) {
    m_PortfolioID = -1;
    return FALSE;
  }
  return BuildPages(pd.name, pd.identification);
}

// The number of stored portfolios picks the path: none offers to create one, a single one opens
// directly, several go to the chooser. A portfolio already shown by another document is not opened
// a second time when it is the only one, and the chooser is skipped when all are open.
BOOL CPortfolioDoc::OnOpenDocument(LPCTSTR) {
  if (!ConnectDatabase()) return FALSE;
  DeleteContents();
  CPortfolioSet* s = QueryPortfolios(0, nullptr, nullptr);
  if (!s) return FALSE;
  int count = 0, closed = 0;
  LONG onlyId = -1;
  CString onlyName, onlyAcc;
  // The only... variables end up holding the last row. They are read only when count is 1, where
  // the last row is also the sole one.
  for (; !s->IsEOF(); s->MoveNext()) {
    ++count;
    if (!IsPortfolioOpen(s->m_PortfolioID)) ++closed;
    onlyId = s->m_PortfolioID;
    onlyName = s->m_PFName;
    onlyAcc = s->m_PortfolioAcc;
  }
  s->Close();
  BOOL ok = FALSE;
  if (count == 0) {
    if (AfxMessageBox(portfolio::kIdsNoPortfolios, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    return OnNewDocument();
  }
  if (count == 1) {
    if (IsPortfolioOpen(onlyId)) {
      AfxMessageBox(portfolio::kIdsAlreadyOpen, MB_OK | MB_ICONINFORMATION);
      return FALSE;
    }
    // BuildPages queries the accounts by m_PortfolioID, so the key is set first and taken back
    // below if building fails.
    m_PortfolioID = onlyId;
    ok = BuildPages(onlyName, onlyAcc);
  } else {
    if (closed == 0) {
      AfxMessageBox(portfolio::kIdsAllOpen, MB_OK | MB_ICONINFORMATION);
      return FALSE;
    }
    CPortfoliosDlg chooser(AfxGetMainWnd());
    chooser.m_pDoc = this;
    if (chooser.DoModal() != IDOK || chooser.m_PortfolioID <= 0) return FALSE;
    CPortfolioSet* p = QueryPortfolios(chooser.m_PortfolioID, nullptr, nullptr);
    if (!p) return FALSE;
    if (p->IsEOF()) {
      p->Close();
      return FALSE;
    }
    // The texts are copied out before the set is closed, since its fields belong to the current
    // row.
    const CString name = p->m_PFName, acc = p->m_PortfolioAcc;
    p->Close();
    m_PortfolioID = chooser.m_PortfolioID;
    ok = BuildPages(name, acc);
  }
  if (!ok) {
    m_PortfolioID = -1;
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  UpdateViews(kHintSettings, m_pCurrentPage);
  return TRUE;
}

// ----- Pages

CPFPage* CPortfolioDoc::NewPage(const char* name, char kind, LONG accountID, int index) {
  auto* page = new CPFPage(this, name, kind, accountID, index);
  page->m_viewMode = ID_PF_VIEW_POSITIONS;
  page->BuildColumns();
  return page;
}

// Expects m_PortfolioID to be set and m_pages to be empty. After a failure the pages made so far
// stay in m_pages until DeleteContents frees them.
BOOL CPortfolioDoc::BuildPages(const char* name, const char* identification) {
  TakeProgramSettings();
  m_fontFace = "Arial";
  m_fontSize = 8;
  m_bold = FALSE;
  m_italic = FALSE;
  // The Summary page has account -1, which is how CloseAccountPage knows to leave it alone.
  m_pages.push_back(NewPage("Summary", 'A', -1, 1));
  CAccountSet* a = QueryAccounts(m_PortfolioID, 0, nullptr, TRUE);
  if (!a) return FALSE;
  // QueryAccounts reports its own failure; this catches an error raised while moving through the
  // rows.
  try {
    int index = 2;
    for (; !a->IsEOF() && a->m_Active; a->MoveNext()) {
      const char kind = a->m_AcctType.IsEmpty() ? 'S' : a->m_AcctType[0];
      m_pages.push_back(NewPage(a->m_AcctName, kind, a->m_AccountID, index++));
    }
  } catch (CDBException& e) {
    ReportError(kBuildPrefix, e, a);
    return FALSE;
  }
  a->Close();
  // The first account's page is shown at first, and the Summary page only when there are no
  // accounts.
  m_pCurrentPage = m_pages.size() >= 2 ? m_pages[1] : m_pages[0];
  m_CurrentAccountID = m_pCurrentPage->m_accountID;
  if (!LoadRTServer(1, 0)) return FALSE;
  m_windowTitle = CString("Portfolio - ") + name + " (" + identification + ")";
  SetTitle(m_windowTitle);
  return TRUE;
}

CPFPage* CPortfolioDoc::GetPage(int index) const {
  for (CPFPage* p : m_pages)
    if (p->m_index == index) return p;
  return nullptr;
}

int CPortfolioDoc::GetPageMode() const { return m_pCurrentPage ? m_pCurrentPage->m_viewMode : ID_PF_VIEW_POSITIONS; }

void CPortfolioDoc::SetPageMode(int mode) {
  if (m_pCurrentPage) m_pCurrentPage->m_viewMode = mode;
}

// Does nothing for an unknown index. The current page and account are set before the view is
// called, so that it works on the new page.
void CPortfolioDoc::SelectPage(int index, BOOL) {
  CPFPage* page = GetPage(index);
  if (!page) return;
  m_pCurrentPage = page;
  m_CurrentAccountID = page->m_accountID;
  if (page->m_firstShow) {
    page->m_firstShow = FALSE;
    if (m_pView) m_pView->ShowActiveRow(-1, 1);
  }
  UpdateViews(kHintPage, page);
}

// With pages 1 to 4 and *index 2, the new page gets index 3 and position 2, and the old pages 3
// and 4 become 4 and 5. With *index 4 it is appended and *index returns -5, so a caller must drop
// the sign before using it with GetPage. Unlike SelectPage, this sends no update to the views.
CPFPage* CPortfolioDoc::AddAccountPage(int* index, const CAccountData& d) {
  if (!index) return nullptr;
  if (!BeginWork()) return nullptr;
  BOOL ok = AddAccount(d);
  LONG accountID = 0;
  if (ok) {
    accountID = ReadBack(QueryAccounts(0, 0, d.accountNo, TRUE), [](CAccountSet& s) { return s.m_AccountID; },
                         kAddPagePrefix);
    ok = accountID > 0;
  }
  if (!EndWork(ok)) return nullptr;
  const int at = *index - 1;  // the position of the page the new one follows
  if (at < 0 || at >= CountPages()) return nullptr;
  CPFPage* page = NewPage(d.accountName, d.accountType, accountID, *index + 1);
  *index = page->m_index;
  if (at + 1 < CountPages()) {
    m_pages.insert(m_pages.begin() + at + 1, page);
    // Starts one past the inserted page, which already has its right index.
    for (size_t i = static_cast<size_t>(at) + 2; i < m_pages.size(); ++i) ++m_pages[i]->m_index;
  } else {
    m_pages.push_back(page);
    *index = -*index;
  }
  m_pCurrentPage = page;
  m_CurrentAccountID = accountID;
  return page;
}

// The account's row is kept and only marked inactive, which leaves it out of the active accounts
// BuildPages asks for.
void CPortfolioDoc::CloseAccountPage(int* index) {
  if (!index) return;
  CPFPage* page = GetPage(*index);
  if (!page || page->m_accountID <= 0) return;
  // Requests are closed while the rows still exist, then the rows are cleared, and the page is
  // deleted last; DeleteContents keeps the same order.
  page->CloseRowRequests();
  page->ClearRows();
  CAccountSet* a = QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  if (a && !a->IsEOF()) {
    // Starts from the stored values, so that the update changes nothing but Active.
    CAccountValues v = CAccountValues::Of(*a);
    v.Active = FALSE;
    UpdateAccount(a, v);
  }
  if (a && a->IsOpen()) a->Close();
  // Kept in a local because the page is deleted before the renumbering needs its index.
  const int closed = page->m_index;
  std::erase(m_pages, page);
  if (m_pCurrentPage == page) m_pCurrentPage = nullptr;
  delete page;
  for (CPFPage* p : m_pages)
    if (p->m_index > closed) --p->m_index;
  // Closing page 3 of 5 turns pages 4 and 5 into 3 and 4, and page 2 becomes current.
  const int next = closed > 1 ? closed - 1 : 1;
  m_pCurrentPage = GetPage(next);
  if (!m_pCurrentPage && !m_pages.empty()) m_pCurrentPage = m_pages.front();
  m_CurrentAccountID = m_pCurrentPage ? m_pCurrentPage->m_accountID : 0;
  *index = m_pCurrentPage ? m_pCurrentPage->m_index : 1;
}

void CPortfolioDoc::SetPortfolioTitle(const char* name) {
  m_windowTitle = CString("Portfolio - ") + (name ? name : "");
  SetTitle(m_windowTitle);
}

// Clears the current page along with the list, so that OnIdleRefresh finds nothing to paint
// instead of a deleted page.
void CPortfolioDoc::DeleteContents() {
  for (CPFPage* p : m_pages) {
    p->CloseRowRequests();
    p->ClearRows();
    delete p;
  }
  m_pages.clear();
  m_pCurrentPage = nullptr;
  CDocument::DeleteContents();
}

void CPortfolioDoc::SetModifiedFlag(BOOL modified) { CDocument::SetModifiedFlag(modified); }

// ----- Settings and the server

void CPortfolioDoc::MarkPagesForRefresh() {
  for (CPFPage* p : m_pages) p->m_refreshNeeded = TRUE;
  SetModifiedFlag(TRUE);
}

// The settings are copied first, so that the update sent to the views finds the new ones in the
// document.
void CPortfolioDoc::ApplyDisplaySettings() {
  TakeProgramSettings();
  MarkPagesForRefresh();
  // The new colours show at once on the page shown, not only when the
  // further settings changed: the page is rebuilt and its rows repainted.
  UpdateViews(kHintSettings, m_pCurrentPage);
}

void CPortfolioDoc::ApplyDisplaySettingsToOpenDocuments() {
  for (CPortfolioDoc* d : OpenDocuments()) d->ApplyDisplaySettings();
}

// Hidden pages ask for their rows again as well, not just the current one.
void CPortfolioDoc::OnServerConnect(int) {
  m_disconnected = FALSE;
  for (CPFPage* p : m_pages) p->RequestRows();
}

void CPortfolioDoc::OnServerDisconnect() {
  for (CPFPage* p : m_pages) p->CloseRowRequests();
  m_disconnected = TRUE;
}

// FALSE means there is nothing left to do in idle time. While the server is disconnected no rows
// are painted, even if some are waiting.
BOOL CPortfolioDoc::OnIdleRefresh(LONG) {
  if (!m_pView || !m_pCurrentPage || m_disconnected) return FALSE;
  if (m_pCurrentPage->DirtyRowCount() == 0) return FALSE;
  return m_pView->RefreshDirtyRows(TRUE);
}
