// The CompuTrac/MetaStock writer: new entries, saving a security through
// "~tmpdata.dat", removing entries.
#include <gtest/gtest.h>

#include <filesystem>

#include "filters/ct_filter.h"
#include "filters/mbf.h"
#include "vendor_files.h"

namespace {

namespace fs = std::filesystem;

// Each test prepares a folder "ct", lets the filter change it and compares the resulting files
// byte by byte, in several cases also reading them back through the same filter. addCtSecurity()
// takes the folder and creates an entry with a template and an empty data file; updateCtFile() and
// deleteCtFile() take the path of an existing Fn.DAT and find the entry through it. Records
// therefore reach the disk in the second step, not when a security is added.
class CtWriterTest : public FilterTest {
 protected:
  VPathString folderPath() const { return VPathString(dir("ct")); }
  VPathString dataPath(int n) const { return VPathString(dir("ct") + "/F" + std::to_string(n) + ".DAT"); }
  bool exists(const std::string& name) const { return fs::exists(dir("ct") + "/" + name); }

  // A security of three weekdays 2026-12-14 to 2026-12-16.
  FakeSecurity sample() {
    // The name has 20 characters and its first 16 end exactly after "CORPORATION", which shows the
    // cut. The middle record lacks open, low, volume and open interest, to show how gaps are
    // written.
    FakeSecurity s;
    s.name = "ACME CORPORATION LTD";
    s.symbol = "ACM";
    s.period = 'D';
    s.add(fx::day(2026, 12, 14), 10.5f, 11, 10, 10.75f, 1000, 50);
    s.add(fx::day(2026, 12, 15), MISSING_VALUE_FLOAT, 12, MISSING_VALUE_FLOAT, 11.5f, MISSING_VALUE, MISSING_VALUE);
    s.add(fx::day(2026, 12, 16), 11.5f, 12.5f, 11, 12, 900, 60);
    return s;
  }
  // The head is as long as an entry, 53 bytes, so entry 0 starts at byte 53 and entry 1 at 106.
  std::string entryBytes(int index) const { return tmp.read("ct/master").substr(53 * (index + 1), 53); }

  CtToZevFilter filter;
};

TEST_F(CtWriterTest, AddsToAnEmptyFolder) {
  fs::create_directories(dir("ct"));
  FakeSecurity s = sample();
  // This flag decides the layout: with it the new security gets seven fields, without it five,
  // although the records of sample() hold opens and open interest in both cases.
  s.hasOpen = 1;
  VPathString folder = folderPath(), made;
  ASSERT_EQ(filter.addCtSecurity(s.handle(), &folder, &made), CT_ADDED);
  EXPECT_EQ(made.name(), "F1.DAT");

  const std::string master = tmp.read("ct/master");
  // One head and one entry, 53 bytes each.
  ASSERT_EQ(master.size(), 2u * 53);
  EXPECT_EQ(master.substr(0, 3), fx::u16(1) + fx::u8(2)) << "count 1, next free number 2";
  EXPECT_EQ(master.substr(3, 50), fx::zeros(50));
  const std::string e = master.substr(53);
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e.substr(1, 2), fx::zeros(2));
  EXPECT_EQ(e[3], 28) << "record length";
  EXPECT_EQ(e[4], 7) << "seven fields: the security has opens";
  EXPECT_EQ(e.substr(7, 16), "ACME CORPORATION") << "16 characters, no terminator";
  EXPECT_EQ(e[24], 1);
  EXPECT_EQ(e.substr(25, 4), fx::mbf(1261214)) << "first date, seven-digit form";
  EXPECT_EQ(e.substr(29, 4), fx::mbf(1261214)) << "one unit before the first date: the same day";
  EXPECT_EQ(e[33], 'D');
  EXPECT_EQ(e.substr(36, 16), fx::fixed("ACM", 16));

  EXPECT_EQ(tmp.read("ct/F1.DOP"), "\"DATE\",0,0\r\n\"OPEN\",3,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n"
                                   "\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n\"OI\",0,0\r\n");
  // Just the head, one record of 7 * 4 = 28 bytes filled with zeros. The three records of the
  // security are not written here.
  EXPECT_EQ(tmp.read("ct/F1.DAT"), fx::zeros(28));

  // The reader takes the new entry as it is.
  VPathString again = folderPath();
  // readIdx() lists the security even though its data file holds no record yet. The count word
  // includes the head, so the 0 in it comes out as 0 - 1 = -1.
  ASSERT_EQ(filter.readIdx(&again), 1);
  EXPECT_STREQ(filter.getSecName(0), "ACME CORPORATION");
  EXPECT_EQ(filter.numberRecs(0), -1) << "a count word of 0";
}

