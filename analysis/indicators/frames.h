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
#include <cstdint>

#include "calendar/dataarray.h"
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

// Frame W: loop(out, columns) over the security's n records.
template <class Loop>
int16_t frameW(DataArray* result, Security* security, Loop loop) {
  if (!result || !security) return 0;
  KeptResultSetting keep(result);  // destroyed last: the security is restored first
  HiddenSecurityRecords hide(security);
  result->copyAttributes(security);
  result->markEmptyRecordsShown(0);
  const int32_t n = security->recordCount > 0 ? security->recordCount : 0;
  result->expandTo(uint32_t(n));
  PriceRecordRef work;
  Columns c;
  if (!holds(*result, n) || n == 0 || !attachColumns(security, work, c)) return 0;
  loop(result->values(), c);
  finishFrom(*result, security, n);
  return 1;
}

// Frame S: loop(out, in, m) over the input series' m values.
template <class Loop>
int16_t frameS(DataArray* result, DataArray* input, Loop loop) {
  if (!result || !input) return 0;
  if (result == input) {
    DataArray copy(*input);
    return frameS(result, &copy, loop);
  }
  KeptResultSetting keep(result);
  HiddenSeriesRecords hide(input);
  result->copyAttributesOf(*input);
  result->markEmptyRecordsShown(0);
  const int32_t m = input->count() > 0 ? input->count() : 0;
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

}  // namespace indicators
