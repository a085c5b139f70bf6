#pragma once
// GraphWindow: the drawing area of a chart pane. It owns the pane's plots in
// drawing order (the last drawn on top), the pane's vertical range with its
// range mode and scale type, and the horizontal scroll state; it maps dates
// and values to pixels for every plot, study, grid and axis of the pane.
// The whole member set is here.
//
// Drawing (graphwindow_draw.cpp). A paint fills the background when a full
// repaint is pending and draws the view into the client area less one
// pixel on the right and at the bottom: the grids (horizontal, vertical,
// demarcation, clipped to start at the first date tick when the chart has
// leading blank bars), then every plot in collection order, so the last
// plot lies on top whatever is selected. Around a paint the inverting
// overlays are taken off (prepaint) and put back (postpaint) in strict
// pairs: the cross hairs, the active study's selection marks, the window's
// selection handles and the cursor line (the period pointer of the data
// window), so each shows exactly once afterwards. drawForOutput draws the
// same into a printer or picture port; with black-and-white output, or on
// a printer of two colours, each plot is switched to black and white for
// its drawing and back after it, so the screen colours stay as they were.
//
// Grids, markers and the cursor line (grid.cpp). Vertical grid lines fall
// on the date axis's grid marks and demarcation lines on its period
// boundaries (the date axis is a graph window and keeps both lists in
// gridMarks and boundaryMarks while it draws); horizontal lines fall on
// the y of the pane's value labels (valueLabelY, handed over by the
// vertical axis as it draws). A vertical line within 2 pixels of a
// demarcation line is left out. On screen the grids are one-pixel pattern
// copies of the chart's grid bitmaps (a 0 bit in gridColor, a 1 bit in the
// background; the horizontal pattern's origin follows originX so that its
// dots move with the bars), style 2 solid lines; on a printer monochrome
// strips, or short pen marks for style 2; with penGrids dotted pen lines.
// The cursor line is drawn not-xor in magenta, so a second drawing at the
// same date removes it. repaintFromChange invalidates from one pixel left
// of the bar before the earliest changed one to the right edge, or the
// whole pane when the change lies before the first bar shown.
//
// Mapping (toPixel, fromPixel, valueToY) works in the client rectangle, or
// in the drawing rectangle while the chart prints, with b its bottom edge.
// Without a chart, or while the chart is being read, the outputs stay as
// the caller set them. A member of a composite maps through its composite,
// every plot through the point-and-figure plot when the pane has one.
//   y, linear:   trunc(b - (value - lo) * h / (hi - lo))
//   y, semi-log: the same with ln v above 1, else 0, for value, hi and lo,
//                so everything at or below 1.0 lies on the bottom edge of a
//                range that starts there
//   x:           trunc((i + barOffset) * w / (barsShown - 1) + 0.5)
//                + originX + x0, i the periods from the first shown date
//   fromPixel:   k = trunc(x / barWidth + 0.5) bars from the first shown
//                date (the raw x), the value inverted as above (e^lv on the
//                semi-log scale)
// (hi, lo) is the pane's range; a plot of scale mode 0 (an overlay) uses
// its own range over the bars in view, on either scale (-0.000001 to
// 0.000002 when it has none). Zero spans never divide: a span of 0 counts
// as 1, one bar shown as two, a zero scale as 1.
//
// Vertical range (recomputeVerticalRange): the lowest low and highest high
// of the plots with scale mode 1, first those without signals, then the
// signal plots (custom plots that mark signals), each widened by
// widenForSignals unless the range mode is 3; overlays (mode 0) get their
// own view range; plots of mode 2 only follow. Range modes: 1 all data,
// 2 the bars in view, 3 the user's range (userHigh, userLow), which wins
// over any computed range; "no range" is a state of its own (a computed
// range whose extreme is -1.0 is a range).
//
// Plots: addPlot checks that the plot can be drawn on a semi-logarithmic
// pane (a plot that cannot turns this pane linear, with a message, and is
// added all the same) and asks before adding a plot far out of proportion
// to the pane (string 840 and 851); a plot without values is refused
// silently and stays the caller's. insertPlot adds without either check.
// removePlot hands the plot back to the caller, still linked to the window.
//
// Archive record (version 2): the ChartWindow part, the frame as four
// doubles, scale type, axis colour, background, foreground and line
// colours, line pen width, first shown date, bars shown, the 16-bit flag,
// the range mode with, in mode 3, userLow then userHigh, the plots.
// Version 1 records read range mode 2.
#include <bit>
#include <cstdint>
#include <vector>

