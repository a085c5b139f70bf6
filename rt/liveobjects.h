#pragma once
// The requesters that are alive. Every server request carries its object's
// address as the user value; a reply is handed to the object only while the
// address is registered here under the expected kind, so a late reply for a
// destroyed object never touches it.
#include <cstdint>

namespace zevrt {

enum class LiveKind : uint8_t { Security, SecList, NewsItem, NewsHeadline };

void registerLive(const void* object, LiveKind kind);
void unregisterLive(const void* object);
bool isLive(const void* object, LiveKind kind);
// The handle of a live headline (0 for none): numbered from 1 as headlines
// come alive and never given twice, so a stale handle can only miss.
uint64_t headlineHandle(const void* headline);
const void* headlineOfHandle(uint64_t handle);

// The object a user value stands for, or null when none of that kind lives.
template <class T>
T* liveObject(uintptr_t user, LiveKind kind) {
  const void* p = reinterpret_cast<const void*>(user);
  return p && isLive(p, kind) ? static_cast<T*>(const_cast<void*>(p)) : nullptr;
}

template <class T>
uintptr_t userValue(const T* object) {
  return reinterpret_cast<uintptr_t>(object);
}

}  // namespace zevrt
