#include "analysis/formula/formula_series.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "calendar/dataarraymathlib.h"
#include "calendar/seriesvalues.h"
#include "secdb/security.h"

namespace formula {

double power(double a, double b) { return DataArrayMathLib::powScalar(a, b); }

namespace {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

// Values per block: the program's stack of blocks stays in the first-level
// caches however long the series.
constexpr int32_t kBlock = 1024;
// A longer program, or a deeper one, settles an operand first.
constexpr size_t kMaxCode = 64;
constexpr int kMaxDepth = 8;
// Spares kept at most, and their storage at most.
constexpr size_t kMaxSpares = 8;
constexpr uint64_t kMaxSpareBytes = uint64_t(64) << 20;

// Whether v / x is v * r for every v: x a power of two whose reciprocal
// r is a normal float (both products round the same real number).
bool exactReciprocal(float x, float* r) {
  int e = 0;
  if (!std::isnormal(x) || std::fabs(std::frexp(x, &e)) != 0.5f) return false;
  *r = 1.0f / x;
  return std::isnormal(*r) && *r * x == 1.0f;
}

bool sameDates(const DataArray& a, const DataArray& b) {
  return a.startDate().value == b.startDate().value && a.startDate().sequence == b.startDate().sequence &&
         a.endDate().value == b.endDate().value && a.endDate().sequence == b.endDate().sequence;
}

// One value of a rule: v is the series' value, w the other series' value or
// the number. The float rules are the series operators' own
// (DataArray::applyOperator and applyScalar); the double ones are those of
// formula_operators.cpp.
template <Rule R>
inline float element(float v, float w) {
  using seriesvalues::withSentinelRule;
  if constexpr (R == Rule::Mul) return withSentinelRule(v, w, [](float a, float b) { return a * b; });
  if constexpr (R == Rule::Add) return withSentinelRule(v, w, [](float a, float b) { return a + b; });
  if constexpr (R == Rule::Sub) return withSentinelRule(v, w, [](float a, float b) { return a - b; });
  if constexpr (R == Rule::Div)
    return withSentinelRule(v, w, [](float a, float b) {
      const float q = a / b;
      return b == 0.0f ? N : q;
    });
  if constexpr (R == Rule::Equal) return withSentinelRule(v, w, [](float a, float b) { return a == b ? 1.0f : 0.0f; });
  if constexpr (R == Rule::Less) return withSentinelRule(v, w, [](float a, float b) { return a < b ? 1.0f : 0.0f; });
  if constexpr (R == Rule::Greater) return withSentinelRule(v, w, [](float a, float b) { return a > b ? 1.0f : 0.0f; });
  if constexpr (R == Rule::LessEqual)
    return withSentinelRule(v, w, [](float a, float b) { return a <= b ? 1.0f : 0.0f; });
  if constexpr (R == Rule::GreaterEqual)
    return withSentinelRule(v, w, [](float a, float b) { return a >= b ? 1.0f : 0.0f; });
  if constexpr (R == Rule::NotEqual)
    return withSentinelRule(v, w, [](float a, float b) { return a != b ? 1.0f : 0.0f; });
  if constexpr (R == Rule::Or)
    return withSentinelRule(v, w, [](float a, float b) { return ((a != 0.0f) | (b != 0.0f)) ? 1.0f : 0.0f; });
  if constexpr (R == Rule::And)
    return withSentinelRule(v, w, [](float a, float b) { return ((a != 0.0f) & (b != 0.0f)) ? 1.0f : 0.0f; });
  if constexpr (R == Rule::Power) return combine(v, w, power);
  if constexpr (R == Rule::NumberMinus) return combine(w, v, [](double p, double q) { return p - q; });
  if constexpr (R == Rule::NumberOver)
    return combine(w, v, [](double p, double q) { return q == 0.0 ? double(N) : p / q; });
  if constexpr (R == Rule::NumberPower) return combine(w, v, power);
  if constexpr (R == Rule::Square) {
    // combine(v, 2, power) without its branches: the power of 2 is v * v.
    const double r = double(v) * double(v);
    float f = std::isfinite(r) ? float(r) : N;
    f = v == N ? N : f;
    return v == M ? M : f;
  }
}

template <class F>
void byRule(Rule r, F f) {
  switch (r) {
    case Rule::Mul: f(std::integral_constant<Rule, Rule::Mul>{}); break;
    case Rule::Add: f(std::integral_constant<Rule, Rule::Add>{}); break;
    case Rule::Sub: f(std::integral_constant<Rule, Rule::Sub>{}); break;
    case Rule::Div: f(std::integral_constant<Rule, Rule::Div>{}); break;
    case Rule::Equal: f(std::integral_constant<Rule, Rule::Equal>{}); break;
    case Rule::Less: f(std::integral_constant<Rule, Rule::Less>{}); break;
    case Rule::Greater: f(std::integral_constant<Rule, Rule::Greater>{}); break;
    case Rule::LessEqual: f(std::integral_constant<Rule, Rule::LessEqual>{}); break;
    case Rule::GreaterEqual: f(std::integral_constant<Rule, Rule::GreaterEqual>{}); break;
    case Rule::NotEqual: f(std::integral_constant<Rule, Rule::NotEqual>{}); break;
    case Rule::Or: f(std::integral_constant<Rule, Rule::Or>{}); break;
    case Rule::And: f(std::integral_constant<Rule, Rule::And>{}); break;
    case Rule::Power: f(std::integral_constant<Rule, Rule::Power>{}); break;
    case Rule::NumberMinus: f(std::integral_constant<Rule, Rule::NumberMinus>{}); break;
    case Rule::NumberOver: f(std::integral_constant<Rule, Rule::NumberOver>{}); break;
    case Rule::NumberPower: f(std::integral_constant<Rule, Rule::NumberPower>{}); break;
    case Rule::Square: f(std::integral_constant<Rule, Rule::Square>{}); break;
  }
}

// The rules that may follow another in the same loop, and "none".
bool follows(Rule r) { return r == Rule::Mul || r == Rule::Add || r == Rule::Sub || r == Rule::Div; }
bool floatRule(Rule r) { return r <= Rule::And; }
// A number that is no reserved value: the rule then tests only the series' values.
bool isValue(float x) { return x != M && x != N; }

template <class F>
void byFollowingRule(Rule r, F f) {
  switch (r) {
    case Rule::Mul: f(std::integral_constant<Rule, Rule::Mul>{}); break;
    case Rule::Add: f(std::integral_constant<Rule, Rule::Add>{}); break;
    case Rule::Sub: f(std::integral_constant<Rule, Rule::Sub>{}); break;
    case Rule::Div: f(std::integral_constant<Rule, Rule::Div>{}); break;
    default: f(std::integral_constant<Rule, Rule::Power>{}); break;  // none
  }
}

// Four values at a time, in plain vectors of the compiler: the float rules
// lane by lane are exactly element<R> (the same IEEE operations and
// selects), written out because the vectoriser leaves two rules in one
// loop scalar.
using V4 = float __attribute__((vector_size(16)));
using M4 = int32_t __attribute__((vector_size(16)));

inline V4 load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, V4 v) { std::memcpy(p, &v, sizeof v); }
inline V4 splat(float x) { return V4{x, x, x, x}; }
// m ? a : b, lane by lane.
inline V4 pick(M4 m, V4 a, V4 b) { return (V4)(((M4)a & m) | ((M4)b & ~m)); }
inline V4 truth(M4 m) { return (V4)((M4)splat(1.0f) & m); }

template <Rule R>
inline V4 op4(V4 a, V4 b) {
  if constexpr (R == Rule::Mul) return a * b;
  if constexpr (R == Rule::Add) return a + b;
  if constexpr (R == Rule::Sub) return a - b;
  if constexpr (R == Rule::Div) return pick(b == splat(0.0f), splat(N), a / b);
  if constexpr (R == Rule::Equal) return truth(a == b);
  if constexpr (R == Rule::Less) return truth(a < b);
  if constexpr (R == Rule::Greater) return truth(a > b);
  if constexpr (R == Rule::LessEqual) return truth(a <= b);
  if constexpr (R == Rule::GreaterEqual) return truth(a >= b);
  if constexpr (R == Rule::NotEqual) return truth(a != b);
  if constexpr (R == Rule::Or) return truth((a != splat(0.0f)) | (b != splat(0.0f)));
  if constexpr (R == Rule::And) return truth((a != splat(0.0f)) & (b != splat(0.0f)));
}

// The missing-value rule over both operands, and with a number that is a
// value, over the series' values alone.
template <Rule R>
inline V4 rule4(V4 a, V4 b) {
  V4 r = op4<R>(a, b);
  r = pick((a == splat(N)) | (b == splat(N)), splat(N), r);
  return pick((a == splat(M)) | (b == splat(M)), splat(M), r);
}
// (A reserved value of the series is then the result itself.)
template <Rule R>
inline V4 rule4(V4 a, float x) {
  return pick((a == splat(M)) | (a == splat(N)), a, op4<R>(a, splat(x)));
}

// out = rule(a, b), then (then, y) when there is one (y a value): the same
// values as the two operations one after the other, in one loop.
void binaryBlock(Rule r, Rule then, const float y, const float* a, const float* b, float* out, const int32_t n) {
  byRule(r, [=](auto rule) {
    byFollowingRule(then, [=](auto next) {
      constexpr Rule R = decltype(rule)::value, T = decltype(next)::value;
      int32_t i = 0;
      if constexpr (R <= Rule::And) {
        for (; i + 4 <= n; i += 4) {
          V4 v = rule4<R>(load4(a + i), load4(b + i));
          if constexpr (T != Rule::Power) v = rule4<T>(v, y);
          store4(out + i, v);
        }
      }
      for (; i < n; ++i) {
        float v = element<R>(a[i], b[i]);
        if constexpr (T != Rule::Power) v = element<T>(v, y);
        out[i] = v;
      }
    });
  });
}

// out = rule(a, x), then (then, y) when there is one (both numbers values).
void numberBlock(Rule r, const float x, Rule then, const float y, const float* a, float* out, const int32_t n) {
  const bool value = isValue(x);
  byRule(r, [=](auto rule) {
    byFollowingRule(then, [=](auto next) {
      constexpr Rule R = decltype(rule)::value, T = decltype(next)::value;
      int32_t i = 0;
      if constexpr (R <= Rule::And) {
        if (value) {
          for (; i + 4 <= n; i += 4) {
            V4 v = rule4<R>(load4(a + i), x);
            if constexpr (T != Rule::Power) v = rule4<T>(v, y);
            store4(out + i, v);
          }
        } else if constexpr (T == Rule::Power) {
          for (; i + 4 <= n; i += 4) store4(out + i, rule4<R>(load4(a + i), splat(x)));
        }
      }
      for (; i < n; ++i) {
        float v = element<R>(a[i], x);
        if constexpr (T != Rule::Power) v = element<T>(v, y);
        out[i] = v;
      }
    });
  });
}

// As DataArrayMathLib::select gives a value: the chosen branch, a missing
// value where the condition or the value chosen is a reserved value.
inline bool reserved1(float v) { return v == M || v == N; }
inline M4 reserved4(V4 v) { return (v == splat(M)) | (v == splat(N)); }

void selectBlock(const float* c, const float* t, float tx, const float* e, float ex, float* out, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const V4 cond = load4(c + i);
    const V4 a = t ? load4(t + i) : splat(tx);
    const V4 b = e ? load4(e + i) : splat(ex);
    V4 chosen = pick(cond == splat(0.0f), b, a);
    chosen = pick(reserved4(chosen), splat(M), chosen);
    store4(out + i, pick(reserved4(cond), splat(M), chosen));
  }
  for (; i < n; ++i) {
    const float cond = c[i];
    const float chosen = cond == 0.0f ? (e ? e[i] : ex) : (t ? t[i] : tx);
    out[i] = reserved1(cond) ? M : reserved1(chosen) ? M : chosen;
  }
}

