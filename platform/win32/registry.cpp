/*
 * Serves the Win32 Reg calls from one text file, held in memory as a sorted map from lower-case
 * path to key. A call that reads or edits a key locks the mutex of the single Store, turns its
 * handle into a path through keyOf, which also reloads a changed file, and looks that path up in
 * the tree. Edits go as a lambda to Store::change, which runs it on a copy of the tree under the
 * folder lock and writes the text made by serialize. parse and serialize have to stay inverses,
 * since the next process sees just what the text carries.
 */
#include "platform/win32/registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/win32/sys_util.h"

namespace {

using platform::win32::lowerAscii;

// These rights carry none of the KEY_ bits that keyOf tests, so effectiveAccess widens them when a
// handle is made.
constexpr REGSAM GENERIC_READ_ = 0x80000000;
constexpr REGSAM GENERIC_WRITE_ = 0x40000000;
constexpr REGSAM GENERIC_ALL_ = 0x10000000;
constexpr REGSAM MAXIMUM_ALLOWED_ = 0x02000000;

// The data is the raw bytes as the caller sees them: a string includes its final zero, and numbers
// have their low byte first. The type does not limit the size, so a REG_DWORD of three bytes can
// be held too.
struct Value {
  std::string name;
  DWORD type;
  std::string data;
};

struct Key {
  std::string path;  // "HKEY_CURRENT_USER\Software\Brevant", in the case it was created with
  std::vector<Value> values;

  // The pointer goes into values, so it holds just until a value is added or erased. An empty name
  // finds the unnamed value.
  Value* find(std::string_view name) {
    for (auto& v : values)
      if (platform::path::equalNoCase(v.name, name)) return &v;
    return nullptr;
  }
};

// Keys by their path in lower case; the map's order is the file's order and
// the subkeys' enumeration order.
using Tree = std::map<std::string, Key>;

// The order must follow the numbers of the HKEY_ constants, because rootName indexes this array
// with them: 0x80000001 less 0x80000000 is 1, HKEY_CURRENT_USER.
const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Null means that the handle is not a root and has to be looked up in the Store's handle table.
const char* rootName(HKEY k) {
  auto v = reinterpret_cast<uintptr_t>(k);
  return v >= 0x80000000u && v <= 0x80000003u ? kRoots[v - 0x80000000u] : nullptr;
}

bool isRootPath(std::string_view p) {
  for (auto* r : kRoots)
    if (platform::path::equalNoCase(p, r)) return true;
  return false;
}

// Gives the root in the spelling of kRoots, whatever case the file used, or an empty text for an
// unknown root.
std::string canonicalRoot(std::string_view p) {
  for (auto* r : kRoots)
    if (platform::path::equalNoCase(p, r)) return r;
  return {};
}

// Cuts the last name off a path; a path without a backslash has no parent and gives an empty text.
std::string parentOf(const std::string& p) {
  auto slash = p.rfind('\\');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// ---- the text form -------------------------------------------------------

std::string quote(std::string_view s) {
  std::string out = "\"";
  // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative,
  // pass the test for c < 0x20 and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      // A line end must not reach the file as it is, because parse splits the text at '\n' before
      // it looks at quotes.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          // Two digits are written even for small bytes, since unquote takes exactly two: byte 1
          // before the letter 'a' becomes \x01a and reads back as the same two characters.
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at s[i] (the opening quote); advances i past it.
bool unquote(std::string_view s, size_t& i, std::string* out) {
  if (i >= s.size() || s[i] != '"') return false;
  out->clear();
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    // A backslash as the last character has nothing to escape, so the text is rejected.
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        // Both digits must lie inside the text; i stands on the 'x' here, and the loop's own ++i
        // then steps past the second digit.
        if (i + 2 >= s.size() || hexDigit(s[i + 1]) < 0 || hexDigit(s[i + 2]) < 0) return false;
        out->push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
        i += 2;
        break;
      }
      // Any other escaped character stands for itself, which covers the backslash and the quote.
      default: out->push_back(s[i]);
    }
  }
  // The text ended before a closing quote.
  return false;
}

