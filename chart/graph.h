#pragma once
// Graph: one pane of a chart, a chart window that frames three children:
// its caption label (a strip along the top), its vertical axis (along the
// right edge, or the left with axisOnLeft) and its GraphWindow (the drawing
// area). The pane lays them out when the chart lays out its panes, draws
// its frame line, draws itself and its children for print and copy,
// forwards scrolling to its graph window and writes and reads itself with
// its children in chart files. The pane owns its children: they go with it.
//
// Colours: the pane's foreground (its frame pen) is the ChartWindow line
// colour, its text colour the ChartWindow foreground; axisColor goes to the
// axis and the graph window.
//
// Layout (resized): nothing while the chart prints or for a size of 20 x 20
// pixels or less. A size change while the chart is not laying out its
// panes comes from the user dragging the border and goes to the chart
// (Chart::paneResized); while it lays out, the caption takes the top
// labelHeight = ((dpiY + 5) * 10) / 72 + 2 pixels, the axis the chart's
// axis width beside everything, the graph window the rest.
//
// For output the caption is a 12-point line (dpiY * 12 / 72 + 1 pixels,
// 51 at 300 dots per inch), a 9-point one (38 at 300) for an area narrower
// than 4 inches or lower than 0.65 inch (outputCaptionHeight).
//
// Archive record (version 1): the ChartWindow part, scale type, separator
// x, the selection request, the frame as four doubles, the handle flag,
// text, axis, background and foreground colours, index, axisOnLeft, the
// label, axisOption, the vertical axis and the graph window as objects.
// The caption label and the vertical axis come with their own classes;
// until then a pane has none and its record holds null objects for them.
#include <cstdint>

#include "chart/chartwindow.h"
#include "platform/vcl/vstring.h"

class GraphWindow;

VCL_SLOT(Graph);

class Graph : public ChartWindow {
  VCL_CLASS(Graph)

 public:
  Graph();  // for the class registry
  Graph(float x, float y, float w, float h, COLORREF foreground, COLORREF background, COLORREF textColor,
        COLORREF axisColor, Chart* chart, ChartMdi* owner);
  ~Graph() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool paint() override;
  bool resized(int width, int height) override;
  int16_t setPlotsSelected(int16_t on, int arg) override;

  // ----- Children
  GraphWindow* getGraphWindow() const { return graphWindow; }
  ChartWindow* getLabel() const { return label; }
  ChartWindow* getVerticalAxis() const { return verticalAxis; }
  int16_t setVerticalAxis(ChartWindow* axis);
  // Adopts a graph window made with this pane as its parent.
  void setGraphWindow(GraphWindow* w) { graphWindow = w; }
  void collectGraphWindows(std::vector<GraphWindow*>& out) const;

  // ----- Accessors
  int32_t getIndex() const { return paneIndex; }
  int32_t setIndex(int32_t i);
  int32_t getScaleType() const { return scaleType; }
  int32_t setScaleType(int32_t t);
  int32_t axisWidthFor(VPort& port);
  int16_t getDecimals() const { return decimals; }
  void setDecimals(int16_t d) { decimals = d; }

  // ----- Forwarded to the graph windows
  int32_t scrollBars(int32_t bars);
  // Shifts the first graph window's pixels by dx; the strip the shift
  // uncovered is returned for the caller to mark once the window's other
  // paints are done (so that it is painted with the next update).
  int16_t scrollPixels(int32_t dx, GraphWindow** window, RECT* uncovered);
  void resetScroll();
  void setPlotLabelColor(COLORREF c);

  // ----- Drawing
  int16_t drawFrame(VPort& port, const VRectangle& r);
  int16_t drawForOutput(VPort& port, const VRectangle& area);
  // The caption height on an output area of width x height pixels.
  static int32_t outputCaptionHeight(int32_t dpiX, int32_t dpiY, int32_t width, int32_t height);
  // The caption height on screen.
  static int32_t screenCaptionHeight(int32_t dpiY) { return ((dpiY + 5) * 10) / 72 + 2; }

  // ----- Members, in the pane's order.
  int32_t separatorX = -1;
  int32_t paneIndex = -1;
  VString fontName;
  VPen framePen;
  COLORREF axisColor = 0;
  ChartWindow* verticalAxis = nullptr;
  int32_t scaleType = 0;
  ChartWindow* label = nullptr;
  GraphWindow* graphWindow = nullptr;
  int16_t axisOption = 1;
  int16_t hiddenByMaximize = 0;
  int16_t axisOnLeft = 0;
  int16_t decimals = 0;
  // Where the pane was last laid out (pixels in the chart).
  int32_t lastX = 0, lastY = 0, lastW = 0, lastH = 0;

 private:
  void rememberPosition();
};
