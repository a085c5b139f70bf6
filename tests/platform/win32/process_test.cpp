// Starting programs: the arguments arrive as given, in the folder asked for,
// with no descriptor of ours and standard output going nowhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/process.h"
#include "platform/win32/timer.h"
#include "support/test_env.h"

namespace {

// Reads what the started program writes into the FIFO, until it closes it.
std::string readFifo(const std::string& fifo) {
  // Opening without blocking succeeds even when no writer is there yet. A blocking open would hang
  // the test for good if the program never started.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "cannot open the FIFO";
  std::string out;
  // A read of 0 bytes means the end only once a writer has been there; this flag tells the two
  // cases apart.
  bool writerSeen = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A guard against a program that never writes, not a measurement.
    if (::poll(&p, 1, 20000) <= 0) break;
    char buf[512];
    // A result of -1, such as EAGAIN while the writer is still busy, matches none of the branches
    // below and leads back to poll.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      writerSeen = true;
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 && writerSeen) {
      break;
    } else if (n == 0 && (p.revents & POLLHUP)) {
      // A hang-up without any data: a writer opened the FIFO and closed it without writing, so the
      // report stays empty.
      break;
    }
  }
  ::close(fd);
  return out;
}

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The FIFO must exist before the script runs, or the shell's redirection would create a plain
    // file of that name. The script learns the path from the environment.
    fifo = tmp.file("report");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("ZEV_TEST_FIFO", fifo.c_str(), 1);
    std::filesystem::create_directories(tmp.file("work dir"));
    // The script looks up its standard output before the braces, because their redirection points
    // descriptor 1 at the FIFO. `$$` stays the main shell's id even inside `$(...)`, so readlink
    // sees the shell's descriptor and not the substitution's pipe.
    program = tmp.write("bin/Reporter",
                        "#!/bin/sh\n"
                        "out=$(readlink /proc/$$/fd/1)\n"
                        "{ pwd; echo \"$out\";\n"
                        "  if [ -e /proc/$$/fd/57 ]; then echo inherited; else echo clean; fi\n"
                        "  for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$ZEV_TEST_FIFO\"\n");
    ::chmod(program.c_str(), 0755);
  }
  void TearDown() override { ::unsetenv("ZEV_TEST_FIFO"); }

  zevtest::TempDir tmp;
  std::string fifo;
  std::string program;
};

TEST_F(ProcessStartTest, ArgumentsArriveAsGivenAndNothingOfOursIsInherited) {
  // A descriptor without close-on-exec, as a careless library might leave.
  const int keep = ::dup2(::open("/dev/null", O_RDONLY), 57);
  // The number must match the descriptor the script looks for in /proc.
  ASSERT_EQ(keep, 57);
  // A trailing blank, quotes, shell characters and an empty string: each must come out as one
  // bracketed line, the last as `[]`.
  const std::vector<std::string> args = {"/DONTASK ", "\"Brevant\"", "a b;c $(touch x) `id` *", ""};
  std::string error;
  ASSERT_TRUE(platform::spawnProcess({program, args, tmp.file("work dir")}, &error)) << error;
  // The script waits in its open of the FIFO until this call opens the reading end, so starting it
  // first loses nothing.
  const std::string report = readFifo(fifo);
  ::close(57);
  std::string expected = tmp.file("work dir") + "\n/dev/null\nclean\n";
  for (const std::string& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(report, expected);
  // A shell in between would have run `touch x` in the work folder.
  EXPECT_FALSE(std::filesystem::exists(tmp.file("work dir/x")));
}

TEST_F(ProcessStartTest, RefusesWhatCannotRunWithAReason) {
  const std::string plain = tmp.write("plain.txt", "not a program");
  struct Case {
    platform::ProcessStart start;
    const char* reason;
  };
  // Names without a full path are refused rather than searched for, and a folder gives the same
  // reason as a missing file.
  const Case cases[] = {
      {{"Reporter", {}, {}}, "not a full path"},
      {{"", {}, {}}, "not a full path"},
      {{tmp.file("bin/Missing"), {}, {}}, "no such program"},
      {{tmp.file("bin"), {}, {}}, "no such program"},
      {{plain, {}, {}}, "not a program that can be run"},
      {{program, {}, tmp.file("no such folder")}, "no such folder"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::spawnProcess(c.start, &error)) << c.start.program;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(ProcessStartTest, AnInstalledStarterSeesTheStartInstead) {
  std::vector<platform::ProcessStart> seen;
  {
    // Returning true reports success without creating a process. The real script would wait at its
    // FIFO, which nobody reads in this test.
    platform::ScopedProcessStarter s([&](const platform::ProcessStart& p, std::string*) {
      seen.push_back(p);
      return true;
    });
    EXPECT_TRUE(platform::startProcess({program, {"one"}, {}}));
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].program, program);
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"one"});
}

