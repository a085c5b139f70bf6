// The stand-in spooler as a real process, started through startProcess
// from a WinBeep folder of the test's own and fed by DDE as the pager
// alert feeds it: the delimiter, then the page; one copy at a time; a killed
// one leaves nothing that blocks the next; hostile pokes change nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/dde.h"
#include "platform/win32/errors.h"
#include "platform/win32/process.h"
#include "platform/win32/wait.h"
#include "support/test_env.h"

namespace {

std::string z(const std::string& s) { return s + std::string(1, '\0'); }

// Looks for the spooler beside the running test binary. readlink writes no terminating zero, so
// the string is built from the returned length. If the link cannot be read, the result is just
// "/wbspool".
std::string builtSpooler() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/')) + "/wbspool";
}

// A guard against a peer that never gets there, not a measurement.
bool eventually(const std::function<bool()>& condition) {
  // 1000 rounds of 20 ms give the condition about 20 seconds. The check after the loop covers a
  // change during the last sleep.
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Signal 0 delivers nothing and only tests whether the process exists. An exited child that has
// not been reaped still counts as existing, so this turns true only after the reaping.
bool gone(int pid) { return ::kill(pid, 0) != 0; }

HDDEDATA pagerCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// The client side of a page: the calls the pager alert makes.
class Pager {
 public:
  Pager() {
    EXPECT_EQ(DdeInitialize(&inst_, &pagerCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    service_ = DdeCreateStringHandle(inst_, "WBSPOOL", CP_WINANSI);
    pageTopic_ = DdeCreateStringHandle(inst_, "SimplePage", CP_WINANSI);
    delimiterTopic_ = DdeCreateStringHandle(inst_, "Delimiter", CP_WINANSI);
  }
  // The conversations and string handles belong to the instance, so they are released before it is
  // uninitialized.
  ~Pager() {
    disconnect();
    for (HSZ h : {service_, pageTopic_, delimiterTopic_}) DdeFreeStringHandle(inst_, h);
    DdeUninitialize(inst_);
  }
  // Both conversations, tried again while a just started spooler registers.
  bool connect() {
    // The first try is made at once and each later one after 50 ms, so a spooler has about 10
    // seconds to register. A page conversation that is already open skips the loop.
    for (int i = 0; i < 200 && !page_; ++i) {
      if (i) platform::waitUntil({}, nullptr, 50);
      page_ = DdeConnect(inst_, service_, pageTopic_, nullptr);
    }
    // One try is enough here, since the service has just answered on the other topic. If it fails,
    // page_ stays open until disconnect() closes it.
    if (page_) delimiter_ = DdeConnect(inst_, service_, delimiterTopic_, nullptr);
    return page_ && delimiter_;
  }
  // Clearing both handles lets the destructor call this again after send() without closing a
  // conversation twice.
  void disconnect() {
    if (page_) DdeDisconnect(page_);
    if (delimiter_) DdeDisconnect(delimiter_);
    page_ = delimiter_ = nullptr;
  }
  // Sends the bytes as one synchronous poke and tells whether the spooler accepted it. The length
  // 0xFFFFFFFF tells DDE that the first argument is a data handle and not a plain buffer. The size
  // is taken from the string, so a terminating zero added by z() travels with the record.
  bool poke(bool onDelimiter, const std::string& bytes) {
    HDDEDATA d = DdeCreateDataHandle(inst_, reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())),
                                     static_cast<DWORD>(bytes.size()), 0, nullptr, 0, 0);
    const bool ok = DdeClientTransaction(reinterpret_cast<LPBYTE>(d), 0xFFFFFFFF, onDelimiter ? delimiter_ : page_,
                                         nullptr, 0, XTYP_POKE, 45000, nullptr) != nullptr;
    DdeFreeDataHandle(d);
    return ok;
  }
  // One page as the alert sends it: connect, delimiter, record, disconnect.
  bool send(const std::string& subscriber, const std::string& text) {
    // The && chain stops at the first failure, so a page is not sent after a refused delimiter.
    // For "ann" and "hi" the record is "ann|hi", a line feed and a zero, 8 bytes. The
    // conversations are closed whatever the outcome.
    const bool ok = connect() && poke(true, z("|\n")) && poke(false, z(subscriber + "|" + text + "\n"));
    disconnect();
    return ok;
  }
  // One attempt without retries, on a conversation of its own, so that it reports the state at
  // this moment and leaves page_ alone.
  bool connectedNow() {
    HCONV c = DdeConnect(inst_, service_, pageTopic_, nullptr);
    if (c) DdeDisconnect(c);
    return c != nullptr;
  }

 private:
  DWORD inst_ = 0;
  HSZ service_ = nullptr, pageTopic_ = nullptr, delimiterTopic_ = nullptr;
  HCONV page_ = nullptr, delimiter_ = nullptr;
};

// Gives each test a private folder with its own copy of the spooler. The tests learn what the
// process did by reading back its log and its spool file there; start() reports only whether the
// launch worked.
class Spooler : public zevtest::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    folder = tmp.file("WinBeep");
    std::filesystem::create_directories(folder);
    // A copy, because one of the tests takes away its execute permission and then deletes it.
    std::filesystem::copy_file(builtSpooler(), folder + "/wbspool");
  }
  void TearDown() override {
    // The process ids come from the log, as start() hands none back. For a spooler that has
    // already exited the kill simply fails and gone() holds at once.
    for (int pid : pids()) {
      ::kill(pid, SIGTERM);
      EXPECT_TRUE(eventually([&] { return gone(pid); })) << pid;
    }
    IsolatedTest::TearDown();
  }

  // The start the pager alert makes: the program found in its folder, run there.
  bool start(std::vector<std::string> arguments = {}) {
    // The name asked for is WBSPOOL.EXE while the file is called wbspool, so the search has to
    // bridge both letter case and extension.
    const std::string program = platform::findProgram(folder, {"WBSPOOL.EXE"});
    if (program.empty()) return false;
    return platform::startProcess({program, std::move(arguments), folder});
  }
  // A file that is not there yet reads as an empty string, so the log can be polled before the
  // spooler has created it.
  std::string read(const char* name) const {
    std::ifstream in(folder + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(read("wbspool.log"));
    // A line without a tab is kept whole: find returns npos, and npos + 1 wraps to 0.
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find('\t') + 1));  // without the time
    return lines;
  }
  bool logged(const std::string& line) const {
    for (const std::string& l : logLines())
      if (l == line) return true;
    return false;
  }
  // Every spooler the log names.
  std::set<int> pids() const {
    // The pattern is searched for anywhere in the line, so it picks up copies that served as well
    // as those that gave up. The set keeps a process named in several lines from being stopped
    // twice.
    std::set<int> out;
    static const std::regex pid("\\(pid ([0-9]+)\\)");
    for (const std::string& l : logLines()) {
      std::smatch m;
      if (std::regex_search(l, m, pid)) out.insert(std::stoi(m[1]));
    }
    return out;
  }
  // Returns the process id in the nth "serving" line, counted from 0, or 0 if there are not that
  // many. seen advances only on matching lines: serving(1) passes the first match with seen at 0
  // and returns the second.
  int serving(size_t nth = 0) const {
    size_t seen = 0;
    static const std::regex line("serving WBSPOOL \\(pid ([0-9]+)\\)");
    for (const std::string& l : logLines()) {
      std::smatch m;
      if (std::regex_match(l, m, line) && seen++ == nth) return std::stoi(m[1]);
    }
    return 0;
  }
  // The lines of the spool file without their time stamp, each as subscriber, tab, text. Only the
  // first tab is cut at, so the one after the subscriber stays.
  std::vector<std::string> spooled() const {
    std::vector<std::string> out;
    std::istringstream in(read("pages.txt"));
    for (std::string l; std::getline(in, l);) out.push_back(l.substr(l.find('\t') + 1));
    return out;
  }

  std::string folder;
};

