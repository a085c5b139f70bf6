#pragma once
// The benchmark's other side: the same statements straight through the
// ODBC API (SQLPrepare, SQLBindParameter, SQLExecute, SQLFetch), in a
// source of their own because sql.h and the framework's headers do not mix.
#include <string>

namespace rawodbc {

struct Session;
Session* open(const std::string& connectString);
void close(Session* s);
void exec(Session* s, const std::string& sql);
// count INSERTs of (name, n, d) in one transaction; each new key is read
// back with the INSERT's own result (returning) or keyQuery. Returns the
// sum of the keys.
long long insertRows(Session* s, const std::string& insertSql, bool returning, const std::string& keyQuery, int count);
// count keyed reads of (id, name, n, d) through one prepared SELECT with
// id = ?, keys 1..keys in turn. Returns the sum of n read.
long long readRows(Session* s, const std::string& selectSql, int count, int keys);

}  // namespace rawodbc
