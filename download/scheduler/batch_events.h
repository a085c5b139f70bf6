#pragma once
// The two long kinds: BatchPrintEvent (a batch of charts printed through
// the new-chart dialog's batch mode) and BatchAnalyzeEvent (a scan of a
// group of securities). The main frame keeps one of each as the settings of
// its Batch Print and scan commands ("ZPRINT32.CFG", field 51 of
// "Z32.CFG"); a scheduled event of either kind starts from those.
//
// Their records, archives and defaults are complete here; the set-up and
// the run go through the two interfaces below, which the new-chart dialog's
// batch mode and the scan engine install. Until one is installed its
// kind's edit says so and its run fails with a line in the Event Status
// Monitor: nothing pretends to print or scan. A run routes message boxes to
// the monitor for its whole length.
//
// Records: BatchPrintEvent (tag 0x85982982, version 11) and
// BatchAnalyzeEvent (no tag, version 12 first) keep their items in the
// order of their tables; every older version reads with its defaults. The
// batch-print chart settings are a ChartDataSettings record (the program's
// own chart defaults have the same layout), its load options with the
// batch defaults 1, 90, 0, 0, 1. Records older than the security groups
// hold a list of references ("<format> <file name>"), converted while a
// notice shows: the format is the first reference's number plus 1, each
// file name's security id joins the group. Item 41 of the batch-analysis
// record is written from its field and not taken back.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "calendar/date.h"
#include "download/scheduler/events.h"
#include "platform/vcl/vordcollect.h"
#include "platform/vcl/vpathstring.h"
#include "secdb/derived/securitygroup.h"
#include "shell/printing/printer_ext.h"
#include "studies/dialogs/batch_print_job.h"
#include "studies/dialogs/chart_data_settings.h"
#include "studies/dialogs/scan_settings.h"

class VWindow;
class BatchPrintEvent;
class BatchAnalyzeEvent;

namespace scheduler {

// The new-chart dialog's batch mode: set-up (1 accepted) and printing
// (non-zero on success).
class BatchPrinting {
 public:
  virtual ~BatchPrinting();
  virtual int16_t setUp(VWindow* owner, BatchPrintEvent& event) = 0;
  virtual int16_t print(BatchPrintEvent& event) = 0;
};

// The scan engine: its set-up tab dialog (1 on OK) and its run.
class ScanEngine {
 public:
  virtual ~ScanEngine();
  virtual int16_t setUp(VWindow* owner, BatchAnalyzeEvent& event) = 0;
  virtual int16_t run(BatchAnalyzeEvent& event) = 0;
};

// Each installs an implementation (null: none) and returns the previous.
BatchPrinting* setBatchPrinting(BatchPrinting* printing);
ScanEngine* setScanEngine(ScanEngine* engine);

// Makes the print settings' and the program settings' batch objects real
// BatchPrintEvent and BatchAnalyzeEvent records (the frame calls it before
// it reads its settings).
void installBatchSettingsMakers();

constexpr unsigned kIdsConvertingBatchPrint = 5335;
constexpr unsigned kIdsConvertingScan = 5334;

}  // namespace scheduler

VCL_SLOT(BatchPrintEvent);
VCL_SLOT(BatchAnalyzeEvent);

class BatchPrintEvent : public BaseEvent {
  VCL_CLASS(BatchPrintEvent)

 public:
  static constexpr uint32_t kTag = 0x85982982;
  static constexpr int32_t kVersion = 11;
  static constexpr int32_t kTradingDayOfVersion10 = 5173;  // item 33 of versions 9 and 10: 0; others 2

  BatchPrintEvent();
  ~BatchPrintEvent() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  // Chart settings (loaderFlag 0) and, unless this printer has a device
  // context open, the printer's page and layout from the frame's own
  // batch-print settings.
  void setDefaults();
  int16_t edit(VWindow* owner);
  int16_t run();

