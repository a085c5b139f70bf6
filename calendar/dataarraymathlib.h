#pragma once
// DataArrayMathLib: the functions over series behind the formula language
// and the indicators. Each exists as a scalar function on plain numbers
// (64-bit doubles; NO_RESULT_VALUE when an argument is a reserved value)
// and as a series function that applies it value by value.
//
// Series functions write into an output series supplied by the caller and
// return 1 done, 0 not done. They hide the empty records of their inputs,
// compute on the real records, and give the output back its own setting (a
// new output, shown by default, then holds MISSING_VALUE at the empty
// records). An output index a function does not write keeps what the
// output held there (NO_RESULT_VALUE in a new output). The output may be
// one of the inputs: the input is then copied first.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class DataArray;

VCL_SLOT(DataArrayMathLib);

class DataArrayMathLib : public VObject {
  VCL_CLASS(DataArrayMathLib)

 public:
  bool free() override;

  // Function codes of the dispatchers.
  enum Code : int32_t {
    ABS = 1,
    ATAN = 2,
    CEIL = 3,
    COS = 4,
    EXP = 5,
    FLOOR = 6,
    FRAC = 7,
    TRUNC = 8,
    LOG = 9,
    MAX = 10,
    MIN = 11,
    MOD = 12,
    NEGATE = 13,
    PRECISION = 14,
    POWER = 15,
    SIN = 16,
    SQRT = 17,
    ROUND = 18,
    VARIANCE = 19,
  };

  // A reducer folds one value into the accumulator; non-zero stops.
  using Reducer = int32_t (*)(float value, float* accumulator);

  // --- scalar functions (angles in degrees, 2 pi taken as 6.2832) ---
  static double absScalar(double x);
  static int32_t ceilScalar(double x);  // -32081 for a reserved value; saturates
  static double cosScalar(double x);
  static double expScalar(double x);
  static double floorScalar(double x);
  // Fractional part rounded to five decimals, with the sign of x.
  static double fracScalar(double x);
  static double logScalar(double x);
  static double negateScalar(double x);
  static double sinScalar(double x);
  static float sqrtScalar(float x);
  // Above 0 rounded half up, at or below 0 truncated toward zero.
  static double roundScalar(double x);
  static int32_t truncScalar(double x);  // -32081 for a reserved value; saturates
  static double atanScalar(double x, double y);  // arctangent of y / x
  static double maxScalar(double x, double y);
  static double minScalar(double x, double y);
  static double modScalar(double x, double y);
  static double powScalar(double x, double y);
  // x rounded to n decimals (the correctly rounded fixed-point text read back).
  static double precisionScalar(double x, int32_t n);
  static int32_t minInt(int32_t a, int32_t b);

  // --- series functions ---
  static int16_t applyUnary(int32_t code, DataArray& dst, DataArray& src);
  static int16_t abs(DataArray& dst, DataArray& src) { return applyUnary(ABS, dst, src); }
  static int16_t ceil(DataArray& dst, DataArray& src) { return applyUnary(CEIL, dst, src); }
  static int16_t cos(DataArray& dst, DataArray& src) { return applyUnary(COS, dst, src); }
  static int16_t exp(DataArray& dst, DataArray& src) { return applyUnary(EXP, dst, src); }
  static int16_t floor(DataArray& dst, DataArray& src) { return applyUnary(FLOOR, dst, src); }
  static int16_t frac(DataArray& dst, DataArray& src) { return applyUnary(FRAC, dst, src); }
  static int16_t truncate(DataArray& dst, DataArray& src) { return applyUnary(TRUNC, dst, src); }
  static int16_t log(DataArray& dst, DataArray& src) { return applyUnary(LOG, dst, src); }
  static int16_t negate(DataArray& dst, DataArray& src) { return applyUnary(NEGATE, dst, src); }
  static int16_t sin(DataArray& dst, DataArray& src) { return applyUnary(SIN, dst, src); }
  static int16_t sqrt(DataArray& dst, DataArray& src) { return applyUnary(SQRT, dst, src); }
  static int16_t round(DataArray& dst, DataArray& src) { return applyUnary(ROUND, dst, src); }

  // Two series paired by index (not by date) over the shorter's length; the
  // output has the shorter input's calendar and the first input's Dates.
  static int16_t combine(int32_t code, DataArray& dst, DataArray& a, DataArray& b);
  static int16_t atan(DataArray& dst, DataArray& a, DataArray& b) { return combine(ATAN, dst, a, b); }
  static int16_t max(DataArray& dst, DataArray& a, DataArray& b) { return combine(MAX, dst, a, b); }
  static int16_t min(DataArray& dst, DataArray& a, DataArray& b) { return combine(MIN, dst, a, b); }
  static double mod(DataArray& dst, DataArray& a, DataArray& b) { return combine(MOD, dst, a, b); }

  static int16_t combineScalar(int32_t code, DataArray& dst, DataArray& src, double x);
  static int16_t power(DataArray& dst, DataArray& src, double x) { return combineScalar(POWER, dst, src, x); }

  // Code 14: precision to n decimals; code 19: sample variance over n values.
  static int16_t applyWithCount(int32_t code, DataArray& dst, DataArray& src, int32_t n);
  static int16_t precision(DataArray& dst, DataArray& src, int32_t n) { return applyWithCount(PRECISION, dst, src, n); }
  static int16_t variance(DataArray& dst, DataArray& src, int32_t n) { return applyWithCount(VARIANCE, dst, src, n); }

  // Every window of n values folded by a reducer (oldest first), after a
  // warm-up of the leading reserved values.
  static int16_t windowReduce(DataArray& dst, DataArray& src, int32_t n, Reducer reducer);
  static int16_t highest(DataArray& dst, DataArray& src, int32_t n) { return windowReduce(dst, src, n, maxReducer); }
  static int16_t lowest(DataArray& dst, DataArray& src, int32_t n) { return windowReduce(dst, src, n, minReducer); }
  static int32_t maxReducer(float value, float* accumulator);
  static int32_t minReducer(float value, float* accumulator);
  static int32_t reduceWindow(const float* first, int32_t n, Reducer reducer, float* accumulator);

  static int16_t midpoint(DataArray& dst, DataArray& src, int32_t n);
  static int16_t movingSum(DataArray& dst, DataArray& src, int32_t n);
  // b where a is non-zero, else c (MISSING_VALUE where a, or the value
  // chosen, is a reserved value).
  static int16_t select(DataArray& dst, DataArray& a, DataArray& b, DataArray& c);
  // Value i taken from index i + k (NO_RESULT_VALUE outside or for a reserved value).
  static int16_t shift(DataArray& dst, DataArray& src, int32_t k);
  // The value n valid values back, repeated over the reserved values after it.
  static int16_t previousValid(DataArray& dst, DataArray& src, int32_t n);
  static int16_t cumulativeSum(DataArray& dst, DataArray& src);
  // Values since the last non-zero value.
  static int16_t periodsSince(DataArray& dst, DataArray& src);
};
