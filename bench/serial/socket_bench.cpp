// The socket kind: a loopback sender writes 8 MB on request; the line's
// data events take them into memory, and, in the same run, a raw blocking
// recv loop on a connection to the same sender does (socket_raw.cpp).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_line.h"
#include "platform/sock/zevsok32.h"
#include "platform/win32/wait.h"

namespace serialbench {
namespace {

using namespace winsock;
using Clock = std::chrono::steady_clock;

double lineRecv(uint16_t port) {
  VSerial line(VSerial::KindSocket);
  Sink sink(&line);
  if (!line.open(port)) return -1;
  int done = 0;
  CSockAddr addr(line.socket());
  addr.Addr(0x7F000001);
  if (line.connect(addr, &done) != WSAEWOULDBLOCK) return -1;
  if (platform::waitUntil([&] { return done != 0; }, nullptr, 10000) != platform::WaitResult::Met ||
      !line.isConnected())
    return -1;
  auto t0 = Clock::now();
  line.write("g", 1);
  bool ok = drain(sink, kPayload);
  double t = std::chrono::duration<double>(Clock::now() - t0).count();
  return ok ? t : -1;
}

void BM_SocketLineEventsVersusRawRecv(benchmark::State& state) {
  uint16_t port = startSender();
  if (!port) {
    state.SkipWithError("no loopback sender");
    return;
  }
  compare(state, [&] { return rawRecv(port); }, [&] { return lineRecv(port); });
}
BENCHMARK(BM_SocketLineEventsVersusRawRecv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
}  // namespace serialbench
