// The chart window's period commands while the data server runs its
// end-of-day processing: a real stand-in server on loopback that the
// program logs on to.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Client/client_harness.h"
#include "chart/chart.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "frame_env.h"
#include "platform/win32/profile.h"
#include "rt/rtserver.h"
#include "secdb/derived/securityloader.h"

namespace {

using charttest::Kind;

class ChartCommandsOnServer : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    WritePrivateProfileString("Local ZevServer", "Port", p.c_str(), "ZevServer.INI");
    WritePrivateProfileString("ClientProperties", "LocalPort", p.c_str(), "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LocalAddrMethod", "2", "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
  }
  void TearDown() override {
    FrameTest::TearDown();
    winsock::WSACleanup();
  }
  uint16_t port = 0;
};

TEST_F(ChartCommandsOnServer, ChangeViewPeriodStaysUntilTheServersEndOfDayProcessing) {
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  clienttest::DataServer local({"--port", std::to_string(port)});
  ASSERT_NE(local.waitFor("READY"), "");
  logon = frametest::Logon::Local;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local.transcript();
  const std::string folder = tmp.file("data/charts");
  ASSERT_TRUE(charttest::writeAll(folder));
  auto* record = new DateRange;
  Security* s = charttest::load(*appSecurityLoader, folder, Kind::Daily);
  ASSERT_NE(s, nullptr);
  record->securities.push_back(s);
  record->start = s->recordDate(0);
  record->end = s->recordDate(s->recordCount - 1);
  auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
  pump();
  Chart* c = w->getChart();
  ASSERT_NE(c, nullptr);
  constexpr UINT kChangeViewPeriod = 32865, kPreviousViewPeriod = 32869, kQuickViewNext = 53325;
  // A chart that does not paint keeps Change View Period, not the others.
  c->paintingEnabled = 0;
  EXPECT_TRUE(commandState(kChangeViewPeriod).enabled);
  EXPECT_FALSE(commandState(kPreviousViewPeriod).enabled);
  c->paintingEnabled = 1;
  EXPECT_TRUE(commandState(kQuickViewNext).enabled);
  // The server's nightly run greys the period and security commands.
  ASSERT_TRUE(local.command("eod 1"));
  ASSERT_TRUE(pumpUntil([] { return RTServer::IsProcessingEOD() != 0; }));
  EXPECT_FALSE(commandState(kChangeViewPeriod).enabled);
  EXPECT_FALSE(commandState(kPreviousViewPeriod).enabled);
  EXPECT_FALSE(commandState(kQuickViewNext).enabled);
  // A disabled command is dropped: no dialog opens.
  dialogs.clear();
  frame()->SendMessage(WM_COMMAND, kChangeViewPeriod);
  pump();
  EXPECT_TRUE(dialogs.empty());
  ASSERT_TRUE(local.command("eod 0"));
  ASSERT_TRUE(pumpUntil([] { return RTServer::IsProcessingEOD() == 0; }));
  EXPECT_TRUE(commandState(kChangeViewPeriod).enabled);
  w->free();
  pump();
  stop();
}

}  // namespace
