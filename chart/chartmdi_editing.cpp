// The chart window's drawing tools and editing commands: the mouse tools,
// cross hairs and data window, drawing studies and regression lines, line
// styles, the colour target and palette colours, the fonts of text labels
// and chart labels, Select Next Plot and the alert commands.
#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chart_defaults.h"
#include "chart/chartframe.h"
#include "chart/chartmdi.h"
#include "chart/chartmdi_shared.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/vfont.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace chart {

namespace {
// Null until setAlertServices installs something. Replacing it deletes nothing, so the object
// stays in the care of whoever supplied it, and it has to outlive its time here.
AlertServices* g_alerts = nullptr;
// The runner is a function-local static, built at the first call, so code that runs during static
// initialisation elsewhere can install one without depending on the order of files.
ReportWindowRunner& reportRunner() {
  static ReportWindowRunner r;
  return r;
}
RangeDialogRunner& rangeRunner() {
  static RangeDialogRunner r;
  return r;
}
}  // namespace

// The previous pointer comes back so that a caller can install its own services for a while and
// then restore the old ones.
AlertServices* setAlertServices(AlertServices* services) {
  AlertServices* old = g_alerts;
  g_alerts = services;
  return old;
}
AlertServices* alertServices() { return g_alerts; }

// The old runner is moved out before the new one is moved in, so the caller receives it whole and
// can put it back with a second call.
ReportWindowRunner setReportWindowRunner(ReportWindowRunner runner) {
  ReportWindowRunner old = std::move(reportRunner());
  reportRunner() = std::move(runner);
  return old;
}
const ReportWindowRunner& reportWindowRunner() { return reportRunner(); }

RangeDialogRunner setRangeDialogRunner(RangeDialogRunner runner) {
  RangeDialogRunner old = std::move(rangeRunner());
  rangeRunner() = std::move(runner);
  return old;
}
const RangeDialogRunner& rangeDialogRunner() { return rangeRunner(); }

}  // namespace chart

namespace {

constexpr UINT kIdsOpenDataWindow = 456;
constexpr UINT kIdsDataWindowCaption = 929;
constexpr UINT kIdsLineStyleHint = 5038;
constexpr UINT kIdsColorTargetHint = 5040;
constexpr UINT kIdsSelectTextLabel = 5109;
constexpr UINT kIdsAlertsNotThere = 7384;
// This tool number lies outside the study command range 53432 to 53442 of the command table, so it
// is started through OnRegressionTrendline and not through OnInsertStudy.
constexpr int32_t kRegressionTool = 53430;

// The command table in chartmdi_map.cpp declares the same numbers in its own enum. A number
// changed in one place must be changed in the other, or the table calls a handler here that does
// not recognise the id.
enum : UINT {
  kPeriodPointer = 49463,
  kSelect = 49464,
  kBlockZoom = 49465,
  kText = 49466,
  kFreeForm = 49467,
  kHorizontal = 49468,
  kVertical = 49469,
  kCrossHairsCommand = 49430,
  kLineTransparent = 49523,
  kLineOpaque = 49524,
  kOpaqueButton = 49525,
  kColorTargetMain = 50393,
};

// Both flags belong to the program and not to one window: a hint shown in one chart window stays
// quiet in the others until resetLineStyleHints.
bool g_lineStyleHintShown = false;
bool g_colorTargetHintShown = false;

using chart::learningMode;

using chart::focusChart;

void kickIdle() {
  if (chart::FrameServices* f = chart::frameServices()) f->kickIdle();
}

// The mode bit of a tool command, 0 for none.
int32_t toolBit(UINT id) {
  // Each tool has a single bit of its own, so the cross hairs can be combined with another tool:
  // Select with cross hairs is 0x8 | 0x2 = 0xA.
  switch (id) {
    case kCrossHairsCommand: return 0x2;
    case kPeriodPointer: return 0x4;
    case kSelect: return 0x8;
    case kBlockZoom: return 0x1;
    case kText: return 0x10;
    case kFreeForm: return 0x20;
    case kHorizontal: return 0x100;
    case kVertical: return 0x200;
    default: return 0;
  }
}

// Pattern of a line-style command: solid, dash, dot, dash dot, dash dot dot.
int32_t patternOf(UINT id) {
  switch (id) {
    case 49514: return 0;
    case 49515: return 1;
    case 49516: return 2;
    case 49517: return 3;
    case 49518: return 4;
    default: return 0;
  }
}

// Nothing or a pane selected: the hints of the line-style bar apply.
bool nothingOrPaneSelected(Chart* c) { return !dynamic_cast<Plot*>(c->getSelection()); }

}  // namespace

