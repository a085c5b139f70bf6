#pragma once
// A base key and a path under it; every operation opens the path joined
// with a sub-key name ("%s\\%s"), does its one thing and closes the key.
#include <cstdint>
#include <string>

#include "platform/win32/registry.h"

class CRegistryKey {
 public:
  CRegistryKey(HKEY base, std::string path) : base_(base), path_(std::move(path)) {}

  // The value, or the default when the key or the value cannot be read.
  int32_t GetLong(const char* subKey, const char* name, int32_t defaultValue) const;
  // The text (or the default, or empty) into buf of size; its length.
  int GetString(const char* subKey, const char* name, char* buf, int size, const char* defaultText) const;
  int GetString(const char* subKey, const char* name, std::string* out, const char* defaultText) const;
  // 0 on success, -1 on failure; the key is created when needed.
  int SetLong(const char* subKey, const char* name, int32_t value) const;
  int SetString(const char* subKey, const char* name, const char* value) const;
  int DeleteKey(const char* subKey) const;
  int DeleteValue(const char* subKey, const char* name) const;
  // The name of the value at an index: 0, or the registry's error.
  LSTATUS EnumValue(const char* subKey, DWORD index, std::string* name) const;
  bool CanOpen(const char* subKey) const;

 private:
  std::string pathOf(const char* subKey) const;
  HKEY base_;
  std::string path_;
};
