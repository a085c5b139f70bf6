// DownloadDlg as a person runs it: the dialog opens, the session runs on
// its tick (an injected clock moves it on while the module's transfers run
// in real time on loopback), and the test reads the status list, the logs,
// the temporary files and the price files. Stop is clicked on the dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "download/services/service.h"
#include "download/scheduler/planner_event.h"
#include "download/scheduler/schedule.h"
#include "download/session/database_import.h"
#include "download/session/dial_status.h"
#include "download/terminal/terminal.h"
#include "platform/base/atomic_file.h"
#include "platform/win32/profile.h"
#include "platform/win32/timer.h"
#include "support/modem/scripted_modem.h"
#include "download/session/download_dlg.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secmaint/download/download_import.h"
#include "shell/dialog_utils.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/windows/billboard.h"
#include "support/httpd/httpd_process.h"
#include "support/pictures.h"
#include "tests/secdb/pricefile_util.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

namespace {

// Runs complete download sessions against loopback servers or a scripted modem and checks what
// they leave behind. A test builds securities, a service entry and requests, then constructs
// DownloadDlg; the modal responder hands the dialog to runDialog, which advances the manual clock,
// pumps messages and calls the test's hook until the dialog ends. The constructor returns after
// that, so the lines below it read final results from the dialog's fields, the saved status lines
// and the files. DownloadSession holds the shared state, and LineSession adds the modem. The
// scoped clock and the import hook have to be in place before the dialog is constructed.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Splits at LF and drops one CR before it, so CR LF and LF files give the same lines. A closing
// line end adds no empty entry: "a\r\nb\r\n" gives two lines. Tests that care about the CR LF
// itself therefore search the raw text as well.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// readlink writes no terminating zero, so the string is built from the returned length. If the
// call fails the length becomes 0 and the result is an empty string.
std::string binFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

// The dial status that runs and the modem's answer to its dial.
DialStatusDlg* g_dial = nullptr;
// Emptied after its first use, so one dial gets one answer. LineSession fills it again for each of
// its tests.
std::function<void()> g_answerDial;
// Runs as a timer callback of the manual clock. The real sleep gives the modem process time to
// react while simulated time races ahead. The answer is held back until the dialog's own timer is
// active and its first attempt is counted; given earlier, it could arrive before the dialog is
// waiting for it.
void paceDial(HWND, UINT, UINT_PTR, DWORD) {
  std::this_thread::sleep_for(std::chrono::microseconds(1500));
  if (g_dial && g_dial->timer.isActive() && g_dial->attempts == 1 && g_answerDial) {
    g_answerDial();
    g_answerDial = nullptr;
  }
}

// Julian day numbers. The first two days are a Saturday and a Sunday, so the five-day range holds
// three weekdays, 3 to 5 November, which is where the three lines per security in the price test
// come from.
constexpr int32_t kFirstDay = 2460981, kLastDay = 2460985;  // 2025-11-01 .. 05

// Fixture for a session with its own program folder, data folder, service list and security list.
// It points application globals at them for one test, and it answers the modal dialogs and message
// boxes that the session opens.
class DownloadSession : public sectest::SecDbTest {
 protected:
  // The base set-up comes first because the folders used below belong to it. The globals are set
  // before any dialog is constructed, since the session finds its modules, logs and temporary
  // files through them.
  void SetUp() override {
    SecDbTest::SetUp();
    previousAppDir = g_appDir;
    g_appDir = VPathString(programDir);
    appSettingsArchive.logDirectory = VPathString(programDir);
    appSettingsArchive.dataDirectory = VPathString(dataDir);
    appSecurityLoader = &loader;
    services = std::make_unique<ServiceList>(programDir);
    // The terminal's key maps lie beside the program.
    for (const char* map : {"ANSI.KEY", "VT102.KEY", "VT52.KEY"})
      std::filesystem::create_symlink(binFolder() + "/" + map, programDir + "/" + map);
    // Releases the inherited responder before its successor is built. With a plain assignment the
    // new one would be constructed first and the old one destroyed after it, which is the wrong
    // order for scoped objects.
    responder.reset();
    // Dialogs are run to their end by runDialog. Any other request is treated as a message box:
    // its text is kept in boxes for the test to read, and boxAnswer is returned as the button
    // pressed.
    responder = std::make_unique<platform::ScopedModalResponder>([this](const ModalRequest& r) -> INT_PTR {
      if (r.kind == ModalKind::Dialog) return runDialog(r);
      boxes.push_back(r.text);
      return boxAnswer;
    });
  }
  // The responder goes first because its lambda captures this fixture and uses its members. The
  // saved program folder is put back so that the next test does not inherit a temporary path.
  void TearDown() override {
    responder.reset();
    services.reset();
    list.reset();
    g_appDir = previousAppDir;
    appSettingsArchive.logDirectory = VPathString();
    appSettingsArchive.dataDirectory = VPathString();
    SecDbTest::TearDown();
  }

