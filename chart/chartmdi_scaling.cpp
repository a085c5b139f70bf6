// The chart window's scaling, style and view commands: a plot sharing or
// overlaying its pane's scale, linear or semi-logarithmic panes, how a
// pane chooses its vertical range, price plot styles, plot parameters,
// View All, View Previous and Redraw.
#include <string>

#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "chart/chartmdi_shared.h"
#include "chart/composite.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vnotifier.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

namespace {

constexpr UINT kIdsNotForTrendLine = 454;
constexpr UINT kIdsNotForStudy = 455;
constexpr UINT kIdsNotForLabel = 825;
constexpr UINT kIdsParametersHowTo = 750;
constexpr UINT kIdsParametersMore = 751;
constexpr UINT kIdsNotAPlot = 752;
constexpr UINT kIdsNoParameters = 753;
constexpr UINT kIdsStyleFixed = 754;
constexpr UINT kIdsStyleNotForPlot = 755;
constexpr UINT kIdsParametersCaption = 929;
constexpr UINT kIdsRangeNotThere = 7385;

enum : UINT { kShare = 49527, kSemiLog = 49534, kByView = 32892, kByAllData = 32893, kUserDefined = 32894 };
// Style commands must stay in an unbroken row from kBar, because the style tables are indexed by
// id - kBar: kBar + 2 picks the third entry, style 3.
enum : UINT { kBar = 49536, kCandlestick = 49537 };

using chart::learningMode;

using chart::focusChart;

// The selection, or a composite's current member when it has one.
Plot* styledPlot(Chart* c) {
  auto* p = dynamic_cast<Plot*>(c->getSelection());
  if (auto* comp = dynamic_cast<CompositePlot*>(p))
    if (Plot* m = comp->getCurrentMember()) return m;
  return p;
}

// A price plot whose style may change: not of a tick-view security.
Price* stylablePrice(Chart* c) {
  auto* price = dynamic_cast<Price*>(styledPlot(c));
  if (!price) return nullptr;
  const Security* s = price->getSecurity();
  if (s && s->period == PERIOD_INTRADAY && s->barLength == 1) return nullptr;
  return price;
}

// A formula plot with either alert switch set keeps its scaling.
bool scalingFixed(const Plot* p) {
  auto* f = dynamic_cast<const FormulaSignalPlot*>(p);
  return f && (f->tradingSystemSignals || f->markSignals);
}

std::string text(UINT id) { return app::idText(id); }

}  // namespace

// ----- Share / Overlay ---------------------------------------------------------------------------------

namespace {
// 1 when the selection may take a scale mode; otherwise the user was told.
bool acceptsScaleMode(ChartMdi* w, Chart* c) {
  // A non-zero answer means that no plot is selected, and the command stops here. The tests below
  // turn away selections of a kind that cannot take a scale mode.
  if (w->requirePlotSelected()) return false;
  VObject* s = c->getSelection();
  UINT refusal = 0;
  if (dynamic_cast<LineStudy*>(s)) refusal = kIdsNotForTrendLine;
  else if (dynamic_cast<CompositeStudy*>(s)) refusal = kIdsNotForStudy;
  else if (dynamic_cast<LabelStudy*>(s)) refusal = kIdsNotForLabel;
  if (!refusal) return true;
  AfxMessageBox(text(refusal).c_str(), MB_ICONINFORMATION);
  return false;
}
}  // namespace

// Scale mode 1 shares the pane's scale and 0 overlays it. The selection is tested first, so a
// refusal neither clears the zoom frame nor marks the chart as modified.
void ChartMdi::OnShareVerticalScales() {
  if (!chart || !acceptsScaleMode(this, chart)) return;
  clearZoomFrame();
  chart->setSelectedScaleMode(1);
  setModified(1);
}

void ChartMdi::OnOverlayVerticalScale() {
  if (!chart || !acceptsScaleMode(this, chart)) return;
  clearZoomFrame();
  chart->setSelectedScaleMode(0);
  setModified(1);
}

