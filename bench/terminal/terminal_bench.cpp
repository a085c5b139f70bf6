// 1. 1 MB that zevmodem floods into its pseudo-terminal, through the
//    terminal (line, NUL handling, emulator, a session callback) against a
//    raw non-blocking read loop of the same device, in the same run.
// 2. The answer search (the best of 2000 runs of each) of a wait (waitForStrings) over 724 received bytes
//    and the 18 texts of the CONNECT list against 18 plain
//    std::string_view::find calls over the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "download/services/service.h"
#include "download/terminal/terminal.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/wait.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both readers count up to this, 1,048,576 bytes, and flood() sends the same number to the modem
// as decimal text, so neither side can disagree about when a run is complete.
constexpr size_t kPayload = 1u << 20;

// Owns a scratch folder, the zevmodem process and the control socket to it. The defaults (empty,
// 0, -1) mark what start() has not reached, and the destructor tests them, so a start that failed
// halfway is still cleaned up.
struct Modem {
  std::string folder, slave, control;
  int pid = 0, ctl = -1;

  // Spawns the modem, waits for its ready file, connects to its control socket and writes the COM1
  // setting. A false return can come from any step; folder, pid and ctl are set as they are
  // obtained.
  bool start() {
    char tmpl[] = "/tmp/zevbench.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    folder = tmpl;
    ::setenv("ZEV_WINDOWS_DIR", folder.c_str(), 1);
    char exe[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    // Cutting at the last slash leaves the folder of this executable, where zevmodem has to stand
    // too.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string bin(exe, n > 0 ? static_cast<size_t>(n) : 0);
    bin = bin.substr(0, bin.rfind('/'));
    const std::string ready = folder + "/modem.ready";
    std::string error;
    if (!platform::spawnProcess({bin + "/zevmodem", {"--ready", ready}, folder}, &error, &pid)) return false;
    // At most 5000 waits of 2 ms, so about 10 seconds. When the file never turns up the loop
    // simply ends, and slave and control stay empty.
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
    // Copies at most one byte less than the field holds; with the structure zeroed above, the path
    // keeps its terminating NUL.
    std::strncpy(a.sun_path, control.c_str(), sizeof a.sun_path - 1);
    // The descriptor goes into the member before the connect, so a failed connect leaves it for
    // the destructor to close.
    ctl = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(ctl, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    std::string setting = slave + ";control=" + control;
    return WritePrivateProfileString("Ports", "COM1", setting.c_str(), "KASTELON.INI");
  }
  // Asks for the payload with the line "flood 1048576". The result of the send is not looked at: a
  // request that got lost shows up as a timeout in the reader.
  void flood() {
    std::string c = "flood " + std::to_string(kPayload) + "\n";
    ::send(ctl, c.data(), c.size(), MSG_NOSIGNAL);
  }
  ~Modem() {
    if (ctl >= 0) ::close(ctl);
    if (pid > 0) ::kill(pid, SIGKILL);
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }
};

// Seconds from the request to the last payload byte, or -1 if they did not all come. The device is
// opened before the clock starts and closed after it stops; the modem's own reaction time is
// inside, as it is in terminalRead.
double rawRead(Modem& m) {
  int fd = ::open(m.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  size_t got = 0;
  char b[16384];
  auto t0 = Clock::now();
  m.flood();
  // Reads as long as bytes are there and polls only when a read gives none. Ten seconds without
  // input, or a failing poll, ends the loop with got short of the payload.
  while (got < kPayload) {
    ssize_t n = ::read(fd, b, sizeof b);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(fd);
  return got >= kPayload ? s : -1;
}

Service lineService() {
  Service s;
  s.port = 1;
  s.connectionType = 1;
  s.baudRate = 115200;
  s.moduleFlag = 1;  // a module that takes every byte, NULs too
  return s;
}

// The terminal of a download session, made once as the session makes it.
struct SessionTerminal {
  // The terminal receives the addresses of service and parent, so both are declared before it:
  // they are built earlier and destroyed later.
  Service service = lineService();
  VView parent{VFrame::pixels(0, 0, 400, 200), nullptr};
  Terminal terminal{VFrame::pixels(0, 0, 400, 200), &parent, &service, 1};
  size_t got = 0;
  // Mode and sink are set before the line opens, so bytes are counted from the first one on. The
  // sink captures this, so the object must not be copied or moved afterwards.
  bool open() {
    terminal.hide();  // a download's terminal is not shown
    terminal.setMode(2);
    terminal.setSessionSink([this](const char*, uint32_t n) { got += n; });
    return terminal.openLine() == 1;
  }
};

// The counterpart of rawRead for an open session. The count is cleared before the flood, and the
// sink raises it while waitUntil runs; a wait that ends in any other way than Met gives -1.
double terminalRead(Modem& m, SessionTerminal& t) {
  t.got = 0;
  auto t0 = Clock::now();
  m.flood();
  const bool ok =
      platform::waitUntil([&] { return t.got >= kPayload; }, nullptr, 60000) == platform::WaitResult::Met;
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return ok ? s : -1;
}

// Holds ratios, not milliseconds, under the keys "session" and "search". An entry is written at
// the end of a benchmark that ran through, and main() judges the entries.
std::map<std::string, double> g_ms;

void BM_TerminalSessionVersusRawRead(benchmark::State& state) {
  Modem m;
  if (!m.start()) {
    state.SkipWithError("zevmodem did not start");
    return;
  }
  double rawTotal = 0, termTotal = 0;
  // The two readers swap places every iteration, so that neither profits from always running
  // second. With the 6 iterations registered below each goes first three times.
  bool rawFirst = true;
  // Opened once outside the loop, which keeps the opening out of the times. Declared after the
  // modem, it is destroyed first, while the modem still runs.
  SessionTerminal session;
  if (!session.open()) {
    state.SkipWithError("the line did not open");
    return;
  }
  for (auto _ : state) {
    double r, t;
    if (rawFirst) {
      r = rawRead(m);
      t = terminalRead(m, session);
    } else {
      t = terminalRead(m, session);
      r = rawRead(m);
    }
    rawFirst = !rawFirst;
    if (r < 0 || t < 0) {
      state.SkipWithError("not all bytes arrived");
      return;
    }
    rawTotal += r;
    termTotal += t;
    state.SetIterationTime(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = rawTotal * 1000 / n;
  state.counters["terminal_ms"] = termTotal * 1000 / n;
  // A quotient of the totals, not a mean of the quotients: a slow iteration weighs by its length.
  state.counters["terminal/raw"] = termTotal / rawTotal;
  g_ms["session"] = termTotal / rawTotal;
}
BENCHMARK(BM_TerminalSessionVersusRawRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The plain search returns the first entry that occurs, so the bare "CONNECT" must stand after the
// entries with a speed; earlier, it would match in their place. The null pointer ends the list.
const char* const kTexts[] = {"CONNECT 1200",   "CONNECT 2400",   "CONNECT 4800",  "CONNECT 9600",
                              "CONNECT 14400",  "CONNECT 19200",  "CONNECT 28800", "CONNECT 38400",
                              "CONNECT 57600",  "CONNECT 115200", "CONNECT 128000", "CONNECT 256000",
                              "CONNECT",        "BUSY\r\n",       "NO CARRIER\r\n", "NO DIALTONE\r\n",
                              "NO ANSWER\r\n",  "ERROR\r\n",      nullptr};

// 724 bytes of modem chatter that hold only the last text of the list.
std::string chatter() {
  // A filler line has 54 bytes, so the loop stops after 14 of them at 756. Cut to 717 and followed
  // by the 7 bytes of "ERROR\r\n" that makes 724. The 17 texts before it are each searched for
  // through all the bytes in vain.
  std::string s;
  while (s.size() < 724 - 7) s += "ATI3 line of modem identification text, revision 4.1\r\n";
  s.resize(724 - 7);
  return s + "ERROR\r\n";
}

void BM_WaitForStringsVersusPlainFind(benchmark::State& state) {
  Modem m;
  if (!m.start()) {
    state.SkipWithError("zevmodem did not start");
    return;
  }
  Service service = lineService();
  VView parent(VFrame::pixels(0, 0, 400, 200), nullptr);
  Terminal terminal(VFrame::pixels(0, 0, 400, 200), &parent, &service, 1);
  terminal.hide();
  if (!terminal.openLine()) {
    state.SkipWithError("the line did not open");
    return;
  }
  const std::string bytes = chatter();
  terminal.waitForStrings(kTexts, 1);  // capturing on from here
  double waitTotal = 0, plainTotal = 0, waitBest = 1e9, plainBest = 1e9;
  size_t found = 0;
  for (auto _ : state) {
    // The bytes are handed to the terminal directly, not through the modem, and before t0, so that
    // only the search is timed.
    terminal.receive(bytes.data(), static_cast<uint32_t>(bytes.size()));
    auto t0 = Clock::now();
    const int32_t r = terminal.waitForStrings(kTexts, 0);
    auto t1 = Clock::now();
    const std::string_view seen(bytes);
    int32_t plain = -1;
    for (int32_t i = 0; kTexts[i]; ++i)
      if (seen.find(kTexts[i]) != std::string_view::npos) {
        plain = i;
        break;
      }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(plain);
    // "ERROR\r\n" has index 17 in the list. Any other result means that the two searches did not
    // do the same work, and their times could not be compared.
    if (r != 17 || plain != 17) {
      state.SkipWithError("the search found another text");
      return;
    }
    found += static_cast<size_t>(r);
    const double w = std::chrono::duration<double>(t1 - t0).count(), p = std::chrono::duration<double>(t2 - t1).count();
    waitTotal += w;
    plainTotal += p;
    waitBest = std::min(waitBest, w);
    plainBest = std::min(plainBest, p);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  benchmark::DoNotOptimize(found);
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_us"] = plainTotal * 1e6 / n;
  state.counters["wait_us"] = waitTotal * 1e6 / n;
  // The best of many short runs: the machine's other load comes and goes.
  state.counters["wait/plain"] = waitBest / plainBest;
  g_ms["search"] = waitBest / plainBest;
}
BENCHMARK(BM_WaitForStringsVersusPlainFind)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

// Exits with 1 when a recorded ratio is above 2.0, so a script can use the program as a check. The
// Qt platform has to be set before QApplication is built; the 0 leaves a value from the caller's
// environment in force.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  int bad = 0;
  for (const auto& [name, ratio] : g_ms) {
    std::printf("%s ratio %.2f (limit 2.00)%s\n", name.c_str(), ratio, ratio <= 2.0 ? "" : "  TOO SLOW");
    if (ratio > 2.0) bad = 1;
  }
  return bad;
}
