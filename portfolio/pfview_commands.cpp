// The portfolio window's commands and their states.
#include <cstring>

#include "platform/controls/grid/vcf132.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/wincore/vfont.h"
#include "portfolio/pfdialogs.h"
#include "portfolio/pfstrings.h"
#include "portfolio/pfview.h"
#include "shell/app_dirs.h"

using namespace portfolio;
namespace g = vcf132;

namespace {
// Runs the portfolio window's commands and decides which of them are enabled. A typical trade or
// account handler finds the current page and active row, runs a modal dialog, writes the result
// through the document, reloads the sheet for the page's m_viewMode, and ends with RecalcTotals
// and Kick. The view mode decides what a grid row means: a position found by row number, or a
// transaction whose id sits in m_transIdByRow. Record sets are closed before a dialog opens and
// queried again if the answer has to be written to them.
constexpr const char* kCannotFind = "Could not find transaction.";
// Column letters of the few columns a page has.
std::string vcfColumnLetters(int column) {
  // There is no zero digit in column letters, hence the minus one in both places. Column 28 gives
  // 27 % 26 = 1, 'B', then 27 / 26 = 1 gives 'A', so "AB"; column 26 gives "Z" and stops. Zero or
  // less yields an empty string.
  std::string s;
  for (; column > 0; column = (column - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (column - 1) % 26));
  return s;
}
}  // namespace

// Null for a row that holds no position, such as an account header or a totals row, as well as for
// a row the page does not know. Callers use this as the test for a position being active.
CPFObj* CPortfolioView::ActivePositionRow() {
  CPFPage* page = Page();
  if (!page) return nullptr;
  LONG row = 1, column = 1;
  GetActiveCell(&row, &column);
  CPFObj* r = page->FindByRow(row);
  return r && r->m_kind == PF_ROW_POSITION ? r : nullptr;
}

LONG CPortfolioView::ActiveTransactionID() {
  CPFPage* page = Page();
  if (!page) return 0;
  LONG row = 1, column = 1;
  GetActiveCell(&row, &column);
  // Grid rows count from 1 and the vector from 0, so row 3 reads element 2. A row past the last
  // transaction gives 0, which callers take as no transaction.
  if (row < 1 || row > static_cast<LONG>(page->m_transIdByRow.size())) return 0;
  return page->m_transIdByRow[row - 1];
}

// The symbol of the active row: a position's, or a buy's or sell's in the
// transaction modes (valid is false for any other transaction).
CString CPortfolioView::ActiveSymbol(bool* valid) {
  CPFPage* page = Page();
  if (valid) *valid = true;
  if (!page) return "";
  if (page->m_viewMode == ID_PF_VIEW_POSITIONS) {
    CPFObj* r = ActivePositionRow();
    if (!r) return "";
    // The row's own symbol comes first; the symbol stored with the item fills in while the row has
    // none.
    return r->GetSymbol().IsEmpty() ? r->m_item.Symbol() : r->GetSymbol();
  }
  // In this mode the symbol belongs to the whole page, so the active row does not matter and valid
  // stays true.
  if (page->m_viewMode == ID_PF_VIEW_POSITION_TRANS) return page->m_positionSymbol;
  const LONG id = ActiveTransactionID();
  CTransSet* s = id > 0 ? GetDocument()->QueryTransactionByID(id) : nullptr;
  CString symbol;
  int type = 0;
  if (s && !s->IsEOF()) {
    symbol = s->m_Symbol;
    type = s->m_TransType;
  }
  // Closed on both paths, found or not, and after the fields were copied out, because symbol and
  // type are read from the open set.
  if (s && s->IsOpen()) s->Close();
  if (valid) *valid = type == portfolio::kBuy || type == portfolio::kSell;
  return symbol;
}

// ----- States