std::string hexBytes(std::string_view data) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
    if (i) out.push_back(',');
    out += buf;
  }
  return out;
}

// Reads pairs of digits with a comma between them, as hexBytes writes them: "0a,00" gives two
// bytes. An empty text is valid and gives empty data.
bool parseHexBytes(std::string_view s, std::string* out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    if (i + 1 >= s.size() || hexDigit(s[i]) < 0 || hexDigit(s[i + 1]) < 0) return false;
    out->push_back(static_cast<char>(hexDigit(s[i]) * 16 + hexDigit(s[i + 1])));
    i += 2;
    if (i < s.size()) {
      if (s[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

// True when the first zero is also the last byte, so that the quoted form can drop it and
// parseValue can put it back. "ab\0" qualifies; "a\0b\0" has its first zero at 1 instead of 3 and
// is written as bytes. The test for empty data is needed: find would give npos and size() - 1
// would wrap to the same number.
bool isPlainString(const Value& v) {
  return (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !v.data.empty() && v.data.find('\0') == v.data.size() - 1;
}

std::string uintLE(std::string_view data) {
  uint64_t n = 0;
  // Starts from the last byte, as the data has its low byte first: 0a 01 00 00 gives 0x10a,
  // written as "0000010a".
  for (size_t i = data.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(data[i]);
  char buf[24];
  std::snprintf(buf, sizeof buf, data.size() == 4 ? "%08llx" : "%016llx", static_cast<unsigned long long>(n));
  return buf;
}

// Each value takes the most readable form that parseValue can turn back into the same type and
// bytes. The map's order puts a key before its subkeys, as its path is a prefix of theirs.
std::string serialize(const Tree& tree) {
  std::string out = "ZEV REGISTRY 1\n";
  for (auto& [lower, key] : tree) {
    out += "\n[" + key.path + "]\n";
    for (auto& v : key.values) {
      // A value really named "@" is written in quotes, so it cannot be mixed up with the unnamed
      // one.
      out += v.name.empty() ? std::string("@") : quote(v.name);
      out.push_back('=');
      if (isPlainString(v)) {
        out += v.type == REG_SZ ? "sz:" : "expand_sz:";
        out += quote(std::string_view(v.data).substr(0, v.data.size() - 1));
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        out += "dword:" + uintLE(v.data);
      } else if (v.type == REG_QWORD && v.data.size() == 8) {
        out += "qword:" + uintLE(v.data);
      } else if (v.type == REG_BINARY) {
        out += "hex:" + hexBytes(v.data);
      } else {
        // Takes what the forms above cannot hold, such as REG_MULTI_SZ, a string with a zero
        // inside or a REG_DWORD that is not four bytes long. The type goes in hex, so REG_QWORD of
        // an odd size starts with "hex(b):".
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf + hexBytes(v.data);
      }
      out.push_back('\n');
    }
  }
  return out;
}

// The reverse of uintLE: wants exactly two digits for each byte and stores the low byte first, so
// "0000010a" with bytes = 4 gives 0a 01 00 00.
bool parseNumber(std::string_view s, size_t bytes, std::string* out) {
  if (s.size() != bytes * 2) return false;
  uint64_t n = 0;
  for (char c : s) {
    if (hexDigit(c) < 0) return false;
    n = n * 16 + static_cast<uint64_t>(hexDigit(c));
  }
  out->clear();
  for (size_t i = 0; i < bytes; ++i) out->push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return true;
}

// On false, v may be partly filled, so the caller has to drop it.
bool parseValue(std::string_view line, Value* v) {
  size_t i = 0;
  if (line.starts_with('@')) {
    v->name.clear();
    i = 1;
  } else if (!unquote(line, i, &v->name)) {
    return false;
  }
  if (i >= line.size() || line[i] != '=') return false;
  std::string_view rest = line.substr(i + 1);
  auto after = [&](std::string_view tag) { return rest.substr(tag.size()); };
  if (rest.starts_with("sz:") || rest.starts_with("expand_sz:")) {
    v->type = rest.starts_with("sz:") ? REG_SZ : REG_EXPAND_SZ;
    std::string_view q = after(v->type == REG_SZ ? "sz:" : "expand_sz:");
    size_t j = 0;
    // Text after the closing quote makes the whole line unreadable instead of being ignored.
    if (!unquote(q, j, &v->data) || j != q.size()) return false;
    v->data.push_back('\0');
    return true;
  }
  if (rest.starts_with("dword:")) {
    v->type = REG_DWORD;
    return parseNumber(after("dword:"), 4, &v->data);
  }
  if (rest.starts_with("qword:")) {
    v->type = REG_QWORD;
    return parseNumber(after("qword:"), 8, &v->data);
  }
  if (rest.starts_with("hex:")) {
    v->type = REG_BINARY;
    return parseHexBytes(after("hex:"), &v->data);
  }
  if (rest.starts_with("hex(")) {
    size_t close = rest.find("):");
    // The digits begin at 4, after "hex(". A close of 4 means there are none, and one above 12
    // means more than eight, which would not fit a DWORD. "hex(7):" has its close at 5 and gives
    // type 7.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint64_t t = 0;
    for (char c : rest.substr(4, close - 4)) {
      if (hexDigit(c) < 0) return false;
      t = t * 16 + static_cast<uint64_t>(hexDigit(c));
    }
    v->type = static_cast<DWORD>(t);
    return parseHexBytes(rest.substr(close + 2), &v->data);
  }
  return false;
}

// Adds the missing parents first, since subkeysOf finds a key's children only if each level has
// its own entry. The path must lie below one of kRoots, because the recursion ends at a root or at
// a key already present. Existing keys keep their case and values.
void addKey(Tree& tree, const std::string& path) {
  std::string lower = lowerAscii(path);
  if (isRootPath(path) || tree.count(lower)) return;
  addKey(tree, parentOf(path));
  tree[lower].path = path;
}

Tree parse(const std::string& text) {
  Tree tree;
  Key* current = nullptr;
  size_t i = 0;
  while (i < text.size()) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    std::string_view line(text.data() + i, e - i);
    i = e + 1;
    // Accepts a file that was saved with "\r\n" line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    // A lone "[" does not match, as its last character is not ']', so the line has at least two
    // characters to strip. Looking at the last character lets a key name contain ']' itself.
    if (line[0] == '[' && line.back() == ']') {
      std::string path(line.substr(1, line.size() - 2));
      auto slash = path.find('\\');
      std::string root = canonicalRoot(path.substr(0, slash));
      // Cleared before the checks below, so that values under a rejected section are dropped and
      // do not land in the section before it.
      current = nullptr;
      if (root.empty()) continue;  // a root we do not know: skip its values
      path = root + (slash == std::string::npos ? "" : path.substr(slash));
      if (path.ends_with('\\') || path.find("\\\\") != std::string::npos) continue;
      addKey(tree, path);
      // Creates the entry for a root, which addKey leaves out. A section that occurs twice
      // continues the same key, and the later spelling of its path stays.
      Key& k = tree[lowerAscii(path)];
      k.path = path;
      current = &k;
      continue;
    }
    Value v;
    // The heading line is passed over here, as no section is open yet. For a repeated name the
    // last line wins but keeps the place of the first, so names stay unique within a key.
    if (current && parseValue(line, &v)) {
      if (Value* old = current->find(v.name))
        *old = std::move(v);
      else
        current->values.push_back(std::move(v));
    }
  }
  return tree;
}

// ---- the store -----------------------------------------------------------

struct Stamp {
  bool exists = false;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime = 0, ctime = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return {};
  return {true,
          S_ISREG(st.st_mode),
          st.st_dev,
          st.st_ino,
          st.st_size,
          st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

// Holds a path and not a pointer to a Key, because refresh and change replace the whole tree. A
// handle to a deleted key therefore works again once a key with the same path exists.
struct OpenKey {
  std::string path;
  REGSAM access;
};

class Store {
 public:
  static Store& instance() {
    static Store s;
    return s;
  }

  // The methods below do not lock this themselves; the Reg functions take it on entry and hold it
  // to the end. It is not recursive, so code that holds it must not call another Reg function that
  // locks it. It guards against other threads, while the folder lock in change guards against
  // other processes.
  std::mutex mutex;

  // Re-reads the file when it is not the one read last (or another file is
  // configured now).
  void refresh() {
    std::string file = platform::dirs::registryFile();
    // Taken before the file is read: if the file is replaced in between, the old stamp differs
    // from the new file and the next call reads again.
    Stamp now = stampOf(file);
    if (file == file_ && now == stamp_) return;
    std::string text;
    unreadable_ = now.exists && (!now.regular || !platform::readFile(file, &text));
    // A missing file and one that cannot be read both show an empty tree; unreadable_ tells them
    // apart for change.
    tree_ = now.exists && !unreadable_ ? parse(text) : Tree{};
    file_ = file;
    stamp_ = now;
  }

  const Tree& tree() const { return tree_; }

  // Applies a change under the folder lock and writes it back.
  LSTATUS change(const std::function<LSTATUS(Tree&, bool& changed)>& edit) {
    std::string file = platform::dirs::registryFile();
    std::string folder = platform::path::directory(file);
    if (!folder.empty()) platform::dirs::makeDirectories(folder);
    // The lock must come before refresh. Otherwise another process could write between our reading
    // and our writing, and its change would be lost.
    platform::win32::FolderLock lock(folder);
    refresh();
    if (unreadable_) return static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED);  // never overwrite what we could not read
    // The edit works on a copy, so a failing edit or a failed write leaves tree_ as it matches the
    // disk.
    Tree copy = tree_;
    bool changed = false;
    LSTATUS rc = edit(copy, changed);
    // An edit that leaves changed false costs no write, even when it succeeds.
    if (rc != ERROR_SUCCESS || !changed) return rc;
    if (!platform::writeFileAtomically(file, serialize(copy))) return static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED);
    tree_ = std::move(copy);
    // Records our own write, so the next refresh does not parse the file again. The folder lock is
    // still held here.
    stamp_ = stampOf(file);
    return ERROR_SUCCESS;
  }

  // Ids start at 0x1000 and only go up, so a null handle is not valid and a closed one does not
  // come to name a later key.
  HKEY addHandle(std::string path, REGSAM access) {
    uintptr_t id = next_;
    next_ += 4;
    handles_[id] = {std::move(path), access};
    return reinterpret_cast<HKEY>(id);
  }
  bool closeHandle(HKEY k) { return handles_.erase(reinterpret_cast<uintptr_t>(k)) > 0; }

  // The path and access of a handle; nullopt for a handle that is not open.
  std::optional<OpenKey> resolve(HKEY k) const {
    // Roots are not in the handle table; they resolve at once, with full access.
    if (const char* root = rootName(k)) return OpenKey{root, KEY_ALL_ACCESS};
    auto it = handles_.find(reinterpret_cast<uintptr_t>(k));
    if (it == handles_.end()) return std::nullopt;
    return it->second;
  }

 private:
  Tree tree_;
  std::string file_;
  Stamp stamp_;
  bool unreadable_ = false;
  std::map<uintptr_t, OpenKey> handles_;
  uintptr_t next_ = 0x1000;
};

// A root counts as present even while the tree has no entry for it, so callers still have to
// expect null from findKey.
bool exists(const Tree& tree, const std::string& path) { return isRootPath(path) || tree.count(lowerAscii(path)); }

// The pointer goes into the Store's tree: use it under the mutex and before the next refresh or
// change.
const Key* findKey(const Tree& tree, const std::string& path) {
  auto it = tree.find(lowerAscii(path));
  return it == tree.end() ? nullptr : &it->second;
}

// The names of subKey, checked; false for a name the file could not hold.
bool splitSubKey(LPCSTR subKey, std::vector<std::string>* names) {
  names->clear();
  if (!subKey) return true;
  std::string_view s = subKey;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('\\', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view n = s.substr(i, j - i);
    if (!n.empty()) {
      if (n.size() > 255) return false;
      for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) return false;
      names->emplace_back(n);
    }
    i = j + 1;
  }
  return true;
}

// Adds the KEY_ bits behind the generic rights. GENERIC_READ_ gains 0x20019, which contains
// KEY_QUERY_VALUE but not KEY_SET_VALUE, so such a handle can read values and not set them.
REGSAM effectiveAccess(REGSAM a) {
  if (a & (GENERIC_ALL_ | MAXIMUM_ALLOWED_)) a |= KEY_ALL_ACCESS;
  if (a & GENERIC_READ_) a |= KEY_READ;
  if (a & GENERIC_WRITE_) a |= KEY_WRITE;
  return a;
}

// The key that a handle names, checked under the store's mutex.
LSTATUS keyOf(Store& s, HKEY hkey, REGSAM needed, OpenKey* out) {
  auto k = s.resolve(hkey);
  if (!k) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  if ((k->access & needed) != needed) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  s.refresh();
  if (!exists(s.tree(), k->path)) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
  *out = *k;
  return ERROR_SUCCESS;
}

// The stored form of a value: strings end in exactly their zero.
std::string normalised(DWORD type, const BYTE* data, DWORD size) {
  std::string d(reinterpret_cast<const char*>(data), size);
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (d.empty() || d.back() != '\0')) d.push_back('\0');
  // A list of strings ends in two zeros: one for its last string and one for the list. "a" becomes
  // 61 00 00, and empty data becomes two zeros.
  if (type == REG_MULTI_SZ) {
    if (d.empty() || d.back() != '\0') d.push_back('\0');
    if (d.size() < 2 || d[d.size() - 2] != '\0') d.push_back('\0');
  }
  return d;
}

LSTATUS copyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
  // Set before the size is looked at, so the caller learns the type even with ERROR_MORE_DATA.
  if (type) *type = v.type;
  DWORD need = static_cast<DWORD>(v.data.size());
  // With neither size nor buffer this is a plain test for the value; a buffer of unknown size is
  // refused.
  if (!size) return data ? static_cast<LSTATUS>(ERROR_INVALID_PARAMETER) : ERROR_SUCCESS;
  if (data && *size < need) {
    *size = need;
    return static_cast<LSTATUS>(ERROR_MORE_DATA);
  }
  if (data) std::memcpy(data, v.data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

LSTATUS copyName(const std::string& n, LPSTR name, LPDWORD nameSize) {
  if (!name || !nameSize) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  // The buffer needs room for the zero, though the length given back leaves it out: "Rect" needs 5
  // and reports 4. When it does not fit, *nameSize stays as it was.
  if (n.size() + 1 > *nameSize) return static_cast<LSTATUS>(ERROR_MORE_DATA);
  std::memcpy(name, n.c_str(), n.size() + 1);
  *nameSize = static_cast<DWORD>(n.size());
  return ERROR_SUCCESS;
}

std::vector<const Key*> subkeysOf(const Tree& tree, const std::string& path) {
  std::vector<const Key*> out;
  // The trailing backslash keeps out neighbours such as "software2" when the path ends in
  // "software". Paths that share the prefix lie side by side in the map, so the scan can stop at
  // the first one without it.
  std::string prefix = lowerAscii(path) + "\\";
  for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.starts_with(prefix); ++it)
    if (it->first.find('\\', prefix.size()) == std::string::npos) out.push_back(&it->second);
  return out;
}

// Without a backslash, rfind gives npos and npos + 1 wraps to 0, so the whole text is returned.
std::string leafName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// The shared work of the four open and create calls. *result is cleared first and set just on
// success, so a failed call leaves a null handle.
LSTATUS openOrCreate(HKEY hkey, LPCSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition, bool create) {
  if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::vector<std::string> names;
  if (!splitSubKey(subKey, &names)) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey base;
  if (LSTATUS rc = keyOf(s, hkey, 0, &base); rc != ERROR_SUCCESS) return rc;
  if (isRootPath(base.path) && names.empty() && rootName(hkey)) {
    // Opening a root by itself gives the root back.
    *result = hkey;
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  // The path in the case of the keys that exist, then as named.
  std::string path = base.path;
  size_t existing = 0;
  // Follows the names as far as keys exist and takes over their stored case. With "Software"
  // stored, "software\New" stops at existing = 1 and the path ends in "Software\New".
  for (; existing < names.size(); ++existing) {
    const Key* k = findKey(s.tree(), path + "\\" + names[existing]);
    if (!k) break;
    path = k->path;
  }
  bool created = existing < names.size();
  if (created && !create) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  for (size_t i = existing; i < names.size(); ++i) path += "\\" + names[i];
  if (created) {
    LSTATUS rc = s.change([&](Tree& tree, bool& changed) {
      // change may have reloaded the tree, so addKey also puts back parents that another process
      // deleted since the walk above.
      addKey(tree, path);
      changed = true;
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  *result = s.addHandle(path, effectiveAccess(access));
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return openOrCreate(key, subKey, access, result, nullptr, false);
}

LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                       PHKEY result, LPDWORD disposition) {
  return openOrCreate(key, subKey, access, result, disposition, true);
}

LSTATUS RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) {
  return openOrCreate(key, subKey, KEY_ALL_ACCESS, result, nullptr, false);
}

LSTATUS RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
  return openOrCreate(key, subKey, KEY_ALL_ACCESS, result, nullptr, true);
}

LSTATUS RegCloseKey(HKEY key) {
  // Root handles take no entry in the table, so there is nothing to release.
  if (rootName(key)) return ERROR_SUCCESS;
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.closeHandle(key) ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

// Has nothing to write, because change puts each edit on disk before it returns; it just checks
// the handle.
LSTATUS RegFlushKey(HKEY key) {
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  return s.resolve(key) ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

LSTATUS RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, KEY_QUERY_VALUE, &k); rc != ERROR_SUCCESS) return rc;
  // Null for a root that holds no values; the result is then ERROR_FILE_NOT_FOUND, as for a
  // missing name.
  const Key* found = findKey(s.tree(), k.path);
  const Value* v = nullptr;
  if (found)
    for (auto& x : found->values)
      if (platform::path::equalNoCase(x.name, name ? name : "")) v = &x;
  if (!v) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  return copyData(*v, type, data, size);
}

LSTATUS RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::string n = name ? name : "";
  if (n.size() > 16383) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::string stored = normalised(type, data, size);
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, KEY_SET_VALUE, &k); rc != ERROR_SUCCESS) return rc;
  return s.change([&](Tree& tree, bool& changed) {
    // Looked up again, since change may have reloaded the tree after keyOf found the key.
    auto it = tree.find(lowerAscii(k.path));
    if (it == tree.end() && isRootPath(k.path)) {
      it = tree.emplace(lowerAscii(k.path), Key{}).first;  // a root is listed once it holds values
      it->second.path = k.path;
    }
    if (it == tree.end()) return static_cast<LSTATUS>(ERROR_KEY_DELETED);
    Value* v = it->second.find(n);
    // Setting the same type and bytes again leaves changed false, so the file is not rewritten.
    if (v && v->type == type && v->data == stored) return static_cast<LSTATUS>(ERROR_SUCCESS);
    if (v) {
      // The name is left alone, so the value keeps its first spelling and its place in the
      // enumeration.
      v->type = type;
      v->data = stored;
    } else {
      it->second.values.push_back({n, type, stored});
    }
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

LSTATUS RegDeleteValue(HKEY key, LPCSTR name) {
  std::string n = name ? name : "";
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, KEY_SET_VALUE, &k); rc != ERROR_SUCCESS) return rc;
  return s.change([&](Tree& tree, bool& changed) {
    auto it = tree.find(lowerAscii(k.path));
    if (it == tree.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    auto& vals = it->second.values;
    for (auto v = vals.begin(); v != vals.end(); ++v) {
      if (platform::path::equalNoCase(v->name, n)) {
        // The erase makes the iterator invalid, so the loop has to be left at once; names are
        // unique, so no second match is missed.
        vals.erase(v);
        changed = true;
        return static_cast<LSTATUS>(ERROR_SUCCESS);
      }
    }
    return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  });
}

namespace {

// Removes the subtree as one range of the map. Handles to removed keys stay in the table until
// closed, and keyOf answers them with ERROR_KEY_DELETED.
LSTATUS deleteKey(HKEY key, LPCSTR subKey, bool tree) {
  if (!subKey && !tree) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  std::vector<std::string> names;
  if (!splitSubKey(subKey, &names)) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, 0, &k); rc != ERROR_SUCCESS) return rc;
  std::string path = k.path;
  for (auto& n : names) path += "\\" + n;
  bool keepKey = tree && names.empty();  // RegDeleteTree(key, null) empties the key
  // A root can be emptied but not removed.
  if (!keepKey && isRootPath(path)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  return s.change([&](Tree& t, bool& changed) {
    std::string lower = lowerAscii(path);
    if (!exists(t, path)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    std::string prefix = lower + "\\";
    auto first = t.lower_bound(prefix);
    bool hasSubkeys = first != t.end() && first->first.starts_with(prefix);
    if (!tree && hasSubkeys) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    auto last = first;
    while (last != t.end() && last->first.starts_with(prefix)) ++last;
    t.erase(first, last);
    if (keepKey) {
      // A root without values has no entry, so finding none here is no error.
      if (auto it = t.find(lower); it != t.end()) it->second.values.clear();
    } else {
      t.erase(lower);
    }
    changed = true;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
}

}  // namespace

LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey) { return deleteKey(key, subKey, false); }
LSTATUS RegDeleteTree(HKEY key, LPCSTR subKey) { return deleteKey(key, subKey, true); }

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                     LPFILETIME lastWrite) {
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, KEY_ENUMERATE_SUB_KEYS, &k); rc != ERROR_SUCCESS) return rc;
  // The list is built anew on each call, so deleting a subkey moves the later ones down by one. A
  // caller that deletes as it goes should ask for index 0 again or count downwards.
  auto subs = subkeysOf(s.tree(), k.path);
  if (index >= subs.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
  if (LSTATUS rc = copyName(leafName(subs[index]->path), name, nameSize); rc != ERROR_SUCCESS) return rc;
  // The file stores neither class names nor write times, so they are reported as empty and zero.
  if (keyClass && classSize && *classSize > 0) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (lastWrite) *lastWrite = {};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                     LPDWORD dataSize) {
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, KEY_QUERY_VALUE, &k); rc != ERROR_SUCCESS) return rc;
  const Key* found = findKey(s.tree(), k.path);
  if (!found || index >= found->values.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
  const Value& v = found->values[index];
  // The name is copied before the data, so ERROR_MORE_DATA can come from either. If only the data
  // did not fit, the name is already filled in and *dataSize holds the size needed.
  if (LSTATUS rc = copyName(v.name, name, nameSize); rc != ERROR_SUCCESS) return rc;
  return copyData(v, type, data, dataSize);
}

