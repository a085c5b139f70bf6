#pragma once
// Inside the expression library: a parsed line is a postfix program over a
// value stack, so running it needs no recursion however long the line is,
// and every run has a stack of its own (runs may nest through callbacks).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/explib/explib.h"

namespace explib {

inline constexpr int kMaxDepth = 200;      // nesting of a line, and of runs inside runs
inline constexpr int kMaxArguments = 255;  // arguments of one call
inline constexpr size_t kMaxErrorLength = 255;
inline constexpr double kNoResult = -32081.0;

enum class Step : uint8_t {
  Number,  // push numbers[index]
  Text,    // push texts[index]
  Name,    // push the value of names[index]
  Call,    // pop calls[index].count arguments, push the call's value
  Binary,  // pop two operands, push op applied to them
  Negate,  // unary minus of the top value
};

struct Instruction {
  Step step;
  int32_t op;      // operator code for Binary
  uint32_t index;  // into the table of the step
};

struct NameEntry {
  std::string name;  // as written
  VariableRef ref;
};

struct CallEntry {
  std::string name;  // as written, prefix kept
  int16_t count;
};

// The written form of an operator code, for messages.
const char* operatorText(int32_t op);

// Error text of the current state.
void clearError();
void setError(std::string text);
// A name or token for a message, shortened with "..." when long.
std::string quoted(std::string_view name);

}  // namespace explib

struct ExpExpression {
  std::vector<explib::Instruction> code;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::vector<explib::NameEntry> names;
  std::vector<explib::CallEntry> calls;
  size_t maxStack = 0;

  ExpVarProcessor varProcessor = nullptr;
  ExpFuncProcessor funcProcessor = nullptr;
  ExpArithmeticProcessor arithmeticProcessor = nullptr;
  ExpBooleanProcessor booleanProcessor = nullptr;

  int running = 0;            // runs of this expression in progress
  bool freeRequested = false;  // freed from inside one of its own runs
};

namespace explib {

struct ParseCallbacks {
  ExpVarValidation varValidation;
  ExpFuncValidation funcValidation;
  void* context;
};

// Null with the error text set when the text does not parse.
ExpExpression* parse(const char* text, const ParseCallbacks& callbacks);

}  // namespace explib
