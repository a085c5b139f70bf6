/*
 * Runs SQL through plain ODBC handles to give a baseline without the framework's cost. A Session
 * made by open owns the environment and connection until close frees them, and the other calls
 * allocate their own statements on it. Results passed to check become a std::runtime_error when
 * they fail. insertRows turns autocommit off for its batch and on again after the commit, so later
 * calls on the session commit by themselves.
 */
#include "raw_odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <stdexcept>

namespace rawodbc {

struct Session {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
};

namespace {

bool ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// kind must match the type of h, because the message comes from that handle's first diagnostic
// record. SQL_NO_DATA counts as a failure here.
void check(SQLRETURN r, SQLSMALLINT kind, SQLHANDLE h, const char* what) {
  if (ok(r)) return;
  SQLCHAR state[6] = {}, msg[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof msg, &len);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char*>(msg));
}

// ODBC takes non-const text even for input. The pointer is good only while s lives unchanged.
SQLCHAR* text(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

}  // namespace

Session* open(const std::string& connectString) {
  auto* s = new Session;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s->env);
  // The version must be set before a connection can be allocated on the environment.
  SQLSetEnvAttr(s->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, s->env, &s->dbc);
  check(SQLDriverConnect(s->dbc, nullptr, text(connectString), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_HANDLE_DBC,
        s->dbc, "connect");
  return s;
}

void close(Session* s) {
  // The order matters: a connection must be disconnected before it is freed, and freed before its
  // environment.
  SQLDisconnect(s->dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, s->dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, s->env);
  delete s;
}

void exec(Session* s, const std::string& sql) {
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
  SQLRETURN r = SQLExecDirect(st, text(sql), SQL_NTS);
  // A DELETE that matches no row may return SQL_NO_DATA, which is no error here.
  if (r != SQL_NO_DATA) check(r, SQL_HANDLE_STMT, st, sql.c_str());
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

long long insertRows(Session* s, const std::string& insertSql, bool returning, const std::string& keyQuery, int count) {
  SQLHSTMT ins, key = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &ins);
  check(SQLPrepare(ins, text(insertSql), SQL_NTS), SQL_HANDLE_STMT, ins, "prepare");
  char name[256];
  SQLLEN nameLen = 0, nLen = 0, dLen = 0, keyLen = 0;
  SQLINTEGER n = 0, newKey = 0;
  SQLDOUBLE d = 0;
  // Binding stores addresses, and each SQLExecute reads the current values from them, so one
  // prepared statement serves every row.
  SQLBindParameter(ins, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, name, sizeof name, &nameLen);
  SQLBindParameter(ins, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &nLen);
  SQLBindParameter(ins, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, &dLen);
  SQLHSTMT reader = ins;
  if (!returning) {
    SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &key);
    check(SQLPrepare(key, text(keyQuery), SQL_NTS), SQL_HANDLE_STMT, key, "prepare");
    reader = key;
  }
  SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  long long sum = 0;
  for (int i = 0; i < count; ++i) {
    // The length goes with the text: i = 42 gives "row 42" and 6.
    nameLen = std::snprintf(name, sizeof name, "row %d", i);
    n = i;
    d = i * 0.5;
    check(SQLExecute(ins), SQL_HANDLE_STMT, ins, "insert");
    if (!returning) check(SQLExecute(key), SQL_HANDLE_STMT, key, "key");
    check(SQLFetch(reader), SQL_HANDLE_STMT, reader, "fetch key");
    SQLGetData(reader, 1, SQL_C_SLONG, &newKey, 0, &keyLen);
    // With its cursor still open, the statement could not be executed again.
    SQLCloseCursor(reader);
    sum += newKey;
  }
  // Committing explicitly lets check report a failure before autocommit returns.
  check(SQLEndTran(SQL_HANDLE_DBC, s->dbc, SQL_COMMIT), SQL_HANDLE_DBC, s->dbc, "commit");
  SQLSetConnectAttr(s->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (key != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, key);
  SQLFreeHandle(SQL_HANDLE_STMT, ins);
  return sum;
}

long long readRows(Session* s, const std::string& selectSql, int count, int keys) {
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
  check(SQLPrepare(st, text(selectSql), SQL_NTS), SQL_HANDLE_STMT, st, "prepare");
  SQLINTEGER id = 0, outId = 0, n = 0;
  SQLDOUBLE d = 0;
  char name[256];
  SQLLEN idLen = 0, outIdLen = 0, nameLen = 0, nLen = 0, dLen = 0;
  SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idLen);
  long long sum = 0;
  for (int i = 0; i < count; ++i) {
    // Keys wrap around: with keys = 3 the passes read 1, 2, 3, 1, 2.
    id = 1 + i % keys;
    check(SQLExecute(st), SQL_HANDLE_STMT, st, "select");
    if (ok(SQLFetch(st))) {
      // Columns are fetched in ascending order, as SQLGetData requires of portable callers. All
      // four are read though just n is summed.
      SQLGetData(st, 1, SQL_C_SLONG, &outId, 0, &outIdLen);
      SQLGetData(st, 2, SQL_C_CHAR, name, sizeof name, &nameLen);
      SQLGetData(st, 3, SQL_C_SLONG, &n, 0, &nLen);
      SQLGetData(st, 4, SQL_C_DOUBLE, &d, 0, &dLen);
      sum += n;
    }
    SQLCloseCursor(st);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return sum;
}

}  // namespace rawodbc
