#pragma once
// RuverUdav: the scan engine's state and its parts that work on securities
// and files: the security list walked by the security-list phase and the
// hit group, the percent-change and fundamental tests, the report text's
// limit with the overflow file, the scan log and the summary header, and
// the refusals of a run with the one program-wide running flag.
//
// Its set-up is a studies::ScanSettings (the record's fields by role).
//
// Hit group: a group file that exists but cannot be read is left alone
// (no hits go to it this run, and a message says so); a missing one is
// made. The main list's group filter is put back after a run that walked
// it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstring.h"
#include "systest/rankings.h"

class ChartMdi;
class RankSystemsStatus;
class Security;
class SystemTestReportWin;
class SecurityGroup;
class SecurityList;
class VCollection;
class VStream;
namespace studies {
struct ScanSettings;
}

VCL_SLOT(RuverUdav);

namespace systest {

// Texts of the scan.
enum : uint32_t {
  kIdsLineEnd = 2150,
  kIdsRule = 2128,
  kIdsNothingFound = 4209,
  kIdsNoLookback = 4219,
  kIdsNoTestOrPhase = 4220,
  kIdsPriceUp = 4221,
  kIdsPriceDown = 4222,
  kIdsVolumeUp = 4225,
  kIdsVolumeDown = 4226,
  kIdsVolumeName = 4227,
  kIdsOverflowNotice = 4240,
  kIdsOverflowFile = 4241,
  kIdsCloseName = 978,
  kIdsHighName = 979,
  kIdsLowName = 980,
  kIdsSummaryFirst = 5156,
  kIdsPercentages = 5157,
  kIdsYes = 5158,
  kIdsNo = 5159,
  kIdsNoResults = 5160,
  kIdsEveryChange = 5169,
  kIdsChangeLine = 5176,
  kIdsCounts = 5831,
  kIdsLogCounts = 5401,
  kIdsFundamentalPassed = 5582,
  kIdsFundamentalCount = 5583,
  kIdsFundamentalUnevaluated = 5584,
  kIdsNoData = 5585,
  kIdsDetail = 5586,
  kIdsPassedWord = 5587,
  kIdsFailedWord = 5588,
  kIdsDetailNoData = 5592,
  kIdsSystemSignals = 5808,
  kIdsAlertSignals = 5809,
  kIdsPriceVolume = 5810,
  kIdsFundamentals = 5811,
  kIdsSwitchSeparator = 5812,
  kIdsScanRunning = 5846,
  kIdsResultsCaption = 4206,
  kIdsEditorFull = 5181,
  kIdsOpenOverflow = 4242,
  kIdsOpenOverflowMore = 5593,
  kIdsStatusTitle = 5149,
  kIdsStatusStarting = 5151,
  kIdsSecurityProgress = 4231,
  kIdsSecurityCancelled = 4230,
  kIdsCannotLoad = 4229,
  kIdsNoRecords = 5344,
  kIdsSymbolLimit = 5841,
  kIdsChartNotOpened = 4212,
  kIdsHitChartOpened = 4232,
  kIdsHitChartSecurity = 4233,
  kIdsOpenCancelled = 4234,
  kIdsChartFileOpened = 4235,
  kIdsOpeningHitCharts = 4236,
  kIdsOpenManyCharts = 4238,
  kIdsManyChartsNotOpened = 4239,
  kIdsChartProgress = 5150,
  kIdsChartsCancelled = 5152,
  kIdsSystemSignalLine = 5177,
  kIdsAlertSignalLine = 5178,
  kIdsBeyondSymbolLimit = 5843,
  kIdsSecurityTimedOut = 5848,
  kIdsServerTimedOut = 5849,
};

// The hit charts open without a question up to this count.
constexpr int32_t kOpenWithoutAsking = 24;
// The status dialog's pictures, shown in turn.
constexpr const char* kStatusPictures[] = {"ScanCht", "ScanFace", "ScanCht2", "ScanFace2"};
constexpr const char* kWaitingForEndOfDay = "Waiting: Server is doing end of Day processing ... ";
constexpr const char* kWaitingForReconnect = "Connection to server lost, waiting for reconnect ... ";

// The status dialog of a run, with its pictures; Cancel sets the flag.
RankSystemsStatus* makeScanStatus(int16_t* cancel);

// Whether a scheduled event runs now (the scan then asks nothing).
bool scheduledEventRunning();

constexpr const char* kResultsFile = "ZUZEVAVA.LOG";

// Whether a scan runs anywhere in the program (the menu's and the
// scheduler's share the one engine).
bool scanRunning();

}  // namespace systest

class RuverUdav : public VObject, public systest::ScanReport {
  VCL_CLASS(RuverUdav)

 public:
  RuverUdav();
  ~RuverUdav() override;
  bool free() override;

  // ----- the run's refusals and its flag
  // 0 with the reason shown (a message box: in a scheduled run it goes to
  // the event log) when the set-up cannot run, or when a scan runs already;
  // else 1, the running flag set until endRun.
  int16_t beginRun(studies::ScanSettings* setup);
  void endRun();

  // A whole run over the set-up: 1 when it took place (also when it found
  // nothing or was cancelled), 0 when refused. The chart-file phase opens
  // each chart file; the security-list phase loads every chosen security
  // alike (from startDate or whole) into the template's chart, or without a
  // template tests the security alone (percent changes, fundamentals and
  // rankings; the signal tests need a template).
  int16_t run(studies::ScanSettings* setup);
  // The security-list phase: 1 when a security had a hit.
  int16_t scanSecurities(VStream& report, int32_t& hits, RankSystemsStatus* status, int16_t& cancel,
                         int32_t* hitCharts = nullptr, int16_t* printResult = nullptr);
  // Cancel for the run in progress (the status dialog's button sets it).
  int16_t* cancelFlag = nullptr;
  // The status dialog of the run in progress (null between runs).
  RankSystemsStatus* runStatus = nullptr;

