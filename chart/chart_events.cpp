// What a chart does when one of its securities reports a change: records
// appended or revised, the first history block, the request's status, a
// new name. Live updates repaint only the bars that changed while the
// panes' ranges still fit.
#include <algorithm>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/indicator_plot.h"
#include "chart/chart_defaults.h"
#include "chart/label.h"
#include "chart/price.h"
#include "chart/plot.h"
#include "chart/securityplot.h"
#include "chart/verticalaxis.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "secdb/security.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/window_access.h"

namespace {

// Brings the chart's dates, plots, scroll range and panes in line with a security event.
// onSecurityEvent sends new or revised bars to extendForNewRecords, a loaded block to
// takeFirstData and a finished request to onRequestStatus, which may end in completeData. These
// paths share the shown view (firstShown, lastShown, barsShown), the calendar and the scroll
// fields, and keep one order: dates, plot values, pane ranges, painting, because later steps read
// what earlier ones set. refitPanes returns 1 once it has laid the chart out again, and its
// callers then stop painting.
bool minuteBars(const Security* s) { return s && s->period == PERIOD_INTRADAY && s->barLength <= -1; }

// A mouse drag with a rubber band, or a held scroll position, keeps the
// view where it is.
bool viewHeld(Chart& c) {
  if (c.isScrollHeld()) return true;
  // A shown band counts only while the mode has a bit of 0x41 set; in other modes the panes are
  // not asked.
  if (!(c.getMode() & 0x41)) return false;
  for (GraphWindow* g : c.getGraphWindows())
    if (g && g->bandShown) return true;
  return false;
}

// A null s matches a plot of whichever security. Passing false for alwaysReady finds the plots
// that reloadPricePlots leaves out.
bool holdsPlotOf(GraphWindow* g, const Security* s, bool alwaysReady) {
  for (Plot* p : g->getPlots())
    if (p && (p->isAlwaysReady() != 0) == alwaysReady && (!s || p->getSecurity() == s)) return true;
  return false;
}

bool holdsFormulaOrIndicator(GraphWindow* g) {
  for (Plot* p : g->getPlots())
    if (dynamic_cast<FormulaSignalPlot*>(p) || dynamic_cast<IndicatorPlot*>(p)) return true;
  return false;
}

// A captionId of 0 gives the application's title. MessageBox returns after the user has dismissed
// it, so the caller's next step waits until then.
void messageBox(UINT textId, UINT captionId, UINT style, bool ownedByFrame, HWND fallback) {
  const std::string text = app::loadString(textId);
  const std::string caption = captionId ? app::loadString(captionId) : app::applicationTitle();
  HWND owner = ownedByFrame ? app::mainFrameWindow() : nullptr;
  MessageBox(owner ? owner : fallback, text.c_str(), caption.c_str(), style);
}

}  // namespace

bool Chart::isAnswered(const Security* s) { return s && s->rtDisabled != 0 && !s->IsHistoryPending(); }

// Null entries do not hold the answer back, and an empty list counts as answered, although
// isAnswered itself is false for null.
bool Chart::allSecuritiesAnswered() const {
  for (const Security* s : securities)
    if (s && !isAnswered(s)) return false;
  return true;
}

// A date outside the view goes to the right end, not to the nearer edge. With a view of days 10 to
// 20 and a limit of 18, day 5 and day 19 both become 18, while 15 stays.
Date Chart::clampToView(const Date& d, const Date& limit) const {
  if (d < firstShown || d > lastShown || d > limit) return lastShown < limit ? lastShown : limit;
  return d;
}

int16_t Chart::onSecurityEvent(int32_t code, void* record) {
  ++securityEventsSeen;
  auto* r = static_cast<SecurityEventRecord*>(record);
  Security* s = r ? r->security : nullptr;
  if (!s || std::find(securities.begin(), securities.end(), s) == securities.end()) return 0;
  switch (code) {
    case SEC_EVENT_RECORDS_ADDED:
    case SEC_EVENT_RECORDS_REPLACED:
      appendRecords(s, int32_t(r->a), false);
      break;
    case SEC_EVENT_LAST_RECORD_UPDATED:
      appendRecords(s, int32_t(r->a), true);
      break;
    case SEC_EVENT_HISTORY_LOADED:
      // The two dates in either order.
      takeFirstData(s, 0, DateValue(std::max(r->b, r->c)), DateValue(std::min(r->b, r->c)));
      break;
    case SEC_EVENT_REQUEST_FINISHED:
      updateFiller();
      onRequestStatus(s, int32_t(r->a));
      break;
    case SEC_EVENT_QUOTE_CHANGED:
      if (chartMdi) {
        VString title;
        chartMdi->buildTitle(title, securities);
        // The title is set only when it differs from the window's text. The buffer holds 511
        // characters, so a longer title compares as different and is set again.
        char current[512] = {0};
        if (chartMdi->m_hWnd) ::GetWindowText(chartMdi->m_hWnd, current, int(sizeof current));
        if (std::string(title.gets()) != current) chartMdi->VMdiView::setTitle(title.gets());
        updateTitleLine(nullptr);
      }
      break;
    default:
      break;
  }
  return 0;
}

