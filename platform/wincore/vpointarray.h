#pragma once
// VPointArray: a growing list of points, the polyline buffer of the plots
// (VPort::drawLines draws it as one polyline).
//
// Archive record (our own): long version 1, long count, count pairs of longs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/windef.h"

VCL_SLOT(VPointArray);

class VPointArray : public VObject {
  VCL_CLASS(VPointArray)

 public:
  VPointArray() = default;
  // Room for `capacity` points; it grows beyond when needed.
  explicit VPointArray(size_t capacity);
  ~VPointArray() override;

  size_t count() const { return pts_.size(); }
  size_t capacity() const { return pts_.capacity(); }
  bool isEmpty() const { return pts_.empty(); }
  // Appends; false only when memory runs out. Inline while there is room,
  // as drawings append a point a pixel column.
  bool add(int32_t x, int32_t y) {
    if (pts_.size() == pts_.capacity()) return addGrowing(x, y);
    pts_.push_back({x, y});
    return true;
  }
  // Sets point i (false beyond count); at(i) answers (0, 0) beyond count.
  bool atPut(size_t i, int32_t x, int32_t y);
  POINT at(size_t i) const { return i < pts_.size() ? pts_[i] : POINT{0, 0}; }
  // Makes room for n points without changing the count.
  bool reserve(size_t n);
  // Exactly n points; new ones are (0, 0).
  bool setCount(size_t n);
  void removeAll() { pts_.clear(); }
  const POINT* points() const { return pts_.data(); }
  // For filling in place after setCount.
  POINT* points() { return pts_.data(); }

  void reset() override;
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& a) override;
  void putTo(VArchiver& a) override;
  bool isEqual(const VObject* other) const override;

 private:
  bool addGrowing(int32_t x, int32_t y);
  std::vector<POINT> pts_;
};
