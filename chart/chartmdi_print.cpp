// Printing a chart window: the chart alone on a page through the
// program's chart printer, and the cells of several charts to a page.
#include <algorithm>
#include <utility>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/securityplot.h"
#include "calendar/dataarray.h"
#include "chart/datawindow.h"
#include "chart/plot.h"
#include "chart/report_pages.h"
#include "platform/wincore/vregion.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/printing/print_cancel.h"
#include "shell/printing/print_settings.h"
#include "shell/printing/printer_ext.h"

namespace {

constexpr UINT kIdsChartJob = 5221;
constexpr UINT kIdsReportJob = 5222;
constexpr UINT kIdsOnlyReports = 4148;
constexpr UINT kIdsNoSystemTest = 4149;

// Null until setReportPages puts a provider here. While it is null, hasSystemTest answers false
// and the printing methods find no reports.
chart::ReportPages* g_reportPages = nullptr;

// The page painter of one plot's reports in a chart's job; a page counter
// runs over every report of the job.
class ReportJob : public VObject {
 public:
  // Keeps the counter by reference. The print loops make a new painter for each plot, and the
  // shared counter is what carries the page number from one painter to the next, so it must
  // outlive them.
  ReportJob(chart::ReportPages& pages, Plot* plot, Chart* chart, int32_t& counter)
      : pages_(pages), plot_(plot), chart_(chart), counter_(counter) {}
  // The page number handed in is ignored, because it would start again with each plot's printPages
  // call. The shared counter is raised before painting: if the first plot fills pages 1 and 2, the
  // second plot's first page is 3. Returns 1 for another page, 0 when this plot is done and -1 to
  // stop.
  int32_t page(VPort* port, VRectangle* rect, int32_t) {
    const int32_t answer = pages_.paintPage(plot_, port, rect, ++counter_);
    // A failed page or a cancelled job ends the document.
    if (answer == -1 || (chart_ && chart_->checkPrintCancelled())) {
      // Remembered apart from the return value, so that the caller can turn its result to 0
      // whatever printPages answers.
      failed_ = true;
      return -1;
    }
    return answer == 1 ? 1 : 0;
  }
  bool failed() const { return failed_; }

 private:
  chart::ReportPages& pages_;
  Plot* plot_;
  Chart* chart_;
  int32_t& counter_;
  bool failed_ = false;
};

// Columns and rows of a page of count charts; a count under 1 counts as 1.
void cellGrid(int32_t count, bool landscape, int32_t& columns, int32_t& rows) {
  const int32_t n = std::max<int32_t>(count, 1);
  if (n == 1) {
    columns = rows = 1;
    return;
  }
  if (n <= 12) {
    columns = n == 2 ? 1 : 2;
    rows = n == 2 ? 2 : (n + 1) / 2;
    return;
  }
  // For 20 charts k is 4 and the other side is (20 + 3) / 4 = 5: landscape gets 4 rows of 5 cells,
  // portrait 5 rows of 4.
  const int32_t k = n <= 24 ? 4 : n <= 50 ? 6 : n <= 75 ? 8 : n <= 100 ? 10 : 12;
  const int32_t other = (n + k - 1) / k;
  if (landscape) {
    rows = k;
    columns = other;
  } else {
    columns = k;
    rows = other;
  }
}

// The page painter of printChartsToPages: count cells a page.
class ChartPages : public VObject {
 public:
  // Holds references to the window list and to the between function, so both must live until the
  // job ends. The count is raised to at least 1, as a page of no cells would never move on through
  // the list.
  ChartPages(PrinterExt* printer, const std::vector<ChartMdi*>& windows, int32_t count,
             const std::function<void(size_t)>& between, const ChartMdi::PageHooks* hooks)
      : printer_(printer),
        windows_(windows),
        count_(size_t(std::max<int32_t>(count, 1))),
        between_(between),
        hooks_(hooks) {}

