#pragma once
// Helpers of the calendar tests: values from UTC fields and UTC fields as text.
#include <cstdio>
#include <string>

#include "calendar/date.h"
#include "calendar/dateconv.h"

namespace caltest {

inline DateValue utc(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  return dateValueFromFields(mo, d, y, h, mi, s, ZONE_NONE);
}

// "YYYY-MM-DD hh:mm:ss" of a value read as UTC.
inline std::string utcText(DateValue v) {
  int mo, d, y, h, mi, s;
  dateconv::fieldsFromSeconds(v, mo, d, y, h, mi, s);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

// The same of a Date's local fields in a zone.
inline std::string localText(const Date& date, TimeZoneCode zone) {
  int mo, d, y, h, mi, s;
  date.getDateTime(mo, d, y, h, mi, s, zone);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

}  // namespace caltest
