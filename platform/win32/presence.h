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
// GetWindowThreadProcessId answer for it from the listing.
//
// Messages reach it over a Unix socket: a process that lists windows also
// listens on <runtime folder>/windows/<pid>.sock (mode 0600 in the 0700
// folder) and takes connections only from a peer of its own user (its
// credentials, SO_PEERCRED); the caller checks in turn that the listener
// is the listed process. One thread of the owner reads the socket: a posted
// message goes straight into the window's queue, in the order sent; a sent
// message or a request (restore, raise, make foreground, last pop-up) is
// run on the window's own thread by a second thread, which answers. Only the
// listed windows can be addressed, and only messages of plain values cross
// (plainValues), checked on both sides. A process that is gone answers at
// once: its listing is dropped as stale. POSIX only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace platform::presence {

// ZEV_RUNTIME_DIR when set; else $XDG_RUNTIME_DIR/zev; else
// dirs::sharedRuntimeBase() (/dev/shm/zev-<uid> or /tmp/zev-<uid>).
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
// Whether this process lists its window `local`.
bool isListed(HWND local);
// Removes this process's file (also done at exit).
void withdrawAll();

// The windows of other live processes, by process id, each process's in its
// listing order (the order in which it announced them).
std::vector<Listing> others();

bool isForeign(HWND hwnd);
HWND foreignHandle(uint32_t pid, uint32_t handle);
// The listing of a foreign handle while its process lists it; else nothing.
std::optional<Listing> lookUp(HWND foreign);
// Whether the live process lists at least one window.
bool listsWindows(uint32_t pid);

// True for a message whose parameters are values, not pointers into the
// sender's memory: the application's own ranges (WM_USER and up, to
// 0xFFFF) and the system messages known to carry numbers, key and button
// states, points and handles; false for the rest (text, structures, unknown
// system messages).
bool plainValues(UINT msg);

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// PostMessage to a foreign handle: false with the last error set
// (ERROR_INVALID_PARAMETER for a message that is not plainValues,
// ERROR_INVALID_WINDOW_HANDLE for a window or process that is gone,
// ERROR_NOT_ENOUGH_QUOTA when the owner has not taken what was posted for a
// while). A message posted just before its window goes is dropped, as a
// local one is.
bool post(HWND foreign, UINT msg, WPARAM wParam, LPARAM lParam);
// SendMessage to a foreign handle, waiting for the answer until the
// deadline (ERROR_TIMEOUT) or the owner's end (at once).
bool send(HWND foreign, UINT msg, WPARAM wParam, LPARAM lParam, Deadline deadline, LRESULT* result);

// What another process may ask of a listed window; the owner acts on it.
enum class Request : uint32_t {
  Show = 1,          // ShowWindow with the command in arg; answers its result
  BringToTop = 2,    // BringWindowToTop
  SetForeground = 3, // SetForegroundWindow
  LastActivePopup = 4,  // GetLastActivePopup; answers the local handle
};
// Asks the owner of a foreign window and waits for its answer (limit as send).
bool ask(HWND foreign, Request request, uint32_t arg, int64_t* result, Deadline deadline);
// How this process acts on a request for one of its windows, on the window's
// thread; installed by the window core. Without one, requests fail with
// ERROR_NOT_SUPPORTED.
using RequestHandler = int64_t (*)(HWND local, Request request, uint32_t arg);
void setRequestHandler(RequestHandler handler);

}  // namespace platform::presence
