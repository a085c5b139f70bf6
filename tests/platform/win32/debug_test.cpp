// OutputDebugString: one line on standard error with the program's name,
// and a call that returns even when nobody reads standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "child.h"
#include "platform/win32/debug.h"

namespace {

// Runs f in a child whose standard error is a pipe, and answers what came
// out of it (the child's exit status must be 0).
template <typename F>
std::string stderrOf(F f) {
  int fds[2];
  if (::pipe(fds) != 0) return "<no pipe>";
  const int status = win32test::inChild([&] {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    return f();
  });
  ::close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(fds[0]);
  if (status != 0) out += "<status " + std::to_string(status) + ">";
  return out;
}

TEST(DebugOutput, EachCallIsOneLineWithTheProgramsName) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"chart ready", "test_win32: chart ready\n"},
      {"ends with a break\r\n", "test_win32: ends with a break\n"},
      {"two\nlines", "test_win32: two lines\n"},
      {"", "test_win32: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stderrOf([&] {
                OutputDebugString(c.text);
                return 0;
              }),
              c.line);
  }
  EXPECT_EQ(stderrOf([] {
              OutputDebugString(nullptr);
              return 0;
            }),
            "");
}

TEST(DebugOutput, AFullPipeDropsLinesInsteadOfBlocking) {
  const std::string out = stderrOf([] {
    // Fill standard error's pipe while nobody reads it.
    const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
    ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    const std::string fill(4096, 'x');
    size_t filled = 0;
    ssize_t n;
    while ((n = ::write(STDERR_FILENO, fill.data(), fill.size())) > 0) filled += size_t(n);
    ::fcntl(STDERR_FILENO, F_SETFL, flags);
    // Blocking again: a plain write would wait for ever here.
    for (int i = 0; i < 100; ++i) OutputDebugString("dropped");
    return filled > 0 ? 0 : 1;
  });
  EXPECT_EQ(out.find("dropped"), std::string::npos);
  EXPECT_EQ(out.find("<status"), std::string::npos) << out.substr(out.size() > 40 ? out.size() - 40 : 0);
}

}  // namespace
