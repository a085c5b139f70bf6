#pragma once
// MarkerPoint: one point that a plot carries over its drawing, an anchor
// point of a drawing study (Marker, studies/drawing/, adds its record).
// The pane draws the markers of a plot's `markers` collection
// (GraphWindow::drawShapes): a marker of kind 1 sits at its stored pixel
// position (x, y), any other at its date and value. The kind
// word holds the kind in bits 0-1 and a signed shape code in bits 8-15
// (0 ellipse, 1, 5 and 7 up arrow, 2, 6 and 8 down arrow, 3 square,
// 4 cross); hasColour fills the shape with colour, hasSecondColour frames
// it with secondColour.
//
// Only the fields are here: the marker's record, its ordering and its
// place in the class registry come with the drawing studies' Marker.
#include <cstdint>

#include "calendar/date.h"
#include "platform/vcl/vobject.h"
#include "platform/wincore/gdi.h"

class MarkerPoint : public VObject {
 public:
  MarkerPoint() = default;
  MarkerPoint(const Date& d, float v, int32_t shape, bool fill, bool frame, COLORREF fillColour, COLORREF frameColour)
      : date(d), value(v), flags((shape & 0xFF) << 8), hasColour(fill), hasSecondColour(frame),
        colour(fillColour), secondColour(frameColour) {}

  int32_t kind() const { return flags & 3; }
  // The shape code, a signed byte.
  int32_t shape() const { return static_cast<int8_t>((flags >> 8) & 0xFF); }

  int32_t x = -1, y = -1;
  Date date;
  float value = -1.0f;
  uint32_t flags = 1 | (4 << 8);  // kind 1, shape 4
  bool hasColour = false;         // filled
  bool hasSecondColour = true;    // framed
  COLORREF colour = 0x7F7F7F;
  COLORREF secondColour = 0x7F7F7F;
};