int16_t Chart::appendRecords(Security* security, int32_t newCount, bool revised) {
  extendForNewRecords(security, newCount, revised);
  if (chartMdi) chartMdi->refreshDataSheet();
  return 0;
}

void Chart::extendForNewRecords(Security* security, int32_t newCount, bool revised) {
  // The old values are taken before computeCalendar overwrites them; the comparisons below decide
  // from them whether to scroll, lay out or repaint the dates.
  const int32_t oldAxisWidth = axisLabelWidth;
  const int32_t oldPeriods = calendarPeriods;
  const Date oldEnd = calendarEnd;
  const PeriodCode p = static_cast<PeriodCode>(period);
  computeCalendar();
  if (calendarEnd.value != oldEnd.value || calendarPeriods != oldPeriods) {
    // The blank bars are taken off the calendar's end, so that the cursor dates are not moved into
    // the empty right margin.
    Date limit = calendarEnd;
    if (chartMdi) subPeriods(limit, chartMdi->blankBars, p);
    // firstShown is the anchor and lastShown is derived from it: 100 shown bars end 99 periods
    // later. Following the new data is left to scrollTo further down.
    lastShown = firstShown;
    addPeriods(lastShown, barsShown - 1, p);
    cursorDate = clampToView(cursorDate, limit);
    prevCursorDate = clampToView(prevCursorDate, limit);
    // A previous view that stood at the end of its scroll range moves along with the new end; one
    // scrolled back keeps its first date.
    if (prevScrollPos == prevScrollMax) {
      prevLastShown = calendarEnd;
      prevFirstShown = prevLastShown;
      subPeriods(prevFirstShown, prevBarsShown - 1, p);
    } else {
      prevLastShown = prevFirstShown;
      addPeriods(prevLastShown, prevBarsShown - 1, p);
    }
  }
  const int32_t keptPos = scrollPos, keptStep = scrollLineStep;
  const bool answered = isAnswered(security);
  if (answered) {
    recalculatePlots(security, oldPeriods, newCount, revised);
  } else {
    reloadPricePlots(security, oldPeriods, false);
  }
  // recomputeScrollRange has already moved scrollPos by the growth. The old position is put back
  // so that scrollTo below makes the move and paints it. With no earlier scroll step the range is
  // new and its position stands.
  if (keptStep != 0) scrollPos = keptPos;
  // A held view stops here: dates and plot values are up to date, and the painting is left out.
  if (viewHeld(*this)) return;
  updateTitleLine(security);
  // m is the right margin with the new bars added back. From 0 up the view follows the data; below
  // 0 it stays where it is.
  const int32_t m = freeRightMargin() + newCount;
  if (!answered && m < 0) {
    if (dataWindow) dataWindow->invalidateAll();
    return;
  }
  const int32_t posBefore = scrollPos;
  if (m >= 0 && calendarPeriods != oldPeriods) scrollTo(scrollPos + newCount);
  // A scroll painted the date axis where it moved: the new bars' dates.
  const bool scrolled = scrollPos != posBefore;
  // k counts bars back from the right edge, the margin m included. With m = 3 and one new bar k is
  // 4: d lies 3 periods before lastShown, and k - m = 1 bar is tested from there.
  int32_t k = m + newCount + (revised ? 1 : 0);
  if (m >= 0) {
    Date d = lastShown;
    subPeriods(d, k - 1, p);
    if (refitPanes(oldAxisWidth, d, k - m, answered)) return;
  }
  bool dataRedraw = false;
  if (answered) {
    // The data window shows the bar at the cursor, so it is redrawn when some pane's earliest
    // change is at or before that bar. A date of 0 means the pane has no change.
    if (dataWindow && !(cursorDate > lastShown))
      for (GraphWindow* g : graphWindows) {
        Date e;
        if (g && g->earliestChangeDate(e).value != 0 && !(e > cursorDate)) dataRedraw = true;
      }
    // The last bars are painted below (k grows by one there): each pane
    // then paints once, its change and its last bars together.
    const bool lastBarsFollow = k + 1 > 0;
    auto* axis = dynamic_cast<GraphWindow*>(dateAxis);
    for (GraphWindow* g : graphWindows)
      if (g && g != axis) g->repaintFromChange(axis, firstShown, barsShown, !lastBarsFollow);
  }
  k += 1;
  if (period == 'I' && minuteBars(security)) {
    // Empty trailing bars were drawn as gaps: they count with the new ones.
    Date d = lastShown;
    // d starts at the first bar not yet counted: with k = 2 that is lastShown less 2 periods. The
    // walk ends at a bar with a close, at a date without a record, or after barsShown steps.
    subPeriods(d, k, p);
    for (int guard = 0; guard < barsShown; ++guard) {
      const int32_t i = security->indexOfDate(d);
      if (i < 0 || security->closeAt(i) != MISSING_VALUE_FLOAT) break;
      ++k;
      subPeriods(d, 1, p);
    }
  }
  if (k > 0) {
    if (dataWindow && !dataRedraw) {
      Date from = lastShown;
      subPeriods(from, k - 1, p);
      if (!(cursorDate < from) && !(cursorDate > lastShown)) dataRedraw = true;
    }
    // The date axis is repainted only when the calendar changed and no scroll has already painted
    // it.
    invalidateLastBars(k, !scrolled && (calendarEnd.value != oldEnd.value || calendarPeriods != oldPeriods));
  }
  if (dataRedraw && dataWindow) dataWindow->invalidateAll();
}

