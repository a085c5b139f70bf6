#include "raw_value.h"

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>

namespace rawodbc {

// The session's layout is raw_odbc.cpp's.
struct Session {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
};

double sumColumn2(Session* s, const std::string& sql, long long* rows) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, s->dbc, &st);
  const SQLRETURN r = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    throw std::runtime_error("the aggregate query failed: " + sql);
  }
  double sum = 0;
  long long n = 0;
  while (SQLFetch(st) == SQL_SUCCESS) {
    double v = 0;
    SQLLEN ind = 0;
    SQLGetData(st, 2, SQL_C_DOUBLE, &v, sizeof v, &ind);
    if (ind != SQL_NULL_DATA) sum += v;
    ++n;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (rows) *rows = n;
  return sum;
}

}  // namespace rawodbc
