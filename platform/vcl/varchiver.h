#pragma once
// VArchiver: the object archive of the library, on a file or on a byte
// buffer. The encoding is in docs/archive-encoding.md: a file magic, then
// items, each a one-byte kind tag and a little-endian fixed-width body.
//
// Items: long (32-bit signed; 16-bit, unsigned and bool values widen to it),
// double (64-bit; float widens on writing and narrows on reading), char,
// string (zero-terminated text, stored with its length), block (raw bytes
// with their count), object (class name and the object's own record, or a
// null object).
//
// Reading never trusts the bytes: every read is bounds-checked against the
// archive and against the enclosing object's record. The first fault (wrong
// item kind, truncated archive, unknown class, bad count) puts the archive in
// its error state with a message; from then on every read yields zeros,
// empty strings and null objects, and the state stays set until close.
//
// Writing collects the archive in memory; close() writes it to the file
// through platform::AtomicFile, so the target is replaced only when the whole
// archive was written. A write fault (or an archive in its error state) makes
// close() fail and leaves the old file as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class VContainer;
namespace platform {
class AtomicFile;
}

class VArchiver : public VObject {
  VCL_CLASS(VArchiver)

 public:
  enum class Mode { Closed, Read, Write };

  VArchiver();
  // Names the file for a later open(mode).
  explicit VArchiver(std::string path);
  ~VArchiver() override;
  VArchiver(const VArchiver&) = delete;
  VArchiver& operator=(const VArchiver&) = delete;

  // Opening closes what was open. Paths follow the suite's path policy.
  // Reading fails when the file is missing or not an archive; writing fails
  // when the temporary file beside the target cannot be created.
  bool open(Mode mode);
  bool open(const std::string& path, Mode mode);
  bool openRead(const std::string& path) { return open(path, Mode::Read); }
  bool openWrite(const std::string& path) { return open(path, Mode::Write); }
  // An archive in memory: read from bytes (the whole archive, magic first),
  // or written into memory (bytes() after close, or at any time).
  bool openMemoryRead(std::vector<uint8_t> bytes);
  bool openMemoryWrite();
  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t> takeBytes();

  // Reading: back to the first item. Writing: discards what was written.
  // The error state stays as it is.
  bool restart();
  // Ends the archive. Writing to a file: replaces the file with the archive.
  // Returns false when the archive had a fault or the file was not written.
  // Destroying an archive open for writing without close() writes nothing.
  bool close();

  Mode mode() const { return mode_; }
  bool isOpen() const { return mode_ != Mode::Closed; }
  bool failed() const { return !error_.empty(); }
  const std::string& errorMessage() const { return error_; }
  // The path given at open ("" in memory); messages name it.
  const std::string& path() const { return path_; }
  // Reading a file: its size and modification time (ns) when it was
  // opened, false otherwise. Callers that keep what they read by the
  // file's stamp need not look the file up again.
  bool fileStamp(int64_t& size, int64_t& modifiedNs) const {
    if (stampSize_ < 0) return false;
    size = stampSize_;
    modifiedNs = stampModified_;
    return true;
  }
  // Reading: no item left (at the end of the archive or of the current
  // object's record).
  bool atEnd() const;
  // Reading: the bytes left in the current object's record (or in the
  // archive at top level). Readers check stored counts against it before
  // they allocate.
  uint64_t remaining() const;
  // Kept for callers that size the stream buffer; writing is buffered whole.
  void setBufferSize(size_t) {}

  // Records a fault (the first one is kept) and enters the error state.
  void error(const char* message) override;

  // Writing.
  VArchiver& operator<<(int32_t v);
  VArchiver& operator<<(uint32_t v) { return *this << static_cast<int32_t>(v); }
  VArchiver& operator<<(int16_t v) { return *this << static_cast<int32_t>(v); }
  VArchiver& operator<<(uint16_t v) { return *this << static_cast<int32_t>(v); }
  VArchiver& operator<<(bool v) { return *this << static_cast<int32_t>(v ? 1 : 0); }
  VArchiver& operator<<(double v);
  VArchiver& operator<<(float v) { return *this << static_cast<double>(v); }
  VArchiver& operator<<(char v);
  VArchiver& operator<<(signed char v) { return *this << static_cast<char>(v); }
  VArchiver& operator<<(unsigned char v) { return *this << static_cast<char>(v); }
  VArchiver& operator<<(const char* s);  // null writes an empty string
  VArchiver& operator<<(const std::string& s);
  // 64-bit integers have no archive item: narrow them on purpose.
  VArchiver& operator<<(long) = delete;
  VArchiver& operator<<(unsigned long) = delete;
  VArchiver& operator<<(long long) = delete;
  VArchiver& operator<<(unsigned long long) = delete;