void Chart::recalculatePlots(Security* security, int32_t oldPeriods, int32_t newCount, bool revised) {
  bool changed = true;
  if (calendarPeriods != oldPeriods) recomputeScrollRange();
  else if (newCount == 0 && !revised) changed = false;
  bool missingRun = newCount == 0;
  if (!missingRun) {
    missingRun = true;
    // The record before the new ones is tested too: with 100 records and 2 new ones, indexes 97 to
    // 99. One close among them ends the missing run. The lower bound of 0 covers a count as large
    // as the record list.
    for (int32_t i = std::max(0, security->recordCount - newCount - 1); i < security->recordCount; ++i)
      if (security->closeAt(i) != MISSING_VALUE_FLOAT) missingRun = false;
  }
  const std::vector<Plot*> plots = getAllPlots();
  // When the run brings no close, the security and price plots are still extended, but the
  // costlier rest is not recalculated; clearing changedFrom keeps an older change date from being
  // taken for a new one.
  if (changed && !hasBatchSettings && !security->offline && missingRun) {
    for (Plot* p : plots) {
      if (dynamic_cast<SecurityPlot*>(p) || dynamic_cast<Price*>(p)) {
        p->recalculateRange(&firstShown, &lastShown, newCount, revised ? 1 : 0);
      } else if (p) {
        p->changedFrom = Date(DateValue(0));
      }
    }
    return;
  }
  // The view has not scrolled yet, so the range is calculated newCount periods past lastShown, for
  // the bars about to come into view.
  Date d = lastShown;
  addPeriods(d, newCount, static_cast<PeriodCode>(period));
  const bool all = allSecuritiesAnswered();
  auto recalc = [&](Plot* p) {
    if (changed) p->recalculateRange(&firstShown, &d, newCount, revised ? 1 : 0);
    else p->recalculate(nullptr, nullptr);
  };
  // The bar before the new ones is checked for alerts again after a revision or on minute bars:
  // one new bar then gives a count of 2.
  const int32_t extra = revised || (period == 'I' && minuteBars(security)) ? 1 : 0;
  for (Plot* p : plots) {
    if (!p) continue;
    // Always-ready plots were already calculated by reloadPricePlots while the request was still
    // running.
    if (!changed && p->isAlwaysReady()) continue;
    auto* formula = dynamic_cast<FormulaSignalPlot*>(p);
    auto* indicator = dynamic_cast<IndicatorPlot*>(p);
    if (p->getSecurity() == security && !formula && !indicator) {
      p->setSecurity(security);
      recalc(p);
    } else if (formula) {
      if (formula->isReady()) {
        if (changed) recalc(p);
        else p->recalculate(nullptr, nullptr);
      }
    } else if (all && indicator) {
      // An indicator waits until all securities are answered, whereas a formula goes by its own
      // isReady.
      recalc(p);
    }
    if (formula && chartMdi && chartMdi->formulaAlerts) p->checkAlerts(newCount + extra);
  }
}

