// The chart window's period commands (the tool bar's period box, Change
// View Period, Previous View Period) and its security commands (Quick View,
// Quick Quote, Reload From Server).
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chart_defaults.h"
#include "chart/chartmdi.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/win32/msgbox.h"
#include "rt/rtserver.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/handover.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/window_access.h"
#include "shell/windows/small_dialogs.h"

namespace {

constexpr UINT kIdsPointFigurePeriod = 874;
constexpr UINT kIdsEndOfDay = 875;
constexpr UINT kIdsTickBarsOneSecurity = 7376;
constexpr UINT kIdsSeveralPricePlots = 5143;
constexpr UINT kIdsQuickViewTitle = 5144;
constexpr UINT kIdsQuickViewHint = 5145;
constexpr UINT kIdsQuickQuoteHint = 7379;
constexpr UINT kIdsViewPeriodUnavailable = 7383;
constexpr UINT kQuickViewDialogId = 59431;
constexpr UINT kQuickViewHelpId = 5357;
// Quick View loads daily-rank securities with live history, quotes and
// the stored range.
constexpr uint32_t kQuickViewLoadFlags = 0x110001;
constexpr const char* kReloadQuestion =
    "If your harddrive contains more data than is currently available on the server, then this action will remove "
    "that data.  Are you sure you want to reload from server?";

void errorBox(HWND owner, UINT id) {
  MessageBox(owner, app::loadString(id).c_str(), app::applicationTitle().c_str(), MB_OK | MB_ICONHAND);
}

// The busy cursor for a stretch of a command, off on every way out.
class Busy {
 public:
  ~Busy() { off(); }
  void on() {
    if (!on_) AfxDoWaitCursor(1);
    on_ = true;
  }
  void off() {
    if (on_) AfxDoWaitCursor(-1);
    on_ = false;
  }

 private:
  bool on_ = false;
};

}  // namespace

// ----- Period ---------------------------------------------------------------------------------------

int16_t ChartMdi::hasCompositeSecurity() const {
  // Before the window has a chart, the securities handed to it are looked at instead.
  const std::vector<Security*>& v = chart ? chart->securities : suppliedSecurities;
  for (const Security* s : v)
    if (s && s->isComposite) return 1;
  return 0;
}

PointFigurePlot* ChartMdi::getPointFigurePlot() const {
  if (!chart || !chartReady) return nullptr;
  return chart->findPlot<PointFigurePlot>();
}

// Stores on the chart the period that Previous View Period goes back to. The period on display
// isn't touched; that is changePeriod's work.
void ChartMdi::setBasePeriod(char period, int32_t barInterval) {
  if (!chart) return;
  if (chart->basePeriod != period || chart->barInterval != barInterval) {
    chart->basePeriod = period;
    chart->barInterval = barInterval;
  }
}

namespace {

// The chart's marked primary, else its first security, and null when there is no chart or it is
// empty. The period commands read the current period from this one.
Security* primaryOf(Chart* chart) {
  if (!chart) return nullptr;
  if (chart->primarySecurity) return chart->primarySecurity;
  return chart->securities.empty() ? nullptr : chart->securities.front();
}

size_t securitiesOf(Chart* chart) { return chart ? chart->securities.size() : 0; }

// The primary's period before a change, to go back to.
void savePrevious(ChartMdi* w) {
  // Must run before changePeriod, because it reads the period the primary has now. The bar length
  // is kept for intraday only; a daily chart is saved as ('D', 0).
  if (Security* p = primaryOf(w->getChart()))
    w->setBasePeriod(char(p->period), p->period == PERIOD_INTRADAY ? p->barLength : 0);
}

}  // namespace

bool ChartMdi::changeViewPeriodEnabled() const { return !RTServer::IsProcessingEOD(); }

// Sets the period box to what the primary really shows. The handlers call it after a refusal or a
// cancelled dialog too, since by then the box may display a choice that was never carried out.
void ChartMdi::syncPeriodBox() {
  Security* primary = primaryOf(chart);
  if (!primary) return;
  const auto& t = periodTable();
  const char code = char(primary->period);
  // The table's last entry stands in when no entry fits, for instance for an intraday bar length
  // that isn't in the table.
  const PeriodEntry* match = &t[kPeriodEntries - 1];
  for (const PeriodEntry& e : t) {
    // Periods with even character codes count as one and the same: 'D' is 68, so it fits any entry
    // with an even code. 'I' is 73 and odd, so it needs an exact match and the same bar length as
    // well. The first fitting entry wins.
    const bool same = e.period == code || ((e.period & 1) == 0 && (code & 1) == 0);
    if (same && (code != 'I' || e.barInterval == primary->barLength)) {
      match = &e;
      break;
    }
  }
  HWND box = periodCombo();
  if (!box) return;
  const int n = int(::SendMessage(box, CB_GETCOUNT, 0, 0));
  // If the matched entry isn't in the box, its last line is picked. With an empty box this gives
  // -1, which clears the selection.
  int pick = n - 1;
  for (int i = 0; i < n; ++i) {
    const auto* e = reinterpret_cast<const PeriodEntry*>(::SendMessage(box, CB_GETITEMDATA, WPARAM(i), 0));
    if (!e) break;
    // Compares addresses, not contents: the box's item data point into the period table itself.
    if (e == match) {
      pick = i;
      break;
    }
  }
  ::SendMessage(box, CB_SETCURSEL, WPARAM(pick), 0);
}

