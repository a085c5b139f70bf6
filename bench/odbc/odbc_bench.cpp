// 10,000 inserts in one transaction and 10,000 keyed reads through one
// prepared statement, through CRecordset and straight through the ODBC API
// in the same run, on the embedded SQLite file and, when scripts/pg-cluster
// runs one (ZEV_TEST_PG_SOCKET_DIR), on PostgreSQL.
//
// Each benchmark times both sides in every iteration; the counters are the
// rows per second of each ("set rows/s", "raw rows/s") and "ratio", the
// set's time over the raw time. More than 1.3 fails the benchmark
// (SkipWithError).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/odbc/afxdb.h"
#include "platform/odbc/odbc.h"
#include "raw_odbc.h"

namespace {

namespace fs = std::filesystem;
using platform::odbc::Dialect;
using platform::odbc::Filter;

constexpr int kRows = 10000;
// The error text in report repeats this figure, so the two change together.
constexpr double kLimit = 1.3;

// One row of the benchmark table as CRecordset sees it: GetDefaultSQL names the table given at
// construction, and DoFieldExchange ties its columns to the members.
class RowSet : public CRecordset {
 public:
  RowSet(CDatabase* db, std::string table) : CRecordset(db), table_(std::move(table)) {}
  LONG m_id = 0;
  CString m_name;
  LONG m_n = 0;
  double m_d = 0;
  CString GetDefaultSQL() override { return table_.c_str(); }
  void DoFieldExchange(CFieldExchange* pFX) override {
    // The fields are the same four columns, in the same order, as the raw SELECT in BM_KeyedReads,
    // so both sides move the same data.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[id]", m_id);
    RFX_Text(pFX, "[name]", m_name);
    RFX_Long(pFX, "[n]", m_n);
    RFX_Double(pFX, "[d]", m_d);
  }

 private:
  std::string table_;
};

// One database with its table, the framework's connection and the raw one.
struct Setup {
  std::string folder;
  // The process id keeps runs that share one PostgreSQL database from using the same table.
  std::string table = "bench_" + std::to_string(::getpid());
  CDatabase db;
  rawodbc::Session* raw = nullptr;

