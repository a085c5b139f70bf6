#pragma once
// ChartWindow: the base of every window inside a chart (the chart itself,
// panes, graph windows and the date axis, caption labels, value axes, data
// windows, filler blocks). It links the window to its chart and chart
// document window, carries three archived colours with their brushes, a
// window font and the rule that fits it to a line height, the visible range
// (first shown date, bars shown), a proportional frame, a drawing rectangle
// for foreign ports, selection marks, period arithmetic by the chart's
// calendar and the date texts of the chart's period.
//
// The repaint gate: every repaint or re-layout request does nothing while
// the owning chart's paintingEnabled is 0 (a title label excepted), and
// most do nothing (answering 1) while the chart is printing.
//
// Black and white: setMonochrome(1) saves the real colours and shows black
// on white; requests nest, so only the first on-request saves and only the
// last off-request restores the real colours (nested print paths cannot
// leave a window black on white).
//
// Archive record: long 1, the three colours as longs (masked to 24 bits on
// reading), the face name as a string (cut to 39 characters), the first
// shown date as an embedded Date, the bar count as a long.
//
// Like the rest of the chart engine this includes no Qt: its window
// is the class library's VView and it draws through a VPort.
#include <cstdint>

#include "calendar/date.h"
#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"

class Chart;
class ChartMdi;

VCL_SLOT(ChartWindow);

class ChartWindow : public VView {
  VCL_CLASS(ChartWindow)

 public:
  // For the class registry: the font and the counters; the rest comes from
  // getFrom. No window.
  ChartWindow();
  // A child in a frame of fractions of the parent (with a window id), or of
  // pixels.
  ChartWindow(unsigned id, float x, float y, float w, float h, VWindow* parent);
  ChartWindow(float x, float y, float w, float h, VWindow* parent);
  ChartWindow(int x, int y, int w, int h, VWindow* parent);
  ChartWindow(unsigned id, const VFrame& frame, VWindow* parent);
  ~ChartWindow() override;
  ChartWindow(const ChartWindow&) = delete;
  ChartWindow& operator=(const ChartWindow&) = delete;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Windows of a chart go with the chart, not on a close request.
  bool close() override { return true; }
  bool update() override;
  using VWindow::update;
  bool erased() override;
  bool resized(int width, int height) override;

  // ----- Added operations, in slot order.
  virtual int16_t getDrawRect(int* x, int* y, int* w, int* h);
  virtual int16_t setDrawRect(const VRectangle& r);
  virtual int16_t setDrawRect(int x, int y, int w, int h);
  virtual void eraseBackground();
  virtual int16_t setSelected(int16_t on, int16_t second, int16_t childOn, int16_t childArg);
  virtual int16_t selectAt(int x, int y, int mode);
  virtual int16_t setPlotsSelected(int16_t on, int arg);
  virtual void updateNow();
  virtual int16_t drawSelectionMarks();
  virtual int16_t setSelectedFlag(int16_t on);

  // ----- Cross hairs: a vertical and a horizontal line through a point in
  // screen coordinates, not-xor in magenta, so that a second drawing at the
  // point removes them. A point of -1 is forgotten and draws nothing.
  int16_t drawCrosshair(int x, int y);
  // Draws them once more at the stored point; a point outside the window
  // both ways is forgotten instead.
  int16_t eraseCrosshair(int);
  void getCrosshairPoint(int* x, int* y) const {
    *x = crosshairX;
    *y = crosshairY;
  }

  // ----- Mouse and keys (chartwindow_interaction.cpp). A left press
  // that no class used is recorded in `pressed` until the release; while
  // it is, the context menu is refused. Keys: Tab and Shift+Tab move the
  // focus, Enter goes to enterHit; with a chart window frame the arrows
  // step or zoom the view, 9 toggles View All, 7 centres the plots, Escape
  // clears the selection, Delete and Insert delete and undo; other keys
  // answer false so that the frame's accelerators get them.
  bool mouseDn(int x, int y) override;
  bool mouseUp(int x, int y) override;
  bool mouseMv(int x, int y, bool buttonDown) override;
  bool mouseEnter(bool buttonDown) override;
  bool mouseExit(bool buttonDown) override;
  // The "Text", "Plot" or "Window" popup of menu 5151 by the selection.
  bool rmouseDn(int x, int y) override;
  bool key(int code, char character) override;
  bool enterHit() override;
  // The chart window frame back to its default tool; 1.
  int16_t endTool();

  // ----- Drag and rubber band (not-xor, so a second drawing removes it).
  void beginDrag(int x, int y);
  void endDrag();
  int16_t toggleBand(int x1, int y1, int x2, int y2, int16_t keepLast);
  // In date zoom the band is fitted to the plots' values over its dates.
  int16_t drawBand(int x1, int y1, int x2, int y2, int16_t keepLast);

  // ----- Pane vertical zoom steps: act on a pane (Graph) and its graph
  // windows, each remembering the range it had, so restorePaneRange swaps
  // back (twice returns to the zoomed range).
  int16_t setPreviousRange(float high, float low);
  int16_t rememberPaneRanges();
  int16_t zoomPaneRange(float a, float b);
  // Fractions of the pane's height from the top.
  int16_t zoomPaneBand(float topFraction, float bottomFraction);
  int16_t setPaneRange(float high, float low);
  int16_t resetPaneRanges();
  int16_t restorePaneRange();
  // The view-frame flag; the previous one.
  int16_t setShowViewFrame(int16_t on);

