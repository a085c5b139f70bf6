/*
 * Keeps the settings of two scheduled jobs, one that prints charts of a group of securities and
 * one that scans them, and hands them to the objects that do the work. These are a BatchPrinting
 * and a ScanEngine installed from outside; without them edit and run end with a message and 0.
 * putTo writes the current record layout, while getFrom also reads older ones, chosen by the
 * version number at the front. batchJob and scanSettings express an event as a job for the studies
 * code, and takeBatchJob and takeScanSettings bring changed values back. Parts that a job only
 * points to are changed in the event directly.
 */
#include "download/scheduler/batch_events.h"

#include <cstdlib>
#include <string>

#include "calendar/datevalue.h"
#include "download/scheduler/event_support.h"
#include "download/scheduler/schedule.h"
#include "download/scheduler/wait_cursor_impl.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/list/securityid.h"
#include "secdb/list/securitylist.h"
#include "shell/app_dirs.h"
#include "shell/msgbox.h"
#include "shell/printing/print_settings.h"
#include "shell/program_settings.h"

VCL_REGISTER(BatchPrintEvent, BaseEvent);
VCL_REGISTER(BatchAnalyzeEvent, BaseEvent);

namespace scheduler {

namespace {

// Both pointers are borrowed: nothing here deletes them, so whoever installs an object must keep
// it alive until it is replaced.
BatchPrinting* g_printing = nullptr;
ScanEngine* g_engine = nullptr;

// Older records hold a date as one 32-bit number. The result is marked valid whatever that number
// was.
Date dateOfOldValue(int32_t v) {
  Date d;
  d.valid = 1;
  d.value = convertOldDateValue(static_cast<DateValue>(v));
  return d;
}

Date todayAtNoon() {
  Date d;
  // Sets the date from its own day, month and year, all read in the machine's time zone, so that
  // the calendar day is the one the user sees.
  d.setDate(d.day(ZONE_MACHINE), d.month(ZONE_MACHINE), d.year(ZONE_MACHINE));
  return d;
}

// A kind whose work is not installed: the run fails with a line.
int16_t notAvailable(const char* what) {
  // The 0 returned after this line becomes the result of run.
  schedulerHost().logEventStatus(std::string(what) + " is not available in this version of the program.", 1);
  return 0;
}

}  // namespace

// Reads the security list of older records, a collection of strings, and refills securities with
// ids made from the file names. The data format and path of the first string are returned, because
// those records store neither a format nor a folder of their own.
OldReferences convertReferences(VArchiver& a, SecurityGroup& securities, unsigned notice) {
  OldReferences out;
  std::unique_ptr<VObject> list(a.getObject(nullptr));
  auto* refs = dynamic_cast<VCollection*>(list.get());
  // An object that is no collection ends the conversion before clearMembers, so the securities
  // stay as they were and any stays at its initial value.
  if (!refs) return out;
  const std::unique_ptr<VWindow> board = schedulerHost().showNotice(app::idText(notice));
  WaitCursor cursor;
  securities.clearMembers();
  for (uint32_t i = 0; i < refs->count(); ++i) {
    auto* ref = dynamic_cast<VString*>(refs->at(i));
    if (!ref) continue;
    const std::string& text = ref->str();
    const size_t blank = text.find(' ');
    // "0 ABC~prices/abc.dat" is cut after the first blank and then after the first '~', which
    // leaves "prices/abc.dat". Without a blank the name is empty and no security is added.
    std::string name = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    if (const size_t tilde = name.find('~'); tilde != std::string::npos) name = name.substr(tilde + 1);
    if (!out.any) {
      out.any = true;
      // The old number counts from 0 and the new one from 1, so a leading "0" becomes format 1.
      // The first string decides for the whole list, and the later ids are built with its format
      // too.
      out.dataFormat = static_cast<int16_t>(std::atoi(text.c_str()) + 1);
      out.firstPath = name;
    }
    if (!name.empty())
      securities.add(static_cast<int32_t>(securityIdFromFileName(platform::path::fileName(name).c_str(), out.dataFormat)));
  }
  // The strings are freed before list lets go of the collection that holds them.
  refs->freeContents();
  return out;
}

BatchPrinting::~BatchPrinting() = default;
ScanEngine::~ScanEngine() = default;

// Returns the previous object, so that a caller can put it back later; null takes the printing out
// of service.
BatchPrinting* setBatchPrinting(BatchPrinting* printing) {
  BatchPrinting* old = g_printing;
  g_printing = printing;
  return old;
}

ScanEngine* setScanEngine(ScanEngine* engine) {
  ScanEngine* old = g_engine;
  g_engine = engine;
  return old;
}

// The hooks let the shell create and use these events as plain VObject settings. They must be
// installed before the shell needs such settings.
void installBatchSettingsMakers() {
  app::setMakeBatchSettingsHook([] {
    auto e = std::make_unique<BatchPrintEvent>();
    return std::unique_ptr<VObject>(e.release());
  });
  // Without a file the frame's settings start in the program's data folder.
  app::setBatchDefaultsHook([](VObject& settings) {
    // Settings of another class are left alone, and an empty program folder does not overwrite the
    // folder already set.
    if (auto* b = dynamic_cast<BatchPrintEvent*>(&settings); b && !appDataDirectory.str().empty())
      b->dataDirectory = appDataDirectory;
  });
  app::setBatchPrinterHook([](VObject& settings) -> PrinterExt* {
    auto* b = dynamic_cast<BatchPrintEvent*>(&settings);
    // Points into the settings object, so it is valid only as long as that object lives.
    return b ? &b->printer : nullptr;
  });
  app::setMakeScanSettingsHook([] {
    auto e = std::make_unique<BatchAnalyzeEvent>();
    return std::unique_ptr<VObject>(e.release());
  });
}

}  // namespace scheduler

