/*
 * Runs the modal dialogs in which a user views or edits portfolios, accounts, cash movements and
 * trades. The caller sets the document, the mode and the starting values, and the mode decides
 * between a new entry (1), a change (2), a delete or close (3) and a plain view (4).
 * Initialization puts members into the controls through DoDataExchange, and OnOK reads them back,
 * checks them and ends the dialog. The document is queried here but not written, so the caller
 * stores what the dialog leaves in its members. Record sets obtained from the document are closed
 * again by the code that asked for them.
 */
#include "portfolio/pfdialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "portfolio/pfitem.h"
#include "rt/cache/fractrep.h"
#include "shell/windows/ddx_date.h"

namespace {

constexpr UINT IDS_REQUIRED_FIELD = 61456;
constexpr UINT IDS_DUPLICATE_PORTFOLIO = 61484;
constexpr UINT IDS_DUPLICATE_ACCOUNT = 61485;
constexpr UINT IDS_WITHDRAWAL_TOO_LARGE = 61491;
constexpr UINT IDS_NOT_ABOVE_ZERO = 61493;

// Rounded to the cent as the balance edit shows it.
double ToCents(double v) {
  // Printing and reading back drops the binary remainder of a subtraction: a credit of 0.3 less a
  // debit of 0.1 is 0.19999999999999998, which prints as "0.20" and comes back as 0.2.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return std::strtod(buf, nullptr);
}

CString ItemText(const CWnd* dlg, int id) {
  CString s;
  dlg->GetDlgItemText(id, s);
  return s;
}

// A read-only edit can still be selected and copied from, unlike a disabled one. An id that the
// template lacks is passed over.
void SetReadOnly(CWnd* dlg, int id) {
  if (CWnd* w = dlg->GetDlgItem(id)) w->SendMessage(EM_SETREADONLY, TRUE, 0);
}

// The focus moves before the message box opens, so that closing the box returns the user to the
// field to correct. A focusId of 0 leaves the focus alone. The cast requires dlg to be a CDialog.
void Refuse(CWnd* dlg, int focusId, UINT message) {
  if (focusId) {
    if (CWnd* w = dlg->GetDlgItem(focusId)) static_cast<CDialog*>(dlg)->GotoDlgCtrl(w);
  }
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// The names are consecutive string resources indexed by type, so type 3 reads 61467. A type that
// cannot be stored gives an empty string instead of some unrelated resource.
CString GetTransTypeName(int type) {
  CString s;
  if (portfolio::IsStorableTransType(type)) AfxLoadString(static_cast<UINT>(61464 + type), s);
  return s;
}

// ----- portfolio

CNewPortfolio::CNewPortfolio(CWnd* parent) : CDialog(IDD_NEW_PORTFOLIO, parent) {}

// Must run before the dialog is shown, because OnInitDialog copies these members to the controls.
// The id is kept so that OnOK can tell this record from another with the same identification.
void CNewPortfolio::LoadRecord(const CPortfolioSet& s) {
  m_PortfolioID = s.m_PortfolioID;
  m_name = s.m_PFName;
  m_identification = s.m_PortfolioAcc;
  m_firstName = s.m_FirstName;
  m_lastName = s.m_LastName;
  m_phone = s.m_Phone;
  m_address = s.m_Address;
  m_city = s.m_City;
  m_state = s.m_State;
  m_zipCode = s.m_ZipCode;
  m_taxRate = s.m_TaxRate;
  // A record without a readable date shows today, so that it can be saved.
  for (auto [date, text] : {std::pair{&m_fiscalYear, &s.m_FiscalYearDate}, std::pair{&m_inception, &s.m_InceptionDate}}) {
    // Both the return value and the status are tested, so a date object left invalid by the parse
    // is also replaced.
    if (!date->ParseDateTime(*text, VAR_DATEVALUEONLY) || date->GetStatus() != COleDateTime::valid)
      *date = COleDateTime::GetCurrentTime();
  }
}

// The record's id is not part of the result; a caller that updates a record takes it from
// m_PortfolioID.
CPortfolioData CNewPortfolio::Data() const {
  CPortfolioData d;
  d.name = m_name;
  d.identification = m_identification;
  d.firstName = m_firstName;
  d.lastName = m_lastName;
  d.phone = m_phone;
  d.address = m_address;
  d.city = m_city;
  d.state = m_state;
  d.zipCode = m_zipCode;
  d.taxRate = m_taxRate;
  d.fiscalYearDate = m_fiscalYear;
  d.inceptionDate = m_inception;
  return d;
}

// A DDV check applies to the control exchanged just before it, so DDV_MaxChars has to stay
// directly behind the DDX_Text of the name.
void CNewPortfolio::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 8020, m_name);
  DDV_MaxChars(dx, m_name, 15);
  DDX_Text(dx, 8021, m_identification);
  DDX_Text(dx, 5182, m_firstName);
  DDX_Text(dx, 5183, m_lastName);
  DDX_Text(dx, 5187, m_phone);
  DDX_Text(dx, 5188, m_address);
  DDX_Text(dx, 5184, m_city);
  DDX_Text(dx, 5185, m_state);
  DDX_Text(dx, 5186, m_zipCode);
  DDX_Text(dx, 5175, m_taxRate);
  DDX_DateText(dx, 5174, m_fiscalYear);
  DDX_DateText(dx, 5176, m_inception);
}

// The dates of a new portfolio are set before the base call, since that call moves the members
// into the edits. Mode 1 keeps the caption and button text of the template.
BOOL CNewPortfolio::OnInitDialog() {
  if (m_mode == 1) m_fiscalYear = m_inception = COleDateTime::GetCurrentTime();
  CDialog::OnInitDialog();
  if (m_mode == 4) {
    SetWindowText("Portfolio Properties");
    SetDlgItemText(IDOK, "Done");
    for (int id : {8020, 8021, 5182, 5183, 5187, 5188, 5184, 5185, 5186, 5175, 5174, 5176}) SetReadOnly(this, id);
  } else if (m_mode == 2) {
    SetWindowText("Change Portfolio Information");
    SetDlgItemText(IDOK, "Update");
  }
  return TRUE;
}

