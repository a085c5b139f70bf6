// A security's live-data callbacks as the run time calls them: end-of-day
// records, history and live ticks and bars, the volume divisor, the events
// its clients see, and the requests that end before they start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "calendar/date.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"
#include "rt/zevrtapp.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secdb_util.h"
#include "support/test_env.h"

namespace {

DateValue noon(int m, int d) { return dateValueAtNoon(m, d, 2023); }
// Every time built here falls on 15 November 2023, a Wednesday, in Eastern time, so the intraday
// tests differ only in hour, minute and second.
DateValue at(int h, int mi, int s) { return dateValueFromFields(11, 15, 2023, h, mi, s, ZONE_EASTERN); }

struct Event {
  // What a, b and c mean depends on the code. With SEC_EVENT_HISTORY_LOADED they are the number of
  // new records and the first and last delivered dates. With SEC_EVENT_RECORDS_ADDED a is a count,
  // and with SEC_EVENT_REQUEST_FINISHED it is 0 or an error such as -5.
  int32_t code;
  intptr_t a, b, c;
  // Member by member equality lets the tests compare whole event lists with one EXPECT_EQ, order
  // included.
  bool operator==(const Event&) const = default;
};
// Lets gtest print the fields of an event when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Event& e) {
  return o << "{" << e.code << ", " << e.a << ", " << e.b << ", " << e.c << "}";
}

// A client as a chart registers it.
struct Chart : VObject {
  // The list grows until a test clears it, so a test that checks one delivery at a time has to
  // clear it in between.
  std::vector<Event> events;
  // Copies the three values out of the record, so nothing here depends on how long the record
  // lives after the call.
  void onSecurityEvent(int32_t event, SecurityEventRecord* r) { events.push_back({event, r->a, r->b, r->c}); }
  std::vector<int32_t> codes() const {
    std::vector<int32_t> c;
    for (const Event& e : events) c.push_back(e.code);
    return c;
  }
};

// The run time's view of a request: the tick state it keeps.
class Watched : public Security {
 public:
  using Security::Security;
  // Sets the inherited state directly, so a test can put a request into a condition that is hard
  // to reach through deliveries, such as the -1 of the low memory test.
  void setTickState(int32_t state) { m_tickState = state; }
};

// The other prices are derived from the close, so a test needs to name just one price. Open
// interest is marked missing.
RTPRICEREC eod(DateValue date, float close, int32_t volume = 1000) {
  return RTPRICEREC{date, volume, close - 1, close, close + 1, close - 2, RT_MISSING_OPEN_INTEREST};
}
RTINTRADAY_PRICEREC bar(DateValue time, float close, uint32_t volume = 100) {
  return RTINTRADAY_PRICEREC{time, volume, close - 0.5f, close, close + 1, close - 1};
}
// The byte after the bar is the replace flag: 1 asks for the last record to be overwritten, 0 for
// a new one to be appended.
RTSecurity::TickBarRecord tickBar(DateValue time, float close, bool replace, uint32_t volume = 100) {
  return RTSecurity::TickBarRecord{bar(time, close, volume), uint8_t(replace ? 1 : 0), 0, 0};
}

class LiveCallbacks : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // A divisor of 1 keeps delivered volumes as they are, so tests can compare them directly. The
    // setting is global, which is why TearDown puts 100 back.
    appSettingsArchive.volumeMultiplier = 1;
    // Answers each message box with OK and keeps its text, so a box cannot stall the run and a
    // test can check that none appeared.
    responder = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      modals.push_back(r.text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The responder's callback captures this fixture, so it is removed before the rest is taken
    // down.
    responder.reset();
    appSettingsArchive.volumeMultiplier = 100;
    IsolatedTest::TearDown();
  }
  // A daily security by symbol with the records of the days given.
  std::unique_ptr<Security> daily(std::initializer_list<int> novemberDays) {
    auto s = std::make_unique<Security>("IBM", nullptr, nullptr, int16_t(0), uint32_t(LOAD_DEFAULT));
    for (int d : novemberDays) {
      PriceRecord r;
      r.date = noon(11, d);
      r.close = float(d);
      r.open = r.high = r.low = float(d);
      r.volume = 10;
      r.openInterest = MISSING_VALUE;
      // Writing at recordCount appends, so the days must be given in ascending order.
      s->putRec(s->recordCount, r);
    }
    // The client is added after the records are in place, so the event list starts with what the
    // test itself delivers. The chart belongs to the fixture and is shared by all securities a
    // test makes.
    s->addClient(&chart, &Chart::onSecurityEvent);
    return s;
  }
  Chart chart;
  std::vector<std::string> modals;
  std::unique_ptr<platform::ScopedModalResponder> responder;
};

