// Stored securities that follow live data, end to end: the run time binds
// the real client library, which logs on to the stand-in data server (a
// process on loopback); replays come on the injected clock.
#include <cstring>
#include <functional>
#include <vector>

#include "Client/client_harness.h"
#include "shell/program_settings.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/wait.h"
#include "support/posted_steps.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"
#include "rt/zevrtapp.h"
#include "secdb/security.h"

namespace {

using clienttest::DataServer;

DateValue noon(int m, int d) { return dateValueAtNoon(m, d, 2023); }

// 2023-11-15 12:00 UTC, a Wednesday.
constexpr int64_t kWednesdayNoon = 1700049600;

struct Chart : VObject {
  std::vector<int32_t> events;
  std::vector<intptr_t> firstWords;
  void onSecurityEvent(int32_t event, SecurityEventRecord* r) {
    events.push_back(event);
    firstWords.push_back(r->a);
  }
  void clear() {
    events.clear();
    firstWords.clear();
  }
  size_t count(int32_t event) const { return size_t(std::count(events.begin(), events.end(), event)); }
};

// Tick bars as they reach the security, with the records before and after.
class TickBars : public Security {
 public:
  using Security::Security;
  struct Delivery {
    int32_t live, kind, count, before, after;
    std::vector<RTSecurity::TickBarRecord> items;
    float lastClose;
  };
  std::vector<Delivery> deliveries;
  bool ReqTickCallback(uint32_t id, int32_t count, int32_t done, int32_t live, int32_t kind, void* records) override {
    Delivery d{live, kind, count, recordCount, 0, {}, 0.0f};
    if (kind == 3 && records && count > 0) {
      d.items.resize(size_t(count));
      std::memcpy(d.items.data(), records, d.items.size() * sizeof(RTSecurity::TickBarRecord));
    }
    const bool took = Security::ReqTickCallback(id, count, done, live, kind, records);
    d.after = recordCount;
    d.lastClose = recordCount > 0 ? closeAt(recordCount - 1) : 0.0f;
    deliveries.push_back(std::move(d));
    return took;
  }
};

class LiveData : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    zevrtSetAppName(tmp.file("program/ZEV32.EXE").c_str());
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    g_appDataServiceRights.EmptySymbolUniverse();
    appSettingsArchive.volumeMultiplier = 100;

    // Recorded days of IBM, from Monday the 6th to Thursday the 16th, and
    // Monday the 20th.
    std::string csv = "# date,open,high,low,close,volume\n";
    const int days[] = {6, 7, 8, 9, 10, 13, 14, 15, 16, 20};
    for (int d : days)
      csv += "2023-11-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "," + std::to_string(100 + d) + "," +
             std::to_string(102 + d) + "," + std::to_string(99 + d) + "," + std::to_string(101 + d) + "," +
             std::to_string(5000 + 100 * d) + "\n";
    tmp.write("market/IBM.eod.csv", csv);

    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    std::vector<std::string> args = {"--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time",
                                     std::to_string(kWednesdayNoon), "--data", tmp.file("market")};
    args.insert(args.end(), serverSwitches.begin(), serverSwitches.end());
    server = std::make_unique<DataServer>(args);
    ASSERT_NE(server->waitFor("READY"), "");
    ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
    platform::ScopedModalResponder logon([](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind != platform::ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogModel*>(q.object);
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    });
    ASSERT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
    ASSERT_TRUE(RTServer::IsConnected());
    ASSERT_NE(server->waitFor("LOGON"), "");
    installed = std::make_unique<platform::ScopedClock>(clock);
  }
  void TearDown() override {
    installed.reset();
    RTServer::CloseServer();
    server.reset();
    RTSecCache::SecCache::shutdown();
    RTSecCache::RTSecChangeDB::instance().close();
    RTServer::InitCache(false, nullptr, 0, 0);
    zevrtSetAppName(nullptr);
    g_appDataServiceRights.EmptySymbolUniverse();
    g_appDataServiceRights.EmptyIntraHistoryUniverse();
    winsock::WSACleanup();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }

  // Runs the replies from the server and lets the replay timer run on the
  // injected clock until pred holds.
  bool settle(const std::function<bool()>& pred) {
    for (int round = 0; round < 40; ++round) {
      if (nettest::pumpUntil(pred, 50)) return true;
      clock.advance(300);
    }
    return pred();
  }
  // A command of the server and the first line that follows it.
  void command(const std::string& line) { ASSERT_TRUE(server->command(line)) << line; }
  int modifies() {
    const std::string t = server->transcript();
    int n = 0;
    for (size_t at = t.find("MODIFY id="); at != std::string::npos; at = t.find("MODIFY id=", at + 1)) ++n;
    return n;
  }

  platform::ManualClock clock{1'000'000};
  std::unique_ptr<platform::ScopedClock> installed;
  std::unique_ptr<DataServer> server;
  std::vector<std::string> serverSwitches;  // set before SetUp
};

