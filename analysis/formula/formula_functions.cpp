// The built-in function dispatcher: security selection, table look-up and
// argument check, the series functions, and "fml".
#include <sys/stat.h>

#include <cmath>
#include <memory>

#include "analysis/formula/exp_evaluator.h"
#include "analysis/formula/formula_list.h"
#include "analysis/formula/formula_series.h"
#include "analysis/formula/function_table.h"
#include "analysis/formula/indicator_macros.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "analysis/formula/formula_owner.h"
#include "analysis/indicators/indicatorlib.h"
#include "analysis/indicators/indicatorlib2.h"
#include "calendar/dataarray.h"
#include "calendar/dataarraymathlib.h"
#include "platform/base/path.h"
#include "secdb/security.h"

using namespace formula;

namespace {

// Every series in the call's slots (converted ones included) goes back to
// the pool when the call ends, whatever it answers, except the one kept as
// the result.
class ArgumentGuard {
 public:
  ArgumentGuard(ExpCall* call, formula::SeriesPool& pool) : call_(call), pool_(pool) {}
  ~ArgumentGuard() {
    // The slots are read here rather than in the constructor, so series that checkArguments put
    // there later are returned too, and slots that deferFunction emptied are passed over.
    for (int16_t i = 0; call_ && call_->args && i < call_->count; ++i) {
      ExpArg& a = call_->args[i];
      if (a.kind == ExpKind::Series && a.value.series && a.value.series != kept_)
        pool_.give(static_cast<DataArray*>(a.value.series));
      // The kept series leaves its slot as well: from here on only the caller's ExpValue refers to
      // it, and no later pass over the slots can give it back a second time.
      if (a.kind == ExpKind::Series) a.value.series = nullptr;
    }
  }
  ArgumentGuard(const ArgumentGuard&) = delete;
  ArgumentGuard& operator=(const ArgumentGuard&) = delete;
  // Compared by address only. A result that was an argument, as after FN_ADD, is spared; a fresh
  // result matches no slot, and then all series arguments go back.
  void keep(void* series) { kept_ = series; }

 private:
  ExpCall* call_;
  formula::SeriesPool& pool_;
  void* kept_ = nullptr;
};

// A series of the pool for one computation, given back unless released.
class PoolSeries {
 public:
  PoolSeries(formula::SeriesPool& pool, DataArray* series) : pool_(pool), series_(series) {}
  // After release() this passes null to give, which therefore has to accept null.
  ~PoolSeries() { pool_.give(series_); }
  PoolSeries(const PoolSeries&) = delete;
  PoolSeries& operator=(const PoolSeries&) = delete;
  DataArray& operator*() const { return *series_; }
  // Hands ownership to the caller. Without this call the series returns to the pool at the end of
  // the scope, which is what the error exits of dispatch rely on.
  DataArray* release() {
    DataArray* s = series_;
    series_ = nullptr;
    return s;
  }

