#pragma once
// Starting another program: by its full path, the arguments as a list (no
// command line that a shell would split, expand or search for), in a folder
// of the caller's choice, in a session of its own, and with nothing of this
// process but /dev/null as its standard input and output: no descriptor is
// inherited. The started program runs on by itself and is reaped when it
// ends; the reaper records each end, so a caller that keeps the process id
// can ask whether the program has ended or wait for it on the loop
// (waitForProcess: the thread's messages and timers keep running).
//
// Tests install a starter that sees every start instead of a process:
// setProcessStarter returns the starter it replaces and ScopedProcessStarter
// puts that one back, the hook style of the whole suite. findProgram finds
// the desktop name of a program ("FETCHWEL.EXE") as the file that the build
// writes ("fetchwel").
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/wait.h"

// The Win32 names of waiting for a started program.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Until the started program has announced a top-level window
// (platform/win32/presence.h), at most limitMs on the installed clock
// (INFINITE: no limit): 0 once it has, WAIT_TIMEOUT at the limit,
// WAIT_FAILED (ERROR_INVALID_PARAMETER) at once for a program that has
// ended or a pid that is no process. The calling thread blocks; its
// messages wait, as a caller of a start-up wait expects.
DWORD WaitForInputIdle(int pid, DWORD limitMs);

namespace platform {

struct ProcessStart {
  std::string program;                 // an absolute path
  std::vector<std::string> arguments;  // after the program's own name
  std::string directory;               // its current directory; empty: the caller's
};

// True once the program runs; false with the reason in *error (a relative
// program path, a program that is not there or cannot be run, a missing
// folder). GetLastError then says which: ERROR_FILE_NOT_FOUND for a program
// that is not there, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND (the folder),
// ERROR_BAD_PATHNAME, ERROR_BAD_EXE_FORMAT or ERROR_GEN_FAILURE otherwise.
// *pid (when given) gets the process id, 0 when a test starter gave none.
bool startProcess(const ProcessStart& start, std::string* error = nullptr, int* pid = nullptr);

// A test starter that reports a process id (recordProcessEnd then ends it).
using ProcessStarterWithId = std::function<bool(const ProcessStart& start, std::string* error, int* pid)>;
using ProcessStarter = std::function<bool(const ProcessStart& start, std::string* error)>;
// Installs a starter (empty: the real one) and returns the one it replaces.
ProcessStarterWithId setProcessStarter(ProcessStarterWithId starter);
ProcessStarterWithId setProcessStarter(ProcessStarter starter);
// The real start, whatever starter is installed; *pid gets the process id.
bool spawnProcess(const ProcessStart& start, std::string* error, int* pid = nullptr);

// Whether the program started as pid has ended; *exitCode gets its exit
// status (128 + the signal when a signal ended it). A pid that this process
// did not start never ends.
bool processEnded(int pid, int* exitCode = nullptr);
// Waits until the program ends, the flag is set or the time (on the
// installed clock; 0xFFFFFFFF: no limit) runs out, dispatching the calling
// thread's messages meanwhile (platform/win32/wait.h). The end is forgotten
// once a wait has met it.
WaitResult waitForProcess(int pid, const bool* cancel = nullptr, uint32_t timeoutMs = 0xFFFFFFFFu);
// What the reaper does when a program ends; test starters call it for the
// ids they gave out.
void recordProcessEnd(int pid, int exitCode);

// The first of the names that exists as a file in the folder: each name as
// given (found without regard to case), then without an ".exe" ending, so
// that "FETCHWEL.EXE" finds "fetchwel". Empty when none does.
std::string findProgram(std::string_view folder, std::initializer_list<std::string_view> names);

class ScopedProcessStarter {
 public:
  explicit ScopedProcessStarter(ProcessStarter starter) : previous_(setProcessStarter(std::move(starter))) {}
  explicit ScopedProcessStarter(ProcessStarterWithId starter) : previous_(setProcessStarter(std::move(starter))) {}
  ~ScopedProcessStarter() { setProcessStarter(std::move(previous_)); }
  ScopedProcessStarter(const ScopedProcessStarter&) = delete;
  ScopedProcessStarter& operator=(const ScopedProcessStarter&) = delete;

 private:
  ProcessStarterWithId previous_;
};

}  // namespace platform
