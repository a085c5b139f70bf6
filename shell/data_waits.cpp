/*
 * Loads and saves the two wait limits as registry values of the current user. Reading starts from
 * the defaults in DataWaitSettings and replaces each one only with a usable value, so a missing
 * key or value does no harm to the other.
 */
#include "shell/data_waits.h"

#include <algorithm>

#include "platform/win32/registry.h"

namespace app {
namespace {

constexpr const char* kKey = "Software\\Brevant\\Data Waits";
constexpr const char* kSecurityValue = "Security Seconds";
constexpr const char* kServerValue = "Server Seconds";
// A day: beyond that a wait is a mistake, and the milliseconds must fit.
constexpr uint32_t kMostSeconds = 86400;

uint32_t readSeconds(HKEY key, const char* name, uint32_t fallback) {
  uint32_t value = 0;
  DWORD type = 0, size = sizeof value;
  // Zero counts as unset, and a value of another size is refused because it would not fill the
  // variable.
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof value || value == 0)
    return fallback;
  // At the cap, 86400 seconds give 86,400,000 ms, well within 32 bits.
  return std::min(value, kMostSeconds);
}

}  // namespace

DataWaitSettings dataWaitSettings() {
  DataWaitSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return settings;
  settings.securitySeconds = readSeconds(key, kSecurityValue, settings.securitySeconds);
  settings.serverSeconds = readSeconds(key, kServerValue, settings.serverSeconds);
  RegCloseKey(key);
  return settings;
}

bool writeDataWaitSettings(const DataWaitSettings& settings) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const uint32_t values[2] = {settings.securitySeconds, settings.serverSeconds};
  bool ok = RegSetValueEx(key, kSecurityValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[0]), 4) ==
            ERROR_SUCCESS;
  // The write stands before "&& ok" so that it is tried even when the first one failed.
  ok = RegSetValueEx(key, kServerValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[1]), 4) ==
           ERROR_SUCCESS &&
       ok;
  RegCloseKey(key);
  return ok;
}

}  // namespace app