  // Writes one security file per symbol, in a folder named after its first letter: "AAA" becomes
  // "a/aaa.SEC". The list is then built by scanning the data folder, so the files have to exist
  // first. A failed ASSERT leaves this function but not the calling test, which goes on with
  // whatever list there is.
  void makeList(const std::vector<std::string>& symbols) {
    for (const auto& s : symbols) {
      std::string lower = s;
      for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      ASSERT_EQ(saveDaily(lower.substr(0, 1) + "/" + lower + ".SEC", 3, s.c_str(), nullptr, ("Name " + s).c_str()), 0);
    }
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(1));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), int32_t(symbols.size()));
  }
  // Adds a service with the settings of the internet tests. LineSession changes fields through the
  // returned pointer afterwards, so it depends on the list holding this same object.
  Service* addService(const std::string& name, const std::string& net, const std::string& module) {
    auto* s = new Service;
    s->name = name;
    s->netName = net;
    s->fromModule = 1;
    s->moduleFile = module;
    s->connectionType = 2;
    s->downloadMode = 2;
    s->scaleCode = 1;
    s->userId = "user";
    // A distinctive value, so that a search for "hunter2" in logs and status lines shows whether
    // the password leaked into them.
    s->password = "hunter2-secret";
    services->services.add(s);
    return s;
  }
  // The internet service, its module linked into the program folder and
  // pointed at base (and a CA file).
  void internetService(const std::string& base, const std::string& ca = "") {
    // create_symlink throws if the link already exists, so this can be called once per test. The
    // module's settings file lies beside the link; the temporary stream closes it at the end of
    // its statement, before any session can read it.
    std::filesystem::create_symlink(binFolder() + "/zevinet.dsm", programDir + "/zevinet.dsm");
    std::ofstream(programDir + "/zevinet.ini") << "BaseUrl=" << base << "\nCaFile=" << ca << "\n";
    addService("ZEV Internet", "Internet", "zevinet.dsm");
  }
  // The data server's web interface on the simulated 2025-12-06 (seed 5),
  // the list AAA, BBB, CCC and the internet service pointed at it.
  std::unique_ptr<zevtest::ServerProcess> internetMarket(const zevtest::TempDir& serverDir, int port) {
    // The HTTP port is given as 0 and the real one is read back from the server below. The fixed
    // seed and time make the market repeatable; the time falls on a Saturday, so the last weekday
    // before it is 5 December.
    auto server = std::make_unique<zevtest::ServerProcess>(
        serverDir.path(), "zevdataserver",
        std::vector<std::string>{"--port", std::to_string(port), "--seed", "5", "--time", "1765000000", "--http", "0"});
    // Returned even when it did not start, so that the test can assert on ready() and print the
    // failure text. The list and the service are not created in that case.
    if (!server->ready()) return server;
    makeList({"AAA", "BBB", "CCC"});
    internetService("http://127.0.0.1:" + server->value("http"));
    return server;
  }
  // Builds daily price requests for the fixed five-day range. The dialog takes an array of
  // pointers, and these point into the member vector: they stay valid until the next call, which
  // clears it.
  std::vector<DownloadRequest*> requestsFor(const std::vector<std::string>& symbols) {
    requests.clear();
    for (const auto& s : symbols) {
      DownloadRequest r{};
      // The position in the scanned list, not in the symbols argument. The module writes it as the
      // first field of its price lines, so the list must not be rebuilt between this call and the
      // download.
      r.index = static_cast<int16_t>(list->indexOfSymbol(s.c_str(), 0));
      session::copyText(r.symbol, sizeof r.symbol, s);
      r.typeLetter = 'S';
      r.six = 6;
      r.firstDay = kFirstDay;
      r.lastDay = kLastDay;
      r.period = 'D';
      r.collectFlags = 0x01;
      requests.push_back(r);
    }
    // Pointers are taken in a second loop because push_back may move the elements while the vector
    // is still growing.
    std::vector<DownloadRequest*> out;
    for (auto& r : requests) out.push_back(&r);
    return out;
  }

  // The dialog's run: the clock moves 50 ms a step while a little real time
  // passes, until the dialog ends; `during` acts on it between steps, and
  // when the session is over without closing itself, Close is clicked.
  INT_PTR runDialog(const ModalRequest& r) {
    // Two kinds of dialog arrive here, and the dial status can arrive while the download dialog's
    // own call is still running. Whatever is not a DialStatusDlg is cast to DownloadDlg without a
    // check, so a further kind of dialog would need its own branch before that cast.
    auto* d = static_cast<DialogSession*>(r.object);
    if (auto* dial = dynamic_cast<DialStatusDlg*>(static_cast<VDialog*>(d->client))) {
      // The dial status inside the session. A timer of the clock lets a
      // little real time pass for every 50 ms the waits move it on, and
      // gives the modem's answer while the dialog waits for it.
      g_dial = dial;
      const UINT_PTR pace = SetTimer(nullptr, 0, 50, &paceDial);
      // 4000 steps of 50 ms limit this loop to 200 simulated seconds, well beyond the 45 second
      // connect timeout that LineSession sets.
      for (int i = 0; i < 4000 && !d->ended(); ++i) clock.advance(50);
      KillTimer(nullptr, pace);
      g_dial = nullptr;
      // Copied out now because the dial dialog is gone by the time the test can look at it.
      dialAttempts = dial->attempts;
      return d->answer();
    }
    auto* dlg = static_cast<DownloadDlg*>(d->client);
    // Lets code outside the loop, such as an import hook, reach the running dialog and click on
    // it.
    session_ = d;
    // The limit is in real time because transfers do not follow the manual clock; a session that
    // hangs fails the test instead of blocking the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d->ended() && std::chrono::steady_clock::now() < end) {
      clock.advance(50);
      platform::pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Called on each step, before the checks that click Close, so the hook can still act on a
      // session that has just finished. It may run hundreds of times, which is why the tests guard
      // their actions with flags of their own.
      if (during) during(dlg, d);
      // The normal end: the session is finished and Close is available. The status lines are read
      // before the click, while the list window still exists.
      if (autoClose && dlg->finished && dlg->closeButton->isEnabled() && !d->ended()) {
        statusAtEnd = statusLines(dlg);
        d->click(dlg->closeButton->id());
      }
      // A session that fails before it gets going never sets finished, so failed together with an
      // enabled Close button counts as its end. Without this branch such a test would run into the
      // 30 second limit.
      if (autoClose && dlg->closeButton->isEnabled() && !dlg->finished && dlg->failed && !d->ended()) {
        statusAtEnd = statusLines(dlg);
        d->click(dlg->closeButton->id());
      }
    }
    // Covers a dialog that closed by itself and one that ran out of time, since neither passed
    // through the branches above.
    if (statusAtEnd.empty()) statusAtEnd = statusLines(dlg);
    session_ = nullptr;
    // Reports the timeout as a test failure, then clicks Close so that the dialog does not stay
    // open.
    if (!d->ended()) {
      ADD_FAILURE() << "the session did not end";
      d->click(dlg->closeButton->id());
    }
    return d->answer();
  }
  // Copies the text of the list control, so the result outlives the dialog's windows.
  static std::vector<std::string> statusLines(DownloadDlg* dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg->statusList->count(); ++i) {
      VString s;
      dlg->statusList->getString(i, s);
      out.push_back(s.str());
    }
    return out;
  }
  // Looks at the lines saved by runDialog, so it is meaningful once the dialog's constructor has
  // returned. It matches part of a line because a status line may carry more than its message.
  bool anyStatus(const std::string& part) const {
    for (auto& l : statusAtEnd)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Loads the security from disk on each call, so it sees what the import saved and not an older
  // copy. A security that cannot be loaded, or that has no records, gives -1, which no price in
  // these tests equals.
  float lastClose(const char* symbol) {
    std::unique_ptr<Security> s(loader.newSecurityOfItem(list.get(), list->indexOfSymbol(symbol, 0)));
    return s && s->recordCount ? s->closeAt(s->recordCount - 1) : -1.0f;
  }
  // Formats the newest record's date as YYYYMMDD, the form used in the download files, so the two
  // compare as plain strings. An unreadable or empty security gives an empty string.
  std::string lastDate(const char* symbol) {
    std::unique_ptr<Security> s(loader.newSecurityOfItem(list.get(), list->indexOfSymbol(symbol, 0)));
    if (!s || !s->recordCount) return "";
    Date d(s->dateAt(s->recordCount - 1));
    int m, dd, y;
    d.getDate(m, dd, y);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
    return buf;
  }
  // -1 means the security could not be loaded, which keeps it apart from one with 0 records.
  int recordsOf(const char* symbol) {
    std::unique_ptr<Security> s(loader.newSecurityOfItem(list.get(), list->indexOfSymbol(symbol, 0)));
    return s ? s->recordCount : -1;
  }

  VPathString previousAppDir;
  // Stands still unless a step advances it. It takes effect once a test installs it with
  // ScopedClock, which must outlive the dialog.
  platform::ManualClock clock;
  SecurityLoader loader;
  std::unique_ptr<ServiceList> services;
  std::unique_ptr<SecurityList> list;
  // Storage behind the pointers that requestsFor returns; it has to stay unchanged while a dialog
  // uses them.
  std::vector<DownloadRequest> requests;
  // Optional test hook that plays the user or the remote side while the session runs.
  std::function<void(DownloadDlg*, DialogSession*)> during;
  std::vector<std::string> statusAtEnd;
  // Read at the moment a box opens, so a test can change it shortly before it causes one.
  INT_PTR boxAnswer = IDOK;
  // Set while a DownloadDlg runs and null otherwise; the dial status does not change it.
  DialogSession* session_ = nullptr;
  int dialAttempts = 0;
  // When false, runDialog leaves Close alone, and the session must end by itself within the time
  // limit.
  bool autoClose = true;
};

