// Intraday bars under trading sessions and holidays: the single-session
// engine, the session walker, and their agreement.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "calendar/sessionrules.h"
#include "calendar_util.h"
#include "rt/session/sessioninfo.h"

using caltest::localText;

namespace {

// One session as local times of day. An end earlier than the start, as in 18:00 to 06:00, runs
// past midnight, and 00:00 to 00:00 is used below for a whole day.
struct Session {
  int startHour, startMinute, endHour, endMinute;
  TradingDayMask mask = 'D';
};

// Builds a record whose sessions take slots 0, 1 and so on in list order. With sameDay false, an
// evening session can belong to the next day's trading; with single true, the record is served by
// the single-session engine.
SESSION_INFO record(std::initializer_list<Session> sessions, bool sameDay = true, bool single = false,
                    TimeZoneCode zone = ZONE_EASTERN) {
  // Zeroes the whole record, so slots beyond the list stay switched off and an empty list yields a
  // record without a session.
  SESSION_INFO r{};
  r.recordSize = SESSION_INFO_SIZE;
  int i = 0;
  for (const Session& s : sessions) {
    r.bSession[i] = 1;
    r.tradeDays[i] = s.mask;
    r.sStartTime[i] = sessionTime(s.startHour, s.startMinute);
    r.sEndTime[i] = sessionTime(s.endHour, s.endMinute);
    ++i;
  }
  r.chTimeZone = zone;
  r.bIsFirstSessionSameDay = sameDay ? 1 : 0;
  r.bSingleSessionStandard = single ? 1 : 0;
  r.dailyPeriod = 'D';
  return r;
}

// The same record for the session walker.
SESSION_INFO walkerOnly(SESSION_INFO r) {
  // The parameter is a copy, so the caller's record keeps its flag and the same hours can be run
  // through both engines.
  r.bSingleSessionStandard = 0;
  return r;
}

struct Holiday {
  // With an hour given, the session still trades but ends at that time: session 0 with 13:00
  // closes at 13:00.
  int year, month, day, session, hour = -1, minute = 0;  // hour -1: the session does not trade
};

// Owns a holiday block and hands out a plain pointer to it. The list has to outlive each call that
// gets the pointer, which is why the tests keep the lists as named variables.
struct HolidayList {
  explicit HolidayList(std::initializer_list<Holiday> list) {
    bool allFull = true;
    info.reset(allocHolidaysInfo(int(list.size())));
    HOLIDAY_ENTRY* e = holidayEntries(info.get());
    int i = 0;
    for (const Holiday& h : list) {
      e[i].year = int16_t(h.year);
      e[i].month = int8_t(h.month);
      e[i].day = int8_t(h.day);
      e[i].session = int16_t(h.session);
      e[i].time = h.hour < 0 ? HOLIDAY_NO_SESSION : sessionTime(h.hour, h.minute);
      // One entry for a single session is enough to clear the flag for the entire list, so full
      // and partial holidays in one list count as not all full.
      allFull = allFull && h.session == HOLIDAY_ALL_SESSIONS;
      ++i;
    }
    info->bAreAllHolidaysFull = allFull ? 1 : 0;
  }
  const HOLIDAYS_INFO* get() const { return info.get(); }
  // The block comes from allocHolidaysInfo and must go back through freeHolidaysInfo, so the
  // default delete of unique_ptr cannot be used.
  struct Free {
    void operator()(HOLIDAYS_INFO* p) const { freeHolidaysInfo(p); }
  };
  std::unique_ptr<HOLIDAYS_INFO, Free> info;
};

// Takes year, month, day, while setDateTime wants day, month, year; the swap happens here, so that
// test dates read in the same order as the expected texts.
Date at(int y, int mo, int d, int h, int mi, TimeZoneCode zone = ZONE_EASTERN, int s = 0) {
  Date x;
  x.setDateTime(d, mo, y, h, mi, s, zone);
  return x;
}

// Formats in the Date's own zone, so expected strings are local clock times and stay the same
// across a change of the clocks.
std::string text(const Date& d) { return localText(d, ZONE_OWN); }

// 6.5 hours make 13 bars of 30 minutes, the count behind the whole-day (13) and whole-week (65)
// steps.
const SESSION_INFO kStandard = record({{9, 30, 16, 0}}, true, true);
// With 15-minute bars the first session has 27 and the second 2, so 29 a day and 145 a week; the
// gap from 15:15 to 15:45 belongs to neither.
const SESSION_INFO kTwoSessions = record({{8, 30, 15, 15}, {15, 45, 16, 15}});

}  // namespace

