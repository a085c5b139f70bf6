// Scans on chart windows in the real main frame: a template with a system
// test applied to each security, chart files scanned with the program
// directory for names without a folder, the question before opening more
// than 24 charts with hits (asked, declined, and told in a scheduled run),
// Cancel in the chart-file phase, and the waits of a template scan for a
// real data server that runs its end-of-day processing or drops the line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>

#include "analysis/formula/formula_list.h"
#include "calendar/datevalue.h"
#include "chart/arrayplot.h"
#include "calendar/dataarray.h"
#include "chart/chart.h"
#include "chart/chartfile.h"
#include "chart/chartmdi.h"
#include "chart/graphwindow.h"
#include "download/scheduler/batch_events.h"
#include "frame_env.h"
#include "local_server_env.h"
#include "rt/rtserver.h"
#include "platform/base/path.h"
#include "platform/vcl/vpathstring.h"
#include "platform/win32/clock.h"
#include "platform/win32/msgbox.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/data_waits.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/printing/printer_setup.h"
#include "support/pdf_printer.h"
#include "support/pictures.h"
#include "shell/status_monitors.h"
#include "shell/windows/progress.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/ruverudav.h"
#include "systest/system_test_plot.h"
#include "systest/system_test_report_win.h"

namespace {

namespace fs = std::filesystem;

// Gives the working directory, or an empty string when it can't be read. Tests take it before and
// after a run to check that the scan leaves the process where it was.
std::string cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Reads the report text of the scan's results window. Without a window the text is empty, so a
// check that something is absent would pass by itself; the tests pair such checks with one for
// text that must be there.
std::string editorText() {
  SystemTestReportWin* w = RuverUdav::resultsWindow();
  if (!w) return {};
  VString s;
  w->getText(s);
  return s.str();
}

// Counts overlapping matches too, because the search goes on one character after the last match:
// "aa" is found twice in "aaa". The text searched for must not be empty, as an empty one matches
// at every position.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Daily records on weekdays from the first day.
void writeSecurity(const std::string& path, const char* name, const char* symbol, const std::vector<float>& closes,
                   DateValue first) {
  Security s;
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  s.name = name;
  s.symbol = symbol;
  s.loadFlags &= ~LOAD_RT_LIVE;
  for (size_t i = 0; i < closes.size(); ++i) {
    PriceRecord r;
    // Turns a bar number into a weekday: five bars to a week, then a jump over the weekend. Bar 9
    // lies 9 / 5 * 7 + 9 % 5 = 11 days after the first, so from Monday 5 January it falls on
    // Friday 16 January. The first day must be a Monday, or bars land on weekends.
    r.date = first + 86400u * static_cast<DateValue>(i / 5 * 7 + i % 5);
    // All four prices are the close, so a test controls a bar entirely through the one number it
    // lists.
    r.close = r.open = r.high = r.low = closes[i];
    r.volume = 1000;
    r.openInterest = MISSING_VALUE;
    s.putRec(s.recordCount, r);
  }
  s.filePath = path.c_str();
  // A failed assertion leaves just this function, which must return void for it; the caller runs
  // on. The fixtures notice a file that is missing when they check that their list holds two
  // securities.
  ASSERT_EQ(s.save(nullptr), 0);
}

// A chart file of the security (a path without a folder: in the program
// directory), with a system test that enters long on closes above 11 when
// asked.
// until runs the thread's messages until its condition holds.
using PumpUntil = std::function<void(const std::function<bool()>&)>;
using Rules = std::vector<const char*>;
// The first three places are enter long, exit long and enter short. On closes of 10 with a last
// one of 12 the entry holds on the last bar alone, and the exit below 5 does not occur, which
// leaves a single signal.
const Rules kJump = {"c > 11", "c < 5", "", ""};
// Long from Monday to Wednesday: a signal every few bars of any history.
const Rules kWeekdays = {"dayofweek() = 1", "dayofweek() = 3", "", ""};
// Builds the file through a real chart window: opens the security, adds the system test to its
// price pane when asked, saves, and closes the window again. It returns the full path, or an empty
// string if no chart opened. The plot is given the global test options, so a fixture has to set
// them before it calls this.
std::string writeChartFile(const char* securityFile, const char* path, bool systemTest, const PumpUntil& until,
                           const Rules& ruleTexts = kJump) {
  const VString reference((std::string("0 ") + securityFile).c_str());
  ChartMdi* w = OpenChartForSecurity(nullptr, &reference, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 255);
  EXPECT_NE(w, nullptr);
  if (!w) return {};
  // A live chart first takes its history from the server.
  until([w] { return w->getChart()->allSecuritiesAnswered(); });
  if (systemTest) {
    Security* s = w->getChart()->getSecurities().front();
    VOrdCollect rules;
    for (const char* rule : ruleTexts) {
      auto* item = new FormulaItem(rule);
      // An empty rule still takes its place in the list, since the position tells which rule it
      // is; it is just marked as not in use.
      item->display = *rule ? 1 : 0;
      rules.add(item);
    }
    VOrdCollect securities;
    securities.add(s);
    const VString name("Jump");
    auto* plot =
        new SystemTestPlot(nullptr, s, &securities, &name, &rules, nullptr, &g_systemTestOptions, &g_systemStops, 0);
    // The plot was built with the address of a list local to this block, so that list is taken
    // away from it before it goes out of scope.
    plot->setSecurities(nullptr);
    // The list merely borrowed the chart's security, so it is emptied without freeing it. The
    // formula items were made with new above and are freed here.
    securities.removeAll();
    rules.freeContents();
    GraphWindow* pane = w->getChart()->findPricePane(s, nullptr);
    EXPECT_NE(pane, nullptr);
    if (pane) {
      EXPECT_TRUE(pane->addPlot(plot, 1, 0));
    }
  }
  // A bare name goes to the program directory, the same place where the tests expect the scan to
  // look for it.
  const std::string full = platform::path::isAbsolute(path) ? path : platform::path::join(g_appDir.str(), path);
  EXPECT_TRUE(w->writeChartFile(full.c_str()));
  w->free();
  until([] { return true; });
  return full;
}

// Stands in for the scheduler and reports whichever event kind a test sets. With kind 4 the scan
// behaves as a scheduled run and shows no question; with the default 5 it asks as in a run by
// hand.
struct FakeSchedule : app::ScheduleStatus {
  int kind = 5;
  int runningEventKind() const override { return kind; }
  void noteEventError(int) override {}
};

// Offers two securities that differ in one bar: UP closes at 12 on its last day and FLAT stays at
// 10, so a rule on closes above 11 has one right answer. SetUp points the global data directory
// and test options at the test's own values, and TearDown puts the saved ones back.
class ScanCharts : public frametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(start());
    data = tmp.file("data");
    fs::create_directories(data);
    savedData = appDataDirectory;
    appDataDirectory = data.c_str();
    savedOptions = g_systemTestOptions;
    // UP fires once, so skipping the first signal would leave nothing to find.
    g_systemTestOptions.skipFirstSignal = 0;
    // The signal falls on the last bar, which has no next open to fill at.
    g_systemTestOptions.fillAtNextOpen = 0;
    g_systemTestOptions.displayReports = 0;
    // Weekdays from Monday 5 January 1998; UP jumps on its last bar.
    write("UP.SEC", "UP", {10, 10, 10, 10, 10, 10, 10, 10, 10, 12});
    write("FLAT.SEC", "FLAT", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
    list = std::make_unique<SecurityList>(data.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), 2);
    // The group holds the ids that the list gave on reading the directory, so the list has to be
    // scanned before this.
    for (int32_t i = 0; i < list->count(); ++i) chosen.add(static_cast<int32_t>(list->securityId(i)));
    setup.chartFiles = &files;
    setup.securityGroup = &chosen;
    setup.dataDirectory = VPathString(data.c_str());
    setup.listFormat = FORMAT_OWN;
    setup.useStartDate = 0;
    // Without a start date the scan looks at the newest three bars, which include UP's jump on the
    // last one.
    setup.lookbackBars = 3;
    // Answers message boxes with the current value of answer and keeps their text; other modal
    // windows are cancelled. The value is read when the box comes up, so a test may change it
    // between runs.
    ui = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind != platform::ModalKind::MessageBox) return IDCANCEL;
      boxes.push_back(r.text);
      return answer;
    });
  }
  // The responder goes first, as a test may have put in one that refers to its own local
  // variables. Windows are closed while the frame still exists, and the globals are restored
  // before the program stops.
  void TearDown() override {
    ui.reset();
    if (SystemTestReportWin* w = RuverUdav::resultsWindow()) w->close();
    closeCharts();
    files.freeContents();
    list.reset();
    g_systemTestOptions = savedOptions;
    appDataDirectory = savedData;
    stop();
    FrameTest::TearDown();
  }
  void write(const char* file, const char* name, const std::vector<float>& closes) {
    writeSecurity(data + "/" + file, name, name, closes, dateValueAtNoon(1, 5, 1998));
  }
  std::string chartFile(const char* securityFile, const char* path, bool systemTest) {
    return writeChartFile(securityFile, path, systemTest, [this](const std::function<bool()>& p) { pumpUntil(p); });
  }
  void closeCharts() {
    if (SystemTestReportWin* w = RuverUdav::resultsWindow()) w->close();
    pump();
    // Closes the active chart until none is left. The limit of 200 rounds ends the loop if a chart
    // refuses to go, and the window check covers a test in which the main frame has already been
    // closed.
    for (int guard = 0; guard < 200 && ChartMdi::chartCount() > 0 && g_mainFrame && ::IsWindow(g_mainFrame->m_hWnd);
         ++guard) {
      auto* w = dynamic_cast<ChartMdi*>(frame()->MDIGetActive());
      if (!w) break;
      // With the modified mark cleared there is nothing to save when the chart is closed.
      w->setModified(0);
      w->free();
      pump();
    }
  }
  // Runs the scan with message boxes quieted and puts the former setting back. The question before
  // opening many charts still reaches the responder in this mode. A test that needs the message on
  // a missing chart file calls run directly instead.
  int16_t runQuietly() {
    const int16_t quiet = SetMsgBoxQuiet(1);
    const int16_t result = scan.run(&setup);
    SetMsgBoxQuiet(quiet);
    pump();
    return result;
  }

  std::string data;
  VPathString savedData;
  app::SystemTestOptions savedOptions;
  std::unique_ptr<SecurityList> list;
  SecurityGroup chosen;
  // Entries are made with new by the tests, so they are released with freeContents; emptying the
  // list alone would leak them.
  VOrdCollect files;
  studies::ScanSettings setup;
  RuverUdav scan;
  INT_PTR answer = IDOK;
  std::unique_ptr<platform::ScopedModalResponder> ui;
};

