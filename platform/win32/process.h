#pragma once
// Starting another program: by its full path, the arguments as a list (no
// command line that a shell would split, expand or search for), in a folder
// of the caller's choice, in a session of its own, and with nothing of this
// process but /dev/null as its standard input and output: no descriptor is
// inherited. The started program runs on by itself and is reaped when it
// ends.
//
// Tests install a starter that sees every start instead of a process:
// setProcessStarter returns the starter it replaces and ScopedProcessStarter
// puts that one back, the hook style of the whole suite. findProgram finds
// the desktop name of a program ("FETCHWEL.EXE") as the file that the build
// writes ("fetchwel").
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
bool startProcess(const ProcessStart& start, std::string* error = nullptr);

using ProcessStarter = std::function<bool(const ProcessStart& start, std::string* error)>;
// Installs a starter (empty: the real one) and returns the one it replaces.
ProcessStarter setProcessStarter(ProcessStarter starter);
// The real start, whatever starter is installed; *pid gets the process id.
bool spawnProcess(const ProcessStart& start, std::string* error, int* pid = nullptr);

// The first of the names that exists as a file in the folder: each name as
// given (found without regard to case), then without an ".exe" ending, so
// that "FETCHWEL.EXE" finds "fetchwel". Empty when none does.
std::string findProgram(std::string_view folder, std::initializer_list<std::string_view> names);

class ScopedProcessStarter {
 public:
  explicit ScopedProcessStarter(ProcessStarter starter) : previous_(setProcessStarter(std::move(starter))) {}
  ~ScopedProcessStarter() { setProcessStarter(std::move(previous_)); }
  ScopedProcessStarter(const ScopedProcessStarter&) = delete;
  ScopedProcessStarter& operator=(const ScopedProcessStarter&) = delete;

 private:
  ProcessStarter previous_;
};

}  // namespace platform
