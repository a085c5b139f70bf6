// The chart's small services: the title line, the data cursor, the posted
// message box, the price pane of a security, the modeless dialogs and the
// Grid command of the chart window.
#include <algorithm>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "chart/chart.h"
#include "chart/batchsettings.h"
#include "chart/chart_defaults.h"
#include "chart/dateaxis.h"
#include "chart/graph.h"
#include "chart/chartframe.h"
#include "chart/chartmdi.h"
#include "chart/graphwindow.h"
#include "chart/griddialog.h"
#include "chart/label.h"
#include "chart/price.h"
#include "platform/win32/msgbox.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/status_monitors.h"
#include "shell/window_access.h"

namespace chart {

namespace {
// Null until setGridDialogRunner is called; while it is null, ChartMdi::OnGrid returns false and
// changes nothing.
GridDialogRunner* g_gridDialog = nullptr;
}

// Hands back the runner it replaces so that a caller can put it back later. Neither runner is
// deleted here, so the slot does not own what it points to.
GridDialogRunner* setGridDialogRunner(GridDialogRunner* runner) {
  GridDialogRunner* old = g_gridDialog;
  g_gridDialog = runner;
  return old;
}

GridDialogRunner* gridDialogRunner() { return g_gridDialog; }

}  // namespace chart

namespace {

// Marks a close that has no value. It is compared with == and !=, which works because the marker
// is stored as it is and never calculated.
constexpr float kMissing = -32080.0f;

// With no frame services the captions count as shown, and updateTitleLine then leaves out the
// delay and exchange notes.
bool captionsShown() {
  chart::FrameServices* f = chart::frameServices();
  return f ? f->chartCaptionsShown() : true;
}

}  // namespace

// The security of the chart's price plot wins over the one passed in, and the primary security
// comes last. With none of the three the old title stays.
void Chart::updateTitleLine(Security* given) {
  Security* s = nullptr;
  if (Price* p = findPlot<Price>()) s = p->getSecurity();
  if (!s) s = given;
  if (!s) s = primarySecurity;
  if (!s) return;
  float last = kMissing, previous = kMissing;
  // Walks back from the newest bar to the first one with a close. With closes 10, 11 and a missing
  // one, bar 2 is skipped, last becomes 11 and previous is asked for from bar 0. If only bar 0 has
  // a close, previous stays missing and the title is the name alone.
  for (int32_t i = s->recordCount - 1; i >= 0; --i) {
    const float c = s->closeAt(i);
    if (c != kMissing) {
      last = c;
      previous = i > 0 ? s->previousClose(i - 1) : kMissing;
      break;
    }
  }
  std::string line;
  const bool priced = last != kMissing && previous != kMissing;
  if (!priced) {
    line = s->name.gets();
  } else {
    std::string delayed, exchange;
    if (!captionsShown()) {
      if (chart::feedDelayed(s)) delayed = " (DELAYED)";
      const int code = chart::feedExchangeCode(s);
      if (code == 122 || code == 123 || code == 128 || code == 129) {
        // The cut to 28 characters keeps a long exchange name from crowding the price out of the
        // fixed buffer below.
        const std::string name = chart::feedExchangeName(code).substr(0, 28);
        if (!name.empty()) exchange = " [" + name + "]";
      }
    }
    const std::string word = app::loadString(period == 'I' ? chart::kIdsLastTradeWord : chart::kIdsPriceWord);
    // A last price of 10.50 after 10.00 gives the rise word and "+0.50". An equal price gives the
    // unchanged word and "+0.00", since the format prints a sign for zero too.
    const float change = last - previous;
    const std::string changeWord = app::loadString(change > 0.0f   ? chart::kIdsRiseWord
                                                   : change < 0.0f ? chart::kIdsFallWord
                                                                   : chart::kIdsUnchangedWord);
    char price[32], diff[32];
    std::snprintf(price, sizeof price, "%.2f", double(last));
    std::snprintf(diff, sizeof diff, "%+.2f", double(change));
    char buf[512];
    // The size limit shortens an overlong line to 511 characters and a terminator instead of
    // writing past the buffer.
    std::snprintf(buf, sizeof buf, "%s%s%s    %s %s   %s %s", s->name.gets(), delayed.c_str(), exchange.c_str(),
                  word.c_str(), price, changeWord.c_str(), diff);
    line = buf;
  }
  if (!priced) {
    // The name alone.
  } else if (s->recordCount > 0 && s->isLoaded) {
    // States 1 and 2 append a control character to the text itself; other states append nothing.
    const int state = chart::feedRealTimeState(s);
    if (state == 1) line += '\1';
    else if (state == 2) line += '\2';
  } else {
    line += " (No Data)";
  }
  titleText = line.c_str();
  if (auto* title = dynamic_cast<Label*>(titleLabel)) {
    // Anything else waiting to be painted there repaints the label whole.
    const bool waiting = title->waitsForOtherPaint();
    // The waiting flag was read before these setters ran, so it speaks only of paints that were
    // due before this update.
    title->setText(titleText);
    title->setFirstDate(firstShown);
    title->setLastDate(lastShown);
    title->redrawChanges(waiting);
  }
}

