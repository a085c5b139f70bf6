#pragma once
// The main frame's side of chart::FrameServices: the Chart Captions option,
// the Standard bar that carries the chart tool bar with the view-period
// combo box, and the prompt idle pass. ZevMdiFrame installs it while it
// lives.
#include <memory>

class ZevMdiFrame;

namespace app {

// Installs the frame's services for chart windows; the result puts the
// previous ones back when it goes.
std::shared_ptr<void> installChartFrameServices(ZevMdiFrame* frame);

}  // namespace app
