#pragma once
// ColorPalette: the chart's colour dialog, the colour chooser on the
// template "ColorPaletteDlg" with ColorPaletteHookProc. The user picks an
// element of this chart or of the defaults for new charts, picks or mixes a
// colour and applies it with OK, which keeps the dialog open; Cancel closes
// it and what was applied stays.
//
// This chart's elements: background, foreground, line, grid and, with a
// plot selected, the plot's main colour (code 4) and its second colour
// (code 5); an element whose colour is NO_COLOR is not listed. The
// defaults: background, foreground, line, grid and five further plot
// colours, written into the caller's nine cells.
//
// The table shown, the list position remembered for each table and the
// 16 custom colours (the application's settings) outlast one opening.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

class VWindow;

struct ColorElement {
  uint32_t nameId;  // the element's name; 0 ends a table
  COLORREF color;
};

VCL_SLOT(ColorPalette);

class ColorPalette : public VObject {
  VCL_CLASS(ColorPalette)

 public:
  static constexpr COLORREF kNoColor = 0xF0000000;
  static constexpr int kDefaultCells = 9;
  static constexpr int kChartColors = 6;
  static constexpr int kElementList = 722, kDefaultsButton = 723, kChartButton = 724, kSample = 725;
  static constexpr int kHelpButton = 1038;
  static constexpr uint32_t kHelpContext = 53253;
  static constexpr const char* kTemplate = "ColorPaletteDlg";

  ColorPalette();  // the class registry's
  // Runs the dialog over owner (the chart) and returns when it is closed.
  ColorPalette(VWindow* owner, COLORREF* const defaults[kDefaultCells], const COLORREF current[kChartColors]);

  UINT_PTR handleMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void fillElementList(HWND dialog, int position);
  void paintSample(HWND dialog);

  // The set-colour code of chart-table entry i.
  static int32_t chartElementCode(int index);
  // The state that outlasts an opening back to the program's start.
  static void resetRemembered();

 private:
  void run();
  void apply(HWND dialog);

  VWindow* owner_ = nullptr;
  COLORREF* const* defaults_ = nullptr;
};

UINT_PTR ColorPaletteHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
