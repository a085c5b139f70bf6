/*
 * Keeps object pointers in the storage VContainer manages, with count_ marking how many leading
 * slots are in use. add, insertAt and setAt make room through reserve, which may move the storage,
 * so slot pointers are fetched after it. Removal closes or clears slots but leaves the objects
 * alone; freeing is left to freeContents, and to freeRead for objects made by a failed archive
 * read. putTo and getFrom handle the elements as objects, since raw pointers would mean nothing in
 * another run.
 */
#include "platform/vcl/vcollection.h"

#include <algorithm>
#include <string>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"

VCollection::VCollection() : VContainer(sizeof(VObject*)) {}

VCollection::~VCollection() = default;

void VCollection::reset() {
  removeAll();
  VContainer::reset();
}

bool VCollection::copyFrom(const VObject* source) {
  const auto* o = dynamic_cast<const VCollection*>(source);
  if (!o) return false;
  if (o == this) return true;
  if (!reserve(o->count_)) return false;
  std::copy_n(o->slots(), o->count_, slots());
  count_ = o->count_;
  return true;
}

bool VCollection::expandTo(uint32_t n) {
  if (!VContainer::expandTo(n)) return false;
  count_ = std::min(count_, n);
  return true;
}

bool VCollection::reserve(uint32_t n) {
  if (n <= size()) return true;
  // The doubling is done in 64 bits so it cannot wrap. With 8 slots full, reserve(9) asks for 16;
  // an empty collection starts at 8.
  const uint64_t grown = std::max<uint64_t>({n, uint64_t(size()) * 2, 8});
  return VContainer::expandTo(uint32_t(std::min<uint64_t>(grown, UINT32_MAX)));
}

VObject* VCollection::add(VObject* obj) {
  if (count_ == UINT32_MAX || !reserve(count_ + 1)) return nullptr;
  slots()[count_++] = obj;
  return obj;
}

VObject* VCollection::remove(VObject* obj) {
  const int32_t i = indexOf(obj);
  if (i < 0) return nullptr;
  VObject** s = slots();
  std::copy(s + i + 1, s + count_, s + i);
  --count_;
  return obj;
}

void VCollection::removeAll() { count_ = 0; }

VObject* VCollection::at(uint32_t i) const { return i < count_ ? slots()[i] : nullptr; }

int32_t VCollection::indexOf(const VObject* obj) const {
  // Positions are returned as int32_t, so the search stops before one that would not fit.
  const uint32_t n = std::min<uint32_t>(count_, INT32_MAX);
  for (uint32_t i = 0; i < n; ++i)
    if (slots()[i] == obj) return int32_t(i);
  return -1;
}

VObject* VCollection::find(const VObject* obj) const {
  for (uint32_t i = 0; i < count_; ++i) {
    VObject* e = slots()[i];
    if (e == obj || (e && obj && e->isEqual(obj))) return e;
  }
  return nullptr;
}

void VCollection::freeContents() {
  // Taken out first, so an element whose free() looks at the collection
  // (or removes itself) finds it consistent.
  while (count_ > 0) {
    VObject* e = slots()[--count_];
    if (e) e->free();
  }
}

bool VCollection::isEqual(const VObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const VCollection*>(other);
  if (!o || o->count_ != count_) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    const VObject* a = slots()[i];
    const VObject* b = o->slots()[i];
    if (a == b) continue;
    if (!a || !b || !a->isEqual(b)) return false;
  }
  return true;
}

uint32_t VCollection::hash() const {
  uint32_t h = count_;
  // Order matters and a null adds 0: two elements hashing to 5 and 7 give 2 * 31 + 5 = 67, then 67
  // * 31 + 7 = 2084.
  for (uint32_t i = 0; i < count_; ++i) h = h * 31u + (slots()[i] ? slots()[i]->hash() : 0u);
  return h;
}

