// The socket stand-in across threads: a call blocked on one socket leaves
// the others' calls free, and closesocket from another thread ends a blocked
// call with an error and releases the descriptor.
#include "platform/win32/winsock.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace winsock;

class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA d;
    ASSERT_EQ(WSAStartup(0x0101, &d), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// A stalled call cannot be abandoned (its thread is stuck in the table), so
// a wait that passes its bound ends the program with the reason.
template <class T>
T finish(std::future<T>& f, const char* what) {
  if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "stalled: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }
  return f.get();
}

template <class F>
auto onThread(F f) {
  return std::async(std::launch::async, std::move(f));
}

// Waits until the thread sleeps in the system call; /proc names the call a
// thread is blocked in. False if it never gets there.
bool blockedIn(const std::atomic<long>& tid, long call) {
  for (int i = 0; i < 20000; ++i) {
    if (long t = tid.load()) {
      std::ifstream in("/proc/self/task/" + std::to_string(t) + "/syscall");
      long nr = -1;
      if (in >> nr && nr == call) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

sockaddr_in loopback(u_short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  a.sin_port = htons(port);
  return a;
}

SOCKET bound(int type) {
  SOCKET s = socket(AF_INET, type, 0);
  sockaddr_in a = loopback(0);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return s;
}

u_short portOf(SOCKET s) {
  sockaddr_in a{};
  int len = sizeof a;
  EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  return ntohs(a.sin_port);
}

int connectTo(SOCKET s, u_short port) {
  sockaddr_in a = loopback(port);
  return connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

SOCKET listening() {
  SOCKET s = bound(SOCK_STREAM);
  EXPECT_EQ(listen(s, SOMAXCONN), 0);
  return s;
}

// A connected pair: {accepted, connecting}.
std::pair<SOCKET, SOCKET> connectedPair() {
  SOCKET l = listening();
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connectTo(c, portOf(l)), 0);
  SOCKET a = accept(l, nullptr, nullptr);
  EXPECT_NE(a, INVALID_SOCKET);
  closesocket(l);
  return {a, c};
}

TEST_F(Winsock, ABlockedReceiveLetsAnotherThreadConnectAndSend) {
  // Everything this thread does while the server blocks goes through a
  // thread of its own, so that a stall is reported instead of hanging.
  SOCKET l = listening();
  u_short port = portOf(l);
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  std::atomic<long> tid{0};
  auto server = onThread([&] {
    tid = threadId();
    SOCKET a = accept(l, nullptr, nullptr);
    std::string got;
    char buf[64];
    int n;
    while (got.size() < 5 && (n = recv(a, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    closesocket(a);
    return got;
  });
  ASSERT_TRUE(blockedIn(tid, SYS_accept4));

  auto connecting = onThread([&] { return connectTo(c, port); });
  EXPECT_EQ(finish(connecting, "connect while another thread accepts"), 0);
  ASSERT_TRUE(blockedIn(tid, SYS_recvfrom));

  auto sending = onThread([&] { return send(c, "hello", 5, 0); });
  EXPECT_EQ(finish(sending, "send while another thread receives"), 5);
  EXPECT_EQ(finish(server, "the blocked accept and receive"), "hello");
  closesocket(c);
  closesocket(l);
}

struct BlockedCase {
  const char* name;
  long call;                     // the system call it blocks in
  std::function<SOCKET(std::vector<SOCKET>&)> make;  // the socket; others to close after
  std::function<int(SOCKET)> run;                    // the blocking call
};

TEST_F(Winsock, ClosesocketFromAnotherThreadEndsABlockedCallWithAnError) {
  static std::vector<char> big(4 << 20);
  const BlockedCase cases[] = {
      {"accept", SYS_accept4, [](std::vector<SOCKET>&) { return listening(); },
       [](SOCKET s) { return accept(s, nullptr, nullptr) == INVALID_SOCKET ? SOCKET_ERROR : 0; }},
      {"recv", SYS_recvfrom,
       [](std::vector<SOCKET>& others) {
         auto [a, c] = connectedPair();
         others.push_back(c);
         return a;
       },
       [](SOCKET s) {
         char b[16];
         return recv(s, b, sizeof b, 0);
       }},
      {"recvfrom", SYS_recvfrom, [](std::vector<SOCKET>&) { return bound(SOCK_DGRAM); },
       [](SOCKET s) {
         char b[16];
         return recvfrom(s, b, sizeof b, 0, nullptr, nullptr);
       }},
      {"send to a peer that does not read", SYS_sendto,
       [](std::vector<SOCKET>& others) {
         auto [a, c] = connectedPair();
         others.push_back(a);
         int small = 4096;
         setsockopt(c, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
         setsockopt(a, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
         return c;
       },
       [](SOCKET s) { return send(s, big.data(), static_cast<int>(big.size()), 0); }},
  };
  for (const BlockedCase& k : cases) {
    SCOPED_TRACE(k.name);
    size_t before = openDescriptors();
    std::vector<SOCKET> others;
    SOCKET s = k.make(others);
    std::atomic<long> tid{0};
    auto blocked = onThread([&] {
      tid = threadId();
      int rc = k.run(s);
      return std::make_pair(rc, WSAGetLastError());
    });
    ASSERT_TRUE(blockedIn(tid, k.call));

    auto closing = onThread([&] { return closesocket(s); });
    EXPECT_EQ(finish(closing, "closesocket during a blocked call"), 0);
    auto [rc, err] = finish(blocked, "the blocked call after closesocket");
    EXPECT_EQ(rc, SOCKET_ERROR);
    EXPECT_EQ(err, WSAEINTR);

    // The handle is gone for good; the next socket gets a new one.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    SOCKET fresh = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(fresh, s);
    closesocket(fresh);
    for (SOCKET o : others) closesocket(o);
    EXPECT_EQ(openDescriptors(), before);
  }
}

TEST_F(Winsock, AClosedListenerRefusesConnectionsOnceItsBlockedAcceptEnded) {
  SOCKET l = listening();
  u_short port = portOf(l);
  std::atomic<long> tid{0};
  auto blocked = onThread([&] {
    tid = threadId();
    return accept(l, nullptr, nullptr);
  });
  ASSERT_TRUE(blockedIn(tid, SYS_accept4));
  EXPECT_EQ(closesocket(l), 0);
  EXPECT_EQ(finish(blocked, "accept after closesocket"), INVALID_SOCKET);
  SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connectTo(c, port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  closesocket(c);
}

}  // namespace