 private:
  formula::SeriesPool& pool_;
  DataArray* series_;
};

// What DataArray::initFromSecurity gives, on a cleared series of the pool
// (its storage kept rather than freed and allocated again): the security's
// calendar, Dates and empty-record setting, a value per record, all
// NO_RESULT_VALUE.
void initFromSecurity(DataArray& s, Security* security) {
  s.markEmptyRecordsShown(security->showEmpty ? 1 : 0);
  s.copyAttributes(security);
  // The clamp comes before the conversion to unsigned: a record count of -1 would otherwise ask
  // for 4294967295 values.
  s.expandTo(uint32_t(std::max(security->recordCount, 0)));
  s.setStartDate(security->startDate());
  s.setEndDate(security->endDate());
  s.setCount(security->recordCount);
}

// int(a): the number truncated toward zero to 32 bits (saturated).
int32_t whole(const ExpArg& a) {
  const double d = a.value.number;
  // NaN is the one value that differs from itself. As 0 it is refused wherever countBelowOne tests
  // a period.
  if (d != d) return 0;
  // Both limits are tested before the cast because converting a double outside the range of
  // int32_t is undefined. In between, 2.9 gives 2 and -2.9 gives -2.
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Meaningful only for an argument of kind Series, since value holds one of several members. The
// dispatchers rely on checkArguments having settled the kinds first.
DataArray* seriesOf(const ExpArg& a) { return static_cast<DataArray*>(a.value.series); }

// The list "fml" reads: kept while the file's size and time stay the same.
struct ReferencedList {
  std::string path;
  // No file has the size -1, so an empty cache matches nothing.
  off_t size = -1;
  struct timespec time {};
  std::shared_ptr<FormulaList> list;
};

// One cache for the whole process, shared by all evaluators. Callers hold the list through their
// own shared_ptr, so replacing the cache does not pull the list from under an evaluation that is
// still reading it.
ReferencedList& referencedListCache() {
  static ReferencedList cache;
  return cache;
}

}  // namespace

// ----- Look-up and argument check ----------------------------------------------------

int16_t IndicatorMacros::checkArguments(const FunctionTableEntry& entry, ExpCall* call, Security* security) {
  // An entry whose pattern is not known refuses every call; a known entry without a pattern
  // accepts only a call with no arguments.
  bool ok = entry.patternKnown;
  if (ok && !entry.pattern) {
    ok = call->count == 0;
  } else if (ok) {
    const ArgumentPattern& p = *entry.pattern;
    // The count is tested before the loop so that kinds is never indexed past the pattern's
    // maximum.
    ok = call->count >= p.min && call->count <= p.max;
    for (int16_t i = 0; ok && i < call->count; ++i) {
      ExpArg& a = call->args[i];
      const int32_t want = p.kinds[i];
      if (a.kind == want) continue;
      // A plain number where a series is wanted becomes a constant series, one value per record.
      // That needs a security for the length and the dates; without one the call is refused.
      if (a.kind == ExpKind::Number && want == ExpKind::Series && security) {
        DataArray* s = pool_->takeCleared();
        initFromSecurity(*s, security);
        s->applyScalar(static_cast<float>(a.value.number), DataArray::OP_ASSIGN);
        a.kind = ExpKind::Series;
        // The new series is stored in the call's own slot, so ArgumentGuard gives it back even
        // when a later argument turns out to be of the wrong kind.
        a.value.series = s;
        continue;
      }
      ok = false;
    }
  }
  if (ok) return 1;
  std::string message = text(kIdsWrongArguments, entry.name);
  // The description and syntax texts sit at a base id plus the function's id. Either may be empty
  // and is then left out of the message.
  const std::string description = app::idText(kIdsFunctionDescription + static_cast<UINT>(entry.id));
  const std::string syntax = app::idText(kIdsFunctionSyntax + static_cast<UINT>(entry.id));
  if (!description.empty()) message += "\r\n" + description + " syntax is:";
  if (!syntax.empty()) message += "\r\n" + syntax;
  setErrorText(std::move(message));
  return 0;
}

// ----- The dispatcher ---------------------------------------------------------------------

int16_t IndicatorMacros::processFunction(ExpCall* call, ExpValue* value, int32_t, int32_t* size, uintptr_t) {
  // Cleared before the first exit, so an error or an empty result reports size 0; only the two
  // places that return a series set it.
  if (size) *size = 0;
  if (!call || !value) return ExpKind::Error;
  // Built before the first test that can fail on the name, security or arguments, so that every
  // later return gives the argument series back.
  ArgumentGuard guard(call, *pool_);
  // This local hides the helper function whole() for the rest of the method. It must also outlive
  // name, which is a view into it.
  const std::string whole(call->name ? call->name : "");
  std::string_view name = whole;
  Security* s = security_;
  int32_t number = 0;
  // Without a prefix the call uses security_, which may be null; with one, number picks another
  // security and name is narrowed to the bare function name. Error texts keep the full name as it
  // was written.
  if (splitSecurityPrefix(whole, &number, &name)) {
    if (number <= 0) {
      setError(kIdsBadSecurityNumber, whole);
      return ExpKind::Error;
    }
    s = securityOf(number, whole.c_str());
    if (!s) return ExpKind::Error;
  }
  const std::vector<FunctionTableEntry>& table = functionTable();
  const FunctionTableEntry* entry = findFunction(table, name);
  if (!entry) {
    setError(kIdsUnknownFunction, whole);
    return ExpKind::Error;
  }
  // Tried before the arguments are settled, because a deferred call can take over series whose
  // values are still owed. A null answer is no error: the call simply goes on to be computed now.
  if (defers() && !isDrawingFunction(table, *entry)) {
    if (DataArray* owed = deferFunction(*entry, call, s)) {
      guard.keep(owed);
      value->series = owed;
      if (size) *size = static_cast<int32_t>(sizeof(void*));
      return ExpKind::Series;
    }
  }
  // The computations read values, not owed ones.
  for (int16_t i = 0; call->args && i < call->count; ++i)
    if (call->args[i].kind == ExpKind::Series) pool_->settle(static_cast<DataArray*>(call->args[i].value.series));
  // Runs after the settling loop, and dispatch must not be reached without it: the computations
  // read the argument slots without testing their kinds.
  if (!checkArguments(*entry, call, s)) return ExpKind::Error;
  // A non-empty references_ means this call was reached through "fml". Lines evaluated directly
  // may draw.
  if (isDrawingFunction(table, *entry) && !references_.empty()) {
    // A referenced line must not draw into the plot that refers to it.
    const Reference& r = references_.back();
    setErrorText(text(kIdsReferencePrefix, r.formula, r.line) + text(kIdsReferenceDrawing, r.formula, entry->name));
    referenceError_ = true;
    return ExpKind::Error;
  }
  DataArray* result = nullptr;
  const int16_t kind = dispatch(*entry, call, s, &result, whole.c_str());
  // The result can be an argument or a fresh series, and keep covers both. The caller now owns it
  // and has to give it back to the pool.
  if (kind == ExpKind::Series) {
    guard.keep(result);
    value->series = result;
    if (size) *size = static_cast<int32_t>(sizeof(void*));
  } else if (kind == ExpKind::None) {
    value->series = nullptr;
  }
  return kind;
}

// Tries to put off an FN_IF or FN_REF call by having the pool record it instead of computing
// values. Null means "compute it now" and leaves the arguments untouched; it sets no error. On
// success the argument series that the result still reads have left their slots, so that
// ArgumentGuard does not give them back.
DataArray* IndicatorMacros::deferFunction(const FunctionTableEntry& entry, ExpCall* call, Security* s) {
  if (entry.id != FN_IF && entry.id != FN_REF) return nullptr;
  // Only calls that checkArguments lets through as they stand, or with
  // numbers it would turn into series.
  if (!s || !entry.patternKnown || !entry.pattern) return nullptr;
  const ArgumentPattern& p = *entry.pattern;
  if (call->count < p.min || call->count > p.max) return nullptr;
  for (int16_t i = 0; i < call->count; ++i) {
    const int16_t kind = call->args[i].kind;
    // Any other mismatch goes back to the ordinary path, where checkArguments words the error.
    // Numbers in place of series pass, since that check would convert them.
    if (kind != p.kinds[i] && !(kind == ExpKind::Number && p.kinds[i] == ExpKind::Series)) return nullptr;
  }
  ExpArg* a = call->args;
  DataArray* r = nullptr;
  if (entry.id == FN_IF && call->count == 3 && a[0].kind == ExpKind::Series) {
    // A number stands for the series checkArguments would make of it: a
    // value per record of the security (reserved at its empty records).
    auto branch = [&](const ExpArg& x) { return x.kind == ExpKind::Series ? seriesOf(x) : nullptr; };
    // Each branch is handed over as a pair: a series, or null and the number that stands for it.
    // The 0.0f beside a real series is only a filler.
    auto number = [&](const ExpArg& x) { return x.kind == ExpKind::Number ? static_cast<float>(x.value.number) : 0.0f; };
    // With 250 records and none of them empty the length is 250; as soon as one is empty, -1 is
    // passed instead of a length.
    const int32_t numberLength = s->emptyRecordCount() == 0 ? s->recordCount : -1;
    r = pool_->select(seriesOf(a[0]), branch(a[1]), number(a[1]), branch(a[2]), number(a[2]), numberLength);
    if (r) {
      // The branches are the condition's program's now.
      if (a[1].kind == ExpKind::Series) a[1].value.series = nullptr;
      // The condition's own slot stays filled. If select returned that very series,
      // processFunction keeps it; if not, it goes back to the pool with the remaining arguments.
      if (a[2].kind == ExpKind::Series) a[2].value.series = nullptr;
    }
  } else if (entry.id == FN_REF && call->count == 2 && a[0].kind == ExpKind::Series && a[1].kind == ExpKind::Number) {
    // Only a series shifted by a plain number gets here. A number as the first argument fails the
    // test above and is shifted by the FN_REF case of dispatch after its conversion.
    r = pool_->shift(seriesOf(a[0]), whole(a[1]));
    if (r) a[0].value.series = nullptr;  // read by the shifted series now
  }
  return r;
}

// Works in three stages: calls that need no fresh series return at once, then unusable periods and
// amounts are refused, and only then is a pool series taken and computed into. Requires arguments
// that passed checkArguments. The out pointer is set only when the answer is Series; calledName
// serves error texts alone.
int16_t IndicatorMacros::dispatch(const FunctionTableEntry& entry, ExpCall* call, Security* s, DataArray** out,
                                  const char* calledName) {
  const ExpArg* a = call->args;
  const int16_t n = call->count;
  // Sets the error text itself and answers true when the count is refused, so callers need only
  // pass the answer on.
  auto countBelowOne = [&](int32_t count) {
    if (count >= 1) return false;
    setError(kIdsPeriodsBelowOne, entry.name, count);
    return true;
  };

  switch (entry.id) {
    case FN_ADD: case FN_SUB: case FN_MUL: case FN_DIV: {
      // In place on the first argument, which becomes the result.
      const int32_t op = entry.id == FN_ADD ? DataArray::OP_ADD : entry.id == FN_SUB ? DataArray::OP_SUBTRACT
                         : entry.id == FN_MUL ? DataArray::OP_MULTIPLY : DataArray::OP_DIVIDE;
      // No pool series is taken here. Since the first argument is overwritten and returned,
      // processFunction has to keep it, while the second goes back as usual.
      seriesOf(a[0])->applyOperator(*seriesOf(a[1]), op);
      *out = seriesOf(a[0]);
      return ExpKind::Series;
    }
    case FN_FML: {
      // The line number is optional and counts from 1. The series returned belongs to no slot of
      // this call, so the guard leaves it alone.
      DataArray* r = evaluateFormulaReference(a[0].value.text, n >= 2 ? whole(a[1]) : 1);
      if (!r) return ExpKind::Error;
      *out = r;
      return ExpKind::Series;
    }
    case FN_ENTERLONG: case FN_CLOSELONG: case FN_ENTERSHORT: case FN_CLOSESHORT: case FN_DRAWDOTS:
    case FN_ALERTMARKER: {
      // Without an owner plot nothing is drawn, and that is no error. The
      // plot copies what it needs; the condition goes with the arguments.
      if (!owner_) return ExpKind::None;
      // The codes must agree with what addSignalPlot expects. Only FN_ALERTMARKER looks at a
      // second argument: with one its integer is the code, without one the code is 16.
      const int32_t kind = entry.id == FN_ENTERLONG    ? 14
                           : entry.id == FN_CLOSELONG  ? 15
                           : entry.id == FN_ENTERSHORT ? 12
                           : entry.id == FN_CLOSESHORT ? 13
                           : entry.id == FN_DRAWDOTS   ? 2
                           : n >= 2                    ? a[1].value.integer
                                                       : 16;
      owner_->addSignalPlot(seriesOf(a[0]), kind);
      return ExpKind::None;
    }
    case FN_TREND:
      if (!owner_) return ExpKind::None;
      // A call without the third argument passes -1 in its place.
      owner_->addTrendLine(static_cast<float>(a[0].value.number), static_cast<float>(a[1].value.number),
                           n >= 3 ? a[2].value.integer : -1);
      return ExpKind::None;
    default:
      break;
  }

  // The arguments that the computations refuse: said here, by function and
  // argument, rather than a line that draws nothing. Too few records are no
  // error (the result is then a series without values).
  auto refuse = [&](uint32_t id, auto... args) {
    setError(id, entry.name, args...);
    return true;
  };
  // Refusals are settled before a pool series is taken. The groups below differ only in which
  // argument holds the period: the first, the second, or several.
  bool refused = false;
  switch (entry.id) {
    case FN_ATR: case FN_ASWING: case FN_ADX: case FN_ADXR: case FN_DX: case FN_MDI: case FN_PDI: case FN_CCI:
    case FN_CSI: case FN_DPO: case FN_EMV: case FN_MO: case FN_MFI: case FN_RSI: case FN_SWING: case FN_TRIX:
    case FN_VOLW: case FN_WILLR:
      refused = countBelowOne(whole(a[0]));
      break;
    case FN_HHV: case FN_LLV: case FN_MID: case FN_MOV: case FN_SUM: case FN_VAR: case FN_ROC: case FN_SLOPE:
    case FN_STD: case FN_TSF: case FN_VHF:
      refused = countBelowOne(whole(a[1]));
      break;
    case FN_OSCP: case FN_OSCV: case FN_STOCH: case FN_VOL:
      // The second period is tested only when the first is accepted, so one call sets one error:
      // periods 0 and -3 report the 0.
      refused = countBelowOne(whole(a[0])) || countBelowOne(whole(a[1]));
      break;
    case FN_ULT:
      refused = countBelowOne(whole(a[0])) || countBelowOne(whole(a[1])) || countBelowOne(whole(a[2]));
      break;
    case FN_CORREL:
      // A correlation needs at least two records, so a period of 1 is refused while 2 with a lag
      // of 0 passes. The lag is looked at only once the period is good.
      if (whole(a[2]) < 2) refused = refuse(kIdsPeriodsBelowTwo, whole(a[2]));
      else if (whole(a[3]) < 0) refused = refuse(kIdsNegativeLag, whole(a[3]));
      break;
    case FN_ZIG:
      // Written as "not greater than" so that NaN is refused too; a test for "less than or equal
      // to 0" would let it through.
      if (!(a[1].value.number > 0.0)) refused = refuse(kIdsAmountNotPositive, a[1].value.number);
      break;
    case FN_HPI:
      // Tested as a float because that is what calcHpi receives: 1e-60 is positive as a double but
      // becomes 0 as a float, and is refused. The message still shows the number as given.
      if (!(static_cast<float>(a[1].value.number) > 0.0f) || !std::isfinite(static_cast<float>(a[1].value.number)))
        refused = refuse(kIdsSmoothingNotPositive, a[1].value.number);
      break;
    default:
      break;
  }
  if (entry.id == FN_EMV) {
    const int32_t scale = whole(a[2]);
    // A refused period has already set its error, which the scale must not overwrite. The four
    // values allowed also fit the int16_t that calcEmv is given.
    if (!refused && scale != 1 && scale != 10 && scale != 100 && scale != 1000)
      refused = refuse(kIdsBadScale, scale);
  }
  if (refused) return ExpKind::Error;
  if (entry.id == FN_HPI && s && !s->hasOpenInterest) {
    // The only function that asks for a field of its security.
    setErrorText(text(kIdsNeedsOpenInterest, entry.name) + app::idText(kIdsOpenInterestLabel));
    return ExpKind::Error;
  }

  // Owned by r until release at the end, so the error returns in the switch below give the series
  // back without further code.
  PoolSeries r(*pool_, pool_->takeCleared());
  DataArray& R = *r;
  const DataArray* model = nullptr;  // what a refused (too short) computation is sized by
  // The computations answer 0 when they refuse, which mostly means too few records. That is not an
  // error here: the call still returns a series.
  int16_t done = 1;
  switch (entry.id) {
    case FN_ABS: done = DataArrayMathLib::abs(R, *seriesOf(a[0])); break;
    // The second argument first: the arc tangent of a0 / a1.
    case FN_ATAN: done = DataArrayMathLib::atan(R, *seriesOf(a[1]), *seriesOf(a[0])); break;
    case FN_ATR: {
      if (!s) return ExpKind::Error;
      // A second pool series for the true range, which lives only inside this block.
      PoolSeries range(*pool_, pool_->take());
      DataArray& trueRange = *range;
      trueRange.copyAttributes(s);
      trueRange.loadField(s, 'R');
      done = R.movingAverage(trueRange, whole(a[0]), 'S', 0.0f);
      // Sized here rather than through model: trueRange goes back to the pool at the end of the
      // block, and model would then point to a series that someone else may be using.
      if (!done) R.initFrom(trueRange);
      break;
    }
    case FN_CEIL: done = DataArrayMathLib::ceil(R, *seriesOf(a[0])); break;
    case FN_COS: done = DataArrayMathLib::cos(R, *seriesOf(a[0])); break;
    case FN_CUM: done = DataArrayMathLib::cumulativeSum(R, *seriesOf(a[0])); break;
    case FN_DAYOFMONTH: case FN_DAYOFWEEK: case FN_MONTH: case FN_YEAR: {
      if (!s) return ExpKind::Error;
      const char part = entry.id == FN_DAYOFMONTH ? 'D' : entry.id == FN_DAYOFWEEK ? 'W'
                        : entry.id == FN_MONTH    ? 'M' : 'Y';
      done = R.loadDatePart(s, part);
      break;
    }
    case FN_EXP: done = DataArrayMathLib::exp(R, *seriesOf(a[0])); break;
    case FN_FLOOR: done = DataArrayMathLib::floor(R, *seriesOf(a[0])); break;
    case FN_FRAC: done = DataArrayMathLib::frac(R, *seriesOf(a[0])); break;
    // Functions with a period name their argument as model, so that a refused computation can be
    // sized from it afterwards. The argument outlives this method, because ArgumentGuard sits in
    // processFunction.
    case FN_HHV: done = DataArrayMathLib::highest(R, *seriesOf(a[0]), whole(a[1])); model = seriesOf(a[0]); break;
    case FN_LLV: done = DataArrayMathLib::lowest(R, *seriesOf(a[0]), whole(a[1])); model = seriesOf(a[0]); break;
    case FN_MID: done = DataArrayMathLib::midpoint(R, *seriesOf(a[0]), whole(a[1])); model = seriesOf(a[0]); break;
    case FN_IF: done = DataArrayMathLib::select(R, *seriesOf(a[0]), *seriesOf(a[1]), *seriesOf(a[2])); break;
    case FN_INT: done = DataArrayMathLib::truncate(R, *seriesOf(a[0])); break;
    case FN_LOG: done = DataArrayMathLib::log(R, *seriesOf(a[0])); break;
    case FN_MAX: done = DataArrayMathLib::max(R, *seriesOf(a[0]), *seriesOf(a[1])); break;
    case FN_MIN: done = DataArrayMathLib::min(R, *seriesOf(a[0]), *seriesOf(a[1])); break;
    case FN_MOD: done = DataArrayMathLib::combine(DataArrayMathLib::MOD, R, *seriesOf(a[0]), *seriesOf(a[1])); break;
    case FN_MOV:
      // The third argument is the letter of the averaging method and is passed on as it stands.
      done = R.movingAverage(*seriesOf(a[0]), whole(a[1]), a[2].value.letter, 0.0f);
      model = seriesOf(a[0]);
      break;
    case FN_NEG: done = DataArrayMathLib::negate(R, *seriesOf(a[0])); break;
    case FN_NUMRECS:
      if (!s) return ExpKind::Error;
      done = R.loadField(s, 'E');
      break;
    case FN_PERIODSSINCE: done = DataArrayMathLib::periodsSince(R, *seriesOf(a[0])); break;
    case FN_PREC: done = DataArrayMathLib::precision(R, *seriesOf(a[0]), whole(a[1])); break;
    case FN_PREV: done = DataArrayMathLib::previousValid(R, *seriesOf(a[0]), whole(a[1])); break;
    // The exponent goes in as the full double, not through whole: 0.5 must stay 0.5 and not become
    // 0.
    case FN_PWR: done = DataArrayMathLib::power(R, *seriesOf(a[0]), a[1].value.number); break;
    case FN_RECINDEX:
      if (!s) return ExpKind::Error;
      done = R.loadField(s, 'X');
      break;
    // Reached when the call could not be deferred or this evaluator does not defer; deferFunction
    // handles the same function without computing it.
    case FN_REF: done = DataArrayMathLib::shift(R, *seriesOf(a[0]), whole(a[1])); break;
    case FN_RND: done = DataArrayMathLib::round(R, *seriesOf(a[0])); break;
    case FN_SIN: done = DataArrayMathLib::sin(R, *seriesOf(a[0])); break;
    case FN_SQR: done = DataArrayMathLib::sqrt(R, *seriesOf(a[0])); break;
    case FN_SUM: done = DataArrayMathLib::movingSum(R, *seriesOf(a[0]), whole(a[1])); model = seriesOf(a[0]); break;
    case FN_TRUERANGE:
      if (!s) return ExpKind::Error;
      done = R.loadField(s, 'R');
      break;
    case FN_VAR: done = DataArrayMathLib::variance(R, *seriesOf(a[0]), whole(a[1])); model = seriesOf(a[0]); break;
    default:
      // The remaining ids are tried there. It reports through done and model just as the cases
      // above do, so the sizing below serves both.
      if (!dispatchIndicator(entry, call, s, R, &done, &model)) {
        // Only a table that names an id no function has.
        setError(kIdsUnknownFunction, calledName);
        return ExpKind::Error;
      }
      break;
  }
  // A series too short for its period still gives one value per record.
  if (!done && model && R.count() != model->count()) R.initFrom(*model);
  *out = r.release();
  return ExpKind::Series;
}

// ----- The indicator and pattern functions ------------------------------------------------

namespace {

// Goes by plain ids 9 to 18, while dispatchIndicator tests its range by the FN_ names from
// FN_DARKCLOUD to FN_WHITESOLDIERS3. Both must cover the same ids, or a pattern would be looked up
// as 0.
int32_t patternCode(int16_t id) {
  switch (id) {
    case 9: return IndicatorLib2::DARK_CLOUD;
    case 10: return IndicatorLib2::EVENING_DOJI_STAR;
    case 11: return IndicatorLib2::EVENING_STAR;
    case 12: return IndicatorLib2::BEAR_HARAMI;
    case 13: return IndicatorLib2::BULL_HARAMI;
    case 14: return IndicatorLib2::MORNING_DOJI_STAR;
    case 15: return IndicatorLib2::MORNING_STAR;
    case 16: return IndicatorLib2::PIERCING_LINE;
    case 17: return IndicatorLib2::BLACK_CROWS_3;
    case 18: return IndicatorLib2::WHITE_SOLDIERS_3;
    default: return 0;
  }
}

// dispatchIndicator asks only for the five ids named here. FN_CSI has its own case there, because
// it also needs a factor.
int32_t directionalCode(int16_t id) {
  switch (id) {
    case FN_ADX: return IndicatorLib::ADX;
    case FN_ADXR: return IndicatorLib::ADXR;
    case FN_DX: return IndicatorLib::DX;
    case FN_MDI: return IndicatorLib::MINUS_DI;
    case FN_PDI: return IndicatorLib::PLUS_DI;
    default: return IndicatorLib::CSI;
  }
}

}  // namespace

// The commodity selection index's factor from value, margin and commission:
// 100 x value / sqrt(margin) / (commission + 150), a margin of 0 read as 1,
// rounded to a float before and after the multiplication by 100.
float formula::csiFactor(double value, double margin, double commission) {
  // With value 50, margin 2500 and commission 50: the root is 50, 50 / 50 / 200 is 0.005, and
  // times 100 gives 0.5.
  float b = static_cast<float>(margin);
  // Tested after the conversion to float, so a margin too small for a float counts as 0 as well
  // and cannot cause a division by zero.
  if (b == 0.0f) b = 1.0f;
  const float q = static_cast<float>(value / std::sqrt(static_cast<double>(b)) / (commission + 150.0));
  return static_cast<float>(100.0f * q);
}

// Answers whether the id was handled, not whether the computation succeeded; that goes into done.
// False means an id without a case here, or a function that needs a security when there is none.
// Where the series argument can give the size of a refused result, model is set to it.
bool IndicatorMacros::dispatchIndicator(const FunctionTableEntry& entry, ExpCall* call, Security* s, DataArray& R,
                                        int16_t* done, const DataArray** model) {
  const ExpArg* a = call->args;
  const int16_t n = call->count;
  auto number = [&](int i) { return static_cast<float>(a[i].value.number); };
  if (entry.id >= FN_DARKCLOUD && entry.id <= FN_WHITESOLDIERS3) {
    if (!s) return false;
    *done = IndicatorLib2::patternTest(&R, s, patternCode(entry.id));
    return true;
  }
  // The functions on a series argument need no security.
  switch (entry.id) {
    case FN_CORREL:
      *done = IndicatorLib2::calcCorrel(&R, seriesOf(a[0]), seriesOf(a[1]), whole(a[2]), whole(a[3]));
      *model = seriesOf(a[0]);
      return true;
    case FN_ROC:
      *done = IndicatorLib::calcRoc(&R, seriesOf(a[0]), whole(a[1]), a[2].value.integer);
      *model = seriesOf(a[0]);
      return true;
    case FN_SLOPE:
      *done = IndicatorLib2::calcSlope(&R, seriesOf(a[0]), whole(a[1]));
      *model = seriesOf(a[0]);
      return true;
    // The third argument is optional and is 1 when it is not given.
    case FN_STD:
      *done = IndicatorLib::calcStd(&R, seriesOf(a[0]), whole(a[1]), n >= 3 ? number(2) : 1.0f, 'S');
      *model = seriesOf(a[0]);
      return true;
    case FN_TSF:
      *done = IndicatorLib2::calcTsf(&R, seriesOf(a[0]), whole(a[1]));
      *model = seriesOf(a[0]);
      return true;
    case FN_VHF:
      *done = IndicatorLib2::calcVhf(&R, seriesOf(a[0]), whole(a[1]));
      *model = seriesOf(a[0]);
      return true;
    case FN_ZIG:
      // The amount whole: 2.5 % is 2.5 %, as on the chart's zig zag.
      *done = IndicatorLib::calcZig(&R, seriesOf(a[0]), number(1), a[2].value.integer);
      *model = seriesOf(a[0]);
      return true;
    default:
      break;
  }
  // The cases below read from the security, so this test must stay ahead of them. The series
  // functions above also work without one.
  if (!s) return false;
  // X: the series argument when given, else the close series of S.
  auto seriesOrClose = [&](int i, auto&& compute) {
    // A count above i means the optional argument was given. It belongs to the call and lives long
    // enough to serve as model.
    if (n > i) {
      *model = seriesOf(a[i]);
      *done = compute(seriesOf(a[i]));
      return;
    }
    PoolSeries close(*pool_, pool_->take());
    (*close).copyAttributes(s);
    (*close).loadField(s, 'C');
    *done = compute(&*close);
    // The close series returns to the pool when this lambda ends, so the result is sized here and
    // model stays null rather than pointing to it.
    if (!*done && R.count() != (*close).count()) R.initFrom(*close);
  };
  switch (entry.id) {
    case FN_AD: *done = IndicatorLib::calcAd(&R, s); break;
    case FN_ASWING: *done = IndicatorLib2::calcAswing(&R, s, whole(a[0])); break;
    case FN_ADX: case FN_ADXR: case FN_DX: case FN_MDI: case FN_PDI:
      *done = IndicatorLib::calcDirectional(directionalCode(entry.id), &R, s, whole(a[0]), 0.0f);
      break;
    case FN_CO: *done = IndicatorLib::calcCo(&R, s); break;
    case FN_CCI: *done = IndicatorLib::calcCci(&R, s, whole(a[0])); break;
    case FN_CSI:
      *done = IndicatorLib::calcDirectional(IndicatorLib::CSI, &R, s, whole(a[0]),
                                            formula::csiFactor(a[1].value.number, a[2].value.number,
                                                               a[3].value.number));
      break;
    case FN_DPO:
      // The series is the second, optional argument, so it has index 1; the period is the first.
      seriesOrClose(1, [&](DataArray* x) { return IndicatorLib2::calcDpo(&R, x, whole(a[0])); });
      break;
    case FN_EMV:
      *done = IndicatorLib2::calcEmv(&R, s, whole(a[0]), a[1].value.letter, static_cast<int16_t>(whole(a[2])));
      break;
    case FN_HPI: *done = IndicatorLib::calcHpi(&R, s, number(0), number(1)); break;
    case FN_MACD: {
      // calcMacd writes two series. The signal is not part of this function's answer and goes
      // straight back to the pool.
      PoolSeries signal(*pool_, pool_->takeCleared());
      *done = IndicatorLib::calcMacd(&R, &*signal, s);
      break;
    }
    case FN_MP: *done = IndicatorLib::calcMp(&R, s); break;
    case FN_MO: *done = IndicatorLib::calcMo(&R, s, whole(a[0])); break;
    case FN_MFI: *done = IndicatorLib::calcMfi(&R, s, whole(a[0])); break;
    case FN_NVI: *done = IndicatorLib::calcNvi(&R, s); break;
    case FN_OBV: *done = IndicatorLib::calcObv(&R, s); break;
    case FN_SAR: *done = IndicatorLib::calcSar(&R, s, number(0), number(1)); break;
    case FN_PER: *done = IndicatorLib::calcPer(&R, s); break;
    case FN_PVI: *done = IndicatorLib::calcPvi(&R, s); break;
    // The mode goes before the letter.
    case FN_OSCP:
      *done = IndicatorLib::calcOscp(&R, s, whole(a[0]), whole(a[1]), a[3].value.integer, a[2].value.letter);
      break;
    case FN_OSCV:
      *done = IndicatorLib::calcOscv(&R, s, whole(a[0]), whole(a[1]), a[3].value.integer, a[2].value.letter);
      break;
    case FN_PVT: *done = IndicatorLib::calcPvt(&R, s); break;
    case FN_RSI:
      seriesOrClose(1, [&](DataArray* x) { return IndicatorLib::calcRsi(&R, x, whole(a[0])); });
      break;
    case FN_STOCH: *done = IndicatorLib::calcStoch(&R, s, whole(a[0]), whole(a[1])); break;
    case FN_SWING: *done = IndicatorLib2::calcSwing(&R, s, whole(a[0])); break;
    case FN_TRIX: {
      PoolSeries close(*pool_, pool_->take());
      (*close).copyAttributes(s);
      (*close).loadField(s, 'C');
      *done = IndicatorLib::calcTrix(&R, &*close, whole(a[0]), 'E', 2);
      // As in seriesOrClose, the sizing has to happen while the close series is still held.
      if (!*done && R.count() != (*close).count()) R.initFrom(*close);
      break;
    }
    case FN_TYPICAL: *done = IndicatorLib2::calcTypical(&R, s); break;
    case FN_ULT: *done = IndicatorLib::calcUlt(&R, s, whole(a[0]), whole(a[1]), whole(a[2])); break;
    case FN_VOLW: *done = IndicatorLib::calcVolw(&R, s, whole(a[0]), 3.0f); break;
    case FN_VOL: *done = IndicatorLib::calcVol(&R, s, whole(a[0]), whole(a[1]), 2); break;
    case FN_WC: *done = IndicatorLib::calcWc(&R, s); break;
    case FN_WILLR: *done = IndicatorLib::calcWillr(&R, s, whole(a[0])); break;
    case FN_WILLA: *done = IndicatorLib::calcWilla(&R, s); break;
    default:
      return false;
  }
  // A refused computation on the security still gives a value per record.
  if (!*done && !*model && R.count() != s->recordCount) initFromSecurity(R, s);
  return true;
}

// ----- "fml" ------------------------------------------------------------------------------

bool IndicatorMacros::referenceOnStack(const std::string& formula, int32_t line) const {
  if (!formulaName_.isEmpty() && line_ == line && formulaName_.equalsNoCase(formula)) return true;
  for (const Reference& r : references_)
    if (r.line == line && platform::path::equalNoCase(r.formula, formula)) return true;
  return false;
}

std::shared_ptr<FormulaList> IndicatorMacros::referencedList() {
  ReferencedList& cache = referencedListCache();
  // Made first because it knows the path; it is loaded only when the cache does not serve.
  auto list = std::make_shared<FormulaList>();
  const std::string path = platform::path::resolve(list->path());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Forgetting the cached list when the file is gone means that a file put back later is read
    // anew, even with the same size and time.
    cache = ReferencedList{};
    return nullptr;
  }
  // The nanoseconds matter: two saves within one second can leave a file of the same size.
  if (cache.list && cache.path == path && cache.size == st.st_size && cache.time.tv_sec == st.st_mtim.tv_sec &&
      cache.time.tv_nsec == st.st_mtim.tv_nsec)
    return cache.list;
  // A failed load is not remembered, so the next reference tries the file again.
  if (!list->load()) {
    cache = ReferencedList{};
    return nullptr;
  }
  cache.path = path;
  cache.size = st.st_size;
  // These are the size and time from before the load. If the file is changed while it is being
  // read, they no longer match and the next call reads it again.
  cache.time = st.st_mtim;
  cache.list = list;
  return list;
}

