// The TeleChart 2000 reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "filters/tc_filter.h"
#include "vendor_files.h"

namespace {

// A data file: the name at 0, the field-count digit at 26, then records of
// date, high, low, close, volume, open and (seven fields on) open interest.
std::string ndx(const std::string& name, char digit, const std::vector<std::vector<double>>& records) {
  // The header takes 48 bytes, blank except for the name and the digit; the records follow
  // directly.
  std::string d(48, ' ');
  d.replace(0, 22, fx::fixed(name, 22));
  d[26] = digit;
  // Digits 7 to 9 set the number of fields, and any other character means six, so '5' still gives
  // records of 24 bytes.
  const size_t fields = digit >= '7' && digit <= '9' ? static_cast<size_t>(digit - '0') : 6;
  for (const auto& r : records) {
    std::string rec;
    for (double v : r) rec += fx::mbf(v);
    // Cuts as well as pads: a row of seven values written with six fields loses its open interest,
    // and a short row is filled with zero bytes.
    rec.resize(fields * 4, '\0');
    d += rec;
  }
  return d;
}

// A data folder: "BASENAME", a "*.hdr" file beside it, and data files.
void dataFolder(const zevtest::TempDir& tmp, const std::string& at, const std::string& basename) {
  tmp.write(at + "/BASENAME", basename);
  tmp.write(at + "/TC2000.HDR", "");
}

// The second day has volume 0, and the third has volume 32767 and open interest 0; the import must
// turn each of these into a missing value.
const std::vector<std::vector<double>> kWeek = {
    {1261214, 11, 9, 10, 100, 9.5, 5}, {1261215, 12, 10, 11, 0, 10, 6}, {1261216, 13, 11, 12, 32767, 11, 0},
    {1261217, 14, 12, 13, 400, 12, 8}, {1261218, 15, 13, 14, 500, 13, 9}};

class TcTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ::setenv("ZEV_DRIVE_C", tmp.file("c").c_str(), 1);
    ::setenv("ZEV_DRIVE_D", tmp.file("d").c_str(), 1);
  }
  // Environment variables belong to the whole process, so they are removed here lest they steer
  // the drive paths of later tests.
  void TearDown() override {
    ::unsetenv("ZEV_DRIVE_C");
    ::unsetenv("ZEV_DRIVE_D");
    FilterTest::TearDown();
  }
  TCtoZevFilter filter;
};

TEST_F(TcTest, FindsTheDataFolderThroughTelefile) {
  // Nine line ends put whatever follows on the tenth line, the one the reader takes the data path
  // from.
  const std::string nine = "line\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  dataFolder(tmp, "d/TC2000/DATA", "1\r\nIBM\r\n");
  tmp.write("d/TC2000/DATA/I/IBM.NDX", ndx("INTL BUSINESS MACH", '6', kWeek));
  // The second quoted path stands on line eleven and must not be taken.
  tmp.write("c/given/TELEFILE", nine + "\"D:\\TC2000\\DATA\"\r\n\"C:\\IGNORED\"\r\n");
  VPathString given("C:\\given");
  VPathString found;
  ASSERT_EQ(filter.TC2000DataPath(&found, &given), 1);
  EXPECT_EQ(found.str(), "d:\\tc2000\\data") << "a path with a drive is taken whole, lower-cased";
  ASSERT_EQ(filter.readIdx(&given), 1);
  EXPECT_STREQ(filter.getSecSymbol(0), "IBM");
  EXPECT_STREQ(filter.getSecName(0), "INTL BUSINESS MACH");
  EXPECT_STREQ(filter.filename(0), "d:\\tc2000\\data\\I\\IBM.NDX");

  // Without a drive the path goes on the given folder's drive.
  dataFolder(tmp, "c/TC2000/DATA", "2\r\nIBM\r\nMSFT\r\n");
  // The missing drive letter comes from C:\given. This time the path keeps its case.
  tmp.write("c/given/TELEFILE", nine + "\"\\TC2000\\DATA\"\r\n");
  ASSERT_EQ(filter.TC2000DataPath(&found, &given), 1);
  EXPECT_EQ(found.str(), "C:\\TC2000\\DATA");
  EXPECT_EQ(filter.readIdx(&given), 2);

  // Without TELEFILE (or such a line) the given folder is the data folder.
  dataFolder(tmp, "c/plain", "1\r\nXYZ\r\n");
  VPathString plain("C:\\plain");
  ASSERT_EQ(filter.TC2000DataPath(&found, &plain), 1);
  EXPECT_EQ(found.str(), "C:\\plain");
  tmp.write("c/plain/TELEFILE", "\"D:\\TC2000\\DATA\"\r\n");
  ASSERT_EQ(filter.TC2000DataPath(&found, &plain), 1);
  EXPECT_EQ(found.str(), "C:\\plain") << "a path on another line does not count";
}