TEST_F(LiveCallbacks, TheFirstDeliveryLoadsHistoryAndLaterOnesAddOrUpdate) {
  struct Case {
    const char* what;
    std::vector<int> delivered;  // November days, newest first as the run time hands them
    int16_t firstDelivery;
    std::vector<Event> events;
    int32_t records;
  };
  // The security holds the 10th, 13th and 14th. In the first case 13 and 14 are already there, so
  // the event counts one new record, the 15th, although three were delivered, and the total goes
  // from 3 to 4. In the weekend case 15, 16, 17 and 20 are added, which gives 3 + 4 = 7; Saturday
  // and Sunday get no record.
  const Case cases[] = {
      {"history",
       {15, 14, 13},
       1,
       {{SEC_EVENT_HISTORY_LOADED, 1, intptr_t(noon(11, 13)), intptr_t(noon(11, 15))},
        {SEC_EVENT_REQUEST_FINISHED, 0, 0, 0}},
       4},
      {"the end date again", {14}, 0, {{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}}, 3},
      {"a later day", {15}, 0, {{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}}, 4},
      // 15 and 16 come as empty days.
      {"two later days over a weekend", {20, 17}, 0, {{SEC_EVENT_RECORDS_ADDED, 4, 0, 0}}, 7},
  };
  for (const Case& c : cases) {
    auto s = daily({10, 13, 14});
    // rtDisabled at 0 makes the callback treat the delivery as the first one, the history. The
    // callback leaves it at 1, so later deliveries count as additions or updates.
    s->rtDisabled = c.firstDelivery ? 0 : 1;
    std::vector<RTPRICEREC> records;
    // The delivered closes are 100 above the held ones, so a day that was held before, such as the
    // 14th, shows whether it was overwritten: 114 instead of 14.
    for (int d : c.delivered) records.push_back(eod(noon(11, d), 100.0f + float(d)));
    EXPECT_TRUE(s->ReqEODCallback(0, int32_t(records.size()), 1, records.data())) << c.what;
    EXPECT_EQ(chart.events, c.events) << c.what;
    EXPECT_EQ(s->recordCount, c.records) << c.what;
    EXPECT_EQ(s->rtDisabled, 1) << c.what;
    EXPECT_EQ(s->offline, 1) << c.what;
    // The lists run newest first, so front() is the day the security must now end on.
    EXPECT_EQ(s->endDate().value, noon(11, c.delivered.front())) << c.what;
    EXPECT_FLOAT_EQ(s->closeAt(s->indexOfDate(Date(noon(11, c.delivered.front())))),
                    100.0f + float(c.delivered.front()))
        << c.what;
    chart.events.clear();
  }
}

TEST_F(LiveCallbacks, RecordsInEitherOrderLandInDateOrder) {
  for (bool newestFirst : {true, false}) {
    auto s = daily({10});
    s->rtDisabled = 1;
    std::vector<RTPRICEREC> records = {eod(noon(11, 13), 13), eod(noon(11, 14), 14), eod(noon(11, 15), 15)};
    // The records are built oldest first, and reversing them gives the other order. Both must end
    // with closes of 13, 14 and 15 at positions 1 to 3, which is 12 + i.
    if (newestFirst) std::reverse(records.begin(), records.end());
    s->ReqEODCallback(0, 3, 1, records.data());
    ASSERT_EQ(s->recordCount, 4) << newestFirst;
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(s->closeAt(i), float(12 + i)) << newestFirst;
  }
}

TEST_F(LiveCallbacks, LiveVolumesAreDividedByTheDataFeedSetting) {
  struct Case {
    int32_t divisor;
    int32_t volume;
    int32_t stored;
  };
  // The division is a whole number one: 5000 / 100 gives 50 and 10 / 3 gives 3. A missing volume
  // stays missing instead of being divided, and a divisor of 0 leaves the volume unchanged.
  const Case cases[] = {{100, 5000, 50}, {100, MISSING_VALUE, MISSING_VALUE}, {0, 5000, 5000}, {3, 10, 3}};
  for (const Case& c : cases) {
    appSettingsArchive.volumeMultiplier = c.divisor;
    auto s = daily({13});
    s->rtDisabled = 1;
    RTPRICEREC r = eod(noon(11, 14), 14, c.volume);
    s->ReqEODCallback(0, 1, 1, &r);
    EXPECT_EQ(s->volumeAt(1), c.stored) << c.divisor << " " << c.volume;

    Security ticks("IBM", 1, 0, 0, LOAD_DEFAULT);
    // The cast keeps the bits of MISSING_VALUE, so the tick path gets the same marker as the day
    // path and must store it undivided too.
    TICKREC t{at(10, 0, 0), uint32_t(c.volume), 14.5f, 0};
    ticks.ReqTickCallback(0, 1, 0, 1, 1, &t);
    ASSERT_GE(ticks.recordCount, 1);
    // Reads the last record because the test fixes just a minimum for the record count.
    EXPECT_EQ(ticks.volumeAt(ticks.recordCount - 1), c.stored) << c.divisor << " " << c.volume;
  }
}

// A client that notes the period it sees the security in.
struct PeriodWatch : VObject {
  Security* security = nullptr;
  std::vector<int16_t> periods;
  // Notes the period at the moment of the call. If a client were told while the security still
  // stood in its stored days, a daily period would show up here.
  void onSecurityEvent(int32_t, SecurityEventRecord*) { periods.push_back(security->period); }
};

