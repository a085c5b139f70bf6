// The session rules a live intraday chart accepts from the server: the
// record's layout, the repair of unusable records (hostile ones included),
// the window's session choice, and how far back intraday history reaches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "calendar/date.h"
#include "calendar/dateconv.h"
#include "chart/chart_live.h"
#include "rt/session/sessioninfo.h"

namespace {

// Baseline for the tests that need more than one session: 09:30 to 12:00 and 13:00 to 16:00, with
// session 0 as the opening one. The empty initialiser zeroes slots 2 and 3, so those sessions are
// not in use. The record has to pass repairSessionInfo untouched, because the "good rules" case
// starts from it and expects no replacement.
SESSION_INFO twoSessions() {
  SESSION_INFO s{};
  s.recordSize = 38;
  s.bSession[0] = s.bSession[1] = 1;
  s.tradeDays[0] = s.tradeDays[1] = 'D';
  s.sStartTime[0] = sessionTime(9, 30);
  s.sEndTime[0] = sessionTime(12, 0);
  s.sStartTime[1] = sessionTime(13, 0);
  s.sEndTime[1] = sessionTime(16, 0);
  s.sOpeningSession = 0;
  s.chTimeZone = 18;
  s.bIsFirstSessionSameDay = 1;
  s.dailyPeriod = 'D';
  return s;
}

// No field is set here, so whatever the later memcmp and byte checks read must come from
// defaultSessionInfo.
SESSION_INFO defaults() {
  SESSION_INFO d;
  chart::defaultSessionInfo(d);
  return d;
}

TEST(SessionRecord, ThirtyEightBytesAtTheirOffsets) {
  // The offsets follow from the slot sizes: four one-byte flags take 2 to 5, then trade days,
  // start times and end times take four two-byte slots each, so 6 + 8 = 14, 14 + 8 = 22 and 22 + 8
  // = 30. A changed field width shifts what follows it.
  EXPECT_EQ(sizeof(SESSION_INFO), 38u);
  EXPECT_EQ(offsetof(SESSION_INFO, bSession), 2u);
  EXPECT_EQ(offsetof(SESSION_INFO, tradeDays), 6u);
  EXPECT_EQ(offsetof(SESSION_INFO, sStartTime), 14u);
  EXPECT_EQ(offsetof(SESSION_INFO, sEndTime), 22u);
  EXPECT_EQ(offsetof(SESSION_INFO, sOpeningSession), 30u);
  EXPECT_EQ(offsetof(SESSION_INFO, chTimeZone), 32u);
  EXPECT_EQ(offsetof(SESSION_INFO, bIsFirstSessionSameDay), 34u);
  EXPECT_EQ(offsetof(SESSION_INFO, bSingleSessionStandard), 35u);
  EXPECT_EQ(offsetof(SESSION_INFO, dailyPeriod), 36u);
  // The default session as bytes: 09:30 is 0x091E, 16:00 0x1000.
  const SESSION_INFO d = defaults();
  uint8_t bytes[38];
  std::memcpy(bytes, &d, 38);
  EXPECT_EQ(bytes[0], 38);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[6], 'D');
  // Words lie low byte first, so the minute comes before the hour: 0x1E is 30 at offset 14 and
  // 0x09 is the hour at offset 15.
  EXPECT_EQ(bytes[14], 0x1E);
  EXPECT_EQ(bytes[15], 0x09);
  EXPECT_EQ(bytes[22], 0x00);
  EXPECT_EQ(bytes[23], 0x10);
  EXPECT_EQ(bytes[32], 18);
  EXPECT_EQ(bytes[34], 1);
  EXPECT_EQ(bytes[35], 1);
  EXPECT_EQ(bytes[36], 'D');
}

