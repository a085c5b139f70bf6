#include "calendar/scratch.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

namespace seriesvalues {

namespace {

constexpr size_t kBlocks = 8;
constexpr size_t kPoolBytes = size_t(64) << 20;

struct Block {
  void* data;
  size_t size;
};

// The pool is plain data, so that a series destroyed after the thread's
// pool (a static series at exit) still finds out that it is gone.
struct Pool {
  Block blocks[kBlocks];
  size_t count = 0;
  size_t bytes = 0;
};

thread_local Pool pool;
thread_local bool poolGone = false;

// Frees the blocks when the thread ends.
struct PoolEnd {
  ~PoolEnd() {
    for (size_t k = 0; k < pool.count; ++k) std::free(pool.blocks[k].data);
    pool.count = 0;
    pool.bytes = 0;
    poolGone = true;
  }
};
thread_local PoolEnd poolEnd;

}  // namespace

void* takePooledBlock(size_t bytes) {
  if (poolGone) return nullptr;
  (void)&poolEnd;  // constructed with the thread's first use of the pool
  size_t best = pool.count;
  for (size_t k = 0; k < pool.count; ++k) {
    const size_t size = pool.blocks[k].size;
    if (size >= bytes && size / 4 <= bytes && (best == pool.count || size < pool.blocks[best].size)) best = k;
  }
  if (best == pool.count) return nullptr;
  void* data = pool.blocks[best].data;
  pool.bytes -= pool.blocks[best].size;
  pool.blocks[best] = pool.blocks[--pool.count];
  return data;
}

void givePooledBlock(void* block) {
  if (!block) return;
  const size_t size = malloc_usable_size(block);
  if (poolGone || size < kPooledBytes || size > kPoolBytes) {
    std::free(block);
    return;
  }
  (void)&poolEnd;
  // Room for it: the smallest blocks give way.
  while (pool.count > 0 && (pool.count == kBlocks || pool.bytes + size > kPoolBytes)) {
    size_t smallest = 0;
    for (size_t k = 1; k < pool.count; ++k)
      if (pool.blocks[k].size < pool.blocks[smallest].size) smallest = k;
    if (pool.blocks[smallest].size > size) {
      std::free(block);
      return;
    }
    std::free(pool.blocks[smallest].data);
    pool.bytes -= pool.blocks[smallest].size;
    pool.blocks[smallest] = pool.blocks[--pool.count];
  }
  pool.blocks[pool.count++] = {block, size};
  pool.bytes += size;
}

ScratchSeries::ScratchSeries(size_t n) {
  const size_t bytes = std::max<size_t>(n, 1) * sizeof(float);
  void* block = bytes >= kPooledBytes ? takePooledBlock(bytes) : nullptr;
  data_ = static_cast<float*>(block ? block : std::malloc(bytes));
}

ScratchSeries::~ScratchSeries() { givePooledBlock(data_); }

}  // namespace seriesvalues
