#pragma once
// Regions of the class library: figures that a port fills or frames.
// VRectangle (x, y, width, height), VEllipse (its bounding rectangle),
// VRoundRect (with corner width and height) and VPolygon (its points).
//
// A port fills a figure with its brush, exactly width x height pixels for a
// rectangle, and frames it with its pen on the figure's edge pixels (the
// rectangle's frame runs through x .. x + width - 1).
//
// Archive records (our own): VRectangle and VEllipse: long version 1, long
// x, y, width, height; VRoundRect adds long corner width, corner height;
// VPolygon: long version 1, long count, count pairs of longs.
#include <cstdint>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(VRegion);
VCL_SLOT(VRectangle);
VCL_SLOT(VEllipse);
VCL_SLOT(VRoundRect);
VCL_SLOT(VPolygon);

class VRegion : public VObject {
  VCL_CLASS(VRegion)

 public:
  ~VRegion() override;

  // Draws the figure on dc with the DC's pen and brush (filling: so that the
  // brush covers the figure's pixels exactly with a null pen).
  virtual bool drawOn(HDC dc, bool filling) const;
  // The figure as a GDI region in the same coordinates (caller deletes it).
  virtual HRGN makeRgn() const;
  // The smallest rectangle around it, as (x, y, width, height).
  virtual void bounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
  bool contains(int32_t px, int32_t py) const;
};

class VRectangle : public VRegion {
  VCL_CLASS(VRectangle)

 public:
  VRectangle() = default;
  VRectangle(int32_t x, int32_t y, int32_t w, int32_t h) : x_(x), y_(y), w_(w), h_(h) {}
  ~VRectangle() override;

  void set(int32_t x, int32_t y, int32_t w, int32_t h);
  void get(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const;
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  int32_t left() const { return x_; }
  int32_t top() const { return y_; }
  int32_t right() const { return x_ + w_; }  // exclusive
  int32_t bottom() const { return y_ + h_; }
  bool isEmpty() const { return w_ <= 0 || h_ <= 0; }
  // Smaller by dx at the left and right and dy at the top and bottom
  // (negative: larger).
  void inset(int32_t dx, int32_t dy);
  void move(int32_t dx, int32_t dy);
  RECT toRect() const { return {x_, y_, x_ + w_, y_ + h_}; }
  void fromRect(const RECT& r) { set(r.left, r.top, r.right - r.left, r.bottom - r.top); }

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;

  bool drawOn(HDC dc, bool filling) const override;
  HRGN makeRgn() const override;
  void bounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const override;

 protected:
  int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

class VEllipse : public VRectangle {
  VCL_CLASS(VEllipse)

 public:
  VEllipse() = default;
  VEllipse(int32_t x, int32_t y, int32_t w, int32_t h) : VRectangle(x, y, w, h) {}
  ~VEllipse() override;
  bool drawOn(HDC dc, bool filling) const override;
  HRGN makeRgn() const override;
};

class VRoundRect : public VRectangle {
  VCL_CLASS(VRoundRect)

 public:
  VRoundRect() = default;
  VRoundRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t cw, int32_t ch)
      : VRectangle(x, y, w, h), cw_(cw), ch_(ch) {}
  ~VRoundRect() override;
  void corners(int32_t cw, int32_t ch) {
    cw_ = cw;
    ch_ = ch;
  }
  int32_t cornerWidth() const { return cw_; }
  int32_t cornerHeight() const { return ch_; }

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;
  bool drawOn(HDC dc, bool filling) const override;
  HRGN makeRgn() const override;

 private:
  int32_t cw_ = 0, ch_ = 0;
};

class VPointArray;

class VPolygon : public VRegion {
  VCL_CLASS(VPolygon)

 public:
  VPolygon() = default;
  explicit VPolygon(const VPointArray& points);
  ~VPolygon() override;
  void setPoints(const VPointArray& points);
  void add(int32_t x, int32_t y) { pts_.push_back({x, y}); }
  size_t count() const { return pts_.size(); }
  const POINT* points() const { return pts_.data(); }

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;
  bool drawOn(HDC dc, bool filling) const override;
  HRGN makeRgn() const override;
  void bounds(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const override;

 private:
  std::vector<POINT> pts_;
};
