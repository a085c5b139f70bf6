/*
 * Reads and writes INI files through the Win32 profile calls. A reading call loads the whole file
 * into a Document, looks up the section or key and copies the result into the caller's buffer. A
 * writing call first checks its texts, then passes a small edit to modify, which locks the folder,
 * loads, edits and replaces the file. Document keeps the raw lines and classifies them anew at
 * each lookup, so untouched lines go back with their text unchanged. Nothing is cached between
 * calls, and the WIN.INI calls are the same ones with a null file name.
 */
#include "platform/win32/profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/sys_util.h"

namespace platform::win32 {

namespace {

// Returns a view into its argument, so the result lives no longer than the text passed in.
std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Other is a line with no usable key, such as "abc" or "=5"; it is kept, and listed by
// sectionLines.
enum class Kind { Blank, Comment, Header, Key, Other };

// The views point into the classified line and go stale when that line is changed or erased.
struct Line {
  Kind kind;
  std::string_view name;   // section or key
  std::string_view value;  // key's value as written
};

Line classify(std::string_view raw) {
  std::string_view t = trim(raw);
  if (t.empty()) return {Kind::Blank, {}, {}};
  // Comment and header are tested before '=' is looked for, so ";a=1" is a comment and "[a=b]" a
  // header.
  if (t[0] == ';') return {Kind::Comment, {}, {}};
  if (t[0] == '[') {
    size_t close = t.find(']');
    // Text after the first ']' is ignored, and without one the rest of the line is the name: "[
    // Main ] x" and "[Main" both give "Main".
    return {Kind::Header, trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)), {}};
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos || trim(t.substr(0, eq)).empty()) return {Kind::Other, t, {}};
  // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
  return {Kind::Key, trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

std::string unquote(std::string_view v) {
  // The length test keeps a lone quote as it is. Blanks inside the quotes survive, because the
  // value was trimmed before.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// A profile file as its lines, so that a change touches only its own lines.
class Document {
 public:
  void parse(const std::string& content) {
    std::string_view s = content;
    // Taken off so that a header on the first line still begins with '['; serialize puts it back.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") {
      bom_ = std::string(s.substr(0, 3));
      s.remove_prefix(3);
    }
    size_t lf = s.find('\n');
    // The first line break decides for the whole file; a text without one keeps the default.
    if (lf != std::string_view::npos) eol_ = lf > 0 && s[lf - 1] == '\r' ? "\r\n" : "\n";
    lines_.clear();
    // Remembers whether the last line was ended, so that "a\nb" is not given a line break by a
    // change elsewhere. Empty text counts as ended.
    finalEol_ = s.empty() || s.back() == '\n';
    size_t i = 0;
    while (i < s.size()) {
      size_t e = s.find('\n', i);
      if (e == std::string_view::npos) e = s.size();
      std::string_view l = s.substr(i, e - i);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      lines_.emplace_back(l);
      i = e + 1;
    }
  }

  std::string serialize() const {
    std::string out = bom_;
    for (size_t i = 0; i < lines_.size(); ++i) {
      out += lines_[i];
      // Line endings are not stored in lines_, so they are added here; the last line gets one only
      // if finalEol_ says so.
      if (i + 1 < lines_.size() || finalEol_) out += eol_;
    }
    return out;
  }

  // Index of the first header of that name, or npos.
  size_t findSection(std::string_view name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      Line l = classify(lines_[i]);
      if (l.kind == Kind::Header && path::equalNoCase(l.name, trim(name))) return i;
    }
    return npos;
  }
  // One past the section's last line: the next header or the end.
  size_t sectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && classify(lines_[i]).kind != Kind::Header) ++i;
    return i;
  }

  std::vector<std::string> sectionNames() const {
    std::vector<std::string> out;
    for (auto& raw : lines_) {
      Line l = classify(raw);
      if (l.kind != Kind::Header || l.name.empty()) continue;  // "[]" would end the list early
      bool seen = false;
      // Repeated sections are listed once, in the spelling of the first, which is also the one
      // that findSection finds.
      for (auto& n : out) seen = seen || path::equalNoCase(n, l.name);
      if (!seen) out.emplace_back(l.name);
    }
    return out;
  }

  std::vector<std::string> keyNames(size_t header) const {
    std::vector<std::string> out;
    for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
      Line l = classify(lines_[i]);
      if (l.kind != Kind::Key) continue;
      bool seen = false;
      for (auto& n : out) seen = seen || path::equalNoCase(n, l.name);
      if (!seen) out.emplace_back(l.name);
    }
    return out;
  }

  std::vector<std::string> sectionLines(size_t header) const {
    std::vector<std::string> out;
    for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
      Line l = classify(lines_[i]);
      // Keys are rebuilt without the blanks around '=', so "a = 1" is listed as "a=1". Quotes
      // stay, unlike in value(). Comments and blank lines are left out.
      if (l.kind == Kind::Key) out.push_back(std::string(l.name) + "=" + std::string(l.value));
      if (l.kind == Kind::Other) out.emplace_back(l.name);
    }
    return out;
  }

  std::optional<std::string> value(std::string_view section, std::string_view key) const {
    size_t h = findSection(section);
    if (h == npos) return std::nullopt;
    for (size_t i = h + 1, end = sectionEnd(h); i < end; ++i) {
      Line l = classify(lines_[i]);
      // The first match wins. An empty value comes back as an empty string, distinct from nullopt,
      // so callers use their default only for a missing key.
      if (l.kind == Kind::Key && path::equalNoCase(l.name, trim(key))) return unquote(l.value);
    }
    return std::nullopt;
  }

  // Changes; each returns whether the document changed.
  bool setValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string k(trim(key));
    size_t h = ensureSection(section);
    // lastKey starts at the header, so a key new to an empty section goes right below it.
    size_t end = sectionEnd(h), lastKey = h;
    for (size_t i = h + 1; i < end; ++i) {
      Line l = classify(lines_[i]);
      if (l.kind != Kind::Key && l.kind != Kind::Other) continue;
      lastKey = i;
      if (l.kind == Kind::Key && path::equalNoCase(l.name, k)) {
        // Keeps the key's spelling from the file, while blanks around '=' and old quotes go:
        // setting "name" to 2 turns "Name = 1" into "Name=2".
        std::string line = std::string(l.name) + "=" + std::string(value);
        // An unchanged line reports false, which spares modify the rewrite of the file.
        if (lines_[i] == line) return false;
        lines_[i] = line;
        return true;
      }
    }
    // Goes after the last key, ahead of trailing blanks and comments: in "[A]", "x=1", "", "[B]"
    // lastKey is 1 and the new line lands at index 2, before the blank one.
    insert(lastKey + 1, k + "=" + std::string(value));
    return true;
  }

  bool deleteKey(std::string_view section, std::string_view key) {
    size_t h = findSection(section);
    if (h == npos) return false;
    bool changed = false;
    // Goes on after a match, since a repeated key left behind would become the value found next.
    // The section's end is worked out again each round because erasing shifts it.
    for (size_t i = h + 1; i < sectionEnd(h);) {
      Line l = classify(lines_[i]);
      if (l.kind == Kind::Key && path::equalNoCase(l.name, trim(key))) {
        lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(i));
        changed = true;
      } else {
        ++i;
      }
    }
    return changed;
  }

  bool deleteSection(std::string_view section) {
    size_t h = findSection(section);
    if (h == npos) return false;
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(h), lines_.begin() + static_cast<ptrdiff_t>(sectionEnd(h)));
    return true;
  }

  void replaceSection(std::string_view section, const std::vector<std::string>& body) {
    size_t h = ensureSection(section);
    // Erases up to but not including the next header, so the section's comments and blank lines go
    // along with its keys.
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(h + 1), lines_.begin() + static_cast<ptrdiff_t>(sectionEnd(h)));
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(h + 1), body.begin(), body.end());
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  size_t ensureSection(std::string_view section) {
    size_t h = findSection(section);
    if (h != npos) return h;
    lines_.push_back("[" + std::string(trim(section)) + "]");
    // A file that lacked a final line break gets one now, as a line has been added at its end.
    finalEol_ = true;
    return lines_.size() - 1;
  }
  void insert(size_t at, std::string line) {
    // An insertion in the middle leaves the end of the file as it was; only a new last line is
    // given a line break.
    if (at >= lines_.size()) finalEol_ = true;
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at), std::move(line));
  }

  std::string bom_;
  std::string eol_ = "\r\n";  // for new files, as the desktop wrote them
  bool finalEol_ = true;
  std::vector<std::string> lines_;
};

