// Two processes: messages and requests to a window of another process,
// and the wait for a started program's first window. The other process is
// this program again, started with kMessageChildSwitch and a mode.
#include <QApplication>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/presence.h"
#include "platform/win32/process.h"
#include "platform/wincore/window.h"
#include "support/test_env.h"
#include "wincore_test.h"

namespace wincoretest {

namespace {

// Runs this program a second time as the owner of a receiver window and checks what one process
// can do to another's windows. A test drives the child with window messages; the child answers
// with lines on its standard output, a pipe that Receiver reads. Closing the child's standard
// input ends it in order, a signal ends it at once. Both processes must use the same
// ZEV_RUNTIME_DIR, so the fixture sets it to a fresh folder before a child starts and inherits it.
// Reports are posted, so they are answered after everything the test posted earlier.
constexpr UINT kNewestFile = 0x1794;      // what the news reader understands
constexpr UINT kDouble = 0x1795;          // answers 2 * wParam + 1
constexpr UINT kDieNow = 0x1796;          // the process ends inside the call
constexpr UINT kReportCount = WM_APP + 1;  // prints "count N"
constexpr UINT kReportState = WM_APP + 2;  // prints "iconic N active <title>"
constexpr UINT kReportTitle = WM_APP + 3;  // prints "title <text>"
constexpr UINT kOpenPopup = WM_APP + 4;    // an owned pop-up comes up
constexpr UINT kSequence = WM_USER + 7;     // wParam counts up from 0
constexpr UINT kReportOrder = WM_APP + 5;  // prints "in order N" or "out of order at N"

HWND receiver = nullptr;
std::atomic<int> newestFileCount{0};
// The wParam expected next. It stops at the first mismatch: 0, 1, 3 leaves it at 2 with outOfOrder
// set, and the report names that place.
WPARAM nextInSequence = 0;
bool outOfOrder = false;

void print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // Standard output is a pipe here and would be buffered in blocks; without the flush the test
  // would wait for a line that never left the child.
  std::fflush(stdout);
}

// Runs in the child and turns each test message into a counter change, an answer or a printed
// line. A message that reports must print exactly one line, as the test reads one line for each.
LRESULT receiverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case kNewestFile:
      ++newestFileCount;
      return 0;
    case kDouble:
      return static_cast<LRESULT>(2 * w + 1);
    case kDieNow:
      // Ends without a return value, so the sender's call is cut off while it waits; _Exit also
      // skips destructors and exit handlers.
      std::_Exit(0);
    case kSequence:
      if (w != nextInSequence) outOfOrder = true;
      if (!outOfOrder) ++nextInSequence;
      return 0;
    case kReportOrder:
      print((outOfOrder ? "out of order at " : "in order ") + std::to_string(nextInSequence));
      return 0;
    case kReportCount:
      print("count " + std::to_string(newestFileCount.load()));
      return 0;
    case kReportState: {
      char title[80] = "";
      GetWindowText(GetActiveWindow(), title, sizeof title);
      print("iconic " + std::to_string(IsIconic(h) ? 1 : 0) + " active " + title);
      return 0;
    }
    case kReportTitle: {
      char title[80] = "";
      GetWindowText(h, title, sizeof title);
      print(std::string("title ") + title);
      return 0;
    }
    case kOpenPopup: {
      HWND p = CreateWindow("ZevReceiverPopup", "Receiver popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 200,
                            100, h, nullptr, nullptr, nullptr);
      print(p ? "popup" : "no popup");
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(h, m, w, l);
}

void openReceiver(bool minimized) {
  receiver = CreateWindow("ZevReceiverTest", "Receiver", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                          nullptr, nullptr, nullptr, nullptr);
  if (minimized) ShowWindow(receiver, SW_MINIMIZE);
  // Printed last, after any minimizing, because the test starts to work as soon as it reads the
  // line.
  print(receiver ? "ready" : "no window");
}

}  // namespace

// Modes: "window" and "minimized" open the receiver at once and close it
// when standard input ends; "late" opens it 300 ms after the start and
// "never" opens none; both of those end by themselves after 20 s.
int messageChildMain(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string mode = argc >= 3 ? argv[2] : "window";
  WNDCLASS wc{};
  wc.lpfnWndProc = receiverProc;
  wc.lpszClassName = "ZevReceiverTest";
  WNDCLASS pc{};
  pc.lpfnWndProc = DefWindowProc;
  pc.lpszClassName = "ZevReceiverPopup";
  if (!RegisterClass(&wc) || !RegisterClass(&pc)) return 2;
  if (mode == "late" || mode == "never") {
    if (mode == "late") SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        // Timers repeat, so this one is stopped first; otherwise a new receiver would open each
        // 300 ms.
        KillTimer(nullptr, id);
        openReceiver(false);
      });
    SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { std::_Exit(0); });
    return app.exec();
  }
  openReceiver(mode == "minimized");
  if (!receiver) return 3;
  // Reads and drops input until the test closes its end of the pipe. The read blocks, so it has
  // its own thread, and that thread posts WM_CLOSE rather than touching the window, which belongs
  // to the main thread.
  std::thread([] {
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    PostMessage(receiver, WM_CLOSE, 0, 0);
  }).detach();
  return app.exec();
}

