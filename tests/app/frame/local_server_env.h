#pragma once
// ZEV32's frame logged on to a stand-in data server that runs as a process
// of its own on the local port: the client's settings for it, and the
// user's typing of a symbol into a quote list's grid.
#include <string>

#include "Client/client_harness.h"
#include "frame_env.h"
#include "platform/win32/profile.h"
#include "realtime/watchview.h"

namespace frametest {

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
  uint16_t port = 0;
};

}  // namespace frametest
