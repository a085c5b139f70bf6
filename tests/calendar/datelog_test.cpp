// "DATE.LOG" tracing: the setting, session lines, byte-exact records, the bar
// operations.
#include <gtest/gtest.h>

#include <string>

#include "calendar/date.h"
#include "calendar/datemodule.h"
#include "calendar/datetrace.h"
#include "rt/session/sessioninfo.h"
#include "support/test_env.h"

namespace {

// Fixture for the trace tests: start() writes the setting and restarts the module, the test makes
// its calls, and log() returns everything in the file so far. Records add up across several starts
// within one test, so expected texts build on the earlier ones.
class DateLog : public zevtest::IsolatedTest {
 protected:
  void TearDown() override {
    // The module outlives a single test, so it is restarted here to keep this test's tracing
    // setting from reaching the next one.
    datemodule_testing::restart();
    zevtest::IsolatedTest::TearDown();
  }
  // Starts the date module afresh with the given KASTELON.INI.
  void start(const std::string& ini) {
    // An empty text writes nothing, so a KASTELON.INI from an earlier start() in the same test
    // stays in place.
    if (!ini.empty()) tmp.write("windows/KASTELON.INI", ini);
    // The restart must come first: a second initDateModule() on a running module adds no session
    // line, as EachStartAppendsOneSessionLine shows.
    datemodule_testing::restart();
    initDateModule();
  }
  std::string log() const { return tmp.read("windows/DATE.LOG"); }
};

// Both the section and the key matter: the same key under [OTHER] leaves tracing off.
std::string iniWith(const std::string& value) { return "[INHOUSEDEVELOPMENT]\r\nLOGDATECALLS=" + value + "\r\n"; }

}  // namespace

