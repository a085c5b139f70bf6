/*
 * Turns a price into a numeral made of a whole part and an optional fraction, then expands format
 * codes over it to get the text. The options object holds a style per security type plus rounding
 * and form, loaded from the registry over built-in values. A converter built for a security
 * settles its type, format and rounding once, from the security and the shared default options.
 * Each conversion then snaps the price to a step, splits it into the stored representation and
 * leaves that for formatting, so a Find call must come before Format.
 */
#include "rt/cache/fractrep.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/registry.h"
#include "rt/rtsecurity.h"

namespace {

// Indexed by slot, with E_DISPTYPE values: slot 1 holds 3, two decimals, and slot 5 holds 11,
// 32nds.
constexpr int32_t kBuiltIn[CFractionDisplayOptions::kSlots] = {7, 3, 5, 3, 3, 11, 7, 5, 11, 11};
constexpr const char* kRoot = "Software\\Brevant";
constexpr const char* kSubKey = "FractRep";

std::string keyPath(const char* sub) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s\\%s", kRoot, sub ? sub : "");
  return buf;
}

}  // namespace

// ----- CFractionDisplayOptions ------------------------------------------------------------------

CFractionDisplayOptions::CFractionDisplayOptions() {
  SetBuiltIn();
  // The shared default options are a static object, so this registry read also runs during static
  // initialization.
  ReadRegistry();
}

void CFractionDisplayOptions::SetBuiltIn() {
  for (int i = 0; i < kSlots; ++i) m_style[i] = kBuiltIn[i];
  m_fractRound = m_deciRound = m_fractForm = 0;
}

// Type 6 has no slot of its own and shares slot 0 with unknown types: 5 gives 5, 7 gives 6, 10
// gives 9.
int CFractionDisplayOptions::SlotOf(int type) {
  if (type >= 1 && type <= 5) return type;
  if (type >= 7 && type <= 10) return type - 1;
  return 0;
}

// The stored number is not checked against the enum, so a registry value outside it reaches the
// callers; FindNumeralRep() treats such a type as the automatic fraction.
E_DISPTYPE CFractionDisplayOptions::GetDisplayStyle(int slot) const {
  return slot >= 0 && slot < kSlots ? static_cast<E_DISPTYPE>(m_style[slot]) : DISP_DEFAULT;
}

void CFractionDisplayOptions::SetDisplayStyle(int slot, E_DISPTYPE style) {
  if (slot >= 0 && slot < kSlots) m_style[slot] = style;
}

int32_t CFractionDisplayOptions::GetRegistryDword(const char* subKey, const char* name, int32_t defaultValue) {
  HKEY key = nullptr;
  // The key is opened for writing as well, so a key the user may only read yields the default.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath(subKey).c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return defaultValue;
  int32_t value = defaultValue;
  DWORD type = 0, size = sizeof value;
  LSTATUS rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value shorter than four bytes would overwrite just part of the variable, so the size is
  // checked and the default returned instead.
  return rc == ERROR_SUCCESS && size == 4 ? value : defaultValue;
}

