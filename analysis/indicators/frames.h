#pragma once
// The three frames every indicator computation runs in, and the small
// helpers of their loops. Internal to the indicator libraries.
//
//   W  record loop over a security's columns, read through a work record;
//   S  loop over an input series;
//   T  whole-series steps on temporaries built from a security.
//
// Each hides the empty records of its security or input series and of the
// result while it runs and restores them on every return, the security
// (or input) first, then the result, so that a result that showed its empty
// records gets them back at the security's dates.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "calendar/averages.h"
#include "calendar/dataarray.h"
#include "calendar/seriesvalues.h"
#include "calendar/pricerecord.h"
#include "calendar/pricerecordref.h"
#include "secdb/security.h"

// Values must come out the same on every build: no reassociation, no
// contraction of a * b + c.
#if defined(__FAST_MATH__)
#error "the indicator libraries must not be built with fast-math"
#endif

namespace indicators {

constexpr float kMissing = MISSING_VALUE_FLOAT;
constexpr float kNoResult = NO_RESULT_VALUE_FLOAT;

inline bool valid(float v) { return v != kMissing && v != kNoResult; }
inline bool validInt(int32_t v) { return v != MISSING_VALUE && v != NO_RESULT_VALUE; }
// A reserved value as 0 (where the whole-series rules read them so).
inline float orZero(float v) { return valid(v) ? v : 0.0f; }

// The columns of a security as the work record reaches them: n records,
// each column capacity() long; openInterest is null when the security
// keeps none.
struct Columns {
  int32_t n = 0;
  const float* open = nullptr;
  const float* high = nullptr;
  const float* low = nullptr;
  const float* close = nullptr;
  const int32_t* volume = nullptr;
  const int32_t* openInterest = nullptr;
};

// Binds the work record to the security (Security::attachWorkRecord) and
// reads the column addresses it cached; false, leaving it unbound, when the
// security has no data.
bool attachColumns(Security* security, PriceRecordRef& work, Columns& columns);

// The empty records of a security hidden for a scope.
class HiddenSecurityRecords {
 public:
  explicit HiddenSecurityRecords(Security* s) : s_(s), was_(s ? s->showEmptyRecs(0) : 0) {}
  ~HiddenSecurityRecords() {
    if (s_) s_->showEmptyRecs(was_);
  }
  HiddenSecurityRecords(const HiddenSecurityRecords&) = delete;
  HiddenSecurityRecords& operator=(const HiddenSecurityRecords&) = delete;

 private:
  Security* s_;
  int16_t was_;
};

// The empty records of a series hidden for a scope (null allowed).
class HiddenSeriesRecords {
 public:
  explicit HiddenSeriesRecords(DataArray* a, int16_t setting = 0) : a_(a), was_(a ? a->showEmptyRecs(setting) : 0) {}
  ~HiddenSeriesRecords() {
    if (a_) a_->showEmptyRecs(was_);
  }
  HiddenSeriesRecords(const HiddenSeriesRecords&) = delete;
  HiddenSeriesRecords& operator=(const HiddenSeriesRecords&) = delete;

 private:
  DataArray* a_;
  int16_t was_;
};

// A result's setting kept at entry and given back (re-inserting its empty
// records when they were shown) at exit.
class KeptResultSetting {
 public:
  explicit KeptResultSetting(DataArray* r) : r_(r), was_(r ? r->emptyRecordsShown() : 0) {}
  ~KeptResultSetting() {
    if (r_) r_->showEmptyRecs(was_);
  }
  KeptResultSetting(const KeptResultSetting&) = delete;
  KeptResultSetting& operator=(const KeptResultSetting&) = delete;

 private:
  DataArray* r_;
  int16_t was_;
};

// A new series that keeps its empty records hidden, for temporaries.
inline DataArray hiddenSeries() {
  DataArray a;
  a.markEmptyRecordsShown(0);
  return a;
}

// Storage for at least n values.
inline bool holds(const DataArray& a, int32_t n) { return a.hasStorage() && a.capacity() >= uint32_t(n < 0 ? 0 : n); }

// The security's Dates and count.
inline void finishFrom(DataArray& result, Security* s, int32_t n) {
  result.setStartDate(s->startDate());
  result.setEndDate(s->endDate());
  result.setCount(n);
}
inline void finishFrom(DataArray& result, const DataArray& model) {
  result.setStartDate(model.startDate());
  result.setEndDate(model.endDate());
  result.setCount(model.count());
}

// Frame W: loop(out, columns) over the security's n records; `writesAll`
// when the loop writes every slot, so that the result is not filled first.
template <class Loop>
int16_t frameW(DataArray* result, Security* security, Loop loop, bool writesAll = false) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);  // destroyed last: the security is restored first
  HiddenSecurityRecords hide(security);
  result->copyAttributes(security);
  result->markEmptyRecordsShown(0);
  const int32_t n = security->recordCount > 0 ? security->recordCount : 0;
  if (writesAll)
    result->expandForOverwrite(uint32_t(n));
  else
    result->expandTo(uint32_t(n));
  PriceRecordRef work;
  Columns c;
  if (!holds(*result, n) || n == 0 || !attachColumns(security, work, c)) return 0;
  loop(result->values(), c);
  finishFrom(*result, security, n);
  return 1;
}

