/*
 * Implements an 8-bit string over a single std::string, with int positions in place of size_t.
 * Slices, searches and edits clamp odd positions and read a null text as empty, while GetAt and
 * SetAt throw on a bad index. Growing edits such as += and Insert run inside guarded, so callers
 * see framework exceptions. Loading by id goes through one process-wide loader pointer, which must
 * be installed before LoadString can succeed. After writing through GetBuffer, a caller needs
 * ReleaseBuffer to make the length match the text again.
 */
#include "platform/mfc/afx_string.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

#include "platform/mfc/afx_except.h"

namespace {

// Atomic, so one thread may swap the loader while another is loading a string.
std::atomic<AfxStringLoader> g_loader{nullptr};

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// Folds A to Z only, whatever the locale; bytes above 127 pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// strchr also matches the terminator of set, so a zero byte in the text must be ruled out first. A
// null set contains nothing.
bool inSet(char c, const char* set) { return set && c != '\0' && std::strchr(set, c) != nullptr; }
const char* orEmpty(const char* s) { return s ? s : ""; }

// strcmp promises only the sign of its result; this narrows it to -1, 0 or 1.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Runs f, turning a failed allocation into the framework's memory exception.
template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    AfxThrowMemoryException();
  } catch (const std::length_error&) {
    AfxThrowMemoryException();
  }
}

}  // namespace

CString::CString(const char* s, int length) {
  if (s && length > 0) s_.assign(s, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) guarded([&] { s_.assign(static_cast<size_t>(repeat), ch); });
}

CString& CString::operator=(const char* s) {
  // s may point into this string.
  std::string copy(orEmpty(s));
  s_.swap(copy);
  return *this;
}

CString& CString::operator=(char ch) {
  s_.assign(1, ch);
  return *this;
}

CString& CString::operator=(const std::string& s) {
  s_ = s;
  return *this;
}

char CString::GetAt(int index) const {
  // The terminator is out of range too: for "abc", index 3 throws.
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  return s_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  s_[static_cast<size_t>(index)] = ch;
}

CString& CString::operator+=(const CString& s) {
  guarded([&] { s_ += s.s_; });
  return *this;
}

CString& CString::operator+=(const char* s) {
  guarded([&] { s_ += orEmpty(s); });
  return *this;
}

CString& CString::operator+=(char ch) {
  guarded([&] { s_ += ch; });
  return *this;
}

void CString::Append(const char* s, int length) {
  if (s && length > 0) guarded([&] { s_.append(s, static_cast<size_t>(length)); });
}

int CString::Compare(const char* s) const { return sign(std::strcmp(s_.c_str(), orEmpty(s))); }

