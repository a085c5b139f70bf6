/*
 * Holds a path as the text it was given and works on it in three ways. Equality, hash and order go
 * through foldedNative, so they agree with each other whatever the spelling of the path. Splitting
 * and joining are left to the platform::path functions, with buildPath as the one place that puts
 * changed parts together again. Calls on the disk use the resolved form, while the stored text
 * stays as written. Folder searches share matchingEntries, which filters and sorts the names.
 */
#include "platform/vcl/vpathstring.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>

#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/vcl/vcollection.h"

namespace pp = platform::path;

namespace {

// The common key of isEqual, hash and compare; a change here changes all three together, which
// keeps equal paths on equal hashes. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which bytes above 127 are where char is signed.
std::string foldedNative(std::string_view p) {
  std::string n = pp::toNative(p);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

// Compares letter by letter without case; when one name is the start of the other, the shorter
// comes first. Names that differ only in case fall back to byte order, so "A.txt" sorts before
// "a.txt" and the result does not depend on the order in which readdir delivers them.
bool lessNoCase(const std::string& a, const std::string& b) {
  auto fold = [](unsigned char c) { return std::tolower(c); };
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    int x = fold(static_cast<unsigned char>(*ia)), y = fold(static_cast<unsigned char>(*ib));
    if (x != y) return x < y;
  }
  if (ia == a.end() && ib == b.end()) return a < b;  // same letters: a stable order
  return ia == a.end();
}

// The matching entries of folder, sorted; false when it cannot be read.
bool matchingEntries(const std::string& folder, const char* pattern, int attributes, std::vector<std::string>& out) {
  // Cleared before the folder is opened, so a caller that ignores a false result sees an empty
  // list.
  out.clear();
  std::string dir = folder.empty() ? std::string(".") : pp::resolve(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return false;
  // A null or empty pattern matches like "*".
  std::string pat = pattern && *pattern ? pattern : "*";
  while (auto* e = ::readdir(d.get())) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !VString::fileNameMatch(name, pat)) continue;
    struct stat st;
    // stat follows symbolic links, so a link counts as what it points to; an entry that cannot be
    // examined, such as a dangling link, is left out.
    if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
    // Folders pass only with the Directory bit, and anything else must be a regular file, so
    // sockets, pipes and devices are skipped. The other attribute bits have no effect here.
    if (S_ISDIR(st.st_mode) ? !(attributes & VPathString::Directory) : !S_ISREG(st.st_mode)) continue;
    out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end(), lessNoCase);
  return true;
}

}  // namespace

VPathString::VPathString(std::string_view directory, std::string_view name) : VString(pp::join(directory, name)) {}

VPathString::~VPathString() = default;

bool VPathString::isEqual(const VObject* other) const {
  auto* s = dynamic_cast<const VString*>(other);
  return s && (s == this || foldedNative(view()) == foldedNative(s->view()));
}

// Runs over the same folded text that isEqual compares. The unsigned product wraps, which is well
// defined.
uint32_t VPathString::hash() const {
  uint32_t h = 2166136261u;
  for (unsigned char c : foldedNative(view())) h = (h ^ c) * 16777619u;
  return h;
}

