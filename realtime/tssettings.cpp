/*
 * Copies and archives the settings record of a time-and-sales window: loading reads the fields in
 * the order in which storing writes them, but into a temporary record that replaces the live one
 * by assignment at the very end.
 */
#include "realtime/tssettings.h"

#include "platform/mfc/afx_except.h"

namespace realtime {

TimeSalesSettings& TimeSalesSettings::operator=(const TimeSalesSettings& o) {
  if (this == &o) return *this;
  version = o.version;
  reserved = o.reserved;
  toMinute = o.toMinute;
  toHour = o.toHour;
  fromMinute = o.fromMinute;
  fromHour = o.fromHour;
  month = o.month;
  day = o.day;
  year = o.year;
  keepCount = o.keepCount;
  daily = o.daily;
  timeZone = o.timeZone;
  symbol = o.symbol;
  displayMask = o.displayMask;
  columnWidths.Copy(o.columnWidths);
  showSymbolEdit = o.showSymbolEdit;
  return *this;
}

void TimeSalesSettings::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Writes kVersion, not the version member, so a record loaded from a version 2 file is saved
    // in the version 4 layout.
    ar << kMagic << kVersion << reserved << toMinute << toHour << fromMinute << fromHour << month << day << year
       << keepCount << daily << timeZone << symbol << displayMask;
    columnWidths.Serialize(ar);
    ar << showSymbolEdit;
    return;
  }
  uint32_t magic = 0;
  ar >> magic;
  if (magic != kMagic) AfxThrowArchiveException(CArchiveException::badIndex, nullptr, "time and sales");
  // Read into a copy: a file refused half-way leaves the settings as they were.
  TimeSalesSettings in;
  ar >> in.version;
  if (in.version < 1 || in.version > kVersion)
    AfxThrowArchiveException(CArchiveException::badSchema, nullptr, "time and sales");
  ar >> in.reserved >> in.toMinute >> in.toHour >> in.fromMinute >> in.fromHour >> in.month >> in.day >> in.year >>
      in.keepCount >> in.daily >> in.timeZone >> in.symbol;
  // The member default is 7 (all three kinds), so a file older than version 3 needs its
  // trades-only mask set here.
  in.displayMask = kTrades;
  if (in.version >= 3) ar >> in.displayMask;
  if (in.version >= 2) in.columnWidths.Serialize(ar);
  in.showSymbolEdit = 1;
  if (in.version >= 4) ar >> in.showSymbolEdit;
  *this = in;
}

}  // namespace realtime