// A start outside the session is first taken back to the last bar before it, then the steps are
// counted. Wednesday 08:00 minus 1 becomes Tuesday 15:30 and then 15:00. Zero steps leave even an
// unaligned time as it is, so 10:17 stays 10:17.
TEST(SingleSession, StepsAndCountsOfTheStandardDay) {
  const HolidayList labourDay({{1999, 9, 6, HOLIDAY_ALL_SESSIONS}});
  struct Case {
    const char* what;
    Date start;
    int32_t n;  // > 0 addPeriods, < 0 subPeriods, 0 addPeriods(0)
    const HOLIDAYS_INFO* holidays;
    const char* expected;
  } cases[] = {
      {"Friday 15:30 + 1", at(1999, 9, 10, 15, 30), 1, nullptr, "1999-09-13 09:30:00"},
      {"Monday 09:30 - 1", at(1999, 9, 13, 9, 30), -1, nullptr, "1999-09-10 15:30:00"},
      {"Friday 15:30 + 1 over a Monday holiday", at(1999, 9, 3, 15, 30), 1, labourDay.get(), "1999-09-07 09:30:00"},
      {"Tuesday 09:30 - 1 over a Monday holiday", at(1999, 9, 7, 9, 30), -1, labourDay.get(), "1999-09-03 15:30:00"},
      {"Wednesday 10:17 + 0", at(1999, 9, 15, 10, 17), 0, nullptr, "1999-09-15 10:17:00"},
      {"Wednesday 10:17 + 1 (aligned to 10:00 first)", at(1999, 9, 15, 10, 17), 1, nullptr, "1999-09-15 10:30:00"},
      {"a whole day", at(1999, 9, 15, 10, 0), 13, nullptr, "1999-09-16 10:00:00"},
      {"a whole week", at(1999, 9, 15, 10, 0), 65, nullptr, "1999-09-22 10:00:00"},
      {"Saturday + 1 (from the last bar of Friday)", at(1999, 9, 11, 11, 0), 1, nullptr, "1999-09-13 09:30:00"},
      {"before the open - 1", at(1999, 9, 15, 8, 0), -1, nullptr, "1999-09-14 15:00:00"},
      {"after the close + 1", at(1999, 9, 15, 17, 0), 1, nullptr, "1999-09-16 09:30:00"},
      {"across the spring change", at(1999, 4, 2, 15, 30), 1, nullptr, "1999-04-05 09:30:00"},
      {"ten days back across the autumn change", at(1999, 11, 5, 9, 30), -130, nullptr, "1999-10-22 09:30:00"},
  };
  for (const auto& c : cases) {
    // The null entry stands for the walker copy of the same hours. Both engines must reach the
    // same text in each row.
    for (const SESSION_INFO* rec : {&kStandard, static_cast<const SESSION_INFO*>(nullptr)}) {
      const SESSION_INFO walker = walkerOnly(kStandard);
      const SESSION_INFO* r = rec ? rec : &walker;
      Date d = c.start;
      if (c.n >= 0)
        d.addPeriods(c.n, PERIOD_INTRADAY, -30, r, c.holidays);
      else
        d.subPeriods(-c.n, PERIOD_INTRADAY, -30, r, c.holidays);
      EXPECT_EQ(text(d), c.expected) << c.what << (rec ? "" : " (walker)");
    }
  }
}

