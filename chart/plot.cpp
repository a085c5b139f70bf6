#include "chart/plot.h"

Plot::~Plot() = default;
Price::~Price() = default;
MovAvg::~MovAvg() = default;
PointFigure::~PointFigure() = default;
CustomPlot::~CustomPlot() = default;

int16_t Plot::highlight(int16_t code) {
  if (code == 2) {
    selected = 1;
    ++marksShown;
  } else if (code == 3 && selected) {
    selected = 0;
  }
  return 1;
}
