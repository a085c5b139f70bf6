/*
 * Builds the studies that the chart pane's tools ask for, taking colours, line pattern and period
 * from the chart's present settings. Each make method returns a newly allocated object for the
 * caller to take over, and the two that receive a tool or kind number answer null for one they
 * don't know.
 */
#include "studies/drawing/study_maker.h"

#include "chart/chart.h"
#include "chart/price.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/msgbox.h"
#include "shell/msgbox.h"
#include "studies/drawing/drawstudy.h"
#include "studies/drawing/plotlabel.h"
#include "studies/drawing/trendline.h"

namespace drawing {

namespace {
constexpr UINT kIdsPickSecurity = 451, kIdsDrawingTools = 453;
}  // namespace

LabelStudy* DrawingStudyMaker::makeLabel(Chart& chart, const char* text, const Date& date, float value,
                                         const VFont* font) {
  const VString t(text ? text : "");
  return new PlotLabel(&t, date, value, font, chart.getStudyColor(), chart.getStudySecondColor());
}

Security* regressionSecurity(Chart& chart) {
  auto* selected = dynamic_cast<Plot*>(chart.getSelection());
  // A fitting selection is looked at before the count, so it decides even when the chart holds
  // several securities.
  if (selected && (dynamic_cast<Price*>(selected) || dynamic_cast<PointFigurePlot*>(selected)))
    return selected->getSecurity();
  const auto& securities = chart.getSecurities();
  if (securities.size() == 1) return securities.front();
  MsgBoxIds(MB_OK | MB_ICONEXCLAMATION, &chart, kIdsDrawingTools, kIdsPickSecurity);
  return nullptr;
}

Plot* DrawingStudyMaker::makeDrawStudy(Chart& chart, int32_t tool) {
  DrawStudy::Needs needs;
  if (!DrawStudy::needsOf(tool, needs)) return nullptr;
  // Regression alone asks for a security, so the other tools never bring up the message box.
  Security* s = tool == DrawStudy::LinearRegression ? regressionSecurity(chart) : nullptr;
  return new DrawStudy(&chart, tool, chart.getStudyColor(), chart.getStudySecondColor(), chart.getLineStyle(), 1,
                       nullptr, chart.period, s);
}

Plot* DrawingStudyMaker::makeTrendLine(Chart& chart, int32_t kind) {
  if (kind != TrendLine::FreeForm && kind != TrendLine::Horizontal && kind != TrendLine::Vertical) return nullptr;
  auto* line = new TrendLine(kind);
  line->setColor(chart.getStudyColor(), 0);
  line->setColor3(chart.getStudySecondColor(), 0);
  line->setLinePattern(chart.getLineStyle(), 1);
  line->setTransparent(chart.isStudyTransparent());
  return line;
}

DrawingStudyMaker& studyMaker() {
  // Built on the first call and shared by all callers afterwards.
  static DrawingStudyMaker maker;
  return maker;
}

}  // namespace drawing
