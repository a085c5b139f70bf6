// CDatabase and CRecordset on both databases (SQLite embedded, PostgreSQL
// when its cluster runs): filters by text, integer, boolean and OR groups in
// the stated sort, writes by key, new keys, read-only connections,
// transactions, and the driver's diagnostics in CDBException.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend.h"
#include "platform/odbc/afxdb.h"
#include "platform/odbc/datasource.h"

namespace {

using odbctest::Backend;
using platform::odbc::Dialect;
using platform::odbc::Filter;
using platform::odbc::Sort;

// Its quote would end an SQL literal if the text were pasted into a statement. It serves both as
// the name stored in row 2 and as a filter value.
const char* kInjection = "x'; DROP TABLE t; --";

// One row of the test table. The table's name is given at construction because each test has a
// table of its own, and the member initializers are the values that AddNew starts from.
class ItemSet : public CRecordset {
 public:
  ItemSet(CDatabase* db, std::string table) : CRecordset(db), table_(std::move(table)) {}
  LONG m_id = 0;
  CString m_name;
  LONG m_n = 0;
  BOOL m_flag = TRUE;
  BYTE m_kind = 0;
  float m_f = 0;
  double m_d = 1.5;
  int m_small = 0;
  CString GetDefaultSQL() override { return ("[" + table_ + "]").c_str(); }
  // The order here is the order of the set's columns. The test with its own SELECT counts
  // positions by it, so a column added or moved here changes that test's numbers too.
  void DoFieldExchange(CFieldExchange* pFX) override {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[id]", m_id);
    RFX_Text(pFX, "[name]", m_name);
    RFX_Long(pFX, "[n]", m_n);
    RFX_Bool(pFX, "[flag]", m_flag);
    RFX_Byte(pFX, "[kind]", m_kind);
    RFX_Single(pFX, "[f]", m_f);
    RFX_Double(pFX, "[d]", m_d);
    RFX_Int(pFX, "[small]", m_small);
  }

 private:
  std::string table_;
};

// What differs between the seeded rows; SetUp derives the f, d and small columns from n. Three
// rows share n = 2 and two names differ by case alone, which the filter cases depend on.
struct Seed {
  const char* name;  // nullptr: NULL
  LONG n;
  bool flag;
  BYTE kind;
};
// Ids 1..5 in this order.
const std::vector<Seed> kSeed = {
    {"O'Brien", 1, true, 3}, {kInjection, 2, false, 5}, {nullptr, 2, true, 4}, {"alpha", 2, true, 3}, {"Alpha", 3, true, 5},
};

// Runs each test once per database, on a table with a unique name that is seeded through ItemSet
// itself. A broken AddNew or Update therefore shows up in SetUp already.
class RecordsetTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // A reason that is not empty means the database cannot be used here. The skip leaves SetUp
    // before the table exists, and TearDown sees that by the made flag.
    if (auto why = odbctest::prepare(GetParam(), tmp); !why.empty()) GTEST_SKIP() << why;
    table = odbctest::uniqueName("items");
    db.OpenEx("DSN=ZEVPF");
    const Dialect& d = db.dialect();
    db.ExecuteSQL(d.createTable(table, {{"id", Dialect::Column::Key},
                                        {"name", Dialect::Column::Text},
                                        {"n", Dialect::Column::Int32},
                                        {"flag", Dialect::Column::Bool},
                                        {"kind", Dialect::Column::UInt8},
                                        {"f", Dialect::Column::Float},
                                        {"d", Dialect::Column::Double},
                                        {"small", Dialect::Column::Int16}})
                      .c_str());
    // Set before the seeding, so that TearDown drops the table even when an insert below throws.
    made = true;
    ItemSet s(&db, table);
    s.Open();
    for (const auto& row : kSeed) {
      s.AddNew();
      // NULL is set by the member's address, not by an empty text, so that isNull and the "<null>"
      // rows have a real NULL to find.
      if (row.name) s.m_name = row.name;
      else s.SetFieldNull(&s.m_name);
      s.m_n = row.n;
      s.m_flag = row.flag;
      s.m_kind = row.kind;
      // For n = 2 this gives 0.25 * 2 = 0.5, 1000.125 * 2 = 2000.25 and -300 * 2 = -600. The
      // fractions are exact in binary, so rounding does not blur the comparisons.
      s.m_f = 0.25f * row.n;
      s.m_d = 1000.125 * row.n;
      s.m_small = -300 * row.n;
      s.Update();
    }
  }
  void TearDown() override {
    if (!made) return;
    if (!db.IsOpen()) db.OpenEx("DSN=ZEVPF");
    for (const auto& role : roles) {
      try {
        // PostgreSQL refuses to drop a role that still holds grants, so these go first. A failure
        // is swallowed to let the table below be dropped all the same.
        db.ExecuteSQL(("DROP OWNED BY " + role).c_str());
        db.ExecuteSQL(("DROP ROLE " + role).c_str());
      } catch (const CDBException&) {
      }
    }
    db.ExecuteSQL(("DROP TABLE " + db.dialect().quote(table)).c_str());
  }

  // The names of the set's rows, in the order it reads them; "<null>" for NULL.
  std::vector<std::string> names(ItemSet& s) {
    std::vector<std::string> out;
    // Starts at the set's current row, without going back to the first, and leaves the set at its
    // end. The delete test depends on this.
    for (; !s.IsEOF(); s.MoveNext()) out.push_back(s.IsFieldNull(&s.m_name) ? "<null>" : s.m_name.str());
    return out;
  }
  std::vector<std::string> query(const Filter& f, const Sort& sort) {
    // Uses the fixture's own connection, so it also sees what an open transaction on that
    // connection has written.
    ItemSet s(&db, table);
    s.m_filter = f;
    s.m_sort = sort;
    s.Open();
    return names(s);
  }
  // Counts through a second connection, which sees committed rows alone. Inside an open
  // transaction the answer would leave out that transaction's inserts.
  long count() {
    CDatabase other;
    other.OpenEx("DSN=ZEVPF");
    ItemSet s(&other, table);
    s.Open();
    return s.GetRecordCount();
  }

  zevtest::TempDir tmp;
  CDatabase db;
  std::string table;
  std::vector<std::string> roles;
  bool made = false;
};