TEST_F(DownloadSession, InternetDownloadFillsThePriceFiles) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  zevtest::TempDir serverDir;
  // The process id spreads test processes that run side by side over ports 25000 to 44999; id
  // 12345, for example, gives 37345.
  auto server = internetMarket(serverDir, 25000 + getpid() % 20000);
  ASSERT_TRUE(server->ready()) << server->failure();
  auto req = requestsFor({"AAA", "BBB", "CCC"});
  // Taken before the download, as the count that each security must exceed afterwards. AAA can
  // stand for the others because makeList saves them with the same arguments.
  const int before = recordsOf("AAA");
  // The constructor runs the whole session and returns when the dialog has closed, so the checks
  // can follow at once.
  DownloadDlg dlg(nullptr, list.get(), req.data(), 3, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  EXPECT_EQ(dlg.dataChanged, 1);
  // Three weekdays for each security, each line "<position>,YYYYMMDD,o,h,l,c,v".
  const auto tmp = linesOf(slurp(programDir + "/security.tmp"));
  // Three securities times three weekdays.
  ASSERT_EQ(tmp.size(), 9u);
  EXPECT_TRUE(std::regex_match(tmp[0], std::regex(R"(\d,20251103,[0-9.]+,[0-9.]+,[0-9.]+,[0-9.]+,\d+)"))) << tmp[0];
  EXPECT_NE(slurp(programDir + "/security.tmp").find("\r\n"), std::string::npos);
  // Each price file ends with the three downloaded days, their closes as sent.
  for (int k = 0; k < 3; ++k) {
    const char* symbol = k == 0 ? "AAA" : k == 1 ? "BBB" : "CCC";
    EXPECT_GT(recordsOf(symbol), before) << symbol;
    const std::string& last = tmp[static_cast<size_t>(3 * list->indexOfSymbol(symbol, 0) + 2)];
    std::vector<std::string> f;
    std::stringstream in(last);
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    ASSERT_EQ(f.size(), 7u);
    // f[5] is the close, after position, date, open, high and low. The tolerance allows for the
    // price being stored as a float while the file holds decimal text.
    EXPECT_NEAR(lastClose(symbol), std::stod(f[5]), 1e-3) << symbol;
    EXPECT_EQ(lastDate(symbol), f[1]) << symbol;
  }
  // download.log holds the status lines: "MM/DD/YY hh:mm:ss AM - text".
  const auto log = linesOf(slurp(programDir + "/download.log"));
  ASSERT_FALSE(log.empty());
  for (const auto& l : log)
    EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d (AM|PM) - .*)"))) << l;
  EXPECT_TRUE(anyStatus(app::formatMessage(app::idText(1101), {app::fmt::arg(3)})));
  // The password never reaches the log or the list.
  EXPECT_EQ(slurp(programDir + "/download.log").find("hunter2"), std::string::npos);
  for (const auto& l : statusAtEnd) EXPECT_EQ(l.find("hunter2"), std::string::npos);
}

// Fundamentals end to end: the requests of a native list (0x04 with 0x01)
// bring each security's current values from the data server into
// "fund.tmp" as one snapshot, and the update stores them in the securities;
// a price-only request brings none.
TEST_F(DownloadSession, InternetFundamentalsReachTheSecurities) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  zevtest::TempDir serverDir;
  auto server = internetMarket(serverDir, 27000 + getpid() % 20000);
  ASSERT_TRUE(server->ready()) << server->failure();
  auto req = requestsFor({"AAA", "BBB", "CCC"});
  // 0x05 is 0x04 with 0x01, fundamentals along with prices. BBB gets 0x01 alone and serves as the
  // control that must stay without values.
  for (DownloadRequest* r : req) r->collectFlags = std::string(r->symbol) == "BBB" ? 0x01 : 0x05;
  DownloadDlg dlg(nullptr, list.get(), req.data(), 3, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  const std::string fund = slurp(programDir + "/fund.tmp");
  const auto lines = linesOf(fund);
  // A mark line, a heading line, and one line each for AAA and CCC.
  ASSERT_EQ(lines.size(), 4u) << fund;
  EXPECT_EQ(lines[0], "_SNAPSHOT_");
  EXPECT_EQ(lines[1], "SYMB\tDATE\tEPS\tDIV\tPE");
  EXPECT_NE(fund.find("\r\n"), std::string::npos);
  // Keyed by symbol, so the checks below do not depend on the order in which the values arrived.
  std::map<std::string, std::vector<std::string>> sent;
  for (size_t k = 2; k < lines.size(); ++k) {
    std::vector<std::string> f;
    std::stringstream in(lines[k]);
    for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
    ASSERT_EQ(f.size(), 5u) << lines[k];
    // The simulated day is a Saturday, so the values carry the date of the Friday before it.
    EXPECT_EQ(f[1], "20251205");
    sent[f[0]] = f;
  }
  ASSERT_EQ(sent.size(), 2u);
  for (const char* symbol : {"AAA", "BBB", "CCC"}) {
    std::unique_ptr<Security> s(loader.newSecurityOfItem(list.get(), list->indexOfSymbol(symbol, 0)));
    ASSERT_NE(s, nullptr) << symbol;
    const char* keys[] = {"EPS", "DIV", "PE"};
    for (int k = 0; k < 3; ++k) {
      float v = 0;
      DateValue d = 0;
      const bool has = s->getFundamental(keys[k], &v, &d) != 0;
      if (std::string(symbol) == "BBB") {
        // Absent may show in two ways: the lookup finds nothing, or it finds an entry holding the
        // placeholder value. Both are accepted.
        EXPECT_FALSE(has && v != NO_FUNDAMENTAL_VALUE) << symbol << " " << keys[k];
        continue;
      }
      ASSERT_TRUE(has) << symbol << " " << keys[k];
      // The first two columns are symbol and date, so key k lies in column k + 2: EPS in 2, DIV in
      // 3, PE in 4.
      EXPECT_NEAR(v, std::stod(sent[symbol][size_t(k) + 2]), 1e-4) << symbol << " " << keys[k];
      EXPECT_EQ(d, dateValueAtNoon(12, 5, 2025)) << symbol << " " << keys[k];
    }
  }
}

