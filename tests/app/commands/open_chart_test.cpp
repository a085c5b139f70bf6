// Opening chart files through the chart engine's interface, with the
// current directory and the show state of new windows restored on every
// path; reading chart archives; the security list of a data directory; the
// import of formula lists; the last step of start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/dialogs/custom_formulas_dlg.h"
#include "analysis/formula/formula_list.h"
#include "app/app_commands.h"
#include "shell/msgbox.h"
#include "app/open_chart.h"
#include "shell/program_settings.h"
#include "commands_env.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/commdlg.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"

namespace {

using cmdtest::CommandsTest;
using platform::DialogSession;

std::string cwd() { return std::filesystem::current_path().string(); }

// The chart engine's side: notes what it was asked and answers as told.
class FakeCharts : public app::ChartWindows {
 public:
  // Stands for the state new windows would open with; it starts at -1, so tests that must see it
  // put back set another value first.
  int showState = -1;
  // Holds the restoring call as well, so one complete open adds two entries: the state asked for,
  // then the old one.
  std::vector<int> showStates;  // every value set
  Read answer = Read::Window;
  LoadReport report;
  std::string cwdWhileReading;
  std::string archivePath;
  bool fromWorkspace = false;
  bool companions = true;
  int auxiliaryClosed = 0;
  std::string chosenFile;
  int reads = 0;
  // Only its address is used, as a window pointer that tests can compare; it is no ChartMdi and
  // must not be dereferenced as one.
  int windowToken = 0;

  // Hands back the previous state, which the caller needs in order to restore it after reading.
  int setInitialShowState(int s) override {
    const int old = showState;
    showState = s;
    showStates.push_back(s);
    return old;
  }
  // Directory and show state are noted during the call because the shell puts both back before it
  // returns to the test. The report is copied out for every answer, but window is set only for
  // Read::Window, so a failed read leaves the caller's pointer as it was.
  Read readChartWindow(VArchiver& archive, const ReadRequest& request, ChartMdi*& window,
                       LoadReport& out) override {
    ++reads;
    cwdWhileReading = cwd();
    archivePath = archive.path();
    fromWorkspace = request.fromWorkspace;
    readShowState = showState;
    out = report;
    if (answer != Read::Window) return answer;
    window = reinterpret_cast<ChartMdi*>(&windowToken);
    return Read::Window;
  }
  bool readCompanions(VArchiver&, VObject*, VObject*) override { return companions; }
  void closeAuxiliaryWindows() override { ++auxiliaryClosed; }
  std::string chooseChartFile(CWnd*, const std::string&, const std::string&, const std::string&) override {
    return chosenFile;
  }
  // Starts at 99, a value these tests do not pass as a show state, so a read that did not happen
  // cannot look like one done with -1 or 0.
  int readShowState = 99;
};

// Puts the fake chart engine behind the shell and starts each test in a directory that is neither
// the program's nor the chart's. Both a missing change of directory and a missing return then show
// up in cwd().
class OpenChartTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The shell gets a bare pointer to a member of this fixture, so TearDown has to clear it
    // before the fixture is gone.
    app::setChartWindows(&charts);
    // The member is read at every call, so a test can switch the end of day on and off without
    // installing the source again.
    app::setEndOfDaySource([this] { return endOfDay; });
    elsewhere = tmp.file("elsewhere");
    std::filesystem::create_directories(elsewhere);
    std::filesystem::current_path(elsewhere);
  }
  void TearDown() override {
    app::setChartWindows(nullptr);
    app::setEndOfDaySource({});
    CommandsTest::TearDown();
  }
  // A chart archive (any object will do for the shell's part).
  std::string chartFile(const std::string& relative) const {
    // The empty file comes first because its write yields the full path; the archive is then
    // written over it.
    const std::string path = tmp.write(relative, "");
    VArchiver a;
    EXPECT_TRUE(a.openWrite(path));
    VString body("chart");
    a.putObject(&body);
    EXPECT_TRUE(a.close());
    return path;
  }

  FakeCharts charts;
  bool endOfDay = false;
  std::string elsewhere;
};