#include "chart/chartwindow.h"
#include "chart/plot.h"
#include "platform/vcl/vstream.h"

class Graph;
class Label;
class MarkerPoint;

VCL_SLOT(GraphWindow);

class GraphWindow : public ChartWindow {
  VCL_CLASS(GraphWindow)

 public:
  static constexpr float kNoRange = -10.0f;
  // The value that asks the mapping for the pane's own scale type.
  static constexpr int32_t kPaneScale = 4;

  GraphWindow();  // for the class registry
  // A window in a pane (its parent) with a frame of fractions.
  GraphWindow(float x, float y, float w, float h, Graph* pane, Chart* chart, const Date& firstDate, int32_t barCount,
              float factorA, float factorB, COLORREF axisColor, COLORREF background, COLORREF foreground,
              COLORREF textColor, const char* faceName, ChartMdi* owner);
  ~GraphWindow() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool resized(int width, int height) override;

  // ----- Drawing (see the opening comment); 0 while painting is off.
  bool paint() override;
  bool prepaint() override;
  bool postpaint() override;
  // The date and bar arguments are replaced by the window's own view.
  virtual int16_t drawView(VPort& port, VRectangle& rect, Date first, int32_t bars, float scale);
  // The date axis draws its labels here; 1.
  virtual int16_t drawAxisLabels(VPort&, VRectangle&, Date, int32_t, float) { return 1; }
  virtual int16_t drawForOutput(VPort& port, VRectangle& rect);
  // The height that the window would like on the port; -1 for none.
  virtual int32_t preferredHeight(VPort&) { return -1; }
  virtual bool isDateAxis() const { return false; }
  // The date axis brings its grid lists up to its layout before they are read.
  virtual void settleGridMarks() {}
  int16_t clipGridStart(VPort& port, VRectangle& rect);
  // The drawing study that the mouse works on in this window, or null.
  Plot* activeStudy();
  // x of the bar i bars after the first shown date, with this window's bar
  // width, origin and offset; 0 when i is outside [0, bars shown).
  int32_t barX(int32_t i);

  // ----- Grids, markers, cursor line; false with nothing drawn.
  int16_t drawHorizontalGrid(VPort* port, VRectangle* area);
  int16_t drawVerticalGrid(VPort* port, VRectangle* area);
  int16_t drawDemarcationGrid(VPort* port, VRectangle* area);
  // A given date becomes the chart's cursor date first.
  int16_t drawCursorLine(VPort* port, const Date* date);
  // Without a port each marker opens one on the window.
  int16_t drawMarker(MarkerPoint* marker, int32_t rule, VPort* port, bool keepTools);
  // markers: a collection of MarkerPoint (other objects are passed over).
  int16_t drawShapes(VObject* markers, int32_t rule, VPort* port, bool keepTools);
  int16_t drawPlotNow(Plot* plot);
  // The earliest changedFrom of the plots; a null date without one.
  Date& earliestChangeDate(Date& out);
  // now false: only marked, for a paint that follows (a live update's last
  // bars), so that the pane paints once.
  int16_t repaintFromChange(GraphWindow* dateAxis, const Date& firstShown, int32_t barsShown, bool now = true);

