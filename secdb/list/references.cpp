// New price-file names, and references of a list's entries.
#include <cctype>
#include <cstdio>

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

}  // namespace

bool SecurityList::hasFile(std::string_view name) const {
  if (platform::path::exists(pathInDirectory(name))) return true;
  const std::string sub = std::string(name.substr(0, 1));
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