// As DataArrayMathLib::shift gives values from through from + n - 1: the
// value k records later, NO_RESULT_VALUE outside the m values or for a
// reserved value.
template <class T>
void shiftedBlock(const T* x, int32_t k, int32_t m, int32_t from, float* out, int32_t n) {
  // Values i with 0 <= from + i + k < m read one.
  const int64_t first = std::clamp<int64_t>(-(int64_t(from) + k), 0, n);
  const int64_t end = std::clamp<int64_t>(int64_t(m) - (int64_t(from) + k), first, n);
  std::fill(out, out + first, N);
  const T* in = x + (int64_t(from) + k);
  for (int64_t i = first; i < end; ++i) {
    const float v = float(in[i]);
    out[i] = reserved1(v) ? N : v;
  }
  std::fill(out + end, out + n, N);
}

// As the series function "neg" computes it.
void negateBlock(const float* a, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = seriesvalues::sentinel(a[i]) ? N : float(-double(a[i]));
}

}  // namespace

// ----- EvalSeries ----------------------------------------------------------------------

EvalSeries::~EvalSeries() {
  for (DataArray* h : held_) h->free();
}

bool EvalSeries::holdExactly(uint32_t n) {
  if (hasStorage() && capacity() == n) return true;
  return VContainer::expandToUninitialized(n);
}

