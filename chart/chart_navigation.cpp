// Moving about a chart: the scroll bar, the zoom steps, View All and View
// Previous, the panes' vertical refits and block zooms, the scroll hold,
// box zoom by dates and stepping the cursor date by keys.
//
// Every zoom or view change saves the view first, so that View Previous can
// swap back to it. Scrolling moves the pixels the panes already have and
// paints only the strip that the move uncovers; the panes refit their
// vertical ranges only for jumps of half a page or more.
#include <algorithm>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/plot.h"
#include "platform/vclwin/vcontrols.h"
#include "secdb/security.h"

namespace {

// Only the first panes take part in the pixel scroll.
constexpr size_t kScrolledPanes = 50;

float ratioOf(int32_t pos, int32_t max) { return pos && max ? float(pos) / float(max) : 0.0f; }

template <class F>
void eachPaneOrAxis(Chart& c, F&& f) {
  for (VWindow* w : c.children()) {
    if (auto* g = dynamic_cast<Graph*>(w)) f(static_cast<ChartWindow*>(g));
    else if (auto* a = dynamic_cast<DateAxis*>(w)) f(static_cast<ChartWindow*>(a));
  }
}

}  // namespace

// ----- Scroll bar ------------------------------------------------------------------------------

bool Chart::updateScrollBar() {
  if (!scrollBar) return false;
  dateAxisShift = 0;
  scrollBar->reportChanges(false);
  const PeriodCode p = static_cast<PeriodCode>(period);
  PointFigurePlot* pf = chartMdi ? chartMdi->pointFigure : nullptr;
  if (pf && primarySecurity) {
    const int32_t usable = std::max(0, primarySecurity->recordCount - 30);
    firstShown = pf->getViewStartDate();
    barsShown = std::min(periodsBetween(lastShown, firstShown, p) + 1, primarySecurity->recordCount - 30);
    scrollMax = usable;
    scrollLineStep = usable / 15;
    scrollPageStep = usable / 5;
    scrollPos = std::max(0, periodsBetween(firstShown, calendarStart, p));
    scrollRatio = ratioOf(scrollPos, scrollMax);
    cursorDate = lastShown;
  } else {
    scrollLineStep = std::max(1, barsShown / 15);
    scrollPageStep = barsShown;
  }
  scrollBar->setValues(scrollMax, 0, scrollLineStep, scrollPageStep);
  scrollBar->setPos(scrollPos);
  scrollBar->reportChanges(true);
  return true;
}

void Chart::resetScrollBar() {
  if (!scrollBar) return;
  scrollBar->reportChanges(false);
  scrollRatio = 0.0f;
  scrollPos = 0;
  scrollMax = 1;
  scrollLineStep = scrollPageStep = 0;
  scrollBar->setValues(1, 0, 0, 0);
  scrollBar->setPos(0);
  scrollBar->reportChanges(true);
}

void Chart::scrollBarMoved(VScrollBar* bar) {
  if (bar) scrollTo(bar->getPos());
}

