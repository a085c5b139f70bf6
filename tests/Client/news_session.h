#pragma once
// A test's session with the stand-in data server for the news windows: the
// client library and the news control module linked into a program folder
// of the test's own, the server on loopback with news entitlements, the
// news module registered, and a logon through the client's dialog.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "platform/ole/olectl.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/wincore/dialog.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"

namespace clienttest {

class NewsSession {
 public:
  // Everything up to a running server; false (with the reason) on failure.
  ::testing::AssertionResult start(zevtest::TempDir& tmp) {
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    for (const char* lib : {"libClient.so", "libZEV News Control.so"})
      std::filesystem::create_symlink(DataServer::binDir() + "/" + lib, program + "/" + lib);
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    server = std::make_unique<DataServer>(std::vector<std::string>{"--network", "--port", std::to_string(port),
                                                                   "--address", "127.0.0.2", "--time", "1700049600"});
    if (server->waitFor("READY").empty()) return ::testing::AssertionFailure() << "the server did not start";
    if (!server->command("rights 11=100 13=100")) return ::testing::AssertionFailure() << "no rights";
    AfxEnableControlContainer();
    HMODULE m = LoadLibrary("ZEV News Control.OCX");
    if (!m) return ::testing::AssertionFailure() << platform::win32::lastLoadError();
    const HRESULT registered = procAddress<HRESULT (*)()>(m, "DllRegisterServer")();
    FreeLibrary(m);
    if (registered != S_OK) return ::testing::AssertionFailure() << "the news module did not register";
    return ::testing::AssertionSuccess();
  }
  // Logs on as the client's dialog asks; true when connected.
  bool logOn() {
    platform::ScopedModalResponder logon([](const platform::ModalRequest& q) -> INT_PTR {
      if (q.kind != platform::ModalKind::Dialog) return IDOK;
      auto* d = static_cast<DialogModel*>(q.object);
      d->type(1004, "alice");
      d->type(1005, "secret1");
      d->press(1);
      d->runUntilEnded(5000);
      return d->endCode();
    });
    if (!LoadRTServer(1, 0)) return false;
    if (RTServer::Connect("alice", "secret1", 0x01000000, 0, 1) != 0) return false;
    return RTServer::IsConnected() && !server->waitFor("LOGON").empty();
  }
  void stop() {
    RTServer::CloseServer();
    server.reset();
    winsock::WSACleanup();
    g_appDataServiceRights.Reset();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
  }
  std::unique_ptr<DataServer> server;
};

}  // namespace clienttest
