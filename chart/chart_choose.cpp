// Another security for a chart: the selection dialog over the application's
// list, the load in the chart's period, the window taking it on, and the
// notices of the data service's limits.
#include "chart/chart_choose.h"

#include <algorithm>
#include <vector>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "platform/vclwin/vwindow.h"
#include "platform/win32/msgbox.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "chart/chart_defaults.h"

namespace chart {

namespace {
// One set for the whole program, shared by the charts. Both runners stay empty until a higher
// layer installs them, so a caller has to test one before calling it.
SecuritySelectRunner g_select;
ViewPeriodRunner g_viewPeriod;
OncePerRun g_once;
}  // namespace

SecuritySelectRunner setSecuritySelectRunner(SecuritySelectRunner runner) {
  // The previous runner goes back to the caller, who can install it again later; that is how a
  // scoped replacement is undone.
  SecuritySelectRunner old = std::move(g_select);
  g_select = std::move(runner);
  return old;
}
const SecuritySelectRunner& securitySelectRunner() { return g_select; }

ViewPeriodRunner setViewPeriodRunner(ViewPeriodRunner runner) {
  ViewPeriodRunner old = std::move(g_viewPeriod);
  g_viewPeriod = std::move(runner);
  return old;
}
const ViewPeriodRunner& viewPeriodRunner() { return g_viewPeriod; }

OncePerRun& oncePerRun() { return g_once; }
void resetOncePerRun() { g_once = OncePerRun{}; }

std::string periodText(int period) {
  // Bit 0 separates the two kinds of code: 'I', 'M', 'W' and 'Y' are odd (73, 77, 87, 89), a daily
  // mask is even. 'D' is 0x44: 0x40 and 0x04 are set, giving M and F, and 0x20, 0x10 and 0x08 are
  // clear, giving T, W and H. A code of 0 also counts as a mask and gives "TWH".
  if ((period & 1) == 0) {
    // A daily mask: Saturday and Monday, Friday and Sunday are set bits;
    // Tuesday to Thursday are clear bits.
    std::string t;
    if (period & 0x80) t += 'S';
    if (period & 0x40) t += 'M';
    if (!(period & 0x20)) t += 'T';
    if (!(period & 0x10)) t += 'W';
    if (!(period & 0x08)) t += 'H';
    if (period & 0x04) t += 'F';
    if (period & 0x02) t += 'D';
    return t;
  }
  switch (period) {
    case 'I': return app::loadString(kIdsIntradayPeriodText);
    case 'M': return app::loadString(kIdsMonthlyText);
    case 'W': return app::loadString(kIdsWeeklyText);
    case 'Y': return app::loadString(kIdsYearlyText);
    default: return {};
  }
}

void warnBox(HWND owner, const std::string& text) {
  MessageBox(owner, text.c_str(), app::applicationTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void informationBox(HWND owner, const std::string& text) {
  MessageBox(owner, text.c_str(), app::applicationTitle().c_str(), MB_OK | MB_ICONINFORMATION);
}

void tellIntradayLimits(HWND owner, Security* s) {
  if (!s) return;
  if (s->historyLimitReached && !g_once.intradayHistoryLimitTold) {
    // Set before the box opens: a modal box keeps dispatching messages, so another chart could get
    // here meanwhile and would show the notice a second time.
    g_once.intradayHistoryLimitTold = true;
    warnBox(owner, app::loadString(kIdsIntradayHistoryLimit));
  }
  if (s->intradayLimitReached && !g_once.liveIntradayLimitTold) {
    g_once.liveIntradayLimitTold = true;
    CNonLiveDlg notice(owner ? CWnd::FromHandle(owner) : nullptr);
    notice.DoModal();
  }
}

void tellSymbolsPerDayLimit(HWND owner, Security* s) {
  if (!s || !s->historyLimitReached) return;
  // The composite branch leaves the flag alone, so a composite's notice does not use up the one
  // due to an ordinary security.
  if (s->isComposite) {
    warnBox(owner, app::loadString(kIdsCompositeSymbolsPerDay));
  } else if (!g_once.symbolsPerDayLimitTold) {
    g_once.symbolsPerDayLimitTold = true;
    warnBox(owner, app::loadString(kIdsSymbolsPerDayLimit));
  }
}

}  // namespace chart

// ----- CNonLiveDlg --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNonLiveDlg, CDialog)
END_MESSAGE_MAP()

CNonLiveDlg::CNonLiveDlg(CWnd* parent) : CDialog(chart::kIddNonLive, parent) {}

BOOL CNonLiveDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CString format;
  GetDlgItemText(chart::kIdcNonLiveText, format);
  // The format comes from the language resources: checked against its one
  // number, never trusted to match it.
  const uint32_t limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_INTRADAY_DATA);
  // The dialog's own control supplies the format and then receives the result. At most its first
  // 180 characters are used, and the cut is made before the number goes in.
  shown_ = app::formatMessage(std::string_view(format.GetString()).substr(0, 180), {app::fmt::arg(limit)});
  SetDlgItemText(chart::kIdcNonLiveText, shown_.c_str());
  return TRUE;
}

// ----- Chart::chooseSecurity ----------------------------------------------------------------------

namespace {

bool isIntradayCode(int period) { return period == 'I'; }

void warnFormatted(HWND owner, unsigned id, const char* value) {
  chart::warnBox(owner, app::formatMessage(app::loadString(id), {app::fmt::arg(value ? value : "")}));
}

}  // namespace

