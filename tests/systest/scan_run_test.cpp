// Whole scan runs over native securities the test writes: the security-list
// phase with its findings in the results window, the hit group, the main
// list's group filter and folder left as they were, the refusals that leave
// no trace, and the nothing-found text.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/path.h"
#include "platform/vcl/vstream.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "secdb/pricefile_util.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/ruverudav.h"
#include "systest/system_test_report_win.h"
#include "systest_env.h"

namespace {

namespace fs = std::filesystem;

// Runs whole scans over three small securities written to disk and reads the outcome where a user
// would find it: the results window, the saved hit group, the main list and the message boxes.
// SetUp fills one settings object and installs the fixture's list and loader in the program's
// globals; a test changes a few settings or globals and calls run. The settings hold pointers to
// the fixture's file list and group, so these must outlive the run. TearDown closes the window and
// clears the list global before it frees the list.
std::string editorText(SystemTestReportWin* w) {
  VString s;
  w->getText(s);
  return s.str();
}

class ScanRun : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    // The last close decides: UP rises from 10 to 12, or 20 %, DOWN falls to 8.5, or 15 %, and
    // FLAT stays. With the 0.1 limit set below, the first two are hits.
    write("UP.SEC", "UP", {10, 10, 10, 10, 12});
    write("FLAT.SEC", "FLAT", {10, 10, 10, 10, 10});
    write("DOWN.SEC", "DOWN", {10, 10, 10, 10, 8.5f});
    list = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(FORMAT_OWN));
    list->scanSecurityFiles(nullptr);
    ASSERT_EQ(list->count(), 3);
    appSecurityList = list.get();
    appSecurityLoader = &loader;
    for (int32_t i = 0; i < list->count(); ++i) chosen.add(static_cast<int32_t>(list->securityId(i)));
    // Allocated here and freed by freeContents in TearDown.
    files.add(new VPathString("a.cht"));
    setup.chartFiles = &files;
    setup.securityGroup = &chosen;
    setup.dataDirectory = VPathString(dataDir.c_str());
    setup.listFormat = FORMAT_OWN;
    setup.scanSecurityList = 1;
    setup.scanPriceVolumeChanges = 1;
    setup.closeChange = 0.1f;
    setup.useStartDate = 0;
  }
  void TearDown() override {
    // resultsWindow is static, so a window left open would still be found by the next test, and
    // the refused run expects none.
    if (SystemTestReportWin* w = RuverUdav::resultsWindow()) w->close();
    files.freeContents();
    appSecurityList = nullptr;
    list.reset();
    SecDbTest::TearDown();
  }
  void write(const char* file, const char* name, const std::vector<float>& closes) {
    auto s = systesttest::makeSecurity(closes, {}, name);
    s->filePath = data(file).c_str();
    // A failed save returns from write alone and SetUp goes on; the recorded fatal failure then
    // keeps gtest from running the test body.
    ASSERT_EQ(s->save(nullptr), 0);
  }
  int32_t idOf(const char* file) const { return static_cast<int32_t>(securityIdFromFileName(file, FORMAT_OWN)); }
  SecurityLoader loader;
  std::unique_ptr<SecurityList> list;
  SecurityGroup chosen;
  VOrdCollect files;
  studies::ScanSettings setup;
};

