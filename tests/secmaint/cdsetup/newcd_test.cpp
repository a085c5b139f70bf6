// The update from a newer CD: the same CD again, the counts of added and
// dropped securities, the CD's groups, the existing securities in both
// modes, and the update log byte by byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "calendar/date.h"
#include "calendar/timeofday.h"
#include "analysis/formula/indicator_macros.h"
#include "cdsetup_env.h"
#include "platform/base/path.h"
#include "platform/win32/clock.h"
#include "secdb/secpaths.h"

using namespace cdtest;

namespace {

// The two CD times lie 10,000,000 seconds apart, and the wall clock that SetUp sets is later than
// both. The update tells the CDs apart by this time: a CD that still shows kOld ends the run as
// not newer.
constexpr time_t kOld = 1700000000, kNew = 1710000000;

const std::vector<CdEntry> kOldCd = {
    {"A/aapl0C1.SEC", "AAPL", "Apple Inc"},
    {"I/ibm00C1.SEC", "IBM", "Intl Machines"},
    {"M/msft0C1.SEC", "MSFT", "Microsoft"},
};

// Plays one update from start to end. SetUp leaves a list of linked items made from the old CD, a
// test arranges the new CD and the dialog answers, and runUpdate drives the dialog. The log file
// is then read back and compared with texts built from the same message ids. What a test prepares
// must be in place before runUpdate, because the swap of CDs happens inside it.
class NewCd : public CdSetupTest {
 protected:
  void SetUp() override {
    CdSetupTest::SetUp();
    // The clock stands still during a test, so a stamp built after the run equals the one the
    // update wrote at its start or end.
    clock.setWallSeconds(1720000000);
    writeCd(kOldCd, kOld);
    app->markLoaded();
    // The data directory was set up with the old CD: linked items only.
    for (const CdEntry& e : kOldCd) app->addItem(new SecurityListItem(cdItem(e.file)), 0, 1, 1, 1, 1, 1);
    // Each of these templates is answered with 1 unless a test sets something else before its run.
    for (int id : {2002, 2003, 2004, 2005, 2006, 2007, 2008}) templateAnswers[dlg(id)] = 1;
    // Has to follow the loop, which also sets 2006 to 1. With these answers the update of existing
    // securities is skipped and logged as such.
    templateAnswers[dlg(2006)] = 4;
  }
  // The new CD goes in when 2003 asks for it.
  void newCdAt2003(const std::vector<CdEntry>& entries, time_t when = kNew) {
    // The entries and the time are captured by value: the handler runs later, within runUpdate,
    // when the list a test passed as a temporary is already gone.
    onTemplate = [this, entries, when](const std::string& t) {
      if (t == dlg(secmaint::kDlgNewCd)) writeCd(entries, when);
    };
  }
  int16_t runUpdate() {
    // The start value -1 is neither of the results the tests expect, 0 and 1, so a dialog that
    // never ran the work shows up as a failure. The lambda writes to this local, which is why
    // runDialog has to finish before the return.
    int16_t result = -1;
    work = [&](SecuritySetupDlg& d, DialogSession&) { result = d.updateFromNewCD(); };
    runDialog();
    return result;
  }
  // Splits the raw bytes at CR LF and keeps empty lines. A tail without its line end comes back
  // marked, so that "a\r\nb" gives "a" and "<no CR LF>b" and no comparison with a complete log can
  // succeed.
  std::vector<std::string> logLines(const std::string& name = "NEWCDLOG.000") {
    std::vector<std::string> lines;
    const std::string bytes = sectest::fileBytes(data(name));
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back("<no CR LF>" + bytes.substr(at));
        break;
      }
      lines.push_back(bytes.substr(at, end - at));
      // Steps over both bytes of the line end. When the log ends with CR LF, at now equals the
      // size and the loop stops without adding an empty last line.
      at = end + 2;
    }
    return lines;
  }
  // Builds the date and time line with the formats the log is expected to use. The precision is
  // set to seconds before the time becomes text, since the comparison is made on the whole line.
  std::string stamp() const {
    Time now;
    now.setPrecision(Time::SECONDS);
    return msg(secmaint::kLogStamp, std::string(Date().formatDate(2, 2, 3, '/')), std::string(now.asString(true)));
  }
  // The log line of a security in the update of existing ones.
  std::string lineOf(const std::string& symbol) {
    // The log line of a security starts with this head and goes on with the pieces that tell what
    // was done. The result is the part after the head, so tests can compare the pieces alone. The
    // symbol must be the one the item had when its line was begun, even if the update renames it.
    const std::string head = msg(secmaint::kLogSecurity, symbol);
    // Searching backwards from position 0 can match at the start of the line and nowhere else, so
    // a symbol mentioned further along does not count.
    for (const std::string& l : logLines())
      if (l.rfind(head, 0) == 0) return l.substr(head.size());
    return "<none>";
  }
  // Joins the texts without a separator, just as they follow each other in a log line. The order
  // of the ids therefore matters: removed before taken from the CD is a different line from the
  // reverse.
  static std::string pieces(std::initializer_list<uint32_t> ids) {
    std::string out;
    for (uint32_t id : ids) out += app::idText(id);
    return out;
  }

  // Shared by the tests of both modes. The argument selects the answer to the mode question: 1
  // gives the answer 1, any other value gives 5.
  void runExisting(int16_t mode);

  // Declared before useClock, which refers to it. Members are built in this order and destroyed in
  // reverse, so the clock outlives its use.
  platform::ManualClock clock{0};
  platform::ScopedClock useClock{clock};
};

