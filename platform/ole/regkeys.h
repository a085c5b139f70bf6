#pragma once
// Small helpers over the class registry shared by the control-class records and
// the modules' registration tables.
#include <string>

#include "platform/win32/registry.h"

namespace platform::ole::regkeys {

inline bool keyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Creates the key under the classes root and sets its unnamed value (when one
// is given), or the named value valueName.
inline bool writeKey(const std::string& path, const std::string* value, const char* valueName = nullptr) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = true;
  if (value)
    ok = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                       static_cast<DWORD>(value->size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace platform::ole::regkeys