void EvalSeries::clearForReuse() {
  owed_ = false;
  owedCount_ = 0;
  depth_ = 0;
  readsOwn_ = false;
  field_ = nullptr;
  code_.clear();
  held_.clear();
  setCount(0);
  takeCalendar(SeriesCalendar{});  // gives up the session and holiday records
  setDefaults();
  setStartDate(Date());
  setEndDate(Date());
}

// ----- SeriesPool ----------------------------------------------------------------------

SeriesPool::SeriesPool() { spares_.reserve(kMaxSpares); }

SeriesPool::~SeriesPool() {
  for (EvalSeries* s : spares_) delete s;
}

EvalSeries* SeriesPool::take() {
  if (spares_.empty()) return new EvalSeries;
  EvalSeries* s = spares_.back();
  spares_.pop_back();
  return s;
}

EvalSeries* SeriesPool::takeCleared() {
  EvalSeries* s = take();
  if (s->hasStorage()) std::fill(s->values(), s->values() + s->capacity(), N);
  return s;
}

void SeriesPool::give(DataArray* series) {
  if (!series) return;
  auto* s = dynamic_cast<EvalSeries*>(series);
  if (!s) {
    series->free();
    return;
  }
  for (DataArray* h : s->held_) give(h);
  s->held_.clear();
  uint64_t bytes = uint64_t(s->capacity()) * sizeof(float);
  for (const EvalSeries* e : spares_) bytes += uint64_t(e->capacity()) * sizeof(float);
  if (spares_.size() >= kMaxSpares || bytes > kMaxSpareBytes) {
    delete s;
    return;
  }
  s->clearForReuse();
  spares_.push_back(s);
}

