// GetTimeZoneInformation from the C library's rules, and file times both ways.
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/systime.h"
#include "gtest/gtest.h"

namespace {

struct Rule {
  WORD month, dayOfWeek, week, hour, minute;
};

struct Zone {
  const char* tz;
  LONG bias, daylightBias;
  Rule standard, daylight;  // month 0: no daylight saving
  DWORD inJanuary, inJuly;  // what is in force mid-January and mid-July 2024
  const char* standardName;
  const char* daylightName;
};

std::string narrow(const WCHAR* w) {
  std::string s;
  for (; *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}

class TimeZone : public ::testing::TestWithParam<Zone> {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) saved_ = old, hadTz_ = true;
    const char* tz = GetParam().tz;
    // Named zones need the zone database; the POSIX rules do not.
    bool named = std::string(tz).find('/') != std::string::npos && std::string(tz).find(',') == std::string::npos;
    if (named &&
        !std::filesystem::exists(std::string("/usr/share/zoneinfo/") + tz))
      GTEST_SKIP() << "no zone data for " << tz;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  void TearDown() override {
    if (hadTz_) ::setenv("TZ", saved_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  static time_t utc(int y, int m, int d) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    return timegm(&t);
  }
  std::string saved_;
  bool hadTz_ = false;
};

void expectRule(const SYSTEMTIME& st, const Rule& r, const char* what) {
  EXPECT_EQ(st.wYear, 0) << what;
  EXPECT_EQ(st.wMonth, r.month) << what;
  if (r.month == 0) return;
  EXPECT_EQ(st.wDayOfWeek, r.dayOfWeek) << what;
  EXPECT_EQ(st.wDay, r.week) << what;
  EXPECT_EQ(st.wHour, r.hour) << what;
  EXPECT_EQ(st.wMinute, r.minute) << what;
  EXPECT_EQ(st.wSecond, 0) << what;
}

TEST_P(TimeZone, AsWindowsDescribesIt) {
  const Zone& z = GetParam();
  TIME_ZONE_INFORMATION tzi;
  EXPECT_EQ(platform::win32::timeZoneInformationAt(utc(2024, 1, 15), &tzi), z.inJanuary);
  EXPECT_EQ(tzi.Bias, z.bias);
  EXPECT_EQ(tzi.StandardBias, 0);
  EXPECT_EQ(tzi.DaylightBias, z.daylightBias);
  expectRule(tzi.StandardDate, z.standard, "standard date");
  expectRule(tzi.DaylightDate, z.daylight, "daylight date");
  EXPECT_EQ(narrow(tzi.StandardName), z.standardName);
  EXPECT_EQ(narrow(tzi.DaylightName), z.daylightName);
  EXPECT_EQ(platform::win32::timeZoneInformationAt(utc(2024, 7, 15), &tzi), z.inJuly);

  // The call itself reads the same zone now.
  TIME_ZONE_INFORMATION now;
  DWORD id = GetTimeZoneInformation(&now);
  EXPECT_EQ(now.Bias, z.bias);
  EXPECT_EQ(id == TIME_ZONE_ID_UNKNOWN, z.standard.month == 0);
}

constexpr DWORD U = TIME_ZONE_ID_UNKNOWN, S = TIME_ZONE_ID_STANDARD, D = TIME_ZONE_ID_DAYLIGHT;

INSTANTIATE_TEST_SUITE_P(
    Zones, TimeZone,
    ::testing::Values(
        Zone{"UTC", 0, 0, {}, {}, U, U, "UTC", "UTC"},
        Zone{"JST-9", -540, 0, {}, {}, U, U, "JST", "JST"},
        // Second Sunday of March 02:00 standard time; first Sunday of November 02:00 daylight time.
        Zone{"America/New_York", 300, -60, {11, 0, 1, 2, 0}, {3, 0, 2, 2, 0}, S, D, "EST", "EDT"},
        Zone{"EST5EDT,M3.2.0,M11.1.0", 300, -60, {11, 0, 1, 2, 0}, {3, 0, 2, 2, 0}, S, D, "EST", "EDT"},
        // Last Sundays: 27 October 2024 is both the fourth and the last one.
        Zone{"Europe/Berlin", -60, -60, {10, 0, 5, 3, 0}, {3, 0, 5, 2, 0}, S, D, "CET", "CEST"},
        Zone{"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {10, 0, 5, 3, 0}, {3, 0, 5, 2, 0}, S, D, "CET", "CEST"},
        // Daylight time across the year's end.
        Zone{"Australia/Sydney", -600, -60, {4, 0, 1, 3, 0}, {10, 0, 1, 2, 0}, D, S, "AEST", "AEDT"},
        // Half an hour of daylight saving, half-hour offsets.
        Zone{"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", -630, -30, {4, 0, 1, 2, 0}, {10, 0, 1, 2, 0}, D, S, "+1030",
             "+11"},
        // A fourth Sunday that is sometimes the last one stays the fourth.
        Zone{"XST3XDT,M3.4.0,M10.4.0", 180, -60, {10, 0, 4, 2, 0}, {3, 0, 4, 2, 0}, S, D, "XST", "XDT"}));

TEST(SystemTime, FileTimesRoundTrip) {
  SYSTEMTIME st{2024, 2, 0, 29, 23, 59, 58, 123};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(platform::win32::unixFromFileTime(ft), 1709251198);
  SYSTEMTIME back;
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wMonth, 2);
  EXPECT_EQ(back.wDay, 29);
  EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(back.wHour, 23);
  EXPECT_EQ(back.wMilliseconds, 123);
  SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};  // no 29 February in 2023
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  FILETIME epoch = platform::win32::fileTimeFromUnix(0);
  EXPECT_EQ((static_cast<uint64_t>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime, 116444736000000000ull);
  EXPECT_EQ(CompareFileTime(&epoch, &ft), -1);
}

}  // namespace
