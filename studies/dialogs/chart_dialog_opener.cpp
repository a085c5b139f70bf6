/*
 * Routes the chart's requests for dialogs: three kinds are created here and the others go to a
 * second opener, if one has been set. All callers of chartDialogOpener() share one object, and so
 * that second opener too.
 */
#include "studies/dialogs/chart_dialog_opener.h"

#include <utility>

#include "chart/chart.h"
#include "platform/mfcwin/afx_misc.h"
#include "shell/program_settings.h"
#include "studies/dialogs/color_palette.h"
#include "studies/dialogs/indicator_dlg.h"
#include "studies/dialogs/movavg_dlg.h"
#include "studies/dialogs/pv_dlg.h"

namespace studies {

// Handing back the old opener lets a caller restore it later.
chart::DialogOpener* ChartDialogOpener::setAnalysisOpener(chart::DialogOpener* opener) {
  return std::exchange(analysis_, opener);
}

chart::AnalysisDialog* ChartDialogOpener::open(chart::DialogKind kind, Chart& chart, VObject* item) {
  if (kind == chart::DialogKind::Indicator) return (new IndicatorDlg(&chart, item))->link();
  if (kind == chart::DialogKind::MovingAverage) return (new MovAvgDlg(&chart, item))->link();
  if (kind == chart::DialogKind::PriceVolume) return (new PvDlg(&chart, item))->link();
  if (analysis_) return analysis_->open(kind, chart, item);
  AfxMessageBox("The chart's analysis dialogs are not installed.", MB_ICONINFORMATION);
  return nullptr;
}

// The cells point straight into appSettingsArchive, so what the palette writes lands in the
// settings; the defaults passed in are ignored.
void ChartDialogOpener::colorPalette(Chart& chart, const COLORREF*, const COLORREF current[6]) {
  COLORREF* cells[ColorPalette::kDefaultCells];
  for (int i = 0; i < ColorPalette::kDefaultCells; ++i)
    cells[i] = &appSettingsArchive.chartColors[app::kChartColorOfCell[size_t(i)]];
  ColorPalette palette(&chart, cells, current);
}

ChartDialogOpener& chartDialogOpener() {
  static ChartDialogOpener opener;
  return opener;
}

}  // namespace studies