void CPortfolioView::OnUpdateCommand(CCmdUI* ui) {
  CPFPage* page = Page();
  if (!page) {
    ui->Enable(FALSE);
    return;
  }
  const int mode = page->m_viewMode;
  const bool summary = IsSummaryPage();
  const bool transactions = TransactionMode(mode);
  switch (ui->m_nID) {
    case ID_PF_VIEW_POSITIONS:
    case ID_PF_VIEW_ACCOUNT_TRANS:
      ui->SetCheck(mode == static_cast<int>(ui->m_nID) ? 1 : 0);
      ui->Enable(TRUE);
      break;
    case ID_PF_VIEW_POSITION_TRANS:
      if (mode == ID_PF_VIEW_POSITION_TRANS) {
        ui->SetCheck(1);
        // Checked but disabled: the page already shows this mode, and there is no other position
        // to pick from here.
        ui->Enable(FALSE);
      } else {
        ui->SetCheck(0);
        ui->Enable(!summary && ActiveRowHasItem());
      }
      break;
    case ID_PF_EDIT_TRANSACTION:
    case ID_PF_DELETE_TRANSACTION:
    case ID_PF_TRANSACTION_PROPERTIES:
      // In positions mode these stay enabled whatever row is active; OnTransactionCommand then
      // answers with a message pointing to the transaction view. In the transaction modes the
      // active row must hold something.
      ui->Enable(!summary && (!transactions || ActiveRowHasItem()));
      break;
    case ID_PF_ENTER_POSITION:
    case ID_PF_EDIT_ACCOUNT:
    case ID_PF_CLOSE_ACCOUNT:
    case ID_PF_ACCOUNT_PROPERTIES:
      ui->Enable(!summary);
      break;
    case ID_PF_EXIT_POSITION:
      ui->Enable(page->GetRowCount() > 0 && !summary && PageHasRows());
      break;
    case ID_PF_DEPOSIT:
    case ID_PF_WITHDRAWAL:
      // The same condition as the early return in OnCashTransaction; keep the two in step.
      ui->Enable(!summary && mode != ID_PF_VIEW_POSITION_TRANS);
      break;
    case ID_PF_PRICE_HISTORY:
      if (transactions) {
        bool valid = false;
        // In account-transaction mode this looks the transaction up in the database, so each state
        // update of this command costs a query.
        ActiveSymbol(&valid);
        ui->Enable(valid && ActiveRowHasItem());
      } else {
        ui->Enable(ActivePositionRow() != nullptr);
      }
      break;
    case ID_PF_ADD_ACCOUNT:
    default:
      ui->Enable(TRUE);
      break;
  }
}

// ----- View modes

void CPortfolioView::OnViewMode(UINT id) {
  CPFPage* page = Page();
  if (!page) return;
  // Taken before the mode or the rows change; RestoreTopRow at the end is its counterpart.
  SaveTopRow();
  if (id == ID_PF_VIEW_POSITIONS) {
    page->m_viewMode = ID_PF_VIEW_POSITIONS;
    ReloadPositions(TRUE);
    UpdateTitle();
    RecalcTotals();
  } else if (id == ID_PF_VIEW_ACCOUNT_TRANS) {
    page->m_viewMode = ID_PF_VIEW_ACCOUNT_TRANS;
    // RecalcTotals shows m_realized in both transaction modes, so it is cleared before the rows
    // are loaded and no earlier figure carries over.
    page->m_realized = 0;
    ShowAccountTransactions();
    UpdateTitle();
    RecalcTotals();
    FormatGridBorders();
    if (IsSummaryPage()) ColourTransactionRows();
    // Makes the last transaction the active row: the id list has one entry per row from row 1, so
    // its size is the last row's number.
    ShowActiveRow(static_cast<int>(page->m_transIdByRow.size()), 1);
  } else {
    bool valid = true;
    // Must be read before m_viewMode changes, because ActiveSymbol chooses its source by the mode
    // the page is still in.
    const CString symbol = ActiveSymbol(&valid);
    if (page->m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS && !valid) {
      AfxMessageBox(kIdsSelectValidSymbol, MB_OK | MB_ICONINFORMATION);
      return;
    }
    // From positions mode a header or totals row ends here without a message, and the page keeps
    // its mode.
    if (symbol.IsEmpty()) return;
    page->m_viewMode = ID_PF_VIEW_POSITION_TRANS;
    page->m_positionSymbol = symbol;
    page->m_realized = 0;
    ShowPositionTransactions(symbol);
    UpdateTitle();
    RecalcTotals();
  }
  RestoreTopRow();
  Kick();
}

