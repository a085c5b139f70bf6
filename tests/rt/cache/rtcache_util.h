#pragma once
// Helpers of the cache tests: a child process for the sharing tests, the
// diagnostic stream captured, small file helpers.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace rtcache_test {

// Runs body in a forked child; the result is its exit status (body's
// result, 255 when it threw or died).
inline int inChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 255;
    try {
      rc = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A process forked at once that runs its body when told: a second process
// that shares nothing of this one's state made after the fork.
class Peer {
 public:
  explicit Peer(std::function<int()> body) {
    if (::pipe(pipe_) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_[1]);
      char c = 0;
      int rc = 254;
      if (::read(pipe_[0], &c, 1) == 1) {
        try {
          rc = body();
        } catch (...) {
          rc = 255;
        }
      }
      std::fflush(nullptr);
      ::_exit(rc);
    }
    ::close(pipe_[0]);
  }
  ~Peer() {
    if (pid_ > 0 && !done_) run();
  }
  // Lets the body run and waits for its exit status.
  int run() {
    done_ = true;
    char c = 1;
    if (::write(pipe_[1], &c, 1) != 1) return -1;
    ::close(pipe_[1]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool done_ = false;
};

// What is written to std::clog while it lives.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics() : old_(std::clog.rdbuf(buf_.rdbuf())) {}
  ~CapturedDiagnostics() { std::clog.rdbuf(old_); }
  std::string text() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::streambuf* old_;
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

template <class T>
T wordAt(const std::vector<uint8_t>& b, size_t at) {
  T v{};
  if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

}  // namespace rtcache_test
