#pragma once
// The framework's database classes on the ODBC layer (platform/odbc/odbc.h).
//
// CDatabase is one connection (resolved by platform/odbc/datasource.h, so
// "DSN=ZEVPF" reaches the configured source or the embedded file) with its
// dialect. BeginTrans turns autocommit off until CommitTrans or Rollback.
//
// CRecordset is bound to one table (GetDefaultSQL: its name, brackets
// allowed, "[Portfolios]") and exchanges its columns through
// DoFieldExchange and the RFX_ functions. Open runs one SELECT of those
// columns with the set's structured filter (m_filter, every value a bound
// parameter) and order (m_sort) and reads the rows in that order; the
// prepared statement is kept by the connection, so a set reopened or
// requeried with a filter of the same shape runs the same statement again.
// Writes go by the table's primary key (SQLPrimaryKeys), never through a
// cursor position:
//   Edit, Update     UPDATE t SET every other column = ? WHERE key = ?
//   Delete           DELETE FROM t WHERE key = ?, and the set is then on the
//                    next row (no MoveNext after it)
//   AddNew, Update   INSERT of every column but the key; the key member
//                    then holds the new key, read back as the dialect says
// AddNew sets the members to the values they held when the set was opened
// (those of a freshly constructed set) and clears every NULL mark; a field
// marked with SetFieldNull is written as NULL. After an insert the set keeps
// its position; Requery shows the new row. A set can be updated when the
// connection is not read-only, the set was not opened read-only and the
// table has a single-column key; it can be appended to on the same terms
// but without the key.
//
// Failures throw CDBException by value (catch by reference): m_strError is
// the driver's diagnostic text, m_strStateNativeOrigin its SQLSTATE.
// CDBException::Delete exists for callers written for heap-thrown
// exceptions: a value owns nothing, so it has nothing to free.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "platform/odbc/dialect.h"
#include "platform/odbc/filter.h"
#include "platform/odbc/odbc.h"

using RETCODE = int16_t;

// Return codes carried by CDBException.
constexpr RETCODE AFX_SQL_ERROR = 1000;  // the generic failure code
constexpr RETCODE AFX_SQL_ERROR_RECORDSET_READONLY = 1001;
constexpr RETCODE AFX_SQL_ERROR_NO_CURRENT_RECORD = 1002;
constexpr RETCODE AFX_SQL_ERROR_ILLEGAL_MODE = 1003;
constexpr RETCODE AFX_SQL_ERROR_API_CONFORMANCE = 1004;
constexpr RETCODE AFX_SQL_ERROR_DRIVER = -1;  // SQL_ERROR: the driver's diagnostic

constexpr UINT AFX_DB_USE_DEFAULT_TYPE = 0xFFFFFFFF;

class CDBException : public CException {
  DECLARE_DYNAMIC(CDBException)
 public:
  explicit CDBException(RETCODE code = AFX_SQL_ERROR, const char* error = nullptr, const char* state = nullptr)
      : m_nRetCode(code), m_strError(error), m_strStateNativeOrigin(state) {}
  CString GetErrorMessage() const override;
  using CException::GetErrorMessage;
  void Delete() {}

  RETCODE m_nRetCode;
  CString m_strError;
  CString m_strStateNativeOrigin;
};

[[noreturn]] void AfxThrowDBException(RETCODE code, const char* error = nullptr);

class CDatabase : public CObject {
  DECLARE_DYNAMIC(CDatabase)
 public:
  enum DbOpenOptions { openExclusive = 0x1, openReadOnly = 0x2, useCursorLib = 0x4, noOdbcDialog = 0x8, forceOdbcDialog = 0x10 };

  CDatabase();
  ~CDatabase() override;
  CDatabase(const CDatabase&) = delete;
  CDatabase& operator=(const CDatabase&) = delete;

  // lpszDSN names a source ("ZEVPF"); lpszConnect is a connect string
  // ("ODBC;DSN=ZEVPF"); the connect string wins when it names more than
  // "ODBC;". FALSE never: a failure throws CDBException.
  virtual BOOL Open(const char* lpszDSN, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE, const char* lpszConnect = "ODBC;",
                    BOOL bUseCursorLib = TRUE);
  virtual BOOL OpenEx(const char* lpszConnectString, DWORD dwOptions = 0);
  virtual void Close();
  BOOL IsOpen() const { return conn_ != nullptr; }
  BOOL CanUpdate() const;
  BOOL CanTransact() const { return IsOpen(); }
  CString GetConnect() const;

  BOOL BeginTrans();
  BOOL CommitTrans();
  BOOL Rollback();
  // A statement of the program's own (schemas, settings), never user text.
  void ExecuteSQL(const char* lpszSQL);

  const platform::odbc::Dialect& dialect() const { return dialect_; }
  // The open connection; throws CDBException when closed.
  platform::odbc::Connection& connection();

 private:
  std::unique_ptr<platform::odbc::Connection> conn_;
  platform::odbc::Dialect dialect_;
  bool readOnly_ = false;
};

class CRecordset;

class CFieldExchange {
 public:
  enum FieldType { noFieldType = -1, outputColumn = 0, param = 1 };
  enum Operation { Columns, Load, Store };
  void SetFieldType(UINT nFieldType) { fieldType_ = static_cast<int>(nFieldType); }