void ChartMdi::resetLineStyleHints() {
  g_lineStyleHintShown = false;
  g_colorTargetHintShown = false;
}

// ----- Tools ------------------------------------------------------------------------------------------

void ChartMdi::OnToolMode(UINT id) {
  if (!chart) return;
  // Read before the mode is replaced, because the cross hairs bit of the old mode is carried over
  // further down.
  const int32_t old = chart->getMode();
  chart->leaveStudyMode();
  clearZoomFrame();
  // Select is the fallback: it stays in force when block zoom is refused or the id is not one of
  // the tools below.
  int32_t next = 0x8;
  // The period pointer needs a data window. Yes creates one and keeps the pointer; any other
  // answer turns the command into Select.
  if (!chart->getDataWindow() && id == kPeriodPointer) {
    chart->setActiveTool(0);
    if (MsgBoxIds(MB_YESNO | MB_ICONINFORMATION, this, kIdsDataWindowCaption, kIdsOpenDataWindow) == MSGBOX_YES) {
      // Asked again after the question, so that a data window that has appeared meanwhile is not
      // created twice.
      if (!chart->getDataWindow()) chart->createDataWindow(chart);
    } else {
      id = kSelect;
    }
  }
  switch (id) {
    case kBlockZoom:
      if (refuseOnPointFigure()) break;
      chart->setActiveTool(0);
      next = 0x1;
      break;
    case kPeriodPointer:
    case kSelect:
    case kText:
    case kFreeForm:
    case kHorizontal:
    case kVertical:
      chart->setActiveTool(0);
      next = toolBit(id);
      break;
    default: chart->setActiveTool(0); break;
  }
  // The cross hairs survive a change of tool: from 0x102 (horizontal line with cross hairs), the
  // text tool gives 0x10 | 0x2 = 0x12.
  if (old & 0x2) next |= 0x2;
  setChartSelected(0, 0, 0);
  chart->setSelection(nullptr, 1);
  setPlotsSelected(0, 0);
  chart->setMode(next);
  if (notifier) notifier->setCursor(-15);
  focusChart(chart);
  kickIdle();
}

// The exclusive or flips bit 0x2 alone and leaves the tool as it is: 0x8 becomes 0xA, and the next
// call brings back 0x8.
void ChartMdi::OnCrossHairs() {
  if (chart) chart->setMode(chart->getMode() ^ 0x2);
}

void ChartMdi::OnDataWindow() {
  if (!chart) return;
  // This must come before OnToolMode, which would otherwise find no data window for the period
  // pointer and ask whether to open one.
  if (chart->getDataWindow()) chart->removeDataWindow();
  else chart->createDataWindow(chart);
  // The tool follows: the period pointer with a data window, else Select.
  OnToolMode(chart->getDataWindow() ? kPeriodPointer : kSelect);
  focusChart(chart);
}

void ChartMdi::OnInsertStudy(UINT id) {
  if (!chart) return;
  try {
    // Going through Select first leaves a running study and drops the selection before the new
    // tool starts.
    OnToolMode(kSelect);
    // The command id itself serves as the tool number.
    chart->setActiveTool(static_cast<int32_t>(id));
    // Reached only if setActiveTool did not throw, so a cancelled tool does not mark the chart as
    // modified.
    setModified(1);
  } catch (...) {
    // A cancelled question of the tool leaves no half-placed study.
    chart->leaveStudyMode();
  }
}

void ChartMdi::OnRegressionTrendline(UINT id) {
  if (!chart) return;
  static constexpr char kFields[] = {'H', 'L', 'C'};
  try {
    // The id is the index: 49481 gives H, 49482 gives L and 49483 gives C. There is no range test
    // here, so the command table must send these three ids only.
    chart->setRegressionField(kFields[id - 49481]);
    chart->setActiveTool(kRegressionTool);
    setModified(1);
  } catch (...) {
    chart->leaveStudyMode();
  }
}

void ChartMdi::OnTrendlineProjection(UINT id) {
  // A nonzero result of requirePlotSelected means the command must stop.
  if (!chart || requirePlotSelected()) return;
  chart->setSelectedProjection(static_cast<int32_t>(id));
  setModified(1);
}

void ChartMdi::OnUpdateToolMode(CCmdUI* ui) {
  ui->Enable(ready());
  if (!ready()) return;
  const int32_t bit = toolBit(ui->m_nID);
  // Bit 0x400 suppresses the ticks altogether: mode 0xA ticks both Select and the cross hairs,
  // while 0x40A ticks neither.
  ui->SetCheck(!(chart->getMode() & 0x400) && (chart->getMode() & bit) ? 1 : 0);
}

