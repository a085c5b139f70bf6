#include "platform/vcl/vobject.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vcontainer.h"
#include "platform/vcl/vweak.h"

// The library's own records live here, in the object file that every user of
// the library links (VObject's), so an archive can always name them.
VClass* VObjectCls = nullptr;
static VClass VObjectRecord_(&VObjectCls, "VObject", &vcl::makeInstance<VObject>, sizeof(VObject), nullptr);
VCL_REGISTER(VContainer, VObject);
VCL_REGISTER(VCollection, VContainer);
VCL_REGISTER(VOrdCollect, VCollection);
VCL_REGISTER(VObjArray, VCollection);
VCL_REGISTER(VIterator, VObject);
VCL_REGISTER(VArchiver, VObject);

namespace {

// The objects that weak references point at. Never destroyed: objects of
// static lifetime go after it at exit.
struct WeakTable {
  std::mutex m;
  std::unordered_map<const VObject*, std::shared_ptr<vcl::WeakCell>> cells;
  std::atomic<size_t> count{0};
};

WeakTable& weakTable() {
  static auto* t = new WeakTable;
  return *t;
}

}  // namespace

std::shared_ptr<vcl::WeakCell> vcl::weakCellOf(const VObject* object) {
  if (!object) return nullptr;
  WeakTable& t = weakTable();
  std::lock_guard<std::mutex> lock(t.m);
  auto& cell = t.cells[object];
  if (!cell) {
    cell = std::make_shared<WeakCell>();
    t.count.store(t.cells.size(), std::memory_order_release);
  }
  return cell;
}

VObject::~VObject() {
  // Most objects never had a reference taken: one atomic read for them.
  WeakTable& t = weakTable();
  if (t.count.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.cells.find(this);
  if (it == t.cells.end()) return;
  it->second->alive.store(false, std::memory_order_release);
  t.cells.erase(it);
  t.count.store(t.cells.size(), std::memory_order_release);
}

VClass* VObject::iam() const { return VObjectCls; }

void VObject::reset() {}

bool VObject::copyTo(VObject* target) const { return target && target != this && target->copyFrom(this); }

bool VObject::copyFrom(const VObject*) { return false; }

void VObject::getFrom(VArchiver&) {}

void VObject::putTo(VArchiver&) {}

bool VObject::isEqual(const VObject* other) const { return other == this; }

uint32_t VObject::hash() const {
  const size_t h = std::hash<const void*>{}(this);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

int VObject::compare(const VObject* other) const {
  if (isEqual(other)) return 0;
  return std::less<const void*>{}(this, other) ? -1 : 1;
}

void VObject::error(const char* message) {
  std::fprintf(stderr, "%s: %s\n", *className() ? className() : "VObject", message ? message : "error");
}

bool VObject::free() {
  delete this;
  return true;
}

bool VObject::isValid() const { return true; }

bool VObject::isa(const VClass* cls) const {
  const VClass* mine = iam();
  return mine && mine->isa(cls);
}

const char* VObject::className() const {
  const VClass* mine = iam();
  return mine && mine->name() ? mine->name() : "";
}