struct FilterCase {
  const char* what;
  Filter filter;
  Sort sort;
  std::vector<std::string> rows;
};

TEST_P(RecordsetTest, FiltersGiveTheRightRowsInTheStatedSort) {
  // Two cases need their numbers. For the OR group beside an AND, n = 2 holds for ids 2, 3 and 4
  // with kinds 5, 4 and 3, and the group drops id 3; without parentheses, id 5 would slip in by
  // its kind 5 alone. For the sort by bytes, 'A' is 65, 'O' is 79 and 'a' is 97, so "alpha" comes
  // last, where a language's own collation would put it beside "Alpha".
  const std::vector<FilterCase> cases = {
      {"a text with a quote", Filter::equals("name", "O'Brien"), "id", {"O'Brien"}},
      {"a text that would end the literal", Filter::equals("name", kInjection), "id", {kInjection}},
      {"text is case-sensitive", Filter::equals("name", "alpha"), "id", {"alpha"}},
      {"an integer and a true boolean", Filter::equals("n", 2) && Filter::isTrue("flag"), "id", {"<null>", "alpha"}},
      {"a false boolean", Filter::isFalse("flag"), "id", {kInjection}},
      {"an OR group beside an AND",
       Filter::equals("n", 2) && (Filter::equals("kind", uint8_t{3}) || Filter::equals("kind", uint8_t{5})),
       "id",
       {kInjection, "alpha"}},
      {"an OR group alone, sorted descending",
       Filter::equals("kind", uint8_t{3}) || Filter::equals("kind", uint8_t{5}),
       Sort{{"id", true}},
       {"Alpha", "alpha", kInjection, "O'Brien"}},
      {"a NULL text", Filter::isNull("name"), "id", {"<null>"}},
      {"text sorted by its bytes", Filter::equals("kind", uint8_t{3}) || Filter::equals("n", 3), "name", {"Alpha", "O'Brien", "alpha"}},
      {"no filter, every row", Filter(), "id", {"O'Brien", kInjection, "<null>", "alpha", "Alpha"}},
  };
  for (const auto& c : cases) EXPECT_EQ(query(c.filter, c.sort), c.rows) << c.what;
  // The quoted text stayed a value: the table is still there, all rows in it.
  EXPECT_EQ(count(), 5);
}