namespace {

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Owns one child process and both pipes to it. window() is null when the start failed or the child
// reported no window, so tests assert it first.
class Receiver {
 public:
  explicit Receiver(const char* mode) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    // The child drops its copies of the far pipe ends. If it kept in[1], its standard input would
    // not end when the test closes toChild_.
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::string exe = self(), sw = kMessageChildSwitch, m = mode;
      char* args[] = {exe.data(), sw.data(), m.data(), nullptr};
      ::execv(exe.c_str(), args);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = ::fdopen(out[0], "r");
    if (line() != "ready") return;
    window_ = FindWindow("ZevReceiverTest", "Receiver");
  }
  ~Receiver() {
    if (toChild_ >= 0) ::close(toChild_);
    // A child that was already waited for must not be signalled, since its process id may belong
    // to another process by now.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fromChild_) std::fclose(fromChild_);
  }
  HWND window() const { return window_; }
  pid_t pid() const { return pid_; }
  // Blocks until the child has printed a line, and returns it without the newline. An empty string
  // is also what comes back once the output has ended.
  std::string line() {
    char buf[256];
    if (!fromChild_ || !std::fgets(buf, sizeof buf, fromChild_)) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Posted behind what the test posted before: its answer shows that all
  // of that arrived.
  std::string report(UINT what) {
    // The failure text goes where the answer would, so the caller's comparison fails and shows the
    // error number.
    if (!PostMessage(window_, what, 0, 0)) return "post failed " + std::to_string(GetLastError());
    return line();
  }
  void quit() {
    ::close(toChild_);
    toChild_ = -1;
    wait();
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    wait();
  }
  // Collects the ended child and returns its raw wait status. It blocks until the end, so
  // something must have stopped the child first.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  FILE* fromChild_ = nullptr;
  bool reaped_ = false;
  HWND window_ = nullptr;
};

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

class PresenceMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // main has set a folder for the whole run, or kept the caller's; TearDown puts it back for the
    // tests that follow.
    if (const char* v = std::getenv("ZEV_RUNTIME_DIR")) previous = v;
    ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("ZEV_RUNTIME_DIR", previous.c_str(), 1); }
  std::string listingOf(pid_t pid) const { return runtime.file("windows/" + std::to_string(pid) + ".lst"); }
  std::string socketOf(pid_t pid) const { return runtime.file("windows/" + std::to_string(pid) + ".sock"); }
  std::string previous;
  zevtest::TempDir runtime;
};

