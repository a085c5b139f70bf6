// The chart's record in chart files and workspaces (version 5): its window
// part, its state and view, its fixed children and its panes.
#include <algorithm>
#include <cfenv>

#include "chart/chart.h"
#include "chart/chart_defaults.h"
#include "chart/chartmdi.h"
#include "chart/datawindow.h"
#include "chart/dateaxis.h"
#include "chart/fillerblock.h"
#include "chart/graph.h"
#include "chart/graphwindow.h"
#include "chart/label.h"
#include "platform/vcl/varchiver.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/wincore/vfont.h"

namespace {

// Written into each new record. getFrom also takes older ones, with changes at versions 2, 4 and 5
// and a fixed grid colour for version 1.
constexpr int32_t kChartVersion = 5;

// Writing never traps on a member that holds an invalid float.
class MaskedFloatingPoint {
 public:
  // Saves the floating-point environment, clears its flags and masks its traps. The destructor
  // puts it back however putTo is left.
  MaskedFloatingPoint() { std::feholdexcept(&env_); }
  ~MaskedFloatingPoint() { std::feupdateenv(&env_); }
  MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
  MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

 private:
  std::fenv_t env_{};
};

// Also called with the result dropped, to step over a stored value that is not wanted.
int16_t readShort(VArchiver& a) {
  int16_t v = 0;
  a >> v;
  return v;
}

int32_t readLong(VArchiver& a) {
  int32_t v = 0;
  a >> v;
  return v;
}

float readFloat(VArchiver& a) {
  float v = 0.0f;
  a >> v;
  return v;
}

// Keeps the three colour bytes and clears the top one: 0x01FF8040 becomes 0xFF8040.
COLORREF readColor(VArchiver& a) { return static_cast<COLORREF>(readLong(a)) & 0xFFFFFF; }

// The smallest a stored pane can be: its object tag, name and length.
constexpr uint64_t kLeastPaneBytes = 1 + 1 + 5 + 4;

}  // namespace

// The fields carry no tags, so their order and widths are the format. Any change here needs the
// same change in getFrom, under a new version number if old records are to stay readable.
void Chart::putTo(VArchiver& a) {
  MaskedFloatingPoint masked;
  a << kChartVersion;
  ChartWindow::putTo(a);
  // While a pane is maximised its saved height is written as -1, because the real height goes out
  // with the pane's own frame below.
  a << showGrid << gridStyle << drawingTool << userTextFont << reservedLongs[0] << studyParameter << regressionField
    << cycleLength << uint32_t(studyColor) << uint32_t(studyColor3) << studyLinePattern << reservedLongs[1]
    << studyTransparent << lastScaleType << mode << (maximizedPane ? -1.0f : maximizedPaneSavedHeight);
  a.putObject(&calendarStart);
  a.putObject(&calendarEnd);
  a << calendarPeriods << reservedLongs[2] << reservedLongs[3] << barsShown;
  a.putObject(&firstShown);
  a.putObject(&lastShown);
  a << scrollPos << scrollLockCount << scrollMax << scrollLineStep << scrollPageStep << scrollRatio;
  a.putObject(&prevFirstShown);
  a.putObject(&prevLastShown);
  a.putObject(&prevCursorDate);
  a << prevBarsShown << prevScrollRatio << prevScrollPos << prevScrollMax << fileReserved.floats40[0]
    << fileReserved.floats40[1] << dataWindowFraction << dataWindowWidth;
  a.putObject(&cursorDate);
  // The constant zeros keep the places of one long and two doubles, which getFrom reads over.
  a << dataWindowPending << movAvgDialogOpen << pvDialogOpen << colorsSet << fileReserved.short49 << paneAreaHeight
    << uint32_t(gridColor) << int32_t(0) << 0.0 << 0.0 << fileReserved.longs55[0] << fileReserved.longs55[1]
    << fileReserved.short57 << layingOut << childrenBuilt << showVerticalGrid << showHorizontalGrid
    << showDemarcationGrid << titleHeight << captionHeight << layoutReserved[0] << layoutReserved[1]
    << layoutReserved[2] << axisLabelWidth << newPaneHeight << uint32_t(secondLineColor);
  a.putObject(&labelFace);
  a << dateAxisHeight;
  for (float f : fileReserved.floats73) a << f;
  a << axisFactorA << axisFactorB << layoutReserved[3] << reservedFloat << firstPaneTopRatio;
  a.putObject(dateAxis);
  a.putObject(titleLabel);
  a.putObject(textFont);
  a << initialViewMode << initialBarCount << basePeriod << barInterval << hasBatchSettings;
  a << static_cast<int32_t>(graphs.size());
  // The record names no maximised pane: a maximised one is written at the
  // height it goes back to, so the chart opens with every pane in its place.
  float mx = 0, my = 0, mw = 0, mh = 0;
  if (maximizedPane) {
    maximizedPane->getFrame(&mx, &my, &mw, &mh);
    maximizedPane->keepFrame(0.0f, 0.0f, 1.0f, maximizedPaneSavedHeight);
  }
  // Panes go out in the order of `graphs`, which getFrom restores and numbers from.
  for (Graph* g : graphs) a.putObject(g);
  // The maximised frame comes back once the panes are written, so saving does not alter the open
  // chart.
  if (maximizedPane) maximizedPane->keepFrame(mx, my, mw, mh);
  a.putObject(fillerBlock);
  // Only the presence of the data window is stored; getFrom creates a new one.
  a << int32_t(dataWindow ? 1 : 0);
}

