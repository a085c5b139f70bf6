// A formula plot on a security that follows live data: the run time binds
// the real client library, which logs on to the stand-in data server (a
// process on loopback); the history's replay runs on the injected clock.
#include <algorithm>
#include <vector>

#include "Client/client_harness.h"
#include "analysis/plots/plots_env.h"
#include "platform/win32/clock.h"
#include "rt/cache/seccache.h"
#include "rt/cache/secchange.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/zevrtapp.h"
#include "shell/program_settings.h"

namespace plotstest {
namespace {

using clienttest::DataServer;

// 2023-11-15 12:00 UTC, a Wednesday.
constexpr int64_t kWednesdayNoon = 1700049600;

class LivePlots : public PlotsTest {
 protected:
  void SetUp() override {
    PlotsTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    zevrtSetAppName(tmp.file("program/ZEV32.EXE").c_str());
    RTServer::InitCache(true, tmp.file("cache").c_str(), 5, 0);
    g_appDataServiceRights.EmptySymbolUniverse();
    appSettingsArchive.volumeMultiplier = 100;

    // IBM's days from Monday the 6th to Thursday the 16th: close 101 + day.
    std::string csv = "# date,open,high,low,close,volume\n";
    for (int d : {6, 7, 8, 9, 10, 13, 14, 15, 16})
      csv += "2023-11-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "," + std::to_string(100 + d) + "," +
             std::to_string(102 + d) + "," + std::to_string(99 + d) + "," + std::to_string(101 + d) + "," +
             std::to_string(5000 + 100 * d) + "\n";
    tmp.write("market/IBM.eod.csv", csv);

    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    server = std::make_unique<DataServer>(std::vector<std::string>{"--network", "--port", std::to_string(port),
                                                                   "--address", "127.0.0.2", "--time",
                                                                   std::to_string(kWednesdayNoon), "--data",
                                                                   tmp.file("market")});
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
    winsock::WSACleanup();
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    PlotsTest::TearDown();
  }
  // Runs the server's replies and the replay timer on the injected clock
  // until pred holds.
  bool settle(const std::function<bool()>& pred) {
    for (int round = 0; round < 40; ++round) {
      if (nettest::pumpUntil(pred, 50)) return true;
      clock.advance(300);
    }
    return pred();
  }

  platform::ManualClock clock{1'000'000};
  std::unique_ptr<platform::ScopedClock> installed;
  std::unique_ptr<DataServer> server;
};

// A chart's part: on each event of the security, whether the history was
// still pending and what the plot's refresh answered.
struct Watcher : VObject {
  CustomPlot* plot = nullptr;
  Security* security = nullptr;
  struct Seen {
    int32_t event;
    bool pending;
    int16_t refreshed;
    int32_t records;
  };
  std::vector<Seen> seen;
  void onSecurityEvent(int32_t event, SecurityEventRecord*) {
    const bool pending = security->IsHistoryPending();
    const int16_t refreshed = event == SEC_EVENT_HISTORY_LOADED ? plot->recalculate(nullptr, nullptr) : -1;
    seen.push_back({event, pending, refreshed, security->recordCount});
  }
  const Seen* find(int32_t event) const {
    for (const Seen& s : seen)
      if (s.event == event) return &s;
    return nullptr;
  }
};

std::vector<float> simpleAverage(const std::vector<float>& x, int n) {
  std::vector<float> out(x.size(), N);
  for (size_t i = size_t(n - 1); i < x.size(); ++i) {
    float sum = 0;
    for (int k = 0; k < n; ++k) sum += x[i - size_t(k)];
    out[i] = sum / float(n);
  }
  return out;
}

// Opened on a live security before its history came, a plot waits without
// a message (the security holds no closes yet) and computes when the
// security tells of the history; asked again, it keeps its members until
// the history is whole again.
TEST_F(LivePlots, AFormulaPlotWaitsForTheHistoryAndComputesWhenItIsLoaded) {
  const Date from(dateValueAtNoon(11, 8, 2023));
  Security s("IBM", &from, nullptr, 0, LOAD_DEFAULT);
  ASSERT_TRUE(s.isLoaded);
  EXPECT_FALSE(s.IsHistoryPending());
  Watcher watcher;
  watcher.security = &s;
  s.addClient(&watcher, &Watcher::onSecurityEvent);
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, 0), 1);
  EXPECT_NE(server->waitFor("REQUEST type=312"), "");
  EXPECT_TRUE(s.IsHistoryPending());

  Entry e;
  e.line("mov(c, 2, s)").line("mov(c, 3, s)");
  auto plot = plotOf(&s, e);
  watcher.plot = plot.get();
  EXPECT_EQ(plot->isReady(), 0);
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 0);
  EXPECT_EQ(plot->memberCount(), 0u);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;

  ASSERT_TRUE(settle([&] { return watcher.find(SEC_EVENT_REQUEST_FINISHED) != nullptr; })) << server->transcript();
  // Told of the history, the plot finds it whole and computes.
  const Watcher::Seen* loaded = watcher.find(SEC_EVENT_HISTORY_LOADED);
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->pending);
  EXPECT_EQ(loaded->refreshed, 1);
  EXPECT_FALSE(s.IsHistoryPending());
  ASSERT_EQ(s.recordCount, 6);  // the 8th to the 15th
  std::vector<float> closes;
  for (int32_t i = 0; i < s.recordCount; ++i) closes.push_back(s.closeAt(i));
  EXPECT_EQ(closes, (std::vector<float>{109, 110, 111, 114, 115, 116}));
  ASSERT_TRUE(plot->isValid());
  ASSERT_EQ(plot->memberCount(), 2u);
  auto* a = dynamic_cast<ArrayPlot*>(plot->memberAt(0));
  auto* b = dynamic_cast<ArrayPlot*>(plot->memberAt(1));
  ASSERT_TRUE(a && b);
  const std::vector<float> two = simpleAverage(closes, 2), three = simpleAverage(closes, 3);
  EXPECT_EQ(valuesOf(a->getDataArray()), two);
  EXPECT_EQ(valuesOf(b->getDataArray()), three);
  EXPECT_TRUE(boxes.empty());

  // Asked for again: pending, the plot keeps what it shows.
  watcher.seen.clear();
  ASSERT_EQ(s.startRealTime(0, 0, 0, nullptr, 1, RT_REQUEST_REFETCH), 1);
  EXPECT_TRUE(s.IsHistoryPending());
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 0);
  ASSERT_EQ(plot->memberCount(), 2u);
  EXPECT_EQ(plot->memberAt(0), a);
  EXPECT_EQ(plot->memberAt(1), b);
  EXPECT_EQ(valuesOf(a->getDataArray()), two);
  ASSERT_TRUE(settle([&] { return !s.IsHistoryPending(); })) << server->transcript();
  EXPECT_EQ(plot->recalculate(nullptr, nullptr), 1);
  EXPECT_EQ(valuesOf(dynamic_cast<ArrayPlot*>(plot->memberAt(0))->getDataArray()), two);
  s.removeClient(&watcher, &Watcher::onSecurityEvent);
}

}  // namespace
}  // namespace plotstest