void ChartMdi::OnUpdateDataWindow(CCmdUI* ui) {
  ui->Enable(ready());
  if (ready()) ui->SetCheck(chart->getDataWindow() ? 1 : 0);
}

void ChartMdi::OnUpdateTrendlineProjection(CCmdUI* ui) {
  // A cast from a null selection gives null, so no selection, a selected pane and an unready chart
  // all grey the command.
  auto* p = ready() ? dynamic_cast<Plot*>(chart->getSelection()) : nullptr;
  ui->Enable(p && p->supportsProjection());
}

// ----- Line styles, transparency, colours ---------------------------------------------------------------

int16_t ChartMdi::setLineStyle(int32_t pattern) {
  if (!chart) return 1;
  if (learningMode() && !g_lineStyleHintShown && nothingOrPaneSelected(chart)) {
    g_lineStyleHintShown = true;
    LearningBoxId(this, kIdsLineStyleHint);
  }
  // With nothing selected the pattern goes to swapLineStyle and the window is not marked. A
  // selected pane also brings up the hint above, but carries on to the marking path below.
  if (!chart->getSelection()) {
    chart->swapLineStyle(pattern);
    return 1;
  }
  clearZoomFrame();
  chart->setLineStyle(pattern);
  setModified(1);
  return 1;
}

void ChartMdi::OnPlotLineStyle(UINT id) {
  clearZoomFrame();
  setLineStyle(patternOf(id));
  // Only a selection changed marks the window: new studies' pattern alone does not.
  kickIdle();
}

void ChartMdi::OnUpdatePlotLineStyle(CCmdUI* ui) {
  ui->Enable(ready());
  if (!ready()) return;
  auto* p = dynamic_cast<Plot*>(chart->getSelection());
  // The tick follows the selected plot, or the chart's own line style when no plot is selected.
  const int32_t pattern = p ? p->getLinePattern() : chart->getLineStyle();
  ui->SetCheck(pattern == patternOf(ui->m_nID) ? 1 : 0);
}

void ChartMdi::OnLineTransparency(UINT id) {
  if (!chart) return;
  auto* p = dynamic_cast<Plot*>(chart->getSelection());
  // The bar's Opaque button switches; the menu items set.
  const int16_t transparent = id == kLineTransparent ? 1
                              : id == kLineOpaque    ? 0
                                                     : (p ? p->isTransparent() : chart->isStudyTransparent()) ? 0 : 1;
  // Without a selected plot the choice applies to studies in general, is kept in
  // lineTransparentMode too, and does not mark the window as modified.
  if (!p) {
    chart->setStudyTransparent(transparent);
    lineTransparentMode = transparent;
  } else {
    clearZoomFrame();
    chart->setColor(0, transparent ? 6 : 7, 0, 1);
    setModified(1);
  }
  kickIdle();
}

void ChartMdi::OnUpdateLineTransparency(CCmdUI* ui) {
  ui->Enable(ready());
  if (!ready()) return;
  auto* p = dynamic_cast<Plot*>(chart->getSelection());
  const bool transparent = p ? p->isTransparent() != 0 : chart->isStudyTransparent() != 0;
  // The transparent item is ticked when the lines are transparent, and the other ids when they are
  // not, so the Opaque button shows pressed for opaque lines.
  ui->SetCheck((ui->m_nID == kLineTransparent) == transparent ? 1 : 0);
}

void ChartMdi::OnColorTarget(UINT id) {
  if (chart && learningMode() && !g_colorTargetHintShown && nothingOrPaneSelected(chart)) {
    g_colorTargetHintShown = true;
    LearningBoxId(this, kIdsColorTargetHint);
  }
  // Set even without a chart, since the target belongs to the window. applyPaletteColor reads it
  // for the next colour picked.
  paletteTarget = id == kColorTargetMain ? 1 : 0;
}

void ChartMdi::OnPaletteColor(UINT id) {
  // The strip's order, as the colour bar shows it.
  static constexpr COLORREF kPalette[16] = {0x000000, 0x7F7F7F, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x0000FF,
                                            0x800080, 0xFF00FF, 0x808000, 0xFFFF00, 0x800000, 0xFF0000,
                                            0x008000, 0x00FF00, 0x008080, 0x00FFFF};
  if (id < 55296 || id > 55311) return;
  // Id 55301 gives index 5, 0x0000FF, which is pure red because a COLORREF keeps red in its lowest
  // byte.
  applyPaletteColor(kPalette[id - 55296]);
}

