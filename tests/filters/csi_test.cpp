// The CSI reader.
#include <gtest/gtest.h>

#include "filters/csi_filter.h"
#include "vendor_files.h"

namespace {

// One 64-byte "qmaster" record.
std::string qmaster(const std::string& name, char period, const std::string& scale, const std::string& symbol,
                    bool shortSymbol = false, char mark = '0') {
  // Positions count from 0. Each replacement must be exactly as wide as the range it replaces, or
  // the later columns shift and the record is no longer 64 bytes.
  std::string r(64, ' ');
  r.replace(4, 20, fx::fixed(name, 20));
  r[24] = period;
  r.replace(29, 2, fx::fixed(scale, 2));
  // A two-character symbol sits at column 36 with a 'C' at 38, and columns 45 to 50 stay blank.
  // The other form fills those six instead. The index test reads one of each: "GC" and "CN1234".
  if (shortSymbol) {
    r.replace(36, 2, fx::fixed(symbol, 2));
    r[38] = 'C';
  } else {
    r.replace(45, 6, fx::fixed(symbol, 6));
  }
  // The default '0' keeps the record in the list; the '1' given to "NOT A SECURITY" makes the
  // reader pass over it.
  r[51] = mark;
  return r;
}
// The end mark fills the first four columns, which qmaster() leaves blank, and is padded to the
// same 64 bytes.
std::string endOfList() { return "9999" + std::string(60, ' '); }

// A 32-byte price record: date, open, high, low, close (unsigned, before
// scaling), volume and open interest as 16 bits and a signed high byte.
std::string bar(double date, uint16_t o, uint16_t h, uint16_t l, uint16_t c, uint16_t volLow, int8_t volHigh,
                uint16_t oiLow = 0, int8_t oiHigh = 0, bool noPrices = false) {
  // Byte 4 follows the four-byte date; a 9 there marks a day without prices. The four prices then
  // take bytes 5 to 12.
  std::string r = fx::mbf(date) + fx::u8(noPrices ? 9 : 0) + fx::u16(o) + fx::u16(h) + fx::u16(l) + fx::u16(c);
  r += fx::zeros(4);  // 13..16
  // The casts keep the bit pattern of the high bytes, so -1 is stored as 0xFF and the reader has
  // to restore the sign.
  r += fx::u16(volLow) + fx::u8(static_cast<uint8_t>(volHigh)) + fx::u16(oiLow) + fx::u8(static_cast<uint8_t>(oiHigh));
  r.resize(32, '\0');
  return r;
}
// The count is two more than the number of records: 3 stands for one record, 7 for five. The dates
// lie at bytes 16 and 20, and the padding to 32 makes the header as long as one record.
std::string header(double count, double first, double last) {
  std::string h = fx::mbf(count) + fx::zeros(12) + fx::mbf(first) + fx::mbf(last);
  h.resize(32, '\0');
  return h;
}

// Tests write "qmaster" and the data files below "csi", then call load() before asking the filter
// anything. The path is a member because readIdx() takes a pointer to it.
class CsiTest : public FilterTest {
 protected:
  int32_t load() {
    folder = dir("csi");
    return filter.readIdx(&folder);
  }
  CSItoZevFilter filter;
  VPathString folder;
};

TEST(CsiScaleTest, ScaleCodes) {
  // A negative code splits off the last digits as a fraction: -1 takes one digit as eighths, while
  // -2, -3 and -4 take two as 16ths, 32nds and 64ths. So 12308 with -2 is 123 + 8/16 = 123.5. A
  // positive code counts decimal places: 12345 with 2 is 123.45.
  const struct {
    float raw;
    int code;
    float value;
  } cases[] = {
      {1234, -1, 123.5f},  {1230, -1, 123.0f}, {12316, -3, 123.5f}, {12308, -2, 123.5f}, {12332, -4, 123.5f},
      {12345, 2, 123.45f}, {77, 0, 77.0f},     {5, 1, 0.5f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CSItoZevFilter::scaleData(c.raw, c.code), c.value) << c.raw << " " << c.code;
}

TEST_F(CsiTest, ReadsTheIndexAndNumbersTheDataFiles) {
  // Five records and 20 stray bytes give two securities: one record is marked, one lies behind the
  // end mark, and the tail is shorter than a record.
  tmp.write("csi/qmaster", qmaster("  GOLD  ", 'D', "-1", "GC", true) + qmaster("NOT A SECURITY", 'D', "0", "XX", false, '1') +
                               qmaster("CORN", 'S', " 2", "CN1234") + endOfList() + qmaster("AFTER END", 'D', "0", "AE") +
                               std::string(20, 'x'));
  ASSERT_EQ(load(), 2);
  EXPECT_STREQ(filter.getSecName(0), "GOLD");
  EXPECT_STREQ(filter.getSecSymbol(0), "GC");
  EXPECT_STREQ(filter.getSecName(1), "CORN");
  EXPECT_STREQ(filter.getSecSymbol(1), "CN1234");
  EXPECT_EQ(filter.period(0), 'D');
  EXPECT_EQ(filter.period(1), 'Y') << "'S' reads as yearly";
  EXPECT_EQ(filter.period(5), 'U');
  EXPECT_EQ(filter.getScaleFactor(0), -1);
  EXPECT_EQ(filter.getScaleFactor(1), 2);
  // The passed-over record still counts: CORN is data file 3.
  tmp.write("csi/f003.DTA", header(3, 1261214, 1261215) + bar(1261214, 1, 1, 1, 1, 1, 0));
  // A count of 2 leaves nothing after the header, so the import further down returns 0.
  tmp.write("csi/f001.DTA", header(2, 0, 0));
  EXPECT_EQ(VPathString(filter.filename(1)).name(), "f003.DTA");
  // The file name matches whatever its case. The number of the passed-over record, 2, finds no
  // security.
  EXPECT_EQ(filter.indexOfDatFile((dir("csi") + "/F003.dta").c_str()), 1);
  EXPECT_EQ(filter.indexOfDatFile((dir("csi") + "/f002.DTA").c_str()), -1);
  ASSERT_EQ(load(), 2);
  EXPECT_EQ(filter.numberRecs(1), 1);
  EXPECT_EQ(filter.beginDate(1)->value, fx::day(2026, 12, 14));
  EXPECT_EQ(filter.endDate(1)->value, fx::day(2026, 12, 15));
  EXPECT_EQ(filter.numberRecs(0), 0) << "a count of 2 or less holds no record";
  FakeSecurity s;
  EXPECT_EQ(filter.importTo(s.handle(), 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(CSItoZevFilter::SecFilesinPath(&folder), 1);
}

TEST_F(CsiTest, ImportsScaledRecords) {
  tmp.write("csi/qmaster", qmaster("GOLD", 'D', "-1", "GC", true) + endOfList());
  // Monday to Friday 2026-12-14..18, the Wednesday marked as holding no prices.
  tmp.write("csi/f001.DTA", header(7, 1261214, 1261218) +
                                bar(1261214, 1234, 1240, 1230, 1236, 1, 2, 500, 0) +
                                bar(1261215, 1236, 1244, 1232, 1241, 0x7FFF, 0, 0, 0) +
                                bar(1261216, 0, 0, 0, 0, 0, 0, 0, 0, true) +
                                bar(1261217, 0, 1250, 1240, 1245, 10, 0, 0, 1) +
                                bar(1261218, 1245, 1250, 1240, 1248, 10, -1, 0, 0));
  ASSERT_EQ(load(), 1);
  FakeSecurity s;
  ASSERT_EQ(filter.importTo(s.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(s.period, 0x54) << "Monday, Tuesday, Thursday, Friday: no Wednesday was seen";
  ASSERT_EQ(s.records.size(), 4u);
  const PriceRecord& r = s.records[0];
  EXPECT_EQ(r.date, fx::day(2026, 12, 14));
  EXPECT_EQ(r.open, 123.5f) << "1234 with code -1: 123 and 4/8";
  EXPECT_EQ(r.high, 124.0f);
  EXPECT_EQ(r.low, 123.0f);
  EXPECT_EQ(r.close, 123.75f);
  // 2 * 65536 + 1 = 131073.
  EXPECT_EQ(r.volume, 131073) << "low 1 and high byte 2";
  EXPECT_EQ(r.openInterest, 500);
  EXPECT_EQ(s.records[1].volume, MISSING_VALUE) << "32767 is no volume";
  // An open interest of 0 is stored as missing, unlike the 500 of the first record.
  EXPECT_EQ(s.records[1].openInterest, MISSING_VALUE);
  EXPECT_EQ(s.records[2].date, fx::day(2026, 12, 17));
  EXPECT_EQ(s.records[2].open, MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.records[2].openInterest, 65536);
  EXPECT_EQ(s.records[3].volume, 10 - 65536) << "the high byte is signed";
  EXPECT_EQ(s.openInterestFlag, 1);
  EXPECT_EQ(s.start, fx::day(2026, 12, 14));
  EXPECT_EQ(VPathString(s.fileName.c_str()).name(), "f001.DTA");
}

TEST_F(CsiTest, PeriodsOfTheIndex) {
  tmp.write("csi/qmaster", qmaster("YEARLY", 'S', "0", "YR") + qmaster("DAILY ONE", 'D', "0", "D1") +
                               qmaster("ODD", 'Q', "0", "OD") + endOfList());
  // The count 4 means two records, a year apart. The yearly letter of the index is kept, so no
  // weekdays are worked out from the dates.
  tmp.write("csi/f001.DTA", header(4, 1000101, 1010101) + bar(1000101, 0, 5, 4, 5, 1, 0) + bar(1010101, 0, 6, 5, 6, 1, 0));
  tmp.write("csi/f002.DTA", header(3, 1261214, 1261214) + bar(1261214, 0, 5, 4, 5, 1, 0));
  tmp.write("csi/f003.DTA", header(3, 1261214, 1261214) + bar(1261214, 0, 5, 4, 5, 1, 0));
  ASSERT_EQ(load(), 3);
  FakeSecurity yearly, one, odd;
  ASSERT_EQ(filter.importTo(yearly.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(yearly.period, 'Y');
  EXPECT_EQ(yearly.records.size(), 2u);
  EXPECT_EQ(filter.importTo(one.handle(), 1, nullptr, nullptr, 0), 0) << "one daily record: period unknown";
  EXPECT_EQ(filter.importTo(odd.handle(), 2, nullptr, nullptr, 0), 0);
  EXPECT_EQ(odd.symbol, "OD") << "symbol and name are set first";
}

}  // namespace
