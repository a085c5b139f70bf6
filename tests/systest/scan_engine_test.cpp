// The scan engine's tests on securities (percent changes and fundamental
// filters), the hit group, the report text's limit with the overflow file,
// the scan log and the refusals of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/path.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstream.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securityid.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "studies/dialogs/scan_settings.h"
#include "systest/ruverudav.h"
#include "systest/scan_filter_item.h"
#include "systest_env.h"

namespace {

namespace fs = std::filesystem;
using systesttest::barDate;
using systesttest::makeSecurity;

// Runs the scan engine on small made-up securities and compares its report text, hit counts, hit
// group file, log and overflow file with what the closes and settings should give. The fixture
// links one settings record to its own collections and hands it to the engine; tests change the
// record and then call the engine's steps directly or as a run. A finding travels from a security
// to the report stream, with the chart's header put above the first one, and on request to the hit
// group. A run is opened by beginRun and must be ended by endRun, because one mark for the whole
// process lets in a single run at a time.
std::string slurp(const std::string& path) {
  // Binary mode keeps CR LF as written; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The date of a bar as the report writes it, with two digits each; y % 100 turns 1998 into 98.
std::string date(int bar) {
  int m = 0, d = 0, y = 0;
  decomposeDateValue(barDate(bar), m, d, y);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m, d, y % 100);
  return buf;
}

// The settings point at the fixture's collections and the engine at the settings, so a test
// changes the setup in place. The securities belong to owned; the collection of the same name only
// lists them.
class ScanEngine : public systesttest::SystemTestEnv {
 protected:
  void SetUp() override {
    SystemTestEnv::SetUp();
    files.add(new VPathString("a.cht"));
    setup.chartFiles = &files;
    setup.fundamentalFilters = &filters;
    setup.securityGroup = &group;
    scan.setupRecord = &setup;
  }
  void TearDown() override {
    // Ends a run that a failed assertion left open, which would otherwise have later runs refused.
    scan.endRun();
    // File names and filters were made with new and belong to their collections, so they are
    // freed; the securities are only taken off the list.
    files.freeContents();
    filters.freeContents();
    securities.removeAll();
    SystemTestEnv::TearDown();
  }
  // Takes over the security and returns a pointer that is good until owned is cleared.
  Security* add(std::unique_ptr<Security> s) {
    owned.push_back(std::move(s));
    securities.add(owned.back().get());
    return owned.back().get();
  }
  VOrdCollect files, filters, securities;
  SecurityGroup group;
  studies::ScanSettings setup;
  RuverUdav scan;
  std::vector<std::unique_ptr<Security>> owned;
};

TEST_F(ScanEngine, PercentChangesListTheDirectionsBeyondTheirThresholds) {
  struct Case {
    const char* what;
    std::vector<float> closes;
    int32_t lookback;
    float threshold;
    int16_t anyChange, latestOnly;
    std::vector<std::string> lines;  // "bar sign"
  };
  // Changes are measured against the first close of the window. With 10, 12, 8, 9 and a threshold
  // of 0.1, bar 1 is up 20 percent and bar 2 down 20; latestOnly keeps the later of the two. 10 to
  // 10.9 is 9 percent and gives nothing.
  const Case cases[] = {
      {"look-back 1: the newest two", {10, 10, 10, 12}, 1, 0.1f, 1, 1, {"3 +"}},
      {"look-back 1: an older move", {12, 10, 10, 10}, 1, 0.1f, 1, 1, {}},
      {"within the threshold", {10, 10.5f, 10.9f}, 5, 0.1f, 1, 1, {}},
      {"up then down, latest only", {10, 12, 8, 9}, 5, 0.1f, 1, 1, {"2 -"}},
      {"down then up, latest only", {10, 8, 12, 9}, 5, 0.1f, 1, 1, {"2 +"}},
      {"up and down, every one", {10, 12, 8, 9}, 5, 0.1f, 1, 0, {"1 +", "2 -"}},
      {"every threshold: the others are 0", {10, 12}, 5, 0.1f, 0, 1, {"1 +"}},
  };
  for (const Case& c : cases) {
    // The list is emptied before the owners, so it does not hold pointers to freed securities.
    securities.removeAll();
    owned.clear();
    add(makeSecurity(c.closes));
    VStream report, header("CHART NAME - [Known]\r\n");
    int32_t hits = 0;
    // Only the price threshold is set. The three zeros are the other thresholds, and the last case
    // shows that they do not block a hit even when every change is required.
    const int16_t r = scan.scanPriceVolumeChanges(&header, &securities, &report, &hits, c.threshold, 0, 0, 0,
                                                  c.lookback, c.anyChange, c.latestOnly);
    EXPECT_EQ(r, c.lines.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(hits, static_cast<int32_t>(c.lines.size())) << c.what;
    std::string want = c.lines.empty() ? "" : "CHART NAME - [Known]\r\n";
    for (const std::string& l : c.lines) {
      // The first character is the bar, one digit, and the third the sign: "2 -" is a fall on bar
      // 2.
      const int bar = l[0] - '0';
      const bool up = l[2] == '+';
      want += date(bar) + " [KNOWN] Close " + (up ? "+" : "-");
      want += app::formatMessage(app::idText(up ? systest::kIdsPriceUp : systest::kIdsPriceDown),
                                 {app::fmt::arg(up ? (c.closes[bar] - c.closes[0]) / c.closes[0] * 100.0
                                                   : (c.closes[bar] - c.closes[0]) / c.closes[0] * 100.0),
                                  app::fmt::arg(double(c.closes[0])), app::fmt::arg(double(c.closes[bar]))});
    }
    if (c.lookback == 1 && !c.lines.empty()) {
      // The window's base is the first of the last two records.
      want = "CHART NAME - [Known]\r\n" + date(3) + " [KNOWN] Close +" +
             app::formatMessage(app::idText(systest::kIdsPriceUp),
                                {app::fmt::arg(20.0), app::fmt::arg(10.0), app::fmt::arg(12.0)});
    }
    EXPECT_EQ(report.str(), want) << c.what;
    // Writing the header empties its stream, so it cannot be written a second time; without a
    // finding it stays as it was for the next scan.
    EXPECT_EQ(header.str(), c.lines.empty() ? "CHART NAME - [Known]\r\n" : "") << c.what;
  }
}

TEST_F(ScanEngine, WithEveryThresholdZeroEverySecurityIsAHitWithoutALine) {
  setup.saveHitsToGroup = 1;
  // The call with a name opens the group and has to come before the scan that fills it.
  ASSERT_EQ(scan.updateHitGroup(nullptr, "hits.grp"), 1);
  ASSERT_NE(scan.hitGroup(), nullptr);
  Security* a = add(makeSecurity({10, 10}, {}, "A"));
  Security* b = add(makeSecurity({10, 11}, {}, "B"));
  // The group knows a security by an id made from its file name, so the paths are needed here.
  a->filePath = "A.SEC";
  b->filePath = "B.SEC";
  VStream report, header("CHART NAME - [x]\r\n");
  int32_t hits = 0;
  // No line, no hit count and a result of 0, and yet both securities go into the group.
  EXPECT_EQ(scan.scanPriceVolumeChanges(&header, &securities, &report, &hits, 0, 0, 0, 0, 5, 0, 1), 0);
  EXPECT_EQ(report.str(), "");
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(scan.hitGroup()->count(), 2u);
  EXPECT_TRUE(scan.hitGroup()->contains(int32_t(securityIdFromFileName("A.SEC", 1))));
}

TEST_F(ScanEngine, FundamentalsPassByTheirRules) {
  auto f = [](const char* key, int16_t code, float value) {
    auto* i = new ScanFilterItem;
    i->key = key;
    i->comparison = code;
    i->value = value;
    return i;
  };
  struct Case {
    const char* what;
    std::vector<int> items;  // 0 passes, 1 fails, 2 no data
    int16_t allMust, ignoreMissing;
    bool passes;
    const char* counts;
  };
  // The yield is 3.5, so comparison 4 with 3 passes and comparison 3 with 3 fails; "NONE" has no
  // value. Items without data still count in the total, "1 of 2", and if nothing could be
  // evaluated the security does not pass even when missing data is ignored.
  const Case cases[] = {
      {"every item passes", {0, 0}, 1, 1, true, "2 of 2"},
      {"one fails, all must pass", {0, 1, 0}, 1, 1, false, ""},
      {"one fails, any suffices", {0, 1, 0}, 0, 1, true, "2 of 3"},
      {"no data ignored", {0, 2}, 1, 1, true, "1 of 2, 1 not evaluated"},
      {"no data counts against", {0, 2}, 1, 0, false, ""},
      {"no data counts against, any suffices", {0, 2}, 0, 0, true, "1 of 2, 1 not evaluated"},
      {"only no data", {2, 2}, 1, 1, false, ""},
  };
  for (const Case& c : cases) {
    securities.removeAll();
    owned.clear();
    // The filters of the previous case are freed here, as each case builds its own.
    filters.freeContents();
    Security* s = add(makeSecurity({10, 12}));
    s->putFundamental("YIELD", 3.5f, "Yield");
    s->setFundamentalsDate(barDate(1));
    for (int i : c.items) filters.add(i == 0 ? f("YIELD", 4, 3) : i == 1 ? f("YIELD", 3, 3) : f("NONE", 4, 0));
    setup.allFiltersMustPass = c.allMust;
    setup.ignoreMissingFundamentals = c.ignoreMissing;
    setup.listFundamentalDetails = 0;
    VStream report, header("CHART NAME - [F]\r\n");
    int32_t hits = 0;
    EXPECT_EQ(scan.scanFundamentals(&header, &securities, &report, &hits, 5, 1), c.passes ? 1 : 0) << c.what;
    EXPECT_EQ(hits, c.passes ? 1 : 0) << c.what;
    if (!c.passes) {
      EXPECT_EQ(report.str(), "") << c.what;
      // A security that fails writes nothing, so there is no line to compare.
      continue;
    }
    EXPECT_EQ(report.str(), "CHART NAME - [F]\r\n" + date(1) + " [KNOWN] passed the fundamental filters: " + c.counts +
                                ".\r\n")
        << c.what;
  }
  // Details: one line an item, the label from the key without descriptions.
  securities.removeAll();
  owned.clear();
  filters.freeContents();
  Security* s = add(makeSecurity({10, 12}));
  s->putFundamental("YIELD", 3.5f, "Yield");
  s->setFundamentalsDate(barDate(1));
  filters.add(f("YIELD", 4, 3));
  filters.add(f("NONE", 4, 0));
  setup.listFundamentalDetails = 1;
  setup.ignoreMissingFundamentals = 1;
  setup.allFiltersMustPass = 1;
  VStream report, header;
  int32_t hits = 0;
  ASSERT_EQ(scan.scanFundamentals(&header, &securities, &report, &hits, 5, 1), 1);
  EXPECT_EQ(report.str(), date(1) + " [KNOWN] passed the fundamental filters: 1 of 2, 1 not evaluated.\r\n" +
                              "    YIELD: passed, 3.5000 on " + date(1) + "\r\n    NONE: no data\r\n");
}

TEST_F(ScanEngine, AChartsHeaderComesOnceAboveItsFirstFinding) {
  add(makeSecurity({10, 10, 10}, {}, "FLAT"));
  add(makeSecurity({10, 10, 12}, {}, "UP"));
  add(makeSecurity({10, 10, 8}, {}, "DOWN"));
  VStream report, header("CHART NAME - [Three]\r\n");
  int32_t hits = 0;
  ASSERT_EQ(scan.scanPriceVolumeChanges(&header, &securities, &report, &hits, 0.1f, 0, 0, 0, 5, 1, 1), 1);
  const std::string t = report.str();
  // FLAT is scanned first and finds nothing, so the header has to wait for UP and still stand at
  // the very start.
  EXPECT_EQ(t.find("CHART NAME - [Three]\r\n"), 0u) << t;
  // The search from place 1 passes over the header just found and shows that DOWN did not bring a
  // second one.
  EXPECT_EQ(t.find("CHART NAME", 1), std::string::npos) << t;
  EXPECT_LT(t.find("[UP]"), t.find("[DOWN]"));
  EXPECT_EQ(t.find("[FLAT]"), std::string::npos);
  EXPECT_EQ(hits, 2);
}

TEST_F(ScanEngine, TheHitGroupIsClearedOrAccumulatesAndAnUnreadableOneIsKept) {
  setup.saveHitsToGroup = 1;
  const std::string dataDir = tmp.path();
  // The group is given by its bare name and is made in this directory.
  setup.dataDirectory = VPathString(dataDir.c_str());
  Security* a = add(makeSecurity({10, 12}, {}, "A"));
  Security* b = add(makeSecurity({10, 12}, {}, "B"));
  a->filePath = (dataDir + "/A.SEC").c_str();
  b->filePath = (dataDir + "/B.SEC").c_str();
  const std::string file = dataDir + "/hits.grp";
  // One full round: open by name, add a security, then save with two nulls. The count comes from a
  // fresh group read from the file, so it shows what was saved.
  auto run = [&](Security* s, int16_t clear) {
    // The flag is set before the group is opened.
    setup.clearHitGroup = clear;
    scan.updateHitGroup(nullptr, "hits.grp");
    scan.updateHitGroup(s, nullptr);
    scan.updateHitGroup(nullptr, nullptr);
    SecurityGroup g;
    g.setDirectory(file.c_str());
    EXPECT_TRUE(g.load(file.c_str()));
    return g.count();
  };
  ASSERT_FALSE(fs::exists(file));
  EXPECT_EQ(run(a, 0), 1u) << "a missing group is made";
  EXPECT_EQ(run(b, 0), 2u) << "hits accumulate";
  EXPECT_EQ(run(b, 1), 1u) << "cleared first";
  // A file that is there and does not read stays as it is.
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "not a group";
  }
  // Emptied so that the one box counted below comes from this open.
  boxes.clear();
  scan.updateHitGroup(nullptr, "hits.grp");
  EXPECT_EQ(scan.hitGroup(), nullptr);
  EXPECT_EQ(boxes.size(), 1u);
  // With no group open, adding and saving must do nothing, so the unreadable file keeps its bytes.
  scan.updateHitGroup(a, nullptr);
  scan.updateHitGroup(nullptr, nullptr);
  EXPECT_EQ(slurp(file), "not a group");
}

TEST_F(ScanEngine, AReportPastTheLimitGoesToTheOverflowFileWholeAndInOrder) {
  // Leaves an empty file, so bytes from an earlier scan cannot get into the comparison.
  scan.resetOverflowFile();
  const std::string path = scan.overflowPath();
  EXPECT_EQ(fs::file_size(path), 0u);
  VStream report;
  std::string all;
  for (int k = 0; k < 3; ++k) {
    // Each piece is 30002 characters long, 90006 in all, which is enough to pass the limit on the
    // way; the letters a, b and c would show a wrong order.
    const std::string piece = std::string(30000, char('a' + k)) + "\r\n";
    all += piece;
    report.write(piece);
    // False even when the text has just been moved to the file: the scan can go on.
    EXPECT_FALSE(scan.reportFull(report)) << k;
  }
  EXPECT_EQ(scan.overflowWritten, 1);
  report.write("rest");
  all += "rest";
  const std::string tail = report.str();
  EXPECT_LT(tail.size(), systest::kReportLimit);
  // The file followed by what is left in the stream must equal everything written, so nothing is
  // lost, doubled or swapped.
  EXPECT_EQ(slurp(path) + tail, all);
  EXPECT_EQ(scan.scanStopped, 0);
}

TEST_F(ScanEngine, TwoRunsWithoutANewLogLeaveTwoHeaders) {
  setup.keepScanLog = 1;
  setup.newScanLogEachRun = 0;
  setup.scanLogPath = VPathString("two-runs.log");
  setup.scanPriceVolumeChanges = 1;
  setup.scanSecurityList = 1;
  const std::string path = platform::path::join(g_appDir.str(), "two-runs.log");
  std::error_code ec;
  // A log from an earlier test run would add headers of its own. The error code form does not
  // throw if the removal fails.
  fs::remove(path, ec);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(scan.beginRun(&setup), 1);
    // Called with null it writes the run's header; with a stream it adds the text.
    scan.appendToScanLog(nullptr);
    VStream piece(("report " + std::to_string(run) + "\r\n").c_str());
    scan.appendToScanLog(&piece);
    scan.endRun();
  }
  const std::string log = slurp(path);
  const std::string rule = app::idText(systest::kIdsRule);
  // The rule stands once in each header, so counting rules counts headers; the search from first +
  // 1 finds the second.
  const size_t first = log.find(rule), second = log.find(rule, first + 1);
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_EQ(log.find(rule, second + 1), std::string::npos);
  // The second rule has to lie between the two reports, which shows that the later run was added
  // at the end.
  EXPECT_LT(log.find("report 0"), second);
  EXPECT_GT(log.find("report 1"), second);
  EXPECT_NE(log.find("Ranking settings: Goal = Total Gain where 3 of 5 agree, minimum trades 10"), std::string::npos);
  // A new log each run: one header again.
  setup.newScanLogEachRun = 1;
  ASSERT_EQ(scan.beginRun(&setup), 1);
  scan.appendToScanLog(nullptr);
  VStream piece("report 2\r\n");
  scan.appendToScanLog(&piece);
  scan.endRun();
  const std::string again = slurp(path);
  // The text of the first run is gone, so the log was started anew and not continued.
  EXPECT_EQ(again.find("report 0"), std::string::npos);
  EXPECT_NE(again.find("report 2"), std::string::npos);
}

