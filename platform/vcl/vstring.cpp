/*
 * Keeps text in one std::string plus a flag that says a caller may have written into its buffer.
 * Reads and edits go through sync() or text(), which first cut the text at the zero such a caller
 * left. Numbers, formatted text and resource strings all end in puts, which settles the buffer and
 * hands the bytes to the virtual putText, so a derived stream decides where they land. Assignment
 * and reset skip putText and replace the content directly. Resource strings come from one
 * process-wide loader, and lookups fail until it is set.
 */
#include "platform/vcl/vstring.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vintegerset.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstream.h"

// The records of the string, path, stream, file, dictionary and set classes
// live in this object file, which every user of any of them links, so an
// archive can always name them.
VCL_REGISTER(VString, VObject);
VCL_REGISTER(VPathString, VString);
VCL_REGISTER(VStream, VString);
VCL_REGISTER(VFile, VStream);
VCL_REGISTER(VAssoc, VObject);
VCL_REGISTER(VDictionary, VObject);
VCL_REGISTER(VIntegerSet, VObject);

namespace {

std::atomic<VStringResourceLoader> g_loader{nullptr};

// The cast matters because tolower is undefined for negative values other than EOF, and a plain
// char above 127 may be negative.
char lowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char upperAscii(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Formats into the stack buffer first; a result of 255 characters still fits with its zero, one of
// 256 takes the second pass. A va_list can be walked only once, so the first pass uses a copy and
// leaves args for the second.
std::string formatV(const char* format, va_list args) {
  if (!format) return {};
  char small[256];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  // The extra one lets vsnprintf put its zero on the string's own terminator; without it the last
  // character would be cut off.
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

}  // namespace

VString::VString(const char* s) : text_(s ? s : "") {}
VString::VString(std::string_view s) : text_(s) {}
VString::VString(const VString& o) : VObject(o), text_(o.str()) {}

VString& VString::operator=(const VString& o) {
  if (this != &o) {
    text_ = o.str();
    // A pending buffer mark must go with the old text, or the next read would cut the new one at
    // an embedded zero: the three bytes a, 0, b would shrink to one.
    raw_ = false;
  }
  return *this;
}

VString& VString::operator=(const char* s) { return *this = std::string_view(s ? s : ""); }

VString& VString::operator=(std::string_view s) {
  text_.assign(s.data(), s.size());
  raw_ = false;
  return *this;
}

VString& VString::operator=(int32_t n) { return *this = std::string_view(std::to_string(n)); }

VString::~VString() = default;

void VString::reset() {
  text_.clear();
  raw_ = false;
}

bool VString::copyFrom(const VObject* source) {
  auto* s = dynamic_cast<const VString*>(source);
  if (!s) return false;
  if (s != this) *this = std::string_view(s->str());
  return true;
}

void VString::getFrom(VArchiver& archive) {
  std::string s;
  archive >> s;
  *this = std::string_view(s);
}

void VString::putTo(VArchiver& archive) { archive << str(); }

bool VString::isEqual(const VObject* other) const {
  auto* s = dynamic_cast<const VString*>(other);
  return s && s->str() == str();
}

// Hashes the same text that isEqual compares, so equal strings have equal hashes. The unsigned
// product wraps modulo 2^32, and an empty text gives the start value.
uint32_t VString::hash() const {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : str()) h = (h ^ c) * 16777619u;
  return h;
}

int VString::compare(const VObject* other) const {
  auto* s = dynamic_cast<const VString*>(other);
  if (!s) return VObject::compare(other);
  int c = str().compare(s->str());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The first read after expandTo ends up here, which is why a const method changes the text. After
// expandTo(8) and a caller storing "abc" with its zero, the size goes from 8 to 3. The search is
// bounded by the size, so a buffer without a zero is kept whole.
void VString::syncRaw() const {
  text_.resize(::strnlen(text_.data(), text_.size()));
  raw_ = false;
}

char VString::at(size_t i) const {
  const auto& s = sync();
  return i < s.size() ? s[i] : '\0';
}

void VString::putText(std::string_view s) {
  text_.assign(s.data(), s.size());
  raw_ = false;
}

// Settling comes before the virtual call, so an override that keeps part of the old text works
// with its true length.
VString& VString::puts(std::string_view s) {
  sync();
  putText(s);
  return *this;
}

VString& VString::operator<<(int32_t n) { return puts(std::to_string(n)); }
VString& VString::operator<<(uint32_t n) { return puts(std::to_string(n)); }
VString& VString::operator<<(int64_t n) { return puts(std::to_string(n)); }
VString& VString::operator<<(uint64_t n) { return puts(std::to_string(n)); }

// "%g" keeps six significant digits, so 1234567.0 is written as 1.23457e+06.
VString& VString::operator<<(double d) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%g", d);
  return puts(std::string_view(buf, n > 0 ? static_cast<size_t>(n) : 0));
}

int VString::prints(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = printsEx(format, args);
  va_end(args);
  return n;
}

// The result is built apart from the text before puts replaces it, so an argument may point into
// this very string, as in s.prints("%s!", s.gets()).
int VString::printsEx(const char* format, va_list args) {
  std::string s = formatV(format, args);
  puts(s);
  return static_cast<int>(s.size());
}

int VString::prints(uint32_t formatId, ...) {
  va_list args;
  va_start(args, formatId);
  int n = printsEx(formatId, args);
  va_end(args);
  return n;
}

int VString::printsEx(uint32_t formatId, va_list args) {
  std::string format;
  if (!loadResource(formatId, format)) return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The pointer argument selects the text overload. The caller's arguments must fit the loaded
  // format, which the compiler cannot check here.
  return printsEx(format.c_str(), args);
#pragma GCC diagnostic pop
}

bool VString::getResource(uint32_t id) {
  std::string s;
  if (!loadResource(id, s)) return false;
  puts(s);
  return true;
}

// Hands back the previous loader, so a caller can put it back later.
VStringResourceLoader VString::setResourceLoader(VStringResourceLoader loader) { return g_loader.exchange(loader); }

bool VString::loadResource(uint32_t id, std::string& out) {
  out.clear();
  // One load into a local makes the test and the call use the same pointer even if another thread
  // exchanges the loader in between.
  auto loader = g_loader.load();
  return loader && loader(id, out);
}

// text() drops the unused zeros of an expandTo buffer first; otherwise the new bytes would land
// behind them and be lost at the next cut.
VString& VString::concat(std::string_view s) {
  text().append(s.data(), s.size());
  return *this;
}

VString& VString::upcase() {
  for (char& c : text()) c = upperAscii(c);
  return *this;
}

VString& VString::lowcase() {
  for (char& c : text()) c = lowerAscii(c);
  return *this;
}

// The test keeps resize from growing the text with zero bytes when n is past the end.
VString& VString::truncate(size_t n) {
  if (n < size()) text().resize(n);
  return *this;
}

VString& VString::insert(size_t at, std::string_view s) {
  auto& t = text();
  t.insert(std::min(at, t.size()), s.data(), s.size());
  return *this;
}

VString& VString::erase(size_t at, size_t n) {
  auto& t = text();
  if (at < t.size()) t.erase(at, n);
  return *this;
}

// Scans left to right without looking at inserted text again: "aaa" with "aa" replaced by "b"
// gives "ba". An empty what would be found at the same place forever, hence the early return.
VString& VString::replaceAll(std::string_view what, std::string_view with) {
  if (what.empty()) return *this;
  auto& t = text();
  std::string out;
  size_t i = 0;
  for (size_t j; (j = t.find(what, i)) != std::string::npos; i = j + what.size()) {
    out.append(t, i, j - i);
    out.append(with);
  }
  out.append(t, i, std::string::npos);
  t.swap(out);
  return *this;
}

bool VString::strip() {
  auto& t = text();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t b = 0, e = t.size();
  while (b < e && blank(t[b])) ++b;
  while (e > b && blank(t[e - 1])) --e;
  if (b == 0 && e == t.size()) return false;
  t = t.substr(b, e - b);
  return true;
}

// Never shrinks the text. std::string holds one byte beyond size() for the terminator, which is
// the room promised for the zero. The padding vanishes at the next read if nobody fills it: "ab"
// after expandTo(5) reads as "ab" again.
char* VString::expandTo(size_t n) {
  auto& t = text();
  if (t.size() < n) t.resize(n, '\0');
  raw_ = true;
  return t.data();
}

// Bytes compare as unsigned, so those above 127 sort after ASCII; when one text is a prefix of the
// other, the shorter comes first, as "ab" before "abc".
int VString::compareCStr(const char* s, bool ignoreCase) const {
  std::string_view a = view(), b = s ? std::string_view(s) : std::string_view();
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(ignoreCase ? lowerAscii(a[i]) : a[i]);
    unsigned char y = static_cast<unsigned char>(ignoreCase ? lowerAscii(b[i]) : b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool VString::equalsNoCase(std::string_view s) const {
  auto v = view();
  if (v.size() != s.size()) return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (lowerAscii(v[i]) != lowerAscii(s[i])) return false;
  return true;
}

bool VString::wildcardMatch(std::string_view text, std::string_view pattern, bool ignoreCase) {
  auto same = [ignoreCase](char a, char b) { return ignoreCase ? lowerAscii(a) == lowerAscii(b) : a == b; };
  // Greedy walk with one back-track point: linear in practice, no recursion.
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    // A '*' in the pattern is kept out of the literal comparison, or a '*' in the text would use
    // it up as an ordinary character.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the rest of the pattern starts
      // over. With "abcbd" and "a*bd" the star first takes nothing, fails at 'c', and ends up
      // holding "bc".
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool VString::match(std::string_view pattern, bool ignoreCase) const { return wildcardMatch(view(), pattern, ignoreCase); }

bool VString::fileNameMatch(std::string_view name, std::string_view pattern) {
  if (wildcardMatch(name, pattern)) return true;
  // As the desktop's file search: "x.*" also finds "x", "*.*" every name.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
         wildcardMatch(name, pattern.substr(0, pattern.size() - 2));
}

int32_t VString::indexOf(std::string_view s, size_t from) const {
  size_t i = view().find(s, from);
  return i == std::string_view::npos ? -1 : static_cast<int32_t>(i);
}

int32_t VString::indexOf(char c, size_t from) const {
  size_t i = view().find(c, from);
  return i == std::string_view::npos ? -1 : static_cast<int32_t>(i);
}

// The size test comes first because the unsigned subtraction would wrap for a longer s.
bool VString::endsWith(std::string_view s) const {
  auto v = view();
  return v.size() >= s.size() && v.substr(v.size() - s.size()) == s;
}

// string_view::substr throws for a start past the end; here that gives an empty string.
std::string VString::substr(size_t at, size_t n) const {
  auto v = view();
  return at < v.size() ? std::string(v.substr(at, n)) : std::string();
}

// strtoll stops at the first character that is not part of the number and saturates on overflow,
// then the result is clamped to 32 bits: "3000000000" gives 2147483647.
int32_t VString::asInt() const {
  long long v = std::strtoll(gets(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double VString::asDouble() const { return std::strtod(gets(), nullptr); }
