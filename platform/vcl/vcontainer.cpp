/*
 * Manages one block of equally sized elements, treated as raw bytes and held with realloc and
 * free. Growing and shrinking go through resize, which keeps data_ null when the total is zero
 * bytes; copying, element access and comparison allow for that. The archive record is the count,
 * the element size and one raw block, and getFrom checks the first two against the bytes left
 * before it allocates.
 */
#include "platform/vcl/vcontainer.h"

#include <cstdlib>
#include <new>
#include <string>

#include "platform/vcl/varchiver.h"

VContainer::VContainer(uint32_t elementSize, uint32_t count) : elementSize_(elementSize) {
  if (!expandTo(count)) throw std::bad_alloc();
}

VContainer::VContainer(const VContainer& o) : VObject(o), elementSize_(o.elementSize_) {
  if (!expandTo(o.count_)) throw std::bad_alloc();
  if (data_) std::memcpy(data_, o.data_, size_t(count_) * elementSize_);
}

VContainer& VContainer::operator=(const VContainer& o) {
  if (this != &o) {
    // The copy is built first, so a bad_alloc leaves this container as it was. After the swaps,
    // the copy's destructor frees the old storage.
    VContainer copy(o);
    std::swap(data_, copy.data_);
    std::swap(count_, copy.count_);
    std::swap(elementSize_, copy.elementSize_);
  }
  return *this;
}

VContainer::~VContainer() { std::free(data_); }

void VContainer::reset() {
  std::free(data_);
  data_ = nullptr;
  count_ = 0;
}

bool VContainer::copyFrom(const VObject* source) {
  const auto* o = dynamic_cast<const VContainer*>(source);
  if (!o) return false;
  if (o == this) return true;
  try {
    *this = *o;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool VContainer::expandTo(uint32_t n) { return resize(n, true); }

bool VContainer::resize(uint32_t n, bool zeroNew) {
  if (n == count_) return true;
  const uint64_t bytes = uint64_t(n) * elementSize_;
  if (bytes == 0) {
    std::free(data_);
    data_ = nullptr;
    count_ = n;
    return true;
  }
  if (bytes > SIZE_MAX) return false;
  // Storage of 16 KB and more is allocated in whole 4 KB steps, so that a
  // container grown an element at a time (a series taking each new bar)
  // moves its elements once a step, not on every growth.
  constexpr uint64_t kStepFrom = 16 << 10, kStep = 4 << 10;
  // 20000 bytes become 20480, five steps, while 800 bytes are allocated as they are; count_ still
  // records just the elements asked for.
  const uint64_t allocated = bytes >= kStepFrom ? (bytes + kStep - 1) / kStep * kStep : bytes;
  if (allocated > SIZE_MAX) return false;
  // Within the same step realloc keeps the block where it is.
  auto* p = static_cast<uint8_t*>(std::realloc(data_, size_t(allocated)));
  // A failed realloc leaves the old block valid, and data_ and count_ still describe it.
  if (!p) return false;
  const uint64_t old = uint64_t(count_) * elementSize_;
  // Clearing starts at the end of the old elements, not of the old block, because the spare bytes
  // of a step were not cleared.
  if (zeroNew && bytes > old) std::memset(p + old, 0, size_t(bytes - old));
  data_ = p;
  count_ = n;
  return true;
}

// The storage passes to the caller, who must release it with std::free; the element size stays.
void* VContainer::releaseStorage() {
  void* storage = data_;
  data_ = nullptr;
  count_ = 0;
  return storage;
}

// Takes ownership of storage, which must come from malloc or realloc and hold n elements of the
// current size; neither is checked here. On false the caller still owns it.
bool VContainer::adoptStorage(void* storage, uint32_t n) {
  if (data_ || !storage) return false;
  data_ = static_cast<uint8_t*>(storage);
  count_ = n;
  return true;
}

bool VContainer::setElementSize(uint32_t elementSize) {
  // The element size also measures the stored block, so it may change only while there are no
  // elements.
  if (count_ != 0 && elementSize != elementSize_) return false;
  elementSize_ = elementSize;
  return true;
}

bool VContainer::atGet(uint32_t i, void* element) const {
  if (i >= count_ || !element) return false;
  if (elementSize_) std::memcpy(element, data_ + size_t(i) * elementSize_, elementSize_);
  return true;
}

bool VContainer::atPut(uint32_t i, const void* element) {
  if (i >= count_ || !element) return false;
  if (elementSize_) std::memcpy(data_ + size_t(i) * elementSize_, element, elementSize_);
  return true;
}

void VContainer::putTo(VArchiver& a) {
  if (count_ > INT32_MAX || elementSize_ > INT32_MAX) {
    a.error("container too large for an archive");
    return;
  }
  a << int32_t(count_) << int32_t(elementSize_);
  a.put(*this, count_);
}

void VContainer::getFrom(VArchiver& a) {
  int32_t count = 0, size = 0;
  a >> count >> size;
  reset();
  if (a.failed()) return;
  // With negative values refused, the 64-bit product below cannot wrap; 1000 elements of 8 bytes
  // need 8000 bytes left.
  if (count < 0 || size < 0 || (count > 0 && size == 0)) {
    a.error(("container with " + std::to_string(count) + " elements of " + std::to_string(size) + " bytes").c_str());
    return;
  }
  // The elements must be in the archive before memory is taken for them.
  if (uint64_t(count) * uint64_t(size) > a.remaining()) {
    a.error(("truncated archive: container of " + std::to_string(count) + " elements of " + std::to_string(size) +
             " bytes, " + std::to_string(a.remaining()) + " bytes left")
                .c_str());
    return;
  }
  elementSize_ = uint32_t(size);
  if (!expandTo(uint32_t(count))) {
    a.error("out of memory");
    return;
  }
  if (!a.get(*this, uint32_t(count))) reset();
}

bool VContainer::isEqual(const VObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const VContainer*>(other);
  return o && o->count_ == count_ && o->elementSize_ == elementSize_ &&
         (!data_ || std::memcmp(o->data_, data_, size_t(count_) * elementSize_) == 0);
}

uint32_t VContainer::hash() const {
  uint32_t h = 2166136261u;  // FNV-1a over the element bytes
  const size_t n = size_t(count_) * elementSize_;
  // Only the bytes count: four 1-byte elements and one 4-byte element with the same bytes hash
  // alike, though isEqual tells them apart.
  for (size_t i = 0; i < n; ++i) h = (h ^ data_[i]) * 16777619u;
  return h;
}
