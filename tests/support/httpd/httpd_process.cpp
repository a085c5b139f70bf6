/*
 * Starts a server program for a test, waits until it reports itself ready, and kills it when the
 * object goes. The program's output goes to a file in the given folder, which the constructor
 * polls for a line beginning with READY. That line is kept, and its key=value words later supply
 * facts such as the port from which Httpd builds its base address. A failed start throws nothing:
 * the reason is stored and the ready flag is not set, so look at these before asking for values.
 */
#include "support/httpd/httpd_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace zevtest {
namespace {

// readlink adds no terminating zero, so its count sets the length. A failed call gives an empty
// folder.
std::string programFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace

ServerProcess::ServerProcess(const std::string& folder, const std::string& program,
                             const std::vector<std::string>& arguments) {
  const std::string exe = programFolder() + "/" + program;
  const std::string out = folder + "/" + program + "." + std::to_string(::getpid()) + ".out";
  std::vector<std::string> args = {exe};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Errors join the same file, so they appear in the failure text below.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  int rc = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = 0;
    failure_ = "cannot start " + exe;
    return;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("READY", 0) == 0) {
        readyLine_ = line;
        ready_ = true;
        return;
      }
    int status = 0;
    // This call also reaps the child. Clearing the pid then keeps the destructor from signalling a
    // number the system may have reused.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      std::stringstream s;
      s << std::ifstream(out).rdbuf();
      failure_ = program + " ended before it was ready: " + s.str();
      pid_ = 0;
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      // The pid is kept here, so the destructor still ends the silent program.
      failure_ = program + " printed no READY line";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// With "READY port=8080", the key "port" gives "8080"; an unknown key gives an empty string.
std::string ServerProcess::value(const std::string& key) const {
  std::istringstream in(readyLine_);
  std::string word;
  while (in >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return {};
}

Httpd::Httpd(const std::string& folder, const std::string& root, bool https, const std::vector<std::string>& faults)
    : ServerProcess(folder, "zevhttpd",
                    [&] {
                      // Runs before the base class is constructed, so it uses the parameters and
                      // not the member https_.
                      std::vector<std::string> a = {"--root", root, "--ready", folder + "/zevhttpd.ready"};
                      if (https) a.push_back("--https");
                      for (auto& f : faults) {
                        a.push_back("--fault");
                        a.push_back(f);
                      }
                      return a;
                    }()),
      https_(https) {}

std::string Httpd::base() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + value("port");
}

}  // namespace zevtest