TEST_P(RecordsetTest, ValuesComeBackWithTheirTypes) {
  ItemSet s(&db, table);
  s.m_filter = Filter::equals("name", "alpha");
  s.Open();
  ASSERT_FALSE(s.IsEOF());
  // The key follows from the seeding order: "alpha" is the fourth row inserted.
  EXPECT_EQ(s.m_id, 4);
  EXPECT_EQ(s.m_n, 2);
  EXPECT_TRUE(s.m_flag);
  EXPECT_EQ(s.m_kind, 3);
  EXPECT_FLOAT_EQ(s.m_f, 0.5f);
  EXPECT_DOUBLE_EQ(s.m_d, 2000.25);
  EXPECT_EQ(s.m_small, -600);
}

TEST_P(RecordsetTest, AQueryOfItsOwnFillsTheMembersItReadsAndLeavesTheOthersAsSet) {
  ItemSet s(&db, table);
  // A mask over the set's columns. The same mask goes to ColumnList, ColumnTypes and LoadFrom,
  // which keeps the select list, the bound buffers and the members in step.
  const std::vector<bool> read = s.ColumnsBut({"n", "flag"});
  const Dialect& d = db.dialect();
  // The set's columns but two, then a computed one, in a join with itself.
  const std::string sql = "SELECT " + s.ColumnList("a", read) + ", b." + d.quote("n") + " * 10 FROM " + d.quote(table) +
                          " a JOIN " + d.quote(table) + " b ON b." + d.quote("id") + " = a." + d.quote("id") +
                          " WHERE a." + d.quote("n") + " = ? ORDER BY a." + d.quote("id");
  platform::odbc::Statement& st = db.connection().prepared(sql);
  st.execute({platform::odbc::Value(int32_t{2})});
  std::vector<platform::odbc::Type> types = s.ColumnTypes(read);
  // Eight columns less the two left out. The computed column then becomes the seventh, so its type
  // is appended last.
  ASSERT_EQ(types.size(), 6u);
  types.push_back(platform::odbc::Type::Int32);
  st.bindColumns(types);
  // Marker values: if LoadFrom touched the members left out, 77 and 0 would not appear in each of
  // the rows below.
  s.m_n = 77;
  s.m_flag = FALSE;
  std::vector<std::string> rows;
  while (st.fetch()) {
    s.LoadFrom(st, read);
    // Positions count from 1, so 7 is the computed column after the six of the set: b.n * 10 = 20
    // for rows with n = 2.
    rows.push_back((s.IsFieldNull(&s.m_name) ? std::string("<null>") : s.m_name.str()) + " " + std::to_string(s.m_id) +
                   " " + std::to_string(s.m_kind) + " " + std::to_string(s.m_small) + " " + std::to_string(s.m_n) + " " +
                   std::to_string(s.m_flag) + " " + std::to_string(st.boundValue(7).asInt()));
  }
  // The statement is held by reference, so no destructor here would end the read; the cursor is
  // closed by hand.
  st.closeCursor();
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(kInjection) + " 2 5 -600 77 0 20", "<null> 3 4 -600 77 0 20",
                                            "alpha 4 3 -600 77 0 20"}));
  EXPECT_DOUBLE_EQ(s.m_d, 2000.25);
}

TEST_P(RecordsetTest, FilterValuesAreBoundNeverWritten) {
  platform::odbc::setStatementLog(true);
  // Emptied just before the query, so that the one entry expected below is the SELECT and not
  // something SetUp ran.
  platform::odbc::clearStatementLog();
  query(Filter::equals("name", kInjection), "id");
  auto log = platform::odbc::statementLog();
  platform::odbc::setStatementLog(false);
  ASSERT_EQ(log.size(), 1u);
  const std::string& line = log[0];
  // A log line holds the SQL, then " [" and the bound values. Cutting there lets the SQL be
  // searched without the value, which does contain DROP.
  const std::string sql = line.substr(0, line.find(" ["));
  EXPECT_EQ(sql.find("DROP"), std::string::npos) << line;
  EXPECT_NE(sql.find("WHERE \"name\" = ?"), std::string::npos) << line;
  // The log shows the value as a quoted literal with its inner quote doubled; the SQL before it
  // has just the question mark.
  EXPECT_NE(line.find("['x''; DROP TABLE t; --']"), std::string::npos) << line;
}

