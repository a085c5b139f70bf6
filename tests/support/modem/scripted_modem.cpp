// Starting zevmodem for a test and reading back what it saw.
#include "support/modem/scripted_modem.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win32/message.h"
#include "platform/win32/process.h"

namespace zevtest {
namespace {

// Runs a zevmodem process from the test program's own folder and gives the test two ways to deal
// with it: commands over a control socket, and the log file for what happened. The constructor
// works in a fixed order: write the script, start the process, wait for the ready file, read the
// device and socket names from it, connect. A step that fails leaves its reason in failure_ and
// ready_ false. Log queries read the whole file anew, so they show what the modem has written up
// to that moment.
std::string programFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// The condition is tested before the clock, so it gets at least one try even with a limit of 0.
bool waitFor(const std::function<bool()>& condition, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    platform::pumpMessages();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ScriptedModem::ScriptedModem(const std::string& folder, const std::string& script) : folder_(folder) {
  const std::string scriptPath = folder + "/modem.script";
  const std::string readyPath = folder + "/modem.ready";
  logPath_ = folder + "/modem.log";
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // process starts.
  std::ofstream(scriptPath) << script;
  std::string error;
  platform::ProcessStart start{programFolder() + "/zevmodem",
                               {"--ready", readyPath, "--log", logPath_, "--script", scriptPath},
                               folder};
  if (!platform::spawnProcess(start, &error, &pid_)) {
    failure_ = "cannot start zevmodem: " + error;
    return;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // zevmodem renames the ready file into place, so once it can be read it is complete.
  while (::access(readyPath.c_str(), R_OK) != 0) {
    if (std::chrono::steady_clock::now() > end || ::kill(pid_, 0) != 0) {
      failure_ = "zevmodem wrote no ready file";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::istringstream in(slurp(readyPath));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("slave=", 0) == 0) slave_ = line.substr(6);
    if (line.rfind("control=", 0) == 0) control_ = line.substr(8);
  }
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, control_.c_str(), sizeof a.sun_path - 1);
  ctl_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(ctl_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    failure_ = "cannot reach the modem's control socket " + control_;
    return;
  }
  ready_ = !slave_.empty();
  if (!ready_) failure_ = "the ready file names no device";
}

ScriptedModem::~ScriptedModem() {
  if (ctl_ >= 0) ::close(ctl_);
  // The check matters: kill with pid 0 would signal the caller's whole process group.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// The newline ends the command for the modem's line splitter. True means the bytes were handed to
// the socket, not that the modem has acted on them; wait for the log to show that.
bool ScriptedModem::command(const std::string& line) {
  std::string l = line + "\n";
  return ctl_ >= 0 && ::send(ctl_, l.data(), l.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(l.size());
}

std::string ScriptedModem::log() const { return slurp(logPath_); }

// For kind "dtr" the line "12 dtr 1" gives "1"; for "hangup" the line "40 hangup" gives an empty
// string, so events can still be counted.
std::vector<std::string> ScriptedModem::events(const std::string& kind) const {
  std::vector<std::string> out;
  std::istringstream in(log());
  std::string line;
  while (std::getline(in, line)) {
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string rest = line.substr(sp + 1);
    if (rest == kind) out.emplace_back();
    else if (rest.rfind(kind + " ", 0) == 0) out.push_back(rest.substr(kind.size() + 1));
  }
  return out;
}

// Joins the "rx" events and turns pairs of hex digits back into bytes: "4154" becomes "AT".
std::string ScriptedModem::received() const {
  std::string bytes;
  for (const std::string& h : events("rx"))
    for (size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace zevtest
