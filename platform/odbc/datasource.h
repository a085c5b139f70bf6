#pragma once
// Which database a connect string reaches.
//
// "DSN=ZEVPF" and "ODBC;DSN=ZEVPF" (the "ODBC;" prefix is dropped from every
// connect string): when the user's or the system's ODBC configuration holds
// a source of that name (a PostgreSQL server, say), it is used as it is.
// Otherwise the portfolio's embedded default: the SQLite ODBC driver, by the
// name its Debian package registers ("SQLite3" in odbcinst.ini), on
// "ZEVPF.sqlite" in the user's data folder (platform::dirs). The file is
// made on first use, and then the creation hook registered for the source
// runs once on it (the schema); when the hook fails the new file is removed,
// so the next open tries again. A file there that is not a database is
// reported, never overwritten. No driver library path is written here: the
// driver manager finds the library from the name.
//
// Any other connect string goes to the driver manager unchanged, and a DSN
// other than ZEVPF that is not configured is refused by name. A read-only
// connection is made read-only by the database too (Dialect::readOnlySession).
#include <functional>
#include <memory>
#include <string>

#include "platform/odbc/odbc.h"

namespace platform::odbc {

constexpr const char* kPortfolioSource = "ZEVPF";
constexpr const char* kSqliteDriver = "SQLite3";
constexpr const char* kSqliteDriverPackage = "libsqliteodbc";

// Runs on the connection of a newly made embedded file, in a transaction.
using CreationHook = std::function<void(Connection&)>;
void setCreationHook(const std::string& source, CreationHook hook);

// The embedded default file of a source: <user's data>/<source>.sqlite.
std::string embeddedDatabaseFile(const std::string& source);

// The connection that a connect string names (see above).
std::unique_ptr<Connection> connect(const std::string& connectString, Connection::Options options = {});

}  // namespace platform::odbc
