#pragma once
// The library object of ZevRT and the two calls by which hosts configure it.
// The process-wide objects (the application object, appSymbolMap,
// g_appDataServiceRights) are built when the library loads, in that order,
// and destroyed in reverse when it unloads.
#include "platform/mfc/afx_string.h"
#include "rt/zevrt_api.h"

// The library's application object. Its only setting is the registry key of
// the framework's profile functions.
class ZEVRT_API CZevRTApp {
 public:
  CZevRTApp();
  CZevRTApp(const CZevRTApp&) = delete;
  CZevRTApp& operator=(const CZevRTApp&) = delete;

  BOOL InitInstance();
  const char* GetRegistryKey() const { return m_registryKey; }

 private:
  CString m_registryKey;
};

// The host's module name (at most 259 characters are kept). The symbol map
// finds the host program's folder from it.
ZEVRT_API void zevrtSetAppName(const char* moduleName);
// The name set by zevrtSetAppName; empty until then.
ZEVRT_API const char* zevrtAppName();
// The folder of the host program (with its trailing separator): from the
// name set by zevrtSetAppName, else the program directory.
ZEVRT_API CString zevrtAppFolder();

// The system's time zone changed: the next date calculation of this library
// reads the zone rules again.
ZEVRT_API void setTimeZoneChangeFromZev();
