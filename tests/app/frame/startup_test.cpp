// Start-up and shut-down of the main program: the order of the steps, the
// first start without a profile, the maintenance switches, the client's
// version code, and one instance at a time (the program itself, twice).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/program_settings.h"
#include "frame_env.h"
#include "platform/win32/presence.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "rt/rtserver.h"

extern char** environ;

namespace frametest {
namespace {

const std::vector<std::string> kStartUp = {
    "program directory",
    "error log",
    "splash and web list",
    "private-label texts",
    "registry key",
    "class library notifier",
    "language module",
    "parser tables",
    "main frame class",
    "OLE",
    "control containment and profile settings",
    "document templates",
    "shell file types",
    "tab library",
    "tree control",
    "security access table",
    "sockets",
    "security cache",
    "data-server binding",
    "command-line switches",
    "command line",
    "frame: constructed",
    "frame: program settings",
    "frame: bars",
    "frame: class library bound",
    "frame: print, column and formula settings",
    "frame: Rect written",
    "frame: created",
    "frame: shown maximised",
    "main frame",
    "main window",
    "shell command",
    "first-run step",
    "connection",
    "welcome dialog",
    "start-up action",
    "workspaces",
};

const std::vector<std::string> kShutDown = {
    "frame: place saved",
    "frame: settings written",
    "frame: destroyed",
    "security access table cleared",
    "listener removed",
    "server binding closed",
    "language module freed",
    "tab library and branding module freed",
    "sockets closed",
};

using StartUp = FrameTest;

TEST_F(StartUp, StepsRunInTheirOrderAndShutDownUndoesThem) {
  ASSERT_TRUE(start());
  EXPECT_EQ(app::recordedSteps(), kStartUp);
  // The binding of the client library was made at start-up, the frame is the
  // main window and the access table names it.
  EXPECT_TRUE(RTServer::IsLoaded());
  ASSERT_NE(frame(), nullptr);
  EXPECT_EQ(app->m_pMainWnd, frame());
  // The tab-control library was found in the program directory.
  EXPECT_NE(app->tabLibrary(), nullptr);
  // The client's logon was answered "Work Offline": the program runs on,
  // off line, without a message.
  EXPECT_EQ(logonDialogs, 1);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  // No start-up action is set yet: the welcome dialog asked for one.
  EXPECT_EQ(dialogs, std::vector<std::string>{"Welcome !"});
  EXPECT_EQ(frame()->GetPaneText(ID_PANE_CONNECTION), " Off-Line ");

  app::clearRecordedSteps();
  stop();
  EXPECT_EQ(app::recordedSteps(), kShutDown);
  EXPECT_EQ(frame(), nullptr);
  // The listener is gone: a server event reaches nobody of the program, and
  // the client library is unbound.
  EXPECT_FALSE(RTServer::IsLoaded());
  RTServer::fireAll([](RTServer_Event* l) { l->OnServerConnect(0); });
  EXPECT_EQ(app->m_reconnect, 0);
}

TEST_F(StartUp, AFirstStartOpensMaximisedAndWritesItsPlace) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(::IsZoomed(frame()->m_hWnd));
  BYTE* data = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(app->GetProfileBinary("Main", "Rect", &data, &bytes));
  EXPECT_EQ(bytes, 16u);
  delete[] data;
  // Written under the company key, the application's name, section "Main".
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\ZEV\\Main", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  stop();
}

TEST_F(StartUp, TheSavedPlaceAndStateAreTakenBack) {
  struct Case {
    std::vector<BYTE> rect;  // the "Rect" value
    int max;                 // "Max"; -1: none
    bool zoomed;
    bool placed;  // at the saved rectangle
  };
  auto bytesOf = [](int l, int t, int r, int b) {
    std::vector<BYTE> v;
    for (int x : {l, t, r, b})
      for (int k = 0; k < 4; ++k) v.push_back(static_cast<BYTE>(static_cast<uint32_t>(x) >> (8 * k)));
    return v;
  };
  const Case cases[] = {
      {bytesOf(30, 40, 530, 440), 0, false, true},
      {bytesOf(30, 40, 530, 440), 0x01000000, true, true},
      {bytesOf(30, 40, 530, 440), -1, true, true},  // "Max" missing: maximised
      {std::vector<BYTE>(12, 1), 0, false, false},  // another size: the framework's place
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\ZEV\\Main", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "Rect", 0, REG_BINARY, c.rect.data(), static_cast<DWORD>(c.rect.size()));
    if (c.max >= 0) {
      const DWORD v = static_cast<DWORD>(c.max);
      RegSetValueEx(key, "Max", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    } else {
      RegDeleteValue(key, "Max");
    }
    RegCloseKey(key);
    ASSERT_TRUE(start());
    EXPECT_EQ(::IsZoomed(frame()->m_hWnd) != FALSE, c.zoomed) << c.max;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    frame()->GetWindowPlacement(&wp);
    if (c.placed) {
      EXPECT_EQ(wp.rcNormalPosition.left, 30);
      EXPECT_EQ(wp.rcNormalPosition.top, 40);
      EXPECT_EQ(wp.rcNormalPosition.right, 530);
      EXPECT_EQ(wp.rcNormalPosition.bottom, 440);
    }
    // A "Rect" in the profile, of any size, is not written again at creation.
    const auto& steps = app::recordedSteps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "frame: Rect written"), 0);
    stop();
    app::clearRecordedSteps();
  }
}