// No new CD is put in, so the time read at 2003 is still kOld. The run returns 0 after four log
// lines, without counts and without a closing stamp, and the list of symbols stays as it was.
TEST_F(NewCd, TheSameCdAgainChangesNothing) {
  const std::vector<std::string> before = symbolsOfApp();
  EXPECT_EQ(runUpdate(), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{msg(secmaint::kIdsCdNotNewer)});
  EXPECT_EQ(logLines(), (std::vector<std::string>{stamp(), msg(secmaint::kLogCdRead),
                                                  msg(secmaint::kLogFirstCd, secmaint::cdDateText(kOld)),
                                                  msg(secmaint::kLogNotNewer)}));
  EXPECT_EQ(symbolsOfApp(), before);
}

TEST_F(NewCd, AddedAndDroppedSecuritiesAreCountedDeletedAndAdded) {
  // GM is new on the CD but already in the data directory: not added twice.
  localFile("G/gm000C1.SEC", "GM", 5, "General Motors");
  // Measured against the old CD, GM and HPQ are new and MSFT is missing, which gives the counts 2
  // and 1. The counts compare CD with CD. GM is already in the data directory, so HPQ alone is
  // logged as added.
  newCdAt2003({{"A/aapl0C1.SEC", "AAPL", "Apple Inc"},
               {"I/ibm00C1.SEC", "IBM", "Intl Machines"},
               {"G/gm000C1.SEC", "GM", "General Motors"},
               {"H/hpq00C1.SEC", "HPQ", "Hewlett"}});
  // Checks the whole list in whichever selection dialog opens, so the dropped MSFT is deleted and
  // the new HPQ is added.
  onSelect = [](SecuritySelectDlg&, DialogSession& s) {
    s.click(secmaint::kIdCheckAll);
    s.click(IDOK);
  };
  EXPECT_EQ(runUpdate(), 1);
  EXPECT_EQ(symbolsOfApp(), (std::vector<std::string>{"AAPL", "GM", "HPQ", "IBM"}));
  EXPECT_FALSE(fs::exists(data("H/hpq00C1.SEC"))) << "an added security is linked, not copied";
  // The whole log is compared, so the order is part of the test: both counts come before the
  // deletions, the deletions before the additions, and a second stamp closes a run that went
  // through.
  const std::vector<std::string> lines = logLines();
  const std::vector<std::string> expected = {stamp(),
                                             msg(secmaint::kLogCdRead),
                                             msg(secmaint::kLogFirstCd, secmaint::cdDateText(kOld)),
                                             msg(secmaint::kLogNewCd, secmaint::cdDateText(kNew)),
                                             msg(secmaint::kLogAddedCount, 2),
                                             msg(secmaint::kLogDroppedCount, 1),
                                             msg(secmaint::kLogDeleting),
                                             msg(secmaint::kLogDeleted, "MSFT", "Microsoft"),
                                             msg(secmaint::kLogAdding),
                                             msg(secmaint::kLogAdded, "HPQ", "Hewlett"),
                                             msg(secmaint::kLogUpdateSkipped),
                                             msg(secmaint::kIdsUpdateDone),
                                             stamp()};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(texts().back(), msg(secmaint::kIdsUpdateDone));
}

