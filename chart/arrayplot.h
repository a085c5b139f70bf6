#pragma once
// ArrayPlot: one dated value series (a DataArray that the plot owns) in a
// pane: the line of every indicator and custom formula, and the base of the
// marker series and the security plots. The series is not archived; the
// plot's owner computes it again after a chart is read.
//
// Line forms: 0 a styled series, 1 a histogram of bars from a baseline.
// Styles of line form 0: 2 dots, 10 hollow squares, 11 crosses, 7/13/14 up
// arrows under the bar, 8/12/15 down arrows over it, 16 a diamond over the
// bar, 17 one under it, 18 and 19 nothing; every other code a polyline.
// Arrows and diamonds sit 3 px (at 96 dpi) off the high or low of the
// parent composite's security, else on the plot's own value.
//
// Mapping: x by the plot's BarColumns (chart/plot.h); y over its own
// vertical range, shifted up by -minimum when that is negative; on the
// semi-log pane ln v above 1, else 0, so values at or below 1 sit on the
// bottom line. The histogram's baseline is the y of 0 when the minimum is
// negative, else the bottom. Nothing is clipped here.
//
// At most one polyline point, dot and histogram bar per pixel column (the
// first record of the column with a value; the rest of the column is
// skipped unread); markers are drawn for every record. Missing
// values draw nothing: the polyline joins across them, every other form
// leaves the gap empty. The point buffer (chart/pointbuffer.h) grows with
// the bars, so long series draw to their last column.
//
// Ranges: the series' extremes (for the arrow, diamond and blank marker
// styles under a security, its highs and lows), widened by 0.01 each way
// when flat, then by 1 % (marker styles: by the 13 px their marks need
// under a security, 0 otherwise).
//
// Data window: the name in the plot's colour, then "  Value\t<v>" with v
// printed to four decimals and trailing zeros and point dropped ("2.5",
// "3", "0" for 0.00001), or "N/A".
//
// Selection marks (not-xor, a second drawing removes them): 6 x 6 squares
// on every tenth bar, 5 x 5 on every marker.
//
// Hit test: the value at the point against the band of the record and its
// two neighbours, 10 px wider each way, leaving missing values out (as
// numbers they would stretch the band down to the sentinel);
// arrow and diamond styles test the band where their marks sit.
//
// Record: long 1, the Plot record, long line form, long default-name flag.
#include "chart/plot.h"

class DataArray;
class VString;

VCL_SLOT(ArrayPlot);

class ArrayPlot : public Plot {
  VCL_CLASS(ArrayPlot)

 public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr unsigned kDefaultNameId = 426;
  static constexpr unsigned kValueLabelId = 5249;

  ArrayPlot();
  // Takes the series over (null: none yet); without a name the plot's name
  // is the default one.
  ArrayPlot(DataArray* series, COLORREF color, int32_t linePattern, int32_t lineWidth, COLORREF color3,
            int32_t lineForm, const VString* name);
  ~ArrayPlot() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  void invalidateLastBar() override;
  int16_t recalculate(Date* from, Date* to) override;
  int16_t isReady() override;
  Plot* hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t,
                       int32_t lineHeight, COLORREF textColour) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) override;

  // ----- Its own slots, after the plot table
  virtual Plot* hitTestPoint(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area,
                             const Date& firstShown, int32_t barsShown, float scale);
  virtual VStream& getLabel() { return name; }

  // ----- Other operations
  DataArray* getDataArray() const { return series; }
  // The plot takes the series; the previous one goes back to the caller.
  DataArray* setDataArray(DataArray* series);
  // Value i of the series; MISSING_VALUE outside its storage.
  float valueAt(int32_t i) const;
  // Style classes (the table in the opening comment).
  static bool isMarkerStyle(int32_t s) { return s == 7 || s == 8 || (s >= 10 && s <= 19); }
  static bool isAnchoredStyle(int32_t s) { return s == 7 || s == 8 || (s >= 12 && s <= 19); }
  static bool anchorsAtHigh(int32_t s) { return s == 8 || s == 12 || s == 15 || s == 16; }
  static bool anchorsAtLow(int32_t s) { return s == 7 || s == 13 || s == 14 || s == 17; }
  // The security of the parent composite, whose highs and lows anchor the
  // markers; null outside a composite.
  Security* anchorSecurity() const;

  int16_t defaultName = 1;
  int32_t lineForm = 0;  // 0 styled series, 1 histogram
  DataArray* series = nullptr;  // owned
};