// ----- Trades

void CPortfolioView::OnEnterPosition() {
  CPFPage* page = Page();
  CPortfolioDoc* doc = GetDocument();
  if (!page || IsSummaryPage()) return;
  CBuyDialog dlg(this);
  bool valid = true;
  dlg.m_symbol = ActiveSymbol(&valid);
  if (page->m_viewMode == ID_PF_VIEW_POSITION_TRANS) {
    // The page is about one symbol, so the dialog may not change it, and an existing buy of that
    // symbol in the account is handed over as a template when there is one.
    dlg.m_symbolFixed = 1;
    if (CTransSet* b = doc->QueryTransactions(page->m_accountID, page->m_positionSymbol, portfolio::kBuy)) {
      if (!b->IsEOF()) b->CopyTo(dlg.m_trans);
      b->Close();
    }
  }
  CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  if (!a || a->IsEOF()) {
    if (a && a->IsOpen()) a->Close();
    // An account that cannot be read ends the command before the dialog opens, since the default
    // commission comes from its record.
    return;
  }
  dlg.m_commission = a->m_DefComm;
  a->Close();
  dlg.m_AccountID = page->m_accountID;
  dlg.m_pDoc = doc;
  dlg.m_mode = 1;
  if (dlg.DoModal() != IDOK) return;
  CTransaction t;
  t.AccountID = page->m_accountID;
  t.TransType = dlg.m_resultTransType;
  t.SecType = dlg.m_resultSecType;
  t.Symbol = dlg.m_symbol;
  // Trimmed before it is recorded, so the row search further down compares the same text that went
  // into the database.
  t.Symbol.Trim();
  t.Quantity = dlg.m_shares;
  t.Price = dlg.m_price;
  t.Commission = dlg.m_commission;
  t.Multiplier = 1;
  t.Date = dlg.m_date;
  t.Time = dlg.m_time;
  t.Notes = dlg.m_notes;
  t.Active = TRUE;
  // While this is set OnUpdate drops hints and RefreshDirtyRows does nothing, so the sheet is not
  // repainted halfway through recording. It has to be cleared again before the reload below.
  m_frozen = TRUE;
  if (doc->RecordTransaction(t)) {
    // A row is added just for a symbol the page does not hold yet, below the last filled row. A
    // further buy of a held symbol shows up through the reload instead.
    if (!page->FindRowBySymbol(t.Symbol) && page->m_viewMode == ID_PF_VIEW_POSITIONS)
      page->AddRow(CountFilledRows() + 1, t.Symbol, PF_ROW_POSITION)->m_accountID = page->m_accountID;
    doc->SetModifiedFlag(TRUE);
  }
  m_frozen = FALSE;
  if (page->m_viewMode == ID_PF_VIEW_POSITIONS) {
    ReloadPositions(TRUE);
  } else {
    // The grid shows transactions here, but the page's position rows still feed the strip's
    // figures, so they are reloaded as well before RecalcTotals sums them.
    ReloadPagePositions(page);
    if (page->m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS) ShowAccountTransactions();
    else ShowPositionTransactions(page->m_positionSymbol);
  }
  RecalcTotals();
  Kick();
}