// Finds the line, checks that evaluating it can end, then runs it with the referenced formula's
// variables in place. Returns a pool series that the caller owns, or null. Failures set
// referenceError_, so that the outer levels keep the innermost message.
DataArray* IndicatorMacros::evaluateFormulaReference(const char* formulaName, int32_t line) {
  const std::string name = formulaName ? formulaName : "";
  auto fail = [&](std::string message) -> DataArray* {
    setErrorText(std::move(message));
    referenceError_ = true;
    return nullptr;
  };
  if (line < 1) return fail(text(kIdsReferencePrefix, name, line) + text(kIdsLineBelowOne, line));

  const bool self = !formulaName_.isEmpty() && formulaName_.equalsNoCase(name);
  VCollection* lines = nullptr;
  VCollection* variables = nullptr;
  // Held for the whole method: lines and variables point into this list, and a nested "fml" may
  // replace the cached one while they are in use.
  std::shared_ptr<FormulaList> list;
  // A formula under test that refers to itself reads its lines from lines_ rather than from the
  // saved list. Its variables are already in variables_, so none are looked up.
  if (testEvaluation && self) {
    if (line == line_) return fail(text(kIdsSelfReference, line, name));
    lines = lines_;
  } else {
    list = referencedList();
    // A list that cannot be read gives -1 as well, so it is reported as a formula that does not
    // exist.
    const int32_t i = list ? list->indexOfName(name.c_str()) : -1;
    if (i < 0) return fail(text(kIdsNoSuchFormula, name));
    lines = list->formulasAt(i);
    variables = list->variablesAt(i);
  }
  // A line that is already being evaluated would never end.
  if (referenceOnStack(name, line)) return fail(text(kIdsSelfReference, line, name));
  // referenceOnStack catches circles; this bounds long chains of different lines, each of which
  // nests another evaluator. With MAX_REFERENCE_DEPTH references open, the next is refused.
  if (static_cast<int32_t>(references_.size()) >= MAX_REFERENCE_DEPTH)
    return fail(text(kIdsReferencesTooDeep, MAX_REFERENCE_DEPTH, name));

  // Given this object for its functions, so calls inside the referenced line come back to
  // processFunction with the same pool, references_ and variables_.
  ExpEvaluator nested(this, 0);
  if (!lines || static_cast<int32_t>(lines->count()) < line)
    return fail(text(kIdsReferencePrefix, name, line) + text(kIdsNoSuchLine, line, name));
  const auto* item = dynamic_cast<const FormulaItem*>(lines->at(static_cast<uint32_t>(line - 1)));
  // An element that is not a FormulaItem is treated as an empty line.
  std::string_view lineText = item ? item->text.view() : std::string_view();
  while (!lineText.empty() && (lineText.front() == ' ' || lineText.front() == '\t')) lineText.remove_prefix(1);
  // A copy of its own: the evaluator takes a C string, and the text stays put whatever happens to
  // the list item meanwhile.
  const std::string textOfLine(lineText);
  if (!checkReferencedLine(textOfLine.c_str(), name.c_str(), line)) return nullptr;

  // Names in the referenced line must resolve against that formula's variables. They are put back
  // right after the run, before the answer is looked at, so an error cannot leave them in place.
  VCollection* savedVariables = variables_;
  if (!self) variables_ = variables;
  // Pushed before the run, because processFunction and referenceOnStack consult the stack during
  // it. Push and pop must stay paired around runLine.
  references_.push_back({name, line});
  ExpValue value{};
  std::string inner;
  const int16_t kind = formula::runLine(nested, textOfLine.c_str(), &value, &inner);
  references_.pop_back();
  variables_ = savedVariables;

  if (kind == ExpKind::Series) return static_cast<DataArray*>(value.series);
  if (kind == ExpKind::Error) {
    // The innermost reference that failed has said why already.
    if (!referenceError_) fail(text(kIdsReferenceFailed, name) + (inner.empty() ? "" : "\r\n" + inner));
    return nullptr;
  }
  return nullptr;
}

// Looks at the text alone, before anything is evaluated. Answers 1 when the line may be run, 0
// with the error set and referenceError_ raised.
int16_t IndicatorMacros::checkReferencedLine(const char* lineText, const char* formulaName, int32_t line) {
  const std::string_view t = lineText ? lineText : "";
  const std::string name = formulaName ? formulaName : "";
  if (t == emptyLineText()) {
    setErrorText(text(kIdsReferencePrefix, name, line) + text(kIdsReferenceHiddenLine, line, name, emptyLineText()));
    referenceError_ = true;
    return 0;
  }
  for (const FunctionTableEntry& e : functionTable()) {
    // Catches a line that consists of nothing but a drawing function's name. One called with
    // arguments gets past this and is refused by processFunction, since references_ is not empty
    // by then.
    if (formula::isDrawingFunction(functionTable(), e) && platform::path::equalNoCase(t, e.name)) {
      setErrorText(text(kIdsReferencePrefix, name, line) + text(kIdsReferenceDrawing, name, e.name));
      referenceError_ = true;
      return 0;
    }
  }
  return 1;
}
