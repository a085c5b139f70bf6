/*
 * Wraps single registry operations on a fixed base key and path. pathOf builds the full path, and
 * each method opens its own handle where it needs one and closes it before returning, so no handle
 * is shared between calls. Getters fall back to the caller's default, while setters and deleters
 * report 0 or -1.
 */
#include "Client/RegistryKey.h"

#include <cstring>
#include <vector>

// A null or empty sub-key means the path itself, so DeleteKey called that way deletes the object's
// own key.
std::string CRegistryKey::pathOf(const char* subKey) const {
  if (!subKey || !*subKey) return path_;
  return path_.empty() ? std::string(subKey) : path_ + "\\" + subKey;
}

int32_t CRegistryKey::GetLong(const char* subKey, const char* name, int32_t defaultValue) const {
  HKEY k = nullptr;
  if (RegOpenKeyEx(base_, pathOf(subKey).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return defaultValue;
  DWORD type = 0, value = 0, size = sizeof value;
  LSTATUS rc = RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  // A value of another type or size counts as missing. The cast restores the sign: stored
  // 0xFFFFFFFF reads as -1.
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? static_cast<int32_t>(value) : defaultValue;
}

int CRegistryKey::GetString(const char* subKey, const char* name, std::string* out, const char* defaultText) const {
  // Set first, so that each failure below leaves the default in place.
  out->assign(defaultText ? defaultText : "");
  HKEY k = nullptr;
  if (RegOpenKeyEx(base_, pathOf(subKey).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return static_cast<int>(out->size());
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // Registry text may be stored without its terminator; the spare zero byte and strnlen bound
    // the length either way. If the value grew since the size was asked for, the second query
    // fails and the default stays.
    std::vector<char> buf(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS)
      out->assign(buf.data(), strnlen(buf.data(), got));
  }
  RegCloseKey(k);
  return static_cast<int>(out->size());
}

int CRegistryKey::GetString(const char* subKey, const char* name, char* buf, int size, const char* defaultText) const {
  std::string s;
  GetString(subKey, name, &s, defaultText);
  if (!buf || size <= 0) return 0;
  // Leaves room for the terminator: "abcdef" with size 4 gives "abc" and returns 3, the copied
  // length.
  size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}

int CRegistryKey::SetLong(const char* subKey, const char* name, int32_t value) const {
  HKEY k = nullptr;
  if (RegCreateKeyEx(base_, pathOf(subKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return -1;
  DWORD v = static_cast<DWORD>(value);
  LSTATUS rc = RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

int CRegistryKey::SetString(const char* subKey, const char* name, const char* value) const {
  if (!value) return -1;
  HKEY k = nullptr;
  if (RegCreateKeyEx(base_, pathOf(subKey).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return -1;
  // The stored size counts the terminator, as REG_SZ expects.
  LSTATUS rc = RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

int CRegistryKey::DeleteKey(const char* subKey) const {
  return RegDeleteKey(base_, pathOf(subKey).c_str()) == ERROR_SUCCESS ? 0 : -1;
}

int CRegistryKey::DeleteValue(const char* subKey, const char* name) const {
  HKEY k = nullptr;
  if (RegOpenKeyEx(base_, pathOf(subKey).c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return -1;
  LSTATUS rc = RegDeleteValue(k, name);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

LSTATUS CRegistryKey::EnumValue(const char* subKey, DWORD index, std::string* name) const {
  HKEY k = nullptr;
  LSTATUS rc = RegOpenKeyEx(base_, pathOf(subKey).c_str(), 0, KEY_QUERY_VALUE, &k);
  if (rc != ERROR_SUCCESS) return rc;
  // A name that does not fit in 255 characters and a terminator comes back as an error code, with
  // name untouched.
  char buf[256];
  DWORD size = sizeof buf;
  rc = RegEnumValue(k, index, buf, &size, nullptr, nullptr, nullptr, nullptr);
  if (rc == ERROR_SUCCESS && name) name->assign(buf, size);
  RegCloseKey(k);
  return rc;
}

// Asks for the same access right as the getters, so a key that exists but may not be read also
// gives false.
bool CRegistryKey::CanOpen(const char* subKey) const {
  HKEY k = nullptr;
  if (RegOpenKeyEx(base_, pathOf(subKey).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}