TEST_F(OpenChartTest, AChartFileOpensWithTheShowStateAndEverythingIsPutBack) {
  const std::string file = chartFile("charts/daily.cht");
  // The name is passed as a new object that the test does not delete, also in the calls that
  // return null.
  ChartMdi* window = OpenChartFile(new VPathString(file.c_str()), -1, nullptr);
  EXPECT_EQ(window, reinterpret_cast<ChartMdi*>(&charts.windowToken));
  EXPECT_EQ(charts.readShowState, -1);
  // An absolute name is split: its folder becomes the current directory while reading, and only
  // daily.cht reaches the archive.
  EXPECT_EQ(charts.cwdWhileReading, tmp.file("charts"));
  EXPECT_EQ(charts.archivePath, "daily.cht");
  EXPECT_FALSE(charts.fromWorkspace);
  // The first -1 is the state asked for, the second the fake's starting value being put back.
  EXPECT_EQ(charts.showStates, (std::vector<int>{-1, -1}));
  EXPECT_EQ(cwd(), elsewhere);
  EXPECT_TRUE(boxes.empty());
  // Nothing to open.
  EXPECT_EQ(OpenChartFile(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(OpenChartFile(new VPathString(""), 0, nullptr), nullptr);
  // Still the one read from above: null and empty names return before the chart engine is asked.
  EXPECT_EQ(charts.reads, 1);
}

TEST_F(OpenChartTest, ARelativeNameIsFoundFromTheProgramDirectory) {
  // Written below the program directory, so the name charts/weekly.cht leads to it from there and
  // not from the current directory.
  chartFile("program/charts/weekly.cht");
  std::filesystem::create_directories(elsewhere + "/charts");  // the folder is here, the file is not
  // Differs from the -1 passed to the open, so the check for 0 afterwards proves a restore.
  charts.showState = 0;
  ChartMdi* window = OpenChartFile(new VPathString("charts/weekly.cht"), -1, nullptr);
  EXPECT_NE(window, nullptr);
  // A relative name is not split as an absolute one is: the program directory becomes current and
  // the archive keeps the name with its folder.
  EXPECT_EQ(charts.cwdWhileReading, programDir);
  EXPECT_EQ(charts.archivePath, "charts/weekly.cht");
  EXPECT_EQ(charts.showState, 0);
  EXPECT_EQ(cwd(), elsewhere);
}

TEST_F(OpenChartTest, EveryFailurePutsTheDirectoryAndTheShowStateBack) {
  const std::string file = chartFile("charts/daily.cht");
  // A null path stands for the good chart file. The reads field tells failures before the engine
  // is asked from those it reports itself.
  struct Case {
    const char* path;
    app::ChartWindows::Read answer;
    bool message;
    int reads;
  };
  // A missing file is reported without a read, Failed is reported after one, and ClosedItself ends
  // without a window but also without a message.
  const Case cases[] = {
      {"charts/missing.cht", app::ChartWindows::Read::Window, true, 0},
      {nullptr, app::ChartWindows::Read::Failed, true, 1},
      {nullptr, app::ChartWindows::Read::ClosedItself, false, 1},
  };
  for (const Case& c : cases) {
    boxes.clear();
    charts.reads = 0;
    // Set anew for each case, and unlike the -1 passed below, so a state left behind by a failure
    // is noticed.
    charts.showState = 7;
    charts.answer = c.answer;
    const std::string path = c.path ? c.path : file;
    EXPECT_EQ(OpenChartFile(new VPathString(path.c_str()), -1, nullptr), nullptr) << path;
    EXPECT_EQ(charts.reads, c.reads) << path;
    EXPECT_EQ(charts.showState, 7) << path;
    EXPECT_EQ(cwd(), elsewhere) << path;
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u) << path;
      EXPECT_EQ(boxes[0].text, "The chart file \"" + path + "\" could not be opened or read.");
      EXPECT_EQ(boxes[0].caption, "ZEV");
      // The mask cuts the icon out of the style, so the check does not depend on the button bits.
      EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    } else {
      EXPECT_TRUE(boxes.empty()) << path;
    }
  }
}