  // Page numbers start at 1, and the first window follows from the number alone: page 3 with 4
  // cells starts at index 8. Returns 1 for another page, 0 after the last and -1 when the job was
  // stopped.
  int32_t page(VPort* port, VRectangle* rect, int32_t number) {
    const size_t first = size_t(std::max<int32_t>(number, 1) - 1) * count_;
    // The header and the cells work on a copy, so the caller's rectangle stays as it came.
    VRectangle area = *rect;
    // The page's first chart is readied before its header, which shows it.
    if (hooks_ && hooks_->before && first < windows_.size() && !hooks_->before(first)) {
      cancelled_ = true;
      return -1;
    }
    if (hooks_ && hooks_->header && !hooks_->header(port, area, number)) {
      cancelled_ = true;
      return -1;
    }
    for (size_t i = first; i < windows_.size() && i < first + count_; ++i) {
      // The page's first window is left out here, as it was readied above and would otherwise be
      // readied twice.
      if (hooks_ && hooks_->before && i > first && !hooks_->before(i)) {
        cancelled_ = true;
        return -1;
      }
      ChartMdi* w = windows_[i];
      Chart* chart = w ? w->getChart() : nullptr;
      // A missing window or chart leaves its cell empty. The later charts keep their places,
      // because the cell number is taken from i.
      if (!chart) continue;
      // The chart is also the one on screen, so its own switches are kept and put back right after
      // the cell is drawn, before the test that may leave the loop.
      const int16_t mono = chart->monochrome, grid = chart->showGrid, pen = chart->penGrids;
      chart->monochrome = printer_->batchBlackWhite();
      chart->showGrid = printer_->batchOptionB();
      chart->penGrids = printer_->batchOptionA();
      chart->printing = 1;
      // The cell number counts from the start of the page: window 9 on a page that starts at 8
      // goes into cell 1.
      const int16_t drawn = w->printCell(printer_, port, int32_t(i - first), int32_t(count_), &area);
      chart->monochrome = mono;
      chart->showGrid = grid;
      chart->penGrids = pen;
      ++drawn_;
      // Gets the index in the whole list, not in the page, and also runs after a cell that failed
      // to draw.
      if (between_) between_(i);
      // Cancel is asked between windows: the next chart is not drawn.
      if (!drawn || chart->checkPrintCancelled() || !PrintContinues()) {
        cancelled_ = true;
        return -1;
      }
    }
    // With 4 cells a page, 9 windows need a third page (4 + 4 < 9), while 8 windows end on the
    // second, so no blank page follows a full one.
    const bool more = first + count_ < windows_.size();
    // Reached on finished pages alone, since a cancelled page has returned before. The second
    // argument is true on the last page.
    if (hooks_ && hooks_->done) hooks_->done(number, !more);
    return more ? 1 : 0;
  }
  bool cancelled() const { return cancelled_; }

 private:
  PrinterExt* printer_;
  const std::vector<ChartMdi*>& windows_;
  size_t count_;
  const std::function<void(size_t)>& between_;
  const ChartMdi::PageHooks* hooks_;
  size_t drawn_ = 0;
  bool cancelled_ = false;
};

}  // namespace

// Prints the windows in the order given. A window listed twice is drawn twice but readied once.
// Returns 1 on success and for an empty list, 0 without a printer, after a cancel or when
// printPages fails.
int16_t ChartMdi::printChartsToPages(PrinterExt* printer, const std::vector<ChartMdi*>& windows, int32_t count,
                                     const char* jobName, const std::function<void(size_t)>& between,
                                     const PageHooks* hooks) {
  if (!printer) return 0;
  if (windows.empty()) return 1;
  // Each chart once: the printing state, no live reloads while the job runs,
  // and no layout for the screen.
  std::vector<ChartMdi*> distinct;
  for (ChartMdi* w : windows)
    if (w && w->getChart() && std::find(distinct.begin(), distinct.end(), w) == distinct.end()) distinct.push_back(w);
  std::vector<Security*> held;
  for (ChartMdi* w : distinct) {
    w->getChart()->invalidateTree(1, 1, 0);
    // A cancel left from an earlier job must not stop this one.
    w->getChart()->printingAborted = 0;
    w->layoutEnabled = 0;
    // Securities that change during the job are held by each chart alone.
    if (!hooks)
      for (Security* s : w->getChart()->getSecurities())
        if (s) {
          // A security shared by two charts is held twice and stands twice in the list, so the
          // releases at the end match the holds.
          s->holdNotifications();
          held.push_back(s);
        }
  }
  ChartPages pages(printer, windows, count, between, hooks);
  const std::string job = jobName && *jobName ? std::string(jobName) : app::loadString(kIdsChartJob);
  // On its own the call is a whole document. When the hooks say the job continues, the end flag is
  // taken off and the document stays open for a later print call.
  int16_t flags = PRINT_START_JOB | PRINT_END_JOB;
  if (hooks) flags |= PRINT_END_ON_FAILURE | PRINT_PAGES_REPORTED;
  if (hooks && hooks->jobContinues) flags &= ~PRINT_END_JOB;
  int16_t result = printer->printPages(job.c_str(), &pages, &ChartPages::page, PRINT_BATCH, 0, nullptr, nullptr, flags);
  // The painter's own record of a cancel overrides the answer of printPages.
  if (pages.cancelled()) result = 0;
  for (ChartMdi* w : distinct) {
    w->getChart()->printing = 0;
    w->layoutEnabled = 1;
  }
  for (Security* s : held) s->releaseNotifications();
  // A loop of its own, after the printing state is cleared on all the charts and the held
  // securities are released, so no chart is laid out while another is still marked as printing.
  for (ChartMdi* w : distinct) w->layoutChart();
  return result ? 1 : 0;
}

