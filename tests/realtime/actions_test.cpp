// The five alert actions against the real stand-ins: the recording sound
// sink, the Alert Status Monitor, a program of the tests, the stand-in pager
// spooler (a process) and a loopback SMTP server behind "MAPI32.DLL".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "alert_env.h"
#include "platform/sound/sound_output.h"
#include "platform/win32/clock.h"
#include "platform/win32/dde.h"
#include "platform/win32/process.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/sound.h"
#include "platform/win32/timer.h"

// Passed to posix_spawnp below, so that the SMTP peer runs with the environment of the test
// process.
extern char** environ;

namespace {

using alerttest::AlertTest;
using alerttest::slurp;
namespace fs = std::filesystem;

// Splits at '\n' only, so a '\r' stays in its line. A final newline adds no empty line: "a\nb\n"
// gives two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The size test has to come first: for a shorter s the subtraction would wrap round and compare
// would throw.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Comparing only the end of a line leaves whatever stands before the message text out of the
// check.
int countEnding(const std::vector<std::string>& all, const std::string& tail) {
  int n = 0;
  for (const std::string& l : all)
    if (endsWith(l, tail)) ++n;
  return n;
}

// A short PCM wave (8 bits, mono, 8000 Hz).
std::string wave() {
  // In unsigned 8-bit samples 0x80 is the middle level, so these 80 bytes are 10 ms of silence at
  // 8000 Hz.
  std::string samples(80, '\x80');
  // RIFF numbers are little-endian, so the lowest byte goes first: 8000 (0x1F40) becomes 40 1F 00
  // 00. The top byte needs no mask because the shift leaves only eight bits.
  auto u32 = [](uint32_t v) { return std::string{char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v & 255), char(v >> 8)}; };
  // In order: PCM format, one channel, sample rate, bytes per second (8000 * 1 channel * 1 byte),
  // block size and bits per sample. That makes the 16 bytes announced in the "fmt " header.
  std::string fmt = u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8);
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(80) + samples;
  // The RIFF size counts what follows the size field: 4 + 8 + 16 + 8 + 80 = 116 bytes here, while
  // the whole file has 124.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

// ----- Sound -----

class SoundAction : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    sink = static_cast<platform::sound::RecordingSink*>(platform::sound::installOutput(platform::sound::OutputKind::Recording));
    ASSERT_NE(sink, nullptr);
    // Drops what was recorded up to here, so that a test sees only the calls it causes itself.
    sink->takeCalls();
  }
  platform::sound::RecordingSink* sink = nullptr;
};