void Chart::scrollTo(int32_t position) {
  if (chartMdi) chartMdi->clearZoomFrame();
  const int32_t delta = position - scrollPos;
  if (delta == 0) return;
  const PeriodCode p = static_cast<PeriodCode>(period);
  PointFigurePlot* pf = chartMdi ? chartMdi->pointFigure : nullptr;
  if (pf && primarySecurity) {
    Date start = pf->getViewStartDate();
    addPeriods(start, delta, p);
    pf->setStartDate(start);
    scrollPos = std::clamp(position, 0, std::max(0, scrollMax));
    relayout(0);
    return;
  }
  mouseExit(false);
  if (selection && !dynamic_cast<Plot*>(selection) && !dynamic_cast<GraphWindow*>(selection)) {
    setSelected(0, 0, 0, 0);
    setPlotsSelected(0, 0);
    setSelection(nullptr, 1);
  }
  scrollPos = position;
  addPeriods(firstShown, delta, p);
  addPeriods(lastShown, delta, p);
  if (auto* title = dynamic_cast<Label*>(titleLabel)) {
    title->setFirstDate(firstShown);
    title->setLastDate(lastShown);
  }
  scrollRatio = ratioOf(scrollPos, scrollMax);

  auto* axis = dynamic_cast<DateAxis*>(dateAxis);
  const bool jump = std::abs(delta) >= scrollPageStep / 2;
  if (jump) {
    // A jump this far repaints the panes whole after they refit: shifting
    // their pixels first would only paint a stale strip.
    eachPaneOrAxis(*this, [&](ChartWindow* w) { w->setView(firstShown, barsShown); });
    refreshPanes();
  } else {
    // Shift the drawings instead of redrawing them.
    std::vector<std::pair<Graph*, int32_t>> moved;
    for (size_t i = 0; i < graphs.size() && i < kScrolledPanes; ++i)
      if (graphs[i]) moved.emplace_back(graphs[i], graphs[i]->scrollBars(delta));
    int32_t dx = 0;
    const bool carried = axis && axis->scrollCarryingMarks(delta, dx);
    // The strips the shifts uncovered, marked after each pane's edge is
    // painted: a live trade paints them with its last bars, in one paint.
    std::vector<std::pair<GraphWindow*, RECT>> strips;
    for (auto& [pane, amount] : moved) {
      GraphWindow* shifted = nullptr;
      RECT strip{0, 0, 0, 0};
      pane->scrollPixels(amount, &shifted, &strip);
      if (shifted) strips.emplace_back(shifted, strip);
    }
    if (carried) {
      // The labels move with the pixels: only the uncovered strip is walked
      // and painted, the new bars' marks first, before the panes' grids
      // read them. Then the left edge, where a label of a bar now out of
      // view may still show.
      axis->scroll(dx, 0);
      axis->setNeedsRecompute(1);
      axis->updateNow();
      const RECT edge = axis->leftEdgeAfterScroll();
      if (edge.right > edge.left) {
        axis->invalidate(&edge, true);
        axis->updateNow();
      } else {
        axis->invalidate(nullptr, true);
      }
    } else if (axis) {
      axis->setNeedsRecompute(1);
      RECT c{0, 0, 0, 0};
      axis->getClientRel(c);
      const int32_t w = c.right - c.left, h = c.bottom - c.top;
      if (dx > 0 && dx < w / 10) {
        const VRectangle strip(c.left, c.top, w / 10, h);
        axis->redraw(&strip);
      } else if (dx > -10 && dx < 0) {
        const VRectangle strip(w - 10, c.top, 10, h);
        axis->redraw(&strip);
      }
      axis->scroll(dx, 0);
      axis->invalidate(nullptr, false);
    }
    // The axis first: the panes' grids take their places from its marks.
    if (axis) {
      axis->setNeedsRecompute(1);
      axis->updateNow();
    }
    // The edge the shift moved away from is painted now (with anything
    // else already waiting); then the uncovered strip is marked, to be
    // painted by the next update, where it belongs.
    for (Graph* g : graphs) {
      if (!g) continue;
      int32_t amount = 0;
      for (auto& [pane, by] : moved)
        if (pane == g) amount = by;
      for (VWindow* c : g->children())
        if (auto* gw = dynamic_cast<GraphWindow*>(c)) {
          gw->updateNow();
          gw->repaintEdgeAfterScroll(amount);
        }
    }
    for (auto& [gw, strip] : strips) gw->invalidate(&strip, false);
  }
  if (axis) {
    axis->setNeedsRecompute(1);
    axis->updateNow();
  }
  refreshTitleDates();
  const Date before = cursorDate;
  if (cursorDate < firstShown) cursorDate = firstShown;
  if (cursorDate > lastShown) cursorDate = lastShown;
  if ((before < cursorDate || cursorDate < before) && !graphWindows.empty() && dataWindow) {
    dataWindow->update();
    dataWindow->refresh(true);
  }
}

