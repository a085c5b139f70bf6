#pragma once
// Marker: one anchor point of a drawing study, kept in the order of
// clicking in its study's point collection and stored with it. Kind 0 is a
// date and a value, kind 1 a pair of numbers (x, y).
//
// Archive record (version 1): flags; x and y (longs) for kind 1, else the
// date (an object) and the value (a double); the colour when hasColour,
// the second colour when hasSecondColour. The two presence bits are not
// stored: a marker read keeps its own (the defaults, which are also the
// bits of every marker the studies make), so what is written is read back.
//
// compare orders kind-0 markers by date and kind-1 markers by x; equal
// points answer -1, so it never answers 0.
#include <cstdint>

#include "chart/marker.h"
#include "platform/vcl/vclass.h"

VCL_SLOT(Marker);

class Marker : public MarkerPoint {
  VCL_CLASS(Marker)

 public:
  static constexpr int32_t kRecordVersion = 1;

  Marker() = default;
  Marker(const Date& d, float v, int32_t style, bool withColour, bool withSecondColour, COLORREF c,
         COLORREF second)
      : MarkerPoint(d, v, style, withColour, withSecondColour, c, second) {}
  ~Marker() override;

  bool set(const Date& d, float v);
  int compare(const VObject* other) const override;
  void putTo(VArchiver& archive) override;
  void getFrom(VArchiver& archive) override;
  bool free() override;
};
