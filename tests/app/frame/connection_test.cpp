// The connection to the stand-in data server, a real process on loopback:
// made after start-up and shown in the status pane; a user's disconnect
// posts nothing; losing the server, to a port failure or to the server's
// process going away, shows the frame off line and posts exactly one
// reconnect.
#include <csignal>
#include <memory>
#include <string>

#include "Client/client_harness.h"
#include "app/update_prompt.h"
#include "frame_env.h"
#include "platform/win32/profile.h"
#include "rt/rtserver.h"

namespace frametest {
namespace {

class Connection : public FrameTest {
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
    // How long the client waits for a local server it starts itself.
    WritePrivateProfileString("ClientProperties", "LoadWaitSeconds", "300", "ZevClient.ini");
  }
  void TearDown() override {
    FrameTest::TearDown();
    winsock::WSACleanup();
  }
  uint16_t port = 0;
};

// Holds a loopback port so that a server started on it cannot listen.
struct PortHog {
  explicit PortHog(uint16_t port) {
    using namespace winsock;
    s = socket(AF_INET, SOCK_STREAM, 0);
    // The old server's connections may linger on the port; a listener
    // still keeps every other listener out.
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = htons(port);
    ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 1) == 0;
  }
  ~PortHog() { winsock::closesocket(s); }
  winsock::SOCKET s;
  bool ok = false;
};

TEST_F(Connection, TheFrameFollowsTheServerAndReconnectsOnceWhenItGoesAway) {
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  auto local = std::make_unique<clienttest::DataServer>(std::vector<std::string>{"--port", std::to_string(port)});
  ASSERT_NE(local->waitFor("READY"), "");

  // Start-up connects: the logon dialog chooses the local server.
  logon = Logon::Local;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1; })) << local->transcript();
  EXPECT_TRUE(RTServer::IsConnected());
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Local");
  EXPECT_TRUE(local->saw("LOGON user="));
  EXPECT_EQ(commandState(ID_TOOLS_CONNECT).enabled, false);
  EXPECT_EQ(commandState(ID_TOOLS_DISCONNECT).enabled, true);
  EXPECT_EQ(commandState(ID_CONNECT_TOGGLE).checked, 1);

  // The user disconnects: off line, and nothing tries again.
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_DISCONNECT);
  EXPECT_FALSE(RTServer::IsConnected());
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Off-Line");
  ASSERT_TRUE(pumpUntil([&] { return local->saw("LOGOFF"); }));
  pump();
  EXPECT_EQ(app->reconnectsPosted(), 0);
  EXPECT_EQ(logonDialogs, 1);

  // ... and connects again through the Tools menu.
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_CONNECT);
  ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1 && RTServer::IsConnected(); }));
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Local");
  EXPECT_EQ(logonDialogs, 2);

  // The server goes away, and a new one cannot open the port: the client
  // reports a port failure, the frame shows the loss and tries once more,
  // which the user answers by working off line.
  local->stop();
  PortHog hog(port);
  ASSERT_TRUE(hog.ok);
  logon = Logon::Offline;
  ASSERT_TRUE(pumpUntil([&] { return app->reconnectsPosted() == 1 && logonDialogs == 3; }, 20000))
      << app->reconnectsPosted() << " " << logonDialogs;
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Off-Line");
  EXPECT_FALSE(RTServer::IsConnected());
  EXPECT_EQ(app->m_reconnect, 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Unable to open port"), std::string::npos) << boxes.back();
  // Nothing more is posted.
  for (int i = 0; i < 50; ++i) pump();
  EXPECT_EQ(app->reconnectsPosted(), 1);
  EXPECT_EQ(logonDialogs, 3);
  stop();
}

TEST_F(Connection, AServerProcessThatGoesAwayLeavesTheFrameOffLineAndIsTriedOnce) {
  // One process with both windows, as the run command starts it: once it is
  // gone the client cannot start it again.
  auto server =
      std::make_unique<clienttest::DataServer>(std::vector<std::string>{"--market", "--port", std::to_string(port)});
  ASSERT_NE(server->waitFor("READY"), "");
  logon = Logon::Local;
  ASSERT_TRUE(start());
  ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1; })) << server->transcript();
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Local");

  // A user's disconnect tries nothing again; the menu connects again.
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_DISCONNECT);
  ASSERT_TRUE(pumpUntil([&] { return server->saw("LOGOFF"); }));
  for (int i = 0; i < 50; ++i) pump();
  EXPECT_EQ(app->reconnectsPosted(), 0);
  frame()->SendMessage(WM_COMMAND, ID_TOOLS_CONNECT);
  ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1 && RTServer::IsConnected(); }));
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Local");
  ASSERT_EQ(logonDialogs, 2);
  boxes.clear();

  // The process is killed: the client's own try to log on again finds no
  // server, the frame shows the loss and posts one reconnect, whose logon
  // dialog the user answers by working off line.
  logon = Logon::Offline;
  server->stop(SIGKILL);
  ASSERT_TRUE(pumpUntil([&] { return app->reconnectsPosted() == 1 && logonDialogs == 3; }, 20000))
      << app->reconnectsPosted() << " " << logonDialogs;
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), "Off-Line");
  EXPECT_FALSE(RTServer::IsConnected());
  EXPECT_EQ(app->m_reconnect, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Application interprocess communication unavailable.", 0), 0u) << boxes[0];
  for (int i = 0; i < 50; ++i) pump();
  EXPECT_EQ(app->reconnectsPosted(), 1);
  EXPECT_EQ(logonDialogs, 3);
  stop();
}

TEST_F(Connection, ANewUserIsOfferedOnlyAnUpdateThatExists) {
  clienttest::DataServer market({"--market-only"});
  ASSERT_NE(market.waitFor("READY"), "");
  // No update installed yet ("LatestUpdate" missing): the server announces
  // what the program's logon says is installed, unless a test names a
  // newer version.
  const struct {
    const char* what;
    std::vector<std::string> switches;
    bool offered;
  } cases[] = {
      {"the installed version", {}, false},
      {"a newer version", {"--latest-version", "1"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--port", std::to_string(port)};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    auto local = std::make_unique<clienttest::DataServer>(args);
    ASSERT_NE(local->waitFor("READY"), "") << local->transcript();
    logon = Logon::Local;
    dialogs.clear();
    app::clearRecordedSteps();
    ASSERT_TRUE(start());
    ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1; })) << local->transcript();
    for (int i = 0; i < 50; ++i) pump();
    const auto& steps = app::recordedSteps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "program update posted"), c.offered ? 1 : 0);
    // The prompt of a newer version is shown only when there is one.
    const size_t prompts = size_t(std::count_if(dialogs.begin(), dialogs.end(), [](const std::string& caption) {
      return caption != "Welcome !";
    }));
    EXPECT_EQ(prompts, c.offered ? 1u : 0u) << ::testing::PrintToString(dialogs);
    EXPECT_EQ(g_updateState, c.offered ? 1 : 0);
    stop();
    local.reset();
    app.reset();
  }
}

}  // namespace
}  // namespace frametest
