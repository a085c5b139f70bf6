// The bar cache against the full computation, bar for bar: steps on and
// back, the gap filler's step, bar seconds and bar counts through stretches
// of days with sessions across midnight, holidays, half days, changes of the
// clocks and several sessions a day; rules changed while the cache holds
// them; a second thread with a cache of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calendar/barcache.h"
#include "calendar/barcursor.h"
#include "calendar/date.h"
#include "calendar/timezones.h"
#include "calendar_util.h"
#include "rt/session/sessioninfo.h"

using caltest::localText;

namespace {

// Walks a stretch of bars with the cache switched off and again with it on, and expects equal
// values, so the full computation supplies the expected results. layouts() lists the calendars,
// Fixture turns a row into the session record, holiday block and zone that the Date calls take,
// and expectSame() runs a walk in both modes and reports the first difference. Later tests change
// the rules in the middle of a walk, walk on a second thread and move the machine's zone. The last
// one checks the zone offset helpers directly, minute by minute.
struct Session {
  int startHour, startMinute, endHour, endMinute;
  TradingDayMask mask = 'D';
};

// Sessions keep the order they are listed in, and that index is what Holiday.session refers to.
// With sameDay false the first session starts the evening before its trading day, as in the 18:00
// to 17:00 row.
SESSION_INFO record(std::initializer_list<Session> sessions, bool sameDay, bool single, TimeZoneCode zone,
                    int16_t opening = 0) {
  // Zeroing the record leaves the session slots that the list does not fill switched off.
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
  r.sOpeningSession = opening;
  r.chTimeZone = zone;
  r.bIsFirstSessionSameDay = sameDay ? 1 : 0;
  r.bSingleSessionStandard = single ? 1 : 0;
  r.dailyPeriod = 'D';
  return r;
}

// Leaving out the hour closes the session for that day, while giving one moves its end: {2019, 3,
// 8, 0, 12, 0} ends session 0 at 12:00 on 8 March.
struct Holiday {
  int year, month, day, session, hour = -1, minute = 0;  // hour -1: the session does not trade
};

using HolidayBlock = std::unique_ptr<HOLIDAYS_INFO, void (*)(HOLIDAYS_INFO*)>;

// An empty list becomes a null block, so the layouts without holidays also exercise the null
// pointer that the Date calls take. The deleter goes with the block in both cases.
HolidayBlock holidayList(const std::vector<Holiday>& list) {
  if (list.empty()) return HolidayBlock(nullptr, freeHolidaysInfo);
  HolidayBlock info(allocHolidaysInfo(int(list.size())), freeHolidaysInfo);
  HOLIDAY_ENTRY* e = holidayEntries(info.get());
  // The flag stays set only while each entry closes the whole day. One entry for a single session,
  // such as a half day, clears it for the list.
  bool allFull = true;
  for (size_t i = 0; i < list.size(); ++i) {
    const Holiday& h = list[i];
    e[i].year = int16_t(h.year);
    e[i].month = int8_t(h.month);
    e[i].day = int8_t(h.day);
    e[i].session = int16_t(h.session);
    e[i].time = h.hour < 0 ? HOLIDAY_NO_SESSION : sessionTime(h.hour, h.minute);
    allFull = allFull && h.session == HOLIDAY_ALL_SESSIONS;
  }
  info->bAreAllHolidaysFull = allFull ? 1 : 0;
  return info;
}

constexpr int ALL = HOLIDAY_ALL_SESSIONS;

// One row of the table: a calendar, a bar size and the stretch to walk. The text in name goes into
// failure messages and, shortened, into the test's name.
struct Layout {
  const char* name;
  SESSION_INFO session;
  std::vector<Holiday> holidays;
  // A negative weight counts minutes: -5 means five-minute bars, 78 of them between 09:30 and
  // 16:00, where -1 gives 390.
  int32_t barWeight;
  // The stretch: local start in the record's zone and its length in bars.
  int year, month, day;
  int bars;
  // Handed to expectSame() as its used argument. False drops the demand for a minimum of cache
  // answers, but the values must still agree.
  bool cached = true;  // the cache answers most steps (sessions it can keep)
};

// Stretches of a few weeks around the changes of the clocks of 2019 (North
// America: 10 March and 3 November; Europe: 31 March and 27 October;
// Adelaide: 7 April and 6 October).
std::vector<Layout> layouts() {
  // 11 March and 4 November are the Mondays right after the American changes of the clocks, so a
  // step over those weekends has to cross a holiday as well.
  const std::vector<Holiday> usFull = {{2019, 3, 1, ALL}, {2019, 3, 11, ALL}, {2019, 11, 1, ALL}, {2019, 11, 4, ALL}};
  // Mixes the cases a day can have: on 8 March session 0 ends at 12:00 and session 1 is closed, on
  // 11 March nothing trades, and on 12 March session 0 runs as usual while session 1 is closed.
  const std::vector<Holiday> usHalf = {{2019, 3, 8, 0, 12, 0}, {2019, 3, 8, 1},       {2019, 3, 11, ALL},
                                       {2019, 3, 12, 1},       {2019, 11, 1, 0, 12, 15}, {2019, 11, 4, ALL},
                                       {2019, 11, 5, 0, 11, 0}};
  // The position of a row matters. EachThreadKeepsItsOwn takes rows 4 and 5 by index and the
  // generated test names begin with the index, so new rows are best added at the end.
  return {
      {"standard day, engine", record({{9, 30, 16, 0}}, true, true, ZONE_EASTERN), usFull, -1, 2019, 2, 25, 9000},
      {"standard day, engine, five-minute bars over the autumn change", record({{9, 30, 16, 0}}, true, true, ZONE_EASTERN),
       usFull, -5, 2019, 10, 21, 2000},
      {"standard day, walker", record({{9, 30, 16, 0}}, true, false, ZONE_EASTERN), usFull, -1, 2019, 2, 25, 9000},
      {"the whole day on every day, engine (the change inside the session)",
       record({{0, 0, 0, 0, MASK_EVERY_DAY}}, true, true, ZONE_EASTERN), {}, -7, 2019, 3, 6, 3000},
      {"the night from the evening before (across midnight)", record({{18, 0, 17, 0}}, false, false, ZONE_EASTERN),
       usFull, -1, 2019, 3, 4, 15000},
      {"two sessions with half days and closed sessions",
       record({{8, 30, 15, 15}, {15, 45, 16, 15}}, true, false, ZONE_EASTERN), usHalf, -1, 2019, 3, 4, 6000},
      {"two sessions, seven-minute bars over the autumn change",
       record({{8, 30, 15, 15}, {15, 45, 16, 15}}, true, false, ZONE_EASTERN), usHalf, -7, 2019, 10, 28, 1200},
      {"three sessions, one across midnight (London)",
       record({{19, 0, 2, 0}, {8, 0, 12, 0}, {13, 0, 16, 30}}, false, false, 22), {{2019, 3, 29, ALL}}, -1, 2019, 3,
       25, 8000},
      {"a night session holding the change of the clocks (Adelaide)",
       record({{23, 0, 6, 0, MASK_EVERY_DAY}}, true, false, 9), {}, -10, 2019, 4, 1, 600},
      {"a single session on half hours (Adelaide), engine", record({{10, 0, 16, 0}}, true, true, 9),
       {{2019, 10, 7, ALL}}, -30, 2019, 9, 30, 300},
      {"no conversion, every day", record({{0, 0, 0, 0, MASK_EVERY_DAY}}, true, false, ZONE_NONE), {}, -60, 2019, 1, 1,
       2000},
      {"overlapping sessions", record({{9, 0, 12, 0}, {11, 0, 14, 0}}, true, false, ZONE_EASTERN), {}, -1, 2019, 6, 3,
       3000, false},
      // Zone 21 turns its clocks back from 00:00 to 23:00 (the last Sunday of
      // September): an hour of Saturday comes after Sunday began.
      {"the clocks turned back across midnight",
       record({{23, 0, 0, 0, MASK_EVERY_DAY}, {0, 0, 1, 30, MASK_EVERY_DAY}}, true, false, 21), {}, -5, 2019, 9, 26,
       2000, false},
      {"the clocks turned back across midnight, engine", record({{0, 0, 6, 0, MASK_EVERY_DAY}}, true, true, 21), {}, -5,
       2019, 9, 26, 2000},
      // A standard session that opens the next trading day the evening
      // before, with a half day: the walker steps it, the engine counts it
      // (and finds no trading on the Sunday evening the walker trades on).
      {"an evening session for the next day, the engine counting",
       record({{18, 0, 23, 0}}, false, true, ZONE_EASTERN), {{2019, 3, 13, 0, 20, 0}}, -1, 2019, 3, 1, 6000},
  };
}

// Keeps a reference to the layout, not a copy, so the layout has to outlive the fixture. That is
// why the tests first copy their row out of the temporary vector that layouts() returns.
struct Fixture {
  explicit Fixture(const Layout& l) : layout(l), holidays(holidayList(l.holidays)) {}
  const Layout& layout;
  HolidayBlock holidays;
  const SESSION_INFO* session() const { return &layout.session; }
  TimeZoneCode zone() const { return layout.session.chTimeZone; }
  // Starts from local midnight and takes one step, so the walk begins where the calendar puts a
  // bar and not at an hour that may lie outside the sessions. Called inside a walk, this step runs
  // in the current cache mode and is compared too.
  Date first() const {
    Date d;
    d.setDateTime(layout.day, layout.month, layout.year, 0, 0, 0, zone());
    d.addPeriods(1, PERIOD_INTRADAY, layout.barWeight, session(), holidays.get(), zone());
    return d;
  }
};

// Runs a walk with the cache on and off and expects the same values.
void expectSame(const std::string& what, const std::function<std::vector<int64_t>()>& walk, bool used = true) {
  // The walk runs twice, so it must build its own starting state and leave nothing behind that
  // alters the second run. The cache is left switched on afterwards.
  barcache_testing::setEnabled(false);
  const std::vector<int64_t> full = walk();
  barcache_testing::setEnabled(true);
  const std::vector<int64_t> cached = walk();
  // Read right after the cached walk, before other steps can add to the count.
  const uint64_t answers = barcache_testing::answers();
  ASSERT_EQ(full.size(), cached.size()) << what;
  for (size_t i = 0; i < full.size(); ++i) {
    // Only the first difference is reported: a walk goes on from its own last result, so one wrong
    // step shifts the values behind it and would flood the output.
    if (full[i] != cached[i]) {
      ADD_FAILURE() << what << ": first difference at " << i << ": " << full[i] << " in full, " << cached[i]
                    << " cached";
      return;
    }
  }
  // Equal values alone would also pass if the cache declined each question and the full
  // computation did the work. For 9000 values, more than 2250 answers are needed.
  if (used) {
    EXPECT_GT(answers, full.size() / 4) << what << ": the cache answered too little";
  }
}

}  // namespace