TEST_F(LiveCallbacks, ASecurityHeldWeeklyTakesTheDaysIntoItsBarsAndTellsInBars) {
  struct Case {
    const char* what;
    std::vector<int> delivered;  // November days, newest first
    int16_t firstDelivery;
    std::vector<Event> events;
    int32_t bars;
    // Days already held count 10 each and delivered ones 1000 plus the day, so the sum shows which
    // days went into the bar. For the history case that is 10 for the 13th, 1014 replacing the
    // 14th and 1015 for the 15th, 2039 in all.
    int32_t weekOf13th;  // the volume of that week's bar
    // Counts include the empty days that fill gaps. Seven days are held; delivering the 17th adds
    // the 15th and 16th as empty days, so 7 + 3 = 10. Delivering 21 and 17 also adds the 20th, so
    // 7 + 5 = 12.
    int32_t days;        // the stored records afterwards
  };
  // Held: the week of the 6th (dated Friday the 10th) and the week of the
  // 13th, so far Monday and Tuesday (dated Friday the 17th); 10 a day.
  const Case cases[] = {
      {"history",
       {15, 14},
       1,
       {{SEC_EVENT_HISTORY_LOADED, 0, intptr_t(noon(11, 14)), intptr_t(noon(11, 15))},
        {SEC_EVENT_REQUEST_FINISHED, 0, 0, 0}},
       2,
       10 + 1014 + 1015,
       8},
      {"the week's last day", {17}, 0, {{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}}, 2, 10 + 10 + 1017, 10},
      {"the next week", {20}, 0, {{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}}, 3, 10 + 10, 11},
      {"the rest of the week and the next", {21, 17}, 0, {{SEC_EVENT_LAST_RECORD_UPDATED, 1, 0, 0}}, 3,
       10 + 10 + 1017, 12},
  };
  // Events count bars, not days. A new day within the current week reports 0 new bars, and the
  // last case reports an update of the last bar with 1 in a, because the week of the 13th changed
  // and one more week followed it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = daily({6, 7, 8, 9, 10, 13, 14});
    // convertPeriod returns a nonzero value on success. From here the days are shown as two weekly
    // bars, while deliveries still arrive as days.
    ASSERT_NE(s->convertPeriod(PERIOD_WEEKLY, 1), 0);
    ASSERT_EQ(s->recordCount, 2);
    PeriodWatch watch;
    watch.security = s.get();
    s->addClient(&watch, &PeriodWatch::onSecurityEvent);
    s->rtDisabled = c.firstDelivery ? 0 : 1;
    std::vector<RTPRICEREC> records;
    for (int d : c.delivered) records.push_back(eod(noon(11, d), 100.0f + float(d), 1000 + d));

    EXPECT_TRUE(s->ReqEODCallback(0, int32_t(records.size()), 1, records.data()));
    EXPECT_EQ(chart.events, c.events);
    // The clients are told when the bars are built again.
    EXPECT_EQ(watch.periods, std::vector<int16_t>(c.events.size(), PERIOD_WEEKLY));
    EXPECT_EQ(s->rtDisabled, 1);
    ASSERT_EQ(s->recordCount, c.bars);
    // Position 1 is the week of the 13th in every case, also when a further week follows it.
    EXPECT_EQ(s->volumeAt(1), c.weekOf13th);
    const int newest = c.delivered.front();
    EXPECT_FLOAT_EQ(s->closeAt(c.bars - 1), 100.0f + float(newest));

    // Going back to the stored period shows the days under the bars, which proves the delivery
    // reached them and not just the weekly form.
    ASSERT_NE(s->convertPeriod(PeriodCode(s->storedPeriod), 1), 0);
    EXPECT_EQ(s->recordCount, c.days);
    EXPECT_EQ(s->endDate().value, noon(11, newest));
    EXPECT_FLOAT_EQ(s->closeAt(s->recordCount - 1), 100.0f + float(newest));
    chart.events.clear();
  }
}

TEST_F(LiveCallbacks, AnEmptyDeliveryFinishesTheRequest) {
  auto s = daily({13});
  // Set to 0 first, so that the 1 checked below must come from the callback.
  s->offline = 0;
  // With no records the callback returns false, yet it still closes the request and tells the
  // clients. The null pointer goes with a count of 0.
  EXPECT_FALSE(s->ReqEODCallback(0, 0, -1, nullptr));
  EXPECT_EQ(s->rtDisabled, 1);
  EXPECT_EQ(s->offline, 1);
  EXPECT_EQ(chart.codes(), std::vector<int32_t>{SEC_EVENT_REQUEST_FINISHED});
  EXPECT_EQ(s->recordCount, 1);
}

TEST_F(LiveCallbacks, ALiveTickBarReplacesTheLastRecordOnlyWhenItSaysSo) {
  Security s("IBM", 10, 0, 0, LOAD_DEFAULT);
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.rtDataAdded, 1);  // the placeholder record waits for history
  std::vector<RTINTRADAY_PRICEREC> history = {bar(at(10, 0, 5), 10), bar(at(10, 1, 7), 11), bar(at(10, 2, 9), 12)};
  // The fourth argument is 0 for history and 1 for live items, and the fifth gives the kind of
  // item: 1 for ticks, 3 for tick bars with a replace flag, 4 for plain bars. The three bars take
  // the place of the placeholder, so the count is 3 and not 4.
  EXPECT_TRUE(s.ReqTickCallback(0, 3, 0, 0, 4, history.data()));
  ASSERT_EQ(s.recordCount, 3);
  EXPECT_EQ(s.rtDataAdded, 0);
  EXPECT_EQ(chart.events.back(), (Event{SEC_EVENT_HISTORY_LOADED, 3, intptr_t(at(10, 0, 5)), intptr_t(at(10, 2, 9))}));

  // The later time does not start a new record, because the replace flag is set: record 2 takes
  // the new close, the volume of 900 and the time 10:02:30.
  RTSecurity::TickBarRecord grown = tickBar(at(10, 2, 30), 12.75f, true, 900);
  EXPECT_TRUE(s.ReqTickCallback(0, 1, 0, 1, 3, &grown));
  EXPECT_EQ(s.recordCount, 3);
  EXPECT_FLOAT_EQ(s.closeAt(2), 12.75f);
  EXPECT_EQ(s.volumeAt(2), 900);
  EXPECT_EQ(s.endDate().value, at(10, 2, 30));
  EXPECT_EQ(chart.events.back(), (Event{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}));

  // Both items come in one delivery. The first appends record 3 and the second replaces that same
  // record, so the net result is one added record with a close of 13.5, and record 2 keeps its
  // 12.75.
  std::vector<RTSecurity::TickBarRecord> next = {tickBar(at(10, 3, 0), 13, false), tickBar(at(10, 3, 4), 13.5f, true)};
  EXPECT_TRUE(s.ReqTickCallback(0, 2, 1, 1, 3, next.data()));
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_FLOAT_EQ(s.closeAt(2), 12.75f);
  EXPECT_FLOAT_EQ(s.closeAt(3), 13.5f);
  // The delivered bar has no open interest field, so the stored value has to be the missing marker
  // and not 0.
  EXPECT_EQ(s.openIntAt(3), MISSING_VALUE);
  EXPECT_EQ(s.offline, 1);
  EXPECT_EQ(chart.events.back(), (Event{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}));
}

