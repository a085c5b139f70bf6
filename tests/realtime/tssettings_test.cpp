// The ".tns" file of a time-and-sales window: the version written today read
// back, hand-made files of the older versions, and the files refused.
#include "realtime/tssettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "platform/mfc/afx_except.h"

namespace {

using realtime::TimeSalesSettings;
using realtimetest::bytesOf;
using realtimetest::load;
using realtimetest::store;

// A file of the version given, field by field as older programs wrote it.
std::string handMade(uint32_t version, uint32_t magic = TimeSalesSettings::kMagic) {
  CMemFile mem;
  {
    // CArchive buffers what it writes, so it is closed and its block ended before the bytes are
    // taken from mem.
    CArchive ar(&mem, CArchive::store);
    ar << magic << version << uint32_t{9};
    // Minutes stand before hours and the end before the start: 30, 15 loads as toMinute and
    // toHour, then 45, 9 as fromMinute and fromHour.
    for (uint16_t w : {30, 15, 45, 9, 3, 14, 2024, 250}) ar << w;  // 09:45 to 15:30 on 3/14/2024, keep 250
    ar << int32_t{0} << uint8_t{5} << CString("IBM");
    // The mask belongs to version 3 and up but stands before the widths of version 2. A version 2
    // file therefore goes from the symbol straight to the width count.
    if (version >= 3) ar << uint8_t{TimeSalesSettings::kBids | TimeSalesSettings::kTrades};
    if (version >= 2) {
      ar.WriteCount(2);
      ar << uint16_t{1200} << uint16_t{900};
    }
    if (version >= 4) ar << int32_t{0};
    ar.Close();
  }
  return bytesOf(mem);
}

// Returns 0, the value of CArchiveException::none, when the load succeeds. An exception of another
// type passes through and fails the test.
int causeOfLoading(TimeSalesSettings& s, const std::string& bytes) {
  try {
    load(s, bytes);
  } catch (CArchiveException& e) {
    return e.m_cause;
  }
  return 0;
}

TEST(TimeSalesFile, TheVersionWrittenTodayReadsBackWhole) {
  TimeSalesSettings s;
  s.symbol = "MSFT";
  s.fromHour = 10;
  s.fromMinute = 5;
  s.toHour = 11;
  s.toMinute = 59;
  s.month = 12;
  s.day = 1;
  s.year = 2026;
  // 300 here and 0 for showSymbolEdit below differ from the defaults 100 and 1 that the other
  // tests see, so a field lost on the way would show.
  s.keepCount = 300;
  s.daily = 0;
  s.timeZone = 5;
  s.displayMask = TimeSalesSettings::kAsks;
  s.columnWidths.Add(700);
  s.columnWidths.Add(65);
  s.showSymbolEdit = 0;
  s.reserved = 3;
  const std::string bytes = store(s);
  // The length 8 is given because the text holds zero bytes, where a plain C string would end.
  // Version 4 follows the magic number, low byte first.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\xFF\xBB\xAB\xAA\x04\x00\x00\x00", 8));
  // 3 u32, 8 u16, u32, u8, "MSFT" with its length byte, u8, 2 widths with their count, u32.
  EXPECT_EQ(bytes.size(), 12u + 16u + 4u + 1u + 5u + 1u + 6u + 4u);
  TimeSalesSettings back;
  ASSERT_EQ(causeOfLoading(back, bytes), 0);
  // Comparing the bytes covers the fields not checked singly, such as month and day. The single
  // checks below catch a field that storing and loading both leave out.
  EXPECT_EQ(store(back), bytes);
  EXPECT_EQ(std::string(back.symbol.GetString()), "MSFT");
  EXPECT_EQ(back.keepCount, 300);
  EXPECT_EQ(back.columnWidths.GetSize(), 2);
  EXPECT_EQ(back.showSymbolEdit, 0);
}

TEST(TimeSalesFile, OlderVersionsReadWithTheirDefaults) {
  struct Case {
    uint32_t version;
    uint8_t mask;
    std::vector<uint16_t> widths;
    int32_t showSymbolEdit;
  };
  // Fields a version lacks get defaults: the trades mask, no widths, and 1 for showSymbolEdit. The
  // version 4 file stores 0 there, so its value can't be mistaken for the default.
  const Case cases[] = {{1, TimeSalesSettings::kTrades, {}, 1},
                        {2, TimeSalesSettings::kTrades, {1200, 900}, 1},
                        {3, TimeSalesSettings::kBids | TimeSalesSettings::kTrades, {1200, 900}, 1},
                        {4, TimeSalesSettings::kBids | TimeSalesSettings::kTrades, {1200, 900}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TimeSalesSettings s;
    ASSERT_EQ(causeOfLoading(s, handMade(c.version)), 0);
    EXPECT_EQ(s.reserved, 9u);
    EXPECT_EQ(s.fromHour, 9);
    EXPECT_EQ(s.fromMinute, 45);
    EXPECT_EQ(s.toHour, 15);
    EXPECT_EQ(s.toMinute, 30);
    EXPECT_EQ(s.year, 2024);
    EXPECT_EQ(s.keepCount, 250);
    EXPECT_EQ(s.daily, 0);
    EXPECT_EQ(s.timeZone, 5);
    EXPECT_EQ(std::string(s.symbol.GetString()), "IBM");
    EXPECT_EQ(s.displayMask, c.mask);
    std::vector<uint16_t> widths;
    for (INT_PTR i = 0; i < s.columnWidths.GetSize(); ++i) widths.push_back(s.columnWidths[i]);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(s.showSymbolEdit, c.showSymbolEdit);
  }
}

TEST(TimeSalesFile, ForeignNewerAndShortFilesAreRefusedAndChangeNothing) {
  // The cut at 36 falls inside the text: 12 + 16 + 4 + 1 = 33 bytes come before the symbol, then
  // its length byte 3 and only "IB".
  const std::string v4 = handMade(4);
  struct Case {
    const char* what;
    std::string bytes;
    int cause;
  };
  const Case cases[] = {
      {"another magic number", handMade(4, 0xAAABBBFE), CArchiveException::badIndex},
      {"version 0", handMade(0), CArchiveException::badSchema},
      {"version 5", handMade(5), CArchiveException::badSchema},
      {"cut inside the last field", v4.substr(0, v4.size() - 2), CArchiveException::endOfFile},
      {"cut inside the symbol", v4.substr(0, 36), CArchiveException::endOfFile},
      {"empty", "", CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    TimeSalesSettings s;
    // The files carry "IBM" and 250. Even a cut in the last field must leave "KEEP" and the
    // default 100, so loading may change the settings only once everything has been read.
    s.symbol = "KEEP";
    EXPECT_EQ(causeOfLoading(s, c.bytes), c.cause) << c.what;
    EXPECT_EQ(std::string(s.symbol.GetString()), "KEEP") << c.what;
    EXPECT_EQ(s.keepCount, 100) << c.what;
  }
}

}  // namespace