// The cursor starts on the last shown date. If the view ends at the calendar's end, it steps back
// over the blank bars: with blankBars at 5 it lands five periods earlier.
void Chart::resetCursorDate() {
  if (!chartMdi) return;
  cursorDate = lastShown;
  if (lastShown.value == calendarEnd.value && chartMdi->blankBars > 0)
    subPeriods(cursorDate, chartMdi->blankBars, static_cast<PeriodCode>(period));
}

// Only stores the strings; the box appears when winDispatch receives kDeferredMessage. A second
// call before then replaces the first text.
void Chart::setDeferredMessage(const char* text, const char* caption) {
  deferredText = text ? text : "";
  deferredCaption = caption ? caption : app::loadString(chart::kIdsLearningCaption).c_str();
}

bool Chart::winDispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kDeferredMessage) {
    HWND owner = app::mainFrameWindow();
    MessageBox(owner ? owner : hwnd(), deferredText.gets(), deferredCaption.gets(), MB_OK | MB_ICONEXCLAMATION);
    dispatchResult = 0;
    return true;
  }
  return ChartWindow::winDispatch(msg, wParam, lParam);
}

// The preferred pane is tested first, so it wins when several panes show the same security.
// Otherwise the first match in pane order is returned, or null.
GraphWindow* Chart::findPricePane(Security* s, GraphWindow* preferred) {
  auto holds = [s](GraphWindow* g) {
    for (Plot* p : g->getPlots())
      if (dynamic_cast<Price*>(p) && p->getSecurity() == s) return true;
    return false;
  };
  if (preferred && holds(preferred)) return preferred;
  for (GraphWindow* g : graphWindows)
    if (g && holds(g)) return g;
  return nullptr;
}

bool Chart::isDialogActive() const {
  HWND active = GetActiveWindow();
  // Without this test a dialog whose window handle is null would compare equal to a null active
  // window.
  if (!active) return false;
  auto is = [active](VObject* d) {
    auto* w = dynamic_cast<VWindow*>(d);
    return w && w->hwnd() == active;
  };
  return (movAvgDialogOpen && is(movAvgDialog)) || (pvDialogOpen && is(pvDialog)) || is(customFormulasDialog) ||
         is(systemTesterDialog);
}

void Chart::closeDialogs() {
  // The list holds the addresses of the members, so each pointer can be cleared after its dialog
  // is freed and a second call finds nothing to free.
  for (VObject** d : {&movAvgDialog, &pvDialog, &indicatorDialog, &customFormulasDialog, &systemTesterDialog}) {
    if (*d) (*d)->free();
    *d = nullptr;
  }
  movAvgDialogOpen = pvDialogOpen = 0;
  // The system-test report belongs to the chart's tester dialog.
  if (app::StatusMonitors* monitors = app::StatusMonitors::main()) monitors->ShowSystemTestReport(false, nullptr);
}

int32_t Chart::setPaneResizeState(int32_t width) {
  const int32_t old = dataWindowWidth;
  dataWindowWidth = width;
  return old;
}

bool ChartMdi::OnGrid() {
  chart::GridDialogRunner* runner = chart::gridDialogRunner();
  if (!runner || !chart) return false;
  chart::GridChoice choice;
  choice.showGrid = chart->showGrid;
  choice.showHorizontalGrid = chart->showHorizontalGrid;
  choice.showVerticalGrid = chart->showVerticalGrid;
  choice.showDemarcationGrid = chart->showDemarcationGrid;
  choice.gridStyle = chart->gridStyle;
  // A cancelled dialog still returns true because the command was handled, but nothing is copied
  // back and the window is not marked modified.
  if (!runner->run(this, choice)) return true;
  chart->showVerticalGrid = choice.showVerticalGrid;
  chart->showHorizontalGrid = choice.showHorizontalGrid;
  chart->showDemarcationGrid = choice.showDemarcationGrid;
  chart->showGrid = choice.showGrid;
  chart->gridStyle = choice.gridStyle;
  // The window keeps its own copies of the four flags, and these are what putTo writes. Both sets
  // must change together or the saved record would differ from the screen.
  showGrid = choice.showGrid;
  showHorizontalGrid = choice.showHorizontalGrid;
  showVerticalGrid = choice.showVerticalGrid;
  showDemarcationGrid = choice.showDemarcationGrid;
  chart->invalidateAll();
  setModified(1);
  return true;
}

