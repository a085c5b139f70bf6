/*
 * Holds one maker pointer that is swapped on install, returning the old one for later restoring.
 */
#include "chart/pointfigure_maker.h"

namespace chart {
namespace {
PointFigureMaker* installed = nullptr;
}

PointFigureMaker* setPointFigureMaker(PointFigureMaker* maker) {
  PointFigureMaker* old = installed;
  installed = maker;
  return old;
}

PointFigureMaker* pointFigureMaker() { return installed; }

}  // namespace chart