// ----- Zoom steps, View All, View Previous -------------------------------------------------------

void Chart::saveView() {
  prevFirstShown = firstShown;
  prevLastShown = lastShown;
  prevCursorDate = cursorDate;
  prevBarsShown = barsShown;
  prevScrollRatio = scrollRatio;
  prevScrollPos = scrollPos;
  prevScrollMax = scrollMax;
}

void Chart::passView() {
  eachPaneOrAxis(*this, [&](ChartWindow* w) { w->setView(firstShown, barsShown); });
  if (cursorDate < firstShown) cursorDate = firstShown;
  if (cursorDate > lastShown) cursorDate = lastShown;
  refreshTitleDates();
}

namespace {

// The scroll state from the view (the invariants of the view).
void settle(Chart& c) {
  const PeriodCode p = static_cast<PeriodCode>(c.period);
  c.barsShown = c.periodsBetween(c.lastShown, c.firstShown, p) + 1;
  c.scrollPos = std::max(0, c.periodsBetween(c.firstShown, c.calendarStart, p));
  c.scrollMax = std::max(0, c.scrollPos + c.periodsBetween(c.calendarEnd, c.lastShown, p));
  c.scrollRatio = ratioOf(c.scrollPos, c.scrollMax);
}

}  // namespace

bool Chart::zoomIn() {
  dateAxisShift = 0;
  saveView();
  const int32_t n = barsShown;
  int32_t step = static_cast<int32_t>(float(n) * 0.3f);
  if (n <= 10) return true;
  if (n - step < 10) step = n - 10;
  const int32_t left = static_cast<int32_t>(float(step) * scrollRatio);
  const int32_t right = static_cast<int32_t>((1.0f - scrollRatio) * float(step));
  const PeriodCode p = static_cast<PeriodCode>(period);
  if (calendarPeriods >= n) {
    addPeriods(firstShown, left, p);
    subPeriods(lastShown, right, p);
  } else {
    subPeriods(lastShown, step, p);
  }
  if (firstShown < calendarStart) firstShown = calendarStart;
  if (lastShown > calendarEnd || lastShown < firstShown) lastShown = calendarEnd;
  settle(*this);
  updateScrollBar();
  passView();
  return true;
}

bool Chart::zoomOut() {
  if (!(firstShown > calendarStart) && barsShown >= calendarPeriods) return true;
  dateAxisShift = 0;
  saveView();
  int32_t step = static_cast<int32_t>(float(barsShown) * 0.3f);
  if (step <= 10) step = 20;
  const int32_t right = static_cast<int32_t>((1.0f - scrollRatio) * float(step));
  const int32_t left = static_cast<int32_t>(float(step) * scrollRatio);
  const PeriodCode p = static_cast<PeriodCode>(period);
  subPeriods(firstShown, left, p);
  addPeriods(lastShown, right, p);
  if (firstShown < calendarStart) firstShown = calendarStart;
  if (lastShown > calendarEnd) lastShown = calendarEnd;
  settle(*this);
  updateScrollBar();
  passView();
  return true;
}

bool Chart::showAllDates() {
  saveView();
  firstShown = calendarStart;
  lastShown = calendarEnd;
  barsShown = periodsBetween(lastShown, firstShown, static_cast<PeriodCode>(period)) + 1;
  resetScrollBar();
  passView();
  return true;
}

bool Chart::viewAll(int32_t) {
  for (GraphWindow* g : graphWindows) {
    if (!g) continue;
    float high = 0.0f, low = 0.0f;
    g->getVerticalRange(&high, &low);
    g->setPreviousRange(high, low);
    if (Graph* pane = g->getPane()) pane->setPreviousRange(high, low);
  }
  showAllDates();
  refreshPanes();
  return true;
}