TEST(SingleSession, PeriodsBetweenAndNoOpBarWeights) {
  const SESSION_INFO walker = walkerOnly(kStandard);
  for (const SESSION_INFO* r : {&kStandard, &walker}) {
    Date monday = at(1999, 9, 13, 9, 30), tuesday = at(1999, 9, 14, 9, 30);
    EXPECT_EQ(monday.periodsBetween(tuesday, -30, r, nullptr), 13);
    EXPECT_EQ(tuesday.periodsBetween(monday, -30, r, nullptr), -13);
    EXPECT_EQ(text(monday), "1999-09-13 09:30:00");  // counting leaves the Date alone
    // 15:59 lies in the 15:30 bar, so the count runs from there: one step to Monday 09:30 and 13
    // more to Tuesday 09:30.
    Date friday = at(1999, 9, 10, 15, 59);
    EXPECT_EQ(friday.periodsBetween(tuesday, -30, r, nullptr), 14);
    // Tick bar weights step nothing and count nothing.
    for (int32_t weight : {0, 1, 5}) {
      Date d = at(1999, 9, 15, 10, 17);
      d.addPeriods(3, PERIOD_INTRADAY, weight, r, nullptr);
      d.subPeriods(3, PERIOD_INTRADAY, weight, r, nullptr);
      d.setToFirstSecondOfPeriod(weight, r, nullptr);
      EXPECT_EQ(text(d), "1999-09-15 10:17:00");
      EXPECT_EQ(d.periodsBetween(tuesday, weight, r, nullptr), 0);
    }
  }
  // Other periods hand over to the period steps.
  Date d = at(1999, 9, 10, 12, 0);
  // The bar size is ignored for a daily step: Friday moves to Monday and the time of day stays
  // 12:00.
  d.addPeriods(1, 'D', -30, &kStandard, nullptr);
  EXPECT_EQ(text(d), "1999-09-13 12:00:00");
  // Subtracting past the first moment gives 0.
  Date early = at(1900, 1, 1, 9, 30, ZONE_NONE);
  early.subPeriods(5, PERIOD_INTRADAY, -30, &kStandard, nullptr, ZONE_NONE);
  // The value is unsigned, so going below the first moment has to stop at 0; a plain subtraction
  // would wrap to a far future date.
  EXPECT_EQ(early.value, 0u);
}

TEST(SessionWalker, SessionRules) {
  // Two sessions with a gap: which session a time of day belongs to, and
  // after whose end a time between sessions falls.
  struct Case {
    int hour, minute;
    // The session index without and with times between sessions allowed. In the second case the
    // session that ended last is given: 15:30 falls after session 0, and 05:00 falls after session
    // 1 of the evening before.
    int strict, between;
  } cases[] = {{8, 30, 0, 0}, {15, 14, 0, 0}, {15, 30, -1, 0}, {15, 45, 1, 1}, {20, 0, -1, 1}, {5, 0, -1, 1}};
  for (const auto& c : cases) {
    const Date d = at(1999, 9, 15, c.hour, c.minute);
    bool flag = false;
    EXPECT_EQ(sessionIndexAt(d, &kTwoSessions, &flag, ZONE_OWN), c.strict) << c.hour << ":" << c.minute;
    // The flag goes both in and out: true on entry allows times between sessions, and on return it
    // tells whether the time was really inside one. It has to be set again before each call.
    flag = true;
    EXPECT_EQ(sessionIndexAt(d, &kTwoSessions, &flag, ZONE_OWN), c.between) << c.hour << ":" << c.minute;
    EXPECT_EQ(flag, c.strict >= 0);  // cleared when the time lies between sessions
  }
  // An evening session that opens the next trading day.
  const SESSION_INFO overnight = record({{18, 0, 6, 0}, {8, 0, 15, 0}}, false);
  int reason = -1;
  // Session 0 starts at 18:00, later in the clock day than session 1, yet it comes first, because
  // the trading day begins the evening before.
  EXPECT_EQ(firstSessionOfDay(&overnight, &reason), 0);
  EXPECT_EQ(sessionTradingWeekday(7, 0, 0, &overnight, 18, 0), 1);  // Sunday evening belongs to Monday
  EXPECT_EQ(sessionTradingWeekday(1, 0, 0, &overnight, 3, 0), 1);   // its morning half is Monday already
  EXPECT_EQ(sessionTradingWeekday(1, 1, 0, &overnight, 8, 0), 1);
  EXPECT_EQ(firstSessionOfDay(&kTwoSessions, &reason), -1);
  EXPECT_EQ(reason, 0);  // same-day records need no first session
  const SESSION_INFO equalStarts = record({{9, 30, 12, 0}, {9, 30, 16, 0}}, false);
  EXPECT_EQ(firstSessionOfDay(&equalStarts, &reason), -1);
  EXPECT_EQ(reason, SESSION_REASON_EQUAL_STARTS);
  // A record whose sessions cannot be ordered gives 1 bar a week, not 0.
  EXPECT_EQ(barsPerWeek(&equalStarts, -15), 1);
  EXPECT_EQ(barsPerWeek(&kTwoSessions, -15), 5 * (27 + 2));
  // The night from 18:00 to 06:00 holds 12 hourly bars and the day from 08:00 to 15:00 holds 7,
  // for five trading days.
  EXPECT_EQ(barsPerWeek(&overnight, -60), 5 * (12 + 7));
}