// A daily security that notes the order in which its end-of-day records
// reach it.
class EodOrder : public Security {
 public:
  using Security::Security;
  std::vector<std::vector<DateValue>> deliveries;
  bool ReqEODCallback(uint32_t id, int32_t count, int32_t done, RTPRICEREC* records) override {
    std::vector<DateValue> dates;
    for (int32_t i = 0; records && i < count; ++i) dates.push_back(records[i].date);
    deliveries.push_back(dates);
    return Security::ReqEODCallback(id, count, done, records);
  }
};

// The server's order: newest first as the protocol sends it, or the old
// order of some servers, which the security takes as well.
class EndOfDayOrder : public LiveData, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) serverSwitches = {"--eod-oldest-first"};
    LiveData::SetUp();
  }
};

TEST_F(LiveData, ADailySecurityLoadsHistoryThenUpdatesTheLastDayAndAddsTheNext) {
  const Date from(noon(11, 8));
  Security s("IBM", &from, nullptr, 0, LOAD_DEFAULT | LOAD_RT_FUNDAMENTALS);
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  ASSERT_FALSE(chart.events.empty());
  EXPECT_EQ(chart.events.front(), SEC_EVENT_REALTIME_STARTED);
  EXPECT_NE(server->waitFor("REQUEST type=312"), "");

  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) == 1; })) << server->transcript();
  // The quotes came first; the history through the replay.
  const std::vector<int32_t> opening = {SEC_EVENT_REALTIME_STARTED, SEC_EVENT_QUOTE_CHANGED, SEC_EVENT_HISTORY_LOADED,
                                        SEC_EVENT_REQUEST_FINISHED};
  EXPECT_EQ(chart.events, opening);
  ASSERT_EQ(s.recordCount, 6);  // the 8th to the 15th
  EXPECT_EQ(chart.firstWords[2], 6);
  EXPECT_EQ(s.endDate().value, noon(11, 15));
  EXPECT_FLOAT_EQ(s.closeAt(0), 109.0f);
  EXPECT_EQ(s.volumeAt(0), 58);        // 5800 by the divisor of 100
  EXPECT_FALSE(s.name.str().empty());  // the server's description
  EXPECT_NE(s.lastClose, MISSING_VALUE_FLOAT);
  EXPECT_NE(s.netChange, MISSING_VALUE_FLOAT);
  // The field list was narrowed after the first batch of quotes.
  ASSERT_TRUE(settle([&] { return modifies() == 1; }));
  EXPECT_EQ(s.fieldsModified, 1);
  EXPECT_TRUE(server->eventuallySaw("fields=3"));

  LiveFundamentals f;
  Date asOf(DateValue(0));
  s.getLiveFundamentals(&f, &asOf, 0);
  EXPECT_NE(f.eps, MISSING_VALUE_FLOAT);
  EXPECT_NE(f.peRatio, MISSING_VALUE_FLOAT);
  EXPECT_EQ(f.beta, MISSING_VALUE_FLOAT);  // the stand-in has no beta
  EXPECT_EQ(asOf.value, noon(11, 15));

  // A step of the market: the day's record again, then quotes.
  chart.clear();
  command("tick");
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_LAST_RECORD_UPDATED) == 1; })) << server->transcript();
  EXPECT_EQ(chart.count(SEC_EVENT_RECORDS_ADDED), 0u);
  EXPECT_EQ(s.recordCount, 6);
  // The next day.
  chart.clear();
  command("time " + std::to_string(kWednesdayNoon + 86400));
  command("tick");
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_RECORDS_ADDED) == 1; })) << server->transcript();
  EXPECT_EQ(chart.count(SEC_EVENT_LAST_RECORD_UPDATED), 0u);
  const auto added = std::find(chart.events.begin(), chart.events.end(), SEC_EVENT_RECORDS_ADDED);
  EXPECT_EQ(chart.firstWords[size_t(added - chart.events.begin())], 1);
  ASSERT_EQ(s.recordCount, 7);
  EXPECT_EQ(s.endDate().value, noon(11, 16));
  EXPECT_EQ(s.volumeAt(6), 66);
  // Many quote batches later the list was narrowed only the once.
  command("tick 3");
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_QUOTE_CHANGED) >= 4; }));
  EXPECT_EQ(modifies(), 1);
  s.closeRealTime();
}