TEST_F(CtWriterTest, TakesTheFirstFreeNumber) {
  // The new entry takes the lowest unused number, and the head then names the lowest one still
  // unused. With 1, 3 and 7 taken, the new file is 2 and the next free number 4.
  const struct {
    std::vector<uint8_t> used;
    uint8_t number, nextFree;
  } cases[] = {
      {{1, 2, 3}, 4, 5},
      {{1, 3, 7}, 2, 4},
      {{2}, 1, 3},
  };
  for (const auto& c : cases) {
    // Files left by the case before would otherwise satisfy the checks for the new template.
    fs::remove_all(dir("ct"));
    std::vector<fx::CtEntry> entries;
    for (uint8_t n : c.used) {
      fx::CtEntry e;
      e.number = n;
      e.fields = 5;
      e.recordLength = 20;
      e.name = "S" + std::to_string(n);
      e.symbol = e.name;
      entries.push_back(e);
    }
    // The 99 stands in the head as the next free number and must not be used: the number comes
    // from the entries themselves.
    tmp.write("ct/master", fx::ctMaster(entries, 99));
    FakeSecurity s = sample();
    VPathString folder = folderPath();
    ASSERT_EQ(filter.addCtSecurity(s.handle(), &folder, nullptr), CT_ADDED);
    const std::string master = tmp.read("ct/master");
    // The head, the old entries and the new one.
    ASSERT_EQ(master.size(), 53 * (entries.size() + 2));
    EXPECT_EQ(static_cast<uint8_t>(master[0]), entries.size() + 1);
    EXPECT_EQ(static_cast<uint8_t>(master[2]), c.nextFree);
    // The comparison starts behind the head, because count and next free number do change.
    EXPECT_EQ(master.substr(53, 53 * entries.size()), fx::ctMaster(entries, 0).substr(53)) << "entries kept";
    const std::string added = master.substr(53 * (entries.size() + 1));
    EXPECT_EQ(static_cast<uint8_t>(added[0]), c.number);
    EXPECT_EQ(added[4], 5) << "five fields without opens or open interest";
    EXPECT_EQ(added[3], 20);
    EXPECT_TRUE(exists("F" + std::to_string(c.number) + ".DOP"));
    EXPECT_EQ(tmp.read("ct/F" + std::to_string(c.number) + ".DOP"),
              "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n");
  }
}

TEST_F(CtWriterTest, RefusesFullAndUnreadableFolders) {
  // A master with no security in it.
  tmp.write("ct/master", fx::ctMaster({}, 1));
  FakeSecurity s = sample();
  VPathString folder = folderPath();
  // A master without entries is refused, whereas a folder with no master at all gets a new one, as
  // in the first test.
  EXPECT_EQ(filter.addCtSecurity(s.handle(), &folder, nullptr), CT_NO_INDEX);

  // 255 entries.
  std::vector<fx::CtEntry> full;
  // The counter is an int because a uint8_t could never exceed 255 and the loop would not end. The
  // number is a single byte in the file, so these entries use up 1 to 255.
  for (int n = 1; n <= 255; ++n) {
    fx::CtEntry e;
    e.number = static_cast<uint8_t>(n);
    full.push_back(e);
  }
  tmp.write("ct/master", fx::ctMaster(full, 255));
  EXPECT_EQ(filter.addCtSecurity(s.handle(), &folder, nullptr), CT_NO_FILE_NUMBER);

  // A daily code other than 'D' is written as 'D', so that it reads back.
  fs::remove_all(dir("ct"));
  fs::create_directories(dir("ct"));
  s.period = 0xC6;
  ASSERT_EQ(filter.addCtSecurity(s.handle(), &folder, nullptr), CT_ADDED);
  EXPECT_EQ(entryBytes(0)[33], 'D');

  // A folder that cannot be written leaves no master behind.
  FakeSecurity t = sample();
  VPathString missing(dir("nowhere"));
  EXPECT_EQ(filter.addCtSecurity(t.handle(), &missing, nullptr), CT_WRITE_FAILED);
  EXPECT_FALSE(fs::exists(dir("nowhere") + "/master"));
}

