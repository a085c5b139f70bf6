#pragma once
// IndicatorLib2: the candlestick pattern tests and the further computations
// of the formula language (swing index, correlation, detrended oscillator,
// ease of movement, forecast and slope of the least-squares line, typical
// price, vertical horizontal filter). Static functions with the conventions
// of IndicatorLib (analysis/indicators/indicatorlib.h): a result series
// first, 1 computed or 0 refused, NO_RESULT_VALUE where nothing can be
// computed, empty records hidden while computing and restored after.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class DataArray;
class Security;

VCL_SLOT(IndicatorLib2);

class IndicatorLib2 : public VObject {
  VCL_CLASS(IndicatorLib2)

 public:
  IndicatorLib2() = default;
  ~IndicatorLib2() override = default;
  bool free() override;

  // Pattern codes of patternTest (the formula functions' ids 9 to 18 map
  // to them).
  enum PatternCode : int32_t {
    DARK_CLOUD = 1,
    EVENING_DOJI_STAR = 2,
    MORNING_DOJI_STAR = 3,
    MORNING_STAR = 4,
    EVENING_STAR = 5,
    BEAR_HARAMI = 6,
    BULL_HARAMI = 7,
    PIERCING_LINE = 8,
    BLACK_CROWS_3 = 9,
    WHITE_SOLDIERS_3 = 10,
  };

  // The result initialised from the security, then 1.0 on each bar where
  // the pattern completes, 0.0 where it does not, NO_RESULT_VALUE where the
  // bar cannot be judged. 0 for a code outside 1..10.
  static int16_t patternTest(DataArray* result, Security* security, int32_t code);
  // The pattern functions; the result must be initialised from the
  // security (patternTest does that).
  static int16_t darkCloud(DataArray* result, Security* security);
  static int16_t eveningDojiStar(DataArray* result, Security* security);
  static int16_t morningDojiStar(DataArray* result, Security* security);
  static int16_t morningStar(DataArray* result, Security* security);
  static int16_t eveningStar(DataArray* result, Security* security);
  static int16_t bearHarami(DataArray* result, Security* security);
  static int16_t bullHarami(DataArray* result, Security* security);
  static int16_t piercingLine(DataArray* result, Security* security);
  static int16_t blackCrows3(DataArray* result, Security* security);
  static int16_t whiteSoldiers3(DataArray* result, Security* security);

  // Wilder's swing index with the limit move; its running total.
  static int16_t calcSwing(DataArray* result, Security* security, int32_t limit);
  static int16_t calcAswing(DataArray* result, Security* security, int32_t limit);
  // Correlation of a with b lagged by `lag` records over `periods` records;
  // b is shifted in place when lag > 0.
  static int16_t calcCorrel(DataArray* result, DataArray* a, DataArray* b, int32_t periods, int32_t lag);
  static int16_t calcDpo(DataArray* result, DataArray* x, int32_t periods);
  // Ease of movement, averaged by the method letter; scale 1, 10, 100 or 1000.
  static int16_t calcEmv(DataArray* result, Security* security, int32_t periods, char method, int16_t scale);
  // The least-squares line of each window of `periods` values: its value
  // at the window's last bar, its slope.
  static int16_t calcTsf(DataArray* result, DataArray* x, int32_t periods);
  static int16_t calcSlope(DataArray* result, DataArray* x, int32_t periods);
  // (L + C + H) / 3.
  static int16_t calcTypical(DataArray* result, Security* security);
  static int16_t calcVhf(DataArray* result, DataArray* x, int32_t periods);
};
