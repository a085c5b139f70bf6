#pragma once
// Helpers of the price-database tests: dates of January 2024 (the 1st is a
// Monday), records, small daily securities and the regular session.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "calendar/pricerecord.h"
#include "rt/session/sessioninfo.h"
#include "secdb/security.h"

namespace sectest {

// The value of a field of a packed layout (an index entry's dates and
// prices lie unaligned): EXPECT_EQ takes references, and a reference to an
// unaligned field is undefined, so the field is copied first.
template <class T>
T packed(T field) {
  return field;
}

// Noon of a day, the seconds form.
inline DateValue day(int y, int mo, int d) { return dateValueAtNoon(mo, d, y); }
inline DateValue jan(int d) { return day(2024, 1, d); }
// A Julian day number (the form older files store).
inline DateValue julian(int y, int mo, int d) { return DateValue(julianDay(mo, d, y)); }
inline DateValue utc(int y, int mo, int d, int h, int mi, int s) {
  return dateValueFromFields(mo, d, y, h, mi, s, ZONE_NONE);
}

inline PriceRecord rec(DateValue date, float close, float high = MISSING_VALUE_FLOAT, float low = MISSING_VALUE_FLOAT,
                       float open = MISSING_VALUE_FLOAT, int32_t volume = MISSING_VALUE,
                       int32_t openInterest = MISSING_VALUE) {
  PriceRecord r;
  r.date = date;
  r.close = close;
  r.high = high;
  r.low = low;
  r.open = open;
  r.volume = volume;
  r.openInterest = openInterest;
  return r;
}

// The regular session: one session a weekday, 9:30 to 16:00 Eastern.
inline SESSION_INFO regularSession() {
  SESSION_INFO info{};
  info.recordSize = SESSION_INFO_SIZE;
  info.bSession[0] = 1;
  info.tradeDays[0] = MASK_WEEKDAYS;
  info.sStartTime[0] = sessionTime(9, 30);
  info.sEndTime[0] = sessionTime(16, 0);
  info.chTimeZone = ZONE_EASTERN;
  info.bIsFirstSessionSameDay = 1;
  info.bSingleSessionStandard = 1;
  info.dailyPeriod = MASK_WEEKDAYS;
  return info;
}

// A Monday-to-Friday daily security.
inline void makeDaily(Security& s) {
  s.storedPeriod = s.period = MASK_WEEKDAYS;
}

inline int32_t put(Security& s, PriceRecord r) { return s.putRec(s.recordCount, r); }

// Every field of the first `want.recordCount` records of both, record by record.
inline void expectSameRecords(const Security& got, const Security& want) {
  for (int32_t i = 0; i < want.recordCount; ++i) {
    EXPECT_EQ(got.dateAt(i), want.dateAt(i)) << i;
    EXPECT_EQ(got.openAt(i), want.openAt(i)) << i;
    EXPECT_EQ(got.highAt(i), want.highAt(i)) << i;
    EXPECT_EQ(got.lowAt(i), want.lowAt(i)) << i;
    EXPECT_EQ(got.closeAt(i), want.closeAt(i)) << i;
    EXPECT_EQ(got.volumeAt(i), want.volumeAt(i)) << i;
    EXPECT_EQ(got.openIntAt(i), want.openIntAt(i)) << i;
  }
}

inline std::string text(DateValue v) {
  int mo, d, y, h, mi, sec;
  dateconv::fieldsFromSeconds(dateValueFromJulian(v), mo, d, y, h, mi, sec);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
  return buf;
}

}  // namespace sectest
