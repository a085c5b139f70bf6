/*
 * Holds settings as named sections of key and value strings, exchanges them with a text file, and
 * moves short strings to and from the registry. Read clears the sections, settles the path, loads
 * the whole file and only then hands it to Parse; the value methods work on memory alone until
 * Write turns the sections back into text. Read and Write share the stored path, which the
 * destructor saves in the registry and the default constructor picks up again.
 */
#include "rt/privateprofile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kRealTimeKey = "Software\\Brevant\\RealTime";
// Counts a stored terminating zero, so a text of 259 characters still fits.
constexpr DWORD kMaxRegistryText = 260;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A comment runs from the first "// " to the end of the line.
std::string_view withoutComment(std::string_view s) {
  size_t at = s.find("// ");
  return at == std::string_view::npos ? s : s.substr(0, at);
}

bool readRegistryText(const char* valueName, CString& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kRealTimeKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char buf[kMaxRegistryText + 1] = {};
  // One byte less than the buffer, which leaves room for a zero of our own: registry text may be
  // stored without one.
  DWORD size = kMaxRegistryText;
  DWORD type = 0;
  LSTATUS rc = RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  // A value too long for the buffer fails the query and ends here as well, so the caller never
  // gets a cut text.
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  buf[kMaxRegistryText] = 0;
  out = buf;
  return true;
}

}  // namespace

// ----- CPrivateProfile ---------------------------------------------------------

CPrivateProfile::CPrivateProfile() {
  ClearSections();
  LoadLastPath(kLastPathValue);
}

CPrivateProfile::CPrivateProfile(const char* path) {
  ClearSections();
  if (path) Read(path);
}

CPrivateProfile::~CPrivateProfile() {
  try {
    SaveLastPath(kLastPathValue);
  } catch (...) {
    // The registry is a convenience; a destructor must not throw.
  }
}

// Puts the default section back at once, because Parse and Write dereference it without a check.
void CPrivateProfile::ClearSections() {
  m_sections.clear();
  m_sections.emplace(CString(kDefaultSection), std::make_unique<KeyMap>());
}

// The constness stops at the pointer: const callers get a map that can be changed. A null name
// gives null, which RemoveKey and EnumSection rely on.
CPrivateProfile::KeyMap* CPrivateProfile::Section(const char* name) const {
  if (!name) return nullptr;
  auto it = m_sections.find(CString(name));
  return it == m_sections.end() ? nullptr : it->second.get();
}

// Indexing adds an empty slot for a new name, and filling it here keeps null pointers out of the
// map. The key maps live on the heap, so a returned reference stays valid while other sections are
// added.
CPrivateProfile::KeyMap& CPrivateProfile::EnsureSection(const char* name) {
  auto& slot = m_sections[CString(name)];
  if (!slot) slot = std::make_unique<KeyMap>();
  return *slot;
}

// The old sections are gone even when the read fails, but the path stays set, so values can be set
// and written afterwards. A null path reads the stored one again.
int CPrivateProfile::Read(const char* path) {
  ClearSections();
  if (path) SetAsFullPath(path);
  if (m_path.IsEmpty()) return 0;

  CFileStatus status;
  bool haveStatus = false;
  std::string content;
  try {
    haveStatus = CFile::GetStatus(m_path, status) != FALSE;
    CFile file;
    if (!file.Open(m_path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText)) return 0;
    char chunk[4096];
    for (;;) {
      UINT n = file.Read(chunk, sizeof chunk);
      if (n == 0) break;
      content.append(chunk, n);
    }
    file.Close();
  } catch (CException&) {
    // A file that cannot be read leaves only the default section.
    ClearSections();
    return 0;
  }
  Parse(content.data(), content.size());

  if (haveStatus) return IsFileFormatCorrect();
  // Without a file status the marker section is added instead of checked.
  if (!m_fileFormatKey.IsEmpty()) EnsureSection(m_fileFormatKey);
  return 1;
}