// The checks read the controls directly because the members still hold the old values until
// CDialog::OnOK transfers them.
void CNewPortfolio::OnOK() {
  if (m_mode == 1 || m_mode == 2) {
    const CString acc = ItemText(this, 8021);
    // An empty identification names no portfolio; the check below refuses it.
    if (!acc.IsEmpty() && m_pDoc) {
      CPortfolioSet* s = m_pDoc->QueryPortfolios(0, acc, nullptr);
      // A portfolio being changed may keep its own identification: editing id 7 and finding id 7
      // is no clash, finding id 9 is. The result is worked out before Close because it reads the
      // set's fields.
      const bool taken = s && !s->IsEOF() && !(m_mode == 2 && s->m_PortfolioID == m_PortfolioID);
      if (s) s->Close();
      if (taken) {
        Refuse(this, 8021, IDS_DUPLICATE_PORTFOLIO);
        return;
      }
    }
  }
  if (m_mode == 1) {
    for (int id : {8020, 8021}) {
      if (ItemText(this, id).IsEmpty()) {
        Refuse(this, id, IDS_REQUIRED_FIELD);
        return;
      }
    }
  }
  // The base call runs the transfer with its validation and ends the dialog only when that
  // succeeds, so a name that is too long still keeps the dialog open.
  CDialog::OnOK();
}

// ----- account

CNewPFAccount::CNewPFAccount(CWnd* parent) : CDialog(IDD_NEW_PF_ACCOUNT, parent) {}

// The balance is derived from the two running sums: a credit of 500 and a debit of 120 show 380.
void CNewPFAccount::LoadRecord(const CAccountSet& s) {
  m_AccountID = s.m_AccountID;
  m_name = s.m_AcctName;
  m_commission = s.m_DefComm;
  m_hypothetical = s.m_Hypo ? 1 : 0;
  m_identification = s.m_AcctNo;
  m_balance = s.m_Credit - s.m_Debit;
  // Only the first letter counts. 'M' and 'S' both select 0, which OnOK turns into 'S'; an empty
  // or other type leaves the selector as the caller set it.
  const char letter = s.m_AcctType.IsEmpty() ? '\0' : s.m_AcctType.GetString()[0];
  if (letter == 'F') m_typeSelector = 1;
  else if (letter == 'M' || letter == 'S') m_typeSelector = 0;
}

// m_type is set by OnOK, so the result is complete only after the dialog was accepted. After a
// change, openingBalance carries the current balance that LoadRecord computed, not an amount the
// user entered.
CAccountData CNewPFAccount::Data() const {
  CAccountData d;
  d.accountNo = m_identification;
  d.accountName = m_name;
  d.accountType = m_type;
  d.hypothetical = m_hypothetical != 0;
  d.defaultCommission = m_commission;
  d.openingBalance = m_balance;
  return d;
}

void CNewPFAccount::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 8020, m_name);
  DDV_MaxChars(dx, m_name, 30);
  DDX_Text(dx, 8023, m_identification);
  DDV_MaxChars(dx, m_identification, 30);
  DDX_Text(dx, 8025, m_commission);
  DDX_Text(dx, 5185, m_balance);
  DDX_Check(dx, 5177, m_hypothetical);
}

// The balance is rounded before the base call sends it to the edit. Modes 2 to 4 relabel that
// edit, since for an existing account it shows a running balance, and it cannot be typed over
// there.
BOOL CNewPFAccount::OnInitDialog() {
  m_balance = ToCents(m_balance);
  CDialog::OnInitDialog();
  if (m_mode == 2) {
    SetWindowText("Edit Account");
    SetDlgItemText(IDOK, "Update");
    SetDlgItemText(5190, "Account Balance");
    SetReadOnly(this, 5185);
  } else if (m_mode == 3) {
    SetWindowText("Close Account");
    SetDlgItemText(IDOK, "Close Account");
    SetDlgItemText(5190, "Account Balance");
  } else if (m_mode == 4) {
    SetWindowText("Account Properties");
    SetDlgItemText(IDOK, "Done");
    SetDlgItemText(5190, "Account Balance");
  }
  if (m_mode == 3 || m_mode == 4) {
    // A check box has no read-only state, so it is disabled, while the edits stay selectable.
    if (CWnd* w = GetDlgItem(5177)) w->EnableWindow(FALSE);
    for (int id : {8020, 8023, 8025, 5185}) SetReadOnly(this, id);
  }
  return TRUE;
}

// Closing or viewing an account changes no field, so both skip the required and duplicate checks.
void CNewPFAccount::OnOK() {
  if (m_mode == 3 || m_mode == 4) {
    CDialog::OnOK();
    return;
  }
  if (!UpdateData(TRUE)) return;
  if (m_name.IsEmpty() || m_identification.IsEmpty()) {
    Refuse(this, m_name.IsEmpty() ? 8020 : 8023, IDS_REQUIRED_FIELD);
    return;
  }
  // Walks the set until the first clash and closes it in either case; a null set counts as no
  // clash. The comparison is case-sensitive, so "Cash" and "CASH" can coexist. In mode 2 the
  // account's own record is ignored, or saving it unchanged would be refused.
  const auto clashes = [this](CAccountSet* s, bool byName) {
    bool clash = false;
    for (; s && !s->IsEOF() && !clash; s->MoveNext()) {
      const bool same = byName ? std::strcmp(s->m_AcctName, m_name) == 0 : std::strcmp(s->m_AcctNo, m_identification) == 0;
      clash = same && !(m_mode == 2 && s->m_AccountID == m_AccountID);
    }
    if (s) s->Close();
    return clash;
  };
  // A document without a portfolio id passes -1, because 0 would search the accounts of every
  // portfolio, as the second query does on purpose. The name set is closed before the
  // identification query starts, and a name clash skips that query.
  if (m_pDoc) {
    // Names are unique within the portfolio, identifications among every
    // active account.
    if (clashes(m_pDoc->QueryAccounts(m_pDoc->m_PortfolioID > 0 ? m_pDoc->m_PortfolioID : -1, 0, nullptr, TRUE), true) ||
        clashes(m_pDoc->QueryAccounts(0, 0, nullptr, TRUE), false)) {
      Refuse(this, 0, IDS_DUPLICATE_ACCOUNT);
      return;
    }
  }
  // DoDataExchange has no control for the selector, so the letter follows from what LoadRecord or
  // the caller put there. EndDialog is called directly because the transfer has already succeeded
  // above.
  m_type = m_typeSelector == 1 ? 'F' : 'S';
  EndDialog(IDOK);
}