// The template is saved from a chart of UP but applied to both securities. UP's tenth close of 12
// passes the rule, so the one line carries the date of bar 9, 16 January; FLAT must leave no trace
// in the report.
TEST_F(ScanCharts, ATemplatesSystemTestReportsTheSignalOfEachSecurityItFires) {
  chartFile("UP.SEC", "JUMP.TPL", true);
  setup.templateName = VPathString("JUMP.TPL");
  setup.scanSecurityList = 1;
  setup.scanSystemSignals = 1;
  setup.saveHitsToGroup = 1;
  setup.hitGroupPath = VPathString("hits.grp");
  const std::string here = cwd();
  ASSERT_EQ(runQuietly(), 1);
  EXPECT_EQ(cwd(), here);
  const std::string text = editorText();
  EXPECT_EQ(count(text, "[UP] " + app::idText(4214)), 1u) << text;
  EXPECT_NE(text.find("01/16/98 - [UP]"), std::string::npos) << "dated by the marker's bar:\n" << text;
  EXPECT_NE(text.find("Jump"), std::string::npos) << text;
  EXPECT_EQ(text.find("FLAT"), std::string::npos) << text;
  // Only the hit joins the group, and the scan's chart is gone.
  SecurityGroup hits;
  // The hit group was given as a bare name, and it is looked for in the data directory, not in the
  // working or program directory.
  hits.setDirectory((data + "/").c_str());
  ASSERT_TRUE(hits.load("hits.grp"));
  EXPECT_EQ(hits.count(), 1u);
  EXPECT_EQ(ChartMdi::chartCount(), 0);
}