int16_t Chart::refitPanes(int32_t oldAxisWidth, const Date& from, int32_t n, bool answered) {
  // While refits are held the result is 0, as if the panes fitted, and the callers go on with
  // their normal painting.
  if (refitHeld) return 0;
  const PeriodCode p = static_cast<PeriodCode>(period);
  bool anyWhole = false;
  for (GraphWindow* g : graphWindows) {
    if (!g || g == dateAxis) continue;
    Date start = from;
    int32_t c = n;
    // Once the data is answered, a plot may have changed further back than the new bars, so the
    // test widens to the pane's earliest change, but not past firstShown. If n is 1 and the change
    // lies 5 periods before from, c is 6.
    if (answered) {
      g->earliestChangeDate(start);
      if (start.value == 0) start = from;
      else if (start < firstShown) start = firstShown;
      if (!(from > start)) start = from;
      else c = std::min(n + periodsBetween(from, start, p), barsShown);
    }
    const bool whole =
        !g->fitsVerticalRange(start, c) || (answered && g->getRangeMode() != 3 && g->hasSignalAtLastBar(n));
    if (whole) {
      anyWhole = true;
      g->setShowViewFrame(0);
      g->recomputeVerticalRange(0, true);
      // The scale first: its drawing places the rows of the pane's grid.
      if (Graph* pane = g->getPane())
        if (ChartWindow* scale = pane->getVerticalAxis()) scale->updateNow();
      g->invalidateInPlace();
    }
  }
  if (anyWhole) {
    for (GraphWindow* g : graphWindows)
      if (g && g != dateAxis) g->setShowViewFrame(0);
    setShowViewFrame(0);
  }
  AxisWidthInputs inputs = axisWidthInputs();
  int32_t width = measuredAxisWidth_;
  // Measuring needs an open port, so the width is kept until its inputs change. If the port does
  // not open, -1 is stored and the next call measures again.
  if (width < 0 || !(inputs == measuredAxisInputs_)) {
    VPort port(this);
    const bool opened = port.open();
    width = opened ? computeAxisWidth(port) : axisLabelWidth;
    measuredAxisWidth_ = opened ? width : -1;
    measuredAxisInputs_ = std::move(inputs);
  }
  if (width != oldAxisWidth && chartMdi) {
    chartMdi->layoutChart();
    return 1;
  }
  return 0;
}

// The result is the key under which refitPanes keeps the measured width. A value that
// computeAxisWidth reads must be in here too, or a change to it would leave an old width in use.
Chart::AxisWidthInputs Chart::axisWidthInputs() const {
  AxisWidthInputs in;
  in.scales.reserve(graphs.size());
  // A null graph or one without a vertical axis still adds an entry, so that positions in the list
  // match those in graphs.
  for (Graph* g : graphs) {
    AxisWidthInputs::Scale s;
    s.axis = g ? g->getVerticalAxis() : nullptr;
    if (auto* v = dynamic_cast<const VerticalAxis*>(s.axis))
      s.low = v->valueLow, s.high = v->valueHigh, s.decimals = v->pane ? v->decimalLabels : int16_t(-1),
      s.step = v->stepIndex;
    in.scales.push_back(s);
  }
  in.user = userTextFont != 0;
  if (in.user && textFont) in.face = textFont->face(), in.points = textFont->points(), in.italic = textFont->italic();
  else in.face = chart::defaultFaceName();
  in.fontHeight = labelFontHeight;
  in.axisWidth = axisLabelWidth;
  in.printing = chartPrinting();
  return in;
}

