// The application object of ZEVTicker against a real zevdataserver: the bar
// docked at the top with two bands of live quotes; a dropped connection is
// logged on again, the user's Disconnect stays off line, "Connect to
// Server ..." logs on, a failed logon clears was-connected.
#include <filesystem>
#include <functional>
#include <string>

#include "Client/client_harness.h"
#include "platform/ole/variant.h"
#include "platform/win32/clock.h"
#include "platform/win32/winsock.h"
#include "platform/wincore/dialog.h"
#include "rt/rtserver.h"
#include "support/pictures.h"
#include "taskbar/tickerapp.h"
#include "ticker/tickerctrl_ids.h"

namespace {

namespace fs = std::filesystem;
using clienttest::DataServer;
using namespace taskbar;

class TickerAppLive : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    program = tmp.file("program");
    fs::create_directories(program);
    for (const char* f : {"libClient.so", "libZEVTickerCtrl.so", "libZEV News Control.so"})
      fs::create_symlink(DataServer::binDir() + "/" + f, program + "/" + f);
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    server = std::make_unique<DataServer>(std::vector<std::string>{
        "--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", "1700049600"});
    ASSERT_NE(server->waitFor("READY"), "") << server->transcript();
  }
  void TearDown() override {
    server.reset();
    winsock::WSACleanup();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  // Runs start-up: the client's logon dialog is answered with the user's
  // name and password, the bar's session runs `withBar`.
  BOOL start(CLumeridgeApp& app, const std::function<void(platform::DialogSession&, ZEV_TickerBar&)>& withBar) {
    platform::ScopedModalResponder answer([&](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind == platform::ModalKind::Dialog && q.objectKind && std::string(q.objectKind) == "DialogModel") {
        auto* d = static_cast<DialogModel*>(q.object);
        ++logonDialogs;
        d->type(1004, "alice");
        d->type(1005, "secret1");
        d->press(1);
        d->runUntilEnded(5000);
        if (!d->ended()) d->press(2);
        return d->endCode();
      }
      if (q.kind == platform::ModalKind::Dialog && platform::DialogSession::isSession(q.object)) {
        auto& s = *static_cast<platform::DialogSession*>(q.object);
        if (auto* bar = dynamic_cast<ZEV_TickerBar*>(static_cast<CDialog*>(s.client))) {
          barShown = true;
          withBar(s, *bar);
          if (!s.ended()) ::SendMessage(s.hwnd(), WM_CLOSE, 0, 0);
          return s.answer();
        }
      }
      boxes.push_back(q.text);
      return q.kind == platform::ModalKind::PopupMenu ? 0 : IDOK;
    });
    return app.InitInstance();
  }
  std::string program;
  uint16_t port = 0;
  std::unique_ptr<DataServer> server;
  int logonDialogs = 0;
  bool barShown = false;
  std::vector<std::string> boxes;
};

COleDispatchDriver dispatchOf(CZEV_TickerCtrl* t) {
  COleControl* c = AfxControlOf(t);
  return COleDispatchDriver(c ? c->GetIDispatch(FALSE) : nullptr, FALSE);
}

TEST_F(TickerAppLive, TwoBandsOfLiveQuotesAndTheConnectionCommands) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(2000, 2000);
  CLumeridgeApp app;
  const BOOL ran = start(app, [&](platform::DialogSession&, ZEV_TickerBar& bar) {
    ASSERT_TRUE(app.wasConnected());
    ASSERT_NE(server->waitFor("LOGON"), "");
    bar.SendMessage(WM_COMMAND, ID_TICKER_NEW);
    ASSERT_EQ(bar.bandCount(), 2);
    const std::string lists[] = {std::string("IBM\0MSFT\0AAPL\0GE\0\0", 19), std::string("XOM\0KO\0INTC\0CSCO\0\0", 19)};
    for (int i = 0; i < 2; ++i) {
      COleDispatchDriver d = dispatchOf(bar.tickerOfBand(i));
      VARIANT v = platform::ole::varBytes(lists[i].data(), static_cast<uint32_t>(lists[i].size()));
      EXPECT_EQ(d.SetProperty(zevticker::kDispSymbolList, VT_VARIANT, &v), S_OK);
      VariantClear(&v);
      EXPECT_EQ(d.SetProperty(zevticker::kDispSpeed, VT_I4, 3), S_OK);
    }
    for (int i = 0; i < 300; ++i) {
      clock.advance(20);
      nettest::pumpUntil([] { return false; }, 1);
    }
    ::UpdateWindow(bar.GetSafeHwnd());
    const zevtest::Picture p = zevtest::saveWindowPicture(bar.GetSafeHwnd(), "taskbar-two-bands");
    ASSERT_FALSE(p.empty()) << p.error;
    RECT win{};
    ::GetWindowRect(bar.GetSafeHwnd(), &win);
    EXPECT_EQ(win.top, 0) << "docked at the top";
    for (int i = 0; i < 2; ++i) {
      RECT band{};
      bar.rebar()->SendMessage(RB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&band));
      POINT o{0, 0};
      ::MapWindowPoints(bar.rebar()->GetSafeHwnd(), bar.GetSafeHwnd(), &o, 1);
      ::OffsetRect(&band, o.x, o.y);
      const int gain = p.count(RGB(0, 0, 255), &band), loss = p.count(RGB(255, 0, 0), &band);
      EXPECT_GT(gain + loss, 10) << "band " << i << " shows live changes";
    }

    // A dropped line is logged on again.
    ASSERT_TRUE(server->command("drop"));
    EXPECT_NE(server->waitFor("LOGON", 10000), "") << server->transcript();
    nettest::pumpUntil([] { return RTServer::IsConnected(); }, 5000);
    EXPECT_TRUE(app.wasConnected());
    // The user's Disconnect stays off line.
    bar.SendMessage(WM_COMMAND, ID_SERVER_DISCONNECT);
    EXPECT_NE(server->waitFor("CLOSED", 5000), "") << server->transcript();
    EXPECT_FALSE(app.wasConnected());
    EXPECT_EQ(server->waitFor("LOGON", 1500), "") << "no logon after the user's disconnect";
    EXPECT_FALSE(RTServer::IsConnected());
    // "Connect to Server ..." logs on.
    bar.SendMessage(WM_COMMAND, ID_SERVER_CONNECT);
    EXPECT_NE(server->waitFor("LOGON", 5000), "");
    EXPECT_TRUE(RTServer::IsConnected());
    // A lost line whose logon is refused: was-connected is cleared.
    ASSERT_TRUE(server->command("logon refuse"));
    ASSERT_TRUE(server->command("drop"));
    nettest::pumpUntil([&] { return !app.wasConnected(); }, 8000);
    EXPECT_FALSE(app.wasConnected());
    EXPECT_FALSE(RTServer::IsConnected());
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(barShown);
  EXPECT_EQ(app.Run(), 0);
}

