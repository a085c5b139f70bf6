// ZevRT binds "Client.DLL" (the real client library), logs on to a stand-in
// network server, and a real-time security receives streaming quotes and
// end-of-day records.
#include <cstring>

#include "Client/client_harness.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "rt/rtsecurity.h"

namespace {

using clienttest::DataServer;

// Counts what the run time delivers, so that the test can wait on plain numbers. Values for the
// security are noted and then passed on to RTSecurity, while end-of-day records stop here. The
// fixture below prepares a private program folder, and the test then starts the server, loads the
// library, logs on, requests data and disconnects, in that order.
class Quotes : public RTSecurity {
 public:
  int changes = 0;
  int eodCalls = 0;
  int records = 0;
  int done = 0;
  std::string lastSymbol;
  void OnSecChanged() override { ++changes; }
  int ReqSecCallback(uint32_t id, int32_t status, int32_t field, int32_t type, void* value) override {
    // Field 1 carries the symbol as text; the null check matters because a callback may come
    // without a value.
    if (field == 1 && value) lastSymbol = static_cast<char*>(value);
    return RTSecurity::ReqSecCallback(id, status, field, type, value);
  }
  // One request may be answered in several calls, so positive counts are added up and done keeps
  // the flag of the latest call.
  bool ReqEODCallback(uint32_t, int32_t count, int32_t isDone, RTPRICEREC*) override {
    ++eodCalls;
    if (count > 0) records += count;
    done = isDone;
    return true;
  }
};

class ZevRTEndToEnd : public zevtest::IsolatedTest {
 protected:
  // The base class goes first because it provides tmp. The folders must be in the environment
  // before the test loads the library.
  void SetUp() override {
    IsolatedTest::SetUp();
    std::string program = tmp.file("program");
    std::filesystem::create_directories(program);
    // A link makes the built library appear in the private program folder without copying it.
    std::filesystem::create_symlink(DataServer::binDir() + "/libClient.so", program + "/libClient.so");
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    // Without the security cache: what is tested here is the road from the
    // server through the client library into the run time's callbacks.
    RTServer::InitCache(false, tmp.file("cache").c_str(), 5, 0);
  }
  // Undoes SetUp in reverse: the server connection is closed while sockets still work, and the
  // base class goes last.
  void TearDown() override {
    RTServer::CloseServer();
    winsock::WSACleanup();
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_RUNTIME_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    IsolatedTest::TearDown();
  }
};

TEST_F(ZevRTEndToEnd, ARealTimeSecurityGetsQuotesAndEndOfDayRecords) {
  uint16_t port = nettest::serverPort();
  WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
  // The address must match the one the server is started with below, just as both sides must use
  // the same port.
  tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
  DataServer server({"--network", "--port", std::to_string(port), "--address", "127.0.0.2", "--time", "1700049600"});
  // Waits until the server reports that it is ready, or the logon could come too early.
  ASSERT_NE(server.waitFor("READY"), "");

  ASSERT_TRUE(LoadRTServer(1, 0)) << platform::win32::lastLoadError();
  ASSERT_TRUE(RTServer::IsLoaded());
  // Fills in and confirms the logon dialog in place of a user. It has to exist before Connect is
  // called, and it answers other kinds of modal request with IDOK.
  platform::ScopedModalResponder r([](const platform::ModalRequest& q) -> INT_PTR {
    if (q.kind != platform::ModalKind::Dialog) return IDOK;
    auto* d = static_cast<DialogModel*>(q.object);
    d->type(1004, "alice");
    d->type(1005, "secret1");
    d->press(1);
    d->runUntilEnded(5000);
    return d->endCode();
  });
  EXPECT_EQ(RTServer::Connect("alice", "secret1", 0x01000000, 0, 1), 0);
  ASSERT_TRUE(RTServer::IsConnected());
  EXPECT_NE(server.waitFor("LOGON"), "");

  Quotes ibm;
  ASSERT_EQ(ibm.ReqSecurity("IBM", nullptr, static_cast<RTSecurityType>(98), RTSecurity::kSymbolAsGiven | 1,  // bit 0: keep streaming
                            static_cast<ServiceLimit>(0)),
            1);
  EXPECT_EQ(ibm.GetLastError(), 0);
  ASSERT_TRUE(nettest::pumpUntil([&] { return ibm.changes >= 1; }));
  EXPECT_EQ(ibm.lastSymbol, "IBM");
  ASSERT_TRUE(server.command("tick 3"));
  // One change from the first answer plus three ticks makes 4; more are allowed.
  ASSERT_TRUE(nettest::pumpUntil([&] { return ibm.changes >= 4; }));

  EODDATA eod{};
  std::memset(&eod, 0, sizeof eod);
  // Month, day, then the year with its low byte first: 0x07E7 is 2023.
  uint8_t from[10] = {11, 1, 0xE7, 0x07, 0, 0, 0, 0, 0, 0};  // 2023-11-01
  std::memcpy(&eod, from, sizeof from);
  ASSERT_TRUE(ibm.RequestEOD(&eod, 0, static_cast<ServiceLimit>(0)));
  EXPECT_NE(server.waitFor("REQUEST type=312"), "");
  ASSERT_TRUE(nettest::pumpUntil([&] { return ibm.done != 0; })) << ibm.eodCalls;
  // The server's clock stands at November 15, which gives 3 + 5 + 3 = 11 weekdays; asking for 10
  // leaves room for one less.
  EXPECT_GE(ibm.records, 10);  // the trading days of November 1 to 15
  ibm.CloseSecurity();
  RTServer::Disconnect();
  EXPECT_FALSE(RTServer::IsConnected());
  EXPECT_NE(server.waitFor("LOGOFF"), "");
}

}  // namespace
