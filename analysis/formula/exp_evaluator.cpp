/*
 * Connects the expression library to an IndicatorMacros. parse and execute hand the library the
 * evaluator as an untyped pointer; the callbacks cast it back, find its IndicatorMacros and
 * forward the call with the evaluator's context. The count of living evaluators and the callback
 * table are shared by all instances, and the count decides whether a new one needs its own parser
 * state. Series operands that reach a callback belong to this side, so even a refusing callback
 * has to free them.
 */
#include "analysis/formula/exp_evaluator.h"

#include "analysis/formula/indicator_macros.h"
#include "calendar/dataarray.h"

VCL_REGISTER(ExpEvaluator, VObject);

namespace {

int32_t g_live = 0;

// The callback table: the library takes the six addresses with every parse.
struct Callbacks {
  ExpVarValidation varValidation;
  ExpFuncValidation funcValidation;
  ExpVarProcessor varProcessor;
  ExpFuncProcessor funcProcessor;
  ExpArithmeticProcessor arithmeticProcessor;
  ExpBooleanProcessor booleanProcessor;
};
// Starts all null; a null varValidation marks the table as not yet filled.
Callbacks g_callbacks{};

void freeSeries(void* series) {
  if (series) static_cast<DataArray*>(series)->free();
}

// Null for a missing evaluator as well as for one without macros, so a callback that gets past its
// null test may also read the evaluator's context.
IndicatorMacros* macrosOf(void* evaluator) {
  return evaluator ? static_cast<ExpEvaluator*>(evaluator)->macros() : nullptr;
}

}  // namespace

ExpEvaluator::ExpEvaluator() { enter(); }

ExpEvaluator::ExpEvaluator(IndicatorMacros* macros, uintptr_t context) : macros_(macros), context_(context) {
  enter();
}

void ExpEvaluator::enter() {
  // Tested before the count goes up: the first evaluator sees 0, keeps state_ null and works in
  // the library's current state, while one made during its life sees 1 and pushes. Counting first
  // would make even a lone evaluator push.
  if (g_live > 0) state_ = ExpPushState();
  ++g_live;
  if (!g_callbacks.varValidation) {
    g_callbacks = {VarValidation, FuncValidation, VarProcessor, FuncProcessor, ArithmeticProcessor,
                   BooleanProcessor};
    // Series the library still holds when a run fails are ours to free.
    ExpSetSeriesFree(freeSeries);
  }
}

ExpEvaluator::~ExpEvaluator() {
  // The parsed line is freed while this evaluator's own parser state still stands; the state is
  // popped after it.
  ExpFreeExpression(expression_);
  if (state_) ExpPopState(state_);
  --g_live;
}

bool ExpEvaluator::free() {
  delete this;
  return true;
}

bool ExpEvaluator::parse(const char* text, int32_t) {
  if (macros_) macros_->clearError();
  ExpFreeExpression(expression_);
  // The result overwrites expression_ at once, so after a failed parse it is null rather than a
  // pointer to the line just freed. A null text is parsed as an empty one.
  expression_ = ExpParseExpression(text ? text : "", g_callbacks.varValidation, g_callbacks.funcValidation,
                                   g_callbacks.varProcessor, g_callbacks.funcProcessor,
                                   g_callbacks.arithmeticProcessor, g_callbacks.booleanProcessor, this);
  return expression_ != nullptr;
}

namespace {

// While the library runs a line, the bodies may answer owed series.
class RunScope {
 public:
  explicit RunScope(IndicatorMacros* m) : m_(m) {
    if (m_) m_->enterRun();
  }
  // Being a destructor, this pairs every enterRun with a leaveRun however the block is left.
  ~RunScope() {
    if (m_) m_->leaveRun();
  }
  // A copy would call leaveRun a second time for one enterRun.
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  IndicatorMacros* m_;
};

}  // namespace

int16_t ExpEvaluator::execute(ExpValue* result, int32_t resultSize, int32_t* size, int32_t) {
  if (size) *size = 0;
  if (!expression_) return ExpKind::Error;
  if (macros_) macros_->clearError();
  int16_t kind;
  {
    // The inner block ends before settle is called, so leaveRun has already been done when the
    // resulting series is settled.
    RunScope run(macros_);
    kind = ExpExecuteExpression(expression_, result, resultSize, size, this);
  }
  // The caller gets the values themselves.
  if (kind == ExpKind::Series && result && macros_) macros_->settle(static_cast<DataArray*>(result->series));
  return kind;
}

