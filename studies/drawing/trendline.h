#pragma once
// TrendLine: one straight line on a chart pane. The user's own lines
// (free-form, horizontal, vertical), the line members of the drawing
// studies and the threshold lines of indicator plots are all trend lines.
//
// A line is two anchors (a Date and a value each), or one anchor and a rule
// (an angle, a rise over a run of bars, a distance in bars), or two pixel
// points. recalculate turns the rule into the second anchor and cuts the
// line at the primary security's last date; drawing, hit tests, handles and
// drags work on the anchors' pixels (trendline_draw.cpp).
//
// The line's kind is `lineStyle` (the plot part's `style` is its kind word,
// 2 for every line made by the study constructors).
//
// On a semi-logarithmic pane values map through L(v) = ln v above 1, else
// 0. A line cut at the last date keeps its logarithmic slope while both its
// ends lie above 1, else its linear one, so no value is ever NaN.
//
// Archive record (version 4): version, the plot part, anchorA, anchorB (as
// objects), valueA, intercept, slopePerBar, valueB (doubles), kind word,
// lineStyle, angle, reserved, projection; from version 2 rise, run,
// barCount, baseDate; from version 4 priceField. Versions 1 to 3 read with
// priceField 'C' (version 1 also with rise, run and barCount 0).
#include <cstdint>

#include "calendar/date.h"
#include "chart/plot.h"
#include "platform/vclwin/vdialog.h"

VCL_SLOT(TrendLine);
VCL_SLOT(Trendangledlg);

class TrendLine : public LineStudy {
  VCL_CLASS(TrendLine)

 public:
  enum Style : int32_t {
    FreeForm = 0,
    AngleLine = 1,
    InterceptSlope = 2,
    RiseRun = 3,
    Regression = 4,
    TimeZone = 5,
    Horizontal = 6,
    Vertical = 7,
    CycleLines = 8,
    PixelLine = 9,
  };
  static constexpr int32_t kRecordVersion = 4;
  static constexpr uint32_t kComputed = 1, kSwapped = 2;

  TrendLine();
  // Unplaced until its first anchor is placed; Horizontal, Vertical and
  // CycleLines project both ways.
  explicit TrendLine(int32_t style);
  TrendLine(Security* security, const Date& a, float va, const Date& b, COLORREF colour, COLORREF colour2,
            char field);
  TrendLine(const Date& a, float va, float rise, float run, COLORREF colour, COLORREF colour2);
  // The earlier date comes first (the first given on equal dates).
  TrendLine(const Date& a, float va, const Date& b, float vb, COLORREF colour, COLORREF colour2);
  TrendLine(const Date& a, float va, float angle, COLORREF colour, COLORREF colour2);
  TrendLine(int32_t barCount, const Date& base, float va, float angle, COLORREF colour, COLORREF colour2);
  TrendLine(int32_t xA, int32_t yA, int32_t xB, int32_t yB, COLORREF colour, COLORREF colour2);
  ~TrendLine() override;

  // ----- VObject
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  // ----- Operations of the drawing studies
  bool getAnchors(Date& a, float& va, Date& b, float& vb) const;
  bool setAnchors(Date a, float va, Date b, float vb);
  bool setAnchor(Date d, float v, float w);
  bool setPixelPoints(int32_t xA, int32_t yA, int32_t xB, int32_t yB);
  // The drawn ends extended to the pane's edges by the projection mode.
  bool projectedEnds(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
  // The line's value at a date between its anchors.
  bool valueAt(const Date& d, float& v);
  bool tracksSecurityData() const;

  // ----- Plot
  int16_t recalculate(Date* from, Date* to) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) override;
  GraphWindow* setGraphWindow(GraphWindow* window) override;
  int32_t getDescriptionId() override { return 52227; }
  int16_t supportsProjection() override { return lineStyle == FreeForm || lineStyle == Regression; }
  int16_t draw(VPort* port, VRectangle* clip, const Date& firstShown, int32_t barsShown, float scale) override;
  Plot* hitTest(int32_t x, int32_t y, int32_t flag, VPort* port, VRectangle* clip, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t containsPoint(int32_t x, int32_t y) override;
  int32_t nextPlacementStep(int32_t handle) override;
  int16_t moveBy(int32_t x, int32_t y, int32_t handle) override;
  int16_t saveUndoState(VStream* stream) override;
  int16_t restoreUndoState(VStream* stream) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* clip, const Date& firstShown, int32_t barsShown,
                             float scale) override;

