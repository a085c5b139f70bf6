#pragma once
// ZEV32's frame logged on to a stand-in data server that runs as a process
// of its own on the local port: the client's settings for it, and the
// user's work on a quote list: File > New > Quote List, typing a symbol into
// its grid, clicking a sheet's tab.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "frame_env.h"
#include "platform/win32/profile.h"
#include "realtime/watchdialogs.h"
#include "realtime/watchdoc.h"
#include "realtime/watchview.h"
#include "rt/rtserver.h"

namespace frametest {

constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC, in session

class LocalServerFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    winsock::WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(0x0101, &data), 0);
    port = nettest::serverPort();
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
  // The stand-in server's market on its own clock at kServerTime, stepped
  // by the test ("tick N"), and the frame logged on to it.
  void startMarket() {
    server = std::make_unique<clienttest::DataServer>(std::vector<std::string>{
        "--market", "--port", std::to_string(port), "--tick-ms", "0", "--time", std::to_string(kServerTime)});
    ASSERT_NE(server->waitFor("READY"), "");
    logon = Logon::Local;
    ASSERT_TRUE(start());
    ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1 && RTServer::IsConnected(); })) << server->transcript();
  }
  // F2 on the symbol cell, the text, Enter: as the user types a symbol.
  void typeSymbol(CWatchView* view, int row, const std::string& symbol) {
    view->m_grid.SetActiveCell(row, view->GetSymbolColumn(view->CurrentPage()));
    view->m_grid.SetFocus();
    ::PostMessage(view->m_grid.m_hWnd, WM_KEYDOWN, VK_F1 + 1, 1);
    pump();
    HWND editor = ::GetFocus();
    ASSERT_NE(editor, view->m_grid.m_hWnd) << "editing refused";
    for (char ch : symbol) ::PostMessage(editor, WM_CHAR, static_cast<unsigned char>(ch), 1);
    ::PostMessage(editor, WM_KEYDOWN, VK_RETURN, 1);
    pump();
  }
  // File > New > Quote List, the custom page and the entries named ticked;
  // the new list's view, null when none opened.
  CWatchView* newQuoteList(const std::vector<std::string>& alsoTicked = {}) {
    onSession = [alsoTicked](platform::DialogSession& s) -> INT_PTR {
      if (s.caption() != "New Quote List") return -1;
      const std::vector<std::string> items = s.items(realtime::kIdcPageList);
      for (const std::string& name : alsoTicked) {
        const auto at = std::find(items.begin(), items.end(), name);
        if (at == items.end()) return IDCANCEL;
        s.select(realtime::kIdcPageList, static_cast<int>(at - items.begin()));
        s.key(VK_SPACE);
      }
      s.click(IDOK);
      return s.answer();
    };
    frame()->SendMessage(WM_COMMAND, ID_FILE_NEW_QUOTE_LIST);
    pump();
    onSession = nullptr;
    if (!app->watchTemplate()) return nullptr;
    CWatchDoc* doc = nullptr;
    for (POSITION d = app->watchTemplate()->GetFirstDocPosition(); d;)
      doc = static_cast<CWatchDoc*>(app->watchTemplate()->GetNextDoc(d));
    if (!doc) return nullptr;
    POSITION v = doc->GetFirstViewPosition();
    return v ? dynamic_cast<CWatchView*>(doc->GetNextView(v)) : nullptr;
  }
  // A click on the sheet's tab, in the strip along the grid's bottom edge:
  // from 2 pixels in, each tab 7 pixels a letter and 16 more (40 at least),
  // 2 apart.
  void clickSheetTab(CWatchView* view, int sheet) {
    auto width = [&](int i) { return std::max(40, static_cast<int>(view->m_grid.SheetName(i).size()) * 7 + 16); };
    int x = 2;
    for (int i = 1; i < sheet; ++i) x += width(i) + 2;
    RECT c{};
    ::GetClientRect(view->m_grid.m_hWnd, &c);
    const LPARAM at = MAKELPARAM(x + width(sheet) / 2, c.bottom - 10);
    ::PostMessage(view->m_grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessage(view->m_grid.m_hWnd, WM_LBUTTONUP, 0, at);
    pump();
  }
  uint16_t port = 0;
  std::unique_ptr<clienttest::DataServer> server;
};

}  // namespace frametest
