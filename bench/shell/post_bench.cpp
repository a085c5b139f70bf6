// Two processes: this program, and itself again as the receiver. The
// receiver lists one message window and also accepts a raw Unix socket; it
// checks that the records come in order and writes one byte to its
// standard output when the last has arrived ('p' for the posted messages,
// handled by its message loop; 'r' for the raw records, read by a thread).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/message.h"
#include "platform/win32/presence.h"

namespace {

// Compares posting messages to a window in another process with sending records of equal size over
// a Unix socket. main either runs the benchmark or, given the switch, becomes the receiver. A
// Receiver object starts that child, waits for its '!', looks up its window and connects the raw
// socket. Each timing then sends one batch numbered from 0 and blocks on the pipe until the child
// writes the batch's byte. The child's two counters go back to 0 after a full batch, so one child
// serves all iterations.
constexpr int kMessages = 10000;
constexpr UINT kMessage = 0x1794;
constexpr const char* kReceiverSwitch = "--receiver";

// The same size as a posted message's record.
struct Raw {
  uint32_t kind, handle, msg, status;
  uint64_t wParam;
  int64_t lParam;
};
// Four 32-bit and two 64-bit fields make 16 + 16 = 32 bytes without padding; the child cuts the
// stream into records by this size.
static_assert(sizeof(Raw) == 32);

// A path that would fill sun_path is refused, so the zeroed array always keeps a terminating null.
bool sockAddr(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size());
  return true;
}

void signalDone(char c) { (void)!::write(1, &c, 1); }

int receiverMain(const std::string& rawPath) {
  // Static, so that the window procedure can use it without a capture.
  static uint64_t expected = 0;
  HWND w = platform::createMessageWindow([](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m != kMessage) return 0;
    if (wp != expected) std::_Exit(3);  // out of order: the bench sees no byte
    // The message numbered 9999 brings the count to 10000, which ends the batch and makes 0 the
    // next number expected.
    if (++expected == kMessages) {
      expected = 0;
      signalDone('p');
    }
    return 0;
  });
  sockaddr_un a;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(rawPath.c_str());
  // Returning here ends the child without its '!', so the parent's first next() gives 0 and
  // ready() stays false.
  if (!w || !sockAddr(rawPath, &a) || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener, 4) != 0)
    return 2;
  std::thread([listener] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) std::_Exit(4);
    char buf[8192];
    // Bytes of a record that has only partly arrived. If 100 bytes come in, three records (96
    // bytes) are checked and 4 bytes move to the front; the next recv writes behind them. The
    // carry is below 32, so there is always room to receive.
    size_t carry = 0;
    uint64_t next = 0;
    for (;;) {
      const ssize_t n = ::recv(fd, buf + carry, sizeof buf - carry, 0);
      // The end of the stream stops the whole process, message loop included.
      if (n <= 0) std::_Exit(0);
      const size_t have = carry + static_cast<size_t>(n);
      size_t at = 0;
      for (; have - at >= sizeof(Raw); at += sizeof(Raw)) {
        Raw r;
        // Copied out because a record's place in the char buffer need not be aligned for Raw.
        std::memcpy(&r, buf + at, sizeof r);
        if (r.wParam != next) std::_Exit(5);
        if (++next == kMessages) {
          next = 0;
          signalDone('r');
        }
      }
      carry = have - at;
      std::memmove(buf, buf + at, carry);
    }
  }).detach();
  // The socket already listens and the window is announced before '!' goes out, since the parent
  // looks for both as soon as it reads that byte.
  platform::presence::announce(w, "ZevBenchReceiver", "Receiver");
  signalDone('!');
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  return 0;
}

class Receiver {
 public:
  Receiver() {
    char dir[] = "/tmp/zevshellbenchXXXXXX";
    if (!::mkdtemp(dir)) return;
    // The folder goes into the environment before the fork, so parent and child use the same
    // runtime directory.
    folder_ = dir;
    ::setenv("ZEV_RUNTIME_DIR", folder_.c_str(), 1);
    rawPath_ = folder_ + "/raw.sock";
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      char self[] = "/proc/self/exe";
      std::string sw = kReceiverSwitch;
      char* args[] = {self, sw.data(), rawPath_.data(), nullptr};
      ::execv(self, args);
      ::_exit(127);
    }
    ::close(out[1]);
    // With the parent's copy of the write end closed, a child that dies ends the pipe, and next()
    // returns 0 instead of blocking forever.
    fromChild_ = out[0];
    if (next() != '!') return;
    for (const auto& l : platform::presence::others())
      if (l.pid == static_cast<uint32_t>(pid_)) window_ = platform::presence::foreignHandle(l.pid, l.handle);
    sockaddr_un a;
    raw_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A null window_ is the one sign of failure that ready() tests, so a failed connection clears
    // it too.
    if (!sockAddr(rawPath_, &a) || ::connect(raw_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) window_ = nullptr;
  }
  ~Receiver() {
    if (raw_ >= 0) ::close(raw_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) ::close(fromChild_);
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  bool ready() const { return window_ != nullptr; }

  // Blocks for one byte; 0 stands for a closed pipe or an error and is never sent by the child.
  char next() {
    char c = 0;
    return ::read(fromChild_, &c, 1) == 1 ? c : 0;
  }

  // Seconds until the receiver has all records in order; -1 when not.
  double posted() {
    // The clock covers the sending as well as the child's handling of the last message.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i)
      if (!PostMessage(window_, kMessage, static_cast<WPARAM>(i), 0)) return -1;
    if (next() != 'p') return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  double raw() {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i) {
      Raw r{1, 0, kMessage, 0, static_cast<uint64_t>(i), 0};
      // A dead child makes send fail rather than raise SIGPIPE, and a partly sent record counts as
      // a failure.
      if (::send(raw_, &r, sizeof r, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof r)) return -1;
    }
    if (next() != 'r') return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

 private:
  std::string folder_, rawPath_;
  pid_t pid_ = -1;
  int fromChild_ = -1, raw_ = -1;
  HWND window_ = nullptr;
};

void BM_PostToOtherProcessVersusRawSocket(benchmark::State& state) {
  Receiver receiver;
  if (!receiver.ready()) {
    state.SkipWithError("no receiver process");
    return;
  }
  double rawTotal = 0, postTotal = 0;
  bool rawFirst = true;
  for (auto _ : state) {
    double r, p;
    if (rawFirst) {
      r = receiver.raw();
      p = receiver.posted();
    } else {
      p = receiver.posted();
      r = receiver.raw();
    }
    rawFirst = !rawFirst;
    // After a failed batch the child's counter may stand midway, so the run ends instead of trying
    // another.
    if (r < 0 || p < 0) {
      state.SkipWithError("not all messages arrived in order");
      return;
    }
    rawTotal += r;
    postTotal += p;
    state.SetIterationTime(p);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_ms"] = rawTotal * 1000 / n;
  state.counters["post_ms"] = postTotal * 1000 / n;
  state.counters["post/raw"] = postTotal / rawTotal;
}
BENCHMARK(BM_PostToOtherProcessVersusRawSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// The switch is tested before the benchmark library reads the arguments; the child gets exactly
// three, the last being the socket path.
int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kReceiverSwitch) == 0) return receiverMain(argv[2]);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
