#pragma once
// IndicatorLib: the indicator computations behind the chart's indicator plot
// and the formula language's built-in functions. Every computation is a
// static function that fills a result series (a newly constructed
// DataArray) from a security or an input series and returns 1 when it
// computed, 0 when it refused.
//
// Values are 32-bit floats with the two reserved values of
// calendar/pricerecord.h: MISSING_VALUE for a missing field, NO_RESULT_VALUE
// where nothing can be computed (warm-up, zero divisors, missing inputs).
// Every slot a computation does not write holds NO_RESULT_VALUE.
//
// Empty records: a computation hides the empty records of its security or
// input series and of its result while it runs, computes on the real
// records, and restores both settings on every return, so a result that
// showed its empty records shows them again (as MISSING_VALUE) at the same
// dates as the security.
//
// A record whose inputs include a missing value gets NO_RESULT_VALUE (never
// a value computed from a 0 in its place); the running indicators (ad, obv,
// pvt, nvi, pvi, willa, the RSI's averages, the SAR, hpi, volw) carry their
// state over such a record.
//
// Method letters of the moving averages: 'S' simple, 'E' exponential,
// 'W' weighted, 'A' Wilder sum, 'X' Wilder average given in whole numbers,
// 'R' rounded window midpoint (calendar/dataarray.h). Modes: 1 points, any
// other value percent.
//
// The indicator libraries are built with -ffp-contract=off and refuse
// fast-math (analysis/indicators/frames.h), so that every build computes the
// same values to the last bit.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class DataArray;
class Security;

VCL_SLOT(IndicatorLib);

class IndicatorLib : public VObject {
  VCL_CLASS(IndicatorLib)

 public:
  IndicatorLib() = default;
  ~IndicatorLib() override = default;
  bool free() override;

  // Codes of calcDirectional (the indicator plot's kinds 36 to 41).
  enum DirectionalCode : int32_t {
    DX = 36,
    PLUS_DI = 37,
    MINUS_DI = 38,
    ADX = 39,
    ADXR = 40,
    CSI = 41,
  };

  // --- momentum and price oscillators ---
  // Change over `periods` records, in points (mode 1) or percent; the
  // first value at index `periods`.
  static int16_t calcRoc(DataArray* result, DataArray* series, int32_t periods, int32_t mode);
  // 100 x close / close `periods` records back.
  static int16_t calcMo(DataArray* result, Security* security, int32_t periods);
  // Percent change of each close since the first record's close.
  static int16_t calcPer(DataArray* result, Security* security);
  // (H + L) / 2.
  static int16_t calcMp(DataArray* result, Security* security);
  // (C + C + H + L) / 4.
  static int16_t calcWc(DataArray* result, Security* security);
  // Average of periods1 minus average of periods2 of the closes (volumes),
  // in points or percent of the second.
  static int16_t calcOscp(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                          int32_t method);
  static int16_t calcOscv(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                          int32_t method);
  // The 12/26 exponential oscillator in points (first at 25) and its
  // 9-period exponential signal (first at 33).
  static int16_t calcMacd(DataArray* result, DataArray* signal, Security* security);
  // One-period change of the triple average (first at 3p - 2 with 'E').
  static int16_t calcTrix(DataArray* result, DataArray* series, int32_t periods, int32_t method, int32_t mode);

  // --- range oscillators ---
  static int16_t calcRsi(DataArray* result, DataArray* series, int32_t periods);
  static int16_t calcWillr(DataArray* result, Security* security, int32_t periods);
  static int16_t calcStoch(DataArray* result, Security* security, int32_t periods, int32_t slowing);
  static int16_t calcUlt(DataArray* result, Security* security, int32_t periods1, int32_t periods2,
                         int32_t periods3);
  static int16_t calcCci(DataArray* result, Security* security, int32_t periods);

  // --- volume and accumulation ---
  static int16_t calcAd(DataArray* result, Security* security);
  static int16_t calcCo(DataArray* result, Security* security);
  static int16_t calcObv(DataArray* result, Security* security);
  static int16_t calcPvt(DataArray* result, Security* security);
  static int16_t calcNvi(DataArray* result, Security* security);
  static int16_t calcPvi(DataArray* result, Security* security);
  static int16_t calcWilla(DataArray* result, Security* security);
  static int16_t calcMfi(DataArray* result, Security* security, int32_t periods);
  static int16_t calcHpi(DataArray* result, Security* security, float moveValue, float smoothing);

  // --- directional movement ---
  static int16_t calcDirectional(int32_t code, DataArray* result, Security* security, int32_t periods,
                                 float csiFactor);
  // +DI and -DI (whole numbers) and the Wilder sum of the true range; any
  // output may be null.
  static int16_t calcDirectionalIndicators(DataArray* plusDi, DataArray* minusDi, DataArray* trueRangeSum,
                                           Security* security, int32_t periods);
  // The Wilder sum of a field series by letter (the true range 'R' with
  // its first slot 0).
  static int16_t smoothedFieldSum(DataArray* result, char letter, Security* security, int32_t periods);
  static int16_t wilderSum(DataArray* result, DataArray* series, int32_t periods);

  // --- parabolic SAR, zig zag, volatility ---
  static int16_t calcSar(DataArray* result, Security* security, float step, float maximum);
  static int16_t calcZig(DataArray* result, DataArray* series, float change, int32_t mode);
  // Standard deviation (over p - 1) of the last p values around their
  // moving average by the method letter, times the multiplier.
  static int16_t calcStd(DataArray* result, DataArray* series, int32_t periods, float multiplier, int32_t method);
  // The band of the indicator plot's kind 20: the moving average and
  // width standard deviations above and below it.
  static int16_t computeKind20(DataArray* upper, DataArray* middle, DataArray* lower, DataArray* series,
                               int32_t periods, float width, int32_t method);
  static int16_t calcVol(DataArray* result, Security* security, int32_t smoothing, int32_t periods, int32_t mode);
  static int16_t calcVolw(DataArray* result, Security* security, int32_t periods, float factor);

  // --- shared support ---
  using ElementTest = int32_t (*)(const void* element, const void* key);
  // The first non-zero test(element, key) over at most `count` 4-byte
  // elements from `first` on; 0 when count < 1 or every answer is 0.
  static int32_t findFirst(const void* first, int32_t count, ElementTest test, const void* key);
  // Two floats, reserved values read as 0: 1 when a > b, 2 when a < b, 0
  // when equal or b is null.
  static int32_t compareValues(const void* a, const void* b);
  // Ascending order of two int32 periods (a qsort comparator).
  static int comparePeriods(const void* a, const void* b);
};
