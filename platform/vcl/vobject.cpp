#include "platform/vcl/vobject.h"

#include <cstdio>
#include <functional>

#include "platform/vcl/varchiver.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vcontainer.h"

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

VObject::~VObject() = default;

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
