/*
 * Builds and runs a chart: a title line, a date axis and a stack of panes, whose graph windows
 * share one visible range of dates. The securities give the calendar in computeCalendar(),
 * resetView() picks the bars shown from it and tells the graph windows and the axis, and resized()
 * places the children. Construction runs createControls(), initDefaults() and startUp(), with
 * layouts held off until childrenBuilt is set. Pane heights are fractions of the pane area, and
 * adding, deleting, undoing and resizing move shares between the panes. A deleted pane or plot
 * belongs to undoList until undo() takes it back, the next deletion frees it or the chart goes.
 */
#include "chart/chart.h"

#include <algorithm>

#include "chart/batchsettings.h"
#include "chart/chart_calendar.h"
#include "chart/chart_defaults.h"
#include "chart/chartmdi.h"
#include "chart/datawindow.h"
#include "chart/dateaxis.h"
#include "chart/fillerblock.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "chart/pointbuffer.h"
#include "chart/securityplot.h"
#include "chart/verticalaxis.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/msgbox.h"
#include "rt/session/sessioninfo.h"
#include "secdb/derived/securityloader.h"
#include "secdb/security.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/app_strings.h"
#include "shell/windows/bitmapbutton.h"
#include "shell/windows/infoline.h"
#include "shell/windows/toolbar.h"

VCL_REGISTER(Chart, ChartWindow);

namespace {

// Both constructors count up and the destructor counts down, so a new constructor must count as
// well.
int32_t g_liveCharts = 0;

// The zoom buttons: command, bitmap.
struct ZoomButton {
  unsigned command;
  const char* bitmap;
};
constexpr ZoomButton kZoomButtons[3] = {
    {Chart::kZoomInCommand, "zoomin"}, {Chart::kZoomOutCommand, "zoomout"}, {Chart::kCenterCommand, "vzinmax"}};

constexpr int kZoomBarWidth = 62, kZoomBarHeight = 18, kScrollBarHeight = 17;

// Where a chart window's chart is made: at its proportional frame, but of
// the size the window's layout gives it (its client less the border line),
// so that its picture is not made twice as the window lays it out.
VFrame builtFrame(float x, float y, float w, float h, VView* parent) {
  auto* window = dynamic_cast<ChartMdi*>(parent);
  RECT c{0, 0, 0, 0};
  // Without a chart window as parent, or with a client area of 1 pixel or less either way, there
  // is no size to build for and the proportional frame is used as it is.
  if (!window || !window->hwnd() || !::GetClientRect(window->hwnd(), &c) || c.right <= 1 || c.bottom <= 1)
    return VFrame::fractions(x, y, w, h);
  const RECT at = VFrame::fractions(x, y, w, h).resolve(SIZE{c.right, c.bottom}, SIZE{0, 0});
  return VFrame::pixels(at.left, at.top, c.right - 1, c.bottom - 1);
}

}  // namespace

int32_t Chart::liveCharts() { return g_liveCharts; }

Chart::Chart() {
  chart = this;
  ++g_liveCharts;
  chart::pointBuffer();
  const chart::ChartDefaults d = chart::currentDefaults();
  initialViewMode = d.initialViewMode;
  initialBarCount = d.initialBarCount;
  hasBatchSettings = d.hasBatchSettings;
  textFont = new VFont("MS Sans Serif", 10, 0, d.textColor);
}

// The chart takes over the startup record and deletes it in the destructor. Batch settings given
// by the caller win over those of the parent window, and the defaults serve when there are
// neither. The record and the settings must be in place before createControls(), because startUp()
// reads the one and resetView() the other.
Chart::Chart(float x, float y, float w, float h, VView* parent, DateRange* startup, int16_t rangeMode,
             int32_t fromDay, int32_t toDay, BatchSettings* batch)
    : ChartWindow(0u, builtFrame(x, y, w, h, parent), parent) {
  ++g_liveCharts;
  historyRangeMode = rangeMode;
  historyFromDay = fromDay;
  historyToDay = toDay;
  paintingEnabled = 1;
  barsShown = 100;
  fillerBlock = nullptr;
  scrollHoldCount = 0;
  chartMdi = dynamic_cast<ChartMdi*>(parent);
  batchSettings = batch;
  if (!batchSettings && chartMdi) batchSettings = chartMdi->batchSettings;
  const chart::ChartDefaults d = chart::currentDefaults();
  if (batchSettings) {
    initialViewMode = batchSettings->initialViewMode();
    initialBarCount = batchSettings->initialBarCount();
    hasBatchSettings = 1;
  } else {
    initialViewMode = d.initialViewMode;
    initialBarCount = d.initialBarCount;
    hasBatchSettings = d.hasBatchSettings;
  }
  startupRecord = startup;
  // The base was built with a pixel frame, so the proportions the caller asked for are stored
  // here.
  keepFrame(x, y, w, h);
  createControls();
  // startUp() has already run this once, before the date axis and the panes existed; this second
  // run hands them the visible range.
  resetView(primarySecurity);
  updateScrollBar();
}

// The order matters: children and undo entries go first, then the panes with their plots, and only
// then the securities those plots draw from.
Chart::~Chart() {
  RTServer::removeEventListener(*this);
  --g_liveCharts;  // the point buffer itself lives for the process
  // A chart exists only once it was built whole, also in a window whose
  // read failed afterwards: its children and securities go with it.
  {
    // A pending study that no pane holds goes with the chart.
    if (pendingStudy && !pendingStudy->getGraphWindow() &&
        std::find(undoList.begin(), undoList.end(), pendingStudy) == undoList.end())
      delete pendingStudy;
    pendingStudy = nullptr;
    delete scrollBar;
    scrollBar = nullptr;
    for (BitmapButton* b : zoomButtons) delete b;
    zoomButtons.clear();
    delete zoomButtonBar;
    zoomButtonBar = nullptr;
    delete fillerBlock;
    fillerBlock = nullptr;
    // The date axis is the chart's child (a test may have lent the chart
    // another for a while).
    for (VWindow* c : std::vector<VWindow*>(children_))
      if (dynamic_cast<DateAxis*>(c) || dynamic_cast<Label*>(c)) delete c;
    dateAxis = nullptr;
    titleLabel = nullptr;
    delete dataWindow;
    dataWindow = nullptr;
    // Entries of the undo list are out of graphs and of their windows' plot lists, so nothing else
    // here frees them.
    for (VObject* o : undoList) o->free();
    undoList.clear();
    // A pane takes its graph window and the window its plots.
    std::vector<GraphWindow*> loose;
    // A graph window whose parent is a pane goes with that pane. The others are picked out now,
    // while the parents can still be asked, and deleted on their own below.
    for (GraphWindow* g : graphWindows)
      if (!g || !dynamic_cast<Graph*>(g->getParent())) loose.push_back(g);
    graphWindows.clear();
    for (Graph* g : graphs) delete g;
    graphs.clear();
    for (GraphWindow* g : loose) delete g;
    // Securities are not deleted here but given back to the loader that handed them out.
    if (SecurityLoader* loader = appSecurityLoader)
      for (Security* s : securities)
        if (s) loader->release(s);
    securities.clear();
    primarySecurity = nullptr;
    delete startupRecord;
    startupRecord = nullptr;
    if (sessionInfo) releaseSessionInfo(sessionInfo);
    if (holidaysInfo) releaseHolidaysInfo(holidaysInfo);
    sessionInfo = nullptr;
    holidaysInfo = nullptr;
  }
  delete textFont;
  textFont = nullptr;
}

