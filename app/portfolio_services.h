#pragma once
// The portfolio window's view of the main frame (its tool bar, idle passes,
// the delayed-quotes notice, the price-history sheet) while the handle lives.
#include <memory>

class ZevMdiFrame;

namespace app {
std::shared_ptr<void> installPortfolioServices(ZevMdiFrame* frame);
}  // namespace app
