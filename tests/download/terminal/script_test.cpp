// Terminal scripts: the checker's faults with their lines, the function
// library without a terminal, a logon against a service behind the modem
// (the password on the line, "********" on the screen and in the logs),
// Cancel, the statement budget, literal message boxes and sendzevlogs; the
// terminal after the logon as a picture.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "download/terminal/script.h"
#include "download/terminal/terminal_lib.h"
#include "platform/win32/clock.h"
#include "platform/win32/process.h"
#include "shell/app_dirs.h"
#include "support/pictures.h"
#include "terminal_fixture.h"

namespace {

using termtest::TerminalTest;

// Each source in the table has exactly one fault, and check() must return false and report that
// one alone, with its line counted from 1. The second half gives a source that must pass and looks
// into the statements made from it.
TEST(ScriptCheck, FaultsAreReportedWithTheirLines) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"sendstring \"a\"\nfrobnicate 1\n", 2, "unknown function \"frobnicate\""},
      {"waitfor \"x\"\n", 1, "waitfor takes 2 arguments, not 1"},
      {"sendchar \"x\"\n", 1, "argument 1 of sendchar must be a number"},
      {"waitforstrings \"x\" 5\n", 1, "argument 1 of waitforstrings must be a list of texts"},
      {"; fine\ngoto nowhere\n", 2, "unknown label \"nowhere\""},
      {"\n\nsendstring \"open\n", 3, "unterminated text"},
      {"if $a = 1 goto x\n:x\n", 1, "comparison is ==, not ="},
      {"set $a 5\n", 1, "set needs = after the variable"},
      {"sendstring \"\\q\"\n", 1, "unknown escape \\q"},
      {"exit\n", 1, "exit needs a number"},
      {"waitforconnect 1 2\n", 1, "waitforconnect takes 0 to 1 arguments, not 2"},
  };
  for (const Case& c : cases) {
    terminal_script::Program p;
    std::vector<terminal_script::Fault> faults;
    EXPECT_FALSE(terminal_script::check(c.source, "t.scr", &p, &faults)) << c.source;
    // Asserted rather than expected, since the lines below read faults[0], which an empty list
    // does not have.
    ASSERT_EQ(faults.size(), 1u) << c.source;
    EXPECT_EQ(faults[0].line, c.line) << c.source;
    EXPECT_EQ(faults[0].message, c.message) << c.source;
    EXPECT_EQ(faults[0].text(), "t.scr(" + std::to_string(c.line) + "): " + c.message);
  }
  terminal_script::Program p;
  std::vector<terminal_script::Fault> faults;
  // Names are matched without regard to case: SendString is sendstring, and both top and TOP reach
  // :Top. A semicolon outside quotes starts a comment, but inside them it stays text, as in "b;c".
  EXPECT_TRUE(terminal_script::check(
      "SendString \"A\\r\\x41\" ; comment \"\n:Top\nset $n = 0x1F\nif $n >= 31 goto top\nwaitforstrings [\"a\", \"b;c\"] 5\n"
      "set $r = promptstring \"?\"\nif $r goto TOP\nend\nexit 3\n",
      "ok.scr", &p, &faults));
  EXPECT_TRUE(faults.empty());
  // Nine lines give eight statements, because the label :Top is not one. So index 1 is the set
  // with 0x1F, which is 31, and index 3 is waitforstrings.
  ASSERT_EQ(p.statements.size(), 8u);
  // The escapes are resolved during the check, so the stored argument is already an A, a carriage
  // return and the A that \x41 stands for.
  EXPECT_EQ(p.statements[0].args[0].text, "A\rA");
  EXPECT_EQ(p.statements[1].args[0].number, 31);
  EXPECT_EQ(p.statements[3].args[0].list, (std::vector<std::string>{"a", "b;c"}));
}

TEST(ScriptLibrary, FunctionsNeedATerminalAndNamesEndAt32) {
  TerminalLib lib;
  EXPECT_STREQ(lib.functionName(0), "sendbreak");
  EXPECT_STREQ(lib.functionName(6), "waitforstrings");
  EXPECT_STREQ(lib.functionName(31), "clearstatusline");
  EXPECT_EQ(lib.functionName(32), nullptr);
  // Runs up to 32, one past the last name, so the index beyond the table is covered as well. Names
  // can be read without a terminal, but functions are not handed out until one is attached.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(lib.functionAt(i), nullptr) << i;
  Terminal t;
  lib.attach(&t);
  EXPECT_NE(lib.functionAt(0), nullptr);
  EXPECT_EQ(lib.functionAt(32), nullptr);
  // Required cells: a null address gives 0.
  EXPECT_EQ(lib.functionAt(4)(&lib, nullptr), 0);
  EXPECT_EQ(lib.functionAt(6)(&lib, nullptr), 0);
  // The records make both objects by name.
  std::unique_ptr<VObject> made(TerminalLibCls->factory()());
  EXPECT_NE(dynamic_cast<TerminalLib*>(made.get()), nullptr);
  std::unique_ptr<VObject> interp(InterpreterCls->factory()());
  auto* i = dynamic_cast<Interpreter*>(interp.get());
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->top, nullptr);
}