TEST(SessionWalker, SeveralSessionsADay) {
  struct Case {
    const char* what;
    Date start;
    // The longer steps are whole weeks of 145 bars: 52 of them back are 364 days, so 15 September
    // 1999 leads to 16 September 1998, again a Wednesday.
    int32_t n;
    const char* expected;
  } cases[] = {
      {"08:30 + 27 bars jumps the gap", at(1999, 9, 15, 8, 30), 27, "1999-09-15 15:45:00"},
      {"15:45 - 1 bar", at(1999, 9, 15, 15, 45), -1, "1999-09-15 15:00:00"},
      {"the last bar + 1", at(1999, 9, 15, 16, 0), 1, "1999-09-16 08:30:00"},
      {"in the gap + 1: from the bar before", at(1999, 9, 15, 15, 30), 1, "1999-09-15 15:45:00"},
      {"a week", at(1999, 9, 15, 8, 30), 145, "1999-09-22 08:30:00"},
      {"a year back", at(1999, 9, 15, 8, 30), -52 * 145, "1998-09-16 08:30:00"},
  };
  for (const auto& c : cases) {
    Date d = c.start;
    if (c.n >= 0)
      d.addPeriods(c.n, PERIOD_INTRADAY, -15, &kTwoSessions, nullptr);
    else
      d.subPeriods(-c.n, PERIOD_INTRADAY, -15, &kTwoSessions, nullptr);
    EXPECT_EQ(text(d), c.expected) << c.what;
  }
  Date d = at(1999, 9, 15, 15, 20);
  // From a time in the gap the two functions go opposite ways: the first second belongs to the bar
  // before the gap, 15:00, while the last second below belongs to the first bar after it, 15:45 to
  // 15:59:59.
  d.setToFirstSecondOfPeriod(-15, &kTwoSessions, nullptr);
  EXPECT_EQ(text(d), "1999-09-15 15:00:00");
  d = at(1999, 9, 15, 15, 20);
  d.setToLastSecondOfPeriod(-15, &kTwoSessions, nullptr);
  EXPECT_EQ(text(d), "1999-09-15 15:59:59");
  d = at(1999, 9, 15, 15, 5);
  // Hourly bars count from the session start, so 15:05 lies in the bar that opened at 14:30. A
  // full hour would run to 15:29:59, past the session's end at 15:15.
  d.setToLastSecondOfPeriod(-60, &kTwoSessions, nullptr);
  EXPECT_EQ(text(d), "1999-09-15 15:14:59");  // the last bar ends with its session
}

