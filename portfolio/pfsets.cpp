/*
 * Creates the portfolio database's three tables and their indexes, binds each table to a record
 * set, and copies rows between the sets and plain values. The table list, the RFX calls and the
 * m_nFields counts all describe the same columns, so a column has to be added or removed in all
 * three. CAccountValues and CTransaction carry a row's values away from the set's cursor. Writing
 * them back leaves the row's own key out.
 */
#include "portfolio/pfsets.h"

#include <string>
#include <vector>

#include "platform/odbc/dialect.h"
#include "platform/odbc/odbc.h"
#include "portfolio/transaction.h"

namespace portfolio {

namespace {

using platform::odbc::Dialect;
using Col = Dialect::Column;

// A table and its columns in creation order, with the key column first.
struct TableDef {
  const char* name;
  std::vector<Dialect::ColumnDef> columns;
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<TableDef>& Tables() {
  static const std::vector<TableDef> kTables = {
      {"Portfolios",
       {{"PortfolioID", Col::Key}, {"PFName", Col::Text}, {"PortfolioAcc", Col::Text}, {"FirstName", Col::Text},
        {"LastName", Col::Text}, {"Phone", Col::Text}, {"Address", Col::Text}, {"City", Col::Text},
        {"State", Col::Text}, {"ZipCode", Col::Text}, {"TaxRate", Col::Double}, {"FiscalYearDate", Col::Text},
        {"InceptionDate", Col::Text}, {"Active", Col::Bool}}},
      {"Accounts",
       {{"AccountID", Col::Key}, {"PortfolioID", Col::Int32}, {"AcctNo", Col::Text}, {"AcctName", Col::Text},
        {"AcctType", Col::Text}, {"Period", Col::Text}, {"IdlePeriod", Col::Text}, {"Hypo", Col::Bool},
        {"Rate", Col::Double}, {"IdleRate", Col::Double}, {"DefComm", Col::Double}, {"Debit", Col::Double},
        {"Credit", Col::Double}, {"SMA", Col::Double}, {"MaintenanceRate", Col::Double}, {"Active", Col::Bool}}},
      {"Transactions",
       {{"TransID", Col::Key}, {"AccountID", Col::Int32}, {"TransType", Col::UInt8}, {"MasterTrans", Col::Int32},
        {"Date", Col::Text}, {"Time", Col::Text}, {"Symbol", Col::Text}, {"Quantity", Col::Double},
        {"Multiplier", Col::Double}, {"Price", Col::Double}, {"Commission", Col::Double}, {"SecType", Col::UInt8},
        {"IndustryGroup", Col::Int16}, {"Taxable", Col::Bool}, {"Hypo", Col::Bool}, {"Active", Col::Bool},
        {"Notes", Col::Text}, {"Marginable", Col::Bool}}},
  };
  return kTables;
}

// The condition is never true, so no rows are read; the statement only shows whether the table
// name resolves. Any database error counts as the table being absent.
bool TableExists(platform::odbc::Connection& c, const Dialect& d, const char* table) {
  try {
    c.executeDirect("SELECT 1 FROM " + d.quote(table) + " WHERE 1 = 0");
    return true;
  } catch (const platform::odbc::Error&) {
    return false;
  }
}

}  // namespace

// Can be run again on a finished database. Existing tables are skipped, not altered, so a column
// added to Tables() does not reach a table that is already there. A failure to create a table goes
// to the caller, unlike a failure to create an index.
void CreatePortfolioSchema(platform::odbc::Connection& c) {
  const Dialect d = Dialect::of(c);
  for (const TableDef& t : Tables())
    if (!TableExists(c, d, t.name)) c.executeDirect(d.createTable(t.name, t.columns));
  // Lots are looked up by account, symbol and type, sells by their lot;
  // the quantity in the sells' index lets a position's sold shares be
  // summed from the index alone. (Databases made before keep their older
  // two indexes beside these.)
  static const char* const kIndexes[][3] = {
      {"TransAccountSymbolType", "Transactions", "\"AccountID\", \"Symbol\", \"TransType\""},
      {"TransMasterSold", "Transactions", "\"MasterTrans\", \"TransType\", \"Quantity\""},
  };
  for (const auto& ix : kIndexes) {
    try {
      // The third entry is inserted as it stands because it already holds a quoted column list;
      // the index and table names are quoted here.
      c.executeDirect(std::string("CREATE INDEX IF NOT EXISTS ") + d.quote(ix[0]) + " ON " + d.quote(ix[1]) + " (" +
                      ix[2] + ")");
    } catch (const platform::odbc::Error&) {
      // An index only speeds look-ups; a database without the form works unindexed.
    }
  }
}

}  // namespace portfolio

IMPLEMENT_DYNAMIC(CPortfolioSet, CRecordset)
IMPLEMENT_DYNAMIC(CAccountSet, CRecordset)
IMPLEMENT_DYNAMIC(CTransSet, CRecordset)

CPortfolioSet::CPortfolioSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 14; }