  // ----- Plots
  const std::vector<Plot*>& getPlots() const { return plots; }
  // 1 when added, 0 when refused (the plot stays the caller's).
  int16_t addPlot(Plot* plot, int16_t updatePane, int32_t);
  int16_t insertPlot(Plot* plot);
  int16_t removePlot(Plot* plot);
  // Draws one plot at once into the window.
  int16_t drawOnePlot(Plot* plot) { return drawPlotNow(plot); }
  Plot* findPlotById(int32_t id) const;

  // ----- Mapping (see the opening comment); true unless said otherwise.
  int16_t toPixel(const Date& date, const float& value, int32_t& x, int32_t& y, Plot* plot,
                  int32_t scaleType = kPaneScale);
  int16_t fromPixel(const int32_t& x, const int32_t& y, Date& date, float& value, Plot* plot,
                    int32_t scaleType = kPaneScale, int32_t columnFlag = 0);
  // False (y = 0) for an overlay with nothing in view.
  int16_t valueToY(const float& value, int32_t& y, Plot* plot, int32_t scaleType = kPaneScale);
  // y of a value in scale units (ln v on the semi-log scale) and back.
  int32_t logValueToY(float scaleValue);
  int32_t logValueToYIn(float scaleValue, int32_t height);
  float yToLogValue(int32_t y, int32_t height);
  int16_t getOrigin(int32_t& x, int32_t& offsetBars) const;
  // A number for the pixel mapping of a w x h area as it stands (first date,
  // bars shown, origin, offset, scale and range): it changes whenever one of
  // them does and no two panes share one, so a study can tell whether pixels
  // it kept still hold. The fields are compared, not watched, because they
  // are written directly.
  uint32_t mappingStamp(int32_t w, int32_t h) const {
    return mappingChanged(w, h) ? newMappingStamp(w, h) : mappingStamp_;
  }
  // Whether a stamp is the one of the mapping now; takes no new stamp (one
  // that is not current never matches a new one).
  bool mappingStands(uint32_t stamp, int32_t w, int32_t h) const {
    if (query_.stamp != 0 && query_.w == w && query_.h == h) return stamp == query_.stamp;
    return !mappingChanged(w, h) && stamp == mappingStamp_;
  }
  // While every plot is asked about one pointer position nothing moves the
  // mapping: the pane's loop holds one of these, so each study compares one
  // stamp instead of the fields.
  class HitQuery {
   public:
    HitQuery(const GraphWindow& pane, const VRectangle& area) : pane_(pane), outer_(pane.query_) {
      pane.query_ = {pane.mappingStamp(area.width(), area.height()), area.width(), area.height()};
    }
    ~HitQuery() { pane_.query_ = outer_; }
    HitQuery(const HitQuery&) = delete;
    HitQuery& operator=(const HitQuery&) = delete;

   private:
    const GraphWindow& pane_;
    struct Query {
      uint32_t stamp = 0;
      int32_t w = 0, h = 0;
    } outer_;
    friend class GraphWindow;
  };
  // The value in general notation, six significant digits, in one shared
  // buffer that the next call overwrites.
  static const char* formatValue(float value);

