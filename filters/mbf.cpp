/*
 * Converts between IEEE floats and the four-byte MBF floats of the vendor files, and between date
 * values and the year-month-day numbers stored in them. Reading a date goes from bytes to float to
 * integer to DateValue, and a 0 along the way means no date.
 */
#include "filters/mbf.h"

#include <cmath>
#include <cstring>

#include "calendar/date.h"

namespace kadmos {

float mbfToFloat(uint32_t mbf) {
  const uint32_t exponent = mbf >> 24;
  // Subtracting 2 would leave no normal IEEE exponent, so these become 0.
  if (exponent <= 2) return 0.0f;
  const uint32_t sign = (mbf >> 23) & 1u;
  const uint32_t bits = sign << 31 | (exponent - 2) << 23 | (mbf & 0x7FFFFFu);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

bool floatToMbf(float value, uint32_t* mbf) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  uint32_t out = 0;
  if (exponent == 0xFF) return false;  // NaN, infinities
  if (exponent != 0) {                 // zeros and denormals stay 0
    if (exponent + 2 > 0xFF) return false;
    // The exponent moves to the top byte and the sign below it: 1.0f, 0x3F800000, becomes
    // 0x81000000.
    out = (exponent + 2) << 24 | (bits >> 31) << 23 | (bits & 0x7FFFFFu);
  }
  if (mbf) *mbf = out;
  return true;
}

uint32_t readMbfBytes(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void writeMbfBytes(uint8_t* p, uint32_t mbf) {
  p[0] = static_cast<uint8_t>(mbf);
  p[1] = static_cast<uint8_t>(mbf >> 8);
  p[2] = static_cast<uint8_t>(mbf >> 16);
  p[3] = static_cast<uint8_t>(mbf >> 24);
}

int32_t truncateToInt(float v, int32_t fallback) {
  // The lower bound is the next float below -2^31, so -2^31 itself passes. NaN fails both
  // comparisons and gives the fallback.
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return fallback;
  return static_cast<int32_t>(v);
}

DateValue dateValueFromYmdNumber(int64_t number) {
  if (number < 100 || number > 99999999) return 0;
  int year;
  if (number < 1000000) {
    const int yy = static_cast<int>(number / 10000);
    // 991231 is in 1999 and 51231 in 2005; seven digits count from 1900, so 1051231 is in 2005
    // too.
    year = yy < 10 ? 2000 + yy : 1900 + yy;
  } else if (number < 10000000) {
    year = 1900 + static_cast<int>(number / 10000);
  } else {
    year = static_cast<int>(number / 10000);
  }
  const int month = static_cast<int>(number / 100 % 100);
  const int day = static_cast<int>(number % 100);
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year)) return 0;
  const DateValue v = dateValueAtNoon(month, day, year);
  return v > DATE_INVALID ? v : 0;
}

uint32_t dateValueToFileDateNumber(DateValue value, TimeZoneCode zone) {
  if (value <= DATE_INVALID) return 0;
  const Date d(value);
  int month, day, year;
  d.getDate(month, day, year, zone);
  // 2005 becomes 105 and 1995 becomes 95. 1900 to 1909 keep four digits, as 5 alone would read
  // back as 2005.
  if (year >= 2000) year -= 1900;
  else if (year >= 1910) year %= 100;
  if (year < 0) return 0;
  return static_cast<uint32_t>(year) * 10000u + static_cast<uint32_t>(month) * 100u + static_cast<uint32_t>(day);
}

DateValue dateValueFromMbfBytes(const uint8_t* p) {
  return dateValueFromYmdNumber(truncateToInt(mbfAt(p), 0));
}

}  // namespace kadmos