void CPortfolioView::OnExitPosition() {
  CPFPage* page = Page();
  CPortfolioDoc* doc = GetDocument();
  if (!page || IsSummaryPage()) return;
  CSellDlg dlg(this);
  dlg.m_date = COleDateTime::GetCurrentTime();
  dlg.m_time = dlg.m_date;
  // The null argument skips the buy-or-sell check; the symbol is just a proposal for the dialog.
  dlg.m_symbol = ActiveSymbol(nullptr);
  dlg.m_symbolFixed = page->m_viewMode == ID_PF_VIEW_POSITION_TRANS;
  CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  if (!a || a->IsEOF()) {
    if (a && a->IsOpen()) a->Close();
    return;
  }
  dlg.m_commission = a->m_DefComm;
  a->Close();
  dlg.m_AccountID = page->m_accountID;
  dlg.m_pDoc = doc;
  if (dlg.DoModal() != IDOK) return;
  std::vector<LONG> closed;
  std::vector<CTransaction> rows = dlg.Transactions(&closed);
  // Every sale of the exit and each lot it uses up, in one database
  // transaction.
  if (!rows.empty() && doc->RecordTransactions(rows, closed)) {
    // Row and id are appended together because ActiveTransactionID maps row n to element n - 1:
    // after 12 filled rows the first new one goes to row 13 and its id to element 12. TransID is
    // read after the rows were recorded.
    if (TransactionMode(page->m_viewMode)) {
      int next = CountFilledRows() + 1;
      for (const CTransaction& t : rows) {
        WriteTransactionRow(t, next++);
        page->m_transIdByRow.push_back(t.TransID);
      }
    }
    doc->SetModifiedFlag(TRUE);
  }
  if (page->m_viewMode == ID_PF_VIEW_POSITIONS) {
    ReloadPositions(TRUE);
  } else {
    ReloadPagePositions(page);
    if (page->m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS) ShowAccountTransactions();
    else ShowPositionTransactions(page->m_positionSymbol);
  }
  RecalcTotals();
  Kick();
}

void CPortfolioView::OnCashTransaction(UINT id) {
  CPFPage* page = Page();
  CPortfolioDoc* doc = GetDocument();
  if (!page || IsSummaryPage() || page->m_viewMode == ID_PF_VIEW_POSITION_TRANS) return;
  CTrans1 dlg(this);
  dlg.m_pDoc = doc;
  dlg.m_mode = 1;
  dlg.m_trans.AccountID = page->m_accountID;
  dlg.m_trans.TransType = id == ID_PF_DEPOSIT ? portfolio::kDeposit : portfolio::kWithdrawal;
  if (dlg.DoModal() != IDOK) return;
  CTransaction t = dlg.Result();
  t.AccountID = page->m_accountID;
  // Cash does not alter any position, so no position rows are reloaded. The account list is
  // redrawn if it is showing, and RecalcTotals reads the account's balance anew.
  if (doc->RecordTransaction(t)) doc->SetModifiedFlag(TRUE);
  if (page->m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS) ShowAccountTransactions();
  RecalcTotals();
  Kick();
}

