// New price-file names, and references of a list's entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/path.h"
#include "platform/vcl/vstring.h"
#include "secdb/list/securitylist.h"
#include "secdb/secpaths.h"
#include "secdb/security.h"
#include "secdb/shellhooks.h"

namespace {

std::string trimmedBase(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (char t : {' ', '*', '?', '@'}) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == t) ++a;
    while (b > a && s[b - 1] == t) --b;
    s = s.substr(a, b - a);
  }
  return s;
}

// Two relative paths, case and the kind of separator ignored.
bool samePathText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (platform::path::isSeparator(a[i]) && platform::path::isSeparator(b[i])) continue;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A folder's entries in the order the folder gives them.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return names;
  while (auto* e = ::readdir(d.get())) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  return names;
}

}  // namespace

// What platform::path::exists answers for a name in the directory and for a
// name in its one-letter folder, from one reading of each: a name matches
// without regard to case; of the folders, the one of the exact name, else
// the first the directory lists that matches without regard to case.
class SecurityList::FolderNames {
 public:
  explicit FolderNames(std::string_view directory)
      : directory_(directory), native_(platform::path::toNative(directory)), resolved_(platform::path::resolve(native_)) {
    struct stat st;
    listed_ = ::stat(resolved_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    order_ = entriesOf(resolved_);
    for (const std::string& n : order_) top_.insert(lowered(n));
  }

  // What platform::path::resolve gives for a path naming a file that the
  // directory holds under no case: the resolved directory and the name as
  // given. False for any other path (the caller asks resolve).
  bool newFilePath(std::string_view path, std::string* out) const {
    if (!listed_) return false;
    const std::string native = platform::path::toNative(path);
    const std::string name = platform::path::fileName(native);
    if (name.empty() || name == "." || name == ".." || name.size() >= native.size()) return false;
    if (!sameFolder(native.substr(0, native.size() - name.size()), native_) || top_.count(lowered(name))) return false;
    std::string dir = resolved_;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    *out = dir == "/" ? dir + name : dir + "/" + name;
    return true;
  }

  ~FolderNames() { closeJournal(); }
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;

  bool isFor(std::string_view directory) const { return directory == directory_; }

  // Appends to the journal at path, kept open for the rest of the hold: a
  // run that adds many securities journals each one without looking the
  // journal up and opening it again. A journal removed meanwhile (its
  // index written) is made again, as an open for each line would.
  void appendJournal(const std::string& path, std::string_view text) {
    struct stat st;
    if (journalFd_ >= 0 && (::fstat(journalFd_, &st) != 0 || st.st_nlink == 0)) closeJournal();
    if (journalFd_ < 0) {
      const std::string native = platform::path::resolve(path);
      journalFd_ = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (journalFd_ < 0) return;
      note(native);
    }
    while (!text.empty()) {
      const ssize_t w = ::write(journalFd_, text.data(), text.size());
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      text.remove_prefix(size_t(w));
    }
  }

  void closeJournal() {
    if (journalFd_ >= 0) ::close(journalFd_);
    journalFd_ = -1;
  }

  bool has(std::string_view name) const { return top_.count(lowered(name)) != 0; }

  bool hasIn(std::string_view sub, std::string_view name) const {
    auto at = subs_.find(std::string(sub));
    if (at == subs_.end()) at = subs_.emplace(std::string(sub), readSub(sub)).first;
    return at->second.count(lowered(name)) != 0;
  }

  // A file written into the directory or into a folder already read.
  void note(std::string_view path) {
    std::string native = platform::path::toNative(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return;
    const std::string name = platform::path::fileName(native);
    const std::string parent = native.substr(0, native.size() - name.size());
    if (sameFolder(parent, native_)) {
      order_.push_back(name);
      top_.insert(lowered(name));
      for (auto at = subs_.begin(); at != subs_.end();) {  // a folder's choice may change
        if (platform::path::equalNoCase(at->first, name)) {
          chosen_.erase(at->first);
          at = subs_.erase(at);
        } else {
          ++at;
        }
      }
      return;
    }
    for (auto& [sub, names] : subs_) {
      auto chosen = chosen_.find(sub);
      if (chosen != chosen_.end() && sameFolder(parent, native_ + "/" + chosen->second)) names.insert(lowered(name));
    }
  }

 private:
  static bool sameFolder(std::string a, std::string b) {
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return a == b;
  }

  std::unordered_set<std::string> readSub(std::string_view sub) const {
    std::string found;
    for (const std::string& n : order_)
      if (n == sub) found = n;
    if (found.empty()) {
      for (const std::string& n : order_)
        if (platform::path::equalNoCase(n, sub)) {
          found = n;
          break;
        }
    }
    std::unordered_set<std::string> names;
    if (found.empty()) return names;
    chosen_[std::string(sub)] = found;
    for (const std::string& n : entriesOf(resolved_ + "/" + found)) names.insert(lowered(n));
    return names;
  }

  std::string directory_, native_, resolved_;
  bool listed_ = false;  // the directory was there to be read
  std::vector<std::string> order_;
  std::unordered_set<std::string> top_;
  mutable std::map<std::string, std::unordered_set<std::string>> subs_;
  mutable std::map<std::string, std::string> chosen_;
  int journalFd_ = -1;
};

SecurityList::ScopedFolderNames::ScopedFolderNames(SecurityList& list) : list_(list), held_(!list.folderNames_) {
  if (held_) list_.folderNames_ = std::make_shared<FolderNames>(list_.directory_.view());
}

SecurityList::ScopedFolderNames::~ScopedFolderNames() {
  if (held_) list_.folderNames_.reset();
}

bool SecurityList::appendToHeldJournal(std::string_view text) {
  if (!folderNames_ || !folderNames_->isFor(directory_.view())) return false;
  folderNames_->appendJournal(pathInDirectory(JOURNAL_FILE_NAME), text);
  return true;
}

void SecurityList::closeHeldJournal() {
  if (folderNames_) folderNames_->closeJournal();
}

void SecurityList::noteFileWritten(std::string_view path) {
  if (folderNames_ && !path.empty()) folderNames_->note(path);
}

std::string SecurityList::resolvedPath(std::string_view path) const {
  std::string native;
  if (folderNames_ && folderNames_->isFor(directory_.view()) && folderNames_->newFilePath(path, &native)) return native;
  return platform::path::resolve(path);
}

bool SecurityList::hasFile(std::string_view name) const {
  const std::string sub = std::string(name.substr(0, 1));
  if (folderNames_ && folderNames_->isFor(directory_.view()))
    return folderNames_->has(name) || folderNames_->hasIn(sub, name);
  if (platform::path::exists(pathInDirectory(name))) return true;
  return platform::path::exists(secdb::joinPath(pathInDirectory(sub), name));
}

VPathString SecurityList::makeFileName(const Security* s) const {
  if (formatKind_ != FORMAT_OWN || !s) return VPathString();
  std::string base = trimmedBase(s->symbol.str());
  if (base.empty()) base = trimmedBase(s->name.str());
  for (char& c : base)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  if (base.size() > 4) base.resize(4);
  // A name's id keeps only its first four characters and the last two
  // counter digits: a candidate whose id another entry holds would be taken
  // for that security. When a base has no free id left, shorter bases
  // (whose ids keep more counter digits) follow.
  char candidate[32];
  for (size_t length = base.size() + 1; length-- > 0;) {
    const std::string b = base.substr(0, length);
    for (int counter = 1; counter <= 9999; ++counter) {
      std::snprintf(candidate, sizeof candidate, "%s%04d%c%s", b.c_str(), counter, '.', "SEC");
      if (hasFile(candidate)) continue;
      if (itemOfId(securityIdFromFileName(candidate, FORMAT_OWN))) continue;
      return VPathString(pathInDirectory(candidate));
    }
  }
  return VPathString();
}

int16_t SecurityList::referenceOf(int32_t i, VString& out, const VPathString* base) {
  const char* f = filename(i);
  if (!f) return 0;
  std::string name = f;
  std::string rest;
  if (base && !base->isEmpty() && secdb::pathBelow(name, base->view(), &rest)) name = rest;
  out.puts(std::to_string(formatKind_ - 1) + " " + name);
  return 1;
}

int32_t SecurityList::indexOfReference(const char* reference) {
  if (!reference) return -1;
  const int16_t kind = int16_t(referenceKindNumber(reference) + 1);
  const std::string file = referenceFileName(reference);
  if (file.empty()) return -1;
  const std::string full = secdb::absoluteFromProgramDirectory(file);
  std::string rest;
  const bool here = secdb::pathBelow(full, directory_.view(), &rest);
  if (!(kind == formatKind_ && here && loaded_)) {
    if (loaded_) return -1;
    secdb::openSecurityList(this);
    if (!loaded_ || kind != formatKind_ || !secdb::pathBelow(full, directory_.view(), &rest)) return -1;
  }
  auto relativeOf = [&](int32_t i) {
    std::string r;
    const char* f = filename(i);
    return f && secdb::pathBelow(f, directory_.view(), &r) ? r : std::string();
  };
  int32_t start = 0;
  if (formatKind_ == FORMAT_OWN) {
    const std::string name = platform::path::fileName(rest);
    size_t k = 0;
    while (k < name.size() && k < 14 && !std::isdigit(static_cast<unsigned char>(name[k]))) ++k;
    const int32_t at = indexOfSymbol(name.substr(0, k).c_str(), 0);
    start = at >= 0 ? at : 0;
  }
  for (int32_t i = start; i < count(); ++i) {
    if (samePathText(relativeOf(i), rest)) return i;
    // A wrong guess from the symbol: walk the whole list instead.
    if (start != 0) {
      for (int32_t j = 0; j < count(); ++j)
        if (samePathText(relativeOf(j), rest)) return j;
      return -1;
    }
  }
  return -1;
}

int16_t SecurityList::nextReference(const char* reference, VString& out, const VPathString* base) {
  out.reset();
  const int32_t p = indexOfReference(reference);
  const int32_t next = p < 0 || p >= count() - 1 ? 0 : p + 1;
  return referenceOf(next, out, base);
}

int16_t SecurityList::previousReference(const char* reference, VString& out, const VPathString* base) {
  out.reset();
  const int32_t p = indexOfReference(reference);
  const int32_t previous = p <= 0 ? count() - 1 : p - 1;
  return referenceOf(previous, out, base);
}
