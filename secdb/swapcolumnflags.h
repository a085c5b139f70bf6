#pragma once
// The flags that say which record columns a security holds, and the counts
// that go with its records: swapped whole between two holders of records
// (a security and another, or a security and its converted form).
#include <utility>

namespace secdb {

template <class A, class B>
void swapColumnFlags(A& a, B& b) {
  std::swap(a.hasHigh, b.hasHigh);
  std::swap(a.hasLow, b.hasLow);
  std::swap(a.hasOpen, b.hasOpen);
  std::swap(a.hasClose, b.hasClose);
  std::swap(a.hasVolume, b.hasVolume);
  std::swap(a.hasOpenInterest, b.hasOpenInterest);
  std::swap(a.flatRecordCount, b.flatRecordCount);
  std::swap(a.rtDataAdded, b.rtDataAdded);
}

}  // namespace secdb
