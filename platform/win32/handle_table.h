#pragma once
// The kernel handles of the stand-in (files, file mappings, searches): small
// ids of our own that map to shared objects, so that closing a handle never
// frees an object that a view or another handle still uses. Internal to
// platform/win32.
#include <sys/types.h>

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

namespace platform::win32 {

class KernelObject {
 public:
  enum class Kind { File, Mapping, Find };
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;
  const Kind kind;
};

HANDLE addHandle(std::shared_ptr<KernelObject> object);
// The object of a handle of that kind; null (ERROR_INVALID_HANDLE set) else.
std::shared_ptr<KernelObject> objectOf(HANDLE h, KernelObject::Kind kind);
// Removes the handle; false when it was not one of that kind.
bool removeHandle(HANDLE h, KernelObject::Kind kind);
bool removeAnyHandle(HANDLE h);

// Whether a view of this process maps the file (device, inode) beyond `size`.
bool mappedBeyond(dev_t dev, ino_t ino, uint64_t size);

template <typename T>
std::shared_ptr<T> objectAs(HANDLE h, KernelObject::Kind kind) {
  return std::static_pointer_cast<T>(objectOf(h, kind));
}

}  // namespace platform::win32
