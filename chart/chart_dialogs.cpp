// The chart's data window and its modeless analysis dialogs, and what
// moves to the next chart when the user switches chart windows.
#include "chart/chart_dialogs.h"

#include <algorithm>

#include "chart/chart.h"
#include "chart/chartmdi.h"
#include "chart/datawindow.h"
#include "chart/plot.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vnotifier.h"

namespace {

// Held but never deleted here, so whoever installs an opener keeps ownership and must unset it
// before destroying it.
chart::DialogOpener* g_opener = nullptr;

// The slots hold plain VObject pointers; an empty slot or an object of another type gives null,
// which callers must test.
chart::AnalysisDialog* asDialog(VObject* o) { return dynamic_cast<chart::AnalysisDialog*>(o); }

// Opens the dialog of the kind on the selection, or brings the open one
// forward.
void openDialog(Chart& c, chart::DialogKind kind, VObject*& slot, int16_t* openFlag) {
  // One dialog of a kind per chart: a filled slot is never replaced here, so the matching closed
  // method must empty it before a new dialog can open.
  if (slot) {
    if (chart::AnalysisDialog* d = asDialog(slot)) d->bringToFront();
    return;
  }
  chart::DialogOpener* opener = chart::dialogOpener();
  if (!opener) {
    AfxMessageBox("The chart's analysis dialogs are not installed.", MB_ICONINFORMATION);
    return;
  }
  chart::AnalysisDialog* d = opener->open(kind, c, c.getSelection());
  // The slot and the flag are set only after the opener succeeds, so a failed open can simply be
  // tried again.
  if (!d) return;
  slot = d;
  d->bringToFront();
  if (openFlag) *openFlag = 1;
}

}  // namespace

namespace chart {

DialogOpener* setDialogOpener(DialogOpener* opener) {
  DialogOpener* old = g_opener;
  g_opener = opener;
  return old;
}
DialogOpener* dialogOpener() { return g_opener; }

}  // namespace chart

// ----- Data window ---------------------------------------------------------------------------------

ChartWindow* Chart::createDataWindow(VWindow* parent) {
  // The chart's own colours serve only when it has no chart window among its children; otherwise
  // the first such child decides, so the data window matches what is on screen.
  COLORREF background = backgroundColor, foreground = foregroundColor, line = lineColor;
  for (VWindow* w : children())
    if (auto* cw = dynamic_cast<ChartWindow*>(w)) {
      background = cw->getBackgroundColor();
      foreground = cw->getForegroundColor();
      line = cw->getLineColor();
      break;
    }
  DataWindow* d = nullptr;
  // Inside the chart the data window takes a fraction of the width and becomes dataWindow. Under
  // another parent it fills that parent and is listed in dataWindows only, so removeDataWindow
  // does not reach it.
  if (parent == this && !children().empty()) {
    d = new DataWindow(0.0f, 0.0f, dataWindowFraction, 1.0f, this, this, calendarStart, calendarPeriods, 1.0f, 1.0f,
                       foreground, background, line, foreground, labelFace.gets(), chartMdi);
    dataWindows.push_back(d);
    dataWindow = d;
    // The layout meets it after the title label, before the panes.
    auto it = std::find(children_.begin(), children_.end(), static_cast<VWindow*>(d));
    // The size test keeps begin() + 2 valid after the erase: with three children two remain, and
    // the window goes back in at the end. With four, the last one moves to index 2, ahead of the
    // former third.
    if (it != children_.end() && children_.size() > 2) {
      children_.erase(it);
      children_.insert(children_.begin() + 2, d);
    }
  } else if (parent) {
    d = new DataWindow(0.0f, 0.0f, 1.0f, 1.0f, parent, this, calendarStart, calendarPeriods, 1.0f, 1.0f, foreground,
                       background, line, foreground, labelFace.gets(), chartMdi);
    dataWindows.push_back(d);
  }
  if (!d) return nullptr;
  for (Plot* p : getAllPlots()) d->addPlot(p);
  // When the view reaches the end of the calendar the cursor date is reset; otherwise it is placed
  // one period off the last date shown.
  if (lastShown.value == calendarEnd.value) {
    resetCursorDate();
  } else {
    cursorDate = lastShown;
    subPeriods(cursorDate, 1, static_cast<PeriodCode>(period));
  }
  relayout(0);
  relayout(0);
  return d;
}

ChartWindow* Chart::removeDataWindow() {
  if (!dataWindow) return nullptr;
  // The window leaves the list and the slot before it is deleted, so neither holds a dangling
  // pointer while its destructor runs or during the new layout. The result is null in every case.
  dataWindows.erase(std::remove(dataWindows.begin(), dataWindows.end(), dataWindow), dataWindows.end());
  ChartWindow* d = dataWindow;
  dataWindow = nullptr;
  delete d;
  relayout(0);
  return nullptr;
}