// ----- BatchPrintEvent ---------------------------------------------------------------------------

BatchPrintEvent::BatchPrintEvent() : pfViewStartDate(scheduler::todayAtNoon()) {
  // These values also remain in force for a record older than version 6, which holds no chart
  // settings; setDefaults can replace them with the frame's.
  chartSettings.eodLoadMode = 1;
  chartSettings.eodLoadCount = 90;
  chartSettings.eodDisplayMode = 0;
  chartSettings.eodDisplayCount = 0;
  chartSettings.eodSpacesPastLast = 1;
  if (!appDataDirectory.str().empty()) dataDirectory = appDataDirectory;
}

BatchPrintEvent::~BatchPrintEvent() = default;

// The order of the writes is the file layout: getFrom must read the same items in the same order.
// A new item needs a higher kVersion and a version test there, or existing records would be read
// out of step.
void BatchPrintEvent::putTo(VArchiver& a) {
  const ChartDataSettings& c = chartSettings;
  a << kTag << kVersion << int32_t{0};
  a.putObject(&securities);
  a.putObject(&groupFile);
  a << dataFormat;
  a.putObject(&rangeStart);
  a.putObject(&rangeEnd);
  a << rangeFactors[0] << rangeFactors[1] << chartKind << chartChars[0] << chartChars[1];
  a.putObject(chartTemplate.get());
  a.putObject(&dataDirectory);
  a.putObject(&chartDirectory);
  a << lastSelection << pfReversal << pfReversalMethod << pfBoxSize << pfColorNewMonths;
  a.putObject(&pfViewStartDate);
  a << c.eodLoadMode << c.eodLoadCount << c.eodDisplayMode << c.eodDisplayCount << c.eodSpacesPastLast;
  a << periodLetter << c.dataKind << c.intradayIndex << c.intradaySpacesPastLast << c.intradayOption;
  a << c.tradingDayMode << c.tradingDayStart << c.tradingDayClose;
  for (int16_t w : c.tradingDayWords) a << w;
  a << c.displayTimeZone;
  for (size_t col = 0; col < 3; ++col) a << c.rangeMode[col] << c.barWeight[col] << c.loadCount[col] << c.barsShown[col];
  a.putObject(&printer);
}

