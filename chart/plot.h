#pragma once
// Plot: the base of everything drawn in a chart pane. A plot belongs to one
// graph window (GraphWindow), usually reads one Security, and keeps its
// appearance (four colours, line pattern, width, style, font), its date span
// (startDate, endDate, recordCount in `period` bars, shifted right by
// `displacement`), its selection state and the date from which its last
// recalculation changed (changedFrom).
//
// The virtual operations below are the one table through which the chart,
// the pane and the commands talk to every plot; their order and the names
// other parts of the suite use for them are frozen in docs/plot-slots.md.
// Subclasses override only what they need; the base answers the neutral
// value given with each one.
//
// Period arithmetic (periodsBetween, addPeriods, subPeriods) goes through
// the plot's security, else the chart of its graph window, else the Date's
// own units with the letter given (or `period` for 0); 'I' without either
// does nothing (0 periods).
//
// getVisibleRange: the record indexes in a view of barsShown bars from
// firstShown. A plot that starts `lead` bars into the view has first 0 and
// last barsShown - 1 - lead, so nothing is drawn or measured past the
// view's right edge; last never passes the last record.
//
// scaleToPixels takes logarithms of the pane's range ends on the
// semi-logarithmic scale but not of the value: its callers pass the value's
// logarithm already.
//
// highlight (codes as the pane's drawing uses them): 0 draw, 1 remove
// everything and erase, 2 show the selection marks, 3 remove them, 4 show
// the exclusive-or highlight, 5 remove it; marks and highlight are drawn in
// exclusive-or mode, so a code that finds nothing to change draws nothing.
// The pane's port is opened for the drawing and closed after it.
//
// Archive record (version 4, docs/plot-slots.md): every colour is masked to
// 24 bits on reading; the security is stored as its index in the chart's
// list (-1 without one) and bound by the pane after reading; versions 1 to
// 3 keep the constructor's alert kinds, version 1 also has no percent and
// displacement (0.0 and 0).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calendar/date.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstream.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vregion.h"

class DataArray;
class GraphWindow;
class Security;
class VFont;
class VPort;
class VWindow;

VCL_SLOT(Plot);

// Where the bars in view stand across a drawing area: the k-th record in
// view (k from 0) at trunc(trunc((k + wholeBars) * step + 0.5) + originX +
// left + step * lead), step = (width + 1) / (bars - 1) (bars - 1 of 0 counts
// as 1), so the last of n bars falls at left + width + 1. The pane's
// smooth-scroll origin (originX, whole bars of barOffset) counts only on
// the screen, at scale 1.0.
struct BarColumns {
  // Every field takes part in the walk (the kept columns of a view compare
  // them all: see chart/arrayplot.cpp).
  float step = 1.0f, lead = 0.0f;
  int32_t left = 0, originX = 0, wholeBars = 0;
  int32_t x(int32_t k) const {
    const float at = std::trunc(float(k + wholeBars) * step + 0.5f);
    return static_cast<int32_t>(at + float(originX + left) + step * lead);
  }
  // The first record after k, before end, whose x lies right of k's (else
  // end): where the next column starts, without mapping the records between.
  int32_t nextColumn(int32_t k, int32_t end) const;
  // The first record of [0, end) whose x reaches at (end when none): always
  // the first record of its column.
  int32_t firstReaching(int32_t at, int32_t end) const;
  // One column: its first record and x; `columns` ends with {end, 0}.
  struct Column {
    int32_t first, x;
  };
  // The columns of the records [begin, end) in turn: the same as stepping
  // with nextColumn from begin, found cheaper (see plot.cpp).
  void columns(int32_t begin, int32_t end, std::vector<Column>& out) const;
  // visit(k, next, x) for each column: records k .. next - 1 stand at x.
  template <class Visit>
  void forEachColumn(int32_t begin, int32_t end, Visit&& visit) const {
    if (begin >= end) return;
    if (!walksByRounding(begin, end)) {
      std::vector<Column> found;
      columns(begin, end, found);
      for (size_t c = 0; c + 1 < found.size(); ++c) visit(found[c].first, found[c + 1].first, found[c].x);
      return;
    }
    // By rounded position r rather than by record: each r's first record is
    // guessed from r alone and then checked, so no column waits on the
    // search of the one before it. Inline, so a drawing's visit runs in the
    // same loop without a list of columns between.
    const float base = float(originX + left), shift = step * lead, s = step, perRecord = 1.0f / s;
    const int32_t w = wholeBars;
    // rounded(k) >= r: the rounded position is a truncation of a value that
    // is not negative, so it reaches the integer r exactly when the value does.
    auto reaches = [s, w](int32_t k, float r) { return float(k + w) * s + 0.5f >= r; };
    const int32_t last = static_cast<int32_t>(float(end - 1 + w) * s + 0.5f);
    int32_t at = x(begin), from = begin;
    for (int32_t r = static_cast<int32_t>(float(begin + w) * s + 0.5f) + 1; r <= last; ++r) {
      const float rf = float(r);
      const int32_t xr = static_cast<int32_t>(rf + base + shift);
      if (xr == at) continue;
      // Past the truncation: the first record lies at the ceiling.
      int32_t k = static_cast<int32_t>((rf - 0.5f) * perRecord) + 1 - w;
      k = k < begin ? begin : (k > end ? end : k);
      while (k > begin && reaches(k - 1, rf)) --k;
      while (k < end && !reaches(k, rf)) ++k;
      visit(from, k, at);
      from = k;
      at = xr;
    }
    visit(from, end, at);
  }