TEST_F(PresenceMessages, APostedMessageReachesTheOtherProcessesWindowExactlyOnce) {
  Receiver r("window");
  ASSERT_TRUE(r.window());
  ASSERT_TRUE(platform::presence::isForeign(r.window()));
  // The listener's socket is private to the user.
  struct stat s;
  ASSERT_EQ(::stat(socketOf(r.pid()).c_str(), &s), 0);
  EXPECT_TRUE(S_ISSOCK(s.st_mode));
  EXPECT_EQ(s.st_mode & 0777, 0600u);

  EXPECT_EQ(r.report(kReportCount), "count 0");
  ASSERT_TRUE(PostMessage(r.window(), kNewestFile, 0, 0));
  EXPECT_EQ(r.report(kReportCount), "count 1");
  // Asked twice, so that a late second copy of the post would show.
  EXPECT_EQ(r.report(kReportCount), "count 1");

  // Sent: the answer of the other's procedure comes back.
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeout(r.window(), kDouble, 20, 0, SMTO_ABORTIFHUNG, 5000, &result));
  EXPECT_EQ(result, 41u);
  EXPECT_EQ(SendMessage(r.window(), kDouble, 4, 0), 9);
  EXPECT_TRUE(SendMessageTimeout(r.window(), kNewestFile, 0, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(r.report(kReportCount), "count 2");

  // A handle that the other process does not list is not reached.
  DWORD pid = 0;
  GetWindowThreadProcessId(r.window(), &pid);
  const HWND unlisted = platform::presence::foreignHandle(pid, 0x7FFF);
  EXPECT_FALSE(PostMessage(unlisted, kNewestFile, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(SendMessageTimeout(unlisted, kNewestFile, 0, 0, SMTO_NORMAL, 5000, &result));
  // Still 2: one post and one send got through, and neither call to the unlisted handle.
  EXPECT_EQ(r.report(kReportCount), "count 2");

  r.quit();
  EXPECT_FALSE(std::filesystem::exists(socketOf(r.pid())));
  EXPECT_FALSE(std::filesystem::exists(listingOf(r.pid())));
}

TEST_F(PresenceMessages, ManyPostsArriveInTheOrderTheyWereSent) {
  Receiver r("window");
  ASSERT_TRUE(r.window());
  for (WPARAM i = 0; i < 5000; ++i) ASSERT_TRUE(PostMessage(r.window(), kSequence, i, 0)) << i;
  // The last value sent is 4999, so the next expected is 5000. A lost, doubled or swapped post
  // would give another line.
  EXPECT_EQ(r.report(kReportOrder), "in order 5000");
}

TEST_F(PresenceMessages, MessagesCarryingPointersAreRefusedAndNeverSent) {
  struct Case {
    UINT msg;
    bool plain;
  };
  // plain is true where wParam and lParam may cross to another process as numbers. The last entry
  // is one above 0xFFFF, the largest message number that passes.
  const Case cases[] = {
      {kNewestFile, true}, {WM_USER, true},        {0xFFFF, true},        {WM_CLOSE, true},       {WM_COMMAND, true},
      {WM_KEYDOWN, true},  {WM_LBUTTONDOWN, true}, {WM_SETTEXT, false},   {WM_GETTEXT, false},    {WM_CREATE, false},
      {WM_NOTIFY, false},  {WM_DRAWITEM, false},   {WM_SETTINGCHANGE, false}, {WM_TIMER, false},  {0x10000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::presence::plainValues(c.msg), c.plain) << std::hex << c.msg;

  Receiver r("window");
  ASSERT_TRUE(r.window());
  static char text[] = "Changed from afar";
  // An address that means something in this process only; the receiver could not read the text
  // through it.
  const LPARAM pointer = reinterpret_cast<LPARAM>(text);
  for (const Case& c : cases) {
    if (c.plain) continue;
    SetLastError(0);
    EXPECT_FALSE(PostMessage(r.window(), c.msg, 0, pointer)) << std::hex << c.msg;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Starts at 7 so that the 0 expected below proves the call cleared it.
    DWORD_PTR result = 7;
    EXPECT_FALSE(SendMessageTimeout(r.window(), c.msg, sizeof text, pointer, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(result, 0u);
  }
  EXPECT_EQ(r.report(kReportTitle), "title Receiver");

  // A caller that skips the check is not obeyed either: the owner checks
  // the message it reads from its socket.
  {
    DWORD pid = 0;
    GetWindowThreadProcessId(r.window(), &pid);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = socketOf(static_cast<pid_t>(pid));
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A post record: kind, handle, message, status, wParam, lParam.
    struct {
      // Four 4-byte fields and two of 8 bytes make 32 bytes with no padding, so the struct can be
      // written to the socket as it stands.
      uint32_t kind, handle, msg, status;
      uint64_t wParam;
      int64_t lParam;
    } record{1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.window())), WM_SETTEXT, 0, 0, pointer};
    ASSERT_EQ(::write(fd, &record, sizeof record), static_cast<ssize_t>(sizeof record));
    // The second record follows on the same connection, so its answer comes after the first one
    // was dealt with and shows the title unchanged.
    record.msg = kReportTitle;
    record.lParam = 0;
    ASSERT_EQ(::write(fd, &record, sizeof record), static_cast<ssize_t>(sizeof record));
    EXPECT_EQ(r.line(), "title Receiver");
    ::close(fd);
  }
  char title[80];
  GetWindowText(r.window(), title, sizeof title);
  EXPECT_STREQ(title, "Receiver");
}

TEST_F(PresenceMessages, AProcessThatIsGoneAnswersAtOnce) {
  enum End { Quit, Killed, DiesWhileAnswering };
  for (End end : {Quit, Killed, DiesWhileAnswering}) {
    SCOPED_TRACE(end);
    Receiver r("window");
    ASSERT_TRUE(r.window());
    // A connection for posts is kept: it must notice the end too.
    ASSERT_TRUE(PostMessage(r.window(), kNewestFile, 0, 0));
    ASSERT_EQ(r.report(kReportCount), "count 1");
    DWORD_PTR result = 0;
    auto t0 = std::chrono::steady_clock::now();
    if (end == Quit) r.quit();
    if (end == Killed) r.kill();
    if (end == DiesWhileAnswering) {
      // Taken before the fatal call, so the limit of 2000 ms also covers how long the sender takes
      // to notice the death. The call itself would allow 20000 ms.
      t0 = std::chrono::steady_clock::now();
      EXPECT_FALSE(SendMessageTimeout(r.window(), kDieNow, 0, 0, SMTO_ABORTIFHUNG, 20000, &result));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
      // The child ended by itself, but it keeps its process id as a zombie until it is collected.
      r.wait();
    }
    if (end == Killed) {
      // Its listing and socket stay behind until someone looks.
      EXPECT_TRUE(std::filesystem::exists(listingOf(r.pid())));
      EXPECT_TRUE(std::filesystem::exists(socketOf(r.pid())));
    }
    t0 = end == DiesWhileAnswering ? t0 : std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMessageTimeout(r.window(), kNewestFile, 0, 0, SMTO_ABORTIFHUNG, 20000, &result));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(r.window(), kNewestFile, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(ShowWindow(r.window(), SW_RESTORE));
    EXPECT_LT(msSince(t0), 2000.0);
    EXPECT_FALSE(IsWindow(r.window()));
    EXPECT_FALSE(std::filesystem::exists(listingOf(r.pid())));
    EXPECT_FALSE(std::filesystem::exists(socketOf(r.pid())));
  }
}

TEST_F(PresenceMessages, TheOwnerRestoresRaisesAndNamesItsLastPopupWhenAsked) {
  Receiver r("minimized");
  ASSERT_TRUE(r.window());
  ASSERT_EQ(r.report(kReportState), "iconic 1 active Receiver");

  EXPECT_TRUE(ShowWindow(r.window(), SW_RESTORE));  // it was visible
  EXPECT_EQ(r.report(kReportState), "iconic 0 active Receiver");
  EXPECT_TRUE(BringWindowToTop(r.window()));

  // Without a pop-up the window is its own last one.
  EXPECT_EQ(GetLastActivePopup(r.window()), r.window());
  ASSERT_EQ(r.report(kOpenPopup), "popup");
  EXPECT_EQ(r.report(kReportState), "iconic 0 active Receiver popup");
  const HWND popup = GetLastActivePopup(r.window());
  ASSERT_NE(popup, r.window());
  ASSERT_TRUE(platform::presence::isForeign(popup));
  char title[80] = "";
  GetWindowText(popup, title, sizeof title);
  EXPECT_STREQ(title, "Receiver popup");
  EXPECT_TRUE(BringWindowToTop(popup));

  EXPECT_TRUE(SetForegroundWindow(r.window()));
  // The pop-up is still open, yet the receiver is active again.
  EXPECT_EQ(r.report(kReportState), "iconic 0 active Receiver");
}

TEST_F(PresenceMessages, WaitForInputIdleWaitsForTheStartedProgramsFirstWindow) {
  struct Case {
    const char* mode;
    DWORD limit;
    DWORD expect;
    double atLeastMs, belowMs;
  };
  // late opens its window after 300 ms; 290 leaves a little room for the timer. never has no
  // window, so the wait must use up its whole 700 ms.
  const Case cases[] = {
      {"late", 10000, 0, 290, 5000},
      {"never", 700, WAIT_TIMEOUT, 700, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int pid = 0;
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform::startProcess({self(), {kMessageChildSwitch, c.mode}, {}}, &error, &pid)) << error;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForInputIdle(pid, c.limit), c.expect);
    const double took = msSince(t0);
    EXPECT_GE(took, c.atLeastMs);
    EXPECT_LT(took, c.belowMs);
    if (c.expect == 0) {
      EXPECT_NE(FindWindow("ZevReceiverTest", "Receiver"), nullptr);
      // Already there: at once.
      const auto t1 = std::chrono::steady_clock::now();
      EXPECT_EQ(WaitForInputIdle(pid, 10000), 0u);
      EXPECT_LT(msSince(t1), 500.0);
    }
    ::kill(pid, SIGKILL);
    // The process must be gone before the next call, which expects a failure and not a wait for a
    // window.
    EXPECT_EQ(platform::waitForProcess(pid, nullptr, 10000), platform::WaitResult::Met);
    // A program that has ended fails at once.
    const auto t2 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForInputIdle(pid, 10000), WAIT_FAILED);
    EXPECT_LT(msSince(t2), 500.0);
  }
}

}  // namespace

}  // namespace wincoretest