// Serves both scaling commands. Fixed scaling greys them even in learning mode; otherwise learning
// mode keeps them enabled without a fitting selection, so that choosing one can explain what is
// missing.
void ChartMdi::OnUpdatePlotScaling(CCmdUI* ui) {
  if (!ready()) {
    ui->Enable(FALSE);
    return;
  }
  auto* p = dynamic_cast<Plot*>(chart->getSelection());
  if (p && scalingFixed(p)) {
    ui->Enable(FALSE);
    return;
  }
  ui->Enable(learningMode() || (p && p->getScaleMode() != 2));
  // A plot in mode 2 checks neither command, as Share looks for 1 and Overlay for 0.
  if (p) ui->SetCheck(p->getScaleMode() == (ui->m_nID == kShare ? 1 : 0) ? 1 : 0);
}

// ----- Pane scale type and range mode ---------------------------------------------------------------

void ChartMdi::OnPaneScaleType(UINT id) {
  if (!chart || requirePaneSelected()) return;
  setModified(1);
  // Any id other than the semi-logarithmic one sets a linear scale.
  chart->setSelectedScaleType(id == kSemiLog ? 1 : 0);
}

void ChartMdi::OnUpdatePaneScaleType(CCmdUI* ui) {
  auto* g = ready() ? dynamic_cast<GraphWindow*>(chart->getSelection()) : nullptr;
  ui->Enable(ready() && (g || learningMode()));
  // The two sides agree for the command that matches the pane: on a linear pane the left is false,
  // so the semi-logarithmic item stays unchecked and the linear one is checked.
  if (g) ui->SetCheck((g->getScaleType() != 0) == (ui->m_nID == kSemiLog) ? 1 : 0);
}

// The range modes are 1 for all data, 2 for the view and 3 for limits set by the user. The limits
// matter for mode 3; the other two pass 0 and 0.
void ChartMdi::OnPaneRangeMode(UINT id) {
  if (!chart || requirePaneSelected()) return;
  auto* g = dynamic_cast<GraphWindow*>(chart->getSelection());
  int32_t mode = id == kByView ? 2 : 1;
  float low = 0.0f, high = 0.0f;
  if (id == kUserDefined) {
    // The dialog is reached through a runner that may not be set. Without one the user gets a
    // message and the pane keeps its range.
    const chart::RangeDialogRunner& run = chart::rangeDialogRunner();
    if (!run) {
      AfxMessageBox(text(kIdsRangeNotThere).c_str(), MB_ICONINFORMATION);
      return;
    }
    float shownHigh = 0.0f, shownLow = 0.0f;
    // The dialog opens with the range the pane shows now, or with 0 to 0 when that cannot be
    // measured.
    if (g && !g->measureRange(&shownHigh, &shownLow, 1)) shownHigh = shownLow = 0.0f;
    low = shownLow;
    high = shownHigh;
    // Cancel changes nothing and marks nothing.
    if (!run(low, high)) return;
    mode = 3;
  }
  setModified(1);
  chart->setSelectedRangeMode(mode, low, high);
}

// The mode table must match the one in OnPaneRangeMode, or the check mark would stand at the wrong
// command.
void ChartMdi::OnUpdatePaneRangeMode(CCmdUI* ui) {
  auto* g = ready() ? dynamic_cast<GraphWindow*>(chart->getSelection()) : nullptr;
  ui->Enable(ready() && (g || learningMode()));
  if (!g) return;
  const int32_t mode = ui->m_nID == kByView ? 2 : ui->m_nID == kByAllData ? 1 : 3;
  ui->SetCheck(g->getRangeMode() == mode ? 1 : 0);
}

// ----- Plot style ------------------------------------------------------------------------------------------

