#pragma once
// Private profile files ("KASTELON.INI"), with the semantics of Windows:
//
//  - A file name without a folder lies in the Windows directory; a name with
//    one is taken as it is (relative to the current folder). Names are looked
//    up without regard to case (platform::path::resolve). A null file name
//    means WIN.INI, the file of GetProfileString.
//  - "[Section]" lines open sections; "key=value" lines belong to the last
//    one. Section and key names match without regard to case and around
//    blanks; the first section and the first key of a name count. Values
//    lose surrounding blanks and one pair of surrounding quotes (' or ").
//    Lines beginning with ';' are comments.
//  - Reading a missing file, section or key gives the default; a key with an
//    empty value gives the empty text.
//  - Writing changes only the lines concerned: comments, blank lines and
//    other lines stay as they were, and so does the file's line ending.
//    The file is replaced through a temporary file in its folder; when that
//    fails the old file stays and the call returns FALSE. Writers in other
//    processes are kept out by a lock on the folder for the duration.
//  - Texts that would break the file's lines are refused (FALSE,
//    ERROR_INVALID_PARAMETER): line breaks anywhere, '=' in a key, ']' in a
//    section name, a key that begins with '[' or ';'.
#include <string>

#include "platform/win32/types.h"

// Value of key in section; with a null section: the section names; with a
// null key: the key names of the section. Lists are zero-separated and end
// with two zeros. Returns the characters copied without the final zero; a
// value that does not fit is cut to size-1 characters (returns size-1), a
// list that does not fit is cut and ends in two zeros (returns size-2). The
// default loses trailing blanks; null means "".
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buf, DWORD size, LPCSTR file);
// The number at the start of the value (optional sign, then digits; 0 when
// there are none); the default when the key is missing.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
// The section's lines as "key=value" strings, zero-separated, ending in two
// zeros; truncation as for lists above.
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buf, DWORD size, LPCSTR file);
DWORD GetPrivateProfileSectionNames(LPSTR buf, DWORD size, LPCSTR file);
// Sets key = value, creating the file and the section as needed. A null
// value deletes the key, a null key deletes the section with all its lines.
// All three null: nothing to do (TRUE).
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Replaces the section's lines with `lines` ("key=value" strings, each
// ending in a zero, the list in a second zero); null deletes the section.
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR lines, LPCSTR file);

// The same on WIN.INI in the Windows directory.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buf, DWORD size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

inline DWORD GetPrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileString(s, k, d, b, n, f);
}
inline UINT GetPrivateProfileIntA(LPCSTR s, LPCSTR k, INT d, LPCSTR f) { return GetPrivateProfileInt(s, k, d, f); }
inline DWORD GetPrivateProfileSectionA(LPCSTR s, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileSection(s, b, n, f);
}
inline DWORD GetPrivateProfileSectionNamesA(LPSTR b, DWORD n, LPCSTR f) { return GetPrivateProfileSectionNames(b, n, f); }
inline BOOL WritePrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  return WritePrivateProfileString(s, k, v, f);
}
inline BOOL WritePrivateProfileSectionA(LPCSTR s, LPCSTR l, LPCSTR f) { return WritePrivateProfileSection(s, l, f); }
inline DWORD GetProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n) { return GetProfileString(s, k, d, b, n); }
inline UINT GetProfileIntA(LPCSTR s, LPCSTR k, INT d) { return GetProfileInt(s, k, d); }
inline BOOL WriteProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v) { return WriteProfileString(s, k, v); }

namespace platform::win32 {
// The native path that a profile file name stands for.
std::string profilePath(LPCSTR file);
}  // namespace platform::win32