// The chart is gone when this returns, so a caller must not touch it afterwards.
bool Chart::free() {
  delete this;
  return true;
}

// ----- Construction ----------------------------------------------------------------------------

void Chart::createControls() {
  // While this is 0, resized() and resizePane() return at once. The panes that startUp() adds ask
  // for layouts before the zoom buttons and the scroll bar exist, and those requests must come to
  // nothing.
  childrenBuilt = 0;
  const chart::ChartDefaults d = chart::currentDefaults();
  showGrid = d.showGrid;
  gridStyle = d.gridStyle;
  showVerticalGrid = d.showVerticalGrid;
  showHorizontalGrid = d.showHorizontalGrid;
  showDemarcationGrid = d.showDemarcationGrid;
  gridColor = d.gridColor;
  monochrome = d.monochrome;
  pageWidth = pageHeight = 0;
  dateAxisShift = 0;
  period = 'D';
  chart = this;
  // initDefaults() must come before startUp(): it clears pricePlot's neighbours such as the
  // selection and the plot counter, which the plots made in startUp() may then set.
  initDefaults();
  startUp(startupRecord);
  if (chartMdi) chartMdi->setBackgroundColor(backgroundColor);

  RECT c{0, 0, 0, 0};
  getClientRel(c);
  const int w = c.right - c.left, h = c.bottom - c.top;
  zoomButtonBar = new ToolBar(0, w - 63, h - 19, kZoomBarWidth, kZoomBarHeight, 0x80, lineColor, this);
  for (const ZoomButton& z : kZoomButtons) {
    auto* b = new BitmapButton(0, 0, zoomButtonBar, z.command, z.bitmap);
    // Without a chart window there is no method to call either, so the buttons are then disabled
    // as well.
    const VMethod step = chartMdi ? ChartMdi::zoomButtonMethod(z.command) : VMethod();
    b->uponClick(chartMdi, step);
    b->uponEnter(this, &Chart::showHint);
    b->uponExit(this, &Chart::clearHint);
    b->uponMouse(chartMdi, VMethod(), &ChartMdi::showButtonHelp);
    b->show();
    // A zoom step that is not built yet leaves its button disabled, not silent.
    if (!step) b->enableBool(false);
    zoomButtons.push_back(b);
  }
  zoomButtonBar->arrange();
  // The scroll bar takes what the zoom buttons leave of the width, and at least 1 pixel in a
  // narrow window.
  scrollBar = new VScrollBar(VFrame::pixels(c.left + 1, h - 18, std::max(w - 63, 1), kScrollBarHeight), this);
  scrollBar->uponChange(this, &Chart::scrollBarMoved);
  scrollBar->reportChanges(true);
  resetScrollBar();
  if (dateAxis) dateAxis->setView(firstShown, barsShown);
  childrenBuilt = 1;
}

void Chart::initDefaults() {
  chart::pointBuffer();
  mode = 8;
  drawingTool = 0;
  userTextFont = 0;
  studyParameter = 0.0f;
  regressionField = 'C';
  cycleLength = 30;
  studyColor = chart::currentDefaults().studyColor & 0xFFFFFF;
  studyColor3 = 0xFFFFFF00;
  studyLinePattern = 0;
  studyTransparent = 1;
  lastScaleType = 0;
  selection = nullptr;
  editedLabel = nullptr;
  pointFigurePlot = nullptr;
  maximizedPane = nullptr;
  // A negative height means that none is saved; toggleMaximizedPane() puts a real one here while a
  // pane is maximized.
  maximizedPaneSavedHeight = -1.0f;
  scrollLockCount = 0;
  movAvgDialogOpen = pvDialogOpen = colorsSet = 0;
  movAvgDialog = indicatorDialog = customFormulasDialog = pvDialog = nullptr;
  delete textFont;
  textFont = new VFont("MS Sans Serif", 10, 0, chart::currentDefaults().textColor);
  dataWindow = nullptr;
  dataWindowFraction = 0.2f;
  // A width of 0 or less tells resized() to work the width out from dataWindowFraction.
  dataWindowWidth = -1;
  dataWindowPending = 0;
  axisLabelWidth = 0;
  firstPaneTopRatio = reservedRatio = -1.0f;
  layingOut = 0;
  penGrids = 0;
  plotIdCounter = 0;
  printing = 0;
  printingAborted = 0;
  // Bit 0x02 is the logon mark that setLoadingIndicator() tests, so a fresh chart starts with its
  // loading display allowed.
  flags &= static_cast<uint8_t>(~0x02);
  serverReloadRequested = 0;
  prevBarsShown = 0;
  childrenBuilt = 0;
  reservedLongs[0] = 0;
  reservedLongs[1] = 1;
  reservedFloat = -1.0f;
}

// Fills in colours, heights, securities and period, then the calendar and the view. The period
// must be known before computeCalendar(), which rounds and counts by it, and the calendar before
// resetView(), which picks the shown dates from it. Without a record the chart has no securities
// and an invalid calendar.
void Chart::initFromStartup(DateRange* record) {
  titleHeight = 0.06f;
  captionHeight = 0.05f;
  newPaneHeight = 0.35f;
  dateAxisHeight = 0.05f;
  period = 'D';
  const chart::ChartDefaults d = chart::currentDefaults();
  backgroundColor = d.backgroundColor;
  lineColor = d.lineColor;
  secondLineColor = d.lineColor;
  foregroundColor = d.textColor;
  // Not a real height: until the first layout sets one, resizePane() sees a value that is not
  // positive and takes the fraction as 1.
  paneAreaHeight = -100;
  backgroundBrush.colors(backgroundColor, backgroundColor);
  accentBrush.colors(foregroundColor, backgroundColor);
  if (hwnd()) VWindow::setBackground(backgroundBrush.getHndl());
  labelFace = chart::defaultFaceName().c_str();
  setFaceName(labelFace.gets());
  // The first security of the record is the primary one and sets the period and bar length of the
  // whole chart.
  if (record) securities = record->securities;
  primarySecurity = securities.empty() ? nullptr : securities.front();
  if (primarySecurity) {
    period = basePeriod = static_cast<char>(primarySecurity->period);
    barInterval = primarySecurity->barLength;
  }
  computeCalendar();
  reservedLongs[2] = 0;
  reservedLongs[3] = calendarPeriods - 1;
  resetView(primarySecurity);
  if (record) {
    axisFactorA = record->axisFactorA;
    axisFactorB = record->axisFactorB;
    timeZone = record->timeZone;
    displayTimeZone = record->displayTimeZone;
  }
  // One page of scrolling moves half of what is shown: 100 bars give a step of 50.
  scrollPageStep = barsShown / 2;
}

bool Chart::isNewWindow() const { return chartMdi && chartMdi->fileKind == -1; }

