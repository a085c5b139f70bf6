#pragma once
// ColorStrip: a list of colours shown as a grid of filled cells; the user
// picks one with the mouse or the keyboard. The main frame's colour bar
// (16 colours, no client) turns a pick into a frame command; the plot and
// study dialogs (9 colours) hear it through their click method.
//
// The selection and focus marks are drawn inverting, so drawing one again
// removes it.
#include <cstdint>
#include <vector>

#include "platform/vclwin/vwindow.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vport.h"

VCL_SLOT(ColorStrip);

namespace strip {
// Strip style bits.
constexpr uint32_t BlackFrame = 0x01;
constexpr uint32_t SunkenFrame = 0x04;
constexpr uint32_t RaisedFrame = 0x08;
constexpr uint32_t NoOutline = 0x10;
constexpr uint32_t NoSelectionMark = 0x20;
// The main frame's bar and the dialogs' strips.
constexpr uint32_t BarStyle = 0x31;

// A pick on a strip without a client: this command plus the cell's index
// goes to the application's main window.
constexpr unsigned kColorCommandBase = 55296;

// Colour values (red in the low byte) of the main frame's bar and of the
// dialogs' strips, in their order.
extern const COLORREF kFrameBarColors[16];
extern const COLORREF kDialogColors[9];
}  // namespace strip

class ColorStrip : public VView {
  VCL_CLASS(ColorStrip)

 public:
  ColorStrip();  // for the class registry: no window
  // A strip with a zero frame for its owner to move (the main frame's bar).
  ColorStrip(uint32_t viewStyle, VWindow* parent, uint32_t stripStyle, int32_t bevelWidth);
  // A strip in a frame of fractions or pixels.
  ColorStrip(uint32_t viewStyle, const VFrame& frame, VWindow* parent, uint32_t stripStyle, int32_t bevelWidth);
  ColorStrip(uint32_t viewStyle, int x, int y, int width, int height, VWindow* parent, uint32_t stripStyle,
             int32_t bevelWidth);
  ~ColorStrip() override;

  bool mouseDbl(int x, int y) override;
  bool mouseDn(int x, int y) override;
  bool rmouseDbl(int, int) override { return true; }
  bool rmouseDn(int, int) override { return true; }
  bool key(int virtualKey, char character) override;
  bool paint() override;
  bool resized(int width, int height) override;
  bool givenFocus() override;
  bool clearFocus() override;

  // Replaces the colours; the selection is cleared, the focus index kept.
  // Answers 1.
  int16_t setColors(const COLORREF* list, int32_t number);
  // Appends one colour without repainting. Answers 1.
  int16_t addColor(COLORREF color);
  // Moves the selection to the (last) cell of that colour; 0 when there is
  // none (the selection stays).
  int16_t selectColor(COLORREF color);
  // The selected cell's colour, -1 without a selection.
  int32_t getSelectedColor() const;
  // Who hears picks: methods of client taking the colour.
  void uponSelect(VObject* client, VMethod clickMethod, VMethod doubleClickMethod);

  int32_t count() const { return static_cast<int32_t>(colors.size()); }
  COLORREF colorAt(int32_t i) const { return i >= 0 && i < count() ? colors[static_cast<size_t>(i)] : 0; }
  // The cells of the current size, in index order (x, y, width, height).
  std::vector<RECT> cellRects() const;
  // The index of the cell under the point, -1 for none.
  int32_t hitTest(int x, int y) const;

  // ----- Fields, in the strip's order.
  VPort port;
  VPen pen;
  VBrush brush;
  uint32_t stripStyle = 0;
  int32_t bevelWidth = 0;
  int32_t rowHeight = 0, cellWidth = 0, rows = 0, columns = 0;
  std::vector<COLORREF> colors;
  int32_t selected = -1;
  int32_t focus = 0;
  VObject* client = nullptr;
  VMethod clickMethod;
  VMethod doubleClickMethod;

 private:
  void setUp(uint32_t style, int32_t bevel);
  void makeWindow(uint32_t viewStyle, const VFrame& frame, VWindow* parent);
  void computeGrid(int width, int height);
  // Draws or removes a mark with the port open (inverting).
  void drawSelectionMark(int32_t index);
  void drawFocusMark(int32_t index);
  // Moves a mark outside a paint: the old one goes, the new one shows.
  void moveSelection(int32_t index);
  void moveFocus(int32_t index);
  bool hasFocus() const;
  void pick(int32_t index, bool doubleClick);
  HBRUSH backgroundBrush();

  bool selectionShown_ = false;  // where selected points, on the screen
  bool focusShown_ = false;      // where focus points, on the screen
  VBrush face_;
};
