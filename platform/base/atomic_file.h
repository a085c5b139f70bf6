#pragma once
// Rewriting a file safely: the new content goes to a temporary file in the
// target's folder, is flushed to disk, and then renamed over the target. A
// failure at any step leaves the old file as it was and says why.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/scoped_hook.h"

namespace platform {

// The steps of a rewrite, as the test seam below sees them.
enum class AtomicStep { Write, Flush, Replace, Replaced };

class AtomicFile {
 public:
  // target is a native path. tempName, when given, is the temporary file's
  // name in the target's folder (some files name theirs); else a unique one.
  explicit AtomicFile(std::string target, std::string tempName = {});
  ~AtomicFile();  // without commit(): removes the temporary file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return fd_ >= 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& tempPath() const { return temp_; }

  bool write(const void* data, size_t n);
  bool write(std::string_view s) { return write(s.data(), s.size()); }
  // A file that lives only as long as its process needs the rename's
  // all-or-nothing but not the wait for the disk.
  void setFlushToDisk(bool on) { flushToDisk_ = on; }
  // Flush, close and rename over the target.
  bool commit();

 private:
  void fail(const char* what);
  int step(AtomicStep kind, size_t& n);
  std::string target_, temp_, error_;
  int fd_ = -1;
  size_t written_ = 0;
  bool flushToDisk_ = true;
};

// A seam for tests into every rewrite. The hook is called before each step
// with the bytes written to the temporary file so far: before a write of n
// bytes (it may shorten n, to no less than 1; the rest comes in the next
// call), before the flush, before the rename and after it (n is then the
// whole size). A result other than 0 fails the step as the system call
// would with that errno (ENOSPC: the disk is full); after the rename it is
// ignored. The kill test stops a child at these points.
using AtomicFileHook = std::function<int(AtomicStep step, size_t at, size_t& n)>;
AtomicFileHook setAtomicFileHook(AtomicFileHook hook);
using ScopedAtomicFileHook = ScopedHook<&setAtomicFileHook, AtomicFileHook>;

// The whole content in one call; err (when given) receives the reason.
bool writeFileAtomically(const std::string& target, std::string_view content, std::string* err = nullptr,
                         bool flushToDisk = true);
// Reads a whole file; false when it cannot be opened.
bool readFile(const std::string& path, std::string* content);

}  // namespace platform
