// The batch runs of the maintenance modes, from the distribution button:
// the input files, the logs byte for byte, the sort order kept, the dates
// of the added securities.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "calendar/date.h"
#include "maint_env.h"
#include "platform/wincore/commdlg.h"
#include "shell/app_strings.h"

using namespace mainttest;
using namespace secmaint;
namespace fs = std::filesystem;

namespace {

// Each test writes an input file, sets the maintenance switches, selects rows in the dialog's tree
// and presses the distribution button; the run's file dialog is answered from the fixture. The
// runs put their logs in the input file's folder, so the log checks look there. Expected log text
// is built from the program's own string resources, which keeps the byte comparison independent of
// the wording.
class Batch : public MaintTest {
 protected:
  void SetUp() override {
    MaintTest::SetUp();
    input = tmp.file("input/list.txt");
    fs::create_directories(fs::path(input).parent_path());
    // The handler looks at chosen when the dialog is answered, not here, so a test can still name
    // another file after SetUp.
    onFile = [this](DialogSession& s) {
      s.setText(edt1, chosen.empty() ? input : chosen);
      s.click(IDOK);
      return s.answer();
    };
  }
  // Binary mode keeps a mix of \r\n and \n as the test wrote it. The temporary stream closes at
  // the end of the statement, so the file is complete before a run reads it.
  void write(const std::string& text) { std::ofstream(input, std::ios::binary) << text; }
  std::string logOf(const char* name) { return sectest::fileBytes(fs::path(input).parent_path() / name); }
  bool logExists(const char* name) { return fs::exists(fs::path(input).parent_path() / name); }
  void runOn(uint32_t maint, uint32_t download, std::initializer_list<const char*> symbols) {
    secmaint::setMaintenanceSwitches(maint, download);
    // The copied initializer_list still points to the caller's array, which lives until the runOn
    // call ends; work must therefore run inside run() and not later.
    work = [&, symbols](SecurityMaintDlg& d, DialogSession& s) {
      d.tree()->deselectItem(-1);
      int32_t last = -1;
      for (const char* sym : symbols) d.tree()->selectItem(last = rowOf(sym));
      d.listSelect(last);
      s.click(kIdDistributionButton);
    };
    run();
  }
  std::string entry(uint32_t id, std::initializer_list<std::string> args) {
    std::vector<app::fmt::Arg> a;
    for (const std::string& x : args) a.push_back(app::fmt::arg(x));
    std::string format = app::idText(id);
    // formatMessage gets its arguments as a braced list, so each count is written out. The default
    // case reads a[2]: callers pass one to three strings.
    switch (a.size()) {
      case 1: return app::formatMessage(format, {a[0]});
      case 2: return app::formatMessage(format, {a[0], a[1]});
      default: return app::formatMessage(format, {a[0], a[1], a[2]});
    }
  }
  std::string input, chosen;
};

constexpr uint32_t kNames = 0x01000000, kFundamentals = 0x00100000;
constexpr uint32_t kSymbols = 0x001, kAdds = 0x010;

TEST_F(Batch, NewNamesAreTakenWholeAndAMissingOneIsLogged) {
  // The first run of blanks ends the symbol, the two blanks inside the name stay, and the trailing
  // blank and \r go. The empty line is passed over, and MSFT has no name, which gives the log
  // entry.
  write("IBM   International Business  Machines \r\n\nMSFT\nAAPL Apple Computer\n");
  runOn(kNames, 0, {"IBM"});
  runOn(kNames, 0, {"MSFT"});
  EXPECT_EQ(reload("I/IBM_0001.SEC")->name.str(), "International Business  Machines");
  EXPECT_EQ(reload("M/MSFT0001.SEC")->name.str(), "Microsoft");
  EXPECT_EQ(reload("A/AAPL0001.SEC")->name.str(), "Apple Inc") << "not selected";
  // Each run makes its log anew.
  EXPECT_EQ(logOf("namechg.log"), entry(kIdsLogNoNewName, {"MSFT"}));
  runOn(kNames, 0, {"AAPL"});
  EXPECT_EQ(logOf("namechg.log"), entry(kIdsLogChanged, {"AAPL", "Apple Inc", "Apple Computer"}));
  EXPECT_GE(list->indexOfName("Apple Computer"), 0) << "the list's entry follows";
}

TEST_F(Batch, TheSymbolRunKeepsTheListsOrderAndLogsOnlyChanges) {
  // One pass for each sort key. The second input renames IBMN back to IBM, so the next pass starts
  // from the same symbols.
  for (int32_t key : {1, 0}) {
    list->setSortOrder(key);
    write("IBM IBMN\nXYZ ZZZ\n");
    runOn(0, kSymbols, {"IBM"});
    EXPECT_EQ(list->sortKey(), key);
    EXPECT_EQ(reload("I/IBM_0001.SEC")->symbol.str(), "IBMN");
    EXPECT_EQ(logOf("symchg.log"), entry(kIdsLogChanged, {"IBM", "IBM", "IBMN"}));
    write("IBMN IBM\n");
    runOn(0, kSymbols, {"IBMN"});
    EXPECT_EQ(reload("I/IBM_0001.SEC")->symbol.str(), "IBM");
  }
  write("IBM IBMN\nXYZ ZZZ\n");
  runOn(0, kSymbols, {"MSFT"});
  EXPECT_TRUE(logExists("symchg.log"));
  // A run that changes nothing still makes its log, empty; only an input that cannot be opened
  // leaves none.
  EXPECT_EQ(logOf("symchg.log"), "") << "MSFT is not in the file";
  EXPECT_EQ(reload("M/MSFT0001.SEC")->symbol.str(), "MSFT");
}

TEST_F(Batch, AnInputThatCannotBeOpenedChangesNothingAndWritesNoLog) {
  chosen = tmp.file("input/missing.txt");
  const std::string ibm = sectest::fileBytes(data("I/IBM_0001.SEC"));
  // The 0 stands for the symbol run here: it passes no maintenance switch and kSymbols instead.
  for (uint32_t mode : {kNames, 0u}) runOn(mode, mode ? 0 : kSymbols, {"IBM"});
  runOn(0, kAdds, {"IBM"});
  EXPECT_FALSE(logExists("namechg.log"));
  EXPECT_FALSE(logExists("symchg.log"));
  EXPECT_FALSE(logExists("addedsec.log"));
  EXPECT_EQ(sectest::fileBytes(data("I/IBM_0001.SEC")), ibm);
  EXPECT_EQ(list->count(), 3);
}

TEST_F(Batch, TheAddRunStartsOnTheWeekdayAndLogsEachLine) {
  // Saturday, March 9th 2024: the history starts on Friday the 8th.
  write("NEW\tNew Company\t3/9/2024\nNOD\tNo Date\t\n\tNo Symbol\t3/8/2024\nWED\tWednesday Inc\t3/6/2024\n");
  runOn(0, kAdds, {"IBM"});
  // NOD lacks a date and the third line a symbol, so both are refused. Only the entries of added
  // securities are followed by the line end text.
  EXPECT_EQ(logOf("addedsec.log"), entry(kIdsLogAdded, {"NEW", "New Company"}) + app::idText(kIdsLineEnd) +
                                       entry(kIdsLogNotAdded, {"NOD"}) + entry(kIdsLogNotAdded, {""}) +
                                       entry(kIdsLogAdded, {"WED", "Wednesday Inc"}) + app::idText(kIdsLineEnd));
  ASSERT_EQ(list->count(), 5);
  const int32_t row = rowOf("NEW");
  ASSERT_GE(row, 0);
  int month = 0, day = 0, year = 0;
  list->beginDate(row)->getDate(month, day, year, ZONE_OWN);
  // Month and day in one number: March 8th is 3 * 100 + 8 = 308.
  EXPECT_EQ(month * 100 + day, 308);
  list->endDate(row)->getDate(month, day, year, ZONE_OWN);
  EXPECT_EQ(month * 100 + day, 307) << "one calendar day earlier: empty";
  EXPECT_EQ(list->numberRecs(row), 0);
  // The current security's id must still lead to a row that carries the same id after the list has
  // grown.
  EXPECT_EQ(currentSecurity, int(list->securityId(list->indexOfId(uint32_t(currentSecurity)))));
}

TEST_F(Batch, DeletingFundamentalsKeepsThePrices) {
  {
    auto s = reload("I/IBM_0001.SEC");
    s->filePath = data("I/IBM_0001.SEC");
    Date d(sectest::jan(3));
    s->putFundamentalAt(&d, "EPS", 1.5f, "Earnings");
    ASSERT_EQ(s->save(list.get()), 0);
    // Without a stored fundamental field the count of 0 after the run would prove nothing.
    ASSERT_EQ(reload("I/IBM_0001.SEC")->fundamentalHistoryFieldCount(), 1);
  }
  runOn(kFundamentals, 0, {"IBM"});
  auto s = reload("I/IBM_0001.SEC");
  EXPECT_EQ(s->fundamentalHistoryFieldCount(), 0);
  EXPECT_EQ(s->recordCount, 5);
  EXPECT_FLOAT_EQ(s->closeAt(4), 104.0f);
}

}  // namespace
