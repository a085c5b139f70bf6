// The batch-print and batch-analysis records: old versions with their
// defaults and conversions, every option kept, and runs through the
// installed printing and scan engine (recording doubles here) or failing
// with a line when none is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/scheduler/batch_events.h"
#include "download/scheduler/schedule.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/modal.h"
#include "secdb/list/securityid.h"
#include "shell/msgbox.h"

namespace {

// Closes the writer, opens its bytes with a second archiver and fills the caller's object in
// place. A failed close, a failed open, a null object or a reader left in the failed state gives
// false.
template <class T>
bool readBack(VArchiver& out, T& into) {
  if (!out.close()) return false;
  VArchiver in;
  if (!in.openMemoryRead(out.bytes())) return false;
  return in.getObject(&into) != nullptr && !in.failed();
}

// A batch-print record of an older version, item by item as its table has
// them; item 33 (versions 9 and 10) as given.
struct OldPrintRecord : BaseEvent {
  int32_t version = 10;
  int32_t item33 = 0;
  std::vector<std::string> references;  // before 7
  // The order of the writes is the record's layout, so an item moved here shifts what the reader
  // takes for the later ones. Each version test adds items or picks between two forms of them.
  void putTo(VArchiver& a) override {
    a << BatchPrintEvent::kTag << version << int32_t{0};
    if (version >= 7) {
      SecurityGroup g;
      g.add(42);
      a.putObject(&g);
      VPathString f("groups/tech.grp");
      a.putObject(&f);
      a << int16_t{4};
    } else {
      // Below version 7 the securities are reference strings. They are made with new for the
      // collection, so freeContents releases them once putObject has written them.
      VOrdCollect refs;
      for (const std::string& r : references) refs.add(new VString(r.c_str()));
      a.putObject(&refs);
      refs.freeContents();
    }
    if (version >= 10) {
      Date s, e;
      a.putObject(&s);
      a.putObject(&e);
    } else {
      a << int32_t{100} << int32_t{200};
    }
    a << 1.0 << 1.0 << int32_t{3};
    if (version >= 8) a << char(18) << char(18);
    a.putObject(nullptr);
    if (version >= 3) {
      VPathString d("data"), c("charts");
      a.putObject(&d);
      a.putObject(&c);
      a << int32_t{5};
    }
    // This block is what version 5 lacks: its 3 is the pfReversal and its 'W' the periodLetter
    // that the test expects from versions 9 and 10, while a version 5 read has to do without them.
    if (version >= 6) {
      a << int32_t{3} << int32_t{0} << 2.5 << int32_t{0};
      if (version >= 10) {
        Date start;
        a.putObject(&start);
      } else {
        a << int32_t{1234};
      }
      a << int32_t{2} << int32_t{50} << int32_t{1} << int32_t{300} << int32_t{4} << 'W';
    }
    if (version >= 9) {
      a << int32_t{1} << int32_t{2} << int32_t{7};
      a << item33 << int32_t{600} << int32_t{900} << int32_t{5009};
      // The twelve numbers run from 0 to 11, so each has a value of its own; the test finds 11,
      // the last one, in barsShown[2], which fails if the reader is one item off.
      for (int i = 0; i < 12; ++i) a << int32_t{i};
      PrinterExt p;
      a.putObject(&p);
    }
  }
};

// The old record goes out under the batch-print event's class name.
std::vector<uint8_t> bytesOf(OldPrintRecord& r) {
  VArchiver a;
  a.openMemoryWrite();
  // Inside an object item of the right class: the archiver names an
  // object by its class record.
  struct Named : BatchPrintEvent {
    // Not owned, and used only while putObject runs. The forwarding putTo puts the old items where
    // the event's own would be.
    OldPrintRecord* inner;
    void putTo(VArchiver& ar) override { inner->putTo(ar); }
  } n;
  n.inner = &r;
  a.putObject(&n);
  a.close();
  return a.bytes();
}

struct Notices : scheduler::SchedulerHost {
  std::vector<std::string> notices;
  std::unique_ptr<VWindow> showNotice(const std::string& t) override {
    notices.push_back(t);
    return nullptr;
  }
};

// Four reads of versions 9 and 10 check item 33, then one of version 5 checks defaults and
// converted references. The single notice expected at the end also proves that the first four,
// which carry no reference list, showed none.
TEST(BatchPrintEvent, OldVersionsReadWithTheirDefaultsAndConversions) {
  Notices host;
  scheduler::ScopedSchedulerHost useHost(host);
  struct Case {
    int32_t version;
    int32_t item33;
    int32_t tradingDay;
  };
  // 5173 reads as mode 0 in both versions, but mode 2 comes from 1 in version 10 and from 0 in
  // version 9, so the rows pair each version with both outcomes.
  for (const Case c : {Case{10, 5173, 0}, Case{10, 1, 2}, Case{9, 5173, 0}, Case{9, 0, 2}}) {
    OldPrintRecord r;
    r.version = c.version;
    r.item33 = c.item33;
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(bytesOf(r)));
    BatchPrintEvent e;
    ASSERT_NE(in.getObject(&e), nullptr) << in.errorMessage();
    EXPECT_EQ(e.chartSettings.tradingDayMode, c.tradingDay) << c.version << " " << c.item33;
    EXPECT_EQ(e.chartSettings.tradingDayStart, 600);
    EXPECT_EQ(e.chartSettings.displayTimeZone, 5009);
    EXPECT_EQ(e.chartSettings.barsShown[2], 11);
    EXPECT_EQ(e.pfReversal, 3);
    EXPECT_EQ(e.periodLetter, 'W');
    EXPECT_EQ(e.dataFormat, 4);
    EXPECT_TRUE(e.securities.contains(42));
  }
  // Version 5: the defaults of everything it did not know, and its
  // reference list converted.
  OldPrintRecord r;
  r.version = 5;
  // The leading 2 gives dataFormat 3, one more than the number, and the ids are made from the bare
  // file name with that format, without the directory. The last reference has no file name and
  // adds nothing, so three references give two securities.
  r.references = {"2 C:\\DATA\\IBM.SEC", "2 MSFT.SEC", "2 "};
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytesOf(r)));
  BatchPrintEvent e;
  // 99 is neither the default nor a value in the record, so finding it afterwards shows that the
  // read left the member alone; a newly made event has 7.
  e.pfReversal = 99;
  ASSERT_NE(in.getObject(&e), nullptr) << "[" << in.errorMessage() << "] " << in.failed();
  EXPECT_EQ(e.pfReversal, 99);  // not in the record: the object's own value stays
  BatchPrintEvent fresh;
  EXPECT_EQ(fresh.pfReversal, 7);
  EXPECT_EQ(fresh.pfReversalMethod, 1);
  EXPECT_FLOAT_EQ(fresh.pfBoxSize, 1.0f);
  EXPECT_EQ(fresh.pfColorNewMonths, 1);
  EXPECT_EQ(e.chartSettings.eodLoadMode, 1);
  EXPECT_EQ(e.chartSettings.eodLoadCount, 90);
  EXPECT_EQ(e.chartSettings.eodDisplayMode, 0);
  EXPECT_EQ(e.chartSettings.eodDisplayCount, 0);
  EXPECT_EQ(e.chartSettings.eodSpacesPastLast, 1);
  EXPECT_EQ(e.periodLetter, 'D');
  EXPECT_EQ(e.pfViewStartDate.hour(ZONE_MACHINE), 12);
  EXPECT_EQ(e.chartSettings.tradingDayMode, 0);
  EXPECT_EQ(e.dataFormat, 3);
  EXPECT_EQ(host.notices, std::vector<std::string>{"Auto Converting Batch Print Settings, Please Wait..."});
  EXPECT_EQ(e.securities.count(), 2u);
  EXPECT_TRUE(e.securities.contains(static_cast<int32_t>(securityIdFromFileName("IBM.SEC", 3))));
  EXPECT_TRUE(e.securities.contains(static_cast<int32_t>(securityIdFromFileName("MSFT.SEC", 3))));
}