TEST(SessionWalker, TradingDaysThatBeginTheEveningBefore) {
  const SESSION_INFO overnight = record({{18, 0, 6, 0}, {8, 0, 15, 0}}, false);
  // Sunday 19:10 lies in Monday's first occurrence.
  Date d = at(1999, 9, 12, 19, 10);
  d.setToFirstSecondOfPeriod(-60, &overnight, nullptr);
  EXPECT_EQ(text(d), "1999-09-12 19:00:00");
  Date close;
  // The close is that of the trading day, not of the session the time falls in: Sunday 19:10 is in
  // the night session, but Monday ends with the day session at 15:00.
  at(1999, 9, 12, 19, 10).setToTradingDayClose(&overnight, &close);
  EXPECT_EQ(text(close), "1999-09-13 15:00:00");
  Date open;
  at(1999, 9, 13, 10, 0).setToTradingDayOpen(&overnight, &open);
  EXPECT_EQ(text(open), "1999-09-12 18:00:00");
  // Friday evening opens Saturday, which does not trade: back to Friday's last bar.
  d = at(1999, 9, 17, 19, 10);
  d.setToFirstSecondOfPeriod(-60, &overnight, nullptr);
  EXPECT_EQ(text(d), "1999-09-17 14:00:00");
  // Monday's night ends at 06:00; the next bar is 08:00.
  d = at(1999, 9, 13, 5, 0);
  d.addPeriods(1, PERIOD_INTRADAY, -60, &overnight, nullptr);
  EXPECT_EQ(text(d), "1999-09-13 08:00:00");
  // Friday's last bar + 1 is Sunday evening.
  d = at(1999, 9, 17, 14, 0);
  d.addPeriods(1, PERIOD_INTRADAY, -60, &overnight, nullptr);
  EXPECT_EQ(text(d), "1999-09-19 18:00:00");
  // From Friday's last bar to the next Friday's is one full week of 12 + 7 bars a day, whichever
  // weekday the count starts on.
  EXPECT_EQ(at(1999, 9, 17, 14, 0).periodsBetween(at(1999, 9, 24, 14, 0), -60, &overnight, nullptr), 5 * 19);
}

TEST(SessionWalker, HolidayEntries) {
  // Monday 1999-09-13 08:30 to Wednesday 08:30 with Tuesday touched.
  const Date monday = at(1999, 9, 13, 8, 30), wednesday = at(1999, 9, 15, 8, 30);
  const HolidayList full({{1999, 9, 14, HOLIDAY_ALL_SESSIONS}});
  const HolidayList secondOff({{1999, 9, 14, 1}});
  // Session 0 then runs from 08:30 to 13:00, which is 18 bars of 15 minutes instead of 27; session
  // 1 keeps its 2.
  const HolidayList firstShort({{1999, 9, 14, 0, 13, 0}});
  struct Case {
    const char* what;
    const HOLIDAYS_INFO* list;
    int32_t bars;
    const char* mondayLastBarPlusOne;
  } cases[] = {
      {"no holiday", nullptr, 29 + 29, "1999-09-14 08:30:00"},
      {"all sessions closed", full.get(), 29, "1999-09-15 08:30:00"},
      {"session 1 closed", secondOff.get(), 29 + 27, "1999-09-14 08:30:00"},
      {"session 0 ends at 13:00", firstShort.get(), 29 + 18 + 2, "1999-09-14 08:30:00"},
  };
  for (const auto& c : cases) {
    Date m = monday;
    // Monday contributes its full 29 bars in each row and Tuesday what the holiday leaves: 0, 27
    // or 18 + 2. Counting back must give the same number negated, and stepping by it must land on
    // Wednesday's open.
    EXPECT_EQ(m.periodsBetween(wednesday, -15, &kTwoSessions, c.list), c.bars) << c.what;
    Date w = wednesday;
    EXPECT_EQ(w.periodsBetween(monday, -15, &kTwoSessions, c.list), -c.bars) << c.what;
    m.addPeriods(c.bars, PERIOD_INTRADAY, -15, &kTwoSessions, c.list);
    EXPECT_EQ(text(m), "1999-09-15 08:30:00") << c.what;
    Date last = at(1999, 9, 13, 16, 0);
    last.addPeriods(1, PERIOD_INTRADAY, -15, &kTwoSessions, c.list);
    EXPECT_EQ(text(last), c.mondayLastBarPlusOne) << c.what;
  }
  // A shortened session ends at the holiday's time; 12:45 is its last bar.
  Date d = at(1999, 9, 14, 12, 45);
  d.addPeriods(1, PERIOD_INTRADAY, -15, &kTwoSessions, firstShort.get());
  EXPECT_EQ(text(d), "1999-09-14 15:45:00");
  d = at(1999, 9, 14, 14, 0);
  // 14:00 would be an ordinary trading time, but with the session cut at 13:00 it counts as after
  // the close, so it goes back to the 12:45 bar.
  d.setToFirstSecondOfPeriod(-15, &kTwoSessions, firstShort.get());
  EXPECT_EQ(text(d), "1999-09-14 12:45:00");
  // Holiday tests of a Date.
  EXPECT_TRUE(at(1999, 9, 14, 10, 0).isFullHoliday(full.get()));
  EXPECT_FALSE(at(1999, 9, 14, 10, 0).isFullHoliday(secondOff.get()));
  EXPECT_EQ(monday.fullHolidaysBetween(wednesday, full.get()), 1);
  // The result is -1, not 0, for a list whose entries are not all full holidays, so a caller has
  // to tell the two apart.
  EXPECT_EQ(monday.fullHolidaysBetween(wednesday, secondOff.get()), -1);
  // A span starting on the 15th still reports the holiday on the 14th, while one starting on the
  // 16th does not: the test reaches one day back before the start.
  EXPECT_TRUE(at(1999, 9, 15, 10, 0).holidayInSpan(at(1999, 9, 20, 10, 0), full.get()));
  EXPECT_FALSE(at(1999, 9, 16, 10, 0).holidayInSpan(at(1999, 9, 20, 10, 0), full.get()));
  EXPECT_FALSE(monday.isFullHoliday(nullptr));
}