TEST_F(NewCd, WithNothingAddedOrDroppedTheirQuestionsAreNotAsked) {
  // The same three entries with the later time: the CD counts as newer although no security was
  // added or dropped.
  newCdAt2003(kOldCd);
  EXPECT_EQ(runUpdate(), 1);
  EXPECT_EQ(std::count(templates.begin(), templates.end(), dlg(secmaint::kDlgDropped)), 0);
  EXPECT_EQ(std::count(templates.begin(), templates.end(), dlg(secmaint::kDlgAdded)), 0);
  const std::vector<std::string> lines = logLines();
  // The two counts stand after the stamp, the read line and the two CD dates, at indexes 4 and 5.
  // Six lines are required first, so that a short log fails here instead of being read past its
  // end.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], msg(secmaint::kLogAddedCount, 0));
  EXPECT_EQ(lines[5], msg(secmaint::kLogDroppedCount, 0));
}

TEST_F(NewCd, AUserGroupOfACdGroupsNameKeepsItsListedMembers) {
  // A group holds ids, and the id of a security follows from its file name without the folder.
  // That makes it the same on the CD and in the data directory.
  auto idOf = [](const char* file) { return int32_t(securityIdFromFileName(file, FORMAT_OWN)); };
  newCdAt2003(kOldCd);
  writable(true);
  SecurityGroup cdGroup;
  cdGroup.name = "Tech";
  cdGroup.setDirectory((cdDir + "/tech0001.SGP").c_str());
  cdGroup.setFileName("tech0001.SGP");
  cdGroup.add(idOf("aapl0C1.SEC"));
  ASSERT_TRUE(cdGroup.save(nullptr));
  writable(false);
  // Saving the group changed the CD's folder and with it the folder's time. The time is set back
  // so that this still counts as the old CD when the update first looks at it.
  setCdTime(kOld);
  SecurityGroup mine;
  // Same name and file name as the CD's group, but other members. The CD brings AAPL, the user's
  // group has IBM and 777777. The result is AAPL and IBM: the listed member stays and the id
  // without a list entry goes.
  mine.name = "Tech";
  mine.setDirectory(data("tech0001.SGP").c_str());
  mine.setFileName("tech0001.SGP");
  mine.add(idOf("ibm00C1.SEC"));
  mine.add(777777);  // not in the list
  ASSERT_TRUE(mine.save(nullptr));
  EXPECT_EQ(runUpdate(), 1);
  // Loaded into a fresh group from the data directory, so the checks see what was written to the
  // file and not the object saved before the run.
  SecurityGroup after;
  after.setDirectory(data("tech0001.SGP").c_str());
  ASSERT_TRUE(after.load("tech0001.SGP"));
  EXPECT_EQ(after.count(), 2u);
  EXPECT_TRUE(after.contains(idOf("aapl0C1.SEC")));
  EXPECT_TRUE(after.contains(idOf("ibm00C1.SEC")));
  EXPECT_FALSE(after.contains(777777));
}