void CPrivateProfile::Parse(const char* text, size_t length) {
  std::string_view all(text, length);
  KeyMap* current = Section(kDefaultSection);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    // For a last line without a line feed this passes the end of the text, which stops the loop.
    pos = end + 1;

    while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.remove_prefix(1);
    // The comment is cut before the blanks, so "[a] // note" ends in ']' and still counts as a
    // header.
    line = trim(withoutComment(line));
    if (line.empty()) continue;

    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      CString name(line.substr(1, line.size() - 2));
      KeyMap& section = EnsureSection(name);
      section.RemoveAll();  // a repeated header starts the section again
      current = &section;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq + 1 == line.size()) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (key.empty() || value.empty()) continue;
    current->SetAt(CString(key), CString(value));
  }
}

// Comments and ignored lines of a file that was read are not written back, since Parse keeps only
// keys and sections.
int CPrivateProfile::Write() {
  if (m_path.IsEmpty()) return 0;
  std::string out;
  auto writeKeys = [&out](const KeyMap& keys) {
    POSITION pos = keys.GetStartPosition();
    CString key, value;
    while (pos) {
      keys.GetNextAssoc(pos, key, value);
      out += key.str();
      out += " = ";
      out += value.str();
      out += "\r\n";
    }
  };
  // These keys must come first: they have no header, and after another section's header Parse
  // would count them as that section's.
  writeKeys(*Section(kDefaultSection));
  for (const auto& [name, keys] : m_sections) {
    if (name == kDefaultSection) continue;
    out += "\r\n[";
    out += name.str();
    out += "]\r\n";
    writeKeys(*keys);
  }
  std::string target = platform::path::resolve(m_path.str());
  return platform::writeFileAtomically(target, out) ? 1 : 0;
}

int CPrivateProfile::SetPath(const char* path) {
  if (!path) return 0;
  m_path = path;
  return 1;
}

