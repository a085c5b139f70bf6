// The chart window's data sheet and current-fundamentals commands. The
// sheet is a read-only table of security maintenance that reads every
// title and cell through the window's callbacks: column 0 the date, then
// one column per plot, five (open, high, low, close, open interest) for a
// price or point-and-figure plot. Both windows call back into this window,
// which closes them before it goes.
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/dataarray.h"
#include "chart/arrayplot.h"
#include "chart/chart.h"
#include "chart/chart_choose.h"
#include "chart/chart_commands.h"
#include "chart/chartmdi.h"
#include "chart/composite.h"
#include "chart/daterange.h"
#include "chart/graphwindow.h"
#include "chart/plot.h"
#include "chart/price.h"
#include "platform/mfcwin/afxwin.h"
#include "rt/rtserver.h"
#include "secdb/security.h"
#include "shell/app_strings.h"

namespace chart {
namespace {
// Null until a provider is set, so the commands below test it before use. The pointer is stored
// without taking ownership.
SecurityWindows* g_securityWindows = nullptr;
}
SecurityWindows* setSecurityWindows(SecurityWindows* windows) {
  SecurityWindows* old = g_securityWindows;
  g_securityWindows = windows;
  return old;
}
SecurityWindows* securityWindows() { return g_securityWindows; }
}  // namespace chart

namespace {

constexpr UINT kIdsDateTitle = 5219;
constexpr UINT kIdsDateTimeTitle = 5223;
constexpr UINT kIdsUntitledPlot = 5220;
// Open, high, low, close and open interest (in thousands).
constexpr UINT kIdsPriceFieldTitles[5] = {981, 979, 980, 978, 5264};
// Used when the sheet holds several price plots: the close column of symbol ABC is then titled
// c-ABC.
constexpr const char* kPriceFieldPrefixes[5] = {"o-", "h-", "l-", "c-", "oi-"};
constexpr UINT kIdsSeveralPricePlotsFundamentals = 5556;
// The result of getSheetCell tells the reader what was written to the buffer: a 32-bit date value,
// a float, or nothing at all, in which case the buffer is left as it was.
constexpr int32_t kCellDate = 6, kCellNumber = 3, kCellNothing = 7;
constexpr TimeZoneCode kFallbackZone = 18;

// Column layout, titles and cells must agree on which plots take five columns, so they share this
// one test.
bool hasFieldColumns(const Plot* p) { return dynamic_cast<const Price*>(p) || dynamic_cast<const PointFigurePlot*>(p); }

// The buffer comes untyped from the sheet, so the four bytes are copied in with no assumption
// about its alignment.
void putFloat(void* out, float v) { std::memcpy(out, &v, sizeof v); }

}  // namespace

// ----- Columns ---------------------------------------------------------------------------------

namespace {

// The columns of the chart's plots as they are now.
void collectSheetColumns(Chart* chart, std::vector<Plot*>& out) {
  out.clear();
  if (!chart) return;
  auto add = [&](Plot* p) {
    out.push_back(p);
    // The four nulls stand for the high, low, close and open interest columns. An array plot A
    // followed by a price plot P gives A, P, null, null, null, null, so P covers columns 2 to 6.
    if (hasFieldColumns(p)) out.insert(out.end(), 4, nullptr);
  };
  // The panes' own lists, in the chart's order: the chart's shared list of
  // all plots may be walked by whoever made the sheet ask.
  for (GraphWindow* pane : chart->getGraphWindows()) {
    if (!pane) continue;
    for (Plot* p : pane->getPlots()) {
      if (!p || dynamic_cast<LineStudy*>(p)) continue;
      // A composite takes no column itself; its members stand in its place, one level deep. Line
      // studies are left out here as well.
      if (auto* composite = dynamic_cast<CompositePlot*>(p)) {
        for (uint32_t i = 0; i < composite->memberCount(); ++i)
          if (Plot* m = composite->memberAt(i); m && !dynamic_cast<LineStudy*>(m)) add(m);
        continue;
      }
      add(p);
    }
  }
}

}  // namespace

// Rebuilds the list without comparing. It runs before the sheet is opened or resized, because both
// calls pass on the number of columns.
int16_t ChartMdi::buildSheetColumns() {
  collectSheetColumns(chart, sheetColumns);
  return 1;
}

void ChartMdi::syncSheetColumns() {
  // A formula plot may rebuild its lines without telling its pane: the
  // sheet reads only plots that are in the chart now, never one that went.
  collectSheetColumns(chart, sheetScratch);
  // The comparison looks at pointer values alone, so entries for plots already destroyed are not
  // followed. Swapping keeps the storage of both vectors for the next call.
  if (sheetScratch != sheetColumns) sheetColumns.swap(sheetScratch);
}