// The framework runs this for reading and for writing, so each call moves a value in whichever
// direction is in progress. The 14 calls must match the m_nFields set in the constructor.
void CPortfolioSet::DoFieldExchange(CFieldExchange* pFX) {
  // Has to come before the RFX calls, since it marks them as result columns and not as query
  // parameters.
  pFX->SetFieldType(CFieldExchange::outputColumn);
  RFX_Long(pFX, "[PortfolioID]", m_PortfolioID);
  RFX_Text(pFX, "[PFName]", m_PFName);
  RFX_Text(pFX, "[PortfolioAcc]", m_PortfolioAcc);
  RFX_Text(pFX, "[FirstName]", m_FirstName);
  RFX_Text(pFX, "[LastName]", m_LastName);
  RFX_Text(pFX, "[Phone]", m_Phone);
  RFX_Text(pFX, "[Address]", m_Address);
  RFX_Text(pFX, "[City]", m_City);
  RFX_Text(pFX, "[State]", m_State);
  RFX_Text(pFX, "[ZipCode]", m_ZipCode);
  RFX_Double(pFX, "[TaxRate]", m_TaxRate);
  RFX_Text(pFX, "[FiscalYearDate]", m_FiscalYearDate);
  RFX_Text(pFX, "[InceptionDate]", m_InceptionDate);
  RFX_Bool(pFX, "[Active]", m_Active);
}

// 16 is the number of RFX calls in DoFieldExchange below; the two change together.
CAccountSet::CAccountSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 16; }

void CAccountSet::DoFieldExchange(CFieldExchange* pFX) {
  pFX->SetFieldType(CFieldExchange::outputColumn);
  RFX_Long(pFX, "[AccountID]", m_AccountID);
  RFX_Long(pFX, "[PortfolioID]", m_PortfolioID);
  RFX_Text(pFX, "[AcctNo]", m_AcctNo);
  RFX_Text(pFX, "[AcctName]", m_AcctName);
  RFX_Text(pFX, "[AcctType]", m_AcctType);
  RFX_Text(pFX, "[Period]", m_Period);
  RFX_Text(pFX, "[IdlePeriod]", m_IdlePeriod);
  RFX_Bool(pFX, "[Hypo]", m_Hypo);
  RFX_Double(pFX, "[Rate]", m_Rate);
  RFX_Double(pFX, "[IdleRate]", m_IdleRate);
  RFX_Double(pFX, "[DefComm]", m_DefComm);
  RFX_Double(pFX, "[Debit]", m_Debit);
  RFX_Double(pFX, "[Credit]", m_Credit);
  RFX_Double(pFX, "[SMA]", m_SMA);
  RFX_Double(pFX, "[MaintenanceRate]", m_MaintenanceRate);
  RFX_Bool(pFX, "[Active]", m_Active);
}

// Takes a detached copy, which stays usable after the set moves to another row or is closed.
CAccountValues CAccountValues::Of(const CAccountSet& s) {
  CAccountValues v;
  v.AccountID = s.m_AccountID;
  v.PortfolioID = s.m_PortfolioID;
  v.AcctNo = s.m_AcctNo;
  v.AcctName = s.m_AcctName;
  v.AcctType = s.m_AcctType;
  v.Period = s.m_Period;
  v.IdlePeriod = s.m_IdlePeriod;
  v.Hypo = s.m_Hypo;
  v.Rate = s.m_Rate;
  v.IdleRate = s.m_IdleRate;
  v.DefComm = s.m_DefComm;
  v.Debit = s.m_Debit;
  v.Credit = s.m_Credit;
  v.SMA = s.m_SMA;
  v.MaintenanceRate = s.m_MaintenanceRate;
  v.Active = s.m_Active;
  return v;
}

