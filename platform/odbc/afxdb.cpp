/*
 * Gives MFC-style database classes on top of the odbc layer. A CDatabase owns one connection and
 * its dialect. A CRecordset reads a table's whole result into rows_ when it is opened or
 * requeried, then moves through that copy by index. DoFieldExchange is the link to the members: it
 * runs with a CFieldExchange that records the columns, loads a row into the members or stores the
 * members into a row. Open must come before moves and edits, and AddNew or Edit before Update.
 * Changed and deleted rows are found by primary key.
 */
#include "platform/odbc/afxdb.h"

#include <strings.h>

#include "platform/odbc/datasource.h"

IMPLEMENT_DYNAMIC(CDBException, CException)
IMPLEMENT_DYNAMIC(CDatabase, CObject)
IMPLEMENT_DYNAMIC(CRecordset, CObject)

namespace odbc = platform::odbc;
using odbc::Type;
using odbc::Value;

namespace {

[[noreturn]] void rethrow(const odbc::Error& e) {
  throw CDBException(AFX_SQL_ERROR_DRIVER, e.what(), e.sqlState().c_str());
}

// Runs f, turning the layer's errors into CDBException.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  // Only the layer's own errors are caught, so a CDBException thrown inside f, such as the one
  // from connection(), passes through unchanged. The catch branch needs no return value because
  // rethrow never returns.
  try {
    return f();
  } catch (const odbc::Error& e) {
    rethrow(e);
  }
}

// "[Portfolios]" and " Portfolios " are the table Portfolios.
std::string tableName(const char* sql) {
  // Null counts as empty. Blanks are trimmed before the brackets are looked at, so " [Portfolios]
  // " also gives Portfolios, while blanks inside the brackets stay.
  std::string s = sql ? sql : "";
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return s;
}

// Names are kept bare because they are later compared with the key's name and quoted by the
// dialect.
std::string columnName(const char* name) { return tableName(name); }

// The tag alone decides the cast, so it must match the member's real C++ type. Int16 stands for an
// int member, as RFX_Int passes one.
Value valueOf(Type t, const void* m) {
  switch (t) {
    case Type::Int32: return Value(static_cast<int32_t>(*static_cast<const LONG*>(m)));
    case Type::Int16: return Value(static_cast<int16_t>(*static_cast<const int*>(m)));
    case Type::UInt8: return Value(static_cast<uint8_t>(*static_cast<const BYTE*>(m)));
    case Type::Bool: return Value(*static_cast<const BOOL*>(m) != 0);
    case Type::Float: return Value(*static_cast<const float*>(m));
    case Type::Double: return Value(*static_cast<const double*>(m));
    case Type::Null:
    case Type::Text: return Value(static_cast<const CString*>(m)->str());
  }
  return {};
}

// The reverse of valueOf, with the same pairing of tag and member type. The two switches must
// change together. Int16 writes a full int, since a 16-bit write would leave half of the member
// stale.
void assign(Type t, void* m, const Value& v) {
  switch (t) {
    case Type::Int32: *static_cast<LONG*>(m) = static_cast<LONG>(v.asInt()); break;
    case Type::Int16: *static_cast<int*>(m) = static_cast<int>(v.asInt()); break;
    case Type::UInt8: *static_cast<BYTE*>(m) = static_cast<BYTE>(v.asInt()); break;
    case Type::Bool: *static_cast<BOOL*>(m) = v.asBool() ? TRUE : FALSE; break;
    case Type::Float: *static_cast<float*>(m) = static_cast<float>(v.asDouble()); break;
    case Type::Double: *static_cast<double*>(m) = v.asDouble(); break;
    case Type::Null:
    case Type::Text: *static_cast<CString*>(m) = v.asText(); break;
  }
}

}  // namespace

// ----- CDBException ---------------------------------------------------------------------------

CString CDBException::GetErrorMessage() const {
  // A text given by the thrower wins. The fixed sentences serve throws that pass a code alone, as
  // MoveNext and Edit do.
  if (!m_strError.IsEmpty()) return m_strError;
  switch (m_nRetCode) {
    case AFX_SQL_ERROR_RECORDSET_READONLY: return "The record set cannot be updated.";
    case AFX_SQL_ERROR_NO_CURRENT_RECORD: return "The record set has no current row.";
    case AFX_SQL_ERROR_ILLEGAL_MODE: return "Update was called without AddNew or Edit.";
    default: return "The database operation failed.";
  }
}

