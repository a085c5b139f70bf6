// The chart window's view commands, the zoom buttons and the keys that
// step the view; each passes to the chart's own navigation.
#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/chartmdi_shared.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vnotifier.h"

namespace {

// Zero makes OnIndicators open the custom formulas dialog, nonzero the indicator dialog. The
// switch is shared by all chart windows.
int16_t g_indicatorDialogSwitch = 0;

using chart::focusChart;

}  // namespace

// A command that is not a zoom button gives an empty VMethod, which the caller has to allow for.
VMethod ChartMdi::zoomButtonMethod(unsigned command) {
  switch (command) {
    case Chart::kZoomInCommand: return &ChartMdi::OnZoominStep;
    case Chart::kZoomOutCommand: return &ChartMdi::OnZoomoutStep;
    case Chart::kCenterCommand: return &ChartMdi::OnVerticallyCenterPlots;
    default: return VMethod();
  }
}

bool ChartMdi::OnZoominStep() {
  // Stepped zooming is refused on a point and figure chart and while the whole chart is shown;
  // false tells the caller that nothing changed.
  if (!chart || refuseOnPointFigure() || viewAllShown) return false;
  chart->zoomIn();
  chart->refreshPanes();
  chart->storeFirstPaneRatio();
  focusChart(chart);
  return true;
}

bool ChartMdi::OnZoomoutStep() {
  if (!chart || refuseOnPointFigure() || viewAllShown) return false;
  chart->zoomOut();
  chart->refreshPanes();
  chart->storeFirstPaneRatio();
  focusChart(chart);
  return true;
}

bool ChartMdi::OnVerticallyCenterPlots() {
  // Unlike the zoom steps, centring is also open to point and figure charts.
  if (!chart || viewAllShown) return false;
  chart->refreshPanes();
  chart->storeFirstPaneRatio();
  focusChart(chart);
  return true;
}

bool ChartMdi::toggleViewAll() {
  if (!chart) return false;
  if (!viewAllShown) chart->viewAll(0);
  else chart->viewPrevious();
  chart->storeFirstPaneRatio();
  // Flipped last, because the choice between viewAll and viewPrevious above reads the old value.
  viewAllShown = viewAllShown ? 0 : 1;
  return true;
}

bool ChartMdi::clearSelection() {
  // A selected chart is released first and alone; plots and panes are cleared only when the chart
  // itself is not selected.
  if (chartSelected) {
    setChartSelected(0, 0, 0);
  } else if (chart) {
    chart->setSelected(0, 0, 0, 0);
    chart->setPlotsSelected(0, 0);
  }
  return true;
}

bool ChartMdi::OnDelete() {
  setModified(1);
  clearZoomFrame();
  if (requireSelection()) return false;
  chart->deleteSelection();
  focusChart(chart);
  return true;
}

bool ChartMdi::OnUndo() {
  setModified(1);
  clearZoomFrame();
  return chart && chart->undo();
}

// The four key handlers return 1 even without a chart. Each drops the zoom frame before the view
// moves.
int16_t ChartMdi::keyStepBack() {
  clearZoomFrame();
  if (chart) chart->stepBack();
  return 1;
}

int16_t ChartMdi::keyStepForward() {
  clearZoomFrame();
  if (chart) chart->stepForward();
  return 1;
}

int16_t ChartMdi::keyPageBack() {
  clearZoomFrame();
  if (chart) chart->pageBack();
  return 1;
}

int16_t ChartMdi::keyPageForward() {
  clearZoomFrame();
  if (chart) chart->pageForward();
  return 1;
}

int16_t ChartMdi::resetToolMode() {
  clearZoomFrame();
  // Without a chart there is no mode to reset, but the call still reports 1.
  if (!chart) return 1;
  // The period pointer with a data window, else Select; cross hairs stay.
  chart->mode = (chart->getDataWindow() ? 0x4 : 0x8) | (chart->mode & 0x2);
  return 1;
}

// Returns the old value so that a caller can restore it.
int16_t ChartMdi::setIndicatorDialogSwitch(int16_t on) {
  const int16_t old = g_indicatorDialogSwitch;
  g_indicatorDialogSwitch = on;
  return old;
}

bool ChartMdi::OnMovingAverages() {
  if (!chart || refuseOnPointFigure()) return false;
  setModified(1);
  return chart->openMovAvgDialog();
}

bool ChartMdi::OnPriceVolumePlots() {
  if (!chart || refuseOnPointFigure()) return false;
  setModified(1);
  return chart->openPvDialog();
}

bool ChartMdi::OnIndicators() {
  if (!chart || refuseOnPointFigure()) return false;
  setModified(1);
  // The switch is read at each call, so a change takes effect the next time the command runs.
  return g_indicatorDialogSwitch ? chart->openIndicatorDialog() : chart->openCustomFormulasDialog();
}

bool ChartMdi::OnSystemTesting() {
  if (!chart || refuseOnPointFigure()) return false;
  setModified(1);
  return chart->openSystemTesterDialog();
}
