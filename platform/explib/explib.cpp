// Entry points: parser states, running a parsed line, error texts.
#include "platform/explib/explib.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/explib/expression.h"

// Runs parsed formula lines and keeps the error text that callers read back. Parsing clears the
// current state's error, has parse() build the program and then attaches the processors. Executing
// walks that program with a Run, which keeps values on its own stack and calls the processors for
// names, function calls and series operations. Errors land in the calling thread's top state, so
// they must be fetched before the next parse or run in that state clears them. The run depth is
// also counted per thread, while the hook that frees series is shared by all threads.
struct ExpState {
  std::string error;
};

namespace explib {
namespace {

// One stack per thread: evaluations nest on the thread that runs them.
struct StateStack {
  ExpState initial;
  std::vector<std::unique_ptr<ExpState>> pushed;
  ExpState& top() { return pushed.empty() ? initial : *pushed.back(); }
};

StateStack& states() {
  thread_local StateStack s;
  return s;
}

thread_local int runDepth = 0;

std::atomic<void (*)(void*)> seriesFree{nullptr};

// Loads the hook once, so that the pointer tested is the pointer called even if another thread
// replaces it in between.
void freeSeries(void* series) {
  if (auto f = seriesFree.load()) f(series);
}

bool isKnownKind(int16_t k) {
  switch (k) {
    case ExpKind::Number: case ExpKind::Text: case ExpKind::Series: case ExpKind::Letter:
    case ExpKind::DiffMode: case ExpKind::Option10: case ExpKind::Option11: case ExpKind::None:
    case ExpKind::Option13: case ExpKind::Marker:
      return true;
    default:
      return false;
  }
}

bool isArithmetic(int32_t op) {
  return op == ExpOp::Mul || op == ExpOp::Add || op == ExpOp::Sub || op == ExpOp::Div ||
         op == ExpOp::Pow || op == ExpOp::Negate;
}

// Both operands are already computed when this is called, so "and" and "or" do not short-circuit.
// Comparisons and logic give 1 or 0: 2 < 3 gives 1.
double applyNumbers(int32_t op, double a, double b) {
  double r;
  switch (op) {
    case ExpOp::Add: r = a + b; break;
    case ExpOp::Sub: r = a - b; break;
    case ExpOp::Mul: r = a * b; break;
    case ExpOp::Div: r = b == 0.0 ? kNoResult : a / b; break;
    case ExpOp::Pow: r = std::pow(a, b); break;
    case ExpOp::Less: r = a < b; break;
    case ExpOp::Greater: r = a > b; break;
    case ExpOp::LessEqual: r = a <= b; break;
    case ExpOp::GreaterEqual: r = a >= b; break;
    case ExpOp::Equal: r = a == b; break;
    case ExpOp::NotEqual: r = a != b; break;
    case ExpOp::And: r = a != 0.0 && b != 0.0; break;
    case ExpOp::Or: r = a != 0.0 || b != 0.0; break;
    default: r = kNoResult; break;
  }
  // Catches overflow and undefined powers in one place: pow(0, -1) is infinite and pow(-8, 0.5) is
  // not a number, so both become kNoResult.
  return std::isfinite(r) ? r : kNoResult;
}

// One run of an expression, with its own value stack.
class Run {
 public:
  Run(const ExpExpression& e, void* context) : e_(e), context_(context) {
    stack_.reserve(e.maxStack);
  }

  ~Run() {
    // Whatever is still on the stack was never handed on: the run failed.
    for (const ExpArg& v : stack_)
      if (v.kind == ExpKind::Series) freeSeries(v.value.series);
  }

  // The line's value moves out of the run; -1 when it failed.
  int16_t go(ExpValue* value, int32_t* size) {
    for (const Instruction& in : e_.code) {
      bool ok = false;
      switch (in.step) {
        case Step::Number: ok = push(ExpKind::Number, number(e_.numbers[in.index]), 8); break;
        case Step::Text: {
          ExpValue v{};
          v.text = e_.texts[in.index].c_str();
          ok = push(ExpKind::Text, v, static_cast<int32_t>(e_.texts[in.index].size() + 1));
          break;
        }
        case Step::Name: ok = name(e_.names[in.index]); break;
        case Step::Call: ok = call(e_.calls[in.index]); break;
        case Step::Binary: ok = binary(in.op); break;
        case Step::Negate: ok = negate(); break;
      }
      // Stopping here leaves the unfinished values on the stack, where the destructor finds the
      // series among them.
      if (!ok) return ExpKind::Error;
    }
    if (stack_.size() != 1) {  // cannot happen for a program the parser made
      setError("Formula too complex");
      return ExpKind::Error;
    }
    const ExpArg r = stack_.back();
    // Emptying the stack hands the result over; otherwise the destructor would free a series that
    // the caller is about to receive.
    stack_.clear();
    *value = r.value;
    if (size) *size = lastSize_;
    return r.kind;
  }

