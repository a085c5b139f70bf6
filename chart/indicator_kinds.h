#pragma once
// The table of the indicator plot's 42 kinds: how many lines each has and
// their own names, the levels of its reference lines, its help id and
// whether it has parameters to edit; and the indicator dialog's list of 30
// (string id, kind) entries.
#include <cstdint>

namespace chart {

struct IndicatorKindInfo {
  int32_t lines = 0;                           // 0: none created
  const char* names[3] = {nullptr, nullptr, nullptr};  // own line names
  int32_t referenceCount = 0;
  float references[2] = {0.0f, 0.0f};
  int32_t helpId = 0;
  bool hasParameters = false;
};

// The entry of a kind; kinds outside 1 to 42 get an empty entry.
const IndicatorKindInfo& indicatorKindInfo(int32_t kind);

struct IndicatorListEntry {
  uint32_t stringId;
  int32_t kind;
};
constexpr int kIndicatorListSize = 30;
extern const IndicatorListEntry kIndicatorList[kIndicatorListSize];

// Strings of the kinds and their dialogs.
constexpr uint32_t kIdsKindNameBase = 3000;  // + kind
constexpr uint32_t kIdsNotANumber = 3602, kIdsTooManyPeriods = 3603, kIdsNoRecords = 3604, kIdsBelowOne = 3611;
constexpr uint32_t kIdsPeriods = 3605, kIdsSarStep = 3606, kIdsSarMaximum = 3607, kIdsBigPoint = 3608,
                   kIdsMargin = 3609, kIdsCommission = 3610, kIdsHpiFirst = 3613, kIdsHpiSecond = 3614,
                   kIdsFirstPeriods = 3615, kIdsSecondPeriods = 3616, kIdsThirdPeriods = 3617,
                   kIdsVolPeriods = 3618, kIdsVolRocPeriods = 3619, kIdsDeviations = 3620;
constexpr uint32_t kIdsNeedsFormat = 5012, kIdsHpiName = 1539, kIdsOpenInterest = 432;
constexpr uint32_t kIdsFloatFormat = 5025, kIdsDecimalFormat = 5026, kIdsIntegerFormat = 5027;
constexpr uint32_t kIdsBandCaption = 584, kIdsBandSourceGone = 585, kIdsBandSourceKind = 586;
constexpr uint32_t kIdsBandPeriods = 1027, kIdsBandMethod = 1028, kIdsEnvelopePercent = 1029,
                   kIdsBandOffset = 1030, kIdsBadMethod = 1031, kIdsBandDeviations = 5014;
constexpr uint32_t kIdsUnitsPoints = 3621, kIdsUnitsPercent = 3622, kIdsNoDialogYet = 3623;

}  // namespace chart