// Makes the children in an order that resized() relies on. The date axis and the title come before
// the panes, because both take their height off the pane area before a pane gets its share, and
// the filler comes after the axis because it lines up with the axis's top.
void Chart::startUp(DateRange* record) {
  initFromStartup(record);
  // Made with an empty frame, then given its height fraction: the layout
  // places it.
  dateAxis = new DateAxis(0.0f, 0.0f, 0.0f, 0.0f, this, firstShown, barsShown, axisFactorA, axisFactorB,
                          secondLineColor, backgroundColor, lineColor, foregroundColor, labelFace.gets(), chartMdi);
  dateAxis->keepFrame(0.0f, 0.0f, 0.0f, dateAxisHeight);
  createTitleLabel(primarySecurity);
  if (primarySecurity && isNewWindow()) {
    std::string d = chartMdi->description;
    d += primarySecurity->name.gets();
    chartMdi->setTitleText(d.c_str());
  }
  // No record counts as kind -1, which matches no case: the chart then gets neither panes nor
  // filler.
  const int32_t kind = record ? record->chartKind : -1;
  const chart::ChartDefaults d = chart::currentDefaults();
  bool filler = false;
  switch (kind) {
    case 0:
    case 1:
    case 4:
      addPricePlot(primarySecurity);
      // pricePlot is null when the pane was refused or there is no security, hence the test.
      if (kind == 1 && pricePlot) pricePlot->setStyle(0, 0);  // candlesticks
      // The volume pane goes to the bottom with a quarter of the height. The price pane was made
      // with 1.0, so addGraph() scales it to 0.75 and the two add up to 1.
      if (kind == 0 && primarySecurity)
        addPlotPane(new SecurityPlot(primarySecurity, 'V', d.volumeColor, 0, 1, 1, ~d.volumeColor & 0xFFFFFF), 1, 0,
                    0.25f);
      filler = true;
      break;
    case 6: case 7: case 8: case 9:
    case 11: case 12: case 13: case 14:
      if (primarySecurity) {
        static constexpr char kFields[] = {'H', 'L', 'O', 'C'};
        // Kinds 6 to 9 index the table, so kind 8 takes kFields[2], 'O'. Kinds 11 to 14 all plot
        // 'C' and pass 1 instead of 0 as the fifth argument.
        const char field = kind <= 9 ? kFields[kind - 6] : 'C';
        addPlotPane(new SecurityPlot(primarySecurity, field, d.priceColor, 0, kind <= 9 ? 0 : 1, 1,
                                     ~d.priceColor & 0xFFFFFF),
                    0, 1, 1.0f);
      }
      filler = true;
      break;
    case 16:
      // The point-and-figure plot comes with the technical-analysis
      // subsystem; until then the chart goes on without the pane, as it
      // does for a pane whose making failed.
      filler = true;
      break;
    case 19:
      filler = true;
      break;
    default:
      break;
  }
  if (filler) {
    fillerBlock = new FillerBlock(0.0f, 0.0f, 0.0f, 0.0f, this, this, secondLineColor, backgroundColor, 1, 0, 0, 0,
                                  chartMdi, nullptr);
    cursorDate = lastShown;
  }
}

void Chart::createTitleLabel(Security* security) {
  titleLabel = new Label(0.0f, 0.0f, 0.0f, titleHeight, this, this, nullptr, lineColor, backgroundColor,
                         foregroundColor, "", labelFace.gets(), 1, 1, 0, 10, chartMdi);
  updateTitleLine(security);
}

void Chart::setLoadingIndicator(bool on) {
  // Never while a logon is still under way.
  const bool run = on && !(flags & 0x02);
  if (auto* title = dynamic_cast<Label*>(titleLabel)) title->setLoading(run ? 1 : 0);
}

// pricePlot is cleared first, so that a failure leaves no pointer to an earlier plot. When
// addPlotPane() returns false it has already freed p, which must not be used after that.
bool Chart::addPricePlot(Security* security) {
  pricePlot = nullptr;
  if (!security) return false;
  const uint32_t c = chart::currentDefaults().priceColor;
  // The last colour is the complement of the price colour within 24 bits: 0x0000FF gives 0xFFFF00.
  auto* p = new Price(security, c, 0, 1, ~c & 0xFFFFFF);
  if (!addPlotPane(p, 0, 1, 1.0f)) return false;
  pricePlot = p;
  return true;
}

// Takes the plot over in either case. addGraph() returns the window but not whether the window
// accepted the plot, so the plot is looked up in the window's list; if it is not there it is freed
// and the caller gets false.
bool Chart::addPlotPane(Plot* plot, int16_t atBottom, int16_t decimals, float height) {
  GraphWindow* w = addGraph(plot, atBottom, decimals, -1, height);
  if (w && std::find(w->getPlots().begin(), w->getPlots().end(), plot) != w->getPlots().end()) return true;
  plot->free();  // refused: it stays ours
  return false;
}

// The calendar spans the records of all securities: one running from January to June and one from
// March to December give January to December. Empty and null securities are passed over, and when
// nothing is left the dates stay marked invalid with 0 periods.
void Chart::computeCalendar() {
  calendarStart = Date(DateValue(0));
  calendarEnd = Date(DateValue(0));
  calendarStart.valid = calendarEnd.valid = 0;
  calendarPeriods = 0;
  bool any = false;
  for (Security* s : securities) {
    if (!s || s->recordCount <= 0) continue;
    const Date first = s->recordDate(0), last = s->recordDate(s->recordCount - 1);
    // The any flag makes the first security set both ends; compared with the zero date alone, no
    // start would ever be earlier.
    if (!any || first < calendarStart) calendarStart = first;
    if (!any || last > calendarEnd) calendarEnd = last;
    any = true;
  }
  if (!any) return;
  calendarStart.valid = calendarEnd.valid = 1;
  // Monthly and yearly dates are moved to the first day of their period, so that records dated
  // differently within one month or year fall on the same bar.
  if (period == 'M') {
    calendarStart.setToFirstDayOfMonth();
    calendarEnd.setToFirstDayOfMonth();
  } else if (period == 'Y') {
    calendarStart.setToFirstDayOfYear();
    calendarEnd.setToFirstDayOfYear();
  }
  const int32_t blank = chartMdi ? chartMdi->blankBars : 0;
  // Blank bars lengthen the calendar itself, so scrolling and the view treat them like bars with
  // data.
  if (blank > 0) addPeriods(calendarEnd, blank, static_cast<PeriodCode>(period));
  // This is a distance, one less than the number of bars: a calendar of 250 bars gives 249.
  calendarPeriods = periodsBetween(calendarEnd, calendarStart, static_cast<PeriodCode>(period));
}