 private:
  static ExpValue number(double d) {
    ExpValue v{};
    v.number = d;
    return v;
  }

  bool push(int16_t kind, ExpValue v, int32_t size) {
    stack_.push_back({kind, v});
    lastSize_ = size;
    return true;
  }

  bool name(const NameEntry& n) {
    ExpValue out{};
    int32_t size = 0;
    int16_t k = e_.varProcessor ? e_.varProcessor(&n.ref, &out, 0, &size, context_) : ExpKind::Error;
    if (!isKnownKind(k)) {
      setError("Name '" + quoted(n.name) + "' has no value");
      return false;
    }
    return push(k, out, size);
  }

  bool call(const CallEntry& c) {
    if (!e_.funcProcessor) return functionFailed(c);  // arguments stay ours, and are freed
    // Arguments were pushed in written order, so they are the top slots: with 5 values and a count
    // of 2, first is 3 and slots 3 and 4 are passed in place.
    const size_t first = stack_.size() - static_cast<size_t>(c.count);
    ExpCall callInfo{c.name.c_str(), c.count, c.count ? &stack_[first] : nullptr};
    ExpValue out{};
    int32_t size = 0;
    const int16_t k = e_.funcProcessor(&callInfo, &out, 0, &size, context_);
    // This must come before the check of the answer: after a failed call the destructor would
    // otherwise free series that no longer belong to the run.
    stack_.resize(first);  // the arguments are the processor's now, as they stand
    if (!isKnownKind(k)) return functionFailed(c);
    return push(k, out, size);
  }

  bool functionFailed(const CallEntry& c) {
    setError("Function '" + quoted(c.name) + "' failed");
    return false;
  }

  bool operatorFailed(int32_t op) {
    setError(std::string("Operator '") + operatorText(op) + "' cannot be used with these operands");
    return false;
  }

  // Two numbers are computed here without a callback. A series paired with a series or a number
  // goes to a processor, and every other pair, such as a text and a number, is refused.
  bool binary(int32_t op) {
    const ExpArg a = stack_[stack_.size() - 2];
    const ExpArg b = stack_.back();
    if (a.kind == ExpKind::Number && b.kind == ExpKind::Number) {
      stack_.resize(stack_.size() - 2);
      return push(ExpKind::Number, number(applyNumbers(op, a.value.number, b.value.number)), 8);
    }
    const bool series = (a.kind == ExpKind::Series && (b.kind == ExpKind::Series || b.kind == ExpKind::Number)) ||
                        (a.kind == ExpKind::Number && b.kind == ExpKind::Series);
    ExpOperatorProcessor processor = isArithmetic(op) ? e_.arithmeticProcessor : e_.booleanProcessor;
    if (!series || !processor) return operatorFailed(op);  // both operands still ours
    // Popped before the call, because the processor owns both series from then on even if it
    // answers with an error.
    stack_.resize(stack_.size() - 2);
    result_ = nullptr;
    return processed(op, processor(a.kind, a.value, op, b.kind, b.value, &result_, context_));
  }

  bool negate() {
    const ExpArg a = stack_.back();
    if (a.kind == ExpKind::Number) {
      stack_.back().value.number = -a.value.number;
      // The processor that supplied this number may have reported another size, so it is set
      // again.
      lastSize_ = 8;
      return true;
    }
    if (a.kind != ExpKind::Series || !e_.arithmeticProcessor) return operatorFailed(ExpOp::Negate);
    stack_.pop_back();
    result_ = nullptr;
    return processed(ExpOp::Negate, e_.arithmeticProcessor(a.kind, a.value, ExpOp::Negate,
                                                           ExpKind::NoOperand, ExpValue{},
                                                           &result_, context_));
  }

  // Any answer but Series ends the run. The operands have left the stack by now, so there is
  // nothing to give back.
  bool processed(int32_t op, int16_t kind) {
    if (kind != ExpKind::Series) return operatorFailed(op);
    ExpValue v{};
    v.series = result_;
    return push(ExpKind::Series, v, static_cast<int32_t>(sizeof(void*)));
  }

