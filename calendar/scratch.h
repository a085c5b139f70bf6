#pragma once
// Storage for series of many values, kept per thread for reuse: charts,
// scans and system tests run the computations on every bar of every
// security, and a block of megabytes that is freed goes back to the kernel
// and faults in again, page by page, when the next computation takes it.
// Series (DataArray) take their storage from the pool and give it back
// when they are destroyed; computations take their temporaries from it.
// The pool keeps at most eight blocks and 64 MB per thread; blocks below
// kPooledBytes are left to the allocator.
#include <cstddef>

namespace seriesvalues {

constexpr size_t kPooledBytes = size_t(256) << 10;

// A block from std::malloc of at least `bytes` from the thread's pool
// (at most four times as large), or null when it holds none.
void* takePooledBlock(size_t bytes);
// A block from std::malloc (from the pool or not) given to the thread's
// pool, or freed when the pool is full or the thread is ending.
void givePooledBlock(void* block);

// Float storage for the temporaries of one computation, from the pool and
// given back when the scope ends.
class ScratchSeries {
 public:
  // At least n floats, not initialised; data() is null when memory ran out.
  explicit ScratchSeries(size_t n);
  ~ScratchSeries();
  ScratchSeries(const ScratchSeries&) = delete;
  ScratchSeries& operator=(const ScratchSeries&) = delete;

  float* data() const { return data_; }

 private:
  float* data_ = nullptr;
};

}  // namespace seriesvalues