TEST_F(LiveCallbacks, LiveMinuteBarsUpdateExtendOrReplaceTrailingBars) {
  // A negative bar length counts minutes and a positive one counts ticks, so this is a security of
  // five-minute bars.
  Security s("IBM", -5, 0, 0, LOAD_DEFAULT);
  SESSION_INFO day = sectest::regularSession();
  // The exchange's sessions as the session reply brings them.
  s.ReqSessCallback(0, 0, &day, nullptr);
  ASSERT_EQ(s.sessionRulesAre()->sStartTime[0], sessionTime(9, 30));
  s.addClient(&chart, &Chart::onSecurityEvent);
  // Five-minute bars stamped with their last second.
  std::vector<RTINTRADAY_PRICEREC> history = {bar(at(10, 4, 59), 10), bar(at(10, 9, 59), 11), bar(at(10, 14, 59), 12)};
  s.ReqTickCallback(0, 3, 0, 0, 4, history.data());
  ASSERT_EQ(s.recordCount, 3);
  chart.events.clear();

  // Minute bars carry no replace flag. The time stamp decides: the same stamp as the last bar
  // updates it, and a later one appends.
  RTINTRADAY_PRICEREC same = bar(at(10, 14, 59), 12.5f);
  s.ReqTickCallback(0, 1, 0, 1, 4, &same);
  EXPECT_EQ(s.recordCount, 3);
  EXPECT_FLOAT_EQ(s.closeAt(2), 12.5f);
  EXPECT_EQ(chart.events.back(), (Event{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}));

  RTINTRADAY_PRICEREC later = bar(at(10, 19, 59), 13);
  s.ReqTickCallback(0, 1, 0, 1, 4, &later);
  EXPECT_EQ(s.recordCount, 4);
  EXPECT_EQ(chart.events.back(), (Event{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}));

  // A correction that reaches back two bars and goes one further.
  chart.events.clear();
  // The first two stamps match bars 2 and 3 and the third is new, so the count goes from 4 to 5.
  // The clients first hear of 1 added bar and then of 3 replaced ones, a number that covers all
  // bars from position 2 on.
  std::vector<RTINTRADAY_PRICEREC> late = {bar(at(10, 14, 59), 12.25f), bar(at(10, 19, 59), 13.25f),
                                           bar(at(10, 24, 59), 14)};
  s.ReqTickCallback(0, 3, 0, 1, 4, late.data());
  EXPECT_EQ(s.recordCount, 5);
  EXPECT_FLOAT_EQ(s.closeAt(2), 12.25f);
  EXPECT_FLOAT_EQ(s.closeAt(3), 13.25f);
  EXPECT_EQ(chart.events,
            (std::vector<Event>{{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}, {SEC_EVENT_RECORDS_REPLACED, 3, 0, 0}}));
}

// The sessions the exchange's reply brings: 9:30 to 16:00 Eastern.
void regularSessions(Security& s) {
  SESSION_INFO day = sectest::regularSession();
  s.ReqSessCallback(0, 0, &day, nullptr);
}

// The run time's wall clock, set by the test.
class WallClock {
 public:
  explicit WallClock(DateValue at) { set(at); }
  // The clock is shared by the whole process, so it has to be taken out again, or later tests
  // would run at this test's fixed time.
  ~WallClock() { RTSecCache::SecCache::setWallClock(nullptr); }
  void set(DateValue at) {
    const uint32_t unix = at - FIRST_SECONDS_VALUE - 2208988800u;
    // The callback holds its own copy of the number, so it does not refer to this object.
    RTSecCache::SecCache::setWallClock([unix] { return unix; });
  }
};