TEST_P(EndOfDayOrder, HistoryReachesTheSecurityInTheServersOrderAndIsStoredOldestFirst) {
  const bool oldestFirst = GetParam();
  const Date from(noon(11, 8));
  EodOrder s("IBM", &from, nullptr, 0, LOAD_DEFAULT | LOAD_RT_FUNDAMENTALS);
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) == 1; })) << server->transcript();
  // The history in one delivery, from the 8th to the 15th.
  ASSERT_FALSE(s.deliveries.empty());
  std::vector<DateValue> sent = {noon(11, 15), noon(11, 14), noon(11, 13), noon(11, 10), noon(11, 9), noon(11, 8)};
  if (oldestFirst) std::reverse(sent.begin(), sent.end());
  EXPECT_EQ(s.deliveries.front(), sent);
  // Either way the records are in date order.
  ASSERT_EQ(s.recordCount, 6);
  const int days[] = {8, 9, 10, 13, 14, 15};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.dateAt(i), noon(11, days[i])) << i;
    EXPECT_FLOAT_EQ(s.closeAt(i), float(101 + days[i])) << i;
  }
  EXPECT_EQ(s.endDate().value, noon(11, 15));
  EXPECT_EQ(chart.firstWords[size_t(std::find(chart.events.begin(), chart.events.end(), SEC_EVENT_HISTORY_LOADED) -
                                    chart.events.begin())],
            6);
  s.closeRealTime();
}

INSTANTIATE_TEST_SUITE_P(NewestFirstAndTheOldOrder, EndOfDayOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "OldestFirst" : "NewestFirst"; });