// The parameter is an index into layouts(), not a row, so each test builds the table anew and
// picks its own.
class BarCacheTable : public ::testing::TestWithParam<size_t> {};

TEST_P(BarCacheTable, StepsOnAndBack) {
  const Layout l = layouts()[GetParam()];
  const Fixture f(l);
  expectSame(std::string(l.name) + ", on", [&] {
    std::vector<int64_t> v;
    Date d = f.first();
    for (int i = 0; i < l.bars; ++i) {
      // Recorded before the step, so the starting bar is part of the comparison.
      v.push_back(d.value);
      d.addPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
    }
    return v;
  }, l.cached);
  // The far end is reached in one long step with the cache off. Both walks back then start from
  // the same moment, whatever the cache would have answered on the way there.
  barcache_testing::setEnabled(false);
  Date last = f.first();
  last.addPeriods(l.bars, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
  barcache_testing::setEnabled(true);
  expectSame(std::string(l.name) + ", back", [&] {
    std::vector<int64_t> v;
    Date d = last;
    for (int i = 0; i < l.bars; ++i) {
      v.push_back(d.value);
      d.subPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
    }
    return v;
  }, l.cached);
}

TEST_P(BarCacheTable, TheGapFillersStepAndBarSeconds) {
  const Layout l = layouts()[GetParam()];
  const Fixture f(l);
  expectSame(std::string(l.name) + ", stamps", [&] {
    std::vector<int64_t> v;
    Date d = f.first();
    // From here on d rests on the last second of a bar. Each step in the loop therefore starts
    // from a stamp, and the second call moves the result to the stamp of the bar it reached.
    d.setToLastSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
    for (int i = 0; i < l.bars; ++i) {
      v.push_back(d.value);
      d.addPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
      d.setToLastSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
    }
    return v;
  }, l.cached);
  // Every 13 minutes and 17 seconds, inside sessions, between them and on
  // closed days: the first and last second of the bar.
  expectSame(
      std::string(l.name) + ", bar seconds",
      [&] {
        std::vector<int64_t> v;
        const Date start = f.first();
        // Begins a day before the first bar and covers 120 seconds for each bar of the layout,
        // whatever its weight: 9000 bars give 12.5 days. As 797 shares no factor with 60, the
        // moments drift through all the seconds of a minute.
        for (int64_t t = start.value - 86400; t < start.value + int64_t(l.bars) * 120; t += 797) {
          Date a(start), b(start);
          a.value = b.value = DateValue(t);
          // The two ends are taken from separate copies, since each call moves the Date it is made
          // on.
          a.setToFirstSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
          b.setToLastSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
          v.push_back(a.value);
          v.push_back(b.value);
        }
        return v;
      },
      false);
}

// These walks compare values without asking for a share of cache answers, as long steps and odd
// moments need not be ones the cache takes.
TEST_P(BarCacheTable, LongerStepsAndStepsFromAnyMoment) {
  const Layout l = layouts()[GetParam()];
  const Fixture f(l);
  expectSame(
      std::string(l.name) + ", longer steps",
      [&] {
        std::vector<int64_t> v;
        Date d = f.first();
        // With one-minute bars from 09:30 to 16:00 a day holds 390, so 389 and 391 fall just short
        // of and just past a whole day, and 1000 crosses more than two. Negative entries go
        // through subPeriods with the sign turned.
        const int32_t steps[] = {2, 13, 389, 391, 1000, -1, -3, -400, 7};
        for (int i = 0; i < l.bars; i += 37) {
          for (int32_t n : steps) {
            // Each length starts from the same d, so a wrong result for one of them does not spoil
            // the next.
            Date e = d;
            if (n > 0)
              e.addPeriods(n, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
            else
              e.subPeriods(-n, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
            v.push_back(e.value);
          }
          // Moves on by as many bars as i does, which keeps the samples inside the stretch: 9000
          // bars give 244 starting points.
          d.addPeriods(37, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
        }
        return v;
      },
      false);
  expectSame(
      std::string(l.name) + ", from any moment",
      [&] {
        std::vector<int64_t> v;
        const Date start = f.first();
        for (int64_t t = start.value - 86400; t < start.value + int64_t(l.bars) * 120; t += 1111) {
          // Single steps both ways and a double one, from moments 18 minutes and 31 seconds apart
          // that fall inside bars, between sessions and on closed days.
          for (int32_t n : {1, -1, 2}) {
            Date d(start);
            d.value = DateValue(t);
            if (n > 0)
              d.addPeriods(n, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
            else
              d.subPeriods(-n, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
            v.push_back(d.value);
          }
        }
        return v;
      },
      false);
}

TEST_P(BarCacheTable, BarCounts) {
  const Layout l = layouts()[GetParam()];
  const Fixture f(l);
  // The stamps are built in full before the comparisons, so both runs count between identical
  // moments and a difference can only come from the counting.
  barcache_testing::setEnabled(false);
  std::vector<Date> stamps;
  {
    Date d = f.first();
    for (int i = 0; i < l.bars; ++i) {
      Date s = d;
      s.setToLastSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
      stamps.push_back(s);
      d.addPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
    }
  }
  barcache_testing::setEnabled(true);
  expectSame(std::string(l.name) + ", counts between neighbours", [&] {
    std::vector<int64_t> v;
    for (size_t i = 1; i < stamps.size(); ++i) {
      Date a = stamps[i - 1];
      // Counted in both directions, so the sign and the order of the two moments are covered as
      // well as the distance.
      v.push_back(a.periodsBetween(stamps[i], l.barWeight, f.session(), f.holidays.get(), f.zone()));
      v.push_back(stamps[i].periodsBetween(a, l.barWeight, f.session(), f.holidays.get(), f.zone()));
    }
    return v;
  }, l.cached);
  // Counts along a walk: each bar against the two before it and the stamp
  // before that, while the steps keep their sessions at hand.
  expectSame(std::string(l.name) + ", counts along a walk", [&] {
    std::vector<int64_t> v;
    Date d = f.first();
    std::vector<Date> seen;
    for (int i = 0; i < l.bars; ++i) {
      seen.push_back(d);
      for (size_t back : {size_t(1), size_t(2), size_t(5)}) {
        // The current bar is already the last entry of seen, so going back by n needs n + 1
        // entries. With six entries and back at 5, the index is 6 - 1 - 5 = 0, the oldest one.
        if (seen.size() <= back) continue;
        Date earlier = seen[seen.size() - 1 - back];
        v.push_back(earlier.periodsBetween(d, l.barWeight, f.session(), f.holidays.get(), f.zone()));
        // The reverse count also passes the optional last argument, so the walk meets both forms
        // of the call.
        v.push_back(d.periodsBetween(earlier, l.barWeight, f.session(), f.holidays.get(), f.zone(), true));
      }
      d.addPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
    }
    return v;
  }, l.cached);
  expectSame(
      std::string(l.name) + ", counts over longer spans",
      [&] {
        std::vector<int64_t> v;
        for (size_t i = 0; i < stamps.size(); i += 29) {
          // On a 390-bar day, 7 mostly stays within a session and 390 spans a whole day. The night
          // session from 18:00 to 17:00 has 1380 one-minute bars, so 1381 reaches past one of its
          // days.
          for (size_t k : {size_t(7), size_t(390), size_t(1381), size_t(2000)}) {
            // Short layouts skip the spans they cannot hold: with 300 stamps only the span of 7 is
            // counted.
            if (i + k >= stamps.size()) continue;
            Date a = stamps[i];
            v.push_back(a.periodsBetween(stamps[i + k], l.barWeight, f.session(), f.holidays.get(), f.zone()));
            v.push_back(a.periodsBetween(stamps[i + k], l.barWeight, f.session(), f.holidays.get(), f.zone(), true));
          }
        }
        return v;
      },
      false);
}

// The cursor walks on and back, to bar starts and to stamps, meeting the
// values of Date's members one call at a time in full.
TEST_P(BarCacheTable, TheCursorWalksAsTheMembersStep) {
  const Layout l = layouts()[GetParam()];
  const Fixture f(l);
  for (const BarCursor::Mark mark : {BarCursor::Mark::Start, BarCursor::Mark::Stamp}) {
    const bool stamps = mark == BarCursor::Mark::Stamp;
    // The expected values come from Date's members with the cache off, and the cursor then runs
    // with it on.
    barcache_testing::setEnabled(false);
    std::vector<int64_t> full;
    Date d = f.first();
    if (stamps) d.setToLastSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
    // Saved before the first step, so the cursor sets out from the very moment the members did.
    const Date start = d;
    // On for most of the stretch, back a third of it, on again.
    auto member = [&](int n) {
      if (n > 0)
        d.addPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
      else
        d.subPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
      if (stamps) d.setToLastSecondOfPeriod(l.barWeight, f.session(), f.holidays.get(), f.zone());
    };
    // For 9000 bars this is 9000 on, 3000 back and 1800 on, 13800 values in all. Only the sign of
    // a leg reaches member(); the loop takes its length.
    const int legs[] = {l.bars, -l.bars / 3, l.bars / 5};
    for (int leg : legs)
      for (int i = 0; i < (leg > 0 ? leg : -leg); ++i) {
        member(leg);
        full.push_back(d.value);
      }
    barcache_testing::setEnabled(true);
    std::vector<int64_t> walked;
    Date c = start;
    // The cursor moves c itself, which is why c.value is read after each next() or prev().
    BarCursor cursor(c, l.barWeight, f.session(), f.holidays.get(), f.zone(), mark);
    for (int leg : legs)
      for (int i = 0; i < (leg > 0 ? leg : -leg); ++i) {
        if (leg > 0)
          cursor.next();
        else
          cursor.prev();
        walked.push_back(c.value);
      }
    ASSERT_EQ(full.size(), walked.size());
    for (size_t i = 0; i < full.size(); ++i)
      if (full[i] != walked[i]) {
        ADD_FAILURE() << l.name << (stamps ? ", stamps" : ", starts") << ": first difference at " << i << ": "
                      << full[i] << " in full, " << walked[i] << " walked";
        // Leaves only this comparison, so a difference at bar starts does not keep the stamps from
        // being tested.
        break;
      }
  }
}

// The range is taken from layouts().size(), so a new row is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Layouts, BarCacheTable, ::testing::Range(size_t(0), layouts().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           // The names are string literals, so the pointer stays good after the
                           // temporary vector is gone. GoogleTest accepts only letters, digits and
                           // underscores here, so other characters become underscores.
                           for (const char* p = layouts()[info.param].name; *p && name.size() < 40; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           // The index in front keeps names distinct even where cutting at 40
                           // characters makes them alike. Row 0 becomes 0_standard_day__engine.
                           return std::to_string(info.param) + "_" + name;
                         });

// Rules changed in place, and a list replaced by another one at the same
// address, while the cache holds what it found under the old ones.
TEST(BarCache, RulesChangedWhileKept) {
  const SESSION_INFO original = record({{8, 30, 15, 15}, {15, 45, 16, 15}}, true, false, ZONE_EASTERN);
  const std::vector<Holiday> originalList = {{2019, 3, 5, ALL}, {2019, 3, 7, 0, 12, 0}, {2019, 3, 12, ALL}};
  // The changes write into this record and into the list through references, so the Date calls go
  // on receiving the same addresses while the contents differ.
  SESSION_INFO rec = original;
  HolidayBlock list = holidayList(originalList);
  HOLIDAY_ENTRY* e = nullptr;
  // Each change comes at 09:20 on Monday 4 March, inside the first session.
  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"the first session ends earlier", [&] { rec.sEndTime[0] = sessionTime(11, 0); }},
      {"the second session ends later", [&] { rec.sEndTime[1] = sessionTime(16, 45); }},
      {"the first session is dropped", [&] { rec.bSession[0] = 0; }},
      {"the second session trades every day", [&] { rec.tradeDays[1] = MASK_EVERY_DAY; }},
      {"the record moves to another zone", [&] { rec.chTimeZone = 22; }},
      {"the second session opens the day", [&] { rec.sOpeningSession = 1; }},
      {"the first session starts the evening before", [&] { rec.bIsFirstSessionSameDay = 0; }},
      {"the record's daily period changes", [&] { rec.dailyPeriod = 5; }},
      {"today's first session ends at 10:00", [&] { e[0] = e[1], e[0].day = 4, e[0].time = sessionTime(10, 0); }},
      {"today becomes a holiday", [&] { e[0].day = 4; }},
      {"tomorrow is no holiday", [&] { e[0].day = 6; }},
      {"the half day becomes a whole holiday", [&] { e[1].session = ALL; }},
      {"the list is shorter", [&] { list->sNumHolidays = 1; }},
      {"another list in the same block",
       [&] {
         HolidayBlock other = holidayList({{2019, 3, 4, 1}, {2019, 3, 6, 0, 10, 0}, {2019, 3, 13, ALL}});
         // Only the contents are copied and the block stays where it is, so comparing pointers
         // would not reveal the new list. Both lists have three entries, so the size fits.
         std::memcpy(list.get(), other.get(), holidaysInfoSize(3));
       }},
  };
  for (const Change& c : changes) {
    expectSame(c.what, [&] {
      // The walk before this one has left its change in the record and the list, so both are
      // restored first. Otherwise the cached run would start under rules the full run did not
      // have.
      rec = original;
      list = holidayList(originalList);
      // The restored list is a new block, so the pointer the changes write through has to be
      // fetched again.
      e = holidayEntries(list.get());
      std::vector<int64_t> v;
      Date d;
      d.setDateTime(4, 3, 2019, 8, 30, 0, ZONE_EASTERN);
      // A full day here has 405 + 30 = 435 bars, so under the original rules 3000 steps run past
      // 12 March, the last day on the list.
      for (int i = 0; i < 3000; ++i) {
        // The change comes before the stamp and the step of this round, so the very next answers
        // must follow the new rules.
        if (i == 50) c.apply();
        v.push_back(d.value);
        Date s = d;
        s.setToLastSecondOfPeriod(-1, &rec, list.get(), ZONE_EASTERN);
        v.push_back(s.value);
        d.addPeriods(1, PERIOD_INTRADAY, -1, &rec, list.get(), ZONE_EASTERN);
      }
      return v;
    });
  }
}

// Each thread keeps its own days: a worker's walk under other rules meets
// the same answers as the full computation while this thread walks too.
TEST(BarCache, EachThreadKeepsItsOwn) {
  // Kept for the whole test because mine and theirs refer into it.
  const std::vector<Layout> all = layouts();
  const Layout& mine = all[5];
  const Layout& theirs = all[4];
  // Each call builds its own holiday block and Dates, so the two threads share nothing but the
  // read-only layouts.
  auto walk = [](const Layout& l) {
    const Fixture f(l);
    std::vector<int64_t> v;
    Date d = f.first();
    for (int i = 0; i < l.bars; ++i) {
      v.push_back(d.value);
      d.addPeriods(1, PERIOD_INTRADAY, l.barWeight, f.session(), f.holidays.get(), f.zone());
    }
    return v;
  };
  // Both expected walks are done before the worker exists, and the cache is switched back on
  // before it starts.
  barcache_testing::setEnabled(false);
  const std::vector<int64_t> mineFull = walk(mine), theirsFull = walk(theirs);
  barcache_testing::setEnabled(true);
  std::vector<int64_t> theirsCached;
  std::thread worker([&] { theirsCached = walk(theirs); });
  const std::vector<int64_t> mineCached = walk(mine);
  // The worker fills theirsCached, so it may be read only after the join.
  worker.join();
  EXPECT_EQ(mineCached, mineFull);
  EXPECT_EQ(theirsCached, theirsFull);
}

// A change of the machine's zone reaches the steps at once.
TEST(BarCache, TheMachinesZoneChanges) {
  const char* old = std::getenv("TZ");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  const SESSION_INFO rec = record({{9, 0, 17, 30}}, true, false, ZONE_MACHINE);
  auto walk = [&] {
    std::vector<int64_t> v;
    for (const char* tz : {"America/New_York", "Europe/London", "Asia/Tokyo"}) {
      // The environment, the C library and the calendar's own copy of the machine's zone are
      // brought into line, in this order, before a Date is used.
      setenv("TZ", tz, 1);
      tzset();
      clearMachineZoneCache();
      Date d;
      // Set without conversion, so the walks start from the same moment in all three zones and
      // differ only through the sessions.
      d.setDateTime(25, 3, 2019, 12, 0, 0, ZONE_NONE);
      for (int i = 0; i < 2000; ++i) {
        d.addPeriods(1, PERIOD_INTRADAY, -1, &rec, nullptr, ZONE_MACHINE);
        v.push_back(d.value);
      }
    }
    return v;
  };
  // Nothing tells the bar cache about the move from one zone to the next, so sessions kept from
  // New York would show up as differences in the London part.
  expectSame("the machine's zone", walk);
  // A variable that was not set is removed again, since an empty TZ does not mean the same as
  // none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Without this, later tests in the same process would still run in the last zone of the walk.
  tzset();
  clearMachineZoneCache();
}

// The helpers the cache and the walker lean on: a zone offset said to hold
// all through a local day or a span of moments is the offset of each of its
// minutes (every zone, the days around its changes in years of several rule
// sets).
TEST(BarCache, SteadyOffsetsAreTheOffsetsOfEveryMinute) {
  // Both outcomes are counted, because the checks below run only when a helper says the offset is
  // steady.
  int steadyDays = 0, changingDays = 0;
  for (int zone = 1; zone <= 50; ++zone) {
    for (int year : {1974, 1986, 2006, 2019}) {
      const ZoneRules rules = zoneRules(TimeZoneCode(zone), year);
      std::vector<int64_t> changes;
      // Zones with daylight time are tested around both changes of the year, the others around
      // noon on 15 June.
      if (rules.observesDaylight())
        for (const ZoneRule* r : {&rules.standard, &rules.daylight}) changes.push_back(transitionMoment(*r, year));
      else
        changes.push_back(dateValueFromFields(6, 15, year, 12, 0, 0, ZONE_NONE));
      for (int64_t change : changes) {
        // Turns the moment into a Julian day number. The loop below takes that day and two on
        // either side, and midnight is computed back from the day.
        const int32_t around = int32_t(JULIAN_DAY_1900 + (change - FIRST_SECONDS_VALUE) / SECONDS_PER_DAY);
        for (int32_t day = around - 2; day <= around + 2; ++day) {
          int m, d, y;
          decomposeJulianDay(day, m, d, y);
          const int64_t midnight = FIRST_SECONDS_VALUE + int64_t(day - JULIAN_DAY_1900) * SECONDS_PER_DAY;
          int32_t offset = 0;
          // Only a promise of steadiness is tested. A refusal is merely counted, as it leaves the
          // caller with the full computation.
          if (utcOffsetSteadyOnLocalDay(TimeZoneCode(zone), midnight, m, d, y, &offset)) {
            ++steadyDays;
            for (int64_t local = midnight; local < midnight + SECONDS_PER_DAY; local += 60)
              ASSERT_EQ(utcOffsetForLocal(TimeZoneCode(zone), local, m, d, y, nullptr), offset)
                  << "zone " << zone << " local day " << y << "-" << m << "-" << d;
          } else {
            ++changingDays;
          }
          // Spans of a session's length from each hour of the day.
          for (int64_t from = midnight; from < midnight + SECONDS_PER_DAY; from += 3600) {
            // The end is inclusive: seven hours from 00:00 end at 06:59:59, which gives 420
            // samples a minute apart.
            const int64_t to = from + 7 * 3600 - 1;
            if (!utcOffsetSteady(TimeZoneCode(zone), from, to, &offset)) continue;
            for (int64_t t = from; t <= to; t += 60)
              ASSERT_EQ(utcOffsetForUtc(TimeZoneCode(zone), t, nullptr), offset)
                  << "zone " << zone << " from " << caltest::utcText(DateValue(from));
          }
        }
      }
    }
  }
  // Guards against a test that checks nothing: a helper that refused each day would pass the loop,
  // and one that called each day steady would leave the second count at zero.
  EXPECT_GT(steadyDays, 500);
  EXPECT_GT(changingDays, 50);
}
