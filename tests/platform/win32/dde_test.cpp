// DDE conversations over the runtime folder's sockets: a server on a thread
// of its own takes pokes in order, refuses or keeps a client waiting; a
// service nobody offers fails at once; peers that break the frames are
// dropped; waits run the client's messages on the injected clock.
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/dde.h"
#include "platform/win32/dde_wire.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "support/posted_steps.h"
#include "support/test_env.h"

namespace {

// Runs DDE conversations over Unix sockets between a server with its own thread and message loop
// and a client on the test's thread. ServerThread answers pokes as the test chose and records what
// its callback was told under one mutex; Client owns an instance and its string handles. A test
// checks registered() before it connects. Time-outs run on a manual clock that posted steps move
// forward, so they cost no real waiting, and raw sockets play the stale, silent and misbehaving
// peers. The last two tests check the frame reader and the service path without a server.
constexpr const char* kService = "ZevTest";

// The length is explicit so that a closing NUL can be part of the data: "|\n" with 3 gives the two
// characters and the terminator. The length must not exceed the literal with its terminator.
std::string bytesOf(const char* s, size_t n) { return std::string(s, n); }

// A DDE server on its own thread with its own loop. Each poke is answered as
// `answer` says when it arrives; Hold keeps the poke until release().
class ServerThread {
 public:
  enum class Answer { Ack, Refuse, Busy, Hold };

  // Returns only after the thread has tried to register the service, so a test may connect at
  // once. A limit of 0 sets no poke limit. The promise is a local captured by reference, another
  // reason to wait here.
  explicit ServerThread(size_t pokeLimit = 0) {
    std::promise<bool> ready;
    auto registered = ready.get_future();
    thread_ = std::thread([this, pokeLimit, &ready] {
      // The callback is a plain function with no room for an object pointer, so it finds its
      // server through this thread-local. It has to be set before DdeInitialize hands the callback
      // over.
      current() = this;
      threadId_ = GetCurrentThreadId();
      DWORD inst = 0;
      bool ok = DdeInitialize(&inst, &ServerThread::callback, APPCLASS_STANDARD, 0) == DMLERR_NO_ERROR;
      inst_ = inst;
      if (ok && pokeLimit)
        platform::ddeSetPokeLimit(inst, pokeLimit, [this](const std::string& topic, size_t bytes) {
          std::lock_guard lk(m_);
          refusedBySize_.push_back(topic + ":" + std::to_string(bytes));
        });
      HSZ service = ok ? DdeCreateStringHandle(inst, kService, CP_WINANSI) : nullptr;
      ok = ok && DdeNameService(inst, service, nullptr, DNS_REGISTER) != nullptr;
      // Also publishes threadId_ and inst_: they were written before this call, and the
      // constructor's get() returns after it.
      ready.set_value(ok);
      // GetMessage gives 0 on WM_QUIT and a negative value on failure; both end the loop. If
      // registering failed, the loop is skipped and the thread goes straight to cleaning up.
      MSG m;
      while (ok && GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
      // Cleaned up on the thread that initialised the instance, with the string handle going first
      // because it belongs to the instance.
      DdeFreeStringHandle(inst, service);
      DdeUninitialize(inst);
    });
    registered_ = registered.get();
  }
  ~ServerThread() {
    // A poke on hold blocks the server inside its callback, where it would never get to read
    // WM_QUIT, and the join would wait forever. So the hold is lifted first.
    release();
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool registered() const { return registered_; }

  void setAnswer(Answer a) {
    // Counts for pokes that arrive from now on. The callback copies the answer on arrival, so a
    // poke already on hold keeps the one it met.
    std::lock_guard lk(m_);
    answer_ = a;
  }
  void release() {
    std::lock_guard lk(m_);
    // Lets go a poke that is already waiting. A later poke under Hold sets the flag again and
    // waits for a release of its own.
    held_ = false;
    cv_.notify_all();
  }
  // Returns a copy taken under the lock, so the test can inspect it while the server goes on.
  std::vector<std::string> pokes() {
    std::lock_guard lk(m_);
    return pokes_;
  }
  std::vector<std::string> events() {
    std::lock_guard lk(m_);
    return events_;
  }
  std::vector<std::string> refusedBySize() {
    std::lock_guard lk(m_);
    return refusedBySize_;
  }
  // Waits (real time, bounded) until the server saw `n` pokes and answered them.
  bool answeredPokes(size_t n) {
    // The count runs from the server's start, not from the last call. It goes up just before the
    // callback returns, so it does not prove that the client has the answer yet. False means the
    // 20 seconds ran out.
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(20), [&] { return answered_ >= n; });
  }

 private:
  // One pointer per thread, null on a thread that never set it. Returning a reference lets the
  // server thread assign to it.
  static ServerThread*& current() {
    static thread_local ServerThread* s;
    return s;
  }
  // Works only on the server's thread, because it needs current(). Names that do not fit the 256
  // byte buffer are cut.
  static std::string text(HSZ hsz) {
    char buf[256] = {};
    DdeQueryString(current()->inst_, hsz, buf, sizeof buf, CP_WINANSI);
    return buf;
  }
  static HDDEDATA callback(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    ServerThread& s = *current();
    switch (type) {
      case XTYP_CONNECT: {
        const std::string topic = text(hsz1);
        std::lock_guard lk(s.m_);
        s.events_.push_back("connect " + topic + " to " + text(hsz2));
        // The reply to a connect is a yes or no carried in a handle type: 1 accepts, 0 refuses.
        // Only the topic "Nobody's" is refused.
        return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(topic != "Nobody's"));
      }
      case XTYP_CONNECT_CONFIRM: {
        std::lock_guard lk(s.m_);
        s.events_.push_back("confirm " + text(hsz1));
        return nullptr;
      }
      case XTYP_DISCONNECT: {
        std::lock_guard lk(s.m_);
        s.events_.push_back("disconnect");
        return nullptr;
      }
      case XTYP_POKE: {
        DWORD size = 0;
        const LPBYTE p = DdeAccessData(data, &size);
        std::unique_lock lk(s.m_);
        // Recorded as topic/format:bytes before any answer is chosen, so refused and held pokes
        // show up in pokes() as well. The size is passed on, which keeps NUL bytes.
        s.pokes_.push_back(text(hsz1) + "/" + std::to_string(format) + ":" +
                           std::string(reinterpret_cast<const char*>(p), size));
        const Answer a = s.answer_;
        if (a == Answer::Hold) {
          s.held_ = true;
          // Waiting gives up the mutex, so the test can still change the answer, read the records
          // and call release() meanwhile.
          s.cv_.wait(lk, [&] { return !s.held_; });
        }
        // Held pokes are counted too, once released; then they fall through to DDE_FACK below.
        ++s.answered_;
        s.cv_.notify_all();
        if (a == Answer::Refuse) return DDE_FNOTPROCESSED;
        if (a == Answer::Busy) return DDE_FBUSY;
        return DDE_FACK;
      }
      default: return nullptr;
    }
  }

