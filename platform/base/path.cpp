/*
 * Takes desktop-style paths apart as plain text, turns them into POSIX paths and finds the file on
 * disk whatever the case of its name. A path goes through toNative, which replaces the drive
 * letter by its folder from the drive table and settles "..", and then resolve, which looks at the
 * disk and matches names folder by folder when the exact path is missing. The drive table comes
 * from the environment first and then from a mutex-guarded cache of drives.ini, shared by the
 * callers of fileDrives. The text functions such as fileName, directory and join never touch the
 * disk.
 */
#include "platform/base/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/base/dirs.h"

namespace platform::path {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char driveLetter(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])))
    return static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  return 0;
}

std::string_view withoutDrive(std::string_view p) { return driveLetter(p) ? p.substr(2) : p; }

bool isAbsolute(std::string_view p) {
  auto rest = withoutDrive(p);
  return !rest.empty() && isSeparator(rest[0]);
}

static size_t lastSeparator(std::string_view p) {
  // The test comes before the decrement, so the unsigned index covers size-1 down to 0 and an
  // empty path ends at once.
  for (size_t i = p.size(); i-- > 0;)
    if (isSeparator(p[i])) return i;
  return std::string_view::npos;
}

std::string fileName(std::string_view p) {
  auto rest = withoutDrive(p);
  auto i = lastSeparator(rest);
  return std::string(i == std::string_view::npos ? rest : rest.substr(i + 1));
}

// Keeps the separator when it is the root itself: "C:\a.sec" gives "C:\", while "C:\x\a.sec" gives
// "C:\x" and "C:a.sec" gives "C:".
std::string directory(std::string_view p) {
  size_t prefix = driveLetter(p) ? 2 : 0;
  auto rest = p.substr(prefix);
  auto i = lastSeparator(rest);
  if (i == std::string_view::npos) return std::string(p.substr(0, prefix));
  if (i == 0) return std::string(p.substr(0, prefix + 1));  // "C:\" or "/"
  return std::string(p.substr(0, prefix + i));
}

std::string extension(std::string_view p) {
  auto name = fileName(p);
  auto dot = name.rfind('.');
  // A name that starts with its only dot, such as ".profile", is all stem and has no extension.
  // This also holds for "..".
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

std::string stem(std::string_view p) {
  auto name = fileName(p);
  auto ext = extension(name);
  return name.substr(0, name.size() - ext.size());
}

std::string join(std::string_view dir, std::string_view name) {
  if (dir.empty() || isAbsolute(name) || driveLetter(name)) return std::string(name);
  std::string out(dir);
  // A bare "C:" gets no separator, because "C:" with "a.sec" must stay "C:a.sec"; adding one would
  // make the path rooted.
  if (isSeparator(out.back()) || (out.size() == 2 && driveLetter(out))) return out.append(name);
  char sep = '/';
  // The first separator found in the folder decides, so "C:\ZEV" joined with "DATA" gives
  // "C:\ZEV\DATA".
  for (char c : dir)
    if (isSeparator(c)) { sep = c; break; }
  out.push_back(sep);
  return out.append(name);
}

std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  auto rest = withoutDrive(p);
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !isSeparator(rest[j])) ++j;
    if (j > i) {
      auto name = rest.substr(i, j - i);
      // Dropping "." here means that toNative has ".." as its one special name to deal with.
      if (name != ".") out.emplace_back(name);
    }
    i = j;
  }
  return out;
}

namespace {

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Lets toNative add its own separator after the root. The size test keeps a lone "/" from becoming
// "".
std::string withoutTrailingSlash(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The [Drives] section of drives.ini, read again when the file (or the
// Windows directory) changes.
std::array<std::string, 26> fileDrives() {
  // These statics describe the last file read and are touched only under the lock. Callers get a
  // copy of the table, so a later reload cannot change it under them.
  static std::mutex m;
  static std::string cachedPath;
  static struct timespec cachedTime {};
  static off_t cachedSize = -1;
  static std::array<std::string, 26> cached;
  const std::string file = platform::dirs::windowsDirectory() + "/drives.ini";
  struct stat st {};
  const bool present = ::stat(file.c_str(), &st) == 0;
  std::lock_guard lk(m);
  // A size of -1 stands for a missing file, which keeps it apart from an empty one. Creating or
  // removing the file therefore counts as a change.
  const off_t size = present ? st.st_size : -1;
  if (file == cachedPath && size == cachedSize && st.st_mtim.tv_sec == cachedTime.tv_sec &&
      st.st_mtim.tv_nsec == cachedTime.tv_nsec)
    return cached;
  cachedPath = file;
  cachedSize = size;
  cachedTime = st.st_mtim;
  // Emptied before reading, so a letter whose line was removed does not keep its old folder.
  cached = {};
  if (!present) return cached;
  std::ifstream in(file);
  std::string line;
  bool inDrives = false;
  while (std::getline(in, line)) {
    const std::string t = trimmed(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[') {
      // Blanks and case do not matter: "[ drives ]" opens the section too. Any other line starting
      // with '[' closes it.
      inDrives = t.size() >= 2 && t.back() == ']' && equalNoCase(trimmed(std::string_view(t).substr(1, t.size() - 2)), "Drives");
      continue;
    }
    const size_t eq = t.find('=');
    if (!inDrives || eq == std::string::npos) continue;
    const std::string key = trimmed(std::string_view(t).substr(0, eq));
    const std::string value = trimmed(std::string_view(t).substr(eq + 1));
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0])) || value.empty()) continue;
    // The letter gives the index, 'd' becoming 'D' - 'A' = 3. When a letter has two lines, the
    // later one wins.
    cached[static_cast<size_t>(std::toupper(static_cast<unsigned char>(key[0])) - 'A')] = withoutTrailingSlash(value);
  }
  return cached;
}

