#pragma once
// Helpers shared by the system-service calls of the Win32 stand-in; not for
// callers outside platform/win32.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/errors.h"

namespace platform::win32 {

// The Win32 code for a POSIX errno value.
DWORD errorFromErrno(int err);
inline void setLastErrorFromErrno(int err = errno) { SetLastError(errorFromErrno(err)); }

// The "string out" protocol of GetWindowsDirectory, GetCurrentDirectory and
// their kin: when it fits, copies with its zero and returns the length; else
// returns the size needed, zero included, and writes nothing.
inline DWORD copyOrNeed(std::string_view s, char* buf, DWORD size) {
  if (!buf || s.size() + 1 > size) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buf, s.data(), s.size());
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

// Copies at most size-1 bytes and a zero; returns the bytes copied.
inline DWORD copyTruncated(std::string_view s, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return static_cast<DWORD>(n);
}

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lowerAscii(c);
  return out;
}

// Holds an flock on a folder while a file in it is read, changed and
// replaced: the lock outlives the rename, which a lock on the file would not.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace platform::win32