TEST_F(OpenChartTest, ServicePlanNoticesFollowTheLoadReport) {
  const std::string file = chartFile("charts/intraday.cht");
  // The fake copies this report out while reading, so it must be filled before the open. Both
  // flags are set to show that the notices come as two boxes in a fixed order.
  charts.report.minuteBarsLimited = true;
  charts.report.intradayStudiesRemoved = true;
  // The notices do not cancel the opening: the window is still returned.
  EXPECT_NE(OpenChartFile(new VPathString(file.c_str()), 0, nullptr), nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, app::idText(8123) + app::idText(8124));
  // Both notices end with text 8124; only the first part differs, 8123 for the minute bars and
  // 8125 for the studies.
  EXPECT_EQ(boxes[1].text, app::idText(8125) + app::idText(8124));
  // Comparing with idText alone would pass if both sides carried a raw '~', so the content itself
  // is looked at too.
  EXPECT_EQ(boxes[0].text.find('~'), std::string::npos);
  EXPECT_NE(boxes[0].text.find("ZEV"), std::string::npos);
}

TEST_F(OpenChartTest, WithoutTheChartEngineNoWindowIsPretended) {
  app::setChartWindows(nullptr);
  // The file exists and is readable, so the refusal can only come from the missing engine.
  const std::string file = chartFile("charts/daily.cht");
  EXPECT_EQ(OpenChartFile(new VPathString(file.c_str()), 0, nullptr), nullptr);
  EXPECT_EQ(boxTexts(),
            std::vector<std::string>{"Chart windows are not available in this version, so the chart file \"" + file +
                                     "\" was not opened."});
  EXPECT_EQ(cwd(), elsewhere);
  EXPECT_FALSE(app::CanOpenChart());
  OnOpenChart(nullptr);  // disabled, and harmless
  VArchiver archive;
  EXPECT_EQ(RestoreChartFromArchive(archive, 0, nullptr), nullptr);
  EXPECT_EQ(ReadChartArchive(nullptr, nullptr, nullptr), 0);
}

TEST_F(OpenChartTest, OpenChartRefusesDuringTheEndOfDay) {
  EXPECT_TRUE(app::CanOpenChart());
  // A valid choice is ready before the refusal is tested, so zero reads cannot be explained by a
  // cancelled file dialog.
  charts.chosenFile = chartFile("charts/daily.cht");
  endOfDay = true;
  EXPECT_FALSE(app::CanOpenChart());
  OnOpenChart(nullptr);
  EXPECT_EQ(charts.reads, 0);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{app::idText(875)});
  endOfDay = false;
  boxes.clear();
  OnOpenChart(nullptr);
  EXPECT_EQ(charts.reads, 1);
  // The menu command opens with show state 0. The first entry is the one to check, as the
  // restoring call adds another behind it.
  EXPECT_EQ(charts.showStates.front(), 0);
  charts.chosenFile.clear();  // cancelled
  OnOpenChart(nullptr);
  // An empty name from the chooser ends the command before the engine is asked, so the count stays
  // at 1.
  EXPECT_EQ(charts.reads, 1);
}