// Frame S: loop(out, in, m) over the input series' m values; `writesAll`
// when the loop writes every slot, so that the result is not filled first.
template <class Loop>
int16_t frameS(DataArray* result, DataArray* input, Loop loop, bool writesAll = false) {
  if (!result || !input) return 0;
  if (result == input) {
    DataArray copy(*input);
    return frameS(result, &copy, loop, writesAll);
  }
  KeptResultSetting keep(result);
  HiddenSeriesRecords hide(input);
  result->copyAttributesOf(*input);
  result->markEmptyRecordsShown(0);
  const int32_t m = input->count() > 0 ? input->count() : 0;
  if (writesAll)
    result->expandForOverwrite(uint32_t(m));
  else
    result->expandTo(uint32_t(m));
  if (!holds(*result, m) || !input->hasStorage() || input->capacity() < uint32_t(m)) return 0;
  loop(result->values(), static_cast<const float*>(input->values()), m);
  finishFrom(*result, *input);
  return 1;
}

// Frame T: the security's and the result's empty records hidden, the
// result initialised from the security (every slot NO_RESULT_VALUE), both
// settings restored when the frame ends.
class FrameT {
 public:
  FrameT(DataArray* result, Security* security) : keep_(result), hide_(security) {
    if (!result) return;
    result->showEmptyRecs(0);
    if (security) result->initFromSecurity(security);
  }
  FrameT(const FrameT&) = delete;
  FrameT& operator=(const FrameT&) = delete;

 private:
  KeptResultSetting keep_;  // destroyed last: the security is restored first
  HiddenSecurityRecords hide_;
};

// The number of records of a security with its empty records hidden.
inline int32_t records(const Security* s) { return s && s->recordCount > 0 ? s->recordCount : 0; }

// Frame F: frame T's contract for a computation fused into one loop over
// the columns. The result takes the security's attributes and hides its
// empty records while the loop runs; it is grown without being filled, so
// loop(out, columns) writes every slot (NO_RESULT_VALUE where it refuses)
// and returns its flag; the result then takes the security's Dates and
// count, and both settings are restored. A security without records
// leaves an empty result and reports 0.
template <class Loop>
int16_t frameF(DataArray* result, Security* security, Loop loop) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);  // destroyed last: the security is restored first
  HiddenSecurityRecords hide(security);
  result->copyAttributes(security);
  result->markEmptyRecordsShown(0);
  const int32_t n = security->recordCount > 0 ? security->recordCount : 0;
  result->expandForOverwrite(uint32_t(n));
  PriceRecordRef work;
  Columns c;
  int16_t flag = 0;
  if (n > 0 && holds(*result, n)) {
    if (attachColumns(security, work, c))
      flag = loop(result->values(), c);
    else
      std::fill(result->values(), result->values() + n, kNoResult);
  }
  finishFrom(*result, security, n);
  return flag;
}

// A second output of a fused loop (a signal line, a band), prepared as
// frame F prepares the result: the security's attributes, its empty
// records hidden until the scope ends, grown without being filled.
class SecondOutput {
 public:
  SecondOutput(DataArray* out, Security* security) : out_(out), keep_(out) {
    if (!out_) return;
    out_->copyAttributes(security);
    out_->markEmptyRecordsShown(0);
    const int32_t n = records(security);
    out_->expandForOverwrite(uint32_t(n));
    ready_ = holds(*out_, n);
    if (ready_) finishFrom(*out_, security, n);
  }
  float* values() { return ready_ ? out_->values() : nullptr; }
  SecondOutput(const SecondOutput&) = delete;
  SecondOutput& operator=(const SecondOutput&) = delete;

 private:
  DataArray* out_;
  KeptResultSetting keep_;
  bool ready_ = false;
};

