#pragma once
// Test helpers for the network modules: running the thread's message loop
// until something happened, and plain blocking-or-polling sockets for the
// far side of a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32/message.h"
#include "platform/win32/winsock.h"

namespace nettest {

// Dispatches the thread's messages until pred() holds; false after the
// real-time limit (socket readiness comes from another thread, so this
// waits for I/O, never for a timer).
inline bool pumpUntil(const std::function<bool()>& pred, int limitMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (pred()) return true;
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessage(&m);
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) return pred();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

inline uint32_t loopback(int last = 1) { return winsock::inet_addr(("127.0.0." + std::to_string(last)).c_str()); }

// A free TCP port below the range that the system hands out to outgoing
// connections, so that no client socket of a test running beside this one
// can take it before a server binds it.
inline uint16_t serverPort() {
  static std::mt19937 rng(static_cast<unsigned>(getpid()) * 2654435761u ^
                          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  using namespace winsock;
  for (int attempt = 0; attempt < 200; ++attempt) {
    uint16_t port = static_cast<uint16_t>(12000 + rng() % 20000);
    SOCKET s = winsock::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(s);
    if (ok) return port;
  }
  return 0;
}

// A free TCP port on the address (bound and released again).
inline uint16_t freePort(uint32_t addr = loopback()) {
  using namespace winsock;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = addr;
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

// One end of a TCP connection in non-blocking mode, read by polling.
class RawPeer {
 public:
  RawPeer() = default;
  explicit RawPeer(winsock::SOCKET s) : s_(s) { nonBlocking(); }
  ~RawPeer() { close(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connectTo(uint32_t addr, uint16_t port) {
    using namespace winsock;
    s_ = winsock::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addr;
    a.sin_port = htons(port);
    if (winsock::connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    nonBlocking();
    return true;
  }
  void sendAll(const void* data, size_t n) {
    auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      int k = winsock::send(s_, p + done, static_cast<int>(n - done), 0);
      if (k > 0) done += static_cast<size_t>(k);
      else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  void sendAll(const std::vector<uint8_t>& v) { sendAll(v.data(), v.size()); }
  // Appends what is waiting; false once the peer closed or failed.
  bool poll() {
    char buf[65536];
    for (;;) {
      int n = winsock::recv(s_, buf, sizeof buf, 0);
      if (n > 0) {
        got.insert(got.end(), buf, buf + n);
        continue;
      }
      if (n == 0) return open_ = false;
      return open_ = winsock::WSAGetLastError() == winsock::WSAEWOULDBLOCK;
    }
  }
  bool isOpen() const { return open_; }
  void close() {
    if (s_ != winsock::INVALID_SOCKET) winsock::closesocket(s_);
    s_ = winsock::INVALID_SOCKET;
  }
  winsock::SOCKET socket() const { return s_; }
  std::vector<uint8_t> got;

 private:
  void nonBlocking() {
    winsock::u_long on = 1;
    winsock::ioctlsocket(s_, winsock::FIONBIO, &on);
  }
  winsock::SOCKET s_ = winsock::INVALID_SOCKET;
  bool open_ = true;
};

// A listening socket whose connections are taken by polling.
class RawListener {
 public:
  explicit RawListener(uint32_t addr = loopback()) {
    using namespace winsock;
    s_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(s_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addr;
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s_, 5);
    int len = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    winsock::u_long nb = 1;
    ioctlsocket(s_, FIONBIO, &nb);
  }
  ~RawListener() { winsock::closesocket(s_); }
  uint16_t port() const { return port_; }
  // A connection waiting now, or none.
  winsock::SOCKET take() {
    winsock::sockaddr_in a{};
    int len = sizeof a;
    return winsock::accept(s_, reinterpret_cast<winsock::sockaddr*>(&a), &len);
  }

 private:
  winsock::SOCKET s_;
  uint16_t port_ = 0;
};

}  // namespace nettest