void BatchPrintEvent::getFrom(VArchiver& a) {
  // On a wrong tag nothing further is read and the event keeps the values it had.
  if (!readTag(a, kTag)) return;
  ChartDataSettings& c = chartSettings;
  int32_t v = 0, reserved = 0;
  a >> v >> reserved;
  if (v >= 7) {
    a.getObject(&securities);
    a.getObject(&groupFile);
    a >> dataFormat;
  } else {
    // Before version 7 there is no group file and no separate format; both the members and the
    // format come from the list of strings.
    dataFormat = scheduler::convertReferences(a, securities, scheduler::kIdsConvertingBatchPrint).dataFormat;
  }
  if (v >= 10) {
    a.getObject(&rangeStart);
    a.getObject(&rangeEnd);
  } else {
    // Versions before 10 hold two plain numbers here in place of the date objects.
    int32_t s = 0, e = 0;
    a >> s >> e;
    rangeStart = scheduler::dateOfOldValue(s);
    rangeEnd = scheduler::dateOfOldValue(e);
  }
  a >> rangeFactors[0] >> rangeFactors[1] >> chartKind;
  if (v >= 8) a >> chartChars[0] >> chartChars[1];
  chartTemplate.reset();
  // The stream may give no object or one of another class. The cast then leaves chartTemplate
  // empty, and the foreign object is freed here because nothing else owns it.
  if (VObject* t = a.getObject(nullptr)) {
    chartTemplate.reset(dynamic_cast<VPathString*>(t));
    if (!chartTemplate) t->free();
  }
  if (v >= 3) {
    a.getObject(&dataDirectory);
    a.getObject(&chartDirectory);
    a >> lastSelection;
  }
  // For older records the fields of a skipped block keep their present values, so an event that
  // was in use before loading can still show its earlier settings there.
  if (v >= 6) {
    a >> pfReversal >> pfReversalMethod >> pfBoxSize >> pfColorNewMonths;
    if (v >= 10) {
      a.getObject(&pfViewStartDate);
    } else {
      int32_t d = 0;
      a >> d;
      pfViewStartDate = scheduler::dateOfOldValue(d);
    }
    a >> c.eodLoadMode >> c.eodLoadCount >> c.eodDisplayMode >> c.eodDisplayCount >> c.eodSpacesPastLast;
    a >> periodLetter;
  }
  if (v >= 9) {
    a >> c.dataKind >> c.intradayIndex >> c.intradaySpacesPastLast;
    if (v >= 11) a >> c.intradayOption;
    int32_t day = 0;
    a >> day;
    // Versions 9 and 10 have one number for the trading day: the value kTradingDayOfVersion10
    // becomes mode 0 and any other becomes mode 2. From version 11 on the number is the mode
    // itself.
    c.tradingDayMode = v >= 11 ? day : (day == kTradingDayOfVersion10 ? 0 : 2);
    a >> c.tradingDayStart >> c.tradingDayClose;
    if (v >= 11)
      for (int16_t& w : c.tradingDayWords) a >> w;
    a >> c.displayTimeZone;
    for (size_t col = 0; col < 3; ++col) a >> c.rangeMode[col] >> c.barWeight[col] >> c.loadCount[col] >> c.barsShown[col];
    a.getObject(&printer);
  } else {
    // Set outright, so that a mode from before loading does not survive a record that has none.
    c.tradingDayMode = 0;
  }
  // The stored value was read above only to keep the stream in step; after loading the option is
  // off for each version.
  c.intradayOption = 0;
}

void BatchPrintEvent::setDefaults() {
  auto* own = dynamic_cast<BatchPrintEvent*>(app::printSettings().batchSettings.get());
  // Nothing is copied when the frame has no settings of this class or when this event is the
  // frame's own record.
  if (!own || own == this) return;
  chartSettings = own->chartSettings;
  chartSettings.intradayOption = 0;
  // A printer already chosen for this event is kept; only one without a handle takes the frame's.
  if (!printer.getHndl()) printer.copySettings(&own->printer);
}

int16_t BatchPrintEvent::edit(VWindow* owner) {
  if (!scheduler::g_printing) {
    MsgBoxText(48, owner, app::idText(scheduler::kIdsScheduler).c_str(), "%s",
               "Batch printing is not available in this version of the program.");
    return 0;
  }
  const int16_t answer = scheduler::g_printing->setUp(owner, *this);
  // Whatever the answer, the frame's settings take these chart settings.
  if (auto* own = dynamic_cast<BatchPrintEvent*>(app::printSettings().batchSettings.get()); own && own != this) {
    // The assignment below replaces the whole structure, so the two values the frame must keep are
    // saved first and put back afterwards.
    const uint8_t flag = own->chartSettings.intradayOption;
    const auto words = own->chartSettings.tradingDayWords;
    own->chartSettings = chartSettings;
    own->chartSettings.intradayOption = flag;
    own->chartSettings.tradingDayWords = words;
    if (!own->printer.getHndl()) own->printer.copySettings(&printer);
  }
  return answer;
}

int16_t BatchPrintEvent::run() {
  // Created before the test, so it also covers the message logged when no printing is installed.
  scheduler::QuietRun quiet;
  if (!scheduler::g_printing) return scheduler::notAvailable("Batch printing");
  return scheduler::g_printing->print(*this);
}