TEST_F(ScanCharts, ChartFilesNamedWithoutAFolderAreTheProgramDirectorysAndTheirEntriesStay) {
  chartFile("UP.SEC", "UP.CHT", true);
  chartFile("FLAT.SEC", "FLAT.CHT", true);
  files.add(new VPathString("UP.CHT"));
  files.add(new VPathString("FLAT.CHT"));
  files.add(new VPathString("MISSING.CHT"));
  setup.scanChartFiles = 1;
  setup.scanSystemSignals = 1;
  const std::string here = cwd();
  ASSERT_EQ(runQuietly(), 1);
  EXPECT_EQ(cwd(), here);
  // The scan finds the file in the program directory without writing the full path back into the
  // caller's list.
  EXPECT_EQ(static_cast<VPathString*>(files.at(0))->str(), "UP.CHT");
  const std::string text = editorText();
  EXPECT_EQ(count(text, "CHART NAME - ["), 1u) << "the header only above a finding:\n" << text;
  EXPECT_EQ(count(text, "[UP] " + app::idText(4214)), 1u) << text;
  VString header;
  RuverUdav::resultsWindow()->getHeaderText(header);
  // The missing file counts among the three chart files although it can't be opened. The
  // securities are zero because the security list was not asked for.
  EXPECT_NE(header.str().find("Hits: 1 in 3 chart files and 0 securities"), std::string::npos) << header.str();
  EXPECT_EQ(ChartMdi::chartCount(), 0) << "nothing asked to stay open";
}

