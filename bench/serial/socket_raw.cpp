// The POSIX half of the socket benchmark: the loopback sender and the raw
// recv loop (apart from the line's half, whose Windows names clash with
// the POSIX socket headers).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_line.h"

namespace serialbench {

// Accepts connections for the rest of the run; each 'g' read on one is
// answered with the payload.
uint16_t startSender() {
  int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 8) != 0 ||
      ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  std::thread([l] {
    static const std::vector<char> payload(kPayload, 'x');
    for (;;) {
      int s = ::accept(l, nullptr, nullptr);
      if (s < 0) return;
      std::thread([s] {
        char g;
        while (::recv(s, &g, 1, 0) == 1) {
          size_t sent = 0;
          while (sent < payload.size()) {
            ssize_t n = ::send(s, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
          }
        }
        ::close(s);
      }).detach();
    }
  }).detach();
  return ntohs(a.sin_port);
}

double rawRecv(uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  std::string bytes;
  bytes.reserve(kPayload + 65536);
  char b[16384];
  auto t0 = std::chrono::steady_clock::now();
  ::send(s, "g", 1, MSG_NOSIGNAL);
  while (bytes.size() < kPayload) {
    ssize_t n = ::recv(s, b, sizeof b, 0);
    if (n <= 0) break;
    bytes.append(b, static_cast<size_t>(n));
  }
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::close(s);
  return bytes.size() >= kPayload ? t : -1;
}

}  // namespace serialbench