// The update journals the requested securities at once and suspends the
// list's own journal lines while it stores them: a security saved during
// the update finds the journal holding the request lines alone. Afterwards
// the switch is back on and the index written.
TEST_F(DownloadSession, TheUpdateJournalsTheRequestsOnceAndSuspendsTheListsOwnLines) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  zevtest::TempDir serverDir;
  auto server = internetMarket(serverDir, 29000 + getpid() % 20000);
  ASSERT_TRUE(server->ready()) << server->failure();
  auto req = requestsFor({"AAA", "BBB", "CCC"});
  const std::string journal = list->directory().str() + "/SECMOD.txn";
  std::vector<std::vector<std::string>> seen;
  std::vector<int16_t> switchSeen;
  // The journal is gone once the update is over, so it has to be read while files are being
  // replaced. At each replacement the hook records the journal's lines and the state of the
  // switch; it changes neither the step nor the sizes it is given.
  platform::ScopedAtomicFileHook hook([&](platform::AtomicStep step, size_t, size_t&) {
    if (step == platform::AtomicStep::Replaced && std::filesystem::exists(journal)) {
      seen.push_back(linesOf(slurp(journal)));
      switchSeen.push_back(list->journalOn());
    }
    return 0;
  });
  DownloadDlg dlg(nullptr, list.get(), req.data(), 3, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  // The three saves of the update with the switch off (the index written
  // after them may meet the journal too, with the switch back on).
  int suspended = 0;
  for (size_t k = 0; k < seen.size(); ++k) {
    // Three requests give three lines. A fourth in any snapshot would mean that the list had
    // journaled a save of its own on top of them.
    EXPECT_EQ(seen[k].size(), 3u) << k << ": " << ::testing::PrintToString(seen[k]);
    for (const std::string& l : seen[k]) EXPECT_EQ(l.rfind("A ", 0), 0u) << l;
    // Adds 1 for each snapshot taken while the switch was off.
    suspended += switchSeen[k] == 0;
  }
  EXPECT_GE(suspended, 3);
  EXPECT_EQ(list->journalOn(), 1);
  EXPECT_FALSE(std::filesystem::exists(journal)) << "the index was written at once";
}

