/*
 * Plays the program that the expression library calls back into, so that tests can see the calls
 * and account for the series. A Program passes its static callbacks and itself to the library;
 * each processor logs its call and then asks a shared counter whether this is the one to fail.
 * Series live in one static pool that marks them as freed but keeps the objects until a reset,
 * which makes a second free countable. The built-in functions and operators free the series they
 * are given even when they fail, and a result belongs to whoever receives it. A PoolGuard has to
 * exist before the first series is made, since building it empties the pool.
 */
#include "fake_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace fake {
namespace {

// The vector owns the series through pointers, so their addresses stay valid when it grows.
std::vector<std::unique_ptr<Series>>& all() {
  static std::vector<std::unique_ptr<Series>> v;
  return v;
}
// Looking an address up here lets free() judge a pointer without reading through it, so a foreign
// pointer does no harm.
std::unordered_map<void*, Series*>& known() {
  static std::unordered_map<void*, Series*> m;
  return m;
}
int badFrees = 0;

bool equalsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "SEC" n ":" name -> (n, name); else (0, whole).
std::pair<int, std::string> splitPrefix(const std::string& written) {
  // "sec2:c" gives (2, "c"), since atoi stops at the colon, and "SECOND" has no colon and stays
  // whole with 0. "Sec0:c" gives (0, "c"), so a caller can tell it from a plain name only by the
  // shorter length.
  const auto colon = written.find(':');
  if (colon == std::string::npos || written.size() < 3 || !equalsNoCase(written.substr(0, 3), "sec"))
    return {0, written};
  return {std::atoi(written.c_str() + 3), written.substr(colon + 1)};
}

// The kind decides which slots are freed; value.series is not read for any other kind.
void freeSeriesSlots(ExpCall* call) {
  for (int i = 0; i < call->count; ++i)
    if (call->args[i].kind == ExpKind::Series) SeriesPool::free(call->args[i].value.series);
}

const char* symbol(int32_t op) {
  switch (op) {
    case ExpOp::Negate: return "-";
    case ExpOp::Less: return "<";
    case ExpOp::Greater: return ">";
    case ExpOp::LessEqual: return "<=";
    case ExpOp::GreaterEqual: return ">=";
    case ExpOp::Equal: return "=";
    case ExpOp::NotEqual: return "<>";
    case ExpOp::And: return " and ";
    case ExpOp::Or: return " or ";
    default: {
      // The static array starts zeroed and only its first character is written, so it stays
      // terminated. The next call on the same thread overwrites it, so the result must be used at
      // once, as operation() does.
      static thread_local char one[2];
      one[0] = char(op);
      return one;
    }
  }
}

// Arithmetic codes are characters and are shown as such, '-' as "'-'". Negate and the boolean
// codes are shown as numbers, so '>' becomes "62".
std::string opText(const char* what, int32_t op) {
  if (std::strcmp(what, "arith") == 0 && op != ExpOp::Negate) return std::string("'") + char(op) + "'";
  return std::to_string(op);
}

}  // namespace

Series* SeriesPool::make(std::string label) {
  all().push_back(std::make_unique<Series>());
  Series* s = all().back().get();
  s->label = std::move(label);
  known()[s] = s;
  return s;
}

void SeriesPool::free(void* series) {
  auto it = known().find(series);
  // An unknown pointer, null included, counts as bad before anything is read through it. For a
  // known series the first free raises frees to 1 and passes; the second raises it to 2 and
  // counts.
  if (it == known().end() || ++it->second->frees > 1) ++badFrees;
}

int SeriesPool::live() {
  int n = 0;
  // The comparison adds 1 for each series with no free. One freed twice is not live and shows up
  // in overFreed() instead.
  for (const auto& s : all()) n += s->frees == 0;
  return n;
}

int SeriesPool::overFreed() { return badFrees; }

// Both containers must be emptied together, because known() points into the objects that all()
// owns. Series pointers from before the reset are invalid afterwards.
void SeriesPool::reset() {
  all().clear();
  known().clear();
  badFrees = 0;
}

PoolGuard::PoolGuard() {
  SeriesPool::reset();
  ExpSetSeriesFree(&SeriesPool::free);
}

PoolGuard::~PoolGuard() {
  // The checks come before the reset, which would wipe the counts. They are EXPECTs because ASSERT
  // returns from the function and cannot be used in a destructor.
  EXPECT_EQ(SeriesPool::live(), 0) << "series never freed";
  EXPECT_EQ(SeriesPool::overFreed(), 0) << "series freed twice";
  SeriesPool::reset();
}

