#pragma once
// The expression library: parses one formula line into an expression and
// runs it, calling back into the program for every name, function call and
// operation on a series. Grammar, semantics and error texts:
// docs/formula-language.md.
//
// Values cross as a 16-bit kind and an 8-byte slot (ExpValue); the kind alone
// says which member of the slot is meant. The context pointer given to parse
// reaches the validation callbacks, the one given to execute reaches the
// processors, unchanged.
//
// Parser states (ExpPushState, ExpPopState) form a stack per thread, so that
// an evaluation started from inside a callback gets a state of its own and
// its errors never land in the outer one.
#include <cstdint>

// Kinds of values. 8 is a name at parse time and a letter keyword at run time.
namespace ExpKind {
inline constexpr int16_t Error = -1;
inline constexpr int16_t NoOperand = 0;  // the second operand of a unary operation
inline constexpr int16_t Number = 1;
inline constexpr int16_t Text = 3;
inline constexpr int16_t Series = 7;
inline constexpr int16_t Name = 8;
inline constexpr int16_t Letter = 8;
inline constexpr int16_t DiffMode = 9;  // 1 points, 2 percent
inline constexpr int16_t Option10 = 10;  // 0..1
inline constexpr int16_t Option11 = 11;  // 0..2
inline constexpr int16_t None = 12;  // the call drew into its plot, no value
inline constexpr int16_t Option13 = 13;  // 1..3
inline constexpr int16_t Marker = 14;  // 16 above, 17 below
}  // namespace ExpKind

// Operator codes handed to the arithmetic and boolean processors.
namespace ExpOp {
inline constexpr int32_t Mul = '*';
inline constexpr int32_t Add = '+';
inline constexpr int32_t Sub = '-';
inline constexpr int32_t Div = '/';
inline constexpr int32_t Pow = '^';
inline constexpr int32_t Negate = 11;  // unary minus, second operand of kind 0
inline constexpr int32_t Less = 60;
inline constexpr int32_t Greater = 62;
inline constexpr int32_t GreaterEqual = 5;
inline constexpr int32_t LessEqual = 6;
inline constexpr int32_t NotEqual = 7;
inline constexpr int32_t Equal = 8;
inline constexpr int32_t Or = 9;
inline constexpr int32_t And = 10;
}  // namespace ExpOp

// What a name stands for, as the program's VarValidation resolved it.
struct VariableRef {
  int32_t code;
  int32_t security;  // 0 the evaluation's own security, n for "SEC" n ":"
};

union ExpValue {
  double number;      // kind 1
  const char* text;   // kind 3: lives as long as the expression
  void* series;       // kind 7: owned by whoever holds the value
  char letter;        // kind 8 at run time
  int32_t integer;    // kinds 9, 10, 11, 13, 14
  VariableRef ref;    // kind 8 at parse time
};
static_assert(sizeof(ExpValue) == 8, "a value slot is 8 bytes");

struct ExpArg {
  int16_t kind;
  ExpValue value;
};

// One function call as FuncProcessor sees it. The processor may rewrite the
// argument slots (a number that it wants as a series); every series in them,
// rewritten or not, is the processor's from the call on.
struct ExpCall {
  const char* name;  // as written, "SEC" n ":" prefix kept
  int16_t count;
  ExpArg* args;      // count slots, in written order; null when count is 0
};

struct ExpState;       // one parser state: holds the last error text
struct ExpExpression;  // one parsed line

// Callbacks. The last argument is the context given to parse or execute.
// VarValidation: 1 accepts the name (out and kind filled), anything else
// refuses the line.
using ExpVarValidation = int32_t (*)(const char* name, VariableRef* out, int32_t reserved,
                                     int32_t* kind, void* context);
// Called once per call at parse time with its argument count; the answer is ignored.
using ExpFuncValidation = int32_t (*)(int32_t argc, int32_t, int32_t, int32_t, void* context);
// Processors return the kind of the value written to out (size in bytes in
// size) or -1 on error.
using ExpVarProcessor = int16_t (*)(const VariableRef* ref, ExpValue* out, int32_t reserved,
                                    int32_t* size, void* context);
using ExpFuncProcessor = int16_t (*)(ExpCall* call, ExpValue* out, int32_t reserved,
                                     int32_t* size, void* context);
// One operation of which at least one operand is a series: returns 7 with the
// result series in *result, or -1. Both operand series belong to the
// processor from the call on, whatever it answers.
using ExpOperatorProcessor = int16_t (*)(int16_t kind1, ExpValue value1, int32_t op,
                                         int16_t kind2, ExpValue value2, void** result,
                                         void* context);
using ExpArithmeticProcessor = ExpOperatorProcessor;
using ExpBooleanProcessor = ExpOperatorProcessor;

// States form a stack per thread; errors go to the top one. Null stands for
// the initial state, which is never popped. Pop removes the given state
// wherever it lies in the stack; a state that is not there is ignored.
ExpState* ExpPushState();
void ExpPopState(ExpState* state);

// Null when the line does not parse; the reason is in the current state.
ExpExpression* ExpParseExpression(const char* text, ExpVarValidation varValidation,
                                  ExpFuncValidation funcValidation, ExpVarProcessor varProcessor,
                                  ExpFuncProcessor funcProcessor,
                                  ExpArithmeticProcessor arithmeticProcessor,
                                  ExpBooleanProcessor booleanProcessor, void* context);
// Accepts null. An expression freed while it runs goes when the run ends.
void ExpFreeExpression(ExpExpression* expression);

// Runs a parsed line: returns the result's kind with its value in *result
// (a series result now belongs to the caller), or -1 with the reason in the
// current state. resultSize is informational; size (may be null) receives
// the value's size in bytes. A null result discards the value.
int16_t ExpExecuteExpression(ExpExpression* expression, ExpValue* result, int32_t resultSize,
                             int32_t* size, void* context);

// Copies the current state's error text (at most size - 1 bytes and a zero);
// nonzero when there was one to copy.
int16_t ExpGetErrStr(char* buffer, int32_t size);

// How the library frees the series it still holds when a run fails; set
// once by the program. Without it such series are left alone.
void ExpSetSeriesFree(void (*freeSeries)(void* series));