// AAA arrives whole, BBB is answered with 404, and CCC breaks off after 5 bytes and stalls, so the
// session cannot finish until Stop is clicked. The two days of AAA have to reach its price file
// all the same.
TEST_F(DownloadSession, StopDuringAStalledTransferImportsWhatArrived) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  std::filesystem::create_directories(tmp.file("www/eod"));
  std::ofstream(tmp.file("www/eod/AAA")) << "20251103,10.0,11.0,9.0,10.5,1000\r\n20251104,10.0,12.0,9.0,11.0,2000\r\n";
  std::ofstream(tmp.file("www/eod/CCC")) << "20251103,10.0,11.0,9.0,10.5,1000\r\n";
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false, {"/eod/CCC cut=5 stall", "/eod/BBB status=404"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  makeList({"AAA", "BBB", "CCC"});
  internetService(httpd.base());
  auto req = requestsFor({"AAA", "BBB", "CCC"});
  const int before = recordsOf("AAA");
  zevtest::Picture mid;
  bool clicked = false, phaseShown = false, lineShown = false;
  RECT phasePlace{};
  HFONT statusFont = nullptr, stopFont = nullptr;
  during = [&](DownloadDlg* dlg, DialogSession* d) {
    // One click is enough, and a finished session has nothing left to stop.
    if (clicked || dlg->finished) return;
    const auto lines = statusLines(dlg);
    bool got404 = false;
    // The 404 line for BBB is the signal that the download has moved past AAA, so the click comes
    // after AAA's data is in.
    for (auto& l : lines) got404 |= l.find("BBB: the server answered 404") != std::string::npos;
    if (!got404) return;
    // Mid-download: AAA in, BBB missing, CCC stalled.
    mid = zevtest::saveWindowPicture(d->hwnd(), "download_session_mid_download");
    // Window states, places and fonts are read here because the windows no longer exist when the
    // constructor returns; the checks follow below.
    phaseShown = dlg->phaseBoard->bitmap != nullptr && !dlg->phaseBoard->isHidden();
    lineShown = dlg->lineBoard->bitmap != nullptr && !dlg->lineBoard->isHidden();
    RECT pr{};
    dlg->phaseBoard->getRel(pr);
    phasePlace = pr;
    statusFont = reinterpret_cast<HFONT>(SendMessage(dlg->statusList->hwnd(), WM_GETFONT, 0, 0));
    stopFont = reinterpret_cast<HFONT>(SendMessage(dlg->stopButton->hwnd(), WM_GETFONT, 0, 0));
    clicked = true;
    d->click(dlg->stopButton->id());
  };
  const auto t0 = std::chrono::steady_clock::now();
  DownloadDlg dlg(nullptr, list.get(), req.data(), 3, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  // Measured in real time and well under the 30 second limit of runDialog, so it shows that Stop
  // broke the stall and the test did not just time out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  ASSERT_TRUE(clicked) << ::testing::PrintToString(statusAtEnd);
  EXPECT_TRUE(dlg.stopped);
  EXPECT_FALSE(dlg.endedNormally());
  EXPECT_EQ(dlg.dataChanged, 1);
  EXPECT_GT(recordsOf("AAA"), before);
  EXPECT_EQ(lastDate("AAA"), "20251104");
  EXPECT_FLOAT_EQ(lastClose("AAA"), 11.0f);
  // A security the server did not have keeps its records as they were.
  EXPECT_EQ(recordsOf("BBB"), before);
  EXPECT_TRUE(anyStatus("ZEV Internet: stopped"));
  ASSERT_TRUE(zevtest::notBlank(mid)) << mid.error;
  EXPECT_TRUE(phaseShown);
  EXPECT_TRUE(lineShown);
  // The status log in the application's list font, the buttons in the
  // dialog's own.
  EXPECT_EQ(statusFont, ApplicationListFont());
  EXPECT_NE(stopFont, ApplicationListFont());
  // Logged in: the teal login picture where the phase board lies.
  ASSERT_FALSE(dlg.pictures.empty());
  EXPECT_TRUE(zevtest::holds(mid, phasePlace, RGB(0, 128, 128), 500));
}

// Stop while the update runs asks first; No lets the update go on.
TEST_F(DownloadSession, StopDuringTheUpdateAsksAndNoGoesOn) {
  platform::ScopedClock scoped(clock);
  DownloadDlg* running = nullptr;
  int asked = 0;
  // The importer is called while the update is running, which makes it the place to click Stop at
  // exactly that time. The test is limited to the price import, so another kind of import job does
  // not bring up a second question.
  session::ScopedDatabaseImportHook importer([&](const session::ImportJob& job) {
    if (job.kind == session::ImportKind::Prices && session_) {
      running = static_cast<DownloadDlg*>(session_->client);
      // Must be set before the click, because the question is asked and answered inside it. The
      // box count on the next lines is already up to date for the same reason.
      boxAnswer = IDNO;
      session_->click(running->stopButton->id());
      asked = static_cast<int>(boxes.size());
    }
    return secmaint::importDownloadFile(job);
  });
  std::filesystem::create_directories(tmp.file("www/eod"));
  std::ofstream(tmp.file("www/eod/AAA")) << "20251103,10.0,11.0,9.0,10.5,1000\r\n";
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  makeList({"AAA"});
  internetService(httpd.base());
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  ASSERT_NE(running, nullptr);
  ASSERT_EQ(asked, 1) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0], app::idText(5596));
  // Answering No has to leave no trace: no cancel request, no stopped mark, and the price imported
  // as usual.
  EXPECT_EQ(dlg.cancelRequested, 0);
  EXPECT_FALSE(dlg.stopped);
  EXPECT_TRUE(dlg.endedNormally());
  EXPECT_EQ(lastDate("AAA"), "20251103");
}

// An unattended session (the scheduler's) that is stopped marks the
// schedule's entries spent and closes by itself.
TEST_F(DownloadSession, AnUnattendedStopMarksTheScheduleAndCloses) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  Schedule schedule;
  // Kept as a pointer so that the marks the session leaves on the entry can be read after the
  // dialog has closed.
  auto* entry = new PlannerEvent;
  entry->frequency = 1;
  schedule.append(entry);
  scheduler::setProgramSchedule(&schedule);
  std::filesystem::create_directories(tmp.file("www/eod"));
  std::ofstream(tmp.file("www/eod/AAA")) << "20251103,10.0,11.0,9.0,10.5,1000\r\n";
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false, {"/eod/AAA cut=3 stall"});
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  makeList({"AAA"});
  internetService(httpd.base());
  auto req = requestsFor({"AAA"});
  // The block the event stored when it was edited.
  std::vector<char> block(776, 0);
  std::memcpy(block.data(), "ZEVINET1", 8);
  const std::string base = httpd.base();
  std::memcpy(block.data() + 8, base.data(), base.size());
  // With automatic closing on, runDialog would click Close and hide a session that fails to close
  // itself.
  autoClose = false;
  bool clicked = false;
  during = [&](DownloadDlg* dlg, DialogSession* d) {
    // The transfer stalls after 3 bytes, so the session is still under way when the login picture
    // appears and the click is a real interruption.
    if (!clicked && dlg->pictureState == DownloadDlg::Login) {
      clicked = true;
      d->click(dlg->stopButton->id());
    }
  };
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, block.data(), static_cast<int32_t>(block.size()), "ZEV Internet",
                  "Internet", DownloadDlg::UpdateSecurities);
  // Clears the global pointer before the local schedule it refers to goes out of scope.
  scheduler::setProgramSchedule(nullptr);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(dlg.unattended, 1);
  EXPECT_TRUE(dlg.stopped);
  EXPECT_EQ(entry->hasRun, 1);
  EXPECT_EQ(entry->lastRunFailed, 1);
  // The caller's block was used, not one of the module's set-up.
  EXPECT_EQ(dlg.runtimeBlock, static_cast<void*>(block.data()));
}

// An import that could not save a security is a failed update: reported,
// and the session did not end normally.
TEST_F(DownloadSession, AnAbortedImportIsAFailedUpdate) {
  platform::ScopedClock scoped(clock);
  // Reports an aborted import without touching any price file. The download before it succeeds, so
  // the failure that the session reports can come from the import alone.
  session::ScopedDatabaseImportHook importer([](const session::ImportJob&) {
    session::ImportOutcome o;
    o.aborted = true;
    return o;
  });
  std::filesystem::create_directories(tmp.file("www/eod"));
  std::ofstream(tmp.file("www/eod/AAA")) << "20251103,10.0,11.0,9.0,10.5,1000\r\n";
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  makeList({"AAA"});
  internetService(httpd.base());
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.importAborted);
  EXPECT_FALSE(dlg.endedNormally());
  EXPECT_TRUE(anyStatus(app::idText(4191)));
}

