/*
 * Starts a data server for a test, points the client library at it through environment variables
 * and ini files, and logs on before the test body runs. SetUp goes from a fresh program directory
 * to the cache, the server, the library and the logon, while TearDown closes the library's
 * connection before the server goes. A derived fixture sets cacheOn and extraServerArgs before it
 * calls this SetUp, because both are read there.
 */
#pragma once
// A real stand-in data server on loopback, logged on to through the real
// client library, for the quote pages' and time-and-sales documents' tests.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Client/client_harness.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"

namespace livetest {

constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC

class LiveServerTest : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    const std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_symlink(clienttest::DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    RTServer::InitCache(cacheOn, tmp.file("cache").c_str(), 5, 0);
    app::BuildSymbolColumnDefaults(app::columnLists().custom);
    app::BuildRankColumnDefaults(app::columnLists().ranking);
    g_appDataServiceRights.Reset();

    // The same port goes to the client's ini file and to the server's command line, as does the
    // address; if either pair differed, the logon would not reach this server.
    const uint16_t port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    std::vector<std::string> args{"--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time",
                                  std::to_string(kServerTime)};
    args.insert(args.end(), extraServerArgs.begin(), extraServerArgs.end());
    server = std::make_unique<clienttest::DataServer>(args);
    ASSERT_NE(server->waitFor("READY"), "");
    ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
    // The responder stays installed until TearDown, so a logon dialog that a later connect brings
    // up is answered too. Modals of other kinds get IDOK.
    logon = std::make_unique<platform::ScopedModalResponder>([](const platform::ModalRequest& q) -> INT_PTR {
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
    RTServer::CloseServer();
    // InitCache is a static call that the fixture's end does not undo, so a test that switched the
    // cache on switches it off here.
    if (cacheOn) RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
    logon.reset();
    server.reset();
    winsock::WSACleanup();
    g_appDataServiceRights.Reset();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }

  // The security cache, which tick requests go through (off: quotes only).
  bool cacheOn = false;
  std::vector<std::string> extraServerArgs;
  std::unique_ptr<clienttest::DataServer> server;
  std::unique_ptr<platform::ScopedModalResponder> logon;
};

}  // namespace livetest