int CString::CompareNoCase(const char* s) const {
  // Unsigned bytes make characters from 0x80 up sort after ASCII, the same order that strcmp
  // gives.
  const unsigned char* a = reinterpret_cast<const unsigned char*>(s_.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(orEmpty(s));
  for (;; ++a, ++b) {
    // Folding to lower case decides where punctuation sorts: '_' (0x5F) comes before 'A', which is
    // compared as 'a' (0x61).
    unsigned char x = static_cast<unsigned char>(lower(static_cast<char>(*a)));
    unsigned char y = static_cast<unsigned char>(lower(static_cast<char>(*b)));
    if (x != y) return x < y ? -1 : 1;
    // Both bytes are equal here, so a zero means that both texts end together.
    if (x == 0) return 0;
  }
}

// The full length is always enough as a count; the two-argument form cuts it to what remains.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  int n = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > n) first = n;
  // first is already within 0..n, so n - first cannot be negative, and first + count, which could
  // overflow, is never formed. "hello".Mid(3, 10) has n = 5, so count becomes 2 and the result is
  // "lo".
  if (count > n - first) count = n - first;
  return CString(std::string_view(s_).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  int n = GetLength();
  // Clamping before the subtraction keeps n - count within 0..n.
  if (count < 0) count = 0;
  if (count > n) count = n;
  return Mid(n - count, count);
}

CString CString::SpanIncluding(const char* set) const {
  size_t i = 0;
  while (i < s_.size() && inSet(s_[i], set)) ++i;
  return CString(std::string_view(s_).substr(0, i));
}

CString CString::SpanExcluding(const char* set) const {
  size_t i = 0;
  while (i < s_.size() && !inSet(s_[i], set)) ++i;
  return CString(std::string_view(s_).substr(0, i));
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  // start equal to the length is allowed; an empty sub in the other overload is then found at the
  // end.
  if (start > GetLength()) return -1;
  size_t at = s_.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub, int start) const {
  if (start < 0) start = 0;
  if (start > GetLength()) return -1;
  size_t at = s_.find(orEmpty(sub), static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  size_t at = s_.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* set) const {
  for (size_t i = 0; i < s_.size(); ++i)
    if (inSet(s_[i], set)) return static_cast<int>(i);
  return -1;
}

CString& CString::MakeUpper() {
  for (char& c : s_) c = upper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (char& c : s_) c = lower(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && isWhite(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(char target) {
  size_t i = 0;
  while (i < s_.size() && s_[i] == target) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(const char* targets) {
  size_t i = 0;
  while (i < s_.size() && inSet(s_[i], targets)) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  size_t n = s_.size();
  while (n > 0 && isWhite(s_[n - 1])) --n;
  s_.resize(n);
  return *this;
}

CString& CString::TrimRight(char target) {
  size_t n = s_.size();
  while (n > 0 && s_[n - 1] == target) --n;
  s_.resize(n);
  return *this;
}

CString& CString::TrimRight(const char* targets) {
  size_t n = s_.size();
  while (n > 0 && inSet(s_[n - 1], targets)) --n;
  s_.resize(n);
  return *this;
}

int CString::Replace(char oldCh, char newCh) {
  int count = 0;
  for (char& c : s_)
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  return count;
}

int CString::Replace(const char* oldText, const char* newText) {
  std::string from(orEmpty(oldText)), to(orEmpty(newText));
  // An empty pattern would match at pos without advancing it, and the loop below would never end.
  if (from.empty()) return 0;
  int count = 0;
  std::string out;
  guarded([&] {
    size_t pos = 0;
    // The search resumes behind each match, so matches never overlap and inserted text is not
    // searched again. Replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
    for (size_t at; (at = s_.find(from, pos)) != std::string::npos; pos = at + from.size()) {
      out.append(s_, pos, at - pos);
      out += to;
      ++count;
    }
    out.append(s_, pos, std::string::npos);
  });
  // The text changes only here, so a failed allocation above leaves it as it was.
  if (count) s_.swap(out);
  return count;
}

int CString::Remove(char ch) {
  size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char ch) {
  index = std::clamp(index, 0, GetLength());
  guarded([&] { s_.insert(static_cast<size_t>(index), 1, ch); });
  return GetLength();
}

int CString::Insert(int index, const char* s) {
  index = std::clamp(index, 0, GetLength());
  // A copy, because s may point into the text that the insertion shifts.
  std::string ins(orEmpty(s));
  guarded([&] { s_.insert(static_cast<size_t>(index), ins); });
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

CString CString::Tokenize(const char* tokens, int& start) const {
  if (start < 0 || start >= GetLength()) {
    start = -1;
    return CString();
  }
  size_t i = static_cast<size_t>(start);
  while (i < s_.size() && inSet(s_[i], tokens)) ++i;
  if (i >= s_.size()) {
    start = -1;
    return CString();
  }
  size_t j = i;
  while (j < s_.size() && !inSet(s_[j], tokens)) ++j;
  // Steps over one delimiter; the skip loop above absorbs further ones. With "a,,b" and ",", start
  // goes 0, 2, 4 while "a" and "b" are returned, and the next call sets -1. The last token
  // therefore comes back with start still non-negative.
  start = static_cast<int>(j < s_.size() ? j + 1 : j);
  return CString(std::string_view(s_).substr(i, j - i));
}

void CString::FormatV(const char* format, va_list args) {
  std::string out;
  guarded([&] {
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // writing pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, orEmpty(format), copy);
    va_end(copy);
    if (n < 0) n = 0;  // a format the C library refuses gives an empty text
    out.resize(static_cast<size_t>(n));
    // The extra byte is the string's own terminator position, where vsnprintf writes its zero.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, orEmpty(format), args);
  });
  // Swapping last lets the arguments point into this string's old text while it is being
  // formatted.
  s_.swap(out);
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::Format(UINT formatId, ...) {
  CString format;
  // When loading fails, format stays empty and so does the resulting text.
  format.LoadString(formatId);
  va_list args;
  va_start(args, formatId);
  FormatV(format.GetString(), args);
  va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
  CString more;
  va_list args;
  va_start(args, format);
  more.FormatV(format, args);
  va_end(args);
  *this += more;
}

BOOL CString::LoadString(UINT id) {
  // Read once, so the null test and the call use the same loader.
  AfxStringLoader loader = g_loader.load();
  std::string text;
  if (!loader || !loader(id, &text)) return FALSE;
  s_.swap(text);
  return TRUE;
}

char* CString::GetBuffer(int minLength) {
  // Grows but never shrinks. The added characters are zeros and count in GetLength until
  // ReleaseBuffer: "abc" after GetBuffer(10) reports 10.
  if (minLength > GetLength()) guarded([&] { s_.resize(static_cast<size_t>(minLength)); });
  return s_.data();
}

char* CString::GetBufferSetLength(int length) {
  if (length < 0) length = 0;
  guarded([&] { s_.resize(static_cast<size_t>(length)); });
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  // The scan stops at the buffer's size, so text that fills it without a zero keeps its full
  // length.
  size_t n = newLength < 0 ? ::strnlen(s_.data(), s_.size()) : std::min(static_cast<size_t>(newLength), s_.size());
  s_.resize(n);
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, char b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(char a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

// Writes by length, so zero bytes inside the text are output as well.
std::ostream& operator<<(std::ostream& os, const CString& s) { return os << s.view(); }

// Exchanging hands back the previous loader in the same step, so a caller can reinstall it later.
AfxStringLoader AfxSetStringLoader(AfxStringLoader loader) { return g_loader.exchange(loader); }