// Chooses the bars shown and works out the scroll position. A chart without a file name takes its
// count from the batch settings or the defaults, one with a file name keeps its barsShown. The
// view is then either fitted to the calendar or counted back from its end. False means there is no
// usable calendar for counting back; the windows and the axis are not told anything then.
bool Chart::resetView(Security*) {
  const chart::ChartDefaults d = chart::currentDefaults();
  const bool newChart = !chartMdi || !chartMdi->hasFileName();
  if (batchSettings) hasBatchSettings = 1;
  if (newChart) {
    initialViewMode = batchSettings ? batchSettings->initialViewMode() : d.initialViewMode;
    if (period == 'I') {
      const Security* last = securities.empty() ? nullptr : securities.back();
      const int cls = chart::barLengthClass(true, last ? last->barLength : barInterval);
      // The counts are indexed 0 ticks, 1 minute bars, 2 tick bars.
      initialBarCount = batchSettings ? batchSettings->intradayBarCount(cls) : d.intradayBarCounts[size_t(cls)];
    } else {
      initialBarCount = batchSettings ? batchSettings->initialBarCount() : d.initialBarCount;
    }
  } else {
    initialBarCount = barsShown;
  }
  const PeriodCode p = static_cast<PeriodCode>(period);
  // Charts that are not intraday come here unless they are new and have view mode 1. A new one
  // shows its whole calendar; one with a file name counts its bars back from the calendar's end.
  if (period != 'I' && !(newChart && initialViewMode == 1)) {
    if (!newChart && barsShown != calendarPeriods) {
      lastShown = calendarEnd;
      firstShown = calendarEnd;
      // Both ends are shown, so 100 bars need 99 steps back.
      subPeriods(firstShown, barsShown - 1, p);
      if (firstShown < calendarStart || firstShown > calendarEnd) firstShown = calendarStart;
    } else {
      firstShown = calendarStart;
      lastShown = calendarEnd;
    }
    // Counted again because the start may have been moved to the calendar's start: 100 bars asked
    // of a calendar of 60 end up as 60.
    barsShown = periodsBetween(lastShown, firstShown, p) + 1;
    if (firstShown.value == calendarStart.value && lastShown.value == calendarEnd.value) {
      scrollPos = scrollMax = 0;
      scrollRatio = 0.0f;
    } else {
      // The scroll bar takes the position and range as they stand.
      scrollPos = std::max(0, periodsBetween(firstShown, calendarStart, p));
      scrollMax = scrollPos + std::max(0, periodsBetween(calendarEnd, lastShown, p));
      scrollRatio = scrollPos && scrollMax ? float(scrollPos) / float(scrollMax) : 0.0f;
      updateScrollBar();
    }
  } else {
    barsShown = initialBarCount;
    // No more bars are asked for than the primary security has, but only once it is loaded and has
    // more than one record; before that its count says nothing about the chart.
    if (primarySecurity && barsShown > primarySecurity->recordCount && primarySecurity->isLoaded &&
        primarySecurity->recordCount > 1)
      barsShown = primarySecurity->recordCount;
    if (!calendarEnd.valid || calendarEnd.value <= 1) return false;
    lastShown = calendarEnd;
    firstShown = calendarEnd;
    subPeriods(firstShown, barsShown - 1, p);
    barsShown = periodsBetween(lastShown, firstShown, p) + 1;
    scrollPos = std::max(0, periodsBetween(firstShown, calendarStart, p));
    // The added 1 makes up for calendarPeriods being a distance: 250 bars with 100 shown give 249
    // - 100 + 1 = 150.
    scrollMax = std::max(0, calendarPeriods - barsShown + 1);
    scrollRatio = scrollPos && scrollMax ? float(scrollPos) / float(scrollMax) : 0.0f;
    cursorDate = lastShown;
  }
  prevFirstShown = firstShown;
  prevLastShown = lastShown;
  prevCursorDate = cursorDate;
  prevBarsShown = barsShown;
  prevScrollRatio = scrollRatio;
  prevScrollPos = scrollPos;
  prevScrollMax = scrollMax;
  // The cursor goes to the middle, 50 bars after the first when 100 are shown. prevCursorDate
  // above has kept the date it had before this move.
  cursorDate = firstShown;
  addPeriods(cursorDate, barsShown / 2, p);
  if (chartMdi && chartMdi->pointFigure && primarySecurity && !chartMdi->templatePath.isEmpty())
    chartMdi->pointFigure->setStartDate(firstShown);
  // The graph windows and the axis get the same start and count, which keeps their bars in line.
  // The axis is still null on the call from initFromStartup().
  for (GraphWindow* g : graphWindows)
    if (g) g->setVisibleRange(firstShown, barsShown);
  if (dateAxis) dateAxis->setVisibleRange(firstShown, barsShown);
  return true;
}

// ----- Calendar ------------------------------------------------------------------------------

int32_t Chart::periodsBetween(const Date& a, const Date& b, PeriodCode p, TimeZoneCode zone) {
  // The three calendar methods pass the chart's own period along with the caller's p, so p may
  // differ from the length of the chart's bars.
  return chart::periodsBetween(calendarSecurity(), static_cast<PeriodCode>(period), a, b, p, zone);
}

void Chart::subPeriods(Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) {
  chart::subPeriods(calendarSecurity(), static_cast<PeriodCode>(period), d, n, p, zone);
}

void Chart::addPeriods(Date& d, int32_t n, PeriodCode p, TimeZoneCode zone) {
  chart::addPeriods(calendarSecurity(), static_cast<PeriodCode>(period), d, n, p, zone);
}

// ----- Scroll bar --------------------------------------------------------------------------------

// ----- State and selection ------------------------------------------------------------------------

int16_t Chart::setSelection(VObject* item, int16_t tellDialogs) {
  // The old selection is unmarked through its pointer, so it must still be alive. Code that takes
  // the selected item out of the chart sets selection to null first, as deleteSelection() does, or
  // calls this before the removal, as deletePlots() does.
  if (selection) {
    if (auto* p = dynamic_cast<Plot*>(selection)) p->highlight(3);
    else if (auto* w = dynamic_cast<ChartWindow*>(selection)) w->setSelected(0, 0, 0, 0);
  }
  if (tellDialogs) tellEditDialogs(item);
  selection = item;
  if (auto* p = dynamic_cast<Plot*>(item)) p->highlight(2);
  else if (auto* w = dynamic_cast<GraphWindow*>(item)) w->setSelected(1, 1, 1, 0);
  return 1;
}

// The result is a member refilled at each call: a reference kept from an earlier call changes with
// the next one.
const std::vector<Plot*>& Chart::getAllPlots() {
  allPlots.clear();
  for (GraphWindow* g : graphWindows)
    if (g) allPlots.insert(allPlots.end(), g->getPlots().begin(), g->getPlots().end());
  return allPlots;
}

VObject* Chart::plotOrPane(Plot* p) {
  if (dynamic_cast<AveragePlot*>(p)) return p;
  return p->getGraphWindow();
}

// Adds each entry at most once, unlike addGraphEntry() and addGraphWindowEntry(), which append
// without looking.
int16_t Chart::registerPane(Graph* pane, GraphWindow* graphWindow) {
  if (pane && std::find(graphs.begin(), graphs.end(), pane) == graphs.end()) graphs.push_back(pane);
  if (graphWindow && !containsGraphWindow(graphWindow)) graphWindows.push_back(graphWindow);
  return 1;
}