// %g drops trailing zeros, so 10.0 is written "10" and 2.5 stays "2.5". A kind without its own
// form shows kind and integer, such as "O11:2".
std::string describe(int16_t kind, const ExpValue& v) {
  char buf[64];
  switch (kind) {
    case ExpKind::Number: std::snprintf(buf, sizeof buf, "%g", v.number); return buf;
    case ExpKind::Text: return std::string("\"") + v.text + "\"";
    case ExpKind::Series: return static_cast<Series*>(v.series)->label;
    case ExpKind::Letter: return std::string("L:") + v.letter;
    case ExpKind::DiffMode: return "D:" + std::to_string(v.integer);
    case ExpKind::Marker: return "M:" + std::to_string(v.integer);
    case ExpKind::None: return "none";
    case ExpKind::NoOperand: return "";
    default: return "O" + std::to_string(kind) + ":" + std::to_string(v.integer);
  }
}

Program::Program() {
  // The value stays empty because varProcessor makes a new series at each read.
  auto series = [](const char* n) { return Var{n, ExpKind::Series, {}}; };
  auto integer = [](const char* n, int16_t kind, int32_t i) {
    ExpValue v{};
    v.integer = i;
    return Var{n, kind, v};
  };
  auto letter = [](const char* n, char c) {
    ExpValue v{};
    v.letter = c;
    return Var{n, ExpKind::Letter, v};
  };
  ExpValue two{};
  two.number = 2.5;
  // The position in this list is the code that validation hands out, counted from 1.
  vars_ = {series("c"), series("close"), series("o"), series("h"), series("x"), series("a"), series("b"),
           letter("e", 'E'), letter("s", 'S'),
           integer("%", ExpKind::DiffMode, 2), integer("$", ExpKind::DiffMode, 1),
           integer("above", ExpKind::Marker, 16), integer("below", ExpKind::Marker, 17),
           integer("opt", ExpKind::Option11, 2), Var{"n", ExpKind::Number, two}};
}

ExpExpression* Program::parse(const char* text) {
  return ExpParseExpression(text, &varValidation, &funcValidation, &varProcessor, &funcProcessor,
                            &arithmeticProcessor, &booleanProcessor, this);
}

int16_t Program::run(ExpExpression* e, ExpValue* out, int32_t* size) {
  int32_t ignored = 0;
  return ExpExecuteExpression(e, out, 4, size ? size : &ignored, this);
}

std::string Program::errorText() {
  char buf[256];
  return ExpGetErrStr(buf, sizeof buf) ? buf : "";
}

// A line that does not parse leaves nothing to free. A result series is freed here once its label
// is in the text, so callers only handle strings.
std::string Program::eval(const char* text) {
  ExpExpression* e = parse(text);
  if (!e) return "error: " + errorText();
  ExpValue v{};
  const int16_t k = run(e, &v);
  std::string r = k == ExpKind::Error ? "error: " + errorText() : describe(k, v);
  if (k == ExpKind::Series) SeriesPool::free(v.series);
  ExpFreeExpression(e);
  return r;
}

// Every call is counted, also those that do not fail. The counter is at least 1 when compared, so
// a failAt of 0 never matches.
bool Program::injectFailure() { return ++processorCalls == failAt; }

int32_t Program::varValidation(const char* name, VariableRef* out, int32_t, int32_t* kind, void* ctx) {
  auto* p = static_cast<Program*>(ctx);
  // Recorded before any check, so refused names appear in the list too.
  p->validated.push_back(name);
  auto [security, proper] = splitPrefix(name);
  // A shorter proper name means a prefix was cut off, and then its number must be positive.
  // "Sec0:c" is refused here, while plain "c" keeps its length and passes with 0.
  if (proper.size() != std::strlen(name) && security <= 0) return 0;
  for (size_t i = 0; i < p->vars_.size(); ++i) {
    if (equalsNoCase(p->vars_[i].name, proper)) {
      *out = {static_cast<int32_t>(i + 1), security};
      *kind = ExpKind::Name;
      return 1;
    }
  }
  return 0;
}

int32_t Program::funcValidation(int32_t argc, int32_t, int32_t, int32_t, void* ctx) {
  auto* p = static_cast<Program*>(ctx);
  p->funcValidations.push_back(argc);
  return p->funcValidationAnswer;
}

