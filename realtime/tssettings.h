#pragma once
// The settings of a time-and-sales window as its ".tns" file keeps them
// (little-endian, the framework's archive):
//
//   u32 magic 0xAAABBBFF, u32 version (4 written; 1 to 4 read), u32 reserved,
//   u16 toMinute, toHour, fromMinute, fromHour (0xFFFF: the last fromMinute
//   minutes), month, day, year (all 0: today), keepCount, u32 daily,
//   u8 timeZone, the symbol as a framework string,
//   from version 3 u8 displayMask (older: trades only),
//   from version 2 the column widths as a framework word array (older: none),
//   in version 4 u32 showSymbolEdit.
//
// The ticks themselves are not stored. A wrong magic number raises the
// archive exception badIndex, a version of 0 or above 4 badSchema, and a
// file that ends early endOfFile; the record is only changed once the whole
// file has been read.
#include <cstdint>

#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_string.h"

namespace realtime {

struct TimeSalesSettings {
  static constexpr uint32_t kMagic = 0xAAABBBFF;
  static constexpr uint32_t kVersion = 4;
  static constexpr uint16_t kLastMinutes = 0xFFFF;
  // displayMask bits.
  static constexpr uint8_t kBids = 1, kAsks = 2, kTrades = 4;

  uint32_t version = kVersion;
  uint32_t reserved = 0;
  uint16_t toMinute = 0;
  uint16_t toHour = 17;
  uint16_t fromMinute = 5;
  uint16_t fromHour = kLastMinutes;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t year = 0;
  uint16_t keepCount = 100;
  int32_t daily = 1;
  uint8_t timeZone = 0;
  CString symbol;
  uint8_t displayMask = kBids | kAsks | kTrades;
  CWordArray columnWidths;
  int32_t showSymbolEdit = 1;

  TimeSalesSettings() = default;
  TimeSalesSettings(const TimeSalesSettings& o) { *this = o; }
  TimeSalesSettings& operator=(const TimeSalesSettings& o);

  bool lastMinutes() const { return fromHour == kLastMinutes; }
  bool today() const { return month == 0 && day == 0 && year == 0; }
  void Serialize(CArchive& ar);
};

}  // namespace realtime
