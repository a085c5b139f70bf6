// Merging, splits, dividends and volumes, the last close, and references.
#include <gtest/gtest.h>

#include <bit>

#include "pricefile_util.h"

using namespace sectest;

namespace {

class Merge : public SecDbTest {};

// A daily security of the weekdays from index a to index b (inclusive).
void span(Security& s, int a, int b, float base = 100.0f) {
  makeDaily(s);
  // The close equals base plus the weekday index, so a close tells which security a record came
  // from: at index 3 it is 103 with the default base and 203 with base 200.
  for (int k = a; k <= b; ++k) put(s, rec(weekday(k), base + float(k), base + float(k) + 1, base + float(k) - 1));
  s.startDate().value = weekday(a);
}

TEST_F(Merge, ResultCodes) {
  // A thisFrom of -1 leaves this security without records. Indexes count weekdays from January
  // 2nd, both ends inclusive, so 0 to 4 merged with 3 to 7 gives eight days, not ten.
  struct Case {
    const char* what;
    int thisFrom, thisTo;
    int otherFrom, otherTo;
    PeriodCode otherPeriod;
    int16_t result;
    int32_t count;
  } cases[] = {
      {"newer records appended", 0, 4, 3, 7, MASK_WEEKDAYS, 0, 8},
      {"nothing newer", 0, 6, 2, 5, MASK_WEEKDAYS, 0, 7},
      {"weekly into daily", 0, 4, 3, 7, PERIOD_WEEKLY, 2, 5},
      {"prepended", 3, 6, 0, 4, MASK_WEEKDAYS, 0, 7},
      {"into an empty security", -1, -1, 2, 5, MASK_WEEKDAYS, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Security mine, other;
    if (c.thisFrom >= 0) span(mine, c.thisFrom, c.thisTo);
    makeDaily(mine);
    span(other, c.otherFrom, c.otherTo, 200.0f);
    // Only the period code changes; the records stay as span made them. A weekly code against a
    // daily security is thus enough for result 2, which must leave the count and the first close
    // as they were.
    other.period = c.otherPeriod;
    const float before = mine.recordCount ? mine.closeAt(0) : 0.0f;
    EXPECT_EQ(mine.merge(other), c.result);
    EXPECT_EQ(mine.recordCount, c.count);
    if (c.result == 2) {
      EXPECT_EQ(mine.closeAt(0), before);
    } else {
      // The other's records win where both have one.
      const int32_t at = mine.indexOfDate(Date(weekday(c.otherFrom)));
      ASSERT_GE(at, 0);
      EXPECT_EQ(mine.closeAt(at), 200.0f + float(c.otherFrom));
      // The merged range ends at the later of the two ends. In the case with nothing newer that is
      // this security's own index 6, past the other's 5.
      EXPECT_EQ(mine.dateAt(mine.recordCount - 1),
                weekday(std::max(c.otherTo, c.thisTo < 0 ? c.otherTo : c.thisTo)));
    }
  }
}

TEST_F(Merge, APrependOpensDatedRecordsAndTheOthersRecordsFillThem) {
  Security mine, other;
  span(mine, 3, 5);  // Jan 5, 8, 9
  span(other, 0, 2, 50.0f);  // Jan 2, 3, 4: three trading days before
  ASSERT_EQ(mine.merge(other), 0);
  ASSERT_EQ(mine.recordCount, 6);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(mine.dateAt(k), weekday(k)) << k;
  EXPECT_EQ(mine.closeAt(0), 50.0f);
  EXPECT_EQ(mine.closeAt(2), 52.0f);
  // This security's first record, 100 + 3, has moved from index 0 to index 3 behind the three
  // prepended days.
  EXPECT_EQ(mine.closeAt(3), 103.0f);
  EXPECT_EQ(mine.startDate().value, jan(2));
  EXPECT_EQ(mine.emptyRecordCount(), 0);
}

TEST_F(Merge, AnOpenInterestRecordOnlySetsOpenInterestAndVolume) {
  Security mine, other;
  span(mine, 0, 4);
  makeDaily(other);
  // The close is given by its bits, so that it is exactly the value by which merge knows a record
  // without prices. The day's close of 102 and high of 103 must survive.
  PriceRecord r = rec(weekday(2), std::bit_cast<float>(0x46FAA4A4u));
  r.openInterest = 1500;
  r.volume = 77;
  put(other, r);
  ASSERT_EQ(mine.merge(other), 0);
  EXPECT_EQ(mine.recordCount, 5);
  EXPECT_EQ(mine.closeAt(2), 102.0f);
  EXPECT_EQ(mine.highAt(2), 103.0f);
  EXPECT_EQ(mine.openIntAt(2), 1500);
  EXPECT_EQ(mine.volumeAt(2), 77);
}

TEST_F(Merge, SplitsAndDividendsAdjustTheRecordsBeforeTheirIndex) {
  Security s;
  fillDaily(s, 6);  // closes 100 .. 105, volumes 1000 ..
  s.setOpenIntAt(0, 400);
  const Date q(jan(3)), later(jan(10));
  s.putFundamentalAt(&q, "EPS", 2.0f, nullptr);
  s.putFundamentalAt(&later, "EPS", 3.0f, nullptr);
  s.cdPath = "i\\ibmc0001.SEC";
  // Index 3 is January 5th. Prices before it are halved and volumes doubled: record 2 goes from
  // 102 to 51 and from 1002 to 2004. The EPS of January 3rd is halved too.
  ASSERT_EQ(s.applySplit(3, "2:1", 1), 1);
  for (int k = 0; k < 6; ++k) {
    const float f = k < 3 ? 0.5f : 1.0f;
    EXPECT_EQ(s.closeAt(k), (100.0f + float(k)) * f) << k;
    EXPECT_EQ(s.highAt(k), (101.0f + float(k)) * f) << k;
    EXPECT_EQ(s.volumeAt(k), int32_t(float(1000 + k) / f)) << k;
  }
  EXPECT_EQ(s.openIntAt(0), 800);
  float v = 0;
  DateValue d = 0;
  s.getFundamentalAt(0, "EPS", &v, &d);
  EXPECT_EQ(v, 1.0f);
  s.getFundamentalAt(1, "EPS", &v, &d);
  EXPECT_EQ(v, 3.0f);  // after the split
  EXPECT_TRUE(s.cdPath.isEmpty());  // the CD copy no longer matches
  // The change is dated by the record at the split's index, not by the time of the call.
  EXPECT_EQ(s.lastChangeTime, weekday(3));

  Security div;
  fillDaily(div, 4);
  // The factor comes from the close just before the index: 1 - 0.5 / 50 = 0.99. It applies to both
  // earlier records, and volumes stay.
  div.setCloseAt(1, 50.0f);
  ASSERT_EQ(div.applyDividend(2, 0.5f, 0), 1);
  EXPECT_FLOAT_EQ(div.closeAt(0), 100.0f * 0.99f);
  EXPECT_FLOAT_EQ(div.closeAt(1), 50.0f * 0.99f);
  EXPECT_EQ(div.closeAt(2), 102.0f);
  EXPECT_EQ(div.volumeAt(0), 1000);
}

TEST_F(Merge, TermsThatWouldDestroyThePricesAreRefused) {
  struct Case {
    const char* split;
    int16_t result;
  } splits[] = {{"0:1", 0}, {"2:0", 0}, {"-2:1", 0}, {"x:1", 0}, {"2:1", 1}, {"no colon", 1}};
  for (const Case& c : splits) {
    SCOPED_TRACE(c.split);
    Security s;
    fillDaily(s, 3);
    EXPECT_EQ(s.applySplit(2, c.split, 0), c.result);
    EXPECT_EQ(s.closeAt(0), std::string(c.split) == "2:1" ? 50.0f : 100.0f);
  }
  // A dividend equal to the close of 101 would make the factor zero, and a larger one would make
  // it negative.
  for (float dividend : {0.0f, -1.0f, 101.0f, 150.0f}) {
    SCOPED_TRACE(dividend);
    Security s;
    fillDaily(s, 3);
    EXPECT_EQ(s.applyDividend(2, dividend, 0), 0);  // the close before index 2 is 101
    EXPECT_EQ(s.closeAt(0), 100.0f);
  }
  Security first;
  fillDaily(first, 3);
  EXPECT_EQ(first.applySplit(1, "4:1", 0), 1);  // the first record alone is before the index
  EXPECT_EQ(first.closeAt(0), 25.0f);
  EXPECT_EQ(first.closeAt(1), 101.0f);
}

TEST_F(Merge, VolumesScaleAndTheLastValidCloseSkipsALivePartialRecord) {
  Security s;
  fillDaily(s, 4);
  // The range is inclusive and cut to the records, so -5 to 1 means 0 to 1. A last argument of 1
  // divides: 1001 / 10 is stored as 100.
  s.adjustVolumes(-5, 1, 10, 1);
  EXPECT_EQ(s.volumeAt(0), 100);
  EXPECT_EQ(s.volumeAt(1), 100);
  EXPECT_EQ(s.volumeAt(2), 1002);
  // With 0 as the last argument the volumes are multiplied, here at indexes 2 and 3: 1003 * 3 =
  // 3009.
  s.adjustVolumes(2, 99, 3, 0);
  EXPECT_EQ(s.volumeAt(3), 3009);
  s.adjustVolumes(0, 3, 0, 1);  // no division by zero
  EXPECT_EQ(s.volumeAt(3), 3009);

  int32_t volume = -1;
  float close = -1;
  Date date(DateValue(0));
  s.offline = 1;
  s.lastValidClose(volume, close, date);
  EXPECT_EQ(close, 103.0f);
  // Once the security is not offline its last day may still be trading, so the answer steps back
  // one record, to January 4th.
  s.offline = 0;
  s.loadFlags = LOAD_DEFAULT;
  s.lastValidClose(volume, close, date);
  EXPECT_EQ(close, 102.0f);
  EXPECT_EQ(date.value, jan(4));
  Security none;
  // Without records the outputs are left alone, so a caller must set them beforehand.
  close = -1;
  none.lastValidClose(volume, close, date);
  EXPECT_EQ(close, -1.0f);
}

TEST_F(Merge, ReferencesNameTheFileOrTheSymbol) {
  // The number before the space may have several digits and is dropped. A reference of the other
  // form yields an empty string, which is how callers can tell the two apart.
  EXPECT_EQ(referenceFileName("0 data\\ibm0001.SEC"), "data\\ibm0001.SEC");
  EXPECT_EQ(referenceFileName("15 x.dat"), "x.dat");
  EXPECT_EQ(referenceFileName("~ ABC"), "");
  EXPECT_EQ(referenceSymbol("~ ABC"), "ABC");
  EXPECT_EQ(referenceSymbol("0 abc"), "");

  SecurityList list(dataDir.c_str(), FORMAT_OWN);
  ASSERT_EQ(saveDaily("ibm0001.SEC", 3, "IBM", &list), 0);
  appSecurityList = &list;
  Security s;
  s.filePath = data("ibm0001.SEC");
  VString out;
  const VPathString base(tmp.path());
  s.writeReference(out, &base);
  EXPECT_EQ(out.str(), "0 data/ibm0001.SEC");
  Security bySymbol;
  // With only a symbol set, the file name has to come from the list saved above.
  bySymbol.symbol = "IBM";
  bySymbol.writeReference(out, nullptr);
  EXPECT_EQ(out.str(), "0 ibm0001.SEC");
  // The list holds no MSFT, so the symbol itself is written after the tilde.
  writeSymbolReference(out, "MSFT", nullptr, nullptr);
  EXPECT_EQ(out.str(), "~ MSFT");
}

}  // namespace
