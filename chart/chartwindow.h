#pragma once
// ChartWindow: the base of every window inside a chart. It links the window
// to its chart and chart document window, carries three archived colours
// with their brushes, a window font, the visible range, a drawing rectangle
// for foreign ports, selection marks, and the repaint gate that respects the
// chart's painting switch.
//
// So far this holds what the filler block needs; mouse and key handling,
// font fitting, period arithmetic and date texts come with the rest of the
// chart.
//
// Like the rest of the chart engine it includes no Qt: its window is the
// class library's VView (platform/vclwin) and it draws through a VPort, so
// the engine stays on this side of the platform seam.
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
  ~ChartWindow() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Windows of a chart go with the chart, not on a close request.
  bool close() override { return true; }
  bool update() override;
  using VWindow::update;
  bool erased() override;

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

  // ----- Accessors
  Chart* getChart() const { return chart; }
  ChartMdi* getChartMdi() const { return chartMdi; }
  COLORREF getLineColor() const { return lineColor; }
  COLORREF getBackgroundColor() const { return backgroundColor; }
  COLORREF getForegroundColor() const { return foregroundColor; }
  VBrush& getBackgroundBrush() { return backgroundBrush; }
  void getFrame(float* x, float* y, float* w, float* h) const;
  void setFrame(float x, float y, float w, float h);
  const Date& getFirstDate() const { return firstDate; }
  int32_t getBarsShown() const { return barCount; }
  // Colour setters: children first; with onlySelected only windows whose
  // selection was requested change.
  void setLineColor(COLORREF c, int16_t onlySelected = 0);
  void setColors(COLORREF c, int16_t onlySelected = 0);
  void setBackgroundColor(COLORREF c, int16_t onlySelected = 0);
  // Black on white (1) and back (0); answers the previous request.
  int16_t setMonochrome(int16_t on);
  // Makes the next paint fill the background first; the previous value.
  int16_t setFullRepaint(int16_t on);
  // Marks the rectangle (or nothing) for repainting.
  int16_t redraw(const VRectangle* r);
  int16_t paintBackground();

  // ----- Fields (the chart's layout and its windows use them directly).
  int16_t monochromeSet = 1;
  int32_t undoGroupSize = 1;
  int16_t printing = 0;
  VRectangle drawRect;
  int16_t sizable = 0;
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
  int16_t needsRecompute = 0;
  int16_t fullRepaint = 0;

 protected:
  // Whether repaint requests pass: not while the chart's painting is off.
  bool gateOpen() const;
  bool chartPrinting() const;
  void setFaceName(const char* face);

 private:
  void initMembers();
  void makeWindow(const VFrame& frame, VWindow* parent, unsigned id);
};
