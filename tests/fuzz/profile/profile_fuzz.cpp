// Reads any bytes as a profile file ("KASTELON.INI" and kin; first byte
// even) or as the registry file (odd), as the program's settings code
// does: every section and key, or every key and value from the roots, then
// one change written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"

namespace {

// The strings of a double-zero-terminated list.
std::vector<std::string> list(const std::vector<char>& buf, DWORD n) {
  std::vector<std::string> out;
  // Ends at n or at an empty string, whichever comes first. For "ab" and "c" with n = 5, at goes
  // 0, 3, 5.
  for (DWORD at = 0; at < n && buf[at];) {
    std::string s(&buf[at]);
    // Advanced before the move below, after which the size of s can no longer be relied on.
    at += DWORD(s.size()) + 1;
    out.push_back(std::move(s));
  }
  return out;
}

void readProfile(const std::string& file, uint8_t small) {
  std::vector<char> buf(4096);
  // A nonzero small cuts the reads short: 4 gives a size of 5, 63 gives 64 and 64 gives 1. The
  // largest is 64, so the size also fits the 256 characters of value below.
  const DWORD size = small ? DWORD(small % 64 + 1) : DWORD(buf.size());
  // list takes buf by reference, so it sees what the call in its second argument has just filled
  // in.
  for (const std::string& section : list(buf, GetPrivateProfileSectionNames(buf.data(), size, file.c_str()))) {
    std::vector<char> lines(4096);
    const DWORD n = GetPrivateProfileSection(section.c_str(), lines.data(), size, file.c_str());
    zevfuzz::check(n < size);
    for (const std::string& line : list(lines, n)) {
      // A line without '=' becomes the key as a whole, since find then returns npos.
      const std::string key = line.substr(0, line.find('='));
      char value[256];
      GetPrivateProfileString(section.c_str(), key.c_str(), "", value, small ? size : sizeof value, file.c_str());
      GetPrivateProfileInt(section.c_str(), key.c_str(), -1, file.c_str());
    }
  }
  WritePrivateProfileString("Zev", "Fuzz", "1", file.c_str());
  // A null key deletes the whole section, so the line written above goes again.
  WritePrivateProfileString("Zev", nullptr, nullptr, file.c_str());
}

// Reads a key's values, then goes down into its subkeys. At most 64 of each are visited, and a key
// at depth 8 has its values read but not its subkeys, which bounds the walk whatever the file
// holds.
void walkKey(HKEY key, int depth) {
  char name[256];
  BYTE data[512];
  for (DWORD i = 0; i < 64; ++i) {
    DWORD nameSize = sizeof name, type = 0, dataSize = sizeof data;
    if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    // The enumeration has stored the value's length here, so the full buffer size must be set
    // again before the query.
    dataSize = sizeof data;
    RegQueryValueEx(key, name, nullptr, &type, data, &dataSize);
  }
  for (DWORD i = 0; i < 64 && depth < 8; ++i) {
    DWORD nameSize = sizeof name;
    if (RegEnumKeyEx(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      walkKey(sub, depth + 1);
      RegCloseKey(sub);
    }
  }
}

void readRegistry(std::string_view bytes) {
  // A new file (not rewritten in place), as another process's rewrite makes.
  const std::filesystem::path file = std::getenv("ZEV_REGISTRY_FILE");
  const auto fresh = zevfuzz::put("registry.new", bytes);
  std::filesystem::rename(fresh, file);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS}) walkKey(root, 0);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Zev\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    const DWORD one = 1;
    RegSetValueEx(key, "One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  const uint8_t way = in.byte();
  // The low bit picks the reader and the other seven bits give small: a first byte of 0x08 reads a
  // profile with small 4, so with a size of 5.
  if (way % 2 == 0) {
    zevfuzz::clear();
    readProfile(zevfuzz::put("KASTELON.INI", in.rest()).string(), way >> 1);
  } else {
    readRegistry(in.rest());
  }
  return 0;
}
