#pragma once
// FillerBlock: a plain chart window filled with its background colour, with
// optional lines along its edges, an optional framed text and, in a chart,
// two status icons: a bell when an alert is attached to a signal plot, a
// crossed disc when the data service refused data for a security. Each
// chart keeps one as the corner piece of its layout; dialogs use one as a
// colour sample.
//
// Archive record: long 1, the ChartWindow part, the four edge flags as
// longs (left, top, right, bottom), the text as an object (none allowed).
#include <cstdint>

#include "chart/chartwindow.h"
#include "platform/vcl/vstring.h"

VCL_SLOT(FillerBlock);

class FillerBlock : public ChartWindow {
  VCL_CLASS(FillerBlock)

 public:
  static constexpr int kAlertIcon = 5205;
  static constexpr int kRestrictedIcon = 8131;

  FillerBlock();  // for the class registry
  // Frame in fractions of the parent, or in pixels. The text is copied;
  // chart and mdi may be null (a dialog's colour sample).
  FillerBlock(float x, float y, float w, float h, VWindow* parent, Chart* chart, COLORREF foreground,
              COLORREF background, int16_t left, int16_t top, int16_t right, int16_t bottom, ChartMdi* mdi,
              const char* text);
  FillerBlock(int x, int y, int w, int h, VWindow* parent, Chart* chart, COLORREF foreground, COLORREF background,
              int16_t left, int16_t top, int16_t right, int16_t bottom, ChartMdi* mdi, const char* text);
  ~FillerBlock() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool mouseDbl(int x, int y) override;
  bool paint() override;

  // Draws the block into a printer's or the clipboard's port.
  int16_t drawForOutput(VPort& port, const VRectangle& rect);

  // Where the icons go in a block of w x h: each point is set only for an
  // icon that is shown.
  static void iconPositions(int w, int h, bool alert, bool restricted, POINT* bell, POINT* disc);
  // Recomputes the two icon flags from the chart.
  void updateIconFlags();

  // ----- Fields, in the block's order.
  int32_t leftEdge = 0, topEdge = 0, rightEdge = 0, bottomEdge = 0;
  VPen edgePen;
  VString* text = nullptr;  // owned
  int16_t showAlertIcon = 0;
  int16_t showRestrictedIcon = 0;

 private:
  void setUp(Chart* owner, COLORREF foreground, COLORREF background, int16_t left, int16_t top, int16_t right,
             int16_t bottom, ChartMdi* mdi, const char* label);
  void drawEdges(VPort& port, int x, int y, int w, int h);
};
