// Arithmetic, comparison and logic operators on series: the library does
// numbers alone itself and hands every operation that involves a series
// here. The result is one operand changed in place; the other goes back to
// the pool. During a run, operands that line up value by value are not
// computed here but kept as owed values (formula_series.h), with the same
// element rules.
#include <algorithm>
#include <cmath>

#include "analysis/formula/formula_series.h"
#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "calendar/pricerecord.h"

using formula::combine;
using formula::power;
using formula::Rule;

namespace {

constexpr float N = NO_RESULT_VALUE_FLOAT;

DataArray* seriesOf(int16_t kind, const ExpValue& v) {
  return kind == ExpKind::Series ? static_cast<DataArray*>(v.series) : nullptr;
}

// Every value v of the series becomes f(v), over its values in use.
template <class F>
void eachValue(DataArray& s, F f) {
  float* v = s.values();
  if (!v) return;
  const int32_t n = std::min<int64_t>(s.count(), s.capacity());
  for (int32_t i = 0; i < n; ++i) v[i] = f(v[i]);
}

// left ^ right, the right series matched to the left's records by date.
void powerOfSeries(DataArray& left, DataArray& right) {
  DataArray aligned(left);
  aligned.applyOperator(right, DataArray::OP_ASSIGN);
  const int16_t shownLeft = left.showEmptyRecs(1);
  const int16_t shownRight = aligned.showEmptyRecs(1);
  float* x = left.values();
  const float* y = aligned.values();
  if (x) {
    const int32_t n = std::min<int64_t>(left.count(), left.capacity());
    const int32_t paired = y ? std::min<int64_t>({int64_t(n), int64_t(aligned.count()), int64_t(aligned.capacity())}) : 0;
    for (int32_t i = 0; i < n; ++i) x[i] = combine(x[i], i < paired ? y[i] : N, power);
  }
  aligned.showEmptyRecs(shownRight);
  left.showEmptyRecs(shownLeft);
}

// The element rule of an arithmetic operator with the series on its left.
bool seriesRule(int32_t op, Rule& rule) {
  switch (op) {
    case ExpOp::Mul: rule = Rule::Mul; return true;
    case ExpOp::Add: rule = Rule::Add; return true;
    case ExpOp::Sub: rule = Rule::Sub; return true;
    case ExpOp::Div: rule = Rule::Div; return true;
    case ExpOp::Pow: rule = Rule::Power; return true;
    default: return false;
  }
}

}  // namespace

int16_t IndicatorMacros::processArithmetic(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2,
                                           ExpValue value2, DataArray** result, uintptr_t) {
  formula::SeriesPool& pool = *pool_;
  DataArray* a = seriesOf(kind1, value1);
  DataArray* b = seriesOf(kind2, value2);
  if (result) *result = nullptr;
  auto refuse = [&] {
    pool.give(a);
    pool.give(b);
    return ExpKind::Error;
  };
  auto give = [&](DataArray* r) {
    if (result) *result = r;
    return ExpKind::Series;
  };
  const bool defer = defers();

  if (a && kind2 == ExpKind::NoOperand) {
    if (op != ExpOp::Negate) return refuse();
    if (defer)
      if (DataArray* r = pool.negate(a)) return give(r);
    pool.settle(a);
    DataArray* r = pool.takeCleared();
    DataArrayMathLib::negate(*r, *a);
    pool.give(a);
    return give(r);
  }
  if (a && b) {
    Rule rule;
    if (!seriesRule(op, rule)) return refuse();
    if (defer)
      if (DataArray* r = pool.binary(a, rule, b)) return give(r);
    pool.settle(a);
    pool.settle(b);
    if (op == ExpOp::Pow)
      powerOfSeries(*a, *b);
    else
      a->applyOperator(*b, op);
    pool.give(b);
    return give(a);
  }
  if (a && kind2 == ExpKind::Number) {
    const float x = static_cast<float>(value2.number);
    Rule rule;
    if (!seriesRule(op, rule)) return refuse();
    if (defer)
      if (DataArray* r = pool.withNumber(a, rule, x)) return give(r);
    pool.settle(a);
    if (op == ExpOp::Pow)
      eachValue(*a, [x](float v) { return combine(v, x, power); });
    else
      a->applyScalar(x, op);
    return give(a);
  }
  if (b && kind1 == ExpKind::Number) {
    const float x = static_cast<float>(value1.number);
    Rule rule;
    switch (op) {
      // x * v and x + v are v * x and v + x.
      case ExpOp::Mul: rule = Rule::Mul; break;
      case ExpOp::Add: rule = Rule::Add; break;
      case ExpOp::Sub: rule = Rule::NumberMinus; break;
      case ExpOp::Div: rule = Rule::NumberOver; break;
      case ExpOp::Pow: rule = Rule::NumberPower; break;
      default: return refuse();
    }
    if (defer)
      if (DataArray* r = pool.withNumber(b, rule, x)) return give(r);
    pool.settle(b);
    switch (op) {
      case ExpOp::Mul: case ExpOp::Add:
        b->applyScalar(x, op);
        break;
      // The number on the left: x - v, x / v, x ^ v at every value.
      case ExpOp::Sub:
        eachValue(*b, [x](float v) { return combine(x, v, [](double p, double q) { return p - q; }); });
        break;
      case ExpOp::Div:
        eachValue(*b, [x](float v) {
          return combine(x, v, [](double p, double q) { return q == 0.0 ? double(N) : p / q; });
        });
        break;
      default:
        eachValue(*b, [x](float v) { return combine(x, v, power); });
        break;
    }
    return give(b);
  }
  return refuse();
}