bool Chart::viewPrevious() {
  dateAxisShift = 0;
  std::swap(firstShown, prevFirstShown);
  std::swap(lastShown, prevLastShown);
  std::swap(cursorDate, prevCursorDate);
  std::swap(barsShown, prevBarsShown);
  std::swap(scrollRatio, prevScrollRatio);
  std::swap(scrollPos, prevScrollPos);
  std::swap(scrollMax, prevScrollMax);
  updateScrollBar();
  eachPaneOrAxis(*this, [&](ChartWindow* w) { w->setView(firstShown, barsShown); });
  for (Graph* g : graphs)
    if (g) g->restorePaneRange();
  refreshTitleDates();
  return true;
}

// ----- Vertical refits and block zooms -----------------------------------------------------------

namespace {

void viewFramesOff(Chart& c) {
  for (GraphWindow* g : c.graphWindows)
    if (g && !g->isDateAxis()) g->setShowViewFrame(0);
  c.setShowViewFrame(0);
}

}  // namespace

bool Chart::refreshPanes() {
  viewFramesOff(*this);
  eachPaneOrAxis(*this, [](ChartWindow* w) { w->resetPaneRanges(); });
  return true;
}

bool Chart::zoomPanesVertically(float a, float b) {
  viewFramesOff(*this);
  eachPaneOrAxis(*this, [&](ChartWindow* w) { w->zoomPaneRange(a, b); });
  return true;
}

bool Chart::zoomPanesVerticallyExcept(float top, float bottom, Graph* except) {
  viewFramesOff(*this);
  eachPaneOrAxis(*this, [&](ChartWindow* w) { w->zoomPaneBand(top, bottom); });
  for (Graph* g : graphs)
    if (g && g != except) g->resetPaneRanges();
  return true;
}

// ----- Scroll hold -------------------------------------------------------------------------------

int32_t Chart::freeRightMargin() {
  const int32_t blank = chartMdi ? chartMdi->blankBars : 0;
  // Saturated: the count is the extreme one when a date is not known.
  const int64_t margin = int64_t(blank) - periodsBetween(calendarEnd, lastShown, static_cast<PeriodCode>(period));
  return int32_t(std::clamp<int64_t>(margin, INT32_MIN, INT32_MAX));
}

bool Chart::beginScrollHold() {
  if (++scrollHoldCount == 1) heldRightMargin = freeRightMargin();
  return true;
}

bool Chart::endScrollHold() {
  if (scrollHoldCount <= 0) return true;
  if (--scrollHoldCount == 0 && chartMdi) {
    const int32_t target = heldRightMargin - chartMdi->blankBars + scrollMax;
    if (heldRightMargin >= 0 && target < scrollMax && target != scrollPos) {
      scrollTo(target);
      chartMdi->layoutChart();
    }
  }
  return true;
}

// ----- Box zoom ----------------------------------------------------------------------------------

namespace {

// Steps 3 to 8 of a box zoom, after the caller ordered the dates; false for
// a box under 5 periods.
bool zoomViewTo(Chart& c, const Date& from, const Date& to) {
  const PeriodCode p = static_cast<PeriodCode>(c.period);
  if (c.periodsBetween(to, from, p) < 5) return false;
  c.dateAxisShift = 0;
  if (c.chartMdi && c.chartMdi->isViewAllShown()) c.chartMdi->toggleViewAll();
  c.firstShown = from;
  c.lastShown = to;
  c.barsShown = c.periodsBetween(to, from, p) + 1;
  if (c.cursorDate < c.firstShown || c.cursorDate > c.lastShown) {
    c.cursorDate = c.firstShown;
    c.addPeriods(c.cursorDate, c.barsShown / 2, p);
  }
  c.scrollPos = std::max(0, c.periodsBetween(from, c.calendarStart, p));
  c.scrollMax = c.scrollPos + std::max(0, c.periodsBetween(c.calendarEnd, to, p));
  c.scrollRatio = ratioOf(c.scrollPos, c.scrollMax);
  c.updateScrollBar();
  eachPaneOrAxis(c, [&](ChartWindow* w) { w->setView(c.firstShown, c.barsShown); });
  return true;
}

void finishBoxZoom(Chart& c) {
  if (ChartWindow* d = c.getDataWindow()) {
    d->update();
    d->refresh(true);
  }
  c.refreshTitleDates();
}

}  // namespace