TEST_F(LiveCallbacks, TicksShownAsMinuteBarsGoIntoTheStoredTicksAndTheBarsFollow) {
  // The clock matters because the conversion adds bars up to the present. At 10:07 that is the bar
  // ending at 10:09:59.
  WallClock wall(at(10, 7, 0));
  Security s("IBM", 1, 0, 0, LOAD_DEFAULT);
  regularSessions(s);
  std::vector<TICKREC> history = {{at(10, 2, 30), 30, 12.0f, 0}, {at(10, 1, 0), 20, 11.0f, 0},
                                  {at(10, 0, 5), 10, 10.0f, 0}};  // newest first
  ASSERT_TRUE(s.ReqTickCallback(0, 3, 0, 0, 1, history.data()));
  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, -5), 0);
  // The ticks' bar, and the bar of now, empty: no bars up to the real present.
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_EQ(s.dateAt(1), at(10, 9, 59));
  s.addClient(&chart, &Chart::onSecurityEvent);

  // 10:06 falls into the empty bar, so it is filled and not added to: the count stays at 2 and the
  // volume is the 40 of this one tick.
  TICKREC inLast{at(10, 6, 0), 40, 12.5f, 0};
  EXPECT_TRUE(s.ReqTickCallback(0, 1, 0, 1, 1, &inLast));
  EXPECT_EQ(chart.events, (std::vector<Event>{{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}}));
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_FLOAT_EQ(s.closeAt(1), 12.5f);
  EXPECT_EQ(s.volumeAt(1), 40);

  chart.events.clear();
  // The clock moves on before the tick of 10:11 arrives, so that tick is not ahead of the present.
  // It opens the bar ending at 10:14:59.
  wall.set(at(10, 11, 30));
  TICKREC next{at(10, 11, 0), 50, 13.0f, 0};
  EXPECT_TRUE(s.ReqTickCallback(0, 1, 0, 1, 1, &next));
  EXPECT_EQ(chart.events, (std::vector<Event>{{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}}));
  ASSERT_EQ(s.recordCount, 3);
  EXPECT_EQ(s.dateAt(2), at(10, 14, 59));
  EXPECT_FLOAT_EQ(s.closeAt(2), 13.0f);

  // A history block that reaches back: into the stored ticks, a bar before.
  chart.events.clear();
  TICKREC early{at(9, 58, 0), 5, 9.0f, 0};
  // The fourth argument of 0 makes this a history delivery. The event gives the time of the tick
  // itself, 9:58:00, twice, and not the stamp of the bar it lands in, 9:59:59.
  EXPECT_TRUE(s.ReqTickCallback(0, 1, 1, 0, 1, &early));
  EXPECT_EQ(chart.events,
            (std::vector<Event>{{SEC_EVENT_HISTORY_LOADED, 1, intptr_t(at(9, 58, 0)), intptr_t(at(9, 58, 0))}}));
  ASSERT_EQ(s.recordCount, 4);
  EXPECT_EQ(s.dateAt(0), at(9, 59, 59));
  // Adding to the stored ticks must leave the security in the form it is shown in.
  EXPECT_EQ(s.period, PERIOD_INTRADAY);
  EXPECT_EQ(s.barLength, -5);

  ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, 1), 0);
  std::vector<float> closes;
  for (int32_t i = 0; i < s.recordCount; ++i) closes.push_back(s.closeAt(i));
  // In the stored form all six ticks appear in time order, with the late 9:58 tick in front.
  EXPECT_EQ(closes, (std::vector<float>{9.0f, 10.0f, 11.0f, 12.0f, 12.5f, 13.0f}));
}

TEST_F(LiveCallbacks, TickBarsShownLongerTakeLiveItemsOfTheStoredLength) {
  struct Step {
    int kind;  // 1 a tick, 3 a tick bar, 4 a plain bar
    // Read for kind 3 alone, since the other two items have no such flag.
    bool replace;
    int minute;
    std::vector<Event> events;
    int32_t shown;
  };
  struct Case {
    const char* what;
    int32_t stored, shownAs;
    std::vector<Step> steps;
    int32_t storedAfter;
  };
  const Case cases[] = {
      {"ticks as 2-tick bars",
       1,
       2,
       {{1, false, 10, {{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}}, 2},
        {1, false, 11, {{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}}, 3}},
       5},
      {"10-tick bars as 20-tick bars",
       10,
       20,
       {{3, true, 10, {{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}}, 2},
        {3, false, 11, {{SEC_EVENT_LAST_RECORD_UPDATED, 0, 0, 0}}, 2},
        {4, false, 12, {{SEC_EVENT_RECORDS_ADDED, 1, 0, 0}}, 3}},
       5},
  };
  // Three stored items make two shown bars, the second half full. In the first case a tick
  // completes it and the next starts a third bar, with 3 + 2 = 5 stored. In the second case the
  // replacing bar leaves 3 stored, the next one completes the second shown bar as the 4th, and the
  // plain bar starts a third as the 5th.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WallClock wall(at(10, 30, 0));
    Security s("IBM", c.stored, 0, 0, LOAD_DEFAULT);
    if (c.stored == 1) {
      std::vector<TICKREC> history = {{at(10, 2, 0), 3, 12.0f, 0}, {at(10, 1, 0), 2, 11.0f, 0},
                                      {at(10, 0, 0), 1, 10.0f, 0}};
      ASSERT_TRUE(s.ReqTickCallback(0, 3, 0, 0, 1, history.data()));
    } else {
      std::vector<RTINTRADAY_PRICEREC> history = {bar(at(10, 0, 0), 10), bar(at(10, 1, 0), 11), bar(at(10, 2, 0), 12)};
      ASSERT_TRUE(s.ReqTickCallback(0, 3, 0, 0, 4, history.data()));
    }
    ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, c.shownAs), 0);
    ASSERT_EQ(s.recordCount, 2);
    s.addClient(&chart, &Chart::onSecurityEvent);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.minute);
      chart.events.clear();
      const float price = 20.0f + float(step.minute);
      TICKREC t{at(10, step.minute, 0), 7, price, 0};
      RTSecurity::TickBarRecord tb = tickBar(at(10, step.minute, 0), price, step.replace);
      RTINTRADAY_PRICEREC b = bar(at(10, step.minute, 0), price);
      // All three items are built with the same time and price, and the kind selects the one whose
      // layout the callback will read through the untyped pointer.
      void* item = step.kind == 1 ? static_cast<void*>(&t) : step.kind == 3 ? static_cast<void*>(&tb) : &b;
      EXPECT_TRUE(s.ReqTickCallback(0, 1, 0, 1, step.kind, item));
      EXPECT_EQ(chart.events, step.events);
      ASSERT_EQ(s.recordCount, step.shown);
      EXPECT_FLOAT_EQ(s.closeAt(s.recordCount - 1), price);
      EXPECT_EQ(s.barLength, c.shownAs);
    }
    ASSERT_NE(s.convertPeriod(PERIOD_INTRADAY, c.stored), 0);
    EXPECT_EQ(s.recordCount, c.storedAfter);
    chart.events.clear();
  }
}

