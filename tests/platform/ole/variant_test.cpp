// Automation values: coercion as automation does it, and strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ole/variant.h"

namespace {

using platform::ole::VariantGuard;

// The type's name comes before the value, so the right number in the wrong type does not pass.
std::string show(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_I2: return "short " + std::to_string(v.iVal);
    case VT_I4: return "long " + std::to_string(v.lVal);
    case VT_INT_PTR: return "intptr " + std::to_string(v.intPtrVal);
    case VT_R4: return "float " + std::to_string(v.fltVal);
    // std::to_string prints six decimals, hence "1.250000" for 1.25 in the table below.
    case VT_R8: return "double " + std::to_string(v.dblVal);
    // Automation's true is -1, all bits set. A bool holding 1 shows as "bool odd", so turning the
    // long 1 into a bool must give -1 and not just carry the 1 over.
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "bool true" : v.boolVal == 0 ? "bool false" : "bool odd";
    case VT_BSTR: return std::string("string \"") + (v.bstrVal ? v.bstrVal : "") + "\"";
    default: return "vt " + std::to_string(v.vt);
  }
}

TEST(Variants, CoercionAsAutomationDoesIt) {
  struct Case {
    const char* name;
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    std::string want;
  };
  // 2 to the 40th does not fit in a 32-bit long, while 12 of the same type does. It is the value
  // that decides the overflow, not the type.
  const intptr_t big = static_cast<intptr_t>(1) << 40;
  // 70000 is above 32767, the largest short. 2.5 lies midway between 2 and 3 and goes to the even
  // one. Spaces around digits are ignored. A missing argument and a dispatch pointer, even a null
  // one, have no number to give, unlike an empty value, which counts as 0.
  const Case cases[] = {
      {"a long for a bool", platform::ole::varLong(1), VT_BOOL, S_OK, "bool true"},
      {"zero for a bool", platform::ole::varLong(0), VT_BOOL, S_OK, "bool false"},
      {"a bool for a long", platform::ole::varBool(true), VT_I4, S_OK, "long -1"},
      {"a short widens", platform::ole::varShort(-7), VT_INT_PTR, S_OK, "intptr -7"},
      {"a long into a short", platform::ole::varLong(70000), VT_I2, DISP_E_OVERFLOW, ""},
      {"a pointer into a long", platform::ole::varIntPtr(big), VT_I4, DISP_E_OVERFLOW, ""},
      {"a pointer that fits", platform::ole::varIntPtr(12), VT_I4, S_OK, "long 12"},
      {"a double rounds half to even", platform::ole::varDouble(2.5), VT_I4, S_OK, "long 2"},
      {"digits are a number", platform::ole::varString(" 42 "), VT_I2, S_OK, "short 42"},
      {"a decimal string", platform::ole::varString("1.25"), VT_R8, S_OK, "double 1.250000"},
      {"words are no number", platform::ole::varString("IBM"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"True is a bool", platform::ole::varString("True"), VT_BOOL, S_OK, "bool true"},
      {"a number into a string", platform::ole::varLong(-12), VT_BSTR, S_OK, "string \"-12\""},
      {"a bool into a string", platform::ole::varBool(false), VT_BSTR, S_OK, "string \"False\""},
      {"empty is zero", VARIANT{}, VT_I4, S_OK, "long 0"},
      {"a missing argument", platform::ole::varMissing(), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {"a dispatch pointer into a number", platform::ole::varDispatch(nullptr), VT_I4, DISP_E_TYPEMISMATCH, ""},
  };
  for (const Case& c : cases) {
    VariantGuard from(c.from);
    VariantGuard to;
    // 99 is a result no row wants. It must be gone after a success and still there after a
    // failure.
    to.v = platform::ole::varLong(99);
    EXPECT_EQ(VariantChangeType(&to.v, &from.v, 0, c.to), c.hr) << c.name;
    if (c.hr == S_OK) EXPECT_EQ(show(to.v), c.want) << c.name;
    else EXPECT_EQ(show(to.v), "long 99") << c.name << ": a failure leaves the target";
  }
}

// The variant holds the address of l and not its value. Asking for a short is refused although 5
// would fit, and asking for the type it already has copies the address, so both variants then
// point at l.
TEST(Variants, ByReferenceValuesAreNeverCoerced) {
  int32_t l = 5;
  VARIANT ref = platform::ole::varByRef(&l);
  VARIANT to;
  VariantInit(&to);
  EXPECT_EQ(VariantChangeType(&to, &ref, 0, VT_I2), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&to, &ref, 0, VT_BYREF | VT_I4), S_OK) << "the same type is a copy";
  EXPECT_EQ(to.plVal, &l);
}

TEST(Variants, StringsKeepTheirLengthAndCopiesAreTheirOwn) {
  // The length is passed because the text has a zero inside: counting up to it would give 2
  // instead of 5.
  BSTR s = SysAllocStringLen("ab\0cd", 5);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(std::memcmp(s, "ab\0cd", 5), 0);
  VARIANT a;
  a.vt = VT_BSTR;
  // From here a owns the string, and clearing a frees it, so there is no separate SysFreeString
  // for s.
  a.bstrVal = s;
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // Two addresses mean two strings. With a shared one, clearing both variants would free it twice.
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(SysStringLen(b.bstrVal), 5u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);
  // A null string is allowed: allocating from null gives null, and its length is 0.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

}  // namespace
