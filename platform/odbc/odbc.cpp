#include "platform/odbc/odbc.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>

namespace platform::odbc {

namespace {

std::atomic<bool> g_logOn{false};
std::mutex g_logMutex;
std::vector<std::string> g_log;

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The diagnostic records of a handle, one per line, as the driver wrote them.
Error diagnostics(SQLSMALLINT kind, SQLHANDLE h, const std::string& fallback) {
  std::string text, firstState;
  int firstNative = 0;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR msg[1024] = {};
    SQLSMALLINT len = 0;
    SQLRETURN r = SQLGetDiagRec(kind, h, i, state, &native, msg, sizeof msg, &len);
    if (!ok(r)) break;
    if (i == 1) {
      firstState = reinterpret_cast<char*>(state);
      firstNative = native;
    }
    if (!text.empty()) text += "\n";
    text += reinterpret_cast<char*>(msg);
  }
  if (text.empty()) text = fallback;
  return Error(text, firstState, firstNative);
}

SQLHENV environment() {
  static SQLHENV env = [] {
    // The SQLite driver loads the installer library for a source's settings
    // at each connection and unloads it at each disconnection, losing what
    // that library had read. Kept loaded here, it is loaded once and its
    // memory stays its own.
    ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    SQLHENV e = SQL_NULL_HENV;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) throw Error("the ODBC driver manager could not make an environment");
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return e;
  }();
  return env;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

// ----- Values ---------------------------------------------------------------------------------

int64_t Value::asInt() const {
  return std::visit(
      [](const auto& v) -> int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0;
        else if constexpr (std::is_same_v<T, std::string>) return std::strtoll(v.c_str(), nullptr, 10);
        else if constexpr (std::is_floating_point_v<T>) return static_cast<int64_t>(std::llround(v));
        else return static_cast<int64_t>(v);
      },
      v_);
}

double Value::asDouble() const {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0;
        else if constexpr (std::is_same_v<T, std::string>) return std::strtod(v.c_str(), nullptr);
        else return static_cast<double>(v);
      },
      v_);
}

std::string Value::asText() const {
  if (isNull()) return {};
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  if (type_ == Type::Float || type_ == Type::Double) {
    std::ostringstream o;
    o.precision(type_ == Type::Float ? 9 : 17);
    o << asDouble();
    return o.str();
  }
  return std::to_string(asInt());
}

std::string Value::display() const {
  if (isNull()) return "NULL";
  if (type_ == Type::Text) return quoted(asText());
  if (type_ == Type::Bool) return asBool() ? "true" : "false";
  return asText();
}

// ----- The statement log ----------------------------------------------------------------------

void setStatementLog(bool on) { g_logOn = on; }

std::vector<std::string> statementLog() {
  std::lock_guard lock(g_logMutex);
  return g_log;
}

void clearStatementLog() {
  std::lock_guard lock(g_logMutex);
  g_log.clear();
}

void logStatement(const std::string& sql, const std::vector<Value>& params) {
  if (!g_logOn) return;
  std::string line = sql;
  if (!params.empty()) {
    line += " [";
    for (size_t i = 0; i < params.size(); ++i) line += (i ? ", " : "") + params[i].display();
    line += "]";
  }
  std::lock_guard lock(g_logMutex);
  g_log.push_back(std::move(line));
}

// ----- The driver manager's lists -------------------------------------------------------------

std::vector<std::string> installedDrivers() {
  std::vector<std::string> out;
  SQLCHAR name[256], attrs[1024];
  SQLSMALLINT nameLen = 0, attrsLen = 0;
  SQLUSMALLINT dir = SQL_FETCH_FIRST;
  while (ok(SQLDrivers(environment(), dir, name, sizeof name, &nameLen, attrs, sizeof attrs, &attrsLen))) {
    out.emplace_back(reinterpret_cast<char*>(name));
    dir = SQL_FETCH_NEXT;
  }
  return out;
}

bool dataSourceConfigured(const std::string& wanted) {
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], desc[1024];
  SQLSMALLINT nameLen = 0, descLen = 0;
  SQLUSMALLINT dir = SQL_FETCH_FIRST;
  bool found = false;
  // Walk the whole list, or the next walk would go on where this one stopped.
  while (ok(SQLDataSources(environment(), dir, name, sizeof name, &nameLen, desc, sizeof desc, &descLen))) {
    if (strcasecmp(reinterpret_cast<char*>(name), wanted.c_str()) == 0) found = true;
    dir = SQL_FETCH_NEXT;
  }
  return found;
}

// ----- Statements -----------------------------------------------------------------------------

struct Statement::Param {
  Type type = Type::Null;
  SQLLEN ind = 0;
  union {
    SQLINTEGER i32;
    SQLSMALLINT i16;
    SQLCHAR u8;
    SQLCHAR bit;
    SQLREAL f;
    SQLDOUBLE d;
  } n{};
  char text[kMaxText + 1] = {};
};

