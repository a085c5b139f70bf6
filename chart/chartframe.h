#pragma once
// What a chart window needs of the main frame, which lies above the chart
// engine: whether chart windows carry a caption bar, the Standard bar with
// the chart tool bar and the view-period combo box, the bar's window as
// the combo box's parent, and a prompt idle pass. The main frame hands
// itself over at start-up (setFrameServices answers the previous one);
// without one, chart windows have captions and no tool bar.
#include "platform/base/scoped_hook.h"
#include "platform/win32/types.h"

namespace chart {

class FrameServices {
 public:
  virtual ~FrameServices() = default;
  virtual bool chartCaptionsShown() const = 0;
  // The Standard bar's window, where the combo box lives; null for none.
  virtual HWND standardBarWindow() = 0;
  // Shows the chart tool bar (resource) with the combo box in the place of
  // its command.
  virtual void showChartToolBar(unsigned resource, HWND combo, unsigned comboCommand, int width, int listHeight) = 0;
  virtual void kickIdle() = 0;
};

FrameServices* setFrameServices(FrameServices* services);
FrameServices* frameServices();
using ScopedFrameServices = platform::ScopedHook<&setFrameServices, FrameServices*>;

}  // namespace chart

#include <functional>
#include <string>

class Security;

namespace chart {

// What a chart window's title reads of the live feed: whether a security's
// quotes are delayed, its exchange code and an exchange's name. Defaults:
// the security's own marks and the real-time run time's exchange table.
struct LiveFeedText {
  std::function<bool(Security*)> isDelayed;
  std::function<int(Security*)> exchangeCode;
  std::function<std::string(int exchange)> exchangeName;
  // The security's real-time state (1 and 2 mark the title line); 0
  // without a live feed.
  std::function<int(Security*)> realTimeState;
};
// Empty members keep the defaults; answers the previous set.
LiveFeedText setLiveFeedText(LiveFeedText text);
const LiveFeedText& liveFeedText();
// The answers of the current set, or the defaults.
bool feedDelayed(Security* s);
int feedExchangeCode(Security* s);
std::string feedExchangeName(int code);
int feedRealTimeState(Security* s);
using ScopedLiveFeedText = platform::ScopedHook<&setLiveFeedText, LiveFeedText>;

}  // namespace chart
