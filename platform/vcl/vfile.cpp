/*
 * Gives a stream over a file in two quite different ways. In Create mode the bytes and both
 * positions live in the VStream base, and the collected text goes to disk through an AtomicFile on
 * close or flush. The other modes work on a file descriptor with their own read and write
 * positions, and small reads are served from one cache block. Changing the file or closing the
 * descriptor empties that cache, so reads do not return stale bytes. Failures are put into words
 * by one helper, which keeps the text for lastError().
 */
#include "platform/vcl/vfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/atomic_file.h"
#include "platform/base/path.h"

namespace {

constexpr size_t kCacheSize = 64 * 1024;

}  // namespace

VFile::VFile() = default;

VFile::VFile(std::string_view path) : path_(path) {}

VFile::~VFile() {
  atomic_.reset();  // Create mode without close(): the new content is dropped
  closeFd();
}

void VFile::reset() {
  atomic_.reset();
  closeFd();
  VStream::clear();
  mode_ = -1;
  path_.reset();
  native_.clear();
  error_.clear();
}

bool VFile::copyFrom(const VObject*) { return false; }
void VFile::getFrom(VArchiver&) {}
void VFile::putTo(VArchiver&) {}

// Closing comes first so that an error while finishing the old file still names the old path. In
// Create mode this close replaces the file with the collected content.
void VFile::setPath(std::string_view path) {
  if (isOpen()) close();
  path_ = path;
}

// Always returns false, so a caller can record the reason and return in one statement. An err of 0
// leaves out the system's text.
bool VFile::fail(const std::string& what, int err) {
  error_ = what;
  if (err) error_ += std::string(": ") + std::strerror(err);
  return false;
}

void VFile::closeFd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Otherwise the next file opened could be served bytes cached from this one.
  cacheLen_ = 0;
}

bool VFile::open(std::string_view path, int mode) {
  if (isOpen()) close();
  path_ = path;
  return open(mode);
}

