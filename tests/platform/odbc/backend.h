#pragma once
// The two databases the ODBC tests run on, each reached as "DSN=ZEVPF" the
// way the portfolio reaches it:
//   SQLite      no ZEVPF configured: the embedded default file in a
//               temporary data folder
//   PostgreSQL  a ZEVPF source in a temporary ODBCINI on the throwaway
//               cluster that scripts/test starts (its socket folder in
//               ZEV_TEST_PG_SOCKET_DIR); skipped, with the reason, when there
//               is none
// ODBCINI always names a temporary file, so the user's sources are never
// read or touched. Drivers come from the list the packages registered.
// The driver manager keeps what it read of its ini files for the life of a
// process, so each test wants a process of its own, as CTest runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/odbc/odbc.h"
#include "support/test_env.h"

namespace odbctest {

enum class Backend { SQLite, PostgreSQL };

inline const char* backendName(Backend b) { return b == Backend::SQLite ? "SQLite" : "PostgreSQL"; }
inline void PrintTo(Backend b, std::ostream* os) { *os << backendName(b); }

constexpr const char* kSocketVariable = "ZEV_TEST_PG_SOCKET_DIR";
constexpr const char* kSkipVariable = "ZEV_TEST_PG_SKIP_REASON";

// The PostgreSQL driver that the package registered, empty when none.
inline std::string postgresDriver() {
  auto drivers = platform::odbc::installedDrivers();
  for (const char* name : {"PostgreSQL Unicode", "PostgreSQL ANSI"})
    if (std::find(drivers.begin(), drivers.end(), name) != drivers.end()) return name;
  return {};
}

// Why the PostgreSQL half cannot run here; empty when it can.
inline std::string postgresUnavailable() {
  const char* dir = std::getenv(kSocketVariable);
  if (!dir || !*dir) {
    const char* why = std::getenv(kSkipVariable);
    return std::string("no PostgreSQL cluster for the tests: ") +
           (why && *why ? why : std::string(kSocketVariable) + " is not set (scripts/test starts one)");
  }
  if (postgresDriver().empty()) return "the PostgreSQL ODBC driver is not installed (Debian package odbc-postgresql)";
  return {};
}

// Points the data folder and ODBCINI into tmp; for PostgreSQL writes the
// ZEVPF source. Returns the reason to skip, or empty.
inline std::string prepare(Backend b, const zevtest::TempDir& tmp) {
  ::setenv("ZEV_DATA_DIR", tmp.file("data").c_str(), 1);
  std::string ini;
  if (b == Backend::PostgreSQL) {
    if (auto why = postgresUnavailable(); !why.empty()) return why;
    ini = "[ZEVPF]\nDriver=" + postgresDriver() + "\nServername=" + std::getenv(kSocketVariable) +
          "\nPort=5432\nDatabase=postgres\nUsername=zevtest\n";
  }
  ::setenv("ODBCINI", tmp.write("odbc.ini", ini).c_str(), 1);
  return {};
}

// A table name of this process, so that test programs running at once on
// one cluster never meet.
inline std::string uniqueName(const std::string& stem) { return stem + "_" + std::to_string(::getpid()); }

}  // namespace odbctest
