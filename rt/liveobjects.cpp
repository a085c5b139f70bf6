#include "rt/liveobjects.h"

#include <unordered_map>

namespace zevrt {
namespace {
std::unordered_map<const void*, LiveKind>& table() {
  // Never destroyed: objects with static storage may outlive any other order.
  static auto* live = new std::unordered_map<const void*, LiveKind>;
  return *live;
}
}  // namespace

void registerLive(const void* object, LiveKind kind) { table()[object] = kind; }
void unregisterLive(const void* object) { table().erase(object); }
bool isLive(const void* object, LiveKind kind) {
  auto it = table().find(object);
  return it != table().end() && it->second == kind;
}

}  // namespace zevrt
