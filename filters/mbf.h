#pragma once
// Microsoft Binary Format singles, the 4-byte numbers of the CompuTrac/
// MetaStock, CSI and TeleChart files (little-endian: three mantissa bytes
// whose top bit is the sign, then the exponent byte), and the date numbers
// stored in them.
#include <cstdint>

#include "calendar/datevalue.h"
#include "filters/kadmos32.h"

namespace kadmos {

// Exponent bytes 0, 1 and 2 give 0.0 (1 and 2 have no single-precision
// counterpart of the same form); every other pattern is a finite value.
KADMOS32_API float mbfToFloat(uint32_t mbf);
// False for NaN, infinities and values beyond the format's range (above
// about 1.7e38); +0.0, -0.0 and values too small for the format give 0.
KADMOS32_API bool floatToMbf(float value, uint32_t* mbf);

KADMOS32_API uint32_t readMbfBytes(const uint8_t* p);
KADMOS32_API void writeMbfBytes(uint8_t* p, uint32_t mbf);
inline float mbfAt(const uint8_t* p) { return mbfToFloat(readMbfBytes(p)); }

// A float truncated toward zero, or fallback when it does not fit 32 bits
// (or is NaN).
KADMOS32_API int32_t truncateToInt(float v, int32_t fallback);

// The date of a date number, at noon: three to six digits YYMMDD (00-09 the
// 2000s, 10-99 the 1900s; 101 is 2000-01-01), seven digits the year - 1900
// before MMDD (1000101 is 2000-01-01), eight digits YYYYMMDD. 0 for any
// other number and for a day that does not exist.
KADMOS32_API DateValue dateValueFromYmdNumber(int64_t number);
// The date number written for a value: from 2000 on the seven-digit form,
// 1910-1999 YYMMDD, other years YYYYMMDD; 0 for no date (0 or 1). The
// calendar fields are read in the given zone.
KADMOS32_API uint32_t dateValueToFileDateNumber(DateValue value, TimeZoneCode zone);
// The date of a 4-byte date field.
KADMOS32_API DateValue dateValueFromMbfBytes(const uint8_t* p);

}  // namespace kadmos