  // Reading: on any fault the value becomes 0 (or empty).
  VArchiver& operator>>(int32_t& v);
  VArchiver& operator>>(uint32_t& v);
  VArchiver& operator>>(int16_t& v);   // the low 16 bits of the long
  VArchiver& operator>>(uint16_t& v);  // the low 16 bits of the long
  VArchiver& operator>>(bool& v);      // non-zero long
  VArchiver& operator>>(double& v);
  VArchiver& operator>>(float& v);
  VArchiver& operator>>(char& v);
  VArchiver& operator>>(signed char& v);
  VArchiver& operator>>(unsigned char& v);
  VArchiver& operator>>(std::string& s);
  VArchiver& operator>>(long&) = delete;
  VArchiver& operator>>(unsigned long&) = delete;
  VArchiver& operator>>(long long&) = delete;
  VArchiver& operator>>(unsigned long long&) = delete;
  // A string into a caller's buffer of capacity bytes (zero-terminated,
  // cut to fit); returns the stored length.
  size_t getString(char* buffer, size_t capacity);

  // Raw blocks. get() requires the stored block to hold exactly n bytes.
  bool put(const void* data, size_t n);
  bool get(void* data, size_t n);
  // The first n elements of a container, raw (n * elementSize bytes).
  bool put(const VContainer& c, uint32_t n);
  // n elements into a container (grown to n when smaller), from index 0.
  bool get(VContainer& c, uint32_t n);
  // Part of a block without reading the rest: the block must hold exactly
  // skipBefore + n + skipAfter bytes; the n bytes after skipBefore go to data.
  bool getRange(void* data, size_t skipBefore, size_t n, size_t skipAfter);
  // The same in elements of a container, into its elements from index 0.
  bool getRange(VContainer& c, uint32_t skipBefore, uint32_t n, uint32_t skipAfter);
  // The byte count of the next item when it is a block, else -1 (no fault).
  int64_t nextBlockSize();
  // Moves over the next block without reading it.
  bool skipBlock();

  // Objects. putObject writes the object's registered class name and what
  // its putTo writes; a null object is stored as such. The flag is accepted
  // for the callers' sake and does not change the encoding.
  bool putObject(VObject* obj, int flag = 0);
  // With obj: the stored object must be of obj's class (same name); it is
  // read into obj through getFrom and obj is returned. Without: an object of
  // the stored class is made through its record's factory, filled and
  // returned (the caller owns it). Null for a stored null object and on any
  // fault (an object made here is freed again then; obj is never freed).
  VObject* getObject(VObject* obj = nullptr);

 // Internal: where the bytes of an archive being read come from.
  struct Source;

 private:
  struct Frame {
    uint64_t end;
    std::string className;
  };

  bool fail(const std::string& message);
  bool checkWrite();
  void putBytes(const void* data, size_t n);
  void putTag(uint8_t tag);
  void putU32(uint32_t v);
  bool readTag(uint8_t expected, const char* what);
  bool readRaw(void* data, size_t n, const char* what);
  bool readU32(uint32_t& v, const char* what);
  bool skipRaw(uint64_t n, const char* what);
  bool readBlockHeader(uint32_t& n);
  bool checkRead();
  uint64_t limit() const;
  std::string where() const;
  bool readMagic();
  void clearState();

  Mode mode_ = Mode::Closed;
  std::string path_;
  std::string error_;
  std::vector<uint8_t> out_;
  std::vector<size_t> openObjects_;  // writing: offsets of pending lengths
  std::unique_ptr<Source> in_;
  std::unique_ptr<platform::AtomicFile> file_;
  uint64_t pos_ = 0;
  std::vector<Frame> frames_;
  uint64_t generation_ = 0;
  int64_t stampSize_ = -1, stampModified_ = 0;
};
