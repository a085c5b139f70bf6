// Fetchwell waits for a real zevdataserver --market-only (and a real ZEV32
// offscreen) through the window presence lists, and goes on once they end.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>

#include <filesystem>
#include <thread>

#include "platform/win32/presence.h"
#include "platform/win32/profile.h"
#include "support/httpd/httpd_process.h"
#include "support/test_env.h"
#include "update/check.h"
#include "update/fetchwell_dialog.h"
#include "update/trust.h"

// Runs the update check against a local HTTP server while a real child process should hold the
// installer back. Both process tests put a signed list, its key and the profile entries on disk,
// start the child, and confirm that its window is listed before calling update::runCheck. The
// check talks to a WaitingHost, which records questions and installer starts and lets a hook kill
// the child in the middle of a question. The assertions read those records afterwards. A last test
// compares window class names without starting a process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The check's questions answered here; the programs looked for as the
// program does.
struct WaitingHost : update::Host {
  // The real environment, so whether a program counts as open comes from running processes and not
  // from a canned answer.
  FetchwellEnvironment env = systemEnvironment();
  std::vector<std::string> questions, reports, started;
  std::function<void()> atReady;
  void status(const std::string&) override {}
  void progress(int) override {}
  void caption(const std::string&) override {}
  // Answers yes to every question. The text is recorded before the hook runs, and the hook runs
  // before the answer goes back, so a program killed there is already gone when the check looks
  // again.
  bool ask(const std::string& t, const std::string& c, unsigned) override {
    questions.push_back(t);
    if (c == "Update Ready" && atReady) atReady();
    return true;
  }
  void report(const std::string& t, const std::string&, unsigned) override { reports.push_back(t); }
  int64_t freeSpace(const std::string& p) override { return env.freeSpace(p); }
  update::Programs openPrograms(bool withServer) override { return env.openPrograms(withServer); }
  // Runs nothing: the path is noted and success returned, which lets the check finish as Started.
  bool startInstaller(const std::string& path, std::string*) override {
    started.push_back(path);
    return true;
  }
  // A fixed day keeps the outcome independent of the machine's clock.
  void today(int* y, int* m, int* d) override { *y = 2026, *m = 12, *d = 17; }
};

bool serverListed() {
  for (const auto& w : platform::presence::others())
    if (isDataServerWindow(w.className)) return true;
  return false;
}

// Needs class and title to match, where the data server is known by its class alone.
bool mainListed() {
  for (const auto& w : platform::presence::others())
    if (isMainProgramWindow(w.className, w.title)) return true;
  return false;
}

class UpdateWaitTest : public zevtest::IsolatedTest {
 protected:
  // A list in www/u/ that names a 9-byte installer.
  void publish(const std::string& base, int closeServer) {
    fs::create_directories(tmp.file("windows"));
    fs::create_directories(tmp.file("program"));
    fs::create_directories(tmp.file("down"));
    // The key pair is made once per fixture object, so a later publish signs with the key whose
    // public half is already on disk.
    if (sec_.empty()) {
      std::string pub;
      update::makeKeyPair(&pub, &sec_);
      tmp.write("program/fetchwell.pub", pub);
    }
    const std::string installer = "installer";
    update::Sha256 sum;
    sum.add(installer.data(), installer.size());
    // The numbers belong together: FileSize=9 is the length of "installer", and update 6 is newer
    // than the installed 3 set below, which is itself not under the earliest upgradable 1.
    const std::string list = "[ZEV]\nLatestUpdate=6\nEarliestUpgradable=1\nLatestCloseServer=" +
                             std::to_string(closeServer) + "\nFileURL=" + base +
                             "/u\nFileName=setup.bin\nFileSize=9\nFileSHA256=" + sum.hex() + "\n";
    tmp.write("www/u/updatez7.ini", list);
    // The signature covers the exact bytes of the list, so it has to be made after the last change
    // to the text.
    tmp.write("www/u/updatez7.ini.sig", update::sign(list, sec_));
    tmp.write("www/u/setup.bin", installer);
    WritePrivateProfileString("ZEV", "InetUpdateURL", (base + "/u/updatez7.ini").c_str(), "KASTELON.INI");
    WritePrivateProfileString("ZEV", "LatestUpdate", "3", "KASTELON.INI");
  }
  update::CheckResult check(update::Host& host) {
    update::Arguments args;
    args.application = "ZEV";
    args.folder = tmp.file("down");
    args.dontAsk = true;
    update::Settings settings;
    settings.programFolder = tmp.file("program");
    std::atomic<bool> abort{false};
    return update::runCheck(args, settings, host, abort);
  }
  std::string sec_;
};