TEST_F(LiveData, ASecurityHeldWeeklyGrowsItsLastBarThenAddsTheNextWeek) {
  const Date from(noon(11, 6));
  Security s("IBM", &from, nullptr, 0, LOAD_DEFAULT);
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) == 1; })) << server->transcript();
  ASSERT_EQ(s.recordCount, 8);  // the 6th to the 15th
  // The chart shows weeks: that of the 6th, and the 13th to the 15th.
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  ASSERT_EQ(s.recordCount, 2);

  // Thursday: the day goes into the week's bar.
  chart.clear();
  command("time " + std::to_string(kWednesdayNoon + 86400));
  command("tick");
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_LAST_RECORD_UPDATED) == 1; })) << server->transcript();
  EXPECT_EQ(chart.count(SEC_EVENT_RECORDS_ADDED), 0u);
  const auto updated = std::find(chart.events.begin(), chart.events.end(), SEC_EVENT_LAST_RECORD_UPDATED);
  EXPECT_EQ(chart.firstWords[size_t(updated - chart.events.begin())], 0);
  EXPECT_EQ(s.period, PERIOD_WEEKLY);
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_FLOAT_EQ(s.closeAt(1), 117.0f);
  EXPECT_EQ(s.volumeAt(1), 63 + 64 + 65 + 66);  // each day by the divisor of 100
  EXPECT_EQ(s.dateAt(1), noon(11, 17));

  // Monday the 20th: a bar of its own.
  chart.clear();
  command("time " + std::to_string(kWednesdayNoon + 5 * 86400));
  command("tick");
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_RECORDS_ADDED) == 1; })) << server->transcript();
  EXPECT_EQ(chart.count(SEC_EVENT_LAST_RECORD_UPDATED), 0u);
  const auto added = std::find(chart.events.begin(), chart.events.end(), SEC_EVENT_RECORDS_ADDED);
  EXPECT_EQ(chart.firstWords[size_t(added - chart.events.begin())], 1);
  ASSERT_EQ(s.recordCount, 3);
  EXPECT_FLOAT_EQ(s.closeAt(2), 121.0f);
  EXPECT_EQ(s.dateAt(2), noon(11, 24));

  // Every day that came is in the stored records, Friday the 17th empty.
  ASSERT_NE(s.convertPeriod(PeriodCode(s.storedPeriod), 1), 0);
  ASSERT_EQ(s.recordCount, 11);
  EXPECT_EQ(s.dateAt(8), noon(11, 16));
  EXPECT_EQ(s.closeAt(9), MISSING_VALUE_FLOAT);
  EXPECT_EQ(s.endDate().value, noon(11, 20));
  EXPECT_EQ(s.volumeAt(10), 70);
  s.closeRealTime();
}

TEST_F(LiveData, ReopenedWhileHeldWeeklyTheRequestStartsAtTheLastStoredDay) {
  const Date from(noon(11, 6));
  Security s("IBM", &from, nullptr, 0, LOAD_DEFAULT);
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 0, 0), 1);
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) == 1; })) << server->transcript();
  ASSERT_NE(s.convertPeriod(PERIOD_WEEKLY, 1), 0);
  ASSERT_EQ(s.endDate().value, noon(11, 17));  // the week's bar is dated by its Friday
  s.closeRealTime();
  s.loadFrom = Date(DateValue(0));  // as a security read whole from its file

  // Thursday: the records from Wednesday on are asked for, not from Friday.
  command("time " + std::to_string(kWednesdayNoon + 86400));
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 0, 0), 1);
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) == 2; })) << server->transcript();
  EXPECT_TRUE(server->eventuallySaw("from=2023-11-15"));
  EXPECT_FALSE(server->saw("from=2023-11-17"));
  ASSERT_EQ(s.recordCount, 2);
  EXPECT_FLOAT_EQ(s.closeAt(1), 117.0f);
  ASSERT_NE(s.convertPeriod(PeriodCode(s.storedPeriod), 1), 0);
  EXPECT_EQ(s.recordCount, 9);
  EXPECT_EQ(s.endDate().value, noon(11, 16));
  s.closeRealTime();
}