TEST(BatchPrintEvent, TheCurrentRecordKeepsEveryField) {
  BatchPrintEvent e;
  e.chartSettings.dataKind = 2;
  e.chartSettings.intradayIndex = 1;
  e.chartSettings.tradingDayMode = 2;
  e.chartSettings.tradingDayWords = {1, 2, 3, 4};
  e.chartSettings.rangeMode = {5823, 5818, 5823};
  e.chartSettings.barWeight = {1, 30, 60};
  e.chartSettings.intradayOption = 7;
  e.periodLetter = 'M';
  e.pfBoxSize = 2.5f;
  e.chartKind = 9;
  e.chartChars = {3, 4};
  e.chartTemplate = std::make_unique<VPathString>("charts/batch.cht");
  e.lastSelection = 12;
  e.dataDirectory = VPathString("/data/eod");
  e.securities.add(7);
  e.securities.add(9);
  e.dataFormat = 2;
  e.groupFile = VPathString("groups/a.grp");
  VArchiver out;
  out.openMemoryWrite();
  out.putObject(&e);
  BatchPrintEvent back;
  ASSERT_TRUE(readBack(out, back));
  // The settings are compared as a whole, so the expected copy differs from what was written only
  // where reading resets a member: intradayOption goes out as 7 and comes back as 0.
  ChartDataSettings expected = e.chartSettings;
  expected.intradayOption = 0;  // always 0 after reading
  EXPECT_EQ(back.chartSettings, expected);
  EXPECT_EQ(back.periodLetter, 'M');
  EXPECT_FLOAT_EQ(back.pfBoxSize, 2.5f);
  EXPECT_EQ(back.chartKind, 9);
  EXPECT_EQ(back.chartChars, (std::array<char, 2>{3, 4}));
  ASSERT_NE(back.chartTemplate, nullptr);
  EXPECT_EQ(back.chartTemplate->str(), "charts/batch.cht");
  EXPECT_EQ(back.lastSelection, 12);
  EXPECT_EQ(back.dataDirectory.str(), "/data/eod");
  EXPECT_TRUE(back.securities.contains(7) && back.securities.contains(9));
  EXPECT_EQ(back.dataFormat, 2);
  EXPECT_EQ(back.groupFile.str(), "groups/a.grp");
}