TEST(SessionRepair, UnusableRecordsBecomeTheDefaultSession) {
  // One change to a good record. The flag serves twice: it is the expected return value, and it
  // picks the record expected afterwards, the default session or the input as it stood.
  struct Case {
    const char* what;
    void (*spoil)(SESSION_INFO&);
    bool replaced;
  };
  // A time word is hour * 256 + minute, so 23:59 is 0x173B. 15:60 is 0x0F3C, which is below that
  // limit, so the minute byte needs its own check. 0x801E and 0xFF00 are negative as int16_t
  // (-32738 and -256) and would also pass an upper limit alone. Slots that are not in use count
  // too: a bad word in slot 2 or 3 replaces the whole record.
  const std::vector<Case> cases = {
      {"good rules", [](SESSION_INFO&) {}, false},
      {"daily period 56", [](SESSION_INFO& s) { s.dailyPeriod = 56; }, true},
      {"odd daily period", [](SESSION_INFO& s) { s.dailyPeriod = 'D' + 1; }, true},
      {"minute byte 60", [](SESSION_INFO& s) { s.sEndTime[1] = int16_t((15 << 8) | 60); }, true},
      {"odd trade days of a session not in use", [](SESSION_INFO& s) { s.tradeDays[3] = 3; }, true},
      {"record size 40", [](SESSION_INFO& s) { s.recordSize = 40; }, true},
      {"opening session 4", [](SESSION_INFO& s) { s.sOpeningSession = 4; }, true},
      {"negative opening session", [](SESSION_INFO& s) { s.sOpeningSession = -1; }, true},
      {"opening session not in use", [](SESSION_INFO& s) { s.sOpeningSession = 2; }, true},
      {"hour 24", [](SESSION_INFO& s) { s.sStartTime[0] = sessionTime(24, 0); }, true},
      // Hostile words that pass a signed comparison with 0x173B.
      {"hour byte 0x80", [](SESSION_INFO& s) { s.sStartTime[0] = int16_t(0x801E); }, true},
      {"hour byte 0xFF", [](SESSION_INFO& s) { s.sEndTime[2] = int16_t(0xFF00); }, true},
      {"23:59 stays", [](SESSION_INFO& s) { s.sEndTime[1] = sessionTime(23, 59); }, false},
  };
  for (const Case& c : cases) {
    SESSION_INFO s = twoSessions();
    c.spoil(s);
    // Copied after the change, so an accepted record is compared with its changed form; 23:59 must
    // survive and not be set back to 16:00.
    const SESSION_INFO before = s;
    EXPECT_EQ(chart::repairSessionInfo(s), c.replaced) << c.what;
    const SESSION_INFO want = c.replaced ? defaults() : before;
    // Comparing whole records proves that a bad field leads to full replacement, not to a patch of
    // that field.
    EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0) << c.what;
  }
  const SESSION_INFO d = defaults();
  EXPECT_EQ(uint16_t(d.sStartTime[0]), 0x091E);
  EXPECT_EQ(uint16_t(d.sEndTime[0]), 0x1000);
  EXPECT_EQ(d.bSession[1] + d.bSession[2] + d.bSession[3], 0);
}

TEST(SessionChoice, ACustomSessionFromMinutes) {
  SESSION_INFO s = twoSessions();
  HOLIDAYS_INFO* holidays = allocHolidaysInfo(2);
  // Mode 2 takes the start and end as minutes after midnight: 570 is 9 * 60 + 30 and 960 is 16 *
  // 60. The holidays go in by the address of the pointer, so the call can clear the caller's
  // pointer as well.
  chart::applySessionMode(s, &holidays, 2, 570, 960, nullptr, 'D');
  EXPECT_EQ(holidays, nullptr);  // dropped
  EXPECT_EQ(uint16_t(s.sStartTime[0]), 0x091E);
  EXPECT_EQ(uint16_t(s.sEndTime[0]), 0x1000);
  EXPECT_EQ(s.bSession[0], 1);
  EXPECT_EQ(s.bSession[1], 0);
  EXPECT_EQ(s.bIsFirstSessionSameDay, 1);
  EXPECT_EQ(s.bSingleSessionStandard, 1);
  EXPECT_EQ(s.dailyPeriod, 'D');
  EXPECT_TRUE(sessionInfoUsable(&s));
  // Across midnight: both flags cleared.
  chart::applySessionMode(s, nullptr, 2, 18 * 60, 6 * 60, nullptr, 'D');
  // The start, minute 1080, lies after the end, minute 360, so the session cannot fall within one
  // day.
  EXPECT_EQ(s.bIsFirstSessionSameDay, 0);
  EXPECT_EQ(s.bSingleSessionStandard, 0);
  // Out-of-range minutes never make an unusable word.
  chart::applySessionMode(s, nullptr, 2, -5, 5000, nullptr, 'D');
  // Minute -5 lies before the day and 5000 beyond its last minute, 1439. The test fixes no
  // particular times, just that the record stays usable.
  EXPECT_TRUE(sessionInfoUsable(&s));
}

