// Which database "DSN=ZEVPF" reaches: the embedded SQLite file in the
// user's data folder, made on first use with the portfolio's creation hook,
// reused after, never written over when it is not a database; the message
// naming the package when the driver is missing; a configured source used
// as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backend.h"
#include "platform/base/dirs.h"
#include "platform/odbc/afxdb.h"
#include "platform/odbc/datasource.h"

namespace {

namespace fs = std::filesystem;
using platform::odbc::Dialect;

// The set for the table the fixture's creation hook makes. Its column names repeat those in the
// hook's createTable call, so a change to one has to be made in the other.
class CountSet : public CRecordset {
 public:
  explicit CountSet(CDatabase* db) : CRecordset(db) {}
  LONG m_id = 0;
  CString m_note;
  CString GetDefaultSQL() override { return "[Notes]"; }
  void DoFieldExchange(CFieldExchange* pFX) override {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, "[NoteID]", m_id);
    RFX_Text(pFX, "[Note]", m_note);
  }
};

// A set of its own connection, by its default connect string.
class OwnConnectionSet : public CountSet {
 public:
  OwnConnectionSet() : CountSet(nullptr) {}
  CString GetDefaultConnect() override { return "ODBC;DSN=ZEVPF"; }
};

// Puts the user's data folder inside a temporary directory and counts the hook's runs, so a test
// can tell a file just made from one reused.
class EmbeddedDefaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    odbctest::prepare(odbctest::Backend::SQLite, tmp);
    platform::odbc::setCreationHook(platform::odbc::kPortfolioSource, [this](platform::odbc::Connection& c) {
      // Counted before any work, so a run that throws counts as well: the failed-hook test expects
      // 2 after one failure and one success.
      ++hookRuns;
      Dialect d = Dialect::of(c);
      c.executeDirect(d.createTable("Notes", {{"NoteID", Dialect::Column::Key}, {"Note", Dialect::Column::Text}}));
      if (failHook) c.executeDirect("CREATE TABLE");  // a schema the database refuses
    });
  }
  // The hook captures the fixture by pointer but is held outside it. It is cleared here so that a
  // later open cannot call into a destroyed fixture.
  void TearDown() override { platform::odbc::setCreationHook(platform::odbc::kPortfolioSource, nullptr); }

  std::string file() const { return tmp.file("data/ZEVPF.sqlite"); }

  zevtest::TempDir tmp;
  int hookRuns = 0;
  bool failHook = false;
};

TEST_F(EmbeddedDefaultTest, TheFileIsTheUsersDataFolders) {
  EXPECT_EQ(platform::dirs::userDataDirectory(), tmp.file("data"));
  EXPECT_EQ(platform::odbc::embeddedDatabaseFile("ZEVPF"), file());
}

TEST_F(EmbeddedDefaultTest, TheFirstOpenMakesTheFileAndRunsTheHookOnceTheNextReusesIt) {
  ASSERT_FALSE(fs::exists(file()));
  {
    // The inner scope closes the connection, so the opens that follow have to find the row in the
    // file itself.
    CDatabase db;
    db.OpenEx("DSN=ZEVPF");
    EXPECT_EQ(db.dialect().kind(), Dialect::Kind::SQLite);
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(hookRuns, 1);
    CountSet s(&db);
    s.Open();
    s.AddNew();
    s.m_note = "kept";
    s.Update();
  }
  // Both spellings, with and without the "ODBC;" prefix, have to reach the same file: the row is
  // there and the count stays at 1.
  for (const char* connect : {"DSN=ZEVPF", "ODBC;DSN=ZEVPF"}) {
    CDatabase db;
    db.Open(nullptr, FALSE, FALSE, connect);
    EXPECT_EQ(hookRuns, 1) << connect;
    CountSet s(&db);
    s.Open();
    ASSERT_FALSE(s.IsEOF()) << connect;
    EXPECT_EQ(s.m_note, CString("kept"));
  }
  // The source's name alone, the framework's other way.
  CDatabase byName;
  byName.Open("ZEVPF");
  EXPECT_TRUE(byName.IsOpen());
  EXPECT_EQ(hookRuns, 1);
}

