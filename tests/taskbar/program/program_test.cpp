// ZEVTicker as a real process offscreen beside a real zevdataserver (its
// logon dialog goes unanswered without a display, so it runs off line): a
// second start only says so, Exit saves and ends it with 0, a missing
// control module is skipped. The logons are in tests/taskbar/live/.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Client/client_harness.h"
#include "platform/crypto/secret.h"
#include "platform/win32/presence.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "platform/win32/winsock.h"
#include "support/test_env.h"

// Runs the ticker program as a child process and judges it from outside, by its exit status, its
// log, the windows it lists and the registry entries and files it leaves. The fixture first lays
// out a program folder of links, the settings and a saved logon, and points the child at them
// through environment variables. The two tests that need the bar then start the data server, start
// the program, wait for a window title, post a command to that window and wait for the exit. The
// port picked in the fixture is shared by the server's arguments and the program's settings.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using clienttest::DataServer;

constexpr UINT kWmCommand = 0x0111;

// A started ZEVTicker, killed by its pid if it is still there at the end.
class Ticker {
 public:
  Ticker(const std::string& log, const std::vector<std::string>& extra = {}) {
    const std::string exe = DataServer::binDir() + "/ZEVTicker";
    std::vector<std::string> words = {exe};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The argument pointers point into the strings of `words`, so the vector must be complete
    // before the first one is taken; a later insert could move the strings. posix_spawn needs the
    // closing null pointer.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so descriptor 1 is already the log when 2 is
    // made a copy of it, and both outputs share one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Ticker() {
    // After waitExit has collected the process pid_ is -1, and kill with -1 would signal every
    // process this user may signal, so the check must stay.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status once it ended by itself within the limit, else -1.
  int waitExit(int limitMs) {
    // Waits in rounds of 20 ms, so a limit of 10000 allows 500 polls. The condition that is never
    // true turns pumpUntil into a plain wait that still pumps.
    for (int waited = 0; waited < limitMs; waited += 20) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once collected, the number may be given to another process, so it is forgotten here and
        // the destructor leaves it alone.
        pid_ = -1;
        // A death by signal is kept apart from a normal end: SIGKILL, number 9, gives 137, which
        // can be mistaken neither for exit 0 nor for the -1 of a timeout.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      nettest::pumpUntil([] { return false; }, 20);
    }
    return -1;
  }
  // The window it lists with that title.
  std::optional<platform::presence::Listing> window(const std::string& title) const {
    // Two running tickers can list the same title, so the process id has to match as well.
    for (const auto& l : platform::presence::others())
      if (static_cast<pid_t>(l.pid) == pid_ && l.title == title) return l;
    return std::nullopt;
  }
  std::optional<platform::presence::Listing> waitWindow(const std::string& title, int limitMs = 15000) const {
    std::optional<platform::presence::Listing> found;
    // Each poll stores its result in `found`, so the listing returned is the one that ended the
    // wait, or empty when the time ran out.
    nettest::pumpUntil([&] { return (found = window(title)).has_value(); }, limitMs);
    return found;
  }
  bool command(const std::string& title, UINT id) const {
    // The window is looked up anew for each command and a missing one gives false. The command is
    // posted, so follow it with a wait before checking its effect.
    auto w = window(title);
    return w && platform::presence::post(platform::presence::foreignHandle(w->pid, w->handle), kWmCommand, id, 0);
  }

 private:
  pid_t pid_ = -1;
};

constexpr const char* kBar = "Brevant Ticker";

std::string classesValue(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char buf[1024] = {};
  // One byte of the zeroed buffer is held back, so a value stored without its closing zero still
  // ends as a C string.
  DWORD type = 0, size = sizeof buf - 1;
  const bool ok = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok ? std::string(buf) : "<no value>";
}
constexpr const char* kAppName = "ZEV Ticker";