// A folder with one security of five fields (no opens) and one record.
void writeFiveFieldFolder(const zevtest::TempDir& tmp, const char* extra = nullptr) {
  // The security under test is F3 but comes second in the index, behind F4. A save that confused
  // position and file number, or rewrote its neighbour, would show. With an extra field the entry
  // and its record length grow to 6 and 24, so that index and template still agree.
  fx::CtEntry e;
  e.number = 3;
  e.fields = extra ? 6 : 5;
  e.recordLength = static_cast<uint8_t>(e.fields * 4);
  e.name = "OLD NAME";
  e.symbol = "OLD";
  e.first = 1261201;
  e.last = 1261201;
  fx::CtEntry other = e;
  other.number = 4;
  other.name = "OTHER";
  tmp.write("ct/master", fx::ctMaster({other, e}, 5));
  if (extra)
    tmp.write("ct/F3.DOP", fx::ctTemplate({"DATE", "HIGH", "LOW", "CLOSE", "VOL", extra}));
  else
    tmp.write("ct/F3.DOP", fx::ctTemplate({"DATE", "HIGH", "LOW", "CLOSE", "VOL"}));
  tmp.write("ct/F3.DAT", fx::ctData(e.recordLength, {{1261201, 2, 1, 1.5, 10, 0}}));
}

TEST_F(CtWriterTest, SavesThroughTheTemporaryFile) {
  writeFiveFieldFolder(tmp);
  const std::string otherBefore = entryBytes(0);
  FakeSecurity s = sample();
  // An empty record shown for a day without data is not written.
  PriceRecord gap;
  gap.date = fx::day(2026, 12, 15) + 1;
  s.records.insert(s.records.begin() + 2, gap);
  // The save has to hide the empty record while it writes, then put the setting back, or the
  // caller's view of the security would change.
  s.emptyCount = 1;
  s.showEmpty = 1;
  VPathString path = dataPath(3);
  ASSERT_EQ(filter.updateCtFile(s.handle(), &path), 1);
  EXPECT_EQ(s.showEmpty, 1) << "shown again afterwards";
  // Neither the temporary data file nor the temporary index may remain after a successful save.
  EXPECT_FALSE(exists("~tmpdata.dat"));
  EXPECT_FALSE(exists("~mstr.tmp"));

  // Five fields per record: the opens are dropped; a missing price, volume
  // or open interest is 0.0.
  const std::string expected = fx::ctData(20, {{1261214, 11, 10, 10.75, 1000},
                                               {1261215, 12, 0, 11.5, 0},
                                               {1261216, 12.5, 11, 12, 900}});
  EXPECT_EQ(tmp.read("ct/F3.DAT"), expected);

  const std::string e = entryBytes(1);
  // The entry's dates are taken from the first and last record saved and replace the old 1261201
  // in both places.
  EXPECT_EQ(e.substr(25, 4), fx::mbf(1261214));
  EXPECT_EQ(e.substr(29, 4), fx::mbf(1261216));
  EXPECT_EQ(e.substr(7, 16), "ACME CORPORATION");
  EXPECT_EQ(e.substr(36, 16), fx::fixed("ACM", 16));
  EXPECT_EQ(entryBytes(0), otherBefore) << "other entries untouched";

  // What was written reads back as it was saved.
  VPathString folder = folderPath();
  ASSERT_EQ(filter.readIdx(&folder), 2);
  FakeSecurity back;
  ASSERT_EQ(filter.importTo(back.handle(), 1, nullptr, nullptr, 0), 1);
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records[1].date, fx::day(2026, 12, 15));
  EXPECT_EQ(back.records[1].open, MISSING_VALUE_FLOAT);
  EXPECT_EQ(back.records[1].low, MISSING_VALUE_FLOAT) << "0.0 reads back as no price";
  // A missing volume does not survive the round trip: it is written as 0.0, and a volume of 0 is
  // read as a real 0, while a price of 0.0 reads as missing.
  EXPECT_EQ(back.records[1].volume, 0);
  EXPECT_EQ(back.records[2].close, 12.0f);
}

TEST_F(CtWriterTest, WritesDatesOfTheTwoThousandsInTheSevenDigitForm) {
  writeFiveFieldFolder(tmp);
  FakeSecurity s;
  s.name = "Y2K";
  s.symbol = "Y2K";
  s.add(fx::day(1999, 12, 31), 1, 2, 1, 1.5f, 10);
  s.add(fx::day(2000, 1, 3), 1, 2, 1, 1.5f, 10);
  s.add(fx::day(2009, 12, 31), 1, 2, 1, 1.5f, 10);
  VPathString path = dataPath(3);
  ASSERT_EQ(filter.updateCtFile(s.handle(), &path), 1);
  const std::string dat = tmp.read("ct/F3.DAT");
  // With five fields the head takes bytes 0 to 19, so the dates lie at 20, 40 and 60. One formula
  // gives both forms: (1999 - 1900) * 10000 + 1231 = 991231 and (2009 - 1900) * 10000 + 1231 =
  // 1091231.
  EXPECT_EQ(dat.substr(20, 4), fx::mbf(991231));
  EXPECT_EQ(dat.substr(40, 4), fx::mbf(1000103));
  EXPECT_EQ(dat.substr(60, 4), fx::mbf(1091231));
  VPathString folder = folderPath();
  ASSERT_EQ(filter.readIdx(&folder), 2);
  FakeSecurity back;
  ASSERT_EQ(filter.importTo(back.handle(), 1, nullptr, nullptr, 0), 1);
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records[1].date, fx::day(2000, 1, 3));
  EXPECT_EQ(back.records[2].date, fx::day(2009, 12, 31));
}