namespace {

// The refusals before a change of the window to (code, bar).
bool periodAllowed(ChartMdi* w, char code, int32_t bar, bool pointFigureAtEveryPeriod) {
  if (code == 'I' && w->hasCompositeSecurity()) {
    errorBox(nullptr, chart::kIdsCompositeNotIntraday);
    return false;
  }
  if ((pointFigureAtEveryPeriod || code == 'I') && w->getPointFigurePlot()) {
    errorBox(nullptr, kIdsPointFigurePeriod);
    return false;
  }
  // A bar length of 1 or more is refused once the chart has two securities: ('I', 100) is turned
  // down, while ('I', -5) passes.
  if (code == 'I' && bar >= 1 && securitiesOf(w->getChart()) >= 2) {
    chart::informationBox(w->m_hWnd, app::loadString(kIdsTickBarsOneSecurity));
    return false;
  }
  return true;
}

// The view-period dialog, then the change it asks for.
void userDefinedPeriod(ChartMdi* w) {
  Security* primary = primaryOf(w->getChart());
  if (!primary) return;
  const chart::ViewPeriodRunner& run = chart::viewPeriodRunner();
  if (!run) {
    chart::informationBox(w->m_hWnd, app::loadString(kIdsViewPeriodUnavailable));
    return;
  }
  const char code = primary ? char(primary->period) : 'D';
  const int32_t bar = code == 'I' ? primary->barLength : 0;
  chart::ViewPeriodChoice choice;
  if (!run(w, code, bar, choice)) return;
  if (choice.period == 'I') {
    if (!periodAllowed(w, 'I', choice.barLength, false)) return;
    // The box is filled again only when remembering the length changed the list behind it.
    if (ChartMdi::rememberIntradayPeriod(choice.barLength)) ChartMdi::fillPeriodCombo();
    savePrevious(w);
    w->changePeriod('I', choice.barLength, false);
  } else {
    savePrevious(w);
    w->changePeriod(choice.period, primary->barLength, false);
  }
}

}  // namespace

