/*
 * Keeps one shared table of the addresses that belong to living objects, each with its kind, and
 * gives headlines numeric handles that map both ways. Registering fills the maps, unregistering
 * drops an address together with its handle, and the lookups answer from the same maps under the
 * same lock.
 */
#include "rt/liveobjects.h"

#include <mutex>
#include <unordered_map>

namespace zevrt {
namespace {
struct Live {
  std::recursive_mutex lock;
  std::unordered_map<const void*, LiveKind> kinds;
  std::unordered_map<const void*, uint64_t> handleOf;
  std::unordered_map<uint64_t, const void*> objectOf;
  uint64_t nextHandle = 1;
};
Live& table() {
  // Never destroyed: objects with static storage may outlive any other order.
  static auto* live = new Live;
  return *live;
}
}  // namespace

void registerLive(const void* object, LiveKind kind) {
  Live& t = table();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  t.kinds[object] = kind;
  // A headline registered twice keeps its handle; one unregistered in between gets a new one, say
  // 2 after 1.
  if (kind == LiveKind::NewsHeadline && !t.handleOf.count(object)) {
    const uint64_t h = t.nextHandle++;
    t.handleOf[object] = h;
    t.objectOf[h] = object;
  }
}
void unregisterLive(const void* object) {
  Live& t = table();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  t.kinds.erase(object);
  auto it = t.handleOf.find(object);
  if (it != t.handleOf.end()) {
    t.objectOf.erase(it->second);
    t.handleOf.erase(it);
  }
}
// The kind is compared too, because a freed address may be reused by an object of another kind.
bool isLive(const void* object, LiveKind kind) {
  Live& t = table();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  auto it = t.kinds.find(object);
  return it != t.kinds.end() && it->second == kind;
}
uint64_t headlineHandle(const void* headline) {
  Live& t = table();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  auto it = t.handleOf.find(headline);
  return it == t.handleOf.end() ? 0 : it->second;
}
const void* headlineOfHandle(uint64_t handle) {
  Live& t = table();
  std::lock_guard<std::recursive_mutex> g(t.lock);
  auto it = t.objectOf.find(handle);
  return it == t.objectOf.end() ? nullptr : it->second;
}

}  // namespace zevrt
