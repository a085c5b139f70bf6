#pragma once
// Dynamic libraries over dlopen.
//
// A library is asked for by its desktop name. "Client.DLL" (any case of
// ".dll", or no extension) stands for the file "libClient.so" that the
// build writes; "x.so" is taken as it is; any other name ("Z32ENU.LNG")
// stands for "libZ32ENU.so", else the file of that very name. The file is
// looked for in the program directory (or the folder of an absolute name,
// or a folder below the program directory for a relative one), without
// regard to case, and nowhere else: never the current folder, the library
// path or the system's folders. Loading binds every symbol at once, so a
// library that lacks one of its own dependencies does not load.
//
// Failures return null and set the last error: ERROR_MOD_NOT_FOUND (no such
// file, or a dependency missing), ERROR_BAD_EXE_FORMAT (not a library),
// ERROR_PROC_NOT_FOUND (no such entry point); platform::win32::
// lastLoadError() gives the loader's own words.
#include <string>
#include <string_view>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

// Of the one type that converts to any other function pointer without a warning.
using FARPROC = void (*)();

// A library loaded twice gives the same handle; it stays loaded until freed
// as often as it was loaded.
HMODULE LoadLibrary(LPCSTR name);
// By name, or by ordinal (a value below 0x10000 in place of the name), which
// binds the symbol "ordinal<n>" (decimal).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// Null: the program itself. A name: that library when it is loaded (it is
// not loaded by this call).
HMODULE GetModuleHandle(LPCSTR name);
// The module's file, native. Null: the program, in the program directory
// (ZEV_PROGRAM_DIR when set). Returns the length; a name that does not fit
// is cut, and the result is then `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPSTR buf, DWORD size);

inline HMODULE LoadLibraryA(LPCSTR n) { return LoadLibrary(n); }
inline HMODULE GetModuleHandleA(LPCSTR n) { return GetModuleHandle(n); }
inline DWORD GetModuleFileNameA(HMODULE m, LPSTR b, DWORD s) { return GetModuleFileName(m, b, s); }

// The entry point, typed: GetProcAddress(m, "f") as the caller's pointer type.
template <typename F>
F procAddress(HMODULE module, LPCSTR name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

namespace platform::win32 {
// The file that LoadLibrary would load for name; empty when there is none.
std::string libraryFileFor(std::string_view name);
// What the loader said about the calling thread's last failed load.
std::string lastLoadError();
// Moves on with every library that comes in or goes: what was worked out
// from the loaded libraries holds while this stays the same.
uint64_t libraryChanges();
}  // namespace platform::win32