namespace chart {
ReportPages* reportPages() { return g_reportPages; }
// Hands back the provider that was set before, so a caller can put it back later.
ReportPages* setReportPages(ReportPages* pages) { return std::exchange(g_reportPages, pages); }
}  // namespace chart

Printcancel* ChartMdi::setPrintCancelDialog(Printcancel* dialog) { return std::exchange(printCancel, dialog); }

bool ChartMdi::hasSystemTest() const {
  chart::ReportPages* pages = chart::reportPages();
  if (!chart || !pages) return false;
  for (Plot* plot : chart->getAllPlots())
    if (plot && pages->hasReports(plot)) return true;
  return false;
}

// Prints the reports of all plots as a part of one job. The start flag in jobFlags goes to the
// first plot and the end flag to the last: with both given and three plots, the calls get start,
// neither and end, and a single plot gets both. Returns 1 when there is nothing to print.
int16_t ChartMdi::printSystemTestPages(PrinterExt* p, int16_t jobFlags) {
  chart::ReportPages* pages = chart::reportPages();
  if (!chart || !p || !pages) return 1;
  std::vector<Plot*> reported;
  for (Plot* plot : chart->getAllPlots())
    if (plot && pages->hasReports(plot)) reported.push_back(plot);
  if (reported.empty()) return 1;
  const std::string job = app::loadString(kIdsReportJob);
  int32_t counter = 0;
  int16_t result = 1;
  chart->printing = 1;
  chart->printingAborted = 0;
  // The loop ends at the first failure, so the reports of later plots are not printed.
  for (size_t i = 0; i < reported.size() && result; ++i) {
    int16_t flags = int16_t(jobFlags & ~(PRINT_START_JOB | PRINT_END_JOB));
    if (i == 0) flags |= int16_t(jobFlags & PRINT_START_JOB);
    if (i + 1 == reported.size()) flags |= int16_t(jobFlags & PRINT_END_JOB);
    ReportJob painter(*pages, reported[i], chart, counter);
    result = p->printPages(job.c_str(), &painter, &ReportJob::page, PRINT_BATCH, 0, nullptr, nullptr, flags);
    if (painter.failed()) result = 0;
  }
  chart->printing = 0;
  return result ? 1 : 0;
}

// The pointer stays owned by the print settings and is null when they hold no chart printer.
PrinterExt* ChartMdi::printer() const { return app::printSettings().chartPrinter.get(); }

// The three setters return the old value, so a caller can restore it; without a chart they return
// 0. They do not redraw.
int16_t ChartMdi::setMonochrome(int16_t value) { return chart ? std::exchange(chart->monochrome, value) : 0; }
int16_t ChartMdi::setShowGrid(int16_t value) { return chart ? std::exchange(chart->showGrid, value) : 0; }
int16_t ChartMdi::setPenGrids(int16_t value) { return chart ? std::exchange(chart->penGrids, value) : 0; }

namespace {

// Each point-and-figure plot of the chart given to f; whether there was one.
template <typename F>
bool forEachPointFigure(Chart* chart, F f) {
  if (!chart) return false;
  bool any = false;
  // Runs over a copy of the list, so a change f makes to the chart's own list does not upset the
  // loop.
  for (Plot* p : std::vector<Plot*>(chart->getAllPlots()))
    if (auto* pf = dynamic_cast<PointFigurePlot*>(p)) {
      f(*pf);
      any = true;
    }
  return any;
}

}  // namespace

// Sets the same values on all point-and-figure plots and recomputes once at the end, not once a
// plot. Any mode but 0 is passed on as 1. Returns 1 even when there is no such plot.
int16_t ChartMdi::setPointFigureParameters(int32_t reversal, int32_t mode, float boxSize, int16_t monthMarks,
                                           Date start) {
  const bool any = forEachPointFigure(chart, [&](PointFigurePlot& pf) {
    pf.setReversal(reversal, mode != 0 ? 1 : 0);
    pf.setBoxSize(boxSize);
    pf.setMonthMarks(monthMarks);
    pf.setStartDate(start);
  });
  if (any) recomputeAll();
  return 1;
}

