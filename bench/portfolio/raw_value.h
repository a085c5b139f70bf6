#pragma once
// The valuation benchmark's other side: queries straight through the ODBC
// API. Apart from the
// framework's headers, as sql.h does not mix with them.
#include <string>

#include "../odbc/raw_odbc.h"

namespace rawodbc {

double sumColumn2(Session* s, const std::string& sql, long long* rows);
// Every row of the query through columns bound once with the C types of
// their SQL types (numbers as numbers, the rest as text), one SQLFetch a
// row: what reading rows costs below the program's record sets. Returns
// the rows read.
long long fetchAll(Session* s, const std::string& sql);

}  // namespace rawodbc
