// Automation values and their coercion.
#include "platform/ole/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

namespace {

// A string is its length (32 bits) in front of the bytes and a terminator;
// the BSTR points at the bytes.
constexpr size_t kPrefix = sizeof(uint32_t);

bool isNumeric(VARTYPE vt) {
  return vt == VT_I2 || vt == VT_I4 || vt == VT_INT_PTR || vt == VT_R4 || vt == VT_R8 || vt == VT_BOOL ||
         vt == VT_EMPTY;
}

// The value as a double and, for integers, exactly as an integer.
bool numberOf(const VARIANT& v, double& d, intptr_t& i, bool& integral) {
  integral = true;
  switch (v.vt) {
    case VT_EMPTY: i = 0; break;
    case VT_I2: i = v.iVal; break;
    case VT_I4: i = v.lVal; break;
    case VT_INT_PTR: i = v.intPtrVal; break;
    case VT_BOOL: i = v.boolVal ? -1 : 0; break;
    case VT_R4: d = v.fltVal; integral = false; return true;
    case VT_R8: d = v.dblVal; integral = false; return true;
    case VT_BSTR: {
      const char* s = v.bstrVal ? v.bstrVal : "";
      while (*s == ' ') ++s;
      if (!*s) return false;
      char* end = nullptr;
      errno = 0;
      const long long n = std::strtoll(s, &end, 10);
      while (*end == ' ') ++end;
      if (!*end && errno == 0) {
        i = static_cast<intptr_t>(n);
        break;
      }
      errno = 0;
      d = std::strtod(s, &end);
      while (*end == ' ') ++end;
      if (*end || errno != 0) return false;
      integral = false;
      return true;
    }
    default: return false;
  }
  d = static_cast<double>(i);
  return true;
}

// Rounds as automation does: halves to even.
bool roundedToInt(double d, double lo, double hi, intptr_t& out) {
  if (std::isnan(d)) return false;
  const double r = std::nearbyint(d);
  if (r < lo || r > hi) return false;
  out = static_cast<intptr_t>(r);
  return true;
}

std::string textOf(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY: return "";
    case VT_I2: return std::to_string(v.iVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_INT_PTR: return std::to_string(v.intPtrVal);
    case VT_BOOL: return v.boolVal ? "True" : "False";
    case VT_R4: std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v.fltVal)); return buf;
    case VT_R8: std::snprintf(buf, sizeof buf, "%.15g", v.dblVal); return buf;
    default: return "";
  }
}

}  // namespace

BSTR SysAllocStringLen(const char* text, uint32_t length) {
  auto* block = static_cast<char*>(std::malloc(kPrefix + length + 1));
  if (!block) return nullptr;
  std::memcpy(block, &length, kPrefix);
  char* s = block + kPrefix;
  if (text) std::memcpy(s, text, length);
  else std::memset(s, 0, length);
  s[length] = '\0';
  return s;
}

BSTR SysAllocString(const char* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(std::strlen(text)));
}

uint32_t SysStringLen(BSTR s) {
  if (!s) return 0;
  uint32_t n;
  std::memcpy(&n, s - kPrefix, kPrefix);
  return n;
}

void SysFreeString(BSTR s) {
  if (s) std::free(s - kPrefix);
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  else if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_POINTER;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if (src->vt == VT_BSTR) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal) {
    src->pdispVal->AddRef();
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE vt) {
  if (!dest || !src) return E_POINTER;
  if (src->vt == vt || vt == VT_VARIANT) return VariantCopy(dest, src);
  if ((src->vt & VT_BYREF) || (vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  if (vt == VT_BSTR) {
    if (!isNumeric(src->vt)) return DISP_E_TYPEMISMATCH;
    out.bstrVal = SysAllocString(textOf(*src).c_str());
    if (!out.bstrVal) return E_OUTOFMEMORY;
  } else if (vt == VT_EMPTY) {
    // Anything may be emptied.
  } else if (vt == VT_BOOL && src->vt == VT_BSTR && src->bstrVal &&
             (strcasecmp(src->bstrVal, "True") == 0 || strcasecmp(src->bstrVal, "False") == 0)) {
    out.boolVal = strcasecmp(src->bstrVal, "True") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    double d = 0;
    intptr_t i = 0;
    bool integral = true;
    if (!numberOf(*src, d, i, integral)) return DISP_E_TYPEMISMATCH;
    if (!integral && vt != VT_R4 && vt != VT_R8 && vt != VT_BOOL) {
      if (!roundedToInt(d, -9.2e18, 9.2e18, i)) return DISP_E_OVERFLOW;
      integral = true;
    }
    switch (vt) {
      case VT_I2:
        if (i < std::numeric_limits<int16_t>::min() || i > std::numeric_limits<int16_t>::max()) return DISP_E_OVERFLOW;
        out.iVal = static_cast<int16_t>(i);
        break;
      case VT_I4:
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return DISP_E_OVERFLOW;
        out.lVal = static_cast<int32_t>(i);
        break;
      case VT_INT_PTR: out.intPtrVal = i; break;
      case VT_R4: out.fltVal = static_cast<float>(integral ? static_cast<double>(i) : d); break;
      case VT_R8: out.dblVal = integral ? static_cast<double>(i) : d; break;
      case VT_BOOL:
        out.boolVal = (integral ? i != 0 : d != 0) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default: return DISP_E_TYPEMISMATCH;
    }
  }
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

namespace platform::ole {

VARIANT varString(const char* text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text ? text : "");
  return v;
}

VARIANT varDispatch(IDispatch* d) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = d;
  if (d) d->AddRef();
  return v;
}

VARIANT varMissing() {
  VARIANT v;
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace platform::ole