TEST_F(TcTest, SymbolListAndDataPaths) {
  dataFolder(tmp, "c/data", "4\r\nIBM\r\n\r\nMSFT  \r\nTHIRTY-THREE-CHARACTERS-OR-MORE-XYZ\r\n");
  tmp.write("c/data/I/IBM.NDX", ndx("", '6', kWeek));
  VPathString data("c:\\data");
  // The list promises four symbols, but its second line is empty, so three remain and MSFT moves
  // up to index 1.
  ASSERT_EQ(filter.readIdx(&data), 3) << "an empty line is no symbol";
  EXPECT_STREQ(filter.getSecSymbol(0), "IBM");
  EXPECT_STREQ(filter.getSecSymbol(1), "MSFT") << "each symbol at the index of its count";
  // A symbol is cut at 32 characters.
  EXPECT_STREQ(filter.getSecSymbol(2), "THIRTY-THREE-CHARACTERS-OR-MORE-");
  EXPECT_EQ(filter.getSecSymbol(3), nullptr);
  EXPECT_STREQ(filter.filename(0), "c:\\data\\I\\IBM.NDX");
  EXPECT_STREQ(filter.getSecName(0), "IBM") << "an empty header name gives the symbol";
  EXPECT_EQ(filter.filename(1), nullptr) << "no data file";
  EXPECT_EQ(filter.getSecName(1), nullptr);

  VPathString out;
  ASSERT_EQ(filter.TCFileName(&out, &data, "IBM"), 1);
  EXPECT_EQ(out.str(), "c:\\data\\I\\IBM.NDX");
  EXPECT_EQ(filter.TCFileName(&out, &data, nullptr), 0);

  // No "*.hdr" beside the list: not a data folder.
  tmp.write("c/nohdr/BASENAME", "1\r\nIBM\r\n");
  VPathString nohdr("C:\\nohdr");
  EXPECT_EQ(filter.readIdx(&nohdr), -1);
  EXPECT_EQ(filter.numOfSecurities(), 0);
}

