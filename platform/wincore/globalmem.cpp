// Global memory blocks by id.
#include "platform/wincore/globalmem.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/win32/errors.h"

namespace {

// Hands out byte buffers behind integer ids that callers hold as HGLOBAL and turn into an address
// with GlobalLock. All calls share one table, and its mutex is held around each lookup and change
// of the table. A block starts with no locks; GlobalReAlloc gives it new memory only while that
// count is zero, so an address from GlobalLock holds across resize attempts until the matching
// GlobalUnlock. An unknown id sets ERROR_INVALID_HANDLE.
struct Block {
  std::unique_ptr<unsigned char[]> data;
  size_t size = 0;
  int locks = 0;
};

struct Blocks {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Block> map;
  uintptr_t next = 0x40000;
};

Blocks& blocks() {
  // Allocated once and not deleted, so blocks stay usable while other static objects are being
  // destroyed at exit.
  static Blocks* b = new Blocks;
  return *b;
}

constexpr SIZE_T kMaxBlock = SIZE_T(1) << 31;

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block b;
  b.size = bytes;
  // A request for 0 bytes still gets one byte, so a lock on it gives a non-null address while
  // GlobalSize answers 0.
  b.data.reset(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
  if (!b.data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & GMEM_ZEROINIT) std::memset(b.data.get(), 0, bytes ? bytes : 1);
  Blocks& all = blocks();
  std::lock_guard lock(all.mutex);
  const uintptr_t h = all.next;
  // Ids go 0x40000, 0x40008, 0x40010 and are not handed out again after a free.
  all.next += 8;
  all.map.emplace(h, std::move(b));
  return reinterpret_cast<HGLOBAL>(h);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Blocks& all = blocks();
  std::lock_guard lock(all.mutex);
  auto it = all.map.find(reinterpret_cast<uintptr_t>(mem));
  if (it == all.map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Block& b = it->second;
  if (b.locks > 0) {
    // Locked memory does not move.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Growing from 10 to 16 bytes copies 10 and, with GMEM_ZEROINIT, clears the last 6; shrinking
  // from 16 to 10 copies 10. The old buffer is released only after the copy, so a failed
  // allocation leaves the block as it was.
  const size_t keep = std::min(b.size, size_t(bytes));
  std::memcpy(data.get(), b.data.get(), keep);
  if ((flags & GMEM_ZEROINIT) && bytes > keep) std::memset(data.get() + keep, 0, bytes - keep);
  b.data = std::move(data);
  b.size = bytes;
  return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
  Blocks& all = blocks();
  std::lock_guard lock(all.mutex);
  auto it = all.map.find(reinterpret_cast<uintptr_t>(mem));
  if (it == all.map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++it->second.locks;
  return it->second.data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Blocks& all = blocks();
  std::lock_guard lock(all.mutex);
  auto it = all.map.find(reinterpret_cast<uintptr_t>(mem));
  if (it == all.map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // After two locks the first unlock answers TRUE and the second FALSE with error 0. That zero
  // tells the last unlock from a bad handle, which also answers FALSE.
  if (it->second.locks > 0) --it->second.locks;
  // Still locked: TRUE; now unlocked: FALSE with no error, as Win32 answers.
  if (it->second.locks == 0) SetLastError(0);
  return it->second.locks > 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  Blocks& all = blocks();
  std::lock_guard lock(all.mutex);
  auto it = all.map.find(reinterpret_cast<uintptr_t>(mem));
  if (it == all.map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  Blocks& all = blocks();
  // Declared before the lock guard, so it is destroyed after it: the memory is freed once the
  // mutex is released.
  std::unique_ptr<unsigned char[]> doomed;
  std::lock_guard lock(all.mutex);
  auto it = all.map.find(reinterpret_cast<uintptr_t>(mem));
  if (it == all.map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  doomed = std::move(it->second.data);
  all.map.erase(it);
  return nullptr;
}