void AfxThrowDBException(RETCODE code, const char* error) { throw CDBException(code, error); }

// ----- CDatabase ------------------------------------------------------------------------------

CDatabase::CDatabase() = default;
CDatabase::~CDatabase() { Close(); }

BOOL CDatabase::Open(const char* lpszDSN, BOOL bExclusive, BOOL bReadOnly, const char* lpszConnect, BOOL bUseCursorLib) {
  (void)bUseCursorLib;
  std::string connect = lpszConnect ? lpszConnect : "";
  // rest only tells whether anything follows the "ODBC;" prefix; connect itself keeps the prefix.
  // With the DSN "Sales" and the string "ODBC;", rest is empty and the result is "DSN=Sales". With
  // a null DSN, "ODBC;" goes on as it is.
  std::string rest = connect.size() >= 5 && strncasecmp(connect.c_str(), "ODBC;", 5) == 0 ? connect.substr(5) : connect;
  if (rest.empty() && lpszDSN && *lpszDSN) connect = std::string("DSN=") + lpszDSN;
  DWORD options = (bExclusive ? openExclusive : 0) | (bReadOnly ? openReadOnly : 0);
  return OpenEx(connect.c_str(), options);
}

BOOL CDatabase::OpenEx(const char* lpszConnectString, DWORD dwOptions) {
  // The old connection goes first, so a connect that fails leaves no connection rather than the
  // previous one.
  Close();
  return guarded([&] {
    odbc::Connection::Options o;
    o.readOnly = (dwOptions & openReadOnly) != 0;
    conn_ = odbc::connect(lpszConnectString ? lpszConnectString : "", o);
    dialect_ = odbc::Dialect::of(*conn_);
    // Either the caller's option or the source itself is enough to make CanUpdate false.
    readOnly_ = o.readOnly || conn_->sourceReadOnly();
    return TRUE;
  });
}

void CDatabase::Close() {
  conn_.reset();
  readOnly_ = false;
}

BOOL CDatabase::CanUpdate() const { return IsOpen() && !readOnly_; }

CString CDatabase::GetConnect() const { return conn_ ? CString("ODBC;" + conn_->connectString()) : CString(); }

odbc::Connection& CDatabase::connection() {
  if (!conn_) throw CDBException(AFX_SQL_ERROR, "The database is not open.");
  return *conn_;
}

BOOL CDatabase::BeginTrans() {
  return guarded([&] {
    connection().begin();
    return TRUE;
  });
}

BOOL CDatabase::CommitTrans() {
  return guarded([&] {
    connection().commit();
    return TRUE;
  });
}

// Only the connection is rolled back. Record sets keep the rows and member values they had after
// their updates until Requery reads the table again.
BOOL CDatabase::Rollback() {
  return guarded([&] {
    connection().rollback();
    return TRUE;
  });
}

void CDatabase::ExecuteSQL(const char* lpszSQL) {
  guarded([&] { connection().executeDirect(lpszSQL ? lpszSQL : ""); });
}

// ----- CFieldExchange and the RFX functions ----------------------------------------------------

void CFieldExchange::Field(const char* name, Type type, void* member) {
  // Fields of another kind return before the count, so index_ numbers output columns only. That
  // number is the position in columns_, rows and nulls_, which is why DoFieldExchange must name
  // the same fields in the same order on every pass.
  if (fieldType_ != outputColumn) return;
  switch (op_) {
    case Columns:
      // The member's address is kept, and LoadFrom, Update and SetFieldNull write through it
      // later. The members must therefore stay where they are as long as the record set is used.
      set_.columns_.push_back({columnName(name), type, member, valueOf(type, member)});
      break;
    case Load:
      if (set_.loadRow_ && index_ < set_.loadRow_->size()) assign(type, member, (*set_.loadRow_)[index_]);
      break;
    case Store:
      // A skipped column adds no value but is still counted below, so nulls_ stays aligned. For
      // Id, Name, Price with skip 0 the row is {Name, Price}.
      if (set_.storeRow_ && static_cast<int>(index_) != set_.storeSkip_) {
        // The null flag outranks the member: a value assigned to a member flagged null is stored
        // as null until SetFieldNull clears the flag.
        bool null = index_ < set_.nulls_.size() && set_.nulls_[index_];
        set_.storeRow_->push_back(null ? Value::null(type) : valueOf(type, member));
      }
      break;
  }
  ++index_;
}

