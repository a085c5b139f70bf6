// Registration tables: parsing, applying, removing.
#include "platform/ole/regtable.h"

#include <cctype>

#include "platform/ole/regkeys.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/resource.h"

namespace platform::ole {

namespace {

// Moves the cursor past blanks and tabs, at most to the end of the line. word() and quoted() share
// this cursor, so each picks up where the last one stopped.
void skipSpace(std::string_view line, size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// A word up to the next blank.
std::string word(std::string_view line, size_t& at) {
  skipSpace(line, at);
  // At the end of the line this equals line.size() and the result is an empty string. The parser
  // relies on that to refuse an entry without its kind, path or name.
  const size_t from = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  return std::string(line.substr(from, at - from));
}

// A quoted text with \" and \\; false when it does not close.
bool quoted(std::string_view line, size_t& at, std::string& out) {
  skipSpace(line, at);
  if (at >= line.size() || line[at] != '"') return false;
  ++at;
  out.clear();
  while (at < line.size()) {
    const char c = line[at++];
    if (c == '"') return true;
    // Other backslashes are kept as they are, so C:\dir and C:\\dir both give C:\dir.
    if (c == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) {
      out += line[at++];
      continue;
    }
    out += c;
  }
  return false;
}

// The path later goes to RegDeleteTree(), so it has to name a key below the root. Refusing a quote
// also catches an entry whose path was left out, where the quoted text would otherwise be taken
// for it.
bool validPath(const std::string& path) {
  if (path.empty() || path.front() == '\\' || path.back() == '\\') return false;
  if (path.find("\\\\") != std::string::npos) return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') return false;
  return true;
}

std::string expand(std::string text, const std::string& module) {
  static const std::string macro = "%MODULE%";
  // The search goes on behind the inserted path, so a path that itself contains the macro is not
  // expanded again and the loop ends.
  for (size_t at = text.find(macro); at != std::string::npos; at = text.find(macro, at + module.size()))
    text.replace(at, macro.size(), module);
  return text;
}

bool keyExists(const std::string& path) { return regkeys::keyExists(HKEY_CLASSES_ROOT, path); }

// Takes the name before the value, the reverse of regkeys::writeKey(). A null name means the
// unnamed value; a null value creates or opens the key and sets nothing.
bool write(const std::string& path, const char* name, const std::string* value) {
  return regkeys::writeKey(path, value, name);
}

std::string modulePath(HINSTANCE module) {
  char buf[4096] = {};
  GetModuleFileName(module, buf, sizeof buf);
  return buf;
}

}  // namespace

HRESULT parseRegistrationTable(std::string_view text, const std::string& module, std::vector<RegEntry>* out,
                               std::string* error) {
  if (!out) return E_POINTER;
  out->clear();
  // Entries gather here and reach out only when the whole text has parsed, so a caller never gets
  // part of a table; after a failure out is empty.
  std::vector<RegEntry> table;
  int lineNo = 0;
  size_t start = 0;
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return E_INVALIDARG;
  };
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t at = 0;
    skipSpace(line, at);
    if (at >= line.size() || line[at] == '#') {
      if (end == text.size()) break;
      continue;
    }
    RegEntry e;
    const std::string kind = word(line, at);
    if (kind == "keep") e.kind = RegEntry::Keep;
    else if (kind == "replace") e.kind = RegEntry::Replace;
    else if (kind == "key") e.kind = RegEntry::Key;
    else if (kind == "value") e.kind = RegEntry::Value;
    else return fail("not keep, replace, key or value");
    e.path = word(line, at);
    if (!validPath(e.path)) return fail("not a key path below HKEY_CLASSES_ROOT");
    if (e.kind == RegEntry::Value) {
      e.name = word(line, at);
      if (e.name.empty() || e.name.front() == '"') return fail("a value needs a name");
      if (!quoted(line, at, e.value)) return fail("a value needs a quoted text");
      e.hasValue = true;
    } else {
      skipSpace(line, at);
      if (at < line.size()) {
        if (e.kind == RegEntry::Keep) return fail("a kept key has no value");
        if (!quoted(line, at, e.value)) return fail("the text's quotes do not close");
        e.hasValue = true;
      }
    }
    skipSpace(line, at);
    if (at < line.size()) return fail("more after the entry");
    // Expanded after unquoting, so backslashes in the module's path are not read as escapes.
    e.value = expand(e.value, module);
    table.push_back(std::move(e));
    if (end == text.size()) break;
  }
  *out = std::move(table);
  return S_OK;
}

