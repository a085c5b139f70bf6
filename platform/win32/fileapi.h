#pragma once
// Files and folders over POSIX. Every name goes through the path policy
// (platform::path::resolve: '\' and '/' both separate, drive letters map to
// folders, an existing name is found without regard to case). Paths that
// these calls return are native ('/' separated).
//
// Sharing: CreateFile keeps a shared flock on the file when the share mode
// lets others in, and an exclusive one when it does not (no sharing at all,
// or writing without FILE_SHARE_WRITE). A conflicting open fails with
// ERROR_SHARING_VIOLATION, across processes too; this is coarser than
// Windows, which looks at each kind of access separately. The lock lives as
// long as the file is open, in a file mapping as well.
#include "platform/win32/errors.h"
#include "platform/win32/systime.h"
#include "platform/win32/types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};
using WIN32_FIND_DATAA = WIN32_FIND_DATA;
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

// INVALID_HANDLE_VALUE on failure. CREATE_ALWAYS and OPEN_ALWAYS set
// ERROR_ALREADY_EXISTS when the file was there. Folders cannot be opened.
HANDLE CreateFile(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                  DWORD flags, HANDLE templateFile);
// Closes a file or a file mapping (views keep their mapping alive).
BOOL CloseHandle(HANDLE h);
// `overlapped` must be null: there is no asynchronous I/O here.
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, LPVOID overlapped);
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, LPVOID overlapped);
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
// Cuts or extends the file at the current position. A cut into a view that
// this process has mapped is refused (ERROR_USER_MAPPED_FILE).
BOOL SetEndOfFile(HANDLE h);
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size);
BOOL FlushFileBuffers(HANDLE h);
BOOL GetFileTime(HANDLE h, LPFILETIME created, LPFILETIME accessed, LPFILETIME written);

BOOL DeleteFile(LPCSTR name);
// Fails when the target exists (ERROR_ALREADY_EXISTS); moves across file
// systems by copying.
BOOL MoveFile(LPCSTR from, LPCSTR to);
BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags);
// The copy is written through a temporary file and renamed into place.
BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectory(LPCSTR name);
DWORD GetFileAttributes(LPCSTR name);

// Wildcards '*' and '?', matched without regard to case; "*.*" matches every
// name, a pattern ending in '.' names without an extension. "." and ".."
// are listed as Windows lists them.
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE h);

// Buffers: when the text fits, it is copied and its length returned; else
// the size needed (zero included) is returned.
DWORD GetCurrentDirectory(DWORD size, LPSTR buf);
BOOL SetCurrentDirectory(LPCSTR name);
// The absolute, native form of name; filePart (when given) points at the
// last name in buf.
DWORD GetFullPathName(LPCSTR name, DWORD size, LPSTR buf, LPSTR* filePart);
// $TMPDIR or /tmp, with a final '/'.
DWORD GetTempPath(DWORD size, LPSTR buf);
// "<path>/<first 3 of prefix><hex>.TMP" in buf (MAX_PATH). With unique 0 a
// new file is created and its number returned; else the name is only made.
UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR buf);
// The folder of KASTELON.INI and the other private settings.
UINT GetWindowsDirectory(LPSTR buf, UINT size);
// The program directory: the stand-in's own libraries and controls live there.
UINT GetSystemDirectory(LPSTR buf, UINT size);

// The error mode: kept and answered, nothing else (no system dialog ever asks
// for a missing disc here; an unmapped drive simply holds nothing).
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
// The mode before; the process's mode becomes mode.
UINT SetErrorMode(UINT mode);

inline HANDLE CreateFileA(LPCSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t) {
  return CreateFile(n, a, s, sa, d, f, t);
}
inline BOOL DeleteFileA(LPCSTR n) { return DeleteFile(n); }
inline BOOL MoveFileA(LPCSTR a, LPCSTR b) { return MoveFile(a, b); }
inline BOOL MoveFileExA(LPCSTR a, LPCSTR b, DWORD f) { return MoveFileEx(a, b, f); }
inline BOOL CopyFileA(LPCSTR a, LPCSTR b, BOOL f) { return CopyFile(a, b, f); }
inline BOOL CreateDirectoryA(LPCSTR n, LPSECURITY_ATTRIBUTES s) { return CreateDirectory(n, s); }
inline BOOL RemoveDirectoryA(LPCSTR n) { return RemoveDirectory(n); }
inline DWORD GetFileAttributesA(LPCSTR n) { return GetFileAttributes(n); }
inline HANDLE FindFirstFileA(LPCSTR p, LPWIN32_FIND_DATA d) { return FindFirstFile(p, d); }
inline BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATA d) { return FindNextFile(h, d); }
inline DWORD GetCurrentDirectoryA(DWORD n, LPSTR b) { return GetCurrentDirectory(n, b); }
inline BOOL SetCurrentDirectoryA(LPCSTR n) { return SetCurrentDirectory(n); }
inline DWORD GetFullPathNameA(LPCSTR n, DWORD s, LPSTR b, LPSTR* f) { return GetFullPathName(n, s, b, f); }
inline DWORD GetTempPathA(DWORD s, LPSTR b) { return GetTempPath(s, b); }
inline UINT GetTempFileNameA(LPCSTR p, LPCSTR x, UINT u, LPSTR b) { return GetTempFileName(p, x, u, b); }
inline UINT GetWindowsDirectoryA(LPSTR b, UINT s) { return GetWindowsDirectory(b, s); }
inline UINT GetSystemDirectoryA(LPSTR b, UINT s) { return GetSystemDirectory(b, s); }

namespace platform::win32 {
// The descriptor behind a file handle (-1 when h is not a file).
int fileDescriptor(HANDLE h);
// Matches a name against a pattern the way FindFirstFile does.
bool wildcardMatch(const char* pattern, const char* name);
}  // namespace platform::win32