// mode_ is set only once everything else has succeeded, so each early return leaves the object
// closed. The outcome of closing a previous file is not reported here; a caller who needs it calls
// close() first.
bool VFile::open(int mode) {
  if (isOpen()) close();
  error_.clear();
  from_ = to_ = 0;
  if (path_.isEmpty()) return fail("cannot open a file without a name", 0);
  native_ = platform::path::resolve(path_.view());
  const std::string quoted = "\"" + std::string(path_.view()) + "\"";

  if (mode == Create) {
    struct stat st;
    if (::stat(native_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail("cannot create " + quoted + ": it is a folder", 0);
    atomic_ = std::make_unique<platform::AtomicFile>(native_);
    if (!atomic_->ok()) {
      // The text is copied before the reset, which destroys the object it comes from.
      std::string why = atomic_->error();
      atomic_.reset();
      return fail("cannot create " + quoted + " (" + why + ")", 0);
    }
    VStream::clear();
    mode_ = Create;
    return true;
  }

  int flags = O_CLOEXEC;
  switch (mode) {
    case ReadOnly: flags |= O_RDONLY; break;
    case ReadWrite: flags |= O_RDWR; break;
    // Opened for reading too, so read() works in this mode; O_APPEND makes the system place each
    // write at the current end.
    case Append: flags |= O_RDWR | O_CREAT | O_APPEND; break;
    default: return fail("cannot open " + quoted + ": unknown mode " + std::to_string(mode), 0);
  }
  int fd = ::open(native_.c_str(), flags, 0666);
  if (fd < 0) return fail("cannot open " + quoted, errno);
  struct stat st;
  // A folder can be opened read-only without an error, so it has to be caught here. The error code
  // is saved before ::close can change errno.
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err) {
    ::close(fd);
    return fail("cannot open " + quoted, err);
  }
  fd_ = fd;
  mode_ = mode;
  if (mode == Append) to_ = static_cast<int64_t>(st.st_size);
  return true;
}

// Writes the whole collected text, not just what is new since the last flush: after "abc", a flush
// and "de", the closing commit writes "abcde". With reopen a fresh AtomicFile is staged for the
// next round; if that fails the result is false although the file has already been replaced.
bool VFile::commitStaged(bool reopen) {
  const std::string& content = str();
  bool ok = atomic_->write(content.data(), content.size()) && atomic_->commit();
  if (!ok) fail("cannot write \"" + std::string(path_.view()) + "\" (" + atomic_->error() + ")", 0);
  atomic_.reset();
  if (ok && reopen) {
    atomic_ = std::make_unique<platform::AtomicFile>(native_);
    if (!atomic_->ok()) {
      fail("cannot go on writing \"" + std::string(path_.view()) + "\" (" + atomic_->error() + ")", 0);
      atomic_.reset();
      ok = false;
    }
  }
  return ok;
}

bool VFile::close() {
  if (!isOpen()) return true;
  bool ok = true;
  if (mode_ == Create) {
    ok = atomic_ ? commitStaged(false) : false;
    // The collected content is dropped even when the commit failed, so a failed close cannot be
    // tried again.
    VStream::clear();
  } else {
    closeFd();
  }
  mode_ = -1;
  return ok;
}

bool VFile::flush() {
  if (!isOpen()) return false;
  if (mode_ == Create) {
    if (!atomic_) return false;
    bool ok = commitStaged(true);
    // A null atomic_ here means that either the commit or the staging after it failed.
    if (!atomic_) mode_ = -1;  // cannot go on: the file is closed
    return ok;
  }
  if (mode_ == ReadOnly) return true;
  if (::fsync(fd_) != 0) return fail("cannot flush \"" + std::string(path_.view()) + "\"", errno);
  return true;
}

// Growing fills with zero bytes in every writable mode. In ReadWrite mode the positions stay where
// they were, even if they now lie past the end.
bool VFile::resize(int64_t n) {
  if (!isOpen() || n < 0 || mode_ == ReadOnly) return false;
  if (mode_ == Create) {
    if (n < VStream::length()) text().resize(static_cast<size_t>(n));
    else text().resize(static_cast<size_t>(n), '\0');
    return true;
  }
  cacheLen_ = 0;
  if (::ftruncate(fd_, static_cast<off_t>(n)) != 0) return fail("cannot resize \"" + std::string(path_.view()) + "\"", errno);
  if (mode_ == Append) to_ = n;
  return true;
}

// Loads the block starting at the given offset; afterwards the cache covers cacheAt_ up to, but
// not including, cacheAt_ + cacheLen_. True with cacheLen_ at 0 means end of file, not an error.
bool VFile::fillCache(int64_t at) {
  if (cache_.size() != kCacheSize) cache_.resize(kCacheSize);
  ssize_t got;
  do {
    got = ::pread(fd_, cache_.data(), cache_.size(), static_cast<off_t>(at));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    cacheLen_ = 0;
    return fail("cannot read \"" + std::string(path_.view()) + "\"", errno);
  }
  cacheAt_ = at;
  cacheLen_ = static_cast<size_t>(got);
  return true;
}

// Loops until n bytes are copied, the file ends or a read fails; a short count can mean either of
// the last two. With bytes 0 to 65535 cached, reading 100 bytes at 65500 copies 36 from the cache,
// refills it at 65536 and copies the other 64.
size_t VFile::read(void* data, size_t n) {
  if (!isOpen() || n == 0) return 0;
  if (mode_ == Create) return VStream::read(data, n);
  auto* out = static_cast<char*>(data);
  size_t done = 0;
  while (done < n) {
    int64_t at = from_;
    if (cacheLen_ == 0 || at < cacheAt_ || at >= cacheAt_ + static_cast<int64_t>(cacheLen_)) {
      if (n - done >= kCacheSize) {
        // Large reads go straight to the caller's buffer.
        ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          fail("cannot read \"" + std::string(path_.view()) + "\"", errno);
          break;
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
        from_ += got;
        continue;
      }
      if (!fillCache(at) || cacheLen_ == 0) break;
    }
    size_t off = static_cast<size_t>(at - cacheAt_);
    size_t k = std::min(n - done, cacheLen_ - off);
    std::memcpy(out + done, cache_.data() + off, k);
    done += k;
    from_ += static_cast<int64_t>(k);
  }
  return done;
}

size_t VFile::write(const void* data, size_t n) {
  if (!isOpen() || n == 0) return 0;
  if (mode_ == Create) return VStream::write(data, n);
  if (mode_ == ReadOnly) {
    fail("cannot write \"" + std::string(path_.view()) + "\": opened to read", 0);
    return 0;
  }
  // Cached bytes may be about to change, so the next read has to fetch them again.
  cacheLen_ = 0;
  auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t w = mode_ == Append ? ::write(fd_, p + done, n - done)
                                : ::pwrite(fd_, p + done, n - done, static_cast<off_t>(to_ + static_cast<int64_t>(done)));
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 is treated as a full disk, since retrying it could loop forever. Bytes written
    // before the failure still count in the result.
    if (w <= 0) {
      fail("cannot write \"" + std::string(path_.view()) + "\"", w < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(w);
  }
  // The size is asked for again because another writer may also have extended the file.
  if (mode_ == Append) {
    struct stat st;
    to_ = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : to_ + static_cast<int64_t>(done);
  } else {
    to_ += static_cast<int64_t>(done);
  }
  return done;
}

int64_t VFile::length() const {
  if (!isOpen()) return 0;
  if (mode_ == Create) return VStream::length();
  struct stat st;
  return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t VFile::fromAt() const { return mode_ == Create ? VStream::fromAt() : from_; }
int64_t VFile::toAt() const { return mode_ == Create ? VStream::toAt() : to_; }

// A position past the end is accepted; reading there simply returns 0 bytes.
bool VFile::fromAt(int64_t pos) {
  if (mode_ == Create) return VStream::fromAt(pos);
  if (pos < 0) return false;
  from_ = pos;
  return true;
}

bool VFile::toAt(int64_t pos) {
  if (mode_ == Create) return VStream::toAt(pos);
  if (pos < 0) return false;
  if (mode_ == Append) return pos == length();  // writes always go to the end
  to_ = pos;
  return true;
}

// In Create mode only the collected text goes; the file on disk is untouched until the next
// commit. A file opened to read is just rewound.
void VFile::clear() {
  if (mode_ == Create) {
    VStream::clear();
  } else if (isOpen() && mode_ != ReadOnly) {
    resize(0);
    from_ = to_ = 0;
  } else {
    from_ = 0;
  }
}

bool VFile::exists(std::string_view path) {
  struct stat st;
  return ::stat(platform::path::resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder also gives -1, as only regular files are measured.
int64_t VFile::fileSize(std::string_view path) {
  struct stat st;
  if (::stat(platform::path::resolve(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool VFile::remove(std::string_view path) { return ::unlink(platform::path::resolve(path).c_str()) == 0; }

// An existing target is replaced, as POSIX rename does; a move to another file system fails.
bool VFile::rename(std::string_view from, std::string_view to) {
  return ::rename(platform::path::resolve(from).c_str(), platform::path::resolve(to).c_str()) == 0;
}