TEST(SessionWalker, UnreadableRecordsChangeNothing) {
  const SESSION_INFO equalStarts = record({{9, 30, 12, 0}, {9, 30, 16, 0}}, false);
  const SESSION_INFO none = record({});
  // Three ways of having no usable sessions: two with the same start in a record that needs an
  // order, none at all, and no record.
  for (const SESSION_INFO* r : {&equalStarts, &none, static_cast<const SESSION_INFO*>(nullptr)}) {
    Date d = at(1999, 9, 15, 10, 17);
    d.addPeriods(3, PERIOD_INTRADAY, -15, r, nullptr);
    d.subPeriods(2, PERIOD_INTRADAY, -15, r, nullptr);
    d.setToFirstSecondOfPeriod(-15, r, nullptr);
    d.setToLastSecondOfPeriod(-15, r, nullptr);
    // 10:17 is off the 15-minute grid, so the check would also notice a call that aligned the time
    // and then gave up.
    EXPECT_EQ(text(d), "1999-09-15 10:17:00");
    EXPECT_EQ(d.periodsBetween(at(1999, 9, 22, 10, 0), -15, r, nullptr), 0);
  }
}

TEST(SessionWalker, WholeWeeksCountAsBarsPerWeek) {
  for (TimeZoneCode zone : {ZONE_NONE, ZONE_EASTERN}) {
    const SESSION_INFO r = record({{8, 30, 15, 15}, {15, 45, 16, 15}}, true, false, zone);
    const int32_t week = barsPerWeek(&r, -15);
    Date from = at(1998, 1, 7, 10, 0, zone);
    Date to = from;
    // Both ends fall in winter time and on a Wednesday at 10:00, a bar start, so the count has no
    // partial week or bar and stepping back can be compared by exact value.
    to.addWeeks(100);
    EXPECT_EQ(from.periodsBetween(to, -15, &r, nullptr, zone), 100 * week) << int(zone);
    to.addPeriods(-100 * week, PERIOD_INTRADAY, -15, &r, nullptr, zone);
    EXPECT_EQ(to.value, from.value) << int(zone);
    // The week's parts add up to the count.
    Date e = from, l = at(1998, 3, 18, 11, 0, zone);
    // Keep these calls in order: barsInWholeWeeks works on e and start as barsToWeekEnd and
    // barsFromWeekStart leave them. The whole stretch is ten weeks and four bars, 1454, and the
    // three parts must add up to it.
    const int32_t toEnd = e.barsToWeekEnd(l, -15, &r, nullptr, zone);
    Date start = l;
    const int32_t fromStart = start.barsFromWeekStart(-15, &r, nullptr, zone);
    const int32_t whole = e.barsInWholeWeeks(start, -15, &r, nullptr, zone);
    EXPECT_EQ(toEnd + whole + fromStart, from.periodsBetween(l, -15, &r, nullptr, zone)) << int(zone);
    EXPECT_EQ(whole % week, 0) << int(zone);
  }
}

