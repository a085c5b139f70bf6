/*
 * Keeps the host's module name in one static buffer and derives the host program's folder from it,
 * falling back to the program directory while no name is set.
 */
#include "rt/zevrtapp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/timezones.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "rt/dataservicerights.h"
#include "rt/symbolmap.h"

namespace {
char s_appName[260] = {};
}

CZevRTApp::CZevRTApp() { InitInstance(); }

BOOL CZevRTApp::InitInstance() {
  m_registryKey = "Brevant";
  return TRUE;
}

// Built in this order when the library loads, destroyed in reverse.
CZevRTApp theZevRTApp;
CSymbolMap appSymbolMap;
CDataServiceRights g_appDataServiceRights;

void zevrtSetAppName(const char* moduleName) {
  if (!moduleName) {
    s_appName[0] = 0;
    return;
  }
  // strncpy writes no terminator when the name has 259 characters or more, so the last byte is set
  // separately.
  std::strncpy(s_appName, moduleName, sizeof s_appName - 1);
  s_appName[sizeof s_appName - 1] = 0;
}

const char* zevrtAppName() { return s_appName; }

CString zevrtAppFolder() {
  std::string folder = s_appName[0] ? platform::path::directory(s_appName) : platform::dirs::programDirectory();
  // An empty folder stays empty, since adding the separator would turn it into "/", the root.
  if (folder.empty()) return CString();
  if (!platform::path::isSeparator(folder.back())) folder += '/';
  return CString(folder);
}

void setTimeZoneChangeFromZev() {
  clearMachineZoneCache();
  std::fputs("Clearing flag in ZevRT\r\n", stderr);
}
