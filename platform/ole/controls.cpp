// The control classes in the platform registry.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <cstdlib>
#include <string>

#include "platform/ole/ole.h"
#include "platform/ole/regkeys.h"
#include "platform/ole/typelib.h"
#include "platform/win32/registry.h"

namespace {

constexpr size_t kMaxProgId = 39;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex digits of text[from, from + n) into a number; false for others.
bool hexField(const char* text, size_t from, size_t n, uint64_t& out) {
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = hexValue(text[from + i]);
    if (v < 0) return false;
    out = out * 16 + static_cast<uint64_t>(v);
  }
  return true;
}

bool validProgId(const std::string& id) {
  if (id.empty() || id.size() > kMaxProgId || std::isdigit(static_cast<unsigned char>(id[0]))) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; });
}

// A key's unnamed string value; false when the key or value is missing.
bool readDefault(HKEY root, const std::string& path, std::string& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
  if (ok) {
    std::string buf(size, '\0');
    ok = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS;
    if (ok) {
      buf.resize(std::strlen(buf.c_str()));
      out = buf;
    }
  }
  RegCloseKey(key);
  return ok;
}

using platform::ole::regkeys::keyExists;
using platform::ole::regkeys::writeKey;

bool readNamed(const std::string& path, const char* name, std::string& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buf[512] = {};
  DWORD type = 0, size = sizeof buf - 1;
  const bool ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS &&
                  type == REG_SZ;
  RegCloseKey(key);
  if (ok) out = buf;
  return ok;
}

std::string classKey(REFCLSID clsid) { return "CLSID\\" + StringFromCLSID(clsid); }

bool readClass(REFCLSID clsid, platform::ole::ControlClass* out) {
  const std::string key = classKey(clsid);
  if (!keyExists(HKEY_CLASSES_ROOT, key + "\\Control")) return false;
  platform::ole::ControlClass c;
  c.clsid = clsid;
  readDefault(HKEY_CLASSES_ROOT, key, c.name);
  readDefault(HKEY_CLASSES_ROOT, key + "\\InprocServer32", c.file);
  readDefault(HKEY_CLASSES_ROOT, key + "\\ProgID", c.progId);
  readDefault(HKEY_CLASSES_ROOT, key + "\\TypeLib", c.typeLib);
  readDefault(HKEY_CLASSES_ROOT, key + "\\Version", c.typeLibVersion);
  readNamed(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
  std::string text;
  if (readDefault(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", text))
    c.miscStatus = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  if (readDefault(HKEY_CLASSES_ROOT, key + "\\ToolboxBitmap32", text)) {
    const size_t comma = text.rfind(',');
    if (comma != std::string::npos) c.toolboxBitmap = std::atoi(text.c_str() + comma + 1);
  }
  c.insertable = keyExists(HKEY_CLASSES_ROOT, key + "\\Insertable");
  c.programmable = keyExists(HKEY_CLASSES_ROOT, key + "\\Programmable");
  readDefault(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", c.versionIndependentProgId);
  if (out) *out = c;
  return true;
}

bool writeExtras(const platform::ole::ControlClass& c, const std::string& key) {
  const std::string zero = "0", status = std::to_string(c.miscStatus);
  const std::string bitmap = c.file + ", " + std::to_string(c.toolboxBitmap);
  return (c.typeLibVersion.empty() || writeKey(key + "\\Version", &c.typeLibVersion)) &&
         (c.threadingModel.empty() || writeKey(key + "\\InprocServer32", &c.threadingModel, "ThreadingModel")) &&
         (c.miscStatus == 0 || (writeKey(key + "\\MiscStatus", &zero) && writeKey(key + "\\MiscStatus\\1", &status))) &&
         (c.toolboxBitmap == 0 || writeKey(key + "\\ToolboxBitmap32", &bitmap)) &&
         (!c.insertable || writeKey(key + "\\Insertable", nullptr)) &&
         (!c.programmable || writeKey(key + "\\Programmable", nullptr)) &&
         (c.versionIndependentProgId.empty() ||
          (writeKey(key + "\\VersionIndependentProgID", &c.versionIndependentProgId) &&
           writeKey(c.versionIndependentProgId, &c.name) && writeKey(c.versionIndependentProgId + "\\CurVer", &c.progId)));
}

}  // namespace

HRESULT CLSIDFromString(const char* text, CLSID* out) {
  if (!out) return E_POINTER;
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return CO_E_CLASSSTRING;
  CLSID c;
  uint64_t v = 0;
  if (!hexField(text, 1, 8, v)) return CO_E_CLASSSTRING;
  c.Data1 = static_cast<uint32_t>(v);
  if (!hexField(text, 10, 4, v)) return CO_E_CLASSSTRING;
  c.Data2 = static_cast<uint16_t>(v);
  if (!hexField(text, 15, 4, v)) return CO_E_CLASSSTRING;
  c.Data3 = static_cast<uint16_t>(v);
  const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hexField(text, at[i], 2, v)) return CO_E_CLASSSTRING;
    c.Data4[i] = static_cast<uint8_t>(v);
  }
  *out = c;
  return S_OK;
}

std::string StringFromCLSID(REFCLSID c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", c.Data1, c.Data2, c.Data3,
                c.Data4[0], c.Data4[1], c.Data4[2], c.Data4[3], c.Data4[4], c.Data4[5], c.Data4[6], c.Data4[7]);
  return buf;
}