void ChartMdi::OnPlotStyle(UINT id) {
  if (!chart) return;
  Plot* p = styledPlot(chart);
  // Style 2 cannot be changed; outside learning mode the command then ends without a word.
  if (!p || p->getStyle() == 2) {
    if (learningMode()) LearningBoxId(this, kIdsStyleFixed);
    return;
  }
  if (dynamic_cast<Price*>(p)) {
    // Bar, Candlestick, then the four lines.
    static constexpr int32_t kStyles[] = {1, 0, 3, 4, 5, 6};
    p->setStyle(kStyles[id - kBar], 0);
  } else if (auto* a = dynamic_cast<ArrayPlot*>(p)) {
    a->lineForm = id == kBar ? 0 : 1;
  } else if (dynamic_cast<AveragePlot*>(p)) {
    // The average draws bars from the zero line for Bar, else its line.
    p->spareValue = id == kBar ? 0 : 1;
  } else {
    if (learningMode())
      LearningBox(this, (text(kIdsNotAPlot) + " " + text(kIdsStyleNotForPlot) + "\r\n\r\n" + text(kIdsParametersMore)).c_str());
    return;
  }
  // The pane is laid out again to show the new style. A plot without a pane is still changed and
  // marks the chart as modified.
  if (GraphWindow* g = p->getGraphWindow()) g->relayout(1);
  setModified(1);
}

void ChartMdi::OnUpdatePlotStyle(CCmdUI* ui) {
  Price* price = ready() ? stylablePrice(chart) : nullptr;
  ui->Enable(price != nullptr);
  if (!price) return;
  // Must keep the same order as the table in OnPlotStyle, so that the checked command is the one
  // that sets this style.
  static constexpr int32_t kStyles[] = {1, 0, 3, 4, 5, 6};
  ui->SetCheck(price->getStyle() == kStyles[ui->m_nID - kBar] ? 1 : 0);
}

// ----- Plot parameters ---------------------------------------------------------------------------------------

void ChartMdi::OnPlotParameters() {
  if (!chart) return;
  VObject* s = chart->getSelection();
  auto* p = dynamic_cast<Plot*>(s);
  PointFigurePlot* figure = getPointFigurePlot();
  if (!figure && !(p && p->hasParameters())) {
    if (learningMode()) {
      std::string t;
      // Three cases: nothing selected, something that is not a plot, and a plot without
      // parameters.
      if (!s) t = text(kIdsParametersHowTo) + "\r\n\r\n" + text(kIdsParametersMore);
      else if (!p) t = text(kIdsNotAPlot) + " " + text(kIdsParametersHowTo) + "\r\n\r\n" + text(kIdsParametersMore);
      else t = text(kIdsNoParameters) + " " + text(kIdsParametersHowTo);
      LearningBox(this, t.c_str());
      return;
    }
    if (p) {
      MsgBoxIds(MB_ICONINFORMATION, this, kIdsParametersCaption, kIdsNoParameters);
      return;
    }
  }
  // With no plot selected, the chart's point-and-figure plot is remembered as the one to edit,
  // unless one is remembered already.
  if (!p && figure && !pointFigure) pointFigure = figure;
  chart->editPlotParameters();
  setModified(1);
  focusChart(chart);
}

void ChartMdi::OnUpdatePlotParameters(CCmdUI* ui) {
  if (!ready()) {
    ui->Enable(FALSE);
    return;
  }
  auto* p = dynamic_cast<Plot*>(chart->getSelection());
  // Learning mode keeps the command enabled so that choosing it can explain why there is nothing
  // to edit.
  ui->Enable(learningMode() || (p && p->hasParameters()) || getPointFigurePlot() != nullptr);
}

// ----- View All, View Previous, Redraw -------------------------------------------------------------------

void ChartMdi::OnViewAll() {
  if (!chart || getPointFigurePlot()) return;
  chart->viewAll(0);
  layoutChart();
  zoomFrameShown = zoomFrameShown ? 0 : 1;
  // Called after the flag has changed, so the chart can read the new state.
  chart->onZoomFrameToggled();
  focusChart(chart);
}

void ChartMdi::OnViewPrevious() {
  if (!chart || refuseOnPointFigure()) return;
  // The frame belongs to the view being left, so it goes before the earlier view comes back.
  clearZoomFrame();
  chart->viewPrevious();
  focusChart(chart);
}

void ChartMdi::OnRedraw() {
  if (chart) chart->invalidate(nullptr, true);
}