int16_t Chart::chooseSecurity(const char* prompt) {
  // Without a primary security the first one in the chart sets the period; in an empty chart this
  // stays null and the chart's own period is used.
  Security* primary = primarySecurity ? primarySecurity : (securities.empty() ? nullptr : securities.front());
  const int code = primary ? primary->period : period;
  const bool intraday = isIntradayCode(code);
  const HWND owner = hwnd();
  SecurityLoader* securityLoader = chartMdi ? chartMdi->securityLoader : nullptr;
  const chart::SecuritySelectRunner& run = chart::securitySelectRunner();
  if (!run || !appSecurityList) {
    chart::informationBox(owner, app::loadString(chart::kIdsSelectionUnavailable));
    return 0;
  }

  // The group lives on this stack frame and the request only points to it, which works because the
  // runner is modal and has finished before the group is read.
  SecurityGroup chosen;
  chart::SecuritySelectRequest request;
  request.parent = this;
  request.list = appSecurityList;
  request.group = &chosen;
  request.dialogId = chart::kSelectDialogId;
  request.title = prompt ? prompt : "";
  request.helpId = chart::kSelectHelpId;
  request.secondText =
      app::formatMessage(app::loadString(chart::kIdsChooseSecurityHint), {app::fmt::arg(chart::periodText(code))});
  request.intraday = intraday;
  // Only the non-intraday selection is filtered through acceptsListedSecurity; the intraday one
  // offers the whole list.
  if (!intraday) {
    request.filterObject = this;
    request.filterMethod = VMethod(&Chart::acceptsListedSecurity);
  }
  // Confirming with nothing chosen ends the same way as cancelling: no message, no change.
  if (!run(request) || chosen.count() == 0) return 0;

  SecurityList* list = appSecurityList;
  int16_t result = 0;
  // The walk goes over the list, not the group, because the loader needs list indexes. Securities
  // are therefore added in list order, whatever order they were picked in.
  for (int32_t i = 0; i < list->count(); ++i) {
    if (!chosen.contains(int32_t(list->securityId(i)))) continue;
    Security* s = nullptr;
    if (!intraday) {
      // Starts as Loaded so that a chart without a loader ends in the reload warning below and is
      // not mistaken for a silent cancel by the user.
      LoadRangeStatus status = LoadRangeStatus::Loaded;
      s = securityLoader ? securityLoader->chooseLoadRange(this, list, i, 0, &status) : nullptr;
      if (status == LoadRangeStatus::Cancelled) return 0;
      if (!s) {
        chart::warnBox(owner, app::loadString(chart::kIdsReloadFailed));
        return 0;
      }
    } else {
      if (list->isCompositeAt(i) == 1) {
        chart::warnBox(owner, app::loadString(chart::kIdsCompositeNotIntraday));
        return 0;
      }
      // Tick charts show one security only.
      if (!primary || primary->barLength >= 0) return 0;
      s = securityLoader ? securityLoader->loadIntradayItem(list, i, primary->barLength, char(primary->intradayKind))
                         : nullptr;
      if (!s) {
        const char* symbol = list->getSecSymbol(i);
        if (symbol) warnFormatted(owner, chart::kIdsSecurityNotLoaded, symbol);
        else chart::warnBox(owner, app::loadString(chart::kIdsReloadEmpty));
        return 0;
      }
    }
    if (s->recordCount <= 0 && !RTServer::IsLoaded()) {
      // Nothing to show and no server to ask: the load is given back.
      chart::warnBox(owner, app::loadString(chart::kIdsReloadEmpty));
      // After the release s must not be touched again, hence the continue past the steps that
      // would add it to the chart. With a server loaded, an empty security is kept.
      if (securityLoader) securityLoader->release(s);
      result = 1;
      continue;
    }
    // Converted before it is added, so the chart takes it on already in the primary's period and
    // bar length. With no primary it keeps the period it was loaded in.
    if (primary) s->convertPeriod(static_cast<PeriodCode>(primary->period), primary->barLength);
    // Without a parent window the chart keeps the list itself, and a security already in it is not
    // entered twice.
    if (chartMdi) chartMdi->addSecurity(s);
    else if (std::find(securities.begin(), securities.end(), s) == securities.end()) securities.push_back(s);
    if (intraday) {
      if (!titleLabel) createTitleLabel(s);
      else if (!allSecuritiesAnswered()) setLoadingIndicator(true);
      s->chargeIntradayEntitlements();
      chart::tellIntradayLimits(owner, s);
    } else {
      chart::tellSymbolsPerDayLimit(owner, s);
    }
    result = 1;
  }
  // Done once after the loop, when the chosen securities are in place, not once for each.
  if (result) computeCalendar();
  return result;
}

// Filter for the selection dialog, where 0 hides the item. An item needs records, a symbol, a name
// and both dates to be offered.
int16_t Chart::acceptsListedSecurity(SecurityList* list, int32_t i) {
  if (!list) return 0;
  const char* symbol = list->getSecSymbol(i);
  const char* name = list->getSecName(i);
  if (list->numberRecs(i) == 0 || !symbol || !*symbol || !name || !*name) return 0;
  if (list->beginDate(i)->value == 0 || list->endDate(i)->value == 0) return 0;
  // Symbol and name must both match for an item to count as already shown; the same symbol under
  // another name is still offered.
  for (Security* s : securities)
    if (s && std::string_view(s->symbol.gets()) == symbol && std::string_view(s->name.gets()) == name) return 0;
  Security* primary = primarySecurity ? primarySecurity : (securities.empty() ? nullptr : securities.front());
  // The stored period is compared, not the displayed one, since chooseSecurity converts the loaded
  // data to the displayed period afterwards. With no primary there is nothing to match and the
  // period is not checked.
  if (primary && list->period(i) != uint8_t(primary->storedPeriod)) return 0;
  return 1;
}
