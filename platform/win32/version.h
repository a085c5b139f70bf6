#pragma once
// The version of the system the program runs on (GetVersionEx): always the
// NT family (platform id 2), version 5.1 build 2600, so that code which
// behaves differently on the Windows 95 family (the delete mode of the chart
// dialog closes itself there) takes the NT road.
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize;  // set by the caller: sizeof(OSVERSIONINFO) or of the EX form
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];  // the service pack, "" for none
};
struct OSVERSIONINFOEX : OSVERSIONINFO {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using OSVERSIONINFOA = OSVERSIONINFO;
using LPOSVERSIONINFO = OSVERSIONINFO*;

constexpr BYTE VER_NT_WORKSTATION = 1;

// FALSE with ERROR_INSUFFICIENT_BUFFER when the size field names neither
// form of the record.
BOOL GetVersionEx(LPOSVERSIONINFO info);
inline BOOL GetVersionExA(LPOSVERSIONINFO info) { return GetVersionEx(info); }
