#pragma once
// VDisplay: what a drawing port can be opened on (windows, bitmaps, the
// printer). Its virtual operations follow VObject's, in slot order:
//   getHndl       a device context to draw with (null: none now)
//   ungetHndl     gives back the context that getHndl answered
//   sizeOfImage   the drawing surface's width and height in device pixels
//   depthOfImage  bits per pixel of the surface
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(VDisplay);

class VDisplay : public VObject {
  VCL_CLASS(VDisplay)

 public:
  ~VDisplay() override;
  virtual HDC getHndl();
  virtual void ungetHndl();
  virtual void sizeOfImage(int32_t* w, int32_t* h);
  virtual int32_t depthOfImage();
};
