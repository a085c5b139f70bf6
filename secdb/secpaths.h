#pragma once
// Where the price database's files are: the program directory, against
// which relative price-file paths and references are resolved, and the
// data CD's file forms.
#include <string>
#include <string_view>

namespace secdb {

// The program directory (the shell's, else the platform's).
std::string programDirectory();
// A path that is not absolute, taken in the program directory.
std::string absoluteFromProgramDirectory(std::string_view path);
// A folder joined with a name relative to it, with the folder's separator.
std::string joinPath(std::string_view directory, std::string_view relative);
// Whether a path, compared without regard to case over the folder's length,
// lies in folder (the next character a separator); rest gets the part after it.
bool pathBelow(std::string_view path, std::string_view folder, std::string* rest = nullptr);

// A missing price file counts as a data-CD file when its path is longer
// than six characters and its sixth character from the end is 'C' or 'c'.
bool isDataCdFile(std::string_view path);
// The data-CD form: the CD root, a separator, the first character of the
// file name, a separator and the file name; false (out unchanged) for an
// empty file name or no CD root.
bool dataCdFilePath(std::string_view path, std::string& out);
// The relative form kept in cdPath: first character, '\', file name.
std::string dataCdRelativePath(std::string_view path);
// The full path of a relative CD path under the CD root ("" without a root).
std::string dataCdFullPath(std::string_view relative);
// Whether a file name that a data CD's index gives may be used as a path
// below a data folder: a plain name, or one character, a separator and a
// plain name. A plain name is not empty, not "." and holds no separator,
// no colon and no "..". Anything else could name a file elsewhere.
bool isSafeDataCdName(std::string_view name);

}  // namespace secdb