// News headlines from the data server: the module's headline file and
// GetNewsHeadline, counted in the report; no price import.
TEST_F(DownloadSession, HeadlinesAreCountedWithoutAnImport) {
  platform::ScopedClock scoped(clock);
  int imports = 0;
  session::ScopedDatabaseImportHook importer([&](const session::ImportJob& job) {
    ++imports;
    return secmaint::importDownloadFile(job);
  });
  zevtest::TempDir serverDir;
  const int port = 27000 + getpid() % 20000;
  zevtest::ServerProcess server(serverDir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "5", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  makeList({"MSFT"});
  internetService("http://127.0.0.1:" + server.value("http"));
  auto req = requestsFor({"MSFT"});
  // Replaces the 0x01 that requestsFor set, so the request asks for headlines and no prices.
  req[0]->collectFlags = 0x08;
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::NewsHeadlines);
  EXPECT_TRUE(dlg.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  EXPECT_EQ(imports, 0);
  // New headlines count as changed data even though no import took place.
  EXPECT_EQ(dlg.dataChanged, 1);
  const auto headlines = linesOf(slurp(programDir + "/DDCNEWS.HDR"));
  ASSERT_FALSE(headlines.empty());
  // The symbol stands behind the first tab, after the headline's key, and is followed by a space.
  for (const auto& h : headlines) EXPECT_NE(h.find("\tMSFT "), std::string::npos) << h;
  // The reported count has to equal the number of lines in the headline file, whatever number the
  // server produced.
  EXPECT_TRUE(anyStatus(app::formatMessage(app::idText(5253), {app::fmt::arg(static_cast<int32_t>(headlines.size()))})))
      << ::testing::PrintToString(statusAtEnd);
}

// The story path: the keys of a headline download asked for again as
// story requests (0x10), each story behind its 0x01 mark in NEWSTORY.TMP,
// counted, and nothing imported.
TEST_F(DownloadSession, StoriesOfTheHeadlinesKeysAreFetchedAndCounted) {
  platform::ScopedClock scoped(clock);
  int imports = 0;
  session::ScopedDatabaseImportHook importer([&](const session::ImportJob& job) {
    ++imports;
    return secmaint::importDownloadFile(job);
  });
  zevtest::TempDir serverDir;
  const int port = 28000 + getpid() % 20000;
  zevtest::ServerProcess server(serverDir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "5", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  makeList({"MSFT"});
  internetService("http://127.0.0.1:" + server.value("http"));
  auto req = requestsFor({"MSFT"});
  req[0]->collectFlags = 0x08;
  {
    // Lives in a scope of its own, so the headline dialog is destroyed before the story dialog
    // opens. Its headline file stays in the program folder and supplies the keys.
    DownloadDlg headlines(nullptr, list.get(), req.data(), 1, nullptr, 0, "ZEV Internet", "Internet",
                          DownloadDlg::NewsHeadlines);
    ASSERT_TRUE(headlines.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  }
  std::vector<std::string> keys;
  // The key is the text before the first tab of a headline line.
  for (const auto& h : linesOf(slurp(programDir + "/DDCNEWS.HDR"))) keys.push_back(h.substr(0, h.find('\t')));
  ASSERT_GE(keys.size(), 2u);
  // Two stories are enough to show that they are kept apart and in order, and they fix the count
  // expected in the report at 2.
  keys.resize(2);

  std::vector<DownloadRequest> stories;
  for (const auto& k : keys) {
    DownloadRequest r{};
    // Numbers the story within this batch. The symbol field holds a story key here, so a position
    // in the security list would make no sense.
    r.index = static_cast<int16_t>(stories.size());
    session::copyText(r.symbol, sizeof r.symbol, k);
    r.typeLetter = 'S';
    r.collectFlags = 0x10;
    stories.push_back(r);
  }
  std::vector<DownloadRequest*> storyReq;
  for (auto& r : stories) storyReq.push_back(&r);
  // Drops the lines of the headline session, so that a match further down can come from the story
  // session alone.
  statusAtEnd.clear();
  DownloadDlg dlg(nullptr, list.get(), storyReq.data(), static_cast<int32_t>(storyReq.size()), nullptr, 0,
                  "ZEV Internet", "Internet", DownloadDlg::NewsStories);
  EXPECT_TRUE(dlg.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  EXPECT_EQ(imports, 0);
  const std::string got = slurp(programDir + "/NEWSTORY.TMP");
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), '\x01');
  std::vector<std::string> marked;
  // Collects what follows each mark up to the end of its line. With the mark at 0 and "K1" behind
  // it, the line end is found at 3, and 3 - 0 - 1 = 2 characters are taken. Comparing the whole
  // list checks number and order together.
  for (size_t at = got.find('\x01'); at != std::string::npos; at = got.find('\x01', at + 1))
    marked.push_back(got.substr(at + 1, got.find("\r\n", at) - at - 1));
  EXPECT_EQ(marked, keys);
  for (const auto& k : keys) EXPECT_NE(got.find("for article " + k + "."), std::string::npos) << k;
  EXPECT_TRUE(anyStatus(app::formatMessage(app::idText(5255), {app::fmt::arg(int32_t(2))})))
      << ::testing::PrintToString(statusAtEnd);
  // The headlines of the first download are left as they were.
  EXPECT_FALSE(slurp(programDir + "/DDCNEWS.HDR").empty());
}

// The server answers, but with an empty file. That is a normal end and not an error; dataChanged
// staying 0 is what tells the caller that nothing new arrived.
TEST_F(DownloadSession, AnEmptyDownloadChangesNothing) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  std::filesystem::create_directories(tmp.file("www/eod"));
  std::ofstream(tmp.file("www/eod/AAA")) << "";
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  makeList({"AAA"});
  internetService(httpd.base());
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.endedNormally());
  EXPECT_EQ(dlg.dataChanged, 0);
}

TEST_F(DownloadSession, WithoutTheImporterTheUpdateFails) {
  platform::ScopedClock scoped(clock);
  // A null hook stands for a program without an importer. The file downloads as usual, and the
  // update step is what fails, with a message of its own.
  session::ScopedDatabaseImportHook none(nullptr);
  std::filesystem::create_directories(tmp.file("www/eod"));
  std::ofstream(tmp.file("www/eod/AAA")) << "20251103,10.0,11.0,9.0,10.5,1000\r\n";
  zevtest::Httpd httpd(tmp.path(), tmp.file("www"), false);
  ASSERT_TRUE(httpd.ready()) << httpd.failure();
  makeList({"AAA"});
  internetService(httpd.base());
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "ZEV Internet", "Internet", DownloadDlg::UpdateSecurities);
  EXPECT_FALSE(dlg.endedNormally());
  EXPECT_TRUE(anyStatus(app::idText(4190)));
}