// ----- Analysis dialogs ----------------------------------------------------------------------------

int16_t Chart::openMovAvgDialog() {
  openDialog(*this, chart::DialogKind::MovingAverage, movAvgDialog, &movAvgDialogOpen);
  return 1;
}

int16_t Chart::openPvDialog() {
  openDialog(*this, chart::DialogKind::PriceVolume, pvDialog, &pvDialogOpen);
  return 1;
}

int16_t Chart::openIndicatorDialog() {
  openDialog(*this, chart::DialogKind::Indicator, indicatorDialog, nullptr);
  return 1;
}

int16_t Chart::openCustomFormulasDialog() {
  openDialog(*this, chart::DialogKind::CustomFormulas, customFormulasDialog, nullptr);
  return 1;
}

int16_t Chart::openSystemTesterDialog() {
  openDialog(*this, chart::DialogKind::SystemTester, systemTesterDialog, nullptr);
  return 1;
}

// Only forgets the dialog and does not delete it. The flag must fall together with the slot, since
// tellEditDialogs reads both.
int16_t Chart::movAvgDialogClosed() {
  movAvgDialog = nullptr;
  movAvgDialogOpen = 0;
  return 1;
}

int16_t Chart::pvDialogClosed() {
  pvDialog = nullptr;
  pvDialogOpen = 0;
  return 1;
}

int16_t Chart::indicatorDialogClosed() {
  indicatorDialog = nullptr;
  return 1;
}

int16_t Chart::customFormulasDialogClosed() {
  customFormulasDialog = nullptr;
  return 1;
}

int16_t Chart::systemTesterDialogClosed() {
  systemTesterDialog = nullptr;
  return 1;
}

// Passes the item to each open dialog. The moving average and price-volume dialogs count as open
// only while their flags are set; the other three need just a filled slot.
void Chart::tellEditDialogs(VObject* item) {
  for (VObject* d : {movAvgDialogOpen ? movAvgDialog : nullptr, pvDialogOpen ? pvDialog : nullptr, indicatorDialog,
                     customFormulasDialog, systemTesterDialog})
    if (chart::AnalysisDialog* a = asDialog(d)) a->setPlot(item);
}

// ----- Switching charts ----------------------------------------------------------------------------

void Chart::handOverEditDialogs(Chart* other) {
  if (!other || other == this) return;
  EditDialogs record;
  record.movAvgOpen = movAvgDialogOpen;
  record.movAvg = movAvgDialog;
  record.indicator = indicatorDialog;
  record.customFormulas = customFormulasDialog;
  record.systemTester = systemTesterDialog;
  record.pvOpen = pvDialogOpen;
  record.pv = pvDialog;
  movAvgDialogOpen = pvDialogOpen = 0;
  // Emptied before the other chart takes the record, so the dialogs never belong to two charts at
  // once and this chart's later selections no longer reach them.
  movAvgDialog = pvDialog = indicatorDialog = customFormulasDialog = systemTesterDialog = nullptr;
  other->takeEditDialogs(record);
}

void Chart::takeEditDialogs(const EditDialogs& r) {
  movAvgDialogOpen = r.movAvgOpen;
  movAvgDialog = r.movAvg;
  indicatorDialog = r.indicator;
  customFormulasDialog = r.customFormulas;
  systemTesterDialog = r.systemTester;
  pvDialogOpen = r.pvOpen;
  pvDialog = r.pv;
  for (VObject* d : {movAvgDialogOpen ? movAvgDialog : nullptr, pvDialogOpen ? pvDialog : nullptr, indicatorDialog,
                     customFormulasDialog, systemTesterDialog})
    if (chart::AnalysisDialog* a = asDialog(d)) {
      // The dialog is attached to its new chart first, because the plot it is then given belongs
      // to that chart.
      a->attachChart(this);
      a->setPlot(selection);
    }
}

// Bit 0x2 is handled apart from the rest of the mode. Mode 1 carries over unconditionally, 4 only
// if the other chart has a data window and is not in 8, and 8 only if it is not in 4. Otherwise
// the other chart keeps its own mode.
void Chart::handOverPointerMode(Chart* other) {
  if (!other) return;
  const int32_t m = mode & ~0x2, c = other->mode;
  int32_t result = c & ~0x2;
  if (m == 1) result = 1;
  else if (m == 4 && (c & ~0x2) != 8 && other->getDataWindow()) result = 4;
  else if (m == 8 && (c & ~0x2) != 4) result = 8;
  // Bit 0x2 always follows this chart. From mode 6 to a chart in mode 0 with a data window, 4
  // carries over and the bit makes it 6; without a data window the result is 2.
  result = (result & ~0x2) | (mode & 0x2);
  if (result != c) other->setMode(result);
}