// Each wave is found in one place only: the relative one under the program directory, the other
// under the directory that ZEV_DRIVE_D gives for drive D.
TEST_F(SoundAction, RelativeWavesPlayFromTheProgramDirectoryAndDrivePathsAsGiven) {
  fs::create_directories(programDir + "/sounds");
  tmp.write("program/sounds/ding.wav", wave());
  fs::create_directories(tmp.file("d/alarms"));
  tmp.write("d/alarms/bell.wav", wave());
  ::setenv("ZEV_DRIVE_D", tmp.file("d").c_str(), 1);
  struct Case {
    const char* wave;
    std::string played;
  };
  const Case cases[] = {
      {"sounds\\ding.wav", fs::path(programDir + "/sounds/ding.wav").lexically_normal().string()},
      {"D:\\alarms\\bell.wav", fs::path(tmp.file("d/alarms/bell.wav")).lexically_normal().string()},
  };
  for (const Case& c : cases) {
    CBeepAlertConfig beep(kAlertSound, "Bell", 16, 1);
    // Turns the default sound off so that m_waveFile is used. The beep after the loop leaves this
    // field as constructed and gets the plain beep instead.
    beep.m_useDefault = 0;
    beep.m_waveFile = c.wave;
    sink->takeCalls();
    // No record is needed: the sound plays in any case.
    EXPECT_EQ(beep.Fire(nullptr), 1) << c.wave;
    const auto calls = sink->takeCalls();
    // The indexing below needs exactly two entries, so a wrong count ends the test here.
    ASSERT_EQ(calls.size(), 2u) << c.wave;
    EXPECT_EQ(calls[0].kind, platform::sound::CallKind::Purge);
    EXPECT_EQ(calls[1].kind, platform::sound::CallKind::Play);
    EXPECT_TRUE(calls[1].accepted) << calls[1].error;
    EXPECT_FALSE(calls[1].defaultSound);
    // Both sides are normalised as text, so doubled separators or "." parts in either path do not
    // count as a difference.
    EXPECT_EQ(fs::path(calls[1].source.file).lexically_normal().string(), c.played) << c.wave;
    // SND_NOSTOP makes a play give way to a sound that is still running, which is why the purge
    // has to come before it. SND_NODEFAULT keeps a missing file from being replaced by the default
    // sound.
    EXPECT_EQ(calls[1].flags, SND_FILENAME | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
  }
  ::unsetenv("ZEV_DRIVE_D");
  // The default sound is the plain beep.
  CBeepAlertConfig beep(kAlertSound, "Beep", 16, 0);
  ALERT_INFO info;
  // Fire answers with the last constructor argument: 1 for the waves above, 0 here.
  EXPECT_EQ(beep.Fire(&info), 0);
  const auto calls = sink->takeCalls();
  ASSERT_FALSE(calls.empty());
  // Only the last call is checked, so other calls may come before the beep.
  EXPECT_EQ(calls.back().kind, platform::sound::CallKind::Beep);
  EXPECT_EQ(calls.back().beepType, static_cast<UINT>(MB_OK));
}

// ----- Message -----

class MessageAction : public AlertTest {};

// A break at the very end counts too: "a$(NEWLINE)b$(NEWLINE)" has two breaks and gives three
// lines, the last one empty.
TEST_F(MessageAction, NLineBreaksWriteNPlusOneLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"$(NAME)", {"Morning"}},
      {"$(NAME)$(NEWLINE)$(PRICE)", {"Morning", "12.500"}},
      {"a$(NEWLINE)b$(NEWLINE)", {"a", "b", ""}},
  };
  ALERT_INFO info;
  info.name = "Morning";
  info.price = 12.5f;
  for (const Case& c : cases) {
    // A fresh set of monitors for each case, so that the list holds the lines of one alert only
    // and can be compared whole.
    app::StatusMonitors own;
    app::StatusMonitors::setMain(&own);
    CMsgAlertConfig msg(kAlertMessage, "Msg", 16, 0);
    msg.m_message = c.text;
    EXPECT_EQ(msg.Fire(&info), 0);
    // The cast gives null if the monitor is missing or of another type, so it is checked before
    // use.
    auto* list = dynamic_cast<app::StatusLineList*>(own.alertMonitor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lines(), c.lines) << c.text;
    // Main points at own until now, and own ends with this pass of the loop.
    app::StatusMonitors::setMain(&monitors);
  }
  // Without a record the message action answers 0 although its last argument is 1, and it writes
  // nothing. The same action then writes one line and answers 1 once it gets a record.
  CMsgAlertConfig msg(kAlertMessage, "Msg", 16, 1);
  EXPECT_EQ(msg.Fire(nullptr), 0);
  EXPECT_TRUE(alertLines().empty());
  EXPECT_EQ(msg.Fire(&info), 1);
  EXPECT_EQ(alertLines().size(), 1u);
}

// ----- Program -----