TEST_F(ScanCharts, MoreThan24ChartsWithHitsAskFirstAndAScheduledRunOpensNone) {
  // One chart is written and then copied under the names C0 to C24, which is quicker than building
  // 25 and gives each of them the same hit.
  const std::string up = chartFile("UP.SEC", "UP.CHT", false);
  for (int i = 0; i < 25; ++i) {
    const std::string name = "C" + std::to_string(i) + ".CHT";
    fs::copy_file(up, platform::path::join(g_appDir.str(), name), fs::copy_options::overwrite_existing);
  }
  setup.scanChartFiles = 1;
  setup.scanPriceVolumeChanges = 1;
  // The last bar rises from 10 to 12, far more than this limit, so every copy is a hit and the
  // number of files is the number of hits.
  setup.closeChange = 0.1f;
  setup.openHitCharts = 1;
  FakeSchedule schedule;
  app::StatusMonitors* monitors = app::StatusMonitors::main();
  ASSERT_NE(monitors, nullptr);
  // The fake lives on this test's stack, so the frame's own schedule is kept and set again at the
  // end, before the fake goes away.
  app::ScheduleStatus* saved = monitors->schedule();
  monitors->setSchedule(&schedule);
  const std::string question = app::formatMessage(app::idText(4238), {app::fmt::arg(25)});
  // The cases lie on both sides of the limit: 24 charts open unasked, 25 bring the question and
  // open all or none by the answer, and 25 in a scheduled run open none without a box.
  struct Case {
    int charts;
    int eventKind;
    INT_PTR answer;
    int opened;
    const char* box;
  } cases[] = {{24, 5, IDOK, 24, nullptr},
               {25, 5, IDYES, 25, "question"},
               {25, 5, IDNO, 0, "question"},
               {25, 4, IDOK, 0, "told"}};
  for (const Case& c : cases) {
    files.freeContents();
    for (int i = 0; i < c.charts; ++i) files.add(new VPathString(("C" + std::to_string(i) + ".CHT").c_str()));
    schedule.kind = c.eventKind;
    answer = c.answer;
    boxes.clear();
    ASSERT_EQ(runQuietly(), 1);
    EXPECT_EQ(ChartMdi::chartCount(), static_cast<int32_t>(c.opened)) << c.charts << " " << c.eventKind;
    if (!c.box) {
      // The streamed text is evaluated only when the check fails, that is when there is a box, so
      // front() is not called on an empty list.
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    } else if (std::string(c.box) == "question") {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], question);
    } else {
      EXPECT_TRUE(boxes.empty()) << "a scheduled run shows nothing: " << boxes.front();
    }
    // Closes the charts and the results window, so that the next case counts just what it opened
    // itself.
    closeCharts();
  }
  monitors->setSchedule(saved);
}

// The first entry gives a hit, the cancel comes at the second, and the third would give another
// hit. One signal line and "2 of 3" in the report therefore show that the scan stopped there and
// kept what it had found.
TEST_F(ScanCharts, CancelInTheChartFilePhaseStillShowsSavesAndLogs) {
  chartFile("UP.SEC", "UP.CHT", true);
  for (const char* entry : {"UP.CHT", "MISSING.CHT", "UP.CHT"}) files.add(new VPathString(entry));
  setup.scanChartFiles = 1;
  setup.scanSecurityList = 1;
  setup.scanSystemSignals = 1;
  setup.saveHitsToGroup = 1;
  setup.hitGroupPath = VPathString("hits.grp");
  setup.keepScanLog = 1;
  setup.scanLogPath = VPathString("scan.log");
  // The user presses Cancel while the message on the missing file shows.
  const std::string missing = app::formatMessage(
      app::idText(systest::kIdsChartNotOpened), {app::fmt::arg(platform::path::join(g_appDir.str(), "MISSING.CHT"))});
  ui.reset();  // the responders nest: the fixture's goes first
  // The lambda refers to local variables of this test, so no message box may come up between the
  // end of the test and TearDown, which drops the responder first.
  ui = std::make_unique<platform::ScopedModalResponder>([&](const platform::ModalRequest& r) -> INT_PTR {
    if (r.kind != platform::ModalKind::MessageBox) return IDCANCEL;
    boxes.push_back(r.text);
    // The flag pointer is tested before use, and setting the flag inside the message box makes the
    // cancel fall at a known entry.
    if (r.text == missing && scan.cancelFlag) *scan.cancelFlag = 1;
    return IDOK;
  });
  // Called without the quiet mode, as the cancel depends on the message about the missing file
  // being shown.
  ASSERT_EQ(scan.run(&setup), 1);
  pump();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], missing);
  const std::string text = editorText();
  EXPECT_EQ(count(text, "[UP] " + app::idText(4214)), 1u) << text;
  const std::string cancelled =
      app::formatMessage(app::idText(systest::kIdsChartsCancelled), {app::fmt::arg(2), app::fmt::arg(3)});
  EXPECT_NE(text.find(cancelled), std::string::npos) << text;
  EXPECT_EQ(text.find(app::idText(systest::kIdsNothingFound)), std::string::npos) << text;
  EXPECT_EQ(scan.securityCount, 0) << "the security-list phase did not run";
  SecurityGroup hits;
  hits.setDirectory((data + "/").c_str());
  ASSERT_TRUE(hits.load("hits.grp"));
  EXPECT_EQ(hits.count(), 1u);
  // The log was named without a folder too, but unlike the hit group it lands in the program
  // directory.
  std::ifstream log(platform::path::join(g_appDir.str(), "scan.log"), std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(logged.find(cancelled), std::string::npos) << logged;
  EXPECT_EQ(ChartMdi::chartCount(), 0);
  EXPECT_FALSE(systest::scanRunning());
}