  // Many records a column and small positions: below 2^16 a product's
  // rounding error stays under 2^-8, so with a step of at most a half the
  // rounded position rises by at most one a record, and converts to an
  // integer exactly (x's truncation, as the positions are not negative).
  bool walksByRounding(int32_t begin, int32_t end) const {
    return step > 0.0f && step <= 0.5f && begin >= 0 && wholeBars >= 0 && end < (1 << 24) - wholeBars &&
           float(end + wholeBars) * step < 65536.0f;
  }
};

// The x span [left, right) of the port's clip box widened by margin pixels
// each side; false when the port has no such box (nothing to leave out).
// A drawing leaves out the columns that fall outside it.
bool clipSpanOf(VPort* port, int32_t margin, int32_t& left, int32_t& right);

class Plot : public VObject {
  VCL_CLASS(Plot)

 public:
  static constexpr COLORREF kWhite = 0xFFFFFF;
  static constexpr COLORREF kYellow = 0x00FFFF;
  static constexpr COLORREF kGrey = 0x7F7F7F;
  static constexpr int32_t kRecordVersion = 4;

  Plot();
  // Colour and second colour both take color; the fourth colour is yellow.
  Plot(Security* security, COLORREF color, int32_t linePattern, int32_t lineWidth, COLORREF color3,
       const VStream* name, int32_t scaleMode);
  ~Plot() override;
  Plot(const Plot&) = delete;
  Plot& operator=(const Plot&) = delete;