int CFractionDisplayOptions::SetRegistryDword(const char* subKey, const char* name, int32_t value) {
  HKEY key = nullptr;
  // Creates the key when it does not exist yet, so the first write needs no preparation.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, keyPath(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return -1;
  LSTATUS rc = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

void CFractionDisplayOptions::ReadRegistry() {
  char name[32];
  for (int i = 0; i < kSlots; ++i) {
    std::snprintf(name, sizeof name, "DispStyle%d", i);
    m_style[i] = GetRegistryDword(kSubKey, name, kBuiltIn[i]);
  }
  m_fractRound = GetRegistryDword(kSubKey, "FractRound", 0);
  m_deciRound = GetRegistryDword(kSubKey, "DeciRound", 0);
  m_fractForm = GetRegistryDword(kSubKey, "FractForm", 0);
}

bool CFractionDisplayOptions::WriteRegistry() const {
  char name[32];
  bool ok = true;
  for (int i = 0; i < kSlots; ++i) {
    std::snprintf(name, sizeof name, "DispStyle%d", i);
    // The write stands before "&& ok" so that one failure does not skip the values after it.
    ok = SetRegistryDword(kSubKey, name, m_style[i]) == 0 && ok;
  }
  ok = SetRegistryDword(kSubKey, "FractRound", m_fractRound) == 0 && ok;
  ok = SetRegistryDword(kSubKey, "DeciRound", m_deciRound) == 0 && ok;
  ok = SetRegistryDword(kSubKey, "FractForm", m_fractForm) == 0 && ok;
  return ok;
}

// ----- CDoubleToFractRep ---------------------------------------------------------------------

CFractionDisplayOptions CDoubleToFractRep::s_default;

// Without a security, or when the display type fails with a status other than -2, the member
// defaults stay. Status -2 takes both values from the getters; a failure of the type field alone
// replaces just the type.
CDoubleToFractRep::CDoubleToFractRep(RTSec_Base* security) {
  if (!security) return;
  int32_t status = 0, typeStatus = 0;
  int32_t d = security->GetSecInt(RTF_DISP_TYPE, &status);
  int32_t t = security->GetSecInt(RTF_TYPE, &typeStatus);
  if (status == -2) {
    d = security->GetDisplayType();
    t = security->GetType();
  } else if (status != 0) {
    return;
  } else if (typeStatus != 0) {
    t = security->GetType();
  }
  m_type = displayType(d, s_default, t);
  m_format = fractionFormat(d, s_default, t);
  m_round = rounding(d, s_default, t);
}

// A nonzero given type wins over the user's style, and a style of 0 becomes the automatic
// fraction.
E_DISPTYPE CDoubleToFractRep::displayType(int given, const CFractionDisplayOptions& o, int securityType) {
  if (given) return static_cast<E_DISPTYPE>(given);
  int s = o.GetDisplayStyle(CFractionDisplayOptions::SlotOf(securityType));
  return static_cast<E_DISPTYPE>(s ? s : DISP_AUTOFRACT);
}

E_FRACTFORMAT CDoubleToFractRep::fractionFormat(int given, const CFractionDisplayOptions& o, int securityType) {
  int e = given ? given : o.GetDisplayStyle(CFractionDisplayOptions::SlotOf(securityType));
  if (!e) e = DISP_AUTOFRACT;
  // The automatic fraction ignores the user's form and stays long.
  return e == DISP_AUTOFRACT ? FRACT_LONG : o.GetFractFormat();
}

// Styles below 7 follow the decimal setting, 7 to 18 the fraction setting. With nothing given,
// security type 8 maps to slot 7, whose built-in style 5 is decimal.
E_ROUNDING CDoubleToFractRep::rounding(int given, const CFractionDisplayOptions& o, int securityType) {
  int e = given ? given : o.GetDisplayStyle(CFractionDisplayOptions::SlotOf(securityType));
  if (e < 0 || e > 18) return ROUND_NEAREST;
  if (!e) e = DISP_AUTOFRACT;
  return e < DISP_AUTOFRACT ? o.GetDeciRounding() : o.GetFractRounding();
}

namespace {
// Moves a value by the smallest possible amount, so that one stored a hair short of a multiple of
// the step still counts as that multiple.
double awayFromZero(double v) { return std::nextafter(v, v >= 0 ? HUGE_VAL : -HUGE_VAL); }
}  // namespace

// Adds half a step away from zero and cuts the remainder: 12.3 with step 0.25 becomes 12.425, less
// 0.175 gives 12.25. fmod keeps the sign, so negative prices mirror positive ones. A step that is
// not positive returns the value unchanged.
double CDoubleToFractRep::RoundFract(double v, double step) {
  if (!(step > 0)) return v;
  double r = awayFromZero(v) + std::copysign(step / 2, v);
  return r - std::fmod(r, step);
}

double CDoubleToFractRep::TruncFract(double v, double step) {
  if (!(step > 0)) return v;
  double r = awayFromZero(v);
  return r - std::fmod(r, step);
}

// Truncates unless the nearest step is within the looseness: 12.2499 with step 0.25 and looseness
// 0.00625 gives 12.25, where plain truncation gives 12.
double CDoubleToFractRep::SafeTruncFract(double v, double step, double looseness) {
  double rounded = RoundFract(v, step);
  return std::fabs(rounded - v) <= looseness ? rounded : TruncFract(v, step);
}

// Finds the k for which k/m lies within h of the fractional part. For 12.25 and m = 4 it tries 0,
// then accepts 1. Returns false when no k fits, leaving the numerator as it was.
bool CDoubleToFractRep::BuildFraction(double x, int m, double h) {
  m_rep.kind = 2;
  double whole = std::trunc(x);
  double f = std::fabs(x - whole);
  bool result = true;
  // A fraction this close to 1 carries into the whole part, away from zero: 12.995 with looseness
  // 0.00625 becomes 13.
  if (f + h >= 1) {
    whole += x >= 0 ? 1 : -1;
    m_rep.numerator = 0;
  } else {
    // Starts one below the rounded-up numerator, so that a slightly smaller fraction within the
    // looseness is found first.
    double k = std::max(std::ceil(f * m) - 1, 0.0);
    while (k < m - 0.1) {
      if (std::fabs(f - k / m) <= h) break;
      // k/m has already passed the value by more than h, and larger k lie further off, so the
      // search ends as failed.
      if (f + h < k / m) {
        k = m;
        break;
      }
      k += 1;
    }
    if (k < m - 0.1) {
      m_rep.numerator = static_cast<int16_t>(k);
    } else {
      result = false;
    }
  }
  m_rep.denominator = static_cast<int16_t>(m);
  std::snprintf(m_rep.text, sizeof m_rep.text, "%lld", static_cast<long long>(whole));
  // The integer conversion loses the sign of -0.25; "-0" keeps it for Expand().
  if (std::strcmp(m_rep.text, "0") == 0 && m_rep.numerator != 0 && x < 0) std::strcpy(m_rep.text, "-0");
  return result;
}

// Halving is enough because the denominators are powers of two: 32/128 ends as 1/4. A zero
// numerator keeps its denominator.
void CDoubleToFractRep::SimplifyFraction() {
  if (m_rep.kind != 2 || m_rep.numerator == 0) return;
  while (m_rep.numerator % 2 == 0 && m_rep.denominator % 2 == 0) {
    m_rep.numerator = static_cast<int16_t>(m_rep.numerator / 2);
    m_rep.denominator = static_cast<int16_t>(m_rep.denominator / 2);
  }
}

bool CDoubleToFractRep::FindNumeralRepRound(double price, E_DISPTYPE type) { return FindNumeralRep(price, type, false); }
bool CDoubleToFractRep::FindNumeralRepTrunc(double price, E_DISPTYPE type) { return FindNumeralRep(price, type, true); }

bool CDoubleToFractRep::FindNumeralRep(double x, E_DISPTYPE type, bool truncate) {
  m_rep = NUMERAL_REPRESENTATION{};
  // The type is remembered, so a later ToString() uses it too.
  m_type = type;
  if (!std::isfinite(x)) x = 0;
  // From 100000 on the price is shown as a whole number whatever the type.
  if (std::fabs(x) >= 100000 || type == DISP_WHOLE) {
    m_rep.kind = 0;
    std::snprintf(m_rep.text, sizeof m_rep.text, "%.0f", truncate ? std::trunc(x) : x);
    return true;
  }
  if (type >= DISP_DECIMAL1 && type <= DISP_DECIMAL5) {
    int places = type - 1;
    // printf rounds by itself, so truncation has to come first: with two places 1.239 becomes
    // 1.23.
    if (truncate) x = TruncFract(x, std::pow(10.0, -places));
    m_rep.kind = 1;
    std::snprintf(m_rep.text, sizeof m_rep.text, "%.*f", places, x);
    return true;
  }
  if (type >= DISP_QUARTERS && type <= DISP_128THS) {
    // Type 8 gives 4 and each further type doubles it, so type 11 gives 32.
    int m = 4 << (type - DISP_QUARTERS);
    double h = m_loose[type - DISP_QUARTERS];
    x = truncate ? SafeTruncFract(x, 1.0 / m, h) : RoundFract(x, 1.0 / m);
    BuildFraction(x, m, h);
    return true;
  }
  if (type >= DISP_32NDS_QUARTERS && type <= DISP_32NDS_QUARTERS3) {
    double h = m_loose[5];
    // Both tick forms are computed in 128ths and then split. 45/128 becomes 11 and 1 quarter,
    // 11.25/32, or 22 and 1 half, 22.5/64.
    x = truncate ? SafeTruncFract(x, 1.0 / 128, h) : RoundFract(x, 1.0 / 128);
    BuildFraction(x, 128, h);
    m_rep.kind = 3;
    int n = m_rep.numerator;
    if (type == DISP_64THS_HALVES || type == DISP_64THS_HALVES2) {
      m_rep.denominator = 64;
      m_rep.subDenominator = 2;
      m_rep.subNumerator = static_cast<int16_t>(n % 2);
      m_rep.numerator = static_cast<int16_t>(n / 2);
    } else {
      m_rep.denominator = 32;
      m_rep.subDenominator = 4;
      m_rep.subNumerator = static_cast<int16_t>(n % 4);
      m_rep.numerator = static_cast<int16_t>(n / 4);
    }
    return true;
  }
  // Type 0 and values outside the enum arrive here along with type 7. The reduction changes the
  // stored representation itself, unlike the one in Expand().
  bool big = std::fabs(x) >= 100;
  int m = big ? 64 : 128;
  double h = big ? m_loose[4] : m_loose[5];
  x = truncate ? SafeTruncFract(x, 1.0 / m, h) : RoundFract(x, 1.0 / m);
  BuildFraction(x, m, h);
  SimplifyFraction();
  return true;
}

void CDoubleToFractRep::Expand(char code, bool plus, std::string& out) const {
  const NUMERAL_REPRESENTATION& r = m_rep;
  auto number = [&out](int v) { out += std::to_string(v); };
  auto subDigit = [&r](bool places) -> const char* {
    if (r.subDenominator == 4) {
      // Quarter ticks as decimal digits: the short form cuts .25 to 2 and .75 to 7.
      static const char* one[] = {"0", "2", "5", "7"};
      static const char* two[] = {"0", "25", "5", "75"};
      return r.subNumerator >= 1 && r.subNumerator <= 3 ? (places ? two : one)[r.subNumerator] : "0";
    }
    if (r.subDenominator == 2) return r.subNumerator == 1 ? "5" : "0";
    return "0";
  };
  switch (code) {
    case 'w': out += r.text; break;
    case 't': number(r.numerator); break;
    case 'b': number(r.denominator); break;
    case 'T': number(r.subNumerator); break;
    case 'B': number(r.subDenominator); break;
    case 'o': out += subDigit(false); break;
    case 'O': out += subDigit(true); break;
    case 'L': {
      if (plus && r.text[0] != '-') out += '+';
      bool fraction = (r.kind == 2 && r.numerator != 0) || (r.kind == 3 && (r.numerator || r.subNumerator));
      if (!fraction) {
        out += r.text;
        break;
      }
      // Works on a copy because the stored fraction must stay unreduced for the other codes and
      // later calls.
      CDoubleToFractRep reduced = *this;
      if (r.kind == 2 && m_reduce) {
        // Reduced for display only.
        reduced.m_rep.kind = 2;
        reduced.SimplifyFraction();
      }
      const NUMERAL_REPRESENTATION& q = reduced.m_rep;
      std::string tail = std::to_string(q.numerator);
      // The tick is written even when it is zero, so 11/32 without a tick shows as "11.0/32".
      if (r.kind == 3) tail += std::string(".") + subDigit(true);
      tail += "/" + std::to_string(q.denominator);
      // A zero whole part is left out: 0.25 reads "1/4", and "-0" leaves just its sign, "-1/4".
      if (std::strcmp(r.text, "0") == 0) out += tail;
      else if (std::strcmp(r.text, "-0") == 0) out += "-" + tail;
      else out += std::string(r.text) + " " + tail;
      break;
    }
    // The short form appends the tick as one digit without a point: 12 and 11.25/32 reads
    // "12^112". Decimals get no caret part.
    case 'S':
      if (plus && r.text[0] != '-') out += '+';
      out += r.text;
      if (r.kind == 2) {
        out += '^';
        number(r.numerator);
      } else if (r.kind == 3) {
        out += '^';
        number(r.numerator);
        out += subDigit(false);
      } else if (r.kind == 0) {
        out += "^0";
      }
      break;
    case '%': out += '%'; break;
    // An unknown code vanishes from the output.
    default: break;
  }
}

int CDoubleToFractRep::Format(const char* format, char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  std::string out;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    bool plus = false;
    if (p[1] == '#') {
      plus = true;
      ++p;
    }
    // A lone '%' or "%#" at the end of the format is dropped.
    if (!p[1]) break;
    Expand(*++p, plus, out);
  }
  // The text is never cut: if it does not fit with its terminator, the buffer becomes empty. A
  // return of 0 can also mean that the expansion was empty.
  if (out.size() > static_cast<size_t>(size - 1)) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}

const char* CDoubleToFractRep::ToString(double price) {
  // Shared by all converters, so the caller must copy the text before the next call on any object.
  static char shared[64];
  if (m_round != ROUND_NEAREST) FindNumeralRepTrunc(price, m_type);
  else FindNumeralRepRound(price, m_type);
  if (!Format(m_format != FRACT_LONG ? "%S" : "%L", shared, 63)) shared[0] = 0;
  return shared;
}

// The entry for 128ths also serves the tick types and the automatic fraction below 100; the one
// for 64ths serves the automatic fraction from 100 on.
bool CDoubleToFractRep::SetLooseness(double looseness, E_DISPTYPE type) {
  if (type < DISP_QUARTERS || type > DISP_128THS) return false;
  m_loose[type - DISP_QUARTERS] = looseness;
  return true;
}

void CDoubleToFractRep::GetNumeralRepresentation(NUMERAL_REPRESENTATION* out) const {
  if (out) *out = m_rep;
}