  // The batch print's view of the record: the fields by their roles, the
  // chart settings, printer and group pointed at. takeBatchJob writes the
  // rest back.
  studies::BatchPrintJob batchJob();
  void takeBatchJob(const studies::BatchPrintJob& job);

  int16_t accepted = 1;  // neither archived nor copied
  ChartDataSettings chartSettings;
  PrinterExt printer;
  char periodLetter = 'D';
  int32_t pfReversal = 7;
  int32_t pfReversalMethod = 1;
  float pfBoxSize = 1.0f;
  int16_t pfColorNewMonths = 1;
  Date pfViewStartDate;  // today at noon
  Date rangeStart, rangeEnd;
  std::array<float, 2> rangeFactors{1.0f, 1.0f};
  int32_t chartKind = 0;
  std::array<char, 2> chartChars{18, 18};
  std::unique_ptr<VPathString> chartTemplate;
  int32_t lastSelection = -1;
  VPathString dataDirectory;
  VPathString chartDirectory;
  SecurityGroup securities;
  int16_t dataFormat = 0;
  VPathString groupFile;
};

class BatchAnalyzeEvent : public BaseEvent {
  VCL_CLASS(BatchAnalyzeEvent)

 public:
  static constexpr int32_t kVersion = 12;
  static constexpr int32_t kItem41Default = 268500993;

  BatchAnalyzeEvent();
  ~BatchAnalyzeEvent() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  int16_t edit(VWindow* owner);
  int16_t run();
  // Replaces the templates (the old collection is freed).
  void setTemplates(VOrdCollect* templates);
  VOrdCollect* getTemplates() const { return templates.get(); }

  // The scan's view of the record: the fields by their roles (items 17-41
  // hold the set-up's fields in its order: load option, template path,
  // data directory, group, ..., template index, start date, ..., group
  // filter, sort key, the log's two flags and path, the hit group's two
  // flags and path, the filters, the fundamental options, the load mask),
  // the collections, group and ranking list pointed at.
  // takeScanSettings writes the scalars and paths back, the loading period
  // too, which the archive writes and does not read back.
  studies::ScanSettings scanSettings();
  void takeScanSettings(const studies::ScanSettings& s);

  std::unique_ptr<VOrdCollect> templates;
  std::array<int16_t, 3> options3{0, 0, 0};  // items 3-5
  std::array<float, 4> percentThresholds{0, 0, 0, 0};
  int16_t option10 = 1;
  int32_t count = 5;
  int16_t option12 = 0;
  int16_t scanTradingSystems = 0;
  int16_t scanAlerts = 0;
  int16_t scanPercentChanges = 0;
  int16_t scanSecurities = 0;
  int32_t option17 = 0;
  std::unique_ptr<VObject> optionObject;  // item 18
  VPathString dataDirectory;
  SecurityGroup securities;
  int16_t dataFormat = 0;
  int16_t scanTemplates = 0;
  int16_t flag23 = 0;
  int32_t option24 = 0;
  Date startDate;  // 1187 days before construction
  int16_t option26 = 1;
  int16_t option27 = 1;
  VPathString path28;
  int16_t option29 = 0;
  int16_t writeLog = 0;
  int16_t newLog = 1;
  VPathString logFile;
  int16_t option33 = 0;
  int16_t option34 = 0;
  VPathString path35;
  VOrdCollect collection36;
  int16_t scanFundamentals = 0;
  std::array<int16_t, 3> options38{1, 1, 1};
  int32_t option41 = kItem41Default;
  int16_t scanRankings = 0;
  std::unique_ptr<VObject> rankingList;  // the scan engine's RankingVarianceList
  std::array<uint8_t, 58> defaults58{};
  std::array<uint8_t, 24> defaults24{};
  int32_t rankGoal = 2;
  int32_t rankAgree = 3;
  int32_t rankOutOf = 5;
  int32_t rankMinTrades = 10;
  int16_t option50 = 0;
  int32_t unarchived250 = 250;
  uint8_t started = 0;  // set when a scan starts
};