// logon_service.py: a real process on 127.0.0.1 that the modem relays to.
class LogonService {
 public:
  // Starts the service with two paths, waits up to ten seconds for the port file to become
  // readable, and reads from it the port to connect to. A step that fails leaves ok() false, so a
  // test must check that before it uses port().
  explicit LogonService(const zevtest::TempDir& dir) : log_(dir.file("service.log")) {
    const std::string portFile = dir.file("service.port");
    std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "/usr/local/bin/python3";
    std::string error;
    ok_ = platform::spawnProcess({python, {TERMINAL_TEST_DIR "/logon_service.py", portFile, log_}, dir.path()}, &error,
                                 &pid_);
    ok_ = ok_ && zevtest::waitFor([&] { return ::access(portFile.c_str(), R_OK) == 0; }, 10000);
    if (ok_) std::ifstream(portFile) >> port_;
    // Text that is no number leaves port_ at 0, which is refused here together with negative
    // values.
    ok_ = ok_ && port_ > 0;
  }
  ~LogonService() {
    // The guard matters: pid_ stays 0 when nothing was started, and kill(0, ...) would signal the
    // whole process group of the test itself.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  // Reads the log anew on each call, so it gives what the service has written up to that moment.
  std::string seen() const { return termtest::readFile(log_); }

 private:
  std::string log_;
  int pid_ = 0;
  int port_ = 0;
  bool ok_ = false;
};

// A negative $speed means no connection and ends in exit 1. waitforstrings leaves the place of the
// text it found in $result, counted from 0: "Denied" gives 0 and falls through to exit 2, while
// "Welcome" gives 1 and goes on to wait for READY. writeScript() fills in %LOG%.
const char* kLogon =
    "; logon to the service behind the modem\n"
    "loggingon \"%LOG%\"\n"
    "sendstring \"ATDT5551234\\r\"\n"
    "set $speed = waitforconnect 10\n"
    "if $speed < 0 goto failed\n"
    "waitfor \"login:\" 10\n"
    "senduserid\n"
    "sendstring \"\\r\"\n"
    "waitfor \"Password:\" 10\n"
    "sendpassword\n"
    "sendstring \"\\r\"\n"
    "waitforstrings [\"Denied\", \"Welcome\"] 10\n"
    "if $result == 1 goto done\n"
    "exit 2\n"
    ":failed\n"
    "exit 1\n"
    ":done\n"
    "waitfor \"READY\" 10\n"
    "end\n";

class ScriptRun : public TerminalTest {
 protected:
  // Stores the script in a folder of the test and makes that folder the script directory, so the
  // bare name it returns is enough for runScript(). The source is taken by value because the
  // marker is replaced in it.
  std::string writeScript(const std::string& name, std::string source) {
    const std::string macros = tmp.path() + "/macros";
    std::filesystem::create_directories(macros);
    appSettingsArchive.scriptDirectory = VPathString(macros);
    // The search starts over after each replacement, so the path put in must not itself contain
    // %LOG%, or the loop would not end.
    for (size_t at; (at = source.find("%LOG%")) != std::string::npos;) source.replace(at, 5, tmp.file("script.log"));
    std::ofstream(macros + "/" + name) << source;
    return name;
  }
  void TearDown() override {
    // The settings object outlives the test, so the folder is taken out again before another test
    // could look for scripts there.
    appSettingsArchive.scriptDirectory = VPathString();
    TerminalTest::TearDown();
  }
};

TEST_F(ScriptRun, ALogonScriptLogsOnAndThePasswordIsNeverShownOrLogged) {
  LogonService logon(tmp);
  ASSERT_TRUE(logon.ok());
  // ATDT is answered with a connection at 9600, and the modem then relays to the service. The
  // service must be up by now, because its port number goes into the modem's script.
  startModem("answer ATDT CONNECT 9600\npeer tcp 127.0.0.1:" + std::to_string(logon.port()) + "\n");
  openTerminal();
  // With local echo the terminal also displays what it sends, so the password would appear on the
  // screen if stars did not take its place.
  terminal->setLocalEcho(true);
  const auto out = terminal_script::runScript(writeScript("logon.scr", kLogon), terminal.get());
  EXPECT_EQ(out.kind, terminal_script::Outcome::Success) << out.message;
  EXPECT_TRUE(boxes.empty());
  // The service saw the user id and the password in clear, as its logon needs.
  EXPECT_EQ(logon.seen(), "user=user7\npassword=pa55-word\n");
  // Shown characters are gathered in a buffer first; without the flush the last of them could be
  // absent from text().
  terminal->flush();
  const std::string shown = terminal->text().str();
  EXPECT_NE(shown.find("login: user7"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Password: ********"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Welcome user7"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("pa55-word"), std::string::npos);
  const std::string scriptLog = termtest::readFile(tmp.file("script.log"));
  EXPECT_NE(scriptLog.find("********"), std::string::npos) << scriptLog;
  EXPECT_EQ(scriptLog.find("pa55-word"), std::string::npos);
  // comLog() takes out the line breaks, so a password split over two log lines would be found as
  // well.
  EXPECT_EQ(comLog().find("pa55-word"), std::string::npos);

  zevtest::Picture p = zevtest::saveWindowPicture(terminal->hwnd(), "terminal-logon");
  ASSERT_FALSE(p.empty()) << p.error;
  EXPECT_TRUE(zevtest::notBlank(p));
  // Text is drawn in black on the editor's white.
  RECT top{0, 0, p.width, p.height / 2};
  EXPECT_TRUE(zevtest::holds(p, top, RGB(0, 0, 0), 20));
  // The sixth line holds "Password: ********": the stars stand right of
  // the ten characters before them.
  RECT stars{75, 74, 150, 90};
  EXPECT_TRUE(zevtest::holds(p, stars, RGB(0, 0, 0), 10));
}

// The first line of the script is valid, yet ATZ must not go out: the whole source is checked
// before a statement runs. Both faults come in one box, each ended by a newline.
TEST_F(ScriptRun, ASyntaxErrorIsReportedWithItsLineAndNothingIsSent) {
  startModem("default OK\n");
  openTerminal();
  const auto out = terminal_script::runScript(
      writeScript("bad.scr", "sendstring \"ATZ\\r\"\nwaitfor \"OK\"\nsendstring \"never\n"), terminal.get());
  EXPECT_EQ(out.kind, terminal_script::Outcome::Faulty);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "bad.scr(2): waitfor takes 2 arguments, not 1\nbad.scr(3): unterminated text\n");
  // Leaves time for bytes to reach the modem; checked at once, an empty result would prove little.
  platform::waitWithYield(200);
  EXPECT_EQ(modem->received(), "");
}

TEST_F(ScriptRun, CancelStopsTheScriptAtItsWait) {
  startModem("default OK\n");
  openTerminal();
  // The timer has to be set beforehand, because runScript() does not return while the script
  // waits. It fires after 100 ms, long before the 30 seconds of the waitfor are over.
  termtest::cancelAfter(terminal.get(), 100);
  const auto out = terminal_script::runScript(
      writeScript("cancel.scr", "waitfor \"never\" 30\nsendstring \"AFTER\\r\"\n"), terminal.get());
  EXPECT_EQ(out.kind, terminal_script::Outcome::Cancelled);
  EXPECT_EQ(out.message, "Macro terminated by user.");
  EXPECT_NE(comLog().find("Macro terminated by user."), std::string::npos);
  platform::waitWithYield(200);
  EXPECT_EQ(modem->received().find("AFTER"), std::string::npos);
}

// The line is never opened here, as neither script sends or waits for anything. The first one
// jumps back to its label for ever, so it is the statement budget that ends it.
TEST_F(ScriptRun, ARunWithoutWaitsStopsAtItsBudgetAndMessageBoxesShowTheirTextLiterally) {
  makeTerminal();
  auto out = terminal_script::runScript(writeScript("loop.scr", ":a\nset $x = 1\ngoto a\n"), terminal.get());
  EXPECT_EQ(out.kind, terminal_script::Outcome::Failed);
  EXPECT_NE(out.message.find("statements without waiting"), std::string::npos) << out.message;
  boxes.clear();
  // A cancelled box gives the script a $result of 0, so it jumps to :no and ends with exit 0,
  // which counts as success. With another result it would reach exit 4.
  answer = IDCANCEL;
  out = terminal_script::runScript(
      writeScript("box.scr", "messagebox \"100%s done %d\"\nif $result == 0 goto no\nexit 4\n:no\nexit 0\n"),
      terminal.get());
  EXPECT_TRUE(out.ok()) << out.message;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "100%s done %d");
}