void CPortfolioView::OnTransactionCommand(UINT id) {
  CPFPage* page = Page();
  CPortfolioDoc* doc = GetDocument();
  if (!page) return;
  if (IsSummaryPage() || page->m_viewMode == ID_PF_VIEW_POSITIONS) {
    AfxMessageBox(kIdsUseTransactionView, MB_OK | MB_ICONINFORMATION);
    return;
  }
  const LONG transID = ActiveTransactionID();
  if (transID <= 0) return;
  CTransaction old;
  {
    CTransSet* s = doc->QueryTransactionByID(transID);
    const bool found = s && !s->IsEOF();
    if (found) s->CopyTo(old);
    if (s && s->IsOpen()) s->Close();
    if (!found) {
      AfxMessageBox(kCannotFind, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
  // The dialogs' modes are 2 to edit, 3 to delete and 4 to look at the properties; the new-entry
  // commands use 1.
  const int mode = id == ID_PF_EDIT_TRANSACTION ? 2 : id == ID_PF_DELETE_TRANSACTION ? 3 : 4;
  // A buy that has sells recorded against it cannot be deleted, or those sells would refer to a
  // lot that is gone. The sells have to go first.
  if (mode == 3 && old.TransType == portfolio::kBuy) {
    CTransSet* children = doc->QueryChildTransactions(old.TransID, portfolio::kSell);
    const bool hasSells = children && !children->IsEOF();
    if (children && children->IsOpen()) children->Close();
    if (hasSells) {
      AfxMessageBox(kIdsCannotDelete, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
  const bool cash = old.TransType == portfolio::kDeposit || old.TransType == portfolio::kWithdrawal;
  // Starts as a full copy, so whatever the dialogs do not hand back, such as the id, account, type
  // and symbol, keeps its old value.
  CTransaction changed = old;
  INT_PTR answer = IDCANCEL;
  if (cash) {
    CTrans1 dlg(this);
    dlg.m_pDoc = doc;
    dlg.m_mode = mode;
    dlg.m_trans = old;
    answer = dlg.DoModal();
    if (answer == IDOK) {
      const CTransaction r = dlg.Result();
      changed.Date = r.Date;
      changed.Time = r.Time;
      changed.Notes = r.Notes;
      changed.Price = r.Price;
    }
  } else {
    // This dialog serves the non-cash types, sells included.
    CBuyDialog dlg(this);
    dlg.m_pDoc = doc;
    dlg.m_mode = mode;
    dlg.m_trans = old;
    dlg.m_AccountID = page->m_accountID;
    answer = dlg.DoModal();
    if (answer == IDOK) {
      changed.Date = dlg.m_date;
      changed.Time = dlg.m_time;
      changed.Notes = dlg.m_notes;
      changed.Quantity = dlg.m_shares;
      changed.Price = dlg.m_price;
      changed.Commission = dlg.m_commission;
    }
  }
  // In properties mode nothing is written, even when the dialog is closed with OK.
  if (mode == 4 || answer != IDOK) return;
  const BOOL ok = mode == 2 ? doc->ChangeTransaction(old, changed) : doc->RemoveTransaction(old.TransID);
  if (ok) doc->SetModifiedFlag(TRUE);
  if (!cash) ReloadPagePositions(page);
  if (page->m_viewMode == ID_PF_VIEW_ACCOUNT_TRANS) ShowAccountTransactions();
  else ShowPositionTransactions(page->m_positionSymbol);
  RecalcTotals();
  Kick();
}

// ----- Accounts and the portfolio

void CPortfolioView::OnAddAccount() {
  CPortfolioDoc* doc = GetDocument();
  CNewPFAccount dlg(this);
  dlg.m_mode = 1;
  dlg.m_pDoc = doc;
  if (dlg.DoModal() != IDOK) return;
  // The grid's own sheet number is preferred; the member serves while there is no grid window.
  // AddAccountPage then changes s to tell where the new page belongs.
  int s = m_grid.m_hWnd ? static_cast<int>(GetLong(g::kCurrentSheet)) : m_currentSheet;
  CPFPage* page = doc->AddAccountPage(&s, dlg.Data());
  if (!page) return;
  ++m_busy;
  if (s >= 0) {
    Call(g::kInsertSheets, VTS_I4 VTS_I4, static_cast<LONG>(s), LONG{1});
  } else {
    // A negative answer means append. With three sheets and s = -4, the sheet is inserted at 3 + 1
    // = 4, and s becomes 4 for naming and selecting it.
    s = -s;
    Call(g::kInsertSheets, VTS_I4 VTS_I4, GetLong(g::kSheetCount) + 1, LONG{1});
  }
  doc->SetModifiedFlag(TRUE);
  PutIndexed(g::kSheetName, VTS_I4 VTS_BSTR, static_cast<LONG>(s), page->m_name.GetString());
  // Set before the grid is told, so code that runs during the switch already sees the new number.
  m_currentSheet = s;
  PutLong(g::kCurrentSheet, s);
  --m_busy;
  RefreshSheet();
  OnUpdate(this, CPortfolioDoc::kHintPage, page);
  doc->SetTitle(doc->WindowTitle());
  UpdateTitle();
  RecalcTotals();
  Kick();
}

void CPortfolioView::OnCloseAccount() {
  CPortfolioDoc* doc = GetDocument();
  CPFPage* page = Page();
  // The last page cannot be closed, nor can a page that stands for no account.
  if (!page || doc->CountPages() <= 1 || !m_grid.m_hWnd || page->m_accountID <= 0) return;
  CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  if (!a || a->IsEOF()) {
    if (a && a->IsOpen()) a->Close();
    return;
  }
  CNewPFAccount dlg(this);
  dlg.LoadRecord(*a);
  a->Close();
  dlg.m_mode = 3;
  dlg.m_pDoc = doc;
  if (dlg.DoModal() != IDOK) return;
  CString question;
  question.Format("Are you sure you want to close the '%s' Account?", page->m_name.GetString());
  if (MessageBox(question, app::applicationTitle().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  int s = static_cast<int>(GetLong(g::kCurrentSheet));
  // CloseAccountPage changes s to the sheet to show next, so the number of the sheet to delete has
  // to be kept here first.
  const int old = s;
  ++m_busy;
  doc->CloseAccountPage(&s);
  Call(g::kDeleteSheets, VTS_I4 VTS_I4, static_cast<LONG>(old), LONG{1});
  // Deleting may already have left the grid on the right sheet; it is switched only if not.
  if (GetLong(g::kCurrentSheet) != s) PutLong(g::kCurrentSheet, s);
  m_currentSheet = s;
  --m_busy;
  RefreshSheet();
  OnUpdate(this, CPortfolioDoc::kHintPage, doc->m_pCurrentPage);
  doc->SetTitle(doc->WindowTitle());
  doc->SetModifiedFlag(TRUE);
  if (IsSummaryPage()) {
    const int last = LoadSummaryPage();
    ShowActiveRow(last, 1);
  }
  UpdateTitle();
  RecalcTotals();
  Kick();
}

void CPortfolioView::OnAccountDialog(UINT id) {
  CPortfolioDoc* doc = GetDocument();
  CPFPage* page = Page();
  if (!page || page->m_accountID <= 0) return;
  CAccountSet* a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  if (!a || a->IsEOF()) {
    if (a && a->IsOpen()) a->Close();
    return;
  }
  CNewPFAccount dlg(this);
  dlg.LoadRecord(*a);
  a->Close();
  dlg.m_mode = id == ID_PF_EDIT_ACCOUNT ? 2 : 4;
  dlg.m_pDoc = doc;
  if (dlg.DoModal() != IDOK || dlg.m_mode == 4) return;
  // The first set was closed before the dialog ran, so the record is fetched again for
  // UpdateAccount to write to, and it may be gone by now.
  a = doc->QueryAccounts(0, page->m_accountID, nullptr, TRUE);
  if (!a || a->IsEOF()) {
    if (a && a->IsOpen()) a->Close();
    return;
  }
  const CAccountData d = dlg.Data();
  const BOOL ok = doc->UpdateAccount(a, d);
  if (a->IsOpen()) a->Close();
  if (!ok) return;
  page->m_name = d.accountName;
  // The sheet's name is changed after the database accepted the update, so a failed update leaves
  // the old name in place.
  PutIndexed(g::kSheetName, VTS_I4 VTS_BSTR, static_cast<LONG>(page->m_index), page->m_name.GetString());
  UpdateTitle();
}

void CPortfolioView::OnPortfolioDialog(UINT id) {
  CPortfolioDoc* doc = GetDocument();
  CPortfolioSet* p = doc->QueryPortfolios(doc->m_PortfolioID, nullptr, nullptr);
  if (!p || p->IsEOF()) {
    if (p && p->IsOpen()) p->Close();
    return;
  }
  CNewPortfolio dlg(this);
  dlg.LoadRecord(*p);
  p->Close();
  dlg.m_mode = id == ID_PF_EDIT_PORTFOLIO ? 2 : 4;
  dlg.m_pDoc = doc;
  // Mode 4 shows the properties only; edit mode goes on to fetch the record a second time, as for
  // an account.
  if (dlg.DoModal() != IDOK || dlg.m_mode == 4) return;
  p = doc->QueryPortfolios(doc->m_PortfolioID, nullptr, nullptr);
  if (!p || p->IsEOF()) {
    if (p && p->IsOpen()) p->Close();
    return;
  }
  const CPortfolioData d = dlg.Data();
  const BOOL ok = doc->UpdatePortfolio(p, d);
  if (p->IsOpen()) p->Close();
  if (ok) doc->SetPortfolioTitle(d.name);
}

void CPortfolioView::OnDeletePortfolio() {
  CPortfolioDoc* doc = GetDocument();
  CPortfolioSet* p = doc->QueryPortfolios(doc->m_PortfolioID, nullptr, nullptr);
  const bool found = p && !p->IsEOF();
  if (p && p->IsOpen()) p->Close();
  // The portfolio stays: the question is asked and nothing more happens.
  if (found) MessageBox("Are you sure you want to delete Portfolio?", app::applicationTitle().c_str(), MB_YESNO | MB_ICONQUESTION);
}

void CPortfolioView::OnPriceHistory() {
  const CString symbol = ActiveSymbol(nullptr);
  if (symbol.IsEmpty()) return;
  FrameServices* f = frameServices();
  // Without frame services the call is skipped and the same message appears as for a symbol that
  // is not there.
  if (!f || !f->openPriceHistory(symbol))
    AfxMessageBox("The price history of this security is not available.", MB_OK | MB_ICONINFORMATION);
}

void CPortfolioView::OnCopy() { Call(g::kCopy, VTS_NONE); }

void CPortfolioView::OnFont() {
  CPortfolioDoc* doc = GetDocument();
  VFont font(doc->m_fontFace, doc->m_fontSize, (doc->m_bold ? VFont::kBold : 0) | (doc->m_italic ? VFont::kItalic : 0));
  if (!font.query(m_hWnd)) return;
  // An unchanged choice leaves here and spares all pages a reload.
  if (font.face() == doc->m_fontFace.GetString() && font.points() == doc->m_fontSize && font.bold() == (doc->m_bold != 0) &&
      font.italic() == (doc->m_italic != 0))
    return;
  doc->m_fontFace = font.face().c_str();
  doc->m_fontSize = font.points();
  doc->m_bold = font.bold();
  doc->m_italic = font.italic();
  doc->MarkPagesForRefresh();
  m_rowsPerWindowValid = FALSE;
  // Row heights are in twentieths of a point: a 10-point font gives 200, and the initial 160
  // matches 8 points.
  m_defaultRowHeight = doc->m_fontSize * 20;
  ReloadCurrentMode(TRUE);
  if (CPFPage* page = Page()) {
    // The rows are painted at once instead of waiting for the timer. Clearing the flag afterwards
    // keeps the next page hint from rebuilding this sheet again.
    page->PaintDirtyRows();
    page->m_refreshNeeded = FALSE;
  }
}

// ----- Printing

void CPortfolioView::PreparePrint() {
  // Rows still waiting for the live repaint are painted first, so the printout does not carry
  // older figures than the program has.
  if (CPFPage* page = Page()) page->PaintDirtyRows();
  PutText(g::kPrintHeader, ("&L&D&C" + TitleText() + "&R&T").c_str());
  const std::string footer = "&C" + StripLabel(0) + StripValue(0) + "   " + StripLabel(1) + StripValue(1) + "\r\n&C" +
                             StripLabel(2) + StripValue(2) + "   " + StripLabel(3) + StripValue(3) + "\r\n&C" +
                             app::applicationTitle();
  PutText(g::kPrintFooter, footer.c_str());
  for (DISPID id : {80, 60, 37, 48}) PutBool(id, TRUE);
}

void CPortfolioView::OnPrint(UINT id) {
  if (!m_grid.m_hWnd) return;
  PreparePrint();
  // Saved here and put back at the end, so printing leaves the user's selection as it was.
  const std::string selection = GetText(g::kSelectionText);
  // Hidden columns take no sheet column, so the visible ones give the print area's width. Nine of
  // them and a last row of 42 print A1:I42; the floors of 1 keep the range valid on an empty
  // sheet.
  int columns = 0;
  if (CPFPage* page = Page())
    for (CPFColInfo* c = page->FirstColumn(); c; c = page->NextColumn())
      if (c->m_visible) ++columns;
  const int last = std::max<int>(1, GetLong(g::kLastRow));
  PutText(g::kPrintArea, ("A1:" + vcfColumnLetters(std::max(1, columns)) + std::to_string(last)).c_str());
  // Repainting is off during the print and has to be turned on again afterwards, or the grid would
  // stay still.
  PutShort(g::kRepaint, 0);
  if (id == ID_PF_PRINT) Call(g::kPrint, VTS_BOOL, TRUE);
  else Call(g::kPrintPreview, VTS_NONE);
  PutShort(g::kRepaint, 1);
  if (!selection.empty()) PutText(g::kSelectionText, selection.c_str());
}