// The module file exists here, unlike in the test for one that is not there, and the status line
// differs accordingly. The session fails without finishing, so runDialog closes it through its
// failed branch.
TEST_F(DownloadSession, AModuleWithoutServiceAppDataDoesNotStart) {
  platform::ScopedClock scoped(clock);
  std::filesystem::create_symlink(std::string(FAKE_DSM_DIR) + "/lookup.dsm", programDir + "/lookup.dsm");
  addService("Vendor", "Net", "lookup.dsm");
  makeList({"AAA"});
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "Vendor", "Net", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.failed);
  EXPECT_TRUE(anyStatus(app::formatMessage(app::idText(4198), {app::fmt::arg("Vendor")})));
}

// No file of this name is linked into the program folder. The failure must appear in the status
// list, naming the service.
TEST_F(DownloadSession, AMissingModuleIsReported) {
  platform::ScopedClock scoped(clock);
  addService("Vendor", "Net", "nothere.dsm");
  makeList({"AAA"});
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "Vendor", "Net", DownloadDlg::UpdateSecurities);
  EXPECT_TRUE(dlg.failed);
  EXPECT_TRUE(anyStatus(app::formatMessage(app::idText(4155), {app::fmt::arg("Vendor")})));
}

TEST_F(DownloadSession, AnOverflowingStatusListDropsAHundredLines) {
  platform::ScopedClock scoped(clock);
  addService("Vendor", "Net", "nothere.dsm");
  makeList({"AAA"});
  auto req = requestsFor({"AAA"});
  std::vector<std::string> after;
  during = [&](DownloadDlg* dlg, DialogSession*) {
    // The hook runs on each step; a filled result shows that the lines were already added.
    if (!after.empty()) return;
    // Lowered so that 160 lines are enough to overflow the list once.
    dlg->statusCapacity = 150;
    for (int i = 0; i < 160; ++i) dlg->statusLine("line " + std::to_string(i));
    after = statusLines(dlg);
  };
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "Vendor", "Net", DownloadDlg::UpdateSecurities);
  // The list filled at 150 lines (the missing module's line and 149 more),
  // lost its first 100 and said so, then took the rest.
  ASSERT_EQ(after.size(), 150u - 100u + 1u + 11u);
  EXPECT_NE(after[50].find("Cleared First 100 Records from Download Status"), std::string::npos);
  EXPECT_NE(after.back().find("line 159"), std::string::npos);
}


// Gives the form that the modem's send command takes, so line ends and other control bytes survive
// the one-line command: "A\r" becomes "410d". The loop variable is unsigned because a byte above
// 127 would otherwise give a negative index.
std::string hexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// The reverse of hexOf, for blocks that the fake module logs as hex. An odd last digit is ignored,
// and a pair that does not start with a hex digit makes stoi throw.
std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// A line session on zevmodem: the dial, the logon script, the logon block,
// the request list, bytes both ways, the two temporary files, the hang-up
// and the import with the service's scale.
class LineSession : public DownloadSession {
 protected:
  // Builds on the base set-up and then connects the pieces of a line session: the scripted modem,
  // the port setting that leads to it, the fake module and a service that dials. The base part
  // must run first because it creates the service list and the responder.
  void SetUp() override {
    DownloadSession::SetUp();
    const std::string folder = tmp.file("modem");
    std::filesystem::create_directories(folder);
    // Dial commands get no reply and other commands get OK. The answer to a dial comes from
    // g_answerDial instead, once the dialog is known to be waiting.
    modem = std::make_unique<zevtest::ScriptedModem>(folder, "answer ATDT SILENT\ndefault OK\n");
    ASSERT_TRUE(modem->ready()) << modem->failure();
    // The answer as the modem gives it: carrier up, then the CONNECT line.
    g_answerDial = [this] {
      modem->command("carrier 1");
      modem->command("send " + hexOf("CONNECT 28800\r\n"));
    };
    // The port name has to agree with the service's port number, 2, set below; together they lead
    // the session to the scripted modem.
    WritePrivateProfileString("Ports", "COM2", modem->portSetting().c_str(), "KASTELON.INI");
    std::filesystem::create_symlink(std::string(FAKE_DSM_DIR) + "/linefake.dsm", programDir + "/linefake.dsm");
    service = addService("Line Vendor", "Direct", "linefake.dsm");
    // These values replace the internet settings that addService filled in.
    service->connectionType = 1;
    service->downloadMode = 1;
    service->phoneNumber = "5550100";
    service->port = 2;
    service->baudRate = 9600;
    service->connectTimeout = 45;
    service->modemReset = 0;
    service->dtrHangup = 1;
    service->beepOnConnect = 0;
    // The module receives this code as a scale of 100, and the import divides volumes by it:
    // 123400 in the file is stored as 1234.
    service->scaleCode = 3;
    ::setenv("FAKE_LINE_LOG", tmp.file("module.log").c_str(), 1);
    std::filesystem::create_directories(programDir + "/macros");
  }
  void TearDown() override {
    // The function captures this fixture and its modem, so it is cleared before either goes away.
    g_answerDial = nullptr;
    ::unsetenv("FAKE_LINE_LOG");
    modem.reset();
    DownloadSession::TearDown();
  }
  std::vector<std::string> moduleLog() const { return linesOf(slurp(tmp.file("module.log"))); }
  // Returns the rest of the first log line that starts with the given kind: "requests 2 AAA BBB"
  // gives "2 AAA BBB" for "requests". A kind that was never logged gives an empty string, which
  // the failing-script test relies on.
  std::string moduleLine(const std::string& kind) const {
    for (auto& l : moduleLog())
      if (l.rfind(kind + " ", 0) == 0) return l.substr(kind.size() + 1);
    return "";
  }
  std::unique_ptr<zevtest::ScriptedModem> modem;
  Service* service = nullptr;
};

