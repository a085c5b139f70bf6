#pragma once
// ToolBar: a bill board that holds child windows (bitmap buttons, colour
// strips) and lays them out in rows from its top-left corner, wrapping
// when the next child does not fit, with optional extra gaps before chosen
// children. The arrow keys, Home and End pass the keyboard focus among its
// children; Tab and Shift+Tab leave the bar for its neighbours.
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/windows/billboard.h"

VCL_SLOT(ToolBar);

class ToolBar : public BillBoard {
  VCL_CLASS(ToolBar)

 public:
  // Extra space before the laid-out child at `position` (counting from 0).
  struct Gap {
    int32_t position = 0;
    int32_t gap = 0;
  };

  ToolBar();  // the class registry's: board style 0x004, no window
  ToolBar(const VFrame& frame, uint32_t boardStyle, COLORREF background, VWindow* parent, uint32_t viewFlags = 0);
  // The frame as corner and size; the leading integer is not used.
  ToolBar(int unused, int x, int y, int width, int height, uint32_t boardStyle, COLORREF background, VWindow* parent,
          uint32_t viewFlags = 0);
  ~ToolBar() override;

  bool free() override;
  bool key(int virtualKey, char character) override;
  bool resized(int width, int height) override;
  bool givenFocus() override;
  // Whether the bar takes the focus (it has children to hand it to).
  bool takeFocus() override;
  bool nextChildFocus(VWindow* from) override;
  bool prevChildFocus(VWindow* from) override;

  // Positions the children; owners call it after adding them.
  virtual void arrange();
  virtual int32_t setHSpacing(int32_t pixels);
  virtual int32_t setVSpacing(int32_t pixels);
  virtual int32_t getHSpacing();
  virtual int32_t getVSpacing();

  // Replaces the record of that position or adds one; owners add them in
  // increasing position. Always 1.
  int16_t setGap(int32_t position, int32_t pixels);
  const std::vector<Gap>* gaps() const { return gapList.get(); }

  // The child that has the keyboard focus, or the one the bar last gave it.
  VWindow* focusedChild() const;

 protected:
  // The space inside the bevels.
  int32_t layoutMargin() const;
  bool focusChild(VWindow* child);

  // ----- Fields, in the bar's order.
  std::unique_ptr<std::vector<Gap>> gapList;
  int32_t gapCount = 0;
  int32_t hSpacing = 0;
  int32_t vSpacing = 0;

 private:
  VWindow* lastFocus_ = nullptr;
};