// Random in-session dates and bar sizes: stepping and counting agree, the
// way back lands on the aligned start, and the two engines agree wherever
// both can serve.
TEST(SessionWalker, StepsAndCountsAgreeOnRandomDates) {
  const HolidayList holidays({{1999, 9, 6, HOLIDAY_ALL_SESSIONS},
                              {1999, 11, 25, HOLIDAY_ALL_SESSIONS},
                              {2000, 1, 17, HOLIDAY_ALL_SESSIONS},
                              {2004, 3, 29, HOLIDAY_ALL_SESSIONS},
                              {2004, 11, 1, HOLIDAY_ALL_SESSIONS},
                              {2012, 12, 25, HOLIDAY_ALL_SESSIONS}});
  // Holds a closed session, a shortened one and a full holiday together, so the flag for full
  // holidays is off and the entries have to be looked at one by one.
  const HolidayList partial({{1999, 9, 7, 1}, {2004, 3, 30, 0, 12, 0}, {2004, 11, 2, HOLIDAY_ALL_SESSIONS}});
  struct Layout {
    const char* what;
    SESSION_INFO rec;
    const HOLIDAYS_INFO* holidays;
  } layouts[] = {
      {"standard day", record({{9, 30, 16, 0}}, true, true), holidays.get()},
      {"whole days, every day", record({{0, 0, 0, 0, MASK_EVERY_DAY}}, true, true), holidays.get()},
      {"night session every day", record({{2, 0, 10, 0, MASK_EVERY_DAY}}, true, true), holidays.get()},
      {"two sessions", kTwoSessions, partial.get()},
      {"overnight", record({{18, 0, 6, 0}, {8, 0, 15, 0}}, false), partial.get()},
  };
  // Bar sizes in minutes, negated. 390 is exactly the standard day, giving one bar a day, and 1000
  // is longer than any session here except the whole day, so a bar is cut off by the session's
  // end.
  const int32_t weights[] = {-1, -5, -15, -30, -60, -90, -390, -1000};
  std::mt19937 rng(20240611);
  // Days stop at 28 so that each draw is a valid date in any month.
  std::uniform_int_distribution<int> year(1998, 2030), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59);
  std::uniform_int_distribution<int> weight(0, 7), small(0, 400), large(0, 60000);
  for (const Layout& l : layouts) {
    const SESSION_INFO walker = walkerOnly(l.rec);
    for (int k = 0; k < 300; ++k) {
      const int32_t w = weights[weight(rng)];
      // Large counts stay within a few years, inside the range of a DateValue.
      const int32_t n = k % 5 == 0 ? std::min(large(rng), 400000 / -w) : small(rng);
      Date d = at(year(rng), month(rng), day(rng), hour(rng), minute(rng));
      // The random moment may fall on a weekend, a holiday or outside the hours. Stepping back
      // returns to a bar start, so the text comparison with back holds only if d is one already.
      d.setToFirstSecondOfPeriod(w, &walker, l.holidays);  // an in-session date
      // Keep this text in each message: the order in which the arguments of at draw from the
      // generator is not fixed by the language, so the seed alone may not reproduce a failing date
      // on another compiler.
      const std::string where = std::string(l.what) + " from " + text(d) + " weight " + std::to_string(w) +
                                " n " + std::to_string(n);
      Date later = d;
      later.addPeriods(n, PERIOD_INTRADAY, w, &l.rec, l.holidays);
      EXPECT_EQ(d.periodsBetween(later, w, &l.rec, l.holidays), n) << where;
      EXPECT_EQ(later.periodsBetween(d, w, &l.rec, l.holidays), -n) << where;
      Date back = later;
      back.subPeriods(n, PERIOD_INTRADAY, w, &l.rec, l.holidays);
      EXPECT_EQ(text(back), text(d)) << where;
      // The comparison of engines needs a record that both can serve; the layouts with two
      // sessions run only through the walker.
      if (l.rec.bSingleSessionStandard) {
        Date viaWalker = d;
        viaWalker.addPeriods(n, PERIOD_INTRADAY, w, &walker, l.holidays);
        EXPECT_EQ(text(viaWalker), text(later)) << where;
        // A fresh moment, left unaligned on purpose: the two engines have to agree on how they
        // treat starts between bars, outside the session and on closed days too.
        Date unaligned = at(year(rng), month(rng), day(rng), hour(rng), minute(rng));
        Date a = unaligned, b = unaligned;
        a.subPeriods(n, PERIOD_INTRADAY, w, &l.rec, l.holidays);
        b.subPeriods(n, PERIOD_INTRADAY, w, &walker, l.holidays);
        EXPECT_EQ(text(a), text(b)) << where << " back from " << text(unaligned);
        EXPECT_EQ(unaligned.periodsBetween(d, w, &l.rec, l.holidays),
                  unaligned.periodsBetween(d, w, &walker, l.holidays))
            << where << " counted from " << text(unaligned);
      }
    }
  }
}