struct Statement::Column {
  Type type = Type::Null;
  SQLLEN ind = 0;
  union {
    SQLINTEGER i32;
    SQLSMALLINT i16;
    SQLCHAR u8;
    SQLCHAR bit;
    SQLREAL f;
    SQLDOUBLE d;
  } n{};
  char text[kMaxText + 1] = {};
};

Statement::Statement(Connection& c, const std::string& sql) : conn_(c), sql_(sql) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, c.handle(), &h))) throw diagnostics(SQL_HANDLE_DBC, c.handle(), "no statement could be made");
  stmt_ = h;
  SQLRETURN r = SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  if (!ok(r)) {
    Error e = diagnostics(SQL_HANDLE_STMT, h, "the statement could not be prepared: " + sql);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    stmt_ = nullptr;
    throw e;
  }
}

Statement::~Statement() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::bind(const std::vector<Value>& params) {
  bool rebind = params.size() != params_.size();
  for (size_t i = 0; !rebind && i < params.size(); ++i) rebind = params_[i]->type != params[i].type();
  if (rebind) {
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    params_.clear();
    for (size_t i = 0; i < params.size(); ++i) {
      auto p = std::make_unique<Param>();
      p->type = params[i].type();
      SQLSMALLINT ctype = SQL_C_CHAR, sqltype = SQL_VARCHAR;
      SQLULEN size = 0;
      SQLPOINTER buf = &p->n;
      SQLLEN buflen = 0;
      switch (p->type) {
        case Type::Int32: ctype = SQL_C_SLONG; sqltype = SQL_INTEGER; break;
        case Type::Int16: ctype = SQL_C_SSHORT; sqltype = SQL_SMALLINT; break;
        case Type::UInt8: ctype = SQL_C_UTINYINT; sqltype = SQL_SMALLINT; break;
        case Type::Bool: ctype = SQL_C_BIT; sqltype = SQL_BIT; break;
        case Type::Float: ctype = SQL_C_FLOAT; sqltype = SQL_REAL; break;
        case Type::Double: ctype = SQL_C_DOUBLE; sqltype = SQL_DOUBLE; break;
        case Type::Null:
        case Type::Text:
          size = kMaxText;
          buf = p->text;
          buflen = sizeof p->text;
          break;
      }
      SQLRETURN r = SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, ctype, sqltype, size, 0, buf,
                                     buflen, &p->ind);
      if (!ok(r)) throw diagnostics(SQL_HANDLE_STMT, stmt_, "a parameter could not be bound");
      params_.push_back(std::move(p));
    }
  }
  for (size_t i = 0; i < params.size(); ++i) {
    Param& p = *params_[i];
    const Value& v = params[i];
    if (v.isNull()) {
      p.ind = SQL_NULL_DATA;
      continue;
    }
    p.ind = 0;
    switch (p.type) {
      case Type::Int32: p.n.i32 = static_cast<SQLINTEGER>(v.asInt()); break;
      case Type::Int16: p.n.i16 = static_cast<SQLSMALLINT>(v.asInt()); break;
      case Type::UInt8: p.n.u8 = static_cast<SQLCHAR>(v.asInt()); break;
      case Type::Bool: p.n.bit = v.asBool() ? 1 : 0; break;
      case Type::Float: p.n.f = static_cast<SQLREAL>(v.asDouble()); break;
      case Type::Double: p.n.d = v.asDouble(); break;
      case Type::Null:
      case Type::Text: {
        std::string s = v.asText();
        if (s.size() > kMaxText)
          throw Error("a text of " + std::to_string(s.size()) + " characters is longer than the " + std::to_string(kMaxText) +
                      " a column holds");
        std::memcpy(p.text, s.data(), s.size());
        p.text[s.size()] = '\0';
        p.ind = static_cast<SQLLEN>(s.size());
        break;
      }
    }
  }
}

void Statement::execute(const std::vector<Value>& params) {
  closeCursor();
  bind(params);
  logStatement(sql_, params);
  SQLRETURN r = SQLExecute(stmt_);
  if (r == SQL_NO_DATA) return;  // a searched UPDATE or DELETE that matched no row
  if (!ok(r)) throw diagnostics(SQL_HANDLE_STMT, stmt_, "the statement failed: " + sql_);
  SQLSMALLINT cols = 0;
  SQLNumResultCols(stmt_, &cols);
  cursorOpen_ = cols > 0;
}