// Writes the scan's record and reads it into a second event. One member differs afterwards:
// option41 goes out as 41 and comes back as kItem41Default, because the item is read past without
// being stored.
TEST(BatchAnalyzeEvent, EveryOptionComesBackButItem41) {
  BatchAnalyzeEvent e;
  e.options3 = {1, 2, 3};
  e.percentThresholds = {0.05f, 0.1f, -0.05f, 0.25f};
  e.option10 = 0;
  e.count = 8;
  e.scanTradingSystems = 1;
  e.scanAlerts = 1;
  e.scanPercentChanges = 1;
  e.scanSecurities = 1;
  e.option17 = 17;
  e.dataDirectory = VPathString("/data/scan");
  e.securities.add(11);
  e.dataFormat = 3;
  e.scanTemplates = 1;
  e.flag23 = 1;
  e.option24 = 24;
  e.startDate.setDate(1, 2, 2020);
  e.option26 = 0;
  e.option27 = 0;
  e.path28 = VPathString("p28");
  e.option29 = 1;
  e.writeLog = 1;
  e.newLog = 0;
  e.logFile = VPathString("scan.log");
  e.option33 = 1;
  e.option34 = 1;
  e.path35 = VPathString("p35");
  e.scanFundamentals = 1;
  e.options38 = {0, 0, 0};
  e.option41 = 41;
  e.scanRankings = 1;
  e.defaults58[0] = 58;
  e.defaults24[23] = 24;
  e.rankGoal = 4;
  e.rankAgree = 2;
  e.rankOutOf = 6;
  e.rankMinTrades = 20;
  e.option50 = 1;
  auto* templates = new VOrdCollect;
  templates->add(new VPathString("templates/a.cht"));
  e.setTemplates(templates);
  VArchiver out;
  out.openMemoryWrite();
  out.putObject(&e);
  BatchAnalyzeEvent b;
  ASSERT_TRUE(readBack(out, b));
  EXPECT_EQ(b.options3, e.options3);
  EXPECT_EQ(b.percentThresholds, e.percentThresholds);
  EXPECT_EQ(b.option10, 0);
  EXPECT_EQ(b.count, 8);
  EXPECT_EQ(b.scanTradingSystems + b.scanAlerts + b.scanPercentChanges + b.scanSecurities, 4);
  EXPECT_EQ(b.option17, 17);
  EXPECT_EQ(b.dataDirectory.str(), "/data/scan");
  EXPECT_TRUE(b.securities.contains(11));
  EXPECT_EQ(b.dataFormat, 3);
  EXPECT_EQ(b.scanTemplates, 1);
  EXPECT_EQ(b.flag23, 1);
  EXPECT_EQ(b.option24, 24);
  EXPECT_EQ(b.startDate.year(ZONE_MACHINE), 2020);
  EXPECT_EQ(b.option26 + b.option27, 0);
  EXPECT_EQ(b.path28.str(), "p28");
  EXPECT_EQ(b.option29, 1);
  EXPECT_EQ(b.writeLog, 1);
  EXPECT_EQ(b.newLog, 0);
  EXPECT_EQ(b.logFile.str(), "scan.log");
  EXPECT_EQ(b.option33 + b.option34, 2);
  EXPECT_EQ(b.path35.str(), "p35");
  EXPECT_EQ(b.scanFundamentals, 1);
  EXPECT_EQ(b.options38, (std::array<int16_t, 3>{0, 0, 0}));
  EXPECT_EQ(b.option41, BatchAnalyzeEvent::kItem41Default);  // read and not taken back
  EXPECT_EQ(b.scanRankings, 1);
  EXPECT_EQ(b.defaults58, e.defaults58);
  EXPECT_EQ(b.defaults24, e.defaults24);
  EXPECT_EQ(b.rankGoal, 4);
  EXPECT_EQ(b.rankAgree, 2);
  EXPECT_EQ(b.rankOutOf, 6);
  EXPECT_EQ(b.rankMinTrades, 20);
  EXPECT_EQ(b.option50, 1);
  ASSERT_NE(b.getTemplates(), nullptr);
  EXPECT_EQ(b.getTemplates()->count(), 1u);
}

