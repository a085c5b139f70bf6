/*
 * Builds a snapshot of the settings that new charts and plots start from. Palette cells are read
 * through chartColorCell and the other values copied straight from appSettingsArchive, so a later
 * change of settings shows only in the next snapshot. Two small helpers class bar lengths and
 * supply the face name for chart texts.
 */
#include "chart/chart_defaults.h"

#include "shell/app_strings.h"
#include "shell/program_settings.h"

namespace chart {

ChartDefaults currentDefaults() {
  // Members not assigned below keep the initial values from the header, such as 5 blank bars.
  ChartDefaults d;
  const app::ProgramSettings& s = appSettingsArchive;
  d.palette = s.chartColors;
  // New charts take the palette's defaults.
  d.backgroundColor = app::chartColorCell(s.chartColors, app::kCellBackground);
  d.textColor = app::chartColorCell(s.chartColors, app::kCellForeground);
  d.lineColor = app::chartColorCell(s.chartColors, app::kCellLine);
  d.gridColor = app::chartColorCell(s.chartColors, app::kCellGrid);
  // ... and new plots their five colours.
  d.volumeColor = app::chartColorCell(s.chartColors, app::kCellNewPriceVolume);
  d.studyColor = app::chartColorCell(s.chartColors, app::kCellNewStudy);
  d.priceColor = app::chartColorCell(s.chartColors, app::kCellNewChartPrice);
  d.movingAverageColor = app::chartColorCell(s.chartColors, app::kCellNewMovingAverage);
  d.indicatorColor = app::chartColorCell(s.chartColors, app::kCellNewIndicator);
  d.initialViewMode = s.loadSecondRangeMode;
  d.initialBarCount = s.loadSecondRangeCount;
  d.gridStyle = s.gridKind[0];
  d.showGrid = s.gridFlags[0];
  d.showVerticalGrid = s.gridFlags[1];
  d.showHorizontalGrid = s.gridFlags[2];
  d.showDemarcationGrid = s.gridFlag4;
  d.intradayBlankBars = s.intradaySpaces;
  d.sessionMode = s.tradingDay;
  d.customSessionStart = s.tradingStart;
  d.customSessionEnd = s.tradingClose;
  d.sessionChoices = s.intradayValues;
  d.timeZoneChoice = s.intradayTimeZone;
  return d;
}

// For intraday data, length 1 gives 0, 5 gives 2 and -5 gives 1; without intraday data, 1 gives 1.
int barLengthClass(bool intraday, int32_t barLength) {
  if (!intraday || barLength < 1) return 1;
  return barLength == 1 ? 0 : 2;
}

std::string defaultFaceName() {
  std::string face;
  if (!app::loadString(kIdsDefaultFace, face) || face.empty()) face = "MS Sans Serif";
  return face;
}

}  // namespace chart