void NewCd::runExisting(int16_t mode) {
  // Old CD: five records each. New CD: seven, MSFT renamed.
  std::vector<CdEntry> newer = {{"A/aapl0C1.SEC", "AAPL", "Apple Inc", 7},
                                {"I/ibm00C1.SEC", "IBM", "Intl Machines", 7},
                                {"M/msft0C1.SEC", "MSFX", "Microsoft Corp", 7},
                                {"C/csco0C1.SEC", "CSCO", "Cisco", 7},
                                {"D/dell0C1.SEC", "DELL", "Dell", 7}};
  {
    // IBM: a file that the new CD covers (seven records, as on the CD).
    app->reset();
    app->markLoaded();
    app->addItem(new SecurityListItem(cdItem("A/aapl0C1.SEC")), 0, 1, 1, 1, 1, 1);
    app->addItem(new SecurityListItem(cdItem("M/msft0C1.SEC")), 0, 1, 1, 1, 1, 1);
    localFile("I/ibm00C1.SEC", "IBM", 7, "Intl Machines");
    // CSCO: a file that goes beyond the CD (nine records).
    localFile("C/csco0C1.SEC", "CSCO", 9, "Cisco");
    // DELL: a file of the old CD's data, in a read-only folder: its save fails.
    localFile("D/dell0C1.SEC", "DELL", 9, "Dell");
    // A folder that cannot be written (a busy temporary name keeps even
    // the super-user from writing there).
    ::chmod(data("D").c_str(), 0555);
    fs::create_directories(data("D/~SecFile.tmp"));
    // The old CD is written again with CSCO and DELL. Both CDs then hold the same five files, and
    // the run is about the existing securities, with nothing to add or drop.
    std::vector<CdEntry> old = kOldCd;
    old.push_back({"C/csco0C1.SEC", "CSCO", "Cisco"});
    old.push_back({"D/dell0C1.SEC", "DELL", "Dell"});
    writeCd(old, kOld);
    newCdAt2003(newer);
    templateAnswers[dlg(secmaint::kDlgUpdateExisting)] = 1;
    templateAnswers[dlg(secmaint::kDlgUpdateMode)] = mode == 1 ? 1 : 5;
    // Taken before the run: whatever the update tries on DELL, the file has to hold these same
    // bytes afterwards.
    const std::string dellIdx = sectest::fileBytes(data("D/dell0C1.SEC"));
    EXPECT_EQ(runUpdate(), 1) << "mode " << mode;
    ::chmod(data("D").c_str(), 0755);
    // A series of n records ends at weekday(n - 1). The CD's seven records end at weekday(6), as
    // do IBM's seven. The nine of CSCO and DELL end at weekday(8), beyond the CD.
    const DateValue cdEnd = sectest::weekday(6), ibmEnd = sectest::weekday(6), cscoEnd = sectest::weekday(8);
    auto ends = [](DateValue cd, DateValue file) {
      return msg(secmaint::kLogCdEnds, std::string(Date(cd).formatDate(3, 3, 3, '/'))) +
             msg(secmaint::kLogFileEnds, std::string(Date(file).formatDate(3, 3, 3, '/')));
    };
    using namespace secmaint;
    // AAPL and MSFT are linked items without a file, so there are no dates to compare and the CD's
    // values are taken in both modes. MSFT is looked up under its old symbol, which is the one its
    // log line begins with.
    EXPECT_EQ(lineOf("AAPL"), pieces({kLogNoFile, kLogTakenFromCd})) << "mode " << mode;
    EXPECT_EQ(lineOf("MSFT"), pieces({kLogNoFile, kLogTakenFromCd})) << "mode " << mode;
    if (mode == 1) {
      // Equal ends count as covered by the CD. In this mode the user's file is then removed and
      // the item takes the CD's values.
      EXPECT_EQ(lineOf("IBM"), ends(cdEnd, ibmEnd) + pieces({kLogCdCovers, kLogRemoved, kLogTakenFromCd}));
      EXPECT_FALSE(fs::exists(data("I/ibm00C1.SEC")));
      // The file reaches weekday(8) and the CD weekday(6). Removing the file would lose two
      // records, so it is kept and linked.
      EXPECT_EQ(lineOf("CSCO"), ends(cdEnd, cscoEnd) + pieces({kLogBeyondCd, kLogLinked}));
      // The read-only file: the failure is logged and the item keeps its values.
      EXPECT_EQ(lineOf("DELL"), ends(cdEnd, cscoEnd) + pieces({kLogBeyondCd, kLogFailed}));
    } else {
      // In this mode the same comparison is logged, but the user's own files are left unchanged,
      // whether the CD covers them or not.
      EXPECT_EQ(lineOf("IBM"), ends(cdEnd, ibmEnd) + pieces({kLogCdCovers, kLogUnchanged}));
      EXPECT_TRUE(fs::exists(data("I/ibm00C1.SEC")));
      EXPECT_EQ(lineOf("CSCO"), ends(cdEnd, cscoEnd) + pieces({kLogBeyondCd, kLogUnchanged}));
    }
    EXPECT_EQ(sectest::fileBytes(data("D/dell0C1.SEC")), dellIdx) << "the read-only file is as it was";
    // MSFT took the CD's new symbol and values.
    SecurityListItem* msft = app->itemOfId(securityIdFromFileName("msft0C1.SEC", FORMAT_OWN));
    ASSERT_TRUE(msft);
    EXPECT_EQ(std::string(msft->symbolText()), "MSFX");
    EXPECT_EQ(msft->endDate, uint32_t(cdEnd));
    SecurityListItem* csco = app->itemOfId(securityIdFromFileName("csco0C1.SEC", FORMAT_OWN));
    ASSERT_TRUE(csco);
    EXPECT_EQ(csco->endDate, uint32_t(cscoEnd)) << "beyond the CD: the item keeps its own end";
    if (mode == 1) {
      // The link was written to CSCO's file, so its item is marked. DELL's save failed, so its
      // item must not claim a link that the file does not have.
      EXPECT_EQ(csco->onDataCd, 1) << "linked and saved";
      SecurityListItem* dell = app->itemOfId(securityIdFromFileName("dell0C1.SEC", FORMAT_OWN));
      ASSERT_TRUE(dell);
      EXPECT_EQ(dell->onDataCd, 0);
    }
  }
}