namespace {

// The series operator of a parser code, left operand first.
int32_t seriesCode(int32_t op) {
  switch (op) {
    case ExpOp::Less: return DataArray::OP_LESS;
    case ExpOp::Greater: return DataArray::OP_GREATER;
    case ExpOp::GreaterEqual: return DataArray::OP_GREATER_EQUAL;
    case ExpOp::LessEqual: return DataArray::OP_LESS_EQUAL;
    case ExpOp::NotEqual: return DataArray::OP_NOT_EQUAL;
    case ExpOp::Equal: return DataArray::OP_EQUAL;
    case ExpOp::Or: return DataArray::OP_OR;
    case ExpOp::And: return DataArray::OP_AND;
    default: return 0;
  }
}

// The same comparison with its operands swapped: x < s is s > x.
int32_t swappedCode(int32_t code) {
  switch (code) {
    case DataArray::OP_LESS: return DataArray::OP_GREATER;
    case DataArray::OP_GREATER: return DataArray::OP_LESS;
    case DataArray::OP_LESS_EQUAL: return DataArray::OP_GREATER_EQUAL;
    case DataArray::OP_GREATER_EQUAL: return DataArray::OP_LESS_EQUAL;
    default: return code;
  }
}

}  // namespace

namespace {

Rule ruleOf(int32_t code) {
  switch (code) {
    case DataArray::OP_LESS: return Rule::Less;
    case DataArray::OP_GREATER: return Rule::Greater;
    case DataArray::OP_LESS_EQUAL: return Rule::LessEqual;
    case DataArray::OP_GREATER_EQUAL: return Rule::GreaterEqual;
    case DataArray::OP_NOT_EQUAL: return Rule::NotEqual;
    case DataArray::OP_EQUAL: return Rule::Equal;
    case DataArray::OP_OR: return Rule::Or;
    default: return Rule::And;
  }
}

}  // namespace

int16_t IndicatorMacros::processBoolean(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2,
                                        ExpValue value2, DataArray** result, uintptr_t) {
  formula::SeriesPool& pool = *pool_;
  DataArray* a = seriesOf(kind1, value1);
  DataArray* b = seriesOf(kind2, value2);
  if (result) *result = nullptr;
  auto give = [&](DataArray* r) {
    if (result) *result = r;
    return ExpKind::Series;
  };
  const bool defer = defers();
  const int32_t code = seriesCode(op);
  if (code && a && b) {
    if (defer)
      if (DataArray* r = pool.binary(a, ruleOf(code), b)) return give(r);
    pool.settle(a);
    pool.settle(b);
    a->applyOperator(*b, code);
    pool.give(b);
    return give(a);
  }
  if (code && a && kind2 == ExpKind::Number) {
    const float x = static_cast<float>(value2.number);
    if (defer)
      if (DataArray* r = pool.withNumber(a, ruleOf(code), x)) return give(r);
    pool.settle(a);
    a->applyScalar(x, code);
    return give(a);
  }
  if (code && b && kind1 == ExpKind::Number) {
    const float x = static_cast<float>(value1.number);
    if (defer)
      if (DataArray* r = pool.withNumber(b, ruleOf(swappedCode(code)), x)) return give(r);
    pool.settle(b);
    b->applyScalar(x, swappedCode(code));
    return give(b);
  }
  pool.give(a);
  pool.give(b);
  return ExpKind::Error;
}