// The scan reads the record through its settings by role; what it writes
// back is archived in the record's own items, the same bytes as before.
TEST(BatchPrintEvent, TheBatchJobIsTheRecordsItemsByRoleAndGoesBack) {
  BatchPrintEvent e;
  e.pfReversal = 3;
  e.pfReversalMethod = 0;
  e.pfBoxSize = 2.5f;
  e.periodLetter = 'W';
  e.chartKind = 4;
  e.lastSelection = 6;
  e.chartTemplate = std::make_unique<VPathString>("one.tpl");
  e.dataDirectory = "/data";
  e.chartDirectory = "/templates";
  e.dataFormat = 1;
  e.groupFile = "group.grp";
  e.chartSettings.eodDisplayMode = 1;
  e.chartSettings.eodDisplayCount = 120;
  e.chartSettings.barsShown = {11, 22, 33};
  // batchJob lends the settings, the printer and the securities: the job holds pointers to the
  // event's own members, so it must not outlive e. The other items are compared by value under
  // their names in the job.
  studies::BatchPrintJob j = e.batchJob();
  EXPECT_EQ(j.chartSettings, &e.chartSettings);
  EXPECT_EQ(j.printer, &e.printer);
  EXPECT_EQ(j.members, &e.securities);
  EXPECT_EQ(j.pointFigure.reversal, 3);
  EXPECT_EQ(j.pointFigure.reversalMode, 0);
  EXPECT_EQ(j.pointFigure.boxSize, 2.5f);
  EXPECT_EQ(j.periodLetter, 'W');
  EXPECT_EQ(j.styleCode, 4);
  EXPECT_EQ(j.styleIndex, 6);
  EXPECT_EQ(j.templateFile, "one.tpl");
  EXPECT_EQ(j.dataDirectory.str(), "/data");
  EXPECT_EQ(j.templateDirectory.str(), "/templates");
  EXPECT_EQ(j.dataFormat, 1);
  EXPECT_EQ(j.groupFile.str(), "group.grp");
  // What the batch chart window reads of it.
  EXPECT_EQ(j.initialViewMode(), 1);
  // Both opening values come from the eod members: eodDisplayMode 1 and eodDisplayCount 120.
  // intradayBarCount counts from 0, so 2 gives the third of barsShown, 33.
  EXPECT_EQ(j.initialBarCount(), 120);
  EXPECT_EQ(j.intradayBarCount(2), 33);
  // A set-up's changes go back; no template clears the event's.
  j.templateFile.clear();
  j.styleIndex = 3;
  j.styleCode = 16;
  j.pointFigure.accepted = 0;
  j.groupFile = "";
  e.takeBatchJob(j);
  // An empty templateFile comes back as no object at all, not as an empty path.
  EXPECT_EQ(e.chartTemplate, nullptr);
  EXPECT_EQ(e.lastSelection, 3);
  EXPECT_EQ(e.chartKind, 16);
  EXPECT_EQ(e.accepted, 0);
  EXPECT_TRUE(e.groupFile.str().empty());
}