// One session from dial to import, with the test playing the remote side. The checks follow the
// order of events: dial, logon script, module events, temporary files, hang-up, price files and
// logs.
TEST_F(LineSession, ADownloadEndToEndOverTheModem) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  // The script is found by its file name, made of the service name and the net name in brackets.
  std::ofstream(programDir + "/macros/Line Vendor (Direct).zsc") << "sendstring \"LOGON\\r\"\nexit 0\n";
  service->selectOption = 1;  // keeps "security.log"
  // Written beforehand so that the test can tell appending to this log from starting it afresh.
  std::ofstream(programDir + "/security.log") << "an earlier session\r\n";
  makeList({"AAA", "BBB"});
  auto req = requestsFor({"AAA", "BBB"});
  const int posA = list->indexOfSymbol("AAA", 0), posB = list->indexOfSymbol("BBB", 0);
  const std::string prices = std::to_string(posA) + ",20251103,10.0,11.0,9.0,10.5,123400\r\n" +
                             std::to_string(posB) + ",20251103,20.0,21.0,19.0,20.5,5000\r\n";
  bool sent = false;
  during = [&](DownloadDlg* dlg, DialogSession*) {
    if (sent || dlg->finished) return;
    // Waits for the whole request line with its line end, as a real peer would, before any data is
    // sent.
    if (modem->received().find("GET AAA BBB\r\n") == std::string::npos) return;
    sent = true;
    // The line tagged F must end up in "fund.tmp" without its tag, the price lines unchanged in
    // "security.tmp", and END completes the transfer.
    modem->command("send " + hexOf(prices + "F AAA tagged\r\n" + "END\r\n"));
  };
  DownloadDlg dlg(nullptr, list.get(), req.data(), 2, nullptr, 0, "Line Vendor", "Direct", DownloadDlg::UpdateSecurities);
  ASSERT_TRUE(sent) << ::testing::PrintToString(statusAtEnd) << ::testing::PrintToString(boxes);
  EXPECT_EQ(dialAttempts, 1);
  EXPECT_EQ(dlg.dialResult, 1);
  EXPECT_TRUE(dlg.endedNormally()) << ::testing::PrintToString(statusAtEnd);
  EXPECT_EQ(dlg.dataChanged, 1);
  // The logon script ran on the line before the module's traffic.
  const std::string rx = modem->received();
  ASSERT_NE(rx.find("LOGON\r"), std::string::npos) << rx;
  EXPECT_LT(rx.find("LOGON\r"), rx.find("GET AAA BBB"));
  // Event 2: "user\0password\0" in a zeroed 100-byte block.
  std::string block(100, '\0');
  // 20 bytes are 4 for the user name, its zero, 14 for the password and the literal's own closing
  // zero. The length is given as a number because the embedded zero would end a string copy early.
  std::memcpy(block.data(), "user\0hunter2-secret", 20);
  EXPECT_EQ(unhex(moduleLine("logon")), block);
  EXPECT_EQ(moduleLine("requests"), "2 AAA BBB");
  EXPECT_EQ(moduleLine("appdata"), "5550100 2");
  EXPECT_EQ(moduleLine("begin"), "scale 100");
  // The peer's bytes reached event 4, and the files got CR LF lines.
  EXPECT_EQ(slurp(programDir + "/security.tmp"), prices);
  EXPECT_EQ(slurp(programDir + "/fund.tmp"), "AAA tagged\r\n");
  // The hang-up dropped DTR; the prices are in the files (volume / 100).
  EXPECT_FALSE(modem->events("dtr").empty());
  EXPECT_EQ(lastDate("AAA"), "20251103");
  EXPECT_FLOAT_EQ(lastClose("BBB"), 20.5f);
  std::unique_ptr<Security> a(loader.newSecurityOfItem(list.get(), posA));
  // The 123400 sent for AAA, divided by the scale of 100.
  EXPECT_EQ(a->volumeAt(a->recordCount - 1), 1234);
  EXPECT_EQ(slurp(programDir + "/download.log").find("hunter2"), std::string::npos);
  // "security.log" went on after the earlier session, with the date and time first.
  const auto sessionLog = linesOf(slurp(programDir + "/security.log"));
  ASSERT_GE(sessionLog.size(), 2u);
  EXPECT_EQ(sessionLog[0], "an earlier session");
  EXPECT_TRUE(std::regex_match(sessionLog[1], std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d (AM|PM))"))) << sessionLog[1];
  EXPECT_EQ(slurp(programDir + "/security.log").find("hunter2"), std::string::npos);
}

// The carrier drops after one complete price line and before END. The session must report the loss
// and count as not ended normally, yet still import the line it has.
TEST_F(LineSession, ALostLineEndsTheSessionAndImportsWhatArrived) {
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  makeList({"AAA"});
  auto req = requestsFor({"AAA"});
  const std::string prices = std::to_string(list->indexOfSymbol("AAA", 0)) + ",20251103,10.0,11.0,9.0,10.5,1000\r\n";
  // Step 0 waits for the request, step 1 has sent the prices, and step 2 has dropped the carrier.
  // The 40 waits in between give the price line at least 80 ms of real time to arrive before the
  // line goes dead.
  int step = 0, waited = 0;
  // Starts as true so that a session which never reaches the drop fails the check; the hook then
  // records whether any status line was there before the carrier fell.
  bool lostBefore = true;
  during = [&](DownloadDlg* dlg, DialogSession*) {
    if (dlg->finished) return;
    if (step == 0 && modem->received().find("GET AAA") != std::string::npos) {
      modem->command("send " + hexOf(prices));
      step = 1;
    } else if (step == 1 && ++waited == 40) {
      lostBefore = dlg->statusList->count() > 0;
      modem->command("carrier 0");
      step = 2;
    }
  };
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "Line Vendor", "Direct", DownloadDlg::UpdateSecurities);
  EXPECT_EQ(step, 2) << ::testing::PrintToString(statusAtEnd) << modem->log();
  EXPECT_FALSE(lostBefore);
  EXPECT_FALSE(dlg.endedNormally());
  EXPECT_EQ(dlg.dataChanged, 1);
  EXPECT_TRUE(anyStatus(app::idText(2133))) << ::testing::PrintToString(statusAtEnd);
  EXPECT_EQ(lastDate("AAA"), "20251103");
}

TEST_F(LineSession, AFailingLogonScriptIsAFailedDial) {
  platform::ScopedClock scoped(clock);
  // The dial connects, but the script ends with 3 instead of 0. That alone has to turn the dial
  // result into a failure.
  std::ofstream(programDir + "/macros/Line Vendor (Direct).zsc") << "sendstring \"LOGON\\r\"\nexit 3\n";
  makeList({"AAA"});
  auto req = requestsFor({"AAA"});
  DownloadDlg dlg(nullptr, list.get(), req.data(), 1, nullptr, 0, "Line Vendor", "Direct", DownloadDlg::UpdateSecurities);
  EXPECT_EQ(dialAttempts, 1);
  EXPECT_EQ(dlg.dialResult, 0);
  EXPECT_TRUE(dlg.failed);
  EXPECT_TRUE(anyStatus(app::formatMessage(app::idText(4188), {app::fmt::arg("Line Vendor")})))
      << ::testing::PrintToString(statusAtEnd);
  EXPECT_EQ(moduleLine("requests"), "");  // the module never got its list
  // The line was already open when the script failed, so it still has to be hung up.
  EXPECT_FALSE(modem->events("dtr").empty());
}

}  // namespace
