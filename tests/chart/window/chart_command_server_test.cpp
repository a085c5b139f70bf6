// The chart window's period commands while the data server runs its
// end-of-day processing: a real stand-in server on loopback that the
// program logs on to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "Client/client_harness.h"
#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chart_kit.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "frame_env.h"
#include "platform/win32/profile.h"
#include "platform/win32/modal.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_strings.h"

namespace {

using charttest::Kind;

// Runs the program against a server process on a port of this machine. SetUp writes the port into
// the profile files before a test calls start(), so the program finds the server when it logs on.
// Each test starts a market server, then the local one, waits for READY from both, sets the logon
// kind and only then starts the program.
class ChartCommandsOnServer : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    winsock::WSADATA data;
    // 0x0101 asks for Winsock 1.1. It has to succeed before the port is looked for and the servers
    // are started.
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
    ASSERT_NE(port, 0);
    const std::string p = std::to_string(port);
    // Server and client read different files, so the same port goes into both; with two different
    // values they would not meet.
    WritePrivateProfileString("Local ZevServer", "Port", p.c_str(), "ZevServer.INI");
    WritePrivateProfileString("ClientProperties", "LocalPort", p.c_str(), "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LocalAddrMethod", "2", "ZevClient.ini");
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
  }
  void TearDown() override {
    // The base class goes first, so the frame is taken down while Winsock is still available.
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
  // The connection is made while messages are pumped, so the test waits for it; on a timeout the
  // server's transcript shows how far the logon got.
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local.transcript();
  const std::string folder = tmp.file("data/charts");
  ASSERT_TRUE(charttest::writeAll(folder));
  auto* record = new DateRange;
  Security* s = charttest::load(*appSecurityLoader, folder, Kind::Daily);
  ASSERT_NE(s, nullptr);
  record->securities.push_back(s);
  // The range runs from the first record to the last, so the chart opens on the whole series.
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
  // The server's state reaches the program as a message, so the greyed commands are checked only
  // after the flag has arrived.
  ASSERT_TRUE(pumpUntil([] { return RTServer::IsProcessingEOD() != 0; }));
  EXPECT_FALSE(commandState(kChangeViewPeriod).enabled);
  EXPECT_FALSE(commandState(kPreviousViewPeriod).enabled);
  EXPECT_FALSE(commandState(kQuickViewNext).enabled);
  // A disabled command is dropped: no dialog opens.
  dialogs.clear();
  // The message goes straight to the frame, as if a menu had sent it although the entry is grey;
  // the frame itself has to refuse it.
  frame()->SendMessage(WM_COMMAND, kChangeViewPeriod);
  pump();
  EXPECT_TRUE(dialogs.empty());
  ASSERT_TRUE(local.command("eod 0"));
  ASSERT_TRUE(pumpUntil([] { return RTServer::IsProcessingEOD() == 0; }));
  EXPECT_TRUE(commandState(kChangeViewPeriod).enabled);
  // The window is freed and its messages are pumped before stop() ends the program.
  w->free();
  pump();
  stop();
}

TEST_F(ChartCommandsOnServer, TheDailySymbolLimitIsToldOnceAcrossTwoQuickViewSteps) {
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  clienttest::DataServer local({"--port", std::to_string(port)});
  ASSERT_NE(local.waitFor("READY"), "");
  logon = frametest::Logon::Local;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return RTServer::IsConnected() != 0; })) << local.transcript();
  // The plan: one symbol a day, which the chart's own security takes.
  ASSERT_TRUE(local.command("rights 0x80000000=1"));
  // The limit must be in force before the chart opens, or the first symbol would not be counted
  // against it.
  ASSERT_TRUE(pumpUntil([] { return g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS) == 1; }));
  // Forgets which notices were already given, so one shown by an earlier test in the same process
  // cannot hide the one expected here.
  chart::resetOncePerRun();
  // Three daily securities in the program's list.
  const std::string folder = tmp.file("data/listed");
  std::filesystem::create_directories(folder);
  auto list = std::make_unique<SecurityList>(folder.c_str(), FORMAT_OWN);
  for (const char* symbol : {"AAA", "BBB", "CCC"}) {
    Security* s = charttest::build(Kind::Daily);
    s->symbol = symbol;
    s->name = symbol;
    s->filePath = (folder + "/" + symbol + ".SEC").c_str();
    ASSERT_EQ(s->save(list.get()), 0) << symbol;
    // Saved is enough: the chart and the Quick View steps read the securities from their files, so
    // the object built here is not needed again.
    delete s;
  }
  list->writeIndex(0);
  list->setSortOrder(SORT_BY_SYMBOL);
  // The program's list is replaced by a local one and must be put back before `list` goes out of
  // scope, or the global would point to a destroyed object.
  SecurityList* savedList = appSecurityList;
  appSecurityList = list.get();
  std::vector<std::string> warnings;
  // Records the text of message boxes and answers OK to whatever is asked, so the limit notice
  // cannot block the steps.
  platform::ScopedModalResponder answers([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind == platform::ModalKind::MessageBox) warnings.push_back(r.text);
    return IDOK;
  });
  const VString path((folder + "/AAA.SEC").c_str());
  Security* first = appSecurityLoader->loadByPath(&path, nullptr, nullptr, 0, 0, nullptr, 0x110001);
  ASSERT_NE(first, nullptr);
  auto* record = new DateRange;
  record->securities.push_back(first);
  record->start = first->recordDate(0);
  record->end = first->recordDate(first->recordCount - 1);
  auto* w = new ChartMdi(frame(), appSecurityLoader, record, nullptr, 0, 1);
  pump();
  ASSERT_NE(w->getChart(), nullptr);
  EXPECT_EQ(first->historyLimitReached, 0) << "the chart's own symbol fits the plan";
  // Two steps, each to a symbol beyond the plan: told the first time only.
  const std::string notice = app::loadString(chart::kIdsSymbolsPerDayLimit);
  // The list is sorted by symbol, so Next leads from AAA to BBB and then to CCC. AAA took the
  // single place in the plan, so both steps go beyond it.
  ASSERT_EQ(w->OnQuickView(ChartMdi::kQuickViewNext), 1);
  pump();
  EXPECT_EQ(w->getChart()->getPrimarySecurity()->symbol.str(), "BBB");
  EXPECT_EQ(w->getChart()->getPrimarySecurity()->historyLimitReached, 1);
  ASSERT_EQ(w->OnQuickView(ChartMdi::kQuickViewNext), 1);
  pump();
  EXPECT_EQ(w->getChart()->getPrimarySecurity()->symbol.str(), "CCC");
  EXPECT_EQ(w->getChart()->getPrimarySecurity()->historyLimitReached, 1);
  // Both securities carry the limit mark, yet the notice is counted once: the mark belongs to the
  // security, the telling to the run.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), notice), 1) << ::testing::PrintToString(warnings);
  w->free();
  pump();
  appSecurityList = savedList;
  stop();
  // The rights are global; left alone, the limit of one symbol would still hold in later tests.
  g_appDataServiceRights.Reset();
}

}  // namespace
