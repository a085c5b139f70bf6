// A chart window's securities replaced wholesale: a security saved with new
// records, another copy in its place, a batch job's security, one more
// security. Each rebinds the plots, rebuilds the calendar and view and asks
// the server again.
#include <algorithm>
#include <cstdio>

#include "chart/chart.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/daterange.h"
#include "chart/indicator_plot.h"
#include "chart/plot.h"
#include "secdb/derived/securityloader.h"
#include "secdb/security.h"
#include "chart/chart_defaults.h"
#include "platform/win32/msgbox.h"
#include "rt/rtserver.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"

namespace {

// Replaces each occurrence in place, which keeps the order of the list. When old is not in it,
// nothing is added.
void swapIn(std::vector<Security*>& v, Security* old, Security* replacement) {
  for (Security*& s : v)
    if (s == old) s = replacement;
}

// Shared by all chart windows: while one of them reloads for a new period, changePeriod in the
// others returns 0 as well.
bool g_periodChanging = false;

// Set while a period change reloads a security.
class PeriodChangeScope {
 public:
  // The destructor sets the flag to false instead of restoring it, so scopes must not be nested.
  // The reload methods close the one around the load before they open the next.
  PeriodChangeScope() { g_periodChanging = true; }
  ~PeriodChangeScope() { g_periodChanging = false; }
  PeriodChangeScope(const PeriodChangeScope&) = delete;
  PeriodChangeScope& operator=(const PeriodChangeScope&) = delete;
};

// Goes by the lowest bit of the character code: 'I' is 73 and counts, 'D' is 68 and does not.
bool isLetterPeriod(char p) { return (p & 1) != 0; }

void warn(HWND owner, UINT id) {
  MessageBox(owner, app::loadString(id).c_str(), app::applicationTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// These plots are recalculated on every reload, even when their own security is not the one
// replaced.
bool recalculatedWithAll(Plot* p) { return dynamic_cast<FormulaSignalPlot*>(p) || dynamic_cast<IndicatorPlot*>(p); }

}  // namespace

// Does nothing unless a fundamentals window is open and a provider of security windows is set.
void ChartMdi::followWithFundamentals(Security* security) {
  if (!fundamentalsWindow || !security) return;
  if (chart::SecurityWindows* windows = chart::securityWindows()) windows->showFundamentals(*this, security);
}

// Called with old equal to replacement, it takes in new records of the same object: the window
// stays registered, nothing is released and the chart is not marked as modified. With two
// different objects, the window is unregistered from the old one first, and the old one goes back
// to the loader after the lists and plots have moved to the new.
int16_t ChartMdi::reloadSecurities(Security* old, Security* replacement) {
  if (!chart || !replacement) return 0;
  const bool differ = old != replacement;
  if (differ && old) {
    old->removeClient(this, &ChartMdi::onSecurityEvent);
    std::erase(registered, old);
  }
  if (suppliedSecurities.empty()) suppliedSecurities.push_back(replacement);
  else swapIn(suppliedSecurities, old, replacement);
  swapIn(chart->securities, old, replacement);
  if (chart->startupRecord) swapIn(chart->startupRecord->securities, old, replacement);
  if (chart->primarySecurity == old) chart->primarySecurity = replacement;
  securityPeriod = static_cast<char>(replacement->period);

  chart->computeCalendar();
  if (differ) chart->showLatest();
  // A view of fewer than 5 bars is reset, even when the same security just got new records.
  if (chart->barsShown < 5) chart->resetView(replacement);
  chart->updateScrollBar();
  for (Plot* p : chart->getAllPlots()) {
    if (!p) continue;
    if (old && p->getSecurity() == old) {
      // Columns of the old records are stale, and a box size set since
      // the chart was read went with them.
      if (auto* pf = dynamic_cast<PointFigurePlot*>(p)) {
        pf->invalidate();
        pf->restoreDefaultBoxSize();
      }
      p->setSecurity(replacement);
      p->recalculate(nullptr, nullptr);
    } else if (recalculatedWithAll(p)) {
      p->recalculate(nullptr, nullptr);
    }
  }
  if (differ) {
    // Registering twice would call the window twice for every event.
    if (std::find(registered.begin(), registered.end(), replacement) == registered.end()) {
      replacement->addClient(this, &ChartMdi::onSecurityEvent);
      registered.push_back(replacement);
    }
    // An open fundamentals report follows, before the old security goes.
    followWithFundamentals(replacement);
    // Must stay after the plot loop: until then plots still point at the old security.
    if (old && securityLoader) securityLoader->release(old);
  }
  chart->updateTitleLine(replacement);
  chart->refreshPanes();
  // A name longer than the buffer is cut to fit.
  std::snprintf(description, sizeof description, "%s", replacement->name.gets());
  chart->resetCursorDate();
  if (differ) setModified(1);
  layoutChart();
  // Without a session, real-time data is opened, starting from the startup record's first security
  // when there is one. With a session, just the replacement's intraday data is asked for again.
  if (!chart->sessionInfo) {
    Security* first = chart->startupRecord && !chart->startupRecord->securities.empty()
                          ? chart->startupRecord->securities.front()
                          : replacement;
    chart->openRealTime(first, false, false);
  } else {
    chart->reloadIntraday(replacement);
  }
  return 1;
}

// Leaves the chart with this one security, on which all plots that had a security now stand.
// Unlike reloadSecurities it does not mark the chart as modified.
int16_t ChartMdi::replaceSecurities(Security* security) {
  if (!chart || !security) return 0;
  // The securities given up stop calling this window and go back to the
  // loader once each, as a reload gives up its old one.
  std::vector<Security*> given;
  // The new security is left out, so it is not released when the chart held it already, and one
  // listed twice is given up once.
  for (Security* s : chart->securities)
    if (s && s != security && std::find(given.begin(), given.end(), s) == given.end()) given.push_back(s);
  for (Security* s : given) {
    s->removeClient(this, &ChartMdi::onSecurityEvent);
    std::erase(registered, s);
    s->closeRealTimeData();
  }
  chart->securities.assign(1, security);
  suppliedSecurities.assign(1, security);
  if (chart->startupRecord) chart->startupRecord->securities.assign(1, security);
  chart->primarySecurity = security;
  securityPeriod = static_cast<char>(security->period);
  // Plots without a security of their own keep none.
  for (Plot* p : chart->getAllPlots())
    if (p && p->getSecurity()) {
      if (auto* pf = dynamic_cast<PointFigurePlot*>(p)) pf->invalidate();
      p->setSecurity(security);
    }
  chart->computeCalendar();
  chart->resetView(security);
  chart->updateScrollBar();
  if (std::find(registered.begin(), registered.end(), security) == registered.end()) {
    security->addClient(this, &ChartMdi::onSecurityEvent);
    registered.push_back(security);
  }
  if (!given.empty()) followWithFundamentals(security);
  // Comes after the plots were moved to the new security, so no plot points at a released one.
  for (Security* s : given)
    if (securityLoader) securityLoader->release(s);
  // A request answered earlier will not report its end to a window that registers late, so the
  // event is sent again here.
  if (Chart::isAnswered(security)) security->notifyClients(SEC_EVENT_REQUEST_FINISHED, 0, 0, 0);
  for (Plot* p : chart->getAllPlots())
    if (p && p->getSecurity()) p->recalculate(nullptr, nullptr);
  chart->updateTitleLine(security);
  chart->refreshPanes();
  std::snprintf(description, sizeof description, "%s", security->name.gets());
  chart->resetCursorDate();
  layoutChart();
  chart->reloadIntraday(security);
  return 1;
}

// Adds the security to the chart's list and registers the window, both at most once, since a
// second registration would double the events. Plots are not touched.
int16_t ChartMdi::addSecurity(Security* security) {
  if (!chart || !security) return 0;
  suppliedSecurities.push_back(security);
  if (std::find(chart->securities.begin(), chart->securities.end(), security) == chart->securities.end())
    chart->securities.push_back(security);
  if (std::find(registered.begin(), registered.end(), security) == registered.end()) {
    security->addClient(this, &ChartMdi::onSecurityEvent);
    registered.push_back(security);
  }
  if (Chart::isAnswered(security)) security->notifyClients(SEC_EVENT_REQUEST_FINISHED, 0, 0, 0);
  chart->reloadIntraday(security);
  return 1;
}

bool ChartMdi::periodChangeUnderWay() { return g_periodChanging; }

// Brings all securities of the chart to a new period, by reloading or by converting in place.
// Returns 1 when at least one changed, otherwise 0. It refuses to start while another period
// change is running.
int16_t ChartMdi::changePeriod(char newPeriod, int32_t barInterval, bool force) {
  if (g_periodChanging) return 0;
  const char oldPeriod = displayPeriod;
  Security* primary = chart ? chart->primarySecurity : nullptr;
  if ((oldPeriod != newPeriod && (isLetterPeriod(oldPeriod) || isLetterPeriod(newPeriod))) ||
      (!force && chart && chart->period == 'I' && primary && primary->barLength != barInterval) || force)
    setModified(1);
  char p = newPeriod;
  // Between two periods that are both not letter periods the old one is kept, so the request has
  // no effect on the period.
  if (!isLetterPeriod(oldPeriod) && !isLetterPeriod(newPeriod)) p = oldPeriod;
  displayPeriod = p;
  if (!chart) return 0;
  const char oldChartPeriod = chart->period;
  chart->period = p;
  int16_t changed = 0;
  // Runs over a copy, because the reloads below change the chart's own list.
  for (Security* s : std::vector<Security*>(chart->securities)) {
    if (!s) continue;
    const bool intraday = s->period == PERIOD_INTRADAY;
    if (s->period == p && !intraday && !force) continue;
    // Intraday records are not converted to another period: the security is loaded again. A forced
    // change takes this way for the others too.
    if ((intraday || force) && p != 'I') {
      changed |= reloadInPeriod(s, p);
    } else if (p == 'I') {
      // Already intraday with the wanted bar length, so there is nothing to reload unless forced.
      if (intraday && s->barLength == barInterval && !force) continue;
      changed |= reloadAsIntraday(s, barInterval);
    } else if (s->convertPeriod(static_cast<PeriodCode>(p), 1)) {
      changed = 1;
    }
  }
  chart->updateTitleLine(chart->primarySecurity);
  if (changed) {
    chart->computeCalendar();
    chart->resetView(chart->primarySecurity);
    chart->updateScrollBar();
    for (Plot* pl : chart->getAllPlots()) {
      if (!pl) continue;
      if (Security* s = pl->getSecurity()) pl->setSecurity(s);
      pl->recalculate(nullptr, nullptr);
    }
    chart->refreshPanes();
    if (chart->primarySecurity && chart->primarySecurity->period != PERIOD_INTRADAY &&
        chart->primarySecurity->recordCount > 1)
      chart->viewAll(0);
    layoutChart();
  } else if (isLetterPeriod(oldPeriod) || isLetterPeriod(newPeriod)) {
    displayPeriod = oldPeriod;
    chart->period = oldChartPeriod;
    chart->updateTitleLine(chart->primarySecurity);
  }
  return changed;
}

// Loads a fresh copy through the security's written reference and puts it in place of s. Returns 1
// when the copy was taken. Each way out after a load that gave a copy either releases it or hands
// it to reloadSecurities, which releases s instead.
int16_t ChartMdi::reloadInPeriod(Security* s, char p) {
  if (!securityLoader) return 0;
  VString reference;
  s->writeReference(reference, nullptr);
  Security* loaded = nullptr;
  {
    PeriodChangeScope scope;
    // The scope ends with the load, so the flag is down again before a warning box opens.
    loaded = securityLoader->loadReference(&reference, 0, 0, LOAD_DEFAULT);
  }
  if (loaded && !loaded->isValid()) {
    securityLoader->release(loaded);
    loaded = nullptr;
  }
  if (!loaded) {
    warn(m_hWnd, chart::kIdsReloadFailed);
    return 0;
  }
  // The loader may answer with the security already shown; the release then balances this load. A
  // copy without records is accepted while the server is connected, and refused with a warning
  // otherwise.
  if (loaded == s || (loaded->recordCount <= 0 && !RTServer::IsConnected())) {
    // Nothing better than what is shown: the old data stays.
    if (loaded != s) warn(m_hWnd, chart::kIdsReloadEmpty);
    securityLoader->release(loaded);
    return 0;
  }
  // Shown in the new period before it replaces the old, so that a copy
  // that cannot take the period never reaches the chart.
  if (!loaded->convertPeriod(static_cast<PeriodCode>(p), 1) && loaded->period != p) {
    securityLoader->release(loaded);
    warn(m_hWnd, chart::kIdsReloadFailed);
    return 0;
  }
  PeriodChangeScope scope;
  reloadSecurities(s, loaded);
  return 1;
}

// Like reloadInPeriod, but for intraday bars of the given length, and a failure returns 0 without
// a message. Session settings must be there or be captured from s first, or nothing is loaded.
int16_t ChartMdi::reloadAsIntraday(Security* s, int32_t barInterval) {
  if (!securityLoader) return 0;
  if (!ownSessionSettings && !captureLoadSettings(s)) return 0;
  VString reference;
  s->writeReference(reference, nullptr);
  Security* loaded = nullptr;
  {
    PeriodChangeScope scope;
    loaded = securityLoader->loadIntradayReference(&reference, barInterval, char(barKind));
  }
  if (!loaded) return 0;
  // An invalid copy, or the same object again, is released and the chart keeps what it shows.
  if (!loaded->isValid() || loaded == s) {
    securityLoader->release(loaded);
    return 0;
  }
  if (chart) chart->historyRangeMode = 0;
  PeriodChangeScope scope;
  reloadSecurities(s, loaded);
  // Comes after the replacement, when the chart already holds the new copy; s may have been
  // released by then and must not be used.
  loaded->convertPeriod(PERIOD_INTRADAY, barInterval);
  return 1;
}
