#pragma once
// The stand-in data server as a process of the benchmark's own, talked to
// through its standard input and output: started with "--control" and its
// own clock stopped ("--tick-ms 0"), so that the benchmark steps it; READY
// awaited, commands written a line each, gone with the object (its control
// channel closed, the process waited for). By default the program is the
// one in the program directory, "VERUZUVERO".
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/dirs.h"

extern char** environ;

namespace zevbench {

struct DataServer {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string pending;
  bool ready = false;

  explicit DataServer(const std::vector<std::string>& args)
      : DataServer(platform::dirs::programDirectory() + "/VERUZUVERO", args) {}
  DataServer(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> all = {exe, "--control", "--tick-ms", "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int i[2], o[2];
    if (pipe(i) != 0 || pipe(o) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, i[0], 0);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_addclose(&fa, i[1]);
    posix_spawn_file_actions_addclose(&fa, o[0]);
    posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(i[0]);
    close(o[1]);
    in = i[1];
    out = o[0];
    ready = waitLine("READY");
  }
  ~DataServer() {
    if (in >= 0) close(in);
    if (pid > 0) waitpid(pid, nullptr, 0);
    if (out >= 0) close(out);
  }
  DataServer(const DataServer&) = delete;
  DataServer& operator=(const DataServer&) = delete;

  // Reads lines (without pumping: the server answers by itself).
  bool waitLine(const std::string& prefix) {
    char buf[4096];
    for (;;) {
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line.rfind(prefix, 0) == 0) return true;
      }
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads what the server wrote so far without waiting, so that a long run
  // of commands never fills its output.
  void drain() {
    char buf[4096];
    pollfd p{out, POLLIN, 0};
    while (out >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return;
      pending.append(buf, static_cast<size_t>(n));
      if (pending.size() > 65536) pending.erase(0, pending.rfind('\n') + 1);
    }
  }
  void command(const std::string& line) {
    std::string l = line + "\n";
    [[maybe_unused]] ssize_t n = write(in, l.data(), l.size());
  }
};

}  // namespace zevbench