// Reads in putTo's order: the chart's own state, the fixed children, the panes, then the layout
// built from them. `loading` is set throughout and must be cleared on every early return.
// childrenBuilt is set only when the whole record was read, and a failure leaves the fields read
// so far in place.
void Chart::getFrom(VArchiver& a) {
  const chart::ChartDefaults d = chart::currentDefaults();
  const int32_t v = readLong(a);
  recordVersion = v;
  loading = 1;
  ChartWindow::getFrom(a);
  const int16_t grid = readShort(a);
  const int32_t style = readLong(a);
  // The grid fields are read in every version and merely ignored in version 1; skipping the read
  // would shift everything after them.
  showGrid = v >= 2 ? grid : 1;
  gridStyle = v >= 2 ? style : 0;
  drawingTool = readLong(a);
  userTextFont = readShort(a);
  reservedLongs[0] = readLong(a);
  studyParameter = readFloat(a);
  a >> regressionField;
  cycleLength = readLong(a);
  studyColor = readColor(a);
  studyColor3 = readColor(a);
  studyLinePattern = readLong(a);
  reservedLongs[1] = readLong(a);
  studyTransparent = readShort(a);
  lastScaleType = readLong(a);
  mode = readLong(a);
  maximizedPaneSavedHeight = readFloat(a);
  // The stored calendar is read over: it is computed afresh from the
  // securities loaded.
  Date ignored;
  a.getObject(&ignored);
  a.getObject(&ignored);
  readLong(a);
  reservedLongs[2] = readLong(a);
  reservedLongs[3] = readLong(a);
  barsShown = readLong(a);
  a.getObject(&firstShown);
  a.getObject(&lastShown);
  scrollPos = readLong(a);
  scrollLockCount = readLong(a);
  scrollMax = readLong(a);
  scrollLineStep = readLong(a);
  scrollPageStep = readLong(a);
  scrollRatio = readFloat(a);
  a.getObject(&prevFirstShown);
  a.getObject(&prevLastShown);
  a.getObject(&prevCursorDate);
  prevBarsShown = readLong(a);
  prevScrollRatio = readFloat(a);
  prevScrollPos = readLong(a);
  prevScrollMax = readLong(a);
  fileReserved.floats40[0] = readFloat(a);
  fileReserved.floats40[1] = readFloat(a);
  dataWindowFraction = readFloat(a);
  dataWindowWidth = readLong(a);
  a.getObject(&cursorDate);
  dataWindowPending = readShort(a);
  readShort(a);
  readShort(a);
  movAvgDialogOpen = pvDialogOpen = 0;  // no dialog is open after a load
  // Steps over the stored colorsSet, which starts again at 0.
  readShort(a);
  colorsSet = 0;
  fileReserved.short49 = readShort(a);
  paneAreaHeight = readLong(a);
  gridColor = readColor(a);
  if (v == 1) gridColor = 0x7F7F7F;
  readLong(a);
  double zero = 0.0;
  a >> zero >> zero;
  fileReserved.longs55[0] = readLong(a);
  fileReserved.longs55[1] = readLong(a);
  fileReserved.short57 = readShort(a);
  layingOut = readShort(a);
  // Steps over the stored childrenBuilt; it becomes 1 at the end of a successful load.
  readShort(a);
  showVerticalGrid = readShort(a);
  showHorizontalGrid = readShort(a);
  const int16_t demarcation = readShort(a);
  showDemarcationGrid = v >= 5 ? demarcation : d.showDemarcationGrid;
  titleHeight = readFloat(a);
  captionHeight = readFloat(a);
  for (int i = 0; i < 3; ++i) layoutReserved[i] = readFloat(a);
  axisLabelWidth = readLong(a);
  newPaneHeight = readFloat(a);
  secondLineColor = readColor(a);
  a.getObject(&labelFace);
  dateAxisHeight = readFloat(a);
  for (float& f : fileReserved.floats73) f = readFloat(a);
  axisFactorA = readFloat(a);
  axisFactorB = readFloat(a);
  layoutReserved[3] = readFloat(a);
  reservedFloat = readFloat(a);
  firstPaneTopRatio = readFloat(a);
  // An existing axis is filled in place. Without one the stored object is still read, to move past
  // it, and then freed. The title label follows the same rule.
  if (dateAxis) a.getObject(dateAxis);
  else if (VObject* o = a.getObject()) o->free();
  if (titleLabel) a.getObject(titleLabel);
  else if (VObject* o = a.getObject()) o->free();
  // The font is read into an existing object, so one must be there first.
  if (!textFont) textFont = new VFont("MS Sans Serif", 10, 0, d.textColor);
  a.getObject(textFont);
  initialViewMode = readLong(a);
  initialBarCount = readLong(a);
  char base = 'D';
  a >> base;
  const int32_t interval = readLong(a);
  const int16_t batch = readShort(a);
  // Records before version 5 get period 'D' with interval 1, whatever the stored fields hold.
  basePeriod = v >= 5 ? base : 'D';
  barInterval = v >= 5 ? interval : 1;
  hasBatchSettings = v >= 5 ? batch : d.hasBatchSettings;
  // Checked before the calendar is computed and the pane count is used, since values from a failed
  // read mean nothing.
  if (a.failed()) {
    loading = 0;
    return;
  }

  // The calendar of the securities actually loaded.
  computeCalendar();

  // The panes, in file order, after any the constructor made.
  const int32_t count = readLong(a);
  // Dividing the bytes left avoids an overflow that multiplying the count could cause. A pane
  // takes at least 11 bytes, so 100 remaining bytes admit 9 panes and a count of 10 is refused
  // before anything is allocated.
  if (count < 0 || uint64_t(count) > a.remaining() / kLeastPaneBytes) {
    a.error("the chart's pane count does not fit in its record");
    loading = 0;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto* pane = new Graph(0.0f, 0.0f, 0.0f, 0.0f, lineColor, backgroundColor, foregroundColor, secondLineColor, this,
                           chartMdi);
    if (a.getObject(pane) != pane || a.failed()) {
      // The pane read part of itself into the chart's lists.
      std::erase(graphs, pane);
      // Both lists must drop their pointers before the pane is deleted, or they would keep
      // dangling ones.
      if (GraphWindow* g = pane->getGraphWindow()) std::erase(graphWindows, g);
      delete pane;
      if (!a.failed()) a.error("a pane of the chart could not be read");
      loading = 0;
      return;
    }
    // The pane may have entered the list already. Removing it and appending it leaves one entry,
    // in file order.
    std::erase(graphs, pane);
    graphs.push_back(pane);
    if (GraphWindow* g = pane->getGraphWindow())
      if (std::find(graphWindows.begin(), graphWindows.end(), g) == graphWindows.end()) graphWindows.push_back(g);
  }
  // Numbered afresh across the constructor's panes and those read: one built and three read get 0
  // to 3.
  for (size_t i = 0; i < graphs.size(); ++i) graphs[i]->setIndex(static_cast<int32_t>(i));
  if (v < 4) {
    // Records before version 4 hold one more long here, and a second when the first is not zero.
    // Both are dropped and no pane opens maximised.
    if (readLong(a) != 0) readLong(a);
    maximizedPane = nullptr;
  }
  if (fillerBlock) {
    a.getObject(fillerBlock);
  } else if (VObject* o = a.getObject()) {
    // An object of another type is freed and the chart stays without a filler block.
    fillerBlock = dynamic_cast<FillerBlock*>(o);
    if (!fillerBlock) o->free();
  }
  const int32_t withDataWindow = readLong(a);
  if (a.failed()) {
    loading = 0;
    return;
  }
  if (withDataWindow && paintingEnabled && !dataWindow) createDataWindow(this);

  fitLabelFont(9);
  resetView(primarySecurity);
  // With painting off, the scroll bar gets an empty range, and the zero barsShown is what the
  // panes receive below.
  if (!paintingEnabled && scrollBar) {
    scrollBar->reportChanges(false);
    barsShown = 0;
    scrollLineStep = 1;
    scrollPageStep = 0;
    resetScrollBar();
  } else {
    updateScrollBar();
  }
  // Replaces the cursor date read from the record: the cursor starts at the last date of the view
  // just reset.
  cursorDate = lastShown;
  resetCursorDate();
  refreshPanes();

  // The panes after the first two children (three with a data window
  // there), in `graphs` order.
  size_t at = 2;
  if (children_.size() > 2 && dynamic_cast<DataWindow*>(children_[2])) at = 3;
  for (Graph* g : graphs) {
    auto it = std::find(children_.begin(), children_.end(), static_cast<VWindow*>(g));
    // A pane that is not among the children is passed over without using up a place.
    if (it == children_.end()) continue;
    children_.erase(it);
    // Taken after the erase, which shortened the list. With children A, B, S, G1, G0 and graphs
    // G0, G1, G0 goes to place 2 and G1 to place 3, giving A, B, G0, G1, S.
    const size_t place = std::min(at, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(place), g);
    ++at;
  }
  for (VWindow* c : children_) {
    if (auto* g = dynamic_cast<Graph*>(c)) {
      g->setView(firstShown, barsShown);
      // Remembered only now, after refreshPanes and setView, so that the ranges kept belong to the
      // view the chart opens with.
      g->rememberPaneRanges();
    } else if (auto* axis = dynamic_cast<DateAxis*>(c)) {
      axis->setView(firstShown, barsShown);
      axis->rememberPaneRanges();
    }
  }
  loading = 0;
  childrenBuilt = 1;
}
