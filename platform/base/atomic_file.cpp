/*
 * Replaces a file by way of a temporary one, and reads a whole file back. The constructor opens
 * the temporary file, write() appends to it and commit() puts it in place, in that order and with
 * one commit at most. The first failure is stored in error_ and makes later calls return false.
 * fd_ and temp_ say what the destructor still has to clean up.
 */
#include "platform/base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {
std::mutex hookLock;
AtomicFileHook hook;
}  // namespace

// Returns the hook that was set before, so the caller can put it back.
AtomicFileHook setAtomicFileHook(AtomicFileHook h) {
  std::lock_guard<std::mutex> hold(hookLock);
  std::swap(hook, h);
  return h;
}

int AtomicFile::step(AtomicStep kind, size_t& n) {
  AtomicFileHook h;
  {
    std::lock_guard<std::mutex> hold(hookLock);
    if (!hook) return 0;
    // Copied under the lock but called outside it, so a hook may itself call setAtomicFileHook
    // without a deadlock.
    h = hook;
  }
  return h(kind, written_, n);
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". Sharing the target's folder
// lets rename replace it without crossing file systems.
static std::string folderOf(const std::string& p) {
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

AtomicFile::AtomicFile(std::string target, std::string tempName) : target_(std::move(target)) {
  std::string dir = folderOf(target_);
  if (!tempName.empty()) {
    temp_ = dir + "/" + tempName;
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else {
    std::string name = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    std::string pattern = dir + "/." + name + ".XXXXXX";
    std::string buf = pattern;
    // mkostemp writes the unique name it chose into buf.
    fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
    temp_ = buf;
    if (fd_ >= 0) {
      // Keep the mode of the file we replace, else the usual 0644.
      struct stat st;
      ::fchmod(fd_, ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    }
  }
  if (fd_ < 0) fail("cannot create the temporary file");
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::fail(const char* what) {
  // Keeps the first reason only, and reads errno, so call it before anything that could change
  // that.
  if (error_.empty()) error_ = std::string(what) + " " + (temp_.empty() ? target_ : temp_) + ": " + std::strerror(errno);
}

bool AtomicFile::write(const void* data, size_t n) {
  if (!ok()) return false;
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    size_t part = n;
    if (int err = step(AtomicStep::Write, part)) {
      errno = err;
      fail("cannot write");
      return false;
    }
    // The clamp keeps a hook's value between 1 and n. With 10 bytes and a hook asking for 4, the
    // loop writes 4, then goes on with the other 6.
    ssize_t w = ::write(fd_, p, std::clamp<size_t>(part, 1, n));
    if (w < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
    written_ += static_cast<size_t>(w);
  }
  return true;
}

bool AtomicFile::commit() {
  if (!ok()) return false;
  size_t size = written_;
  if (int err = step(AtomicStep::Flush, size)) {
    errno = err;
    fail("cannot flush");
    return false;
  }
  if (flushToDisk_ && ::fsync(fd_) != 0) { fail("cannot flush"); return false; }
  int rc = ::close(fd_);
  // Cleared before the result is checked, so the destructor can't close the descriptor a second
  // time.
  fd_ = -1;
  if (rc != 0) { fail("cannot close"); return false; }
  if (int err = step(AtomicStep::Replace, size)) {
    errno = err;
    fail("cannot replace the file with");
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) { fail("cannot replace the file with"); return false; }
  // The temporary name no longer exists; an empty temp_ stops the destructor from unlinking it.
  temp_.clear();
  step(AtomicStep::Replaced, size);
  return true;
}

// err is left untouched on success.
bool writeFileAtomically(const std::string& target, std::string_view content, std::string* err, bool flushToDisk) {
  AtomicFile f(target);
  f.setFlushToDisk(flushToDisk);
  bool done = f.write(content) && f.commit();
  if (!done && err) *err = f.error();
  return done;
}

bool readFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *content = ss.str();
  return true;
}

}  // namespace platform