TEST_P(RecordsetTest, EditAndUpdateWriteTheSecondRowByKey) {
  platform::odbc::setStatementLog(true);
  platform::odbc::clearStatementLog();
  {
    ItemSet s(&db, table);
    s.m_sort = "id";
    s.Open();
    s.MoveNext();
    // Row 2 was seeded with the flag false, so the TRUE written below is a real change.
    ASSERT_EQ(s.m_id, 2);
    s.Edit();
    s.m_name = "O'Malley";
    s.m_flag = TRUE;
    s.m_d = -7.5;
    EXPECT_TRUE(s.Update());
    EXPECT_EQ(s.m_name, CString("O'Malley"));
  }
  auto log = platform::odbc::statementLog();
  platform::odbc::setStatementLog(false);
  bool byKey = false;
  // rfind with position 0 asks whether the line starts with UPDATE. The "? [" at the end of the
  // pattern asks that the key be the last thing in the WHERE clause, with no old values compared
  // after it.
  for (const auto& l : log) byKey |= l.rfind("UPDATE", 0) == 0 && l.find("WHERE \"id\" = ? [") != std::string::npos;
  EXPECT_TRUE(byKey);
  EXPECT_EQ(query(Filter(), "id"), (std::vector<std::string>{"O'Brien", "O'Malley", "<null>", "alpha", "Alpha"}));
  ItemSet s(&db, table);
  s.m_filter = Filter::equals("id", 2);
  s.Open();
  EXPECT_TRUE(s.m_flag);
  EXPECT_DOUBLE_EQ(s.m_d, -7.5);
  // A column the edit did not touch keeps its seeded value.
  EXPECT_EQ(s.m_n, 2);
}

TEST_P(RecordsetTest, DeleteOfTheCurrentRowMovesToTheNext) {
  ItemSet s(&db, table);
  s.m_sort = "id";
  s.Open();
  s.MoveNext();
  s.Delete();
  ASSERT_FALSE(s.IsEOF());
  EXPECT_EQ(s.m_id, 3);
  EXPECT_TRUE(s.IsFieldNull(&s.m_name));
  // There is no MoveNext after Delete: the set already stands on id 3, and a further move would
  // leave that row out of the list.
  EXPECT_EQ(names(s), (std::vector<std::string>{"<null>", "alpha", "Alpha"}));
  EXPECT_EQ(query(Filter(), "id"), (std::vector<std::string>{"O'Brien", "<null>", "alpha", "Alpha"}));
}

TEST_P(RecordsetTest, AddNewGivesTheNewKeyAndStartsFromTheConstructedValues) {
  ItemSet s(&db, table);
  s.m_sort = "id";
  s.Open();
  s.m_d = 99;  // a constructed set holds 1.5: AddNew starts from that
  s.AddNew();
  EXPECT_DOUBLE_EQ(s.m_d, 1.5);
  EXPECT_TRUE(s.m_flag);
  s.m_name = "new";
  s.Update();
  // The five seeded rows took keys 1 to 5. Update puts the new row's key into the member, so a
  // caller has it without reading the table again.
  EXPECT_EQ(s.m_id, 6);
  s.AddNew();
  s.m_name = "newer";
  s.Update();
  EXPECT_EQ(s.m_id, 7);
  // Reads the rows again from the start, in the set's sort, which brings in the two just added.
  s.Requery();
  std::vector<LONG> ids;
  for (; !s.IsEOF(); s.MoveNext()) ids.push_back(s.m_id);
  EXPECT_EQ(ids, (std::vector<LONG>{1, 2, 3, 4, 5, 6, 7}));
  ItemSet check(&db, table);
  check.m_filter = Filter::equals("id", 6);
  check.Open();
  EXPECT_EQ(check.m_name, CString("new"));
  EXPECT_DOUBLE_EQ(check.m_d, 1.5);
}