TEST_F(OpenChartTest, AWorkspacesChartIsReadInTheProgramDirectory) {
  // Any value but the -1 passed below would do; 3 makes the restore visible.
  charts.showState = 3;
  VArchiver archive;
  // The archive is passed without being opened, which suffices because the fake takes only its
  // path.
  ChartMdi* window = RestoreChartFromArchive(archive, -1, nullptr);
  EXPECT_NE(window, nullptr);
  EXPECT_TRUE(charts.fromWorkspace);
  EXPECT_EQ(charts.cwdWhileReading, programDir);
  EXPECT_EQ(charts.readShowState, -1);
  EXPECT_EQ(charts.showState, 3);
  EXPECT_EQ(cwd(), elsewhere);
  for (auto answer : {app::ChartWindows::Read::Failed, app::ChartWindows::Read::ClosedItself}) {
    charts.answer = answer;
    EXPECT_EQ(RestoreChartFromArchive(archive, -1, nullptr), nullptr);
    EXPECT_EQ(charts.showState, 3);
    EXPECT_EQ(cwd(), elsewhere);
  }
  // Restoring stays silent even for Read::Failed, where OpenChartFile shows a message.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenChartTest, ChartArchivesAreReadOrReported) {
  const std::string file = chartFile("charts/daily.cht");
  VPathString good(file.c_str());
  VPathString missing(tmp.file("charts/none.cht").c_str());
  EXPECT_EQ(ReadChartArchive(&good, nullptr, nullptr), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadChartArchive(&missing, nullptr, nullptr), 0);
  EXPECT_EQ(ReadChartArchive(nullptr, nullptr, nullptr), 0);
  // From here the archive itself opens, but its contents are refused, which is reported like a
  // missing file.
  charts.companions = false;
  EXPECT_EQ(ReadChartArchive(&good, nullptr, nullptr), 0);
  // One box for each of the three failures: the missing file, the null name and the refused
  // companions.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "The chart archive \"" + tmp.file("charts/none.cht") + "\" could not be read.");
  EXPECT_EQ(boxes[2].text, "The chart archive \"" + file + "\" could not be read.");
}

// ----- Security lists ----------------------------------------------------------------------

class SecurityListOpenTest : public OpenChartTest {
 protected:
  void SetUp() override {
    OpenChartTest::SetUp();
    // Two directories of the same make, each with a group saved under the same file name, let a
    // list move between them and look for its group again.
    data = tmp.file("data");
    std::filesystem::create_directories(data);
    SecurityList empty(data.c_str(), FORMAT_OWN);
    empty.scanSecurityFiles(nullptr);  // an own database without securities
    other = tmp.file("other");
    std::filesystem::create_directories(other);
    SecurityList second(other.c_str(), FORMAT_OWN);
    second.scanSecurityFiles(nullptr);
    for (const std::string& dir : {data, other}) {
      SecurityGroup g;
      g.name = "Tech";
      g.setDirectory((dir + "/x").c_str());
      ASSERT_EQ(g.save(nullptr), 1);
      // The name is chosen by save, and the tests below refer to the group by it, so a different
      // one stops the set-up here.
      ASSERT_EQ(g.fileName, "tech0001.SGP");
    }
  }
  void TearDown() override {
    // The settings are global and outlive the fixture; a default group left here would reach the
    // next test.
    appSettingsArchive.defaultGroupFile = VPathString();
    OpenChartTest::TearDown();
  }
  std::string data;
  std::string other;
};

TEST_F(SecurityListOpenTest, TheOwnFormatShowsTheDefaultGroupWhenTheListShowedOne) {
  SecurityList list(data.c_str(), FORMAT_OWN);
  VString dir(other.c_str());
  // Without a group before, none after.
  appSettingsArchive.defaultGroupFile = VPathString("C:\\ZEV\\DATA\\tech0001.SGP");
  // The default group's file does exist in this directory, so the null filter below comes from the
  // list having shown no group before.
  EXPECT_EQ(OpenSecurityList(&list, &dir, nullptr), 1);
  EXPECT_EQ(list.directory().str(), other);
  EXPECT_EQ(list.groupFilter(), nullptr);
  // A list that shows a group goes on with the default group's file here.
  list.setGroupFilter("tech0001.SGP", other.c_str());
  ASSERT_NE(list.groupFilter(), nullptr);
  VString back(data.c_str());
  // The folder in the setting is not this one, yet the group is found: only the file name
  // tech0001.SGP counts, looked up in the directory being opened.
  EXPECT_EQ(OpenSecurityList(&list, &back, nullptr), 1);
  ASSERT_NE(list.groupFilter(), nullptr);
  EXPECT_EQ(list.groupFilter()->name, "Tech");
  // A default group whose file is not in the directory: no filter.
  appSettingsArchive.defaultGroupFile = VPathString("C:\\ZEV\\DATA\\bank0001.SGP");
  // The list still shows a group at this point, so the null filter below means that the old one
  // was dropped, and without a message.
  EXPECT_EQ(OpenSecurityList(&list, &dir, nullptr), 1);
  EXPECT_EQ(list.groupFilter(), nullptr);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SecurityListOpenTest, ADirectoryWithoutPriceDataLeavesTheListAlone) {
  SecurityList list(data.c_str(), FORMAT_OWN);
  VString nothing(elsewhere.c_str());
  // The result is 1 here and for a null list below, so it does not tell a caller that a list was
  // opened.
  EXPECT_EQ(OpenSecurityList(&list, &nothing, nullptr), 1);
  EXPECT_EQ(list.groupFilter(), nullptr);
  EXPECT_EQ(OpenSecurityList(nullptr, &nothing, nullptr), 1);
}