// The newest five bars are Monday 12 to Friday 16 January. One or two bars back reach Friday and
// Thursday and find nothing; three reach Wednesday's short; five also reach Monday's long, which
// is left out when just the latest signal is wanted. The markers of the week before lie outside
// every case.
TEST_F(ScanCharts, TheLookBackAndLatestOnlyChooseTheMarkersOfTheNewestBars) {
  // Long on Mondays, reversed into a short on Wednesdays: markers on
  // Monday 12th (enter long) and Wednesday 14th (enter short, the reversal
  // closing the long); the last bars, Thursday and Friday, have none.
  const Rules rules = {"dayofweek() = 1", "", "dayofweek() = 3", ""};
  writeChartFile("FLAT.SEC", "WEEK.CHT", true, [this](const std::function<bool()>& p) { pumpUntil(p); }, rules);
  files.add(new VPathString("WEEK.CHT"));
  setup.scanChartFiles = 1;
  setup.scanSystemSignals = 1;
  const std::string enterLong = "01/12/98 - [FLAT] " + app::idText(4214);
  const std::string enterShort = "01/14/98 - [FLAT] " + app::idText(4216);
  struct Case {
    int32_t lookback;
    int16_t latestOnly;
    std::vector<std::string> lines;
  } cases[] = {
      {1, 1, {}},
      {2, 1, {}},
      {3, 1, {enterShort}},
      {5, 1, {enterShort}},
      {5, 0, {enterLong, enterShort}},
  };
  for (const Case& c : cases) {
    setup.lookbackBars = c.lookback;
    setup.latestSignalOnly = c.latestOnly;
    ASSERT_EQ(runQuietly(), 1);
    const std::string text = editorText();
    std::vector<std::string> found;
    for (size_t at = text.find(" - [FLAT] "); at != std::string::npos; at = text.find(" - [FLAT] ", at + 1)) {
      // On the first line of the text rfind finds no line break and returns npos; adding 1 wraps
      // that to 0, the start of the text.
      const size_t start = text.rfind('\n', at) + 1;
      // Cuts the line before " at ", so the comparison covers date, name and signal but not the
      // price.
      const std::string line = text.substr(start, text.find(" at ", at) - start);
      found.push_back(line);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> want = c.lines;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want) << c.lookback << "/" << c.latestOnly << "\n" << text;
    closeCharts();
  }
}

// What the next message of the thread does.
std::function<void()> g_next;
void onNext(HWND, UINT, UINT_PTR, DWORD) {
  // The action is taken out of g_next before it runs, so messages handled inside it can't start it
  // a second time. An empty g_next afterwards proves that it ran.
  if (auto f = std::exchange(g_next, nullptr)) f();
}

