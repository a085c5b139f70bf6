#pragma once
// The record dialogs of the portfolio manager: a portfolio (CNewPortfolio),
// an account (CNewPFAccount) and a cash movement (CTrans1). Each collects
// and checks its data; the caller writes the record. Modes: 1 new, 2 edit,
// 3 close or delete, 4 properties (read-only).
#include "platform/mfcwin/afxwin.h"
#include "portfolio/pfdoc.h"
#include "shell/windows/calendar_ctl.h"

constexpr UINT IDD_NEW_PORTFOLIO = 5238;
constexpr UINT IDD_NEW_PF_ACCOUNT = 5239;
constexpr UINT IDD_CASH_TRANSACTION = 5299;

// The names of the transaction types (strings 61465 to 61470); empty for
// any other code.
CString GetTransTypeName(int type);

class CNewPortfolio : public CDialog {
 public:
  explicit CNewPortfolio(CWnd* parent = nullptr);
  void LoadRecord(const CPortfolioSet& s);
  CPortfolioData Data() const;

  int m_mode = 1;
  LONG m_PortfolioID = 0;
  CPortfolioDoc* m_pDoc = nullptr;
  CString m_name, m_identification, m_firstName, m_lastName, m_phone, m_address, m_city, m_state, m_zipCode;
  double m_taxRate = 0;
  COleDateTime m_fiscalYear, m_inception;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CNewPFAccount : public CDialog {
 public:
  explicit CNewPFAccount(CWnd* parent = nullptr);
  void LoadRecord(const CAccountSet& s);
  CAccountData Data() const;

  int m_mode = 1;
  LONG m_AccountID = 0;
  CPortfolioDoc* m_pDoc = nullptr;
  CString m_name, m_identification;
  double m_commission = 0;
  double m_balance = 0;
  int m_hypothetical = 0;
  int m_typeSelector = 0;  // 0 "S", 1 "F"
  char m_type = 'S';

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

class CTrans1 : public CDialog {
 public:
  explicit CTrans1(CWnd* parent = nullptr);
  // The movement the caller writes from the dialog's data.
  CTransaction Result() const;

  double m_amount = 0;
  CString m_notes;
  double m_balance = 0;
  CPopupCalendar m_calendar;
  COleDateTime m_date, m_time;
  CTransaction m_trans;
  CPortfolioDoc* m_pDoc = nullptr;
  int m_mode = 1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnCalendar();
  DECLARE_MESSAGE_MAP()
};
