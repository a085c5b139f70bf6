#pragma once
// ChartDataSettings: what new charts load and show: the end-of-day load
// options, the data kind, the intraday chart settings and, per intraday
// kind, the range mode, bar weight, load count and bars shown. The
// application keeps one set in its settings ("Z32.CFG", under the file's
// own field names) and every batch-print event a record of its own (the
// scheduler archives it there, fields in this order).
//
// ChartDataSettingsView is how the dialogs edit either: pointers bound to a
// record's fields, or, for none, to those of appSettingsArchive. The tick
// option (recalcEveryTick) is the application's alone: a view of a record
// has none.
#include <array>
#include <cstdint>

namespace studies {

constexpr int32_t kRangeModeCount = 5818;  // string ids of the range modes
constexpr int32_t kRangeModeDates = 5823;
constexpr int32_t kZoneLocal = 5007, kZoneExchange = 5008, kZoneGmt = 5009;

}  // namespace studies

struct ChartDataSettings {
  // End of day.
  int32_t eodLoadMode = 0;  // 0 all, 1 the last eodLoadCount, 2 ask
  int32_t eodLoadCount = 300;
  int32_t eodDisplayMode = 1;  // 0 all periods, 1 the last eodDisplayCount
  int32_t eodDisplayCount = 425;
  int32_t eodSpacesPastLast = 1;  // 0 .. 400
  // The kind of data and the intraday kind shown (data kind minus 1).
  int32_t dataKind = 0;
  int32_t intradayIndex = 0;
  // Intraday chart settings.
  int32_t intradaySpacesPastLast = 1;  // 0 .. 500
  uint8_t intradayOption = 0;
  int32_t tradingDayMode = 0;  // 0 or 1 the security's, 2 custom
  int32_t tradingDayStart = 570;  // minutes after midnight
  int32_t tradingDayClose = 960;
  std::array<int16_t, 4> tradingDayWords{};
  int32_t displayTimeZone = studies::kZoneExchange;
  // Per intraday kind.
  std::array<int32_t, 3> rangeMode{studies::kRangeModeCount, studies::kRangeModeCount, studies::kRangeModeCount};
  std::array<int32_t, 3> barWeight{0, 15, 50};
  std::array<int32_t, 3> loadCount{2, 5, 5};
  std::array<int32_t, 3> barsShown{425, 100, 425};

  bool operator==(const ChartDataSettings&) const = default;
};

struct ChartDataSettingsView {
  // Bound to the record, or to the application's settings for null.
  static ChartDataSettingsView bind(ChartDataSettings* record);

  bool ofRecord() const { return record != nullptr; }

  ChartDataSettings* record = nullptr;
  int32_t* eodLoadMode = nullptr;
  int32_t* eodLoadCount = nullptr;
  int32_t* eodDisplayMode = nullptr;
  int32_t* eodDisplayCount = nullptr;
  int32_t* eodSpacesPastLast = nullptr;
  int32_t* dataKind = nullptr;
  int32_t* intradayIndex = nullptr;
  int32_t* intradaySpacesPastLast = nullptr;
  uint8_t* intradayOption = nullptr;
  int32_t* tradingDayMode = nullptr;
  int32_t* tradingDayStart = nullptr;
  int32_t* tradingDayClose = nullptr;
  std::array<int16_t, 4>* tradingDayWords = nullptr;
  int32_t* displayTimeZone = nullptr;
  std::array<int32_t*, 3> rangeMode{};
  std::array<int32_t*, 3> barWeight{};
  std::array<int32_t*, 3> loadCount{};
  std::array<int32_t*, 3> barsShown{};
  int16_t* recalcEveryTick = nullptr;  // null for a record
};
