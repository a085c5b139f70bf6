#pragma once
// Calendar time and the machine's time zone. The zone comes from the C
// library's rules (the TZ variable, else /etc/localtime) and is described
// the way Windows describes it: biases in minutes that turn local time into
// UTC, and this year's two transitions as "n-th weekday of a month" rules.
// GetTickCount and Sleep live with the loop's clock (clock.h).
#include <ctime>

#include "platform/win32/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1..12
  WORD wDayOfWeek;  // 0 Sunday .. 6 Saturday
  WORD wDay;        // day of the month; in a zone rule, the week 1..5 (5 = last)
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // UTC = local time + Bias (minutes), standard time
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;  // when standard time begins, in daylight local time
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;  // when daylight time begins, in standard local time
  LONG DaylightBias;        // usually -60
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;  // the zone has no daylight saving
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
// FALSE for fields out of range (ERROR_INVALID_PARAMETER).
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// The zone now in force; reads TZ again on every call.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi);

namespace platform::win32 {

// The zone as GetTimeZoneInformation gives it at the moment `when`: the rules
// of the local year of `when`, and whether daylight time is in force then.
// Uses the C library's current zone (call tzset after changing TZ).
DWORD timeZoneInformationAt(time_t when, TIME_ZONE_INFORMATION* tzi);

// FILETIME <-> seconds since 1970 (sub-second part dropped).
FILETIME fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);
int64_t unixFromFileTime(const FILETIME& ft);

}  // namespace platform::win32
