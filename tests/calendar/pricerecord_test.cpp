// PriceRecord: the reserved values and the 28-byte little-endian layout.
#include <gtest/gtest.h>

#include <cstring>

#include "calendar/pricerecord.h"

// Pins the reserved values by bit pattern as well as by value, then the serialised layout byte by
// byte and through a round trip, so a changed constant, field order or byte order shows up at
// once.
TEST(PriceRecord, ReservedValuesAreExactInEveryWidth) {
  PriceRecord r;
  EXPECT_EQ(r.date, 0xFFFF82B0u);
  uint32_t bits;
  std::memcpy(&bits, &r.open, 4);
  EXPECT_EQ(bits, 0xC6FAA000u);
  EXPECT_EQ(r.open, -32080.0f);
  const float noResult = NO_RESULT_VALUE_FLOAT;
  std::memcpy(&bits, &noResult, 4);
  EXPECT_EQ(bits, 0xC6FAA200u);
  const double wide = noResult;
  EXPECT_EQ(static_cast<float>(wide), -32081.0f);
  EXPECT_EQ(wide, NO_RESULT_VALUE);
  EXPECT_TRUE(isSentinel(r.close));
  EXPECT_TRUE(isSentinel(static_cast<double>(NO_RESULT_VALUE)));
  EXPECT_FALSE(isSentinel(-32079.0f));
  EXPECT_TRUE(isValidRecordIndex(153391687));
  EXPECT_FALSE(isValidRecordIndex(153391688));
  EXPECT_FALSE(isValidRecordIndex(-1));
}

TEST(PriceRecord, TwentyEightLittleEndianBytes) {
  PriceRecord r;
  r.date = 0x01020304;
  r.volume = -2;
  r.open = 1.5f;
  r.close = 2.0f;
  // Negative zero equals 0.0f under ==, so only the byte comparisons can tell that its sign bit,
  // the 0x80 in expected, survived.
  r.high = -0.0f;
  r.low = 0.25f;
  r.openInterest = 0x7F000001;
  uint8_t b[28];
  r.toBytes(b);
  const uint8_t expected[28] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                                0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x3E,
                                0x01, 0x00, 0x00, 0x7F};
  EXPECT_EQ(std::memcmp(b, expected, 28), 0);
  const PriceRecord back = PriceRecord::fromBytes(b);
  // Compares the objects bitwise, which works because seven four-byte fields fill the 28 bytes.
  EXPECT_EQ(std::memcmp(&back, &r, 28), 0);
}