TEST_F(Spooler, TheDelimiterPokeThenThePageLandOnePageInTheSpoolFile) {
  ASSERT_TRUE(start());
  Pager pager;
  ASSERT_TRUE(pager.send("ann", "hi"));
  // The log is read without waiting. This relies on the spooler having written its lines and the
  // page before it acknowledges the poke.
  const std::vector<std::string> log = logLines();
  const std::vector<std::string> pokes = {
      "poke on Delimiter: 3 bytes 7c 0a 00",
      "delimiter \"|\"",
      "poke on SimplePage: 8 bytes 61 6e 6e 7c 68 69 0a 00",
      "page for ann: hi",
  };
  auto at = log.begin();
  for (const std::string& p : pokes) {
    // Each search starts where the last one ended, which checks the order while allowing other
    // lines in between. Once a line is missing, at stays at the end and the later ones are
    // reported too.
    at = std::find(at, log.end(), p);
    EXPECT_NE(at, log.end()) << "missing or out of order: " << p;
  }
  EXPECT_EQ(spooled(), std::vector<std::string>{"ann\thi"});
  // The time of the page is a local time stamp.
  EXPECT_TRUE(std::regex_match(read("pages.txt"), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\tann\thi\n")));
}

TEST_F(Spooler, WithoutTheProgramTheStartFailsAsNotFoundAndOtherwiseForItsReason) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    DWORD error;
  };
  // The order matters: the first case needs the file present but without execute permission, and
  // the second deletes it.
  const Case cases[] = {
      {"a spooler that cannot be run", [](const std::string& f) { ::chmod((f + "/wbspool").c_str(), 0644); },
       ERROR_ACCESS_DENIED},
      {"no spooler in the folder", [](const std::string& f) { std::filesystem::remove(f + "/wbspool"); },
       ERROR_FILE_NOT_FOUND},
  };
  // In turn, on the same folder.
  for (const Case& c : cases) {
    c.prepare(folder);
    // The alert runs the configured location's spooler by its full name.
    const std::string program = folder + "/wbspool";
    // Cleared so that the error left by the previous case cannot pass for the one expected now.
    SetLastError(0);
    std::string why;
    EXPECT_FALSE(platform::startProcess({program, {}, folder}, &why)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name << ": " << why;
  }
  EXPECT_EQ(platform::findProgram(folder, {"WBSPOOL.EXE"}), "");
}

TEST_F(Spooler, ASecondCopyExitsAtOnceAndPagesKeepReachingTheFirst) {
  ASSERT_TRUE(start());
  // The first copy must be serving before the second starts; otherwise either of them could win
  // the service.
  ASSERT_TRUE(eventually([&] { return serving() != 0; }));
  ASSERT_TRUE(start());
  static const std::regex second("another copy serves WBSPOOL; this one \\(pid ([0-9]+)\\) exits");
  int secondPid = 0;
  ASSERT_TRUE(eventually([&] {
    for (const std::string& l : logLines()) {
      std::smatch m;
      if (std::regex_match(l, m, second)) secondPid = std::stoi(m[1]);
    }
    return secondPid != 0;
  }));
  EXPECT_TRUE(eventually([&] { return gone(secondPid); }));
  Pager pager;
  EXPECT_TRUE(pager.send("bo", "first page"));
  EXPECT_TRUE(pager.send("bo", "second page"));
  EXPECT_EQ(spooled(), (std::vector<std::string>{"bo\tfirst page", "bo\tsecond page"}));
  EXPECT_FALSE(gone(serving()));
  // Index 1 asks for a second "serving" line, and 0 means there is none.
  EXPECT_EQ(serving(1), 0);  // nobody else served
}

TEST_F(Spooler, OneKilledOutrightLeavesNoServiceThatBlocksTheNextStart) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(eventually([&] { return serving() != 0; }));
  const int first = serving();
  // SIGKILL cannot be caught, so the spooler gets no chance to clean up after itself.
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return gone(first); }));
  Pager pager;
  // Its socket is still there, but nobody answers on it.
  EXPECT_TRUE(std::filesystem::exists(platform::ddeServicePath("WBSPOOL")));
  EXPECT_FALSE(pager.connectedNow());
  ASSERT_TRUE(start());
  // The log still holds the killed copy's line, so the new copy is the one at index 1.
  ASSERT_TRUE(eventually([&] { return serving(1) != 0; }));
  EXPECT_TRUE(pager.send("cy", "after the crash"));
  EXPECT_EQ(spooled(), std::vector<std::string>{"cy\tafter the crash"});
}

