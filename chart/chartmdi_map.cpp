// The chart window's command table: every command of the chart menu, the
// context menus, the keys, the tool bars and the colour strip that the
// window takes while it is the main frame's active child, with the update
// rules that enable and tick them. What the table does not hold goes on to
// the frame; a disabled command is dropped before it runs, also from a key.
#include <vector>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/griddialog.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/clipboard.h"
#include "platform/wincore/window.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"
#include "shell/handover.h"

namespace {

// Command ids of the chart window (string id = command id).
enum : UINT {
  // Save and Save As are one range with one handler, OnSaveChart, which hands the id on to
  // saveChart to tell them apart.
  kSaveChart = 49374,
  kSaveChartAs = 49375,
  kPrintActiveChart = 49372,
  kActiveChartSetup = 49373,
  kBatchChartSetup = 49990,
  kUndo = 57643,
  kCut = 57635,
  kCopy = 57634,
  kCopySettings = 53399,
  kPaste = 57637,
  // The seven ids from here to kVerticalTrendline, 49463 to 49469, go to OnToolMode as one range,
  // so a new tool needs an id inside it and a case in toolBit.
  kPeriodPointer = 49463,
  kVerticalTrendline = 49469,
  kSelectNextPlot = 32870,
  kDelete = 49396,
  kDeleteAllStudies = 49766,
  kReloadFromServer = 32983,
  kViewAll = 49431,
  kRedraw = 49432,
  kViewPrevious = 49433,
  kZoominStep = 49423,
  kZoomoutStep = 49422,
  kPreviousViewPeriod = 32869,
  kCenterPlots = 49434,
  kMaximizePane = 49425,
  kResizePanes = 49426,
  kGrid = 49427,
  // Outside the tool range, with a handler of its own, because it toggles instead of replacing the
  // tool. It shares OnUpdateToolMode for its tick.
  kCrossHairs = 49430,
  kDataWindow = 49470,
  kChangeViewPeriod = 32865,
  kMovingAverages = 49256,
  kIndicators = 49253,
  kSystemTesting = 49485,
  kPriceVolumePlots = 49579,
  // The order of the three regression ids matters: OnRegressionTrendline uses the distance from
  // 49481 as an index into H, L, C.
  kRegressionFirst = 49481,
  kRegressionLast = 49483,
  // These ids double as the chart's tool numbers, since OnInsertStudy passes them straight to
  // setActiveTool.
  kStudyFirst = 53432,
  kStudyLast = 53442,
  kStyleFirst = 49536,
  kStyleLast = 49541,
  // The five line style ids must match the cases of patternOf, which treats an id it does not know
  // as solid.
  kLineStyleFirst = 49514,
  kLineStyleLast = 49518,
  kLineTransparent = 49523,
  kLineOpaque = 49524,
  kOpaqueButton = 49525,
  kPlotParameters = 49802,
  kShareScale = 49527,
  kOverlayScale = 49528,
  kLinear = 49533,
  kSemiLog = 49534,
  kRangeFirst = 32892,
  kRangeLast = 32894,
  // The id reaches setSelectedProjection unchanged, so renumbering this range also changes what
  // the chart is given.
  kProjectionFirst = 49474,
  kProjectionLast = 49477,
  kColor = 49512,
  kFontAnnotation = 49529,
  kFontLabels = 49760,
  kAlertActions = 32876,
  kAlertManager = 32878,
  kQuickViewFirst = 53325,
  kQuickViewLast = 53327,
  kPlotDescription = 54664,
  kAnalysisExpert = 54667,
  kQuickQuote = 32986,
  kPeriodBox = 32864,
  kColorTargetMain = 50393,
  kColorTargetGap = 50394,
  // Sixteen ids, 55296 to 55311, one for each entry of the colour table in OnPaletteColor.
  kPaletteFirst = 55296,
  kPaletteLast = 55311,
  // Four ids in the order day, week, month, year, which OnPeriodView relies on.
  kPeriodViewFirst = 49798,
  kPeriodViewLast = 49801,
  // This key and the next are taken by OnIgnoredKey, so they do not go on to the frame.
  kIgnoredKeyA = 337,
  kIgnoredKeyB = 338,
  kChartSettings = 45065,
  kViewDataSheet = 53157,
  kSystemResults = 54234,
  kCurrentFundamentals = 54665,
};

// File > Printer Setup > Active Chart Setup...: the chart printer's print
// dialog in its set-up form.
void activeChartSetup(ChartMdi& w) {
  // printer() may give null, in which case the command does nothing.
  if (PrinterExt* p = w.printer()) p->printDialog(w.mainFrame, 1, PRINT_SINGLE, nullptr, nullptr);
}

// File > Printer Setup > Batch Chart Setup...: the batch printer's print
// dialog in its set-up and batch form; greyed while there is none.
void batchChartSetup(ChartMdi& w) {
  // The printer is fetched anew and tested here, although the update entry greys the command
  // without one, so the call never rests on an earlier answer.
  if (PrinterExt* p = app::batchPrinter()) p->printDialog(w.mainFrame, 1, PRINT_BATCH, nullptr, nullptr);
}

// Does not ask ready(): the target is a setting of the window and can be picked before there is a
// chart.
void colorTargetState(const ChartMdi& w, CCmdUI& ui) {
  ui.Enable(TRUE);
  // The tick is set when both sides agree. With paletteTarget 0, kColorTargetMain gives true
  // against false and stays unticked, while kColorTargetGap gives false against false and is
  // ticked.
  ui.SetCheck((ui.m_nID == kColorTargetMain) == (w.paletteTarget != 0) ? 1 : 0);
}

}  // namespace

