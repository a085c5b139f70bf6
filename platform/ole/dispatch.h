#pragma once
// Dispatch maps and event sink maps: tables from a dispatch id to a member
// function, with the automation types of its arguments and result, and the
// calls through them.
//
// Argument types are written as the framework's VTS_ strings (one byte per
// argument: the VARTYPE, 0x40 added for by reference). A call coerces each
// argument to its declared type (a long passed for a bool is a bool), hands
// a string already of the right type over without copying, and writes
// by-reference bools back after the call. A wrong argument count is
// DISP_E_BADPARAMCOUNT, a value that cannot be coerced DISP_E_TYPEMISMATCH
// (argErr then holds its position, counted from the last argument, as
// automation does), an unknown id DISP_E_MEMBERNOTFOUND. Nothing is
// allocated on the heap unless a string has to be made.
//
//   class CMyCtrl : public COleControl { ... DECLARE_DISPATCH_MAP() };
//   BEGIN_DISPATCH_MAP(CMyCtrl, COleControl)
//     DISP_FUNCTION_ID(CMyCtrl, "Add", 1, Add, VT_I4, VTS_I4 VTS_I4)
//     DISP_PROPERTY_EX_ID(CMyCtrl, "Count", 2, GetCount, SetCount, VT_I2)
//   END_DISPATCH_MAP()
//
// A member answers an error by throwing DispatchError (the call then
// answers its code and writes no result). DISP_PROPERTY_PARAM_ID is a
// property with arguments (a cell by row and column): its get member takes
// the arguments, its put member the arguments and then the value.
//
// Event sink maps are the host's side of events: handlers by (control id,
// dispatch id) that return whether they handled the event.
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/ole/variant.h"

class CCmdTarget;

#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_INT_PTR "\x25"
#define VTS_UNKNOWN "\x0D"
#define VTS_UI1 "\x11"
#define VTS_UI4 "\x13"
#define VTS_COLOR VTS_UI4
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR8 "\x45"
#define VTS_PBSTR "\x48"
#define VTS_PBOOL "\x4B"
#define VTS_NONE ""

namespace platform::ole {

// Thrown by a member to answer an error code.
struct DispatchError {
  HRESULT hr;
};
[[noreturn]] inline void throwDispatchError(HRESULT hr) { throw DispatchError{hr}; }

// The VARTYPE that one VTS_ byte stands for.
constexpr VARTYPE vtOfByte(char b) {
  const auto u = static_cast<unsigned char>(b);
  return (u & 0x40) ? static_cast<VARTYPE>(VT_BYREF | (u & 0x3F)) : static_cast<VARTYPE>(u);
}

using DispCall = HRESULT (*)(CCmdTarget* self, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                             uint32_t* argErr);

struct DispEntry {
  const char* name = nullptr;
  DISPID id = 0;
  DispCall call = nullptr;
};

struct DispMap {
  const DispMap* base;
  const DispEntry* entries;  // ends with an entry without a name
};

// Through the map and its bases.
const DispEntry* findDispEntry(const DispMap* map, DISPID id);
const DispEntry* findDispEntry(const DispMap* map, const char* name);  // case-blind
// The entries found last, kept with their map, a few by id: a host calls
// the same members again and again, and the walk through the map and its
// bases is then skipped.
struct DispCache {
  static constexpr unsigned kSlots = 16;
  struct Slot {
    const DispMap* map = nullptr;
    const DispEntry* entry = nullptr;
  };
  Slot recent[kSlots];  // not "slots": a word Qt takes
  static unsigned slotOf(DISPID id) { return static_cast<unsigned>(id) % kSlots; }
};
HRESULT invokeDispMap(const DispMap* map, CCmdTarget* self, DISPID id, uint16_t flags, DISPPARAMS* params,
                      VARIANT* result, uint32_t* argErr, DispCache* cache = nullptr);

// Variants built from a VTS_ list and the matching C arguments (short and
// bool passed as int, float as double, a string as const char*, by
// reference as a pointer: BOOL*, short*, LONG*, double*, BSTR*), held last
// to first for Invoke. By-reference bools are written back to their BOOLs
// by writeBack; strings are freed at the end.
class ArgPack {
 public:
  static constexpr uint32_t kMax = 16;
  // E_INVALIDARG for more than kMax arguments or an unknown type byte.
  HRESULT load(const char* vts, va_list args);
  // Inline checks: most events carry neither a by-reference bool nor a
  // string, and those with one have one or two.
  void writeBack() {
    for (uint32_t k = 0; k < nBools_; ++k) *boolTargets_[k] = bools_[boolAt_[k]] ? 1 : 0;
  }
  ~ArgPack() {
    if (nOwned_) freeStrings();
  }
  DISPPARAMS params{};

