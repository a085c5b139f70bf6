/*
 * Builds and tests the paths of price files, under the program directory or under the data CD
 * root. Both directories are read afresh at each call, so a changed setting shows in the next
 * result. isSafeDataCdName looks at the text alone and is separate from the joining functions, so
 * a caller applies it before them.
 */
#include "secdb/secpaths.h"

#include "shell/app_dirs.h"
#include "shell/program_settings.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"

namespace secdb {

std::string programDirectory() {
  if (!g_appDir.isEmpty()) return g_appDir.str();
  return platform::dirs::programDirectory();
}

std::string absoluteFromProgramDirectory(std::string_view path) {
  // An empty path stays empty instead of turning into the program directory.
  if (path.empty() || platform::path::isAbsolute(path)) return std::string(path);
  return joinPath(programDirectory(), path);
}

std::string joinPath(std::string_view directory, std::string_view relative) {
  if (directory.empty()) return std::string(relative);
  return platform::path::join(directory, relative);
}

bool pathBelow(std::string_view path, std::string_view folder, std::string* rest) {
  while (!folder.empty() && platform::path::isSeparator(folder.back())) folder.remove_suffix(1);
  // With trailing separators gone, an empty folder and the folder itself both give false. For
  // folder "C:\data" the path "C:\data\a.dat" has its separator at index 7 and leaves "a.dat",
  // while "C:\database" has 'b' there and fails.
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (!platform::path::equalNoCase(path.substr(0, folder.size()), folder)) return false;
  if (!platform::path::isSeparator(path[folder.size()])) return false;
  if (rest) *rest = std::string(path.substr(folder.size() + 1));
  return true;
}

bool isDataCdFile(std::string_view path) {
  // The length test keeps the index in range: "AC1.dat" has 7 characters, so index 1 is read and
  // 'C' matches.
  return path.size() > 6 && (path[path.size() - 6] == 'C' || path[path.size() - 6] == 'c');
}

bool dataCdFilePath(std::string_view path, std::string& out) {
  const std::string name = platform::path::fileName(path);
  const std::string root = appDataCdRoot.str();
  if (name.empty() || root.empty()) return false;
  out = joinPath(joinPath(root, name.substr(0, 1)), name);
  return true;
}

std::string dataCdRelativePath(std::string_view path) {
  const std::string name = platform::path::fileName(path);
  if (name.empty()) return {};
  return name.substr(0, 1) + "\\" + name;
}

std::string dataCdFullPath(std::string_view relative) {
  const std::string root = appDataCdRoot.str();
  if (root.empty() || relative.empty()) return {};
  return joinPath(root, relative);
}

bool isSafeDataCdName(std::string_view name) {
  auto plain = [](std::string_view n) {
    if (n.empty() || n == ".") return false;
    if (n.find("..") != std::string_view::npos) return false;
    for (char c : n)
      if (c == ':' || c == '\\' || c == '/' || c == '\0') return false;
    return true;
  };
  if (plain(name)) return true;
  // What follows the separator must be plain too, so "a\abc.dat" passes and "a\b\c" does not.
  return name.size() >= 3 && plain(name.substr(0, 1)) && (name[1] == '\\' || name[1] == '/') && plain(name.substr(2));
}

}  // namespace secdb
