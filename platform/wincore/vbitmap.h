#pragma once
// VBitMap: a bitmap that a port can be opened on, and that hands its GDI
// bitmap to others (noDeleteBitmap: the caller then owns the handle).
#include <cstdint>

#include "platform/wincore/vdisplay.h"

VCL_SLOT(VBitMap);

class VBitMap : public VDisplay {
  VCL_CLASS(VBitMap)

 public:
  VBitMap() = default;
  // A colour bitmap of w x h, its pixels white.
  VBitMap(int32_t w, int32_t h);
  // Takes over a bitmap handle (deleted with the VBitMap unless given up).
  explicit VBitMap(HBITMAP adopt);
  ~VBitMap() override;
  VBitMap(const VBitMap&) = delete;
  VBitMap& operator=(const VBitMap&) = delete;

  HBITMAP bitmap() const { return bmp_; }
  bool isValid() const override { return bmp_ != nullptr; }
  // Gives up the handle: the VBitMap forgets it and answers it.
  HBITMAP noDeleteBitmap();

  // A memory DC with the bitmap selected, until ungetHndl.
  HDC getHndl() override;
  void ungetHndl() override;
  void sizeOfImage(int32_t* w, int32_t* h) override;
  int32_t depthOfImage() override;

 private:
  HBITMAP bmp_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  int opens_ = 0;
};