// ----- Formula imports -------------------------------------------------------------------

class ImportTest : public OpenChartTest {
 protected:
  // A list file of the kind with the named entries.
  static void writeList(const std::string& path, int32_t kind, const std::vector<std::string>& names) {
    // A list is named by its folder and a file name apart, so the path is taken to pieces for the
    // two calls.
    FormulaList list(std::filesystem::path(path).parent_path().c_str());
    list.useFile(std::filesystem::path(path).filename().c_str(), kind);
    for (size_t i = 0; i < names.size(); ++i) {
      FormulaEntry e;
      // The strings and collections of an entry are new objects that go to the list with putAt;
      // the helper does not delete them.
      e.name = new VString(names[i].c_str());
      e.description = new VString("imported");
      e.lines = new VOrdCollect;
      // The number keeps the formulas apart: the first entry gets mov(c, 5, s), the second mov(c,
      // 6, s).
      e.lines->add(new FormulaItem(("mov(c, " + std::to_string(i + 5) + ", s)").c_str()));
      e.variables = new VOrdCollect;
      // ASSERT leaves only this helper, which has to return void for it; the calling test goes on
      // with the failure noted.
      ASSERT_TRUE(list.putAt(static_cast<int32_t>(i), e));
    }
    ASSERT_TRUE(list.save());
  }
  // Reads with a list object of its own, so it sees what was saved and not what a command holds in
  // memory. A list that does not load gives no names, just like an empty one.
  static std::vector<std::string> namesIn(const std::string& dir, bool systems) {
    FormulaList list(dir.c_str());
    if (systems) list.useSystemFile();
    else list.useFormulaFile();
    std::vector<std::string> names;
    if (!list.load()) return names;
    for (int32_t i = 0; i < list.count(); ++i) names.push_back(list.nameAt(i)->str());
    return names;
  }
  // The file dialog picks `file`; the list of entries answers `confirm`.
  void answer(const std::string& file, int confirm) {
    // Runs after answer has returned, so the file name is captured by value. The title is read
    // through the fixture when the dialog appears and has to be set before the import starts.
    onDialog = [this, file](DialogSession& s) {
      EXPECT_EQ(s.caption(), title);
      s.setText(edt1, file);
      s.click(IDOK);
      return s.answer();
    };
    onOther = [this, confirm](const platform::ModalRequest& r) -> INT_PTR {
      // Message boxes and dialog sessions were taken out by respond, so what arrives here is read
      // as a template dialog; a request of another kind would make the cast invalid.
      const auto* t = static_cast<const app::TemplateDialogRequest*>(r.object);
      EXPECT_EQ(t->templ, "VERIFYIMPORTLIST");
      // Copied because the request belongs to the caller; still empty afterwards means that the
      // confirmation was not reached.
      shownEntries = t->lines;
      return confirm;
    };
  }
  std::string title = "Import Custom Indicators";
  std::vector<std::string> shownEntries;
};