// Takes the settings from a new event, changes them, hands them back, and then archives the event
// to see which of the changes survive. The settings hold pointers to the event's collections, so e
// has to outlive the use of s.
TEST(BatchAnalyzeEvent, TheScanSettingsAreTheRecordsItemsByRole) {
  BatchAnalyzeEvent e;
  auto* templates = new VOrdCollect;
  templates->add(new VPathString("a.cht"));
  e.setTemplates(templates);
  // optionObject takes ownership here; the plain pointer is kept only to compare addresses after
  // takeScanSettings.
  auto* name = new VString("template.cht");
  e.optionObject.reset(name);
  studies::ScanSettings s = e.scanSettings();
  EXPECT_EQ(s.chartFiles, templates);
  EXPECT_EQ(s.securityGroup, &e.securities);
  EXPECT_EQ(s.fundamentalFilters, &e.collection36);
  ASSERT_TRUE(s.templateName);
  EXPECT_EQ(s.templateName->str(), "template.cht");
  EXPECT_EQ(s.lookbackBars, 5);
  EXPECT_EQ(s.loadPeriod, studies::ScanSettings::kDefaultLoadPeriod);
  EXPECT_EQ(s.rankingSystemCount, 5);
  EXPECT_EQ(s.rankingAgreeCount, 3);
  EXPECT_EQ(s.useStartDate, 1);
  EXPECT_EQ(s.newScanLogEachRun, 1);
  s.scanChartFiles = 1;
  s.scanSecurityList = 1;
  s.keepScanLog = 1;
  s.lookbackBars = 9;
  s.rankingSystemCount = 7;
  s.rankingAgreeCount = 4;
  s.rankingEveryCombination = 1;
  s.closeChange = 0.05f;
  s.volumeChange = 0.5f;
  s.rankingOptions[3] = 33;
  s.rankingStops[5] = 55;
  s.scanLogPath = VPathString("scan.log");
  s.hitGroupPath = VPathString("hits.grp");
  s.groupFileName = VPathString("filter.grp");
  s.saveHitsToGroup = 1;
  s.clearHitGroup = 1;
  s.sortKey = 1;
  s.templateIndex = 3;
  s.lastPage = 4;
  // 0x10000 is 65536, one more than the largest unsigned 16-bit number, so option41 must keep the
  // full width: cut to 16 bits it would be 0.
  s.loadPeriod = 0x10000;
  s.scanRunning = 1;
  e.takeScanSettings(s);
  EXPECT_EQ(e.optionObject.get(), name) << "the same template keeps its object";
  EXPECT_EQ(e.scanTemplates, 1);
  EXPECT_EQ(e.scanSecurities, 1);
  EXPECT_EQ(e.writeLog, 1);
  EXPECT_EQ(e.count, 9);
  EXPECT_EQ(e.rankOutOf, 7);
  EXPECT_EQ(e.rankAgree, 4);
  EXPECT_EQ(e.option50, 1);
  EXPECT_EQ(e.percentThresholds[0], 0.05f);
  EXPECT_EQ(e.percentThresholds[3], 0.5f);
  EXPECT_EQ(e.defaults58[3], 33);
  EXPECT_EQ(e.defaults24[5], 55);
  EXPECT_EQ(e.logFile.str(), "scan.log");
  // The set-up's record order: group filter, sort key, the log, the hit
  // group's two flags and its path.
  EXPECT_EQ(e.path28.str(), "filter.grp");
  EXPECT_EQ(e.option29, 1);
  EXPECT_EQ(e.option33, 1);
  EXPECT_EQ(e.option34, 1);
  EXPECT_EQ(e.path35.str(), "hits.grp");
  EXPECT_EQ(e.option24, 3);
  EXPECT_EQ(e.flag23, 4);
  EXPECT_EQ(e.option41, 0x10000);
  EXPECT_EQ(e.started, 1);
  // What takeScanSettings put into the event now has to come back through the scanSettings of
  // another event. Two items do not: scanRunning was 1 and becomes 0, and loadPeriod was 0x10000
  // and becomes the default.
  VArchiver out;
  out.openMemoryWrite();
  out.putObject(&e);
  BatchAnalyzeEvent b;
  ASSERT_TRUE(readBack(out, b));
  const studies::ScanSettings t = b.scanSettings();
  EXPECT_EQ(t.lookbackBars, 9);
  EXPECT_EQ(t.rankingSystemCount, 7);
  EXPECT_EQ(t.rankingEveryCombination, 1);
  EXPECT_EQ(t.rankingOptions, s.rankingOptions);
  EXPECT_EQ(t.rankingStops, s.rankingStops);
  EXPECT_EQ(t.scanLogPath.str(), "scan.log");
  EXPECT_EQ(t.scanRunning, 0) << "the running flag is not archived";
  ASSERT_TRUE(t.templateName);
  EXPECT_EQ(t.templateName->str(), "template.cht");
  EXPECT_EQ(t.loadPeriod, studies::ScanSettings::kDefaultLoadPeriod) << "item 41 is not read back";
  // No name in the settings empties optionObject, which releases the object that name pointed to,
  // so the plain pointer must not be used after this call.
  s.templateName.reset();
  e.takeScanSettings(s);
  EXPECT_EQ(e.optionObject, nullptr);
}

