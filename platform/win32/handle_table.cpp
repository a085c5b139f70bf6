/*
 * Maps handle values to shared objects under one mutex. addHandle stores a reference, objectOf
 * hands out another, and the remove functions drop the table's own, so an object in use outlives
 * its handle.
 */
#include "platform/win32/handle_table.h"

#include <map>
#include <mutex>

#include "platform/win32/errors.h"

namespace platform::win32 {

namespace {

struct Table {
  std::mutex mutex;
  std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;  // never reused, so a stale handle never finds a newer object
};

// Never destroyed: other libraries' static destructors close their handles
// after this library's would have run.
Table& table() {
  static Table* t = new Table;
  return *t;
}

}  // namespace

HANDLE addHandle(std::shared_ptr<KernelObject> object) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  uintptr_t id = t.next;
  // Gives 0x100, 0x104, 0x108 and so on, so the first ids are never null.
  t.next += 4;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> objectOf(HANDLE h, KernelObject::Kind kind) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  // The kind check is what makes the unchecked cast in objectAs valid.
  if (it == t.objects.end() || it->second->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool removeHandle(HANDLE h, KernelObject::Kind kind) {
  std::shared_ptr<KernelObject> gone;  // destroyed outside the lock
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  // Unlike objectOf, this leaves the last error to the caller.
  if (it == t.objects.end() || it->second->kind != kind) return false;
  gone = std::move(it->second);
  t.objects.erase(it);
  return true;
}

bool removeAnyHandle(HANDLE h) {
  std::shared_ptr<KernelObject> gone;
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  // A Find handle is refused here and stays in the table; removeHandle with that kind takes it
  // out.
  if (it == t.objects.end() || it->second->kind == KernelObject::Kind::Find) return false;
  gone = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace platform::win32
