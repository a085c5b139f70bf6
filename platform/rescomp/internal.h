#pragma once
// Shared between the parts of the resource compiler.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::rescomp {

// A type or resource name: an id, or an upper-case name.
struct Key {
  bool named = false;
  uint32_t id = 0;
  std::string name;

  std::string text() const { return named ? "\"" + name + "\"" : std::to_string(id); }
};

struct Resource {
  Key type;
  Key name;
  std::vector<unsigned char> data;
};

// The image of a module: the resources sorted the way the run time
// searches them. Keys must be unique.
std::vector<unsigned char> writeImage(std::vector<Resource> resources);

}  // namespace platform::rescomp
