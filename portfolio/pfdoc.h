#pragma once
// The portfolio document's database half: its connection to "DSN=ZEVPF",
// its three record sets and every query and write on them. Each query sets
// its set's filter and sort (values bound, never spliced into SQL), opens
// it and returns it on its first row, or null after telling the user. A
// trade or cash movement, its posting to the account and a lot's change of
// Active go in one database transaction: all of it is stored or none.
#include <vector>

#include "platform/mfc/afx.h"
#include "portfolio/pfsets.h"
#include "portfolio/transaction.h"

class CPFItem;
class CPFObj;
class CPFPage;
class CPFRowPainter;

// What the portfolio dialog hands over for a new or changed portfolio.
struct CPortfolioData {
  CString name, identification, firstName, lastName, phone, address, city, state, zipCode;
  double taxRate = 0;
  // Null dates are stored as empty texts.
  COleDateTime fiscalYearDate = Null(), inceptionDate = Null();
  static COleDateTime Null() {
    COleDateTime d;
    d.SetStatus(COleDateTime::null);
    return d;
  }
};

// What the account dialog hands over.
struct CAccountData {
  CString accountNo, accountName;
  char accountType = 'S';
  BOOL hypothetical = FALSE;
  double defaultCommission = 0;
  double openingBalance = 0;
};

class CPortfolioDoc : public CObject {
  DECLARE_DYNAMIC(CPortfolioDoc)
 public:
  CPortfolioDoc();
  ~CPortfolioDoc() override;
  // Whether a portfolio document alive shows that portfolio.
  static BOOL IsPortfolioOpen(LONG portfolioID);

  // Opens the connection ("DSN=ZEVPF") and makes the tables it lacks;
  // FALSE after telling the user.
  BOOL ConnectDatabase();
  void DisconnectDatabase();
  CDatabase& Database() { return m_database; }

  // The portfolio this document shows, and the account of its current page.
  LONG m_PortfolioID = 0;
  LONG m_CurrentAccountID = 0;
  CPFRowPainter* m_pView = nullptr;  // none until the portfolio window shows the document
  CPFPage* m_pCurrentPage = nullptr;

  // A row's values changed: a hidden page remembers the row, the current
  // one queues it for a repaint.
  virtual void OnRowChanged(CPFPage* page, CPFObj* row);

  CPortfolioSet* QueryPortfolios(LONG id, const char* acc, const char* name);
  CAccountSet* QueryAccounts(LONG portfolioID, LONG accountID, const char* accountNo, BOOL activeOnly);
  CTransSet* QueryOpenLots(LONG accountID);
  CTransSet* QueryTransactions(LONG accountID, const char* symbol, int type);
  CTransSet* QueryOpenLotsOfSymbol(const char* symbol, LONG accountID);
  CTransSet* QueryOpeningTransactions(LONG accountID);
  CTransSet* QueryTransactionByID(LONG id, CTransSet* set = nullptr);
  CTransSet* QueryChildTransactions(LONG master, int type);

  BOOL AddPortfolio(const CPortfolioData& d);
  BOOL UpdatePortfolio(CPortfolioSet* set, const CPortfolioData& d);
  BOOL AddAccount(const CAccountData& d);
  BOOL UpdateAccount(CAccountSet* set, const CAccountData& d);
  BOOL UpdateAccount(CAccountSet* set, const CAccountValues& v);
  // Inserts the row (all but TransID); t.TransID then holds the new key.
  BOOL WriteTransaction(CTransaction& t);
  BOOL UpdateTransaction(CTransSet* set, const CTransaction& t);
  BOOL DeleteTransaction(CTransSet* set);
  // The open lots of the key's account and symbol into the row's lots, each
  // reduced by what is already sold against it.
  BOOL ReadTransaction(const CTransaction& key, CPFItem& row);
  virtual BOOL PostToAccount(LONG accountID, const CTransaction& t);
  // Takes an edited (2) or deleted (3) transaction's effect out of the
  // current page's account; a deleted sell re-activates its lot while the
  // lot is not all sold.
  BOOL AdjustAccount(int mode, const CTransaction& oldTrans, const CTransaction& newTrans);

  // One database transaction each: the rows, their postings and the lots
  // they use up. Nothing is stored when any part fails.
  BOOL RecordTransaction(CTransaction& t, LONG closesLot = 0);
  BOOL RecordTransactions(std::vector<CTransaction>& trans, const std::vector<LONG>& closesLots);
  // Deletes (or changes) the transaction with that key and takes its effect
  // out of (or corrects) the current page's account.
  BOOL RemoveTransaction(LONG transID);
  BOOL ChangeTransaction(const CTransaction& oldTrans, const CTransaction& newTrans);

  CPortfolioSet* m_pPortfolioSet;
  CAccountSet* m_pAccountSet;
  CTransSet* m_pTransSet;

 protected:
  // The message box of a failed operation: prefix and the driver's text.
  void ReportError(const char* prefix, const CDBException& e, CRecordset* set);
  BOOL BeginWork();
  BOOL EndWork(BOOL ok);

 private:
  template <typename Set>
  Set* OpenQuery(Set* set, const char* prefix);
  // The current row changed by store (false: left as it was), or a new row
  // filled by it on a freshly opened set; the error reported with prefix.
  template <typename Store>
  BOOL EditRow(CRecordset* set, const char* prefix, Store store);
  template <typename Store>
  BOOL AppendRow(CRecordset* set, const char* prefix, Store store);
  BOOL Apply(CAccountValues& a, const CTransaction& t, double sign);

  CDatabase m_database;
};