int16_t ChartMdi::restorePointFigureBoxSizes() {
  if (forEachPointFigure(chart, [](PointFigurePlot& pf) { pf.restoreDefaultBoxSize(); })) recomputeAll();
  return 1;
}

// Unlike printChart, which puts the chart's own values back, this leaves the printer's
// single-chart switches on the chart.
void ChartMdi::applyPrintSettings() {
  const PrinterExt* p = app::printSettings().chartPrinter.get();
  if (!p || !chart) return;
  setMonochrome(p->singleBlackWhite());
  setShowGrid(p->singleOptionB());
  setPenGrids(p->singleOptionA());
}

// Cells fill the page row by row. With 4 cells on an 800 by 600 page at 0,0, cell 3 is column 1 of
// row 1: it starts at 401,301 and measures 398 by 298, the margin coming from the number of
// columns and rows.
int16_t ChartMdi::getCellRect(int32_t count, int32_t index, const VRectangle& page, VRectangle* cell) {
  if (!cell) return 0;
  const int32_t n = std::max<int32_t>(count, 1);
  // Wraps an index outside the page, negative ones too: with 4 cells, 5 becomes 1 and -1 becomes
  // 3.
  const int32_t i = ((index % n) + n) % n;
  int32_t x = 0, y = 0, w = 0, h = 0;
  page.get(x, y, w, h);
  int32_t columns = 1, rows = 1;
  // A page wider than it is high counts as landscape; a square one is portrait.
  cellGrid(n, w > h, columns, rows);
  const int32_t cw = w / columns, ch = h / rows;
  cell->set(x + (i % columns) * cw + 1, y + (i / columns) * ch + 1, cw - columns, ch - rows);
  return 1;
}

// Drops the selection for good: it is not restored after printing.
int16_t ChartMdi::prepareForPrint() {
  if (!chart || !chart->getSelection()) return 1;
  // Noted before the selection is cleared, as the data window step below still needs to know
  // whether it was a plot.
  const bool plot = dynamic_cast<Plot*>(chart->getSelection()) != nullptr;
  setChartSelected(0, 0, 0);
  chart->setSelection(nullptr, 1);
  if (plot)
    if (auto* data = dynamic_cast<DataWindow*>(chart->getDataWindow())) {
      data->setPlot(nullptr);
      data->invalidateTree(0, 1, 1);
    }
  return 1;
}

// The answer 0 means no further page, so the chart takes one page. The chart switch is asked again
// here, and nothing is drawn when it is off.
int16_t ChartMdi::printPage(VPort* port, VRectangle* rect, int32_t) {
  PrinterExt* p = printer();
  if (chart && p && p->printChart(PRINT_SINGLE)) {
    prepareForPrint();
    chart->drawOnDevice(port, rect);
  }
  return 0;
}

// Draws one chart into its cell of the page. Returns 0 without a chart, port or page, or when the
// port gives no usable resolution; ChartPages takes that 0 as a cancel.
int16_t ChartMdi::printCell(VDisplay* device, VPort* port, int32_t index, int32_t count, VRectangle* page) {
  if (!chart || !port || !page) return 0;
  prepareForPrint();
  VRectangle cell;
  getCellRect(count, index, *page, &cell);
  // A screen window has no margins of its own: an eighth of an inch.
  if (!dynamic_cast<PrinterExt*>(device)) {
    int32_t py = 0;
    const int32_t px = port->pixelsPerInch(&py);
    if (px <= 0 || py <= 0) return 0;
    // At 600 pixels an inch the margin is 75 on each side, so a page 4800 wide leaves 4650 for the
    // cells.
    const int32_t mx = px / 8, my = py / 8;
    const VRectangle area(page->x() + mx, page->y() + my, page->width() - 2 * mx, page->height() - 2 * my);
    getCellRect(count, index, area, &cell);
  }
  chart->drawOnDevice(port, &cell);
  return 1;
}

