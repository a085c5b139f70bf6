#pragma once
// IndicatorMacros: what the callbacks of one evaluation know: the security,
// the chart's further securities ("SEC" n ":" names element n - 1), the
// formula's variables, the plot that receives signals, the formula being
// edited, and the error text of the last failure. Its bodies resolve names
// (validateVariable, processVariable), run built-in functions
// (processFunction, with "fml") and combine series (processArithmetic,
// processBoolean).
//
// Ownership: every series handed to a body belongs to it from the call on,
// whatever it answers; a series it answers belongs to the caller.
//
// Series the bodies are done with go back to the evaluation's pool of spare
// series (formula_series.h) and are handed out again, storage and all.
// While the evaluator runs a line (enterRun/leaveRun), price fields and the
// operators on them may answer series whose values are still owed; the
// function bodies settle their arguments and the evaluator the line's
// result, so a caller never sees one.
//
// Process-wide tables, loaded by the first IndicatorMacros: the built-in
// function table (resource RCDATA 5653), the custom-variable names of
// "CSTMFML.VAR" and the texts YES_TEXT, NO_TEXT and EMPTY_LINE_TEXT. Used
// on the user-interface thread only.
//
// The function "fml" runs a line of another formula inside this evaluation.
// The formulas being run form a stack: a formula that reaches itself again is
// refused as a cycle, and references nest at most MAX_REFERENCE_DEPTH (16)
// deep, so that no chain of formulas can exhaust the stack.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/formula/formula_texts.h"
#include "platform/explib/explib.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vstring.h"

class FormulaPlotOwner;
class DataArray;
namespace formula {
class SeriesPool;
}
class FormulaList;
class Security;
struct FunctionTableEntry;

VCL_SLOT(IndicatorMacros);

class IndicatorMacros : public VObject {
  VCL_CLASS(IndicatorMacros)

 public:
  // Reference codes of names (VariableRef::code).
  enum : int32_t {
    REF_FORMULA_VARIABLE = 900,   // + index in the formula's variables
    REF_ABOVE = 708,
    REF_BELOW = 709,
    REF_CUSTOM_VARIABLE = 2000,   // + index in the used custom variables
  };
  // "fml" references nest at most this deep.
  static constexpr int32_t MAX_REFERENCE_DEPTH = 16;
  static constexpr const char* CUSTOM_VARIABLE_FILE = "CSTMFML.VAR";

  IndicatorMacros();
  // securities: the chart's further securities (Security objects), may be
  // null; variables: the formula's ParameterItems, may be null. None owned.
  IndicatorMacros(Security* security, VCollection* securities, VCollection* variables, FormulaPlotOwner* owner);
  IndicatorMacros(const IndicatorMacros&) = delete;
  IndicatorMacros& operator=(const IndicatorMacros&) = delete;
  ~IndicatorMacros() override;

  bool free() override;

  // The formula whose line is evaluated: its name, the 1-based line and the
  // collection of its lines (FormulaItems; the editor's own while it tests).
  void setFormulaText(const char* formulaName, int32_t line, VCollection* lines);
  // The error text; false when there is none.
  bool getError(VString& text) const;
  const std::string& errorText() const { return error_; }
  void clearError();

  // ----- callback bodies (context: the evaluator's context word) -----
  int32_t validateVariable(const char* name, VariableRef* value, int32_t reserved, int32_t* kind, uintptr_t context);
  int16_t processVariable(const VariableRef* ref, ExpValue* value, int32_t reserved, int32_t* size,
                          uintptr_t context);
  int32_t validateFunction(int32_t, int32_t, int32_t, int32_t, uintptr_t) { return 0; }
  int16_t processFunction(ExpCall* call, ExpValue* value, int32_t reserved, int32_t* size, uintptr_t context);
  int16_t processArithmetic(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                            DataArray** result, uintptr_t context);
  int16_t processBoolean(int16_t kind1, ExpValue value1, int32_t op, int16_t kind2, ExpValue value2,
                         DataArray** result, uintptr_t context);

  // ----- steps of the bodies -----
  int16_t validateFormulaVariable(const char* name, VariableRef* value, int32_t* kind);
  int16_t processFormulaVariable(const VariableRef* ref, ExpValue* value, int32_t* size);
  int16_t validateCustomVariable(const char* name, VariableRef* value, int32_t* kind);
  int16_t processCustomVariable(Security* security, const VariableRef* ref, ExpValue* value, int32_t* size);
  // "fml": the series of line `line` of the named formula; null on failure.
  DataArray* evaluateFormulaReference(const char* formulaName, int32_t line);
  // 1 when a referenced line may be evaluated, 0 (with the error set) when not.
  int16_t checkReferencedLine(const char* text, const char* formulaName, int32_t line);