class ProgramAction : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    tools = tmp.file("tools");
    fs::create_directories(tools);
    // The tests work on a copy in a directory of their own, and run() looks for args.txt beside
    // that copy.
    fs::copy_file(ALERT_ARGS_PROGRAM, tools + "/alertargs");
    fs::create_directories(tmp.file("work"));
  }
  // Fires and waits for the program to end; its args.txt lines.
  std::vector<std::string> run(CExeAlertConfig& exe, const ALERT_INFO& info) {
    // Stays 0 unless the action reaches the starter below and a process is spawned, so 0 tells
    // run() that nothing started.
    int pid = 0;
    platform::ScopedProcessStarter starter(platform::ProcessStarterWithId(
        [&](const platform::ProcessStart& start, std::string* error, int* id) {
          // The process is really started. The starter only steps in to keep the pid, which Fire
          // does not hand out, and the caller may pass no place for the id.
          const bool ok = platform::spawnProcess(start, error, &pid);
          if (id) *id = pid;
          return ok;
        }));
    // Results of an earlier run must not pass for those of this one.
    fs::remove(tools + "/args.txt");
    exe.Fire(&info);
    EXPECT_NE(pid, 0);
    // The EXPECT above does not stop the function, and an ASSERT is not possible in one that
    // returns a value, so this return keeps the wait from running without a pid.
    if (pid == 0) return {};
    // args.txt is read only after the program has ended, so it is complete by then. The wait gives
    // up after 10 seconds.
    EXPECT_EQ(platform::waitForProcess(pid, nullptr, 10000), platform::WaitResult::Met);
    return lines(slurp(tools + "/args.txt"));
  }
  std::string tools;
};

// The words are fixed by the template before the values count: quotes, blanks and shell signs
// inside a value neither split an argument nor reach a shell.
TEST_F(ProgramAction, EachTemplateWordIsOneArgumentWhateverTheValuesHold) {
  ALERT_INFO info;
  info.description = "Bad \"news\"; rm -rf / && echo $HOME";
  info.symbol = "IBM";
  info.price = 12.5f;
  info.name = "two words";
  CExeAlertConfig exe(kAlertProgram, "Run", 16, 1);
  exe.m_program = tools + "/alertargs";
  // The line break gives nothing here, so symbol and price join to "IBM12.500". The two blanks
  // after the price make no extra argument, but the pair of quotes makes an empty one.
  exe.m_parameters = "-d $(DESCRIPTION) \"quoted $(NAME)\" $(SYMBOL)$(NEWLINE)$(PRICE)  \"\" last";
  exe.m_startDir = tmp.file("work");
  exe.m_runStyle = 1;
  const std::vector<std::string> got = run(exe, info);
  // The program reports its working directory first and then one argument per line. The path is
  // made canonical so that links in the temporary path do not matter.
  const std::vector<std::string> expected = {
      fs::canonical(tmp.file("work")).string(),
      "-d",
      "Bad \"news\"; rm -rf / && echo $HOME",
      "quoted two words",
      "IBM12.500",
      "",
      "last",
  };
  EXPECT_EQ(got, expected);
}

TEST_F(ProgramAction, WithoutAStartDirectoryTheProgramRunsInTheCurrentOne) {
  app::CurrentDirectory keep;
  // This differs from the directory that holds the program, so the check can tell the two apart.
  fs::current_path(tmp.file("work"));
  CExeAlertConfig exe(kAlertProgram, "Run", 16, 0);
  exe.m_program = tools + "/alertargs";
  ALERT_INFO info;
  const std::vector<std::string> got = run(exe, info);
  // One line is the directory alone: empty parameters give no argument, not an empty one.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], fs::canonical(tmp.file("work")).string());
  // No record: nothing starts.
  EXPECT_EQ(exe.Fire(nullptr), 0);
}

