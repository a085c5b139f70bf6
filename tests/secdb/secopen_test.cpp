// Opening a security from its price file, reading headers, the data-CD
// forms, saving through "~SecFile.tmp", and the splits of the security-
// change journal.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "pricefile_util.h"
#include "rt/cache/secchange.h"
#include "rt/zevrtapp.h"
#include "secdb/secpaths.h"

using namespace sectest;
namespace fs = std::filesystem;

namespace {

class Open : public SecDbTest {};

// In a child process: saves a larger security while files may not grow
// beyond 2 KiB, and exits with the result.
[[noreturn]] void saveUnderSizeLimit(const std::string& path) {
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that save can report.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  // Lowering the hard limit as well cannot be undone by an ordinary process, which is one reason
  // this runs in a child.
  limit.rlim_cur = limit.rlim_max = 2048;
  setrlimit(RLIMIT_FSIZE, &limit);
  Security s;
  fillDaily(s, 200, "BIG");
  s.filePath = path;
  // The result of save becomes the exit status that the parent compares. _exit skips exit handlers
  // and static destructors, which belong to the parent's test run.
  _exit(s.save(nullptr));
}

TEST_F(Open, APriceFileOpensByItsPathAndARelativePathIsTakenInTheProgramDirectory) {
  ASSERT_EQ(saveDaily("ibm0001.SEC", 8, "IBM"), 0);
  EXPECT_FALSE(fs::exists(data("~SecFile.tmp")));
  {
    Security s(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    EXPECT_EQ(s.isLoaded, 1);
    EXPECT_EQ(s.recordCount, 8);
    EXPECT_EQ(s.symbol.str(), "IBM");
    EXPECT_EQ(s.closeAt(7), 107.0f);
  }
  // The copy lies in the program directory and not in the data folder, so the open below succeeds
  // only if the bare name is resolved there. filePath then holds the full path.
  fs::copy_file(data("ibm0001.SEC"), programDir + "/ge0001.SEC");
  Security rel("ge0001.SEC", nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(rel.isLoaded, 1);
  EXPECT_EQ(rel.filePath.str(), programDir + "/ge0001.SEC");
  // A missing file raises no error from the constructor; isLoaded staying 0 is what tells the
  // caller.
  Security missing(data("none0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(missing.isLoaded, 0);
  EXPECT_EQ(missing.recordCount, 0);
}

TEST_F(Open, TheHeaderFillsAnIndexEntryWithoutTheRecords) {
  Security s;
  fillDaily(s, 6, "-XYZAB", "XYZ option");
  s.setSecurityType(7);
  s.strikePrice = 25.0f;
  s.optionKind = 1;
  s.rootSymbol = "XYZ";
  s.expirationDate = jan(19);
  s.filePath = data("xyz0001.SEC");
  ASSERT_EQ(s.save(nullptr), 0);

  Security h;
  SecurityListItem e;
  ASSERT_EQ(h.readHeader(data("xyz0001.SEC").c_str(), &e, 1, 0), 1);
  EXPECT_EQ(h.capacity(), 0u);  // no record was read
  EXPECT_EQ(e.symbolText(), "-XYZAB");
  EXPECT_EQ(e.nameText(), "XYZ option");
  EXPECT_EQ(packed(e.beginDate), jan(2));
  // Six weekdays from Tuesday the 2nd end on Tuesday the 9th, and the closes run from 100 to 105.
  EXPECT_EQ(packed(e.endDate), jan(9));
  EXPECT_EQ(e.recordCount, 6);
  EXPECT_EQ(packed(e.lastClose), 105.0f);
  EXPECT_EQ(e.securityType, 7);
  EXPECT_EQ(packed(e.lastEps), 25.0f);  // the strike
  // For this option the entry reuses fundamental fields: lastEps carries the strike,
  // fundamentalsDate the option kind and fundamentalHistoryDate the expiration date. Code reading
  // them must look at the security type first.
  EXPECT_EQ(packed(e.fundamentalsDate), 1u);
  EXPECT_EQ(packed(e.fundamentalHistoryDate), jan(19));
  EXPECT_EQ(e.rootSymbolText(), "XYZ");
  // The header-only mode must be off again after the read, or it would still be set for the next
  // open.
  EXPECT_EQ(secdb::headerOnlyMode(), 0);
  Security none;
  EXPECT_EQ(none.readHeader(data("nothing.SEC").c_str(), &e, 1, 0), 0);
}

TEST_F(Open, DataCdFormsOfAPath) {
  appDataCdRoot = "D:\\zevdata";
  // A CD file is told by "C1" in either case at the end of a long enough stem. The relative path
  // puts the file name in a folder named after its first letter, with the case kept, and is formed
  // for other files too, so it proves nothing about the file's kind.
  struct Case {
    const char* path;
    bool cdFile;
    const char* relative;
  } cases[] = {
      {"C:\\ZEV\\DATA\\ibm00C1.SEC", true, "i\\ibm00C1.SEC"},
      {"data/abcd00c1.sec", true, "a\\abcd00c1.sec"},
      {"data/ibm0001.SEC", false, "i\\ibm0001.SEC"},
      {"C1.SEC", false, "C\\C1.SEC"},  // six characters only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(secdb::isDataCdFile(c.path), c.cdFile);
    EXPECT_EQ(secdb::dataCdRelativePath(c.path), c.relative);
    // The preset text shows whether out was written: a found name replaces it, while a path with
    // no file name returns false and leaves it alone.
    std::string out = "unchanged";
    ASSERT_TRUE(secdb::dataCdFilePath(c.path, out));
    EXPECT_EQ(out, std::string("D:\\zevdata\\") + c.relative);
  }
  std::string out = "unchanged";
  EXPECT_FALSE(secdb::dataCdFilePath("data/", out));
  EXPECT_EQ(out, "unchanged");
}

TEST_F(Open, AMissingDataCdFileIsReadFromTheCdAndKeepsItsCdPath) {
  const std::string cd = tmp.file("cd");
  fs::create_directories(cd + "/i");
  appDataCdRoot = cd;
  {
    Security s;
    fillDaily(s, 5, "IBM");
    s.filePath = cd + "/i/ibm00C1.SEC";
    ASSERT_EQ(s.save(nullptr), 0);
  }
  // Nothing exists at this data path, so the records can come only from the copy under the CD
  // root, in the folder "i" that the file name leads to.
  Security s(data("ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(s.isLoaded, 1);
  EXPECT_EQ(s.recordCount, 5);
  EXPECT_EQ(s.cdPath.str(), "i\\ibm00C1.SEC");
  // The loaded marks describe what came from the CD: five records, the 2nd to the 8th. A later
  // save relies on such marks to tell newer records from the CD's.
  EXPECT_EQ(s.loadedRecordCount, 5);
  EXPECT_EQ(s.loadedEndDate.value, jan(8));
  EXPECT_EQ(appSettingsArchive.cdFileSeen, 1);
}

TEST_F(Open, WithoutItsCdHistoryAMissingCdFileTakesTheIndexEntryAndStartsAfterIt) {
  SecurityListItem e;
  e.setSymbol("IBM");
  e.setName("Intl Machines");
  e.endDate = jan(12);
  e.fundamentalHistoryDate = jan(5);
  e.fundamentalsDate = jan(6);
  e.lastClose = 88.0f;
  // The weekday mask decides the next trading day: the entry ends on Friday the 12th, so the start
  // below is Monday the 15th and not the 13th.
  e.period = MASK_WEEKDAYS;
  // The fifth argument is 1 here and the entry is passed in, so the security loads with no
  // records, takes its symbol and dates from the entry, and shows no message box.
  Security s(data("ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 1, &e, LOAD_DEFAULT);
  EXPECT_EQ(s.isLoaded, 1);
  EXPECT_EQ(s.recordCount, 0);
  EXPECT_EQ(s.symbol.str(), "IBM");
  EXPECT_EQ(s.endDate().value, jan(12));
  EXPECT_EQ(s.startDate().value, jan(15));  // one trading day after the entry's end
  EXPECT_EQ(s.lastClose, 88.0f);
  EXPECT_EQ(s.cdPath.str(), "i\\ibm00C1.SEC");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Open, AMissingCdFileAsksForTheCdOnceAndFallsBackToTheApplicationsList) {
  // This folder is never made, so looking for the file under the CD root fails and the question
  // comes up.
  appDataCdRoot = tmp.file("nocd");
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  auto* e = new SecurityListItem;
  e->setSymbol("IBM");
  e->setName("Intl Machines");
  e->setFileName("ibm00C1.SEC");
  // The id is derived from the same file name that is opened below, which ties the entry to that
  // file.
  e->securityId = securityIdFromFileName("ibm00C1.SEC", FORMAT_OWN);
  e->beginDate = jan(2);
  e->endDate = jan(9);
  list.addItem(e, 0, 1, 1, 1, 1, 1);
  appSecurityList = &list;
  dialogAnswer = IDCANCEL;  // "Continue without CD"
  // No entry is passed this time, so the symbol and end date checked below have to come from
  // appSecurityList.
  Security s(data("ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  EXPECT_EQ(s.isLoaded, 1);
  EXPECT_EQ(s.recordCount, 0);
  EXPECT_EQ(s.symbol.str(), "IBM");
  EXPECT_EQ(s.endDate().value, jan(9));
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds[0], platform::ModalKind::Dialog);
  EXPECT_EQ(appSettingsArchive.cdAdvertShowCount, 1);
  // Asked once per run.
  Security again(data("ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  // The count is still 1 after the second open: the first answer holds, and no new dialog appears.
  EXPECT_EQ(kinds.size(), 1u);
}

TEST_F(Open, ALocalFileMergesItsCdHistoryAndSavesOnlyWhatIsNewer) {
  const std::string cd = tmp.file("cd");
  fs::create_directories(cd + "/i");
  appDataCdRoot = cd;
  appSettingsArchive.cdFileSeen = 1;
  {
    Security history;
    fillDaily(history, 10, "IBM");  // Jan 2 .. Jan 15 on the CD
    history.filePath = cd + "/i/ibm00C1.SEC";
    ASSERT_EQ(history.save(nullptr), 0);
    Security local;
    makeDaily(local);
    local.symbol = "IBM";
    local.name = "Intl Machines";
    // Indexes 8 and 9, the 12th and 15th, overlap the CD history. Closes from 508 up set the local
    // records apart from the CD's 108 and 109.
    for (int k = 8; k < 14; ++k) put(local, rec(weekday(k), 500.0f + float(k)));  // Jan 12 .. Jan 19
    local.cdPath = "i\\ibm00C1.SEC";
    local.withoutCdHistory = 1;  // written whole, naming its CD file
    local.filePath = data("ibm00C1.SEC");
    ASSERT_EQ(local.save(nullptr), 0);
  }
  Security s(data("ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  ASSERT_EQ(s.isLoaded, 1);
  // Ten CD records plus the four local ones after the 15th make 14; the two overlapping dates are
  // not doubled.
  ASSERT_EQ(s.recordCount, 14);
  EXPECT_EQ(s.closeAt(0), 100.0f);
  EXPECT_EQ(s.closeAt(7), 107.0f);
  EXPECT_EQ(s.closeAt(8), 508.0f);  // the local records win
  EXPECT_EQ(s.closeAt(13), 513.0f);
  EXPECT_EQ(s.cdPath.str(), "i\\ibm00C1.SEC");
  EXPECT_EQ(s.withoutCdHistory, 0);
  // The marks stop at the CD's last record and do not count the merged local ones. They set the
  // point after which a save writes records.
  EXPECT_EQ(s.loadedEndDate.value, jan(15));
  EXPECT_EQ(s.loadedRecordCount, 10);

  // Saved again, the file keeps only the records after the CD's.
  put(s, rec(weekday(14), 600.0f));
  ASSERT_EQ(s.save(nullptr), 0);
  Security header;
  SecurityListItem e;
  ASSERT_EQ(header.readHeader(data("ibm00C1.SEC").c_str(), &e, 0, 0), 1);
  // The 15th ends the CD part, so the file now starts on the 16th and holds five records: the 16th
  // to the 19th and the 22nd.
  EXPECT_EQ(packed(e.beginDate), jan(16));
  EXPECT_EQ(packed(e.endDate), jan(22));
  EXPECT_EQ(e.recordCount, 5);
  EXPECT_EQ(e.onDataCd, 1);
  Security again(data("ibm00C1.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  ASSERT_EQ(again.recordCount, 15);
  EXPECT_EQ(again.closeAt(14), 600.0f);
  // The local 509 for this date was used in memory but not written, since the save drops dates the
  // CD covers. Changes to records inside the CD history therefore do not survive a save.
  EXPECT_EQ(again.closeAt(9), 109.0f);  // Jan 15: the CD's record again
}

// ---- saving ------------------------------------------------------------------------

TEST_F(Open, SaveResults) {
  ASSERT_EQ(saveDaily("old0001.SEC", 3, "OLD"), 0);
  const std::string before = fileBytes(data("old0001.SEC"));
  // Result 4 is a refusal by the status bit of value 2, set in both 2 and 3; 1 means no path or no
  // writer, 2 no temporary file, 3 a failed replace and 0 success. A folder named "~SecFile.tmp"
  // blocks the temporary file, which is made beside the target. A target that is itself a folder
  // with content cannot be replaced by a file.
  struct Case {
    const char* what;
    const char* file;  // in the data folder; "" none
    int16_t secStatus;
    int16_t formatKind;
    const char* folderNamed;  // a folder made under this name first
    int16_t result;
  } cases[] = {
      {"refused by the status bit, no file", "new0001.SEC", 2, 1, nullptr, 4},
      {"refused by the status bit, a file", "old0001.SEC", 3, 1, nullptr, 4},
      {"no file path", "", 0, 1, nullptr, 1},
      {"a foreign format without writer", "new0001.SEC", 0, FORMAT_CSI, nullptr, 1},
      {"the temporary file cannot be made", "sub/new0001.SEC", 0, 1, "sub/~SecFile.tmp", 2},
      {"the replace fails", "dir0001.SEC", 0, 1, "dir0001.SEC/inner", 3},
      {"saved", "sub2/new0001.SEC", 0, 1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folderNamed) fs::create_directories(data(c.folderNamed));
    Security s;
    fillDaily(s, 4);
    if (*c.file) s.filePath = data(c.file);
    s.secStatus = c.secStatus;
    s.formatKind = c.formatKind;
    EXPECT_EQ(s.save(nullptr), c.result);
    // This must be checked inside the loop, right after the refused save, while no other row has
    // dealt with the same name.
    if (c.result == 4 && std::string(c.file) == "new0001.SEC") {
      EXPECT_FALSE(fs::exists(data(c.file)));
    }
  }
  EXPECT_EQ(fileBytes(data("old0001.SEC")), before);
  EXPECT_TRUE(fs::is_directory(data("dir0001.SEC")));
  // The test does not make the folder sub2, so save has to create it.
  EXPECT_TRUE(fs::exists(data("sub2/new0001.SEC")));
  EXPECT_FALSE(fs::exists(data("sub2/~SecFile.tmp")));
}

TEST_F(Open, AWriteThatFailsLeavesTheOldFileAsItWas) {
  ASSERT_EQ(saveDaily("big0001.SEC", 3, "BIG"), 0);
  const std::string before = fileBytes(data("big0001.SEC"));
  const std::string path = data("big0001.SEC");
  // A file-size limit far below the new file: the write itself fails.
  EXPECT_EXIT(saveUnderSizeLimit(path), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(fs::exists(data("~SecFile.tmp")));
}

// Saves one after another share the thread's archive room: a small file
// after a large one holds only its own records.
TEST_F(Open, ASmallSaveAfterALargeOneHoldsOnlyItsOwnRecords) {
  ASSERT_EQ(saveDaily("large001.SEC", 2000, "LARGE"), 0);
  ASSERT_EQ(saveDaily("small001.SEC", 3, "SMALL"), 0);
  // Were the large save's leftover bytes written too, both files would be about the same size. The
  // factor of 50 leaves room for the header, which does not shrink with the record count.
  EXPECT_LT(fs::file_size(data("small001.SEC")), fs::file_size(data("large001.SEC")) / 50);
  for (auto [file, n] : {std::pair{"small001.SEC", 3}, std::pair{"large001.SEC", 2000}}) {
    Security back(data(file).c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
    ASSERT_EQ(back.isLoaded, 1) << file;
    EXPECT_EQ(back.recordCount, n) << file;
    EXPECT_FLOAT_EQ(back.closeAt(n - 1), 100.0f + float(n - 1)) << file;
  }
}

TEST_F(Open, ASaveWithAListAddsOrRefreshesTheEntryOnce) {
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 4, "IBM", &list), 0);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.itemAt(0)->recordCount, 4);
  EXPECT_EQ(list.itemAt(0)->fileNameText(), "ibm0001.SEC");
  EXPECT_EQ(packed(list.itemAt(0)->securityId), securityIdFromFileName("ibm0001.SEC", FORMAT_OWN));
  // The second save finds the entry made by the first and refreshes it, so the count stays 1. The
  // journal still gains a line, again with "A".
  ASSERT_EQ(saveDaily("ibm0001.SEC", 6, "IBM", &list), 0);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.itemAt(0)->recordCount, 6);
  EXPECT_EQ(packed(list.itemAt(0)->lastClose), 105.0f);
  // Two changes, two journal lines.
  EXPECT_EQ(fileBytes(data("SECMOD.txn")), "A ibm0001.SEC\r\nA ibm0001.SEC\r\n");
}

// ---- the security-change journal --------------------------------------------------------

RTSecChange split(const char* symbol, DateValue time, int32_t a, int32_t b) {
  RTSecChange c{};
  // The struct was zeroed and the last byte is left out of the copy, so the symbol stays
  // terminated even if it is cut short.
  std::strncpy(c.symbol, symbol, sizeof c.symbol - 1);
  c.time = time;
  c.kind = 'S';
  // The two counts lie back to back in the raw data. Prices are multiplied by b/a and volumes
  // divided by it: 2 and 1 halve the price, 1 and 3 triple it.
  std::memcpy(c.data, &a, 4);
  std::memcpy(c.data + 4, &b, 4);
  return c;
}

TEST_F(Open, TwoSplitsAfterTheLastChangeAdjustTheirSpansAndTheSecurityIsSavedOnce) {
  zevrtSetAppName((programDir + "/ZEV32.EXE").c_str());
  // The directory's list stays registered, so its journal shows the saves.
  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 10, "IBM", &list), 0);  // Jan 2 .. Jan 15
  // Writing the index removes the journal, so lines found in it later come from saves made while
  // opening.
  ASSERT_EQ(list.writeIndex(0), 1);
  ASSERT_FALSE(fs::exists(data("SECMOD.txn")));
  // 2:1 on Jan 8 (before record 4), 2:1 again after the last record; a
  // change of another kind; and an old split that was applied before.
  RTSecChange changes[] = {split("IBM", jan(8), 2, 1), split("IBM", jan(20), 2, 1), split("IBMX", jan(9), 2, 1)};
  RTSecChange other = split("IBM", jan(22), 1, 1);
  // This kind changes no prices, but its time still moves lastChangeTime on to the 22nd.
  other.kind = 'N';
  ASSERT_TRUE(SetRTSecChangeInfo(100, 3, changes));
  ASSERT_TRUE(SetRTSecChangeInfo(101, 1, &other));

  Security s(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  ASSERT_EQ(s.recordCount, 10);
  for (int k = 0; k < 10; ++k) {
    // Records 0 to 3 lie before both splits and get 0.5 * 0.5 = 0.25; the rest lie before the
    // second one alone. Record 0 goes from a close of 100 to 25 and from a volume of 1000 to 4000.
    const float factor = k < 4 ? 0.25f : 0.5f;
    EXPECT_FLOAT_EQ(s.closeAt(k), (100.0f + float(k)) * factor) << k;
    EXPECT_EQ(s.volumeAt(k), int32_t(float(1000 + k) / factor)) << k;
  }
  EXPECT_EQ(s.lastChangeTime, jan(22));

  // The file holds the adjusted records once, and opening again changes nothing.
  EXPECT_EQ(fileBytes(data("SECMOD.txn")), "A ibm0001.SEC\r\n");
  Security again(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  // The time saved in the file keeps the same changes from being applied twice; without it each
  // open would split the prices again.
  EXPECT_EQ(again.lastChangeTime, jan(22));
  for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(again.closeAt(k), s.closeAt(k)) << k;
  EXPECT_EQ(fileBytes(data("SECMOD.txn")), "A ibm0001.SEC\r\n");

  // Without saving: the changes apply in memory only.
  fs::remove(data("SECMOD.txn"));
  // The 25th is later than the saved change time of the 22nd, so this split is still due.
  RTSecChange later = split("IBM", jan(25), 1, 3);
  ASSERT_TRUE(SetRTSecChangeInfo(102, 1, &later));
  Security quiet(data("ibm0001.SEC").c_str(), nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT | LOAD_NO_CHANGE_SAVE);
  EXPECT_FLOAT_EQ(quiet.closeAt(9), s.closeAt(9) * 3.0f);
  EXPECT_FALSE(fs::exists(data("SECMOD.txn")));
  zevrtSetAppName(nullptr);
}

}  // namespace