LSTATUS RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                        LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                        LPDWORD securityDescriptorSize, LPFILETIME lastWrite) {
  Store& s = Store::instance();
  std::lock_guard<std::mutex> guard(s.mutex);
  OpenKey k;
  if (LSTATUS rc = keyOf(s, key, KEY_QUERY_VALUE, &k); rc != ERROR_SUCCESS) return rc;
  auto subs = subkeysOf(s.tree(), k.path);
  const Key* found = findKey(s.tree(), k.path);
  DWORD maxSub = 0, maxName = 0, maxData = 0;
  // The longest name lengths leave out the final zero, so a buffer for RegEnumKeyEx or
  // RegEnumValue needs one more. The longest data size is in stored bytes and already counts a
  // string's zero.
  for (auto* sub : subs) maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(leafName(sub->path).size()));
  if (found)
    for (auto& v : found->values) {
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
  if (keyClass && classSize && *classSize > 0) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(subs.size());
  if (maxSubKeyLen) *maxSubKeyLen = maxSub;
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = found ? static_cast<DWORD>(found->values.size()) : 0;
  if (maxValueNameLen) *maxValueNameLen = maxName;
  if (maxValueLen) *maxValueLen = maxData;
  if (securityDescriptorSize) *securityDescriptorSize = 0;
  if (lastWrite) *lastWrite = {};
  return ERROR_SUCCESS;
}