// Finds the plot of a column by walking left over the null entries, counting them as the field
// offset. With A, P and four nulls, column 5 starts at index 4 and passes three nulls to reach P,
// giving offset 3, the close. Column 0 and columns past the end give null.
Plot* ChartMdi::sheetColumnPlot(int column, int& offset) const {
  offset = 0;
  if (column < 1 || size_t(column) > sheetColumns.size()) return nullptr;
  for (int i = column - 1; i >= 0; --i) {
    if (Plot* p = sheetColumns[size_t(i)]) return p;
    ++offset;
  }
  return nullptr;
}

int32_t ChartMdi::sheetRows(bool withBlankBars) {
  if (!chart) return 0;
  // Both ends count, hence the added one: a calendar whose end lies 249 periods after its start
  // has 250 rows. With 10 blank bars taken off, 240 remain, and the result stops at zero.
  const int32_t n = periodsBetween(chart->getCalendarEnd(), chart->getCalendarStart(), PeriodCode(chart->period)) + 1;
  return withBlankBars ? n : std::max(n - blankBars, 0);
}

// Returns 1 when a title was stored and 0 when the column has none. The columns are synced first,
// so a plot that has left the chart is not asked for its title.
int16_t ChartMdi::getSheetColumnTitle(int column, VString* title) {
  if (column < 0 || !title) return 0;
  syncSheetColumns();
  if (column == 0) {
    *title = app::loadString(displayPeriod == 'I' ? kIdsDateTimeTitle : kIdsDateTitle).c_str();
    return 1;
  }
  int k = 0;
  Plot* p = sheetColumnPlot(column, k);
  if (!p) return 0;
  if (hasFieldColumns(p)) {
    Security* s = p->getSecurity();
    if (!s || k > 4) return 0;
    // Null entries are skipped, so each price plot counts once despite its five columns. A single
    // one gets plain field titles; with more, the symbol is needed to tell them apart.
    int priced = 0;
    for (Plot* q : sheetColumns)
      if (q && hasFieldColumns(q)) ++priced;
    if (priced == 1) {
      *title = app::loadString(kIdsPriceFieldTitles[k]).c_str();
    } else {
      const char* symbol = s->symbol.gets();
      std::string t = kPriceFieldPrefixes[k];
      // A security without a symbol is shown by its name.
      t += symbol && *symbol ? symbol : s->name.gets();
      *title = t.c_str();
    }
    return 1;
  }
  if (auto* a = dynamic_cast<ArrayPlot*>(p); a && a->getDataArray()) {
    std::string t;
    if (auto* parent = dynamic_cast<CompositePlot*>(p->parent)) {
      uint32_t at = 0;
      while (at < parent->memberCount() && parent->memberAt(at) != p) ++at;
      // Members of a composite are titled by the first six characters of its title and their place
      // counted from one: the second member of "Channel" becomes "Channe-p2". An empty parent
      // title falls through to the untitled text.
      const std::string parentTitle = parent->getTitle(1).str().substr(0, 6);
      if (!parentTitle.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s-p%u", parentTitle.c_str(), at + 1);
        t = buf;
      }
    } else {
      t = p->getTitle(1).str();
    }
    *title = (t.empty() ? app::loadString(kIdsUntitledPlot) : t).c_str();
    return 1;
  }
  if (auto* m = dynamic_cast<AveragePlot*>(p); m && m->averageSeries()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Ma-%d", int(m->averagePeriods()));
    *title = buf;
    return 1;
  }
  return 0;
}

// The row counts periods from the start of the chart's calendar, while plots hold records from
// their own start date. Dates need no columns, so column 0 skips the sync.
int32_t ChartMdi::getSheetCell(int row, int column, void* out) {
  if (column < 0 || !out || !chart) return kCellNothing;
  if (column > 0) syncSheetColumns();
  const PeriodCode period = PeriodCode(chart->period);
  if (column == 0) {
    Date d = chart->getCalendarStart();
    addPeriods(d, row, period);
    Security* first = chart->getSecurities().empty() ? nullptr : chart->getSecurities().front();
    if (period == PERIOD_INTRADAY && first && first->barLength < 0) {
      // A row shows the end of its bar.
      d.setToLastSecondOfPeriod(first->barLength, first->sessionRecord(), first->holidayList(),
                                chart->displayTimeZone);
      // One second past the last second of the bar gives the boundary itself: 09:34:59 becomes
      // 09:35:00.
      d.value += 1;
    }
    const uint32_t v = d.value;
    std::memcpy(out, &v, sizeof v);
    return kCellDate;
  }
  int k = 0;
  Plot* p = sheetColumnPlot(column, k);
  if (!p) return kCellNothing;
  // Turns the sheet row into the plot's own record number. For a plot starting 20 periods after
  // the calendar, row 25 is record 5, and row 10 gives -10, an empty cell.
  const int32_t r = row - periodsBetween(p->startDate, chart->getCalendarStart(), period);
  if (r < 0 || r >= p->recordCount) return kCellNothing;
  if (hasFieldColumns(p)) {
    Security* s = p->getSecurity();
    if (!s) return kCellNothing;
    float v = MISSING_VALUE_FLOAT;
    switch (k) {
      case 0: v = s->openAt(r); break;
      case 1: v = s->highAt(r); break;
      case 2: v = s->lowAt(r); break;
      case 3: v = s->closeAt(r); break;
      case 4: {
        const int32_t oi = s->openIntAt(r);
        // The missing marker is tested before dividing, or it would appear as a real figure. An
        // open interest of 12500 is shown as 12.5.
        v = oi == MISSING_VALUE ? MISSING_VALUE_FLOAT : float(oi) / 1000.0f;
        break;
      }
      default: return kCellNothing;
    }
    putFloat(out, v);
    return kCellNumber;
  }
  if (auto* a = dynamic_cast<ArrayPlot*>(p); a && a->getDataArray()) {
    const DataArray* series = a->getDataArray();
    // The series can be shorter than the plot's record count; rows past its end show the missing
    // value and still count as number cells.
    putFloat(out, r < series->count() ? series->valueAt(r) : MISSING_VALUE_FLOAT);
    return kCellNumber;
  }
  if (auto* m = dynamic_cast<AveragePlot*>(p); m && m->averageSeries()) {
    putFloat(out, m->averageSeries()->valueAt(r));
    return kCellNumber;
  }
  return kCellNothing;
}

