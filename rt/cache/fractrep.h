#pragma once
// Prices as display text: whole numbers, decimals, or fractions (quarters
// to 128ths, 32nds with quarter ticks, 64ths with half ticks). The user's
// choice per security type lives in the registry under
// "Software\Brevant\FractRep"; a display type the server sends for a
// symbol (field 58) takes precedence.
#include <cstdint>
#include <string>

#include "rt/zevrt_api.h"

class RTSec_Base;

// 1 whole number; 2 to 6 decimals with 1 to 5 places; 7 automatic fraction
// (128ths below 100, 64ths from 100 on, reduced); 8 to 13 quarters,
// eighths, 16ths, 32nds, 64ths, 128ths; 14, 15, 18 32nds with quarter
// ticks; 16, 17 64ths with half ticks. 0 and others behave as 7.
enum E_DISPTYPE : int32_t {
  DISP_DEFAULT = 0,
  DISP_WHOLE = 1,
  DISP_DECIMAL1 = 2,
  DISP_DECIMAL2 = 3,
  DISP_DECIMAL3 = 4,
  DISP_DECIMAL4 = 5,
  DISP_DECIMAL5 = 6,
  DISP_AUTOFRACT = 7,
  DISP_QUARTERS = 8,
  DISP_EIGHTHS = 9,
  DISP_16THS = 10,
  DISP_32NDS = 11,
  DISP_64THS = 12,
  DISP_128THS = 13,
  DISP_32NDS_QUARTERS = 14,
  DISP_32NDS_QUARTERS2 = 15,
  DISP_64THS_HALVES = 16,
  DISP_64THS_HALVES2 = 17,
  DISP_32NDS_QUARTERS3 = 18,
};
// 0 rounds, anything else truncates.
enum E_ROUNDING : int32_t { ROUND_NEAREST = 0, ROUND_TRUNCATE = 1 };
// 0 the long form ("12 1/4"), anything else the short form ("12^1").
enum E_FRACTFORMAT : int32_t { FRACT_LONG = 0, FRACT_SHORT = 1 };

class ZEVRT_API CFractionDisplayOptions {
 public:
  static constexpr int kSlots = 10;
  // Built-in values, then what the registry holds.
  CFractionDisplayOptions();
  CFractionDisplayOptions(const CFractionDisplayOptions&) = default;
  CFractionDisplayOptions& operator=(const CFractionDisplayOptions&) = default;

  // The slot of a security type: 1-5 as they are, 7-10 to 6-9, others 0.
  static int SlotOf(int securityType);
  E_DISPTYPE GetDisplayStyle(int slot) const;
  void SetDisplayStyle(int slot, E_DISPTYPE style);
  E_ROUNDING GetFractRounding() const { return static_cast<E_ROUNDING>(m_fractRound); }
  void SetFractRounding(E_ROUNDING r) { m_fractRound = r; }
  E_ROUNDING GetDeciRounding() const { return static_cast<E_ROUNDING>(m_deciRound); }
  void SetDeciRounding(E_ROUNDING r) { m_deciRound = r; }
  E_FRACTFORMAT GetFractFormat() const { return static_cast<E_FRACTFORMAT>(m_fractForm); }
  void SetFractFormat(E_FRACTFORMAT f) { m_fractForm = f; }

  // Values that cannot be read take their built-in ones.
  void ReadRegistry();
  // True when every value was written.
  bool WriteRegistry() const;
  static int32_t GetRegistryDword(const char* subKey, const char* name, int32_t defaultValue);
  // 0, or -1 when the key or the value could not be written.
  static int SetRegistryDword(const char* subKey, const char* name, int32_t value);

 private:
  void SetBuiltIn();
  int32_t m_style[kSlots];
  int32_t m_fractRound = 0;
  int32_t m_deciRound = 0;
  int32_t m_fractForm = 0;
};

class ZEVRT_API CDoubleToFractRep {
 public:
  struct NUMERAL_REPRESENTATION {
    char text[26];  // the whole part, or the whole decimal or whole-number text
    int16_t kind;   // 0 whole number, 1 decimal, 2 fraction, 3 fraction with sub-tick
    int16_t numerator;
    int16_t denominator;
    int16_t subNumerator;
    int16_t subDenominator;
  };

  // Display type 4, long form, rounding; with a security, its display type
  // (field 58) and type (field 3) choose through the default options.
  explicit CDoubleToFractRep(RTSec_Base* security = nullptr);
  CDoubleToFractRep(const CDoubleToFractRep&) = default;
  CDoubleToFractRep& operator=(const CDoubleToFractRep&) = default;

  // The text of a price in one buffer that every call overwrites.
  const char* ToString(double price);
  bool FindNumeralRepRound(double price, E_DISPTYPE type);
  bool FindNumeralRepTrunc(double price, E_DISPTYPE type);
  // Expands %w %t %b %T %B %o %O %L %S %% ('#' after '%': "+" before a
  // price that is not negative, for %L and %S). The number of characters
  // written, or 0 when they do not fit with the terminating zero.
  int Format(const char* format, char* buffer, int size) const;
  // Types 8 to 13 only.
  bool SetLooseness(double looseness, E_DISPTYPE type);
  void SetFractionReduction(bool on) { m_reduce = on; }
  bool WillFractionReduce() const { return m_reduce; }
  void GetNumeralRepresentation(NUMERAL_REPRESENTATION* out) const;

  void SetDisplayType(E_DISPTYPE t) { m_type = t; }
  E_DISPTYPE GetDisplayType() const { return m_type; }
  void SetRounding(E_ROUNDING r) { m_round = r; }
  void SetFractFormat(E_FRACTFORMAT f) { m_format = f; }

  static double RoundFract(double value, double step);
  static double TruncFract(double value, double step);
  static double SafeTruncFract(double value, double step, double looseness);
  static E_DISPTYPE displayType(int given, const CFractionDisplayOptions& options, int securityType);
  static E_FRACTFORMAT fractionFormat(int given, const CFractionDisplayOptions& options, int securityType);
  static E_ROUNDING rounding(int given, const CFractionDisplayOptions& options, int securityType);

  static CFractionDisplayOptions s_default;
  static CFractionDisplayOptions* GetPtrToDefault() { return &s_default; }

 protected:
  bool BuildFraction(double value, int denominator, double looseness);
  void SimplifyFraction();

 private:
  bool FindNumeralRep(double price, E_DISPTYPE type, bool truncate);
  void Expand(char code, bool plus, std::string& out) const;

  NUMERAL_REPRESENTATION m_rep{};
  E_DISPTYPE m_type = DISP_DECIMAL3;
  E_FRACTFORMAT m_format = FRACT_LONG;
  E_ROUNDING m_round = ROUND_NEAREST;
  double m_loose[6] = {0.00625, 0.00625, 0.007525, 0.00076, 0.00088, 0.00039};
  bool m_reduce = false;
};