TEST_F(NewCd, ExistingSecuritiesInModeOne) { runExisting(1); }
TEST_F(NewCd, ExistingSecuritiesInModeZero) { runExisting(0); }

TEST_F(NewCd, ModeZeroDeletesACoveredFileOnlyWhenItIsLinked) {
  app->reset();
  app->markLoaded();
  app->addItem(new SecurityListItem(cdItem("A/aapl0C1.SEC")), 0, 1, 1, 1, 1, 1);
  // IBM's file is linked to the CD, MSFT's is the user's own; the CD covers both.
  Security linked;
  // Five records end at weekday(4), before the CD's weekday(6), so the CD covers both files. What
  // differs is cdPath: IBM has one and MSFT has none, and this decides which file may go in this
  // mode.
  sectest::fillDaily(linked, 5, "IBM", "Intl Machines");
  linked.filePath = data("I/ibm00C1.SEC");
  linked.cdPath = "i\\ibm00C1.SEC";
  ASSERT_EQ(linked.save(app.get()), 0);
  localFile("M/msft0C1.SEC", "MSFT", 5, "Microsoft");
  newCdAt2003({{"A/aapl0C1.SEC", "AAPL", "Apple Inc", 7},
               {"I/ibm00C1.SEC", "IBM", "Intl Machines", 7},
               {"M/msft0C1.SEC", "MSFT", "Microsoft", 7}});
  templateAnswers[dlg(secmaint::kDlgUpdateExisting)] = 1;
  templateAnswers[dlg(secmaint::kDlgUpdateMode)] = 5;
  EXPECT_EQ(runUpdate(), 1);
  const std::string ends = msg(secmaint::kLogCdEnds, std::string(Date(sectest::weekday(6)).formatDate(3, 3, 3, '/'))) +
                           msg(secmaint::kLogFileEnds, std::string(Date(sectest::weekday(4)).formatDate(3, 3, 3, '/')));
  using namespace secmaint;
  // The linked file is removed because the CD holds its data and more. The user's own file stays,
  // although its dates are the same.
  EXPECT_EQ(lineOf("IBM"), ends + pieces({kLogCdCovers, kLogRemoved, kLogTakenFromCd}));
  EXPECT_FALSE(fs::exists(data("I/ibm00C1.SEC")));
  EXPECT_EQ(lineOf("MSFT"), ends + pieces({kLogCdCovers, kLogUnchanged}));
  EXPECT_TRUE(fs::exists(data("M/msft0C1.SEC")));
  SecurityListItem* ibm = app->itemOfId(securityIdFromFileName("ibm00C1.SEC", FORMAT_OWN));
  ASSERT_TRUE(ibm);
  EXPECT_EQ(ibm->endDate, uint32_t(sectest::weekday(6))) << "the item now describes the CD's data";
}

