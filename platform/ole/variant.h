#pragma once
// Automation values and the dispatch interface that carries them between a
// host and the controls it creates.
//
// A VARIANT holds one of: empty, short (VT_I2), long (VT_I4, 32 bits), a
// pointer-sized integer (VT_INT_PTR: conversations, headlines and topics
// cross dispatch calls and events in it, never cut to 32 bits), float,
// double, bool (VARIANT_TRUE -1 / VARIANT_FALSE 0), a single-byte string
// (BSTR: SysAllocString's copy, length in front, owned by the variant), a
// dispatch pointer, an error value (DISP_E_PARAMNOTFOUND marks a missing
// optional argument), and by reference a bool, short, long, double or
// string (the callee writes through the pointer).
//
// VariantChangeType is automation's coercion: numbers, bools and strings
// turn into each other ("12" into 12, a long 1 into VARIANT_TRUE),
// DISP_E_OVERFLOW when a value does not fit, DISP_E_TYPEMISMATCH for
// anything else (a missing argument, a dispatch pointer into a number,
// by-reference values, which are never coerced). Only strings allocate.
//
// Beside those: signed and unsigned bytes (VT_I1, VT_UI1), unsigned short
// and long (VT_UI2, VT_UI4: an OLE_COLOR travels as VT_UI4), the machine's
// int and unsigned int (VT_INT, VT_UINT, 32 bits), currency (VT_CY, an
// integer of ten-thousandths), dates (VT_DATE, days since 30 December 1899
// with the time as the fraction) and an unknown-interface pointer
// (VT_UNKNOWN: a stream handed to a control's Load). All of them turn into
// numbers and strings as the others do; VT_UNKNOWN into VT_DISPATCH only
// through QueryInterface.
//
// A BSTR keeps its byte length in front, so a string of one-byte text with
// zero bytes inside (SysAllocStringByteLen) keeps every byte through copies.
#include <cstdint>

#include "platform/ole/ole.h"

using VARTYPE = uint16_t;
using DISPID = int32_t;
using VARIANT_BOOL = int16_t;
using BSTR = char*;
using SCODE = int32_t;
using LCID = uint32_t;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
  VT_INT_PTR = 37,
  VT_BYREF = 0x4000,
};

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

// Invoke's kinds of call; a put passes its value as the one named argument
// DISPID_PROPERTYPUT.
constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_UNKNOWN = -1;

// The stock members.
constexpr DISPID DISPID_BORDERSTYLE = -504;
constexpr DISPID DISPID_FONT = -512;
constexpr DISPID DISPID_CAPTION = -518;
constexpr DISPID DISPID_ABOUTBOX = -552;

class IDispatch;

// Currency: ten-thousandths of a unit.
struct CY {
  int64_t int64;
};
using DATE = double;
using OLE_COLOR = uint32_t;

// The locale of every call and event: dispatch here carries no locale of its
// own, every call is in the user's.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline constexpr IID IID_IDispatch = zevInterfaceId(0x20);

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    int16_t iVal;
    int32_t lVal;
    intptr_t intPtrVal = 0;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
    SCODE scode;
    int8_t cVal;
    uint8_t bVal;
    uint16_t uiVal;
    uint32_t ulVal;
    int32_t intVal;
    uint32_t uintVal;
    CY cyVal;
    DATE date;
    IUnknown* punkVal;
    VARIANT_BOOL* pboolVal;
    int16_t* piVal;
    int32_t* plVal;
    double* pdblVal;
    BSTR* pbstrVal;
    VARIANT* pvarVal;
  };
};
using VARIANTARG = VARIANT;

// Arguments last to first (rgvarg[cArgs - 1] is the first argument), as
// automation passes them.
struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  uint32_t cArgs = 0;
  uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
  uint16_t wCode = 0;
  SCODE scode = 0;
};