// One double serves as both the printing and the scan engine, with the setUp overloads told apart
// by the event type. The work methods count their calls and return answer.
struct Recording : scheduler::BatchPrinting, scheduler::ScanEngine {
  int prints = 0, scans = 0;
  int16_t quietSeen = 0;
  int16_t answer = 1;
  int16_t setUp(VWindow*, BatchPrintEvent&) override { return answer; }
  int16_t print(BatchPrintEvent&) override {
    ++prints;
    // SetMsgBoxQuiet hands back the state it replaces, so setting 1 reads the state. Without the
    // second call the double itself would change what it measures.
    quietSeen = SetMsgBoxQuiet(1);
    SetMsgBoxQuiet(quietSeen);
    return answer;
  }
  int16_t setUp(VWindow*, BatchAnalyzeEvent&) override { return answer; }
  int16_t run(BatchAnalyzeEvent&) override {
    ++scans;
    quietSeen = SetMsgBoxQuiet(1);
    SetMsgBoxQuiet(quietSeen);
    return answer;
  }
};

struct Lines : scheduler::SchedulerHost {
  std::vector<std::string> lines;
  std::vector<std::string> notices;
  std::unique_ptr<VWindow> showNotice(const std::string& t) override {
    notices.push_back(t);
    return nullptr;
  }
  int logEventStatus(const std::string& t, int) override {
    lines.push_back(t);
    return 1;
  }
};

// First with nothing installed: both runs return 0 and log one line each. Then with the double
// installed: print returns its 1, and with answer set to 0 the scan returns 0 although it did run,
// as the count of 1 shows.
TEST(BatchRuns, GoThroughTheInstalledWorkQuietlyOrFailWithALine) {
  Lines host;
  scheduler::ScopedSchedulerHost useHost(host);
  BatchPrintEvent print;
  BatchAnalyzeEvent scan;
  // Needs that no earlier test in the program left printing or a scan engine installed, since the
  // installed pointers are shared.
  EXPECT_EQ(print.run(), 0);
  EXPECT_EQ(scan.run(), 0);
  ASSERT_EQ(host.lines.size(), 2u);
  EXPECT_EQ(host.lines[0], "Batch printing is not available in this version of the program.");
  Recording work;
  scheduler::setBatchPrinting(&work);
  scheduler::setScanEngine(&work);
  EXPECT_EQ(print.run(), 1);
  EXPECT_EQ(work.quietSeen, 1);  // boxes went to the monitor meanwhile
  work.answer = 0;
  EXPECT_EQ(scan.run(), 0);
  EXPECT_EQ(work.prints, 1);
  EXPECT_EQ(work.scans, 1);
  EXPECT_EQ(SetMsgBoxQuiet(0), 0);  // and were shown again afterwards
  // The double lives on the stack, so both pointers are cleared before it goes; a later run would
  // otherwise call a destroyed object. The one ASSERT above stands before the installation, so it
  // cannot return past this.
  scheduler::setBatchPrinting(nullptr);
  scheduler::setScanEngine(nullptr);
}

}  // namespace
