// Calls through dispatch maps, and variants made from argument lists.
#include "platform/ole/dispatch.h"

#include <strings.h>

namespace platform::ole {

// Walks from the most derived map to its bases, so an entry in a derived class hides a base entry
// with the same id, and within one table the earlier entry wins. A table ends at its first null
// name, and a null map finds nothing.
const DispEntry* findDispEntry(const DispMap* map, DISPID id) {
  for (; map; map = map->base)
    for (const DispEntry* e = map->entries; e->name; ++e)
      if (e->id == id) return e;
  return nullptr;
}

// Same walk and precedence as the lookup by id, but strcasecmp makes "Count" and "COUNT" the same
// member.
const DispEntry* findDispEntry(const DispMap* map, const char* name) {
  if (!name) return nullptr;
  for (; map; map = map->base)
    for (const DispEntry* e = map->entries; e->name; ++e)
      if (strcasecmp(e->name, name) == 0) return e;
  return nullptr;
}

HRESULT invokeDispMap(const DispMap* map, CCmdTarget* self, DISPID id, uint16_t flags, DISPPARAMS* params,
                      VARIANT* result, uint32_t* argErr, DispCache* cache) {
  // Ids 16 apart share a slot: 1 and 17 both land in slot 1 and displace each other. That costs a
  // new walk, never a wrong call, because the next line checks both the map and the full id.
  DispCache::Slot* slot = cache ? &cache->recent[DispCache::slotOf(id)] : nullptr;
  const DispEntry* e = slot && slot->map == map && slot->entry && slot->entry->id == id ? slot->entry : nullptr;
  if (!e) {
    e = findDispEntry(map, id);
    if (!e) return DISP_E_MEMBERNOTFOUND;
    // Stored only after a successful lookup, so an unknown id walks the maps each time and leaves
    // the slot's earlier entry in place.
    if (slot) *slot = {map, e};
  }
  DISPPARAMS none;
  // callMember rejects null params even for a member without arguments, so a local DISPPARAMS
  // stands in for it.
  return e->call(self, flags, params ? params : &none, result, argErr);
}

// Control id and dispatch id must both match. The table ends at a null call, not at a null name as
// in a DispEntry table.
const SinkEntry* findSinkEntry(const SinkMap* map, UINT ctrlId, DISPID id) {
  for (; map; map = map->base)
    for (const SinkEntry* e = map->entries; e->call; ++e)
      if (e->ctrlId == ctrlId && e->id == id) return e;
  return nullptr;
}

HRESULT ArgPack::load(const char* vts, va_list ap) {
  // Counted here: an event's list is a few bytes, a call to strlen costs more.
  uint32_t count = 0;
  // The seventeenth type byte fails here, before any argument is read or any member is changed.
  if (vts)
    while (vts[count])
      if (++count > kMax) return E_INVALIDARG;
  n_ = count;
  nBools_ = nOwned_ = 0;
  // Last argument first.
  VARIANT* v = vars_ + n_;
  // Types are read forwards while slots fill backwards: with two arguments the first goes to
  // vars_[1] and the second to vars_[0]. callMember undoes this by reading rgvarg[n - 1 - i].
  for (uint32_t i = 0; i < n_; ++i) {
    --v;  // each case below fills it whole
    switch (vtOfByte(vts[i])) {
      case VT_I4: *v = varLong(va_arg(ap, int32_t)); break;
      case VT_BYREF | VT_BOOL: {
        const auto slot = static_cast<uint8_t>(v - vars_);
        int32_t* target = va_arg(ap, int32_t*);
        // The caller's flag is 32 bits wide and a VARIANT_BOOL 16, so the callee gets a pointer to
        // a copy in bools_ and writeBack carries the value home. A null target still gives the
        // callee a valid variable, but nothing is recorded for writing back.
        bools_[slot] = (target && *target) ? VARIANT_TRUE : VARIANT_FALSE;
        if (target) {
          boolTargets_[nBools_] = target;
          boolAt_[nBools_++] = slot;
        }
        *v = varBoolRef(&bools_[slot]);
        break;
      }
      // Variadic arguments arrive promoted, so va_arg has to name int here and double for VT_R4;
      // naming the narrow type would be undefined.
      case VT_I2: *v = varShort(static_cast<int16_t>(va_arg(ap, int))); break;
      case VT_INT_PTR: *v = varIntPtr(va_arg(ap, intptr_t)); break;
      case VT_R4: *v = varFloat(static_cast<float>(va_arg(ap, double))); break;
      case VT_R8: *v = varDouble(va_arg(ap, double)); break;
      case VT_BOOL: *v = varBool(va_arg(ap, int) != 0); break;
      case VT_BSTR:
        *v = varString(va_arg(ap, const char*));
        ownedAt_[nOwned_++] = static_cast<uint8_t>(v - vars_);
        break;
      case VT_DISPATCH: *v = VARIANT{}; v->vt = VT_DISPATCH; v->pdispVal = va_arg(ap, IDispatch*); break;
      case VT_UNKNOWN: *v = VARIANT{}; v->vt = VT_UNKNOWN; v->punkVal = va_arg(ap, IUnknown*); break;
      case VT_UI1: *v = varUI1(static_cast<uint8_t>(va_arg(ap, unsigned))); break;
      case VT_UI4: *v = varUI4(va_arg(ap, uint32_t)); break;
      case VT_ERROR: *v = VARIANT{}; v->vt = VT_ERROR; v->scode = va_arg(ap, SCODE); break;
      // The slot is not entered in ownedAt_, so whatever string or pointer the variant holds stays
      // the caller's to free. The pointer itself must not be null.
      case VT_VARIANT: *v = *va_arg(ap, const VARIANT*); break;
      case VT_BYREF | VT_I2: *v = varByRef(va_arg(ap, int16_t*)); break;
      case VT_BYREF | VT_I4: *v = varByRef(va_arg(ap, int32_t*)); break;
      case VT_BYREF | VT_R8: *v = varByRef(va_arg(ap, double*)); break;
      case VT_BYREF | VT_BSTR: *v = varByRef(va_arg(ap, BSTR*)); break;
      default:
        // Strings made for earlier arguments are freed now, and the zeroed counts keep the
        // destructor from freeing them again and writeBack from touching the caller's flags.
        freeStrings();
        n_ = nBools_ = nOwned_ = 0;
        return E_INVALIDARG;
    }
  }
  // Points into this object, as do the by-reference bools, so the pack must outlive the call and
  // stay where it is.
  params.rgvarg = vars_;
  params.cArgs = n_;
  return S_OK;
}

void ArgPack::freeStrings() {
  // Dispatch pointers and variants passed in belong to the caller.
  for (uint32_t k = 0; k < nOwned_; ++k) VariantClear(&vars_[ownedAt_[k]]);
}

HRESULT storeVariantAs(const VARIANT& v, VARTYPE vt, void* out) {
  if (vt == VT_EMPTY || !out) return S_OK;
  // A result of the type asked for, as most are: read straight.
  if (v.vt == vt) {
    // Strings and interface pointers are left out on purpose: they go through the conversion
    // below, so that the caller gets a copy or reference of its own.
    switch (vt) {
      case VT_I2: *static_cast<int16_t*>(out) = v.iVal; return S_OK;
      case VT_I4: *static_cast<int32_t*>(out) = v.lVal; return S_OK;
      case VT_INT_PTR: *static_cast<intptr_t*>(out) = v.intPtrVal; return S_OK;
      case VT_BOOL: *static_cast<int32_t*>(out) = v.boolVal ? 1 : 0; return S_OK;
      case VT_UI4: *static_cast<uint32_t*>(out) = v.ulVal; return S_OK;
      default: break;
    }
  }
  // VariantCopy clears its destination first, so out must already hold an initialised VARIANT.
  if (vt == VT_VARIANT) return VariantCopy(static_cast<VARIANT*>(out), &v);
  VARIANT c;
  VariantInit(&c);
  const HRESULT hr = VariantChangeType(&c, &v, 0, vt);
  // On failure *out keeps its old value.
  if (FAILED(hr)) return hr;
  switch (vt) {
    case VT_I2: *static_cast<int16_t*>(out) = c.iVal; break;
    case VT_I4: *static_cast<int32_t*>(out) = c.lVal; break;
    case VT_INT_PTR: *static_cast<intptr_t*>(out) = c.intPtrVal; break;
    case VT_R4: *static_cast<float*>(out) = c.fltVal; break;
    case VT_R8: *static_cast<double*>(out) = c.dblVal; break;
    case VT_BOOL: *static_cast<int32_t*>(out) = c.boolVal ? 1 : 0; break;
    case VT_BSTR: *static_cast<BSTR*>(out) = c.bstrVal; return S_OK;  // the caller's now
    // Returning without VariantClear passes the reference held by c to the caller; clearing it
    // would release the pointer just handed out.
    case VT_DISPATCH: *static_cast<IDispatch**>(out) = c.pdispVal; return S_OK;
    case VT_UNKNOWN: *static_cast<IUnknown**>(out) = c.punkVal; return S_OK;
    case VT_UI1: *static_cast<uint8_t*>(out) = c.bVal; break;
    case VT_UI4: *static_cast<uint32_t*>(out) = c.ulVal; break;
    case VT_ERROR: *static_cast<SCODE*>(out) = c.scode; break;
    default: VariantClear(&c); return DISP_E_TYPEMISMATCH;
  }
  VariantClear(&c);
  return S_OK;
}

}  // namespace platform::ole