// ON_COMMAND_RANGE passes the command id to its handler and ON_COMMAND does not. That is why
// kOpaqueButton and kChangeSecurities are written as ranges of one: OnLineTransparency and
// OnQuickView take the id as an argument. The update handlers need no such device, as they read it
// from m_nID. The raw AfxEntry rows call free functions or a one-line rule in place, and each
// returns TRUE to say that the command was taken. A new command normally needs both a command
// entry and an update entry.
BEGIN_MESSAGE_MAP(ChartMdi, VMdiView)
  // File.
  ON_COMMAND_RANGE(kSaveChart, kSaveChartAs, OnSaveChart)
  ON_COMMAND(kPrintActiveChart, OnPrintActiveChart)
  ON_UPDATE_COMMAND_UI(kPrintActiveChart, OnUpdatePrintActiveChart)
  {AfxEntry::command, WM_COMMAND, 0, kActiveChartSetup, kActiveChartSetup, ZEV_AFX_T(activeChartSetup(*self_); return TRUE),
   nullptr},
  {AfxEntry::command, WM_COMMAND, 0, kBatchChartSetup, kBatchChartSetup, ZEV_AFX_T(batchChartSetup(*self_); return TRUE),
   nullptr},
  {AfxEntry::updateUI, WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), kBatchChartSetup, kBatchChartSetup,
   ZEV_AFX_T(static_cast<CCmdUI*>(c_.pExtra)->Enable(app::batchPrinter() != nullptr); return TRUE), nullptr},
  // Edit.
  ON_COMMAND(kUndo, OnUndo)
  ON_UPDATE_COMMAND_UI(kUndo, OnUpdateUndo)
  // The clipboard settings dialog is not built yet: greyed, never a
  // command that seems to work and does nothing.
  {AfxEntry::updateUI, WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), kCopySettings, kCopySettings,
   ZEV_AFX_T(static_cast<CCmdUI*>(c_.pExtra)->Enable(FALSE); return TRUE), nullptr},
  ON_COMMAND(kCut, OnCut)
  ON_UPDATE_COMMAND_UI(kCut, OnUpdateCut)
  ON_COMMAND(kCopy, OnCopy)
  ON_UPDATE_COMMAND_UI(kCopy, OnUpdateCopy)
  ON_COMMAND(kPaste, OnPaste)
  ON_UPDATE_COMMAND_UI(kPaste, OnUpdatePaste)
  ON_COMMAND_RANGE(kPeriodPointer, kVerticalTrendline, OnToolMode)
  ON_UPDATE_COMMAND_UI_RANGE(kPeriodPointer, kVerticalTrendline, OnUpdateToolMode)
  ON_COMMAND(kSelectNextPlot, OnSelectNextPlot)
  ON_UPDATE_COMMAND_UI(kSelectNextPlot, OnUpdateChartReady)
  ON_COMMAND(kDelete, OnDelete)
  ON_UPDATE_COMMAND_UI(kDelete, OnUpdateDelete)
  ON_COMMAND(kDeleteAllStudies, OnDeleteAllStudiesTrendlines)
  ON_UPDATE_COMMAND_UI(kDeleteAllStudies, OnUpdateChartReady)
  ON_COMMAND(kReloadFromServer, OnReloadFromServer)
  // View.
  ON_COMMAND(kViewAll, OnViewAll)
  ON_UPDATE_COMMAND_UI(kViewAll, OnUpdateChartReady)
  ON_COMMAND(kViewPrevious, OnViewPrevious)
  ON_UPDATE_COMMAND_UI(kViewPrevious, OnUpdateChartReady)
  ON_COMMAND(kZoominStep, OnZoominStep)
  ON_UPDATE_COMMAND_UI(kZoominStep, OnUpdateChartReady)
  ON_COMMAND(kZoomoutStep, OnZoomoutStep)
  ON_UPDATE_COMMAND_UI(kZoomoutStep, OnUpdateChartReady)
  ON_COMMAND(kPreviousViewPeriod, OnPreviousViewPeriod)
  ON_UPDATE_COMMAND_UI(kPreviousViewPeriod, OnUpdateQuickView)
  ON_COMMAND(kCenterPlots, OnVerticallyCenterPlots)
  ON_UPDATE_COMMAND_UI(kCenterPlots, OnUpdateChartReady)
  ON_COMMAND(kMaximizePane, OnMaximizeWindowPane)
  ON_UPDATE_COMMAND_UI(kMaximizePane, OnUpdateChartReady)
  ON_COMMAND(kResizePanes, OnResizeWindowPanes)
  ON_UPDATE_COMMAND_UI(kResizePanes, OnUpdateChartReady)
  ON_COMMAND(kRedraw, OnRedraw)
  ON_UPDATE_COMMAND_UI(kRedraw, OnUpdateChartReady)
  ON_COMMAND(kGrid, OnGrid)
  ON_UPDATE_COMMAND_UI(kGrid, OnUpdateGrid)
  ON_COMMAND(kCrossHairs, OnCrossHairs)
  ON_UPDATE_COMMAND_UI(kCrossHairs, OnUpdateToolMode)
  ON_COMMAND(kDataWindow, OnDataWindow)
  ON_UPDATE_COMMAND_UI(kDataWindow, OnUpdateDataWindow)
  ON_COMMAND(kChangeViewPeriod, OnChangeViewPeriod)
  ON_UPDATE_COMMAND_UI(kChangeViewPeriod, OnUpdateChangeViewPeriod)
  ON_COMMAND(kViewDataSheet, OnViewChartDataSheet)
  ON_UPDATE_COMMAND_UI(kViewDataSheet, OnUpdateChartDataSheet)
  // Insert.
  ON_COMMAND(kMovingAverages, OnMovingAverages)
  ON_UPDATE_COMMAND_UI(kMovingAverages, OnUpdateInsertCommand)
  ON_COMMAND(kIndicators, OnIndicators)
  ON_UPDATE_COMMAND_UI(kIndicators, OnUpdateInsertCommand)
  ON_COMMAND(kSystemTesting, OnSystemTesting)
  ON_UPDATE_COMMAND_UI(kSystemTesting, OnUpdateSystemTesting)
  ON_COMMAND(kPriceVolumePlots, OnPriceVolumePlots)
  ON_COMMAND_RANGE(kRegressionFirst, kRegressionLast, OnRegressionTrendline)
  ON_UPDATE_COMMAND_UI_RANGE(kRegressionFirst, kRegressionLast, OnUpdateInsertCommand)
  ON_COMMAND_RANGE(kStudyFirst, kStudyLast, OnInsertStudy)
  ON_UPDATE_COMMAND_UI_RANGE(kStudyFirst, kStudyLast, OnUpdateInsertCommand)
  // Format.
  ON_COMMAND_RANGE(kStyleFirst, kStyleLast, OnPlotStyle)
  ON_UPDATE_COMMAND_UI_RANGE(kStyleFirst, kStyleLast, OnUpdatePlotStyle)
  ON_COMMAND_RANGE(kLineStyleFirst, kLineStyleLast, OnPlotLineStyle)
  ON_UPDATE_COMMAND_UI_RANGE(kLineStyleFirst, kLineStyleLast, OnUpdatePlotLineStyle)
  ON_COMMAND_RANGE(kLineTransparent, kLineOpaque, OnLineTransparency)
  ON_UPDATE_COMMAND_UI_RANGE(kLineTransparent, kLineOpaque, OnUpdateLineTransparency)
  ON_COMMAND_RANGE(kOpaqueButton, kOpaqueButton, OnLineTransparency)
  ON_UPDATE_COMMAND_UI(kOpaqueButton, OnUpdateLineTransparency)
  ON_COMMAND(kPlotParameters, OnPlotParameters)
  ON_UPDATE_COMMAND_UI(kPlotParameters, OnUpdatePlotParameters)
  ON_COMMAND(kShareScale, OnShareVerticalScales)
  ON_COMMAND(kOverlayScale, OnOverlayVerticalScale)
  ON_UPDATE_COMMAND_UI_RANGE(kShareScale, kOverlayScale, OnUpdatePlotScaling)
  ON_COMMAND_RANGE(kLinear, kSemiLog, OnPaneScaleType)
  ON_UPDATE_COMMAND_UI_RANGE(kLinear, kSemiLog, OnUpdatePaneScaleType)
  ON_COMMAND_RANGE(kRangeFirst, kRangeLast, OnPaneRangeMode)
  ON_UPDATE_COMMAND_UI_RANGE(kRangeFirst, kRangeLast, OnUpdatePaneRangeMode)
  ON_COMMAND_RANGE(kProjectionFirst, kProjectionLast, OnTrendlineProjection)
  ON_UPDATE_COMMAND_UI_RANGE(kProjectionFirst, kProjectionLast, OnUpdateTrendlineProjection)
  ON_COMMAND(kChartSettings, OnChartSettings)
  ON_UPDATE_COMMAND_UI(kChartSettings, OnUpdateChartSettings)
  ON_COMMAND(kColor, OnColor)
  ON_COMMAND(kFontAnnotation, OnFontTextAnnotation)
  ON_COMMAND(kFontLabels, OnFontChartLabels)
  ON_COMMAND(kAlertActions, OnAlertActions)
  ON_UPDATE_COMMAND_UI(kAlertActions, OnUpdateAlerts)
  // Tools.
  ON_COMMAND(kAlertManager, OnAlertManager)
  ON_UPDATE_COMMAND_UI(kAlertManager, OnUpdateAlerts)
  ON_COMMAND(kSystemResults, OnSystemResults)
  ON_UPDATE_COMMAND_UI(kSystemResults, OnUpdateSystemResults)
  // Security.
  ON_COMMAND_RANGE(kQuickViewFirst, kQuickViewLast, OnQuickView)
  ON_UPDATE_COMMAND_UI_RANGE(kQuickViewFirst, kQuickViewLast, OnUpdateQuickView)
  ON_COMMAND_RANGE(kChangeSecurities, kChangeSecurities, OnQuickView)
  ON_UPDATE_COMMAND_UI(kChangeSecurities, OnUpdateQuickView)
  ON_COMMAND(kCurrentFundamentals, OnCurrentFundamentals)
  ON_UPDATE_COMMAND_UI(kCurrentFundamentals, OnUpdateCurrentFundamentals)
  // The context menus, the bars, the colour strip and the keys.
  ON_COMMAND(kPlotDescription, OnPlotDescription)
  ON_UPDATE_COMMAND_UI(kPlotDescription, OnUpdatePlotDescription)
  ON_COMMAND(kAnalysisExpert, OnChartAnalysisExpert)
  ON_UPDATE_COMMAND_UI(kAnalysisExpert, OnUpdatePlotDescription)
  ON_COMMAND(kQuickQuote, OnQuickQuote)
  ON_CONTROL(CBN_SELCHANGE, kPeriodBox, OnPeriodBox)
  ON_COMMAND_RANGE(kColorTargetMain, kColorTargetGap, OnColorTarget)
  // Always there; the target in use shows pressed.
  {AfxEntry::updateUI, WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), kColorTargetMain, kColorTargetGap,
   ZEV_AFX_T(colorTargetState(*self_, *static_cast<CCmdUI*>(c_.pExtra)); return TRUE), nullptr},
  ON_COMMAND_RANGE(kPaletteFirst, kPaletteLast, OnPaletteColor)
  ON_COMMAND_RANGE(kPeriodViewFirst, kPeriodViewLast, OnPeriodView)
  ON_COMMAND(kIgnoredKeyA, OnIgnoredKey)
  ON_COMMAND(kIgnoredKeyB, OnIgnoredKey)