// Odd symbols stay in the list, so the indexes of the others hold, but they get no file name and
// cannot be imported.
TEST_F(TcTest, HostileSymbolListsStayBounded) {
  // A count far beyond the lines; symbols that would name files elsewhere.
  dataFolder(tmp, "c/data", "2000000000\r\n../../etc/x\r\nC:X\r\nOK\r\n");
  // A readable file outside the data folder: if the path in the symbol were followed, its name
  // would show up in getSecName.
  tmp.write("c/etc/x.NDX", ndx("ESCAPED", '6', kWeek));
  VPathString data("C:\\data\\");
  // The count of two thousand million does not drive the result; reading ends with the three lines
  // that are there.
  ASSERT_EQ(filter.readIdx(&data), 3);
  EXPECT_EQ(filter.filename(0), nullptr);
  EXPECT_EQ(filter.filename(1), nullptr);
  EXPECT_EQ(filter.getSecName(0), nullptr);
  FakeSecurity s;
  EXPECT_EQ(filter.importTo(s.handle(), 0, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(s.records.empty());
  EXPECT_EQ(filter.buildCount(), 1);
}

// The record size is the number of fields times four bytes: 24 for six fields, 28 for seven.
TEST_F(TcTest, RecordSizesAndImports) {
  dataFolder(tmp, "c/data", "3\r\nAA\r\nBB\r\nCC\r\n");
  tmp.write("c/data/A/AA.NDX", ndx("SIX FIELDS", '6', kWeek));
  tmp.write("c/data/B/BB.NDX", ndx("SEVEN FIELDS", '7', kWeek));
  // Just the first and last day are written, so the end date below has to come from the second
  // record of a shorter file.
  tmp.write("c/data/C/CC.NDX", ndx("FIVE IS SIX", '5', {kWeek[0], kWeek[4]}));
  VPathString data("C:\\data");
  ASSERT_EQ(filter.readIdx(&data), 3);
  EXPECT_EQ(filter.recSize(0), 24);
  EXPECT_EQ(filter.recSize(1), 28);
  EXPECT_EQ(filter.recSize(2), 24);
  EXPECT_EQ(filter.numberRecs(1), 5);
  EXPECT_EQ(filter.beginDate(1)->value, fx::day(2026, 12, 14));
  EXPECT_EQ(filter.endDate(1)->value, fx::day(2026, 12, 18));
  EXPECT_EQ(filter.endDate(2)->value, fx::day(2026, 12, 18));
  EXPECT_EQ(filter.endDate(0)->value, fx::day(2026, 12, 18));
  EXPECT_EQ(filter.period(0), 'D');

  FakeSecurity six, seven;
  ASSERT_EQ(filter.importTo(six.handle(), 0, nullptr, nullptr, 0), 1);
  ASSERT_EQ(six.records.size(), 5u);
  // 0x44 is the letter 'D' that period(0) returns.
  EXPECT_EQ(six.period, 0x44);
  EXPECT_EQ(six.name, "SIX FIELDS");
  const PriceRecord& r = six.records[0];
  EXPECT_EQ(r.high, 11.0f);
  EXPECT_EQ(r.low, 9.0f);
  EXPECT_EQ(r.close, 10.0f);
  EXPECT_EQ(r.volume, 100);
  EXPECT_EQ(r.open, 9.5f);
  EXPECT_EQ(r.openInterest, MISSING_VALUE) << "six fields hold no open interest";
  EXPECT_EQ(six.records[1].volume, MISSING_VALUE) << "0.0 is no volume";
  EXPECT_EQ(six.records[2].volume, MISSING_VALUE) << "32767.0 is no volume";
  EXPECT_EQ(six.openInterestFlag, 0);

  ASSERT_EQ(filter.importTo(seven.handle(), 1, nullptr, nullptr, 0), 1);
  EXPECT_EQ(seven.records[0].openInterest, 5);
  // The third day stores open interest 0, which is read as missing.
  EXPECT_EQ(seven.records[2].openInterest, MISSING_VALUE);
  EXPECT_EQ(seven.openInterestFlag, 1);
}

TEST_F(TcTest, FindsTheIndexOfADataFileFromItsFolder) {
  dataFolder(tmp, "c/data", "2\r\nAA\r\nBB\r\n");
  tmp.write("c/data/B/BB.NDX", ndx("BB", '6', kWeek));
  // No readIdx comes first: the call finds the data folder above B and loads its list itself, as
  // the count of 2 below shows. The file is asked for in lower case, so letter case does not
  // matter in the match.
  EXPECT_EQ(filter.indexOfDatFile((tmp.file("c/data/B") + "/bb.ndx").c_str()), 1);
  EXPECT_EQ(filter.numOfSecurities(), 2);
  EXPECT_EQ(filter.indexOfDatFile(tmp.file("c/data/B/missing.NDX").c_str()), -1);
  EXPECT_EQ(filter.indexOfDatFile(nullptr), -1);
}

}  // namespace