TEST(Switches, OnlyBehindDebugOutAndTheFirstOfTheTableWins) {
  struct Case {
    const char* line;
    uint32_t maint, download;
    const char* found;
  };
  const Case cases[] = {
      {"", 0, 0, ""},
      {"/SORTBYDATE /ADDSYMS", 0, 0, ""},  // without "/DEBUGOUT" nothing counts
      {"/DEBUGOUT /SORTBYDATE /ADDSYMS", 0x10000000, 0, "/SORTBYDATE"},
      {"/ADDSYMS /DEBUGOUT /CHGSYMS", 0, 0x001, "/CHGSYMS"},  // table order, not line order
      {"/DEBUGOUT /INDDLG", 0x00000001, 0, "/INDDLG"},
      {"/DEBUGOUT /FUNDDATES", 0x00000010, 0, "/FUNDDATES"},
      {"/DEBUGOUT /RECOLLECTFUNDAMENTALS", 0x00000100, 0, "/RECOLLECTFUNDAMENTALS"},
      {"/DEBUGOUT /RECOLLECTPRICES", 0x00001000, 0, "/RECOLLECTPRICES"},
      {"/DEBUGOUT /IGNOREDAYLIMIT", 0x00010000, 0, "/IGNOREDAYLIMIT"},
      {"/DEBUGOUT /DELETEFUNDAMENTALS", 0x00100000, 0, "/DELETEFUNDAMENTALS"},
      {"/DEBUGOUT /MERGENEWNAMES", 0x01000000, 0, "/MERGENEWNAMES"},
      {"/DEBUGOUT /DLOADSECLOOP", 0, 0x100, "/DLOADSECLOOP"},
      // A trace switch ends the search without a flag of its own.
      {"/DEBUGOUT /FULLTRACE /INDDLG", 0, 0, "/FULLTRACE"},
      // Switches are substrings: "/INDDLGX" holds "/INDDLG".
      {"/DEBUGOUT/INDDLGX", 0x00000001, 0, "/INDDLG"},
  };
  for (const Case& c : cases) {
    const app::MaintSwitches s = app::parseMaintSwitches(c.line);
    EXPECT_EQ(s.maint, c.maint) << c.line;
    EXPECT_EQ(s.download, c.download) << c.line;
    EXPECT_EQ(s.found, c.found) << c.line;
  }
}

TEST_F(StartUp, TheSwitchesOfTheCommandLineSetTheFlags) {
  ASSERT_TRUE(start({"ZEV32", "/DEBUGOUT", "/SORTBYDATE", "/ADDSYMS"}));
  EXPECT_EQ(g_maintFlags, 0x10000000u);
  EXPECT_EQ(g_downloadMaintFlags, 0u);
  stop();
}

TEST_F(StartUp, TheClientVersionCode) {
  EXPECT_EQ(app::clientVersionCode(0, 0, 0), 1u);
  EXPECT_EQ(app::clientVersionCode(0, 3, 0), 3u * 16384 + 1);
  EXPECT_EQ(app::clientVersionCode(2, 3, 5), 2u * 2097152 + 3 * 16384 + 5 * 64 + 1);
  // Without the branding module: the update level alone.
  WritePrivateProfileString("ZEV", "LatestUpdate", "7", "KASTELON.INI");
  EXPECT_EQ(app::installedClientVersionCode(), 7u * 16384 + 1);
}

// ----- The program itself ------------------------------------------------------------------

// ZEV32 as a process of its own, with the test's folders.
class Program {
 public:
  Program(const std::string& record, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {binDir() + "/ZEV32"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(app::kStartupRecordVariable) + "=" + record);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code, or -1 when it did not end within the limit (or by a signal).
  int wait(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void terminate() { kill(pid_, SIGTERM); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST_F(StartUp, ASecondInstanceEndsWithCodeOneBeforeAnyWindow) {
  const std::string firstRecord = tmp.file("first.txt"), secondRecord = tmp.file("second.txt");
  Program first(firstRecord);
  // The running frame, as another process sees it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool up = false;
  while (!up && std::chrono::steady_clock::now() < deadline) {
    for (const auto& w : platform::presence::others())
      if (static_cast<pid_t>(w.pid) == first.pid() && w.className == "_EVClass") up = true;
    // Its start-up ran to the end.
    up = up && contains(lines(firstRecord), "workspaces");
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(up);

  Program second(secondRecord);
  EXPECT_EQ(second.wait(20000), 1);
  const std::vector<std::string> steps = lines(secondRecord);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), "another instance runs");
  EXPECT_FALSE(contains(steps, "frame: program settings"));  // no window was made

  // A terminate signal closes the first one as Exit does.
  first.terminate();
  EXPECT_EQ(first.wait(20000), 0);
  const std::vector<std::string> ending = lines(firstRecord);
  auto at = std::find(ending.begin(), ending.end(), "close requested");
  ASSERT_NE(at, ending.end());
  EXPECT_EQ(std::vector<std::string>(at + 1, ending.end()), kShutDown);
}

}  // namespace
}  // namespace frametest