TEST_P(RecordsetTest, ASetOnAReadOnlyConnectionCannotUpdate) {
  CDatabase ro;
  // The third argument asks for a read-only connection; the set below takes its refusals from it.
  ro.Open(nullptr, FALSE, TRUE, "ODBC;DSN=ZEVPF");
  ItemSet s(&ro, table);
  s.Open();
  EXPECT_FALSE(s.CanUpdate());
  EXPECT_FALSE(s.CanAppend());
  EXPECT_THROW(s.Edit(), CDBException);
  EXPECT_THROW(s.AddNew(), CDBException);
  // The database refuses too, not only the set.
  EXPECT_THROW(ro.ExecuteSQL(("DELETE FROM " + ro.dialect().quote(table)).c_str()), CDBException);
  EXPECT_EQ(count(), 5);
  ItemSet rw(&db, table);
  rw.Open();
  // The same table through the fixture's connection can be written, so the refusals above came
  // from the connection and not from the table.
  EXPECT_TRUE(rw.CanUpdate());
  EXPECT_TRUE(rw.CanAppend());
  ItemSet opened(&db, table);
  // Here the connection is writable and the set alone is opened read-only.
  opened.Open(CRecordset::dynaset, nullptr, CRecordset::readOnly);
  EXPECT_FALSE(opened.CanUpdate());
}

TEST_P(RecordsetTest, TransactionsRollBackAndCommit) {
  // The set is destroyed when the lambda returns, so no cursor of it is open when the transaction
  // is ended.
  auto insertTwo = [&] {
    ItemSet s(&db, table);
    s.Open();
    for (const char* n : {"t1", "t2"}) {
      s.AddNew();
      s.m_name = n;
      s.Update();
    }
  };
  const Filter mine = Filter::equals("name", "t1") || Filter::equals("name", "t2");
  db.BeginTrans();
  insertTwo();
  db.Rollback();
  // Checked from both sides: the query runs on the connection that rolled back, the count on
  // another one.
  EXPECT_TRUE(query(mine, "id").empty());
  EXPECT_EQ(count(), 5);

  db.BeginTrans();
  insertTwo();
  db.CommitTrans();
  EXPECT_EQ(query(mine, "id"), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(count(), 7);
}

TEST_P(RecordsetTest, AFailedSecondStatementRolledBackUndoesTheFirst) {
  db.BeginTrans();
  {
    ItemSet s(&db, table);
    s.Open();
    s.AddNew();
    s.m_name = "first";
    s.Update();
  }
  ItemSet missing(&db, odbctest::uniqueName("nothere"));
  EXPECT_THROW(missing.Open(), CDBException);
  // On PostgreSQL a failed statement blocks the transaction until it is rolled back, so this has
  // to come before the query below.
  db.Rollback();
  EXPECT_TRUE(query(Filter::equals("name", "first"), "id").empty());
  EXPECT_EQ(count(), 5);
}

TEST_P(RecordsetTest, AMissingTableGivesTheDriversDiagnostic) {
  const std::string name = odbctest::uniqueName("nothere");
  ItemSet s(&db, name);
  try {
    s.Open();
    FAIL() << "opened a missing table";
  } catch (const CDBException& e) {
    const std::string text = e.m_strError.str();
    EXPECT_NE(text.find(name), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam() == Backend::SQLite ? "no such table" : "does not exist"), std::string::npos) << text;
    // Code that catches the error as a standard exception gets the same text as code that reads
    // the member.
    EXPECT_EQ(CString(e.what()), e.m_strError);
    EXPECT_FALSE(e.m_strStateNativeOrigin.IsEmpty());
  }
  EXPECT_FALSE(s.IsOpen());
}