END_MESSAGE_MAP()

bool ChartMdi::ready() const { return chart && chart->paintingEnabled; }

// ----- Update handlers of the table ----------------------------------------------------------------

void ChartMdi::OnUpdateChartReady(CCmdUI* ui) { ui->Enable(ready()); }

void ChartMdi::OnUpdatePrintActiveChart(CCmdUI* ui) {
  ui->Enable(chart != nullptr);
  // From here the flag can only be turned off, and the last Enable decides. A daily chart prints
  // as soon as the window is ready; an intraday chart also has to pass the test for answered
  // securities.
  bool on = ready();
  // An intraday chart prints once the server has answered every security.
  Security* primary = chart ? chart->getPrimarySecurity() : nullptr;
  // With no primary security, the first one in the list supplies the period.
  if (!primary && chart && !chart->getSecurities().empty()) primary = chart->getSecurities().front();
  // The period is looked at on one security, but the answer is required of them all.
  if (on && primary && primary->period == PERIOD_INTRADAY) on = chart->allSecuritiesAnswered();
  ui->Enable(on);
}

// ready() comes first because it also covers a null chart, which the call after it could not
// survive.
void ChartMdi::OnUpdateUndo(CCmdUI* ui) { ui->Enable(ready() && chart->countUndoItems() > 0); }