TEST_F(ScanRun, TheSecurityListPhaseReportsItsHitsAndKeepsThemInTheHitGroup) {
  setup.saveHitsToGroup = 1;
  setup.hitGroupPath = VPathString("hits.grp");
  // The main list shows a group of its own before and after the run.
  SecurityGroup mine;
  mine.setDirectory((dataDir + "/").c_str());
  mine.setFileName("mine.grp");
  mine.name = VString("Mine");
  mine.add(idOf("FLAT.SEC"));
  ASSERT_EQ(mine.save(nullptr), 1);
  list->setGroupFilter("mine.grp", dataDir.c_str());
  ASSERT_NE(list->groupFilter(), nullptr);
  RuverUdav scan;
  EXPECT_EQ(scan.run(&setup), 1);
  EXPECT_EQ(scan.securityCount, 3);
  SystemTestReportWin* w = RuverUdav::resultsWindow();
  ASSERT_NE(w, nullptr);
  const std::string text = editorText(w);
  EXPECT_NE(text.find("[UP] Close +"), std::string::npos) << text;
  EXPECT_NE(text.find("[DOWN] Close -"), std::string::npos) << text;
  EXPECT_EQ(text.find("FLAT"), std::string::npos) << text;
  VString header;
  w->getHeaderText(header);
  EXPECT_NE(header.str().find("Hits: 2 in 0 chart files and 3 securities"), std::string::npos) << header.str();
  // The hit group holds the two hits.
  SecurityGroup hits;
  // A fresh object loaded from disk shows that the run saved the file and did not just fill a
  // group in memory.
  hits.setDirectory((dataDir + "/").c_str());
  ASSERT_TRUE(hits.load("hits.grp"));
  EXPECT_EQ(hits.count(), 2u);
  EXPECT_TRUE(hits.contains(idOf("UP.SEC")));
  EXPECT_TRUE(hits.contains(idOf("DOWN.SEC")));
  // The main list's filter is back.
  ASSERT_NE(list->groupFilter(), nullptr);
  EXPECT_EQ(list->groupFilter()->fileName.str(), "mine.grp");
  EXPECT_FALSE(systest::scanRunning());
  EXPECT_EQ(setup.scanRunning, 0);
}

TEST_F(ScanRun, AnotherFolderLeavesTheMainListAlone) {
  const std::string other = tmp.file("other");
  fs::create_directories(other);
  // This list stands on an empty folder while the settings name the folder with the three files:
  // the scan must count 3 and leave this list at 0.
  SecurityList main(other.c_str(), int16_t(FORMAT_OWN));
  main.scanSecurityFiles(nullptr);
  appSecurityList = &main;
  RuverUdav scan;
  EXPECT_EQ(scan.run(&setup), 1);
  EXPECT_EQ(scan.securityCount, 3);
  EXPECT_EQ(main.directory().str(), other);
  EXPECT_EQ(main.count(), 0);
  EXPECT_EQ(main.groupFilter(), nullptr);
  ASSERT_NE(RuverUdav::resultsWindow(), nullptr);
  EXPECT_NE(editorText(RuverUdav::resultsWindow()).find("[UP]"), std::string::npos);
  appSecurityList = list.get();
}

TEST_F(ScanRun, NothingFoundSaysSoUnderTheHeader) {
  // A limit of 50 % is above both the 20 % rise and the 15 % fall.
  setup.closeChange = 0.5f;
  RuverUdav scan;
  EXPECT_EQ(scan.run(&setup), 1);
  ASSERT_NE(RuverUdav::resultsWindow(), nullptr);
  EXPECT_NE(editorText(RuverUdav::resultsWindow()).find(app::idText(systest::kIdsNothingFound)), std::string::npos);
}

TEST_F(ScanRun, ARefusedRunLeavesNoTrace) {
  // The zero lookback is what the run refuses, while the log is switched on so that its absence
  // afterwards means something.
  setup.lookbackBars = 0;
  setup.keepScanLog = 1;
  setup.scanLogPath = VPathString("refused.log");
  boxes.clear();
  RuverUdav scan;
  std::error_code ec;
  // Files left from an earlier run would spoil the checks below; the error_code form does not
  // throw when there is nothing to remove.
  fs::remove(scan.overflowPath(), ec);
  fs::remove(platform::path::join(g_appDir.str(), "refused.log"), ec);
  EXPECT_EQ(scan.run(&setup), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], app::idText(systest::kIdsNoLookback));
  EXPECT_EQ(RuverUdav::resultsWindow(), nullptr);
  EXPECT_FALSE(fs::exists(scan.overflowPath()));
  EXPECT_FALSE(fs::exists(scan.scanLogPath()));
  EXPECT_FALSE(systest::scanRunning());
}

}  // namespace