TEST_F(LiveData, AUsedUpSymbolLimitMakesNoRequestAndFinishesAtOnce) {
  // The plan allows 10 symbols today and 10 are taken.
  std::vector<uint32_t> words = {0, 0, 1, 0x80000000u, 10, 0, 0};
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(words.data(), words.size() * 4), 1);
  for (int k = 0; k < 10; ++k) g_appDataServiceRights.AddSymbolToSymbolUniverse(("S" + std::to_string(k)).c_str());

  Security eleventh("ELEVN", nullptr, nullptr, 0, LOAD_DEFAULT);
  Chart chart;
  eleventh.addClient(&chart, &Chart::onSecurityEvent);
  EXPECT_EQ(eleventh.openRealTime(0, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(eleventh.historyLimitReached, 1);
  EXPECT_EQ(chart.events, std::vector<int32_t>{SEC_EVENT_REQUEST_FINISHED});
  EXPECT_EQ(eleventh.rtDisabled, 1);
  EXPECT_EQ(eleventh.offline, 1);
  EXPECT_EQ(eleventh.securityType(), 0);  // the guess from the symbol
  EXPECT_EQ(g_appDataServiceRights.GetSymbolUniverseSize(), 10);

  // A symbol of today's universe is asked for as usual.
  Security known("S3", nullptr, nullptr, 0, LOAD_DEFAULT);
  EXPECT_EQ(known.openRealTime(0, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(known.historyLimitReached, 0);
  EXPECT_EQ(known.universeCharged, 1);
  EXPECT_NE(server->waitFor("REQUEST type=307 id="), "");
  EXPECT_NE(server->waitFor("REQUEST type=312"), "");
  EXPECT_TRUE(server->eventuallySaw("symbols=S3"));
  EXPECT_FALSE(server->saw("ELEVN"));
  g_appDataServiceRights.SetFromServer(std::vector<uint32_t>{0, 0, 1, 0x80000000u, 500, 0, 0}.data(), 28);
}

TEST_F(LiveData, LiveTickBarsReplaceTheLastRecordWhenTheyContinueIt) {
  TickBars s("IBM", 5, 0, 0, LOAD_DEFAULT);
  // The last five minutes: fifteen trades, three bars.
  s.loadFrom = Date(DateValue(noon(11, 15) - 300));
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 0, 0), 1);
  EXPECT_EQ(s.holdsIntradayUsage + s.intradayLimitReached, 1);
  ASSERT_NE(server->waitFor("REQUEST type=311"), "");
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_HISTORY_LOADED) >= 1; })) << server->transcript();
  ASSERT_EQ(s.recordCount, 3);
  chart.clear();
  // The stand-in trades at 10, 30 and 50 seconds past each minute: a step
  // to 10 seconds past the next minute brings three trades (four the
  // first time), 25 in all.
  auto liveDeliveries = [&] {
    return std::count_if(s.deliveries.begin(), s.deliveries.end(), [](const auto& d) { return d.live && d.kind == 3; });
  };
  for (int k = 1; k <= 8; ++k) {
    const auto before = liveDeliveries();
    command("time " + std::to_string(kWednesdayNoon + 60 * k + 10));
    command("tick");
    ASSERT_TRUE(settle([&] { return liveDeliveries() > before; })) << k << server->transcript();
  }
  int replaced = 0;
  for (const TickBars::Delivery& d : s.deliveries) {
    if (!d.live || d.kind != 3 || d.items.empty()) continue;
    const int continued = d.items.front().continued ? 1 : 0;
    replaced += continued;
    EXPECT_EQ(d.after, d.before + d.count - continued);
    EXPECT_FLOAT_EQ(d.lastClose, d.items.back().bar.close);
  }
  EXPECT_EQ(s.recordCount, 3 + 25 / 5);  // every trade went into a bar
  // A continued bar is the last record updated; a new one a record added.
  EXPECT_EQ(chart.count(SEC_EVENT_LAST_RECORD_UPDATED), size_t(replaced));
  EXPECT_EQ(chart.count(SEC_EVENT_RECORDS_ADDED), size_t(8 - replaced));
  s.closeRealTime();
}

