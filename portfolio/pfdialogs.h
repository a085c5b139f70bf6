#pragma once
// The record dialogs of the portfolio manager: a portfolio (CNewPortfolio),
// an account (CNewPFAccount) and a cash movement (CTrans1). Each collects
// and checks its data; the caller writes the record. Modes: 1 new, 2 edit,
// 3 close or delete, 4 properties (read-only).
#include <vector>

#include "platform/mfcwin/afxwin.h"
#include "portfolio/pfdoc.h"
#include "portfolio/sale.h"
#include "rt/rtsecurity.h"
#include "shell/windows/calendar_ctl.h"

constexpr UINT IDD_NEW_PORTFOLIO = 5238;
constexpr UINT IDD_NEW_PF_ACCOUNT = 5239;
constexpr UINT IDD_CASH_TRANSACTION = 5299;
constexpr UINT IDD_EXIT_POSITION = 5275;
constexpr UINT IDD_ENTER_POSITION = 5240;
constexpr UINT IDD_PORTFOLIO_LIST = 5241;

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

// The lot list of the exit dialog: its own scrolling moves the three edit
// rows with it, so every vertical scroll goes on to the dialog.
class CLotListBox : public CListBox {
 protected:
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};

// Closing a position lot by lot: the open lots of a symbol, oldest first,
// the shares to sell spread over them, and three edit rows that follow the
// lot list. The caller writes Transactions().
class CSellDlg : public CDialog {
 public:
  explicit CSellDlg(CWnd* parent = nullptr);
  // The sell rows of the lots sold with a price, and the lots used up.
  std::vector<CTransaction> Transactions(std::vector<LONG>* lotsClosed) const;

  CString m_symbol;
  CString m_priceText;
  CString m_rowPriceText[3];
  double m_shares = 0;
  double m_rowShares[3] = {0, 0, 0};
  double m_commission = 0;
  double m_rowCommission[3] = {0, 0, 0};
  double m_available = 0;
  double m_price = 0;
  COleDateTime m_date, m_time;
  CPopupCalendar m_calendar;
  CPortfolioDoc* m_pDoc = nullptr;
  LONG m_AccountID = 0;
  std::vector<SellLot> m_lots;
  int m_firstShown = 1;
  BOOL m_lotsShown = TRUE;
  int m_fullHeight = 0;
  BOOL m_symbolFixed = FALSE;

  void LoadLots();
  void ShowRows();
  void ComputeTotals();
  // While the dialog has no price: the symbol's current price as the quote
  // cache holds it, asked for once and the request closed again.
  void FetchPrice();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnSecurityChanged();
  afx_msg void OnSecurityKillFocus();
  afx_msg void OnPriceKillFocus();
  afx_msg void OnCommissionKillFocus();
  afx_msg void OnRowPriceKillFocus();
  afx_msg void OnRowKillFocus();
  afx_msg void OnToggleLots();
  afx_msg void OnCalendar();
  afx_msg void OnLotSelected();
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  DECLARE_MESSAGE_MAP()

 private:
  bool FocusGoesToCancel() const;
  void ReadRows();
  void EnableLotEdits(bool on);
  CLotListBox m_list;
  CComboBox m_securities;
};

// Opening a position (a buy, or a short sale through command 3), and
// showing, editing or deleting a trade (modes 2 to 4). In mode 1 the
// symbol's current price is asked for once: the first quote that carries
// it fills the price and ends the request.
class CBuyDialog : public CDialog, public RTSecurity {
 public:
  explicit CBuyDialog(CWnd* parent = nullptr);
  ~CBuyDialog() override;

  double m_commission = 0;
  double m_shares = 0;
  CString m_totalText;
  CString m_notes;
  CString m_priceText;
  CString m_symbolText;
  double m_price = 0;
  CPortfolioDoc* m_pDoc = nullptr;
  CPopupCalendar m_calendar;
  COleDateTime m_date, m_time;
  BYTE m_resultSecType = 0;
  BYTE m_resultTransType = 0;
  LONG m_AccountID = 0;
  CString m_symbol;
  int m_mode = 1;
  int m_symbolFixed = 0;
  CTransaction m_trans;

  void OnSecChanged() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnShortSale();
  afx_msg void OnSecurityLeft();
  afx_msg void OnAmountLeft();
  afx_msg void OnDateLeft();
  afx_msg void OnCalendar();
  DECLARE_MESSAGE_MAP()

 private:
  void RequestPrice();
  void ShowPriceAndTotal();
  void RefreshTotal();
  void TakeResult(BYTE type);
  bool CheckOpening();
  CComboBox m_securities;
  CComboBox m_secTypes;
};

// The portfolios to open: every one of the table that no document shows
// yet, by name and identification.
class CPortfoliosDlg : public CDialog {
 public:
  explicit CPortfoliosDlg(CWnd* parent = nullptr);
  LONG m_PortfolioID = -1;  // -1 when none is chosen
  CPortfolioDoc* m_pDoc = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()
};