  // ----- the evaluator's runs -----
  // Runs nest ("fml" runs a line inside a line).
  void enterRun() { ++runs_; }
  void leaveRun() { --runs_; }
  // Whether series may be answered with their values owed now.
  bool defers() const { return runs_ > 0 && deferSeries != 0; }
  // Computes the values a series still owes; any other series is left alone.
  void settle(DataArray* series);
  // The spare series.
  formula::SeriesPool& pool() { return *pool_; }

  // ----- process-wide tables -----
  static void loadTables();
  // Adds a custom-variable name (trimmed, upper case) unless the table has
  // it, and rewrites "CSTMFML.VAR"; false when the name is empty or the
  // file could not be written (the name then stays in the table).
  static bool addCustomVariable(const char* name);
  static int32_t customVariableCount();
  static const char* customVariableAt(int32_t i);
  static void freeCustomVariables();
  // Forgets the tables; the next IndicatorMacros loads them again (tests,
  // and a language change).
  static void unloadTables();
  static const std::string& yesText();
  static const std::string& noText();
  static const std::string& emptyLineText();
  // The function table as loaded.
  static const std::vector<FunctionTableEntry>& functionTable();

  // ----- the fields -----
  Security* security() const { return security_; }
  VCollection* securities() const { return securities_; }
  FormulaPlotOwner* owner() const { return owner_; }
  VCollection* variables() const { return variables_; }
  void setVariables(VCollection* variables) { variables_ = variables; }
  const VString& formulaName() const { return formulaName_; }
  int32_t line() const { return line_; }
  const VOrdCollect& usedCustomVariables() const { return usedCustomVariables_; }
  // Depth of the "fml" references running now.
  int32_t referenceDepth() const { return static_cast<int32_t>(references_.size()); }

  // 1 while a formula editor test-evaluates: custom variables read as the
  // close series, "fml" may use the editor's own lines, and "SEC" n ":"
  // without further securities reads the evaluation's own security.
  int16_t testEvaluation = 0;
  // 1 (the default): during a run, price fields and the operators on them
  // are computed late, in one pass; 0: every operation at once, as the
  // operators always have. The values are the same (tests compare them).
  int16_t deferSeries = 1;

  // Formats string id with the arguments into the error text.
  template <class... A>
  void setError(uint32_t id, const A&... args);
  void setErrorText(std::string text);

 private:
  struct Reference {
    std::string formula;
    int32_t line;
  };

  // The security of a name's prefix, or null with the error set.
  Security* securityOf(int32_t number, const char* wholeName);
  int16_t checkArguments(const FunctionTableEntry& entry, ExpCall* call, Security* security);
  int16_t dispatch(const FunctionTableEntry& entry, ExpCall* call, Security* security, DataArray** result,
                   const char* calledName);
  // The rows that call the indicator libraries; false for an id that is
  // none of them.
  bool dispatchIndicator(const FunctionTableEntry& entry, ExpCall* call, Security* security, DataArray& result,
                         int16_t* done, const DataArray** model);
  // "if" and "ref" kept as owed values of their arguments, or null.
  DataArray* deferFunction(const FunctionTableEntry& entry, ExpCall* call, Security* security);
  bool referenceOnStack(const std::string& formula, int32_t line) const;
  // A price field of the security: owed while a run may extend it, else loaded.
  DataArray* fieldSeries(Security* security, char letter);
  std::shared_ptr<FormulaList> referencedList();

  Security* security_ = nullptr;
  VCollection* securities_ = nullptr;
  std::string error_;
  FormulaPlotOwner* owner_ = nullptr;
  VString formulaName_;
  int32_t line_ = 0;
  VCollection* lines_ = nullptr;
  VCollection* variables_ = nullptr;
  VOrdCollect usedCustomVariables_;
  std::vector<Reference> references_;
  bool referenceError_ = false;  // an inner "fml" has explained its failure
  std::unique_ptr<formula::SeriesPool> pool_;
  int32_t runs_ = 0;
};

// Splits a "SEC" n ":" prefix off a name: true when the name has one, with
// n (0 when no digits follow "SEC"; saturated) and the text after the colon.
bool splitSecurityPrefix(std::string_view name, int32_t* number, std::string_view* rest);

namespace formula {
// The factor "csi" hands to the commodity selection index.
float csiFactor(double value, double margin, double commission);
}  // namespace formula

template <class... A>
void IndicatorMacros::setError(uint32_t id, const A&... args) {
  setErrorText(formula::text(id, args...));
}