  // ----- Scale and range
  int32_t getScaleType() const { return scaleType; }
  // Also the pane's copy; the previous type.
  int32_t setScaleType(int32_t type);
  int16_t getVerticalRange(float* high, float* low) const;
  // True when a range was found.
  int16_t recomputeVerticalRange(int32_t, bool visibleOnly);
  int16_t fitVerticalRange(int16_t, int16_t visibleOnly) { return recomputeVerticalRange(0, visibleOnly != 0); }
  // (-1, -1) for no range; true when a plot has scale mode 1.
  int16_t setVerticalRange(float high, float low);
  int32_t setRangeMode(int32_t mode, float high, float low);
  int32_t getRangeMode() const { return rangeMode; }
  // The scale-setting plots' range without setting it; (-1, -1) for none.
  int16_t getSharedRange(float& high, float& low, bool visibleOnly);
  int16_t measureRange(float* high, float* low, int16_t visibleOnly) { return getSharedRange(*high, *low, visibleOnly); }
  int16_t getSharedRangeFor(float& high, float& low, const Date& first, int32_t count);
  int16_t fitsVerticalRange(const Date& first, int32_t count);
  int16_t hasSignalAtLastBar(int32_t count);
  // Widens a signal plot's (high, low) by how much wider the pane (a, b) is
  // than the security's prices over the bars.
  void widenForSignals(Plot* plot, float a, float b, float& high, float& low, const Date& first, int32_t count,
                       bool visibleOnly);
  static bool isSignalPlot(const Plot* plot);
  // A custom-formula plot without its semi-log flag, or an indicator of a
  // kind other than 20, 25 and 42.
  static bool cannotBeSemiLog(const Plot* plot);

  // ----- Scrolling
  // Moves the view by bars; the pixels the content moved.
  int32_t scrollBars(int32_t bars);
  int16_t resetScroll();
  int16_t invalidateLastBars(int32_t x, int32_t n, bool now = true);
  // After the pixels moved by dx: paints the edge they moved away from,
  // where the drawings of a bar now out of view may still show.
  void repaintEdgeAfterScroll(int32_t dx);

  // ----- Mouse (pane_mouse.cpp). What a press, a move and a release do
  // follows the chart's mode word: select picks plots and panes and drags
  // study handles, the drawing modes place the pending study handle by
  // handle, the zoom modes drag a box, the text and paste tools place
  // labels, the period pointer moves the cursor date, and cross hairs
  // follow the mouse with any tool. A release more than 3 pixels from the
  // press is a drag; a zoom box must be more than 9 pixels both ways.
  bool mouseDn(int x, int y) override;
  bool mouseUp(int x, int y) override;
  bool mouseMv(int x, int y, bool buttonDown) override;
  bool mouseExit(bool buttonDown) override;
  bool rmouseDn(int x, int y) override;
  bool rmouseUp(int x, int y) override;
  // The pane holds the mouse from the press that starts placing a study
  // until its last handle; this lets go when placing stops short.
  void abandonPlacing();
  int16_t setSelected(int16_t on, int16_t second, int16_t childOn, int16_t childArg) override;
  int16_t selectAt(int x, int y, int keys) override;
  // Every plot's selection marks on or off.
  int16_t setPlotsSelected(int16_t on, int arg) override;
  // The plot under the point, topmost first; the plot selected before is
  // passed over, so repeated clicks step down through overlapping plots.
  Plot* selectPlotAt(int x, int y, int keys);
  // The plot after the given one (the first for null, wrapping), through
  // the members of a composite.
  Plot* selectNextPlot(Plot* current);
  // The active study's current handle to the point; with advance, on to
  // the next handle (the study is finished after its last).
  void dragActiveStudy(int x, int y, int16_t advance);
  // Shows a plot (or a composite's member) as selected at once.
  int16_t drawPlot(Plot* plot, Plot* member);

  // ----- Links
  Graph* getPane() const { return pane; }
  Label* getLabel() const { return label; }
  Label* setLabel(Label* l);
  PointFigurePlot* getPointFigurePlot() const { return pointFigurePlot; }

