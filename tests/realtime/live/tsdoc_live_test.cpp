// A time-and-sales document logged on to a real stand-in data server: the
// tick request its settings make, the title while it collects, the
// schedule that stops a history window at its end and restarts a daily one
// on a new day, and the connection that stops and resumes it.
#include <string>

#include "live_server.h"
#include "realtime/tsdoc.h"

namespace {

using livetest::kServerTime;
using realtime::TimeSalesSettings;

constexpr DateValue kDateValueOf1970 = 2211988800u;
// The sum is 3912038400, too large for a signed 32-bit number but within an unsigned one.
constexpr DateValue kNow = static_cast<DateValue>(kServerTime) + kDateValueOf1970;  // 07:00 in New York

class TimeSalesLive : public livetest::LiveServerTest {
 protected:
  // cacheOn must be set before the base SetUp, which passes it to InitCache. The clock callback
  // reads now at each call, so a test moves the document's time by assigning to that member. The
  // callback holds this while s_clock is static, which is why TearDown clears it.
  void SetUp() override {
    cacheOn = true;
    LiveServerTest::SetUp();
    CTSDoc::s_clock = [this] { return now; };
    doc = std::make_unique<CTSDoc>();
    doc->SetTimeZone(18);
    doc->SetSymbol("IBM");
  }
  // The document closes its security and is destroyed while the library is still loaded; the base
  // class closes the connection afterwards.
  void TearDown() override {
    if (doc) doc->CloseSecurity();
    doc.reset();
    CTSDoc::s_clock = nullptr;
    LiveServerTest::TearDown();
  }
  DateValue now = kNow;
  std::unique_ptr<CTSDoc> doc;
};

// A mask with one bit set asks for one kind: 4 gives kind 0, 1 gives 1 and 2 gives 2, with the
// keep count of 250. More than one bit gives kind 3, no row count and a title that names no kind,
// for 6 as well as for 7. The window starts 15 * 60 = 900 seconds before now; its end at 23:59 has
// not come at 07:00, so it is sent as 0.
TEST_F(TimeSalesLive, TheLastMinutesWindowAsksFromThatManyMinutesBeforeNowWithItsFlag) {
  doc->SetDaily(true);
  doc->SetTimeWindow(TimeSalesSettings::kLastMinutes, 15, 23, 59);
  doc->SetKeepCount(250);
  struct Case {
    uint8_t mask;
    uint8_t kind;
    int16_t count;
    const char* title;
  } cases[] = {{4, 0, 250, "Time and Sales(Ticks) - Collecting IBM"},
               {1, 1, 250, "Time and Sales(Bids) - Collecting IBM"},
               {2, 2, 250, "Time and Sales(Asks) - Collecting IBM"},
               {7, 3, 0, "Time and Sales - Collecting IBM"},
               {6, 3, 0, "Time and Sales - Collecting IBM"}};
  for (const Case& c : cases) {
    doc->SetDisplayMask(c.mask);
    doc->StartCollecting(true);
    const LOCTICKDATA& asked = doc->GetOriginalTickRequest();
    EXPECT_EQ(asked.tick.flags, c.kind | CTSDoc::kLastMinutesFlag) << int(c.mask);
    EXPECT_EQ(asked.tick.value, 15) << "the minute count goes with the request";
    EXPECT_EQ(asked.tick.start, now - 15 * 60);
    EXPECT_EQ(asked.tick.end, 0u) << "today's window is still open";
    EXPECT_EQ(asked.tick.option, c.count) << "rows to send: the keep count for one kind only";
    EXPECT_EQ(asked.tick.bar, 1);
    EXPECT_EQ(asked.local18, 198);
    EXPECT_TRUE(doc->IsCollecting());
    EXPECT_EQ(std::string(doc->GetTitle().GetString()), c.title);
  }
  EXPECT_NE(server->waitFor("REQUEST type="), "");
}

TEST_F(TimeSalesLive, AHistoryDayAsksForItsWindowInTheExchangesZoneAndAResumeStartsNow) {
  // Two days on, the whole window of 15 November lies in the past, which is why its end is sent
  // instead of 0.
  now = kNow + 86400 * 2;
  doc->SetDaily(false);
  doc->SetDate(11, 15, 2023);
  doc->SetTimeWindow(9, 30, 11, 0);
  doc->SetDisplayMask(TimeSalesSettings::kTrades);
  doc->StartCollecting(true);
  const LOCTICKDATA& asked = doc->GetOriginalTickRequest();
  EXPECT_EQ(asked.tick.start, kNow + 9000) << "09:30 New York is 14:30 UTC";
  // 07:00 plus 14400 seconds, or four hours, is 11:00 in New York.
  EXPECT_EQ(asked.tick.end, kNow + 14400) << "a past end goes with the request";
  EXPECT_EQ(asked.tick.flags, 0);
  EXPECT_EQ(asked.tick.value, 0);
  EXPECT_EQ(asked.tick.option, 0) << "no row count outside the daily mode";
  // False asks for a resume: the history window set above no longer shapes the request, which runs
  // from the present with an open end.
  doc->StartCollecting(false);
  EXPECT_EQ(doc->GetOriginalTickRequest().tick.start, now) << "a resumed request starts now";
  EXPECT_EQ(doc->GetOriginalTickRequest().tick.end, 0u);
}

// The schedule runs while a collection runs on a live connection; the
// started flag that every start sets does not switch it off.
TEST_F(TimeSalesLive, TheScheduleStopsAHistoryWindowAtItsEndAndRestartsADailyOneOnANewDay) {
  doc->SetDaily(false);
  doc->SetDate(0, 0, 0);
  doc->SetTimeWindow(6, 0, 7, 30);  // today, still open at 07:00
  doc->SetDisplayMask(TimeSalesSettings::kTrades);
  doc->StartCollecting(true);
  ASSERT_TRUE(doc->IsCollecting());
  EXPECT_EQ(doc->GetOriginalTickRequest().tick.end, 0u);
  now = kNow + 29 * 60;
  doc->CheckSchedule();
  EXPECT_TRUE(doc->IsCollecting()) << "07:29: the window is still open";
  now = kNow + 31 * 60;
  doc->CheckSchedule();
  EXPECT_FALSE(doc->IsCollecting()) << "07:31: past the end";
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "Time and Sales - Not collecting IBM");

