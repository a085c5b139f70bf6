/*
 * Turns settings text into a map of sections and back again. Read sets the path, loads the file
 * and hands its text to Parse; getters and setters then work on memory alone, and changes reach
 * the disk when Write saves what Format builds. Keys that stand before any header live in a
 * default section under a reserved name, which clear creates and RemoveSection refuses to drop,
 * because Format looks it up without a check. The maps sort by name, so a saved file loses its
 * comments and its former order.
 */
#include "Client/PrivateProfile.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/atomic_file.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Cuts at two slashes followed by a space: "a = 1 // note" becomes "a = 1 ", while "a = x//y"
// stays whole.
std::string withoutComment(const std::string& s) {
  size_t c = s.find("// ");
  return c == std::string::npos ? s : s.substr(0, c);
}

bool empty(const char* s) { return !s || !*s; }

}  // namespace

CPrivateProfile::CPrivateProfile() { clear(); }

CPrivateProfile::CPrivateProfile(const char* path) {
  clear();
  if (path) Read(path);
}

void CPrivateProfile::clear() {
  sections_.clear();
  sections_[kDefaultSection];
}

int CPrivateProfile::SetPath(const char* path) {
  if (!path) return 0;
  path_ = path;
  return 1;
}

int CPrivateProfile::SetAsFullPath(const char* path) {
  if (!path) return 0;
  std::string p = path;
  if (p.find('\\') != std::string::npos || p.find('/') != std::string::npos) {
    path_ = p;
    return 1;
  }
  std::string dir = platform::dirs::programDirectory();
  // A bare name is kept even when the folder is unknown; Read ignores the 0 returned here and
  // still tries that name.
  if (dir.empty()) {
    path_ = p;
    return 0;
  }
  path_ = platform::path::join(dir, p);
  return 1;
}

void CPrivateProfile::Parse(const std::string& text) {
  Section* current = &sections_[kDefaultSection];
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    std::string line = text.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
    i = nl == std::string::npos ? text.size() : nl + 1;
    line = trim(withoutComment(line));
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string name = line.substr(1, line.size() - 2);
      current = &sections_[name];
      current->clear();  // a repeated header starts the section again
      continue;
    }
    // The first equals sign splits the line, so "a = b = c" gives key "a" and value "b = c".
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq + 1 == line.size()) continue;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (key.empty() || value.empty()) continue;
    (*current)[key] = value;
  }
}

// A null path reads the file set earlier, since clear leaves path_ and formatKey_ alone. The
// marker section is cleared with the rest, so the closing check tests what the file itself held.
// An unreadable file leaves the sections empty.
int CPrivateProfile::Read(const char* path) {
  clear();
  if (path) SetAsFullPath(path);
  if (path_.empty()) return 0;
  std::string text;
  if (!platform::readFile(platform::path::resolve(path_), &text)) return 0;
  Parse(text);
  return IsFileFormatCorrect();
}

std::string CPrivateProfile::Format() const {
  std::string out;
  auto keys = [&out](const Section& s) {
    for (auto& [k, v] : s) out += k + " = " + v + "\r\n";
  };
  // Default keys go out first and without a header; after another section's header Parse would
  // file them under that section.
  keys(sections_.at(kDefaultSection));
  for (auto& [name, s] : sections_) {
    if (name == kDefaultSection) continue;
    out += "\r\n[" + name + "]\r\n";
    keys(s);
  }
  return out;
}

bool CPrivateProfile::Write() {
  if (path_.empty()) return false;
  std::string target = platform::path::resolve(path_);
  platform::AtomicFile f(target, platform::path::fileName(target) + ".tmp");
  return f.write(Format()) && f.commit();
}

std::string CPrivateProfile::GetValue(const char* section, const char* key, const char* defaultText) const {
  std::string def = defaultText ? defaultText : "";
  if (!section || !key) return def;
  auto s = sections_.find(section);
  if (s == sections_.end()) return def;
  auto k = s->second.find(key);
  return k == s->second.end() ? def : k->second;
}

// The default travels as text through the other overload. Stored text that does not begin with a
// number gives 0, not the default.
int CPrivateProfile::GetValue(const char* section, const char* key, int defaultValue) const {
  if (!section || !key) return defaultValue;
  std::string v = GetValue(section, key, std::to_string(defaultValue).c_str());
  return std::atoi(v.c_str());
}

// Refuses empty text because Parse drops a key without a value, so such an entry would not survive
// a save and reload.
int CPrivateProfile::SetValue(const char* section, const char* key, const char* value) {
  if (empty(section) || empty(key) || empty(value)) return 0;
  sections_[section][key] = value;
  return 1;
}

int CPrivateProfile::SetValue(const char* section, const char* key, int value) {
  return SetValue(section, key, std::to_string(value).c_str());
}

int CPrivateProfile::RemoveKey(const char* section, const char* key) {
  if (!section || !key) return 0;
  auto s = sections_.find(section);
  return s != sections_.end() && s->second.erase(key) ? 1 : 0;
}

int CPrivateProfile::CreateSection(const char* name) {
  if (!name) return 0;
  sections_[name];
  return 1;
}

int CPrivateProfile::RemoveSection(const char* name) {
  if (!name || std::string(name) == kDefaultSection) return 0;
  return sections_.erase(name) ? 1 : 0;
}

int CPrivateProfile::EnumSection(const char* name, std::vector<std::string>* lines) const {
  lines->clear();
  if (!name) return 0;
  auto s = sections_.find(name);
  if (s == sections_.end()) return 0;
  for (auto& [k, v] : s->second) lines->push_back(k + " = " + v);
  return static_cast<int>(lines->size());
}

CPrivateProfile::Position CPrivateProfile::GetStartKeyPos(const char* section) const {
  if (empty(section)) return nullptr;
  auto s = sections_.find(section);
  if (s == sections_.end() || s->second.empty()) return nullptr;
  // The position is the address of the map's own entry. Adding other keys does not move it, but
  // removing this key or its section makes it invalid.
  return &*s->second.begin();
}

void CPrivateProfile::GetNextKeyPos(const char* section, Position* pos, std::string* key, std::string* value) const {
  if (!pos || !*pos || empty(section)) return;
  auto s = sections_.find(section);
  if (s == sections_.end()) {
    *pos = nullptr;
    return;
  }
  auto* entry = static_cast<const Section::value_type*>(*pos);
  auto it = s->second.find(entry->first);
  if (it == s->second.end()) {
    *pos = nullptr;
    return;
  }
  if (key) *key = it->first;
  if (value) *value = it->second;
  ++it;
  *pos = it == s->second.end() ? nullptr : &*it;
}

// Drops the old marker section with its keys and creates the new one, so the next Write puts out a
// header that IsFileFormatCorrect finds after a Read.
void CPrivateProfile::SetFileFormatKey(const char* name) {
  if (!formatKey_.empty()) sections_.erase(formatKey_);
  formatKey_ = empty(name) ? std::string() : std::string(name);
  if (!formatKey_.empty()) sections_[formatKey_];
}

int CPrivateProfile::IsFileFormatCorrect() const {
  return formatKey_.empty() || sections_.count(formatKey_) ? 1 : 0;
}
