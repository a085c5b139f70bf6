#pragma once
// A memory DC over a 32-bit top-down DIB section whose pixels the tests read
// directly (0x00RRGGBB words).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wincore/gdi.h"

namespace gditest {

class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill = 0xFFFFFF);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // The pixel as a Windows colour (red in the low byte).
  COLORREF at(int x, int y) const;
  std::vector<uint32_t> snapshot() const { return {bits_, bits_ + size_t(w_) * size_t(h_)}; }
  void fill(COLORREF c);
  // Pixels of colour c, or different from c.
  int count(COLORREF c) const;
  int countNot(COLORREF c) const { return w_ * h_ - count(c); }
  // One row as characters: '#' for c, '.' for anything else.
  std::string row(int y, COLORREF c, int x0 = 0, int x1 = -1) const;
  // A deterministic pattern of many colours.
  void noise(uint32_t seed);
  bool savePng(const std::string& name) const;

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// A selected object put back and deleted at scope end.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ obj, bool owned = true) : dc_(dc), obj_(obj), owned_(owned), old_(SelectObject(dc, obj)) {}
  ~Selected() {
    SelectObject(dc_, old_);
    if (owned_) DeleteObject(obj_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ obj_;
  bool owned_;
  HGDIOBJ old_;
};

inline HGDIOBJ obj(HPEN h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ obj(HBRUSH h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ obj(HFONT h) { return reinterpret_cast<HGDIOBJ>(h); }
inline HGDIOBJ obj(HBITMAP h) { return reinterpret_cast<HGDIOBJ>(h); }

}  // namespace gditest
