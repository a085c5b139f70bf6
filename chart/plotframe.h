#pragma once
// What one drawing of a value plot needs: the area, the vertical map of the
// pane and the x of each record in view. The array plots and the plots of the
// analysis library draw through the same frame.
#include <cmath>
#include <cstdint>

#include "chart/plot.h"
#include "platform/win32/message.h"

class Date;
class VPort;
class VRectangle;

struct PlotFrame {
  int32_t left = 0, top = 0, width = 0, height = 0, bottom = 0;
  bool semiLog = false;
  float shift = 0.0f, low = 0.0f, pxPerValue = 1.0f, lead = 0.0f;
  BarColumns columns;
  int32_t first = 0, last = -1;
  float sx = 1.0f, sy = 1.0f;  // the port's resolution against 96 dpi

  float plotted(float v) const { return semiLog ? (v > 1.0f ? std::log(v) : 0.0f) : v; }
  int32_t y(float v, int32_t offset = 0) const {
    return static_cast<int32_t>(float(bottom) - (plotted(v + shift) - low) * pxPerValue + float(offset));
  }
  int32_t x(int32_t k) const { return columns.x(k); }
  // The line through each column's first value that is not a sentinel, of
  // the records in view [from, to) (record k in view is series[first + k]):
  // at most x(to - 1) - x(from) + 1 points written to out; answers their
  // count. The same points as forEachColumn with y; the columns of the last
  // view are kept, and found four at a time where they fall by rounding.
  int32_t firstValueLine(const float* series, int32_t from, int32_t to, POINT* out) const;
  // A pixel length scaled by the port's resolution.
  int32_t px(float n, bool vertical) const { return static_cast<int32_t>(n * (vertical ? sy : sx)); }
};

// Fills the frame of a drawing of the plot into area; false when nothing is in
// view. Without a port the resolution stays at 96 dpi.
bool plotFrameOf(Plot& p, VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale,
                 PlotFrame& f);