TEST_F(NewCd, MoreThanTwoCustomVariablesLinkInsteadOfDeletingAndARenameIsTaken) {
  // The tables belong to the whole process and not to this test, so it starts from unloaded ones.
  // Three names are one more than the two up to which a covered file would be deleted.
  IndicatorMacros::unloadTables();
  for (const char* name : {"ALPHA", "BETA", "GAMMA"}) ASSERT_TRUE(IndicatorMacros::addCustomVariable(name));
  app->reset();
  app->markLoaded();
  localFile("I/ibm00C1.SEC", "IBM", 7, "Intl Machines");
  newCdAt2003({{"A/aapl0C1.SEC", "AAPL", "Apple Inc", 7},
               {"I/ibm00C1.SEC", "IBMX", "Intl Machines Corp", 7},
               {"M/msft0C1.SEC", "MSFT", "Microsoft", 7}});
  templateAnswers[dlg(secmaint::kDlgUpdateExisting)] = 1;
  templateAnswers[dlg(secmaint::kDlgUpdateMode)] = 1;
  EXPECT_EQ(runUpdate(), 1);
  // Released right after the run and before the checks, some of which leave the test when they
  // fail. The variables would otherwise still be there for later tests.
  IndicatorMacros::freeCustomVariables();
  IndicatorMacros::unloadTables();
  const std::vector<std::string> lines = logLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), msg(secmaint::kLogCustomVariables)), lines.end());
  const DateValue end = sectest::weekday(6);
  const std::string ends = msg(secmaint::kLogCdEnds, std::string(Date(end).formatDate(3, 3, 3, '/'))) +
                           msg(secmaint::kLogFileEnds, std::string(Date(end).formatDate(3, 3, 3, '/')));
  using namespace secmaint;
  // Both series end at weekday(6), so the CD covers the file. Because of the custom variables the
  // line says linked where it would otherwise say removed, and the new symbol is logged before
  // that.
  EXPECT_EQ(lineOf("IBM"), ends + pieces({kLogCdCovers, kLogSymbolChanged, kLogLinked, kLogTakenFromCd}));
  EXPECT_TRUE(fs::exists(data("I/ibm00C1.SEC"))) << "linked, not deleted";
  // Reads the file again to show that the link and the new symbol were saved in it, not just set
  // in the list item.
  Security linked(data("I/ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 1, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(linked.cdPath.str(), "i\\ibm00C1.SEC");
  EXPECT_EQ(linked.symbol.str(), "IBMX");
  SecurityListItem* ibm = app->itemOfId(securityIdFromFileName("ibm00C1.SEC", FORMAT_OWN));
  ASSERT_TRUE(ibm);
  EXPECT_EQ(std::string(ibm->symbolText()), "IBMX");
  EXPECT_EQ(ibm->onDataCd, 1);
}

// A folder whose entries cannot be removed, even by the super-user; false
// where the file system or the rights do not allow the flag.
bool setUndeletable(const std::string& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first, so that switching one bit leaves the others alone. If either
  // call fails, done ends as false, and the folder is closed in both cases.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // With flags 0x80000, on gives 0x80010, and off brings back 0x80000.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST_F(NewCd, AFileThatCannotBeDeletedIsLoggedAsAFailureAndKeepsItsItem) {
  app->reset();
  app->markLoaded();
  app->addItem(new SecurityListItem(cdItem("A/aapl0C1.SEC")), 0, 1, 1, 1, 1, 1);
  app->addItem(new SecurityListItem(cdItem("M/msft0C1.SEC")), 0, 1, 1, 1, 1, 1);
  // IBM's own file holds the old CD's five records; the new CD has seven.
  localFile("I/ibm00C1.SEC", "IBM", 5, "Intl Machines");
  newCdAt2003({{"A/aapl0C1.SEC", "AAPL", "Apple Inc", 7},
               {"I/ibm00C1.SEC", "IBM", "Intl Machines", 7},
               {"M/msft0C1.SEC", "MSFT", "Microsoft", 7}});
  templateAnswers[dlg(secmaint::kDlgUpdateExisting)] = 1;
  templateAnswers[dlg(secmaint::kDlgUpdateMode)] = 1;
  // Setting the flag needs a file system that supports it and the right to change it. Without
  // either, the deletion would succeed and the test would prove nothing, so it is skipped before
  // the run.
  if (!setUndeletable(data("I"), true)) GTEST_SKIP() << "this file system cannot pin a folder's entries";
  SecurityListItem* before = app->itemOfId(securityIdFromFileName("ibm00C1.SEC", FORMAT_OWN));
  ASSERT_TRUE(before);
  // Copied as values, because the update may change or replace the item that the pointer refers
  // to.
  const uint32_t endBefore = before->endDate, countBefore = uint32_t(before->recordCount);
  const std::string bytes = sectest::fileBytes(data("I/ibm00C1.SEC"));
  const int16_t result = runUpdate();
  // Cleared as soon as the run is over and before the checks: while the flag is set, the test's
  // folder could not be cleaned up either.
  setUndeletable(data("I"), false);
  EXPECT_EQ(result, 1);
  const std::string ends = msg(secmaint::kLogCdEnds, std::string(Date(sectest::weekday(6)).formatDate(3, 3, 3, '/'))) +
                           msg(secmaint::kLogFileEnds, std::string(Date(sectest::weekday(4)).formatDate(3, 3, 3, '/')));
  using namespace secmaint;
  // The CD covers the file, weekday(6) against weekday(4), so its removal is tried. As that fails,
  // the line has neither the removed piece nor the one for values taken from the CD.
  EXPECT_EQ(lineOf("IBM"), ends + pieces({kLogCdCovers, kLogFailed})) << "no removal is claimed";
  EXPECT_EQ(sectest::fileBytes(data("I/ibm00C1.SEC")), bytes);
  SecurityListItem* ibm = app->itemOfId(securityIdFromFileName("ibm00C1.SEC", FORMAT_OWN));
  ASSERT_TRUE(ibm);
  EXPECT_EQ(ibm->endDate, endBefore) << "the item still describes the file";
  EXPECT_EQ(uint32_t(ibm->recordCount), countBefore);
  // One failure does not end the run; the other securities are still updated.
  EXPECT_EQ(lineOf("AAPL"), pieces({kLogNoFile, kLogTakenFromCd}));
}

TEST_F(NewCd, HostileEntriesOfTheNewCdAreLoggedAndLeftOut) {
  const std::string outside = tmp.file("outside");
  fs::create_directories(outside);
  std::ofstream(outside + "/evil0C1.SEC") << "keep";
  std::ofstream(outside + "/evi20C1.SEC") << "keep";
  // EVI2 is already in the database, EVIL would be added.
  app->addItem(new SecurityListItem(cdItem("A/aapl0C1.SEC")), 0, 1, 1, 1, 1, 1);
  // A copy of AAPL's item under another id and symbol. Its end and name are therefore known, and a
  // value taken from the new CD's EVI2 entry would show as a difference.
  auto* evi2 = new SecurityListItem(cdItem("A/aapl0C1.SEC"));
  evi2->securityId = securityIdFromFileName("evi20C1.SEC", FORMAT_OWN);
  evi2->setSymbol("EVI2");
  const uint32_t evi2End = evi2->endDate;
  const std::string evi2Name(evi2->nameText());
  app->addItem(evi2, 0, 1, 1, 1, 1, 1);
  // Does not use newCdAt2003, because the index has to be changed after the CD is written and
  // before the update reads it.
  onTemplate = [this](const std::string& t) {
    if (t != dlg(secmaint::kDlgNewCd)) return;
    writeCd({{"A/aapl0C1.SEC", "AAPL", "Apple Inc", 7},
             {"I/ibm00C1.SEC", "IBM", "Intl Machines", 7},
             {"M/msft0C1.SEC", "MSFT", "Microsoft", 7},
             {"E/evil0C1.SEC", "EVIL", "Evil", 7},
             {"E/evi20C1.SEC", "EVI2", "Evil Two", 7}},
            kNew);
    writable(true);
    SecurityList cd(cdDir.c_str(), int16_t(FORMAT_OWN));
    ASSERT_EQ(cd.readIndex(nullptr), 1);
    for (const char* file : {"evil0C1.SEC", "evi20C1.SEC"})
      ASSERT_TRUE(cd.itemOfId(securityIdFromFileName(file, FORMAT_OWN))->setFileName(("..\\outside\\" + std::string(file)).c_str()));
    cd.markIndexModified();
    ASSERT_EQ(cd.writeIndex(0), 1);
    cd.reset();
    writable(false);
    // Writing the index changed the folder, so the new CD's time is set last.
    setCdTime(kNew);
  };
  onSelect = [](SecuritySelectDlg&, DialogSession& s) {
    s.click(secmaint::kIdCheckAll);
    s.click(IDOK);
  };
  templateAnswers[dlg(secmaint::kDlgUpdateExisting)] = 1;
  templateAnswers[dlg(secmaint::kDlgUpdateMode)] = 1;
  EXPECT_EQ(runUpdate(), 1);
  const std::vector<std::string> lines = logLines();
  for (const char* file : {"evil0C1.SEC", "evi20C1.SEC"}) {
    // The character at index 3 tells the two names apart: it is 'l' in evil0C1.SEC and '2' in
    // evi20C1.SEC.
    const std::string refused =
        msg(secmaint::kIdsUnsafeCdName, file[3] == 'l' ? "EVIL" : "EVI2", "..\\outside\\" + std::string(file));
    // Each refusal is logged exactly once, although one entry is to be added and the other is
    // already in the list.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 1) << file;
    EXPECT_EQ(sectest::fileBytes(outside + "/" + file), "keep");
  }
  EXPECT_EQ(app->indexOfSymbol("EVIL", 0), -1) << "the hostile entry is not added";
  SecurityListItem* kept = app->itemOfId(securityIdFromFileName("evi20C1.SEC", FORMAT_OWN));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->endDate, evi2End) << "nothing taken from the hostile entry";
  EXPECT_EQ(std::string(kept->nameText()), evi2Name);
  size_t n = 0;
  // Counts files in subfolders too. The two written at the start must be the only ones.
  for (const auto& e : fs::recursive_directory_iterator(outside)) n += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(n, 2u) << "nothing written beside the data folder";
  EXPECT_EQ(lineOf("AAPL"), pieces({secmaint::kLogNoFile, secmaint::kLogTakenFromCd})) << "the safe ones are updated";
}

