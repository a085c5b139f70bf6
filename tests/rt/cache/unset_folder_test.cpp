// A process that loads the run time and never says where the security
// cache lives writes nothing into the folder it was started from: a child
// process (this program again, so that nothing is set before it starts)
// runs a real-time security from a read-only current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cache_fixture.h"

// POSIX leaves this declaration to the program. It has to stand outside the unnamed namespace, or
// it would name a different variable.
extern char** environ;

namespace {

using namespace rtcache_test;
using RTSecCache::SecCache;
namespace fs = std::filesystem;

// Only the presence of this variable is tested, not its value. It separates the child from a
// normal run of the whole program.
constexpr const char* kChildVariable = "ZEV_TEST_CACHE_CHILD";

// Walks subfolders too, so a cache folder created with files inside it shows up with all its
// entries.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  return names;
}

// The child's part: the library as a ticker loads it, without InitCache.
class CacheNeverSet : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    // The skip comes before the base set-up. The test framework still calls TearDown after a skip,
    // which is why TearDown makes the same check first and leaves everything alone.
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs as the child of CacheFolder tests";
    IsolatedTest::SetUp();
    // Answers each modal request with OK, so a message box cannot stop the child, which has nobody
    // to click it.
    boxes_ = std::make_unique<platform::ScopedModalResponder>(
        [](const platform::ModalRequest&) { return static_cast<INT_PTR>(IDOK); });
  }
  void TearDown() override {
    if (!std::getenv(kChildVariable)) return;
    RTServer::Disconnect();
    RTServer::CloseServer();
    boxes_.reset();
    IsolatedTest::TearDown();
  }
  std::unique_ptr<platform::ScopedModalResponder> boxes_;
};

TEST_F(CacheNeverSet, ASecurityRunsWithoutTheCache) {
  EXPECT_FALSE(RTServer::IsCacheEnabled());
  EXPECT_STREQ(SecCache::folder(), "");
  zevrt_test::setRegistryString("RealTime DLL", "FakeClient.DLL");
  ASSERT_EQ(RTServer::OpenServer(0), 0);
  auto state = procAddress<FakeClientStateFn>(RTServer::m_hInstance, "fakeClientState");
  ASSERT_NE(state, nullptr);
  state()->openResult = 1;
  ASSERT_EQ(RTServer::Connect("user", "secret", 0x1234, 0, 1), 0);
  Probe sec;
  sec.readSessHolInfo(false);
  sec.ReqSecurity("IBM", nullptr, RTSEC_TYPE_NEW, 0, SERVICE_NONE);
  // The security runs, but without a cache entry. The calls that follow, queueing an end-of-day
  // record and shutting down, must also cope with a cache that was never opened.
  EXPECT_EQ(sec.GetCacheEntry(), nullptr);
  EXPECT_FALSE(SecCache::open());
  RTPRICEREC day{};
  SecCache::queueEod(&sec, 1, 1, &day);
  sec.CloseSecurity();
  SecCache::shutdown();
}

TEST(CacheFolder, NothingIsWrittenWhereTheProgramWasStartedUntilTheFolderIsSet) {
  zevtest::TempDir tmp;
  const std::string cwd = tmp.file("started-here");
  fs::create_directories(cwd);
  // Without write permission a stray write fails in the child. The listing at the end also catches
  // one that succeeds, as it could for a superuser, whom the mode does not stop.
  ASSERT_EQ(::chmod(cwd.c_str(), 0555), 0);
  char exe[4096] = {};
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // Limits the child to the other fixture, so it does not run this test again and start children
  // of its own.
  std::string filter = "--gtest_filter=CacheNeverSet.*";
  std::vector<char*> argv = {exe, filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kChildVariable) + "=1");
  // The pointers are taken only once the list of strings is complete, since adding to it could
  // move the strings they point to.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Writes out buffered text before the fork, so the parent's output comes ahead of the child's.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  // The forked copy either becomes the new program or leaves through _exit, so it never returns
  // into the parent's test run. Code 126 means the folder change failed, 127 that the program did
  // not start.
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(exe, argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(cwd.c_str(), 0755);
  // A child killed by a signal has no exit code, so a normal exit is checked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
  EXPECT_EQ(entriesOf(cwd), std::vector<std::string>{});
}

}  // namespace
