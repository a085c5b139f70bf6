#pragma once
// Collections of object pointers. VCollection is the common interface (a
// VContainer whose elements are VObject pointers; size() is the capacity,
// count() the elements in use); VOrdCollect keeps its elements in order and
// closes gaps on removal; VObjArray keeps indexed slots that may be empty.
//
// Ownership: a collection never frees its elements by itself (not in its
// destructor, not in reset, remove or getFrom). Whoever owns the elements
// calls freeContents(), which frees every element and empties the
// collection. Null elements are allowed and archived as null objects.
//
// Archive record: long element count, then every element as an object
// (putObject with its registered class name). Reading replaces the contents
// (the previous elements are dropped, not freed) with objects made through
// the class registry; the reader owns them. A read that fails frees the
// objects it made and leaves the collection empty.
#include <cstdint>

#include "platform/vcl/vcontainer.h"

namespace vcl {
// Frees an object that a failed read made, with everything it holds: the
// elements of a collection, the keys and values of a dictionary, the key
// and value of an entry (a read that fails hands nothing over, and these
// never free what they hold by themselves).
void freeRead(VObject* object);
}  // namespace vcl

class VCollection : public VContainer {
  VCL_CLASS(VCollection)

 public:
  VCollection();
  VCollection(const VCollection& o) = default;
  VCollection& operator=(const VCollection& o) = default;
  ~VCollection() override;

  // VObject
  void reset() override;  // removeAll
  bool copyFrom(const VObject* source) override;  // the same pointers
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  // Same count and pairwise equal elements (isEqual; two nulls are equal).
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;
  // VContainer: the capacity; shrinking below count() drops the last ones.
  bool expandTo(uint32_t n) override;

  // Appends obj; returns it, or null when memory ran out.
  virtual VObject* add(VObject* obj);
  // Takes the first element that is obj (the same object) out; returns it,
  // or null when obj is not an element.
  virtual VObject* remove(VObject* obj);
  // Drops every element without freeing it.
  virtual void removeAll();

  uint32_t count() const { return count_; }
  bool isEmpty() const { return count_ == 0; }
  // Element i, null when i is out of range.
  VObject* at(uint32_t i) const;
  // Position of the element that is obj (the same object), or -1.
  int32_t indexOf(const VObject* obj) const;
  // The first element equal to obj (isEqual), or null.
  VObject* find(const VObject* obj) const;
  bool contains(const VObject* obj) const { return indexOf(obj) >= 0; }
  // Frees every element (VObject::free) and empties the collection.
  void freeContents();

 protected:
  VObject** slots() { return static_cast<VObject**>(data()); }
  VObject* const* slots() const { return static_cast<VObject* const*>(data()); }
  // Makes room for n elements (capacity grows geometrically).
  bool reserve(uint32_t n);
  uint32_t count_ = 0;
};

class VOrdCollect : public VCollection {
  VCL_CLASS(VOrdCollect)

 public:
  VOrdCollect() = default;

  // Inserts obj before position i (i == count() appends); returns obj, or
  // null when i is beyond the end or memory ran out.
  VObject* insertAt(uint32_t i, VObject* obj);
  // Takes element i out and returns it (null when out of range).
  VObject* removeAt(uint32_t i);
  // Replaces element i; returns the element that was there.
  VObject* replaceAt(uint32_t i, VObject* obj);
  VObject* first() const { return at(0); }
  VObject* last() const { return count_ ? at(count_ - 1) : nullptr; }
};

class VObjArray : public VCollection {
  VCL_CLASS(VObjArray)

 public:
  VObjArray() = default;

  // Removing empties the element's slot; later elements keep their index.
  VObject* remove(VObject* obj) override;
  // Puts obj into slot i, growing the array with empty slots as needed;
  // returns the element that was there.
  VObject* setAt(uint32_t i, VObject* obj);
};

// Walks the elements of a collection in order, skipping null elements.
// Index-based: a collection changed during the walk is never read out of
// range, though elements may be skipped or seen twice.
class VIterator : public VObject {
  VCL_CLASS(VIterator)

 public:
  VIterator() = default;
  explicit VIterator(const VCollection& c) : coll_(&c) {}

  void reset() override { next_ = 0; }
  void start(const VCollection& c) {
    coll_ = &c;
    next_ = 0;
  }
  // The next non-null element, or null at the end.
  VObject* next();
  // The element that next() returned last, or null.
  VObject* current() const { return current_; }

 private:
  const VCollection* coll_ = nullptr;
  uint32_t next_ = 0;
  VObject* current_ = nullptr;
};