bool Statement::fetch() {
  if (!cursorOpen_) return false;
  SQLRETURN r = SQLFetch(stmt_);
  if (r == SQL_NO_DATA) return false;
  if (!ok(r)) throw diagnostics(SQL_HANDLE_STMT, stmt_, "a row could not be read");
  if (r == SQL_SUCCESS_WITH_INFO) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = *columns_[i];
      if ((c.type == Type::Text || c.type == Type::Null) &&
          (c.ind == SQL_NO_TOTAL || (c.ind != SQL_NULL_DATA && c.ind > static_cast<SQLLEN>(kMaxText))))
        throw Error("column " + std::to_string(i + 1) + " holds a text of more than " + std::to_string(kMaxText) +
                    " characters");
    }
  }
  return true;
}

void Statement::bindColumns(const std::vector<Type>& types) {
  bool same = types.size() == columns_.size();
  for (size_t i = 0; same && i < types.size(); ++i) same = columns_[i]->type == types[i];
  if (same) return;
  unbindColumns();
  for (size_t i = 0; i < types.size(); ++i) {
    auto c = std::make_unique<Column>();
    c->type = types[i];
    SQLSMALLINT ctype = SQL_C_CHAR;
    SQLPOINTER target = c->text;
    SQLLEN size = sizeof c->text;
    switch (c->type) {
      case Type::Int32: ctype = SQL_C_SLONG, target = &c->n.i32, size = 0; break;
      case Type::Int16: ctype = SQL_C_SSHORT, target = &c->n.i16, size = 0; break;
      case Type::UInt8: ctype = SQL_C_UTINYINT, target = &c->n.u8, size = 0; break;
      case Type::Bool: ctype = SQL_C_BIT, target = &c->n.bit, size = 0; break;
      case Type::Float: ctype = SQL_C_FLOAT, target = &c->n.f, size = 0; break;
      case Type::Double: ctype = SQL_C_DOUBLE, target = &c->n.d, size = 0; break;
      case Type::Null:
      case Type::Text: break;
    }
    if (!ok(SQLBindCol(stmt_, static_cast<SQLUSMALLINT>(i + 1), ctype, target, size, &c->ind))) {
      Error e = diagnostics(SQL_HANDLE_STMT, stmt_, "column " + std::to_string(i + 1) + " could not be bound");
      unbindColumns();
      throw e;
    }
    columns_.push_back(std::move(c));
  }
}

void Statement::unbindColumns() {
  if (columns_.empty()) return;
  SQLFreeStmt(stmt_, SQL_UNBIND);
  columns_.clear();
}

Value Statement::boundValue(int column) const {
  if (column < 1 || static_cast<size_t>(column) > columns_.size()) return Value();
  const Column& c = *columns_[static_cast<size_t>(column - 1)];
  if (c.ind == SQL_NULL_DATA) return Value::null(c.type == Type::Null ? Type::Text : c.type);
  switch (c.type) {
    case Type::Int32: return Value(static_cast<int32_t>(c.n.i32));
    case Type::Int16: return Value(static_cast<int16_t>(c.n.i16));
    case Type::UInt8: return Value(static_cast<uint8_t>(c.n.u8));
    case Type::Bool: return Value(c.n.bit != 0);
    case Type::Float: return Value(static_cast<float>(c.n.f));
    case Type::Double: return Value(static_cast<double>(c.n.d));
    case Type::Null:
    case Type::Text: return Value(std::string(c.text, static_cast<size_t>(std::max<SQLLEN>(0, c.ind))));
  }
  return Value();
}

Value Statement::get(int column, Type t) {
  // Reading a column by itself ends a binding a record set made.
  unbindColumns();
  SQLLEN ind = 0;
  SQLRETURN r = SQL_SUCCESS;
  auto col = static_cast<SQLUSMALLINT>(column);
  auto fail = [&] { return diagnostics(SQL_HANDLE_STMT, stmt_, "column " + std::to_string(column) + " could not be read"); };
  // A number read as the C type the driver converts to, then kept as V.
  auto number = [&]<class C, class V>(SQLSMALLINT ctype, C, V) -> Value {
    C v{};
    r = SQLGetData(stmt_, col, ctype, &v, 0, &ind);
    if (!ok(r)) throw fail();
    return ind == SQL_NULL_DATA ? Value::null(t) : Value(static_cast<V>(v));
  };
  switch (t) {
    case Type::Int32: return number(SQL_C_SLONG, SQLINTEGER{}, int32_t{});
    case Type::Int16: return number(SQL_C_SSHORT, SQLSMALLINT{}, int16_t{});
    case Type::UInt8: return number(SQL_C_UTINYINT, SQLCHAR{}, uint8_t{});
    case Type::Bool: return number(SQL_C_BIT, SQLCHAR{}, bool{});
    case Type::Float: return number(SQL_C_FLOAT, SQLREAL{}, float{});
    case Type::Double: return number(SQL_C_DOUBLE, SQLDOUBLE{}, double{});
    case Type::Null:
    case Type::Text: {
      std::string out;
      char buf[512];
      for (;;) {
        r = SQLGetData(stmt_, col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (r == SQL_NO_DATA) break;
        if (!ok(r)) throw fail();
        if (ind == SQL_NULL_DATA) return Value::null(Type::Text);
        // A longer text comes in pieces, each ending in a terminator.
        size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) ? sizeof buf - 1 : static_cast<size_t>(ind);
        out.append(buf, got);
        if (r == SQL_SUCCESS) break;
      }
      return Value(std::move(out));
    }
  }
  return Value::null(t);
}

