#pragma once
// VBitBltr: a bit-block transfer between two open ports: a rectangle of one
// port's pixels into the other's, combined by a raster operation (SRCCOPY
// and the other ternary codes of BitBlt).
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/wincore/gdi.h"

class VPort;
class VRectangle;

VCL_SLOT(VBitBltr);

class VBitBltr : public VObject {
  VCL_CLASS(VBitBltr)

 public:
  VBitBltr() = default;
  ~VBitBltr() override;
  bool free() override;

  // The raster operation of the next transfers; answers the previous one.
  uint32_t operation(uint32_t rop);
  uint32_t operation() const { return rop_; }
  // Copies dst's size of pixels from (srcX, srcY) in from into dst in to;
  // false when either port is not open or the transfer fails.
  bool transfer(VPort& to, const VRectangle& dst, VPort& from, int32_t srcX, int32_t srcY);

 private:
  uint32_t rop_ = SRCCOPY;
};
