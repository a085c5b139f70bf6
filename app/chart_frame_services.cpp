/*
 * Lets chart windows reach one ZevMdiFrame through chart::FrameServices. The services keep a plain
 * pointer to the frame, so the handle returned by the install must be released before the frame
 * goes.
 */
#include "app/chart_frame_services.h"

#include "app/mainframe.h"
#include "chart/chartframe.h"

namespace app {

namespace {

class FrameServices : public chart::FrameServices {
 public:
  explicit FrameServices(ZevMdiFrame* frame) : frame_(frame) {}

  bool chartCaptionsShown() const override { return frame_->m_showChartCaptions != 0; }
  HWND standardBarWindow() override { return frame_->toolBar(1).m_hWnd; }
  void showChartToolBar(unsigned resource, HWND combo, unsigned command, int width, int listHeight) override {
    // The record is a member, so its address stays valid after the call. Without a combo box the
    // frame gets 0 and a null record.
    control_.commandId = static_cast<int32_t>(command);
    control_.control = combo ? CWnd::FromHandle(combo) : nullptr;
    control_.width = width;
    control_.height = 22;
    control_.windowHeight = listHeight;
    frame_->SetToolBar(static_cast<int>(resource), combo ? 1 : 0, combo ? &control_ : nullptr);
  }
  void kickIdle() override { frame_->KickIdle(); }

 private:
  ZevMdiFrame* frame_;
  ZevToolBarControl control_;
};

}  // namespace

std::shared_ptr<void> installChartFrameServices(ZevMdiFrame* frame) {
  auto* services = new FrameServices(frame);
  chart::FrameServices* previous = chart::setFrameServices(services);
  return std::shared_ptr<void>(services, [previous](void* p) {
    auto* s = static_cast<FrameServices*>(p);
    // Puts the previous services back only while these are current, so a later installation stays
    // in place.
    if (chart::frameServices() == s) chart::setFrameServices(previous);
    delete s;
  });
}

}  // namespace app
