// Copying CD securities into the data directory, merging another
// directory, and a hostile CD whose index names files elsewhere.
#include <gtest/gtest.h>

#include "cdsetup_env.h"
#include "platform/base/path.h"
#include "secdb/derived/addsymbols.h"
#include "secdb/secpaths.h"
#include "platform/wincore/commdlg.h"

#include <fstream>

using namespace cdtest;

namespace {

// Both entries keep the default of 5 records, the count the copy tests expect back. The IBM path
// is also the one the tests give to local files, so the CD copy and the local file meet under one
// name.
const std::vector<CdEntry> kCd = {
    {"A/aapl0C1.SEC", "AAPL", "Apple Inc"},
    {"I/ibm00C1.SEC", "IBM", "Intl Machines"},
};

class Copy : public CdSetupTest {
 protected:
  void SetUp() override {
    CdSetupTest::SetUp();
    // The CD has to be written before a test opens the dialog. This call leaves the folder
    // read-only and gives it a fixed time, so nothing depends on when the test runs.
    writeCd(kCd, 1700000000);
    app->markLoaded();
  }
  // Only installs the answer: nothing is clicked until a selection dialog opens inside runDialog.
  // It replaces an onSelect set earlier.
  void checkAll() {
    onSelect = [](SecuritySelectDlg&, DialogSession& s) {
      s.click(secmaint::kIdCheckAll);
      s.click(IDOK);
    };
  }
  // Opens the file afresh from disk, so it sees what was saved and not what a list says. -1 marks
  // a file that did not load, which keeps it apart from one with 0 records.
  int32_t records(const std::string& file) {
    Security s(data(file).c_str(), nullptr, nullptr, 0, 1, nullptr, LOAD_DEFAULT);
    return s.isValid() ? s.recordCount : -1;
  }
};

TEST_F(Copy, ASecurityMissingLocallyIsWrittenUnderItsSubfolderAndIndexed) {
  checkAll();
  // The work handler runs inside the dialog's modal loop, so it must be assigned before runDialog.
  // The fixture then ends the dialog with cancel if it is still open.
  work = [&](SecuritySetupDlg& d, DialogSession&) { EXPECT_EQ(d.copyFromCD(), 1); };
  runDialog();
  for (const CdEntry& e : kCd) {
    EXPECT_TRUE(fs::exists(data(e.file))) << e.file;
    EXPECT_EQ(records(e.file), 5);
    EXPECT_TRUE(app->itemOfFile(data(e.file).c_str())) << e.file;
  }
  Security ibm(data("I/ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 1, nullptr, LOAD_DEFAULT);
  EXPECT_TRUE(ibm.cdPath.isEmpty()) << "a copy is a whole file";
}

TEST_F(Copy, EqualBeginDatesWriteNothingAndSay5362) {
  // The local file holds 3 records and another name, against 5 on the CD, so copying over it would
  // show in the byte comparison below.
  localFile("I/ibm00C1.SEC", "IBM", 3, "Local IBM");
  const std::string before = sectest::fileBytes(data("I/ibm00C1.SEC"));
  onSelect = [&](SecuritySelectDlg& d, DialogSession& s) {
    // The fixture sets setup before it calls work, so it is valid here. The row found in the
    // set-up dialog's CD list is used in the selection dialog, which relies on both having the
    // same order.
    d.listDoubleClick(setup->cdList().indexOfSymbol("IBM", 0));
    s.click(IDOK);
  };
  work = [&](SecuritySetupDlg& d, DialogSession&) { d.copyFromCD(); };
  runDialog();
  EXPECT_EQ(texts(), std::vector<std::string>{msg(secmaint::kIdsNotCopied, "Intl Machines")});
  EXPECT_EQ(sectest::fileBytes(data("I/ibm00C1.SEC")), before);
}

class Merge : public Copy {
 protected:
  void SetUp() override {
    Copy::SetUp();
    source = tmp.file("source");
    fs::create_directories(source);
  }
  // A security of the source directory.
  void sourceFile(const std::string& file, const char* symbol, int records, PeriodCode period, uint8_t onCd = 0,
                  int from = 0, uint8_t listedPeriod = 0) {
    SecurityList list(source.c_str(), int16_t(FORMAT_OWN));
    // Reading the index first keeps the entries of earlier calls, so two calls leave two
    // securities listed in the source directory.
    list.readIndex(nullptr);
    list.markLoaded();
    Security s;
    s.symbol = symbol;
    s.name = symbol;
    sectest::makeDaily(s);
    s.storedPeriod = s.period = period;
    // The start shifts dates and prices together: from 5 with 4 records gives k = 5 to 8 and
    // closes 105 to 108, following on from a local file of 5.
    for (int k = from; k < from + records; ++k) {
      const float c = 100.0f + float(k);
      // Any period other than weekdays gets dates seven days apart from January 1st, so k = 2
      // falls on January 15th.
      const DateValue d = period == MASK_WEEKDAYS ? sectest::weekday(k) : sectest::jan(1) + DateValue(k) * 7 * SECONDS_PER_DAY;
      sectest::put(s, sectest::rec(d, c, c + 1, c - 1, c - 0.5f, 1000 + k));
    }
    s.filePath = (source + "/" + file).c_str();
    ASSERT_EQ(s.save(&list), 0);
    // Changed after the save and in the list entry only, so the index can disagree with the file
    // itself.
    if (onCd) list.itemOfFile((source + "/" + file).c_str())->onDataCd = onCd;
    if (listedPeriod) list.itemOfFile((source + "/" + file).c_str())->period = listedPeriod;
    list.markIndexModified();
    list.writeIndex(0);
  }
  // The source files must exist before this runs. It replaces onFile, onSelect and work, so a
  // handler set earlier by the test no longer applies.
  int16_t mergeRun() {
    secmaint::lastMergeDirectory() = source.c_str();
    onFile = [](DialogSession& s) -> INT_PTR {
      s.click(IDOK);
      s.pump();
      return s.answer();
    };
    checkAll();
    work = [&](SecuritySetupDlg&, DialogSession& s) { s.click(secmaint::kIdMergeButton); };
    runDialog();
    return 1;
  }
  std::string source;
};

TEST_F(Merge, TheFirstDirectoryOfferedIsTheRootThenTheLastAccepted) {
  std::string offered;
  // The fixture's set-up reset the remembered directory, so the value read while the dialog is
  // open was put there by the merge command. Cancelling then accepts nothing.
  onFile = [&](DialogSession& s) -> INT_PTR {
    offered = secmaint::lastMergeDirectory().str();
    s.click(IDCANCEL);
    return s.answer();
  };
  work = [&](SecuritySetupDlg&, DialogSession& s) { s.click(secmaint::kIdMergeButton); };
  runDialog();
  EXPECT_EQ(offered, "\\");
  sourceFile("W/ibmw0001.SEC", "IBM", 3, 'W');
  mergeRun();
  EXPECT_TRUE(secmaint::sameDirectory(secmaint::lastMergeDirectory().str(), source));
}

TEST_F(Merge, AnotherPeriodIsAddedAndACdSourcedSecurityIsSkipped) {
  localFile("I/ibm00C1.SEC", "IBM", 5, "Intl Machines");
  sourceFile("W/ibmw0001.SEC", "IBM", 3, 'W');
  sourceFile("M/msft0001.SEC", "MSFT", 3, MASK_WEEKDAYS, 1);
  // Adding the local file may have left a journal, so it is removed first; one found after the
  // merge could only come from the merge.
  fs::remove(data("SECMOD.txn"));
  mergeRun();
  // The list keeps duplicates: one IBM is daily and the other weekly, and MSFT is absent because
  // its entry is marked as coming from the CD.
  EXPECT_EQ(symbolsOfApp(), (std::vector<std::string>{"IBM", "IBM"}));
  EXPECT_EQ(records("I/ibm00C1.SEC"), 5) << "the daily IBM is left alone";
  EXPECT_FALSE(fs::exists(data("SECMOD.txn"))) << "the journal is off while securities are added";
}

TEST_F(Merge, ARefusedMergeSavesNothingAndSays5387) {
  localFile("I/ibm00C1.SEC", "IBM", 8, "Intl Machines");
  const std::string before = sectest::fileBytes(data("I/ibm00C1.SEC"));
  // Listed as daily, but every day of the week in its file: the merge
  // refuses it (2, the periods differ).
  sourceFile("I/ibm_0001.SEC", "IBM", 3, PeriodCode(0xC6), 0, 8, uint8_t(MASK_WEEKDAYS));
  mergeRun();
  EXPECT_EQ(texts(), std::vector<std::string>{msg(secmaint::kIdsNotMerged, "IBM", dataDir)});
  EXPECT_EQ(sectest::fileBytes(data("I/ibm00C1.SEC")), before);
}

TEST_F(Merge, ALaterSourceIsMergedAndSaved) {
  localFile("I/ibm00C1.SEC", "IBM", 5, "Intl Machines");
  // Records 5 to 8 come after the local 0 to 4 without overlap, hence 5 + 4 = 9 below.
  sourceFile("I/ibm_0001.SEC", "IBM", 4, MASK_WEEKDAYS, 0, 5);
  mergeRun();
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(records("I/ibm00C1.SEC"), 9);
}

// ---- the hostile CD ------------------------------------------------------------------------

class Hostile : public CdSetupTest {
 protected:
  void SetUp() override {
    CdSetupTest::SetUp();
    writeCd({{"A/aapl0C1.SEC", "AAPL", "Apple Inc"}, {"E/evil0C1.SEC", "EVIL", "Evil"}}, 1700000000);
    // The index names a file beside the data folder.
    writable(true);
    SecurityList cd(cdDir.c_str(), int16_t(FORMAT_OWN));
    ASSERT_EQ(cd.readIndex(nullptr), 1);
    SecurityListItem* evil = cd.itemOfId(securityIdFromFileName("evil0C1.SEC", FORMAT_OWN));
    ASSERT_TRUE(evil);
    ASSERT_TRUE(evil->setFileName("..\\outside\\evil0C1.SEC"));
    cd.markIndexModified();
    ASSERT_EQ(cd.writeIndex(0), 1);
    cd.reset();
    writable(false);
    // Rewriting the index can change the folder's time, so it is set again after the last write.
    setCdTime(1700000000);
    outside = tmp.file("outside");
    fs::create_directories(outside);
    // This file lies where the altered index name leads from the data folder, so overwriting or
    // deleting it shows in its content, and an extra file shows in the count.
    std::ofstream(outside + "/evil0C1.SEC") << "keep";
    app->markLoaded();
  }
  void expectOutsideUntouched() {
    EXPECT_EQ(sectest::fileBytes(outside + "/evil0C1.SEC"), "keep");
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(outside)) n += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(n, 1u) << "nothing written beside the data folder";
  }
  std::string outside;
};

TEST_F(Hostile, TheSafeNameCheck) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Accepted are a bare file name or one behind a single one-letter folder, with either slash.
  // Parent steps, drives, rooted paths, longer or deeper folders and a missing file name are
  // refused.
  const Case cases[] = {{"ibm00C1.SEC", true},      {"I\\ibm00C1.SEC", true},  {"I/ibm00C1.SEC", true},
                        {"..\\x\\evil.SEC", false}, {"..", false},             {"I\\..\\evil.SEC", false},
                        {"C:evil.SEC", false},      {"\\etc\\evil.SEC", false}, {"/etc/evil.SEC", false},
                        {"IB\\evil.SEC", false},    {"I\\sub\\evil.SEC", false}, {"", false},
                        {"I\\", false},             {".", false}};
  for (const Case& c : cases) EXPECT_EQ(secdb::isSafeDataCdName(c.name), c.safe) << c.name;
}

TEST_F(Hostile, NothingIsLinkedCopiedOrDeletedOutsideTheDataDirectory) {
  // The database already holds the hostile id: unchecking it would delete.
  auto* held = new SecurityListItem(cdItem("A/aapl0C1.SEC"));
  // The copied AAPL item takes the id of the altered CD entry, so the two match by id when the
  // lists are synchronized.
  held->securityId = securityIdFromFileName("evil0C1.SEC", FORMAT_OWN);
  held->setSymbol("EVIL");
  app->addItem(held, 0, 1, 1, 1, 1, 1);
  onSelect = [](SecuritySelectDlg&, DialogSession& s) {
    s.click(secmaint::kIdUncheckAll);
    s.click(IDOK);
  };
  templateAnswers[dlg(secmaint::kDlgDeleteLocalCopies)] = 1;
  work = [&](SecuritySetupDlg& d, DialogSession&) {
    d.synchronizeWithCD();
    // Copying every CD security writes nothing outside either.
    onSelect = [](SecuritySelectDlg&, DialogSession& s) {
      s.click(secmaint::kIdCheckAll);
      s.click(IDOK);
    };
    d.copyFromCD();
  };
  runDialog();
  expectOutsideUntouched();
  const std::string refused = msg(secmaint::kIdsUnsafeCdName, "EVIL", "..\\outside\\evil0C1.SEC");
  const std::vector<std::string> shown = texts();
  // Synchronizing and copying each have to report the refusal, so at least two such messages are
  // expected.
  EXPECT_GE(std::count(shown.begin(), shown.end(), refused), 2);
  // Shows that the copy really ran, so the untouched outside folder is not just the result of
  // nothing happening.
  EXPECT_TRUE(fs::exists(data("A/aapl0C1.SEC"))) << "the safe security is copied";
}

TEST_F(Hostile, TheSameEntriesThroughAddingSymbolsAreNotTaken) {
  ASSERT_EQ(dataCdIndex().open(nullptr), 1);
  SecurityListItem entry;
  // Only the symbol is filled in, so any file name has to come from the code that adds it.
  entry.setSymbol("EVIL");
  secdb::addSymbolItem(*app, entry);
  dataCdIndex().close();
  expectOutsideUntouched();
  const int32_t row = app->indexOfSymbol("EVIL", 0);
  ASSERT_GE(row, 0);
  EXPECT_TRUE(secdb::pathBelow(app->filename(row), dataDir)) << app->filename(row);
  EXPECT_TRUE(fs::exists(app->filename(row))) << "a new security of its own instead";
}

}  // namespace
