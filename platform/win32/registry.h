#pragma once
// The registry: keys and values in one text file (platform::dirs::
// registryFile()), shared by every process of the user.
//
// Every change is written back at once through a temporary file in the same
// folder, under an flock on that folder, after re-reading the file if
// another process changed it; every read re-reads the file when its
// identity, size or time changed on disk. A change that cannot be written
// is undone and reported as ERROR_REGISTRY_IO_FAILED; so is any change while
// the file exists but cannot be read, which is never overwritten.
//
// Names of keys and values match without regard to case and keep the case
// they were created with. Subkeys are enumerated in name order, values in
// the order they were first set. A handle names its key by path: once the
// key is deleted, calls on the handle give ERROR_KEY_DELETED.
//
// File format (UTF-8 text, '\n' line ends), written in key order:
//
//   ZEV REGISTRY 1
//
//   [HKEY_CURRENT_USER\Software\Brevant\RealTime]
//   "RealTime DLL"=sz:"Client.DLL"
//   "DispStyle0"=dword:00000003
//   "Rect"=hex:0a,00,00,00,14,00,00,00
//   @=sz:"the key's default value"
//   "Other"=hex(7):61,00,00
//
// A section line names a key by its full path below its root
// (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS);
// every key is listed, also one without values. A value line is a quoted
// name (@ for the unnamed value), '=', and the data: "sz:" a quoted string
// (REG_SZ ending in its one zero), "expand_sz:" likewise (REG_EXPAND_SZ),
// "dword:" eight hex digits (a 4-byte REG_DWORD), "qword:" sixteen (an
// 8-byte REG_QWORD), "hex:" comma-separated bytes (REG_BINARY), "hex(N):"
// the bytes of any other type N or size. Quoted text escapes '\' '"' as
// \\ \", control bytes as \n \r \t or \xHH. Lines that cannot be read are
// skipped; lines beginning with ';' are comments.
#include "platform/win32/errors.h"
#include "platform/win32/systime.h"
#include "platform/win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;  // kept like any other key
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key (never creates it): ERROR_FILE_NOT_FOUND when it is
// missing. A null or empty subKey opens the key itself again.
LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens the key, creating it and the keys above it as needed; disposition
// (when given) says which.
LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                       const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegFlushKey(HKEY key);

// The value's type and data. With data null: the size needed in *size. With
// a buffer too small: ERROR_MORE_DATA and the size needed, nothing copied.
// String values always end in a zero. A null or empty name is the unnamed
// value. ERROR_FILE_NOT_FOUND when the value is missing.
LSTATUS RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// Sets the value (the key needs KEY_SET_VALUE). A string that lacks its
// final zero gets one.
LSTATUS RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValue(HKEY key, LPCSTR name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey);
// Deletes the key's values and subkeys; with subKey, that key too.
LSTATUS RegDeleteTree(HKEY key, LPCSTR subKey);

// The index-th subkey name (in name order); *nameSize holds the buffer's
// size in characters and receives the length without the zero.
// ERROR_NO_MORE_ITEMS past the end, ERROR_MORE_DATA when the name does not fit.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                     LPDWORD classSize, LPFILETIME lastWrite);
// The index-th value (in the order first set): its name as for RegEnumKeyEx,
// type and data as for RegQueryValueEx.
LSTATUS RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                     LPBYTE data, LPDWORD dataSize);
LSTATUS RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                        LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                        LPDWORD maxValueLen, LPDWORD securityDescriptorSize, LPFILETIME lastWrite);

inline LSTATUS RegOpenKeyExA(HKEY k, LPCSTR s, DWORD o, REGSAM a, PHKEY r) { return RegOpenKeyEx(k, s, o, a, r); }
inline LSTATUS RegCreateKeyExA(HKEY k, LPCSTR s, DWORD r, LPSTR c, DWORD o, REGSAM a, const SECURITY_ATTRIBUTES* sa,
                               PHKEY out, LPDWORD d) {
  return RegCreateKeyEx(k, s, r, c, o, a, sa, out, d);
}
inline LSTATUS RegQueryValueExA(HKEY k, LPCSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD s) {
  return RegQueryValueEx(k, n, r, t, d, s);
}
inline LSTATUS RegSetValueExA(HKEY k, LPCSTR n, DWORD r, DWORD t, const BYTE* d, DWORD s) {
  return RegSetValueEx(k, n, r, t, d, s);
}
inline LSTATUS RegDeleteValueA(HKEY k, LPCSTR n) { return RegDeleteValue(k, n); }
inline LSTATUS RegDeleteKeyA(HKEY k, LPCSTR s) { return RegDeleteKey(k, s); }
inline LSTATUS RegEnumKeyExA(HKEY k, DWORD i, LPSTR n, LPDWORD ns, LPDWORD r, LPSTR c, LPDWORD cs, LPFILETIME t) {
  return RegEnumKeyEx(k, i, n, ns, r, c, cs, t);
}
inline LSTATUS RegEnumValueA(HKEY k, DWORD i, LPSTR n, LPDWORD ns, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD ds) {
  return RegEnumValue(k, i, n, ns, r, t, d, ds);
}
