// The scheduled download as the scheduler runs it: a schedule entry of kind
// 2 whose event names the data directory, the internet service and the
// run-time block its module set up; the session runs on its tick (the
// injected clock moves it on while the module's transfers run on
// loopback), and the test reads the price files, the monitor lines and the
// message boxes that the quiet routing took.
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <signal.h>
#include <thread>

#include "download/collection/data_collection_dlg.h"
#include "download/collection/event_download.h"
#include "download/collection/news.h"
#include "download/scheduler/download_event.h"
#include "download/scheduler/schedule.h"
#include "download/services/service.h"
#include "download/session/database_import.h"
#include "download/session/download_dlg.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/clock.h"
#include "platform/win32/modal.h"
#include "platform/win32/profile.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secmaint/download/download_import.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"
#include "shell/windows/tablistbox.h"
#include "support/httpd/httpd_process.h"
#include "support/pictures.h"
#include "tests/secdb/pricefile_util.h"

using platform::DialogSession;
using platform::ModalKind;
using platform::ModalRequest;

namespace {

// The folder of the running test program, without a closing slash, so callers add "/" themselves.
// readlink does not terminate the buffer, which is why the string is built from its count; a
// failed call gives -1 and so an empty string.
std::string binFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

// The monitor lines of the runs.
struct Host : scheduler::SchedulerHost {
  std::vector<std::string> lines;
  // Answers 1 and keeps the line; the first test looks for the entry's success text among them.
  int logEventStatus(const std::string& t, int) override {
    lines.push_back(t);
    return 1;
  }
  // Nothing is shown and a prompt is answered 1 at once, so no run needs a user.
  std::unique_ptr<VWindow> showNotice(const std::string&) override { return nullptr; }
  int16_t runPrompt(PlannerEvent&) override { return 1; }
};

// The Event Status Monitor the quiet boxes of a run go to.
struct RecordingMonitor : app::StatusMonitor {
  // Borrowed from the fixture (monitorLines), so the lines remain readable after a monitor is
  // gone.
  std::vector<std::string>* out;
  explicit RecordingMonitor(std::vector<std::string>* o) : out(o) {}
  int16_t addLine(const std::string& text, int) override {
    out->push_back(text);
    return 1;
  }
};

class EventRun : public sectest::SecDbTest {
 protected:
  // The base SetUp goes first, since programDir and dataDir are used right after it. Much of what
  // follows are process-wide pointers and settings that would reach into the next test, so
  // whatever is added here needs its counterpart in TearDown.
  void SetUp() override {
    SecDbTest::SetUp();
    previousAppDir = g_appDir;
    g_appDir = VPathString(programDir);
    appSettingsArchive.logDirectory = VPathString(programDir);
    appSettingsArchive.dataDirectory = VPathString(dataDir);
    appSecurityLoader = &loader;
    services = std::make_unique<ServiceList>(programDir);
    // Links instead of copies. create_symlink throws when the name exists, so programDir must not
    // hold these maps yet.
    for (const char* map : {"ANSI.KEY", "VT102.KEY", "VT52.KEY"})
      std::filesystem::create_symlink(binFolder() + "/" + map, programDir + "/" + map);
    collection::installDownloadWork();
    monitors.setMonitorFactory([this](VWindow*, const char*, int) {
      return std::unique_ptr<app::StatusMonitor>(new RecordingMonitor(&monitorLines));
    });
    // A global pointer to a member of this fixture; TearDown has to clear it before the member is
    // destroyed.
    app::StatusMonitors::setMain(&monitors);
    // Dropped before the new one is made. Assigning make_unique directly would construct the new
    // responder while the old one still lives and destroy the old one afterwards, so their scopes
    // would cross.
    responder.reset();
    // Dialogs are played by runSession; a message box is only recorded in boxes and answered with
    // OK.
    responder = std::make_unique<platform::ScopedModalResponder>([this](const ModalRequest& r) -> INT_PTR {
      if (r.kind == ModalKind::Dialog) return runSession(r);
      boxes.push_back(r.text);
      return IDOK;
    });
  }
  // Undoes SetUp. The responder goes first because its lambda holds this fixture, and
  // appSecurityList is cleared before the list it may point to is freed.
  void TearDown() override {
    responder.reset();
    app::StatusMonitors::setMain(nullptr);
    scheduler::setDownloadWork(nullptr);
    services.reset();
    appSecurityList = nullptr;
    list.reset();
    g_appDir = previousAppDir;
    appSettingsArchive.logDirectory = VPathString();
    appSettingsArchive.dataDirectory = VPathString();
    SecDbTest::TearDown();
  }
  // Writes one daily file per symbol and then opens the list over them: "AAA" becomes "a/aaa.SEC"
  // with the name "Name AAA". The ASSERTs leave only this helper, not the calling test.
  void makeList(const std::vector<std::string>& symbols) {
    for (const auto& s : symbols) {
      std::string lower = s;
      for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      ASSERT_EQ(saveDaily(lower.substr(0, 1) + "/" + lower + ".SEC", 3, s.c_str(), nullptr, ("Name " + s).c_str()), 0);
    }
    // Built after the files are written, because the scan can only count what is already on disk.
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(1));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), int32_t(symbols.size()));
  }
  // Registers a service under the name and network that events and the current-service settings
  // refer to. The module is given as a bare file name, and the tests put that file into programDir
  // before they call this.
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
    s->password = "secret";
    services->services.add(s);
    return s;
  }
  // The session runs while the clock moves on; Close is clicked when it is over.
  INT_PTR runSession(const ModalRequest& r) {
    // Entered again from within itself in the news test: driveCollection clicks Collect, that
    // opens a download dialog, and the responder brings it here before the click returns.
    auto* d = static_cast<DialogSession*>(r.object);
    if (auto* collect = dynamic_cast<DataCollectionDlg*>(static_cast<VDialog*>(d->client))) {
      if (driveCollection) driveCollection(*collect, *d);
      // The driver may have ended the dialog already; then there is nothing left to close.
      if (!d->ended()) d->click(collection::kIdClose);
      return d->answer();
    }
    // Any other dialog is answered as it stands and is not counted as a session.
    auto* dlg = dynamic_cast<DownloadDlg*>(static_cast<VDialog*>(d->client));
    if (!dlg) return d->answer();
    ++sessions;
    // The limit is measured on the real clock, as the injected one moves by 50 with every pass
    // however long the transfers take. The short sleep gives those transfers real time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d->ended() && std::chrono::steady_clock::now() < end) {
      clock.advance(50);
      platform::pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // ended() is asked again because pumpMessages may have closed the dialog since the loop
      // condition. The button has to be enabled too, as finished or failed alone does not show
      // that.
      if ((dlg->finished || dlg->failed) && dlg->closeButton->isEnabled() && !d->ended()) d->click(dlg->closeButton->id());
    }
    // Replaced for each session and read before the return, while the dialog object is still
    // there.
    sessionStatus.clear();
    for (int i = 0; i < dlg->statusList->count(); ++i) {
      VString line;
      dlg->statusList->getString(i, line);
      sessionStatus.push_back(line.str());
    }
    // Only after the 30 seconds have run out: the failure is noted and the dialog still closed, so
    // that the modal call can return and the test go on to its checks.
    if (!d->ended()) {
      ADD_FAILURE() << "the session did not end";
      d->click(dlg->closeButton->id());
    }
    return d->answer();
  }
  // Loads the security afresh on each call and answers -1 when it cannot be loaded. After a
  // download the list's index is read again before this is asked.
  int recordsOf(const char* symbol) {
    std::unique_ptr<Security> s(loader.newSecurityOfItem(list.get(), list->indexOfSymbol(symbol, 0)));
    return s ? s->recordCount : -1;
  }
  // An entry ready to run, with every security of the list in it, so makeList must come first. The
  // kind is set before makeEvent, whose result is used as a DownloadEvent. Service name and
  // network must equal those given to addService.
  PlannerEvent* downloadEntry(Schedule& s, const std::string& name) {
    auto* e = new PlannerEvent;
    e->setName(name);
    e->eventKind = scheduler::kDownloadEvent;
    auto* d = dynamic_cast<DownloadEvent*>(e->makeEvent());
    d->dataDirectory = VPathString(dataDir);
    d->dataFormat = 1;
    d->serviceName = "ZEV Internet";
    d->serviceNetwork = "Internet";
    d->downloadFlags = 5;
    for (int32_t i = 0; i < list->count(); ++i) d->securities.add(int32_t(list->securityId(i)));
    s.append(e);
    return e;
  }
  // Searches the monitor lines and not boxes, because the messages of a quiet run go to the
  // monitor. Lines gather over all runs of a test.
  bool boxSaid(const std::string& part) const {
    for (const auto& b : monitorLines)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }

  VPathString previousAppDir;
  // Stands still unless a test sets it or runSession advances it.
  platform::ManualClock clock;
  SecurityLoader loader;
  std::unique_ptr<ServiceList> services;
  std::unique_ptr<SecurityList> list;
  // Counts download dialogs only; the collection dialog does not add to it.
  int sessions = 0;
  // What the test does in the collection dialog. Left empty, the dialog is just closed.
  std::function<void(DataCollectionDlg&, DialogSession&)> driveCollection;
  std::vector<std::string> sessionStatus;  // the last session's status lines
  app::StatusMonitors monitors;
  std::vector<std::string> monitorLines;
};