// Only a text label can be cut. With nothing selected the cast gives null, so Cut is greyed where
// Copy is not.
void ChartMdi::OnUpdateCut(CCmdUI* ui) { ui->Enable(ready() && dynamic_cast<LabelStudy*>(chart->getSelection())); }

void ChartMdi::OnUpdateCopy(CCmdUI* ui) {
  // A text label, or the picture of the whole chart with nothing selected.
  ui->Enable(ready() && (!chart->getSelection() || dynamic_cast<LabelStudy*>(chart->getSelection())));
}

// Windows converts between its text formats, so text placed on the clipboard as Unicode also
// counts as CF_TEXT and enables the command.
void ChartMdi::OnUpdatePaste(CCmdUI* ui) { ui->Enable(ready() && ::IsClipboardFormatAvailable(CF_TEXT)); }

void ChartMdi::OnUpdateDelete(CCmdUI* ui) {
  // An unready chart is treated like an empty selection: both casts below then give null and the
  // command is greyed.
  VObject* s = ready() ? chart->getSelection() : nullptr;
  // A whole pane can be deleted as well as a single plot.
  ui->Enable(dynamic_cast<Plot*>(s) || dynamic_cast<GraphWindow*>(s));
}

// One rule serves the quick views, the change of securities and the previous view period, so a
// change to quickViewEnabled affects them all.
void ChartMdi::OnUpdateQuickView(CCmdUI* ui) { ui->Enable(quickViewEnabled()); }