// Prints the chart, its reports or both, as the printer's single-chart settings say. Returns 1 on
// success and also without a chart or printer; 0 when the dialog is cancelled, the job is aborted
// or a page fails.
int16_t ChartMdi::printChart() {
  PrinterExt* p = printer();
  if (!chart || !p) return 1;
  // Asked before any state changes, so a cancelled dialog leaves the chart as it was.
  if (showPrintDialog && !p->printDialog(mainFrame, 0, PRINT_SINGLE, nullptr, nullptr)) return 0;
  // A copy, so that exactly the securities held here are released at the end, even if the chart's
  // list changes meanwhile.
  const std::vector<Security*> securities = chart->getSecurities();
  chart->invalidateTree(1, 1, 0);
  chart->printing = 1;
  for (Security* s : securities)
    if (s) s->holdNotifications();
  layoutEnabled = 0;
  int16_t result = 1;
  // The plots with reports, and the job switches: the chart page (C), the
  // reports (R).
  std::vector<Plot*> reported;
  if (chart::ReportPages* pages = chart::reportPages())
    for (Plot* plot : chart->getAllPlots())
      if (plot && pages->hasReports(plot)) reported.push_back(plot);
  const bool withChart = p->printChart(PRINT_SINGLE) != 0;
  const bool withReports = p->printSystemTestPages(PRINT_SINGLE) != 0 && !reported.empty();
  // Reports alone were asked for and there are none: the user is told, nothing is printed and the
  // result stays 1.
  if (!withChart && p->printSystemTestPages(PRINT_SINGLE) && reported.empty())
    LearningBox(this, "%s%s", app::loadString(kIdsOnlyReports), app::loadString(kIdsNoSystemTest));
  if (withChart) {
    const int16_t mono = chart->monochrome, grid = chart->showGrid, pen = chart->penGrids;
    chart->monochrome = p->singleBlackWhite();
    chart->showGrid = p->singleOptionB();
    chart->penGrids = p->singleOptionA();
    chart->printingAborted = 0;
    const std::string job = app::loadString(kIdsChartJob);
    // With reports to follow, the chart page opens the document but leaves it open.
    const int16_t flags = withReports ? PRINT_START_JOB : PRINT_START_JOB | PRINT_END_JOB;
    result = p->printPages(job.c_str(), this, &ChartMdi::printPage, PRINT_SINGLE, 0, nullptr, nullptr, flags);
    if (chart->printingAborted) result = 0;
    chart->monochrome = mono;
    chart->showGrid = grid;
    chart->penGrids = pen;
  }
  // A failed or cancelled chart page also drops the reports.
  if (result && withReports) {
    // One document: the chart's job begins it, the last report ends it.
    const std::string job = app::loadString(kIdsReportJob);
    int32_t counter = 0;
    for (size_t i = 0; i < reported.size() && result; ++i) {
      // The chart page followed by two reports gives start, none, end over the three calls.
      // Without the chart page the first report starts the job, and a lone report both starts and
      // ends it.
      int16_t flags = i == 0 && !withChart ? PRINT_START_JOB : 0;
      if (i + 1 == reported.size()) flags |= PRINT_END_JOB;
      ReportJob painter(*chart::reportPages(), reported[i], chart, counter);
      result = p->printPages(job.c_str(), &painter, &ReportJob::page, PRINT_SINGLE, 0, nullptr, nullptr, flags);
      if (painter.failed()) result = 0;
    }
  }
  chart->printing = 0;
  for (Security* s : securities)
    if (s) s->releaseNotifications();
  layoutEnabled = 1;
  layoutChart();
  return result ? 1 : 0;
}

// ----- What a scan shows of a chart with hits ---------------------------------------------------

void ChartMdi::showLatestSignal() {
  if (!chart) return;
  Date latest(DateValue(0));
  bool found = false;
  for (Plot* p : std::vector<Plot*>(chart->getAllPlots())) {
    auto* formula = dynamic_cast<FormulaSignalPlot*>(p);
    if (!formula) continue;
    for (uint32_t m = 0; m < formula->memberCount(); ++m) {
      auto* marker = dynamic_cast<MarkerPlot*>(formula->memberAt(m));
      const DataArray* a = marker ? marker->getDataArray() : nullptr;
      const int32_t style = marker ? marker->getStyle() : 0;
      // Only members with data and a style from 12 to 18 count as signals.
      if (!a || a->count() < 1 || style < 12 || style > 18) continue;
      int32_t back = 0;
      // Walks back from the newest value, with back counting the bars passed. With 100 values and
      // the last real one at index 97, back is 2 and the end date is moved two periods back. The
      // first hit ends the search of this member, since older ones cannot be later.
      for (int32_t i = a->count() - 1; i >= 0; --i, ++back) {
        const float v = a->valueAt(i);
        if (isSentinel(v)) continue;
        Date d = a->endDate();
        subPeriods(d, back, static_cast<PeriodCode>(chart->period));
        if (!(d < latest)) latest = d;
        found = true;
        break;
      }
    }
  }
  if (!found) return;
  // The command runs only when the chart has no data window yet.
  if (!chart->getDataWindow()) OnDataWindow();
  chart->cursorDate = latest;
  layoutChart();
}
