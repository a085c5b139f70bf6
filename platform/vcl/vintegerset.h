#pragma once
// VIntegerSet: a set of 32-bit integers (security ids, for example), kept
// in ascending order, so that positions and the archive are the same for
// the same members however they were added.
//
// Archive record: long count, then the members ascending, one long each
// (docs/archive-strings.md). Reading accepts any order and drops repeats.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/vcl/vstring.h"

class VIntegerSet : public VObject {
  VCL_CLASS(VIntegerSet)

 public:
  VIntegerSet() = default;
  VIntegerSet(std::initializer_list<int32_t> members);
  ~VIntegerSet() override;

  // VObject
  void reset() override;  // empty
  bool copyFrom(const VObject* source) override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool isEqual(const VObject* other) const override;
  uint32_t hash() const override;

  uint32_t count() const { return static_cast<uint32_t>(members_.size()); }
  uint32_t size() const { return count(); }
  bool isEmpty() const { return members_.empty(); }

  // True when v was added, false when it was a member already.
  bool add(int32_t v);
  bool contains(int32_t v) const { return indexOf(v) >= 0; }
  // Takes v out; the position it had, or -1 when it was not a member.
  int32_t remove(int32_t v);
  // Position of v in ascending order, -1 when not a member.
  int32_t indexOf(int32_t v) const;
  // The member at position i (ascending); 0 when out of range.
  int32_t at(uint32_t i) const { return i < members_.size() ? members_[i] : 0; }
  const std::vector<int32_t>& members() const { return members_; }

  // Set operations, in place; each answers how many members changed.
  uint32_t unionWith(const VIntegerSet& o);
  uint32_t intersectWith(const VIntegerSet& o);
  uint32_t subtract(const VIntegerSet& o);
  bool isSubsetOf(const VIntegerSet& o) const;

 private:
  std::vector<int32_t> members_;
};
