// Microsoft binary floats and the date numbers stored in them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "calendar/date.h"
#include "filters/mbf.h"
#include "vendor_files.h"

namespace {

// Takes the bytes in file order, lowest mantissa byte first and exponent last, so word(0, 0, 0,
// 0x81) is 1.0.
uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t b[4] = {b0, b1, b2, b3};
  return kadmos::readMbfBytes(b);
}

// The top bit of the third byte is the sign, in the place of the leading mantissa bit that is
// always one. For -2.5, binary 0.101 x 2^2, the exponent byte is 0x82; the bits after the leading
// one give 0x20, and the sign makes it 0xA0.
struct MbfCase {
  float value;
  uint8_t bytes[4];
};

// Hand-computed: 1.0 is 0.1 (binary) x 2^1, exponent 128 + 1.
const MbfCase kMbfCases[] = {
    {0.0f, {0x00, 0x00, 0x00, 0x00}},      {1.0f, {0x00, 0x00, 0x00, 0x81}},
    {-1.0f, {0x00, 0x00, 0x80, 0x81}},     {0.5f, {0x00, 0x00, 0x00, 0x80}},
    {10.0f, {0x00, 0x00, 0x20, 0x84}},     {-2.5f, {0x00, 0x00, 0xA0, 0x82}},
    {45.25f, {0x00, 0x00, 0x35, 0x86}},    {123.5f, {0x00, 0x00, 0x77, 0x87}},
    // Dates as the files store them: 101 is 2000-01-01 as YYMMDD, 1000101
    // the same day in the seven-digit form, 1261216 is 2026-12-16.
    {101.0f, {0x00, 0x00, 0x4A, 0x87}},    {91231.0f, {0x80, 0x2F, 0x32, 0x91}},
    {991231.0f, {0xF0, 0xFF, 0x71, 0x94}}, {1000101.0f, {0x50, 0x2A, 0x74, 0x94}},
    {1261216.0f, {0x00, 0xF5, 0x19, 0x95}},
};

TEST(MbfTest, RoundTripsHandComputedBytes) {
  for (const MbfCase& c : kMbfCases) {
    SCOPED_TRACE(c.value);
    const uint32_t w = word(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]);
    EXPECT_EQ(kadmos::mbfToFloat(w), c.value);
    // Starts with a pattern that no case encodes to, so a call that reports success without
    // writing is caught.
    uint32_t back = 0xDEADBEEF;
    ASSERT_TRUE(kadmos::floatToMbf(c.value, &back));
    EXPECT_EQ(back, w);
    // Other tests build their files with fx::mbf, so it is held to the same bytes as the library.
    EXPECT_EQ(fx::mbf(c.value), std::string(reinterpret_cast<const char*>(c.bytes), 4)) << "test encoder";
  }
}

TEST(MbfTest, SmallExponentsReadAsZero) {
  // Exponent bytes 1 and 2 have no single-precision twin; 0 is zero whatever
  // the mantissa holds.
  for (uint8_t e : {0, 1, 2}) {
    EXPECT_EQ(kadmos::mbfToFloat(word(0xFF, 0xFF, 0xFF, e)), 0.0f) << int(e);
    EXPECT_EQ(kadmos::mbfToFloat(word(0x00, 0x00, 0x80, e)), 0.0f) << int(e);
  }
  // Exponent byte 3 is the first that counts: 0.5 x 2^(3 - 128) is 2^-126, the smallest normal
  // float.
  EXPECT_GT(kadmos::mbfToFloat(word(0, 0, 0, 3)), 0.0f);
  // The largest pattern is finite.
  EXPECT_TRUE(std::isfinite(kadmos::mbfToFloat(word(0xFF, 0xFF, 0x7F, 0xFF))));
}

