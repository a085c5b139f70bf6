// The same bytes over a plain loopback TCP connection, for comparison: one
// thread writes the messages, this one reads them.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

// Sends `count` copies of `message` from one end of a loopback connection
// to the other and returns the bytes received (0 on failure).
uint64_t rawLoopback(const std::vector<uint8_t>& message, int count) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listener);
    return 0;
  }
  int writer = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(listener);
    ::close(writer);
    return 0;
  }
  int reader = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  int one = 1;
  ::setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::thread w([&] {
    for (int i = 0; i < count; ++i) {
      size_t done = 0;
      while (done < message.size()) {
        ssize_t n = ::send(writer, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }
  });
  uint64_t want = static_cast<uint64_t>(message.size()) * static_cast<uint64_t>(count), got = 0;
  std::vector<uint8_t> buf(1 << 16);
  while (got < want) {
    ssize_t n = ::recv(reader, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got += static_cast<uint64_t>(n);
  }
  w.join();
  ::close(writer);
  ::close(reader);
  return got;
}
