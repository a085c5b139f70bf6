// Arithmetic, comparison and logic operators on series: the library does
// numbers alone itself and hands every operation that involves a series
// here. The result is one operand changed in place; the other is freed.
#include <algorithm>
#include <cmath>

#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "calendar/pricerecord.h"

namespace {

constexpr float M = MISSING_VALUE_FLOAT;
constexpr float N = NO_RESULT_VALUE_FLOAT;

DataArray* seriesOf(int16_t kind, const ExpValue& v) {
  return kind == ExpKind::Series ? static_cast<DataArray*>(v.series) : nullptr;
}

void release(DataArray* a) {
  if (a) a->free();
}

// The element rules of the series operators: a missing value wins, then a
// value without a result, then a result that is not a number.
template <class Op>
float combine(float a, float b, Op op) {
  if (a == M || b == M) return M;
  if (a == N || b == N) return N;
  const double r = op(double(a), double(b));
  return std::isfinite(r) ? static_cast<float>(r) : N;
}

// Every value v of the series becomes f(v), over its values in use.
template <class F>
void eachValue(DataArray& s, F f) {
  float* v = s.values();
  if (!v) return;
  const int32_t n = std::min<int64_t>(s.count(), s.capacity());
  for (int32_t i = 0; i < n; ++i) v[i] = f(v[i]);
}

double power(double a, double b) { return DataArrayMathLib::powScalar(a, b); }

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

}  // namespace

int16_t IndicatorMacros::processArithmetic(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2,
                                           ExpValue value2, DataArray** result, uintptr_t) {
  DataArray* a = seriesOf(kind1, value1);
  DataArray* b = seriesOf(kind2, value2);
  if (result) *result = nullptr;
  auto refuse = [&] {
    release(a);
    release(b);
    return ExpKind::Error;
  };
  auto give = [&](DataArray* r) {
    if (result) *result = r;
    return ExpKind::Series;
  };

  if (a && kind2 == ExpKind::NoOperand) {
    if (op != ExpOp::Negate) return refuse();
    auto* r = new DataArray;
    DataArrayMathLib::negate(*r, *a);
    release(a);
    a = nullptr;
    return give(r);
  }
  if (a && b) {
    switch (op) {
      case ExpOp::Mul: case ExpOp::Add: case ExpOp::Sub: case ExpOp::Div:
        a->applyOperator(*b, op);
        break;
      case ExpOp::Pow:
        powerOfSeries(*a, *b);
        break;
      default:
        return refuse();
    }
    release(b);
    return give(a);
  }
  if (a && kind2 == ExpKind::Number) {
    const float x = static_cast<float>(value2.number);
    switch (op) {
      case ExpOp::Mul: case ExpOp::Add: case ExpOp::Sub: case ExpOp::Div:
        a->applyScalar(x, op);
        break;
      case ExpOp::Pow:
        eachValue(*a, [x](float v) { return combine(v, x, power); });
        break;
      default:
        return refuse();
    }
    return give(a);
  }
  if (b && kind1 == ExpKind::Number) {
    const float x = static_cast<float>(value1.number);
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
      case ExpOp::Pow:
        eachValue(*b, [x](float v) { return combine(x, v, power); });
        break;
      default:
        return refuse();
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

int16_t IndicatorMacros::processBoolean(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2,
                                        ExpValue value2, DataArray** result, uintptr_t) {
  DataArray* a = seriesOf(kind1, value1);
  DataArray* b = seriesOf(kind2, value2);
  if (result) *result = nullptr;
  const int32_t code = seriesCode(op);
  if (code && a && b) {
    a->applyOperator(*b, code);
    release(b);
    if (result) *result = a;
    return ExpKind::Series;
  }
  if (code && a && kind2 == ExpKind::Number) {
    a->applyScalar(static_cast<float>(value2.number), code);
    if (result) *result = a;
    return ExpKind::Series;
  }
  if (code && b && kind1 == ExpKind::Number) {
    b->applyScalar(static_cast<float>(value1.number), swappedCode(code));
    if (result) *result = b;
    return ExpKind::Series;
  }
  release(a);
  release(b);
  return ExpKind::Error;
}
