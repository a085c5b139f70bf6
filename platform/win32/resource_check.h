#pragma once
// A module's images come from every static library linked into it, and a
// look-up takes the first image that holds a name. Two libraries that give
// one id different contents therefore get one library's text in the other's
// window, silently. This lists those ids so a test can catch them.
#include <string>
#include <vector>

#include "platform/win32/resource.h"

namespace platform::res {

struct ResourceClash {
  ResName type;
  ResName name;
  std::vector<std::string> contents;  // each image's bytes, in look-up order
};
std::vector<ResourceClash> clashingResources(HINSTANCE module);

}  // namespace platform::res
