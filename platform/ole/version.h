#pragma once
// Version information of module files, read from the file without loading
// it (a control file that does not declare itself self-registering must
// never run any of its code).
//
// A module's version block is its resource of type 16 (RT_VERSION), id 1,
// in its resource image (docs/resources.md): UTF-8 lines "path=value",
// the path below the root without the leading '\':
//
//   data 16 1 {
//     "VarFileInfo\\Translation=0409 04B0\n"
//     "StringFileInfo\\040904B0\\FileDescription=ZEV News Control\n"
//     "StringFileInfo\\040904B0\\OLESelfRegister=\n"
//   }
//
// "VarFileInfo\Translation" lists language and code-page pairs, each as two
// hexadecimal words; VerQueryValue gives it as the desktop does, one 32-bit
// value per pair with the language in the low word. Every other value is a
// zero-terminated string (an empty one too: it is there all the same).
//
// The file is the one LoadLibrary would load for the name
// (platform/win32/module.h): "Z.OCX" is "libZ.so" beside it when that
// exists. The image is found by its header and checked whole, so a foreign
// file simply has no version block.
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

// The bytes GetFileVersionInfo needs; 0 (last error ERROR_FILE_NOT_FOUND, or
// ERROR_RESOURCE_TYPE_NOT_FOUND for a file without a version block).
DWORD GetFileVersionInfoSize(LPCSTR file, LPDWORD handle);
// Copies the block into data (size from GetFileVersionInfoSize; a smaller
// one fails with ERROR_INSUFFICIENT_BUFFER).
BOOL GetFileVersionInfo(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// A value of the block by path ("\StringFileInfo\040904B0\ProductName",
// "\VarFileInfo\Translation"; case ignored): a pointer into the block and
// its length (characters with the terminating zero for strings, bytes for
// the translation list). FALSE when the block has no such value.
BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

inline DWORD GetFileVersionInfoSizeA(LPCSTR f, LPDWORD h) { return GetFileVersionInfoSize(f, h); }
inline BOOL GetFileVersionInfoA(LPCSTR f, DWORD h, DWORD s, LPVOID d) { return GetFileVersionInfo(f, h, s, d); }
inline BOOL VerQueryValueA(LPCVOID b, LPCSTR s, LPVOID* p, UINT* n) { return VerQueryValue(b, s, p, n); }
