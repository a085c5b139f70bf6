#pragma once
// What a scan reads of its set-up record, by role. The record itself (the
// batch-analysis event) lives with the scheduler, above the scan engine and
// the scan set-up; it fills this struct before a run or a set-up and takes
// the scalars back afterwards, so that neither needs the scheduler.
//
// The collections, the security group and the ranking list stay the
// record's: the struct only points at them (null: none).
//
// ScanFilterFields are the plain fields of one fundamental filter; the
// filter item dialog edits them through the editor hook below, which the
// scan engine installs (none installed: the set-up says so and keeps the
// filter as it was).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "calendar/date.h"
#include "platform/vcl/vpathstring.h"

class SecurityGroup;
class VObject;
class VOrdCollect;
class VString;
class VWindow;

namespace studies {

struct ScanSettings {
  static constexpr size_t kOptionBytes = 58;  // a system test's options record
  static constexpr size_t kStopBytes = 24;    // its stops record
  static constexpr int32_t kDefaultLoadPeriod = 0x10010001;

  // Borrowed from the record.
  VOrdCollect* chartFiles = nullptr;          // of VPathString; a run is refused without it
  SecurityGroup* securityGroup = nullptr;     // the securities chosen
  VOrdCollect* fundamentalFilters = nullptr;  // of ScanFilterItem
  VObject* rankings = nullptr;                // the ranking list

  // The template chart of the security-list phase (none: a plain chart of
  // each security) and its entry in the set-up's template list.
  std::optional<VPathString> templateName;
  int32_t templateIndex = 0;

  // The security list.
  VPathString dataDirectory;
  int16_t listFormat = 0;
  VPathString groupFileName;  // the list's group filter
  int32_t sortKey = 0;         // the list's sort order

  // Phases and loading.
  int16_t scanChartFiles = 0;
  int16_t scanSecurityList = 0;
  int32_t chartLoadOption = 0;  // 4: no template chosen
  int16_t useStartDate = 1;
  Date startDate;
  int32_t loadPeriod = kDefaultLoadPeriod;
  int32_t lookbackBars = 5;
  int16_t latestSignalOnly = 1;

  // Tests.
  int16_t scanSystemSignals = 0;
  int16_t scanAlertSignals = 0;
  int16_t scanPriceVolumeChanges = 0;
  float closeChange = 0.0f, highChange = 0.0f, lowChange = 0.0f, volumeChange = 0.0f;  // fractions
  int16_t anyChangeSuffices = 1;
  int16_t scanFundamentals = 0;
  int16_t ignoreMissingFundamentals = 1;
  int16_t listFundamentalDetails = 1;
  int16_t allFiltersMustPass = 1;

  // Rankings.
  int16_t scanRankings = 0;
  int32_t rankingGoal = 2;
  int32_t rankingSystemCount = 5;
  int32_t rankingAgreeCount = 3;
  int32_t rankingMinTrades = 10;
  int16_t rankingEveryCombination = 0;
  std::array<uint8_t, kOptionBytes> rankingOptions{};
  std::array<uint8_t, kStopBytes> rankingStops{};

  // What happens with hits.
  int16_t openHitCharts = 0;
  int16_t printHitCharts = 0;
  int16_t printHitSystemReports = 0;
  int16_t printScanReport = 0;
  int16_t saveHitsToGroup = 0;
  int16_t clearHitGroup = 0;
  VPathString hitGroupPath;

  // The scan log.
  int16_t keepScanLog = 0;
  int16_t newScanLogEachRun = 1;
  VPathString scanLogPath;

  // The set-up's page last shown.
  int32_t lastPage = 0;

  uint8_t scanRunning = 0;
};

// One fundamental filter: the field it reads (case ignored), the comparison
// code 1-6 (= ≠ < > ≤ ≥; anything else never passes) and the number.
struct ScanFilterFields {
  std::string key;
  int16_t comparison = 4;
  float value = 0.0f;
};

// Edits a filter in its dialog: 1 when the user accepted it (the fields
// then hold the new key, comparison and value), 0 otherwise.
using ScanFilterEditor = int16_t (*)(VWindow* parent, ScanFilterFields& fields);

// Installs the editor (null: none) and returns the previous one.
ScanFilterEditor setScanFilterEditor(ScanFilterEditor editor);
ScanFilterEditor scanFilterEditor();

// Runs the installed editor; without one says that the filters cannot be
// edited in this build and returns 0, the fields untouched.
int16_t editScanFilter(VWindow* parent, ScanFilterFields& fields);

// The filter objects of the record belong to the library of the editor,
// which installs with it a maker of new ones (null: none, and no filter
// can be added) and the description of a field for the filter list (empty:
// the list shows the key).
using ScanFilterMaker = VObject* (*)(const ScanFilterFields& fields);
using ScanFilterDescriber = std::string (*)(const std::string& key);
ScanFilterMaker setScanFilterMaker(ScanFilterMaker maker);
ScanFilterDescriber setScanFilterDescriber(ScanFilterDescriber describer);
ScanFilterMaker scanFilterMaker();
// The scan set-up tab dialog over the settings, starting in folder: the
// chart files chosen (the caller owns the collection and its paths), or
// null when cancelled. The selection group, data folder and format change
// as the user changes them, also when cancelled.
VOrdCollect* runScanSetUp(VWindow* owner, const std::string& folder, ScanSettings& settings);

// A new filter object of those fields; null without a maker.
VObject* makeScanFilter(const ScanFilterFields& fields);
std::string describeScanFilterField(const std::string& key);

}  // namespace studies