TEST_F(ScanCharts, ClosingTheMainWindowDuringAScanCancelsItAndClosesOnceItHasEnded) {
  chartFile("UP.SEC", "UP.CHT", true);
  BatchAnalyzeEvent event;
  auto* entries = new VOrdCollect;
  for (int i = 0; i < 3; ++i) entries->add(new VPathString("UP.CHT"));
  event.setTemplates(entries);
  event.scanTemplates = 1;
  event.scanTradingSystems = 1;
  event.count = 3;
  // The user closes the main window as the scan lets the first messages run.
  HWND frameWindow = frame()->m_hWnd;
  // SendMessage returns after the frame has handled the close, so the request arrives in the
  // middle of the scan and not after it.
  g_next = [&] { ::SendMessage(frameWindow, WM_CLOSE, 0, 0); };
  // The period is more than a day, so the timer won't fire by itself during the test. It supplies
  // a valid id for the message posted next.
  const UINT_PTR timer = SetTimer(nullptr, 0, 100000000, &onNext);
  // A WM_TIMER message that carries a callback makes the dispatcher call it, so onNext runs the
  // first time the scan handles messages.
  PostMessage(nullptr, WM_TIMER, timer, reinterpret_cast<LPARAM>(&onNext));
  ASSERT_EQ(event.run(), 1);
  KillTimer(nullptr, timer);
  EXPECT_FALSE(g_next) << "the close came during the scan";
  ASSERT_TRUE(::IsWindow(frameWindow)) << "the frame waits for the scan's end";
  const std::string text = editorText();
  // One of the three entries was done when the close arrived; the remaining two are not scanned.
  EXPECT_NE(text.find(app::formatMessage(app::idText(systest::kIdsChartsCancelled),
                                         {app::fmt::arg(1), app::fmt::arg(3)})),
            std::string::npos)
      << text;
  EXPECT_FALSE(systest::scanRunning());
  // The frame closes after the scan, as the program shuts down.
  pumpUntil([&] { return !::IsWindow(frameWindow); });
  EXPECT_FALSE(::IsWindow(frameWindow));
  EXPECT_EQ(ChartMdi::chartCount(), 0);
}

TEST_F(ScanCharts, TheChartsWithHitsPrintWithTheSetUpsSwitchesWhichArePutBackAfterwards) {
  zevtest::ScopedPdfPrinters printers;
  app::setPrintContinues(1);
  chartFile("UP.SEC", "UP.CHT", true);
  chartFile("FLAT.SEC", "FLAT.CHT", true);
  files.add(new VPathString("FLAT.CHT"));
  files.add(new VPathString("UP.CHT"));
  setup.scanChartFiles = 1;
  setup.scanSystemSignals = 1;
  setup.printHitCharts = 1;
  PrinterExt* printer = app::printSettings().chartPrinter.get();
  ASSERT_NE(printer, nullptr);
  const std::string pdf = tmp.file("hits.pdf");
  zevtest::printIntoPdf(*printer, PRINT_SINGLE, pdf, 100);
  app::PrintOptions before = printer->options();
  // Both switches are set against what the scan needs: a chart page, and no report pages. The
  // single page in the PDF shows that the scan used its own values, and the checks after the run
  // show that these came back.
  before.singleChart = 0;  // the user's own switch for Print Active Chart
  before.singleSystemTestPages = 1;
  printer->setOptions(before);
  ASSERT_EQ(runQuietly(), 1);
  EXPECT_EQ(printer->options().singleChart, 0);
  EXPECT_EQ(printer->options().singleSystemTestPages, 1);
  EXPECT_EQ(ChartMdi::chartCount(), 0) << "the print phase closes what it opened";
  std::vector<zevtest::Picture> pages;
  ASSERT_TRUE(zevtest::renderPdf(pdf, 100, "scan-hit-chart", pages));
  ASSERT_EQ(pages.size(), 1u) << "the one chart with a hit, without its report";
  EXPECT_TRUE(zevtest::notBlank(pages[0]));
}

// ----- Against a data server on the local port ------------------------------------------------

constexpr int64_t kServerTime = 1700049600;  // 2023-11-15 12:00 UTC

// What a timer's handler does while the scan runs, every 10 ms until it
// says it is done (the client's socket events come between).
std::function<bool()> g_step;
// The step is cleared after it has returned, since clearing it from inside would destroy the
// function while it runs. A step that returns false is called again at the next tick.
void onStep(HWND, UINT, UINT_PTR, DWORD) {
  if (g_step && g_step()) g_step = nullptr;
}