EvalSeries* SeriesPool::field(Security* security, char letter) {
  // With empty records the field's layout is not the column's.
  if (!security || security->emptyRecordCount() != 0) return nullptr;
  const int32_t n = security->recordCount;
  if (n <= 0 || security->capacity() < uint32_t(n)) return nullptr;
  const Security& s = *security;
  const void* column = nullptr;
  bool ints = false;
  switch (letter) {
    case 'C': column = s.closeData(); break;
    case 'O': column = s.openData(); break;
    case 'H': column = s.highData(); break;
    case 'L': column = s.lowData(); break;
    case 'V': column = s.volumeData(); ints = true; break;
    case 'I': column = s.openInterestData(); ints = true; break;
    default: break;
  }
  if (!column) return nullptr;
  EvalSeries* e = take();
  // What loading the field gives, but the values.
  e->copyAttributes(security);
  e->setStartDate(security->startDate());
  e->setEndDate(security->endDate());
  e->owed_ = true;
  e->owedCount_ = n;
  e->depth_ = 1;
  e->field_ = security;
  e->code_.push_back({ints ? EvalSeries::Step::LoadInts : EvalSeries::Step::LoadFloats, Rule::Mul, 0.0f, column});
  return e;
}

EvalSeries* SeriesPool::operand(DataArray* series) {
  auto* s = dynamic_cast<EvalSeries*>(series);
  // Empty records listed would be hidden and shown around the operation.
  if (!s || s->emptyRecordCount() != 0 || s->length() <= 0) return nullptr;
  if (!s->owed_ && !s->hasStorage()) return nullptr;
  return s;
}

