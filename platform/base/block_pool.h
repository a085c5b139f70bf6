#pragma once
// Objects handed out from blocks of N and taken back for the next one, so
// that a list growing by one object at a time allocates once a block. Every
// object lives as long as the pool (or until clear()); what a taken-back
// object still holds is the caller's to reset.
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <class T, size_t N = 64>
class BlockPool {
 public:
  T* take() {
    if (spare_.empty()) {
      blocks_.push_back(std::make_unique<T[]>(N));
      T* block = blocks_.back().get();
      // Handed out in address order.
      for (size_t i = N; i-- > 0;) spare_.push_back(block + i);
    }
    T* t = spare_.back();
    spare_.pop_back();
    return t;
  }
  void giveBack(T* t) { spare_.push_back(t); }
  // Frees every object, handed out or not.
  void clear() {
    spare_.clear();
    blocks_.clear();
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<T*> spare_;
};

}  // namespace platform