int Statement::columnCount() {
  SQLSMALLINT cols = 0;
  SQLNumResultCols(stmt_, &cols);
  return cols;
}

long Statement::rowsAffected() {
  SQLLEN n = -1;
  if (!ok(SQLRowCount(stmt_, &n))) return -1;
  return static_cast<long>(n);
}

void Statement::closeCursor() {
  if (cursorOpen_) SQLFreeStmt(stmt_, SQL_CLOSE);
  cursorOpen_ = false;
}

// ----- Connections ----------------------------------------------------------------------------

Connection::Connection(const std::string& connectString, Options options) : readOnly_(options.readOnly) {
  SQLHDBC h = SQL_NULL_HDBC;
  if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &h)))
    throw diagnostics(SQL_HANDLE_ENV, environment(), "no connection could be made");
  if (options.readOnly) SQLSetConnectAttr(h, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  SQLSetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  SQLCHAR out[2048] = {};
  SQLSMALLINT outLen = 0;
  SQLRETURN r = SQLDriverConnect(h, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())), SQL_NTS,
                                 out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!ok(r)) {
    Error e = diagnostics(SQL_HANDLE_DBC, h, "the connection failed");
    SQLFreeHandle(SQL_HANDLE_DBC, h);
    throw e;
  }
  dbc_ = h;
  // Drivers complete the string in their own ways (the SQLite driver drops
  // its own name), so the string that connected is the one kept.
  completed_ = connectString;
  dbms_ = infoText(SQL_DBMS_NAME);
}

Connection::~Connection() {
  prepared_.clear();
  if (!dbc_) return;
  if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

std::string Connection::infoText(unsigned short item) {
  SQLCHAR buf[512] = {};
  SQLSMALLINT len = 0;
  if (!ok(SQLGetInfo(dbc_, item, buf, sizeof buf, &len))) return {};
  return reinterpret_cast<char*>(buf);
}

bool Connection::sourceReadOnly() { return infoText(SQL_DATA_SOURCE_READ_ONLY) == "Y"; }

void Connection::executeDirect(const std::string& sql) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) throw diagnostics(SQL_HANDLE_DBC, dbc_, "no statement could be made");
  logStatement(sql, {});
  SQLRETURN r = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  if (!ok(r) && r != SQL_NO_DATA) {
    Error e = diagnostics(SQL_HANDLE_STMT, h, "the statement failed: " + sql);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    throw e;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

Statement& Connection::prepared(const std::string& sql) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return *it->second;
  auto s = std::make_unique<Statement>(*this, sql);
  return *prepared_.emplace(sql, std::move(s)).first->second;
}

void Connection::begin() {
  if (inTransaction_) throw Error("a transaction is already under way");
  if (!ok(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    throw diagnostics(SQL_HANDLE_DBC, dbc_, "the driver cannot start a transaction");
  inTransaction_ = true;
}

void Connection::endTransaction(bool commit) {
  if (!inTransaction_) throw Error("no transaction is under way");
  // Open result sets would keep the transaction's locks.
  for (auto& [sql, s] : prepared_) s->closeCursor();
  if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK)))
    throw diagnostics(SQL_HANDLE_DBC, dbc_, commit ? "the transaction could not be committed" : "the transaction could not be rolled back");
  inTransaction_ = false;
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void Connection::commit() { endTransaction(true); }
void Connection::rollback() { endTransaction(false); }

std::string Connection::primaryKey(const std::string& table) {
  if (auto it = keys_.find(table); it != keys_.end()) return it->second;
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h))) throw diagnostics(SQL_HANDLE_DBC, dbc_, "no statement could be made");
  std::vector<std::string> cols;
  SQLRETURN r = SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), SQL_NTS);
  if (ok(r)) {
    while (ok(SQLFetch(h))) {
      char name[256] = {};
      SQLLEN ind = 0;
      if (ok(SQLGetData(h, 4, SQL_C_CHAR, name, sizeof name, &ind)) && ind != SQL_NULL_DATA) cols.emplace_back(name);
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  std::string key = cols.size() == 1 ? cols[0] : std::string();
  // A table without a key yet may get one (it may not exist yet): only a
  // key found is kept.
  if (!key.empty()) keys_[table] = key;
  return key;
}

}  // namespace platform::odbc