// A selected price or point-and-figure plot decides; failing that, the only security of the chart.
// With none or several the user is told and an MFC user exception leaves the method, so callers
// get no null for an undecided choice and must be ready to be unwound.
Security* Chart::getStudySecurity() {
  if (dynamic_cast<Price*>(selection) || dynamic_cast<PointFigurePlot*>(selection))
    return static_cast<Plot*>(selection)->getSecurity();
  if (securities.size() == 1) return securities.front();
  MessageBox(hwnd(), app::loadString(chart::kIdsStudyNeedsSecurity).c_str(),
             app::loadString(chart::kIdsStudyNeedsSecurityCaption).c_str(), MB_OK | MB_ICONINFORMATION);
  AfxThrowUserException();
}

// ----- Layout and small services --------------------------------------------------------------------

int32_t Chart::getTop() const {
  // Without a scroll bar the largest int is returned, so that a comparison with it sets no lower
  // limit.
  if (!scrollBar) return 0x7FFFFFFF;
  RECT r{0, 0, 0, 0};
  scrollBar->getRel(r);
  return r.top;
}

// Tries sizes from the given one up to 12 points and stops at the first whose fitted height, back
// in points, is more than size - 2. At 96 dpi, 9 points ask for (9 * 96 + 50) / 72 = 12 pixels; a
// fitted height of 12 is 9 points and is taken, while 9 pixels are 6 points and lead on to size
// 10. If none passes, the last one tried stays.
void Chart::fitLabelFont(int32_t points) {
  if (points > 12) {
    labelFontHeight = -1;
    return;
  }
  VPort own;
  VPort* p = measurePort;
  if (!p) {
    if (!own.openOn(this)) return;
    p = &own;
  }
  int32_t dpiY = 0;
  p->pixelsPerInch(&dpiY);
  if (dpiY > 0) {
    for (int32_t size = points; size <= 12; ++size) {
      const int32_t h = fitFont(*p, (size * dpiY + 50) / 72, 0);
      labelFontHeight = h;
      if (h > 0 && (h * 72) / dpiY > size - 2) break;
    }
  }
  // Only the port opened here is closed; a lent measurePort stays open for its owner.
  if (p == &own) own.close();
}

void Chart::updateFiller() {
  if (fillerBlock) fillerBlock->update();
}

namespace {

// Rounds to the nearest pixel for values from 0 up, 398.25 to 398 and 159.6 to 160. The cast cuts
// towards zero, so negative values would not round the same way.
int32_t nearest(float v) { return int32_t(v + 0.5f); }

}  // namespace

// Places the children in one walk over children_. y is the next free row below the title and the
// panes done so far, and dateTop is the top of the date axis at the bottom. paneAreaHeight starts
// as the full height and loses the title's and the axis's, which is why those two must come before
// the panes in children_.
bool Chart::resized(int width, int height) {
  // A chart being read lays out once it is whole: a pane read so far (a
  // point-and-figure plot moving its start asks for a layout) would keep
  // the height of a chart without the panes still to come.
  if (printing || loading) return true;
  if (!childrenBuilt || !(width > 20 || height >= 20) || children_.empty()) return true;
  layingOut = 1;
  // Paints due in the windows about to move are made first once the chart
  // is on the screen.
  auto flush = [this](VWindow* w) {
    if (paintedOnce) w->update();
  };
  // A quiet layout moves the panes but leaves the title, the filler and, without a data window,
  // the date axis where they are. Their heights still count in y and dateTop.
  const bool quiet = relayoutForced != 0;
  if (!quiet) invalidate(nullptr, true);
  int32_t W = width, H = height;
  if (scrollBar) {
    RECT c{0, 0, 0, 0};
    getClientRel(c);
    const int32_t cw = c.right - c.left;
    // The 19 rows are the scroll bar's 17 and a gap of 2: a client height of 600 leaves H = 581,
    // and the bar runs from 583 to 600.
    H -= 19;
    if (zoomButtonBar) {
      zoomButtonBar->move(cw - 61, H + 1, 62, 18);
      flush(zoomButtonBar);
    }
    scrollBar->move(c.left, H + 2, std::max(W - 60, 1), 17);
    flush(scrollBar);
  }
  W -= 2;
  paneAreaHeight = H;
  int32_t x0 = 1;
  fitLabelFont(9);
  VPort p(this);
  const bool open = p.open();
  int32_t py = 96;
  const int32_t px = open ? p.pixelsPerInch(&py) : 96;
  if (py <= 0) py = 96;
  const int32_t titleH = titleLabelHeight(py);
  axisLabelWidth = open ? computeAxisWidth(p) : 0;
  // A is the width of the date axis, without the column for the vertical axes. With W = 798, a
  // column of 50 and a data window at the 0.2 fraction, the data window gets 159 pixels, A is 588
  // and the panes start at x0 = 160. At 96 dpi the data window gets at least 86 pixels.
  int32_t A = W - axisLabelWidth - 1;
  if (dataWindow) {
    if (dataWindowWidth <= 0) {
      dataWindowWidth = int32_t(float(W) * dataWindowFraction + 0.05f);
      dataWindowWidth = std::max(dataWindowWidth, int32_t(0.9f * float(px)));
    }
    A = W - axisLabelWidth - dataWindowWidth - 1;
    x0 = dataWindowWidth + 1;
  } else {
    // Zero keeps the width sums below right without a data window, and makes the next one opened
    // work out its width afresh.
    dataWindowWidth = 0;
  }
  int32_t visible = 0;
  for (Graph* g : graphs)
    if (!g->hiddenByMaximize) ++visible;
  int32_t y = 1, paneTop = 1, dateTop = -100, dateH = -100;
  for (size_t i = 0; i < children_.size(); ++i) {
    VWindow* child = children_[i];
    auto* cw = dynamic_cast<ChartWindow*>(child);
    if (!cw) {
      flush(child);
      continue;
    }
    float fx = 0, fy = 0, fw = 0, fh = 0;
    cw->getFrame(&fx, &fy, &fw, &fh);
    const int32_t own = fh > 0.0f ? nearest(float(H) * fh) : 0;
    if (cw == titleLabel) {
      if (!quiet) {
        flush(cw);
        refreshTitleDates();
        cw->moveTo(1, y, W, titleH);
      }
      y += titleH;
      paneAreaHeight -= titleH;
      paneTop = y;
    } else if (dynamic_cast<Label*>(cw)) {
      cw->moveTo(nearest(fx * float(W)), nearest(fy * float(H)), nearest(fw * float(W)), nearest(fh * float(H)));
    } else if (cw == dataWindow) {
      if (!quiet || dataWindowPending) {
        flush(cw);
        // The detour through 20 by 20 makes the final move a change of size even when the data
        // window ends up where it was.
        cw->moveTo(0, 0, 20, 20);
        cw->moveTo(1, y, dataWindowWidth, H - y);
        dataWindowPending = 0;
      }
    } else if (auto* axis = dynamic_cast<DateAxis*>(cw)) {
      // A negative answer, or no open port to measure with, falls back to the height from the
      // axis's own fraction.
      int32_t need = open ? axis->preferredHeight(p, A, own) : -1;
      if (need < 0) need = own;
      dateH = need;
      dateTop = H - need;
      if (!quiet || dataWindow) {
        flush(axis);
        axis->moveTo(x0 + 1, dateTop, A, dateH);
        axis->resetScroll();
      }
      paneAreaHeight -= dateH;
    } else if (cw == fillerBlock) {
      if (!quiet) {
        flush(cw);
        cw->moveTo(A + x0 + 1, dateTop, W - x0 - A - 1, dateH);
      }
    } else if (auto* pane = dynamic_cast<Graph*>(cw)) {
      if (pane->hiddenByMaximize) continue;
      if (!quiet) flush(pane);
      // The last visible pane takes all that is left down to the date axis, so rounding leaves no
      // gap or overlap. With H = 581, a title of 20 and an axis of 30 the area is 531: a pane of
      // 0.75 gets 398 and the last one 551 - 419 = 132, where its own 0.25 would round to 133.
      const int32_t ph = visible > 1 ? nearest(float(paneAreaHeight) * fh) : dateTop - y;
      // A pane lays its windows out at every layout, also when its size
      // stays the same (no size message comes then).
      RECT before{0, 0, 0, 0};
      pane->getClientRel(before);
      pane->moveTo(x0, y, W - dataWindowWidth - 1, ph);
      RECT after{0, 0, 0, 0};
      pane->getClientRel(after);
      if (after.right - after.left == before.right - before.left && after.bottom - after.top == before.bottom - before.top)
        pane->resized(after.right - after.left, after.bottom - after.top);
      // The height in pixels is stored back as a fraction, 398 of 531 as about 0.7495, so later
      // changes start from what is on the screen.
      pane->keepFrame(0.0f, 0.0f, 1.0f, float(ph) / float(paneAreaHeight ? paneAreaHeight : 1));
      y += ph;
      --visible;
    }
  }
  if (open) p.close();
  if (quiet) {
    // The quiet layout skipped the invalidation at the start, so just the area of the panes is
    // marked for painting here.
    needsRecompute = 1;
    RECT r{x0, paneTop, x0 + W - dataWindowWidth, dateTop};
    if (hwnd()) InvalidateRect(hwnd(), &r, TRUE);
  }
  if (auto* axis = dynamic_cast<DateAxis*>(dateAxis)) axis->gridPositionsDue();
  storeFirstPaneRatio();
  layingOut = 0;
  // While mode has bit 0x2 the crosshair is drawn again at its place over the new layout.
  if (mode & 0x2) {
    int cx = -1, cy = -1;
    getCrosshairPoint(&cx, &cy);
    drawCrosshair(cx, cy);
  }
  return true;
}

