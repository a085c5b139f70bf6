// ZEVSOK32: addresses, the conversions of the socket object, and the host
// look-up through the system, through the resolver seam, failing, on the
// loop's thread, and for a caller that has gone.
#include "platform/sock/zevsok32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/win32/message.h"
#include "platform/win32/wait.h"

namespace {

// Notes what the callback was given and on which thread. The fields have no lock, since the
// callback is expected on the thread that waits for it.
class Recorder : public CAsyncDBCallback {
 public:
  void lookupDone(CAsyncDB* lookup, intptr_t userValue) override {
    ++calls;
    last = lookup;
    user = userValue;
    thread = std::this_thread::get_id();
  }
  int calls = 0;
  CAsyncDB* last = nullptr;
  intptr_t user = 0;
  std::thread::id thread;
};

// Waiting runs the message loop, which the callback needs in order to arrive. Returns false if
// nothing came within 10 seconds.
bool waitCalls(const Recorder& r) {
  return platform::waitUntil([&] { return r.calls > 0; }, nullptr, 10000) == platform::WaitResult::Met;
}

TEST(ZevSok32, ConversionsAndAddresses) {
  CWinsock ws;
  // inet_addr answers in network byte order; ntohl turns that into 0x0A000001 on any host.
  EXPECT_EQ(ws.ntohl(ws.inet_addr("10.0.0.1")), 0x0A000001u);
  EXPECT_EQ(ws.inet_addr("10.0.0.256"), winsock::INADDR_NONE);
  CSockAddr a(&ws);
  a.Addr(0x7F000001);
  a.Port(23);
  CSockAddr b;
  // b was made without a socket object, so the assignment must carry over the pointer along with
  // address and port.
  b = a;
  EXPECT_EQ(b.Addr(), 0x7F000001u);
  EXPECT_EQ(b.Port(), 23);
  EXPECT_EQ(b.Winsock(), &ws);
}

TEST(ZevSok32, LookUpsAnswerThroughTheCallbackOnTheLoopsThread) {
  // While seam is in scope, look-ups ask this function instead of the system, so the made-up names
  // give fixed answers without a network.
  zevsock::ScopedResolver seam([](const std::string& name) {
    zevsock::Resolution r;
    if (name == "quotes.example") {
      r.found = true;
      r.addrs = {0x0A010203, 0x0A010204};
    } else if (name == "localhost") {
      r = zevsock::systemResolve(name);  // the system's answer
    } else {
      r.error = winsock::WSAHOST_NOT_FOUND;
    }
    return r;
  });
  struct Case {
    const char* name;
    bool found;
    int error;
    uint32_t first;
    int minCount;
  };
  // minCount is a lower bound because the system may know more than one address for localhost.
  const Case cases[] = {
      {"localhost", true, 0, 0x7F000001, 1},
      {"quotes.example", true, 0, 0x0A010203, 2},
      {"nowhere.invalid", false, 11001, 0, 0},
  };
  CWinsock ws;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHost host(&ws, c.name);
    Recorder done;
    ASSERT_EQ(host.StartLookup(&done, 42), 100);
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(done.calls, 0);  // never before the loop runs
    ASSERT_TRUE(waitCalls(done));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.last, &host);
    EXPECT_EQ(done.user, 42);
    EXPECT_EQ(done.thread, std::this_thread::get_id());
    EXPECT_EQ(host.found != 0, c.found);
    EXPECT_EQ(host.error, c.error);
    // Starting at -1 shows whether FirstAddr sets the count even when nothing was found; an
    // untouched -1 fails the check against 0.
    int count = -1;
    CSockAddr first = host.FirstAddr(&count);
    EXPECT_GE(count, c.minCount);
    if (c.found) {
      EXPECT_EQ(first.Addr(), c.first);
    }
    EXPECT_EQ(first.Winsock(), &ws);
  }
}

TEST(ZevSok32, TheSystemResolverFindsLocalhost) {
  zevsock::ScopedResolver none(nullptr);
  CWinsock ws;
  CHost host(&ws, "localhost");
  Recorder done;
  ASSERT_EQ(host.StartLookup(&done, 0), 100);
  ASSERT_TRUE(waitCalls(done));
  ASSERT_TRUE(host.found);
  int count = 0;
  EXPECT_EQ(host.FirstAddr(&count).Addr(), 0x7F000001u);
  EXPECT_GE(count, 1);
}

// Refusals come straight back as the return value of StartLookup, where a started look-up gives
// 100.
TEST(ZevSok32, BadStartsAreRefused) {
  CWinsock ws;
  Recorder done;
  CHost unnamed(&ws, "");
  EXPECT_EQ(unnamed.StartLookup(&done, 0), winsock::WSAEINVAL);
  CHost noCallback(&ws, "localhost");
  EXPECT_EQ(noCallback.StartLookup(nullptr, 0), winsock::WSAEINVAL);
  CHost noSocket(nullptr, "localhost");
  EXPECT_EQ(noSocket.StartLookup(&done, 0), winsock::WSANOTINITIALISED);
}

TEST(ZevSok32, ALookUpWhoseCallerHasGoneDeliversToNobody) {
  // The gate holds the resolver until the test opens it. It is a shared future because two
  // look-ups wait on it, and the counter is atomic because the resolver runs on their worker
  // threads.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> answered{0};
  zevsock::ScopedResolver seam([&](const std::string&) {
    gate.wait();
    ++answered;
    return zevsock::Resolution{true, 0, {0x0A000001}};
  });
  CWinsock ws;
  Recorder done;
  {
    CHost host(&ws, "quotes.example");
    ASSERT_EQ(host.StartLookup(&done, 0), 100);
    // A look-up that is still running cannot be started again.
    EXPECT_EQ(host.StartLookup(&done, 0), winsock::WSAEALREADY);
  }
  // Opened only after the block has destroyed host, so the first answer is certain to come too
  // late for it.
  release.set_value();
  // A second look-up after it, answered: by then the first answer was
  // dropped or never posted.
  CHost later(&ws, "quotes.example");
  Recorder laterDone;
  ASSERT_EQ(later.StartLookup(&laterDone, 0), 100);
  ASSERT_TRUE(waitCalls(laterDone));
  // Both workers have answered; whatever the first one posted has run.
  for (int i = 0; i < 5000 && answered.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(answered.load(), 2);
  // The counter rises before the resolver returns, so a worker may still be about to post its
  // answer. The pause gives it time, and the pump then delivers whatever was posted.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  platform::pumpMessages();
  EXPECT_EQ(done.calls, 0);
}

}  // namespace
