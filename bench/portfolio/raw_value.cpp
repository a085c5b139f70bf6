/*
 * Runs SQL text on an open ODBC connection and reads the result row by row. Both public functions
 * execute through run, which throws when the query fails, and free the statement it hands them
 * once the rows are read.
 */
#include "raw_value.h"

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <vector>

namespace rawodbc {

// The session's layout is raw_odbc.cpp's.
struct Session {
  // Order and types must match that definition, as sessions opened there are read through this
  // one.
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
};

namespace {

// The query executed on a statement of its own, which the caller frees.
SQLHSTMT run(Session* s, const std::string& sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
  const SQLRETURN r = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
    // The caller gets no handle when this throws, so it is freed here.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw std::runtime_error("the query failed: " + sql);
  }
  return st;
}

}  // namespace

double sumColumn2(Session* s, const std::string& sql, long long* rows) {
  SQLHSTMT st = run(s, sql);
  double sum = 0;
  long long n = 0;
  while (SQLFetch(st) == SQL_SUCCESS) {
    double v = 0;
    SQLLEN ind = 0;
    SQLGetData(st, 2, SQL_C_DOUBLE, &v, sizeof v, &ind);
    // A NULL adds nothing to the sum, yet its row is still counted.
    if (ind != SQL_NULL_DATA) sum += v;
    ++n;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (rows) *rows = n;
  return sum;
}

long long fetchAll(Session* s, const std::string& sql) {
  SQLHSTMT st = run(s, sql);
  SQLSMALLINT cols = 0;
  SQLNumResultCols(st, &cols);
  struct Cell {
    char data[256];
    SQLLEN ind;
  };
  // Sized once before binding: the driver writes to these addresses at each fetch, so the vector
  // must not grow.
  std::vector<Cell> cells(static_cast<size_t>(cols));
  for (SQLSMALLINT c = 1; c <= cols; ++c) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLen = 0;
    SQLULEN size = 0;
    SQLCHAR name[128];
    SQLDescribeCol(st, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
    SQLSMALLINT ctype = SQL_C_CHAR;
    switch (type) {
      case SQL_INTEGER: ctype = SQL_C_SLONG; break;
      case SQL_SMALLINT:
      case SQL_TINYINT: ctype = SQL_C_SSHORT; break;
      case SQL_BIT: ctype = SQL_C_BIT; break;
      case SQL_DOUBLE:
      case SQL_FLOAT:
      case SQL_REAL: ctype = SQL_C_DOUBLE; break;
      default: break;
    }
    Cell& cell = cells[static_cast<size_t>(c - 1)];
    // ODBC ignores the buffer length for fixed-size C types, hence 0; text gets 256 bytes,
    // terminator included.
    SQLBindCol(st, static_cast<SQLUSMALLINT>(c), ctype, cell.data, ctype == SQL_C_CHAR ? sizeof cell.data : 0, &cell.ind);
  }
  long long n = 0;
  while (SQLFetch(st) == SQL_SUCCESS) ++n;
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return n;
}

}  // namespace rawodbc