void ChartMdi::OnUpdateChangeViewPeriod(CCmdUI* ui) { ui->Enable(changeViewPeriodEnabled()); }

void ChartMdi::OnUpdateInsertCommand(CCmdUI* ui) { ui->Enable(ready()); }

void ChartMdi::OnUpdateSystemTesting(CCmdUI* ui) { ui->Enable(ready()); }

// Depends on an installed grid dialog runner and not on the chart.
void ChartMdi::OnUpdateGrid(CCmdUI* ui) { ui->Enable(chart::gridDialogRunner() != nullptr); }

// ----- File, edit and window commands ------------------------------------------------------------

void ChartMdi::OnSaveChart(UINT id) {
  // Read before saving, because the mark afterwards shows only the result. A mark of 1 that falls
  // to 0 is reported to the workspace, while a save that leaves it at 1 is not.
  const int16_t wasModified = modifiedMark;
  saveChart(id);
  // The workspace hears of the change from modified to saved only.
  if (!wasModified || modifiedMark || batchSettings) return;
  // Either the manager or the current workspace may be absent, and the save stands without them.
  if (app::WorkspaceManagerAccess* m = app::workspaceManager())
    if (app::WorkspaceManagerAccess::Workspace* w = m->currentWorkspace()) w->updateModified(1);
}