TEST_F(LiveCallbacks, ItemsOfAnotherKindThanTheBarLengthAreRefused) {
  Security ticks("IBM", 1, 0, 0, LOAD_DEFAULT);
  RTINTRADAY_PRICEREC b = bar(at(10, 0, 0), 10);
  // The kind of item has to fit the bar length. A tick security refuses plain bars, and a minute
  // security refuses single ticks; both calls return false.
  EXPECT_FALSE(ticks.ReqTickCallback(0, 1, 0, 1, 4, &b));
  Security minutes("IBM", -1, 0, 0, LOAD_DEFAULT);
  TICKREC t{at(10, 0, 0), 5, 10.0f, 0};
  EXPECT_FALSE(minutes.ReqTickCallback(0, 1, 0, 1, 1, &t));
}

TEST_F(LiveCallbacks, ATickDeliveryInLowMemoryEndsTheRequestWithoutABox) {
  Watched s("IBM", 1, 0, 0, LOAD_DEFAULT);
  s.addClient(&chart, &Chart::onSecurityEvent);
  // A state of -1 makes the next delivery fail as out of memory, although the tick itself is fine.
  s.setTickState(-1);
  // The quiet setting is read before the call and compared afterwards, because the callback may
  // silence boxes for its own work but has to restore what it found.
  const int16_t before = MsgBoxQuiet();
  TICKREC t{at(10, 0, 0), 5, 10.0f, 0};
  EXPECT_FALSE(s.ReqTickCallback(0, 1, 0, 1, 1, &t));
  EXPECT_EQ(s.rtDisabled, 1);
  EXPECT_EQ(chart.events, (std::vector<Event>{{SEC_EVENT_REQUEST_FINISHED, -5, 0, 0}}));
  EXPECT_TRUE(modals.empty());  // the box went to the event log
  EXPECT_EQ(MsgBoxQuiet(), before);
}