// Runs the same kind of scan with the client connected to a server process. The stored history
// ends in October 2023 and the server's clock stands in November, so the scan has to ask for data
// and wait. The tests disturb that wait from timer callbacks, because run does not return until
// the scan is over.
class ScanLive : public frametest::LocalServerFrameTest {
 protected:
  void SetUp() override {
    LocalServerFrameTest::SetUp();
    server = std::make_unique<clienttest::DataServer>(std::vector<std::string>{
        "--market", "--port", std::to_string(port), "--tick-ms", "0", "--time", std::to_string(kServerTime)});
    ASSERT_NE(server->waitFor("READY"), "");
    logon = frametest::Logon::Local;
    ASSERT_TRUE(start());
    // The scan must not start before the logon is complete, or its waits would be for the first
    // connection and not for the event under test.
    ASSERT_TRUE(pumpUntil([&] { return app->m_reconnect == 1 && RTServer::IsConnected(); })) << server->transcript();
    data = tmp.file("data");
    fs::create_directories(data);
    savedData = appDataDirectory;
    appDataDirectory = data.c_str();
    savedOptions = g_systemTestOptions;
    g_systemTestOptions.skipFirstSignal = 0;
    g_systemTestOptions.fillAtNextOpen = 0;
    g_systemTestOptions.displayReports = 0;
    // A month before the server's day: newer data are due from it.
    for (const char* symbol : {"IBM", "MSFT"})
      writeSecurity(data + "/" + symbol + ".SEC", symbol, symbol, {10, 10, 10, 10, 10, 10, 10, 10, 10, 12},
                    dateValueAtNoon(10, 2, 2023));
    list = std::make_unique<SecurityList>(data.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), 2);
    for (int32_t i = 0; i < list->count(); ++i) chosen.add(static_cast<int32_t>(list->securityId(i)));
    writeChartFile("IBM.SEC", "LIVE.TPL", true, [this](const std::function<bool()>& p) { pumpUntil(p); }, kWeekdays);
    setup.chartFiles = &files;
    setup.securityGroup = &chosen;
    setup.dataDirectory = VPathString(data.c_str());
    setup.listFormat = FORMAT_OWN;
    setup.useStartDate = 0;
    setup.templateName = VPathString(templ.gets());
    setup.scanSecurityList = 1;
    setup.scanSystemSignals = 1;
    // A thread timer without a window; its callback is called whenever the scan handles messages,
    // which is how a test acts while run is still busy.
    stepTimer = SetTimer(nullptr, 0, 10, &onStep);
  }
  void TearDown() override {
    // Steps refer to local variables of the test that has just ended, so they are dropped before
    // anything here can handle messages.
    g_step = nullptr;
    KillTimer(nullptr, stepTimer);
    if (SystemTestReportWin* w = RuverUdav::resultsWindow()) w->close();
    list.reset();
    g_systemTestOptions = savedOptions;
    appDataDirectory = savedData;
    stop();
    // The client is stopped before its server, so TearDown does not cause a lost connection of its
    // own.
    server.reset();
    LocalServerFrameTest::TearDown();
  }
  // Reads what the scan's status window shows at this moment. The window exists for part of the
  // time at most, so the result is empty when there is none.
  std::string statusLine() {
    RankSystemsStatus* s = scan.runStatus;
    if (!s || !s->firstLine()) return {};
    char text[256] = {};
    GetWindowText(s->firstLine()->hwnd(), text, sizeof text);
    return text;
  }
  std::unique_ptr<clienttest::DataServer> server;
  UINT_PTR stepTimer = 0;
  std::string data;
  VPathString savedData;
  app::SystemTestOptions savedOptions;
  std::unique_ptr<SecurityList> list;
  SecurityGroup chosen;
  VOrdCollect files;
  const VString templ{"LIVE.TPL"};
  studies::ScanSettings setup;
  RuverUdav scan;
};

TEST_F(ScanLive, TheServersEndOfDayProcessingIsWaitedForAndTheScanGoesOnAfterIt) {
  ASSERT_TRUE(server->command("eod 1"));
  // The client must have heard of the end-of-day state before the scan starts, or the scan could
  // go through without waiting.
  ASSERT_TRUE(pumpUntil([] { return RTServer::IsProcessingEOD() != 0; }));
  const int64_t rounds = RuverUdav::dataWaitRounds();
  std::string shown;
  g_step = [&] {
    // A changed round count means that the scan has entered a wait. Ending the processing before
    // that would let the test pass without any wait.
    if (RuverUdav::dataWaitRounds() == rounds) return false;  // not waiting yet
    shown = statusLine();
    EXPECT_TRUE(server->command("eod 0"));
    return true;
  };
  const int16_t quiet = SetMsgBoxQuiet(1);
  ASSERT_EQ(scan.run(&setup), 1);
  SetMsgBoxQuiet(quiet);
  EXPECT_EQ(shown, systest::kWaitingForEndOfDay);
  EXPECT_GT(RuverUdav::dataWaitRounds(), rounds);
  const std::string text = editorText();
  EXPECT_EQ(text.find("within"), std::string::npos) << "nothing timed out:\n" << text;
  EXPECT_NE(text.find("[IBM] "), std::string::npos) << text;
  EXPECT_NE(text.find("[MSFT] "), std::string::npos) << text;
}