void Chart::invalidateLastBars(int32_t k, bool datesChanged) {
  if (k <= 0) return;
  auto* axis = dynamic_cast<GraphWindow*>(dateAxis);
  for (GraphWindow* g : graphWindows) {
    if (!g || g == axis) continue;
    // The repaint starts one bar before the last k: with 100 shown bars and k = 2, at index 97.
    // The date axis supplies x where it can, so that the panes are cut at the same place.
    const int32_t x = axis ? axis->barX(barsShown - k - 1) : g->barX(barsShown - k - 1);
    g->invalidateLastBars(x, k);
  }
  if (!datesChanged) return;
  for (VWindow* c : children_)
    if (auto* a = dynamic_cast<DateAxis*>(c)) a->invalidateLastBars(a->barX(barsShown - k - 1), k);
}

// Loads the always-ready plots of one security while its request is still running. With shift, the
// calendar's growth goes into dateAxisShift: from 100 to 130 periods adds 30.
void Chart::reloadPricePlots(Security* security, int32_t oldPeriods, bool shift) {
  if (calendarPeriods != oldPeriods) {
    recomputeScrollRange();
    if (shift) dateAxisShift += calendarPeriods - oldPeriods;
  }
  for (Plot* p : getAllPlots())
    if (p && p->isAlwaysReady() && p->getSecurity() == security) {
      p->setSecurity(security);
      p->recalculate(nullptr, nullptr);
    }
}

void Chart::recomputeScrollRange() {
  const PeriodCode per = static_cast<PeriodCode>(period);
  Date s = calendarEnd;
  subPeriods(s, barsShown - 1, per);
  // p is the distance from the calendar's start to the first bar of the rightmost view, which is
  // the highest scroll position. At 0 or below everything fits and the bar is reset.
  const int32_t p = periodsBetween(s, calendarStart, per);
  if (p > 0) {
    if (scrollLineStep != 0 && scrollMax != 0) {
      // Position and maximum grow alike, which keeps the distance to the right end: when the
      // maximum goes from 150 to 152, position 40 becomes 42.
      const int32_t growth = p - scrollMax;
      scrollMax = p;
      scrollPos += growth;
      prevScrollPos += growth;
      prevScrollMax += growth;
    } else {
      // A line step is a fifteenth of the view and at least 1: 100 bars give 6, 10 bars give 1.
      scrollLineStep = std::max(1, barsShown / 15);
      scrollPageStep = barsShown;
      scrollPos = scrollMax = prevScrollPos = prevScrollMax = p;
    }
    scrollRatio = scrollPos ? float(scrollPos) / float(p) : 0.0f;
    prevScrollRatio = prevScrollPos ? float(prevScrollPos) / float(p) : 0.0f;
    const int32_t keptShift = dateAxisShift;
    updateScrollBar();
    dateAxisShift = keptShift;
  } else {
    resetScrollBar();
    prevScrollPos = prevScrollMax = 0;
    prevScrollRatio = 0.0f;
  }
}

int16_t Chart::takeFirstData(Security* security, int32_t, DateValue lastDate, DateValue firstDate) {
  const int32_t oldAxisWidth = axisLabelWidth, oldPeriods = calendarPeriods;
  const PeriodCode p = static_cast<PeriodCode>(period);
  // Both answers are taken before the calendar and view change below, since they describe the
  // chart as it was before this block.
  const bool wasEmpty = lastShown.value == 0 || calendarPeriods == 0;
  const bool follow = wasEmpty || freeRightMargin() >= 0;
  const int32_t blank = chartMdi ? chartMdi->blankBars : 0;
  if (security->recordCount > 0) {
    const Date first = security->recordDate(0), last = security->recordDate(security->recordCount - 1);
    Date end = last;
    addPeriods(end, blank, p);
    // For this kind of intraday bar the block replaces the calendar. Otherwise the calendar only
    // widens, so a second security with a shorter history does not cut the first one's dates.
    if (security->period == PERIOD_INTRADAY && security->barLength >= 1) {
      calendarStart = first;
      calendarEnd = end;
    } else {
      if (wasEmpty || first < calendarStart) calendarStart = first;
      if (wasEmpty || end > calendarEnd) calendarEnd = end;
    }
    calendarStart.valid = calendarEnd.valid = 1;
  }
  calendarPeriods = periodsBetween(calendarEnd, calendarStart, p);
  if (follow) lastShown = calendarEnd;
  if (barsShown < 5) resetView(primarySecurity);
  // This comes after resetView, so that firstShown is derived from the final barsShown.
  firstShown = lastShown;
  subPeriods(firstShown, barsShown - 1, p);
  if (chartMdi && chartMdi->pointFigure && primarySecurity && chartMdi->templatePath.len() > 0)
    chartMdi->pointFigure->setStartDate(firstShown);
  for (GraphWindow* g : graphWindows)
    if (g) g->setView(firstShown, barsShown);
  if (auto* axis = dynamic_cast<ChartWindow*>(dateAxis)) axis->setView(firstShown, barsShown);
  if (prevLastShown.value == 0 || prevBarsShown == 0) {
    prevLastShown = lastShown;
    prevBarsShown = barsShown;
  }
  prevFirstShown = prevLastShown;
  subPeriods(prevFirstShown, prevBarsShown - 1, p);
  if (security->indexOfDate(prevCursorDate) < 0) prevCursorDate = prevLastShown;
  if (security->indexOfDate(cursorDate) < 0) cursorDate = lastShown;
  reloadPricePlots(security, oldPeriods, true);
  updateTitleLine(security);
  if (viewHeld(*this)) return 0;
  const bool inView = !(Date(firstDate) < firstShown) && !(Date(lastDate) > lastShown);
  if (refitPanes(oldAxisWidth, firstShown, barsShown, false)) return 0;
  if (!wasEmpty) refreshTitleDates();
  if (inView) {
    for (GraphWindow* g : graphWindows)
      if (g && g != dateAxis && holdsPlotOf(g, security, true)) g->invalidateAll();
    for (VWindow* c : children_)
      if (auto* a = dynamic_cast<DateAxis*>(c)) a->invalidateAll();
  }
  if (chartMdi) chartMdi->refreshDataSheet();
  return 0;
}