TEST(SessionChoice, ChosenSessionsAndTheLastOneKept) {
  const int16_t none[4] = {0, 0, 0, 0};
  SESSION_INFO s = twoSessions();
  chart::applySessionMode(s, nullptr, 1, 0, 0, none, 'D');
  // Nothing chosen: the last session switched off stays on.
  EXPECT_EQ(s.bSession[0], 0);
  EXPECT_EQ(s.bSession[1], 1);
  // The opening session moves from 0 to 1 along with the one that is kept. Left at 0 it would name
  // a session not in use, which repairSessionInfo answers by replacing the record.
  EXPECT_EQ(s.sOpeningSession, 1);
  EXPECT_EQ(s.bIsFirstSessionSameDay, 1);
  EXPECT_EQ(s.bSingleSessionStandard, 0);  // not session 0
  EXPECT_EQ(uint16_t(s.sStartTime[1]), uint16_t(sessionTime(13, 0)));

  const int16_t first[4] = {1, 0, 0, 0};
  s = twoSessions();
  chart::applySessionMode(s, nullptr, 1, 0, 0, first, 'D');
  EXPECT_EQ(s.bSession[0], 1);
  EXPECT_EQ(s.bSession[1], 0);
  EXPECT_EQ(s.sOpeningSession, 0);
  EXPECT_EQ(s.bSingleSessionStandard, 1);

  const int16_t both[4] = {1, 1, 0, 0};
  s = twoSessions();
  const SESSION_INFO before = s;
  chart::applySessionMode(s, nullptr, 0, 0, 0, none, 'D');  // mode 0: as sent
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  // The record is still as sent here, because mode 0 changed nothing, so choosing both sessions
  // must leave both on.
  chart::applySessionMode(s, nullptr, 1, 0, 0, both, 'D');
  EXPECT_EQ(s.bSession[0] + s.bSession[1], 2);
}

TEST(SessionRules, RulesThatArriveAgainUnchangedDoNotDiffer) {
  SESSION_INFO a = twoSessions(), b = twoSessions();
  b.owner = SESSION_OWNER_HOLDER;  // who holds it is no rule
  // The owner differs but the rules do not, so a plain comparison of the whole records would give
  // the wrong answer here.
  EXPECT_FALSE(chart::sessionRulesDiffer(&a, nullptr, &b, nullptr));
  HOLIDAYS_INFO* h1 = allocHolidaysInfo(1);
  HOLIDAYS_INFO* h2 = allocHolidaysInfo(1);
  EXPECT_TRUE(chart::sessionRulesDiffer(&a, h1, &b, nullptr));
  // Two separate blocks with equal contents count as the same holidays; the entries decide, not
  // the pointers.
  EXPECT_FALSE(chart::sessionRulesDiffer(&a, h1, &b, h2));
  holidayEntries(h2)[0].day = 25;
  EXPECT_TRUE(chart::sessionRulesDiffer(&a, h1, &b, h2));
  b.sEndTime[1] = sessionTime(16, 15);
  // Neither side has holidays now, so the difference can come from the moved end time alone, 16:00
  // against 16:15.
  EXPECT_TRUE(chart::sessionRulesDiffer(&a, nullptr, &b, nullptr));
  freeHolidaysInfo(h1);
  freeHolidaysInfo(h2);
}

