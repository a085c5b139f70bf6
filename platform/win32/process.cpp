/*
 * Starts programs with posix_spawn and lets threads learn when one ends or shows a window.
 * startProcess hands a request to the installed starter or, without one, to spawnProcess, which
 * checks the paths, spawns and leaves a detached thread waiting for the child. That thread reports
 * to recordProcessEnd, which files the exit code by pid and wakes the registered waiters;
 * processEnded and waitForProcess read the same table. One mutex guards the starter and another
 * the table, and neither is held while a starter runs or a thread waits. WaitForInputIdle blocks
 * on a folder watch instead, in short time slices.
 */
#include "platform/win32/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/path.h"
#include "platform/win32/errors.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/presence.h"
#include "platform/win32/presence_impl.h"

extern char** environ;

namespace platform {

namespace {

std::mutex& starterMutex() {
  static std::mutex m;
  return m;
}

ProcessStarterWithId& installedStarter() {
  static ProcessStarterWithId s;
  return s;
}

// The ends the reaper saw, and the threads waiting for one (each is woken
// by a posted null message when a program ends).
struct Ends {
  // Guards both containers, so a waiter that registers and then looks cannot miss an end: either
  // it finds the code or the reaper finds the waiter.
  std::mutex m;
  std::map<int, int> codes;
  // A multiset, since a message dispatched during a wait can start another wait on the same
  // thread; each wait adds and removes one entry.
  std::multiset<DWORD> waiters;
};

Ends& ends() {
  static Ends* e = new Ends;  // never destroyed: reapers may outlive statics
  return *e;
}

// GetLastError tells the reasons apart: ERROR_FILE_NOT_FOUND only when the
// program is not there, as a caller that reports "not installed" needs.
bool fail(std::string* error, std::string text, DWORD code) {
  if (error) *error = std::move(text);
  SetLastError(code);
  return false;
}

// Spawn attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

ProcessStarterWithId setProcessStarter(ProcessStarterWithId starter) {
  std::lock_guard<std::mutex> lock(starterMutex());
  ProcessStarterWithId old = std::move(installedStarter());
  installedStarter() = std::move(starter);
  return old;
}

ProcessStarterWithId setProcessStarter(ProcessStarter starter) {
  // An empty starter has to stay empty: wrapped in the lambda below it would count as installed,
  // and calling it would throw.
  if (!starter) return setProcessStarter(ProcessStarterWithId());
  return setProcessStarter(ProcessStarterWithId(
      [s = std::move(starter)](const ProcessStart& start, std::string* error, int*) { return s(start, error); }));
}

bool startProcess(const ProcessStart& start, std::string* error, int* pid) {
  ProcessStarterWithId starter;
  {
    std::lock_guard<std::mutex> lock(starterMutex());
    // Copied under the lock but called after it, because the mutex is not recursive and a starter
    // may itself call setProcessStarter.
    starter = installedStarter();
  }
  // Cleared first, so that a starter of the kind without a pid leaves 0 here.
  if (pid) *pid = 0;
  if (starter) return starter(start, error, pid);
  return spawnProcess(start, error, pid);
}

void recordProcessEnd(int pid, int exitCode) {
  std::vector<DWORD> wake;
  {
    std::lock_guard<std::mutex> lock(ends().m);
    ends().codes[pid] = exitCode;
    // Waiters are not filed by pid, so all of them are woken and each tests its own program again.
    // The messages are posted from this copy once the lock is free.
    wake.assign(ends().waiters.begin(), ends().waiters.end());
  }
  for (DWORD thread : wake) PostThreadMessage(thread, WM_NULL, 0, 0);
}

bool processEnded(int pid, int* exitCode) {
  std::lock_guard<std::mutex> lock(ends().m);
  auto it = ends().codes.find(pid);
  if (it == ends().codes.end()) return false;
  if (exitCode) *exitCode = it->second;
  return true;
}

WaitResult waitForProcess(int pid, const bool* cancel, uint32_t timeoutMs) {
  const DWORD me = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(ends().m);
    ends().waiters.insert(me);
  }
  const WaitResult r = waitUntil([pid] { return processEnded(pid); }, cancel, timeoutMs);
  std::lock_guard<std::mutex> lock(ends().m);
  // Erasing by iterator drops a single entry; erasing by value would also unregister an outer wait
  // of this thread.
  ends().waiters.erase(ends().waiters.find(me));
  if (r == WaitResult::Met) ends().codes.erase(pid);
  return r;
}

bool spawnProcess(const ProcessStart& start, std::string* error, int* pidOut) {
  if (start.program.empty() || start.program.front() != '/')
    return fail(error, "not a full path: \"" + start.program + "\"", ERROR_BAD_PATHNAME);
  struct stat st{};
  // Tested before access, which fails for a missing file too and would turn "not there" into
  // ERROR_ACCESS_DENIED. A directory also counts as no program.
  if (::stat(start.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail(error, "no such program: " + start.program, ERROR_FILE_NOT_FOUND);
  if (::access(start.program.c_str(), X_OK) != 0) return fail(error, "not a program that can be run: " + start.program, ERROR_ACCESS_DENIED);
  const std::string directory = start.directory.empty() ? std::string() : platform::path::resolve(start.directory);
  if (!directory.empty() && !platform::path::isDirectory(directory))
    return fail(error, "no such folder: " + start.directory, ERROR_PATH_NOT_FOUND);

  SpawnSetup s;
  // Standard input and output go nowhere: a pipe of ours kept open by a
  // program that runs on would keep our reader waiting.
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  // The actions run in the order added: 1 must be open before it is copied to 2, and closing from
  // 3 upwards leaves these three alone.
  posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&s.actions, directory.c_str());
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // A child inherits the calling thread's blocked signals, and ignored ones stay ignored across
  // exec, so both are reset.
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  // The array borrows the strings of start, which outlive the call, and must end in a null
  // pointer.
  argv.push_back(const_cast<char*>(start.program.c_str()));
  for (const std::string& a : start.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, start.program.c_str(), &s.actions, &s.attr, argv.data(), environ);
  // posix_spawn returns the error number and need not set errno, hence strerror(rc).
  if (rc != 0) return fail(error, "cannot start " + start.program + ": " + std::strerror(rc), rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : ERROR_GEN_FAILURE);
  if (pidOut) *pidOut = pid;
  // The program runs on by itself; its exit status is collected and kept.
  std::thread([pid] {
    // The pid is captured by value because this detached thread outlives the call that started it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: exit(3) is recorded as 3, an end by signal 9 as 137.
    recordProcessEnd(pid, WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }).detach();
  return true;
}

std::string findProgram(std::string_view folder, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::string candidates[2] = {std::string(name), {}};
    // The length test keeps a bare ".exe" from yielding an empty name. Both forms of one name are
    // tried before the next name.
    if (name.size() > 4 && platform::path::equalNoCase(name.substr(name.size() - 4), ".exe"))
      candidates[1] = std::string(name.substr(0, name.size() - 4));
    for (const std::string& c : candidates) {
      if (c.empty()) continue;
      const std::string p = platform::path::resolve(platform::path::join(folder, c));
      struct stat st{};
      if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
    }
  }
  return {};
}

}  // namespace platform

DWORD WaitForInputIdle(int pid, DWORD limitMs) {
  // kill with signal 0 only tests for existence. It still succeeds for a zombie, so the state in
  // /proc is read as well.
  auto gone = [pid] {
    if (platform::processEnded(pid)) return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    // An ended child that is not reaped yet.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The program name stands in parentheses and may contain some itself, so the last one counts:
    // in "42 (a) b) Z 1" the state is Z.
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && (close[1] == ' ') && (close[2] == 'Z' || close[2] == 'X');
  };
  // kill takes 0 and negative numbers as process groups, so they must not reach gone().
  if (pid <= 0 || pid == ::getpid()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const uint32_t id = static_cast<uint32_t>(pid);
  // Listings are files replaced whole in one folder: its changes wake us.
  const std::string folder = platform::presence::detail::windowsFolder();
  // Non-blocking, as the drain loop below reads until nothing is left. The watch is set before the
  // first look, so a listing that arrives in between still wakes poll.
  int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch >= 0 && (folder.empty() || ::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE) < 0)) {
    ::close(watch);
    watch = -1;
  }
  platform::Clock& clock = platform::currentClock();
  const uint64_t start = clock.nowMs();
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (platform::presence::listsWindows(id)) {
      result = 0;
      break;
    }
    if (gone()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      result = WAIT_FAILED;
      break;
    }
    const uint64_t passed = clock.nowMs() - start;
    // Tested after the first look, so a limit of 0 still reports a window that is already there.
    if (limitMs != INFINITE && passed >= limitMs) break;
    // Looked at again at least this often: the program may end without a
    // change in the folder, and a test's clock may be moved meanwhile.
    uint64_t slice = 50;
    // With a limit of 120 and 100 passed, the slice is 20. The test above keeps the subtraction
    // from wrapping.
    if (limitMs != INFINITE) slice = std::min<uint64_t>(slice, limitMs - passed);
    pollfd p{watch, POLLIN, 0};
    // Without a watch, poll gets no descriptors and merely sleeps for the slice.
    if (::poll(&p, watch >= 0 ? 1 : 0, static_cast<int>(slice)) > 0) {
      char buf[4096];
      // Only the wake-up matters, not the events; left unread, they would make the next poll
      // return at once.
      while (::read(watch, buf, sizeof buf) > 0) {
      }
    }
  }
  if (watch >= 0) ::close(watch);
  return result;
}