TEST_F(LiveData, AnIntradaySecurityBuildsItsBarsOnTheExchangesSessions) {
  // Hourly bars from Tuesday's open on the rules the server sends: the
  // stand-in's market opens at 09:30 UTC, so its hours end at half past
  // and the night has no bars, which the default day of 24 hours (the
  // rules of a new intraday security) would give neither.
  Security s("IBM", -60, 0, 0, LOAD_DEFAULT);
  ASSERT_NE(s.sessionRulesAre(), nullptr);
  EXPECT_EQ(s.sessionRulesAre()->owner, SESSION_OWNER_DEFAULT);
  s.loadFrom = Date(dateValueFromFields(11, 14, 2023, 9, 30, 0, ZONE_NONE));
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 0, 0), 1);
  ASSERT_TRUE(settle([&] { return chart.count(SEC_EVENT_HISTORY_LOADED) >= 1; })) << server->transcript();

  const CSessionInfo* rules = s.sessionRulesAre();
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->owner, SESSION_OWNER_SYMBOL);
  EXPECT_EQ(rules->sStartTime[0], sessionTime(9, 30));
  EXPECT_EQ(rules->sEndTime[0], sessionTime(16, 0));
  EXPECT_EQ(s.barZone, ZONE_NONE);
  ASSERT_NE(s.holidayList(), nullptr);
  EXPECT_EQ(s.holidayList()->sNumHolidays, 6);  // three this year, three the next

  // Each bar is stamped with its last second; the session's last is short,
  // and the one under way holds the minutes up to noon.
  auto utc = [](int d, int h, int mi) { return dateValueFromFields(11, d, 2023, h, mi, 59, ZONE_NONE); };
  const std::vector<DateValue> ends = {utc(14, 10, 29), utc(14, 11, 29), utc(14, 12, 29), utc(14, 13, 29),
                                       utc(14, 14, 29), utc(14, 15, 29), utc(14, 15, 59), utc(15, 10, 29),
                                       utc(15, 11, 29), utc(15, 12, 29)};
  std::vector<DateValue> dates;
  for (int32_t i = 0; i < s.recordCount; ++i) dates.push_back(s.dateAt(i));
  EXPECT_EQ(dates, ends);
  EXPECT_EQ(s.emptyRecordCount(), 0);
  s.closeRealTime();
}

}  // namespace

// ----- Bounded waits on a security's request ------------------------------------------------------

TEST_F(LiveData, AWaitIsMetWhenTheHistoryRequestFinishes) {
  // Real time here: the replay's timer falls due by itself and ends the
  // loop's wait, as the socket's messages do.
  installed.reset();
  const Date from(noon(11, 8));
  Security s("IBM", &from, nullptr, 0, LOAD_DEFAULT);
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  bool cancel = false;
  const auto r = platform::waitUntil([&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) == 1; }, &cancel, 60'000);
  EXPECT_EQ(r, platform::WaitResult::Met) << platform::waitResultName(r) << "\n" << server->transcript();
  EXPECT_EQ(s.recordCount, 6);
  EXPECT_EQ(chart.count(SEC_EVENT_HISTORY_LOADED), 1u);
}

TEST_F(LiveData, AWaitOnASilentServerTimesOutAtTheDeadlineOrEndsOnTheCancelFlag) {
  command("silent");
  const Date from(noon(11, 8));
  Security s("IBM", &from, nullptr, 0, LOAD_DEFAULT);
  Chart chart;
  s.addClient(&chart, &Chart::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  EXPECT_NE(server->waitFor("REQUEST type=312"), "");
  auto finished = [&] { return chart.count(SEC_EVENT_REQUEST_FINISHED) > 0; };
  zevtest::PostedSteps steps;

  // The deadline: time moves only as the posted steps move it.
  const uint64_t start = clock.nowMs();
  int stepsRun = 0;
  steps.post([&] {
    ++stepsRun;
    clock.advance(59'999);
    steps.post([&] {
      ++stepsRun;
      clock.advance(1);
    });
  });
  auto r = platform::waitUntil(finished, nullptr, 60'000);
  EXPECT_EQ(r, platform::WaitResult::TimedOut) << platform::waitResultName(r);
  EXPECT_EQ(stepsRun, 2);  // still waiting one millisecond before
  EXPECT_EQ(clock.nowMs(), start + 60'000);

  // The cancel flag, set by a message (the status dialog's Cancel button).
  bool cancel = false;
  steps.post([&] { cancel = true; });
  r = platform::waitUntil(finished, &cancel, 60'000);
  EXPECT_EQ(r, platform::WaitResult::Cancelled) << platform::waitResultName(r);
  EXPECT_EQ(clock.nowMs(), start + 60'000);  // no time passed
  EXPECT_EQ(chart.count(SEC_EVENT_REQUEST_FINISHED), 0u);
}