TEST_F(ScanEngine, TheSummaryHeaderSpansSixLines) {
  setup.scanPriceVolumeChanges = 1;
  setup.closeChange = 0.05f;
  setup.anyChangeSuffices = 0;
  setup.scanSecurityList = 1;
  scan.securityCount = 7;
  // The argument is the number of hits, here 3, while the count of securities comes from the
  // engine's own field.
  const std::string h = scan.summaryHeader(3);
  VStream s(h.c_str());
  std::vector<std::string> lines;
  VString line;
  while (s.getln(line)) lines.push_back(line.str());
  // Asserted because the checks below index all six lines.
  ASSERT_EQ(lines.size(), 6u) << h;
  EXPECT_NE(lines[1].find("Price and volume changes: yes"), std::string::npos) << lines[1];
  // The setting is a fraction, and 0.05 is written as 5.00%.
  EXPECT_NE(lines[2].find("close 5.00%"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find(app::idText(systest::kIdsEveryChange)), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "Ranking settings: Goal = Total Gain where 3 of 5 agree, minimum trades 10");
  EXPECT_EQ(lines[4], "Hits: 3 in 0 chart files and 7 securities");
  // The sixth line is blank and sets the header off from what follows.
  EXPECT_EQ(lines[5], "");
}

TEST_F(ScanEngine, RunsAreRefusedWithTheirReasonAndOneAtATime) {
  struct Case {
    const char* what;
    std::function<void(studies::ScanSettings&)> change;
    uint32_t refusal;  // 0: runs; 1: refused without a message
  };
  const Case cases[] = {
      {"look-back 0", [](studies::ScanSettings& s) { s.lookbackBars = 0; }, systest::kIdsNoLookback},
      {"no test", [](studies::ScanSettings& s) { s.scanPriceVolumeChanges = 0; }, systest::kIdsNoTestOrPhase},
      {"no phase", [](studies::ScanSettings& s) { s.scanSecurityList = 0; }, systest::kIdsNoTestOrPhase},
      {"no chart files", [](studies::ScanSettings& s) { s.chartFiles = nullptr; }, 1},
      {"runs", [](studies::ScanSettings&) {}, 0},
  };
  for (const Case& c : cases) {
    // Each case works on a copy, so one case's change does not reach the next.
    studies::ScanSettings s = setup;
    s.scanPriceVolumeChanges = 1;
    s.scanSecurityList = 1;
    c.change(s);
    boxes.clear();
    RuverUdav engine;
    const auto before = fs::exists(engine.overflowPath());
    EXPECT_EQ(engine.beginRun(&s), c.refusal == 0 ? 1 : 0) << c.what;
    // Whether the overflow file exists must be the same before and after, for a refused run and
    // for an accepted one.
    EXPECT_EQ(fs::exists(engine.overflowPath()), before) << c.what << ": nothing touched";
    // 1 is no string id here but marks a refusal without a message, so only larger values are
    // looked up.
    if (c.refusal > 1) {
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0], app::idText(c.refusal)) << c.what;
    } else {
      EXPECT_TRUE(boxes.empty()) << c.what;
    }
    if (c.refusal != 0) continue;
    EXPECT_TRUE(systest::scanRunning());
    EXPECT_EQ(s.scanRunning, 1);
    // A second run, from the menu or the scheduler, is refused at once.
    RuverUdav other;
    // Copied while the first run is on, so the copy may carry its running mark; it is still
    // accepted once that run has ended.
    studies::ScanSettings t = s;
    EXPECT_EQ(other.beginRun(&t), 0);
    // boxes was emptied before the first run, which showed none, so this one comes from the second
    // engine.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], app::idText(systest::kIdsScanRunning));
    engine.endRun();
    EXPECT_FALSE(systest::scanRunning());
    EXPECT_EQ(s.scanRunning, 0);
    EXPECT_EQ(other.beginRun(&t), 1) << "free again";
    other.endRun();
  }
}

}  // namespace
