#pragma once
// The main program's one security access table and its hand-over to the
// import filter library: filled at start-up once the main window exists,
// zeroed at shut-down so that the library's copy is cleared as well.
#include <cstring>

#include "filters/kadmos32.h"
#include "filters/security_access.h"

inline SecurityAccessTable g_securityAccessTable{};

// Slot 0 becomes the main window, slots 1 to 25 the given functions and slot
// 26 repeats setPath; then the library takes its copy.
inline void initSecurityAccessTable(HWND mainWindow, const SecurityAccessTable& functions) {
  g_securityAccessTable = functions;
  g_securityAccessTable.mainWindow = mainWindow;
  g_securityAccessTable.setString = functions.setPath;
  FileFmtConvInit(&g_securityAccessTable);
}

inline void clearSecurityAccessTable() {
  std::memset(static_cast<void*>(&g_securityAccessTable), 0, sizeof g_securityAccessTable);
  FileFmtConvInit(&g_securityAccessTable);
}