// Runs the library function directly, without a script. The terminator flag is 1 before the call
// and must be 1 after it, whatever the function does to it between the logs.
TEST_F(ScriptRun, SendZevLogsSendsTheThreeLogsAndRestoresTheTerminator) {
  startModem("default OK\n");
  openTerminal();
  std::ofstream(tmp.file("download.log")) << "DOWNLOAD-LINES";
  TerminalLib lib;
  lib.attach(terminal.get());
  EXPECT_EQ(lib.eofTerminator(), 1);
  // One zero cell, so that the function gets a valid argument address instead of null.
  MacroCell none[1] = {0};
  {
    // The progress board's pauses pass on a manual clock.
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(lib.functionAt(24)(&lib, none), 1);
  }
  EXPECT_EQ(lib.eofTerminator(), 1);
  ASSERT_NE(terminal->sendPath(), nullptr);
  // The send path still names the last file tried, which shows that security.log comes after the
  // others and that its absence does not undo the call.
  EXPECT_EQ(*terminal->sendPath(), tmp.path() + "/security.log");
  EXPECT_EQ(boxes.size(), 1u);  // security.log is missing
  ASSERT_TRUE(modemGot("DOWNLOAD-LINES"));
  EXPECT_NE(modem->received().find("****** ZEV USER LOG download.log - "), std::string::npos);
  EXPECT_TRUE(modemGot(std::string("\r\n") + char(26)));
}

}  // namespace

