// Two processes: one finds the other's main window by class and title
// prefix and waits until it is closed. The other process is this program
// again, started with kChildSwitch.
#include <QApplication>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/presence.h"
#include "platform/wincore/window.h"
#include "support/test_env.h"
#include "wincore_test.h"

namespace wincoretest {

namespace {

HWND childMainWindow = nullptr;

LRESULT childProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, m, w, l);
}

}  // namespace

// The other program: a main window of class "_EVClass", retitled once it
// is up; "close" on standard input posts WM_CLOSE to it (from another
// thread); the process lives on until its input ends.
int childMain(int argc, char** argv) {
  QApplication app(argc, argv);
  WNDCLASS wc{};
  wc.lpfnWndProc = childProc;
  wc.lpszClassName = "_EVClass";
  if (!RegisterClass(&wc)) return 2;
  childMainWindow = CreateWindow("_EVClass", "Starting", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 300, 200, nullptr, nullptr, nullptr, nullptr);
  if (!childMainWindow) return 3;
  SetWindowText(childMainWindow, "Brevant 7 - Demo");
  std::printf("ready\n");
  std::fflush(stdout);
  std::thread reader([] {
    char line[64];
    while (std::fgets(line, sizeof line, stdin))
      if (std::strncmp(line, "close", 5) == 0) PostMessage(childMainWindow, WM_CLOSE, 0, 0);
  });
  const int code = app.exec();
  std::printf("closed\n");
  std::fflush(stdout);
  reader.join();
  return code;
}

namespace {

// The main frame's look-up: a title that begins with the prefix and a
// class name that matches from its second character on.
HWND findTopWindow(const char* prefix, const char* className) {
  struct Search {
    const char* prefix;
    const char* cls;
    HWND found = nullptr;
  } s{prefix, className};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        char title[80], cls[80];
        GetWindowText(h, title, sizeof title);
        GetClassName(h, cls, sizeof cls);
        if (std::strncmp(title, s->prefix, std::strlen(s->prefix)) != 0) return TRUE;
        if (!cls[0] || std::strncmp(cls + 1, s->cls + 1, std::strlen(s->cls + 1)) != 0) return TRUE;
        s->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

class Child {
 public:
  Child() {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      char self[] = "/proc/self/exe";
      char sw[64];
      std::snprintf(sw, sizeof sw, "%s", kChildSwitch);
      char* args[] = {self, sw, nullptr};
      ::execv("/proc/self/exe", args);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = ::fdopen(out[0], "r");
  }
  ~Child() {
    closeInput();
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fromChild_) std::fclose(fromChild_);
  }
  pid_t pid() const { return pid_; }
  std::string line() {
    char buf[128];
    if (!fromChild_ || !std::fgets(buf, sizeof buf, fromChild_)) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void say(const char* text) {
    if (toChild_ >= 0) (void)!::write(toChild_, text, std::strlen(text));
  }
  void closeInput() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
  }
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
};

// Another process acts in its own time: look again until it has, within
// a bound, as the waiting program would.
template <typename F>
bool within10s(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    ::usleep(10000);
  }
  return done();
}

class Presence : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("ZEV_RUNTIME_DIR")) previous = v;
    ::setenv("ZEV_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("ZEV_RUNTIME_DIR", previous.c_str(), 1); }
  std::string previous;
  std::string listingOf(pid_t pid) const { return runtime.file("windows/" + std::to_string(pid) + ".lst"); }
  zevtest::TempDir runtime;
};

TEST_F(Presence, OneProcessWaitsUntilTheOthersMainWindowIsClosed) {
  Child child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ(child.line(), "ready");

  HWND main = findTopWindow("Brevant", "ZEVClass");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindow(main));
  char title[80];
  EXPECT_EQ(GetWindowText(main, title, sizeof title), 16);
  EXPECT_STREQ(title, "Brevant 7 - Demo");
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(main, &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(child.pid()));
  EXPECT_EQ(FindWindow("_evclass", "brevant 7 - demo"), main);
  EXPECT_EQ(FindWindow("_EVClass", "Starting"), nullptr);
  // A message that carries a pointer stays here; a request reaches it.
  EXPECT_FALSE(PostMessage(main, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Closed")));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(SetForegroundWindow(main));

  child.say("close\n");
  EXPECT_TRUE(within10s([&] { return !IsWindow(main); }));
  // The window went; its process did not.
  EXPECT_EQ(child.line(), "closed");
  EXPECT_EQ(::kill(child.pid(), 0), 0);
  EXPECT_EQ(findTopWindow("Brevant", "ZEVClass"), nullptr);
  child.closeInput();
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(listingOf(child.pid())));
}