  const ExpExpression& e_;
  void* context_;
  std::vector<ExpArg> stack_;
  int32_t lastSize_ = 0;
  void* result_ = nullptr;
};

}  // namespace

const char* operatorText(int32_t op) {
  switch (op) {
    case ExpOp::Mul: return "*";
    case ExpOp::Add: return "+";
    case ExpOp::Sub: case ExpOp::Negate: return "-";
    case ExpOp::Div: return "/";
    case ExpOp::Pow: return "^";
    case ExpOp::Less: return "<";
    case ExpOp::Greater: return ">";
    case ExpOp::LessEqual: return "<=";
    case ExpOp::GreaterEqual: return ">=";
    case ExpOp::Equal: return "=";
    case ExpOp::NotEqual: return "<>";
    case ExpOp::And: return "and";
    case ExpOp::Or: return "or";
    default: return "?";
  }
}

void clearError() { states().top().error.clear(); }

void setError(std::string text) {
  if (text.size() > kMaxErrorLength) text.resize(kMaxErrorLength);
  states().top().error = std::move(text);
}

std::string quoted(std::string_view name) {
  constexpr size_t kLongest = 64;
  // Up to 64 bytes stay whole; a longer name becomes its first 61 bytes and three dots, which is
  // 64 again.
  if (name.size() <= kLongest) return std::string(name);
  return std::string(name.substr(0, kLongest - 3)) + "...";
}

}  // namespace explib

using namespace explib;

ExpState* ExpPushState() {
  auto& s = states();
  s.pushed.push_back(std::make_unique<ExpState>());
  return s.pushed.back().get();
}

void ExpPopState(ExpState* state) {
  if (!state) return;  // the initial state stays
  auto& p = states().pushed;
  // The state need not be on top: with A, B and C pushed, popping B leaves C on top and errors
  // still go to C.
  auto it = std::find_if(p.begin(), p.end(), [&](const auto& s) { return s.get() == state; });
  if (it != p.end()) p.erase(it);
}

ExpExpression* ExpParseExpression(const char* text, ExpVarValidation varValidation,
                                  ExpFuncValidation funcValidation, ExpVarProcessor varProcessor,
                                  ExpFuncProcessor funcProcessor,
                                  ExpArithmeticProcessor arithmeticProcessor,
                                  ExpBooleanProcessor booleanProcessor, void* context) {
  clearError();
  ExpExpression* e = parse(text, {varValidation, funcValidation, context});
  if (!e) return nullptr;
  e->varProcessor = varProcessor;
  e->funcProcessor = funcProcessor;
  e->arithmeticProcessor = arithmeticProcessor;
  e->booleanProcessor = booleanProcessor;
  return e;
}

void ExpFreeExpression(ExpExpression* expression) {
  if (!expression) return;
  // Deleting now would take the program away from a Run that is still reading it, so only a mark
  // is left for ExpExecuteExpression.
  if (expression->running > 0) {
    expression->freeRequested = true;
    return;
  }
  delete expression;
}

int16_t ExpExecuteExpression(ExpExpression* expression, ExpValue* result, int32_t /*resultSize*/,
                             int32_t* size, void* context) {
  clearError();
  if (size) *size = 0;
  if (!expression) {
    setError("No formula to run");
    return ExpKind::Error;
  }
  // Tested before either counter goes up, so this return has nothing to undo.
  if (runDepth >= kMaxDepth) {
    setError("Formula too complex");
    return ExpKind::Error;
  }
  ++runDepth;
  ++expression->running;
  ExpValue value{};
  int16_t kind;
  {
    Run run(*expression, context);
    kind = run.go(&value, size);
  }
  --expression->running;
  --runDepth;
  // Only the outermost run deletes. If a line runs itself and is freed in the inner run, running
  // falls from 2 to 1 and the expression survives until the outer run brings it to 0.
  if (expression->running == 0 && expression->freeRequested) delete expression;
  if (kind == ExpKind::Error) return kind;
  if (result) {
    *result = value;
  } else if (kind == ExpKind::Series) {
    freeSeries(value.series);  // nobody to hand it to
  }
  return kind;
}

int16_t ExpGetErrStr(char* buffer, int32_t size) {
  const std::string& text = states().top().error;
  if (!buffer || size <= 0) return 0;
  // Keeps one byte for the zero: with size 4, "Empty formula" arrives as "Emp".
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  // Reading does not clear the error, so a caller whose buffer was too short can ask again with a
  // larger one.
  return text.empty() ? 0 : 1;
}

void ExpSetSeriesFree(void (*freeSeries)(void* series)) { seriesFree.store(freeSeries); }
