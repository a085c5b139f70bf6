#pragma once
// The root of the object library: VObject and its virtual operations, the
// method handle that perform() and the control/timer call-backs use.
//
// Virtual operations, in slot order:
//   iam        the class record (VClass) of the object; null when unregistered
//   reset      back to the state of a default-constructed object
//   copyTo     copies this object into another (default: target->copyFrom(this))
//   copyFrom   takes the contents of another object; false when it cannot
//   getFrom    reads the object's own archive record from a VArchiver
//   putTo      writes the object's own archive record to a VArchiver
//   isEqual    equality of contents (default: identity)
//   hash       a hash consistent with isEqual (default: from the address)
//   compare    order: negative, 0 or positive (default: 0 when isEqual, else
//              address order, stable within one run)
//   error      reports a fault of this object (default: to stderr; the
//              archiver records it as its error state)
//   free       destroys the object (delete this); returns true
//   isValid    whether the object is usable (default: true)
//
// Objects are heap objects when they are archived, collected or freed: free()
// deletes them. Inside member functions of subclasses call the C library's
// free as ::free or std::free (the member hides it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class VClass;
class VArchiver;
class VObject;

// One argument or result word of perform() and of call-backs: pointer-sized
// and signed, so it carries both 32-bit "long" values and object pointers.
using VWord = intptr_t;

namespace vcl_detail {

template <class T>
T fromWord(VWord w) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_pointer_v<U>) {
    return reinterpret_cast<U>(w);
  } else if constexpr (std::is_same_v<U, bool>) {
    return w != 0;
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    return static_cast<U>(w);
  } else {
    static_assert(std::is_pointer_v<U>, "method arguments must be integers, enums, bool or pointers");
  }
}

template <class T>
VWord toWord(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<VWord>(v);
  } else if constexpr (std::is_null_pointer_v<T>) {
    return 0;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<VWord>(v);
  } else {
    static_assert(std::is_pointer_v<T>, "arguments must be integers, enums, bool or pointers");
  }
}

}  // namespace vcl_detail

// A member function of a VObject class taking up to three word-convertible
// arguments (integers, bool, enums, pointers) and returning void, one of
// those, or a pointer. Calling it on an object that is not of the method's
// class does nothing and yields 0, so a stored handle can never call a method
// on the wrong type.
class VMethod {
 public:
  VMethod() = default;
  VMethod(std::nullptr_t) {}

  template <class T, class R, class... A>
    requires(std::is_base_of_v<VObject, T> && sizeof...(A) <= 3)
  VMethod(R (T::*m)(A...)) {
    store(m);
    thunk_ = &invoke<T, R (T::*)(A...), R, A...>;
  }
  template <class T, class R, class... A>
    requires(std::is_base_of_v<VObject, T> && sizeof...(A) <= 3)
  VMethod(R (T::*m)(A...) const) {
    store(m);
    thunk_ = &invoke<T, R (T::*)(A...) const, R, A...>;
  }

  explicit operator bool() const { return thunk_ != nullptr; }
  bool operator==(const VMethod& o) const {
    return thunk_ == o.thunk_ && std::memcmp(pm_, o.pm_, sizeof pm_) == 0;
  }

  // Calls the method on target; 0 when there is no method, no target or the
  // target is not of the method's class. Extra words are ignored.
  VWord call(VObject* target, VWord a = 0, VWord b = 0, VWord c = 0) const {
    return thunk_ && target ? thunk_(*this, target, a, b, c) : 0;
  }

 private:
  using Thunk = VWord (*)(const VMethod&, VObject*, VWord, VWord, VWord);

  template <class M>
  void store(M m) {
    static_assert(sizeof(M) <= sizeof(pm_), "member pointer too large");
    std::memcpy(pm_, &m, sizeof m);
  }

  template <class T, class M, class R, class... A>
  static VWord invoke(const VMethod& self, VObject* target, VWord a, VWord b, VWord c);

  Thunk thunk_ = nullptr;
  alignas(std::max_align_t) unsigned char pm_[2 * sizeof(void*)] = {};
};

// The (object, method) pair that controls and timers call: uponClick,
// uponChange, uponTimeout, uponEvent store one of these.
struct VCallback {
  VObject* client = nullptr;
  VMethod method;

  VCallback() = default;
  VCallback(VObject* c, VMethod m) : client(c), method(m) {}

  explicit operator bool() const { return client && method; }
  template <class... A>
    requires(sizeof...(A) <= 3)
  VWord operator()(A... args) const {
    return method.call(client, vcl_detail::toWord(args)...);
  }
};

class VObject {
 public:
  VObject() = default;
  VObject(const VObject&) = default;
  VObject& operator=(const VObject&) = default;
  virtual ~VObject();

  virtual VClass* iam() const;
  virtual void reset();
  virtual bool copyTo(VObject* target) const;
  virtual bool copyFrom(const VObject* source);
  virtual void getFrom(VArchiver& archive);
  virtual void putTo(VArchiver& archive);
  virtual bool isEqual(const VObject* other) const;
  virtual uint32_t hash() const;
  virtual int compare(const VObject* other) const;
  virtual void error(const char* message);
  virtual bool free();
  virtual bool isValid() const;

  // Whether this object's class is cls or derives from it (VClass::isa).
  bool isa(const VClass* cls) const;
  // The registered class name, or "" when the object has no record.
  const char* className() const;

  // Calls a method of this object with up to three word arguments.
  template <class... A>
    requires(sizeof...(A) <= 3)
  VWord perform(const VMethod& m, A... args) {
    return m.call(this, vcl_detail::toWord(args)...);
  }
};

template <class T, class M, class R, class... A>
VWord VMethod::invoke(const VMethod& self, VObject* target, VWord a, VWord b, VWord c) {
  T* obj = dynamic_cast<T*>(target);
  if (!obj) return 0;
  M m;
  std::memcpy(&m, self.pm_, sizeof m);
  const VWord words[3] = {a, b, c};
  return [&]<size_t... I>(std::index_sequence<I...>) -> VWord {
    if constexpr (std::is_void_v<R>) {
      (obj->*m)(vcl_detail::fromWord<A>(words[I])...);
      return 0;
    } else {
      return vcl_detail::toWord((obj->*m)(vcl_detail::fromWord<A>(words[I])...));
    }
  }(std::index_sequence_for<A...>{});
}

// The library's class records (see vclass.h).
extern VClass* VObjectCls;
