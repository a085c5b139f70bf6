#pragma once
// DateAxis: the strip under a chart's panes that labels the bars with
// dates, one per chart. Daily, weekly, monthly and yearly charts get day
// numbers at Mondays (when "22" fits in a week) over month names, three
// letters, initials or years (by the room a month has); intraday charts get
// bar times on the top row and dates at day changes on the second.
//
// Besides drawing, the axis keeps the x of the chart's vertical grid lines
// (gridMarks) and demarcation lines (boundaryMarks, the day changes of
// intraday charts), which every pane draws. Drawing and
// updateGridPositions run the same walk, one drawing and one not, so the
// lists come out the same either way.
//
// Day changes between two intraday labels are found by stepping bar by bar
// when they are at most 100 bars apart, else by halving over the bars by
// day key, which needs only the bar steps of the search. The search moves
// dates with the chart's calendar steps only (never from a session start
// by itself), and each new day is marked once, at its first bar.
//
// A paint of a strip (a live update's new bars) walks only the bars that
// can reach it, while the axis stands as at its last whole walk: the marks
// of the others stand. A scroll by whole bars moves the marks with the
// pixels (scrollCarryingMarks), so that only what the shift uncovered and
// the left edge are walked again.
//
// Archive record: long 1, then the ChartWindow part.
#include <cstdint>
#include <vector>

#include "chart/graphwindow.h"

VCL_SLOT(DateAxis);

class DateAxis : public GraphWindow {
  VCL_CLASS(DateAxis)

 public:
  DateAxis();  // for the class registry
  DateAxis(float x, float y, float w, float h, Chart* chart, const Date& first, int32_t bars, float factorA,
           float factorB, COLORREF axisColor, COLORREF background, COLORREF foreground, COLORREF textColor,
           const char* faceName, ChartMdi* owner);

  bool free() override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool resized(int width, int height) override;
  bool isDateAxis() const override { return true; }
  // The axis takes no part in the panes' mouse handling.
  bool mouseMv(int, int, bool) override { return true; }
  bool mouseEnter(bool) override { return true; }
  bool mouseExit(bool) override { return true; }
  int16_t drawAxisLabels(VPort& port, VRectangle& rect, Date first, int32_t bars, float scale) override;
  int32_t preferredHeight(VPort& port) override;
  // Measures on the port for an axis w x h; the height the axis needs, or
  // -1 when no font fits.
  int32_t preferredHeight(VPort& port, int32_t w, int32_t h);
  // The month letters and two-digit years over the point-and-figure
  // plot's month-marked columns, never two closer than the width of "X".
  // Without a port it opens one on the axis, without a rectangle it uses
  // the client area; 0 when the chart shows no laid-out plot.
  int16_t drawPointFigureLabels(VPort* port, VRectangle* rect);

  // Both grid lists for the axis's own view, without drawing.
  void updateGridPositions();
  // After a layout: the lists are made when first asked for, by the axis's
  // own paint when one is due (its walk makes them), else without drawing.
  void gridPositionsDue() { gridDue_ = true; }
  void settleGridMarks() override;
  // Marks the lower label row for repainting.
  void redrawDateRow();
  // scrollBars(bars) that carries the marks of the last whole walk along
  // with the pixels, so that a paint of what the shift uncovered walks only
  // its own bars; dx takes the pixels moved. False when the marks could not
  // be carried: the next paint walks the axis whole.
  bool scrollCarryingMarks(int32_t bars, int32_t& dx);
  // After such a scroll: the strip at the left edge that a label of a bar
  // now out of view can still reach into (empty when not known).
  RECT leftEdgeAfterScroll() const;
  // x of the bar n bars before the end of `bars`; 0 when n <= 0 or n >= bars.
  int32_t barXFromEnd(int32_t bars, int32_t n);
  int32_t dateLabelWidth(VPort* port);
  int32_t intradayDateLabelWidth(VPort* port);

  const std::vector<int32_t>& verticalGridX() {
    if (gridDue_) updateGridPositions();
    return gridMarks;
  }
  const std::vector<int32_t>& demarcationGridX() {
    if (gridDue_) updateGridPositions();
    return boundaryMarks;
  }

  // ----- Members
  int32_t labelHeight = -1;
  int16_t showDayNumbers = 0, showMonthNames = 0, showMonthAbbreviations = 0, showMonthInitials = 0;
  int16_t showYearsOnly = 0;
  int16_t showTimes = 0, showDates = 0;
  int16_t twoRows = 0;
  // Bars the calendar stepped over in the last walk (a measure for the
  // benchmark).
  int64_t calendarSteps = 0;
  // Walks over the bars so far, drawing or not (a measure for the tests).
  int64_t walks = 0;

 private:
  struct Walk;
  int16_t walkDaily(Walk& w);
  int16_t walkIntraday(Walk& w);
  void dayChanges(Walk& w, int32_t k, int32_t j, const Date& atJ);
  void markDay(Walk& w, int32_t k, const Date& d);
  int16_t walk(VPort& port, const VRectangle& rect, Date first, int32_t bars, bool drawing);
  int32_t fitAxisFont(VPort& port);
  bool hasRecords() const;
  TimeZoneCode labelZone() const;
  char periodCode() const;
  void step(Date& d, int32_t n);
  // What the last whole daily walk stood on: a paint of a strip at the end
  // walks only the bars that reach it while the axis stands the same.
  struct WalkKey {
    DateValue first = 0;
    int32_t bars = 0, originX = 0, left = 0, width = 0;
    float barOffset = 0.0f, p = 0.0f;
    char period = 0;
    int16_t labels = 0;
    bool grids = false;
    bool operator==(const WalkKey&) const = default;
  };
  WalkKey lastWalk_;
  bool lastWalkKnown_ = false;
  // How far right of its bar a label can reach, as the last paint measured.
  int32_t lastReach_ = 0;
  // A layout came since the last walk: the lists are not yet its.
  bool gridDue_ = false;
};

// Two-digit year: since 1900 below 2000, since 2000 up to 2999, else the year.
int32_t twoDigitYear(int32_t year);