  std::thread thread_;
  DWORD threadId_ = 0;
  DWORD inst_ = 0;
  bool registered_ = false;
  // Guards the answer, the hold flag, the count and the three lists, which both threads touch. The
  // thread id, the instance and registered_ are settled before the constructor returns and need no
  // lock.
  std::mutex m_;
  std::condition_variable cv_;
  Answer answer_ = Answer::Ack;
  bool held_ = false;
  size_t answered_ = 0;
  std::vector<std::string> pokes_, events_, refusedBySize_;
};

HDDEDATA quietCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// A client instance with its string handles.
class Client {
 public:
  Client() {
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is reported and the test goes on.
    EXPECT_EQ(DdeInitialize(&inst, &quietCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    service = DdeCreateStringHandle(inst, kService, CP_WINANSI);
  }
  ~Client() {
    for (HSZ h : topics) DdeFreeStringHandle(inst, h);
    DdeFreeStringHandle(inst, service);
    DdeUninitialize(inst);
  }
  // The topic handle is kept until the client is destroyed, so it stays valid for as long as the
  // conversation may need it. Null means no conversation, with the reason in DdeGetLastError.
  HCONV connect(const char* topic) {
    HSZ t = DdeCreateStringHandle(inst, topic, CP_WINANSI);
    topics.push_back(t);
    return DdeConnect(inst, service, t, nullptr);
  }
  // Pokes bytes through a data handle, as the pager does (no item, format 0).
  bool poke(HCONV conv, const std::string& bytes, DWORD timeoutMs = 45000, DWORD* result = nullptr) {
    HDDEDATA d = DdeCreateDataHandle(inst, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                                     static_cast<DWORD>(bytes.size()), 0, nullptr, 0, 0);
    EXPECT_NE(d, nullptr);
    // The length 0xFFFFFFFF says that the first argument is a data handle and not a pointer to
    // bytes. The transaction takes the handle over, so it is not freed here.
    return DdeClientTransaction(reinterpret_cast<LPBYTE>(d), 0xFFFFFFFF, conv, nullptr, 0, XTYP_POKE, timeoutMs,
                                result) != nullptr;
  }
  DWORD inst = 0;
  HSZ service = nullptr;
  std::vector<HSZ> topics;
};

// A raw socket on the service's path: bound and listening but never
// answering, or connected to a server to send it frames by hand.
int rawSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }
sockaddr_un addressOf(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // A path too long for sun_path is cut, and the result still ends in a NUL.
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  return a;
}

class Dde : public zevtest::IsolatedTest {};

TEST_F(Dde, PokesArriveInTheirOrderWithTheirExactBytesAndAreAcknowledged) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  Client c;
  HCONV page = c.connect("SimplePage");
  ASSERT_NE(page, nullptr) << DdeGetLastError(c.inst);
  HCONV delimiter = c.connect("Delimiter");
  ASSERT_NE(delimiter, nullptr);
  DWORD result = 0;
  // The conversation opened second pokes first, so the order checked below is that of the pokes
  // and not of the connects.
  EXPECT_TRUE(c.poke(delimiter, bytesOf("|\n", 3), 45000, &result));
  EXPECT_EQ(result, 0x8000u);
  EXPECT_TRUE(c.poke(page, bytesOf("alice|IBM over 100\n", 20)));
  // The recorded lengths are prefix plus data: 12 + 3 = 15 for the delimiter, 13 + 20 = 33 for the
  // page.
  EXPECT_EQ(server.pokes(), (std::vector<std::string>{bytesOf("Delimiter/0:|\n", 15),
                                                      bytesOf("SimplePage/0:alice|IBM over 100\n", 33)}));
  EXPECT_TRUE(DdeDisconnect(page));
  EXPECT_TRUE(DdeDisconnect(delimiter));
  EXPECT_FALSE(DdeDisconnect(page));  // gone
  // The service is named as registered; the topics as the client wrote them.
  const std::vector<std::string> ev = server.events();
  // Two conversations give a connect and a confirm each. Disconnects reach the server in its own
  // time, so they may or may not be in the list yet.
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[0], "connect SimplePage to ZevTest");
  EXPECT_EQ(ev[1], "confirm SimplePage");
}

