#pragma once
// VBrush: how a port fills. The foreground colour fills; the background
// colour is the port's background (hatch gaps, opaque text and dashes, the
// 0 bits of a monochrome pattern take the pen colour, the 1 bits this).
// Patterns: 0 solid, 1 hollow, 2 .. 7 the hatches horizontal, vertical,
// forward diagonal, backward diagonal, cross, diagonal cross; or a bitmap
// (pattern(HBITMAP), copied into the brush).
//
// Archive record (our own): long version 1, long foreground, background,
// pattern (a bitmap pattern is not archived and reads back as solid).
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(VBrush);

class VBrush : public VObject {
  VCL_CLASS(VBrush)

 public:
  static constexpr int32_t kSolid = 0;
  static constexpr int32_t kHollow = 1;
  static constexpr int32_t kHatchFirst = 2;  // kHatchFirst + HS_* style

  VBrush() = default;
  explicit VBrush(COLORREF foreground, COLORREF background = 0xFFFFFF, int32_t pattern = kSolid);
  VBrush(const VBrush& o);
  VBrush& operator=(const VBrush& o);
  ~VBrush() override;

  COLORREF foreground() const { return fg_; }
  COLORREF background() const { return bg_; }
  int32_t pattern() const { return pattern_; }
  void foreground(COLORREF c);
  void background(COLORREF c) { bg_ = c & 0xFFFFFF; }
  void colors(COLORREF fg, COLORREF bg) {
    foreground(fg);
    background(bg);
  }
  void pattern(int32_t p);
  // A bitmap pattern (the brush keeps a copy); null goes back to solid.
  void pattern(HBITMAP bitmap);
  HBRUSH getHndl();

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;

 private:
  void drop();
  COLORREF fg_ = 0xFFFFFF;
  COLORREF bg_ = 0xFFFFFF;
  int32_t pattern_ = kSolid;
  HBITMAP bitmap_ = nullptr;  // our copy of a bitmap pattern
  HBRUSH handle_ = nullptr;
};
