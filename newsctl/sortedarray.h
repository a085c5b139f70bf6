#pragma once
// CSortedArray: a framework array kept in ascending order. Add inserts at
// the ordered place found by a binary search (an element equal to one
// already there goes in front of the equal one the search lands on); Find
// and FindNearest search the order. The other CArray members stay
// available, so a caller that writes through them keeps the order itself.
//
// The order: pointers by address (unsigned), texts byte by byte (unsigned,
// case sensitive), other types by their own < and >.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/mfc/afx.h"

namespace newsctl_detail {

template <class T>
int compareSorted(const T& a, const T& b) {
  if constexpr (std::is_pointer_v<T>) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  } else if constexpr (std::is_same_v<T, CString>) {
    const int c = std::strcmp(a.GetString(), b.GetString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}

// The signed 32-bit distance b - a that FindNearest weighs.
template <class T>
int32_t distanceSorted(const T& a, const T& b) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a));
  } else {
    return static_cast<int32_t>(b - a);
  }
}

}  // namespace newsctl_detail

template <class TYPE, class ARG_TYPE = const TYPE&>
class CSortedArray : public CArray<TYPE, ARG_TYPE> {
  using Base = CArray<TYPE, ARG_TYPE>;

 public:
  // Inserts value at its ordered place and returns its index.
  INT_PTR Add(ARG_TYPE value) {
    const INT_PTR at = InsertIndex(value);
    Base::InsertAt(at, value);
    return at;
  }

  // The index of an element equal to value, or -1.
  INT_PTR Find(ARG_TYPE value) const {
    INT_PTR lo = 0;
    INT_PTR hi = this->GetSize() - 1;
    while (lo <= hi) {
      const INT_PTR mid = (lo + hi) / 2;
      const int c = newsctl_detail::compareSorted<TYPE>(value, this->data_[static_cast<size_t>(mid)]);
      if (c == 0) return mid;
      if (c < 0)
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    return -1;
  }

  // An equal element's index; otherwise the nearer of the two bounds the
  // search last compared with (not a full nearest search: a caller that
  // needs the element before value steps back one). -1 only when empty.
  INT_PTR FindNearest(ARG_TYPE value, bool preferLower) const {
    if (this->GetSize() == 0) return -1;
    INT_PTR lo = 0;
    INT_PTR hi = this->GetSize() - 1;
    INT_PTR lastLo = lo;
    INT_PTR lastHi = hi;
    while (lo <= hi) {
      const INT_PTR mid = (lo + hi) / 2;
      lastLo = lo;
      lastHi = hi;
      const int c = newsctl_detail::compareSorted<TYPE>(value, this->data_[static_cast<size_t>(mid)]);
      if (c == 0) return mid;
      if (c < 0)
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    const int32_t below = newsctl_detail::distanceSorted<TYPE>(this->data_[static_cast<size_t>(lastLo)], value);
    const int32_t above = newsctl_detail::distanceSorted<TYPE>(value, this->data_[static_cast<size_t>(lastHi)]);
    if (below == above) return preferLower ? lastLo : lastHi;
    return below < above ? lastLo : lastHi;
  }

 private:
  INT_PTR InsertIndex(ARG_TYPE value) const {
    const INT_PTR n = this->GetSize();
    if (n == 0) return 0;
    INT_PTR lo = 0;
    INT_PTR hi = n - 1;
    for (;;) {
      const INT_PTR mid = (lo + hi) / 2;
      const int c = newsctl_detail::compareSorted<TYPE>(value, this->data_[static_cast<size_t>(mid)]);
      if (lo == hi) return c < 0 ? mid : mid + 1;
      if (c == 0) return mid;
      if (c < 0)
        hi = mid - 1;
      else
        lo = mid + 1;
      if (lo > hi) return lo;
    }
  }
};
