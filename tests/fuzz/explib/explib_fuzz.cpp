// Feeds any bytes to the parser and runs what parses, with callbacks that
// fail now and then and a "fml" that runs its text as a nested line. Traps
// on a series that is freed twice or never, or on a failure without a text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "platform/explib/explib.h"

namespace {

// Runs expression text through the library with callbacks whose series are one-byte allocations
// recorded in live, so a second free traps in freeSeries and a leak traps at the end of the input.
// The first input byte sets how often the processors fail, and the rest is the text that run
// parses, executes and frees. A call of "fml" goes back into run with its text argument, between
// pushing and popping the library's state.
std::set<void*> live;  // series made and not yet freed
int made = 0;
int tick = 0;          // counts processor calls
int failEvery = 0;     // the n-th processor calls fail; 0 never

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void* makeSeries() {
  void* s = new char(1);
  live.insert(s);
  ++made;
  return s;
}

void freeSeries(void* s) {
  check(live.erase(s) == 1);
  delete static_cast<char*>(s);
}

// With failEvery 3, calls 3, 6 and 9 fail. With 0 the test stops early, so there is no division by
// zero and tick stays put.
bool failNow() { return failEvery && ++tick % failEvery == 0; }

std::string errorText() {
  char buf[256];
  return ExpGetErrStr(buf, sizeof buf) ? buf : "";
}

// The name's length becomes its code, and varProcessor picks the kind from code % 4: one character
// gives a series, two a number, three a marker and four a letter.
int32_t varValidation(const char* name, VariableRef* out, int32_t, int32_t* kind, void*) {
  const char c = name[0] | 0x20;
  if (c > 'm' && name[0] != '%' && name[0] != '$') return 0;
  *out = {static_cast<int32_t>(std::strlen(name)), 0};
  *kind = ExpKind::Name;
  return 1;
}

int32_t funcValidation(int32_t, int32_t, int32_t, int32_t, void*) { return 0; }

int16_t varProcessor(const VariableRef* ref, ExpValue* out, int32_t, int32_t* size, void*) {
  // Fails before a series is made, so a refused variable leaves nothing to free.
  if (failNow()) return -1;
  *size = 4;
  switch (ref->code % 4) {
    case 0: out->letter = 'E'; return ExpKind::Letter;
    case 1: out->series = makeSeries(); return ExpKind::Series;
    case 2: out->number = ref->code; return ExpKind::Number;
    default: out->integer = 17; return ExpKind::Marker;
  }
}

int16_t run(const char* text, ExpValue* out);

int16_t funcProcessor(ExpCall* call, ExpValue* out, int32_t, int32_t* size, void*) {
  check(call->count == 0 || call->args != nullptr);
  // Rewrite number slots to series, as the program does for some functions.
  for (int i = 0; i < call->count; ++i) {
    if (call->args[i].kind == ExpKind::Number && i % 2 == 0) {
      call->args[i].kind = ExpKind::Series;
      call->args[i].value.series = makeSeries();
    }
  }
  int16_t kind = ExpKind::Series;
  // Stays null unless a nested line runs, so the free below skips it although kind starts as
  // Series.
  ExpValue nested{};
  if (std::strcmp(call->name, "fml") == 0 && call->count > 0 && call->args[0].kind == ExpKind::Text) {
    ExpState* s = ExpPushState();
    kind = run(call->args[0].value.text, &nested);
    ExpPopState(s);
  }
  // The call owns its series arguments, the rewritten slots included, and frees them before any
  // failing return.
  for (int i = 0; i < call->count; ++i)
    if (call->args[i].kind == ExpKind::Series) freeSeries(call->args[i].value.series);
  if (kind == ExpKind::Series && nested.series) freeSeries(nested.series);
  if (kind == ExpKind::Error || failNow() || std::strcmp(call->name, "fail") == 0) return -1;
  *size = 4;
  if (std::strcmp(call->name, "none") == 0) return ExpKind::None;
  out->series = makeSeries();
  return ExpKind::Series;
}

int16_t operation(int16_t k1, ExpValue v1, int32_t, int16_t k2, ExpValue v2, void** result, void*) {
  check(k1 == ExpKind::Series || k2 == ExpKind::Series);
  check(k2 != ExpKind::NoOperand || k1 == ExpKind::Series);
  // Both operands are freed before failure is decided, because the operation owns them on either
  // outcome.
  if (k1 == ExpKind::Series) freeSeries(v1.series);
  if (k2 == ExpKind::Series) freeSeries(v2.series);
  if (failNow()) return -1;
  *result = makeSeries();
  return ExpKind::Series;
}

int16_t run(const char* text, ExpValue* out) {
  ExpExpression* e = ExpParseExpression(text, varValidation, funcValidation, varProcessor, funcProcessor,
                                        operation, operation, nullptr);
  if (!e) {
    check(!errorText().empty());
    return ExpKind::Error;
  }
  int32_t size = 0;
  const int16_t kind = ExpExecuteExpression(e, out, 4, &size, nullptr);
  check(kind != ExpKind::Error || !errorText().empty());
  check(errorText().size() <= 255);
  ExpFreeExpression(e);
  return kind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExpSetSeriesFree(freeSeries);
  if (size == 0) return 0;
  // Gives 0 to 7. Restarting tick makes the same input fail at the same calls.
  failEvery = data[0] % 8;
  tick = 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ExpValue v{};
  if (run(text.c_str(), &v) == ExpKind::Series && v.series) freeSeries(v.series);
  check(live.empty());
  return 0;
}