bool Chart::paint() {
  if (printing) return true;
  // From now on resized() has due paints made before it moves a window.
  paintedOnce = true;
  if (needsRecompute) {
    paintBackground();
    // The background has been painted over whatever cursor was on the screen, so each window's
    // mark that one is shown is cleared with it.
    for (GraphWindow* g : graphWindows)
      if (g) g->cursorShown = 0;
  }
  VPort p(this);
  if (p.open()) {
    framePen.set(lineColor, 1, 0);
    p.usePen(&framePen);
    RECT c{0, 0, 0, 0};
    getClientRel(c);
    RECT sc{0, 0, 0, 0};
    if (scrollBar) scrollBar->getClientRel(sc);
    const int32_t s = sc.bottom - sc.top;
    // The frame ends above the scroll bar: a client of 800 by 600 with a bar of 17 gives the
    // corners 0, 0 and 799, 582.
    VRectangle frame(c.left, c.top, c.left + (c.right - c.left) - 1, c.top + (c.bottom - c.top) - s - 1);
    p.frameRegion(&frame);
    p.close();
  }
  setNeedsRecompute(0);
  return true;
}

int16_t Chart::refreshTitleDates() {
  auto* title = dynamic_cast<Label*>(titleLabel);
  if (!title) return 1;
  // Asked before the dates are set, so that the answer speaks of the label as it was and not of
  // the change made here.
  const bool waiting = title->waitsForOtherPaint();
  title->setFirstDate(firstShown);
  title->setLastDate(lastShown);
  // The dates at the ends, and whatever moved with them, now.
  title->redrawChanges(waiting);
  title->updateNow();
  return 1;
}

int16_t Chart::storeFirstPaneRatio() {
  GraphWindow* g = graphWindows.empty() ? nullptr : graphWindows.front();
  if (!g) return 1;
  float high = 0.0f, low = 0.0f;
  g->getVerticalRange(&high, &low);
  const float span = high - low;
  // The ratio is the high over the span: 110 and 90 give 110 / 20 = 5.5. A flat range divides by 1
  // instead of 0.
  firstPaneTopRatio = high / (span == 0.0f ? 1.0f : span);
  return 1;
}

// The first call enlarges the pane of the selected graph window, the next one restores the stack
// whatever is selected. Only the enlarged pane's height needs saving: resized() passes over the
// hidden panes before it stores heights, so theirs are still there afterwards.
int16_t Chart::toggleMaximizedPane() {
  if (maximizedPane) {
    maximizedPane->keepFrame(0.0f, 0.0f, 1.0f, maximizedPaneSavedHeight);
    for (Graph* g : graphs) {
      g->hiddenByMaximize = 0;
      g->showBool(true);
    }
    maximizedPane = nullptr;
    maximizedPaneSavedHeight = -1.0f;
    relayout(1);
    return 1;
  }
  auto* window = dynamic_cast<GraphWindow*>(selection);
  if (!window) return 1;
  auto* pane = dynamic_cast<Graph*>(window->getParent());
  if (!pane) {
    maximizedPane = nullptr;
    maximizedPaneSavedHeight = -1.0f;
    return 0;
  }
  maximizedPane = pane;
  float x = 0, y = 0, w = 0, h = 0;
  pane->getFrame(&x, &y, &w, &h);
  maximizedPaneSavedHeight = h;
  pane->keepFrame(0.0f, 0.0f, 0.99f, 0.98f);
  for (Graph* g : graphs)
    if (g != pane) {
      // Hiding the window is not enough: resized() goes by hiddenByMaximize when it shares out the
      // height.
      g->showBool(false);
      g->hiddenByMaximize = 1;
    }
  relayout(1);
  return 1;
}

void Chart::showHint(const char* hint) {
  if (g_infoLine && hint) g_infoLine->setText(hint);
}

void Chart::clearHint() {
  if (g_infoLine) g_infoLine->clear();
}

// ----- Panes ---------------------------------------------------------------------------------------

int16_t Chart::addGraphEntry(Graph* pane) {
  graphs.push_back(pane);
  return 1;
}

int16_t Chart::addGraphWindowEntry(GraphWindow* window) {
  graphWindows.push_back(window);
  return 1;
}

int16_t Chart::plotAdded(Plot* plot) {
  for (ChartWindow* w : dataWindows)
    if (auto* d = dynamic_cast<DataWindow*>(w)) d->addPlot(plot);
  return 1;
}

int16_t Chart::plotRemoved(Plot* plot) {
  // The data windows let go of the plot and of their current one, so none keeps a pointer to a
  // plot that may be freed next.
  for (ChartWindow* w : dataWindows)
    if (auto* d = dynamic_cast<DataWindow*>(w)) {
      d->removePlot(plot);
      d->setPlot(nullptr);
    }
  return 1;
}

bool Chart::containsGraphWindow(const GraphWindow* w) const {
  return w && std::find(graphWindows.begin(), graphWindows.end(), w) != graphWindows.end();
}

