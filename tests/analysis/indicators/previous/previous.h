#pragma once
// The computations as they were before they were fused into single loops:
// whole-series steps on temporaries, block-folded window sums, the field
// series loaded record by record. The rework is compared with these; they
// are kept here unchanged (but for the Wilder average, see below) and are
// no part of the product.
#include <cstdint>

class DataArray;
class Security;

namespace previous {

// The moving average of the calendar. `wholeSteps`: the 'X' kind rounds at
// every step of its recursion, as it used to; false runs the recursion on
// the average as it is and rounds each value given, in double precision.
int16_t movingAverage(DataArray& out, DataArray& source, int32_t n, char kind, float shift, bool wholeSteps = false);
// The field series by letter (C O H L V M P R S U T).
int16_t loadField(DataArray& out, Security* s, char letter);

int16_t calcOscp(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                 int32_t method);
int16_t calcOscv(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t mode,
                 int32_t method);
int16_t calcMacd(DataArray* result, DataArray* signal, Security* security);
int16_t calcStoch(DataArray* result, Security* security, int32_t periods, int32_t slowing);
int16_t calcCci(DataArray* result, Security* security, int32_t periods);
int16_t calcUlt(DataArray* result, Security* security, int32_t periods1, int32_t periods2, int32_t periods3);
int16_t calcVolw(DataArray* result, Security* security, int32_t periods, float factor);
int16_t calcDirectional(int32_t code, DataArray* result, Security* security, int32_t periods, float csiFactor,
                        bool wholeSteps = false);
int16_t calcStd(DataArray* result, DataArray* series, int32_t periods, float multiplier, int32_t method);
int16_t computeKind20(DataArray* upper, DataArray* middle, DataArray* lower, DataArray* series, int32_t periods,
                      float width, int32_t method);
int16_t calcSar(DataArray* result, Security* security, float step, float maximum);

}  // namespace previous