bool ExpEvaluator::getErrorText(VString& text) {
  // Zeroed so that text becomes empty, not garbage, if the library writes nothing; text is
  // replaced even when the answer is false.
  char buffer[256] = {};
  const bool got = ExpGetErrStr(buffer, sizeof buffer) != 0;
  text = buffer;
  return got;
}

int32_t ExpEvaluator::liveCount() { return g_live; }

// ----- The callbacks -------------------------------------------------------------

int32_t VarValidation(const char* name, VariableRef* value, int32_t reserved, int32_t* kind, void* evaluator) {
  IndicatorMacros* m = macrosOf(evaluator);
  if (!m) return 0;
  return m->validateVariable(name, value, reserved, kind, static_cast<ExpEvaluator*>(evaluator)->context());
}

int16_t VarProcessor(const VariableRef* ref, ExpValue* value, int32_t reserved, int32_t* size, void* evaluator) {
  IndicatorMacros* m = macrosOf(evaluator);
  if (!m) return ExpKind::Error;
  return m->processVariable(ref, value, reserved, size, static_cast<ExpEvaluator*>(evaluator)->context());
}

int32_t FuncValidation(int32_t a, int32_t b, int32_t c, int32_t d, void* evaluator) {
  IndicatorMacros* m = macrosOf(evaluator);
  if (!m) return 0;
  return m->validateFunction(a, b, c, d, static_cast<ExpEvaluator*>(evaluator)->context());
}

int16_t FuncProcessor(ExpCall* call, ExpValue* value, int32_t reserved, int32_t* size, void* evaluator) {
  IndicatorMacros* m = macrosOf(evaluator);
  if (!m) {
    // The arguments are ours whatever we answer.
    for (int16_t i = 0; call && i < call->count; ++i)
      if (call->args[i].kind == ExpKind::Series) freeSeries(call->args[i].value.series);
    return ExpKind::Error;
  }
  // From here the call goes on whole, series arguments included; the loop above frees them only on
  // the path that never gets this far.
  return m->processFunction(call, value, reserved, size, static_cast<ExpEvaluator*>(evaluator)->context());
}

namespace {

// Common body of the two operator callbacks, which differ only in the flag that picks
// processArithmetic or processBoolean.
int16_t operate(bool arithmetic, int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                void** result, void* evaluator) {
  IndicatorMacros* m = macrosOf(evaluator);
  if (!m) {
    // The kind tells whether the value holds a series; an operand of another kind has nothing to
    // free here.
    if (kind1 == ExpKind::Series) freeSeries(value1.series);
    if (kind2 == ExpKind::Series) freeSeries(value2.series);
    return ExpKind::Error;
  }
  // Starts null so that *result is set to null, not left stale, when the processor hands back no
  // series.
  DataArray* out = nullptr;
  const uintptr_t context = static_cast<ExpEvaluator*>(evaluator)->context();
  const int16_t kind = arithmetic ? m->processArithmetic(kind1, value1, op, kind2, value2, &out, context)
                                  : m->processBoolean(kind1, value1, op, kind2, value2, &out, context);
  if (result) *result = out;
  return kind;
}

}  // namespace

int16_t ArithmeticProcessor(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                            void** result, void* evaluator) {
  return operate(true, kind1, value1, op, kind2, value2, result, evaluator);
}

int16_t BooleanProcessor(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                         void** result, void* evaluator) {
  return operate(false, kind1, value1, op, kind2, value2, result, evaluator);
}

// ----- One line ---------------------------------------------------------------------

namespace formula {

const std::string& emptyLineText() { return IndicatorMacros::emptyLineText(); }

int16_t runLine(ExpEvaluator& evaluator, const char* text, ExpValue* result, std::string* error) {
  if (error) error->clear();
  // The null test comes first because comparing a std::string with a null pointer is undefined.
  // *result is not written on this path.
  if (text && IndicatorMacros::emptyLineText() == text) return ExpKind::None;
  // Starts as Error so that a line that fails to parse takes the same route to its message as one
  // that fails while running.
  int16_t kind = ExpKind::Error;
  if (evaluator.parse(text, 0)) {
    int32_t size = 0;
    kind = evaluator.execute(result, 8, &size, 0);
  }
  if (kind == ExpKind::Error && error) {
    VString t;
    // parse and execute each clear the macros' text when they start, so a message found here comes
    // from this line and not from an earlier one.
    if (evaluator.macros() && evaluator.macros()->getError(t))
      *error = t.str();
    else if (ExpEvaluator::getErrorText(t))
      *error = t.str();
  }
  return kind;
}

}  // namespace formula
