#pragma once
// Inside the resource stand-in: when what was read from the resource images
// may be kept. Not for other code.
#include <cstdint>

namespace platform::res {

// Moves on whenever a resource image (a library's or a registered one)
// comes or goes: bytes found before stay where they are while it holds.
uint64_t imageChanges();

}  // namespace platform::res