TEST_F(NewCd, TheLogTakesTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> present;
    std::string written;
  };
  // With 000 and 001 taken, 002 is used. With 001 alone, the gap at 000 is filled, so the number
  // is the first free one and not the highest plus one.
  const Case cases[] = {{{}, "NEWCDLOG.000"},
                        {{"NEWCDLOG.000", "NEWCDLOG.001"}, "NEWCDLOG.002"},
                        {{"NEWCDLOG.001"}, "NEWCDLOG.000"}};
  for (const Case& c : cases) {
    // Removes the logs of the case before, so that each case starts with exactly the files it
    // lists.
    for (const auto& e : fs::directory_iterator(dataDir))
      if (e.path().filename().string().rfind("NEWCDLOG", 0) == 0) fs::remove(e.path());
    for (const std::string& name : c.present) std::ofstream(data(name)) << "old\r\n";
    // Cancelling at this question is the shortest run that still writes a log.
    templateAnswers[dlg(secmaint::kDlgFirstCd)] = 0;
    std::string written;
    work = [&](SecuritySetupDlg& d, DialogSession&) {
      EXPECT_EQ(d.updateFromNewCD(), 0);
      // Read inside the work, while the dialog that knows the path still exists.
      written = d.logPath();
    };
    runDialog();
    EXPECT_EQ(platform::path::fileName(written), c.written);
    // A run cancelled at 2002 leaves exactly two lines; old logs stay.
    EXPECT_EQ(logLines(c.written), (std::vector<std::string>{stamp(), msg(secmaint::kLogFirstCancelled)}));
    for (const std::string& name : c.present) EXPECT_EQ(sectest::fileBytes(data(name)), "old\r\n");
  }
}

