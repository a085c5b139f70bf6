#pragma once
// The chart tests' securities: price files written through the price
// database into a data folder of the test, and loaded again through a
// security loader as a chart window loads them.
//
//   daily     ten years of Monday-Friday records: a rise, a fall with a
//             price gap in it, then a slow rise; volume and open interest
//   closeOnly two years of daily closes only (high = low = close)
//   weekly, monthly
//   minute1, minute5, ticks
//             three trading days of bars (ticks) under two sessions,
//             09:30-12:00 and 13:00-16:00 in zone 23, with the middle
//             weekday a holiday; the rules stay with the loaded security
//             (installSessions)
//
// Header only, so that every chart test program (logic and window tests)
// shares it.
#include <cmath>
#include <filesystem>
#include <string>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/securityloader.h"
#include "secdb/secdb_util.h"
#include "secdb/security.h"

namespace charttest {

enum class Kind { Daily, CloseOnly, Weekly, Monthly, Minute1, Minute5, Ticks };

inline const char* fileOf(Kind k) {
  switch (k) {
    case Kind::Daily: return "DAILY.SEC";
    case Kind::CloseOnly: return "CLOSE.SEC";
    case Kind::Weekly: return "WEEKLY.SEC";
    case Kind::Monthly: return "MONTHLY.SEC";
    case Kind::Minute1: return "MIN1.SEC";
    case Kind::Minute5: return "MIN5.SEC";
    case Kind::Ticks: return "TICKS.SEC";
  }
  return "";
}

// The first daily record: Monday, January 4th 2010.
inline DateValue firstDay() { return dateValueAtNoon(1, 4, 2010); }
// Daily records of the daily security.
constexpr int kDailyRecords = 10 * 261;
// The record after which the price gaps up.
constexpr int kGapAfter = 1100;

// The three intraday days: Monday 8th, (holiday) Tuesday 9th, Wednesday
// 10th and Thursday 11th of March 2021.
inline int intradayDay(int k) { return 8 + k; }
constexpr int kHolidayDay = 9;

// Appends a record.
inline void append(Security& s, PriceRecord r) { s.putRec(s.recordCount, r); }

inline PriceRecord record(DateValue date, float close, float high, float low, float open, int32_t volume) {
  return sectest::rec(date, close, high, low, open, volume, 1000);
}

// The daily closes: up for 900 records, down to the gap, up 8 at the gap,
// down to 1800, then slowly up.
inline float dailyClose(int k) {
  if (k < 900) return 20.0f + 0.05f * float(k);
  if (k <= kGapAfter) return 65.0f - 0.04f * float(k - 900);
  if (k < 1800) return 65.0f - 0.04f * float(k - 900) + 8.0f;
  return 45.0f + 0.01f * float(k - 1800);
}

// Two sessions in zone 23 and the holiday.
inline void installSessions(Security& s) {
  auto* session = new CSessionInfo;
  session->bSession[0] = session->bSession[1] = 1;
  session->tradeDays[0] = session->tradeDays[1] = MASK_WEEKDAYS;
  session->sStartTime[0] = sessionTime(9, 30);
  session->sEndTime[0] = sessionTime(12, 0);
  session->sStartTime[1] = sessionTime(13, 0);
  session->sEndTime[1] = sessionTime(16, 0);
  session->sOpeningSession = 0;
  session->chTimeZone = 23;
  session->bIsFirstSessionSameDay = 1;
  session->dailyPeriod = MASK_WEEKDAYS;
  HOLIDAYS_INFO* block = allocHolidaysInfo(1);
  HOLIDAY_ENTRY& h = holidayEntries(block)[0];
  h.month = 3;
  h.day = kHolidayDay;
  h.year = 2021;
  h.session = HOLIDAY_ALL_SESSIONS;
  h.time = -1;
  block->bAreAllHolidaysFull = 1;
  auto* holidays = new CHolidaysInfo(block);
  s.setSessHolInfo(session, holidays, SESSION_OWNER_HOLDER);
  releaseSessionInfo(session);
  releaseHolidaysInfo(holidays);
}

inline Security* build(Kind k) {
  auto* s = new Security;
  s->symbol = k == Kind::Daily ? "DLY" : k == Kind::CloseOnly ? "CLS" : k == Kind::Weekly ? "WKY" : "INT";
  s->name = fileOf(k);
  Date d{firstDay()};
  switch (k) {
    case Kind::Daily:
      s->storedPeriod = s->period = MASK_WEEKDAYS;
      for (int i = 0; i < kDailyRecords; ++i) {
        const float c = dailyClose(i);
        append(*s, record(d.value, c, c + 0.5f, c - 0.5f, c - 0.25f, 10000 + i));
        d.addPeriodUnits(1, MASK_WEEKDAYS);
      }
      break;
    case Kind::CloseOnly:
      s->storedPeriod = s->period = MASK_WEEKDAYS;
      for (int i = 0; i < 520; ++i) {
        const float c = 30.0f + float(i % 50) * 0.1f;
        append(*s, record(d.value, c, c, c, c, 500));
        d.addPeriodUnits(1, MASK_WEEKDAYS);
      }
      break;
    case Kind::Weekly:
    case Kind::Monthly: {
      const PeriodCode p = k == Kind::Weekly ? 'W' : 'M';
      s->storedPeriod = s->period = p;
      for (int i = 0; i < (k == Kind::Weekly ? 520 : 120); ++i) {
        const float c = 40.0f + float(i) * 0.2f;
        append(*s, record(d.value, c, c + 1, c - 1, c, 7000));
        d.addPeriodUnits(1, p);
      }
      break;
    }
    case Kind::Minute1:
    case Kind::Minute5:
    case Kind::Ticks: {
      const int32_t bar_ = k == Kind::Minute1 ? -1 : k == Kind::Minute5 ? -5 : 1;
      s->setIntraday(bar_, 0);
      s->clearData();
      installSessions(*s);
      s->barZone = 23;
      float c = 100.0f;
      const SESSION_INFO* session = s->sessionRecord();
      const HOLIDAYS_INFO* holidays = s->holidayList();
      Date last;
      last.setDateTime(11, 3, 2021, 16, 0, 0, 23);
      Date bar;
      bar.setDateTime(8, 3, 2021, 9, 31, 0, 23);
      const int32_t weight = bar_ == 1 ? -1 : bar_;
      bar.setToLastSecondOfPeriod(weight, session, holidays, s->barZone);
      // Bars (ticks: one a minute) on the security's own session calendar.
      for (int n = 0; bar.value <= last.value && n < 5000; ++n) {
        c += (n % 7 == 0) ? -0.1f : 0.05f;
        if (k == Kind::Ticks) append(*s, record(bar.value, c, c, c, c, 100));
        else append(*s, record(bar.value, c, c + 0.1f, c - 0.1f, c, 100));
        bar.addPeriods(1, PERIOD_INTRADAY, weight, session, holidays, s->barZone);
        bar.setToLastSecondOfPeriod(weight, session, holidays, s->barZone);
      }
      break;
    }
  }
  return s;
}

// Writes every kind into the folder; false when a save failed.
inline bool writeAll(const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (Kind k : {Kind::Daily, Kind::CloseOnly, Kind::Weekly, Kind::Monthly, Kind::Minute1, Kind::Minute5,
                 Kind::Ticks}) {
    Security* s = build(k);
    s->filePath = (folder + "/" + fileOf(k)).c_str();
    const int16_t r = s->save(nullptr);
    delete s;
    if (r != 0) return false;
  }
  return true;
}

// Loads a written security through the loader (null when it cannot);
// intraday kinds get their sessions again.
inline Security* load(SecurityLoader& loader, const std::string& folder, Kind k) {
  const VString path((folder + "/" + fileOf(k)).c_str());
  Security* s = loader.loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, LOAD_DEFAULT);
  if (s && (k == Kind::Minute1 || k == Kind::Minute5 || k == Kind::Ticks)) {
    installSessions(*s);
    // Shown in the bars they were stored in.
    const int32_t stored = k == Kind::Minute1 ? -1 : k == Kind::Minute5 ? -5 : 1;
    if (s->barLength != stored) s->convertPeriod(PERIOD_INTRADAY, stored);
  }
  return s;
}

}  // namespace charttest