TEST_P(RecordsetTest, AWriteTheDatabaseRefusesReportsItAndChangesNothing) {
  CDatabase limited;
  if (GetParam() == Backend::SQLite) {
    limited.OpenEx("DSN=ZEVPF");
    // Set on this connection alone, so the fixture's own can still read the rows back and drop the
    // table.
    limited.ExecuteSQL("PRAGMA query_only = 1");  // SQLite's own read-only mode
  } else {
    const std::string role = odbctest::uniqueName("reader");
    db.ExecuteSQL(("CREATE ROLE " + role + " LOGIN").c_str());
    // Noted as soon as the role exists, so that TearDown removes it even if the grant or the login
    // fails.
    roles.push_back(role);
    db.ExecuteSQL(("GRANT SELECT ON " + db.dialect().quote(table) + " TO " + role).c_str());
    limited.OpenEx(("DSN=ZEVPF;Username=" + role).c_str());
  }
  const char* refusal = GetParam() == Backend::SQLite ? "readonly" : "permission denied";
  ItemSet s(&limited, table);
  s.m_sort = "id";
  s.Open();
  // The set itself sees no obstacle, so the errors below come from the database when the statement
  // runs.
  ASSERT_TRUE(s.CanUpdate());
  s.Edit();
  s.m_name = "changed";
  try {
    s.Update();
    ADD_FAILURE() << "the update went through";
  } catch (const CDBException& e) {
    EXPECT_NE(e.m_strError.str().find(refusal), std::string::npos) << e.m_strError.str();
  }
  // The set has to stay usable after a failed Update, since the insert and the delete are tried on
  // the same object.
  s.AddNew();
  s.m_name = "added";
  EXPECT_THROW(s.Update(), CDBException);
  EXPECT_THROW(s.Delete(), CDBException);
  EXPECT_EQ(query(Filter(), "id"), (std::vector<std::string>{"O'Brien", kInjection, "<null>", "alpha", "Alpha"}));
}

TEST_P(RecordsetTest, ATextLongerThanAColumnIsRefusedAndNothingIsWritten) {
  ItemSet s(&db, table);
  s.Open();
  s.AddNew();
  s.m_name = CString('x', 256);
  try {
    s.Update();
    ADD_FAILURE() << "a text of 256 characters was written";
  } catch (const CDBException& e) {
    EXPECT_NE(e.m_strError.str().find("256 characters"), std::string::npos) << e.m_strError.str();
  }
  EXPECT_EQ(count(), 5);
  // The failed Update left the set in its AddNew, so a shorter text and a second Update are enough
  // to write the row. This also fixes the limit: 256 is refused and 255 goes in.
  s.m_name = CString('x', 255);
  EXPECT_TRUE(s.Update());
  EXPECT_EQ(count(), 6);
}

// A set reads its columns through buffers bound once: a text that another
// program stored past the layer's length fails the read instead of coming
// back cut (a later save would cut it for good), and the other rows and a
// plain statement on the same text read as before.
TEST_P(RecordsetTest, AStoredTextLongerThanTheLayerHoldsFailsTheReadRatherThanComingBackCut) {
  const Dialect& d = db.dialect();
  const std::string longName(300, 'y');
  try {
    // Written as plain SQL, because the set's own Update would refuse 300 characters. SQLite does
    // not enforce a column's declared length and takes the text.
    db.ExecuteSQL(("UPDATE " + d.quote(table) + " SET " + d.quote("name") + " = '" + longName + "' WHERE " +
                   d.quote("id") + " = 4")
                      .c_str());
  } catch (const CDBException&) {
    GTEST_SKIP() << "this database keeps texts to their column's length";
  }
  ItemSet s(&db, table);
  s.m_filter = Filter::equals("id", int32_t{4});
  try {
    s.Open();
    ADD_FAILURE() << "a text of 300 characters was read as " << s.m_name.GetLength();
  } catch (const CDBException& e) {
    EXPECT_NE(e.m_strError.str().find("more than 255 characters"), std::string::npos) << e.m_strError.str();
  }
  ItemSet other(&db, table);
  other.m_filter = Filter::equals("id", int32_t{5});
  other.Open();
  ASSERT_FALSE(other.IsEOF());
  EXPECT_EQ(other.m_name.str(), "Alpha");
  // From the seeding: n is 3 in this row, and -300 * 3 = -900.
  EXPECT_EQ(other.m_small, -900);
  // A NULL comes back through the buffers as NULL.
  ItemSet nulls(&db, table);
  nulls.m_filter = Filter::equals("id", int32_t{3});
  nulls.Open();
  ASSERT_FALSE(nulls.IsEOF());
  EXPECT_TRUE(nulls.IsFieldNull(&nulls.m_name));
  // The NULL beside it must not disturb the other columns of the row.
  EXPECT_EQ(nulls.m_kind, 4);
}

// The generator gives the cases readable names. GoogleTest accepts only letters, digits and
// underscores there, so backendName has to keep to those.
INSTANTIATE_TEST_SUITE_P(Databases, RecordsetTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::backendName(info.param)); });

}  // namespace
