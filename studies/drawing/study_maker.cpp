#include "studies/drawing/study_maker.h"

#include "chart/chart.h"
#include "platform/vcl/vstring.h"
#include "studies/drawing/plotlabel.h"
#include "studies/drawing/trendline.h"

namespace drawing {

LabelStudy* DrawingStudyMaker::makeLabel(Chart& chart, const char* text, const Date& date, float value,
                                         const VFont* font) {
  const VString t(text ? text : "");
  return new PlotLabel(&t, date, value, font, chart.getStudyColor(), chart.getStudySecondColor());
}

// No composite drawing study exists yet: the tool makes nothing.
Plot* DrawingStudyMaker::makeDrawStudy(Chart&, int32_t) { return nullptr; }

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
  static DrawingStudyMaker maker;
  return maker;
}

}  // namespace drawing