studies::BatchPrintJob BatchPrintEvent::batchJob() {
  studies::BatchPrintJob j;
  // chartSettings, printer and members are pointers into this event, so the job must not outlive
  // it, and changes made through them take effect at once. The rest are copies that need
  // takeBatchJob to come back.
  j.chartSettings = &chartSettings;
  j.printer = &printer;
  j.members = &securities;
  j.pointFigure.reversal = pfReversal;
  j.pointFigure.reversalMode = pfReversalMethod;
  j.pointFigure.boxSize = pfBoxSize;
  j.pointFigure.colorNewMonths = pfColorNewMonths;
  j.pointFigure.startDate = pfViewStartDate;
  j.pointFigure.accepted = accepted;
  j.periodLetter = periodLetter;
  j.rangeStart = rangeStart;
  j.rangeEnd = rangeEnd;
  j.rangeFactors = rangeFactors;
  j.styleCode = chartKind;
  // An event without a template gives an empty file name, and takeBatchJob turns the empty name
  // back into no template.
  j.templateFile = chartTemplate ? chartTemplate->str() : std::string();
  j.styleIndex = lastSelection;
  j.dataDirectory = dataDirectory;
  j.templateDirectory = chartDirectory;
  j.dataFormat = dataFormat;
  j.groupFile = groupFile;
  return j;
}

// The counterpart of batchJob. The three parts the job points to are not assigned, since the job
// worked on the event's own objects. A field added to one function belongs in the other as well,
// or its changes are lost.
void BatchPrintEvent::takeBatchJob(const studies::BatchPrintJob& j) {
  pfReversal = j.pointFigure.reversal;
  pfReversalMethod = j.pointFigure.reversalMode;
  pfBoxSize = j.pointFigure.boxSize;
  pfColorNewMonths = j.pointFigure.colorNewMonths;
  pfViewStartDate = j.pointFigure.startDate;
  accepted = j.pointFigure.accepted;
  periodLetter = j.periodLetter;
  rangeStart = j.rangeStart;
  rangeEnd = j.rangeEnd;
  rangeFactors = j.rangeFactors;
  chartKind = j.styleCode;
  if (j.templateFile.empty()) chartTemplate.reset();
  else chartTemplate = std::make_unique<VPathString>(j.templateFile.c_str());
  lastSelection = j.styleIndex;
  dataDirectory = j.dataDirectory;
  chartDirectory = j.templateDirectory;
  dataFormat = j.dataFormat;
  groupFile = j.groupFile;
}

// ----- BatchAnalyzeEvent -------------------------------------------------------------------------

BatchAnalyzeEvent::BatchAnalyzeEvent() {
  // Moves the start 1187 days back from the member's initial date. A record older than version 7
  // brings no usable start date, so this value then stays.
  startDate.subtractDays(1187);
  if (!appDataDirectory.str().empty()) dataDirectory = appDataDirectory;
}

// The items in both collections belong to this event and are freed here, before the collections
// themselves go.
BatchAnalyzeEvent::~BatchAnalyzeEvent() {
  if (templates) templates->freeContents();
  collection36.freeContents();
}

// The event takes ownership of t, so the caller must not free it.
void BatchAnalyzeEvent::setTemplates(VOrdCollect* t) {
  if (templates && templates.get() != t) templates->freeContents();
  templates.reset(t);
}

// Unlike the print record this one starts with the version and has no tag. As there, the order of
// the writes is the layout that getFrom follows.
void BatchAnalyzeEvent::putTo(VArchiver& a) {
  a << kVersion;
  a.putObject(templates.get());
  for (int16_t o : options3) a << o;
  for (float p : percentThresholds) a << p;
  a << option10 << count << option12 << scanTradingSystems << scanAlerts << scanPercentChanges << scanSecurities
    << option17;
  a.putObject(optionObject.get());
  a.putObject(&dataDirectory);
  a.putObject(&securities);
  a << dataFormat << scanTemplates << flag23 << option24;
  a.putObject(&startDate);
  a << option26 << option27;
  a.putObject(&path28);
  a << option29 << writeLog << newLog;
  a.putObject(&logFile);
  a << option33 << option34;
  a.putObject(&path35);
  a.putObject(&collection36);
  a << scanFundamentals;
  for (int16_t o : options38) a << o;
  a << option41 << scanRankings;
  a.putObject(rankingList.get());
  // The two default blocks are written as raw bytes, so their sizes are part of the layout.
  a.put(defaults58.data(), defaults58.size());
  a.put(defaults24.data(), defaults24.size());
  a << rankGoal << rankAgree << rankOutOf << rankMinTrades << option50;
}

