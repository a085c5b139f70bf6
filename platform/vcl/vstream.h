#pragma once
// VStream: a VString read and written as a stream of bytes, with a read
// position (fromAt) and a write position (toAt).
//
// A new stream reads from its start and writes at its end, so text written
// into it (puts, <<, prints, getResource) is appended, which is how report
// texts are built piece by piece. rewind() moves both positions to the start
// (a saved state is then written over the old one and read back from the
// start); clear() empties the stream. Writing past the end zero-fills the gap.
//
// Lines end with LF, CR LF or a lone CR. getln and gettrim read one line into
// a buffer of max bytes (at most max - 1 characters and the zero); the rest of
// a longer line is passed over, so the next read starts at the next line.
//
// VFile (vfile.h) is a VStream over a file: it overrides the byte primitives.
//
// Archive record: that of VString, the content as one archived string (its
// bytes exactly, zeros included; docs/archive-strings.md).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vcl/vstring.h"

class VStream : public VString {
  VCL_CLASS(VStream)

 public:
  VStream() = default;
  VStream(const char* s) : VString(s) { toAt_ = size(); }
  VStream(std::string_view s) : VString(s) { toAt_ = size(); }
  VStream(const VStream& o);
  VStream& operator=(const VStream& o);
  // Replaces the content; reads from the start, writes at the end.
  VStream& operator=(std::string_view s);
  VStream& operator=(const char* s) { return *this = std::string_view(s ? s : ""); }
  ~VStream() override;

  // VObject
  void reset() override;  // clear()
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& archive) override;  // positions: start and end

  // The room reserved for the content (a size hint; nothing is written).
  char* expandTo(size_t n) override;

  // Bytes. read answers how many bytes it copied (0 at the end); write how
  // many it wrote (all of them unless the medium failed).
  virtual size_t read(void* data, size_t n);
  virtual size_t write(const void* data, size_t n);
  size_t write(std::string_view s) { return write(s.data(), s.size()); }
  // The number of bytes in the stream.
  virtual int64_t length() const;
  virtual int64_t fromAt() const { return fromAt_; }
  virtual int64_t toAt() const { return toAt_; }
  virtual bool fromAt(int64_t pos);  // false for a negative position
  // Inline so that a caller who knows the stream's type (a tokenizer's
  // toAt(0) after every token) pays no call.
  virtual bool toAt(int64_t pos) {
    if (pos < 0) return false;
    toAt_ = pos;
    return true;
  }
  // Both positions.
  bool seek(int64_t pos) { return fromAt(pos) && toAt(pos); }
  void rewind() { seek(0); }
  // Empties the stream; both positions 0.
  virtual void clear();
  // The read position is at the end.
  bool atEnd() const { return fromAt() >= length(); }

  // Characters: getch answers the next byte (0-255) or -1 at the end;
  // ungetch steps the read position back one byte.
  int getch();
  bool ungetch();
  bool putch(char c) { return write(&c, 1) == 1; }

  // Lines (see above): the line's length, or -1 when nothing is left.
  int getln(char* buffer, int max);
  int gettrim(char* buffer, int max);  // blanks, tabs removed at both ends
  // Into a string; false when nothing is left. max 0: no limit.
  bool getln(VString& line, size_t max = 0);
  bool gettrim(VString& line, size_t max = 0);
  // Writes s and CR LF.
  bool putln(std::string_view s);

  // Fixed-width little-endian values (anchor states, handle positions).
  bool putInt32(int32_t v);
  bool putFloat(float v);
  bool putDouble(double v);
  bool getInt32(int32_t& v);  // false (v 0) when fewer bytes are left
  bool getFloat(float& v);
  bool getDouble(double& v);

 protected:
  void putText(std::string_view s) override;

 private:
  bool readLine(std::string& line, size_t max);
  bool readExactly(void* data, size_t n);

  int64_t fromAt_ = 0;
  int64_t toAt_ = 0;
};