  // ----- the securities to scan and the hit group
  int16_t openScanList();
  void closeScanList();
  VStream* firstReference();
  VStream* nextReference();
  int16_t updateHitGroup(Security* security, const char* groupPath);
  SecurityGroup* hitGroup() const { return hitGroup_.get(); }

  // ----- the chart-file phase and the charts with hits
  // The chart files of the set-up, each opened maximised and tested; an
  // entry without a folder lies in the program directory (the entry and the
  // current directory stay as they are). The first window stays open until
  // endChartFilePhase. 1 when a chart had a hit.
  int16_t scanChartFiles(VStream& report, int32_t& hits, int32_t& hitCharts, RankSystemsStatus* status,
                         int16_t& cancel);
  void endChartFilePhase();
  // The question before opening many charts: the count, or -1 when they
  // are not to open (declined, or a scheduled run, which only says so).
  int32_t askBeforeOpening(int32_t hitCharts);
  // Where the chart file of a set-up entry lies.
  static std::string chartFilePath(const std::string& entry);
  // A chart window of a chart file (null after telling why).
  static ChartMdi* openChartFileWindow(const std::string& path, int32_t showState);
  // The charts opened for printing and for the user at the end of a phase.
  // open(i) opens hit i (null: it could not). print answers the last print.
  struct HitCharts {
    size_t count = 0;
    std::function<ChartMdi*(size_t)> open;
    std::function<void(ChartMdi*, RankSystemsStatus*)> opened;  // the status lines of an opened chart
  };
  int16_t printHitCharts(const HitCharts& charts);
  // 0 when cancelled; hitCharts becomes -1 when one could not be opened.
  int16_t openHitCharts(const HitCharts& charts, VStream& report, int32_t& hitCharts, RankSystemsStatus* status,
                        int16_t& cancel, const std::string& cancelText);
  // The chart-file phase's files with hits.
  std::vector<std::string> hitChartFiles;

  // ----- the data of a security
  // Waits until the security's data request has finished and, when the
  // server was connected at the phase's start, until it is back from a
  // lost connection or its end-of-day processing while new data is due.
  // Each wait has its time-out (app::dataWaitSettings).
  enum class DataWait { Ready, SecurityTimedOut, ServerTimedOut, Cancelled };
  // A request that was under way when the server went away is lost with
  // the connection: once the server is back, askAgain (when given) asks
  // for the security's data again.
  DataWait waitForData(Security* security, bool serverWasConnected, RankSystemsStatus* status, int16_t& cancel,
                       const std::function<void()>& askAgain = {});
  // Waits that did not find the data at once, over the program's run.
  static int64_t dataWaitRounds();

  // ----- the tests on charts
  int16_t scanSystemSignals(VStream* header, ChartMdi* chart, int32_t* hits, VStream* report, int32_t lookbackBars,
                            int16_t latestSignalOnly);
  int16_t scanAlertSignals(VStream* header, ChartMdi* chart, int32_t* hits, VStream* report, int32_t lookbackBars,
                           int16_t latestSignalOnly);
  // The tests of the set-up on one chart (or, without one, on the
  // securities alone); true when one reported something.
  bool testChart(VStream& header, ChartMdi* chart, VCollection* securities, VStream& report, int32_t& hits,
                 RankSystemsStatus* status, int16_t& cancel);

  // ----- the tests on securities
  int16_t scanPriceVolumeChanges(VStream* header, VCollection* securities, VStream* report, int32_t* hits,
                                 float closeChange, float highChange, float lowChange, float volumeChange,
                                 int32_t lookbackBars, int16_t anyChangeSuffices, int16_t latestSignalOnly);
  int16_t scanFundamentals(VStream* header, VCollection* securities, VStream* report, int32_t* hits,
                           int32_t lookbackBars, int16_t latestSignalOnly);

  // ----- the report text, the overflow file and the scan log
  // The limit: true when the report text stays over it (reporting stops).
  bool reportFull(VStream& report);
  void spillToOverflowFile(VStream& report) override;
  std::string overflowPath() const;
  // Creates the overflow file empty.
  void resetOverflowFile();
  void appendToScanLog(VStream* text);
  std::string scanLogPath() const;
  // The six-line summary above the report.
  std::string summaryHeader(int32_t hits) const;
  std::string logHeader() const;
  // End of a run: a used overflow file takes the rest of the report, which
  // then ends with the notice of where the whole report is; the user may
  // open the file (never in a scheduled run).
  void settleOverflowFile(VStream& report);

  // ----- the results window and "ZUZEVAVA.LOG"
  void showResults(const char* text, const char* header);
  // The window's close hook: header, text and a zero byte to the file.
  int16_t saveResultsFile(SystemTestReportWin* window);
  int16_t showLastResults();
  static SystemTestReportWin* resultsWindow();

  int16_t overflowWritten = 0;
  SecurityList* scanList = nullptr;
  int32_t listIndex = -1;
  studies::ScanSettings* setupRecord = nullptr;
  VString savedGroupFilter;
  int32_t securityCount = 0;
  int16_t logHeaderWritten = 0;

 private:
  std::string switchLines() const;
  std::string percentagesLine() const;
  std::string rankingLine() const;
  std::unique_ptr<SecurityList> ownList_;
  std::unique_ptr<SecurityGroup> hitGroup_;
  bool running_ = false;
  ChartMdi* keptChart_ = nullptr;  // the chart-file phase's first window
  bool symbolLimitTold_ = false;
};
