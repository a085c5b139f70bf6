/*
 * Builds a view whose pointers lead either into one settings record or into the application's
 * settings, so that an editor works the same way on both. The view copies no values: a write
 * through it changes the record or appSettingsArchive at once, and a view of a record may be used
 * only while that record lives.
 */
#include "studies/dialogs/chart_data_settings.h"

#include "shell/program_settings.h"

ChartDataSettingsView ChartDataSettingsView::bind(ChartDataSettings* r) {
  ChartDataSettingsView v;
  v.record = r;
  if (r) {
    v.eodLoadMode = &r->eodLoadMode;
    v.eodLoadCount = &r->eodLoadCount;
    v.eodDisplayMode = &r->eodDisplayMode;
    v.eodDisplayCount = &r->eodDisplayCount;
    v.eodSpacesPastLast = &r->eodSpacesPastLast;
    v.dataKind = &r->dataKind;
    v.intradayIndex = &r->intradayIndex;
    v.intradaySpacesPastLast = &r->intradaySpacesPastLast;
    v.intradayOption = &r->intradayOption;
    v.tradingDayMode = &r->tradingDayMode;
    v.tradingDayStart = &r->tradingDayStart;
    v.tradingDayClose = &r->tradingDayClose;
    v.tradingDayWords = &r->tradingDayWords;
    v.displayTimeZone = &r->displayTimeZone;
    for (size_t i = 0; i < 3; ++i) {
      v.rangeMode[i] = &r->rangeMode[i];
      v.barWeight[i] = &r->barWeight[i];
      v.loadCount[i] = &r->loadCount[i];
      v.barsShown[i] = &r->barsShown[i];
    }
    return v;
  }
  // The settings file keeps the same values under its own field names.
  app::ProgramSettings& s = appSettingsArchive;
  // The names on the two sides do not match by meaning: eodSpacesPastLast is bound to loadCount
  // here, while the per-kind load counts are the presets' value1.
  v.eodLoadMode = &s.loadFirstRangeMode;
  v.eodLoadCount = &s.loadFirstRangeCount;
  v.eodDisplayMode = &s.loadSecondRangeMode;
  v.eodDisplayCount = &s.loadSecondRangeCount;
  v.eodSpacesPastLast = &s.loadCount;
  v.dataKind = &s.newChartOption;
  v.intradayIndex = &s.presetIndex;
  v.intradaySpacesPastLast = &s.intradaySpaces;
  v.intradayOption = reinterpret_cast<uint8_t*>(&s.intradayFlag);
  v.tradingDayMode = &s.tradingDay;
  v.tradingDayStart = &s.tradingStart;
  v.tradingDayClose = &s.tradingClose;
  v.tradingDayWords = &s.intradayValues;
  v.displayTimeZone = &s.intradayTimeZone;
  for (size_t i = 0; i < 3; ++i) {
    v.rangeMode[i] = &s.presets[i].period;
    v.barWeight[i] = &s.presets[i].barInterval;
    v.loadCount[i] = &s.presets[i].value1;
    v.barsShown[i] = &s.presets[i].value2;
  }
  // Bound on this path alone; a view of a record leaves the pointer null, so test it before use.
  v.recalcEveryTick = &s.recalcEveryTick;
  return v;
}
