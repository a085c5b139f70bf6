#pragma once
// ColorRibbon: a tool bar whose children sit in one row or one column, by
// its shape, with a colour strip stretched among them and fixed gaps before
// the first, sixth and ninth children (and the seventh in a column).
#include <cstdint>

#include "shell/windows/toolbar.h"

VCL_SLOT(ColorRibbon);

class ColorRibbon : public ToolBar {
  VCL_CLASS(ColorRibbon)

 public:
  ColorRibbon();  // for the class registry: no window
  ColorRibbon(const VFrame& frame, uint32_t boardStyle, COLORREF background, VWindow* parent, uint32_t viewFlags = 0);
  ~ColorRibbon() override;

  bool free() override;
  void arrange() override;
};