TEST(SessionRules, AHolidayBlockShorterThanItsCountIsRefused) {
  // A hostile block claims 1000 entries in 14 bytes.
  std::vector<uint8_t> bytes(14, 0);
  // The count is the first two bytes of the block. 14 bytes hold one entry but not 1000, so the
  // same buffer is refused with the first count and copied with the second.
  const int16_t count = 1000;
  std::memcpy(bytes.data(), &count, 2);
  EXPECT_EQ(copyHolidaysInfo(bytes.data(), bytes.size()), nullptr);
  const int16_t one = 1;
  std::memcpy(bytes.data(), &one, 2);
  HOLIDAYS_INFO* ok = copyHolidaysInfo(bytes.data(), bytes.size());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->sNumHolidays, 1);
  freeHolidaysInfo(ok);
}

// Wednesday, November 15th 2023, 12:00 in New York.
Date middayWednesday() {
  Date d;
  d.setDateTime(15, 11, 2023, 12, 0, 0, 18);
  return d;
}

// An expected answer: 09:30, the default session's start, in the same time zone number as the
// record.
Date openOf(int day, int month, int year) {
  Date d;
  d.setDateTime(day, month, year, 9, 30, 0, 18);
  return d;
}

TEST(HistoryStart, TradingDaysBackFromTheLatest) {
  const SESSION_INFO s = defaults();
  struct Case {
    int32_t days;
    Date want;
  };
  // Counting back from Wednesday the 15th, 3 days are the 14th, the 13th and, past the weekend,
  // Friday the 10th. 100 trading days are 20 weeks of five, 140 calendar days, which leads to June
  // 28th; no holidays are passed, so none shift the count.
  const std::vector<Case> cases = {
      {0, openOf(15, 11, 2023)},  // today
      {1, openOf(14, 11, 2023)},
      {3, openOf(10, 11, 2023)},  // over the weekend
      {8, openOf(3, 11, 2023)},
      {9, openOf(2, 11, 2023)},  // the long step
      {100, openOf(28, 6, 2023)},  // 20 weeks of weekdays
  };
  for (const Case& c : cases) {
    const Date got = chart::intradayHistoryStart(c.days, &s, nullptr, middayWednesday());
    EXPECT_EQ(got.value, c.want.value) << c.days << " days";
  }
}

TEST(HistoryStart, RulesWithoutATradingDayEndTheWalk) {
  // Rules under which no day may ever count: the walk ends within its
  // steps and answers a moment before now.
  std::vector<SESSION_INFO> rules;
  // Three rules to walk over: no trade days and no daily period; a session from 10:00 to 10:00
  // with both flags cleared; and a start after the end while the same-day flag from the defaults
  // is still set.
  SESSION_INFO s = defaults();
  s.tradeDays[0] = 0;
  s.dailyPeriod = 0;
  rules.push_back(s);
  s = defaults();
  s.sStartTime[0] = s.sEndTime[0] = sessionTime(10, 0);
  s.bIsFirstSessionSameDay = s.bSingleSessionStandard = 0;
  rules.push_back(s);
  s = defaults();
  s.sStartTime[0] = sessionTime(16, 0);
  s.sEndTime[0] = sessionTime(9, 30);
  rules.push_back(s);
  for (const SESSION_INFO& r : rules) {
    const auto started = std::chrono::steady_clock::now();
    const Date got = chart::intradayHistoryStart(100, &r, nullptr, middayWednesday());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_LT(got.value, middayWednesday().value);
    // The walk must also stay near: 400 * 86400 seconds is 400 days, for a request of 100 trading
    // days.
    EXPECT_GT(got.value, middayWednesday().value - 400 * 86400);
  }
}

TEST(HistoryRange, FromAndToAtTheLastSessionsEnd) {
  const SESSION_INFO s = twoSessions();
  // dateValueAtNoon takes the month first, unlike setDateTime and openOf: 11, 6 is November 6th.
  // Both ends start at noon, so the call has to move one back to the 09:30 opening and the other
  // forward to 16:00, the end of session 1.
  DateValue from = dateValueAtNoon(11, 6, 2023), to = dateValueAtNoon(11, 10, 2023);
  chart::intradayRangeToSessions(from, to, &s);
  EXPECT_EQ(from, openOf(6, 11, 2023).value);
  Date end;
  end.setDateTime(10, 11, 2023, 16, 0, 0, 18);
  EXPECT_EQ(to, end.value);
}

}  // namespace