void BatchAnalyzeEvent::getFrom(VArchiver& a) {
  int32_t v = 0;
  a >> v;
  setTemplates(dynamic_cast<VOrdCollect*>(a.getObject(nullptr)));
  for (int16_t& o : options3) a >> o;
  for (float& p : percentThresholds) a >> p;
  a >> option10 >> count >> option12 >> scanTradingSystems >> scanAlerts >> scanPercentChanges >> scanSecurities >>
      option17;
  optionObject.reset(a.getObject(nullptr));
  if (v >= 8) {
    a.getObject(&dataDirectory);
    a.getObject(&securities);
    a >> dataFormat;
  } else {
    // Before version 8 the folder is not stored either, so it is derived from the path of the
    // first security.
    const auto refs = scheduler::convertReferences(a, securities, scheduler::kIdsConvertingScan);
    dataFormat = refs.dataFormat;
    if (!refs.any) {
      dataDirectory = appDataDirectory;
    } else {
      std::string dir = platform::path::directory(refs.firstPath);
      // For "prices/abc.dat" the folder is "prices", which is relative and is therefore joined to
      // the program's folder. A path that is absolute or has a drive letter is used as it stands.
      if (!platform::path::isAbsolute(dir) && !platform::path::driveLetter(dir))
        dir = platform::path::join(g_appDir.str(), dir);
      dataDirectory = VPathString(dir);
    }
  }
  a >> scanTemplates >> flag23 >> option24;
  if (v >= 7) {
    a.getObject(&startDate);
  } else if (v >= 5) {
    // Versions 5 and 6 hold a number at this place. It is read past so that the following fields
    // line up, and startDate keeps its value.
    int32_t ignored = 0;
    a >> ignored;
  }
  if (v >= 7) a >> option26;
  if (v >= 6) a >> option27;
  if (v >= 9) {
    a.getObject(&path28);
    a >> option29 >> writeLog >> newLog;
    a.getObject(&logFile);
    a >> option33 >> option34;
    a.getObject(&path35);
  }
  if (v >= 11) {
    // The items held so far belong to the event, so they are freed before the stream fills the
    // collection again.
    collection36.freeContents();
    a.getObject(&collection36);
    a >> scanFundamentals;
    for (int16_t& o : options38) a >> o;
    int32_t item41 = 0;
    a >> item41;  // read, not taken back
  }
  if (v >= 12) {
    a >> scanRankings;
    rankingList.reset(a.getObject(nullptr));
    a.get(defaults58.data(), defaults58.size());
    a.get(defaults24.data(), defaults24.size());
    a >> rankGoal >> rankAgree >> rankOutOf >> rankMinTrades >> option50;
  }
}

// The first four assignments hand out pointers to the event's own objects, so the result must not
// outlive the event. The other values are copies, and takeScanSettings brings them back.
studies::ScanSettings BatchAnalyzeEvent::scanSettings() {
  studies::ScanSettings s;
  s.chartFiles = templates.get();
  s.securityGroup = &securities;
  s.fundamentalFilters = &collection36;
  s.rankings = rankingList.get();
  // templateName is set only when the stored object is a string; otherwise it stays empty, which
  // takeScanSettings reads as no template.
  if (const auto* name = dynamic_cast<const VString*>(optionObject.get())) s.templateName = VPathString(name->gets());
  s.templateIndex = option24;
  s.dataDirectory = dataDirectory;
  s.listFormat = dataFormat;
  s.groupFileName = path28;
  s.sortKey = option29;
  s.scanChartFiles = scanTemplates;
  s.scanSecurityList = scanSecurities;
  s.chartLoadOption = option17;
  s.useStartDate = option26;
  s.startDate = startDate;
  s.loadPeriod = option41;
  s.lookbackBars = count;
  s.latestSignalOnly = option10;
  s.scanSystemSignals = scanTradingSystems;
  s.scanAlertSignals = scanAlerts;
  s.scanPriceVolumeChanges = scanPercentChanges;
  // The position in percentThresholds decides the meaning: 0 close, 1 high, 2 low, 3 volume.
  // takeScanSettings fills the array in the same order.
  s.closeChange = percentThresholds[0];
  s.highChange = percentThresholds[1];
  s.lowChange = percentThresholds[2];
  s.volumeChange = percentThresholds[3];
  s.anyChangeSuffices = option27;
  s.scanFundamentals = scanFundamentals;
  // The three switches are told apart by position only, here as in options3 below, so both
  // functions must agree on the order.
  s.ignoreMissingFundamentals = options38[0];
  s.listFundamentalDetails = options38[1];
  s.allFiltersMustPass = options38[2];
  s.scanRankings = scanRankings;
  s.rankingGoal = rankGoal;
  // rankOutOf is the number of systems and rankAgree how many of them must agree: 3 and 2 stand
  // for two out of three.
  s.rankingSystemCount = rankOutOf;
  s.rankingAgreeCount = rankAgree;
  s.rankingMinTrades = rankMinTrades;
  s.rankingEveryCombination = option50;
  s.rankingOptions = defaults58;
  s.rankingStops = defaults24;
  s.openHitCharts = options3[0];
  s.printHitCharts = options3[1];
  s.printScanReport = options3[2];
  s.printHitSystemReports = option12;
  s.saveHitsToGroup = option33;
  s.clearHitGroup = option34;
  s.hitGroupPath = path35;
  s.keepScanLog = writeLog;
  s.newScanLogEachRun = newLog;
  s.scanLogPath = logFile;
  s.lastPage = flag23;
  s.scanRunning = started;
  return s;
}

