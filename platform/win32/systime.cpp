/*
 * Converts between Unix time, FILETIME ticks and broken-down SYSTEMTIME fields, and describes the
 * C library's time zone as Windows-style biases and weekday rules. The C library offers no list of
 * a zone's changes, so they are found by probing localtime_r through the year and narrowing each
 * change to its second. The first change into and the first out of daylight time then supply the
 * biases, names and rules. The conversions all go through one 64-bit tick count, split into two
 * halves only at the edges.
 */
#include "platform/win32/systime.h"

#include <time.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/errors.h"

namespace {

constexpr int64_t kUnixEpochIn1601 = 11644473600;  // seconds from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000;

struct Regime {
  bool dst = false;
  long offset = 0;  // seconds east of UTC
  std::string name;
  // The name is left out, so a new abbreviation with the same offset and daylight state is no
  // change.
  bool sameAs(const Regime& o) const { return dst == o.dst && offset == o.offset; }
};

Regime regimeAt(time_t t) {
  struct tm r {};
  localtime_r(&t, &r);
  return {r.tm_isdst > 0, r.tm_gmtoff, r.tm_zone ? r.tm_zone : ""};
}

// timegm reads the fields as UTC, so the local zone cannot shift the result.
time_t utcOf(int year, int month, int day) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return timegm(&t);
}

struct Transition {
  time_t when;  // first second of the new regime
  Regime before, after;
  struct tm wall;  // local time of the moment, on the clock that was in force before
};

// The changes of daylight state whose local date lies in `year`.
std::vector<Transition> transitionsIn(int year) {
  std::vector<Transition> out;
  const time_t step = 12 * 3600;  // two changes never lie this close
  // Local dates run ahead of or behind UTC by several hours, so the scan starts two days early and
  // ends two days late; the check on the local year below drops what lies outside.
  time_t t = utcOf(year, 1, 1) - 2 * 86400;
  const time_t end = utcOf(year + 1, 1, 1) + 2 * 86400;
  Regime prev = regimeAt(t);
  for (t += step; t <= end; t += step) {
    Regime cur = regimeAt(t);
    if (cur.sameAs(prev)) continue;
    time_t lo = t - step, hi = t;
    // Bisection: lo is always in the old regime and hi never is, so hi ends as the first second of
    // the change. The 43200 seconds of a step need at most 16 halvings.
    while (hi - lo > 1) {
      time_t mid = lo + (hi - lo) / 2;
      (regimeAt(mid).sameAs(prev) ? lo : hi) = mid;
    }
    // A change of offset alone is not recorded, but it still becomes the regime that later probes
    // are compared with.
    if (cur.dst != prev.dst) {
      Transition tr{hi, prev, cur, {}};
      // Adding the old offset and splitting the sum as UTC gives the clock reading before the
      // change: 07:00 UTC with an offset of -18000 seconds gives 02:00.
      time_t wall = hi + prev.offset;
      gmtime_r(&wall, &tr.wall);
      if (tr.wall.tm_year + 1900 == year) out.push_back(tr);
    }
    prev = cur;
  }
  return out;
}

// Probes the whole year again on every call; empty when the year has no change in that direction.
std::optional<Transition> firstTransition(int year, bool intoDaylight) {
  for (auto& tr : transitionsIn(year))
    if (tr.after.dst == intoDaylight) return tr;
  return std::nullopt;
}

int daysInMonth(int year, int month) {
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return len[month - 1] + (month == 2 && leap ? 1 : 0);
}

// True when the same weekday a week later falls in the next month: in a 31-day month the 25th
// qualifies (32 > 31), the 24th does not (31).
bool isLastOfMonth(const struct tm& d) {
  return d.tm_mday + 7 > daysInMonth(d.tm_year + 1900, d.tm_mon + 1);
}

