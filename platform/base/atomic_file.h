#pragma once
// Rewriting a file safely: the new content goes to a temporary file in the
// target's folder, is flushed to disk, and then renamed over the target. A
// failure at any step leaves the old file as it was and says why.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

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
  // Flush, close and rename over the target.
  bool commit();

 private:
  void fail(const char* what);
  std::string target_, temp_, error_;
  int fd_ = -1;
};

// The whole content in one call; err (when given) receives the reason.
bool writeFileAtomically(const std::string& target, std::string_view content, std::string* err = nullptr);
// Reads a whole file; false when it cannot be opened.
bool readFile(const std::string& path, std::string* content);

}  // namespace platform
