// 1. 1 MB of price lines that zevmodem floods into its pseudo-terminal,
//    through the terminal's line in session mode, the module's line
//    splitting and the host's onSecurityLine into "security.tmp", against a
//    raw non-blocking read of the same device copied into a file.
// 2. 100,000 onSecurityLine calls into "security.tmp" against writing the
//    same lines with CR LF through one buffered stream.
// 3. zevinet.dsm fetching 1,000 symbols from zevhttpd into "security.tmp"
//    (its worker thread, the host's ticks, onSecurityLine) against plain
//    libcurl fetching the same URLs over one connection into a file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "download/modules/internet/internet_block.h"
#include "download/services/service.h"
#include "download/session/download_dlg.h"
#include "download/terminal/terminal.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/wait.h"

// Handed to posix_spawn so that zevhttpd inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Both readers of the modem stop at this count of 1,048,576 bytes.
constexpr size_t kPayload = 1u << 20;
// The line is 61 bytes with its CR LF, so kPayload is not a whole number of lines: 17,189 lines
// leave 47 bytes over. The readers therefore count bytes, not lines.
const std::string kLine = "12,20251103,4065.0500,4120.0444,3859.0500,4120.0444,2880402\r\n";

// readlink writes no terminator, so the string is built from the returned length. On failure the
// result is empty.
std::string binFolder() {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string bin(exe, n > 0 ? static_cast<size_t>(n) : 0);
  return bin.substr(0, bin.rfind('/'));
}

// Returns an empty string on failure, which Modem::start tests for.
std::string tempFolder() {
  char tmpl[] = "/tmp/zevdlbench.XXXXXX";
  return ::mkdtemp(tmpl) ? tmpl : "";
}

// Two digits per byte, high half first: CR becomes 0d. The bytes are taken as unsigned, since a
// negative char would index before the table.
std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