// The folder a letter names, "" when neither the environment nor the file
// maps it.
std::string mappedRoot(char letter) {
  const int up = std::toupper(static_cast<unsigned char>(letter));
  if (up < 'A' || up > 'Z') return {};
  std::string var = "ZEV_DRIVE_";
  var.push_back(static_cast<char>(up));
  // The environment wins over the file, and an empty variable falls through to it.
  if (const char* v = std::getenv(var.c_str()); v && *v) return withoutTrailingSlash(v);
  return fileDrives()[static_cast<size_t>(up - 'A')];
}

}  // namespace

std::string driveRoot(char letter) {
  std::string root = mappedRoot(letter);
  return root.empty() ? "/" : root;
}

bool driveMapped(char letter) {
  return std::toupper(static_cast<unsigned char>(letter)) == 'C' || !mappedRoot(letter).empty();
}

std::string mappedDrives() {
  // Takes the table once for the whole loop; asking driveMapped for each letter would stat the
  // file again and again.
  const std::array<std::string, 26> file = fileDrives();
  std::string out;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string var = "ZEV_DRIVE_";
    var.push_back(d);
    const char* v = std::getenv(var.c_str());
    if (d == 'C' || (v && *v) || !file[static_cast<size_t>(d - 'A')].empty()) out.push_back(d);
  }
  return out;
}

// Works on the text alone, so ".." removes the name before it without following links. With C at
// "/", "C:\ZEV\..\DATA" keeps ZEV, drops it at "..", adds DATA and gives "/DATA". A relative
// "../../a" keeps both "..", as nothing before them can be removed.
std::string toNative(std::string_view p) {
  std::string root;
  bool absolute = isAbsolute(p);
  if (char d = driveLetter(p)) {
    root = driveRoot(d);
    // "C:x" has no separator after the drive, yet it is taken from the drive's root, as there is
    // no current folder per drive.
    absolute = true;
  } else if (absolute) {
    root = "/";
  }
  std::vector<std::string> kept;
  for (auto& name : components(p)) {
    if (name == ".." && !kept.empty() && kept.back() != "..") kept.pop_back();
    else if (name == ".." && absolute) continue;  // above the root stays at the root
    else kept.push_back(std::move(name));
  }
  std::string out = root;
  for (auto& name : kept) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out += name;
  }
  // A relative path whose names cancel out, such as "a/..", means the current folder.
  if (out.empty()) out = ".";
  return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

static bool statOk(const std::string& p, struct stat* st = nullptr) {
  struct stat local;
  return ::stat(p.c_str(), st ? st : &local) == 0;
}

// Finds name in folder dir without regard to case; exact match first.
static bool matchInFolder(const std::string& dir, const std::string& name, std::string* found) {
  // The holder closes the folder on each way out, including the return from inside the loop.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return false;
  while (auto* e = ::readdir(d.get())) {
    // The first hit in the folder's own listing order is taken. If two names differ only in case,
    // that order decides between them.
    if (equalNoCase(e->d_name, name)) {
      *found = e->d_name;
      return true;
    }
  }
  return false;
}

// resolve for a native path whose exact name is known not to be there.
static std::string resolveMissing(const std::string& native) {
  // Walk the names, matching each one without regard to case.
  bool absolute = native[0] == '/';
  std::string out = absolute ? "/" : "";
  size_t i = absolute ? 1 : 0;
  while (i <= native.size()) {
    size_t j = native.find('/', i);
    if (j == std::string::npos) j = native.size();
    std::string name = native.substr(i, j - i);
    if (!name.empty()) {
      std::string candidate = out + name;
      // Trying the name as given first lets an exact match win and spares listing the folder.
      if (!statOk(candidate)) {
        std::string found;
        // No match: what was resolved so far, then the rest as named.
        if (name == ".." || !matchInFolder(out.empty() ? "." : out, name, &found)) return out + native.substr(i);
        candidate = out + found;
      }
      // The walk goes on from the spelling found on disk: for "/DATA/IBM.SEC" with a folder
      // "data", the next look-up is in "/data/".
      out = candidate;
      if (j < native.size()) out.push_back('/');
    }
    i = j + 1;
  }
  return out;
}

// The result may name nothing on disk, so callers that need the file must still test it.
std::string resolve(std::string_view p) {
  std::string native = toNative(p);
  if (statOk(native)) return native;
  return resolveMissing(native);
}

bool exists(std::string_view p) { return statOk(resolve(p)); }

bool isDirectory(std::string_view p) {
  struct stat st;
  return statOk(resolve(p), &st) && S_ISDIR(st.st_mode);
}

bool existsNotDirectory(std::string_view p) {
  // The exact name's stat answers most calls; only a miss looks further.
  const std::string native = toNative(p);
  struct stat st;
  // The second stat overwrites st, so the test below sees the file that was matched, not the
  // failed first try.
  if (!statOk(native, &st) && !statOk(resolveMissing(native), &st)) return false;
  return !S_ISDIR(st.st_mode);
}

}  // namespace platform::path