  // Back at 07:00, the same document goes on in daily mode with a window that covers the day.
  now = kNow;
  doc->SetDaily(true);
  doc->SetTimeWindow(0, 0, 23, 59);
  doc->Restart();
  ASSERT_TRUE(doc->IsCollecting());
  now = kNow + 12 * 3600;
  doc->CheckSchedule();
  EXPECT_TRUE(doc->IsCollecting()) << "19:00, the same day";
  // 07:00 plus 18 hours is 01:00 on the 16th in New York. IsCollecting would also be true had
  // nothing happened, so the new start time is what proves the restart.
  now = kNow + 18 * 3600;
  doc->CheckSchedule();
  EXPECT_TRUE(doc->IsCollecting()) << "the next day: stopped and started again";
  EXPECT_EQ(doc->GetOriginalTickRequest().tick.start, now - 3600)
      << "from the new day's midnight in New York, an hour ago";
}

TEST_F(TimeSalesLive, ADisconnectStopsAndTheNextConnectResumesFromThePresent) {
  doc->SetDaily(true);
  doc->SetTimeWindow(TimeSalesSettings::kLastMinutes, 30, 23, 59);
  doc->SetDisplayMask(TimeSalesSettings::kTrades);
  doc->StartCollecting(true);
  ASSERT_TRUE(doc->IsCollecting());
  RTServer::Disconnect();
  // The disconnect reaches the document as an event, so messages are pumped until it has arrived.
  ASSERT_TRUE(nettest::pumpUntil([&] { return doc->IsDisconnected(); }));
  EXPECT_FALSE(doc->IsCollecting());
  doc->StartCollecting(true);
  EXPECT_FALSE(doc->IsCollecting()) << "nothing starts while disconnected";
  // Two minutes pass so that the start time tells the cases apart: a resume gives 07:02, a repeat
  // of the old request 06:30 and a fresh window of the last 30 minutes 06:32.
  now = kNow + 120;
  ASSERT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
  // The test makes no start call after connecting: the document goes back to collecting by itself.
  ASSERT_TRUE(nettest::pumpUntil([&] { return doc->IsCollecting(); })) << server->transcript();
  EXPECT_FALSE(doc->IsDisconnected());
  EXPECT_EQ(doc->GetOriginalTickRequest().tick.start, now) << "from the present moment on";
  EXPECT_EQ(doc->GetOriginalTickRequest().tick.end, 0u);
}

}  // namespace