// Case does not matter and a single "T" is enough, but "yes" and an empty value count as off.
TEST_F(DateLog, TheSettingSwitchesTracing) {
  struct Case {
    std::string ini;
    bool on;
  } cases[] = {
      {iniWith("true"), true}, {iniWith("T"), true},    {iniWith("tRUE"), true}, {iniWith("false"), false},
      {iniWith("yes"), false}, {iniWith(""), false},    {"[OTHER]\r\nLOGDATECALLS=true\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    start(c.ini);
    EXPECT_EQ(dateLoggingEnabled(), c.on) << c.ini;
  }
}

TEST_F(DateLog, EachStartAppendsOneSessionLine) {
  start(iniWith("true"));
  Date a, b;  // more constructions read nothing again
  // The module is already running, so this call must leave the log with its one session line.
  initDateModule();
  EXPECT_EQ(log(), "\r\nStarting a new session\r\n");
  start(iniWith("true"));
  EXPECT_EQ(log(), "\r\nStarting a new session\r\n\r\nStarting a new session\r\n");
}

TEST_F(DateLog, StepRecordIsByteExact) {
  start(iniWith("t"));
  Date d;
  // The day comes before the month: 6, 4 is 6 April, which the log prints month first as 04/06/98.
  d.setDateTime(6, 4, 1998, 9, 30, 0, ZONE_EASTERN);

  SESSION_INFO s{};
  s.recordSize = 38;
  s.bSession[0] = 1;
  s.tradeDays[0] = 'D';
  // A session time keeps the hour in the high byte and the minute in the low one, and the log
  // prints it in hex: 9:30 is 0x09 and 0x1E, hence 91E, and 16:00 gives 1000.
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.chTimeZone = 18;
  s.bIsFirstSessionSameDay = 1;
  s.bSingleSessionStandard = 1;
  s.dailyPeriod = 'D';
  // The test owns this block and has to release it with freeHolidaysInfo().
  HOLIDAYS_INFO* h = allocHolidaysInfo(3);
  HOLIDAY_ENTRY* e = holidayEntries(h);
  // The three entries cover the three forms of a holiday line: session 0 closing early at 13:00
  // (printed as D00), all sessions closed, and session 1 alone closed.
  e[0] = {{0, 0}, 12, 24, 1998, 0, sessionTime(13, 0)};
  e[1] = {{0, 0}, 12, 25, 1998, HOLIDAY_ALL_SESSIONS, HOLIDAY_NO_SESSION};
  e[2] = {{0, 0}, 12, 31, 1998, 1, HOLIDAY_NO_SESSION};

  // Characters and codes are logged as decimal numbers, so 'I' appears as 73 and ZONE_OWN as 255.
  // The date line below it shows the zone that was really used, here the Date's own 18.
  traceStepEntry("addPeriods", 1, 'I', -30, ZONE_OWN, d, &s, h);
  // The trace functions only write, so the test moves the Date itself to make the exit record
  // differ from the entry: 09:30 becomes 10:00.
  d.addMinutes(30);
  traceStepExit("addPeriods", d, ZONE_OWN);
  freeHolidaysInfo(h);

  // The whole file is compared, line ends included. A session that is not in use gets one
  // "bSession = false" line in place of its days and times.
  EXPECT_EQ(log(),
            "\r\nStarting a new session\r\n"
            "addPeriods 1 73 -30 255\r\n"
            "04/06/98 09:30:00in timeZone 18\r\n"
            "SESSION_INFO sOpeningSession 0 chTimeZone 18 bIsFirstSessionSameDay true\r\n"
            "SESSION_INFO bSingleSessionStandard true dailyPeriod 68\r\n"
            "SESSION_INFO[0] tradeDays 68 sStartTime 91E sEndTime 1000\r\n"
            "SESSION_INFO[1] bSession = false\r\n"
            "SESSION_INFO[2] bSession = false\r\n"
            "SESSION_INFO[3] bSession = false\r\n"
            "\r\n"
            "HOLIDAY_INFO sNumHolidays 3 bAreAllHolidaysFull false\r\n"
            "HOLIDAYS_INFO[0] 12/24/1998 SHORTENED SESSION 0 to D00\r\n"
            "HOLIDAYS_INFO[1] 12/25/1998 ALL SESSIONS\r\n"
            "HOLIDAYS_INFO[2] 12/31/1998 NO SESSION 1\r\n"
            "\r\n"
            "finished addPeriods\r\n"
            "04/06/98 10:00:00in timeZone 18\r\n");
}

TEST_F(DateLog, OtherRecords) {
  start(iniWith("T"));
  Date a, b;
  a.setDateTime(6, 4, 1998, 9, 30, 0, ZONE_NONE);
  b.setDateTime(7, 4, 1998, 9, 30, 0, ZONE_NONE);
  HOLIDAYS_INFO* none = allocHolidaysInfo(0);
  // A null session block writes no line, while an empty holiday list still gets its header with a
  // count of 0.
  tracePeriodsBetweenEntry(-15, false, a, b, ZONE_OWN, nullptr, none);
  tracePeriodsBetweenExit(26);
  // The Date holds 09:30 in zone 23 but is logged in the zone passed here: zone 18 is four hours
  // behind in April, so the record says 05:30. Null holidays are logged as "HOLIDAYS NULL".
  traceSetToSecondEntry("setToLastSecondOfPeriod", -5, a, 18, nullptr, nullptr);
  traceSetToSecondExit("setToLastSecondOfPeriod", a, 18);
  // The value 1 marks an invalid Date.
  Date invalid(DateValue{1});
  traceStepExit("subPeriods", invalid, ZONE_OWN);  // no exit record for an invalid result
  freeHolidaysInfo(none);
  EXPECT_EQ(log(),
            "\r\nStarting a new session\r\n"
            "periodsBetween barWeight -15 bAlreadyFirstSecond false\r\n"
            "04/06/98 09:30:00in timeZone 23\r\n"
            "dt 04/07/98 09:30:00in timeZone 23\r\n"
            "HOLIDAY_INFO sNumHolidays 0 bAreAllHolidaysFull false\r\n"
            "\r\n"
            "finished periodsBetween returning 26\r\n"
            "setToLastSecondOfPeriod newBarWeight -5\r\n"
            "04/06/98 05:30:00in timeZone 18\r\n"
            "HOLIDAYS NULL\r\n"
            "finishing setToLastSecondOfPeriod\r\n"
            "04/06/98 05:30:00in timeZone 18\r\n");
}

TEST_F(DateLog, NothingIsWrittenWhileTracingIsOff) {
  start(iniWith("false"));
  Date d;
  traceStepEntry("addPeriods", 1, 'I', -30, 18, d, nullptr, nullptr);
  // Not even the session line may appear.
  EXPECT_EQ(log(), "");
}

TEST_F(DateLog, TheBarOperationsWriteTheirRecords) {
  start(iniWith("true"));
  SESSION_INFO s{};
  s.recordSize = 38;
  // Two sessions a day: 8:30 to 15:15 holds 27 bars of 15 minutes and 15:45 to 16:15 holds 2.
  s.bSession[0] = s.bSession[1] = 1;
  s.tradeDays[0] = s.tradeDays[1] = 'D';
  s.sStartTime[0] = sessionTime(8, 30);
  s.sEndTime[0] = sessionTime(15, 15);
  s.sStartTime[1] = sessionTime(15, 45);
  s.sEndTime[1] = sessionTime(16, 15);
  s.chTimeZone = 18;
  s.bIsFirstSessionSameDay = 1;
  Date a, b;
  a.setDateTime(6, 4, 1998, 9, 30, 0, ZONE_EASTERN);
  b.setDateTime(7, 4, 1998, 9, 30, 0, ZONE_EASTERN);
  // From 9:30 to 9:30 on the next trading day is one full day of bars, 27 + 2 = 29.
  EXPECT_EQ(a.periodsBetween(b, -15, &s, nullptr), 29);
  // Two 15-minute bars move a from 09:30 to 10:00, the time expected in the exit record. This
  // changes a for the calls that follow.
  a.addPeriods(2, 'I', -15, &s, nullptr);
  a.setToFirstSecondOfPeriod(-15, &s, nullptr);
  const std::string text = log();
  // Selected lines are looked up one by one, so this test does not fix their order or the records
  // between them.
  for (const char* line : {"periodsBetween barWeight -15 bAlreadyFirstSecond false\r\n",
                           "dt 04/07/98 09:30:00in timeZone 18\r\n", "SESSION_INFO[1] tradeDays 68 sStartTime F2D sEndTime 100F\r\n",
                           "finished periodsBetween returning 29\r\n", "addPeriods 2 73 -15 255\r\n",
                           "finished addPeriods\r\n04/06/98 10:00:00in timeZone 18\r\n",
                           "setToFirstSecondOfPeriod newBarWeight -15\r\n", "finishing setToFirstSecondOfPeriod\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // The single-session engine's count has no exit record.
  s.bSession[1] = 0;
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(16, 0);
  s.bSingleSessionStandard = 1;
  // The first count above did write a "finished periodsBetween" line, so the search has to start
  // behind the text logged up to here.
  const size_t before = log().size();
  // A day from 9:30 to 16:00 has 13 half-hour bars. The calls above moved a forward from 09:30,
  // which leaves 12 until 9:30 on the next day.
  EXPECT_EQ(a.periodsBetween(b, -30, &s, nullptr), 12);
  EXPECT_EQ(log().find("finished periodsBetween", before), std::string::npos);
}