void ChartMdi::OnPrintActiveChart() { printChart(); }

void ChartMdi::OnCut() {
  clearZoomFrame();
  if (!chart) return;
  chart->cutLabel();
  // After the cut the window returns to its resting tool: the period pointer with a data window,
  // otherwise Select.
  resetToolMode();
}

void ChartMdi::OnCopy() {
  if (chart) chart->copySelection();
}

void ChartMdi::OnPaste() {
  clearZoomFrame();
  if (chart) chart->startPaste();
}

void ChartMdi::OnDeleteAllStudiesTrendlines() {
  // The pane test comes before the marking, so a refused command leaves the modified mark alone.
  if (!chart || requirePaneSelected()) return;
  setModified(1);
  chart->deleteAllStudies();
}

void ChartMdi::OnMaximizeWindowPane() {
  if (!chart) return;
  // A selected pane is needed only to maximize. When one is already maximized the command restores
  // the layout, and that must work with nothing selected.
  if (!chart->isPaneMaximized() && requirePaneSelected()) return;
  chart->toggleMaximizedPane();
}

void ChartMdi::OnResizeWindowPanes() {
  if (!chart) return;
  setModified(1);
  // Any nonzero value becomes 0, and 0 becomes 1. The window keeps the setting and hands the same
  // value to the chart, so the two agree.
  panesSizable = panesSizable ? 0 : 1;
  chart->setPanesSizable(panesSizable);
}

void ChartMdi::OnColor() {
  if (!chart) return;
  setModified(1);
  chart->editColors();
}

void ChartMdi::OnPeriodView(UINT id) {
  static constexpr char kPeriods[] = {'D', 'W', 'M', 'Y'};
  // The range test guards the index below: 49798 gives D, 49799 gives W, 49800 gives M and 49801
  // gives Y.
  if (!chart || id < kPeriodViewFirst || id > kPeriodViewLast) return;
  changePeriod(kPeriods[id - kPeriodViewFirst], 0, false);
  // The command did not come from the period box, so the box is brought into line afterwards.
  syncPeriodBox();
}
