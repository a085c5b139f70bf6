#pragma once
// The three tables of the portfolio database and their record sets. The
// program makes the tables on first use (CreatePortfolioSchema): keys
// assigned by the database, money, quantities and rates DOUBLE PRECISION,
// the type codes SMALLINT, dates and times as "%m/%d/%Y" and "%H:%M:%S"
// texts.
#include "platform/odbc/afxdb.h"

namespace platform::odbc {
class Connection;
}

namespace portfolio {

// Makes whichever of the three tables the database lacks; the creation
// hook of the embedded file and the first connection to a configured
// source both run it.
void CreatePortfolioSchema(platform::odbc::Connection& c);

}  // namespace portfolio

class CPortfolioSet : public CRecordset {
  DECLARE_DYNAMIC(CPortfolioSet)
 public:
  explicit CPortfolioSet(CDatabase* pDatabase = nullptr);
  CString GetDefaultConnect() override { return "ODBC;DSN=ZEVPF"; }
  CString GetDefaultSQL() override { return "[Portfolios]"; }
  void DoFieldExchange(CFieldExchange* pFX) override;

  LONG m_PortfolioID = 0;
  CString m_PFName;
  CString m_PortfolioAcc;
  CString m_FirstName;
  CString m_LastName;
  CString m_Phone;
  CString m_Address;
  CString m_City;
  CString m_State;
  CString m_ZipCode;
  double m_TaxRate = 0;
  CString m_FiscalYearDate;
  CString m_InceptionDate;
  BOOL m_Active = TRUE;
};

class CAccountSet : public CRecordset {
  DECLARE_DYNAMIC(CAccountSet)
 public:
  explicit CAccountSet(CDatabase* pDatabase = nullptr);
  CString GetDefaultConnect() override { return "ODBC;DSN=ZEVPF"; }
  CString GetDefaultSQL() override { return "[Accounts]"; }
  void DoFieldExchange(CFieldExchange* pFX) override;

  LONG m_AccountID = 0;
  LONG m_PortfolioID = 0;
  CString m_AcctNo;
  CString m_AcctName;
  CString m_AcctType;
  CString m_Period;
  CString m_IdlePeriod;
  BOOL m_Hypo = FALSE;
  double m_Rate = 0;
  double m_IdleRate = 0;
  double m_DefComm = 0;
  double m_Debit = 0;
  double m_Credit = 0;
  double m_SMA = 0;
  double m_MaintenanceRate = 25.0;
  BOOL m_Active = TRUE;
};

// A copy of an account row, as UpdateAccount writes it back.
struct CAccountValues {
  LONG AccountID = 0;
  LONG PortfolioID = 0;
  CString AcctNo, AcctName, AcctType, Period, IdlePeriod;
  BOOL Hypo = FALSE;
  double Rate = 0, IdleRate = 0, DefComm = 0, Debit = 0, Credit = 0, SMA = 0, MaintenanceRate = 25.0;
  BOOL Active = TRUE;
  static CAccountValues Of(const CAccountSet& s);
  void StoreInto(CAccountSet& s) const;
  double Balance() const { return Credit - Debit; }
};

class CTransaction;

class CTransSet : public CRecordset {
  DECLARE_DYNAMIC(CTransSet)
 public:
  explicit CTransSet(CDatabase* pDatabase = nullptr);
  CString GetDefaultConnect() override { return "ODBC;DSN=ZEVPF"; }
  CString GetDefaultSQL() override { return "[Transactions]"; }
  void DoFieldExchange(CFieldExchange* pFX) override;

  // The current row into a transaction (TransID included), and a
  // transaction into the members (all but TransID); FALSE for a type that
  // a row cannot hold.
  void CopyTo(CTransaction& t) const;
  BOOL CopyFrom(const CTransaction& t);

  LONG m_TransID = 0;
  LONG m_AccountID = 0;
  BYTE m_TransType = 0;
  LONG m_MasterTrans = 0;
  CString m_Date;
  CString m_Time;
  CString m_Symbol;
  double m_Quantity = 0;
  double m_Multiplier = 1.0;
  double m_Price = 0;
  double m_Commission = 0;
  BYTE m_SecType = 0;
  int m_IndustryGroup = 0;
  BOOL m_Taxable = FALSE;
  BOOL m_Hypo = FALSE;
  BOOL m_Active = TRUE;
  CString m_Notes;
  BOOL m_Marginable = FALSE;
};