// A session that holds the change of the clocks is an hour shorter in spring
// and an hour longer in autumn; 60-minute bars of 00:30 to 06:00 number 6 on
// an ordinary day.
TEST(SessionWalker, AChangeOfTheClocksInsideASession) {
  const SESSION_INFO night = record({{0, 30, 6, 0, MASK_EVERY_DAY}}, true, true);
  const SESSION_INFO walker = walkerOnly(night);
  struct Case {
    const char* what;
    Date from, to;
    // An ordinary night lasts 5.5 hours, so its sixth bar is half an hour. In spring 4.5 hours
    // remain and give 5 bars; in autumn 6.5 hours give 7. Each of the first two rows is an
    // ordinary Saturday plus the Sunday of the change.
    int32_t bars;
  } cases[] = {
      {"spring 2017", at(2017, 3, 11, 0, 30), at(2017, 3, 13, 0, 30), 6 + 5},
      {"autumn 2017", at(2017, 11, 4, 0, 30), at(2017, 11, 6, 0, 30), 6 + 7},
      {"a quiet weekend", at(2017, 6, 10, 0, 30), at(2017, 6, 12, 0, 30), 6 + 6},
      {"a year (364 days: spring and autumn even out)", at(2017, 1, 2, 0, 30), at(2018, 1, 1, 0, 30), 364 * 6},
  };
  for (const auto& c : cases) {
    for (const SESSION_INFO* r : {&night, &walker}) {
      Date d = c.from;
      EXPECT_EQ(d.periodsBetween(c.to, -60, r, nullptr), c.bars) << c.what;
      d.addPeriods(c.bars, PERIOD_INTRADAY, -60, r, nullptr);
      EXPECT_EQ(text(d), text(c.to)) << c.what;
    }
  }
  // The autumn Sunday's last bar is the half hour after 05:00 of standard time.
  Date d = at(2017, 11, 5, 5, 40);
  // Bars follow elapsed time, so 01:30 opens a bar twice that night, before and after the clocks
  // go back. The seventh bar then starts at 05:30 and is cut off at 06:00.
  d.setToFirstSecondOfPeriod(-60, &walker, nullptr);
  EXPECT_EQ(text(d), "2017-11-05 05:30:00");
}