TEST_F(LiveCallbacks, ACompositeFinishesAtOnce) {
  auto s = daily({13, 14});
  s->isComposite = 1;
  s->rtDisabled = 0;
  // Returns 1, as for a successful start, although no request is opened: both request ids stay 0
  // and the history flag is cleared. The finish is reported before the start of real time.
  EXPECT_EQ(s->startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  EXPECT_EQ(chart.codes(), (std::vector<int32_t>{SEC_EVENT_REQUEST_FINISHED, SEC_EVENT_REALTIME_STARTED}));
  EXPECT_EQ(s->loadFlags & LOAD_RT_HISTORY, 0u);
  EXPECT_EQ(s->rtDisabled, 1);
  EXPECT_EQ(s->offline, 1);
  EXPECT_EQ(s->GetRequestId(), 0u);
  EXPECT_EQ(s->GetEODRequestId(), 0u);
}

TEST_F(LiveCallbacks, NothingStartsOnASecurityThatIsNotLoaded) {
  auto s = daily({13});
  // Once this flag is 0, both ways to start return 0 and a delivery is refused, and no client
  // hears of any of it.
  s->isLoaded = 0;
  EXPECT_EQ(s->startRealTime(0, 0, 0, nullptr, 1, 0), 0);
  EXPECT_EQ(s->openRealTime(0, 0, 0, nullptr, 0, 0), 0);
  RTPRICEREC r = eod(noon(11, 14), 14);
  EXPECT_FALSE(s->ReqEODCallback(0, 1, 1, &r));
  EXPECT_TRUE(chart.events.empty());
}

TEST_F(LiveCallbacks, OfflineTheHistoryRequestEndsAtOnce) {
  auto s = daily({13, 14});
  EXPECT_EQ(s->openRealTime(0, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(s->offline, 1);
  EXPECT_EQ(s->rtDisabled, 1);
  // The run time answers the quotes from what it knows; no history comes.
  ASSERT_FALSE(chart.events.empty());
  EXPECT_EQ(chart.events.back().code, SEC_EVENT_REQUEST_FINISHED);
  const std::vector<int32_t> codes = chart.codes();
  // The number of quote events is left open. The test requires that everything else is exactly one
  // event, the finish that closes the list.
  EXPECT_EQ(codes.size(), size_t(std::count(codes.begin(), codes.end(), SEC_EVENT_QUOTE_CHANGED)) + 1);
}

TEST_F(LiveCallbacks, TheLiveFundamentalsOfASecurityWithoutQuotesAreMissing) {
  auto s = daily({13});
  LiveFundamentals f;
  // Fills the record with a nonzero pattern first, so a field the call fails to set would show up
  // in the checks below.
  std::memset(&f, 0x5A, sizeof f);
  Date d(DateValue(0));
  // A default Date holds the current time. Taken before the call, it is a lower bound for the date
  // the call writes over the 0 in d.
  const Date before;
  s->getLiveFundamentals(&f, &d, 0);
  EXPECT_EQ(f.eps, MISSING_VALUE_FLOAT);
  EXPECT_EQ(f.sharesOutstanding, MISSING_VALUE_FLOAT);
  EXPECT_EQ(f.field56, 0);
  EXPECT_EQ(f.dividendFrequency, 0);
  EXPECT_EQ(f.reserved[0], 0);
  EXPECT_GE(d.value, before.value);  // the current time
}

// The stored copy of a security follows the records that arrive while the
// security cache is on.
class StoredCopy : public LiveCallbacks {
 protected:
  void SetUp() override {
    // The base comes first because it provides the temporary directory used for the data, the
    // cache and the program name.
    LiveCallbacks::SetUp();
    dataDir = tmp.file("data");
    std::filesystem::create_directories(dataDir);
    ::setenv("ZEV_PROGRAM_DIR", tmp.path().c_str(), 1);
    zevrtSetAppName(tmp.file("ZEV32.EXE").c_str());
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    loader = std::make_unique<SecurityLoader>();
    // The global pointer does not own the loader; the fixture does. TearDown therefore clears the
    // pointer before it destroys the loader.
    appSecurityLoader = loader.get();
  }
  void TearDown() override {
    appSecurityLoader = nullptr;
    loader.reset();
    // The cache and the change database are closed before the base cleans up, as their files lie
    // in the temporary directory.
    RTSecCache::SecCache::shutdown();
    RTSecCache::RTSecChangeDB::instance().close();
    RTServer::InitCache(false, nullptr, 0, 0);
    zevrtSetAppName(nullptr);
    ::unsetenv("ZEV_PROGRAM_DIR");
    LiveCallbacks::TearDown();
  }
  std::string dataDir;
  std::unique_ptr<SecurityLoader> loader;
};

TEST_F(StoredCopy, TakesTheDeliveredDaysButNotAnUnfinishedNewestOne) {
  const std::string path = dataDir + "/IBM.SEC";
  {
    // The list and the first security live just in this block, so the file is written and both are
    // gone before it is opened again.
    SecurityList list(dataDir.c_str(), FORMAT_OWN);
    auto s = daily({10, 13});
    s->filePath = path.c_str();
    ASSERT_EQ(s->save(&list), 0);
    ASSERT_EQ(list.writeIndex(0), 1);
  }
  Security chartCopy(path.c_str(), nullptr, nullptr, 0, 1, nullptr, LOAD_DEFAULT);
  ASSERT_EQ(chartCopy.recordCount, 2);
  chartCopy.rtDisabled = 1;
  std::vector<RTPRICEREC> unfinished = {eod(noon(11, 15), 15), eod(noon(11, 14), 14)};
  // The third argument of 0 says the newest day is not finished. The copy in memory takes both
  // days and has 4 records, while the stored file takes the 14th alone and has 3.
  EXPECT_TRUE(chartCopy.ReqEODCallback(0, 2, 0, unfinished.data()));
  EXPECT_EQ(chartCopy.recordCount, 4);
  {
    // Loads the file anew, so the check sees what was stored and not what chartCopy holds.
    Security stored(path.c_str(), nullptr, nullptr, 0, 1, nullptr, 0);
    EXPECT_EQ(stored.recordCount, 3);
    EXPECT_EQ(stored.endDate().value, noon(11, 14));
  }
  RTPRICEREC finished = eod(noon(11, 15), 15.5f);
  // With the third argument at 1 the 15th is final, so it now reaches the file, with the new close
  // of 15.5.
  EXPECT_TRUE(chartCopy.ReqEODCallback(0, 1, 1, &finished));
  Security stored(path.c_str(), nullptr, nullptr, 0, 1, nullptr, 0);
  ASSERT_EQ(stored.recordCount, 4);
  EXPECT_FLOAT_EQ(stored.closeAt(3), 15.5f);
  EXPECT_EQ(loader->registeredCount(), 0u);
}

}  // namespace

namespace {

// Everything a client can read of a security's shown bars.
void expectSameBars(const Security& a, const Security& b) {
  // Fatal, because the loop below uses the count of a to read from both. A fatal failure leaves
  // just this helper, so a caller that must stop as well has to check for it.
  ASSERT_EQ(a.recordCount, b.recordCount);
  for (int32_t i = 0; i < a.recordCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(a.dateAt(i), b.dateAt(i));
    // Prices are compared exactly and without a tolerance, since both ways of building the bars
    // have to give the same values.
    ASSERT_EQ(a.openAt(i), b.openAt(i));
    ASSERT_EQ(a.highAt(i), b.highAt(i));
    ASSERT_EQ(a.lowAt(i), b.lowAt(i));
    ASSERT_EQ(a.closeAt(i), b.closeAt(i));
    ASSERT_EQ(a.volumeAt(i), b.volumeAt(i));
    ASSERT_EQ(a.openIntAt(i), b.openIntAt(i));
  }
  ASSERT_EQ(a.emptyRecordCount(), b.emptyRecordCount());
  for (int32_t k = 0; k < a.emptyRecordCount(); ++k) {
    EXPECT_EQ(a.emptyRecordEntries()[k].index, b.emptyRecordEntries()[k].index);
    EXPECT_EQ(a.emptyRecordEntries()[k].date, b.emptyRecordEntries()[k].date);
  }
  EXPECT_EQ(a.startDate().value, b.startDate().value);
  EXPECT_EQ(a.endDate().value, b.endDate().value);
  EXPECT_EQ(a.flatRecordCount, b.flatRecordCount);
  EXPECT_EQ((std::vector<int16_t>{a.hasHigh, a.hasLow, a.hasOpen, a.hasClose, a.hasVolume, a.hasOpenInterest}),
            (std::vector<int16_t>{b.hasHigh, b.hasLow, b.hasOpen, b.hasClose, b.hasVolume, b.hasOpenInterest}));
  EXPECT_EQ(a.period, b.period);
  EXPECT_EQ(a.barLength, b.barLength);
}

TEST_F(LiveCallbacks, LiveItemsIntoAConvertedFormGiveTheBarsOfAFullBuild) {
  struct Case {
    const char* what;
    int32_t stored, shownAs;
  };
  const Case cases[] = {{"ticks as 5-minute bars", 1, -5},
                        {"ticks as minute bars", 1, -1},
                        {"ticks as 7-tick bars", 1, 7},
                        {"10-tick bars as 30-tick bars", 10, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WallClock wall(at(10, 30, 0));
    // The security under test, and its twin that builds every bar again.
    Security fast("IBM", c.stored, 0, 0, LOAD_DEFAULT), full("IBM", c.stored, 0, 0, LOAD_DEFAULT);
    // Forces this one to build all its bars again on each delivery, which makes it the reference
    // for the other.
    full.incrementalBars = false;
    Chart fastChart, fullChart;
    for (Security* s : {&fast, &full}) {
      regularSessions(*s);
      if (c.stored == 1) {
        std::vector<TICKREC> history;
        // Three ticks a minute, 20 seconds apart, newest first: k = 59 is 10:19:40 with a price of
        // 69, and k = 0 is 10:00:00 with a price of 10.
        for (int k = 59; k >= 0; --k) history.push_back(TICKREC{at(10, k / 3, k % 3 * 20), uint32_t(k + 1), 10.0f + k, 0});
        ASSERT_TRUE(s->ReqTickCallback(0, int32_t(history.size()), 0, 0, 1, history.data()));
      } else {
        std::vector<RTINTRADAY_PRICEREC> history;
        for (int k = 19; k >= 0; --k) history.push_back(bar(at(10, k, 0), 10.0f + k));
        ASSERT_TRUE(s->ReqTickCallback(0, int32_t(history.size()), 0, 0, 4, history.data()));
      }
      ASSERT_NE(s->convertPeriod(PERIOD_INTRADAY, c.shownAs), 0);
    }
    // The clients are added after history and conversion, so both event lists start empty and hold
    // live deliveries alone.
    fast.addClient(&fastChart, &Chart::onSecurityEvent);
    full.addClient(&fullChart, &Chart::onSecurityEvent);
    expectSameBars(fast, full);

    // Deliveries of one to three items: most in the same second or a few
    // seconds on, some minutes later (empty bars between), one back inside
    // the last bar and one before it, one with a price and volume of 0.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
      // The unsigned arithmetic wraps around by definition. The result is taken from the upper 16
      // bits, so n has to stay well below 65536.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    DateValue t = at(10, 20, 0);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      // Of 100 values, 50 keep the second, 35 move on by 1 to 20 seconds, 10 by 1 to 12 minutes, 3
      // go back by up to 39 seconds and 2 return to 10:01.
      const uint32_t r = next(100);
      DateValue first = t;
      if (r < 50)
        first = t;
      else if (r < 85)
        first = t + DateValue(1 + next(20));
      else if (r < 95)
        first = t + DateValue(60 * (1 + next(12)));
      else if (r < 98)
        first = t - DateValue(next(40));
      else
        first = at(10, 1, 0);
      // t is the latest time seen so far and never goes back, so one late delivery does not pull
      // the following ones into the past.
      t = std::max(t, first);
      // Keeps the clock at least 30 seconds ahead of t. The items of a delivery reach at most 2
      // seconds past its first, so none of them lies in the future.
      wall.set(std::max(t, at(10, 30, 0)) + 30);
      const int n = 1 + int(next(3));
      const bool zero = step == 60;
      std::vector<TICKREC> ticks;
      std::vector<RTSecurity::TickBarRecord> tickBars;
      for (int k = 0; k < n; ++k) {
        const DateValue when = first + DateValue(k);
        const float price = zero ? 0.0f : 20.0f + float(next(500)) * 0.01f;
        const uint32_t volume = zero ? 0 : 1 + next(90);
        ticks.push_back(TICKREC{when, volume, price, 0});
        // Both lists are filled whatever the case needs, so the sequence of drawn numbers does not
        // depend on the kind of item. About a third of the tick bars ask to replace the last
        // record.
        tickBars.push_back(tickBar(when, price, next(3) == 0, volume));
        t = std::max(t, when);
      }
      for (Security* s : {&fast, &full}) {
        if (c.stored == 1)
          EXPECT_TRUE(s->ReqTickCallback(0, n, 0, 1, 1, ticks.data()));
        else
          EXPECT_TRUE(s->ReqTickCallback(0, n, 0, 1, 3, tickBars.data()));
      }
      // The check runs after each delivery and ends the test at the first difference, so the
      // traced step is the one that caused it.
      ASSERT_NO_FATAL_FAILURE(expectSameBars(fast, full));
      // The lists are not cleared between steps, so this compares all events since the start, with
      // their order and counts.
      ASSERT_EQ(fastChart.events, fullChart.events);
    }
    // And the stored records under both are the same.
    ASSERT_NE(fast.convertPeriod(PERIOD_INTRADAY, c.stored), 0);
    ASSERT_NE(full.convertPeriod(PERIOD_INTRADAY, c.stored), 0);
    expectSameBars(fast, full);
    // The charts are declared after the securities and so are destroyed before them. Removing them
    // here keeps the securities from holding clients that no longer exist.
    fast.removeClient(&fastChart, &Chart::onSecurityEvent);
    full.removeClient(&fullChart, &Chart::onSecurityEvent);
  }
}

}  // namespace