void SeriesPool::owe(EvalSeries& s) {
  s.owed_ = true;
  s.owedCount_ = s.count();
  s.depth_ = 1;
  s.readsOwn_ = true;
  s.field_ = nullptr;
  s.code_.clear();
  s.code_.push_back({EvalSeries::Step::LoadFloats, Rule::Mul, 0.0f, s.values()});
}

bool SeriesPool::fits(const EvalSeries& into, size_t extra, int depth) const {
  const size_t size = into.owed_ ? into.code_.size() : 1;
  const int own = into.owed_ ? into.depth_ : 1;
  return size + extra <= kMaxCode && std::max(own, depth) <= kMaxDepth;
}

DataArray* SeriesPool::binary(DataArray* a, Rule rule, DataArray* b) {
  EvalSeries* x = operand(a);
  EvalSeries* y = operand(b);
  if (!x || !y || x == y) return nullptr;
  // DataArray::applyOperator pairs the values by index when both have the
  // same Dates (and a series without a calendar would take the other's).
  if (!x->calendarSet() || !sameDates(*x, *y) || x->length() != y->length()) return nullptr;
  auto sizeOf = [](const EvalSeries& s) { return s.owed_ ? s.code_.size() : size_t(1); };
  auto depthOf = [](const EvalSeries& s) { return s.owed_ ? s.depth_ : 1; };
  if (!fits(*x, sizeOf(*y) + 1, depthOf(*y) + 1)) {
    settle(y);
    if (!fits(*x, 2, 2)) settle(x);
    // Settled operands hold their values (unless memory ran out).
    if (!operand(x) || !operand(y)) return nullptr;
  }
  const int depth = std::max(depthOf(*x), depthOf(*y) + 1);
  if (!x->owed_) owe(*x);
  append(*x, y);
  x->code_.push_back({EvalSeries::Step::Binary, rule, 0.0f, nullptr});
  x->depth_ = depth;
  x->field_ = nullptr;
  return x;
}

void SeriesPool::append(EvalSeries& x, EvalSeries* y) {
  if (!y->owed_) {
    x.code_.push_back({EvalSeries::Step::LoadFloats, Rule::Mul, 0.0f, y->values()});
    x.held_.push_back(y);
    return;
  }
  x.code_.insert(x.code_.end(), y->code_.begin(), y->code_.end());
  x.held_.insert(x.held_.end(), y->held_.begin(), y->held_.end());
  y->held_.clear();
  const bool readsOwn = y->readsOwn_;
  y->owed_ = false;
  y->readsOwn_ = false;
  y->field_ = nullptr;
  y->code_.clear();
  // A program that reads its own series keeps that series' storage.
  if (readsOwn)
    x.held_.push_back(y);
  else
    give(y);
}