HRESULT CLSIDFromProgID(const char* progId, CLSID* out) {
  if (!out) return E_POINTER;
  if (!progId || !validProgId(progId)) return CO_E_CLASSSTRING;
  std::string text;
  if (!readDefault(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID", text)) {
    // An unversioned identifier may name its class only through CurVer
    // (followed once: the current version names its class itself).
    std::string current;
    if (!readDefault(HKEY_CLASSES_ROOT, std::string(progId) + "\\CurVer", current) || !validProgId(current.c_str()) ||
        !readDefault(HKEY_CLASSES_ROOT, current + "\\CLSID", text))
      return REGDB_E_CLASSNOTREG;
  }
  return CLSIDFromString(text.c_str(), out) == S_OK ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* out) {
  if (!out) return E_POINTER;
  std::string id;
  if (!readDefault(HKEY_CLASSES_ROOT, classKey(clsid) + "\\ProgID", id) || id.empty()) return REGDB_E_CLASSNOTREG;
  *out = id;
  return S_OK;
}

namespace platform::ole {

HRESULT registerControlClass(const ControlClass& c) {
  if (c.name.empty() || c.file.empty() || !validProgId(c.progId)) return E_INVALIDARG;
  if (!c.versionIndependentProgId.empty() &&
      (!validProgId(c.versionIndependentProgId) || c.versionIndependentProgId == c.progId))
    return E_INVALIDARG;
  if (!c.typeLibVersion.empty() && c.typeLib.empty()) return E_INVALIDARG;
  if (!c.typeLib.empty()) {
    CLSID lib;
    if (CLSIDFromString(c.typeLib.c_str(), &lib) != S_OK) return E_INVALIDARG;
  }
  unregisterControlClass(c.clsid);
  const std::string key = classKey(c.clsid);
  const std::string id = StringFromCLSID(c.clsid);
  bool ok = writeKey(key, &c.name) && writeKey(key + "\\InprocServer32", &c.file) &&
            writeKey(key + "\\ProgID", &c.progId) && writeKey(key + "\\Control", nullptr) &&
            (c.typeLib.empty() || writeKey(key + "\\TypeLib", &c.typeLib)) && writeKey(c.progId, &c.name) &&
            writeKey(c.progId + "\\CLSID", &id) && writeExtras(c, key);
  if (!ok) {
    RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
    std::string points;
    if (readDefault(HKEY_CLASSES_ROOT, c.progId + "\\CLSID", points) && points == id)
      RegDeleteTree(HKEY_CLASSES_ROOT, c.progId.c_str());
    if (!c.versionIndependentProgId.empty() &&
        readDefault(HKEY_CLASSES_ROOT, c.versionIndependentProgId + "\\CurVer", points) && points == c.progId)
      RegDeleteTree(HKEY_CLASSES_ROOT, c.versionIndependentProgId.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

HRESULT unregisterControlClass(REFCLSID clsid) {
  const std::string key = classKey(clsid);
  if (!keyExists(HKEY_CLASSES_ROOT, key)) return S_FALSE;
  std::string progId, unversioned;
  readDefault(HKEY_CLASSES_ROOT, key + "\\ProgID", progId);
  readDefault(HKEY_CLASSES_ROOT, key + "\\VersionIndependentProgID", unversioned);
  if (RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS) return REGDB_E_WRITEREGDB;
  // The unversioned identifier goes while it still names this class's version.
  if (!unversioned.empty() && validProgId(unversioned)) {
    std::string current;
    if (readDefault(HKEY_CLASSES_ROOT, unversioned + "\\CurVer", current) && current == progId)
      RegDeleteTree(HKEY_CLASSES_ROOT, unversioned.c_str());
  }
  if (!progId.empty() && validProgId(progId)) {
    std::string points;
    if (readDefault(HKEY_CLASSES_ROOT, progId + "\\CLSID", points) && points == StringFromCLSID(clsid))
      RegDeleteTree(HKEY_CLASSES_ROOT, progId.c_str());
  }
  return S_OK;
}

bool findControlClass(REFCLSID clsid, ControlClass* out) { return readClass(clsid, out); }

bool findControlClass(std::string_view progId, ControlClass* out) {
  CLSID clsid;
  const std::string id(progId);
  if (CLSIDFromProgID(id.c_str(), &clsid) != S_OK) return false;
  return readClass(clsid, out);
}

std::vector<ControlClass> controlClasses() {
  std::vector<ControlClass> out;
  HKEY root = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &root) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    const LSTATUS s = RegEnumKeyEx(root, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (s == ERROR_NO_MORE_ITEMS) break;
    if (s != ERROR_SUCCESS) continue;
    CLSID clsid;
    ControlClass c;
    if (CLSIDFromString(name, &clsid) == S_OK && readClass(clsid, &c)) out.push_back(c);
  }
  RegCloseKey(root);
  return out;
}

HRESULT registerPageClass(REFCLSID clsid, const std::string& name, const std::string& file,
                          const std::string& threadingModel) {
  if (name.empty() || file.empty()) return E_INVALIDARG;
  unregisterControlClass(clsid);
  const std::string key = classKey(clsid);
  if (!writeKey(key, &name) || !writeKey(key + "\\Programmable", nullptr) ||
      !writeKey(key + "\\InprocServer32", &file) ||
      (!threadingModel.empty() && !writeKey(key + "\\InprocServer32", &threadingModel, "ThreadingModel"))) {
    RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

bool classFile(REFCLSID clsid, std::string* file) {
  std::string f;
  if (!readDefault(HKEY_CLASSES_ROOT, classKey(clsid) + "\\InprocServer32", f) || f.empty()) return false;
  if (file) *file = f;
  return true;
}

HRESULT parseTypeLibrary(const std::string& text, TypeLibrary* out) {
  TypeLibrary lib;
  bool haveLibrary = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (line.empty()) continue;
    char kind[16] = {}, id[40] = {}, name[128] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%15s %39s%n", kind, id, &used) != 2) return E_INVALIDARG;
    GUID guid;
    if (CLSIDFromString(id, &guid) != S_OK) return E_INVALIDARG;
    const char* rest = line.c_str() + used;
    if (std::strcmp(kind, "library") == 0 && !haveLibrary) {
      int n = 0;
      if (std::sscanf(rest, " %d.%d %127s %n", &lib.major, &lib.minor, name, &n) < 3) return E_INVALIDARG;
      lib.libid = guid;
      lib.name = name;
      lib.help = rest + n;
      haveLibrary = true;
    } else if ((std::strcmp(kind, "interface") == 0 || std::strcmp(kind, "coclass") == 0) && haveLibrary) {
      if (std::sscanf(rest, " %127s", name) != 1) return E_INVALIDARG;
      lib.members.push_back({kind, guid, name});
    } else {
      return E_INVALIDARG;
    }
  }
  if (!haveLibrary) return E_INVALIDARG;
  if (out) *out = std::move(lib);
  return S_OK;
}

namespace {
std::string versionOf(const TypeLibrary& lib) { return std::to_string(lib.major) + "." + std::to_string(lib.minor); }
}  // namespace

HRESULT registerTypeLibrary(const TypeLibrary& lib, const std::string& file) {
  if (file.empty()) return E_INVALIDARG;
  const std::string libKey = "TypeLib\\" + StringFromCLSID(lib.libid);
  const std::string key = libKey + "\\" + versionOf(lib);
  const std::string flags = "2", libid = StringFromCLSID(lib.libid), version = versionOf(lib);
  bool ok = writeKey(key, &lib.help) && writeKey(key + "\\0\\win32", &file) && writeKey(key + "\\FLAGS", &flags);
  for (const auto& m : lib.members) {
    if (m.kind != "interface" || !ok) continue;
    const std::string ik = "Interface\\" + StringFromCLSID(m.id);
    ok = writeKey(ik, &m.name) && writeKey(ik + "\\TypeLib", &libid) && writeKey(ik + "\\TypeLib", &version, "Version");
  }
  if (!ok) {
    RegDeleteTree(HKEY_CLASSES_ROOT, libKey.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

HRESULT unregisterTypeLibrary(const GUID& libid) {
  const std::string libKey = "TypeLib\\" + StringFromCLSID(libid);
  if (!keyExists(HKEY_CLASSES_ROOT, libKey)) return S_FALSE;
  // Its interfaces are those that name it.
  std::vector<std::string> interfaces;
  HKEY root = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ, &root) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[64];
      DWORD size = sizeof name;
      const LSTATUS st = RegEnumKeyEx(root, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (st == ERROR_NO_MORE_ITEMS) break;
      std::string points;
      if (st == ERROR_SUCCESS && readDefault(HKEY_CLASSES_ROOT, std::string("Interface\\") + name + "\\TypeLib", points) &&
          points == StringFromCLSID(libid))
        interfaces.push_back(std::string("Interface\\") + name);
    }
    RegCloseKey(root);
  }
  for (const auto& k : interfaces) RegDeleteTree(HKEY_CLASSES_ROOT, k.c_str());
  return RegDeleteTree(HKEY_CLASSES_ROOT, libKey.c_str()) == ERROR_SUCCESS ? S_OK : REGDB_E_WRITEREGDB;
}

std::string registeredTypeLibraryVersion(const GUID& libid) {
  HKEY key = nullptr;
  const std::string libKey = "TypeLib\\" + StringFromCLSID(libid);
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char name[64];
  DWORD size = sizeof name;
  std::string v;
  if (RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) v = name;
  RegCloseKey(key);
  return v;
}

}  // namespace platform::ole