TEST_F(ImportTest, EntriesOfAnotherListAreMergedIntoTheProgramsOwn) {
  const std::string incoming = tmp.file("lists/friend.lst");
  std::filesystem::create_directories(tmp.file("lists"));
  writeList(incoming, FormulaList::FORMULAS, {"Fast Average", "Slow Average"});
  // 1 confirms the list of entries; 0, used further down, declines it.
  answer(incoming, 1);
  OnImportFormulas(app::kCmdImportIndicators, nullptr);
  EXPECT_EQ(shownEntries, (std::vector<std::string>{"Fast Average", "Slow Average"}));
  EXPECT_EQ(namesIn(programDir, false), (std::vector<std::string>{"Fast Average", "Slow Average"}));
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"The import is finished."});
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
  // Counted after the first import only, so the count stands for a single run of the command.
  EXPECT_EQ(charts.auxiliaryClosed, 1);
  EXPECT_EQ(cwd(), elsewhere);

  // System tests go into the program's own system list.
  title = "Import System Tests";
  const std::string systems = tmp.file("lists/friend.stm");
  writeList(systems, FormulaList::SYSTEMS, {"Crossing"});
  answer(systems, 1);
  OnImportFormulas(app::kCmdImportSystems, nullptr);
  EXPECT_EQ(namesIn(programDir, true), std::vector<std::string>{"Crossing"});
  // The indicators imported before are still two, so the system import did not touch the formula
  // list.
  EXPECT_EQ(namesIn(programDir, false).size(), 2u);

  // Not confirmed: nothing changes.
  title = "Import Custom Indicators";
  const std::string more = tmp.file("lists/more.lst");
  writeList(more, FormulaList::FORMULAS, {"Third"});
  answer(more, 0);
  OnImportFormulas(app::kCmdImportIndicators, nullptr);
  // Still two names: the third entry was offered but the import was declined, so it did not reach
  // the file.
  EXPECT_EQ(namesIn(programDir, false).size(), 2u);
}

TEST_F(ImportTest, TheImportAndTheFormulaDialogsKeepEachOthersChanges) {
  // The custom formulas dialogs change the list as the import does: read
  // it again, change it once, save it.
  auto addEntry = [](const char* name) {
    // The change gets the list as a parameter and appends at its count, so its position depends on
    // what is in the list at that moment. Null is returned when the change did not succeed.
    return formuladialogs::changeFormulaFile([name](FormulaList& l) {
      FormulaEntry e{new VString(name), new VString(""), new VOrdCollect, new VOrdCollect};
      e.lines->add(new FormulaItem("c"));
      return l.putAt(l.count(), e);
    });
  };
  ASSERT_NE(addEntry("Before"), nullptr);
  const std::string incoming = tmp.file("lists/friend.lst");
  std::filesystem::create_directories(tmp.file("lists"));
  writeList(incoming, FormulaList::FORMULAS, {"Fast Average"});
  answer(incoming, 1);
  OnImportFormulas(app::kCmdImportIndicators, nullptr);
  const std::unique_ptr<FormulaList> after = addEntry("After");
  ASSERT_NE(after, nullptr);
  // One entry before, one imported and one after make 3; a dialog working on a list read earlier
  // would save only its own two and lose the import.
  EXPECT_EQ(after->count(), 3);
  EXPECT_EQ(namesIn(programDir, false), (std::vector<std::string>{"Before", "Fast Average", "After"}));
}

