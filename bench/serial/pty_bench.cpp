// The serial kind: zevmodem floods 8 MB without pacing into its pseudo-
// terminal; the line's data events take them into memory, and, in the
// same run, a raw non-blocking read loop on the same device does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench_line.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/wait.h"

namespace serialbench {

// Times how long one payload takes to reach memory through a VSerial's events and through plain
// reads, both fed by one zevmodem child. compare calls two functions that each return seconds or
// -1 and sets the line's time as the iteration's. Both pty functions open the device, start the
// clock, ask for a flood over Modem's control socket and take all of it, so that no bytes are left
// over for the other. drain runs the messages that fill a Sink, and serves the socket benchmark
// too.
bool drain(const Sink& sink, size_t n) {
  return platform::waitUntil([&] { return sink.bytes.size() >= n; }, nullptr, 60000) == platform::WaitResult::Met;
}

void compare(benchmark::State& state, const std::function<double()>& raw, const std::function<double()>& line) {
  double rawTotal = 0, lineTotal = 0;
  bool rawFirst = true;
  for (auto _ : state) {
    // In turn first, so that neither always meets a cold or a warm peer.
    double r, l;
    if (rawFirst) {
      r = raw();
      l = line();
    } else {
      l = line();
      r = raw();
    }
    rawFirst = !rawFirst;
    // One short transfer ends the whole run before any counter is set, so a -1 never enters the
    // totals.
    if (r < 0 || l < 0) {
      state.SkipWithError("not all bytes arrived");
      return;
    }
    rawTotal += r;
    lineTotal += l;
    state.SetIterationTime(l);
  }
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
  // The totals are in seconds: 0.3 s over 6 iterations gives 50 ms.
  state.counters["raw_ms"] = rawTotal * 1000 / n;
  state.counters["line_ms"] = lineTotal * 1000 / n;
  state.counters["line/raw"] = lineTotal / rawTotal;
}

namespace {

using Clock = std::chrono::steady_clock;

// zevmodem in a temporary folder, its control socket connected.
struct Modem {
  std::string folder, slave, control;
  // These defaults mean "not yet made", so the destructor can clean up after a start() that gave
  // up halfway.
  int pid = 0, ctl = -1;

  bool start() {
    char tmpl[] = "/tmp/zevbench.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    folder = tmpl;
    ::setenv("ZEV_WINDOWS_DIR", folder.c_str(), 1);
    char exe[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string bin(exe, n > 0 ? static_cast<size_t>(n) : 0);
    bin = bin.substr(0, bin.rfind('/'));
    const std::string ready = folder + "/modem.ready";
    std::string error;
    if (!platform::spawnProcess({bin + "/zevmodem", {"--ready", ready}, folder}, &error, &pid)) return false;
    // Waits at most 5000 times 2 ms, about 10 seconds, for the ready file.
    for (int i = 0; i < 5000 && ::access(ready.c_str(), R_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream f(ready);
    std::string line;
    while (std::getline(f, line)) {
      if (line.rfind("slave=", 0) == 0) slave = line.substr(6);
      if (line.rfind("control=", 0) == 0) control = line.substr(8);
    }
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // One byte less than the array, which was zeroed, so the path stays terminated.
    std::strncpy(a.sun_path, control.c_str(), sizeof a.sun_path - 1);
    ctl = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(ctl, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    std::string setting = slave + ";control=" + control;
    return WritePrivateProfileString("Ports", "COM1", setting.c_str(), "KASTELON.INI");
  }
  void flood() {
    // The command sent is "flood 8388608" and a newline.
    std::string c = "flood " + std::to_string(kPayload) + "\n";
    ::send(ctl, c.data(), c.size(), MSG_NOSIGNAL);
  }
  ~Modem() {
    if (ctl >= 0) ::close(ctl);
    // kill with pid 0 would signal this benchmark's own process group, hence the test.
    if (pid > 0) ::kill(pid, SIGKILL);
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }
};

double rawRead(Modem& m) {
  // Non-blocking, so an empty device returns at once and the loop below waits in poll instead.
  int fd = ::open(m.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  std::string bytes;
  bytes.reserve(kPayload + 65536);
  char b[16384];
  auto t0 = Clock::now();
  m.flood();
  while (bytes.size() < kPayload) {
    ssize_t n = ::read(fd, b, sizeof b);
    if (n > 0) {
      bytes.append(b, static_cast<size_t>(n));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    // Ten seconds of silence, or a poll error, ends the loop with too few bytes, which becomes -1.
    if (::poll(&p, 1, 10000) <= 0) break;
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(fd);
  return bytes.size() >= kPayload ? s : -1;
}

double lineRead(Modem& m) {
  VSerial line(VSerial::KindSerial);
  Sink sink(&line);
  // The sink is already the line's client here, and opening stays outside the timed span, as in
  // rawRead.
  if (!line.open(1) || !line.setDevice(8, 0, 'N', 115200)) return -1;
  auto t0 = Clock::now();
  m.flood();
  bool ok = drain(sink, kPayload);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return ok ? s : -1;
}

void BM_PtyLineEventsVersusRawRead(benchmark::State& state) {
  Modem m;
  if (!m.start()) {
    state.SkipWithError("zevmodem did not start");
    return;
  }
  compare(state, [&] { return rawRead(m); }, [&] { return lineRead(m); });
}
// An even count lets each way go first three times.
BENCHMARK(BM_PtyLineEventsVersusRawRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
}  // namespace serialbench

BENCHMARK_MAIN();