// ----- cash movements

BEGIN_MESSAGE_MAP(CTrans1, CDialog)
  ON_BN_CLICKED(5181, OnCalendar)
END_MESSAGE_MAP()

CTrans1::CTrans1(CWnd* parent) : CDialog(IDD_CASH_TRANSACTION, parent) {}

// The account and the type come from m_trans, which the caller fills, and the rest from the edits.
// TransID is copied separately so that a change or delete still points at the stored record.
CTransaction CTrans1::Result() const {
  CTransaction t = portfolio::CashMovement(m_trans.AccountID, m_trans.TransType, m_amount, m_date, m_time, m_notes);
  t.TransID = m_trans.TransID;
  return t;
}

void CTrans1::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, 5189, m_amount);
  DDX_Text(dx, 5182, m_notes);
  DDX_Text(dx, 5185, m_balance);
  DDX_DateText(dx, 5019, m_date);
  DDX_TimeText(dx, 5020, m_time);
}

// Members are filled first and the base call then shows them; captions and read-only states follow
// once the controls hold their values.
BOOL CTrans1::OnInitDialog() {
  if (m_mode >= 2) {
    m_date = m_trans.Date;
    m_time = m_trans.Time;
    // A cash movement keeps its amount in the transaction's Price field.
    m_amount = m_trans.Price;
    m_notes = m_trans.Notes;
  } else {
    m_date = m_time = COleDateTime::GetCurrentTime();
  }
  std::string caption = "Transaction Activity - ";
  // One account lookup supplies both the caption and the balance that a withdrawal is tested
  // against. Without a document or an account, the caption stays short and m_balance keeps its
  // earlier value.
  if (m_trans.AccountID > 0 && m_pDoc) {
    CAccountSet* s = m_pDoc->QueryAccounts(0, m_trans.AccountID, nullptr, FALSE);
    if (s && !s->IsEOF()) {
      caption += std::string(s->m_AcctName) + " Account";
      m_balance = ToCents(s->m_Credit - s->m_Debit);
    }
    if (s) s->Close();
  }
  CDialog::OnInitDialog();
  SetWindowText(caption.c_str());
  SetDlgItemText(5192, GetTransTypeName(m_trans.TransType <= portfolio::kWithdrawal ? m_trans.TransType : 0));
  if (m_mode == 2) SetDlgItemText(IDOK, "Update");
  else if (m_mode == 3) SetDlgItemText(IDOK, "Delete");
  else if (m_mode == 4) SetDlgItemText(IDOK, "Done");
  if (m_mode == 3 || m_mode == 4) {
    for (int id : {5019, 5020, 5189, 5182}) SetReadOnly(this, id);
    // The calendar writes into the date edit, which read-only would not prevent, so its button is
    // hidden in these modes.
    if (CWnd* w = GetDlgItem(5181)) w->ShowWindow(SW_HIDE);
  }
  return TRUE;
}

void CTrans1::OnOK() {
  if (!UpdateData(TRUE)) return;
  // 0.0001 itself is refused, as the message says.
  if (m_amount <= 0.0001) {
    Refuse(this, 5189, IDS_NOT_ABOVE_ZERO);
    return;
  }
  // Only a new withdrawal is held to the balance, and taking out exactly the balance is allowed:
  // with 250.00 available, 250.00 passes and 250.01 is refused.
  if (m_mode == 1 && m_trans.TransType == portfolio::kWithdrawal && m_amount > m_balance) {
    Refuse(this, 5189, IDS_WITHDRAWAL_TOO_LARGE);
    return;
  }
  EndDialog(IDOK);
}

void CTrans1::OnCalendar() { m_calendar.Show(GetDlgItem(5181), GetDlgItem(5019)); }

// ----- exit position

namespace {

constexpr UINT IDS_SELECT_SECURITY_FIRST = 61498;
constexpr UINT IDS_NOT_NEGATIVE = 61457;
// These three tables share the row index k. Row k shows m_lots[m_firstShown - 1 + k], where
// m_firstShown counts from 1: with m_firstShown at 4, the rows show lots 3, 4 and 5 of the vector.
constexpr int kRowShares[3] = {5185, 8024, 8028};
constexpr int kRowPrice[3] = {5186, 8026, 8029};
constexpr int kRowCommission[3] = {5187, 8027, 8030};

// Empty or unreadable text gives 0 and reading stops at the first character that does not fit, so
// "12x" gives 12. Callers therefore have no failure to handle.
double ItemNumber(const CWnd* dlg, int id) {
  return std::strtod(ItemText(dlg, id).GetString(), nullptr);
}

}  // namespace

// A list box gets the messages of its built-in scroll bar itself, so the dialog would not notice a
// scroll. The base class scrolls first and the parent is told afterwards, because the dialog then
// reads the new top index.
BEGIN_MESSAGE_MAP(CLotListBox, CListBox)
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

void CLotListBox::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  CListBox::OnVScroll(code, pos, bar);
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hWnd));
}

// CSellDlg keeps the sale in m_lots, and its three edit rows are a movable window onto that
// vector. LoadLots fills the vector, ShowRows copies from it to the rows, and ReadRows and
// DoDataExchange copy back. The overall price, shares and commission are spread over the lots when
// their edits lose the focus.
BEGIN_MESSAGE_MAP(CSellDlg, CDialog)
  ON_CBN_SELCHANGE(8014, OnSecurityChanged)
  ON_CBN_KILLFOCUS(8014, OnSecurityKillFocus)
  ON_EN_KILLFOCUS(8023, OnPriceKillFocus)
  ON_EN_KILLFOCUS(8022, OnPriceKillFocus)
  ON_EN_KILLFOCUS(8025, OnCommissionKillFocus)
  ON_EN_KILLFOCUS(5186, OnRowPriceKillFocus)
  ON_EN_KILLFOCUS(8026, OnRowPriceKillFocus)
  ON_EN_KILLFOCUS(8029, OnRowPriceKillFocus)
  ON_EN_KILLFOCUS(5185, OnRowKillFocus)
  ON_EN_KILLFOCUS(8024, OnRowKillFocus)
  ON_EN_KILLFOCUS(8028, OnRowKillFocus)
  ON_EN_KILLFOCUS(5187, OnRowKillFocus)
  ON_EN_KILLFOCUS(8027, OnRowKillFocus)
  ON_EN_KILLFOCUS(8030, OnRowKillFocus)
  ON_BN_CLICKED(8019, OnToggleLots)
  ON_BN_CLICKED(5181, OnCalendar)
  ON_LBN_SELCHANGE(8021, OnLotSelected)
  ON_WM_VSCROLL()
  ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

