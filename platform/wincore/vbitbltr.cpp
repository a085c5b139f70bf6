/*
 * Copies pixels between two open ports with BitBlt, using the raster operation last stored by
 * operation; a closed port or an empty rectangle answers false before GDI is reached.
 */
#include "platform/wincore/vbitbltr.h"

#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"

VCL_REGISTER(VBitBltr, VObject);

VBitBltr::~VBitBltr() = default;

// The object must come from new, and the pointer is dead afterwards.
bool VBitBltr::free() {
  delete this;
  return true;
}

uint32_t VBitBltr::operation(uint32_t rop) {
  const uint32_t was = rop_;
  rop_ = rop;
  return was;
}

bool VBitBltr::transfer(VPort& to, const VRectangle& dst, VPort& from, int32_t srcX, int32_t srcY) {
  if (!to.isOpen() || !from.isOpen() || dst.isEmpty()) return false;
  return BitBlt(to.getHndl(), dst.left(), dst.top(), dst.width(), dst.height(), from.getHndl(), srcX, srcY, rop_) !=
         FALSE;
}