int16_t Chart::zoomToDates(Date* from, float* top, Date* to, float* bottom, int16_t datesOnly) {
  saveView();
  if (*top < *bottom) std::swap(*top, *bottom);
  if (*to < *from) std::swap(*from, *to);
  if (*from < calendarStart) *from = calendarStart;
  if (!zoomViewTo(*this, *from, *to)) return 0;
  if (datesOnly) refreshPanes();
  else zoomPanesVertically(*top, *bottom);
  finishBoxZoom(*this);
  return 1;
}

int16_t Chart::zoomToBox(Date* from, float* top, Date* to, float* bottom, int32_t pane) {
  saveView();
  if (*top > *bottom) std::swap(*top, *bottom);
  if (*to < *from) std::swap(*from, *to);
  if (!zoomViewTo(*this, *from, *to)) return 0;
  Graph* except = nullptr;
  if (pane >= 0 && size_t(pane) < graphs.size()) except = graphs[size_t(pane)];
  zoomPanesVerticallyExcept(*top, *bottom, except);
  finishBoxZoom(*this);
  return 1;
}

// ----- Stepping by keys ----------------------------------------------------------------------------

namespace {

void toggleCursorLines(Chart& c) {
  for (GraphWindow* g : c.graphWindows)
    if (g && !g->isDateAxis()) g->drawCursorLine(nullptr, nullptr);
}

void refreshDataWindow(Chart& c) {
  if (ChartWindow* d = c.getDataWindow()) {
    d->update();
    d->refresh(true);
  }
}

}  // namespace

int16_t Chart::scrollBack(int32_t k) {
  if (!(cursorDate > calendarStart)) return 0;
  const PeriodCode p = static_cast<PeriodCode>(period);
  Date d = cursorDate;
  addPeriods(d, k, p);
  if (dataWindow && !(d < firstShown)) {
    toggleCursorLines(*this);
    cursorDate = d < firstShown ? firstShown : d;
    toggleCursorLines(*this);
    refreshDataWindow(*this);
    return 1;
  }
  if (scrollLockCount > 0) return 0;
  if (dataWindow) toggleCursorLines(*this);
  cursorDate = d < calendarStart ? calendarStart : d;
  if (scrollBar) {
    const int32_t target = std::max(0, scrollBar->getPos() + k);
    scrollBar->setPos(target);
    scrollTo(target);
  }
  refreshDataWindow(*this);
  return 1;
}

int16_t Chart::scrollForward(int32_t k) {
  if (!(cursorDate < calendarEnd)) return 0;
  const PeriodCode p = static_cast<PeriodCode>(period);
  Date d = cursorDate;
  addPeriods(d, k, p);
  if (dataWindow && !(d > lastShown)) {
    toggleCursorLines(*this);
    cursorDate = d > lastShown ? lastShown : d;
    toggleCursorLines(*this);
    refreshDataWindow(*this);
    return 1;
  }
  if (scrollLockCount > 0) return 0;
  if (dataWindow) toggleCursorLines(*this);
  cursorDate = d > calendarEnd ? calendarEnd : d;
  if (scrollBar) {
    const int32_t target = std::min(scrollMax, scrollBar->getPos() + k);
    scrollBar->setPos(target);
    scrollTo(target);
  }
  refreshDataWindow(*this);
  return 1;
}

int32_t Chart::unlockScroll() {
  const int32_t old = scrollLockCount;
  if (scrollBar) {
    --scrollLockCount;
    scrollBar->enableBool(scrollLockCount <= 0);
  }
  return old;
}

int32_t Chart::getExtraBars() {
  if (!chartMdi) return 0;
  return std::max(0, barsShown - chartMdi->blankBars - calendarPeriods);
}