CSellDlg::CSellDlg(CWnd* parent) : CDialog(IDD_EXIT_POSITION, parent) {}

std::vector<CTransaction> CSellDlg::Transactions(std::vector<LONG>* lotsClosed) const {
  return portfolio::SaleTransactions(m_AccountID, m_symbol, m_lots, m_date, m_time, lotsClosed);
}

void CSellDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // The two DDX_Control calls attach the member objects to their windows on the first transfer, so
  // the list and the combo cannot be used before the base OnInitDialog has run.
  DDX_Control(dx, 8021, m_list);
  DDX_Control(dx, 8014, m_securities);
  DDX_Text(dx, 8023, m_priceText);
  for (int k = 0; k < 3; ++k) DDX_Text(dx, kRowPrice[k], m_rowPriceText[k]);
  DDX_Text(dx, 8025, m_commission);
  for (int k = 0; k < 3; ++k) DDX_Text(dx, kRowCommission[k], m_rowCommission[k]);
  // Fail throws, so the first negative commission ends the transfer and m_lots is left as it was.
  // PrepareEditCtrl names the field that gets the focus.
  if (dx->m_bSaveAndValidate) {
    const int ids[4] = {8025, kRowCommission[0], kRowCommission[1], kRowCommission[2]};
    const double values[4] = {m_commission, m_rowCommission[0], m_rowCommission[1], m_rowCommission[2]};
    for (int i = 0; i < 4; ++i) {
      if (values[i] < 0) {
        dx->PrepareEditCtrl(ids[i]);
        AfxMessageBox(IDS_NOT_NEGATIVE, MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
      }
    }
  }
  DDX_Text(dx, 8022, m_shares);
  // The limit is the m_available computed by LoadLots, because its own exchange comes further
  // down.
  DDV_MinMaxDouble(dx, m_shares, 0, m_available);
  for (int k = 0; k < 3; ++k) {
    DDX_Text(dx, kRowShares[k], m_rowShares[k]);
    const size_t lot = static_cast<size_t>(m_firstShown - 1 + k);
    // A row without a lot is limited to 0, so no shares can be entered for a lot that does not
    // exist.
    DDV_MinMaxDouble(dx, m_rowShares[k], 0, lot < m_lots.size() ? m_lots[lot].Remaining : 0);
  }
  DDX_Text(dx, 8020, m_available);
  DDX_DateText(dx, 5019, m_date);
  DDX_TimeText(dx, 5020, m_time);
  // The lots are written only after the checks above have passed. Unreadable price text parses as
  // negative and is stored as 0, the value for a lot without a price. Lots scrolled out of view
  // keep what they had.
  if (dx->m_bSaveAndValidate) {
    for (int k = 0; k < 3; ++k) {
      const size_t lot = static_cast<size_t>(m_firstShown - 1 + k);
      if (lot >= m_lots.size()) continue;
      m_lots[lot].SellQuantity = m_rowShares[k];
      const double p = ParsePriceText(m_rowPriceText[k]);
      m_lots[lot].SellPrice = p > 0 ? p : 0;
      m_lots[lot].SellCommission = m_rowCommission[k];
    }
  }
}

BOOL CSellDlg::OnInitDialog() {
  m_symbol.MakeUpper();
  CDialog::OnInitDialog();

  // The list's lines line up with the three edit rows beside it.
  CRect row1, row2, list;
  GetDlgItem(kRowShares[0])->GetWindowRect(&row1);
  GetDlgItem(kRowShares[1])->GetWindowRect(&row2);
  m_list.GetWindowRect(&list);
  // MoveWindow wants client coordinates. The two edit rows can stay in screen coordinates because
  // only their distance is used.
  ScreenToClient(&list);
  const int h = row2.top - row1.top;
  m_list.SetItemHeight(0, static_cast<UINT>(h));
  // With rows 22 pixels apart and a border of 1, the height is 66 + 2 + 11 = 79.
  m_list.MoveWindow(list.left, list.top, list.Width(), 3 * h + 2 * GetSystemMetrics(SM_CYBORDER) + h / 2);

  if (m_pDoc && m_AccountID > 0) {
    if (!m_symbolFixed) {
      CTransSet* s = m_pDoc->QueryOpenLots(m_AccountID);
      for (; s && !s->IsEOF(); s->MoveNext()) {
        // One symbol may have several open lots, but the combo offers it once.
        if (m_securities.FindStringExact(-1, s->m_Symbol) < 0) m_securities.AddString(s->m_Symbol);
      }
      if (s) s->Close();
    } else {
      m_securities.AddString(m_symbol);
      m_securities.EnableWindow(FALSE);
    }
    m_securities.SelectString(-1, m_symbol);
    LoadLots();
  }
  ComputeTotals();
  CRect whole;
  GetWindowRect(&whole);
  // Measured before the toggle below shrinks the window; OnToggleLots needs this height to open it
  // again. That call inverts m_lotsShown, so the dialog opens in the opposite of the member's
  // starting state.
  m_fullHeight = whole.Height();
  EnableLotEdits(!m_symbol.IsEmpty());
  OnToggleLots();
  FetchPrice();
  return TRUE;
}

// A price that is already set is kept, so a typed one is not replaced. Any failure to get a usable
// quote returns silently and leaves the field for the user.
void CSellDlg::FetchPrice() {
  if (m_price != 0 || m_symbol.IsEmpty()) return;
  RTSecurity quote;
  constexpr int kFromTheCache = 0x10000;
  if (quote.ReqSecurity(m_symbol, "", static_cast<RTSecurityType>(98), kFromTheCache, static_cast<ServiceLimit>(0)) !=
          1 ||
      quote.GetLastError() != 0)
    return;
  int32_t status = 0;
  const float price = quote.GetSecFloat(4, &status);
  if (status < 0 || price == 0) return;
  m_price = price;
  // The cache entry tells the formatter how to write the price for this security; without one it
  // gets null.
  CDoubleToFractRep rep(quote.GetCacheEntry() ? &quote : nullptr);
  m_priceText = rep.ToString(m_price);
  if (!m_hWnd) return;
  UpdateData(FALSE);
  m_securities.SetWindowText(m_symbol);
}

