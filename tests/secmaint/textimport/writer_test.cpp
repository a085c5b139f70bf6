// The writer, and its text read back by the importer.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/datetext.h"
#include "calendar/datevalue.h"
#include "platform/vcl/vstream.h"
#include "tests/secdb/secdb_util.h"
#include "textimport_env.h"

using namespace importtest;
using namespace textimport;

namespace {

// Records the text form can carry: years before 1910 and after 2009, a 2005
// record without open, volume and open interest, whole-number prices, a
// price of 2^-7, the largest volume.
void fill(Security& s) {
  sectest::makeDaily(s);
  sectest::put(s, sectest::rec(dateValueAtNoon(3, 1, 1905), 1.75f, 2.0f, 1.0f, 1.5f, 100));
  sectest::put(s, sectest::rec(dateValueAtNoon(1, 4, 2005), 10.5f, 11.0f, 10.0f));
  sectest::put(s, sectest::rec(dateValueAtNoon(1, 5, 2005), 10.0f, 11.0f, 9.0f, 10.0f, 5, 7));
  sectest::put(s, sectest::rec(dateValueAtNoon(6, 1, 2015), 0.0078125f, 0.0078125f, 0.0078125f, 0.0078125f,
                               2147483647, 1));
}

}  // namespace

TEST_F(ImportTest, WrittenRecordsReadBackTheSame) {
  Security original;
  fill(original);
  VStream out;
  EXPECT_EQ(CsvToSecFilter().writeSecurity(&original, &out), 0);
  const std::string text(out.view());
  // One line per record with data (the empty records of the years between
  // are not written), the 2005 date as six digits.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "19050301,1.50000000,2.00000000,1.00000000,1.75000000,100,0\r\n");
  EXPECT_NE(text.find("\r\n050104,0.00000000,11.00000000,10.00000000,10.50000000,0,0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n20150601,0.00781250,"), std::string::npos);
  // The writer leaves the empty records shown as they were.
  EXPECT_EQ(original.showEmpty, 1);

  CsvToSecFilter reader(writeText("out.txt", text).c_str());
  Security back;
  ASSERT_EQ(reader.importFile(&back, 0), 1);
  original.showEmptyRecs(0);
  back.showEmptyRecs(0);
  ASSERT_EQ(back.recordCount, original.recordCount);
  sectest::expectSameRecords(back, original);
  EXPECT_EQ(back.openAt(1), MISSING_VALUE_FLOAT);
  EXPECT_EQ(back.volumeAt(1), MISSING_VALUE);
  EXPECT_EQ(back.openIntAt(0), MISSING_VALUE);
  EXPECT_EQ(back.openInterestFlag, 1);
}

TEST(Writer, ANullSecurityWritesNothing) {
  VStream out;
  EXPECT_EQ(CsvToSecFilter().writeSecurity(nullptr, &out), 0);
  EXPECT_TRUE(out.view().empty());
  Security empty;
  EXPECT_EQ(CsvToSecFilter().writeSecurity(&empty, &out), 0);
  EXPECT_TRUE(out.view().empty());
}

// The written bytes are those of the line pattern through printf, for
// values at the edges of what a field holds (dates are other tests').
TEST(Writer, LinesAreThoseOfThePatternThroughPrintf) {
  struct Row {
    DateValue date;
    float open, high, low, close;
    int32_t volume, openInterest;
  } rows[] = {
      {dateValueAtNoon(1, 4, 2005), MISSING_VALUE_FLOAT, 3.4028235e38f, 1e-9f, 123456.789f, MISSING_VALUE, MISSING_VALUE},
      {dateValueAtNoon(1, 5, 2005), 0.0078125f, 10.0f, 9.5f, 9.75f, 12345, 7},
      {dateValueAtNoon(1, 6, 2005), -2.5f, 0.1f, 99999.99f, 1.0f, INT32_MAX, -1},
  };
  Security s;
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  for (const Row& r : rows) {
    PriceRecord rec;
    rec.date = r.date;
    rec.open = r.open;
    rec.high = r.high;
    rec.low = r.low;
    rec.close = r.close;
    rec.volume = r.volume;
    rec.openInterest = r.openInterest;
    ASSERT_GE(s.putRec(s.recordCount, rec), 0);
  }
  // And prices of many magnitudes, from their bits.
  uint32_t bits = 12345;
  auto next = [&] {
    float v;
    do {
      bits = bits * 1664525u + 1013904223u;
      std::memcpy(&v, &bits, sizeof v);
    } while (!std::isfinite(v) || v == MISSING_VALUE_FLOAT);
    return v;
  };
  for (int k = 0; k < 500; ++k) {
    PriceRecord rec;
    // Weekdays on from the Friday after the rows.
    const int w = k - 1;
    rec.date = k == 0 ? dateValueAtNoon(1, 7, 2005)
                      : dateValueAtNoon(1, 10, 2005) + DateValue((w / 5) * 7 + w % 5) * DateValue(SECONDS_PER_DAY);
    rec.open = next();
    rec.high = next();
    rec.low = next();
    rec.close = next();
    rec.volume = k;
    rec.openInterest = -k;
    ASSERT_GE(s.putRec(s.recordCount, rec), 0);
  }
  std::string want;
  for (int32_t i = 0; i < s.recordCount; ++i) {
    auto p = [](float v) { return v == MISSING_VALUE_FLOAT ? 0.0 : double(v); };
    auto w = [](int32_t v) { return v == MISSING_VALUE ? 0 : v; };
    char line[400];
    std::snprintf(line, sizeof line, "%06d,%.8f,%.8f,%.8f,%.8f,%d,%d\r\n", int(dateValueToYmdNumber(s.dateAt(i), 0)),
                  p(s.openAt(i)), p(s.highAt(i)), p(s.lowAt(i)), p(s.closeAt(i)), w(s.volumeAt(i)), w(s.openIntAt(i)));
    want += line;
  }
  VStream out;
  CsvToSecFilter writer;
  EXPECT_EQ(writer.writeSecurity(&s, &out), 0);
  EXPECT_EQ(out.str(), want);
  // Into a string: appended after what it holds.
  std::string kept = "kept\r\n";
  EXPECT_EQ(writer.writeSecurity(&s, &kept), 0);
  EXPECT_EQ(kept, "kept\r\n" + want);
}