TEST_F(ProgramAction, SplittingTable) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  // Quotes group characters without ending a word, so x"y z"w is the one word "xy zw". A pair with
  // nothing inside still counts as a word, and an open quote runs to the end of the text.
  const Case cases[] = {
      {"", {}},
      {"  a   b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"\"open end", {"open end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(realtime::SplitParameters(c.text), c.words) << c.text;
}

// ----- Pager -----

class PagerAction : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    folder = tmp.file("WinBeep");
    fs::create_directories(folder);
    // The setting names the folder with its trailing slash. The spooler program itself is placed
    // there as wbspool.
    appSettingsArchive.pagerProgram = (folder + "/").c_str();
    appSettingsArchive.pagerSubscriber = "ann";
  }
  void TearDown() override {
    // Fire can start a spooler by itself, and then the test holds no pid for it. The pids
    // therefore come from the spooler's own log.
    for (int pid : spoolerPids()) ::kill(pid, SIGTERM);
    AlertTest::TearDown();
  }
  // copy_file without options throws if the target exists, so a test can install the spooler only
  // once, and startSpooler() already does it.
  void installSpooler() { fs::copy_file(ALERT_SPOOLER, folder + "/wbspool"); }
  // Starts the spooler ahead of the page and waits until it serves.
  void startSpooler() {
    installSpooler();
    ASSERT_TRUE(platform::startProcess({folder + "/wbspool", {}, folder}));
    DWORD inst = 0;
    // A client that only opens conversations has no callbacks to answer, so the callback returns
    // null for everything.
    ASSERT_EQ(DdeInitialize(&inst, [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA { return nullptr; },
                           APPCMD_CLIENTONLY, 0),
              DMLERR_NO_ERROR);
    HSZ service = DdeCreateStringHandle(inst, "WBSPOOL", CP_WINANSI);
    HSZ topic = DdeCreateStringHandle(inst, "SimplePage", CP_WINANSI);
    bool up = false;
    // A successful connect is the sign that the spooler serves, and that conversation is closed at
    // once. With 200 tries 20 ms apart, the sleeps add up to about 4 seconds before it gives up.
    for (int i = 0; i < 200 && !up; ++i) {
      if (HCONV c = DdeConnect(inst, service, topic, nullptr)) {
        DdeDisconnect(c);
        up = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    DdeFreeStringHandle(inst, service);
    DdeFreeStringHandle(inst, topic);
    DdeUninitialize(inst);
    // Comes after the clean-up because a failed ASSERT leaves the function at once.
    ASSERT_TRUE(up) << "the spooler did not start";
  }
  std::vector<int> spoolerPids() const {
    std::vector<int> out;
    for (const std::string& l : lines(slurp(folder + "/wbspool.log"))) {
      const size_t at = l.find("(pid ");
      // "(pid " has five characters, so the number starts at at + 5, and atoi stops at the first
      // character that is no digit.
      if (at != std::string::npos) out.push_back(std::atoi(l.c_str() + at + 5));
    }
    return out;
  }
  std::vector<std::string> pages() const {
    std::vector<std::string> out;
    // Cuts off everything up to the first tab, leaving "subscriber\ttext". A line without a tab
    // stays whole, because npos + 1 is 0.
    for (const std::string& l : lines(slurp(folder + "/pages.txt"))) out.push_back(l.substr(l.find('\t') + 1));
    return out;
  }
  std::string folder;
};

TEST_F(PagerAction, WithoutASubscriberTheDefaultOneIsPagedAndQuietModeIsPutBack) {
  startSpooler();
  platform::ManualClock clock(1000);
  platform::Clock* previous = platform::setClock(&clock);
  ALERT_INFO info;
  info.description = "IBM up";
  info.symbol = "IBM";
  info.price = 12.5f;
  CPageAlertConfig page(kAlertPager, "Beeper", 16, 1);
  page.m_subscriber = "";
  EXPECT_EQ(page.m_message.str(), app::kDefaultPagerTemplate);
  // Both starting values are tried, since a page that simply cleared quiet mode at the end would
  // pass with 0 alone.
  for (int16_t quiet : {0, 1}) {
    SetMsgBoxQuiet(quiet);
    EXPECT_EQ(page.Fire(&info), 1);
    EXPECT_EQ(MsgBoxQuiet(), quiet);
  }
  // The manual clock is a local of the test, so the previous one must be back before the test
  // ends.
  platform::setClock(previous);
  EXPECT_EQ(pages(), (std::vector<std::string>{"ann\tZEV Alert:IBM up - IBM @ $12.500",
                                               "ann\tZEV Alert:IBM up - IBM @ $12.500"}));
  EXPECT_EQ(countEnding(eventLines(), "Initialization Failure."), 0);
}

TEST_F(PagerAction, ASpoolerThatNeverAnswersGivesOneInitializationFailure) {
  // A "spooler" that starts and offers nothing.
  tmp.write("WinBeep/wbspool", "#!/bin/sh\nexit 0\n");
  // The script needs the execute right. Without it the start itself would fail, and not the wait
  // for an answer that is tested here.
  fs::permissions(folder + "/wbspool", fs::perms::owner_all);
  platform::ManualClock clock(1000);
  platform::Clock* previous = platform::setClock(&clock);
  CPageAlertConfig page(kAlertPager, "Beeper", 16, 1);
  ALERT_INFO info;
  // The answer is still 1, the last constructor argument, although no page went out. Compare the
  // next test, where a missing program gives 0.
  EXPECT_EQ(page.Fire(&info), 1);
  // The clock began at 1000, so this is the time waited on the manual clock, between 90 and 91
  // seconds, and not time on the wall.
  const uint64_t waited = clock.nowMs() - 1000;
  platform::setClock(previous);
  EXPECT_GE(waited, 90000u);
  EXPECT_LT(waited, 91000u);
  const auto events = eventLines();
  EXPECT_EQ(countEnding(events, "Error Communicating to WinBeep. Initialization Failure."), 1);
  EXPECT_EQ(MsgBoxQuiet(), 0);
}

TEST_F(PagerAction, NoSpoolerProgramAndNoSubscriberAreSaidAndAnsweredAsThePartSays) {
  CPageAlertConfig page(kAlertPager, "Beeper", 16, 1);
  ALERT_INFO info;
  // The folder is still empty at this point: no spooler can be started, and Fire answers 0 in
  // spite of the last argument 1.
  EXPECT_EQ(page.Fire(&info), 0);
  EXPECT_EQ(countEnding(eventLines(), "Make sure WinBeep is correctly installed and the path is specified correctly."), 1);

  startSpooler();
  // Both have to be empty, because an action without a subscriber falls back to the one in the
  // settings.
  appSettingsArchive.pagerSubscriber = "";
  page.m_subscriber = "";
  platform::ManualClock clock(1000);
  platform::Clock* previous = platform::setClock(&clock);
  EXPECT_EQ(page.Fire(&info), 1);
  platform::setClock(previous);
  const auto events = eventLines();
  EXPECT_EQ(countEnding(events, "Subscriber not defined. Define default subscriber and Subscriber for Pager Alert Action."), 1);
  EXPECT_EQ(countEnding(events, "Initialization Failure."), 1);
  EXPECT_TRUE(pages().empty());
}

TEST_F(PagerAction, RecordsAreCleanedAndCutToFit) {
  struct Case {
    std::string subscriber, text, record;
  };
  const std::string longText(300, 'x');
  // '|' parts the two fields and '\n' ends the record, so inside the values they become blanks, as
  // '\r' does. A record has at most 255 characters: "ann|" + 250 + '\n' is exactly that. A
  // subscriber of 300 is cut to 254, which leaves no room for the separator or the text.
  const Case cases[] = {
      {"ann", "hi", "ann|hi\n"},
      {"a|b\nc", "one|two\nthree\r", "a b c|one two three \n"},
      {"ann", longText, "ann|" + std::string(250, 'x') + "\n"},
      {std::string(300, 's'), "t", std::string(254, 's') + "\n"},
  };
  for (const Case& c : cases) {
    const std::string r = CPageAlertConfig::BuildPageRecord(c.subscriber, c.text);
    EXPECT_EQ(r, c.record);
    EXPECT_LE(r.size(), 255u);
  }
  // A hostile subscriber and text reach the spooler as one page.
  startSpooler();
  platform::ManualClock clock(1000);
  platform::Clock* previous = platform::setClock(&clock);
  CPageAlertConfig page(kAlertPager, "Beeper", 16, 0);
  page.m_subscriber = "bob|eve";
  page.m_message = "$(DESCRIPTION)";
  ALERT_INFO info;
  info.description = "up|down\nmore";
  page.Fire(&info);
  platform::setClock(previous);
  // One entry shows that neither the '|' nor the line break in the values made a second field or a
  // second page.
  EXPECT_EQ(pages(), std::vector<std::string>{"bob eve\tup down more"});
}

// A timer procedure is a plain function and cannot capture, so the test hands over its objects and
// gets the results back through these globals. The -1 values mean that the timer never ran.
CPageAlertConfig* g_second = nullptr;
ALERT_INFO* g_secondInfo = nullptr;
int g_secondAnswer = -1;
int16_t g_quietInside = -1;
void fireSecond(HWND, UINT, UINT_PTR id, DWORD) {
  // Windows timers repeat, so this one is ended first: otherwise it could go off again while the
  // second Fire waits.
  KillTimer(nullptr, id);
  // Read before the second Fire, so it shows the mode that the first page set.
  g_quietInside = MsgBoxQuiet();
  g_secondAnswer = g_second->Fire(g_secondInfo);
}

TEST_F(PagerAction, APageFiredWhileAnotherWaitsTakesItsTurnAfterIt) {
  startSpooler();
  platform::ManualClock clock(1000);
  platform::Clock* previous = platform::setClock(&clock);
  CPageAlertConfig first(kAlertPager, "First", 16, 0);
  first.m_message = "first $(SYMBOL)";
  CPageAlertConfig second(kAlertPager, "Second", 16, 1);
  second.m_subscriber = "bob";
  second.m_message = "second $(SYMBOL)";
  ALERT_INFO a, b;
  a.symbol = "AAA";
  b.symbol = "BBB";
  g_second = &second;
  g_secondInfo = &b;
  // Fires while the first page waits its second before connecting.
  SetTimer(nullptr, 0, 500, &fireSecond);
  // The timer goes off at 500 ms, inside the first page's wait, so second.Fire runs within this
  // call. The two actions have different last arguments, 0 and 1, to tell their answers apart.
  EXPECT_EQ(first.Fire(&a), 0);
  platform::setClock(previous);
  EXPECT_EQ(g_secondAnswer, 1);
  EXPECT_EQ(g_quietInside, 1);
  EXPECT_EQ(MsgBoxQuiet(), 0);
  // The first page is written first although the second Fire was called before the first had
  // returned.
  EXPECT_EQ(pages(), (std::vector<std::string>{"ann\tfirst AAA", "bob\tsecond BBB"}));
}

// ----- E-mail -----

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The mail library's SMTP peer (aiosmtpd) on a loopback port of its own.
class Peer {
 public:
  // The script gets the output directory first and the options after it. It reports back through
  // files in that directory: its port, a transcript and the messages.
  explicit Peer(std::vector<std::string> options) {
    std::vector<std::string> argv = {python(), MAIL_TEST_DIR "/smtp_peer.py", out_.path()};
    argv.insert(argv.end(), options.begin(), options.end());
    // These pointers lead into the strings of argv, which must stay unchanged until the spawn. The
    // list ends with a null, as posix_spawnp requires.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string err = out_.file("stderr.txt");
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // Kept in a file so that the check on the port below can show why the peer did not start.
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The port is known once the peer has written its file, and 0 means not yet. The sleeps add up
    // to about 10 seconds.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      const std::string p = slurp(out_.file("port"));
      if (!p.empty())
        port_ = std::stoi(p);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(port_, 0) << "the SMTP peer did not start: " << slurp(err);
  }
  // Waiting after the signal leaves no zombie, and the peer has ended before out_ is destroyed,
  // since members go after this body.
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string message(int n) const { return slurp(out_.file("msg-" + std::to_string(n) + ".eml")); }
  // Messages are numbered from 1 without gaps, and the count stops at the first number that is
  // absent.
  int messageCount() const {
    int n = 0;
    while (fs::exists(out_.file("msg-" + std::to_string(n + 1) + ".eml"))) ++n;
    return n;
  }
  int count(const std::string& prefix) const {
    int n = 0;
    // rfind with position 0 can match only at the start of the line.
    for (const std::string& l : lines(slurp(out_.file("transcript.txt"))))
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  zevtest::TempDir out_;
  pid_t pid_ = 0;
  int port_ = 0;
};

class EmailAction : public AlertTest {
 protected:
  void SetUp() override {
    AlertTest::SetUp();
    appSettingsArchive.mailProfile = "Alerts";
    appSettingsArchive.mailAddress = "desk@zev.test";
    info.alertType = "Quote Alert";
    info.symbol = "IBM";
    info.price = 12.5f;
  }
  void installLibrary() { fs::copy_file(ALERT_MAPI_LIBRARY, programDir + "/libMAPI32.so", fs::copy_options::overwrite_existing); }
  void writeProfile(int port, const std::string& extra = {}) {
    // The extra lines land at the end of the [Alerts] section, so a test can add a key such as
    // "user = alerts" to that profile.
    tmp.write("windows/mail.ini", "[Alerts]\nserver = 127.0.0.1\nport = " + std::to_string(port) +
                                      "\nsecurity = none\nsender = alerts@zev.test\ndefault = yes\n" + extra);
  }
  CEmailAlertConfig mail{kAlertEmail, "Mail", 16, 1};
  ALERT_INFO info;
};

TEST_F(EmailAction, TwoAlertsLogOnOnceAndSendTheBodyLinesWithCrLf) {
  installLibrary();
  // The peer has to run before the profile is written, because its port goes into mail.ini.
  Peer peer({});
  writeProfile(peer.port());
  mail.m_message = "$(ALERTTYPE)$(NEWLINE)$(SYMB@PRICE)$(NEWLINE)end";
  mail.m_echo = 1;
  EXPECT_EQ(mail.Body(&info), "Quote Alert\r\nIBM @ $12.500\r\nend");
  EXPECT_EQ(mail.Fire(&info), 1);
  EXPECT_EQ(mail.Fire(&info), 1);
  EXPECT_EQ(peer.messageCount(), 2);
  // Two messages over one connection show that the logon is kept from one alert to the next.
  EXPECT_EQ(peer.count("CONNECT"), 1);
  const std::string m = peer.message(1);
  EXPECT_NE(m.find("Subject: Alert Message"), std::string::npos) << m;
  EXPECT_NE(m.find("Quote Alert\r\nIBM @ $12.500\r\nend"), std::string::npos) << m;
  EXPECT_NE(m.find("desk@zev.test"), std::string::npos) << m;
  // The echo: the note as one line, once per alert.
  EXPECT_EQ(alertLines(), (std::vector<std::string>{"Quote Alert\r\nIBM @ $12.500\r\nend",
                                                    "Quote Alert\r\nIBM @ $12.500\r\nend"}));
}

// In each case Fire still answers 1, and the text of the alert goes to the status monitor after
// the logged reason, so the alert is not lost.
TEST_F(EmailAction, EachFailureIsLoggedAndTheAlertTextFollows) {
  mail.m_message = "$(ALERTTYPE)$(NEWLINE)$(SYMB@PRICE)";
  const std::vector<std::string> text = {"Quote Alert", "IBM @ $12.500"};
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> logged;
  };
  std::unique_ptr<Peer> peer;
  const std::string hint = "Have you installed the Windows Messaging component?";
  // The preparations run in the loop, after everything has been put back to a working state
  // without a library. That is why the first case has nothing to do.
  const Case cases[] = {
      {"no mail library", [] {}, {"Unable to load mail system support.", hint}},
      {"no profile",
       [&] {
         installLibrary();
         appSettingsArchive.mailProfile = "";
       },
       {"Cannot send E-Mail without default profile specified in global options."}},
      {"no address",
       [&] {
         installLibrary();
         peer = std::make_unique<Peer>(std::vector<std::string>{});
         writeProfile(peer->port());
         appSettingsArchive.mailAddress = "";
       },
       {"You must enter an E-Mail address in the alert or a default in the global options."}},
      {"a wrong password",
       [&] {
         installLibrary();
         peer = std::make_unique<Peer>(std::vector<std::string>{"--auth", "alerts:right"});
         writeProfile(peer->port(), "user = alerts\n");
         appSettingsArchive.mailPassword = "wrong";
       },
       {"Email Failure - Failed logon.", "Check your Profile name and password in the global options."}},
      {"a refused recipient",
       [&] {
         installLibrary();
         peer = std::make_unique<Peer>(std::vector<std::string>{"--refuse", "desk@zev.test"});
         writeProfile(peer->port());
       },
       {"Send Mail failed to send message."}},
  };
  for (const Case& c : cases) {
    // The library and session of the previous case have to go before the file is removed, or they
    // could serve this case as well.
    ReleaseMAPI();
    fs::remove(programDir + "/libMAPI32.so");
    appSettingsArchive.mailProfile = "Alerts";
    appSettingsArchive.mailAddress = "desk@zev.test";
    appSettingsArchive.mailPassword = "";
    peer.reset();
    c.prepare();
    app::StatusMonitors own;
    app::StatusMonitors::setMain(&own);
    EXPECT_EQ(mail.Fire(&info), 1) << c.what;
    // The reason comes first, then the alert text, which its one line break splits into two lines.
    std::vector<std::string> expected = c.logged;
    expected.insert(expected.end(), text.begin(), text.end());
    auto* list = dynamic_cast<app::StatusLineList*>(own.alertMonitor());
    ASSERT_NE(list, nullptr) << c.what;
    EXPECT_EQ(list->lines(), expected) << c.what;
    app::StatusMonitors::setMain(&monitors);
  }
  // After the failed logon the next alert logs on again.
  ReleaseMAPI();
  installLibrary();
  peer = std::make_unique<Peer>(std::vector<std::string>{"--auth", "alerts:right"});
  writeProfile(peer->port(), "user = alerts\n");
  appSettingsArchive.mailPassword = "wrong";
  // This logon is refused. With the password corrected the second alert connects anew, which gives
  // two connections but only one message.
  mail.Fire(&info);
  appSettingsArchive.mailPassword = "right";
  mail.Fire(&info);
  EXPECT_EQ(peer->messageCount(), 1);
  EXPECT_EQ(peer->count("CONNECT"), 2);
}

TEST_F(EmailAction, ASendThatFailsAsALogonFailureIsLoggedFallsBackAndLogsOnAfresh) {
  // A mail library of the tests whose first send answers a logon failure.
  fs::copy_file(ALERT_FAKE_MAPI, programDir + "/libMAPI32.so", fs::copy_options::overwrite_existing);
  // One result per send: 3 is the logon failure of Simple MAPI and 0 is success.
  tmp.write("program/mapi_results.txt", "3\n0\n");
  mail.m_message = "$(ALERTTYPE)$(NEWLINE)$(SYMB@PRICE)";
  EXPECT_EQ(mail.Fire(&info), 1);
  EXPECT_EQ(alertLines(), (std::vector<std::string>{"Email Failure - Failed logon.",
                                                    "Check your Profile name and password in the global options.",
                                                    "Quote Alert", "IBM @ $12.500"}));
  EXPECT_EQ(mail.Fire(&info), 1);
  // Still the four lines of the first alert: the second one was mailed and wrote nothing to the
  // monitor.
  EXPECT_EQ(alertLines().size(), 4u);
  // The library is initialised once, but the session is given up after the failure: the second
  // alert logs on again and sends on session 2.
  EXPECT_EQ(lines(slurp(programDir + "/mapi_calls.txt")),
            (std::vector<std::string>{"initialize", "logon Alerts -> 1", "send on 1 to desk@zev.test: 3",
                                      "logon Alerts -> 2", "send on 2 to desk@zev.test: 0"}));
}

TEST_F(EmailAction, TheDefaultProfileComesFromTheMailSystem) {
  // Without a mail library the answer is an empty name.
  EXPECT_EQ(GetDefaultMAPIProfile().str(), "");
  ReleaseMAPI();
  installLibrary();
  // Office stands second but carries the default mark, so the result shows that the mark decides
  // and not the order.
  tmp.write("windows/mail.ini",
            "[First]\nserver = a.test\nsender = a@a.test\n[Office]\nserver = b.test\nsender = b@b.test\ndefault = yes\n");
  EXPECT_EQ(GetDefaultMAPIProfile().str(), "Office");
}

}  // namespace
