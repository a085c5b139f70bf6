/*
 * Reads and writes the portfolio database for a document: portfolios, accounts and transactions,
 * through one recordset per table that the document owns and each query reuses. A query sets
 * filter and sort, reopens its set and hands it back, so a result lasts only until the next query
 * on that table. A user's trade goes through RecordTransactions, RemoveTransaction or
 * ChangeTransaction, which put the transaction row, the account's cash and the lot's open flag
 * into one database transaction between BeginWork and EndWork. Database errors end as a message
 * box and a null or FALSE result, which the trade methods turn into a rollback.
 */
#include "portfolio/pfdoc.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/mfcwin/afx_misc.h"
#include "platform/odbc/datasource.h"
#include "platform/odbc/filter.h"
#include "platform/win32/msgbox.h"
#include "portfolio/pfitem.h"
#include "portfolio/pfpage.h"


namespace {

using platform::odbc::Filter;

// The error text is appended directly to these, so each one ends with its own trailing space.
constexpr const char* kPortfoliosPrefix = "could not open Database (Portfolios): ";
constexpr const char* kUpdatePortfolioPrefix = "Could not update Transaction (UpdatePortfolio): ";
constexpr const char* kAccountsPrefix = "could not open Database (Accounts):1 ";
constexpr const char* kUpdateAccountPrefix = "Could not update Transaction (UpdateAccount): ";
constexpr const char* kTransactionsPrefix = "could not open Database (Transactions): ";
constexpr const char* kWritePrefix = "could not write to Database (WriteTransaction): ";
constexpr const char* kUpdateTransPrefix = "Could not update Transaction (UpdateTransaction): ";
constexpr const char* kDeletePrefix = "Could not delete Transaction (Delete Transaction): ";
constexpr const char* kConnectPrefix =
    "could not open Database. Check the DSN and make sure the database file is not read only: ";
// The window half (pfdoc_window.cpp) names the other prefixes.

Filter Id(const char* column, LONG v) { return Filter::equals(column, static_cast<int32_t>(v)); }
// A null pointer compares as empty text, since a std::string must not be built from null.
Filter Text(const char* column, const char* v) { return Filter::equals(column, std::string(v ? v : "")); }

// A write needs an open set that takes writes; else the generic failure.
void RequireWritable(CRecordset* set, bool append) {
  // Throwing, rather than returning a flag, sends a null, closed or read-only set into the
  // callers' catch blocks, so it is reported like a failure of the database itself.
  if (!set || !set->IsOpen() || !(append ? set->CanAppend() : set->CanUpdate())) AfxThrowDBException(AFX_SQL_ERROR);
}

// Copies only what the dialog edits. m_Active is not touched, so an update keeps the stored flag
// and AddPortfolio has to set it itself.
void StorePortfolio(CPortfolioSet& s, const CPortfolioData& d) {
  s.m_PFName = d.name;
  s.m_PortfolioAcc = d.identification;
  s.m_FirstName = d.firstName;
  s.m_LastName = d.lastName;
  s.m_Phone = d.phone;
  s.m_Address = d.address;
  s.m_City = d.city;
  s.m_State = d.state;
  s.m_ZipCode = d.zipCode;
  s.m_TaxRate = d.taxRate;
  // Both dates are written as text with the month first: 5 March 2001 becomes 03/05/2001. Such
  // text does not sort by date.
  s.m_FiscalYearDate = d.fiscalYearDate.Format("%m/%d/%Y");
  s.m_InceptionDate = d.inceptionDate.Format("%m/%d/%Y");
}

// Leaves m_PortfolioID, m_Credit and m_Active alone: AddAccount fills them for a new row, and an
// edit of the account's data must not reset its cash.
void StoreAccount(CAccountSet& s, const CAccountData& d) {
  s.m_AcctNo = d.accountNo;
  s.m_AcctName = d.accountName;
  // The type is a single character, turned into a string of length one because the member takes
  // text.
  s.m_AcctType = std::string(1, d.accountType).c_str();
  s.m_Hypo = d.hypothetical;
  s.m_DefComm = d.defaultCommission;
  s.m_MaintenanceRate = 0;
}

// Every portfolio document alive, for IsPortfolioOpen.
std::vector<const CPortfolioDoc*>& LiveDocuments() {
  // The list holds plain pointers and owns nothing. The constructor adds a document and the
  // destructor takes it out, which keeps dead documents from being found here.
  static std::vector<const CPortfolioDoc*> docs;
  return docs;
}

}  // namespace