// The largest exponent byte, 255, reaches just below 2^127, about 1.7e38, while a float goes to
// about 3.4e38. So 1.0e38 fits and 2.0e38 is refused. Values too small for the format are no error
// and become zero.
TEST(MbfTest, WritingRefusesWhatTheFormatCannotHold) {
  // Not zero, so the first check proves that zero was really written.
  uint32_t w = 1;
  ASSERT_TRUE(kadmos::floatToMbf(-0.0f, &w));
  EXPECT_EQ(w, 0u) << "negative zero is zero, not a tiny negative";
  ASSERT_TRUE(kadmos::floatToMbf(std::numeric_limits<float>::denorm_min(), &w));
  EXPECT_EQ(w, 0u);
  ASSERT_TRUE(kadmos::floatToMbf(1.0e38f, &w));
  EXPECT_EQ(kadmos::mbfToFloat(w), 1.0e38f);
  for (float bad : {2.0e38f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    w = 7;
    EXPECT_FALSE(kadmos::floatToMbf(bad, &w)) << bad;
    EXPECT_EQ(w, 7u) << "nothing written for a refused value";
  }
}

TEST(MbfTest, TruncationNeverLeavesThirtyTwoBits) {
  EXPECT_EQ(kadmos::truncateToInt(12.9f, -1), 12);
  EXPECT_EQ(kadmos::truncateToInt(-12.9f, -1), -12);
  EXPECT_EQ(kadmos::truncateToInt(3.0e9f, -1), -1);
  EXPECT_EQ(kadmos::truncateToInt(-3.0e9f, -1), -1);
  EXPECT_EQ(kadmos::truncateToInt(std::numeric_limits<float>::quiet_NaN(), -1), -1);
}

struct DateCase {
  int64_t number;
  int year, month, day;  // year 0: no date
};

const DateCase kReadCases[] = {
    {101, 2000, 1, 1},        {10203, 2001, 2, 3},     {91231, 2009, 12, 31},  {100101, 1910, 1, 1},
    {991231, 1999, 12, 31},   {1000101, 2000, 1, 1},   {1100315, 2010, 3, 15}, {1261216, 2026, 12, 16},
    {19991231, 1999, 12, 31}, {20261216, 2026, 12, 16}, {0, 0, 0, 0},          {99, 0, 0, 0},
    {991301, 0, 0, 0},        {990230, 0, 0, 0},       {1000229, 2000, 2, 29}, {1010229, 0, 0, 0},
    {1991231, 0, 0, 0} /* 2099: past the last date value */,
    {123456789, 0, 0, 0},     {-101, 0, 0, 0},
};

// In the short form, years 00 to 09 fall after 2000 and later ones in the 1900s: 91231 is 2009,
// but 100101 is 1910. Seven digits count years from 1900, so 1261216 is 126 years on, 2026. Eight
// digits hold the full year. Days that do not exist, such as 29 February 2001 in 1010229, give 0.
TEST(DateNumberTest, ReadsEveryForm) {
  for (const DateCase& c : kReadCases) {
    SCOPED_TRACE(c.number);
    const DateValue v = kadmos::dateValueFromYmdNumber(c.number);
    if (c.year == 0) {
      EXPECT_EQ(v, 0u);
    } else {
      EXPECT_EQ(v, fx::day(c.year, c.month, c.day));
    }
  }
}

// 1905 needs all eight digits, because the short form 50302 would read back as 2005.
TEST(DateNumberTest, WritesTheSevenDigitFormFromTwoThousandOn) {
  const struct {
    int year, month, day;
    uint32_t number;
  } cases[] = {
      {1999, 12, 31, 991231}, {1910, 1, 1, 100101},    {2000, 1, 1, 1000101},
      {2009, 12, 31, 1091231}, {2026, 12, 16, 1261216}, {1905, 3, 2, 19050302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const DateValue v = fx::day(c.year, c.month, c.day);
    EXPECT_EQ(kadmos::dateValueToFileDateNumber(v, ZONE_NONE), c.number);
    EXPECT_EQ(kadmos::dateValueFromYmdNumber(c.number), v) << "reads back as the same day";
  }
  EXPECT_EQ(kadmos::dateValueToFileDateNumber(0, ZONE_NONE), 0u);
}

// A float holds whole numbers exactly up to 16777216, so dates of six and seven digits survive the
// way through four bytes without rounding.
TEST(DateNumberTest, ReadsDateFieldsOfFourBytes) {
  const std::string field = fx::mbf(1261216);
  EXPECT_EQ(kadmos::dateValueFromMbfBytes(reinterpret_cast<const uint8_t*>(field.data())), fx::day(2026, 12, 16));
  const std::string yymmdd = fx::mbf(101);
  EXPECT_EQ(kadmos::dateValueFromMbfBytes(reinterpret_cast<const uint8_t*>(yymmdd.data())), fx::day(2000, 1, 1));
}

}  // namespace