// Brings children_ into the order of graphs, which is the order resized() stacks in. With children
// axis, title, P, filler, Q and graphs Q, P the result is axis, title, Q, filler, P. A pane
// missing from graphs loses its slot, so graphs must be brought up to date first.
void Chart::orderPaneChildren() {
  // The slots the panes hold among the children stay theirs; the panes fill
  // them in `graphs` order, so the fixed children keep their places.
  std::vector<size_t> slots;
  for (size_t i = 0; i < children_.size(); ++i)
    if (dynamic_cast<Graph*>(children_[i])) slots.push_back(i);
  std::vector<VWindow*> rest;
  for (size_t i = 0; i < children_.size(); ++i)
    if (!dynamic_cast<Graph*>(children_[i])) rest.push_back(children_[i]);
  std::vector<VWindow*> panes;
  for (Graph* g : graphs)
    if (std::find(children_.begin(), children_.end(), g) != children_.end()) panes.push_back(g);
  size_t k = 0;
  for (size_t s : slots) children_[s] = k < panes.size() ? panes[k++] : nullptr;
  children_.erase(std::remove(children_.begin(), children_.end(), nullptr), children_.end());
}

// Builds a pane and puts it into the stack. A position from 0 up wins over atBottom and is capped
// at the end; with -1 the pane goes to the top unless atBottom is set. The plot passes to the
// window only if that accepts it, which addPlotPane() checks afterwards.
GraphWindow* Chart::addGraph(Plot* plot, int16_t atBottom, int16_t decimals, int32_t position, float height) {
  auto* pane = new Graph(0.0f, 0.0f, 0.0f, 0.0f, lineColor, backgroundColor, foregroundColor, secondLineColor, this,
                         chartMdi);
  pane->setDecimals(decimals);
  float low = -1.0f, high = -1.0f;
  if (plot) {
    plot->getDataRange(&low, &high);
    plot->setVerticalRange(low, high);
  }
  // The caption label, the axis and the graph window, the pane's children
  // in that order.
  auto* caption = new Label(0.0f, 0.0f, 0.0f, captionHeight, pane, this, nullptr, lineColor, backgroundColor,
                            foregroundColor, plot ? plot->getTitle(1).gets() : "", labelFace.gets(), 0, 2, 0, 10,
                            chartMdi);
  auto* axis = new VerticalAxis(0.0f, 0.0f, 0.0f, 0.0f, pane, this, lineColor, backgroundColor, foregroundColor,
                                labelFace.gets(), pane, decimals);
  // Mind the order: the axis takes the high value first, while the plot's setVerticalRange() above
  // takes the low one first.
  axis->setRange(high, low);
  auto* window = new GraphWindow(0.0f, 0.0f, 0.0f, 1.0f, pane, this, firstShown, barsShown, axisFactorA,
                                 axisFactorB, secondLineColor, backgroundColor, lineColor, foregroundColor,
                                 labelFace.gets(), chartMdi);
  pane->setGraphWindow(window);
  pane->setVerticalAxis(axis);
  pane->label = caption;
  caption->setSource(window);
  window->setLabel(caption);
  // Both lists get the new entry at the end and move it to its place below, so the window is
  // already registered when addPlot() runs.
  addGraphWindowEntry(window);
  addGraphEntry(pane);
  if (plot) window->addPlot(plot, 1, 0);
  const int32_t n = static_cast<int32_t>(graphs.size()) - 1;
  pane->setIndex(n);
  int32_t place = n;
  if (position >= 0) place = std::min(position, n);
  else if (!atBottom) place = 0;
  if (place != n) {
    graphs.erase(graphs.end() - 1);
    graphs.insert(graphs.begin() + place, pane);
    graphWindows.erase(std::find(graphWindows.begin(), graphWindows.end(), window));
    graphWindows.insert(graphWindows.begin() + std::min<size_t>(size_t(place), graphWindows.size()), window);
    pane->setIndex(place);
  }
  // Inserting shifts the panes behind the new one, so all indexes are written again.
  for (size_t i = 0; i < graphs.size(); ++i) graphs[i]->setIndex(static_cast<int32_t>(i));
  orderPaneChildren();
  // The other panes shrink in proportion to make room: 0.75 and 0.25 with a new pane of 0.35
  // become 0.4875 and 0.1625, and the three add up to 1. The loop also scales the new pane, whose
  // height is set right after it.
  const float f = height > -1.0f ? height : newPaneHeight;
  for (Graph* g : graphs) {
    float x = 0, y = 0, w = 0, h = 0;
    g->getFrame(&x, &y, &w, &h);
    setPaneFrame(g, h * (1.0f - f));
  }
  setPaneFrame(pane, f);
  if (chartMdi) chartMdi->layoutChart();
  else relayout(0);
  return window;
}

// The undo list holds one deletion at a time, and both delete methods empty it here first. The
// plots of a deleted pane are taken out of the data windows while they still exist, before free()
// ends them.
void Chart::discardUndoGroup() {
  if (!undoList.empty())
    if (auto* pane = dynamic_cast<Graph*>(undoList.front()))
      if (GraphWindow* w = pane->getGraphWindow())
        for (Plot* p : w->getPlots()) plotRemoved(p);
  for (VObject* o : undoList) o->free();
  undoList.clear();
}

int16_t Chart::deleteSelection() {
  if (!selection) return 0;
  discardUndoGroup();
  if (auto* window = dynamic_cast<GraphWindow*>(selection)) {
    if (!appSettingsArchive.learningModeOff &&
        MsgBoxIds(MB_OKCANCEL | MB_ICONEXCLAMATION, this, chart::kIdsOutOfProportionCaption, chart::kIdsDeletePane) !=
            MSGBOX_OK)
      return 0;
    auto* pane = dynamic_cast<Graph*>(window->getParent());
    if (!pane) return 0;
    graphWindows.erase(std::remove(graphWindows.begin(), graphWindows.end(), window), graphWindows.end());
    window->setSelectedFlag(0);
    pane->undoGroupSize = 1;
    undoList.push_back(pane);
    const auto at = std::find(graphs.begin(), graphs.end(), pane);
    // The index records the pane's place for undo(), so it must be taken before the pane leaves
    // graphs.
    pane->setIndex(static_cast<int32_t>(at - graphs.begin()));
    graphs.erase(at);
    float x = 0, y = 0, w = 0, h = 0;
    pane->getFrame(&x, &y, &w, &h);
    // Out of children_ the pane is skipped by layouts, so its frame keeps the height that undo()
    // needs.
    children_.erase(std::remove(children_.begin(), children_.end(), pane), children_.end());
    pane->showBool(false);
    // The freed height is split evenly: deleting 0.2 from 0.5, 0.3 and 0.2 leaves 0.6 and 0.4.
    const float share = h / float(graphs.empty() ? 1 : graphs.size());
    for (Graph* g : graphs) {
      float gx = 0, gy = 0, gw = 0, gh = 0;
      g->getFrame(&gx, &gy, &gw, &gh);
      setPaneFrame(g, gh + share);
    }
    // Cleared directly, so that setSelection() below tells the dialogs but does not unmark the
    // window just removed.
    selection = nullptr;
    relayout(0);
    setSelection(nullptr, 1);
    updateFiller();
    // The pane's plots leave the data sheet too.
    if (chartMdi) chartMdi->refreshDataSheet();
    return 1;
  }
  if (auto* plot = dynamic_cast<Plot*>(selection)) {
    GraphWindow* window = plot->getGraphWindow();
    plot->undoGroupSize = 1;
    undoList.push_back(plot);
    selection = nullptr;
    if (window) window->removePlot(plot);
    plot->setSelectionFlags(0, 0);
    if (window) {
      if (dynamic_cast<LineStudy*>(plot)) window->update();
      else window->invalidateAll();
      // The removed plot's extremes no longer count, so the window's vertical range is worked out
      // again.
      window->recomputeVerticalRange(0, true);
    }
    setSelection(nullptr, 1);
    updateFiller();
    return 1;
  }
  updateFiller();
  return 1;
}

