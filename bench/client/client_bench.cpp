// Quote updates per second from the stand-in data server, through the
// client library loaded as "Client.DLL", to the request's callback.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../support/data_server.h"
#include "Client/ClientAPI.h"
#include "Client/DialogModel.h"
#include "Net/NetMessages.h"
#include "platform/base/dirs.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/winsock.h"

// Measures how fast quote updates reach a callback through the loaded client library, with a raw
// TCP transfer of similar messages as the yardstick. Each client run builds a temporary folder,
// starts a data server, logs on and requests one symbol; every pass then asks the server for a
// burst and dispatches window messages until the callback has counted it. The count is a global
// shared by callback and timing loop, so a session must be stopped before the next starts. The raw
// benchmark needs none of this setup.
uint64_t rawLoopback(const std::vector<uint8_t>& message, int count);

namespace {

constexpr int kBurst = 2000;

// Runs the loop until pred holds or a few seconds passed.
template <class F>
bool pump(F pred) {
  // The limit is 20 seconds from entry, checked only when the queue is empty, so a steady stream
  // of messages is drained without a timeout.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      continue;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// The two function pointers point into lib and are valid only while it stays loaded. Their types
// come from decltype, which doesn't evaluate its operand, so the addresses are looked up at run
// time.
struct Session {
  std::string folder;
  HMODULE lib = nullptr;
  std::unique_ptr<zevbench::DataServer> server;
  decltype(&clientReqSecurities) reqSecurities = nullptr;
  decltype(&clientCloseServer) closeServer = nullptr;
  uint16_t port = 0;
};

long long g_updates = 0;
// Only calls with field 0 count, so calls for other fields don't inflate the total that the timing
// loop waits for.
int onQuote(uint32_t, int32_t, int32_t field, int32_t, void*, uintptr_t) {
  if (field == 0) ++g_updates;
  return 1;
}
void onNetwork(int, void*) {}

// A folder of its own, the library from it, a network server, a logon.
std::unique_ptr<Session> start(bool compressed) {
  auto s = std::make_unique<Session>();
  char tmpl[] = "/tmp/zevbench.XXXXXX";
  s->folder = mkdtemp(tmpl);
  std::string bin = platform::dirs::executablePath();
  bin = bin.substr(0, bin.rfind('/'));
  std::filesystem::create_directories(s->folder + "/program");
  std::filesystem::create_directories(s->folder + "/windows");
  std::filesystem::create_symlink(bin + "/libClient.so", s->folder + "/program/libClient.so");
  std::filesystem::create_symlink(bin + "/zevdataserver", s->folder + "/program/VERUZUVERO");
  // The folders go into the environment before the profile write, the server start and the library
  // load below, so that these can see them.
  setenv("ZEV_PROGRAM_DIR", (s->folder + "/program").c_str(), 1);
  setenv("ZEV_WINDOWS_DIR", (s->folder + "/windows").c_str(), 1);
  setenv("ZEV_REGISTRY_FILE", (s->folder + "/windows/registry.ini").c_str(), 1);
  setenv("ZEV_RUNTIME_DIR", (s->folder + "/run").c_str(), 1);
  setenv("ZEV_SECRET_KEY_FILE", (s->folder + "/windows/secret.key").c_str(), 1);
  // Gives 30000 to 49999, with neighbouring ports for the two modes: process id 1234 gives 8638,
  // so 38638 plain and 38639 compressed.
  s->port = static_cast<uint16_t>(30000 + (getpid() * 7 + (compressed ? 1 : 0)) % 20000);
  WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(s->port).c_str(), "ZevClient.ini");
  // 127.0.0.2 is no local peer, so both sides compress above 100 bytes.
  std::string ini = "[Server Addresses]\r\nBench = 127.0.0.2\r\n\r\n[Login Order]\r\nBench = 0\r\n";
  FILE* f = std::fopen((s->folder + "/program/zevservers.ini").c_str(), "wb");
  std::fwrite(ini.data(), 1, ini.size(), f);
  std::fclose(f);
  s->server = std::make_unique<zevbench::DataServer>(
      platform::dirs::programDirectory() + "/VERUZUVERO",
      std::vector<std::string>{"--network", "--port", std::to_string(s->port), "--address", "127.0.0.2", "--time", "1700049600"});
  s->server->command(compressed ? "compress on 100" : "compress off");
  s->lib = LoadLibrary("Client.DLL");
  if (!s->lib) return nullptr;
  auto open = procAddress<decltype(&clientOpenServer)>(s->lib, "clientOpenServer");
  s->reqSecurities = procAddress<decltype(&clientReqSecurities)>(s->lib, "clientReqSecurities");
  s->closeServer = procAddress<decltype(&clientCloseServer)>(s->lib, "clientCloseServer");
  // Must be in place before the open call below, which runs the logon dialog that this answers.
  platform::ScopedModalResponder r([](const platform::ModalRequest& q) -> INT_PTR {
    auto* d = static_cast<DialogModel*>(q.object);
    d->type(1004, "bench");
    d->type(1005, "bench");
    d->press(1);
    d->runUntilEnded(10000);
    return d->endCode();
  });
  if (open("", "", onNetwork, 0x10000, 0, 0, 0, 1) != 1) return nullptr;
  // Reset before the request, since a previous run leaves its total here. Waiting for the first
  // update afterwards keeps logon and request out of the timed passes.
  g_updates = 0;
  // Every field of a quote row, so that a message is worth compressing.
  static const char fields[] = "\x01\x02\x03\x04\x05\x07\x08\x0a\x0b\x0d\x0e\x0f\x10\x11\x12\x1b\x1c\x1f\x20\x39\x3a\x3b";
  if (!s->reqSecurities("IBM\0", 98, fields, onQuote, 0, 1, 1, 0)) return nullptr;
  if (!pump([] { return g_updates >= 1; })) return nullptr;
  return s;
}

// The order matters: closeServer lies inside the library, so it runs before FreeLibrary, and the
// server ends before the folder it was started from is removed. A null session is ignored.
void stop(std::unique_ptr<Session>& s) {
  if (!s) return;
  s->closeServer();
  FreeLibrary(s->lib);
  s->server.reset();
  std::filesystem::remove_all(s->folder);
  s.reset();
}

void BM_QuotesThroughClient(benchmark::State& state) {
  bool compressed = state.range(0) != 0;
  winsock::WSADATA data;
  winsock::WSAStartup(0x0101, &data);
  auto s = start(compressed);
  if (!s) {
    state.SkipWithError("no session with the data server");
    winsock::WSACleanup();
    return;
  }
  for (auto _ : state) {
    // The target is relative to the running total: with 1 update counted so far, the pass ends at
    // 2001.
    long long want = g_updates + kBurst;
    s->server->command("burst IBM " + std::to_string(kBurst));
    if (!pump([&] { return g_updates >= want; })) {
      state.SkipWithError("updates stopped");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.SetLabel(compressed ? "compressed" : "plain");
  stop(s);
  winsock::WSACleanup();
}
// Wall time is used because much of the work happens in the server process and while this thread
// sleeps, which its CPU time would miss.
BENCHMARK(BM_QuotesThroughClient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes of one plain quote update of the same field list.
void BM_RawLoopbackOfTheSameBytes(benchmark::State& state) {
  std::vector<uint8_t> fields;
  netmsg::putTextField(fields, 1, "IBM");
  netmsg::putTextField(fields, 2, "IBM Corporation");
  netmsg::putIntegerField(fields, 3, 9);
  // Together with fields 1 to 3 these keys match the 22 in start's request string (0x0a is 10,
  // 0x3b is 59); change both together.
  for (uint8_t k : {4, 5, 10, 11, 13, 14, 27, 28, 31, 32}) netmsg::putDoubleField(fields, k, 123.45);
  for (uint8_t k : {7, 8, 15, 16, 17, 18, 57, 58, 59}) netmsg::putIntegerField(fields, k, 1000);
  fields.push_back(0);
  auto msg = netmsg::Writer(103).u32(1).u32(1).raw(fields.data(), fields.size()).finish();
  for (auto _ : state) {
    // Each pass opens a new connection, so its setup cost is spread over 2000 messages. A failed
    // setup returns 0 and a broken transfer a short count, and both end the run here.
    if (rawLoopback(msg, kBurst) != msg.size() * kBurst) {
      state.SkipWithError("loopback failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.SetBytesProcessed(state.iterations() * kBurst * static_cast<int64_t>(msg.size()));
  state.SetLabel(std::to_string(msg.size()) + " bytes a message");
}
BENCHMARK(BM_RawLoopbackOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