namespace {

TEST_F(ScriptRun, ANetworkLineConnectsToItsServiceAndHangUpLeavesItAlone) {
  LogonService logon(tmp);
  ASSERT_TRUE(logon.ok());
  // The service must be changed before makeTerminal(), because the terminal is constructed from
  // it.
  service.connectionType = 2;
  service.port = 23;
  makeTerminal();
  ASSERT_NE(terminal->emulator(), nullptr);
  EXPECT_TRUE(terminal->isNetworkLine());
  ASSERT_EQ(terminal->openLine(), 1);
  // The clock counts milliseconds, while connectSocket() is given whole seconds.
  const int64_t now = platform::currentClock().wallMs() / 1000;
  EXPECT_EQ(terminal->connectSocket(nullptr, "127.0.0.1:" + std::to_string(logon.port()), now, 10), 1);
  EXPECT_EQ(terminal->waitForString("login:", 5000), 1);
  EXPECT_EQ(terminal->hangUp(), 1);  // a network line is not touched
  EXPECT_TRUE(terminal->isConnected());
  // Text that is no address gives a negative code, distinct from the 1 of a connection.
  EXPECT_EQ(terminal->connectSocket(nullptr, "not-an-address", now, 1), -10049);
}

TEST_F(ScriptRun, SendingAMissingFileShowsItsMessageAndStillEndsWithCtrlZ) {
  startModem("default OK\n");
  openTerminal();
  terminal->setSendPath(tmp.file("missing.txt").c_str());
  {
    platform::ManualClock clock;  // the board's pauses
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(terminal->sendFile(1), 0);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, app::formatMessage(app::idText(5325), {app::fmt::arg(tmp.file("missing.txt").c_str())}));
  EXPECT_TRUE(modemGot(std::string(1, char(26))));
  // No send path: the message, and Ctrl-Z with the flag.
  terminal->setSendPath(nullptr);
  EXPECT_EQ(terminal->sendFile(0), 0);
  // The box of the first part is still in the list, so the new one is at index 1.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, app::idText(5322));
}

}  // namespace

namespace {

TEST_F(ScriptRun, ANetworkServiceGetsItsHostAddressFromItsModule) {
  const std::string dir = tmp.path() + "/prog";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(FAKE_DSM_DIR) + "/fake1.dsm", dir + "/fake1.dsm");
  ServiceList list(dir);
  Service* east = list.find("Alpha", "East");
  Service* west = list.find("Alpha", "West");
  ASSERT_NE(east, nullptr);
  ASSERT_NE(west, nullptr);
  // No window, parent or open line is needed to ask a module for an address.
  Terminal t;
  std::string address;
  EXPECT_EQ(t.getSocketAddress(east, &address, nullptr), 1);
  EXPECT_EQ(address, "127.0.0.10:7001");
  address.clear();
  EXPECT_EQ(t.getSocketAddress(west, &address, nullptr), 0);  // the module's own answer
  EXPECT_EQ(address, "");
  // A module file that does not exist gives the same 0 as a module that declines, and neither case
  // shows a message box.
  Service none;
  none.moduleFile = "absent.dsm";
  EXPECT_EQ(t.getSocketAddress(&none, &address, nullptr), 0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
