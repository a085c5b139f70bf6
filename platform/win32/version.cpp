/*
 * Answers the version query with fixed values, using the caller's size field to tell the plain
 * record from the extended one.
 */
#include "platform/win32/version.h"

#include <cstring>

BOOL GetVersionEx(LPOSVERSIONINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFO) && size != sizeof(OSVERSIONINFOEX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Clears everything after the size field, so the service pack text and the members not set below
  // read as empty or zero.
  std::memset(reinterpret_cast<char*>(info) + sizeof size, 0, size - sizeof size);
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(OSVERSIONINFOEX)) {
    auto* ex = static_cast<OSVERSIONINFOEX*>(info);
    ex->wProductType = VER_NT_WORKSTATION;
  }
  return TRUE;
}
