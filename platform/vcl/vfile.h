#pragma once
// VFile: a VStream over a file. The path follows the suite's path policy:
// opening goes through platform::path::resolve, so "SECURITY.IDX" opens an
// existing "security.idx" (and Create replaces that file, not a sibling).
//
// Modes:
//   Create    (0) create or replace. The new content is collected and
//                 replaces the file through platform::AtomicFile at close()
//                 (or flush()): the old file stays whole until then, and a
//                 failed write leaves it as it was. Destroying the object
//                 without close() discards the new content, like VArchiver.
//   ReadOnly  (1) an existing file, read.
//   ReadWrite (2) an existing file, read and changed in place.
//   Append    (3) created when missing; every write goes to its end.
// Open failures leave the object closed with lastError() saying why, e.g.
// "cannot open \"/data/IBM.SEC\": No such file or directory".
//
// The read position (fromAt) and write position (toAt) are separate, as in
// every VStream; a file opened to read starts reading at 0, writes start at 0
// (Create, ReadWrite) or at the end (Append).
//
// Not archived: putTo and getFrom write and read nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstream.h"

namespace platform {
class AtomicFile;
}

class VFile : public VStream {
  VCL_CLASS(VFile)

 public:
  enum Mode : int { Create = 0, ReadOnly = 1, ReadWrite = 2, Append = 3 };

  VFile();
  explicit VFile(std::string_view path);
  explicit VFile(const char* path) : VFile(std::string_view(path ? path : "")) {}
  explicit VFile(const VString& path) : VFile(path.view()) {}
  ~VFile() override;
  VFile(const VFile&) = delete;
  VFile& operator=(const VFile&) = delete;

  // VObject
  void reset() override;  // closes (Create: discards) and forgets the path
  bool copyFrom(const VObject* source) override;  // false: files are not copied
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool isValid() const override { return isOpen(); }
  // Files are themselves only (not their content).
  bool isEqual(const VObject* other) const override { return VObject::isEqual(other); }
  uint32_t hash() const override { return VObject::hash(); }
  int compare(const VObject* other) const override { return VObject::compare(other); }

  // Opening closes what was open first (as close() does).
  bool open(int mode);
  bool open(std::string_view path, int mode);
  // Ends the file. Create: replaces the file with the content; false when
  // that failed (lastError() says why; the old file is unchanged).
  bool close();
  // Create: replaces the file with the content written so far and goes on
  // collecting. Other modes: writes the file's data to disk.
  bool flush();
  // Drops the content past n bytes (ReadWrite, Append, Create).
  bool resize(int64_t n);

  bool isOpen() const { return mode_ >= 0; }
  int mode() const { return mode_; }
  const VPathString& path() const { return path_; }
  void setPath(std::string_view path);
  // The file the path resolved to when it was opened ("" when closed).
  const std::string& nativePath() const { return native_; }
  const std::string& lastError() const { return error_; }
  int64_t size() const { return length(); }

  // VStream
  size_t read(void* data, size_t n) override;
  size_t write(const void* data, size_t n) override;
  int64_t length() const override;
  int64_t fromAt() const override;
  int64_t toAt() const override;
  bool fromAt(int64_t pos) override;
  bool toAt(int64_t pos) override;
  void clear() override;  // writable files: empties the file
  using VStream::write;

  // Files by path (resolved by the path policy).
  static bool exists(std::string_view path);
  static int64_t fileSize(std::string_view path);  // -1 when missing
  static bool remove(std::string_view path);
  static bool rename(std::string_view from, std::string_view to);

 private:
  bool fail(const std::string& what, int err);
  bool commitStaged(bool reopen);
  void closeFd();
  bool fillCache(int64_t at);

  VPathString path_;
  std::string native_;
  std::string error_;
  int mode_ = -1;
  int fd_ = -1;
  int64_t from_ = 0;
  int64_t to_ = 0;
  std::unique_ptr<platform::AtomicFile> atomic_;
  // Reading cache of the fd modes.
  std::vector<char> cache_;
  int64_t cacheAt_ = 0;
  size_t cacheLen_ = 0;
};
