#pragma once
// CString: the framework's byte string. Texts are 8-bit in the system's code
// page; the content may hold any byte, and the terminating zero is always
// there for callers that take the text as a const char*.
//
// Format is printf with a buffer sized to fit; the compiler checks the
// arguments against a literal format, so pass a CString as
// static_cast<const char*>(s) or s.GetString(), never the object itself.
#include <compare>
#include <cstdarg>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

using TCHAR = char;
using LPTSTR = char*;
using LPCTSTR = const char*;
#ifndef _T
#define _T(x) x
#endif

[[noreturn]] void AfxThrowInvalidArgException();

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const char* s) : s_(s ? s : "") {}
  CString(const char* s, int length);
  explicit CString(char ch, int repeat = 1);
  CString(const std::string& s) : s_(s) {}
  explicit CString(std::string_view s) : s_(s) {}

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* s);
  CString& operator=(char ch);
  CString& operator=(const std::string& s);

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }

  // Indexes outside the text raise CInvalidArgException.
  char GetAt(int index) const;
  char operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char ch);

  operator const char*() const { return s_.c_str(); }
  const char* GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string_view view() const { return s_; }

  CString& operator+=(const CString& s);
  CString& operator+=(const char* s);
  CString& operator+=(char ch);
  void Append(const char* s, int length);

  // strcmp-like results: negative, 0, positive. The no-case forms fold
  // ASCII letters to lower case first.
  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;
  int Collate(const char* s) const { return Compare(s); }
  int CollateNoCase(const char* s) const { return CompareNoCase(s); }

  // Counts and starts are clamped to the text: Mid(-2, 3) is Left(3),
  // Mid(99) is empty.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char* set) const;
  CString SpanExcluding(const char* set) const;

  // -1 when not found, or when start lies beyond the end.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* set) const;

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  // Without argument: white space (blank, tab, CR, LF, VT, FF).
  CString& TrimLeft();
  CString& TrimLeft(char target);
  CString& TrimLeft(const char* targets);
  CString& TrimRight();
  CString& TrimRight(char target);
  CString& TrimRight(const char* targets);
  CString& Trim() { TrimRight(); return TrimLeft(); }
  CString& Trim(char target) { TrimRight(target); return TrimLeft(target); }
  CString& Trim(const char* targets) { TrimRight(targets); return TrimLeft(targets); }

  // Results: the number of replacements or removals; Insert and Delete give
  // the new length. An empty old text replaces nothing.
  int Replace(char oldCh, char newCh);
  int Replace(const char* oldText, const char* newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* s);
  int Delete(int index, int count = 1);

  // The next token after start, delimited by any of tokens; start moves
  // past it, and becomes -1 (with an empty result) when none is left.
  CString Tokenize(const char* tokens, int& start) const;

  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Format(UINT formatId, ...);
  void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The string resource id through the installed loader (AfxSetStringLoader).
  // FALSE, with the text unchanged, when the id is missing or no loader is
  // installed.
  BOOL LoadString(UINT id);

  // A writable buffer of at least minLength characters plus the terminator,
  // holding the current text. ReleaseBuffer(-1) takes the length up to the
  // first zero; a given length is clamped to the buffer.
  char* GetBuffer(int minLength = 0);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void FreeExtra() { s_.shrink_to_fit(); }
  char* LockBuffer() { return GetBuffer(0); }
  void UnlockBuffer() {}

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.Compare(b.s_.c_str()) <=> 0; }
  friend std::strong_ordering operator<=>(const CString& a, const char* b) { return a.Compare(b) <=> 0; }

 private:
  std::string s_;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);
std::ostream& operator<<(std::ostream& os, const CString& s);

// The string resources behind LoadString and Format(id). The resource system
// installs its loader at start-up (it knows the current resource module);
// until then every id is missing. Returns the previous loader.
using AfxStringLoader = bool (*)(UINT id, std::string* text);
AfxStringLoader AfxSetStringLoader(AfxStringLoader loader);