TEST_F(ProcessStartTest, FindsAProgramByItsWindowsNameOrWithoutTheEnding) {
  const std::string dir = tmp.file("bin");
  const std::string fetch = tmp.write("bin/fetchwel", "#!/bin/sh\n");
  EXPECT_EQ(platform::findProgram(dir, {"FETCHWEL.EXE"}), fetch);
  EXPECT_EQ(platform::findProgram(dir, {"reporter"}), program);
  // The names are alternatives tried in turn: the first is not there, so the second decides.
  EXPECT_EQ(platform::findProgram(dir, {"missing.exe", "REPORTER.EXE"}), program);
  EXPECT_EQ(platform::findProgram(dir, {"missing.exe"}), "");
  EXPECT_EQ(platform::findProgram(tmp.path(), {"bin"}), "");  // a folder is no program
}

// The loop's timers run while a wait for a program's end goes on; the end
// and its exit status are those of the program.
int g_ticks = 0;
// Globals, because a timer callback is a plain function pointer and cannot capture anything.
std::string g_release;
// The second tick creates the file the child is polling for. Its existence is the signal; it stays
// empty.
void releaseTick(HWND, UINT, UINT_PTR, DWORD) {
  if (++g_ticks == 2) {
    const int fd = ::open(g_release.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
  }
}

TEST_F(ProcessStartTest, AWaitForTheEndKeepsTheLoopRunning) {
  g_ticks = 0;
  g_release = tmp.file("release");
  int pid = 0;
  // With `sh -c`, the first argument after the script becomes `$0`, here the release file. The
  // child loops until that file exists, so a wait that did not run timers would never see it end.
  ASSERT_TRUE(platform::startProcess(
      {"/bin/sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; exit 3", g_release}, {}}, nullptr, &pid));
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(platform::processEnded(pid));
  // No time at all: the program still runs.
  EXPECT_EQ(platform::waitForProcess(pid, nullptr, 0), platform::WaitResult::TimedOut);
  // Without a window the system picks the id, and KillTimer needs that returned value.
  const UINT_PTR timer = SetTimer(nullptr, 0, 5, &releaseTick);
  EXPECT_EQ(platform::waitForProcess(pid), platform::WaitResult::Met);
  KillTimer(nullptr, timer);
  EXPECT_GE(g_ticks, 2);  // the program ended only because the timer ran
  // The end was taken by the wait.
  EXPECT_FALSE(platform::processEnded(pid));

  ASSERT_TRUE(platform::startProcess({"/bin/sh", {"-c", "exit 7"}, {}}, nullptr, &pid));
  EXPECT_EQ(platform::waitForProcess(pid), platform::WaitResult::Met);
  bool cancel = true;
  // The cancel flag is already set, so the wait gives up on an id this test never started.
  EXPECT_EQ(platform::waitForProcess(pid + 100000, &cancel), platform::WaitResult::Cancelled);
}

TEST_F(ProcessStartTest, AStarterWithIdsEndsItsProgramsThroughTheRecord) {
  platform::ManualClock clock;
  platform::ScopedClock useClock(clock);
  // No process 4242 is started here; its end exists only once recordProcessEnd enters it.
  platform::ScopedProcessStarter s([](const platform::ProcessStart&, std::string*, int* pid) {
    *pid = 4242;
    return true;
  });
  int pid = 0;
  ASSERT_TRUE(platform::startProcess({program, {}, {}}, nullptr, &pid));
  EXPECT_EQ(pid, 4242);
  EXPECT_FALSE(platform::processEnded(pid));
  platform::recordProcessEnd(pid, 5);
  int code = 0;
  EXPECT_TRUE(platform::processEnded(pid, &code));
  EXPECT_EQ(code, 5);
  // Asking processEnded did not use up the record, so the wait still finds the end. After a wait
  // has taken it, as in the test above, processEnded says false.
  EXPECT_EQ(platform::waitForProcess(pid), platform::WaitResult::Met);
}

TEST(WallClock, AManualClockMovesTheWallWithItsTime) {
  platform::ManualClock clock(500);
  const int64_t before = platform::SteadyClock().wallMs() / 1000;
  // The two clocks are read at slightly different moments, hence the tolerance of 5 seconds.
  EXPECT_NEAR(static_cast<double>(clock.wallMs() / 1000), static_cast<double>(before), 5.0);
  platform::ScopedClock useClock(clock);
  clock.setWallSeconds(921532500);  // 1999-03-15 21:15 UTC
  EXPECT_EQ(platform::wallClockSeconds(), 921532500);
  // 61000 ms are 61 seconds: 921532500 becomes 921532561.
  clock.skip(61000);
  EXPECT_EQ(platform::wallClockSeconds(), 921532561);
}

}  // namespace
