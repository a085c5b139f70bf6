#pragma once
// The series of one evaluation, inside the formula language.
//
// EvalSeries is a DataArray whose values may still be owed: a price field
// read from its column, and the operators, "if" and "ref" applied to it, are
// kept as a short program over the columns, other series and numbers, and
// computed in one pass over the records, block by block, when another
// function reads the series or the line ends (settle). Only operations whose operands line up value by
// value are kept this way (same records, same dates, no empty records
// listed); anything else settles its operands and runs as the operators
// always have, so every value is what the operators give one at a time.
//
// SeriesPool holds the spare series of one IndicatorMacros: series that the
// evaluation is done with come back with their storage and are handed out
// again, so that a line run again allocates nothing but the series it gives
// to its caller. Only the evaluation's own code sees an owed series: a
// series handed to a caller always holds its values.
#include <cmath>
#include <cstdint>
#include <vector>

#include "calendar/dataarray.h"
#include "calendar/pricerecord.h"

class Security;

namespace formula {

// The element rules of the operators on series. The first group is the
// series operators' rule in float (a missing value wins, then a value
// without a result, else the operation); the second is computed in double
// (combine below) with the number of "x op series" on the left.
enum class Rule : uint8_t {
  Mul, Add, Sub, Div, Equal, Less, Greater, LessEqual, GreaterEqual, NotEqual, Or, And,
  Power,        // v ^ w
  NumberMinus,  // x - v
  NumberOver,   // x / v
  NumberPower,  // x ^ v
  Square,       // v ^ 2, as DataArrayMathLib::powScalar computes it
};

// The rule of the operators computed in double: a missing value wins, then
// a value without a result, then a result that is not a number.
template <class Op>
inline float combine(float a, float b, Op op) {
  constexpr float M = MISSING_VALUE_FLOAT;
  constexpr float N = NO_RESULT_VALUE_FLOAT;
  if (a == M || b == M) return M;
  if (a == N || b == N) return N;
  const double r = op(double(a), double(b));
  return std::isfinite(r) ? static_cast<float>(r) : N;
}

double power(double a, double b);

class SeriesPool;

class EvalSeries final : public DataArray {
 public:
  EvalSeries() = default;
  EvalSeries(const EvalSeries&) = delete;
  EvalSeries& operator=(const EvalSeries&) = delete;
  ~EvalSeries() override;

  // Whether the values are still owed.
  bool owed() const { return owed_; }
  // Values held or owed.
  int32_t length() const { return owed_ ? owedCount_ : count(); }

 private:
  friend class SeriesPool;

  enum class Step : uint8_t {
    LoadFloats, LoadInts,
    // The values `shift` records later ("ref"), of `limit` values.
    LoadShiftedFloats, LoadShiftedInts,
    Binary, WithNumber, Negate,
    // "if": condition, then, else; number and thenNumber stand for a
    // branch that is a number.
    Select,
  };
  enum : uint8_t { kThenOnStack = 1, kElseOnStack = 2 };
  struct Node {
    Step step;
    Rule rule;
    float number;
    const void* data;  // the loads: the first value
    // Binary and WithNumber: an arithmetic rule with a number applied to
    // the result in the same loop ("(h + l) / 2"); Rule::Power for none.
    Rule then = Rule::Power;
    float thenNumber = 0.0f;
    int32_t shift = 0, limit = 0;
    uint8_t branches = 0;  // Select: kThenOnStack, kElseOnStack
  };

  // Storage of exactly n values, new slots left unset (every one is written).
  bool holdExactly(uint32_t n);
  // Back to the state of a new series, storage kept.
  void clearForReuse();

  bool owed_ = false;
  int32_t owedCount_ = 0;
  int depth_ = 0;            // values on the stack of the program at most
  bool readsOwn_ = false;    // a load reads this series' own values
  Security* field_ = nullptr;  // the program is a field of this security alone
  std::vector<Node> code_;             // postfix
  std::vector<DataArray*> held_;       // series the loads read, owned
};

class SeriesPool {
 public:
  SeriesPool();
  SeriesPool(const SeriesPool&) = delete;
  SeriesPool& operator=(const SeriesPool&) = delete;
  ~SeriesPool();

  // A series as new (no values, no calendar, empty records shown); its
  // storage is a spare's, with whatever it held.
  EvalSeries* take();
  // The same with every slot NO_RESULT_VALUE, as a new series grows: for
  // outputs of computations that may leave slots unwritten.
  EvalSeries* takeCleared();
  // Takes a series back: an EvalSeries is kept while there is room, with
  // the series it read; anything else is freed.
  void give(DataArray* series);

  // Price field `letter` of the security owed from its column; null when it
  // cannot be read in place (empty records, no column): load it then.
  EvalSeries* field(Security* security, char letter);
  // a op b, x op a, -a kept as owed values: the result (a, or b for a
  // number on the left), or null (nothing changed) when the operands do not
  // line up. The operands are the pool's from a result on.
  DataArray* binary(DataArray* a, Rule rule, DataArray* b);
  DataArray* withNumber(DataArray* a, Rule rule, float number);
  DataArray* negate(DataArray* a);
  // "if(condition, then, else)" as DataArrayMathLib::select gives it, a
  // branch being a series or (when its series is null) a number, standing
  // for a series of that value of numberLength values (-1: none can): the
  // condition, or null.
  DataArray* select(DataArray* condition, DataArray* then, float thenNumber, DataArray* otherwise,
                    float elseNumber, int32_t numberLength);
  // "ref(a, k)" as DataArrayMathLib::shift gives it: a new series of the
  // pool, or null.
  DataArray* shift(DataArray* a, int32_t k);
  // Computes what an EvalSeries owes; anything else is left alone.
  void settle(DataArray* series);

  // Spare series now (tests).
  size_t spareCount() const { return spares_.size(); }

 private:
  // The series as an operand that may be extended: null when it cannot.
  EvalSeries* operand(DataArray* series);
  // A series that holds its values becomes the program that loads them.
  void owe(EvalSeries& s);
  // Appends the program of y (a load of its values when it holds them) to
  // x's; y is the pool's or x's from then on.
  void append(EvalSeries& x, EvalSeries* y);
  // Makes room in the program of `into` for `extra` more nodes of depth
  // `depth`; false when the two must be settled first.
  bool fits(const EvalSeries& into, size_t extra, int depth) const;
  void run(EvalSeries& s);

  std::vector<EvalSeries*> spares_;
  std::vector<float> blocks_;  // the program's stack, one block per value
};

}  // namespace formula
