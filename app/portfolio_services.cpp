/*
 * Gives the portfolio code access to the main frame by installing an adapter behind
 * portfolio::FrameServices. The returned handle owns the adapter and takes it out when the last
 * copy goes; the frame is only pointed to and must outlive it.
 */
#include "app/portfolio_services.h"

#include "app/mainframe.h"
#include "portfolio/pfview.h"
#include "secdb/list/securitylist.h"
#include "secmaint/datasheet/sheetmdidoc.h"

namespace app {
namespace {

class PortfolioServices : public portfolio::FrameServices {
 public:
  explicit PortfolioServices(ZevMdiFrame* frame) : frame_(frame) {}
  void setToolBar(unsigned resource) override { frame_->SetToolBar(static_cast<int>(resource), 0, nullptr); }
  void kickIdle() override { frame_->KickIdle(); }
  void showDelayedQuotesNotice() override { frame_->ShowDelayedQuotesNotice(); }
  bool openPriceHistory(const char* symbol) override {
    SecurityList* list = appSecurityList;
    if (!list || !symbol || !*symbol) return false;
    // The index is read on first need, before the symbol is looked up.
    if (!list->isLoaded()) list->readIndex(nullptr);
    const int32_t at = list->indexOfSymbol(symbol, 0);
    if (at < 0) return false;
    new SheetMdiDoc(frame_, list, at);  // the window owns itself
    return true;
  }

 private:
  ZevMdiFrame* frame_;
};

}  // namespace

std::shared_ptr<void> installPortfolioServices(ZevMdiFrame* frame) {
  auto* services = new PortfolioServices(frame);
  portfolio::FrameServices* previous = portfolio::setFrameServices(services);
  return std::shared_ptr<void>(services, [previous](void* p) {
    auto* s = static_cast<PortfolioServices*>(p);
    // The replaced services return only if this adapter is still the installed one. Nested handles
    // must go in reverse order, since each keeps the pointer it replaced.
    if (portfolio::frameServices() == s) portfolio::setFrameServices(previous);
    delete s;
  });
}

}  // namespace app