  // One column: its name and type and its member; what happens depends on
  // the operation the set runs.
  void Field(const char* name, platform::odbc::Type type, void* member);

 private:
  friend class CRecordset;
  CFieldExchange(CRecordset& set, Operation op) : set_(set), op_(op) {}
  CRecordset& set_;
  Operation op_;
  int fieldType_ = outputColumn;
  size_t index_ = 0;
};

void RFX_Long(CFieldExchange* pFX, const char* szName, LONG& value);
void RFX_Int(CFieldExchange* pFX, const char* szName, int& value);  // a 16-bit column
void RFX_Byte(CFieldExchange* pFX, const char* szName, BYTE& value);
void RFX_Bool(CFieldExchange* pFX, const char* szName, BOOL& value);
void RFX_Single(CFieldExchange* pFX, const char* szName, float& value);
void RFX_Double(CFieldExchange* pFX, const char* szName, double& value);
void RFX_Text(CFieldExchange* pFX, const char* szName, CString& value, int nMaxLength = 255, int nColumnType = 12,
              short nScale = 0);

class CRecordset : public CObject {
  DECLARE_DYNAMIC(CRecordset)
 public:
  enum OpenType { dynaset, snapshot, forwardOnly, dynamic };
  enum OpenOptions { none = 0x0, readOnly = 0x4, appendOnly = 0x8 };

  explicit CRecordset(CDatabase* pDatabase = nullptr);
  ~CRecordset() override;
  CRecordset(const CRecordset&) = delete;
  CRecordset& operator=(const CRecordset&) = delete;

  // Opens the table of lpszSQL (a table name) or of GetDefaultSQL. Without
  // a database, or with a closed one, the set opens its own connection
  // with GetDefaultConnect. A failure throws CDBException.
  virtual BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, const char* lpszSQL = nullptr, DWORD dwOptions = none);
  virtual void Close();
  BOOL IsOpen() const { return open_; }
  BOOL IsEOF() const { return !open_ || pos_ >= rows_.size(); }
  BOOL IsBOF() const { return !open_ || rows_.empty(); }
  long GetRecordCount() const { return static_cast<long>(rows_.size()); }
  // Runs the SELECT again with the current filter and sort.
  BOOL Requery();

  void MoveFirst();
  void MoveNext();

  void AddNew();
  void Edit();
  // Writes the pending AddNew or Edit; TRUE when a row was written.
  BOOL Update();
  // Drops a pending AddNew or Edit: the members get the current row again.
  void CancelUpdate();
  void Delete();
  BOOL CanUpdate() const;
  BOOL CanAppend() const;

  void SetFieldNull(void* pv, BOOL bNull = TRUE);
  BOOL IsFieldNull(void* pv) const;

  virtual CString GetDefaultConnect();
  virtual CString GetDefaultSQL();
  virtual void DoFieldExchange(CFieldExchange* pFX);

  // For a query of the program's own that reads the set's columns first and
  // more after them (a join, a computed column): the columns as a select
  // list, each qualified by `alias` when one is given, and their types for
  // Statement::bindColumns; LoadFrom then sets the members from such a
  // statement's current row, as a fetch of the set would. `read` (from
  // ColumnsBut; empty for all) leaves out columns whose values the query's
  // filter fixes: their members keep what the caller put there. The set
  // needs no opening for this.
  std::vector<bool> ColumnsBut(std::initializer_list<const char*> names);
  std::string ColumnList(const char* alias = nullptr, const std::vector<bool>& read = {});
  std::vector<platform::odbc::Type> ColumnTypes(const std::vector<bool>& read = {});
  void LoadFrom(const platform::odbc::Statement& st, const std::vector<bool>& read = {});

  CDatabase* m_pDatabase;
  platform::odbc::Filter m_filter;
  platform::odbc::Sort m_sort;
  UINT m_nFields = 0;
  UINT m_nParams = 0;

 private:
  friend class CFieldExchange;
  enum class Mode { None, AddNew, Edit };
  struct Column {
    std::string name;
    platform::odbc::Type type;
    void* member;
    platform::odbc::Value initial;
  };
  using Row = std::vector<platform::odbc::Value>;

  CDatabase& database();
  const CDatabase& database() const;
  void requireOpen() const;
  void gatherColumns();
  void load(const Row& row);
  void run();
  Row store(int skip = -1);
  std::string selectSql(std::vector<platform::odbc::Value>& params) const;
  int keyIndex() const;

  std::unique_ptr<CDatabase> ownDatabase_;
  std::vector<Column> columns_;
  std::vector<bool> nulls_;
  const Row* loadRow_ = nullptr;  // what a Load exchange reads
  Row* storeRow_ = nullptr;       // what a Store exchange fills
  int storeSkip_ = -1;            // the column a Store exchange leaves out
  Row initial_;                   // the members as constructed
  std::vector<Row> rows_;
  size_t pos_ = 0;
  std::string table_;
  std::string key_;
  bool open_ = false;
  bool readOnly_ = false;
  bool appendOnly_ = false;
  Mode mode_ = Mode::None;
  // The write statements of this open, kept by the connection; made on
  // first use so that a long run of inserts builds no SQL.
  platform::odbc::Statement* insert_ = nullptr;
  platform::odbc::Statement* update_ = nullptr;
  platform::odbc::Statement* keyReader_ = nullptr;
};