DataArray* SeriesPool::select(DataArray* condition, DataArray* then, float thenNumber, DataArray* otherwise,
                              float elseNumber, int32_t numberLength) {
  EvalSeries* x = operand(condition);
  if (!x) return nullptr;
  const int32_t n = x->length();
  if ((!then || !otherwise) && numberLength < n) return nullptr;
  // select pairs the values by index, the branches' up to their lengths:
  // branches as long as the condition line up.
  EvalSeries* branch[2] = {nullptr, nullptr};
  DataArray* given[2] = {then, otherwise};
  for (int k = 0; k < 2; ++k) {
    if (!given[k]) continue;
    branch[k] = operand(given[k]);
    if (!branch[k] || branch[k] == x || branch[k]->length() != n) return nullptr;
  }
  if (branch[0] && branch[0] == branch[1]) return nullptr;
  auto sizeOf = [](const EvalSeries* s) { return !s ? size_t(0) : s->owed_ ? s->code_.size() : size_t(1); };
  auto depthOf = [](const EvalSeries* s) { return !s ? 0 : s->owed_ ? s->depth_ : 1; };
  if (!fits(*x, sizeOf(branch[0]) + sizeOf(branch[1]) + 1, std::max(depthOf(branch[0]) + 1, depthOf(branch[1]) + 2))) {
    for (EvalSeries* b : branch)
      if (b) settle(b);
    if (!fits(*x, 3, 3)) settle(x);
    if (!operand(x) || (branch[0] && !operand(branch[0])) || (branch[1] && !operand(branch[1]))) return nullptr;
  }
  int depth = depthOf(x), above = 1;
  for (EvalSeries* b : branch) {
    if (!b) continue;
    depth = std::max(depth, depthOf(b) + above);
    ++above;
  }
  if (!x->owed_) owe(*x);
  for (EvalSeries* b : branch)
    if (b) append(*x, b);
  EvalSeries::Node node{EvalSeries::Step::Select, Rule::Mul, thenNumber, nullptr};
  node.thenNumber = elseNumber;
  node.branches = uint8_t((branch[0] ? EvalSeries::kThenOnStack : 0) | (branch[1] ? EvalSeries::kElseOnStack : 0));
  x->code_.push_back(node);
  x->depth_ = depth;
  x->field_ = nullptr;
  // The output of select shows its (here: no) empty records.
  x->markEmptyRecordsShown(1);
  return x;
}

DataArray* SeriesPool::shift(DataArray* a, int32_t k) {
  EvalSeries* x = operand(a);
  if (!x) return nullptr;
  // A program is computed first: the shifted loads read values, not steps.
  const bool column = x->owed_ && x->field_ && x->code_.size() == 1;
  if (x->owed_ && !column) settle(x);
  if (!operand(x)) return nullptr;
  const int32_t n = x->length();
  EvalSeries* r = take();
  // What DataArrayMathLib::shift gives, but the values: the input's
  // calendar and Dates, its (no) empty records shown.
  r->copyAttributesOf(*x);
  r->setStartDate(x->startDate());
  r->setEndDate(x->endDate());
  EvalSeries::Node node{EvalSeries::Step::LoadShiftedFloats, Rule::Mul, 0.0f, nullptr};
  if (column) {
    node = x->code_.front();
    node.step = node.step == EvalSeries::Step::LoadInts ? EvalSeries::Step::LoadShiftedInts
                                                          : EvalSeries::Step::LoadShiftedFloats;
    give(x);
  } else {
    node.data = x->values();
    r->held_.push_back(x);
  }
  node.shift = k;
  node.limit = n;
  r->code_.push_back(node);
  r->owed_ = true;
  r->owedCount_ = n;
  r->depth_ = 1;
  return r;
}

DataArray* SeriesPool::withNumber(DataArray* a, Rule rule, float number) {
  EvalSeries* x = operand(a);
  if (!x) return nullptr;
  if (!fits(*x, 1, 1)) settle(x);
  if (!operand(x)) return nullptr;
  if (!x->owed_) owe(*x);
  // The same values through cheaper steps.
  float reciprocal;
  if (rule == Rule::Div && exactReciprocal(number, &reciprocal)) {
    rule = Rule::Mul;
    number = reciprocal;
  } else if (rule == Rule::Power && number == 2.0f) {
    rule = Rule::Square;
  }
  EvalSeries::Node& top = x->code_.back();
  // An arithmetic step on the result of a series operator, or of another
  // arithmetic step with a number, joins that step's loop.
  const bool joins = follows(rule) && isValue(number) && top.then == Rule::Power &&
                     ((top.step == EvalSeries::Step::Binary && floatRule(top.rule)) ||
                      (top.step == EvalSeries::Step::WithNumber && follows(top.rule) && isValue(top.number)));
  if (joins) {
    top.then = rule;
    top.thenNumber = number;
  } else {
    x->code_.push_back({EvalSeries::Step::WithNumber, rule, number, nullptr});
  }
  x->field_ = nullptr;
  return x;
}

