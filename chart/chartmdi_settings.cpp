// Format > Chart Settings... and Tools > System Results of the chart
// window. Both dialogs and the report belong to subsystems above the chart
// engine, reached through the hooks of chart_commands.h.
#include <algorithm>

#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "chart/daterange.h"
#include "platform/mfcwin/afxwin.h"
#include "secdb/derived/securityloader.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"

namespace chart {
namespace {
// The holder is a function-local static, built on the first call, so a hook set while other files'
// globals are still being built already finds it in place.
SystemResultsRunner& resultsRunner() {
  static SystemResultsRunner r;
  return r;
}
ChartSettingsRunner& settingsRunner() {
  static ChartSettingsRunner r;
  return r;
}
}  // namespace

// Hands back the runner that was set before, so a caller can put it back later. The old one is
// moved out before the new one is stored.
SystemResultsRunner setSystemResultsRunner(SystemResultsRunner runner) {
  SystemResultsRunner old = std::move(resultsRunner());
  resultsRunner() = std::move(runner);
  return old;
}
const SystemResultsRunner& systemResultsRunner() { return resultsRunner(); }

ChartSettingsRunner setChartSettingsRunner(ChartSettingsRunner runner) {
  ChartSettingsRunner old = std::move(settingsRunner());
  settingsRunner() = std::move(runner);
  return old;
}
const ChartSettingsRunner& chartSettingsRunner() { return settingsRunner(); }
}  // namespace chart

namespace {

constexpr UINT kIdsSetUpSystemTest = 5140;
// Daily-rank securities come back with live history, quotes and the range.
constexpr uint32_t kSettingsLoadFlags = 0x110001;
constexpr int32_t kSecondsPerDay = 86400;

}  // namespace

// ----- System Results --------------------------------------------------------------------------

void ChartMdi::OnUpdateSystemResults(CCmdUI* ui) { ui->Enable(ready() && chart::systemResultsRunner() != nullptr); }

// A runner that returns true has done the job. On false the user is asked about setting up a test,
// and a yes leads on to OnSystemTesting.
void ChartMdi::OnSystemResults() {
  const chart::SystemResultsRunner& show = chart::systemResultsRunner();
  if (!chart || !show) return;
  if (show(*this)) return;
  if (MsgBoxIds(36, this, appTitleId, kIdsSetUpSystemTest) == MSGBOX_YES) OnSystemTesting();
}

// ----- Chart Settings --------------------------------------------------------------------------

void ChartMdi::OnUpdateChartSettings(CCmdUI* ui) { ui->Enable(ready() && chart::chartSettingsRunner() != nullptr); }

// The dialog works on a copy of the settings, and what follows depends on which fields differ from
// the copy taken before it opened. Cancel leaves the window untouched.
void ChartMdi::OnChartSettings() {
  const chart::ChartSettingsRunner& run = chart::chartSettingsRunner();
  if (!chart || !run || !loadRequest || loadRequest->securities.empty()) return;
  Security* primary = loadRequest->securities.front();
  const bool intraday = displayPeriod == 'I';
  chart::ChartSettings before;
  before.loadCount = requestedPeriods;
  before.blankBars = blankBars;
  if (intraday) {
    before.days = intradayDays;
    // With no day count kept, the days are worked out from the calendar start to the security's
    // present time: 200000 seconds gives 2 whole days, and a negative span gives 0. The result
    // goes into the before copy, so accepting it unchanged is no change.
    if (before.days == 0 && primary) {
      const int64_t span = int64_t(primary->liveNow().value) - int64_t(chart->getCalendarStart().value);
      before.days = int32_t(std::max<int64_t>(span / kSecondsPerDay, 0));
    }
    before.sessionMode = sessionMode;
    before.sessionStart = customSessionStart;
    before.sessionEnd = customSessionEnd;
    before.timeZoneChoice = timeZoneChoice;
  }
  chart::ChartSettings v = before;
  if (!run(this, intraday, v)) return;

  if (!intraday) {
    if (v.blankBars != before.blankBars || v.loadCount != before.loadCount) setModified(1);
    blankBars = v.blankBars;
    if (v.loadCount != before.loadCount && securityLoader) {
      // Every security loaded again over the new range, in place of the old.
      requestedPeriods = v.loadCount;
      // A copy of the list, so that swapping securities in the chart cannot disturb the loop.
      const std::vector<Security*> shown = chart->getSecurities();
      for (Security* old : shown) {
        if (!old) continue;
        VString reference;
        old->writeReference(reference, nullptr);
        Security* fresh = securityLoader->loadReference(&reference, v.loadCount, 0, kSettingsLoadFlags);
        // An invalid security, or the very one already shown, gives nothing to swap in. It is
        // released to the loader and the old one stays.
        if (fresh && (!fresh->isValid() || fresh == old)) {
          securityLoader->release(fresh);
          fresh = nullptr;
        }
        if (fresh) reloadSecurities(old, fresh);
      }
    }
    recomputeAll();
    return;
  }

  // Start and end times count only in session mode 2. In another mode, a start moved from 34200 to
  // 36000 does not cause a reload.
  const bool sessionChanged = v.sessionMode != before.sessionMode || v.days != before.days ||
                              (v.sessionMode == 2 &&
                               (v.sessionStart != before.sessionStart || v.sessionEnd != before.sessionEnd));
  if (!sessionChanged && v.blankBars == before.blankBars && v.timeZoneChoice == before.timeZoneChoice) return;
  setModified(1);
  ownSessionSettings = 1;
  blankBars = v.blankBars;
  if (v.timeZoneChoice != before.timeZoneChoice) {
    timeZoneChoice = v.timeZoneChoice;
    // The chart and its load request get the same zone, so a later load agrees with what is shown.
    const TimeZoneCode zone = v.timeZoneChoice == 5007 ? 0 : v.timeZoneChoice == 5008 ? ZONE_OWN : ZONE_NONE;
    chart->displayTimeZone = zone;
    loadRequest->displayTimeZone = zone;
  }
  // Blank bars and the time zone affect the display alone, so a recompute is enough and nothing is
  // loaded.
  if (!sessionChanged) {
    recomputeAll();
    return;
  }
  // These members must be set before changePeriod, which is passed neither the days nor the
  // session. If it reports failure, the recompute still shows the other changes.
  intradayDays = historyDays = v.days;
  sessionMode = v.sessionMode;
  customSessionStart = v.sessionStart;
  customSessionEnd = v.sessionEnd;
  // The securities asked for again under the new trading day and range.
  if (!changePeriod(displayPeriod, primary ? primary->barLength : 0, true)) recomputeAll();
}