  // ----- Accessors
  Chart* getChart() const { return chart; }
  ChartMdi* getChartMdi() const { return chartMdi; }
  COLORREF getLineColor() const { return lineColor; }
  COLORREF getBackgroundColor() const { return backgroundColor; }
  COLORREF getForegroundColor() const { return foregroundColor; }
  VBrush& getBackgroundBrush() { return backgroundBrush; }
  void getFrame(float* x, float* y, float* w, float* h) const;
  void setFrame(float x, float y, float w, float h);
  // Records the frame without moving the window: for windows that their
  // parent places itself (panes by the chart, graph windows by their pane).
  void keepFrame(float x, float y, float w, float h) { frame_ = VFrame::fractions(x, y, w, h); }
  const Date& getFirstDate() const { return firstDate; }
  int32_t getBarsShown() const { return barCount; }
  // The first shown date and the bars shown, without a redraw; 1.
  int16_t setVisibleRange(const Date& first, int32_t bars);
  // The same, and the window follows (a pane passes it to its graph
  // windows, the date axis lays the chart out); 1.
  virtual int16_t setView(const Date& first, int32_t bars);
  int16_t setSizableFlag(int16_t on) {
    sizable = on;
    return 1;
  }
  // Moves and sizes the window in pixels and repaints it.
  void moveTo(int x, int y, int w, int h);
  // Colour setters: children first; with onlySelected only windows whose
  // selection was requested change.
  void setLineColor(COLORREF c, int16_t onlySelected = 0);
  void setColors(COLORREF c, int16_t onlySelected = 0);
  void setBackgroundColor(COLORREF c, int16_t onlySelected = 0);
  // Black on white (1) and back (0); answers the previous request.
  int16_t setMonochrome(int16_t on);
  int32_t monochromeDepth() const { return monochromeNesting; }
  // Makes the next paint fill the background first; the previous value.
  int16_t setFullRepaint(int16_t on);

  // ----- Repaint requests (all through the gate)
  // Invalidates the whole window, marking the caches for a rebuild.
  int16_t invalidateAll();
  // The same, keeping the scrolled origin: for a new vertical range, which
  // leaves the bars where they are. A pane's origin must move as the date
  // axis's does, whose marks place the pane's vertical grid.
  int16_t invalidateInPlace();
  // Marks the rectangle (or nothing) for repainting.
  int16_t redraw(const VRectangle* r);
  int16_t invalidateTree(int16_t recompute, int16_t recurse, int16_t refreshNow);
  // resized with the client size; force marks it for the chart's layout.
  int16_t relayout(int16_t force);
  // The old mark; while the chart prints it answers 1 and keeps the mark.
  int16_t setNeedsRecompute(int16_t v);
  int16_t paintBackground();

  // ----- Fonts
  // Selects into the port the largest point size of the chart's text font
  // (or, with useDefaultFace or without one, the default chart face) whose
  // line spacing is at most maxHeight and whose realised face is the one
  // asked for (not checked while printing); the line spacing, or -1 with
  // the font as it was.
  int16_t fitFont(VPort& port, int maxHeight, int16_t useDefaultFace);
  // Fixed fonts (for measuring what the fitting costs a paint): while on,
  // each window fits a font for a given height and face once, and later
  // requests only select that font again. Turning it on or off forgets the
  // fonts kept.
  static void setFixedFonts(bool on);
  // fitFont calls so far, in every window.
  static int64_t fitCount();

  // ----- Calendar
  // Bars from b to a, n bars back, n bars on: by the chart's calendar, else
  // the chart window's, else the Date's own units (nothing for 'I' or 0).
  int32_t periodsBetween(const Date& a, const Date& b, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void subPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void addPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  // The date in the style of the chart's period ('M' 06-1999, 'W' 06-1999
  // wk 3, 'I' month/day hours:minutes, else the day). The 'M' and 'W' texts
  // share one buffer that the next call overwrites.
  const char* dateText(const Date& d) const;

  // ----- Fields (the chart's layout and its windows use them directly).
  int16_t monochromeSet = 1;
  int32_t undoGroupSize = 1;
  int16_t printing = 0;
  float previousRangeHigh = 0.0f, previousRangeLow = 0.0f;
  int16_t pressed = 0;
  VRectangle drawRect;
  int16_t bandShown = 0;
  int32_t dragOriginX = -1, dragOriginY = -1, dragLastX = -1, dragLastY = -1;
  int16_t sizable = 0;
  int16_t relayoutForced = 0;
  int32_t crosshairX = -1, crosshairY = -1;
  Chart* chart = nullptr;
  ChartMdi* chartMdi = nullptr;
  int16_t selected = 0;
  int16_t selectRequested = 0;
  VBrush markBrush;
  VPen pen;
  COLORREF lineColor = 0;
  COLORREF backgroundColor = 0;
  COLORREF foregroundColor = 0xFFFFFF;
  COLORREF savedColors[3] = {0, 0, 0};
  VBrush backgroundBrush;
  VPort port;
  VRectangle markRect;
  VBrush accentBrush;
  char faceName[40] = {};
  VFont* font = nullptr;  // owned
  Date firstDate;
  int32_t barCount = 0;
  float viewFrameLeft = -1.0f, viewFrameWidth = -1.0f;
  int16_t showViewFrame = 0;
  int16_t needsRecompute = 0;
  int16_t fullRepaint = 0;

 protected:
  // Whether repaint requests pass: not while the chart's painting is off.
  bool gateOpen() const;
  bool chartPrinting() const;
  void setFaceName(const char* face);
  // A title label passes the gate while painting is off.
  virtual bool passesPaintGate() const { return false; }
  // A graph window puts its scroll origin back on a full repaint request.
  virtual void resetOrigin() {}

 private:
  int32_t monochromeNesting = 0;
  void initMembers();
  void makeWindow(const VFrame& frame, VWindow* parent, unsigned id);
  // fitFont's search at the port's vertical resolution.
  int16_t fitFontAt(VPort& port, int maxHeight, int16_t useDefaultFace, int32_t dpiY);
};