void CSellDlg::EnableLotEdits(bool on) {
  for (int id : {8022, kRowShares[0], kRowShares[1], kRowShares[2]}) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  }
}

// Rebuilds m_lots in two passes: the open lots are read and their set closed, then earlier sales
// are subtracted lot by lot. A lot of 100 with sales of 30 and 20 has 50 remaining; with an
// untouched lot of 40, m_available becomes 90.
void CSellDlg::LoadLots() {
  m_lots.clear();
  m_firstShown = 1;
  if (!m_pDoc) return;
  CTransSet* s = m_pDoc->QueryOpenLotsOfSymbol(m_symbol, m_AccountID);
  for (; s && !s->IsEOF(); s->MoveNext()) {
    SellLot lot;
    lot.TransID = s->m_TransID;
    lot.Date.ParseDateTime(s->m_Date, VAR_DATEVALUEONLY);
    lot.Symbol = s->m_Symbol;
    lot.Remaining = s->m_Quantity;
    lot.Price = s->m_Price;
    lot.Multiplier = s->m_Multiplier;
    lot.SecType = s->m_SecType;
    lot.TransType = s->m_TransType;
    m_lots.push_back(lot);
  }
  if (s) s->Close();
  if (m_lots.empty()) return;
  // The commission is charged once for the whole sale, so the first lot carries it in full and the
  // sum over the lots stays right.
  m_lots.front().SellCommission = m_commission;
  m_available = 0;
  for (SellLot& lot : m_lots) {
    CTransSet* sold = m_pDoc->QueryChildTransactions(lot.TransID, portfolio::kSell);
    for (; sold && !sold->IsEOF(); sold->MoveNext()) lot.Remaining -= sold->m_Quantity;
    if (sold) sold->Close();
    m_available += lot.Remaining;
  }
  m_list.ResetContent();
  const int stops[2] = {35, 60};
  m_list.SetTabStops(2, stops);
  for (const SellLot& lot : m_lots) {
    CString line;
    line.Format("%s\t%s\t%s", lot.Date.Format("%m/%d/%Y").GetString(),
                FormatDecimal(lot.Remaining, 8, 0).GetString(),
                FormatDecimal(lot.Price, 8, 2).GetString());
    // Scrolling and selection treat list line n as m_lots[n], so the list must keep the order in
    // which the lines are added.
    m_list.SetItemData(m_list.AddString(line), static_cast<DWORD_PTR>(lot.TransID));
  }
  // The shares are spread before ShowRows, which copies the resulting quantities into the rows.
  portfolio::DistributeShares(m_lots, m_shares);
  ShowRows();
}

void CSellDlg::ShowRows() {
  for (int k = 0; k < 3; ++k) {
    const size_t lot = static_cast<size_t>(m_firstShown - 1 + k);
    const bool has = lot < m_lots.size();
    m_rowShares[k] = has ? m_lots[lot].SellQuantity : 0;
    m_rowCommission[k] = has ? m_lots[lot].SellCommission : 0;
    if (has && m_lots[lot].SellPrice > 0) m_rowPriceText[k] = FormatDecimal(m_lots[lot].SellPrice, 4, 0);
    else if (!has) m_rowPriceText[k].Empty();
  }
  UpdateData(FALSE);
  m_securities.SelectString(-1, m_symbol);
}

// Works on all lots, including those scrolled out of view. A value is quantity times multiplier
// times price: 5 at a multiplier of 100 and a price of 2.5 give 1250. A lot without a price adds
// shares and commission but no value.
void CSellDlg::ComputeTotals() {
  double shares = 0, commission = 0, value = 0, total = 0;
  for (const SellLot& lot : m_lots) {
    if (lot.SellQuantity > 0) shares += lot.SellQuantity;
    if (lot.SellCommission > 0) commission += lot.SellCommission;
    if (lot.SellPrice > 0) {
      const double v = lot.SellQuantity * lot.Multiplier * lot.SellPrice;
      value += v;
      total += v + lot.SellCommission;
    }
  }
  SetDlgItemText(5180, FormatDecimal(shares, 8, 0));
  SetDlgItemText(5184, FormatDecimal(commission, 4, 2));
  SetDlgItemText(5179, FormatDecimal(value, 4, 2));
  SetDlgItemText(5178, FormatDecimal(total, 4, 2));
}

// When a kill-focus notification arrives, the focus is already with the next control. Handlers
// that could complain return early on this, so Cancel works without a message about unfinished
// input.
bool CSellDlg::FocusGoesToCancel() const {
  const CWnd* focus = GetFocus();
  return focus && focus->GetDlgCtrlID() == IDCANCEL;
}

// Stores the shares and commissions without the range checks, which wait for OnOK. It must run
// while m_firstShown still describes the rows on screen, or values would land in the wrong lots.
// Row prices are stored by their own handler.
void CSellDlg::ReadRows() {
  for (int k = 0; k < 3; ++k) {
    const size_t lot = static_cast<size_t>(m_firstShown - 1 + k);
    if (lot >= m_lots.size()) continue;
    m_lots[lot].SellQuantity = ItemNumber(this, kRowShares[k]);
    m_lots[lot].SellCommission = ItemNumber(this, kRowCommission[k]);
  }
}

void CSellDlg::OnSecurityChanged() {
  const int sel = m_securities.GetCurSel();
  if (sel >= 0) m_securities.GetLBText(sel, m_symbol);
  EnableLotEdits(!m_symbol.IsEmpty());
  // LoadLots returns early when the symbol has no open lots, so the row members and the available
  // count are cleared first and the previous security's figures do not stay in the fields.
  for (int k = 0; k < 3; ++k) {
    m_rowPriceText[k].Empty();
    m_rowShares[k] = m_rowCommission[k] = 0;
  }
  m_available = 0;
  for (int id : {5180, 5179, 5184}) SetDlgItemText(id, "");
  LoadLots();
  UpdateData(FALSE);
  ComputeTotals();
}