TEST_F(ScanLive, ALostConnectionIsWaitedForAndTheScanResumesOnceTheClientIsBack) {
  ASSERT_TRUE(server->command("silent"));  // the history requests wait
  const int64_t rounds = RuverUdav::dataWaitRounds();
  bool dropped = false;
  g_step = [&] {
    if (!dropped && RuverUdav::dataWaitRounds() > rounds) {
      dropped = true;
      EXPECT_TRUE(server->send("drop"));
    }
    // The step stays in place for the whole scan, with dropped ensuring a single disconnection;
    // the test clears it after the run, while its variables still exist.
    return false;
  };
  const int16_t quiet = SetMsgBoxQuiet(1);
  ASSERT_EQ(scan.run(&setup), 1);
  SetMsgBoxQuiet(quiet);
  g_step = nullptr;
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(server->saw("CLOSED user=alice")) << server->transcript();
  EXPECT_TRUE(RTServer::IsConnected());
  // The lost request was asked again after the reconnection.
  EXPECT_GE(RuverUdav::dataWaitRounds(), rounds + 2);
  const std::string text = editorText();
  EXPECT_EQ(text.find("within"), std::string::npos) << "nothing timed out:\n" << text;
  EXPECT_NE(text.find("[IBM] "), std::string::npos) << text;
  EXPECT_NE(text.find("[MSFT] "), std::string::npos) << text;
}

// A message that keeps coming back while the scan runs: the handler of
// the scheduled run's test.
std::function<void()> g_posted;
UINT_PTR g_postTimer = 0;
// Posts itself again after each call, so it comes up whenever the scan handles messages. Emptying
// g_posted ends the chain at the next call.
void onPosted(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_posted) return;
  g_posted();
  PostMessage(nullptr, WM_TIMER, g_postTimer, reinterpret_cast<LPARAM>(&onPosted));
}

TEST_F(ScanLive, AScheduledScanOfASilentServerEndsWithinItsTimeOutsEachSecurityLogged) {
  FakeSchedule schedule;
  schedule.kind = 4;  // batch analysis
  app::StatusMonitors* monitors = app::StatusMonitors::main();
  ASSERT_NE(monitors, nullptr);
  app::ScheduleStatus* saved = monitors->schedule();
  monitors->setSchedule(&schedule);
  ASSERT_TRUE(server->command("silent"));
  // The scan's clock: each wait's time passes when the scan waits.
  platform::ManualClock clock(platform::currentClock().nowMs());
  // Declared after the clock it uses, so it is destroyed first and the manual clock is out of use
  // before it goes away.
  platform::ScopedClock useClock(clock);
  const app::DataWaitSettings limits = app::dataWaitSettings();
  int64_t rounds = RuverUdav::dataWaitRounds();
  uint64_t waited = 0;
  g_posted = [&] {
    // Acts once for each new wait and moves the clock one millisecond past the limit, so the wait
    // runs out at once without real time going by.
    if (RuverUdav::dataWaitRounds() == rounds) return;  // not waiting
    rounds = RuverUdav::dataWaitRounds();
    clock.skip(limits.securityTimeoutMs() + 1);
    waited += limits.securityTimeoutMs() + 1;
  };
  g_postTimer = SetTimer(nullptr, 0, 100000000, &onPosted);
  PostMessage(nullptr, WM_TIMER, g_postTimer, reinterpret_cast<LPARAM>(&onPosted));
  const int16_t quiet = SetMsgBoxQuiet(1);
  ASSERT_EQ(scan.run(&setup), 1);
  SetMsgBoxQuiet(quiet);
  g_posted = nullptr;
  KillTimer(nullptr, g_postTimer);
  monitors->setSchedule(saved);
  // Two securities, each with a single wait that ran out, give exactly two skips. A repeated wait
  // for either of them would make the sum larger.
  EXPECT_EQ(waited, 2 * (limits.securityTimeoutMs() + 1)) << "one time-out a security";
  const std::string text = editorText();
  for (const char* name : {"IBM", "MSFT"})
    EXPECT_NE(text.find(app::formatMessage(app::idText(systest::kIdsSecurityTimedOut),
                                           {app::fmt::arg(name),
                                            app::fmt::arg(static_cast<int32_t>(limits.securitySeconds))})),
              std::string::npos)
        << text;
  EXPECT_FALSE(systest::scanRunning());
}

}  // namespace