int CPrivateProfile::SetAsFullPath(const char* path) {
  if (!path) return 0;
  m_path = path;
  std::string_view p(path);
  // A relative folder is enough: "sub/a.txt" stays as given, while "a.txt" is joined to the
  // program's folder.
  if (p.find('\\') != std::string_view::npos || p.find('/') != std::string_view::npos) return 1;

  char module[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileName(nullptr, module, MAX_PATH);
  // A result as large as the size passed in means the module name was cut, so its folder cannot be
  // relied on.
  if (n == 0 || n >= MAX_PATH) return 0;
  std::string folder = platform::path::directory(module);
  if (folder.empty()) return 0;
  m_path = CString(platform::path::join(folder, p));
  return 1;
}

void CPrivateProfile::GetValue(const char* section, const char* key, const char* defaultText,
                               CString& value) const {
  value = defaultText ? defaultText : "";
  if (!section || !key) return;
  KeyMap* keys = Section(section);
  CString found;
  if (keys && keys->Lookup(key, found)) value = found;
}

// The default travels as text through the string lookup, so one conversion serves both cases. A
// stored text without a leading number, such as "abc", gives 0 and not the default.
int CPrivateProfile::GetValue(const char* section, const char* key, int defaultValue) const {
  if (!section || !key) return defaultValue;
  CString text;
  text.Format("%d", defaultValue);
  GetValue(section, key, text, text);
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  // Where long is wider than int, a number out of range is held at the nearer limit; where both
  // have 32 bits, strtol has already done that.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int CPrivateProfile::SetValue(const char* section, const char* key, const char* value) {
  // Parse skips entries with an empty key or value, so they would not survive a write and a read.
  // An empty value does not clear a key: the old value stays until RemoveKey.
  if (!section || !*section || !key || !*key || !value || !*value) return 0;
  EnsureSection(section).SetAt(key, value);
  return 1;
}

int CPrivateProfile::SetValue(const char* section, const char* key, int value) {
  CString text;
  text.Format("%d", value);
  return SetValue(section, key, text);
}

int CPrivateProfile::RemoveKey(const char* section, const char* key) {
  KeyMap* keys = Section(section);
  return keys && key && keys->RemoveKey(key) ? 1 : 0;
}

int CPrivateProfile::CreateSection(const char* name) {
  if (!name) return 0;
  EnsureSection(name);
  return 1;
}

int CPrivateProfile::RemoveSection(const char* name) {
  if (!name) return 0;
  return m_sections.erase(CString(name)) ? 1 : 0;
}

int CPrivateProfile::EnumSection(const char* name, CStringArray& lines) const {
  lines.RemoveAll();
  KeyMap* keys = Section(name);
  if (!keys) return 0;
  POSITION pos = keys->GetStartPosition();
  CString key, value;
  int count = 0;
  while (pos) {
    keys->GetNextAssoc(pos, key, value);
    lines.Add(key + " = " + value);
    ++count;
  }
  return count;
}

POSITION CPrivateProfile::GetStartKeyPos(const char* section) const {
  if (!section || !*section) return nullptr;
  KeyMap* keys = Section(section);
  return keys && !keys->IsEmpty() ? keys->GetStartPosition() : nullptr;
}

void CPrivateProfile::GetNextKeyPos(const char* section, POSITION& pos, CString& key, CString& value) const {
  KeyMap* keys = Section(section);
  // A section that has gone missing ends the walk by clearing pos, just as GetNextAssoc does after
  // the last pair, so a loop on pos stops either way.
  if (!keys || !pos) {
    pos = nullptr;
    return;
  }
  keys->GetNextAssoc(pos, key, value);
}

// Call this before Read, which clears the sections but keeps the marker's name, so that the file
// itself must supply the section. Changing the name also removes the old marker section with its
// keys.
void CPrivateProfile::SetFileFormatKey(const char* name) {
  if (!m_fileFormatKey.IsEmpty()) RemoveSection(m_fileFormatKey);
  if (name && *name) {
    m_fileFormatKey = name;
    EnsureSection(name);
  } else {
    m_fileFormatKey.Empty();
  }
}

int CPrivateProfile::IsFileFormatCorrect() const {
  // With no marker set, every profile passes.
  return m_fileFormatKey.IsEmpty() || Section(m_fileFormatKey) ? 1 : 0;
}

int CPrivateProfile::LoadLastPath(const char* valueName) {
  CString path;
  // An empty stored path counts as none; the destructor leaves one when the profile had no path.
  if (!readRegistryText(valueName, path) || path.IsEmpty()) return 0;
  m_path = path;
  return 1;
}

int CPrivateProfile::SaveLastPath(const char* valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kRealTimeKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
  // The size includes the terminating zero: a path of 10 characters is written as 11 bytes.
  LSTATUS rc = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_path.GetString()),
                             static_cast<DWORD>(m_path.GetLength() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

// ----- CRegistry -----------------------------------------------------------------

CRegistry::CRegistry(const char* basePath, HKEY__* root) : m_basePath(basePath), m_root(root) {}

int CRegistry::SetString(const char* subKey, const char* valueName, const char* value) const {
  CString path;
  path.Format("%s\\%s", m_basePath.GetString(), subKey ? subKey : "");
  HKEY key = nullptr;
  // Opens the key or creates it, unlike SaveLastPath, which fails when its key does not exist.
  if (RegCreateKeyEx(m_root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return -1;
  const char* text = value ? value : "";
  const LSTATUS rc = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

int CRegistry::GetString(const char* subKey, const char* valueName, const char* defaultText,
                         CString& value) const {
  // Set before the registry is touched, so a missing key, a failed query or a value that is not
  // text leaves the default in place.
  value = defaultText ? defaultText : "";
  CString path;
  path.Format("%s\\%s", m_basePath.GetString(), subKey ? subKey : "");
  HKEY key = nullptr;
  if (RegOpenKeyEx(m_root, path, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return value.GetLength();
  }
  char buf[kMaxRegistryText + 1] = {};
  DWORD size = kMaxRegistryText;
  DWORD type = 0;
  LSTATUS rc = RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    buf[kMaxRegistryText] = 0;
    value = buf;
  }
  return value.GetLength();
}