TEST_F(CtWriterTest, RefusedSavesReportFailureAndLeaveTheFiles) {
  // The prepare function runs after sample() and may change the folder, the security or both. The
  // message flag tells whether the refusal is expected to show a box.
  struct Case {
    const char* what;
    std::function<void(FakeSecurity&)> prepare;
    bool message;
  };
  const Case cases[] = {
      {"a field this code cannot hold", [&](FakeSecurity&) { writeFiveFieldFolder(tmp, "RANGE"); }, true},
      {"no temporary file", [&](FakeSecurity&) {
         writeFiveFieldFolder(tmp);
         // A directory with the name of the temporary file keeps that file from being created.
         fs::create_directories(dir("ct") + "/~tmpdata.dat");
       }, false},
      {"a price the format cannot hold", [&](FakeSecurity& s) {
         writeFiveFieldFolder(tmp);
         // A float reaches about 3.4e38, so the value is valid in memory and fails when it is
         // converted for the file.
         s.records[1].high = 3.0e38f;
       }, false},
      {"more records than the count word holds", [&](FakeSecurity& s) {
         writeFiveFieldFolder(tmp);
         PriceRecord r = s.records.back();
         // 3 + 65535 = 65538 records, more than a 16-bit count can express.
         for (int k = 0; k < 65535; ++k) s.records.push_back(r);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir("ct"));
    boxes.clear();
    FakeSecurity s = sample();
    c.prepare(s);
    // Both files are read after prepare() has written them and before the save, so the comparison
    // covers just what the save did.
    const std::string dat = tmp.read("ct/F3.DAT");
    const std::string master = tmp.read("ct/master");
    VPathString path = dataPath(3);
    EXPECT_EQ(filter.updateCtFile(s.handle(), &path), 0);
    EXPECT_EQ(tmp.read("ct/F3.DAT"), dat);
    EXPECT_EQ(tmp.read("ct/master"), master);
    // The setting has to be put back on the failing paths as well, not just after a successful
    // save.
    EXPECT_EQ(s.showEmpty, 0) << "setting restored";
    EXPECT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message && !boxes.empty()) {
      EXPECT_NE(boxes[0].text.find("Unable to save security ACME"), std::string::npos);
    }
  }
}

TEST_F(CtWriterTest, DeletesEntriesAndTheirFiles) {
  std::vector<fx::CtEntry> entries;
  for (uint8_t n : {1, 2, 3}) {
    fx::CtEntry e;
    e.number = n;
    e.name = "S" + std::to_string(n);
    entries.push_back(e);
    tmp.write("ct/F" + std::to_string(n) + ".DAT", fx::ctData(28, {}));
    tmp.write("ct/F" + std::to_string(n) + ".DOP", fx::ctTemplate({"DATE", "CLOSE"}));
  }
  tmp.write("ct/master", fx::ctMaster(entries, 4));
  VPathString second = dataPath(2);
  ASSERT_EQ(filter.deleteCtFile(&second), 1);
  // Deleting removes the entry from the middle, closes the gap and keeps the order of the others.
  // The head then counts two entries, and its next free number drops from 4 to 2.
  EXPECT_EQ(tmp.read("ct/master"), fx::ctMaster({entries[0], entries[2]}, 2)) << "next free: the freed number";
  EXPECT_FALSE(exists("F2.DAT"));
  EXPECT_FALSE(exists("F2.DOP"));
  EXPECT_TRUE(exists("F1.DAT"));

  VPathString unknown = dataPath(9);
  // A path whose number is in no entry gives 0.
  EXPECT_EQ(filter.deleteCtFile(&unknown), 0);

  // Removing 1 leaves one entry, so the second call deletes the last one. An index without entries
  // would be refused by addCtSecurity(); with the master gone, the folder can be used for a new
  // one.
  VPathString first = dataPath(1), third = dataPath(3);
  ASSERT_EQ(filter.deleteCtFile(&first), 1);
  ASSERT_EQ(filter.deleteCtFile(&third), 1);
  EXPECT_FALSE(exists("master")) << "the last entry takes the index with it";
  EXPECT_FALSE(exists("F3.DAT"));
  EXPECT_FALSE(exists("F3.DOP"));
}

}  // namespace
