#pragma once
// The one hook style: a seam that a higher layer or a test fills has a
// setter `setX(hook)` that returns the hook it replaces, and ScopedHook
// installs one for a scope and puts the previous back, so a test can never
// leave its hook behind for the next.
//
//   using ScopedAddSecurityHook = platform::ScopedHook<&setAddSecurityHook, AddSecurityHook>;
#include <utility>

namespace platform {

template <auto Set, typename Value>
class ScopedHook {
 public:
  explicit ScopedHook(Value value) : previous_(Set(std::move(value))) {}
  ~ScopedHook() { Set(std::move(previous_)); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  Value previous_;
};

}  // namespace platform