// Refuses the write, which is what makes the sheet read-only from this side.
int16_t ChartMdi::setSheetCell(int, int, void*) { return 0; }

// The sheet is already closing by itself, so the pointer is just forgotten and no call is made on
// it.
int16_t ChartMdi::sheetClosed(VWindow*) {
  dataSheet = nullptr;
  return 1;
}

// ----- Commands --------------------------------------------------------------------------------

void ChartMdi::OnViewChartDataSheet() {
  // A chart window has one data sheet at a time; asking again brings the open one forward.
  if (dataSheet) {
    if (chart::SecurityWindows* w = chart::securityWindows()) w->activateDataSheet(dataSheet);
    return;
  }
  chart::SecurityWindows* windows = chart::securityWindows();
  if (!chart || !windows) return;
  const int32_t rows = sheetRows(false);
  TimeZoneCode zone = chart->displayTimeZone;
  // ZONE_OWN means the security's own zone, so it is resolved to the first security's zone before
  // being handed over, or to the fallback when there is none.
  if (zone == ZONE_OWN) {
    const Security* first = loadRequest && !loadRequest->securities.empty() ? loadRequest->securities.front() : nullptr;
    zone = first ? first->barZone : kFallbackZone;
  }
  buildSheetColumns();
  dataSheet = windows->openDataSheet(*this, rows, int32_t(sheetColumns.size()) + 1, displayPeriod == 'I' ? 1 : 0,
                                     char(zone));
}

// Called when the chart has changed under an open sheet; returns 0 when there is no sheet to
// resize.
int16_t ChartMdi::refreshDataSheet() {
  chart::SecurityWindows* windows = chart::securityWindows();
  if (!dataSheet || !windows) return 0;
  buildSheetColumns();
  windows->resizeDataSheet(dataSheet, sheetRows(true), int32_t(sheetColumns.size()) + 1);
  return 1;
}

void ChartMdi::OnUpdateChartDataSheet(CCmdUI* ui) {
  bool on = ready() && chart::securityWindows() && chart->allSecuritiesAnswered();
  if (on) {
    // It is enough that one security has records and no history still pending.
    on = false;
    for (const Security* s : chart->getSecurities())
      if (s && s->recordCount > 0 && !s->IsHistoryPending()) {
        on = true;
        break;
      }
  }
  ui->Enable(on);
}

void ChartMdi::OnCurrentFundamentals() {
  chart::SecurityWindows* windows = chart::securityWindows();
  if (!chart || !windows) return;
  bool refused = false;
  Security* s = commandSecurity(kIdsSeveralPricePlotsFundamentals, refused);
  // The first plot with a security is taken when commandSecurity found none. A refusal is
  // respected: no substitute is looked for then.
  if (!s && !refused)
    for (Plot* p : chart->getAllPlots())
      if (p && (s = p->getSecurity())) break;
  if (s) windows->showFundamentals(*this, s);
}

void ChartMdi::OnUpdateCurrentFundamentals(CCmdUI* ui) {
  ui->Enable(ready() && chart::securityWindows() && !RTServer::IsProcessingEOD());
}

int16_t ChartMdi::onFundamentalsClosed(secmaint::FundamentalsReport*) {
  fundamentalsWindow = nullptr;
  return 1;
}

void ChartMdi::closeSecurityWindows() {
  chart::SecurityWindows* windows = chart::securityWindows();
  if (dataSheet) {
    // The pointer is kept in a local because closing can call back into sheetClosed, which clears
    // the member. Both members end up null even when no provider is set.
    VWindow* sheet = dataSheet;
    if (windows) windows->closeDataSheet(sheet);
    dataSheet = nullptr;
  }
  if (fundamentalsWindow && windows) windows->closeFundamentals(*this);
  fundamentalsWindow = nullptr;
}