void RFX_Long(CFieldExchange* pFX, const char* szName, LONG& value) { pFX->Field(szName, Type::Int32, &value); }
void RFX_Int(CFieldExchange* pFX, const char* szName, int& value) { pFX->Field(szName, Type::Int16, &value); }
void RFX_Byte(CFieldExchange* pFX, const char* szName, BYTE& value) { pFX->Field(szName, Type::UInt8, &value); }
void RFX_Bool(CFieldExchange* pFX, const char* szName, BOOL& value) { pFX->Field(szName, Type::Bool, &value); }
void RFX_Single(CFieldExchange* pFX, const char* szName, float& value) { pFX->Field(szName, Type::Float, &value); }
void RFX_Double(CFieldExchange* pFX, const char* szName, double& value) { pFX->Field(szName, Type::Double, &value); }
void RFX_Text(CFieldExchange* pFX, const char* szName, CString& value, int nMaxLength, int nColumnType, short nScale) {
  (void)nMaxLength;  // the layer refuses a text longer than a column holds
  (void)nColumnType;
  (void)nScale;
  pFX->Field(szName, Type::Text, &value);
}

// ----- CRecordset -----------------------------------------------------------------------------

CRecordset::CRecordset(CDatabase* pDatabase) : m_pDatabase(pDatabase) {}
CRecordset::~CRecordset() { Close(); }

CString CRecordset::GetDefaultConnect() { return "ODBC;"; }
CString CRecordset::GetDefaultSQL() { return ""; }
void CRecordset::DoFieldExchange(CFieldExchange*) {}

// Without a database from the caller, ownDatabase_ exists only once Open has run. Callers check
// open_ first, or test both pointers as ColumnList does.
CDatabase& CRecordset::database() { return m_pDatabase ? *m_pDatabase : *ownDatabase_; }
const CDatabase& CRecordset::database() const { return m_pDatabase ? *m_pDatabase : *ownDatabase_; }

BOOL CRecordset::Open(UINT nOpenType, const char* lpszSQL, DWORD dwOptions) {
  (void)nOpenType;  // every type reads the same rows; writes go by key
  Close();
  if (!m_pDatabase) {
    if (!ownDatabase_) ownDatabase_ = std::make_unique<CDatabase>();
    if (!ownDatabase_->IsOpen()) ownDatabase_->Open(nullptr, FALSE, FALSE, GetDefaultConnect());
  } else if (!m_pDatabase->IsOpen()) {
    m_pDatabase->Open(nullptr, FALSE, FALSE, GetDefaultConnect());
  }
  table_ = tableName(lpszSQL && *lpszSQL ? lpszSQL : GetDefaultSQL().GetString());
  // The test runs on the name after its brackets are off. "SELECT * FROM T" is refused for its
  // blanks, and so is "[Order Items]".
  if (table_.empty() || table_.find_first_of(" \t\r\n,;()") != std::string::npos)
    throw CDBException(AFX_SQL_ERROR_API_CONFORMANCE, ("A record set opens a table by its name, not \"" + table_ + "\".").c_str());
  gatherColumns();
  // These statements were prepared for the previous table and connection, so Update must prepare
  // them anew.
  insert_ = update_ = keyReader_ = nullptr;
  readOnly_ = (dwOptions & readOnly) != 0;
  appendOnly_ = (dwOptions & appendOnly) != 0;
  guarded([&] {
    key_ = database().connection().primaryKey(table_);
    // A key that is not among the exchanged columns has no value in rows_ to find a row by.
    // Clearing key_ makes CanUpdate false, while appending stays possible.
    if (keyIndex() < 0) key_.clear();
    run();
  });
  // Set last, so that an error while reading leaves the record set closed.
  open_ = true;
  return TRUE;
}

void CRecordset::gatherColumns() {
  // Gathered once per object. A second pass would add every column again and take the values of
  // the loaded row for the initial ones.
  if (!columns_.empty()) return;
  // The members as constructed: what AddNew starts from.
  CFieldExchange fx(*this, CFieldExchange::Columns);
  DoFieldExchange(&fx);
  m_nFields = static_cast<UINT>(columns_.size());
  initial_.clear();
  for (const auto& c : columns_) initial_.push_back(c.initial);
}

