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

// The types textOf() can put into words. VT_EMPTY counts, as the empty string; objects and
// by-reference values do not. A string source never gets here, because VariantChangeType() has
// already copied it.
bool isNumeric(VARTYPE vt) {
  switch (vt) {
    case VT_I2: case VT_I4: case VT_INT_PTR: case VT_R4: case VT_R8: case VT_BOOL: case VT_EMPTY:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT: case VT_CY: case VT_DATE:
      return true;
    default: return false;
  }
}

// A date's calendar day and time of day (days since 30 December 1899; the
// fraction is the time, in the same direction for days before it).
std::string dateText(DATE d) {
  // The limits are 1 January 100 and the end of 9999. An empty result means the date cannot be
  // shown, and VariantChangeType() turns it into DISP_E_OVERFLOW.
  if (!std::isfinite(d) || d < -657434.0 || d > 2958465.999999) return "";
  double whole = std::floor(d);
  double frac = std::fabs(d - std::trunc(d));
  // Before day 0 the day is cut towards zero while the fraction still counts forward: -1.25 is day
  // -1 at a quarter of the day, 1899-12-29 06:00:00.
  if (d < 0) whole = std::ceil(d);
  long long seconds = std::llround(frac * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += d < 0 ? -1 : 1;
  }
  // Days since the civil epoch 1970-01-01, then the civil date (Hinnant).
  long long z = static_cast<long long>(whole) - 25569 + 719468;
  // An era is 400 years, or 146097 days, and starts on 1 March so that a leap day comes last in
  // its year. The subtraction makes the division round down for a negative z. For d = 2, z is
  // 693901, era 4 and doe 109513.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Taking out the leap days lets 365 divide the rest into years: 109513 - 75 + 2 = 109440 gives
  // year 299 of the era, so y is 1899.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and five of them make 153 days. In the example doy 306 gives mp
  // 10 and day 1, which is January and so belongs to the next civil year: 1900-01-01.
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++y;
  char buf[128];
  if (seconds == 0)
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", y, month, day);
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
  return buf;
}

