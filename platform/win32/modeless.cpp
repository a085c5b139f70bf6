/*
 * Keeps one handler per object kind in a map behind a mutex; setting a handler swaps the entry,
 * and announcing calls it on the caller's thread.
 */
#include "platform/win32/modeless.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

namespace {
struct Handlers {
  std::mutex m;
  std::map<std::string, ModelessHandler> byKind;
};
Handlers& handlers() {
  static Handlers* h = new Handlers;
  return *h;
}
}  // namespace

ModelessHandler setModelessObjectHandler(const char* kind, ModelessHandler handler) {
  Handlers& h = handlers();
  std::lock_guard lk(h.m);
  ModelessHandler& slot = h.byKind[kind ? kind : ""];
  // The first handler of a kind gets null back, as the map creates its slot empty.
  return std::exchange(slot, handler);
}

void announceModeless(const char* kind, void* object, ModelessEvent event) {
  ModelessHandler handler = nullptr;
  {
    // Only the pointer is fetched under the lock, so a handler may itself announce or install.
    Handlers& h = handlers();
    std::lock_guard lk(h.m);
    auto it = h.byKind.find(kind ? kind : "");
    if (it != h.byKind.end()) handler = it->second;
  }
  if (handler) handler(event, object);
}

}  // namespace platform