TEST_F(EventRun, AScheduledDownloadUpdatesThePriceFilesAndThenFindsNothingNew) {
  clock.setWallSeconds(1765000000);  // Saturday 6 December 2025, the server's day
  platform::ScopedClock scoped(clock);
  session::ScopedDatabaseImportHook importer(&secmaint::importDownloadFile);
  zevtest::TempDir serverDir;
  // Spreads test processes that run side by side over 29000 to 48999: process 123456 gives 3456
  // and so port 32456.
  const int port = 29000 + getpid() % 20000;
  // The server gets the same second as the test's clock, so both agree on which day is today. Its
  // web port is read back with server.value("http").
  zevtest::ServerProcess server(serverDir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "5", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  makeList({"AAA", "BBB"});
  std::filesystem::create_symlink(binFolder() + "/zevinet.dsm", programDir + "/zevinet.dsm");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // module looks for it.
  std::ofstream(programDir + "/zevinet.ini") << "BaseUrl=http://127.0.0.1:" << server.value("http") << "\nCaFile=\n";
  addService("ZEV Internet", "Internet", "zevinet.dsm");
  appSecurityList = list.get();

  Host host;
  scheduler::ScopedSchedulerHost useHost(host);
  Schedule schedule;
  PlannerEvent* entry = downloadEntry(schedule, "Nightly");
  auto* event = dynamic_cast<DownloadEvent*>(entry->event());
  // The block the module sets up for unattended runs, as the set-up's OK stores it.
  ASSERT_EQ(collection::prepareEventRunData(*event, "ZEV Internet", "Internet"), 1);
  // An empty block would mean the module stored nothing for the unattended run.
  EXPECT_GT(event->serviceDataLength(), 0);

  const int before = recordsOf("AAA");
  EXPECT_EQ(schedule.runEntry(entry, 1), 1);
  EXPECT_EQ(sessions, 1);
  EXPECT_EQ(entry->lastRunFailed, 0);
  // The quiet count must be back at 0 after a run, or later message boxes would stay off the
  // screen.
  EXPECT_EQ(MsgBoxQuiet(), 0);
  list->readIndex(nullptr);
  EXPECT_GT(recordsOf("AAA"), before);
  EXPECT_GT(recordsOf("BBB"), before);
  const auto& trace = collection::lastEventRun();
  // One inner list holding both symbols: they went out together in the single session.
  ASSERT_EQ(trace.requested.size(), 1u);
  EXPECT_EQ(trace.requested[0], (std::vector<std::string>{"AAA", "BBB"}));
  EXPECT_TRUE(std::filesystem::exists(programDir + "/download.log"));
  // The monitor tells the entry's start and success.
  const std::string succeeded = app::formatMessage(app::idText(scheduler::kIdsSucceeded), {app::fmt::arg("Nightly")});
  // The expected line is made from the program's own text, and its place among the lines is left
  // open since the run logs others too.
  EXPECT_NE(std::find(host.lines.begin(), host.lines.end(), succeeded), host.lines.end())
      << ::testing::PrintToString(host.lines);

  // Again: today is asked for again and nothing new comes, which is a
  // success all the same.
  EXPECT_EQ(schedule.runEntry(entry, 1), 1);
  EXPECT_EQ(sessions, 2);
  EXPECT_EQ(entry->lastRunFailed, 0);
  // With nothing to ask for, no session runs and the box says so.
  EXPECT_FALSE(boxSaid(collection::kUpToDate));
  // The check just above shows that the text was not there before, so finding it later proves that
  // this third run wrote it. The session count stays at 2.
  event->securities.clearMembers();
  EXPECT_EQ(schedule.runEntry(entry, 1), 1);
  EXPECT_EQ(sessions, 2);
  EXPECT_TRUE(boxSaid(collection::kUpToDate)) << ::testing::PrintToString(monitorLines);
  EXPECT_EQ(MsgBoxQuiet(), 0);
}

// The run stops before any session, so neither a server nor a service is set up. The test never
// runs the follower itself, yet it must be marked as failed along with the entry it names.
TEST_F(EventRun, AListThatDoesNotOpenFailsTheEntryAndItsFollowersWithQuietOff) {
  makeList({"AAA"});
  Host host;
  scheduler::ScopedSchedulerHost useHost(host);
  Schedule schedule;
  PlannerEvent* entry = downloadEntry(schedule, "Broken");
  // Replaces the good directory that downloadEntry filled in.
  dynamic_cast<DownloadEvent*>(entry->event())->dataDirectory = VPathString(dataDir + "/missing");
  auto* follower = new PlannerEvent;
  follower->setName("After");
  follower->frequency = 7;
  follower->followsEvent = "Broken";
  follower->makeEvent();
  schedule.append(follower);
  EXPECT_EQ(schedule.runEntry(entry, 0), 0);
  EXPECT_EQ(sessions, 0);
  // The failing path has to give back the quiet state as well.
  EXPECT_EQ(MsgBoxQuiet(), 0);
  EXPECT_EQ(entry->lastRunFailed, 1);
  EXPECT_EQ(follower->lastRunFailed, 1);
}

TEST_F(EventRun, ARefusedInterfaceKeepsTheEventsBlock) {
  std::filesystem::copy_file(std::string(FAKE_DSM_DIR) + "/fake3.dsm", programDir + "/fake3.dsm");
  addService("Alpha", "East", "fake3.dsm");
  DownloadEvent e;
  // A recognisable old block, 7 0 0 0, which must come through the refused set-up byte for byte.
  e.resizeServiceData(4)[0] = 7;
  EXPECT_EQ(collection::prepareEventRunData(e, "Alpha", "East"), 0);
  EXPECT_EQ(e.serviceData(), (std::vector<uint8_t>{7, 0, 0, 0}));
  ASSERT_FALSE(boxes.empty());
  // No quiet run is under way here, so the message arrives as a box and not as a monitor line.
  EXPECT_NE(boxes.back().find("3.1"), std::string::npos) << boxes.back();
}

// From the menu, with the news radio: Collect fetches the checked
// securities' headlines into the panel, Get Stories the stories of the
// chosen ones, which are filed in the news directory and opened in the news
// reader (a real second program).
TEST_F(EventRun, TheMenusNewsCollectsHeadlinesFilesTheirStoriesAndOpensThemInTheReader) {
  clock.setWallSeconds(1765000000);  // Saturday 6 December 2025, the server's day
  platform::ScopedClock scoped(clock);
  zevtest::TempDir serverDir;
  const int port = 29000 + (getpid() + 7) % 20000;
  zevtest::ServerProcess server(serverDir.path(), "zevdataserver",
                                {"--port", std::to_string(port), "--seed", "5", "--time", "1765000000", "--http", "0"});
  ASSERT_TRUE(server.ready()) << server.failure();
  makeList({"MSFT", "IBM"});
  std::filesystem::create_symlink(binFolder() + "/zevinet.dsm", programDir + "/zevinet.dsm");
  std::ofstream(programDir + "/zevinet.ini") << "BaseUrl=http://127.0.0.1:" << server.value("http") << "\nCaFile=\n";
  addService("ZEV Internet", "Internet", "zevinet.dsm");
  // A download from the menu has no event to name its service, so the current one is set instead.
  services->currentName = "ZEV Internet";
  services->currentNetName = "Internet";
  ServiceList::setCollectionNoticePending(0);
  ServiceList::setCommDefaultsConfirmed(1);
  appSecurityList = list.get();
  std::filesystem::create_directories(programDir + "/news");
  // The reader is a separate process and inherits the variable, so it is set before the dialog
  // starts the reader.
  const std::string readerLog = tmp.file("reader.log");
  ::setenv("ZEV_READER_LOG", readerLog.c_str(), 1);
  WritePrivateProfileString("News", "Gazetterer", READER_PROGRAM, "KASTELON.INI");

  // The two flags start with the opposite of what is expected, and headlines at 0, so a driver
  // that never ran cannot pass.
  int heightBefore = 0, heightAfter = 0, headlines = 0, sessionsForHeadlines = 0;
  std::string collectText, timeText, firstHeadline;
  bool storiesEnabledBefore = true, storiesEnabledAfter = false;
  // Runs while the DataCollectionDlg below is being constructed, so the locals it captures by
  // reference are still alive. It only collects most values; they are compared after the dialog
  // has gone.
  driveCollection = [&](DataCollectionDlg& dlg, DialogSession& d) {
    RECT r{};
    GetWindowRect(d.hwnd(), &r);
    heightBefore = r.bottom - r.top;
    d.click(collection::kIdNews);
    GetWindowRect(d.hwnd(), &r);
    heightAfter = r.bottom - r.top;
    collectText = d.text(collection::kIdCollect);
    d.click(collection::kIdCheckAll);
    // The click returns only when the whole headline session is over, so the session count and the
    // list can be read on the next lines.
    d.click(collection::kIdCollect);
    sessionsForHeadlines = sessions;
    headlines = dlg.headlineList->count();
    timeText = d.text(collection::kIdHeadlineTime);
    VString first;
    if (headlines > 0) dlg.headlineList->getString(0, first);
    firstHeadline = first.str();
    // Read twice, around the choice of headlines: with none chosen the button must be disabled.
    storiesEnabledBefore = IsWindowEnabled(d.item(collection::kIdGetStories));
    d.click(collection::kIdSelectAllHeadlines);
    storiesEnabledAfter = IsWindowEnabled(d.item(collection::kIdGetStories));
    // Painting has to be finished before the picture is taken, or it would show the list without
    // its selection.
    UpdateWindow(d.hwnd());
    platform::pumpMessages();
    const zevtest::Picture p = zevtest::saveWindowPicture(d.hwnd(), "data_collection_news");
    EXPECT_TRUE(zevtest::notBlank(p)) << p.error;
    // The panel below the securities, every headline chosen: the list's
    // rows in the selection colour where the list lies in the window.
    auto inClient = [&](int id) {
      RECT r{};
      GetWindowRect(d.item(id), &r);
      // GetWindowRect answers in screen coordinates. The rectangle is passed as two points, its
      // corners, and moved into the dialog's client area.
      MapWindowPoints(nullptr, d.hwnd(), reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    RECT client{};
    GetClientRect(d.hwnd(), &client);
    // The picture covers the client area, so client coordinates serve directly as picture
    // coordinates.
    EXPECT_EQ(p.height, client.bottom);
    const RECT headlineRect = inClient(collection::kIdHeadlines);
    const int area = (headlineRect.right - headlineRect.left) * (headlineRect.bottom - headlineRect.top);
    // Half the area is enough, since text and uncovered parts are in other colours: a list of 300
    // by 100 needs 15000 selected pixels.
    EXPECT_TRUE(zevtest::holds(p, headlineRect, GetSysColor(COLOR_HIGHLIGHT), area / 2));
    const RECT securitiesRect = inClient(collection::kIdTree);
    EXPECT_LT(securitiesRect.bottom, headlineRect.top);
    // The headline file as of the test's day, so the stories are not old.
    const time_t now = 1765000000;
    utimbuf times{now, now};
    ::utime((programDir + "/DDCNEWS.HDR").c_str(), &times);
    d.click(collection::kIdGetStories);
  };
  { DataCollectionDlg dlg(nullptr, nullptr); }
  ::unsetenv("ZEV_READER_LOG");
  HWND reader = collection::findNewsReader();
  DWORD readerPid = 0;
  if (reader) GetWindowThreadProcessId(reader, &readerPid);
  // Ended before the assertions, because a failing ASSERT leaves the test at once and the reader
  // would go on running.
  if (readerPid) ::kill(static_cast<pid_t>(readerPid), SIGTERM);

  EXPECT_EQ(heightAfter, static_cast<int>(heightBefore * collection::kNewsHeightFactor));
  EXPECT_EQ(collectText, "&Headlines");
  EXPECT_EQ(sessionsForHeadlines, 1);
  EXPECT_GT(headlines, 1) << ::testing::PrintToString(sessionStatus);
  EXPECT_FALSE(firstHeadline.empty());
  // The headline file's time of change: "hh:mm am - m/d/yyyy".
  EXPECT_TRUE(std::regex_match(timeText, std::regex(R"(\d\d:\d\d (am|pm) - \d{1,2}/\d{1,2}/\d{4})"))) << timeText;
  EXPECT_FALSE(storiesEnabledBefore);
  EXPECT_TRUE(storiesEnabledAfter);
  EXPECT_EQ(sessions, 2);
  // The name starts with the day of the test's clock, not that of the machine.
  const std::string filed = programDir + "/news/20251206A.nws";
  ASSERT_TRUE(std::filesystem::exists(filed)) << ::testing::PrintToString(boxes);
  std::ifstream in(filed, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string stories((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every story stands behind one 0x01 mark, so the marks must equal the headlines that were
  // chosen.
  EXPECT_EQ(std::count(stories.begin(), stories.end(), '\x01'), headlines);
  EXPECT_EQ(collection::lastNewsFile(), filed);
  ASSERT_NE(reader, nullptr);
  std::ifstream log(readerLog);
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, "open " + filed);
}

}  // namespace
