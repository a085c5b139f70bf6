#pragma once
// DataWindow: the read-out column at the chart's left edge (or filling a
// window of its own). For the chart's cursor date it shows a heading with
// the bar's date in the chart's period ("03-1999", "Mar 1999 wk 2", the
// end time of an intraday bar, or the day with its weekday) and under it
// the values of each plot, one plot after another. Drawing studies, trend
// lines and plots of hidden panes are left out; a point-and-figure chart
// has no heading row. The plots stay the chart's.
//
// Archive record: long 1, then the ChartWindow part; the plots are not
// archived (the chart hands them in again).
#include <cstdint>
#include <vector>

#include "chart/chartwindow.h"

class Plot;

VCL_SLOT(DataWindow);

class DataWindow : public ChartWindow {
  VCL_CLASS(DataWindow)

 public:
  static constexpr int32_t kScreenScale = 10000;

  DataWindow();  // for the class registry
  DataWindow(float x, float y, float w, float h, VWindow* parent, Chart* chart, const Date& first, int32_t bars,
             float scaleA, float scaleB, COLORREF penColor, COLORREF background, COLORREF foreground,
             COLORREF textColor, const char* face, ChartMdi* owner);
  ~DataWindow() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool mouseEnter(bool) override { return true; }
  bool mouseExit(bool) override { return true; }
  bool mouseMv(int, int, bool) override { return true; }
  bool paint() override;
  bool close() override { return false; }
  // A data window is never selected.
  int16_t setSelected(int16_t, int16_t, int16_t, int16_t) override { return 1; }
  int16_t selectAt(int, int, int) override { return 0; }
  int16_t setPlotsSelected(int16_t, int) override { return 1; }
  // Repaints at once, also while the chart's painting is off.
  void updateNow() override;

  int16_t addPlot(Plot* plot);
  int16_t removePlot(Plot* plot);
  // The plot whose values the panes point at; the previous one. The next
  // repaint draws over the old contents without erasing.
  Plot* setPlot(Plot* plot);
  const std::vector<Plot*>& getPlots() const { return plots; }
  // The read-out of the bar at date into the rectangle, which is left
  // under the heading and moved down by each plot's lines. 1.
  virtual int16_t drawView(VPort& port, VRectangle& rect, const Date& date, int32_t count, float scale);
  // The heading of a date in the chart's period (shared buffer).
  const char* headingText(const Date& date);

  std::vector<Plot*> plots;  // not owned
  int32_t lineHeight = -1;
  Plot* selectedPlot = nullptr;
  VRectangle clientRect;
  VPen separatorPen;
  COLORREF textColor = 0xFFFFFF;
  int32_t scaleValue = kScreenScale;

 private:
  // The date a plot is read at: an intraday bar's end.
  Date readDate(const Date& d) const;
};
