#pragma once
// What the resource compiler's generated source uses to put a module's image
// under the module's handle while the module is loaded. Not for other code.
#include <cstddef>

namespace platform::res {

class ModuleRegistration {
 public:
  // The module is the one whose data holds the image.
  ModuleRegistration(const unsigned char* image, size_t size);
  ~ModuleRegistration();
  ModuleRegistration(const ModuleRegistration&) = delete;
  ModuleRegistration& operator=(const ModuleRegistration&) = delete;

 private:
  const unsigned char* image_;
};

}  // namespace platform::res