// Returns false when there is no box, no selection or no entry behind it, and true once the choice
// was dealt with, even if it was refused.
bool ChartMdi::OnPeriodBox() {
  if (RTServer::IsProcessingEOD()) {
    errorBox(m_hWnd, kIdsEndOfDay);
    // The box already shows the user's new choice, so it is put back to the primary's period.
    syncPeriodBox();
    return true;
  }
  HWND box = periodCombo();
  if (!box) return false;
  const LRESULT sel = ::SendMessage(box, CB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  const auto* chosen = reinterpret_cast<const PeriodEntry*>(::SendMessage(box, CB_GETITEMDATA, WPARAM(sel), 0));
  if (!chosen) return false;
  // The table's entries move when a length is remembered: a copy.
  const PeriodEntry e = *chosen;
  // The '?' entry is not a period; it opens the view-period dialog.
  if (e.period != '?') {
    if (periodAllowed(this, e.period, e.barInterval, true) && securitiesOf(chart) > 0) {
      savePrevious(this);
      changePeriod(e.period, e.barInterval, false);
    }
  } else if (securitiesOf(chart) > 0) {
    userDefinedPeriod(this);
  }
  syncPeriodBox();
  return true;
}

bool ChartMdi::OnChangeViewPeriod() {
  if (securitiesOf(chart) == 0) return false;
  userDefinedPeriod(this);
  syncPeriodBox();
  return true;
}

bool ChartMdi::OnPreviousViewPeriod() {
  if (!chart || securitiesOf(chart) == 0) return false;
  // Read out before savePrevious overwrites both fields. With a daily chart and ('I', 5) saved,
  // the command goes to 5 and saves ('D', 0), so the next call returns to daily.
  const char code = chart->basePeriod;
  const int32_t bar = chart->barInterval;
  bool allowed = true;
  if (code == 'I') {
    if (hasCompositeSecurity()) {
      errorBox(nullptr, chart::kIdsCompositeNotIntraday);
      allowed = false;
    } else if (getPointFigurePlot()) {
      errorBox(nullptr, kIdsPointFigurePeriod);
      allowed = false;
    }
  }
  if (allowed) {
    // savePrevious stores 0 as the bar of a period that isn't intraday, so such a period passes
    // whatever the number of securities.
    if (bar < 1 || securitiesOf(chart) < 2) {
      // Saved first, so that the command goes to and fro between two periods.
      savePrevious(this);
      if (code == 'I' && rememberIntradayPeriod(bar)) fillPeriodCombo();
      changePeriod(code, bar, false);
    } else {
      chart::informationBox(m_hWnd, app::loadString(kIdsTickBarsOneSecurity));
    }
  }
  syncPeriodBox();
  return true;
}

// ----- Security commands ------------------------------------------------------------------------------

namespace {

// Picks by the list's order, not the order of choosing: with the entries at 7 and 3 chosen, the
// result is 3. It is -1 when none of the chosen ids is in the list.
int32_t firstChosen(SecurityList* list, const SecurityGroup& group) {
  for (int32_t i = 0; i < list->count(); ++i)
    if (group.contains(int32_t(list->securityId(i)))) return i;
  return -1;
}

}  // namespace

// The security the commands act on: the selected plot's, else the only
// price plot's. `refused` is set (and the box shown) for two or more price
// plots without a selection.
Security* ChartMdi::commandSecurity(UINT refusal, bool& refused) {
  refused = false;
  Chart* c = chart;
  if (!c) return nullptr;
  // A selected plot without a security doesn't end the search; the price plots are counted next.
  // With no price plot the result is null and no box is shown.
  if (auto* p = dynamic_cast<Plot*>(c->getSelection()))
    if (Security* s = p->getSecurity()) return s;
  Price* only = nullptr;
  int prices = 0;
  for (Plot* p : c->getAllPlots())
    if (auto* price = dynamic_cast<Price*>(p)) {
      if (!only) only = price;
      ++prices;
    }
  if (prices >= 2) {
    refused = true;
    chart::informationBox(m_hWnd, app::loadString(refusal));
    return nullptr;
  }
  return only ? only->getSecurity() : nullptr;
}


// The selection dialog's filter: it lets through entries that have records and are of the window's
// own period. OnQuickView sets it for charts that aren't intraday.
int16_t ChartMdi::acceptQuickViewItem(SecurityList* list, int32_t index) {
  if (!list || list->numberRecs(index) == 0) return 0;
  return list->period(index) == uint8_t(securityPeriod) ? 1 : 0;
}

bool ChartMdi::quickViewEnabled() const {
  return !RTServer::IsProcessingEOD() && chart && chart->paintingEnabled && m_hWnd && ::IsWindowEnabled(m_hWnd);
}

// Replaces the current security by one picked in the dialog or by its neighbour in the security
// list. Returns 1 only after the replacement; a cancel, a refusal or a failed load gives 0 and
// keeps the current one.
int16_t ChartMdi::OnQuickView(UINT id) {
  if (id == kChangeSecurities) id = kQuickViewSelect;
  bool refused = false;
  Security* current = commandSecurity(kIdsSeveralPricePlots, refused);
  if (!current || !chart) return 0;
  SecurityList* list = appSecurityList;
  if (!list || !securityLoader) return 0;
  VString ref;
  current->writeReference(ref, nullptr);
  const bool intraday = current->period == PERIOD_INTRADAY;
  Busy busy;
  Security* fresh = nullptr;
  // An intraday replacement is loaded with the current security's bar length and kind, so the
  // chart keeps its bars; otherwise the window's requested periods decide.
  auto loadRef = [&](VString& r) -> Security* {
    if (!intraday) return securityLoader->loadReference(&r, requestedPeriods, 0, kQuickViewLoadFlags);
    return securityLoader->loadIntradayReference(&r, current->barLength, char(current->intradayKind));
  };

  if (id == kQuickViewSelect) {
    const chart::SecuritySelectRunner& run = chart::securitySelectRunner();
    if (!run) {
      chart::informationBox(m_hWnd, app::loadString(chart::kIdsSelectionUnavailable));
      return 0;
    }
    SecurityGroup chosen;
    chart::SecuritySelectRequest request;
    request.parent = this;
    request.list = list;
    request.group = &chosen;
    request.dialogId = kQuickViewDialogId;
    request.title = app::loadString(kIdsQuickViewTitle);
    request.helpId = kQuickViewHelpId;
    request.secondText = app::formatMessage(app::loadString(kIdsQuickViewHint),
                                            {app::fmt::arg(chart::periodText(current->period))});
    request.intraday = intraday;
    if (!intraday) {
      request.filterObject = this;
      request.filterMethod = VMethod(&ChartMdi::acceptQuickViewItem);
    }
    if (!run(request) || chosen.count() == 0) return 0;
    const int32_t item = firstChosen(list, chosen);
    if (item < 0) return 0;
    busy.on();
    VString ref2;
    list->referenceOf(item, ref2, nullptr);
    if (intraday && list->isCompositeAt(item) == 1) {
      // The cursor goes back to normal before a box opens. The plain returns further on leave that
      // to the destructor of busy.
      busy.off();
      chart::warnBox(m_hWnd, app::loadString(chart::kIdsCompositeNotIntraday));
      return 0;
    }
    if (intraday && !ownSessionSettings) return 0;
    fresh = loadRef(ref2);
  } else {
    busy.on();
    VString ref2;
    // Both calls search from the current security's reference, so next and previous are relative
    // to what the chart shows.
    const int16_t found = id == kQuickViewNext ? list->nextReference(ref.gets(), ref2, nullptr)
                                               : list->previousReference(ref.gets(), ref2, nullptr);
    if (!found || ref2.isEmpty()) return 0;
    if (intraday) {
      const int32_t at = list->indexOfReference(ref2.gets());
      if (at >= 0 && list->isCompositeAt(at) == 1) {
        // An intraday chart can't take a composite neighbour. It is not skipped; the command ends
        // with the box for a failed load.
        fresh = nullptr;
      } else {
        if (!ownSessionSettings) return 0;
        fresh = loadRef(ref2);
      }
    } else {
      fresh = loadRef(ref2);
    }
    // A neighbour that is invalid or stored in another period is given back to the loader before
    // the pointer is dropped, or its use would stay counted.
    if (fresh && (!fresh->isValid() || fresh->storedPeriod != current->storedPeriod)) {
      securityLoader->release(fresh);
      fresh = nullptr;
    }
  }
  busy.off();
  if (!fresh) {
    chart::warnBox(m_hWnd, app::loadString(chart::kIdsReloadFailed));
    return 0;
  }
  if (fresh == current) {
    // The list holds only this security: the extra use goes back.
    securityLoader->release(fresh);
    return 0;
  }
  busy.on();
  reloadSecurities(current, fresh);
  busy.off();
  // Entitlements and limits are dealt with only after the new security is in the chart, so a
  // failed attempt charges nothing here.
  if (fresh->period == PERIOD_INTRADAY) {
    fresh->chargeIntradayEntitlements();
    chart::tellIntradayLimits(m_hWnd, fresh);
  } else {
    chart::tellSymbolsPerDayLimit(m_hWnd, fresh);
  }
  return 1;
}

// The symbol comes from the chart's only security, else from the selected plot, else from the
// user. With two securities and nothing selected, the user is asked.
bool ChartMdi::OnQuickQuote() {
  Security* s = nullptr;
  if (chart && chart->securities.size() == 1) s = chart->securities.front();
  else if (chart)
    if (auto* p = dynamic_cast<Plot*>(chart->getSelection())) s = p->getSecurity();
  std::string symbol = s ? s->symbol.gets() : "";
  if (!s && appSettingsArchive.learningModeOff == 0 && !chart::oncePerRun().quickQuoteHintTold) {
    // Set before the box opens, so the hint can't come up a second time while it is showing.
    chart::oncePerRun().quickQuoteHintTold = true;
    app::learningBox(this, app::loadString(kIdsQuickQuoteHint), {});
  }
  const HWND main = app::mainFrameWindow();
  if (symbol.empty()) {
    EnterSymbolDlg ask(main ? CWnd::FromHandle(main) : nullptr);
    if (ask.DoModal() != IDOK) return false;
    symbol = ask.symbol.GetString();
  }
  if (symbol.empty()) return false;
  const app::QuoteDialog& quote = app::quoteDialog();
  if (!quote) return false;
  quote(main, symbol);
  return true;
}

bool ChartMdi::OnReloadFromServer() {
  if (!chart) return false;
  // One intraday security whose history limit is reached stops the reload for the whole chart,
  // before the question is asked.
  for (Security* s : chart->securities)
    if (s && s->period == PERIOD_INTRADAY && s->historyLimitReached) {
      chart::informationBox(m_hWnd, app::loadString(chart::kIdsReloadHistoryUsedUp));
      return false;
    }
  if (::MessageBox(m_hWnd, kReloadQuestion, app::applicationTitle().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  chart->openRealTime(primaryOf(chart), false, true);
  return true;
}