// An object that is not a VString has no path to compare and gets the base class order. For
// strings the sign alone of the text comparison is returned.
int VPathString::compare(const VObject* other) const {
  auto* s = dynamic_cast<const VString*>(other);
  if (!s) return VObject::compare(other);
  int c = foldedNative(view()).compare(foldedNative(s->view()));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

char VPathString::driveLetter() const { return pp::driveLetter(view()); }

bool VPathString::driveOf(VString& out) const {
  if (!driveLetter()) {
    out.reset();
    return false;
  }
  out = view().substr(0, 2);
  return true;
}

std::string VPathString::directory() const { return pp::directory(view()); }
std::string VPathString::name() const { return pp::fileName(view()); }
std::string VPathString::stem() const { return pp::stem(view()); }
std::string VPathString::extension() const { return pp::extension(view()); }
bool VPathString::isAbsolute() const { return pp::isAbsolute(view()); }

// Assigns even when the part is empty, so out never keeps text from an earlier call.
static bool fill(VString& out, std::string s) {
  out = std::string_view(s);
  return !s.empty();
}

bool VPathString::directoryOf(VString& out) const { return fill(out, directory()); }
bool VPathString::nameOf(VString& out) const { return fill(out, name()); }
bool VPathString::stemOf(VString& out) const { return fill(out, stem()); }

bool VPathString::suffixOf(VString& out) const {
  std::string ext = extension();
  // The empty case is kept apart because substr(1) on an empty string throws.
  return fill(out, ext.empty() ? ext : ext.substr(1));
}

// Splits the current path, replaces the parts that were given, then joins them. The order of the
// steps sets precedence: drive is applied after dir, and ext after name. With "C:\ZEV\IBM.SEC",
// dir "D:\X" and drive "E", the drive part goes from "C:" to "D:" to "E:".
VPathString& VPathString::buildPath(const char* drive, const char* dir, const char* name, const char* ext) {
  // A view into this object's own text, read again further down, so the object may be assigned
  // only as the last step.
  std::string_view whole = view();
  std::string drivePart(whole.substr(0, pp::driveLetter(whole) ? 2 : 0));
  std::string_view rest = pp::withoutDrive(whole);
  std::string folder = pp::directory(rest);
  std::string stemPart = pp::stem(rest);
  std::string extPart = pp::extension(rest);

  if (dir) {
    std::string_view d(dir);
    // A folder with its own drive, or rooted without one, decides the drive.
    if (pp::driveLetter(d)) drivePart = std::string(d.substr(0, 2));
    else if (pp::isAbsolute(d)) drivePart.clear();
    folder = std::string(pp::withoutDrive(d));
  }
  if (drive) {
    // Only the first character counts: "E" and "E:" both give "E:", while "" or a text not
    // starting with a letter leaves the path without a drive.
    drivePart.clear();
    if (std::isalpha(static_cast<unsigned char>(drive[0]))) drivePart = std::string(1, drive[0]) + ":";
  }
  if (name) {
    // Both parts are replaced together, so the old extension does not survive a new name unless
    // ext supplies it again.
    stemPart = pp::stem(name);
    extPart = pp::extension(name);
  }
  if (ext) {
    std::string_view e(ext);
    // "txt" and ".txt" both become ".txt"; an empty text removes the extension.
    extPart = e.empty() || e[0] == '.' ? std::string(e) : "." + std::string(e);
  }
  std::string file = stemPart + extPart;
  // A folder without a separator of its own ("a" of "a\b.txt") keeps the
  // separator that the path or the folder argument was written with.
  if (!file.empty() && !folder.empty() && std::none_of(folder.begin(), folder.end(), pp::isSeparator)) {
    // A given dir is searched alone: for "data" no separator is found, and the choice is left to
    // pp::join even if the old path had one. For "a\b.txt" without dir, folder "a" becomes "a\".
    std::string_view written = dir ? std::string_view(dir) : whole;
    auto sep = std::find_if(written.begin(), written.end(), pp::isSeparator);
    if (sep != written.end()) folder.push_back(*sep);
  }
  *this = std::string_view(drivePart + (file.empty() ? folder : pp::join(folder, file)));
  return *this;
}

VPathString& VPathString::join(std::string_view name) {
  *this = std::string_view(pp::join(view(), name));
  return *this;
}

// The copy supplies the terminating zero that buildPath's C strings need. An empty ext arrives as
// "", not null, and so removes the extension.
VPathString& VPathString::setExtension(std::string_view ext) { return buildPath(nullptr, nullptr, nullptr, std::string(ext).c_str()); }

std::string VPathString::native() const { return pp::toNative(view()); }
std::string VPathString::resolved() const { return pp::resolve(view()); }

static bool statOf(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

bool VPathString::exists() const { return pp::exists(view()); }
bool VPathString::isDirectory() const { return pp::isDirectory(view()); }

bool VPathString::isFile() const {
  struct stat st;
  return statOf(resolved(), st) && S_ISREG(st.st_mode);
}

int64_t VPathString::fileSize() const {
  struct stat st;
  return statOf(resolved(), st) ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t VPathString::modifyTime() const {
  struct stat st;
  return statOf(resolved(), st) ? static_cast<int64_t>(st.st_mtime) : 0;
}

// The type must be known first, since rmdir takes folders and unlink takes files. rmdir refuses a
// folder that still has entries.
bool VPathString::remove() const {
  std::string p = resolved();
  struct stat st;
  if (!statOf(p, st)) return false;
  return (S_ISDIR(st.st_mode) ? ::rmdir(p.c_str()) : ::unlink(p.c_str())) == 0;
}

// Both names are resolved for the call, but this path then takes the text of the new one as
// written. An existing file at the target is replaced, as POSIX rename does.
bool VPathString::rename(const VPathString& to) {
  if (::rename(resolved().c_str(), to.resolved().c_str()) != 0) return false;
  *this = to.view();
  return true;
}

bool VPathString::makeDirectory() const { return platform::dirs::makeDirectories(resolved()); }

// Affects the whole process: relative paths in all threads are looked up from the new folder
// afterwards.
bool VPathString::setCurrent() const { return ::chdir(resolved().c_str()) == 0; }

bool VPathString::asCurrent() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return false;
  std::string dir = buf;
  // The root is already "/" and stays so, while "/home" becomes "/home/".
  if (dir.back() != '/') dir.push_back('/');
  *this = std::string_view(dir);
  return true;
}

int VPathString::findFile(const char* pattern, int attributes) {
  std::vector<std::string> names;
  if (!matchingEntries(str(), pattern, attributes, names)) return 3;
  if (names.empty()) return 2;
  *this = std::string_view(isEmpty() ? names.front() : pp::join(view(), names.front()));
  return 0;
}

// An unreadable folder gives an empty list, just as one without matches does; findFile tells the
// two apart.
std::vector<std::string> VPathString::listNames(const char* pattern, int attributes) const {
  std::vector<std::string> names;
  matchingEntries(str(), pattern, attributes, names);
  return names;
}

uint32_t VPathString::listNames(VOrdCollect& out, const char* pattern, int attributes) const {
  uint32_t n = 0;
  for (auto& name : listNames(pattern, attributes))
    if (out.add(new VString(std::string_view(name)))) ++n;
  return n;
}
