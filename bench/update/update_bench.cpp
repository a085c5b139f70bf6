// The update check fetching, hashing and checking a 50 MB installer from
// zevhttpd, against a plain libcurl download of the same file into a file.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/profile.h"
#include "update/check.h"
#include "update/trust.h"

// Handed to the spawned server, which thus inherits the variables that start() sets before.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kSize = 50u << 20;

// The error code keeps canonical from throwing; a failure gives an empty folder.
std::string binFolder() {
  std::error_code ec;
  return std::filesystem::canonical("/proc/self/exe", ec).parent_path().string();
}

// A local web server with its scratch folder: www is served, windows holds the profile, program
// the public key, down the downloads. The object owns the process and the folder.
struct Server {
  std::string folder;
  int pid = 0, port = 0;
  bool start() {
    char tmpl[] = "/tmp/zevbench.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    folder = tmpl;
    namespace fs = std::filesystem;
    fs::create_directories(folder + "/www/u");
    fs::create_directories(folder + "/windows");
    fs::create_directories(folder + "/program");
    fs::create_directories(folder + "/down");
    std::string body(kSize, '\0');
    // A fixed pattern, the same in every run: byte 0 is 0 and byte 1 is 187 (2654435761 >> 13 is
    // 324027, whose low 8 bits are 187).
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(folder + "/www/u/setup.bin", std::ios::binary) << body;
    update::Sha256 sum;
    sum.add(body.data(), body.size());
    std::string pub, sec;
    // A new key pair for each start. The public half goes to the program folder; the secret half
    // stays in memory and signs the list below.
    update::makeKeyPair(&pub, &sec);
    std::ofstream(folder + "/program/fetchwell.pub") << pub << "\n";
    ::setenv("ZEV_WINDOWS_DIR", (folder + "/windows").c_str(), 1);
    ::setenv("ZEV_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    const std::string exe = binFolder() + "/zevhttpd", ready = folder + "/ready";
    std::vector<std::string> args = {exe, "--root", folder + "/www", "--ready", ready};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change between here and the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    for (int i = 0; i < 5000 && ::access(ready.c_str(), R_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream f(ready);
    std::string word;
    f >> word;
    // "port=8080" gives 8080. A missing file or another word gives 0, which counts as a failed
    // start.
    port = word.rfind("port=", 0) == 0 ? std::atoi(word.c_str() + 5) : 0;
    if (port <= 0) return false;
    // Built only now because FileURL contains the port. Size and hash are taken from the body
    // written above, so the list describes the served file.
    const std::string list = "[ZEV]\nLatestUpdate=6\nEarliestUpgradable=1\nFileURL=" + base() +
                             "/u\nFileName=setup.bin\nFileSize=" + std::to_string(kSize) +
                             "\nFileSHA256=" + sum.hex() + "\n";
    // Binary mode keeps the bytes on disk equal to the string that is signed on the next line.
    std::ofstream(folder + "/www/u/updatez7.ini", std::ios::binary) << list;
    std::ofstream(folder + "/www/u/updatez7.ini.sig") << update::sign(list, sec) << "\n";
    WritePrivateProfileString("ZEV", "InetUpdateURL", (base() + "/u/updatez7.ini").c_str(), "KASTELON.INI");
    // The profile's 3 lies below the list's LatestUpdate of 6 and above its EarliestUpgradable of
    // 1.
    WritePrivateProfileString("ZEV", "LatestUpdate", "3", "KASTELON.INI");
    return true;
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  // Waits for the killed server to be gone before its folder is removed.
  ~Server() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// Stands in for the user and the system: yes to every question, 2^40 bytes free, a fixed day.
// startInstaller reports success without running anything, so the check can reach its end.
struct QuietHost : update::Host {
  void status(const std::string&) override {}
  void progress(int) override {}
  void caption(const std::string&) override {}
  bool ask(const std::string&, const std::string&, unsigned) override { return true; }
  void report(const std::string&, const std::string&, unsigned) override {}
  int64_t freeSpace(const std::string&) override { return int64_t(1) << 40; }
  update::Programs openPrograms(bool) override { return {}; }
  bool startInstaller(const std::string&, std::string*) override { return true; }
  void today(int* y, int* m, int* d) override { *y = 2026, *m = 12, *d = 17; }
};

// libcurl passes a size of 1, so the count of items returned is the count of bytes; a short write
// makes libcurl stop the transfer.
size_t toFile(char* data, size_t size, size_t n, void* f) { return std::fwrite(data, size, n, static_cast<FILE*>(f)); }

// The clock covers opening and closing the file too, so that buffered bytes are written out within
// the measured time.
double plainCurl(const Server& s) {
  const auto t0 = Clock::now();
  FILE* out = std::fopen((s.folder + "/down/plain.bin").c_str(), "wb");
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, (s.base() + "/u/setup.bin").c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  std::fclose(out);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times runCheck alone, with the arguments and the host prepared before. ok becomes true only for
// the outcome Started.
double fetchwellCheck(const Server& s, bool* ok) {
  update::Arguments args;
  args.application = "ZEV";
  args.folder = s.folder + "/down";
  args.dontAsk = true;
  update::Settings settings;
  settings.programFolder = s.folder + "/program";
  QuietHost host;
  std::atomic<bool> abort{false};
  const auto t0 = Clock::now();
  const update::CheckResult r = update::runCheck(args, settings, host, abort);
  const double t = std::chrono::duration<double>(Clock::now() - t0).count();
  *ok = r.outcome == update::Outcome::Started;
  return t;
}

// The time the library reports covers both downloads of an iteration; the counters give them
// apart.
void BM_UpdateCheck50MB(benchmark::State& state) {
  Server s;
  if (!s.start()) {
    state.SkipWithError("zevhttpd did not start");
    return;
  }
  double plain = 0, check = 0;
  for (auto _ : state) {
    plain += plainCurl(s);
    bool ok = false;
    check += fetchwellCheck(s, &ok);
    // A check that ended early would look fast, so its time must not enter the ratio.
    if (!ok) {
      state.SkipWithError("the check did not end with the installer started");
      return;
    }
  }
  state.counters["curl_ms"] = plain * 1000 / static_cast<double>(state.iterations());
  state.counters["check_ms"] = check * 1000 / static_cast<double>(state.iterations());
  state.counters["check/curl"] = check / plain;
}
BENCHMARK(BM_UpdateCheck50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
