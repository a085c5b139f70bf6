// Charts that follow live data end to end: the run time binds the real
// client library, which logs on to the stand-in data server (a process on
// loopback); replays and the bar-closing heartbeat run on the injected
// clock.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "calendar/dateconv.h"
#include "chart/chart.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/session/sessioninfo.h"
#include "rt/zevrtapp.h"
#include "secdb/security.h"
#include "shell/program_settings.h"
#include "shell/windows/windows_test_util.h"
#include "support/pictures.h"
#include "support/test_env.h"

namespace {

using clienttest::DataServer;

// 2023-11-15 12:00 UTC, a Wednesday.
constexpr int64_t kWednesdayNoon = 1700049600;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The chart's events as a chart window passes them on, counted.
struct Forwarder : VObject {
  Chart* chart = nullptr;
  std::vector<int32_t> events;
  int16_t onSecurityEvent(int32_t code, void* record) {
    events.push_back(code);
    return chart->onSecurityEvent(code, record);
  }
  size_t seen(int32_t code) const { return size_t(std::count(events.begin(), events.end(), code)); }
};

class LiveChart : public zevtest::IsolatedTest {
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
    g_appDataServiceRights.EmptyIntraHistoryUniverse();
    appSettingsArchive.volumeMultiplier = 100;
    std::string csv = "# date,open,high,low,close,volume\n";
    for (int d : {6, 7, 8, 9, 10, 13, 14, 15})
      csv += "2023-11-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "," + std::to_string(100 + d) + "," +
             std::to_string(102 + d) + "," + std::to_string(99 + d) + "," + std::to_string(101 + d) + "," +
             std::to_string(5000 + 100 * d) + "\n";
    tmp.write("market/IBM.eod.csv", csv);
    port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    server = std::make_unique<DataServer>(std::vector<std::string>{"--network", "--port", std::to_string(port),
                                                                   "--address", "127.0.0.2", "--time",
                                                                   std::to_string(kWednesdayNoon), "--data",
                                                                   tmp.file("market")});
    ASSERT_NE(server->waitFor("READY"), "");
    ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
    connect();
    installed = std::make_unique<platform::ScopedClock>(clock);
  }
  void connect() {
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
  }
  void TearDown() override {
    chart.reset();
    for (Security* s : kept) delete s;
    kept.clear();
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
  // Each round waits up to waitMs of real time for the answers, then moves
  // the injected clock on by 300 ms: rounds bound the clock, waitMs only
  // the patience of a busy machine.
  bool settle(const std::function<bool()>& pred, int rounds = 40, int waitMs = 50) {
    for (int round = 0; round < rounds; ++round) {
      if (nettest::pumpUntil(pred, waitMs)) return true;
      clock.advance(300);
    }
    return pred();
  }
  void command(const std::string& line) { ASSERT_TRUE(server->command(line)) << line; }
  // A chart (price and volume panes) over the security, told of its events.
  Chart* chartOf(Security* s) {
    kept.push_back(s);
    auto* record = new DateRange;
    record->securities = {s};
    record->chartKind = 0;
    chart = std::make_unique<Chart>(0.0f, 0.0f, 1.0f, 1.0f, &host, record, 0, 0, 0, nullptr);
    chart->move(0, 0, 600, 400);
    forwarder.chart = chart.get();
    s->addClient(&forwarder, &Forwarder::onSecurityEvent);
    return chart.get();
  }
  Date lastRecord(const Security* s) const { return s->recordDate(s->recordCount - 1); }

  platform::ManualClock clock{1'000'000};
  std::unique_ptr<platform::ScopedClock> installed;
  std::unique_ptr<DataServer> server;
  uint16_t port = 0;
  windowstest::Host host{640, 440};
  std::unique_ptr<Chart> chart;
  std::vector<Security*> kept;
  Forwarder forwarder;
};

TEST_F(LiveChart, AMinuteChartAsksForTheSessionsThenHistoryAndFollowsTheTicks) {
  auto* s = new Security("IBM", -1, 0, 0, LOAD_DEFAULT);
  Chart* c = chartOf(s);
  ASSERT_EQ(c->getPrimarySecurity(), s);
  c->openRealTime(s, false, false);
  // The rules first; the history only once they are known.
  ASSERT_NE(server->waitFor("REQUEST type=310"), "") << server->transcript();
  ASSERT_TRUE(settle([&] { return c->isSessionKnown(); })) << server->transcript();
  ASSERT_NE(c->sessionInfo, nullptr);
  EXPECT_EQ(s->sessionRulesAre(), c->sessionInfo);  // the chart's copy, shared
  EXPECT_EQ(s->sessionRulesAre()->owner, SESSION_OWNER_HOLDER);
  EXPECT_EQ(c->sessionInfo->sStartTime[0], sessionTime(9, 30));
  EXPECT_GE(c->sessionInfo->useCount(), 2);
  // Today's session from its open (no window: no days before).
  EXPECT_EQ(s->loadFrom.value, dateValueFromFields(11, 15, 2023, 9, 30, 0, ZONE_NONE));
  ASSERT_TRUE(settle([&] { return Chart::isAnswered(s) && forwarder.seen(SEC_EVENT_REQUEST_FINISHED) > 0; }))
      << server->transcript();
  ASSERT_GT(s->recordCount, 100);
  EXPECT_TRUE(c->allSecuritiesAnswered());
  EXPECT_EQ(c->getCalendarEnd().value, lastRecord(s).value);
  EXPECT_EQ(c->lastShown.value, c->getCalendarEnd().value);  // the view at the newest bar
  EXPECT_EQ(c->firstShown.value < c->lastShown.value, true);
  // Rules that arrive again unchanged empty nothing.
  const int32_t held = s->recordCount;
  c->OnSessChanged();
  EXPECT_EQ(s->recordCount, held);

  // Trades of the next minutes append bars and the view follows.
  const int32_t before = s->recordCount;
  for (int k = 1; k <= 3; ++k) {
    command("time " + std::to_string(kWednesdayNoon + 60 * k + 10));
    command("tick");
  }
  ASSERT_TRUE(settle([&] { return s->recordCount >= before + 3; })) << server->transcript();
  EXPECT_EQ(c->getCalendarEnd().value, lastRecord(s).value);
  EXPECT_EQ(c->periodsBetween(lastRecord(s), c->lastShown, 0), 0);  // the newest bar in view

  // Scrolled into the past, the view stays where the user put it.
  c->scrollTo(0);
  const DateValue shown = c->lastShown.value;
  ASSERT_LT(shown, lastRecord(s).value);
  const int32_t more = s->recordCount;
  command("time " + std::to_string(kWednesdayNoon + 60 * 5 + 10));
  command("tick");
  ASSERT_TRUE(settle([&] { return s->recordCount > more; })) << server->transcript();
  EXPECT_EQ(c->lastShown.value, shown);
  EXPECT_EQ(c->getCalendarEnd().value, lastRecord(s).value);
  s->removeClient(&forwarder, &Forwarder::onSecurityEvent);
}

TEST_F(LiveChart, TheHeartbeatClosesAFiveMinuteBarOnTime) {
  auto* s = new Security("IBM", -5, 0, 0, LOAD_DEFAULT);
  Chart* c = chartOf(s);
  c->openRealTime(s, false, false);
  ASSERT_TRUE(settle([&] { return c->isSessionKnown() && Chart::isAnswered(s); })) << server->transcript();
  ASSERT_GT(s->recordCount, 20);
  // No trade: once the bar's five minutes are over the chart's 300 ms
  // timer closes it and the next one begins.
  const int32_t quiet = s->recordCount;
  const size_t added = forwarder.seen(SEC_EVENT_RECORDS_ADDED);
  clock.advance(330'000);
  ASSERT_TRUE(settle([&] { return s->recordCount > quiet; }, 10, 500)) << server->transcript();
  EXPECT_GT(forwarder.seen(SEC_EVENT_RECORDS_ADDED), added);
  EXPECT_EQ(c->getCalendarEnd().value, lastRecord(s).value);
  EXPECT_EQ(c->periodsBetween(lastRecord(s), c->lastShown, 0), 0);
  s->removeClient(&forwarder, &Forwarder::onSecurityEvent);
}

TEST_F(LiveChart, ADailyChartOpensNoSessionRequest) {
  const Date from(dateValueAtNoon(11, 8, 2023));
  auto* s = new Security("IBM", &from, nullptr, 0, LOAD_DEFAULT);
  Chart* c = chartOf(s);
  c->openRealTime(s, false, false);
  ASSERT_TRUE(settle([&] { return forwarder.seen(SEC_EVENT_REQUEST_FINISHED) > 0; })) << server->transcript();
  // The chart's own session request stays closed (the security asks for
  // its symbol's rules itself).
  EXPECT_EQ(c->GetSessionRequestId(), 0u);
  EXPECT_FALSE(c->IsOpen());
  EXPECT_EQ(c->sessionInfo, nullptr);
  EXPECT_FALSE(c->isSessionKnown());
  ASSERT_GE(s->recordCount, 5);
  EXPECT_EQ(c->getCalendarEnd().value, lastRecord(s).value);
  s->removeClient(&forwarder, &Forwarder::onSecurityEvent);
}

TEST_F(LiveChart, ADroppedConnectionClosesTheRequestsAndAReconnectOpensThemAgain) {
  auto* s = new Security("IBM", -1, 0, 0, LOAD_DEFAULT);
  Chart* c = chartOf(s);
  c->openRealTime(s, false, false);
  ASSERT_TRUE(settle([&] { return c->isSessionKnown() && Chart::isAnswered(s); })) << server->transcript();
  const uint32_t first = s->GetTickRequestId();
  EXPECT_NE(first, 0u);
  const int histories = count(server->transcript(), "REQUEST type=311");
  const int sessions = count(server->transcript(), "REQUEST type=310");
  // The server drops the line; the client logs on again by itself and the
  // chart asks again, the session rules kept.
  command("drop");
  ASSERT_TRUE(settle([&] {
    return RTServer::IsConnected() && count(server->transcript(), "REQUEST type=311") > histories &&
           s->GetTickRequestId() != 0 && s->GetTickRequestId() != first;
  })) << server->transcript();
  EXPECT_GT(count(server->transcript(), "REQUEST type=310"), sessions);
  EXPECT_TRUE(c->isSessionKnown());
  EXPECT_NE(c->sessionInfo, nullptr);
  ASSERT_TRUE(settle([&] { return Chart::isAnswered(s); })) << server->transcript();
  EXPECT_GT(s->recordCount, 100);
  s->removeClient(&forwarder, &Forwarder::onSecurityEvent);
}

// Where two pictures of one window differ: the columns and rows that hold
// a changed pixel.
struct Difference {
  int changed = 0;
  std::vector<bool> columns, rows;
};
Difference differenceOf(const zevtest::Picture& a, const zevtest::Picture& b) {
  Difference d;
  d.columns.assign(size_t(a.width), false);
  d.rows.assign(size_t(a.height), false);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        ++d.changed;
        d.columns[size_t(x)] = true;
        d.rows[size_t(y)] = true;
      }
  return d;
}

// Trades inside the newest minute change its quote, not its bars: the
// server sends the bar when the minute is over. Nothing below the title
// strip is painted anew; the next minute's bar then joins at the right and
// the view follows it.
TEST_F(LiveChart, ABurstOfTradesInsideAMinuteLeavesTheBarsUntilTheMinuteCloses) {
  auto* s = new Security("IBM", -1, 0, 0, LOAD_DEFAULT);
  Chart* c = chartOf(s);
  c->openRealTime(s, false, false);
  ASSERT_TRUE(settle([&] { return c->isSessionKnown() && Chart::isAnswered(s); })) << server->transcript();
  ASSERT_GT(s->recordCount, 100);
  windowstest::settle(host.hwnd());
  const zevtest::Picture before = zevtest::saveWindowPicture(host.hwnd(), "chart_live_minute_before");
  ASSERT_FALSE(before.empty()) << before.error;
  ASSERT_TRUE(zevtest::notBlank(before));

  const int32_t held = s->recordCount;
  const size_t quotes = forwarder.seen(SEC_EVENT_QUOTE_CHANGED);
  command("time " + std::to_string(kWednesdayNoon + 20));
  command("tick 8");
  ASSERT_TRUE(settle([&] { return forwarder.seen(SEC_EVENT_QUOTE_CHANGED) > quotes; }, 10)) << server->transcript();
  nettest::pumpUntil([] { return false; }, 300);  // the rest of the burst
  windowstest::settle(host.hwnd());
  EXPECT_EQ(s->recordCount, held);
  const zevtest::Picture burst = zevtest::saveWindowPicture(host.hwnd(), "chart_live_minute_burst");
  ASSERT_EQ(burst.width, before.width);
  ASSERT_EQ(burst.height, before.height);
  const Difference d = differenceOf(before, burst);
  const int strip = Chart::titleLabelHeight(96);
  for (int y = strip; y < before.height; ++y) EXPECT_FALSE(d.rows[size_t(y)]) << "row " << y << " changed";

  // The minute over, its bar joins at the right and the view follows.
  command("time " + std::to_string(kWednesdayNoon + 60 + 5));
  command("tick");
  ASSERT_TRUE(settle([&] { return s->recordCount > held; })) << server->transcript();
  windowstest::settle(host.hwnd());
  const zevtest::Picture after = zevtest::saveWindowPicture(host.hwnd(), "chart_live_minute_after");
  EXPECT_GT(differenceOf(burst, after).changed, d.changed);  // the bars moved over for the new one
  EXPECT_EQ(c->periodsBetween(lastRecord(s), c->lastShown, 0), 0);
  s->removeClient(&forwarder, &Forwarder::onSecurityEvent);
}

}  // namespace
