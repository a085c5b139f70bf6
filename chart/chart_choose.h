#pragma once
// What a chart asks of the windows above it when it takes on another
// security: the security selection dialog and the view-period dialog live
// in higher layers, which hand them over at start-up (a test hands its
// own). Without one the chart adds nothing and says so.
//
// Also the notices of the data service's limits, each told once per run
// (a composite that meets the daily symbol limit is told every time), and
// CNonLiveDlg, the notice of the live intraday chart limit.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/scoped_hook.h"
#include "platform/mfcwin/afx_dlg.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/types.h"

class Security;
class SecurityGroup;
class SecurityList;
class VWindow;

namespace chart {

// One run of the security selection dialog.
struct SecuritySelectRequest {
  VWindow* parent = nullptr;
  SecurityList* list = nullptr;
  SecurityGroup* group = nullptr;  // the user's choice ends here
  uint32_t dialogId = 0;
  std::string title;
  uint32_t helpId = 0;
  std::string secondText;
  bool intraday = false;  // the intraday layout
  // Asked for every listed item (list, index): 0 hides it. None: all shown.
  VObject* filterObject = nullptr;
  VMethod filterMethod;
};
// Runs the dialog modally; 1 when the user confirmed.
using SecuritySelectRunner = std::function<int16_t(const SecuritySelectRequest&)>;
SecuritySelectRunner setSecuritySelectRunner(SecuritySelectRunner runner);
const SecuritySelectRunner& securitySelectRunner();
using ScopedSecuritySelectRunner = platform::ScopedHook<&setSecuritySelectRunner, SecuritySelectRunner>;

// The view-period dialog over a window: given the period code and bar
// length shown, true with the user's choice on OK.
struct ViewPeriodChoice {
  char period = 'D';
  int32_t barLength = 0;
};
using ViewPeriodRunner = std::function<bool(VWindow* parent, char period, int32_t barLength, ViewPeriodChoice& out)>;
ViewPeriodRunner setViewPeriodRunner(ViewPeriodRunner runner);
const ViewPeriodRunner& viewPeriodRunner();
using ScopedViewPeriodRunner = platform::ScopedHook<&setViewPeriodRunner, ViewPeriodRunner>;

// The notices told once per run of the program, whichever chart meets them.
struct OncePerRun {
  bool intradayHistoryLimitTold = false;
  bool liveIntradayLimitTold = false;
  bool symbolsPerDayLimitTold = false;
  bool quickQuoteHintTold = false;
};
OncePerRun& oncePerRun();
// All clear again (tests).
void resetOncePerRun();

// The text of a period code in the selection dialogs: weekday letters for a
// daily mask ("MTWHF" for 'D'), else "Intraday", "Weekly", "Monthly",
// "Yearly"; empty for another code.
std::string periodText(int period);

// A warning box of the application (exclamation, OK) owned by the window.
void warnBox(HWND owner, const std::string& text);
void informationBox(HWND owner, const std::string& text);

// After a security of an intraday chart asked for live data: the used-up
// intraday history (once per run) and the live intraday chart limit
// (CNonLiveDlg, once per run).
void tellIntradayLimits(HWND owner, Security* security);
// After a security of a daily-rank chart asked for data: the daily symbol
// limit, every time for a composite, once per run for another security.
void tellSymbolsPerDayLimit(HWND owner, Security* security);

// Strings of these notices and of the commands that add or change a
// chart's securities.
constexpr unsigned kIdsIntradayPeriodText = 938;
constexpr unsigned kIdsWeeklyText = 902;
constexpr unsigned kIdsMonthlyText = 903;
constexpr unsigned kIdsYearlyText = 904;
constexpr unsigned kIdsChooseSecurityHint = 1131;
constexpr unsigned kIdsCompositeNotIntraday = 5009;
constexpr unsigned kIdsSecurityNotLoaded = 5046;
constexpr unsigned kIdsSymbolsPerDayLimit = 5844;
constexpr unsigned kIdsIntradayHistoryLimit = 5845;
constexpr unsigned kIdsCompositeSymbolsPerDay = 7380;
constexpr unsigned kIdsReloadHistoryUsedUp = 7381;
constexpr unsigned kIdsSelectionUnavailable = 7382;
constexpr unsigned kSelectDialogId = 53302;
constexpr unsigned kSelectHelpId = 5356;
constexpr unsigned kIddNonLive = 8133;
constexpr int kIdcNonLiveIcon = 5177;
constexpr int kIdcNonLiveText = 5009;

}  // namespace chart

// The notice that the plan's live intraday charts are all in use: its text
// is a format of the limit.
class CNonLiveDlg : public CDialog {
 public:
  explicit CNonLiveDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  // The text as shown, after OnInitDialog.
  const std::string& shownText() const { return shown_; }

 private:
  std::string shown_;
  DECLARE_MESSAGE_MAP()
};