TEST_F(ImportTest, AnOwnListThatDoesNotReadIsNeverReplaced) {
  const std::string incoming = tmp.file("lists/friend.lst");
  std::filesystem::create_directories(tmp.file("lists"));
  writeList(incoming, FormulaList::FORMULAS, {"Fast Average"});
  // Lies under the name the import uses for the program's own list, so the merge meets a file it
  // cannot read.
  const std::string own = tmp.write("program/FORMULA.LST", "these are the user's formulas, damaged");
  answer(incoming, 1);
  OnImportFormulas(app::kCmdImportIndicators, nullptr);
  // Byte for byte the same: the user may still want to rescue the damaged file, so a failed read
  // must not end in a save.
  EXPECT_EQ(tmp.read("program/FORMULA.LST"), "these are the user's formulas, damaged");
  ASSERT_FALSE(boxes.empty());
  const std::string& last = boxes.back().text;
  // rfind from position 0 tests the beginning only, because the reason inside the brackets is left
  // open.
  EXPECT_EQ(last.rfind("The list \"" + own + "\" could not be read (", 0), 0u) << last;
  EXPECT_NE(last.find("so nothing was imported"), std::string::npos) << last;
  EXPECT_EQ(boxes.back().style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  for (const cmdtest::Box& b : boxes) EXPECT_NE(b.text, "The import is finished.");
}

TEST_F(ImportTest, AFileThatIsNoListOrOfTheOtherKindIsRefused) {
  std::filesystem::create_directories(tmp.file("lists"));
  const std::string junk = tmp.write("lists/junk.lst", "not a list");
  answer(junk, 1);
  OnImportFormulas(app::kCmdImportIndicators, nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "\"" + junk + "\" is not a list that can be imported.");
  // The refusal comes before the entries are offered for confirmation.
  EXPECT_TRUE(shownEntries.empty());
  // A system list offered as indicators: the merge refuses and says why;
  // the program's list is not written.
  boxes.clear();
  const std::string systems = tmp.file("lists/systems.stm");
  writeList(systems, FormulaList::SYSTEMS, {"Crossing"});
  answer(systems, 1);
  OnImportFormulas(app::kCmdImportIndicators, nullptr);
  // No own list existed before, so even an empty file here would mean that the refused merge was
  // saved.
  EXPECT_FALSE(std::filesystem::exists(programDir + "/FORMULA.LST"));
  ASSERT_FALSE(boxes.empty());
  for (const cmdtest::Box& b : boxes) EXPECT_NE(b.text, "The import is finished.");
}

// ----- The last step of start-up ----------------------------------------------------------

class CSetupFrame : public CFrameWnd {
 public:
  // Set back to 0 by the test before a call, so it tells how many setup commands that call sent.
  int setups = 0;

 protected:
  afx_msg void OnSetup() { ++setups; }
  DECLARE_MESSAGE_MAP()
};

// FinishStartup is given only the frame, so the setup is noticed through command 54663 arriving at
// this map.
BEGIN_MESSAGE_MAP(CSetupFrame, CFrameWnd)
  ON_COMMAND(54663, OnSetup)
END_MESSAGE_MAP()

TEST_F(CommandsTest, FinishStartupRunsTheDataCdsSetupOnceAndCountsTheStart) {
  // Ended by DestroyWindow and not by delete, following the MFC convention for frame windows.
  auto* frame = new CSetupFrame;
  ASSERT_TRUE(frame->Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW));
  struct Case {
    int32_t synced;
    int32_t counter;
    int setups;
    int32_t counterAfter;
  };
  // The cases build on each other, with no reset in between. Without a synced index the counter
  // goes from 1 to 2 and no setup is sent; with it the setup is sent once and the counter stays 2;
  // the third call sends nothing more and leaves 5 alone.
  const Case cases[] = {
      {0, 1, 0, 2}, {1, 2, 1, 2}, {1, 5, 0, 5},  // the check ran
  };
  // The mark that the check has run outlives a test, so it is cleared before the first case and
  // again at the end.
  resetFinishStartup();
  for (const Case& c : cases) {
    appSettingsArchive.cdIndexSynced = c.synced;
    appSettingsArchive.startCounter = c.counter;
    frame->setups = 0;
    EXPECT_EQ(FinishStartup(frame), 1);
    EXPECT_EQ(frame->setups, c.setups) << c.synced;
    EXPECT_EQ(appSettingsArchive.startCounter, c.counterAfter) << c.synced;
  }
  // 2 only marks the check as run.
  resetFinishStartup();
  appSettingsArchive.cdIndexSynced = 2;
  FinishStartup(frame);
  appSettingsArchive.cdIndexSynced = 1;
  frame->setups = 0;
  // The value is now 1, which sent a setup in the second case above; here the call made with 2 has
  // already used up the check.
  FinishStartup(frame);
  EXPECT_EQ(frame->setups, 0);
  appSettingsArchive.cdIndexSynced = 0;
  appSettingsArchive.startCounter = 1;
  resetFinishStartup();
  frame->DestroyWindow();
}

}  // namespace