void CSellDlg::OnSecurityKillFocus() {
  if (FocusGoesToCancel()) return;
  if (m_symbol.IsEmpty())
    AfxMessageBox(IDS_SELECT_SECURITY_FIRST, MB_OK | MB_ICONEXCLAMATION);
  else
    FetchPrice();
}

void CSellDlg::OnPriceKillFocus() {
  if (FocusGoesToCancel()) return;
  m_priceText = ItemText(this, 8023);
  const double p = ParsePriceText(m_priceText);
  // Negative means unreadable, while 0 is accepted. The price is withdrawn from the lots and the
  // rows too, so that no total is built on the old one, and the text is selected for retyping.
  if (p < 0) {
    m_price = 0;
    for (SellLot& lot : m_lots) lot.SellPrice = 0;
    for (int k = 0; k < 3; ++k) {
      m_rowPriceText[k].Empty();
      SetDlgItemText(kRowPrice[k], "");
    }
    Refuse(this, 8023, IDS_REQUIRED_FIELD);
    if (CEdit* e = static_cast<CEdit*>(GetDlgItem(8023))) e->SetSel(0, -1);
    return;
  }
  m_price = p;
  m_shares = ItemNumber(this, 8022);
  for (int k = 0; k < 3; ++k) m_rowPriceText[k] = m_priceText;
  // The overall figures win over the rows: the quantities are spread afresh and each lot takes
  // this price, replacing shares and prices typed for single lots. This also happens when only the
  // share count was left.
  portfolio::DistributeShares(m_lots, m_shares);
  for (SellLot& lot : m_lots) lot.SellPrice = m_price;
  ShowRows();
  ComputeTotals();
}

void CSellDlg::OnCommissionKillFocus() {
  m_commission = ItemNumber(this, 8025);
  if (!m_lots.empty()) m_lots.front().SellCommission = m_commission;
  ShowRows();
  ComputeTotals();
}

void CSellDlg::OnRowPriceKillFocus() {
  if (FocusGoesToCancel()) return;
  // The three price edits share this handler, so all rows are read again. Unreadable text becomes
  // a price of 0 without a message.
  for (int k = 0; k < 3; ++k) {
    m_rowPriceText[k] = ItemText(this, kRowPrice[k]);
    const size_t lot = static_cast<size_t>(m_firstShown - 1 + k);
    if (lot >= m_lots.size()) continue;
    const double p = ParsePriceText(m_rowPriceText[k]);
    m_lots[lot].SellPrice = p > 0 ? p : 0;
  }
  ComputeTotals();
}

void CSellDlg::OnRowKillFocus() {
  ReadRows();
  ComputeTotals();
}

void CSellDlg::OnToggleLots() {
  CRect whole, edge;
  GetWindowRect(&whole);
  m_lotsShown = !m_lotsShown;
  int height = m_fullHeight;
  if (!m_lotsShown) {
    // Folded, the window ends where control 5188 begins. Both tops are screen coordinates: a
    // window at 100 with the control at 340 becomes 240 high.
    GetDlgItem(5188)->GetWindowRect(&edge);
    height = edge.top - whole.top;
  }
  SetWindowPos(nullptr, 0, 0, whole.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetDlgItemText(8019, m_lotsShown ? "&Lots <<" : "&Lots >>");
}

void CSellDlg::OnCalendar() { m_calendar.Show(GetDlgItem(5181), GetDlgItem(5019)); }

void CSellDlg::OnLotSelected() {
  const int sel = m_list.GetCurSel();
  if (sel < 0) return;
  const int row = sel + 1 - m_firstShown;
  if (row >= 0 && row < 3) GotoDlgCtrl(GetDlgItem(kRowShares[row]));
}

void CSellDlg::OnVScroll(UINT, UINT, CScrollBar*) {
  // The order matters: the edits are saved under the old first lot, then the window moves, then
  // the rows are filled from the new one. A top index of 3 makes m_firstShown 4.
  ReadRows();
  m_firstShown = m_list.GetTopIndex() + 1;
  ShowRows();
}

// An owner-drawn list asks for its height while it is being created, before the edit rows can be
// measured. OnInitDialog replaces this with the real row distance.
void CSellDlg::OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) { mis->itemHeight = 22; }

void CSellDlg::OnOK() {
  // This transfer also copies the visible rows into m_lots, so ValidateSale sees the latest input.
  // It returns 0 when the sale is acceptable and otherwise the id of the message to show.
  if (!UpdateData(TRUE)) return;
  const bool timeValid = m_date.GetStatus() == COleDateTime::valid && m_time.GetStatus() == COleDateTime::valid;
  const bool priceValid = ParsePriceText(m_priceText) >= 0;
  if (!priceValid) m_price = 0;
  if (const unsigned message = portfolio::ValidateSale(m_lots, timeValid, priceValid)) {
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(IDOK);
}

// ----- enter position

namespace {

// Each pair is the stored security type and the string resource with its name. The type travels as
// item data, because its position in the combo is a different number.
constexpr int kSecurityTypes[4][2] = {{1, 8100}, {2, 8103}, {8, 8105}, {9, 8119}};
constexpr char kCurrentPriceField[] = {4, 0};
constexpr RTSecurityType kAnySecurityType = static_cast<RTSecurityType>(98);

}  // namespace

// CBuyDialog is itself the receiver of its quote: RequestPrice opens the request and OnSecChanged
// takes the price when it comes. OnOK and OnShortSale share one set of checks and differ in the
// transaction type they record.
BEGIN_MESSAGE_MAP(CBuyDialog, CDialog)
  ON_BN_CLICKED(3, OnShortSale)
  ON_CBN_KILLFOCUS(5183, OnSecurityLeft)
  ON_CBN_SELCHANGE(5183, OnSecurityLeft)
  ON_EN_KILLFOCUS(8023, OnAmountLeft)
  ON_EN_KILLFOCUS(8022, OnAmountLeft)
  ON_EN_KILLFOCUS(8025, OnAmountLeft)
  ON_EN_KILLFOCUS(5019, OnDateLeft)
  ON_EN_KILLFOCUS(5020, OnDateLeft)
  ON_BN_CLICKED(5181, OnCalendar)
END_MESSAGE_MAP()

CBuyDialog::CBuyDialog(CWnd* parent) : CDialog(IDD_ENTER_POSITION, parent) {}

// Ends a request that is still open, so that it does not outlive the dialog that receives it.
CBuyDialog::~CBuyDialog() { CloseSecurity(); }

void CBuyDialog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 5183, m_securities);
  DDX_Control(dx, 5179, m_secTypes);
  DDX_Text(dx, 8023, m_priceText);
  DDX_CBString(dx, 5183, m_symbolText);
  DDX_Text(dx, 8022, m_shares);
  DDX_Text(dx, 5182, m_notes);
  DDV_MaxChars(dx, m_notes, 125);
  DDX_Text(dx, 8025, m_commission);
  DDX_Text(dx, 5178, m_totalText);
  DDX_DateText(dx, 5019, m_date);
  DDX_TimeText(dx, 5020, m_time);
}