  // ----- VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  // ----- The plot table, in slot order (docs/plot-slots.md).
  virtual void checkLiveBar();
  virtual void invalidateLastBar() {}
  virtual void checkAlerts(int32_t /*newRecords*/) {}
  virtual int16_t recalculate(Date* /*from*/, Date* /*to*/) { return 1; }
  virtual int16_t recalculateRange(Date* from, Date* to, int32_t, int32_t) { return recalculate(from, to); }
  virtual int16_t isAlwaysReady() { return 0; }
  virtual int16_t isReady();
  virtual int16_t setSelected(int16_t on, int32_t, VPort* port, VRectangle* area, const Date& firstShown,
                              int32_t barsShown, float scale);
  virtual Plot* hitTest(int32_t, int32_t, int32_t, VPort*, VRectangle*, const Date&, int32_t, float) {
    return nullptr;
  }
  virtual int16_t containsPoint(int32_t, int32_t) { return 0; }
  virtual int16_t saveUndoState(VStream*) { return 0; }
  virtual int16_t moveBy(int32_t, int32_t, int32_t) { return 0; }
  virtual int16_t restoreUndoState(VStream*) { return 0; }
  virtual int32_t nextPlacementStep(int32_t) { return -1; }
  virtual void highlight(int32_t code);
  virtual int32_t reserved1(int32_t) { return -1; }
  virtual int32_t reserved2(int32_t) { return -1; }
  virtual VStream& getTitle(int16_t /*longForm*/) { return name; }
  virtual int16_t draw(VPort*, VRectangle*, const Date&, int32_t, float) { return 1; }
  virtual int16_t drawDataText(VPort*, VRectangle*, const Date&, int32_t, int32_t, int32_t, COLORREF) { return 1; }
  virtual int16_t drawSelectionMarks(VPort*, VRectangle*, const Date&, int32_t, float) { return 1; }
  virtual int16_t setSelectionFlags(int16_t on, int16_t marksOnly);
  virtual int16_t setVerticalRange(float low, float high);
  virtual int16_t getGridSpacing(int32_t* step, int32_t* a, int32_t* b);
  virtual int16_t setDrawRange(int32_t first, int32_t end, int32_t third);
  virtual int16_t getDataRange(float* low, float* high);
  virtual int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown);
  virtual COLORREF getColor() { return color; }
  virtual COLORREF setColor(COLORREF c, int32_t all);
  virtual COLORREF getColor2() { return color2; }
  virtual COLORREF setColor2(COLORREF c, int32_t all);
  virtual COLORREF getColor3() { return color3; }
  virtual COLORREF setColor3(COLORREF c, int32_t all);
  virtual int32_t getLinePattern() { return linePattern; }
  virtual int32_t setLinePattern(int32_t p, int32_t all);
  virtual int32_t getStyle() { return style; }
  virtual int32_t setStyle(int32_t s, int32_t all);
  virtual int16_t erase(int32_t);
  virtual int32_t getProjection() { return projection; }
  virtual int32_t setProjection(int32_t mode, int32_t all);
  virtual int16_t isTransparent() { return transparent; }
  virtual int16_t setTransparent(int16_t on);
  virtual GraphWindow* setGraphWindow(GraphWindow* window);
  virtual int16_t isSelected() { return selected ? -1 : 0; }
  virtual int16_t setFont(const VFont* f);
  virtual VFont* getFont() { return font; }
  virtual int16_t editParameters() {
    beginEdit(12);
    return 1;
  }
  virtual int16_t beginEdit(int32_t) { return 0; }
  virtual int16_t endEdit() { return 0; }
  virtual int16_t hasParameters() { return 0; }
  virtual int16_t keyPress(int32_t, int32_t) { return 0; }
  virtual void resetSignalMark() { lastSignalIndex = -1000; }
  virtual int16_t textBounds(VRectangle*, VPort*) { return 0; }
  virtual int16_t reserved3(int32_t, int32_t) { return 0; }
  virtual int32_t setScaleMode(int32_t mode);
  virtual int32_t getScaleMode() { return scaleMode; }
  virtual int32_t getDescriptionId() { return 0; }
  virtual Security* setSecurity(Security* s);
  virtual Security* getSecurity() const { return security; }
  virtual void updateDataEnd() {
    firstCheck = 0;
    resetSignalMark();
  }
  virtual int16_t supportsProjection() { return 0; }
  virtual int16_t supportsAlerts() { return 0; }

  // ----- Other operations
  void initDefaults();
  GraphWindow* getGraphWindow() const { return graphWindow; }
  // Record indexes in view and the bars before the first record; false
  // when nothing is in view.
  bool getVisibleRange(const Date* firstShown, int32_t barsShown, int32_t* first, int32_t* last, float* leadBars);
  // The last record of `barsShown` bars from record `first` on, at most
  // `lastRecord`; in 64 bits, since all bars may be asked for as the
  // largest count.
  static int32_t lastInView(int64_t first, int32_t barsShown, int32_t lastRecord) {
    return int32_t(std::clamp<int64_t>(first + barsShown - 1, INT32_MIN, lastRecord));
  }
  int32_t periodsBetween(const Date* a, const Date* b, char periodLetter, TimeZoneCode zone = ZONE_OWN);
  void addPeriods(Date* d, int32_t n, char periodLetter, TimeZoneCode zone = ZONE_OWN);
  void subPeriods(Date* d, int32_t n, char periodLetter, TimeZoneCode zone = ZONE_OWN);
  // The bar columns of a drawing into the area (BarColumns).
  BarColumns barColumns(const VRectangle& area, int32_t barsShown, float lead, float scale) const;
  // The chart's painting switch is off: drawing answers 0.
  bool paintingSuspended() const;
  // The chart draws into a printer or copy port, not the screen.
  bool drawingOffScreen() const;
  // The studies' markers attached to the plot, drawn over it into the port.
  void drawAttachedShapes(VPort* port);
  // y of a value in scale units (see the opening comment) over height.
  int32_t scaleToPixels(float value, int32_t height) const;
  // The name becomes the formatted text of a string resource or format.
  void printName(unsigned stringId, ...);
  void printName(const char* format, ...);
  // changedFrom: the first date from which the two series differ.
  void findFirstChange(const DataArray* newValues, const DataArray* oldValues, const Date* from, const Date* to,
                       char periodLetter);
  // The old series of a series rewritten in place from index `first` on:
  // the same start, the values of the new one below first, `values` (the
  // old ones from first up to count) from there.
  struct RewrittenTail {
    int32_t first = 0;
    int32_t count = 0;
    const float* values = nullptr;
  };
  void findFirstChange(const DataArray* newValues, const RewrittenTail& oldValues, const Date* from, const Date* to,
                       char periodLetter);
  int16_t setGreyed(int16_t on);
  void setMonochrome(int16_t on);
  int16_t setErasing(int16_t on);
  int16_t setProjectionLock(int16_t lock);
  bool hasAlertKind(int32_t kind) const;
  void setAlertKind(int32_t kind, bool on);
  uint32_t alertKindCount() const { return alertKinds.size(); }
  int32_t alertKindAt(uint32_t i) const { return alertKinds.get<int32_t>(i); }
  // The pen takes color, linePattern and lineWidth.
  void syncPen();

  // ----- Members, in the record's order of meaning.
  VObject* ownedObject = nullptr;  // owned
  int32_t spareValue = 1;
  int32_t securityIndex = -1;
  int16_t projectionLocked = 0;
  int32_t projection = 0;
  int32_t scaleMode = 1;  // 0 own scale, 1 sets and shares the pane's, 2 follows it
  GraphWindow* graphWindow = nullptr;  // not owned
  Security* security = nullptr;        // not owned
  VPen pen;
  COLORREF color2 = kWhite;
  COLORREF color = kWhite;
  COLORREF color4 = kYellow;
  COLORREF color3 = kWhite;
  COLORREF savedColors[4] = {kWhite, kWhite, kYellow, kWhite};  // color2, color, color4, color3
  COLORREF monoSavedColors[4] = {0, 0, 0, 0};
  int32_t linePattern = 0;
  int32_t style = 1;
  int32_t lineWidth = 1;
  VBrush brush;
  int16_t spareShortA = 0, spareShortB = 0;
  int32_t drawRange[3] = {0, 0, 0};
  float rangeHigh = 0.0f, rangeLow = 0.0f;
  Date startDate{DateValue(0)};
  Date endDate{DateValue(0)};
  Date changedFrom{DateValue(0)};  // value 0: no date
  int32_t recordCount = 0;
  int32_t spareCount = 0;
  VStream name;
  int16_t transparent = 1;
  VFont* font = nullptr;  // owned
  VObject* markers = nullptr;  // the studies' marker list; not owned here
  int32_t plotId = -1;
  char period = 'D';
  float percent = 0.0f;
  int32_t displacement = 0;
  VContainer alertKinds{sizeof(int32_t)};
  int16_t noPane = 0;
  int16_t firstCheck = 1;
  int32_t lastSignalIndex = -1000;
  Plot* parent = nullptr;  // the composite holding the plot; not owned
  int16_t placed = 1;
  int16_t erasing = 0;
  int16_t selected = 0;
  int16_t marksShown = 0;
  int16_t monochromeOn = 0;
  int16_t greyedOn = 0;
  int16_t xorShown = 0;
  int16_t arrayDrawFlag = 1;
  int32_t undoGroupSize = 1;  // how many undo entries came with this one

 private:
  void takeSecurity(Security* s);
  template <class OldAt>
  void firstChangeWalk(const DataArray* now, const Date& oldStart, int32_t oldCount, OldAt oldAt, const Date* from,
                       const Date* to, char letter);
  // The four colours in the order color2, color, color4, color3.
  void saveColors(COLORREF (&to)[4]) const;
  void restoreColors(const COLORREF (&from)[4]);
};