 private:
  void freeStrings();
  // Left unset: load sets the first n of each (an event with two
  // arguments should not clear sixteen).
  union {
    VARIANT vars_[kMax];
  };
  VARIANT_BOOL bools_[kMax];
  int32_t* boolTargets_[kMax];  // the k-th by-reference bool's BOOL
  uint8_t boolAt_[kMax];        // and its slot in vars_/bools_
  uint8_t ownedAt_[kMax];       // slots holding a string made here
  uint32_t n_ = 0;
  uint32_t nBools_ = 0;
  uint32_t nOwned_ = 0;

 public:
  ArgPack() {}
};

// The result of a call, as the caller's pointer of vt's C type (BSTR* gets
// a string the caller frees; LPDISPATCH* a pointer the caller releases).
HRESULT storeVariantAs(const VARIANT& v, VARTYPE vt, void* out);

namespace detail {

template <class F>
struct Member;
template <class C, class R, class... A>
struct Member<R (C::*)(A...)> {
  using Ret = R;
  static constexpr size_t arity = sizeof...(A);
};

// Inlined into each typed call: they are the whole of a call's argument
// and result handling when no coercion is needed.
template <class N>
[[gnu::always_inline]] inline N numberOf(const VARIANT& v) {
  if (v.vt == VT_I4) return static_cast<N>(v.lVal);  // the common case first
  switch (v.vt) {
    case VT_I2: return static_cast<N>(v.iVal);
    case VT_I4: return static_cast<N>(v.lVal);
    case VT_INT_PTR: return static_cast<N>(v.intPtrVal);
    case VT_R4: return static_cast<N>(v.fltVal);
    case VT_R8: return static_cast<N>(v.dblVal);
    case VT_BOOL: return static_cast<N>(v.boolVal ? 1 : 0);
    case VT_ERROR: return static_cast<N>(v.scode);
    case VT_I1: return static_cast<N>(v.cVal);
    case VT_UI1: return static_cast<N>(v.bVal);
    case VT_UI2: return static_cast<N>(v.uiVal);
    case VT_UI4: return static_cast<N>(v.ulVal);
    case VT_INT: return static_cast<N>(v.intVal);
    case VT_UINT: return static_cast<N>(v.uintVal);
    case VT_CY: return static_cast<N>(static_cast<double>(v.cyVal.int64) / 10000.0);
    case VT_DATE: return static_cast<N>(v.date);
    default: return N{};
  }
}

// One argument of a call: coerced from the caller's variant into the type
// that the VTS_ byte declares, then handed to the member as A.
template <class A, class Enable = void>
struct Arg;

template <class A>
struct Arg<A, std::enable_if_t<std::is_arithmetic_v<A>>> {
  A value{};
  HRESULT load(const VARIANT& v, VARTYPE vt) {
    // The value read out, not the variant copied: the caller has just
    // written it field by field, and a whole copy would wait for that.
    if (v.vt == vt) {
      value = numberOf<A>(v);
      return S_OK;
    }
    VARIANT tmp;
    VariantInit(&tmp);
    const HRESULT hr = VariantChangeType(&tmp, &v, 0, vt);
    if (SUCCEEDED(hr)) value = numberOf<A>(tmp);
    return hr;
  }
  A get() const { return value; }
  void done() {}
};

template <>
struct Arg<const char*> {
  const VARIANT* src = nullptr;
  VARIANT own{};
  HRESULT load(const VARIANT& v, VARTYPE) {
    if (v.vt == VT_BSTR) {
      src = &v;
      return S_OK;
    }
    const HRESULT hr = VariantChangeType(&own, &v, 0, VT_BSTR);
    src = &own;
    return hr;
  }
  const char* get() const { return src->bstrVal ? src->bstrVal : ""; }
  void done() { VariantClear(&own); }
};

template <>
struct Arg<IDispatch*> {
  IDispatch* p = nullptr;
  HRESULT load(const VARIANT& v, VARTYPE) {
    if (v.vt == VT_DISPATCH) p = v.pdispVal;
    else if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    return S_OK;
  }
  IDispatch* get() const { return p; }
  void done() {}
};

template <>
struct Arg<IUnknown*> {
  IUnknown* p = nullptr;
  HRESULT load(const VARIANT& v, VARTYPE) {
    if (v.vt == VT_UNKNOWN) p = v.punkVal;
    else if (v.vt == VT_DISPATCH) p = v.pdispVal;
    else if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    return S_OK;
  }
  IUnknown* get() const { return p; }
  void done() {}
};

template <>
struct Arg<const VARIANT*> {
  const VARIANT* p = nullptr;
  HRESULT load(const VARIANT& v, VARTYPE) {
    p = &v;
    return S_OK;
  }
  const VARIANT* get() const { return p; }
  void done() {}
};

// By reference: the caller's variant must hold exactly that reference.
template <class P>
struct Arg<P*, std::enable_if_t<std::is_arithmetic_v<P> || std::is_same_v<P, BSTR>>> {
  P* p = nullptr;
  int32_t boolCopy = 0;
  VARIANT_BOOL* boolTarget = nullptr;
  HRESULT load(const VARIANT& v, VARTYPE vt) {
    if (v.vt != vt) return DISP_E_TYPEMISMATCH;
    if constexpr (std::is_same_v<P, int32_t>) {
      if (vt == (VT_BYREF | VT_BOOL)) {
        boolTarget = v.pboolVal;
        boolCopy = *v.pboolVal ? 1 : 0;
        p = &boolCopy;
        return S_OK;
      }
    }
    p = reinterpret_cast<P*>(v.plVal);
    return S_OK;
  }
  P* get() const { return p; }
  void done() {
    if (boolTarget) *boolTarget = boolCopy ? VARIANT_TRUE : VARIANT_FALSE;
  }
};

// The member's result into the caller's variant as vt.
template <class R>
[[gnu::always_inline]] inline void storeResult(VARIANT* out, VARTYPE vt, R&& r) {
  if (!out) {
    if constexpr (std::is_same_v<std::decay_t<R>, BSTR>) SysFreeString(r);
    return;
  }
  if (out->vt == VT_BSTR || out->vt == VT_DISPATCH || out->vt == VT_UNKNOWN) VariantClear(out);
  using D = std::decay_t<R>;
  if constexpr (std::is_same_v<D, BSTR>) {
    out->vt = VT_BSTR;
    out->bstrVal = r;  // the member's own copy
  } else if constexpr (std::is_same_v<D, IDispatch*> || std::is_base_of_v<IDispatch, std::remove_pointer_t<D>>) {
    out->vt = VT_DISPATCH;
    out->pdispVal = r;  // AddRef'ed by the member
  } else if constexpr (std::is_same_v<D, IUnknown*>) {
    out->vt = VT_UNKNOWN;
    out->punkVal = r;  // AddRef'ed by the member
  } else if constexpr (std::is_convertible_v<const D&, const char*>) {
    *out = varString(static_cast<const char*>(r));
  } else {
    switch (vt) {
      case VT_I2: *out = varShort(static_cast<int16_t>(r)); break;
      case VT_I4: *out = varLong(static_cast<int32_t>(r)); break;
      case VT_INT_PTR: *out = varIntPtr(static_cast<intptr_t>(r)); break;
      case VT_R4: *out = varFloat(static_cast<float>(r)); break;
      case VT_R8: *out = varDouble(static_cast<double>(r)); break;
      case VT_BOOL: *out = varBool(r != 0); break;
      case VT_UI1: *out = varUI1(static_cast<uint8_t>(r)); break;
      case VT_UI4: *out = varUI4(static_cast<uint32_t>(r)); break;
      default: *out = varLong(static_cast<int32_t>(r)); break;
    }
  }
}

// The member called with the caller's arguments; its result handed to
// take (a dispatch call stores it into a variant, an event handler's flag
// is read straight).
template <class T, auto Fn, class... A, class Take, size_t... I>
[[gnu::always_inline]] inline HRESULT callMember(T* self, const char* vts, DISPPARAMS* p, uint32_t* argErr,
                                                 Take&& take, std::index_sequence<I...>) {
  constexpr uint32_t n = sizeof...(A);
  if (!p || p->cArgs != n) return DISP_E_BADPARAMCOUNT;
  std::tuple<Arg<std::remove_cv_t<std::remove_reference_t<A>>>...> args;
  HRESULT hr = S_OK;
  uint32_t bad = 0;
  [[maybe_unused]] auto loadOne = [&](auto& slot, size_t i) {
    if (FAILED(hr)) return;
    hr = slot.load(p->rgvarg[n - 1 - i], vtOfByte(vts[i]));
    if (FAILED(hr)) bad = static_cast<uint32_t>(n - 1 - i);
  };
  (loadOne(std::get<I>(args), I), ...);
  if (FAILED(hr)) {
    if (argErr) *argErr = bad;
    (std::get<I>(args).done(), ...);
    return hr;
  }
  using R = typename Member<decltype(Fn)>::Ret;
  try {
    if constexpr (std::is_void_v<R>) {
      (self->*Fn)(std::get<I>(args).get()...);
    } else {
      take((self->*Fn)(std::get<I>(args).get()...));
    }
  } catch (const DispatchError& e) {
    (std::get<I>(args).done(), ...);
    return e.hr;
  }
  (std::get<I>(args).done(), ...);
  return S_OK;
}

template <class F>
struct Caller;
template <class C, class R, class... A>
struct Caller<R (C::*)(A...)> {
  template <class T, auto Fn, VARTYPE VtRet>
  static HRESULT call(T* self, const char* vts, DISPPARAMS* p, VARIANT* result, uint32_t* argErr) {
    return callMember<T, Fn, A...>(
        self, vts, p, argErr, [result](auto&& r) { storeResult(result, VtRet, std::forward<decltype(r)>(r)); },
        std::index_sequence_for<A...>{});
  }
  // An event handler: its BOOL result is the handled flag.
  template <class T, auto Fn>
  static HRESULT handle(T* self, const char* vts, DISPPARAMS* p, BOOL* handled) {
    uint32_t e = 0;
    BOOL done = FALSE;
    const HRESULT hr = callMember<T, Fn, A...>(
        self, vts, p, &e, [&done](auto&& r) { done = r ? TRUE : FALSE; }, std::index_sequence_for<A...>{});
    if (handled) *handled = SUCCEEDED(hr) && done;
    return hr;
  }
};

template <VARTYPE Vt>
inline constexpr char kOneArg[2] = {static_cast<char>(Vt), 0};

template <class T, auto Get, auto Set, VARTYPE Vt>
HRESULT property(CCmdTarget* self, uint16_t flags, DISPPARAMS* p, VARIANT* result, uint32_t* argErr) {
  T* t = static_cast<T*>(self);
  if (flags & DISPATCH_PROPERTYPUT) {
    if (!p || p->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    return Caller<decltype(Set)>::template call<T, Set, VT_EMPTY>(t, kOneArg<Vt>, p, nullptr, argErr);
  }
  if (flags & DISPATCH_PROPERTYGET) {
    return Caller<decltype(Get)>::template call<T, Get, Vt>(t, "", p, result, argErr);
  }
  return DISP_E_MEMBERNOTFOUND;
}

// A VTS_ list with one more type at its end (a put's value).
template <size_t N>
struct VtsPlus {
  char bytes[N + 1];
};
template <size_t N>
constexpr VtsPlus<N> vtsPlus(const char (&vts)[N], VARTYPE vt) {
  VtsPlus<N> out{};
  for (size_t i = 0; i + 1 < N; ++i) out.bytes[i] = vts[i];
  out.bytes[N - 1] = static_cast<char>(vt);
  out.bytes[N] = 0;
  return out;
}

}  // namespace detail

// ----- Event sink maps (the host's side) ----------------------------------

struct SinkEntry {
  UINT ctrlId = 0;
  DISPID id = 0;
  // S_OK and handled set, or a DISP_E_ error of the arguments.
  HRESULT (*call)(CCmdTarget* self, DISPPARAMS* params, BOOL* handled) = nullptr;
};

struct SinkMap {
  const SinkMap* base;
  const SinkEntry* entries;  // ends with an entry without a call
};

}  // namespace platform::ole

struct AFX_EVENTSINKMAP : platform::ole::SinkMap {};

#define DECLARE_DISPATCH_MAP()                                         \
 public:                                                               \
  static const ::platform::ole::DispMap* dispatchMap();                \
  const ::platform::ole::DispMap* GetDispatchMap() const override;

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                   \
  const ::platform::ole::DispMap* theClass::GetDispatchMap() const { return dispatchMap(); }      \
  const ::platform::ole::DispMap* theClass::dispatchMap() {                                       \
    using ZevDispBase = baseClass;                                                                \
    static const ::platform::ole::DispEntry entries[] = {
#define END_DISPATCH_MAP()                                                                        \
  ::platform::ole::DispEntry{} };                                                                 \
  static const ::platform::ole::DispMap map{::platform::ole::baseDispMap<ZevDispBase>(), entries};                 \
  return &map;                                                                                    \
  }

#define DISP_FUNCTION_ID(theClass, name, dispid, pfn, vtRet, vtsParams)                               \
  ::platform::ole::DispEntry{name, dispid, [](CCmdTarget* self, uint16_t flags, DISPPARAMS* p, VARIANT* r, \
                                              uint32_t* e) -> HRESULT {                                   \
    static constexpr char vts[] = vtsParams;                                                          \
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;                                     \
    return ::platform::ole::detail::Caller<decltype(&theClass::pfn)>::template call<theClass,         \
        &theClass::pfn, vtRet>(static_cast<theClass*>(self), vts, p, r, e);                           \
  }},

#define DISP_PROPERTY_EX_ID(theClass, name, dispid, pfnGet, pfnSet, vt)                                    \
  ::platform::ole::DispEntry{name, dispid,                                                                 \
                             &::platform::ole::detail::property<theClass, &theClass::pfnGet, &theClass::pfnSet, vt>},

// A property with arguments: pfnGet(args...) -> vt, pfnSet(args..., value).
#define DISP_PROPERTY_PARAM_ID(theClass, name, dispid, pfnGet, pfnSet, vt, vtsParams)                       \
  ::platform::ole::DispEntry{name, dispid, [](CCmdTarget* self, uint16_t flags, DISPPARAMS* p, VARIANT* r,      \
                                              uint32_t* e) -> HRESULT {                                        \
    static constexpr char vts[] = vtsParams;                                                                   \
    static constexpr auto vtsPut = ::platform::ole::detail::vtsPlus(vtsParams, vt);                            \
    if (flags & DISPATCH_PROPERTYPUT)                                                                          \
      return ::platform::ole::detail::Caller<decltype(&theClass::pfnSet)>::template call<theClass,             \
          &theClass::pfnSet, VT_EMPTY>(static_cast<theClass*>(self), vtsPut.bytes, p, nullptr, e);            \
    if (flags & DISPATCH_PROPERTYGET)                                                                          \
      return ::platform::ole::detail::Caller<decltype(&theClass::pfnGet)>::template call<theClass,             \
          &theClass::pfnGet, vt>(static_cast<theClass*>(self), vts, p, r, e);                                 \
    return DISP_E_MEMBERNOTFOUND;                                                                              \
  }},

#define DECLARE_EVENTSINK_MAP()                             \
 public:                                                    \
  static const AFX_EVENTSINKMAP* eventSinkMap();            \
  const AFX_EVENTSINKMAP* GetEventSinkMap() const override;

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                               \
  const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const { return eventSinkMap(); }         \
  const AFX_EVENTSINKMAP* theClass::eventSinkMap() {                                           \
    using ZevSinkBase = baseClass;                                                             \
    static const ::platform::ole::SinkEntry entries[] = {
#define END_EVENTSINK_MAP()                                                                     \
  ::platform::ole::SinkEntry{} };                                                               \
  static const AFX_EVENTSINKMAP map{{::platform::ole::baseSinkMap<ZevSinkBase>(), entries}};    \
  return &map;                                                                                  \
  }

// A handler BOOL OnEvent(args...) for the control of window id `id`.
#define ON_EVENT(theClass, id, dispid, pfnHandler, vtsParams)                                       \
  ::platform::ole::SinkEntry{id, dispid, [](CCmdTarget* self, DISPPARAMS* p, BOOL* handled) -> HRESULT { \
    static constexpr char vts[] = vtsParams;                                                        \
    return ::platform::ole::detail::Caller<decltype(&theClass::pfnHandler)>::template               \
        handle<theClass, &theClass::pfnHandler>(static_cast<theClass*>(self), vts, p, handled);     \
  }},

namespace platform::ole {
template <class B>
const DispMap* baseDispMap() {
  if constexpr (requires { B::dispatchMap(); }) return B::dispatchMap();
  else return nullptr;
}
// The base class's sink map, or none when the base has no map of its own.
template <class B>
const SinkMap* baseSinkMap() {
  if constexpr (requires { B::eventSinkMap(); }) return B::eventSinkMap();
  else return nullptr;
}
// The handler of (control id, dispatch id) in the map and its bases.
const SinkEntry* findSinkEntry(const SinkMap* map, UINT ctrlId, DISPID id);
// The handler a site looked up last (or that it has none): a control fires
// the same event again and again, and the walk is then skipped.
struct SinkCache {
  const SinkMap* map = nullptr;
  UINT ctrlId = 0;
  DISPID id = 0;
  const SinkEntry* entry = nullptr;
  const SinkEntry* find(const SinkMap* m, UINT c, DISPID i) {
    if (m != map || c != ctrlId || i != id || !map) {
      entry = findSinkEntry(m, c, i);
      map = m;
      ctrlId = c;
      id = i;
    }
    return entry;
  }
};
}  // namespace platform::ole
