#pragma once
// The drawing studies and text labels live above the chart engine; the
// pane's tools make them through this maker, which the studies' library
// (or a test) installs. Without one the tools say that the studies are not
// there and make nothing.
#include <cstdint>

#include "calendar/date.h"
#include "platform/base/scoped_hook.h"

class Chart;
class Plot;
class LabelStudy;
class VFont;

namespace chart {

class StudyMaker {
 public:
  virtual ~StudyMaker() = default;
  // A text label at the date and value in the font; text may be empty.
  virtual LabelStudy* makeLabel(Chart& chart, const char* text, const Date& date, float value, const VFont* font) = 0;
  // The pending drawing study of a tool command, with the chart's study
  // colours, line pattern and period; null when the tool has none.
  virtual Plot* makeDrawStudy(Chart& chart, int32_t tool) = 0;
  // A trend line of a kind: 0 free form, 6 horizontal, 7 vertical.
  virtual Plot* makeTrendLine(Chart& chart, int32_t kind) = 0;
};

StudyMaker* setStudyMaker(StudyMaker* maker);
StudyMaker* studyMaker();
using ScopedStudyMaker = platform::ScopedHook<&setStudyMaker, StudyMaker*>;

}  // namespace chart
