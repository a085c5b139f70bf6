// Fetchwell waits for a real zevdataserver --market-only (and a real ZEV32
// offscreen) through the window presence lists, and goes on once they end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/win32/presence.h"
#include "platform/win32/profile.h"
#include "support/httpd/httpd_process.h"
#include "support/test_env.h"
#include "update/check.h"
#include "update/fetchwell_dialog.h"
#include "update/trust.h"

namespace {

namespace fs = std::filesystem;

// The check's questions answered here; the programs looked for as the
// program does.
struct WaitingHost : update::Host {
  FetchwellEnvironment env = systemEnvironment();
  std::vector<std::string> questions, reports, started;
  std::function<void()> atReady;
  void status(const std::string&) override {}
  void progress(int) override {}
  void caption(const std::string&) override {}
  bool ask(const std::string& t, const std::string& c, unsigned) override {
    questions.push_back(t);
    if (c == "Update Ready" && atReady) atReady();
    return true;
  }
  void report(const std::string& t, const std::string&, unsigned) override { reports.push_back(t); }
  int64_t freeSpace(const std::string& p) override { return env.freeSpace(p); }
  update::Programs openPrograms(bool withServer) override { return env.openPrograms(withServer); }
  bool startInstaller(const std::string& path, std::string*) override {
    started.push_back(path);
    return true;
  }
  void today(int* y, int* m, int* d) override { *y = 2026, *m = 12, *d = 17; }
};

bool serverListed() {
  for (const auto& w : platform::presence::others())
    if (isDataServerWindow(w.className)) return true;
  return false;
}

class UpdateWaitTest : public zevtest::IsolatedTest {};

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
