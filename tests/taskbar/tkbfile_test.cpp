// The "Contents" stream of ticker.tkb: written and parsed back, and the
// corrupt forms that make the bar start from its defaults.
#include "taskbar/tkbfile.h"

#include <gtest/gtest.h>

namespace {

using namespace taskbar;

// Checks the byte layout that writeContents produces and parseContents reads, without a bar or a
// compound file. The layout is a docking state that starts with its own size, a band count, and
// for each band a record that also starts with its size, then a text length and the text. sample()
// supplies a filled settings object for the round trip and for the damaged variants, which are cut
// or patched at the offsets of that layout.
TickerSettings sample() {
  TickerSettings s;
  s.dock.state = kStateFloating;
  s.dock.autoHide = 1;
  s.dock.dockedSize[1] = 33;
  s.dock.floating = RECT{10, 20, 310, 70};
  for (int i = 0; i < 2; ++i) {
    BandEntry b;
    // The field values are unique over both bands, 0 to 19 in the first and 100 to 119 in the
    // second, so a shifted field would show.
    for (uint32_t f = 0; f < 20; ++f) b.record.f[f] = 100 * static_cast<uint32_t>(i) + f;
    b.text = i ? "second" : "";
    s.bands.push_back(b);
  }
  return s;
}

TEST(TickerSettingsFile, RoundTrip) {
  const std::string bytes = writeContents(sample());
  // In all 227 bytes: 48 for docking, 4 for the count, 84 for each band without its text, and 7
  // for "second" with its zero. The empty text adds no bytes.
  EXPECT_EQ(bytes.size(), 48u + 4 + 2 * (80 + 4) + 7);
  TickerSettings back;
  ASSERT_TRUE(parseContents(bytes, &back));
  EXPECT_EQ(back.dock.state, kStateFloating);
  EXPECT_EQ(back.dock.autoHide, 1);
  EXPECT_EQ(back.dock.dockedSize[1], 33);
  EXPECT_EQ(back.dock.floating.right, 310);
  ASSERT_EQ(back.bands.size(), 2u);
  // The sample had 0 in this field; the writer puts the record size of 80 there, which the reader
  // depends on.
  EXPECT_EQ(back.bands[0].record.f[0], 80u);
  EXPECT_EQ(back.bands[1].record.f[19], 119u);
  EXPECT_EQ(back.bands[0].text, "");
  EXPECT_EQ(back.bands[1].text, "second");
}

TEST(TickerSettingsFile, TheStoredRecordCarriesNoAddresses) {
  REBARBANDINFO band{};
  band.cbSize = sizeof band;
  char text[] = "x";
  band.lpText = text;
  band.hwndChild = reinterpret_cast<HWND>(uintptr_t{0x1234});
  band.hbmBack = reinterpret_cast<HBITMAP>(uintptr_t{0x5678});
  band.cyChild = 27;
  const REBARBANDINFO_FILE f = storedBandRecord(band);
  // The stored size is a fixed 80, whatever the structure measures in memory on a system with
  // wider pointers.
  EXPECT_EQ(f.f[0], 80u);
  EXPECT_EQ(f.f[5], 0u);
  EXPECT_EQ(f.f[8], 0u);
  EXPECT_EQ(f.f[12], 0u);
  EXPECT_EQ(f.f[14], 27u);
}

std::string le(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(TickerSettingsFile, ShorterAndLongerPartsAreReadAsTheirSizeSays) {
  // The defaults are not zero, so a field that the input does not cover can be told from one that
  // was read as zero.
  TickerSettings defaults;
  defaults.dock.state = 1;
  defaults.dock.alwaysOnTop = 1;
  // A 12-byte docking state: the state and auto-hide, the rest default.
  std::string bytes = le(12) + le(3) + le(1) + le(1);
  // One band with a record of 8 bytes, a 300-character text.
  bytes += le(8) + le(0x7D) + le(301) + std::string(300, 'a') + std::string(1, '\0');
  TickerSettings got = defaults;
  ASSERT_TRUE(parseContents(bytes, &got));
  EXPECT_EQ(got.dock.state, 3);
  EXPECT_EQ(got.dock.autoHide, 1);
  EXPECT_EQ(got.dock.alwaysOnTop, 1);
  ASSERT_EQ(got.bands.size(), 1u);
  // An 8-byte record holds its size and one more field, so just field 1 comes from the input.
  EXPECT_EQ(got.bands[0].record.f[1], 0x7Du);
  // The length of 301 counts the closing zero. The text is cut to 255 characters and the rest is
  // still consumed, so the band is accepted.
  EXPECT_EQ(got.bands[0].text.size(), 255u);
  // A longer docking state and record are skipped past.
  bytes = le(56) + std::string(52, '\x11') + le(1) + le(88) + std::string(84, '\x22') + le(0);
  got = defaults;
  ASSERT_TRUE(parseContents(bytes, &got));
  // The docking size of 56 differs from the known 48, so its 52 filler bytes are stepped over and
  // not used as values.
  EXPECT_EQ(got.dock.state, 1) << "the defaults stay";
  ASSERT_EQ(got.bands.size(), 1u);
  EXPECT_EQ(got.bands[0].record.f[1], 0u);
}

TEST(TickerSettingsFile, CorruptContentsAreRefusedWhole) {
  // The damage follows the offsets of a good stream: docking state at 0, count at 48, first record
  // at 52, its first field after the size at 56.
  const std::string good = writeContents(sample());
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a size field of 0", le(0) + good.substr(4)},
      {"a size field of 3", le(3) + good.substr(4)},
      {"cut in the docking state", good.substr(0, 30)},
      {"no band count", good.substr(0, 48)},
      {"cut in a record", good.substr(0, 52 + 40)},
      {"cut in a text", good.substr(0, good.size() - 3)},
      {"a record size below 4", good.substr(0, 52) + le(2) + good.substr(56)},
      {"a huge band count", good.substr(0, 48) + le(0x7FFFFFFF) + good.substr(52)},
  };
  for (const auto& c : cases) {
    TickerSettings got;
    // The target starts with a state unlike the sample's, so a parser that filled it before
    // finding the error would be caught.
    got.dock.state = 1;
    EXPECT_FALSE(parseContents(c.bytes, &got)) << c.what;
    EXPECT_EQ(got.dock.state, 1) << c.what;
    EXPECT_TRUE(got.bands.empty()) << c.what;
  }
}

}  // namespace
