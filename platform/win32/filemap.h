#pragma once
// File mappings over mmap, shared between the processes of the user by name.
//
// A named mapping is an entry in a per-user runtime folder (ZEV_RUNTIME_DIR,
// else $XDG_RUNTIME_DIR/zev, else dirs::sharedRuntimeBase(); always mode 0700 and ours)
// under the name's bytes, %-escaped. Every process that has the mapping open
// holds a shared flock on the entry; the last one to close removes it, and
// an entry that nobody holds (its processes ended) counts as gone. An entry
// names the mapped file (by path, checked against its device and inode) or,
// for a mapping without a file, a data file of its own beside the entry.
//
// Sizes: a mapping of a file that is made larger than the file extends the
// file with zeros (the mapping must be PAGE_READWRITE on a file opened for
// writing); size 0 means the file's size. A process that attaches by name
// sees the file's size at that moment. CreateFileMapping of a name that
// exists returns the existing mapping and sets ERROR_ALREADY_EXISTS, having
// first extended the caller's file when the caller asked for more.
//
// Views start at multiples of 64 KiB; UnmapViewOfFile takes the address that
// MapViewOfFile returned. A view keeps its mapping alive after CloseHandle.
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/types.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD SEC_COMMIT = 0x08000000;  // accepted and ignored

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD ERROR_INVALID_ADDRESS = 487;

// file is a handle of CreateFile, or INVALID_HANDLE_VALUE for memory of its
// own (which needs a size). Null on failure.
HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         LPCSTR name);
// Null and ERROR_FILE_NOT_FOUND when no process has that mapping open.
HANDLE OpenFileMapping(DWORD access, BOOL inheritHandle, LPCSTR name);
// bytes 0 maps from the offset to the mapping's end. FILE_MAP_WRITE (or
// FILE_MAP_ALL_ACCESS) needs a PAGE_READWRITE mapping; FILE_MAP_COPY gives
// private pages.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);
// Writes the view's pages from base (anywhere in the view) on for bytes (0:
// to the view's end) to the file and waits for the disk.
BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);

inline HANDLE CreateFileMappingA(HANDLE f, LPSECURITY_ATTRIBUTES s, DWORD p, DWORD h, DWORD l, LPCSTR n) {
  return CreateFileMapping(f, s, p, h, l, n);
}
inline HANDLE OpenFileMappingA(DWORD a, BOOL i, LPCSTR n) { return OpenFileMapping(a, i, n); }

namespace platform::win32 {
// The folder of the named mappings (created when missing); empty, with
// ERROR_ACCESS_DENIED set, when it is not a folder of this user only.
std::string mappingDirectory();
}  // namespace platform::win32
