// The AIQ Trading Expert reader.
#include <gtest/gtest.h>

#include "filters/aiq_filter.h"
#include "vendor_files.h"

namespace {

// One 128-byte ticker-list record: symbol at 0, name at 8, price format at
// 44, the first-day number as text at 56.
std::string ticker(const std::string& symbol, const std::string& name, char format, const std::string& firstDay) {
  // The record starts as zeros and each text overwrites as many bytes as it has, so the length
  // stays 128. A symbol of eight characters fills its field and leaves no zero before the name.
  std::string r(128, '\0');
  r.replace(0, symbol.size(), symbol);
  r.replace(8, name.size(), name);
  r[44] = format;
  r.replace(56, firstDay.size(), firstDay);
  return r;
}

// A data record: three-byte open, high, low, close and volume.
std::string bar(std::initializer_list<uint32_t> fields) {
  std::string r;
  // The low byte comes first: 100 becomes 64 00 00 in hex. Five fields take 15 bytes, and the
  // resize adds the sixteenth.
  for (uint32_t v : fields) r += fx::u8(v & 0xFF) + fx::u8(v >> 8 & 0xFF) + fx::u8(v >> 16 & 0xFF);
  r.resize(16, '\0');
  return r;
}
// A price in three bytes: whole part in the first two, the fraction's
// hundredths (or 32nds) in the third.
uint32_t price(uint32_t whole, uint32_t parts) { return whole | parts << 16; }

std::string dataFile(const std::vector<std::string>& records) {
  // The records begin after 1024 bytes, which are left zero here.
  std::string d = fx::zeros(1024);
  for (const std::string& r : records) d += r;
  return d;
}

class AiqTest : public FilterTest {
 protected:
  int32_t load(const std::string& sub = "aiq") {
    // Kept in a member so that a test can hand the same folder to other calls after loading.
    folder = dir(sub);
    return filter.readIdx(&folder);
  }
  AIQtoZevFilter filter;
  VPathString folder;
};

TEST_F(AiqTest, DecodesPricesAndVolumes) {
  // 0x002D is 45 and 0x19 is 25, so the same bytes give 45 + 25/100 = 45.25 or 45 + 25/32 =
  // 45.78125, depending on the divisor.
  const unsigned char p[3] = {0x2D, 0x00, 0x19};
  EXPECT_EQ(AIQtoZevFilter::calcPrice(p, 100.0f), 45.25f);
  EXPECT_EQ(AIQtoZevFilter::calcPrice(p, 32.0f), 45.78125f);
  // Low byte first, 10 27 is 0x2710, or 10000, and 0x32 is 50 hundredths.
  const unsigned char big[3] = {0x10, 0x27, 0x32};
  EXPECT_EQ(AIQtoZevFilter::calcPrice(big, 100.0f), 10000.5f);
  // A divisor of 0 and a null address both give 0 as the price.
  EXPECT_EQ(AIQtoZevFilter::calcPrice(p, 0.0f), 0.0f);
  EXPECT_EQ(AIQtoZevFilter::calcPrice(nullptr, 100.0f), 0.0f);
  const unsigned char v[3] = {0x01, 0x02, 0x03};
  EXPECT_EQ(AIQtoZevFilter::calcVolume(v), 1 + 2 * 256 + 3 * 65536);
  // The day from which the first-day numbers in the ticker list count weekdays, written as year,
  // month and day.
  EXPECT_EQ(AIQtoZevFilter::refDay(), 791231);
}

TEST_F(AiqTest, PrefersTheDatTickerList) {
  tmp.write("aiq/TICLIST.DAT", ticker("IBM", "INTL BUSINESS MACH", 'D', "0"));
  // This list has two entries and the other has one, so the count of 1 already tells which file
  // was read.
  tmp.write("aiq/TICLIST.IDX", ticker("XXX", "OTHER", 'D', "0") + ticker("YYY", "OTHER", 'D', "0"));
  ASSERT_EQ(load(), 1);
  EXPECT_STREQ(filter.getSecSymbol(0), "IBM");
  EXPECT_STREQ(filter.getSecName(0), "INTL BUSINESS MACH");
  EXPECT_EQ(filter.period(0), 'D');
  VPathString none(dir("empty"));
  EXPECT_EQ(filter.readIdx(&none), 0);
  EXPECT_EQ(AIQtoZevFilter::SecFilesinPath(&folder), 1);
}

TEST_F(AiqTest, TextsStayInsideTheirFields) {
  // A symbol without terminator runs into the name; a short last record is
  // no entry.
  std::string r = ticker("", "ACME", 'x', "5");
  r.replace(0, 8, "ABCDEFGH");
  // The 100 bytes at the end are short of a full 128-byte record, so two entries are counted, not
  // three.
  tmp.write("aiq/TICLIST.DAT", r + ticker(" ../x ", "  DOTS  ", 'D', "0") + std::string(100, 'Z'));
  ASSERT_EQ(load(), 2);
  EXPECT_STREQ(filter.getSecSymbol(0), "ABCDEFGH");
  EXPECT_STREQ(filter.getSecName(0), "ACME");
  EXPECT_STREQ(filter.getSecSymbol(1), "../x") << "trimmed";
  EXPECT_STREQ(filter.getSecName(1), "DOTS");
  // A symbol that would name a file elsewhere names none.
  tmp.write("x.DTA", dataFile({bar({1, 1, 1, 1, 1}), bar({1, 1, 1, 1, 1})}));
  // The file "../x" would lead to was written just above, so the null comes from refusing the
  // symbol and not from a missing file.
  EXPECT_EQ(filter.filename(1), nullptr);
  EXPECT_EQ(filter.numberRecs(1), 0);
  FakeSecurity s;
  EXPECT_EQ(filter.importTo(s.handle(), 1, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(s.records.empty());
}

TEST_F(AiqTest, CountsRecordsWithoutTrailingZeros) {
  // 10 records, the last three zero: 7 records; the last date six weekdays
  // after the first (Monday 1979-12-31 + 5 weekdays = Monday 1980-01-07).
  std::vector<std::string> recs;
  for (int k = 0; k < 7; ++k) recs.push_back(bar({price(10, 0), price(11, 0), price(9, 0), price(10, 50), 100}));
  for (int k = 0; k < 3; ++k) recs.push_back(fx::zeros(16));
  // The last argument is the first day in weekdays after 1979-12-31: 5 skips a weekend and gives
  // January 7, 3 gives January 3.
  tmp.write("aiq/TICLIST.DAT", ticker("ACM", "ACME", 'D', "5") + ticker("GONE", "NO DATA", 'D', "3"));
  tmp.write("aiq/ACM.DTA", dataFile(recs));
  ASSERT_EQ(load(), 2);
  EXPECT_EQ(filter.numberRecs(0), 7);
  ASSERT_NE(filter.beginDate(0), nullptr);
  EXPECT_EQ(filter.beginDate(0)->value, fx::day(1980, 1, 7));
  // Seven records span six steps: January 8, 9, 10 and 11, then 14 and 15 after the weekend.
  EXPECT_EQ(filter.endDate(0)->value, fx::day(1980, 1, 15)) << "six weekdays on";
  // Without a data file the last date is the first.
  EXPECT_EQ(filter.numberRecs(1), 0);
  EXPECT_EQ(filter.beginDate(1)->value, fx::day(1980, 1, 3));
  EXPECT_EQ(filter.endDate(1)->value, fx::day(1980, 1, 3));
  EXPECT_EQ(filter.filename(1), nullptr);

  FakeSecurity s;
  ASSERT_EQ(filter.importTo(s.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(s.records.size(), 7u);
  EXPECT_EQ(s.records.back().date, fx::day(1980, 1, 15));
  EXPECT_EQ(s.period, 'D');
  EXPECT_EQ(s.records[0].close, 10.5f);
  // The data record has no field for open interest, so the import marks it as missing.
  EXPECT_EQ(s.records[0].openInterest, MISSING_VALUE);
  EXPECT_EQ(s.openInterestFlag, 0);
  EXPECT_EQ(VPathString(s.fileName.c_str()).name(), "ACM.DTA");
}

// A record's place in the file decides its date, so a zero record is left out of the import but
// still uses up its weekday.
TEST_F(AiqTest, ZeroRecordsInTheMiddleKeepTheWeekdays) {
  // Monday 1979-12-31, Tuesday, (Wednesday, Thursday without trading), Friday.
  tmp.write("aiq/TICLIST.DAT", ticker("ACM", "ACME", 'd', "0") + ticker("TH", "THIRTY-SECONDS", 'T', "0"));
  const std::string open = bar({price(45, 25), price(46, 0), price(44, 50), price(45, 99), 0x7FFF});
  // The last bar is at index 4, four weekdays after Monday, which gives Friday, January 4. Its
  // open of 0 must come out as missing.
  tmp.write("aiq/ACM.DTA", dataFile({open, open, fx::zeros(16), fx::zeros(16), bar({0, price(2, 0), 1, 1, 5})}));
  tmp.write("aiq/TH.DTA", dataFile({open, open}));
  ASSERT_EQ(load(), 2);
  FakeSecurity s;
  ASSERT_EQ(filter.importTo(s.handle(), 0, nullptr, nullptr, 0), 1);
  ASSERT_EQ(s.records.size(), 3u);
  EXPECT_EQ(s.records[0].date, fx::day(1979, 12, 31));
  EXPECT_EQ(s.records[1].date, fx::day(1980, 1, 1));
  EXPECT_EQ(s.records[2].date, fx::day(1980, 1, 4));
  EXPECT_EQ(s.records[0].open, 45.25f) << "'d' is hundredths too";
  EXPECT_EQ(s.records[0].low, 44.5f);
  EXPECT_EQ(s.records[0].close, 45.99f);
  EXPECT_EQ(s.records[0].volume, MISSING_VALUE) << "32767 is no volume";
  EXPECT_EQ(s.records[2].open, MISSING_VALUE_FLOAT) << "0.0 is no price";
  EXPECT_EQ(s.records[2].volume, 5);

  FakeSecurity t;
  ASSERT_EQ(filter.importTo(t.handle(), 1, nullptr, nullptr, 0), 1);
  EXPECT_EQ(t.records[0].open, 45.78125f) << "32nds";

  // A window of two dates.
  FakeSecurity w;
  // The window covers January 1 to 3, but the records of the 2nd and 3rd are zero, so just the bar
  // of the 1st is left.
  Date from(fx::day(1980, 1, 1)), to(fx::day(1980, 1, 3));
  ASSERT_EQ(filter.importTo(w.handle(), 0, &from, &to, 0), 1);
  ASSERT_EQ(w.records.size(), 1u);
  EXPECT_EQ(w.records[0].date, fx::day(1980, 1, 1));
}

TEST_F(AiqTest, FindsTheIndexOfADataFile) {
  tmp.write("aiq/TICLIST.DAT", ticker("ACM", "ACME", 'D', "0") + ticker("IBM", "IBM", 'D', "0"));
  tmp.write("aiq/IBM.DTA", dataFile({bar({1, 1, 1, 1, 1})}));
  const std::string path = dir("aiq") + "/ibm.dta";
  // Nothing was loaded beforehand: the call reads the ticker list of the file's folder itself and
  // then finds IBM as the second entry, index 1.
  EXPECT_EQ(filter.indexOfDatFile((dir("aiq") + "/IBM.DTA").c_str()), 1);
  EXPECT_EQ(filter.numOfSecurities(), 2) << "the folder's index was loaded";
  EXPECT_EQ(filter.indexOfDatFile(path.c_str()), 1) << "the file found without regard to case";
  // ACM is in the ticker list at index 0, but without its data file the answer is -1.
  EXPECT_EQ(filter.indexOfDatFile((dir("aiq") + "/ACM.DTA").c_str()), -1) << "absent file";
  EXPECT_EQ(filter.indexOfDatFile(nullptr), -1);
}

}  // namespace
