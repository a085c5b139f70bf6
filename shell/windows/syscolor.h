#pragma once
// The program's system colours: indexes one above the window core's
// system-colour numbers, with darker greys for the button face and shadow
// on displays below 480 lines. Color is a class of the class library
// (record "Color") without data of its own.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(Color);

class Color : public VObject {
  VCL_CLASS(Color)

 public:
  static constexpr int kButtonFace = 16;
  static constexpr int kButtonShadow = 17;
  static constexpr int kButtonText = 19;

  // Index 1 .. 19; any other index gives system colour 0.
  static COLORREF systemColor(int index);
};
