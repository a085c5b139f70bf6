// OutputDebugString as one non-blocking write of a whole line to fd 2.
#include "platform/win32/debug.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern char* program_invocation_short_name;

void OutputDebugString(LPCSTR text) {
  if (!text) return;
  // At most one pipe buffer, which a pipe takes whole or not at all.
  constexpr size_t kMax = 4096;
  std::string line = program_invocation_short_name ? program_invocation_short_name : "program";
  line += ": ";
  line += text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  if (line.size() > kMax - 1) line.resize(kMax - 1);
  line += '\n';
  pollfd p{STDERR_FILENO, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready != 1 || !(p.revents & POLLOUT)) return;
  ssize_t n;
  do {
    n = ::write(STDERR_FILENO, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
}