int16_t ChartMdi::applyPaletteColor(COLORREF colour) {
  if (!chart) return 0;
  // Taken before setColor runs, so the marking below depends on the selection the colour was meant
  // for.
  const bool selected = chart->getSelection() != nullptr;
  chart->setColor(colour, paletteTarget ? 4 : 5, 0, 0);
  if (selected) setModified(1);
  return 1;
}

// ----- Fonts ------------------------------------------------------------------------------------------------

void ChartMdi::OnFontTextAnnotation() {
  if (!chart) return;
  chart->leaveStudyMode();
  auto* label = dynamic_cast<LabelStudy*>(chart->getSelection());
  if (!label) {
    MsgBoxIds(MB_ICONINFORMATION, this, appTitleId, kIdsSelectTextLabel);
    return;
  }
  setModified(1);
  if (label->getGraphWindow()) clearZoomFrame();
  // The dialog works on a copy, so cancelling it leaves the label's own font alone.
  VFont font;
  if (VFont* own = label->getFont()) font.copyFrom(own);
  // The colour travels inside the font: it goes in here for the dialog and is read back after a
  // successful query.
  font.color(label->getColor2());
  if (!font.query(m_hWnd, "A")) return;
  // The old text is erased while the label still has its old font and therefore its old extent.
  label->erase(0);
  label->setFont(&font);
  label->setColor2(font.color(), 0);
  chart->setSelected(0, 0, 0, 0);
  if (GraphWindow* g = label->getGraphWindow()) g->update();
  focusChart(chart);
}

void ChartMdi::OnFontChartLabels() {
  if (!chart) return;
  chart->leaveStudyMode();
  VFont* font = chart->getTextFont();
  // Unlike the label's font, the chart's own font object is handed to the dialog directly.
  // Cancelling returns before the window is marked.
  if (!font || !font->query(m_hWnd)) return;
  setModified(1);
  chart->fitLabelFont(9);
  chart->setUserTextFont(1);
  chart->setColor(font->color(), 2, 1, 0);
}

// ----- Select Next Plot -------------------------------------------------------------------------------------

void ChartMdi::OnSelectNextPlot() {
  if (!chart) return;
  const int32_t mode = chart->getMode();
  // In effect this acts when bit 0x8 is missing: 0x6 becomes 0xA, keeping the cross hairs, while
  // 0xC stays as it is.
  if ((mode & 0xC) != 0xC && !(mode & 0x8)) chart->setMode(0x8 | (mode & 0x2));
  VObject* s = chart->getSelection();
  // The search starts from the selected plot within its pane. A selected pane starts with no plot,
  // and any other state uses the first pane.
  if (auto* p = dynamic_cast<Plot*>(s)) {
    if (GraphWindow* g = p->getGraphWindow()) g->selectNextPlot(p);
  } else if (auto* g = dynamic_cast<GraphWindow*>(s)) {
    g->selectNextPlot(nullptr);
  } else if (!chart->getGraphWindows().empty()) {
    chart->getGraphWindows().front()->selectNextPlot(nullptr);
  }
}

// ----- Alerts ----------------------------------------------------------------------------------------------

int16_t ChartMdi::runAlertActions(int16_t withCallback) {
  if (!chart) return 0;
  chart::AlertServices* a = chart::alertServices();
  if (!a) {
    MsgBoxIds(MB_ICONINFORMATION, this, appTitleId, kIdsAlertsNotThere);
    return 0;
  }
  auto* plot = dynamic_cast<FormulaSignalPlot*>(chart->getSelection());
  // A signal plot is passed on only if it carries trading system signals or marks signals.
  // Otherwise the services get null, as they do for other kinds of selection.
  if (plot && !plot->tradingSystemSignals && !plot->markSignals) plot = nullptr;
  const int16_t r = a->alertActions(*this, plot, withCallback);
  // Done whatever the alert actions returned.
  chart->updateFiller();
  return r;
}

int16_t ChartMdi::runAlertManager(int16_t withCallback) {
  // No chart is needed here, unlike in runAlertActions.
  chart::AlertServices* a = chart::alertServices();
  if (!a) {
    MsgBoxIds(MB_ICONINFORMATION, this, appTitleId, kIdsAlertsNotThere);
    return 0;
  }
  return a->alertManager(*this, withCallback);
}

void ChartMdi::OnAlertActions() { runAlertActions(1); }
void ChartMdi::OnAlertManager() { runAlertManager(1); }

void ChartMdi::OnUpdateAlerts(CCmdUI* ui) { ui->Enable(chart::alertServices() != nullptr); }