TEST_F(Spooler, HostilePokesAreRefusedAndTheSpoolFileStaysAsItWas) {
  ASSERT_TRUE(start({"--max-poke", "4096"}));
  Pager pager;
  ASSERT_TRUE(pager.send("di", "before"));
  const std::string before = read("pages.txt");
  ASSERT_TRUE(pager.connect());
  // The delimiter is poked once for the whole test. The accepted page at the end therefore also
  // shows that the refusals neither broke the conversation nor lost the delimiter.
  ASSERT_TRUE(pager.poke(true, z("|\n")));
  struct Case {
    const char* name;
    std::string poke;
    std::string logged;
  };
  // 3 bytes of "di|", 4995 of text, a line feed and a zero make exactly 5000, over the limit of
  // 4096 set at the start.
  const std::string record5000 = z("di|" + std::string(4995, 'x') + "\n");
  const std::string record1MiB = z("di|" + std::string(1 << 20, 'x') + "\n");
  const Case cases[] = {
      {"over the size limit", record5000,
       "refused on SimplePage: " + std::to_string(record5000.size()) + " bytes, over the limit of 4096"},
      {"no delimiter", z("di no delimiter\n"), "refused on SimplePage: no delimiter in the record"},
      {"no terminating zero", "di|no zero\n", "refused on SimplePage: no terminating zero"},
      {"no line feed", z("di|no line feed"), "refused on SimplePage: no line feed at its end"},
      {"a 1 MiB text", record1MiB,
       "refused on SimplePage: " + std::to_string(record1MiB.size()) + " bytes, over the limit of 4096"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(pager.poke(false, c.poke)) << c.name;
    EXPECT_TRUE(logged(c.logged)) << c.name;
    // The comparison covers the raw file, time stamps included, so even a page rewritten with the
    // same text would show if its stamp differed.
    EXPECT_EQ(read("pages.txt"), before) << c.name;
  }
  EXPECT_TRUE(pager.poke(false, z("di|after\n")));
  pager.disconnect();
  EXPECT_EQ(spooled(), (std::vector<std::string>{"di\tbefore", "di\tafter"}));
}

}  // namespace
