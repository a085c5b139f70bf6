#include "portfolio/pfdialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "shell/windows/ddx_date.h"

namespace {

constexpr UINT IDS_REQUIRED_FIELD = 61456;
constexpr UINT IDS_DUPLICATE_PORTFOLIO = 61484;
constexpr UINT IDS_DUPLICATE_ACCOUNT = 61485;
constexpr UINT IDS_WITHDRAWAL_TOO_LARGE = 61491;
constexpr UINT IDS_NOT_ABOVE_ZERO = 61493;

// Rounded to the cent as the balance edit shows it.
double ToCents(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return std::strtod(buf, nullptr);
}

CString ItemText(const CWnd* dlg, int id) {
  CString s;
  dlg->GetDlgItemText(id, s);
  return s;
}

void SetReadOnly(CWnd* dlg, int id) {
  if (CWnd* w = dlg->GetDlgItem(id)) w->SendMessage(EM_SETREADONLY, TRUE, 0);
}

void Refuse(CWnd* dlg, int focusId, UINT message) {
  if (focusId) {
    if (CWnd* w = dlg->GetDlgItem(focusId)) static_cast<CDialog*>(dlg)->GotoDlgCtrl(w);
  }
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

CString GetTransTypeName(int type) {
  CString s;
  if (portfolio::IsStorableTransType(type)) AfxLoadString(static_cast<UINT>(61464 + type), s);
  return s;
}

// ----- portfolio

CNewPortfolio::CNewPortfolio(CWnd* parent) : CDialog(IDD_NEW_PORTFOLIO, parent) {}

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
    if (!date->ParseDateTime(*text, VAR_DATEVALUEONLY) || date->GetStatus() != COleDateTime::valid)
      *date = COleDateTime::GetCurrentTime();
  }
}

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

void CNewPortfolio::OnOK() {
  if (m_mode == 1 || m_mode == 2) {
    const CString acc = ItemText(this, 8021);
    // An empty identification names no portfolio; the check below refuses it.
    if (!acc.IsEmpty() && m_pDoc) {
      CPortfolioSet* s = m_pDoc->QueryPortfolios(0, acc, nullptr);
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
  CDialog::OnOK();
}

// ----- account

CNewPFAccount::CNewPFAccount(CWnd* parent) : CDialog(IDD_NEW_PF_ACCOUNT, parent) {}

void CNewPFAccount::LoadRecord(const CAccountSet& s) {
  m_AccountID = s.m_AccountID;
  m_name = s.m_AcctName;
  m_commission = s.m_DefComm;
  m_hypothetical = s.m_Hypo ? 1 : 0;
  m_identification = s.m_AcctNo;
  m_balance = s.m_Credit - s.m_Debit;
  const char letter = s.m_AcctType.IsEmpty() ? '\0' : s.m_AcctType.GetString()[0];
  if (letter == 'F') m_typeSelector = 1;
  else if (letter == 'M' || letter == 'S') m_typeSelector = 0;
}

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
    if (CWnd* w = GetDlgItem(5177)) w->EnableWindow(FALSE);
    for (int id : {8020, 8023, 8025, 5185}) SetReadOnly(this, id);
  }
  return TRUE;
}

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
  const auto clashes = [this](CAccountSet* s, bool byName) {
    bool clash = false;
    for (; s && !s->IsEOF() && !clash; s->MoveNext()) {
      const bool same = byName ? std::strcmp(s->m_AcctName, m_name) == 0 : std::strcmp(s->m_AcctNo, m_identification) == 0;
      clash = same && !(m_mode == 2 && s->m_AccountID == m_AccountID);
    }
    if (s) s->Close();
    return clash;
  };
  if (m_pDoc) {
    // Names are unique within the portfolio, identifications among every
    // active account.
    if (clashes(m_pDoc->QueryAccounts(m_pDoc->m_PortfolioID > 0 ? m_pDoc->m_PortfolioID : -1, 0, nullptr, TRUE), true) ||
        clashes(m_pDoc->QueryAccounts(0, 0, nullptr, TRUE), false)) {
      Refuse(this, 0, IDS_DUPLICATE_ACCOUNT);
      return;
    }
  }
  m_type = m_typeSelector == 1 ? 'F' : 'S';
  EndDialog(IDOK);
}

// ----- cash movements

BEGIN_MESSAGE_MAP(CTrans1, CDialog)
  ON_BN_CLICKED(5181, OnCalendar)
END_MESSAGE_MAP()

CTrans1::CTrans1(CWnd* parent) : CDialog(IDD_CASH_TRANSACTION, parent) {}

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

BOOL CTrans1::OnInitDialog() {
  if (m_mode >= 2) {
    m_date = m_trans.Date;
    m_time = m_trans.Time;
    m_amount = m_trans.Price;
    m_notes = m_trans.Notes;
  } else {
    m_date = m_time = COleDateTime::GetCurrentTime();
  }
  std::string caption = "Transaction Activity - ";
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
  if (m_mode == 1 && m_trans.TransType == portfolio::kWithdrawal && m_amount > m_balance) {
    Refuse(this, 5189, IDS_WITHDRAWAL_TOO_LARGE);
    return;
  }
  EndDialog(IDOK);
}

void CTrans1::OnCalendar() { m_calendar.Show(GetDlgItem(5181), GetDlgItem(5019)); }
