#pragma once
// A stand-in for the program behind the six callbacks: a few names, a few
// functions, series as labelled objects whose frees are counted, a log of
// every processor call, and failures injected at the n-th processor call.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/explib/explib.h"

namespace fake {

struct Series {
  std::string label;
  int frees = 0;
};

// Every series of a test. Nothing is deleted before reset(), so a second
// free of the same series is seen, never confused with a new one.
class SeriesPool {
 public:
  static Series* make(std::string label);
  static void free(void* series);  // the library's free hook too
  static int live();               // made and not freed
  static int overFreed();          // freed more than once, or never made here
  static void reset();
};

// Installs the free hook and checks on destruction that every series of
// the test was freed exactly once.
struct PoolGuard {
  PoolGuard();
  ~PoolGuard();
};

std::string describe(int16_t kind, const ExpValue& v);

class Program {
 public:
  Program();

  ExpExpression* parse(const char* text);
  int16_t run(ExpExpression* e, ExpValue* out, int32_t* size = nullptr);
  // Parses and runs one line; the value as text (a series result is freed),
  // or "error: " and the library's text.
  std::string eval(const char* text);
  static std::string errorText();

  std::vector<std::string> log;              // processor calls, in order
  std::vector<std::string> validated;        // names given to VarValidation
  std::vector<int32_t> funcValidations;      // argument counts at parse time
  int32_t funcValidationAnswer = 0;
  int processorCalls = 0;
  int failAt = 0;  // the processor call (from 1) that answers -1; 0 none
  std::function<int16_t(ExpCall*, ExpValue*)> onCall;  // tried before the built-in functions

  static int32_t varValidation(const char* name, VariableRef* out, int32_t, int32_t* kind, void* ctx);
  static int32_t funcValidation(int32_t argc, int32_t, int32_t, int32_t, void* ctx);
  static int16_t varProcessor(const VariableRef* ref, ExpValue* out, int32_t, int32_t* size, void* ctx);
  static int16_t funcProcessor(ExpCall* call, ExpValue* out, int32_t, int32_t* size, void* ctx);
  static int16_t arithmeticProcessor(int16_t k1, ExpValue v1, int32_t op, int16_t k2, ExpValue v2,
                                     void** result, void* ctx);
  static int16_t booleanProcessor(int16_t k1, ExpValue v1, int32_t op, int16_t k2, ExpValue v2,
                                  void** result, void* ctx);

 private:
  bool injectFailure();
  int16_t operation(const char* what, int16_t k1, ExpValue v1, int32_t op, int16_t k2, ExpValue v2,
                    void** result);
  struct Var {
    std::string name;
    int16_t kind;
    ExpValue value;
  };
  std::vector<Var> vars_;
};

}  // namespace fake