TEST_F(EmbeddedDefaultTest, ASetWithoutADatabaseOpensItsDefaultConnection) {
  {
    // Built with a null database, so Open has to connect through GetDefaultConnect. The set is
    // gone before the second connection looks for its row.
    OwnConnectionSet s;
    s.Open();
    EXPECT_TRUE(s.IsEOF());
    s.AddNew();
    s.m_note = "by itself";
    s.Update();
  }
  CDatabase db;
  db.OpenEx("DSN=ZEVPF");
  CountSet s(&db);
  s.Open();
  ASSERT_FALSE(s.IsEOF());
  EXPECT_EQ(s.m_note, CString("by itself"));
  EXPECT_EQ(hookRuns, 1);
}

TEST_F(EmbeddedDefaultTest, AFileThatIsNotADatabaseIsReportedAndLeftAlone) {
  // The content matters: SQLite takes a file of zero length as an empty database, so an empty one
  // would not be refused.
  const std::string junk(4096, 'x');
  tmp.write("data/ZEVPF.sqlite", junk);
  CDatabase db;
  try {
    db.OpenEx("DSN=ZEVPF");
    FAIL() << "opened a file that is not a database";
  } catch (const CDBException& e) {
    EXPECT_NE(e.m_strError.str().find(file()), std::string::npos) << e.m_strError.str();
    EXPECT_NE(e.m_strError.str().find("not a database"), std::string::npos) << e.m_strError.str();
  }
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(hookRuns, 0);
  EXPECT_EQ(tmp.read("data/ZEVPF.sqlite"), junk);
}

TEST_F(EmbeddedDefaultTest, AFailedHookLeavesNoFileAndTheNextOpenTriesAgain) {
  failHook = true;
  CDatabase db;
  EXPECT_THROW(db.OpenEx("DSN=ZEVPF"), CDBException);
  EXPECT_FALSE(fs::exists(file()));
  failHook = false;
  // The same CDatabase is opened again, so the failed attempt must leave it reusable. The empty
  // Notes table read below shows that the second hook run completed.
  db.OpenEx("DSN=ZEVPF");
  EXPECT_EQ(hookRuns, 2);
  CountSet s(&db);
  s.Open();
  EXPECT_TRUE(s.IsEOF());
}

TEST_F(EmbeddedDefaultTest, AnotherSourceThatIsNotConfiguredIsRefusedByName) {
  CDatabase db;
  try {
    db.OpenEx("DSN=Elsewhere");
    FAIL() << "opened a source that is not configured";
  } catch (const CDBException& e) {
    EXPECT_EQ(e.m_strError, CString("The ODBC data source Elsewhere is not configured."));
  }
  EXPECT_FALSE(fs::exists(file()));
}

TEST(MissingDriverTest, NoSourceAndNoDriverNamesThePackage) {
  zevtest::TempDir tmp;
  odbctest::prepare(odbctest::Backend::SQLite, tmp);
  // A driver list without the SQLite driver.
  ::setenv("ODBCSYSINI", tmp.path().c_str(), 1);
  ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
  // With both lists empty there is neither a configured ZEVPF nor a driver for the embedded file.
  // They are written after prepare so that they replace what it set up.
  tmp.write("odbcinst.ini", "");
  tmp.write("odbc.ini", "");
  CDatabase db;
  try {
    db.OpenEx("DSN=ZEVPF");
    FAIL() << "opened without a driver";
  } catch (const CDBException& e) {
    EXPECT_NE(e.m_strError.str().find("install the Debian package libsqliteodbc"), std::string::npos) << e.m_strError.str();
  }
  EXPECT_FALSE(fs::exists(tmp.file("data/ZEVPF.sqlite")));
}

TEST(ConfiguredSourceTest, AConfiguredZevpfIsUsedAsItIs) {
  zevtest::TempDir tmp;
  odbctest::prepare(odbctest::Backend::SQLite, tmp);
  // A ZEVPF of the user's own: a SQLite file elsewhere.
  tmp.write("odbc.ini", "[ZEVPF]\nDriver=SQLite3\nDatabase=" + tmp.file("mine.db") + "\n");
  CDatabase db;
  db.OpenEx("DSN=ZEVPF");
  // SQLite creates its file on the first write rather than on opening, so a table is made before
  // the file is looked for.
  db.ExecuteSQL("CREATE TABLE mine (x INTEGER)");
  EXPECT_TRUE(fs::exists(tmp.file("mine.db")));
  EXPECT_FALSE(fs::exists(tmp.file("data/ZEVPF.sqlite")));
}

}  // namespace
