#pragma once
// The baseline of the valuation benchmark: one query straight through the
// ODBC API, its second column summed over the rows. Apart from the
// framework's headers, as sql.h does not mix with them.
#include <string>

#include "../odbc/raw_odbc.h"

namespace rawodbc {

double sumColumn2(Session* s, const std::string& sql, long long* rows);

}  // namespace rawodbc
