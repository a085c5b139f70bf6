#pragma once
// The trading-day layouts of the intraday benchmarks, their stretches of
// minute bars, and the plain integer stepped through the same bar times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "calendar/date.h"
#include "rt/session/sessioninfo.h"

namespace intradaybench {

// This thread's processor time in ns: on a shared machine a walk that is
// preempted is not charged for the wait, so the ratio of two walks holds
// from run to run.
inline double threadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

struct HolidayDef {
  int year, month, day, session;
  int hour = -1, minute = 0;  // hour -1: closed; else the shortened end
};

struct Layout {
  SESSION_INFO session{};
  std::unique_ptr<HOLIDAYS_INFO, void (*)(HOLIDAYS_INFO*)> holidays{nullptr, freeHolidaysInfo};
  TimeZoneCode zone = ZONE_EASTERN;
  Date first;  // the first bar's first second
};

inline SESSION_INFO baseRecord() {
  SESSION_INFO r{};
  r.recordSize = SESSION_INFO_SIZE;
  r.chTimeZone = ZONE_EASTERN;
  r.dailyPeriod = 'D';
  return r;
}

inline void setHolidays(Layout& l, std::initializer_list<HolidayDef> list) {
  l.holidays.reset(allocHolidaysInfo(int(list.size())));
  HOLIDAY_ENTRY* e = holidayEntries(l.holidays.get());
  bool full = true;
  int i = 0;
  for (const HolidayDef& h : list) {
    e[i].year = int16_t(h.year);
    e[i].month = int8_t(h.month);
    e[i].day = int8_t(h.day);
    e[i].session = int16_t(h.session);
    e[i].time = h.hour < 0 ? HOLIDAY_NO_SESSION : sessionTime(h.hour, h.minute);
    full = full && h.session == HOLIDAY_ALL_SESSIONS;
    ++i;
  }
  l.holidays->bAreAllHolidaysFull = full ? 1 : 0;
}

constexpr int16_t ALL = HOLIDAY_ALL_SESSIONS;

// US exchange holidays of 2019, whole days.
inline void fullHolidays2019(Layout& l) {
  setHolidays(l, {{2019, 1, 1, ALL},
                  {2019, 1, 21, ALL},
                  {2019, 2, 18, ALL},
                  {2019, 4, 19, ALL},
                  {2019, 5, 27, ALL},
                  {2019, 7, 4, ALL},
                  {2019, 9, 2, ALL},
                  {2019, 11, 28, ALL},
                  {2019, 12, 25, ALL}});
}

inline Layout makeLayout(int kind) {
  Layout l;
  SESSION_INFO& r = l.session;
  r = baseRecord();
  switch (kind) {
    case 0:  // 09:30-16:00 on weekdays, the single-session engine
      r.bSession[0] = 1;
      r.tradeDays[0] = 'D';
      r.sStartTime[0] = sessionTime(9, 30);
      r.sEndTime[0] = sessionTime(16, 0);
      r.bIsFirstSessionSameDay = r.bSingleSessionStandard = 1;
      fullHolidays2019(l);
      l.first.setDateTime(2, 1, 2019, 9, 30, 0, ZONE_EASTERN);
      break;
    case 1:  // 08:30-15:15 and 15:45-16:15, half days
      r.bSession[0] = r.bSession[1] = 1;
      r.tradeDays[0] = r.tradeDays[1] = 'D';
      r.sStartTime[0] = sessionTime(8, 30);
      r.sEndTime[0] = sessionTime(15, 15);
      r.sStartTime[1] = sessionTime(15, 45);
      r.sEndTime[1] = sessionTime(16, 15);
      r.bIsFirstSessionSameDay = 1;
      setHolidays(l, {{2019, 1, 1, ALL},
                      {2019, 1, 21, ALL},
                      {2019, 2, 18, ALL},
                      {2019, 4, 19, ALL},
                      {2019, 5, 27, ALL},
                      {2019, 7, 3, 0, 12, 0},
                      {2019, 7, 3, 1, -1},
                      {2019, 7, 4, ALL},
                      {2019, 9, 2, ALL},
                      {2019, 11, 28, ALL},
                      {2019, 11, 29, 0, 12, 15},
                      {2019, 11, 29, 1, -1},
                      {2019, 12, 24, 0, 12, 15},
                      {2019, 12, 24, 1, -1},
                      {2019, 12, 25, ALL}});
      l.first.setDateTime(2, 1, 2019, 8, 30, 0, ZONE_EASTERN);
      break;
    default:  // 18:00 the evening before to 17:00, Monday to Friday
      r.bSession[0] = 1;
      r.tradeDays[0] = 'D';
      r.sStartTime[0] = sessionTime(18, 0);
      r.sEndTime[0] = sessionTime(17, 0);
      r.bIsFirstSessionSameDay = 0;
      fullHolidays2019(l);
      l.first.setDateTime(2, 1, 2019, 0, 0, 0, ZONE_EASTERN);
      break;
  }
  if (kind == 2) l.first.setToFirstSecondOfPeriod(-1, &l.session, l.holidays.get(), l.zone);
  return l;
}

inline const char* layoutName(int kind) { return kind == 0 ? "single" : kind == 1 ? "two" : "overnight"; }

// Sessions of the stretch as runs of bar starts [start, end): a bar every
// 60 seconds from start while below end.
struct Run {
  int64_t start, end;
};

struct Stretch {
  Layout layout;
  std::vector<Run> runs;
  std::vector<DateValue> bars;  // every bar start, in order
};

// The stretch from the layout's first bar: bars found by the calendar
// itself, stepped one at a time, then cut into runs.
inline const Stretch& stretch(int kind, int64_t bars) {
  static std::unique_ptr<Stretch> made[3][2];
  const int size = bars > 50000 ? 1 : 0;
  std::unique_ptr<Stretch>& s = made[kind][size];
  if (!s) {
    s = std::make_unique<Stretch>();
    s->layout = makeLayout(kind);
    Date d = s->layout.first;
    for (int64_t i = 0; i < bars; ++i) {
      s->bars.push_back(d.value);
      d.addPeriods(1, PERIOD_INTRADAY, -1, &s->layout.session, s->layout.holidays.get(), s->layout.zone);
    }
    for (size_t i = 0; i < s->bars.size(); ++i) {
      if (s->runs.empty() || s->bars[i] != s->runs.back().end)
        s->runs.push_back({s->bars[i], int64_t(s->bars[i]) + 60});
      else
        s->runs.back().end += 60;
    }
  }
  return *s;
}

// The plain integer through the same bar times.
inline __attribute__((noinline)) int64_t plainForward(const std::vector<Run>& runs, int64_t bars) {
  size_t k = 0;
  int64_t t = runs[0].start, end = runs[0].end;
  for (int64_t i = 1; i < bars; ++i) {
    t += 60;
    if (t >= end) {
      ++k;
      t = runs[k].start;
      end = runs[k].end;
    }
    benchmark::DoNotOptimize(t);
  }
  return t;
}

inline __attribute__((noinline)) int64_t plainBackward(const std::vector<Run>& runs, int64_t bars) {
  size_t k = runs.size() - 1;
  int64_t t = runs[k].end - 60, start = runs[k].start;
  for (int64_t i = 1; i < bars; ++i) {
    t -= 60;
    if (t < start) {
      --k;
      t = runs[k].end - 60;
      start = runs[k].start;
    }
    benchmark::DoNotOptimize(t);
  }
  return t;
}

}  // namespace intradaybench
