#pragma once
// VString: the library's text string, a VObject holding zero-terminated 8-bit
// text (it may also hold bytes with zeros inside, which VStream uses).
//
// Text operations come in two kinds:
//   - writes (puts, <<, prints, printsEx, getResource): on a VString they
//     replace the whole text; on a VStream they write at the stream's write
//     position, which is its end unless the caller moved it (vstream.h);
//   - edits (concat, +=, upcase, lowcase, truncate, insert ...): change the
//     text in place on both.
//
// Archive record: the text as one archived string (docs/archive-strings.md).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

VCL_SLOT(VString);
VCL_SLOT(VPathString);
VCL_SLOT(VStream);
VCL_SLOT(VFile);
VCL_SLOT(VAssoc);
VCL_SLOT(VDictionary);
VCL_SLOT(VIntegerSet);

// Loads string id of the current resource module into out; false when the
// module has no such string. The resource system installs it at start-up.
using VStringResourceLoader = bool (*)(uint32_t id, std::string& out);

class VString : public VObject {
  VCL_CLASS(VString)

 public:
  VString() = default;
  VString(const char* s);  // null: empty
  VString(std::string_view s);
  VString(const VString& o);
  VString& operator=(const VString& o);
  VString& operator=(const char* s);  // null: empty
  VString& operator=(std::string_view s);
  VString& operator=(const std::string& s) { return *this = std::string_view(s); }
  // The library's assignment of an integer: its decimal text.
  VString& operator=(int32_t n);
  ~VString() override;

  // VObject
  void reset() override;  // empty
  bool copyFrom(const VObject* source) override;  // from any VString
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Another VString with the same text (case counts).
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;
  // Byte order of the texts against another VString; else VObject's order.
  int compare(const VObject* other) const override;

  // The text, zero-terminated; never null ("" for an empty string).
  const char* gets() const { return sync().c_str(); }
  const std::string& str() const { return sync(); }
  std::string_view view() const { return sync(); }
  operator std::string_view() const { return sync(); }
  size_t size() const { return sync().size(); }
  size_t len() const { return size(); }
  bool isEmpty() const { return sync().empty(); }
  // Character i, 0 past the end.
  char at(size_t i) const;

  // Writes (replace on a VString, write at the position on a VStream).
  VString& puts(std::string_view s);
  VString& operator<<(const char* s) { return puts(s ? std::string_view(s) : std::string_view()); }
  VString& operator<<(std::string_view s) { return puts(s); }
  VString& operator<<(const VString& s) { return puts(s.view()); }
  VString& operator<<(char c) { return puts(std::string_view(&c, 1)); }
  VString& operator<<(int32_t n);
  VString& operator<<(uint32_t n);
  VString& operator<<(int64_t n);
  VString& operator<<(uint64_t n);
  VString& operator<<(double d);  // "%g"
  // printf formatting; returns the number of characters written.
  int prints(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int printsEx(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // The same with the format loaded from the string resources by id; -1 (and
  // nothing written) when there is no such string.
  int prints(uint32_t formatId, ...);
  int printsEx(uint32_t formatId, va_list args);
  // Writes string id of the resources; false (nothing written) when missing.
  bool getResource(uint32_t id);

  // Edits in place.
  VString& concat(std::string_view s);
  VString& operator+=(std::string_view s) { return concat(s); }
  VString& operator+=(const char* s) { return concat(s ? std::string_view(s) : std::string_view()); }
  VString& operator+=(char c) { return concat(std::string_view(&c, 1)); }
  VString& upcase();   // ASCII letters
  VString& lowcase();  // ASCII letters
  VString& truncate(size_t n);  // keeps the first n characters
  VString& insert(size_t at, std::string_view s);  // at past the end appends
  VString& erase(size_t at, size_t n);
  VString& replaceAll(std::string_view what, std::string_view with);
  // Removes white space (blank, tab, CR, LF) at both ends; true when any.
  bool strip();

  // A writable buffer with room for n characters and the terminating zero
  // (the text kept, new bytes zero), for callers that fill a C buffer. The text is then whatever
  // zero-terminated text the buffer holds; the pointer is good until the
  // next operation on the string.
  virtual char* expandTo(size_t n);

  // strcmp-style comparison with a C string (null compares as "").
  int compareCStr(const char* s, bool ignoreCase = false) const;
  bool equals(std::string_view s) const { return view() == s; }
  bool equalsNoCase(std::string_view s) const;
  bool operator==(std::string_view s) const { return view() == s; }
  bool operator==(const char* s) const { return view() == std::string_view(s ? s : ""); }
  // Wildcard match of the whole text: '*' any run, '?' any one character.
  bool match(std::string_view pattern, bool ignoreCase = true) const;
  static bool wildcardMatch(std::string_view text, std::string_view pattern, bool ignoreCase = true);
  // The file search's match: case ignored, and a pattern ending in ".*"
  // also matches a name without extension ("*.*" matches every name).
  static bool fileNameMatch(std::string_view name, std::string_view pattern);
  // Position of the first s at or after from, or -1.
  int32_t indexOf(std::string_view s, size_t from = 0) const;
  int32_t indexOf(char c, size_t from = 0) const;
  bool startsWith(std::string_view s) const { return view().substr(0, s.size()) == s; }
  bool endsWith(std::string_view s) const;
  std::string substr(size_t at, size_t n = std::string::npos) const;

  // The leading decimal number of the text (blanks skipped; 0 when none).
  int32_t asInt() const;
  double asDouble() const;

  // The string resources that getResource and prints(id) read.
  static VStringResourceLoader setResourceLoader(VStringResourceLoader loader);
  static bool loadResource(uint32_t id, std::string& out);

 protected:
  // The one place where writes land: replaces the text here, writes at the
  // write position in a VStream.
  virtual void putText(std::string_view s);
  // The text after a C buffer handed out by expandTo was filled. Inline: it
  // runs on every access, and the buffer case is the rare one.
  const std::string& sync() const {
    if (raw_) syncRaw();
    return text_;
  }
  std::string& text() {
    sync();
    return text_;
  }

 private:
  mutable std::string text_;
  mutable bool raw_ = false;  // expandTo handed out the buffer
  void syncRaw() const;
};