// Each plot carries the size of the group, so undo() can read it from the last entry and take all
// of them back. The list must not be a window's own plot vector, which removePlot() changes during
// the loop, nor hold plots of the previous deletion, which are freed first.
int16_t Chart::deletePlots(const std::vector<Plot*>& list) {
  if (list.empty()) return 0;
  discardUndoGroup();
  for (Plot* p : list) {
    if (selection == p) setSelection(nullptr, 1);
    p->undoGroupSize = static_cast<int32_t>(list.size());
    undoList.push_back(p);
    if (GraphWindow* w = p->getGraphWindow()) {
      w->removePlot(p);
      w->invalidateAll();
    }
    p->setSelectionFlags(0, 0);
  }
  // Done once after all removals, so no range is worked out from plots that are about to go.
  for (GraphWindow* w : graphWindows) w->recomputeVerticalRange(0, true);
  updateFiller();
  return 1;
}

// Takes back the last deletion, newest entry first: three plots deleted together carry size 3 and
// return in one call. Whatever leaves the list must find a new owner or be freed here.
int16_t Chart::undo() {
  if (undoList.empty()) return 0;
  VObject* last = undoList.back();
  int32_t k = 1;
  if (auto* p = dynamic_cast<Plot*>(last)) {
    k = p->undoGroupSize;
    p->undoGroupSize = 1;
  } else if (auto* w = dynamic_cast<ChartWindow*>(last)) {
    k = w->undoGroupSize;
    w->undoGroupSize = 1;
  }
  for (int32_t i = 0; i < k && !undoList.empty(); ++i) {
    VObject* entry = undoList.back();
    if (auto* p = dynamic_cast<Plot*>(entry)) p->undoGroupSize = 1;
    else if (auto* w = dynamic_cast<ChartWindow*>(entry)) w->undoGroupSize = 1;
    if (auto* pane = dynamic_cast<Graph*>(entry)) {
      undoList.pop_back();
      float x = 0, y = 0, w = 0, h = 0;
      pane->getFrame(&x, &y, &w, &h);
      // The same even split as in deleteSelection(), taken back: 0.6 and 0.4 give up 0.1 each and
      // the pane returns with its 0.2.
      const float share = h / float(graphs.empty() ? 1 : graphs.size());
      for (Graph* g : graphs) {
        float gx = 0, gy = 0, gw = 0, gh = 0;
        g->getFrame(&gx, &gy, &gw, &gh);
        setPaneFrame(g, gh - share);
      }
      // The stored place is capped, since fewer panes may be left than when it was recorded.
      const size_t at = std::min<size_t>(size_t(std::max(0, pane->getIndex())), graphs.size());
      graphs.insert(graphs.begin() + at, pane);
      children_.push_back(pane);
      // Must follow both insertions: the slots come from children_ and the order from graphs.
      orderPaneChildren();
      std::vector<GraphWindow*> own;
      pane->collectGraphWindows(own);
      if (!own.empty())
        graphWindows.insert(graphWindows.begin() + std::min(at, graphWindows.size()), own.front());
      pane->showBool(true);
      relayout(0);
    } else if (auto* plot = dynamic_cast<Plot*>(entry)) {
      plot->setSelectionFlags(0, 0);
      GraphWindow* home = plot->getGraphWindow();
      auto* selected = dynamic_cast<GraphWindow*>(selection);
      // home is only compared with the live windows before it is used, because its pane may have
      // been freed meanwhile. If it is gone, the selected graph window takes the plot.
      if (containsGraphWindow(home)) {
        undoList.pop_back();
        // A refused plot is already off the list and would have no owner, so it is freed.
        if (!home->addPlot(plot, 1, 0)) plot->free();
      } else if (selected && selected != dateAxis) {
        undoList.pop_back();
        selected->setSelectedFlag(0);
        if (!selected->addPlot(plot, 1, 0)) plot->free();
        relayout(1);
      } else {
        break;  // nowhere to go back to: it stays in the list
      }
    } else {
      undoList.pop_back();
      entry->free();
    }
  }
  updateFiller();
  if (chartMdi) chartMdi->refreshDataSheet();
  return 1;
}

int16_t Chart::paneResized(Graph* pane, int32_t width, int32_t height, int16_t topMoved) {
  if (!sizable) return 1;
  return resizePane(pane, width, height, topMoved);
}

// Moves height between a pane and one neighbour, so their sum stays the same: in an area of 500, a
// pane of 0.4 dragged to 250 pixels becomes 0.5 and a neighbour of 0.6 becomes 0.5. Without a
// neighbour on that side nothing changes. Only the fractions are stored; the windows move at the
// next layout.
int16_t Chart::resizePane(Graph* pane, int32_t, int32_t newHeight, int16_t towardsPrevious) {
  if (!childrenBuilt) return 1;
  const int32_t area = paneAreaHeight > 0 ? paneAreaHeight : 0;
  const float fraction = area ? std::min(1.0f, float(newHeight) / float(area)) : 1.0f;
  const auto at = std::find(graphs.begin(), graphs.end(), pane);
  if (at == graphs.end()) return 1;
  Graph* other = nullptr;
  if (towardsPrevious && at != graphs.begin()) other = *(at - 1);
  else if (!towardsPrevious && at + 1 != graphs.end()) other = *(at + 1);
  if (!other) return 1;
  float x = 0, y = 0, w = 0, old = 0;
  pane->getFrame(&x, &y, &w, &old);
  float ox = 0, oy = 0, ow = 0, oh = 0;
  other->getFrame(&ox, &oy, &ow, &oh);
  pane->keepFrame(0.0f, 0.0f, 1.0f, fraction);
  other->keepFrame(0.0f, 0.0f, 1.0f, oh + (old - fraction));
  return 1;
}

// The widest need of all panes, hidden ones included, or 0 without panes.
int32_t Chart::axisWidthFor(VPort& port) {
  int32_t widest = 0;
  for (Graph* g : graphs) widest = std::max(widest, g->axisWidthFor(port));
  return widest;
}

void Chart::setPaneFrame(Graph* pane, float height) {
  // The fraction is of the pane area; the pane moves with the chart's next
  // layout.
  pane->keepFrame(0.0f, 0.0f, 1.0f, height);
}

