#pragma once
// The program's system colours: indexes one above the window core's
// system-colour numbers, with darker greys for the button face and shadow
// on displays below 480 lines.
#include <cstdint>

#include "platform/win32/windef.h"

class Color {
 public:
  static constexpr int kButtonFace = 16;
  static constexpr int kButtonShadow = 17;
  static constexpr int kButtonText = 19;

  // Index 1 .. 19; any other index gives system colour 0.
  static COLORREF systemColor(int index);
};