struct Modem {
  std::string folder, slave, control;
  int pid = 0, ctl = -1;
  // The steps depend on each other: the ready file names the device and the control socket, and
  // only then can the socket be connected and the port setting written. After a false return the
  // destructor releases whatever was acquired.
  bool start() {
    folder = tempFolder();
    if (folder.empty()) return false;
    ::setenv("ZEV_WINDOWS_DIR", folder.c_str(), 1);
    const std::string ready = folder + "/modem.ready";
    std::string error;
    if (!platform::spawnProcess({binFolder() + "/zevmodem", {"--ready", ready}, folder}, &error, &pid)) return false;
    // Up to 5000 waits of 2 ms, so about 10 seconds at least before giving up.
    for (int i = 0; i < 5000 && ::access(ready.c_str(), R_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream f(ready);
    for (std::string line; std::getline(f, line);) {
      if (line.rfind("slave=", 0) == 0) slave = line.substr(6);
      if (line.rfind("control=", 0) == 0) control = line.substr(8);
    }
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The structure was zeroed and one byte is left out of the copy, so the path stays terminated
    // even when cut.
    std::strncpy(a.sun_path, control.c_str(), sizeof a.sun_path - 1);
    ctl = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(ctl, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    // A newline ends a control command, so the text with its own CR LF has to travel as hex
    // digits.
    command("floodtext " + hex(kLine));
    const std::string setting = slave + ";control=" + control;
    // The setting has to be written before a LineSession opens its line, which is why the
    // benchmark starts the modem first.
    return WritePrivateProfileString("Ports", "COM1", setting.c_str(), "KASTELON.INI");
  }
  // Adds the newline that ends a command. If the other end has closed, the send fails without
  // raising SIGPIPE.
  void command(const std::string& line) {
    const std::string c = line + "\n";
    ::send(ctl, c.data(), c.size(), MSG_NOSIGNAL);
  }
  void flood() { command("flood " + std::to_string(kPayload)); }
  // The initial -1 and 0 mark what was never acquired. The test on pid matters because kill with 0
  // would signal this whole process group.
  ~Modem() {
    if (ctl >= 0) ::close(ctl);
    if (pid > 0) ::kill(pid, SIGKILL);
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// Returns seconds, or -1 when fewer than kPayload bytes arrived. The clock starts before the flood
// command, as in sessionCopy, so both times include the modem's sending.
double rawCopy(Modem& m, const std::string& file) {
  // O_NOCTTY keeps the device from becoming this process's controlling terminal.
  int fd = ::open(m.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  FILE* out = std::fopen(file.c_str(), "wb");
  size_t got = 0;
  char b[16384];
  auto t0 = Clock::now();
  m.flood();
  while (got < kPayload) {
    ssize_t n = ::read(fd, b, sizeof b);
    if (n > 0) {
      std::fwrite(b, 1, static_cast<size_t>(n), out);
      got += static_cast<size_t>(n);
      continue;
    }
    // Reached only when a read brought nothing. Ten seconds without input end the copy, and the
    // short count then gives -1.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
  }
  // Closing comes before the clock is read, so writing out the stream's buffer is part of the
  // time.
  std::fclose(out);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(fd);
  return got >= kPayload ? s : -1;
}

// The terminal of a line session and the module's part: complete lines of
// the received bytes go to the host's onSecurityLine.
struct LineSession {
  // The terminal is given pointers to service and parent. Being declared after them, it is
  // destroyed before them.
  Service service;
  VView parent{VFrame::pixels(0, 0, 400, 200), nullptr};
  std::unique_ptr<Terminal> terminal;
  // Holds the bytes after the last newline until a later chunk completes the line.
  std::string pending;
  // Counts raw bytes, line ends included, to be comparable with kPayload.
  size_t got = 0;
  DsmOnLine onLine = session::hostCallbacks().onSecurityLine;
  bool open() {
    service.port = 1;
    service.connectionType = 1;
    service.baudRate = 115200;
    service.moduleFlag = 1;
    terminal = std::make_unique<Terminal>(VFrame::pixels(0, 0, 400, 200), &parent, &service, 1);
    terminal->hide();
    terminal->setMode(2);
    // The sink is in place before openLine, so the first bytes already find it. It captures this,
    // so the session must stay where it is while the terminal lives.
    terminal->setSessionSink([this](const char* data, uint32_t n) {
      got += n;
      pending.append(data, n);
      size_t at = 0, end;
      while ((end = pending.find('\n', at)) != std::string::npos) {
        // Drops a CR before the newline: for "ab" CR LF, end is 3 and stop is 2. The test end > at
        // keeps an empty line from looking at a byte before its own start.
        const size_t stop = end > at && pending[end - 1] == '\r' ? end - 1 : end;
        // Ending the line in place saves a copy per line. The pointer given to onLine points into
        // pending, whose contents move at the erase below.
        pending[stop] = 0;
        onLine(pending.data() + at);
        at = end + 1;
      }
      // One erase after the loop removes all finished lines together, so the remainder is moved
      // once per chunk and not once per line.
      pending.erase(0, at);
    });
    return terminal->openLine() == 1;
  }
};

// Opens the record files before the clock starts, but closes them before it is read, so writing
// out the lines counts as it does in rawCopy. Returns -1 if the wait ends without all bytes.
double sessionCopy(Modem& m, LineSession& s, const std::string& folder) {
  session::openRecordFiles(folder);
  s.got = 0;
  // The last flood may have ended inside a line, and its remainder would be joined to the first
  // line of this one.
  s.pending.clear();
  auto t0 = Clock::now();
  m.flood();
  const bool ok = platform::waitUntil([&] { return s.got >= kPayload; }, nullptr, 60000) == platform::WaitResult::Met;
  session::closeRecordFiles();
  const double t = std::chrono::duration<double>(Clock::now() - t0).count();
  return ok ? t : -1;
}

// Each benchmark that runs to its end adds its ratio, and main prints them in name order. A
// skipped benchmark leaves no entry.
std::map<std::string, double> g_ratio;

void BM_LineSessionVersusRawCopy(benchmark::State& state) {
  Modem m;
  if (!m.start()) {
    state.SkipWithError("zevmodem did not start");
    return;
  }
  // Declared after the modem, so the terminal is destroyed before the modem process is killed.
  LineSession s;
  if (!s.open()) {
    state.SkipWithError("the line did not open");
    return;
  }
  double raw = 0, ses = 0;
  // The order alternates, so over six iterations each side goes first three times.
  bool rawFirst = true;
  for (auto _ : state) {
    double r, t;
    if (rawFirst) {
      r = rawCopy(m, m.folder + "/raw.bin");
      t = sessionCopy(m, s, m.folder);
    } else {
      t = sessionCopy(m, s, m.folder);
      r = rawCopy(m, m.folder + "/raw.bin");
    }
    rawFirst = !rawFirst;
    // Stops before a -1 can enter the sums.
    if (r < 0 || t < 0) {
      state.SkipWithError("not all bytes arrived");
      return;
    }
    raw += r;
    ses += t;
    // Only the session's time is reported as the benchmark's own; the raw copy appears in the
    // counters.
    state.SetIterationTime(t);
  }
  state.counters["raw_ms"] = raw * 1000 / static_cast<double>(state.iterations());
  state.counters["session_ms"] = ses * 1000 / static_cast<double>(state.iterations());
  state.counters["session/raw"] = ses / raw;
  g_ratio["line session / raw copy"] = ses / raw;
}
BENCHMARK(BM_LineSessionVersusRawCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_SecurityLinesVersusBufferedStream(benchmark::State& state) {
  const std::string folder = tempFolder();
  // Without CR LF, because onSecurityLine takes a bare line, as LineSession also passes it.
  const std::string text = kLine.substr(0, kLine.size() - 2);
  const DsmOnLine onLine = session::hostCallbacks().onSecurityLine;
  constexpr int kCalls = 100000;
  double host = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Opening and closing are timed here because the stream's constructor and destructor are timed
    // on the other side.
    session::openRecordFiles(folder);
    for (int i = 0; i < kCalls; ++i) onLine(text.c_str());
    session::closeRecordFiles();
    auto t1 = Clock::now();
    {
      // The enclosing block destroys the stream before t2 is read, so its last flush is counted.
      std::ofstream out(folder + "/plain.txt", std::ios::binary);
      for (int i = 0; i < kCalls; ++i) out << text << "\r\n";
    }
    auto t2 = Clock::now();
    host += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  std::filesystem::remove_all(folder);
  state.counters["host_ms"] = host * 1000 / static_cast<double>(state.iterations());
  state.counters["stream_ms"] = plain * 1000 / static_cast<double>(state.iterations());
  state.counters["host/stream"] = host / plain;
  g_ratio["onSecurityLine / buffered stream"] = host / plain;
}
BENCHMARK(BM_SecurityLinesVersusBufferedStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// zevhttpd over a folder of 1,000 symbols' answers.
struct Httpd {
  std::string folder;
  int pid = 0, port = 0;
  bool start(int symbols) {
    folder = tempFolder();
    std::filesystem::create_directories(folder + "/www/eod");
    for (int i = 0; i < symbols; ++i) {
      std::ofstream f(folder + "/www/eod/S" + std::to_string(i));
      // Five lines per symbol, dated 20251103 to 20251107. At 58 bytes each, an answer is 290
      // bytes long.
      for (int d = 0; d < 5; ++d) f << "2025110" << d + 3 << ",4065.0500,4120.0444,3859.0500,4120.0444,2880402\r\n";
    }
    const std::string exe = binFolder() + "/zevhttpd", ready = folder + "/ready";
    std::vector<std::string> args = {exe, "--root", folder + "/www", "--ready", ready};
    // These pointers refer to the strings in args, which must stay unchanged until the spawn. The
    // null pointer marks the end of the arguments.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    for (int i = 0; i < 5000 && ::access(ready.c_str(), R_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream f(ready);
    std::string word;
    f >> word;
    // "port=8080" gives 8080. An unreadable ready file or another word gives 0, and start returns
    // false.
    port = word.rfind("port=", 0) == 0 ? std::atoi(word.c_str() + 5) : 0;
    return port > 0;
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Waits for the killed server to end before removing the folder it serves.
  ~Httpd() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// libcurl compares the result with the bytes it passed and breaks off the transfer if they differ.
// It passes size as 1, so fwrite's item count is the byte count.
size_t toFile(char* data, size_t size, size_t n, void* f) { return std::fwrite(data, size, n, static_cast<FILE*>(f)); }

double plainCurl(const Httpd& h, int symbols) {
  auto t0 = Clock::now();
  FILE* out = std::fopen((h.folder + "/plain.txt").c_str(), "wb");
  // One handle serves all requests, so libcurl can keep the connection open between them.
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
  for (int i = 0; i < symbols; ++i) {
    // The days and the period must match the requests filled in BM_InternetModuleVersusPlainCurl,
    // or the two sides would ask for different things.
    const std::string url = h.base() + "/eod/S" + std::to_string(i) + "?from=2460981&to=2460985&period=D";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_perform(c);
  }
  curl_easy_cleanup(c);
  std::fclose(out);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Set by the finished callback and polled in moduleFetch. It is a plain bool, which relies on the
// callback running on the thread that ticks.
bool g_finished = false;
int16_t noStatus(const char*, int16_t) { return 1; }
int16_t finished() {
  g_finished = true;
  return 1;
}
int16_t connected(int32_t, int16_t, int32_t) { return 1; }
int16_t listAsked() { return 1; }

// Times a whole module session: entry, begin, logon, request list, ticks until onFinished, end and
// exit. Looking up the functions and filling the blocks stay outside the clock.
double moduleFetch(void* lib, const Httpd& h, std::vector<DownloadRequest>& requests) {
  auto entry = reinterpret_cast<DsmServiceEntry>(dlsym(lib, "ServiceEntry"));
  auto exitModule = reinterpret_cast<DsmServiceExit>(dlsym(lib, "ServiceExit"));
  auto begin = reinterpret_cast<DsmBeginDownload>(dlsym(lib, "BeginDownload"));
  auto end = reinterpret_cast<DsmEndDownload>(dlsym(lib, "EndDownload"));
  auto receive = reinterpret_cast<DsmServiceReceive>(dlsym(lib, "ServiceReceive"));
  InternetBlock block{};
  std::memcpy(block.magic, kInternetBlockMagic, sizeof block.magic);
  std::strncpy(block.baseUrl, h.base().c_str(), sizeof block.baseUrl - 1);
  std::strncpy(block.newsFolder, h.folder.c_str(), sizeof block.newsFolder - 1);
  const session::HostCallbacks host = session::hostCallbacks();
  DownloadParameters p{};
  p.onConnect = connected;
  p.onStatus = noStatus;
  p.onFinished = finished;
  p.onRequestList = listAsked;
  p.onSecurityLine = host.onSecurityLine;
  p.onFundamentalLine = host.onFundamentalLine;
  // The module gets a pointer to this local block, which lives until after the exit call.
  p.runtimeBlock = &block;
  p.runtimeSize = sizeof block;
  // The module takes an array of pointers, so the requests vector must not grow while a fetch
  // runs.
  std::vector<DownloadRequest*> list;
  for (auto& r : requests) list.push_back(&r);
  auto t0 = Clock::now();
  int32_t major, minor;
  entry(4, 0, &major, &minor);
  session::openRecordFiles(h.folder);
  // Still true from the previous iteration, which would end the tick loop before its first tick.
  g_finished = false;
  begin(&p);
  char logon[100] = {};
  receive(1, logon, 0, 0, 2);
  receive(1, list.data(), static_cast<int32_t>(list.size()), 0, 3);
  // The host's tick, as often as the module has something.
  while (!g_finished) {
    receive(1, nullptr, 0, 0, 4);
    // The pause keeps the loop from spinning and is skipped once the module has finished, so it
    // adds no delay at the end.
    if (!g_finished) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  end(1);
  exitModule();
  // Closed after the module has exited, so lines delivered during its shutdown still find the
  // files open.
  session::closeRecordFiles();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_InternetModuleVersusPlainCurl(benchmark::State& state) {
  constexpr int kSymbols = 1000;
  Httpd h;
  if (!h.start(kSymbols)) {
    state.SkipWithError("zevhttpd did not start");
    return;
  }
  // Loaded once for all iterations, so loading is not timed, while the module's entry and exit
  // calls are.
  void* lib = dlopen((binFolder() + "/zevinet.dsm").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    state.SkipWithError("zevinet.dsm did not load");
    return;
  }
  std::vector<DownloadRequest> requests(kSymbols);
  for (int i = 0; i < kSymbols; ++i) {
    // Request i asks for symbol S followed by i, the name under which Httpd::start stored its
    // answer.
    DownloadRequest& r = requests[static_cast<size_t>(i)];
    r = DownloadRequest{};
    r.index = static_cast<int16_t>(i);
    session::copyText(r.symbol, sizeof r.symbol, "S" + std::to_string(i));
    r.firstDay = 2460981;
    r.lastDay = 2460985;
    r.period = 'D';
    r.collectFlags = 0x01;
  }
  double mod = 0, plain = 0;
  bool plainFirst = true;
  for (auto _ : state) {
    double a, b;
    if (plainFirst) {
      b = plainCurl(h, kSymbols);
      a = moduleFetch(lib, h, requests);
    } else {
      a = moduleFetch(lib, h, requests);
      b = plainCurl(h, kSymbols);
    }
    plainFirst = !plainFirst;
    mod += a;
    plain += b;
    state.SetIterationTime(a);
  }
  dlclose(lib);
  state.counters["module_ms"] = mod * 1000 / static_cast<double>(state.iterations());
  state.counters["curl_ms"] = plain * 1000 / static_cast<double>(state.iterations());
  state.counters["module/curl"] = mod / plain;
  g_ratio["zevinet.dsm / plain libcurl"] = mod / plain;
}
BENCHMARK(BM_InternetModuleVersusPlainCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // Called before any benchmark runs, so libcurl's global setup is done before the module can
  // start threads.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& [name, ratio] : g_ratio) std::printf("%s: %.2f (limit 1.5)\n", name.c_str(), ratio);
  curl_global_cleanup();
  return 0;
}