void BatchAnalyzeEvent::takeScanSettings(const studies::ScanSettings& s) {
  // The template object is replaced only when its text changes, so that a
  // run leaves the record's object as it was.
  const auto* name = dynamic_cast<const VString*>(optionObject.get());
  // No name in the settings means no template, so the stored object is dropped.
  if (!s.templateName) optionObject.reset();
  else if (!name || s.templateName->str() != name->gets())
    optionObject = std::make_unique<VPathString>(s.templateName->str().c_str());
  option24 = s.templateIndex;
  dataDirectory = s.dataDirectory;
  dataFormat = s.listFormat;
  path28 = s.groupFileName;
  option29 = s.sortKey;
  scanTemplates = s.scanChartFiles;
  scanSecurities = s.scanSecurityList;
  option17 = s.chartLoadOption;
  option26 = s.useStartDate;
  startDate = s.startDate;
  option41 = s.loadPeriod;
  count = s.lookbackBars;
  option10 = s.latestSignalOnly;
  scanTradingSystems = s.scanSystemSignals;
  scanAlerts = s.scanAlertSignals;
  scanPercentChanges = s.scanPriceVolumeChanges;
  percentThresholds = {s.closeChange, s.highChange, s.lowChange, s.volumeChange};
  option27 = s.anyChangeSuffices;
  scanFundamentals = s.scanFundamentals;
  options38 = {s.ignoreMissingFundamentals, s.listFundamentalDetails, s.allFiltersMustPass};
  scanRankings = s.scanRankings;
  rankGoal = s.rankingGoal;
  rankOutOf = s.rankingSystemCount;
  rankAgree = s.rankingAgreeCount;
  rankMinTrades = s.rankingMinTrades;
  option50 = s.rankingEveryCombination;
  defaults58 = s.rankingOptions;
  defaults24 = s.rankingStops;
  options3 = {s.openHitCharts, s.printHitCharts, s.printScanReport};
  option12 = s.printHitSystemReports;
  option33 = s.saveHitsToGroup;
  option34 = s.clearHitGroup;
  path35 = s.hitGroupPath;
  writeLog = s.keepScanLog;
  newLog = s.newScanLogEachRun;
  logFile = s.scanLogPath;
  // lastPage is narrowed to the 16 bits that the record stores.
  flag23 = static_cast<int16_t>(s.lastPage);
  started = s.scanRunning;
}

int16_t BatchAnalyzeEvent::edit(VWindow* owner) {
  if (!scheduler::g_engine) {
    MsgBoxText(48, owner, app::idText(scheduler::kIdsScheduler).c_str(), "%s",
               "The scan is not available in this version of the program.");
    return 0;
  }
  // The engine works on the event itself and its answer is returned unchanged. Unlike the print
  // event, nothing is copied to the frame's settings afterwards.
  return scheduler::g_engine->setUp(owner, *this);
}

int16_t BatchAnalyzeEvent::run() {
  // Lives until the function returns, so it covers the scan as well as the message logged without
  // an engine.
  scheduler::QuietRun quiet;
  if (!scheduler::g_engine) return scheduler::notAvailable("The scan");
  return scheduler::g_engine->run(*this);
}