// The whole-series operations of the calendar on one value each, so that
// a fused loop gives what the steps it replaces gave
// (DataArray::applyOperator and applyScalar, DataArrayMathLib::abs and
// round): MISSING_VALUE in either operand gives MISSING_VALUE, else
// NO_RESULT_VALUE gives NO_RESULT_VALUE; a division by 0 has no result.
// The reserved values are told by their bits (calendar/averages.h), and
// two values that are not reserved go straight to the arithmetic.
namespace ops {
[[gnu::always_inline]] inline bool reserved(float v) { return averages::reserved(v); }
[[gnu::always_inline]] inline bool clean(float a, float b) { return !(reserved(a) | reserved(b)); }
template <class Op>
[[gnu::always_inline]] inline float rule(float a, float b, Op op) {
  const uint32_t x = std::bit_cast<uint32_t>(a), y = std::bit_cast<uint32_t>(b);
  constexpr uint32_t m = std::bit_cast<uint32_t>(kMissing), r = std::bit_cast<uint32_t>(kNoResult);
  float v = op(a, b);
  v = ((x == r) | (y == r)) ? kNoResult : v;
  v = ((x == m) | (y == m)) ? kMissing : v;
  return v;
}
[[gnu::always_inline]] inline float plus(float a, float b) { return rule(a, b, [](float x, float y) { return x + y; }); }
[[gnu::always_inline]] inline float minus(float a, float b) { return rule(a, b, [](float x, float y) { return x - y; }); }
[[gnu::always_inline]] inline float times(float a, float b) { return rule(a, b, [](float x, float y) { return x * y; }); }
[[gnu::always_inline]] inline float over(float a, float b) {
  return rule(a, b, [](float x, float y) {
    const float q = x / y;
    return y == 0.0f ? kNoResult : q;
  });
}
// c ? a : b without a branch, for conditions that follow the data.
[[gnu::always_inline]] inline float select(bool c, float a, float b) {
  const uint32_t m = 0u - uint32_t(c);
  return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}
[[gnu::always_inline]] inline float magnitude(float v) {
  const float a = std::fabs(v);  // what the library's double magnitude gives back as a float
  return reserved(v) ? kNoResult : a;
}
// Whole numbers as DataArrayMathLib::round gives them (above 0 half up, at
// or below 0 toward zero).
[[gnu::always_inline]] inline float whole(float v) {
  if (reserved(v)) return kNoResult;
  const double x = double(v);
  // The common case without the library's general rounding.
  if (x >= 0.0 && x < 1e9) return float(double(int64_t(x + 0.5)));
  return float(seriesvalues::roundHalfUp(x));
}
}  // namespace ops

#if defined(__SSE2__)
// The same operations on four values at once, for the passes of the fused
// computations that run record by record independent of each other (the
// compiler does not vectorise the tests of the reserved values on its own).
namespace ops4 {
[[gnu::always_inline]] inline __m128i bits(__m128 v) { return _mm_castps_si128(v); }
[[gnu::always_inline]] inline __m128 is(__m128 v, float value) {
  return _mm_castsi128_ps(_mm_cmpeq_epi32(bits(v), _mm_set1_epi32(std::bit_cast<int32_t>(value))));
}
[[gnu::always_inline]] inline __m128 choose(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
[[gnu::always_inline]] inline __m128 reserved(__m128 v) {
  constexpr int32_t mask = int32_t(~(std::bit_cast<uint32_t>(kMissing) ^ std::bit_cast<uint32_t>(kNoResult)));
  return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(bits(v), _mm_set1_epi32(mask)),
                                          _mm_set1_epi32(std::bit_cast<int32_t>(kMissing) & mask)));
}
[[gnu::always_inline]] inline __m128 rule(__m128 a, __m128 b, __m128 v) {
  v = choose(_mm_or_ps(is(a, kNoResult), is(b, kNoResult)), _mm_set1_ps(kNoResult), v);
  return choose(_mm_or_ps(is(a, kMissing), is(b, kMissing)), _mm_set1_ps(kMissing), v);
}
[[gnu::always_inline]] inline __m128 minus(__m128 a, __m128 b) { return rule(a, b, _mm_sub_ps(a, b)); }
[[gnu::always_inline]] inline __m128 times(__m128 a, __m128 b) { return rule(a, b, _mm_mul_ps(a, b)); }
[[gnu::always_inline]] inline __m128 over(__m128 a, __m128 b) {
  const __m128 q = choose(_mm_cmpeq_ps(b, _mm_setzero_ps()), _mm_set1_ps(kNoResult), _mm_div_ps(a, b));
  return rule(a, b, q);
}
[[gnu::always_inline]] inline __m128 magnitude(__m128 v) {
  const __m128 a = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
  return choose(reserved(v), _mm_set1_ps(kNoResult), a);
}
}  // namespace ops4
#endif


}  // namespace indicators