// IUnknown (platform/storage/storage.h) is what the host and a control hold
// of each other. Reference counts keep an object only as long as someone
// holds it; a control's own window and site decide its end
// (platform/ole/olectl.h).

class IDispatch : public IUnknown {
 public:
  // DISP_E_UNKNOWNNAME when a name is unknown (case-blind).
  virtual HRESULT GetIDsOfNames(const char* const* names, uint32_t count, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                         uint32_t* argErr) = 0;

 protected:
  ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;

// Strings: a copy of text (null stays null), its length, its release.
BSTR SysAllocString(const char* text);
BSTR SysAllocStringLen(const char* text, uint32_t length);
uint32_t SysStringLen(BSTR s);
// The same by bytes: text of one-byte characters, zeros inside kept.
BSTR SysAllocStringByteLen(const char* bytes, uint32_t length);
uint32_t SysStringByteLen(BSTR s);
void SysFreeString(BSTR s);

// Inline: every call initializes its result and its arguments.
inline void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->intPtrVal = 0;
}
// Frees what the variant owns (a string; a dispatch or unknown pointer is released)
// and leaves it empty. By-reference values own nothing.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// dest may be src. DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW leave dest as it
// was.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

namespace platform::ole {

// Filled variants (the string is copied; the dispatch pointer is AddRef'ed).
// Inline: every argument of every call is made by one of them.
#define ZEV_VAR(name, type, vtype, field) \
  inline VARIANT name(type value) {        \
    VARIANT v;                             \
    v.vt = vtype;                          \
    v.field = value;                       \
    return v;                              \
  }
ZEV_VAR(varShort, int16_t, VT_I2, iVal)
ZEV_VAR(varLong, int32_t, VT_I4, lVal)
ZEV_VAR(varIntPtr, intptr_t, VT_INT_PTR, intPtrVal)
ZEV_VAR(varFloat, float, VT_R4, fltVal)
ZEV_VAR(varDouble, double, VT_R8, dblVal)
ZEV_VAR(varI1, int8_t, VT_I1, cVal)
ZEV_VAR(varUI1, uint8_t, VT_UI1, bVal)
ZEV_VAR(varUI2, uint16_t, VT_UI2, uiVal)
ZEV_VAR(varUI4, uint32_t, VT_UI4, ulVal)
ZEV_VAR(varInt, int32_t, VT_INT, intVal)
ZEV_VAR(varUInt, uint32_t, VT_UINT, uintVal)
ZEV_VAR(varCy, CY, VT_CY, cyVal)
ZEV_VAR(varDate, DATE, VT_DATE, date)
ZEV_VAR(varBoolRef, VARIANT_BOOL*, VT_BYREF | VT_BOOL, pboolVal)  // VARIANT_BOOL is a short: named apart
ZEV_VAR(varByRef, int16_t*, VT_BYREF | VT_I2, piVal)
ZEV_VAR(varByRef, int32_t*, VT_BYREF | VT_I4, plVal)
ZEV_VAR(varByRef, double*, VT_BYREF | VT_R8, pdblVal)
ZEV_VAR(varByRef, BSTR*, VT_BYREF | VT_BSTR, pbstrVal)
#undef ZEV_VAR
inline VARIANT varBool(bool value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT varString(const char* text);
VARIANT varDispatch(IDispatch* d);
VARIANT varUnknown(IUnknown* u);  // AddRef'ed
// A string of exactly those bytes.
VARIANT varBytes(const char* bytes, uint32_t length);
VARIANT varMissing();

// The variant's contents, moved out and cleared when the guard ends.
class VariantGuard {
 public:
  VariantGuard() { VariantInit(&v); }
  explicit VariantGuard(const VARIANT& from) : v(from) {}
  ~VariantGuard() { VariantClear(&v); }
  VariantGuard(const VariantGuard&) = delete;
  VariantGuard& operator=(const VariantGuard&) = delete;
  VARIANT v;
};

}  // namespace platform::ole