// The price is zeroed so that the previous symbol's price cannot be taken for the new one, and the
// old request is closed before the next is made. The answer arrives in OnSecChanged.
void CBuyDialog::RequestPrice() {
  m_symbol.MakeUpper();
  m_price = 0;
  CloseSecurity();
  ReqSecurity(m_symbol, kCurrentPriceField, kAnySecurityType, 1, static_cast<ServiceLimit>(0));
}

// 100 shares at 12.5 with a commission of 9.95 give "1259.9500".
void CBuyDialog::RefreshTotal() { m_totalText.Format("%.4f", m_shares * m_price + m_commission); }

// Sets the two text members only. The caller has to bring them to the screen, by the base
// OnInitDialog or by setting the controls.
void CBuyDialog::ShowPriceAndTotal() {
  CDoubleToFractRep rep(GetCacheEntry() ? this : nullptr);
  m_priceText = rep.ToString(m_price);
  RefreshTotal();
}

void CBuyDialog::OnSecChanged() {
  RTSecurity::OnSecChanged();
  if (!IsRequested()) return;
  int32_t status = 0;
  const float price = GetSecFloat(4, &status);
  // A negative status means there is no price yet, so the request stays open for the next change.
  // The first price closes it, and later ticks do not overwrite what the user types.
  if (status < 0) return;
  CloseSecurity();
  m_price = price;
  ShowPriceAndTotal();
  // The price may come before the window exists; the members then reach the controls in
  // OnInitDialog. Setting just these two controls leaves other half-typed fields alone.
  if (m_hWnd) {
    SetDlgItemText(8023, m_priceText);
    SetDlgItemText(5178, m_totalText);
  }
}

BOOL CBuyDialog::OnInitDialog() {
  const bool shown = m_mode >= 2 && m_mode <= 4;
  if (shown) {
    m_price = m_trans.Price;
    m_shares = m_trans.Quantity;
    m_commission = m_trans.Commission;
    m_date = m_trans.Date;
    m_time = m_trans.Time;
    m_notes = m_trans.Notes;
  } else {
    m_date = m_time = COleDateTime::GetCurrentTime();
    if (!m_symbol.IsEmpty()) RequestPrice();
  }
  ShowPriceAndTotal();
  if (shown && m_symbol.IsEmpty()) m_symbol = m_trans.Symbol;
  m_symbol.MakeUpper();
  m_symbolText = m_symbol;
  CDialog::OnInitDialog();

  if (shown) {
    static const char* const kCaptions[3][2] = {
        {"Edit Transaction - ", "Update"}, {"Delete Transaction - ", "Delete"}, {"Transaction Properties - ", "Done"}};
    // The table starts at mode 2, so mode 3 uses entry 1, the delete texts.
    SetWindowText(CString(kCaptions[m_mode - 2][0]) + m_symbol);
    SetDlgItemText(IDOK, kCaptions[m_mode - 2][1]);
    if (m_mode != 2) m_secTypes.EnableWindow(FALSE);
    m_securities.EnableWindow(FALSE);
    SetDlgItemText(5184, "Activity Type");
    // For a stored transaction, the field that otherwise shows the total shows the activity type,
    // which is why its label changes too.
    SetDlgItemText(5178, GetTransTypeName(m_trans.TransType));
    CString price;
    price.Format("%.4f", m_trans.Price);
    SetDlgItemText(8023, price);
  }
  for (const auto& [value, text] : kSecurityTypes) {
    CString name;
    AfxLoadString(static_cast<UINT>(text), name);
    m_secTypes.SetItemData(m_secTypes.AddString(name), static_cast<DWORD_PTR>(value));
  }
  // Finds the entry by its item data, not by its position. A type that is not in the list leaves
  // the selection unchanged.
  const auto selectType = [this](int value) {
    for (int i = 0; i < m_secTypes.GetCount(); ++i) {
      if (static_cast<int>(m_secTypes.GetItemData(i)) == value) m_secTypes.SetCurSel(i);
    }
  };
  if (m_mode <= 2) {
    if (!m_symbolFixed) {
      m_secTypes.SetCurSel(0);
      if (m_pDoc && m_AccountID > 0) {
        CTransSet* s = m_pDoc->QueryOpeningTransactions(m_AccountID);
        for (; s && !s->IsEOF(); s->MoveNext()) {
          if (m_securities.FindStringExact(-1, s->m_Symbol) < 0) m_securities.AddString(s->m_Symbol);
        }
        if (s) s->Close();
      }
      // A symbol without an opening transaction in this account is not in the list, so it is put
      // into the combo as text.
      const int at = m_symbol.IsEmpty() ? -1 : m_securities.FindStringExact(-1, m_symbol);
      if (at >= 0) m_securities.SetCurSel(at);
      else m_securities.SetWindowText(m_symbol);
    } else {
      m_securities.AddString(m_symbol);
      m_securities.SetCurSel(0);
      m_securities.EnableWindow(FALSE);
      selectType(m_trans.SecType);
      if (m_mode == 1) m_secTypes.EnableWindow(FALSE);
    }
  } else {
    m_securities.AddString(m_symbol);
    m_securities.SetCurSel(0);
    selectType(m_trans.SecType);
    if (CWnd* w = GetDlgItem(5181)) w->ShowWindow(SW_HIDE);
    for (int id : {5019, 5020, 8022, 8023, 5182, 8025}) SetReadOnly(this, id);
  }
  return TRUE;
}