// The sets only receive the database's address here; nothing is opened until ConnectDatabase and
// the first query. The two registrations at the end are undone by the destructor.
CPortfolioDoc::CPortfolioDoc()
    : m_pPortfolioSet(new CPortfolioSet(&m_database)),
      m_pAccountSet(new CAccountSet(&m_database)),
      m_pTransSet(new CTransSet(&m_database)) {
  LiveDocuments().push_back(this);
  RTServer::addEventListener(*this);
}

// Returns a copy of the list, so a caller may open or close documents while walking it. A pointer
// in the copy is still invalid once its document is destroyed.
std::vector<CPortfolioDoc*> CPortfolioDoc::OpenDocuments() {
  std::vector<CPortfolioDoc*> out;
  for (const CPortfolioDoc* d : LiveDocuments()) out.push_back(const_cast<CPortfolioDoc*>(d));
  return out;
}

// An id of zero or less is never reported as open, even when a document holds that same value.
BOOL CPortfolioDoc::IsPortfolioOpen(LONG portfolioID) {
  for (const CPortfolioDoc* d : LiveDocuments()) {
    if (portfolioID > 0 && d->m_PortfolioID == portfolioID) return TRUE;
  }
  return FALSE;
}

// Leaves the listener and document lists first, so neither leads to a half-destroyed object. The
// recordsets are closed before the database they work on, and deleted last.
CPortfolioDoc::~CPortfolioDoc() {
  RTServer::removeEventListener(*this);
  std::erase(LiveDocuments(), this);
  DeleteContents();
  DisconnectDatabase();
  delete m_pPortfolioSet;
  delete m_pAccountSet;
  delete m_pTransSet;
}

