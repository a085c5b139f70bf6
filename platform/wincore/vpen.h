#pragma once
// VPen: colour, width and line pattern of the lines a port draws. Patterns
// are the pen styles: 0 solid, 1 dash, 2 dot, 3 dash dot, 4 dash dot dot,
// 5 none. The GDI pen is made when a port first uses it after a change.
//
// Archive record (our own): long version 1, long colour, width, pattern.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(VPen);

class VPen : public VObject {
  VCL_CLASS(VPen)

 public:
  VPen() = default;
  explicit VPen(COLORREF color, int32_t width = 1, int32_t pattern = 0);
  VPen(const VPen& o);
  VPen& operator=(const VPen& o);
  ~VPen() override;

  COLORREF color() const { return color_; }
  int32_t width() const { return width_; }
  int32_t pattern() const { return pattern_; }
  void color(COLORREF c);
  void width(int32_t w);  // below 0 counts as 0
  void pattern(int32_t p);  // outside 0 .. 5 counts as solid
  void set(COLORREF c, int32_t w, int32_t p);
  // The GDI pen of the current description (owned by the VPen).
  HPEN getHndl();

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;

 private:
  void drop();
  COLORREF color_ = 0;
  int32_t width_ = 1;
  int32_t pattern_ = 0;
  HPEN handle_ = nullptr;
};
