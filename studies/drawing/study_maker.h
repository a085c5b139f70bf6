#pragma once
// The drawing studies' side of the chart's study maker: the pane's tools
// make their trend lines, drawing studies and text labels here.
#include "chart/studies.h"

class Security;

namespace drawing {

class DrawingStudyMaker : public chart::StudyMaker {
 public:
  LabelStudy* makeLabel(Chart& chart, const char* text, const Date& date, float value, const VFont* font) override;
  Plot* makeDrawStudy(Chart& chart, int32_t tool) override;
  Plot* makeTrendLine(Chart& chart, int32_t kind) override;
};

// The security a regression study fits: the selected price or
// point-and-figure plot's, else the chart's only one; else the user is told
// to select one and there is none.
Security* regressionSecurity(Chart& chart);

// The one maker the program and tests install.
DrawingStudyMaker& studyMaker();

}  // namespace drawing
