// The ticker control logged on to a real stand-in data server: quotes and
// headlines scroll in, a click on a headline hands the host a handle that
// resolves to that headline, and after a reconnect the handle resolves to
// nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "platform/ole/olectl.h"
#include "platform/ole/variant.h"
#include "platform/win32/clock.h"
#include "rt/dataservicerights.h"
#include "rt/rtnews.h"
#include "rt/rtserver.h"
#include "support/pictures.h"
#include "ticker/tickerctrl_ids.h"

namespace {

using clienttest::DataServer;
using namespace zevticker;

class LiveHost : public CWnd {
 public:
  BOOL OnNews(intptr_t handle) {
    news.push_back(static_cast<RTNewsHandle>(handle));
    return TRUE;
  }
  std::vector<RTNewsHandle> news;
  DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(LiveHost, CWnd)
  ON_EVENT(LiveHost, 10, kEventNews, OnNews, VTS_INT_PTR)
END_EVENTSINK_MAP()

std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class TickerLive : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    std::filesystem::create_symlink(DataServer::binDir() + "/libZEVTickerCtrl.so", program + "/libZEVTickerCtrl.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary(kModuleFile);
    ASSERT_NE(m, nullptr);
    auto reg = procAddress<HRESULT (*)()>(m, "DllRegisterServer");
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    FreeLibrary(m);
    static HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0, nullptr, grey), "Host", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                              80, nullptr, nullptr));
  }
  void TearDown() override {
    host.DestroyWindow();
    RTServer::CloseServer();
    winsock::WSACleanup();
    g_appDataServiceRights.Reset();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
  bool connect(DataServer& server) {
    if (RTServer::Connect("alice", "secret1", 0x01000000, 0, 1) != 0 || !RTServer::IsConnected()) return false;
    return server.waitFor("LOGON") != "";
  }
  LiveHost host;
};

TEST_F(TickerLive, HeadlinesAndQuotesFromTheServerAndANewsHandleThatDiesWithItsHeadline) {
  platform::ManualClock clock(0);
  platform::ScopedClock scoped(clock);
  ::SetCursorPos(2000, 2000);
  const uint16_t port = nettest::serverPort();
  WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
  tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
  DataServer server({"--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", "1700049600"});
  ASSERT_NE(server.waitFor("READY"), "");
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
  ASSERT_TRUE(connect(server));

  CWnd wnd;
  ASSERT_TRUE(wnd.CreateControl(kTickerClass, "Ticker", WS_VISIBLE, RECT{0, 0, 600, 60}, &host, 10));
  COleControl* t = AfxControlOf(&wnd);
  ASSERT_NE(t, nullptr);
  COleDispatchDriver d(t->GetIDispatch(FALSE), FALSE);
  ASSERT_EQ(d.SetProperty(kDispSpeed, VT_I4, 3), S_OK);
  // The plan with news (service boolean 3) and no limits in place of the
  // demo plan's (its keyword searches are used up), then a list: the
  // control asks for the quotes and starts its headline search.
  g_appDataServiceRights.Reset();
  const std::string news = le32(0) + le32(0) + le32(0) + le32(1) + le32(3) + le32(1) + le32(4) + "Plan";
  ASSERT_EQ(g_appDataServiceRights.SetFromServer(news.data(), news.size()), 1);
  ASSERT_NE(g_appDataServiceRights.GetServiceBoolean(static_cast<ServiceBoolean>(3)), 0);
  const std::string symbols("IBM\0MSFT\0AAPL\0GE\0XOM\0KO\0INTC\0CSCO\0WMT\0JNJ\0\0", 44);
  VARIANT list = platform::ole::varBytes(symbols.data(), static_cast<uint32_t>(symbols.size()));
  ASSERT_EQ(d.SetProperty(kDispSymbolList, VT_VARIANT, &list), S_OK);
  VariantClear(&list);
  ASSERT_EQ(d.SetProperty(kDispRowsSymbol, VT_I4, 1), S_OK);
  ASSERT_EQ(d.SetProperty(kDispRowsNews, VT_I4, 1), S_OK);
  ASSERT_EQ(d.SetProperty(kDispNewsHeadline, VT_I4, 1), S_OK);
  EXPECT_NE(server.waitFor("REQUEST type=201"), "") << server.transcript();

  // Tick while the server's answers come in; a click where items enter
  // (every row) finds the first headline.
  HWND h = wnd.GetSafeHwnd();
  RECT client;
  ::GetClientRect(h, &client);
  auto clickEnteringEdge = [&] {
    for (int y = 2; y < client.bottom; y += 4) ::SendMessage(h, WM_LBUTTONDOWN, 0, MAKELPARAM(client.right - 30, y));
  };
  ASSERT_TRUE(nettest::pumpUntil(
      [&] {
        clock.advance(20);
        clickEnteringEdge();
        return !host.news.empty();
      },
      8000))
      << server.transcript();
  const RTNewsHandle handle = host.news.front();
  RTNewsHeadline* headline = RTNewsHeadlineFromHandle(handle);
  ASSERT_NE(headline, nullptr);
  const std::string text = headline->GetHeadline().GetString();
  EXPECT_FALSE(text.empty());
  bool aCompany = false;
  for (const char* s : {"IBM", "MSFT", "AAPL", "GE", "XOM", "KO", "T", "F", "INTC", "CSCO", "WMT", "JNJ", "PG", "MRK",
                        "DIS", "MMM", "BA", "CAT", "HD", "MCD", "AXP", "JPM", "CVX", "PFE", "VZ", "UTX", "DD", "AA",
                        "HPQ", "GM"})
    aCompany = aCompany || text.rfind(std::string(s) + " ", 0) == 0;
  EXPECT_TRUE(aCompany) << text;

  // A full width more: quotes and headlines across the window. Which
  // quotes rise depends on the market's ticks, and on a busy machine they
  // arrive later: scroll on (at most five widths more) until a rising
  // quote and enough changes are in sight.
  const RECT control{0, 0, 600, 60};
  zevtest::Picture p;
  int gain = 0, loss = 0;
  for (int width = 0; width < 6; ++width) {
    for (int i = 0; i < 200; ++i) {
      clock.advance(20);
      nettest::pumpUntil([] { return false; }, 1);
    }
    ::UpdateWindow(host.GetSafeHwnd());
    p = zevtest::saveWindowPicture(host.GetSafeHwnd(), "ticker-live");
    ASSERT_FALSE(p.empty()) << p.error;
    gain = p.count(RGB(0, 0, 255), &control), loss = p.count(RGB(255, 0, 0), &control);
    if (gain > 0 && gain + loss > 20 && p.count(RGB(96, 96, 96), &control) > 10) break;
  }
  EXPECT_TRUE(zevtest::notBlank(p));
  EXPECT_GT(gain + loss, 20) << "changes in the gain or loss colour";
  EXPECT_GT(gain, 0) << "a rising quote";
  EXPECT_GT(p.count(RGB(96, 96, 96), &control), 10) << "the headline icon";

  // A reconnect deletes every headline: the handle resolves to nothing.
  RTServer::Disconnect();
  EXPECT_NE(server.waitFor("LOGOFF"), "");
  ASSERT_TRUE(connect(server));
  platform::pumpMessages();
  EXPECT_EQ(RTNewsHeadlineFromHandle(handle), nullptr);
  wnd.DestroyWindow();
  RTServer::Disconnect();
}

}  // namespace