int16_t Chart::onRequestStatus(Security* security, int32_t status) {
  const bool all = allSecuritiesAnswered();
  setLoadingIndicator(!all);
  if (all) flags &= uint8_t(~0x02);
  auto closeWindow = [&] {
    // The close is posted, not sent, so the window handles it after this method has returned
    // instead of in the middle of it.
    if (chartMdi && chartMdi->m_hWnd) ::PostMessage(chartMdi->m_hWnd, WM_CLOSE, 0, 0);
  };
  switch (status) {
    case 0:
      completeData(security);
      break;
    case -1:
      messageBox(chart::kIdsRequestRefused, 0, MB_OK | MB_ICONINFORMATION, false, hwnd());
      closeWindow();
      break;
    case -3:
      messageBox(chart::kIdsSymbolUnknown, 0, MB_OK | MB_ICONINFORMATION, false, hwnd());
      closeWindow();
      break;
    case -5:
      messageBox(chart::kIdsLowMemoryText, chart::kIdsLowMemoryCaption, MB_OK | MB_ICONEXCLAMATION, false, hwnd());
      closeWindow();
      break;
    case -7:
      messageBox(chart::kIdsNotEntitled, 0, MB_OK | MB_ICONSTOP, true, hwnd());
      closeWindow();
      break;
    case -8:
      // Without new data a chart that already has records is completed and stays open; one without
      // records is closed.
      if (security->recordCount > 0) {
        messageBox(chart::kIdsNoNewData, 0, MB_OK | MB_ICONINFORMATION, false, hwnd());
        completeData(security);
      } else {
        messageBox(chart::kIdsNoData, 0, MB_OK | MB_ICONINFORMATION, false, hwnd());
        closeWindow();
      }
      break;
    default:
      break;
  }
  return 0;
}

void Chart::completeData(Security* security) {
  const bool all = allSecuritiesAnswered();
  const int32_t oldAxisWidth = axisLabelWidth;
  recalculatePlots(security, calendarPeriods, 0, false);
  const int32_t blank = chartMdi ? chartMdi->blankBars : 0;
  // Too few bars to fill the view: 40 periods and 5 blank bars in a view of 100 call viewAll, and
  // the pane work below is left out.
  if (calendarPeriods + blank < barsShown) {
    viewAll(0);
    return;
  }
  if (refitPanes(oldAxisWidth, firstShown, barsShown, false)) return;
  for (GraphWindow* g : graphWindows) {
    if (!g || g == dateAxis || g->needsRecompute) continue;
    // Panes holding just always-ready plots were painted as their data came in. Those with
    // formulas or indicators wait for the last security's answer.
    if (!(holdsPlotOf(g, nullptr, false) || (all && holdsFormulaOrIndicator(g)))) continue;
    if (serverReloadRequested) g->invalidateAll();
    else g->update();
  }
  if (isAnswered(security)) serverReloadRequested = 0;
}
