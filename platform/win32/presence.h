#pragma once
// Top-level windows seen across processes. Each process lists its top-level
// windows (handle, class, title) in one file of the user's runtime folder;
// window look-up (FindWindow, EnumWindows) reads the other processes' files,
// so that one program finds another's main window or waits for it to close.
// A file whose process is gone (or whose process id was reused) is stale:
// it is ignored and removed.
//
// A window of another process is named here by a handle of its own kind
// (foreignHandle): IsWindow, GetWindowText, GetClassName and
// GetWindowThreadProcessId answer for it from the listing. Messages cannot be
// posted to it. POSIX only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace platform::presence {

// ZEV_RUNTIME_DIR when set; else $XDG_RUNTIME_DIR/zev; else /tmp/zev-<uid>.
// The folder is created with mode 0700 and must belong to the user; empty
// when no safe folder can be had (then nothing is listed or found).
std::string runtimeDirectory();

struct Listing {
  uint32_t pid = 0;
  uint32_t handle = 0;  // the window's handle in its own process
  std::string className;
  std::string title;
};

// Lists (or updates) a window of this process; `local` is its own handle.
void announce(HWND local, const std::string& className, const std::string& title);
void withdraw(HWND local);
// Removes this process's file (also done at exit).
void withdrawAll();

// The windows of other live processes, by process id, each process's in its
// listing order (the order in which it announced them).
std::vector<Listing> others();

bool isForeign(HWND hwnd);
HWND foreignHandle(uint32_t pid, uint32_t handle);
// The listing of a foreign handle while its process lists it; else nothing.
std::optional<Listing> lookUp(HWND foreign);

}  // namespace platform::presence