// Reads the file; a missing file is an empty document. False when the file
// exists but cannot be read.
bool load(const std::string& native, Document* doc, bool* missing = nullptr) {
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) {
    if (missing) *missing = true;
    doc->parse({});
    return errno == ENOENT || errno == ENOTDIR;
  }
  if (missing) *missing = false;
  std::string content;
  // A directory of that name exists but holds no profile text, so it counts as unreadable and not
  // as missing.
  if (S_ISDIR(st.st_mode) || !platform::readFile(native, &content)) return false;
  doc->parse(content);
  return true;
}

// A list of names in the double-zero form, cut to size as Windows cuts it.
DWORD copyList(const std::vector<std::string>& items, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::string all;
  for (auto& s : items) {
    all += s;
    all.push_back('\0');
  }
  // Items "ab" and "c" make 5 characters with their zeros and need a size of 6. With size 5, three
  // characters ("ab" and its zero) are copied, two zeros follow and 3 is returned.
  if (all.size() + 1 <= size) {
    std::memcpy(buf, all.data(), all.size());
    buf[all.size()] = 0;
    // An empty list has no item whose zero could be the first of the two, so the second is written
    // here.
    if (all.empty() && size > 1) buf[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  // size is unsigned: with 1, size - 2 below would wrap to a huge count.
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  std::memcpy(buf, all.data(), size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

// Reads, changes through `edit` and replaces the file under the folder lock.
template <typename Edit>
BOOL modify(LPCSTR file, Edit edit) {
  std::string native = profilePath(file);
  std::string folder = path::directory(native);
  bool bare = !file || path::fileName(file) == file;
  // Only the Windows directory is created on demand; a folder named by the caller is not created
  // here.
  if (bare) dirs::makeDirectories(dirs::windowsDirectory());
  // Taken before the file is read and held until return, so that another writer's change cannot
  // fall between our read and our replacement and be lost.
  FolderLock lock(folder);
  Document doc;
  bool missing = false;
  // Stops here, because writing an empty document back would wipe out a file that merely could not
  // be read.
  if (!load(native, &doc, &missing)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Deleting a key or section that does not exist thus succeeds and leaves the file untouched.
  if (!edit(doc)) return TRUE;  // nothing changed, nothing to write
  if (!platform::writeFileAtomically(native, doc.serialize())) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

bool validSection(LPCSTR s) {
  // A ']' would cut the name short on reading: "a]b" would come back as "a".
  return s && !hasLineBreak(s) && !trim(s).empty() && std::string_view(s).find(']') == std::string_view::npos;
}
bool validKey(LPCSTR k) {
  if (!k || hasLineBreak(k)) return false;
  std::string_view t = trim(k);
  // Refuses keys that classify would read back as something else: '=' moves the split, and a
  // leading '[' or ';' makes a header or a comment.
  return !t.empty() && t.find('=') == std::string_view::npos && t[0] != '[' && t[0] != ';';
}

BOOL invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

std::string profilePath(LPCSTR file) {
  std::string name = file && *file ? file : "WIN.INI";
  // A name with a drive letter is not moved to the Windows directory, even if it has no folder.
  if (path::fileName(name) == name && path::driveLetter(name) == 0) name = path::join(dirs::windowsDirectory(), name);
  return path::resolve(name);
}

}  // namespace platform::win32

using namespace platform::win32;

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buf, DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  Document doc;
  bool missing = false;
  bool readable = load(profilePath(file), &doc, &missing);
  // Set in addition to the normal result: the caller still gets its default or an empty list.
  if (missing) SetLastError(ERROR_FILE_NOT_FOUND);
  if (!section) return copyList(readable ? doc.sectionNames() : std::vector<std::string>{}, buf, size);
  if (!key) {
    size_t h = readable ? doc.findSection(section) : Document::npos;
    return copyList(h == Document::npos ? std::vector<std::string>{} : doc.keyNames(h), buf, size);
  }
  std::optional<std::string> v;
  if (readable) v = doc.value(section, key);
  if (!v) {
    std::string_view d = defaultValue ? defaultValue : "";
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    v = std::string(d);
  }
  return copyTruncated(*v, buf, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  Document doc;
  if (!load(profilePath(file), &doc)) return static_cast<UINT>(defaultValue);
  auto v = doc.value(section, key);
  if (!v) return static_cast<UINT>(defaultValue);
  // Trimmed again, since blanks inside quotes outlive the lookup.
  std::string_view s = trim(*v);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int64_t n = 0;
  // Stops at the first character that is no digit: "12abc" gives 12, "abc" gives 0.
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > static_cast<int64_t>(UINT_MAX)) n = UINT_MAX;  // no wrap into small numbers
  }
  // Both ends are held within INT: "3000000000" gives 2147483647 and "-3000000000" gives
  // -2147483648. The 64-bit n has room for that magnitude before the sign is applied.
  if (!negative && n > INT_MAX) n = INT_MAX;
  if (negative && n > static_cast<int64_t>(INT_MAX) + 1) n = static_cast<int64_t>(INT_MAX) + 1;
  // A negative number reaches the caller as its unsigned bit pattern: -5 becomes 4294967291, and a
  // cast to INT restores it.
  return static_cast<UINT>(static_cast<INT>(negative ? -n : n));
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buf, DWORD size, LPCSTR file) {
  if (!buf || size == 0) return 0;
  Document doc;
  size_t h = Document::npos;
  if (section && load(profilePath(file), &doc)) h = doc.findSection(section);
  return copyList(h == Document::npos ? std::vector<std::string>{} : doc.sectionLines(h), buf, size);
}

DWORD GetPrivateProfileSectionNames(LPSTR buf, DWORD size, LPCSTR file) {
  // A null section asks for the list of section names, whatever the key.
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buf, size, file);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!section) return key || value ? invalid() : TRUE;
  if (!validSection(section)) return invalid();
  // A null key is dealt with before validKey, which would refuse it.
  if (!key) return modify(file, [&](Document& d) { return d.deleteSection(section); });
  if (!validKey(key)) return invalid();
  // Only null deletes; an empty value is written as "key=".
  if (!value) return modify(file, [&](Document& d) { return d.deleteKey(section, key); });
  if (hasLineBreak(value)) return invalid();
  return modify(file, [&](Document& d) { return d.setValue(section, key, value); });
}

BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR lines, LPCSTR file) {
  if (!validSection(section)) return invalid();
  if (!lines) return modify(file, [&](Document& d) { return d.deleteSection(section); });
  std::vector<std::string> body;
  // Steps over each string and its zero and stops at an empty string, the list's second zero. All
  // lines are checked before modify runs, so a refused list changes nothing.
  for (const char* p = lines; *p; p += std::strlen(p) + 1) {
    std::string_view l = p;
    // A line starting with '[' would open another section in the middle of this one.
    if (hasLineBreak(l) || trim(l).empty() || trim(l)[0] == '[') return invalid();
    body.emplace_back(l);
  }
  return modify(file, [&](Document& d) {
    d.replaceSection(section, body);
    // Reports a change without comparing, so the file is rewritten even if the lines are the same.
    return true;
  });
}

DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buf, DWORD size) {
  return GetPrivateProfileString(section, key, defaultValue, buf, size, nullptr);
}
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, nullptr);
}
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileString(section, key, value, nullptr);
}