BOOL CPortfolioDoc::ConnectDatabase() {
  if (m_database.IsOpen()) return TRUE;
  // The hook has to be in place before OpenEx, because opening the source is what may call for its
  // creation.
  platform::odbc::setCreationHook(platform::odbc::kPortfolioSource, portfolio::CreatePortfolioSchema);
  try {
    m_database.OpenEx("DSN=ZEVPF", CDatabase::noOdbcDialog);
    // A configured source starts without the tables; make them on first use.
    portfolio::CreatePortfolioSchema(m_database.connection());
    return TRUE;
  } catch (CDBException& e) {
    AfxMessageBox((std::string(kConnectPrefix) + e.m_strError.GetString()).c_str(), MB_OK | MB_ICONEXCLAMATION);
  } catch (const platform::odbc::Error& e) {
    AfxMessageBox((std::string(kConnectPrefix) + e.what()).c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
  // The schema step can fail after the source has opened. Closing here keeps the next call from
  // finding an open database and returning TRUE without the tables.
  m_database.Close();
  return FALSE;
}

void CPortfolioDoc::DisconnectDatabase() {
  for (CRecordset* s : {static_cast<CRecordset*>(m_pPortfolioSet), static_cast<CRecordset*>(m_pAccountSet),
                        static_cast<CRecordset*>(m_pTransSet)})
    if (s && s->IsOpen()) s->Close();
  if (m_database.IsOpen()) m_database.Close();
}

// Closes the set before showing the message, which also drops a half-made edit. Callers therefore
// test IsOpen before they close a set after a failed write.
void CPortfolioDoc::ReportError(const char* prefix, const CDBException& e, CRecordset* set) {
  if (set && set->IsOpen()) set->Close();
  AfxMessageBox((std::string(prefix) + e.m_strError.GetString()).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Returns the same set it was given, now on the first matching row. Null means the query failed; a
// query that matches nothing returns the set at IsEOF, so callers need both tests.
template <typename Set>
Set* CPortfolioDoc::OpenQuery(Set* set, const char* prefix) {
  try {
    if (set->IsOpen()) set->Close();
    set->Open();
    return set;
  } catch (CDBException& e) {
    ReportError(prefix, e, set);
    return nullptr;
  }
}

// A row on a page that is not current is only noted in that page's m_changedRows; a row on the
// current page is marked dirty at once.
void CPortfolioDoc::OnRowChanged(CPFPage* page, CPFObj* row) {
  if (!page || !row) return;
  if (page != m_pCurrentPage) page->m_changedRows.insert(row);
  else page->MarkRowDirty(row);
}

// ----- queries

CPortfolioSet* CPortfolioDoc::QueryPortfolios(LONG id, const char* acc, const char* name) {
  CPortfolioSet* s = m_pPortfolioSet;
  // No key clears the filter: a keyed query before must not narrow "all".
  if (id > 0) s->m_filter = Id("PortfolioID", id);
  else if (acc && *acc) s->m_filter = Text("PortfolioAcc", acc);
  else if (name && *name) s->m_filter = Text("PFName", name);
  else s->m_filter = Filter();
  return OpenQuery(s, kPortfoliosPrefix);
}

// The first usable key wins: a portfolio id hides the account id, and that hides the account
// number. To look up one account, pass 0 as portfolioID, as PostToAccount does. activeOnly narrows
// whichever key was chosen.
CAccountSet* CPortfolioDoc::QueryAccounts(LONG portfolioID, LONG accountID, const char* accountNo, BOOL activeOnly) {
  CAccountSet* s = m_pAccountSet;
  Filter f;
  if (portfolioID > 0) f = Id("PortfolioID", portfolioID);
  else if (accountID > 0) f = Id("AccountID", accountID);
  else if (accountNo && *accountNo) f = Text("AcctNo", accountNo);
  if (activeOnly) f = std::move(f) && Filter::isTrue("Active");
  s->m_filter = std::move(f);
  s->m_sort = "AcctName";
  return OpenQuery(s, kAccountsPrefix);
}

CTransSet* CPortfolioDoc::QueryOpenLots(LONG accountID) {
  CTransSet* s = m_pTransSet;
  s->m_filter = Id("AccountID", accountID) && Filter::equals("TransType", uint8_t{portfolio::kBuy}) &&
                Filter::isTrue("Active");
  s->m_sort = "TransID";
  return OpenQuery(s, kTransactionsPrefix);
}

// An empty or null symbol and kAnyTransType each leave out their condition, so the account alone
// can select the rows.
CTransSet* CPortfolioDoc::QueryTransactions(LONG accountID, const char* symbol, int type) {
  CTransSet* s = m_pTransSet;
  Filter f = Id("AccountID", accountID);
  if (symbol && *symbol) f = std::move(f) && Text("Symbol", symbol);
  if (type != portfolio::kAnyTransType) f = std::move(f) && Filter::equals("TransType", static_cast<uint8_t>(type));
  s->m_filter = std::move(f);
  s->m_sort = "TransID";
  return OpenQuery(s, kTransactionsPrefix);
}

CTransSet* CPortfolioDoc::QueryOpenLotsOfSymbol(const char* symbol, LONG accountID) {
  CTransSet* s = m_pTransSet;
  s->m_filter = Id("AccountID", accountID) && Text("Symbol", symbol) &&
                Filter::equals("TransType", uint8_t{portfolio::kBuy}) && Filter::isTrue("Active");
  s->m_sort = "TransID";
  return OpenQuery(s, kTransactionsPrefix);
}

// Active is not tested, so lots already used up are returned along with the open ones.
CTransSet* CPortfolioDoc::QueryOpeningTransactions(LONG accountID) {
  CTransSet* s = m_pTransSet;
  s->m_filter = Id("AccountID", accountID) && (Filter::equals("TransType", uint8_t{portfolio::kBuy}) ||
                                               Filter::equals("TransType", uint8_t{portfolio::kSellShort}));
  return OpenQuery(s, kTransactionsPrefix);
}

// A caller that passes its own set keeps m_pTransSet, and the row it stands on, undisturbed.
// Without one, any earlier transaction query result is replaced.
CTransSet* CPortfolioDoc::QueryTransactionByID(LONG id, CTransSet* set) {
  CTransSet* s = set ? set : m_pTransSet;
  s->m_filter = Id("TransID", id);
  return OpenQuery(s, kTransactionsPrefix);
}

// MasterTrans in a closing trade holds the TransID of the lot it closes, so this finds what was
// sold or bought back against one lot.
CTransSet* CPortfolioDoc::QueryChildTransactions(LONG master, int type) {
  CTransSet* s = m_pTransSet;
  Filter f = Id("MasterTrans", master);
  if (type != portfolio::kAnyTransType) f = std::move(f) && Filter::equals("TransType", static_cast<uint8_t>(type));
  s->m_filter = std::move(f);
  return OpenQuery(s, kTransactionsPrefix);
}

// ----- writes

template <typename Store>
BOOL CPortfolioDoc::EditRow(CRecordset* set, const char* prefix, Store store) {
  // The set must already stand on the row to change. Storing comes after Edit, so that Update sees
  // the new values as changes. On success or a refusal by store the set stays open for the caller
  // to close; after an exception ReportError has closed it.
  try {
    RequireWritable(set, false);
    set->Edit();
    if (!store()) {
      set->CancelUpdate();
      return FALSE;
    }
    set->Update();
    return TRUE;
  } catch (CDBException& e) {
    ReportError(prefix, e, set);
    return FALSE;
  }
}

// Reopens the set with whatever filter it has at that moment, so callers choose the filter first.
// The members are filled after AddNew because AddNew clears them. The set ends up closed on every
// path.
template <typename Store>
BOOL CPortfolioDoc::AppendRow(CRecordset* set, const char* prefix, Store store) {
  try {
    if (set->IsOpen()) set->Close();
    set->Open();
    RequireWritable(set, true);
    set->AddNew();
    if (!store()) {
      set->CancelUpdate();
      set->Close();
      return FALSE;
    }
    const BOOL ok = set->Update();
    set->Close();
    return ok;
  } catch (CDBException& e) {
    ReportError(prefix, e, set);
    return FALSE;
  }
}

BOOL CPortfolioDoc::AddPortfolio(const CPortfolioData& d) {
  CPortfolioSet* s = m_pPortfolioSet;
  return AppendRow(s, kPortfoliosPrefix, [&] {
    StorePortfolio(*s, d);
    s->m_Active = TRUE;
    return true;
  });
}

BOOL CPortfolioDoc::UpdatePortfolio(CPortfolioSet* set, const CPortfolioData& d) {
  return EditRow(set, kUpdatePortfolioPrefix, [&] {
    StorePortfolio(*set, d);
    return true;
  });
}

BOOL CPortfolioDoc::AddAccount(const CAccountData& d) {
  CAccountSet* s = m_pAccountSet;
  // The set may still carry the filter of the last QueryAccounts, and AppendRow would open it with
  // that.
  s->m_filter = Filter();
  return AppendRow(s, kPortfoliosPrefix, [&] {
    s->m_PortfolioID = m_PortfolioID;
    StoreAccount(*s, d);
    // The opening balance becomes the first credit; later trades add to Credit and Debit through
    // Apply.
    s->m_Credit = d.openingBalance;
    s->m_Active = TRUE;
    return true;
  });
}

BOOL CPortfolioDoc::UpdateAccount(CAccountSet* set, const CAccountData& d) {
  return EditRow(set, kUpdateAccountPrefix, [&] {
    StoreAccount(*set, d);
    return true;
  });
}

BOOL CPortfolioDoc::UpdateAccount(CAccountSet* set, const CAccountValues& v) {
  return EditRow(set, kUpdateAccountPrefix, [&] {
    v.StoreInto(*set);
    return true;
  });
}

BOOL CPortfolioDoc::WriteTransaction(CTransaction& t) {
  CTransSet* s = m_pTransSet;
  // No row needs reading to insert one.
  s->m_filter = Filter::equals("TransID", int32_t{0}) && Filter::equals("TransID", int32_t{1});
  const BOOL ok = AppendRow(s, kWritePrefix, [&] { return s->CopyFrom(t) != FALSE; });
  // AppendRow has closed the set by now, but its members keep their values, and the new row's id
  // is taken from there.
  if (ok) t.TransID = s->m_TransID;
  return ok;
}

BOOL CPortfolioDoc::UpdateTransaction(CTransSet* set, const CTransaction& t) {
  return EditRow(set, kUpdateTransPrefix, [&] { return set->CopyFrom(t) != FALSE; });
}

BOOL CPortfolioDoc::DeleteTransaction(CTransSet* set) {
  try {
    RequireWritable(set, false);
    set->Delete();  // the set is then on the next row
    return TRUE;
  } catch (CDBException& e) {
    ReportError(kDeletePrefix, e, set);
    return FALSE;
  }
}

BOOL CPortfolioDoc::ReadOpenLots(LONG accountID, const char* symbol, const std::function<void(CTransaction&)>& each) {
  // The open lots, oldest first, each with what has been sold against it
  // summed by the database, in one statement: prepared once per connection
  // (one text for a position, one for a whole account), its values bound,
  // its rows read through bound columns into a set that is never opened (its
  // members, then CopyTo). The columns the filter fixes are not read; the
  // sum reads the sells' lot-and-type index alone.
  const platform::odbc::Dialect& d = m_database.dialect();
  const auto q = [&](const char* c) { return d.quote(c); };
  const bool onePosition = symbol != nullptr;
  CTransSet lot(&m_database);
  try {
    const std::vector<bool> read = onePosition ? lot.ColumnsBut({"AccountID", "Symbol", "TransType", "Active"})
                                               : lot.ColumnsBut({"AccountID", "TransType", "Active"});
    // The columns fixed by the filter are not fetched, so their known values are set once here;
    // CopyTo then passes them on with every row.
    lot.m_AccountID = accountID;
    if (onePosition) lot.m_Symbol = symbol;
    lot.m_TransType = portfolio::kBuy;
    lot.m_Active = TRUE;
    // Values are bound in the order of the question marks in the text. The sum in the select list
    // comes first, so kSell precedes the account, then the optional symbol, then kBuy. Active is
    // written into the text as a literal and takes no value.
    std::vector<platform::odbc::Value> params{platform::odbc::Value(uint8_t{portfolio::kSell}),
                                              platform::odbc::Value(int32_t(accountID))};
    if (onePosition) params.emplace_back(std::string(symbol));
    params.emplace_back(uint8_t{portfolio::kBuy});
    const std::string sql = "SELECT " + lot.ColumnList("l", read) + ", (SELECT SUM(s." + q("Quantity") + ") FROM " +
                            q("Transactions") + " s WHERE s." + q("MasterTrans") + " = l." + q("TransID") + " AND s." +
                            q("TransType") + " = ?) FROM " + q("Transactions") + " l WHERE l." + q("AccountID") +
                            " = ?" + (onePosition ? " AND l." + q("Symbol") + " = ?" : std::string()) + " AND l." +
                            q("TransType") + " = ? AND l." + q("Active") + " = " + d.trueLiteral() + " ORDER BY l." +
                            q("TransID");
    platform::odbc::Statement& st = m_database.connection().prepared(sql);
    st.execute(params);
    std::vector<platform::odbc::Type> types = lot.ColumnTypes(read);
    // Columns count from 1 and the sum follows the lot's own: with 12 columns read, it is column
    // 13.
    const int soldColumn = static_cast<int>(types.size()) + 1;
    types.push_back(platform::odbc::Type::Double);
    st.bindColumns(types);
    CTransaction t;
    while (st.fetch()) {
      lot.LoadFrom(st, read);
      lot.CopyTo(t);
      const platform::odbc::Value sold = st.boundValue(soldColumn);
      // The sum is null for a lot with no sells, which then stays as stored. A zero quantity is
      // skipped because it is the divisor below.
      if (!sold.isNull() && t.Quantity != 0) {
        // The commission shrinks with the lot and must be worked out before Quantity changes. For
        // 100 shares with a commission of 10 and 40 sold, (100 - 40) / 100 * 10 leaves 6, and then
        // Quantity becomes 60.
        t.Commission = (t.Quantity - sold.asDouble()) / t.Quantity * t.Commission;
        t.Quantity -= sold.asDouble();
      }
      // The same t is refilled for every row, so the callback must copy what it wants to keep.
      each(t);
    }
    // The prepared statement is shared by later calls on this connection, so its cursor is closed
    // before it is executed again.
    st.closeCursor();
  } catch (const platform::odbc::Error& e) {
    ReportError(kTransactionsPrefix, CDBException(AFX_SQL_ERROR, e.what(), e.sqlState().c_str()), nullptr);
    return FALSE;
  } catch (CDBException& e) {
    ReportError(kTransactionsPrefix, e, nullptr);
    return FALSE;
  }
  return TRUE;
}

BOOL CPortfolioDoc::ReadTransaction(const CTransaction& key, CPFItem& row) {
  // Lots are collected first, so a failed read leaves the row as it was. A symbol with no open
  // lots succeeds and leaves the row empty.
  std::vector<CTransaction> lots;
  if (!ReadOpenLots(key.AccountID, key.Symbol, [&](CTransaction& t) { lots.push_back(t); })) return FALSE;
  row.ClearLots();
  for (const CTransaction& t : lots) row.AddLot(t);
  return TRUE;
}

BOOL CPortfolioDoc::ReadPositions(LONG accountID, std::vector<CPFItem>& positions) {
  std::vector<CPFItem> found;
  // Maps a symbol to an index rather than a pointer, because found moves its elements as it grows.
  // Lots of symbols A, A, B, A go to positions 0, 0, 1, 0, so positions appear in the order of
  // their first lot.
  std::unordered_map<std::string, size_t> bySymbol;
  size_t last = 0;  // lots of one position often follow each other
  const BOOL ok = ReadOpenLots(accountID, nullptr, [&](CTransaction& t) {
    if (found.empty() || found[last].GetLot(0)->Symbol != t.Symbol) {
      const auto [at, added] = bySymbol.try_emplace(t.Symbol.str(), found.size());
      if (added) found.emplace_back();
      last = at->second;
    }
    found[last].AddLot(t);
  });
  if (!ok) return FALSE;
  positions = std::move(found);
  return TRUE;
}

// A sign of 1 books the transaction and -1 takes it back. Only the values in memory change; the
// caller writes them with UpdateAccount.
BOOL CPortfolioDoc::Apply(CAccountValues& a, const CTransaction& t, double sign) {
  const portfolio::CashEffect e = t.Effect();
  a.Debit += sign * e.debit;
  a.Credit += sign * e.credit;
  return TRUE;
}

BOOL CPortfolioDoc::PostToAccount(LONG accountID, const CTransaction& t) {
  CAccountSet* a = accountID > 0 ? QueryAccounts(0, accountID, nullptr, TRUE) : nullptr;
  if (accountID > 0 && !a) return FALSE;
  if (!a || a->IsEOF()) {
    // Posting to nothing must fail: the caller rolls the trade back.
    ReportError(kUpdateAccountPrefix,
                CDBException(AFX_SQL_ERROR, ("no active account " + std::to_string(accountID)).c_str()), a);
    return FALSE;
  }
  CAccountValues v = CAccountValues::Of(*a);
  Apply(v, t, 1);
  const BOOL ok = UpdateAccount(a, v);
  if (a->IsOpen()) a->Close();
  return ok;
}

// Corrects the account after the transaction row itself has been changed (mode 2) or deleted (mode
// 3); other modes do nothing. It works on m_CurrentAccountID, not on the AccountID in the
// transactions, so the trade's account must be the current one.
BOOL CPortfolioDoc::AdjustAccount(int mode, const CTransaction& oldTrans, const CTransaction& newTrans) {
  if (mode != 2 && mode != 3) return TRUE;
  CAccountSet* a = QueryAccounts(0, m_CurrentAccountID > 0 ? m_CurrentAccountID : -1, nullptr, FALSE);
  if (!a) return FALSE;
  if (a->IsEOF()) {
    ReportError(kUpdateAccountPrefix,
                CDBException(AFX_SQL_ERROR, ("no account " + std::to_string(m_CurrentAccountID)).c_str()), a);
    return FALSE;
  }
  CAccountValues v = CAccountValues::Of(*a);
  // Taking back the old effect and adding the new one leaves the difference: a debit of 500 edited
  // to 300 lowers Debit by 200.
  Apply(v, oldTrans, -1);
  // An edit keeps the old type: the new values count as that type.
  if (mode == 2 && oldTrans.TransType >= portfolio::kDeposit && oldTrans.TransType <= portfolio::kSell) {
    CTransaction asOld = newTrans;
    asOld.TransType = oldTrans.TransType;
    Apply(v, asOld, 1);
  }
  const BOOL ok = UpdateAccount(a, v);
  if (a->IsOpen()) a->Close();
  if (!ok) return FALSE;
  if (mode != 3 || oldTrans.TransType != portfolio::kSell) return TRUE;

  // A deleted sell gives its shares back, so its lot may be open again. With a lot of 100 and
  // sells of 60 and 40, deleting the 40 leaves 60 sold, and the lot becomes active. The sell must
  // already be gone from the table, or the sum would still count it.
  CTransSet* lot = QueryTransactionByID(oldTrans.MasterTrans);
  if (!lot) return FALSE;
  if (lot->IsEOF()) {
    lot->Close();
    return TRUE;
  }
  // Kept in a local because the query for the sells reuses the set that lot points to.
  const double lotQuantity = lot->m_Quantity;
  lot->Close();
  CTransSet* sells = QueryChildTransactions(oldTrans.MasterTrans, portfolio::kSell);
  if (!sells) return FALSE;
  double sold = 0;
  for (; !sells->IsEOF(); sells->MoveNext()) sold += sells->m_Quantity;
  sells->Close();
  if (lotQuantity > sold) {
    // The set now belongs to the query for the sells, so the lot has to be read again before it
    // can be edited.
    lot = QueryTransactionByID(oldTrans.MasterTrans);
    if (!lot) return FALSE;
    CTransaction t;
    lot->CopyTo(t);
    t.Active = TRUE;
    const BOOL written = UpdateTransaction(lot, t);
    if (lot->IsOpen()) lot->Close();
    return written;
  }
  return TRUE;
}

// ----- one database transaction per user action

BOOL CPortfolioDoc::BeginWork() {
  try {
    return m_database.BeginTrans();
  } catch (CDBException& e) {
    ReportError(kWritePrefix, e, nullptr);
    return FALSE;
  }
}

// Returns TRUE only after a commit. A rollback gives FALSE even when it succeeds, so callers can
// return this result directly. A failed commit is reported and rolled back, and a second error
// there is swallowed because the first was already shown.
BOOL CPortfolioDoc::EndWork(BOOL ok) {
  try {
    if (ok) return m_database.CommitTrans();
    m_database.Rollback();
  } catch (CDBException& e) {
    ReportError(kWritePrefix, e, nullptr);
    try {
      m_database.Rollback();
    } catch (CDBException&) {
    }
  }
  return FALSE;
}

// Works on a copy, so the caller's TransID changes only when everything was committed. A closesLot
// of 0 closes no lot.
BOOL CPortfolioDoc::RecordTransaction(CTransaction& t, LONG closesLot) {
  std::vector<CTransaction> one{t};
  std::vector<LONG> lots;
  if (closesLot) lots.push_back(closesLot);
  const BOOL ok = RecordTransactions(one, lots);
  if (ok) t.TransID = one[0].TransID;
  return ok;
}

// Writes and posts each trade in turn, then marks the used-up lots inactive. The first failure
// stops both loops, and the rollback undoes the trades already written.
BOOL CPortfolioDoc::RecordTransactions(std::vector<CTransaction>& trans, const std::vector<LONG>& closesLots) {
  if (!BeginWork()) return FALSE;
  BOOL ok = TRUE;
  for (size_t i = 0; ok && i < trans.size(); ++i) {
    ok = WriteTransaction(trans[i]) && PostToAccount(trans[i].AccountID, trans[i]);
    if (!ok) trans[i].TransID = 0;
  }
  for (size_t i = 0; ok && i < closesLots.size(); ++i) {
    CTransSet* lot = QueryTransactionByID(closesLots[i]);
    ok = lot != nullptr && !lot->IsEOF();
    if (ok) {
      CTransaction t;
      lot->CopyTo(t);
      t.Active = FALSE;
      ok = UpdateTransaction(lot, t);
    }
    if (lot && lot->IsOpen()) lot->Close();
  }
  if (!ok)
    for (CTransaction& t : trans) t.TransID = 0;
  return EndWork(ok);
}

BOOL CPortfolioDoc::RemoveTransaction(LONG transID) {
  if (!BeginWork()) return FALSE;
  CTransaction old;
  CTransSet* s = QueryTransactionByID(transID);
  BOOL ok = s != nullptr && !s->IsEOF();
  if (ok) {
    // The row is copied before the delete, which moves the set on; AdjustAccount needs the old
    // values to take back the cash effect.
    s->CopyTo(old);
    ok = DeleteTransaction(s);
  }
  if (s && s->IsOpen()) s->Close();
  ok = ok && AdjustAccount(3, old, old);
  return EndWork(ok);
}

BOOL CPortfolioDoc::ChangeTransaction(const CTransaction& oldTrans, const CTransaction& newTrans) {
  if (!BeginWork()) return FALSE;
  // The row is rewritten before any lot is recomputed, because RecomputeLot sums the quantities as
  // the table then holds them. A FALSE from any step undoes the edit as well.
  CTransSet* s = QueryTransactionByID(oldTrans.TransID);
  BOOL ok = s != nullptr && !s->IsEOF() && UpdateTransaction(s, newTrans);
  if (s && s->IsOpen()) s->Close();
  ok = ok && AdjustAccount(2, oldTrans, newTrans);
  // The lot follows its edited buy or sale: what is left of it decides
  // whether it is still open, and a buy never drops below what was sold.
  if (ok && (oldTrans.TransType == portfolio::kSell || oldTrans.TransType == portfolio::kBuyShort) &&
      oldTrans.MasterTrans > 0)
    ok = RecomputeLot(oldTrans.MasterTrans);
  if (ok && (oldTrans.TransType == portfolio::kBuy || oldTrans.TransType == portfolio::kSellShort))
    ok = RecomputeLot(oldTrans.TransID);
  return EndWork(ok);
}

// Compares a lot's quantity with its closing trades and sets Active to match. With 100 bought and
// 100 sold the lot is closed; editing the sell to 60 leaves 40 and opens it again. A missing lot
// counts as success, so the edit stands, while an oversold lot returns FALSE and makes
// ChangeTransaction roll back.
BOOL CPortfolioDoc::RecomputeLot(LONG lotID) {
  CTransSet* lot = QueryTransactionByID(lotID);
  if (!lot) return FALSE;
  if (lot->IsEOF()) {
    lot->Close();
    return TRUE;
  }
  CTransaction t;
  lot->CopyTo(t);
  lot->Close();
  // A short sale is closed by buying back, any other lot by selling.
  const int closing = t.TransType == portfolio::kSellShort ? portfolio::kBuyShort : portfolio::kSell;
  CTransSet* sells = QueryChildTransactions(lotID, closing);
  if (!sells) return FALSE;
  double sold = 0;
  for (; !sells->IsEOF(); sells->MoveNext()) sold += sells->m_Quantity;
  sells->Close();
  // Sums of fractions are not exact in a double: 0.1 + 0.2 comes out slightly above 0.3. The
  // margin keeps such a lot from being called oversold or left open with a trace of shares.
  constexpr double kEpsilon = 1e-9;
  if (sold > t.Quantity + kEpsilon) {
    CString text;
    text.Format(kLotOversoldText, FormatDecimal(t.Quantity, 8, 0).GetString(), FormatDecimal(sold, 8, 0).GetString());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  const BOOL open = t.Quantity - sold > kEpsilon;
  // Both sides are reduced to true or false first, as any nonzero BOOL means true. When the flag
  // already fits, nothing is written.
  if ((open != FALSE) == (t.Active != FALSE)) return TRUE;
  // Reading the closing trades reused the set, so it has to be put back on the lot before the
  // edit.
  lot = QueryTransactionByID(lotID);
  if (!lot || lot->IsEOF()) {
    if (lot && lot->IsOpen()) lot->Close();
    return FALSE;
  }
  t.Active = open;
  const BOOL written = UpdateTransaction(lot, t);
  if (lot->IsOpen()) lot->Close();
  return written;
}
