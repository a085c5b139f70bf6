/*
 * Gives tests a drawing surface whose pixels they can check without going through GDI. The
 * constructor selects a DIB section into a memory DC and keeps the pointer to its pixels; drawing
 * goes through the DC, while reading and filling use that pointer. Colours are converted between
 * COLORREF and the stored word on the way.
 */
#include "canvas.h"

#include <QImage>

#include "support/test_env.h"

namespace gditest {

Canvas::Canvas(int w, int h, COLORREF fillColor) : w_(w), h_(h) {
  dc_ = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height puts the top row first, which the y * w_ + x indexing relies on.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  bmp_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  old_ = SelectObject(dc_, obj(bmp_));
  fill(fillColor);
}

Canvas::~Canvas() {
  // The bitmap must leave the DC before it can be deleted; bits_ dies with it.
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bmp_);
}

COLORREF Canvas::at(int x, int y) const {
  const uint32_t p = bits_[size_t(y) * size_t(w_) + size_t(x)];
  // Swaps red and blue and drops the top byte: 0xFF112233 reads as 0x00332211.
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

void Canvas::fill(COLORREF c) {
  const uint32_t p = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  std::fill(bits_, bits_ + size_t(w_) * size_t(h_), p);
}

int Canvas::count(COLORREF c) const {
  int n = 0;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) n += at(x, y) == c;
  return n;
}

std::string Canvas::row(int y, COLORREF c, int x0, int x1) const {
  if (x1 < 0) x1 = w_;
  std::string s;
  for (int x = x0; x < x1; ++x) s.push_back(at(x, y) == c ? '#' : '.');
  return s;
}

void Canvas::noise(uint32_t seed) {
  uint32_t v = seed;
  for (size_t i = 0; i < size_t(w_) * size_t(h_); ++i) {
    v = v * 1664525u + 1013904223u;
    bits_[i] = 0xFF000000u | (v >> 8);
  }
}

bool Canvas::savePng(const std::string& name) const {
  QImage img(reinterpret_cast<const uchar*>(bits_), w_, h_, w_ * 4, QImage::Format_RGB32);
  return img.save(QString::fromStdString(zevtest::artifactDir() + "/" + name));
}

}  // namespace gditest