// Builds the mask that ColumnList, ColumnTypes and LoadFrom take; one query must use the same mask
// for all three. With columns Id, Name, Note, leaving out "note" gives {true, true, false}. Case
// is ignored, and so are unknown names.
std::vector<bool> CRecordset::ColumnsBut(std::initializer_list<const char*> names) {
  gatherColumns();
  std::vector<bool> read(columns_.size(), true);
  for (size_t i = 0; i < columns_.size(); ++i)
    for (const char* n : names)
      if (strcasecmp(columns_[i].name.c_str(), n) == 0) read[i] = false;
  return read;
}

std::string CRecordset::ColumnList(const char* alias, const std::vector<bool>& read) {
  gatherColumns();
  if (!m_pDatabase && !ownDatabase_) throw CDBException(AFX_SQL_ERROR, "The record set has no database.");
  const odbc::Dialect& d = database().dialect();
  const std::string prefix = alias && *alias ? std::string(alias) + "." : std::string();
  std::string list;
  // An empty mask means every column. Alias "p" with Id and Name gives p.Id, p.Name, each name
  // quoted by the dialect.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (read.empty() || read[i]) list += (list.empty() ? "" : ", ") + prefix + d.quote(columns_[i].name);
  return list;
}

std::vector<Type> CRecordset::ColumnTypes(const std::vector<bool>& read) {
  gatherColumns();
  std::vector<Type> types;
  types.reserve(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i)
    if (read.empty() || read[i]) types.push_back(columns_[i].type);
  return types;
}

// Expects a fetched statement whose columns were bound with ColumnTypes of the same mask, in that
// order from the first column on.
void CRecordset::LoadFrom(const odbc::Statement& st, const std::vector<bool>& read) {
  // Straight into the members the exchange named, without a row between:
  // a query of the program's own may read many rows this way.
  gatherColumns();
  nulls_.assign(columns_.size(), false);
  // Bound columns count from 1 and advance only for columns read. The mask {true, false, true}
  // puts values 1 and 2 into columns 0 and 2; the member of column 1 keeps its value.
  int next = 1;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!read.empty() && !read[i]) continue;
    const Value v = st.boundValue(next++);
    assign(columns_[i].type, columns_[i].member, v);
    nulls_[i] = v.isNull();
  }
}

// Drops the rows and any pending edit, but keeps the gathered columns and leaves the database
// open.
void CRecordset::Close() {
  open_ = false;
  rows_.clear();
  pos_ = 0;
  mode_ = Mode::None;
}

