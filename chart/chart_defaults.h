#pragma once
// The application's chart defaults, taken at the moment a chart, chart
// window or plot is built. What the program settings file (Z32.CFG) holds
// comes from appSettingsArchive: the palette (fields 17-25: the chart's
// colours and the five colours of new plots), the initial view
// (29-30), the grids (32-36, 65), the intraday blank bars (66), the session
// choices (68-74) and the time-zone choice (75). Everything else is stated
// here, once, until the Options sheet gives it a place.
#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace chart {

// String ids of the chart engine's texts (chart/chart.zrc).
constexpr UINT kIdsDefaultFace = 841;
constexpr UINT kIdsUntitled = 842;
constexpr UINT kIdsStudyNeedsSecurity = 451;
constexpr UINT kIdsStudyNeedsSecurityCaption = 453;
constexpr UINT kIdsCloseLastWindow = 7350;
constexpr UINT kIdsCloseWindow = 7349;
constexpr UINT kIdsChartKindNames[5] = {5214, 5215, 5216, 5217, 5218};  // kinds 0, 1, 4, 16, 19
constexpr UINT kIdsPlotRequired = 450;
constexpr UINT kIdsPaneRequired = 452;
constexpr UINT kIdsSelectionRequired = 616;
// What a live chart tells the user when its data request ends badly.
constexpr UINT kIdsRequestRefused = 7333;
constexpr UINT kIdsSymbolUnknown = 7334;
constexpr UINT kIdsNoData = 7335;
constexpr UINT kIdsNoNewData = 7336;
constexpr UINT kIdsNotEntitled = 7337;
constexpr UINT kIdsLowMemoryCaption = 7332;
constexpr UINT kIdsLowMemoryText = 479;
// A period change that could not load the security again.
constexpr UINT kIdsReloadFailed = 1132;
constexpr UINT kIdsReloadEmpty = 1133;
constexpr UINT kIdsPointFigureRefuses = 651;
constexpr UINT kIdsLearningCaption = 850;
constexpr UINT kIdsNotOnSemiLog = 5052;          // a plot the semi-log scale cannot show
constexpr UINT kIdsOutOfProportion = 840;        // a plot far out of the pane's scale ...
constexpr UINT kIdsOutOfProportionAsk = 851;     // ... and the question that follows
constexpr UINT kIdsOutOfProportionCaption = 621;
constexpr UINT kIdsDeletePane = 620;             // learning mode: deleting a pane
constexpr UINT kIdsPriceWord = 978;              // the title line's price word (daily)
constexpr UINT kIdsLastTradeWord = 985;          // ... and for intraday charts
constexpr UINT kIdsRiseWord = 5244;              // the change words: a rise,
constexpr UINT kIdsFallWord = 5245;              // a fall,
constexpr UINT kIdsUnchangedWord = 5246;         // no change
constexpr UINT kIdsNoPlots = 5224;               // a caption without plots

// The option value of the intraday history setting "the last n days".
constexpr int32_t kLastDaysChoice = 5818;

// One class of intraday history: by bar length, 0 ticks, 1 minute bars and
// non-intraday securities, 2 tick bars.
struct HistorySetting {
  int32_t rangeChoice = kLastDaysChoice;
  int32_t days = 5;
};

struct ChartDefaults {
  // Stated here.
  uint32_t backgroundColor = 0x000000;  // black
  uint32_t lineColor = 0x0000FF;        // red (0x00BBGGRR)
  uint32_t textColor = 0xFFFFFF;        // white
  // The new-plot colours of the palette (their factory values given).
  uint32_t priceColor = 0x00FF00;          // a new chart's price plot: green
  uint32_t volumeColor = 0xFFFF00;         // price and volume plots added, and a new chart's volume: cyan
  uint32_t studyColor = 0x0000FF;          // new studies: red
  uint32_t movingAverageColor = 0x00FFFF;  // new moving averages: yellow
  uint32_t indicatorColor = 0x0000FF;      // new indicators and formulas: red
  uint32_t gridColor = 0x6E6E6E;        // grey
  int16_t monochrome = 0;               // print in black and white
  std::array<int32_t, 3> intradayBarCounts{300, 150, 100};  // ticks, minute bars, tick bars
  int32_t blankBars = 5;
  std::array<HistorySetting, 3> history{};
  uint32_t historyFromSeconds = 0, historyToSeconds = 0;  // the intraday date range
  char barKind = 'C';
  int16_t askBeforeClosing = 1;
  int16_t hasBatchSettings = 0;

  // From the program settings.
  std::array<uint32_t, 9> palette{};
  int32_t initialViewMode = 1;
  int32_t initialBarCount = 425;
  int16_t showGrid = 1, showVerticalGrid = 1, showHorizontalGrid = 1, showDemarcationGrid = 1;
  int32_t gridStyle = 1;
  int32_t intradayBlankBars = 1;
  int32_t sessionMode = 0;
  int32_t customSessionStart = 570, customSessionEnd = 960;
  std::array<int16_t, 4> sessionChoices{};
  int32_t timeZoneChoice = 5008;
};

// The defaults as the settings stand now.
ChartDefaults currentDefaults();

// The bar-length class of a security's interval: 0 every tick (1), 2 tick
// bars (above 1), 1 minute bars (negative) and anything not intraday.
int barLengthClass(bool intraday, int32_t barLength);

// The face of chart texts (string 841), "MS Sans Serif" without one.
std::string defaultFaceName();

}  // namespace chart
