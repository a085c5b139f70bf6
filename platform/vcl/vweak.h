#pragma once
// A weak reference to any VObject (a plot, a security, a dialog): it reads
// null once the object is destroyed, however that happened (delete, free,
// a container that owned it). Code that runs a nested loop (VNotifier::yield,
// a modal dialog, a bounded wait) keeps the objects it goes back to in such
// references and asks them again afterwards.
//
// The object carries nothing for it: the first reference taken to an
// object enters it in a process-wide table, and ~VObject takes it out and
// marks every reference dead. The object counts as destroyed from the start
// of ~VObject, after the destructors of its own classes ran.
#include <atomic>
#include <memory>

#include "platform/vcl/vobject.h"

namespace vcl {

struct WeakCell {
  std::atomic<bool> alive{true};
};

// The cell of a live object (made on first use); null for null.
std::shared_ptr<WeakCell> weakCellOf(const VObject* object);

}  // namespace vcl

template <class T>
class VWeakRef {
 public:
  VWeakRef() = default;
  VWeakRef(T* object) : object_(object), cell_(vcl::weakCellOf(object)) {}  // NOLINT: a pointer converts
  VWeakRef& operator=(T* object) { return *this = VWeakRef(object); }

  T* get() const { return cell_ && cell_->alive.load(std::memory_order_acquire) ? object_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    object_ = nullptr;
    cell_.reset();
  }

 private:
  T* object_ = nullptr;
  std::shared_ptr<vcl::WeakCell> cell_;
};
