#pragma once
// VerticalAxis: the value scale beside a pane's graph window. It draws the
// axis line along its left edge, a major tick and a label at every
// multiple of a label step, and a minor tick halfway between labels. The
// step is the first of a fixed table whose labels stand at least 1.1 label
// line heights apart; labels print with two, three or four decimals by
// the step (or as rounded integers when the pane has decimals off). The
// y of each major tick is kept for the pane's horizontal grid.
//
// The label loop starts one step below the bottom value (in double, so
// large values over small steps cannot overflow), the step is never below
// 1/100000 of the larger magnitude of the range ends, and the number of
// ticks is capped by the axis height over the minimum label spacing, so a
// huge range with a tiny span always ends.
//
// Archive record: long 1, the ChartWindow part, the decimals flag, the
// frame as four doubles, the axis, background, foreground and line
// colours, the face name (cut to 39 characters).
#include <cstdint>
#include <string>

#include "chart/chartwindow.h"
#include "platform/wincore/vpointarray.h"

class Graph;
class GraphWindow;

VCL_SLOT(VerticalAxis);

class VerticalAxis : public ChartWindow {
  VCL_CLASS(VerticalAxis)

 public:
  static constexpr int kStepCount = 54;
  static const float kSteps[kStepCount];

  VerticalAxis();  // for the class registry
  VerticalAxis(float x, float y, float w, float h, Graph* pane, Chart* chart, COLORREF line, COLORREF background,
               COLORREF foreground, const char* face, VWindow* owner, int16_t decimals);

  bool free() override;
  bool paint() override;
  bool mouseMv(int, int, bool) override { return true; }
  bool resized(int, int) override { return true; }
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  int16_t setRange(float high, float low);
  int16_t setPaneHeight(int32_t pixels);
  // Draws into the area of the port; false when nothing could be drawn.
  int16_t draw(VPort* port, VRectangle* area);
  // One label's text; false without a pane.
  int16_t formatLabel(float value, bool asInteger, std::string& text) const;
  // The width the axis needs on the port (20 without a usable font).
  int32_t neededWidth(VPort& port);

  void setPane(Graph* p) { pane = p; }
  Graph* getPane() const { return pane; }
  int32_t getStepIndex() const { return stepIndex; }
  const VPointArray& getLabelPositions() const { return labelPositions; }

  // ----- Members
  Graph* pane = nullptr;
  float valueHigh = -1.0f, valueLow = -1.0f;
  int32_t paneHeight = -1;
  int16_t decimalLabels = 1;
  int32_t stepIndex = 0;
  VPointArray labelPositions;
  COLORREF axisColor = 0;
  VPen axisPen;

 private:
  GraphWindow* graphWindow() const;
  int32_t labelHeight() const;
  // The last width measured and what it was measured for: a live update
  // asks for it at every trade, mostly for the same range.
  struct Measured {
    float low = 0.0f, high = 0.0f;
    int16_t decimals = 0;
    int32_t step = 0, lineHeight = 0, ppi = 0, points = 0, width = -1;
    bool italic = false;
    std::string face;
    bool operator==(const Measured& o) const {
      return low == o.low && high == o.high && decimals == o.decimals && step == o.step &&
             lineHeight == o.lineHeight && ppi == o.ppi && points == o.points && italic == o.italic && face == o.face;
    }
  };
  Measured measured_;
};
