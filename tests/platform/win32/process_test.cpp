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

#include "platform/win32/process.h"
#include "support/test_env.h"

namespace {

// Reads what the started program writes into the FIFO, until it closes it.
std::string readFifo(const std::string& fifo) {
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "cannot open the FIFO";
  std::string out;
  bool writerSeen = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A guard against a program that never writes, not a measurement.
    if (::poll(&p, 1, 20000) <= 0) break;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      writerSeen = true;
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 && writerSeen) {
      break;
    } else if (n == 0 && (p.revents & POLLHUP)) {
      break;
    }
  }
  ::close(fd);
  return out;
}

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fifo = tmp.file("report");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::setenv("ZEV_TEST_FIFO", fifo.c_str(), 1);
    std::filesystem::create_directories(tmp.file("work dir"));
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
  ASSERT_EQ(keep, 57);
  const std::vector<std::string> args = {"/DONTASK ", "\"Brevant\"", "a b;c $(touch x) `id` *", ""};
  std::string error;
  ASSERT_TRUE(platform::spawnProcess({program, args, tmp.file("work dir")}, &error)) << error;
  const std::string report = readFifo(fifo);
  ::close(57);
  std::string expected = tmp.file("work dir") + "\n/dev/null\nclean\n";
  for (const std::string& a : args) expected += "[" + a + "]\n";
  EXPECT_EQ(report, expected);
  EXPECT_FALSE(std::filesystem::exists(tmp.file("work dir/x")));
}

TEST_F(ProcessStartTest, RefusesWhatCannotRunWithAReason) {
  const std::string plain = tmp.write("plain.txt", "not a program");
  struct Case {
    platform::ProcessStart start;
    const char* reason;
  };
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
  EXPECT_EQ(platform::findProgram(dir, {"missing.exe", "REPORTER.EXE"}), program);
  EXPECT_EQ(platform::findProgram(dir, {"missing.exe"}), "");
  EXPECT_EQ(platform::findProgram(tmp.path(), {"bin"}), "");  // a folder is no program
}

}  // namespace
