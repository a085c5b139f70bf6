// Valuing an account of 100,000 transactions (200 positions of 100 lots,
// each lot with four sells) through the records (ReadPositions, one read of
// the account's lots, and CPFItem), against the one aggregate query of the
// lots joined with their sells straight through the ODBC API, in the same
// run: on the embedded SQLite file and, when scripts/pg-cluster runs one
// (ZEV_TEST_PG_SOCKET_DIR), on PostgreSQL.
//
// Counters, each the median of its side's times over the iterations (the
// machine is shared; one preempted run must not decide): "records s" and
// "query s", and "ratio", the records' over the query's. The target is 2;
// above it the benchmark reports the miss (SkipWithError). Both sides must
// agree on the cost of the open positions. For reading the figure: "rows s"
// is the records' own statement (every lot with its sold sum) read straight
// through the ODBC API, the floor below the record sets, and "rows ratio"
// that over the query; "each s" values the positions one by one
// (ReadTransaction), as the program values one position again.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/odbc.h"
#include "portfolio/pfdoc.h"
#include "portfolio/pfitem.h"
#include "raw_value.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSymbols = 200;
constexpr int kLotsPerSymbol = 100;
constexpr int kSellsPerLot = 4;
constexpr double kTarget = 2.0;

std::string SymbolOf(int i) { return "S" + std::to_string(1000 + i); }

struct Setup {
  std::string folder;
  std::unique_ptr<CPortfolioDoc> doc;
  rawodbc::Session* raw = nullptr;
  LONG account = 0;