  // ----- Members
  int32_t periodPointerX = -1;
  PointFigurePlot* pointFigurePlot = nullptr;  // the pane's main plot, when it has one
  int32_t scaleType = 0;                   // 1 semi-logarithmic
  int32_t originX = 0;
  float barOffset = 0.0f;
  Graph* pane = nullptr;
  Label* label = nullptr;
  std::vector<Plot*> plots;  // owned
  COLORREF axisColor = 0;
  VPen linePen;
  int32_t linePenWidth = 1;
  VStream dragStream, pressStream;
  int32_t mouseFlags = 0;
  int32_t dragHandle = 0, savedDragHandle = 0;
  VObject* pressSelection = nullptr;
  int32_t rangeMode = 2;
  float userHigh = 0.0f, userLow = 0.0f;
  float rangeHigh = kNoRange, rangeLow = kNoRange;
  VRectangle plotRect;
  int32_t cursorLineX = -1;
  int16_t cursorShown = 0;
  int32_t spareValue = 1;
  int16_t extraFlag = 0;
  float factorA = 1.0f, factorB = 1.0f;
  Plot* selectedPlot = nullptr;
  int16_t periodPointerShown = 0;
  // The date axis's marks (see the opening comment), in increasing x.
  std::vector<int32_t> gridMarks, boundaryMarks;
  // The y of the pane's value labels.
  std::vector<int32_t> valueLabelY;

 private:
  struct MappingKey {
    DateValue first = 0;
    int32_t bars = 0, originX = 0, scale = 0, w = 0, h = 0;
    uint32_t offset = 0, high = 0, low = 0;  // the floats' bits
  };
  static uint32_t nextMappingStamp();
  bool mappingChanged(int32_t w, int32_t h) const {
    const MappingKey& k = mappingKey_;
    return (firstDate.value ^ k.first) | uint32_t(barCount ^ k.bars) | uint32_t(originX ^ k.originX) |
           uint32_t(scaleType ^ k.scale) | uint32_t(w ^ k.w) | uint32_t(h ^ k.h) |
           (std::bit_cast<uint32_t>(barOffset) ^ k.offset) | (std::bit_cast<uint32_t>(rangeHigh) ^ k.high) |
           (std::bit_cast<uint32_t>(rangeLow) ^ k.low);
  }
  // Takes the key of the mapping now and a new stamp for it.
  [[gnu::cold, gnu::noinline]] uint32_t newMappingStamp(int32_t w, int32_t h) const;
  mutable MappingKey mappingKey_;
  mutable uint32_t mappingStamp_ = nextMappingStamp();
  mutable HitQuery::Query query_;

 protected:
  // A window whose parent is not a pane (the date axis, a child of the
  // chart); the last argument only tells the constructors apart.
  GraphWindow(float x, float y, float w, float h, VWindow* parent, Chart* chart, const Date& firstDate,
              int32_t barCount, float factorA, float factorB, COLORREF axisColor, COLORREF background,
              COLORREF foreground, COLORREF textColor, const char* faceName, ChartMdi* owner, int);
  void resetOrigin() override { resetScroll(); }

 private:
  void setUp(Chart* chart, const Date& first, int32_t bars, float a, float b, COLORREF axis, COLORREF background,
             COLORREF foreground, COLORREF text, const char* face, ChartMdi* mdi);
  struct Area {
    int32_t x0, y0, w, h;
    float bottom() const { return float(y0 + h); }
  };
  Area area() const;
  bool mappingOff() const;
  Plot* mappedPlot(Plot* plot) const;
  // The range the plot maps through: false for an overlay without values.
  bool rangeFor(Plot* plot, float& hi, float& lo) const;
  bool semiLog(int32_t type) const { return (type == kPaneScale ? scaleType : type) == 1; }
  bool accumulate(bool visibleOnly, const Date& first, int32_t count, float& maxV, float& minV);
  bool applyRange(bool found, float high, float low);
  void attachPlot(Plot* plot);
  void finishAdding(Plot* plot);
  bool semiLogRefuses(Plot* plot) const;
  // Drawing helpers (graphwindow_draw.cpp, grid.cpp).
  void drawGrids(VPort& port, VRectangle& rect);
  void drawPlots(VPort& port, VRectangle& rect, bool output);
  void toggleOverlays(bool restoring);
  void crossHairsHere();
  GraphWindow* dateAxisWindow() const;
  enum class GridKind { Horizontal, Vertical, Demarcation };
  int16_t drawGrid(GridKind kind, VPort* port, VRectangle* area);
};
