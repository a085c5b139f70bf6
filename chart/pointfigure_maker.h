#pragma once
// The point-and-figure plot lives above the chart engine; the chart makes
// one through this maker, which the plots' library installs. Without one
// the chart has no point-and-figure plot to offer (null).
#include <cstdint>

#include "platform/base/scoped_hook.h"
#include "platform/win32/windef.h"

class PointFigurePlot;
class Security;

namespace chart {

class PointFigureMaker {
 public:
  virtual ~PointFigureMaker() = default;
  virtual PointFigurePlot* makePointFigure(Security* security, COLORREF color, int32_t linePattern,
                                           int32_t lineWidth, COLORREF color2) = 0;
};

PointFigureMaker* setPointFigureMaker(PointFigureMaker* maker);
PointFigureMaker* pointFigureMaker();
using ScopedPointFigureMaker = platform::ScopedHook<&setPointFigureMaker, PointFigureMaker*>;

}  // namespace chart