TEST_F(NewCd, AReadOnlyDataDirectoryGetsOneWarningAndTheUpdateRuns) {
  newCdAt2003(kOldCd);
  // The log's name leads nowhere, as in a folder that cannot be written
  // (which the super-user could write all the same).
  fs::create_symlink(tmp.file("gone") + "/NEWCDLOG.000", data("NEWCDLOG.000"));
  ::chmod(dataDir.c_str(), 0555);
  // The result is kept until the folder's rights are restored, so a failing check cannot leave the
  // folder read-only.
  const int16_t result = runUpdate();
  ::chmod(dataDir.c_str(), 0755);
  EXPECT_EQ(result, 1);
  const std::vector<std::string> shown = texts();
  // Exactly one message names the log: the failure to write it is reported once and not again for
  // each line.
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const std::string& t) { return t.find("NEWCDLOG") != std::string::npos; }),
            1);
  EXPECT_EQ(shown.back(), msg(secmaint::kIdsUpdateDone));
  // The check follows the link, so false means that nothing was created at its target. The missing
  // 001 shows that the update did not go on to another number.
  EXPECT_FALSE(fs::exists(data("NEWCDLOG.000")));
  EXPECT_FALSE(fs::exists(data("NEWCDLOG.001")));
}

TEST_F(NewCd, CancellingTheFirstQuestionDoesNothing) {
  // The log is started after this question: a cancel here leaves no file, while a cancel at the
  // next one leaves two lines.
  templateAnswers[dlg(secmaint::kDlgNewCdIntro)] = 0;
  EXPECT_EQ(runUpdate(), 0);
  EXPECT_FALSE(fs::exists(data("NEWCDLOG.000")));
  EXPECT_EQ(templates, std::vector<std::string>{dlg(secmaint::kDlgNewCdIntro)});
}

}  // namespace
