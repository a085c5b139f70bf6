#pragma once
// The drawing studies' side of the chart's study maker: the pane's tools
// make their trend lines and text labels here. The composite drawing
// studies are not built yet, so their tools get none.
#include "chart/studies.h"

namespace drawing {

class DrawingStudyMaker : public chart::StudyMaker {
 public:
  LabelStudy* makeLabel(Chart& chart, const char* text, const Date& date, float value, const VFont* font) override;
  Plot* makeDrawStudy(Chart& chart, int32_t tool) override;
  Plot* makeTrendLine(Chart& chart, int32_t kind) override;
};

// The one maker the program and tests install.
DrawingStudyMaker& studyMaker();

}  // namespace drawing
