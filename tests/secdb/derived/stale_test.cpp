// Whether a stored history lacks the last completed session: the walk back
// over running sessions, holidays and calendars that never complete one.
#include <gtest/gtest.h>

#include <vector>

#include "calendar/date.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/composite.h"

namespace {

// One session 09:30-16:00 Monday to Friday, times in UTC.
SESSION_INFO dayOnly() {
  SESSION_INFO s{};
  s.recordSize = SESSION_INFO_SIZE;
  s.bSession[0] = 1;
  s.tradeDays[0] = MASK_WEEKDAYS;
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.chTimeZone = ZONE_NONE;
  s.bIsFirstSessionSameDay = 1;
  s.bSingleSessionStandard = 1;
  s.dailyPeriod = MASK_WEEKDAYS;
  return s;
}

Date utc(int y, int mo, int d, int h, int mi, int s) {
  Date r(dateValueFromFields(mo, d, y, h, mi, s, ZONE_NONE));
  r.zone = ZONE_NONE;
  return r;
}

struct Holidays {
  HOLIDAYS_INFO* info = nullptr;
  explicit Holidays(const std::vector<Date>& days) {
    info = allocHolidaysInfo(int(days.size()));
    HOLIDAY_ENTRY* e = holidayEntries(info);
    for (size_t i = 0; i < days.size(); ++i) {
      int m, d, y;
      days[i].getDate(m, d, y, ZONE_NONE);
      e[i].month = int8_t(m);
      e[i].day = int8_t(d);
      e[i].year = int16_t(y);
      e[i].session = HOLIDAY_ALL_SESSIONS;
      e[i].time = HOLIDAY_NO_SESSION;
    }
    info->bAreAllHolidaysFull = 1;
  }
  ~Holidays() { freeHolidaysInfo(info); }
};

bool staleAt(const SESSION_INFO& s, const HOLIDAYS_INFO* h, Date last, int sameDay, const Date& now) {
  return isHistoryStaleAt(&s, h, &last, sameDay, now);
}

TEST(HistoryStale, TheLastSecondOfTheLatestClosedSessionIsFreshOneSecondEarlierIsStale) {
  const SESSION_INFO s = dayOnly();
  struct Case {
    const char* what;
    Date now;
    Date lastSecond;  // of the latest closed session
  };
  const Case cases[] = {
      {"after the close", utc(2023, 11, 15, 18, 0, 0), utc(2023, 11, 15, 15, 59, 59)},
      {"during the session", utc(2023, 11, 15, 12, 0, 0), utc(2023, 11, 14, 15, 59, 59)},
      {"at the close", utc(2023, 11, 15, 16, 0, 0), utc(2023, 11, 14, 15, 59, 59)},
      {"Monday before the open", utc(2023, 11, 13, 8, 0, 0), utc(2023, 11, 10, 15, 59, 59)},
      {"on a Sunday", utc(2023, 11, 12, 12, 0, 0), utc(2023, 11, 10, 15, 59, 59)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(staleAt(s, nullptr, c.lastSecond, 0, c.now)) << c.what;
    Date earlier = c.lastSecond;
    earlier.value -= 1;
    EXPECT_TRUE(staleAt(s, nullptr, earlier, 0, c.now)) << c.what;
  }
}

TEST(HistoryStale, HolidaysAreSteppedOverToTheTradingDayBefore) {
  const SESSION_INFO s = dayOnly();
  // Thanksgiving and the Wednesday before it.
  Holidays h({utc(2023, 11, 22, 12, 0, 0), utc(2023, 11, 23, 12, 0, 0)});
  const Date now = utc(2023, 11, 23, 18, 0, 0);
  EXPECT_FALSE(staleAt(s, h.info, utc(2023, 11, 21, 15, 59, 59), 0, now));
  EXPECT_TRUE(staleAt(s, h.info, utc(2023, 11, 21, 15, 59, 58), 0, now));
}

TEST(HistoryStale, ByCalendarDay) {
  const SESSION_INFO s = dayOnly();
  const Date evening = utc(2023, 11, 15, 18, 0, 0), noon = utc(2023, 11, 15, 12, 0, 0);
  // A daily record's date (a Julian day) is its day.
  const Date tuesday(DateValue(julianDay(11, 14, 2023))), wednesday(DateValue(julianDay(11, 15, 2023)));
  const Date thursday(DateValue(julianDay(11, 16, 2023)));
  EXPECT_TRUE(staleAt(s, nullptr, tuesday, 1, evening));
  EXPECT_TRUE(staleAt(s, nullptr, wednesday, 1, evening));  // that day's session is over
  EXPECT_FALSE(staleAt(s, nullptr, wednesday, 1, noon));    // still running
  EXPECT_FALSE(staleAt(s, nullptr, thursday, 1, evening));  // the day after the last record
}

TEST(HistoryStale, ACalendarThatNeverCompletesASessionAnswersStale) {
  const Date now = utc(2023, 11, 15, 18, 0, 0);
  const Date recent = utc(2023, 11, 15, 17, 0, 0);
  SESSION_INFO none = dayOnly();
  none.bSession[0] = 0;
  EXPECT_TRUE(staleAt(none, nullptr, recent, 0, now));
  EXPECT_TRUE(staleAt(none, nullptr, recent, 1, now));
  // Three weeks of holidays: the walk gives up after two.
  std::vector<Date> every;
  for (int k = 0; k < 21; ++k) {
    Date d = utc(2023, 10, 26, 12, 0, 0);
    d.value += DateValue(k) * SECONDS_PER_DAY;
    every.push_back(d);
  }
  Holidays closed(every);
  EXPECT_TRUE(staleAt(dayOnly(), closed.info, recent, 0, now));
  EXPECT_TRUE(staleAt(dayOnly(), closed.info, recent, 1, now));
  // Without session rules at all.
  EXPECT_TRUE(isHistoryStaleAt(nullptr, nullptr, &recent, 0, now));
}

}  // namespace