void CBuyDialog::OnSecurityLeft() {
  if (m_mode != 1 || m_symbolFixed) return;
  // During a selection change the combo's own text is still the old one, so the chosen entry is
  // read from the list. The text is used when nothing is selected, that is, for a typed symbol.
  const int sel = m_securities.GetCurSel();
  CString symbol;
  if (sel >= 0) m_securities.GetLBText(sel, symbol);
  else m_securities.GetWindowText(symbol);
  symbol.MakeUpper();
  // Asked for again only when the symbol changes: leaving the combo once
  // more must not undo a price the user typed.
  if (symbol.IsEmpty() || (symbol == m_symbol && m_price != 0)) return;
  m_symbol = symbol;
  RequestPrice();
}

void CBuyDialog::OnAmountLeft() {
  if (m_mode != 1) return;
  const CWnd* focus = GetFocus();
  if (focus && focus->GetDlgCtrlID() == IDCANCEL) return;
  CString typed = ItemText(this, 8023);
  m_shares = std::strtod(ItemText(this, 8022).GetString(), nullptr);
  m_commission = std::strtod(ItemText(this, 8025).GetString(), nullptr);
  const double p = ParsePriceText(typed);
  if (p < 0) {
    m_price = 0;
    // The message box takes the focus, which can call this handler again for another amount field.
    // With "0" in the price edit, that call finds a readable price and shows no second message.
    // The user's text is put back afterwards for correction.
    SetDlgItemText(8023, "0");
    AfxMessageBox(IDS_REQUIRED_FIELD, MB_OK | MB_ICONEXCLAMATION);
    SetDlgItemText(8023, typed);
    GotoDlgCtrl(GetDlgItem(8023));
    return;
  }
  m_price = p;
  m_priceText = typed;
  RefreshTotal();
  SetDlgItemText(5178, m_totalText);
}

// A date or time that cannot be read is not reported here; it only leaves the member invalid, and
// CheckOpening refuses a bad time.
void CBuyDialog::OnDateLeft() {
  if (m_mode != 1) return;
  CString text = ItemText(this, 5019);
  m_date.ParseDateTime(text, VAR_DATEVALUEONLY);
  text = ItemText(this, 5020);
  m_time.ParseDateTime(text, VAR_TIMEVALUEONLY);
}

void CBuyDialog::OnCalendar() {
  if (m_mode == 3 || m_mode == 4) return;
  m_calendar.Show(GetDlgItem(5181), GetDlgItem(5019));
}

// Call it only after CheckOpening succeeded, which guarantees that m_priceText is current and
// readable. Symbol and price are taken again here because the focus handlers update them only in
// mode 1. Without a selected type the result is 0.
void CBuyDialog::TakeResult(BYTE type) {
  m_resultTransType = type;
  const int sel = m_secTypes.GetCurSel();
  m_resultSecType = sel >= 0 ? static_cast<BYTE>(m_secTypes.GetItemData(sel)) : 0;
  m_symbol = ItemText(this, 5183);
  m_symbol.MakeUpper();
  m_price = ParsePriceText(m_priceText);
  EndDialog(IDOK);
}

bool CBuyDialog::CheckOpening() {
  if (!UpdateData(TRUE)) return false;
  const bool timeValid = m_time.GetStatus() == COleDateTime::valid;
  const portfolio::TradeCheck check = portfolio::CheckTrade(m_priceText, m_shares, ItemText(this, 5183), timeValid);
  if (!check.message) return true;
  // The check names the field at fault, which is translated to its control; whatever is not price,
  // shares or symbol goes to the time edit.
  const int focus = check.focus == portfolio::TradeField::Price    ? 8023
                    : check.focus == portfolio::TradeField::Shares ? 8022
                    : check.focus == portfolio::TradeField::Symbol ? 5183
                                                                   : 5020;
  Refuse(this, focus, check.message);
  if (focus == 8023) {
    if (CEdit* e = static_cast<CEdit*>(GetDlgItem(8023))) e->SetSel(0, -1);
  }
  return false;
}

void CBuyDialog::OnOK() {
  if (m_mode == 3 || m_mode == 4) {
    EndDialog(IDOK);
    return;
  }
  if (CheckOpening()) TakeResult(portfolio::kBuy);
}

// A short sale gets the same checks as a buy: without them an unreadable
// price was stored as -1 and a lot of 0 shares could never be valued.
void CBuyDialog::OnShortSale() {
  if (m_mode == 1 && CheckOpening()) TakeResult(portfolio::kSellShort);
}

// ----- portfolio list

BEGIN_MESSAGE_MAP(CPortfoliosDlg, CDialog)
  ON_LBN_DBLCLK(8024, OnOK)
END_MESSAGE_MAP()

CPortfoliosDlg::CPortfoliosDlg(CWnd* parent) : CDialog(IDD_PORTFOLIO_LIST, parent) {}

BOOL CPortfoliosDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = static_cast<CListBox*>(GetDlgItem(8024));
  const int stop = 80;
  list->SetTabStops(1, &stop);
  list->ResetContent();
  if (m_pDoc) {
    CPortfolioSet* s = m_pDoc->QueryPortfolios(0, nullptr, nullptr);
    for (; s && !s->IsEOF(); s->MoveNext()) {
      // A portfolio that is already open is left out, so the list cannot open it twice.
      if (CPortfolioDoc::IsPortfolioOpen(s->m_PortfolioID)) continue;
      const CString line = s->m_PFName + "\t" + s->m_PortfolioAcc;
      // The id is stored with the line, since skipped portfolios make the line number useless for
      // finding it.
      list->SetItemData(list->AddString(line), static_cast<DWORD_PTR>(s->m_PortfolioID));
    }
    if (s) s->Close();
  }
  return TRUE;
}

void CPortfoliosDlg::OnOK() {
  const auto* list = static_cast<CListBox*>(GetDlgItem(8024));
  const int sel = list->GetCurSel();
  // Also reached by a double click. With nothing selected the dialog still ends with IDOK, so the
  // caller must test m_PortfolioID for -1.
  m_PortfolioID = sel >= 0 ? static_cast<LONG>(list->GetItemData(sel)) : -1;
  EndDialog(IDOK);
}