void Chart::showLatest() {
  const PeriodCode p = static_cast<PeriodCode>(period);
  if (period == 'I' && primarySecurity) {
    const int32_t interval = primarySecurity->barLength;
    // An interval of 1 is class 0, a longer one such as 5 is class 2, and zero or less is class 1.
    // The class indexes the table of bar counts.
    const int cls = interval == 1 ? 0 : interval > 1 ? 2 : 1;
    barsShown = batchSettings ? batchSettings->intradayBarCount(cls)
                              : chart::currentDefaults().intradayBarCounts[size_t(cls)];
  } else if ((period == 'I' && securities.empty()) || (period != 'I' && calendarPeriods >= 5)) {
    barsShown = std::min(barsShown, calendarPeriods);
  }
  lastShown = firstShown = calendarEnd;
  if (calendarEnd.valid && calendarEnd.value > 1) {
    // Both end dates count as shown, so 100 bars step back only 99 periods. The count is then
    // taken again from the two dates so that it agrees with them.
    subPeriods(firstShown, barsShown - 1, p);
    barsShown = periodsBetween(lastShown, firstShown, p) + 1;
  }
  scrollMax = std::max(0, periodsBetween(firstShown, calendarStart, p));
  scrollPos = std::max(0, calendarPeriods - barsShown + 1);
  // Zero when either value is zero, which also avoids dividing by zero.
  scrollRatio = scrollPos && scrollMax ? float(scrollPos) / float(scrollMax) : 0.0f;
  // Must follow the setting of lastShown, which it reads, and precede the copy into
  // prevCursorDate.
  resetCursorDate();
  prevFirstShown = firstShown;
  prevCursorDate = cursorDate;
  prevLastShown = lastShown;
  prevBarsShown = barsShown;
  prevScrollRatio = scrollRatio;
  prevScrollMax = scrollMax;
  prevScrollPos = scrollPos;
  if (chartMdi && chartMdi->pointFigure) chartMdi->pointFigure->setStartDate(firstShown);
  for (GraphWindow* g : graphWindows)
    if (g) {
      g->setVisibleRange(firstShown, barsShown);
      // Copied after setVisibleRange so that any change it makes to the range is included.
      g->previousRangeHigh = g->rangeHigh;
      g->previousRangeLow = g->rangeLow;
    }
  if (dateAxis) dateAxis->setVisibleRange(firstShown, barsShown);
}

void Chart::editPlotParameters() {
  if (auto* plot = dynamic_cast<Plot*>(selection)) {
    plot->editParameters();
    return;
  }
  if (chartMdi && chartMdi->pointFigure) chartMdi->pointFigure->editParameters();
}

int16_t Chart::setPanesSizable(int16_t on) {
  for (VWindow* c : children_) {
    auto* w = dynamic_cast<ChartWindow*>(c);
    // Only graph panes and the data window are switched; other children keep their state. Layout
    // runs once after the loop.
    if (!w || !(dynamic_cast<Graph*>(w) || w == dataWindow)) continue;
    w->setSizable(on != 0);
    w->setSizableFlag(on);
  }
  if (chartMdi) chartMdi->layoutChart();
  else relayout(0);
  return 1;
}

// ----- Small window overrides of the chart

void Chart::updateNow() {
  if (hwnd()) UpdateWindow(hwnd());
}

// The exact type test leaves out classes derived from Graph, unlike the cast in setPanesSizable.
// The answer is that of the last graph visited, or 0 if there is none.
int16_t Chart::setPlotsSelected(int16_t on, int arg) {
  int16_t answer = 0;
  for (VWindow* c : children_)
    if (c && typeid(*c) == typeid(Graph)) answer = static_cast<Graph*>(c)->setPlotsSelected(on, arg);
  return answer;
}

// Each pointer may be null when the caller does not need that value.
int16_t Chart::getDrawRect(int* x, int* y, int* w, int* h) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (w) *w = pageWidth;
  if (h) *h = pageHeight;
  return 1;
}

int16_t Chart::clearWindowSelection() {
  setSelected(0, 0, 0, 0);
  setPlotsSelected(0, 0);
  return 1;
}