  // Points ZEV_DATA_DIR and ODBCINI at a fresh folder before OpenEx, which needs them in place.
  // With postgres true, ZEV_TEST_PG_SOCKET_DIR must be set, as skipWithoutPostgres checks first;
  // otherwise the ini file stays empty.
  explicit Setup(bool postgres) {
    char tmpl[] = "/tmp/zevodbcbench.XXXXXX";
    folder = ::mkdtemp(tmpl);
    ::setenv("ZEV_DATA_DIR", (folder + "/data").c_str(), 1);
    std::string ini;
    if (postgres)
      ini = std::string("[ZEVPF]\nDriver=PostgreSQL Unicode\nServername=") + std::getenv("ZEV_TEST_PG_SOCKET_DIR") +
            "\nPort=5432\nDatabase=postgres\nUsername=zevtest\n";
    std::FILE* f = std::fopen((folder + "/odbc.ini").c_str(), "w");
    std::fputs(ini.c_str(), f);
    std::fclose(f);
    ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    db.OpenEx("DSN=ZEVPF");
    const Dialect& d = db.dialect();
    db.ExecuteSQL(d.createTable(table, {{"id", Dialect::Column::Key},
                                        {"name", Dialect::Column::Text},
                                        {"n", Dialect::Column::Int32},
                                        {"d", Dialect::Column::Double}})
                      .c_str());
    // Dropping five characters turns "ODBC;DSN=ZEVPF" into "DSN=ZEVPF", so raw connects with the
    // same settings as db.
    std::string connect = db.GetConnect().str().substr(5);  // without "ODBC;"
    raw = rawodbc::open(connect);
  }
  ~Setup() {
    // The table is dropped while both connections are open, since raw runs the statement and db
    // supplies the quoting. The folder goes last, after both have closed.
    rawodbc::exec(raw, "DROP TABLE " + db.dialect().quote(table));
    rawodbc::close(raw);
    db.Close();
    fs::remove_all(folder);
  }
  // Runs on the raw connection, which cannot see rows another connection has not committed, so the
  // set's transaction must end first.
  void empty() { rawodbc::exec(raw, "DELETE FROM " + db.dialect().quote(table)); }
};

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Both times are sums over all iterations. With 3 iterations, 30,000 rows in 0.6 s against 0.48 s
// give 50,000 and 62,500 rows/s and a ratio of 1.25, which passes.
void report(benchmark::State& state, double setTime, double rawTime, long long iterations) {
  const double rows = static_cast<double>(kRows) * static_cast<double>(iterations);
  state.counters["set rows/s"] = rows / setTime;
  state.counters["raw rows/s"] = rows / rawTime;
  state.counters["ratio"] = setTime / rawTime;
  if (setTime / rawTime > kLimit) state.SkipWithError("CRecordset is more than 1.3 times slower than the ODBC API");
}

// Returns true when the caller must stop before building a Setup. An empty variable counts as no
// cluster, and after SkipWithError the loop runs no iteration.
bool skipWithoutPostgres(benchmark::State& state, bool postgres) {
  const char* dir = std::getenv("ZEV_TEST_PG_SOCKET_DIR");
  if (!postgres || (dir && *dir)) return false;
  state.SkipWithError("no PostgreSQL cluster: start one with scripts/pg-cluster and set ZEV_TEST_PG_SOCKET_DIR");
  for (auto _ : state) {
  }
  return true;
}

void BM_InsertsInOneTransaction(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  if (skipWithoutPostgres(state, postgres)) return;
  Setup s(postgres);
  const Dialect& d = s.db.dialect();
  const std::string insert = d.insert(s.table, {"name", "n", "d"}, "id");
  double setTime = 0, rawTime = 0;
  long long n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.db.BeginTrans();
    {
      // The inner block destroys the set before CommitTrans, and opening and closing it count in
      // the set's time.
      RowSet set(&s.db, s.table);
      set.m_filter = Filter::equals("id", 0);
      set.Open();
      for (int i = 0; i < kRows; ++i) {
        set.AddNew();
        set.m_name.Format("row %d", i);
        set.m_n = i;
        set.m_d = i * 0.5;
        set.Update();
        benchmark::DoNotOptimize(set.m_id);
      }
    }
    s.db.CommitTrans();
    auto t1 = Clock::now();
    state.PauseTiming();
    // Lets the raw side start from an empty table too. The delete falls between t1 and t2, and the
    // pause also keeps it out of the library's own time.
    s.empty();
    state.ResumeTiming();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(rawodbc::insertRows(s.raw, insert, d.insertReturnsKey(), d.lastKeyQuery(), kRows));
    auto t3 = Clock::now();
    state.PauseTiming();
    s.empty();
    state.ResumeTiming();
    setTime += seconds(t0, t1);
    rawTime += seconds(t2, t3);
    ++n;
  }
  report(state, setTime, rawTime, n);
}

void BM_KeyedReads(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  if (skipWithoutPostgres(state, postgres)) return;
  Setup s(postgres);
  const Dialect& d = s.db.dialect();
  // Filled once, untimed. The reads below count on a new table numbering its keys from 1 to kRows.
  rawodbc::insertRows(s.raw, d.insert(s.table, {"name", "n", "d"}, "id"), d.insertReturnsKey(), d.lastKeyQuery(), kRows);
  const std::string select = "SELECT " + d.quote("id") + ", " + d.quote("name") + ", " + d.quote("n") + ", " + d.quote("d") +
                             " FROM " + d.quote(s.table) + " WHERE " + d.quote("id") + " = ?";
  double setTime = 0, rawTime = 0;
  long long n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      RowSet set(&s.db, s.table);
      set.m_filter = Filter::equals("id", 1);
      set.Open();
      long long sum = 0;
      for (int i = 0; i < kRows; ++i) {
        // i = 0 reads key 1 and i = 9,999 reads key 10,000; just the compared value changes
        // between passes.
        set.m_filter = Filter::equals("id", 1 + i % kRows);
        set.Requery();
        if (!set.IsEOF()) sum += set.m_n;
      }
      benchmark::DoNotOptimize(sum);
    }
    auto t1 = Clock::now();
    // Reads leave the table as it was, so no cleanup is needed and t1 both ends one side and
    // starts the other.
    benchmark::DoNotOptimize(rawodbc::readRows(s.raw, select, kRows, kRows));
    auto t2 = Clock::now();
    setTime += seconds(t0, t1);
    rawTime += seconds(t1, t2);
    ++n;
  }
  report(state, setTime, rawTime, n);
}

BENCHMARK(BM_InsertsInOneTransaction)->ArgName("postgres")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyedReads)->ArgName("postgres")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