// The result -1 means no key. Passed to store as the skip index it matches no column, so nothing
// is left out.
int CRecordset::keyIndex() const {
  if (key_.empty()) return -1;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (strcasecmp(columns_[i].name.c_str(), key_.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

// The column order here is the order of columns_, which run relies on when it reads values by
// position. The filter fills params for the execute call.
std::string CRecordset::selectSql(std::vector<Value>& params) const {
  const odbc::Dialect& d = database().dialect();
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + d.quote(columns_[i].name);
  if (columns_.empty()) sql += "*";
  sql += " FROM " + d.quote(table_);
  std::string where = m_filter.sql(d, params);
  if (!where.empty()) sql += " WHERE " + where;
  if (!m_sort.empty()) {
    sql += " ORDER BY ";
    bool first = true;
    for (const auto& k : m_sort.keys()) {
      sql += (first ? "" : ", ") + d.quote(k.column);
      first = false;
      // Text columns get the dialect's ordering text, which must stand between the column name and
      // DESC. A sort column that is not among columns_ goes without it.
      for (const auto& c : columns_)
        if (strcasecmp(c.name.c_str(), k.column.c_str()) == 0 && c.type == Type::Text) sql += d.textOrder();
      if (k.descending) sql += " DESC";
    }
  }
  return sql;
}

void CRecordset::run() {
  std::vector<Value> params;
  std::string sql = selectSql(params);
  odbc::Statement& st = database().connection().prepared(sql);
  st.execute(params);
  // Cleared only after execute, so a Requery whose statement fails there still has its former rows
  // and position.
  rows_.clear();
  st.bindColumns(ColumnTypes());
  while (st.fetch()) {
    Row r;
    r.reserve(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) r.push_back(st.boundValue(static_cast<int>(i + 1)));
    rows_.push_back(std::move(r));
  }
  // Everything is in rows_ by now, so no cursor stays open while the caller moves, updates or
  // deletes.
  st.closeCursor();
  pos_ = 0;
  mode_ = Mode::None;
  // With no rows the members keep whatever they held before.
  if (!rows_.empty()) load(rows_[0]);
}

// Copies a row into the members, then takes the null flags from the same row. loadRow_ is set only
// for the exchange, which reads through it.
void CRecordset::load(const Row& row) {
  loadRow_ = &row;
  CFieldExchange fx(*this, CFieldExchange::Load);
  DoFieldExchange(&fx);
  loadRow_ = nullptr;
  nulls_.assign(columns_.size(), false);
  for (size_t i = 0; i < row.size() && i < nulls_.size(); ++i) nulls_[i] = row[i].isNull();
}

CRecordset::Row CRecordset::store(int skip) {
  Row r;
  // The extra place is for the key value that Update appends as the last parameter.
  r.reserve(columns_.size() + 1);
  storeRow_ = &r;
  storeSkip_ = skip;
  CFieldExchange fx(*this, CFieldExchange::Store);
  DoFieldExchange(&fx);
  storeRow_ = nullptr;
  return r;
}

void CRecordset::requireOpen() const {
  if (!open_) throw CDBException(AFX_SQL_ERROR, "The record set is not open.");
}

BOOL CRecordset::Requery() {
  requireOpen();
  guarded([&] { run(); });
  return TRUE;
}

void CRecordset::MoveFirst() {
  requireOpen();
  mode_ = Mode::None;
  pos_ = 0;
  if (!rows_.empty()) load(rows_[0]);
}

void CRecordset::MoveNext() {
  requireOpen();
  if (IsEOF()) throw CDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD);
  mode_ = Mode::None;
  // Stepping past the last of three rows leaves pos_ at 3 and loads nothing, so the members still
  // show the last row. The next call throws.
  if (++pos_ < rows_.size()) load(rows_[pos_]);
}

// open_ is tested first because database() may have nothing to return before Open. Updating needs
// a key to find the row; appending, below, does not.
BOOL CRecordset::CanUpdate() const { return open_ && !readOnly_ && !appendOnly_ && !key_.empty() && database().CanUpdate(); }
BOOL CRecordset::CanAppend() const { return open_ && !readOnly_ && database().CanUpdate(); }

void CRecordset::AddNew() {
  requireOpen();
  if (!CanAppend()) throw CDBException(AFX_SQL_ERROR_RECORDSET_READONLY);
  // pos_ does not move, so CancelUpdate can bring the current row back into the members.
  load(initial_);
  mode_ = Mode::AddNew;
}

void CRecordset::Edit() {
  requireOpen();
  if (!CanUpdate()) throw CDBException(AFX_SQL_ERROR_RECORDSET_READONLY);
  if (IsEOF()) throw CDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD);
  mode_ = Mode::Edit;
}

void CRecordset::CancelUpdate() {
  mode_ = Mode::None;
  // The members are overwritten from rows_, which an edit leaves untouched until Update succeeds.
  if (open_ && pos_ < rows_.size()) load(rows_[pos_]);
}

BOOL CRecordset::Update() {
  requireOpen();
  if (mode_ == Mode::None) throw CDBException(AFX_SQL_ERROR_ILLEGAL_MODE);
  const odbc::Dialect& d = database().dialect();
  odbc::Connection& c = database().connection();
  const int key = keyIndex();
  guarded([&] {
    if (mode_ == Mode::AddNew) {
      if (!insert_) {
        std::vector<std::string> names;
        // The key column is left out, as the database assigns its value. store(key) skips the same
        // column, which keeps names and parameters in step.
        for (size_t i = 0; i < columns_.size(); ++i)
          if (static_cast<int>(i) != key) names.push_back(columns_[i].name);
        insert_ = &c.prepared(d.insert(table_, names, key_));
      }
      odbc::Statement& ins = *insert_;
      // The new row goes to the database and not into rows_; Requery is needed to reach it by
      // moving.
      ins.execute(store(key));
      if (key >= 0) {
        odbc::Statement* reader = &ins;
        // Some dialects return the key as a result of the insert itself; for the others a second
        // query on the same connection reads it.
        if (!d.insertReturnsKey()) {
          if (!keyReader_) {
            std::string q = d.lastKeyQuery();
            if (q.empty()) throw odbc::Error("The new row's key cannot be read back from " + d.dbmsName() + ".");
            keyReader_ = &c.prepared(q);
          }
          reader = keyReader_;
          reader->execute();
        }
        if (!reader->fetch()) throw odbc::Error("The database gave no key for the new row of " + table_ + ".");
        const Column& k = columns_[static_cast<size_t>(key)];
        assign(k.type, k.member, reader->get(1, Type::Int32));
        reader->closeCursor();
        nulls_[static_cast<size_t>(key)] = false;
      }
    } else {
      if (!update_) {
        std::string sql = "UPDATE " + d.quote(table_) + " SET ";
        bool first = true;
        for (size_t i = 0; i < columns_.size(); ++i) {
          if (static_cast<int>(i) == key) continue;
          sql += (first ? "" : ", ") + d.quote(columns_[i].name) + " = ?";
          first = false;
        }
        // The key's marker comes last, matching the push_back below. For Id, Name, Price with key
        // Id the parameters are Name, Price, Id.
        update_ = &c.prepared(sql + " WHERE " + d.quote(key_) + " = ?");
      }
      // Taken from the row as read, not from the member, so a changed key member cannot redirect
      // the update to another row. The same value is put back into the stored row below.
      const Value keyValue = rows_[pos_][static_cast<size_t>(key)];
      std::vector<Value> params = store(key);
      params.push_back(keyValue);
      odbc::Statement& up = *update_;
      up.execute(params);
      // No row affected means the row was deleted or its key changed since it was read.
      if (up.rowsAffected() == 0)
        throw odbc::Error("No row of " + table_ + " has the key " + keyValue.asText() + " any more.");
      Row values = store();
      values[static_cast<size_t>(key)] = keyValue;
      rows_[pos_] = std::move(values);
      load(rows_[pos_]);
    }
  });
  // Reached only on success. After an error the mode and the members stay, so the caller can
  // correct a value and call Update again, or call CancelUpdate.
  mode_ = Mode::None;
  return TRUE;
}

void CRecordset::Delete() {
  requireOpen();
  if (!CanUpdate()) throw CDBException(AFX_SQL_ERROR_RECORDSET_READONLY);
  if (IsEOF()) throw CDBException(AFX_SQL_ERROR_NO_CURRENT_RECORD);
  const odbc::Dialect& d = database().dialect();
  // The index cannot be -1 here: CanUpdate requires a key_, and Open keeps one only if it is among
  // the columns.
  const Value keyValue = rows_[pos_][static_cast<size_t>(keyIndex())];
  guarded([&] {
    odbc::Statement& del = database().connection().prepared("DELETE FROM " + d.quote(table_) + " WHERE " + d.quote(key_) + " = ?");
    del.execute({keyValue});
    if (del.rowsAffected() == 0) throw odbc::Error("No row of " + table_ + " has the key " + keyValue.asText() + " any more.");
  });
  mode_ = Mode::None;
  // The next row slides into pos_ and is loaded. Deleting B from A, B, C leaves C current, so a
  // loop that deletes must not also call MoveNext, or it skips C.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(pos_));
  if (pos_ < rows_.size()) load(rows_[pos_]);
}

// A null pv addresses every column. Clearing the flag leaves the member's value alone; setting it
// also writes a null of the column's type into the member.
void CRecordset::SetFieldNull(void* pv, BOOL bNull) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (pv == nullptr || columns_[i].member == pv) {
      // No row may have been loaded yet, in which case nulls_ is still shorter than columns_.
      if (nulls_.size() < columns_.size()) nulls_.resize(columns_.size(), false);
      nulls_[i] = bNull != 0;
      if (bNull) assign(columns_[i].type, columns_[i].member, Value::null(columns_[i].type));
    }
  }
}

// An address that belongs to no gathered column counts as not null.
BOOL CRecordset::IsFieldNull(void* pv) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].member == pv) return i < nulls_.size() && nulls_[i];
  return FALSE;
}