// Fills the members only; the caller has to be on the right row and complete the edit for the
// database to change. AccountID is left alone, so the values land in whichever account the set is
// positioned on.
void CAccountValues::StoreInto(CAccountSet& s) const {
  s.m_PortfolioID = PortfolioID;
  s.m_AcctNo = AcctNo;
  s.m_AcctName = AcctName;
  s.m_AcctType = AcctType;
  s.m_Period = Period;
  s.m_IdlePeriod = IdlePeriod;
  s.m_Hypo = Hypo;
  s.m_Rate = Rate;
  s.m_IdleRate = IdleRate;
  s.m_DefComm = DefComm;
  s.m_Debit = Debit;
  s.m_Credit = Credit;
  s.m_SMA = SMA;
  s.m_MaintenanceRate = MaintenanceRate;
  s.m_Active = Active;
}

// 18 is the number of RFX calls in DoFieldExchange below.
CTransSet::CTransSet(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 18; }

void CTransSet::DoFieldExchange(CFieldExchange* pFX) {
  pFX->SetFieldType(CFieldExchange::outputColumn);
  RFX_Long(pFX, "[TransID]", m_TransID);
  RFX_Long(pFX, "[AccountID]", m_AccountID);
  RFX_Byte(pFX, "[TransType]", m_TransType);
  RFX_Long(pFX, "[MasterTrans]", m_MasterTrans);
  RFX_Text(pFX, "[Date]", m_Date);
  RFX_Text(pFX, "[Time]", m_Time);
  RFX_Text(pFX, "[Symbol]", m_Symbol);
  RFX_Double(pFX, "[Quantity]", m_Quantity);
  RFX_Double(pFX, "[Multiplier]", m_Multiplier);
  RFX_Double(pFX, "[Price]", m_Price);
  RFX_Double(pFX, "[Commission]", m_Commission);
  RFX_Byte(pFX, "[SecType]", m_SecType);
  // The member is an int, but the table's column is Int16, so values beyond -32768..32767 do not
  // fit the column.
  RFX_Int(pFX, "[IndustryGroup]", m_IndustryGroup);
  RFX_Bool(pFX, "[Taxable]", m_Taxable);
  RFX_Bool(pFX, "[Hypo]", m_Hypo);
  RFX_Bool(pFX, "[Active]", m_Active);
  RFX_Text(pFX, "[Notes]", m_Notes);
  RFX_Bool(pFX, "[Marginable]", m_Marginable);
}

void CTransSet::CopyTo(CTransaction& t) const {
  t.TransID = m_TransID;
  t.AccountID = m_AccountID;
  t.TransType = m_TransType;
  t.MasterTrans = m_MasterTrans;
  // Empty or unreadable texts leave a null value, as a new transaction has.
  t.Date.SetStatus(COleDateTime::null);
  t.Time.SetStatus(COleDateTime::null);
  // The flags keep just the date from one text and just the time from the other, matching the two
  // separate columns.
  if (!m_Date.IsEmpty()) t.Date.ParseDateTime(m_Date, VAR_DATEVALUEONLY);
  if (!m_Time.IsEmpty()) t.Time.ParseDateTime(m_Time, VAR_TIMEVALUEONLY);
  t.Symbol = m_Symbol;
  t.Quantity = m_Quantity;
  t.Multiplier = m_Multiplier;
  t.Price = m_Price;
  t.Commission = m_Commission;
  t.SecType = m_SecType;
  t.IndustryGroup = m_IndustryGroup;
  t.Taxable = m_Taxable;
  t.Hypo = m_Hypo;
  t.Active = m_Active;
  t.Notes = m_Notes;
  t.Marginable = m_Marginable;
}

BOOL CTransSet::CopyFrom(const CTransaction& t) {
  // Checked before any member is assigned, so a refused transaction leaves the set exactly as it
  // was.
  if (!portfolio::IsStorableTransType(t.TransType)) return FALSE;
  m_AccountID = t.AccountID;
  m_TransType = static_cast<BYTE>(t.TransType);
  m_MasterTrans = t.MasterTrans;
  // 5 March 2024 at five past two in the afternoon becomes "03/05/2024" and "14:05:00". With the
  // month first, these texts do not sort by date across years: "01/02/2025" comes before
  // "12/31/2024".
  m_Date = t.Date.Format("%m/%d/%Y");
  m_Time = t.Time.Format("%H:%M:%S");
  m_Symbol = t.Symbol;
  m_Quantity = t.Quantity;
  m_Multiplier = t.Multiplier;
  m_Price = t.Price;
  m_Commission = t.Commission;
  m_SecType = t.SecType;
  m_IndustryGroup = t.IndustryGroup;
  m_Taxable = t.Taxable;
  m_Hypo = t.Hypo;
  m_Active = t.Active;
  m_Notes = t.Notes;
  m_Marginable = t.Marginable;
  return TRUE;
}