void VCollection::putTo(VArchiver& a) {
  if (count_ > INT32_MAX) {
    a.error("collection too large for an archive");
    return;
  }
  a << int32_t(count_);
  for (uint32_t i = 0; i < count_ && !a.failed(); ++i) a.putObject(slots()[i], 0);
}

void vcl::freeRead(VObject* o) {
  if (!o) return;
  if (auto* c = dynamic_cast<VCollection*>(o)) {
    for (uint32_t i = 0; i < c->count(); ++i) freeRead(c->at(i));
    // Emptied before its own free() runs, so it holds no pointers to freed elements by then.
    c->removeAll();
  } else if (auto* d = dynamic_cast<VDictionary*>(o)) {
    for (uint32_t i = 0; i < d->count(); ++i) {
      // One object may serve as both key and value; it must be freed only once.
      if (d->valueAt(i) != d->keyAt(i)) freeRead(d->valueAt(i));
      freeRead(d->keyAt(i));
    }
    d->removeAll();
  } else if (auto* e = dynamic_cast<VAssoc*>(o)) {
    if (e->value() != e->key()) freeRead(e->value());
    freeRead(e->key());
    e->reset();
  }
  o->free();
}

void VCollection::getFrom(VArchiver& a) {
  int32_t n = 0;
  a >> n;
  removeAll();
  if (a.failed()) return;
  // Every element takes at least one byte, so a larger count is damage.
  if (n < 0 || uint64_t(n) > a.remaining()) {
    a.error(("collection of " + std::to_string(n) + " elements in " + std::to_string(a.remaining()) + " bytes").c_str());
    return;
  }
  // Room for all n elements is taken here, so add in the loop does not have to grow the storage.
  if (!reserve(uint32_t(n))) {
    a.error("out of memory");
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    VObject* e = a.getObject(nullptr);
    // A null element alone is no fault, because null objects are stored too; the archive's state
    // decides.
    if (a.failed()) {
      // A failed read hands nothing over, also not what the elements hold.
      for (uint32_t k = 0; k < count_; ++k) vcl::freeRead(slots()[k]);
      removeAll();
      return;
    }
    add(e);
  }
}

VObject* VOrdCollect::insertAt(uint32_t i, VObject* obj) {
  if (i > count_ || count_ == UINT32_MAX || !reserve(count_ + 1)) return nullptr;
  VObject** s = slots();
  // Copied from the back because the ranges overlap: inserting at 1 into three elements moves slot
  // 2 to 3, then 1 to 2.
  std::copy_backward(s + i, s + count_, s + count_ + 1);
  s[i] = obj;
  ++count_;
  return obj;
}

VObject* VOrdCollect::removeAt(uint32_t i) {
  if (i >= count_) return nullptr;
  VObject** s = slots();
  VObject* e = s[i];
  std::copy(s + i + 1, s + count_, s + i);
  --count_;
  return e;
}

VObject* VOrdCollect::replaceAt(uint32_t i, VObject* obj) {
  if (i >= count_) return nullptr;
  return std::exchange(slots()[i], obj);
}

VObject* VObjArray::remove(VObject* obj) {
  const int32_t i = indexOf(obj);
  if (i < 0) return nullptr;
  // count_ stays as it is, so the emptied slot still counts as an element.
  slots()[i] = nullptr;
  return obj;
}

VObject* VObjArray::setAt(uint32_t i, VObject* obj) {
  if (i >= count_) {
    if (i == UINT32_MAX || !reserve(i + 1)) return nullptr;
    // Slots past count_ can still hold pointers left by a removal, so the gap is cleared: with
    // count 2, setAt(5) nulls slots 2 to 5 and count becomes 6.
    std::fill(slots() + count_, slots() + i + 1, nullptr);
    count_ = i + 1;
  }
  return std::exchange(slots()[i], obj);
}

VObject* VIterator::next() {
  // Cleared first, so current() is null once the walk has ended.
  current_ = nullptr;
  while (coll_ && next_ < coll_->count()) {
    if (VObject* e = coll_->at(next_++)) return current_ = e;
  }
  return nullptr;
}