int16_t Program::varProcessor(const VariableRef* ref, ExpValue* out, int32_t, int32_t* size, void* ctx) {
  auto* p = static_cast<Program*>(ctx);
  // Undoes the +1 of varValidation; at() throws on a code outside the list.
  const Var& v = p->vars_.at(static_cast<size_t>(ref->code - 1));
  std::string label = (ref->security ? std::to_string(ref->security) + ":" : "") + v.name;
  p->log.push_back("var " + label);
  // Failing before the series is made leaves nothing behind that someone would have to free.
  if (p->injectFailure()) return -1;
  if (v.kind == ExpKind::Series) {
    // Each read gets its own object, so in a line that names c twice each of the two series has to
    // be freed once.
    out->series = SeriesPool::make(label);
    *size = 4;
  } else {
    *out = v.value;
    *size = v.kind == ExpKind::Number ? 8 : v.kind == ExpKind::Letter ? 1 : 4;
  }
  return v.kind;
}

int16_t Program::funcProcessor(ExpCall* call, ExpValue* out, int32_t, int32_t* size, void* ctx) {
  auto* p = static_cast<Program*>(ctx);
  // The text is built before "sum" changes its slot, so the log of sum(5, 10) shows 5 and not the
  // series "[5]".
  std::string args;
  for (int i = 0; i < call->count; ++i)
    args += (i ? "," : "") + describe(call->args[i].kind, call->args[i].value);
  p->log.push_back(std::string("call ") + call->name + "(" + args + ")");
  // An answer of -100 passes the call on to the built-in functions. Any other answer is final: the
  // call is then not counted for failAt, and freeing the series arguments is up to onCall.
  if (p->onCall) {
    const int16_t k = p->onCall(call, out);
    if (k != -100) return k;
  }
  const std::string name = splitPrefix(call->name).second;
  // Like the program: a number where a series is wanted becomes a series in its slot.
  if (equalsNoCase(name, "sum") && call->count > 0 && call->args[0].kind == ExpKind::Number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%g]", call->args[0].value.number);
    call->args[0].kind = ExpKind::Series;
    call->args[0].value.series = SeriesPool::make(buf);
  }
  // injectFailure() stands first so that a call to "fail" is counted as well.
  if (p->injectFailure() || equalsNoCase(name, "fail")) {
    freeSeriesSlots(call);
    return -1;
  }
  freeSeriesSlots(call);
  *size = 4;
  if (equalsNoCase(name, "odd")) return 2;  // not a kind at all
  if (equalsNoCase(name, "drawdots") || equalsNoCase(name, "alertmarker") || equalsNoCase(name, "enterlong")) {
    *size = 0;
    return ExpKind::None;
  }
  if (equalsNoCase(name, "num")) {
    out->number = 7;
    *size = 8;
    return ExpKind::Number;
  }
  // The label uses the text built at the start, as the argument series are already freed. It keeps
  // the name as written, such as "SEC10:rsi(14)".
  out->series = SeriesPool::make(std::string(call->name) + "(" + args + ")");
  return ExpKind::Series;
}

int16_t Program::operation(const char* what, int16_t k1, ExpValue v1, int32_t op, int16_t k2, ExpValue v2,
                           void** result) {
  log.push_back(std::string(what) + "(" + std::to_string(k1) + " " + opText(what, op) + " " +
                std::to_string(k2) + ")");
  // The brackets show how the line was grouped: "-c * 2" ends as "((-c)*2)". A missing second
  // operand is taken as the minus sign.
  const std::string label = k2 == ExpKind::NoOperand ? "(-" + describe(k1, v1) + ")"
                                                     : "(" + describe(k1, v1) + symbol(op) + describe(k2, v2) + ")";
  // The operands are freed before the failure is tried, so a failing operation has consumed them
  // too and the library must not free them again.
  if (k1 == ExpKind::Series) SeriesPool::free(v1.series);
  if (k2 == ExpKind::Series) SeriesPool::free(v2.series);
  if (injectFailure()) return -1;
  *result = SeriesPool::make(label);
  return ExpKind::Series;
}

int16_t Program::arithmeticProcessor(int16_t k1, ExpValue v1, int32_t op, int16_t k2, ExpValue v2,
                                     void** result, void* ctx) {
  return static_cast<Program*>(ctx)->operation("arith", k1, v1, op, k2, v2, result);
}

int16_t Program::booleanProcessor(int16_t k1, ExpValue v1, int32_t op, int16_t k2, ExpValue v2,
                                  void** result, void* ctx) {
  return static_cast<Program*>(ctx)->operation("bool", k1, v1, op, k2, v2, result);
}

}  // namespace fake