class TickerProgram : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    program = tmp.file("program");
    fs::create_directories(program);
    // The modules are symbolic links, so a test can remove one from its own folder without
    // touching the built file.
    for (const char* f : {"libClient.so", "libZEVTickerCtrl.so", "libZEV News Control.so"}) link(f);
    // These variables must be set before a Ticker is constructed, because the child gets the
    // environment as it is at the spawn.
    setenv("ZEV_PROGRAM_DIR", program.c_str(), 1);
    setenv("ZEV_SECRET_KEY_FILE", tmp.file("windows/secret.key").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    winsock::WSADATA data;
    winsock::WSAStartup(0x0101, &data);
    port = nettest::serverPort();
    WritePrivateProfileString("ClientProperties", "NetworkPort", std::to_string(port).c_str(), "ZevClient.ini");
    // The address must match the --address that server() passes, or the program would look for its
    // server elsewhere.
    tmp.write("program/zevservers.ini", "[Server Addresses]\r\nDemo = 127.0.0.2\r\n\r\n[Login Order]\r\nDemo = 0\r\n");
    // The client's saved logon: it logs on without asking.
    std::string key;
    // The key file variable is already set here, so this process and the child are pointed at the
    // same key file for the saved logon.
    ASSERT_TRUE(platform::secret::protect("alice,secret1", &key));
    tmp.write("program/zevclient.ini",
              "[USERINFO]\r\nLOGONKEY=" + key + "\r\nSAVSTATE=1\r\nCONNECT=1\r\n");
  }
  void TearDown() override {
    unsetenv("ZEV_PROGRAM_DIR");
    unsetenv("ZEV_SECRET_KEY_FILE");
    winsock::WSACleanup();
    IsolatedTest::TearDown();
  }
  void link(const char* file) { fs::create_symlink(DataServer::binDir() + "/" + file, program + "/" + file); }
  std::unique_ptr<DataServer> server() {
    auto s = std::make_unique<DataServer>(std::vector<std::string>{"--network", "--port", std::to_string(port),
                                                                   "--address", "127.0.0.2", "--time", "1700049600"});
    EXPECT_NE(s->waitFor("READY"), "") << s->transcript();
    return s;
  }
  std::string log(const char* name) {
    std::ifstream in(tmp.file(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string program;
  uint16_t port = 0;
};

TEST_F(TickerProgram, ASecondStartOnlySaysSoAndTheFirstBarStays) {
  auto s = server();
  Ticker first(tmp.file("first.log"));
  ASSERT_TRUE(first.waitWindow(kBar)) << log("first.log");

  Ticker second(tmp.file("second.log"));
  auto box = second.waitWindow(kAppName);
  ASSERT_TRUE(box) << log("second.log");
  EXPECT_FALSE(second.window(kBar)) << "no second bar";
  ASSERT_TRUE(second.command(kAppName, 1));  // OK
  // Only a timeout fails here; the second start may end with any status, while the first one below
  // must end with 0.
  EXPECT_NE(second.waitExit(10000), -1) << "it ended by itself " << log("second.log");
  EXPECT_TRUE(first.window(kBar)) << "the first bar is untouched";
  // Exit from the bar's menu ends the first one.
  ASSERT_TRUE(first.command(kBar, 32771));
  EXPECT_EQ(first.waitExit(10000), 0) << log("first.log");
  EXPECT_TRUE(fs::exists(tmp.file("windows/ticker.tkb"))) << "saved in the configuration folder";
}

TEST_F(TickerProgram, AMissingControlModuleIsSkipped) {
  fs::remove(program + "/libZEV News Control.so");
  auto s = server();
  Ticker t(tmp.file("ticker.log"));
  ASSERT_TRUE(t.waitWindow(kBar)) << log("ticker.log");
  ASSERT_TRUE(t.command(kBar, 32771));
  EXPECT_EQ(t.waitExit(10000), 0);
  // The ticker module registered itself from the program folder.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{BBA04EF4-A9F0-47DC-BBEE-F0E7D558B4BA}", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // The handle stays null when the open failed, so it is closed only after a success.
  if (key) RegCloseKey(key);
  EXPECT_NE(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{88335E74-0EEF-41A1-8FA1-BF94B7C3C3E3}", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(classesValue("Lumeridge.Application\\CLSID"), "{B9ACA11D-BB34-45AF-A3FB-59A32C6CB50B}")
      << "a normal start registers the automation object";
}

TEST_F(TickerProgram, RegServerAndUnregServerWriteAndRemoveTheAutomationObject) {
  {
    // The inner block ends the process before the registry is read, and the second start below
    // depends on the entries written by this one.
    Ticker t(tmp.file("reg.log"), {"/RegServer"});
    EXPECT_NE(t.waitExit(10000), -1) << log("reg.log");
    EXPECT_FALSE(t.window(kBar));
  }
  EXPECT_EQ(classesValue("Lumeridge.Application\\CLSID"), "{B9ACA11D-BB34-45AF-A3FB-59A32C6CB50B}");
  // The name leads to the class id and the class id back to the name; both directions are checked,
  // and both must be gone after the second start.
  EXPECT_EQ(classesValue("CLSID\\{B9ACA11D-BB34-45AF-A3FB-59A32C6CB50B}\\ProgID"), "Lumeridge.Application");
  EXPECT_NE(classesValue("CLSID\\{B9ACA11D-BB34-45AF-A3FB-59A32C6CB50B}\\LocalServer32").find("ZEVTicker"),
            std::string::npos);
  {
    Ticker t(tmp.file("unreg.log"), {"/UnregServer"});
    EXPECT_NE(t.waitExit(10000), -1) << log("unreg.log");
  }
  EXPECT_EQ(classesValue("Lumeridge.Application\\CLSID"), "<none>");
  EXPECT_EQ(classesValue("CLSID\\{B9ACA11D-BB34-45AF-A3FB-59A32C6CB50B}\\ProgID"), "<none>");
}

}  // namespace
