#pragma once
// VContainer: a contiguous array of fixed-size elements (the element size is
// set at construction or read from an archive). size() is the number of
// elements held; expandTo changes it, keeping the leading elements and
// zeroing new ones (subclasses that fill every new element at once grow
// through expandToUninitialized instead).
//
// Archive record: long element count, long element size, then the elements
// as one raw block (count * size bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class VContainer : public VObject {
  VCL_CLASS(VContainer)

 public:
  VContainer() = default;
  explicit VContainer(uint32_t elementSize, uint32_t count = 0);
  VContainer(const VContainer& o);
  VContainer& operator=(const VContainer& o);
  ~VContainer() override;

  // VObject
  void reset() override;  // no elements; the element size stays
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;

  // VContainer, in slot order.
  virtual uint32_t size() const { return count_; }
  // Copies element i out of / into the container (elementSize() bytes);
  // false when i is out of range.
  virtual bool atGet(uint32_t i, void* element) const;
  virtual bool atPut(uint32_t i, const void* element);
  // Holds n elements from now on; false when memory runs out (the
  // container is unchanged then).
  virtual bool expandTo(uint32_t n);

  uint32_t elementSize() const { return elementSize_; }
  // Changes the element size of an empty container; false otherwise.
  bool setElementSize(uint32_t elementSize);
  void* data() { return data_; }
  const void* data() const { return data_; }

  // Typed access for elements of exactly sizeof(T) bytes; out-of-range or
  // mismatched reads give T{}, writes are refused.
  template <class T>
  T get(uint32_t i) const {
    T v{};
    if (sizeof(T) == elementSize_) atGet(i, &v);
    return v;
  }
  template <class T>
  bool put(uint32_t i, const T& v) {
    return sizeof(T) == elementSize_ && atPut(i, &v);
  }

 protected:
  // As VContainer::expandTo, but new elements are left unset: only for a
  // subclass that writes every new element before anything reads it (a
  // series loaded whole from a column), where zeroing would be a wasted pass.
  bool expandToUninitialized(uint32_t n) { return resize(n, false); }
  // The storage handed to the caller, who frees it with std::free; the
  // container is left without elements. For a subclass that keeps its
  // freed storage for reuse (series of a million values).
  void* releaseStorage();
  // Storage from std::malloc of at least n elements taken over, in place of
  // storage the container does not have (false when it has some).
  bool adoptStorage(void* storage, uint32_t n);

 private:
  bool resize(uint32_t n, bool zeroNew);

  uint8_t* data_ = nullptr;
  uint32_t count_ = 0;
  uint32_t elementSize_ = 0;
};