std::string currencyText(CY c) {
  const bool negative = c.int64 < 0;
  // Negated as unsigned, because the lowest 64-bit value has no positive counterpart.
  const unsigned long long a = negative ? 0ULL - static_cast<unsigned long long>(c.int64)
                                        : static_cast<unsigned long long>(c.int64);
  std::string out = (negative ? "-" : "") + std::to_string(a / 10000);
  unsigned long long frac = a % 10000;
  if (frac) {
    char buf[8];
    // Padded to four digits before the trailing zeros go: 10050 leaves 50, which becomes 0050 and
    // then 005, giving 1.005. As the fraction is not 0 here, the trimming stops at a digit.
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

// The value as a double and, for integers, exactly as an integer.
bool numberOf(const VARIANT& v, double& d, intptr_t& i, bool& integral) {
  // The integer cases set i and leave through the end, where d is derived from it. The others set
  // d, clear integral and return at once without setting i.
  integral = true;
  switch (v.vt) {
    case VT_EMPTY: i = 0; break;
    case VT_I2: i = v.iVal; break;
    case VT_I4: i = v.lVal; break;
    case VT_INT_PTR: i = v.intPtrVal; break;
    case VT_BOOL: i = v.boolVal ? -1 : 0; break;
    case VT_I1: i = v.cVal; break;
    case VT_UI1: i = v.bVal; break;
    case VT_UI2: i = v.uiVal; break;
    case VT_UI4: i = static_cast<intptr_t>(v.ulVal); break;
    case VT_INT: i = v.intVal; break;
    case VT_UINT: i = static_cast<intptr_t>(v.uintVal); break;
    case VT_CY:
      // A whole amount stays an exact integer: 20000 gives 2, while 12500 goes on as 1.25.
      if (v.cyVal.int64 % 10000 == 0) {
        i = static_cast<intptr_t>(v.cyVal.int64 / 10000);
        break;
      }
      d = static_cast<double>(v.cyVal.int64) / 10000.0;
      integral = false;
      return true;
    case VT_DATE: d = v.date; integral = false; return true;
    case VT_R4: d = v.fltVal; integral = false; return true;
    case VT_R8: d = v.dblVal; integral = false; return true;
    case VT_BSTR: {
      const char* s = v.bstrVal ? v.bstrVal : "";
      while (*s == ' ') ++s;
      if (!*s) return false;
      char* end = nullptr;
      errno = 0;
      // Integers are tried first to keep all their digits, which a double cannot do beyond 2^53.
      // 12.5 stops at the point and too large a number sets errno; both then go to strtod.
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
  // NaN would pass both range comparisons below and reach the cast.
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
    // Fifteen digits hide the binary remainder: 0.1 prints as 0.1, where seventeen would give
    // 0.10000000000000001.
    case VT_R8: std::snprintf(buf, sizeof buf, "%.15g", v.dblVal); return buf;
    case VT_I1: return std::to_string(v.cVal);
    case VT_UI1: return std::to_string(v.bVal);
    case VT_UI2: return std::to_string(v.uiVal);
    case VT_UI4: return std::to_string(v.ulVal);
    case VT_INT: return std::to_string(v.intVal);
    case VT_UINT: return std::to_string(v.uintVal);
    case VT_CY: return currencyText(v.cyVal);
    case VT_DATE: return dateText(v.date);
    default: return "";
  }
}

}  // namespace

// The result points past the length, so it must be freed with SysFreeString(), never with free().
// The length leaves out the terminator, and the text may contain zero bytes. A null text gives a
// zeroed string of that length.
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

// Null stays null, but an empty text gets a block of its own with length 0. The text is measured
// to its first zero byte.
BSTR SysAllocString(const char* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(std::strlen(text)));
}

BSTR SysAllocStringByteLen(const char* bytes, uint32_t length) { return SysAllocStringLen(bytes, length); }

uint32_t SysStringByteLen(BSTR s) { return SysStringLen(s); }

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
  // The types are compared whole, so a value with VT_BYREF set frees nothing it points at.
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  else if (v->vt == VT_DISPATCH && v->pdispVal) v->pdispVal->Release();
  else if (v->vt == VT_UNKNOWN && v->punkVal) v->punkVal->Release();
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_POINTER;
  if (dest == src) return S_OK;
  // The copy is completed before dest is cleared: running out of memory leaves dest as it was, and
  // an object held by both gains its new reference before it loses the old one.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR) {
    // The length comes from the prefix, so zero bytes inside the string are copied too.
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal) {
    src->pdispVal->AddRef();
  } else if (src->vt == VT_UNKNOWN && src->punkVal) {
    src->punkVal->AddRef();
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE vt) {
  if (!dest || !src) return E_POINTER;
  if (src->vt == vt || vt == VT_VARIANT) return VariantCopy(dest, src);
  if ((src->vt & VT_BYREF) || (vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;
  // The result is built here and dest is cleared only once it is complete. A failed conversion
  // therefore leaves dest unchanged, and dest may be the same variant as src.
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  if (vt == VT_BSTR) {
    if (!isNumeric(src->vt)) return DISP_E_TYPEMISMATCH;
    const std::string text = textOf(*src);
    if (src->vt == VT_DATE && text.empty()) return DISP_E_OVERFLOW;
    out.bstrVal = SysAllocString(text.c_str());
    if (!out.bstrVal) return E_OUTOFMEMORY;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    // Pointers turn into each other only; a null stays null.
    IUnknown* p = src->vt == VT_UNKNOWN ? src->punkVal : src->vt == VT_DISPATCH ? src->pdispVal : nullptr;
    if (src->vt != VT_UNKNOWN && src->vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    if (vt == VT_UNKNOWN) {
      out.punkVal = p;
      if (p) p->AddRef();
    } else if (p) {
      void* d = nullptr;
      // QueryInterface returns a counted reference, so this branch needs no AddRef as VT_UNKNOWN
      // does.
      if (FAILED(p->QueryInterface(IID_IDispatch, &d)) || !d) return DISP_E_TYPEMISMATCH;
      out.pdispVal = static_cast<IDispatch*>(d);
    }
  } else if (vt == VT_EMPTY) {
    // Anything may be emptied.
  } else if (vt == VT_BOOL && src->vt == VT_BSTR && src->bstrVal &&
             (strcasecmp(src->bstrVal, "True") == 0 || strcasecmp(src->bstrVal, "False") == 0)) {
    // Other strings go through numberOf(), so "1" gives true and "yes" is a type mismatch.
    out.boolVal = strcasecmp(src->bstrVal, "True") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    double d = 0;
    intptr_t i = 0;
    bool integral = true;
    if (!numberOf(*src, d, i, integral)) return DISP_E_TYPEMISMATCH;
    if (vt == VT_CY) {
      // Currency is handled before the rounding to whole numbers below, as it keeps four decimals:
      // 1.23456 scales to 12345.6 and is stored as 12346. The limit of 9.2e18 lies just inside 64
      // bits, so neither the product nor the cast overflows.
      const double scaled = integral ? static_cast<double>(i) * 10000.0 : d * 10000.0;
      if (std::isnan(scaled) || scaled < -9.2e18 || scaled > 9.2e18) return DISP_E_OVERFLOW;
      out.cyVal.int64 = integral ? static_cast<int64_t>(i) * 10000 : static_cast<int64_t>(std::nearbyint(scaled));
      VariantClear(dest);
      *dest = out;
      return S_OK;
    }
    // Integer targets need a whole number first. VT_BOOL is left out because 0.4 would round to 0
    // and turn false.
    if (!integral && vt != VT_R4 && vt != VT_R8 && vt != VT_BOOL && vt != VT_DATE) {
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
      case VT_I1:
        if (i < -128 || i > 127) return DISP_E_OVERFLOW;
        out.cVal = static_cast<int8_t>(i);
        break;
      case VT_UI1:
        // Negative values do not wrap here as they do for VT_UI4, so a true VT_BOOL, which counts
        // as -1, overflows.
        if (i < 0 || i > 255) return DISP_E_OVERFLOW;
        out.bVal = static_cast<uint8_t>(i);
        break;
      case VT_UI2:
        if (i < 0 || i > 65535) return DISP_E_OVERFLOW;
        out.uiVal = static_cast<uint16_t>(i);
        break;
      case VT_UI4:
      case VT_UINT:
        // A negative long is the same 32 bits (an OLE_COLOR of 0x80000005 arrives as one).
        if (i < std::numeric_limits<int32_t>::min() || i > static_cast<intptr_t>(0xFFFFFFFFu)) return DISP_E_OVERFLOW;
        // -2147483643 becomes 0x80000005.
        out.ulVal = static_cast<uint32_t>(i);
        break;
      case VT_INT:
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return DISP_E_OVERFLOW;
        out.intVal = static_cast<int32_t>(i);
        break;
      case VT_DATE: out.date = integral ? static_cast<double>(i) : d; break;
      case VT_R4: out.fltVal = static_cast<float>(integral ? static_cast<double>(i) : d); break;
      case VT_R8: out.dblVal = integral ? static_cast<double>(i) : d; break;
      case VT_BOOL:
        out.boolVal = (integral ? i != 0 : d != 0) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default: return DISP_E_TYPEMISMATCH;
    }
  }
  // dest takes over the string or reference held in out, so out itself must not be cleared.
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

namespace platform::ole {

VARIANT varString(const char* text) {
  VARIANT v;
  v.vt = VT_BSTR;
  // Null becomes an empty string, not a null BSTR. The variant owns the string, and VariantClear()
  // frees it.
  v.bstrVal = SysAllocString(text ? text : "");
  return v;
}

VARIANT varDispatch(IDispatch* d) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = d;
  // The variant holds a reference of its own, which VariantClear() releases; the caller's
  // reference is untouched.
  if (d) d->AddRef();
  return v;
}

VARIANT varUnknown(IUnknown* u) {
  VARIANT v;
  v.vt = VT_UNKNOWN;
  v.punkVal = u;
  if (u) u->AddRef();
  return v;
}

VARIANT varBytes(const char* bytes, uint32_t length) {
  VARIANT v;
  v.vt = VT_BSTR;
  // The length is given and not measured, so the bytes may include zeros.
  v.bstrVal = SysAllocStringByteLen(bytes, length);
  return v;
}

VARIANT varMissing() {
  VARIANT v;
  // Automation's mark for an optional argument that was left out.
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace platform::ole