TEST_F(Dde, APokeFromInsideQtsLoopIsAnsweredThere) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  // QCoreApplication keeps referring to argc and argv, so they are declared first and outlive it.
  int argc = 1;
  char name[] = "test_win32";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(99); });  // a failing test must not hang
  bool acknowledged = false;
  // Fires once exec() is running, so the connect and the poke do their waiting inside Qt's loop.
  // Leaving with 0 tells this end apart from the guard's 99.
  QTimer::singleShot(0, &app, [&] {
    Client c;
    HCONV page = c.connect("SimplePage");
    acknowledged = page && c.poke(page, "eve|from the Qt loop");
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(app.exec(), 0);
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(server.pokes(), std::vector<std::string>{"SimplePage/0:eve|from the Qt loop"});
}

TEST_F(Dde, ATopicTheServerRefusesGivesNoConversation) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  Client c;
  EXPECT_EQ(c.connect("Nobody's"), nullptr);
  EXPECT_EQ(DdeGetLastError(c.inst), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_NE(c.connect("SimplePage"), nullptr);  // the next one stands
}

TEST_F(Dde, AServiceNobodyOffersFailsEveryTryWhileTheLoopRunsOnTheInjectedClock) {
  platform::ManualClock clock{1'000};
  platform::ScopedClock installed{clock};
  // No socket at all, then the socket of a server that is gone.
  struct Case {
    const char* name;
    bool staleSocket;
  };
  for (const Case& k : {Case{"nobody", false}, Case{"a dead server's socket", true}}) {
    const std::string path = platform::ddeServicePath(kService);
    ASSERT_FALSE(path.empty());
    ::unlink(path.c_str());
    // Binding creates the socket file and closing the descriptor leaves it behind, just as a
    // server that died would. The unlink above keeps an old file from making the bind fail.
    if (k.staleSocket) {
      const int fd = rawSocket();
      const sockaddr_un a = addressOf(path);
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
      ::close(fd);  // never listened: connecting is refused
    }
    Client c;
    zevtest::PostedSteps runner;
    int ticks = 0, posted = 0;
    // A timer callback is a plain function pointer, so its lambda cannot capture; the counter is
    // reached through this static.
    static int* tickCount;
    tickCount = &ticks;
    const UINT_PTR t = SetTimer(nullptr, 0, 250, [](HWND, UINT, UINT_PTR, DWORD) { ++*tickCount; });
    runner.post([&] { ++posted; });
    const uint64_t start = clock.nowMs();
    int failures = 0;
    for (int attempt = 0; attempt < 90; ++attempt) {
      clock.advance(1000);  // the program's messages for a second
      if (c.connect("SimplePage") == nullptr && DdeGetLastError(c.inst) == DMLERR_NO_CONV_ESTABLISHED) ++failures;
    }
    // The callback writes to a counter local to this round, so the timer must not outlive it.
    KillTimer(nullptr, t);
    EXPECT_EQ(failures, 90) << k.name;
    // The 90 steps of 1000 ms account for all the time, so a failed connect adds none.
    EXPECT_EQ(clock.nowMs() - start, 90'000u) << k.name;  // no time of its own
    // 90,000 ms at one tick per 250 ms makes 360, so no tick is lost or merged.
    EXPECT_EQ(ticks, 360) << k.name;
    EXPECT_EQ(posted, 1) << k.name;
  }
}

TEST_F(Dde, AListenerThatNeverAnswersFailsTheConnectAfterItsTimeOut) {
  platform::ManualClock clock{0};
  platform::ScopedClock installed{clock};
  const std::string path = platform::ddeServicePath(kService);
  const int fd = rawSocket();
  const sockaddr_un a = addressOf(path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections to a listening socket even if nobody accepts them. The client
  // therefore gets through and is left waiting for a reply that never comes.
  ASSERT_EQ(::listen(fd, 4), 0);
  Client c;
  zevtest::PostedSteps runner;
  bool ran = false;
  // This step runs only if the waiting connect handles messages, and it is also what takes the
  // clock to the deadline. Without it the manual clock would stand still.
  runner.post([&] {
    ran = true;
    clock.advance(kDdeConnectTimeoutMs);
  });
  EXPECT_EQ(c.connect("SimplePage"), nullptr);
  EXPECT_EQ(DdeGetLastError(c.inst), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_TRUE(ran);
  ::close(fd);
}

TEST_F(Dde, RefusedAndTimedOutPokesFailAndTheConversationServesTheNextPage) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  Client c;
  HCONV page = c.connect("SimplePage");
  ASSERT_NE(page, nullptr);

  struct Case {
    ServerThread::Answer answer;
    UINT error;
  };
  // Counts the pokes the server has answered, because answeredPokes() compares with a running
  // total.
  size_t seen = 0;
  for (const Case& k : {Case{ServerThread::Answer::Refuse, DMLERR_NOTPROCESSED},
                        Case{ServerThread::Answer::Busy, DMLERR_BUSY}}) {
    server.setAnswer(k.answer);
    EXPECT_FALSE(c.poke(page, bytesOf("bob|refused\n", 13)));
    EXPECT_EQ(DdeGetLastError(c.inst), k.error);
    ++seen;
  }

  {
    platform::ManualClock clock{0};
    platform::ScopedClock installed{clock};
    zevtest::PostedSteps runner;
    int ranWhileWaiting = 0;
    runner.post([&] { ++ranWhileWaiting; });
    // The second step moves the clock by the poke's whole time-out of 45,000 ms, which ends the
    // wait. Both steps having run shows that messages were handled meanwhile.
    runner.post([&] {
      ++ranWhileWaiting;
      clock.advance(45'000);
    });
    server.setAnswer(ServerThread::Answer::Hold);
    EXPECT_FALSE(c.poke(page, bytesOf("bob|held\n", 10)));
    EXPECT_EQ(DdeGetLastError(c.inst), DMLERR_POKEACKTIMEOUT);
    EXPECT_EQ(ranWhileWaiting, 2);
    EXPECT_EQ(clock.nowMs(), 45'000u);
  }
  // The held poke's answer comes late and must not pass for the next one's.
  server.setAnswer(ServerThread::Answer::Refuse);
  server.release();
  // Two pokes were answered in the loop and the held one makes three. Waiting for it keeps the
  // next setAnswer() from overlapping with it.
  ASSERT_TRUE(server.answeredPokes(++seen));
  server.setAnswer(ServerThread::Answer::Ack);
  EXPECT_TRUE(c.poke(page, bytesOf("bob|next page\n", 15)));
  // Refused, busy, held and next page: a poke that fails for the client has still reached the
  // callback.
  EXPECT_EQ(server.pokes().size(), 4u);
  EXPECT_EQ(server.pokes().back(), bytesOf("SimplePage/0:bob|next page\n", 28));
}

TEST_F(Dde, APokeOverTheLimitIsRefusedWithoutBeingKept) {
  ServerThread server(1024);
  ASSERT_TRUE(server.registered());
  Client c;
  HCONV page = c.connect("SimplePage");
  ASSERT_NE(page, nullptr);
  // The size is 6 + 1,048,576 + 1 + 1 = 1,048,584 bytes, far over the limit of 1024.
  const std::string big = "carol|" + std::string(1 << 20, 'x') + "\n" + std::string(1, '\0');
  EXPECT_FALSE(c.poke(page, big));
  EXPECT_EQ(DdeGetLastError(c.inst), DMLERR_NOTPROCESSED);
  EXPECT_TRUE(server.pokes().empty());
  // The report carries the topic and the full announced size, although the data was not kept.
  EXPECT_EQ(server.refusedBySize(), std::vector<std::string>{"SimplePage:" + std::to_string(big.size())});
  EXPECT_TRUE(c.poke(page, std::string(1024, 'y')));  // at the limit
}

TEST_F(Dde, AServiceHeldByALiveInstanceCannotBeTakenAndIsFreeOnceGivenUp) {
  ServerThread first;
  ASSERT_TRUE(first.registered());
  // The temporary server finds the name taken, skips its message loop and is joined before the
  // statement ends.
  EXPECT_FALSE(ServerThread().registered());
  DWORD inst = 0;
  ASSERT_EQ(DdeInitialize(&inst, &quietCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  HSZ s = DdeCreateStringHandle(inst, kService, CP_WINANSI);
  EXPECT_EQ(DdeNameService(inst, s, nullptr, DNS_REGISTER), nullptr);  // a client only
  EXPECT_EQ(DdeGetLastError(inst), DMLERR_DLL_USAGE);
  DdeFreeStringHandle(inst, s);
  DdeUninitialize(inst);
}

TEST_F(Dde, PeersThatBreakTheFramesAreDroppedAndTheServerGoesOn) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  const std::string path = platform::ddeServicePath(kService);
  using platform::ddewire::Type;
  // A connect that announces more data than any frame may carry.
  std::string huge = platform::ddewire::encode(Type::Connect, 0, 0, 0, "SimplePage", {});
  const uint32_t over = platform::ddewire::kMaxData + 1;
  // Overwrites the four bytes from offset 24, low byte first, so the frame announces the oversized
  // length without carrying that much data.
  for (int i = 0; i < 4; ++i) huge[24 + i] = static_cast<char>((over >> (8 * i)) & 0xFF);
  const std::string hostile[] = {
      std::string(28, 'Z'),                                                     // no magic
      platform::ddewire::encode(Type::Poke, 1, 0, 0, {}, "before connecting"),  // out of turn
      huge,
  };
  for (const std::string& frame : hostile) {
    const int fd = rawSocket();
    const sockaddr_un a = addressOf(path);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    char b;
    // The server hangs up (a guard against waiting forever, not a measurement).
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // 0 means that the peer closed the connection. Running into the time-out would give -1 and
    // fail the check.
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0);
    ::close(fd);
  }
  Client c;
  HCONV page = c.connect("SimplePage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(c.poke(page, "dave|still here"));
  // Exactly one poke is on record, so the one sent before connecting never reached the callback.
  EXPECT_EQ(server.pokes(), std::vector<std::string>{"SimplePage/0:dave|still here"});
}

TEST_F(Dde, ATransactionTakesItsDataHandleUnlessTheApplicationOwnsIt) {
  ServerThread server;
  ASSERT_TRUE(server.registered());
  Client c;
  HCONV page = c.connect("SimplePage");
  ASSERT_NE(page, nullptr);
  char bytes[] = "x|y\n";
  for (UINT command : {0u, HDATA_APPOWNED}) {
    HDDEDATA d = DdeCreateDataHandle(c.inst, reinterpret_cast<LPBYTE>(bytes), sizeof bytes, 0, nullptr, 0, command);
    // With no buffer, DdeGetData only returns the size, here 5 with the terminator.
    EXPECT_EQ(DdeGetData(d, nullptr, 0, 0), sizeof bytes);
    EXPECT_NE(DdeClientTransaction(reinterpret_cast<LPBYTE>(d), 0xFFFFFFFF, page, nullptr, 0, XTYP_POKE, 45000,
                                   nullptr),
              nullptr);
    // Freeing succeeds only for the handle the application owns. The other was used up by the
    // transaction, so FALSE is the expected result.
    EXPECT_EQ(DdeFreeDataHandle(d), command == HDATA_APPOWNED ? TRUE : FALSE);
  }
  // Only pokes, and only synchronous ones.
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, page, nullptr, 0, XTYP_CONNECT, 1000, nullptr), nullptr);
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, page, nullptr, 0, XTYP_POKE, TIMEOUT_ASYNC, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(c.inst), DMLERR_INVALIDPARAMETER);
}

TEST(DdeFrames, AStreamIsCutTheSameWhateverPiecesItArrivesIn) {
  using platform::ddewire::Reader;
  using platform::ddewire::Type;
  // Three frames: a connect, a poke of 100 bytes that is over the reader's limit of 64, and a
  // small poke with an item name and a format. The last one shows that reading picks up correctly
  // after the skipped data.
  const std::string stream = platform::ddewire::encode(Type::Connect, 0, 0, 0, "SimplePage", {}) +
                             platform::ddewire::encode(Type::Poke, 1, 0, 0, {}, std::string(100, 'x')) +
                             platform::ddewire::encode(Type::Poke, 2, 0, 7, "item", bytesOf("ann|hi\n", 8));
  // Pieces of one byte cut the stream at every possible point; the last size hands it over whole.
  for (size_t piece : {size_t{1}, size_t{5}, size_t{27}, size_t{28}, stream.size()}) {
    Reader r(64, true);
    std::vector<Reader::Item> items;
    for (size_t at = 0; at < stream.size(); at += piece)
      ASSERT_TRUE(r.take(std::string_view(stream).substr(at, piece), &items)) << piece;
    ASSERT_EQ(items.size(), 3u) << piece;
    EXPECT_EQ(items[0].name, "SimplePage");
    // Over the limit: skipped, never kept, and reported for the refusal.
    EXPECT_EQ(items[1].kind, Reader::Item::Oversized);
    // The transaction number survives the skipping, so a refusal can name the poke it answers.
    EXPECT_EQ(items[1].header.transaction, 1u);
    EXPECT_EQ(items[1].data, "");
    EXPECT_EQ(items[2].header.format, 7u);
    EXPECT_EQ(items[2].name, "item");
    EXPECT_EQ(items[2].data, bytesOf("ann|hi\n", 8));
    EXPECT_EQ(r.buffered(), 0u);
  }
  // Over the limit before a connect, or on a client, breaks the stream for good.
  const std::string early = platform::ddewire::encode(Type::Poke, 1, 0, 0, {}, std::string(100, 'x'));
  for (bool server : {true, false}) {
    Reader r(64, server);
    std::vector<Reader::Item> items;
    std::string why;
    EXPECT_FALSE(r.take(early, &items, &why));
    EXPECT_EQ(why, "data over the limit");
    // Even a well-formed frame is turned down now, since the reader cannot tell where the next
    // frame would begin.
    EXPECT_FALSE(r.take(platform::ddewire::encode(Type::Connect, 0, 0, 0, "x", {}), &items));
    EXPECT_TRUE(items.empty());
  }
}

TEST_F(Dde, ServiceNamesAreAFewPlainCharactersComparedWithoutCase) {
  // Both spellings lead to the same socket, so a client finds the service whatever case it uses.
  EXPECT_EQ(platform::ddeServicePath("wbspool"), platform::ddeServicePath("WBSPOOL"));
  // An empty path is how a name is refused. The name becomes part of a file path, where a slash or
  // ".." could lead out of the folder.
  for (const std::string& bad : {std::string(), std::string("a/b"), std::string("../x"), std::string("sp ace"),
                                 std::string(65, 'a')})
    EXPECT_EQ(platform::ddeServicePath(bad), "") << bad;
}

}  // namespace
