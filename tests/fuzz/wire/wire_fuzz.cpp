// Plays a data server that sends any bytes: the client library (its
// sources built into this program) connects to the local data server's
// port, where this program listens on loopback, sends its logon and a
// request of every kind, and then receives the input as its byte stream.
// The message stream frames it, inflates compressed messages and hands
// each to the client's dispatch, whose parsers read every inbound kind.
// The run ends when the stream has closed the connection after the input
// (end of data, or a message it refused).
//
// Between inputs the client is put back as a fresh load of the library
// would be (tables, requests and their ids). The client runs with a mode
// of its own whose re-logon asks for the password: the modal responder
// cancels it, so no input makes the client connect anywhere else.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "Client/ClientAPI.h"
#include "Client/ClientCore.h"
#include "Client/Requests.h"
#include "fuzz/support/fuzz_input.h"
#include "platform/win32/message.h"
#include "platform/win32/winsock.h"

using namespace winsock;

namespace {

SOCKET listener = INVALID_SOCKET;

// Runs the thread's messages until done() or the limit.
template <class F>
bool pumpUntil(F done, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (done()) return true;
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// Reads and drops what the client sent (the socket does not block).
void drain(SOCKET s) {
  char buf[4096];
  while (recv(s, buf, sizeof buf, 0) > 0) {
  }
}

void nonBlocking(SOCKET s) {
  winsock::u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}

int fieldCallback(uint32_t, int32_t, int32_t, int32_t, void*, uintptr_t) { return 1; }
int eodCallback(uint32_t, int32_t, int32_t, void*, uintptr_t) { return 1; }
int storyCallback(uint32_t, int32_t, uint32_t, char*, uintptr_t) { return 1; }
int headlineCallback(uint32_t, int32_t, uint32_t, char*, uint8_t, char*, int32_t, int32_t, uintptr_t) { return 1; }
int sessionCallback(uint32_t, int32_t, void*, void*, uintptr_t) { return 1; }
void networkCallback(int, void*) {}

// One request of each kind; on a fresh table their ids are 1 to 8.
void request() {
  const uint8_t eod[10] = {};
  const uint8_t tick[16] = {};
  clientReqEodRecords("IBM", 1, eod, eodCallback, 0, 1, 0);
  const uint8_t sources[1] = {1};
  clientReqNewsHeadlines("IBM", 1, 0, 0, 10, sources, 1, 0, 0, headlineCallback, 0, 1, 0);
  clientReqNewsStory(7, 1, storyCallback, 0, 0);
  clientReqRankedList(1, 2, 3, fieldCallback, 0, 0);
  clientReqSecurities("IBM", 1, "1,2,3", fieldCallback, 0, 1, 1, 0);
  clientReqSecurityList("DOW", 1, "1,2", nullptr, fieldCallback, 0, 0, 0);
  clientReqSessionInfo("IBM", 1, sessionCallback, 0);
  clientReqTickBars("IBM", 1, tick, fieldCallback, 0, 0);
}

void freshClient() {
  client::ClientState& s = client::state();
  client::freeServerTables();
  client::requests().clear();
  client::requests().~RequestTable();
  new (&client::requests()) client::RequestTable;
  s.flags = 0;
  s.eodCounter = 0;
  s.redirectAddr = 0;
  s.redirected = false;
  s.mode = 1;
  s.callback = networkCallback;
  s.open = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zevfuzz::scratch();
  WSADATA wsa;
  WSAStartup(0x0101, &wsa);
  listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  int len = sizeof a;
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  nonBlocking(listener);
  // The client's settings: the local data server is here, found as 127.0.0.1.
  const std::string ini = std::string(std::getenv("ZEV_WINDOWS_DIR")) + "/ZevClient.ini";
  std::ofstream(ini) << "[ClientProperties]\nLocalPort=" << ntohs(a.sin_port) << "\nLocalAddrMethod=2\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  freshClient();
  client::ClientState& s = client::state();
  if (!client::connectToServer(nullptr, true)) std::abort();
  SOCKET peer = INVALID_SOCKET;
  pumpUntil([&] { return (peer = accept(listener, nullptr, nullptr)) != INVALID_SOCKET; }, 5000);
  zevfuzz::check(peer != INVALID_SOCKET);
  nonBlocking(peer);
  // The connection is up when the client has sent its logon.
  pumpUntil([&] { return s.conn && s.conn->connected; }, 5000);
  request();
  // The input, then the end of the stream.
  for (size_t at = 0; at < size;) {
    const int n = send(peer, reinterpret_cast<const char*>(data + at), int(size - at), 0);
    if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) break;
    if (n > 0) at += size_t(n);
    drain(peer);
    pumpUntil([] { return false; }, 0);
  }
  shutdown(peer, SD_SEND);
  const bool closed = pumpUntil([&] {
    drain(peer);
    return s.conn == nullptr;
  }, 5000);
  closesocket(peer);
  if (!closed) {
    // The stream did not see the end: a hang.
    std::abort();
  }
  return 0;
}