// "n-th weekday of the month" form of a transition. A fourth weekday that is
// also the month's last one is "last" (5) only when later years agree.
SYSTEMTIME ruleOf(const Transition& tr, int year, bool intoDaylight) {
  const struct tm& d = tr.wall;
  // Days 1 to 7 are week 1, 8 to 14 week 2, and so on; days 29 to 31 give 5 directly, which
  // already means the last one.
  int week = (d.tm_mday - 1) / 7 + 1;
  if (week == 4 && isLastOfMonth(d)) {
    week = 5;
    for (int y = year + 1; y <= year + 7; ++y) {
      auto later = firstTransition(y, intoDaylight);
      // A year whose change is absent, in another month or on another weekday says nothing about
      // this rule. One that falls on the same weekday but not the month's last, such as the 24th
      // of a 31-day month, proves a fixed fourth week.
      if (!later || later->wall.tm_mon != d.tm_mon || later->wall.tm_wday != d.tm_wday) continue;
      if (!isLastOfMonth(later->wall)) {
        week = 4;
        break;
      }
    }
  }
  // wYear stays 0, which in a Windows zone rule marks a date that recurs each year.
  SYSTEMTIME st{};
  st.wMonth = static_cast<WORD>(d.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(d.tm_wday);
  st.wDay = static_cast<WORD>(week);
  st.wHour = static_cast<WORD>(d.tm_hour);
  st.wMinute = static_cast<WORD>(d.tm_min);
  st.wSecond = static_cast<WORD>(d.tm_sec);
  return st;
}

void copyName(WCHAR (&dst)[32], const std::string& src) {
  size_t n = 0;
  // Stops at 31 characters to leave room for the zero. The cast keeps bytes above 127 from being
  // sign-extended; each byte becomes one WCHAR, with no decoding.
  for (; n < src.size() && n < 31; ++n) dst[n] = static_cast<unsigned char>(src[n]);
  dst[n] = 0;
}

void fill(SYSTEMTIME* st, const struct tm& t, int millis) {
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = static_cast<WORD>(millis);
}

// A value with the top bit set comes out negative, which FileTimeToSystemTime uses to refuse it.
int64_t ticksOf(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME fromTicks(uint64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

namespace platform::win32 {

DWORD timeZoneInformationAt(time_t when, TIME_ZONE_INFORMATION* tzi) {
  if (!tzi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(tzi, 0, sizeof *tzi);
  struct tm local {};
  localtime_r(&when, &local);
  int year = local.tm_year + 1900;
  auto into = firstTransition(year, true);
  auto out = firstTransition(year, false);
  Regime now = regimeAt(when);
  // Unless the local year has a change in both directions, the zone is reported as one without
  // daylight time, using the offset in force at `when`.
  if (!into || !out) {
    tzi->Bias = static_cast<LONG>(-now.offset / 60);
    copyName(tzi->StandardName, now.name);
    copyName(tzi->DaylightName, now.name);
    return TIME_ZONE_ID_UNKNOWN;
  }
  // Both offsets come from the change into daylight time. The two changes were looked up
  // separately, so it does not matter which comes first in the year, as in the southern
  // hemisphere.
  long standard = into->before.offset, daylight = into->after.offset;
  tzi->Bias = static_cast<LONG>(-standard / 60);
  tzi->StandardBias = 0;
  // With standard at 3600 and daylight at 7200 seconds east, Bias is -60 and DaylightBias -60, so
  // daylight local time minus 120 minutes is UTC.
  tzi->DaylightBias = static_cast<LONG>(-(daylight - standard) / 60);
  tzi->StandardDate = ruleOf(*out, year, false);
  tzi->DaylightDate = ruleOf(*into, year, true);
  copyName(tzi->StandardName, into->before.name);
  copyName(tzi->DaylightName, into->after.name);
  return now.dst ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

FILETIME fileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  // One tick is 100 nanoseconds, so smaller remainders are dropped. Second 0 of 1970 becomes
  // 116444736000000000 ticks.
  return fromTicks(static_cast<uint64_t>((seconds + kUnixEpochIn1601) * kTicksPerSecond + nanoseconds / 100));
}

int64_t unixFromFileTime(const FILETIME& ft) {
  int64_t ticks = ticksOf(ft);
  return ticks / kTicksPerSecond - kUnixEpochIn1601;
}

}  // namespace platform::win32

using platform::win32::fileTimeFromUnix;

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  // One clock reading supplies both seconds and milliseconds, so the two cannot straddle a second.
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  localtime_r(&ts.tv_sec, &t);
  fill(st, t, static_cast<int>(ts.tv_nsec / 1000000));
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  gmtime_r(&ts.tv_sec, &t);
  fill(st, t, static_cast<int>(ts.tv_nsec / 1000000));
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (!ft) return;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  *ft = fileTimeFromUnix(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The month is checked before daysInMonth uses it as a table index, so the order of these tests
  // matters. wDayOfWeek is neither checked nor used.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > daysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct tm t {};
  t.tm_year = st->wYear - 1900;
  t.tm_mon = st->wMonth - 1;
  t.tm_mday = st->wDay;
  t.tm_hour = st->wHour;
  t.tm_min = st->wMinute;
  t.tm_sec = st->wSecond;
  *ft = fileTimeFromUnix(timegm(&t), static_cast<uint32_t>(st->wMilliseconds) * 1000000u);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || ticksOf(*ft) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ticks = ticksOf(*ft);
  time_t secs = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochIn1601);
  struct tm t {};
  gmtime_r(&secs, &t);
  // A millisecond is 10000 ticks: a remainder of 1234567 gives 123. The negative check above keeps
  // the remainder from being negative.
  fill(st, t, static_cast<int>((ticks % kTicksPerSecond) / 10000));
  return TRUE;
}

// The offset in force at that moment (Windows uses today's offset, which
// puts summer files an hour off in winter).
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Whole seconds serve only to look up the offset; the shift is applied to the full tick count,
  // so the sub-second part survives.
  time_t secs = static_cast<time_t>(platform::win32::unixFromFileTime(*ft));
  *local = fromTicks(static_cast<uint64_t>(ticksOf(*ft) + regimeAt(secs).offset * kTicksPerSecond));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Compared unsigned, so values with the top bit set sort last instead of first. Neither pointer
  // may be null.
  uint64_t x = static_cast<uint64_t>(ticksOf(*a)), y = static_cast<uint64_t>(ticksOf(*b));
  return x < y ? -1 : x > y ? 1 : 0;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi) {
  // localtime_r is not required to look at TZ again by itself, so a changed variable is picked up
  // here.
  tzset();
  return platform::win32::timeZoneInformationAt(time(nullptr), tzi);
}
