/*
 * Holds a set of integers as a vector that is kept sorted and free of duplicates. Membership tests
 * are binary searches, and the set operations merge two sorted vectors in one pass. Each method
 * that changes the vector has to keep that order, because searching, comparing and hashing all
 * rely on it.
 */
#include "platform/vcl/vintegerset.h"

#include <algorithm>
#include <iterator>

#include "platform/vcl/varchiver.h"

// Goes through add, so the list may be unsorted and repeat itself: {5, 1, 5} gives 1, 5.
VIntegerSet::VIntegerSet(std::initializer_list<int32_t> members) {
  for (int32_t v : members) add(v);
}

VIntegerSet::~VIntegerSet() = default;

void VIntegerSet::reset() { members_.clear(); }

bool VIntegerSet::copyFrom(const VObject* source) {
  auto* s = dynamic_cast<const VIntegerSet*>(source);
  if (!s) return false;
  if (s != this) members_ = s->members_;
  return true;
}

// Values are gathered aside, so a failed read leaves the set empty rather than half filled.
// Sorting and removing repeats restores the order whatever the archive held: 7, 3, 7 becomes 3, 7.
void VIntegerSet::getFrom(VArchiver& archive) {
  members_.clear();
  int32_t n = 0;
  archive >> n;
  if (n < 0) {
    archive.error("integer set with a negative count");
    return;
  }
  std::vector<int32_t> read;
  // Grown as the values come: a damaged count ends where the archive does.
  for (int32_t i = 0; i < n && !archive.failed(); ++i) {
    int32_t v = 0;
    archive >> v;
    if (!archive.failed()) read.push_back(v);
  }
  if (archive.failed()) return;
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  members_ = std::move(read);
}

void VIntegerSet::putTo(VArchiver& archive) {
  archive << static_cast<int32_t>(members_.size());
  for (int32_t v : members_) archive << v;
}

bool VIntegerSet::isEqual(const VObject* other) const {
  auto* s = dynamic_cast<const VIntegerSet*>(other);
  return s && s->members_ == members_;
}

// The result depends on the order of the values, which is fine because equal sets store them in
// the same order.
uint32_t VIntegerSet::hash() const {
  uint32_t h = 2166136261u;
  for (int32_t v : members_) h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
  return h;
}

// lower_bound finds the first member not less than v, which is also where v belongs: adding 7 to
// {2, 5, 9} inserts it before the 9.
bool VIntegerSet::add(int32_t v) {
  auto it = std::lower_bound(members_.begin(), members_.end(), v);
  if (it != members_.end() && *it == v) return false;
  members_.insert(it, v);
  return true;
}

int32_t VIntegerSet::indexOf(int32_t v) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), v);
  return it != members_.end() && *it == v ? static_cast<int32_t>(it - members_.begin()) : -1;
}

// Returns the index the member had, or -1 when it was absent; later members move down by one.
int32_t VIntegerSet::remove(int32_t v) {
  int32_t i = indexOf(v);
  if (i >= 0) members_.erase(members_.begin() + i);
  return i;
}

// Returns how many members were added: {1, 3} with {3, 4} becomes {1, 3, 4} and gives 1. The
// result is built apart because set_union must not write over its inputs.
uint32_t VIntegerSet::unionWith(const VIntegerSet& o) {
  std::vector<int32_t> out;
  out.reserve(members_.size() + o.members_.size());
  std::set_union(members_.begin(), members_.end(), o.members_.begin(), o.members_.end(), std::back_inserter(out));
  uint32_t changed = static_cast<uint32_t>(out.size() - members_.size());
  members_ = std::move(out);
  return changed;
}

// Returns how many members were dropped: {1, 3, 5} with {3, 4} keeps {3} and gives 2.
uint32_t VIntegerSet::intersectWith(const VIntegerSet& o) {
  std::vector<int32_t> out;
  std::set_intersection(members_.begin(), members_.end(), o.members_.begin(), o.members_.end(), std::back_inserter(out));
  uint32_t changed = static_cast<uint32_t>(members_.size() - out.size());
  members_ = std::move(out);
  return changed;
}

// Returns how many members were taken out; subtracting a set from itself empties it and gives its
// former size.
uint32_t VIntegerSet::subtract(const VIntegerSet& o) {
  std::vector<int32_t> out;
  std::set_difference(members_.begin(), members_.end(), o.members_.begin(), o.members_.end(), std::back_inserter(out));
  uint32_t changed = static_cast<uint32_t>(members_.size() - out.size());
  members_ = std::move(out);
  return changed;
}

// An empty set is a subset of any set, and a set is a subset of itself.
bool VIntegerSet::isSubsetOf(const VIntegerSet& o) const {
  return std::includes(o.members_.begin(), o.members_.end(), members_.begin(), members_.end());
}