// A real ZEV32 offscreen (its dialogs cancelled without a display) holds
// the installer back until it ends.
TEST_F(UpdateWaitTest, WaitsForTheMainProgram) {
  // The server comes first because its base address goes into the published list.
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  publish(httpd.base(), 0);
  std::error_code ec;
  const std::string exe = fs::canonical("/proc/self/exe", ec).parent_path().string() + "/ZEV32";
  std::vector<std::string> words = {exe};
  // These pointers reach into the strings of words, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The variable must be set before the spawn, which hands environ to the child. It is removed
  // afterwards only if this test added it.
  const bool hadPlatform = std::getenv("QT_QPA_PLATFORM") != nullptr;
  if (!hadPlatform) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, tmp.file("zev32.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order added: descriptor 1 is already the output file here, so errors
  // land in it too and can be shown on failure.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (!hadPlatform) ::unsetenv("QT_QPA_PLATFORM");
  // May be called repeatedly: pid becomes 0 after the wait, so a second call signals nothing, and
  // the wait leaves no zombie behind.
  auto reap = [&] {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
  };
  // Its start-up is a real program's: a bounded wait for its main window.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!mainListed() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop ends on the window or on the deadline, so this look tells which it was.
  if (!mainListed()) {
    reap();
    FAIL() << "ZEV32 listed no main window: " << tmp.read("zev32.out");
  }
  WaitingHost host;
  // At the first question looks becomes 1 and the program lives on, so the check must ask again.
  // At the second it becomes 2, the program ends, and the installer may start: two questions, one
  // start.
  int looks = 0;
  host.atReady = [&] {
    // The first OK looks again while it still runs; then it ends.
    if (++looks == 2) reap();
  };
  const update::CheckResult r = check(host);
  // Covers a check that returned before asking twice.
  reap();
  EXPECT_EQ(r.outcome, update::Outcome::Started) << r.message;
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0], update::updateReadyText("ZEV", {true, false}));
  EXPECT_EQ(host.questions[1], host.questions[0]);
  EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(UpdateWaitTest, WaitsForTheDataServerWhenTheListSaysSo) {
  fs::create_directories(tmp.file("windows"));
  fs::create_directories(tmp.file("program"));
  fs::create_directories(tmp.file("down"));
  std::string pub, sec;
  update::makeKeyPair(&pub, &sec);
  tmp.write("program/fetchwell.pub", pub);
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  const std::string installer = "installer";
  update::Sha256 sum;
  sum.add(installer.data(), installer.size());
  const std::string digest = sum.hex();
  // The installed update is 3. A LatestCloseServer of 3 reaches it, so the server must close; 2
  // lies below it, so no question is expected.
  for (int closeServer : {3, 2}) {
    SCOPED_TRACE(closeServer);
    const std::string list = "[ZEV]\nLatestUpdate=6\nEarliestUpgradable=1\nLatestCloseServer=" +
                             std::to_string(closeServer) + "\nFileURL=" + httpd.base() +
                             "/u\nFileName=setup.bin\nFileSize=9\nFileSHA256=" + digest + "\n";
    tmp.write("www/u/updatez7.ini", list);
    tmp.write("www/u/updatez7.ini.sig", update::sign(list, sec));
    tmp.write("www/u/setup.bin", installer);
    WritePrivateProfileString("ZEV", "InetUpdateURL", (httpd.base() + "/u/updatez7.ini").c_str(), "KASTELON.INI");
    WritePrivateProfileString("ZEV", "LatestUpdate", "3", "KASTELON.INI");

    auto server = std::make_unique<zevtest::ServerProcess>(tmp.path(), "zevdataserver",
                                                           std::vector<std::string>{"--market-only"});
    ASSERT_TRUE(server->ready()) << server->failure();
    // Without this the round with 2 could pass merely because no server was seen.
    ASSERT_TRUE(serverListed());
    WaitingHost host;
    bool endedAtReady = false;
    host.atReady = [&] {
      if (endedAtReady) return;
      endedAtReady = true;
      server.reset();  // killed and reaped: its listing is stale at once
    };
    update::Arguments args;
    args.application = "ZEV";
    args.folder = tmp.file("down");
    args.dontAsk = true;
    update::Settings settings;
    settings.programFolder = tmp.file("program");
    std::atomic<bool> abort{false};
    const update::CheckResult r = update::runCheck(args, settings, host, abort);
    EXPECT_EQ(r.outcome, update::Outcome::Started) << r.message;
    EXPECT_EQ(host.started.size(), 1u);
    if (closeServer >= 3) {
      ASSERT_EQ(host.questions.size(), 1u);
      EXPECT_EQ(host.questions[0], update::updateReadyText("ZEV", {false, true}));
      EXPECT_FALSE(serverListed());
    } else {
      // Below the installed version the server may stay.
      EXPECT_TRUE(host.questions.empty());
    }
  }
}

// The first character is free, while a class one letter short or wrong in the second letter fails.
// For the server a longer name such as the one ending in 2 still matches.
TEST(UpdateWindows, ClassesComparedFromTheSecondCharacter) {
  EXPECT_TRUE(isMainProgramWindow("_EVClass", "ZEV"));
  EXPECT_TRUE(isMainProgramWindow("ZEVClass", "ZEV"));
  EXPECT_FALSE(isMainProgramWindow("_EVClas", "ZEV"));
  EXPECT_FALSE(isMainProgramWindow("ZXVClass", "ZEV"));
  EXPECT_TRUE(isDataServerWindow("ZEVSERVERMAINWNDCLASS"));
  EXPECT_TRUE(isDataServerWindow("xEVSERVERMAINWNDCLASS2"));
  EXPECT_FALSE(isDataServerWindow("ZEVLOCALSERVERCLASS"));
}

}  // namespace