HRESULT applyRegistrationTable(const std::vector<RegEntry>& table) {
  for (const RegEntry& e : table) {
    bool ok = true;
    switch (e.kind) {
      // Creating a key that exists just opens it, so its values and subkeys stay.
      case RegEntry::Keep: ok = write(e.path, nullptr, nullptr); break;
      case RegEntry::Replace:
        // The old tree goes first so that its subkeys and values do not survive. Lines for keys
        // below this one must therefore come later in the table.
        if (keyExists(e.path)) RegDeleteTree(HKEY_CLASSES_ROOT, e.path.c_str());
        ok = write(e.path, nullptr, e.hasValue ? &e.value : nullptr);
        break;
      case RegEntry::Key: ok = write(e.path, nullptr, e.hasValue ? &e.value : nullptr); break;
      case RegEntry::Value: ok = write(e.path, e.name.c_str(), &e.value); break;
    }
    if (!ok) return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

HRESULT removeRegistrationTable(const std::vector<RegEntry>& table) {
  // In a table that lists a key before what is under it, going backwards removes the values and
  // subkeys before the key.
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    const RegEntry& e = *it;
    if (e.kind == RegEntry::Replace || e.kind == RegEntry::Key) {
      if (keyExists(e.path)) RegDeleteTree(HKEY_CLASSES_ROOT, e.path.c_str());
    } else if (e.kind == RegEntry::Value) {
      HKEY key = nullptr;
      // Opened, not created: removing a value must not bring back a key that is gone.
      if (RegOpenKeyEx(HKEY_CLASSES_ROOT, e.path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValue(key, e.name.c_str());
        RegCloseKey(key);
      }
    }
  }
  return S_OK;
}

namespace {

bool loadTables(HINSTANCE module, const std::vector<unsigned>& ids, std::vector<std::vector<RegEntry>>* out) {
  const std::string path = modulePath(module);
  for (unsigned id : ids) {
    HRSRC r = FindResource(module, MAKEINTRESOURCE(id), "REGISTRY");
    if (!r) return false;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, r)));
    if (!data) return false;
    std::vector<RegEntry> table;
    // The text is bounded by the resource's size, as a resource need not end in a zero byte.
    if (parseRegistrationTable(std::string_view(data, SizeofResource(module, r)), path, &table) != S_OK) return false;
    out->push_back(std::move(table));
  }
  return true;
}

}  // namespace

HRESULT registerModuleTables(HINSTANCE module, const std::vector<unsigned>& ids) {
  std::vector<std::vector<RegEntry>> tables;
  if (!loadTables(module, ids, &tables)) return SELFREG_E_CLASS;
  for (const auto& t : tables) {
    const HRESULT hr = applyRegistrationTable(t);
    // The removal also covers tables not reached yet; their missing keys are skipped, and the keys
    // of "keep" lines stay.
    if (FAILED(hr)) {
      // Nothing left half written.
      for (const auto& u : tables) removeRegistrationTable(u);
      return hr;
    }
  }
  return S_OK;
}

HRESULT unregisterModuleTables(HINSTANCE module, const std::vector<unsigned>& ids) {
  // One id at a time, so a table that is missing or does not parse does not keep the others from
  // being removed. On success the list holds exactly one table.
  for (unsigned id : ids) {
    std::vector<std::vector<RegEntry>> one;
    if (loadTables(module, {id}, &one)) removeRegistrationTable(one.front());
  }
  return S_OK;
}

}  // namespace platform::ole