TEST_F(Presence, AProcessThatDiedWithItsWindowOpenIsNotFoundAndItsListingGoes) {
  Child child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ(child.line(), "ready");
  HWND main = findTopWindow("Brevant", "ZEVClass");
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(std::filesystem::exists(listingOf(child.pid())));

  ::kill(child.pid(), SIGKILL);
  child.wait();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(FindWindow("_EVClass", nullptr), nullptr);
  EXPECT_FALSE(std::filesystem::exists(listingOf(child.pid())));
  char title[80] = "x";
  EXPECT_EQ(GetWindowText(main, title, sizeof title), 0);
  EXPECT_STREQ(title, "");
}

TEST_F(Presence, OwnWindowsAreFoundFirstAndListingsAreRewrittenWithTheirTitle) {
  HWND w = CreateWindow(testClass(), "Local ZevServer 2", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                        nullptr, nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(FindWindow(testClass(), nullptr), w);
  EXPECT_EQ(FindWindow(nullptr, "local zevserver 2"), w);
  const std::string mine = listingOf(::getpid());
  ASSERT_TRUE(std::filesystem::exists(mine));
  SetWindowText(w, "Renamed\twith a tab");
  std::FILE* f = std::fopen(mine.c_str(), "r");
  ASSERT_TRUE(f);
  char buf[512] = {};
  (void)!std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_NE(std::string(buf).find("WincoreTest\tRenamed\\twith a tab\n"), std::string::npos) << buf;
  DestroyWindow(w);
  EXPECT_FALSE(std::filesystem::exists(mine));

  // A folder that others may write into is refused.
  const std::string open = runtime.file("open");
  std::filesystem::create_directories(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  ::setenv("ZEV_RUNTIME_DIR", open.c_str(), 1);
  EXPECT_EQ(platform::presence::runtimeDirectory(), "");
}

// A dialog being built (an owned window not yet shown) costs no listing
// rewrite: it is listed once it shows, stays listed while hidden again,
// and goes with its window.
TEST_F(Presence, AnOwnedWindowIsListedOnceItHasShown) {
  HWND main = CreateWindow(testClass(), "Main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(main);
  const std::string mine = listingOf(::getpid());
  auto listing = [&] {
    std::ifstream in(mine);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  HWND dialog = CreateWindow(testClass(), "Owned", WS_POPUP | WS_CAPTION, 0, 0, 80, 60, main, nullptr, nullptr, nullptr);
  ASSERT_TRUE(dialog);
  SetWindowText(dialog, "Owned and retitled");
  EXPECT_EQ(listing().find("Owned"), std::string::npos) << listing();
  EXPECT_FALSE(platform::presence::isListed(dialog));
  EXPECT_TRUE(platform::presence::isListed(main));
  ShowWindow(dialog, SW_SHOW);
  EXPECT_NE(listing().find("WincoreTest\tOwned and retitled\n"), std::string::npos) << listing();
  ShowWindow(dialog, SW_HIDE);
  SetWindowText(dialog, "Hidden again");
  EXPECT_NE(listing().find("WincoreTest\tHidden again\n"), std::string::npos) << listing();
  DestroyWindow(dialog);
  EXPECT_EQ(listing().find("Hidden again"), std::string::npos) << listing();
  EXPECT_NE(listing().find("WincoreTest\tMain\n"), std::string::npos) << listing();
  DestroyWindow(main);
  EXPECT_FALSE(std::filesystem::exists(mine));
}

// The last window's going takes the listing back from the folder it was
// written to, and makes no folder: at exit the runtime folder may be gone
// (every test program removed its own before its exit hook ran, and the
// hook made it again).
TEST_F(Presence, TheLastWindowGoingMakesNoFolderAgainWhereTheListingWas) {
  HWND w = CreateWindow(testClass(), "Lasting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  ASSERT_TRUE(std::filesystem::exists(listingOf(::getpid())));
  std::filesystem::remove_all(runtime.path());
  DestroyWindow(w);
  EXPECT_FALSE(std::filesystem::exists(runtime.path()));
  platform::presence::withdrawAll();
  EXPECT_FALSE(std::filesystem::exists(runtime.path()));

  // Listed again into a folder named anew, the listing leaves the old one.
  std::filesystem::create_directories(runtime.path());
  const std::string other = runtime.file("other");
  HWND a = CreateWindow(testClass(), "First", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a);
  ::setenv("ZEV_RUNTIME_DIR", other.c_str(), 1);
  HWND b = CreateWindow(testClass(), "Second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(b);
  const std::string moved = other + "/windows/" + std::to_string(::getpid()) + ".lst";
  EXPECT_TRUE(std::filesystem::exists(moved));
  EXPECT_FALSE(std::filesystem::exists(listingOf(::getpid())));
  DestroyWindow(a);
  DestroyWindow(b);
  EXPECT_FALSE(std::filesystem::exists(moved));
}

}  // namespace

}  // namespace wincoretest
