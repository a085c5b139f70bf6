#pragma once
// The document of a portfolio window: its pages (the Summary page, then one
// page per active account in name order), the display settings and the
// server's state, and its database half: its connection to "DSN=ZEVPF",
// its three record sets and every query and write on them. The document's
// own file holds nothing: saving writes an empty ".prt", opening one shows
// the chooser of portfolios. Each query sets
// its set's filter and sort (values bound, never spliced into SQL), opens
// it and returns it on its first row, or null after telling the user. A
// trade or cash movement, its posting to the account and a lot's change of
// Active go in one database transaction: all of it is stored or none.
#include <array>
#include <functional>
#include <vector>

#include "platform/mfc/afx.h"
#include "platform/mfcwin/afx_doc.h"
#include "portfolio/pfsets.h"
#include "portfolio/transaction.h"
#include "rt/rtserver.h"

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

class CPortfolioDoc : public CDocument, public RTServer_Event {
  DECLARE_DYNCREATE(CPortfolioDoc)
 public:
  // The template: its resources (strings, menu, accelerators, tool bar).
  static constexpr UINT kTemplateId = 12610;
  // The views' update hints: a row (0), a page after a change of settings
  // (1) or of the page shown (2), a row to highlight (3).
  static constexpr LPARAM kHintRow = 0, kHintSettings = 1, kHintPage = 2, kHintHighlight = 3;

  CPortfolioDoc();
  ~CPortfolioDoc() override;
  // Whether a portfolio document alive shows that portfolio.
  static BOOL IsPortfolioOpen(LONG portfolioID);
  // Every portfolio document alive, oldest first.
  static std::vector<CPortfolioDoc*> OpenDocuments();

  // ----- The document ----------------------------------------------------------
  // A new portfolio with its first account, both written in one database
  // transaction; FALSE when a dialog is cancelled or a write fails.
  BOOL OnNewDocument() override;
  // An existing portfolio, chosen when there are several; the path is not used.
  BOOL OnOpenDocument(LPCTSTR path) override;
  void DeleteContents() override;
  BOOL IsModified() override { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) override;
  void Serialize(CArchive&) override {}

  BOOL BuildPages(const char* name, const char* identification);
  void SelectPage(int index, BOOL flag);
  // The new account's page after the page at *index; *index becomes its
  // index, negated when it went at the end. Null when the account cannot
  // be written or read back.
  CPFPage* AddAccountPage(int* index, const CAccountData& account);
  // Closes the account of page *index; the page before it (or the Summary
  // page) becomes current and *index its index.
  void CloseAccountPage(int* index);
  int CountPages() const { return static_cast<int>(m_pages.size()); }
  CPFPage* GetPage(int index) const;  // by page index (1 the Summary page); null when none
  const std::vector<CPFPage*>& Pages() const { return m_pages; }
  int GetPageMode() const;
  void SetPageMode(int mode);
  void SetPortfolioTitle(const char* name);
  const CString& WindowTitle() const { return m_windowTitle; }
  void ApplyDisplaySettings();
  // ApplyDisplaySettings on every open portfolio (the options' hook).
  static void ApplyDisplaySettingsToOpenDocuments();
  void MarkPagesForRefresh();
  // The idle refresh: a budgeted repaint pass of the current page; TRUE
  // while rows are still waiting.
  BOOL OnIdleRefresh(LONG count);

  // RTServer_Event: connect and disconnect.
  void OnServerConnect(int dialogFlow) override;
  void OnServerDisconnect() override;

  // Display settings: the quote lists' six colours (gainers, losers text;
  // gainers, losers, neutral back; neutral text) and their two further
  // settings, the font.
  std::array<uint32_t, 6> m_colours{};
  int32_t m_rankingLength = 0, m_rankingInterval = 0;
  uint32_t GainerColour() const { return m_colours[0]; }
  uint32_t LoserColour() const { return m_colours[1]; }
  uint32_t NeutralColour() const { return m_colours[5]; }
  CString m_fontFace = "Arial";
  BOOL m_bold = FALSE;
  BOOL m_italic = FALSE;
  int m_fontSize = 8;
  BOOL m_disconnected = FALSE;

  // Opens the connection ("DSN=ZEVPF") and makes the tables it lacks;
  // FALSE after telling the user.
  BOOL ConnectDatabase();
  void DisconnectDatabase();
  CDatabase& Database() { return m_database; }

  // The portfolio this document shows (-1 while none is chosen), and the
  // account of its current page.
  LONG m_PortfolioID = -1;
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
  // Every open position of the account, in the order of its oldest open
  // lot, each with its lots as ReadTransaction gives them: one statement for
  // the account, not one per position.
  BOOL ReadPositions(LONG accountID, std::vector<CPFItem>& positions);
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
  // An edited buy or sale also sets its lot's Active by what is left of it;
  // a lot's quantity below what was sold from it is refused.
  BOOL ChangeTransaction(const CTransaction& oldTrans, const CTransaction& newTrans);
  static constexpr const char* kLotOversoldText =
      "The quantity of this lot (%s) can not be less than the %s shares already sold from it.";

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
  BOOL RecomputeLot(LONG lotID);
  // The open lots of the account (of one symbol when one is given), oldest
  // first, each reduced by what is already sold against it.
  BOOL ReadOpenLots(LONG accountID, const char* symbol, const std::function<void(CTransaction&)>& each);

  void TakeProgramSettings();
  // The page's columns built, the page in the list at `at` (end: appended).
  CPFPage* NewPage(const char* name, char kind, LONG accountID, int index);
  void UpdateViews(LPARAM hint, CObject* object) { UpdateAllViews(nullptr, hint, object); }

  CDatabase m_database;
  std::vector<CPFPage*> m_pages;
  CString m_windowTitle;
};
