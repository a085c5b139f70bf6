#pragma once
// The one path policy of the suite.
//
// Stored files, settings and the user name paths the way the desktop did:
// "C:\ZEV\DATA\IBM.SEC", "..\charts\daily.cht", "data/ibm.sec". Here both '\'
// and '/' separate, names keep their case, and a leading drive letter ("C:")
// is recognised and mapped to a folder through the drive table (below),
// else to the file-system root. Opening an existing file falls back to a case-insensitive look-up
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
// Whether p names something there that is not a folder: one look-up where
// exists and isDirectory together make two.
bool existsNotDirectory(std::string_view p);

// The drive table. A letter maps to the folder that ZEV_DRIVE_<L> names, else
// to the folder of its line "L=/folder" in the [Drives] section of
// drives.ini in the Windows directory (platform/base/dirs.h); the file is
// read again when it changes. C is always mapped (to the root when nothing
// names it). A letter that is not mapped is a drive with nothing in it for
// whoever asks (listings, the file dialog's drives), even though its paths
// still resolve under the root.
bool driveMapped(char letter);
// The mapped letters, upper case, in order ("CX").
std::string mappedDrives();
// The folder a letter maps to ("/" for an unmapped one).
std::string driveRoot(char letter);

// Case-insensitive ASCII comparison, the way the desktop compared names.
bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace platform::path