// The user's Disconnect while a lost line is logging on again: the logon
// under way ends and never completes, even once the server answers logons
// again and the logon's own time-out has passed.
TEST_F(TickerAppLive, DisconnectEndsALogonUnderWay) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  CLumeridgeApp app;
  const BOOL ran = start(app, [&](platform::DialogSession&, ZEV_TickerBar& bar) {
    ASSERT_NE(server->waitFor("LOGON"), "");
    ASSERT_TRUE(RTServer::IsConnected());
    // The next logon is heard and never answered.
    ASSERT_TRUE(server->command("logon silent"));
    ASSERT_TRUE(server->command("drop"));
    ASSERT_NE(server->waitFor("LOGON", 10000), "") << server->transcript();
    ASSERT_TRUE(server->command("logon accept"));
    bar.SendMessage(WM_COMMAND, ID_SERVER_DISCONNECT);
    EXPECT_FALSE(app.wasConnected());
    // Past the logon's time-out and its retries, on the loop's clock.
    for (int i = 0; i < 120; ++i) {
      clock.advance(1000);
      nettest::pumpUntil([] { return false; }, 2);
    }
    EXPECT_EQ(server->waitFor("LOGON", 1000), "") << server->transcript();
    EXPECT_FALSE(RTServer::IsConnected());
    EXPECT_FALSE(app.wasConnected());
    // The user's Connect logs on.
    bar.SendMessage(WM_COMMAND, ID_SERVER_CONNECT);
    EXPECT_NE(server->waitFor("LOGON", 5000), "") << server->transcript();
    EXPECT_TRUE(nettest::pumpUntil([] { return RTServer::IsConnected(); }, 5000));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(app.Run(), 0);
}

// A lost line posts the bar its logon; the user's Disconnect before that
// command runs leaves it undone.
TEST_F(TickerAppLive, DisconnectCancelsAPostedLogonThatHasNotRunYet) {
  CLumeridgeApp app;
  const BOOL ran = start(app, [&](platform::DialogSession&, ZEV_TickerBar& bar) {
    ASSERT_NE(server->waitFor("LOGON"), "");
    ASSERT_TRUE(app.wasConnected());
    // What the run time tells of a lost line: the logon is posted ...
    app.OnServerDisconnect();
    MSG queued{};
    ASSERT_TRUE(PeekMessage(&queued, bar.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
    EXPECT_EQ(LOWORD(queued.wParam), ID_SERVER_CONNECT);
    // ... and the user disconnects before it runs.
    const int dialogsBefore = logonDialogs;
    bar.SendMessage(WM_COMMAND, ID_SERVER_DISCONNECT);
    // The posted command runs, and nothing logs on.
    EXPECT_TRUE(nettest::pumpUntil([&] {
      MSG m{};
      return !PeekMessage(&m, bar.GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_NOREMOVE);
    }));
    EXPECT_EQ(logonDialogs, dialogsBefore);
    EXPECT_FALSE(RTServer::IsConnected());
    EXPECT_FALSE(app.wasConnected());
    EXPECT_NE(server->waitFor("CLOSED", 5000), "") << server->transcript();
    EXPECT_EQ(server->waitFor("LOGON", 1500), "") << server->transcript();
    EXPECT_FALSE(RTServer::IsConnected());
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(app.Run(), 0);
}

// The first logon's answer decides whether the bar shows: -5 (logon
// failed) and -6 end the program without it; working off line shows it.
TEST_F(TickerAppLive, AFirstLogonAnsweringMinusFiveOrSixEndsWithoutABar) {
  class Answering : public CLumeridgeApp {
   public:
    explicit Answering(int32_t answer) : answer_(answer) {}
    int32_t logOn() override {
      ++logons;
      return answer_;
    }
    int logons = 0;

   private:
    int32_t answer_;
  };
  struct Case {
    int32_t answer;
    bool bar;
  };
  for (const Case c : {Case{-5, false}, Case{-6, false}, Case{-1, true}}) {
    SCOPED_TRACE(c.answer);
    barShown = false;
    Answering app(c.answer);
    const BOOL ran = start(app, [](platform::DialogSession&, ZEV_TickerBar&) {});
    EXPECT_EQ(app.logons, 1);
    EXPECT_EQ(ran != FALSE, c.bar);
    EXPECT_EQ(barShown, c.bar);
    EXPECT_EQ(app.ExitInstance(), 0);
  }
}

}  // namespace
