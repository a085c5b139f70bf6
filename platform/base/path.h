#pragma once
// The one path policy of the suite.
//
// Stored files, settings and the user name paths the way the desktop did:
// "C:\ZEV\DATA\IBM.SEC", "..\charts\daily.cht", "data/ibm.sec". Here both '\'
// and '/' separate, names keep their case, and a leading drive letter ("C:")
// is recognised and mapped to a folder (ZEV_DRIVE_C, else the file-system
// root). Opening an existing file falls back to a case-insensitive look-up
// of each name in its folder, so "SECURITY.IDX" finds "security.idx".
#include <string>
#include <string_view>
#include <vector>

namespace platform::path {

bool isSeparator(char c);

// 'C' for "C:\x" or "c:x"; 0 when the path has no drive letter.
char driveLetter(std::string_view p);
// The path without its drive prefix.
std::string_view withoutDrive(std::string_view p);
// Rooted at a separator, or with a drive letter and a separator.
bool isAbsolute(std::string_view p);

// The last name ("IBM.SEC"), the folder before it ("C:\ZEV\DATA", "" for a
// bare name), the extension with its dot (".SEC", "" for none).
std::string fileName(std::string_view p);
std::string directory(std::string_view p);
std::string extension(std::string_view p);
std::string stem(std::string_view p);

// Joins a folder and a relative name with the folder's own separator (or '/'
// when it has none); an absolute name is returned as it is.
std::string join(std::string_view dir, std::string_view name);

// The names of a path, separators and "." removed; ".." kept.
std::vector<std::string> components(std::string_view p);

// The path in POSIX form: separators become '/', a drive letter becomes its
// mapped folder, repeated separators collapse, "." and resolvable ".."
// disappear. A relative path stays relative.
std::string toNative(std::string_view p);

// Native form of p; when that does not exist, each name is matched without
// regard to case in its folder. Returns the path that exists, or the plain
// native form when nothing matches (so a new file is created as named).
std::string resolve(std::string_view p);

// Whether p (after resolve) names an existing file or folder.
bool exists(std::string_view p);
bool isDirectory(std::string_view p);

// Case-insensitive ASCII comparison, the way the desktop compared names.
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace platform::path
