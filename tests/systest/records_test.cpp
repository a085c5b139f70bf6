// The options and stops records: their sizes, field offsets and defaults
// in the bytes "Z32.CFG" keeps, and the margin check on records taken in.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/system_test_records.h"
#include "systest/system_test_plot.h"

namespace {

// Puts the value together byte by byte, low byte first, so the check does not depend on the byte
// order or alignment of the machine.
int16_t at16(const unsigned char* b, size_t o) { return static_cast<int16_t>(b[o] | (b[o + 1] << 8)); }
// The top byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t at32(const unsigned char* b, size_t o) {
  return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24);
}
float atFloat(const unsigned char* b, size_t o) {
  const uint32_t u = at32(b, o);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST(SystemTestRecords, OptionsBytesAtTheirOffsets) {
  app::SystemTestOptions o;
  const auto d = o.encode();
  // Ten words, one 32-bit count, six floats, two colors and a last word: 20 + 4 + 24 + 8 + 2 = 58,
  // with no padding between them.
  ASSERT_EQ(d.size(), 58u);
  // The defaults as the settings file has always written them.
  const int16_t flags[10] = {1, 1, 0, 1, 1, 0, 0, 1, 1, 1};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(at16(d.data(), i * 2), flags[i]) << "offset " << i * 2;
  EXPECT_EQ(at32(d.data(), 20), 100u);
  const float values[6] = {5000.0f, 25.0f, 25.0f, 100.0f, 5.5f, 2.75f};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(atFloat(d.data(), 24 + i * 4), values[i]);
  EXPECT_EQ(at32(d.data(), 48), 0x00FF00u);
  EXPECT_EQ(at32(d.data(), 52), 0x00FFFFu);
  EXPECT_EQ(at16(d.data(), 56), 1);

  // Each field at its own offset.
  struct Field {
    const char* name;
    void (*set)(app::SystemTestOptions&);
    size_t offset;
  };
  const Field fields[] = {
      {"skipFirstSignal", [](app::SystemTestOptions& x) { x.skipFirstSignal = 0x1234; }, 0},
      {"closeAtEnd", [](app::SystemTestOptions& x) { x.closeAtEnd = 0x1234; }, 2},
      {"reserved", [](app::SystemTestOptions& x) { x.reserved = 0x1234; }, 4},
      {"tradeLong", [](app::SystemTestOptions& x) { x.tradeLong = 0x1234; }, 6},
      {"tradeShort", [](app::SystemTestOptions& x) { x.tradeShort = 0x1234; }, 8},
      {"interestFromStart", [](app::SystemTestOptions& x) { x.interestFromStart = 0x1234; }, 10},
      {"pointsOnly", [](app::SystemTestOptions& x) { x.pointsOnly = 0x1234; }, 12},
      {"fillAtNextOpen", [](app::SystemTestOptions& x) { x.fillAtNextOpen = 0x1234; }, 14},
      {"commissionUnit", [](app::SystemTestOptions& x) { x.commissionUnit = 0x1234; }, 16},
      {"capitalUnit", [](app::SystemTestOptions& x) { x.capitalUnit = 0x1234; }, 18},
      {"displayReports", [](app::SystemTestOptions& x) { x.displayReports = 0x1234; }, 56},
  };
  for (const Field& f : fields) {
    app::SystemTestOptions x;
    f.set(x);
    const auto b = x.encode();
    EXPECT_EQ(at16(b.data(), f.offset), 0x1234) << f.name;
    EXPECT_EQ(app::SystemTestOptions::decode(b.data()), x) << f.name;
  }
  app::SystemTestOptions x;
  x.marginPercent = 0.25f;
  // The top byte is not zero, which shows that all 32 bits of a color are kept and not just the
  // lower 24.
  x.shortColor = 0x01ABCDEF;
  const auto b = x.encode();
  EXPECT_EQ(atFloat(b.data(), 36), 0.25f);
  EXPECT_EQ(at32(b.data(), 52), 0x01ABCDEFu);
  // The byte decoder keeps what the bytes say; a test takes 100.
  EXPECT_EQ(app::SystemTestOptions::decode(b.data()).marginPercent, 0.25f);
  // A margin outside 1 to 100 is replaced by 100, not moved to the nearer limit: 0.25 becomes 100
  // and not 1. The lower limit itself is allowed, as the last check shows.
  EXPECT_EQ(SystemTestPlot::checkedOptions(x).marginPercent, 100.0f);
  x.marginPercent = 101.0f;
  EXPECT_EQ(SystemTestPlot::checkedOptions(x).marginPercent, 100.0f);
  x.marginPercent = 1.0f;
  EXPECT_EQ(SystemTestPlot::checkedOptions(x).marginPercent, 1.0f);
}

TEST(SystemTestRecords, StopsBytesAtTheirOffsets) {
  app::SystemStops s;
  const auto d = s.encode();
  // Six words and three floats: 12 + 12 = 24.
  ASSERT_EQ(d.size(), 24u);
  const int16_t words[6] = {0, 1, 1, 2, 2, 2};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(at16(d.data(), i * 2), words[i]);
  EXPECT_EQ(atFloat(d.data(), 12), 50.0f);
  EXPECT_EQ(atFloat(d.data(), 16), 8.0f);
  EXPECT_EQ(atFloat(d.data(), 20), 15.0f);
  // Offset 10 is the last of the six words and offset 16 the middle float, so new values there
  // check places inside the record, and the decode then compares all of it.
  s.breakevenUnit = 1;
  s.maxLossAmount = 3.5f;
  const auto e = s.encode();
  EXPECT_EQ(at16(e.data(), 10), 1);
  EXPECT_EQ(atFloat(e.data(), 16), 3.5f);
  EXPECT_EQ(app::SystemStops::decode(e.data()), s);
}

}  // namespace