// What the chart knows of the moving-average plot (MovAvg, analysis/plots/):
// selecting it selects the plot, not its pane.
class AveragePlot : public Plot {
 public:
  using Plot::Plot;
  ~AveragePlot() override;
  // The computed average (bands on an average copy it); null before one.
  virtual DataArray* averageSeries() const { return nullptr; }
  // The number of periods averaged.
  virtual int32_t averagePeriods() const { return 0; }
};

// What the chart knows of the point-and-figure plot (PointFigure,
// analysis/plots/): its view start, the layout the pane asks for before
// each paint, the mapping between pixels and dates, and the boxes the date
// axis labels. The plot's library makes it through PointFigureMaker; this
// base has no boxes, so it lays out and labels nothing.
class PointFigurePlot : public Plot {
 public:
  using Plot::Plot;
  ~PointFigurePlot() override;
  // One laid-out box as the date axis reads it.
  struct BoxMark {
    Date date;
    int32_t centreX = 0;
    int16_t monthMark = 0;
  };
  // A copy of the view start date.
  Date getViewStartDate() const { return viewStartDate; }
  // Moves the view start; the previous one.
  virtual Date setStartDate(const Date& d) {
    const Date old = viewStartDate;
    viewStartDate = d;
    return old;
  }
  // The values the columns are built with. Batch printing and a
  // security put into the window set them; this base has none to set.
  // setBoxSize and setReversal answer the previous value.
  virtual float setBoxSize(float /*size*/) { return 0.0f; }
  virtual int32_t setReversal(int32_t /*amount*/, int32_t /*mode*/) { return 0; }
  // The box size the plot was read with (the one it started with).
  virtual void restoreDefaultBoxSize() {}
  // Whether new months are coloured (the display option).
  virtual void setMonthMarks(int16_t /*on*/) {}
  // The built columns are stale: the next layout starts afresh.
  virtual int16_t invalidate() { return 1; }
  // Lays out the boxes for one paint into the area; 0 when it did nothing.
  virtual int16_t buildColumns(VPort* /*port*/, VRectangle* /*area*/) { return 0; }
  // Above 0 while a layout has given up (nothing built, drawn or answered).
  virtual int32_t failureCount() const { return 0; }
  // The boxes of the last layout: pool indexes [firstShownBox, boxCount).
  virtual int32_t boxCount() const { return 0; }
  virtual int32_t firstShownBox() const { return 0; }
  virtual bool boxMark(int32_t /*i*/, BoxMark& /*out*/) const { return false; }
  // Pixel column of a date's box, and the date of the box at a column.
  virtual int32_t xOfDate(const Date& /*date*/) { return 0; }
  virtual Date dateAtX(int32_t /*x*/, int16_t /*firstMatch*/) { return viewStartDate; }
  Date viewStartDate;
};

// What the chart knows of a trend line (TrendLine, studies/drawing/): the
// pane's checks treat lines apart. The drawing tools make theirs through
// chart::StudyMaker (chart/studies.h).
class LineStudy : public Plot {
 public:
  using Plot::Plot;
  ~LineStudy() override;
};
// What the chart knows of a text label (PlotLabel, studies/drawing/).
class LabelStudy : public Plot {
 public:
  using Plot::Plot;
  ~LabelStudy() override;
  // The label's text onto the clipboard for Copy and Cut; false when
  // nothing was put there.
  virtual bool copyText(VWindow* /*owner*/) { return false; }
};
