/*
 * Turns a connect string into an open connection. connect hands the string to resolve, which
 * passes it to the driver manager or, for the portfolio source when no configuration holds it, to
 * openEmbedded; connect then runs the dialect's read-only statement if one was asked for.
 * openEmbedded makes the folder and file on first use and runs the registered creation hook in a
 * transaction. The hook table is shared between threads under one mutex, and a hook has to be
 * registered before the open that should run it.
 */
#include "platform/odbc/datasource.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/odbc/dialect.h"

namespace platform::odbc {

namespace {

std::mutex g_hookMutex;
// Callers hold g_hookMutex while they use the map; its keys are upper case, so source names match
// in any case.
std::map<std::string, CreationHook>& hooks() {
  static std::map<std::string, CreationHook> h;
  return h;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Attribute {
  std::string key, value;  // value with its braces, as written
};

// KEY=value;KEY={value with ; inside};...
std::vector<Attribute> parse(const std::string& s) {
  std::vector<Attribute> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t eq = s.find('=', i);
    size_t semi = s.find(';', i);
    // A piece without its own '=' is skipped: in "ODBC;DSN=A" the ';' at 4 comes before the '=' at
    // 8, so reading resumes at 5.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      if (semi == std::string::npos) break;
      i = semi + 1;
      continue;
    }
    Attribute a;
    a.key = s.substr(i, eq - i);
    size_t v = eq + 1;
    size_t end = v;
    if (v < s.size() && s[v] == '{') {
      // The search for the closing ';' starts after the brace, so {a;b} stays one value. An
      // unclosed brace takes the rest of the string.
      end = s.find('}', v);
      end = end == std::string::npos ? s.size() : end + 1;
    }
    end = s.find(';', end);
    if (end == std::string::npos) end = s.size();
    a.value = s.substr(v, end - v);
    out.push_back(std::move(a));
    i = end + 1;
  }
  return out;
}

std::string attrValue(const std::string& v) {
  if (v.size() >= 2 && v.front() == '{' && v.back() == '}') return v.substr(1, v.size() - 2);
  return v;
}

std::string braced(const std::string& v) {
  return v.find_first_of(";{}") == std::string::npos && v.find_first_of(" ") == std::string::npos ? v : "{" + v + "}";
}

off_t fileSize(const std::string& path, bool& exists) {
  struct stat st;
  exists = ::stat(path.c_str(), &st) == 0;
  return exists ? st.st_size : 0;
}

// Returns a copy, so the lock is already released when the hook runs.
CreationHook hookFor(const std::string& source) {
  std::lock_guard lock(g_hookMutex);
  auto it = hooks().find(upper(source));
  return it == hooks().end() ? CreationHook() : it->second;
}

std::unique_ptr<Connection> openEmbedded(const std::string& source, const std::string& extra, Connection::Options options) {
  auto drivers = installedDrivers();
  if (std::find(drivers.begin(), drivers.end(), kSqliteDriver) == drivers.end())
    throw Error(std::string("The ODBC data source ") + source + " is not configured, and the SQLite ODBC driver (\"" + kSqliteDriver +
                "\") for the embedded database is not installed: install the Debian package " + kSqliteDriverPackage + ".");
  const std::string file = embeddedDatabaseFile(source);
  const std::string dir = file.substr(0, file.rfind('/'));
  if (!dirs::makeDirectories(dir)) throw Error("The folder " + dir + " for the portfolio database could not be made.");
  const std::string conn = std::string("Driver={") + kSqliteDriver + "};Database=" + braced(file) + ";" + extra;

  bool exists = false;
  // An absent file and one of zero length both count as fresh.
  const bool fresh = fileSize(file, exists) == 0;
  if (fresh) {
    // Made with a connection that may write, whatever the caller asked for.
    auto maker = std::make_unique<Connection>(conn);
    try {
      maker->executeDirect("SELECT count(*) FROM sqlite_master");
      if (auto hook = hookFor(source)) {
        maker->begin();
        hook(*maker);
        maker->commit();
      }
    } catch (...) {
      // A failed rollback is swallowed so that the rethrow below still carries the first error.
      if (maker->inTransaction()) {
        try {
          maker->rollback();
        } catch (...) {
        }
      }
      // Closes the connection before its file is removed.
      maker.reset();
      // Only what this open made goes: the file was empty or absent.
      ::unlink(file.c_str());
      ::unlink((file + "-journal").c_str());
      throw;
    }
    // A read-only caller gets a second connection, opened with its own options after the maker has
    // closed.
    if (!options.readOnly) return maker;
  }
  auto c = std::make_unique<Connection>(conn, options);
  try {
    // SQLite opens any file; the first read tells whether it is a database.
    c->executeDirect("SELECT count(*) FROM sqlite_master");
  } catch (const Error& e) {
    // Adds the file's path to the message and keeps the SQLSTATE and native code for callers that
    // test them.
    throw Error("The portfolio database " + file + " cannot be used: " + e.what(), e.sqlState(), e.nativeError());
  }
  return c;
}

}  // namespace

void setCreationHook(const std::string& source, CreationHook hook) {
  std::lock_guard lock(g_hookMutex);
  // An empty hook removes the entry.
  if (hook) hooks()[upper(source)] = std::move(hook);
  else hooks().erase(upper(source));
}

std::string embeddedDatabaseFile(const std::string& source) { return dirs::userDataDirectory() + "/" + source + ".sqlite"; }

namespace {

std::unique_ptr<Connection> resolve(const std::string& connectString, Connection::Options options) {
  std::string s = connectString;
  if (s.size() >= 5 && strncasecmp(s.c_str(), "ODBC;", 5) == 0) s = s.substr(5);
  auto attrs = parse(s);
  std::string dsn;
  bool hasDriver = false;
  std::string extra;
  for (const auto& a : attrs) {
    std::string k = upper(a.key);
    if (k == "DSN") dsn = attrValue(a.value);
    else {
      if (k == "DRIVER" || k == "FILEDSN") hasDriver = true;
      // The value goes back with its braces, so a ';' inside it survives into the embedded connect
      // string.
      extra += a.key + "=" + a.value + ";";
    }
  }
  // A string that names a driver or file source goes through even when it also has a DSN.
  if (dsn.empty() || hasDriver || dataSourceConfigured(dsn)) return std::make_unique<Connection>(s, options);
  if (strcasecmp(dsn.c_str(), kPortfolioSource) != 0)
    throw Error("The ODBC data source " + dsn + " is not configured.");
  // Passes the constant, not the caller's spelling, so "zevpf" reaches the same file on a
  // case-sensitive file system.
  return openEmbedded(kPortfolioSource, extra, options);
}

}  // namespace

std::unique_ptr<Connection> connect(const std::string& connectString, Connection::Options options) {
  auto c = resolve(connectString, options);
  if (options.readOnly) {
    // The access mode alone binds no driver to anything.
    std::string sql = Dialect::of(*c).readOnlySession();
    if (!sql.empty()) c->executeDirect(sql);
  }
  return c;
}

}  // namespace platform::odbc