DataArray* SeriesPool::negate(DataArray* a) {
  EvalSeries* x = operand(a);
  if (!x) return nullptr;
  if (!fits(*x, 1, 1)) settle(x);
  if (!operand(x)) return nullptr;
  if (!x->owed_) owe(*x);
  x->code_.push_back({EvalSeries::Step::Negate, Rule::Mul, 0.0f, nullptr});
  x->field_ = nullptr;
  // "neg" gives a series that shows its (here: no) empty records.
  x->markEmptyRecordsShown(1);
  return x;
}

void SeriesPool::settle(DataArray* series) {
  auto* s = dynamic_cast<EvalSeries*>(series);
  if (!s || !s->owed_) return;
  // A field alone is its column copied (converted for whole numbers), as
  // loading it gives it where field() lets it be read in place.
  run(*s);
}

void SeriesPool::run(EvalSeries& s) {
  const int32_t n = s.owedCount_;
  // A program that reads the series' own values writes over them, each
  // block after it has read it; the storage holds n values then.
  const bool ready = s.readsOwn_ || s.holdExactly(uint32_t(n));
  if (ready) {
    float* dest = s.values();
    blocks_.resize(size_t(kBlock) * size_t(kMaxDepth));
    const float* stack[kMaxDepth];
    const size_t last = s.code_.size() - 1;
    for (int32_t k = 0; k < n; k += kBlock) {
      const int32_t len = std::min(kBlock, n - k);
      int sp = 0;
      for (size_t j = 0; j <= last; ++j) {
        const EvalSeries::Node& node = s.code_[j];
        auto block = [&](int slot) { return j == last ? dest + k : blocks_.data() + size_t(slot) * kBlock; };
        switch (node.step) {
          case EvalSeries::Step::LoadFloats: {
            const float* from = static_cast<const float*>(node.data) + k;
            if (j == last) {
              if (from != dest + k) std::memcpy(dest + k, from, size_t(len) * sizeof(float));
            }
            stack[sp++] = from;
            break;
          }
          case EvalSeries::Step::LoadInts: {
            const int32_t* from = static_cast<const int32_t*>(node.data) + k;
            float* out = block(sp);
            for (int32_t i = 0; i < len; ++i) out[i] = float(from[i]);
            stack[sp++] = out;
            break;
          }
          case EvalSeries::Step::LoadShiftedFloats:
          case EvalSeries::Step::LoadShiftedInts: {
            float* out = block(sp);
            if (node.step == EvalSeries::Step::LoadShiftedFloats)
              shiftedBlock(static_cast<const float*>(node.data), node.shift, node.limit, k, out, len);
            else
              shiftedBlock(static_cast<const int32_t*>(node.data), node.shift, node.limit, k, out, len);
            stack[sp++] = out;
            break;
          }
          case EvalSeries::Step::Select: {
            const float* otherwise = nullptr;
            const float* then = nullptr;
            if (node.branches & EvalSeries::kElseOnStack) otherwise = stack[--sp];
            if (node.branches & EvalSeries::kThenOnStack) then = stack[--sp];
            float* out = block(sp - 1);
            selectBlock(stack[sp - 1], then, node.number, otherwise, node.thenNumber, out, len);
            stack[sp - 1] = out;
            break;
          }
          case EvalSeries::Step::Binary: {
            float* out = block(sp - 2);
            binaryBlock(node.rule, node.then, node.thenNumber, stack[sp - 2], stack[sp - 1], out, len);
            stack[sp - 2] = out;
            --sp;
            break;
          }
          case EvalSeries::Step::WithNumber: {
            float* out = block(sp - 1);
            numberBlock(node.rule, node.number, node.then, node.thenNumber, stack[sp - 1], out, len);
            stack[sp - 1] = out;
            break;
          }
          case EvalSeries::Step::Negate: {
            float* out = block(sp - 1);
            negateBlock(stack[sp - 1], out, len);
            stack[sp - 1] = out;
            break;
          }
        }
      }
    }
  }
  s.owed_ = false;
  s.readsOwn_ = false;
  s.field_ = nullptr;
  s.code_.clear();
  for (DataArray* h : s.held_) give(h);
  s.held_.clear();
  s.setCount(ready ? n : 0);
}

}  // namespace formula
