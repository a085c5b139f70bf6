#pragma once
// ExpEvaluator: one evaluation of formula lines through the expression
// library. It owns the library's parsed line and its own parser state, and
// carries the IndicatorMacros that serves the six callbacks.
//
// The order of calls for one line: construct the IndicatorMacros (editors
// also set its test flag and formula text), construct an ExpEvaluator on it,
// parse the line (never a line that reads EMPTY_LINE_TEXT), execute it, read
// the error of a failed line (IndicatorMacros::getError first, then
// getErrorText), destroy the evaluator, then the IndicatorMacros.
// formula::runLine does the parse-and-run part of that.
//
// Evaluators nest (the function "fml" runs one inside a running one): each
// evaluator made while another lives pushes a parser state of its own and
// pops exactly that state when it dies, in whatever order they die.
#include <cstdint>
#include <string>

#include "platform/explib/explib.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstring.h"

class IndicatorMacros;

VCL_SLOT(ExpEvaluator);

class ExpEvaluator : public VObject {
  VCL_CLASS(ExpEvaluator)

 public:
  // No IndicatorMacros: every callback refuses.
  ExpEvaluator();
  ExpEvaluator(IndicatorMacros* macros, uintptr_t context);
  ExpEvaluator(const ExpEvaluator&) = delete;
  ExpEvaluator& operator=(const ExpEvaluator&) = delete;
  ~ExpEvaluator() override;

  bool free() override;

  // Parses a line, freeing the previous one first; true when the library
  // gave an expression. Clears the IndicatorMacros' error text first.
  bool parse(const char* text, int32_t ignored = 0);
  // Runs the parsed line: the result's kind with its value in *result (a
  // series now the caller's), -1 without a parsed line or on an error.
  // Clears the IndicatorMacros' error text first.
  int16_t execute(ExpValue* result, int32_t resultSize, int32_t* size, int32_t ignored = 0);
  // The library's last error text; false when it has none.
  static bool getErrorText(VString& text);

  IndicatorMacros* macros() const { return macros_; }
  uintptr_t context() const { return context_; }
  bool hasExpression() const { return expression_ != nullptr; }
  bool ownsState() const { return state_ != nullptr; }

  // Evaluators alive now (tests).
  static int32_t liveCount();

 private:
  void enter();

  ExpExpression* expression_ = nullptr;
  ExpState* state_ = nullptr;
  IndicatorMacros* macros_ = nullptr;
  uintptr_t context_ = 0;
};

// The six callbacks the expression library calls, with the evaluator as
// their context. Without an IndicatorMacros the validations answer 0 and
// the processors -1.
int32_t VarValidation(const char* name, VariableRef* value, int32_t reserved, int32_t* kind, void* evaluator);
int16_t VarProcessor(const VariableRef* ref, ExpValue* value, int32_t reserved, int32_t* size, void* evaluator);
int32_t FuncValidation(int32_t argc, int32_t, int32_t, int32_t, void* evaluator);
int16_t FuncProcessor(ExpCall* call, ExpValue* value, int32_t reserved, int32_t* size, void* evaluator);
int16_t ArithmeticProcessor(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                            void** result, void* evaluator);
int16_t BooleanProcessor(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                         void** result, void* evaluator);

namespace formula {

// The text that stands in for a line that charts neither compute nor show
// (string 1070).
const std::string& emptyLineText();

// Parses and runs one line on the evaluator: the result's kind (-1 on an
// error, with its text in *error when given: the IndicatorMacros' message,
// else the library's). A line that reads EMPTY_LINE_TEXT is not parsed and
// gives 12 (no value).
int16_t runLine(ExpEvaluator& evaluator, const char* text, ExpValue* result, std::string* error = nullptr);

}  // namespace formula