  explicit Setup(bool postgres) {
    char tmpl[] = "/tmp/zevpfbench.XXXXXX";
    folder = ::mkdtemp(tmpl);
    ::setenv("ZEV_DATA_DIR", (folder + "/data").c_str(), 1);
    std::string ini;
    const std::string schema = "zevpfbench_" + std::to_string(::getpid());
    if (postgres)
      ini = std::string("[ZEVPF]\nDriver=PostgreSQL Unicode\nServername=") + std::getenv("ZEV_TEST_PG_SOCKET_DIR") +
            "\nPort=5432\nDatabase=postgres\nUsername=zevtest\nConnSettings=CREATE SCHEMA IF NOT EXISTS " + schema +
            "; SET search_path TO " + schema + "\n";
    std::FILE* f = std::fopen((folder + "/odbc.ini").c_str(), "w");
    std::fputs(ini.c_str(), f);
    std::fclose(f);
    ::setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    doc = std::make_unique<CPortfolioDoc>();
    if (!doc->ConnectDatabase()) throw std::runtime_error("no database");
    CAccountData a;
    a.accountName = "Bench";
    a.accountNo = "B-1";
    doc->AddAccount(a);
    CAccountSet* as = doc->QueryAccounts(0, 0, "B-1", TRUE);
    account = as->m_AccountID;
    as->Close();
    fill();
    raw = rawodbc::open(doc->Database().GetConnect().str().substr(5));
    if (postgres) rawodbc::exec(raw, "SET search_path TO " + schema);
  }
  ~Setup() {
    rawodbc::close(raw);
    CDatabase& db = doc->Database();
    const bool postgres = db.dialect().kind() == platform::odbc::Dialect::Kind::PostgreSQL;
    if (postgres) db.ExecuteSQL(("DROP SCHEMA zevpfbench_" + std::to_string(::getpid()) + " CASCADE").c_str());
    doc.reset();
    fs::remove_all(folder);
  }
  // The rows go in through the transaction set, one database transaction.
  void fill() {
    CDatabase& db = doc->Database();
    db.BeginTrans();
    CTransSet set(&db);
    set.m_filter = platform::odbc::Filter::equals("TransID", int32_t{0});
    set.Open();
    for (int s = 0; s < kSymbols; ++s) {
      for (int l = 0; l < kLotsPerSymbol; ++l) {
        set.AddNew();
        set.m_AccountID = account;
        set.m_TransType = 3;
        set.m_Symbol = SymbolOf(s).c_str();
        set.m_Quantity = 100;
        set.m_Price = 10 + l * 0.01;
        set.m_Commission = 8;
        set.m_SecType = 1;
        set.Update();
        const LONG lot = set.m_TransID;
        for (int k = 0; k < kSellsPerLot; ++k) {
          set.AddNew();
          set.m_AccountID = account;
          set.m_TransType = 4;
          set.m_MasterTrans = lot;
          set.m_Symbol = SymbolOf(s).c_str();
          set.m_Quantity = 10;
          set.m_Price = 12;
          set.m_Active = FALSE;
          set.Update();
        }
      }
    }
    set.Close();
    db.CommitTrans();
    // Fresh tables have no statistics; PostgreSQL would plan the join blind.
    // Its automatic vacuum would also have run after so many inserts, which
    // lets an index be read without visiting the table for each entry.
    const bool postgres = db.dialect().kind() == platform::odbc::Dialect::Kind::PostgreSQL;
    db.ExecuteSQL(postgres ? "VACUUM ANALYZE" : "ANALYZE");
  }
  // As the account's page loads: every position in one read of the records.
  double valueThroughRecords() {
    double cost = 0;
    std::vector<CPFItem> positions;
    if (!doc->ReadPositions(account, positions)) throw std::runtime_error("the positions could not be read");
    if (positions.size() != kSymbols) throw std::runtime_error("the records gave " + std::to_string(positions.size()) + " positions");
    for (const CPFItem& p : positions) cost += p.CostBasis();
    return cost;
  }
  // As one position is valued again: ReadTransaction for each in turn.
  double valueEachPosition() {
    double cost = 0;
    CPFItem row;
    CTransaction key;
    key.AccountID = account;
    for (int s = 0; s < kSymbols; ++s) {
      key.Symbol = SymbolOf(s).c_str();
      doc->ReadTransaction(key, row);
      cost += row.CostBasis();
    }
    return cost;
  }
  // The records' statement for the account, its values written in.
  long long readLotsRaw() {
    const auto& d = doc->Database().dialect();
    const auto q = [&](const char* c) { return d.quote(c); };
    CTransSet lot(&doc->Database());
    const std::string sql = "SELECT " + lot.ColumnList("l", lot.ColumnsBut({"AccountID", "TransType", "Active"})) +
                            ", (SELECT SUM(s." + q("Quantity") + ") FROM " + q("Transactions") + " s WHERE s." +
                            q("MasterTrans") + " = l." + q("TransID") + " AND s." + q("TransType") + " = 4) FROM " +
                            q("Transactions") + " l WHERE l." + q("AccountID") + " = " + std::to_string(account) +
                            " AND l." + q("TransType") + " = 3 AND l." + q("Active") + " = " + d.trueLiteral() +
                            " ORDER BY l." + q("TransID");
    const long long rows = rawodbc::fetchAll(raw, sql);
    if (rows != kSymbols * kLotsPerSymbol) throw std::runtime_error("the lots' query gave " + std::to_string(rows) + " rows");
    return rows;
  }
  double valueThroughQuery() {
    const auto& d = doc->Database().dialect();
    const auto q = [&](const char* c) { return d.quote(c); };
    const std::string sql =
        "SELECT l." + q("Symbol") + ", SUM((l." + q("Quantity") + " - COALESCE(s.sold, 0)) * l." + q("Multiplier") +
        " * l." + q("Price") + " + (l." + q("Quantity") + " - COALESCE(s.sold, 0)) / l." + q("Quantity") + " * l." +
        q("Commission") + ") FROM " + q("Transactions") + " l LEFT JOIN (SELECT " + q("MasterTrans") + ", SUM(" +
        q("Quantity") + ") AS sold FROM " + q("Transactions") + " WHERE " + q("TransType") + " = 4 GROUP BY " +
        q("MasterTrans") + ") s ON s." + q("MasterTrans") + " = l." + q("TransID") + " WHERE l." + q("AccountID") +
        " = " + std::to_string(account) + " AND l." + q("TransType") + " = 3 AND l." + q("Active") + " = " +
        d.trueLiteral() + " GROUP BY l." + q("Symbol");
    long long rows = 0;
    const double v = rawodbc::sumColumn2(raw, sql, &rows);
    if (rows != kSymbols) throw std::runtime_error("the aggregate query gave " + std::to_string(rows) + " positions");
    return v;
  }
};

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ValueAnAccount(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  const char* dir = std::getenv("ZEV_TEST_PG_SOCKET_DIR");
  if (postgres && !(dir && *dir)) {
    state.SkipWithError("no PostgreSQL cluster: start one with scripts/pg-cluster and set ZEV_TEST_PG_SOCKET_DIR");
    for (auto _ : state) {
    }
    return;
  }
  Setup s(postgres);
  std::vector<double> records, query, rows, each;
  double a = 0, b = 0, c = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    a = s.valueThroughRecords();
    const auto t1 = Clock::now();
    b = s.valueThroughQuery();
    const auto t2 = Clock::now();
    s.readLotsRaw();
    const auto t3 = Clock::now();
    c = s.valueEachPosition();
    const auto t4 = Clock::now();
    records.push_back(seconds(t0, t1));
    query.push_back(seconds(t1, t2));
    rows.push_back(seconds(t2, t3));
    each.push_back(seconds(t3, t4));
  }
  const double r = median(records), q = median(query), raw = median(rows), one = median(each);
  state.counters["records s"] = r;
  state.counters["query s"] = q;
  state.counters["ratio"] = r / q;
  state.counters["rows s"] = raw;
  state.counters["rows ratio"] = raw / q;
  state.counters["each s"] = one;
  std::printf("%s: records %.4f s, query %.4f s, ratio %.2f; rows %.4f s (%.2f of the query); each %.4f s "
              "(cost %.2f / %.2f / %.2f)\n",
              postgres ? "PostgreSQL" : "SQLite", r, q, r / q, raw, raw / q, one, a, b, c);
  if (std::fabs(a - b) > 0.01 || std::fabs(c - b) > 0.01) state.SkipWithError("the valuations disagree");
  else if (r / q > kTarget) state.SkipWithError("the records are more than 2 times slower than the query");
}

BENCHMARK(BM_ValueAnAccount)->Arg(0)->Arg(1)->ArgName("postgres")->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
