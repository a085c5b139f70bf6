// The data server as a program: its options, a port that is taken, and
// commands that it does not know.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/base/dirs.h"
#include "platform/win32/profile.h"
#include "support/test_env.h"

// Runs the built server executable as a child process and judges it by its exit code, its printed
// output and the settings it leaves behind. Short runs go through one helper that feeds the input,
// closes it and reads the output to its end. The taken-port test starts its first instance by
// hand, because that one has to stay alive while a second one, run through the helper, tries the
// same port. Ports are derived from the process id, in separate ranges for the two tests that open
// one.
extern char** environ;

namespace {

// The server is expected in the same directory as the test executable: everything after the last
// slash of the test's own path is replaced.
std::string program() {
  std::string exe = platform::dirs::executablePath();
  return exe.substr(0, exe.rfind('/')) + "/zevdataserver";
}

// Runs the program to its end with the given input; its exit code and output.
int run(const std::vector<std::string>& args, const std::string& input, std::string* out) {
  // The strings in all must outlive the spawn, since argv holds only pointers into them; the
  // closing nullptr ends the list as posix_spawn requires.
  std::vector<std::string> all = {program()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int in[2], o[2];
  if (pipe(in) != 0 || pipe(o) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, o[1], 1);
  // Standard error joins standard output in the one pipe, so callers find error messages in out as
  // well.
  posix_spawn_file_actions_adddup2(&fa, o[1], 2);
  // The child must not keep the write end of its own input, or it would never see the end of that
  // input.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, o[0]);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // Needed for the read loop below to finish: a pipe reports its end only when no process holds
  // the write end.
  close(o[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return -1;
  close(in[1]);
  char buf[4096];
  ssize_t n;
  out->clear();
  while ((n = read(o[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(o[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramTest : public zevtest::IsolatedTest {};

TEST_F(ProgramTest, BadOptionsAreRefusedWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--port", "0"}, "port 0 is not 1..65535"},
      {{"--port", "x"}, "--port needs a number"},
      {{"--address", "nowhere"}, "is not an IPv4 address"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--script", "/nonexistent/file"}, "cannot read the script"},
  };
  for (auto& c : cases) {
    std::string out;
    EXPECT_NE(run(c.args, "", &out), 0) << c.says;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  std::string out;
  EXPECT_EQ(run({"--help"}, "", &out), 0);
  EXPECT_NE(out.find("usage: zevdataserver"), std::string::npos);
}

TEST_F(ProgramTest, ATakenPortLeavesItsErrorCodeForTheClient) {
  // The first instance holds the port (it reads commands until its input
  // closes) while the second tries it.
  int port = 20000 + getpid() % 20000;
  std::string exe = program(), p = std::to_string(port);
  int in[2], o[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(o), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, o[1], 1);
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, o[0]);
  char* argv[] = {exe.data(), const_cast<char*>("--control"), const_cast<char*>("--port"), p.data(),
                  const_cast<char*>("--tick-ms"), const_cast<char*>("0"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(o[1]);
  std::string first;
  char buf[256];
  // READY may arrive split over several reads, so the pieces are gathered until the word is
  // complete or the output ends. Only then is the second instance started.
  ssize_t n;
  while (first.find("READY") == std::string::npos && (n = read(o[0], buf, sizeof buf)) > 0) first.append(buf, static_cast<size_t>(n));
  ASSERT_NE(first.find("READY"), std::string::npos) << first;
  std::string out;
  EXPECT_EQ(run({"--control", "--port", p}, "", &out), 2);
  close(in[1]);  // the first one ends with its input
  waitpid(pid, nullptr, 0);
  close(o[0]);
  EXPECT_NE(out.find("cannot listen"), std::string::npos) << out;
  // The default of 0 makes a missing entry fail the test.
  EXPECT_EQ(GetPrivateProfileInt("Local ZevServer", "Error Code", 0, "ZevServer.INI"), 1u);
}

TEST_F(ProgramTest, CommandsAnswerAndUnknownOnesAreNamed) {
  std::string out;
  int port = 40000 + getpid() % 20000;
  EXPECT_EQ(run({"--control", "--tick-ms", "0", "--port", std::to_string(port)},
                "logon nonsense\nlogon redirect nowhere\nkeepalive 1\nburst IBM 0\nfrobnicate\ntick 2\nsessions\n"
                "price IBM\nprice IBM 10 x\nprice IBM -1\nprice IBM 10.5 11\nprice IBM off\nquit\n",
                &out),
            0);
  for (const char* line : {"ERROR logon: unknown rule", "ERROR logon: not an address", "ERROR keepalive:",
                           "ERROR burst:", "ERROR frobnicate: unknown command", "OK tick", "SESSIONS count=0", "OK quit"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // Five price lines are sent: three are refused and two accepted, so counting both answers shows
  // that none went unanswered.
  size_t bad = 0, good = 0;
  for (size_t at = out.find("ERROR price:"); at != std::string::npos; at = out.find("ERROR price:", at + 1)) ++bad;
  for (size_t at = out.find("OK price"); at != std::string::npos; at = out.find("OK price", at + 1)) ++good;
  EXPECT_EQ(bad, 3u) << out;
  EXPECT_EQ(good, 2u) << out;
}

}  // namespace