  // The pixel ends of the last drawing (after projection) and whether they
  // are current; with them the x range whose dates lie between the
  // anchors. Hit tests reuse them while the layout they were found in (the
  // pane's mapping stamp for the area, the projection, the anchors) stands,
  // so a mouse move does not walk the calendar.
  struct Ends {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t dateLeft = 0, dateRight = 0;  // x of the first and last pointer inside the dates
    bool valid = false;
  };
  Ends lastEnds() const {
    return {kept.x1, kept.y1, kept.x2, kept.y2, kept.dateLeft, kept.dateRight, keptValid};
  }
  // The x of every cycle line in a clip area (the walk of drawing and hit
  // tests); empty when none are drawn.
  void cycleLineXs(const VRectangle& clip, std::vector<int32_t>& xs);

  // ----- Fields. What a hit test reads comes first, on its own cache
  // lines: the style, the hit bit, the values, what the kept ends were found
  // with and the box that rejects most pointers on the first; the kept ends
  // next; the two anchors (their date values) on the third.
  alignas(64) int32_t lineStyle = FreeForm;
  int16_t hit = 0;

 private:
  bool keptValid = false;
  // What the kept ends were found with: the pane's mapping stamp, the
  // projection, the anchors' dates (a pixel line's points, packed) and values.
  struct KeptKey {
    uint32_t mapping = 0;
    int32_t projection = 0;
    DateValue a = 0, b = 0;
    float va = 0, vb = 0;
  };
  // The pointers a kept line can hit lie inside: the ends' box widened by
  // the 3 pixels of the test, cut to the x inside the dates.
  struct KeptBox {
    int32_t left = 0, right = -1, top = 0, bottom = -1;
  };
  struct KeptEnds {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, dateLeft = 0, dateRight = 0;
  };

 public:
  float valueA = 0.0f, valueB = 0.0f;

 private:
  KeptKey keptKey;
  KeptBox keptBox;
  KeptEnds kept;

 public:
  alignas(64) Date anchorA{DateValue(0)};
  Date anchorB{DateValue(0)};
  int32_t pixelXA = 0, pixelXB = 0, pixelYA = 0, pixelYB = 0;
  float reserved = 0.0f;
  float angle = 0.0f;
  float intercept = 0.0f, slopePerBar = 0.0f;
  float rise = 0.0f, run = 0.0f;
  int32_t barCount = 0;
  Date baseDate{DateValue(0)};
  uint32_t flags = 0;
  char priceField = 'C';

  bool computed() const { return flags & kComputed; }
  bool swapped() const { return flags & kSwapped; }

 private:
  void setUpStudyLine(COLORREF colour, COLORREF colour2);
  void orderAnchors();
  bool inChartRange(const Date& d) const;
  bool computeRegression();
  bool clipAtLastData();
  // The two points drawing and hit tests start from: pixel points or the
  // anchors' pixels; false without a pane.
  bool basePoints(const VRectangle& clip, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
  int32_t logY(float value, const VRectangle& clip);
  KeptKey keyNow(const VRectangle& clip) const;
  // Whether the kept ends belong to the layout now.
  bool layoutStands(const VRectangle& clip) const;
  // The test on the two ends (pixel coordinates, y down) with h the clip's
  // height; hitInBox the same for a pointer inside their box.
  Plot* hitEnds(int32_t x, int32_t y, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  Plot* hitInBox(int32_t x, int32_t y, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  Plot* hitAfresh(int32_t x, int32_t y, VRectangle* clip);
  void keepEnds(const VRectangle& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // The x of the first and last pointer whose date lies between the anchors.
  void keepDates(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  bool semiLogPane() const;
  // The calendar walk behind cycleLineXs, and what its last answer on
  // screen was found with: the pane's mapping stamp, the anchor, the count,
  // and the calendar it stepped through (the security, its record count,
  // the chart's calendar end), so that a repaint or a mouse move does not
  // walk the calendar again.
  void walkCycleLines(const VRectangle& clip, std::vector<int32_t>& xs);
  struct CycleKey {
    uint32_t mapping = 0;
    DateValue anchor = 0, calendarEnd = 0;
    int32_t bars = 0, records = 0, period = 0;
    const Security* security = nullptr;
    bool operator==(const CycleKey&) const = default;
  };
  CycleKey cycleKeyNow(const VRectangle& clip) const;
  bool cycleValid_ = false;
  CycleKey cycleKey_;
  std::vector<int32_t> cycleXs_;
};

// The default-angle dialog: registered for the chart files that name it;
// nothing opens it.
class Trendangledlg : public VDialog {
  VCL_CLASS(Trendangledlg)

 public:
  Trendangledlg() = default;
  ~Trendangledlg() override;
  bool free() override;
};
